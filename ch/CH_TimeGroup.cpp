// CH_TimeGroup: members, channel records, moving keys and shifting the
// whole group, listing and loading.
#include "ch/CH_TimeGroup.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "util/UT_Endian.h"

namespace {

const float kMinMove = 0.00001f;

float toleranceOf(const CH_Segment *segment)
{
    CH_Channel *ch = segment ? segment->getChannel() : nullptr;
    CH_Manager *m = ch ? ch->getManager() : nullptr;
    if (!m)
        m = CHgetManager();
    return m ? m->getTimeTolerance() : 1.0f / 6000.0f;
}

float keyTime(const CH_Segment *segment, int side)
{
    return side ? segment->getEnd() : segment->getStart();
}

CH_Segment *arrayAfter(CH_Segment *segment)
{
    CH_Channel *ch = segment->getChannel();
    return ch ? ch->segmentAfter(segment) : nullptr;
}

CH_Segment *arrayBefore(CH_Segment *segment)
{
    CH_Channel *ch = segment->getChannel();
    return ch ? ch->segmentBefore(segment) : nullptr;
}

// The path of a channel: each enclosing collection below the root as "/"
// and its name, outermost first, then "/" and the channel's name.
void channelPath(const CH_Channel *channel, std::string &path)
{
    path.clear();
    if (!channel)
        return;
    for (const CH_Collection *c = channel->getCollection();
         c && c->getParent(); c = c->getParent()) {
        const char *name = c->getName().buffer();
        path.insert(0, name ? name : "");
        path.insert(0, "/");
    }
    path += "/";
    const char *name = channel->getName().buffer();
    path += name ? name : "";
}

}  // namespace

CH_TimeGroup::CH_TimeGroup(const char *name, float offset)
    : myName(name, 1), myOffset(0.0f), myFlags(0)
{
    // A time that is not a finite number ("tmgadd -t nan") leaves 0.
    setOffset(offset);
}

CH_TimeGroup::~CH_TimeGroup()
{
    clear();
}

void CH_TimeGroup::setName(const char *name)
{
    if (name)
        myName.assign(name);
    else
        myName.clear();
}

const CH_TimeGroup::Member *CH_TimeGroup::getMember(int i) const
{
    if (i < 0 || (unsigned)i >= myMembers.count())
        return nullptr;
    return (const Member *)myMembers[(unsigned)i];
}

const CH_TimeGroup::ChannelRecord *CH_TimeGroup::getChannelRecord(int i) const
{
    if (i < 0 || (unsigned)i >= myChannels.count())
        return nullptr;
    return (const ChannelRecord *)myChannels[(unsigned)i];
}

void CH_TimeGroup::clear()
{
    for (unsigned i = 0; i < myMembers.count(); ++i) {
        Member *m = (Member *)myMembers[i];
        // Only a back pointer that names this group is cleared.
        if (m->side()) {
            if (m->segment->getOutTimeGroup() == this)
                m->segment->setOutTimeGroup(nullptr, 0);
        } else if (m->segment->getInTimeGroup() == this) {
            m->segment->setInTimeGroup(nullptr, 0);
        }
        delete m;
    }
    myMembers.clear();
    for (unsigned i = 0; i < myChannels.count(); ++i)
        delete (ChannelRecord *)myChannels[i];
    myChannels.clear();
}

int CH_TimeGroup::findKey(CH_Segment *segment, int side,
                          int matchNeighbours) const
{
    if (!segment)
        return -1;
    side = side ? 1 : 0;
    float tol = matchNeighbours ? toleranceOf(segment) : 0.0f;
    float time = keyTime(segment, side);
    for (int i = (int)myMembers.count() - 1; i >= 0; --i) {
        const Member *m = (const Member *)myMembers[(unsigned)i];
        if (m->segment == segment && m->side() == side)
            return i;
        if (matchNeighbours && m->side() != side &&
            m->segment->getChannel() == segment->getChannel() &&
            (m->segment == segment->getNext() ||
             m->segment == segment->getPrev()) &&
            std::fabs(keyTime(m->segment, m->side()) - time) < tol)
            return i;
    }
    return -1;
}

void CH_TimeGroup::addKey(CH_Segment *segment, int side, int setBackPointer,
                          int matchNeighbours)
{
    if (!segment || findKey(segment, side, matchNeighbours) >= 0)
        return;
    side = side ? 1 : 0;

    Member *member = new Member;
    member->segment = segment;
    member->bits = (uint32_t)side;
    // Members of one channel stay in time order.
    CH_Channel *channel = segment->getChannel();
    unsigned at = myMembers.count();
    for (unsigned i = 0; i < myMembers.count(); ++i) {
        const Member *m = (const Member *)myMembers[i];
        if (m->segment->getChannel() == channel &&
            segment->getEnd() - m->segment->getStart() <= 0.00001f) {
            at = i;
            break;
        }
    }
    if (at < myMembers.count())
        myMembers.insertAt(member, at);
    else
        myMembers.append(member);

    if (setBackPointer) {
        if (side)
            segment->setOutTimeGroup(this, 1);
        else
            segment->setInTimeGroup(this, 1);
    }

    int index = findChannel(channel);
    if (index >= 0) {
        ((ChannelRecord *)myChannels[(unsigned)index])->count++;
    } else {
        ChannelRecord *record = new ChannelRecord;
        record->channel = channel;
        record->count = 1;
        myChannels.append(record);
    }
}

void CH_TimeGroup::removeKey(CH_Segment *segment, int side,
                             int clearBackPointer)
{
    int i = findKey(segment, side, 0);
    if (i < 0)
        return;
    side = side ? 1 : 0;
    if (clearBackPointer) {
        if (side) {
            if (segment->getOutTimeGroup() == this)
                segment->setOutTimeGroup(nullptr, 0);
        } else if (segment->getInTimeGroup() == this) {
            segment->setInTimeGroup(nullptr, 0);
        }
    }
    delete (Member *)myMembers[(unsigned)i];
    myMembers.removeIndex((unsigned)i);

    int index = findChannel(segment->getChannel());
    if (index >= 0) {
        ChannelRecord *record = (ChannelRecord *)myChannels[(unsigned)index];
        if (--record->count <= 0) {
            delete record;
            myChannels.removeIndex((unsigned)index);
        }
    }
}

int CH_TimeGroup::findChannel(CH_Channel *channel) const
{
    for (unsigned i = 0; i < myChannels.count(); ++i)
        if (((const ChannelRecord *)myChannels[i])->channel == channel)
            return (int)i;
    return -1;
}

void CH_TimeGroup::getChannels(UT_PtrArray &out) const
{
    for (int i = (int)myChannels.count() - 1; i >= 0; --i)
        out.append(((const ChannelRecord *)myChannels[(unsigned)i])->channel);
}

void CH_TimeGroup::reverseOrder()
{
    if (myFlags & FLAG_REVERSED)
        return;
    unsigned n = myMembers.count();
    for (unsigned i = 0, j = n ? n - 1 : 0; i < j; ++i, --j) {
        void *t = myMembers[i];
        myMembers[i] = myMembers[j];
        myMembers[j] = t;
    }
    myFlags |= FLAG_REVERSED;
}

// Whether the key is a member, as itself or as the same key seen from the
// segment on its other side (a segment's end key is the next one's start
// key). Matching by time alone would take a key two places away for this
// one when the segment between them has no length, and a shift would then
// push keys that are not in the group.
int CH_TimeGroup::isGroupKey(CH_Segment *segment, int side) const
{
    if (findKey(segment, side, 0) >= 0)
        return 1;
    CH_Segment *other = side ? arrayAfter(segment) : arrayBefore(segment);
    return other && findKey(other, side ? 0 : 1, 0) >= 0;
}

int CH_TimeGroup::isCoveredByNextMember(CH_Segment *segment, int side, int later) const
{
    if (!segment)
        return 0;
    // The key after a segment's start is its end, the key before its end
    // is its start; otherwise the neighbour is on the next segment over.
    CH_Segment *holder = segment;
    if (later ? side : !side)
        holder = later ? arrayAfter(segment) : arrayBefore(segment);
    if (!holder || !isGroupKey(holder, later ? 1 : 0))
        return 0;
    // The channel's first key moves earlier without limit, while a scan
    // that reaches it from a later key stops there: that later key keeps
    // its own limit.
    return later || arrayBefore(holder) != nullptr;
}

float CH_TimeGroup::travelLimit(CH_Segment *segment, int side, float dt) const
{
    if (!segment)
        return dt;
    float acc = 0.0f;
    if (dt > 0.0f) {
        // Walk the run of following segments whose start keys move along.
        CH_Segment *cur = segment;
        if (!side)
            acc = segment->getLength();
        while (acc <= dt) {
            CH_Segment *next = arrayAfter(cur);
            if (!next || !isGroupKey(next, 0))
                break;
            acc += next->getLength();
            cur = next;
        }
        if (!isGroupKey(cur, 1) && acc < dt)
            return acc;
        return dt;
    }
    CH_Segment *cur = side ? segment : arrayBefore(segment);
    if (!cur)
        return dt;
    acc -= cur->getLength();
    while (acc >= dt && isGroupKey(cur, 0)) {
        CH_Segment *prev = arrayBefore(cur);
        if (!prev)
            break;
        cur = prev;
        acc -= cur->getLength();
    }
    return acc > dt ? acc : dt;
}

int CH_TimeGroup::moveKey(CH_Segment *segment, int side, float dt, int free)
{
    if (!segment)
        return 0;
    CH_Channel *ch = segment->getChannel();
    if (!ch)
        return 0;
    CH_Segment *other = side ? ch->segmentAfter(segment)
                             : ch->segmentBefore(segment);
    if (other == segment)
        return 0;
    float a = segment->getLength();
    float b = other ? other->getLength() : FLT_MAX;
    if (!free) {
        float lo = side ? -a : -b;
        float hi = side ? b : a;
        if (dt < lo)
            dt = lo;
        if (dt > hi)
            dt = hi;
    }
    if (std::fabs(dt) <= kMinMove)
        return 0;
    if (other) {
        if (side) {
            ch->changeSegmentLength(segment, a + dt, 2, 0);
            float change = segment->getLength() - a;
            ch->changeSegmentLength(other, b - change, 1, 0);
        } else {
            ch->changeSegmentLength(other, b + dt, 2, 0);
            float change = other->getLength() - b;
            ch->changeSegmentLength(segment, a - change, 1, 0);
        }
    } else if (side) {
        ch->changeSegmentLength(segment, a + dt, 2, 0);
    } else {
        ch->setStart(ch->getStart() + dt, 0);
        ch->changeSegmentLength(segment, a - dt, 1, 0);
    }
    return 1;
}

int CH_TimeGroup::shift(float dt, int clamp)
{
    // An amount that is not a finite number (a command's "nan" or "inf")
    // moves nothing, as a tiny one: it would otherwise put keys and the
    // group's time at no time at all.
    if (!std::isfinite(dt) || std::fabs(dt) <= kMinMove)
        return 0;
    unsigned n = myMembers.count();
    if (clamp && n) {
        // No member travels further than dt. A member whose neighbour key
        // in the direction of the shift is a member too travels at least
        // as far as that neighbour (its scan passes through it and adds a
        // segment's length): only the last member of each run is scanned,
        // so that a group of many keys in a row costs one scan a run
        // rather than one the length of the run for every key.
        float limit = dt;
        for (unsigned i = 0; i < n; ++i) {
            const Member *m = (const Member *)myMembers[i];
            if (isCoveredByNextMember(m->segment, m->side(), dt > 0.0f))
                continue;
            float l = travelLimit(m->segment, m->side(), dt);
            if (std::fabs(l) <= kMinMove)
                return 0;
            if (std::fabs(l) < std::fabs(limit))
                limit = l;
        }
        dt = limit;
    }
    int moved = 0;
    // Keys move in the direction of the shift first so that they never
    // pass each other.
    if (dt < 0.0f) {
        for (unsigned i = 0; i < n; ++i) {
            const Member *m = (const Member *)myMembers[i];
            moved |= moveKey(m->segment, m->side(), dt, clamp);
        }
    } else {
        for (int i = (int)n - 1; i >= 0; --i) {
            const Member *m = (const Member *)myMembers[(unsigned)i];
            moved |= moveKey(m->segment, m->side(), dt, clamp);
        }
    }
    if (moved) {
        for (unsigned i = 0; i < myChannels.count(); ++i) {
            CH_Channel *ch = ((ChannelRecord *)myChannels[i])->channel;
            if (ch)
                ch->setChanged(1, CH_EVENT_LENGTH);
        }
    }
    // A sum past the float range is no time: the group's time stays.
    const float offset = myOffset + dt;
    if (std::isfinite(offset))
        myOffset = offset;
    return n ? moved : 1;
}

void CH_TimeGroup::list(std::ostream &os, int brief) const
{
    unsigned n = myMembers.count();
    if (!n)
        return;
    std::string path;
    if (brief) {
        for (unsigned i = 0; i < n; ++i) {
            const Member *m = (const Member *)myMembers[i];
            channelPath(m->segment->getChannel(), path);
            os << "\n" << path;
        }
        os.flush();
        return;
    }
    char buf[256];
    os << "\nKeys:\t\t";
    std::snprintf(buf, sizeof(buf), "%8s %8s %8s %8s %8s %8s\n\t", "Frame",
                  "Time", "Value", "Slope", "Accel", "Function");
    os << buf;
    for (unsigned i = 0; i < n; ++i) {
        const Member *m = (const Member *)myMembers[i];
        CH_Segment *seg = m->segment;
        CH_Channel *ch = seg->getChannel();
        CH_Manager *mgr = ch ? ch->getManager() : nullptr;
        if (!mgr)
            mgr = CHgetManager();
        float fps = mgr ? mgr->getSamplesPerSec() : 60.0f;
        float time = keyTime(seg, m->side()) + (ch ? ch->getStart() : 0.0f);
        float frame = fps * time + 1.0f;
        float value, slope, accel;
        const char *text;
        if (m->side()) {
            value = seg->getOutValue();
            slope = seg->getOutSlope();
            accel = seg->getOutAcceleration();
            CH_Segment *next = ch ? ch->segmentAfter(seg) : nullptr;
            text = next ? next->getExpressionText() : "";
        } else {
            value = seg->getInValue();
            slope = seg->getInSlope();
            accel = seg->getInAcceleration();
            text = seg->getExpressionText();
        }
        channelPath(ch, path);
        std::snprintf(buf, sizeof(buf), "%8g %8g %8g %8g %8g ", frame, time,
                      value, slope, accel);
        os << "\n" << path << "\t" << buf << (text ? text : "");
    }
    os.flush();
}

int CH_TimeGroup::load(std::istream &is, int binary)
{
    clear();
    UT_String name;
    if (!name.load(is, binary, 0))
        return 0;
    setName(name.buffer());
    if (binary) {
        float offset = 0.0f;
        if (!UTread(is, &offset, 1))
            return 0;
        // One that is not a finite number is no time: it reads as 0.
        myOffset = std::isfinite(offset) ? offset : 0.0f;
        return 1;
    }
    // The rest of the line, at most 127 characters.
    char line[128];
    int len = 0;
    while (len < 127) {
        int c = is.get();
        if (c == std::char_traits<char>::eof() || c == '\n')
            break;
        line[len++] = (char)c;
    }
    line[len] = '\0';
    // A number past the float range, or "nan", reads as 0 too.
    const float offset = (float)std::atof(line);
    myOffset = std::isfinite(offset) ? offset : 0.0f;
    is.clear(is.rdstate() & ~std::ios::failbit);
    return is.bad() ? 0 : 1;
}
