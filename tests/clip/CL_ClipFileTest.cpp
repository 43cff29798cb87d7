#include "clip/CL_ClipFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_AudioFile.h"
#include "clip/CL_Clip.h"
#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

class CL_ClipFileTest : public ::testing::Test
{
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }

    int loadText(CL_Clip &clip, const std::string &text)
    {
        UTgetErrorManager()->clearErrors();
        std::istringstream is(text);
        return clip.load(is, 0, "t.clip");
    }
    int loadBinary(CL_Clip &clip, const std::string &bytes)
    {
        UTgetErrorManager()->clearErrors();
        std::istringstream is(bytes);
        return clip.load(is, 1, "t.bclip");
    }
};

std::vector<float> fileSamples(const CL_Track *t)
{
    return std::vector<float>(t->getData(), t->getData() + t->getLength());
}

void putBE(std::string &out, long long value, int width)
{
    for (int i = width - 1; i >= 0; i--)
        out += char((value >> (8 * i)) & 0xff);
}

std::string packet(int classId, int code, const std::string &body = "")
{
    std::string out;
    putBE(out, 8 + (long long)body.size(), 4);
    putBE(out, classId, 2);
    putBE(out, code, 2);
    return out + body;
}

std::string be32(long long v)
{
    std::string s;
    putBE(s, v, 4);
    return s;
}

std::string beFloat(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return be32(u);
}

constexpr int theClipClass = 15, theTrackClass = 16;

} // namespace

TEST_F(CL_ClipFileTest, TokenizerRules)
{
    std::istringstream is("  key =value a#b # tracks = 9\n next\rlast");
    char buf[64];
    std::vector<std::string> tokens;
    while (*CLreadToken(is, buf, 64))
        tokens.push_back(buf);
    EXPECT_EQ(tokens, (std::vector<std::string>{"key", "=value", "a#b", "next",
                                                 "last"}));
    std::istringstream longWord("abcdefg");
    CLreadToken(longWord, buf, 4);
    EXPECT_STREQ(buf, "abc");
    CLreadToken(longWord, buf, 4);
    EXPECT_STREQ(buf, "def");
}

TEST_F(CL_ClipFileTest, TextClips)
{
    CL_Clip clip;
    ASSERT_EQ(loadText(clip, "{ rate = 30 tracklength = 3 tracks = 1 "
                             "{ name = tx data = 1 2 3 } }"),
              0);
    EXPECT_EQ(clip.getRate(), 30.0f);
    ASSERT_EQ(clip.getNumTracks(), 1);
    EXPECT_STREQ(clip.getTrack(0)->getName(), "tx");
    EXPECT_EQ(fileSamples(clip.getTrack(0)), (std::vector<float>{1, 2, 3}));

    ASSERT_EQ(loadText(clip, "{ tracklength = 4 tracks = 2 "
                             "{ name = a lefttype = cycle righttype = m "
                             "default = 2 data_rle = @3 1.5 2 }\n"
                             "# comment line tracks = 9\n"
                             "{ name = b lefttype = Cycle data_rle = @0 7 1 2 3 4 } }"),
              0);
    ASSERT_EQ(clip.getNumTracks(), 2);
    EXPECT_EQ(fileSamples(clip.getTrack(0)), (std::vector<float>{1.5, 1.5, 1.5, 2}));
    EXPECT_EQ(clip.getTrack(0)->getLeftExtend(), CL_EXTEND_CYCLE);
    EXPECT_EQ(clip.getTrack(0)->getRightExtend(), CL_EXTEND_MIRROR);
    EXPECT_EQ(clip.getTrack(0)->getDefault(), 2.0f);
    EXPECT_EQ(fileSamples(clip.getTrack(1)), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(clip.getTrack(1)->getLeftExtend(), CL_EXTEND_HOLD);
    EXPECT_GE(UTfindError("Common", UT_ERR_INVALID_TOKEN), 0);

    // A "data_rle" run past the track length fails the load.
    EXPECT_EQ(loadText(clip, "{ tracklength = 2 tracks = 1 "
                             "{ data_rle = @3 1 } }"),
              -1);

    // 'rate=30' is one token; the "=" check then reads only 's'.
    EXPECT_EQ(loadText(clip, "{ rate=30 start = 0 }"), -1);
    EXPECT_GE(UTfindError("Common", UT_ERR_MISSING_TOKEN), 0);
    // The "=" token is one character: 'rate =30' is the key, the "=" and
    // the value, and '=x' after a key leaves 'x' as the next key.
    ASSERT_EQ(loadText(clip, "{ rate =30 start =2.5 }"), 0);
    EXPECT_EQ(clip.getRate(), 30.0f);
    EXPECT_EQ(clip.getStart(), 2.5f);
    EXPECT_EQ(loadText(clip, "rate = 1"), -1);
}

// Faults inside a track block, with the texts of their messages (the
// Common file's "Missing token: " and "Unable to load. Invalid token: ",
// the argument in double quotes; a track's warning puts a blank between
// the token and the path, a clip's none).
//
// Departure: every case here leaves the stream good, so the clip's closing
// stream check alone would report success once the track's error has
// stopped the loop. A clip whose track was refused is not a loaded clip:
// an error raised while loading fails the load (-1), which is also what
// the load's own missing "{" or "=" gives.
TEST_F(CL_ClipFileTest, AnErrorInsideATrackFailsTheClip)
{
    // The message texts come through the archive layer.
    UTsetEnvCopy("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    const struct {
        const char *name, *text, *message;
        bool warned;
    } cases[] = {
        {"track without its opening brace", "{ tracks = 1 name = x }",
         "Missing token: \"{ t.clip\"", false},
        {"track key without its equals", "{ tracklength = 1 tracks = 1 { name tx } }",
         "Missing token: \"= t.clip\"", false},
        // The unknown key's value is read as the next key, whose "=" check
        // then meets the closing brace.
        {"unknown track key with a value",
         "{ tracklength = 1 tracks = 1 { foo = 3 } }",
         "Missing token: \"= t.clip\"", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CL_Clip clip;
        EXPECT_EQ(loadText(clip, c.text), -1);
        UT_String out;
        UTgetErrorManager()->getErrorMessages(out, 0, 1);
        const std::string all = out.buffer() ? out.buffer() : "";
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
        EXPECT_EQ(all.find("Unable to load. Invalid token: \"foo t.clip\"") !=
                      std::string::npos,
                  c.warned)
            << all;
    }

    // A track name longer than the reader's token says so, where it used
    // to go on as the next key and fail with a missing "=".
    {
        CL_Clip clip;
        const std::string text = "{ tracklength = 1 tracks = 1 { name = " +
                                 std::string(8000, 'n') + " data = 4 } }";
        EXPECT_EQ(loadText(clip, text.c_str()), -1);
        UT_String out;
        UTgetErrorManager()->getErrorMessages(out, 0, 1);
        const std::string all = out.buffer() ? out.buffer() : "";
        EXPECT_NE(all.find("Invalid token: \"track name longer than 4095 "
                           "characters t.clip\""),
                  std::string::npos)
            << all;
        EXPECT_EQ(all.find("Missing token"), std::string::npos) << all;
    }

    // An unknown clip key is a warning that joins key and path with no
    // blank; here it has no value, so the "}" after it closes the clip,
    // which loads.
    CL_Clip plain;
    EXPECT_EQ(loadText(plain, "{ tracklength = 1 tracks = 1 { name = a data = 4 } bar = }"), 0);
    ASSERT_EQ(plain.getNumTracks(), 1);
    UT_String out;
    UTgetErrorManager()->getErrorMessages(out, 0, 1);
    EXPECT_NE(std::string(out.buffer() ? out.buffer() : "")
                  .find("Unable to load. Invalid token: \"bart.clip\""),
              std::string::npos);
    UTunsetEnvCopy("KELVO_PATH");
}

// Departure: a "tracklength" after some tracks were read leaves those
// tracks at the old length by the file's reading rule, but a clip's tracks
// all hold the clip's length (every reader indexes a track by that
// length, so a shorter track would be read past its end). The earlier
// tracks follow the final length: cut, or lengthened with their last
// sample, which is what their default "hold" rule shows past the end.
TEST_F(CL_ClipFileTest, TracksReadBeforeALaterLengthFollowIt)
{
    const struct {
        const char *text;
        std::vector<float> first, second;
    } cases[] = {
        {"{ tracklength = 2 tracks = 1 { name = a data = 1 2 } "
         "tracklength = 4 tracks = 1 { name = b data = 5 6 7 8 } }",
         {1, 2, 2, 2}, {5, 6, 7, 8}},
        {"{ tracklength = 4 tracks = 1 { name = a data = 1 2 3 4 } "
         "tracklength = 2 tracks = 1 { name = b data = 5 6 } }",
         {1, 2}, {5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CL_Clip clip;
        ASSERT_EQ(loadText(clip, c.text), 0);
        ASSERT_EQ(clip.getNumTracks(), 2);
        EXPECT_EQ(clip.getTrackLength(), int(c.second.size()));
        EXPECT_EQ(fileSamples(clip.getTrack(0)), c.first);
        EXPECT_EQ(fileSamples(clip.getTrack(1)), c.second);
    }
}

TEST_F(CL_ClipFileTest, RotationTriplesInText)
{
    std::string five = "{ tracklength = 1 tracks = 5 { } { } { } { } { } "
                       "quaternions = zxy 2 0 1 2 0 3 4 }";
    CL_Clip clip;
    ASSERT_EQ(loadText(clip, five), 0);
    EXPECT_EQ(clip.getRotationOrder(), CL_ROT_ZXY);
    EXPECT_EQ(clip.getNumRotations(), 1);
    EXPECT_STREQ(clip.getTrack(4)->getName(), "temp");
    // With fewer than three tracks the final check fails the load.
    EXPECT_EQ(loadText(clip, "{ tracks = 2 { } { } slerps = xyz 1 0 1 2 }"),
              -1);
}

// Past the few dozen triples a clip searches, the roles taken are kept in
// sets: the add rule (skip a triple whose x is already an x, y a y or z a
// z) must hold the same in both forms of the file.
TEST_F(CL_ClipFileTest, ManyRotationTriplesFollowTheAddRule)
{
    // 100 distinct triples (3i, 3i+1, 3i+2), then five worked by hand:
    // x 0 is an x, y 1 is a y, z 2 is a z, z 5 is a z: skipped; (1, 0, 3)
    // takes no role already taken (1 is a y, not an x): added.
    std::vector<int> v;
    for (int i = 0; i < 100; i++)
        v.insert(v.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    v.insert(v.end(), {0, 1000, 1001, 1002, 1, 1003, 1004, 1005, 2, 1, 0, 5,
                       1, 0, 3});
    const int count = int(v.size() / 3);
    std::string text = "{ quaternions = yxz " + std::to_string(count);
    std::string body = be32(CL_ROT_YXZ) + be32(count);
    for (int x : v)
    {
        text += " " + std::to_string(x);
        body += be32(x);
    }
    text += " }";
    const std::string binary = be32(0x62636C70) +
                               packet(theClipClass, 4, body) +
                               packet(theClipClass, 0);
    for (int form : {0, 1})
    {
        SCOPED_TRACE(form ? "binary" : "text");
        CL_Clip clip;
        // No tracks: the final check fails the load, the triples stay.
        EXPECT_EQ(form ? loadBinary(clip, binary) : loadText(clip, text), -1);
        EXPECT_EQ(clip.getRotationOrder(), CL_ROT_YXZ);
        ASSERT_EQ(clip.getNumRotations(), 101);
        int x, y, z;
        ASSERT_TRUE(clip.getRotation(99, x, y, z));
        EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({297, 298, 299}));
        ASSERT_TRUE(clip.getRotation(100, x, y, z));
        EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({1, 0, 3}));
    }
}

TEST_F(CL_ClipFileTest, BinaryClips)
{
    std::string tracks = packet(theTrackClass, 1, std::string("\0\2tx", 4)) +
                         packet(theTrackClass, 4, be32(CL_EXTEND_SLOPE)) +
                         packet(theTrackClass, 9, "xx") + // unknown code
                         packet(theTrackClass, 2,
                                beFloat(1) + beFloat(2) + beFloat(3)) +
                         packet(theTrackClass, 0);
    std::string good = be32(0x62636C70) + packet(theClipClass, 1, beFloat(25)) +
                       packet(3, 1, "zz") + // another class
                       packet(theClipClass, 3, be32(3)) +
                       packet(theClipClass, 5, be32(1) + tracks) +
                       packet(theClipClass, 0);
    CL_Clip clip;
    ASSERT_EQ(loadBinary(clip, good), 0);
    EXPECT_EQ(clip.getRate(), 25.0f);
    ASSERT_EQ(clip.getNumTracks(), 1);
    EXPECT_STREQ(clip.getTrack(0)->getName(), "tx");
    EXPECT_EQ(clip.getTrack(0)->getRightExtend(), CL_EXTEND_SLOPE);
    EXPECT_EQ(fileSamples(clip.getTrack(0)), (std::vector<float>{1, 2, 3}));
    EXPECT_GE(UTfindError("Common", UT_ERR_UNKNOWN_PACKET), 0);
    EXPECT_GE(UTfindError("Common", UT_ERR_UNKNOWN_CLASS_PACKET), 0);

    // The older form: a first packet of length 12 holding the rate.
    std::string old = be32(12) + std::string(4, '\0') + beFloat(48) +
                      packet(theClipClass, 0);
    ASSERT_EQ(loadBinary(clip, old), 0);
    EXPECT_EQ(clip.getRate(), 48.0f);

    EXPECT_EQ(loadBinary(clip, be32(7) + packet(theClipClass, 0)), -1);
    EXPECT_GE(UTfindError("Common", UT_ERR_CANT_READ_FILE), 0);

    // A samples packet shorter than the track fills only what it holds.
    // Departure from reading the clip's track length whatever the packet
    // says: the floats past the packet are the following packets' bytes
    // (here the track's end packet), which would be taken as samples and
    // the end of the track lost.
    std::string shortData =
        be32(0x62636C70) + packet(theClipClass, 3, be32(4)) +
        packet(theClipClass, 5,
               be32(1) + packet(theTrackClass, 2, beFloat(5)) +
                   packet(theTrackClass, 0)) +
        packet(theClipClass, 0);
    ASSERT_EQ(loadBinary(clip, shortData), 0);
    EXPECT_EQ(fileSamples(clip.getTrack(0)), (std::vector<float>{5, 0, 0, 0}));
}

// A rate or start that is no finite number places no sample in time: the
// clip is refused in either form, with the load's error, and keeps the
// reset rate and start. Finite ones, however odd, load as they stand.
TEST_F(CL_ClipFileTest, RatesAndStartsThatAreNoFiniteNumberAreRefused)
{
    const struct {
        const char *rate, *start;
        int result;
    } cases[] = {
        {"nan", "0", -1},   {"inf", "0", -1},   {"-inf", "0", -1}, {"30", "nan", -1},
        {"30", "-inf", -1}, {"30", "1e39", -1}, {"1e39", "0", -1}, {"-30", "3e9", 0},
        {"0", "0", 0},      {"1e-30", "-1e30", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " " << c.start);
        CL_Clip clip;
        const std::string text = std::string("{ rate = ") + c.rate + " start = " + c.start +
                                 " tracklength = 2 tracks = 1 { name = a data = 1 2 } }";
        EXPECT_EQ(loadText(clip, text), c.result);
        EXPECT_TRUE(std::isfinite(clip.getRate()));
        EXPECT_TRUE(std::isfinite(clip.getStart()));
        EXPECT_EQ(UTfindError("Common", UT_ERR_LOAD_FAILED) >= 0, c.result < 0);

        const float rate = float(std::atof(c.rate)), start = float(std::atof(c.start));
        const std::string bytes = be32(0x62636C70) + packet(theClipClass, 1, beFloat(rate)) +
                                  packet(theClipClass, 2, beFloat(start)) +
                                  packet(theClipClass, 0);
        CL_Clip binary;
        EXPECT_EQ(loadBinary(binary, bytes), c.result);
        EXPECT_TRUE(std::isfinite(binary.getRate()));
        EXPECT_TRUE(std::isfinite(binary.getStart()));
    }
}

TEST_F(CL_ClipFileTest, CountsBeyondTheBudgetFailBeforeAllocating)
{
    CL_Clip clip;
    clip.setLoadBudget(1000);
    struct Case
    {
        const char *name;
        std::string text;
        int binary;
    } cases[] = {
        {"text length", "{ tracklength = 2000000000 tracks = 1 { } }", 0},
        {"text tracks", "{ tracklength = 100 tracks = 11 { } }", 0},
        {"text length past 64 bits",
         "{ tracklength = 99999999999999999999 tracks = 9 { } }", 0},
        {"text count beyond bytes", "{ tracks = 900 { } }", 0},
        {"binary length",
         be32(0x62636C70) + packet(theClipClass, 3, be32(0x7fffffff)), 1},
        {"binary tracks",
         be32(0x62636C70) + packet(theClipClass, 3, be32(10)) +
             packet(theClipClass, 5, be32(1000000) + std::string(64, '\0')),
         1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::istringstream is(c.text);
        UTgetErrorManager()->clearErrors();
        EXPECT_EQ(clip.load(is, c.binary, "b"), -1);
        EXPECT_GE(UTfindError("Common", UT_ERR_LOAD_FAILED), 0);
    }
}

// The memory budget of the synth bounds every load, whatever its own
// budget; declared lengths the file does not fill allocate nothing (memory
// follows the samples read); the bytes counted never pass the budget.
TEST_F(CL_ClipFileTest, LoadsStayWithinTheMemoryBudget)
{
    const int64_t saved = UT_MemoryBudget::getLimit();
    // Room for about 1 MB more than is held now.
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (1 << 20));
    std::string emptyTracks = "{ tracks = 20000";
    for (int i = 0; i < 20000; i++)
        emptyTracks += " { }";
    emptyTracks += " }";
    // A samples packet whose length claims 200,000 floats; two follow.
    std::string liarSamples = be32(8 + 800000);
    putBE(liarSamples, theTrackClass, 2);
    putBE(liarSamples, 2, 2);
    liarSamples += beFloat(1) + beFloat(2);
    std::string chan;
    for (int r = 0; r < 2000; r++)
    {
        for (int c = 0; c < 100; c++)
            chan += c ? " 1" : "1";
        chan += "\n";
    }
    struct Case
    {
        const char *name;
        std::string text;
        int form; // 0 text, 1 binary, 2 channel file
        bool loads;
    } cases[] = {
        // 2,000,000 samples of 4 bytes: past the budget, refused before
        // a sample is stored.
        {"run-length past the budget",
         "{ tracklength = 2000000 tracks = 1 { data_rle = @2000000 0.5 } }", 0,
         false},
        {"run-length within the budget",
         "{ tracklength = 200000 tracks = 1 { data_rle = @200000 0.5 } }", 0,
         true},
        // A declared length the data never fills: the load fails having
        // stored the three samples read.
        {"text length not filled",
         "{ tracklength = 200000 tracks = 1 { data = 1 2 3 } }", 0, false},
        {"binary length not filled",
         be32(0x62636C70) + packet(theClipClass, 3, be32(200000)) +
             packet(theClipClass, 5, be32(1) + liarSamples),
         1, false},
        // Each empty track still costs its record.
        {"many empty tracks", emptyTracks, 0, false},
        // Values and the tracks made of them are held at once.
        {"channel file past the budget", chan, 2, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        UT_MemoryBudget::resetPeakHeld();
        {
            CL_Clip clip;
            std::istringstream is(c.text);
            const int result = c.form == 2 ? clip.loadChanStream(is)
                                           : clip.load(is, c.form, "b");
            EXPECT_EQ(result == 0, c.loads);
            if (!c.loads)
            {
                EXPECT_LT(clip.getHeldBytes(), 64 << 10);
            }
        }
        EXPECT_LE(UT_MemoryBudget::getPeakHeld(), UT_MemoryBudget::getLimit());
    }
    UT_MemoryBudget::setLimit(saved);
}

// Audio, channel and binary clip fixtures written by Python and read back
// there (wave, numpy.loadtxt) for the expected values.
TEST_F(CL_ClipFileTest, FixturesReadAsPythonReadsThem)
{
    kvtest::ScratchDir dir;
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/clip_fixtures.py' '" +
                                     dir.path() + "'",
                                 &out),
              0)
        << out;
    std::ifstream expected(dir.file("expected.txt"));
    std::string line;
    int files = 0;
    while (std::getline(expected, line))
    {
        std::istringstream ls(line);
        std::string name;
        int channels, rate, frames;
        ls >> name >> channels >> rate >> frames;
        SCOPED_TRACE(name);
        CL_Clip clip;
        UTgetErrorManager()->clearErrors();
        ASSERT_EQ(clip.loadFile(dir.file(name).c_str(), VFS_Access::trusted()),
                  0);
        ASSERT_EQ(clip.getNumTracks(), channels);
        EXPECT_EQ(clip.getRate(), float(rate));
        ASSERT_EQ(clip.getTrackLength(), frames);
        for (int f = 0; f < frames; f++)
            for (int c = 0; c < channels; c++)
            {
                double want;
                ls >> want;
                ASSERT_NEAR((*clip.getTrack(c))(f), want, 1e-6)
                    << "frame " << f << " channel " << c;
            }
        if (name.find(".wav") != std::string::npos ||
            name.find(".aiff") != std::string::npos)
        {
            EXPECT_STREQ(clip.getTrack(0)->getName(), "chan0");
            EXPECT_STREQ(clip.getTrack(1)->getName(), "chan1");
        }
        files++;
    }
    EXPECT_EQ(files, 4 * 3 + 2);
}

// The 80-bit sample rate of an AIFF header: the bytes were made by a Python
// encoder of the published layout (sign and 15-bit exponent, 64-bit
// mantissa with its leading bit), decoded there by the rule (zero, the
// largest exponent infinite, high and low mantissa words scaled by
// 2^(e - 16383 - 31) and 2^(e - 16383 - 63), the sign).
TEST(CL_AudioExtended, DecodesThePublishedLayout)
{
    struct Case {
        const char *bytes;
        double want;
    } cases[] = {
        {"\x40\x0e\xac\x44\x00\x00\x00\x00\x00\x00", 44100.0},
        {"\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00", 8000.0},
        {"\x40\x0f\xbb\x80\x00\x00\x00\x00\x00\x00", 96000.0},
        {"\x40\x0c\xac\x47\x00\x00\x00\x00\x00\x00", 11025.75},
        {"\xbf\xff\xc0\x00\x00\x00\x00\x00\x00\x00", -1.5},
        {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 0.0},
        // The low mantissa word counts: 1 + 2^-40.
        {"\x3f\xff\x80\x00\x00\x00\x00\x80\x00\x00", 1.0 + std::ldexp(1.0, -40)},
        {"\x3c\x1c\x80\x94\xbe\x91\xd5\xb4\x18\x00", 3.0e-300},
        {"\x7f\xff\x00\x00\x00\x00\x00\x00\x00\x00", HUGE_VAL},
        {"\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00", -HUGE_VAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(CLextendedToDouble(reinterpret_cast<const uint8_t *>(c.bytes)), c.want);
    }
}

TEST_F(CL_ClipFileTest, AudioEdgeCases)
{
    // 8-bit extremes: WAV 255 is 1.0, AIFF -127 is -1.0.
    CL_AudioFile wav;
    wav.channels = 1;
    wav.bytesPerSample = 1;
    wav.format = CL_AUDIO_WAV;
    wav.data = {255, 128};
    wav.dataBytes = 2;
    float v[2];
    ASSERT_EQ(CLreadAudioFrames(&wav, 0, v, 2), 2);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    CL_AudioFile aiff = wav;
    aiff.format = CL_AUDIO_AIFF;
    aiff.readPos = 0;
    aiff.data = {uint8_t(-127), 0};
    ASSERT_EQ(CLreadAudioFrames(&aiff, 0, v, 1), 1);
    EXPECT_FLOAT_EQ(v[0], -1.0f);

    EXPECT_EQ(CLaudioKind("X.AIFF"), CL_AUDIO_AIFF);
    EXPECT_EQ(CLaudioKind("x.Wav"), CL_AUDIO_WAV);
    CL_Clip clip;
    EXPECT_EQ(clip.loadChan("x.CHAN", VFS_Access::trusted()), -1);

    // Bad headers, refused: no channels or no bits (frames would be counted
    // by dividing by zero), a NaN or absurd rate, and 64-bit samples: their
    // bytes per sample held to 4 would read each 8-byte sample as two
    // samples of 4 bytes, so the frames would be halves of samples.
    auto aiffWith = [](int channels, int bits, const std::string &rate) {
        std::string comm = "COMM" + be32(18) + std::string(1, char(channels >> 8)) +
                           char(channels) + be32(1) + char(bits >> 8) +
                           char(bits) + rate;
        std::string ssnd = "SSND" + be32(10) + std::string(10, '\0');
        std::string body = "AIFF" + comm + ssnd;
        return "FORM" + be32((long long)body.size()) + body;
    };
    const std::string rate44k("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    const std::string nanRate("\x7f\xff\xc0\0\0\0\0\0\0\0", 10);
    const std::string hugeRate("\x43\xff\x80\0\0\0\0\0\0\0", 10);
    {
        std::istringstream is(aiffWith(1, 16, rate44k));
        auto f = CLreadAIFF(is);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->sampleRate, 44100);
    }
    for (const std::string &bad :
         {aiffWith(0, 16, rate44k), aiffWith(1, 0, rate44k),
          aiffWith(1, 16, nanRate), aiffWith(1, 16, hugeRate),
          aiffWith(1, 64, rate44k)})
    {
        std::istringstream is(bad);
        EXPECT_FALSE(CLreadAIFF(is));
    }

    // A channel file row of another width ends the load, keeping the rows.
    std::istringstream chan("1 2\n3 4\n5\n6 7\n");
    EXPECT_EQ(clip.loadChanStream(chan), -2);
    ASSERT_EQ(clip.getNumTracks(), 2);
    EXPECT_EQ(fileSamples(clip.getTrack(1)), (std::vector<float>{2, 4}));
    EXPECT_STREQ(clip.getTrack(1)->getName(), "chan2");
    // Every column asks for "chan1": with unique names off all keep it.
    CL_Clip same;
    same.setUniqueNames(false);
    std::istringstream rows("1 2 3\n");
    EXPECT_EQ(same.loadChanStream(rows), 0);
    ASSERT_EQ(same.getNumTracks(), 3);
    for (int j = 0; j < 3; j++)
        EXPECT_STREQ(same.getTrack(j)->getName(), "chan1");
    // A file of comments and blank lines loads as no tracks; the length is
    // set from the row count through the clip's own length rule, which
    // never gives a clip fewer than 1 sample (times and the last index
    // follow from it).
    CL_Clip none;
    std::istringstream empty("# nothing\n\n   \n# 1 2\n");
    EXPECT_EQ(none.loadChanStream(empty), 0);
    EXPECT_EQ(none.getNumTracks(), 0);
    EXPECT_EQ(none.getTrackLength(), 1);
}

// Standard input is read only by a trusted command line that asks for it:
// a synth reads only its archive, and a cook reading a terminal would block
// the player until someone typed.
TEST_F(CL_ClipFileTest, StandardInputOnlyForTrustedCommandLines)
{
    CL_Clip clip;
    EXPECT_EQ(clip.loadFile("stdin.clip", VFS_Access::synth()), -1);
    EXPECT_GE(UTfindError("Common", UT_ERR_CANT_READ_FILE), 0);
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(clip.loadFile("stdin", VFS_Access::trusted()), -1);
    EXPECT_FALSE(CLopenAudioFile("stdin.wav", "r", nullptr,
                                 VFS_Access::trusted()));
    // Only the three names of standard input are refused: a file whose
    // name merely starts with them is read as a file.
    kvtest::ScratchDir dir;
    {
        std::ofstream f(dir.file("stdin_take.clip"));
        f << "{ tracklength = 2 tracks = 1 { name = a data = 4 5 } }";
    }
    UTgetErrorManager()->clearErrors();
    // Found on the clip search path by its bare name.
    UTsetEnvCopy("KELVO_CLIP_PATH", dir.path().c_str());
    const int loaded = clip.loadFile("stdin_take.clip", VFS_Access::trusted());
    UTunsetEnvCopy("KELVO_CLIP_PATH");
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(fileSamples(clip.getTrack(0)), (std::vector<float>{4, 5}));
}

TEST_F(CL_ClipFileTest, ClipOptions)
{
    CL_ClipOptions o;
    EXPECT_EQ(o.myPattern, "*");
    EXPECT_FLOAT_EQ(o.myTolerance, 0.01f);
    std::istringstream v1("1 0 1 2.5 3 0.5");
    EXPECT_EQ(o.load(v1, 0), 0);
    EXPECT_EQ(o.myFlag1, 0);
    EXPECT_FLOAT_EQ(o.myTolerance, 0.5f);
    std::string bin = be32(2) + be32(1) + be32(0) + beFloat(1) + beFloat(2) +
                      beFloat(3) + std::string("\0\3t*x", 5);
    std::istringstream v2(bin);
    EXPECT_EQ(o.load(v2, 1), 0);
    EXPECT_EQ(o.myPattern, "t*x");
    std::istringstream v3("3 0 0 0 0 0");
    EXPECT_EQ(o.load(v3, 0), -1);
}
