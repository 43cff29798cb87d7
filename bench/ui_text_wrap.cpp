// Wrapping long texts in a text look (as a synth's label or text display
// can hand it any length): the wrap itself, the preferred size (which
// wraps at growing widths until no word splits) and the placement of the
// wrapped lines in a box, at 1 KB, 100 KB and 1 MB of one word and of
// words. No public library wraps at per-byte pixel widths with these
// rules; beside them stands a plain greedy wrap written here (break at the
// last blank, else split the word), one pass recording the breaks, which
// marks what linear time costs for the same texts.
#include "tests/support/KvFixedFont.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// The screen is the manager's default, 1280 pixels wide; every byte of
// the texts is 6 pixels wide.
using FixedFont = KvFixedFont;

const int theWidth = 200;

// range(0): bytes; range(1): 1 for one word, 0 for words of 1 to 9
// letters between single blanks, 2 for such words ending in a word of 300
// letters (wider than the screen: every width of the preferred size's
// search splits it).
std::string makeText(size_t bytes, int kind)
{
    std::string s;
    s.reserve(bytes);
    unsigned seed = 12345;
    const bool oneWord = kind == 1;
    const size_t wordsEnd = kind == 2 && bytes > 301 ? bytes - 301 : bytes;
    while (s.size() < wordsEnd)
    {
        if (oneWord)
        {
            s.push_back(char('a' + s.size() % 26));
            continue;
        }
        seed = seed * 1103515245u + 12345u;
        const size_t n = 1 + (seed >> 16) % 9;
        for (size_t k = 0; k < n && s.size() < wordsEnd; k++)
            s.push_back(char('a' + k));
        if (s.size() < wordsEnd)
            s.push_back(' ');
    }
    if (s.size() < bytes)
        s.push_back(' ');
    while (s.size() < bytes)
        s.push_back('w');
    return s;
}

struct Setup
{
    UI_Manager manager{nullptr, nullptr};
    FixedFont font;
    UI_Text look{nullptr, UI_JUSTIFY_LEFT};
    std::string text;
    Setup(const benchmark::State &state)
        : text(makeText(size_t(state.range(0)), int(state.range(1))))
    {
        manager.setOffscreenPixelsPerUnit(20);
        look.setFont(&font);
    }
};

void sizes(benchmark::internal::Benchmark *b)
{
    for (long bytes : {1L << 10, 100L << 10, 1L << 20})
        for (long kind : {1L, 0L, 2L})
            b->Args({bytes, kind});
}

void BM_TextWrap(benchmark::State &state)
{
    Setup s(state);
    std::string copy;
    int lines = 0;
    for (auto _ : state)
    {
        copy = s.text;
        s.look.wrapText(copy, theWidth, &lines);
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["lines"] = lines;
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextWrap)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The yardstick: greedy breaks at the last blank of a line, else before
// the character that reaches the width; one pass, breaks recorded.
void BM_PlainGreedyWrap(benchmark::State &state)
{
    Setup s(state);
    std::vector<size_t> breaks;
    for (auto _ : state)
    {
        breaks.clear();
        const std::string &t = s.text;
        size_t start = 0, blank = std::string::npos;
        int run = 0;
        for (size_t i = 0; i < t.size(); i++)
        {
            if (t[i] == ' ')
                blank = i;
            run += s.font.getCharWidth(t[i]);
            if (run >= theWidth && i > start)
            {
                if (blank != std::string::npos && blank > start)
                    start = blank + 1;
                else
                    start = i;
                breaks.push_back(start);
                blank = std::string::npos;
                run = 0;
                for (size_t k = start; k <= i; k++)
                    run += s.font.getCharWidth(t[k]);
            }
        }
        benchmark::DoNotOptimize(breaks.data());
    }
    state.counters["lines"] = double(breaks.size() + 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainGreedyWrap)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_TextPreferredSize(benchmark::State &state)
{
    Setup s(state);
    s.look.setText(s.text.c_str());
    float w = 0, h = 0;
    for (auto _ : state)
    {
        s.look.getPreferredSize(nullptr, &w, &h);
        benchmark::DoNotOptimize(w);
    }
    state.counters["height_units"] = h;
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextPreferredSize)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_TextLayoutInBox(benchmark::State &state)
{
    Setup s(state);
    std::vector<UI_TextPiece> pieces;
    for (auto _ : state)
    {
        s.look.layoutText(nullptr, 0, 0, theWidth, 400, s.text.c_str(),
                          pieces);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["pieces"] = double(pieces.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextLayoutInBox)->Apply(sizes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
