// CH_TimeGroup: a named set of keys, possibly in many channels, that move in
// time together. A key is a segment and a side: the segment's start key
// (side 0, "in") or its end key (side 1, "out"). Segments remember the group
// of each of their keys, so membership follows a key through edits of the
// segment list.
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>

#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

class CH_Channel;
class CH_Segment;

class CH_TimeGroup {
public:
    // One key of the group (owned by the group).
    struct Member {
        CH_Segment *segment;  // not owned
        uint32_t bits;        // bit 0: the side (0 in, 1 out)
        int side() const { return (int)(bits & 1u); }
    };
    // One channel that holds members, with their number.
    struct ChannelRecord {
        CH_Channel *channel;  // not owned
        int count;
    };

    enum : uint32_t { FLAG_REVERSED = 1 };

    CH_TimeGroup(const char *name, float offset);
    ~CH_TimeGroup();

    CH_TimeGroup(const CH_TimeGroup &) = delete;
    CH_TimeGroup &operator=(const CH_TimeGroup &) = delete;

    const char *getName() const { return myName.buffer(); }
    // The group takes a copy of name (null: no name).
    void setName(const char *name);
    float getOffset() const { return myOffset; }
    // The group's time; one that is not a finite number is refused.
    void setOffset(float offset)
    {
        if (std::isfinite(offset))
            myOffset = offset;
    }
    uint32_t getFlags() const { return myFlags; }

    int getNumMembers() const { return (int)myMembers.count(); }
    const Member *getMember(int i) const;
    int getNumChannelRecords() const { return (int)myChannels.count(); }
    const ChannelRecord *getChannelRecord(int i) const;

    // Every member's segment forgets the group on that member's side; all
    // records are deleted.
    void clear();

    int findKey(CH_Segment *segment, int side, int matchNeighbours) const;
    void addKey(CH_Segment *segment, int side, int setBackPointer,
                int matchNeighbours);
    void removeKey(CH_Segment *segment, int side, int clearBackPointer);
    int findChannel(CH_Channel *channel) const;
    // Appends every channel of the group, from the last record to the first.
    void getChannels(UT_PtrArray &out) const;
    // Reverses the member order, once only.
    void reverseOrder();

    // Moves every member key by dt; returns whether anything moved (1 for a
    // group without members).
    int shift(float dt, int clamp);
    float travelLimit(CH_Segment *segment, int side, float dt) const;
    int moveKey(CH_Segment *segment, int side, float dt, int free);

    void list(std::ostream &os, int brief) const;
    int load(std::istream &is, int binary);

private:
    int isGroupKey(CH_Segment *segment, int side) const;
    // Whether the key next to the segment's key on that side, later or
    // earlier in the channel, is a member whose travel limit that way is
    // no larger than this key's (so that a shift need not scan this one).
    int isCoveredByNextMember(CH_Segment *segment, int side, int later) const;

    UT_String myName;
    float myOffset;
    UT_PtrArray myMembers;
    UT_PtrArray myChannels;
    uint32_t myFlags;
};
