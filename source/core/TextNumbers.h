#pragma once

// Names for the numbered common messages of the language files: a number is
// the message's position in [String_Common], so these values never change.
// One name per number; a file that needs a message names it from here.
enum TCommonText : int {
    TextCaption = 0,             // the message boxes' caption
    TextAdd = 1,
    TextSave = 2,
    TextEdit = 3,
    TextLogonRefused = 5,
    TextCancel = 9,
    TextDeleteSelected = 10,
    TextDeleteIrreversible = 11,
    TextAbbreviationMissing = 12,
    TextLockIpMissing = 13,
    TextDeviceCodeMissing = 14,
    TextDoorDelayRange = 15,
    TextInvalidAddress = 16,
    TextInvalidCardCountRange = 17,
    TextSwitchCodeLength = 18,
    TextSettingParameters = 19,  // progress of a parameter or address run
    TextConnecting = 20,         // a network command connects to a lock
    TextCardsDownloaded = 24,
    TextDuplicateLockIp = 26,
    TextDuplicateLockMac = 27,
    TextDeviceListUpdated = 28,  // the program ends after it
    TextSendingCard = 42,
    TextCardSent = 43,
    TextDone = 44,
    TextDeletingCard = 46,
    TextSucceeded = 72,
    TextAllBuildings = 73,       // the room tree's roots
    TextAllRoomTypes = 75,
    TextBuildingFloors = 97,     // label of the building and floors field
    TextDistricts = 98,          // the same label for a district card
    TextCancelCard = 99,
    TextStillValidCard = 105,    // + the card's kind + TextCancelItFirst or TextOverwriteIt
    TextCancelItFirst = 106,
    TextOverwriteIt = 110,
    TextRoomsTotal = 111,        // "Rooms: ", before the count of all rooms
    TextRoomsShown = 112,        // "Shown: ", before the count of rooms shown
    TextMinutes = 113,           // after a number of minutes
    TextRoomStates = 120,
    TextSendingCommand = 121,    // a network command connected to a lock or switch
    TextSettingLongOpen = 122,
    TextLongOpenCancelled = 123,
    TextLongOpenSet = 124,
    TextCardHolder = 125,        // "Holder: ", before a card's holder
    TextCardTypeLabel = 126,     // "Card type: ", before a card's type
    TextQuotaReached = 130,      // %d: the room
    TextGuestCardInUse = 139,    // %s: the card's rooms
    TextFailSafeExpired = 141,
    TextBuildingNotSaved = 147,
    TextBuildingNameMissing = 148,
    TextFailSafeExpiresIn = 149, // %d: the days left
    TextNoDatabaseToBackUp = 152,
    TextRoomNotSaved = 153,
    TextRoomNumberMissing = 154,
    TextBuildingNumberMissing = 158,
    TextFileExistsReplace = 160,
    TextFileInUse = 162,
    TextExportDone = 165,
    TextFloorNotSaved = 175,
    TextFloorNameMissing = 176,
    TextFloorNumberMissing = 177,
    TextNoBuilding = 181,
    TextNoFloor = 182,
    TextNoRoomType = 183,
    TextDeleteRoom = 184,        // %s: the room
    TextDistrictCard = 189,
    TextPacketCard = 190,
    TextCloseOpenCard = 195,
};
