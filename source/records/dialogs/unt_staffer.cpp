/*
 * Edits the staff list over StaffService. loadStaff reads TStafferRow records into FStaff and the
 * grid, StafferChanged copies the selected record into the fields, photo and room-rights list, and
 * editedRow gathers the fields back for save. FEditor (RecordEditorState) holds the browse, add
 * and edit state and which actions it allows; its changed signal reruns updateControls. FLoading
 * is set while the code fills widgets itself, so those changes neither start an edit nor re-enter
 * StafferChanged. Room rights are changed only while browsing a stored member, and command
 * progress reaches the status line through CommandNotice until done detaches it.
 */
#include "records/dialogs/unt_staffer.h"
#include "ui_unt_staffer.h"

#include "cards/dialogs/frm_waitmakecard.h"
#include "cards/CardEncoder.h"
#include "cards/EncoderMessages.h"
#include "cards/dialogs/SharedWindows.h"
#include "hotel/CardNumber.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/MessageBoxes.h"
#include "records/dialogs/PersonPhoto.h"
#include "records/dialogs/unt_RoomList.h"
#include "records/dialogs/unt_dept.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <span>

namespace {

// Index of the room-rights tab in pgStaffer.
constexpr int RightsPage = 1;
// Format of the begin and end times shown in the rights list.
const QString DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

}

Tfrm_staffer::Tfrm_staffer(QWidget *parent, const QSqlDatabase &db, INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_staffer), FDb(ProgramConnection(db))
{
    FService = std::make_unique<StaffService>(FDb, network);
    // Command progress is routed to CommandNotice from the start; done detaches the handler again.
    FService->commands().setProgressHandler([this](const TNetworkCommandNotice &n) { CommandNotice(n); });
    ui->setupUi(this);
    // Column 0 holds the staff id and stays hidden; selection uses column 1.
    ui->dbgrdStaffer->setColumnHidden(0, true);
    // Index 0 is male and 1 is female; editedRow stores the combo index as the sex value.
    ui->cbSex->addItems({VelLang.GetValue(TextMale), VelLang.GetValue(TextFemale)});
    // The phone takes digits, blanks and signs, never letters.
    ui->edtPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^A-Za-z]*")), ui->edtPhone));
    // The rights tab is shown only when NetWorkLock is 1.
    ui->pgStaffer->setTabVisible(RightsPage, LockSystemInfo.NetWorkLock == 1);

    connect(ui->atnAdd, &QPushButton::clicked, this, &Tfrm_staffer::AddClick);
    connect(ui->atnCancel, &QPushButton::clicked, this, &Tfrm_staffer::CancelClick);
    connect(ui->atnDel, &QPushButton::clicked, this, &Tfrm_staffer::DeleteClick);
    connect(ui->atnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] { MoveClick(-1); });
    connect(ui->BitBtn4, &QPushButton::clicked, this, [this] { MoveClick(1); });
    connect(ui->spdCardNumber, &QPushButton::clicked, this, &Tfrm_staffer::CardNumberClick);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &Tfrm_staffer::DeptClick);
    connect(ui->atnAddPhoto, &QPushButton::clicked, this, &Tfrm_staffer::AddPhotoClick);
    connect(ui->atnDelPhoto, &QPushButton::clicked, this, &Tfrm_staffer::DelPhotoClick);
    connect(ui->atnCamera, &QPushButton::clicked, this, &Tfrm_staffer::CameraClick);
    connect(ui->atnAddRoom, &QPushButton::clicked, this, &Tfrm_staffer::AddRoomClick);
    connect(ui->atnDelRoom, &QPushButton::clicked, this, &Tfrm_staffer::DelRoomClick);
    connect(ui->atnDown, &QPushButton::clicked, this, &Tfrm_staffer::DownClick);
    connect(ui->dbgrdStaffer, &QTableWidget::currentCellChanged, this, [this] { StafferChanged(); });
    // textEdited fires only on user typing, not on setText, so filling the fields never starts an
    // edit.
    for (QLineEdit *edit :
         {ui->edtName, ui->edtDuty, ui->edtPaperNumber, ui->edtPhone, ui->edtAddress, ui->edtEmail, ui->edtRemark})
        connect(edit, &QLineEdit::textEdited, this, &Tfrm_staffer::startEditing);
    for (QComboBox *combo : {ui->cbSex, ui->cbDept})
        connect(combo, &QComboBox::activated, this, &Tfrm_staffer::startEditing);
    // setDate from the code also emits this signal, so the FLoading check keeps those calls from
    // starting an edit.
    connect(ui->dtpInputDate, &QDateEdit::userDateChanged, this, [this] {
        if (!FLoading)
            startEditing();
    });
    // Whether records may be written at all comes from the logged-on operator's rights in the
    // service.
    FEditor.setMayWrite(FService->rights().mayManageStaff());
    // The staff member being edited may be deleted; his edit goes with him.
    FEditor.setDeleteWhileEditing(true);
    connect(&FEditor, &RecordEditorState::changed, this, &Tfrm_staffer::updateControls);
    applyLanguage();
    // Departments must be loaded first, because loadStaff looks up each member's department name
    // in cbDept.
    loadDepartments();
    loadStaff(0);
}

Tfrm_staffer::~Tfrm_staffer() = default;

TStaffChoice Tfrm_staffer::Execute(QWidget *parent)
{
    const QSqlDatabase db = ProgramConnection(QSqlDatabase());
    if (!TPersonnelRights::loggedOn(db).mayManageStaff()) {
        InformBox(parent, VelText("Personnel", "NoRight"));
        return {};
    }
    Tfrm_staffer form(parent, db);
    form.exec();
    // The choice is read from the grid after exec returns, while the form still exists.
    return form.choice();
}

void Tfrm_staffer::done(int result)
{
    // Nothing the command thread still reports may reach a closed window.
    FService->commands().detach();
    TranslatedDialog::done(result);
}

TStaffChoice Tfrm_staffer::choice() const
{
    const int row = ui->dbgrdStaffer->currentRow();
    // No valid row gives an empty name and card number.
    if (row < 0 || row >= FStaff.size())
        return {};
    return {FStaff[row].staffername, FStaff[row].cardnumber};
}

void Tfrm_staffer::loadDepartments()
{
    // The chosen department id is kept so a reload reselects it; item 0 is a blank entry with data
    // 0.
    const QVariant chosen = ui->cbDept->currentData();
    ui->cbDept->clear();
    ui->cbDept->addItem(QString(), 0);
    try {
        for (const TLookupChoice &dept : FService->departments())
            ui->cbDept->addItem(dept.second, dept.first);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Staff: departments not read: ") + e.message());
        inform(e.message(), NoticeError);
    }
    // findData gives -1 when the department is gone, and max turns that into the blank entry.
    ui->cbDept->setCurrentIndex(std::max(ui->cbDept->findData(chosen.toInt()), 0));
}

bool Tfrm_staffer::loadStaff(int selectId)
{
    try {
        FStaff = FService->staff();
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Staff: not read: ") + e.message());
        inform(e.message(), NoticeError);
        return false;
    }
    // FLoading keeps currentCellChanged from running StafferChanged for each row; it runs once
    // after the rebuild.
    FLoading = true;
    ui->dbgrdStaffer->setRowCount(int(FStaff.size()));
    int current = FStaff.isEmpty() ? -1 : 0;
    for (int i = 0; i < FStaff.size(); ++i) {
        const TStafferRow &s = FStaff[i];
        const int dept = ui->cbDept->findData(s.deptid);
        const QStringList cells{QString::number(s.ID), s.staffername,
                                s.deptid != 0 && dept > 0 ? ui->cbDept->itemText(dept) : QString(), s.duty,
                                s.cardnumber};
        for (int c = 0; c < cells.size(); ++c)
            ui->dbgrdStaffer->setItem(i, c, new QTableWidgetItem(cells[c]));
        if (s.ID == selectId)
            current = i;
    }
    // Column 1 is used because column 0 is hidden; -1 clears the selection when the list is empty.
    ui->dbgrdStaffer->setCurrentCell(current, 1);
    FLoading = false;
    ui->Panel10->setText(VelLang.GetValue(TextRecords) + QString::number(FStaff.size()));
    StafferChanged();
    return true;
}

int Tfrm_staffer::currentStafferId() const
{
    const int row = ui->dbgrdStaffer->currentRow();
    // While adding, this is 0 even though a grid row is still current.
    return FEditor.state() != RecordEditorState::Add && row >= 0 && row < FStaff.size() ? FStaff[row].ID : 0;
}

bool Tfrm_staffer::selectStaffer(int id)
{
    // Returns false and leaves the selection unchanged when no loaded member has that id.
    for (int i = 0; i < FStaff.size(); ++i)
        if (FStaff[i].ID == id) {
            ui->dbgrdStaffer->setCurrentCell(i, 1);
            return true;
        }
    return false;
}

void Tfrm_staffer::StafferChanged()
{
    if (FLoading)
        return;
    const int row = ui->dbgrdStaffer->currentRow();
    const bool shown = row >= 0 && row < FStaff.size();
    // With no row, a default TStafferRow clears every field.
    const TStafferRow s = shown ? FStaff[row] : TStafferRow();
    FLoading = true;
    ui->edtName->setText(s.staffername);
    // The clamp keeps an out-of-range sex value from leaving the combo without a selection.
    ui->cbSex->setCurrentIndex(std::clamp(s.sex, 0, 1));
    // A member with no valid entry time shows today's date.
    ui->dtpInputDate->setDate(shown && s.InputDateTime.isValid() ? s.InputDateTime.date() : QDate::currentDate());
    ui->cbDept->setCurrentIndex(std::max(ui->cbDept->findData(s.deptid), 0));
    ui->edtDuty->setText(s.duty);
    ui->edtPaperNumber->setText(s.papernumber);
    ui->edtPhone->setText(s.phone);
    ui->edtAddress->setText(s.address);
    ui->edtCardNumber->setText(s.cardnumber);
    ui->edtEmail->setText(s.email);
    ui->edtRemark->setText(s.remark);
    FLoading = false;
    showPhoto(s.photo);
    // browse must come before loadRights, because currentStafferId returns 0 in add state and the
    // rights list would stay empty.
    FEditor.setHasRow(shown);
    FEditor.browse();
    loadRights();
    updateControls();
}

void Tfrm_staffer::loadRights()
{
    ui->lvStafferRoom->clear();
    const int id = currentStafferId();
    if (id == 0)
        return;
    try {
        for (const TStafferRight &right : FService->rightsOf(id)) {
            // Columns are room, begin, end and reverse lock as "1" or "0"; the room number also
            // goes into UserRole for DelRoomClick.
            auto *item =
                new QTreeWidgetItem(ui->lvStafferRoom, {QString::number(right.room), right.begin.toString(DateFormat),
                                                        right.end.toString(DateFormat),
                                                        right.reverseLock ? QStringLiteral("1") : QStringLiteral("0")});
            item->setData(0, Qt::UserRole, right.room);
            // The check box only marks rows for DelRoomClick; every row starts unchecked.
            item->setCheckState(0, Qt::Unchecked);
        }
        for (int c = 0; c < ui->lvStafferRoom->columnCount(); ++c)
            ui->lvStafferRoom->resizeColumnToContents(c);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Staff: rights not read: ") + e.message());
        inform(e.message(), NoticeError);
    }
}

void Tfrm_staffer::showPhoto(const QByteArray &jpeg)
{
    // FPhoto keeps the decoded image, and editedRow encodes it again as JPEG on save.
    FPhoto = PersonPhoto::fromJpeg(jpeg);
    PersonPhoto::show(ui->imgPhoto, FPhoto);
}

void Tfrm_staffer::startEditing()
{
    if (FLoading)
        return;
    // Only a browsing editor is switched to edit; in add or edit state, further changes just
    // continue.
    if (FEditor.browsing())
        FEditor.request(RecordEditorState::EditRow);
}

void Tfrm_staffer::updateControls()
{
    const bool may = FEditor.mayWrite();
    const bool browsing = FEditor.browsing();
    const bool adding = FEditor.state() == RecordEditorState::Add;
    const bool shown = currentStafferId() != 0;
    // Fields are writable only with the write right and either a new record or a stored one shown.
    const bool editable = may && (adding || shown);
    ui->atnAdd->setText(VelLang.GetValue(browsing ? TextAdd : TextSave));
    ui->atnAdd->setEnabled(FEditor.isEnabled(RecordEditorState::AddRow)
                           || FEditor.isEnabled(RecordEditorState::SaveRow));
    ui->atnCancel->setEnabled(FEditor.isEnabled(RecordEditorState::CancelRow));
    ui->atnDel->setEnabled(FEditor.isEnabled(RecordEditorState::DeleteRow));
    ui->BitBtn3->setEnabled(!FStaff.isEmpty() && !adding);
    ui->BitBtn4->setEnabled(!FStaff.isEmpty() && !adding);
    ui->dbgrdStaffer->setEnabled(browsing);
    for (QLineEdit *edit :
         {ui->edtName, ui->edtDuty, ui->edtPaperNumber, ui->edtPhone, ui->edtAddress, ui->edtEmail, ui->edtRemark})
        edit->setReadOnly(!editable);
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui->cbSex, ui->cbDept, ui->dtpInputDate, ui->spdCardNumber, ui->atnAddPhoto})
        w->setEnabled(editable);
    // The camera button needs a takePhoto handler registered in SharedWindows.
    ui->atnCamera->setEnabled(editable && bool(SharedWindows().takePhoto));
    ui->atnDelPhoto->setEnabled(editable && !FPhoto.isNull());
    ui->SpeedButton2->setEnabled(FService->rights().mayManageDepartments());
    // Rights belong to a stored staff member; they are changed while browsing.
    const bool rights = may && browsing && shown;
    ui->atnAddRoom->setEnabled(rights);
    ui->atnDelRoom->setEnabled(rights);
    // A download also needs a card number in the field.
    ui->atnDown->setEnabled(rights && !ui->edtCardNumber->text().trimmed().isEmpty());
}

TStafferRow Tfrm_staffer::editedRow() const
{
    const int row = ui->dbgrdStaffer->currentRow();
    const bool adding = FEditor.state() == RecordEditorState::Add;
    // Starting from the stored row keeps its fields that have no widget; a new record starts from
    // the defaults with ID 0.
    TStafferRow s = !adding && row >= 0 && row < FStaff.size() ? FStaff[row] : TStafferRow();
    if (adding)
        s.ID = 0;
    s.staffername = ui->edtName->text();
    s.sex = ui->cbSex->currentIndex();
    // The stored time of day is kept when the date changes, e.g. 08:30:00 stays 08:30:00; a new
    // record takes the current time.
    s.InputDateTime =
        QDateTime(ui->dtpInputDate->date(), s.InputDateTime.isValid() ? s.InputDateTime.time() : QTime::currentTime());
    s.deptid = ui->cbDept->currentData().toInt();
    s.duty = ui->edtDuty->text();
    s.papernumber = ui->edtPaperNumber->text();
    s.phone = ui->edtPhone->text();
    s.address = ui->edtAddress->text();
    s.cardnumber = ui->edtCardNumber->text();
    s.email = ui->edtEmail->text();
    s.remark = ui->edtRemark->text();
    s.photo = PersonPhoto::jpeg(FPhoto);
    return s;
}

bool Tfrm_staffer::saveEdits()
{
    // With nothing pending there is nothing to save, so callers such as MoveClick may go on.
    if (FEditor.browsing())
        return true;
    // FEditor may refuse the save; the form then stays in its edit state.
    if (!FEditor.request(RecordEditorState::SaveRow))
        return false;
    TStafferRow row = editedRow();
    // row is passed to save as a modifiable object; loadStaff then selects whatever ID save left
    // in it.
    if (!stored(FService->save(row))) {
        ui->edtName->setFocus();
        return false;
    }
    // Returning to browse before the reload lets StafferChanged and currentStafferId see a
    // browsing editor.
    FEditor.browse();
    loadStaff(row.ID);
    return true;
}

bool Tfrm_staffer::stored(const TPersonnelOutcome &outcome)
{
    // Only a failure shows a message; the caller decides what to do from the returned flag.
    if (!outcome.ok())
        inform(outcome.message(), outcome.noticeFlags());
    return outcome.ok();
}

void Tfrm_staffer::AddClick()
{
    // While adding or editing, the same button saves.
    if (!FEditor.browsing()) {
        saveEdits();
        return;
    }
    if (!FEditor.request(RecordEditorState::AddRow))
        return;
    // FLoading covers the clears and setDate so they do not count as user edits.
    FLoading = true;
    for (QLineEdit *edit : {ui->edtName, ui->edtDuty, ui->edtPaperNumber, ui->edtPhone, ui->edtAddress,
                            ui->edtCardNumber, ui->edtEmail, ui->edtRemark})
        edit->clear();
    ui->cbSex->setCurrentIndex(0);
    ui->cbDept->setCurrentIndex(0);
    ui->dtpInputDate->setDate(QDate::currentDate());
    FLoading = false;
    showPhoto(QByteArray());
    // A new member has no rights yet, so the list is emptied.
    ui->lvStafferRoom->clear();
    updateControls();
    ui->edtName->setFocus();
}

void Tfrm_staffer::CancelClick()
{
    FEditor.request(RecordEditorState::CancelRow);
    // Refilling from FStaff discards any typed values and returns the form to the stored record.
    StafferChanged();
}

void Tfrm_staffer::DeleteClick()
{
    const int id = currentStafferId();
    // The checks run in order: a stored row, delete allowed, the operator's confirmation, and only
    // then the editor's request.
    if (id == 0 || !FEditor.isEnabled(RecordEditorState::DeleteRow)
        || !ask(VelLang.GetValue(TextDeleteIrreversible), NoticeError, VelText("Personnel", "DeleteCaption"))
        || !FEditor.request(RecordEditorState::DeleteRow))
        return;
    // His rights go with him, and his card leaves their locks.
    if (stored(FService->remove(id)))
        loadStaff(0);
}

void Tfrm_staffer::MoveClick(int step)
{
    // A pending edit is saved before moving; if the save fails, the selection stays on the edited
    // row.
    if (!saveEdits())
        return;
    // From row 3, a step of -1 selects row 2; a step past either end does nothing.
    const int row = ui->dbgrdStaffer->currentRow() + step;
    if (row >= 0 && row < FStaff.size())
        ui->dbgrdStaffer->setCurrentCell(row, 1);
}

void Tfrm_staffer::CardNumberClick()
{
    TLock_Make card;
    // Only result 1 counts as a card read; every other code is shown as the encoder's text for it.
    const int code = LibraryCardEncoder().readCard(card);
    if (code != 1) {
        inform(EncoderResultText(code), NoticeError);
        return;
    }
    // setText does not emit textEdited, so the edit is started explicitly before the number is
    // filled in.
    startEditing();
    // The card number is the first four words of the card's Rom, written as hex.
    ui->edtCardNumber->setText(CardNumber::RomToHex(std::span<const quint16>(card.Rom.data(), 4)));
    updateControls();
}

void Tfrm_staffer::DeptClick()
{
    Tfrm_dept::Execute(this);
    // Department names may have changed in the editor; reloading keeps the chosen department when
    // it still exists.
    loadDepartments();
}

void Tfrm_staffer::AddPhotoClick()
{
    const QString path = PersonPhoto::chooseFile(this);
    if (!path.isEmpty())
        loadPhotoFile(path);
}

void Tfrm_staffer::CameraClick()
{
    if (!SharedWindows().takePhoto)
        return;
    // An empty path means no photo was taken, and nothing changes.
    const QString path = SharedWindows().takePhoto(this);
    if (!path.isEmpty())
        loadPhotoFile(path);
}

void Tfrm_staffer::loadPhotoFile(const QString &path)
{
    const QImage image = PersonPhoto::read(path);
    // An unreadable file leaves the current photo and the editor state as they were.
    if (image.isNull()) {
        inform(VelText("Personnel", "PhotoUnreadable", {path}));
        return;
    }
    // The edit starts before FPhoto changes, so the new image belongs to the pending edit.
    startEditing();
    FPhoto = image;
    PersonPhoto::show(ui->imgPhoto, FPhoto);
    updateControls();
}

void Tfrm_staffer::DelPhotoClick()
{
    startEditing();
    // An empty byte array replaces the shown photo; updateControls then re-evaluates the
    // delete-photo button from FPhoto.
    showPhoto(QByteArray());
    updateControls();
}

void Tfrm_staffer::AddRoomClick()
{
    const int id = currentStafferId();
    if (id == 0)
        return;
    QList<TStaffRoomChoice> rooms;
    try {
        // On a read error, the chooser is not opened.
        rooms = FService->roomChoices(id);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return;
    }
    Tfrm_roomlist chooser(rooms, this);
    if (chooser.exec() != QDialog::Accepted)
        return;
    // A message appears only on failure; the rights list is reloaded in either case.
    stored(FService->addRights(id, chooser.request()));
    loadRights();
}

void Tfrm_staffer::DelRoomClick()
{
    const int id = currentStafferId();
    QList<int> rooms;
    // Each checked row contributes the room number kept in its UserRole data.
    for (int i = 0; i < ui->lvStafferRoom->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->lvStafferRoom->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            rooms << item->data(0, Qt::UserRole).toInt();
    }
    if (id == 0 || rooms.isEmpty())
        return;
    stored(FService->deleteRights(id, rooms));
    loadRights();
}

void Tfrm_staffer::DownClick()
{
    const int id = currentStafferId();
    if (id == 0 || ui->edtCardNumber->text().trimmed().isEmpty())
        return;
    try {
        // Only database errors are reported here; the progress of the download arrives later
        // through CommandNotice.
        FService->download(id);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
}

void Tfrm_staffer::CommandNotice(const TNetworkCommandNotice &notice)
{
    const QString text = FService->progressText(notice);
    // An empty progress text leaves the status line as it was.
    if (!text.isEmpty())
        ui->Panel10->setText(text);
    // Batch results open a results window only when the list is non-empty.
    if (notice.message == CommandNotice::CardBatchResults && !notice.results.isEmpty())
        Tfrm_waitmakecard::ShowBatchResults(this, notice.results);
}
