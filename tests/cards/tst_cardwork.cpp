// How every card service reads the outcome of writing its card: one table
// over each outcome of the card-writing road, for a service whose work is
// done at its status's first value and for one whose is not.

#include "cards/CardWork.h"
#include "cards/EncoderMessages.h"
#include "core/NoticeSink.h"

#include <QtTest>

namespace {

// TCardWorkResult is given no done status here, and a written card must end at Done, its first
// value.
enum class TWorkStatus { Done, Checked, Unrecorded, Unwritten, Earlier };
// A renewal-like service: its result starts at NoCard, Renewed is done.
enum class TStepStatus { NoCard, Renewed, Refused, Failed };

// The payload field stands for a service's own data, which TakeCardWrite must not touch.
struct TWork : TCardWorkResult<TWorkStatus> {
    QString payload = QStringLiteral("kept");
};
// Done is named as Renewed, while the start stays at the first value, NoCard.
struct TStep : TCardWorkResult<TStepStatus, TStepStatus::Renewed> {};

// The three failure outcomes map in order: Refused to Checked, RecordFailed to Unrecorded,
// WriteFailed to Unwritten, as the table rows trace.
constexpr TCardWriteStatuses<TWorkStatus> kStatuses{TWorkStatus::Checked, TWorkStatus::Unrecorded,
                                                    TWorkStatus::Unwritten};

// Builds a card-writing outcome with only the fields TakeCardWrite reads filled in.
TCardWriteResult writeResult(TCardWriteResult::Status status, int code, const QString &error,
                             const QStringList &warnings)
{
    TCardWriteResult written;
    written.status = status;
    written.code = code;
    written.error = error;
    written.warnings = warnings;
    return written;
}

}

// Both enums are data columns, so QFETCH needs them registered.
Q_DECLARE_METATYPE(TCardWriteResult::Status)
Q_DECLARE_METATYPE(TWorkStatus)

class TestCardWork : public QObject {
    Q_OBJECT

private slots:
    // Inputs are the write outcome, code, error and warnings; expected are the return value,
    // status, reported warnings and whether the record was kept.
    void takeCardWrite_data()
    {
        QTest::addColumn<TCardWriteResult::Status>("outcome");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<bool>("written");
        QTest::addColumn<TWorkStatus>("status");
        QTest::addColumn<QStringList>("reportedWarnings");
        QTest::addColumn<bool>("recordKept");

        const QStringList lift{QStringLiteral("lift block not written")};
        // clang-format off
        QTest::newRow("written") << TCardWriteResult::Written << 1 << QString() << QStringList() << true
                                 << TWorkStatus::Done << QStringList() << false;
        // A written card with a failed extra block still counts as written; the block warning
        // passes through unchanged.
        QTest::newRow("written, an extra block failed")
            << TCardWriteResult::Written << 1 << QString() << lift << true << TWorkStatus::Done << lift << false;
        QTest::newRow("record check refused") << TCardWriteResult::Refused << 0 << QString() << QStringList() << false
                                              << TWorkStatus::Checked << QStringList() << false;
        // The database error text is carried over, but a failed record is never reported as kept.
        QTest::newRow("database failed") << TCardWriteResult::RecordFailed << 0 << QStringLiteral("disk full")
                                         << QStringList() << false << TWorkStatus::Unrecorded << QStringList()
                                         << false;
        // These two rows differ only in the error text: WriteFailed with no error means rows were
        // taken back, recordKept false.
        QTest::newRow("encoder failed, rows taken back") << TCardWriteResult::WriteFailed << -3 << QString()
                                                         << QStringList() << false << TWorkStatus::Unwritten
                                                         << QStringList() << false;
        // The same WriteFailed code with an error text gives recordKept true, the rows having
        // stayed behind.
        QTest::newRow("encoder failed, rows stayed")
            << TCardWriteResult::WriteFailed << -3 << QStringLiteral("connection lost") << QStringList() << false
            << TWorkStatus::Unwritten << QStringList() << true;
        // clang-format on
    }
    void takeCardWrite()
    {
        QFETCH(TCardWriteResult::Status, outcome);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(QStringList, warnings);
        QFETCH(bool, written);
        QFETCH(TWorkStatus, status);
        QFETCH(QStringList, reportedWarnings);
        QFETCH(bool, recordKept);

        // Each row starts from a fresh result with a rom already set, to show the rom is left as
        // it was.
        TWork work;
        work.rom = QStringLiteral("0A1B2C3D");
        // The return value, the new status and ok() must all agree with whether the card was
        // written.
        QCOMPARE(TakeCardWrite(work, writeResult(outcome, code, error, warnings), kStatuses), written);
        QCOMPARE(work.status, status);
        QCOMPARE(work.ok(), written);
        // Code and error are copied as given, whatever the outcome.
        QCOMPARE(work.code, code);
        QCOMPARE(work.error, error);
        QCOMPARE(work.warnings, reportedWarnings);
        QCOMPARE(work.recordKept, recordKept);
        // What is the service's own is left alone.
        QCOMPARE(work.rom, QStringLiteral("0A1B2C3D"));
        QCOMPARE(work.payload, QStringLiteral("kept"));
    }

    // A result that starts elsewhere than at its done status gets there
    // only by a card written.
    void doneStatusNotFirst()
    {
        // Failed stands for both the database and the encoder failure here.
        const TCardWriteStatuses<TStepStatus> statuses{TStepStatus::Refused, TStepStatus::Failed, TStepStatus::Failed};
        TStep step;
        // Without a named start, a result begins at the first enum value, so it is not ok until a
        // card is written.
        QCOMPARE(step.status, TStepStatus::NoCard);
        QVERIFY(!step.ok());
        QVERIFY(TakeCardWrite(step, writeResult(TCardWriteResult::Written, 1, QString(), {}), statuses));
        QCOMPARE(step.status, TStepStatus::Renewed);
        QVERIFY(step.ok());

        TStep refused;
        // A refused write moves the result to the mapped Refused status and reports not written.
        QVERIFY(!TakeCardWrite(refused, writeResult(TCardWriteResult::Refused, 0, QString(), {}), statuses));
        QCOMPARE(refused.status, TStepStatus::Refused);
        QVERIFY(!refused.ok());
        // One that starts at a status of its own choosing.
        struct TNamedStart : TCardWorkResult<TStepStatus, TStepStatus::Renewed, TStepStatus::Failed> {};
        // The third template argument names the start status, Failed here; a written card still
        // reaches the done status Renewed.
        TNamedStart named;
        QCOMPARE(named.status, TStepStatus::Failed);
        QVERIFY(TakeCardWrite(named, writeResult(TCardWriteResult::Written, 1, QString(), {}), statuses));
        QVERIFY(named.ok());
    }

    // Preparing a card asks the service's own questions and shows an
    // encoder failure as an error under the service's caption.
    void reusePrompts()
    {
        // Questions and notices are logged in order so the test can check which callback received
        // which text.
        QStringList asked, shown;
        TCardPrompts prompts;
        prompts.confirmReuse = [&](const QString &text) {
            asked << QStringLiteral("reuse ") + text;
            return true;
        };
        prompts.confirmOverwrite = [&](const QString &text) {
            asked << QStringLiteral("overwrite ") + text;
            return false;
        };
        // Notices are logged as text, caption and icon joined by bars.
        prompts.inform = [&](const QString &text, const QString &caption, int icon) {
            shown << QStringLiteral("%1|%2|%3").arg(text, caption).arg(icon);
        };
        // Binds the caption "Check-in" to the prompts, which each encoder failure is then shown
        // under.
        const TCardReusePrompts reuse = prompts.reuse(QStringLiteral("Check-in"));
        QVERIFY(reuse.confirmReuse(QStringLiteral("a")));
        QVERIFY(!reuse.confirmOverwrite(QStringLiteral("b")));
        QCOMPARE(asked, (QStringList{QStringLiteral("reuse a"), QStringLiteral("overwrite b")}));
        // Code -4 is shown as its encoder wording, with the error icon and the bound caption.
        reuse.showEncoderResult(-4);
        QCOMPARE(shown, QStringList{QStringLiteral("%1|Check-in|%2").arg(EncoderResultText(-4)).arg(int(NoticeError))});

        // Nobody to tell: the failure goes nowhere, and questions stay unasked (Cancel).
        const TCardReusePrompts silent = TCardPrompts{}.reuse();
        // Even with no inform callback the failure callback is set, and calling it does nothing;
        // the confirm callbacks stay empty.
        QVERIFY(silent.showEncoderResult);
        silent.showEncoderResult(-4);
        QVERIFY(!silent.confirmReuse);
    }
};

// These checks need no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestCardWork)
#include "tst_cardwork.moc"
