/*
 * Builds a refusal's message, preferring a language number, then a named catalogue text, then the
 * engine's error, and joins number lists for messages.
 */
#include "frontdesk/EditRefusal.h"

#include "core/Language.h"

QString RoomCatalogueText(const char *key, const QVariantList &args) { return VelText("RoomCatalogues", key, args); }

QString TEditRefusal::message() const
{
    if (text > 0)
        return VelLang.GetValue(text);
    if (key)
        return RoomCatalogueText(key, args);
    return dbError;
}

QString NumberList(const QList<int> &numbers, int shown)
{
    QStringList items;
    for (int n : numbers.mid(0, shown))
        items << QString::number(n);
    // Example: {5, 6, 7} with shown 2 gives "5, 6, ...".
    if (numbers.size() > shown)
        items << QStringLiteral("...");
    return items.join(QStringLiteral(", "));
}
