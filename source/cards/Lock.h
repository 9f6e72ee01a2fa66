#pragma once

#include "cards/EncoderLibrary.h"
#include "cards/LockMake.h"
#include "cards/LockTime.h"

#include <QSqlDatabase>
#include <QString>

#include <array>

// Shared blocks of the card dialogs, one each for the whole program.
//   DefaultCommonDoors: words 0-3 the default common-door mask bytes (from
//     [Default Common doors] D0-D3); the dialogs' working copy of a card's
//     Room words 8-12.
//   LiftData: the lift (common-data) block written after a card is made;
//     words 32-43 hold the lift rights chosen in the lift dialog.
//   LcdData: the display block with the holder's name.
// Neither block may carry one card's lift rights or name into the next card:
// write them with WriteLiftDataToCard / WriteHolderNameToCard, which start
// the next card from a cleared block.
extern std::array<quint16, 5> DefaultCommonDoors;
extern TCardBlock LiftData;
extern TCardBlock LcdData;

// Title of a card type from table cardtype; empty when there is none (or no database).
void GetCardTypeTitle(int ID, QString &Title, const QSqlDatabase &db);
QString GetCardTypeTitle(int ID, const QSqlDatabase &db);

// DefaultCommonDoors words 0-3 from Tessaryn.ini ([Default Common doors] D0-D3, default 0).
void ReadDefaultCommonDoors();
// Stores the words as the default common-door mask (signed integers, as
// they were always written) and in DefaultCommonDoors; false with the
// reason when the ini file could not be written.
bool WriteDefaultCommonDoors(const std::array<quint16, 4> &words, QString *error = nullptr);

// The card-data sector of the settings ([Config] Sector, default 1): the
// sector no lift or display block may be written to.
int CardDataSector();

// Writes the lift block to [Config] M1CommonDataSector. Returns 1 without
// writing when that sector is 0 or is the card-data sector, so a missing
// setting never fails a card. The caller's block is not changed.
int WriteCardCommonData(TCardBlock Data);

// Writes the display block (only when the settings' LockType is 4) to
// [Config] M1LCDDataSector when that sector lies in 1-14 and is not the
// card-data sector; otherwise 1 without writing.
int WriteCardLcdData(TCardBlock Data);

// Zeroes the card's lift block (LockType 4 only; 1 when there is nothing to do).
int ClearCardCommonData();

// Reads the card on the encoder into the record; the library's result (1 = read).
int ReadCardToLockMake(TLock_Make &LockMake);

// The display block for a holder: words 1-15 the first 15 UTF-16 code units
// of the name, every other word past word 0 zero.
void SetLcdHolderName(TCardBlock &block, const QString &holder);

// Writes the holder's name to the card (WriteCardLcdData) from a cleared
// LcdData; 1 without writing when the trimmed name is empty. LcdData is
// cleared again afterwards.
int WriteHolderNameToCard(const QString &holder);

// Writes LiftData to the card when the settings' Lift is 1 (result of
// WriteCardCommonData, else 1), then clears words 1-48 so the next card
// starts without this card's lift rights.
int WriteLiftDataToCard();

// Words 1-48 of LiftData to 0 (word 0 stays).
void ClearLiftData();

// Lift rights: four rows of (building, first floor, last floor) in LiftData words 32-43.
using TLiftRights = std::array<quint16, 12>;
TLiftRights LiftRights(const TCardBlock &block);
void SetLiftRights(TCardBlock &block, const TLiftRights &rights);

// The lift block of a card for one room (guest layout): the room, its
// building and floor, the card's validity and the lift rights.
TCardBlock GuestLiftBlock(int room, int building, int floor, const TLock_Make &card, const TLiftRights &rights);
