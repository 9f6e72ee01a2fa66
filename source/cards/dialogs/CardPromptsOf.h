#pragma once

#include "cards/CardWork.h"
#include "core/dialogs/TranslatedDialog.h"

// The prompts of a card service working for a window: the service's
// questions go to the window's own ask (OK/Cancel) and its notices to the
// window's own inform, so a test answering a window answers its card service
// too. They call back into the window: the service must not outlive it.
inline TCardPrompts CardPromptsOf(TranslatedDialog &window)
{
    TCardPrompts prompts;
    prompts.confirmReuse = prompts.confirmOverwrite = [&window](const QString &text) { return window.ask(text); };
    prompts.inform = [&window](const QString &text, const QString &caption, int icon) {
        window.inform(text, icon, caption);
    };
    return prompts;
}
