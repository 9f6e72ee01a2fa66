// The modification, renewal and task-card windows driven by object name
// under offscreen, with the real encoder library on simulated cards: the
// modification window shows the end less the tolerance (a card without one:
// today at the check-out time) and writes a changed end; the renewal window
// runs cards one after another until stopped, lists the renewed ones and
// opens the accept list; the room chooser refuses 225 rooms; the task card
// made in its window reads back in the reading window.

#include "support/CheckInSupport.h"
#include "support/EnglishTexts.h"
#include "support/RecordingDialog.h"
#include "support/SimulatedEncoder.h"
#include "cards/LockTime.h"
#include "cards/dialogs/frm_AcceptList.h"
#include "cards/dialogs/frm_ModifyCard.h"
#include "cards/dialogs/frm_MoreRoomCard.h"
#include "cards/dialogs/frm_MoreRoomItems.h"
#include "cards/dialogs/frm_ReadMordRoomCard.h"
#include "cards/dialogs/frm_RenewExpiry.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QApplication>
#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();

QString guestCard(SimulatedEncoder &encoder, LookupFixture &f, int room, const QDateTime &end)
{
    return IssueCard(encoder, f, {TCardMaker::MakeGuestCard, ctGuest, {room}, Now.addDays(-1), end, nullptr}, Now);
}

QDateTime cardEnd()
{
    TLock_Make card;
    LibraryCardEncoder().readCard(card);
    return LockTimeToDateTime(card.EndTime);
}

void click(QWidget &form, const char *button) { namedChild<QPushButton>(form, button)->click(); }

// The library encoder, noting what a label says while a card is written.
class WatchedEncoder : public TLibraryCardEncoder {
public:
    QLabel *label = nullptr;
    QStringList shownWhileWriting;
    int make(TCardMaker maker, TLock_Make &card) override
    {
        if (label)
            shownWhileWriting << label->text();
        return TLibraryCardEncoder::make(maker, card);
    }
};

}

class TestCardChangeDialogs : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void modifyCardWindow();
    void modifyCardWithoutEnd();
    void renewalWindow();
    void roomChooserLimit();
    void taskCardWindows();
};

void TestCardChangeDialogs::modifyCardWindow()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.TimeTolerance = 30;
    const QDateTime issued(Now.date().addDays(2), QTime(12, 30));
    guestCard(encoder, f, 101, issued);
    RecordingNetwork network;
    Recording<Tfrm_ModifyCard> form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    QTRY_VERIFY(!namedChild<QLineEdit>(form, "Rom_Edit")->text().isEmpty());
    QCOMPARE(namedChild<QDateEdit>(form, "GuestLeaveDate")->date(), issued.date());
    QCOMPARE(namedChild<QTimeEdit>(form, "GuestLeaveTime")->time(), QTime(12, 0));
    QVERIFY(namedChild<QPushButton>(form, "btnMakeCard")->isEnabled());
    QVERIFY(!namedChild<QWidget>(form, "Pl2")->isVisible());

    namedChild<QDateEdit>(form, "GuestLeaveDate")->setDate(issued.date().addDays(3));
    click(form, "btnMakeCard");
    QCOMPARE(form.texts, QStringList{VelLang.MakeCardText(1)});
    QCOMPARE(cardEnd(), issued.addDays(3));
    // Read again: the window shows the new end less the tolerance.
    QCOMPARE(namedChild<QDateEdit>(form, "GuestLeaveDate")->date(), issued.date().addDays(3));
    QCOMPARE(namedChild<QTimeEdit>(form, "GuestLeaveTime")->time(), QTime(12, 0));
}

void TestCardChangeDialogs::modifyCardWithoutEnd()
{
    // A card that carries no end is offered today at the hotel's check-out
    // time, as every other window proposes an end.
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.LeaveTime = QTime(11, 15);
    QVERIFY(!guestCard(encoder, f, 101, QDateTime()).isEmpty());
    RecordingNetwork network;
    Recording<Tfrm_ModifyCard> form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    QTRY_VERIFY(!namedChild<QLineEdit>(form, "Rom_Edit")->text().isEmpty());
    QCOMPARE(namedChild<QDateEdit>(form, "GuestLeaveDate")->date(), QDate::currentDate());
    QCOMPARE(namedChild<QTimeEdit>(form, "GuestLeaveTime")->time(), QTime(11, 15));
}

void TestCardChangeDialogs::renewalWindow()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    const QDateTime end = QDateTime::currentDateTime().addDays(-1);
    const QString first = guestCard(encoder, f, 101, end);
    const QString second = guestCard(encoder, f, 102, end);
    RecordingNetwork network;
    WatchedEncoder watched;
    Recording<Tfrm_RenewExpiry> form(nullptr, f.db(), watched, network);
    watched.label = namedChild<QLabel>(form, "labelMessage");
    form.show();
    auto *kinds = namedChild<QListWidget>(form, "cklAcceptedType");
    QCOMPARE(kinds->count(), 7);
    kinds->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(form.Settings().acceptedTypes, QList<int>{ctGuest});
    // Each card is confirmed first, with Yes and No.
    namedChild<QCheckBox>(form, "cbxAutoConfirm")->setChecked(false);

    encoder.place(first);
    click(form, "btnStart");
    QVERIFY(!namedChild<QPushButton>(form, "btnStart")->isEnabled());
    QVERIFY(!namedChild<QPushButton>(form, "btnClose")->isEnabled());
    auto *renewed = namedChild<QTreeWidget>(form, "lsvRenewList");
    QTRY_COMPARE(renewed->topLevelItemCount(), 1);
    // Left on the encoder it is not renewed twice; the next card follows.
    QTest::qWait(600);
    QCOMPARE(renewed->topLevelItemCount(), 1);
    encoder.place(second);
    QTRY_COMPARE(renewed->topLevelItemCount(), 2);
    QCOMPARE(renewed->topLevelItem(0)->text(0), first);
    QCOMPARE(renewed->topLevelItem(1)->text(0), second);
    QCOMPARE(namedChild<QLabel>(form, "labelLastCard")->text(), RenewalTexts::text("LastCard") + second);
    // Each card is written under the words the window shows meanwhile.
    QCOMPARE(watched.shownWhileWriting, QStringList(2, QStringLiteral("Encoding keycard...")));
    click(form, "btnStop");
    QVERIFY(namedChild<QPushButton>(form, "btnStart")->isEnabled());
    QCOMPARE(cardEnd().date(), QDate::currentDate().addYears(1));
    QVERIFY(form.texts.isEmpty());
    QCOMPARE(form.questions.size(), 2);
    QVERIFY2(form.questions.at(1).contains(second), qPrintable(form.questions.at(1)));
    QCOMPARE(form.questionCaptions, QStringList(2, QStringLiteral("Confirm")));
    QCOMPARE(form.questionButtons, QList<QMessageBox::StandardButtons>(2, QMessageBox::Yes | QMessageBox::No));

    // Nothing of the ticked kind is due any longer.
    Tfrm_AcceptList list(nullptr, f.db());
    list.intaAcceptCardType = form.Settings().acceptedTypes;
    list.dtExpiryBefore = QDate::currentDate();
    QVERIFY(list.Refresh());
    QCOMPARE(list.rows().rowCount(), 0);
    list.dtExpiryBefore = QDate::currentDate().addYears(2);
    QVERIFY(list.Refresh());
    QCOMPARE(list.rows().rowCount(), 2);
}

void TestCardChangeDialogs::roomChooserLimit()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    for (int room = 1000; room < 1000 + TaskCardRooms + 1; ++room)
        f.addRoom(room, 1, 1, 1);
    Recording<Tfrm_MoreRoomItems> chooser(nullptr, f.db());
    chooser.show();
    QVERIFY(namedChild<QPushButton>(chooser, "BitBtn1")->isDefault());
    auto *left = namedChild<QTreeWidget>(chooser, "lvwLeftRoomItems");
    QCOMPARE(left->topLevelItemCount(), TaskCardRooms + 1);
    click(chooser, "btnAddAll");
    QCOMPARE(namedChild<QLabel>(chooser, "Label2")->text(), QString::number(TaskCardRooms + 1));
    click(chooser, "BitBtn1");
    QCOMPARE(chooser.texts, QStringList{TaskCardTexts::text("TooManyRooms")});
    QCOMPARE(chooser.result(), int(QDialog::Rejected));
    // One back: exactly 224 are taken.
    auto *right = namedChild<QTreeWidget>(chooser, "lvwRightRoomItems");
    right->topLevelItem(0)->setSelected(true);
    click(chooser, "btnRemove");
    click(chooser, "BitBtn1");
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QCOMPARE(chooser.FRoomItems.size(), TaskCardRooms);
    QCOMPARE(chooser.FRoomItems.first().RoomNumber, 1001);
}

void TestCardChangeDialogs::taskCardWindows()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    const QString rom = encoder.createCard(true);
    Recording<Tfrm_MoreRoomCard> make(nullptr, f.db());
    make.setRooms({{QStringLiteral("R101"), 101, 1}, {QStringLiteral("R201"), 201, 2}});
    // The window opens with start and end at now: a card that would open
    // nothing is refused, and one day later is made.
    QVERIFY(make.MakeCard().status == TTaskCardStatus::EmptyPeriod);
    QCOMPARE(make.texts, QStringList{TaskCardTexts::text("EmptyPeriod")});
    make.texts.clear();
    namedChild<QSpinBox>(make, "SpinEdit4")->setValue(1);
    QVERIFY(make.MakeCard().ok());
    QCOMPARE(make.texts, QStringList{VelLang.MakeCardText(1)});

    // Enter does each window's main work, wherever the focus starts.
    make.show();
    QVERIFY(namedChild<QPushButton>(make, "Confirm_Bt")->isDefault());
    QVERIFY(!namedChild<QPushButton>(make, "BitBtn1")->isDefault());
    Recording<Tfrm_ReadMordRoomCard> read(nullptr, f.db());
    read.show();
    read.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&read));
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(read.texts.isEmpty());
    QCOMPARE(namedChild<QLineEdit>(read, "edtCardNumber")->text(), rom);
    QCOMPARE(namedChild<QLineEdit>(read, "edtCardType")->text(), VelLang.MoreRoomCardType().value(2));
    auto *rooms = namedChild<QTreeWidget>(read, "lvwRoomItems");
    QCOMPARE(rooms->topLevelItemCount(), 2);
    QCOMPARE(rooms->topLevelItem(1)->text(2), QStringLiteral("201"));
    QCOMPARE(namedChild<QLabel>(read, "StatusBar1")->text(), TaskCardTexts::text("Rooms") + QStringLiteral("2  "));
}

QTEST_MAIN(TestCardChangeDialogs)
#include "tst_cardchangedialogs.moc"
