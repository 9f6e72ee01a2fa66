/*
 * Sets up a program folder with a settings file, language files and operator info that tests can
 * load, and resets the global operator info when it goes.
 */
#include "support/SettingsFolder.h"

#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"

const QByteArray SettingsFolder::StartIni = "; settings of the front desk\n"
                                            "[SystemInfo]\n"
                                            "HotelName=Old Harbour\n"
                                            "DayCount=2\n"
                                            "NetworkLock=1\n"
                                            "DoorAlarmSound=136\n"
                                            "DoorDelayTime=4\n"
                                            "HostilityBrushCard=5\n"
                                            "\n"
                                            "[Config]\n"
                                            "LockType=4\n"
                                            "Sector=3\n"
                                            "\n"
                                            "[Client Config]\n"
                                            "ConnType=0\n";

SettingsFolder::SettingsFolder()
{
    // The settings file is written first, before LoadSettings() reads it.
    writeFile(QStringLiteral("Tessaryn.ini"), StartIni);
    // An installer that fails without giving a reason still leaves an error message.
    if (!LanguageFiles::InstallDefaultLanguageFiles(&FError) && FError.isEmpty())
        FError = QStringLiteral("the language files were not installed");
    VelLang.SetLanguageID(1033);
    VelLang.Reload();
    loadSettings();
}

// Resets the global so a later test does not inherit this operator.
SettingsFolder::~SettingsFolder() { LockSystemInfo = TLockSystemInfo(); }

void SettingsFolder::loadSettings() const
{
    // The operator fields are set after LoadSettings() so they override whatever it read.
    LoadSettings();
    LockSystemInfo.MakeUser = QStringLiteral("Desk1");
    LockSystemInfo.GroupID = 1;
    LockSystemInfo.MustHaveCardOut = true;
}
