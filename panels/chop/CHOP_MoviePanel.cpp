/*
 * Keeps one movie current among the panel's descriptions and turns that choice into output
 * channels. Inputs and hot keys pass through trigger to setChannelValue, which moves myCurrent,
 * raises mySelection and runs the panel's script; the next cook rebuilds the clip from myCurrent.
 * While segments play, or before a movie is known, the flow turns round and refreshCurrent reads
 * the choice back out of the clip. For that reason the cook refreshes before it destroys the clip.
 * A script may delete the node, so code that goes on after one first checks that the node is still
 * there.
 */
#include "panels/chop/CHOP_MoviePanel.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "math/UT_Floor.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "op/OP_MovieSource.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"

namespace {

// Rows of the Movie page from its first parameter.
enum MovieParm {
    // These rows are added to myBase, so they must match the order of the templates below: with
    // myBase 5, Output Format is parameter 13.
    MOV_SCRIPT = 0,
    MOV_HOTKEY = 1,
    MOV_OUTMOVIE = 2,
    MOV_OUTEACHMOVIE = 3,
    MOV_OUTLENGTH = 4,
    MOV_OUTEACHLENGTH = 5,
    MOV_OUTINDEX = 6,
    MOV_OUTEACHINDEX = 7,
    MOV_FORMAT = 8,
    MOV_TEXRES = 9,
    MOV_SETTEXRES = 10,
    MOV_PARM_COUNT = 11
};
static_assert(MOV_SETTEXRES == 10 && MOV_PARM_COUNT == 11,
              "movie parameters follow the template order");

// Segment state modes in which the panel's output is played, not chosen.
constexpr int MOV_SEGMENT_PLAYING = 1;
constexpr int MOV_SEGMENT_PLAYING_ALL = 3;

// The cook compares the chosen index with CHOP_MovieFormat, so the items must keep that enum's
// order. The unnamed entry ends the list.
PRM_Name theFormatItems[] = {
    PRM_Name("samples", "Samples"), PRM_Name("frames", "Frames"),
    PRM_Name("seconds", "Seconds"), PRM_Name("Fraction", "Fraction"),
    PRM_Name()};
// Item k belongs to row k of theTexRes: picking "512 256" gives index 2, hence width 512 and
// height 256. Change both lists together.
PRM_Name theTexResItems[] = {
    PRM_Name("128", "128 128"),       PRM_Name("256", "256 256"),
    PRM_Name("512_256", "512 256"),   PRM_Name("512", "512 512"),
    PRM_Name("1024_512", "1024 512"), PRM_Name("1024", "1024 1024"),
    PRM_Name()};
const int theTexRes[][2] = {{128, 128}, {256, 256}, {512, 256},
                            {512, 512}, {1024, 512}, {1024, 1024}};

// The void pointer is first taken back to OP_Node, since dynamic_cast can't start from void. A
// node of another class is left alone and still answers 1.
int setTexResCallback(void *data, int index, float t)
{
    auto *node =
        dynamic_cast<CHOP_MoviePanel *>(static_cast<OP_Node *>(data));
    return node ? node->setTextureResFromMenu(index, t) : 1;
}

// In these two modes the clip's values come from the segment, so the clip leads and myCurrent
// follows it.
bool segmentsPlaying()
{
    const int mode = CHOP_SegmentState::getInstance().getMode();
    return mode == MOV_SEGMENT_PLAYING || mode == MOV_SEGMENT_PLAYING_ALL;
}

} // namespace

// The names, menus and defaults are handed over by address, so they are static and live as long as
// the templates. The page count 11 must equal the number of templates listed here, which is also
// MOV_PARM_COUNT.
PRM_Template *CHOPgetMoviePanelTemplates()
{
    static PRM_Name script("script", "Script");
    static PRM_Name outMovie("outputmovie", "Output Movie");
    static PRM_Name outEachMovie("outputeachmovie", "Output Each Movie");
    static PRM_Name outLength("outputlength", "Output Length");
    static PRM_Name outEachLength("outputeachlength", "Output Each Length");
    static PRM_Name outIndex("outputindex", "Output Index");
    static PRM_Name outEachIndex("outputeachindex", "Output Each Index");
    static PRM_Name format("outputformat", "Output Format");
    static PRM_Name texRes("texres", "Texture Res");
    static PRM_Name setTexRes("settexres", "Set Texture Res");
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, theFormatItems);
    static PRM_ChoiceList texResMenu(PRM_CHOICELIST_SINGLE, theTexResItems);
    static PRM_Default empty(0, "");
    static PRM_Default res[] = {PRM_Default(256), PRM_Default(256)};
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Movie", 11}},
        {PRM_Template(PRM_WORD_STRING, 1, &script, &empty),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPhotKeyName(), PRMzeroDefaults,
                      &CHOPhotKeyMenu()),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outMovie, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outEachMovie, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outLength, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outEachLength, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outIndex, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outEachIndex, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &format, PRMzeroDefaults, &formatMenu),
         PRM_Template(PRM_WORD_XYZ_INT_UNLINKED, 2, 2, &texRes, res),
         PRM_Template(PRM_WORD_BUTTON, 5, 1, &setTexRes, PRMzeroDefaults, &texResMenu,
                      nullptr, setTexResCallback)});
    return t;
}

OP_Node *CHOP_MoviePanel::myConstructor(OP_Network *parent, const char *name,
                                        OP_OperatorType *type)
{
    return new CHOP_MoviePanel(parent, name, type);
}

CHOP_MoviePanel::CHOP_MoviePanel(OP_Network *parent, const char *name,
                                 OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    // Script is row 0, so its index is the base of all the page's rows. With -1 the methods that
    // need a row fall back to fixed answers.
    myBase = getParmList() ? getParmList()->getParmIndex("script") : -1;
    getGadgetList()->usesMovie = 1;
}

CHOP_MoviePanel::~CHOP_MoviePanel() = default;

int CHOP_MoviePanel::setTextureResFromMenu(int item, float time)
{
    // The table's own size bounds the item, so a new row needs no change here. Item 4 stores 1024
    // in the first component and 512 in the second.
    if (myBase < 0 || item < 0 || item >= (int)(sizeof(theTexRes) / sizeof(theTexRes[0])))
        return 1;
    setInt("texres", theTexRes[item][0], 0, time);
    setInt("texres", theTexRes[item][1], 1, time);
    return 1;
}

// Relies on the channel order of the cook: "movie" comes first when it is on, and otherwise the
// each-movie channels start at track 0. With both toggles off the clip names no movie and the
// answer is 0.
int CHOP_MoviePanel::movieFromOutput() const
{
    if (myBase < 0 || !myClip)
        return 0;
    // Evaluating a parameter is not a const call, hence the cast; the node itself is not altered
    // here.
    auto *self = const_cast<CHOP_MoviePanel *>(this);
    int m = 0;
    if (self->evalInt(myBase + MOV_OUTMOVIE, 0, 0.0f)) {
        const CL_Track *t = myClip->getNumTracks() > 0 ? myClip->getTrack(0) : nullptr;
        // Played segments write any value there: one beyond the int range
        // saturates rather than reaching an undefined conversion.
        m = t && t->getLength() > 0 ? UTtruncInt(t->getData()[0]) : 0;
    } else if (self->evalInt(myBase + MOV_OUTEACHMOVIE, 0, 0.0f)) {
        const int n = getGadgetList()->entries();
        // The first channel above 0 wins, so values 0, 0, 1, 1 name movie 2. If none is above 0, m
        // stays 0.
        for (int i = 0; i < n; i++) {
            const CL_Track *t = i < myClip->getNumTracks() ? myClip->getTrack(i) : nullptr;
            if (t && t->getLength() > 0 && t->getData()[0] > 0) {
                m = i;
                break;
            }
        }
    }
    // A negative value in the "movie" channel becomes movie 0, so callers never get the -1 that
    // means unknown. There is no upper limit here: getDesc answers for numbers past the last
    // movie.
    return m < 0 ? 0 : m;
}

// Outside playback a known choice is kept, so toggling the output channels does not change the
// movie.
void CHOP_MoviePanel::refreshCurrent()
{
    if (myCurrent < 0 || segmentsPlaying())
        myCurrent = movieFromOutput();
}

float CHOP_MoviePanel::movieLength(int m, int raw)
{
    GAD_ChannelDesc *d = getGadgetList()->getDesc(m);
    if (!d || d->moviePath.empty())
        return 0.0f;
    // A path that came with a synth is opened as that synth's content.
    const int untrusted =
        myFirstPanelParm >= 0 &&
        CHOPisParmUntrusted(*this, myFirstPanelParm + CHOP_PANEL_TITLE);
    CMD_Manager *mgr = CMDgetManager();
    std::unique_ptr<CMD_ContentScope> content;
    // The scope has to stay alive until the return, because both CMDdataAccess and the cache call
    // below run under it. Without a command manager the access is picked from the title's mark
    // directly.
    if (mgr)
        content = std::make_unique<CMD_ContentScope>(*mgr, untrusted != 0);
    const VFS_Access access = mgr ? CMDdataAccess()
                              : untrusted ? VFS_Access::synth()
                                          : VFS_Access::trusted();
    return MVgetMovieCache().movieLength(d->moviePath.c_str(), raw, access);
}

float CHOP_MoviePanel::movieTime(int m, int raw)
{
    GAD_ChannelDesc *d = getGadgetList()->getDesc(m);
    if (!d || d->moviePath.empty())
        return 0.0f;
    return MVmovieTimeByName(d->moviePath.c_str(), raw);
}

int CHOP_MoviePanel::cookMyChop(OP_Context &ctx)
{
    // A single input channel names the movie; more channels press movies
    // as a button bank's inputs do.
    CL_Clip *input = nInputs() > 0 ? getInputClip(0, ctx) : nullptr;
    // The number of input channels picks the behaviour: two or more act as buttons, one gives a
    // movie number, none leaves the choice to keys and callers.
    const int k = input ? input->getNumTracks() : 0;
    const int id = getUniqueId();
    if (k >= 2) {
        processInputTriggers(ctx);
        // The triggers may have run a script that deleted this node. The id was taken beforehand,
        // and no member may be touched once this test fails.
        if (!isStillNode(this, id))
            return 0;
    } else if (k == 1) {
        const CL_Track *track = input->getTrack(0);
        // Turns the cook time into a sample position in the input: time 2 at rate 30 with start 10
        // gives 50.
        const float index = ctx.time * input->getRate() - input->getStart();
        if (track->isAnimated())
            myFlags.timeDependent = 1;
        // The input may hold any number: it saturates (a NaN names movie 0).
        const int m = UTtruncInt(track->evaluateSingle(index) + 0.5f);
        // Adding 0.5 before truncating rounds to the nearest movie, so 1.6 becomes 2.1 and names
        // movie 2. Triggering only on a difference keeps a steady input from running the script at
        // each cook.
        if (m != myCurrent)
            trigger(ctx, m, CHOP_TRIGGER_PRESS);
        if (!isStillNode(this, id))
            return 0;
    }
    // This has to come before destroyClip, because the choice may have to be read from the old
    // channels.
    refreshCurrent();

    destroyClip();
    CL_Clip &clip = *myClip;
    const float rate = CHOPgetFrameRate(*this);
    clip.setTrackLength(1);
    clip.setStart(0.0f);
    clip.setRate(rate);
    if (myBase < 0)
        return severity();

    const float t = ctx.time;
    const int n = getGadgetList()->entries();
    const int format = evalInt(myBase + MOV_FORMAT, 0, t);
    // Length and position of movie m in the output format.
    auto length = [&](int m) -> float {
        // For a movie of 2 seconds at a frame rate of 30, Frames gives 2 * 30 + 1 = 61 and Seconds
        // gives 2. In Fraction the whole movie counts as 1.
        switch (format) {
        case CHOP_MOVIE_SAMPLES: return movieLength(m, 1);
        case CHOP_MOVIE_FRAMES: return movieLength(m, 0) * rate + 1.0f;
        case CHOP_MOVIE_SECONDS: return movieLength(m, 0);
        default: return 1.0f;
        }
    };
    auto position = [&](int m) -> float {
        switch (format) {
        case CHOP_MOVIE_SAMPLES: return movieTime(m, 1);
        case CHOP_MOVIE_FRAMES: return movieTime(m, 0) * rate + 1.0f;
        case CHOP_MOVIE_SECONDS: return movieTime(m, 0);
        default: {
            // Second 0.5 of a 2 second movie gives 0.25. A length of 0, as for a description
            // without a path, would divide by zero, so the plain seconds are returned.
            const float s = movieTime(m, 0);
            const float len = movieLength(m, 0);
            return len != 0.0f ? s / len : s;
        }
        }
    };
    auto add = [&](const char *name, float value) {
        if (CL_Track *track = clip.addTrack(name))
            track->constant(value);
    };
    char name[32];
    // The movie channels must be added first, since movieFromOutput finds them by track number and
    // not by name.
    if (evalInt(myBase + MOV_OUTMOVIE, 0, t))
        add("movie", (float)myCurrent);
    if (evalInt(myBase + MOV_OUTEACHMOVIE, 0, t))
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "movie%d", i);
            add(name, i == myCurrent ? 1.0f : 0.0f);
        }
    if (evalInt(myBase + MOV_OUTLENGTH, 0, t))
        add("length", length(myCurrent));
    if (evalInt(myBase + MOV_OUTEACHLENGTH, 0, t))
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "length%d", i);
            add(name, length(i));
        }
    const int index = evalInt(myBase + MOV_OUTINDEX, 0, t);
    const int eachIndex = evalInt(myBase + MOV_OUTEACHINDEX, 0, t);
    if (index)
        add("index", position(myCurrent));
    if (eachIndex)
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "index%d", i);
            add(name, position(i));
        }
    // Playback positions move with time, so the node has to cook again as time passes. The other
    // outputs don't need that.
    if (index || eachIndex)
        myFlags.timeDependent = 1;
    return severity();
}

int CHOP_MoviePanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time))
        return 0;
    // The base method succeeds only after its dynamic_cast to GAD_Description, so the static cast
    // holds here. The base had counted output tracks, which is replaced below.
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_MOVIE;
    // One button per movie, whatever channels the output holds.
    d->channelCount = getGadgetList()->entries();
    return 1;
}

int CHOP_MoviePanel::setChannelValue(int index, float value, int mode)
{
    // The added offset tells the base not to write into the clip, where track number and movie
    // number may differ. The base call comes first because it records the value and index that the
    // script reads as V and I.
    const int answer =
        CHOP_Panel::setChannelValue(index, value, mode + CHOP_SET_NOT_WRITTEN);
    // Switching a movie off or choosing the current one again ends here, without a script run or a
    // new selection count.
    if (!(value > 0) || index == myCurrent || myBase < 0)
        return answer;
    myCurrent = index;
    mySelection++;
    // The new choice is stored before the script runs, so the script sees it. A false answer means
    // the node is gone: only the local answer may be used then, and opChanged must not be called.
    if (!runPanelScript(myBase + MOV_SCRIPT, evalTimeNow()))
        return answer;
    // The output follows the new movie at the next cook.
    opChanged(OP_PARM_CHANGED, myBase + MOV_OUTMOVIE);
    return answer;
}

float CHOP_MoviePanel::getChannelValue(int index)
{
    // During playback the choice may have moved since the last cook, so it is brought up to date
    // before comparing.
    refreshCurrent();
    return index == myCurrent ? 1.0f : 0.0f;
}

void CHOP_MoviePanel::setValueIfChanged(int index, float value)
{
    if (index >= 0) {
        // The value goes straight into the track, with no event and no script, because a segment
        // sets several channels before its end mark. Indexes past the last track are ignored.
        if (myClip && index < myClip->getNumTracks())
            myClip->getTrack(index)->constant(value);
        return;
    }
    // At the end mark the channels are complete, and only now is the movie they name compared and
    // selected.
    const int m = movieFromOutput();
    if (m != myCurrent)
        setChannelValue(m, 1.0f, CHOP_SET_QUIET);
}

int CHOP_MoviePanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= MOV_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    // Tested before the range below, which would otherwise catch row 1 as well. A new hot key
    // changes the key labels, so the panel is rebuilt.
    if (row == MOV_HOTKEY)
        return CHOP_PANEL_REBUILD;
    if (row <= MOV_TEXRES)
        return CHOP_PANEL_NOTHING;
    return CHOP_Panel::getParmClass(parmIndex);
}

int CHOP_MoviePanel::formatChannelValue(UT_String &out, float value, int)
{
    out.assign(value > 0 ? "On" : "Off");
    return 1;
}

void CHOP_MoviePanel::getHotKeySource(int &menuItem, int &count)
{
    menuItem = myBase >= 0 ? evalInt(myBase + MOV_HOTKEY, 0, 0.0f) : 0;
    // Keys are given out per description, so key i selects movie i even when the output holds
    // fewer or more channels.
    count = getGadgetList()->entries();
}

int CHOP_MoviePanel::getItemLabel(int index, UT_String &out)
{
    return myKeys.label(index, out);
}

int CHOP_MoviePanel::keyEvent(int key, int down)
{
    return myKeys.keyEvent(key, down);
}

int CHOP_MoviePanel::trigger(OP_Context &, int index, int state)
{
    // Only the press selects. Hold and release do nothing, so the movie stays chosen when a button
    // is let go.
    if (state != CHOP_TRIGGER_PRESS)
        return 0;
    setChannelValue(index, 1.0f, CHOP_SET_QUIET);
    return 1;
}

// Serves both the current movie and any other one by index. The serial handed out lets the reader
// notice that the movie has changed.
int CHOP_MoviePanel::getMovieInfo(OP_MovieSource *source, int index)
{
    const int n = getGadgetList()->entries();
    if (!source)
        return n;
    const int before = myCurrent;
    refreshCurrent();
    const int m = index < 0 ? myCurrent : index;
    // The counter also rises when refreshCurrent alone moved the choice, as during playback, where
    // setChannelValue was not involved.
    if (m != before)
        mySelection++;
    GAD_ChannelDesc *d = getGadgetList()->getDesc(m);
    if (!d)
        return 0;
    source->fileName = d->moviePath.c_str();
    source->rangeOn = d->movieSubRange;
    source->rangeStart = d->movieStartTime;
    source->rangeEnd = d->movieEndTime;
    source->mode = d->moviePick;
    source->serial = mySelection;
    source->extendMode = d->movieLimit;
    const float t = evalTimeNow();
    // Texture Res has two components, width then height; 256 matches its defaults when the page is
    // absent.
    source->width = myBase >= 0 ? evalInt(myBase + MOV_TEXRES, 0, t) : 256;
    source->height = myBase >= 0 ? evalInt(myBase + MOV_TEXRES, 1, t) : 256;
    return 1;
}

void CHOP_MoviePanel::getImageFiles(std::vector<std::string> &files,
                                    std::vector<int> &flags)
{
    // The base adds the background image first. The two lists grow in step, so flags[i] belongs to
    // files[i].
    CHOP_Panel::getImageFiles(files, flags);
    for (int i = 0; i < getGadgetList()->entries(); i++) {
        const GAD_ChannelDesc *d = getGadgetList()->getDesc(i);
        if (d && !d->moviePath.empty()) {
            files.push_back(d->moviePath);
            flags.push_back(0);
        }
    }
}
