/*
 * Reads and writes the main window's layout values in one section of an ini file in the program's
 * database folder. Each write opens the file, changes one key and saves the file again with access
 * for its owner only.
 */
#include "frontdesk/MainFormLayout.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"

namespace {

const QString kSection = QStringLiteral("TreeViewWidth");

// The file is loaded fresh on every write, so keys written elsewhere are kept; the result is
// whether the owner-only save succeeded.
bool writeValue(const QString &key, int value, QString *error)
{
    IniFile ini(TMainFormLayout::path());
    ini.writeInteger(kSection, key, value);
    // It lives in the database folder, which only the program's account reads.
    return ini.saveOwnerOnly(error);
}

}

QString TMainFormLayout::path() { return ProgramFolder::resolve(QStringLiteral("Db/frmMain.ini")); }

TMainFormLayout TMainFormLayout::read()
{
    const IniFile ini(path());
    TMainFormLayout layout;
    // A key missing from the file keeps the struct's default; with no treewidth key, for example,
    // the width stays 177.
    layout.RoomCompositor = ini.readInteger(kSection, QStringLiteral("RoomCompositor"), layout.RoomCompositor);
    layout.treewidth = ini.readInteger(kSection, QStringLiteral("treewidth"), layout.treewidth);
    layout.MemInitDeive = ini.readInteger(kSection, QStringLiteral("MemInitDeive"), layout.MemInitDeive);
    return layout;
}

bool TMainFormLayout::writeRoomCompositor(int value, QString *error)
{
    return writeValue(QStringLiteral("RoomCompositor"), value, error);
}

bool TMainFormLayout::writeTreeWidth(int width, QString *error)
{
    return writeValue(QStringLiteral("treewidth"), width, error);
}
