/*
 * Runs the dialog that records a CHOP viewer's frames to a movie file. A press of Record reaches
 * recordChanged, which settles the output path, finds the viewer, opens the writer and then stays
 * in recordFrames until the range is done or recording stops. That loop sets the time, lets queued
 * events run and captures a frame, so other handlers can run in the middle of a recording.
 * myRecording is the state they share: stopping clears it, and both the loop and addFrame check
 * it. The play-mode value drives start and stop, and who is named as the source of its change
 * decides whether recordChanged runs again.
 */
#include "app/gad/GAD_CreateMovie.h"

#include "app/AP_DialogValues.h"
#include "app/AP_Project.h"
#include "app/PLAY_Application.h"
#include "chop/CHOP_Node.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiBeatState.h"
#include "mov/MV_MovieOutput.h"
#include "op/OP_RootNetwork.h"
#include "panels/GAD_PlayerView.h"
#include "panels/GAD_TimeLine.h"
#include "panels/GAD_Transport.h"
#include "si/SI_ScrolledText.h"
#include "si/SI_ViewerMenu.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Vector.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_HelpBrowser.h"
#include "img/IMG_Raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

// Entry i here is served by entry i of theMovieHandlers, so a name added, removed or moved needs
// the same change there. The null ends the list.
const char *const theMovieValueNames[] = {
    "mv.picmenu",       "mv.viewermenu",     "mv.specifyres",
    "mv.specifyrange",  "mv.specifyviewer",  "mv.dostartindex",
    "mv.autoincrement", "mv.dolod",          "mv.help",
    "mv.playmode",      "mv.view",           nullptr};

// The two autoIncrementChanged entries serve mv.dostartindex and mv.autoincrement, which sit next
// to each other in the name list; dropping one as a duplicate would shift the handlers after it.
const AP_ValueHandler theMovieHandlers[] = {
    APhandler(&GAD_CreateMovie::picMenuChanged),
    APhandler(&GAD_CreateMovie::viewerMenuChanged),
    APhandler(&GAD_CreateMovie::specifyResChanged),
    APhandler(&GAD_CreateMovie::specifyRangeChanged),
    APhandler(&GAD_CreateMovie::specifyViewerChanged),
    APhandler(&GAD_CreateMovie::autoIncrementChanged),
    APhandler(&GAD_CreateMovie::autoIncrementChanged),
    APhandler(&GAD_CreateMovie::doLodChanged),
    APhandler(&GAD_CreateMovie::showHelp),
    APhandler(&GAD_CreateMovie::recordChanged),
    APhandler(&GAD_CreateMovie::viewMovie),
};
// The 1 taken off is the closing null of the name list. The check compares counts, not order, so
// two swapped entries still compile.
static_assert(sizeof(theMovieHandlers) / sizeof(*theMovieHandlers) ==
                  sizeof(theMovieValueNames) / sizeof(*theMovieValueNames) - 1,
              "one handler per bound value name");

// The play-mode values of the record switch.
enum { MV_RECORD_START = 0, MV_RECORD_STOP = 1 };

// A menu of fixed entries.
class MovieListMenu : public UI_MenuValue
{
public:
    // chosen is an index into items, counted from 0, and is not checked against the list's size.
    explicit MovieListMenu(std::vector<std::string> items, int chosen)
        : myItems(std::move(items))
    {
        setValue(chosen);
    }
    int getEntryCount() const override { return int(myItems.size()); }
    // An index outside the list gives null. The pointer returned stays good as long as the menu
    // lives, since myItems is not changed after construction.
    const char *getEntryLabel(int i) const override
    {
        return i >= 0 && i < int(myItems.size()) ? myItems[size_t(i)].c_str()
                                                 : nullptr;
    }

private:
    std::vector<std::string> myItems;
};

// The names keep the writer's own order because addFrame hands the menu's index straight to
// setQuality; sorting or filtering them here would pick the wrong quality. codecNames and setCodec
// are paired in the same way.
std::vector<std::string> qualityNames()
{
    std::vector<std::string> v;
    for (int i = 0; i < MV_MovieOutput::numQualities(); i++)
        v.emplace_back(MV_MovieOutput::qualityName(i));
    return v;
}

std::vector<std::string> codecNames()
{
    std::vector<std::string> v;
    for (int i = 0; i < MV_MovieOutput::numCodecs(); i++)
        v.emplace_back(MV_MovieOutput::codecName(i));
    return v;
}

// The last frame range shown in the messages.
int theShownRange[2] = {-1, -1};

GAD_CreateMovie *theDialog = nullptr;

// text with the command variables and a leading "~" expanded.
std::string expandText(const char *text)
{
    std::string s = text ? text : "";
    if (CMD_Manager *cmd = APcommands()) {
        std::vector<std::string> words;
        cmd->expandWords(APcommandWord(s.c_str()).c_str(), words, 2);
        // Only the first word of the expansion is kept, and no words at all gives an empty path.
        // APcommandWord is applied to the text first so that it goes in as a command word.
        s = words.empty() ? std::string() : words[0];
    }
    // A tilde counts only alone or before a slash: with HOME set to /home/u, "~/a.mov" becomes
    // "/home/u/a.mov", while "~bob/a.mov" stays as it is. This runs after the variables, so a
    // variable that expands to a leading tilde is handled too.
    if (!s.empty() && s[0] == '~' && (s.size() == 1 || s[1] == '/')) {
        const char *home = UTgetEnv("HOME");
        s = std::string(home ? home : "") + s.substr(1);
    }
    return s;
}

} // namespace

GAD_CreateMovie::GAD_CreateMovie()
    : AP_Interface("GAD_CreateMovie", theMovieValueNames, theMovieHandlers)
{
    initApplication(UI_Object::getManager(), 0, nullptr);
    bindValues(UI_Object::getManager());
    // The frame range lives in a value shared with the time line, so the dialog asks to be told of
    // its changes. The destructor has to withdraw this, because the shared value is not the
    // dialog's own and would go on calling a deleted object.
    GAD_TimeLineItem::getSharedValue().addInterest(
        this, static_cast<UI_EventMethod>(&GAD_CreateMovie::rangeChanged));
}

GAD_CreateMovie::~GAD_CreateMovie()
{
    GAD_TimeLineItem::getSharedValue().removeInterest(this);
    unbindValues(UI_Object::getManager());
    releaseAll();
}

void GAD_CreateMovie::initApplication(UI_Manager *manager, int, char **)
{
    // A second call must do nothing: the symbols hold raw pointers to the menus made below, and
    // making the menus again would delete the ones they point to.
    if (myInitialised)
        return;
    myInitialised = 1;
    myPicMenu.reset(new MovieListMenu({".mov"}, 0));
    myViewerMenu.reset(new SI_ViewerMenuValue);
    // Both lists open on index 3, their fourth entry. If the writer offered fewer entries,
    // getEntryLabel would return null for the choice.
    myQualityMenu.reset(new MovieListMenu(qualityNames(), 3));
    myCodecMenu.reset(new MovieListMenu(codecNames(), 3));
    setValueSymbol("mv.picmenu", myPicMenu.get(), 1);
    setValueSymbol("mv.viewermenu", myViewerMenu.get(), 1);
    setValueSymbol("mv.open", &myOpen, 1);
    setValueSymbol("mv.pathname", &myPathName, 1);
    setValueSymbol("mv.specifyviewer", &mySpecifyViewer, 1);
    setValueSymbol("mv.viewername", &myViewerName, 1);
    setValueSymbol("mv.autoincrement", &myAutoIncrement, 1);
    setValueSymbol("mv.quality", myQualityMenu.get(), 1);
    setValueSymbol("mv.codec", myCodecMenu.get(), 1);
    setValueSymbol("mv.specifyres", &mySpecifyRes, 1);
    setValueSymbol("mv.resx", &myResX, 1);
    setValueSymbol("mv.resy", &myResY, 1);
    setValueSymbol("mv.specifyrange", &mySpecifyRange, 1);
    setValueSymbol("mv.startindex", &myStartIndex, 1);
    setValueSymbol("mv.framerate", &myFrameRate, 1);
    setValueSymbol("mv.globalrate", &myGlobalRate, 1);
    setValueSymbol("mv.frameinc", &myFrameInc, 1);
    setValueSymbol("mv.fstart", &myFStart, 1);
    setValueSymbol("mv.fend", &myFEnd, 1);
    setValueSymbol("mv.playmode", &myPlayMode, 1);
    setValueSymbol("mv.dolod", &myDoLod, 1);
    setValueSymbol("mv.lod", &myLod, 1);
    setValueSymbol("mv.dostartindex", &myDoStartIndex, 1);
    setValueSymbol("mv.help", &myHelp, 1);
    setValueSymbol("mv.view", &myView, 1);
    if (!readUIFile("Gad015/GAD_CreateMovie.ui"))
        UI_Manager::errorMessage(manager, UI_MESSAGE_FATAL, "%s",
                                 "Cannot read Gad015/GAD_CreateMovie.ui");
    // The handlers ignore their event, so they are called directly to bring the dependent fields
    // in line with the switches' starting values. They come after the UI file is read because
    // showRange adds a message, and addMessage looks for its text gadget just once.
    specifyResChanged(nullptr);
    specifyRangeChanged(nullptr);
    specifyViewerChanged(nullptr);
    autoIncrementChanged(nullptr);
    doLodChanged(nullptr);
    showRange();
    myFrameRate.setValue(30);
}

void GAD_CreateMovie::specifyResChanged(UI_Event *)
{
    APenableWith(mySpecifyRes, {&myResX, &myResY});
    showRange();
}

void GAD_CreateMovie::specifyRangeChanged(UI_Event *)
{
    APenableWith(mySpecifyRange, {&myFStart, &myFEnd});
}

void GAD_CreateMovie::specifyViewerChanged(UI_Event *)
{
    APenableWith(mySpecifyViewer, {&myViewerName});
}

void GAD_CreateMovie::autoIncrementChanged(UI_Event *)
{
    APenableWith(myAutoIncrement, {&myStartIndex});
}

void GAD_CreateMovie::doLodChanged(UI_Event *)
{
    APenableWith(myDoLod, {&myLod});
}

void GAD_CreateMovie::rangeChanged(UI_Event *) { showRange(); }

void GAD_CreateMovie::setOpen(int open)
{
    // Each opening names the path afresh from the synth and the current field; closing leaves the
    // path alone.
    if (open) {
        // Named after the synth, as its snapshots are ("$PROJECT" names
        // the folder the synth lies in).
        myPathName.setValue(
            expandText(APsynthNamedPath(APcommands(), myPathName.getString(), "movie")
                           .c_str())
                .c_str());
        showRange();
    }
    myOpen.setValue(open);
    myOpen.changed(this, 1);
}

// The range may run backwards when it is typed in, as end is not checked against start;
// recordFrames copes by stepping down.
void GAD_CreateMovie::getRange(int &start, int &end)
{
    if (mySpecifyRange.getInt()) {
        start = myFStart.getInt();
        end = myFEnd.getInt();
    } else {
        GADgetSegmentFrameRange(&start, &end);
    }
}

void GAD_CreateMovie::showRange()
{
    int start = 0, end = 0;
    getRange(start, end);
    // The time line can announce changes that leave the range as it was, so a line is added only
    // when the numbers differ from the last ones shown.
    if (start == theShownRange[0] && end == theShownRange[1])
        return;
    char line[96];
    std::snprintf(line, sizeof(line), "Current Frame Range: %d %d \n", start,
                  end);
    addMessage(line);
    theShownRange[0] = start;
    theShownRange[1] = end;
}

void GAD_CreateMovie::addMessage(const char *text)
{
    myMessages += text;
    if (myMessages.empty() || myMessages.back() != '\n')
        myMessages += '\n';
    // The lookup is made once and its result kept, even when nothing is found. A message added
    // before the UI file is read would therefore leave the dialog without a text display for good,
    // although myMessages would still collect the text.
    if (!myTextLooked) {
        myTextLooked = 1;
        UI_Object *gadget = getObjectSymbol("mv.text");
        myText = dynamic_cast<UI_TextDisplay *>(gadget);
        // The gadget may be the display itself or a scrolled wrapper around one; the wrapper's
        // inner display is what takes the lines.
        if (auto *scrolled = dynamic_cast<SI_ScrolledText *>(gadget))
            myText = scrolled->getDisplay();
    }
    if (myText) {
        myText->addLine(text, 1);
        myText->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    }
}

void GAD_CreateMovie::picMenuChanged(UI_Event *)
{
    APpathFromTypeMenu(myPathName, *myPicMenu, this);
}

void GAD_CreateMovie::viewerMenuChanged(UI_Event *)
{
    APviewerFromMenu(myViewerName, *myViewerMenu, this);
}

void GAD_CreateMovie::showHelp(UI_Event *)
{
    if (UT_HelpBrowser *help = UTgetHelpBrowser())
        help->showDialogHelp("create_movie");
}

void GAD_CreateMovie::viewMovie(UI_Event *)
{
    if (CMD_Manager *cmd = APcommands()) {
        const char *path = myPathName.getString();
        cmd->execute(("viewfile " + APcommandWord(path ? path : "")).c_str());
    }
}

std::string GAD_CreateMovie::outputPath()
{
    std::string path = expandText(myPathName.getString());
    // Leading "./" parts are dropped one by one, so "././a.mov" becomes "a.mov" before the full
    // path is made. If no full path comes back, the shortened path is used.
    while (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\'))
        path.erase(0, 2);
    const std::string full = UTgetFullPath(path.c_str());
    return full.empty() ? path : full;
}

void GAD_CreateMovie::recordChanged(UI_Event *)
{
    const int mode = myPlayMode.getInt();
    if (mode != MV_RECORD_START && mode != MV_RECORD_STOP)
        return;
    if (mode == MV_RECORD_STOP) {
        stopRecording();
        return;
    }
    // Record can arrive again while recordFrames is running its events. Starting over here would
    // reopen the writer under the outer loop.
    if (myRecording)
        return;
    // The path is kept in a member so that the closing message names the file that was opened,
    // even if the field is edited during the recording.
    myPath = outputPath();
    // The viewer is found before the movie is opened: opening empties a
    // file of that name, and a press of Record with nothing to record must
    // leave the movie made before in place.
    if (!findViewer()) {
        backToIdle();
        return;
    }
    if (!myWriter)
        myWriter = std::make_unique<MV_MovieOutput>();
    // A movie started while a synth's commands run is written as the
    // synth's: only inside its scratch folder.
    CMD_Manager *cmd = APcommands();
    const VFS_Access access = cmd && cmd->isSynthMode() ? VFS_Access::synth()
                                                        : VFS_Access::trusted();
    myRecording = myWriter->open(myPath.c_str(), access) == 0;
    if (!myRecording) {
        addMessage(("Unable to start movie " + myPath).c_str());
        backToIdle();
        return;
    }
    recordFrames();
}

void GAD_CreateMovie::backToIdle()
{
    // The record switch would otherwise show a recording that is not
    // there, and a second press of Record would change nothing.
    myPlayMode.setValue(MV_RECORD_STOP);
    // Naming the dialog as the source keeps its own recordChanged from running; there is no open
    // movie to close at this point.
    myPlayMode.changed(this, 1);
}

void GAD_CreateMovie::stopRecording()
{
    // Without a recording this does nothing, so a stop that arrives twice, such as a press of Stop
    // followed by the end of recordFrames, closes the movie and reports it just once.
    if (myRecording && myWriter) {
        if (myWriter->close() < 0)
            addMessage(("Unable to create movie " + myPath).c_str());
        else
            addMessage(("Created movie " + myPath).c_str());
    }
    myRecording = 0;
}

int GAD_CreateMovie::findViewer()
{
    // A size of -1 by -1 stands for "none given" and is passed on to the capture as it is.
    myWidth = myHeight = -1;
    if (mySpecifyRes.getInt()) {
        myWidth = myResX.getInt();
        myHeight = myResY.getInt();
    }
    char line[1200];
    OP_Node *chop = nullptr;
    std::string name;
    const char *wanted = myViewerName.getString();
    // With the switch on but the name empty, the search falls back to the default viewer CHOP
    // instead of failing.
    if (mySpecifyViewer.getInt() && wanted && *wanted) {
        name = wanted;
        OP_RootNetwork *root = APproject();
        OP_Node *node = root ? root->findNode(wanted) : nullptr;
        if (!node) {
            std::snprintf(line, sizeof(line), "Unable to find CHOP %s", wanted);
            addMessage(line);
            return 0;
        }
        if (!dynamic_cast<CHOP_Node *>(node)) {
            std::snprintf(line, sizeof(line), "%s is not a CHOP.", wanted);
            addMessage(line);
            return 0;
        }
        chop = node;
    } else {
        chop = GADviewerChop();
        if (!chop) {
            addMessage("Unable to find any viewer CHOP ");
            return 0;
        }
        UT_String path;
        chop->getFullPath(path);
        name = path.buffer() ? path.buffer() : "";
    }
    if (!GADfindPlayerView(chop)) {
        std::snprintf(line, sizeof(line), " %s has no viewer currently.",
                      name.c_str());
        addMessage(line);
        return 0;
    }
    // The node's id is kept instead of its pointer, since the node can be deleted while frames are
    // recorded; currentViewer turns the id back into a view, or null once it is gone.
    myViewerId = chop->getUniqueId();
    return 1;
}

GAD_PlayerView *GAD_CreateMovie::currentViewer()
{
    OP_Node *chop = myViewerId >= 0 ? OP_Node::lookupNode(myViewerId) : nullptr;
    return chop ? GADfindPlayerView(chop) : nullptr;
}

void GAD_CreateMovie::recordFrames()
{
    int start = 0, end = 0;
    getRange(start, end);
    // The sign of the typed increment is ignored and the range sets the direction: from 10 to 4
    // with an increment of -3 or 3, frames 10, 7 and 4 are recorded.
    int step = std::abs(myFrameInc.getInt());
    if (end < start)
        step = -step;
    // Read once, because events run inside the loop can flip the switch; the restoring code below
    // must match what was changed here. doLod is held for the same reason.
    const int setRate = myGlobalRate.getInt() != 0;
    UI_Manager *ui = UI_Object::getManager();
    UI_Value *timeValue = ui ? ui->findValue("TIME", 1) : nullptr;
    CMD_Manager *cmd = APcommands();
    OP_RootNetwork *root = APproject();
    if (cmd)
        cmd->execute("play -s");

    const int doLod = myDoLod.getInt() != 0;
    const float savedLod = GAD_PlayerView::getLevelOfDetailFactor();
    if (doLod)
        if (GAD_PlayerView *v = currentViewer())
            v->setLevelOfDetail(myLod.getFloat());
    char line[96];
    const float savedRate = cmd ? cmd->getFramesPerSecond() : 0.0f;
    if (setRate && cmd) {
        std::snprintf(line, sizeof(line), "fps %g", (double)myFrameRate.getFloat());
        cmd->execute(line);
    }
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const int savedTied = beat ? beat->getBeatsTied() : 0;
    if (beat)
        beat->setBeatsTied(1);

    // myRecording is tested before each frame, so a stop raised by an event or by addFrame ends
    // the loop, and the settings below are still restored.
    for (int frame = start; myRecording && (step >= 0 ? frame <= end : frame >= end);) {
        if (root && cmd) {
            const float fps = cmd->getFramesPerSecond();
            // Frames count from 1 and time from 0: at 30 frames per second, frame 1 is time 0 and
            // frame 31 is 1 second. The rate is read again for each frame, and a rate of zero or
            // less gives time 0 instead of a division by zero.
            root->setTime(fps > 0 ? float(frame - 1) / fps : 0.0f);
            root->clearInterruptMarks();
        }
        if (timeValue && cmd) {
            timeValue->setValue(cmd->getEvaluateTime());
            timeValue->changed(nullptr);
        }
        // Events run after the time is set and before the capture. A press of Stop is handled here
        // and clears myRecording, after which addFrame returns without adding a frame.
        if (UI_Queue *q = UI_Object::getQueue())
            q->processEvents(1);
        addFrame(frame, start, end);
        // A zero increment would repeat the same frame for ever, so the loop ends after one pass.
        if (step == 0)
            break;
        frame += step;
    }

    if (setRate && cmd) {
        std::snprintf(line, sizeof(line), "fps %g", (double)savedRate);
        cmd->execute(line);
    }
    // The view is looked up again, as the one changed before the loop may have been deleted or
    // rebuilt meanwhile.
    if (doLod)
        if (GAD_PlayerView *v = currentViewer())
            v->setLevelOfDetail(savedLod);
    if (beat)
        beat->setBeatsTied(savedTied);
    myPlayMode.setValue(MV_RECORD_STOP);
    // With no source named, the dialog's own recordChanged runs too, and its stop branch is what
    // closes the movie and reports the result. Passing this, as backToIdle does, would leave the
    // file open.
    myPlayMode.changed(nullptr, 1);
}

const UT_Raster *GAD_CreateMovie::captureFrame(GAD_PlayerView *view, int width,
                                               int height, int *failed)
{
    *failed = view->snap(nullptr, width, height) < 0;
    // The raster belongs to the view; the caller only reads it and must not delete it.
    return view->getSavedRaster();
}

void GAD_CreateMovie::addFrame(int frame, int first, int last)
{
    if (!myRecording)
        return;
    // The panel may have been rebuilt, or the viewer deleted, by the frame
    // that just cooked: the viewer is found again each frame.
    GAD_PlayerView *view = currentViewer();
    if (!view) {
        addMessage("The recorded viewer is gone: recording stops.");
        myPlayMode.setValue(MV_RECORD_STOP);
        // This goes through recordChanged to stopRecording, which closes the movie with the frames
        // added so far and clears myRecording, so the loop in recordFrames ends.
        myPlayMode.changed(nullptr, 1);
        return;
    }
    int failed = 0;
    const UT_Raster *raster = captureFrame(view, myWidth, myHeight, &failed);
    if (failed)
        addMessage("status Unable to capture view");
    if (!raster || !myWriter)
        return;
    const int count = last - first + 1;
    float percent = 100.0f;
    // The percentage is cut, not rounded, to one decimal: frame 10 of 1 to 30 gives 333.3 before
    // the cut, then 333, then 33.3. A range of one frame keeps 100.
    if (count > 1)
        percent = float(int(float(frame - first + 1) * 100.0f / float(count) * 10.0f)) * 0.1f;
    char line[128];
    // The message shows frame numbers, not a count: the first frame of 101 to 110 reads "101/110
    // (10 %)".
    std::snprintf(line, sizeof(line), "Adding frame %d/%d (%g %%)", frame, last,
                  (double)percent);
    addMessage(line);
    // These settings are static, not held by myWriter, and are taken from the dialog again for
    // each frame. The rate is passed whether or not mv.globalrate is on; that switch only decides
    // if the playback rate is changed as well.
    MV_MovieOutput::setFrameRate(myFrameRate.getFloat());
    MV_MovieOutput::setQuality(myQualityMenu->getInt());
    MV_MovieOutput::setCodec(myCodecMenu->getInt());
    myWriter->addFrame(raster);
}

GAD_CreateMovie *GAD_CreateMovie::getInstance()
{
    // The dialog, with its UI file, is built on the first request and kept until
    // GADreleaseCreateMovie.
    if (!theDialog)
        theDialog = new GAD_CreateMovie;
    return theDialog;
}

void GADreleaseCreateMovie()
{
    GAD_CreateMovie *d = theDialog;
    // The pointer is cleared before the delete so that it never refers to a dialog being
    // destroyed. The shown range is reset as well, or a new dialog with the same range would not
    // print it.
    theDialog = nullptr;
    theShownRange[0] = theShownRange[1] = -1;
    delete d;
}

void GADinstallCreateMovie()
{
    // Installing only stores the function; the dialog itself is made when the function is first
    // called.
    PLAYgetLaterParts().openMovieDialog = [] { GAD_CreateMovie::getInstance()->setOpen(1); };
}
