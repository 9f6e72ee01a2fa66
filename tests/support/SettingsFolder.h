#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>

// A program folder holding the small Tessaryn.ini below and the default
// language files, English on the screen; its settings are loaded as the
// program loads them, with an administrator logged on (applying settings
// needs the system-settings right). The settings record is reset when the
// folder goes.
class SettingsFolder : public TempProgramFolder {
public:
    static const QByteArray StartIni;

    SettingsFolder();
    ~SettingsFolder();

    // Empty when the folder is ready, else why not.
    const QString &error() const { return FError; }
    // Reads Tessaryn.ini again as the program does at its start.
    void loadSettings() const;

private:
    QString FError;
};
