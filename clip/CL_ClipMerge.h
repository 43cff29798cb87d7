// Merging tracks of clips with different ranges and rates over one common
// time range: the range comes from the inputs by one of ten alignment
// rules, and every input track is resampled onto it at one rate.
#pragma once

#include <vector>

class CL_Clip;
class CL_Track;
class UT_Interrupt;

// The alignment rules (the items of the channel operators' Align menu).
enum CL_AlignRule {
    CL_ALIGN_AUTO = 0,
    CL_ALIGN_EXTEND = 1,
    CL_ALIGN_STRETCH = 2,
    CL_ALIGN_SHIFT_MIN = 3,
    CL_ALIGN_SHIFT_MAX = 4,
    CL_ALIGN_SHIFT_FIRST = 5,
    CL_ALIGN_TRIM_FIRST = 6,
    CL_ALIGN_STRETCH_FIRST = 7,
    CL_ALIGN_TRIM = 8,
    CL_ALIGN_SQUASH = 9
};
static_assert(CL_ALIGN_SQUASH == 9, "align rules keep their menu positions");

class CL_ClipMerge {
public:
    // Stores the list and its range in seconds; 0 for an empty list.
    int computeRange(const std::vector<const CL_Track *> &tracks, int rule,
                     float &start, float &end, float time);
    // Fills out at rate with every listed track over the range (given
    // start and end, when both are given, else computed); 1 on success, 0
    // for an empty list or a rate within 1e-5 of 0 (out is left as it
    // was). maxSamples bounds the output's length x track count. The
    // resampling polls interrupt (a cook's; null: not polled).
    int merge(const std::vector<const CL_Track *> &tracks, CL_Clip &out,
              int rule, float rate, float time, const float *start = nullptr,
              const float *end = nullptr, long long maxSamples = 1LL << 27,
              UT_Interrupt *interrupt = nullptr);
    // 1 when some listed track's clip does not already lie on the range at
    // rate (other length, or first or last sample time off by 1e-5).
    int needsFit(float rate) const;

    float getEarliestStart() const;
    float getLatestStart() const;
    float getEarliestEnd() const;
    float getLatestEnd() const;
    // The clip of smallest (largest) duration, with that duration.
    const CL_Clip *getShortest(float &duration) const;
    const CL_Clip *getLongest(float &duration) const;
    int getLength() const { return myLength; }
    float getStart() const { return myStart; }
    float getEnd() const { return myEnd; }

private:
    std::vector<const CL_Track *> myTracks;
    // The tracks that end near the time, kept for the next call.
    std::vector<const CL_Track *> myNear;
    // Samples of a track read past its ends, kept between merges.
    std::vector<float> myScratch;
    int myLength = 0;
    float myStart = 0;
    float myEnd = 0;
};
