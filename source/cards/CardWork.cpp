#include "cards/CardWork.h"

#include "cards/EncoderMessages.h"
#include "core/NoticeSink.h"

void TCardPrompts::tell(const QString &text, int icon, const QString &caption) const
{
    if (inform)
        inform(text, caption, icon);
}

TCardReusePrompts TCardPrompts::reuse(const QString &caption) const
{
    return {confirmReuse, confirmOverwrite, [show = inform, caption](int code) {
                if (show)
                    show(EncoderResultText(code), caption, NoticeError);
            }};
}
