#include "cards/CardWork.h"

#include "cards/EncoderMessages.h"
#include "core/NoticeSink.h"

TCardReusePrompts TCardPrompts::reuse(const QString &caption) const
{
    return {confirmReuse, confirmOverwrite, [show = inform, caption](int code) {
                if (show)
                    show(EncoderResultText(code), caption, NoticeError);
            }};
}
