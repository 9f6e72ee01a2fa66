/*
 * Wires a card service's prompts to this window: the reuse and overwrite confirmations share ask,
 * and notices reach inform.
 */
#include "cards/dialogs/CardDialog.h"

TCardPrompts TCardDialog::cardPrompts()
{
    TCardPrompts prompts;
    prompts.confirmReuse = prompts.confirmOverwrite = [this](const QString &text) { return ask(text); };
    prompts.inform = [this](const QString &text, const QString &caption, int icon) { inform(text, icon, caption); };
    return prompts;
}
