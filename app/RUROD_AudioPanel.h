// The player's audio panel: chooses whether the player is silent, plays a
// song file or plays the channels of a CHOP in step with the animation;
// sets the output gains, mono mix and scrubbing; runs a two-bar level
// meter; and shows the synth's or the user's track list. The "audiopanel"
// command sets it from scripts through a RUROD_AudioSettings record.
#pragma once

#include "app/AP_PanelInterface.h"
#include "ui/UI_SegmentMeter.h"
#include "ui/UI_Value.h"
#include "util/UT_String.h"
#include "ui/UI_Vector.h"
#include "ui/UI_Window.h"
#include "viewer/opui/OPUI_Menu.h"

#include <memory>
#include <string>
#include <vector>

class CHOP_Node;
class CMD_Args;
class CL_Clip;
class OP_Node;
class PLAY_MusicList;
class RUROD_AudioPanel;

// Flag bits of a settings record.
enum RUROD_AudioFlag {
    RUROD_FLAG_MONO = 0x01,
    RUROD_FLAG_TIED = 0x02,
    RUROD_FLAG_METER = 0x04,
    RUROD_FLAG_REPEAT = 0x08,
    RUROD_FLAG_TIMELINE = 0x10
};

// The panel's settings as one record (the "audiopanel" command's).
struct RUROD_AudioSettings {
    int flags = RUROD_FLAG_TIED | RUROD_FLAG_METER | RUROD_FLAG_REPEAT |
                RUROD_FLAG_TIMELINE;
    UT_String network;
    UT_String node{"Audio CHOP", 1};
    UT_String songPath;
    short mode = 0;
    float sustain = 1.0f;
    float frequency = 45.0f;
    float left = 1.0f;
    float right = 1.0f;
    float queue = 0.2f;
};

// Bounds of the command's words: a label or path longer than this is
// refused, and numbers outside these ranges are clamped.
enum { RUROD_TEXT_MAX = 4096 };

// The network menu (the CHOP networks of the channel root) or the node
// menu (the CHOP nodes of the chosen network): an operator menu that keeps
// only channel networks and channel operators, shown by name. The node
// menu watches its chosen node and tells the panel when it changed or was
// deleted.
class RUROD_AudioMenu : public OPUI_Menu
{
public:
    RUROD_AudioMenu(OP_Node *parent, const char *defaultName);
    ~RUROD_AudioMenu() override;
    const char *className() const override { return "RUROD_AudioMenu"; }

    // Children added pass only when they are channel networks or channel
    // operators.
    void opEvent(OP_Node *node, int type, intptr_t data) override;
    // The watched node's changes and deletion are noted for the panel.
    void handlerOpEvent(OP_Node *node, int type, intptr_t data) override;
    OP_Node *getParentOp() const { return getOp(); }
    // The chosen item's name; where no item is chosen (an empty network,
    // or none at all) the node menu shows its default node name, so its
    // button never goes blank.
    const char *getEntryLabel(int position) const override;
    // Puts the items in order when they changed, then selects the node
    // that was chosen before the events that changed them.
    void rebuildIfNeeded() override;

    const char *getDefaultName() const { return myDefault.c_str(); }
    // Selects the item of that name; 0 when there is none.
    int selectName(const char *name);
    // The chosen node, or null.
    OP_Node *getChosen();

    // Watching: owner gets nodeChanged while *watching is set.
    void setWatch(RUROD_AudioPanel *owner, const int *watching);
    // Follows the chosen node (or none).
    void checkNode();
    // Runs a pending change or deletion (queued by the node's events).
    void runPending();
    int isChangePending() const { return myChanged || myDeleted; }

private:
    // Selects the node chosen before an event, where it still is.
    void keepChosen(OP_Node *chosen);
    // Notes the chosen node before the first event since the items were
    // last put in order; the next rebuild selects it again.
    void noteChosen();

    std::string myDefault;
    OP_Node *myKept = nullptr;
    bool myKeepPending = false;
    OP_Node *myWatched = nullptr;
    int myChanged = 0;
    int myDeleted = 0;
    RUROD_AudioPanel *myOwner = nullptr;
    const int *myWatching = nullptr;
};

// The meter's look: the segmented two-bar meter of the UI toolkit.
class RUROD_AudioMeter : public UI_SegmentMeter
{
public:
    const char *className() const override { return "RUROD_AudioMeter"; }
};

class RUROD_AudioPanel : public AP_PanelInterface
{
public:
    RUROD_AudioPanel();
    ~RUROD_AudioPanel() override;
    const char *className() const override { return "RUROD_AudioPanel"; }

    void synthLoaded() override { resetNetworkMenu(); }
    float playSong(const char *path, int synthContent = 0) override;
    float playChop(OP_Node *chop) override;
    virtual void resetNetworkMenu();

    int isInitialised() const { return myInitialised; }
    UI_Value *value(const char *name) { return getValueSymbol(name, 0); }
    RUROD_AudioMenu *getNetMenu() { return myNetMenu.get(); }
    RUROD_AudioMenu *getNodeMenu() { return myNodeMenu.get(); }
    const RUROD_AudioMeter &getMeter() const { return myMeter; }
    UI_Feel *getMeterGadget() const { return myMeterFeel.get(); }
    int isMeterPolling() const { return myMeterPolling; }
    const std::vector<std::string> &getHistory() const { return myHistory; }
    float getSongLength() const { return mySongLength; }
    // The notice Edit shows without a preference file; null until then.
    UI_Window *getNoPreferenceNotice() const { return myNoPrefBox.get(); }

    void storeSettings(RUROD_AudioSettings &s);
    void applySettings(const RUROD_AudioSettings &s);
    // The "audiopanel" command.
    static void command(CMD_Args &args);
    // The watched node changed (deleted: 1 when it was deleted).
    void nodeChanged(int deleted);

    // Handlers.
    void onOpen(UI_Event *e);
    void onMode(UI_Event *e);
    void onLeft(UI_Event *e);
    void onRight(UI_Event *e);
    void onTied(UI_Event *e);
    void onMeter(UI_Event *e);
    void onMono(UI_Event *e);
    void onQueue(UI_Event *e);
    void onNetMenu(UI_Event *e);
    void onNodeMenu(UI_Event *e);
    void onSustain(UI_Event *e);
    void onRepeat(UI_Event *e);
    void onFrequency(UI_Event *e);
    void onHelp(UI_Event *e);
    void onSongPath(UI_Event *e);
    void onSongMenu(UI_Event *e);
    void onSongSelect(UI_Event *e);
    void onMusicRefresh(UI_Event *e);
    void onMusicEdit(UI_Event *e);
    void onMusicShow(UI_Event *e);
    void onMeterTimer(UI_Event *e);
    void onNodeUpdate(UI_Event *e);
    // The global time moved: a time-sliced CHOP in CHOP mode plays the
    // slice it cooks for the new time.
    void onTimeMoved(UI_Event *e);

    // Queues the watched node's update (at once without a UI queue).
    void requestNodeUpdate();

private:
    // The node menu lists the chosen network's nodes, its default chosen.
    void followChosenNetwork();
    // The R slider shows output.left while tied, output.right otherwise.
    void bindRightSlider();
    // Lays the panel's window out again.
    void layoutWindow();
    void initialise();
    void applyMode();
    void updateEnables();
    void updateMeter();
    void loadChop();
    void loadTimeSlice(CHOP_Node *node);
    void loadSong();
    void setStatus(const char *text);
    // Announced with no source, so that the panel's own handler runs too.
    void announce(UI_Value &v) { v.changed(nullptr, 1); }
    float cookTime();
    CL_Clip *cookClip(CHOP_Node *node);

    std::unique_ptr<RUROD_AudioMenu> myNetMenu;
    std::unique_ptr<RUROD_AudioMenu> myNodeMenu;
    std::unique_ptr<UI_MenuValue> mySongMenu;
    std::unique_ptr<PLAY_MusicList> myMusicList;
    // The notice Edit shows when the track list has no preference file.
    UI_Value myNoPrefAnswer{-1};
    std::unique_ptr<UI_Window> myNoPrefBox;
    // Where the dialog put the track list while it is hidden.
    UI_Feel *myMusicPlace = nullptr;
    void redrawMeter();
    RUROD_AudioMeter myMeter;
    // The gadget the dialog names "meter", drawn by myMeter.
    std::unique_ptr<UI_Feel> myMeterFeel;
    std::vector<std::string> myHistory;
    float mySongLength = -1.0f;
    CHOP_Node *mySliceNode = nullptr;
    int mySliceRate = 8000;
    int mySliceChannels = 1;
    int myWatching = 0;
    int myMeterPolling = 0;
    int myNodeUpdateQueued = 0;
    // song.path was last set by synth content.
    int mySongFromSynth = 0;
    int myInitialised = 0;
    UI_Value *myTime = nullptr;

    UI_Value myStatus{""};
    UI_Value myMode{0};
    UI_Value myLeft{1.0f};
    UI_Value myRight{1.0f};
    UI_Value myTied{1};
    UI_Value myMeterOn{1};
    UI_Value myMono{0};
    UI_Value myQueue{0.2f};
    UI_Value mySustain{1.0f};
    UI_Value myRepeat{0};
    UI_Value myFrequency{45};
    UI_Value mySongPath{""};
    UI_Value myTimeline{1};
    UI_Value myShow{0};
    UI_Value myHelp{0};
    UI_Value mySelect{0};
    UI_Value myRefresh{0};
    UI_Value myEdit{0};
};

// The process-wide panel, made (and made the current panel application)
// on first use.
RUROD_AudioPanel *RURODgetAudioPanel();
// Deletes it (tests).
void RURODreleaseAudioPanel();
// Makes "audiopanel" the panel's command and opens the panel from the
// player's Audio menu entry.
void RURODinstallAudioPanel();
