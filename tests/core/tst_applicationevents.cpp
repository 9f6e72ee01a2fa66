// The application object's one handler of errors that escape an event
// handler: a database error raised inside a dialog's button handler is
// logged, shown to the operator, and the program goes on.

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/NoticeSink.h"
#include "core/dialogs/ApplicationEvents.h"

#include "support/LookupFixture.h"
#include "support/NoticeStandIn.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// What the operator would see.
// A dialog whose button reads a room's state from the database.
class RoomStateDialog : public QDialog {
public:
    explicit RoomStateDialog(const QSqlDatabase &db) : FDb(db)
    {
        button = new QPushButton(QStringLiteral("Read"), this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] {
            ++clicks;
            // raises DbError on failure
            QSqlQuery q = Sql::run(FDb, QStringLiteral("SELECT roomstate FROM roominfo WHERE room = ?"), {101});
            state = q.next() ? q.value(0).toInt() : -1;
        });
    }
    QPushButton *button = nullptr;
    int clicks = 0;
    int state = -1;

private:
    QSqlDatabase FDb;
};

QString todaysLog()
{
    QFile file(DebugLog.fileForDate(QDate::currentDate()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}

class TestApplicationEvents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterLanguageResources(); }
    void databaseErrorInAButtonHandler_data();
    void databaseErrorInAButtonHandler();
};

void TestApplicationEvents::databaseErrorInAButtonHandler_data()
{
    addEngineColumn();
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("sqlite, English") << Engine::Sqlite << 1033 << QStringLiteral("Error:");
    QTest::newRow("sqlite, Chinese") << Engine::Sqlite << 2052 << QStringLiteral("Error:");
    QTest::newRow("postgres, English") << Engine::Postgres << 1033 << QStringLiteral("Error:");
}

void TestApplicationEvents::databaseErrorInAButtonHandler()
{
    QFETCH(Engine, engine);
    QFETCH(int, language);
    QFETCH(QString, prefix);
    QVERIFY(dynamic_cast<TLockApplication *>(QCoreApplication::instance()));
    TempProgramFolder home;
    VelLang.SetLanguageID(language);
    VelLang.Reload();
    NoticeStandIn operatorSees(NoticeStandIn::Standing::ForMessageBoxes);

    LookupFixture hotel;
    OPEN_FIXTURE(hotel, engine);
    hotel.buildHotel();
    RoomStateDialog dialog(hotel.db());
    dialog.show();
    QTest::mouseClick(dialog.button, Qt::LeftButton);
    QCOMPARE(dialog.state, 0);
    QVERIFY(operatorSees.texts.isEmpty());

    // The table is gone (another workstation's restore, say): the handler
    // raises out of the click.
    hotel.exec(QStringLiteral("ALTER TABLE roominfo RENAME TO roominfo_gone"));
    QTest::mouseClick(dialog.button, Qt::LeftButton);
    QCOMPARE(dialog.clicks, 2);
    QTRY_COMPARE(operatorSees.texts.size(), 1);
    QVERIFY2(operatorSees.texts.first().startsWith(prefix), qPrintable(operatorSees.texts.first()));
    QVERIFY(operatorSees.texts.first().size() > prefix.size());
    QCOMPARE(operatorSees.flags.first(), int(NoticeWarning));
    QVERIFY(todaysLog().contains(QStringLiteral("Tessaryn Error:") + operatorSees.texts.first().mid(prefix.size())));

    // The program goes on: the dialog is still there, timers run and the
    // next click is handled again.
    QVERIFY(dialog.isVisible());
    bool timerRan = false;
    QTimer::singleShot(0, &dialog, [&] { timerRan = true; });
    QTRY_VERIFY(timerRan);
    QTest::mouseClick(dialog.button, Qt::LeftButton);
    QCOMPARE(dialog.clicks, 3);
    QTRY_COMPARE(operatorSees.texts.size(), 2);
}

int main(int argc, char *argv[])
{
    TLockApplication app(argc, argv);
    TestApplicationEvents test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationevents.moc"
