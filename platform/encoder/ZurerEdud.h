/*
 * ZurerEdud: the card encoder library of the hotel lock system.
 *
 * Plain C interface, loaded by the program at run time. Every function returns
 * a 16-bit signed result: ZE_OK (1) on success, one of the failure codes
 * below otherwise. Every array argument is an array of 16-bit words passed by
 * address; the sizes below are the exact number of words each function reads
 * or writes, never more. The functions are not thread-safe: call them from
 * one thread (the program's user-interface thread).
 *
 * This build drives a simulated encoder. Cards are Mifare Classic images kept
 * as files in the folder "Encoder" beside the ini file given to EncodeInit:
 *
 *   Encoder/cards/XXXXXXXX.mfd   one card per file: 1024 bytes (M1, Mifare
 *                                Classic 1K) or 4096 bytes (S70, Mifare
 *                                Classic 4K), a raw dump in block order;
 *                                XXXXXXXX is the card number (see Rom below)
 *   Encoder/reader               the file name of the card lying on the
 *                                reader; missing or empty: no card
 *   Encoder/lock-memory.csv      door-record memory of the lock attached to
 *                                the encoder (see MF_EraseA1208Eep)
 *
 * The folders are made for the owner only (0700) and the files written 0600:
 * the card images carry the installation's sector key.
 *
 * The tool "cardsim" creates, places, removes and shows these cards.
 *
 * Settings, read again at every call (so a changed setting counts at once):
 *   Tessaryn.ini      [Config] Sector             card-data sector, 1-15 (default 1)
 *                     [Config] KeyType            0 key A, 1 key B (default 0)
 *                     [Config] M1CommonDataSector lift-data sector (default 0: none)
 *                     [Config] M1LCDDataSector    display sector (default 0: none)
 *   Tessaryn.secrets  [Card] KeyStr               sector key, 12 hex digits
 *                                                 (default FFFFFFFFFFFF, the
 *                                                 Mifare transport key)
 *                     [Card] HotelCode            8 hex digits (default: none,
 *                                                 written as zeros)
 *
 * Card data. A card's record lives in the card-data sector and, when it does
 * not fit there, in further sectors of the same card ("extension sectors",
 * listed in the record). Extension sectors are taken from the sectors after
 * the card-data sector (wrapping round to sector 1), never sector 0, never the
 * configured lift and display sectors, never sectors 32-39 of an S70 card
 * (its door-record area), and only sectors that are blank and open to the key.
 * A sector written by this library carries the installation's key as key A
 * and key B; a blank card with the transport key is claimed on first write.
 * A card whose sector opens only to another key cannot be read or rewritten
 * (ZE_WRONG_KEY). Every change of a card is written to a temporary file and
 * renamed over the card: a failure never leaves half a card.
 *
 * Card number (Rom, 9 words): words 0-3 hold the four bytes of the card's UID,
 * one byte per word; words 4-8 are 0. As text it is the two-digit upper-case
 * hexadecimal of word 3, word 2, word 1, word 0 (8 digits, the file name).
 *
 * Lock time (6 words): year (2000-2255), month, day, hour, minute, second.
 * All six words 0 means "no time" (a card without an end). Any other value
 * must be a real date and time, and an end, when set, may not lie before the
 * start; otherwise the result is ZE_BAD_ARGUMENT.
 */
#ifndef ZUREREDUD_H
#define ZUREREDUD_H

#include <stdint.h>

/* clang-format off */
#if defined(_WIN32)
/* The Windows build exports undecorated names through a .def file. */
#  define ZE_CALL __stdcall
#  if defined(ZUREREDUD_BUILD)
#    define ZE_API __declspec(dllexport)
#  else
#    define ZE_API __declspec(dllimport)
#  endif
#else
#  define ZE_CALL
#  define ZE_API __attribute__((visibility("default")))
#endif
/* clang-format on */

#ifdef __cplusplus
extern "C" {
#endif

/* clang-format off */
/* ---- Result codes ------------------------------------------------------ */
#define ZE_OK                 1   /* success */
#define ZE_NO_CARD           -1   /* no card on the encoder (or it was taken away) */
#define ZE_NOT_READY         -2   /* encoder not ready: EncodeInit not called, its folder
                                     cannot be used (a reader file that is no small
                                     regular file), or a setting (Sector, KeyType,
                                     KeyStr, HotelCode) is not valid */
#define ZE_WRONG_KEY         -3   /* the sector key does not open the card: it was
                                     written under another key */
#define ZE_WRONG_KIND        -4   /* wrong kind of card for this function: an M1 card
                                     where an S70 card is needed, or not a data card */
#define ZE_FOREIGN_CARD      -5   /* the card-data sector holds data this system did
                                     not write, or damaged data */
#define ZE_OTHER_HOTEL       -6   /* the card belongs to another hotel (hotel code) */
#define ZE_CARD_FULL         -7   /* the data does not fit: too many rooms or records,
                                     or no free sector left on the card */
#define ZE_BAD_ARGUMENT      -8   /* an argument is not valid: a lock time, a sector
                                     number outside the card, a loss target, a block
                                     value, a missing buffer */
#define ZE_SECTOR_RESERVED   -9   /* the sector holds the card's own data (card-data
                                     sector, extension sectors), is sector 0, or is
                                     the S70 door-record area */
#define ZE_WRITE_FAILED     -10   /* the card could not be written; it is unchanged */
#define ZE_READ_FAILED      -11   /* the card could not be read (damaged image: not a
                                     regular file of 1024 or 4096 bytes) */
#define ZE_OTHER_CARD       -12   /* another card lies on the encoder than the one named */
#define ZE_CARD_NOT_EMPTY   -13   /* the card still holds a card's data: erase it first
                                     (ClearCardData) */
#define ZE_NO_DATA          -14   /* nothing (more) to read: no further door record,
                                     no data of this system on the card */
#define ZE_NO_FUNCTION      -15   /* the library or this function is missing; never
                                     returned by the library itself, the program uses
                                     it when loading fails */

/* ---- Buffer sizes, in 16-bit words ---------------------------------------- */
#define ZE_ROM_WORDS           9
#define ZE_PASS_WORDS          5
#define ZE_FLOOR_WORDS         9
#define ZE_DISTRICT_WORDS      5
#define ZE_ROOM_WORDS        257  /* words 0-83 travel on the card; 84-256 must be 0 */
#define ZE_CARD_ROOM_WORDS    84
#define ZE_FLAGBIT_WORDS       9
#define ZE_TIMEWINDOW_WORDS    5
#define ZE_TIME_WORDS          6
#define ZE_BLOCK_WORDS        49  /* common-data and display blocks: word 0 = sector */
#define ZE_SYSTEMPAS_WORDS     5
#define ZE_HEADER_WORDS        9  /* data-card and S70 staff-card header */
#define ZE_CARDNO_WORDS        9  /* card number of one door record */
#define ZE_S70_DATA_WORDS   4096
#define ZE_S70_RECORD_BLOCKS 120  /* data words 0-1919: the 120 data blocks of sectors 32-39 */
#define ZE_TASK_ROOM_WORDS   224
#define ZE_STAFF_RECORD_WORDS  6
#define ZE_STAFF_RECORDS_MAX 650  /* ReadS70StaffRecordCard writes at most this many */

/* Card type codes written by the card makers (flag word 0 on reading). */
#define ZE_TYPE_TIME        2
#define ZE_TYPE_EMERGENCY   3
#define ZE_TYPE_GUEST       4
#define ZE_TYPE_FLOOR       5
#define ZE_TYPE_DISTRICT    6
#define ZE_TYPE_FAILSAFE    7
#define ZE_TYPE_BUILDING    8
#define ZE_TYPE_LONGOPEN    9
#define ZE_TYPE_MASTER     10
#define ZE_TYPE_SETUP      11
#define ZE_TYPE_LOSS       12
#define ZE_TYPE_DATA       14
#define ZE_TYPE_CHECKOUT   15
/* clang-format on */

/* ---- Set-up ----------------------------------------------------------------- */

/* IniPath: a zero-terminated path of Tessaryn.ini in the system's ANSI code
 * page, in a buffer of at most 256 bytes. The library keeps the path and
 * finds the secrets file and the encoder folder beside it; it creates the
 * encoder folder when missing. ZE_BAD_ARGUMENT when the buffer holds no
 * terminated path, ZE_NOT_READY when the folder cannot be created. */
ZE_API int16_t ZE_CALL EncodeInit(const char *IniPath);

/* ---- Card makers -------------------------------------------------------------
 * Arguments: Rom[9], Pass[5], Building (by value), Floor[9], District[5],
 * Room[257], enOverride (by value), FlagBit[9], TimeWindow[5], StartTime[6],
 * EndTime[6].
 *
 * Each maker writes one card type (ZE_TYPE_*), whatever FlagBit word 0 holds,
 * except MakeLostCard, which takes its target from FlagBit word 0: a card type
 * 3-15 (the cards of that type), 16 (one card, its number in Room words 0-3)
 * or 161 (the close/open card). Stored: Building, enOverride, Floor words 0-8,
 * District words 0-4, Room words 0-83, FlagBit words 1-8, TimeWindow words
 * 0-4, both times, and the installation's hotel code.
 *
 * Written back to the caller, once a card lies on the encoder (also when the
 * maker then fails): Rom (the card number); on success Pass words 0-3 (the
 * hotel code written) and Pass word 4 = 0. Nothing else is changed.
 *
 * Results: ZE_OK; ZE_NO_CARD; ZE_NOT_READY; ZE_WRONG_KEY; ZE_FOREIGN_CARD;
 * ZE_OTHER_HOTEL; ZE_CARD_NOT_EMPTY (the card holds a card: ClearCardData
 * first); ZE_CARD_FULL (a Room word 84-256 is not 0, or no sector is left for
 * the record); ZE_BAD_ARGUMENT (times, loss target); ZE_READ_FAILED;
 * ZE_WRITE_FAILED. */
/* clang-format off */
#define ZE_MAKER_ARGS uint16_t *Rom, uint16_t *Pass, int16_t Building, uint16_t *Floor, \
    uint16_t *District, uint16_t *Room, int16_t enOverride, uint16_t *FlagBit,          \
    uint16_t *TimeWindow, uint16_t *StartTime, uint16_t *EndTime
/* clang-format on */

ZE_API int16_t ZE_CALL MakeGuestCard(ZE_MAKER_ARGS);         /* type 4  */
ZE_API int16_t ZE_CALL MakeTimeCard(ZE_MAKER_ARGS);          /* type 2  */
ZE_API int16_t ZE_CALL MakeGuestLeaveCard(ZE_MAKER_ARGS);    /* type 15 */
ZE_API int16_t ZE_CALL MakeDataCard(ZE_MAKER_ARGS);          /* type 14 */
ZE_API int16_t ZE_CALL MakeChiefCard(ZE_MAKER_ARGS);         /* type 10 */
ZE_API int16_t ZE_CALL MakeLongOpenCard(ZE_MAKER_ARGS);      /* type 9  */
ZE_API int16_t ZE_CALL MakeEmergentCard(ZE_MAKER_ARGS);      /* type 3  */
ZE_API int16_t ZE_CALL MakeLostCard(ZE_MAKER_ARGS);          /* type 12 */
ZE_API int16_t ZE_CALL MakeBuildingCard(ZE_MAKER_ARGS);      /* type 8  */
ZE_API int16_t ZE_CALL MakeCleanDistrictCard(ZE_MAKER_ARGS); /* type 6  */
ZE_API int16_t ZE_CALL MakeFloorCard(ZE_MAKER_ARGS);         /* type 5  */
ZE_API int16_t ZE_CALL MakeInstallCard(ZE_MAKER_ARGS);       /* type 11 */
ZE_API int16_t ZE_CALL MakeFailSafeCard(ZE_MAKER_ARGS);      /* type 7  */

/* ---- Reading and erasing ------------------------------------------------------ */

/* The eleven fields of the makers, all by address, filled from the card:
 * every word is first set to 0, then Rom := the card number, Pass words 0-3 :=
 * the card's hotel code, FlagBit word 0 := the card type, and the stored
 * fields as written. A loss card reads as type 12 with its target in Room
 * word 5. An S70 task card reads with its header fields and no rooms (its
 * rooms come from ReadS70Card). A blank card reads ZE_OK with only Rom set.
 * On a failure only Rom is written (when a card lies on the encoder).
 * Results: ZE_OK; ZE_NO_CARD; ZE_NOT_READY; ZE_WRONG_KEY; ZE_FOREIGN_CARD;
 * ZE_OTHER_HOTEL; ZE_READ_FAILED; ZE_BAD_ARGUMENT (a null buffer). */
ZE_API int16_t ZE_CALL ReadCard(uint16_t *Rom, uint16_t *Pass, int16_t *Building, uint16_t *Floor, uint16_t *District,
                                uint16_t *Room, int16_t *enOverride, uint16_t *FlagBit, uint16_t *TimeWindow,
                                uint16_t *StartTime, uint16_t *EndTime);

/* Rom[9]: the card number of the card just read. Erases the card's record
 * (card-data and extension sectors) and the configured lift and display
 * sectors; the sector keys stay. Rom words 0-3 all 0 erase whatever card lies
 * on the encoder and receive its number. A blank card gives ZE_OK.
 * Results: ZE_OK; ZE_NO_CARD; ZE_OTHER_CARD (another card lies on the
 * encoder); ZE_NOT_READY; ZE_WRONG_KEY; ZE_FOREIGN_CARD; ZE_OTHER_HOTEL;
 * ZE_READ_FAILED; ZE_WRITE_FAILED. */
ZE_API int16_t ZE_CALL ClearCardData(uint16_t *Rom);

/* ---- Lift (common) data and display data ---------------------------------------
 * Data[49]: word 0 = the sector (1 to the card's last sector), words 1-48 the
 * block. The sector may not be sector 0, the card-data sector or one of the
 * extension sectors of the card on the encoder, nor an S70 card's sectors
 * 32-39 (ZE_SECTOR_RESERVED); a sector the card does not have is
 * ZE_BAD_ARGUMENT.
 *
 * Common data: each of words 1-48 is kept in one byte of the sector. Values
 * 0-255 are kept as they are; a year 2000-2255 is kept as its last two digits
 * (year - 2000) and reads back so, as lift readers expect; any other value is
 * ZE_BAD_ARGUMENT. M1ReadCommonData fills words 1-48 (word 0 is left).
 *
 * Display data: words 1-24 are kept as 16-bit values (UTF-16 code units of
 * the holder's name, zero after its end); words 25-48 must be 0. */
ZE_API int16_t ZE_CALL M1ReadCommonData(uint16_t *Data);
ZE_API int16_t ZE_CALL M1WriteCommonData(uint16_t *Data);
ZE_API int16_t ZE_CALL M1WriteLCDData(uint16_t *Data);

/* Data[5]: searches the card for a record of this system (the card-data
 * sector first, then sectors 1 upwards; each opened with the installation's
 * key or the transport key) and fills words 0-3 with its hotel code (one byte
 * per word, word 3 the first two hex digits) and word 4 with its sector.
 * Results: ZE_OK; ZE_NO_CARD; ZE_NOT_READY; ZE_WRONG_KEY (no sector opened);
 * ZE_NO_DATA (no record found); ZE_READ_FAILED. */
ZE_API int16_t ZE_CALL ReadSystemPas(uint16_t *Data);

/* ---- Door records ------------------------------------------------------------------- */

/* Header[9]: words 0-3 receive the data card's number, words 4-8 are set to
 * 0. Starts delivering the door records the card holds (a lock writes them
 * when the card is presented; "cardsim load-records" does it here).
 * Results: ZE_OK; ZE_NO_CARD; ZE_NOT_READY; ZE_WRONG_KEY; ZE_FOREIGN_CARD;
 * ZE_OTHER_HOTEL; ZE_WRONG_KIND (not a data card); ZE_READ_FAILED. */
ZE_API int16_t ZE_CALL ReadDataCard(uint16_t *Header);

/* The next door record of the data card read by ReadDataCard. Unused1-4: one
 * word each, set to 0. Room[2]: room = Room[0] * 256 + Room[1]. CardType[1]:
 * the type of the card that opened the door. Time[5]: year, month, day,
 * hour, minute. CardNumber[9]: words 0-3 the number of the card that opened
 * the door (as Rom), words 4-8 set to 0; nothing beyond 9 words is written.
 * Results: ZE_OK (one record delivered); ZE_NO_DATA (none left, or no data
 * card was read); ZE_NO_CARD (the data card was taken away); ZE_OTHER_CARD;
 * ZE_BAD_ARGUMENT (a null buffer). */
ZE_API int16_t ZE_CALL ReadOneOpenDoorRecord(uint16_t *Unused1, uint16_t *Unused2, uint16_t *Unused3, uint16_t *Unused4,
                                             uint16_t *Room, uint16_t *CardType, uint16_t *Time, uint16_t *CardNumber);

/* Erases the record memory of the lock attached to the encoder
 * (Encoder/lock-memory.csv). Results: ZE_OK; ZE_NOT_READY; ZE_WRITE_FAILED. */
ZE_API int16_t ZE_CALL MF_EraseA1208Eep(void);

/* ---- S70 cards ---------------------------------------------------------------------- */

/* Header[9]: words 0-3 the card number, words 4-8 set to 0. Data[4096]: words
 * 0-1919 are the bytes of the 120 data blocks of sectors 32-39 (one byte per
 * word, block b at word 16 * b), words 1920-4095 are set to 0. A staff card's
 * door records sit there two to a block: per record year within 2000,
 * month, day, hour, minute, room high byte, room low byte; byte 14 spare,
 * byte 15 the low 8 bits of the sum of bytes 0-14.
 * Results: ZE_OK; ZE_NO_CARD; ZE_NOT_READY; ZE_WRONG_KIND (not an S70 card);
 * ZE_WRONG_KEY; ZE_READ_FAILED. */
ZE_API int16_t ZE_CALL ReadS70StaffCardData(uint16_t *Header, uint16_t *Data);

/* Like the card makers, from a task-card record: Room has 224 words, FlagBit
 * word 0 is the task card's type and is kept. Overwrites an earlier task
 * card; another card must be erased first (ZE_CARD_NOT_EMPTY). Also
 * ZE_WRONG_KIND on an M1 card. */
ZE_API int16_t ZE_CALL MakeGuestS70Card(uint16_t *Rom, uint16_t *Pass, int16_t Building, uint16_t *Floor,
                                        uint16_t *District, uint16_t *Room, int16_t enOverride, uint16_t *FlagBit,
                                        uint16_t *TimeWindow, uint16_t *StartTime, uint16_t *EndTime);

/* Like ReadCard into a task-card record (Room has 224 words). Another card of
 * this system reads with its header fields and no rooms. Also ZE_WRONG_KIND
 * on an M1 card. */
ZE_API int16_t ZE_CALL ReadS70Card(uint16_t *Rom, uint16_t *Pass, int16_t *Building, uint16_t *Floor,
                                   uint16_t *District, uint16_t *Room, int16_t *enOverride, uint16_t *FlagBit,
                                   uint16_t *TimeWindow, uint16_t *StartTime, uint16_t *EndTime);

/* Header[9] as ReadS70StaffCardData; RecordCount[1] receives the number of
 * records delivered; Records: room for ZE_STAFF_RECORDS_MAX records of six
 * words each (year, month, day, hour, minute, door number). Blocks whose
 * check sum fails and records that are no date are left out. At most
 * ZE_STAFF_RECORDS_MAX records are written, never more.
 * Results as ReadS70StaffCardData. */
ZE_API int16_t ZE_CALL ReadS70StaffRecordCard(uint16_t *Header, uint16_t *RecordCount, uint16_t *Records);

/* ---- Function types, for loading the library at run time ---------------------------- */
typedef int16_t(ZE_CALL *ZE_EncodeInitFn)(const char *);
typedef int16_t(ZE_CALL *ZE_MakeCardFn)(ZE_MAKER_ARGS);
typedef int16_t(ZE_CALL *ZE_ReadCardFn)(uint16_t *, uint16_t *, int16_t *, uint16_t *, uint16_t *, uint16_t *,
                                        int16_t *, uint16_t *, uint16_t *, uint16_t *, uint16_t *);
typedef int16_t(ZE_CALL *ZE_WordsFn)(uint16_t *);
typedef int16_t(ZE_CALL *ZE_VoidFn)(void);
typedef int16_t(ZE_CALL *ZE_ReadOneOpenDoorRecordFn)(uint16_t *, uint16_t *, uint16_t *, uint16_t *, uint16_t *,
                                                     uint16_t *, uint16_t *, uint16_t *);
typedef int16_t(ZE_CALL *ZE_TwoWordsFn)(uint16_t *, uint16_t *);
typedef int16_t(ZE_CALL *ZE_ThreeWordsFn)(uint16_t *, uint16_t *, uint16_t *);

#ifdef __cplusplus
}
#endif

#endif /* ZUREREDUD_H */
