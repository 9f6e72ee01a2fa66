/*
 * Shows the packet list in a grid and edits one packet's number, name and remarks through three
 * line edits and Add/Save, Edit/Cancel and Delete buttons. Reload copies PacketStore's rows into
 * FRows and builds the grid in the same order, so a grid row number indexes FRows directly. A
 * RecordEditorState decides which actions may run, and its changed signal drives ApplyState, which
 * relabels and enables the buttons. Each store call sits in a try block: a failure is shown as a
 * notice, and the edit stays open or the list is reloaded.
 */
#include "frontdesk/dialogs/PacketInfo_Unit.h"
#include "ui_PacketInfo_Unit.h"

#include "cards/PacketCard.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "frontdesk/EditRefusal.h"
#include "hotel/ServiceRights.h"

#include <QSignalBlocker>

TPacketInfo_Form::TPacketInfo_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TPacketInfo_Form), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Moving the grid cursor tells the editor whether a row exists and refreshes the edits. Reload
    // blocks this signal while it fills the grid, so it performs both steps itself.
    connect(ui->DBGrid1, &QTableWidget::currentCellChanged, this, [this] {
        FEditor.setHasRow(ui->DBGrid1->currentRow() >= 0);
        ShowRow();
    });
    connect(ui->AddandPost_Bt, &QPushButton::clicked, this, [this] { AddandPostClick(); });
    connect(ui->EditandCancel_Bt, &QPushButton::clicked, this, [this] { EditandCancelClick(); });
    connect(ui->Delete_Bt, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(ui->Exit_Bt, &QPushButton::clicked, this, &QDialog::accept);
    FEditor.setMayWrite(true);
    connect(&FEditor, &RecordEditorState::changed, this, &TPacketInfo_Form::ApplyState);
    applyLanguage();
    // Reload runs before ApplyState so the editor already knows whether a row exists when the
    // buttons are first enabled.
    Reload();
    ApplyState();
}

TPacketInfo_Form::~TPacketInfo_Form() = default;

void TPacketInfo_Form::Execute(QWidget *parent)
{
    TPacketInfo_Form form(parent);
    form.exec();
}

void TPacketInfo_Form::Reload(int packetInfoId)
{
    // If the query fails, FRows is left empty, so the grid has no rows and ShowRow clears the
    // edits.
    try {
        FRows = PacketStore(FDb).List();
    } catch (const DbError &e) {
        FRows.clear();
        inform(e.message(), NoticeError);
    }
    {
        // Without the blocker, clearing and refilling the grid would fire currentCellChanged again
        // and again with half-built rows.
        const QSignalBlocker blocker(ui->DBGrid1);
        ui->DBGrid1->setRowCount(0);
        ui->DBGrid1->setRowCount(int(FRows.size()));
        // Row 0 is current unless some row's packetInfoId equals the one asked for. If no row
        // matches, including with the default 0, the first row stays current.
        int current = FRows.isEmpty() ? -1 : 0;
        for (int row = 0; row < FRows.size(); ++row) {
            ui->DBGrid1->setItem(row, 0, new QTableWidgetItem(QString::number(FRows[row].packetId)));
            ui->DBGrid1->setItem(row, 1, new QTableWidgetItem(FRows[row].name));
            ui->DBGrid1->setItem(row, 2, new QTableWidgetItem(FRows[row].remarks));
            if (FRows[row].packetInfoId == packetInfoId)
                current = row;
        }
        // On an empty list this sets row -1, which leaves no current cell.
        ui->DBGrid1->setCurrentCell(current, 0);
    }
    FEditor.setHasRow(ui->DBGrid1->currentRow() >= 0);
    ShowRow();
}

void TPacketInfo_Form::ShowRow()
{
    const int row = ui->DBGrid1->currentRow();
    // A row out of range, which is -1 on an empty grid, shows a default row, and the number field
    // stays blank instead of showing the default packetId.
    const TPacketListRow shown = row >= 0 && row < FRows.size() ? FRows[row] : TPacketListRow{};
    ui->edtPacketID->setText(row >= 0 && row < FRows.size() ? QString::number(shown.packetId) : QString());
    ui->edtPacketName->setText(shown.name);
    ui->edtRemarks->setText(shown.remarks);
}

void TPacketInfo_Form::ApplyState()
{
    const bool editing = !FEditor.browsing();
    // One pair of buttons serves two actions each: in Add or Edit state, Add becomes Save and Edit
    // becomes Cancel.
    ui->AddandPost_Bt->setText(VelLang.GetValue(editing ? TextSave : TextAdd));
    ui->AddandPost_Bt->setEnabled(FEditor.isEnabled(RecordEditorState::AddRow)
                                  || FEditor.isEnabled(RecordEditorState::SaveRow));
    ui->EditandCancel_Bt->setText(VelLang.GetValue(editing ? TextCancel : TextEdit));
    ui->EditandCancel_Bt->setEnabled(
        FEditor.isEnabled(editing ? RecordEditorState::CancelRow : RecordEditorState::EditRow));
    ui->Delete_Bt->setEnabled(deleteEnabled());
    // The grid is disabled while editing, so the cursor cannot leave the row whose edits are
    // pending.
    ui->DBGrid1->setEnabled(!editing);
    for (QLineEdit *edit : {ui->edtPacketID, ui->edtPacketName, ui->edtRemarks})
        edit->setReadOnly(!editing);
}

bool TPacketInfo_Form::deleteEnabled() const
{
    // While a stored row is edited, delete drops the pending edit (after the
    // same question); a row being added is no row to delete: Cancel drops it.
    switch (FEditor.state()) {
    case RecordEditorState::Browse: return FEditor.isEnabled(RecordEditorState::DeleteRow);
    case RecordEditorState::Edit: return FEditor.isEnabled(RecordEditorState::CancelRow);
    case RecordEditorState::Add: break;
    }
    return false;
}

void TPacketInfo_Form::AddandPostClick()
{
    // In browse state, Add only clears the edits for a new packet; the store is written on the
    // next click, as Save.
    if (FEditor.browsing()) {
        if (!FEditor.request(RecordEditorState::AddRow))
            return;
        for (QLineEdit *edit : {ui->edtPacketID, ui->edtPacketName, ui->edtRemarks})
            edit->clear();
        ui->edtPacketID->setFocus();
        return;
    }
    // The editor may refuse the save, and then nothing is written.
    if (!FEditor.request(RecordEditorState::SaveRow))
        return;
    const int current = ui->DBGrid1->currentRow();
    const bool editing = FEditor.state() == RecordEditorState::Edit;
    // An edit starts from the stored row, so fields this form does not show, such as packetInfoId
    // and type, are carried into the save. A new packet starts from a default row.
    TPacketListRow row = editing && current >= 0 && current < FRows.size() ? FRows[current] : TPacketListRow{};
    row.name = ui->edtPacketName->text();
    row.remarks = ui->edtRemarks->text();
    TPacketProblem problem = ppNone;
    try {
        // The number is passed as typed, and the store checks it. A non-ppNone result is a text
        // number that describes the problem.
        problem = PacketStore(FDb).SaveListRow(row, ui->edtPacketID->text());
    } catch (const TServiceRefused &e) {
        inform(VelLang.GetValue(TextPacketNotSaved) + u'\n' + e.message(), NoticeError);
        return;
    } catch (const DbError &e) {
        inform(VelLang.GetValue(TextPacketNotSaved) + u'\n' + e.message(), NoticeError);
        return;
    }
    // The edit stays open, and focus returns to the number field so the entry can be corrected.
    if (problem != ppNone) {
        inform(VelLang.GetValue(problem), NoticeWarning);
        ui->edtPacketID->setFocus();
        return;
    }
    FEditor.browse();
    // Reload positions the grid on the saved packet through its packetInfoId.
    Reload(row.packetInfoId);
    // Saved all the same: the kind is chosen in the packet wizard.
    if (!PacketKindMakesCards(row.type))
        inform(VelText("PacketInfo_Form", "NoKindYet", {row.packetId}), NoticeInformation);
}

void TPacketInfo_Form::EditandCancelClick()
{
    if (FEditor.browsing()) {
        FEditor.request(RecordEditorState::EditRow);
        return;
    }
    FEditor.request(RecordEditorState::CancelRow);
    // Re-showing the stored row discards whatever was typed during the cancelled edit.
    ShowRow();
}

void TPacketInfo_Form::DeleteClick()
{
    if (!deleteEnabled())
        return;
    const bool editing = !FEditor.browsing();
    if (!ask(VelLang.GetValue(TextDeleteSelected) + QStringLiteral("\r\r") + VelLang.GetValue(TextDeleteIrreversible),
             NoticeQuestion, RoomCatalogueText("DeleteCaption")))
        return;
    // While an edit is open, a confirmed delete only cancels the edit; nothing is removed from the
    // store.
    if (editing) {
        EditandCancelClick();
        return;
    }
    const int current = ui->DBGrid1->currentRow();
    // The editor gets the last word on deleting, after the question has been answered.
    if (current < 0 || current >= FRows.size() || !FEditor.request(RecordEditorState::DeleteRow))
        return;
    try {
        PacketStore(FDb).Remove(FRows[current].packetInfoId);
    } catch (const TServiceRefused &e) {
        inform(e.message(), NoticeError);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    // Reload runs even after a failed removal, so the grid matches the store; with no id given,
    // the first row becomes current.
    Reload();
}

void TPacketInfo_Form::done(int result)
{
    // Closing drops an edit that was not saved.
    FEditor.browse();
    TranslatedDialog::done(result);
}
