// Platform layer: remote control of a desktop media player through the
// MPRIS interface on the user's session bus. The first player on the bus
// (by bus name) is driven; it is looked up anew on every call. Without a
// session bus (DBUS_SESSION_BUS_ADDRESS unset) or without a player every
// call reports that no player is there.
#pragma once

// Play, Pause or Stop: 0 when the player took the request, -1 when there is
// no player.
int SYSmediaPlay();
int SYSmediaPause();
int SYSmediaStop();
// 1 playing, 3 paused, 0 stopped, -1 no player.
int SYSmediaStatus();
// The playback position in microseconds: 0, or -1 when there is no player.
int SYSmediaPosition(long long *microseconds);
// Moves to a position: 0, or -1 when there is no player.
int SYSmediaSetPosition(long long microseconds);
// 1 when a player is found.
int SYSmediaHavePlayer();
