#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_DataSegment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>

using namespace qeltest;

namespace {

std::vector<float> floats(const QEL_DataSegment &seg, const char *name, int n)
{
    const float *f = static_cast<const float *>(seg.getValue(seg.findSymbol(name)));
    return std::vector<float>(f, f + n);
}

std::vector<const char *> words(std::initializer_list<const char *> w) { return w; }

TEST(QEL_DataSegmentTest, BindingParametersByName)
{
    QELsetVaryingSize(256);
    const float def[3] = {7, 8, 9};
    struct Case {
        std::vector<const char *> args;
        std::vector<float> v;
        float f;
        int result;
        int warnings;
    };
    const Case cases[] = {
        {words({"p", "v", "(", "1", "2", "3", ")"}), {1, 2, 3}, 0.5f, 1, 0},
        {words({"p", "v", "1", "2", "3"}), {1, 2, 3}, 0.5f, 1, 0},
        // ")" after one word keeps the other components.
        {words({"p", "v", "(", "1", ")", "f", "4"}), {1, 8, 9}, 4, 1, 0},
        // An unknown name warns once; the next word is a name again.
        {words({"p", "nosuch", "f", "2"}), {7, 8, 9}, 2, 0, 1},
        {words({"p", "v", "1"}), {7, 8, 9}, 0.5f, 0, 1},
        {words({"p"}), {7, 8, 9}, 0.5f, 1, 0},
        // A parameter of no type warns and reads no word, but counts no
        // error: the next word is a name again.
        {words({"p", "u", "f", "3"}), {7, 8, 9}, 3, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "none");
        MessageLog log;
        QEL_DataSegment prog;
        prog.addSymbol("v", QEL_TYPE_VECTOR, QEL_STORE_PARM, def, false);
        const float half = 0.5f;
        prog.addSymbol("f", QEL_TYPE_FLOAT, QEL_STORE_PARM, &half, false);
        prog.addSymbol("u", QEL_TYPE_UNDEF, QEL_STORE_PARM, nullptr, false);
        // A copy borrows the values until binding gives it its own.
        QEL_DataSegment seg(&prog);
        EXPECT_EQ(seg.bindArgs((int)c.args.size(), c.args.data()), c.result);
        EXPECT_EQ(floats(seg, "v", 3), c.v);
        EXPECT_EQ(floats(seg, "f", 1)[0], c.f);
        EXPECT_EQ((int)MessageLog::warnings().size(), c.warnings) << MessageLog::all();
        EXPECT_EQ(floats(prog, "v", 3), (std::vector<float>{7, 8, 9}));
    }
}

// A copy's string parameter bound by name takes a reference of its own
// before the old text is given back: the text it borrowed is the program's,
// and giving back the program's reference would free the default text
// while the program still shows it.
TEST(QEL_DataSegmentTest, BindingAStringOfACopyKeepsTheProgramsText)
{
    QEL_DataSegment prog;
    prog.addSymbol("s", QEL_TYPE_STRING, QEL_STORE_PARM, "bind default 7f3a", false);
    const int before = QELstringCount();
    {
        QEL_DataSegment seg(&prog);
        auto args = words({"p", "s", "bound text 7f3a"});
        EXPECT_EQ(seg.bindArgs((int)args.size(), args.data()), 1);
        EXPECT_STREQ(static_cast<const char *>(seg.getValue(0)), "bound text 7f3a");
        EXPECT_EQ(seg.getMarks(0) & QEL_MARK_BORROWED, 0u);
    }
    // The bound text went with the copy; the default is still in the table.
    EXPECT_EQ(QELstringCount(), before);
    const char *again = QELstringAdd("bind default 7f3a");
    EXPECT_EQ(again, prog.getValue(0));
    QELstringFree(again);
}

TEST(QEL_DataSegmentTest, BoundGlobalsConsumeTheirWords)
{
    QEL_DataSegment seg;
    seg.addSymbol("g", QEL_TYPE_VECTOR, QEL_STORE_PARM, nullptr, false);
    seg.addSymbol("f", QEL_TYPE_FLOAT, QEL_STORE_PARM, nullptr, false);
    QEL_GlobalDecls decls;
    decls.add("g", QEL_TYPE_VECTOR, false);
    std::vector<bool> bits;
    EXPECT_EQ(decls.countMatches(seg, bits), 1);
    seg.applyDecls(decls);
    EXPECT_EQ(seg.getStorage(seg.findSymbol("g")), QEL_STORE_GVARIABLE);
    auto args = words({"p", "g", "(", "1", "2", "3", ")", "f", "5"});
    EXPECT_EQ(seg.bindArgs((int)args.size(), args.data()), 1);
    EXPECT_EQ(floats(seg, "f", 1)[0], 5.0f);
    // addSymbol of an existing name changes nothing.
    seg.addSymbol("f", QEL_TYPE_INT, QEL_STORE_CONST, nullptr, false);
    EXPECT_EQ(seg.getType(seg.findSymbol("f")), QEL_TYPE_FLOAT);
}

// A declaration list keeps one entry per name, type and class, and binds a
// symbol only when the symbol has the declared type and is not a global
// already: the list's last entry is applied first, so of two declarations
// of one name the last one wins. Only parameters count as matches.
TEST(QEL_DataSegmentTest, GlobalDeclarationsBindOnlyMatchingSymbols)
{
    QEL_GlobalDecls decls;
    decls.add("P", QEL_TYPE_VECTOR, false);
    decls.add("P", QEL_TYPE_VECTOR, false);
    decls.add("N", QEL_TYPE_VECTOR, true);
    decls.add("N", QEL_TYPE_VECTOR, false);
    decls.add("t", QEL_TYPE_FLOAT, true);
    decls.add("l", QEL_TYPE_FLOAT, true);
    decls.add("g", QEL_TYPE_FLOAT, true);
    ASSERT_EQ(decls.entries(), 6);

    QEL_DataSegment seg;
    seg.addSymbol("P", QEL_TYPE_VECTOR, QEL_STORE_PARM, nullptr, false);
    seg.addSymbol("N", QEL_TYPE_VECTOR, QEL_STORE_PARM, nullptr, false);
    // Same name, other type: neither a match nor bound.
    seg.addSymbol("t", QEL_TYPE_VECTOR, QEL_STORE_PARM, nullptr, false);
    // A local of the declared type is bound but is no match.
    seg.addSymbol("l", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, false);
    // A global already keeps its class.
    seg.addSymbol("g", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, nullptr, false);

    std::vector<bool> bits;
    EXPECT_EQ(decls.countMatches(seg, bits), 3);
    EXPECT_EQ(bits, (std::vector<bool>{true, true, true, false, false, false}));

    seg.applyDecls(decls);
    const struct {
        const char *name;
        int storage;
    } want[] = {{"P", QEL_STORE_GVARIABLE},
                {"N", QEL_STORE_GVARIABLE},
                {"t", QEL_STORE_PARM},
                {"l", QEL_STORE_GUNIFORM},
                {"g", QEL_STORE_GVARIABLE}};
    for (const auto &w : want) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(seg.getStorage(seg.findSymbol(w.name)), w.storage);
    }
}

TEST(QEL_DataSegmentTest, PoolLimitTakesBackBuffersOfIdleSegments)
{
    QELsetVaryingSize(256);
    QELsetBufferLimit(1);
    QEL_DataSegment a, b;
    a.addSymbol("x", QEL_TYPE_MATRIX3, QEL_STORE_VARIABLE, nullptr, false);
    b.addSymbol("y", QEL_TYPE_MATRIX3, QEL_STORE_VARIABLE, nullptr, false);
    int before = QELpoolCount(true, QEL_TYPE_MATRIX3);
    a.beginRun(true);
    void *bufA = a.getValue(0);
    ASSERT_TRUE(bufA);
    a.endRun(true);
    b.beginRun(true);
    // With the pool at its limit, b's run takes a's buffer.
    EXPECT_EQ(b.getValue(0), bufA);
    EXPECT_EQ(a.getValue(0), nullptr);
    b.endRun(true);
    a.beginRun(true);
    // a takes a buffer again: the only one, which b (idle now) gives back.
    EXPECT_EQ(a.getValue(0), bufA);
    EXPECT_EQ(b.getValue(0), nullptr);
    a.endRun(true);
    EXPECT_LE(QELpoolCount(true, QEL_TYPE_MATRIX3), before + 1);
    QELsetBufferLimit(1024);
}

// A segment of more per-run values of one type than the pool's limit keeps
// every one of them: a run never takes its own earlier buffers back.
TEST(QEL_DataSegmentTest, ARunHoldsMoreBuffersThanThePoolLimit)
{
    QELsetVaryingSize(256);
    QELsetBufferLimit(2);
    for (int storage : {QEL_STORE_VARIABLE, QEL_STORE_UNIFORM}) {
        SCOPED_TRACE(storage);
        QEL_DataSegment seg;
        const char *const names[] = {"a", "b", "c", "d", "e"};
        for (const char *n : names)
            seg.addSymbol(n, QEL_TYPE_VECTOR, storage, nullptr, false);
        seg.beginRun(true);
        std::set<void *> buffers;
        for (int i = 0; i < seg.entries(); i++) {
            EXPECT_TRUE(seg.getValue(i)) << names[i];
            buffers.insert(seg.getValue(i));
        }
        EXPECT_EQ(buffers.size(), 5u);
        seg.endRun(true);
    }
    QELsetBufferLimit(1024);
}

// Two segments have the same parameters when index by index both symbols
// are parameters or both not, parameters agree in type, name and value
// (ints exactly, strings by text, floats each within 1e-5), and symbols
// past the other's count are no parameters.
TEST(QEL_DataSegmentTest, SameParametersComparesIndexByIndex)
{
    struct Case {
        const char *what;
        std::function<void(QEL_DataSegment &)> change;
        int same;
    };
    auto setFloat = [](int k, float v) {
        return [k, v](QEL_DataSegment &s) { static_cast<float *>(s.getValue(0))[k] = v; };
    };
    const Case cases[] = {
        {"unchanged", [](QEL_DataSegment &) {}, 1},
        {"float within 1e-5", setFloat(2, 3.000005f), 1},
        {"float past 1e-5", setFloat(2, 3.0001f), 0},
        {"int differs", [](QEL_DataSegment &s) { *static_cast<int32_t *>(s.getValue(1)) = 5; }, 0},
        {"string differs",
         [](QEL_DataSegment &s) {
             QELstringFree(static_cast<const char *>(s.getValue(2)));
             s.setValue(2, const_cast<char *>(QELstringAdd("other")));
         },
         0},
        {"a local past the other's count",
         [](QEL_DataSegment &s) { s.addSymbol("extra", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, false); },
         1},
        {"a parameter past the other's count",
         [](QEL_DataSegment &s) { s.addSymbol("extra", QEL_TYPE_FLOAT, QEL_STORE_PARM, nullptr, false); },
         0},
        {"a parameter against a local", [](QEL_DataSegment &s) { s.setMarks(3, QEL_MARK_PARM); }, 0},
    };
    auto make = [](QEL_DataSegment &s) {
        const float v[3] = {1, 2, 3};
        const int32_t four = 4;
        s.addSymbol("v", QEL_TYPE_VECTOR, QEL_STORE_PARM, v, false);
        s.addSymbol("i", QEL_TYPE_INT, QEL_STORE_PARM, &four, false);
        s.addSymbol("s", QEL_TYPE_STRING, QEL_STORE_PARM, "text", false);
        s.addSymbol("l", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, false);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QEL_DataSegment a, b;
        make(a);
        make(b);
        c.change(a);
        EXPECT_EQ(a.sameParameters(b), c.same);
    }
    // A parameter of another name at the same index differs.
    QEL_DataSegment a, b;
    a.addSymbol("x", QEL_TYPE_FLOAT, QEL_STORE_PARM, nullptr, false);
    b.addSymbol("y", QEL_TYPE_FLOAT, QEL_STORE_PARM, nullptr, false);
    EXPECT_EQ(a.sameParameters(b), 0);
}

TEST(QEL_DataSegmentTest, NestedRunsGetFreshBuffers)
{
    QEL_DataSegment seg;
    seg.addSymbol("u", QEL_TYPE_FLOAT, QEL_STORE_UNIFORM, nullptr, false);
    seg.addSymbol("v", QEL_TYPE_FLOAT, QEL_STORE_VARIABLE, nullptr, false);
    seg.addSymbol("c", QEL_TYPE_FLOAT, QEL_STORE_CONST, nullptr, false);
    seg.beginRun(true);
    float *u = static_cast<float *>(seg.getValue(0));
    float *v = static_cast<float *>(seg.getValue(1));
    void *c = seg.getValue(2);
    *u = 1;
    v[5] = 2;
    seg.beginRun(true);
    EXPECT_NE(seg.getValue(0), u);
    EXPECT_NE(seg.getValue(1), v);
    EXPECT_EQ(seg.getValue(2), c);
    *static_cast<float *>(seg.getValue(0)) = 10;
    seg.endRun(true);
    EXPECT_EQ(seg.getValue(0), u);
    EXPECT_EQ(*u, 1);
    EXPECT_EQ(v[5], 2);
    seg.endRun(true);
    EXPECT_FALSE(seg.isRunning());
}

// Varying buffers keep the size of the first call: a later, larger size
// would let a run write past the end of every buffer already handed out,
// so it is refused (with a warning) and the current size stays.
TEST(QEL_DataSegmentTest, VaryingSizeMayOnlyShrink)
{
    QELsetVaryingSize(256);
    int capacity = QELvaryingCapacity();
    MessageLog log;
    EXPECT_TRUE(QELsetVaryingSize(100));
    EXPECT_EQ(QELgetVaryingSize(), 100);
    EXPECT_EQ(QELvaryingCapacity(), capacity);
    EXPECT_FALSE(QELsetVaryingSize(capacity));
    EXPECT_EQ(QELgetVaryingSize(), 100);
    QELsetVaryingSize(256);
}

TEST(QEL_DataSegmentTest, SetStorageGivesOwnedZeroedValues)
{
    const float def[3] = {1, 2, 3};
    QEL_DataSegment prog;
    prog.addSymbol("v", QEL_TYPE_VECTOR, QEL_STORE_PARM, def, false);
    prog.addSymbol("l", QEL_TYPE_VECTOR, QEL_STORE_LOCAL, nullptr, false);
    QEL_DataSegment seg(&prog);
    seg.setStorage(0, QEL_STORE_CONST);
    EXPECT_NE(seg.getValue(0), prog.getValue(0));
    EXPECT_EQ(floats(seg, "v", 9), floats(prog, "v", 9));
    seg.setStorage(1, QEL_STORE_CONST);
    EXPECT_EQ(floats(seg, "l", 9), std::vector<float>(9, 0.0f));
}

} // namespace

// The symbol dump: one line per symbol with index, name, type, storage, the
// mark letters p l w r q i D x, the value's address as 0x and eight or more
// hex digits (a missing value is 0x00000000) and the value.
TEST(QEL_DataSegmentTest, DumpListsEverySymbol)
{
    QELsetVaryingSize(256);
    QEL_DataSegment seg(nullptr);
    seg.addSymbol("loc", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, false);
    const int32_t five = 5;
    seg.addSymbol("k", QEL_TYPE_INT, QEL_STORE_PARM, &five, true);
    testing::internal::CaptureStderr();
    seg.dump("seg");
    const std::string text = testing::internal::GetCapturedStderr();
    const std::string head = "seg symbols:\n"
                             "     0. loc                 float      local  -l------  0x00000000\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        text.substr(head.size()),
        "     1\\. k                     int       parm  p------x  0x[0-9a-f]{8,16} \\(5\\)\n"))
        << text;
}
