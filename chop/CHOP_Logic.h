// The Logic operator: input samples become on or off, a per-channel
// pre-operation (invert, toggle, radio button, last two on, edges) runs
// on them, the channels of each input and then the inputs themselves may
// be combined (and, or, exclusive or, ..., first or last channel on), and
// command scripts may run as channels turn on or off or stay so. Whole
// clips or, time-sliced, frame by frame with the on/off history kept.
// Scripts are synth content: they run as untrusted content under the
// command budget, at most a fixed number of runs per cook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chop/CHOP_Interactive.h"
#include "clip/CL_ClipMerge.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;
class UT_Interrupt;

PRM_Template *CHOPgetLogicTemplates();
const CH_LocalVariable *CHOPgetLogicVariables();

enum CHOP_LogicConvert { CHOP_LOGIC_NONZERO = 0, CHOP_LOGIC_POSITIVE = 1, CHOP_LOGIC_BOUNDS = 2 };
enum CHOP_LogicPreOp {
    CHOP_LOGIC_PRE_OFF = 0, CHOP_LOGIC_INVERT, CHOP_LOGIC_TOGGLE, CHOP_LOGIC_RADIO,
    CHOP_LOGIC_LAST_TWO, CHOP_LOGIC_RISE, CHOP_LOGIC_FALL
};
enum CHOP_LogicCombine {
    CHOP_LOGIC_COMBINE_OFF = 0, CHOP_LOGIC_AND, CHOP_LOGIC_OR, CHOP_LOGIC_XOR,
    CHOP_LOGIC_NAND, CHOP_LOGIC_NOR, CHOP_LOGIC_EQV, CHOP_LOGIC_FIRST, CHOP_LOGIC_LAST
};
static_assert(CHOP_LOGIC_BOUNDS == 2 && CHOP_LOGIC_FALL == 6 && CHOP_LOGIC_LAST == 8,
              "logic menus keep their positions");

// The value of a grid sample standing for -1 (no channel).
constexpr uint16_t CHOP_LOGIC_NONE = 65535;
// The most script runs one cook makes; the rest are skipped with a warning.
// A While On script over a long clip runs its command once per sample: a
// million command lines of synth content in one cook would hold the frame.
constexpr int CHOP_LOGIC_SCRIPT_CAP = 1000;

struct CHOP_LogicCell {
    bool present = false;
    uint8_t previous = 0; // the value before the range
    uint8_t toggle = 0;   // the toggle's output before the range
    const CL_Track *track = nullptr;
    std::vector<uint16_t> values;
};

// One cell per channel row and input column (plus a combined row and a
// combined column when the combine menus are on), row-major.
struct CHOP_LogicGrid {
    int samples = 0;
    int rows = 0;
    int columns = 0;
    int combineChannels = 0;
    int combineChops = 0;
    std::vector<CHOP_LogicCell> cells;

    CHOP_LogicCell &at(int row, int column) { return cells[(size_t)(row * columns + column)]; }
    // Resizes; cells are kept (state bytes included) when the shape
    // stays, else made afresh. Cells growing take reserve samples at once
    // when that is more.
    void size(int rows, int columns, int samples, int chanFlag, int chopFlag,
              int reserve = 0);
};

class CHOP_Logic : public CHOP_Interactive {
public:
    CHOP_Logic(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Logic() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    void getLiveChannels(std::vector<std::string> &names, OP_Context &ctx) override;
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    const char *getStateEntryName() const override { return "logic"; }
    int isSteady() override { return 1; }
    int getSliceReferenceInput() override { return CHOP_REF_NONE; }
    int isAutoRecording() const override { return myInSliceMode; }
    int usesRateMatch() const override { return 1; }
    void opChanged(int event, intptr_t data = 0) override;
    // Slicing starts from fresh on/off history.
    void beginTimeSlice(float time) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

    // What tests and the player look at.
    const CHOP_LogicGrid &getGrid() const { return myGrid; }
    int getScriptRuns() const { return myScriptRuns; }
    int getAlternation() const { return myAlternation; }

private:
    int cookRange(OP_Context &ctx, bool sliced, int first, int last);
    void updateRegistration();
    void preOperate(int preop, int first, int count, bool sliced);
    // Polls the cook's interrupt on the first of every 65536 samples;
    // true once it was interrupted.
    bool stopAt(int done);
    void selectChannels(int column, int first, int count, bool sliced, bool two);
    void combine(const std::vector<CHOP_LogicCell *> &cells, CHOP_LogicCell &out, int op,
                 int first, int count);
    void runScripts(float t, int first, int count, bool sliced);
    int loadLogic(std::istream &is, int binary);

    int myBase = -1;
    int myNC = 0, myC = 0, myI = 0;
    float myV = 0;
    int myReadSample = 0, myReadChannel = 0;
    CHOP_LogicGrid myGrid;
    std::vector<uint16_t> mySelectA, mySelectB;
    int32_t myAlternation = 0;
    int myInterrupted = 0;
    // The cook's interrupt, polled by the pre-operations.
    UT_Interrupt *myInterrupt = nullptr;
    int myRangeStart = 0, myRangeEnd = 0;
    int mySliceStart = 0, mySliceEnd = 0;
    int myScriptRuns = 0;
    bool myRegistered = false;
    std::vector<const CL_Clip *> myClips;
    // The inputs whose channels the slices keep states for.
    std::vector<const CL_Clip *> myLiveClips;
    std::vector<const CL_Track *> myFirsts;
    CL_ClipMerge myFitter;
    std::vector<float> myBuffer;
    std::vector<CHOP_LogicCell *> myCells, myFinals;
};
