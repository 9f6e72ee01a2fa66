#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <array>

// One issued or read card in memory: its holder, validity and options. A
// plain value: lookups return copies, so no thread ever shares one.
struct TGuestInfo {
    struct TVelBuilding {
        std::array<int, 4> BuildingID{};
        std::array<QString, 4> BuildingName;
    };

    bool Deadbolt = false;
    int CardType = 0;
    int RoomNo = 0;
    int Building = 0;
    int Floor = 0;
    QString CardHolder;
    QString Rom;           // card number, 8 hexadecimal digits (a waiting card
                           // operation: the number the lock knows, see CardRom)
    QString CardRom;       // a waiting card operation: the card's own number, when known
    QDateTime StartTime;   // invalid when the row has none
    QDateTime EndTime;
    QString guestid;
    QString GuestName;
    QString Explain;
    bool rPasswordmode = false;
    bool rOverride = false;
    bool rDeadboltoverride = false;
    QString Makeuser;
    int cardstatus = 0;
    QString Mac;
    QString IpAddress;
    bool rPassagemode = false;
    QString Commondoors;   // 8 hexadecimal digits
    QTime timebegtable;    // daily time window (floor, district, building cards)
    QTime timeendtable;
    QByteArray Picture;   // JPEG data of the guest's photo, empty when none
    int IssusStaus = 0;
    // A card operation a lock did not take: why (a device's refusal code,
    // or CommandNotice::ServerUnreachableCode / ConnectionLostCode); 0 unknown.
    int FailureCode = 0;
    QString GuestCourse;
    QString RoomName;
    std::array<int, 4> AreaNumber{};
    QDateTime InputDateTime;
    TVelBuilding xBuilding;
    std::array<int, 4> xFloor{};   // a floor card's floors as it carries them (byte codes)
};

// A room's cards in issue order.
class TGuestCardList : public QList<TGuestInfo> {
public:
    // The first card whose guest name equals `name`, ASCII letters compared
    // without regard to case; nullptr when none.
    const TGuestInfo *FindGuestInfo(const QString &name) const;
};
