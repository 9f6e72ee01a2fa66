// Every window in each language speaks that language only: the main window
// and the dialogs its menus open, walked on a small hotel. Chinese screens
// show no Latin word but the few the program keeps as they are and the
// hotel's own data; English screens show no Chinese character. Also: what
// fits at 1366x768 (legend, room counts, the special-card pages).

#include "cards/dialogs/FailSafeCard_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "cards/dialogs/MakeInstallCard_Unit.h"
#include "cards/dialogs/frm_ModifyCard.h"
#include "cards/dialogs/frm_MoreRoomCard.h"
#include "cards/dialogs/frm_ReadMordRoomCard.h"
#include "cards/dialogs/frm_RenewExpiry.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/TextNumbers.h"
#include "core/dialogs/AboutForm.h"
#include "app/dialogs/SystemInfo_Form.h"
#include "app/dialogs/MainForm.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/PacketCard_Unit.h"
#include "frontdesk/dialogs/PacketInfo_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "records/dialogs/ChangePassword_Form.h"
#include "records/dialogs/CheckGuestInRecord_Form.h"
#include "records/dialogs/DataExport_Unit.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/OldDateClear_From.h"
#include "records/dialogs/OpenDoorRecord_Form.h"
#include "records/dialogs/Operator_Form.h"
#include "records/dialogs/UNT_MoreRoomOpenDoorRecord.h"
#include "records/dialogs/frm_goups.h"
#include "records/dialogs/uS70Record.h"
#include "records/dialogs/unt_SwitchOperatorRecord.h"
#include "records/dialogs/unt_dept.h"
#include "records/dialogs/unt_staffer.h"
#include "records/dialogs/unt_stat.h"
#include "support/LookupFixture.h"
#include "support/MainFormSupport.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

// Latin words a Chinese screen shows as they are: technical names and units
// that have no Chinese form in use, and the words of rows the program
// stores in English.
const QSet<QString> kLatinOnChineseScreens{// technical names
                                           QStringLiteral("IP"), QStringLiteral("MAC"), QStringLiteral("TCP"),
                                           QStringLiteral("RS"), QStringLiteral("PDF"), QStringLiteral("Excel"),
                                           QStringLiteral("EXCEL"), QStringLiteral("SQLite"),
                                           QStringLiteral("PostgreSQL"), QStringLiteral("COM"), QStringLiteral("KEY"),
                                           QStringLiteral("Mifare"), QStringLiteral("TM"), QStringLiteral("IC"),
                                           QStringLiteral("AT"), QStringLiteral("TI"), QStringLiteral("CPU"),
                                           QStringLiteral("SYSTEM"), QStringLiteral("ICMP"), QStringLiteral("ping"),
                                           QStringLiteral("MB"),
                                           // texts the program stores in English (explains, seed rows)
                                           QStringLiteral("empty"), QStringLiteral("Revoke"), QStringLiteral("time"),
                                           QStringLiteral("Renew"), QStringLiteral("expiry"), QStringLiteral("Empty"),
                                           QStringLiteral("Common"), QStringLiteral("door"),
                                           QStringLiteral("Supervisor")};

// The program's fixed texts, the same in both language files (the rows of
// core_language's fixedTextsReadAlike): a screen of either language may
// show them whole.
const QStringList kFixedTexts{QStringLiteral("Hotel Lock System already running!"),
                              QStringLiteral("Sorry!"),
                              QStringLiteral("文件不存在！"),
                              QStringLiteral("文件不存在!"),
                              QStringLiteral("提示"),
                              QStringLiteral("Database connect failure!"),
                              QStringLiteral("Database connect ok!"),
                              QStringLiteral("Save ok!"),
                              QStringLiteral("Information"),
                              QStringLiteral("EXCEL ERROR"),
                              QStringLiteral("Create lock database error!"),
                              QStringLiteral("Conn error"),
                              QStringLiteral("Info"),
                              QStringLiteral("文件不存在，请重新选择！"),
                              QStringLiteral("验证 "),
                              QStringLiteral("请输入验证码:"),
                              QStringLiteral("Encoding keycard..."),
                              QStringLiteral("Checked"),
                              QStringLiteral("OK"),
                              QStringLiteral("Rec:"),
                              QStringLiteral("捕获到错误: (TOperateControl.Execute) Error:"),
                              QStringLiteral("wrong 1 Server connect failed,please reset"),
                              QStringLiteral("wrong"),
                              QStringLiteral("Printing orientaion has been changed,please preview it again!"),
                              QStringLiteral("Oops"),
                              QStringLiteral("TCP/IP lock events record"),
                              QStringLiteral("TeeChart Printing Demo"),
                              QStringLiteral("EXCEL ERROR "),
                              QStringLiteral("Hotel code:"),
                              QStringLiteral("Renew expiry"),
                              QStringLiteral("Unchange always open"),
                              QStringLiteral("Set always open"),
                              QStringLiteral("Remove always open"),
                              QStringLiteral("Guest card"),
                              QStringLiteral("Group card"),
                              QStringLiteral("Floor card"),
                              QStringLiteral("Building card"),
                              QStringLiteral("Master card"),
                              QStringLiteral("Passage card"),
                              QStringLiteral("Emergency card"),
                              QStringLiteral("No card or card is empty."),
                              QStringLiteral("Card number:"),
                              QStringLiteral(" ; Card type:"),
                              QStringLiteral(" , unauthorization card!"),
                              QStringLiteral(" , not accepted type."),
                              QStringLiteral("This card is not arrived on expiry time!"),
                              QStringLiteral("Please confirm renew:"),
                              QStringLiteral("card number:"),
                              QStringLiteral("card type:"),
                              QStringLiteral("card holder:"),
                              QStringLiteral("Confirm"),
                              QStringLiteral("Renew card finish,please remove the card."),
                              QStringLiteral("Last card:"),
                              QStringLiteral("Accept list"),
                              QStringLiteral("Unauthorization card"),
                              QStringLiteral("写入Tessaryn.ini文件出错"),
                              QStringLiteral("加载树目录失败,重新打开系统,有问题联系软件供应商"),
                              QStringLiteral("Hotel lock system"),
                              QStringLiteral("Message"),
                              QStringLiteral("HotelCode:"),
                              QStringLiteral("Error:"),
                              QStringLiteral("Add new"),
                              QStringLiteral("Invalid room :"),
                              QStringLiteral("Please input room number!"),
                              QStringLiteral("MBWT"),
                              QStringLiteral("Dataset is empty!"),
                              QStringLiteral("info")};

// The text less the fixed texts it shows (each whole, not inside a word).
QString withoutFixedTexts(QString text)
{
    // The patterns are built once per process from kFixedTexts. Each text is escaped so that '!',
    // '(', '.' and ':' match literally, and lookarounds reject an ASCII letter just before or
    // after it. So "Info" is taken out of "Info:" but not out of "Information", which is removed
    // only through its own entry.
    static const QList<QRegularExpression> fixed = [] {
        QList<QRegularExpression> list;
        for (const QString &t : kFixedTexts)
            list << QRegularExpression(QStringLiteral("(?<![A-Za-z])") + QRegularExpression::escape(t)
                                       + QStringLiteral("(?![A-Za-z])"));
        return list;
    }();
    // Each pattern runs on the text the earlier ones left. A match becomes a space, so in "ab提示cd"
    // the Chinese fixed text is removed and "ab" and "cd" stay two words instead of joining into
    // "abcd".
    for (const QRegularExpression &t : fixed)
        text.replace(t, QStringLiteral(" "));
    return text;
}

// Rich text, as Qt::mightBeRichText judges it, is turned into plain text so that tags and entities
// are not read as Latin words. Removing every '&' drops mnemonic markers, so "&File" is checked as
// "File".
QString plain(const QString &text)
{
    QString result = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    return result.remove(QLatin1Char('&'));
}

// The texts a window shows: its title, and per visible widget its caption,
// tab texts, header titles, combo items and menu entries.
QStringList shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    // The generic lambda takes itself as self, since a lambda cannot name itself, and walks
    // submenus depth first. Hidden entries and separators are not on screen, so they add nothing.
    auto addActions = [&texts](const QList<QAction *> &actions, auto &&self) -> void {
        for (QAction *action : actions) {
            // The language menu names each language in its own words, so
            // whoever cannot read the current one finds theirs.
            if (!action->isVisible() || action->isSeparator())
                continue;
            texts << action->text();
            // The entry's own text is still collected, but the entries of the menu named N10 are
            // not walked.
            if (action->menu() && action->menu()->objectName() != QLatin1String("N10"))
                self(action->menu()->actions(), self);
        }
    };
    // findChildren searches the whole widget tree. isVisibleTo(window) keeps widgets that show
    // once the window shows, even before the window itself is visible.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        // The else-if chain takes one text source per widget. Tool buttons are kept out of the
        // button branch and are read below through their default action only, so a tool button
        // without one adds no text. Headers skip hidden sections, and a header without a model
        // adds nothing.
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !qobject_cast<QToolButton *>(w))
            texts << button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            texts << box->title();
        else if (auto *tabs = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    texts << header->model()->headerData(i, header->orientation()).toString();
        // Menu bars and tool buttons are checked outside the chain, so a menu bar adds its whole
        // tree of menu entries.
        if (auto *bar = qobject_cast<QMenuBar *>(w))
            addActions(bar->actions(), addActions);
        if (auto *tool = qobject_cast<QToolButton *>(w); tool && tool->defaultAction())
            texts << tool->defaultAction()->text();
    }
    // Texts that become empty after plain() are dropped, so blank captions and a bare "&" are
    // never reported.
    for (QString &text : texts)
        text = plain(text);
    texts.removeAll(QString());
    return texts;
}

// The words of the fixture's rows that windows may show as data.
QSet<QString> fixtureWords(const QSqlDatabase &db)
{
    // Each value is split on \W+, so a building named "Block A" adds "Block" and "A". A query that
    // fails, for example on a missing table, is skipped instead of failing the test.
    QSet<QString> words;
    const QStringList queries{QStringLiteral("SELECT building_name FROM building"),
                              QStringLiteral("SELECT floor_name FROM floor"),
                              QStringLiteral("SELECT title FROM roomtype"),
                              QStringLiteral("SELECT logogram FROM roomtype"),
                              QStringLiteral("SELECT ID FROM operator"),
                              QStringLiteral("SELECT groupname FROM groups"),
                              QStringLiteral("SELECT DISTINCT district FROM roominfo")};
    for (const QString &sql : queries) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            continue;
        while (query.next())
            for (const QString &word : query.value(0).toString().split(QRegularExpression(QStringLiteral("\\W+"))))
                words << word;
    }
    return words;
}

// The texts that show words of the other script, with the word.
QStringList foreignTexts(const QStringList &texts, int language, const QSet<QString> &data)
{
    // Only runs of two or more ASCII letters count as Latin words, so a single letter such as a
    // block "A" or an "x" always passes.
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    // Covers CJK symbols and punctuation, the ideograph blocks and the full-width forms. A
    // full-width comma "，" on an English screen therefore counts as Chinese.
    static const QRegularExpression chinese(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    QStringList found;
    for (const QString &shown : texts) {
        // Fixed texts are removed before either test runs. So "提示" passes on an English screen,
        // and "Save ok!" passes on a Chinese one.
        const QString text = withoutFixedTexts(shown);
        // 1033 is the English row. Any other id is checked as Chinese. On English screens a single
        // Chinese character flags the whole text.
        if (language == 1033) {
            if (text.contains(chinese))
                found << shown;
            continue;
        }
        // The match is case sensitive, which is why both "Excel" and "EXCEL" are listed as allowed
        // words. Only the first disallowed word is shown in brackets. For example, "保存到Excel文件
        // Backup" is reported as "保存到Excel文件 Backup  [Backup]".
        for (auto it = latinWord.globalMatch(text); it.hasNext();) {
            const QString word = it.next().captured();
            if (!kLatinOnChineseScreens.contains(word) && !data.contains(word)) {
                found << shown + QStringLiteral("  [") + word + u']';
                break;
            }
        }
    }
    // The same caption can come from several widgets or menus, and it is reported once.
    found.removeDuplicates();
    return found;
}

// name labels failures. open gets the main window as parent, and it must show a modal window and
// return only after that window closes, because walkWindows counts checks while open is running.
struct Opener {
    const char *name;
    std::function<void(QWidget *)> open;
};

// The dialogs of the menus, opened as the program's wiring opens them.
QList<Opener> openers()
{
    // Each entry calls the window's own static entry point with the main window as parent, so the
    // dialog is built and filled as it is in the program.
    return {
        {"operators", [](QWidget *p) { TOperator_Form::Execute(p); }},
        {"groups", [](QWidget *p) { Tfrm_goups::Execute(p); }},
        {"password", [](QWidget *p) { TChangePassword_Form::Execute(p); }},
        {"modify card", [](QWidget *p) { Tfrm_ModifyCard::Execute(p); }},
        {"renew", [](QWidget *p) { Tfrm_RenewExpiry::Execute(p); }},
        {"new task card", [](QWidget *p) { Tfrm_MoreRoomCard::Execute(p); }},
        {"read task card", [](QWidget *p) { Tfrm_ReadMordRoomCard::Execute(p); }},
        {"task card records", [](QWidget *p) { Tfrm_MoreRoomOpenDoorRecord::Execute(p); }},
        {"departments", [](QWidget *p) { Tfrm_dept::Execute(p); }},
        {"staff", [](QWidget *p) { Tfrm_staffer::Execute(p); }},
        {"staff card records", [](QWidget *p) { TfmS70Record::Execute(p); }},
        {"switch log", [](QWidget *p) { Tfrm_SwitchOperatorRecord::Execute(p); }},
        {"set-up cards", [](QWidget *p) { TMakeInstallCard_Form::Execute(p); }},
        {"door records", [](QWidget *p) { TOpenDoorRecord_Form::Execute(p); }},
        {"fail-safe card", [](QWidget *p) { TFailSafeCard_Form::Execute(p); }},
        {"packets", [](QWidget *p) { TPacketInfo_Form::Execute(p); }},
        {"packet cards", [](QWidget *p) { TPacketCard_Form::Execute(p); }},
        {"special cards", [](QWidget *p) { TMakeCard_Form::Execute(p, 0); }},
        {"settings", [](QWidget *p) { TSystemInfo_Form::Execute(p); }},
        {"card search", [](QWidget *p) { TMC_R_From::Execute(p); }},
        {"guest search", [](QWidget *p) { TCheckGuestInRecord_Form::Execute(p); }},
        {"old data", [](QWidget *p) { TOldDateClear_From::Execute(p); }},
        {"export", [](QWidget *p) { TDataExport_Form::Execute(p); }},
        {"statistics", [](QWidget *p) { Tfrm_stat::Execute(p); }},
        {"common doors", [](QWidget *p) { TCommonDoor_Form::EditDefaultDoors(p); }},
        {"room overview", [](QWidget *p) { TRoomList_Form::ShowOverview(p); }},
        {"about",
         [](QWidget *p) {
             // The about box is built on the stack and run modally. It is gone once exec returns
             // after the walker rejects it.
             TAboutForm about(p);
             about.exec();
         }},
    };
}

// Opens each window from the main window in turn; each (and any box it
// shows first) goes to `check` once it has settled, and is then cancelled.
void walkWindows(QWidget *main, const QList<Opener> &windows,
                 const std::function<void(const Opener &, QWidget *)> &check)
{
    // current points into windows, which outlives the loop. The timer fires only while an event
    // loop runs, which here means inside each open's modal exec. seen is a QPointer, so a widget
    // deleted between ticks reads as null instead of dangling.
    const Opener *current = nullptr;
    int opened = 0;
    QPointer<QWidget> seen;
    QTimer reader;
    reader.setInterval(30);
    // A modal widget is checked only when it is the same widget on two ticks in a row, so it has
    // had at least 30 ms to lay out and load. A new or changed widget just becomes the one seen.
    QObject::connect(&reader, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal != seen) {
            seen = modal;
            return;
        }
        // seen is cleared after the check, so a dialog that follows a box it showed first also
        // waits two ticks before it is checked.
        check(*current, modal);
        ++opened;
        seen = nullptr;
        // Rejecting the dialog ends its exec, which lets the nested loop finish and open return. A
        // modal window that is not a QDialog is closed instead.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    });
    reader.start();
    for (const Opener &opener : windows) {
        current = &opener;
        const int before = opened;
        opener.open(main);
        // Each opener must have led to at least one check. An opener whose window never stayed for
        // two ticks fails under its name, and that failure also returns from walkWindows, skipping
        // the rest.
        QVERIFY2(opened > before, opener.name);
    }
}

// A window the main window opens through its action of that name.
std::function<void(QWidget *)> byAction(const char *name)
{
    // The action is looked up by object name only when the opener runs. If it is missing, a
    // failure is recorded and the lambda returns without triggering anything. trigger() runs the
    // connected slot at once, so the window opens inside this call.
    return [name](QWidget *main) {
        QAction *action = main->findChild<QAction *>(QLatin1String(name));
        QVERIFY2(action, name);
        action->trigger();
    };
}

// The columns of a window whose title is cut or that lie beyond the list's
// right edge.
QStringList cutColumns(QWidget *window)
{
    // Only visible horizontal headers with a model are checked. Each column gives at most one
    // fault: either it is narrower than its title needs (for example "Rooms \"Room\": 40 of 56",
    // named after the header's parent object) or its right edge passes the header's width.
    QStringList cut;
    for (QHeaderView *header : window->findChildren<QHeaderView *>()) {
        if (header->orientation() != Qt::Horizontal || !header->isVisibleTo(window) || !header->model())
            continue;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
            // sectionSizeHint is the width the header's own title needs, so a smaller size means
            // the title is cut.
            if (header->sectionSize(i) < header->sectionSizeHint(i))
                cut << QStringLiteral("%1 \"%2\": %3 of %4")
                           .arg(header->parent()->objectName(), title)
                           .arg(header->sectionSize(i))
                           .arg(header->sectionSizeHint(i));
            else if (header->sectionViewportPosition(i) + header->sectionSize(i) > header->width())
                cut << QStringLiteral("%1 \"%2\" beyond the edge").arg(header->parent()->objectName(), title);
        }
    }
    return cut;
}

}

// Three of the data functions reuse the language table of everyWindowSpeaksOneLanguage_data. init
// creates the program folder, then the hotel, then the data module for each row. cleanup frees
// them in the reverse order, after switching Qt's own texts back to 2052 so that the next row
// starts from the same state.
class TestLanguageWalk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyWindowSpeaksOneLanguage_data();
    void everyWindowSpeaksOneLanguage();
    void mainWindowBottomFitsTheScreen_data();
    void mainWindowBottomFitsTheScreen();
    void specialCardPagesFitWithoutScrolling_data();
    void specialCardPagesFitWithoutScrolling();
    void listColumnsFitTheirTitles_data();
    void listColumnsFitTheirTitles();

private:
    void useLanguage(int language);

    std::unique_ptr<TempProgramFolder> FHome;
    std::unique_ptr<LookupFixture> FHotel;
    std::unique_ptr<Tdm> FDataModule;
};

// Language resources are registered once, before any row runs.
void TestLanguageWalk::initTestCase() { RegisterLanguageResources(); }

void TestLanguageWalk::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    QDir(FHome->path()).mkpath(QStringLiteral("DB"));
    QVERIFY(LanguageFiles::InstallDefaultLanguageFiles());
    // The global system info is reset first, so values set by an earlier row, such as
    // NetWorkSwitch, do not carry over.
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    LockSystemInfo.LSet = true;
    // The hotel is built on SQLite, and the data module connects with the fixture's settings. Both
    // steps must succeed before a row runs.
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->buildHotel();
    FDataModule = std::make_unique<Tdm>();
    QVERIFY2(FDataModule->ConnectDatabase(FHotel->settings(), &error), qPrintable(error));
}

void TestLanguageWalk::cleanup()
{
    LoadQtTranslations(2052);
    FDataModule.reset();
    FHotel.reset();
    FHome.reset();
}

// The language as a logon leaves it: texts, Qt's own buttons and the
// lookup titles of the database.
void TestLanguageWalk::useLanguage(int language)
{
    // The id is set in both the global info and VelLang before Reload. Qt's translations follow,
    // and InitData runs last with the reloaded texts, so the database's lookup titles come out in
    // the chosen language.
    LockSystemInfo.LanguageID = language;
    VelLang.SetLanguageID(language);
    VelLang.Reload();
    LoadQtTranslations(language);
    QVERIFY(InitData(FDataModule->conn(), VelLang, false));
}

void TestLanguageWalk::everyWindowSpeaksOneLanguage_data()
{
    // 2052 is the Chinese row and 1033 the English one. foreignTexts treats 1033 as English and
    // every other id as Chinese.
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 2052;
    QTest::newRow("English") << 1033;
}

void TestLanguageWalk::everyWindowSpeaksOneLanguage()
{
    QFETCH(int, language);
    useLanguage(language);
    // The words are read after useLanguage, so the set holds the rows as the chosen language left
    // them.
    const QSet<QString> data = fixtureWords(FDataModule->conn());
    QStringList faults;
    // Faults are collected rather than failing at once, so a single run lists every foreign text
    // of every window.
    auto check = [&](const QString &window, QWidget *widget) {
        for (const QString &text : foreignTexts(shownTexts(widget), language, data))
            faults << window + QStringLiteral(": ") + text;
    };

    const auto form = OpenMainWindow(QSqlDatabase());
    QVERIFY(form);
    // The main window is checked on its own before any of the dialogs its menus open.
    check(QStringLiteral("main window"), form.get());

    walkWindows(form.get(), openers(), [&](const Opener &opener, QWidget *window) {
        // A fault is labelled with the opener's name and the window's object name, so a box shown
        // before a dialog is told apart from the dialog itself.
        check(QLatin1String(opener.name) + u'/' + window->objectName(), window);
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestLanguageWalk::mainWindowBottomFitsTheScreen_data() { everyWindowSpeaksOneLanguage_data(); }

// The legend, the room counts and the power-switch panel, on the screen the
// desks have, with four-digit counts.
void TestLanguageWalk::mainWindowBottomFitsTheScreen()
{
    QFETCH(int, language);
    useLanguage(language);
    // Set before the window opens, so that the power-switch panel is part of the layout being
    // measured.
    LockSystemInfo.NetWorkSwitch = 1;
    const auto form = OpenMainWindow(QSqlDatabase());
    QVERIFY(form);
    form->resize(1366, 740);
    // Every panel whose name starts "pnl" and ends "Color" gets "8888", the widest four-digit
    // count, before the sizes are compared.
    for (auto *panel : form->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^pnl.*Color$"))))
        panel->setText(QStringLiteral("8888"));
    // QTRY waits for the resize to take effect. processEvents then lets the layouts pick up the
    // new texts before anything is measured.
    QTRY_COMPARE(form->width(), 1366);
    QApplication::processEvents();

    auto *count = form->findChild<QLabel *>(QStringLiteral("pnlRoomCount"));
    QVERIFY(count);
    // The room-count panel must show the rooms-shown text of the current language. The text is
    // trimmed, since the panel may hold it with other words.
    QVERIFY2(count->text().contains(VelLang.GetValue(TextRoomsShown).trimmed()), qPrintable(count->text()));
    QList<QLabel *> labels = form->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^(lbl|pnl).*Color$")));
    labels << count;
    // The minimum count keeps the loop from passing with an empty or shrunken set if the labels
    // are renamed.
    QVERIFY(labels.size() >= 15);
    for (QLabel *label : labels) {
        QVERIFY2(label->isVisible(), qPrintable(label->objectName()));
        // A label narrower than its size hint shows a cut text. The failure message gives the
        // name, the text and both widths.
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(QStringLiteral("%1 \"%2\": %3 of %4")
                                                                             .arg(label->objectName(), label->text())
                                                                             .arg(label->width())
                                                                             .arg(label->sizeHint().width())));
        // The label's rectangle is mapped into the window's coordinates, and it must lie wholly
        // inside the window.
        const QRect shown(label->mapTo(form.get(), QPoint(0, 0)), label->size());
        QVERIFY2(form->rect().contains(shown), qPrintable(label->objectName()));
    }
    // The switch panel keeps its buttons whole beside it.
    for (const char *name : {"chk_autocontrol", "spdOn", "spdOff"}) {
        auto *button = form->findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY2(button && button->isVisible() && button->width() >= button->sizeHint().width(), name);
    }
}

void TestLanguageWalk::specialCardPagesFitWithoutScrolling_data() { everyWindowSpeaksOneLanguage_data(); }

void TestLanguageWalk::specialCardPagesFitWithoutScrolling()
{
    QFETCH(int, language);
    useLanguage(language);
    bool checked = false;
    // A zero-delay timer runs once the event loop spins, which happens inside Execute's modal exec
    // below. QTRY then waits until the dialog is the active modal widget.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget *dialog = QApplication::activeModalWidget();
        // Closed whatever the checks find, so the test goes on.
        const auto close = qScopeGuard([dialog] { qobject_cast<QDialog *>(dialog)->reject(); });
        // checked is set only after the page control is found. If the lambda stops earlier, the
        // QVERIFY after Execute fails.
        QTabWidget *pages = dialog->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QVERIFY(pages);
        checked = true;
        QTabBar *bar = pages->tabBar();
        // Without scroll buttons, every tab has to fit the bar. The dialog must also be no wider
        // than the 1366-pixel screen.
        QVERIFY(!pages->usesScrollButtons());
        QVERIFY(dialog->width() <= 1366);
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            // Every page's tab is whole inside the bar, its text not elided.
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
            QVERIFY2(bar->tabRect(i).width() >= bar->fontMetrics().horizontalAdvance(bar->tabText(i)),
                     qPrintable(bar->tabText(i)));
        }
        // A click on the last page leaves every tab where it was.
        const QRect first = bar->tabRect(0);
        // If the tabs had to scroll to reveal the last page, the first tab's rectangle would
        // change.
        bar->setCurrentIndex(bar->count() - 1);
        QCOMPARE(bar->tabRect(0), first);
    });
    // The call blocks until the scope guard rejects the dialog, and only then is checked read.
    TMakeCard_Form::Execute(nullptr, 0);
    QVERIFY(checked);
}

void TestLanguageWalk::listColumnsFitTheirTitles_data() { everyWindowSpeaksOneLanguage_data(); }

// Every list of the menus' windows shows its columns and their titles
// whole, with a guest in the house.
void TestLanguageWalk::listColumnsFitTheirTitles()
{
    QFETCH(int, language);
    useLanguage(language);
    // A guest card valid from a day before to a day after the fixture's time, plus a stay in room
    // 101, gives the guest lists a row to lay out.
    const QDateTime now = fixtureNow();
    FHotel->addCard(QStringLiteral("0A1B2C3D"), 4, 101, now.addDays(-1), now.addDays(1), 0, QStringLiteral("Guest"));
    FHotel->addStay(101, QStringLiteral("0A1B2C3D"));
    const auto form = OpenMainWindow(QSqlDatabase());
    QVERIFY(form);

    // Seven windows that the main window opens through named actions are added to the menus'
    // openers.
    QList<Opener> windows = openers();
    windows << Opener{"check-out", byAction("AQ_GuestLeave")} << Opener{"room types", byAction("A_RoomType")}
            << Opener{"buildings", byAction("A_BuildingSet")} << Opener{"floors", byAction("A_FloorSetting")}
            << Opener{"guest groups", byAction("A_GroupInfo")} << Opener{"rooms", byAction("A_RoomInfo")}
            << Opener{"extend stay", byAction("AQ_GuestContinueIn")};
    QStringList faults;
    // Every cut column of every window is collected, and the test fails once at the end with the
    // full list.
    walkWindows(form.get(), windows, [&](const Opener &opener, QWidget *window) {
        for (const QString &cut : cutColumns(window))
            faults << QLatin1String(opener.name) + QStringLiteral(": ") + cut;
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestLanguageWalk)
#include "tst_languagewalk.moc"
