// The layers of the program only include downwards: core <- cards <-
// frontdesk, network, records. An include names its layer ("core/X.h") and
// an existing file; plain logic never includes a dialog; core's tests include
// core alone, and of the shared test support ("support/X.h") only what
// reaches core alone. The checker is tried on fixed lines first, then run
// over the tree.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString Root = QStringLiteral(HOTEL_SOURCE_DIR);

// The layers each layer may include besides itself.
const QHash<QString, QStringList> &layersBelow()
{
    static const QHash<QString, QStringList> below{
        {QStringLiteral("core"), {}},
        {QStringLiteral("cards"), {QStringLiteral("core")}},
        {QStringLiteral("frontdesk"), {QStringLiteral("core"), QStringLiteral("cards")}},
        {QStringLiteral("network"), {QStringLiteral("core"), QStringLiteral("cards")}},
        {QStringLiteral("records"), {QStringLiteral("core"), QStringLiteral("cards")}},
    };
    return below;
}

// Headers that come from outside source/: forms made by uic, moc output, the
// lock server's protocol, the encoder library's C interface and the handheld
// devices' transport.
bool outsideHeader(const QString &name)
{
    static const QStringList platform{QStringLiteral("LockServerProtocol.h"), QStringLiteral("ZurerEdud.h"),
                                      QStringLiteral("HandheldTransport.h"), QStringLiteral("HidTransport.h"),
                                      QStringLiteral("SimulatedHandheld.h")};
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

// What is wrong with the quoted includes of one file (path from the
// repository root: source/..., tests/core/... or tests/support/...); empty
// when nothing is.
QStringList includeFaults(const QString &file, const QString &text)
{
    const QStringList parts = file.split(QLatin1Char('/'));
    const bool isTest = parts.first() == QLatin1String("tests");
    const bool isSupport = isTest && parts.size() > 2 && parts.at(1) == QLatin1String("support");
    const bool isMain = file == QLatin1String("source/main.cpp");
    const QString layer = parts.size() > 2 ? parts.at(1) : QString();
    const bool isDialog = !isTest && parts.contains(QLatin1String("dialogs"));

    QStringList faults;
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

QSet<QString> headerNames(const QString &folder)
{
    QSet<QString> names;
    for (const QString &file : codeFiles(folder))
        if (file.endsWith(QLatin1String(".h")))
            names << QFileInfo(file).fileName();
    return names;
}

}

class TestIncludes : public QObject {
    Q_OBJECT
private slots:
    void checkerJudgesOneLine_data();
    void checkerJudgesOneLine();
    void includesPointDownTheLayers();
    void encoderHeadersDoNotShadowCore();
};

void TestIncludes::checkerJudgesOneLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");

    const auto row = [](const char *name, const char *file, const char *line, bool accepted) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(line) << accepted;
    };
    row("core up to frontdesk", "source/core/RoomLookup.cpp", "#include \"frontdesk/Room.h\"", false);
    row("spaced directive", "source/core/RoomLookup.cpp", "  #  include \"frontdesk/Room.h\"", false);
    row("cards up to network", "source/cards/Card.cpp", "#include \"network/unt_controls.h\"", false);
    row("frontdesk across to network", "source/frontdesk/RoomModel.cpp", "#include \"network/NetworkMode.h\"", false);
    row("network across to frontdesk", "source/network/NetworkMode.cpp", "#include \"frontdesk/Room.h\"", false);
    row("logic includes a dialog", "source/core/Startup.cpp", "#include \"core/dialogs/TranslatedDialog.h\"", false);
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

    row("network implements a core seam", "source/network/NetworkMode.h", "#include \"core/MainWindowNetwork.h\"", true);
    row("dialog uses a lower dialog", "source/frontdesk/dialogs/MainForm.cpp",
        "#include \"cards/dialogs/CheckCard_Unit.h\"", true);
    row("dialog uses its own logic", "source/cards/dialogs/CheckCard_Unit.cpp", "#include \"cards/CardCheck.h\"", true);
    row("form made by uic", "source/core/dialogs/AboutForm.cpp", "#include \"ui_AboutForm.h\"", true);
    row("main wires every layer", "source/main.cpp", "#include \"frontdesk/dialogs/MainForm.h\"", true);
    row("core test support", "tests/core/tst_lookups.cpp", "#include \"support/LookupFixture.h\"", true);
    row("support over every layer", "tests/support/CheckInSupport.h", "#include \"frontdesk/CheckInService.h\"", true);
    row("commented out", "source/core/RoomLookup.cpp", "// #include \"frontdesk/Room.h\"", true);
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
    const QStringList files = codeFiles(QStringLiteral("source")) + codeFiles(QStringLiteral("tests/core"))
        + codeFiles(QStringLiteral("tests/support"));
    QVERIFY(files.size() > 100);
    QStringList faults;
    for (const QString &file : files)
        faults << includeFaults(file, readText(Root + QLatin1Char('/') + file));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The card simulator reaches its own headers as "core/X.h" from
// platform/encoder and the program's core from source/: a name in both would
// quietly take the wrong one.
void TestIncludes::encoderHeadersDoNotShadowCore()
{
    const QSet<QString> encoder = headerNames(QStringLiteral("platform/encoder/core"));
    QVERIFY(!encoder.isEmpty());
    const QSet<QString> shared = encoder & headerNames(QStringLiteral("source/core"));
    QVERIFY2(shared.isEmpty(), qPrintable(QStringList(shared.begin(), shared.end()).join(u' ')));
}

QTEST_GUILESS_MAIN(TestIncludes)
#include "tst_includes.moc"
