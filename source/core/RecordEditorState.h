#pragma once

#include <QObject>

// The browse / add / edit cycle of a record editor (a grid of rows with the
// edits of the current row and buttons to add, edit, save, cancel and
// delete), kept apart from the window so that one set of rules decides which
// buttons work in which state, and a test can run them without a screen.
//
// The window tells the controller whether a stored row is current and
// whether the operator may write the table, reports what the user did
// through request(), and enables its buttons by isEnabled(). An action that
// is not enabled is refused and changes nothing: no save while nothing is
// being added or edited, no edit or delete without a current row, nothing
// that writes without the right. Cancel needs no right: it only drops what
// was typed.
//
// Save and delete are only allowed by request(); the window does the work
// and calls browse() when the store took it, so a refused save keeps the
// edit open.
// The state a record window reports to its callers, where a row being added
// is one being inserted.
enum class TRecordFormState { Browse, Edit, Insert };

class RecordEditorState : public QObject {
    Q_OBJECT
public:
    enum State { Browse, Add, Edit };
    Q_ENUM(State)

    enum Action {
        AddRow = 0x01,
        EditRow = 0x02,
        SaveRow = 0x04,
        CancelRow = 0x08,
        DeleteRow = 0x10,
    };
    Q_DECLARE_FLAGS(Actions, Action)
    Q_FLAG(Actions)

    explicit RecordEditorState(QObject *parent = nullptr);

    State state() const { return FState; }
    bool browsing() const { return FState == Browse; }
    TRecordFormState formState() const;

    // A stored row is current (shown in the edits); a row being added is not one.
    bool hasRow() const { return FHasRow; }
    void setHasRow(bool hasRow);
    // The operator holds the right to change the table.
    bool mayWrite() const { return FMayWrite; }
    void setMayWrite(bool mayWrite);
    // Some editors delete the current row while it is being edited (the
    // edit is dropped with it); the others delete only while browsing.
    bool deleteWhileEditing() const { return FDeleteWhileEditing; }
    void setDeleteWhileEditing(bool allowed);

    Actions enabledActions() const;
    bool isEnabled(Action action) const { return enabledActions().testFlag(action); }

    // What the user did. False, with nothing changed, when the action is
    // not enabled now. Add and edit leave browsing, cancel returns to it;
    // save and delete only say that the window may go ahead.
    bool request(Action action);
    // Back to browsing without a check: the store took the row, another
    // row was chosen, or the window closes (a pending edit is dropped).
    void browse();

signals:
    // The state or one of its conditions changed: the enabled set may have.
    void changed();

private:
    void setState(State state);

    State FState = Browse;
    bool FHasRow = false;
    bool FMayWrite = false;
    bool FDeleteWhileEditing = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RecordEditorState::Actions)
