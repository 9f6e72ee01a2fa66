/*
 * Small helpers shared by the dialogs: zeroing buffers, reading hexadecimal digits, counting and
 * picking the pieces of a text split by a separator, testing whether a file is held elsewhere and
 * whether a table exists. An atomic flag records a request to end the program, and an exit is
 * posted to the event loop.
 */
#include "core/SharedProcs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void ZeroFill(void *Buffer, std::size_t Size)
{
    if (Buffer && Size > 0)
        std::memset(Buffer, 0, Size);
}

void ClearWideCharArray(char16_t *Buffer, int Len)
{
    // Writes Len + 1 characters, so the buffer must hold the terminator as well.
    if (Buffer && Len >= 0)
        std::memset(Buffer, 0, (static_cast<std::size_t>(Len) + 1) * sizeof(char16_t));
}

uint32_t HexToInt(const QString &S)
{
    uint32_t value = 0;
    for (const QChar c : S) {
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        if (digit >= 0)
            value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

int GetSubStrCount(const QString &S, const QString &Sep)
{
    if (S.isEmpty())
        return 0;
    if (Sep.isEmpty())
        return 1;
    int count = 0;
    qsizetype from = 0;
    for (qsizetype at = S.indexOf(Sep, from); at >= 0; at = S.indexOf(Sep, from)) {
        ++count;
        from = at + Sep.size();
    }
    // Counts the separators, plus one when text follows the last of them. For "a,b,c": 2
    // separators, from 4 < 5, so 3. For "a,b,": from 4 equals the size, so 2.
    return from < S.size() ? count + 1 : count;
}

QString GetSubStr(const QString &S, const QString &Sep, int Index)
{
    if (Index < 0)
        return QString();
    // Without a separator the whole text is the only piece.
    if (Sep.isEmpty())
        return Index == 0 ? S : QString();
    qsizetype from = 0;
    // Skips Index separators. For GetSubStr("a,b,c", ",", 1): the first comma is at 1, so from is
    // 2; the next comma is at 3, giving "b".
    for (int i = 0; i < Index; ++i) {
        const qsizetype at = S.indexOf(Sep, from);
        if (at < 0)
            return QString();
        from = at + Sep.size();
    }
    const qsizetype end = S.indexOf(Sep, from);
    return end < 0 ? S.mid(from) : S.mid(from, end - from);
}

bool IsFileInUse(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (!info.exists())
        return false;
    if (QFileInfo::exists(info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + u'#'))
        return true;
#ifdef Q_OS_WIN
    // Share mode 0 asks for sole access, so any open handle elsewhere makes this fail. Every
    // failure, including a denied access, is reported as in use.
    HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(info.absoluteFilePath().utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(handle);
    return false;
#else
    QFile file(FileName);
    // Any reason the open fails, permissions included, counts as in use.
    if (!file.open(QIODevice::ReadWrite))
        return true;
    file.close();
    return false;
#endif
}

bool DbTableExists(const QSqlDatabase &db, const QString &TableName)
{
    // QSql::Tables lists user tables only, not views or system tables.
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString &table : tables)
        if (table.compare(TableName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
// Atomic, so the flag can be set and read from any thread.
std::atomic<bool> endRequested{false};
}

void RequestApplicationEnd()
{
    // The flag is set before the exit is posted, so code still running before the loop sees it at
    // once.
    endRequested = true;
    // Not quit(): that first asks every window to close, and the main window
    // never agrees (closing only hides or minimises it), so the program would
    // stay behind unseen and refuse the next start. exit() leaves every
    // running loop, a dialog's included.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool ApplicationEndRequested() { return endRequested.load(); }
