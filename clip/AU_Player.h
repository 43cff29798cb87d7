// Track players kept in step with the playback transport: each is told
// the time after every change of time and the transport state after every
// change of direction. An inactive player ignores every call but load.
#pragma once

#include <memory>
#include <string>
#include <vector>

// How the time of an update came about.
enum AU_UpdateHow
{
    AU_UPDATE_PLAYING = 0, // advanced by playing
    AU_UPDATE_SET = 1,     // set: a jump
    AU_UPDATE_DRAGGED = 2  // being dragged
};

// Transport states a player is given.
enum AU_PlayerState
{
    AU_STATE_BACKWARD = -1,
    AU_STATE_STOPPED = 0,
    AU_STATE_FORWARD = 1
};

class AU_Player
{
public:
    AU_Player() = default;
    virtual ~AU_Player() = default;
    AU_Player(const AU_Player &) = delete;
    AU_Player &operator=(const AU_Player &) = delete;

    // seconds = (frame - 1) / frames per second.
    virtual void update(float seconds, int how) = 0;
    virtual void setState(int state) = 0;
    // A loop period in seconds (0: none).
    virtual void setPeriod(float seconds) { myPeriod = seconds; }
    // Loads a song; the length in seconds, -1 when nothing was loaded.
    virtual float load(const char *) { return -1.0f; }

    void setActive(int on) { myActive = on ? 1 : 0; }
    int isActive() const { return myActive; }
    float getPeriod() const { return myPeriod; }

protected:
    int myActive = 0;
    float myPeriod = 0;
};

// The players of a transport (not owned). Broadcasts go from the last
// player added to the first.
class AU_PlayerList
{
public:
    // No duplicates; null is ignored.
    void add(AU_Player *p);
    void remove(AU_Player *p);
    int entries() const { return int(myPlayers.size()); }
    AU_Player *get(int i) const
    {
        return i >= 0 && i < entries() ? myPlayers[size_t(i)] : nullptr;
    }

    void updateAll(float seconds, int how);
    void setStateAll(int state);
    void setPeriodAll(float seconds);

private:
    std::vector<AU_Player *> myPlayers;
};

// Where a song plays: opens a song file and plays it from a time. The
// song player keeps the bookkeeping; the device does the playing.
class AU_SongDevice
{
public:
    virtual ~AU_SongDevice() = default;
    // 1 when the song opened.
    virtual int open(const char *path) = 0;
    virtual void close() = 0;
    virtual void pause() = 0;
    // 1 when playing started at the millisecond given.
    virtual int playFrom(long ms) = 0;
    // The song's length in milliseconds; 0 when the device cannot tell it
    // in milliseconds.
    virtual float lengthMs() = 0;
    // The error code of the last call that failed and its text (empty when
    // the device has none for it); 0 when it knows of no error.
    virtual int lastError(std::string &text) const
    {
        text.clear();
        return 0;
    }
};

// Told while a song device works (opening a song, seeking in it), so
// that the transport can show a busy cursor over its gadget.
class AU_BusyNotice
{
public:
    virtual ~AU_BusyNotice() = default;
    virtual void busy(int on) = 0;
};

// Plays a song file in step with the transport: while the time advances
// by playing the song plays on by itself; a jump, a time going backwards
// or the start of forward play seeks once; dragging never seeks; any
// state but forward pauses it.
class AU_SongPlayer : public AU_Player
{
public:
    // device may be null: nothing then opens.
    explicit AU_SongPlayer(AU_SongDevice *device = nullptr);
    ~AU_SongPlayer() override;

    void update(float seconds, int how) override;
    void setState(int state) override;
    // An empty or null path closes the song. Loading the path already
    // loaded does not open it again. The length, or -1 when not open.
    float load(const char *path) override;

    // Clear: paths are taken as they stand (a synth's path may not read
    // the environment); set (the default): their variables are expanded.
    void setExpandVariables(int on) { myExpand = on ? 1 : 0; }

    // Told around the device's opening and seeking (not owned; null:
    // nobody).
    void setBusyNotice(AU_BusyNotice *notice) { myBusy = notice; }

    int isOpen() const { return myOpen; }
    float getLength();
    int getState() const { return myState; }

private:
    void closeSong();
    // Writes a failed device call to the error stream: what was asked
    // (the command or the operation's name), then the device's error code
    // with its text.
    void reportError(const char *what) const;

    AU_SongDevice *myDevice;
    AU_BusyNotice *myBusy = nullptr;
    int myState = 0;
    float myLastTime;
    std::string myPath;
    int myOpen = 0;
    float myLength = -1.0f;
    int myExpand = 1;
};

class AU_Output;
class UT_Winamp;

// Forwards the time and the transport state to the audio server, which
// keeps the time-line stream in step; a time that did not come from
// playing asks it to resynchronise.
class AU_InternalPlayer : public AU_Player
{
public:
    // output null: the program's one.
    explicit AU_InternalPlayer(AU_Output *output = nullptr);
    void update(float seconds, int how) override;
    void setState(int state) override;

private:
    AU_Output *myOutput;
};

// Keeps an outside media player in step: it plays while the transport
// plays, waits paused at the transport's time otherwise, and is moved
// only when it is more than a second away while playing.
class AU_WinampPlayer : public AU_Player
{
public:
    // remote null: the program's one.
    explicit AU_WinampPlayer(UT_Winamp *remote = nullptr);
    void update(float seconds, int how) override;
    void setState(int state) override;
    int getState() const { return myState; }

private:
    UT_Winamp *myRemote;
    int myState = 0;
};

