#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/Packets.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TfmRoomFilter;
}

// "房间筛选": which rooms the packet wizard's room grid shows.
class TfmRoomFilter : public TranslatedDialog {
    Q_OBJECT
public:
    explicit TfmRoomFilter(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TfmRoomFilter() override;

    void SetFilter(const TPacketRoomFilter &filter);
    // The first entries of the building and floor lists mean any.
    TPacketRoomFilter Filter() const;

private:
    std::unique_ptr<Ui::TfmRoomFilter> ui;
};
