#include "clip/AU_Player.h"

#include "clip/AU_Output.h"
#include "util/UT_Winamp.h"

#include "util/UT_Diagnostic.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cmath>

namespace {

// lastTime of a song player that must seek at its next update.
const float theNoTimeSeen = 1e30f;
// The farthest time in milliseconds a device is asked to play from.
const double theMaxSongMs = 1e15;

} // namespace

// --- the list

void AU_PlayerList::add(AU_Player *p)
{
    if (p && std::find(myPlayers.begin(), myPlayers.end(), p) ==
                 myPlayers.end())
        myPlayers.push_back(p);
}

void AU_PlayerList::remove(AU_Player *p)
{
    myPlayers.erase(std::remove(myPlayers.begin(), myPlayers.end(), p),
                    myPlayers.end());
}

void AU_PlayerList::updateAll(float seconds, int how)
{
    for (size_t i = myPlayers.size(); i-- > 0;)
        myPlayers[i]->update(seconds, how);
}

void AU_PlayerList::setStateAll(int state)
{
    for (size_t i = myPlayers.size(); i-- > 0;)
        myPlayers[i]->setState(state);
}

void AU_PlayerList::setPeriodAll(float seconds)
{
    for (size_t i = myPlayers.size(); i-- > 0;)
        myPlayers[i]->setPeriod(seconds);
}

// --- the song player

AU_SongPlayer::AU_SongPlayer(AU_SongDevice *device)
    : myDevice(device), myLastTime(theNoTimeSeen)
{
}

AU_SongPlayer::~AU_SongPlayer() { closeSong(); }

void AU_SongPlayer::closeSong()
{
    if (myOpen && myDevice)
        myDevice->close();
    myOpen = 0;
    myLength = -1.0f;
}

void AU_SongPlayer::reportError(const char *what) const
{
    std::string text;
    const int code = myDevice ? myDevice->lastError(text) : 0;
    // The text is held to 1023 characters, as the error line allows.
    if (text.size() > 1023)
        text.resize(1023);
    UTprintError("Internal Song Error (%s)\n", what);
    if (!text.empty())
        UTprintError("Error %d: %s\n", code, text.c_str());
    else
        UTprintError("Error %d\n", code);
}

float AU_SongPlayer::getLength()
{
    if (myOpen && myLength < 0 && myDevice)
        myLength = std::max(0.0f, myDevice->lengthMs()) * 0.001f;
    return myOpen ? myLength : -1.0f;
}

float AU_SongPlayer::load(const char *path)
{
    if (!path || !*path)
    {
        myPath.clear();
        closeSong();
        return -1.0f;
    }
    UT_String expanded(path);
    if (myExpand)
        expanded.expandVariables();
    // The path asked for last is not opened again, even when opening it
    // failed: an empty load forgets it first.
    if (expanded.buffer() && myPath == expanded.buffer())
        return getLength();
    myPath = expanded.buffer() ? expanded.buffer() : "";
    myLastTime = theNoTimeSeen;
    closeSong();
    if (myDevice && myBusy)
        myBusy->busy(1);
    const int opened = myDevice && myDevice->open(myPath.c_str());
    if (myDevice && myBusy)
        myBusy->busy(0);
    if (opened)
        myOpen = 1;
    else
        reportError(("open \"" + myPath + "\" alias song").c_str());
    return getLength();
}

void AU_SongPlayer::update(float seconds, int how)
{
    if (!myActive)
        return;
    if (!myOpen || how == AU_UPDATE_DRAGGED || myState != AU_STATE_FORWARD)
    {
        myLastTime = theNoTimeSeen;
        return;
    }
    // A time that is not a finite number ("fcur nan", a wrap of an
    // infinite time) is no place in the song: nothing plays from it.
    if (!std::isfinite(seconds))
    {
        myLastTime = theNoTimeSeen;
        return;
    }
    float t = seconds;
    float length = getLength();
    if (length > 0)
    {
        t = std::fmod(t, length);
        if (t < 0)
            t += length;
    }
    if (how == AU_UPDATE_PLAYING && t >= myLastTime)
    {
        myLastTime = t;
        return;
    }
    if (myBusy)
        myBusy->busy(1);
    // Milliseconds within what a long holds, however far the time is (a
    // device that cannot tell its length gets the time as it stands).
    const double ms = std::min(std::max(double(t * 1000.0f), -theMaxSongMs), theMaxSongMs);
    const int played = myDevice->playFrom(long(ms));
    if (myBusy)
        myBusy->busy(0);
    if (!played)
        reportError("playFrom");
    myLastTime = t;
}

void AU_SongPlayer::setState(int state)
{
    if (!myActive || state == myState)
        return;
    myState = state;
    myLastTime = theNoTimeSeen;
    if (state != AU_STATE_FORWARD && myOpen && myDevice)
        myDevice->pause();
}

// --- the internal player

AU_InternalPlayer::AU_InternalPlayer(AU_Output *output)
    : myOutput(output ? output : &AUgetOutput())
{
}

void AU_InternalPlayer::update(float seconds, int how)
{
    if (!myActive)
        return;
    myOutput->setTime(seconds);
    if (how != AU_UPDATE_PLAYING)
        myOutput->requestResync();
}

void AU_InternalPlayer::setState(int state)
{
    if (myActive)
        myOutput->setPlayState(state);
}

// --- the outside media player

AU_WinampPlayer::AU_WinampPlayer(UT_Winamp *remote)
    : myRemote(remote ? remote : UTgetWinamp())
{
}

void AU_WinampPlayer::update(float seconds, int how)
{
    if (!myActive)
        return;
    float t = seconds;
    if (myPeriod != 0)
    {
        t = std::fmod(t, myPeriod);
        if (t < 0)
            t += myPeriod;
    }
    if (myState != AU_STATE_FORWARD && myState != AU_STATE_BACKWARD)
    {
        myRemote->setPlaying(0);
        myRemote->setPosition(t);
        return;
    }
    float at = -1.0f;
    if (how == AU_UPDATE_PLAYING && myRemote->getPosition(&at) == 0 &&
        std::fabs(t - at) <= 1.0f)
    {
        myRemote->setPlaying(1);
        return;
    }
    myRemote->setPosition(t);
    myRemote->setPlaying(1);
}

void AU_WinampPlayer::setState(int state)
{
    if (!myActive)
        return;
    myState = state;
    myRemote->setPlaying(state == AU_STATE_FORWARD ||
                         state == AU_STATE_BACKWARD);
}
