// Movie times, the cache's keys and its bound on open decoders, checked on
// a fake decoder whose frames are numbered.
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "img/IMG_MovieDecoder.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"

namespace {

struct FakeMovie
{
    double scale = 1.0;
    int64_t duration = 10;
    std::vector<int64_t> times = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
};

// Every byte of frame k is k.
class FakeDecoder : public IMG_MovieDecoder
{
public:
    explicit FakeDecoder(const FakeMovie &m) : myMovie(m) {}
    double getTimeScale() const override { return myMovie.scale; }
    int64_t getDuration() const override { return myMovie.duration; }
    int getWidth() const override { return 5; }
    int getHeight() const override { return 3; }
    const std::vector<int64_t> &getFrameTimes() const override
    {
        return myMovie.times;
    }
    bool readFrame(int64_t index, int width, int height, int bpp,
                   unsigned char *pixels, std::string *) override
    {
        memset(pixels, int(index & 0xff),
               size_t(IMGmovieRowBytes(width, bpp)) * height);
        return true;
    }

private:
    FakeMovie myMovie;
};

class MovieHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MVgetMovieCache().reset();
        MVgetMovieCache().setOpener(
            [this](const char *path, const VFS_Access &, std::string *error)
                -> std::unique_ptr<IMG_MovieDecoder> {
                opened.push_back(path);
                if (failing.count(path) || std::strstr(path, "missing"))
                {
                    *error = "cannot open";
                    return nullptr;
                }
                return std::unique_ptr<IMG_MovieDecoder>(
                    new FakeDecoder(movie));
            });
    }
    void TearDown() override { MVgetMovieCache().reset(); }

    FakeMovie movie;
    std::vector<std::string> opened;
    std::set<std::string> failing;
};

TEST_F(MovieHandleTest, SeeksWrapByExtendMode)
{
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load("a.mov", 0, 0, "", 0, 0));
    struct Case
    {
        int mode;
        float seconds;
        int32_t expected;
    } cases[] = {
        {1, 0, 10},  {1, 3, 3},   {1, 10, 10}, {1, 13, 3},  {1, -3, 7},
        {2, 3, 3},   {2, 10, 10}, {2, 13, 6},  {2, 19, 0},  {2, 0, -1},
        {2, 20, -1}, {0, -5, 0},  {0, 15, 10}, {0, 7, 7},   {5, 12, 10},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " T " +
                     std::to_string(c.seconds));
        h.setExtendMode(c.mode);
        h.seek(c.seconds);
        EXPECT_EQ(c.expected, h.getEntry()->getTimeValue());
    }
}

// Seconds, range and time scale are single floats, and so are their sum
// and product, before the time is rounded to units. The expected times come
// from a transcription of the wrapping in single floats (Python, each sum and
// product rounded to float32 by struct): 0.0025 s times 600 is 1.5 units
// there and rounds up to 2, though the exact product lies just below 1.5.
TEST_F(MovieHandleTest, SeekRoundsInSingleFloats)
{
    movie.scale = 600;
    movie.duration = 6000;
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load("a.mov", 0, 0, "", 0, 0));
    struct Case
    {
        float seconds;
        int range;
        float start, end;
        int mode;
        int32_t expected;
    } cases[] = {
        {0.0025f, 0, 0, 0, 0, 2},
        {1.0f / 1200, 1, 0.7f, 9.0f, 0, 421},
        {0.0025f, 1, 1.3f, 9.0f, 1, 782},
        {0.0025f, 1, 1.3f, 2.0f, 2, 782},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.seconds << " from " << c.start
                                          << " mode " << c.mode);
        h.setRange(c.range, c.start, c.end);
        h.setExtendMode(c.mode);
        h.seek(c.seconds);
        EXPECT_EQ(c.expected, h.getEntry()->getTimeValue());
    }
}

// A range of length 0 would wrap by a remainder over 0 (not a number), and
// a time past the 32-bit range would not fit the entry's time: turned into
// an integer as they stand, both are undefined. So an empty or endless range
// keeps the range's start, a time that is not a number gives 0, and huge
// times saturate.
TEST_F(MovieHandleTest, EmptyOrEndlessRangesAndHugeTimesStayFinite)
{
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load("a.mov", 0, 0, "", 0, 0));
    struct Case
    {
        int mode;
        float start, end, seconds;
        int32_t expected;
    } cases[] = {
        {1, 2, 2, 5, 2},                {2, 2, 2, 5, 2},
        {1, 0, INFINITY, 5, 5},         {0, 0, 10, 1e30f, 10},
        {0, -1e30f, 1e30f, 3e30f, INT32_MAX},
        {0, -1e30f, 1e30f, -3e30f, INT32_MIN},
        {1, 0, 10, NAN, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.end));
        h.setExtendMode(c.mode);
        h.setRange(1, c.start, c.end);
        h.seek(c.seconds);
        EXPECT_EQ(c.expected, h.getEntry()->getTimeValue());
    }
}

TEST_F(MovieHandleTest, CurrentTimeRewindAndRange)
{
    movie.scale = 600;
    movie.duration = 6000;
    movie.times.clear();
    for (int i = 0; i < 100; i++)
        movie.times.push_back(30 + 60 * i);
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load("b.mov", 0, 0, "", 0, 0));

    float start = -1, end = -1;
    h.getRange(start, end);
    EXPECT_FLOAT_EQ(30.0f / 600, start);
    EXPECT_FLOAT_EQ(6030.0f / 600, end);
    // Without a range, rewind goes to the first frame, not to 0.
    h.rewind();
    EXPECT_EQ(30, h.getEntry()->getTimeValue());

    // A range from 2 s: 1 s into it is time 1800 (its next frame time
    // after 1799 is 1830: the frame that starts there).
    h.setRange(1, 2.0f, 5.0f);
    h.seek(1.0f);
    EXPECT_EQ(1800, h.getEntry()->getTimeValue());
    EXPECT_FLOAT_EQ(1830.0f / 600 - 2.0f, h.currentTime(0));
    EXPECT_FLOAT_EQ(630.0f, h.currentTime(1));
    h.getRange(start, end);
    EXPECT_EQ(2.0f, start);
    EXPECT_EQ(5.0f, end);
    // With a range, rewind seeks its start: 1200.
    h.rewind();
    EXPECT_EQ(1200, h.getEntry()->getTimeValue());
}

TEST_F(MovieHandleTest, CurrentTimeAtAFrameStart)
{
    movie.scale = 600;
    movie.duration = 6000;
    movie.times.clear();
    for (int i = 0; i < 100; i++)
        movie.times.push_back(60 * i);
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load("b.mov", 0, 0, "", 0, 0));
    h.setRange(1, 2.0f, 5.0f);
    h.seek(1.0f);
    EXPECT_FLOAT_EQ(1.0f, h.currentTime(0));
    EXPECT_FLOAT_EQ(600.0f, h.currentTime(1));
}

TEST_F(MovieHandleTest, StepsFollowFramesAndLongRunsMatchSingleSteps)
{
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load("a.mov", 0, 0, "", 0, 0));
    h.setExtendMode(1);
    h.rewind();
    std::vector<int32_t> seen;
    for (int i = 0; i < 12; i++)
    {
        h.step(1);
        seen.push_back(h.getEntry()->getTimeValue());
    }
    // Past the last frame the next frame is looked for from time 1.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4}),
              seen);
    h.step(0);
    h.step(-4);
    EXPECT_EQ(4, h.getEntry()->getTimeValue());

    for (int mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        h.setExtendMode(mode);
        h.rewind();
        for (int i = 0; i < 100003; i++)
            h.step(1);
        int32_t one = h.getEntry()->getTimeValue();
        h.rewind();
        h.step(100003);
        EXPECT_EQ(one, h.getEntry()->getTimeValue());
    }
    h.step(2147483647);
}

TEST_F(MovieHandleTest, KeysShareOrSeparateEntries)
{
    MV_MovieHandle a, b, c, d;
    ASSERT_EQ(0, a.load("././clips\\a.mov", 0, 0, "/obj/cam1", 0, 1));
    EXPECT_STREQ("clips\\a.mov", a.getName());
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(UTgetFullPath("clips/a.mov"), opened[0]);
    ASSERT_EQ(0, b.load("clips\\a.mov", 0, 0, "/obj/cam1", 0, 1));
    EXPECT_EQ(a.getEntry(), b.getEntry());
    EXPECT_EQ(1u, opened.size());
    // Another key text: its own entry and its own time.
    ASSERT_EQ(0, c.load("clips\\a.mov", 0, 0, "/obj/cam2", 0, 0));
    EXPECT_NE(a.getEntry(), c.getEntry());
    EXPECT_EQ(2, MVgetMovieCache().getEntryCount());
    a.seek(3);
    c.seek(7);
    EXPECT_EQ(3, a.getEntry()->getTimeValue());
    EXPECT_EQ(7, c.getEntry()->getTimeValue());
    // Only the published entry answers by name.
    EXPECT_FLOAT_EQ(3.0f, MVmovieTimeByName("./clips\\a.mov", 0));
    EXPECT_EQ(0.0f, MVmovieTimeByName("", 0));
    EXPECT_EQ(0.0f, MVmovieTimeByName(nullptr, 0));
    EXPECT_EQ(0.0f, MVmovieTimeByName("other.mov", 0));
    // A name held only by an entry that does not publish answers 0.
    MV_MovieHandle quiet;
    ASSERT_EQ(0, quiet.load("quiet.mov", 0, 0, "/obj/cam3", 0, 0));
    quiet.seek(5);
    EXPECT_EQ(5, quiet.getEntry()->getTimeValue());
    EXPECT_EQ(0.0f, MVmovieTimeByName("quiet.mov", 0));
    EXPECT_EQ(0.0f, MVmovieTimeByName("quiet.mov", 1));
    // Synth content never shares a user's entry.
    ASSERT_EQ(0, d.load("clips\\a.mov", 0, 0, "/obj/cam1", 0, 1,
                        VFS_Access::synth("/tmp/s")));
    EXPECT_NE(a.getEntry(), d.getEntry());
    // A long name and key text are keys like any other.
    std::string longName(3000, 'n');
    MV_MovieHandle e;
    ASSERT_EQ(0, e.load(longName.c_str(), 0, 0, std::string(2000, 'k').c_str(),
                        0, 0));
    EXPECT_EQ(longName, e.getName());
}

// The movie libraries start with the first load, once: a failure is said
// on standard error with its reason and not tried again.
TEST_F(MovieHandleTest, LibraryStartsOnceAndSaysWhyItFailed)
{
    int tries = 0;
    MVgetMovieCache().setLibraryLoader([&tries](std::string *why) {
        tries++;
        *why = "no movie library here";
        return false;
    });
    testing::internal::CaptureStderr();
    MV_MovieHandle a, b;
    a.load("a.mov", 0, 0, "", 0, 0);
    b.load("b.mov", 0, 0, "", 0, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, tries);
    EXPECT_EQ("Movie Error: no movie library here\n", said);
}

TEST_F(MovieHandleTest, ExitClosesEveryCachedMovie)
{
    MV_MovieHandle a, b;
    ASSERT_EQ(0, a.load("a.mov", 0, 0, "/obj/a", 0, 0));
    ASSERT_EQ(0, b.load("b.mov", 0, 0, "/obj/b", 0, 0));
    // The load registered the callback already.
    EXPECT_EQ(0, UTaddExitCallback(MVcloseMoviesAtExit, nullptr));
    a.seek(4);
    EXPECT_EQ(2, MVgetMovieCache().getOpenCount());
    MVcloseMoviesAtExit(nullptr);
    EXPECT_EQ(0, MVgetMovieCache().getOpenCount());
    EXPECT_EQ(2, MVgetMovieCache().getEntryCount());
    EXPECT_EQ(4, a.getEntry()->getTimeValue());
}

TEST_F(MovieHandleTest, FailedOpenKeepsNothingAndHandleIsInert)
{
    MV_MovieHandle h;
    EXPECT_EQ(-1, h.load("missing.mov", 0, 0, "", 0, 0));
    EXPECT_EQ(0, MVgetMovieCache().getEntryCount());
    EXPECT_EQ(0, MVgetMovieCache().getOpenCount());
    // Tried as the absolute path, then as the name (an archive member).
    EXPECT_EQ(2u, opened.size());
    EXPECT_EQ(nullptr, h.getName());
    int w = -1, ht = -1;
    EXPECT_EQ(nullptr, h.getFrame(w, ht));
    h.seek(3);
    h.step(2);
    h.rewind();
    EXPECT_EQ(0.0f, h.currentTime(0));
    EXPECT_EQ(0, h.getWidth());
    EXPECT_EQ(-1, h.load(nullptr, 0, 0, "", 0, 0));
    EXPECT_EQ(-1, h.load("././", 0, 0, "", 0, 0));
}

TEST_F(MovieHandleTest, FramesFollowTimeAndAreDecodedOnce)
{
    MV_MovieHandle h;
    ASSERT_EQ(0, h.load("a.mov", 0, 0, "", 1, 0));
    int w = 0, ht = 0;
    h.seek(4.4f);
    const unsigned char *p = h.getFrame(w, ht);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(5, w);
    EXPECT_EQ(3, ht);
    EXPECT_EQ(4, p[0]);
    EXPECT_EQ(1, h.getEntry()->getDecodeCount());
    h.getFrame(w, ht);
    EXPECT_EQ(1, h.getEntry()->getDecodeCount());
    // The end of the movie shows the last frame.
    h.seek(10);
    EXPECT_EQ(9, h.getFrame(w, ht)[0]);
    // A requested size is kept.
    MV_MovieHandle s;
    ASSERT_EQ(0, s.load("a.mov", 7, 2, "", 0, 0));
    ASSERT_NE(nullptr, s.getFrame(w, ht));
    EXPECT_EQ(7, w);
    EXPECT_EQ(2, ht);
    EXPECT_EQ(7, s.getWidth());
    EXPECT_EQ(0, s.getAlpha());
    EXPECT_EQ(1, h.getAlpha());
    EXPECT_EQ(1, s.isIdentity());
    s.myScaleX = 2;
    EXPECT_EQ(0, s.isIdentity());
}

// Entries stay cached, but only a few keep a decoder open: each holds a
// file descriptor and frame buffers, and a project naming hundreds of movies
// would run the process out of them. A closed entry reopens where it was.
TEST_F(MovieHandleTest, OpenDecodersAreBoundedLeastRecentFirst)
{
    MV_MovieCache &cache = MVgetMovieCache();
    cache.setMaxOpen(2);
    MV_MovieHandle a, b, c;
    ASSERT_EQ(0, a.load("a.mov", 0, 0, "", 0, 0));
    ASSERT_EQ(0, b.load("b.mov", 0, 0, "", 0, 0));
    a.seek(6);
    int w, ht;
    a.getFrame(w, ht); // a is now the most recent
    ASSERT_EQ(0, c.load("c.mov", 0, 0, "", 0, 0));
    EXPECT_EQ(2, cache.getOpenCount());
    EXPECT_TRUE(a.getEntry()->isDecoderOpen());
    EXPECT_FALSE(b.getEntry()->isDecoderOpen());
    // b opens again where it was; the least recent (a) closes.
    b.seek(8);
    size_t before = opened.size();
    EXPECT_EQ(8, b.getFrame(w, ht)[0]);
    EXPECT_EQ(before + 1, opened.size());
    EXPECT_EQ(2, cache.getOpenCount());
    EXPECT_FALSE(a.getEntry()->isDecoderOpen());
    EXPECT_EQ(6, a.getEntry()->getTimeValue());
    // A cached frame needs no decoder.
    before = opened.size();
    EXPECT_EQ(6, a.getFrame(w, ht)[0]);
    EXPECT_EQ(before, opened.size());
    EXPECT_FALSE(a.getEntry()->isDecoderOpen());
    // A movie that cannot be opened again gives no frame, once said.
    failing.insert(UTgetFullPath("c.mov"));
    a.seek(2);
    EXPECT_EQ(2, a.getFrame(w, ht)[0]);
    c.seek(3);
    EXPECT_EQ(nullptr, c.getFrame(w, ht));
}

} // namespace

namespace {

TEST_F(MovieHandleTest, LengthsAndFailuresAreRememberedUntilTheFileChanges)
{
    MV_MovieCache &cache = MVgetMovieCache();
    movie.scale = 600;
    movie.duration = 1200;
    EXPECT_FLOAT_EQ(2.0f, cache.movieLength("a.mov", 0, VFS_Access::trusted()));
    EXPECT_FLOAT_EQ(1200.0f,
                    cache.movieLength("a.mov", 1, VFS_Access::trusted()));
    EXPECT_FLOAT_EQ(2.0f, cache.movieLength("a.mov", 0, VFS_Access::trusted()));
    EXPECT_EQ(1, cache.getLengthOpens());
    // A movie that cannot be opened gives 0, and is not tried again...
    kvtest::ScratchDir dir;
    std::string path = dir.file("missing.mov");
    EXPECT_EQ(0.0f, cache.movieLength(path.c_str(), 0, VFS_Access::trusted()));
    EXPECT_EQ(0.0f, cache.movieLength(path.c_str(), 0, VFS_Access::trusted()));
    EXPECT_EQ(2, cache.getLengthOpens());
    // ...until its file changes.
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("x", f);
    fclose(f);
    EXPECT_EQ(0.0f, cache.movieLength(path.c_str(), 0, VFS_Access::trusted()));
    EXPECT_EQ(3, cache.getLengthOpens());
    EXPECT_EQ(0.0f, cache.movieLength(nullptr, 0, VFS_Access::trusted()));
}

// Synth content looks at no file of the machine for a change: a file
// outside its scratch folder that changes is not opened again (its length
// is what the first look gave), while a movie it made in its scratch
// folder, named plainly, is looked at there and opened again once it
// changes.
TEST_F(MovieHandleTest, SynthLengthsWatchOnlyTheScratchFolder)
{
    MV_MovieCache &cache = MVgetMovieCache();
    kvtest::ScratchDir dir, scratch;
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    auto write = [](const std::string &path, const char *bytes) {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fputs(bytes, f);
        fclose(f);
    };
    const std::string outside = dir.file("outside.mov");
    write(outside, "x");
    cache.movieLength(outside.c_str(), 0, synth);
    const int first = cache.getLengthOpens();
    write(outside, "longer");
    cache.movieLength(outside.c_str(), 0, synth);
    EXPECT_EQ(first, cache.getLengthOpens());

    write(scratch.file("made.mov"), "x");
    cache.movieLength("made.mov", 0, synth);
    const int made = cache.getLengthOpens();
    cache.movieLength("made.mov", 0, synth);
    EXPECT_EQ(made, cache.getLengthOpens());
    write(scratch.file("made.mov"), "longer");
    cache.movieLength("made.mov", 0, synth);
    EXPECT_EQ(made + 1, cache.getLengthOpens());
}

} // namespace

// Entries stay for the life of the process: what they hold is counted
// against the memory budget, so a synth that asks for a new size every
// frame (a new entry each time) is refused frames, and then entries, once
// the budget is spent, instead of growing without bound.
TEST_F(MovieHandleTest, SynthEntriesAreHeldWithinTheMemoryBudget)
{
    const int64_t saved = UT_MemoryBudget::getLimit();
    // Room for about 2 MB more than is held now; a 600 x 600 frame of 3
    // bytes a pixel takes about 1 MB.
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (2 << 20));
    const VFS_Access synth = VFS_Access::synth("/tmp/s");
    std::vector<std::unique_ptr<MV_MovieHandle>> handles;
    int framed = 0;
    for (int i = 0; i < 20; i++)
    {
        handles.emplace_back(new MV_MovieHandle);
        if (handles.back()->load("a.mov", 600 + i, 600, "", 0, 0, synth) != 0)
            continue;
        int w = 0, h = 0;
        framed += handles.back()->getFrame(w, h) != nullptr;
    }
    EXPECT_GE(framed, 1);
    EXPECT_LE(framed, 2);
    EXPECT_LE(UT_MemoryBudget::getHeld(), UT_MemoryBudget::getLimit());
    // A movie whose index alone passes what is left makes no entry.
    movie.times.assign(size_t(1) << 18, 0);
    for (size_t k = 0; k < movie.times.size(); k++)
        movie.times[k] = int64_t(k);
    movie.duration = int64_t(movie.times.size());
    const int entries = MVgetMovieCache().getEntryCount();
    MV_MovieHandle big;
    EXPECT_EQ(-1, big.load("b.mov", 0, 0, "", 0, 0, synth));
    EXPECT_EQ(entries, MVgetMovieCache().getEntryCount());
    // The user's own movies are not refused by the synths' budget.
    EXPECT_EQ(0, big.load("b.mov", 0, 0, "", 0, 0, VFS_Access::trusted()));
    MVgetMovieCache().reset();
    UT_MemoryBudget::setLimit(saved);
}

// A synth's movie that changes while its decoder is closed (a file it
// rewrote in its scratch folder) is read again at its next frame: the
// entry's copy of the new index must fit the budget as at the first open.
TEST_F(MovieHandleTest, ReopenedSynthMovieKeepsItsIndexWithinTheBudget)
{
    const int64_t saved = UT_MemoryBudget::getLimit();
    const VFS_Access synth = VFS_Access::synth("/tmp/s");
    MV_MovieCache &cache = MVgetMovieCache();
    cache.setMaxOpen(1);
    MV_MovieHandle a, b;
    ASSERT_EQ(0, a.load("a.mov", 0, 0, "", 0, 0, synth));
    int w = 0, h = 0;
    ASSERT_NE(nullptr, a.getFrame(w, h));
    ASSERT_EQ(0, b.load("b.mov", 0, 0, "", 0, 0, synth));
    ASSERT_FALSE(a.getEntry()->isDecoderOpen());
    // 2 MB of frame times against 1 MB of room.
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (1 << 20));
    movie.times.resize(size_t(1) << 18);
    for (size_t k = 0; k < movie.times.size(); k++)
        movie.times[k] = int64_t(k);
    movie.duration = int64_t(movie.times.size());
    a.seek(3);
    EXPECT_EQ(nullptr, a.getFrame(w, h));
    EXPECT_LE(UT_MemoryBudget::getHeld(), UT_MemoryBudget::getLimit());
    // The entry keeps its old timing.
    EXPECT_EQ(9, a.getEntry()->frameIndexAt(1000));
    cache.reset();
    UT_MemoryBudget::setLimit(saved);
}
