#include "sys/SYS_LargeBlock.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

// The huge page of the x86-64 and arm64 Linux kernels, and the block size
// from which asking for them pays.
constexpr size_t theHugePage = size_t(2) << 20;
constexpr size_t theHugeFrom = 2 * theHugePage;

} // namespace

void *
SYSallocLargeBlock(size_t bytes)
{
    if (bytes < theHugeFrom) {
        void *p = nullptr;
        return posix_memalign(&p, 64, bytes ? bytes : 1) == 0 ? p : nullptr;
    }
    if (bytes > size_t(-1) - theHugePage)
        return nullptr;
    // Whole huge pages, asked for before the first touch: the pages are
    // then made huge as they are first written.
    size_t rounded = (bytes + theHugePage - 1) & ~(theHugePage - 1);
    void *p = nullptr;
    if (posix_memalign(&p, theHugePage, rounded) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // Only advice: a system without huge pages refuses it, and the block
    // serves as it is.
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void
SYSfreeLargeBlock(void *block)
{
    std::free(block);
}
