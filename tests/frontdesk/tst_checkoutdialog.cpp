// The check-out window driven by object name under offscreen, over the main
// window: a guest checked out with the card on the encoder leaves his room
// in the grid in its normal state, and the check-out list empty.

#include "support/CheckInSupport.h"
#include "support/EnglishTexts.h"
#include "support/MainFormSupport.h"
#include "support/SimulatedEncoder.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/dialogs/Print.h"
#include "frontdesk/CheckOutService.h"
#include "frontdesk/GuestLeaveList.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/dialogs/GuestLeave_Unit.h"

#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// The window with its message boxes recorded instead of shown.
class DeskForm : public TGuestLeave_Form {
public:
    using TGuestLeave_Form::TGuestLeave_Form;
    QStringList texts, questions, slips;
    QList<TLeaveRoom> printed;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
    bool ask(const QString &text, int, const QString &) override
    {
        questions << text;
        return true;
    }
    bool askForSlip(const QString &text) override
    {
        slips << text;
        return true;
    }
    bool printSlip(const TLeaveRoom &slip, QString *) override
    {
        printed << slip;
        return true;
    }
};

}

class TestCheckOutDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void checkedOutRoomTurnsNormalInTheGrid();
    void checkOutOfNoChosenCardIsSaid();
    void receiptFollowsEveryCheckOutWithTheCardAlone();
    void emptyListKeepsItsTitles();
    void rowLoadedBeforeTheCardWasReused();
};

void TestCheckOutDialog::checkedOutRoomTurnsNormalInTheGrid()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    const auto window = OpenMainWindow(f);
    QVERIFY(window);
    QAction *checkOut = window->findChild<QAction *>(QStringLiteral("AQ_GuestLeave"));
    QVERIFY(checkOut && checkOut->isEnabled());

    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), network, desk.prompts());
    QVERIFY(checkIn.CheckIn(stayRequest({101}, QStringLiteral("Alice"))).ok());
    TRoomModel &rooms = *window->roomModel();
    QTRY_COMPARE(rooms.FindRoomByNo(101)->RoomState(), Occupied);

    DeskForm form(window.get(), f.db(), LibraryCardEncoder(), network);
    form.show();
    auto *list = form.findChild<QTableView *>(QStringLiteral("GuestInRecord_DBGrid"));
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->currentIndex().row(), 0);   // the card on the encoder
    // Its row is drawn highlighted, except while Ctrl is held to pick rows,
    // whichever control has the focus.
    QVERIFY(form.CardRowHighlighted(0));
    for (QWidget *focus : {static_cast<QWidget *>(list), form.findChild<QWidget *>(QStringLiteral("Room_Edit"))}) {
        QTest::keyPress(focus, Qt::Key_Control);
        QVERIFY(!form.CardRowHighlighted(0));
        QTest::keyRelease(focus, Qt::Key_Control);
        QVERIFY(form.CardRowHighlighted(0));
    }
    form.findChild<QPushButton *>(QStringLiteral("CardConfirm_Bt"))->click();

    QCOMPARE(form.questions.size(), 1);
    QCOMPARE(form.slips.size(), 1);
    QCOMPARE(form.printed.size(), 1);
    QCOMPARE(form.printed.first().Holder_value, QStringLiteral("Alice"));
    QCOMPARE(form.printed.first().Room_value, QStringLiteral("101"));
    QCOMPARE(list->model()->rowCount(), 0);
    QTRY_COMPARE(rooms.FindRoomByNo(101)->RoomState(), FstNormal);

    // The receipt as the printer lays it out shows the guest, room and times.
    const TLeaveRoom &slip = form.printed.first();
    TPrint print;
    print.setPrintType(ptCheckOut);
    print.setFieldCaption(slip);
    const QString pdf = encoder.home().file(QStringLiteral("receipt.pdf"));
    QString error;
    QVERIFY2(print.SaveAsPdf(pdf, &error), qPrintable(error));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY(!slip.CheckIn_value.isEmpty());
    for (const QString &value : {slip.Holder_value, slip.Room_value, slip.CheckIn_value, slip.CheckOut_value})
        QVERIFY2(shown.contains(value), qPrintable(value + QStringLiteral(" not in ") + shown));
}

// Without a chosen row neither the check-out without the card nor the batch
// does anything, and both say what is missing.
void TestCheckOutDialog::checkOutOfNoChosenCardIsSaid()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), network, desk.prompts());
    QVERIFY(checkIn.CheckIn(stayRequest({101}, QStringLiteral("Alice"))).ok());
    encoder.createCard();

    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    auto *list = form.findChild<QTableView *>(QStringLiteral("GuestInRecord_DBGrid"));
    QCOMPARE(list->model()->rowCount(), 1);
    list->selectionModel()->clear();
    list->setCurrentIndex(QModelIndex());
    for (const char *button : {"NoCardConfirm_Bt", "btnMultiCheckOut"}) {
        form.texts.clear();
        form.findChild<QPushButton *>(QLatin1String(button))->click();
        QCOMPARE(form.texts, QStringList{VelText("GuestLeave_Form", "NoCardChosen")});
        QVERIFY(form.questions.isEmpty());
        QCOMPARE(list->model()->rowCount(), 1);
    }
}

// The receipt is offered after each check-out with the card, and never
// after one without it, whatever came before.
void TestCheckOutDialog::receiptFollowsEveryCheckOutWithTheCardAlone()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    Desk desk;
    RecordingNetwork network;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), network, desk.prompts());
    QStringList cards;
    for (int room : {101, 102, 104, 201}) {
        cards << encoder.createCard();
        QVERIFY(checkIn.CheckIn(stayRequest({room}, QStringLiteral("Guest %1").arg(room))).ok());
    }
    encoder.remove();

    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    auto *list = form.findChild<QTableView *>(QStringLiteral("GuestInRecord_DBGrid"));
    const auto withoutCard = [&](const QString &rom) {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data(TGuestLeaveModel::RomRole).toString() == rom)
                list->setCurrentIndex(list->model()->index(row, 0));
        form.findChild<QPushButton *>(QStringLiteral("NoCardConfirm_Bt"))->click();
    };
    const auto withCard = [&](const QString &rom) {
        encoder.place(rom);
        form.findChild<QPushButton *>(QStringLiteral("CardConfirm_Bt"))->click();
    };
    // (card, with the card, receipts offered so far)
    const QList<std::tuple<QString, bool, int>> steps{{cards[0], false, 0},
                                                      {cards[1], true, 1},
                                                      {cards[2], false, 1},
                                                      {cards[3], true, 2}};
    int left = 4;
    for (const auto &[rom, onEncoder, receipts] : steps) {
        onEncoder ? withCard(rom) : withoutCard(rom);
        QCOMPARE(list->model()->rowCount(), --left);
        QCOMPARE(form.slips.size(), receipts);
        QCOMPARE(form.printed.size(), receipts);
    }
    QCOMPARE(form.printed.last().Holder_value, QStringLiteral("Guest 201"));
}

// With nobody in the house the list still titles its columns.
void TestCheckOutDialog::emptyListKeepsItsTitles()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    QVERIFY(UseEnglishTexts(encoder.home()));
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    const QAbstractItemModel *list = form.findChild<QTableView *>(QStringLiteral("GuestInRecord_DBGrid"))->model();
    QCOMPARE(list->rowCount(), 0);
    const QStringList titles = VelText("GuestLeave_Form", "2001T").split(u',');
    QCOMPARE(titles.size(), list->columnCount());
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(list->headerData(c, Qt::Horizontal).toString(), titles.at(c));
}

// The window's list was loaded before another desk checked a new guest in
// on the card: its row checks out nothing of the new guest, says why, and
// the list shows the new guest afterwards. A batch of that row likewise.
void TestCheckOutDialog::rowLoadedBeforeTheCardWasReused()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    Desk desk;
    RecordingNetwork network;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), network, desk.prompts());
    const QString rom = encoder.createCard();
    QVERIFY(checkIn.CheckIn(stayRequest({101}, QStringLiteral("Alice"))).ok());
    encoder.remove();

    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    auto *list = form.findChild<QTableView *>(QStringLiteral("GuestInRecord_DBGrid"));
    QCOMPARE(list->model()->rowCount(), 1);
    const TGuestLeaveRow stale = form.model().row(0);

    encoder.place(rom);
    QVERIFY(checkIn.CheckIn(stayRequest({101}, QStringLiteral("Bob"))).ok());
    const QString rewritten = VelFormat(CheckOutTexts::text("RewrittenForStay"), {rom, QStringLiteral("101")});
    for (const char *button : {"NoCardConfirm_Bt", "btnMultiCheckOut"}) {
        // The row as the list still shows it.
        form.model().setRows({stale});
        list->setCurrentIndex(list->model()->index(0, 0));
        list->selectRow(0);
        form.findChild<QPushButton *>(QLatin1String(button))->click();
        QCOMPARE(form.texts.last(), rewritten);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND "
                                        "holder = 'Bob'"),
                         {rom}),
                 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 101 AND enoverride = 0 AND "
                                        "guestname = 'Bob'")),
                 1);
        // The list caught up with the records.
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, TGuestLeaveModel::ColHolder).data().toString(), QStringLiteral("Bob"));
    }
}

QTEST_MAIN(TestCheckOutDialog)
#include "tst_checkoutdialog.moc"
