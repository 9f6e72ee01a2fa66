#pragma once

// Names for the numbered common messages of the language files: a number is
// the message's position in [String_Common], so these values never change.
// One name per number; a file that needs a message names it from here.
enum TCommonText : int {
    TextCaption = 0,             // the message boxes' caption
    TextInvalidAddress = 16,
    TextConnecting = 20,         // a network command connects to a lock
    TextSendingCard = 42,
    TextCardSent = 43,
    TextDone = 44,
    TextDeletingCard = 46,
    TextSucceeded = 72,
    TextBuildingFloors = 97,     // label of the building and floors field
    TextDistricts = 98,          // the same label for a district card
    TextCancelCard = 99,
    TextStillValidCard = 105,    // + the card's kind + TextCancelItFirst or TextOverwriteIt
    TextCancelItFirst = 106,
    TextOverwriteIt = 110,
    TextQuotaReached = 130,      // %d: the room
    TextGuestCardInUse = 139,    // %s: the card's rooms
    TextDistrictCard = 189,
    TextPacketCard = 190,
    TextCloseOpenCard = 195,
};
