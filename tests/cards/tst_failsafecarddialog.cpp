// The fail-safe card window on SQLite and PostgreSQL with the simulated
// encoder: the holder is picked from the staff, the room shows its name and
// card count, the card made is recorded for the picked holder; closing
// without new fail-safe cards asks nothing, closing after one offers the
// loss report of the fail-safe cards.

#include "cards/dialogs/FailSafeCard_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "cards/dialogs/SharedWindows.h"
#include "hotel/CardType.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "support/CheckInSupport.h"
#include "support/RecordingDialog.h"
#include "support/SimulatedEncoder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// The window whose questions are kept and answered OK.
class AskingForm : public Recording<TFailSafeCard_Form> {
public:
    using Recording<TFailSafeCard_Form>::Recording;
    QStringList questions;

protected:
    bool ask(const QString &text, int, const QString &) override
    {
        questions << text;
        return true;
    }
};

}

class TestFailSafeCardDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void makesTheCardForThePickedStaff_data() { addEngineRows(); }
    void makesTheCardForThePickedStaff();
    void roomPickerAndStaffEditor();
    void holderTypedWithNoStaffOnFile();
};

void TestFailSafeCardDialog::makesTheCardForThePickedStaff()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Lin')"));
    f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Bo')"));
    RecordingNetwork network;
    AskingForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    auto *staff = form.findChild<QComboBox *>(QStringLiteral("ComboBox_Staffer"));
    QCOMPARE(staff->count(), 2);
    QCOMPARE(staff->currentText(), QStringLiteral("Bo"));

    // Nothing made yet: the window closes without a question.
    form.show();
    form.findChild<QPushButton *>(QStringLiteral("Close_Bt"))->click();
    QVERIFY(form.questions.isEmpty());
    QVERIFY(!form.isVisible());

    form.findChild<QSpinBox *>(QStringLiteral("SpinEdit_Room"))->setValue(102);
    QVERIFY(!form.findChild<QLineEdit *>(QStringLiteral("Edit_RoomName"))->text().isEmpty());
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("Edit_CardCount"))->text(), QStringLiteral("0"));
    staff->setCurrentIndex(1);
    const QString rom = encoder.createCard();
    form.findChild<QPushButton *>(QStringLiteral("Confirm_Bt"))->click();
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("Edit_CardCount"))->text(), QStringLiteral("1"));
    QCOMPARE(f.scalar(QStringLiteral("SELECT holder FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toString(),
             QStringLiteral("Lin"));

    // A new fail-safe card: closing offers the loss report of the fail-safe cards.
    bool lossPageShown = false;
    QTimer::singleShot(0, this, [&] {
        auto *loss = qobject_cast<TMakeCard_Form *>(QApplication::activeModalWidget());
        if (!loss)
            return;
        const TSpecialCardRequest request = loss->Request();
        lossPageShown = request.kind == TSpecialCard::Loss && request.lossCardType == ctFailSafe;
        loss->reject();
    });
    form.show();
    form.findChild<QPushButton *>(QStringLiteral("Close_Bt"))->click();
    QCOMPARE(form.questions.size(), 1);
    QVERIFY(lossPageShown);
    QVERIFY(!form.isVisible());
}

// The room button and F2 open the room list as the program wires it; the
// room chosen there fills the room field. The staff button opens the staff
// editor and the holder list takes the staff added there.
void TestFailSafeCardDialog::roomPickerAndStaffEditor()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Bo')"));
    SharedWindows().pickRoom = [](QWidget *parent, const QSqlDatabase &db) {
        return TRoomList_Form::PickRoom(parent, db);
    };
    SharedWindows().editStaff = [&f](QWidget *) {
        f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Lin')"));
    };
    const auto unhook = qScopeGuard([] {
        SharedWindows().pickRoom = nullptr;
        SharedWindows().editStaff = nullptr;
    });
    RecordingNetwork network;
    AskingForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    auto *room = form.findChild<QSpinBox *>(QStringLiteral("SpinEdit_Room"));
    // Chooses the room in the room list once it is open, then OK.
    const auto chooseWhenOpen = [](int wanted) {
        QTimer::singleShot(0, [wanted] {
            QWidget *list = QApplication::activeModalWidget();
            QVERIFY(list && list->objectName() == QLatin1String("RoomList_Form"));
            const auto closeAtEnd = qScopeGuard([list] { list->close(); });
            auto *grid = list->findChild<QTableView *>(QStringLiteral("RoomInfo_DBGrid"));
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                if (grid->model()->index(row, 0).data().toInt() == wanted)
                    grid->selectRow(row);
            list->findChild<QPushButton *>(QStringLiteral("Confirm_Bt"))->click();
        });
    };
    chooseWhenOpen(102);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("BitBtn_SelectRoom")), Qt::LeftButton);
    QCOMPARE(room->value(), 102);
    QVERIFY(!form.findChild<QLineEdit *>(QStringLiteral("Edit_RoomName"))->text().isEmpty());
    chooseWhenOpen(101);
    room->setFocus();
    QTest::keyClick(room, Qt::Key_F2);
    QCOMPARE(room->value(), 101);

    auto *staff = form.findChild<QComboBox *>(QStringLiteral("ComboBox_Staffer"));
    QCOMPARE(staff->count(), 1);
    auto *staffButton = form.findChild<QPushButton *>(QStringLiteral("SpeedButton_Staffer"));
    QVERIFY(staffButton->isEnabled());   // the built-in operator holds every right
    QTest::mouseClick(staffButton, Qt::LeftButton);
    QCOMPARE(staff->count(), 2);
    QCOMPARE(staff->currentText(), QStringLiteral("Bo"));
    form.findChild<QPushButton *>(QStringLiteral("Close_Bt"))->click();
}

// With no staff on file the holder is typed; the window opened on a room
// starts there.
void TestFailSafeCardDialog::holderTypedWithNoStaffOnFile()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    RecordingNetwork network;
    AskingForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.SetRoom(102);
    form.show();
    QCOMPARE(form.findChild<QSpinBox *>(QStringLiteral("SpinEdit_Room"))->value(), 102);
    QVERIFY(!form.findChild<QLineEdit *>(QStringLiteral("Edit_RoomName"))->text().isEmpty());
    auto *staff = form.findChild<QComboBox *>(QStringLiteral("ComboBox_Staffer"));
    QCOMPARE(staff->count(), 0);
    QVERIFY(staff->isEditable());
    QTest::keyClicks(staff, QStringLiteral("Night porter"));
    const QString rom = encoder.createCard();
    form.findChild<QPushButton *>(QStringLiteral("Confirm_Bt"))->click();
    QCOMPARE(f.scalar(QStringLiteral("SELECT holder FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toString(),
             QStringLiteral("Night porter"));
    QCOMPARE(f.scalar(QStringLiteral("SELECT room FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toInt(),
             102);
}

QTEST_MAIN(TestFailSafeCardDialog)
#include "tst_failsafecarddialog.moc"
