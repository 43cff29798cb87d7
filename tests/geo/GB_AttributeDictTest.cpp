#include "geo/GB_Attribute.h"

#include "math/UT_Matrix3.h"
#include "util/UT_Budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(GB_AttributeDictTest, SizesAreRoundedAndOffsetsAreSums)
{
    struct Case {
        int size, type, want;
    } cases[] = {
        {6, GB_ATTRIB_INT, 8},   {4, GB_ATTRIB_VECTOR, 12}, {99, GB_ATTRIB_INDEX, 4},
        {1, GB_ATTRIB_CHAR, 4},  {12, GB_ATTRIB_FLOAT, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        GB_Attribute a("x", c.size, c.type, nullptr);
        EXPECT_EQ(a.getSize(), c.want);
    }
    GB_Attribute idx("m", 7, GB_ATTRIB_INDEX, nullptr);
    EXPECT_EQ(*static_cast<const int *>(idx.getDefault()), -1);

    GB_AttributeDict d;
    int off = -1;
    float one[3] = {1, 1, 1};
    ASSERT_NE(d.appendAttribute("f", 12, GB_ATTRIB_FLOAT, one, &off), nullptr);
    ASSERT_NE(d.appendAttribute("i", 4, GB_ATTRIB_INT, nullptr, &off), nullptr);
    ASSERT_NE(d.appendAttribute("v", 12, GB_ATTRIB_VECTOR, nullptr, &off), nullptr);
    EXPECT_EQ(d.getOffset("v", 12, GB_ATTRIB_VECTOR), 16);
    EXPECT_EQ(d.getDataSize(), 28);
    // An existing match answers null and its offset.
    EXPECT_EQ(d.appendAttribute("i", 3, GB_ATTRIB_INT, nullptr, &off), nullptr);
    EXPECT_EQ(off, 12);
    // Sizes are matched after rounding; a negative size matches any.
    d.appendAttribute("c", 8, GB_ATTRIB_CHAR, nullptr, &off);
    EXPECT_NE(d.find("c", 5, GB_ATTRIB_CHAR), nullptr);
    EXPECT_NE(d.find("c", -1, GB_ATTRIB_CHAR), nullptr);
    EXPECT_EQ(d.find("c", 12, GB_ATTRIB_CHAR), nullptr);
    EXPECT_EQ(d.find("C", -1, GB_ATTRIB_CHAR), nullptr);

    GB_AttribOffsetList vec(GB_DICT_POINT, 0);
    EXPECT_EQ(d.getVectorOffsets(vec), 3);
    EXPECT_EQ(vec(0), 16);
    EXPECT_EQ(vec(1), 17);
    EXPECT_EQ(vec(2), 18);
    GB_AttribOffsetList fl(GB_DICT_VERTEX, 0);
    EXPECT_EQ(d.getFloatOffsets(fl), 6);
    EXPECT_EQ(fl(3), 16);
    EXPECT_TRUE(fl.isVertexList());

    int extra = 3;
    EXPECT_EQ(d.growAttribute("v", 12, extra, GB_ATTRIB_VECTOR, &off), nullptr);
    EXPECT_NE(d.growAttribute("f", 12, extra, GB_ATTRIB_FLOAT, &off), nullptr);
    EXPECT_EQ(extra, 4);
    EXPECT_EQ(d.find("f", GB_ATTRIB_FLOAT)->getSize(), 16);
    // The grown default repeats the old one from its start.
    EXPECT_EQ(static_cast<const float *>(d.find("f", GB_ATTRIB_FLOAT)->getDefault())[3], 1.0f);
}

TEST(GB_AttributeDictTest, IndexStrings)
{
    GB_Attribute a("mat", 4, GB_ATTRIB_INDEX, nullptr);
    EXPECT_EQ(a.addIndexString("a"), 0);
    EXPECT_EQ(a.addIndexString("b"), 1);
    EXPECT_EQ(a.addIndexString("a"), 0);
    EXPECT_EQ(a.addIndexString(nullptr), -1);
    GB_Attribute src("mat", 4, GB_ATTRIB_INDEX, nullptr);
    src.addIndexString("x");
    src.addIndexString("y");
    GB_Attribute one("mat", 4, GB_ATTRIB_INDEX, nullptr);
    one.addIndexString("a");
    EXPECT_EQ(one.prependIndexStrings(src), 2);
    ASSERT_EQ(one.getIndexSize(), 3);
    EXPECT_STREQ(one.getIndexString(0), "x");
    EXPECT_STREQ(one.getIndexString(2), "a");
    EXPECT_EQ(a.removeIndexString(0), 0);
    EXPECT_STREQ(a.getIndexString(0), "b");
}


// Strings a synth can craft to share the low bits of a fixed-seed hash (the
// standard library's string hash, which anyone can compute ahead of time)
// must not pile into one run of the index: each add would walk it, and a
// table of n such strings would cost n^2 probes. The index hashes with a
// per-process key, so the crafted strings spread like any others; loading
// them from a file (append, one by one) spreads them the same way.
TEST(GB_AttributeDictTest, CraftedCollidingStringsDoNotShareARun)
{
    const size_t count = 300;
    std::vector<std::string> crafted;
    for (unsigned k = 0; crafted.size() < count; k++) {
        std::string s = "p" + std::to_string(k);
        const size_t h = std::hash<std::string_view>{}(s);
        if (((h ^ (uint64_t(h) >> 32)) & 0xfff) == 0x5a5)
            crafted.push_back(std::move(s));
    }
    GB_Attribute added("name", 4, GB_ATTRIB_INDEX, nullptr);
    GB_Attribute appended("name", 4, GB_ATTRIB_INDEX, nullptr);
    for (size_t i = 0; i < crafted.size(); i++) {
        ASSERT_EQ(added.addIndexString(crafted[i].c_str()), int(i));
        appended.appendIndexString(crafted[i].c_str());
    }
    // 300 keys in 1024 slots: a random hash gives runs of a dozen or so.
    EXPECT_LT(added.longestIndexRun(), 48u);
    EXPECT_LT(appended.longestIndexRun(), 48u);
    for (size_t i = 0; i < crafted.size(); i += 37)
        EXPECT_EQ(appended.findIndexString(crafted[i].c_str()), int(i));
}

// Every writer of a string table, worked by hand: after each step the
// table holds the expected texts in order, and a lookup of each of them
// answers the position of its first copy (later copies, made by append,
// prepend or a file, are never answered while the first stands); a text
// that is gone answers -1 and is appended again at the end.
TEST(GB_AttributeDictTest, IndexStringWritersKeepLookupsInStep)
{
    enum Op { ADD, APPEND, REMOVE, KEEP, CLEAR, PREPEND, LOAD_TEXT, LOAD_BINARY, RENEW };
    struct Step {
        Op op;
        std::string arg;
        int want;       // the writer's result (ignored for the void ones)
        const char *table; // the table after the step, texts joined by '|'
    };
    // The binary stored form of the table ["b", "zz", "b"]: a big-endian
    // count, then each string as a big-endian 16-bit length and its bytes.
    const std::string binary("\0\0\0\3\0\1b\0\2zz\0\1b", 15);
    const Step steps[] = {
        {ADD, "a", 0, "a"},
        {ADD, "b", 1, "a|b"},
        {ADD, "a", 0, "a|b"},
        {ADD, "", 2, "a|b|"},
        {APPEND, "a", 0, "a|b||a"},
        {REMOVE, "0", 0, "b||a"},          // the later copy of "a" is now first
        {ADD, "a", 2, "b||a"},
        {REMOVE, "7", 7, "b||a"},          // out of range: nothing
        {REMOVE, "-1", -1, "b||a"},
        {PREPEND, "a,c", 2, "a|c|b||a"},   // the prepended "a" comes first
        {ADD, "d", 5, "a|c|b||a|d"},
        {KEEP, "011101", 0, "c|b||d"},
        {ADD, "a", 4, "c|b||d|a"},
        {ADD, "d", 3, "c|b||d|a"},
        {CLEAR, "", 0, ""},
        {ADD, "c", 0, "c"},
        {PREPEND, "", 0, "c"},             // an empty source changes nothing
        {LOAD_TEXT, "3 q \"r s\" q", 0, "q|r s|q"},
        {ADD, "r s", 1, "q|r s|q"},
        {ADD, "c", 3, "q|r s|q|c"},
        {LOAD_BINARY, binary, 0, "b|zz|b"},
        {ADD, "zz", 1, "b|zz|b"},
        {ADD, "q", 3, "b|zz|b|q"},
        {LOAD_TEXT, "3 x y", -1, "x|y"},   // a short table fails, keeping what it read
        {ADD, "y", 1, "x|y"},
        {RENEW, "", 0, ""},
        {ADD, "x", 0, "x"},
    };
    GB_Attribute a("mat", 4, GB_ATTRIB_INDEX, nullptr);
    int n = 0;
    for (const Step &st : steps) {
        SCOPED_TRACE("step " + std::to_string(n++) + " arg '" + st.arg + "'");
        int got = 0;
        switch (st.op) {
        case ADD: got = a.addIndexString(st.arg.c_str()); break;
        case APPEND: a.appendIndexString(st.arg.c_str()); break;
        case REMOVE: got = a.removeIndexString(std::stoi(st.arg)); break;
        case KEEP: {
            std::vector<char> keep;
            for (char c : st.arg)
                keep.push_back(char(c == '1'));
            a.keepIndexStrings(keep);
            break;
        }
        case CLEAR: a.clearIndexStrings(); break;
        case PREPEND: {
            GB_Attribute src("src", 4, GB_ATTRIB_INDEX, nullptr);
            std::istringstream words(st.arg);
            for (std::string w; std::getline(words, w, ',');)
                src.appendIndexString(w.c_str());
            got = a.prependIndexStrings(src);
            break;
        }
        case LOAD_TEXT:
        case LOAD_BINARY: {
            std::istringstream is(st.arg);
            got = a.loadIndexStrings(is, st.op == LOAD_BINARY);
            break;
        }
        case RENEW: a.renew(4, nullptr); break;
        }
        if (st.op != APPEND && st.op != KEEP && st.op != CLEAR && st.op != RENEW) {
            EXPECT_EQ(got, st.want);
        }
        std::vector<std::string> want;
        for (const char *t = st.table; *st.table; t++) {
            const char *bar = std::strchr(t, '|');
            want.emplace_back(t, bar ? size_t(bar - t) : std::strlen(t));
            if (!bar)
                break;
            t = bar;
        }
        std::string have;
        for (int i = 0; i < a.getIndexSize(); i++)
            have += std::string(i ? "|" : "") + a.getIndexString(i);
        EXPECT_EQ(have, st.table);
        ASSERT_EQ(a.getIndexSize(), int(want.size()));
        for (size_t i = 0; i < want.size(); i++) {
            const int first = int(std::find(want.begin(), want.end(), want[i]) - want.begin());
            EXPECT_EQ(a.findIndexString(want[i].c_str()), first) << "'" << want[i] << "'";
        }
        for (const char *gone : {"a", "b", "c", "d", "q", "x", "zz", "r s"}) {
            if (std::find(want.begin(), want.end(), gone) == want.end()) {
                EXPECT_EQ(a.findIndexString(gone), -1) << gone;
            }
        }
        EXPECT_EQ(a.findIndexString(nullptr), -1);
    }
}

// A file's string table costs far more held than it takes in the file (a
// record and index room per string, two bytes of text at least): the table
// it declares is asked of the memory budget before any string is read, the
// table it replaces given back. Tables the budget has room for still load.
TEST(GB_AttributeDictTest, LoadedIndexTableIsAskedOfTheBudget)
{
    const int64_t saved = UT_MemoryBudget::getLimit();
    const int64_t room = 256 * 1024;
    struct Case {
        int count;
        int binary;
        int want;
    } cases[] = {
        {20000, 0, -1}, // some 1 MB held for 40 kB of text
        {20000, 1, -1},
        {500, 0, 0},    // some 24 kB
        {500, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.count << (k.binary ? " binary" : " text"));
        std::string text;
        if (k.binary) {
            // Big-endian: a 32-bit count, then a 16-bit length per string.
            const uint32_t n = uint32_t(k.count);
            for (int shift = 24; shift >= 0; shift -= 8)
                text += char((n >> shift) & 0xff);
            for (int i = 0; i < k.count; i++) {
                const std::string w = "s" + std::to_string(i);
                text += char(0);
                text += char(w.size());
                text += w;
            }
        } else {
            text = std::to_string(k.count);
            for (int i = 0; i < k.count; i++)
                text += " s" + std::to_string(i);
        }
        GB_Attribute a("mat", 4, GB_ATTRIB_INDEX, nullptr);
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + room);
        std::istringstream is(text);
        const int got = a.loadIndexStrings(is, k.binary);
        UT_MemoryBudget::setLimit(saved);
        EXPECT_EQ(got, k.want);
        EXPECT_EQ(a.getIndexSize(), k.want == 0 ? k.count : 0);
    }
}

// Adding a new text asks the budget for the grown table, as a load asks
// for the whole one: once the table would pass the room left, adds of new
// texts answer -1 and leave the table as it was, while texts it holds
// already are still found.
TEST(GB_AttributeDictTest, AddedIndexStringsAreAskedOfTheBudget)
{
    const int64_t saved = UT_MemoryBudget::getLimit();
    const int64_t room = 256 * 1024;
    // Strings the room holds at the smallest size a held string takes.
    const int fits = int(double(room) / GB_Attribute::indexTableBytes(1.0));
    ASSERT_GT(fits, 100);
    GB_Attribute a("mat", 4, GB_ATTRIB_INDEX, nullptr);
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + room);
    int added = 0;
    while (added < 4 * fits && a.addIndexString(("s" + std::to_string(added)).c_str()) == added)
        added++;
    const int refused = a.addIndexString("new");
    const int again = a.addIndexString("s0");
    UT_MemoryBudget::setLimit(saved);
    EXPECT_EQ(added, fits);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(a.getIndexSize(), fits);
    EXPECT_EQ(a.findIndexString("new"), -1);
    // With the budget back, the add goes through.
    EXPECT_EQ(a.addIndexString("new"), fits);
}

// The texts count as well as the records: a synth picks their length (a
// per-point expression), and a table of long texts asked only for its
// records would hold far more than the budget. A text too long for the
// room left is refused; texts of a steady length stop where their bytes
// reach the room.
TEST(GB_AttributeDictTest, AddedIndexTextsAreAskedOfTheBudgetByTheirLength)
{
    const int64_t saved = UT_MemoryBudget::getLimit();
    const int64_t room = 256 * 1024;
    struct Case {
        const char *why;
        size_t length;
    };
    const Case cases[] = {
        {"one text past the whole room", 1 << 20},
        {"texts an eighth of the room", size_t(room) / 8},
        {"texts a thousandth of the room", size_t(room) / 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        GB_Attribute a("instance", 4, GB_ATTRIB_INDEX, nullptr);
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + room);
        size_t added = 0;
        // Distinct texts of the length: a number after a run of one letter.
        auto text = [&](size_t k) {
            const std::string n = std::to_string(k);
            return std::string(c.length - n.size(), 'x') + n;
        };
        while (added < 100000 && a.addIndexString(text(added).c_str()) == int(added))
            added++;
        UT_MemoryBudget::setLimit(saved);
        // What the table accepted never holds more text than the room.
        EXPECT_LE(double(added) * double(c.length), double(room));
        // ... and stops short of it by less than one record and text each.
        EXPECT_GT(double(added + 1) * (double(c.length) + 1 + GB_Attribute::indexTableBytes(1.0)),
                  double(room));
        EXPECT_EQ(a.getIndexSize(), int(added));
    }
}

// Long tables: thousands of distinct texts keep their first-come positions
// through the index's growth, a removal from the middle and a prepend.
TEST(GB_AttributeDictTest, LongIndexTablesKeepPositions)
{
    const int n = 5000;
    GB_Attribute a("name", 4, GB_ATTRIB_INDEX, nullptr);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(a.addIndexString(("p" + std::to_string(i)).c_str()), i);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(a.addIndexString(("p" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(a.getIndexSize(), n);
    a.removeIndexString(n / 2);
    EXPECT_EQ(a.findIndexString(("p" + std::to_string(n / 2)).c_str()), -1);
    EXPECT_EQ(a.findIndexString(("p" + std::to_string(n / 2 - 1)).c_str()), n / 2 - 1);
    EXPECT_EQ(a.findIndexString(("p" + std::to_string(n - 1)).c_str()), n - 2);
    GB_Attribute front("name", 4, GB_ATTRIB_INDEX, nullptr);
    front.addIndexString("p0");
    front.addIndexString("new");
    EXPECT_EQ(a.prependIndexStrings(front), 2);
    EXPECT_EQ(a.findIndexString("p0"), 0);
    EXPECT_EQ(a.findIndexString("new"), 1);
    EXPECT_EQ(a.findIndexString("p1"), 3);
    EXPECT_EQ(a.findIndexString(("p" + std::to_string(n - 1)).c_str()), n);
    EXPECT_EQ(a.addIndexString("later"), n + 1);
}

// Attributes added again after the dictionary was emptied with its records
// kept are as new ones: the record of the same name, size and type comes
// back with the new default and no index strings; another size or type
// makes a record of its own; a second emptying drops what the first kept.
TEST(GB_AttributeDictTest, RetiredRecordsComeBackAsNew)
{
    GB_AttributeDict d;
    int off = -1;
    const float first[3] = {1, 2, 3}, second[3] = {7, 8, 9};
    GB_Attribute *uv = d.appendAttribute("uv", 12, GB_ATTRIB_FLOAT, first, &off);
    GB_Attribute *mat = d.appendAttribute("mat", 4, GB_ATTRIB_INDEX, nullptr, &off);
    GB_Attribute *w = d.appendAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr, &off);
    ASSERT_TRUE(uv && mat && w);
    mat->addIndexString("steel");
    d.retireAttributes();
    EXPECT_EQ(d.head(), nullptr);
    EXPECT_EQ(d.getDataSize(), 0);

    GB_Attribute *uv2 = d.appendAttribute("uv", 12, GB_ATTRIB_FLOAT, second, &off);
    EXPECT_EQ(uv2, uv);
    ASSERT_NE(uv2, nullptr);
    const float *def = static_cast<const float *>(uv2->getDefault());
    EXPECT_EQ(def[0], 7.0f);
    EXPECT_EQ(def[1], 8.0f);
    EXPECT_EQ(def[2], 9.0f);
    GB_Attribute *mat2 = d.appendAttribute("mat", 4, GB_ATTRIB_INDEX, nullptr, &off);
    EXPECT_EQ(mat2, mat);
    ASSERT_NE(mat2, nullptr);
    EXPECT_EQ(mat2->getIndexSize(), 0);
    EXPECT_EQ(*static_cast<const int *>(mat2->getDefault()), -1);
    // "w" again at another size, no default: zeros.
    GB_Attribute *w2 = d.appendAttribute("w", 8, GB_ATTRIB_FLOAT, nullptr, &off);
    ASSERT_NE(w2, nullptr);
    EXPECT_EQ(w2->getSize(), 8);
    EXPECT_EQ(static_cast<const float *>(w2->getDefault())[1], 0.0f);
    EXPECT_EQ(d.getOffset("w", 8, GB_ATTRIB_FLOAT), 16);
    EXPECT_EQ(d.getDataSize(), 24);
    // The old "w" stays kept until the next emptying, which deletes it
    // (the sanitizer builds see that nothing leaks or is used after).
    d.retireAttributes();
    d.retireAttributes();
    EXPECT_EQ(d.firstParked(), nullptr);
}
TEST(GB_AttributeDictTest, RelayoutMaps)
{
    GB_AttributeDict a, b;
    int off;
    a.appendAttribute("p", 4, GB_ATTRIB_FLOAT, nullptr, &off);
    a.appendAttribute("q", 8, GB_ATTRIB_INT, nullptr, &off);
    b.appendAttribute("p", 4, GB_ATTRIB_FLOAT, nullptr, &off);
    b.appendAttribute("q", 8, GB_ATTRIB_INT, nullptr, &off);
    int newSize = 0;
    EXPECT_EQ(a.buildMap(b, newSize), nullptr);
    EXPECT_EQ(newSize, 12);

    GB_AttributeDict c;
    c.appendAttribute("q", 8, GB_ATTRIB_INT, nullptr, &off);
    auto map = a.buildMap(c, newSize);
    ASSERT_NE(map, nullptr);
    // The block of a (p = 1.5, q = 7, 8) becomes q first, then p.
    char block[12], scratch[12];
    float p = 1.5f;
    int q[2] = {7, 8};
    std::memcpy(block, &p, 4);
    std::memcpy(block + 4, q, 8);
    GB_AttributeDict::applyMap(*map, block, scratch);
    int got[2];
    float gp;
    std::memcpy(got, block, 8);
    std::memcpy(&gp, block + 8, 4);
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(got[1], 8);
    EXPECT_EQ(gp, 1.5f);
    a.relink(*map);
    EXPECT_STREQ(a.head()->getName(), "q");

    // Index values are shifted past the strings put in front.
    GB_AttributeDict x, y;
    x.appendAttribute("m", 4, GB_ATTRIB_INDEX, nullptr, &off)->addIndexString("a");
    GB_Attribute *ym = y.appendAttribute("m", 4, GB_ATTRIB_INDEX, nullptr, &off);
    ym->addIndexString("s0");
    ym->addIndexString("s1");
    auto imap = x.buildMap(y, newSize);
    ASSERT_NE(imap, nullptr);
    int v[1] = {0}, s[1];
    GB_AttributeDict::applyMap(*imap, reinterpret_cast<char *>(v), reinterpret_cast<char *>(s));
    EXPECT_EQ(v[0], 2);
    int none[1] = {-5};
    GB_AttributeDict::applyMap(*imap, reinterpret_cast<char *>(none), reinterpret_cast<char *>(s));
    EXPECT_EQ(none[0], -1);
}

// A record of the map covers this dictionary's attribute whole. The
// merge grows this side's "uv" to at least the other's size, so the other
// side's attribute may be the smaller one: a record of the other's size
// would drop the last float of every block and lay out 12 bytes where the
// dictionary's attributes take 16.
TEST(GB_AttributeDictTest, MapRecordsKeepALargerAttributeWhole)
{
    GB_AttributeDict a, b;
    int off;
    a.appendAttribute("p", 4, GB_ATTRIB_FLOAT, nullptr, &off);
    a.appendAttribute("uv", 12, GB_ATTRIB_FLOAT, nullptr, &off);
    b.appendAttribute("uv", 8, GB_ATTRIB_FLOAT, nullptr, &off);
    int newSize = 0;
    auto map = a.buildMap(b, newSize);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(newSize, a.getDataSize());
    const float before[4] = {1, 2, 3, 4};
    float block[4], scratch[4];
    std::memcpy(block, before, sizeof(block));
    GB_AttributeDict::applyMap(*map, reinterpret_cast<char *>(block),
                               reinterpret_cast<char *>(scratch));
    const float after[4] = {2, 3, 4, 1};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(block[i], after[i]) << i;
    a.relink(*map);
    EXPECT_EQ(a.getOffset("uv", 12, GB_ATTRIB_FLOAT), 0);
    EXPECT_EQ(a.getOffset("p", 4, GB_ATTRIB_FLOAT), 12);
}

// The float lists that leave out the normal (and the texture coordinates):
// only 12-byte attributes of those names are left out, their offsets
// reported; the other floats keep one entry each.
TEST(GB_AttributeDictTest, FloatListsWithoutNormalsAndTextureCoordinates)
{
    GB_AttributeDict d;
    int off;
    d.appendAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, &off);   // 0
    d.appendAttribute("uv", 12, GB_ATTRIB_FLOAT, nullptr, &off);   // 12
    d.appendAttribute("id", 4, GB_ATTRIB_INT, nullptr, &off);      // 24
    d.appendAttribute("N", 12, GB_ATTRIB_VECTOR, nullptr, &off);   // 28
    d.appendAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr, &off);     // 40
    GB_AttribOffsetList l(GB_DICT_POINT, 0);
    int uv = 0, n = 0;
    ASSERT_EQ(d.getFloatOffsetsNoUVN(l, uv, n), 4);
    EXPECT_EQ(uv, 12);
    EXPECT_EQ(n, 28);
    const int noUVN[4] = {0, 4, 8, 40};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(l(i), noUVN[i]) << i;
    ASSERT_EQ(d.getFloatOffsetsNoN(l, n), 7);
    EXPECT_EQ(n, 28);
    const int noN[7] = {0, 4, 8, 12, 16, 20, 40};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(l(i), noN[i]) << i;
    // A "uv" of another size is an ordinary float attribute.
    GB_AttributeDict e;
    e.appendAttribute("uv", 8, GB_ATTRIB_FLOAT, nullptr, &off);
    ASSERT_EQ(e.getFloatOffsetsNoUVN(l, uv, n), 2);
    EXPECT_EQ(uv, -1);
    EXPECT_EQ(n, -1);
}

TEST(GB_AttributeDictTest, ValueArithmetic)
{
    GB_AttributeDict d;
    int off;
    d.appendAttribute("f", 8, GB_ATTRIB_FLOAT, nullptr, &off);
    d.appendAttribute("i", 4, GB_ATTRIB_INT, nullptr, &off);
    d.appendAttribute("n", 12, GB_ATTRIB_VECTOR, nullptr, &off);
    d.setAllocSize(d.getDataSize());
    auto fill = [&](GB_AttributeData &b, float f0, float f1, int i, float nx, float ny, float nz) {
        b.reallocate(24);
        float *f = b.floatAt(0);
        f[0] = f0;
        f[1] = f1;
        *b.intAt(8) = i;
        float *n = b.floatAt(12);
        n[0] = nx;
        n[1] = ny;
        n[2] = nz;
    };
    GB_AttributeData a, b, out;
    fill(a, 1, 2, 5, 1, 0, 0);
    fill(b, 3, 6, 9, 0, 1, 0);
    fill(out, 9, 9, 9, 9, 9, 9);
    GB_AttribOffsetList fl(GB_DICT_POINT, 0);
    d.getFloatOffsets(fl);
    out.lerp(a, b, fl, 0.0f);
    EXPECT_EQ(*out.floatAt(4), 2.0f);
    EXPECT_EQ(*out.intAt(8), 9);
    out.lerp(a, b, fl, 1.0f);
    EXPECT_EQ(*out.floatAt(0), 3.0f);
    out.divideFloats(4.0f, fl);
    EXPECT_EQ(*out.floatAt(0), 0.75f);
    GB_AttributeData s;
    fill(s, 3, 3, 3, 3, 3, 3);
    s.divideFloats(3.0f, fl);
    EXPECT_EQ(*s.floatAt(0), 3.0f * (1.0f / 3.0f));
    s.scaleAllFloats(d.head(), 2.0f);
    EXPECT_EQ(*s.intAt(8), 3);

    GB_AttribOffsetList vl(GB_DICT_POINT, 0);
    d.getVectorOffsets(vl);
    UT_Matrix3 twice(2, 0, 0, 0, 2, 0, 0, 0, 2);
    a.transformVectors(twice, vl, 1);
    EXPECT_FLOAT_EQ(*a.floatAt(12), 1.0f);
    a.transformVectors(twice, vl, 0);
    EXPECT_FLOAT_EQ(*a.floatAt(12), 2.0f);
    UT_Matrix3 zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
    a.transformVectors(zero, vl, 1);
    EXPECT_EQ(*a.floatAt(12), 0.0f);
    GB_AttribOffsetList four(GB_DICT_POINT, 0);
    for (int i = 0; i < 4; i++)
        four.append(12);
    b.transformVectors(twice, four, 0);
    EXPECT_EQ(*b.floatAt(16), 1.0f);
}

TEST(GB_AttributeDictTest, ReadsDictionarySections)
{
    struct Case {
        const char *text;
        int ok;
        int size;
    } cases[] = {
        {"Title\nCd 3 float 1 1 1\nname 5 char \"ab\"\nmat 1 index 2 a b\n", 1, 12 + 8 + 4},
        {"Title\nx 1 internal 0\n", 0, 0},
        {"Title\nmat 2 index 0\n", 0, 0},
        {"Title\nn 4 vector 0 0 0 0\n", 0, 0},
        // A vector of fewer floats still takes a vector's three.
        {"Title\nuv 2 vector 0.5 0.25\n", 1, 12},
        {"Title\nname 2 char abc\n", 0, 0},
        {"Title\nf -1 float\n", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GB_AttributeDict d;
        std::istringstream is(c.text);
        int n = 0;
        for (const char *p = std::strchr(c.text, '\n') + 1; *p; p++)
            n += *p == '\n';
        EXPECT_EQ(d.load(is, n, 0) != 0, c.ok != 0);
        EXPECT_EQ(d.getDataSize(), c.size);
        EXPECT_EQ(d.getAllocSize(), c.size);
    }
    // Binary: a negative name length fails.
    GB_AttributeDict d;
    std::istringstream bad(std::string("\xFF\xFF", 2));
    EXPECT_EQ(d.load(bad, 1, 1), 0);
}

} // namespace

namespace {

// A text value of a character attribute: a word or a double-quoted text
// (a backslash before a quote or a backslash is dropped), at most the
// block's size less one characters, read into the block with its zero.
TEST(GB_AttributeDictTest, CharacterValuesReadIntoTheirBlock)
{
    struct Case {
        const char *text;
        int answer;
        const char *value;
    } cases[] = {
        {"abc rest", 8, "abc"},
        {"  \"a b\\\"c\" rest", 8, "a b\"c"},
        {"\"\"", 8, ""},
        {"seven77", 8, "seven77"},
        {"eight888", -1, ""},
        {"\"unclosed", -1, ""},
        {"", -1, ""},
    };
    GB_Attribute a("s", 8, GB_ATTRIB_CHAR, nullptr);
    GB_AttributeDict d;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char block[9];
        std::memset(block, 'x', sizeof(block));
        std::istringstream is(c.text);
        EXPECT_EQ(d.loadValue(is, block, a, 0), c.answer);
        if (c.answer > 0) {
            EXPECT_STREQ(block, c.value);
        }
        EXPECT_EQ(block[8], 'x');
    }
    // A character attribute of no bytes holds no text: nothing is written.
    GB_Attribute none("z", 0, GB_ATTRIB_CHAR, nullptr);
    ASSERT_EQ(none.getSize(), 0);
    char guard[4] = {'x', 'x', 'x', 'x'};
    std::istringstream is("abc");
    EXPECT_EQ(d.loadValue(is, guard, none, 0), -1);
    EXPECT_EQ(std::string(guard, 4), "xxxx");
    std::istringstream bin(std::string("abc", 3));
    EXPECT_EQ(d.loadValue(bin, guard + 1, none, 1), 0);
    EXPECT_EQ(std::string(guard, 4), "xxxx");
}

} // namespace

// Vectors are rows multiplied by the matrix; with keepLength a change of the
// squared length of at most 1e-5 is left alone, a larger one is undone.
// Division multiplies by the reciprocal rounded once to a float, which for
// 5 / 3 is one float step above the rounded quotient. Expected values are
// worked by hand (row times matrix) and in double precision from the rules.
TEST(GB_AttributeDictTest, VectorsAreRowsAndDivisionUsesTheRoundedReciprocal)
{
    GB_AttributeDict d;
    int off;
    d.appendAttribute("s", 4, GB_ATTRIB_FLOAT, nullptr, &off);
    d.appendAttribute("n", 12, GB_ATTRIB_VECTOR, nullptr, &off);
    d.setAllocSize(d.getDataSize());
    GB_AttribOffsetList vl(GB_DICT_POINT, 0);
    ASSERT_EQ(d.getVectorOffsets(vl), 3);

    struct Case {
        const char *what;
        UT_Matrix3 m;
        int keepLength;
        float in[3], want[3];
    } cases[] = {
        {"quarter turn, row times matrix", UT_Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), 0,
         {1, 2, 3}, {-2, 1, 3}},
        {"shear, length kept", UT_Matrix3(1, 2, 0, 0, 1, 0, 0, 0, 1), 1,
         {1, 2, 3}, {0.7337994f, 2.9351975f, 2.2013982f}},
        {"change within 1e-5 stays", UT_Matrix3(1.000004f, 0, 0, 0, 1, 0, 0, 0, 1), 1,
         {1, 0, 0}, {1.000004f, 0, 0}},
        {"change beyond 1e-5 is undone", UT_Matrix3(1.00001f, 0, 0, 0, 1, 0, 0, 0, 1), 1,
         {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_AttributeData b;
        b.reallocate(16);
        std::memcpy(b.floatAt(4), c.in, sizeof(c.in));
        b.transformVectors(c.m, vl, c.keepLength);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(b.floatAt(4)[k], c.want[k], 2e-7f) << k;
    }

    GB_AttribOffsetList fl(GB_DICT_POINT, 0);
    ASSERT_EQ(d.getFloatOffsets(fl), 4);
    GB_AttributeData q;
    q.reallocate(16);
    *q.floatAt(0) = 5.0f;
    q.divideFloats(3.0f, fl);
    EXPECT_EQ(*q.floatAt(0), 1.6666667461395264f);
    EXPECT_NE(*q.floatAt(0), 5.0f / 3.0f);
}
