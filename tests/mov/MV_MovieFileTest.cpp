// Movies read and written through the real decoder and encoder, checked
// against ffmpeg's own decode and ffprobe.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "img/IMG_MovieDecoder.h"
#include "math/UT_Raster.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "mov/MV_MovieOutput.h"
#include "sys/SYS_File.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

bool haveFFmpeg()
{
    return kvtest::runCommand("ffmpeg -version > /dev/null 2>&1") == 0 &&
           kvtest::runCommand("ffprobe -version > /dev/null 2>&1") == 0;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One line per stream entry: nb_read_packets, time_base, tag, durations.
std::string probe(const std::string &path, const std::string &entries)
{
    std::string out;
    kvtest::runCommand("ffprobe -v error -select_streams v:0 -count_packets "
                       "-show_entries " + entries +
                           " -of default=nw=1:nk=1 '" + path + "'",
                       &out);
    return out;
}

class MovieFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveFFmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        MVgetMovieCache().reset();
        MV_MovieOutput::resetSettings();
    }
    void TearDown() override
    {
        MVgetMovieCache().reset();
        MV_MovieOutput::resetSettings();
    }
    kvtest::ScratchDir dir;
};

TEST_F(MovieFileTest, FramesEqualFFmpegDecode)
{
    struct Case
    {
        const char *codec;
        const char *pixfmt;
        int tolerance;
        int W, H; // odd widths: rows the converter writes through a copy
    } cases[] = {{"qtrle", "rgb24", 0, 64, 48},
                 {"rawvideo", "rgb24", 0, 64, 48},
                 {"mjpeg", "yuvj420p", 2, 64, 48},
                 {"mpeg4", "yuv420p", 2, 64, 48},
                 {"qtrle", "rgb24", 0, 37, 21},
                 {"mjpeg", "yuvj420p", 2, 38, 22}};
    for (const Case &c : cases)
    {
        const int W = c.W, H = c.H;
        std::string size = std::to_string(W) + "x" + std::to_string(H);
        SCOPED_TRACE(std::string(c.codec) + " " + size);
        std::string mov = dir.file(std::string(c.codec) + size + ".mov");
        std::string raw = dir.file(std::string(c.codec) + size + ".bgra");
        ASSERT_EQ(0, kvtest::runCommand(
                         "ffmpeg -v error -y -f lavfi -i "
                         "testsrc=size=" + size + ":rate=10 -frames:v 10 -c:v " +
                         std::string(c.codec) + " -pix_fmt " + c.pixfmt +
                         " -video_track_timescale 600 '" + mov + "'"));
        ASSERT_EQ(0, kvtest::runCommand("ffmpeg -v error -y -i '" + mov +
                                        "' -f rawvideo -pix_fmt bgra '" +
                                        raw + "'"));
        std::string ref = readFile(raw);
        ASSERT_EQ(size_t(W * H * 4 * 10), ref.size());

        std::string error;
        EXPECT_NE(nullptr, IMG_MovieDecoder::open(mov.c_str(),
                                                  VFS_Access::trusted(),
                                                  IMG_MovieLimits(), &error))
            << error;
        MV_MovieHandle h;
        ASSERT_EQ(0, h.load(mov.c_str(), 0, 0, "", 1, 0));
        float start, end;
        h.getRange(start, end);
        EXPECT_FLOAT_EQ(0.0f, start);
        EXPECT_FLOAT_EQ(1.0f, end);
        // Forward, then backward (seeks), then stepping.
        std::vector<int> order;
        for (int k = 0; k < 10; k++)
            order.push_back(k);
        for (int k = 9; k >= 0; k--)
            order.push_back(k);
        int worst = 0;
        for (int k : order)
        {
            h.seek(k * 0.1f);
            int w = 0, ht = 0;
            const unsigned char *p = h.getFrame(w, ht);
            ASSERT_NE(nullptr, p);
            ASSERT_EQ(W, w);
            ASSERT_EQ(H, ht);
            EXPECT_FLOAT_EQ(k * 0.1f, h.currentTime(0));
            for (int row = 0; row < H; row++)
            {
                // Our rows run bottom-up; ffmpeg's top-down.
                const unsigned char *ours = p + row * W * 4;
                const unsigned char *theirs =
                    reinterpret_cast<const unsigned char *>(ref.data()) +
                    size_t(k) * W * H * 4 + size_t(H - 1 - row) * W * 4;
                for (int i = 0; i < W * 4; i++)
                    worst = std::max(worst, std::abs(ours[i] - theirs[i]));
            }
        }
        EXPECT_LE(worst, c.tolerance);

        // 3-byte frames with padded rows: 64 * 3 is a multiple of 4 already,
        // so ask for an odd width to see the padding.
        MV_MovieHandle s;
        ASSERT_EQ(0, s.load(mov.c_str(), 33, 21, "", 0, 0));
        int w = 0, ht = 0;
        const unsigned char *sp = s.getFrame(w, ht);
        ASSERT_NE(nullptr, sp);
        // The padding bytes of each row are zero.
        for (int row = 0; row < 21; row++)
            EXPECT_EQ(0, sp[row * 100 + 99]);
        EXPECT_EQ(33, w);
        EXPECT_EQ(21, ht);
        EXPECT_EQ(100, IMGmovieRowBytes(33, 3));
    }
}

TEST_F(MovieFileTest, TimesOfARealMovie)
{
    std::string mov = dir.file("t.mov");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10"
                     " -frames:v 10 -c:v qtrle -video_track_timescale 600 '" +
                     mov + "'"));
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load(mov.c_str(), 0, 0, "", 0, 1));
    h.setExtendMode(1);
    h.seek(0);
    EXPECT_EQ(600, h.getEntry()->getTimeValue());
    h.seek(0.3f);
    EXPECT_EQ(180, h.getEntry()->getTimeValue());
    EXPECT_FLOAT_EQ(180.0f, MVmovieTimeByName(mov.c_str(), 1));
    h.rewind();
    h.step(3);
    EXPECT_EQ(180, h.getEntry()->getTimeValue());
}

TEST_F(MovieFileTest, UnreadableMoviesAreRefused)
{
    std::string junk = dir.file("junk.mov");
    {
        std::ofstream out(junk, std::ios::binary);
        out << std::string(5000, 'x');
    }
    std::string png = dir.file("a.png");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i testsrc=size=16x16 "
                     "-frames:v 1 '" + png + "'"));
    std::string gif = dir.file("a.gif");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i testsrc=size=16x16 "
                     "-frames:v 2 '" + gif + "'"));
    for (const std::string &name : {junk, png, gif, dir.file("none.mov")})
    {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_EQ(nullptr, IMG_MovieDecoder::open(name.c_str(),
                                                  VFS_Access::trusted(),
                                                  IMG_MovieLimits(), &error));
        EXPECT_FALSE(error.empty());
        MV_MovieHandle h;
        EXPECT_EQ(-1, h.load(name.c_str(), 0, 0, "", 0, 0));
    }
    EXPECT_EQ(0, MVgetMovieCache().getEntryCount());

    // Synth content cannot name a disk file outside its scratch folder;
    // size and frame-count limits refuse a movie before its frame buffers
    // and index are sized from what its header states.
    kvtest::ScratchDir other;
    std::string mov = dir.file("t.mov");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10"
                     " -frames:v 3 -c:v qtrle '" + mov + "'"));
    std::string error;
    EXPECT_EQ(nullptr,
              IMG_MovieDecoder::open(mov.c_str(), VFS_Access::synth(other.path()),
                                     IMG_MovieLimits(), &error));
    // Its own scratch folder's movie reaches the decoder, through a handle
    // too (the absolute path is refused, the plain name is found).
    EXPECT_NE(nullptr, IMG_MovieDecoder::open("t.mov",
                                              VFS_Access::synth(dir.path()),
                                              IMG_MovieLimits(), &error))
        << error;
    MV_MovieHandle synth;
    ASSERT_EQ(0, synth.load("t.mov", 0, 0, "/obj/cam", 0, 0,
                            VFS_Access::synth(dir.path())));
    int sw = 0, sh = 0;
    EXPECT_NE(nullptr, synth.getFrame(sw, sh));
    EXPECT_EQ(64, sw);
    IMG_MovieLimits small;
    small.maxWidth = 32;
    EXPECT_EQ(nullptr, IMG_MovieDecoder::open(mov.c_str(),
                                              VFS_Access::trusted(), small,
                                              &error));
    IMG_MovieLimits few;
    few.maxFrames = 2;
    EXPECT_EQ(nullptr, IMG_MovieDecoder::open(mov.c_str(),
                                              VFS_Access::trusted(), few,
                                              &error));
    EXPECT_NE(nullptr, IMG_MovieDecoder::open(mov.c_str(),
                                              VFS_Access::trusted(),
                                              IMG_MovieLimits(), &error));
}

// A movie may name one picture size in its sample description and carry
// frames of another. Each picture the decoder makes for synth content is
// held to the synth's frame bounds and the memory budget as it is made,
// whatever size the description named.
TEST_F(MovieFileTest, FramesLargerThanTheirDescriptionMeetTheSynthBounds)
{
    struct Case
    {
        int W, H;     // the frames' own size
        int64_t room; // budget left
        bool decoded;
    } cases[] = {
        {1024, 1024, 1 << 20, false},  // a picture past the budget's room
        {1024, 1024, 64 << 20, true},
        {4160, 16, 64 << 20, false},   // wider than a synth's frames
    };
    const int64_t saved = UT_MemoryBudget::getLimit();
    const VFS_Access synth = VFS_Access::synth(dir.path());
    for (const Case &c : cases)
    {
        const std::string size = std::to_string(c.W) + "x" + std::to_string(c.H);
        SCOPED_TRACE(size + " room " + std::to_string(c.room));
        const std::string name = "big" + size + ".mov";
        const std::string mov = dir.file(name);
        ASSERT_EQ(0, kvtest::runCommand(
                         "ffmpeg -v error -y -f lavfi -i color=c=gray:size=" + size +
                         " -frames:v 1 -c:v mjpeg -pix_fmt yuvj420p '" + mov + "'"));
        // The Photo JPEG sample description: its width and height are the
        // two 16-bit numbers 28 bytes after its type; they now say 16 x 16.
        std::string bytes = readFile(mov);
        const size_t at = bytes.find(std::string("jpeg\0\0\0\0\0\0", 10));
        ASSERT_NE(std::string::npos, at);
        bytes.replace(at + 28, 4, std::string("\0\x10\0\x10", 4));
        {
            std::ofstream out(mov, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + c.room);
        std::string error;
        std::unique_ptr<IMG_MovieDecoder> d = IMG_MovieDecoder::open(
            name.c_str(), synth, IMG_MovieLimits::forAccess(synth), &error);
        ASSERT_NE(nullptr, d) << error;
        EXPECT_EQ(16, d->getWidth());
        std::vector<unsigned char> pixels(IMGmovieFrameBytes(16, 16, 4));
        EXPECT_EQ(c.decoded, d->readFrame(0, 16, 16, 4, pixels.data(), &error)) << error;
        d.reset();
        UT_MemoryBudget::setLimit(saved);
    }
}

// Polls counted by a cook's interrupt, which asks to stop at the chosen
// poll.
int thePolls = 0;
int theStopAt = 0;
void stopAtPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++thePolls == theStopAt)
        me->interrupt(0);
}

// Opening a movie reads every packet for its index: a long one is read
// polling the opener's interrupt, and a poll that says stop ends the open
// with nothing kept.
TEST_F(MovieFileTest, OpeningALongMovieStopsAtTheInterrupt)
{
    const std::string mov = dir.file("long.mov");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i color=c=gray:size=16x16:rate=100"
                     " -frames:v 1000 -c:v qtrle '" + mov + "'"));
    UT_Interrupt intr;
    intr.setEnabled(1, 0);
    intr.setCallback(stopAtPoll);
    ASSERT_TRUE(intr.opStart("Cooking"));
    thePolls = 0;
    theStopAt = 3;
    std::string error;
    EXPECT_EQ(nullptr, IMG_MovieDecoder::open(mov.c_str(), VFS_Access::trusted(),
                                              IMG_MovieLimits(), &error, &intr));
    EXPECT_NE(std::string::npos, error.find("interrupted")) << error;
    EXPECT_EQ(3, thePolls);
    // Through a handle, as a cook opens it: no entry is made.
    MV_MovieHandle h;
    EXPECT_EQ(-1, h.load(mov.c_str(), 0, 0, "", 0, 0, VFS_Access::trusted(), &intr));
    EXPECT_EQ(0, MVgetMovieCache().getEntryCount());
    intr.opEnd();
    intr.setCallback(nullptr);
    // Polled but not stopped, the open reads the whole movie.
    std::unique_ptr<IMG_MovieDecoder> d =
        IMG_MovieDecoder::open(mov.c_str(), VFS_Access::trusted(), IMG_MovieLimits(), &error);
    ASSERT_NE(nullptr, d) << error;
    EXPECT_EQ(1000u, d->getFrameTimes().size());
}

void fillRaster(UT_Raster &r, int w, int h, int seed, int redRows = 1)
{
    r.size(short(w), short(h));
    UT_RGBA *p = r.getRaster();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            UT_RGBA &px = p[y * w + x];
            // The first stored row is red, the rest blue.
            px.r = y < redRows ? 255 : 0;
            px.g = (unsigned char)seed;
            px.b = y < redRows ? 0 : 255;
            px.a = 255;
        }
}

TEST_F(MovieFileTest, WriterFramesTimesAndTags)
{
    UT_Raster r;
    struct Case
    {
        float fps;
        int codec;
        const char *tag;
        int duration;
    } cases[] = {{30, 0, "rle ", 20}, {7, 0, "rle ", 85},
                 {30, 10, "tga ", 20}, {30, 3, "jpeg", 20},
                 {30, 6, "raw ", 20},  {30, 11, "tiff", 20},
                 // Indeo, Motion JPEG B and Sorenson 3 have no encoder in
                 // the platform's codec library: their frames are written
                 // as Photo JPEG, so the movie is still made and playable
                 // rather than left empty.
                 {30, 2, "jpeg", 20},  {30, 5, "jpeg", 20},
                 {30, 9, "jpeg", 20},  {30, 1, "cvid", 20},
                 {30, 4, "mjpa", 20},  {30, 7, ".SGI", 20},
                 {30, 8, "SVQ1", 20},  {30, 12, "dvc ", 20},
                 {30, 13, "dvcp", 20}, {30, 14, "dvpn", 20},
                 {30, 15, "dvpp", 20}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        MV_MovieOutput::resetSettings();
        MV_MovieOutput::setFrameRate(c.fps);
        MV_MovieOutput::setCodec(c.codec);
        EXPECT_EQ(c.duration, MV_MovieOutput::getFrameDuration());
        std::string path = dir.file("w.mov");
        MV_MovieOutput out;
        ASSERT_EQ(0, out.open(path.c_str()));
        for (int i = 0; i < 30; i++)
        {
            fillRaster(r, 64, 48, i);
            out.addFrame(&r);
        }
        EXPECT_EQ(0, out.close());
        EXPECT_EQ(-1, out.close());
        std::string p = probe(path, "stream=nb_read_packets,time_base,"
                                    "codec_tag_string,duration_ts");
        std::string want = std::string(c.tag) + "\n1/600\n" +
                           std::to_string(30 * c.duration) + "\n30\n";
        EXPECT_EQ(want, p);
        // Our own reader reads every one back (a key of its own: cached
        // entries keep the movie they opened).
        MV_MovieHandle back;
        ASSERT_EQ(0, back.load(path.c_str(), 0, 0,
                               std::to_string(c.codec * 1000 + c.duration)
                                   .c_str(),
                               0, 0));
        float start = -1, end = -1;
        back.getRange(start, end);
        EXPECT_NEAR(30.0f * c.duration / 600.0f, end - start, 1e-4);
        int bw = 0, bh = 0;
        back.seek(0.5f);
        EXPECT_NE(nullptr, back.getFrame(bw, bh));
        std::string durations =
            probe(path, "packet=duration");
        std::string one = std::to_string(c.duration) + "\n";
        std::string all;
        for (int i = 0; i < 30; i++)
            all += one;
        EXPECT_EQ(all, durations);
    }
}

TEST_F(MovieFileTest, WriterRowsSizesDepthsAndFailures)
{
    std::string path = dir.file("rows.mov");
    MV_MovieOutput out;
    ASSERT_EQ(0, out.open(path.c_str()));
    UT_Raster r;
    fillRaster(r, 64, 48, 0);
    out.addFrame(&r);
    // Another size is scaled to the first frame's; 16 bits are narrowed.
    UT_Raster big;
    fillRaster(big, 128, 96, 0, 4);
    out.addFrame(&big);
    UT_Raster deep;
    fillRaster(deep, 64, 48, 0);
    deep.setDepth(1);
    out.addFrame(&deep);
    // A second open finishes the first movie: left unfinished (as a writer
    // whose record is simply replaced would leave it) the file would have
    // no index and every frame written to it would be lost.
    std::string second = dir.file("second.mov");
    ASSERT_EQ(0, out.open(second.c_str()));
    EXPECT_EQ("64\n48\n3\n", probe(path, "stream=width,height,nb_read_packets"));

    std::string raw = dir.file("rows.rgba");
    ASSERT_EQ(0, kvtest::runCommand("ffmpeg -v error -y -i '" + path +
                                    "' -f rawvideo -pix_fmt rgba '" + raw +
                                    "'"));
    std::string px = readFile(raw);
    ASSERT_EQ(size_t(64 * 48 * 4 * 3), px.size());
    for (int f = 0; f < 3; f++)
    {
        SCOPED_TRACE(f);
        const unsigned char *frame =
            reinterpret_cast<const unsigned char *>(px.data()) +
            size_t(f) * 64 * 48 * 4;
        // The raster's first row is the picture's bottom row.
        const unsigned char *bottom = frame + 47 * 64 * 4;
        const unsigned char *top = frame;
        EXPECT_NEAR(255, bottom[0], 2);
        EXPECT_NEAR(0, bottom[2], 2);
        EXPECT_NEAR(0, top[0], 2);
        EXPECT_NEAR(255, top[2], 2);
    }

    // No frames: no file.
    EXPECT_EQ(0, out.close());
    EXPECT_EQ(0, SYSexists(second.c_str()));
    // A file that cannot be made answers -1, not 0: 0 would report the
    // failed open as a movie started, and every frame would go nowhere.
    EXPECT_EQ(-1, out.open(dir.file("no/such/dir/x.mov").c_str()));
    EXPECT_FALSE(out.isOpen());
    // Synth writes stay in its scratch folder.
    MV_MovieOutput synth;
    kvtest::ScratchDir other;
    EXPECT_EQ(-1, synth.open(path.c_str(), VFS_Access::synth(other.path())));
    ASSERT_EQ(0, synth.open("s.mov", VFS_Access::synth(dir.path())));
    synth.addFrame(&r);
    EXPECT_EQ(0, synth.close());
    EXPECT_EQ("1\n", probe(dir.file("s.mov"), "stream=nb_read_packets"));
    // A movie that outgrows the scratch quota is not left half written.
    kvtest::ScratchDir small;
    VFS_Access tight = VFS_Access::synth(small.path());
    tight.scratchQuota = 20000;
    MV_MovieOutput::setCodec(6); // raw: 9,216 bytes a frame
    ASSERT_EQ(0, synth.open("big.mov", tight));
    for (int i = 0; i < 30; i++)
    {
        fillRaster(r, 64, 48, i);
        synth.addFrame(&r);
    }
    EXPECT_EQ(0, synth.close());
    EXPECT_EQ(0, SYSexists(small.file("big.mov").c_str()));
}

TEST_F(MovieFileTest, SettingsTables)
{
    EXPECT_EQ(4, MV_MovieOutput::numQualities());
    EXPECT_EQ(16, MV_MovieOutput::numCodecs());
    // Every row of the dialog's two menus, as its names and stored values
    // are listed for the writer: a name typed wrong would show in the
    // dialog, a value typed wrong would pick another codec.
    struct Quality {
        const char *name;
        int value;
    } qualities[] = {{"Lossless Quality", 1024}, {"Low Quality", 256},
                     {"Medium Quality", 512}, {"High Quality", 768}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(qualities[i].name);
        EXPECT_STREQ(qualities[i].name, MV_MovieOutput::qualityName(i));
        MV_MovieOutput::setQuality(i);
        EXPECT_EQ(qualities[i].value, MV_MovieOutput::getQuality());
    }
    struct Codec {
        const char *name;
        uint32_t type;
    } codecs[] = {{"Animation Codec", 0x726C6520},   {"Cinepak Codec", 0x63766964},
                  {"Indeo Codec", 0x49563431},       {"Photo JPEG Codec", 0x6A706567},
                  {"Motion JPEG A Codec", 0x6D6A7061}, {"Motion JPEG B Codec", 0x6D6A7062},
                  {"Raw Codec", 0x72617720},         {"SGI Codec", 0x2E534749},
                  {"Sorenson Codec", 0x53565131},    {"Sorenson 3 Codec", 0x53565133},
                  {"Targe Codec", 0x74676120},       {"TIFF Codec", 0x74696666},
                  {"DVC NTSC", 0x64766320},          {"DVC PAL", 0x64766370},
                  {"DVC Pro NTSC", 0x6476706E},      {"DVC Pro PAL", 0x64767070}};
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(codecs[i].name);
        EXPECT_STREQ(codecs[i].name, MV_MovieOutput::codecName(i));
        MV_MovieOutput::setCodec(i);
        EXPECT_EQ(codecs[i].type, MV_MovieOutput::getCodecType());
    }
    MV_MovieOutput::resetSettings();
    EXPECT_EQ(nullptr, MV_MovieOutput::qualityName(4));
    EXPECT_EQ(nullptr, MV_MovieOutput::qualityName(-1));
    EXPECT_EQ(nullptr, MV_MovieOutput::codecName(16));
    EXPECT_STREQ("Targe Codec", MV_MovieOutput::codecName(10));
    EXPECT_EQ(0x200, MV_MovieOutput::getQuality());
    MV_MovieOutput::setQuality(1);
    EXPECT_EQ(256, MV_MovieOutput::getQuality());
    MV_MovieOutput::setQuality(9);
    EXPECT_EQ(256, MV_MovieOutput::getQuality());
    EXPECT_EQ(0x726C6520u, MV_MovieOutput::getCodecType());
    MV_MovieOutput::setCodec(10);
    EXPECT_EQ(0x74676120u, MV_MovieOutput::getCodecType());
    MV_MovieOutput::setCodec(99);
    EXPECT_EQ(0x74676120u, MV_MovieOutput::getCodecType());
    // A rate of 0 gives 600 / 0, no whole duration: the one set stays
    // (storing the truncated infinity would corrupt every later sample).
    MV_MovieOutput::setFrameRate(0);
    EXPECT_EQ(60, MV_MovieOutput::getFrameDuration());
    // Likewise a negative rate or one above 600 a second: 600 / fps
    // truncates to a duration below one unit, and a sample of no (or
    // negative) time would never be shown.
    for (float fps : {-5.0f, 601.0f})
    {
        SCOPED_TRACE(fps);
        MV_MovieOutput::setFrameRate(fps);
        EXPECT_EQ(60, MV_MovieOutput::getFrameDuration());
    }
    MV_MovieOutput::setFrameRate(600);
    EXPECT_EQ(1, MV_MovieOutput::getFrameDuration());
    MV_MovieOutput::resetSettings();
}

TEST_F(MovieFileTest, EachSampleKeepsTheDurationSetWhenItWasAdded)
{
    // The settings are read again for every frame: two frames at 30 a
    // second (20 units), then two at 10 (60), then one at 7 (85).
    MV_MovieOutput::resetSettings();
    std::string path = dir.file("rates.mov");
    MV_MovieOutput out;
    ASSERT_EQ(0, out.open(path.c_str()));
    UT_Raster r;
    const float rates[] = {30, 30, 10, 10, 7};
    for (int i = 0; i < 5; i++)
    {
        MV_MovieOutput::setFrameRate(rates[i]);
        fillRaster(r, 32, 16, i);
        out.addFrame(&r);
    }
    EXPECT_EQ(0, out.close());
    EXPECT_EQ("20\n20\n60\n60\n85\n", probe(path, "packet=duration"));
    MV_MovieOutput::resetSettings();
}

} // namespace
