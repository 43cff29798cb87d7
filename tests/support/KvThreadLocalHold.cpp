// Loads the module named by its first argument and has a thread keep a
// heap block in the module's thread-local variable, then ends while that
// thread still runs, so that the leak checker at exit must scan the
// thread's dynamically allocated thread-local block to find the heap
// block. With "leak" as its second argument it also loses a block of 1234
// bytes, which the checker must report (build_ThreadLocalLeakCheckTest).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>

void *volatile theLost = nullptr;
std::atomic<bool> theHeld{false};

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE [leak]\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    using Hold = void (*)(std::size_t);
    const Hold hold = reinterpret_cast<Hold>(dlsym(module, "kvHoldInThreadLocal"));
    if (!hold) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    // The thread never ends: its thread-local block lives until the
    // process is gone.
    std::thread([hold] {
        hold(4321);
        theHeld = true;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    while (!theHeld)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (argc > 2 && std::strcmp(argv[2], "leak") == 0) {
        theLost = std::malloc(1234);
        theLost = nullptr;
    }
    std::printf("held\n");
    return 0;
}
