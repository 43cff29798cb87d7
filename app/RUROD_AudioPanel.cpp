#include "app/RUROD_AudioPanel.h"

#include "app/AP_Project.h"
#include "app/PLAY_Application.h"
#include "app/PLAY_MusicList.h"
#include "chop/CHOP_Node.h"
#include "clip/AU_Output.h"
#include "clip/AU_Player.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_CommandsC.h"
#include "op/OP_Context.h"
#include "op/OP_RootNetwork.h"
#include "render/RE_Window.h"
#include "si/SI_Confirm.h"
#include "si/SI_Playback.h"
#include "ui/UI_Event.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_DirUtil.h"
#include "util/UT_HelpBrowser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

namespace {

const char *const theValueNames[] = {
    "audio.open",      "audio.mode",      "output.left",   "output.right",
    "output.tied",     "output.meter",    "output.mono",   "realtime.queue",
    "mode.netmenu",    "mode.nodemenu",   "scrub.sustain", "scrub.repeat",
    "scrub.frequency", "audio.help",      "song.path",     "song.menu",
    "song.select",     "music.refresh",   "music.edit",    "music.show",
    nullptr};

AP_ValueHandler h(void (RUROD_AudioPanel::*m)(UI_Event *))
{
    return static_cast<AP_ValueHandler>(m);
}

const AP_ValueHandler theHandlers[] = {
    h(&RUROD_AudioPanel::onOpen),        h(&RUROD_AudioPanel::onMode),
    h(&RUROD_AudioPanel::onLeft),        h(&RUROD_AudioPanel::onRight),
    h(&RUROD_AudioPanel::onTied),        h(&RUROD_AudioPanel::onMeter),
    h(&RUROD_AudioPanel::onMono),        h(&RUROD_AudioPanel::onQueue),
    h(&RUROD_AudioPanel::onNetMenu),     h(&RUROD_AudioPanel::onNodeMenu),
    h(&RUROD_AudioPanel::onSustain),     h(&RUROD_AudioPanel::onRepeat),
    h(&RUROD_AudioPanel::onFrequency),   h(&RUROD_AudioPanel::onHelp),
    h(&RUROD_AudioPanel::onSongPath),    h(&RUROD_AudioPanel::onSongMenu),
    h(&RUROD_AudioPanel::onSongSelect),  h(&RUROD_AudioPanel::onMusicRefresh),
    h(&RUROD_AudioPanel::onMusicEdit),   h(&RUROD_AudioPanel::onMusicShow),
};
static_assert(sizeof(theHandlers) / sizeof(*theHandlers) ==
                  sizeof(theValueNames) / sizeof(*theValueNames) - 1,
              "one handler per bound value name");

RUROD_AudioPanel *thePanel = nullptr;

// The songs loaded so far, newest last.
class RUROD_SongHistoryMenu : public UI_MenuValue
{
public:
    explicit RUROD_SongHistoryMenu(const std::vector<std::string> &h) : myHistory(h) {}
    int getEntryCount() const override { return int(myHistory.size()); }
    const char *getEntryLabel(int i) const override
    {
        return i >= 0 && i < getEntryCount() ? myHistory[size_t(i)].c_str() : "";
    }

private:
    const std::vector<std::string> &myHistory;
};

OP_Node *channelRoot()
{
    OP_RootNetwork *root = APproject();
    return root ? root->findChild("ch") : nullptr;
}

AU_FileSong *songDevice()
{
    SI_Playback *p = SI_Playback::getCurrent();
    return p ? p->getSongDevice() : nullptr;
}

AU_SongPlayer *songPlayer()
{
    SI_Playback *p = SI_Playback::getCurrent();
    return p ? p->getSongPlayer() : nullptr;
}

const char *nodeName(const OP_Node *n)
{
    const char *s = n ? n->getName().buffer() : nullptr;
    return s ? s : "";
}

} // namespace

// The network and node menus -------------------------------------------------

RUROD_AudioMenu::RUROD_AudioMenu(OP_Node *parent, const char *defaultName)
    : OPUI_Menu(nullptr, nullptr), myDefault(defaultName ? defaultName : "")
{
    setMenuFlag(OPUI_MENU_NAMES, 1);
    // Followed only now: the children the parent already has pass through
    // this class's filter, not the plain menu's.
    setParentOp(parent);
}

RUROD_AudioMenu::~RUROD_AudioMenu() = default;

void RUROD_AudioMenu::opEvent(OP_Node *node, int type, intptr_t data)
{
    if (type == OP_CHILD_CREATED || type == OH_EVENT_CHILD_ADDED ||
        type == OP_CHILD_EXPOSED) {
        OP_Node *child = reinterpret_cast<OP_Node *>(data);
        if (!dynamic_cast<CHOPNET_Node *>(child) && !dynamic_cast<CHOP_Node *>(child))
            return;
    }
    if (type == OP_NODE_DELETED || type == OH_EVENT_NODE_REMOVED) {
        // The menu moves to another network: the node noted is no longer
        // among its items.
        myKept = nullptr;
        myKeepPending = false;
    } else {
        noteChosen();
    }
    OPUI_Menu::opEvent(node, type, data);
}

void RUROD_AudioMenu::noteChosen()
{
    // Noted once until the next rebuild: a network of thousands of nodes
    // sends an event a node, and ordering the items at each of them would
    // cost a sort an event.
    if (myKeepPending)
        return;
    myKept = getChosen();
    myKeepPending = true;
}

void RUROD_AudioMenu::rebuildIfNeeded()
{
    OPUI_Menu::rebuildIfNeeded();
    if (!myKeepPending)
        return;
    myKeepPending = false;
    OP_Node *chosen = myKept;
    myKept = nullptr;
    keepChosen(chosen);
}

void RUROD_AudioMenu::keepChosen(OP_Node *chosen)
{
    // The items are sorted by name: a network or node added, shown or
    // renamed may take the chosen one's place. The choice stays with the
    // node that plays, which is the one the button names.
    const int position = chosen ? getNodePosition(chosen) : -1;
    if (position >= 0 && position != getInt())
        setValue(position);
}

void RUROD_AudioMenu::handlerOpEvent(OP_Node *node, int type, intptr_t data)
{
    noteChosen();
    if (node && node == myWatched) {
        int noted = 1;
        if (type == OP_NODE_DELETED) {
            // The node goes: nothing of it may be touched from now on.
            myWatched = nullptr;
            myDeleted = 1;
        } else if (type == OH_EVENT_NODE_REMOVED) {
            myWatched = nullptr;
            noted = 0;
        } else if (type == OP_PARM_CHANGED || type == OP_INPUT_CHANGED ||
                   type == OP_INPUT_REFERENCE || type == OP_PARM_CHANNELS ||
                   type == OP_LOCK_CHANGED || type == OP_FLAG_CHANGED ||
                   type == OP_NAME_CHANGED) {
            // A change of a node upstream reaches the chosen node as "must
            // cook again" (the wave's event); channels added to or taken
            // from its parameters and its lock change its data too, so the
            // sound is taken again from its new clip.
            myChanged = 1;
        } else {
            noted = 0;
        }
        if (noted && myOwner)
            myOwner->requestNodeUpdate();
    }
    OPUI_Menu::handlerOpEvent(node, type, data);
}

const char *RUROD_AudioMenu::getEntryLabel(int position) const
{
    const char *label = OPUI_Menu::getEntryLabel(position);
    if (label && *label)
        return label;
    if (position < 0 || position >= getEntryCount())
        return myDefault.c_str();
    return label ? label : "";
}

int RUROD_AudioMenu::selectName(const char *name)
{
    const int position = name ? getNamePosition(name) : -1;
    if (position < 0)
        return 0;
    setValue(position);
    return 1;
}

OP_Node *RUROD_AudioMenu::getChosen() { return getSelectedChild(); }

void RUROD_AudioMenu::setWatch(RUROD_AudioPanel *owner, const int *watching)
{
    myOwner = owner;
    myWatching = watching;
}

void RUROD_AudioMenu::checkNode() { myWatched = getChosen(); }

void RUROD_AudioMenu::runPending()
{
    const int deleted = myDeleted, changed = myChanged;
    myDeleted = myChanged = 0;
    if (!myOwner || !myWatching || !*myWatching || !(deleted || changed))
        return;
    myOwner->nodeChanged(deleted);
}

// The panel ------------------------------------------------------------------

RUROD_AudioPanel::RUROD_AudioPanel()
    : AP_PanelInterface("RUROD_AudioPanel", theValueNames, theHandlers)
{
    initialise();
    bindValues(UI_Object::getManager());
}

RUROD_AudioPanel::~RUROD_AudioPanel()
{
    if (thePanel == this)
        thePanel = nullptr;
    if (UI_Manager *m = UI_Object::getManager()) {
        m->removeTimer(this);
        // The time value is the manager's: it is let go only while it is
        // still the one this panel listens to.
        if (myTime && m->findValue("TIME", 0) == myTime)
            myTime->removeInterest(this);
    }
    if (UI_Queue *q = UI_Object::getQueue()) {
        q->cancelEvents(UI_APP_SPECIFIC, this,
                        h(&RUROD_AudioPanel::onNodeUpdate));
        q->cancelEvents(UI_VALUE_CHANGE, this,
                        h(&RUROD_AudioPanel::onTimeMoved));
    }
    unbindValues(UI_Object::getManager());
    if (myMusicList)
        if (UI_Feel *parent = myMusicList->getParentFeel())
            parent->removeChild(myMusicList.get());
    if (myMeterFeel)
        if (UI_Feel *parent = myMeterFeel->getParentFeel())
            parent->removeChild(myMeterFeel.get());
    releaseAll();
}

void RUROD_AudioPanel::initialise()
{
    UI_Manager *manager = UI_Object::getManager();
    mySongMenu.reset(new RUROD_SongHistoryMenu(myHistory));
    myNetMenu.reset(new RUROD_AudioMenu(channelRoot(), nullptr));
    myNodeMenu.reset(new RUROD_AudioMenu(nullptr, "Audio CHOP"));
    myNodeMenu->setWatch(this, &myWatching);
    setValueSymbol("audio.open", &openValue(), 1);
    setValueSymbol("audio.status", &myStatus, 1);
    setValueSymbol("audio.mode", &myMode, 1);
    setValueSymbol("output.left", &myLeft, 1);
    setValueSymbol("output.right", &myRight, 1);
    setValueSymbol("output.tied", &myTied, 1);
    setValueSymbol("output.meter", &myMeterOn, 1);
    setValueSymbol("output.mono", &myMono, 1);
    setValueSymbol("realtime.queue", &myQueue, 1);
    setValueSymbol("mode.netmenu", myNetMenu.get(), 1);
    setValueSymbol("mode.nodemenu", myNodeMenu.get(), 1);
    setValueSymbol("scrub.sustain", &mySustain, 1);
    setValueSymbol("scrub.repeat", &myRepeat, 1);
    setValueSymbol("scrub.frequency", &myFrequency, 1);
    setValueSymbol("song.path", &mySongPath, 1);
    setValueSymbol("song.timeline", &myTimeline, 1);
    setValueSymbol("song.menu", mySongMenu.get(), 1);
    setValueSymbol("music.show", &myShow, 1);
    setValueSymbol("audio.help", &myHelp, 1);
    setValueSymbol("song.select", &mySelect, 1);
    setValueSymbol("music.refresh", &myRefresh, 1);
    setValueSymbol("music.edit", &myEdit, 1);
    resetNetworkMenu();
    myMeterFeel.reset(new UI_Feel(&myMeter, 3.0f, 0.4f));
    setObjectSymbol("meter", myMeterFeel.get(), 1);
    myMusicList.reset(new PLAY_MusicList);
    setObjectSymbol("music.list", myMusicList.get(), 1);
    myTime = manager ? manager->findValue("TIME", 1) : nullptr;
    if (myTime)
        myTime->addInterest(this, h(&RUROD_AudioPanel::onTimeMoved));
    if (!readUIFile("ChopEditor015/RUROD_AudioPanel.ui")) {
        UI_Manager::errorMessage(manager, UI_MESSAGE_ERROR, "%s",
                                 "Unable to read the audio panel's dialog");
        return;
    }
    myInitialised = 1;
    bindRightSlider();
    onLeft(nullptr);
    onRight(nullptr);
    onMono(nullptr);
    updateMeter();
    onSustain(nullptr);
    onRepeat(nullptr);
    onFrequency(nullptr);
    myNodeMenu->setParentOp(myNetMenu->getChosen());
    myNodeMenu->selectName(myNodeMenu->getDefaultName());
    updateEnables();
    applyMode();
    updateEnables();
    myNodeMenu->checkNode();
}

void RUROD_AudioPanel::resetNetworkMenu()
{
    myNetMenu->setParentOp(channelRoot());
    myNetMenu->setValue(0);
    followChosenNetwork();
}

void RUROD_AudioPanel::followChosenNetwork()
{
    myNodeMenu->setParentOp(myNetMenu->getChosen());
    myNodeMenu->selectName(myNodeMenu->getDefaultName());
}

void RUROD_AudioPanel::setStatus(const char *text)
{
    myStatus.setValue(text);
    announce(myStatus);
}

float RUROD_AudioPanel::cookTime()
{
    return myTime ? myTime->getFloat() : 0.0f;
}

CL_Clip *RUROD_AudioPanel::cookClip(CHOP_Node *node)
{
    OP_Context ctx(cookTime());
    return static_cast<CL_Clip *>(node->getCookedData(ctx));
}

float RUROD_AudioPanel::playSong(const char *path, int synthContent)
{
    mySongFromSynth = synthContent ? 1 : 0;
    mySongPath.setValue(path ? path : "");
    announce(mySongPath);
    myMode.setValue(1);
    announce(myMode);
    onSongPath(nullptr);
    return mySongLength;
}

float RUROD_AudioPanel::playChop(OP_Node *chop)
{
    CHOP_Node *node = dynamic_cast<CHOP_Node *>(chop);
    if (!node) {
        myMode.setValue(0);
        announce(myMode);
        return 0.0f;
    }
    if (OP_Network *net = node->getParent()) {
        myNetMenu->selectName(nodeName(net));
        myNodeMenu->setParentOp(net);
    }
    myNodeMenu->selectName(nodeName(node));
    myMode.setValue(2);
    announce(myMode);
    applyMode();
    CL_Clip *clip = cookClip(node);
    if (!clip || clip->getRate() <= 0.0f)
        return 0.0f;
    return (clip->getStart() + float(clip->getTrackLength()) - 1.0f) /
           clip->getRate();
}

// Applying the mode ----------------------------------------------------------

void RUROD_AudioPanel::applyMode()
{
    AU_Output &out = AUgetOutput();
    out.closeStream();
    AU_SongPlayer *player = songPlayer();
    switch (myMode.getInt()) {
    case 1:
        out.releaseSlicePlayback();
        mySliceNode = nullptr;
        loadSong();
        break;
    case 2:
        loadChop();
        if (player) {
            player->load(nullptr);
            player->setActive(0);
        }
        break;
    default:
        out.releaseSlicePlayback();
        mySliceNode = nullptr;
        if (player) {
            player->load(nullptr);
            player->setActive(0);
        }
        break;
    }
    updateEnables();
}

void RUROD_AudioPanel::loadChop()
{
    AU_Output &out = AUgetOutput();
    CHOP_Node *node = dynamic_cast<CHOP_Node *>(myNodeMenu->getChosen());
    // The node whose sound plays is the one followed.
    myNodeMenu->checkNode();
    if (!node) {
        setStatus("Time Line: Invalid CHOP specified.");
        out.closeStream();
        updateMeter();
        return;
    }
    if (node->isTimeSliced()) {
        loadTimeSlice(node);
        updateMeter();
        return;
    }
    out.releaseSlicePlayback();
    mySliceNode = nullptr;
    CL_Clip *clip = cookClip(node);
    if (!clip || clip->getNumTracks() == 0) {
        setStatus("Time Line: CHOP has no data channels.");
        out.closeStream();
        updateMeter();
        return;
    }
    setStatus(out.openStream(clip) ? "Time Line: CHOP loaded successfully."
                                   : "Time Line: CHOP not loaded.");
    updateMeter();
}

void RUROD_AudioPanel::loadTimeSlice(CHOP_Node *node)
{
    AU_Output &out = AUgetOutput();
    CL_Clip *clip = node ? cookClip(node) : nullptr;
    if (!clip) {
        // A node that has no clip for now keeps what was prepared for it.
        setStatus("Time Slice: Invalid CHOP specified.");
        if (!node)
            mySliceNode = nullptr;
        updateMeter();
        return;
    }
    int channels = clip->getNumTracks();
    if (channels > 4)
        channels = 4;
    const int rate = int(clip->getRate());
    int prepared = 0;
    if (node != mySliceNode || rate != mySliceRate || channels != mySliceChannels) {
        mySliceRate = rate;
        mySliceChannels = channels;
        out.releaseSlicePlayback();
        out.prepareSlicePlayback(rate, channels, myQueue.getFloat());
        setStatus("Time Slice: CHOP loaded successfully");
        mySliceNode = node;
        prepared = 1;
    }
    int first = 0, last = -1;
    if (node->getSliceRange(first, last, 1) && last >= first)
        out.playClipRange(clip, first, last, myQueue.getFloat());
    if (prepared)
        updateMeter();
}

void RUROD_AudioPanel::loadSong()
{
    AU_SongPlayer *player = songPlayer();
    std::string path = mySongPath.getString() ? mySongPath.getString() : "";
    float length = -1.0f;
    // A path synth content gave is read with the synth's access: members
    // of its archive only, and nothing on disk is looked at for it.
    if (AU_FileSong *dev = songDevice())
        dev->setSynthContent(mySongFromSynth);
    // Nor may it read the environment: its path is taken as it stands.
    if (player)
        player->setExpandVariables(!mySongFromSynth);
    // A song opened with the user's access is opened again for synth
    // content rather than taken as it is.
    if (player && mySongFromSynth)
        player->load(nullptr);
    // A path of the user's is looked for on disk, on the search path of
    // sound data and among the members of the archives (the mounted
    // synth's, then the program's own): the decoder reads it through the
    // door, so a song inside the player's archive plays without a copy.
    if (player && !path.empty())
        length = player->load(path.c_str());
    if (length >= 0.0f) {
        setStatus(("Loaded song " + path).c_str());
        player->setActive(1);
    } else {
        // The song loaded before does not go on playing under this status.
        if (player) {
            player->load(nullptr);
            player->setActive(0);
        }
        setStatus(("Song: Unable to load " + path).c_str());
    }
    mySongLength = length;
}

void RUROD_AudioPanel::updateEnables()
{
    const int timeLine = myMode.getInt() == 2;
    const int chosen = timeLine && myNodeMenu->getChosen();
    for (UI_Value *v : {static_cast<UI_Value *>(&myLeft), &myRight, &myTied,
                        &myMono, &myMeterOn,
                        static_cast<UI_Value *>(myNetMenu.get()),
                        static_cast<UI_Value *>(myNodeMenu.get()), &myQueue}) {
        v->sendEnable(timeLine);
        v->sendRedraw();
    }
    for (UI_Value *v : {&mySustain, &myRepeat, &myFrequency}) {
        v->sendEnable(chosen);
        v->sendRedraw();
    }
    myWatching = timeLine;
}

void RUROD_AudioPanel::redrawMeter()
{
    // Drawn at once where the gadget is on the screen; a closed window
    // draws it when it opens.
    if (myMeterFeel)
        myMeterFeel->redrawNow();
}

void RUROD_AudioPanel::updateMeter()
{
    AU_Output &out = AUgetOutput();
    UI_Manager *m = UI_Object::getManager();
    const int playing = out.isStreamOpen() || out.isSlicePrepared();
    if (openValue().getInt() && playing && myMeterOn.getInt()) {
        float l = 0, r = 0;
        out.getLevels(&l, &r);
        if (myMeter.setLevels(RUROD_AudioMeter::barValue(l),
                              RUROD_AudioMeter::barValue(r)))
            redrawMeter();
        if (m) {
            m->removeTimer(this);
            m->addTimer(this, 100, h(&RUROD_AudioPanel::onMeterTimer));
        }
        myMeterPolling = 1;
    } else {
        if (myMeter.setLevels(0.0f, 0.0f))
            redrawMeter();
        if (m)
            m->removeTimer(this);
        myMeterPolling = 0;
    }
}

void RUROD_AudioPanel::requestNodeUpdate()
{
    // One queued event runs the update after the event that changed the
    // node has ended (a deleted node is gone by then).
    if (myNodeUpdateQueued)
        return;
    UI_Queue *q = UI_Object::getQueue();
    UI_Event e(UI_APP_SPECIFIC, this, h(&RUROD_AudioPanel::onNodeUpdate),
               nullptr);
    if (q && q->queueEvent(e, 0))
        myNodeUpdateQueued = 1;
    else
        myNodeMenu->runPending();
}

void RUROD_AudioPanel::onNodeUpdate(UI_Event *)
{
    myNodeUpdateQueued = 0;
    myNodeMenu->runPending();
}

void RUROD_AudioPanel::onTimeMoved(UI_Event *)
{
    // Each cook of a time-sliced CHOP makes one slice of new samples; the
    // slice of the new time is cooked and queued behind the ones before.
    if (myMode.getInt() != 2 || !myWatching)
        return;
    CHOP_Node *node = dynamic_cast<CHOP_Node *>(myNodeMenu->getChosen());
    if (node && node->isTimeSliced())
        loadTimeSlice(node);
}

void RUROD_AudioPanel::onMeterTimer(UI_Event *)
{
    updateMeter();
}

void RUROD_AudioPanel::nodeChanged(int deleted)
{
    if (deleted) {
        setStatus("CHOP deleted.");
        myMode.setValue(0);
        announce(myMode);
        return;
    }
    updateEnables();
    applyMode();
    updateEnables();
    myNodeMenu->checkNode();
}

// Handlers -------------------------------------------------------------------

void RUROD_AudioPanel::onOpen(UI_Event *)
{
    if (!openValue().getInt())
        return;
    if (myMusicList && myShow.getInt())
        myMusicList->load();
    announce(*myNetMenu);
}

void RUROD_AudioPanel::onMode(UI_Event *)
{
    applyMode();
    updateEnables();
}

void RUROD_AudioPanel::onLeft(UI_Event *)
{
    AUgetOutput().setGainLeft(myLeft.getFloat());
    if (myTied.getInt())
        AUgetOutput().setGainRight(myLeft.getFloat());
}

void RUROD_AudioPanel::onRight(UI_Event *)
{
    AUgetOutput().setGainRight(myRight.getFloat());
}

void RUROD_AudioPanel::bindRightSlider()
{
    // Tied, both sliders drive output.left; output.right keeps its own
    // value for when they are untied.
    if (UI_Feel *slider = dynamic_cast<UI_Feel *>(getObjectSymbol("output.rslider")))
        slider->setValue(myTied.getInt() ? &myLeft : &myRight);
}

void RUROD_AudioPanel::onTied(UI_Event *)
{
    bindRightSlider();
    if (!myTied.getInt())
        announce(myRight);
}

void RUROD_AudioPanel::onMeter(UI_Event *)
{
    updateMeter();
}

void RUROD_AudioPanel::onMono(UI_Event *)
{
    AUgetOutput().setMix(myMono.getInt());
}

void RUROD_AudioPanel::onQueue(UI_Event *)
{
    AU_Output &out = AUgetOutput();
    if (mySliceNode && out.isSlicePrepared()) {
        out.releaseSlicePlayback();
        out.prepareSlicePlayback(mySliceRate, mySliceChannels, myQueue.getFloat());
    }
}

void RUROD_AudioPanel::onNetMenu(UI_Event *)
{
    myNodeMenu->setParentOp(myNetMenu->getChosen());
    myNodeMenu->selectName(myNodeMenu->getDefaultName());
    updateEnables();
    applyMode();
    updateEnables();
    myNodeMenu->checkNode();
}

void RUROD_AudioPanel::onNodeMenu(UI_Event *)
{
    updateEnables();
    applyMode();
    updateEnables();
    myNodeMenu->checkNode();
}

void RUROD_AudioPanel::onSustain(UI_Event *)
{
    AUgetOutput().setSustain(mySustain.getFloat());
}

void RUROD_AudioPanel::onRepeat(UI_Event *)
{
    AUgetOutput().setRepeat(myRepeat.getInt());
}

void RUROD_AudioPanel::onFrequency(UI_Event *)
{
    const int f = myFrequency.getInt();
    const int clamped = f < 10 ? 10 : (f > 100 ? 100 : f);
    if (clamped != f) {
        myFrequency.setValue(clamped);
        announce(myFrequency);
    }
    AUgetOutput().setFrequency(clamped);
}

void RUROD_AudioPanel::onHelp(UI_Event *)
{
    if (UT_HelpBrowser *help = UTgetHelpBrowser())
        help->showDialogHelp("audio_panel");
}

void RUROD_AudioPanel::onSongPath(UI_Event *event)
{
    // A path that a gadget of the panel set is what the user typed or
    // chose: it is read with the user's access, whoever named the song
    // before. The panel's own announcements (a song the player, a track
    // list or the command named) carry no source and keep the trust their
    // setter gave.
    if (event && event->source)
        mySongFromSynth = 0;
    mySongLength = -1.0f;
    applyMode();
    updateEnables();
    const char *path = mySongPath.getString();
    if (!path || !*path || !(mySongLength > 0.0f))
        return;
    bool known = false;
    for (auto it = myHistory.rbegin(); it != myHistory.rend() && !known; ++it)
        known = *it == path;
    if (!known)
        myHistory.push_back(path);
    if (myTimeline.getInt()) {
        if (CMD_Manager *cmd = CMDgetManager()) {
            char line[128];
            std::snprintf(line, sizeof(line), "fset `$FPS * %g`", mySongLength);
            cmd->execute(line);
            std::snprintf(line, sizeof(line), "frange 1 `$FPS * %g`",
                          mySongLength);
            cmd->execute(line);
        }
    }
}

void RUROD_AudioPanel::onSongMenu(UI_Event *)
{
    mySongFromSynth = 0;
    const int i = mySongMenu->getInt();
    if (i < 0 || i >= int(myHistory.size()))
        return;
    mySongPath.setValue(myHistory[size_t(i)].c_str());
    announce(mySongPath);
}

void RUROD_AudioPanel::onSongSelect(UI_Event *)
{
    // The file the user picks is read with the user's access.
    void *owner = reinterpret_cast<void *>(uintptr_t(REgetMainWindowHandle()));
    const std::string chosen =
        UTshowFileDialog("Select Song", mySongPath.getString(), nullptr, 1, owner, 0);
    if (chosen.empty())
        return;
    mySongFromSynth = 0;
    mySongPath.setValue(chosen.c_str());
    announce(mySongPath);
}

void RUROD_AudioPanel::layoutWindow()
{
    if (UI_Feel *window = dynamic_cast<UI_Feel *>(getObjectSymbol("audio.gad")))
        window->relayout();
}

void RUROD_AudioPanel::onMusicRefresh(UI_Event *)
{
    if (myMusicList)
        myMusicList->load();
    layoutWindow();
}

void RUROD_AudioPanel::onMusicEdit(UI_Event *)
{
    if (!myMusicList)
        return;
    const std::string &path = myMusicList->getPath();
    CMD_Manager *cmd = CMDgetManager();
    if (path.empty() || !UTisReadableFile(path.c_str())) {
        // The user pressed Edit: the answer comes in a notice on the
        // screen, one OK button, made once and opened again each time.
        if (!myNoPrefBox) {
            auto *box = new SI_Confirm(&myNoPrefAnswer,
                                       "Preference file does not exist",
                                       SI_SEVERITY_MESSAGE);
            myNoPrefBox.reset(box);
            box->addButton("OK", 1);
        }
        myNoPrefAnswer.setValue(-1);
        myNoPrefAnswer.changed(nullptr, 1);
        return;
    }
    // The path is one quoted word of the command line, whatever it holds.
    if (cmd)
        cmd->execute(("viewfile " + PLAYquoteWord(path.c_str())).c_str());
}

void RUROD_AudioPanel::onMusicShow(UI_Event *)
{
    if (!myMusicList)
        return;
    // Hidden, the track list leaves the window (its place is kept); shown,
    // it goes back there with the chosen list read.
    const int show = myShow.getInt();
    UI_Feel *parent = myMusicList->getParentFeel();
    if (show == 1 || show == 2) {
        if (!parent && myMusicPlace)
            myMusicPlace->appendChild(myMusicList.get());
        myMusicList->setUserSource(show == 2);
        myMusicList->load();
    } else if (parent) {
        myMusicPlace = parent;
        parent->removeChild(myMusicList.get());
    }
    layoutWindow();
}

// Settings and the command ---------------------------------------------------

void RUROD_AudioPanel::storeSettings(RUROD_AudioSettings &s)
{
    s.flags = (myMono.getInt() ? RUROD_FLAG_MONO : 0) |
              (myTied.getInt() ? RUROD_FLAG_TIED : 0) |
              (myMeterOn.getInt() ? RUROD_FLAG_METER : 0) |
              (myRepeat.getInt() ? RUROD_FLAG_REPEAT : 0) |
              (myTimeline.getInt() ? RUROD_FLAG_TIMELINE : 0);
    s.network.assign(myNetMenu->getEntryLabel(myNetMenu->getInt()));
    const char *node = myNodeMenu->getEntryLabel(myNodeMenu->getInt());
    s.node.assign(node && *node ? node : myNodeMenu->getDefaultName());
    s.songPath.assign(mySongPath.getString() ? mySongPath.getString() : "");
    s.mode = short(myMode.getInt());
    s.sustain = mySustain.getFloat();
    s.frequency = float(myFrequency.getInt());
    s.left = myLeft.getFloat();
    s.right = myRight.getFloat();
    s.queue = myQueue.getFloat();
}

void RUROD_AudioPanel::applySettings(const RUROD_AudioSettings &s)
{
    struct Flag {
        UI_Value *value;
        int bit;
    } flags[] = {{&myMono, RUROD_FLAG_MONO},     {&myTied, RUROD_FLAG_TIED},
                 {&myMeterOn, RUROD_FLAG_METER}, {&myRepeat, RUROD_FLAG_REPEAT},
                 {&myTimeline, RUROD_FLAG_TIMELINE}};
    for (const Flag &f : flags) {
        const int on = (s.flags & f.bit) ? 1 : 0;
        if (f.value->getInt() != on) {
            f.value->setValue(on);
            announce(*f.value);
        }
    }
    auto setFloat = [this](UI_Value &v, float x) {
        if (v.getFloat() != x) {
            v.setValue(x);
            announce(v);
        }
    };
    setFloat(mySustain, s.sustain);
    setFloat(myLeft, s.left);
    setFloat(myRight, s.right);
    setFloat(myQueue, s.queue);
    const int freq = int(s.frequency);
    if (myFrequency.getInt() != freq) {
        myFrequency.setValue(freq);
        announce(myFrequency);
    }
    const char *net = s.network.buffer() ? s.network.buffer() : "";
    if (std::strcmp(net, myNetMenu->getEntryLabel(myNetMenu->getInt())) &&
        myNetMenu->selectName(net))
        announce(*myNetMenu);
    const char *node = s.node.buffer() ? s.node.buffer() : "";
    if (std::strcmp(node, myNodeMenu->getEntryLabel(myNodeMenu->getInt())) &&
        myNodeMenu->selectName(node))
        announce(*myNodeMenu);
    const char *song = s.songPath.buffer() ? s.songPath.buffer() : "";
    if (!mySongPath.equals(song)) {
        mySongPath.setValue(song);
        announce(mySongPath);
    }
    if (myMode.getInt() != s.mode) {
        myMode.setValue(int(s.mode));
        announce(myMode);
    }
}

namespace {

// A number word: finite, clamped to lo..hi; 0 when it is no number.
int numberWord(const char *word, float lo, float hi, float *out)
{
    if (!word)
        return 0;
    char *end = nullptr;
    const double v = std::strtod(word, &end);
    if (end == word || *end || !std::isfinite(v))
        return 0;
    *out = float(v < lo ? lo : (v > hi ? hi : v));
    return 1;
}

// "on" / "off" set a flag bit; any other word leaves it.
void flagWord(const char *word, int bit, int *flags)
{
    if (word && !std::strcmp(word, "on"))
        *flags |= bit;
    else if (word && !std::strcmp(word, "off"))
        *flags &= ~bit;
}

int textWord(const char *word, UT_String *out)
{
    if (!word || std::strlen(word) > RUROD_TEXT_MAX)
        return 0;
    out->assign(word);
    return 1;
}

} // namespace

void RUROD_AudioPanel::command(CMD_Args &args)
{
    RUROD_AudioPanel *self = RURODgetAudioPanel();
    // A panel made before the synth's channel networks existed lists none
    // of them until the events of their making are delivered, after the
    // synth's startscript: with no network chosen it reads the networks
    // again now (a menu given the parent it has reads nothing), and its node
    // menu follows the chosen network, so that the node the command names
    // is found.
    if (!self->myNetMenu->getChosen()) {
        self->myNetMenu->setParentOp(nullptr);
        self->resetNetworkMenu();
    } else if (self->myNodeMenu->getParentOp() != self->myNetMenu->getChosen()) {
        self->followChosenNetwork();
    }
    RUROD_AudioSettings s;
    self->storeSettings(s);
    bool any = false, applyNow = false;
    auto first = [&args](char option) -> char {
        const char *w = args.argp(option, 0);
        if (!w)
            return 0;
        if (*w == '-')
            ++w;
        return *w && !w[1] ? *w : 0;
    };
    auto bad = [&args](const char *what) {
        args.err() << "audiopanel: bad value for " << what << std::endl;
    };
    float x = 0;
    if (args.found('n')) {
        const char *w = args.argp('n', 1);
        switch (first('n')) {
        case 'f':
            if (numberWord(w, 10.0f, 100.0f, &x)) s.frequency = x, any = true;
            else bad("-n f");
            break;
        case 'n': if (textWord(w, &s.network)) any = true; else bad("-n n"); break;
        case 'o': if (textWord(w, &s.node)) any = true; else bad("-n o"); break;
        case 'r': flagWord(w, RUROD_FLAG_REPEAT, &s.flags); any = true; break;
        case 's':
            if (numberWord(w, 0.0f, 3600.0f, &x)) s.sustain = x, any = true;
            else bad("-n s");
            break;
        default: break;
        }
    }
    if (args.found('p')) {
        const char *w = args.argp('p', 1);
        switch (first('p')) {
        case 'd':
            if (numberWord(w, 0.0f, 2.0f, &x)) s.mode = short(x), any = true;
            else bad("-p d");
            break;
        case 'l':
            if (numberWord(w, 0.0f, 1.0f, &x)) s.left = x, any = true;
            else bad("-p l");
            break;
        case 'r':
            if (numberWord(w, 0.0f, 1.0f, &x)) s.right = x, any = true;
            else bad("-p r");
            break;
        case 'm': flagWord(w, RUROD_FLAG_MONO, &s.flags); any = true; break;
        case 't': flagWord(w, RUROD_FLAG_TIED, &s.flags); any = true; break;
        case 'u': flagWord(w, RUROD_FLAG_METER, &s.flags); any = true; break;
        default: break;
        }
    }
    if (args.found('o')) {
        const char *w = args.argp('o', 1);
        switch (first('o')) {
        case 'p':
            if (textWord(w, &s.songPath)) {
                CMD_Manager *cmd = CMDgetManager();
                self->mySongFromSynth =
                    cmd && cmd->isSynthMode();
                any = true;
            } else {
                bad("-o p");
            }
            break;
        case 't': flagWord(w, RUROD_FLAG_TIMELINE, &s.flags); any = true; break;
        default: break;
        }
    }
    if (args.found('t') && first('t') == 'd') {
        if (numberWord(args.argp('t', 1), 0.01f, 10.0f, &x)) {
            s.queue = x;
            any = applyNow = true;
        } else {
            bad("-t d");
        }
    }
    if (any || applyNow)
        self->applySettings(s);
    if (args.found('r')) {
        float list = 0, entry = 0;
        if (numberWord(args.argp('r', 0), 0.0f, 1.0f, &list) &&
            numberWord(args.argp('r', 1), -1.0f, 1e6f, &entry)) {
            const int show = int(list) + 1;
            if (self->myShow.getInt() != show) {
                // The chosen list is read now, so that the entry pressed
                // below is one of its entries; the announcement (the
                // panel's own handler left out, as it has run) shows the
                // change on the gadgets.
                self->myShow.setValue(show);
                self->onMusicShow(nullptr);
                self->myShow.changed(self, 1);
            }
            if (self->myMusicList && entry >= 0 &&
                int(entry) < self->myMusicList->getSongCount())
                self->myMusicList->play(int(entry));
        } else {
            bad("-r");
        }
    }
}

namespace {

// The current panel application is the plain base: nobody installed one.
bool plainPanelCurrent()
{
    AP_PanelInterface *current = APgetPanelInterface();
    return typeid(*current) == typeid(AP_PanelInterface);
}

} // namespace

RUROD_AudioPanel *RURODgetAudioPanel()
{
    if (!thePanel) {
        // Made current in place of the plain base; a panel application
        // installed by someone else stays current.
        const bool plain = plainPanelCurrent();
        thePanel = new RUROD_AudioPanel;
        if (plain)
            APsetPanelInterface(thePanel);
    }
    return thePanel;
}

void RURODreleaseAudioPanel()
{
    if (thePanel && APgetPanelInterface() == thePanel)
        APsetPanelInterface(nullptr);
    delete thePanel;
}

void RURODinstallAudioPanel()
{
    OPsetAudioPanelCommand(RUROD_AudioPanel::command);
    // Made at the player's start in place of the plain panel application;
    // the Audio entry then opens it as the current one.
    PLAYgetLaterParts().createPanelApplication = [] { RURODgetAudioPanel(); };
}
