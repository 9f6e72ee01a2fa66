#pragma once

#include <QSqlDatabase>
#include <QString>

#include <cstddef>
#include <cstdint>

// Small procedures shared by the dialogs.

// Fills Size bytes of Buffer with 0.
void ZeroFill(void *Buffer, std::size_t Size);
// Sets Len + 1 two-byte characters of Buffer to 0 (a room list of Len
// characters and its terminator).
void ClearWideCharArray(char16_t *Buffer, int Len);

// The hexadecimal digits of S as an unsigned 32-bit number: other characters
// are skipped, more than 8 digits keep the last 8, the empty text gives 0.
uint32_t HexToInt(const QString &S);

// Number of pieces of S separated by Sep: "a,b,c" 3, "a,b," 2, "" 0.
int GetSubStrCount(const QString &S, const QString &Sep);
// Piece Index (from 0) of S; empty when there are fewer pieces.
QString GetSubStr(const QString &S, const QString &Sep, int Index);

// True when another program holds the file: LibreOffice's lock file
// ".~lock.<name>#" lies beside it, or the file cannot be opened for reading
// and writing (on Windows: opened without sharing).
bool IsFileInUse(const QString &FileName);

// True when the connection's database has a user table of that name
// (compared without regard to case).
bool DbTableExists(const QSqlDatabase &db, const QString &TableName);

// Asks the application to end once control reaches its event loop; when the
// loop has not started yet, it ends at once when it starts. Callers before
// the loop can test ApplicationEndRequested() and skip the remaining steps.
void RequestApplicationEnd();
bool ApplicationEndRequested();
