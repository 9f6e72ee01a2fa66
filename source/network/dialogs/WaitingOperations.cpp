#include "network/dialogs/WaitingOperations.h"

#include "core/CommandRefusals.h"
#include "core/Language.h"
#include "core/NoticeSink.h"
#include "core/dialogs/MessageBoxNoticeSink.h"

#include <QMessageBox>

void ShowWaitingOperations(QWidget *parent, const TWaitMakeCardList &operations)
{
    const QString text = TCommandRefusals::RefusalText(TCommandRefusals::Places(operations));
    if (text.isEmpty())
        return;
    QMessageBox box(NoticeBoxIcon(NoticeWarning), VelLang.GetValue(0), text, QMessageBox::Ok, parent);
    box.exec();
}
