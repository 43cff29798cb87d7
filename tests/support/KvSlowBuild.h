// How much slower this build runs than a plain one, for the tests that
// wait on a running program: the sanitizer builds define
// KV_SLOW_BUILD_FACTOR (CMakeLists.txt), a plain build runs at 1. Waits
// and deadlines grow by the factor; what a test checks does not change.
#pragma once

#include <chrono>
#include <thread>

#ifndef KV_SLOW_BUILD_FACTOR
#define KV_SLOW_BUILD_FACTOR 1
#endif

namespace kvtest {

constexpr int slowBuildFactor() { return KV_SLOW_BUILD_FACTOR; }

// True in the sanitizer builds.
constexpr bool isSlowBuild() { return KV_SLOW_BUILD_FACTOR > 1; }

// ms of a plain build, in this build.
constexpr int scaledMs(int ms) { return ms * KV_SLOW_BUILD_FACTOR; }

// Calls done() every stepMs until it answers true or ms of a plain build
// (scaled by the factor) have passed; answers whether it did. The
// deadline is on the clock, so a slow done() does not stretch it.
template <class Done>
bool waitUntil(Done done, int ms, int stepMs = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

} // namespace kvtest
