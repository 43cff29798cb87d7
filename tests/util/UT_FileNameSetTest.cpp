/*
 * Checks a set of file names that is read from one directory and filtered by a pattern, then
 * queried by name, joined into a string or walked with a callback. Two filters apply in turn: the
 * constructor's decides what the set holds, and the one given to list() or forEach() narrows only
 * that result.
 */
#include "util/UT_FileNameSet.h"

#include "tests/support/KvTestSupport.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A nonzero answer asks forEach() for the next name; data carries the vector that collects them.
int collect(const char *name, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(name);
    return 1;
}

// Zero ends the walk, so one name is recorded although several match.
int stopAfterOne(const char *name, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(name);
    return 0;
}

struct Folder {
    kvtest::ScratchDir dir;
    Folder()
    {
        for (const char *n : {".hidden", "a.kvs", "b.txt", "c.kvs"})
            kvtest::writeFile(dir.file(n), "x");
    }
};

} // namespace

TEST(UT_FileNameSetTest, PatternsAndHiddenNames)
{
    Folder f;
    UT_FileNameSet s(f.dir.path().c_str(), 0, "*.kvs");
    EXPECT_STREQ(s.directory(), f.dir.path().c_str());
    EXPECT_EQ(s.contains("a.kvs"), 1);
    EXPECT_EQ(s.contains("c.kvs"), 1);
    EXPECT_EQ(s.contains("b.txt"), 0);
    EXPECT_EQ(s.contains(".hidden"), 0);
    EXPECT_EQ(s.entries(), 2);

    UT_String out;
    EXPECT_EQ(s.list(nullptr, out), 1);
    // Each name is followed by ';', the last one too, and the names are expected in alphabetical
    // order.
    EXPECT_STREQ(out.buffer(), "a.kvs;c.kvs;");
    EXPECT_EQ(s.list("a*", out), 1);
    EXPECT_STREQ(out.buffer(), "a.kvs;");
    // "b.txt" is in the folder, but the constructor's "*.kvs" kept it out of the set. The output
    // is emptied as well, so the earlier "a.kvs;" does not linger.
    EXPECT_EQ(s.list("*.txt", out), 0);
    EXPECT_STREQ(out.buffer(), "");

    UT_FileNameSet all(f.dir.path().c_str(), 1, nullptr);
    EXPECT_EQ(all.entries(), 4);
    EXPECT_EQ(all.contains(".hidden"), 1);
    EXPECT_EQ(all.contains("."), 0);
    EXPECT_EQ(all.contains(".."), 0);

    // Patterns may be separated by a comma and a space; a name needs to match just one of them.
    UT_FileNameSet two(f.dir.path().c_str(), 0, "*.txt, a*");
    EXPECT_EQ(two.entries(), 2);
    EXPECT_EQ(two.contains("b.txt"), 1);
}

TEST(UT_FileNameSetTest, ForEach)
{
    Folder f;
    UT_FileNameSet s(f.dir.path().c_str(), 0, nullptr);
    std::vector<std::string> names;
    s.forEach(collect, &names, "*.kvs");
    EXPECT_EQ(names, (std::vector<std::string>{"a.kvs", "c.kvs"}));
    names.clear();
    s.forEach(stopAfterOne, &names, nullptr);
    EXPECT_EQ(names.size(), 1u);
    s.forEach(nullptr, nullptr, nullptr);
}

TEST(UT_FileNameSetTest, UnlistableDirectory)
{
    kvtest::ScratchDir d;
    UT_FileNameSet s(d.file("missing").c_str(), 1, nullptr);
    EXPECT_EQ(s.entries(), 0);
    EXPECT_EQ(s.contains("a"), 0);
    UT_String out("stale");
    EXPECT_EQ(s.list(nullptr, out), 0);
    EXPECT_STREQ(out.buffer(), "");
    std::vector<std::string> names;
    s.forEach(collect, &names, nullptr);
    EXPECT_TRUE(names.empty());

    UT_FileNameSet none(nullptr, 0, nullptr);
    EXPECT_EQ(none.entries(), 0);
}
