/*
 * Lets an operator delete old stays, issued cards and door records up to a chosen day. Execute
 * checks the clearing right before the dialog opens, and ClearClick checks it again. ClearClick
 * reads the three boxes and the day into one choice. It counts the matching rows and shows the
 * counts in a question, then clears only after a yes. Both the failure types that OldDataClearing
 * may throw are logged and reported the same way.
 */
#include "records/dialogs/OldDateClear_From.h"
#include "ui_OldDateClear_From.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/MessageBoxes.h"
#include "hotel/ServiceRights.h"

namespace {

QString text(const char *key, const QVariantList &args = {}) { return VelText("OldDateClear_From", key, args); }

}

TOldDateClear_From::TOldDateClear_From(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TOldDateClear_From), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    // The day starts seven days before today, so a click without changes keeps the last week.
    ui->LeaveTime->setDate(QDate::currentDate().addDays(-7));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TOldDateClear_From::ClearClick);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

TOldDateClear_From::~TOldDateClear_From() = default;

void TOldDateClear_From::Execute(QWidget *parent)
{
    // The right is checked before the form is built, so an operator without it never sees the
    // dialog.
    if (!OldDataClearing::mayClear(LockSystemInfo.GroupID)) {
        InformBox(parent, text("NotAllowed"));
        return;
    }
    TOldDateClear_From form(parent);
    form.exec();
}

TOldDataChoice TOldDateClear_From::Choice() const
{
    return {ui->CheckBox1->isChecked(), ui->CheckBox2->isChecked(), ui->CheckBox3->isChecked(), ui->LeaveTime->date()};
}

void TOldDateClear_From::ClearClick()
{
    // The right is checked again where the rows go.
    if (!OldDataClearing::mayClear(LockSystemInfo.GroupID)) {
        inform(text("NotAllowed"));
        return;
    }
    const TOldDataChoice choice = Choice();
    // With no kind ticked there is nothing to count or delete, so neither service call is made.
    if (!choice.stays && !choice.issuedCards && !choice.doorRecords) {
        inform(text("NothingChosen"), NoticeInformation);
        return;
    }
    OldDataClearing clearing(FDb);
    try {
        // Counting comes first so the question can show how many rows of each kind would go.
        const TOldDataCounts counts = clearing.count(choice);
        const QString question = VelLang.GetValue(TextClearOldData) + u'\n'
                                 + text("Counts", {counts.stays, counts.issuedCards, counts.doorRecords});
        if (!ask(question, NoticeError))
            return;
        // The reported numbers are the ones clear returns, not the earlier counts, so rows that
        // changed in between are reflected.
        const TOldDataCounts cleared = clearing.clear(choice);
        inform(VelLang.GetValue(TextOldDataCleared) + u'\n'
                   + text("Counts", {cleared.stays, cleared.issuedCards, cleared.doorRecords}),
               NoticeInformation);
    } catch (const TServiceRefused &e) {
        // Refusal by the service and a database error are handled alike: logged with a common
        // prefix, then shown with the message.
        DebugLog.SaveError(QStringLiteral("Clearing old data: ") + e.message());
        inform(text("Failed", {e.message()}), NoticeError);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Clearing old data: ") + e.message());
        inform(text("Failed", {e.message()}), NoticeError);
    }
}
