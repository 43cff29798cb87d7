/*
 * Turns input channels into on/off values, combines them across channels and inputs, and runs
 * scripts when the results change. Whole cooks and slices both go through cookRange, which fills a
 * grid with one row per channel and one column per input, applies the pre-operation in place,
 * writes combined results into an extra row and column, copies the final cells to the output clip,
 * and then calls runScripts. Between slices the grid cells keep edge and toggle history, the
 * selection arrays keep the radio choices, and a named state per output channel keeps the last
 * on/off for the scripts. getLiveChannels has to list names in cookRange's output order.
 */
#include "chop/CHOP_Logic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_PlayState.h"
#include "util/UT_Budget.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Each value is an offset from myBase, the index of the "convert" parameter, so this order must
// follow the template list in CHOPgetLogicTemplates. The two bounds share the single entry
// LG_BOUND and are told apart by component index.
enum LogicParm {
    LG_CONVERT = 0, LG_PREOP, LG_CHANOP, LG_CHOPOP, LG_MATCH, LG_ALIGN, LG_BOUND,
    LG_SCRIPTOFFON, LG_SCRIPTON, LG_SCRIPTONOFF, LG_SCRIPTOFF, LG_COOKALWAYS
};
static_assert(LG_COOKALWAYS == 11, "Logic parameters keep their table order");
// These ids tie the table in CHOPgetLogicVariables to the switch in evalVariableValue; an id
// present in one but not the other would fall through to the base class.
enum LogicVar { LV_NC = 200, LV_C = 201, LV_I = 202, LV_V = 203 };
static_assert(LV_V == 203, "Logic variables keep their ids");

// The state of one output channel for the scripts: its last on/off.
class CHOP_LogicState : public CHOP_State {
public:
    explicit CHOP_LogicState(const char *name) : CHOP_State(name, -1) {}
    int load(std::istream &is, int binary, int version) override
    {
        if (!CHOP_State::load(is, binary, version))
            return 0;
        int32_t v = 0;
        if (binary ? !UTread(is, &v, 1) : !(is >> v))
            return 0;
        // Any nonzero number in the stream counts as on, so last is 0 or 1 whatever was stored.
        last = v != 0;
        return 1;
    }
    bool restart() override
    {
        setIndex(-1);
        last = 0;
        return true;
    }
    int last = 0;
};

// Cells are unsigned, so the result "no channel on" (-1) is kept as CHOP_LOGIC_NONE. logicStore
// and logicValue are inverses for it: combine stores -1 through the first, and the output channel
// gets -1 back through the second.
inline int logicValue(uint16_t v) { return v == CHOP_LOGIC_NONE ? -1 : (int)v; }
inline uint16_t logicStore(int v) { return v < 0 ? CHOP_LOGIC_NONE : (uint16_t)v; }

bool logicReadInt(std::istream &is, int binary, int32_t &v)
{
    return binary ? (bool)UTread(is, &v, 1) : (bool)(is >> v);
}

} // namespace

// Prepares the grid for a cook of n samples. The cells are rebuilt only when the row or column
// count changes; with the same shape each cell keeps its previous and toggle values, which is what
// lets edge and toggle operations continue from one slice to the next.
void CHOP_LogicGrid::size(int r, int c, int n, int chanFlag, int chopFlag, int reserve)
{
    if (r != rows || c != columns || (int)cells.size() != r * c) {
        cells.assign((size_t)(r * c), CHOP_LogicCell());
        rows = r;
        columns = c;
    }
    samples = n;
    combineChannels = chanFlag;
    combineChops = chopFlag;
    // Presence, source track and samples belong to a single cook, so they are cleared even when
    // the cells are kept. The combined row and column therefore start absent, and preOperate
    // passes over them.
    for (CHOP_LogicCell &cell : cells) {
        cell.present = false;
        cell.track = nullptr;
        // A larger reservation is made only when the present storage is too small, so that later
        // slices of slightly different length can reuse it.
        if ((int)cell.values.capacity() < n && reserve > n)
            cell.values.reserve((size_t)reserve);
        cell.values.assign((size_t)n, 0);
    }
}

const CH_LocalVariable *CHOPgetLogicVariables()
{
    static const CH_LocalVariable v[] = {{"NC", LV_NC, 0}, {"C", LV_C, 0}, {"I", LV_I, 0},
                                         {"V", LV_V, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetLogicTemplates()
{
    static PRM_Name convertName("convert", "Convert Input");
    static PRM_Name preopName("preop", "Channel Pre OP");
    static PRM_Name chanopName("chanop", "Combine Channels");
    static PRM_Name chopopName("chopop", "Combine CHOPs");
    static PRM_Name &matchName = CHOPmatchName();
    static PRM_Name &alignName = CHOPalignName();
    static PRM_Name boundName("bound", "Bounds");
    static PRM_Name offonName("scriptoffon", "Off To On");
    static PRM_Name onName("scripton", "While On");
    static PRM_Name onoffName("scriptonoff", "On To Off");
    static PRM_Name offName("scriptoff", "While Off");
    static PRM_Name &alwaysName = CHOPcookAlwaysName();
    // The cook works with the chosen item's number, so the order of items in these menus carries
    // meaning and new items cannot be slipped in between without changing the comparisons.
    static PRM_Name convertItems[] = {PRM_Name("nonzero", "Off When Zero"),
                                      PRM_Name("pos", "Off When Zero Or Less"),
                                      PRM_Name("bound", "Off When Outside Bounds"), PRM_Name()};
    static PRM_Name preItems[] = {PRM_Name("off", "Off"), PRM_Name("invert", "Invert"),
                                  PRM_Name("toggle", "Toggle"), PRM_Name("radio", "Radio Button"),
                                  PRM_Name("radio2", "Last Two On"),
                                  PRM_Name("rise", "Rising Edge"),
                                  PRM_Name("fall", "Falling Edge"), PRM_Name()};
    static PRM_Name combineItems[] = {
        PRM_Name("off", "Off"), PRM_Name("and", "And"), PRM_Name("or", "Or"),
        PRM_Name("xor", "Exclusive Or"), PRM_Name("nand", "Not And"), PRM_Name("nor", "Not Or"),
        PRM_Name("eqv", "Equivalence"), PRM_Name("first", "First Channel On"),
        PRM_Name("last", "Last Channel On"), PRM_Name()};
    static PRM_ChoiceList convertMenu(PRM_CHOICELIST_SINGLE, convertItems);
    static PRM_ChoiceList preMenu(PRM_CHOICELIST_SINGLE, preItems);
    static PRM_ChoiceList combineMenu(PRM_CHOICELIST_SINGLE, combineItems);
    static PRM_Default empty(0, "");
    // The page counts, 7 and 5, add up to the twelve templates below: convert through bound on the
    // first page, the four scripts and the toggle on the second. Adding a parameter means changing
    // a count and LogicParm together.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Logic", 7}, {"Script", 5}},
        {PRM_Template(PRM_WORD_MENU, 1, &convertName, PRMoneDefaults, &convertMenu),
         PRM_Template(PRM_WORD_MENU, 1, &preopName, PRMzeroDefaults, &preMenu),
         PRM_Template(PRM_WORD_MENU, 1, &chanopName, PRMzeroDefaults, &combineMenu),
         PRM_Template(PRM_WORD_MENU, 1, &chopopName, PRMzeroDefaults, &combineMenu),
         PRM_Template(PRM_WORD_MENU, 1, &matchName, PRMzeroDefaults, &CHOPmatchMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &alignName, PRMzeroDefaults, &CHOPalignMenu()),
         PRM_Template(PRM_WORD_MINMAX, 2, &boundName, PRMyAxisDefaults),
         PRM_Template(PRM_WORD_FILE, 1, &offonName, &empty),
         PRM_Template(PRM_WORD_FILE, 1, &onName, &empty),
         PRM_Template(PRM_WORD_FILE, 1, &onoffName, &empty),
         PRM_Template(PRM_WORD_FILE, 1, &offName, &empty),
         PRM_Template(PRM_WORD_TOGGLE, 1, &alwaysName, PRMzeroDefaults)});
    return t;
}

CHOP_Logic::CHOP_Logic(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type)
{
    // The index stays -1 without a parameter list; opChanged tests for that before it evaluates
    // anything relative to it.
    myBase = getParmList() ? getParmList()->getParmIndex("convert") : -1;
    // The callback is registered at once and myRegistered is set to match, so the first
    // updateRegistration removes it again if the toggle is off.
    UTgetPlayState()->addCallback(static_cast<OP_Node *>(this), CHOPplayStateCookCallback);
    myRegistered = true;
}

CHOP_Logic::~CHOP_Logic()
{
    UTgetPlayState()->removeCallback(static_cast<OP_Node *>(this));
}

// Brings the play state callback in line with the cook-always toggle. myRegistered remembers what
// was last done, so repeated calls with an unchanged toggle neither add the callback twice nor
// remove it twice.
void CHOP_Logic::updateRegistration()
{
    const bool on = evalInt(myBase + LG_COOKALWAYS, 0, 0.0f) != 0;
    if (on && !myRegistered)
        UTgetPlayState()->addCallback(static_cast<OP_Node *>(this), CHOPplayStateCookCallback);
    else if (!on && myRegistered)
        UTgetPlayState()->removeCallback(static_cast<OP_Node *>(this));
    myRegistered = on;
}

void CHOP_Logic::opChanged(int event, intptr_t data)
{
    CHOP_Interactive::opChanged(event, data);
    if ((event == OP_PARM_CHANGED || event == OP_PARM_CHANNELS) && myBase >= 0)
        updateRegistration();
}

// Forgets edges, toggles and radio selections, so a new run of slices starts as if every channel
// had been off before it. The selection arrays keep their size, one entry per input.
void CHOP_Logic::beginTimeSlice(float time)
{
    CHOP_Interactive::beginTimeSlice(time);
    for (CHOP_LogicCell &cell : myGrid.cells)
        cell.previous = cell.toggle = 0;
    mySelectA.assign(mySelectA.size(), CHOP_LOGIC_NONE);
    mySelectB.assign(mySelectB.size(), CHOP_LOGIC_NONE);
}

std::unique_ptr<CHOP_State> CHOP_Logic::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_LogicState>(name);
}

// Besides giving the value, this records which variables an expression has read. runScripts clears
// the two marks before evaluating a script and looks at them afterwards to decide how long the
// resulting text can be reused.
float CHOP_Logic::evalVariableValue(int index)
{
    switch (index) {
    case LV_NC: return (float)myNC;
    case LV_C: myReadChannel = 1; return (float)myC;
    case LV_I: myReadSample = 1; return (float)myI;
    case LV_V: myReadSample = 1; return myV;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

int CHOP_Logic::cookMyChop(OP_Context &ctx)
{
    return cookRange(ctx, false, 0, 0);
}

int CHOP_Logic::cookMySlice(OP_Context &ctx, int start, int end)
{
    mySliceStart = start;
    // The slice's end is inclusive as passed in but stored as one past the last sample; cookRange
    // stores myRangeEnd the same way.
    mySliceEnd = end + 1;
    return cookRange(ctx, true, start, end);
}

// Does the work of both kinds of cook. Grid samples are numbered 0 to n - 1, while first is the
// place of grid sample 0 in the output clip: 0 for a whole cook, the slice's start otherwise.
int CHOP_Logic::cookRange(OP_Context &ctx, bool sliced, int first, int last)
{
    const float t = ctx.time;
    updateRegistration();
    myInterrupted = 0;
    myScriptRuns = 0;
    const int convert = evalInt(myBase + LG_CONVERT, 0, 0.0f);
    const int preop = evalInt(myBase + LG_PREOP, 0, 0.0f);
    const int chanop = evalInt(myBase + LG_CHANOP, 0, 0.0f);
    const int chopop = evalInt(myBase + LG_CHOPOP, 0, 0.0f);
    const int match = evalInt(myBase + LG_MATCH, 0, 0.0f);
    const int align = evalInt(myBase + LG_ALIGN, 0, 0.0f);
    float b0 = evalFloat(myBase + LG_BOUND, 0, t), b1 = evalFloat(myBase + LG_BOUND, 1, t);
    // Bounds entered in reverse are swapped, so 1 and -1 accept 0 just as -1 and 1 do.
    if (b0 > b1)
        std::swap(b0, b1);
    // The lists of a cook are kept between cooks: a warm cook of as many
    // inputs, channels and samples makes no heap call.
    std::vector<const CL_Clip *> &clips = myClips;
    clips.clear();
    for (int i = 0; i < nInputs(); i++)
        if (const CL_Clip *c = getInputClip(i, ctx))
            clips.push_back(c);
    if (clips.empty())
        return severity();
    UT_Interrupt *boss = ctx.interrupt;
    boss->opStart("Performing Logic Operation(s)");
    // A slice is written into the existing clip and so has to use that clip's rate; a whole cook,
    // or a clip without a rate, takes the output rate.
    const double rate = myClip->getRate() > 0 && sliced ? myClip->getRate() : getOutputRate();
    if (rate <= 0) {
        boss->opEnd();
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    double startTime = 0;
    int n = 0;
    if (!sliced) {
        std::vector<const CL_Track *> &firsts = myFirsts;
        firsts.clear();
        // One track stands for each input when the range is computed, and inputs without tracks
        // have no say in it.
        for (const CL_Clip *c : clips)
            if (c->getNumTracks() > 0)
                firsts.push_back(c->getTrack(0));
        float s = 0, e = 0;
        CL_ClipMerge &fitter = myFitter;
        if (firsts.empty() || !fitter.computeRange(firsts, align, s, e, t)) {
            boss->opEnd();
            return severity();
        }
        // Both ends of the range are samples, hence one more than the length, and the extra half
        // rounds to nearest: one second at rate 30 gives floor(31.5) = 31. A count that is not
        // positive or would not fit an int becomes 0 and ends the cook below.
        const double count = std::floor((e - s) * rate + 1.5);
        startTime = s;
        n = count > 0 && count < 2e9 ? (int)count : 0;
        first = 0;
        last = n - 1;
        // A whole cook begins with no history, so its result does not depend on the cook before
        // it. Slices leave these values alone.
        for (CHOP_LogicCell &cell : myGrid.cells)
            cell.previous = cell.toggle = 0;
    } else {
        n = last - first + 1;
        // first counts from the clip's start: with a start of 60, first 30 and rate 30, the slice
        // begins at 3 seconds.
        startTime = ((double)myClip->getStart() + first) / rate;
    }
    myRangeStart = first;
    myRangeEnd = last + 1;
    if (n <= 0) {
        boss->opEnd();
        return severity();
    }
    int channels = 0;
    // The widest input sets the row count, and shorter inputs leave absent cells. Inputs of 3 and
    // 2 channels with both combinations on give 4 rows and 3 columns, the last row and column
    // being for results.
    for (const CL_Clip *c : clips)
        channels = std::max(channels, c->getNumTracks());
    const int rows = channels + (chanop ? 1 : 0);
    const int cols = (int)clips.size() + (chopop ? 1 : 0);
    // The grid and the output both hold n samples per cell or channel.
    if (!checkSampleBudget((double)n, (double)rows * cols / 2.0 + rows * cols / 2.0 + 1)) {
        boss->opEnd();
        return severity();
    }
    myGrid.size(rows, cols, n, chanop != 0, chopop != 0,
                sliced ? sliceStorage(n, sizeof(uint16_t) * rows * cols) : 0);
    // selectChannels indexes these arrays by input, so they need one entry per input. A change in
    // the number of inputs drops the earlier selections.
    if (mySelectA.size() != clips.size()) {
        mySelectA.assign(clips.size(), CHOP_LOGIC_NONE);
        mySelectB.assign(clips.size(), CHOP_LOGIC_NONE);
    }
    // Conversion.
    std::vector<float> &buf = myBuffer;
    if (sliced && !reserveForSlice(buf, n)) {
        boss->opEnd();
        return severity();
    }
    buf.resize((size_t)n);
    const double endTime = startTime + (n - 1) / rate;
    for (size_t col = 0; col < clips.size(); col++) {
        const CL_Clip &c = *clips[col];
        for (int row = 0; row < channels; row++) {
            const CL_Track *tr = nullptr;
            // Matching by name matters only when inputs are combined: the first input's track
            // names decide the rows, and other inputs are searched for the same name. Rows beyond
            // the first input's tracks are matched by number.
            if (col > 0 && match == 1 && chopop && clips[0]->getTrack(row))
                tr = c.getTrack(clips[0]->getTrack(row)->getName());
            else
                tr = c.getTrack(row);
            if (!tr || !isTrackScoped(tr))
                continue;
            CHOP_LogicCell &cell = myGrid.at(row, (int)col);
            cell.present = true;
            cell.track = tr;
            const double cs = c.getStart() / c.getRate();
            const double ce = (c.getStart() + c.getTrackLength() - 1) / c.getRate();
            const float *x = nullptr;
            // When the track covers exactly the same samples as the output its data is read
            // directly. Otherwise it is resampled into the shared buffer, with the time range
            // given in the input's own samples, so inputs of different rate or start line up.
            if (std::fabs(cs - startTime) < 1e-5 && std::fabs(ce - endTime) < 1e-5 &&
                c.getTrackLength() == n) {
                x = tr->getData();
            } else {
                c.evaluate(*tr, (float)(startTime * c.getRate()), (float)(endTime * c.getRate()),
                           buf.data(), n);
                x = buf.data();
            }
            for (int s = 0; s < n; s++) {
                const float v = x[s];
                bool on;
                // The small tolerance keeps rounding noise from switching a channel: 0.000005
                // counts as zero in the first two modes, and in bounds mode the range is widened
                // by the same amount at both ends.
                if (convert == CHOP_LOGIC_NONZERO)
                    on = v < -1e-5f || v > 1e-5f;
                else if (convert == CHOP_LOGIC_POSITIVE)
                    on = v > 1e-5f;
                else
                    on = b0 - 1e-5f <= v && v <= b1 + 1e-5f;
                cell.values[(size_t)s] = on ? 1 : 0;
            }
        }
    }
    // stopAt polls only while this pointer is set, so the interrupt is checked during the
    // pre-operation alone.
    myInterrupt = boss;
    if (preop != CHOP_LOGIC_PRE_OFF)
        preOperate(preop, 0, n, sliced);
    myInterrupt = nullptr;
    // Combining.
    const int xr = channels, xc = (int)clips.size();
    // Channels are combined before inputs, because the corner cell combines the extra row across
    // the inputs and needs that row finished.
    if (!myInterrupted && chanop) {
        for (int col = 0; col < (int)clips.size(); col++) {
            std::vector<CHOP_LogicCell *> &list = myCells;
            list.clear();
            for (int row = 0; row < channels; row++)
                if (myGrid.at(row, col).present)
                    list.push_back(&myGrid.at(row, col));
            combine(list, myGrid.at(xr, col), chanop, 0, n);
        }
    }
    if (!myInterrupted && chopop) {
        for (int row = 0; row < channels; row++) {
            std::vector<CHOP_LogicCell *> &list = myCells;
            list.clear();
            for (int col = 0; col < (int)clips.size(); col++)
                if (myGrid.at(row, col).present)
                    list.push_back(&myGrid.at(row, col));
            combine(list, myGrid.at(row, xc), chopop, 0, n);
        }
        if (chanop) {
            std::vector<CHOP_LogicCell *> &list = myCells;
            list.clear();
            for (int col = 0; col < (int)clips.size(); col++)
                if (myGrid.at(xr, col).present)
                    list.push_back(&myGrid.at(xr, col));
            combine(list, myGrid.at(xr, xc), chopop, 0, n);
        }
    }
    // Leaving here keeps a half-processed grid out of the output clip, which this function has not
    // written to yet.
    if (myInterrupted) {
        boss->opEnd();
        return severity();
    }
    // Output: the final cells in order.
    std::vector<CHOP_LogicCell *> &finals = myFinals;
    finals.clear();
    // Picks the cells that become output channels. With both combinations that is the corner
    // alone; without either, it is every cell, input by input and channel by channel within an
    // input.
    if (chanop && chopop) {
        finals.push_back(&myGrid.at(xr, xc));
    } else if (chanop) {
        for (int col = 0; col < xc; col++)
            finals.push_back(&myGrid.at(xr, col));
    } else if (chopop) {
        for (int row = 0; row < channels; row++)
            finals.push_back(&myGrid.at(row, xc));
    } else {
        for (int col = 0; col < xc; col++)
            for (int row = 0; row < channels; row++)
                finals.push_back(&myGrid.at(row, col));
    }
    // Cells without a source have no track to copy rules or a name from, so they must go before
    // the output loop. Removing them also closes the gaps in the output numbering.
    finals.erase(std::remove_if(finals.begin(), finals.end(),
                                [](const CHOP_LogicCell *c) { return !c->present; }),
                 finals.end());
    if (!sliced) {
        destroyClip();
        myClip->setRate((float)rate);
        myClip->setTrackLength(n);
        myClip->setStart((float)(startTime * rate));
    }
    for (size_t i = 0; i < finals.size(); i++) {
        const CHOP_LogicCell &cell = *finals[i];
        // Existing output tracks are reused by position, which lets a slice keep the samples
        // outside its range. A track added here is set to 0 first, so samples not covered by the
        // range are off.
        CL_Track *out = myClip->getTrack((int)i);
        if (!out) {
            out = myClip->addTrack(*cell.track, 0, cell.track->getName());
            out->constant(0);
        } else {
            // The source's rules, without its samples. A sliced output
            // track keeps its live channel's name: those names are made
            // unique and the slice states are found by them.
            out->copyFrom(*cell.track, 0, sliced ? 0 : 1);
        }
        for (int s = 0; s < n && first + s < out->getLength(); s++)
            if (first + s >= 0)
                (*out)(first + s) = (float)logicValue(cell.values[(size_t)s]);
    }
    // Tracks left over from a cook with more results are removed from the end, before runScripts
    // counts the channels.
    while (myClip->getNumTracks() > (int)finals.size())
        myClip->removeTrack(myClip->getNumTracks() - 1);
    runScripts(t, first, n, sliced);
    boss->opEnd();
    return severity();
}

bool CHOP_Logic::stopAt(int done)
{
    // Polls on the first sample and then every 65536th, as asking at each sample would be costly.
    // Once set, the interrupted mark stays, and every later call in the cook answers true.
    if ((done & 0xffff) == 0 && !myInterrupted && myInterrupt &&
        myInterrupt->opInterrupt())
        myInterrupted = 1;
    return myInterrupted != 0;
}

void CHOP_Logic::preOperate(int preop, int first, int count, bool sliced)
{
    // The radio modes compare the channels of one input with each other, so they work on a whole
    // column; the modes below need only a cell's own history.
    if (preop == CHOP_LOGIC_RADIO || preop == CHOP_LOGIC_LAST_TWO) {
        for (int col = 0; col < myGrid.columns - (myGrid.combineChops ? 1 : 0) &&
                          !myInterrupted;
             col++)
            selectChannels(col, first, count, sliced, preop == CHOP_LOGIC_LAST_TWO);
        return;
    }
    for (CHOP_LogicCell &cell : myGrid.cells) {
        if (!cell.present)
            continue;
        for (int s = first; s < first + count; s++) {
            if (stopAt(s - first))
                return;
            const uint16_t on = cell.values[(size_t)s] != 0;
            uint16_t out = on;
            switch (preop) {
            case CHOP_LOGIC_INVERT: out = !on; break;
            // The toggle flips on each off-to-on step and holds in between: from a clean start, 0
            // 1 1 0 1 becomes 0 1 1 1 0. On the same input rising edge gives 0 1 0 0 1 and falling
            // edge 0 0 0 1 0.
            case CHOP_LOGIC_TOGGLE:
                if (on && !cell.previous)
                    cell.toggle = !cell.toggle;
                out = cell.toggle;
                break;
            case CHOP_LOGIC_RISE: out = on && !cell.previous; break;
            case CHOP_LOGIC_FALL: out = !on && cell.previous; break;
            default: break;
            }
            // The unmodified input is remembered, not the result, because the cell is overwritten
            // in place and the next sample's edge test needs what came in.
            cell.previous = (uint8_t)on;
            cell.values[(size_t)s] = out;
        }
    }
}

// Keeps on the channel of an input that last turned on, or the last two. The selection is worked
// out for all samples first and written in a second pass, since edge tests read the preceding
// sample from the same cells. With rows 1 0 0 0 and 0 0 1 0, the radio mode gives 1 1 0 0 and 0 0
// 1 1.
void CHOP_Logic::selectChannels(int col, int first, int count, bool sliced, bool two)
{
    const int rows = myGrid.rows - (myGrid.combineChannels ? 1 : 0);
    uint16_t a = sliced ? mySelectA[(size_t)col] : CHOP_LOGIC_NONE;
    uint16_t b = sliced ? mySelectB[(size_t)col] : CHOP_LOGIC_NONE;
    std::vector<uint16_t> selA((size_t)count), selB((size_t)count);
    for (int s = first; s < first + count; s++) {
        if (stopAt(s - first))
            return;
        for (int row = 0; row < rows; row++) {
            CHOP_LogicCell &cell = myGrid.at(row, col);
            if (!cell.present)
                continue;
            const bool on = cell.values[(size_t)s] != 0;
            // The sample before the range comes from the stored history, later ones from the cell
            // itself.
            const bool before = s == first ? cell.previous != 0 : cell.values[(size_t)s - 1] != 0;
            if (on && !before) {
                // With two selections the slots are replaced in turn. If rows 2, 5 and 7 turn on
                // one after another, starting at the first slot, 7 takes the place of 2 and rows 5
                // and 7 stay on.
                if (!two || myAlternation == 0)
                    a = (uint16_t)row;
                else
                    b = (uint16_t)row;
                if (two)
                    myAlternation = !myAlternation;
                // One selection change is made per sample, and the lowest row wins when several
                // turn on together.
                break;
            }
        }
        selA[(size_t)(s - first)] = a;
        selB[(size_t)(s - first)] = b;
    }
    // Each channel's stored previous value is its value at the range's
    // end, so that a range cooked in slices gives what it gives whole
    // (storing it only for the channels examined at each sample leaves
    // older values behind the selection, and the slices then differ).
    for (int row = 0; row < rows; row++) {
        CHOP_LogicCell &cell = myGrid.at(row, col);
        if (!cell.present)
            continue;
        // This must be read before the loop below replaces the input values with the selection.
        cell.previous = count > 0 && cell.values[(size_t)(first + count - 1)] != 0;
        for (int s = first; s < first + count; s++) {
            const size_t k = (size_t)(s - first);
            cell.values[(size_t)s] =
                selA[k] == row || (two && selB[k] == row) ? 1 : 0;
        }
    }
    mySelectA[(size_t)col] = a;
    mySelectB[(size_t)col] = b;
}

// Folds the given cells sample by sample into out. An empty list leaves out absent, so no channel
// is made from it; otherwise out takes the first cell's track, which later supplies the output's
// name and rules.
void CHOP_Logic::combine(const std::vector<CHOP_LogicCell *> &cells, CHOP_LogicCell &out,
                         int op, int first, int count)
{
    if (cells.empty())
        return;
    out.present = true;
    out.track = cells[0]->track;
    for (int s = first; s < first + count; s++) {
        int result = 0;
        bool anyOn = false, anyOff = false, allEqual = true;
        int firstOn = -1, lastOn = -1;
        const int v0 = logicValue(cells[0]->values[(size_t)s]);
        for (size_t i = 0; i < cells.size(); i++) {
            const int v = logicValue(cells[i]->values[(size_t)s]);
            if (v != 0) {
                anyOn = true;
                if (firstOn < 0)
                    firstOn = (int)i;
                lastOn = (int)i;
            } else {
                anyOff = true;
            }
            allEqual = allEqual && v == v0;
        }
        switch (op) {
        case CHOP_LOGIC_AND: result = !anyOff; break;
        case CHOP_LOGIC_OR: result = anyOn; break;
        // Exclusive or here means that the inputs differ, and equivalence that they agree: 1 1 0
        // gives 1 and 0, while 1 1 1 gives 0 and 1.
        case CHOP_LOGIC_XOR: result = !allEqual; break;
        case CHOP_LOGIC_NAND: result = anyOff; break;
        case CHOP_LOGIC_NOR: result = !anyOn; break;
        case CHOP_LOGIC_EQV: result = allEqual; break;
        // First and last give a position in the list of present cells, counted from 0: for 0 1 1
        // they are 1 and 2. With nothing on the result is -1.
        case CHOP_LOGIC_FIRST: result = firstOn; break;
        case CHOP_LOGIC_LAST: result = lastOn; break;
        default: break;
        }
        out.values[(size_t)s] = logicStore(result);
    }
}

void CHOP_Logic::runScripts(float t, int first, int count, bool sliced)
{
    CMD_Manager *mgr = CMDgetManager();
    if (!mgr)
        return;
    // Holds one evaluated text per script kind. A script that reads none of the local variables is
    // evaluated once for the whole pass, however many samples run it.
    struct Cached {
        std::string text;
        bool valid = false;
        bool readSample = false, readChannel = false;
        int sample = -1, channel = -1;
    } cache[4];
    // The order matches the kind computed below: 0 stays off, 1 turns on, 2 turns off, 3 stays on.
    const int parms[4] = {LG_SCRIPTOFF, LG_SCRIPTOFFON, LG_SCRIPTONOFF, LG_SCRIPTON};
    // Nothing to do when every script is empty.
    bool any = false;
    for (int k = 0; k < 4 && !any; k++) {
        UT_String text;
        evalString(text, myBase + parms[k], 0, t, 0);
        any = text.buffer() && *text.buffer();
    }
    if (!any)
        return;
    myNC = myClip->getNumTracks();
    const int id = getUniqueId();
    bool warned = false;
    UT_FrameBudget *frame = cookingBudget();
    for (int c = 0; c < myNC; c++) {
        myC = c;
        const CL_Track &track = *myClip->getTrack(c);
        CHOP_LogicState *state = nullptr;
        if (sliced) {
            state = dynamic_cast<CHOP_LogicState *>(findState(track.getName()));
            if (!state)
                state = dynamic_cast<CHOP_LogicState *>(
                    addState(track.getName(), const_cast<CL_Track *>(&track), t));
        }
        for (int s = first; s < first + count && s < track.getLength(); s++) {
            myI = s;
            myV = track(s);
            const int on = myV != 0;
            // Without a state, as in a whole cook, the first sample is compared with itself and
            // cannot be an edge. In a slice the channel's state supplies the last value of the
            // slice before.
            int before = on;
            if (s > first)
                before = track(s - 1) != 0;
            else if (state)
                before = state->last;
            const int kind = (before ? 2 : 0) + (on ? 1 : 0);
            Cached &k = cache[kind];
            if (!k.valid || (k.readSample && k.sample != s) ||
                (k.readChannel && k.channel != c)) {
                // Cleared just before the evaluation, because evalVariableValue sets them while
                // the script's variables are being expanded.
                myReadSample = myReadChannel = 0;
                UT_String text;
                evalString(text, myBase + parms[kind], 0, t, 1);
                k.text = text.buffer() ? text.buffer() : "";
                k.valid = true;
                k.readSample = myReadSample != 0;
                k.readChannel = myReadChannel != 0;
                k.sample = s;
                k.channel = c;
            }
            if (k.text.empty())
                continue;
            // Set as soon as a script with text is due, even if a limit below then keeps it from
            // running.
            myFlags.timeDependent = 1;
            // The scripts are the cook's work: the frame's budget holds
            // them, read before every run.
            if (frame && !frame->checkClock()) {
                UTaddError(theFamilyName, CHOP_ERR_TEXT, frame->refusal().c_str());
                return;
            }
            // Past the cap the loop goes on without running anything, so the states of the
            // remaining channels are still brought up to date. The warning is given once per cook.
            if (myScriptRuns >= CHOP_LOGIC_SCRIPT_CAP || mgr->isBudgetExceeded()) {
                if (!warned)
                    UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                                 ("Logic scripts stopped after " +
                                  std::to_string(myScriptRuns) +
                                  " runs this cook; the rest were skipped.")
                                     .c_str());
                warned = true;
                continue;
            }
            myScriptRuns++;
            {
                // Synth content: untrusted, and unable to delete or replace
                // nodes while this one cooks.
                CMD_ContentScope content(*mgr, true);
                CH_EvaluationScope evaluating(true);
                mgr->execute((k.text + ";").c_str());
            }
            if (OP_Node::lookupNode(id) != this)
                return;
        }
        // Keeps the value at the range's end, so an edge that falls between two slices is seen at
        // the next one's first sample.
        if (state && track.getLength() > 0 && first + count - 1 < track.getLength())
            state->last = track(first + count - 1) != 0;
    }
}

// Names the output channels without cooking them. Each branch mirrors a way cookRange picks its
// final cells, so a change to that order or to channel matching has to be made in both places.
void CHOP_Logic::getLiveChannels(std::vector<std::string> &names, OP_Context &ctx)
{
    const int chanop = evalInt(myBase + LG_CHANOP, 0, 0.0f);
    const int chopop = evalInt(myBase + LG_CHOPOP, 0, 0.0f);
    const int match = evalInt(myBase + LG_MATCH, 0, 0.0f);
    std::vector<const CL_Clip *> &clips = myLiveClips;
    clips.clear();
    for (int i = 0; i < nInputs(); i++)
        if (const CL_Clip *c = getInputClip(i, ctx))
            clips.push_back(c);
    const size_t from = names.size();
    if (!chanop && !chopop) {
        // Unscoped channels leave their cells empty and make no output
        // channel, so they are not live: listed, their names would land on
        // the sliced output tracks of the channels after them.
        for (const CL_Clip *c : clips)
            for (int k = 0; k < c->getNumTracks(); k++)
                if (isTrackScoped(c->getTrack(k)))
                    names.push_back(c->getTrack(k)->getName());
    } else if (chanop && !chopop) {
        for (const CL_Clip *c : clips)
            if (c->getNumTracks() > 0)
                names.push_back(c->getTrack(0)->getName());
    } else if (!chanop && match == 0) {
        // have carries over from input to input, so each row is named by the first input that
        // reaches it: inputs a b and x y z give a, b, z.
        int have = 0;
        for (const CL_Clip *c : clips)
            for (; have < c->getNumTracks(); have++)
                names.push_back(c->getTrack(have)->getName());
    } else if (!chanop) {
        if (!clips.empty())
            for (int k = 0; k < clips[0]->getNumTracks(); k++)
                names.push_back(clips[0]->getTrack(k)->getName());
    } else if (!clips.empty() && clips[0]->getNumTracks() > 0) {
        names.push_back(clips[0]->getTrack(0)->getName());
    }
    // Repeated names get the next number: tx, tx, tx -> tx, tx1, tx2.
    for (size_t i = from; i + 1 < names.size(); i++)
        for (size_t j = i + 1; j < names.size(); j++) {
            if (names[j] != names[i])
                continue;
            std::string &nm = names[j];
            // A trailing number is raised by one and a name without one gets 1, so tx07 becomes
            // tx8. More than nine digits are treated as no number, which keeps the conversion and
            // the addition within a 32-bit long.
            size_t d = nm.size();
            while (d > 0 && std::isdigit((unsigned char)nm[d - 1]))
                d--;
            if (d == nm.size() || nm.size() - d > 9)
                nm += "1";
            else
                nm = nm.substr(0, d) + std::to_string(std::stol(nm.substr(d)) + 1);
        }
}

int CHOP_Logic::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                          const char *member)
{
    if (!entry || std::strcmp(entry, binary ? "blogic" : "logic"))
        return CHOP_Interactive::loadEntry(is, binary, entry, size, member);
    // The entry's body gets its own stream, so the checks on bytes left in loadLogic measure this
    // entry and not the rest of the file.
    std::istringstream in(readEntryBody(is, size));
    return loadLogic(in, binary);
}

// Restores the range, the grid's history, the radio selections and the clip. Everything is read
// into locals first, and the lengths found in the stream are checked before memory is sized by
// them.
int CHOP_Logic::loadLogic(std::istream &is, int binary)
{
    auto fail = [&](const char *what) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, (std::string("CHOP_Logic: ") + what).c_str());
        return severity();
    };
    int32_t version = 0;
    if (!logicReadInt(is, binary, version))
        return fail("Truncated entry");
    // Version 3 puts a flag ahead of the layout that version 2 has; a flag of 0 means that nothing
    // follows. Any other version is reported on the error stream and skipped without failing the
    // load.
    if (version == 3) {
        int32_t flag = 0;
        if (!logicReadInt(is, binary, flag))
            return fail("Truncated entry");
        if (flag == 0)
            return severity();
    } else if (version != 2) {
        std::cerr << "CHOP_Logic: Unknown version " << version << "\n";
        return severity();
    }
    int32_t head[2];
    for (int32_t &v : head)
        if (!logicReadInt(is, binary, v))
            return fail("Truncated entry");
    // This value is consumed only to keep the stream in step; nothing uses it.
    if (binary) {
        char byte = 0;
        if (!is.get(byte))
            return fail("Truncated entry");
    } else {
        int32_t byte = 0;
        if (!(is >> byte))
            return fail("Truncated entry");
    }
    int32_t g[6];
    for (int32_t &v : g)
        if (!logicReadInt(is, binary, v))
            return fail("Truncated grid");
    const int32_t samples = g[0], rows = g[1], cols = g[2], cellCount = g[5];
    // Every cell takes at least one word of what is left; the samples of
    // every cell must fit the sample budget.
    const std::streamoff left = CHOPbytesLeft(is);
    // The product is taken in 64 bits so that large counts cannot wrap into a match. Each cell
    // needs at least 4 bytes in binary, or a digit and a separator in text, so a 1000 by 1000
    // binary grid needs 4,000,000 bytes left.
    if (samples < 0 || rows < 0 || cols < 0 || cellCount < 0 ||
        (int64_t)rows * cols != cellCount || (std::streamoff)cellCount > left / (binary ? 4 : 2) ||
        (double)samples * cellCount > (double)CHOP_SAMPLE_BUDGET)
        return fail("Bad grid size");
    CHOP_LogicGrid grid;
    grid.rows = rows;
    grid.columns = cols;
    grid.samples = samples;
    grid.combineChannels = g[3] != 0;
    grid.combineChops = g[4] != 0;
    // The cells get history but no samples; the next cook's size call fills those in, and keeps
    // the history if the shape is the same.
    grid.cells.assign((size_t)cellCount, CHOP_LogicCell());
    for (CHOP_LogicCell &cell : grid.cells) {
        int32_t present = 0;
        if (!logicReadInt(is, binary, present))
            return fail("Truncated grid");
        if (!present)
            continue;
        int32_t nbytes = 0;
        if (!logicReadInt(is, binary, nbytes) || nbytes < 0 ||
            (std::streamoff)nbytes > CHOPbytesLeft(is))
            return fail("Bad cell state");
        // The first two values are the previous input and the toggle. Missing ones stay 0, and
        // extra ones are read and dropped so that the next cell starts at the right place.
        uint8_t state[2] = {0, 0};
        for (int32_t k = 0; k < nbytes; k++) {
            int32_t v = 0;
            if (binary) {
                char c = 0;
                if (!is.get(c))
                    return fail("Truncated grid");
                v = (uint8_t)c;
            } else if (!(is >> v)) {
                return fail("Truncated grid");
            }
            if (k < 2)
                state[k] = (uint8_t)v;
        }
        cell.previous = state[0];
        cell.toggle = state[1];
    }
    int32_t arrays = 0;
    if (!logicReadInt(is, binary, arrays))
        return fail("Truncated selections");
    std::vector<uint16_t> sel[2];
    // Starts from the current value, because the stream holds an alternation only after a second
    // selection array.
    int32_t alternation = myAlternation;
    for (int a = 0; a < 2 && a < arrays; a++) {
        int32_t count = 0;
        if (!logicReadInt(is, binary, count) || count < 0 ||
            (std::streamoff)count > CHOPbytesLeft(is) / 2)
            return fail("Bad selection count");
        sel[a].resize((size_t)count);
        for (uint16_t &v : sel[a]) {
            if (binary) {
                if (!UTread(is, &v, 1))
                    return fail("Truncated selections");
            } else {
                int32_t x = 0;
                if (!(is >> x))
                    return fail("Truncated selections");
                v = (uint16_t)x;
            }
        }
        if (a == 1 && !logicReadInt(is, binary, alternation))
            return fail("Truncated selections");
    }
    setCurrentClip(nullptr, nullptr);
    CL_Clip clip(1);
    clip.setLoadBudget(CHOP_SAMPLE_BUDGET);
    if (clip.load(is, binary, "logic") != 0)
        return fail("Bad clip");
    // Failures return above this point, so a bad entry leaves the range, grid and selections as
    // they were.
    myRangeStart = head[0];
    myRangeEnd = head[1];
    myGrid = std::move(grid);
    if (arrays >= 1)
        mySelectA = sel[0];
    if (arrays >= 2) {
        mySelectB = sel[1];
        myAlternation = alternation != 0;
    }
    takeBackOwnClip();
    myOwnClip->copyFrom(clip, 1, 1);
    // The scripts' stored on/off values belong to the channels from before the load, so the states
    // are made anew once the loaded clip is in place.
    if (isTimeSliced()) {
        clearStates();
        createMissingStates();
    }
    return severity();
}
