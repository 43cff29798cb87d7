// Speed of name matching, range walks and word splitting.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

// Every third name, starting with the first, gets the "tmp" prefix and the others "geo":
// tmp_channel0, geo_channel1, geo_channel2, tmp_channel3. The mix gives the prefix terms of a
// pattern both kinds of name to work on.
std::vector<std::string>
makeNames(int n)
{
    std::vector<std::string> names;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof(buf), "%s_channel%d", i % 3 ? "geo" : "tmp", i);
        names.push_back(buf);
    }
    return names;
}

void
BM_MultiMatch(benchmark::State &state)
{
    std::vector<std::string> names = makeNames(1000);
    for (auto _ : state) {
        int hits = 0;
        for (const std::string &n : names) {
            // Built inside the timed loop, so the cost of making the string counts along with the
            // match.
            UT_String s(n.c_str());
            hits += s.multiMatch("* ^tmp* geo_chan*1?", 1, ", ");
        }
        benchmark::DoNotOptimize(hits);
    }
    // The 1000 must stay equal to the count given to makeNames, or the reported rate is wrong.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MultiMatch);

// A channel name matched against a list of n plain names (an expanded
// range), walked word by word and looked up in the prepared list.
std::string
plainList(int n)
{
    // Every word starts with "zz" and a space follows each one, the last included. The "c17"
    // looked up by the callers therefore equals no word, whatever n is.
    std::string list;
    for (int i = 0; i < n; ++i)
        list += "zz" + std::to_string(i) + " ";
    return list;
}

void
BM_MultiMatchPlainWalked(benchmark::State &state)
{
    const std::string list = plainList(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(UTmultiMatch("c17", list.c_str(), 1, ", \t\n", nullptr));
}
BENCHMARK(BM_MultiMatchPlainWalked)->Arg(1000)->Arg(262144);

void
BM_MultiMatchPlainPrepared(benchmark::State &state)
{
    const std::string list = plainList(int(state.range(0)));
    UT_MultiMatcher m;
    // Prepared once before the loop, so the timing covers the lookup alone.
    m.set(list.c_str(), 1, ", \t\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(m.match("c17"));
}
BENCHMARK(BM_MultiMatchPlainPrepared)->Arg(1000)->Arg(262144);

void
BM_WildcardManyStars(benchmark::State &state)
{
    // The text is all 'a' and the pattern ends in 'b', so no match exists. A matcher that retried
    // every placement of the twenty stars would blow up as the text grows.
    std::string text(static_cast<size_t>(state.range(0)), 'a');
    std::string pattern;
    for (int i = 0; i < 20; ++i)
        pattern += "*a";
    pattern += "*b";
    for (auto _ : state)
        benchmark::DoNotOptimize(
            UTwildcardMatch(text.c_str(), pattern.c_str(), 1));
}
BENCHMARK(BM_WildcardManyStars)->Arg(64)->Arg(1024)->Arg(8192);

int
countVisit(int, int, void *data)
{
    // The data pointer must be the address of an int, which the caller sets to zero before each
    // walk.
    ++*static_cast<int *>(data);
    return 1;
}

void
BM_TraverseRange(benchmark::State &state)
{
    UT_String pattern("0-99999:2,3");
    for (auto _ : state) {
        int n = 0;
        pattern.traversePattern(100000, &n, countVisit, nullptr);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_TraverseRange);

void
varLookup(const char *, UT_String &value)
{
    // The value holds a space, so substituted text contains a separator character too.
    value = "/some/value with space";
}

void
BM_Parse(benchmark::State &state)
{
    const char *line = "opadd -n geo1 \"$HOME/a b\" 'lit $x' ${PATH}/bin a\\tb";
    char *argv[64];
    for (auto _ : state) {
        UT_String s(line);
        benchmark::DoNotOptimize(s.parse(argv, 64, varLookup, nullptr, nullptr));
    }
}
BENCHMARK(BM_Parse);

void
BM_ExpandArrays(benchmark::State &state)
{
    std::vector<char *> out(4096);
    for (auto _ : state) {
        UT_String s("chan[0-15][xyz]_[0-99:3]_long_suffix_text", 1);
        int n = s.expandArrays(out.data(), 4096);
        // The expanded names are released with free on each pass, and that cost is part of the
        // timing.
        for (int i = 0; i < n; ++i)
            std::free(out[i]);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ExpandArrays);

} // namespace

BENCHMARK_MAIN();
