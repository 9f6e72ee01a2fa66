/*
 * Keeps the known power switches in a list with a MAC-to-index hash, and drives one room's switch:
 * setters report only real changes, ApplyTiming() runs a one-second timer while the switch is on,
 * enabled and timed, and CheckExpiry() turns the switch off at its end time, writes the state back
 * to the shared items and asks for an off command.
 */
#include "frontdesk/RoomSwitch.h"

void TSwitchStateItems::AddDevice(const TSW_TimeInfo &info) { FindOrAddDevice(info); }

const TSW_TimeInfo *TSwitchStateItems::FindOrAddDevice(const TSW_TimeInfo &info)
{
    // One look into the index whether the MAC is known or not: a reload
    // makes thousands of switches.
    const qsizetype known = FIndexByMac.size();
    // operator[] adds an unknown MAC; an unchanged size means it was known and its entry is
    // returned, while a new switch returns nullptr.
    int &index = FIndexByMac[info.Mac];
    if (FIndexByMac.size() == known)
        return &FSwitchItem.at(index);
    index = int(FSwitchItem.size());
    FSwitchItem.append(info);
    return nullptr;
}

void TSwitchStateItems::Reserve(qsizetype more)
{
    FSwitchItem.reserve(FSwitchItem.size() + more);
    FIndexByMac.reserve(FIndexByMac.size() + more);
}

void TSwitchStateItems::DelDevice(const TSW_TimeInfo &info)
{
    const int i = indexOf(info.Mac);
    if (i < 0)
        return;
    FSwitchItem.removeAt(i);
    // Removal shifts every later index down by one, so the hash is rebuilt from the list.
    FIndexByMac.clear();
    for (int n = 0; n < FSwitchItem.size(); ++n)
        FIndexByMac.insert(FSwitchItem.at(n).Mac, n);
}

std::optional<TSW_TimeInfo> TSwitchStateItems::FindSwitch(const QString &mac) const
{
    const int i = indexOf(mac);
    if (i < 0)
        return std::nullopt;
    return FSwitchItem.at(i);
}

void TSwitchStateItems::UpdataOperatorMode(const TSW_TimeInfo &info)
{
    const int i = indexOf(info.Mac);
    if (i < 0)
        return;
    TSW_TimeInfo &item = FSwitchItem[i];
    // Only the state and timing fields are copied; Mac stays the key.
    item.CommandState = info.CommandState;
    item.SwitchState = info.SwitchState;
    item.BegTime = info.BegTime;
    item.OperatorTime = info.OperatorTime;
    item.EndTime = info.EndTime;
    item.Enabled = info.Enabled;
}

TRoomSwitch::TRoomSwitch(int roomNo, const QString &mac, TSwitchStateItems *items, QObject *parent, ISwitchOwner *owner)
    : QObject(parent), FOwner(owner), FRoomNo(roomNo), FItems(items), FMac(mac)
{
}

TRoomSwitch::~TRoomSwitch() = default;

void TRoomSwitch::startTimer()
{
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setInterval(1000);
        connect(FTimer.get(), &QTimer::timeout, this, &TRoomSwitch::SwitchTimerTick);
    }
    FTimer->start();
}

void TRoomSwitch::stopTimer()
{
    if (FTimer)
        FTimer->stop();
}

void TRoomSwitch::changed()
{
    if (FOwner)
        FOwner->switchChanged(FRoomNo);
    emit Changed(FRoomNo);
}

void TRoomSwitch::setSwitchState(TSwitchState value)
{
    if (value == FSwitchState)
        return;
    FSwitchState = value;
    changed();
}

void TRoomSwitch::setCommandState(TCommandState value)
{
    if (value == FCommandState)
        return;
    FCommandState = value;
    changed();
}

void TRoomSwitch::setMCState(int value)
{
    if (value == FMCState)
        return;
    FMCState = value;
    changed();
}

void TRoomSwitch::setEnabled(bool value)
{
    if (value != FEnabled) {
        FEnabled = value;
        changed();
    }
    // Timing is applied even when enabled did not change, so a new begin or operator time takes
    // effect.
    ApplyTiming();
}

void TRoomSwitch::ApplyTiming()
{
    // A switch that is not on has no running time: its timer stops and its operator time goes to
    // 0.
    if (FSwitchState != ssON) {
        stopTimer();
        FOperatorTime = 0;
        return;
    }
    // Example: begun at 10:00 with 30 minutes, the end is 10:30.
    FEndTime = FBegTime.addSecs(qint64(FOperatorTime) * 60);
    if (FEnabled && FOperatorTime > 0)
        startTimer();
    else
        stopTimer();
}

TSW_TimeInfo TRoomSwitch::TimeInfo() const
{
    TSW_TimeInfo info;
    info.CommandState = FCommandState;
    info.SwitchState = FSwitchState;
    info.BegTime = FBegTime;
    info.OperatorTime = FOperatorTime;
    info.EndTime = FEndTime;
    info.Enabled = FEnabled;
    info.Mac = FMac;
    return info;
}

void TRoomSwitch::RestoreFrom(const TSW_TimeInfo &info)
{
    setCommandState(info.CommandState);
    setSwitchState(info.SwitchState);
    // Set directly without Changed; setEnabled() last applies the timing to all of them.
    FBegTime = info.BegTime;
    FOperatorTime = info.OperatorTime;
    FEndTime = info.EndTime;
    setEnabled(info.Enabled);
}

void TRoomSwitch::SwitchTimerTick() { CheckExpiry(QDateTime::currentDateTime()); }

void TRoomSwitch::CheckExpiry(const QDateTime &now)
{
    if (!TimerActive())
        return;
    if (now < FEndTime) {
        emit OnTimer();
        return;
    }
    // Off first, so a tick that comes while the command is on its way finds
    // nothing to do and the command goes out once.
    stopTimer();
    setSwitchState(ssOFF);
    FOperatorTime = 0;
    // setEnabled(false) also runs ApplyTiming(), which with the switch off keeps the timer
    // stopped.
    setEnabled(false);
    if (FItems)
        FItems->UpdataOperatorMode(TimeInfo());
    emit TimeFinish();
    const TSwitchCommand off{FRoomNo, FMac, 0, 0};
    if (FOwner)
        FOwner->switchCommandWanted(off);
    emit CommandWanted(off);
    emit OnTimer();
}
