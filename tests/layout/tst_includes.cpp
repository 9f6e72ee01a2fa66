// The layers of the program only include downwards: core <- hotel <- cards <-
// frontdesk, network, records <- app (the top floor: the main window and the
// settings window, which open the windows of every layer, and the wiring).
// An include names its layer ("core/X.h") and an existing file; plain logic
// never includes a dialog; the hotel's rules hold no window and include no
// widget; core's tests include core alone (the hotel's tests core and
// hotel), and of the shared test support ("support/X.h") only what reaches
// core alone. The equipment's side (platform/: the simulators, the lock
// server, the encoder library) includes nothing of the program, and names no
// folder of its own like a layer, which would shadow it. The benchmarks
// (bench/) may include any layer, and a dialog only when they time a window
// (they show one). Within a file, each layer's includes stand in one run
// (after a .cpp's own header), so the layers a file leans on read at a
// glance. The checkers are tried on fixed lines first, then run over the
// tree.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace {

const QString Root = QStringLiteral(HOTEL_SOURCE_DIR);

// The program's layers, lowest first: a layer includes its own level's
// layer (itself) and every layer of the levels below. A new layer is one
// entry here.
const QList<QStringList> &layerLevels()
{
    static const QList<QStringList> levels{
        {QStringLiteral("core")},
        {QStringLiteral("hotel")},
        {QStringLiteral("cards")},
        {QStringLiteral("frontdesk"), QStringLiteral("network"), QStringLiteral("records")},
        // The main window, the settings window and the program's wiring,
        // which may include everything.
        {QStringLiteral("app")},
    };
    return levels;
}

// The layers each layer may include besides itself.
const QHash<QString, QStringList> &layersBelow()
{
    static const QHash<QString, QStringList> below = [] {
        QHash<QString, QStringList> table;
        QStringList lower;
        for (const QStringList &level : layerLevels()) {
            for (const QString &layer : level)
                table.insert(layer, lower);
            lower += level;
        }
        return table;
    }();
    return below;
}

// Layers without windows: no dialogs/ folder, no form, no widget header.
bool windowless(const QString &layer) { return layer == QLatin1String("hotel"); }

// Whether an include in angle brackets is a header of Qt's widgets module
// (<QDialog>, <QtWidgets/QWidget>, <qwidget.h>), as Qt's installed headers
// name them.
bool widgetHeader(const QString &name)
{
    static const QSet<QString> headers = [] {
        const QStringList found =
            QDir(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets")).entryList(QDir::Files);
        return QSet<QString>(found.begin(), found.end());
    }();
    return name.startsWith(QLatin1String("QtWidgets")) || headers.contains(name);
}

QStringList angleIncludes(const QString &text)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*<([^>]+)>)re"),
                                            QRegularExpression::MultilineOption);
    QStringList names;
    QRegularExpressionMatchIterator it = include.globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

// Headers that come from outside source/: forms made by uic, moc output, the
// lock server's protocol, the encoder library's C interface and the handheld
// devices' transport and plug announcements.
bool outsideHeader(const QString &name)
{
    static const QStringList platform{QStringLiteral("LockServerProtocol.h"), QStringLiteral("ZurerEdud.h"),
                                      QStringLiteral("HandheldTransport.h"),  QStringLiteral("HidTransport.h"),
                                      QStringLiteral("HidPlugMonitor.h"),     QStringLiteral("SimulatedHandheld.h")};
    return (name.startsWith(QLatin1String("ui_")) && name.endsWith(QLatin1String(".h")))
           || name.endsWith(QLatin1String(".moc")) || platform.contains(name);
}

// A test's own helper header, beside it.
bool testHelperHeader(const QString &file, const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return false;
    const QString folder = QFileInfo(Root + QLatin1Char('/') + file).path();
    return QFileInfo::exists(folder + QLatin1Char('/') + name);
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList quotedIncludes(const QString &text)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QStringList names;
    QRegularExpressionMatchIterator it = include.globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

bool isSupportHeader(const QString &name) { return name.startsWith(QLatin1String("support/")); }

// The layers of the program a support header reaches: through its own
// includes, those of the .cpp beside it, and of the support it includes.
QSet<QString> supportLayers(const QString &header, QSet<QString> &seen)
{
    QSet<QString> layers;
    if (seen.contains(header))
        return layers;
    seen << header;
    const QString base = Root + QStringLiteral("/tests/") + header.chopped(2);
    for (const QString &file : {base + QStringLiteral(".h"), base + QStringLiteral(".cpp")})
        for (const QString &name : quotedIncludes(readText(file))) {
            if (isSupportHeader(name))
                layers += supportLayers(name, seen);
            else if (name.contains(QLatin1Char('/')))
                layers << name.section(QLatin1Char('/'), 0, 0);
        }
    return layers;
}

// Every file below platform/, as paths from the repository root.
const QStringList &platformFiles()
{
    static const QStringList files = [] {
        QStringList found;
        QDirIterator it(Root + QStringLiteral("/platform"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(Root).relativeFilePath(it.next());
        return found;
    }();
    return files;
}

// Whether an include of platform code names a file of platform/: beside the
// including file, or under one of platform's folders (the include folders
// the platform libraries give).
bool platformFile(const QString &file, const QString &name)
{
    const QString beside = QDir::cleanPath(QFileInfo(file).path() + QLatin1Char('/') + name);
    if (beside.startsWith(QLatin1String("platform/")) && QFileInfo::exists(Root + QLatin1Char('/') + beside))
        return true;
    if (name.startsWith(QLatin1String("../")))
        return false;
    const QString tail = QLatin1Char('/') + name;
    return std::any_of(platformFiles().begin(), platformFiles().end(),
                       [&](const QString &path) { return path.endsWith(tail); });
}

// A benchmark that times a window shows it, itself or through the bench
// helper that opens the main window.
bool showsAWindow(const QString &text)
{
    static const QRegularExpression show(QStringLiteral(R"re((\.|->)show\(\))re"));
    // RunProgram shows the main window as the program opens it.
    return text.contains(show) || text.contains(QLatin1String("Bench::showMainWindow"))
           || text.contains(QLatin1String("RunProgram"));
}

// The benchmark programs beside a bench header that include it.
QStringList benchIncluders(const QString &header)
{
    QStringList includers;
    const QString name = QFileInfo(header).fileName();
    QDirIterator it(Root + QStringLiteral("/bench"), {QStringLiteral("*.cpp")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (quotedIncludes(readText(path)).contains(name))
            includers << QDir(Root).relativeFilePath(path);
    }
    return includers;
}

QStringList platformIncludeFaults(const QString &file, const QString &text)
{
    QStringList faults;
    for (const QString &name : quotedIncludes(text)) {
        const auto fault = [&](const char *why) {
            faults << QStringLiteral("%1: \"%2\" %3").arg(file, name, QLatin1String(why));
        };
        if (QDir::cleanPath(QFileInfo(file).path() + QLatin1Char('/') + name).startsWith(QLatin1String("source/"))
            || layersBelow().contains(name.section(QLatin1Char('/'), 0, 0)))
            fault("names the program's code: the equipment's side includes none of it");
        else if (!(name.startsWith(QLatin1String("ui_")) || name.endsWith(QLatin1String(".moc")))
                 && !platformFile(file, name))
            fault("is no file under platform/");
    }
    return faults;
}

QStringList benchIncludeFaults(const QString &file, const QString &text)
{
    QStringList faults;
    for (const QString &name : quotedIncludes(text)) {
        const auto fault = [&](const char *why) {
            faults << QStringLiteral("%1: \"%2\" %3").arg(file, name, QLatin1String(why));
        };
        if (outsideHeader(name) || testHelperHeader(file, name))
            continue;
        if (!layersBelow().contains(name.section(QLatin1Char('/'), 0, 0)) || !name.contains(QLatin1Char('/'))) {
            fault("names no layer (write it as \"core/X.h\")");
            continue;
        }
        if (!QFileInfo::exists(Root + QStringLiteral("/source/") + name)) {
            fault("is no file under source/");
            continue;
        }
        if (!name.contains(QLatin1String("/dialogs/")))
            continue;
        if (file.endsWith(QLatin1String(".h"))) {
            for (const QString &program : benchIncluders(file))
                if (!showsAWindow(readText(Root + QLatin1Char('/') + program)))
                    faults << QStringLiteral("%1: \"%2\" is a dialog, reached by %3, which times no window")
                                  .arg(file, name, program);
        } else if (!showsAWindow(text)) {
            fault("is a dialog, included by a benchmark that times no window");
        }
    }
    return faults;
}

// What is wrong with the quoted includes of one file (path from the
// repository root: source/..., tests/core/..., tests/support/...,
// platform/... or bench/...); empty when nothing is.
QStringList includeFaults(const QString &file, const QString &text)
{
    const QStringList parts = file.split(QLatin1Char('/'));
    if (parts.first() == QLatin1String("platform"))
        return platformIncludeFaults(file, text);
    if (parts.first() == QLatin1String("bench"))
        return benchIncludeFaults(file, text);
    const bool isTest = parts.first() == QLatin1String("tests");
    const bool isSupport = isTest && parts.size() > 2 && parts.at(1) == QLatin1String("support");
    const bool isMain = file == QLatin1String("source/main.cpp");
    const QString layer = parts.size() > 2 ? parts.at(1) : QString();
    // The wiring names the windows it joins: it counts as dialog code.
    const bool isDialog = !isTest && (parts.contains(QLatin1String("dialogs")) || layer == QLatin1String("app"));

    QStringList faults;
    if (!isTest && windowless(layer)) {
        if (parts.contains(QLatin1String("dialogs")))
            faults << QStringLiteral("%1 is a window, in a layer without windows").arg(file);
        for (const QString &name : angleIncludes(text))
            if (widgetHeader(name))
                faults << QStringLiteral("%1: <%2> is a widget, in a layer without windows").arg(file, name);
        for (const QString &name : quotedIncludes(text))
            if (name.startsWith(QLatin1String("ui_")))
                faults << QStringLiteral("%1: \"%2\" is a form, in a layer without windows").arg(file, name);
    }
    for (const QString &name : quotedIncludes(text)) {
        const auto fault = [&](const char *why) {
            faults << QStringLiteral("%1: \"%2\" %3").arg(file, name, QLatin1String(why));
        };
        if (outsideHeader(name) || (isTest && testHelperHeader(file, name)))
            continue;
        if (isTest && isSupportHeader(name)) {
            QSet<QString> seen;
            if (!QFileInfo::exists(Root + QStringLiteral("/tests/") + name))
                fault("is no file under tests/support/");
            else if (!isSupport)
                for (const QString &reached : supportLayers(name, seen))
                    if (reached != layer && !layersBelow().value(layer).contains(reached))
                        fault("reaches a layer these tests do not link");
            continue;
        }
        const QString target = name.section(QLatin1Char('/'), 0, 0);
        if (!layersBelow().contains(target) || !name.contains(QLatin1Char('/'))) {
            fault("names no layer (write it as \"core/X.h\")");
            continue;
        }
        if (!QFileInfo::exists(Root + QStringLiteral("/source/") + name)) {
            fault("is no file under source/");
            continue;
        }
        if (isMain || isSupport)
            continue;
        if (target != layer && !layersBelow().value(layer).contains(target))
            fault(isTest ? "is outside the layer these tests link" : "points up or across the layers");
        else if (!isDialog && !isTest && name.contains(QLatin1String("/dialogs/")))
            fault("is a dialog, included by plain logic");
    }
    return faults;
}

// Whether the include is the header a .cpp stands for: its own, or a test's
// header under test (tst_roommodel.cpp for RoomModel.h). It opens the file,
// apart from the rest.
bool ownHeader(const QString &file, const QString &name)
{
    QString base = QFileInfo(file).completeBaseName();
    if (base.startsWith(QLatin1String("tst_")))
        base = base.mid(4);
    return file.endsWith(QLatin1String(".cpp"))
           && QFileInfo(name).completeBaseName().compare(base, Qt::CaseInsensitive) == 0;
}

// Where a file's includes of one folder (a layer, the test support, a part
// of the equipment's side) come back after those of another: each folder's
// stand in one run. Includes that name no folder (forms, moc output, a
// header beside the file) break no run.
QStringList runFaults(const QString &file, const QString &text)
{
    QStringList names = quotedIncludes(text);
    if (!names.isEmpty() && ownHeader(file, names.first()))
        names.removeFirst();
    QStringList faults;
    QSet<QString> ended;
    QString current;
    for (const QString &name : std::as_const(names)) {
        if (!name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            continue;
        const QString folder = name.section(QLatin1Char('/'), 0, 0);
        if (folder == current)
            continue;
        if (ended.contains(folder))
            faults
                << QStringLiteral("%1: \"%2\" comes back to %3/ after other folders' includes").arg(file, name, folder);
        if (!current.isEmpty())
            ended << current;
        current = folder;
    }
    return faults;
}

// Every .h and .cpp below a folder of the repository, as paths from its root.
QStringList codeFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(Root + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(Root).relativeFilePath(it.next());
    files.sort();
    return files;
}

}

class TestIncludes : public QObject {
    Q_OBJECT
private slots:
    void checkerJudgesOneLine_data();
    void checkerJudgesOneLine();
    void includesPointDownTheLayers();
    void runCheckerJudgesOneFile_data();
    void runCheckerJudgesOneFile();
    void eachLayerStandsInOneRun();
};

void TestIncludes::checkerJudgesOneLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");

    const auto row = [](const char *name, const char *file, const char *line, bool accepted) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(line) << accepted;
    };
    row("core up to frontdesk", "source/core/DataModule.cpp", "#include \"frontdesk/Room.h\"", false);
    row("spaced directive", "source/core/DataModule.cpp", "  #  include \"frontdesk/Room.h\"", false);
    row("cards up to network", "source/cards/Card.cpp", "#include \"network/unt_controls.h\"", false);
    row("frontdesk across to network", "source/frontdesk/RoomModel.cpp", "#include \"network/NetworkMode.h\"", false);
    row("network across to frontdesk", "source/network/NetworkMode.cpp", "#include \"frontdesk/Room.h\"", false);
    row("logic includes a dialog", "source/core/Startup.cpp", "#include \"core/dialogs/TranslatedDialog.h\"", false);
    row("wiring over every layer's dialogs", "source/app/WireWindows.cpp", "#include \"records/dialogs/unt_staffer.h\"",
        true);
    row("a window up to the wiring", "source/frontdesk/dialogs/GuestQuickIn_Unit.cpp", "#include \"app/WireWindows.h\"",
        false);
    row("a window up to the main window", "source/records/dialogs/unt_staffer.cpp",
        "#include \"app/dialogs/MainForm.h\"", false);
    row("hotel holds no window", "source/hotel/dialogs/SettingsForm.cpp", "#include \"hotel/SystemSettings.h\"", false);
    row("hotel includes a widget", "source/hotel/SystemSettings.cpp", "#include <QWidget>", false);
    row("hotel includes a widget by module", "source/hotel/SystemSettings.cpp", "#include <QtWidgets/QDialog>", false);
    row("hotel includes a form", "source/hotel/SystemSettings.cpp", "#include \"ui_SystemInfo_Form.h\"", false);
    row("no layer named", "source/frontdesk/RoomModel.cpp", "#include \"Room.h\"", false);
    row("no such file", "source/core/Startup.cpp", "#include \"core/NoSuchHeader.h\"", false);
    row("core test reaches cards", "tests/core/tst_settings.cpp", "#include \"cards/LockTime.h\"", false);
    row("main names no layer", "source/main.cpp", "#include \"MainForm.h\"", false);
    row("core test leans on card support", "tests/core/tst_lookups.cpp", "#include \"support/SimulatedEncoder.h\"",
        false);
    row("core test leans on support through support", "tests/core/tst_lookups.cpp",
        "#include \"support/CheckInSupport.h\"", false);
    row("no such support", "tests/core/tst_lookups.cpp", "#include \"support/NoSuchFixture.h\"", false);
    row("support names no layer", "tests/support/LookupFixture.h", "#include \"DbCreate.h\"", false);

    row("network implements a hotel seam", "source/network/MainWindowNetwork.h", "#include \"hotel/RoomDeviceSeams.h\"",
        true);
    row("hotel up to the main window's network seam", "source/hotel/RoomDeviceSeams.h",
        "#include \"network/MainWindowNetwork.h\"", false);
    row("hotel includes Qt's core", "source/hotel/SystemSettings.cpp", "#include <QDateTime>", true);
    row("main window opens a records window", "source/app/dialogs/MainForm.cpp",
        "#include \"records/dialogs/unt_staffer.h\"", true);
    row("dialog uses a lower dialog", "source/frontdesk/dialogs/GuestQuickIn_Unit.cpp",
        "#include \"cards/dialogs/CheckCard_Unit.h\"", true);
    row("dialog uses its own logic", "source/cards/dialogs/CheckCard_Unit.cpp", "#include \"cards/CardCheck.h\"", true);
    row("form made by uic", "source/core/dialogs/AboutForm.cpp", "#include \"ui_AboutForm.h\"", true);
    row("main wires every layer", "source/main.cpp", "#include \"app/dialogs/MainForm.h\"", true);
    row("core test support", "tests/core/tst_lookups.cpp", "#include \"support/LookupFixture.h\"", true);
    row("support over every layer", "tests/support/CheckInSupport.h", "#include \"frontdesk/CheckInService.h\"", true);
    row("commented out", "source/core/DataModule.cpp", "// #include \"frontdesk/Room.h\"", true);

    row("platform includes the program's core", "platform/encoder/cardsim/main.cpp",
        "#include \"core/ProgramFolder.h\"", false);
    row("platform reaches source/ by path", "platform/handheld/HidTransport.cpp",
        "#include \"../../source/cards/Handset.h\"", false);
    row("platform folder named like a layer", "platform/encoder/ZurerEdud.cpp", "#include \"cards/CardLayout.h\"",
        false);
    row("platform, no such header", "platform/handheld/SimulatedHandheld.cpp", "#include \"NoSuchDevice.h\"", false);
    row("platform, no such header beside", "platform/encoder/cardsim/main.cpp", "#include \"../NoSuchLibrary.h\"",
        false);
    row("encoder library's own part", "platform/encoder/ZurerEdud.cpp", "#include \"encodercore/CardLayout.h\"", true);
    row("platform header beside", "platform/encoder/cardsim/main.cpp", "#include \"../ZurerEdud.h\"", true);
    row("platform shared folder rule", "platform/handheld/handheldsim/main.cpp", "#include \"ToolProgramFolder.h\"",
        true);
    row("platform library's folder", "platform/lockserver/LockServer.cpp", "#include \"LockServerProtocol.h\"", true);

    row("bench over any layer", "bench/checkin.cpp", "#include \"frontdesk/CheckInService.h\"", true);
    row("bench helper beside", "bench/lookups.cpp", "#include \"BenchSupport.h\"", true);
    row("bench times a window", "bench/roomgrid.cpp", "#include \"frontdesk/dialogs/VelsRoomGrid.h\"\n    grid.show();",
        true);
    row("bench includes a dialog, times none", "bench/lookups.cpp", "#include \"app/dialogs/MainForm.h\"", false);
    row("bench runs the program", "bench/lookups.cpp",
        "#include \"app/dialogs/MainForm.h\"\n    return RunProgram(options);", true);
    row("bench names no layer", "bench/lookups.cpp", "#include \"DbCreate.h\"", false);
    row("bench, no such file", "bench/lookups.cpp", "#include \"core/NoSuchHeader.h\"", false);
}

void TestIncludes::checkerJudgesOneLine()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    const QStringList faults = includeFaults(file, line + QLatin1Char('\n'));
    QVERIFY2(faults.isEmpty() == accepted, qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestIncludes::includesPointDownTheLayers()
{
    const QStringList platform = codeFiles(QStringLiteral("platform"));
    const QStringList bench = codeFiles(QStringLiteral("bench"));
    QVERIFY(platform.size() > 10);
    QVERIFY(bench.size() > 5);
    const QStringList files = codeFiles(QStringLiteral("source")) + codeFiles(QStringLiteral("tests/core"))
                              + codeFiles(QStringLiteral("tests/hotel")) + codeFiles(QStringLiteral("tests/support"))
                              + platform + bench;
    QVERIFY(files.size() > 100);
    QStringList faults;
    for (const QString &file : files)
        faults << includeFaults(file, readText(Root + QLatin1Char('/') + file));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestIncludes::runCheckerJudgesOneFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("includes");
    QTest::addColumn<bool>("accepted");

    const auto row = [](const char *name, const char *file, std::initializer_list<const char *> includes,
                        bool accepted) {
        QStringList lines;
        for (const char *include : includes)
            lines << QStringLiteral("#include \"%1\"").arg(QLatin1String(include));
        QTest::newRow(name) << QString::fromLatin1(file) << lines << accepted;
    };
    // clang-format off
    row("one run per layer", "source/cards/Card.cpp", {"cards/Card.h", "cards/CardRecords.h", "hotel/CardLookup.h", "core/DebugLog.h"}, true);
    row("own header apart", "source/cards/Card.cpp", {"cards/Card.h", "ui_Card.h", "core/DebugLog.h", "cards/CardRecords.h"}, true);
    row("header under test apart", "tests/frontdesk/tst_roommodel.cpp", {"frontdesk/RoomModel.h", "core/IniFile.h", "frontdesk/RoomTree.h"}, true);
    row("form and moc break no run", "source/cards/dialogs/Lift_Unit.cpp", {"core/Language.h", "ui_Lift_Unit.h", "core/IniFile.h", "Lift_Unit.moc"}, true);
    row("beside the file breaks no run", "platform/encoder/cardsim/main.cpp", {"encodercore/CardLayout.h", "../ZurerEdud.h", "encodercore/CardFile.h"}, true);
    row("a layer comes back", "source/cards/Card.cpp", {"cards/Card.h", "hotel/CardLookup.h", "core/DebugLog.h", "hotel/RoomLookup.h"}, false);
    row("a layer's dialogs come back", "source/app/dialogs/MainForm.cpp", {"app/dialogs/MainForm.h", "core/dialogs/CdForm.h", "cards/Lock.h", "core/DebugLog.h"}, false);
    row("the test support comes back", "tests/cards/tst_card.cpp", {"support/Engines.h", "cards/Card.h", "support/SimulatedEncoder.h"}, false);
    row("a header's first include is no own header", "source/cards/Card.h", {"cards/CardRecords.h", "core/DbError.h", "cards/Lock.h"}, false);
    row("another's header is no own header", "source/cards/CardCheck.cpp", {"cards/Card.h", "core/DebugLog.h", "cards/CardCheck.h"}, false);
    // clang-format on
}

void TestIncludes::runCheckerJudgesOneFile()
{
    QFETCH(QString, file);
    QFETCH(QStringList, includes);
    QFETCH(bool, accepted);
    const QStringList faults = runFaults(file, includes.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QVERIFY2(faults.isEmpty() == accepted, qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestIncludes::eachLayerStandsInOneRun()
{
    const QStringList files = codeFiles(QStringLiteral("source")) + codeFiles(QStringLiteral("tests"))
                              + codeFiles(QStringLiteral("platform")) + codeFiles(QStringLiteral("bench"));
    QVERIFY(files.size() > 400);
    QStringList faults;
    for (const QString &file : files)
        faults << runFaults(file, readText(Root + QLatin1Char('/') + file));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestIncludes)
#include "tst_includes.moc"
