/*
 * Runs the editor's state machine. Each setter and setState emits changed only when the value
 * really changes. enabledActions derives the allowed buttons from the state and the three
 * conditions, and request applies an action only when it is in that set, so the window and a test
 * share the same rules.
 */
#include "core/RecordEditorState.h"

RecordEditorState::RecordEditorState(QObject *parent) : QObject(parent) {}

TRecordFormState RecordEditorState::formState() const
{
    switch (FState) {
    case Add: return TRecordFormState::Insert;
    case Edit: return TRecordFormState::Edit;
    // Add maps to Insert; Browse breaks out to the return below, which also covers any value
    // outside the enum.
    case Browse: break;
    }
    return TRecordFormState::Browse;
}

void RecordEditorState::setHasRow(bool hasRow)
{
    if (FHasRow == hasRow)
        return;
    FHasRow = hasRow;
    emit changed();
}

void RecordEditorState::setMayWrite(bool mayWrite)
{
    if (FMayWrite == mayWrite)
        return;
    FMayWrite = mayWrite;
    emit changed();
}

void RecordEditorState::setDeleteWhileEditing(bool allowed)
{
    if (FDeleteWhileEditing == allowed)
        return;
    FDeleteWhileEditing = allowed;
    emit changed();
}

RecordEditorState::Actions RecordEditorState::enabledActions() const
{
    Actions actions;
    switch (FState) {
    case Browse:
        // Nothing is pending: there is nothing to save or cancel.
        if (FMayWrite)
            actions |= AddRow;
        if (FMayWrite && FHasRow)
            actions |= EditRow | DeleteRow;
        break;
    case Add:
        if (FMayWrite)
            actions |= SaveRow;
        actions |= CancelRow;
        break;
    case Edit:
        if (FMayWrite)
            actions |= SaveRow;
        actions |= CancelRow;
        // In Add there is no delete at all; in Edit it needs the editor's opt-in, the right and a
        // stored row.
        if (FDeleteWhileEditing && FMayWrite && FHasRow)
            actions |= DeleteRow;
        break;
    }
    return actions;
}

bool RecordEditorState::request(Action action)
{
    if (!isEnabled(action))
        return false;
    switch (action) {
    case AddRow: setState(Add); break;
    case EditRow: setState(Edit); break;
    case CancelRow: setState(Browse); break;
    case SaveRow:
    // Save and delete leave the state as it is; the window calls browse() once the store has taken
    // the work.
    case DeleteRow: break;
    }
    return true;
}

void RecordEditorState::browse() { setState(Browse); }

void RecordEditorState::setState(State state)
{
    if (FState == state)
        return;
    FState = state;
    emit changed();
}
