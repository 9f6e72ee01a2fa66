#include "support/MainFormSupport.h"

std::unique_ptr<RecordingMainForm> OpenMainWindow(const QSqlDatabase &db)
{
    auto form = std::make_unique<RecordingMainForm>(nullptr, db);
    form->InitializeItem();
    QSignalSpy reloaded(form.get(), &TMainForm::roomsReloaded);
    form->show();
    if (!reloaded.wait())
        return nullptr;
    return form;
}

QList<int> shownRooms(const TRoomModel &model)
{
    QList<int> rooms;
    for (int row = 0; row < model.rowCount(); ++row)
        rooms << model.roomAt(row).RoomNo();
    return rooms;
}
