/*
 * Group editor built on TCatalogueForm for the Groups catalogue. A double click in its grid
 * accepts the dialog, so the caller can take currentKey as the chosen group.
 */
#include "frontdesk/dialogs/GroupInfo_Unit.h"
#include "ui_GroupInfo_Unit.h"

#include <QIntValidator>

TGroupInfo_Form::TGroupInfo_Form(QWidget *parent, const QSqlDatabase &db)
    : TCatalogueForm(TCatalogue::Groups, parent, db), ui(new Ui::TGroupInfo_Form)
{
    ui->setupUi(this);
    connect(ui->DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
    bindForm();
}

TGroupInfo_Form::~TGroupInfo_Form() = default;
