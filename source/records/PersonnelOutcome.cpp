#include "records/PersonnelOutcome.h"

#include "core/Language.h"

QString TPersonnelOutcome::message() const
{
    if (text >= 0)
        return VelLang.GetValue(text);
    if (key)
        return VelText("Personnel", key, {detail});
    return QString();
}
