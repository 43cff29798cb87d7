/*
 * Works out one time range in seconds for a set of tracks, then resamples the tracks onto it as
 * samples of an output clip. computeRange, or merge when it is handed a range, first puts the
 * usable inputs into myTracks; the range queries and needsFit read whatever list and range the
 * last such call left there. The alignment rule acts twice: computeRange uses it to choose the
 * common range, and merge uses it to choose which stretch of each source is read onto that range.
 */
#include "clip/CL_ClipMerge.h"

#include <algorithm>
#include <cmath>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"

namespace {

double startOf(const CL_Track *t)
{
    const CL_Clip *c = t->getClip();
    return c->getStart() / (double)c->getRate();
}

double endOf(const CL_Track *t)
{
    const CL_Clip *c = t->getClip();
    // The end is the time of the last sample, not one past it: 61 samples from 0 at rate 60 end at
    // 1.0 s.
    return (c->getStart() + c->getTrackLength() - 1) / (double)c->getRate();
}

double durationOf(const CL_Track *t)
{
    const CL_Clip *c = t->getClip();
    return (c->getTrackLength() - 1) / (double)c->getRate();
}

bool usable(const CL_Track *t)
{
    // The time helpers above dereference the clip and divide by its rate unchecked, so a track
    // must pass here before it enters myTracks.
    return t && t->getClip() && t->getClip()->getRate() != 0;
}

// Whether resampling the track's times a..b onto n values is a plain copy
// of n of its samples (the indices as CL_Clip::resampleTrack rounds them),
// which writes every value.
bool copiesAsIs(const CL_Track *t, float a, float b, int n)
{
    const CL_Clip *c = t->getClip();
    // Both ends become sample indices relative to the clip's start. With start 0, rate 60 and 61
    // samples, the times 0..1 give indices 0 and 60; that is 61 samples, so n = 61 is a copy,
    // while n = 31 would need resampling.
    const double first = std::floor(
        double(float(std::floor(double(a) * c->getRate() - c->getStart() + 0.5))) + 0.5);
    const double last = std::floor(
        double(float(std::floor(double(b) * c->getRate() - c->getStart() + 0.5))) + 0.5);
    return first >= 0 && last < t->getLength() && last - first + 1 == n;
}

} // namespace

namespace {

// The smallest (or largest) of a time over the listed tracks; 0 for none.
float extreme(const std::vector<const CL_Track *> &tracks,
              double (*time)(const CL_Track *), bool largest)
{
    if (tracks.empty())
        return 0.0f;
    double v = time(tracks[0]);
    for (const CL_Track *t : tracks)
        v = largest ? std::max(v, time(t)) : std::min(v, time(t));
    // Times are compared as doubles and narrowed only here, so rounding cannot change which one
    // wins.
    return (float)v;
}

} // namespace

float CL_ClipMerge::getEarliestStart() const { return extreme(myTracks, startOf, false); }
float CL_ClipMerge::getLatestStart() const { return extreme(myTracks, startOf, true); }
float CL_ClipMerge::getEarliestEnd() const { return extreme(myTracks, endOf, false); }
float CL_ClipMerge::getLatestEnd() const { return extreme(myTracks, endOf, true); }

namespace {

const CL_Track *byDuration(const std::vector<const CL_Track *> &tracks,
                           bool longest, float &duration)
{
    const CL_Track *best = nullptr;
    // The comparisons are strict, so the earliest track in the list wins a tie.
    for (const CL_Track *t : tracks)
        if (!best || (longest ? durationOf(t) > durationOf(best)
                              : durationOf(t) < durationOf(best)))
            best = t;
    duration = best ? (float)durationOf(best) : 0.0f;
    return best;
}

} // namespace

const CL_Clip *CL_ClipMerge::getShortest(float &duration) const
{
    const CL_Track *t = byDuration(myTracks, false, duration);
    return t ? t->getClip() : nullptr;
}

const CL_Clip *CL_ClipMerge::getLongest(float &duration) const
{
    const CL_Track *t = byDuration(myTracks, true, duration);
    return t ? t->getClip() : nullptr;
}

int CL_ClipMerge::computeRange(const std::vector<const CL_Track *> &tracks,
                               int rule, float &start, float &end, float time)
{
    // The list is rebuilt even when the call then fails; in that case start, end and the stored
    // range keep their old values.
    myTracks.clear();
    for (const CL_Track *t : tracks)
        if (usable(t))
            myTracks.push_back(t);
    if (myTracks.empty())
        return 0;
    float longest = 0;
    switch (rule) {
    case CL_ALIGN_AUTO: {
        // The inputs that end near the current time; all of them when none
        // does.
        std::vector<const CL_Track *> &near = myNear;
        near.clear();
        for (const CL_Track *t : myTracks)
            if (std::fabs(endOf(t) - time) <= 0.1)
                near.push_back(t);
        if (!near.empty()) {
            // The range queries look only at myTracks, so the near list takes its place for two
            // calls and is then swapped back, leaving the full list for merge and needsFit.
            std::swap(near, myTracks);
            start = getEarliestStart();
            end = getLatestEnd();
            std::swap(near, myTracks);
            break;
        }
        start = getEarliestStart();
        end = getLatestEnd();
        break;
    }
    case CL_ALIGN_SHIFT_MIN:
        // Called only for the duration. Inputs at 0..2 s and 1..5 s have a longest duration of 4,
        // so this rule gives 0..4, while the next one, anchored at the latest end, gives 1..5.
        getLongest(longest);
        start = getEarliestStart();
        end = start + longest;
        break;
    case CL_ALIGN_SHIFT_MAX:
        getLongest(longest);
        end = getLatestEnd();
        start = end - longest;
        break;
    case CL_ALIGN_SHIFT_FIRST:
    case CL_ALIGN_TRIM_FIRST:
    case CL_ALIGN_STRETCH_FIRST:
        // This is the first usable track, which need not be the first one passed in.
        start = (float)startOf(myTracks[0]);
        end = (float)endOf(myTracks[0]);
        break;
    case CL_ALIGN_TRIM:
    case CL_ALIGN_SQUASH:
        // The overlap of all inputs: 0..2 s and 1..5 s give 1..2.
        start = getLatestStart();
        end = getEarliestEnd();
        break;
    default:
        start = getEarliestStart();
        end = getLatestEnd();
        break;
    }
    // Inputs that do not overlap give a reversed range under the trim rules: 0..2 s and 3..5 s
    // yield start 3 and end 2, which becomes the gap 2..3.
    if (start > end)
        std::swap(start, end);
    myStart = start;
    myEnd = end;
    return 1;
}

int CL_ClipMerge::merge(const std::vector<const CL_Track *> &tracks,
                        CL_Clip &out, int rule, float rate, float time,
                        const float *givenStart, const float *givenEnd,
                        long long maxSamples, UT_Interrupt *interrupt)
{
    if (rate >= -1e-5f && rate <= 1e-5f)
        return 0;
    float start = 0, end = 0;
    if (givenStart && givenEnd) {
        myTracks.clear();
        for (const CL_Track *t : tracks)
            if (usable(t))
                myTracks.push_back(t);
        if (myTracks.empty())
            return 0;
        start = *givenStart;
        end = *givenEnd;
        myStart = start;
        myEnd = end;
    } else if (!computeRange(tracks, rule, start, end, time)) {
        return 0;
    }
    // One is added because both end samples count, and a half to round: 0..1 s at rate 60 gives
    // 61.5, cut to 61. It stays a double so that a huge or non-finite length is rejected before
    // the cast to int.
    const double length = std::trunc(((double)end - start) * rate + 1.5);
    if (!std::isfinite(length) || length < 1 ||
        length * (double)myTracks.size() > (double)maxSamples)
        return 0;
    // The tracks may belong to out itself: copy them first.
    bool own = false;
    for (const CL_Track *t : myTracks)
        own = own || t->getClip() == &out;
    CL_Clip snapshot(1);
    std::vector<const CL_Track *> copied;
    if (own) {
        snapshot = out;
        copied = myTracks;
        // Only entries that belong to out are redirected, by name, to the snapshot; tracks of
        // other clips keep their pointers.
        for (const CL_Track *&t : copied)
            if (t->getClip() == &out)
                t = snapshot.getTrack(t->getName());
    }
    const std::vector<const CL_Track *> &list = own ? copied : myTracks;
    // Both are read before the tracks are recycled, since the setting is changed below for an
    // output that began empty and restored at the end.
    const bool wasEmpty = out.getNumTracks() == 0;
    const bool unique = out.getUniqueNames();
    // The output's tracks are recycled: a merge of unchanged size reuses
    // their storage.
    out.recycleTracks();
    myLength = (int)length;
    out.setRate(rate);
    out.setTrackLength(myLength);
    // A clip's start is counted in samples, so the time in seconds is scaled by the new rate.
    out.setStart((float)((double)start * rate));
    if (wasEmpty)
        out.setUniqueNames(true);
    for (const CL_Track *t : list) {
        if (!t)
            continue;
        const CL_Clip *src = t->getClip();
        const float span = end - start;
        float a = start, b = end;
        // a..b is the source time that lands on the output. The stretch and squash rules read the
        // source's whole range whatever its duration; the shift rules keep the common span but
        // anchor it at the source's own start or end; the others read the common range itself,
        // without moving anything in time.
        switch (rule) {
        case CL_ALIGN_STRETCH:
        case CL_ALIGN_STRETCH_FIRST:
        case CL_ALIGN_SQUASH:
            a = (float)startOf(t);
            b = (float)endOf(t);
            break;
        case CL_ALIGN_SHIFT_MIN:
        case CL_ALIGN_SHIFT_FIRST:
            a = (float)startOf(t);
            b = a + span;
            break;
        case CL_ALIGN_SHIFT_MAX:
            b = (float)endOf(t);
            a = b - span;
            break;
        default:
            break;
        }
        // A plain copy writes every sample: the recycled storage need not
        // be zeroed first.
        CL_Track *dst = copiesAsIs(t, a, b, myLength)
                            ? out.addTrackForWrite(t->getName())
                            : out.addTrack(t->getName());
        // A track that could not be added is skipped, and the merge still reports success.
        if (!dst)
            continue;
        dst->copyFrom(*t, 0, 0);
        src->resampleTrack(*t, a, b, dst->getData(), myLength, interrupt,
                           &myScratch);
    }
    out.setUniqueNames(unique);
    return 1;
}

int CL_ClipMerge::needsFit(float rate) const
{
    // The same rounding as in merge, so a clip that already fits gets an equal length. The clip's
    // rate needs no test of its own: 61 samples over 0..1 s can only be at rate 60.
    const double length = std::floor(((double)myEnd - myStart) * rate + 1.5);
    for (const CL_Track *t : myTracks) {
        const CL_Clip *c = t->getClip();
        if (c->getTrackLength() != length ||
            std::fabs(startOf(t) - myStart) >= 1e-5 ||
            std::fabs(endOf(t) - myEnd) >= 1e-5)
            return 1;
    }
    return 0;
}
