#pragma once

// The parameters a network lock takes, rooms and common doors alike: the
// seconds its door stays open and the invalid cards before it alarms. The
// workstation's settings read their defaults and limits from here; the
// network-lock rule (hotel/NetworkLockRule.h) speaks them under its own name.
namespace LockParameterLimits {

constexpr int MinDoorDelay = 1, MaxDoorDelay = 25;
constexpr int MinInvalidCards = 4, MaxInvalidCards = 200;
// What a fresh installation uses (and a settings file's value the rule
// refuses reads as): values the rule takes.
constexpr int DefaultDoorDelay = 4, DefaultInvalidCards = 4;
constexpr bool doorDelayAccepted(int seconds) { return seconds >= MinDoorDelay && seconds <= MaxDoorDelay; }
constexpr bool invalidCardsAccepted(int count) { return count >= MinInvalidCards && count <= MaxInvalidCards; }

}
