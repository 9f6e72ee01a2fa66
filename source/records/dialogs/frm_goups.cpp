/*
 * Edits permission groups: a table of groups with name and explanation, and two tick pages, rights
 * and rooms, each with its own edit state. The name fields follow RecordEditorState (browse, add,
 * edit), while a page in editing locks the table, add, delete and the name fields until stored or
 * cancelled. Every write goes through PermissionGroupService and its outcome, and updateControls
 * derives every enabled state from the editor, the pages and the operator's rights. Reloading the
 * table sets FLoading, so GroupChanged runs once after the rows are in.
 */
#include "records/dialogs/frm_goups.h"
#include "ui_frm_goups.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/MessageBoxes.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <functional>

namespace {

// Sets each item's tick by its row index, from 0 to count - 1.
void setTicks(QListWidget *list, const std::function<bool(int)> &ticked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked(i) ? Qt::Checked : Qt::Unchecked);
}

// An item that may not be ticked gets no flags, so it shows disabled and the user cannot change
// it; its tick stays as setTicks left it.
void setTickable(QListWidget *list, const std::function<bool(int)> &tickable)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setFlags(tickable(i) ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
}

}

Tfrm_goups::Tfrm_goups(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_goups), FDb(ProgramConnection(db))
{
    // The second argument is true only when LockSystemInfo.NetWorkLock is 1.
    FService = std::make_unique<PermissionGroupService>(FDb, LockSystemInfo.NetWorkLock == 1);
    ui->setupUi(this);
    // Set after setupUi, as the pages hold its widgets; the lambdas below keep the pages'
    // addresses, which stay valid as members of the dialog.
    FRightsPage = {ui->clbMenuList, ui->cbxMenu, ui->btnEditRights, ui->btnCancelRights};
    FRoomsPage = {ui->clbRoomList, ui->cbxRoom, ui->btnEditRooms, ui->btnCancelRooms};
    connect(ui->btnAdd, &QPushButton::clicked, this, &Tfrm_goups::AddClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &Tfrm_goups::CancelClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &Tfrm_goups::DeleteClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    for (TickPage *page : {&FRightsPage, &FRoomsPage}) {
        connect(page->edit, &QPushButton::clicked, this, [this, page] { EditPageClick(*page); });
        connect(page->cancel, &QPushButton::clicked, this, [this, page] { CancelPageClick(*page); });
        connect(page->all, &QCheckBox::clicked, this, [this, page] { SelectAllClick(*page); });
    }
    // This signal also fires while loadGroups fills the table; FLoading makes GroupChanged ignore
    // those.
    connect(ui->dbgGroups, &QTableWidget::currentCellChanged, this, [this] { GroupChanged(); });
    // textEdited comes only from typing, not from setText in GroupChanged, so showing a row starts
    // no edit.
    connect(ui->edtGroupName, &QLineEdit::textEdited, this, &Tfrm_goups::startEditing);
    connect(ui->edtExplain, &QLineEdit::textEdited, this, &Tfrm_goups::startEditing);
    // Adding a group and renaming one are the writes of this editor; the
    // rights and rooms pages follow their own right per group.
    FEditor.setMayWrite(FService->rights().mayRenameGroup() || FService->rights().mayAddGroup());
    connect(&FEditor, &RecordEditorState::changed, this, &Tfrm_goups::updateControls);
    applyLanguage();
    // The lists are filled before the groups load, since loadTicks walks their rows.
    fillLists();
    loadGroups(0);
}

Tfrm_goups::~Tfrm_goups() = default;

void Tfrm_goups::Execute(QWidget *parent)
{
    // The rights are checked before the dialog is built, and the same connection is handed to it.
    const QSqlDatabase db = ProgramConnection(QSqlDatabase());
    if (!TPersonnelRights::loggedOn(db).mayManageGroups()) {
        InformBox(parent, VelText("Personnel", "NoRight"));
        return;
    }
    Tfrm_goups form(parent, db);
    form.exec();
}

void Tfrm_goups::fillLists()
{
    const QStringList names = VelLang.SystemMenu();
    const std::span<const TGroupRight> table = GroupRightTable();
    for (const TGroupRight &right : FService->offeredRights()) {
        // position is the right's index in the full GroupRightTable, or the table size when its
        // column is missing; names.value shows the column's field name wherever the names list has
        // no entry at that position.
        const auto position =
            std::find_if(table.begin(), table.end(), [&](const TGroupRight &r) { return r.column == right.column; })
            - table.begin();
        auto *item = new QListWidgetItem(names.value(position, Db::fieldName(right.column)), ui->clbMenuList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    QList<int> rooms;
    // A failed room read is logged and shown and the room list stays empty; the dialog still
    // opens.
    try {
        rooms = FService->rooms();
    } catch (const DbError &e) {
        showReadError(QStringLiteral("rooms"), e.message());
    }
    for (int room : rooms) {
        auto *item = new QListWidgetItem(QString::number(room), ui->clbRoomList);
        // The room number is kept in UserRole; loadTicks and roomTicks read it from there, not
        // from the text.
        item->setData(Qt::UserRole, room);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Reloads every group and makes the one with selectId current, or the first row when none has it.
// On a read error FGroups and the table keep their old rows and false is returned.
bool Tfrm_goups::loadGroups(int selectId)
{
    try {
        FGroups = FService->groups();
    } catch (const DbError &e) {
        return showReadError(QStringLiteral("groups"), e.message());
    }
    FLoading = true;
    // setRowCount drops surplus rows; setItem replaces the items of those kept.
    ui->dbgGroups->setRowCount(int(FGroups.size()));
    int row = 0;
    for (int i = 0; i < FGroups.size(); ++i) {
        ui->dbgGroups->setItem(i, 0, new QTableWidgetItem(FGroups[i].groupname));
        ui->dbgGroups->setItem(i, 1, new QTableWidgetItem(FGroups[i].explain));
        if (FGroups[i].ID == selectId)
            row = i;
    }
    // With no groups, -1 leaves no current cell, and GroupChanged then shows empty fields.
    ui->dbgGroups->setCurrentCell(FGroups.isEmpty() ? -1 : row, 0);
    FLoading = false;
    // Called here because the selection signals were ignored while FLoading was set.
    GroupChanged();
    return true;
}

int Tfrm_goups::currentGroupId() const
{
    const int row = ui->dbgGroups->currentRow();
    // 0 when no row is current or the row lies outside FGroups.
    return row >= 0 && row < FGroups.size() ? FGroups[row].ID : 0;
}

// false, with the selection unchanged, when the ID is not among the loaded groups; otherwise the
// selection signal runs GroupChanged.
bool Tfrm_goups::selectGroup(int groupId)
{
    for (int i = 0; i < FGroups.size(); ++i)
        if (FGroups[i].ID == groupId) {
            ui->dbgGroups->setCurrentCell(i, 0);
            return true;
        }
    return false;
}

// Leaving a row drops any page editing without storing, unticks both select-all boxes, reloads
// both pages for the new row and puts the editor back to browsing.
void Tfrm_goups::GroupChanged()
{
    if (FLoading)
        return;
    const int row = ui->dbgGroups->currentRow();
    const bool any = row >= 0 && row < FGroups.size();
    ui->edtGroupName->setText(any ? FGroups[row].groupname : QString());
    ui->edtExplain->setText(any ? FGroups[row].explain : QString());
    for (TickPage *page : {&FRightsPage, &FRoomsPage}) {
        page->editing = false;
        page->all->setChecked(false);
        loadTicks(*page);
    }
    FEditor.setHasRow(any);
    FEditor.browse();
    updateControls();
}

void Tfrm_goups::loadTicks(TickPage &page)
{
    // With groupId 0 (no row) no tick is set, but what may be ticked still follows what the
    // operator can grant.
    const int groupId = currentGroupId();
    try {
        // A tick may be taken away; one is added only where the operator
        // holds the right or room himself (the store refuses the others).
        if (&page == &FRightsPage) {
            const QList<bool> ticks = groupId ? FService->groupRights(groupId) : QList<bool>();
            const QList<bool> grantable = FService->grantableRights();
            setTicks(page.list, [&](int i) { return ticks.value(i, false); });
            // Example: right 3 ticked but not grantable stays tickable so it can be taken away;
            // right 5 neither ticked nor grantable is disabled. value(i, false) leaves rows past a
            // shorter list unticked.
            setTickable(page.list, [&](int i) { return ticks.value(i, false) || grantable.value(i, false); });
        } else {
            const QSet<int> rooms = groupId ? FService->limitedRooms(groupId) : QSet<int>();
            const std::optional<QSet<int>> grantable = FService->grantableRooms();
            const auto room = [&](int i) { return page.list->item(i)->data(Qt::UserRole).toInt(); };
            setTicks(page.list, [&](int i) { return rooms.contains(room(i)); });
            // When grantableRooms has no value, every room is tickable.
            setTickable(page.list,
                        [&](int i) { return rooms.contains(room(i)) || !grantable || grantable->contains(room(i)); });
        }
    } catch (const DbError &e) {
        // The page keeps whatever ticks it had before the failed read.
        showReadError(QStringLiteral("group %1").arg(groupId), e.message());
    }
}

void Tfrm_goups::startEditing()
{
    // Only the first keystroke while browsing asks for EditRow; later ones, and those while
    // adding, change nothing.
    if (FEditor.browsing())
        FEditor.request(RecordEditorState::EditRow);
}

void Tfrm_goups::updateControls()
{
    const TPersonnelRights rights = FService->rights();
    const bool browsing = FEditor.browsing();
    const int groupId = currentGroupId();
    const bool pageEditing = FRightsPage.editing || FRoomsPage.editing;
    // The add button doubles as save: Add while browsing, Save while adding or editing.
    ui->btnAdd->setText(VelLang.GetValue(browsing ? TextAdd : TextSave));
    ui->btnAdd->setEnabled(browsing
                               ? FEditor.isEnabled(RecordEditorState::AddRow) && rights.mayAddGroup() && !pageEditing
                               : FEditor.isEnabled(RecordEditorState::SaveRow));
    ui->btnCancel->setEnabled(FEditor.isEnabled(RecordEditorState::CancelRow));
    // Delete needs a real group, no page in editing and the right to delete this group.
    ui->btnDelete->setEnabled(FEditor.isEnabled(RecordEditorState::DeleteRow) && !pageEditing && groupId != 0
                              && rights.mayDeleteGroup(groupId));
    // The table is locked while a row or page is edited, so the selection cannot move away from
    // unsaved input.
    ui->dbgGroups->setEnabled(browsing && !pageEditing);
    ui->edtGroupName->setReadOnly(!rights.mayRenameGroup() || pageEditing);
    ui->edtExplain->setReadOnly(!rights.mayRenameGroup() || pageEditing);
    // A page can be opened only while browsing a group whose rights the operator may edit.
    const bool pagesOpen = browsing && groupId != 0 && rights.mayEditGroupRights(groupId);
    for (TickPage *page : {&FRightsPage, &FRoomsPage}) {
        page->list->setEnabled(page->editing);
        page->edit->setEnabled(pagesOpen);
        page->edit->setText(VelLang.GetValue(page->editing ? TextStorePage : TextEditPage));
        page->cancel->setEnabled(page->editing);
        page->all->setEnabled(pagesOpen && page->editing);
    }
}

// Two steps: while browsing it starts adding with cleared fields; otherwise it stores the add or
// the rename.
void Tfrm_goups::AddClick()
{
    if (FEditor.browsing()) {
        // When the right is missing or the editor refuses the request, nothing changes.
        if (!FService->rights().mayAddGroup() || !FEditor.request(RecordEditorState::AddRow))
            return;
        FRightsPage.all->setChecked(false);
        FRoomsPage.all->setChecked(false);
        ui->edtGroupName->clear();
        ui->edtExplain->clear();
        ui->edtGroupName->setFocus();
        return;
    }
    if (!FEditor.request(RecordEditorState::SaveRow))
        return;
    // addGroup gets this variable's address, so the reload below selects whatever ID it leaves
    // there; for a rename it is the group shown.
    int groupId = currentGroupId();
    const TPersonnelOutcome outcome =
        FEditor.state() == RecordEditorState::Add
            ? FService->addGroup(ui->edtGroupName->text(), ui->edtExplain->text(), &groupId)
            : FService->renameGroup(groupId, ui->edtGroupName->text(), ui->edtExplain->text());
    // On a refused change the editor stays in add or edit mode with the input kept.
    if (!stored(outcome)) {
        ui->edtGroupName->setFocus();
        return;
    }
    FEditor.browse();
    // The reload runs GroupChanged, which refills the fields from the stored rows.
    loadGroups(groupId);
}

void Tfrm_goups::CancelClick()
{
    // GroupChanged then refills the fields from FGroups for the current row, dropping typed input,
    // and reloads both pages.
    FEditor.request(RecordEditorState::CancelRow);
    GroupChanged();
}

void Tfrm_goups::DeleteClick()
{
    const int groupId = currentGroupId();
    // The same conditions as the button's enabled state are checked again before asking.
    if (groupId == 0 || !FService->rights().mayDeleteGroup(groupId) || !FEditor.isEnabled(RecordEditorState::DeleteRow))
        return;
    if (!ask(VelLang.GetValue(TextDeleteIrreversible), NoticeError, VelText("Personnel", "DeleteCaption")))
        return;
    if (stored(FService->deleteGroup(groupId)))
        loadGroups(0);
}

// The edit button toggles: the first click opens the page for ticking, the second stores its
// ticks. A refused store keeps the page in editing with the ticks as set.
void Tfrm_goups::EditPageClick(TickPage &page)
{
    const int groupId = currentGroupId();
    if (!page.editing) {
        if (!FService->rights().mayEditGroupRights(groupId))
            return;
        page.editing = true;
        updateControls();
        return;
    }
    // Rights go as one flag per listed right in list order; rooms as the numbers of the ticked
    // rooms only.
    const TPersonnelOutcome outcome = &page == &FRightsPage ? FService->storeRights(groupId, rightTicks())
                                                            : FService->storeRoomLimits(groupId, roomTicks());
    if (!stored(outcome))
        return;
    page.editing = false;
    // Reloading shows what the store kept.
    loadTicks(page);
    updateControls();
}

// Discards the page's changes by reloading the stored ticks.
void Tfrm_goups::CancelPageClick(TickPage &page)
{
    page.editing = false;
    page.all->setChecked(false);
    loadTicks(page);
    updateControls();
}

void Tfrm_goups::SelectAllClick(TickPage &page)
{
    const bool all = page.all->isChecked();
    // Tickable rows follow the box; disabled rows keep their tick, so select-all never changes a
    // row the operator may not change.
    setTicks(page.list, [&](int i) {
        return page.list->item(i)->flags().testFlag(Qt::ItemIsUserCheckable)
                   ? all
                   : page.list->item(i)->checkState() == Qt::Checked;
    });
}

// One entry per row of the rights list, in the order fillLists added them from offeredRights.
QList<bool> Tfrm_goups::rightTicks() const
{
    QList<bool> ticks;
    for (int i = 0; i < ui->clbMenuList->count(); ++i)
        ticks << (ui->clbMenuList->item(i)->checkState() == Qt::Checked);
    return ticks;
}

QList<int> Tfrm_goups::roomTicks() const
{
    QList<int> rooms;
    for (int i = 0; i < ui->clbRoomList->count(); ++i)
        if (ui->clbRoomList->item(i)->checkState() == Qt::Checked)
            rooms << ui->clbRoomList->item(i)->data(Qt::UserRole).toInt();
    return rooms;
}

bool Tfrm_goups::stored(const TPersonnelOutcome &outcome)
{
    if (!outcome.ok())
        inform(outcome.message(), outcome.noticeFlags());
    return outcome.ok();
}

// Logs and shows the error; returns false so loadGroups can return it directly.
bool Tfrm_goups::showReadError(const QString &what, const QString &message)
{
    DebugLog.SaveError(QStringLiteral("Permission groups: %1 not read: %2").arg(what, message));
    inform(message, NoticeError);
    return false;
}
