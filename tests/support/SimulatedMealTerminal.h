#pragma once

// A meal terminal of our own for the tests: it keeps swipes, a clock, a
// terminal number, sectors and a card password as the device would, and
// can fail a record read or the erase on request.

#include "cards/MealTerminal.h"

#include <optional>

class SimulatedMealTerminal : public IMealTerminal {
public:
    // The device states of a reply the terminal did not give.
    static constexpr int NoReply = -1;
    static constexpr int Refused = 2;

    bool present = true;
    QList<TQv52Record> records;
    QDateTime clock = QDateTime(QDate(2024, 5, 1), QTime(7, 30, 0));
    int terminalNumber = 1;
    int hotelSector = 1, cardSector = 2;
    QString cardPassword;
    // The read of this record (0-based) fails with state NoReply.
    std::optional<int> failReadAt;
    // Erasing fails with state Refused.
    bool failClear = false;
    int clears = 0;

    bool HasHandset() const override { return present; }
    int DeviceState() const override { return FState; }
    QDateTime DeviceDateTime() override
    {
        answer(0);
        return clock;
    }
    int SetDeviceDateTime(const QDateTime &time) override;
    int Qv52ID() override
    {
        answer(0);
        return terminalNumber;
    }
    int SetQv52ID(int id) override;
    int RecordCount() override
    {
        answer(0);
        return int(records.size());
    }
    int ReadRecordToList(QList<TQv52Record> &list) override;
    int ClearRecord() override;
    int SetSector(int hotel, int card) override;
    int SetMifareCardPassword(const QString &password) override;

private:
    int answer(int state) { return FState = present ? state : NoReply; }
    int FState = 0;
};

// A swipe of room `room` at minute `minute` past 7:00 on 2024-05-01.
TQv52Record mealSwipe(int room, int minute, const QString &card = QStringLiteral("0A1B2C3D"));
