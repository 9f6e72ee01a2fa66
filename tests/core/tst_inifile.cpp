/*
 * Checks IniFile by writing raw bytes into a TempProgramFolder, opening them, and checking what a
 * read returns or what bytes a save writes. Reads match section and key names in any letter case,
 * and the first match wins. Saves keep comments, order and a byte order mark. Further cases cover
 * integer and time parsing, clamping, GB18030 files rewritten as UTF-8 after a backup copy, and
 * files over kMaxBytes, which are neither read nor saved.
 */
#include "core/IniFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringEncoder>

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void readsLikeWindows_data();
    void readsLikeWindows();
    void parsesIntegers_data();
    void parsesIntegers();
    void writesKeepOrderCommentsAndBom();
    void readsLegacyTimes();
    void legacyCodePageIsReadAndKeptOnFirstSave();
    void clampsToARange();
    void oversizedFileIsNeitherReadNorReplaced();
};

void TestIniFile::readsLikeWindows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("case-insensitive names") << QByteArray("[SystemInfo]\nNetWorkLock=1\n") << "systeminfo"
                                            << "NETWORKLOCK" << "1";
    // Of the three k entries, the first one under the first [A] gives "1"; the second k and the
    // [a] section are passed over.
    QTest::newRow("first match wins") << QByteArray("[A]\nk=1\nk=2\n[a]\nk=3\n") << "A" << "k" << "1";
    QTest::newRow("comma value verbatim") << QByteArray("[A]\nlist=1,2, 3\n") << "A" << "list" << "1,2, 3";
    QTest::newRow("comment line ignored") << QByteArray("[A]\n;k=9\nk=4\n") << "A" << "k" << "4";
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF[Sale]\nCompany=\xE9\x85\x92\xE5\xBA\x97\n")
                                    << "Sale" << "Company" << QString::fromUtf8("酒店");
    // Spaces around the value are trimmed, while the space inside the section name is kept.
    QTest::newRow("space in section name") << QByteArray("[Client Config]\nConnType = 1 \n") << "Client Config"
                                           << "ConnType" << "1";
    // The quotes go and the spaces they enclose stay.
    QTest::newRow("quoted value") << QByteArray("[A]\nk=\" x \"\n") << "A" << "k" << " x ";
    QTest::newRow("crlf line ends") << QByteArray("[A]\r\nk=v\r\n") << "A" << "k" << "v";
    QTest::newRow("missing key gives default") << QByteArray("[A]\nk=v\n") << "A" << "other" << "default";
    // k belongs to [B], so it is not found under [A].
    QTest::newRow("key outside its section") << QByteArray("[A]\n[B]\nk=v\n") << "A" << "k" << "default";
    // clang-format on
}

void TestIniFile::readsLikeWindows()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TempProgramFolder folder;
    folder.writeFile("t.ini", content);
    const IniFile ini(folder.file("t.ini"));
    QCOMPARE(ini.readString(section, key, "default"), expected);
}

void TestIniFile::parsesIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "42" << 42;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("dollar hex") << "$E6FFFF" << 0xE6FFFF;
    QTest::newRow("0x hex") << "0x1B" << 0x1B;
    // $FF00001B is above INT_MAX yet fits in 32 bits, so it comes back as the negative int with
    // the same bits instead of failing as an overflow.
    QTest::newRow("system colour fills 32 bits") << "$FF00001B" << static_cast<int>(0xFF00001Bu);
    QTest::newRow("spaces around") << "  12 " << 12;
    // Text that is not wholly a number, empty text, or a value past 32 bits such as 99999999999
    // gives the default -99.
    QTest::newRow("not a number") << "12a" << -99;
    QTest::newRow("empty") << "" << -99;
    QTest::newRow("overflow") << "99999999999" << -99;
}

void TestIniFile::parsesIntegers()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    TempProgramFolder folder;
    folder.writeFile("t.ini", "[A]\nk=" + text.toUtf8() + "\n");
    QCOMPARE(IniFile(folder.file("t.ini")).readInteger("A", "k", -99), expected);
}

void TestIniFile::writesKeepOrderCommentsAndBom()
{
    TempProgramFolder folder;
    folder.writeFile("t.ini", "\xEF\xBB\xBF; top comment\n[A]\nk1=1\nK2=2\n\n[B]\nx=1\n");
    IniFile ini(folder.file("t.ini"));
    ini.writeString("a", "k2", "two");   // existing key keeps its spelling and place
    ini.writeString("A", "k3", "3");     // new key goes after the section's last key
    ini.writeString("C", "y", "new");    // new section at the end
    // Deleting the only key of [B] leaves its header in the file.
    ini.deleteKey("B", "x");
    QVERIFY(ini.save());

    QFile file(folder.file("t.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Besides the edits, the blank line after [A]'s keys stays, and [C] follows a blank line at
    // the end.
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF; top comment\n[A]\nk1=1\nK2=two\nk3=3\n\n[B]\n\n[C]\ny=new\n"));
    QCOMPARE(IniFile(folder.file("t.ini")).readString("c", "Y"), QString("new"));
}

void TestIniFile::readsLegacyTimes()
{
    TempProgramFolder folder;
    // Times parse in 24-hour form, in 12-hour form with PM, and without seconds; text that is no
    // time and a missing key give the default 13:00.
    folder.writeFile("t.ini", "[S]\na=14:05:00\nb=2:05:09 PM\nc=nonsense\nd=9:30\n");
    const IniFile ini(folder.file("t.ini"));
    const QTime def(13, 0, 0);
    QCOMPARE(ini.readTime("S", "a", def), QTime(14, 5, 0));
    QCOMPARE(ini.readTime("S", "b", def), QTime(14, 5, 9));
    QCOMPARE(ini.readTime("S", "c", def), def);
    QCOMPARE(ini.readTime("S", "d", def), QTime(9, 30, 0));
    QCOMPARE(ini.readTime("S", "missing", def), def);
}

// A file that is not UTF-8 is the Windows code page of an older
// installation: read as GB18030, written back as UTF-8 after a copy of the
// original is kept (an earlier copy is never overwritten).
void TestIniFile::legacyCodePageIsReadAndKeptOnFirstSave()
{
    TempProgramFolder folder;
    QStringEncoder gbk("GB18030");
    const QByteArray original = gbk(QStringLiteral("[房间]\n名称=海景房\n"));
    folder.writeFile("t.ini", original);
    // An existing t.ini.bak of 13 bytes must stay, so the copy of the original goes to t.ini.bak1.
    folder.writeFile("t.ini.bak", "an older copy");

    IniFile ini(folder.file("t.ini"));
    QVERIFY(ini.isLegacyEncoded());
    QCOMPARE(ini.readString(QStringLiteral("房间"), QStringLiteral("名称")), QStringLiteral("海景房"));
    ini.writeString("A", "k", "v");
    QVERIFY(ini.save());
    QCOMPARE(QFile(folder.file("t.ini.bak")).size(), qint64(13));
    QFile copy(folder.file("t.ini.bak1"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original);
    QFile rewritten(folder.file("t.ini"));
    QVERIFY(rewritten.open(QIODevice::ReadOnly));
    // The rewritten file holds the same text as UTF-8, with the new section after a blank line.
    QCOMPARE(QString::fromUtf8(rewritten.readAll()), QStringLiteral("[房间]\n名称=海景房\n\n[A]\nk=v\n"));
    QVERIFY(!IniFile(folder.file("t.ini")).isLegacyEncoded());
}

void TestIniFile::clampsToARange()
{
    TempProgramFolder folder;
    folder.writeFile("t.ini", "[A]\nlow=-2147483648\nhigh=2147483647\nmid=7\nbad=x\n");
    const IniFile ini(folder.file("t.ini"));
    // Parsed values are clamped to [-10, 10]: the lowest int gives -10, the highest gives 10, and
    // 7 stays; unparsable or missing keys give the default 3.
    QCOMPARE(ini.readInteger("A", "low", 0, -10, 10), -10);
    QCOMPARE(ini.readInteger("A", "high", 0, -10, 10), 10);
    QCOMPARE(ini.readInteger("A", "mid", 0, -10, 10), 7);
    QCOMPARE(ini.readInteger("A", "bad", 3, -10, 10), 3);
    QCOMPARE(ini.readInteger("A", "missing", 3, -10, 10), 3);
}

// A file far beyond any real size is damaged: reading it would hold the
// program back at every look-up, replacing it would lose what is in it.
void TestIniFile::oversizedFileIsNeitherReadNorReplaced()
{
    TempProgramFolder folder;
    QByteArray big("[A]\nk=1\n");
    // The head "[A]\nk=1\n" is 8 bytes, so kMaxBytes of filler puts the file 8 bytes over the
    // limit.
    big.append(QByteArray(IniFile::kMaxBytes, ';'));
    folder.writeFile("t.ini", big);
    QVERIFY(IniFile::isTooLarge(folder.file("t.ini")));

    IniFile ini(folder.file("t.ini"));
    QVERIFY(ini.wasTooLarge());
    // The file is not parsed, so the 1 it holds is not seen and the default 7 comes back.
    QCOMPARE(ini.readInteger("A", "k", 7), 7);
    ini.writeInteger("A", "k", 2);
    QString error;
    QVERIFY(!ini.save(&error));
    QVERIFY(error.contains(QStringLiteral("t.ini")));
    // Nor by the two-step save that writes files together.
    QVERIFY(!ini.prepare(false, &error));
    QVERIFY(!ini.commitPrepared());
    // The unchanged size shows that none of the failed saves wrote the file.
    QCOMPARE(QFile(folder.file("t.ini")).size(), qint64(big.size()));

    // Just under the limit is read as usual.
    big.chop(big.size() - IniFile::kMaxBytes);
    // After the chop the file is exactly kMaxBytes bytes; isTooLarge is then false, so a file at
    // the limit itself is still read.
    folder.writeFile("t.ini", big);
    QVERIFY(!IniFile::isTooLarge(folder.file("t.ini")));
    QCOMPARE(IniFile(folder.file("t.ini")).readInteger("A", "k", 7), 1);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
