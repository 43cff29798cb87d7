/*
 * Turns a window of MIDI input rows into changes of the shared beat state, and keeps the rows'
 * patterns and settings as named presets. A row's gadget changes its level value; the level
 * handler finds the row, applies the value by the row's kind and tells the beat state's listeners
 * what changed. Keys and play steps arrive through registered callbacks and work on the same beat
 * state, while changes made elsewhere return through a listener that updates the mapper's values.
 * Construction follows a fixed order: values, UI file, binding, rows, presets, callbacks, then the
 * stored beat settings. One shared instance is made on first request and lasts until it is reset.
 */
#include "app/opui/OPUI_MidiDeviceMapper.h"

#include "ch/CH_Manager.h"
#include "input/UT_InputEvents.h"
#include "input/UT_KeyCodes.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_MidiManager.h"
#include "input/UT_PlayState.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Button.h"
#include "si/SI_Look.h"
#include "si/SI_ScrolledText.h"
#include "ui/NT_Window.h"
#include "ui/UI_Button.h"
#include "ui/UI_Event.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"
#include "util/UT_HelpBrowser.h"
#include "util/UT_NumberString.h"
#include "util/UT_ShellIntegration.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Entry i is bound to entry i of theMapperHandlers below, and the null ends the list. A name added
// or moved here needs the same change at the same place there.
const char *const theMapperValueNames[] = {
    "mididevice.source1",        "mididevice.source2",
    "mididevice.dest",           "mididevice.nextlearn",
    "mididevice.log.clear",      "mididevice.log.outevents",
    "mididevice.help",           "mididevice.sync",
    "mididevice.listen",         "mididevice.tap",
    "mididevice.beatsperminute", "mididevice.tiebeats",
    "mididevice.resetframe",     "mididevice.save",
    "mididevice.delete",         "mididevice.restore",
    "mididevice.beattiming",     nullptr};

// Turns a mapper method into the general handler type, both for the table below and for the
// addInterest calls on values that the table does not list.
#define MAPPER_HANDLER(fn)                                                    \
    static_cast<UI_EventMethod>(&OPUI_MidiDeviceMapper::fn)
// The listen and tap names share handleKeys, since it reads both values afresh whichever one
// changed.
const AP_ValueHandler theMapperHandlers[] = {
    MAPPER_HANDLER(handleNothing),    MAPPER_HANDLER(handleNothing),
    MAPPER_HANDLER(handleNothing),    MAPPER_HANDLER(handleNextLearn),
    MAPPER_HANDLER(handleLogClear),   MAPPER_HANDLER(handleLogOut),
    MAPPER_HANDLER(handleHelp),       MAPPER_HANDLER(handleSync),
    MAPPER_HANDLER(handleKeys),       MAPPER_HANDLER(handleKeys),
    MAPPER_HANDLER(handleBpm),        MAPPER_HANDLER(handleTieBeats),
    MAPPER_HANDLER(handleResetFrame), MAPPER_HANDLER(handleSave),
    MAPPER_HANDLER(handleDelete),     MAPPER_HANDLER(handleRestore),
    MAPPER_HANDLER(handleBeatTiming), nullptr};
// This compares lengths only, the closing nulls included. Two handlers in swapped places still
// compile and would run for each other's values.
static_assert(sizeof(theMapperHandlers) / sizeof(theMapperHandlers[0]) ==
                  sizeof(theMapperValueNames) / sizeof(theMapperValueNames[0]),
              "one handler per bound value");

// The key store's place of the beat settings.
const char *const theBeatCompany = UT_REGISTRY_COMPANY;
const char *const theBeatProduct = UT_REGISTRY_COMMON;

// The longest stored beat setting read back.
enum { BEAT_SETTING_MAX = 32 };

// The four gadgets whose enabling follows the beat input.
const char *const theMapperBeatFeels[] = {"manual_feel", "tap_feel", "listen_feel",
                                    "clock_feel"};

// The three index words start at UT_MIDIBEAT_NONE rather than 0, because 0 is a real slot: slider
// 0 in bank 0 records slot 0. The remaining words are plain flags, where 0 means unchanged.
UT_MidiBeatChange emptyMapperRecord()
{
    return UT_MidiBeatChange{UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE,
                             UT_MIDIBEAT_NONE, 0, 0, 0, 0, 0, 0, 0};
}

// Tells whether a record holds something worth sending. The index words are tested against the
// none mark, so a record that names slot 0 still counts.
bool mapperRecorded(const UT_MidiBeatChange &r)
{
    return r.slider != UT_MIDIBEAT_NONE || r.button != UT_MIDIBEAT_NONE ||
           r.panel != UT_MIDIBEAT_NONE || r.bank || r.listen || r.tap ||
           r.tempo || r.live || r.fromPanel;
}

// One index word of a record: the slot, or "several" once one was set.
void recordMapperSlot(int32_t &word, int slot)
{
    // From the none mark, slot 9 gives 9; a following slot 12 gives the several mark, which then
    // stays whatever comes next. Setting slot 9 twice in one record also ends as several.
    word = word == UT_MIDIBEAT_NONE ? slot : UT_MIDIBEAT_SEVERAL;
}

std::unique_ptr<OPUI_MidiDeviceMapper> &theMapperInstance()
{
    // A local static is made at the first call, not at program start, so the holder exists before
    // whichever caller needs it first. It starts out empty; the getter at the end of the file
    // fills it.
    static std::unique_ptr<OPUI_MidiDeviceMapper> mapper;
    return mapper;
}

} // namespace

// ---------------------------------------------------------------------------

void OPUI_MidiLevelLook::getPreferredSize(RE_OGLRender *, float *w, float *h)
{
    *w = 0.3f;
    *h = 0.3f;
}

// Draws the value as a bar from the left and greys the rest. With a value of 0.25 and a width of
// 100, filled is 25: the bar covers x to x+24 and the grey x+25 to x+99. The corner coordinates
// are inclusive, hence the -1 terms.
void OPUI_MidiLevelLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                                void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    float v = myValue ? myValue->getFloat() : 0.0f;
    // The value is shared with other code and may lie outside 0 to 1; without the clamp the bar
    // would run past the rectangle.
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    const int filled = int(v * float(w));
    // The gadget's armed bit (held, switched on or dragged) marks the row
    // that is in use: a darker bar in a black frame.
    const bool active = isArmed() != 0;
    if (active)
        r->setColorRGB(0.1f, 0.6f, 0.2f);
    else
        r->setColorRGB(0.4f, 0.6f, 0.4f);
    if (filled > 0)
        r->fillRect(short(x), short(y), short(x + filled - 1),
                    short(y + h - 1));
    if (filled + 1 < w) {
        r->setColorRGB(0.7f, 0.7f, 0.7f);
        r->fillRect(short(x + filled), short(y), short(x + w - 1),
                    short(y + h - 1));
    }
    // The frame comes last because it lies on top of both the bar and the grey part.
    if (active) {
        r->setColorRGB(0.0f, 0.0f, 0.0f);
        r->drawRectOutline(short(x), short(y), short(x + w - 1),
                           short(y + h - 1));
    }
}

// ---------------------------------------------------------------------------

OPUI_MidiMapEntry::OPUI_MidiMapEntry(int pos)
    : level(new UI_Value(0.0f)), on(new UI_Value("")),
      off(OPUImidiEntryHasOff(pos) ? new UI_Value("") : nullptr),
      learn(new UI_Value(0)), position(pos), index(OPUImidiEntryIndex(pos)),
      kind(OPUImidiEntryKind(pos)), label(OPUImidiEntryLabel(pos))
{
}

// Empties both patterns with their parsed events, texts and match progress, so that nothing of the
// old pattern is left half matched. It announces nothing: the caller has to call changed on the
// values for the fields to follow.
void OPUI_MidiMapEntry::clearPatterns()
{
    on->setValue("");
    if (off)
        off->setValue("");
    onEvents.clear();
    offEvents.clear();
    onText.clear();
    offText.clear();
    onProgress = offProgress = 0;
}

// Entry 0 is "Off" and the devices follow, so entry i stands for device i - 1. Two devices give
// three entries; without a manager, or with a count of zero or less, "Off" alone remains.
int OPUI_MidiDeviceMenu::getEntryCount() const
{
    UT_MidiManager *m = UTgetMidiManager();
    const int n = m ? m->getDeviceCount(myKind) : 0;
    return (n > 0 ? n : 0) + 1;
}

const char *OPUI_MidiDeviceMenu::getEntryLabel(int i) const
{
    if (i == 0)
        return "Off";
    UT_MidiManager *m = UTgetMidiManager();
    const char *name = m ? m->getDeviceName(i - 1, myKind) : nullptr;
    // The name is copied into the menu's own string, which keeps the returned pointer valid until
    // the next device label is asked for. A caller that needs two labels at once must copy the
    // first.
    myLabel = name ? name : "";
    return myLabel.c_str();
}

// The names are stored so that an entry's index is its key code, with "None" at 0 and codes 1 to
// 49 after it. The menu's integer can therefore go straight to the beat state as a key.
OPUI_MidiKeyMenu::OPUI_MidiKeyMenu()
{
    myNames.push_back("None");
    char buf[64];
    for (int k = 1; k < 50; k++) {
        // Emptied for each code, so that a name left unwritten shows as blank and not as the
        // previous key's name.
        buf[0] = '\0';
        UTgetKeyName(buf, k, 1);
        myNames.push_back(buf);
    }
}

const char *OPUI_MidiKeyMenu::getEntryLabel(int i) const
{
    return i >= 0 && i < int(myNames.size()) ? myNames[size_t(i)].c_str()
                                             : "";
}

// Rebuilds the item list from the preset file's present names, which makes this more than a count:
// getEntryLabel reads the list built here. Call it before asking for labels, or they may be
// missing or out of date. In the restore menu the file's names start at index 3, after the two
// built-in presets and the separator.
int OPUI_MidiPresetMenu::getEntryCount() const
{
    myItems.clear();
    if (myRestore)
        myItems = {"Peavey", "Motor-Mix", "-"};
    if (myFile)
        for (const std::string &n : myFile->names())
            myItems.push_back(n);
    return int(myItems.size());
}

const char *OPUI_MidiPresetMenu::getEntryLabel(int i) const
{
    return i >= 0 && i < int(myItems.size()) ? myItems[size_t(i)].c_str()
                                             : "";
}

// Entry 2 of the restore menu is the "-" separator and cannot be picked. restorePreset ignores
// that number as well.
int OPUI_MidiPresetMenu::isEntryEnabled(int i) const
{
    return !(myRestore && i == 2);
}

// ---------------------------------------------------------------------------

OPUI_MidiDeviceMapper::OPUI_MidiDeviceMapper(UI_Manager *manager,
                                             const std::string &presetPath)
    : AP_Interface("OPUI_MidiDeviceMapper", theMapperValueNames, theMapperHandlers),
      myManager(manager), myPresets(presetPath)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();

    // The handlers and the preset code use the result of value() without a null check, so a name
    // they ask for has to be made here, before the first of them can run.
    makeValue("mididevice.open", new UI_Value(0));
    makeValue("mididevice.sync", new UI_Value(0));
    makeValue("mididevice.log.messages", new UI_Value(1));
    makeValue("mididevice.log.inevents", new UI_Value(0));
    makeValue("mididevice.log.inclock", new UI_Value(0));
    makeValue("mididevice.log.outevents", new UI_Value(0));
    makeValue("mididevice.log.clear", new UI_Value(0));
    makeValue("mididevice.source1", new OPUI_MidiDeviceMenu(1));
    makeValue("mididevice.source2", new OPUI_MidiDeviceMenu(1));
    makeValue("mididevice.dest", new OPUI_MidiDeviceMenu(0));
    makeValue("mididevice.beattiming", new UI_Value(0));
    // 37 and 38 are key codes, which are also the menu's indexes. A preset that gives its own
    // listen or tap key replaces them further down.
    UI_Value *listen = new OPUI_MidiKeyMenu();
    listen->setValue(37);
    makeValue("mididevice.listen", listen);
    UI_Value *tap = new OPUI_MidiKeyMenu();
    tap->setValue(38);
    makeValue("mididevice.tap", tap);
    makeValue("mididevice.ticksperbeat", new UI_Value(24));
    makeValue("mididevice.beatsperminute", new UI_Value(120.0f));
    makeValue("mididevice.name", new UI_Value("Default"));
    makeValue("mididevice.delete", new OPUI_MidiPresetMenu(&myPresets, 0));
    makeValue("mididevice.restore", new OPUI_MidiPresetMenu(&myPresets, 1));
    makeValue("mididevice.switchvalue", new UI_Value(0));
    makeValue("mididevice.nextlearn", new UI_Value(0));
    makeValue("mididevice.help", new UI_Value(0));
    makeValue("mididevice.save", new UI_Value(0));
    makeValue("mididevice.tiebeats", new UI_Value(1));
    makeValue("mididevice.resetframe", new UI_Value(1));
    // The beat gadget, the resetframe command and the music list set the UI
    // manager's values of these two names: the mapper's own follow them,
    // and they follow the mapper's.
    if (manager) {
        myGlobalTie = manager->findValue("mididevice.tiebeats", 1);
        myGlobalReset = manager->findValue("mididevice.resetframe", 1);
        for (UI_Value *v : {myGlobalTie, myGlobalReset})
            if (v) {
                // Set before the interest is added, so the global values start equal to the
                // mapper's own default of 1 without a round trip through handleGlobalBeat.
                v->setValue(1);
                v->addInterest(this, MAPPER_HANDLER(handleGlobalBeat));
            }
    }

    if (!readUIFile("Operators015/OPUI_MidiDeviceMapper.ui"))
        UI_Manager::errorMessage(manager, 2, nullptr);
    UI_Object *logGadget = getObjectSymbol("log.window");
    // The symbol may be the text display itself or a scrolled frame around one. If it is neither,
    // myLog stays null and the log methods do nothing.
    myLog = dynamic_cast<UI_TextDisplay *>(logGadget);
    if (auto *scrolled = dynamic_cast<SI_ScrolledText *>(logGadget))
        myLog = scrolled->getDisplay();
    if (myLog) {
        // Without a renderer, or without this font, the display keeps the font it has.
        if (RE_OGLRender *r = UI_Object::getRenderer())
            if (RE_OGLFont *f = r->findFont("Screen", 6))
                myLog->setFont(f);
        myLog->setMaxLines(80);
        myLog->clear();
    }
    bindValues(manager);

    beat->setBeat(0.0f, 1.0f);
    myBeat.setTickCount(0.0f);
    // The rows have to exist before the presets are read: a preset writes its patterns into the
    // entries, and saving one collects them from there.
    buildRows();
    startUpPresets();

    // The slot number is kept because removal goes by number; a negative one means that nothing
    // was registered. From here on the hub holds a plain pointer to this object.
    myKeySlot = UTgetInputEvents()->addCallback(keyCallback, this, 0);
    beat->addListener(this, beatListener);
    // Has to follow bindValues, since it works by announcing the values and leaving their handlers
    // to pass the settings on.
    readBeatSettings();
    UTgetPlayState()->addCallback(this, playStateCallback);
    // Handed over here in either case, because the built-in preset is applied with the sync flag
    // alone and so does not reach handleKeys.
    beat->setListenKey(value("mididevice.listen")->getInt());
    beat->setTapKey(value("mididevice.tap")->getInt());
}

OPUI_MidiDeviceMapper::~OPUI_MidiDeviceMapper()
{
    // The listener, key callback, play callback and monitor all carry a plain pointer to this
    // object. They are taken off first, so that none of them can call into a mapper that is partly
    // gone.
    UTgetMidiBeatState()->removeListener(this, beatListener);
    if (myKeySlot >= 0)
        UTgetInputEvents()->removeCallback(myKeySlot);
    UTgetPlayState()->removeCallback(this);
    if (UT_MidiManager *m = UTgetMidiManager())
        m->setMonitor(nullptr, nullptr);
    // The manager's values are gone with the manager (tests end it first).
    const bool managerLives = myManager && UI_Object::getManager() == myManager;
    if (managerLives)
        for (UI_Value *v : {myGlobalTie, myGlobalReset})
            if (v)
                v->removeInterest(this);
    unbindValues(managerLives ? myManager : nullptr);
    // The interests in the rows' values are dropped while the entries still exist, before the
    // gadgets that show the same values are released.
    for (auto &e : myEntries) {
        e->level->removeInterest(this);
        e->learn->removeInterest(this);
    }
    // The gadgets go before the values and looks they show.
    releaseAll();
}

// The value is kept in myValues for the mapper's lifetime, and the name leads to that same object.
// The gadgets and handlers that find it by name share it and do not own it.
void OPUI_MidiDeviceMapper::makeValue(const char *name, UI_Value *v)
{
    myValues.emplace_back(v);
    setValueSymbol(name, v, 0);
}

UI_Value *OPUI_MidiDeviceMapper::value(const char *name)
{
    return getValueSymbol(name, 0);
}

// ---------------------------------------------------------------------------
// Rows

void OPUI_MidiDeviceMapper::buildRows()
{
    // open() calls this again each time it shows the window; a second pass would append a second
    // set of rows to the same lists.
    if (!myEntries.empty())
        return;
    for (int i = 0; i < OPUI_MIDI_ENTRY_COUNT; i++) {
        myEntries.emplace_back(new OPUI_MidiMapEntry(i));
        // The reference is to the entry on the heap, not to the vector's slot. It and the value
        // pointers given to the gadgets stay good while the vector grows.
        OPUI_MidiMapEntry &e = *myEntries.back();
        UI_Feel *row = buildRow(e);
        const char *list = e.kind == OPUI_MIDI_SLIDER   ? "mididevice.slider_list"
                           : e.kind == OPUI_MIDI_BUTTON ? "mididevice.button_list"
                           : e.kind == OPUI_MIDI_BANK   ? "mididevice.bank_list"
                           : e.kind == OPUI_MIDI_TAP    ? "mididevice.tap_input"
                           : e.kind == OPUI_MIDI_LISTEN
                               ? "mididevice.listen_input"
                               : "mididevice.timing_list";
        UI_Feel *container = dynamic_cast<UI_Feel *>(getObjectSymbol(list));
        // If the UI file lacks the list, or the list refuses the row, the mapper adopts the row as
        // a root so that it still has an owner.
        if (!container || !container->appendChild(row))
            adoptRoot(row);
        e.level->addInterest(this, MAPPER_HANDLER(handleLevel));
        e.learn->addInterest(this, MAPPER_HANDLER(handleLearn));
    }
    // These gadgets join the pattern fields in myDisabled, which handleBeatTiming switches off on
    // each run. A name the UI file does not have is passed over.
    for (const char *name : {"mididevice.syncoptions", "mididevice.smenu1",
                             "mididevice.smenu2", "mididevice.dmenu"})
        if (UI_Feel *f = dynamic_cast<UI_Feel *>(getObjectSymbol(name)))
            myDisabled.push_back(f);
    if (UI_Feel *win = dynamic_cast<UI_Feel *>(getObjectSymbol("mididevice.win")))
        win->relayout();
}

// Builds one row from left to right: level gadget, label, the on field, the off field where the
// entry has one, and the Learn switch. The gadgets show the entry's own values, so a change on
// either side is seen by the other. The entry must outlive the row.
UI_Feel *OPUI_MidiDeviceMapper::buildRow(OPUI_MidiMapEntry &e)
{
    UI_Feel *row = new UI_Feel(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL, 0.0f,
                               0.1f);
    row->setStretch(1, 0);
    auto *levelLook = new OPUI_MidiLevelLook(e.level.get());
    myLooks.emplace_back(levelLook);
    UI_Feel *level;
    // A slider sends its position, the listen row keeps its state until pressed again, and the
    // other kinds are on only while held.
    if (e.kind == OPUI_MIDI_SLIDER) {
        auto *s = new UI_Slider(levelLook, 0.3f, 0.3f, true);
        s->setRange(0.0f, 1.0f);
        level = s;
    } else {
        level = new UI_Button(levelLook,
                              e.kind == OPUI_MIDI_LISTEN ? UI_BUTTON_TOGGLE
                                                         : UI_BUTTON_MOMENTARY,
                              0.3f, 0.3f);
    }
    level->setValue(e.level.get());
    e.levelGadget = level;
    row->appendChild(level);

    auto *labelLook = new UI_Text(e.label.c_str(), 4);
    myLooks.emplace_back(labelLook);
    row->appendChild(new UI_Feel(labelLook, 0.8f, 0.3f));

    for (UI_Value *text : {e.on.get(), e.off.get()}) {
        if (!text)
            continue;
        UI_Look *look = SIgetLook(9, nullptr);
        // Only a look made for this field is kept in myLooks. A shared one belongs to others, and
        // taking it over would end it while they still use it.
        if (look && !SIisSharedLook(look))
            myLooks.emplace_back(look);
        auto *field = new UI_InputField(look, 1.2f, 0.3f);
        field->setFieldType(0);
        field->setStretch(1, 0);
        field->setValue(text);
        row->appendChild(field);
        myDisabled.push_back(field);
    }
    auto *learn = new SI_Button("Learn", 1.0f, 0.3f, UI_BUTTON_TOGGLE,
                                SI_LOOK_BUTTON_LABEL);
    learn->setValue(e.learn.get());
    row->appendChild(learn);
    return row;
}

void OPUI_MidiDeviceMapper::open(int state)
{
    if (state) {
        buildRows();
        // The window is placed on the first opening only; later openings leave it where the user
        // has put it.
        if (!myMoved) {
            myMoved = 1;
            if (UI_Feel *win =
                    dynamic_cast<UI_Feel *>(getObjectSymbol("mididevice.win")))
                win->setPosition(1.0f, 1.0f);
        }
    }
    UI_Value *open = value("mididevice.open");
    open->setValue(state);
    // Data 1 opens or closes the window that follows the value.
    open->changed(this, 1);
}

// Looks the value up by identity, not by content: many rows can hold the same number. A nonzero
// learn searches the Learn switches, zero the levels. The result is null for a value that belongs
// to no row.
OPUI_MidiMapEntry *OPUI_MidiDeviceMapper::entryOfValue(const UI_Value *v,
                                                      int learn)
{
    for (auto &e : myEntries)
        if ((learn ? e->learn.get() : e->level.get()) == v)
            return e.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Applying values

void OPUI_MidiDeviceMapper::showLevel(OPUI_MidiMapEntry &e, float v)
{
    // The value is set without a changed call, so handleLevel does not run for it. applyValue
    // relies on this, since it is itself reached from that handler.
    e.level->setValue(v);
    if (e.levelGadget)
        e.levelGadget->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

// Shows v in the row and carries it out by kind, noting in record what listeners must hear about.
// Clock ticks and the release of a bank button leave the record untouched. Sending the record is
// the caller's part.
void OPUI_MidiDeviceMapper::applyValue(OPUI_MidiMapEntry &e, float v,
                                       UT_MidiBeatChange &record)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    showLevel(e, v);
    switch (e.kind) {
    case OPUI_MIDI_SLIDER: {
        // Each bank holds eight sliders: index 3 in bank 2 becomes slot 3 + 8 * 2 = 19.
        const int slot = e.index + 8 * beat->getBank();
        beat->setOutputValue(slot, v);
        recordMapperSlot(record.slider, slot);
        break;
    }
    case OPUI_MIDI_BUTTON:
        beat->setButtonValue(e.index, v);
        recordMapperSlot(record.button, e.index);
        break;
    case OPUI_MIDI_BANK:
        // No output device is ever open here, so no feedback is sent.
        if (v != 0.0f) {
            beat->setBank(e.index);
            record.bank = 1;
        }
        break;
    case OPUI_MIDI_CLOCK:
        myBeat.clockTick(value("mididevice.beattiming")->getInt(),
                         UTgetPlayState()->getState());
        break;
    case OPUI_MIDI_LISTEN:
        // The record is filled only when the state really changes. beatListener counts on this: it
        // sends a level back through here after the state has been set, and no second notice
        // results.
        if (beat->getListen() != int(v)) {
            beat->setListen(int(v));
            record.listen = 1;
        }
        // Switching listen on starts a new tapping series, so that taps from before it do not
        // count towards the tempo.
        if (v != 0.0f)
            myBeat.resetTap();
        break;
    case OPUI_MIDI_TAP:
        if (beat->getTap() != int(v)) {
            beat->setTap(int(v));
            record.tap = 1;
        }
        // Runs even when the state already held the value. A tap made in a panel has set the state
        // before it gets here, and would otherwise not be timed.
        tapStep(int(v));
        break;
    default:
        break;
    }
}

// Applies a value to row i as if its gadget had moved, and notifies listeners once if something
// was recorded. An index outside the rows is ignored.
void OPUI_MidiDeviceMapper::setLevel(int i, float v)
{
    if (i < 0 || i >= int(myEntries.size()))
        return;
    UT_MidiBeatChange record = emptyMapperRecord();
    applyValue(*myEntries[size_t(i)], v, record);
    if (mapperRecorded(record))
        UTgetMidiBeatState()->notifyListeners(&record, this);
}

void OPUI_MidiDeviceMapper::handleLevel(UI_Event *ev)
{
    if (!ev || !ev->value)
        return;
    if (OPUI_MidiMapEntry *e = entryOfValue(ev->value, 0))
        setLevel(e->position, ev->value->getFloat());
}

// ---------------------------------------------------------------------------
// Learning

void OPUI_MidiDeviceMapper::handleLearn(UI_Event *ev)
{
    // Switching a row off needs no work here; only a switch that has just come on starts learning.
    if (!ev || !ev->value || ev->value->getInt() == 0)
        return;
    OPUI_MidiMapEntry *learning = entryOfValue(ev->value, 1);
    if (!learning)
        return;
    // At most one row learns at a time, so the other switches go off before the chosen row's old
    // patterns are wiped.
    for (auto &e : myEntries)
        if (e.get() != learning)
            e->learn->setValue(0);
    learning->clearPatterns();
    learning->learnPhase = 1;
    // Announced in a second pass, once all the switches and patterns are settled, so that nobody
    // sees two rows learning. Passing this as the source keeps the mapper's own handler from
    // running again.
    for (auto &e : myEntries) {
        e->learn->changed(this);
        e->on->changed(this);
        if (e->off)
            e->off->changed(this);
    }
}

// Moves learning to the following row if it is of the same kind. On the last row of a kind nothing
// changes, so learning does not spill from, say, the sliders into the buttons.
void OPUI_MidiDeviceMapper::handleNextLearn(UI_Event *)
{
    for (size_t i = 0; i < myEntries.size(); i++) {
        if (!myEntries[i]->learn->getInt())
            continue;
        if (i + 1 < myEntries.size() &&
            myEntries[i + 1]->kind == myEntries[i]->kind) {
            UI_Value *next = myEntries[i + 1]->learn.get();
            next->setValue(1);
            // The null source lets handleLearn run for the new row; that handler switches the old
            // row off and clears the new row's patterns.
            next->changed(nullptr);
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Logging

void OPUI_MidiDeviceMapper::log(const std::string &line)
{
    if (!myLog)
        return;
    myLog->addLine(line.c_str(), 1);
    myLog->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

// For the mapper's own reports, which the messages option can silence. Outgoing events go to log()
// directly and do not depend on that option.
void OPUI_MidiDeviceMapper::messageLog(const std::string &line)
{
    if (value("mididevice.log.messages")->getInt())
        log(line);
}

void OPUI_MidiDeviceMapper::logOutputEvent(void *data, UT_MidiEvent *event, int direction)
{
    // The option logs outgoing events only.
    if (!event || direction != UT_MIDI_DIRECTION_OUT)
        return;
    auto *self = static_cast<OPUI_MidiDeviceMapper *>(data);
    const UT_MidiEvent &ev = *event;
    char bytes[32];
    std::snprintf(bytes, sizeof(bytes), "Out: %02x %02x %02x",
                  unsigned(ev.status), unsigned(ev.data1), unsigned(ev.data2));
    std::string line = bytes;
    UT_MidiManager *m = UTgetMidiManager();
    const char *desc = m ? m->describeEvent(ev) : nullptr;
    // Keeps the description from its second colon on, the colon included: "a:b:c" adds ":c" to the
    // bytes. With fewer than two colons the line shows the bytes alone.
    const char *colon = desc ? std::strchr(desc, ':') : nullptr;
    colon = colon ? std::strchr(colon + 1, ':') : nullptr;
    if (colon)
        line += colon;
    // The description may end its line itself.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    self->log(line);
}

void OPUI_MidiDeviceMapper::handleLogClear(UI_Event *)
{
    if (myLog) {
        myLog->clear();
        myLog->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    }
}

// The monitor is installed only while the option is on. It receives this object as its data, which
// is why the destructor takes it off again.
void OPUI_MidiDeviceMapper::handleLogOut(UI_Event *)
{
    UT_MidiManager *m = UTgetMidiManager();
    if (!m)
        return;
    if (value("mididevice.log.outevents")->getInt())
        m->setMonitor(logOutputEvent, this);
    else
        m->setMonitor(nullptr, nullptr);
}

void OPUI_MidiDeviceMapper::handleHelp(UI_Event *)
{
    UTgetHelpBrowser()->showDialogHelp("midi_input_mapper");
}

void OPUI_MidiDeviceMapper::handleSync(UI_Event *)
{
    UTgetMidiBeatState()->setMapMode(value("mididevice.sync")->getInt());
}

// Also called with a null event by applyPreset, so it must not look at its argument.
void OPUI_MidiDeviceMapper::handleKeys(UI_Event *)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    beat->setListenKey(value("mididevice.listen")->getInt());
    beat->setTapKey(value("mididevice.tap")->getInt());
}

// ---------------------------------------------------------------------------
// Presets

std::string OPUI_MidiDeviceMapper::menuText(const char *name) const
{
    // value() is not const, hence the cast; nothing is changed through it here.
    auto *menu = dynamic_cast<UI_MenuValue *>(
        const_cast<OPUI_MidiDeviceMapper *>(this)->value(name));
    if (!menu)
        return "";
    const int i = menu->getInt();
    // Asking for the count also refreshes a preset menu's items, so the label read next comes from
    // the current list.
    if (i < 0 || i >= menu->getEntryCount())
        return "";
    const char *text = menu->getEntryLabel(i);
    return text ? text : "";
}

// Selects the first entry whose label equals text. If there is none, such as a device that is not
// present now, the selection stays as it was and nothing is announced.
void OPUI_MidiDeviceMapper::setMenuByText(const char *name,
                                          const std::string &text)
{
    auto *menu = dynamic_cast<UI_MenuValue *>(value(name));
    if (!menu)
        return;
    const int n = menu->getEntryCount();
    for (int i = 0; i < n; i++) {
        const char *item = menu->getEntryLabel(i);
        if (item && text == item) {
            menu->setValue(i);
            menu->changed(nullptr);
            return;
        }
    }
}

// Takes down the settings as the window shows them. Devices and keys go in by label, not by index,
// so a device is found again even when its place in the menu has moved. It is also the starting
// point for loading, where it supplies what a preset leaves out.
OPUI_MidiPreset OPUI_MidiDeviceMapper::currentPreset() const
{
    OPUI_MidiPreset p;
    auto *self = const_cast<OPUI_MidiDeviceMapper *>(this);
    p.source1 = menuText("mididevice.source1");
    p.source2 = menuText("mididevice.source2");
    p.destination = menuText("mididevice.dest");
    p.sync = self->value("mididevice.sync")->getInt();
    for (const auto &e : myEntries) {
        const char *on = e->on->getString();
        p.on[size_t(e->position)] = on ? on : "";
        if (e->off) {
            const char *off = e->off->getString();
            p.off[size_t(e->position)] = off ? off : "";
        }
    }
    p.listen = menuText("mididevice.listen");
    p.tap = menuText("mididevice.tap");
    p.ticksPerBeat = self->value("mididevice.ticksperbeat")->getInt();
    return p;
}

// Sets what the bits in given name and leaves the other settings alone. With applyTexts the
// patterns of all rows are overwritten whatever given says, empty ones included. The patterns are
// not announced here; callers follow up with announcePatterns where the fields must be told.
void OPUI_MidiDeviceMapper::applyPreset(const OPUI_MidiPreset &p,
                                        unsigned given, int applyTexts)
{
    if (given & OPUI_PRESET_SOURCE1)
        setMenuByText("mididevice.source1", p.source1);
    if (given & OPUI_PRESET_SOURCE2)
        setMenuByText("mididevice.source2", p.source2);
    if (given & OPUI_PRESET_DESTINATION)
        setMenuByText("mididevice.dest", p.destination);
    if (given & OPUI_PRESET_LISTEN)
        setMenuByText("mididevice.listen", p.listen);
    if (given & OPUI_PRESET_TAP)
        setMenuByText("mididevice.tap", p.tap);
    if (given & OPUI_PRESET_SYNC) {
        UI_Value *sync = value("mididevice.sync");
        sync->setValue(p.sync);
        // With the mapper as source handleSync is not run, so the map mode is passed to the beat
        // state directly on the next line.
        sync->changed(this);
        UTgetMidiBeatState()->setMapMode(p.sync);
    }
    if (given & OPUI_PRESET_TICKS) {
        UI_Value *ticks = value("mididevice.ticksperbeat");
        ticks->setValue(p.ticksPerBeat);
        ticks->changed(nullptr);
    }
    if (given & (OPUI_PRESET_LISTEN | OPUI_PRESET_TAP))
        handleKeys(nullptr);
    if (applyTexts)
        for (auto &e : myEntries) {
            e->on->setValue(p.on[size_t(e->position)].c_str());
            if (e->off)
                e->off->setValue(p.off[size_t(e->position)].c_str());
        }
}

// Tells the fields and Learn switches to show what their values now hold. The mapper is named as
// the source, so a switch that is on does not start learning afresh and wipe the pattern just
// loaded.
void OPUI_MidiDeviceMapper::announcePatterns()
{
    for (auto &e : myEntries) {
        e->on->changed(this);
        if (e->off)
            e->off->changed(this);
        e->learn->changed(this);
    }
}

void OPUI_MidiDeviceMapper::savePreset(const std::string &name, int remove)
{
    const std::string body = OPUIwriteMidiPreset(currentPreset());
    myPresets.save(name, body, remove != 0,
                   [this](const std::string &l) { messageLog(l); });
}

// Loads a preset by name and returns 1 only if it was found and parsed. startUpPresets depends on
// the 0 to fall back to the built-in settings.
int OPUI_MidiDeviceMapper::loadPreset(const std::string &name)
{
    OPUI_MidiPreset p = currentPreset();
    // The patterns start out empty so that a row the preset does not mention ends up blank instead
    // of keeping its old pattern. The other settings keep their present values as a base.
    for (size_t i = 0; i < p.on.size(); i++) {
        p.on[i].clear();
        p.off[i].clear();
    }
    std::string body;
    // Negative means that the file could not be opened, zero that it has no such preset, positive
    // that body holds its text.
    const int found = myPresets.find(name, body);
    unsigned given = 0;
    bool ok = false;
    if (found < 0) {
        messageLog("Cant open file " + myPresets.path());
    } else if (found > 0) {
        ok = OPUIparseMidiPreset(body, p, &given,
                                 [this](const std::string &l) { messageLog(l); });
    }
    // The entries are cleared even when nothing loads.
    applyPreset(p, given, 1);
    announcePatterns();
    // The unopened file has been reported above, so the "Could not find" message is left for the
    // other failures.
    if (found < 0)
        return 0;
    if (ok)
        messageLog("Loaded " + name);
    else
        messageLog("Could not find: " + name);
    return ok ? 1 : 0;
}

// Items 0 and 1 are the built-in presets, which are numbered from 1, hence item + 1. Item 2 is the
// separator and does nothing. From 3 on the item is a preset of the file, so 3 loads its first
// name.
void OPUI_MidiDeviceMapper::restorePreset(int item)
{
    if (item == 0 || item == 1) {
        OPUI_MidiPreset p = currentPreset();
        int mode = 0;
        OPUIbuiltinMidiPreset(item + 1, p, &mode);
        p.sync = mode;
        // A built-in preset brings patterns and a sync mode only. With just the sync bit given,
        // the chosen devices, keys and ticks per beat stay as they are.
        applyPreset(p, OPUI_PRESET_SYNC, 1);
        announcePatterns();
        messageLog(std::string("Restored internal preset ") +
                   (item == 0 ? "Peavey" : "Motor-Mix"));
    } else if (item > 2) {
        auto *menu = dynamic_cast<UI_MenuValue *>(value("mididevice.restore"));
        if (menu && item < menu->getEntryCount())
            loadPreset(menu->getEntryLabel(item));
    }
    if (UI_Feel *f =
            dynamic_cast<UI_Feel *>(getObjectSymbol("mididevice.syncoptions")))
        f->relayout();
}

void OPUI_MidiDeviceMapper::startUpPresets()
{
    std::string bytes;
    // A file shorter than seven bytes compares unequal, so an empty one is not taken for the old
    // kind.
    if (myPresets.readBytes(bytes) && bytes.compare(0, 7, "Version") == 0) {
        // A file of the old kind: one preset as text, not an archive.
        OPUI_MidiPreset p = currentPreset();
        unsigned given = 0;
        OPUIparseMidiPreset(bytes, p, &given,
                            [this](const std::string &l) { messageLog(l); });
        applyPreset(p, given, 1);
        // Saved under the name that is loaded next, so the converted settings come back through
        // the normal path.
        savePreset("Default", 0);
        messageLog("Converted old-style file " + myPresets.path());
    }
    if (!loadPreset("Default")) {
        OPUI_MidiPreset p = currentPreset();
        int mode = 0;
        OPUIbuiltinMidiPreset(1, p, &mode);
        p.sync = mode;
        applyPreset(p, OPUI_PRESET_SYNC, 1);
        announcePatterns();
        // Written at once, so that a later start can find a "Default" preset to load.
        savePreset("Default", 0);
        messageLog("Loading defaults instead.");
    }
}

void OPUI_MidiDeviceMapper::handleSave(UI_Event *)
{
    // The member is named as the field reads, an empty name included.
    const char *name = value("mididevice.name")->getString();
    savePreset(name ? name : "", 0);
}

void OPUI_MidiDeviceMapper::handleDelete(UI_Event *)
{
    auto *menu = dynamic_cast<UI_MenuValue *>(value("mididevice.delete"));
    if (!menu)
        return;
    // The index dates from the last choice, while the count rebuilds the list from the file. The
    // check keeps an index past the end of a shortened list from being used.
    const int i = menu->getInt();
    if (i >= 0 && i < menu->getEntryCount())
        savePreset(menu->getEntryLabel(i), 1);
}

void OPUI_MidiDeviceMapper::handleRestore(UI_Event *)
{
    restorePreset(value("mididevice.restore")->getInt());
}

// ---------------------------------------------------------------------------
// Beat timing

void OPUI_MidiDeviceMapper::writeBeatSetting(const char *name, float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    // A value the store already holds is not written again: start-up hands
    // every stored setting back through its handler.
    char held[BEAT_SETTING_MAX + 1] = {};
    if (UTgetMachineRegistryString(theBeatCompany, theBeatProduct, name, held, sizeof(held),
                                   nullptr) > 0 &&
        std::strcmp(held, text) == 0)
        return;
    UTsetMachineRegistryString(theBeatCompany, theBeatProduct, name, text);
}

// Loads the four settings, or their fallbacks, into the values and announces each one. The
// handlers then update the beat state and gadgets, and store a fallback whose key was missing.
void OPUI_MidiDeviceMapper::readBeatSettings()
{
    const struct {
        const char *key;
        const char *value;
        float fallback;
        int isFloat;
    } settings[] = {{"bpm", "mididevice.beatsperminute", 120.0f, 1},
                    {"beats_tied", "mididevice.tiebeats", 1.0f, 0},
                    {"reset_frame", "mididevice.resetframe", 1.0f, 0},
                    {"beat_timing", "mididevice.beattiming", 0.0f, 0}};
    for (const auto &s : settings) {
        double v = s.fallback;
        char buf[BEAT_SETTING_MAX + 1] = {};
        if (UTgetMachineRegistryString(theBeatCompany, theBeatProduct, s.key, buf,
                                       sizeof(buf), nullptr) > 0)
            v = UTleadingDecimal(buf);
        UI_Value *val = value(s.value);
        // Clamped before the conversion because a double outside the target's range has no defined
        // result there. A stored 5000000000 for a whole-number setting becomes 2147483647.
        if (s.isFloat)
            val->setValue(float(std::max(-double(FLT_MAX), std::min(v, double(FLT_MAX)))));
        else
            val->setValue(int(std::max(double(INT_MIN), std::min(v, double(INT_MAX)))));
        val->changed(nullptr);
    }
}

void OPUI_MidiDeviceMapper::handleBpm(UI_Event *)
{
    const float bpm = value("mididevice.beatsperminute")->getFloat();
    UTgetMidiBeatState()->setBeatsPerMinute(bpm);
    writeBeatSetting("bpm", bpm);
}

void OPUI_MidiDeviceMapper::handleTieBeats(UI_Event *)
{
    const int t = int(value("mididevice.tiebeats")->getFloat());
    UTgetMidiBeatState()->setBeatsTied(t);
    writeBeatSetting("beats_tied", float(t));
    mirrorToGlobal(value("mididevice.tiebeats"), myGlobalTie);
}

void OPUI_MidiDeviceMapper::handleResetFrame(UI_Event *)
{
    writeBeatSetting("reset_frame", value("mididevice.resetframe")->getFloat());
    mirrorToGlobal(value("mididevice.resetframe"), myGlobalReset);
}

// Copies the mapper's value to the manager's one only when they differ. The test stops the two
// from answering each other: a global change sets the mapper's value, whose handler comes here,
// finds them equal and ends. A missing global value is skipped.
void OPUI_MidiDeviceMapper::mirrorToGlobal(UI_Value *own, UI_Value *global)
{
    if (global && global->getInt() != own->getInt()) {
        global->setValue(own->getInt());
        global->changed(this);
    }
}

// The other direction of mirrorToGlobal. The null source makes the mapper's own handler run, so a
// change made outside is also stored and, for the tie setting, reaches the beat state.
void OPUI_MidiDeviceMapper::handleGlobalBeat(UI_Event *e)
{
    if (!e || !e->value)
        return;
    UI_Value *own = e->value == myGlobalTie ? value("mididevice.tiebeats")
                    : e->value == myGlobalReset
                        ? value("mididevice.resetframe")
                        : nullptr;
    if (own && own->getInt() != e->value->getInt()) {
        own->setValue(e->value->getInt());
        own->changed(nullptr);
    }
}

void OPUI_MidiDeviceMapper::handleBeatTiming(UI_Event *)
{
    const int mode = value("mididevice.beattiming")->getInt();
    // manual_feel, tap_feel, listen_feel, clock_feel: tapping serves both.
    const int on[] = {mode == 0, 1, mode == 0, mode != 0};
    // Follows the order of theMapperBeatFeels. Mode 0 enables manual, tap and listen (1, 1, 1, 0);
    // another mode enables tap and clock (0, 1, 0, 1).
    for (int i = 0; i < 4; i++)
        if (UI_Feel *f = dynamic_cast<UI_Feel *>(getObjectSymbol(theMapperBeatFeels[i]))) {
            f->enable(on[i]);
            showEnabling(f);
        }
    writeBeatSetting("beat_timing", float(mode));
    // The pattern fields and device menus are never editable here.
    for (UI_Feel *f : myDisabled) {
        f->enable(0);
        showEnabling(f);
    }
}

void OPUI_MidiDeviceMapper::showEnabling(UI_Feel *f)
{
    // In an open window the gadget is laid out and drawn again now; a
    // closed window (the mapper at start-up) is laid out whole when it
    // opens, not once per gadget here.
    UI_Feel *top = f->getTop();
    if (top->isOpen())
        f->relayout();
    else
        top->setLayoutValid(0);
}

// Passes presses and releases alike to the tap timer. A result of 0 or less means that there is no
// new tempo yet, and the shown one stays.
void OPUI_MidiDeviceMapper::tapStep(int pressed)
{
    UI_Value *bpm = value("mididevice.beatsperminute");
    const float tempo =
        myBeat.tap(pressed, value("mididevice.beattiming")->getInt(),
                   *UTgetMidiBeatState(), bpm->getFloat());
    if (tempo > 0.0f) {
        bpm->setValue(tempo);
        UTgetMidiBeatState()->setBeatsPerMinute(tempo);
        bpm->changed(nullptr);
        writeBeatSetting("bpm", tempo);
    }
}

// Does for a key what applyValue does for a row's gadget. Listen and tap are tested separately, so
// one key set for both does both. Other keys leave everything as it is and send no notice.
void OPUI_MidiDeviceMapper::keyStep(int key, int down)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const bool listen = key == beat->getListenKey();
    const bool tap = key == beat->getTapKey();
    if (listen) {
        beat->setListen(down);
        OPUI_MidiMapEntry &e = entry(OPUI_MIDI_LISTEN_ENTRY);
        // showLevel does not start the level handler, so the state, the tap timer and the notice
        // are all dealt with in this method.
        if (e.level->getInt() != down)
            showLevel(e, float(down));
        if (down)
            myBeat.resetTap();
        UI_Value *mode = value("mididevice.beattiming");
        // Using the listen key brings the beat timing back to mode 0, the mode in which the listen
        // gadget is enabled. The announcement lets handleBeatTiming switch the gadgets over.
        if (mode->getInt() != 0) {
            mode->setValue(0);
            mode->changed(nullptr);
            writeBeatSetting("beat_timing", 0.0f);
        }
    }
    if (tap) {
        beat->setTap(down);
        OPUI_MidiMapEntry &e = entry(OPUI_MIDI_TAP_ENTRY);
        if (e.level->getInt() != down)
            showLevel(e, float(down));
        tapStep(down);
    }
    if (listen || tap) {
        // One record covers both roles, so a key that is listen and tap at once causes a single
        // notice.
        UT_MidiBeatChange record = emptyMapperRecord();
        record.listen = listen;
        record.tap = tap;
        beat->notifyListeners(&record, this);
    }
}

// Advances the beat by one play step. The settings are read from the values at each step, so a
// change made in the window takes effect at the next one. Without a channel manager there is no
// time to follow, and the step is skipped.
void OPUI_MidiDeviceMapper::frameStep()
{
    CH_Manager *ch = CHgetManager();
    if (!ch)
        return;
    myBeat.frameStep(value("mididevice.beattiming")->getInt(),
                     value("mididevice.tiebeats")->getInt(),
                     value("mididevice.resetframe")->getInt(),
                     value("mididevice.ticksperbeat")->getInt(),
                     ch->getEvaluateTime(), ch->getFramesPerSecond(),
                     UTgetPlayState()->getStepTotal(), *UTgetMidiBeatState());
}

int OPUI_MidiDeviceMapper::keyCallback(int, void *data, const void *event,
                                       int, int, int)
{
    const auto *rec = static_cast<const UI_HubRecord *>(event);
    // The record's kind is compared with the listen and tap keys, where 0 is the menu's "None".
    // Dropping kind 0 keeps a role set to "None" from being triggered.
    if (rec && rec->kind != 0)
        static_cast<OPUI_MidiDeviceMapper *>(data)->keyStep(
            rec->kind, (rec->flags & 4) ? 1 : 0);
    return 0;
}

void OPUI_MidiDeviceMapper::playStateCallback(void *data)
{
    static_cast<OPUI_MidiDeviceMapper *>(data)->frameStep();
}

// Brings changes made to the beat state elsewhere into the mapper's values. Each value is compared
// with the state first, so one that already agrees is not announced again and the exchange comes
// to rest.
void OPUI_MidiDeviceMapper::beatListener(void *listener, const void *event)
{
    auto *self = static_cast<OPUI_MidiDeviceMapper *>(listener);
    const auto *r = static_cast<const UT_MidiBeatChange *>(event);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    if (!self || !r)
        return;
    if (r->tempo) {
        UI_Value *bpm = self->value("mididevice.beatsperminute");
        if (bpm->getFloat() != beat->getBeatsPerMinute()) {
            bpm->setValue(beat->getBeatsPerMinute());
            bpm->changed(nullptr);
            self->writeBeatSetting("bpm", beat->getBeatsPerMinute());
        }
    }
    const struct {
        int flag;
        int entry;
        int state;
    } inputs[] = {{r->listen, OPUI_MIDI_LISTEN_ENTRY, beat->getListen()},
                  {r->tap, OPUI_MIDI_TAP_ENTRY, beat->getTap()}};
    for (const auto &in : inputs) {
        // The entry check covers a notice that arrives while the rows do not exist.
        if (!in.flag || in.entry >= self->getEntryCount())
            continue;
        UI_Value *level = self->entry(in.entry).level.get();
        if (level->getInt() != in.state) {
            level->setValue(float(in.state));
            // Announced as a change from outside, so that the mapper's own
            // level handler applies it as well: a tap or listen from a
            // panel times the tempo as the keys and the row's gadget do.
            // The state already holds the value, so no record goes out again.
            level->changed(nullptr);
        }
    }
    // Output feedback needs an open output device, which this program
    // never opens.
}

// ---------------------------------------------------------------------------

OPUI_MidiDeviceMapper *OPUIgetMidiDeviceMapper()
{
    // The first call builds the mapper with the current UI manager; later calls return the same
    // object. It stays owned here, so callers must not delete it.
    std::unique_ptr<OPUI_MidiDeviceMapper> &m = theMapperInstance();
    if (!m)
        m.reset(new OPUI_MidiDeviceMapper(UI_Object::getManager()));
    return m.get();
}

// Ends the mapper, and with it its callbacks, rows and values. Pointers obtained earlier are no
// longer valid, and the next request builds a new mapper from the stored presets and settings.
// With no mapper this does nothing.
void OPUIresetMidiDeviceMapper()
{
    theMapperInstance().reset();
}
