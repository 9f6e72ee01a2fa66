/*
 * Asks the lock server to replace its device list, through the call that LockServerCalls holds,
 * and turns the reply into the operator's text. A successful reply gives the updated message; any
 * other reply gives a failure text built from its status, which is also saved to the debug log as
 * an error.
 */
#include "frontdesk/DeviceListUpdate.h"

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/TextNumbers.h"

namespace {
QString text(const char *key, const QVariantList &args = {}) { return VelText("LockServerCalls", key, args); }
}

QString LockServerFailureText(const TLockServerReply &reply)
{
    switch (reply.status) {
    case TLockServerReply::Done: return QString();
    case TLockServerReply::NotConnected: return text("NotConnected");
    case TLockServerReply::Refused: {
        const QString why = VelLang.ControlMsg(qint16(reply.result));
        // When the language file has no control message for the result code, the text shows only
        // the code.
        return why.isEmpty() ? text("RefusedCode", {reply.result}) : text("Refused", {why, reply.result});
    }
    case TLockServerReply::Failed: return text("Failed", {reply.detail});
    }
    return QString();
}

bool DeviceListUpdateOffered() { return IsNetworkEnabled() && bool(LockServerCalls::calls().replaceDeviceList); }

TDeviceListUpdate UpdateServerDeviceList()
{
    const auto &replace = LockServerCalls::calls().replaceDeviceList;
    // With no call wired, a default-constructed reply is used, and its status picks the text like
    // any other reply.
    const TLockServerReply reply = replace ? replace() : TLockServerReply{};
    if (reply.done())
        return {true, VelLang.GetValue(TextDeviceListUpdated)};
    const QString failure = text("DeviceListFailed", {LockServerFailureText(reply)});
    DebugLog.SaveError(failure);
    return {false, failure};
}
