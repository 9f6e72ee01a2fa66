/*
 * Keeps the operator list with one editor panel, driven by a RecordEditorState that moves between
 * browsing, adding and editing a row. Rights from OperatorService decide which buttons and fields
 * are enabled, and updateControls recomputes all of them on every state change. The group and
 * department combos are filled before the operator grid, because the grid shows group names taken
 * from the group combo. Saves and deletes go through the service. Each returns an outcome that
 * stored reports, and the list is reloaded only when it succeeds. FLoading keeps the refilling of
 * the grid from triggering OperatorChanged for each row.
 */
#include "records/dialogs/Operator_Form.h"
#include "ui_Operator_Form.h"

#include "cards/dialogs/SharedWindows.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/MessageBoxes.h"
#include "records/dialogs/PersonPhoto.h"
#include "records/dialogs/frm_goups.h"
#include "records/dialogs/unt_dept.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>

#include <algorithm>

namespace {

// The first entry is empty with null data, so index 0 means "no choice".
void fillChoices(QComboBox *combo, const QList<TLookupChoice> &choices)
{
    combo->clear();
    combo->addItem(QString(), QVariant());
    for (const TLookupChoice &choice : choices)
        combo->addItem(choice.second, choice.first);
}

void chooseValue(QComboBox *combo, const QVariant &value)
{
    // A null value picks the empty entry, and a value not in the list also falls back to it:
    // findData gives -1 and max turns it into 0.
    combo->setCurrentIndex(value.isNull() ? 0 : std::max(combo->findData(value.toInt()), 0));
}

}

TOperator_Form::TOperator_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TOperator_Form), FDb(ProgramConnection(db))
{
    // Created before setupUi and the connections, because the editor state below needs the
    // service's rights.
    FService = std::make_unique<OperatorService>(FDb);
    ui->setupUi(this);
    connect(ui->btnAdd, &QPushButton::clicked, this, &TOperator_Form::AddClick);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TOperator_Form::EditClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TOperator_Form::DeleteClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnGroups, &QPushButton::clicked, this, &TOperator_Form::GroupsClick);
    connect(ui->btnDept, &QPushButton::clicked, this, &TOperator_Form::DeptClick);
    connect(ui->btnAddPhoto, &QPushButton::clicked, this, &TOperator_Form::AddPhotoClick);
    connect(ui->btnClearPhoto, &QPushButton::clicked, this, &TOperator_Form::ClearPhotoClick);
    connect(ui->btnCamera, &QPushButton::clicked, this, &TOperator_Form::CameraClick);
    connect(ui->dbgOperator, &QTableWidget::currentCellChanged, this, [this] { OperatorChanged(); });
    // Typing in any field, or choosing in a combo, moves a browsing editor into edit mode.
    for (QLineEdit *edit : {ui->edtStaffer, ui->edtID, ui->edtPass})
        connect(edit, &QLineEdit::textEdited, this, &TOperator_Form::startEditing);
    for (QComboBox *combo : {ui->cbxGroup, ui->cbxBranch})
        connect(combo, &QComboBox::activated, this, &TOperator_Form::startEditing);
    connect(ui->chkMustHaveCard, &QCheckBox::clicked, this, &TOperator_Form::startEditing);
    // Without the right to manage operators the editor state is told it may not write.
    FEditor.setMayWrite(FService->rights().mayManageOperators());
    connect(&FEditor, &RecordEditorState::changed, this, &TOperator_Form::updateControls);
    applyLanguage();
    // Lookups come before the operators because the grid's group column is read from the group
    // combo.
    loadLookups();
    loadOperators(QString());
}

TOperator_Form::~TOperator_Form() = default;

void TOperator_Form::Execute(QWidget *parent)
{
    const QSqlDatabase db = ProgramConnection(QSqlDatabase());
    if (!TPersonnelRights::loggedOn(db).mayManageOperators()) {
        InformBox(parent, VelText("Personnel", "NoRight"));
        return;
    }
    TOperator_Form form(parent, db);
    form.exec();
}

void TOperator_Form::loadLookups()
{
    try {
        // The current choices are kept and chosen again after the refill, so reloading lookups
        // mid-edit does not reset them.
        const QVariant group = ui->cbxGroup->currentData();
        const QVariant branch = ui->cbxBranch->currentData();
        fillChoices(ui->cbxGroup, FService->groups());
        fillChoices(ui->cbxBranch, FService->departments());
        // The groups this operator may hand out; updateControls disables the other entries.
        FChoosableGroups = FService->choosableGroups();
        chooseValue(ui->cbxGroup, group);
        chooseValue(ui->cbxBranch, branch);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Operators: lookup lists not read: ") + e.message());
        inform(e.message(), NoticeError);
    }
}

bool TOperator_Form::loadOperators(const QString &selectId)
{
    try {
        FOperators = FService->operators();
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Operators: not read: ") + e.message());
        inform(e.message(), NoticeError);
        return false;
    }
    // Setting the current cell fires currentCellChanged; FLoading mutes it so OperatorChanged runs
    // once at the end.
    FLoading = true;
    ui->dbgOperator->setRowCount(int(FOperators.size()));
    int row = 0;
    for (int i = 0; i < FOperators.size(); ++i) {
        const TOperatorRow &op = FOperators[i];
        ui->dbgOperator->setItem(i, 0, new QTableWidgetItem(op.ID));
        ui->dbgOperator->setItem(i, 1, new QTableWidgetItem(op.Staffer));
        const int group = ui->cbxGroup->findData(op.GroupId.toInt());
        // A group id not found in the combo leaves the cell empty.
        ui->dbgOperator->setItem(i, 2, new QTableWidgetItem(group >= 0 ? ui->cbxGroup->itemText(group) : QString()));
        // The row whose ID equals selectId becomes current, and row 0 when none matches.
        if (op.ID == selectId)
            row = i;
    }
    // -1 leaves no current row for an empty list.
    ui->dbgOperator->setCurrentCell(FOperators.isEmpty() ? -1 : row, 0);
    FLoading = false;
    OperatorChanged();
    return true;
}

QString TOperator_Form::currentOperatorId() const
{
    const int row = ui->dbgOperator->currentRow();
    // While adding, the current row is not the edited one, so the ID is empty and the service
    // treats the save as a new operator.
    const bool adding = FEditor.state() == RecordEditorState::Add;
    return !adding && row >= 0 && row < FOperators.size() ? FOperators[row].ID : QString();
}

bool TOperator_Form::selectOperator(const QString &id)
{
    for (int i = 0; i < FOperators.size(); ++i)
        if (FOperators[i].ID == id) {
            ui->dbgOperator->setCurrentCell(i, 0);
            return true;
        }
    return false;
}

void TOperator_Form::OperatorChanged()
{
    if (FLoading)
        return;
    const int row = ui->dbgOperator->currentRow();
    // Out of range rows show an empty record, so the editors clear.
    const TOperatorRow shown = row >= 0 && row < FOperators.size() ? FOperators[row] : TOperatorRow();
    ui->edtStaffer->setText(shown.Staffer);
    ui->edtID->setText(shown.ID);
    // The password is never shown; it stays empty unless the user types a new one.
    ui->edtPass->clear();
    chooseValue(ui->cbxGroup, shown.GroupId);
    chooseValue(ui->cbxBranch, shown.Branch);
    ui->chkMustHaveCard->setChecked(shown.MustHaveCard);
    // Reset first so a failed read leaves the ID editable; the stored check is the backstop.
    FNameKept = false;
    try {
        FNameKept = !shown.ID.isEmpty() && FService->nameHasRecords(shown.ID);
    } catch (const DbError &e) {
        // The store asks again and refuses what it cannot check.
        DebugLog.SaveError(QStringLiteral("Operators: records of %1 not read: %2").arg(shown.ID, e.message()));
    }
    showPhoto(shown.Photo);
    // The editor learns whether a row exists before going back to browsing, which decides which
    // actions are enabled.
    FEditor.setHasRow(row >= 0 && row < FOperators.size());
    FEditor.browse();
    updateControls();
}

void TOperator_Form::showPhoto(const QByteArray &jpeg)
{
    FPhoto = PersonPhoto::fromJpeg(jpeg);
    PersonPhoto::show(ui->imgPhoto, FPhoto);
}

void TOperator_Form::startEditing()
{
    // Only a browsing editor switches; further typing during add or edit changes no state.
    if (FEditor.browsing())
        FEditor.request(RecordEditorState::EditRow);
}

void TOperator_Form::updateControls()
{
    const TPersonnelRights rights = FService->rights();
    const bool browsing = FEditor.browsing();
    const bool adding = FEditor.state() == RecordEditorState::Add;
    const int row = ui->dbgOperator->currentRow();
    // While adding there is no shown row, and the editors hold a new record.
    const TOperatorRow *shown = !adding && row >= 0 && row < FOperators.size() ? &FOperators[row] : nullptr;
    const bool isSystem = shown && shown->ID == SystemOperator;
    const bool editable = adding || (shown && rights.mayEditOperator(shown->ID, shown->GroupId.toInt()));

    // One button serves two steps: Add while browsing, Save while adding or editing.
    ui->btnAdd->setText(VelLang.GetValue(browsing ? TextAdd : TextSave));
    ui->btnAdd->setEnabled(FEditor.isEnabled(RecordEditorState::AddRow)
                           || FEditor.isEnabled(RecordEditorState::SaveRow));
    // This button only cancels, and is enabled only when there is something to cancel.
    ui->btnEdit->setText(VelLang.GetValue(TextCancel));
    ui->btnEdit->setEnabled(FEditor.isEnabled(RecordEditorState::CancelRow));
    ui->btnDelete->setEnabled(FEditor.isEnabled(RecordEditorState::DeleteRow) && shown
                              && rights.mayDeleteOperator(shown->ID, shown->GroupId.toInt()));
    ui->dbgOperator->setEnabled(browsing);
    ui->edtStaffer->setReadOnly(!editable);
    // The ID is fixed for the system operator, and for an existing operator whose name already has
    // records.
    ui->edtID->setReadOnly(!editable || isSystem || (!adding && FNameKept));
    ui->edtPass->setReadOnly(!editable || !rights.maySetPassword(adding));
    ui->cbxGroup->setEnabled(editable && (adding || rights.mayChangeGroupOf(shown->ID)));
    // The row's own group stays choosable; another only when all of it is his.
    if (auto *model = qobject_cast<QStandardItemModel *>(ui->cbxGroup->model()))
        for (int i = 1; i < model->rowCount(); ++i) {
            const int group = ui->cbxGroup->itemData(i).toInt();
            model->item(i)->setEnabled(FChoosableGroups.contains(group) || (shown && shown->GroupId.toInt() == group));
        }
    ui->cbxBranch->setEnabled(editable);
    ui->chkMustHaveCard->setEnabled(editable && !isSystem);
    ui->btnGroups->setEnabled(!isSystem && rights.mayManageGroups());
    ui->btnDept->setEnabled(rights.mayManageDepartments());
    ui->btnAddPhoto->setEnabled(editable);
    // The camera button needs a takePhoto hook in SharedWindows.
    ui->btnCamera->setEnabled(editable && bool(SharedWindows().takePhoto));
    ui->btnClearPhoto->setEnabled(editable && !FPhoto.isNull());
}

TOperatorRow TOperator_Form::editedRow() const
{
    TOperatorRow row;
    row.ID = ui->edtID->text();
    row.Staffer = ui->edtStaffer->text();
    row.GroupId = ui->cbxGroup->currentData();
    row.Branch = ui->cbxBranch->currentData();
    row.MustHaveCard = ui->chkMustHaveCard->isChecked();
    // The photo is taken from FPhoto as JPEG; the password is not part of the row and goes to save
    // separately.
    row.Photo = PersonPhoto::jpeg(FPhoto);
    return row;
}

void TOperator_Form::AddClick()
{
    // While browsing the click starts an add and clears the editors; otherwise it saves what is
    // typed.
    if (FEditor.browsing()) {
        if (!FEditor.request(RecordEditorState::AddRow))
            return;
        for (QLineEdit *edit : {ui->edtStaffer, ui->edtID, ui->edtPass})
            edit->clear();
        chooseValue(ui->cbxGroup, QVariant());
        chooseValue(ui->cbxBranch, QVariant());
        ui->chkMustHaveCard->setChecked(false);
        showPhoto(QByteArray());
        updateControls();
        ui->edtID->setFocus();
        return;
    }
    if (!FEditor.request(RecordEditorState::SaveRow))
        return;
    // Read before the editor state changes, so it is the stored ID being edited, or empty when
    // adding.
    const QString originalId = currentOperatorId();
    const TOperatorRow row = editedRow();
    // On failure the outcome is shown and the editor stays in its state with the typed values
    // kept.
    if (!stored(FService->save(row, originalId, ui->edtPass->text())))
        return;
    ui->edtPass->clear();
    FEditor.browse();
    // The list is reloaded with the saved operator selected by its trimmed ID.
    loadOperators(row.ID.trimmed());
}

void TOperator_Form::EditClick()
{
    // Cancel: what was typed goes; the row shows as stored.
    FEditor.request(RecordEditorState::CancelRow);
    // OperatorChanged reloads the editors from the stored row and returns to browsing.
    OperatorChanged();
}

void TOperator_Form::DeleteClick()
{
    const QString id = currentOperatorId();
    // Deletion needs a stored row, an enabled delete and a yes to the irreversible warning.
    if (id.isEmpty() || !FEditor.isEnabled(RecordEditorState::DeleteRow)
        || !ask(VelLang.GetValue(TextDeleteIrreversible), NoticeError))
        return;
    if (stored(FService->remove(id)))
        loadOperators(QString());
}

void TOperator_Form::GroupsClick()
{
    // The group editor checks the right again itself.
    Tfrm_goups::Execute(this);
    // Group names may have changed, so the combos are refilled before the list is reloaded.
    loadLookups();
    // The list shows group names; an edit under way keeps what was typed.
    if (FEditor.browsing())
        loadOperators(currentOperatorId());
}

void TOperator_Form::DeptClick()
{
    // The department editor opens only with the right, matching the enabled state of its button.
    if (!FService->rights().mayManageDepartments())
        return;
    Tfrm_dept::Execute(this);
    loadLookups();
}

void TOperator_Form::AddPhotoClick()
{
    const QString path = PersonPhoto::chooseFile(this);
    if (!path.isEmpty())
        loadPhotoFile(path);
}

void TOperator_Form::CameraClick()
{
    if (!SharedWindows().takePhoto)
        return;
    // The hook returns an empty path when no photo was taken, and then nothing changes.
    const QString path = SharedWindows().takePhoto(this);
    if (!path.isEmpty())
        loadPhotoFile(path);
}

void TOperator_Form::loadPhotoFile(const QString &path)
{
    // An unreadable file is reported and the current photo is kept.
    const QImage image = PersonPhoto::read(path);
    if (image.isNull()) {
        inform(VelText("Personnel", "PhotoUnreadable", {path}));
        return;
    }
    // Edit mode is entered before the photo changes, so the change belongs to an edit that can be
    // saved or cancelled.
    startEditing();
    showPhoto(PersonPhoto::jpeg(image));
    updateControls();
}

void TOperator_Form::ClearPhotoClick()
{
    // Clearing the photo is an edit too, saved only with the row.
    startEditing();
    showPhoto(QByteArray());
    updateControls();
}

bool TOperator_Form::stored(const TPersonnelOutcome &outcome)
{
    // A failed outcome is shown with its own message and notice flags; the result tells callers
    // whether to reload.
    if (!outcome.ok())
        inform(outcome.message(), outcome.noticeFlags());
    return outcome.ok();
}
