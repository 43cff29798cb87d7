// The parameter snapshot that keys a program's compiled codes: which
// parameter sets count as the same.
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One parameter symbol: a float value, a text, or none.
struct Sym {
    const char *name;
    int type;
    int storage;
    const char *text; // string value, or the float's decimal form; null: no value
};

void fill(QEL_DataSegment &seg, const std::vector<Sym> &syms)
{
    for (const Sym &s : syms) {
        void *value = nullptr;
        if (s.text && s.type == QEL_TYPE_STRING) {
            // A private copy first: the table's text must not be the one
            // the other segment holds only by accident of the literal.
            std::string own(s.text);
            value = const_cast<char *>(QELstringAdd(own.c_str()));
        } else if (s.text && s.storage >= QEL_STORE_GUNIFORM) {
            // A family global's value belongs to the family, not the
            // segment: it lives here, in the test's own store.
            static float globals[16];
            static int next = 0;
            float *slot = &globals[next++ % 16];
            *slot = std::stof(s.text);
            value = slot;
        } else if (s.text) {
            value = QELallocValue(s.type, 3);
            const float f = std::stof(s.text);
            std::memcpy(value, &f, sizeof f);
        }
        seg.appendSymbol(s.name, s.type, s.storage, value, QEL_MARK_PARM);
    }
}

TEST(QEL_CompiledCodeTest, SnapshotsMatchOnStorageAndValueByName)
{
    QELsetVaryingSize(256);
    const int F = QEL_TYPE_FLOAT, S = QEL_TYPE_STRING;
    const int P = QEL_STORE_PARM, U = QEL_STORE_GUNIFORM, V = QEL_STORE_GVARIABLE;
    // Expected answers worked from the rules: storage codes equal; no value
    // equals only no value; values byte for byte (strings by text); the
    // partner found by name wherever it sits; extra records of the other
    // side are not looked at; an empty snapshot matches anything.
    struct Case {
        const char *what;
        std::vector<Sym> mine, other;
        int match;
    } cases[] = {
        {"equal floats", {{"k", F, P, "2"}}, {{"k", F, P, "2"}}, 1},
        {"different floats", {{"k", F, P, "2"}}, {{"k", F, P, "3"}}, 0},
        {"no value against no value", {{"k", F, P, nullptr}}, {{"k", F, P, nullptr}}, 1},
        {"no value against a value", {{"k", F, P, nullptr}}, {{"k", F, P, "2"}}, 0},
        {"a value against no value", {{"k", F, P, "2"}}, {{"k", F, P, nullptr}}, 0},
        {"equal texts", {{"s", S, P, "abc"}}, {{"s", S, P, "abc"}}, 1},
        {"different texts", {{"s", S, P, "abc"}}, {{"s", S, P, "abd"}}, 0},
        {"storage differs", {{"k", F, P, "2"}}, {{"k", F, U, "2"}}, 0},
        {"globals keep no value", {{"g", F, U, "1"}, {"h", F, V, "5"}},
         {{"g", F, U, "7"}, {"h", F, V, "6"}}, 1},
        {"partner at another index", {{"a", F, P, "1"}, {"b", F, P, "2"}},
         {{"b", F, P, "2"}, {"a", F, P, "1"}}, 1},
        {"partner at another index differs", {{"a", F, P, "1"}, {"b", F, P, "2"}},
         {{"b", F, P, "2"}, {"a", F, P, "9"}}, 0},
        {"no partner", {{"a", F, P, "1"}, {"b", F, P, "2"}}, {{"a", F, P, "1"}}, 0},
        {"extra records of the other", {{"a", F, P, "1"}},
         {{"a", F, P, "1"}, {"z", F, P, "4"}}, 1},
        {"empty snapshot", {}, {{"a", F, P, "1"}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QEL_DataSegment a, b;
        fill(a, c.mine);
        fill(b, c.other);
        QEL_ParmSnapshot mine(a), other(b);
        EXPECT_EQ(mine.matches(other), c.match);
    }
}

TEST(QEL_CompiledCodeTest, SnapshotRecordsParametersFromTheLastSymbol)
{
    QELsetVaryingSize(256);
    QEL_DataSegment seg;
    fill(seg, {{"first", QEL_TYPE_FLOAT, QEL_STORE_PARM, "1"},
               {"glob", QEL_TYPE_FLOAT, QEL_STORE_GUNIFORM, "2"},
               {"last", QEL_TYPE_STRING, QEL_STORE_PARM, "xy"}});
    // A symbol without the parameter mark is left out.
    float zero = 0;
    void *v = QELallocValue(QEL_TYPE_FLOAT, 3);
    std::memcpy(v, &zero, sizeof zero);
    seg.appendSymbol("local", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, v, 0);
    QEL_ParmSnapshot snap(seg);
    const std::vector<QEL_ParmRecord> &r = snap.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].name, "last");
    EXPECT_TRUE(r[0].hasValue);
    EXPECT_EQ(std::string(r[0].value.begin(), r[0].value.end()), "xy");
    EXPECT_EQ(r[1].name, "glob");
    EXPECT_FALSE(r[1].hasValue);
    EXPECT_EQ(r[2].name, "first");
    EXPECT_EQ(r[2].value.size(), 4u);
}

} // namespace
