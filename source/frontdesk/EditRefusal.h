#pragma once

#include <QString>
#include <QVariantList>

// Why a catalogue or room row was not stored or deleted: a message number of
// the language file, a named text of the [RoomCatalogues] section, or the
// engine's own error. field names the column whose edit should take the
// focus (empty when none).
struct TEditRefusal {
    int text = 0;
    const char *key = nullptr;
    QVariantList args;
    QString field;
    QString dbError;

    bool refused() const { return text > 0 || key || !dbError.isEmpty(); }
    QString message() const;

    static TEditRefusal none() { return {}; }
    static TEditRefusal number(int text, const QString &field = QString()) { return {text, nullptr, {}, field, {}}; }
    static TEditRefusal named(const char *key, const QVariantList &args = {}, const QString &field = QString())
    {
        return {0, key, args, field, {}};
    }
    static TEditRefusal engine(const QString &error) { return {0, nullptr, {}, {}, error}; }
};

// The named texts of the room catalogues and the room editor.
QString RoomCatalogueText(const char *key, const QVariantList &args = {});

// At most `shown` numbers joined by ", ", then "..." when there are more.
QString NumberList(const QList<int> &numbers, int shown = 10);
