#include "io/UT_CPIOPacket.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

struct Member {
    std::string name;
    std::string body;
};

// Writes an odc header by hand, with the given text in each field, so that
// tests control every byte.
std::string rawHeader(const std::string &nameSize, const std::string &bodySize,
                      const std::string &magic = "070707",
                      const std::string &mode = "100644")
{
    return magic + "000001" + "000000" + mode + "000000" + "000000" +
           "000001" + "000000" + "14500000000" + nameSize + bodySize;
}

std::string rawMember(const std::string &name, const std::string &body)
{
    char ns[16], bs[16];
    std::snprintf(ns, sizeof ns, "%06o", unsigned(name.size() + 1));
    std::snprintf(bs, sizeof bs, "%011o", unsigned(body.size()));
    return rawHeader(ns, bs) + name + std::string(1, '\0') + body;
}

const std::string theTrailer = rawMember("TRAILER!!!", "");

// Writes the members the first way (odd indices) or the second way (even
// indices), then the trailer.
void writeArchive(std::ostream &os, const std::vector<Member> &members)
{
    UT_CPIOPacket pkt;
    for (size_t i = 0; i < members.size(); i++)
    {
        const Member &m = members[i];
        if (i % 2)
        {
            std::ostream *body = pkt.openWrite();
            ASSERT_NE(body, nullptr);
            body->write(m.body.data(), std::streamsize(m.body.size()));
            ASSERT_EQ(pkt.closeWrite(os, m.name.c_str()), 0);
        }
        else
        {
            ASSERT_EQ(pkt.beginWrite(os, m.name.c_str()), 0);
            os.write(m.body.data(), std::streamsize(m.body.size()));
            ASSERT_EQ(pkt.endWrite(os), 0);
        }
    }
    ASSERT_EQ(pkt.writeTrailer(os), 0);
}

// The reading loop of the program's readers: every member through
// readBody, then seekToEnd. Returns the last openRead result.
int readArchive(std::istream &is, std::vector<Member> &out,
                const char *label = "test.cpio")
{
    UT_CPIOPacket pkt;
    for (;;)
    {
        UT_String name(label);
        int rc = pkt.openRead(is, name);
        if (rc != 0)
        {
            EXPECT_STREQ(name.buffer(), label);
            return rc;
        }
        std::istream *body = pkt.readBody(is);
        if (!body)
            return -1;
        Member m;
        m.name = name.buffer();
        m.body.assign(std::istreambuf_iterator<char>(*body),
                      std::istreambuf_iterator<char>());
        out.push_back(m);
        if (pkt.seekToEnd(is) != 0)
            return -2;
    }
}

std::vector<Member> sampleMembers()
{
    std::string binary;
    for (int i = 0; i < 256; i++)
        binary += char(i);
    std::string big(700000, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = char((i * 7919) >> 3);
    return {
        {"a", "xyz"},
        {"empty", ""},
        {"dir/sub/binary.bin", binary},
        {"project.kvn", "opcf obj\n"},
        {"big", big},
        {std::string(150, 'n') + "/" + std::string(150, 'm'), "long name"},
        {"name with spaces and \xe9", "x"},
    };
}

class UT_CPIOPacketTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }

    // The only record held, as "code:argument".
    static std::string onlyError()
    {
        UT_ErrorManager *mgr = UTgetErrorManager();
        if (mgr->getNumErrors() != 1)
            return "records: " + std::to_string(mgr->getNumErrors());
        UT_Error *e = mgr->getError(0);
        EXPECT_STREQ(e->getFamily(), "Common");
        return std::to_string(e->getCode()) + ":" +
               (e->getArgument() ? e->getArgument() : "");
    }
};

TEST_F(UT_CPIOPacketTest, BothWaysOfWritingGiveTheSameMember)
{
    // The mode is 100666, a regular file: a bare 666 carries no file type,
    // and standard cpio tools refuse to extract such a member. Readers here
    // ignore the mode, so members written either way still read.
    std::string expectHead =
        "070707000001000000100666000000000000000001000000";
    for (int way = 0; way < 2; way++)
    {
        SCOPED_TRACE(way);
        std::stringstream ss;
        UT_CPIOPacket pkt;
        const long long before = (long long)time(nullptr);
        if (way == 0)
        {
            *pkt.openWrite() << "xyz";
            ASSERT_EQ(pkt.closeWrite(ss, "a"), 0);
        }
        else
        {
            ASSERT_EQ(pkt.beginWrite(ss, "a"), 0);
            ss << "xyz";
            ASSERT_EQ(pkt.endWrite(ss), 0);
        }
        const long long after = (long long)time(nullptr);
        std::string out = ss.str();
        ASSERT_EQ(out.size(), 76u + 2 + 3);
        EXPECT_EQ(out.substr(0, 48), expectHead);
        // Modification time: 11 octal digits, the seconds of the write.
        std::string mtime = out.substr(48, 11);
        EXPECT_EQ(mtime.find_first_not_of("01234567"), std::string::npos);
        long long t = std::strtoll(mtime.c_str(), nullptr, 8);
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
        EXPECT_EQ(out.substr(59), std::string("000002") + "00000000003" +
                                      std::string("a\0xyz", 5));
    }
    std::stringstream ss;
    UT_CPIOPacket pkt;
    ASSERT_EQ(pkt.writeTrailer(ss), 0);
    std::string out = ss.str();
    EXPECT_EQ(out.substr(59), std::string("000013") + "00000000000" +
                                  std::string("TRAILER!!!\0", 11));
}

TEST_F(UT_CPIOPacketTest, ArchivesWrittenBothWaysReadBackWhole)
{
    std::vector<Member> members = sampleMembers();
    kvtest::ScratchDir dir;
    {
        std::ofstream os(dir.file("a.cpio"), std::ios::binary);
        writeArchive(os, members);
    }
    std::stringstream ss;
    writeArchive(ss, members);

    std::ifstream file(dir.file("a.cpio"), std::ios::binary);
    std::istream *sources[] = {&file, &ss};
    for (std::istream *is : sources)
    {
        std::vector<Member> got;
        EXPECT_EQ(readArchive(*is, got), 1);
        ASSERT_EQ(got.size(), members.size());
        for (size_t i = 0; i < got.size(); i++)
        {
            EXPECT_EQ(got[i].name, members[i].name);
            EXPECT_TRUE(got[i].body == members[i].body) << got[i].name;
        }
    }
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

// Readers that read part of a body, none of it, or beyond it still reach
// the next member.
TEST_F(UT_CPIOPacketTest, SeekToEndAndSkipBodyReachTheNextMember)
{
    std::string bytes = rawMember("one", "0123456789") +
                        rawMember("two", "abc") + theTrailer;
    struct Case {
        int consume;  // bytes read from the source after openRead
        bool skip;    // skipBody instead of seekToEnd
    } cases[] = {{0, false}, {4, false}, {10, false}, {20, false},
                 {0, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.consume);
        std::istringstream is(bytes);
        UT_CPIOPacket pkt;
        UT_String name("label");
        ASSERT_EQ(pkt.openRead(is, name), 0);
        EXPECT_STREQ(name.buffer(), "one");
        EXPECT_EQ(pkt.getBodySize(), 10);
        std::string junk(c.consume, '\0');
        is.read(&junk[0], c.consume);
        EXPECT_EQ(c.skip ? pkt.skipBody(is) : pkt.seekToEnd(is), 0);
        ASSERT_EQ(pkt.openRead(is, name), 0);
        EXPECT_STREQ(name.buffer(), "two");
        std::istream *body = pkt.readBody(is);
        ASSERT_NE(body, nullptr);
        std::string got((std::istreambuf_iterator<char>(*body)),
                        std::istreambuf_iterator<char>());
        EXPECT_EQ(got, "abc");
        EXPECT_EQ(pkt.seekToEnd(is), 0);
        EXPECT_EQ(pkt.openRead(is, name), 1);
        EXPECT_STREQ(name.buffer(), "two");
    }
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(UT_CPIOPacketTest, BadHeadersAndContentsAreReported)
{
    struct Case {
        const char *what;
        std::string bytes;
        int result;
        std::string error;
    } cases[] = {
        {"wrong magic", rawHeader("000002", "00000000001", "070701") + "a" +
                            std::string(1, '\0') + "x",
         4, "16:arch.cpio"},
        {"newc magic", "070701" + std::string(200, '0'), 4, "16:arch.cpio"},
        // Fields must be octal digits to their full width: reading only
        // the leading digits would take the sizes from the wrong columns.
        {"non-octal digit", rawHeader("000002", "0000000000") + "9a" +
                                std::string(1, '\0') + "x",
         4, "16:arch.cpio"},
        {"letters in a field", rawHeader("000002", "00000000001", "070707",
                                         "10064x") +
                                   "a" + std::string(1, '\0') + "x",
         4, "16:arch.cpio"},
        {"empty field", rawHeader("      ", "00000000001") + "a" +
                            std::string(1, '\0') + "x",
         4, "16:arch.cpio"},
        // Every name carries its NUL: a name size of 0 is a damaged header.
        {"name size zero", rawHeader("000000", "00000000001") + "x", 4,
         "16:arch.cpio"},
        {"negative body size",
         rawHeader("000002", "-0000000001") + "a" + std::string(1, '\0'), 5,
         "17:a"},
        // The body size is an int: beyond INT_MAX it would wrap to a wrong
        // size, so it is bad contents like a negative one.
        {"body size beyond 2 GB",
         rawHeader("000002", "77777777777") + "a" + std::string(1, '\0'), 5,
         "17:a"},
        {"empty stream", "", 3, "6:CPIO Packet Open Readarch.cpio"},
        {"header cut short", rawMember("a", "x").substr(0, 75), 3,
         "6:CPIO Packet Open Readarch.cpio"},
        {"name cut short", rawHeader("000100", "00000000000") + "abc", 3,
         "6:CPIO Packet Open Readarch.cpio"},
        {"largest name size, cut short", rawHeader("777777", "00000000000"),
         3, "6:CPIO Packet Open Readarch.cpio"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        std::istringstream is(c.bytes);
        UT_CPIOPacket pkt;
        UT_String name("arch.cpio");
        EXPECT_EQ(pkt.openRead(is, name), c.result);
        EXPECT_EQ(onlyError(), c.error);
        if (c.result != 5) {
            EXPECT_STREQ(name.buffer(), "arch.cpio");
        }
        // No valid member is open: there is no body to read.
        EXPECT_EQ(pkt.readBody(is), nullptr);
    }
}

TEST_F(UT_CPIOPacketTest, MemberNamesAreTakenUpToTheirFirstNul)
{
    // A name size that leaves out the NUL, and one with bytes after it.
    std::string bytes = rawHeader("000002", "00000000001") + "ab" + "X" +
                        rawHeader("000005", "00000000000") + "cd" +
                        std::string(1, '\0') + "ef" + theTrailer;
    std::istringstream is(bytes);
    UT_CPIOPacket pkt;
    UT_String name("l");
    ASSERT_EQ(pkt.openRead(is, name), 0);
    EXPECT_STREQ(name.buffer(), "ab");
    ASSERT_EQ(pkt.seekToEnd(is), 0);
    ASSERT_EQ(pkt.openRead(is, name), 0);
    EXPECT_STREQ(name.buffer(), "cd");
    ASSERT_EQ(pkt.seekToEnd(is), 0);
    EXPECT_EQ(pkt.openRead(is, name), 1);
}

// A body cut short gives no stream and a read error: a stream over the
// bytes that arrived would pass a shorter member off as the whole one.
TEST_F(UT_CPIOPacketTest, ReadBodyOfATruncatedMemberFails)
{
    for (const char *size : {"00000000010", "17777777777"})
    {
        SCOPED_TRACE(size);
        UTgetErrorManager()->clearErrors();
        std::istringstream is(rawHeader("000002", size) + "a" +
                              std::string(1, '\0') + "short");
        UT_CPIOPacket pkt;
        UT_String name("arch");
        ASSERT_EQ(pkt.openRead(is, name), 0);
        EXPECT_EQ(pkt.readBody(is), nullptr);
        EXPECT_EQ(onlyError(), "6:CPIO Packet Read Bodya");
        // The reader can still try to move on; the stream has no next
        // member.
        EXPECT_EQ(pkt.seekToEnd(is), 3);
    }
}

TEST_F(UT_CPIOPacketTest, WritesThatCannotBeMadeWriteNothing)
{
    std::ostringstream os;
    UT_CPIOPacket pkt;
    EXPECT_EQ(pkt.closeWrite(os, "a"), 6);
    EXPECT_EQ(os.str(), "");
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);

    // The body writer is used up by closeWrite.
    *pkt.openWrite() << "abc";
    EXPECT_EQ(pkt.closeWrite(os, "a"), 0);
    size_t written = os.str().size();
    EXPECT_EQ(pkt.closeWrite(os, "b"), 6);
    EXPECT_EQ(os.str().size(), written);

    // A name too long for the name-size field: its seven-digit size would
    // shift every later field, so nothing is written.
    std::ostringstream os2;
    std::string longName(0777777, 'n');
    pkt.openWrite();
    EXPECT_EQ(pkt.closeWrite(os2, longName.c_str()), 3);
    EXPECT_EQ(os2.str(), "");
    ASSERT_EQ(UTgetErrorManager()->getNumErrors(), 1);
    EXPECT_EQ(UTgetErrorManager()->getError(0)->getCode(), 4);

    // The longest name that fits is written and read back.
    UTgetErrorManager()->clearErrors();
    std::stringstream ss;
    longName.pop_back();
    pkt.openWrite();
    EXPECT_EQ(pkt.closeWrite(ss, longName.c_str()), 0);
    UT_String name("x");
    EXPECT_EQ(pkt.openRead(ss, name), 0);
    EXPECT_EQ(std::string(name.buffer()), longName);
}

TEST_F(UT_CPIOPacketTest, PatchedSizeNeedsASeekableStream)
{
    // endWrite without beginWrite: there is no header to patch, and writing
    // the size at an unknown offset would overwrite other bytes.
    std::stringstream ss;
    UT_CPIOPacket pkt;
    EXPECT_EQ(pkt.endWrite(ss), 3);
    EXPECT_EQ(ss.str(), "");

    // A pipe cannot be patched: fail at once, before writing anything, as a
    // header left with body size 0 would make readers take the body for the
    // next member.
    UTgetErrorManager()->clearErrors();
    struct NoSeekBuf : std::streambuf {
        std::string data;
        int overflow(int c) override
        {
            if (c != EOF)
                data += char(c);
            return c;
        }
    } buf;
    std::ostream pipe(&buf);
    EXPECT_EQ(pkt.beginWrite(pipe, "a"), 3);
    EXPECT_EQ(buf.data, "");
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1);

    // The first way works on it.
    std::ostream pipe2(&buf);
    *pkt.openWrite() << "abc";
    EXPECT_EQ(pkt.closeWrite(pipe2, "a"), 0);
    EXPECT_EQ(buf.data.size(), 76u + 2 + 3);
}

TEST_F(UT_CPIOPacketTest, ReadingFromAStreamThatCannotSeek)
{
    struct PipeBuf : std::streambuf {
        std::string data;
        explicit PipeBuf(const std::string &d) : data(d)
        {
            setg(&data[0], &data[0], &data[0] + data.size());
        }
    } buf(rawMember("a", "0123456789") + rawMember("b", "xyz") + theTrailer);
    std::istream is(&buf);
    UT_CPIOPacket pkt;
    UT_String name("pipe");
    ASSERT_EQ(pkt.openRead(is, name), 0);
    EXPECT_EQ(pkt.skipBody(is), 0);
    ASSERT_EQ(pkt.openRead(is, name), 0);
    EXPECT_STREQ(name.buffer(), "b");
    std::istream *body = pkt.readBody(is);
    ASSERT_NE(body, nullptr);
    std::string got((std::istreambuf_iterator<char>(*body)),
                    std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "xyz");
    EXPECT_EQ(pkt.openRead(is, name), 1);
}

// Interchange with GNU cpio.
class UT_CPIOPacketInterchangeTest : public UT_CPIOPacketTest {
protected:
    void SetUp() override
    {
        UT_CPIOPacketTest::SetUp();
        if (!kvtest::haveProgram("cpio"))
            GTEST_SKIP() << "cpio is not installed";
    }
};

TEST_F(UT_CPIOPacketInterchangeTest, ReadsArchivesMadeByCpio)
{
    kvtest::ScratchDir dir;
    std::vector<Member> members = sampleMembers();
    std::string list;
    for (Member &m : members)
    {
        std::string parent = m.name.substr(0, m.name.rfind('/') + 1);
        ASSERT_EQ(kvtest::runCommand("mkdir -p '" + dir.file("in/" + parent) +
                                     "'"),
                  0);
        ASSERT_TRUE(kvtest::writeFile(dir.file("in/" + m.name), m.body));
        list += m.name + "\n";
    }
    ASSERT_TRUE(kvtest::writeFile(dir.file("list"), list));
    ASSERT_EQ(kvtest::runCommand("cd '" + dir.file("in") +
                                 "' && cpio --quiet -o -H odc < ../list"
                                 " > ../tool.cpio"),
              0);

    std::ifstream is(dir.file("tool.cpio"), std::ios::binary);
    std::vector<Member> got;
    EXPECT_EQ(readArchive(is, got), 1);
    ASSERT_EQ(got.size(), members.size());
    for (size_t i = 0; i < got.size(); i++)
    {
        EXPECT_EQ(got[i].name, members[i].name);
        EXPECT_TRUE(got[i].body == members[i].body) << got[i].name;
    }
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(UT_CPIOPacketInterchangeTest, CpioListsAndExtractsOurArchives)
{
    kvtest::ScratchDir dir;
    std::vector<Member> members = sampleMembers();
    {
        std::ofstream os(dir.file("ours.cpio"), std::ios::binary);
        writeArchive(os, members);
        ASSERT_TRUE(os.good());
    }

    std::string listing;
    ASSERT_EQ(kvtest::runCommand("cpio --quiet -itv < '" +
                                     dir.file("ours.cpio") + "'",
                                 &listing),
              0);
    std::istringstream lines(listing);
    std::string line;
    size_t i = 0;
    while (std::getline(lines, line))
    {
        ASSERT_LT(i, members.size()) << line;
        // "-rw-rw-rw-   1 root root  <size> <date> <name>"
        std::istringstream fields(line);
        std::string mode, links, user, group, size;
        fields >> mode >> links >> user >> group >> size;
        EXPECT_EQ(mode, "-rw-rw-rw-");
        EXPECT_EQ(size, std::to_string(members[i].body.size()));
        EXPECT_EQ(line.substr(line.size() - members[i].name.size()),
                  members[i].name);
        i++;
    }
    EXPECT_EQ(i, members.size());

    ASSERT_EQ(kvtest::runCommand("mkdir '" + dir.file("out") + "' && cd '" +
                                 dir.file("out") +
                                 "' && cpio --quiet -idm < ../ours.cpio"),
              0);
    for (const Member &m : members)
    {
        std::string body;
        ASSERT_TRUE(kvtest::readFile(dir.file("out/" + m.name), body))
            << m.name;
        EXPECT_TRUE(body == m.body) << m.name;
    }
}

} // namespace

// The packet counts where it leaves the stream instead of asking a file
// stream for its position: every mix of body steps over a file still lands
// on each member's header, reads each body whole, and a fresh packet can
// start at any member's offset.
TEST_F(UT_CPIOPacketTest, BodyStepsOverAFileReachEveryMember)
{
    std::vector<Member> members;
    std::vector<long long> offsets;
    long long at = 0;
    const size_t sizes[] = {0, 1, 100, 16384, 16385, 40000, 3, 20000, 7};
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); i++)
    {
        Member m;
        m.name = "dir/member" + std::to_string(i);
        for (size_t k = 0; k < sizes[i]; k++)
            m.body.push_back(char('a' + (k * 7 + i) % 26));
        offsets.push_back(at);
        at += 76 + (long long)m.name.size() + 1 + (long long)m.body.size();
        members.push_back(m);
    }
    kvtest::ScratchDir dir;
    const std::string path = dir.file("steps.cpio");
    {
        std::ofstream os(path, std::ios::binary);
        writeArchive(os, members);
    }

    // Per member: 0 readBody + seekToEnd, 1 skipBody, 2 read 5 bytes
    // through the stream + seekToEnd, 3 seekToEnd alone, 4 readBody alone.
    const char *patterns[] = {"000000000", "111111111", "222222222",
                              "333333333", "444444444", "012340123",
                              "432104321", "024130241"};
    for (const char *pattern : patterns)
    {
        SCOPED_TRACE(pattern);
        std::ifstream is(path, std::ios::binary);
        UT_CPIOPacket pkt;
        for (size_t i = 0; i < members.size(); i++)
        {
            SCOPED_TRACE(i);
            UT_String name("steps");
            ASSERT_EQ(pkt.openRead(is, name), 0);
            EXPECT_EQ(std::string(name.buffer()), members[i].name);
            std::istream *body = nullptr;
            switch (pattern[i] - '0')
            {
            case 0:
            case 4:
                body = pkt.readBody(is);
                ASSERT_NE(body, nullptr);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*body),
                                      std::istreambuf_iterator<char>()),
                          members[i].body);
                if (pattern[i] == '0')
                {
                    ASSERT_EQ(pkt.seekToEnd(is), 0);
                }
                break;
            case 1:
                ASSERT_EQ(pkt.skipBody(is), 0);
                break;
            case 2:
            {
                char junk[5];
                is.read(junk, sizeof junk);
                ASSERT_EQ(pkt.seekToEnd(is), 0);
                break;
            }
            case 3:
                ASSERT_EQ(pkt.seekToEnd(is), 0);
                break;
            }
        }
        UT_String name("steps");
        EXPECT_EQ(pkt.openRead(is, name), 1);
    }

    // A fresh packet at any member's offset, going on to the end.
    for (size_t first = 0; first < members.size(); first++)
    {
        SCOPED_TRACE(first);
        std::ifstream is(path, std::ios::binary);
        is.seekg(std::streamoff(offsets[first]));
        UT_CPIOPacket pkt;
        for (size_t i = first; i < members.size(); i++)
        {
            UT_String name("steps");
            ASSERT_EQ(pkt.openRead(is, name), 0);
            EXPECT_EQ(std::string(name.buffer()), members[i].name);
            char junk[3];
            is.read(junk, i % 2 ? 3 : 0);
            ASSERT_EQ(pkt.seekToEnd(is), 0);
        }
        UT_String name("steps");
        EXPECT_EQ(pkt.openRead(is, name), 1);
    }
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}
