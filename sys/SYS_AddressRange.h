// Platform layer: a range of address space reserved at once and given
// memory piece by piece, for an allocator that wants all its blocks in one
// range (so that a block is named by its offset in a few bits).
#pragma once

#include <cstddef>

// Reserves bytes of address space (a multiple of the page), aligned to
// align (a power of two and a multiple of the page): nothing is readable
// in it, and it takes no memory until pieces are committed. Null when the
// system refuses or the arguments are not so.
void *SYSreserveAddressRange(size_t bytes, size_t align);
// Gives [p, p + bytes) of a reserved range memory that reads as zero,
// readable and writable. p and bytes are multiples of the page. false when
// memory is short (nothing changes then).
bool SYScommitAddressRange(void *p, size_t bytes);
// Asks the system to back [p, p + bytes) of a committed piece with huge
// pages as they are first touched (p and bytes whole huge pages): a walk
// over many small blocks of the piece then misses the address cache a few
// hundred times less often. Only advice: a system without huge pages
// serves the piece as it is.
void SYSadviseHugePages(void *p, size_t bytes);
// Gives the memory of [p, p + bytes) back to the system; the piece stays
// reserved and is no longer readable.
void SYSdecommitAddressRange(void *p, size_t bytes);
// The address space the process may map in all (its resource limit),
// SIZE_MAX when unlimited.
size_t SYSaddressSpaceLimit();
