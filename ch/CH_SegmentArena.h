// CH_SegmentArena: storage for the segments a channel makes one after
// another (a load or a copy), taken from blocks of several segments instead
// of one heap allocation per segment.
//
// Segments stay individually owned: `delete segment` works the same for a
// segment made in an arena and for one made with plain `new`, wherever the
// segment is by then (another channel, or out of every list). A block is
// freed when the arena has moved past it and the last of its segments is
// deleted. Like the rest of the channel classes, main thread only.
#pragma once

#include <cstddef>

class CH_SegmentArena {
public:
    CH_SegmentArena() = default;
    // Releases the arena's hold on its current block: the block lives on
    // while any of its segments does.
    ~CH_SegmentArena();

    CH_SegmentArena(const CH_SegmentArena &) = delete;
    CH_SegmentArena &operator=(const CH_SegmentArena &) = delete;

    // Storage for one object of size bytes (the segments' operator new).
    // Throws std::bad_alloc when no memory is left, as new does.
    void *allocate(size_t size);

    // Storage for one object outside any block, and the release of storage
    // from either kind (the segments' operator new and delete).
    static void *allocateAlone(size_t size);
    static void release(void *object) noexcept;

    // The most segments one block holds: a segment kept after the rest of
    // its load is deleted keeps at most this many slots alive.
    static constexpr unsigned kMaxBlockSlots = 256;

private:
    struct Block;
    void leaveBlock() noexcept;

    Block *myBlock = nullptr;
    size_t mySlotSize = 0;
    unsigned myUsed = 0;
    unsigned myCapacity = 0;
};
