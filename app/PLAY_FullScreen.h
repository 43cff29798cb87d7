// Full-screen mode: the synth's full-screen control panel alone on the
// whole screen with the display switched to a chosen mode, and the Options
// menu's list of display modes. The chosen mode is kept in the per-user key
// store as "width height depth".
#pragma once

#include <string>
#include <vector>

struct PLAY_DisplayMode {
    int width = 0, height = 0, depth = 0;
    bool operator==(const PLAY_DisplayMode &o) const
    {
        return width == o.width && height == o.height && depth == o.depth;
    }
};

// The largest mode full screen switches to; larger listed modes are shown
// disabled and replaced by 800 x 600 with 32 bits.
const int PLAY_FULLSCREEN_MAX_WIDTH = 800;
const int PLAY_FULLSCREEN_MAX_HEIGHT = 600;

// Where the chosen mode is stored.
extern const char *const PLAY_REGISTRY_COMPANY;
extern const char *const PLAY_REGISTRY_PRODUCT;
extern const char *const PLAY_FULLSCREEN_VALUE;

// The index of the mode to use: the listed mode that best fits the stored
// text ("w h d"; null or unreadable: 800 600 32), never beyond the last
// mode within 800 x 600. When no listed mode is within 800 x 600 the
// smallest listed mode. -1 only for an empty list. defaultIndex, when
// given, receives the last mode within 800 x 600 (-1 for none).
int PLAYchooseFullScreenMode(const std::vector<PLAY_DisplayMode> &modes,
                             const char *stored, int *defaultIndex);

// The mode switched to for an index: the listed mode, or 800 x 600 x 32
// for one beyond 800 x 600 while the list has a mode within it. An index
// outside the list gives a zero mode (no switch).
PLAY_DisplayMode PLAYcappedMode(const std::vector<PLAY_DisplayMode> &modes,
                                int index);

// The text stored for a mode.
std::string PLAYmodeText(const PLAY_DisplayMode &mode);
// 1 when the resolution menu lets the user pick the mode: within 800 by
// 600.
int PLAYmodeSelectable(const PLAY_DisplayMode &mode);

// The display modes the menu was built from.
const std::vector<PLAY_DisplayMode> &PLAYgetDisplayModes();

// Fills the player's hooks of this part.
void PLAYinstallFullScreen();
