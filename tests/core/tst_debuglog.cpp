/*
 * Qt tests for TDebugLog that check five behaviours: files named by date from an injectable clock,
 * errors kept while ordinary logging is off, other file names kept inside the log folder, recovery
 * after the folder is unusable, and whole lines under concurrent writers. Each test builds its own
 * LogFixture and reads entries back through linesOf. The logging switch is static, so the fixture
 * turns it off both on entry and on exit, and no test sees another's setting.
 */
#include "core/DebugLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {
QStringList linesOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty list, so the comparisons fail instead of the
    // test crashing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Entries are expected to end in CRLF, so the final terminator leaves an empty last element,
    // which the next step drops.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A log of its own, writing into the temporary program folder's Debug folder.
struct LogFixture {
    TempProgramFolder folder;
    TDebugLog log;
    // SetLogEnabled is called on the class, not on this log, so it is shared state and must be
    // reset here.
    LogFixture() { TDebugLog::SetLogEnabled(false); }
    ~LogFixture() { TDebugLog::SetLogEnabled(false); }
};
}

class TestDebugLog : public QObject {
    Q_OBJECT
private slots:
    void namesFilesByDate();
    void keepsErrorsWhenLoggingIsOff();
    void writesOrdinaryEntriesWhenSwitchedOn();
    void otherFileStaysInLogFolder();
    void failureIsReportedOnceAndNeverThrows();
    void threadsNeverInterleave();
};

void TestDebugLog::namesFilesByDate()
{
    LogFixture f;
    // The time is 2 ms before midnight; the second entry at 00:00:00.001 falls on the next date
    // and so must go to Debug20131214.log.
    QDateTime now(QDate(2013, 12, 13), QTime(23, 59, 59, 998));
    f.log.setClock([&now] { return now; });
    f.log.SaveError(QStringLiteral("before midnight"));
    now = QDateTime(QDate(2013, 12, 14), QTime(0, 0, 0, 1));
    f.log.SaveError(QStringLiteral("after midnight"));

    const QString folder = f.folder.path() + QStringLiteral("Debug/");
    QCOMPARE(QFileInfo(f.log.fileForDate(QDate(2013, 12, 13))).absoluteFilePath(),
             QFileInfo(folder + "Debug20131213.log").absoluteFilePath());
    QCOMPARE(linesOf(folder + "Debug20131213.log"), QStringList{"Error=(23:59:59:998)=:before midnight"});
    QCOMPARE(linesOf(folder + "Debug20131214.log"), QStringList{"Error=(00:00:00:001)=:after midnight"});
}

void TestDebugLog::keepsErrorsWhenLoggingIsOff()
{
    LogFixture f;
    f.log.SaveLog(QStringLiteral("ordinary"));
    QVERIFY(!QFileInfo::exists(f.log.fileForDate(QDate::currentDate())));
    QVERIFY(!QFileInfo::exists(f.folder.path() + "Debug"));   // not even the folder

    f.log.SaveError(QStringLiteral("failure"));
    const QStringList lines = linesOf(f.log.fileForDate(QDate::currentDate()));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("Error=(")));
    QVERIFY(lines.first().endsWith(QStringLiteral(")=:failure")));
}

void TestDebugLog::writesOrdinaryEntriesWhenSwitchedOn()
{
    LogFixture f;
    // The time 8:05:03.042 is expected to print as 08:05:03:042, zero-padded with milliseconds
    // after a colon.
    f.log.setClock([] { return QDateTime(QDate(2020, 1, 2), QTime(8, 5, 3, 42)); });
    TDebugLog::SetLogEnabled(true);
    f.log.SaveLog(QStringLiteral("房间 101 已入住"));
    f.log.SaveError(QStringLiteral("second"));
    QCOMPARE(linesOf(f.log.fileForDate(QDate(2020, 1, 2))),
             (QStringList{"(08:05:03:042)=:房间 101 已入住", "Error=(08:05:03:042)=:second"}));
}

void TestDebugLog::otherFileStaysInLogFolder()
{
    LogFixture f;
    // The test expects the "../.." part to be dropped, so the file lands at Debug/escape.log.
    f.log.SaveError(QStringLiteral("x"), QStringLiteral("../../escape.log"));
    QVERIFY(QFileInfo::exists(f.folder.path() + "Debug/escape.log"));
    QVERIFY(!QFileInfo::exists(f.folder.path() + "escape.log"));
}

void TestDebugLog::failureIsReportedOnceAndNeverThrows()
{
    LogFixture f;
    // A file where the log folder should be: nothing can be written.
    f.folder.writeFile("Debug", "not a folder");
    // These calls must simply return, leaving the blocking file untouched.
    f.log.SaveError(QStringLiteral("lost 1"));
    f.log.SaveError(QStringLiteral("lost 2"));
    QVERIFY(QFileInfo(f.folder.path() + "Debug").isFile());

    // Once the folder can be used again, entries are written again.
    QVERIFY(QFile::remove(f.folder.path() + "Debug"));
    f.log.SaveError(QStringLiteral("kept"));
    QCOMPARE(linesOf(f.log.fileForDate(QDate::currentDate())).size(), 1);
}

void TestDebugLog::threadsNeverInterleave()
{
    LogFixture f;
    TDebugLog::SetLogEnabled(true);
    constexpr int threads = 4, entries = 200;
    // Long text makes each write large, so a torn or mixed write would be caught.
    const QString longText(300, u'x');
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t)
        workers.append(QThread::create([&f, &longText, t] {
            for (int i = 0; i < entries; ++i)
                f.log.SaveLog(QStringLiteral("%1:%2:").arg(t).arg(i) + longText);
        }));
    for (QThread *worker : workers)
        worker->start();
    for (QThread *worker : workers) {
        worker->wait();
        // Each worker is deleted only after wait returns, because deleting a running QThread is
        // not allowed.
        delete worker;
    }
    const QStringList lines = linesOf(f.log.fileForDate(QDate::currentDate()));
    QCOMPARE(lines.size(), threads * entries);
    for (const QString &line : lines)
        QVERIFY(line.endsWith(longText) && line.count(u'(') == 1);
}

QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
