// The print group: the formatter's conversions, widths and tuples, and
// printf, sprintf and cout over masked runs.
#include "tests/qel/QEL_LibHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_State.h"
#include "tests/support/KvTestSupport.h"

using namespace qellibtest;

namespace {

class QEL_LibPrintTest : public ::testing::Test {
protected:
    // Runs the call with its output going to out.
    int run(OpCall &call)
    {
        call.instance().setPrintStream(&out);
        return call.run();
    }
    std::ostringstream out;
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};

// A value of the formatter's argument list.
struct Val {
    int type;
    std::vector<float> f;
    int32_t i = 0;
    std::string s;
    const void *ptr() const
    {
        return type == QEL_TYPE_INT ? static_cast<const void *>(&i)
               : type == QEL_TYPE_STRING ? static_cast<const void *>(s.c_str())
                                         : static_cast<const void *>(f.data());
    }
};
Val fv(std::vector<float> f, int type) { return Val{type, std::move(f), 0, ""}; }
Val iv(int32_t i) { return Val{QEL_TYPE_INT, {}, i, ""}; }
Val sv(const char *s) { return Val{QEL_TYPE_STRING, {}, 0, s}; }

std::string format(const char *fmt, const std::vector<Val> &vals)
{
    std::vector<const void *> ptrs;
    std::vector<int> types;
    for (const Val &v : vals) {
        ptrs.push_back(v.ptr());
        types.push_back(v.type);
    }
    return QELformatText(fmt, (int)vals.size(), ptrs.data(), types.data());
}

TEST(QEL_LibFormatTest, Conversions)
{
    const std::vector<float> id3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<float> id4(16, 0);
    id4[0] = id4[5] = id4[10] = id4[15] = 1;
    struct Case {
        const char *fmt;
        std::vector<Val> vals;
        std::string want;
    };
    const Case cases[] = {
        {"P=%g n=%d %s!", {fv({1, 2.5f, 3}, QEL_TYPE_VECTOR), iv(7), sv("ab")}, "P={1,2.5,3} n=7 ab!"},
        {"%5.2f", {fv({1.5f}, QEL_TYPE_FLOAT)}, ".2f"},
        {"100%%", {}, "100%"},
        {"%*d", {iv(6), iv(42)}, "    42"},
        {"%*d", {fv({6.9f}, QEL_TYPE_FLOAT), iv(42)}, "    42"},
        {"%d %d %d", {iv(1), iv(2)}, "1 2 2"},
        {"%g", {fv(id3, QEL_TYPE_MATRIX3)}, "{1,0,0 0,1,0 0,0,1}"},
        {"%g", {fv(id4, QEL_TYPE_MATRIX)}, "{1,0,0,0 0,1,0,0 0,0,1,0 0,0,0,1}"},
        {"%g", {fv({1, 2, 3, 4}, QEL_TYPE_VECTOR4)}, "{1,2,3,4}"},
        {"%8s|", {sv("abc")}, "     abc|"},
        {"%f %x %X", {fv({0.5f}, QEL_TYPE_FLOAT), iv(255)}, "0.500000 ff ff"},
        {"%3g", {fv({1, 2, 3}, QEL_TYPE_VECTOR)}, "{  1,  2,  3}"},
        // A format ending after "%", a width or "*" ends there.
        {"a%", {iv(1)}, "a"},
        {"a%12", {iv(1)}, "a"},
        {"a%*", {iv(1)}, "a"},
        // A conversion without an argument prints nothing.
        {"[%d]", {}, "[]"},
        {"[%*d]", {iv(3)}, "[]"},
        {nullptr, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmt ? c.fmt : "(null)");
        EXPECT_EQ(format(c.fmt, c.vals), c.want);
    }
    // Numbers use at most 500 columns; a string is padded to its whole
    // width, but the padding counts toward the formatter's bound of 1 MiB:
    // a synth's format such as "%2000000000s" would otherwise write 2 GB of
    // spaces from one instruction.
    EXPECT_EQ(format("%1000d", {iv(1)}).size(), 500u);
    EXPECT_EQ(format("%1000s|", {sv("abc")}), std::string(997, ' ') + "abc|");
    EXPECT_EQ(format("%*s", {iv(2000), sv("x")}), std::string(1999, ' ') + "x");
    EXPECT_EQ(format("%99999999999s", {sv("x")}).size(), (size_t)1 << 20);
    EXPECT_EQ(format("%-5d", {iv(1)}), "-5d");
}

// A stream that keeps each write it receives apart, so that the test sees
// where the output buffer was written out.
class ChunkStream : public std::streambuf {
public:
    std::vector<std::string> chunks;
    std::string all() const
    {
        std::string t;
        for (const std::string &c : chunks)
            t += c;
        return t;
    }

protected:
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        chunks.emplace_back(s, (size_t)n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            chunks.emplace_back(1, traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
};

std::vector<size_t> sizesOf(const std::vector<std::string> &chunks)
{
    std::vector<size_t> sizes;
    for (const std::string &c : chunks)
        sizes.push_back(c.size());
    return sizes;
}

// The output buffer holds 4096 bytes. A text is held until the next one
// would bring the count to 4096; then the buffer is written out first. A
// text of 4096 bytes or more goes straight to the stream after the buffer.
// One character is held until count + 1 would reach 4096. The sizes below
// are worked by hand from those rules.
TEST(QEL_PrintBufferTest, WritesOutWhenTheNextTextWouldFillIt)
{
    struct Case {
        const char *name;
        std::vector<int> texts; // lengths appended by QELprintText
        std::vector<size_t> beforeFlush, afterFlush;
    };
    const Case cases[] = {
        {"4095 bytes stay held", {4000, 95}, {}, {4095}},
        {"the text that reaches 4096 writes out first", {4000, 96}, {4000}, {4000, 96}},
        {"a long text goes straight", {5000}, {5000}, {5000}},
        {"after what was held", {10, 4096}, {10, 4096}, {10, 4096}},
        {"each text that would fill it writes out the one before", {1, 4095, 4095}, {1, 4095},
         {1, 4095, 4095}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChunkStream buf;
        std::ostream out(&buf);
        std::string want;
        char letter = 'a';
        for (int n : c.texts) {
            const std::string t((size_t)n, letter++);
            want += t;
            QELprintText(out, t.data(), n);
        }
        EXPECT_EQ(sizesOf(buf.chunks), c.beforeFlush);
        QELflushPrintBuffer(out);
        EXPECT_EQ(sizesOf(buf.chunks), c.afterFlush);
        EXPECT_EQ(buf.all(), want);
        QELflushPrintBuffer(out);
        EXPECT_EQ(sizesOf(buf.chunks), c.afterFlush);
    }

    // The formatter appends plain characters one by one: 4095 of them fill
    // the buffer, the 4096th writes it out first; the end writes out the
    // rest. An empty or null format only writes out what is held.
    for (size_t n : {4095u, 4096u, 9000u}) {
        SCOPED_TRACE(n);
        ChunkStream buf;
        std::ostream out(&buf);
        const std::string fmt(n, 'q');
        QELformat(out, fmt.c_str(), 0, nullptr, nullptr);
        std::vector<size_t> want;
        for (size_t left = n; left; left -= std::min<size_t>(left, 4095))
            want.push_back(std::min<size_t>(left, 4095));
        EXPECT_EQ(sizesOf(buf.chunks), want);
    }
    for (const char *fmt : {"", static_cast<const char *>(nullptr)}) {
        ChunkStream buf;
        std::ostream out(&buf);
        QELprintText(out, "ab", 2);
        QELformat(out, fmt, 0, nullptr, nullptr);
        EXPECT_EQ(buf.chunks, std::vector<std::string>{"ab"});
    }
}

// The number and tuple printers, with the width rule: 1 .. 500 columns, a
// larger width counts as 500, 0 or less prints without a width. Expected
// texts are C's printf conversions worked by hand.
TEST(QEL_PrintBufferTest, NumbersAndTuples)
{
    const float id3[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float id4[16] = {};
    id4[0] = id4[5] = id4[10] = id4[15] = 1;
    const float v3[] = {1, 2.5f, -3};
    struct Case {
        const char *name;
        std::function<void(std::ostream &)> print;
        std::string want;
    };
    const Case cases[] = {
        {"int, no width", [](std::ostream &o) { QELprintInt(o, 0, -42); }, "-42"},
        {"int, negative width", [](std::ostream &o) { QELprintInt(o, -7, 42); }, "42"},
        {"int, width 5", [](std::ostream &o) { QELprintInt(o, 5, 42); }, "   42"},
        {"int, width 1000", [](std::ostream &o) { QELprintInt(o, 1000, 7); },
         std::string(499, ' ') + "7"},
        {"fixed", [](std::ostream &o) { QELprintFloatF(o, 0, 0.5f); }, "0.500000"},
        {"fixed, width 10", [](std::ostream &o) { QELprintFloatF(o, 10, -1.25f); }, " -1.250000"},
        {"general", [](std::ostream &o) { QELprintFloatG(o, 0, 1e20f); }, "1e+20"},
        {"general, width 6", [](std::ostream &o) { QELprintFloatG(o, 6, 0.25f); }, "  0.25"},
        {"general, width 501", [](std::ostream &o) { QELprintFloatG(o, 501, 1.5f); },
         std::string(497, ' ') + "1.5"},
        {"vector", [&](std::ostream &o) { QELprintTuple(o, 0, v3, 3); }, "{1,2.5,-3}"},
        {"vector, width 4", [&](std::ostream &o) { QELprintTuple(o, 4, v3, 3); },
         "{   1, 2.5,  -3}"},
        {"matrix3 rows of three", [&](std::ostream &o) { QELprintTuple(o, 0, id3, 9); },
         "{1,0,0 0,1,0 0,0,1}"},
        {"matrix rows of four", [&](std::ostream &o) { QELprintTuple(o, 0, id4, 16); },
         "{1,0,0,0 0,1,0,0 0,0,1,0 0,0,0,1}"},
        {"no components", [&](std::ostream &o) { QELprintTuple(o, 0, v3, 0); }, "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        c.print(out);
        // Appended to the buffer: nothing reaches the stream until it is
        // written out.
        EXPECT_EQ(out.str(), "");
        QELflushPrintBuffer(out);
        EXPECT_EQ(out.str(), c.want);
    }
}

std::string hexOf(const std::string &text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Random formats over every kind of conversion, width, stray character and
// ending, with random values, against a Python transcription of the
// formatter (tests/qel/print_format_ref.py).
TEST(QEL_LibFormatTest, RandomFormatsMatchTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const char *pieces[] = {"%d", "%g", "%f", "%x", "%s", "%*d", "%*g", "%3g", "%12s", "%05d",
                            "%%", "%.", "%-", "%l", "%e", "%C", "%P", "%X", "%F", "%7f",
                            "%600d", "%*s", "ab", " ", "=", "{", "%D", "%p"};
    const char *endings[] = {"", "%", "%1", "%*", "x"};
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> piece(0, int(sizeof(pieces) / sizeof(*pieces)) - 1),
        ending(0, 4), count(0, 4), kind(0, 6), small(-40, 40), big(-2000000, 2000000);
    std::uniform_real_distribution<float> real(-1e4f, 1e4f);
    kvtest::ScratchDir dir;
    std::ostringstream in;
    in.precision(17);
    std::vector<std::string> got;
    for (int n = 0; n < 400; n++) {
        std::string fmt;
        for (int k = count(rng) + 1; k > 0; k--)
            fmt += pieces[piece(rng)];
        fmt += endings[ending(rng)];
        std::vector<Val> vals;
        for (int k = count(rng); k > 0; k--) {
            const int c = kind(rng);
            auto floats = [&](int m) {
                std::vector<float> f;
                for (int j = 0; j < m; j++)
                    f.push_back(j % 3 ? float(small(rng)) / 8 : real(rng));
                return f;
            };
            if (c == 0)
                vals.push_back(iv(k % 2 ? small(rng) : big(rng)));
            else if (c == 1)
                vals.push_back(sv(k % 2 ? "ab" : "word"));
            else if (c == 2)
                vals.push_back(fv(floats(1), QEL_TYPE_FLOAT));
            else if (c == 3)
                vals.push_back(fv(floats(3), QEL_TYPE_VECTOR));
            else if (c == 4)
                vals.push_back(fv(floats(4), QEL_TYPE_VECTOR4));
            else if (c == 5)
                vals.push_back(fv(floats(9), QEL_TYPE_MATRIX3));
            else
                vals.push_back(fv(floats(16), QEL_TYPE_MATRIX));
        }
        in << 'x' << hexOf(fmt);
        for (const Val &v : vals) {
            if (v.type == QEL_TYPE_INT) {
                in << " i:" << v.i;
                continue;
            }
            if (v.type == QEL_TYPE_STRING) {
                in << " s:" << hexOf(v.s);
                continue;
            }
            in << ' '
               << (v.type == QEL_TYPE_FLOAT    ? "f"
                   : v.type == QEL_TYPE_VECTOR ? "v"
                   : v.type == QEL_TYPE_VECTOR4 ? "v4"
                   : v.type == QEL_TYPE_MATRIX3 ? "m3"
                                                : "m")
               << ':';
            for (size_t j = 0; j < v.f.size(); j++)
                in << (j ? "," : "") << double(v.f[j]);
        }
        in << '\n';
        const std::string text = format(fmt.c_str(), vals);
        got.push_back(text.empty() ? "-" : hexOf(text));
    }
    ASSERT_TRUE(kvtest::writeFile(dir.file("formats.txt"), in.str()));
    std::string ref;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/qel/print_format_ref.py' '" +
                                     dir.file("formats.txt") + "'",
                                 &ref),
              0);
    std::istringstream lines(ref);
    std::string line;
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(got[i], line);
    }
}

// printf formats every active element of a varying value in element order;
// sprintf uses element 0 and stores one string; cout prints values side by
// side.
TEST_F(QEL_LibPrintTest, Ops)
{
    OpCall p(*ctx, "printf@S", {US("<%g>"), Vy('F', {1, 2, 3, 4})}, 4, {0, 1, 0, 0});
    EXPECT_EQ(run(p), 3);
    EXPECT_EQ(out.str(), "<1><3><4>");
    out.str("");

    OpCall s(*ctx, "sprintf@SS", {US("old"), US("%g-%s"), Vy('F', {7, 8}), US("x")}, 2);
    EXPECT_EQ(run(s), 5);
    EXPECT_STREQ(s.s(0), "7-x");

    OpCall c(*ctx, "cout", {UF(0.5f), UI(3), US("x")});
    EXPECT_EQ(run(c), 4);
    EXPECT_EQ(out.str(), "0.53x");
    out.str("");

    // A varying string has no stride (every element shares its text), yet
    // it still makes the run varying: printf and cout print once for every
    // active element.
    Arg vs = US("ab");
    vs.varying = true;
    OpCall vp(*ctx, "printf@S", {US("<%s>"), vs}, 4, {0, 1, 0, 0});
    run(vp);
    EXPECT_EQ(out.str(), "<ab><ab><ab>");
    out.str("");
    OpCall vc(*ctx, "cout", {vs, UI(1)}, 3, {0, 0, 1});
    run(vc);
    EXPECT_EQ(out.str(), "ab1ab1");
    out.str("");

    OpCall none(*ctx, "printf@S", {US("no"), UF(1)}, 2, {1, 1});
    run(none);
    EXPECT_EQ(out.str(), "");

    // At most 511 values are taken: cout over the integers 0 .. 519
    // prints 0 .. 510 and ignores the rest.
    std::vector<Arg> many;
    std::string want;
    for (int i = 0; i < 520; i++) {
        many.push_back(UI(i));
        if (i < 511)
            want += std::to_string(i);
    }
    OpCall m(*ctx, "cout", many);
    EXPECT_EQ(run(m), 521);
    EXPECT_EQ(out.str(), want);
}

// The ops print through the output buffer: printf writes the text held
// before a long string out on its own and the string straight after it;
// cout prints tuples in braces with the formatter's separators and leaves
// nothing held behind.
TEST_F(QEL_LibPrintTest, OpsPrintThroughTheBuffer)
{
    const std::string longText(5000, 'z');
    ChunkStream buf;
    std::ostream chunked(&buf);
    OpCall p(*ctx, "printf@S", {US("ab%s"), US(longText.c_str())});
    p.instance().setPrintStream(&chunked);
    p.run();
    EXPECT_EQ(sizesOf(buf.chunks), (std::vector<size_t>{2, 5000}));
    EXPECT_EQ(buf.all(), "ab" + longText);

    OpCall c(*ctx, "cout",
             {U('V', {1, 2.5f, 3}), U('3', {1, 0, 0, 0, 1, 0, 0, 0, 1}), U('P', {1, 2, 3, 4}),
              UF(-0.125f)});
    EXPECT_EQ(run(c), 5);
    EXPECT_EQ(out.str(), "{1,2.5,3}{1,0,0 0,1,0 0,0,1}{1,2,3,4}-0.125");
    // Nothing was left in the buffer for the next stream.
    std::ostringstream next;
    QELflushPrintBuffer(next);
    EXPECT_EQ(next.str(), "");
}

// A program read from its text prints to the standard output stream when
// its instance names no stream of its own, as in the player (where the
// console takes standard output): printf over a varying value writes each
// active element's text out as its format ends, and cout ends by writing
// out what it printed.
TEST(QEL_PrintProgramTest, LoadedProgramPrintsToStandardOutput)
{
    std::unique_ptr<QEL_Context> ctx = newLibContext();
    QEL_Code code(*ctx);
    ASSERT_TRUE(code.loadText("_decl P float Variable\n_decl f string const <%g>\n"
                              "_decl n int const 7\nprintf@S f P\ncout n P\n"));
    code.setName("t");
    const char *argv[] = {"t"};
    std::unique_ptr<QEL_Instance> inst(code.createInstance(1, argv, nullptr, nullptr, 256));
    ASSERT_TRUE(inst);
    std::vector<float> in = {1, 2, 3, 4};
    QEL_DataSegment *seg = inst->getData();
    QEL_Mask mask(4);
    mask.clear();
    const uint8_t inactive[] = {0, 1, 0, 0};
    mask.setBytes(inactive);
    seg->beginRun(true);
    seg->allocOutputs();
    seg->setValue(seg->findSymbol("P"), in.data());

    ChunkStream buf;
    std::streambuf *saved = std::cout.rdbuf(&buf);
    inst->execute(mask);
    std::cout.rdbuf(saved);
    seg->freeOutputs();
    seg->endRun(true);
    EXPECT_EQ(buf.chunks, (std::vector<std::string>{"<1>", "<3>", "<4>", "717374"}));
}

// What one printing instruction writes in a run is bounded at 1 MiB, cut
// there with one warning: a short format that repeats a long string (the
// last value prints again once the values are used up), or many values,
// would otherwise build text without end.
TEST_F(QEL_LibPrintTest, PrintedTextIsBounded)
{
    static int warnings = 0;
    QEL_MessageHandler saved = QELgetWarningHandler();
    QELsetWarningHandler([](const char *) { ++warnings; });
    const std::string block(64 * 1024, 'a');
    std::string repeat;
    for (int i = 0; i < 40; i++)
        repeat += "%s";
    const size_t limit = 1u << 20;
    struct Case {
        const char *name;
        std::vector<Arg> args;
        int n;
    };
    std::vector<Arg> many;
    for (int i = 0; i < 40; i++)
        many.push_back(US(block.c_str()));
    std::vector<Case> cases;
    cases.push_back({"printf", {US(repeat.c_str()), US(block.c_str())}, 1});
    // Each element below the bound, the four together above it.
    cases.push_back({"printf varying", {US("%g%s%s%s%s%s"), Vy('F', {1, 2, 3, 4}), US(block.c_str())}, 4});
    cases.push_back({"cout", many, 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        warnings = 0;
        out.str("");
        const bool isCout = std::string(c.name) == "cout";
        ++QELstate().runSerial; // the warning is given once a run
        OpCall call(*ctx, isCout ? "cout" : "printf@S", c.args, c.n);
        run(call);
        EXPECT_EQ(out.str().size(), limit);
        EXPECT_EQ(warnings, 1);
    }
    warnings = 0;
    ++QELstate().runSerial;
    OpCall s(*ctx, "sprintf@SS", {US(""), US(repeat.c_str()), US(block.c_str())});
    run(s);
    EXPECT_EQ(strlen(s.s(0)), limit);
    EXPECT_EQ(warnings, 1);
    QELsetWarningHandler(saved);
}

// printf walks its format at most 64 MiB (64 bytes for every byte it may
// print) in a run: a long format whose conversions find no value (the
// first, "%*g", takes the only one as its width) prints next to nothing,
// yet over many elements it would walk the format without end. Past the walk printf stops, with the
// warning of a cut string; a short format over the same elements prints
// them all.
TEST_F(QEL_LibPrintTest, FormatWalkIsBounded)
{
    static int warnings = 0;
    QEL_MessageHandler saved = QELgetWarningHandler();
    QELsetWarningHandler([](const char *) { ++warnings; });
    std::string format = "x%*g";
    for (int i = 0; i < 256 * 1024; i++)
        format += "%g";
    const int n = 256;
    const std::vector<float> values(n, 2.0f);
    const size_t walked = (size_t(64) << 20) / format.size(); // 127 elements
    struct Case {
        const char *name;
        std::string format;
        std::string want;
        int warnings;
    };
    const Case cases[] = {
        {"long format", format, std::string(walked, 'x'), 1},
        {"short format", "x%*g", std::string(n, 'x'), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        warnings = 0;
        out.str("");
        ++QELstate().runSerial; // the warning is given once a run
        OpCall p(*ctx, "printf@S", {US(c.format.c_str()), Vy('F', values)}, n);
        run(p);
        EXPECT_EQ(out.str(), c.want);
        EXPECT_EQ(warnings, c.warnings);
    }
    QELsetWarningHandler(saved);
}

// Arguments past a printing op's signature are values. A label among them
// is refused when the program is read and when its code is checked; a cell
// that names no value (a label, an index past the data segment) prints as
// nothing and reads nothing.
TEST_F(QEL_LibPrintTest, ArgumentsThatNameNoValuePrintNothing)
{
    MessageSink quiet;
    for (const char *line : {"printf s :x\n:x\n", "sprintf s s :x\n:x\n", "cout s :x\n:x\n"}) {
        SCOPED_TRACE(line);
        QEL_Code code(*ctx);
        EXPECT_FALSE(code.loadText((std::string("_decl s string local\n") + line).c_str()));
    }

    OpCall p(*ctx, "printf@S", {US("<%g|%g>"), UF(2), UF(3)});
    EXPECT_TRUE(QELcheckCode(*ctx, p.cells(), p.data(), false));
    for (const NoValueCell &c : noValueCells()) {
        SCOPED_TRACE(c.what);
        p.cell(1).flags = c.flags;
        p.cell(1).value = c.value;
        EXPECT_EQ(QELcheckCode(*ctx, p.cells(), p.data(), false), false);
        out.str("");
        EXPECT_EQ(run(p), 4);
        EXPECT_EQ(out.str(), "<|3>");
    }
    OpCall s(*ctx, "sprintf@SS", {US("old"), US("%g-%g"), UF(7), UF(8)});
    s.cell(2).flags = QEL_CELL_LABEL;
    s.cell(2).value = -3;
    EXPECT_EQ(run(s), 5);
    EXPECT_STREQ(s.s(0), "-8");
    OpCall c(*ctx, "cout", {UF(0.5f), UI(3)});
    c.cell(0).flags = QEL_CELL_LABEL;
    c.cell(0).value = -3;
    out.str("");
    EXPECT_EQ(run(c), 3);
    EXPECT_EQ(out.str(), "3");
}

} // namespace
