/*
 * Base dialog of the catalogue editors. A subclass sets up its designer widgets and then calls
 * bindForm, which finds the grid, buttons and edits by name, fills the grid and wires everything.
 * FEditor holds the browse, add and edit state; its changed signal drives applyState, which sets
 * button texts and enabling. Saves and deletes go through FTable, which may refuse; each success
 * returns to browse and reloads. FShowing marks values the code itself puts into the edits or the
 * grid, so they are not taken as the operator's typing or row choice.
 */
#include "frontdesk/dialogs/CatalogueForm.h"

#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/TextNumbers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Dynamic property on each edit naming the column it shows.
const char *const ColumnProperty = "column";

// A check box gives 1 or 0 so it stores as a number; any other widget type gives a null value.
QVariant editValue(const QWidget *edit)
{
    if (auto *line = qobject_cast<const QLineEdit *>(edit))
        return line->text();
    if (auto *spin = qobject_cast<const QSpinBox *>(edit))
        return spin->value();
    if (auto *money = qobject_cast<const QDoubleSpinBox *>(edit))
        return money->value();
    if (auto *check = qobject_cast<const QCheckBox *>(edit))
        return check->isChecked() ? 1 : 0;
    return QVariant();
}

void setEditValue(QWidget *edit, const QVariant &value)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        line->setText(value.toString());
    else if (auto *spin = qobject_cast<QSpinBox *>(edit))
        spin->setValue(value.toInt());
    else if (auto *money = qobject_cast<QDoubleSpinBox *>(edit))
        money->setValue(value.toDouble());
    else if (auto *check = qobject_cast<QCheckBox *>(edit))
        check->setChecked(value.toInt() != 0);
}

}

// Touches no widget: the subclass's widgets exist only after its setupUi, so bindForm does that
// work.
TCatalogueForm::TCatalogueForm(TCatalogue kind, QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), FTable(kind, ProgramConnection(db))
{
}

void TCatalogueForm::bindForm()
{
    FGrid = findChild<QTableView *>(QStringLiteral("DBGrid1"));
    FAddandPost = findChild<QPushButton *>(QStringLiteral("AddandPost_Bt"));
    FEditandCancel = findChild<QPushButton *>(QStringLiteral("EditandCancel_Bt"));
    FDelete = findChild<QPushButton *>(QStringLiteral("Delete_Bt"));
    const QList<Db::Name> columns = FTable.columns();
    // FEdits follows the column order, so FEdits[c] shows value c of a row.
    for (Db::Name column : columns)
        FEdits << editOf(Db::fieldName(column));

    // The grid shows the key first where the key is not edited (groups, the
    // room types' counter stays hidden).
    const bool keyShown = FTable.kind() == TCatalogue::Groups;
    FModel = new QStandardItemModel(0, columns.size() + (keyShown ? 1 : 0), this);
    FGrid->setModel(FModel);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->verticalHeader()->hide();
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        // Row changes made by reload are ignored. An operator's choice leaves the begin mark and
        // returns to browse before showing the row.
        if (FShowing)
            return;
        FAtBeginMark = false;
        FEditor.browse();
        showRow(current.row());
    });

    connect(FAddandPost, &QPushButton::clicked, this, &TCatalogueForm::AddandPostClick);
    connect(FEditandCancel, &QPushButton::clicked, this, &TCatalogueForm::EditandCancelClick);
    connect(FDelete, &QPushButton::clicked, this, &TCatalogueForm::DeleteClick);
    connect(findChild<QPushButton *>(QStringLiteral("Exit_Bt")), &QPushButton::clicked, this, &QDialog::accept);

    // textEdited and clicked come only from the operator, but the spin boxes' valueChanged also
    // fires on setValue, which is why userChanged checks FShowing.
    for (QWidget *edit : std::as_const(FEdits)) {
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            connect(line, &QLineEdit::textEdited, this, &TCatalogueForm::userChanged);
        else if (auto *spin = qobject_cast<QSpinBox *>(edit))
            connect(spin, &QSpinBox::valueChanged, this, &TCatalogueForm::userChanged);
        else if (auto *money = qobject_cast<QDoubleSpinBox *>(edit))
            connect(money, &QDoubleSpinBox::valueChanged, this, &TCatalogueForm::userChanged);
        else if (auto *check = qobject_cast<QAbstractButton *>(edit))
            connect(check, &QAbstractButton::clicked, this, &TCatalogueForm::userChanged);
    }

    // Opened as a picker by an operator without the catalogue's right, the
    // editor only shows and picks; the table refuses changes all the same.
    FMayChange = !FTable.rightRefusal().refused();
    for (QWidget *edit : std::as_const(FEdits))
        edit->setEnabled(FMayChange);
    FEditor.setMayWrite(FMayChange);
    // The row being edited may be deleted; its edit goes with it.
    FEditor.setDeleteWhileEditing(true);
    connect(&FEditor, &RecordEditorState::changed, this, &TCatalogueForm::applyState);

    applyLanguage();
    reload();
    // Set after reload, whose selection ran with FShowing set. A delete therefore waits until the
    // operator picks a row or saves one.
    FAtBeginMark = true;
    FEditor.browse();
    applyState();
}

QWidget *TCatalogueForm::editOf(const QString &column) const
{
    // The first widget whose column property matches, ignoring case. A column without an edit
    // aborts the program through qFatal.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property(ColumnProperty).toString().compare(column, Qt::CaseInsensitive) == 0)
            return w;
    qFatal("catalogue form without an edit for %s", qPrintable(column));
    return nullptr;
}

QVariant TCatalogueForm::currentKey() const
{
    const int row = FGrid->currentIndex().row();
    return row >= 0 && row < FRows.size() ? FRows[row].key : QVariant();
}

void TCatalogueForm::reload(const QVariant &select)
{
    try {
        FRows = FTable.rows();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        FRows.clear();
    }
    const bool keyShown = FTable.kind() == TCatalogue::Groups;
    FShowing = true;
    FModel->setRowCount(0);
    int selected = 0;
    for (int r = 0; r < FRows.size(); ++r) {
        QList<QStandardItem *> items;
        if (keyShown)
            items << new QStandardItem(FRows[r].key.toString());
        for (const QVariant &value : FRows[r].values)
            items << new QStandardItem(value.toString());
        FModel->appendRow(items);
        // Keys are compared as text, so an int 5 matches a key given as the string "5"; with no
        // match, row 0 is selected.
        if (!select.isNull() && FRows[r].key.toString() == select.toString())
            selected = r;
    }
    // Each column as wide as its title and values, so all fit the window.
    FGrid->resizeColumnsToContents();
    if (!FRows.isEmpty())
        FGrid->setCurrentIndex(FModel->index(selected, 0));
    FShowing = false;
    // Tells the editor whether there is a row to edit or delete.
    FEditor.setHasRow(!FRows.isEmpty());
    showRow(FRows.isEmpty() ? -1 : selected);
}

void TCatalogueForm::showRow(int row)
{
    FShowing = true;
    // An out-of-range row, such as -1 for an empty table, shows the defaults of a new row.
    const TCatalogueRow shown = row >= 0 && row < FRows.size() ? FRows[row] : FTable.newRow();
    for (int c = 0; c < FEdits.size(); ++c)
        setEditValue(FEdits[c], shown.value(c));
    FShowing = false;
    rowShown();
}

TCatalogueRow TCatalogueForm::rowFromEdits() const
{
    TCatalogueRow row;
    // Only an edit carries the current key; for an added row, the key stays null.
    if (FEditor.state() == RecordEditorState::Edit)
        row.key = currentKey();
    for (QWidget *edit : FEdits)
        row.values << editValue(edit);
    return row;
}

void TCatalogueForm::applyState()
{
    const bool groups = FTable.kind() == TCatalogue::Groups;
    const bool roomTypes = FTable.kind() == TCatalogue::RoomTypes;
    if (FEditor.browsing()) {
        FAddandPost->setText(VelLang.GetValue(TextAdd));
        // In browse, the middle button reads Edit for groups, Cancel for room types and Save for
        // the others, though only the groups' button is enabled.
        FEditandCancel->setText(VelLang.GetValue(groups ? TextEdit : roomTypes ? TextCancel : TextSave));
        // Only the groups start an edit by this button; the others by typing.
        FEditandCancel->setEnabled(groups && FEditor.isEnabled(RecordEditorState::EditRow));
    } else {
        FAddandPost->setText(VelLang.GetValue(TextSave));
        FEditandCancel->setText(VelLang.GetValue(TextCancel));
        FEditandCancel->setEnabled(FEditor.isEnabled(RecordEditorState::CancelRow));
    }
    FAddandPost->setEnabled(FEditor.isEnabled(RecordEditorState::AddRow)
                            || FEditor.isEnabled(RecordEditorState::SaveRow));
    FDelete->setEnabled(FEditor.isEnabled(RecordEditorState::DeleteRow));
}

void TCatalogueForm::userChanged()
{
    // Ignored while the code fills the edits, and once an add or edit is already under way.
    if (FShowing || !FEditor.browsing())
        return;
    // Typing into the current row edits it; with no row it starts a new one.
    FEditor.request(FEditor.hasRow() ? RecordEditorState::EditRow : RecordEditorState::AddRow);
}

void TCatalogueForm::AddandPostClick()
{
    if (FEditor.browsing()) {
        if (!FEditor.isEnabled(RecordEditorState::AddRow))
            return;
        // Fills in the new row's defaults without counting as typing, then starts the add and puts
        // the cursor in the first edit.
        FShowing = true;
        const TCatalogueRow fresh = FTable.newRow();
        for (int c = 0; c < FEdits.size(); ++c)
            setEditValue(FEdits[c], fresh.value(c));
        FShowing = false;
        rowShown();
        FEditor.request(RecordEditorState::AddRow);
        FEdits.first()->setFocus();
        return;
    }
    if (!FEditor.request(RecordEditorState::SaveRow))
        return;
    TCatalogueRow row = rowFromEdits();
    const TEditRefusal refusal = FTable.save(row);
    if (refusal.refused()) {
        // Building and floor save failures and database errors are shown with icon 0; other
        // refusals are shown as information.
        const bool postError =
            refusal.text == TextBuildingNotSaved || refusal.text == TextFloorNotSaved || !refusal.dbError.isEmpty();
        inform(refusal.message(), postError ? 0 : NoticeInformation);
        // A refusal naming a column moves the focus to its edit; an unknown or empty field gives
        // -1 and leaves the focus where it is.
        const int field = FTable.columns().indexOf(QLatin1String(refusal.field.toLatin1()));
        if (field >= 0)
            FEdits[field]->setFocus();
        return;
    }
    FEditor.browse();
    // Reselects the saved row by the key that row holds after save.
    reload(row.key);
    FAtBeginMark = false;
}

void TCatalogueForm::EditandCancelClick()
{
    if (FEditor.browsing()) {
        // Groups start an edit here; the others' button is disabled in browse.
        FEditor.request(RecordEditorState::EditRow);
        return;
    }
    FEditor.request(RecordEditorState::CancelRow);
    // Restores the edits from the current row, or a new row's defaults when there is none.
    showRow(FGrid->currentIndex().row());
}

void TCatalogueForm::DeleteClick()
{
    if (!FEditor.isEnabled(RecordEditorState::DeleteRow))
        return;
    const QString question =
        VelLang.GetValue(TextDeleteSelected) + QStringLiteral("\r\r") + VelLang.GetValue(TextDeleteIrreversible);
    // Room types ask with the error icon, the others with the question icon.
    const int icon = FTable.kind() == TCatalogue::RoomTypes ? NoticeError : NoticeQuestion;
    if (!ask(question, icon, RoomCatalogueText("DeleteCaption")))
        return;
    // A table just opened sits before its first row: nothing is chosen yet.
    if (FAtBeginMark || !FEditor.request(RecordEditorState::DeleteRow))
        return;
    const QVariant key = currentKey();
    if (key.isNull())
        return;
    const TEditRefusal refusal = FTable.remove(key);
    if (refusal.refused()) {
        inform(refusal.message(), NoticeWarning);
        return;
    }
    FEditor.browse();
    reload();
}

// QDialog's accept and reject both end here, so Exit and closing the window alike return to
// browse.
void TCatalogueForm::done(int result)
{
    // A pending edit is dropped: nothing was stored.
    FEditor.browse();
    TranslatedDialog::done(result);
}
