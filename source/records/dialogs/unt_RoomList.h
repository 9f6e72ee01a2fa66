#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "records/Staff.h"

#include <memory>

namespace Ui {
class Tfrm_roomlist;
}

// "客房列表": chooses the network-lock rooms a staff member gets a right to
// and the validity of those rights. The rooms offered are those he has no
// right to yet.
class Tfrm_roomlist : public TranslatedDialog {
    Q_OBJECT
public:
    Tfrm_roomlist(const QList<TStaffRoomChoice> &rooms, QWidget *parent = nullptr);
    ~Tfrm_roomlist() override;

    // The rooms ticked and the validity chosen (after OK).
    TStaffRightsRequest request() const;

private:
    void selectAll(bool checked);

    std::unique_ptr<Ui::Tfrm_roomlist> ui;
};
