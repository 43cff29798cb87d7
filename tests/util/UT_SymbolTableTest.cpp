/*
 * Checks a table that maps C string keys to void pointers and walks them in a fixed order.
 * Traversal hands each entry to a callback together with a caller-supplied data pointer, and the
 * callback's return value decides whether the walk goes on. Expected orders come from a bucket
 * calculation kept apart from the table, so the two can disagree. Fixed examples cover lookup,
 * ordering, changes made during a walk, name generation and printed dumps; a long random run then
 * compares the table with a std::unordered_map.
 */
#include "util/UT_SymbolTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Turns a small integer into a pointer value. The tests only store, compare or print these
// pointers, so they need not refer to real memory.
void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }

int collectKeys(UT_SymbolEntry *, const char *key, void *data)
{
    // Copies the key text, so the collected list stays usable after the table changes or deletes
    // the entry.
    static_cast<std::vector<std::string> *>(data)->push_back(key);
    return 1;
}

std::vector<std::string> keysInOrder(UT_SymbolTable &t)
{
    std::vector<std::string> keys;
    // A walk that runs to its end returns 1; one that a callback stops by returning 0 returns 0.
    EXPECT_EQ(t.traverse(collectKeys, &keys), 1);
    return keys;
}

// The bucket rule, written out independently: signed byte sum brought into
// 0 .. size-1.
int bucketOf(const std::string &key, int size)
{
    long long sum = 0;
    // Plain char may be signed or unsigned depending on the platform; the cast fixes the byte 0xff
    // at -1 everywhere.
    for (char c : key)
        sum += static_cast<signed char>(c);
    // In C++ the remainder takes the sign of the sum, hence the added size. With size 7,
    // "\xfe\xfe" sums to -4, the remainder is -4, and -4 + 7 gives bucket 3.
    return int(((sum % size) + size) % size);
}

std::string capture(void (UT_SymbolTable::*dump)(FILE *) const,
                    const UT_SymbolTable &t)
{
    FILE *fp = std::tmpfile();
    // ASSERT_NE would not compile here, because it returns without a value and this function
    // returns a string; hence the separate check below.
    EXPECT_NE(fp, nullptr);
    if (!fp)
        return "";
    (t.*dump)(fp);
    // A stream needs repositioning between writing and reading, and the text has to be read from
    // its start.
    std::rewind(fp);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out.append(buf, n);
    std::fclose(fp);
    return out;
}

} // namespace

TEST(UT_SymbolTableTest, AddFindReplaceDelete)
{
    UT_SymbolTable t(0);
    // A requested size of zero or less selects 512 buckets.
    EXPECT_EQ(t.size(), 512);
    EXPECT_EQ(UT_SymbolTable(-3).size(), 512);
    EXPECT_EQ(t.isEmpty(), 1);

    char key[] = "node";
    EXPECT_EQ(t.addSymbol(key, P(1)), P(1));
    key[0] = 'X'; // the table holds its own copy
    void *v = P(99);
    EXPECT_EQ(t.findSymbol("node", v), 1);
    EXPECT_EQ(v, P(1));
    // Restores a marker value, so that a failed lookup writing to v would show.
    v = P(99);
    EXPECT_EQ(t.findSymbol("Xode", v), 0);
    EXPECT_EQ(v, P(99)); // left unchanged

    t.addSymbol("node", P(2));
    EXPECT_EQ(t.entries(), 1);
    EXPECT_EQ(t.findSymbol("node", v), 1);
    EXPECT_EQ(v, P(2));

    // Asking for a missing key creates it with a null value. The entry is live: a value written
    // through it is seen by findSymbol, and asking again returns the same pointer.
    UT_SymbolEntry *e = t.getSymbolEntry("other");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, nullptr);
    EXPECT_STREQ(e->key, "other");
    e->value = P(5);
    EXPECT_EQ(t.findSymbol("other", v), 1);
    EXPECT_EQ(v, P(5));
    EXPECT_EQ(t.getSymbolEntry("other"), e);

    const char *a = t.intern("shared");
    EXPECT_EQ(t.intern("shared"), a);
    EXPECT_STREQ(a, "shared");
    // The three entries are "node", "other" and "shared": intern adds its key to the same table.
    EXPECT_EQ(t.entries(), 3);

    t.deleteSymbol("node");
    t.deleteSymbol("absent");
    EXPECT_EQ(t.findSymbol("node", v), 0);
    EXPECT_EQ(t.entries(), 2);
    t.clear();
    EXPECT_EQ(t.isEmpty(), 1);
    EXPECT_EQ(t.size(), 512);
    t.addSymbol("again", P(3));
    EXPECT_EQ(t.entries(), 1);
}

TEST(UT_SymbolTableTest, TraversalOrder)
{
    UT_SymbolTable t(0);
    // Both keys sum to 97 + 98 = 195 and share a bucket, so byte order decides, not the order of
    // insertion.
    t.addSymbol("ba", P(1));
    t.addSymbol("ab", P(2));
    EXPECT_EQ(keysInOrder(t), (std::vector<std::string>{"ab", "ba"}));

    // Buckets in ascending order, keys of a bucket in byte order, including
    // keys with bytes above 127, whose byte sum is negative.
    UT_SymbolTable s(7);
    const char *keys[] = {"g", "n", "u", "a", "\xff", "\xfe\xfe", "Z\xe9", "aa", "", "b"};
    for (const char *k : keys)
        s.addSymbol(k, P(1));
    std::vector<std::pair<int, std::string>> want;
    for (const char *k : keys)
        want.push_back({bucketOf(k, 7), k});
    std::sort(want.begin(), want.end(), [](const auto &x, const auto &y) {
        if (x.first != y.first)
            return x.first < y.first;
        // strcmp compares bytes as unsigned. In bucket 6, "a" therefore comes before "\xff",
        // although the latter's signed value of -1 is the smaller.
        return std::strcmp(x.second.c_str(), y.second.c_str()) < 0;
    });
    std::vector<std::string> wantKeys;
    for (auto &w : want)
        wantKeys.push_back(w.second);
    EXPECT_EQ(keysInOrder(s), wantKeys);
    void *v;
    for (const char *k : keys)
        EXPECT_EQ(s.findSymbol(k, v), 1) << k;
}

namespace {
int deleteEach(UT_SymbolEntry *, const char *key, void *data)
{
    // Removes the very entry being visited, so the walk cannot rely on that entry to find the next
    // one once the callback returns.
    static_cast<UT_SymbolTable *>(data)->deleteSymbol(key);
    return 1;
}
int stopAtThird(UT_SymbolEntry *, const char *, void *data)
{
    return ++*static_cast<int *>(data) < 3;
}
} // namespace

TEST(UT_SymbolTableTest, TraverseMayDeleteAndStop)
{
    // Twenty keys in three buckets put at least seven in one of them, so deletion is exercised
    // inside a chain as well as between buckets.
    UT_SymbolTable t(3);
    for (int i = 0; i < 20; ++i)
        t.addSymbol(("k" + std::to_string(i)).c_str(), P(i));
    int calls = 0;
    EXPECT_EQ(t.traverse(stopAtThird, &calls), 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(t.traverse(deleteEach, &t), 1);
    EXPECT_EQ(t.entries(), 0);
    EXPECT_EQ(t.isEmpty(), 1);
}

namespace {
struct Growing {
    UT_SymbolTable *table;
    bool nest;
    std::vector<std::string> seen;
    int nested;
};
// Adds keys while the walk runs: "f" lands after the entry fetched next in
// the same bucket and must be visited, "a0" lands before the walk; a nested
// walk sees the whole table.
int addWhileWalking(UT_SymbolEntry *, const char *key, void *data)
{
    Growing *g = static_cast<Growing *>(data);
    g->seen.push_back(key);
    if (g->seen.back() == "b") {
        g->table->addSymbol("f", nullptr);
        g->table->addSymbol("a0", nullptr);
        if (g->nest) {
            std::vector<std::string> inner;
            g->table->traverse(collectKeys, &inner);
            g->nested = int(inner.size());
        }
    }
    return 1;
}
} // namespace

TEST(UT_SymbolTableTest, AddDuringTraversal)
{
    for (bool nest : {false, true}) {
        // A single bucket holds every key, so the walk order is plain byte order and the place of
        // each added key is known.
        UT_SymbolTable t(1);
        t.addSymbol("b", nullptr);
        t.addSymbol("d", nullptr);
        t.addSymbol("e", nullptr);
        Growing g = {&t, nest, {}, 0};
        EXPECT_EQ(t.traverse(addWhileWalking, &g), 1);
        EXPECT_EQ(g.seen, (std::vector<std::string>{"b", "d", "e", "f"})) << nest;
        // The inner walk starts after both additions and counts "a0", "b", "d", "e" and "f". It
        // must also leave the outer walk's position intact, which the check of seen confirms.
        EXPECT_EQ(g.nested, nest ? 5 : 0);
        EXPECT_EQ(keysInOrder(t), (std::vector<std::string>{"a0", "b", "d", "e", "f"}));
    }
}

TEST(UT_SymbolTableTest, UniqueName)
{
    struct Case {
        std::vector<const char *> keys;
        const char *name;
        const char *want;
    };
    // Trailing digits are cut from the name, and the result is one above the largest number
    // directly following that stem in a key. For "geo3" the stem is "geo", "geo7" gives the
    // maximum, and "geo8" results. Text after the digits is ignored, so "geo12x" counts as 12, and
    // leading zeros are dropped. An all-digit name such as "42" has an empty stem, so "12" leads
    // to "13".
    const Case cases[] = {
        {{"geo1", "geo7", "geometry"}, "geo", "geo8"},
        {{"geo1", "geo7", "geometry"}, "geo3", "geo8"},
        {{"geometry", "box3"}, "geo", "geo1"},
        {{}, "geo", "geo1"},
        {{"geo12x", "geo5"}, "geo", "geo13"},
        {{"geo0"}, "geo", "geo1"},
        {{"geo007"}, "geo1", "geo8"},
        {{"12", "3"}, "42", "13"},
        {{"geo0099", "geo9"}, "geo", "geo100"},
        // Numbers of any length, without overflow.
        {{"geo99999999999999999999999999"}, "geo", "geo100000000000000000000000000"},
        {{"geo18446744073709551616", "geo2147483647"}, "geo", "geo18446744073709551617"},
    };
    for (const Case &c : cases) {
        UT_SymbolTable t(0);
        for (const char *k : c.keys)
            t.addSymbol(k, nullptr);
        char *name = t.uniqueName(c.name);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.want) << c.name;
        // The returned name is allocated with the C allocator and belongs to the caller.
        std::free(name);
    }
}

TEST(UT_SymbolTableTest, Dumps)
{
    UT_SymbolTable t(0);
    t.addSymbol("ab", P(0xabc));
    t.addSymbol("ba", P(0x1f));
    t.addSymbol("c", P(0));
    // The bucket index is printed once, before the first key of its bucket; "ba" follows "ab" in
    // bucket 195 without one.
    EXPECT_EQ(capture(&UT_SymbolTable::dumpEntries, t),
              "[ 99]:  \"c\" = 0x00000000\n"
              "[195]:  \"ab\" = 0x00000ABC\n"
              " \"ba\" = 0x0000001F\n");
    // Two of 512 buckets are used, giving a coverage of 0.00390625. Three entries in two buckets
    // make one collision and an average length of 1.5.
    EXPECT_EQ(capture(&UT_SymbolTable::dumpStats, t),
              "Table size: 512\n"
              "   Entries: 3\n"
              "  Coverage: 0.00390625\n"
              "Collisions: 1\n"
              "   Lengths: [1-2] avg: 1.5\n"
              " Deviation: 1\n");
    UT_SymbolTable empty(4);
    EXPECT_EQ(capture(&UT_SymbolTable::dumpEntries, empty), "");
    std::string stats = capture(&UT_SymbolTable::dumpStats, empty);
    // With no bucket in use, the minimum stays at the largest int and the average is printed as 0.
    EXPECT_NE(stats.find("   Lengths: [2147483647-0] avg: 0\n"), std::string::npos) << stats;
}

// Random operations checked against std::unordered_map, and the traversal
// order against the bucket rule. Two key sets: short keys over a few bytes
// (including bytes above 127) in a small table, and numbered names in a
// large one (long probe runs in the lookup index, many deletions).
TEST(UT_SymbolTableTest, RandomOperationsMatchModel)
{
    struct Setup {
        int size;
        bool numbered;
        int steps;
    };
    for (const Setup &setup : {Setup{37, false, 30000}, Setup{512, true, 60000}}) {
        // The fixed seed repeats the same sequence of operations on each run, so a failure can be
        // reproduced.
        std::mt19937 rng(7);
        UT_SymbolTable t(setup.size);
        std::unordered_map<std::string, uintptr_t> m;
        auto randomKey = [&]() {
            if (setup.numbered)
                return "node" + std::to_string(rng() % 4000);
            std::string k;
            int len = int(rng() % 4);
            for (int i = 0; i < len; ++i)
                k += char("abcAB\x80\xff"[rng() % 7]);
            return k;
        };
        for (int step = 0; step < setup.steps; ++step) {
            std::string k = randomKey();
            // Added values start at 1, so a null value can only come from an entry that
            // getSymbolEntry created.
            uintptr_t val = rng() % 1000 + 1;
            void *v = nullptr;
            switch (rng() % 5) {
            case 0:
            case 1:
                t.addSymbol(k.c_str(), P(val));
                m[k] = val;
                break;
            case 2:
                t.deleteSymbol(k.c_str());
                m.erase(k);
                break;
            case 3: {
                int found = t.findSymbol(k.c_str(), v);
                auto it = m.find(k);
                ASSERT_EQ(found, it != m.end() ? 1 : 0);
                if (found) {
                    ASSERT_EQ(v, P(it->second));
                }
                break;
            }
            case 4: {
                UT_SymbolEntry *e = t.getSymbolEntry(k.c_str());
                ASSERT_NE(e, nullptr);
                auto it = m.find(k);
                ASSERT_EQ(e->value, it == m.end() ? nullptr : P(it->second));
                // The call above has just created the key in the table, so the model must gain it
                // too, with a null value.
                if (it == m.end())
                    m[k] = 0;
                break;
            }
            }
            if (step % 1000 == 0) {
                ASSERT_EQ(t.entries(), int(m.size()));
                ASSERT_EQ(t.isEmpty(), m.empty() ? 1 : 0);
                std::vector<std::string> keys = keysInOrder(t);
                ASSERT_EQ(keys.size(), m.size());
                for (size_t i = 1; i < keys.size(); ++i) {
                    int b0 = bucketOf(keys[i - 1], setup.size);
                    int b1 = bucketOf(keys[i], setup.size);
                    // The strict comparison also rules out a key being visited twice.
                    ASSERT_TRUE(b0 < b1 || (b0 == b1 && std::strcmp(keys[i - 1].c_str(),
                                                                    keys[i].c_str()) < 0));
                }
                // Equal counts together with every model key being found with its value leave no
                // room for extra entries in the table.
                for (const auto &kv : m) {
                    ASSERT_EQ(t.findSymbol(kv.first.c_str(), v), 1) << kv.first;
                    ASSERT_EQ(v, P(kv.second));
                }
            }
        }
    }
}
