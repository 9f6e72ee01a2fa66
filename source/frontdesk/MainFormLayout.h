#pragma once

#include <QString>

// The main window's layout file Db/frmMain.ini, section TreeViewWidth;
// private to the program's account like the rest of the database folder.
struct TMainFormLayout {
    int RoomCompositor = 0;   // sort: 0 by room number, 1 by state
    int treewidth = 177;      // width of the room tree
    int MemInitDeive = 0;     // non-zero shows the device initialisation item

    static QString path();
    static TMainFormLayout read();
    static bool writeRoomCompositor(int value, QString *error = nullptr);
    static bool writeTreeWidth(int width, QString *error = nullptr);
};
