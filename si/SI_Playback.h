// The playback transport: the clock of a playing synth. It keeps the
// current frame, the playback range, the rate, the step, the loop mode and
// the real-time settings as named UI values, advances the frame while
// playing through a chain of events it posts to itself on the UI queue
// (so input, cooking and redraws run between two frames), and after every
// change of frame writes the time into the channel manager and the global
// value "TIME", tells the operator network, updates the play state and
// keeps the music back-ends in step.
//
// Everything runs on the main thread; nothing here locks.
#pragma once

#include "clip/AU_FileSong.h"
#include "clip/AU_Player.h"
#include "ui/UI_SymbolTables.h"

#include <memory>
#include <string>
#include <vector>

class CH_Channel;
class CH_Manager;
class UI_Feel;
class UI_Look;
class UI_Manager;
class UI_Slider;
class UI_Value;
class UI_Vector;
class UT_Color;

// Transport commands and states of playbackControl.
enum SI_PlaybackControl {
    SI_PLAY_BACKWARD = 0,
    SI_STOP = 1,
    SI_PLAY_FORWARD = 2,
    SI_STEP_BACK = 3,
    SI_STEP_FORWARD = 4,
    SI_PREVIOUS_KEY = 7,
    SI_NEXT_KEY = 8,
    SI_RESET = 9
};

// Loop modes of playbackType.
enum SI_LoopMode { SI_LOOP = 0, SI_PLAY_ONCE = 1, SI_BOUNCE = 2 };

// Data words of value announcements that the transport tells apart.
enum SI_ChangeData {
    SI_DATA_TYPED = 1, // typed or released
    SI_DATA_DRAG = 2,
    SI_DATA_PRESS = 3,
    SI_DATA_ATTACH = 4
};

// Play state values.
enum SI_PlayStateValue {
    SI_STATE_BACKWARD = 0,
    SI_STATE_STOPPED = 1,
    SI_STATE_FORWARD = 2,
    SI_STATE_REWOUND = 3
};

// Key codes and modifiers of the arrow keys.
enum SI_ArrowKey { SI_KEY_UP = 1, SI_KEY_DOWN = 2, SI_KEY_LEFT = 3, SI_KEY_RIGHT = 4 };
enum SI_Modifier : unsigned { SI_MOD_ALT = 1, SI_MOD_SHIFT = 2, SI_MOD_CTRL = 4 };
static_assert(SI_MOD_ALT == 1 && SI_MOD_CTRL == 4, "device-state modifiers");

// Where keys come from for the next and previous key commands; the player
// attaches none. The key times (seconds) are given the step type and the
// step channels.
class SI_PlaybackKeySource {
public:
    virtual ~SI_PlaybackKeySource() = default;
    virtual int hasKeyAtCurrentTime() = 0;
    virtual void commit(int a, int b) = 0;
    virtual float nextKeyTime(int stepType,
                              const std::vector<CH_Channel *> &channels) = 0;
    virtual float previousKeyTime(
        int stepType, const std::vector<CH_Channel *> &channels) = 0;
};

// The transport's dialog description: the transport bar (the gadget named
// "SI_Playback"), the playback menu and the global animation parameters.
extern const char *const SI_PLAYBACK_DIALOG;

class SI_Playback : public UI_SymbolTables {
public:
    // timeValue becomes the process-wide time value ("TIME"); channels is
    // the channel manager the transport drives (null: the root network's).
    explicit SI_Playback(UI_Value *timeValue, CH_Manager *channels = nullptr);
    ~SI_Playback() override;
    const char *className() const override { return "SI_Playback"; }

    // Registers the values and handlers, reads the dialog description
    // (none when dialog is null) and synchronises from the channel
    // manager; manager may be null (no timers: the chain paces itself). A
    // second call only replaces the manager.
    void init(UI_Manager *manager, const char *dialog = SI_PLAYBACK_DIALOG);

    static SI_Playback *getCurrent();
    static UI_Value *getRateNotifier();
    using UI_SymbolTables::getValueSymbol;
    // The named transport value (shared or this transport's), or null.
    UI_Value *getValueSymbol(const char *name);
    // The transport bar of the dialog, or null.
    UI_Feel *getPlaybackGadget();

    // Commands.
    void setControl(int control);
    static void setLoopMode(int mode);
    void syncFromChannelManager();
    void play(int direction);
    void stop();
    void step(int direction);
    void jumpToKey(int direction);
    static void gotoRangeEnd(int which);
    void setFrame(float frame, int level);
    void handleArrowKey(const UI_Event *event);
    void resyncRange(int adjustFrame);

    // Hooks and small accessors.
    void setTimeValue(UI_Value *value);
    void setClockSource(int (*clock)(void *data), void *data);
    void setKeySource(SI_PlaybackKeySource *source) { myKeySource = source; }
    void commitKey(int a, int b);
    void refreshKeyStatus();
    void adjustHoldAtStart(int delta);
    void setResetHighlight(int on);
    // The background of the "reset" gadget's look: colour when use is
    // set, else the standard background; the gadget is redrawn.
    void setResetColor(int use, const UT_Color *colour);
    void setLoopLength(float seconds);
    void setPlayerTime(float frame, int mode);
    void setAnchor(float frame);
    int getClockMs();
    float getClockFrames();
    // The music back-ends, told the time after every change of time and
    // the direction after every change of direction. The transport's own
    // song player is in the list; others (not owned) may join it.
    AU_PlayerList &getPlayers() { return myPlayers; }
    AU_SongPlayer *getSongPlayer() { return mySongPlayer.get(); }
    AU_FileSong *getSongDevice() { return mySongDevice.get(); }
    AU_InternalPlayer *getInternalPlayer() { return myInternalPlayer.get(); }
    AU_WinampPlayer *getWinampPlayer() { return myWinampPlayer.get(); }
    static void setStepType(int type);
    static void setStepChannels(const char *patterns);
    // The channels the key commands step through (stepchannels).
    const std::vector<CH_Channel *> &getStepChannels() const;

    int getDirection() const { return myDirection; }
    int isScrubbing() const { return myScrubbing; }
    int getHoldAtStart() const { return myHoldAtStart; }
    float getCurrentFrame() const;
    // Real-time mode: milliseconds until the clock reaches the next frame
    // (at least 1, at most one frame period); the chain waits that long
    // between frames.
    int realTimeWaitMs();
    // The look of the frame slider's thumb, chosen with the play state's
    // range: the shared thumb look while the frame lies in the playback
    // range, a yellow one outside it.
    UI_Look *getThumbLook() const { return myThumbLook; }
    // Times the chain had to wait for a full queue.
    int getRefusedSends() const { return myRefusedSends; }

    // Event handlers of the frame chain.
    void relayTick(UI_Event *event);
    void advanceTick(UI_Event *event);

private:
    struct NamedValue {
        const char *name;
        UI_Value *value;
    };

    CH_Manager *channels() const;
    int isRealTime() const;
    float fps() const;
    float frameRate() const;
    void range(float &start, float &end) const;
    void runAdvance();
    // The loop mode at the range end `end` that next went past (side -1
    // the start, 1 the end; other is the opposite end): moves next, may
    // turn d or stop; answers 1 when the frame jumped.
    int passRangeEnd(float &next, int &d, int mode, float end, float other,
                     int side);
    void runStop();
    void postChain(int type, UI_EventMethod handler);
    void retryChain(UI_Event *event);
    void updatePopControl();
    void updateRangeState();
    UI_Slider *frameSlider();
    // The thumb look, given to the frame slider (redrawn when it changes).
    void setThumbLook(UI_Look *look);
    void setFieldTypes(int type);
    void propagateTime();
    void musicTime(float seconds, int mode);
    void musicDirection(int direction);
    void announceTime(float t);
    void minimised(int state);
    static void minimiseCallback(void *data, int state);

    // Value handlers.
    void onCommit(UI_Event *e);
    void onFrameLimits(UI_Event *e);
    void onCurrentFrame(UI_Event *e);
    void onPlaybackControl(UI_Event *e);
    void onSubRange(UI_Event *e);
    void onPlaybackType(UI_Event *e);
    void onRealTimeFlag(UI_Event *e);
    void onIntegerFrames(UI_Event *e);
    void onFrameRate(UI_Event *e);
    void onRealTimeFactor(UI_Event *e);
    void onFrameStep(UI_Event *e);
    void onStepType(UI_Event *e);
    void onStepChannels(UI_Event *e);
    void onTime(UI_Event *e);
    void onRateChange(UI_Event *e);

    CH_Manager *myChannels;
    UI_Manager *myManager = nullptr;
    std::unique_ptr<UI_Value> myCommit, myKeyStatus, myPopControl,
        myResetControl, myWhichButtons, myCurrentFrame, myFrameFraction;
    std::unique_ptr<UI_Vector> myFrameLimits;
    std::vector<NamedValue> myNames;
    std::vector<std::pair<UI_Value *, UI_EventMethod>> myInterests;
    // While the song player's device works, the busy cursor over the
    // transport's gadget (when it and a renderer exist).
    class BusyCursor : public AU_BusyNotice {
    public:
        explicit BusyCursor(SI_Playback *owner) : myOwner(owner) {}
        void busy(int on) override;

    private:
        SI_Playback *myOwner;
        UI_Feel *myPushedOn = nullptr;
    };

    std::unique_ptr<UI_Look> myOutOfRangeThumb;
    UI_Look *myThumbLook = nullptr;
    AU_PlayerList myPlayers;
    BusyCursor myBusyCursor{this};
    std::unique_ptr<AU_InternalPlayer> myInternalPlayer;
    std::unique_ptr<AU_FileSong> mySongDevice;
    std::unique_ptr<AU_SongPlayer> mySongPlayer;
    std::unique_ptr<AU_WinampPlayer> myWinampPlayer;
    SI_PlaybackKeySource *myKeySource = nullptr;
    int (*myClock)(void *) = nullptr;
    void *myClockData = nullptr;
    int myDirection = 0;
    float myAnchorFrame = 0, myAnchorClock = 0;
    // Step mode: the clock time (ms) at which the next frame is due.
    double myStepDueMs = 0;
    int myScrubbing = 0;
    int myHoldAtStart = 0;
    float myLastFullRange[2] = {0, 0};
    float myFrameCount = 0;
    int myMinimizeSlot = -1;
    int mySavedDirection = 0;
    int myRefusedSends = 0;
};

// The transport's process-wide state (shared values, time value, clock
// base, pending offsets) back to its start; tests only.
void SIresetPlaybackState();
