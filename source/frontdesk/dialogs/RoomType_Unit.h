#pragma once

#include "frontdesk/dialogs/CatalogueForm.h"

#include <memory>

namespace Ui {
class TRoomType_Form;
}

// The room-type editor: name, guests per room, price, abbreviation and
// the guest cards a room may have (the quantity only without "no limit").
class TRoomType_Form : public TCatalogueForm {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TRoomType_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TRoomType_Form() override;

protected:
    void rowShown() override;

private:
    std::unique_ptr<Ui::TRoomType_Form> ui;
};
