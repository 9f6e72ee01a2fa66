#pragma once

#include "frontdesk/dialogs/CatalogueForm.h"

#include <memory>

namespace Ui {
class TGroupInfo_Form;
}

// The guest-group editor; opened as a picker, a double click on a group
// closes it with OK and currentKey() is the chosen group.
class TGroupInfo_Form : public TCatalogueForm {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TGroupInfo_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TGroupInfo_Form() override;

private:
    std::unique_ptr<Ui::TGroupInfo_Form> ui;
};
