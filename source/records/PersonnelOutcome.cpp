/*
 * Turns a personnel outcome into the text and icon shown to the operator, and logs each failure as
 * it is made.
 */
#include "records/PersonnelOutcome.h"

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/NoticeSink.h"

QString TPersonnelOutcome::message() const
{
    if (text >= 0)
        return VelLang.GetValue(text);
    if (key)
        return VelText("Personnel", key, args.isEmpty() ? QVariantList{detail} : args);
    return QString();
}

// Only a plain common message with no database detail gets the information icon.
int TPersonnelOutcome::noticeFlags() const { return text >= 0 && detail.isEmpty() ? NoticeInformation : NoticeWarning; }

TPersonnelOutcome TPersonnelOutcome::failed(const QString &detail, int text)
{
    DebugLog.SaveError(QStringLiteral("Personnel: ") + detail);
    return {text, text < 0 ? "SaveFailed" : nullptr, detail, {}};
}
