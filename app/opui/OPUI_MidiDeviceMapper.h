// The MIDI Device Mapper window: a virtual MIDI control surface of 203
// entries (96 sliders, 96 buttons, 8 banks, tap, listen and MIDI clock),
// each with the byte patterns a device sends for it, linked to the
// process-wide MIDI mapping and beat state that panels and channel
// operators read. It keeps named mapping presets, runs the beat timing
// (tap tempo, listen, MIDI clock, the beat position every frame) and logs
// MIDI messages. It opens no MIDI device: its device menus only record a
// choice that presets keep.
#pragma once

#include "app/AP_Interface.h"
#include "app/opui/OPUI_BeatTiming.h"
#include "app/opui/OPUI_MidiPresets.h"
#include "ui/UI_Look.h"
#include "ui/UI_Vector.h"

#include <memory>
#include <string>
#include <vector>

class UI_Feel;
class UI_Look;
class UI_TextDisplay;
class UT_MidiEvent;
struct UT_MidiBeatChange;

// The bar of an entry's level: filled from the left in proportion to the
// value, grey beyond; darker green and framed while the gadget is armed.
class OPUI_MidiLevelLook : public UI_Look
{
public:
    explicit OPUI_MidiLevelLook(UI_Value *value) : myValue(value) {}
    const char *className() const override { return "OPUI_MidiLevelLook"; }
    void getPreferredSize(RE_OGLRender *, float *w, float *h) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

private:
    UI_Value *myValue;
};

// One entry of the surface: its values and its parsed patterns.
class OPUI_MidiMapEntry
{
public:
    explicit OPUI_MidiMapEntry(int position);

    // The entry's value (0..1), its On and Off pattern texts (no Off for
    // sliders and the clock) and its Learn toggle.
    std::unique_ptr<UI_Value> level;
    std::unique_ptr<UI_Value> on;
    std::unique_ptr<UI_Value> off;
    std::unique_ptr<UI_Value> learn;
    int position;
    int index;
    int kind;
    std::string label;
    std::vector<OPUI_MidiPatternEvent> onEvents;
    std::vector<OPUI_MidiPatternEvent> offEvents;
    std::string onText;
    std::string offText;
    int learnPhase = 1;
    int onProgress = 0;
    int offProgress = 0;
    // The row's level gadget (redrawn when the level is set), or null.
    UI_Feel *levelGadget = nullptr;

    // Empties the texts, the parsed patterns and the match progress.
    void clearPatterns();
};

// The device choice menus: "Off", then the MIDI manager's devices of a
// kind (1 inputs, 0 outputs).
class OPUI_MidiDeviceMenu : public UI_MenuValue
{
public:
    explicit OPUI_MidiDeviceMenu(int kind) : myKind(kind) {}
    int getEntryCount() const override;
    const char *getEntryLabel(int i) const override;

private:
    int myKind;
    mutable std::string myLabel;
};

// The keyboard shortcut menus: "None", then the names of key codes 1-49.
class OPUI_MidiKeyMenu : public UI_MenuValue
{
public:
    OPUI_MidiKeyMenu();
    int getEntryCount() const override { return int(myNames.size()); }
    const char *getEntryLabel(int i) const override;

private:
    std::vector<std::string> myNames;
};

// The saved presets (reread from the file whenever the count is asked);
// the restore menu lists the built-in presets and a disabled "-" first.
class OPUI_MidiPresetMenu : public UI_MenuValue
{
public:
    OPUI_MidiPresetMenu(const OPUI_PresetFile *file, int restore)
        : myFile(file), myRestore(restore)
    {
    }
    int getEntryCount() const override;
    const char *getEntryLabel(int i) const override;
    int isEntryEnabled(int i) const override;

private:
    const OPUI_PresetFile *myFile;
    int myRestore;
    mutable std::vector<std::string> myItems;
};

class OPUI_MidiDeviceMapper : public AP_Interface
{
public:
    // presetPath: the presets file (default "$HOME/kelvo/mididevice.pref").
    explicit OPUI_MidiDeviceMapper(UI_Manager *manager,
                                   const std::string &presetPath =
                                       OPUIdefaultPresetPath());
    ~OPUI_MidiDeviceMapper() override;

    const char *className() const override { return "OPUI_MidiDeviceMapper"; }

    // Builds the rows when there are none, the first time moves the window
    // to (1, 1), and opens (non-zero) or closes the window.
    void open(int state);

    int getEntryCount() const { return int(myEntries.size()); }
    OPUI_MidiMapEntry &entry(int i) { return *myEntries[size_t(i)]; }
    // The own value of a name (never null for the names of the window).
    UI_Value *value(const char *name);

    // Applies v to entry i as a row change does: the shared state is
    // written and, when anything changed, one change record goes to the
    // beat state's other listeners.
    void setLevel(int i, float v);
    // Shows v in the entry's level and redraws its gadget in place.
    static void showLevel(OPUI_MidiMapEntry &e, float v);
    // The shared step: writes v into the entry and the shared state,
    // filling the change record.
    void applyValue(OPUI_MidiMapEntry &e, float v, UT_MidiBeatChange &record);

    // Presets.
    OPUI_MidiPreset currentPreset() const;
    void applyPreset(const OPUI_MidiPreset &preset, unsigned given,
                     int applyTexts);
    void savePreset(const std::string &name, int remove);
    int loadPreset(const std::string &name);
    void restorePreset(int item);
    const OPUI_PresetFile &presetFile() const { return myPresets; }

    // Beat timing.
    OPUI_BeatTiming &beatTiming() { return myBeat; }
    // The listen/tap shortcut step for a key code and its down flag.
    void keyStep(int key, int down);
    // The tap-tempo step.
    void tapStep(int pressed);
    // The play state's per-frame step.
    void frameStep();

    // The log gadget's lines (empty without the gadget) and its writer.
    void log(const std::string &line);
    void messageLog(const std::string &line);
    UI_TextDisplay *getLogGadget() const { return myLog; }
    // The MIDI manager's monitor: logs the events sent to an output.
    static void logOutputEvent(void *data, UT_MidiEvent *event, int direction);

    // Value handlers.
    void handleNextLearn(UI_Event *);
    void handleLogClear(UI_Event *);
    void handleLogOut(UI_Event *);
    void handleHelp(UI_Event *);
    void handleSync(UI_Event *);
    void handleKeys(UI_Event *);
    void handleBpm(UI_Event *);
    void handleTieBeats(UI_Event *);
    void handleResetFrame(UI_Event *);
    void handleSave(UI_Event *);
    void handleDelete(UI_Event *);
    void handleRestore(UI_Event *);
    void handleBeatTiming(UI_Event *);
    void handleNothing(UI_Event *) {}
    void handleLevel(UI_Event *e);
    void handleGlobalBeat(UI_Event *e);
    void handleLearn(UI_Event *e);

private:
    void makeValue(const char *name, UI_Value *v);
    void buildRows();
    UI_Feel *buildRow(OPUI_MidiMapEntry &e);
    void startUpPresets();
    void readBeatSettings();
    void announcePatterns();
    void setMenuByText(const char *name, const std::string &text);
    std::string menuText(const char *name) const;
    void writeBeatSetting(const char *name, float value);
    // Shows a changed enabling: at once in an open window, else when the
    // window opens.
    void showEnabling(UI_Feel *f);
    void mirrorToGlobal(UI_Value *own, UI_Value *global);
    OPUI_MidiMapEntry *entryOfValue(const UI_Value *v, int learn);
    static void beatListener(void *listener, const void *event);
    static int keyCallback(int slot, void *data, const void *event,
                           int playing, int width, int height);
    static void playStateCallback(void *data);

    UI_Manager *myManager;
    OPUI_PresetFile myPresets;
    std::vector<std::unique_ptr<UI_Value>> myValues;
    std::vector<std::unique_ptr<OPUI_MidiMapEntry>> myEntries;
    // The looks of the rows (the gadgets do not own them).
    std::vector<std::unique_ptr<UI_Look>> myLooks;
    // The pattern fields and device menus, never editable here.
    std::vector<UI_Feel *> myDisabled;
    UI_TextDisplay *myLog = nullptr;
    OPUI_BeatTiming myBeat;
    // The UI manager's values of the tie and reset settings, or null.
    UI_Value *myGlobalTie = nullptr;
    UI_Value *myGlobalReset = nullptr;
    int myKeySlot = -1;
    int myMoved = 0;
};

// The process-wide mapper, made on first use.
OPUI_MidiDeviceMapper *OPUIgetMidiDeviceMapper();
// Ends the process-wide mapper (tests).
void OPUIresetMidiDeviceMapper();
