/*
 * Building catalogue editor that sets up its designer widgets and binds them through
 * TCatalogueForm.
 */
#include "frontdesk/dialogs/BuildingInfo_Unit.h"
#include "ui_BuildingInfo_Unit.h"

#include <QIntValidator>

TBuildingInfo_Form::TBuildingInfo_Form(QWidget *parent, const QSqlDatabase &db)
    : TCatalogueForm(TCatalogue::Buildings, parent, db), ui(new Ui::TBuildingInfo_Form)
{
    ui->setupUi(this);
    ui->DBEdit_BuildingID->setValidator(new QIntValidator(1, 99999, this));
    // Must follow setupUi, because bindForm finds the widgets by name.
    bindForm();
}

TBuildingInfo_Form::~TBuildingInfo_Form() = default;
