/*
 * Shows the refusal text for the batch's places in a box; an empty text shows nothing.
 */
#include "network/dialogs/WaitingOperations.h"

#include "core/CommandRefusals.h"
#include "core/Language.h"
#include "core/NoticeSink.h"
#include "core/dialogs/MessageBoxes.h"

void ShowWaitingOperations(QWidget *parent, const TWaitMakeCardList &operations)
{
    const QString text = TCommandRefusals::RefusalText(TCommandRefusals::Places(operations));
    if (text.isEmpty())
        return;
    InformBox(parent, text);
}
