#pragma once

#include "core/Startup.h"

#include <QString>

#include <functional>

class Tdm;

// What the start-up calls in the subsystems above the core; main.cpp wires
// them.
struct TStartupSeams {
    // The encoder library's set-up (the cards' encoder boundary).
    EncodeInitCall encodeInit;
    // Network mode (NetWorkLock or NetWorkSwitch set): starts the local lock
    // server when the settings say so and connects to the remote server; a
    // failure there reports itself. Not called in stand-alone mode.
    std::function<void()> startNetworkMode;
};

// The logon part of the start-up, in order: settings and encoder, database
// connection, network mode, welcome form, logon form. True when an operator
// has logged on. A refused connection is shown with its reason; every other
// way out (Esc or Exit at the logon, an end requested on the way) returns
// false at once.
bool RunStartup(Tdm &dataModule, const TStartupSeams &seams);

// Tells the operator why the start-up cannot go on (or, with isError false,
// something he must know, such as where the pre-upgrade backup went): the
// debug log's error entries (always written), stderr, and a message box
// where CanShowMessageBoxes(), with the caption given (none: the common one).
void ShowStartupMessage(const QString &text, bool isError = true, const QString &caption = QString());

// Asks the operator a yes/no question of the start-up (default No). Where no
// box can be shown the answer is No, and the question is logged.
bool AskStartupQuestion(const QString &question);
