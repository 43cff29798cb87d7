// A command-language loop of 100,000 iterations with set, arithmetic in
// back quotes and if, next to the same loop run by Tcl 8.6 when its
// library is installed. Both report lines of the loop body per second.
#include "ch/CH_Install.h"
#include "cmd/CMD_Install.h"
#include "cmd/CMD_Manager.h"

#include <benchmark/benchmark.h>

#include <sstream>

#ifdef KV_HAVE_TCL
#include <tcl.h>
#endif

namespace {

const int theIterations = 100000;
// Lines of the loop body that are read on every iteration.
const int theBodyLines = 4;

const char *const theScript[] = {
    "set n = 0",
    "for i = 1 to 100000",
    "set n = `$n + $i % 7`",
    "if $n > 1000",
    "set n = 0",
    "endif",
    "end",
    nullptr};

void
BM_CommandLoop(benchmark::State &state)
{
    std::ostringstream out, err;
    CHinstall();
    CMDinstall();
    CMD_Manager mgr("kelvo");
    mgr.makeCurrent();
    mgr.setOutputStream(&out);
    mgr.setErrorStream(&err);
    for (auto _ : state) {
        for (const char *const *line = theScript; *line; ++line)
            mgr.execute(*line);
    }
    if (!err.str().empty())
        state.SkipWithError(err.str().c_str());
    state.counters["lines/s"] = benchmark::Counter(
        (double)state.iterations() * theIterations * theBodyLines,
        benchmark::Counter::kIsRate);
    CH_Manager::clearCurrent();
}
BENCHMARK(BM_CommandLoop)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_TCL
void
BM_TclLoop(benchmark::State &state)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    const char *script =
        "set n 0\n"
        "for {set i 1} {$i <= 100000} {incr i} {\n"
        "  set n [expr {$n + $i % 7}]\n"
        "  if {$n > 1000} {\n"
        "    set n 0\n"
        "  }\n"
        "}\n";
    for (auto _ : state) {
        if (Tcl_Eval(interp, script) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(
        (double)state.iterations() * theIterations * theBodyLines,
        benchmark::Counter::kIsRate);
    Tcl_DeleteInterp(interp);
}
BENCHMARK(BM_TclLoop)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
