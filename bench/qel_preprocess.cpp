// Preprocessing a 2,000-line QEL assembly program, as the reader does
// before it reads the program: plain text, and the same text in a hidden
// section. Also the #if evaluator on its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "qel/QEL_FilteredPreprocessor.h"
#include "qel/QEL_Hidden.h"
#include "qel/QEL_IfExpr.h"
#include "sys/SYS_File.h"
#include "util/UT_FileUtil.h"

namespace {

// A program of declarations, macro uses, comments and conditionals.
std::string benchProgram(int lines)
{
    // Four header lines come ahead of the counted ones. DEBUG is 0 here, so the print in the
    // conditional block is text for the reader to skip.
    std::string text = "# generated\n#define SCALE 2\n#define MADD(d,a,b,c) "
                       "mul@FF d a b\n#define DEBUG 0\n";
    // With 2,000 lines the byte limit is 80,000. The lines average under 20 bytes, so it is i that
    // ends the loop.
    for (int i = 0; text.size() < 40u * unsigned(lines) && i < lines; ++i)
    {
        std::string n = std::to_string(i);
        switch (i % 8)
        {
        case 0: text += "float v" + n + " 1 // a value\n"; break;
        // i is at least 1 here, so i - 1 names the variable the previous line declared: at i = 9,
        // v9 is set from v8.
        case 1: text += "set@FF v" + n + " v" + std::to_string(i - 1) + "\n"; break;
        case 2: text += "MADD(v" + n + ", v" + n + ", SCALE, 0)\n"; break;
        // The block is three lines long, so i goes up by three, two here and one in the loop (3 to
        // 6), and keeps counting lines.
        case 3: text += "#if DEBUG\nprint@S \"x\"\n#endif\n"; i += 2; break;
        case 4: text += "add@FF v" + n + " v" + n + " v1 /* sum */\n"; break;
        case 5: text += "#ifdef SCALE\nmul@FF v" + n + " v" + n + " v2\n#else\n#endif\n"; i += 3; break;
        default: text += "lt@IFF c v" + n + " v0\n"; break;
        }
    }
    return text;
}

// Returns the path even when the file could not be opened; benchRun then reports it when its own
// open fails.
std::string benchWrite(const char *name, const std::string &bytes)
{
    std::string path = std::string(UTgetTempDirectory()) + "/" + name;
    if (FILE *f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void benchRun(benchmark::State &state, const std::string &path)
{
    std::string line;
    for (auto _ : state)
    {
        // Made anew each round, so no macro defined in one pass is left for the next; its setup
        // and the file's opening are part of the time.
        QEL_FilteredPreprocessor pp("sop", "include");
        const char *words[] = {"<internal>", "-h", "-P"};
        pp.setOptions(3, words);
        if (!pp.openFile(path.c_str(), 1))
        {
            state.SkipWithError("cannot open the program");
            break;
        }
        std::size_t n = 0;
        while (pp.getLine(line))
            ++n;
        benchmark::DoNotOptimize(n);
        pp.closeAll();
    }
}

void BM_PreprocessPlain2000(benchmark::State &state)
{
    // Static, because the library may call this function several times while it settles on an
    // iteration count: the file is written once, outside the timing.
    static const std::string path = benchWrite("kv_bench_qel_plain.qel", benchProgram(2000));
    benchRun(state, path);
}
BENCHMARK(BM_PreprocessPlain2000)->Unit(benchmark::kMillisecond);

void BM_PreprocessHidden2000(benchmark::State &state)
{
    static const std::string path = [] {
        std::string text = benchProgram(2000);
        std::ostringstream out;
        {
            // The inner scope ends the writer before out is read, and out outlives it.
            QEL_FilterSource writer;
            writer.setOutput(&out);
            writer.writeLine("#pragma crypt\n");
            std::size_t start = 0;
            while (start < text.size())
            {
                // Each piece keeps its newline: the first runs from 0 to 11, 12 characters, and
                // the next starts at 12. The text must end in a newline, or find would give npos,
                // end + 1 would wrap to 0 and the loop would start over.
                std::size_t end = text.find('\n', start);
                writer.writeLine(text.substr(start, end - start + 1));
                start = end + 1;
            }
            writer.writeLine("#pragma endcrypt\n");
        }
        return benchWrite("kv_bench_qel_hidden.qel", out.str());
    }();
    benchRun(state, path);
}
BENCHMARK(BM_PreprocessHidden2000)->Unit(benchmark::kMillisecond);

void BM_IfExpression(benchmark::State &state)
{
    const std::string body = "7";
    // A null result means the name is not defined. The pointer refers to body, which must outlive
    // the lookup.
    QEL_MacroLookup lookup = [&](const std::string &name) -> const std::string * {
        return name == "A" ? &body : nullptr;
    };
    // With A as 7 the left side is (21 + 16) % 5 = 2, so the whole is true whatever follows the
    // ||.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            QELevaluateIf("(A * 3 + 0x10) % 5 == 2 || defined(B) && !(A < 2)", lookup));
}
BENCHMARK(BM_IfExpression);

} // namespace

BENCHMARK_MAIN();
