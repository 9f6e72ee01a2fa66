#pragma once

#include <QString>

#include <functional>

class Tdm;

// The parts of the start-up that need no window. The program body and
// RunStartup (StartupSequence.h) call them in order.

// The encoder library's set-up call, given the full path of Tessaryn.ini;
// returns the library's result (1 success). The card subsystem provides it
// and main.cpp wires it, so the core does not depend on the cards.
using EncodeInitCall = std::function<int(const QString &iniPath)>;

// The longest ini path, in bytes of UTF-8 without the terminator, that fits
// the encoder library's 256-byte buffer.
inline constexpr int kEncodeInitPathMax = 255;

// Reads the settings into LockSystemInfo, the password hash cost and the
// room colours (LSet true), switches the language object and Qt's own texts
// to the settings' language, and hands the encoder library the path of
// Tessaryn.ini as UTF-8. A path longer than the library's buffer is refused,
// never cut; a refused path or a failing set-up is shown to the operator
// (directly while there is no main window), written to the debug log and
// returned in encoderFailure. The start-up goes on without the encoder
// either way, so the result is true.
bool LoadSettingsAndInitEncoder(const EncodeInitCall &encodeInit, QString *encoderFailure = nullptr);

// Opens the data module's connection with the settings of [Client Config]
// (the database password from the secrets file): ConnType 0 is the SQLite
// file DbPath resolved against the program folder, 1 the PostgreSQL
// database "vorniklock". Values go to the driver one by one, never through a
// connection text. False with the reason for the operator when the settings
// are unusable, the file is missing ([Startup] FileMissing, "文件不存在！",
// with its own caption "提示" in caption) or the connection is refused (no
// caption: the common one).
bool ConnectDatabase(Tdm &dataModule, QString *reason = nullptr, QString *caption = nullptr);

// The main window's refresh hook for room states: nothing to do, true.
bool UpdateRoomStates();
