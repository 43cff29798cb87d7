// Synth information after a load: the title bar text and the Help menu
// entries from the synth's descriptive members, the synth's logo shown for
// three seconds the first time it loads, its usage document on request,
// and the comparison of the synth's version with the player's.
#pragma once

#include "ui/UI_Object.h"

#include <string>

// The player's own version.
extern const char *const PLAY_VERSION;
// The most bytes a descriptive member keeps. The members are the synth's
// and are shown in the title bar and the Help menu: a title of a megabyte
// would be laid out again at every redraw of the frame and the menu.
const size_t PLAY_MAX_INFO_TEXT = 255;
// How long the logo shows, in milliseconds.
const int PLAY_LOGO_MS = 3000;

// A descriptive member's text as shown: control characters dropped (the
// texts fill one-line places, the title bar and menu entries, which a line
// end or an escape would break), at most PLAY_MAX_INFO_TEXT bytes (never
// ending in a cut character).
std::string PLAYinfoText(const std::string &raw);

// Whether a synth made with version synth is newer than the player of
// version player: player sorts before synth byte by byte (as strcmp), so
// "1" and "0150" are newer than "015" and "014" or "" are not.
int PLAYversionIsNewer(const char *player, const char *synth);


// Fills the player's hooks of this part.
void PLAYinstallSynthInfo();
