#include "ch/CH_SegmentArena.h"

#include <cstdlib>
#include <new>

// Every object handed out is preceded by a slot header naming its block
// (null for an object allocated alone), so that release() needs nothing
// but the object's address. A block is its header (the count of holders:
// the live objects in it, plus one while an arena fills it) followed by its
// slots.
struct CH_SegmentArena::Block {
    alignas(std::max_align_t) size_t holders;
};

namespace {

struct alignas(std::max_align_t) SlotHeader {
    void *block;
};
static_assert(sizeof(SlotHeader) % alignof(std::max_align_t) == 0,
              "objects after a slot header must stay aligned");

constexpr unsigned kFirstBlockSlots = 4;

size_t
roundedSlot(size_t size)
{
    const size_t a = alignof(std::max_align_t);
    return sizeof(SlotHeader) + (size + a - 1) / a * a;
}

SlotHeader *
headerOf(void *object)
{
    return reinterpret_cast<SlotHeader *>(static_cast<char *>(object) -
                                          sizeof(SlotHeader));
}

} // namespace

CH_SegmentArena::~CH_SegmentArena()
{
    leaveBlock();
}

void
CH_SegmentArena::leaveBlock() noexcept
{
    if (myBlock && --myBlock->holders == 0)
        std::free(myBlock);
    myBlock = nullptr;
    myUsed = myCapacity = 0;
}

void *
CH_SegmentArena::allocate(size_t size)
{
    // Blocks are made for one object size; another size (never asked for
    // by the segments) is served alone.
    if (mySlotSize && roundedSlot(size) != mySlotSize)
        return allocateAlone(size);
    if (myUsed == myCapacity)
    {
        // Blocks double from a few slots up to the largest, so that a short
        // channel wastes little and a long one allocates rarely.
        unsigned capacity = myCapacity ? myCapacity * 2 : kFirstBlockSlots;
        if (capacity > kMaxBlockSlots)
            capacity = kMaxBlockSlots;
        const size_t slot = roundedSlot(size);
        void *memory = std::malloc(sizeof(Block) + slot * capacity);
        if (!memory)
            throw std::bad_alloc();
        leaveBlock();
        myBlock = new (memory) Block{1};
        mySlotSize = slot;
        myCapacity = capacity;
        myUsed = 0;
    }
    char *slot = reinterpret_cast<char *>(myBlock + 1) + mySlotSize * myUsed++;
    SlotHeader *header = new (slot) SlotHeader{myBlock};
    ++myBlock->holders;
    return header + 1;
}

void *
CH_SegmentArena::allocateAlone(size_t size)
{
    void *memory = std::malloc(sizeof(SlotHeader) + size);
    if (!memory)
        throw std::bad_alloc();
    SlotHeader *header = new (memory) SlotHeader{nullptr};
    return header + 1;
}

void
CH_SegmentArena::release(void *object) noexcept
{
    if (!object)
        return;
    SlotHeader *header = headerOf(object);
    Block *block = static_cast<Block *>(header->block);
    if (!block)
        std::free(header);
    else if (--block->holders == 0)
        std::free(block);
}
