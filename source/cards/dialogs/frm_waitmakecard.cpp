/*
 * Shows waiting card operations in a seven-column model, in one of two modes chosen by FResults.
 * When FResults is empty, rows come from the waiting-card table through WaitingCardOperations and
 * can be run again or dropped. When it is set, a batch's outcome is shown read-only. FRowIds maps
 * model rows to table ids, SelectedIds turns the selection into ids, and every action ends with
 * FillList. Command notices update the status line, store failure codes per OperationKey in
 * FCauses, and gather refusing places in FRefused until the last command ends.
 */
#include "cards/dialogs/frm_waitmakecard.h"
#include "ui_frm_waitmakecard.h"

#include "cards/Lock.h"
#include "hotel/CommandFollower.h"
#include "hotel/CommandRefusals.h"
#include "hotel/ServiceRights.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>
#include <set>

namespace {

// Made as the program loads, so that the hook is listed before the wiring.
TWaitingListHooks waitingListHooks;

// This is the translation section for this window's own messages. text() falls back to the English
// it is given.
const QString Section = QStringLiteral("frm_waitmakecard");

QString text(const QString &key, const QString &fallback) { return SectionText(Section, key, fallback); }

// The card number shown: the card's own when the row knows it, else the
// number the lock knows as eight hexadecimal digits (0 when it is none).
QString cardNumberText(const TGuestInfo &operation)
{
    if (!operation.CardRom.isEmpty())
        return operation.CardRom;
    bool ok = false;
    // A number that does not parse is shown as 00000000. For example, Rom "255" gives "000000FF".
    const qulonglong number = operation.Rom.trimmed().toULongLong(&ok);
    return QStringLiteral("%1").arg(ok ? number : 0, 8, 16, QLatin1Char('0')).toUpper();
}

}

Tfrm_waitmakecard::Tfrm_waitmakecard(QWidget *parent, const QSqlDatabase &db, INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_waitmakecard), FDb(ProgramConnection(db)), FOperations(FDb, network)
{
    ui->setupUi(this);
    // The seven columns are in the order AddLine fills its cells.
    FModel = new QStandardItemModel(0, 7, this);
    FModel->setHorizontalHeaderLabels({QStringLiteral("房号"), QStringLiteral("卡号"), QStringLiteral("卡类型"),
                                       QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("操作"),
                                       QStringLiteral("结果")});
    ui->ListView1->setModel(FModel);
    // The list's pop-up menu runs the chosen rows again too.
    ui->ListView1->addAction(ui->MenuItem55);
    connect(ui->MenuItem55, &QAction::triggered, this, [this] { btnExecuteClick(); });
    connect(ui->btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
    connect(ui->ReadCard_Bt, &QPushButton::clicked, this, [this] { ReadCard_BtClick(); });
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    FOperations.setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    applyLanguage();
    // No batch list is set yet, so this first fill reads the table.
    FillList();
}

Tfrm_waitmakecard::~Tfrm_waitmakecard() = default;

void Tfrm_waitmakecard::SetWaitMakeCardList(const TWaitMakeCardList &operations)
{
    // Switches to batch mode. With FRowIds left empty, SelectedIds would find nothing, so the run
    // and delete controls are hidden.
    FResults = operations;
    ui->btnExecute->hide();
    ui->MenuItem55->setVisible(false);
    ui->ReadCard_Bt->hide();
    FillList();
}

void Tfrm_waitmakecard::AddWaitMakeCardList(const TWaitMakeCardList &operations)
{
    if (!FResults) {
        // The table holds the batch's operations that wait: read it again.
        FillList();
        return;
    }
    // An operation shown already shows its latest outcome; the others are added.
    for (const TGuestInfo &operation : operations) {
        // Entries are matched by OperationKey (room, Mac, card number and add or delete), so a
        // resent operation replaces its earlier outcome instead of adding a second row.
        const QString key = OperationKey(operation);
        const auto shown = std::find_if(FResults->begin(), FResults->end(),
                                        [&key](const TGuestInfo &line) { return OperationKey(line) == key; });
        if (shown != FResults->end())
            *shown = operation;
        else
            FResults->append(operation);
    }
    FillList();
}

Tfrm_waitmakecard *Tfrm_waitmakecard::OpenWindow()
{
    // Only a visible instance counts.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *open = qobject_cast<Tfrm_waitmakecard *>(window); open && open->isVisible())
            return open;
    return nullptr;
}

void Tfrm_waitmakecard::FillList()
{
    // Rows and ids are cleared together, which keeps FRowIds[i] matched to model row i.
    FModel->removeRows(0, FModel->rowCount());
    FRowIds.clear();
    if (FResults) {
        for (const TGuestInfo &operation : std::as_const(*FResults))
            AddLine(operation);
    } else {
        try {
            // A failing load shows its message in the status line and leaves the list empty.
            for (const TWaitingCardOperation &row : FOperations.Load()) {
                FRowIds << row.id;
                AddLine(row.info);
            }
        } catch (const DbError &e) {
            ui->pl2->setText(e.message());
        }
    }
    ui->ListView1->resizeColumnsToContents();
    // "Waiting for messages" only while a command runs; an empty list says so.
    ui->Label1->setVisible(FOperations.commandsRunning() > 0);
    // A text already in the status line, such as a load error, is not overwritten by the
    // empty-list message.
    if (FModel->rowCount() == 0 && FOperations.commandsRunning() == 0 && ui->pl2->text().isEmpty())
        ui->pl2->setText(VelLang.GetValue(TextNothingWaiting));
    // A row is always chosen, so "Run again" and Delete act on something seen.
    if (FModel->rowCount() > 0 && !ui->ListView1->currentIndex().isValid()) {
        ui->ListView1->setCurrentIndex(FModel->index(0, 0));
        ui->ListView1->selectRow(0);
    }
}

void Tfrm_waitmakecard::AddLine(const TGuestInfo &operation)
{
    // A room number of 0 or less means a door-only operation, placed by its trimmed Mac.
    const QString place = operation.RoomNo > 0 ? TCommandRefusals::RoomPlace(operation.RoomNo)
                                               : TCommandRefusals::DoorPlace(operation.Mac.trimmed());
    // A row of the table waits: it is a failed operation until run again.
    const bool done = FResults && operation.IssusStaus == 1;
    QList<QStandardItem *> line;
    // Cell order: place, card number, card kind, start, end, add or delete, result. In table mode
    // every row's result is a failure text.
    for (const QString &cell :
         {place, cardNumberText(operation), WaitingCardOperations::KindTitle(operation, FDb),
          SqlDate::toText(operation.StartTime), SqlDate::toText(operation.EndTime),
          VelLang.GetValue(operation.cardstatus == WaitingCardStatus::Add ? TextAddCard : TextDeleteCard),
          done ? VelLang.GetValue(TextSucceeded) : FailureText(operation)}) {
        // A text wider than its column is read whole in the cell's tip.
        auto *item = new QStandardItem(cell);
        item->setToolTip(cell);
        line << item;
    }
    FModel->appendRow(line);
}

QString Tfrm_waitmakecard::OperationKey(const TGuestInfo &operation)
{
    // For example, room 101, Mac " ab12 " and Rom "55" give "101|AB12|55|" followed by the
    // cardstatus value.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(operation.RoomNo)
        .arg(operation.Mac.trimmed().toUpper(), operation.Rom.trimmed())
        .arg(operation.cardstatus);
}

QString Tfrm_waitmakecard::FailureText(const TGuestInfo &operation) const
{
    // In batch mode the row carries its own code. In table mode only causes learnt by this window
    // are known, and any other row gets 0.
    const int code = FResults ? operation.FailureCode : FCauses.value(OperationKey(operation), 0);
    // Positive codes are lock refusals shown with their number. Negative codes show their cause
    // only, and 0 gives the plain failure text.
    if (code > 0)
        return VelFormat(VelLang.GetValue(TextRefusedByLock), {CommandFailureText(code), code});
    if (code < 0)
        return VelFormat(VelLang.GetValue(TextFailedBecause), {CommandFailureText(code)});
    return VelLang.GetValue(TextFailed);
}

QList<int> Tfrm_waitmakecard::SelectedIds() const
{
    // The set keeps the rows sorted and unique.
    std::set<int> rows;
    for (const QModelIndex &index : ui->ListView1->selectionModel()->selectedRows())
        rows.insert(index.row());
    // With nothing selected, the current row still counts.
    if (rows.empty() && ui->ListView1->currentIndex().isValid())
        rows.insert(ui->ListView1->currentIndex().row());
    QList<int> ids;
    // Rows beyond FRowIds give no id. In batch mode FRowIds is empty, so the result is always
    // empty.
    for (int row : rows)
        if (row < FRowIds.size())
            ids << FRowIds.at(row);
    return ids;
}

void Tfrm_waitmakecard::btnExecuteClick()
{
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty()) {
        inform(VelLang.GetValue(TextChooseRowsToRun), NoticeInformation);
        return;
    }
    // A new run collects refusing places afresh, because the final line names only this run's
    // places.
    FRefused.clear();
    ui->pl2->clear();
    {
        try {
            // Rerun reports whether operations went unsent and which ones are no longer valid.
            // Both warnings are joined into one box.
            const TWaitingRerun rerun = FOperations.Rerun(ids);
            QStringList lines;
            if (rerun.notSent)
                lines << text(QStringLiteral("NotSent"),
                              QStringLiteral("The lock server cannot be reached now; the operations still wait."));
            if (!rerun.notValid.isEmpty())
                lines << text(QStringLiteral("NotValid"),
                              QStringLiteral("A card that is no longer valid was not sent to its lock again; drop "
                                             "its line with Delete."));
            if (!lines.isEmpty())
                inform(lines.join(u'\n'), NoticeWarning);
        } catch (const TServiceRefused &e) {
            inform(e.message(), NoticeError);
        } catch (const DbError &e) {
            inform(e.message(), NoticeError);
        }
    }
    // Refills even after an error, so the list shows the table as it now stands.
    FillList();
}

// Drops the chosen table rows after an irreversible-delete question. With no row chosen, nothing
// happens.
void Tfrm_waitmakecard::ReadCard_BtClick()
{
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty() || !ask(VelLang.GetValue(TextDeleteIrreversible)))
        return;
    try {
        FOperations.Drop(ids);
    } catch (const TServiceRefused &e) {
        inform(e.message(), NoticeError);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    FillList();
    // After the refill, focus and the current row return to the list's first row, if any remains.
    ui->ListView1->setFocus();
    if (FModel->rowCount() > 0)
        ui->ListView1->setCurrentIndex(FModel->index(0, 0));
}

void Tfrm_waitmakecard::CommandNotice(const TNetworkCommandNotice &notice)
{
    // The progress line is built from the notice, with step texts for adding and deleting and the
    // places refused under this notice's ticket.
    const QString line =
        CommandProgressText(notice,
                            {{CommandNotice::CardAddStep, TextSendingCard, TextCardSent, QString()},
                             {CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded, QString()}},
                            FOperations.refused(notice.ticket));
    // For batch results, each operation not done (IssusStaus 0) stores its failure code under its
    // key for FailureText. Each refusing place is added to FRefused only once.
    if (notice.message == CommandNotice::CardBatchResults) {
        for (const TGuestInfo &operation : notice.results)
            if (operation.IssusStaus == 0)
                FCauses.insert(OperationKey(operation), operation.FailureCode);
        for (const QString &place : TCommandRefusals::Places(notice.results))
            if (!FRefused.contains(place))
                FRefused << place;
    }
    if (!line.isEmpty())
        ui->pl2->setText(line);
    // Run again and Delete are disabled while any command is still running.
    const bool idle = FOperations.commandsRunning() == 0;
    ui->btnExecute->setEnabled(idle);
    ui->ReadCard_Bt->setEnabled(idle);
    if (notice.message == CommandNotice::CommandEnded) {
        // The last command of the run ends: its line names every place of
        // the run that refused, not only those of the last command.
        if (idle && !FRefused.isEmpty())
            ui->pl2->setText(TCommandRefusals::RefusalText(FRefused));
        // Every ended command refreshes the list, because rows it closed or wrote may have
        // changed.
        FillList();
    }
}

void Tfrm_waitmakecard::done(int result)
{
    // Nothing the command thread still reports may reach a closed window;
    // the rows it closes or writes are in the table for the next opening.
    FOperations.Detach();
    TranslatedDialog::done(result);
}

void Tfrm_waitmakecard::ShowWaitingCards(QWidget *parent)
{
    Tfrm_waitmakecard form(parent);
    form.exec();
}

// One static hook set is shared by every window.
TWaitingListHooks &Tfrm_waitmakecard::Hooks() { return waitingListHooks; }

void Tfrm_waitmakecard::ShowBatchResults(QWidget *parent, const TWaitMakeCardList &operations)
{
    // Does nothing while the hook is unset.
    if (Hooks().showBatchResults)
        Hooks().showBatchResults(parent, operations);
}

void Tfrm_waitmakecard::ShowWaitingOperations(QWidget *parent, const TWaitMakeCardList &operations)
{
    // If the batch names no place that refused, no window is shown at all.
    if (TCommandRefusals::Places(operations).isEmpty())
        return;
    // One list: an open one takes the batch's new entries.
    if (Tfrm_waitmakecard *open = OpenWindow()) {
        open->AddWaitMakeCardList(operations);
        return;
    }
    // Otherwise a new modal window shows the batch in read-only mode.
    Tfrm_waitmakecard form(parent);
    form.SetWaitMakeCardList(operations);
    form.exec();
}
