/*
 * Copies the source tree's ENU.ini into the test folder, then selects language 1033 in both the
 * settings and the global language object, which it reloads.
 */
#include "support/EnglishTexts.h"

#include "core/Language.h"
#include "core/LockSystemInfo.h"

#include <QFile>

bool UseEnglishTexts(const TempProgramFolder &folder)
{
    QFile english(QStringLiteral(HOTEL_SOURCE_DIR "/resources/Language/ENU.ini"));
    if (!english.open(QIODevice::ReadOnly))
        return false;
    folder.writeFile(QStringLiteral("Language/ENU.ini"), english.readAll());
    LockSystemInfo.LanguageID = 1033;
    LockSystemInfo.LSet = true;
    VelLang.SetLanguageID(1033);
    VelLang.Reload();
    return true;
}
