// Platform layer: large blocks of memory that are read at random, such as
// the records and nodes of a search tree over millions of items. A block
// of a few megabytes or more is aligned to the system's huge page and asked
// to be backed by huge pages, so that random reads over it seldom miss in
// the address translation cache; smaller blocks are plain aligned memory.
// Where the system gives no huge pages the block serves the same.
#pragma once

#include <cstddef>
#include <new>

// A block of at least bytes (zero bytes give a valid, empty block),
// aligned to 64 bytes at least; null when memory is short. Its contents
// are not set.
void *SYSallocLargeBlock(size_t bytes);
// Gives back a block from SYSallocLargeBlock (null is allowed).
void SYSfreeLargeBlock(void *block);

// The allocator of a container held in large blocks.
template <typename T>
struct SYS_LargeBlockAllocator {
    using value_type = T;
    static_assert(alignof(T) <= 64, "large blocks are aligned to 64 bytes");

    SYS_LargeBlockAllocator() = default;
    template <typename U>
    SYS_LargeBlockAllocator(const SYS_LargeBlockAllocator<U> &)
    {
    }
    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void *p = SYSallocLargeBlock(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { SYSfreeLargeBlock(p); }
    template <typename U>
    bool operator==(const SYS_LargeBlockAllocator<U> &) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const SYS_LargeBlockAllocator<U> &) const
    {
        return false;
    }
};
