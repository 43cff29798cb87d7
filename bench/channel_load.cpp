// Loading long channels: 100,000 segments in the text form (about 4 MB)
// and in the binary form. The yardstick reads the same numbers of the text
// form with strtof alone, the least any reader of that text has to do.
// Both sides are timed alike: warm (BM_ChannelLoadText beside
// BM_StrtofOverTheText, repeated runs over the same text in one process)
// and cold (the ...First rows, one run each in a process of its own, run
// alone with --benchmark_filter: the first pass of the process over the
// text, into memory it never used before).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Install.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR.h"
#include "io/UT_IMemStream.h"
#include "util/UT_ErrorManager.h"

namespace {

CH_Manager *
manager()
{
    static CH_Manager *m = nullptr;
    if (!m)
    {
        CHinstall();
        m = new CH_Manager(1);
        m->makeCurrent();
    }
    return m;
}

std::string
textChannel(int n)
{
    std::string out = "{\n    lefttype = hold  righttype = hold\n";
    char line[128];
    for (int i = 0; i < n; i++)
    {
        snprintf(line, sizeof(line),
                 "    segment { length = 0.01  value = %d %d  expr = linear() }\n",
                 i % 7, (i + 1) % 7);
        out += line;
    }
    return out + "}\n";
}

// Keys as a saved animation has them: values, slopes and accelerations of
// every kind of length (6 and 9 significant digits, signs, exponents) on
// bezier segments.
std::string
keyedTextChannel(int n)
{
    std::string out = "{\n    lefttype = hold  righttype = hold\n";
    char line[256];
    uint32_t state = 1u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) / (double)(1u << 24) - 0.5;
    };
    for (int i = 0; i < n; i++)
    {
        snprintf(line, sizeof(line),
                 "    segment { length = %g  value = %g %g  slope = %.9g %.9g"
                 "  accel = %g %g  expr = bezier() }\n",
                 0.25 + 0.125 * (i % 5), 100.0 * next(), 100.0 * next(),
                 1000.0 * next(), next() * 1e-5, 1.0 + next(), 1.0 + next());
        out += line;
    }
    return out + "}\n";
}

std::string
be32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = char(v >> (24 - 8 * i));
    return s;
}

std::string
packet(int cls, int code, const std::string &body)
{
    return be32(uint32_t(8 + body.size())) + char(cls >> 8) + char(cls) +
           char(code >> 8) + char(code) + body;
}

std::string
f32(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return be32(u);
}

// Raw segments of no samples: the smallest binary segment.
std::string
binaryChannel(int n)
{
    const int SEG = 6, CHN = 7;
    std::string seg = packet(SEG, 17, f32(0.01f)) + packet(SEG, 0, "");
    std::string segs = be32(uint32_t(n));
    segs.reserve(segs.size() + seg.size() * size_t(n));
    for (int i = 0; i < n; i++)
        segs += seg;
    return packet(CHN, 1, segs) + packet(CHN, 0, "");
}

void
load(benchmark::State &state, const std::string &data, int binary)
{
    manager();
    for (auto _ : state)
    {
        CH_Collection collection(manager());
        CH_Channel *channel = collection.addChannel("tx");
        // Read in place, as the strtof yardstick does: copying 4 MB into a
        // string stream each time would measure the copy and its page faults.
        UT_IMemStream is(data.data(), data.size());
        UTgetErrorManager()->clearErrors();
        if (!channel->load(is, binary))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(channel->getLength());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

void
BM_ChannelLoadText(benchmark::State &state)
{
    load(state, textChannel(int(state.range(0))), 0);
}
BENCHMARK(BM_ChannelLoadText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first load of a process, alone: run this row by itself in a fresh
// process (--benchmark_filter=First) to see the load into memory the
// process never used before.
void
BM_ChannelLoadTextFirst(benchmark::State &state)
{
    load(state, textChannel(int(state.range(0))), 0);
}
BENCHMARK(BM_ChannelLoadTextFirst)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void
BM_ChannelLoadTextKeys(benchmark::State &state)
{
    load(state, keyedTextChannel(int(state.range(0))), 0);
}
BENCHMARK(BM_ChannelLoadTextKeys)->Arg(100000)->Unit(benchmark::kMillisecond);

void
BM_ChannelLoadBinary(benchmark::State &state)
{
    load(state, binaryChannel(int(state.range(0))), 1);
}
BENCHMARK(BM_ChannelLoadBinary)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Yardstick: every number of the text form read with strtof.
void
strtofOver(benchmark::State &state, const std::string &text)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        const char *p = text.c_str();
        while (*p)
        {
            if ((*p >= '0' && *p <= '9') || *p == '.')
            {
                char *end;
                sum += std::strtof(p, &end);
                p = end;
            }
            else
                p++;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void
BM_StrtofOverTheText(benchmark::State &state)
{
    strtofOver(state, textChannel(int(state.range(0))));
}
BENCHMARK(BM_StrtofOverTheText)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The yardstick of BM_ChannelLoadTextFirst: one run in a fresh process.
void
BM_StrtofOverTheTextFirst(benchmark::State &state)
{
    strtofOver(state, textChannel(int(state.range(0))));
}
BENCHMARK(BM_StrtofOverTheTextFirst)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void
BM_StrtofOverTheTextKeys(benchmark::State &state)
{
    strtofOver(state, keyedTextChannel(int(state.range(0))));
}
BENCHMARK(BM_StrtofOverTheTextKeys)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
