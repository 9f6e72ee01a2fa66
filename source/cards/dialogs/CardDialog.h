#pragma once

#include "cards/CardWork.h"
#include "core/dialogs/TranslatedDialog.h"

// A window that writes cards through a card service: the service's questions
// go to the window's own ask (OK/Cancel) and its notices to the window's own
// inform, so a test answering a window answers its card service too.
class TCardDialog : public TranslatedDialog {
    Q_OBJECT
public:
    using TranslatedDialog::TranslatedDialog;

protected:
    // The prompts of a card service working for this window. They call back
    // into the window: the service must not outlive it.
    TCardPrompts cardPrompts();
};
