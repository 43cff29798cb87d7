// The Spectrum operator: channels to a frequency spectrum (a magnitude and
// a phase channel per channel, sample k holding bin k) and back. A range of
// each channel is windowed by a half cosine and transformed; the reverse
// pairs magnitude and phase channels by name, rebuilds the complex
// spectrum, transforms it back and removes the window. The range is the
// whole input, a segment (relative to the input's ends, to the current
// frame, or absolute) or, time-sliced, the current slice.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"

class UT_Interrupt;

class UT_RealFFT;

PRM_Template *CHOPgetSpectrumTemplates();

// The window both directions use, N entries: 0.54 + 0.44 cos((N - 1 - i)
// pi / (N + 1)).
void CHOPspectrumWindow(std::vector<float> &w, int n);

class CHOP_Spectrum : public CHOP_TimeSlice {
public:
    // The most samples one conversion analyses.
    static constexpr int MAX_POINTS = 4194304;

    CHOP_Spectrum(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Spectrum() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "spec"; }
    int isTimeSliced() override;
    int allowsTimeSlice() const override { return 0; }
    int usesRateMatch() const override { return 0; }
    // Slices carry no channel state: nothing to rebuild.
    void rebuildStates(float) override {}

    // The transform size for a range of c samples.
    static int transformSize(long long c);
    // The most bytes the transform and work arrays of one point take.
    static constexpr int WORK_BYTES_PER_POINT = 40;
    // The bytes the transform and work arrays kept between cooks hold.
    int64_t getWorkBytes() const { return myWorkHeld.get(); }

private:
    // Steps 3 and 5 of a cook: the size check and the conversion over
    // the absolute indices a .. b of the input.
    int convert(OP_Context &ctx, const CL_Clip &in, long long a, long long b, int setClip);
    void toSpectrum(const CL_Clip &in, long long a, long long b, int n,
                    UT_Interrupt *interrupt);
    void fromSpectrum(const CL_Clip &in, int n, UT_Interrupt *interrupt);
    // The transform and window of size n (kept while the size stays); the
    // window inverted for the way back.
    UT_RealFFT &prepare(int n, int inverted);

    int myBase = -1;
    std::vector<float> myBuffer, myReal, myImag, myWindow;
    std::unique_ptr<UT_RealFFT> myFFT;
    int myWindowInverted = 0;
    // The transform and work arrays count against the memory budget for
    // as long as the node keeps them.
    UT_HeldBytes myWorkHeld;
};
