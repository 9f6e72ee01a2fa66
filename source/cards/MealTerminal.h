#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One card swipe stored on the meal terminal.
struct TQv52Record {
    QDateTime DateTime;
    int HandsetID = 0;   // terminal number
    int RoomNumber = 0;
    QString CardNumber;   // 8 hexadecimal digits
};

// The meal terminal (the second handheld model) as the meal-terminal dialog
// and its download use it. Every call returns the device state (0 done;
// the handheld state texts of the language object name the others) and
// leaves it in DeviceState(). The USB device implements it; tests use a
// simulated terminal.
class IMealTerminal {
public:
    virtual ~IMealTerminal() = default;

    virtual bool HasHandset() const = 0;
    virtual int DeviceState() const = 0;

    virtual QDateTime DeviceDateTime() = 0;
    virtual int SetDeviceDateTime(const QDateTime &time) = 0;
    virtual int Qv52ID() = 0;   // the terminal number; 0 when it could not be read
    virtual int SetQv52ID(int id) = 0;
    virtual int RecordCount() = 0;
    // Reads the stored swipes in order; stops at the first record that fails
    // (DeviceState() then says why) and returns the state.
    virtual int ReadRecordToList(QList<TQv52Record> &records) = 0;
    virtual int ClearRecord() = 0;
    virtual int SetSector(int hotelSector, int cardSector) = 0;
    // The hotel's Mifare card password: 8 hexadecimal digits.
    virtual int SetMifareCardPassword(const QString &password) = 0;
};
