// Tests of the archive of files: the format reader and writer, gzip members,
// member lookup, extraction and the archives appended to the program file.
//
// Some tests run a copy of this program as a child (selected by the
// environment variable KV_VFS_CHILD) to look at the program's own archives
// and at what happens when the program ends through its exit callbacks.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Session.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Exit.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"

namespace {

const char *const theTrailer = "+VFS !!!TRAILER!!!#!@#!$";

std::string
be32(int32_t v)
{
    uint32_t u = (uint32_t)v;
    std::string s(4, '\0');
    s[0] = (char)(u >> 24);
    s[1] = (char)(u >> 16);
    s[2] = (char)(u >> 8);
    s[3] = (char)u;
    return s;
}

int32_t
getBE32(const std::string &s, size_t at)
{
    const unsigned char *p = (const unsigned char *)s.data() + at;
    return (int32_t)(((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) |
                     ((uint32_t)p[2] << 8) | p[3]);
}

// One member of a hand-made archive: the stored bytes, the length before
// compression and the compress flag.
struct Member
{
    std::string name;
    int type;
    std::string stored;
    int length;
    int compress;
};

Member
plain(const std::string &name, const std::string &bytes, int type = 1)
{
    return Member{name, type, bytes, (int)bytes.size(), 0};
}

// Builds an archive in the documented layout; member data follows the
// directory in order.
std::string
buildArchive(const std::vector<Member> &members)
{
    size_t dirSize = 11;
    for (const Member &m : members)
        dirSize += 4 + m.name.size() + 16;
    std::string out = "kvn" + be32(1) + be32((int)members.size());
    size_t offset = dirSize;
    for (const Member &m : members)
    {
        out += be32((int)m.name.size()) + m.name + be32(m.type) +
               be32((int)offset) + be32(m.length) + be32(m.compress);
        offset += m.stored.size();
    }
    for (const Member &m : members)
        out += m.stored;
    return out;
}

std::string
readAll(std::istream &is)
{
    return std::string(std::istreambuf_iterator<char>(is),
                       std::istreambuf_iterator<char>());
}

// Text that compresses moderately, of the given size.
std::string
sampleText(size_t size, unsigned seed = 1)
{
    static const char *const words[] = {"operator ", "network ", "channel ",
                                        "surface ",  "render ",  "kelvo\n",
                                        "synth ",    "0.125 ",   "-42 "};
    std::string s;
    unsigned x = seed;
    while (s.size() < size)
    {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 9];
    }
    s.resize(size);
    return s;
}

std::string
gzipWithProgram(const kvtest::ScratchDir &dir, const std::string &bytes,
                const std::string &flags)
{
    static int counter = 0;
    std::string src = dir.file("gz_src_" + std::to_string(counter++));
    EXPECT_TRUE(kvtest::writeFile(src, bytes));
    std::string out;
    EXPECT_EQ(0, kvtest::runCommand("gzip -c " + flags + " '" + src + "'", &out));
    return out;
}

// Opens name and returns its bytes; *found tells whether it opened.
std::string
slurp(VFS_Archive &archive, const char *name, int mask, bool *found,
      int *onDisk = 0, VFS_Entry **entryOut = 0)
{
    VFS_Entry *entry = 0;
    std::istream *is = archive.openStream(name, &entry, mask, onDisk);
    *found = is != 0;
    if (!is)
        return std::string();
    std::string bytes = readAll(*is);
    if (entryOut)
        *entryOut = entry;
    archive.closeStream(is, entry);
    return bytes;
}

class VFS_ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keep the search path away from the installation's own files.
        UTsetEnv("KELVO_PATH", myEmptyPathDir.path().c_str());
        UTgetErrorManager()->clearErrors();
    }

    std::string writeArchive(const std::string &name, const std::string &bytes)
    {
        std::string path = myDir.file(name);
        EXPECT_TRUE(kvtest::writeFile(path, bytes));
        return path;
    }

    kvtest::ScratchDir myDir;
    kvtest::ScratchDir myEmptyPathDir;
};

// ---------------------------------------------------------------------------
// Writer and reader

TEST_F(VFS_ArchiveTest, WriterRoundTripsMembersAndChoosesCompression)
{
    std::string onDisk = sampleText(5000, 7);
    ASSERT_TRUE(kvtest::writeFile(myDir.file("disk.txt"), onDisk));
    std::string bin(300, '\0');
    for (size_t i = 0; i < bin.size(); ++i)
        bin[i] = (char)(i * 7);

    struct Case
    {
        std::string name;
        std::string data;  // given in memory unless fromDisk
        bool fromDisk;
        int expectCompress;
    } cases[] = {
        {"short.txt", std::string(59, 'a'), false, 0},
        {"long.txt", std::string(60, 'a'), false, 1},
        {"pic.jpg", std::string(5000, 'j'), false, 0},
        {"pic.jpeg", std::string(5000, 'j'), false, 0},
        {"song.mp3", std::string(5000, 'm'), false, 0},
        {"pic.JPG", std::string(5000, 'J'), false, 1}, // letter case counts
        {"pic.tif", std::string(5000, 't'), false, 1},
        {"noext", std::string(100, 'n'), false, 1},
        {"dir.d/noext", std::string(100, 'n'), false, 1},
        {"binary.dat", bin, false, 1},
        {"empty", std::string(), false, 0},
        {"folder/", std::string(), true, 0},
        {myDir.file("disk.txt"), onDisk, true, 1},
    };

    VFS_Archive writer;
    for (const Case &c : cases)
    {
        if (c.fromDisk)
            EXPECT_EQ(1, writer.addEntry(c.name.c_str(), 8, 0, -1));
        else
            EXPECT_EQ(1, writer.addEntry(c.name.c_str(), 8, c.data.data(),
                                         (int)c.data.size()));
    }
    // The same name again, also in another spelling, is not added.
    EXPECT_EQ(2, writer.addEntry("./short.txt", 8, "x", 1));
    EXPECT_EQ(2, writer.addEntry(".\\dir.d\\noext", 8, "x", 1));

    UT_String messages;
    std::string path = myDir.file("out.kvs");
    ASSERT_EQ(0, writer.write(path.c_str(), &messages));
    ASSERT_NE(nullptr, messages.buffer());
    EXPECT_NE(nullptr, strstr(messages.buffer(), "1/13 Adding short.txt 59/59 (100 %)"));
    EXPECT_NE(nullptr, strstr(messages.buffer(), "\nTotal: "));

    VFS_Archive reader;
    ASSERT_EQ(0, reader.mountAux(path.c_str()));
    ASSERT_EQ(13, reader.getAuxCount());
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        bool found = false;
        VFS_Entry *entry = 0;
        std::string got = slurp(reader, c.name.c_str(), 8, &found, 0, &entry);
        if (c.fromDisk && c.name != "folder/")
            continue; // the disk file itself wins
        ASSERT_TRUE(found);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.data, got);
        EXPECT_EQ(c.expectCompress, entry->getCompress());
        EXPECT_EQ((int)c.data.size(), entry->getLength());
    }
    // The member made from the disk file, found under its stored name once
    // the disk file is gone.
    ASSERT_EQ(0, std::remove(myDir.file("disk.txt").c_str()));
    bool found = false;
    EXPECT_EQ(onDisk, slurp(reader, myDir.file("disk.txt").c_str(), 8, &found));
    EXPECT_TRUE(found);
}

TEST_F(VFS_ArchiveTest, WriterStoresAliasAndReportsMissingFiles)
{
    VFS_Archive writer;
    EXPECT_EQ(1, writer.addEntry("$VFS_TEST_DIR/a.txt", 4, 0, -1, "inside/a.txt"));
    EXPECT_EQ(1, writer.addEntry("missing-file.txt", 1, 0, -1));
    EXPECT_EQ(1, writer.addEntry("hint", 1, "abc", -1, 0, 1000));
    EXPECT_EQ(1, writer.addEntry("third", 1, "ab", -1, 0, 3));
    ASSERT_TRUE(kvtest::writeFile(myDir.file("a.txt"), "alpha"));
    UTsetEnv("VFS_TEST_DIR", myDir.path().c_str());

    UT_String messages;
    EXPECT_EQ(3, writer.resolveSizes(&messages));
    EXPECT_STREQ("(Cannot find file missing-file.txt)\n", messages.buffer());
    EXPECT_EQ(3 + 5 + 2, writer.getMainTotalLength());

    UT_String report;
    std::string path = myDir.file("alias.kvs");
    ASSERT_EQ(0, writer.write(path.c_str(), &report));
    // The size hint is shown in place of the length.
    EXPECT_NE(nullptr, strstr(report.buffer(), "2/3 Adding hint 3/1000 (0.3 %)"));
    // The percentage is cut to one decimal, not rounded: 2/3 is 66.6 %.
    EXPECT_NE(nullptr, strstr(report.buffer(), "3/3 Adding third 2/3 (66.6 %)"));
    EXPECT_NE(nullptr, strstr(report.buffer(), "\nTotal: 10/1008 (0.9 %)"));

    VFS_Archive reader;
    ASSERT_EQ(0, reader.load(path.c_str(), 0));
    ASSERT_EQ(3, reader.getMainCount());
    EXPECT_STREQ("inside/a.txt", reader.getMainName(0));
    EXPECT_STREQ("hint", reader.getMainName(1));
    EXPECT_EQ(nullptr, reader.getMainName(3));
    EXPECT_EQ(nullptr, reader.getMainName(-1));
    UT_String text;
    EXPECT_EQ(-1, reader.readText("inside/a.txt", 1, text)); // type 4 only
    EXPECT_EQ(0, reader.readText("inside/a.txt", 4, text));
    EXPECT_STREQ("alpha", text.buffer());
}

// The bytes the writer leaves, read field by field from the documented
// layout (not by the archive's own reader): the magic, version 1 and the
// count, each record with its alias as the stored name, the first member
// right after the directory and each one after the other in directory
// order, offsets from the start of the archive, the length before
// compression, and compressed members as complete gzip streams that the
// gzip program inflates.
TEST_F(VFS_ArchiveTest, WrittenArchivesHaveTheDocumentedLayout)
{
    struct Case
    {
        const char *name;
        const char *alias;
        int type;
        std::string data;
        int compress;
    } cases[] = {
        {"a.txt", "stored/a.txt", 4, std::string(59, 'a'), 0},
        {"b.txt", 0, 1, sampleText(3000, 3), 1},
        {"c.jpg", 0, 8, sampleText(700, 5), 0},
        {"d", 0, 8, std::string(), 0},
    };
    VFS_Archive writer;
    for (const Case &c : cases)
        ASSERT_EQ(1, writer.addEntry(c.name, c.type, c.data.data(), (int)c.data.size(),
                                     c.alias));
    std::string path = myDir.file("layout.kvs");
    UT_String messages;
    ASSERT_EQ(0, writer.write(path.c_str(), &messages));
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(path, bytes));

    ASSERT_GE(bytes.size(), 11u);
    EXPECT_EQ("kvn", bytes.substr(0, 3));
    EXPECT_EQ(1, getBE32(bytes, 3));
    ASSERT_EQ(4, getBE32(bytes, 7));
    size_t at = 11;
    struct Record
    {
        std::string name;
        int32_t type, offset, length, compress;
    };
    std::vector<Record> records;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_LE(at + 4, bytes.size());
        int32_t n = getBE32(bytes, at);
        ASSERT_LE(at + 4 + (size_t)n + 16, bytes.size());
        Record r{bytes.substr(at + 4, (size_t)n), getBE32(bytes, at + 4 + n),
                 getBE32(bytes, at + 8 + n), getBE32(bytes, at + 12 + n),
                 getBE32(bytes, at + 16 + n)};
        records.push_back(r);
        at += 20 + (size_t)n;
    }
    size_t expectAt = at; // the first member follows the directory
    for (size_t i = 0; i < records.size(); ++i)
    {
        const Case &c = cases[i];
        const Record &r = records[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.alias ? c.alias : c.name, r.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ((int32_t)c.data.size(), r.length);
        EXPECT_EQ(c.compress, r.compress);
        EXPECT_EQ((int32_t)expectAt, r.offset);
        size_t end = i + 1 < records.size() ? (size_t)records[i + 1].offset : bytes.size();
        ASSERT_LE((size_t)r.offset, end);
        std::string stored = bytes.substr((size_t)r.offset, end - (size_t)r.offset);
        if (r.compress)
        {
            std::string gz = myDir.file(std::string("member_") + c.name + ".gz");
            ASSERT_TRUE(kvtest::writeFile(gz, stored));
            std::string inflated;
            ASSERT_EQ(0, kvtest::runCommand("gzip -dc '" + gz + "'", &inflated));
            EXPECT_EQ(c.data, inflated);
        }
        else
            EXPECT_EQ(c.data, stored);
        expectAt = end;
    }
}

// A member whose source file is gone when the archive is written ends the
// writing with -2. A member to be compressed (60 bytes or more) is an
// unreadable file: "Common" error 3 with its name. A stored member (under 60
// bytes) is a failed save: "Common" warning 4 with its name.
TEST_F(VFS_ArchiveTest, WriterFailsCleanlyWhenASourceVanishes)
{
    struct Case
    {
        const char *file;
        int size;
        int code;
        int severity;
    } cases[] = {
        {"gone.txt", 200, 3, UT_SEVERITY_ERROR},
        {"small.txt", 20, 4, UT_SEVERITY_WARNING},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.file);
        UTgetErrorManager()->clearErrors();
        std::string source = myDir.file(c.file);
        ASSERT_TRUE(kvtest::writeFile(source, sampleText(c.size)));
        VFS_Archive writer;
        writer.addEntry("first", 1, "abc", -1);
        writer.addEntry(source.c_str(), 1, 0, -1);
        EXPECT_EQ(2, writer.resolveSizes(0));
        ASSERT_EQ(0, std::remove(source.c_str()));

        std::string path = myDir.file("broken.kvs");
        UT_String report;
        EXPECT_EQ(-2, writer.write(path.c_str(), &report));
        int idx = UTfindError("Common", c.code);
        ASSERT_GE(idx, 0);
        EXPECT_EQ(c.severity, UTgetErrorManager()->getError(idx)->getSeverity());
        EXPECT_EQ(source, UTgetErrorManager()->getError(idx)->getArgument());
        // No half-written archive is left behind.
        std::string bytes;
        EXPECT_FALSE(kvtest::readFile(path, bytes));
    }

    VFS_Archive writer;
    writer.addEntry("first", 1, "abc", -1);
    EXPECT_EQ(-1, writer.write(myDir.file("no/such/folder/x.kvs").c_str(), 0));
}

// ---------------------------------------------------------------------------
// gzip members

TEST_F(VFS_ArchiveTest, MembersCompressedByGzipInflate)
{
    if (!kvtest::haveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";

    std::string small = "a short text that is not worth much compression";
    std::string text = sampleText(200000, 3);
    std::string repetitive(3 << 20, 'z'); // inflates far beyond its stored size
    std::string partA = sampleText(70000, 5), partB = sampleText(1234, 9);

    std::vector<Member> members = {
        {"small", 8, gzipWithProgram(myDir, small, "-n"), (int)small.size(), 1},
        {"fast", 8, gzipWithProgram(myDir, text, "-1"), (int)text.size(), 1},
        {"best", 8, gzipWithProgram(myDir, text, "-9"), (int)text.size(), 1},
        {"repetitive", 8, gzipWithProgram(myDir, repetitive, "-9"),
         (int)repetitive.size(), 1},
        // Two gzip streams one after the other read as their concatenation.
        {"joined", 8,
         gzipWithProgram(myDir, partA, "") + gzipWithProgram(myDir, partB, ""),
         (int)(partA.size() + partB.size()), 1},
        {"after", 8, "plain bytes after the gzip members", 34, 0},
    };
    std::string path = writeArchive("gz.kvs", buildArchive(members));

    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    std::map<std::string, std::string> expect = {
        {"small", small},     {"fast", text},
        {"best", text},       {"repetitive", repetitive},
        {"joined", partA + partB}, {"after", "plain bytes after the gzip members"}};
    for (const auto &kv : expect)
    {
        SCOPED_TRACE(kv.first);
        bool found = false;
        std::string got = slurp(archive, kv.first.c_str(), 8, &found);
        ASSERT_TRUE(found);
        EXPECT_TRUE(got == kv.second) << "sizes " << got.size() << " "
                                      << kv.second.size();
    }
    EXPECT_EQ(0, UTgetErrorSeverity());
}

// A member that inflates beyond what one member may take in memory is
// refused when opened or read, with an error naming it, but still written
// out (straight from the archive) when extracted or copied. Members are
// read whole into memory: without the limit a small synth member that
// inflates a thousandfold could take all the machine's memory.
TEST_F(VFS_ArchiveTest, MembersLargerThanTheMemoryLimitAreOnlyStreamed)
{
    if (!kvtest::haveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    EXPECT_EQ((long long)VFS_DEFAULT_MAX_MEMBER, vfsGetMaxMemberSize());
    EXPECT_EQ(256ll << 20, vfsGetMaxMemberSize());

    std::string big = sampleText(3 << 20, 7);
    std::string bomb(5 << 20, 'z'); // about 1000:1
    std::string small = sampleText(1000, 8);
    std::vector<Member> members = {
        {"big.txt", 8, gzipWithProgram(myDir, big, "-6"), (int)big.size(), 1},
        {"bomb.bin", 8, gzipWithProgram(myDir, bomb, "-9"), (int)bomb.size(), 1},
        plain("stored.bin", big, 8),
        {"small.txt", 8, gzipWithProgram(myDir, small, "-6"), (int)small.size(), 1},
    };
    std::string path = writeArchive("large.kvs", buildArchive(members));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));

    vfsSetMaxMemberSize(1 << 20);
    struct Case
    {
        const char *name;
        const std::string *bytes;
        bool inMemory;
    } cases[] = {{"big.txt", &big, false},
                 {"bomb.bin", &bomb, false},
                 {"stored.bin", &big, false},
                 {"small.txt", &small, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        bool found = false;
        std::string got = slurp(archive, c.name, 8, &found);
        EXPECT_EQ(c.inMemory, found);
        UT_String text;
        EXPECT_EQ(c.inMemory ? 0 : -1, archive.readText(c.name, 8, text));
        if (c.inMemory)
            EXPECT_TRUE(got == *c.bytes);
        else
            EXPECT_GE(UTfindError("Common", 14), 0);

        UT_String out;
        ASSERT_EQ(1, archive.extractToFile(c.name, out));
        std::string written;
        ASSERT_TRUE(kvtest::readFile(out.buffer(), written));
        EXPECT_TRUE(written == *c.bytes) << written.size();
        std::string copy = myDir.file(std::string("copy-") + c.name);
        ASSERT_EQ(1, archive.copyToFile(c.name, copy.c_str()));
        ASSERT_TRUE(kvtest::readFile(copy, written));
        EXPECT_TRUE(written == *c.bytes) << written.size();
    }
    vfsSetMaxMemberSize(0);
    EXPECT_EQ(256ll << 20, vfsGetMaxMemberSize());
    bool found = false;
    EXPECT_TRUE(slurp(archive, "bomb.bin", 8, &found) == bomb);
    EXPECT_TRUE(found);
    UTgetErrorManager()->clearErrors();
}

// A member cut short or damaged is not written out by extraction either: a
// file of its damaged bytes would pass for the member.
TEST_F(VFS_ArchiveTest, StreamedExtractionRefusesDamagedMembers)
{
    if (!kvtest::haveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    std::string big = sampleText(2 << 20, 11);
    std::string gz = gzipWithProgram(myDir, big, "-6");
    std::string cut = gz.substr(0, gz.size() / 2);
    std::string wrongSum = gz;
    wrongSum[wrongSum.size() - 6] ^= 0x55;
    std::vector<Member> members = {
        {"cut.txt", 8, cut, (int)big.size(), 1},
        {"sum.txt", 8, wrongSum, (int)big.size(), 1},
    };
    std::string path = writeArchive("bad.kvs", buildArchive(members));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    vfsSetMaxMemberSize(1 << 20);
    for (const char *name : {"cut.txt", "sum.txt"})
    {
        SCOPED_TRACE(name);
        UT_String out;
        EXPECT_EQ(0, archive.extractToFile(name, out));
        std::string copy = myDir.file(std::string("copy-") + name);
        EXPECT_EQ(0, archive.copyToFile(name, copy.c_str()));
        std::string left;
        EXPECT_FALSE(kvtest::readFile(copy, left));
    }
    vfsSetMaxMemberSize(0);
    UTgetErrorManager()->clearErrors();
}

// A member whose data does not inflate whole, or fails its check sum, is
// not opened (the "Common" error 3 names it): served, its damaged bytes
// would pass for the member.
TEST_F(VFS_ArchiveTest, DamagedGzipMembersAreNotServed)
{
    if (!kvtest::haveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";

    std::string text = sampleText(20000, 11);
    std::string gz = gzipWithProgram(myDir, text, "-n");
    std::string flipped = gz;
    flipped[gz.size() / 2] ^= 0x55;
    std::string badCrc = gz;
    badCrc[gz.size() - 6] ^= 0x01;

    struct Case
    {
        const char *label;
        std::string stored;
        int length;
    } cases[] = {
        {"not gzip at all", std::string(500, 'x'), 500},
        {"corrupted deflate data", flipped, (int)text.size()},
        {"wrong check sum", badCrc, (int)text.size()},
        {"cut in the middle", gz.substr(0, gz.size() / 2), (int)text.size()},
        {"cut before the check sum", gz.substr(0, gz.size() - 8),
         (int)text.size()},
        {"longer length than the data holds", gz, (int)text.size() + 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        UTgetErrorManager()->clearErrors();
        std::string path = writeArchive(
            "bad.kvs", buildArchive({{"member", 8, c.stored, c.length, 1}}));
        VFS_Archive archive;
        ASSERT_EQ(0, archive.mountAux(path.c_str()));
        VFS_Entry *entry = (VFS_Entry *)1;
        std::istream *is = archive.openStream("member", &entry, 8);
        EXPECT_EQ(nullptr, is);
        EXPECT_EQ(nullptr, entry);
        int idx = UTfindError("Common", 3);
        ASSERT_GE(idx, 0);
        EXPECT_STREQ("member",
                     UTgetErrorManager()->getError(idx)->getArgument());
        archive.closeStream(is, 0);
    }

    // A shorter length than the data holds gives the first bytes.
    std::string path = writeArchive(
        "short.kvs", buildArchive({{"member", 8, gz, 1000, 1}}));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    bool found = false;
    EXPECT_EQ(text.substr(0, 1000), slurp(archive, "member", 8, &found));
}

// An archive whose bytes lie in members order but whose directory lists
// them in the order listing gives (indices into members).
std::string
buildArchiveListed(const std::vector<Member> &members,
                   const std::vector<int> &listing)
{
    size_t offset = 11;
    for (const Member &m : members)
        offset += 4 + m.name.size() + 16;
    std::vector<size_t> offsets;
    for (const Member &m : members)
    {
        offsets.push_back(offset);
        offset += m.stored.size();
    }
    std::string out = "kvn" + be32(1) + be32((int)listing.size());
    for (int i : listing)
    {
        const Member &m = members[(size_t)i];
        out += be32((int)m.name.size()) + m.name + be32(m.type) +
               be32((int)offsets[(size_t)i]) + be32(m.length) +
               be32(m.compress);
    }
    for (const Member &m : members)
        out += m.stored;
    return out;
}

// Bytes that deflate cannot shrink.
std::string
noiseBytes(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    unsigned x = seed;
    for (char &c : s)
    {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 23);
    }
    return s;
}

// Each member's bytes end where the next one's begin, whatever the order of
// the directory: a small member between others, a compressed member larger
// than one read block, and one that ends exactly at the end of the file all
// give their bytes by every road (stream, text, copy, streamed copy).
TEST_F(VFS_ArchiveTest, MembersAreReadWhereverTheyLie)
{
    if (!kvtest::haveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    std::string head = sampleText(30000, 31), middle = sampleText(300, 32),
                big = noiseBytes(150000, 33), tail = sampleText(5000, 34);
    std::vector<Member> members = {
        {"head", 8, gzipWithProgram(myDir, head, "-n"), (int)head.size(), 1},
        {"middle", 8, gzipWithProgram(myDir, middle, "-n"), (int)middle.size(),
         1},
        {"big", 8, gzipWithProgram(myDir, big, "-n"), (int)big.size(), 1},
        plain("stored", "stored between compressed members", 8),
        {"tail", 8, gzipWithProgram(myDir, tail, "-n"), (int)tail.size(), 1},
    };
    ASSERT_GT(members[2].stored.size(), (size_t)64 * 1024);
    std::map<std::string, const std::string *> expect = {
        {"head", &head}, {"middle", &middle}, {"big", &big},
        {"stored", &members[3].stored}, {"tail", &tail}};

    struct Listing
    {
        const char *label;
        std::vector<int> order;
    } listings[] = {{"in file order", {0, 1, 2, 3, 4}},
                    {"reversed", {4, 3, 2, 1, 0}},
                    {"shuffled", {2, 4, 0, 3, 1}}};
    for (const Listing &l : listings)
    {
        SCOPED_TRACE(l.label);
        std::string bytes = buildArchiveListed(members, l.order);
        std::string path = writeArchive("where.kvs", bytes);

        // Where each member's bytes end, as the directory gives it.
        UT_PtrArray entries;
        ASSERT_EQ(0, vfsLoadDirectory(path.c_str(), entries, 0));
        for (unsigned i = 0; i < entries.count(); ++i)
        {
            const VFS_Entry *e = (const VFS_Entry *)entries[i];
            const Member &m = members[(size_t)l.order[i]];
            EXPECT_EQ(e->getOffset() + (int64_t)m.stored.size(),
                      e->getStoredEnd())
                << m.name;
            delete e;
        }

        VFS_Archive archive;
        ASSERT_EQ(0, archive.mountAux(path.c_str()));
        for (const auto &kv : expect)
        {
            SCOPED_TRACE(kv.first);
            bool found = false;
            EXPECT_TRUE(slurp(archive, kv.first.c_str(), 8, &found) ==
                        *kv.second);
            EXPECT_TRUE(found);
            UT_String text;
            ASSERT_EQ(0, archive.readText(kv.first.c_str(), 8, text));
            // Compared up to the first NUL, as far as a text goes.
            EXPECT_STREQ(kv.second->c_str(), text.buffer());
            std::string copy = myDir.file("copy-" + kv.first), written;
            ASSERT_EQ(1, archive.copyToFile(kv.first.c_str(), copy.c_str()));
            ASSERT_TRUE(kvtest::readFile(copy, written));
            EXPECT_TRUE(written == *kv.second);
        }
        // Too large to be held: written straight from the archive.
        vfsSetMaxMemberSize(100000);
        std::string copy = myDir.file("streamed-big"), written;
        ASSERT_EQ(1, archive.copyToFile("big", copy.c_str()));
        ASSERT_TRUE(kvtest::readFile(copy, written));
        EXPECT_TRUE(written == big);
        vfsSetMaxMemberSize(0);
    }
    EXPECT_EQ(0, UTgetErrorSeverity());
}

// Damaged members among sound ones fail alone, in whatever order they are
// opened: a failed stream leaves nothing behind for the next member. A
// stream that runs on past where the next member begins is still read
// whole, and one cut short reads into its neighbour and fails its check.
TEST_F(VFS_ArchiveTest, DamagedMembersAmongSoundOnesFailAlone)
{
    if (!kvtest::haveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    std::string one = sampleText(40000, 41), two = sampleText(900, 42),
                three = sampleText(70000, 43);
    std::string gzOne = gzipWithProgram(myDir, one, "-n");
    std::string gzTwo = gzipWithProgram(myDir, two, "-n");
    std::string gzThree = gzipWithProgram(myDir, three, "-n");
    std::string flipped = gzThree;
    flipped[flipped.size() / 2] ^= 0x55;

    std::vector<Member> members = {
        {"one", 8, gzOne, (int)one.size(), 1},
        {"flipped", 8, flipped, (int)three.size(), 1},
        {"two", 8, gzTwo, (int)two.size(), 1},
        // Without its check sum and size: the next member's first bytes
        // are taken for them.
        {"no-trailer", 8, gzTwo.substr(0, gzTwo.size() - 8), (int)two.size(),
         1},
        {"three", 8, gzThree, (int)three.size(), 1},
        {"half", 8, gzOne.substr(0, gzOne.size() / 2), (int)one.size(), 1},
        {"not-gzip", 8, std::string(300, 'x'), 300, 1},
        // The last member, cut short by the end of the file.
        {"cut-at-end", 8, gzThree.substr(0, gzThree.size() - 3),
         (int)three.size(), 1},
    };
    std::string bytes = buildArchive(members);
    // An extra record whose offset lies inside the stream of "one" (10
    // bytes in) and that reads 20 of its bytes as they are: "one" must
    // still be read past it to its end.
    std::string inside = "inside";
    size_t recordsEnd = 11;
    for (const Member &m : members)
        recordsEnd += 4 + m.name.size() + 16;
    int32_t oneAt = getBE32(bytes, 11 + 4 + 3 + 4);
    ASSERT_EQ((int32_t)recordsEnd, oneAt);
    // The records move by the new one's size; every offset with them.
    const int32_t shift = (int32_t)(4 + inside.size() + 16);
    std::string rebuilt = "kvn" + be32(1) + be32((int)members.size() + 1);
    size_t at = 11;
    for (const Member &m : members)
    {
        size_t rec = at + 4 + m.name.size();
        rebuilt += bytes.substr(at, 4 + m.name.size() + 4) +
                   be32(getBE32(bytes, rec + 4) + shift) +
                   bytes.substr(rec + 8, 8);
        at = rec + 16;
    }
    rebuilt += be32((int)inside.size()) + inside + be32(8) +
               be32(oneAt + shift + 10) + be32(20) + be32(0);
    rebuilt += bytes.substr(at);
    std::string path = writeArchive("mixed.kvs", rebuilt);

    struct Case
    {
        const char *name;
        const std::string *bytes; // null: refused
    };
    std::string insideBytes = gzOne.substr(10, 20);
    const Case cases[] = {
        {"one", &one},          {"flipped", 0},     {"two", &two},
        {"no-trailer", 0},      {"three", &three},  {"half", 0},
        {"not-gzip", 0},        {"cut-at-end", 0},  {"inside", &insideBytes},
    };
    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    for (int round = 0; round < 2; ++round)
    {
        const int n = (int)(sizeof(cases) / sizeof(cases[0]));
        for (int k = 0; k < n; ++k)
        {
            const Case &c = cases[round == 0 ? k : n - 1 - k];
            SCOPED_TRACE(c.name);
            UTgetErrorManager()->clearErrors();
            bool found = false;
            std::string got = slurp(archive, c.name, 8, &found);
            EXPECT_EQ(c.bytes != 0, found);
            if (c.bytes)
                EXPECT_TRUE(got == *c.bytes) << got.size();
            else
            {
                int idx = UTfindError("Common", 3);
                ASSERT_GE(idx, 0);
                EXPECT_STREQ(c.name,
                             UTgetErrorManager()->getError(idx)->getArgument());
            }
        }
        // A new mount starts from fresh inflate state.
        ASSERT_EQ(0, archive.mountAux(path.c_str()));
    }
    UTgetErrorManager()->clearErrors();
}

// ---------------------------------------------------------------------------
// Bad archive files

// A file that is no archive is reported on one whole line naming it, so
// the next message starts a line of its own.
TEST_F(VFS_ArchiveTest, ANonArchiveIsReportedWithTheBytesFound)
{
    const struct {
        const char *bytes;
        const char *begins;
    } cases[] = {{"this is not a synth", "thi"}, {"", ""}, {"k\x01", "k?"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string path = writeArchive("plain.kvs", c.bytes);
        UT_PtrArray entries;
        testing::internal::CaptureStderr();
        EXPECT_EQ(VFS_LOAD_BAD_MAGIC, vfsLoadDirectory(path.c_str(), entries, 0));
        const std::string said = testing::internal::GetCapturedStderr();
        // "VFS ERROR: %s " with the bytes found in place of the magic
        // (printable ones only: a hostile file must not reach the
        // terminal with control bytes), and no line end of its own.
        const std::string line = std::string("VFS ERROR: ") + c.begins + " ";
        EXPECT_EQ(said.substr(0, line.size()), line);
        EXPECT_NE(said.compare(line.size(), 1, "\n"), 0) << said;
        EXPECT_EQ(said.find("VFS ERROR", 1), std::string::npos) << said;
    }
    UTgetErrorManager()->clearErrors();
}

TEST_F(VFS_ArchiveTest, BadArchiveFilesAreRefusedWithCommonError3)
{
    std::string good = buildArchive({plain("a.txt", "hello"),
                                     plain("b/c.txt", "world", 8)});
    // Directory layout of good: header 11, record a.txt at 11 (name length
    // word, 5 name bytes, type, offset, length, compress), record b/c.txt
    // at 36.
    auto patch = [&](size_t at, int32_t v) {
        std::string s = good;
        s.replace(at, 4, be32(v));
        return s;
    };
    const size_t rec0 = 11, rec1 = 36;
    ASSERT_EQ(5, getBE32(good, rec0));
    ASSERT_EQ(7, getBE32(good, rec1));

    struct Case
    {
        const char *label;
        std::string bytes;
        int expect;
    } cases[] = {
        {"empty file", "", VFS_LOAD_BAD_MAGIC},
        {"bad magic", "kvm" + good.substr(3), VFS_LOAD_BAD_MAGIC},
        {"two bytes", "kv", VFS_LOAD_BAD_MAGIC},
        {"version 2", patch(3, 2), VFS_LOAD_BAD_VERSION},
        // Damaged directories are refused whole: taking a count or length
        // as it stands would allocate what it claims or read members from
        // outside the file.
        {"header cut", good.substr(0, 9), VFS_LOAD_DAMAGED},
        {"directory cut", good.substr(0, 30), VFS_LOAD_DAMAGED},
        {"data cut", good.substr(0, good.size() - 1), VFS_LOAD_DAMAGED},
        {"negative count", patch(7, -1), VFS_LOAD_DAMAGED},
        {"huge count", patch(7, 0x7fffffff), VFS_LOAD_DAMAGED},
        {"count beyond records", patch(7, 3), VFS_LOAD_DAMAGED},
        {"negative name length", patch(rec0, -5), VFS_LOAD_DAMAGED},
        {"huge name length", patch(rec0, 0x7ffffff0), VFS_LOAD_DAMAGED},
        {"name length past the end", patch(rec1, 1000), VFS_LOAD_DAMAGED},
        {"negative offset", patch(rec0 + 13, -100), VFS_LOAD_DAMAGED},
        {"offset past the end", patch(rec0 + 13, 100000), VFS_LOAD_DAMAGED},
        {"negative length", patch(rec0 + 17, -2), VFS_LOAD_DAMAGED},
        {"stored length past the end", patch(rec1 + 19, 6), VFS_LOAD_DAMAGED},
        {"huge stored length", patch(rec1 + 19, 0x7fffffff), VFS_LOAD_DAMAGED},
        {"compressed length beyond any ratio",
         patch(rec1 + 23, 1).replace(rec1 + 19, 4, be32(0x7fffffff)),
         VFS_LOAD_DAMAGED},
        {"unknown compress flag", patch(rec0 + 21, 7), VFS_LOAD_DAMAGED},
        {"NUL inside a name",
         good.substr(0, rec0 + 5) + '\0' + good.substr(rec0 + 6),
         VFS_LOAD_DAMAGED},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        UTgetErrorManager()->clearErrors();
        std::string path = writeArchive("bad.kvs", c.bytes);
        UT_PtrArray entries;
        EXPECT_EQ(c.expect, vfsLoadDirectory(path.c_str(), entries, 0));
        EXPECT_EQ(0u, entries.count());
        int idx = UTfindError("Common", 3);
        ASSERT_GE(idx, 0);
        EXPECT_EQ(path, UTgetErrorManager()->getError(idx)->getArgument());

        // The same file mounted leaves AUX empty.
        VFS_Archive archive;
        EXPECT_EQ(c.expect, archive.mountAux(path.c_str()));
        EXPECT_EQ(0, archive.getAuxCount());
    }

    // Missing files, null paths and offsets outside the file.
    UT_PtrArray entries;
    EXPECT_EQ(VFS_LOAD_CANNOT_OPEN,
              vfsLoadDirectory(myDir.file("nothing").c_str(), entries, 0));
    EXPECT_EQ(VFS_LOAD_CANNOT_OPEN, vfsLoadDirectory(0, entries, 0));
    EXPECT_EQ(VFS_LOAD_CANNOT_OPEN,
              vfsLoadDirectory(myDir.path().c_str(), entries, 0));
    std::string path = writeArchive("good.kvs", good);
    EXPECT_EQ(VFS_LOAD_DAMAGED, vfsLoadDirectory(path.c_str(), entries, -1));
    EXPECT_EQ(VFS_LOAD_DAMAGED,
              vfsLoadDirectory(path.c_str(), entries, (int)good.size() + 1));
    EXPECT_EQ(0u, entries.count());

    // The good file appends to what the list holds, also at an offset.
    UTgetErrorManager()->clearErrors();
    std::string shifted = writeArchive("shifted.kvs", "0123456" + good);
    EXPECT_EQ(0, vfsLoadDirectory(path.c_str(), entries, 0));
    EXPECT_EQ(0, vfsLoadDirectory(shifted.c_str(), entries, 7));
    ASSERT_EQ(4u, entries.count());
    EXPECT_EQ(7 + ((VFS_Entry *)entries[0])->getOffset(),
              ((VFS_Entry *)entries[2])->getOffset());
    EXPECT_EQ(0, UTgetErrorSeverity());
    for (unsigned i = 0; i < entries.count(); ++i)
        delete (VFS_Entry *)entries[i];
}

// ---------------------------------------------------------------------------
// Lookup

TEST_F(VFS_ArchiveTest, LookupOrderDiskSearchPathAuxMain)
{
    std::string mainPath = writeArchive(
        "main.kvs",
        buildArchive({plain("config/resources", "main resources"),
                      plain("config/Icons/Icons.data", "main icons"),
                      plain("shared.txt", "main shared"),
                      plain("data/net", "main net", 8),
                      plain("zero", ""),
                      plain("only/in/main.txt", "main only")}));
    std::string auxPath = writeArchive(
        "aux.kvs", buildArchive({plain("shared.txt", "aux shared"),
                                 plain("setting", "aux setting", 4)}));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.load(mainPath.c_str(), 0));
    ASSERT_EQ(0, archive.mountAux(auxPath.c_str()));
    ASSERT_EQ(6, archive.getMainCount());

    struct Case
    {
        const char *request;
        int mask;
        const char *expect; // null: not found
        int onDisk;
    } cases[] = {
        {"config/resources", 1, "main resources", 0},
        {"./config\\resources", 1, "main resources", 0},
        {".\\config\\resources", 1, "main resources", 0},
        {"resources", 1, "main resources", 0},        // ending
        {"Icons.data", 1, "main icons", 0},           // ending
        {"Icons/Icons.data", 1, "main icons", 0},     // ending
        {"other/resources", 1, "main resources", 0},  // base name
        {"onfig/resources", 1, "main resources", 0},  // base name, not ending
        {"shared.txt", 1, "aux shared", 0},           // AUX before MAIN
        {"net", 8, "main net", 0},
        {"net", 1, nullptr, 0},                       // type not in the mask
        {"data/net", 6, nullptr, 0},
        {"setting", 4, "aux setting", 0},
        {"setting", 14, "aux setting", 0},
        {"zero", 1, "", 0},                           // empty member
        {"Resources", 1, nullptr, 0},                 // letter case counts
        {"", 1, nullptr, 0},
        {nullptr, 1, nullptr, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.request ? c.request : "(null)");
        bool found = false;
        int onDisk = -1;
        std::string got = slurp(archive, c.request, c.mask, &found, &onDisk);
        EXPECT_EQ(c.expect != nullptr, found);
        if (c.expect && found)
        {
            EXPECT_EQ(c.expect, got);
        }
        EXPECT_EQ(c.onDisk, onDisk);
    }

    // A file on the search path wins over every member of that name...
    kvtest::ScratchDir searchDir;
    ASSERT_EQ(0, kvtest::runCommand("mkdir -p '" + searchDir.file("config") + "'"));
    ASSERT_TRUE(kvtest::writeFile(searchDir.file("config/resources"), "disk"));
    UTsetEnv("KELVO_PATH", searchDir.path().c_str());
    bool found = false;
    int onDisk = 0;
    VFS_Entry *entry = (VFS_Entry *)1;
    EXPECT_EQ("disk", slurp(archive, "config/resources", 1, &found, &onDisk,
                            &entry));
    EXPECT_EQ(1, onDisk);
    EXPECT_EQ(nullptr, entry);
    // ...and so does a file named by its path, whatever the mask.
    EXPECT_EQ("disk", slurp(archive, searchDir.file("config/resources").c_str(),
                            0, &found, &onDisk));
    EXPECT_EQ(1, onDisk);
    // A folder of that name is not a file.
    slurp(archive, "config", 1, &found, &onDisk);
    EXPECT_FALSE(found);
    EXPECT_EQ(0, onDisk);
}

TEST_F(VFS_ArchiveTest, StreamsShareMemberDataUntilTheLastCloses)
{
    std::string text = sampleText(4000);
    std::string path = writeArchive(
        "share.kvs", buildArchive({plain("m", text), plain("other", "x")}));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));

    VFS_Entry *e1 = 0, *e2 = 0;
    std::istream *s1 = archive.openStream("m", &e1, 1);
    std::istream *s2 = archive.openStream("m", &e2, 1);
    ASSERT_TRUE(s1 && s2);
    ASSERT_EQ(e1, e2);
    EXPECT_EQ(2, e1->getOpenCount());
    const char *data = e1->getData();
    ASSERT_NE(nullptr, data);

    // Each stream reads and seeks on its own.
    char buf[10];
    s1->read(buf, 10);
    s2->seekg(100);
    EXPECT_EQ(text.substr(100), readAll(*s2));
    EXPECT_EQ(text.substr(10), readAll(*s1));

    archive.closeStream(s1, e1);
    EXPECT_EQ(1, e1->getOpenCount());
    EXPECT_EQ(data, e1->getData());
    archive.closeStream(s2, e2);
    EXPECT_EQ(0, e1->getOpenCount());
    EXPECT_EQ(nullptr, e1->getData());

    // readText leaves the data loaded.
    UT_String out;
    EXPECT_EQ(0, archive.readText("m", 1, out));
    EXPECT_EQ(text, out.buffer());
    EXPECT_NE(nullptr, e1->getData());
    EXPECT_EQ(-1, archive.readText("nothing", 1, out));

    // Mounting another synth while a stream is open keeps the stream's data
    // alive until it is closed.
    std::istream *s3 = archive.openStream("m", &e1, 1);
    ASSERT_NE(nullptr, s3);
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    EXPECT_EQ(text, readAll(*s3));
    archive.closeStream(s3, e1);
}

// A disk file that appears after its name missed is found at the next
// open: made where the name was looked for (also in folders that did not
// exist yet), or made elsewhere and then brought onto the lookup by a new
// search path or a new current folder. The disk file then wins over the
// member, and once it is gone the member is served again at once.
TEST_F(VFS_ArchiveTest, DiskFilesMadeAfterAMissAreFoundAtTheNextOpen)
{
    std::string archivePath = writeArchive(
        "over.kvs", buildArchive({plain("over.txt", "member", 8)}));
    kvtest::ScratchDir searchDir;
    char cwd[4096];
    ASSERT_EQ(0, SYSgetCwd(cwd, sizeof(cwd)));

    struct Case
    {
        const char *label;
        const char *name;
        bool elsewhere; // made in a folder off the lookup, then brought on
        std::function<void(const std::string &)> bringOn;
    } cases[] = {
        {"made in the search folder", "over.txt", false, nullptr},
        {"made in new folders", "new/sub/over.txt", false, nullptr},
        {"search path changed", "over.txt", true,
         [](const std::string &dir) { UTsetEnv("KELVO_PATH", dir.c_str()); }},
        {"current folder changed", "over.txt", true,
         [](const std::string &dir) { ASSERT_EQ(0, SYSchangeDir(dir.c_str())); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        kvtest::ScratchDir elsewhere;
        UTsetEnv("KELVO_PATH", searchDir.path().c_str());
        VFS_Archive archive;
        ASSERT_EQ(0, archive.mountAux(archivePath.c_str()));
        bool found = false;
        int onDisk = -1;
        EXPECT_EQ("member", slurp(archive, c.name, 8, &found, &onDisk));
        EXPECT_EQ(0, onDisk);
        EXPECT_EQ("member", slurp(archive, c.name, 8, &found, &onDisk));

        const kvtest::ScratchDir &home = c.elsewhere ? elsewhere : searchDir;
        std::string diskFile = home.file(c.name);
        ASSERT_EQ(0, kvtest::runCommand("mkdir -p \"$(dirname '" + diskFile +
                                        "')\""));
        ASSERT_TRUE(kvtest::writeFile(diskFile, "disk"));
        if (c.bringOn)
            c.bringOn(home.path());
        EXPECT_EQ("disk", slurp(archive, c.name, 8, &found, &onDisk));
        EXPECT_EQ(1, onDisk);
        // A name found on disk is looked for again on every open.
        EXPECT_EQ("disk", slurp(archive, c.name, 8, &found, &onDisk));

        ASSERT_EQ(0, SYSremoveFile(diskFile.c_str()));
        EXPECT_EQ("member", slurp(archive, c.name, 8, &found, &onDisk));
        EXPECT_EQ(0, onDisk);
        ASSERT_EQ(0, SYSchangeDir(cwd));
    }
}

// A miss also stands for the folders it was looked for in that did not
// exist: another name below them then misses without being looked for,
// and is found on disk once it is made there, whether its folders are made
// in place or moved there whole.
TEST_F(VFS_ArchiveTest, NamesInFoldersThatWereMissingAreFoundOnceMade)
{
    std::string archivePath = writeArchive(
        "sib.kvs", buildArchive({plain("new/sub/a.txt", "member a", 8),
                                 plain("new/sub/b.txt", "member b", 8)}));
    struct Case
    {
        const char *label;
        bool moved;    // the folders made elsewhere, then moved in whole
        bool existing; // a second search folder holds the folders, empty
    } cases[] = {{"folders made in place", false, false},
                 {"folders moved in", true, false},
                 {"beside a search folder that holds them", false, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        kvtest::ScratchDir searchDir, elsewhere, other;
        std::string path = searchDir.path();
        if (c.existing)
        {
            ASSERT_EQ(0, kvtest::runCommand("mkdir -p '" + other.file("new/sub") + "'"));
            path += ";" + other.path();
        }
        UTsetEnv("KELVO_PATH", path.c_str());
        VFS_Archive archive;
        ASSERT_EQ(0, archive.mountAux(archivePath.c_str()));
        bool found = false;
        int onDisk = -1;
        EXPECT_EQ("member a", slurp(archive, "new/sub/a.txt", 8, &found, &onDisk));
        EXPECT_EQ(0, onDisk);
        EXPECT_EQ("member b", slurp(archive, "new/sub/b.txt", 8, &found, &onDisk));
        EXPECT_EQ(0, onDisk);

        const kvtest::ScratchDir &home = c.moved ? elsewhere : searchDir;
        ASSERT_EQ(0, kvtest::runCommand("mkdir -p '" + home.file("new/sub") + "'"));
        ASSERT_TRUE(kvtest::writeFile(home.file("new/sub/b.txt"), "disk b"));
        if (c.moved)
        {
            ASSERT_EQ(0, SYSrename(elsewhere.file("new").c_str(),
                                   searchDir.file("new").c_str()));
        }
        EXPECT_EQ("disk b", slurp(archive, "new/sub/b.txt", 8, &found, &onDisk));
        EXPECT_EQ(1, onDisk);
        // A name of the same folders never looked for before is looked for
        // on disk too, and the one still missing there is a member.
        ASSERT_TRUE(kvtest::writeFile(searchDir.file("new/sub/c.txt"), "disk c"));
        EXPECT_EQ("disk c", slurp(archive, "new/sub/c.txt", 8, &found, &onDisk));
        EXPECT_EQ(1, onDisk);
        EXPECT_EQ("member a", slurp(archive, "new/sub/a.txt", 8, &found, &onDisk));
        EXPECT_EQ(0, onDisk);
        if (c.existing)
        {
            // The folder that was there all along is looked in too.
            ASSERT_TRUE(kvtest::writeFile(other.file("new/sub/a.txt"), "other a"));
            ASSERT_EQ(0, SYSremoveFile(searchDir.file("new/sub/c.txt").c_str()));
            ASSERT_TRUE(kvtest::writeFile(other.file("new/sub/c.txt"), "other c"));
            EXPECT_EQ("other a", slurp(archive, "new/sub/a.txt", 8, &found, &onDisk));
            EXPECT_EQ("other c", slurp(archive, "new/sub/c.txt", 8, &found, &onDisk));
        }
    }
}

// Members are read from the archive file whose directory was read, kept
// open until the list is emptied: saving another archive over its name or
// removing it does not change what the loaded directory serves, a new mount
// serves the new file, and a file cut short under a mounted list gives an
// error rather than bytes.
TEST_F(VFS_ArchiveTest, MembersComeFromTheArchiveFileThatWasMounted)
{
    std::string first = sampleText(5000, 21), second = sampleText(7000, 22);
    std::string path = writeArchive(
        "kept.kvs", buildArchive({plain("a", "old a"), plain("b", first)}));
    std::string other = writeArchive(
        "other.kvs", buildArchive({plain("b", second), plain("a", "new a")}));

    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    ASSERT_EQ(0, SYSrename(other.c_str(), path.c_str()));
    bool found = false;
    EXPECT_EQ(first, slurp(archive, "b", 1, &found));
    EXPECT_EQ("old a", slurp(archive, "a", 1, &found));
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    EXPECT_EQ(second, slurp(archive, "b", 1, &found));
    EXPECT_EQ("new a", slurp(archive, "a", 1, &found));

    ASSERT_EQ(0, SYSremoveFile(path.c_str()));
    EXPECT_EQ(second, slurp(archive, "b", 1, &found));
    EXPECT_TRUE(found);

    // The same file rewritten in place, cut before the last member's bytes.
    std::string whole = buildArchive({plain("a", "old a"), plain("b", first)});
    ASSERT_TRUE(kvtest::writeFile(path, whole));
    ASSERT_EQ(0, archive.mountAux(path.c_str()));
    ASSERT_EQ(0, truncate(path.c_str(), (off_t)(whole.size() - 100)));
    UTgetErrorManager()->clearErrors();
    slurp(archive, "b", 1, &found);
    EXPECT_FALSE(found);
    EXPECT_GE(UTfindError("Common", 3), 0);
    EXPECT_EQ("old a", slurp(archive, "a", 1, &found));
}

// The archive files are open only while their lists are loaded.
TEST_F(VFS_ArchiveTest, ArchiveFilesCloseWithTheirLists)
{
    std::string path = writeArchive(
        "fd.kvs", buildArchive({plain("m", "bytes"), plain("n", "more")}));
    auto openFiles = [&] {
        std::string out;
        kvtest::runCommand("ls -l /proc/" + std::to_string(getpid()) +
                               "/fd | grep -c -F '" + path + "'",
                           &out);
        return atoi(out.c_str());
    };
    const int before = 0;
    EXPECT_EQ(before, openFiles());
    {
        VFS_Archive archive;
        ASSERT_EQ(0, archive.load(path.c_str()));
        ASSERT_EQ(0, archive.mountAux(path.c_str()));
        bool found = false;
        EXPECT_EQ("bytes", slurp(archive, "m", 1, &found));
        EXPECT_EQ(before + 2, openFiles());
        archive.clearAux();
        EXPECT_EQ(before + 1, openFiles());
        EXPECT_EQ("more", slurp(archive, "n", 1, &found));
    }
    EXPECT_EQ(before, openFiles());
}

TEST_F(VFS_ArchiveTest, EntriesAddedInMemoryKeepTheirDataAfterClosing)
{
    VFS_Archive archive;
    EXPECT_EQ(1, archive.addEntry("mem.txt", 8, "in memory", -1));
    bool found = false;
    EXPECT_EQ("in memory", slurp(archive, "mem.txt", 8, &found));
    EXPECT_EQ("in memory", slurp(archive, "mem.txt", 8, &found));
    EXPECT_TRUE(archive.isMainDataFile(0));
    EXPECT_FALSE(archive.isMainDataFile(1));
    archive.clearMain();
    EXPECT_EQ(0, archive.getMainCount());
}

// The listing of both lists on standard output, line for line. MAIN is read
// from an archive that starts 5 bytes into its file, so its offsets are the
// directory's plus 5: the directory of "a" and "bb" is 11 + 21 + 22 = 54
// bytes, the members lie at 54 + 5 and 57 + 5. AUX is a one-member archive
// at the start of its file (11 + 21 = 32). A writer's entry shows its alias
// and size hint, and an empty list only its heading.
TEST_F(VFS_ArchiveTest, DumpListsBothListsInItsFixedForm)
{
    std::string mainPath = writeArchive(
        "dump_main.kvs",
        "junk!" + buildArchive({plain("a", "xyz"), plain("bb", "", 8)}));
    std::string auxPath =
        writeArchive("dump_aux.kvs", buildArchive({plain("s", "q", 4)}));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.load(mainPath.c_str(), 5));
    ASSERT_EQ(0, archive.mountAux(auxPath.c_str()));
    VFS_Archive writer;
    ASSERT_EQ(1, writer.addEntry("n", 1, "abc", -1, "al", 7));

    struct Case
    {
        const char *what;
        const VFS_Archive *archive;
        const char *expect;
    } cases[] = {
        {"loaded", &archive,
         "2 MAIN files: \n\r"
         "0 name:a alias:(null) type:1 compress:0 size_hint:0 length:3 offset:59 \n\r"
         "1 name:bb alias:(null) type:8 compress:0 size_hint:0 length:0 offset:62 \n\r"
         "1 AUX files: \n\r"
         "0 name:s alias:(null) type:4 compress:0 size_hint:0 length:1 offset:32 \n\r"},
        {"writer", &writer,
         "1 MAIN files: \n\r"
         "0 name:n alias:al type:1 compress:0 size_hint:7 length:3 offset:0 \n\r"
         "0 AUX files: \n\r"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        c.archive->dump();
        EXPECT_EQ(c.expect, testing::internal::GetCapturedStdout());
    }
}

// ---------------------------------------------------------------------------
// Copying and extraction

TEST_F(VFS_ArchiveTest, CopyToFileWritesDataMembers)
{
    std::string path = writeArchive(
        "copy.kvs", buildArchive({plain("net/network", "network bytes", 8),
                                  plain("res", "resource", 1)}));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));

    std::string target = myDir.file("made/deep/out.bin");
    EXPECT_EQ(1, archive.copyToFile("network", target.c_str()));
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(target, bytes));
    EXPECT_EQ("network bytes", bytes);

    EXPECT_EQ(1, archive.copyToFile("network", myDir.file("dironly/").c_str()));
    std::string dummy;
    EXPECT_FALSE(kvtest::readFile(myDir.file("dironly/network"), dummy));

    EXPECT_EQ(0, archive.copyToFile("res", myDir.file("res.out").c_str()));
    EXPECT_EQ(0, archive.copyToFile("absent", myDir.file("x").c_str()));
    EXPECT_EQ(2, archive.copyToFile(target.c_str(), myDir.file("y").c_str()));
    EXPECT_FALSE(kvtest::readFile(myDir.file("y"), dummy));
    // A folder cannot be made below a file.
    EXPECT_EQ(0, archive.copyToFile("network", (target + "/sub/x").c_str()));
}

TEST_F(VFS_ArchiveTest, ExtractionStaysInTheScratchFolder)
{
    std::string path = writeArchive(
        "extract.kvs",
        buildArchive({plain("tex/wood.tif", "wood", 8),
                      plain("odd.t;x", "odd", 8),
                      plain("../../escape.txt", "escape", 8),
                      plain("/abs/file.txt", "absolute", 8),
                      plain("sub/x.d/noext", "noext", 8)}));
    VFS_Archive archive;
    ASSERT_EQ(0, archive.mountAux(path.c_str()));

    UT_String first, again;
    ASSERT_EQ(1, archive.extractToFile("wood.tif", first));
    ASSERT_EQ(1, archive.extractToFile("./wood.tif", again));
    EXPECT_STREQ(first.buffer(), again.buffer());
    std::string f = first.buffer();
    EXPECT_EQ(".tif", f.substr(f.size() - 4));
    EXPECT_NE(std::string::npos, f.find("_vfs"));
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(f, bytes));
    EXPECT_EQ("wood", bytes);

    // Extensions other than letters and digits are not carried over, nor
    // is the dot of a folder name: taken whole from a synth's member name,
    // an extension with "/" in it could place the file outside the scratch
    // folder.
    UT_String odd, noext;
    ASSERT_EQ(1, archive.extractToFile("odd.t;x", odd));
    EXPECT_EQ(std::string::npos, std::string(odd.buffer()).find(';'));
    ASSERT_EQ(1, archive.extractToFile("noext", noext));
    EXPECT_EQ(std::string::npos, std::string(noext.buffer()).find("x.d"));
    ASSERT_TRUE(kvtest::readFile(noext.buffer(), bytes));
    EXPECT_EQ("noext", bytes);

    // Members whose names climb out or are absolute are extracted like any
    // other: into the scratch folder under a temporary name that takes only
    // the extension, never beside the place their names point to.
    struct Odd
    {
        const char *request;
        const char *bytes;
    } odds[] = {
        {"../../escape.txt", "escape"},
        {"/abs/file.txt", "absolute"},
    };
    for (const Odd &o : odds)
    {
        SCOPED_TRACE(o.request);
        UT_String out;
        ASSERT_EQ(1, archive.extractToFile(o.request, out));
        std::string made = out.buffer();
        EXPECT_EQ(first.buffer() ? std::string(first.buffer()).substr(
                                       0, std::string(first.buffer()).rfind('/'))
                                 : std::string(),
                  made.substr(0, made.rfind('/')));
        EXPECT_EQ(".txt", made.substr(made.size() - 4));
        ASSERT_TRUE(kvtest::readFile(made, bytes));
        EXPECT_EQ(o.bytes, bytes);
    }
    std::string dummy;
    EXPECT_FALSE(kvtest::readFile(myDir.path() + "/../../escape.txt", dummy));

    // A disk file is its own extraction.
    UT_String disk;
    EXPECT_EQ(1, archive.extractToFile(path.c_str(), disk));
    EXPECT_EQ(path, disk.buffer());
    EXPECT_EQ(0, archive.extractToFile("not-there", disk));
}

// ---------------------------------------------------------------------------
// The program's own archives and the exit clean-up, through a copy of this
// program

std::string
selfPath()
{
    char buf[4096];
    return SYSgetProgramPath(buf, sizeof(buf)) > 0 ? std::string(buf)
                                                   : std::string();
}

// Appends archives to program bytes: archives[0] is archive 0.
std::string
appendArchives(const std::string &program,
               const std::vector<std::string> &archives)
{
    std::string out = program;
    std::vector<int32_t> starts;
    // Written highest archive number first, as the writer of the program
    // file lays them out.
    for (size_t i = archives.size(); i-- > 0;)
    {
        starts.insert(starts.begin(), (int32_t)out.size());
        out += archives[i];
    }
    int32_t listPos = (int32_t)out.size();
    for (size_t i = archives.size(); i-- > 0;)
        out += be32(starts[i]);
    out += be32(listPos) + theTrailer;
    return out;
}

int
childProgram(const char *mode)
{
    if (!strcmp(mode, "program"))
    {
        VFS_Archive *archive = vfsGetArchive(1);
        printf("offsets %d %d %d\n", vfsFileOffset(0) > 0,
               vfsFileOffset(1) > 0, vfsFileOffset(2));
        printf("main %d\n", archive->getMainCount());
        for (int i = 0; i < archive->getMainCount(); ++i)
        {
            bool found = false;
            std::string bytes =
                slurp(*archive, archive->getMainName(i), 15, &found);
            printf("M %s=%s\n", archive->getMainName(i), bytes.c_str());
        }
        printf("aux %d\n", archive->mountProgramAux(0));
        bool found = false;
        printf("synth=%s\n", slurp(*archive, "synth", 4, &found).c_str());
        int aux1 = archive->mountProgramAux(1);
        printf("aux1 %d %d\n", aux1, archive->getAuxCount());
        printf("same %d\n", vfsGetArchive(1) == archive);
        printf("severity %d\n", UTgetErrorSeverity());
        return 0;
    }
    if (!strcmp(mode, "extract"))
    {
        VFS_Archive *archive = vfsGetArchive(0);
        archive->mountAux(getenv("KV_VFS_FILE"));
        UT_String a, b;
        archive->extractToFile("a.txt", a);
        archive->extractToFile("b", b);
        printf("%s\n%s\n", a.buffer(), b.buffer());
        fflush(stdout);
        UTexit(0);
    }
    return 2;
}

TEST_F(VFS_ArchiveTest, ProgramArchivesAreFoundThroughTheTrailer)
{
    std::string self = selfPath();
    ASSERT_FALSE(self.empty());
    std::string program;
    ASSERT_TRUE(kvtest::readFile(self, program));

    std::string archive0 = buildArchive(
        {plain("config/resources", "res"), plain("error/Common", "3 x")});
    std::string archive1 = buildArchive({plain("synth", "default synth", 4)});

    struct Case
    {
        const char *label;
        std::string bytes;
        const char *expect;
    } cases[] = {
        {"two archives", appendArchives(program, {archive0, archive1}),
         "offsets 1 1 -1\nmain 2\nM config/resources=res\nM error/Common=3 x\n"
         "aux 0\nsynth=default synth\naux1 0 0\nsame 1\nseverity 0\n"},
        {"one archive", appendArchives(program, {archive0}),
         "offsets 1 0 -1\nmain 2\nM config/resources=res\nM error/Common=3 x\n"
         "aux 0\nsynth=\naux1 0 0\nsame 1\nseverity 0\n"},
        {"no trailer", program,
         "offsets 0 0 -1\nmain 0\naux 0\nsynth=\naux1 0 0\nsame 1\n"
         "severity 0\n"},
        // Only the file's last 24 bytes are taken for the trailer: the
        // program holds the trailer text as a string constant too, so a
        // search further in would find archives in a program that has none.
        {"bytes after the trailer",
         appendArchives(program, {archive0, archive1}) + "junk",
         "offsets 0 0 -1\nmain 0\naux 0\nsynth=\naux1 0 0\nsame 1\n"
         "severity 0\n"},
        {"list position out of range",
         appendArchives(program, {archive0})
             .replace(program.size() + archive0.size() + 4, 4, be32(-8)),
         "offsets 0 0 -1\nmain 0\naux 0\nsynth=\naux1 0 0\nsame 1\n"
         "severity 0\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string copy = myDir.file("player");
        ASSERT_TRUE(kvtest::writeFile(copy, c.bytes));
        std::string out;
        int rc = kvtest::runCommand("chmod +x '" + copy + "' && KV_VFS_CHILD=program KELVO_PATH='" +
                                        myEmptyPathDir.path() + "' '" + copy +
                                        "' 2>/dev/null",
                                    &out);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(c.expect, out);
    }
}

TEST_F(VFS_ArchiveTest, ExtractedFilesAreDeletedByTheExitCallbacks)
{
    std::string path = writeArchive(
        "ex.kvs", buildArchive({plain("a.txt", "A", 8), plain("b", "B", 8)}));
    kvtest::ScratchDir tmp;
    std::string out;
    int rc = kvtest::runCommand(
        "KV_VFS_CHILD=extract KV_VFS_FILE='" + path + "' TMPDIR='" +
            tmp.path() + "' KELVO_PATH='" + myEmptyPathDir.path() + "' '" +
            selfPath() + "'",
        &out);
    EXPECT_EQ(0, rc);
    std::istringstream lines(out);
    std::string a, b;
    std::getline(lines, a);
    std::getline(lines, b);
    EXPECT_EQ(0u, a.find(tmp.path())) << out;
    EXPECT_EQ(0u, b.find(tmp.path())) << out;
    std::string bytes;
    EXPECT_FALSE(kvtest::readFile(a, bytes));
    EXPECT_FALSE(kvtest::readFile(b, bytes));
    // Nothing is left in the scratch folder.
    std::string left;
    kvtest::runCommand("find '" + tmp.path() + "' -type f", &left);
    EXPECT_EQ("", left);
}

} // namespace

int
main(int argc, char **argv)
{
    if (const char *mode = getenv("KV_VFS_CHILD"))
        return childProgram(mode);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
