// The common-door dialog on SQLite and PostgreSQL: the mask given is shown,
// clicks change it in memory only (the table's enabled column keeps its
// meaning), Exit gives back the words given, OK the chosen words with their
// network doors; view mode offers no OK; a table whose IDs are not 1 to 32
// is refused; an administrator's Save stores names and network settings.

#include "support/CheckInSupport.h"
#include "support/RecordingDialog.h"
#include "core/Language.h"
#include "frontdesk/CommonDoors.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

namespace {

using DoorForm = Recording<TCommonDoor_Form>;

// Clicks the door's title cell, taking row id - 1 as door id, which holds because the model loads
// only a table whose IDs are 1 to 32 in order. scrollTo comes first because visualRect of a row
// scrolled out of view lies outside the viewport, and the click would miss.
void clickDoor(QWidget &form, int id)
{
    auto *grid = namedChild<QTableView>(form, "DBGrid1");
    const QModelIndex index = grid->model()->index(id - 1, TCommonDoorModel::ColTitle);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

// Reads the choice from the model's ChosenRole in row order, so it shows the in-memory state and
// not the table's enabled column.
QList<int> chosenRows(TCommonDoorModel &model)
{
    QList<int> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data(TCommonDoorModel::ChosenRole).toBool())
            ids << model.door(row).ID;
    return ids;
}

}

class TestCommonDoors : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void chooseForCard_data() { addEngineRows(); }
    void chooseForCard();
    void exitGivesBackTheWordsGiven_data() { addEngineRows(); }
    void exitGivesBackTheWordsGiven();
    void viewOnly();
    void incompleteTableRefused_data() { addEngineRows(); }
    void incompleteTableRefused();
    void administer_data() { addEngineRows(); }
    void administer();

private:
    // Zero after every dialog in these tests shows that choosing or saving never writes the
    // enabled column.
    static int enabledRows(LookupFixture &f)
    {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM commondoor WHERE enabled <> 0"));
    }
};

void TestCommonDoors::chooseForCard()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    // Doors 5 and 7 are networked, 6 is not.
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = ? WHERE ID = ?"),
           {QStringLiteral("CD0005"), QStringLiteral("127.0.0.5"), 5});
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = ? WHERE ID = ?"),
           {QStringLiteral("CD0007"), QStringLiteral("127.0.0.7"), 7});
    DoorForm form(nullptr, f.db());
    form.SetDataMode(TCommonDoorMode::ChooseForCard);
    // Door n sits in word (n - 1) / 8 at bit (n - 1) % 8, so 128 (bit 7 of word 3) is door 32.
    form.SetDefaultCommonDoors({0, 0, 0, 128});
    form.show();
    QCOMPARE(chosenRows(form.model()), QList<int>{32});

    // Each click toggles a door: 32 goes off, and 1, 5, 6, 7 and 10 go on.
    for (int door : {1, 10, 5, 6, 7, 32})
        clickDoor(form, door);
    QCOMPARE(chosenRows(form.model()), (QList<int>{1, 5, 6, 7, 10}));
    QTest::mouseClick(namedChild<QPushButton>(form, "OK_Bt"), Qt::LeftButton);
    const TCommonDoorChoice choice = form.Choice();
    QVERIFY(choice.accepted);
    // Doors 1, 5, 6 and 7 give 0x01 + 0x10 + 0x20 + 0x40 = 0x71 in word 0. Door 10 gives bit 1 of
    // word 1, which is 0x02. toText writes two hex digits per word.
    QCOMPARE(choice.words, (TCommonDoorMask{0x71, 0x02, 0, 0}));
    QCOMPARE(CommonDoorMask::toText(choice.words), QStringLiteral("71020000"));
    // Door 6 is chosen but has no network settings, so only doors 5 and 7 come back, in door
    // order.
    QCOMPARE(choice.networkLocks.size(), 2);
    QCOMPARE(choice.networkLocks.at(0).Room, 5);
    QCOMPARE(choice.networkLocks.at(0).Mac, QStringLiteral("CD0005"));
    QCOMPARE(choice.networkLocks.at(1).Room, 7);
    QCOMPARE(enabledRows(f), 0);
}

void TestCommonDoors::exitGivesBackTheWordsGiven()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = ? WHERE ID = ?"),
           {QStringLiteral("CD0003"), QStringLiteral("127.0.0.3"), 3});
    DoorForm form(nullptr, f.db());
    form.SetDataMode(TCommonDoorMode::ChooseForCard);
    // 4 is bit 2 of word 0, door 3. The clicks that follow turn door 3 off and door 9 on in memory
    // only.
    form.SetDefaultCommonDoors({4, 0, 0, 0});
    form.show();
    clickDoor(form, 3);
    clickDoor(form, 9);
    QTest::mouseClick(namedChild<QPushButton>(form, "Exit_Bt"), Qt::LeftButton);
    const TCommonDoorChoice choice = form.Choice();
    QVERIFY(!choice.accepted);
    // Exit discards both clicks and returns the mask exactly as given.
    QCOMPARE(choice.words, (TCommonDoorMask{4, 0, 0, 0}));
    // The network doors are those of the words handed back, not of an earlier dialog.
    QCOMPARE(choice.networkLocks.size(), 1);
    QCOMPARE(choice.networkLocks.at(0).Room, 3);
    QCOMPARE(enabledRows(f), 0);
}

void TestCommonDoors::viewOnly()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    DoorForm form(nullptr, f.db());
    form.SetDataMode(TCommonDoorMode::ViewOnly);
    form.SetDefaultCommonDoors({1, 0, 0, 0});
    form.show();
    QVERIFY(!namedChild<QPushButton>(form, "OK_Bt")->isEnabled());
    QVERIFY(!namedChild<QPushButton>(form, "Save_Bt")->isEnabled());
    // In view mode a click leaves the choice as given.
    clickDoor(form, 2);
    QCOMPARE(chosenRows(form.model()), QList<int>{1});
    // accept() stands in for the Enter key. Choice stays not accepted, with the words given.
    form.accept();   // Enter: no OK in this mode
    QVERIFY(!form.Choice().accepted);
    QCOMPARE(form.Choice().words, (TCommonDoorMask{1, 0, 0, 0}));
}

void TestCommonDoors::incompleteTableRefused()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    // Removing ID 1 and adding ID 33 breaks the 1-to-32 rule in two places. The error must name
    // the stray 33.
    f.exec(QStringLiteral("DELETE FROM commondoor WHERE ID = 1"));
    f.exec(QStringLiteral("INSERT INTO commondoor (ID, cd_title, enabled) VALUES (33, 'Far door', 0)"));
    TCommonDoorModel model(f.db());
    QString error;
    QVERIFY(!model.Load(&error));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY2(error.contains(QStringLiteral("33")), qPrintable(error));

    DoorForm form(nullptr, f.db());
    // The form is never shown, yet its OK is already disabled and Panel1 carries the model's load
    // error word for word.
    form.SetDefaultCommonDoors({1, 0, 0, 0});
    QVERIFY(!namedChild<QPushButton>(form, "OK_Bt")->isEnabled());
    QCOMPARE(namedChild<QLabel>(form, "Panel1")->text(), error);
}

void TestCommonDoors::administer()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    // These system-wide values are what the form fills in when a door becomes a network lock
    // (checked at the subnet-mask and door-delay fields below).
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.Subnetmask = QStringLiteral("255.255.255.0");
    LockSystemInfo.Gateway = QStringLiteral("127.0.0.1");
    LockSystemInfo.DoorDelayTime = 5;
    LockSystemInfo.HostilityBrushCard = 10;
    RecordingNetwork network;
    // Owned through a pointer so the window can be destroyed mid-test to check that it leaves the
    // network's listener list.
    auto owned = std::make_unique<DoorForm>(nullptr, f.db(), network);
    DoorForm &form = *owned;
    form.SetDataMode(TCommonDoorMode::Administer);
    form.SetDefaultCommonDoors({});
    form.show();
    // In Administer mode a click loads door 4 into the edit fields (edtID shows 4) instead of
    // choosing it.
    clickDoor(form, 4);
    QCOMPARE(namedChild<QLineEdit>(form, "edtID")->text(), QStringLiteral("4"));
    QVERIFY(chosenRows(form.model()).isEmpty());   // a click chooses nothing here
    namedChild<QLineEdit>(form, "edtTitle")->setText(QStringLiteral("Pool"));
    auto *lockType = namedChild<QComboBox>(form, "cbLockType");
    // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so the
    // signal is sent by hand to run the form's lock-type handler.
    lockType->setCurrentIndex(1);
    emit lockType->activated(1);
    QCOMPARE(namedChild<QLineEdit>(form, "edtSubnetMask")->text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(namedChild<QSpinBox>(form, "seDoorDelay")->value(), 5);
    namedChild<QLineEdit>(form, "edtIp")->setText(QStringLiteral("127.0.0.4"));
    // Typed in lower case; the command and the stored row both carry CD0004, upper case.
    namedChild<QLineEdit>(form, "edtMac")->setText(QStringLiteral("cd0004"));

    // Door delay 0 is refused and nothing is sent.
    namedChild<QSpinBox>(form, "seDoorDelay")->setValue(0);
    // With door delay 0 the form shows text 15 and sends no command.
    QTest::mouseClick(namedChild<QPushButton>(form, "bit_setcontrolinfo"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(15)});
    QVERIFY(network.sent.isEmpty());
    namedChild<QSpinBox>(form, "seDoorDelay")->setValue(6);
    QTest::mouseClick(namedChild<QPushButton>(form, "bit_setcontrolinfo"), Qt::LeftButton);
    QCOMPARE(network.sent.size(), 1);
    // One set-control command carries door 4's lock with the delay 6 from the spin box.
    QCOMPARE(network.sent.at(0).command, int(CmdSetControlProp));
    QCOMPARE(network.sent.at(0).locks.at(0).Room, 4);
    QCOMPARE(network.sent.at(0).locks.at(0).Mac, QStringLiteral("CD0004"));
    QCOMPARE(network.sent.at(0).locks.at(0).DoorDelayTime, 6);
    // The values are sent, the row is stored only by Save.
    QCOMPARE(f.scalar(QStringLiteral("SELECT cd_title FROM commondoor WHERE ID = 4")).toString(),
             QStringLiteral("Common door 4"));

    // A network lock without a device code is never stored: nothing could reach it.
    form.texts.clear();
    // Without a device code Save is refused with a message naming door 4 and its new title, and
    // the title stays unsaved.
    namedChild<QLineEdit>(form, "edtMac")->clear();
    QTest::mouseClick(namedChild<QPushButton>(form, "Save_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{CommonDoorTexts::text("DeviceCodeMissing", {4, QStringLiteral("Pool")})});
    QVERIFY(form.texts.first().contains(QLatin1String("Pool")));
    QCOMPARE(f.scalar(QStringLiteral("SELECT cd_title FROM commondoor WHERE ID = 4")).toString(),
             QStringLiteral("Common door 4"));
    namedChild<QLineEdit>(form, "edtMac")->setText(QStringLiteral("cd0004"));

    // With the code restored, Save stores the title, the upper-case code, lock type 1 and delay 6.
    QTest::mouseClick(namedChild<QPushButton>(form, "Save_Bt"), Qt::LeftButton);
    QCOMPARE(f.scalar(QStringLiteral("SELECT cd_title FROM commondoor WHERE ID = 4")).toString(),
             QStringLiteral("Pool"));
    QCOMPARE(f.scalar(QStringLiteral("SELECT mac FROM commondoor WHERE ID = 4")).toString(), QStringLiteral("CD0004"));
    // count returns the query's single value, here the column itself rather than a row count.
    QCOMPARE(f.count(QStringLiteral("SELECT locktype FROM commondoor WHERE ID = 4")), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT doordelaytime FROM commondoor WHERE ID = 4")), 6);
    QCOMPARE(enabledRows(f), 0);

    // The window goes: no notice of the command reaches it any more.
    INetworkCommandListener *listener = &form;
    QVERIFY(network.listeners.contains(listener));
    owned.reset();
    QVERIFY(!network.listeners.contains(listener));
}

QTEST_MAIN(TestCommonDoors)
#include "tst_commondoors.moc"
