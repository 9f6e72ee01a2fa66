// The special-card dialog offscreen, on SQLite and PostgreSQL: it shows the
// pages the operator's group may make, and its floor page makes a floor
// card for floors 1 and "G" that the lock server holds on those floors'
// locks only.

#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardEncoder.h"
#include "cards/LockMake.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "cards/dialogs/SharedWindows.h"
#include "hotel/CardType.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "network/unt_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDateEdit>
#include <QTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();

class AnsweredForm : public TMakeCard_Form {
public:
    using TMakeCard_Form::TMakeCard_Form;
    QStringList texts;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
    bool ask(const QString &text, int, const QString &) override
    {
        texts << text;
        return true;
    }
};

void choose(QComboBox *list, const QString &text)
{
    const int index = list->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    list->setCurrentIndex(index);
}

}

class TestSpecialCardDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init() { resetSettings(); }
    void cleanup()
    {
        resetSettings();
        SharedWindows().pickIssuedCard = nullptr;
        SharedWindows().cardCommonDoors = nullptr;
    }
    void pagesFollowRights_data() { addEngineRows(); }
    void pagesFollowRights();
    void standaloneLockOptions_data();
    void standaloneLockOptions();
    void timePageTakesTheTimeWhenShown();
    void chosenTabCaptionBoldUnderlinedCentred();
    void floorCardForFloorsOneAndG_data() { addEngineRows(); }
    void floorCardForFloorsOneAndG();
    void lossPageOffersTheTypesALossCardVoids();
    void pickedCardAndChosenDoorsTaken();

private:
    std::unique_ptr<LockServerFixture> FServer;
};

void TestSpecialCardDialog::pagesFollowRights()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    Sql::run(f.db(),
             QStringLiteral("INSERT INTO groups (ID, groupname, floorcard, timecard) VALUES (2, 'Desk', 1, 1)"));
    LockSystemInfo.GroupID = 2;
    TNoNetworkCommands noWorker;
    AnsweredForm form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    auto *pages = form.findChild<QTabWidget *>("PageControl1");
    // Every page is there to see; those the group may not use are closed.
    QList<bool> shown, open;
    for (int i = 0; i < pages->count(); ++i) {
        shown << pages->isTabVisible(i);
        open << pages->widget(i)->isEnabled();
    }
    QCOMPARE(shown, (QList<bool>{true, true, true, true, true, true, true, true, true, false}));
    QCOMPARE(open.mid(0, 9), (QList<bool>{true, false, false, false, false, true, false, false, false}));
    form.SetPage(3);   // the master page: shown, closed, nothing to encode
    QCOMPARE(pages->currentIndex(), 3);
    QVERIFY(!form.findChild<QPushButton *>("Encode_Bt")->isEnabled());
    form.SetPage(5);
    QCOMPARE(pages->currentIndex(), 5);
    QVERIFY(form.findChild<QPushButton *>("Encode_Bt")->isEnabled());
    // Without the staff editor the holder lists are pickers only.
    QVERIFY(!form.findChild<QPushButton *>("spdFloor")->isEnabled());

    // No permission group: every page closed, and a message.
    LockSystemInfo.GroupID = 9;
    AnsweredForm orphan(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    QVERIFY(!orphan.findChild<QTabWidget *>("PageControl1")->isEnabled());
    QVERIFY(!orphan.findChild<QPushButton *>("Encode_Bt")->isEnabled());
}

void TestSpecialCardDialog::standaloneLockOptions_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("offered");
    // The hotel has one room without a network lock (302).
    QTest::newRow("one standalone lock") << QString() << true;
    QTest::newRow("network locks only") << "UPDATE roominfo SET locktype = 2 WHERE locktype = 0" << false;
    QTest::newRow("standalone locks only") << "UPDATE roominfo SET locktype = 0" << true;
}

// The apply-loss and passage boxes mean something to standalone locks only.
void TestSpecialCardDialog::standaloneLockOptions()
{
    QFETCH(QString, change);
    QFETCH(bool, offered);
    OPEN_ENCODER_NETWORK_HOTEL(f, Engine::Sqlite);
    if (!change.isEmpty())
        f.exec(change);
    TNoNetworkCommands noWorker;
    AnsweredForm form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    form.show();
    QStringList wrong;
    for (const char *name :
         {"CB_eO_Time", "CB_eO_GL", "CB_eO_Data", "CB_eO_Chief", "CB_eO_Building", "CB_eO_Floor", "CB_eO_LongOpen",
          "CB_eO_Emergent", "CB_eO_Lost", "BuildingPassage_CheckBox", "FloorPassage_CheckBox"})
        if (form.findChild<QCheckBox *>(name)->isEnabled() != offered)
            wrong << QLatin1String(name);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u' ')));
}

// The time card's moment is five minutes ahead of when its page is shown,
// not of when the dialog was made.
void TestSpecialCardDialog::timePageTakesTheTimeWhenShown()
{
    OPEN_ENCODER_NETWORK_HOTEL(f, Engine::Sqlite);
    TNoNetworkCommands noWorker;
    AnsweredForm form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    form.SetPage(int(TSpecialCard::Data));
    form.show();
    auto *date = form.findChild<QDateEdit *>("TimeCardDt_DTP");
    auto *time = form.findChild<QTimeEdit *>("TimeCardTm_DTP");
    date->setDate(QDate(2020, 1, 1));
    time->setTime(QTime(3, 0));
    form.SetPage(int(TSpecialCard::Time));
    const qint64 ahead = QDateTime::currentDateTime().secsTo(QDateTime(date->date(), time->time()));
    QVERIFY2(ahead > 4 * 60 && ahead <= 5 * 60, qPrintable(QString::number(ahead)));
}

namespace {

// The ink of a caption on its tab: the dark pixels inside the tab's rectangle.
struct TabInk {
    QRect box;            // around every dark pixel
    int pixels = 0;       // how many there are
    int longestRun = 0;   // the longest row of dark pixels side by side
};

TabInk inkOf(const QImage &image, const QRect &tab)
{
    TabInk ink;
    for (int y = tab.top() + 2; y <= tab.bottom() - 2; ++y) {
        int run = 0;
        for (int x = tab.left() + 2; x <= tab.right() - 2; ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                ++ink.pixels;
                ink.box |= QRect(x, y, 1, 1);
                ink.longestRun = std::max(ink.longestRun, ++run);
            } else {
                run = 0;
            }
        }
    }
    return ink;
}

}

// The chosen page's tab shows its caption bold and underlined, the others
// plain; each caption stands in the middle of its tab.
void TestSpecialCardDialog::chosenTabCaptionBoldUnderlinedCentred()
{
    OPEN_ENCODER_NETWORK_HOTEL(f, Engine::Sqlite);
    TNoNetworkCommands noWorker;
    AnsweredForm form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    form.show();
    QTabBar *tabs = form.findChild<QTabWidget *>("PageControl1")->tabBar();
    auto inkWhen = [&](int chosen, int tab) {
        form.SetPage(chosen);
        const QImage image = tabs->grab().toImage();
        return inkOf(image, tabs->tabRect(tab));
    };
    for (int tab : {int(TSpecialCard::Data), int(TSpecialCard::Loss)}) {
        const int other = tab == int(TSpecialCard::Data) ? int(TSpecialCard::Time) : int(TSpecialCard::Data);
        const TabInk chosen = inkWhen(tab, tab);
        const TabInk plain = inkWhen(other, tab);
        QVERIFY(plain.pixels > 0);
        // The underline: one unbroken stroke nearly as wide as the caption.
        QVERIFY2(chosen.longestRun >= chosen.box.width() * 8 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(chosen.longestRun).arg(chosen.box.width())));
        QVERIFY2(plain.longestRun < plain.box.width() / 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(plain.longestRun).arg(plain.box.width())));
        // Bold: more ink than the plain caption beyond the underline's stroke.
        QVERIFY2(chosen.pixels - chosen.longestRun > plain.pixels * 11 / 10,
                 qPrintable(QStringLiteral("%1 against %2").arg(chosen.pixels).arg(plain.pixels)));
        for (const TabInk &ink : {chosen, plain}) {
            const QRect rect = tabs->tabRect(tab);
            QVERIFY2(std::abs(ink.box.center().x() - rect.center().x()) <= 2,
                     qPrintable(QStringLiteral("%1 in %2").arg(ink.box.center().x()).arg(rect.center().x())));
            QVERIFY2(std::abs(ink.box.center().y() - rect.center().y()) <= 3,
                     qPrintable(QStringLiteral("%1 in %2").arg(ink.box.center().y()).arg(rect.center().y())));
        }
    }
}

void TestSpecialCardDialog::floorCardForFloorsOneAndG()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    auto control = FServer->commandThread(f.settings());
    const QString rom = encoder.createCard();
    AnsweredForm form(nullptr, f.db(), LibraryCardEncoder(), *control);
    form.SetPage(int(TSpecialCard::Floor));
    form.findChild<QComboBox *>("cbFloor")->setEditText(QStringLiteral("Floor staff"));
    choose(form.findChild<QComboBox *>("fc_Building_CB"), QStringLiteral("1"));
    choose(form.findChild<QComboBox *>("se_Floor1"), QStringLiteral("1"));
    choose(form.findChild<QComboBox *>("se_Floor2"), QStringLiteral("127"));
    choose(form.findChild<QComboBox *>("se_Floor3"), QStringLiteral("1"));
    choose(form.findChild<QComboBox *>("se_Floor4"), QStringLiteral("127"));

    QTest::mouseClick(form.findChild<QPushButton *>("Encode_Bt"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form.service().commandsRunning(), 0, 30000);
    QCOMPARE(form.texts.value(0), VelLang.MakeCardText(1));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardtype = 5 AND "
                                    "cardstatus = 0 AND explain = ?"),
                     {rom, QStringLiteral("1,G,1,G")}),
             1);
    QStringList holding;
    for (const QString mac : {"A1000101", "A1000110", "A1000111", "A1000127", "A1000201", "A1000301"})
        if (FServer->deviceHasCard(mac, rom))
            holding << mac;
    QCOMPARE(holding, (QStringList{"A1000101", "A1000127"}));
}

// The loss page offers the card types a loss card can void by type (3 to
// 15), each of which the encoder takes, and no other.
void TestSpecialCardDialog::lossPageOffersTheTypesALossCardVoids()
{
    OPEN_ENCODER_NETWORK_HOTEL(f, Engine::Sqlite);
    // A type the operator added beyond them is not offered either.
    f.exec(QStringLiteral("INSERT INTO cardtype (ID, c_title) VALUES (20, 'Visitor')"));
    QStringList expected;
    QSqlQuery types = Sql::run(f.db(), QStringLiteral("SELECT ID, c_title FROM cardtype ORDER BY ID"));
    while (types.next())
        if (const int id = types.value(0).toInt(); id >= 3 && id <= 15)
            expected << (id == 6 ? VelLang.GetValue(189) : types.value(1).toString());
    QCOMPARE(expected.size(), 12);   // 3 to 15 but 13, which is no card type

    TNoNetworkCommands noWorker;
    AnsweredForm form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    form.SetPage(int(TSpecialCard::Loss));
    auto *list = form.findChild<QComboBox *>("CardType_ComboBox");
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered << list->itemText(i);
    QCOMPARE(offered, expected);

    // The first and the last entry each make their loss card.
    for (const int entry : {0, int(list->count() - 1)}) {
        const QString rom = encoder.createCard();
        list->setCurrentIndex(entry);
        form.findChild<QComboBox *>("cbLost")->setEditText(QStringLiteral("Front office"));
        form.texts.clear();
        QTest::mouseClick(form.findChild<QPushButton *>("Encode_Bt"), Qt::LeftButton);
        QCOMPARE(form.texts, QStringList{VelLang.MakeCardText(1)});
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardtype = 12 AND "
                                        "cardstatus = 0"),
                         {rom}),
                 1);
        // Read back, the loss card names the type it voids.
        TLock_Make card;
        QCOMPARE(LibraryCardEncoder().readCard(card), 1);
        QCOMPARE(int(card.FlagBit[0]), int(ctLoss));
        QCOMPARE(int(card.Room[5]), entry == 0 ? int(ctEmergency) : int(ctCheckOut));
    }
}

// The loss page's "select" button takes the card chosen in the issued-card
// query (on the dialog's own connection), and keeps the number typed when
// none was chosen; the door button's choice is what the card carries, and a
// cancelled choice changes nothing.
void TestSpecialCardDialog::pickedCardAndChosenDoorsTaken()
{
    OPEN_ENCODER_NETWORK_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.DataExtension = 1;
    QString offered = QStringLiteral("0000000B");
    QString pickedOn;
    SharedWindows().pickIssuedCard = [&](QWidget *, const QSqlDatabase &db) {
        pickedOn = db.connectionName();
        return offered;
    };
    std::array<quint16, 4> chosen{0x0003, 0, 0, 0x0100};
    QList<bool> editable;
    bool accept = true;
    SharedWindows().cardCommonDoors = [&](QWidget *, std::array<quint16, 4> &doors, bool mayEdit) {
        editable << mayEdit;
        if (accept)
            doors = chosen;
        else
            doors.fill(0xFFFF);
        return accept;
    };
    TNoNetworkCommands noWorker;
    AnsweredForm form(nullptr, f.db(), LibraryCardEncoder(), noWorker);
    form.show();

    form.SetPage(int(TSpecialCard::Loss));
    form.findChild<QRadioButton *>("LossType1")->setChecked(true);
    auto *rom = form.findChild<QLineEdit *>("LossReportRom_Edit");
    auto *select = form.findChild<QPushButton *>("LossReportSelectRom_Bt");
    QVERIFY(select->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(rom->text(), QStringLiteral("0000000B"));
    QCOMPARE(pickedOn, f.db().connectionName());
    offered.clear();
    rom->setText(QStringLiteral("0000000C"));
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(rom->text(), QStringLiteral("0000000C"));

    form.SetPage(int(TSpecialCard::Floor));
    auto *doorButton = form.findChild<QPushButton *>("CommonDoor_Bt");
    QVERIFY(!doorButton->isEnabled());   // the default doors go on the card
    QTest::mouseClick(form.findChild<QCheckBox *>("DefaultCommondoors_CB"), Qt::LeftButton);
    QVERIFY(doorButton->isEnabled());
    QTest::mouseClick(doorButton, Qt::LeftButton);
    accept = false;
    QTest::mouseClick(doorButton, Qt::LeftButton);
    QCOMPARE(editable, (QList<bool>{true, true}));
    encoder.createCard();
    form.findChild<QComboBox *>("cbFloor")->setEditText(QStringLiteral("Floor staff"));
    choose(form.findChild<QComboBox *>("fc_Building_CB"), QStringLiteral("1"));
    choose(form.findChild<QComboBox *>("se_Floor1"), QStringLiteral("1"));
    QTest::mouseClick(form.findChild<QPushButton *>("Encode_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts.value(0), VelLang.MakeCardText(1));
    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    std::array<quint16, 4> carried{};
    std::copy_n(card.Room.begin() + FirstCommonDoorWord, CommonDoorWords, carried.begin());
    QCOMPARE(carried, chosen);
}

QTEST_MAIN(TestSpecialCardDialog)
#include "tst_specialcarddialog.moc"
