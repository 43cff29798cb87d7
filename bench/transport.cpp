// Per-frame cost of the playback transport outside cooking and drawing:
// one frame is three passes of the UI queue and one advance (the time
// written into the channel manager, "TIME" and the play state), with the
// clock injected so that no sleeping is measured. Beside it: a plain
// clock_nanosleep frame loop's bookkeeping (deadline already passed) and
// SDL2's event loop with three pushed events per frame (when SDL2 is
// there).
#include <benchmark/benchmark.h>

#include "ch/CH_Manager.h"
#include "si/SI_Install.h"
#include "si/SI_Playback.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"

#include <time.h>

#include <memory>

#ifdef KV_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

namespace {

int benchClockMs = 0;
int benchClock(void *) { return benchClockMs; }

void BM_TransportFrame(benchmark::State &state)
{
    SIresetState();
    UI_Queue queue(1024);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    {
        CH_Manager channels(0);
        channels.setFrameCount(1000000);
        channels.setFramesPerSecondKeepFrames(30);
        channels.setPlaybackRange(1, 1000000);
        UI_Value time(0.0f);
        SI_Playback transport(&time, &channels);
        transport.init(nullptr, nullptr);
        transport.setClockSource(benchClock, nullptr);
        transport.play(1);
        for (auto _ : state) {
            benchClockMs += 33;
            queue.deliverPass();
            queue.deliverPass();
            queue.deliverPass();
        }
        // Still playing at the end: every iteration was a frame.
        state.counters["playing"] = transport.getDirection();
        benchmark::DoNotOptimize(transport.getCurrentFrame());
        transport.stop();
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    SIresetState();
}
BENCHMARK(BM_TransportFrame);

void BM_NanosleepLoop(benchmark::State &state)
{
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    double frame = 0;
    for (auto _ : state) {
        // The deadline lies in the past: only the loop's own work counts.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        frame = (now.tv_sec + now.tv_nsec * 1e-9) * 30.0;
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_NanosleepLoop);

#ifdef KV_HAVE_SDL2
void BM_SdlEventLoop(benchmark::State &state)
{
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        state.SkipWithError("SDL_Init failed");
        return;
    }
    const Uint32 type = SDL_RegisterEvents(1);
    double frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; i++) {
            SDL_Event e;
            SDL_zero(e);
            e.type = type;
            SDL_PushEvent(&e);
        }
        SDL_Event e;
        while (SDL_PollEvent(&e))
            benchmark::DoNotOptimize(e.type);
        frame = SDL_GetTicks() * 0.03;
        benchmark::DoNotOptimize(frame);
    }
    SDL_Quit();
}
BENCHMARK(BM_SdlEventLoop);
#endif

} // namespace

BENCHMARK_MAIN();
