#pragma once

#include "hotel/RoomDevices.h"
#include "frontdesk/Room.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

// The list of power-switch timings, one per switch MAC (compared exactly).
class TSwitchStateItems {
public:
    // Appends unless a record with the same MAC is already there.
    void AddDevice(const TSW_TimeInfo &info);
    // The record with the MAC of info; when there is none, adds info and
    // returns null. Valid until the list changes.
    const TSW_TimeInfo *FindOrAddDevice(const TSW_TimeInfo &info);
    // Room for this many more records.
    void Reserve(qsizetype more);
    // Removes the first record with the MAC of info.
    void DelDevice(const TSW_TimeInfo &info);
    std::optional<TSW_TimeInfo> FindSwitch(const QString &mac) const;
    // Copies everything but the MAC into the record with the MAC of info.
    void UpdataOperatorMode(const TSW_TimeInfo &info);
    int DeviceCount() const { return FSwitchItem.size(); }

private:
    int indexOf(const QString &mac) const { return FIndexByMac.value(mac, -1); }
    QList<TSW_TimeInfo> FSwitchItem;
    QHash<QString, int> FIndexByMac;   // first record of each MAC
};

// Who keeps a room's switch hears of it directly, before the signals: a
// hotel has thousands of switches, and two connections each would cost
// every reload that makes them.
class ISwitchOwner {
public:
    virtual void switchChanged(int roomNo) = 0;
    virtual void switchCommandWanted(const TSwitchCommand &command) = 0;

protected:
    ~ISwitchOwner() = default;
};

// The network power switch of one room with its one-second timer. Lives on
// the user-interface thread; every change arrives there.
class TRoomSwitch : public QObject {
    Q_OBJECT
public:
    TRoomSwitch(int roomNo, const QString &mac, TSwitchStateItems *items, QObject *parent = nullptr,
                ISwitchOwner *owner = nullptr);
    ~TRoomSwitch() override;

    int RoomNo() const { return FRoomNo; }
    const QString &Mac() const { return FMac; }
    QDateTime EndTime() const { return FEndTime; }
    QDateTime BegTime() const { return FBegTime; }
    int OperatorTime() const { return FOperatorTime; }
    int Circuitry1() const { return FCircuitry1; }
    int Circuitry2() const { return FCircuitry2; }
    int MCState() const { return FMCState; }
    int AlarmState() const { return FAlarmState; }
    const QString &CardNumber() const { return FCardNumber; }
    TSwitchState SwitchState() const { return FSwitchState; }
    TCommandState CommandState() const { return FCommandState; }
    bool Enabled() const { return FEnabled; }
    bool TimerActive() const { return FTimer && FTimer->isActive(); }

    void setEndTime(const QDateTime &value) { FEndTime = value; }
    void setBegTime(const QDateTime &value) { FBegTime = value; }
    void setOperatorTime(int minutes) { FOperatorTime = minutes; }
    void setCircuitry1(int value) { FCircuitry1 = value; }
    void setCircuitry2(int value) { FCircuitry2 = value; }
    void setAlarmState(int value) { FAlarmState = value; }
    void setCardNumber(const QString &value) { FCardNumber = value; }
    void setMac(const QString &value) { FMac = value; }
    // These three change what the cell shows.
    void setSwitchState(TSwitchState value);
    void setCommandState(TCommandState value);
    void setMCState(int value);
    // Set last, after SwitchState, OperatorTime and BegTime: every power-on
    // (on and enabled) takes its timing afresh, also when the switch was
    // already on; a power-on of 0 minutes never ends by itself.
    void setEnabled(bool value);

    // The timing as stored in the switch list.
    TSW_TimeInfo TimeInfo() const;
    // Takes a stored timing (after a reload); the end is computed again from
    // BegTime and OperatorTime.
    void RestoreFrom(const TSW_TimeInfo &info);

    // One tick of the timer at the given moment: ends a timed power-on that
    // is due. Does nothing while the timer is stopped.
    void CheckExpiry(const QDateTime &now);

signals:
    // Something the room's cell shows has changed.
    void Changed(int roomNo);
    // Every tick.
    void OnTimer();
    // A timed power-on has ended; the switch is already off.
    void TimeFinish();
    // The switch wants this command sent to the device.
    void CommandWanted(const TSwitchCommand &command);

private slots:
    void SwitchTimerTick();

private:
    void ApplyTiming();
    void startTimer();
    void stopTimer();
    void changed();

    // Made when first started: most switches never run a timed power-on.
    std::unique_ptr<QTimer> FTimer;
    ISwitchOwner *FOwner = nullptr;   // not owned; may be null
    int FRoomNo = 0;
    TSwitchStateItems *FItems = nullptr;   // not owned; may be null
    QDateTime FEndTime;
    int FOperatorTime = 0;
    int FCircuitry2 = 0;
    int FMCState = 0;
    int FCircuitry1 = 0;
    int FAlarmState = 0;
    QString FCardNumber;
    QString FMac;
    QDateTime FBegTime;
    TSwitchState FSwitchState = ssDisconnect;
    TCommandState FCommandState = csAutoOperator;
    bool FEnabled = false;
};
