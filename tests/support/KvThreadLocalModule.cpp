// A loadable module with a thread-local variable of its own: a program
// that loads it reaches the variable through the dynamic linker's
// __tls_get_addr, which gives each thread a block of its own, allocated
// on the thread's first use (build_ThreadLocalLeakCheckTest).
#include <cstddef>
#include <cstdlib>

thread_local void *kvThreadLocalHeld = nullptr;

// Keeps a heap block of n bytes in the calling thread's variable, its only
// reference.
extern "C" void kvHoldInThreadLocal(std::size_t n)
{
    kvThreadLocalHeld = std::malloc(n);
}
