/*
 * Keeps the workstation's card extras: the default common doors in the ini file, and the common,
 * LCD and lift data blocks written to their own Mifare sectors through Encoder(). Each sector is
 * read from the ini's Config section on every call. A write is skipped, returning 1, when its
 * sector is unset or equals the lock data sector from ReadLockInfo. Word 0 of each block carries
 * its target sector. LiftData and LcdData are shared global buffers that callers fill and that the
 * write functions clear afterwards.
 */
#include "cards/Lock.h"

#include "hotel/CardType.h"
#include "core/DbSchema.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

// Five entries, of which only the first four are read from and written to the ini.
std::array<quint16, 5> DefaultCommonDoors{};
TCardBlock LiftData{};
TCardBlock LcdData{};

namespace {
const QString kConfig = QStringLiteral("Config");
constexpr int kLiftRightsFirstWord = 32;

int configInteger(const char *key, int def)
{
    // The ini file is opened and read on every call, so a change to it takes effect at once.
    return IniFile(ProgramFolder::iniPath()).readInteger(kConfig, QLatin1String(key), def);
}
}

void GetCardTypeTitle(int ID, QString &Title, const QSqlDatabase &db) { Title = GetCardTypeTitle(ID, db); }

QString GetCardTypeTitle(int ID, const QSqlDatabase &db)
{
    // An invalid or closed database and a missing row both give an empty title.
    if (!db.isValid() || !db.isOpen())
        return QString();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(Db::CardType::c_title, Db::CardType::table, Db::CardType::ID));
    query.addBindValue(ID);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

namespace {
const QString DefaultDoorsSection = QStringLiteral("Default Common doors");
}

void ReadDefaultCommonDoors()
{
    const IniFile ini(ProgramFolder::iniPath());
    for (int i = 0; i < 4; ++i)
        DefaultCommonDoors[i] =
            static_cast<quint16>(ini.readInteger(DefaultDoorsSection, QStringLiteral("D%1").arg(i), 0));
}

bool WriteDefaultCommonDoors(const std::array<quint16, 4> &words, QString *error)
{
    IniFile ini(ProgramFolder::iniPath());
    for (int i = 0; i < 4; ++i)
        ini.writeInteger(DefaultDoorsSection, QStringLiteral("D%1").arg(i), qint16(words[size_t(i)]));
    if (!ini.save(error))
        return false;
    // The globals change only after the ini has been saved.
    std::copy(words.begin(), words.end(), DefaultCommonDoors.begin());
    return true;
}

int CardDataSector()
{
    TLock_Info info;
    ReadLockInfo(info);
    return info.Sector;
}

int WriteCardCommonData(TCardBlock Data)
{
    const int sector = configInteger("M1CommonDataSector", 0);
    // Unlike the LCD and clearing paths, this one does not check the lock type.
    if (sector == 0 || sector == CardDataSector())
        return 1;
    Data[0] = static_cast<quint16>(sector);
    return Encoder().M1WriteCommonData(Data);
}

int WriteCardLcdData(TCardBlock Data)
{
    if (LockSystemInfo.LockType != MifareLockType)
        return 1;
    const int sector = configInteger("M1LCDDataSector", 0);
    // The LCD sector must be 1-14 and must differ from the lock data sector.
    if (sector < 1 || sector > 14 || sector == CardDataSector())
        return 1;
    Data[0] = static_cast<quint16>(sector);
    return Encoder().M1WriteLCDData(Data);
}

int ClearCardCommonData()
{
    if (LockSystemInfo.LockType != MifareLockType)
        return 1;
    const int sector = configInteger("M1CommonDataSector", 0);
    if (sector == 0 || sector == CardDataSector())
        return 1;
    TCardBlock block{};
    block[0] = static_cast<quint16>(sector);
    return Encoder().M1WriteCommonData(block);
}

int ReadCardToLockMake(TLock_Make &LockMake) { return Encoder().ReadCard(LockMake); }

void SetLcdHolderName(TCardBlock &block, const QString &holder)
{
    // Word 0, the sector, is kept. Words 1-15 take the first 15 UTF-16 code units of holder and
    // the rest are zeroed, so "Ann" leaves words 4 onward at 0.
    std::fill(block.begin() + 1, block.end(), 0);
    const int length = std::min<int>(holder.size(), 15);
    for (int i = 0; i < length; ++i)
        block[1 + i] = holder.at(i).unicode();
}

int WriteHolderNameToCard(const QString &holder)
{
    const QString name = holder.trimmed();
    if (name.isEmpty())
        return 1;
    // LcdData is zeroed before and after, so no earlier name reaches this write or outlives it.
    LcdData.fill(0);
    SetLcdHolderName(LcdData, name);
    const int result = WriteCardLcdData(LcdData);
    LcdData.fill(0);
    return result;
}

void ClearLiftData() { std::fill(LiftData.begin() + 1, LiftData.end(), 0); }

int WriteLiftDataToCard()
{
    const int result = LockSystemInfo.Lift == 1 ? WriteCardCommonData(LiftData) : 1;
    // The lift data is cleared even when nothing was written.
    ClearLiftData();
    return result;
}

TLiftRights LiftRights(const TCardBlock &block)
{
    TLiftRights rights{};
    // The lift rights start at word 32 and span rights.size() words.
    std::copy_n(block.begin() + kLiftRightsFirstWord, rights.size(), rights.begin());
    return rights;
}

void SetLiftRights(TCardBlock &block, const TLiftRights &rights)
{
    std::copy(rights.begin(), rights.end(), block.begin() + kLiftRightsFirstWord);
}

TCardBlock GuestLiftBlock(int room, int building, int floor, const TLock_Make &card, const TLiftRights &rights)
{
    constexpr quint16 LiftMark = 119;
    TCardBlock block{};
    block[0] = quint16(room);
    block[1] = LiftMark;
    // Word 2 holds the room's last two digits: room 1205 gives 5.
    block[2] = quint16(room % 100);
    block[3] = quint16(floor);
    block[4] = quint16(building);
    // Five words each of the card's start and end times go to words 16-20 and 21-25.
    std::copy_n(card.StartTime.begin(), 5, block.begin() + 16);
    std::copy_n(card.EndTime.begin(), 5, block.begin() + 21);
    block[26] = ctGuest;
    SetLiftRights(block, rights);
    return block;
}
