#pragma once

#include "frontdesk/dialogs/CatalogueForm.h"

#include <memory>

namespace Ui {
class TFloorInfo_Form;
}

// The floor editor: number and name of each floor (floor 127 is "G").
class TFloorInfo_Form : public TCatalogueForm {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TFloorInfo_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TFloorInfo_Form() override;

private:
    std::unique_ptr<Ui::TFloorInfo_Form> ui;
};
