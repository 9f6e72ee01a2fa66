/*
 * Sets one state on a list of rooms. Each of five buttons carries a state value. A click checks
 * the rooms' permission, writes the state through RoomStateChange, posts the rooms it reports as
 * changed and closes the dialog with OK. A refusal or a database error is shown and leaves the
 * dialog open.
 */
#include "frontdesk/dialogs/EdtRoomState.h"
#include "ui_EdtRoomState.h"

#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/ProgramFolder.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomPermission.h"
#include "frontdesk/RoomStateChange.h"

#include <QFileInfo>
#include <QIcon>

namespace {

// These are the values handed to SetRoomStates, one per button. The constructor also stores each
// one on its button as the "State" property.
constexpr int StateNormal = 0, StateBad = 1, StateBooked = 2, StateReserved = 3, StateDirty = 4;

}

Tfrm_EdtRoomState::Tfrm_EdtRoomState(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_EdtRoomState), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    const std::pair<QPushButton *, int> actions[] = {{ui->A_ZC, StateNormal},
                                                     {ui->A_WX, StateBad},
                                                     {ui->A_YD, StateBooked},
                                                     {ui->A_ZY, StateReserved},
                                                     {ui->A_ZF, StateDirty}};
    for (const auto &[button, state] : actions) {
        button->setProperty("State", state);
        // The state is copied into the lambda because the structured binding refers to an array
        // that ends with the constructor.
        connect(button, &QPushButton::clicked, this, [this, state = state] { StateClick(state); });
    }
    connect(ui->A_CLOSE, &QPushButton::clicked, this, &QDialog::reject);
    LoadGlyphs();
    applyLanguage();
}

Tfrm_EdtRoomState::~Tfrm_EdtRoomState() = default;

int Tfrm_EdtRoomState::Execute(const QList<int> &rooms, const QStringList &names, QWidget *parent,
                               const QSqlDatabase &db)
{
    Tfrm_EdtRoomState form(parent, db);
    form.SetRoomLists(rooms, names);
    return form.exec();
}

void Tfrm_EdtRoomState::SetRoomLists(const QList<int> &rooms, const QStringList &names)
{
    FRooms = rooms;
    QString shown;
    // Each name gets a leading space, so the names {"101", "102"} show as " 101 102".
    for (const QString &name : names)
        shown += u' ' + name;
    ui->lblRooms->setText(shown);
}

void Tfrm_EdtRoomState::LoadGlyphs()
{
    const QString folder = ProgramFolder::path() + QStringLiteral("pic/build/");
    const std::pair<QPushButton *, const char *> glyphs[] = {{ui->A_YD, "siBooked.bmp"},
                                                             {ui->A_ZY, "siReserved.BMP"},
                                                             {ui->A_ZC, "siNormal.bmp"},
                                                             {ui->A_WX, "siBad.BMP"},
                                                             {ui->A_ZF, "siDirty.bmp"}};
    // A missing picture file leaves that button without an icon. The path is checked exactly as
    // written, mixed-case extensions included.
    for (const auto &[button, file] : glyphs) {
        const QString path = folder + QLatin1String(file);
        if (QFileInfo::exists(path))
            button->setIcon(QIcon(path));
    }
}

void Tfrm_EdtRoomState::StateClick(int state)
{
    RoomStateChange change(FDb);
    try {
        // One refused room and nothing is written.
        if (!change.Permitted(FRooms)) {
            inform(VelLang.GetValue(RoomPermissionRefusalText(0)), 0);
            return;
        }
        FChanged = change.SetRoomStates(FRooms, state);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return;
    }
    // The change is posted only after a successful write. The dialog then ends Accepted, which is
    // the result Execute returns.
    RoomChanges::post(FChanged);
    accept();
}
