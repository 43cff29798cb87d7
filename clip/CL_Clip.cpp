/*
 * Holds a clip: a list of equally long tracks on one sample rate and start, plus rotation triples
 * that name tracks by index. Samples sit at positions counted from myStart, so code that reads a
 * track at a clip position first subtracts myStart. Name lookups go through two hash tables which
 * indexNames brings up to date on demand; appended tracks are picked up by themselves, while code
 * here that removes, replaces or reorders tracks calls namesChanged. Recycled tracks wait in a
 * free list from which takeTrack serves new ones. The rest copies, cuts, grows, evaluates and
 * prints clips on top of these parts.
 */
#include "clip/CL_Clip.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "clip/CL_Sequence.h"
#include "math/UT_Matrix3.h"
#include "math/UT_TransformOrder.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

// round(x) as the clip's timing uses it: floor(x + 0.5).
double clRoundHalfUp(double x)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. std::round would give -3 for
    // the latter.
    return std::floor(x + 0.5);
}

// The number of values a range of b - a + 1 index slots takes: trunc(w + .5)
// held to the int range.
int clSlotCount(double width)
{
    // The width is already b - a + 1 when it comes in, so 10 to 14 arrives as 5.0 and gives 5, and
    // a width of 3.5 gives 4.
    double c = std::trunc(width + 0.5);
    // Written as a negated comparison so that NaN also ends up here and yields 1.
    if (!(c >= 1.0))
        return 1;
    // The cap comes before the cast, as converting a double beyond the int range is undefined.
    if (c > 2.0e9)
        return 2000000000;
    return int(c);
}

// Indexed by the rotation order, 0 to 5, so the entries must stay in the order of those values.
const char *const theOrderNames[] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};

} // namespace

// A negative length becomes 0. A clip made with 0 stays at 0 only until setTrackLength runs, which
// holds the length to at least 1.
CL_Clip::CL_Clip(int length)
    : myRate(60.0f), myStart(0.0f), myTrackLength(std::max(length, 0)),
      myRotationOrder(CL_ROT_XYZ), myUniqueNames(true), myRefCount(0),
      myLoadBudget(CL_DEFAULT_LOAD_SAMPLES)
{
}

// Starts from a valid clip of one sample, so copyFrom has an initialised object to compare lengths
// with. The load budget is the default one, as copyFrom does not take it over.
CL_Clip::CL_Clip(const CL_Clip &source) : CL_Clip(1)
{
    copyFrom(source, 1, 1);
}

CL_Clip &CL_Clip::operator=(const CL_Clip &source)
{
    if (&source != this)
        copyFrom(source, 1, 1);
    return *this;
}

CL_Clip::~CL_Clip() = default;

// Makes this clip match the source in tracks, timing and rotation order. With copyRotations at 0
// the triples held before are dropped, since their indices would point into a replaced track list.
// The load budget stays as it was.
void CL_Clip::copyFrom(const CL_Clip &source, int copyData, int copyRotations)
{
    if (&source == this)
        return;
    // The triples can be taken over by index, because the tracks below end up in the same order as
    // in the source.
    if (copyRotations)
        this->copyRotations(source, 0);
    else
        clearRotations();
    // The source may hold the same name twice. With unique names on, addTrack would rename the
    // second one.
    myUniqueNames = false;
    int own = getNumTracks();
    int theirs = source.getNumTracks();
    // With equal lengths the tracks already here are overwritten in place, missing ones are added
    // and surplus ones dropped from the end. With 5 tracks here and 3 in the source, 3 are
    // overwritten and 2 popped.
    if (source.myTrackLength == myTrackLength)
    {
        int common = std::min(own, theirs);
        for (int i = 0; i < common; i++)
            myTracks[size_t(i)]->copyFrom(*source.myTracks[size_t(i)],
                                          copyData, 1);
        for (int i = common; i < theirs; i++)
        {
            const CL_Track &s = *source.myTracks[size_t(i)];
            addTrack(s.getName())->copyFrom(s, copyData, 0);
        }
        while (getNumTracks() > theirs)
        {
            myTracks.pop_back();
            namesChanged();
        }
    }
    else
    {
        myTracks.clear();
        namesChanged();
        // Set before the tracks are added, so that the clip already has its new length when
        // addTrack hands it to them.
        myTrackLength = source.myTrackLength;
        for (int i = 0; i < theirs; i++)
        {
            const CL_Track &s = *source.myTracks[size_t(i)];
            addTrack(s.getName())->copyFrom(s, copyData, 0);
        }
    }
    // The copy leaves unique names on, whatever they were before.
    myUniqueNames = true;
    myRate = source.myRate;
    myStart = source.myStart;
    myRotationOrder = source.myRotationOrder;
    // Brings a source length of 0 up to 1, and also corrects a track whose own length differs from
    // the clip's.
    setTrackLength(std::max(source.myTrackLength, 1), 0);
}

// Takes timing and rotation order but leaves names and triples alone. The tracks are resized to
// the source's length, so shortening loses samples.
void CL_Clip::copyAttributes(const CL_Clip &source)
{
    myRate = source.myRate;
    myStart = source.myStart;
    myRotationOrder = source.myRotationOrder;
    setTrackLength(std::max(source.myTrackLength, 1), 0);
}

// Frees the tracks in use as well as the recycled ones. The length is not reset here, so a loader
// sets it afterwards, as loadChanStream does with setTrackLength.
void CL_Clip::clear()
{
    clearAndDestroy();
    deleteFreeTracks();
    myRate = 60.0f;
    myStart = 0.0f;
    myRotationOrder = CL_ROT_XYZ;
}

// Resets the same attributes as clear, but moves the tracks to the free list so that the next
// addTrack calls can reuse them.
void CL_Clip::clearForLoad()
{
    recycleTracks();
    myRate = 60.0f;
    myStart = 0.0f;
    myRotationOrder = CL_ROT_XYZ;
}

void CL_Clip::clearAndDestroy()
{
    // Rate, start, length and the recycled tracks stay: a cook that empties
    // the clip after recycling it still reuses those tracks.
    myTracks.clear();
    namesChanged();
    clearRotations();
}

// Moves the tracks to the free list, replacing what was there, and leaves the clip without tracks
// or triples. The triples go even when there is no track to recycle.
void CL_Clip::recycleTracks(bool keepStorage)
{
    clearRotations();
    // Recycling a clip without tracks keeps the tracks recycled before
    // (a cook may empty the clip twice before it rebuilds it), and how.
    if (myTracks.empty())
        return;
    // Remembered for takeTrack, which passes it to reset when each track is taken out again.
    myFreeKeepStorage = keepStorage;
    // Moved one by one, so that both lists keep their capacity.
    myFreeTracks.clear();
    for (auto &t : myTracks)
        myFreeTracks.push_back(std::move(t));
    myTracks.clear();
    namesChanged();
}

void CL_Clip::deleteFreeTracks()
{
    myFreeTracks.clear();
}

// Shortens the clip to at least 1 sample and does nothing when it is already short enough; it
// never lengthens.
void CL_Clip::cropLength(int length, int foldRemainder, bool keepStorage)
{
    length = std::max(length, 1);
    if (myTrackLength <= length)
        return;
    if (foldRemainder)
        for (auto &t : myTracks)
        {
            // Going from the end down lets the surplus wrap more than once. Cropping 10 samples to
            // 4 adds sample 9 to 5, and later 5, now holding both, to 1. Going upwards would add 5
            // to 1 before 9 had reached it.
            float *d = t->getData();
            for (int i = t->getLength() - 1; i >= length; --i)
                d[i - length] += d[i];
        }
    setTrackLength(length, 0, keepStorage);
}

// Keeps the clip's length and that of its tracks in step, with a floor of 1. The fill mode is
// handed on to each track for the samples gained.
void CL_Clip::setTrackLength(int length, int fill, bool keepStorage)
{
    length = std::max(length, 1);
    if (length == myTrackLength)
    {
        // Tracks read under an older length still follow the clip.
        for (auto &t : myTracks)
            if (t->getLength() != length)
                t->setLength(length, fill, keepStorage);
        return;
    }
    for (auto &t : myTracks)
        t->setLength(length, fill, keepStorage);
    myTrackLength = length;
}

// Only asks the tracks for room; neither their length nor the clip's changes.
void CL_Clip::reserveTrackLength(int length)
{
    for (auto &t : myTracks)
        t->reserve(length);
}

// Appends a track under exactly the given name, without a check for duplicates; that is the job of
// its callers. No namesChanged is needed, as indexNames continues from the first track it has not
// yet seen.
CL_Track *CL_Clip::takeTrack(const char *name, bool zero)
{
    std::unique_ptr<CL_Track> track;
    if (!myFreeTracks.empty())
    {
        // Taken from the back, so the track recycled last is the first to be reused.
        track = std::move(myFreeTracks.back());
        myFreeTracks.pop_back();
        track->reset(this, name, zero, myFreeKeepStorage);
    }
    else
        track.reset(new CL_Track(this, name));
    myTracks.push_back(std::move(track));
    // The free list can take every track back without growing when the
    // clip is recycled.
    if (myFreeTracks.capacity() < myTracks.capacity())
        myFreeTracks.reserve(myTracks.capacity());
    return myTracks.back().get();
}

// With unique names on, a name already in use is replaced by a numbered one, so the track's final
// name can differ from the one asked for. With them off, duplicates are accepted.
CL_Track *CL_Clip::addTrack(const char *name)
{
    if (myUniqueNames && getTrack(name))
        return takeTrack(makeUniqueName(name).c_str());
    return takeTrack(name);
}

// Same naming as addTrack, but passes zero as false: the caller is expected to write the samples
// itself.
CL_Track *CL_Clip::addTrackForWrite(const char *name)
{
    if (myUniqueNames && getTrack(name))
        return takeTrack(makeUniqueName(name).c_str(), false);
    return takeTrack(name, false);
}

CL_Track *CL_Clip::addTrack(const CL_Track &source, int copyData,
                            const char *name)
{
    // The source may be one of this clip's tracks: copy what is needed
    // before the list grows.
    std::string use = name ? name : source.getName();
    CL_Track *track = addTrack(use.c_str());
    track->copyFrom(source, copyData, 0);
    return track;
}

namespace {

// Keyed: track names come from synths and the files they load.
size_t clHash(const char *text, size_t length)
{
    return size_t(UTkeyedStringHash(std::string_view(text, length)));
}

} // namespace

// Finds the slot that holds the name, or the empty slot where it would go. The mask needs a table
// size that is a power of two, and the probing ends because indexNames keeps at least half of the
// slots empty. The table must not be empty, so indexNames has to run first.
size_t CL_Clip::nameSlot(const char *name) const
{
    const size_t mask = myNameSlots.size() - 1;
    size_t i = clHash(name, std::strlen(name)) & mask;
    for (; myNameSlots[i] >= 0; i = (i + 1) & mask)
        if (std::strcmp(myTracks[size_t(myNameSlots[i])]->getName(), name) == 0)
            break;
    return i;
}

// As nameSlot, but keyed by the first baseLength characters, so names that differ only in their
// suffix share one slot. The length is compared as well, or a base would match any longer base
// that begins with it.
size_t CL_Clip::baseSlot(const char *name, int baseLength) const
{
    const size_t mask = myBaseSlots.size() - 1;
    size_t i = clHash(name, size_t(baseLength)) & mask;
    for (; myBaseSlots[i].track >= 0; i = (i + 1) & mask)
    {
        const CL_Track &t = *myTracks[size_t(myBaseSlots[i].track)];
        if (t.getBaseLength() == baseLength &&
            std::strncmp(t.getName(), name, size_t(baseLength)) == 0)
            break;
    }
    return i;
}

void CL_Clip::indexTrack(int index) const
{
    const CL_Track &t = *myTracks[size_t(index)];
    // The first track with a name keeps the slot. As tracks are indexed in ascending order,
    // getTrack returns the lowest index among duplicates.
    int &name = myNameSlots[nameSlot(t.getName())];
    if (name < 0)
        name = index;
    BaseSlot &base = myBaseSlots[baseSlot(t.getName(), t.getBaseLength())];
    if (base.track < 0)
        base = BaseSlot();
    base.track = index;
    // Holds one more than the highest suffix seen for this base: suffixes 3 and 7 leave 8, in
    // whichever order they come. Gaps below it are not remembered.
    base.next = std::max(base.next, t.getSuffix() + 1);
}

// Brings both tables up to date for all tracks and costs next to nothing when they already are.
// Being const, it writes to cached members, so even lookups change the clip's state.
void CL_Clip::indexNames() const
{
    const int n = getNumTracks();
    size_t want = 16;
    // The size is a power of two and at least twice the track count: 8 tracks fit 16 slots, 9 need
    // 32.
    while (want < 2 * size_t(n))
        want *= 2;
    // A full rebuild is needed after namesChanged, when the tables would become more than half
    // full, or when fewer tracks exist than were indexed. Otherwise only the tracks from myIndexed
    // on are added.
    if (!myNamesValid || myNameSlots.size() < want || myIndexed > n)
    {
        // Made again from the start (the tables keep their storage).
        myNameSlots.assign(std::max(want, myNameSlots.size()), -1);
        myBaseSlots.assign(myNameSlots.size(), BaseSlot());
        myIndexed = 0;
        myNamesValid = true;
    }
    for (; myIndexed < n; myIndexed++)
        indexTrack(myIndexed);
}

// Sets the index to -1 and returns null when the name is null or not found.
CL_Track *CL_Clip::getTrack(const char *name, int *index) const
{
    int found = -1;
    if (name && !myTracks.empty())
    {
        indexNames();
        found = myNameSlots[nameSlot(name)];
    }
    if (index)
        *index = found;
    return found >= 0 ? myTracks[size_t(found)].get() : nullptr;
}

// Numbering starts after the highest suffix known for the base instead of at 1, which spares a
// lookup for each number already taken. The callback still checks each candidate against the clip.
// A null name is treated as an empty one.
std::string CL_Clip::makeUniqueName(const char *name) const
{
    int baseLength;
    uint8_t baseSum;
    CLnameBase(name, baseLength, baseSum);
    const char *text = name ? name : "";
    int next = 1;
    if (!myTracks.empty())
    {
        indexNames();
        const BaseSlot &base = myBaseSlots[baseSlot(text, baseLength)];
        if (base.track >= 0)
            next = base.next;
    }
    return CLnumberedName(std::string(text, size_t(baseLength)), next,
                          [this](const std::string &n) { return getTrack(n.c_str()) != nullptr; });
}

// Returns the number of triples left, not a success flag; an index out of range changes nothing.
// Triples using the track are dropped whole and the others renumbered: removing track 2 from
// (0,1,2) and (3,4,5) leaves (2,3,4).
int CL_Clip::removeTrack(int index)
{
    if (index < 0 || index >= getNumTracks())
        return getNumRotations();
    myTracks.erase(myTracks.begin() + index);
    namesChanged();
    // Runs backwards so that an erase does not move entries still to be visited. The three lists
    // are parallel and must lose the same position together.
    for (size_t t = myRotX.size(); t-- > 0;)
    {
        if (myRotX[t] == index || myRotY[t] == index || myRotZ[t] == index)
        {
            myRotX.erase(myRotX.begin() + long(t));
            myRotY.erase(myRotY.begin() + long(t));
            myRotZ.erase(myRotZ.begin() + long(t));
        }
    }
    for (size_t t = 0; t < myRotX.size(); t++)
    {
        if (myRotX[t] > index)
            myRotX[t]--;
        if (myRotY[t] > index)
            myRotY[t]--;
        if (myRotZ[t] > index)
            myRotZ[t]--;
    }
    return getNumRotations();
}

void CL_Clip::setTrackOrder(const std::vector<CL_Track *> &order)
{
    // Only a permutation of the clip's own tracks is taken.
    if (order.size() != myTracks.size())
        return;
    // An order that already holds changes nothing (and allocates nothing,
    // as the device operators ask for it every cook).
    bool same = true;
    for (size_t i = 0; i < order.size() && same; i++)
        same = myTracks[i].get() == order[i];
    if (same)
        return;
    std::vector<std::unique_ptr<CL_Track>> sorted;
    sorted.reserve(order.size());
    for (CL_Track *want : order)
    {
        // Tracks already taken leave null slots behind. A pointer listed twice is therefore not
        // found the second time, and a null entry can match such a slot, which the second test
        // below catches.
        auto it = std::find_if(myTracks.begin(), myTracks.end(),
                               [want](const std::unique_ptr<CL_Track> &t) {
                                   return t.get() == want;
                               });
        if (it == myTracks.end() || !*it)
        {
            // Not a permutation: put back what was taken and keep the order.
            for (auto &t : sorted)
                for (auto &slot : myTracks)
                    if (!slot)
                    {
                        slot = std::move(t);
                        break;
                    }
            return;
        }
        sorted.push_back(std::move(*it));
    }
    myTracks = std::move(sorted);
    namesChanged();
}

// Appends to out without clearing it and returns how many were added. Null patterns select every
// track.
int CL_Clip::getTracks(std::vector<CL_Track *> &out, const char *patterns) const
{
    int added = 0;
    for (const auto &t : myTracks)
    {
        if (patterns)
        {
            UT_String name(t->getName());
            if (!name.multiMatch(patterns, 1, ", \t\n"))
                continue;
        }
        out.push_back(t.get());
        added++;
    }
    return added;
}

// As getTracks, but gives indices and can bound the cost of matching. The work of each match is
// taken off workLeft. A match that would use it up sets it to 0 and ends the search with what was
// found so far; a match that fits leaves at least 1, so 0 tells the caller the list may be cut
// short.
int CL_Clip::getTrackIndices(std::vector<int> &out, const char *patterns,
                             size_t *workLeft) const
{
    int added = 0;
    for (size_t i = 0; i < myTracks.size(); i++)
    {
        if (patterns)
        {
            size_t work = 0;
            const int hit = UTmultiMatch(myTracks[i]->getName(), patterns, 1,
                                         ", \t\n", nullptr, &work,
                                         workLeft ? *workLeft : SIZE_MAX);
            if (workLeft)
            {
                if (work >= *workLeft)
                {
                    *workLeft = 0;
                    return added;
                }
                *workLeft -= work;
            }
            if (!hit)
                continue;
        }
        out.push_back(int(i));
        added++;
    }
    return added;
}

// Appends the names from the last track to the first, so out does not run parallel to the track
// indices.
int CL_Clip::getTrackNames(std::vector<std::string> &out) const
{
    for (size_t i = myTracks.size(); i-- > 0;)
        out.push_back(myTracks[i]->getName());
    return getNumTracks();
}

int CL_Clip::anyTrackAnimated() const
{
    for (const auto &t : myTracks)
        if (t->isAnimated())
            return 1;
    return 0;
}

// The range is given in the clip's positions, while tracks count from 0. In a clip starting at 10,
// position 12 is sample 2 of the track.
void CL_Clip::evaluate(const CL_Track &track, float start, float end,
                       float *out, int n) const
{
    track.evaluate(start - myStart, end - myStart, out, n);
}

// Refills the clip from a part of the source, or with cutOut from what lies around that part.
// Start and end may come in either order. The triples are dropped, and the clip keeps its own
// rate.
void CL_Clip::setFromRange(const CL_Clip &source, float start, float end,
                           int cutOut)
{
    if (&source == this)
    {
        // Recycling the tracks below would empty the source as well, so a clip cut from itself
        // works on a copy.
        CL_Clip copy(source);
        setFromRange(copy, start, end, cutOut);
        return;
    }
    // Recycled: a range of unchanged length allocates no samples again.
    recycleTracks();
    clearRotations();
    myUniqueNames = false;
    float a = std::min(start, end), b = std::max(start, end);
    if (!cutOut)
    {
        int count = clSlotCount(double(b) - double(a) + 1.0);
        // The budget counts samples over all tracks. With a budget of 1000 and 4 tracks, a range
        // of 600 is cut to 250. The product is 64-bit, as count alone can reach two billion.
        if (int64_t(count) * std::max(source.getNumTracks(), 1) > myLoadBudget)
            count = int(std::max<int64_t>(
                1, myLoadBudget / std::max(source.getNumTracks(), 1)));
        myStart = a;
        myTrackLength = count;
        for (const auto &s : source.myTracks)
        {
            CL_Track *t = addTrack(s->getName());
            // Asked for no data, as the samples are written by the evaluation below.
            t->copyFrom(*s, 0, 0);
            float from = a - source.myStart;
            // The end is derived from the count rather than from b, so the evaluated positions lie
            // exactly one sample apart even when the width was rounded or cut.
            s->evaluate(from, from + float(count - 1), t->getData(), count);
        }
    }
    else
    {
        // Two pieces are joined: p to q before the range and r to u after it, both including their
        // edges. For a source over 0 to 9 and a range of 3 to 6 they are 0 to 3 and 6 to 9, 8
        // samples in all. A range reaching past the source gives pieces outside it, which the
        // tracks' evaluation fills.
        float s = source.myStart;
        float e = s + float(source.myTrackLength) - 1.0f;
        float p = std::min(a, s), q = std::max(a, s);
        float r = std::min(b, e), u = std::max(b, e);
        int c1 = clSlotCount(double(q) - double(p) + 1.0);
        int c2 = clSlotCount(double(u) - double(r) + 1.0);
        int64_t per = std::max(source.getNumTracks(), 1);
        if ((int64_t(c1) + c2) * per > myLoadBudget)
        {
            c1 = int(std::max<int64_t>(1, myLoadBudget / per / 2));
            c2 = c1;
        }
        myStart = p;
        myTrackLength = std::max(c1 + c2, 1);
        for (const auto &src : source.myTracks)
        {
            CL_Track *t = addTrack(src->getName());
            t->copyFrom(*src, 0, 0);
            float lo = p - s, hi = r - s;
            src->evaluate(lo, lo + float(c1 - 1), t->getData(), c1);
            src->evaluate(hi, hi + float(c2 - 1), t->getData() + c1, c2);
        }
    }
    // The range leaves unique names on, whatever they were before.
    myUniqueNames = true;
}

// Makes sure the clip has a sample at the given time in seconds and returns its index. The offset
// receives how far the old samples moved, which is 0 unless the clip grew at the front. When the
// budget limits the growth, the index is that of the furthest sample reached, not of the time
// asked for.
int CL_Clip::growToTime(float time, int *offset)
{
    double s0 = clRoundHalfUp(myStart);
    double t = clRoundHalfUp(double(time) * double(myRate));
    double kd = t - s0;
    // Growth is held to the load budget so that a stray time cannot ask
    // for billions of samples.
    double limit = double(myLoadBudget) / std::max(getNumTracks(), 1);
    int k;
    // The time lies before the clip, so it grows at the front. With start 10, rate 60 and time 0.1
    // the target is 6: 4 samples are added, the start becomes 6, the index 0 and the offset 4.
    if (kd < 0)
    {
        if (-kd > limit)
            kd = -limit;
        int grow = int(-kd);
        int length = std::max(myTrackLength + grow, 1);
        for (auto &tr : myTracks)
        {
            // Lengthening comes first to make room at the end for the samples that shift then
            // moves back by grow places.
            tr->setLength(length, 2);
            tr->shift(grow);
        }
        myTrackLength = length;
        myStart = float(s0 - grow);
        k = 0;
    }
    else
    {
        if (kd > limit)
            kd = limit;
        k = int(kd);
        // Index k needs k + 1 samples: at rate 60, start 0 and length 10, time 0.25 gives index 15
        // and a length of 16.
        if (k >= myTrackLength)
        {
            for (auto &tr : myTracks)
                tr->setLength(k + 1, 1);
            myTrackLength = k + 1;
        }
    }
    if (offset)
        *offset = int(s0 - clRoundHalfUp(myStart));
    return k;
}

int CL_Clip::sameTiming(const CL_Clip &other) const
{
    return std::fabs(myStart - other.myStart) < 1e-5f &&
           std::fabs(myRate - other.myRate) < 1e-5f &&
           myTrackLength == other.myTrackLength;
}

// Evaluates n values over the range and gives their extremes, for one track or, with a null track,
// over all of them. Both results are 0 when n is below 1.
void CL_Clip::getRange(const CL_Track *track, float start, float end, int n,
                       float &minValue, float &maxValue) const
{
    minValue = maxValue = 0.0f;
    if (n < 1)
        return;
    // The buffer only grows, so repeated calls stop allocating. It belongs to the clip, so two
    // calls on the same clip must not run at the same time.
    if (myScratch.size() < size_t(n) + 5)
        myScratch.resize(size_t(n) + 5);
    bool first = true;
    for (int i = 0; i < getNumTracks(); i++)
    {
        const CL_Track *t = track ? track : myTracks[size_t(i)].get();
        evaluate(*t, start, end, myScratch.data(), n);
        for (int k = 0; k < n; k++)
        {
            float v = myScratch[size_t(k)];
            if (first || v < minValue)
                minValue = v;
            if (first || v > maxValue)
                maxValue = v;
            first = false;
        }
        if (track)
            break;
    }
}

// Writes a minimum and maximum for each bucket, so pairs must hold 2 * buckets floats. With more
// than one bucket the stored samples are read directly, so short peaks are not stepped over as
// they could be by evaluating at intervals.
void CL_Clip::getBucketRange(const CL_Track &track, float start, float end,
                             float *pairs, int buckets) const
{
    if (buckets < 1)
        return;
    if (buckets == 1)
    {
        getRange(&track, start, end, 1, pairs[0], pairs[1]);
        return;
    }
    int len = track.getLength();
    float a = std::max(start - myStart, 0.0f);
    float b = std::min(end - myStart, float(len - 1));
    const float *d = track.getData();
    double width = (double(b) - double(a) + 1.0) / buckets;
    for (int k = 0; k < buckets; k++)
    {
        float lo = 0.0f, hi = 0.0f;
        bool any = false;
        // A range that misses the track altogether gives b below a after the clamping, and its
        // buckets stay at 0.
        if (len > 0 && b >= a)
        {
            double from = double(a) + k * width;
            double to = from + width;
            // Any sample a bucket touches counts for it. Ten samples in 4 buckets give a width of
            // 2.5: the first covers 0 to 2 and the second 2 to 4, so sample 2 counts in both and
            // none is lost between them.
            int i0 = int(std::max(std::floor(from), 0.0));
            int i1 = int(std::min(std::ceil(to) - 1.0, double(len - 1)));
            for (int i = i0; i <= i1; i++)
            {
                float v = d[i];
                if (!any || v < lo)
                    lo = v;
                if (!any || v > hi)
                    hi = v;
                any = true;
            }
            if (k == buckets - 1)
            {
                // The last bucket also takes the value at the unclamped end, which may lie between
                // samples or past the last one.
                float v = track.evaluateSingle(end - myStart);
                if (!any || v < lo)
                    lo = v;
                if (!any || v > hi)
                    hi = v;
            }
        }
        pairs[2 * k] = lo;
        pairs[2 * k + 1] = hi;
    }
}

// The smaller of the clip's own budget and what the memory budget has left, in samples and not
// below 0. The clip's own bytes are added back, as a load replaces the tracks holding them.
int64_t CL_Clip::getLoadSamplesAllowed() const
{
    const int64_t left = UT_MemoryBudget::getLimit() -
                         UT_MemoryBudget::getHeld() + getHeldBytes();
    return std::max<int64_t>(
        0, std::min<int64_t>(myLoadBudget, left / int64_t(sizeof(float))));
}

// Counts the recycled tracks too, as they still hold memory; getMemoryUsage leaves them out.
int64_t CL_Clip::getHeldBytes() const
{
    int64_t total = 0;
    for (const auto &t : myTracks)
        total += t->getHeldBytes();
    for (const auto &t : myFreeTracks)
        total += t->getHeldBytes();
    return total;
}

int64_t CL_Clip::getMemoryUsage() const
{
    int64_t total = 84;
    for (const auto &t : myTracks)
        total += 4 + t->getMemoryUsage();
    return total;
}

int CL_Clip::addRotation(int x, int y, int z)
{
    const int triple[3] = {x, y, z};
    return addRotations(triple, 1);
}

// Returns the number of triples added. Each role is checked against its own list only: with
// (0,1,2) held, (3,1,4) is skipped for its y, while (1,2,0) is taken. Triples accepted earlier in
// the same call count as held. With stopAtSkip the first skipped triple ends the call.
int CL_Clip::addRotations(const int *xyz, int count, bool stopAtSkip)
{
    // A triple is skipped when its x already serves as an x, its y as a y
    // or its z as a z. Small lists are searched; past a few dozen entries
    // (a loaded file may hold millions) the roles taken are kept in sets so
    // that adding stays linear in the count.
    constexpr size_t theSearchLimit = 64;
    // (One triple is searched for in any case: sets would be built from
    // every triple held only to be asked once.)
    const bool useSets =
        count > 1 && myRotX.size() + size_t(std::max(count, 0)) > theSearchLimit;
    std::unordered_set<int> taken[3];
    std::vector<int> *lists[3] = {&myRotX, &myRotY, &myRotZ};
    if (useSets)
        for (int r = 0; r < 3; r++)
        {
            myRotationReads += (long long)lists[r]->size();
            taken[r].insert(lists[r]->begin(), lists[r]->end());
        }
    int added = 0;
    for (int i = 0; i < count; i++)
    {
        const int *v = xyz + 3 * i;
        bool skip = false;
        for (int r = 0; r < 3 && !skip; r++)
        {
            if (!useSets)
                myRotationReads += (long long)lists[r]->size();
            skip = useSets ? taken[r].count(v[r]) != 0
                           : std::find(lists[r]->begin(), lists[r]->end(),
                                       v[r]) != lists[r]->end();
        }
        if (skip && stopAtSkip)
            break;
        if (skip)
            continue;
        for (int r = 0; r < 3; r++)
        {
            lists[r]->push_back(v[r]);
            if (useSets)
                taken[r].insert(v[r]);
        }
        added++;
    }
    return added;
}

// Leaves x, y and z untouched when the triple does not exist, which is why callers preset them to
// -1.
int CL_Clip::getRotation(int triple, int &x, int &y, int &z) const
{
    if (triple < 0 || triple >= getNumRotations())
        return 0;
    x = myRotX[size_t(triple)];
    y = myRotY[size_t(triple)];
    z = myRotZ[size_t(triple)];
    return 1;
}

// Returns 0, 1 or 2 for x, y or z and sets triple to the place in that list, or gives -1 for both.
// The track is found by its address, so one from another clip has no role here even under the same
// name.
int CL_Clip::findRotationRole(const CL_Track *track, int &triple) const
{
    triple = -1;
    int index = -1;
    for (size_t i = 0; i < myTracks.size(); i++)
        if (myTracks[i].get() == track)
            index = int(i);
    if (index < 0)
        return -1;
    const std::vector<int> *lists[3] = {&myRotX, &myRotY, &myRotZ};
    for (int role = 0; role < 3; role++)
    {
        auto it = std::find(lists[role]->begin(), lists[role]->end(), index);
        if (it != lists[role]->end())
        {
            triple = int(it - lists[role]->begin());
            return role;
        }
    }
    return -1;
}

// Answers findRotationRole for all tracks in one pass over the lists, instead of a search per
// track.
void CL_Clip::findRotationRoles(std::vector<int> &role, std::vector<int> &triple) const
{
    role.assign(myTracks.size(), -1);
    triple.assign(myTracks.size(), -1);
    // As findRotationRole: the x list first, then y, then z, each at the
    // first place that names the track.
    const std::vector<int> *lists[3] = {&myRotX, &myRotY, &myRotZ};
    for (int r = 0; r < 3; r++)
        for (size_t t = 0; t < lists[r]->size(); t++)
        {
            const int index = (*lists[r])[t];
            // Indices outside the track list are passed over. The test on role keeps the first
            // place found.
            if (index >= 0 && size_t(index) < myTracks.size() && role[size_t(index)] < 0)
            {
                role[size_t(index)] = r;
                triple[size_t(index)] = int(t);
            }
        }
}

int CL_Clip::findRotation(const CL_Track *track, int &x, int &y, int &z) const
{
    int triple;
    int role = findRotationRole(track, triple);
    if (role >= 0)
        getRotation(triple, x, y, z);
    return role;
}

int CL_Clip::clearRotations()
{
    int old = getNumRotations();
    myRotX.clear();
    myRotY.clear();
    myRotZ.clear();
    return old;
}

// Stricter than addRotations: a track may serve only once over all three lists, so (0,1,2) with
// (1,2,0) can be added but gives -1 here. Returns 0 when the lists hold.
int CL_Clip::validateRotations() const
{
    if (myRotX.size() != myRotY.size() || myRotX.size() != myRotZ.size())
        return -1;
    std::vector<char> used(myTracks.size(), 0);
    for (const std::vector<int> *list : {&myRotX, &myRotY, &myRotZ})
        for (int i : *list)
        {
            if (i < 0 || i >= getNumTracks() || used[size_t(i)])
                return -1;
            used[size_t(i)] = 1;
        }
    return 0;
}

// Without byName the indices are copied as they are, which fits only when both clips hold their
// tracks in the same order. With it, each triple is matched through the track names.
int CL_Clip::copyRotations(const CL_Clip &source, int byName)
{
    if (&source == this)
        return getNumRotations();
    if (!byName)
    {
        myRotX = source.myRotX;
        myRotY = source.myRotY;
        myRotZ = source.myRotZ;
        return getNumRotations();
    }
    clearRotations();
    return addRotationsByName(source);
}

// Triples with a track that is missing on either side are left out, and so are those addRotations
// skips; the result counts the ones really added. A name held twice here resolves to its first
// track.
int CL_Clip::addRotationsByName(const CL_Clip &source)
{
    if (&source == this)
        return 0;
    // The triples go in one call when there are many: one addRotation per
    // triple reads every triple held each time, which made a clip of many
    // thousand triples (a loaded file may hold millions) take hours.
    const int count = source.getNumRotations();
    const bool batch = myRotX.size() + size_t(count) > 64;
    std::vector<int> triples;
    if (batch)
        triples.reserve(3 * size_t(count));
    int added = 0;
    for (int t = 0; t < count; t++)
    {
        int sx = -1, sy = -1, sz = -1;
        source.getRotation(t, sx, sy, sz);
        const CL_Track *tx = source.getTrack(sx);
        const CL_Track *ty = source.getTrack(sy);
        const CL_Track *tz = source.getTrack(sz);
        if (!tx || !ty || !tz)
            continue;
        int x = -1, y = -1, z = -1;
        if (!getTrack(tx->getName(), &x) || !getTrack(ty->getName(), &y) ||
            !getTrack(tz->getName(), &z))
            continue;
        if (batch)
            triples.insert(triples.end(), {x, y, z});
        else
            added += addRotation(x, y, z);
    }
    if (batch)
        added = addRotations(triples.data(), int(triples.size() / 3));
    return added;
}

// Each output must hold n floats. When 0 is returned, nothing has been written to them.
int CL_Clip::evaluateRotation(int triple, float start, float end, float *x,
                              float *y, float *z, int n) const
{
    int ix = -1, iy = -1, iz = -1;
    if (!getRotation(triple, ix, iy, iz))
        return 0;
    const CL_Track *tx = getTrack(ix), *ty = getTrack(iy), *tz = getTrack(iz);
    if (!tx || !ty || !tz)
        return 0;
    evaluate(*tx, start, end, x, n);
    evaluate(*ty, start, end, y, n);
    evaluate(*tz, start, end, z, n);
    return 1;
}

// Rewrites the angles, in degrees, so that each sample stays close to the one before while
// describing the same rotation; 179 followed by -179 can thus become 181. Any track may be null:
// its angle counts as 0 and its result is not stored.
void CL_Clip::unwrapRotations(CL_Track *x, CL_Track *y, CL_Track *z,
                              const UT_TransformOrder &order, int useStart,
                              float startX, float startY, float startZ)
{
    CL_Track *tracks[3] = {x, y, z};
    int n = 0;
    // The shortest of the tracks given decides how many samples are handled.
    for (CL_Track *t : tracks)
        if (t)
            n = n ? std::min(n, t->getLength()) : t->getLength();
    float prev[3];
    if (useStart)
    {
        prev[0] = startX;
        prev[1] = startY;
        prev[2] = startZ;
    }
    else
        for (int a = 0; a < 3; a++)
            prev[a] = tracks[a] && n > 0 ? (*tracks[a])(0) : 0.0f;
    const float toRad = float((1.0 / 180.0) * M_PI);
    // Without start values the first sample is the reference and stays as it is; with them it is
    // adjusted too.
    for (int i = useStart ? 0 : 1; i < n; i++)
    {
        float ang[3];
        for (int a = 0; a < 3; a++)
            ang[a] = tracks[a] ? (*tracks[a])(i) * toRad : 0.0f;
        UT_Matrix3 identity;
        identity.identity();
        UT_Matrix3 m;
        identity.rotate(ang[0], ang[1], ang[2], order, m);
        float rx, ry, rz;
        m.extractAnglesNear(order, &rx, &ry, &rz, prev[0] * toRad,
                            prev[1] * toRad, prev[2] * toRad);
        float out[3] = {rx * 57.29577951308232f, ry * 57.29577951308232f,
                        rz * 57.29577951308232f};
        for (int a = 0; a < 3; a++)
        {
            if (tracks[a])
                (*tracks[a])(i) = out[a];
            // The reference is the adjusted angle, not the one read, so whole turns carry on
            // through the track. It is kept for a missing track as well, as the next extraction
            // needs all three.
            prev[a] = out[a];
        }
    }
}

// Rounds to two decimals with halves away from zero: 0.125 gives 0.13 and -0.125 gives -0.13.
float CLroundTo(float value)
{
    double v = double(value) * 100.0;
    v = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return float(v / 100.0);
}

std::string CLprintValue(float value)
{
    float mag = std::fabs(value);
    // These are significant digits, not decimals: 0.12345 prints as 0.123, 5.4321 as 5.432 and
    // 123.456 in full. From ten million on, 3 digits give a short exponent form such as 1.23e+07.
    int digits = (mag < 1.0f || mag >= 1e7f) ? 3 : (mag < 10.0f ? 4 : 7);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%10.*g", digits, double(value));
    return buf;
}

// Writes a readable report in samples (i), frames (f) and seconds (s). A first pass collects the
// values and the widest name, as the totals and the column width are needed before the first track
// line. Returns -1 when the stream has failed.
int CL_Clip::printInfo(std::ostream &os, float fps, float time,
                       const char *header, int brief,
                       AnnotateCallback annotate, void *data) const
{
    int n = getNumTracks();
    std::vector<float> atTime(static_cast<size_t>(n)), lo(atTime), hi(atTime);
    float allLo = 0.0f, allHi = 0.0f;
    size_t longest = 0;
    for (int i = 0; i < n; i++)
    {
        const CL_Track &t = *myTracks[size_t(i)];
        // Every value of the report is shown rounded to two decimals.
        atTime[size_t(i)] = CLroundTo(t.evaluateSingle(time * myRate - myStart));
        t.getRange(lo[size_t(i)], hi[size_t(i)]);
        lo[size_t(i)] = CLroundTo(lo[size_t(i)]);
        hi[size_t(i)] = CLroundTo(hi[size_t(i)]);
        if (i == 0 || lo[size_t(i)] < allLo)
            allLo = lo[size_t(i)];
        if (i == 0 || hi[size_t(i)] > allHi)
            allHi = hi[size_t(i)];
        longest = std::max(longest, t.name().size());
    }
    size_t width = std::min<size_t>(longest + 1, 114);
    auto num = [](float v) {
        char buf[48];
        std::snprintf(buf, sizeof(buf), "%g", double(CLroundTo(v)));
        return std::string(buf);
    };
    float first = myStart, last = myStart + float(myTrackLength) - 1.0f;
    // A rate of 0 would divide by zero, so frames per sample and seconds per sample are then taken
    // as 0.
    float perFrame = myRate != 0.0f ? fps / myRate : 0.0f;
    float perSecond = myRate != 0.0f ? 1.0f / myRate : 0.0f;
    os << "    Channels: " << n << "\n";
    // Frames count from 1, and the end in seconds is that of the last sample's span. With 60
    // samples from 0 at 60 Hz and 30 fps this prints 0 to 59i, 1 to 30.5f and 0 to 1s.
    os << "   Start/End: " << num(first) << " to " << num(last) << "i,  "
       << num(first * perFrame + 1.0f) << " to " << num(last * perFrame + 1.0f)
       << "f,  " << num(first * perSecond) << " to "
       << num((last + 1.0f) * perSecond) << "s\n";
    os << "      Length: " << myTrackLength << "i,  "
       << num(float(myTrackLength) * perFrame) << "f,  "
       << num(float(myTrackLength) * perSecond) << "s\n";
    os << " Sample Rate: " << num(myRate) << " Hz\n";
    if (n > 0)
        os << "     Min/Max: " << num(allLo) << " to " << num(allHi) << "\n";
    os << "Memory Usage: " << (getMemoryUsage() / 1024 + 1) << " Kb\n";
    std::string rule(63, '_');
    int triples = getNumRotations();
    if (triples > 0)
    {
        // An order outside the table is shown as its first entry.
        int order = myRotationOrder >= 0 && myRotationOrder < 6
                        ? myRotationOrder
                        : 0;
        os << rule << "\n"
           << triples << " " << theOrderNames[order] << " quaternion(s): \n";
        for (int t = 0; t < triples && t < 10; t++)
        {
            int x = -1, y = -1, z = -1;
            getRotation(t, x, y, z);
            const CL_Track *tx = getTrack(x), *ty = getTrack(y),
                           *tz = getTrack(z);
            os << (tx ? tx->getName() : "") << " " << (ty ? ty->getName() : "")
               << " " << (tz ? tz->getName() : "") << "\n";
        }
        if (!brief && triples > 10)
            os << "(" << (triples - 10) << " more quaternions)\n";
    }
    if (header && *header)
        os << header << "\n";
    os << rule << "\n";
    int shown = brief ? std::min(n, 40) : n;
    for (int i = 0; i < shown; i++)
    {
        const CL_Track &t = *myTracks[size_t(i)];
        std::string name = t.name();
        // Long names lose their middle, so the number at the end that tells similar tracks apart
        // stays visible.
        if (brief && name.size() > 114)
            name = name.substr(0, 56) + ".." + name.substr(name.size() - 57);
        if (name.size() < width)
            name.append(width - name.size(), ' ');
        // toupper is defined for unsigned char values only, hence the cast before the call.
        char l = char(std::toupper(uint8_t(t.getLeftExtendName()[0])));
        char r = char(std::toupper(uint8_t(t.getRightExtendName()[0])));
        os << name << " " << l << "," << r << " "
           << CLprintValue(lo[size_t(i)]) << " to  "
           << CLprintValue(hi[size_t(i)]) << "  ("
           << CLprintValue(atTime[size_t(i)]) << ")";
        if (annotate)
        {
            // The callback may return null for a track that has nothing to add.
            const char *text = annotate(data, i);
            if (text)
                os << text;
        }
        os << "\n";
    }
    if (brief && n > 40)
        os << "(" << (n - 40) << " more channels)\n";
    return os ? 0 : -1;
}

void CL_Clip::resampleTrack(const CL_Track &track, float startTime,
                            float endTime, float *out, int n,
                            UT_Interrupt *interrupt,
                            std::vector<float> *scratch) const
{
    float a = float(std::floor(double(startTime) * myRate - myStart + 0.5));
    float b = float(std::floor(double(endTime) * myRate - myStart + 0.5));
    track.resampleRange(out, n, a, b, 1, 0, 0, 0.0f, interrupt, scratch);
}
