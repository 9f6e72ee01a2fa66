#include "WaitingOperations.h"

#include "CommandRefusals.h"
#include "Language.h"
#include "MessageBoxNoticeSink.h"
#include "NoticeSink.h"

#include <QMessageBox>

void ShowWaitingOperations(QWidget *parent, const TWaitMakeCardList &operations)
{
    const QString text = TCommandRefusals::RefusalText(TCommandRefusals::Places(operations));
    if (text.isEmpty())
        return;
    QMessageBox box(NoticeBoxIcon(NoticeWarning), VelLang.GetValue(0), text, QMessageBox::Ok, parent);
    box.exec();
}
