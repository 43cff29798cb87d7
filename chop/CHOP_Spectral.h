// What the spectral channel operators (Pass Filter, Band EQ, Parametric
// EQ) share: the Filter Chunk menu, the per-channel slice state that holds
// their streaming chunk filters (and the Parametric EQ's echo), the chunk
// number of a slice, and the look-up of control channels by name.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "chop/CHOP_TimeSlice.h"

class CL_Clip;
class OP_Context;
struct CH_LocalVariable;
class CL_Echo;
class CL_FFTFilter;
class PRM_ChoiceList;

// The Filter Chunk menu: the nine powers of two 64 .. 16384.
PRM_ChoiceList &CHOPchunkMenu();
// The chunk size of a menu position (clamped to the menu).
int CHOPchunkSize(int item);
constexpr int CHOP_CHUNK_MAX = 16384;

// The history a streaming chunk filter keeps for an overlap fraction:
// floor(n x overlap), at most (n - 1) / 2 so that every chunk still takes
// at least one new sample.
int CHOPchunkHistory(int n, float overlap);
// The number of the chunk of a streaming filter (size n, history h) that
// takes the sample at index a: floor(a / (n - 2h)), the step at least 1.
int CHOPsliceChunkNumber(int a, int n, int h);

// The local variables of the chunk filters (Pass Filter, Band EQ): N, I,
// C and NC, numbered from 200 in that order.
enum CHOP_ChunkFilterVar {
    CHOP_CHUNK_V_N = 200,
    CHOP_CHUNK_V_I = 201,
    CHOP_CHUNK_V_C = 202,
    CHOP_CHUNK_V_NC = 203
};
const CH_LocalVariable *CHOPchunkFilterVariables();

// The track of clip whose name equals name in any letter case; null when
// none (or no clip).
const CL_Track *CHOPfindControlTrack(const CL_Clip *clip, const char *name);
// The sample index, counted from sample 0, of clip's sample at offset
// from its first (the start rounded half away from 0, plus offset). The clip library's chunk
// filters and pitch shifter hand offsets within the track, the slice engine
// offsets into the node's clip; I and the time of a control channel count
// from sample 0 whichever cook asks.
int CHOPabsoluteSample(const CL_Clip &clip, int offset);
// The value of a control track at the output's sample index (relative to
// the track start) of an output at rate: the track's clip is read at
// (index / rate) x its rate - its start.
float CHOPcontrolValue(const CL_Track &track, double index, double rate);
// The index of track's samples at that output sample index.
double CHOPcontrolValueIndex(const CL_Track &track, double index, double rate);

// The first number of a saved filter (its size), the stream left where it
// was; false when there is none.
bool CHOPpeekFilterSize(std::istream &is, int binary, long long &size);

// One channel's streaming processors across slices: one or two chunk
// filters and, with an echo, a delay buffer. Saved form (version 1): the
// name, each chunk filter's saved form, then the echo's.
class CHOP_FilterState : public CHOP_State {
public:
    // The class name written before an unknown version.
    CHOP_FilterState(const char *name, const char *owner, int filters, int echo,
                       int n, int history);
    ~CHOP_FilterState() override;
    int load(std::istream &is, int binary, int version) override;
    void reset(float value) override;

    // Filter i ready for chunk n and history h: a new one (empty history)
    // when its size differs from n.
    CL_FFTFilter &filter(int i, int n, int history);
    CL_Echo *echo() { return myEcho.get(); }
    int getFilterCount() const { return myFilterCount; }
    const CL_FFTFilter *getFilter(int i) const
    {
        return i >= 0 && i < myFilterCount ? myFilters[i].get() : nullptr;
    }

private:
    const char *myOwner;
    int myFilterCount;
    std::unique_ptr<CL_FFTFilter> myFilters[2];
    std::unique_ptr<CL_Echo> myEcho;
};

// The slice cook's channel loop of the spectral operators: each channel of
// node's clip is read from the same-named track of in over the slice
// start .. end (indices of node's clip) into buffer; a channel out of
// scope takes those samples unchanged, a scoped one goes to stage with its
// index, its state, the buffer, the slice's output samples and their count.
using CHOP_SpectralStage =
    std::function<void(int channel, CHOP_FilterState &state, const float *in, float *out,
                       int count)>;
void CHOPspectralSlice(CHOP_TimeSlice &node, const CL_Clip &in, int start, int end,
                       std::vector<float> &buffer, const CHOP_SpectralStage &stage);

// The start of a slice cook of a spectral operator with one control input:
// node's first input clip cooked for ctx, and the control input (input 1)
// cooked too when it is connected. Null when there is no first input (with
// an error on node), an error stands or the slice start .. end is empty;
// the cook then returns its severity.
const CL_Clip *CHOPspectralSliceInput(CHOP_TimeSlice &node, OP_Context &ctx, int start,
                                      int end);
