// Input records from the input thread's ring to the main loop's listeners,
// beside a lock-free single-producer queue of Boost carrying the same
// records between two threads.
#include "bench/bench_alloc_counter.h"
#include "bench/bench_xvfb.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>
#include <new>
#include <stdlib.h>
#include <thread>


namespace {

// The main loop raises the count while the producer thread reads it to pace itself, hence the
// atomic.
class Counter : public UI_Object
{
public:
    void handleEvent(UI_Event *) override { count++; }
    int interestingEvent(int, const UI_DeviceState *) override { return 1; }
    std::atomic<long> count{0};
};

void BM_InputRingToMainLoop(benchmark::State &state)
{
    // The benchmark library may call this function several times while it settles the iteration
    // count. Being static, the server and the renderer below are set up once and shared by those
    // calls.
    static BenchXvfb x; // ended at exit
    if (!x.ok())
    {
        state.SkipWithError("no X server");
        return;
    }
    static RE_OGLRender *render = nullptr;
    if (!render)
    {
        render = new RE_OGLRender(nullptr);
        render->makeAppRender();
    }
    UI_Queue queue(0);
    UI_Object::setGlobals(nullptr, &queue, render);
    Counter listener;
    queue.addListener(&listener);
    queue.changeTextEntryCount(1);
    NT_EventGenerator gen;
    queue.addGenerator(&gen);
    NT_GeneratorThread *t = gen.getInputThread();
    const long perRound = 100000;
    long allocs = 0;
    for (auto _ : state)
    {
        // This must come before the producer starts. With the last round's 100000 left in place,
        // the delivery loop would end at once and the producer's lead would come out negative, so
        // it would never wait.
        listener.count = 0;
        long before = kvbench::allocations().load();
        // The producer keeps at most 4000 records ahead of the listener,
        // as a stream of real input would: the loop moves every waiting
        // record into its own ring before it delivers.
        std::thread producer(
            [t, perRound, &listener]()
            {
                UI_DeviceState s(UI_KEY_A);
                for (long i = 0; i < perRound; i++)
                {
                    // With nothing delivered yet, record 4000 still goes out and record 4001 waits
                    // until the count reaches 1.
                    while (i - listener.count > 4000)
                        std::this_thread::yield();
                    s.value = int(i);
                    t->queueEvent(UI_KEYOTHER, s);
                }
            });
        // The round ends on records delivered, not queued, so the loop finishes only if each
        // record reaches the listener as an event of its own.
        while (listener.count < perRound)
        {
            if (!queue.pollGenerators())
                std::this_thread::yield();
            // Runs even when the poll brought nothing, as records from an earlier poll may still
            // be waiting.
            queue.deliverPass();
        }
        producer.join();
        allocs += kvbench::allocations().load() - before - 1; // the producer thread itself
    }
    state.SetItemsProcessed(state.iterations() * perRound);
    state.counters["allocs/event"] =
        double(allocs) / double(state.iterations() * perRound);
    // The generator and the listener are declared after the queue and so are destroyed before it;
    // they are taken off first so that it holds no pointer to either. The globals are cleared
    // because the queue is a local too.
    queue.removeGenerator(&gen);
    queue.removeListener(&listener);
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}
// Real time is used because the work is spread over two threads, and the main thread's CPU time
// would leave out the producer's share.
BENCHMARK(BM_InputRingToMainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoostSpscQueue(benchmark::State &state)
{
    // Static, so the producer's lambda can use it without capturing it. Each round pops as many
    // records as it pushes, so the next one starts with an empty queue.
    static boost::lockfree::spsc_queue<UI_DeviceState,
                                       boost::lockfree::capacity<10240>> q;
    const long perRound = 100000;
    for (auto _ : state)
    {
        std::thread producer(
            [perRound]()
            {
                UI_DeviceState s(UI_KEY_A);
                for (long i = 0; i < perRound; i++)
                {
                    s.value = int(i);
                    // A push fails when the queue is full; the same record is tried again, so none
                    // is lost.
                    while (!q.push(s))
                        std::this_thread::yield();
                }
            });
        long got = 0;
        UI_DeviceState s;
        while (got < perRound)
        {
            if (q.pop(s))
            {
                benchmark::DoNotOptimize(s.value);
                got++;
            }
            else
                std::this_thread::yield();
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * perRound);
}
BENCHMARK(BM_BoostSpscQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
