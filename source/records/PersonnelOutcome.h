#pragma once

#include <QString>

// What came of storing an edit of the personnel editors: done, or why not,
// as a common message number or a named text of the section [Personnel].
struct TPersonnelOutcome {
    int text = -1;               // common message number; -1 none
    const char *key = nullptr;   // key in [Personnel]; null none
    QString detail;              // the database's message, for the debug log

    bool ok() const { return text < 0 && !key; }
    static TPersonnelOutcome done() { return {}; }
    static TPersonnelOutcome refused(const char *key) { return {-1, key, {}}; }
    static TPersonnelOutcome problem(int text) { return {text, nullptr, {}}; }
    static TPersonnelOutcome failed(const QString &detail) { return {-1, "SaveFailed", detail}; }

    // The text to show the operator; empty when done.
    QString message() const;
};
