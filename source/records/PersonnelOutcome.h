#pragma once

#include <QString>
#include <QVariantList>

// What came of storing an edit of the personnel editors: done, or why not,
// as a common message number or a named text of the section [Personnel].
struct TPersonnelOutcome {
    int text = -1;               // common message number; -1 none
    const char *key = nullptr;   // key in [Personnel]; null none
    QString detail;              // the database's message, for the debug log
    QVariantList args;           // what the [Personnel] text names (an operator's ID)

    bool ok() const { return text < 0 && !key; }
    static TPersonnelOutcome done() { return {}; }
    static TPersonnelOutcome refused(const char *key, const QVariantList &args = {}) { return {-1, key, {}, args}; }
    static TPersonnelOutcome problem(int text) { return {text, nullptr, {}, {}}; }
    // The database (or hashing) failed: the detail goes to the debug log; the
    // operator sees the common message `text`, else [Personnel] SaveFailed
    // with the detail.
    static TPersonnelOutcome failed(const QString &detail, int text = -1);

    // The text to show the operator; empty when done.
    QString message() const;
    // The icon of the box that shows it: information for a missing entry,
    // a warning for a refusal or a failure.
    int noticeFlags() const;
};
