// The program's wiring: every hook through which a window reaches a window
// of a layer beside or above its own, or what only the running program has,
// is set by WireWindows, so no button stays disabled for want of it. The
// hooks are found in the one list they enter as the program loads, not in a
// list of this test's own.

#include "app/WireWindows.h"
#include "app/dialogs/MainForm.h"
#include "core/DataModule.h"
#include "core/WindowHook.h"

#include <QtTest>

#include <set>
#include <string>

namespace {

void clearEveryHook()
{
    for (TWindowHookBase *hook : TWindowHookBase::every())
        hook->clear();
}

QStringList hooksSet(bool set)
{
    QStringList names;
    for (const TWindowHookBase *hook : TWindowHookBase::every())
        if (hook->isSet() == set)
            names << QLatin1String(hook->name());
    return names;
}

}

class TestWiring : public QObject {
    Q_OBJECT

private slots:
    void init() { clearEveryHook(); }
    void cleanup() { clearEveryHook(); }
    void everyHookIsListedOnce();
    void everyHookIsSet();
    void programActionsReachTheProgram();
};

// The list holds the hooks of every window the program links: those the
// main window opens, and through them every other.
void TestWiring::everyHookIsListedOnce()
{
    // Linked as the program links it: the main window and what it opens.
    volatile auto openMainWindow = &TMainForm::InitializeItem;
    Q_UNUSED(openMainWindow);
    std::set<std::string> names;
    for (const TWindowHookBase *hook : TWindowHookBase::every())
        QVERIFY2(names.insert(hook->name()).second, hook->name());
    for (const char *name : {"main.logOn", "shared.pickRoom", "shared.takePhoto", "waitingList.showBatchResults"})
        QVERIFY2(names.count(name) == 1, name);
}

void TestWiring::everyHookIsSet()
{
    // Before the wiring nothing is set, so the list sees each hook.
    QCOMPARE(hooksSet(true), QStringList());
    Tdm dataModule;
    TProgramActions program;
    program.restoreDatabase = [](const QString &) {};
    program.rebuildWindow = [] {};
    WireWindows(dataModule, program);
    const QStringList unset = hooksSet(false);
    QVERIFY2(unset.isEmpty(), qPrintable(unset.join(u' ')));
}

void TestWiring::programActionsReachTheProgram()
{
    Tdm dataModule;
    QStringList done;
    TProgramActions program;
    program.restoreDatabase = [&done](const QString &file) { done << QStringLiteral("restore ") + file; };
    program.rebuildWindow = [&done] { done << QStringLiteral("rebuild"); };
    WireWindows(dataModule, program);
    TMainForm::Hooks().restoreDatabase(QStringLiteral("copy.db"));
    TMainForm::Hooks().rebuildWindow();
    QCOMPARE(done, (QStringList{QStringLiteral("restore copy.db"), QStringLiteral("rebuild")}));
}

QTEST_MAIN(TestWiring)
#include "tst_wiring.moc"
