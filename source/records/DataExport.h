#pragma once

#include "records/RecordQueryModel.h"

// The two lists the data export offers: the rooms with their building,
// floor and type names, and the guests in house (valid guest cards) with
// their rooms' details; a card whose room no longer exists keeps its row
// with empty room details.
namespace DataExport {

enum class List { Rooms, GuestsInHouse };

// Rooms: room, room_str, building_name, floor_name, district, title.
// Guests: holder, GuestCode, room, room_str, building_name, floor_name,
// district, rom, starttime, endtime.
TBoundSql Statement(List list);

}
