#pragma once

// The program in English, as an installation whose Language folder holds the
// shipped ENU.ini: for tests that compare the texts a user sees.

#include "support/TestSupport.h"

// Installs ENU.ini into the program folder, chooses English in the settings
// (as read from Tessaryn.ini, so windows translate their forms) and reloads
// the language object. False when the shipped file cannot be read.
[[nodiscard]] bool UseEnglishTexts(const TempProgramFolder &folder);
