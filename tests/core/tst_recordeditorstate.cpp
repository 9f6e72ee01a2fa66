// The browse / add / edit cycle of a record editor without a window: which
// actions each state allows under "a row is current" and "may write", where
// each action leads, and that a refused action changes nothing.

#include "core/RecordEditorState.h"

#include <QSignalSpy>
#include <QTest>

using S = RecordEditorState;

// Lets the State and Action enums travel through the QTest data columns and QFETCH.
Q_DECLARE_METATYPE(RecordEditorState::State)
Q_DECLARE_METATYPE(RecordEditorState::Action)

namespace {

// The three inputs applied after the editor has reached its state. deleteWhileEditing defaults to
// off, so callers may give only the first two.
struct Conditions {
    bool hasRow;
    bool mayWrite;
    bool deleteWhileEditing = false;
};

// An editor in the given state under the given conditions. Add and edit are
// reached the way the user reaches them, then the conditions are set.
void prepare(S &editor, S::State state, Conditions c)
{
    // Adding needs the right to write, and editing also needs a current row. So both are switched
    // on first, and the conditions under test may then take them away, as in the rows where the
    // right is lost while adding.
    editor.setHasRow(true);
    editor.setMayWrite(true);
    if (state == S::Add)
        QVERIFY(editor.request(S::AddRow));
    else if (state == S::Edit)
        QVERIFY(editor.request(S::EditRow));
    editor.setHasRow(c.hasRow);
    editor.setMayWrite(c.mayWrite);
    editor.setDeleteWhileEditing(c.deleteWhileEditing);
    // Changing the conditions must not move the editor out of the state it reached.
    QCOMPARE(editor.state(), state);
}

}

class TestRecordEditorState : public QObject {
    Q_OBJECT
private slots:
    void enabledActions_data();
    void enabledActions();
    void actionLeadsTo_data();
    void actionLeadsTo();
    void saveWaitsForTheStore();
    void changesAreAnnounced();
};

void TestRecordEditorState::enabledActions_data()
{
    QTest::addColumn<S::State>("state");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<bool>("mayWrite");
    QTest::addColumn<bool>("deleteWhileEditing");
    QTest::addColumn<S::Actions>("enabled");

    // An empty set of actions, for the rows where nothing is allowed.
    const S::Actions none;
    // clang-format off
    QTest::newRow("browse, row, right") << S::Browse << true << true << false << (S::AddRow | S::EditRow | S::DeleteRow);
    QTest::newRow("browse, no row") << S::Browse << false << true << false << S::Actions(S::AddRow);
    QTest::newRow("browse, no right") << S::Browse << true << false << false << none;
    QTest::newRow("browse, neither") << S::Browse << false << false << false << none;
    QTest::newRow("browse ignores delete while editing") << S::Browse << true << true << true
                                                         << (S::AddRow | S::EditRow | S::DeleteRow);
    // While adding, neither the current row nor delete-while-editing matters. Only save and cancel
    // are offered, and the unsaved row can never be deleted.
    QTest::newRow("add") << S::Add << false << true << false << (S::SaveRow | S::CancelRow);
    QTest::newRow("add over a row") << S::Add << true << true << true << (S::SaveRow | S::CancelRow);
    QTest::newRow("add, right lost") << S::Add << false << false << false << S::Actions(S::CancelRow);
    QTest::newRow("edit") << S::Edit << true << true << false << (S::SaveRow | S::CancelRow);
    // Deleting during an edit needs both the switch and a current row.
    QTest::newRow("edit, delete while editing") << S::Edit << true << true << true
                                                << (S::SaveRow | S::CancelRow | S::DeleteRow);
    QTest::newRow("edit, delete while editing, row gone") << S::Edit << false << true << true
                                                          << (S::SaveRow | S::CancelRow);
    // Without the right to write, cancel is the only way out of add or edit.
    QTest::newRow("edit, right lost") << S::Edit << true << false << true << S::Actions(S::CancelRow);
    // clang-format on
}

void TestRecordEditorState::enabledActions()
{
    QFETCH(S::State, state);
    QFETCH(bool, hasRow);
    QFETCH(bool, mayWrite);
    QFETCH(bool, deleteWhileEditing);
    QFETCH(S::Actions, enabled);
    S editor;
    prepare(editor, state, {hasRow, mayWrite, deleteWhileEditing});
    QCOMPARE(editor.enabledActions(), enabled);
    // isEnabled must agree with enabledActions for each of the five actions.
    for (S::Action action : {S::AddRow, S::EditRow, S::SaveRow, S::CancelRow, S::DeleteRow})
        QCOMPARE(editor.isEnabled(action), enabled.testFlag(action));
}

void TestRecordEditorState::actionLeadsTo_data()
{
    QTest::addColumn<S::State>("state");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<bool>("mayWrite");
    QTest::addColumn<bool>("deleteWhileEditing");
    QTest::addColumn<S::Action>("action");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<S::State>("next");

    // Accepted.
    // clang-format off
    QTest::newRow("browse: add") << S::Browse << false << true << false << S::AddRow << true << S::Add;
    QTest::newRow("browse: edit") << S::Browse << true << true << false << S::EditRow << true << S::Edit;
    // Delete is accepted but leaves the editor in browse.
    QTest::newRow("browse: delete") << S::Browse << true << true << false << S::DeleteRow << true << S::Browse;
    // An accepted save keeps the editor in add or edit. Only browse() ends that state, as
    // saveWaitsForTheStore shows.
    QTest::newRow("add: save") << S::Add << false << true << false << S::SaveRow << true << S::Add;
    QTest::newRow("add: cancel") << S::Add << false << true << false << S::CancelRow << true << S::Browse;
    QTest::newRow("add: cancel without right") << S::Add << false << false << false << S::CancelRow << true << S::Browse;
    QTest::newRow("edit: save") << S::Edit << true << true << false << S::SaveRow << true << S::Edit;
    QTest::newRow("edit: cancel") << S::Edit << true << true << false << S::CancelRow << true << S::Browse;
    QTest::newRow("edit: delete while editing") << S::Edit << true << true << true << S::DeleteRow << true << S::Edit;

    // Refused: nothing changes.
    QTest::newRow("browse: save with no change") << S::Browse << true << true << false << S::SaveRow << false << S::Browse;
    QTest::newRow("browse: cancel with nothing pending") << S::Browse << true << true << false << S::CancelRow << false
                                                         << S::Browse;
    QTest::newRow("browse: delete with no row") << S::Browse << false << true << false << S::DeleteRow << false << S::Browse;
    QTest::newRow("browse: edit with no row") << S::Browse << false << true << false << S::EditRow << false << S::Browse;
    QTest::newRow("browse: add without right") << S::Browse << true << false << false << S::AddRow << false << S::Browse;
    QTest::newRow("browse: edit without right") << S::Browse << true << false << false << S::EditRow << false << S::Browse;
    QTest::newRow("browse: delete without right") << S::Browse << true << false << false << S::DeleteRow << false
                                                  << S::Browse;
    QTest::newRow("add: add again") << S::Add << false << true << false << S::AddRow << false << S::Add;
    QTest::newRow("add: edit") << S::Add << true << true << false << S::EditRow << false << S::Add;
    QTest::newRow("add: delete the unsaved row") << S::Add << true << true << true << S::DeleteRow << false << S::Add;
    QTest::newRow("add: save without right") << S::Add << false << false << false << S::SaveRow << false << S::Add;
    QTest::newRow("edit: add") << S::Edit << true << true << false << S::AddRow << false << S::Edit;
    QTest::newRow("edit: edit again") << S::Edit << true << true << false << S::EditRow << false << S::Edit;
    QTest::newRow("edit: delete") << S::Edit << true << true << false << S::DeleteRow << false << S::Edit;
    QTest::newRow("edit: save without right") << S::Edit << true << false << false << S::SaveRow << false << S::Edit;
    // clang-format on
}

void TestRecordEditorState::actionLeadsTo()
{
    QFETCH(S::State, state);
    QFETCH(bool, hasRow);
    QFETCH(bool, mayWrite);
    QFETCH(bool, deleteWhileEditing);
    QFETCH(S::Action, action);
    QFETCH(bool, accepted);
    QFETCH(S::State, next);
    S editor;
    prepare(editor, state, {hasRow, mayWrite, deleteWhileEditing});
    // The spy is made after prepare, so only the signals of the requested action are counted.
    QSignalSpy changed(&editor, &S::changed);
    QCOMPARE(editor.request(action), accepted);
    QCOMPARE(editor.state(), next);
    // changed is emitted once when the state moves and never when it stays, whether the request
    // was accepted or refused.
    QCOMPARE(changed.count(), next == state ? 0 : 1);
}

void TestRecordEditorState::saveWaitsForTheStore()
{
    S editor;
    prepare(editor, S::Edit, {true, true});
    // The store refused: the edit stays open and may be saved again.
    QVERIFY(editor.request(S::SaveRow));
    QCOMPARE(editor.state(), S::Edit);
    // The second save is accepted too, since the editor is still in edit.
    QVERIFY(editor.request(S::SaveRow));
    // The store took it: browsing, and a second save finds nothing to save.
    editor.browse();
    QCOMPARE(editor.state(), S::Browse);
    // Back in browse, save has nothing pending and is refused, while edit is accepted again for
    // the current row.
    QVERIFY(!editor.request(S::SaveRow));
    QVERIFY(editor.request(S::EditRow));
}

void TestRecordEditorState::changesAreAnnounced()
{
    S editor;
    QSignalSpy changed(&editor, &S::changed);
    // Each setter signals only when its value changes, so three changes and one repeat give three
    // signals.
    editor.setMayWrite(true);
    editor.setMayWrite(true);   // unchanged: no signal
    editor.setHasRow(true);
    editor.setDeleteWhileEditing(true);
    QCOMPARE(changed.count(), 3);
    editor.browse();   // already browsing
    QCOMPARE(changed.count(), 3);
    // Entering add and going back to browse are two state changes, which bring the count from 3 to
    // 5.
    QVERIFY(editor.request(S::AddRow));
    editor.browse();
    QCOMPARE(changed.count(), 5);
}

// Runs the slots with a core application only, since the state machine needs no widgets.
QTEST_GUILESS_MAIN(TestRecordEditorState)
#include "tst_recordeditorstate.moc"
