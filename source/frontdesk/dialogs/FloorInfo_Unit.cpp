/*
 * Floor editor built on TCatalogueForm for the Floors catalogue. The floor number field accepts
 * only whole numbers from 1 to 99999, and bindForm runs after setupUi has created the fields.
 */
#include "frontdesk/dialogs/FloorInfo_Unit.h"
#include "ui_FloorInfo_Unit.h"

#include <QIntValidator>

TFloorInfo_Form::TFloorInfo_Form(QWidget *parent, const QSqlDatabase &db)
    : TCatalogueForm(TCatalogue::Floors, parent, db), ui(new Ui::TFloorInfo_Form)
{
    ui->setupUi(this);
    ui->DBEdit_FloorID->setValidator(new QIntValidator(1, 99999, this));
    bindForm();
}

TFloorInfo_Form::~TFloorInfo_Form() = default;
