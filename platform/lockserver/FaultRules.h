#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Faults the server is told to inject: refuse, fail, drop or delay a method
// for one device (or any device) a number of times.
struct FaultRule {
    enum class Action { Refuse, Fail, Drop, Delay };
    QString method;
    QString mac;   // upper case; empty = any device
    Action action = Action::Refuse;
    int remaining = 1;   // 0 or less: every time until cleared
    int after = 0;       // calls let through before the rule first fires (a device failing midway)
    int code = 0;        // refuse: the result to give
    int delayMs = 0;     // delay: how long

    QJsonObject toJson() const;
    // From a Fault control request (optional "after": calls let through first).
    static std::optional<FaultRule> fromJson(const QJsonObject &args, QString *error);
    // From the command line: METHOD:MAC:ACTION[:TIMES[:VALUE]], MAC may be
    // empty or "*"; VALUE is the code (refuse) or the milliseconds (delay).
    static std::optional<FaultRule> fromText(const QString &text, QString *error);
};

class FaultRules {
public:
    void add(const FaultRule &rule) { FRules.append(rule); }
    void clear() { FRules.clear(); }
    // The first rule for this call, counted as fired; nullopt when none.
    std::optional<FaultRule> take(const QString &method, const QString &mac);
    QJsonArray toJson() const;

private:
    QList<FaultRule> FRules;
};
