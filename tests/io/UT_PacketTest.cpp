#include "io/UT_Packet.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Error.h"
#include "io/UT_IMemStream.h"

namespace {

void putBE(std::string &out, long long value, int width)
{
    for (int i = width - 1; i >= 0; i--)
        out += char((value >> (8 * i)) & 0xff);
}

// A packet with the given header fields followed by body.
std::string packet(long long length, int classId, int code,
                   const std::string &body)
{
    std::string out;
    putBE(out, length, 4);
    putBE(out, classId, 2);
    putBE(out, code, 2);
    return out + body;
}

std::string packet(int classId, int code, const std::string &body)
{
    return packet(8 + (long long)body.size(), classId, code, body);
}

// Serves bytes like a pipe: no seeking, no size known in advance.
class PipeBuf : public std::streambuf {
public:
    explicit PipeBuf(const std::string &data) : myData(data)
    {
        setg(&myData[0], &myData[0], &myData[0] + myData.size());
    }

private:
    std::string myData;
};

class PipeStream : public std::istream {
public:
    explicit PipeStream(const std::string &data)
        : std::istream(nullptr), myBuf(data)
    {
        rdbuf(&myBuf);
    }

private:
    PipeBuf myBuf;
};

// The packet reader on every kind of seekable stream the program uses.
enum StreamKind { STRING_STREAM, MEMORY_STREAM, FILE_STREAM };

class Source {
public:
    Source(StreamKind kind, const std::string &bytes) : myBytes(bytes)
    {
        switch (kind)
        {
        case STRING_STREAM:
            myStream.reset(new std::istringstream(myBytes));
            break;
        case MEMORY_STREAM:
            myStream.reset(new UT_IMemStream(myBytes.data(), myBytes.size()));
            break;
        case FILE_STREAM:
            kvtest::writeFile(myDir.file("packets"), myBytes);
            myStream.reset(new std::ifstream(myDir.file("packets"),
                                             std::ios::binary));
            break;
        }
    }
    std::istream &stream() { return *myStream; }

private:
    kvtest::ScratchDir myDir;
    std::string myBytes;
    std::unique_ptr<std::istream> myStream;
};

class UT_PacketTest : public ::testing::TestWithParam<StreamKind> {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }

    static int commonErrorCode()
    {
        UT_ErrorManager *mgr = UTgetErrorManager();
        if (mgr->getNumErrors() != 1)
            return -mgr->getNumErrors();
        UT_Error *e = mgr->getError(0);
        EXPECT_STREQ(e->getFamily(), "Common");
        return e->getCode();
    }
    static std::string errorArgument()
    {
        UT_Error *e = UTgetErrorManager()->getError(0);
        return e && e->getArgument() ? e->getArgument() : "";
    }
};

TEST(ClassPacketIdTest, KnownNamesHaveTheirIdsAndOthersAreRejected)
{
    const char *names[] = {
        "OP_Node",       "MAT_TexFunc",  "SOP_Node",     "COP_Node",
        "CH_Expression", "CH_Segment",   "CH_Channel",   "CH_Collection",
        "CH_Manager",    "PRM_Animated", "PRM_Ordinal",  "PRM_String",
        "PRM_ParmList",  "QIXNET_Node",  "CL_Clip",      "CL_Track",
    };
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(UTgetClassPacketID(names[i]), i + 1) << names[i];

    const char *unknown[] = {"cl_track", "CL_TRACK", "CL_Track ", "CL_Trac",
                             "", "UT_String"};
    for (const char *name : unknown)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ(UTgetClassPacketID(name), 0) << name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("UTgetClassPacketID error: ") + name +
                           " is not a recognised class name\n");
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(UTgetClassPacketID(nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a recognised"),
              std::string::npos);
}

// However much of the body the reader consumes (nothing, part, all, more,
// or past the end of the stream), endRead leaves the stream on the next
// packet's first byte.
TEST_P(UT_PacketTest, EndReadLandsOnTheNextPacket)
{
    struct Case {
        std::string body;
        int consume;
    } cases[] = {
        {"", 0},             // empty body
        {"abcdef", 0},       // body ignored
        {"abcdef", 3},       // body partly read
        {"abcdef", 6},       // body read whole
        {"abcdef", 12},      // read into the next packet
        {"abcdef", 1000},    // read past the end of the stream
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.consume);
        std::string bytes = packet(3, 7, c.body) + packet(9, -2, "xy");
        Source src(GetParam(), bytes);
        std::istream &is = src.stream();
        UT_Packet pkt;
        short cls = 0, code = 0;

        ASSERT_EQ(pkt.beginRead(is, cls, code), 1);
        EXPECT_EQ(cls, 3);
        EXPECT_EQ(code, 7);
        EXPECT_EQ(pkt.getLength(), int(8 + c.body.size()));
        std::string junk(c.consume, '\0');
        is.read(&junk[0], c.consume);
        EXPECT_EQ(pkt.endRead(), 1);
        EXPECT_EQ((long long)is.tellg(), (long long)(8 + c.body.size()));

        ASSERT_EQ(pkt.beginRead(is, cls, code), 1);
        EXPECT_EQ(cls, 9);
        EXPECT_EQ(code, -2);
        char body[2];
        is.read(body, 2);
        EXPECT_EQ(std::string(body, 2), "xy");
        EXPECT_EQ(pkt.endRead(), 1);
        EXPECT_EQ(is.peek(), EOF);
    }
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_P(UT_PacketTest, CancelReadReturnsToTheSameHeader)
{
    std::string bytes = packet(1, 1, "zz") + packet(5, 300, "body");
    Source src(GetParam(), bytes);
    std::istream &is = src.stream();
    UT_Packet pkt;
    short cls, code;
    ASSERT_EQ(pkt.beginRead(is, cls, code), 1);
    ASSERT_EQ(pkt.endRead(), 1);

    ASSERT_EQ(pkt.beginRead(is, cls, code), 1);
    is.ignore(3);
    EXPECT_EQ(pkt.cancelRead(), 1);
    EXPECT_EQ(pkt.getState(), UT_Packet::IDLE);
    cls = code = 0;
    ASSERT_EQ(pkt.beginRead(is, cls, code), 1);
    EXPECT_EQ(cls, 5);
    EXPECT_EQ(code, 300);
    char body[4];
    is.read(body, 4);
    EXPECT_EQ(std::string(body, 4), "body");
    EXPECT_EQ(pkt.endRead(), 1);
}

TEST_P(UT_PacketTest, BufferedReadGivesExactlyTheBody)
{
    std::string bodyBytes("a\0b\xff", 4);
    std::string bytes = packet(2, 4, bodyBytes) + packet(2, 5, "");
    Source src(GetParam(), bytes);
    std::istream &is = src.stream();
    UT_Packet pkt;
    short cls, code;

    std::istream *body = pkt.beginBufferedRead(is, cls, code);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(cls, 2);
    EXPECT_EQ(code, 4);
    std::string got((std::istreambuf_iterator<char>(*body)),
                    std::istreambuf_iterator<char>());
    EXPECT_EQ(got, bodyBytes);
    EXPECT_EQ(pkt.endBufferedRead(), 1);
    EXPECT_EQ(pkt.getState(), UT_Packet::IDLE);

    // The source is on the next packet, whose body is empty.
    body = pkt.beginBufferedRead(is, cls, code);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(body->peek(), EOF);
    EXPECT_EQ(pkt.endBufferedRead(), 1);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

// Headers cut short or whose length cannot be a packet stop the reader with
// one "Common" error and no further reading.
TEST_P(UT_PacketTest, BadHeadersFailWithOneError)
{
    struct Case {
        std::string bytes;
        int error;
    } cases[] = {
        {"", 6},
        {packet(1, 1, "").substr(0, 3), 6},
        {packet(1, 1, "").substr(0, 7), 6},
        {packet(7, 1, 1, "abcdefgh"), 5},       // length below the header
        {packet(0, 1, 1, "abcdefgh"), 5},       // would never move on
        {packet(-1, 1, 1, "abcdefgh"), 5},      // would move backwards
        {packet(INT_MIN, 1, 1, "abcdefgh"), 5},
    };
    for (int buffered = 0; buffered < 2; buffered++)
        for (const Case &c : cases)
        {
            SCOPED_TRACE(testing::Message() << "buffered " << buffered
                                            << " size " << c.bytes.size());
            UTgetErrorManager()->clearErrors();
            Source src(GetParam(), c.bytes);
            UT_Packet pkt;
            short cls, code;
            if (buffered)
                EXPECT_EQ(pkt.beginBufferedRead(src.stream(), cls, code),
                          nullptr);
            else
                EXPECT_EQ(pkt.beginRead(src.stream(), cls, code), 0);
            // The packet is entered even when its header fails.
            EXPECT_EQ(pkt.getState(), buffered ? UT_Packet::BUFFERED_READING
                                               : UT_Packet::READING);
            EXPECT_EQ(commonErrorCode(), c.error);
            EXPECT_EQ(errorArgument(), "Binary Packet Header Load");
        }
}

// A body shorter than its header claims is an unexpected end, however large
// the claim (no allocation of the claimed size is made up front).
TEST_P(UT_PacketTest, BufferedReadOfATruncatedBodyFails)
{
    for (long long length : {20LL, 100000LL, (long long)INT_MAX})
    {
        SCOPED_TRACE(length);
        UTgetErrorManager()->clearErrors();
        Source src(GetParam(), packet(length, 1, 1, "only ten b"));
        UT_Packet pkt;
        short cls, code;
        EXPECT_EQ(pkt.beginBufferedRead(src.stream(), cls, code), nullptr);
        EXPECT_EQ(pkt.getState(), UT_Packet::BUFFERED_READING);
        EXPECT_EQ(commonErrorCode(), 6);
    }
}

// A packet that claims more bytes than the stream holds: the header reads
// well, but the move to its end fails and is reported once, under its own
// label, with endRead answering 0. (A file stream may be positioned past
// its end, so only the in-memory streams are asked.)
TEST(PacketSeekTest, ASeekPastTheStreamIsReportedUnderItsLabel)
{
    for (StreamKind kind : {STRING_STREAM, MEMORY_STREAM})
    {
        SCOPED_TRACE(kind);
        UTgetErrorManager()->clearErrors();
        Source src(kind, packet(100, 4, 1, "ten bytes."));
        UT_Packet pkt;
        short cls = 0, code = 0;
        ASSERT_EQ(pkt.beginRead(src.stream(), cls, code), 1);
        EXPECT_EQ(cls, 4);
        EXPECT_EQ(pkt.endRead(), 0);
        EXPECT_EQ(pkt.getState(), UT_Packet::IDLE);
        UT_ErrorManager *mgr = UTgetErrorManager();
        ASSERT_EQ(mgr->getNumErrors(), 1);
        EXPECT_STREQ(mgr->getError(0)->getFamily(), "Common");
        EXPECT_EQ(mgr->getError(0)->getCode(), 5);
        EXPECT_STREQ(mgr->getError(0)->getArgument(),
                     "Binary Packet Seek To End");
        mgr->clearErrors();
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, UT_PacketTest,
                         ::testing::Values(STRING_STREAM, MEMORY_STREAM,
                                           FILE_STREAM));

TEST(PacketPipeTest, BufferedReadFromAStreamThatCannotSeek)
{
    UTgetErrorManager()->clearErrors();
    std::string big(3 << 20, 'q');
    big[12345] = 'Z';
    PipeStream is(packet(4, 2, big) + packet(4, 3, "tail") +
                  packet(INT_MAX, 1, 1, "short"));
    UT_Packet pkt;
    short cls, code;
    std::istream *body = pkt.beginBufferedRead(is, cls, code);
    ASSERT_NE(body, nullptr);
    std::string got((std::istreambuf_iterator<char>(*body)),
                    std::istreambuf_iterator<char>());
    EXPECT_EQ(got, big);
    pkt.endBufferedRead();

    body = pkt.beginBufferedRead(is, cls, code);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(code, 3);
    pkt.endBufferedRead();

    EXPECT_EQ(pkt.beginBufferedRead(is, cls, code), nullptr);
    ASSERT_EQ(UTgetErrorManager()->getNumErrors(), 1);
    EXPECT_EQ(UTgetErrorManager()->getError(0)->getCode(), 6);
    UTgetErrorManager()->clearErrors();
}

// Calls in the wrong state are reported on the error stream only and are
// carried out all the same.
TEST(PacketStateTest, CallsInTheWrongStateAreReportedAndCarriedOut)
{
    UTgetErrorManager()->clearErrors();
    // The first packet's body is itself a packet.
    std::string bytes = packet(1, 1, packet(6, 2, "")) + packet(1, 3, "");
    std::istringstream is(bytes);
    UT_Packet pkt;
    short cls, code;

    testing::internal::CaptureStderr();
    EXPECT_EQ(pkt.cancelRead(), 0); // nothing read yet: no stream
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error. UT_Packet::cancelRead in an invalid state.\n\r");

    ASSERT_EQ(pkt.beginRead(is, cls, code), 1);
    EXPECT_EQ(pkt.getLength(), 16);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pkt.beginRead(is, cls, code), 1); // the inner packet
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error. UT_Packet::beginRead in an invalid state.\n\r");
    EXPECT_EQ(cls, 6);
    EXPECT_EQ(pkt.endRead(), 1);
    EXPECT_EQ(is.tellg(), 16);

    testing::internal::CaptureStderr();
    EXPECT_EQ(pkt.cancelRead(), 1); // reported, and no seek
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error. UT_Packet::cancelRead in an invalid state.\n\r");
    EXPECT_EQ(is.tellg(), 16);

    ASSERT_EQ(pkt.beginRead(is, cls, code), 1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(pkt.endRead(), 1);
    is.seekg(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pkt.endRead(), 1); // moves to the last packet's end again
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error. UT_Packet::endRead in an invalid state.\n\r");
    EXPECT_EQ(is.tellg(), 24);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

} // namespace
