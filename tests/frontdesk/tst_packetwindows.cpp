// The packet windows driven by object name, offscreen, on SQLite and
// PostgreSQL: the wizard takes 68 rooms and refuses the 69th, refuses a
// missing or used packet number, and stores the packet; the packet-card
// window lists it and encodes a card that holds all its rooms; the packet
// list editor adds a packet by number; the staff button reads the holders
// again after the staff editor. Each window's changes need its own right,
// and a refusal is shown as such, never taken for a database fault.

#include "support/CheckInSupport.h"
#include "support/RecordingDialog.h"
#include "support/SimulatedEncoder.h"
#include "cards/dialogs/SharedWindows.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/TextNumbers.h"
#include "frontdesk/Packets.h"
#include "frontdesk/dialogs/PacketCard_Unit.h"
#include "frontdesk/dialogs/PacketInfo_Unit.h"
#include "frontdesk/dialogs/uPackCardWizard.h"
#include "hotel/ServiceRights.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

template <typename T>
T *child(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

void click(QWidget &window, const char *name) { child<QPushButton>(window, name)->click(); }

// Stores a packet of a day's shift with that number, name and rooms.
TPacketProblem storePacket(const QSqlDatabase &db, int number, const QString &name, const QList<int> &rooms)
{
    TPacket packet = NewPacket(fixtureNow(), 1, QTime(12, 0), false);
    packet.packetId = number;
    packet.name = name;
    packet.rooms = rooms;
    return PacketStore(db).Save(packet);
}

}

class TestPacketWindows : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void wizardStoresPacket_data() { addEngineRows(); }
    void wizardStoresPacket();
    void cardWindowEncodes_data() { addEngineRows(); }
    void cardWindowEncodes();
    void liftBlockNamesTheChosenRoom();
    void listEditorAddsPacket_data() { addEngineRows(); }
    void listEditorAddsPacket();
    void packetOfNoKindSaysSo_data() { addEngineRows(); }
    void packetOfNoKindSaysSo();
    void staffButtonReadsTheHoldersAgain();
    void eachWindowNeedsItsRight_data() { addEngineRows(); }
    void eachWindowNeedsItsRight();
};

void TestPacketWindows::wizardStoresPacket()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    for (int room = 1000; room < 1000 + PacketCardRooms; ++room)
        f.addRoom(room, 1, 1, 1);
    LockSystemInfo.Lift = 1;

    Recording<TfmPackCardWizard> wizard(nullptr, f.db());
    auto *pages = child<QStackedWidget>(wizard, "pgWizard");
    QCOMPARE(pages->currentIndex(), 0);
    // Enter goes on to the next field, Ctrl+Enter back.
    wizard.show();
    QVERIFY(QTest::qWaitForWindowActive(&wizard));
    auto *number = child<QLineEdit>(wizard, "edtPacketID");
    auto *name = child<QLineEdit>(wizard, "edtPacketName");
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Return);
    QVERIFY(name->hasFocus());
    QTest::keyClick(name, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(number->hasFocus());
    QVERIFY(!child<QPushButton>(wizard, "btnPrev")->isEnabled());
    click(wizard, "btnNext");
    click(wizard, "btnNext");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsRooms"));

    // 78 rooms offered: 68 are taken, the 69th refused with text 144.
    auto *rooms = child<QTableWidget>(wizard, "lvRooms");
    QCOMPARE(rooms->rowCount(), 10 + PacketCardRooms);
    click(wizard, "btnAddAll");
    QCOMPARE(child<QTableWidget>(wizard, "lvChosen")->rowCount(), PacketCardRooms);
    QCOMPARE(wizard.texts, QStringList{VelLang.GetValue(ppTooManyRooms)});

    // Lift access is the last page here; Next stops there.
    click(wizard, "btnNext");
    click(wizard, "btnNext");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsLift"));
    QVERIFY(!child<QPushButton>(wizard, "btnNext")->isEnabled());
    auto *building = child<QComboBox>(wizard, "cbBuilding1");
    building->setCurrentIndex(building->findData(2));

    click(wizard, "btnOK");
    QCOMPARE(wizard.texts.last(), VelLang.GetValue(ppNumberMissing));
    // The save checks carry text 4 as their caption.
    QCOMPARE(wizard.textCaptions.last(), VelLang.GetValue(TextNoMatchingRecords));
    QCOMPARE(pages->currentIndex(), 0);
    child<QLineEdit>(wizard, "edtPacketID")->setText(QStringLiteral("5"));
    child<QLineEdit>(wizard, "edtPacketName")->setText(QStringLiteral("Floor 1"));
    click(wizard, "btnOK");
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    const std::optional<TPacket> stored = PacketStore(f.db()).Load(wizard.FPacketIndex);
    QVERIFY(stored);
    QCOMPARE(stored->rooms.size(), PacketCardRooms);
    QCOMPARE(stored->lift[0], quint16(2));

    // The same number for another packet is refused.
    Recording<TfmPackCardWizard> second(nullptr, f.db());
    second.AddRooms({101});
    child<QLineEdit>(second, "edtPacketID")->setText(QStringLiteral("5"));
    click(second, "btnOK");
    QCOMPARE(second.texts.last(), VelLang.GetValue(ppNumberUnusable));

    // Changed, it keeps its number and its stored rooms.
    Recording<TfmPackCardWizard> change(nullptr, f.db());
    QVERIFY(change.LoadPacket(wizard.FPacketIndex));
    QCOMPARE(child<QTableWidget>(change, "lvChosen")->rowCount(), PacketCardRooms);
    click(change, "btnOK");
    QCOMPARE(change.result(), int(QDialog::Accepted));
    QVERIFY(change.texts.isEmpty());
}

void TestPacketWindows::cardWindowEncodes()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    QList<int> rooms;
    for (int room = 1000; room < 1000 + PacketCardRooms + 1; ++room) {
        f.addRoom(room, 1, 1, 1);
        rooms << room;
    }
    QCOMPARE(storePacket(f.db(), 9, QStringLiteral("Night shift"), rooms.mid(0, PacketCardRooms)), ppNone);
    const QString rom = encoder.createCard();

    TNoNetworkCommands noWorker;
    Recording<TPacketCard_Form> form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    QCOMPARE(child<QTableWidget>(form, "lvPackets")->rowCount(), 1);
    QCOMPARE(child<QTableWidget>(form, "lvRooms")->rowCount(), PacketCardRooms);
    form.AddRooms({rooms.last()});
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(ppTooManyRooms)});
    QCOMPARE(child<QTableWidget>(form, "lvRooms")->rowCount(), PacketCardRooms);

    // No holder: text 55 and no card read.
    child<QComboBox>(form, "cbHolder")->setEditText(QString());
    click(form, "btnEncode");
    QCOMPARE(form.texts.last(), VelLang.GetValue(TextNoHolder));
    child<QComboBox>(form, "cbHolder")->setEditText(QStringLiteral("Housekeeping"));
    click(form, "btnEncode");
    QCOMPARE(form.texts.last(), VelLang.MakeCardText(1));

    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    QList<int> onCard;
    for (int i = PacketRoomsFrom; i < PacketRoomsEnd; ++i)
        onCard << card.Room[size_t(i)];
    QCOMPARE(onCard, rooms.mid(0, PacketCardRooms));
    QCOMPARE(f.count(QStringLiteral(
                         "SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND district = 9"),
                     {rom}),
             1);
}

// With lifts in use, the card's lift block is that of the room chosen in
// the window's room list: its number within the floor, its floor and its
// building.
void TestPacketWindows::liftBlockNamesTheChosenRoom()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.Lift = 1;
    encoder.writeIni("[Config]\nM1CommonDataSector=2\n");
    f.addRoom(1105, 1, 1, 1);
    f.addRoom(2312, 2, 3, 1);
    QCOMPARE(storePacket(f.db(), 4, QStringLiteral("Upper floors"), {1105, 2312}), ppNone);
    encoder.createCard();

    TNoNetworkCommands noWorker;
    Recording<TPacketCard_Form> form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    auto *rooms = child<QTableWidget>(form, "lvRooms");
    QCOMPARE(rooms->rowCount(), 2);
    rooms->setCurrentCell(1, 0);
    child<QComboBox>(form, "cbHolder")->setEditText(QStringLiteral("Housekeeping"));
    click(form, "btnEncode");
    QCOMPARE(form.texts.last(), VelLang.MakeCardText(1));

    TCardBlock lift{};
    lift[0] = 2;
    QCOMPARE(Encoder().M1ReadCommonData(lift), 1);
    // Word 0 holds the sector on the card; the room shows in its number
    // within the floor, its floor and its building.
    QCOMPARE(lift[1], quint16(119));
    QCOMPARE(lift[2], quint16(12));
    QCOMPARE(lift[3], quint16(3));
    QCOMPARE(lift[4], quint16(2));
}

void TestPacketWindows::listEditorAddsPacket()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    Recording<TPacketInfo_Form> editor(nullptr, f.db());
    click(editor, "AddandPost_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Insert);
    // A packet being added is none to delete: Cancel drops it.
    QVERIFY(!child<QPushButton>(editor, "Delete_Bt")->isEnabled());
    // A packet without a number is the list's own refusal (text 156).
    TPacketListRow unnumbered;
    QCOMPARE(PacketStore(f.db()).SaveListRow(unnumbered, QStringLiteral(" ")), ppListNumberMissing);
    child<QLineEdit>(editor, "edtPacketID")->setText(QStringLiteral("x1"));
    click(editor, "AddandPost_Bt");
    QCOMPARE(editor.texts.last(), VelLang.GetValue(ppNumberUnusable));
    child<QLineEdit>(editor, "edtPacketID")->setText(QStringLiteral("31"));
    child<QLineEdit>(editor, "edtPacketName")->setText(QStringLiteral("O'Neill's"));
    click(editor, "AddandPost_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Browse);
    QCOMPARE(child<QTableWidget>(editor, "DBGrid1")->rowCount(), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info WHERE packet_id = 31 AND packet_name = ?"),
                     {QStringLiteral("O'Neill's")}),
             1);
    // Adding with a packet in the list: still nothing to delete.
    QVERIFY(child<QPushButton>(editor, "Delete_Bt")->isEnabled());
    click(editor, "AddandPost_Bt");
    QVERIFY(!child<QPushButton>(editor, "Delete_Bt")->isEnabled());
    click(editor, "Delete_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Insert);
    QVERIFY(editor.questions.isEmpty());
    click(editor, "EditandCancel_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Browse);
    // While editing, delete drops the edit and keeps the packet.
    click(editor, "EditandCancel_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Edit);
    child<QLineEdit>(editor, "edtPacketName")->setText(QStringLiteral("Changed"));
    click(editor, "Delete_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Browse);
    QCOMPARE(child<QLineEdit>(editor, "edtPacketName")->text(), QStringLiteral("O'Neill's"));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info")), 1);
    click(editor, "Delete_Bt");
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info")), 0);
    // With no packet left there is nothing to edit or delete.
    QVERIFY(!child<QPushButton>(editor, "EditandCancel_Bt")->isEnabled());
    QVERIFY(!child<QPushButton>(editor, "Delete_Bt")->isEnabled());
    QVERIFY(child<QPushButton>(editor, "AddandPost_Bt")->isEnabled());
}

// The list editor stores a packet of no kind: it says so when saving, and
// the card window says why it makes no card of it.
void TestPacketWindows::packetOfNoKindSaysSo()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    QCOMPARE(storePacket(f.db(), 7, QStringLiteral("Day shift"), {101}), ppNone);

    Recording<TPacketInfo_Form> editor(nullptr, f.db());
    click(editor, "AddandPost_Bt");
    child<QLineEdit>(editor, "edtPacketID")->setText(QStringLiteral("3"));
    child<QLineEdit>(editor, "edtPacketName")->setText(QStringLiteral("Lobby"));
    click(editor, "AddandPost_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Browse);
    QCOMPARE(editor.texts, QStringList{VelText("PacketInfo_Form", "NoKindYet", {3})});
    // A packet with its kind is saved without a word.
    editor.texts.clear();
    child<QTableWidget>(editor, "DBGrid1")->setCurrentCell(1, 0);
    QCOMPARE(child<QLineEdit>(editor, "edtPacketID")->text(), QStringLiteral("7"));
    click(editor, "EditandCancel_Bt");
    child<QLineEdit>(editor, "edtPacketName")->setText(QStringLiteral("Early shift"));
    click(editor, "AddandPost_Bt");
    QCOMPARE(editor.state(), TPacketInfo_Form::Browse);
    QVERIFY(editor.texts.isEmpty());

    const QString rom = encoder.createCard();
    const QByteArray blank = encoder.image(rom);
    TNoNetworkCommands noWorker;
    Recording<TPacketCard_Form> form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    auto *packets = child<QTableWidget>(form, "lvPackets");
    QCOMPARE(packets->item(0, 0)->text(), QStringLiteral("3"));
    packets->setCurrentCell(0, 0);
    form.AddRooms({101});
    QCOMPARE(child<QTableWidget>(form, "lvRooms")->rowCount(), 1);
    child<QComboBox>(form, "cbHolder")->setEditText(QStringLiteral("Housekeeping"));
    form.texts.clear();
    click(form, "btnEncode");
    QCOMPARE(form.texts, QStringList{PacketCardTexts::text("NoPacketType")});
    QCOMPARE(encoder.image(rom), blank);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ?"), {rom}), 0);
}

// The packet-card window keeps its packets under the packet-card right, the
// list editor under the packet right: a desk holding one of them is refused
// by the other window, which says why (the list editor as a packet not
// saved) and changes nothing.
// The staff button opens the staff editor for an operator with the staff
// right; the holder list then holds the staff added there.
void TestPacketWindows::staffButtonReadsTheHoldersAgain()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    QCOMPARE(storePacket(f.db(), 7, QStringLiteral("Day shift"), {101}), ppNone);
    f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Bo')"));
    int opened = 0;
    SharedWindows().editStaff = [&](QWidget *) {
        ++opened;
        f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Lin')"));
    };
    const auto unhook = qScopeGuard([] { SharedWindows().editStaff = nullptr; });
    TNoNetworkCommands noWorker;
    Recording<TPacketCard_Form> form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    auto *holders = child<QComboBox>(form, "cbHolder");
    QCOMPARE(holders->count(), 1);
    QVERIFY(child<QPushButton>(form, "btnStaff")->isEnabled());   // the built-in operator holds every right
    click(form, "btnStaff");
    QCOMPARE(opened, 1);
    QCOMPARE(holders->count(), 2);

    // Without the staff right the button stays closed.
    f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, PacketCard) VALUES (3, 'Packet cards', 1)"));
    LockSystemInfo.GroupID = 3;
    Recording<TPacketCard_Form> clerk(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    QVERIFY(!child<QPushButton>(clerk, "btnStaff")->isEnabled());
}

void TestPacketWindows::eachWindowNeedsItsRight()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    QCOMPARE(storePacket(f.db(), 7, QStringLiteral("Day shift"), {101}), ppNone);
    f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, PacketSetting) VALUES (2, 'Packets', 1)"));
    f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, PacketCard) VALUES (3, 'Packet cards', 1)"));
    const QString clerk = QStringLiteral("clerk");
    LockSystemInfo.MakeUser = clerk;
    const auto rooms = [&f] { return f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Rooms")); };
    TNoNetworkCommands noWorker;

    LockSystemInfo.GroupID = 2;
    const QString noCards = ServiceRefusal(f.db(), TService::PacketCards, clerk, 2);
    QVERIFY(!noCards.isEmpty());
    {
        Recording<TPacketCard_Form> form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
        child<QTableWidget>(form, "lvPackets")->setCurrentCell(0, 0);
        form.AddRooms({102});
        click(form, "btnDeletePacket");
        QCOMPARE(form.texts, (QStringList{noCards, noCards}));
        QCOMPARE(rooms(), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info")), 1);
    }

    LockSystemInfo.GroupID = 3;
    const QString noPackets = ServiceRefusal(f.db(), TService::Packets, clerk, 3);
    QVERIFY(!noPackets.isEmpty());
    {
        Recording<TPacketInfo_Form> editor(nullptr, f.db());
        click(editor, "EditandCancel_Bt");
        child<QLineEdit>(editor, "edtPacketName")->setText(QStringLiteral("Night shift"));
        click(editor, "AddandPost_Bt");
        QCOMPARE(editor.texts, QStringList{VelLang.GetValue(TextPacketNotSaved) + u'\n' + noPackets});
        QCOMPARE(f.scalar(QStringLiteral("SELECT packet_name FROM Packet_Info")).toString(),
                 QStringLiteral("Day shift"));
    }
    {
        Recording<TPacketCard_Form> form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
        child<QTableWidget>(form, "lvPackets")->setCurrentCell(0, 0);
        form.AddRooms({102});
        QVERIFY2(form.texts.isEmpty(), qPrintable(form.texts.join(u'|')));
        QCOMPARE(rooms(), 2);
    }
}

QTEST_MAIN(TestPacketWindows)
#include "tst_packetwindows.moc"
