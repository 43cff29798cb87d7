// The Band EQ operator: a fourteen-band graphic equaliser. Band k is an
// octave wide around 10 x 2^k Hz (shifted up by Base Shift octaves) with
// its own gain, shaped as a Gaussian bell in log frequency or a box; the
// gains become a response over the bins of a chunk filter. A second
// input's channels named "base" or like the band tokens drive the
// response chunk by chunk.
#pragma once

#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetBandEQTemplates();
const CH_LocalVariable *CHOPgetBandEQVariables();

constexpr int CHOP_BAND_COUNT = 14;
// Items of the Filter Shape menu.
enum CHOP_BandShape { CHOP_BAND_GAUSS = 0, CHOP_BAND_BOX = 1 };
static_assert(CHOP_BAND_BOX == 1, "band shapes keep their menu positions");

// The response of n bins of width w (cycles per second) into table (n
// entries) for Base Shift base, a shape and the fourteen band gains. A
// Gaussian band leaves bin 0 (the mean) alone; a box band covering it sets
// it like its other bins.
void CHOPbandResponse(float base, int shape, const float *gains, int n, float w,
                      float *table);

// The chunk index I of a slice whose first sample is a: floor(a / (n x
// discard x overlap)); when that divisor is 0 (no overlap or no discard),
// the number of the streaming filter's chunk (history samples kept) that
// takes sample a.
int CHOPbandSliceChunk(int a, int n, float overlap, float discard, int history);

class CHOP_BandEQ : public CHOP_TimeSlice {
public:
    CHOP_BandEQ(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "bandeq"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    static void chunkCallback(void *data, int n, float w, float *a, float *b, int position,
                              int chunk);
    // Reads Base Shift and the gains at the cook time (the second input's
    // channels at the sample position); then the table.
    void build(int n, float w, float *table, int position);
    void readValues(float &base, float *gains, int position);

    int myBase = -1;
    float myTime = 0;
    bool myPerChunk = false;
    bool myPerChannel = false;
    int myI = 0, myN = 0, myC = 0, myNC = 0;
    std::vector<float> myTable;
    float myLastBase = -1000;
    float myLastGains[CHOP_BAND_COUNT];
    // The Filter Shape and bin width the slice table was built for.
    int myLastShape = -1;
    float myLastWidth = -1;
    std::vector<float> myBuffer;
};
