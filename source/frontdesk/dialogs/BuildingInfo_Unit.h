#pragma once

#include "frontdesk/dialogs/CatalogueForm.h"

#include <memory>

namespace Ui {
class TBuildingInfo_Form;
}

// The building editor: number and name of each building.
class TBuildingInfo_Form : public TCatalogueForm {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TBuildingInfo_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TBuildingInfo_Form() override;

private:
    std::unique_ptr<Ui::TBuildingInfo_Form> ui;
};
