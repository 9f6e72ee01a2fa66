#pragma once

// The main window as the tests open it: its message boxes recorded instead
// of shown, and shown with its first room reload done.

#include "frontdesk/RoomModel.h"
#include "frontdesk/dialogs/MainForm.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>

class RecordingMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    QStringList texts;

protected:
    void inform(const QString &text, const QString &, int) override { texts << text; }
};

// Null when the first reload does not come.
std::unique_ptr<RecordingMainForm> OpenMainWindow(const QSqlDatabase &db);

// The room numbers the grid shows, in its order.
QList<int> shownRooms(const TRoomModel &model);
