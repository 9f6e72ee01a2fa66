#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The one encoding of a set of common doors: four words (group 0 to 3) of
// which the low 8 bits count; bit i of word g grants the door with ID
// 8g+i+1, so word 0 bit 0 is door 1 and word 3 bit 7 is door 32. Cards carry
// the words, issued-card rows their text (8 upper-case hexadecimal digits,
// two per word, word 0 first), the ini file one word per key.
using TCommonDoorMask = std::array<quint16, 4>;

namespace CommonDoorMask {

inline constexpr int DoorCount = 32;

// "01020000" for doors 1 and 10.
QString toText(const TCommonDoorMask &mask);
// The words of a mask text; none when the text is not 8 hexadecimal digits.
std::optional<TCommonDoorMask> fromText(const QString &text);
// The same, with no door for a text that is no mask.
TCommonDoorMask fromTextOrEmpty(const QString &text);

// The door IDs the mask grants, ascending.
QList<int> doorIds(const TCommonDoorMask &mask);
// The mask granting those doors; IDs outside 1..32 grant nothing.
TCommonDoorMask fromDoorIds(const QList<int> &ids);
bool grants(const TCommonDoorMask &mask, int doorId);

// Whether a common-door table with these IDs (in any order) can be read
// through masks: exactly the IDs 1 to 32, each once.
bool isCompleteDoorTable(QList<int> ids);

}
