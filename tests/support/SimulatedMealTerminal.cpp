/*
 * Emulates a meal terminal in memory for tests. Each call first sets the device state through
 * answer: NoReply when the terminal is absent, otherwise the given state. A call changes its
 * stored value only when that state is 0. Reading and erasing can be made to fail through
 * failReadAt and failClear.
 */
#include "support/SimulatedMealTerminal.h"

int SimulatedMealTerminal::SetDeviceDateTime(const QDateTime &time)
{
    if (answer(0) == 0)
        clock = time;
    return FState;
}

int SimulatedMealTerminal::SetQv52ID(int id)
{
    if (answer(0) == 0)
        terminalNumber = id;
    return FState;
}

int SimulatedMealTerminal::ReadRecordToList(QList<TQv52Record> &list)
{
    list.clear();
    if (answer(0) != 0)
        return FState;
    for (int i = 0; i < records.size(); ++i) {
        // The list keeps the records read before the failing one: with 5 records and failReadAt 2,
        // it holds 2 and the state is NoReply.
        if (failReadAt && *failReadAt == i)
            return answer(NoReply);
        list.append(records[i]);
    }
    return FState;
}

int SimulatedMealTerminal::ClearRecord()
{
    // Counted before the answer, so failed or unanswered erases count too.
    ++clears;
    if (answer(failClear ? Refused : 0) == 0)
        records.clear();
    return FState;
}

int SimulatedMealTerminal::SetSector(int hotel, int card)
{
    if (answer(0) == 0) {
        hotelSector = hotel;
        cardSector = card;
    }
    return FState;
}

int SimulatedMealTerminal::SetMifareCardPassword(const QString &password)
{
    // The device takes exactly 8 characters and sends nothing otherwise.
    if (password.size() != 8)
        return answer(3);
    if (answer(0) == 0)
        cardPassword = password;
    return FState;
}

TQv52Record mealSwipe(int room, int minute, const QString &card)
{
    // mealSwipe(101, 15) is 07:15 on 2024-05-01; minute must be 0–59 for a valid time.
    return {QDateTime(QDate(2024, 5, 1), QTime(7, minute, 0)), 1, room, card};
}
