#pragma once

// Tells the operator that the program already runs: a beep, the text
// "Hotel Lock System already running!" on stderr, and the message box
// "Sorry!" on a real screen (not on the offscreen and minimal platforms,
// where nobody could close it).
void ShowAlreadyRunning();
