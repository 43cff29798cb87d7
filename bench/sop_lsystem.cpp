// L-system derivation: the default plant (premise "FFFA", rules A and B of
// the operator) rewritten 7 generations by the engine, beside a plain
// std::string rewrite of the same rules with no parameters, ages, random
// bytes or contexts (the yardstick: the least any rewrite must do). Both
// produce the same string; the engine's buffers are warm after the first
// run, the plain rewrite's two strings too.
#include <benchmark/benchmark.h>

#include <string>

#include "gu/gen/GU_LSystem.h"

namespace {

const char *const theRuleA = "A=!\"[B]////[B]////B";
const char *const theRuleB = "B=&FFFA";

void BM_EngineDefaultPlant(benchmark::State &state)
{
    GU_LSystem ls;
    ls.generations = 7;
    ls.premise = "FFFA";
    ls.addRule(theRuleA);
    ls.addRule(theRuleB);
    for (auto _ : state) {
        const int n = ls.derive(ls.parseRules());
        benchmark::DoNotOptimize(n);
    }
    state.counters["symbols"] = ls.length();
}

void BM_PlainStringRewrite(benchmark::State &state)
{
    const std::string a = "!\"[B]////[B]////B", b = "&FFFA";
    std::string cur, next;
    cur.reserve(1 << 16);
    next.reserve(1 << 16);
    for (auto _ : state) {
        cur = "FFFA";
        for (int g = 0; g < 7; g++) {
            next.clear();
            for (char c : cur) {
                if (c == 'A')
                    next += a;
                else if (c == 'B')
                    next += b;
                else
                    next += c;
            }
            cur.swap(next);
        }
        benchmark::DoNotOptimize(cur.data());
    }
    state.counters["symbols"] = double(cur.size());
}

} // namespace

BENCHMARK(BM_EngineDefaultPlant);
BENCHMARK(BM_PlainStringRewrite);
BENCHMARK_MAIN();
