// The splash: while the player starts, a borderless window shows the logo
// picture "Map/PanelLogo.tif" in the middle of the area the main window
// will take. Start-up shows it after the display check and closes it once
// the applications are initialised. One process-wide window.
#pragma once

#include <vector>

// Shows the splash with that title. Nothing happens (and no window is made)
// when the install root variable KFS is not set, the player runs embedded,
// the picture cannot be read or is empty or no window can be had. Only the
// first call of a process (embedded runs aside) can show it: every later
// call, even after a first that showed nothing, shows nothing.
void SIshowSplash(const char *title);
// Takes the splash window away; nothing without one.
void SIcloseSplash();
// The splash window's id, 0 while none is shown.
unsigned long SIsplashWindow();

// The picture as the window is given it: rgba holds 4 bytes a pixel (red,
// green, blue, alpha), rows from the bottom up; each becomes blue, green,
// red (alpha dropped), and each row is padded with zero bytes to the next
// multiple of 4 bytes. Rows stay bottom first.
void SIsplashRows(const unsigned char *rgba, int width, int height,
                  std::vector<unsigned char> &out);

// The splash window's rectangle (x, y, width, height) for a picture of
// that size centred in area (x, y, width, height): the centring uses the
// picture alone, the window is a frame of frameWidth wider on each side.
void SIsplashRect(const float area[4], int pictureWidth, int pictureHeight,
                  int frameWidth, int rect[4]);

// The frame added around the picture on each side, in pixels.
enum { SI_SPLASH_FRAME = 3 };
