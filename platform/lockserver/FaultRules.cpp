/*
 * Turns fault descriptions into FaultRule values, taken either from a JSON control request or from
 * colon-separated command-line text, and keeps the rules in a list that is checked on each device
 * call. Both parsers end in makeRule, which checks the action name, checks that LockServerProtocol
 * knows the method, and normalises the device MAC. take walks the list in insertion order. It lets
 * a rule's after count pass calls through, then fires the rule and counts down its remaining uses.
 * toJson writes the rules back for Dump and Fault replies.
 */
#include "FaultRules.h"

#include "LockServerProtocol.h"

namespace {
namespace A = LockServerProtocol::FaultAction;

std::optional<FaultRule::Action> actionOf(const QString &name)
{
    if (name == QLatin1String(A::Refuse))
        return FaultRule::Action::Refuse;
    if (name == QLatin1String(A::Fail))
        return FaultRule::Action::Fail;
    if (name == QLatin1String(A::Drop))
        return FaultRule::Action::Drop;
    if (name == QLatin1String(A::Delay))
        return FaultRule::Action::Delay;
    return std::nullopt;
}

const char *nameOf(FaultRule::Action action)
{
    switch (action) {
    case FaultRule::Action::Refuse: return A::Refuse;
    case FaultRule::Action::Fail: return A::Fail;
    case FaultRule::Action::Drop: return A::Drop;
    case FaultRule::Action::Delay: return A::Delay;
    }
    return "";
}

std::optional<FaultRule> makeRule(const QString &method, const QString &mac, const QString &action, int times,
                                  std::optional<int> value, QString *error)
{
    const auto kind = actionOf(action);
    if (method.isEmpty() || !kind) {
        *error = QStringLiteral("a fault needs a method and one of the actions refuse, fail, drop, delay");
        return std::nullopt;
    }
    if (!LockServerProtocol::findMethod(method)) {
        *error = QStringLiteral("unknown method %1").arg(method);
        return std::nullopt;
    }
    FaultRule rule;
    rule.method = method;
    // "*" and an empty text both mean any device. Other MACs are trimmed and upper-cased, so the
    // case they were written in does not matter.
    rule.mac = mac == QLatin1String("*") ? QString() : mac.trimmed().toUpper();
    rule.action = *kind;
    rule.remaining = times;
    // One optional value fills both fields, and only the field the action uses matters. A refuse
    // without a value gives Result::Refused, and a delay without one gives DefaultFaultDelayMs.
    rule.code = value.value_or(LockServerProtocol::Result::Refused);
    rule.delayMs = value.value_or(LockServerProtocol::DefaultFaultDelayMs);
    if (rule.action == FaultRule::Action::Delay && rule.delayMs < 0) {
        *error = QStringLiteral("a delay cannot be negative");
        return std::nullopt;
    }
    return rule;
}
}

QJsonObject FaultRule::toJson() const
{
    QJsonObject o{{QLatin1String("method"), method},
                  {QLatin1String("mac"), mac},
                  {QLatin1String("action"), QLatin1String(nameOf(action))},
                  {QLatin1String("times"), remaining}};
    // times reports what is left, not what was asked for. after, code and delayMs appear only for
    // the rules where they apply.
    if (after > 0)
        o.insert(QLatin1String("after"), after);
    if (action == Action::Refuse)
        o.insert(QLatin1String("code"), code);
    if (action == Action::Delay)
        o.insert(QLatin1String("delayMs"), delayMs);
    return o;
}

std::optional<FaultRule> FaultRule::fromJson(const QJsonObject &args, QString *error)
{
    const QString action = args.value(QLatin1String("action")).toString();
    std::optional<int> value;
    // The value comes from delayMs for a delay and from code for every other action, including
    // fail and drop, which do not use it.
    const char *valueName = action == QLatin1String(A::Delay) ? "delayMs" : "code";
    if (args.contains(QLatin1String(valueName)))
        value = args.value(QLatin1String(valueName)).toInt();
    auto rule = makeRule(args.value(QLatin1String("method")).toString(), args.value(QLatin1String("mac")).toString(),
                         action, args.value(QLatin1String("times")).toInt(1), value, error);
    if (rule) {
        rule->after = args.value(QLatin1String("after")).toInt(0);
        if (rule->after < 0) {
            *error = QStringLiteral("\"after\" cannot be negative");
            return std::nullopt;
        }
    }
    return rule;
}

std::optional<FaultRule> FaultRule::fromText(const QString &text, QString *error)
{
    // For example, M:*:delay:2:500 delays M by 500 ms for any device, twice, and M::fail fails M
    // once for any device.
    const QStringList parts = text.split(u':');
    if (parts.size() < 3 || parts.size() > 5) {
        *error = QStringLiteral("a fault is METHOD:MAC:ACTION[:TIMES[:VALUE]], not %1").arg(text);
        return std::nullopt;
    }
    bool ok = true;
    const int times = parts.size() > 3 ? parts[3].toInt(&ok) : 1;
    std::optional<int> value;
    if (ok && parts.size() > 4)
        value = parts[4].toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("TIMES and VALUE of a fault are whole numbers: %1").arg(text);
        return std::nullopt;
    }
    return makeRule(parts[0], parts[1], parts[2], times, value, error);
}

std::optional<FaultRule> FaultRules::take(const QString &method, const QString &mac)
{
    for (int i = 0; i < FRules.size(); ++i) {
        FaultRule &rule = FRules[i];
        if (rule.method != method || (!rule.mac.isEmpty() && rule.mac != mac))
            continue;
        // A rule that is still counting down its after calls consumes this call without firing,
        // and later matching rules are not tried.
        if (rule.after > 0) {
            --rule.after;
            return std::nullopt;
        }
        const FaultRule fired = rule;
        // The copy is taken before the count goes down. A remaining of 0 or less never reaches
        // removal, so that rule fires on every match until the rules are cleared.
        if (rule.remaining > 0 && --rule.remaining == 0)
            FRules.removeAt(i);
        return fired;
    }
    return std::nullopt;
}

QJsonArray FaultRules::toJson() const
{
    QJsonArray list;
    for (const FaultRule &rule : FRules)
        list.append(rule.toJson());
    return list;
}
