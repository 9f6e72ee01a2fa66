#pragma once

#include "core/RecordEditorState.h"
#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/CatalogueTables.h"

#include <QList>
#include <QSqlDatabase>

class QPushButton;
class QStandardItemModel;
class QTableView;

// What the four catalogue editors share: a read-only grid of the table, the
// edits of the current row, and the buttons AddandPost_Bt (add / save),
// EditandCancel_Bt (cancel; for groups also edit), Delete_Bt and Exit_Bt.
// Each editor is a Designer form: the grid is DBGrid1, and every edit of a
// column carries the dynamic property "column" with the column's name. The
// table (TCatalogueTable) checks and stores; this class only shows.
class TCatalogueForm : public TranslatedDialog {
    Q_OBJECT
public:
    using State = TRecordFormState;
    using enum TRecordFormState;

    State state() const { return FEditor.formState(); }
    // The key of the current row (null when none is chosen).
    QVariant currentKey() const;
    TCatalogueTable &table() { return FTable; }

    void AddandPostClick();
    void EditandCancelClick();
    void DeleteClick();

protected:
    // db: the connection to use (the data module's when invalid).
    TCatalogueForm(TCatalogue kind, QWidget *parent, const QSqlDatabase &db);
    // Call at the end of the derived constructor, after setupUi.
    void bindForm();

    // Editors may follow the row (the room type's card quantity).
    virtual void rowShown() {}

    void done(int result) override;

private:
    void reload(const QVariant &select = QVariant());
    void showRow(int row);
    // The buttons follow the editor state.
    void applyState();
    void userChanged();
    TCatalogueRow rowFromEdits() const;
    QWidget *editOf(const QString &column) const;

    TCatalogueTable FTable;
    QList<TCatalogueRow> FRows;
    QList<QWidget *> FEdits;   // by column of the table
    QTableView *FGrid = nullptr;
    QStandardItemModel *FModel = nullptr;
    QPushButton *FAddandPost = nullptr;
    QPushButton *FEditandCancel = nullptr;
    QPushButton *FDelete = nullptr;
    RecordEditorState FEditor;
    bool FShowing = false;      // edits being filled: no edit starts
    bool FAtBeginMark = true;   // the selection has not moved since the table opened
    bool FMayChange = true;     // the operator holds the catalogue's right (else it only picks)
};
