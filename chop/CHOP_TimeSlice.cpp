#include "chop/CHOP_TimeSlice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <istream>
#include <sstream>
#include <typeinfo>
#include <unordered_set>

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Expr.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "math/UT_Floor.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_KeyedHash.h"

namespace {

// Slice indices are worked out in 64 bits: a synth sets its own range and
// rates, so sums such as the range's length or a shift by it run past the
// int range even when every value they start from fits. What the node keeps
// and hands on is an int; toInt saturates (|v| stays far below 2^53, so
// the double is exact).
using Index = long long;

int toInt(Index v) { return UTtruncInt((double)v); }

// The step budget after n more samples, saturating.
int spend(int budget, Index n) { return toInt((Index)budget - n); }

int roundToInt(double v) { return UTtruncInt(std::floor(v + 0.5)); }

bool readWord(std::istream &is, int binary, int32_t &v)
{
    if (binary)
        return (bool)UTread(is, &v, 1);
    long long x = 0;
    if (!(is >> x) || x < INT32_MIN || x > INT32_MAX)
        return false;
    v = (int32_t)x;
    return true;
}

} // namespace

std::streamoff CHOPbytesLeft(std::istream &is)
{
    const std::streampos here = is.tellg();
    if (here < 0)
        return 0;
    is.seekg(0, std::ios::end);
    const std::streamoff left = is.tellg() - here;
    is.seekg(here);
    return left > 0 ? left : 0;
}

const float *CHOPalignedSamples(const CL_Track *track, const CL_Clip &out,
                                int first, int last)
{
    const CL_Clip *in = track ? track->getClip() : nullptr;
    if (!in || in->getRate() != out.getRate() || first > last)
        return nullptr;
    const double shift = double(out.getStart()) - in->getStart();
    if (shift != std::floor(shift) || std::fabs(shift) > 1e9)
        return nullptr;
    const long long a = first + (long long)shift, b = last + (long long)shift;
    if (a < 0 || b >= track->getLength())
        return nullptr;
    return track->getData() + a;
}

int CHOP_State::load(std::istream &is, int binary, int)
{
    if (binary) {
        int32_t n = 0;
        if (!UTread(is, &n, 1) || n < 0)
            return 0;
        // The name may not be longer than what the entry still holds.
        if (n > CHOPbytesLeft(is))
            return 0;
        std::string s((size_t)n, '\0');
        if (n > 0 && !is.read(&s[0], n))
            return 0;
        myName = s;
        return 1;
    }
    UT_String s;
    if (!s.load(is, 0, 0))
        return 0;
    myName = s.buffer() ? s.buffer() : "";
    return 1;
}

float CHOPtrackValueAt(const CL_Track *track, float time)
{
    if (!track || !track->getClip())
        return 0;
    const CL_Clip &c = *track->getClip();
    return track->evaluateSingle(time * c.getRate() - c.getStart());
}

bool CHOP_State::restart()
{
    if (typeid(*this) != typeid(CHOP_State))
        return false;
    myIndex = -1;
    return true;
}

CHOP_TimeSlice::CHOP_TimeSlice(OP_Network *parent, const char *name,
                               OP_OperatorType *type)
    : CHOP_Node(parent, name, type), myLastRate(CHOPgetFrameRate())
{
}

CHOP_TimeSlice::~CHOP_TimeSlice()
{
    myStates.clear();
    mySpareStates.clear();
    myInitialised = 0;
    myFirstSlice = 1;
    UTgetPlayState()->clearStepTotal();
}

std::unique_ptr<CHOP_State> CHOP_TimeSlice::newState(const char *name,
                                                     CL_Track *, float)
{
    return std::make_unique<CHOP_State>(name, -1);
}

int CHOP_TimeSlice::sliceStorage(int count, double bytesPerSample) const
{
    return mySliceCap > count && UT_MemoryBudget::allows(double(mySliceCap) * bytesPerSample)
               ? mySliceCap
               : count;
}

double CHOP_TimeSlice::sliceTrackBytes(int count) const
{
    return double(std::max(count, 1)) * double(std::max(myClip->getNumTracks(), 1)) *
           double(sizeof(float));
}

bool CHOP_TimeSlice::allowsSliceTracks(int count) const
{
    // The tracks' storage is reused for the slice.
    return UT_MemoryBudget::allows(sliceTrackBytes(count), double(myClip->getHeldBytes()));
}

bool CHOP_TimeSlice::reserveForSlice(std::vector<float> &v, int count)
{
    if ((int)v.capacity() >= count)
        return true;
    const double bytes = double(count) * sizeof(float);
    if (!UT_MemoryBudget::allows(bytes)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
        return false;
    }
    v.reserve((size_t)sliceStorage(count, sizeof(float)));
    return true;
}

bool CHOP_TimeSlice::restartState(CHOP_State &state, CL_Track *, float)
{
    return state.restart();
}

void CHOP_TimeSlice::clearStates()
{
    if (myStates.empty())
        return;
    // Spares the last start did not take back are let go, so that channels
    // renamed between starts do not pile up. The states go in reverse: a
    // start asking for them in the same order finds each at the back, so
    // taking them all back costs one look each.
    mySpareStates.clear();
    for (auto it = myStates.rbegin(); it != myStates.rend(); ++it)
        mySpareStates.push_back(std::move(*it));
    myStates.clear();
}

std::unique_ptr<CHOP_State> CHOP_TimeSlice::makeState(const char *name, CL_Track *track,
                                                      float time)
{
    for (size_t i = mySpareStates.size(); name && i-- > 0;) {
        if (mySpareStates[i]->getName() != name)
            continue;
        std::unique_ptr<CHOP_State> s = std::move(mySpareStates[i]);
        mySpareStates.erase(mySpareStates.begin() + (long)i);
        if (restartState(*s, track, time))
            return s;
        break;
    }
    return newState(name, track, time);
}

int CHOP_TimeSlice::isTimeSliced()
{
    return getCommonIndex() >= 0 &&
           evalInt(getCommonIndex() + CHOP_COMMON_TIMESLICE, 0, 0.0f);
}

CHOP_State *CHOP_TimeSlice::findState(const char *name) const
{
    if (!name)
        return nullptr;
    // Cooks ask for the states of their tracks in track order, which is
    // the order the states were made in: the search starts after the state
    // found last, so a cook over n tracks finds them in n steps, not n^2.
    const size_t n = myStates.size();
    const size_t from = myFindFrom < n ? myFindFrom : 0;
    for (size_t k = 0; k < n; k++) {
        const size_t i = from + k < n ? from + k : from + k - n;
        if (myStates[i]->getName() == name) {
            myFindFrom = i + 1;
            return myStates[i].get();
        }
    }
    return nullptr;
}

CHOP_State *CHOP_TimeSlice::addState(const char *name, CL_Track *track,
                                     float time)
{
    myStates.push_back(makeState(name, track, time));
    return myStates.back().get();
}

void CHOP_TimeSlice::removeState(const char *name)
{
    for (size_t i = 0; i < myStates.size(); i++)
        if (name && myStates[i]->getName() == name) {
            myStates.erase(myStates.begin() + (long)i);
            return;
        }
}

void CHOP_TimeSlice::createMissingStates()
{
    addMissingStates(*myClip, 0);
}

void CHOP_TimeSlice::addMissingStates(const CL_Clip &clip, float time)
{
    int i = 0;
    for (; i < clip.getNumTracks(); i++)
        if (!findState(clip.getTrack(i)->getName()))
            break;
    if (i == clip.getNumTracks())
        return;
    // Some are missing (all of them, the first time): the names held are
    // looked up in a set, so that adding n states takes n steps.
    std::unordered_set<std::string, UT_KeyedStringHasher> have;
    have.reserve(myStates.size() + (size_t)clip.getNumTracks());
    for (const auto &s : myStates)
        have.insert(s->getName());
    for (; i < clip.getNumTracks(); i++) {
        CL_Track *t = clip.getTrack(i);
        if (have.insert(t->getName()).second)
            myStates.push_back(makeState(t->getName(), t, time));
    }
}

void CHOP_TimeSlice::fillClipFromInput(const CL_Clip *input, int start,
                                       int end)
{
    if (!input || myClip->getRate() == 0)
        return;
    const double r = myClip->getRate();
    for (int i = 0; i < myClip->getNumTracks(); i++) {
        CL_Track *t = myClip->getTrack(i);
        const CL_Track *src = input->getTrack(t->getName());
        if (!src)
            continue;
        for (int k = start; k <= end && k < t->getLength(); k++) {
            if (k < 0)
                continue;
            const double index = myClip->getStart() + k;
            (*t)(k) = src->evaluateSingle(
                (float)(index / r * input->getRate() - input->getStart()));
        }
    }
}

void CHOP_TimeSlice::rebuildStates(float time)
{
    const int ref = getSliceReferenceInput();
    if (ref == CHOP_REF_NONE)
        return;
    OP_Context ctx = cookRequestAt(time);
    if (ref == CHOP_REF_ALL) {
        for (size_t i = myStates.size(); i-- > 0;) {
            CL_Clip *c = getInputClip(myStates[i]->getIndex(), ctx);
            if (!c)
                break;
            if (!c->getTrack(myStates[i]->getName().c_str()))
                myStates.erase(myStates.begin() + (long)i);
        }
        for (int in = 0; in < nInputs(); in++) {
            CL_Clip *c = getInputClip(in, ctx);
            if (!c)
                break;
            for (int k = 0; k < c->getNumTracks(); k++) {
                CL_Track *t = c->getTrack(k);
                bool have = false;
                for (const auto &s : myStates)
                    have = have || (s->getIndex() == in && s->getName() == t->getName());
                if (!have) {
                    myStates.push_back(makeState(t->getName(), t, time));
                    myStates.back()->setIndex(in);
                }
            }
        }
        return;
    }
    CL_Clip *c = getInputClip(ref, ctx);
    if (!c)
        return;
    std::vector<CL_Track *> &order = myTrackOrder;
    order.clear();
    for (int k = 0; k < c->getNumTracks(); k++) {
        CL_Track *src = c->getTrack(k);
        CL_Track *out = myClip->getTrack(src->getName());
        if (!out) {
            out = myClip->addTrack(src->getName());
            out->constant(0);
            out->setLeftExtend(src->getLeftExtend());
            out->setRightExtend(src->getRightExtend());
            out->setDefault(src->getDefault());
            myStates.push_back(makeState(src->getName(), src, time));
        }
        order.push_back(out);
    }
    for (int i = myClip->getNumTracks(); i-- > 0;) {
        CL_Track *t = myClip->getTrack(i);
        if (!c->getTrack(t->getName())) {
            removeState(t->getName());
            myClip->removeTrack(i);
        }
    }
    applyTrackOrder();
}

void CHOP_TimeSlice::applyTrackOrder()
{
    const int n = myClip->getNumTracks();
    bool ordered = (int)myTrackOrder.size() == n;
    for (int i = 0; ordered && i < n; i++)
        ordered = myClip->getTrack(i) == myTrackOrder[(size_t)i];
    if (!ordered)
        myClip->setTrackOrder(myTrackOrder);
}

int CHOP_TimeSlice::inputsChanged(OP_Context &ctx)
{
    if (!CHOPsliceSettings().smartChanges)
        return 1;
    int ref = getSliceReferenceInput();
    if (ref < 0)
        ref = 0;
    OP_Node *in = getInput(ref);
    if (!in)
        return 0;
    if (in->needToCook(ctx))
        return 1;
    CL_Clip *c = getInputClip(ref, ctx);
    return c && c->anyTrackAnimated();
}

void CHOP_TimeSlice::beginTimeSlice(float t)
{
    setCurrentClip(nullptr, nullptr);
    // The tracks made again keep the storage their slices grew to.
    if (myClip == myOwnClip)
        myOwnClip->recycleTracks(true);
    destroyClip();
    clearStates();
    mySliceRefusal.clear();
    const float r = getSliceRate();
    myClip->setRate(r);
    myClip->setStart((float)std::floor((double)t * r + 0.5));
    myClip->setTrackLength(1);
    myInitialised = 1;
    myFirstSlice = 1;
    myRestart = 0;
    myLast = myPreviousLast = UTtruncInt((double)t * r);
    myLastRate = r;
    rebuildStates(t);
}

void CHOP_TimeSlice::endTimeSlice()
{
    clearStates();
    // Slicing that ends (rather than starts again) lets its states go.
    if (!myRewinding)
        mySpareStates.clear();
    myInitialised = 0;
    myFirstSlice = 1;
    mySliceRefusal.clear();
    UTgetPlayState()->clearStepTotal();
}

void CHOP_TimeSlice::resyncToTime(float t)
{
    myLast = myPreviousLast = UTtruncInt((double)t * myClip->getRate());
    myRestart = 0;
    for (int i = 0; i < myClip->getNumTracks() && i < getNumStates(); i++) {
        const CL_Track *track = myClip->getTrack(i);
        myStates[(size_t)i]->reset(track->evaluateSingle(
            t * myClip->getRate() - myClip->getStart()));
    }
}

int CHOP_TimeSlice::getSliceRange(int &start, int &end, int consume)
{
    if (!mySliceAvailable)
        return 0;
    start = mySliceStart;
    end = mySliceEnd;
    if (consume)
        mySliceAvailable = 0;
    return 1;
}

int CHOP_TimeSlice::cookSlice(OP_Context &ctx)
{
    const double t = ctx.time;
    const double fps = CHOPgetFrameRate(*this);
    setCurrentClip(nullptr, nullptr);
    double r = getSliceRate();
    // The global range of the manager of the node's channels.
    CH_Manager *m = ctx.collection ? ctx.collection->getManager() : nullptr;
    const double startFrame = m ? m->getFrame(m->getGlobalStart()) : 1.0;
    const double endFrame = m ? m->getFrame(m->getGlobalEnd()) : 1.0;
    const double spf = r / fps;
    const Index g0 = UTtruncInt((startFrame - 1) * spf);
    const Index g1 = UTtruncInt((endFrame - 1) * spf);
    const Index span = g1 - g0 + 1;
    if (UTgetPlayState()->getState() == UT_PlayState::REWOUND) {
        // A rewind starts the slices again: the states are kept as spares
        // for the new start.
        myRewinding = 1;
        endTimeSlice();
        myRewinding = 0;
    }
    r = getSliceRate();
    if (r == 0) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myClip->setRate((float)r);
    if (r != myLastRate) {
        // A last rate of 0 (a slice state read without one) has no indices
        // to rescale from; the rate is taken all the same, so that the
        // next change of rate rescales.
        if (myLastRate != 0) {
            myLast = UTtruncInt(myLast / (double)myLastRate * r + 0.5);
            myPreviousLast = UTtruncInt(myPreviousLast / (double)myLastRate * r + 0.5);
        }
        myLastRate = (float)r;
    }
    const int frame = roundToInt(t * fps);
    const Index cur = r == fps ? frame : roundToInt(frame * r / fps);
    myStepBudget = roundToInt(UTgetPlayState()->getStepTotal());
    if (!myInitialised)
        beginTimeSlice((float)t);
    else
        rebuildStates((float)t);

    Index start = (Index)myLast + (cur != myLast && !myFirstSlice ? 1 : 0);
    if (myRestart) {
        start = cur;
        myRestart = 0;
    }
    Index end = cur;
    // The slice size is stored as the command gave it: a slice holds at
    // least one frame, and at most 2^30 samples, far past the sample
    // budget, so that a slice's count fits an int.
    const double sliceFrames = std::max(1.0, (double)CHOPsliceSettings().sliceFrames);
    const Index reach =
        UTtruncInt(std::min((sliceFrames - 1) / fps * myClip->getRate(), 1073741824.0));
    const Index maxLen = reach + 1;
    mySliceCap = toInt(std::max<Index>(1, maxLen));
    int result = 0;
    bool cooked = false;
    // Time has not moved past the last sample produced.
    bool behind = false;
    const bool active = isSliceActive(ctx) != 0;
    if (active)
        behind = cur <= myLast && (cur >= myPreviousLast || cur >= myLast - maxLen) &&
                 !myFirstSlice && !forceSlice();
    if (behind && !mySliceRefusal.empty()) {
        // Nothing new since a refused slice (a huge rate saturates every
        // index): the clip still holds none of its samples.
        UTaddError(theFamilyName, CHOP_ERR_TEXT, mySliceRefusal.c_str());
        myFlags.timeDependent = 1;
        return severity();
    }
    if (active && !behind) {
        const int mode = getSliceMode();
        if (mode == CHOP_SLICE_RANGE || mode == CHOP_SLICE_LAST ||
            mode == CHOP_SLICE_ABSOLUTE) {
            if (start < g0)
                start = g0;
            mySkipped = 0;
            if (start > g1) {
                const Index before = start;
                start -= span;
                if (cur > before)
                    end = cur - span;
            }
            if (end < start) {
                if (myLast == end) {
                    start = end;
                } else {
                    start -= span;
                    myAdjusted = 1;
                    if (end - start + 1 > maxLen)
                        start = end - maxLen;
                    else if (end > g1) {
                        mySkipped = toInt(end - g1);
                        end = g1;
                    }
                }
            }
            if (end - start + 1 > maxLen) {
                start = end - reach;
                myLast = toInt(start);
            }
            if (end < myLast)
                myAdjusted = 1;
            // Follow the reference input's slice when it is sliced at
            // this rate and ends here; a node without a reference input
            // (none, or every input) keeps its own start.
            const int refInput = getSliceReferenceInput();
            auto *ref = refInput >= 0
                            ? dynamic_cast<CHOP_TimeSlice *>(getInput(refInput))
                            : nullptr;
            if (ref && ref != this && ref->isTimeSliced()) {
                CL_Clip *rc = ref->getCookedClip(&ctx);
                int rs = 0, re = 0;
                if (rc && rc->getRate() == myClip->getRate() &&
                    ref->getSliceRange(rs, re, 0) && re == end && rs > start)
                    start = rs;
            }
            mySliceStart = toInt(start);
            mySliceEnd = toInt(end);
            if (end < start)
                end = start;
            // At most maxLen samples (the limit above; a followed input's
            // slice only starts later).
            const int count = toInt(end - start + 1);
            // The tracks keep their storage: slices after a jump or a
            // restart are longer than those of one frame, and the tracks
            // grow to them again.
            if (mode == CHOP_SLICE_RANGE) {
                const bool resizes = resizesClip() != 0;
                // A rate a synth sets can make the slice billions of
                // samples long: its bytes (samples x tracks x 4, one track
                // at least) are asked of the memory budget before the
                // tracks grow.
                // Refused, the clip is left as it is, aligned with its
                // states, and nothing is cooked. The samples up to now are
                // given up: the next slice starts after them, so that a
                // node refused one long slice (a jump) cooks the next
                // frame's, and asks to be cooked at the next frame.
                if (resizes && !allowsSliceTracks(count)) {
                    mySliceRefusal = UT_MemoryBudget::refusal(sliceTrackBytes(count));
                    UTaddError(theFamilyName, CHOP_ERR_TEXT, mySliceRefusal.c_str());
                    myPreviousLast = myLast;
                    myLast = toInt(cur);
                    myFlags.timeDependent = 1;
                    return severity();
                }
                if (resizes) {
                    myClip->setStart((float)start);
                    // The first slice longer than a sample grows the
                    // tracks at once to the longest a slice may be, which
                    // the first jump or loop of the play head takes.
                    if (count > 1)
                        myClip->reserveTrackLength(
                            sliceStorage(count, sizeof(float) * myClip->getNumTracks()));
                    myClip->setTrackLength(count, 1, true);
                }
                myStepBudget = spend(myStepBudget, count);
                // A clip sized here holds the slice from its first sample.
                // Its start is a float, which past 2^24 cannot hold every
                // index: offsets worked out from it would then fall outside
                // the samples just made.
                const int first =
                    resizes ? 0 : UTtruncInt(double(start) - myClip->getStart());
                const int last =
                    resizes ? count - 1 : UTtruncInt(double(end) - myClip->getStart());
                result = cookMySlice(ctx, first, last);
            } else if (mode == CHOP_SLICE_LAST) {
                if (resizesClip()) {
                    myClip->setTrackLength(1, 1, true);
                    myClip->setStart((float)end);
                }
                myStepBudget = spend(myStepBudget, 1);
                result = cookMySlice(ctx, 0, count - 1);
            } else {
                if (resizesClip()) {
                    myClip->setTrackLength(1, 1, true);
                    myClip->setStart(0);
                }
                myStepBudget = spend(myStepBudget, 1);
                result = cookMySlice(ctx, toInt(start), toInt(end));
            }
            cooked = true;
            mySliceRefusal.clear();
        } else if (mode == CHOP_SLICE_GROW || mode == CHOP_SLICE_GROW_LOOP) {
            result = cookGrowingSlice(ctx, mode, start, cur, g0, g1, span, maxLen);
            cooked = true;
        }
        myAdjusted = 0;
        mySliceAvailable = 1;
    }
    // Bookkeeping, also when nothing was cooked.
    if (isSteady()) {
        // A loaded count may stand at the top of the range already.
        if (mySliceAvailable && mySteadyCount < INT_MAX)
            mySteadyCount++;
    } else {
        mySteadyCount = 0;
    }
    myWantsNextFrame = end == myLast || behind ||
                       mySteadyCount < getSteadyCookLimit() ||
                       inputsChanged(ctx);
    if (myWantsNextFrame)
        myFlags.timeDependent = 1;
    else
        myRestart = 1;
    // A cooked slice ends the first slice even where time has not moved
    // since slicing began (the first cook at a whole frame): the next
    // slice then starts after the sample just cooked instead of cooking it
    // a second time through the running states.
    if (cur != myPreviousLast || cooked)
        myFirstSlice = 0;
    if (mySliceAvailable || myFirstSlice) {
        myPreviousLast = myLast;
        myLast = toInt(cur);
    }
    return std::max(result, severity());
}

int CHOP_TimeSlice::cookGrowingSlice(OP_Context &ctx, int mode, long long start,
                                     long long cur, long long g0, long long g1,
                                     long long span, long long maxLen)
{
    CL_Clip &clip = *myClip;
    const double r = clip.getRate();
    auto offsetOf = [&](Index index) { return UTtruncInt(double(index) - clip.getStart()); };
    if (mode == CHOP_SLICE_GROW_LOOP) {
        mySkipped = 0;
        if (myFirstSlice)
            clip.growToTime((float)(start / r));
    }
    if (cur < start) {
        // Playback looped: cook across the loop unless that is too long.
        if (cur - start + span > maxLen) {
            mySliceStart = mySliceEnd = toInt(cur);
            return 0;
        }
        myAdjusted = 1;
        if (mode == CHOP_SLICE_GROW) {
            clip.growToTime((float)(g0 / r));
            clip.growToTime((float)(g1 / r));
            myStepBudget = spend(myStepBudget, cur - start + span);
            mySliceStart = toInt(start);
            mySliceEnd = toInt(cur);
            return cookMySlice(ctx, offsetOf(start), offsetOf(cur));
        }
        start -= span;
        clip.setStart(clip.getStart() - (float)span);
        clip.growToTime((float)(start / r));
    }
    if (mode == CHOP_SLICE_GROW) {
        if (clip.getStart() > start)
            clip.growToTime((float)(start / r));
        clip.growToTime((float)(cur / r));
        myStepBudget = spend(myStepBudget, cur - start + 1);
        mySliceStart = toInt(start);
        mySliceEnd = toInt(cur);
        return cookMySlice(ctx, offsetOf(start), offsetOf(cur));
    }
    const int n = clip.growToTime((float)(cur / r));
    const int first = offsetOf(start);
    myStepBudget = spend(myStepBudget, (Index)n - first + 1);
    // The slice's ends are both absolute indices, as in every other mode:
    // n is an offset into the clip, and a range from an index to an offset
    // is wrong as soon as the clip does not start at 0 (nodes that follow
    // this slice compare its end with their own absolute end).
    mySliceStart = toInt(start);
    mySliceEnd = UTtruncInt((double)clip.getStart() + n);
    return cookMySlice(ctx, first, n);
}

int CHOP_TimeSlice::loadSliceState(std::istream &is, int binary)
{
    auto fail = [&](const char *what) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   (std::string("CHOP_TimeSlice: ") + what).c_str());
        return severity();
    };
    int32_t w = 0;
    if (!readWord(is, binary, w))
        return fail("Truncated slice state");
    const int format = w & 0xffff;
    int stateVersion = (w >> 16) & 0xffff;
    if (stateVersion == 0)
        stateVersion = 1;
    // Every format from 1 on starts with the same header.
    if (format < 1)
        return fail(("Unknown version " + std::to_string(format)).c_str());
    int32_t v[12];
    for (int32_t &x : v)
        if (!readWord(is, binary, x))
            return fail("Truncated slice state");
    float lastRate = 0;
    if (binary ? !UTread(is, &lastRate, 1) : !(is >> lastRate))
        return fail("Truncated slice state");
    if (!std::isfinite(lastRate))
        return fail("Bad slice rate");
    // Every state needs at least one word: more states than words left is
    // a corrupt entry, not something to allocate for.
    const std::streamoff left = CHOPbytesLeft(is);
    if (v[0] < 0 || (std::streamoff)v[0] > left / (binary ? 4 : 1))
        return fail("Bad state count");
    // A state takes many times the bytes of its record (the object, its
    // name, its place in the list): the states are asked of the memory
    // budget before any is made.
    const double stateBytes =
        double(v[0]) * double(sizeof(CHOP_State) + sizeof(std::unique_ptr<CHOP_State>));
    if (!UT_MemoryBudget::allows(stateBytes))
        return fail(UT_MemoryBudget::refusal(stateBytes).c_str());
    myLast = v[1];
    myPreviousLast = v[2];
    myFirstSlice = v[3];
    myAdjusted = v[4];
    mySliceAvailable = v[5];
    myInitialised = v[6];
    myRestart = v[7];
    myStepBudget = v[8];
    mySliceStart = v[9];
    mySliceEnd = v[10];
    mySteadyCount = v[11];
    myLastRate = lastRate;
    clearStates();
    for (int i = 0; i < v[0]; i++) {
        myStates.push_back(newState("", nullptr, 0));
        if (!myStates.back()->load(is, binary, stateVersion))
            return fail("Truncated channel state");
    }
    loadSliceData(is, binary, stateVersion);
    setCurrentClip(nullptr, nullptr);
    if (myOwnClip->load(is, binary, getStateEntryName()) != 0)
        return fail("Bad slice clip");
    myFirstSlice = 1;
    return severity();
}

int CHOP_TimeSlice::loadEntry(std::istream &is, int binary, const char *entry,
                              long long size, const char *member)
{
    // The entry's name says its form: "bts<name>" holds binary words,
    // "ts<name>" decimal text, whatever the archive around it is.
    const std::string name = getStateEntryName();
    const bool binaryEntry = entry && std::string("bts") + name == entry;
    if (!binaryEntry && (!entry || std::string("ts") + name != entry))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    std::istringstream in(readEntryBody(is, size));
    return loadSliceState(in, binaryEntry ? 1 : 0);
}

int CHOP_TimeSlice::loadClipEntry(std::istream &is, int binary, long long size,
                                  const char *base, const char *className, int lastVersion)
{
    std::istringstream in(readEntryBody(is, size));
    auto readInt = [&](int32_t &v) {
        return binary ? (bool)UTread(in, &v, 1) : (bool)(in >> v);
    };
    int32_t version = 0, ignored = 0, hasClip = 1;
    if (!readInt(version))
        return severity();
    if (version < 1 || version > lastVersion) {
        std::cerr << className << ": Unknown version " << version << "\n";
        return severity();
    }
    if (version >= 3)
        hasClip = 0;
    else if (!readInt(ignored) || (version == 2 && !readInt(hasClip)))
        return severity();
    if (hasClip) {
        takeBackOwnClip();
        if (myOwnClip->load(in, binary, base) != 0)
            UTaddError(theFamilyName, CHOP_ERR_TEXT, (std::string(className) + ": Bad clip").c_str());
    }
    if (isTimeSliced())
        createMissingStates();
    return severity();
}
