/*
 * Supplies the QEL context that channel programs run in: a table of global variables, functions
 * that read the input clips, and the data object that ties both to a cook. One context, built on
 * first use, serves the process, and a serial number shows nodes when a loaded program is stale.
 * bindProgram follows a load, setClip comes before the batches of a run, then setChannel and
 * applyBindings come before each batch executes. During execution the functions reach the same
 * data object through the instance's run data.
 */
#include "chop/CHOP_QELContext.h"

#include <cmath>
#include <cstring>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "op/OP_Director.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Install.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_NodeFunctions.h"

using namespace qellib;

namespace {

struct GlobalRow {
    const char *name;
    int type, storage, access;
};
// The row order must match the CHOP_QEL_ index constants: bindProgram looks a symbol up by row
// name and applyBindings gives it the value stored at the same index.
const GlobalRow theGlobals[CHOP_QEL_NUM_GLOBALS] = {
    {"V", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3}, {"I", QEL_TYPE_INT, QEL_STORE_GVARIABLE, 1},
    {"S", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},    {"E", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
    {"SR", QEL_TYPE_FLOAT, QEL_STORE_GUNIFORM, 1}, {"L", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
    {"C", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},    {"NC", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
};

bool validGlobal(int i) { return i >= 0 && i < CHOP_QEL_NUM_GLOBALS; }

// The family's process-wide QEL state.
struct ChopQelState {
    QEL_Context *context = nullptr;
    // Goes up when a context is deleted; runProgram compares it with the serial it loaded under.
    unsigned serial = 0;
    CHOP_QELMessages messages;
};

ChopQelState &qelState()
{
    static ChopQelState s;
    return s;
}

// The input a function names: index taken modulo the number of inputs;
// negative indices, no inputs and empty slots give none.
const CL_Clip *inputOf(CHOP_QELData *d, int32_t index)
{
    // The sign test comes before the modulo, which would leave a negative index negative. With 3
    // inputs, index 5 names input 2.
    if (!d || index < 0 || d->inputCount() <= 0)
        return nullptr;
    const CL_Clip *clip = d->input(index % d->inputCount());
    return clip && clip->getNumTracks() > 0 ? clip : nullptr;
}

// The index's offset into the clip is taken in double: an integer index
// past 2^24 has no float of its own, and rounding it first would read the
// neighbouring sample.
float channelValue(CHOP_QELData *d, int32_t input, int32_t channel, double index)
{
    const CL_Clip *clip = inputOf(d, input);
    if (!clip || channel < 0)
        return 0.0f;
    // The channel wraps as well: channel 7 of 3 reads channel 1. inputOf only returns clips with
    // at least one track, so the divisor is not zero.
    const CL_Track *track = clip->getTrack(channel % clip->getNumTracks());
    // Tracks are evaluated relative to the clip's start: index 105 in a clip starting at 100 is
    // position 5.
    return track ? track->evaluateSingle(float(index - (double)clip->getStart())) : 0.0f;
}

// Inclusive: a clip starting at 10 with 5 samples ends at 14.
double lastIndex(const CL_Clip &clip) { return (double)clip.getStart() + clip.getTrackLength() - 1; }

// Seconds of a sample index of the clip (0 at a zero rate).
double seconds(const CL_Clip &clip, double index)
{
    return clip.getRate() != 0.0f ? index / clip.getRate() : 0.0;
}

int32_t truncated(double v) { return truncToInt(v); }

int isconnected(QEL_Instance &inst, QEL_Mask &m)
{
    CHOP_QELData *d = CHOPqelDataOf(inst);
    return qelLoop<kMap, true, int32_t, int32_t>(inst, m, [d](int32_t i) -> int32_t {
        return d && d->isConnected(i) ? 1 : 0;
    });
}

int chinputInt(QEL_Instance &inst, QEL_Mask &m)
{
    CHOP_QELData *d = CHOPqelDataOf(inst);
    return qelLoop<kMap, true, float, int32_t, int32_t, int32_t>(
        inst, m, [d](int32_t i, int32_t c, int32_t x) { return channelValue(d, i, c, (double)x); });
}

int chinputFloat(QEL_Instance &inst, QEL_Mask &m)
{
    CHOP_QELData *d = CHOPqelDataOf(inst);
    return qelLoop<kMap, true, float, int32_t, int32_t, float>(
        inst, m, [d](int32_t i, int32_t c, float x) {
            // The fraction is dropped toward zero before the start is subtracted, so 2.9 asks for
            // index 2 and -2.9 for index -2.
            return channelValue(d, i, c, std::isfinite(x) ? std::trunc(x) : x);
        });
}

// Wraps a per-clip query as a QEL function. An input that inputOf rejects gives 0 without calling
// Fn, so even the frame queries, which add 1, return 0 for it.
template <class R, R (*Fn)(CHOP_QELData *, const CL_Clip &)>
int clipQuery(QEL_Instance &inst, QEL_Mask &m)
{
    CHOP_QELData *d = CHOPqelDataOf(inst);
    return qelLoop<kMap, true, R, int32_t>(inst, m, [d](int32_t i) -> R {
        const CL_Clip *clip = inputOf(d, i);
        return clip ? Fn(d, *clip) : R(0);
    });
}

int32_t startOf(CHOP_QELData *, const CL_Clip &c) { return truncated(c.getStart()); }
int32_t endOf(CHOP_QELData *, const CL_Clip &c) { return truncated(lastIndex(c)); }
int32_t channelsOf(CHOP_QELData *, const CL_Clip &c) { return c.getNumTracks(); }
float startSeconds(CHOP_QELData *, const CL_Clip &c)
{
    return (float)seconds(c, c.getStart());
}
float endSeconds(CHOP_QELData *, const CL_Clip &c) { return (float)seconds(c, lastIndex(c)); }
float framesPerSecond(CHOP_QELData *d)
{
    return d ? d->framesPerSecond() : CHOPgetFrameRate();
}
float startFrame(CHOP_QELData *d, const CL_Clip &c)
{
    // Frames count from 1: at 24 frames per second, a clip starting at 2 seconds starts on frame
    // 49.
    return framesPerSecond(d) * startSeconds(d, c) + 1.0f;
}
float endFrame(CHOP_QELData *d, const CL_Clip &c)
{
    return framesPerSecond(d) * endSeconds(d, c) + 1.0f;
}
float rateOf(CHOP_QELData *, const CL_Clip &c) { return c.getRate(); }

// Units is compared with the number setClip received from the node's getUnits, so the constants
// used at installation must match that numbering.
template <int Units> int unitsAre(QEL_Instance &inst, QEL_Mask &m)
{
    CHOP_QELData *d = CHOPqelDataOf(inst);
    return qelLoop<kMap, true, int32_t>(inst, m, [d]() -> int32_t {
        return d && d->units() == Units ? 1 : 0;
    });
}

} // namespace

CHOP_QELContext::CHOP_QELContext() : QEL_Context("Chop") {}

// An index outside the table gives an empty name here, and 0 from the three getters below.
const char *CHOP_QELContext::getGlobalName(int i) const
{
    return validGlobal(i) ? theGlobals[i].name : "";
}
int CHOP_QELContext::getGlobalType(int i) const { return validGlobal(i) ? theGlobals[i].type : 0; }
int CHOP_QELContext::getGlobalStorage(int i) const
{
    return validGlobal(i) ? theGlobals[i].storage : 0;
}
int CHOP_QELContext::getGlobalAccess(int i) const
{
    return validGlobal(i) ? theGlobals[i].access : 0;
}

void CHOP_QELContext::declareGlobals(QEL_Code &code)
{
    for (int i = CHOP_QEL_NUM_GLOBALS - 1; i >= 0; i--)
        code.getData().addSymbol(theGlobals[i].name, theGlobals[i].type, theGlobals[i].storage,
                                 nullptr, false);
}

void CHOPinstallQELFunctions(QEL_Context &ctx)
{
    // Results depend on the run data as well as the arguments, and a loaded program outlives a
    // cook, so a result folded to a constant would go stale.
    const unsigned f = QEL_OP_ALWAYS_VARYING;
    auto op = [&](int n, const char *text, QEL_EvalFn fn) {
        new QEL_Op(ctx, n, text, fn, nullptr, nullptr, nullptr, nullptr, f, QEL_OPT_NEVER_FOLD);
    };
    op(2, "isconnected@II", isconnected);
    op(4, "chinput@FIII", chinputInt);
    op(4, "chinput@FIIF", chinputFloat);
    op(2, "chstart@II", clipQuery<int32_t, startOf>);
    op(2, "chend@II", clipQuery<int32_t, endOf>);
    op(2, "chnumchan@II", clipQuery<int32_t, channelsOf>);
    op(2, "chstartt@FI", clipQuery<float, startSeconds>);
    op(2, "chendt@FI", clipQuery<float, endSeconds>);
    op(2, "chstartf@FI", clipQuery<float, startFrame>);
    op(2, "chendf@FI", clipQuery<float, endFrame>);
    op(2, "chrate@FI", clipQuery<float, rateOf>);
    op(1, "isframes@I", unitsAre<0>);
    op(1, "isseconds@I", unitsAre<2>);
    op(1, "issamples@I", unitsAre<1>);
}

QEL_Context *CHOPgetQELContext()
{
    ChopQelState &s = qelState();
    if (!s.context) {
        QELsetVaryingSize(256);
        QELinstallLibrary();
        s.context = new CHOP_QELContext();
        s.context->addOpGroups(QEL_GROUP_ALL);
        QELaddNodeOps(*s.context);
        CHOPinstallQELFunctions(*s.context);
        // Registered last, so that a lookup by family finds a context with its functions already
        // installed.
        QELregisterFamilyContext('h', s.context);
    }
    return s.context;
}

void CHOPresetQELContext()
{
    ChopQelState &s = qelState();
    if (!s.context)
        return;
    // Unregistered before the delete, so the family entry never points at freed memory. The new
    // serial then makes each node load its program again at its next run; with no context there is
    // nothing to invalidate and the serial stays.
    QELregisterFamilyContext('h', nullptr);
    delete s.context;
    s.context = nullptr;
    ++s.serial;
}

unsigned CHOPgetQELContextSerial() { return qelState().serial; }

// The list ends with a null pointer. V is its one name, which is why bindProgram looks at the
// written mark for V alone.
const char *const *CHOPgetQELWritableGlobals()
{
    static const char *const names[] = {"V", nullptr};
    return names;
}

CHOP_QELData *CHOPqelDataOf(const QEL_Instance &inst)
{
    // Null when the instance has no run data or data of another type; the functions above then
    // answer 0, apart from the frame rate helper, which has its own fallback.
    return dynamic_cast<CHOP_QELData *>(inst.getRunData());
}

// One buffer serves all nodes of the family, so runProgram sets the outer run's messages aside
// before a nested run collects its own.
CHOP_QELMessages &CHOPgetQELMessages() { return qelState().messages; }

void CHOPresetQELState()
{
    CHOPresetQELContext();
    qelState().messages = CHOP_QELMessages();
}

// --- CHOP_QELData -------------------------------------------------------------

CHOP_QELData::CHOP_QELData()
    : myIndices(new int32_t[(size_t)QELvaryingCapacity()]())
{
    for (int i = 0; i < CHOP_QEL_NUM_GLOBALS; i++) {
        mySymbols[i] = -1;
        myDeclared[i] = -1;
        myValues[i] = nullptr;
    }
    // These point at the object's own storage, so setClip and setChannel only change the numbers
    // behind them. V has no storage here and stays null until setChannel supplies the samples.
    myValues[CHOP_QEL_I] = myIndices.get();
    myValues[CHOP_QEL_S] = &myS;
    myValues[CHOP_QEL_E] = &myE;
    myValues[CHOP_QEL_SR] = &mySR;
    myValues[CHOP_QEL_L] = &myL;
    myValues[CHOP_QEL_C] = &myC;
    myValues[CHOP_QEL_NC] = &myNC;
}

void CHOP_QELData::bindProgram(QEL_Instance *inst)
{
    myAnyBound = 0;
    const QEL_DataSegment *seg = inst ? inst->getData() : nullptr;
    for (int i = 0; i < CHOP_QEL_NUM_GLOBALS; i++) {
        mySymbols[i] = -1;
        const int s = seg ? seg->findSymbol(theGlobals[i].name) : -1;
        // Two records are kept: myDeclared holds any symbol the program has, mySymbols only those
        // it uses. A null instance leaves both at -1 throughout.
        myDeclared[i] = s;
        if (s < 0)
            continue;
        const unsigned marks = seg->getMarks(s);
        const unsigned want =
            i == CHOP_QEL_V ? (QEL_MARK_READ | QEL_MARK_WRITTEN) : QEL_MARK_READ;
        if (!(marks & want))
            continue;
        mySymbols[i] = s;
        // A program that only writes V gets an entry in mySymbols but does not set myAnyBound.
        if (marks & QEL_MARK_READ)
            myAnyBound = 1;
    }
}

void CHOP_QELData::setClip(int start, int end, int channels, float rate, int units,
                           int inputCount, CL_Clip *const *inputs)
{
    myS = start;
    myE = end;
    // The end is inclusive: 10 to 19 gives a length of 10. The closing call in runProgram passes 0
    // and -1, giving length 0, and a null input list, because the clip pointers are borrowed for
    // the run only.
    myL = end - start + 1;
    myNC = channels;
    mySR = rate;
    myUnits = units;
    myInputCount = inputCount;
    myInputs = inputs;
}

void CHOP_QELData::setChannel(float *samples, int offset, int count, int channel)
{
    // Filling the indices costs a pass over the batch, so it is skipped unless the program reads
    // I. With start 100 and offset 256, the fourth sample gets 359.
    if (mySymbols[CHOP_QEL_I] >= 0) {
        const int n = count < QELvaryingCapacity() ? count : QELvaryingCapacity();
        for (int k = 0; k < n; k++)
            myIndices[(size_t)k] = myS + offset + k;
    }
    myC = channel;
    // The caller has already moved this pointer to the batch's first sample, so the offset must
    // not be added again.
    myValues[CHOP_QEL_V] = samples;
}

void CHOP_QELData::applyBindings(QEL_Instance *inst)
{
    QEL_DataSegment *seg = inst ? inst->getData() : nullptr;
    if (!seg)
        return;
    // Repeated for each batch, since V points at other samples each time. Every declared global
    // with a value is bound, used or not; V is left out while it has no samples.
    for (int i = 0; i < CHOP_QEL_NUM_GLOBALS; i++)
        if (myDeclared[i] >= 0 && myValues[i])
            seg->setValue(myDeclared[i], myValues[i]);
}

const CL_Clip *CHOP_QELData::input(int index) const
{
    // No wrapping here, unlike inputOf. With 2 inputs, isconnected(2) is 0 although chinput with
    // input 2 reads input 0.
    if (!myInputs || index < 0 || index >= myInputCount)
        return nullptr;
    return myInputs[index];
}

int CHOP_QELData::isConnected(int index) const
{
    const CL_Clip *clip = input(index);
    return clip && clip->getNumTracks() > 0;
}

float CHOP_QELData::framesPerSecond()
{
    // A negative value means the rate has not been looked up yet; after that, the frame queries of
    // a batch reuse the stored rate.
    if (myFPS < 0)
        myFPS = CHOPgetFrameRate();
    return myFPS;
}
