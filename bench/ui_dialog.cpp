// Parsing of dialog descriptions: about 1 MB of dialogs through the
// table-driven parser alone, through the whole reader (building gadgets
// into throwaway tables), and, when bison was found, through the bison
// parser generated from the same grammar with the same token reader.
#include "ui/UI_DialogParser.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Lexer.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

namespace {

// One dialog of many gadget forms; repeated under fresh names.
const char *const theDialog = R"(
menu@ = { BUTTON; }
main@ = WINDOW "Main" "icon" {
    LAYOUT(vertical%, 3) MARGIN(0.1, 0.05) STRETCH(1, 0) SHRINK(1, 0)
    count@ = SLIDERFIELD integer "Count" 0 10 VALUE(count@v);
    SLIDER 0 1 0.2; SLIDER RANGEVALUE(lo@, hi@);
    FIELD string usemap "Name" SIZE(4, 1); FIELD integer;
    PARM(1, "tx@", 2) float "Translate" 0 10;
    BUTTON push SENDS("go") HELP("Go") LOOKTEXT(push, "Go", center);
    BUTTON repeat SENDS(ALT('o')); BUTTON toggle HELP("t");
    MENUBUTTON menu@ below delayed HELP("m");
    SELECTBUTTON [ "a" "b" "c" ];
    BUTTONSTRIP radio { BUTTON; BUTTON; BUTTON; }
    SWITCHER tight { { BUTTON; } { BUTTON; } }
    b@ = BUTTON SIZE(WIDTH(count@) + 0.2, HEIGHT(count@)) MOVE(1, 2)
        LOOK(indent, line) LOOKOPTION(shifted, 0) VALUE(v1@, v2@);
}
x@ := 3;
)";

// Builds the text on the first call, keeps it in the static string and returns a copy each time.
// Whole dialogs are added until the text reaches 1 MiB, so it ends past that mark by less than one
// dialog.
std::string corpus()
{
    static std::string text;
    if (text.empty())
        for (int i = 0; text.size() < (1u << 20); i++)
        {
            // Each copy's number replaces its @ marks, so count@v becomes count12v in copy 12 and
            // no name repeats between copies. The search resumes where the digits went in, and it
            // ends because digits never contain an @.
            std::string d = theDialog, n = std::to_string(i);
            for (size_t at = d.find('@'); at != std::string::npos;
                 at = d.find('@', at))
                d.replace(at, 1, n);
            text += d;
        }
    return text;
}

// Counts reductions and errors and builds nothing, so the time measured is that of the lexer and
// the parser's tables.
class NoActions : public UI_DialogActions
{
public:
    void reduce(int, UI_DialogSymbol &, UI_DialogSymbol *, int) override
    {
        reductions++;
    }
    void syntaxError(int) override { errors++; }
    long reductions = 0;
    int errors = 0;
};

void BM_DialogParse(benchmark::State &state)
{
    const std::string text = corpus();
    for (auto _ : state)
    {
        UI_Lexer lexer(text.data(), text.size());
        NoActions a;
        UI_DialogParser::parse(lexer, a);
        benchmark::DoNotOptimize(a.reductions);
        if (a.errors)
            state.SkipWithError("the corpus has syntax errors");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(text.size()));
}
BENCHMARK(BM_DialogParse)->Unit(benchmark::kMillisecond);

void BM_DialogReadAndBuild(benchmark::State &state)
{
    const std::string text = corpus();
    // A stream with a null buffer goes bad and drops its output. The old buffer is kept because
    // std::cerr outlives this function and must get it back, which also clears the bad state.
    std::streambuf *errors = std::cerr.rdbuf(nullptr); // notes go nowhere
    UI_Queue queue(1 << 16);
    UI_Manager manager(&queue, nullptr);
    // The manager gets no renderer here, so the scale is set by hand.
    manager.setOffscreenPixelsPerUnit(10);
    for (auto _ : state)
    {
        // Every pass defines the same names again, so each gets a fresh table. The table is
        // destroyed at the end of the loop body, after the clock has resumed, so its teardown is
        // part of the time.
        UI_SymbolTables app("bench");
        UIparseBytesFor(text.data(), text.size(), "bench.ui", &app);
        // Events left by the build are handled off the clock, while the table is still alive.
        state.PauseTiming();
        queue.processEvents(0);
        state.ResumeTiming();
    }
    // Both resets run after the last pass, while the queue and the manager still exist.
    UIresetDialogReader();
    UIresetWidgetFactory();
    std::cerr.rdbuf(errors);
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(text.size()));
}
BENCHMARK(BM_DialogReadAndBuild)->Unit(benchmark::kMillisecond);

} // namespace

#ifdef KV_HAVE_BISON_DIALOG

#include "tests/ui/dialog/dialog_oracle.h"

namespace {
// yylex takes no arguments, so the lexer reaches it through this global. It points to a local of
// the running pass and is valid only during that pass.
UI_Lexer *theBisonLexer = nullptr;
int theBisonErrors = 0;
} // namespace

// Bison reads 0 as the end of input, so a negative code from the lexer ends the parse too.
extern "C" int yylex(void)
{
    int code = theBisonLexer->next().code;
    return code <= 0 ? 0 : code;
}

extern "C" void yyerror(const char *) { theBisonErrors++; }

extern "C" int dialogOracleTrace(FILE *, const char *, ...) { return 0; }

namespace {

void BM_DialogParseBison(benchmark::State &state)
{
    const std::string text = corpus();
    yydebug = 0;
    for (auto _ : state)
    {
        UI_Lexer lexer(text.data(), text.size());
        theBisonLexer = &lexer;
        theBisonErrors = 0;
        benchmark::DoNotOptimize(yyparse());
        // Errors are judged by the count, since yyparse can still return 0 after recovering from
        // one.
        if (theBisonErrors)
            state.SkipWithError("the corpus has syntax errors");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(text.size()));
}
BENCHMARK(BM_DialogParseBison)->Unit(benchmark::kMillisecond);

} // namespace

#endif

BENCHMARK_MAIN();
