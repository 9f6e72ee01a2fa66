/*
 * Edits the department catalogue over DepartmentService. loadDepartments reads id/name pairs into
 * FDepartments and a grid whose id column is hidden, and rowChanged copies the selected name into
 * the edit box. Two flags carry the state: FEditing means an edit is pending and the grid is
 * locked; FAdding makes currentId return 0, so a save creates a department. The add/save button
 * starts an add on its first press and saves on the next. Typing over an existing name starts an
 * edit, and Delete asks the service for permission before it asks the operator.
 */
#include "records/dialogs/unt_dept.h"
#include "ui_unt_dept.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/MessageBoxes.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

Tfrm_dept::Tfrm_dept(QWidget *parent, const QSqlDatabase &db) : TranslatedDialog(parent), ui(new Ui::Tfrm_dept)
{
    // The connection is resolved before the service is built, because the service keeps it for
    // every later read and write.
    const QSqlDatabase connection = ProgramConnection(db);
    FService = std::make_unique<DepartmentService>(connection);
    ui->setupUi(this);
    // Column 0 holds the department id; only the name column is visible.
    ui->dbgDept->setColumnHidden(0, true);
    connect(ui->AddandPost_Bt, &QPushButton::clicked, this, &Tfrm_dept::AddandPostClick);
    connect(ui->EditandCancel_Bt, &QPushButton::clicked, this, &Tfrm_dept::EditandCancelClick);
    connect(ui->Delete_Bt, &QPushButton::clicked, this, &Tfrm_dept::DeleteClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->edtDescription, &QLineEdit::textEdited, this, [this] {
        // Typing starts an edit only on a stored row; with no row selected, currentId is 0 and
        // typing stays in browse mode.
        if (!FEditing && currentId() != 0)
            setEditing(true);
    });
    // Enter in the name acts as the add/save button.
    connect(ui->edtDescription, &QLineEdit::returnPressed, this, &Tfrm_dept::AddandPostClick);
    connect(ui->dbgDept, &QTableWidget::currentCellChanged, this, [this] { rowChanged(); });
    applyLanguage();
    // With 0, the first row is selected unless some department's id is 0.
    loadDepartments(0);
}

Tfrm_dept::~Tfrm_dept() = default;

void Tfrm_dept::Execute(QWidget *parent)
{
    const QSqlDatabase db = ProgramConnection(QSqlDatabase());
    if (!TPersonnelRights::loggedOn(db).mayManageDepartments()) {
        InformBox(parent, VelText("Personnel", "NoRight"));
        return;
    }
    Tfrm_dept form(parent, db);
    form.exec();
}

void Tfrm_dept::loadDepartments(int selectId)
{
    try {
        FDepartments = FService->departments();
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Departments: not read: ") + e.message());
        inform(e.message(), NoticeError);
    }
    // Blocking signals keeps currentCellChanged from calling rowChanged for every row set during
    // the rebuild; rowChanged runs once at the end.
    const QSignalBlocker blocker(ui->dbgDept);
    ui->dbgDept->setRowCount(int(FDepartments.size()));
    // -1 clears the selection when the list is empty.
    int current = FDepartments.isEmpty() ? -1 : 0;
    for (int i = 0; i < FDepartments.size(); ++i) {
        ui->dbgDept->setItem(i, 0, new QTableWidgetItem(QString::number(FDepartments[i].first)));
        ui->dbgDept->setItem(i, 1, new QTableWidgetItem(FDepartments[i].second));
        if (FDepartments[i].first == selectId)
            current = i;
    }
    ui->dbgDept->setCurrentCell(current, 1);
    rowChanged();
}

int Tfrm_dept::currentId() const
{
    const int row = ui->dbgDept->currentRow();
    // While adding, and when no valid row is current, this returns 0, which tells the service to
    // create a new department.
    return !FAdding && row >= 0 && row < FDepartments.size() ? FDepartments[row].first : 0;
}

void Tfrm_dept::rowChanged()
{
    const int row = ui->dbgDept->currentRow();
    ui->edtDescription->setText(row >= 0 && row < FDepartments.size() ? FDepartments[row].second : QString());
    // Changing rows also ends any add or edit, so unsaved text is dropped.
    FAdding = false;
    setEditing(false);
}

void Tfrm_dept::setEditing(bool editing)
{
    FEditing = editing;
    ui->AddandPost_Bt->setText(VelLang.GetValue(editing ? TextSave : TextAdd));
    ui->EditandCancel_Bt->setText(VelLang.GetValue(TextCancel));
    ui->EditandCancel_Bt->setEnabled(editing);
    // Delete is offered only in browse mode on a stored row.
    ui->Delete_Bt->setEnabled(!editing && currentId() != 0);
    // The grid is locked while editing, so the selection cannot move away from the pending edit.
    ui->dbgDept->setEnabled(!editing);
}

void Tfrm_dept::AddandPostClick()
{
    if (!FEditing) {
        FAdding = true;
        ui->edtDescription->clear();
        setEditing(true);
        ui->edtDescription->setFocus();
        return;
    }
    // id is a plain int handed to save; loadDepartments then reselects whatever id it holds after
    // the call.
    int id = currentId();
    const TPersonnelOutcome outcome = FService->save(id, ui->edtDescription->text());
    if (!outcome.ok()) {
        // On failure the form stays in edit mode with the typed text, so the operator can correct
        // it.
        inform(outcome.message(), outcome.noticeFlags());
        ui->edtDescription->setFocus();
        return;
    }
    FAdding = false;
    loadDepartments(id);
}

void Tfrm_dept::EditandCancelClick()
{
    FAdding = false;
    rowChanged();
}

void Tfrm_dept::DeleteClick()
{
    const int id = currentId();
    // A department still in use is refused before the question, not after it.
    if (const TPersonnelOutcome check = id == 0 ? TPersonnelOutcome::done() : FService->mayRemove(id); !check.ok()) {
        inform(check.message(), check.noticeFlags());
        return;
    }
    if (id == 0 || !ask(VelLang.GetValue(TextDeleteIrreversible), NoticeError, VelText("Personnel", "DeleteCaption")))
        return;
    const TPersonnelOutcome outcome = FService->remove(id);
    if (!outcome.ok())
        inform(outcome.message(), outcome.noticeFlags());
    // The list is reloaded even after a failed removal, selecting the first row again.
    loadDepartments(0);
}
