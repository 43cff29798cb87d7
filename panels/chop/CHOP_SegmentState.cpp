/*
 * Recording writes a node's newest channel values into a clip kept by the current segment, and
 * playback hands that clip or its values back. Lists own segments and segments own records, while
 * the process-wide state merely borrows a list, a current and a playing segment, so destructors
 * tell it to forget them. Segment times are multiplied by a clip's rate to reach its samples.
 * Loading descends from list to segment to record and draws on one shared sample budget. A new
 * list, current segment or mode makes the state collect the recorded nodes again, which may cook
 * them.
 */
#include "panels/chop/CHOP_SegmentState.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <istream>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "io/UT_IMemStream.h"
#include "op/OP_Node.h"
#include "panels/GAD_Project.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_ChannelDesc.h"
#include "util/UT_String.h"

namespace {

// The colour sequence of new entries.
int theColorCount = 0;
// Compared only once theHaveLastColor is set, so the starting value never counts as a used colour.
UT_Color theLastColor(UT_Color::RGB, -1.0f, -1.0f, -1.0f);
bool theHaveLastColor = false;

// Every record read takes at least its version number: four bytes in
// binary, a digit and a separator in text.
bool countFits(std::istream &is, int binary, int count)
{
    if (count < 0)
        return false;
    const long long left = UTstreamBytesLeft(is);
    const long long least = binary ? 4 : 2;
    // In text the last number may lack its separator, hence the extra 1: nine bytes hold (9 + 1) /
    // 2 = 5 one-digit numbers. In binary 20 bytes also allow 5. A negative byte count lets every
    // non-negative count pass.
    return left < 0 || (long long)count <= (left + (binary ? 0 : 1)) / least;
}

// The node at a full path from the root, or null.
OP_Node *nodeAt(const std::string &path)
{
    OP_Node *root = OPgetRootNode();
    if (!root || path.empty())
        return nullptr;
    return root->findNode(path.c_str());
}

std::string fullPath(OP_Node *node)
{
    UT_String p;
    node->getFullPath(p);
    return p.buffer() ? p.buffer() : "";
}

// The integer part of x + 0.5 (cut toward zero, so x down to -1.5 gives
// 0) when it lies within [0, limit); else -1 below and limit above.
int sampleIndex(double x, int limit)
{
    const double p = std::trunc(x + 0.5);
    // The negated test also sends NaN to -1. Comparing as double before the cast keeps large
    // values from overflowing int. With limit 10, 3.6 gives 4 and 9.5 gives 10.
    if (!(p >= 0.0))
        return -1;
    return p >= double(limit) ? limit : int(p);
}

} // namespace

// --- colours

UT_Color CHOPnextSegmentColor()
{
    // Steps of two around 13 hues run 0, 2, 4 up to 12, then 1, 3 and on to 11, so neighbours lie
    // about 55 degrees apart and all 13 appear before one repeats. Consecutive steps differ, so a
    // single retry is enough to avoid repeating the last colour.
    UT_Color c;
    for (int tries = 0; tries < 2; tries++) {
        const int step = (2 * theColorCount) % 13;
        theColorCount = (theColorCount + 1) % 13;
        float r, g, b;
        UThsvToRgb(float(step) * 360.0f / 13.0f, 0.3f, 0.5f, &r, &g, &b);
        c = UT_Color(UT_Color::RGB, r, g, b);
        if (!theHaveLastColor || !(c == theLastColor))
            break;
    }
    theLastColor = c;
    theHaveLastColor = true;
    return c;
}

// --- CHOP_SegmentData

CHOP_SegmentData::CHOP_SegmentData(const CHOP_SegmentData &other)
    : nodeId(other.nodeId),
      clip(other.clip ? new CL_Clip(*other.clip) : nullptr),
      writePosition(other.writePosition), path(other.path)
{
}

// The source supplies the channels and the rate; the length is then set to the segment's. Start 0
// fits because a record's samples count from the segment's in time.
CHOP_SegmentData::CHOP_SegmentData(OP_Node *node, const CL_Clip &source,
                                   const char *p, int length)
    : nodeId(node ? node->getUniqueId() : -1), clip(new CL_Clip(source)),
      path(p ? p : "")
{
    clip->setTrackLength(length, 0);
    clip->setStart(0.0f);
}

CHOP_SegmentData::~CHOP_SegmentData() = default;

void CHOP_SegmentData::reset()
{
    clip.reset();
    nodeId = -1;
    writePosition = 0;
    path.clear();
}

// Looks the node up by path and leaves nodeId alone; findRecord() updates that. Returns the
// position in the state's id list, or -1 when no node is at the path.
int CHOP_SegmentData::findNode()
{
    OP_Node *node = nodeAt(path);
    if (!node)
        return -1;
    return CHOP_SegmentState::getInstance().addRecordedNode(node->getUniqueId());
}

// The clip is placed on the project's time line for the cut and then put back to start 0. With
// oldIn 2 and rate 60 it starts at 120, so a new range of 3 to 5 takes 180 to 300, which are the
// old samples 60 to 180.
void CHOP_SegmentData::retime(float start, float end, float oldIn)
{
    if (!clip)
        return;
    const float rate = clip->getRate();
    clip->setStart(oldIn * rate);
    // The range is cut within the sample budget like any other clip.
    clip->setLoadBudget(CHOP_SAMPLE_BUDGET);
    clip->setFromRange(*clip, start * rate, end * rate, 0);
    clip->setStart(0.0f);
    // The write position is kept inside the clip but does not move with the range.
    if (writePosition >= clip->getTrackLength())
        writePosition = clip->getTrackLength() - 1;
}

// A negative result means the stream failed and the caller must stop. 0 also covers another
// version or a record without a clip, so clip may be null after success. nodeId stays -1 until
// findRecord() matches the path.
int CHOP_SegmentData::load(std::istream &is, int binary,
                           CHOP_SegmentBudget &budget)
{
    reset();
    int version = 0;
    if (!GADreadInt(is, binary, version))
        return -1;
    if (version != 1)
        return 0;
    int hasClip = 0;
    if (!GADreadString(is, binary, path) || !GADreadInt(is, binary, hasClip))
        return -1;
    if (!hasClip)
        return 0;
    std::unique_ptr<CL_Clip> c(new CL_Clip(1));
    c->setLoadBudget(std::max(0LL, budget.samples));
    if (c->load(is, binary, path.c_str()) < 0)
        return -1;
    // Each clip leaves less for those after it: 4 tracks of 600 samples take 2400. The clip is
    // handed to the record only once it has been read completely.
    budget.samples -= (long long)c->getNumTracks() * c->getTrackLength();
    clip = std::move(c);
    return 0;
}

// --- CHOP_Segment

CHOP_Segment::CHOP_Segment(CHOP_SegmentList *list)
    : color(CHOPnextSegmentColor()), owner(list)
{
}

// The records are copied with their clips, so the copy can be edited alone. Name and owner stay
// those of the original; duplicateEntry() then gives the copy its own name.
CHOP_Segment::CHOP_Segment(const CHOP_Segment &other)
    : name(other.name), color(other.color), inTime(other.inTime),
      homeTime(other.homeTime), length(other.length),
      sequence(other.sequence), preset(other.preset), owner(other.owner)
{
    for (const auto &r : other.records)
        records.emplace_back(new CHOP_SegmentData(*r));
}

CHOP_Segment::~CHOP_Segment()
{
    // The state never keeps an entry that is gone.
    CHOP_SegmentState::getInstance().forget(this, nullptr);
}

// The records are cut against the in time they were made with, so they have to be retimed with the
// old value before inTime is judged by the new range.
void CHOP_Segment::rangeTo(float start, float end)
{
    const float oldIn = inTime;
    for (auto &r : records)
        r->retime(start, end, oldIn);
    inTime = homeTime = start;
    length = end - start;
}

// Accepts the ends in either order: (5, 3) becomes 3 to 5 with length 2.
void CHOP_Segment::setRange(float a, float b)
{
    rangeTo(std::min(a, b), std::max(a, b));
}

// Keeps the order, so (5, 3) gives length -2, for which findRecord() creates no record at rate 60.
void CHOP_Segment::setRangeAsGiven(float a, float b) { rangeTo(a, b); }

// The id is tried first. The path then catches records whose id is not this node's, such as loaded
// ones, and the match takes over the id so that the next search is direct. A new record needs both
// create and a clip.
CHOP_SegmentData *CHOP_Segment::findRecord(OP_Node *node, const CL_Clip *clip,
                                           int create)
{
    if (!node)
        return nullptr;
    const int id = node->getUniqueId();
    for (auto &r : records)
        if (r->nodeId == id)
            return r.get();
    const std::string path = fullPath(node);
    for (auto &r : records)
        if (r->path == path) {
            r->nodeId = id;
            return r.get();
        }
    if (!create || !clip)
        return nullptr;
    // One sample per frame of the segment, within the sample budget.
    const double want = std::floor(double(clip->getRate()) * length + 1.5);
    const long long tracks = std::max(1, clip->getNumTracks());
    // The count includes both ends: 2 seconds at rate 60 want 121 samples. The negated test
    // refuses NaN, and the budget is checked in double before want is cast to int.
    if (!(want >= 1.0) || want * double(tracks) > double(CHOP_SAMPLE_BUDGET))
        return nullptr;
    records.emplace_back(
        new CHOP_SegmentData(node, *clip, path.c_str(), int(want)));
    return records.back().get();
}

void CHOP_Segment::removeRecordsOf(OP_Node *node)
{
    if (!node)
        return;
    const int id = node->getUniqueId();
    const std::string path = fullPath(node);
    // Runs backwards so that an erase does not shift records still to be visited. The path is
    // tested too, because a loaded record may not have its node's id yet.
    for (size_t i = records.size(); i-- > 0;)
        if (records[i]->nodeId == id || records[i]->path == path)
            records.erase(records.begin() + long(i));
}

void CHOP_Segment::collectNodes()
{
    for (auto &r : records)
        r->findNode();
}

int CHOP_Segment::load(std::istream &is, int binary, CHOP_SegmentBudget &budget)
{
    int version = 0;
    if (!GADreadInt(is, binary, version))
        return -1;
    if (version < 1)
        return 0;
    if (!GADreadString(is, binary, name))
        return -1;
    float a = 0.0f, b = 0.0f, len = 0.0f;
    int seq = 0, pre = 0;
    // Version 1 stores an in and an out time, so 2 and 5 give length 3. Versions 2 and 3 store in
    // time, home time and the length itself, and 3 puts the preset before the length. Values go
    // through locals, so a read that fails midway leaves the segment's times as they were.
    switch (version) {
    case 1:
        if (!GADreadFloat(is, binary, a) || !GADreadFloat(is, binary, b) ||
            !GADreadInt(is, binary, seq))
            return -1;
        inTime = homeTime = a;
        length = b - a;
        sequence = seq;
        break;
    case 2:
    case 3:
        if (!GADreadFloat(is, binary, a) || !GADreadFloat(is, binary, b) ||
            !GADreadInt(is, binary, seq) ||
            (version == 3 && !GADreadInt(is, binary, pre)) ||
            !GADreadFloat(is, binary, len))
            return -1;
        inTime = a;
        homeTime = b;
        sequence = seq;
        preset = pre;
        length = len;
        break;
    default:
        break;
    }
    if (color.load(is, binary) < 0)
        return -1;
    int count = 0;
    if (!GADreadInt(is, binary, count) || !countFits(is, binary, count))
        return -1;
    for (int i = 0; i < count; i++) {
        std::unique_ptr<CHOP_SegmentData> r(new CHOP_SegmentData);
        const int answer = r->load(is, binary, budget);
        // Stored before the answer is checked, so a record that failed midway is kept with what it
        // had read.
        records.push_back(std::move(r));
        if (answer < 0)
            return -1;
    }
    return 0;
}

// --- CHOP_SegmentList

CHOP_SegmentList::CHOP_SegmentList() = default;

// Each entry removes itself from the state as it is destroyed. forget() then drops the list
// without the refresh that setList() would start.
CHOP_SegmentList::~CHOP_SegmentList()
{
    clear();
    CHOP_SegmentState::getInstance().forget(nullptr, this);
}

void CHOP_SegmentList::clear()
{
    myEntries.clear();
    myCurrent = -1;
}

// Compares addresses and does not read the segment, so null or another list's entry simply gives
// -1.
int CHOP_SegmentList::indexOf(const CHOP_Segment *s) const
{
    for (size_t i = 0; i < myEntries.size(); i++)
        if (myEntries[i].get() == s)
            return int(i);
    return -1;
}

// The list owns the entry. The pointer stays valid while the vector grows, because the vector
// holds pointers, not segments.
CHOP_Segment *CHOP_SegmentList::addEntry()
{
    myEntries.emplace_back(new CHOP_Segment(this));
    return myEntries.back().get();
}

void CHOP_SegmentList::removeEntry(int i)
{
    if (i >= 0 && i < entries())
        myEntries.erase(myEntries.begin() + i);
}

// Returns the copy's index, or i itself when no such entry exists. The name is made unique while
// the original is still in the list, so the two differ.
int CHOP_SegmentList::duplicateEntry(int i)
{
    if (i < 0 || i >= entries())
        return i;
    std::unique_ptr<CHOP_Segment> copy(new CHOP_Segment(*myEntries[size_t(i)]));
    copy->color = CHOPnextSegmentColor();
    copy->name = makeUniqueName(copy->name.c_str());
    myEntries.insert(myEntries.begin() + i + 1, std::move(copy));
    return i + 1;
}

void CHOP_SegmentList::moveUp(int i)
{
    if (i >= 1 && i < entries())
        std::swap(myEntries[size_t(i - 1)], myEntries[size_t(i)]);
}

// Returns the entry at i after the exchange. If only j is out of range nothing moves, and the
// entry already at i is returned.
CHOP_Segment *CHOP_SegmentList::swap(int i, int j)
{
    if (getEntry(i) && getEntry(j))
        std::swap(myEntries[size_t(i)], myEntries[size_t(j)]);
    return getEntry(i);
}

void CHOP_SegmentList::resetTimes()
{
    for (auto &e : myEntries)
        e->resetInTime();
}

// An index without an entry, such as -1, gives the project's start, or 0 when there is no channel
// manager; getOutTime() does the same with the end.
float CHOP_SegmentList::getInTime(int i) const
{
    if (const CHOP_Segment *s = getEntry(i))
        return s->inTime;
    CH_Manager *m = GADprojectChannels();
    return m ? m->getGlobalStart() : 0.0f;
}

float CHOP_SegmentList::getOutTime(int i) const
{
    if (const CHOP_Segment *s = getEntry(i))
        return s->getOutTime();
    CH_Manager *m = GADprojectChannels();
    return m ? m->getGlobalEnd() : 0.0f;
}

// Searches from the end, so the later entry wins where two overlap. Both ends count: with 0 to 2
// followed by 2 to 4, time 2 finds the second. Entries whose sequence is 0 are passed over.
CHOP_Segment *CHOP_SegmentList::findAt(float time) const
{
    for (size_t i = myEntries.size(); i-- > 0;) {
        CHOP_Segment *s = myEntries[i].get();
        if (s->sequence && s->inTime <= time && time <= s->getOutTime())
            return s;
    }
    return nullptr;
}

CHOP_Segment *CHOP_SegmentList::findByName(const char *name) const
{
    if (!name)
        return nullptr;
    for (const auto &e : myEntries)
        if (e->name == name)
            return e.get();
    return nullptr;
}

std::string CHOP_SegmentList::nextNumberedName(const char *name)
{
    UT_String text(name ? name : "");
    UT_String prefix, number, suffix;
    if (!text.buffer() || !*text.buffer() ||
        !text.splitNumberedName(prefix, number, suffix))
        return std::string(name ? name : "") + "1";
    // strtoll reports overflow through errno, which therefore has to be cleared first. The number
    // stops at INT_MAX: "seg9" gives "seg10", but a number at the limit gives itself again.
    errno = 0;
    long long n = std::strtoll(number.buffer(), nullptr, 10);
    if (errno == ERANGE || n >= INT_MAX)
        n = INT_MAX - 1;
    std::string out = prefix.buffer() ? prefix.buffer() : "";
    out += std::to_string(int(n) + 1);
    out += suffix.buffer() ? suffix.buffer() : "";
    return out;
}

std::string CHOP_SegmentList::makeUniqueName(const char *name) const
{
    std::string s = name ? name : "";
    // Each step names a new number, so one of entries() + 1 steps is free
    // unless the numbers run out.
    for (int i = 0; i <= entries() && findByName(s.c_str()); i++)
        s = nextNumberedName(s.c_str());
    return s;
}

// The ids are gathered from all entries before the first cook. Each is looked up just before its
// own cook, since an earlier one may have deleted the node. Skipping nodes that are already
// cooking matters because a cook can itself change the state and lead back here.
void CHOP_SegmentList::collectNodes()
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    state.clearRecordedNodes();
    for (auto &e : myEntries)
        e->collectNodes();
    // Copy: a cook may change the list.
    const std::vector<int> ids = state.getRecordedNodes();
    for (int id : ids) {
        auto *chop = dynamic_cast<CHOP_Node *>(OP_Node::lookupNode(id));
        if (chop && !chop->flags().cooking)
            chop->forceCook();
    }
}

void CHOP_SegmentList::removeRecordsOf(OP_Node *node)
{
    for (auto &e : myEntries)
        e->removeRecordsOf(node);
}

// Starts a fresh budget for this list; the other overload draws on the caller's.
int CHOP_SegmentList::load(std::istream &is, int binary, int merge)
{
    CHOP_SegmentBudget budget;
    return load(is, binary, merge, budget);
}

int CHOP_SegmentList::load(std::istream &is, int binary, int merge,
                           CHOP_SegmentBudget &budget)
{
    if (!merge)
        clear();
    int version = 0;
    if (!GADreadInt(is, binary, version))
        return -1;
    if (version < 1)
        return 0;
    int count = 0;
    if (!GADreadInt(is, binary, count) || !countFits(is, binary, count))
        return -1;
    // With merge the file's entries follow the existing ones, so a stored index of 1 after three
    // old entries becomes 4. Each entry is added before it is read, so a failure keeps those read
    // so far and the partial one.
    const int first = entries();
    for (int i = 0; i < count; i++) {
        CHOP_Segment *s = addEntry();
        if (s->load(is, binary, budget) < 0)
            return -1;
    }
    if (version >= 2) {
        int current = -1;
        if (!GADreadInt(is, binary, current))
            return -1;
        // The stored index counts the entries of the file.
        myCurrent = current >= 0 && current < count ? first + current : -1;
    }
    return 0;
}

// --- CHOP_SegmentState

CHOP_SegmentState &CHOP_SegmentState::getInstance()
{
    // Allocated once and not deleted, so segments and lists destroyed at process exit can still
    // call forget().
    static CHOP_SegmentState *state = new CHOP_SegmentState;
    return *state;
}

// Drops the borrowed pointers without freeing them and without a refresh. The colours start over
// at step 0.
void CHOP_SegmentState::resetState()
{
    myMode = MODE_OFF;
    myChanged = 1;
    myApplied = 0;
    myCurrent = myPlaying = nullptr;
    myList = nullptr;
    myNodes.clear();
    theColorCount = 0;
    theHaveLastColor = false;
}

// A null argument leaves that part alone. The pointers are cleared directly because setSegment()
// and setList() refresh, which could cook nodes while the caller is being destroyed.
void CHOP_SegmentState::forget(const CHOP_Segment *segment,
                               const CHOP_SegmentList *list)
{
    if (segment && myCurrent == segment)
        myCurrent = nullptr;
    if (segment && myPlaying == segment)
        myPlaying = nullptr;
    if (list && myList == list)
        myList = nullptr;
}

// Setting the same mode again still makes the next recording start afresh, but spares the refresh.
void CHOP_SegmentState::setMode(int mode)
{
    const int old = myMode;
    myMode = mode;
    myChanged = 1;
    if (mode != old)
        refresh();
}

void CHOP_SegmentState::setSegment(CHOP_Segment *segment)
{
    // Stored before refresh(), which collects this segment's nodes and may cook nodes that consult
    // the state.
    myCurrent = segment;
    myChanged = 1;
    refresh();
}

// Affects playback alone: record() follows myCurrent, so neither a refresh nor a new recording
// start is needed.
void CHOP_SegmentState::setPlayingSegment(CHOP_Segment *segment)
{
    myPlaying = segment;
    myApplied = 0;
}

void CHOP_SegmentState::setList(CHOP_SegmentList *list)
{
    myList = list;
    refresh();
}

// Keeping an id once makes collectNodes() cook a node once, however many segments record it.
int CHOP_SegmentState::addRecordedNode(int id)
{
    for (size_t i = 0; i < myNodes.size(); i++)
        if (myNodes[i] == id)
            return int(i);
    myNodes.push_back(id);
    return int(myNodes.size()) - 1;
}

// The list goes first because its collectNodes() empties the id list; in the other order the ids
// of a current segment from elsewhere would be lost. Those nodes are added but not cooked here.
void CHOP_SegmentState::refresh()
{
    if (myList)
        myList->collectNodes();
    if (myCurrent && myCurrent->owner != myList)
        myCurrent->collectNodes();
}

// Records are matched by id or path, so this has to run while the node still has both.
void CHOP_SegmentState::removeNode(OP_Node *node)
{
    if (!node)
        return;
    if (myList)
        myList->removeRecordsOf(node);
    myNodes.erase(std::remove(myNodes.begin(), myNodes.end(),
                              node->getUniqueId()),
                  myNodes.end());
}

// A playing segment wins over the mode and is not tested against time. In MODE_PLAY a negative
// margin switches the time test off; with 0.1, a segment from 2 to 5 answers from 1.9 to 5.1.
// MODE_SEQUENCE leaves the choice to findAt().
CHOP_Segment *CHOP_SegmentState::choose(float time, float margin,
                                        bool usePlaying)
{
    if (usePlaying && myPlaying)
        return myPlaying;
    switch (myMode) {
    case MODE_PLAY:
        if (myCurrent && margin >= 0.0f &&
            !(myCurrent->inTime - margin <= time &&
              time <= myCurrent->getOutTime() + margin))
            return nullptr;
        return myCurrent;
    case MODE_SEQUENCE:
        return myList ? myList->findAt(time) : nullptr;
    default:
        return nullptr;
    }
}

// Writes the node's newest values at the sample for time and fills the samples passed since the
// previous call, so that skipped frames leave no old values behind. The mode is not tested here. 0
// means there was no segment, node or usable record.
int CHOP_SegmentState::record(OP_Node *node, const CL_Clip &clip, float time)
{
    CHOP_Segment *s = myCurrent;
    if (!s || !node)
        return 0;
    CHOP_SegmentData *r = s->findRecord(node, &clip, 1);
    if (!r || !r->clip)
        return 0;
    CL_Clip &c = *r->clip;
    const int length = c.getTrackLength();
    const double at = (double(time) - s->inTime) * c.getRate();
    int p = sampleIndex(at, length);
    // A time whose sample lies outside the segment, before it or after it,
    // writes the segment's last sample.
    if (p < 0 || p >= length)
        p = length - 1;
    if (c.getNumTracks() != clip.getNumTracks()) {
        // The node's channels changed: the record takes them, keeping its
        // length so that the sample lies inside.
        c = clip;
        c.setTrackLength(length, 0);
        c.setStart(0.0f);
    }
    // After a change of mode or segment, the record taken first starts at p, so nothing is filled
    // in from its older position.
    if (myChanged) {
        r->writePosition = p;
        myChanged = 0;
    }
    int w = std::min(std::max(r->writePosition, 0), length - 1);
    // The samples to fill: from 10 to 13 it is 3. Zero rewrites the same sample; a negative step,
    // when time went back, writes nothing and only moves the position.
    const int d = p - w;
    auto *chop = dynamic_cast<CHOP_Node *>(node);
    const bool interpolate = chop && chop->interpolatesWhenRecording();
    const double clipAt = double(time) * clip.getRate();
    // A node time that is no number (a rate that is none, or an infinite
    // one at time 0) locates no sample of the node's clip, and has no
    // integer part: the samples in between then hold its newest one.
    const bool located = !std::isnan(clipAt);
    // The clamp keeps the cast within int, which ends near 2.147e9.
    const int t = located ? int(std::max(std::min(std::trunc(clipAt + 0.5), 2.0e9), -2.0e9)) : 0;
    for (int j = 0; j < c.getNumTracks(); j++) {
        CL_Track &dst = *c.getTrack(j);
        const CL_Track &src = *clip.getTrack(j);
        // Track lengths are tested one by one, because the indices up to p are written without
        // further checks.
        if (dst.getLength() < length || src.getLength() < 1)
            continue;
        const float v = src(src.getLength() - 1);
        if (d == 0) {
            dst(p) = v;
        } else if (d > 0 && interpolate) {
            // A straight line from the last written value: going from 0 at sample 10 to 8 at
            // sample 14 writes 2, 4, 6 and 8. The start value is read before the loop.
            const float a = dst(w);
            for (int k = 1; k <= d; k++)
                dst(w + k) = a + (v - a) * float(k) / float(d);
        } else if (d > 0 && !located) {
            for (int k = 1; k <= d; k++)
                dst(w + k) = v;
        } else if (d > 0) {
            // Straight into the record's samples p - d + 1 .. p (w >= 0,
            // so they lie inside): no scratch copy per frame.
            clip.evaluate(src, float(t - d + 1), float(t),
                          dst.getData() + (p - d + 1), d);
        }
    }
    r->writePosition = p;
    return 1;
}

// The clip still belongs to the record. Its start is moved to the segment's in time so that it can
// be read in project time; record() and applyToPanel() work from inTime and do not depend on it.
const CL_Clip *CHOP_SegmentState::getPlaybackClip(OP_Node *node, float time)
{
    myApplied = 1;
    CHOP_Segment *s = choose(time, 0.1f, true);
    if (!s)
        return nullptr;
    CHOP_SegmentData *r = s->findRecord(node, nullptr, 0);
    if (!r || !r->clip)
        return nullptr;
    r->clip->setStart(s->inTime * r->clip->getRate());
    return r->clip.get();
}

// Ignores the playing segment and applies its own margin of a sixtieth of a second, so 2 to 5
// accepts about 1.983 to 5.017. In MODE_SEQUENCE findAt() has already required an exact hit.
int CHOP_SegmentState::isTimeInSegment(float time)
{
    CHOP_Segment *s = choose(time, -1.0f, false);
    if (!s)
        return 0;
    const float margin = 1.0f / 60.0f;
    return s->inTime - margin <= time && time <= s->getOutTime() + margin;
}

int CHOP_SegmentState::applyToPanel(CHOP_Panel *node, float time)
{
    myApplied = 1;
    if (!node)
        return 0;
    CHOP_Segment *s = choose(time, -1.0f, true);
    if (!s)
        return 0;
    CHOP_SegmentData *r = s->findRecord(node, nullptr, 0);
    if (!r || !r->clip)
        return 0;
    const CL_Clip &c = *r->clip;
    int p = sampleIndex((double(time) - s->inTime) * c.getRate(),
                        c.getTrackLength());
    // A time before the segment shows its first sample and one after it the last, unlike record(),
    // which uses the last for both.
    p = std::min(std::max(p, 0), c.getTrackLength() - 1);
    CL_Clip *out = node->getClip();
    if (out)
        out->setTrackLength(1, 1);
    // Channels beyond the shorter of the two clips are left alone; without an output clip none are
    // set.
    const int n = std::min(c.getNumTracks(), out ? out->getNumTracks() : 0);
    for (int j = n - 1; j >= 0; j--) {
        const CL_Track &t = *c.getTrack(j);
        if (p < t.getLength())
            node->setValueIfChanged(j, t(p));
    }
    node->setValueIfChanged(-1, 0.0f);
    return 1;
}

// Tells whether playback is switched on, not whether a segment is found: MODE_PLAY counts even
// with no current one.
int CHOP_SegmentState::isPlaying()
{
    return myMode == MODE_PLAY || myMode == MODE_SEQUENCE || myPlaying;
}

// A null from the cast is accepted: applyToPanel() then just marks the state as applied.
void CHOP_SegmentState::applyTo(OP_Node *node, float t)
{
    applyToPanel(CHOP_Panel::cast(node), t);
}

// Records the node's own output; a node that is no CHOP or has no clip is skipped.
void CHOP_SegmentState::record(OP_Node *node, float t)
{
    auto *chop = dynamic_cast<CHOP_Node *>(node);
    if (chop && chop->getClip())
        record(node, *chop->getClip(), t);
}

// Both receivers keep a plain pointer, which stays valid because the state is not deleted.
void CHOPinstallSegmentState()
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOPsetSegmentPlayback(&state);
    GADgetLaterParts().segments = &state;
}
