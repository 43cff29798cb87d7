// The movie COP and the movie material: which movie they open and when
// they open it again, where they put it (play frames, parameter times, W
// values), the frames they copy against ffmpeg's own decode, the uploads
// the movie texture cache saves, and the gadget cooked for the caller.
#include "tests/cop/CopTestFixture.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cop/COP_Material.h"
#include "cop/COP_Movie.h"
#include "cop/COP_MovieMaterial.h"
#include "input/UT_PlayState.h"
#include "io/VFS_Open.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "op/OP_Director.h"
#include "op/OP_MovieSource.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLTexture.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvMovieClip.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

using coptest::CopFixture;

// A node that offers one movie, as a movie gadget of the control panels
// does.
class TestGadget : public coptest::TestGen {
public:
    using TestGen::TestGen;
    int getMovieInfo(OP_MovieSource *src, int index) override
    {
        if (!src)
            return 1;
        if (index > 0)
            return 0;
        src->fileName = file.c_str();
        src->serial = serial;
        src->mode = mode;
        src->width = width;
        src->height = height;
        src->extendMode = extendMode;
        return 1;
    }
    // Records who each cook is for.
    int cookMyRaster(OP_Context &ctx) override
    {
        cookInterrupts.push_back(ctx.interrupt);
        cookTrusts.push_back(ctx.dataAccess().trust);
        return TestGen::cookMyRaster(ctx);
    }
    std::string file;
    int serial = 0;
    int mode = OP_MovieSource::MODE_TIMED;
    int extendMode = 1; // loop
    std::vector<UT_Interrupt *> cookInterrupts;
    std::vector<VFS_Trust> cookTrusts;
};

class COP_MovieTest : public CopFixture {
protected:
    void SetUp() override
    {
        CopFixture::SetUp();
        if (HasFatalFailure())
            return;
        kvtest::addTestType(comp->getChildOperatorTable(), new OP_OperatorType(
            "testgadget", "testgadget",
            [](OP_Network *n, const char *name, OP_OperatorType *t)
                -> OP_Node * { return new TestGadget(n, name, t); },
            COP_Node::getBaseTemplateChain(), 0, 0,
            COP_Node::getBaseVariableChain(), 0));
        MVgetMovieCache().reset();
        COPresetMaterialTextureCache();
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        UTgetPlayState()->setFrame(5);
        fps = COPframeRate(*comp);
    }
    void TearDown() override
    {
        MVgetMovieCache().reset();
        COPresetMaterialTextureCache();
        CopFixture::TearDown();
    }
    // A clip at the project's rate: frame k starts at k / fps.
    std::string clip(int w, int h, int frames = 30)
    {
        std::string path = dir.file("clip" + std::to_string(w) + "x" +
                                    std::to_string(h) + ".mov");
        if (!kvtest::makeTestClip(path, w, h, int(std::lround(fps)), frames))
            return std::string();
        return path;
    }
    COP_Movie *movie(const std::string &file, int w, int h)
    {
        COP_Movie *m = add<COP_Movie>("movie", "movie1");
        if (!m)
            return nullptr;
        m->setInt("src", COP_MOVIE_SOURCE_FILE, 0, 0);
        m->setString(UT_String(file.c_str()), "file", 0, 0);
        m->setInt("size", w, 0, 0);
        m->setInt("size", h, 1, 0);
        // Cooks at every play frame the tests use.
        m->setInt("length", 1000, 0, 0);
        return m;
    }
    // The movie time shown after a cook at play frame f.
    float cookAtPlayFrame(COP_Node *m, int f, int w = 16, int h = 16)
    {
        UTgetPlayState()->setFrame(float(f));
        OP_Context c = request(f, w, h);
        cookImage(m, c);
        MV_MovieHandle *r = static_cast<COP_Movie *>(m)->getReader();
        return r ? r->currentTime(0) : -1.0f;
    }
    // Replaces the expression of the movie time with a value.
    static void setTime(COP_Node *m, float value)
    {
        m->removeChannels("time");
        m->setFloat("time", value, 0, 0);
    }
    static UT_String pathOf(OP_Node *n)
    {
        UT_String p;
        n->getFullPath(p);
        p.makeOwned();
        return p;
    }
    kvtest::ScratchDir dir;
    float fps = 24;
};

TEST_F(COP_MovieTest, FreshMovieIsTransparentBlackAndNamesNoMovie)
{
    COP_Movie *m = add<COP_Movie>("movie", "movie1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->isMaterial(), 0);
    OP_Context c = request(1, 128, 128);
    m->getResolution(c);
    EXPECT_EQ(c.xres, 128);
    EXPECT_EQ(c.yres, 128);
    IMG_Raster *img = cookImage(m, c);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->getXres(), 128);
    ASSERT_EQ(img->getYres(), 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            const UT_RGBA *p = img->getPixel(short(x), short(y));
            ASSERT_EQ(p->r | p->g | p->b | p->a, 0) << x << "," << y;
        }
    EXPECT_TRUE(m->flags().timeDependent);
    // startframe 10, length 5: frames 10 to 14.
    m->setInt("startframe", 10, 0, 0);
    m->setInt("length", 5, 0, 0);
    EXPECT_EQ(m->getStartFrame(), 10);
    EXPECT_EQ(m->getEndFrame(), 14);
}

TEST_F(COP_MovieTest, FramesAtTheirSizeEqualFFmpegsDecode)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const int W = 320, H = 240, N = 6;
    std::string path = clip(W, H, N);
    ASSERT_FALSE(path.empty());
    std::string ref = kvtest::referenceFramesBGRA(path, dir.file("ref.bgra"));
    ASSERT_EQ(ref.size(), size_t(W) * H * 4 * N);
    COP_Movie *m = movie(path, W, H);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->isMaterial(), 1);
    m->setInt("access", int(MV_Access::RANDOM), 0, 0);
    m->setInt("units", int(MV_Units::FRAMES), 0, 0);
    // Frame 0 is left out: a looping movie maps the start of its range onto
    // its end, so time 0 shows the last frame.
    for (int k : {3, 5, 1, 4}) {
        SCOPED_TRACE(k);
        setTime(m, float(k + 1));
        OP_Context c = request(1, W, H);
        IMG_Raster *img = cookImage(m, c);
        ASSERT_NE(img, nullptr);
        int worst = 0;
        for (int y = 0; y < H; y++) {
            // The image's rows run bottom-up, ffmpeg's top-down.
            const unsigned char *theirs =
                reinterpret_cast<const unsigned char *>(ref.data()) +
                (size_t(k) * H + size_t(H - 1 - y)) * W * 4;
            for (int x = 0; x < W; x++) {
                const UT_RGBA *p = img->getPixel(short(x), short(y));
                const unsigned char *q = theirs + x * 4;
                worst = std::max({worst, std::abs(p->r - q[2]),
                                  std::abs(p->g - q[1]),
                                  std::abs(p->b - q[0]),
                                  std::abs(p->a - q[3])});
            }
        }
        EXPECT_EQ(worst, 0);
    }

    // Another size: resampled to the image's, with the picture's colours.
    m->setInt("size", 64, 0, 0);
    m->setInt("size", 48, 1, 0);
    OP_Context c = request(1, 64, 48);
    IMG_Raster *img = cookImage(m, c);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getXres(), 64);
    EXPECT_EQ(img->getYres(), 48);
    EXPECT_EQ(img->getPixel(32, 24)->a, 255);
}

TEST_F(COP_MovieTest, RandomAccessUnitsPlaceTheMovie)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(16, 16, 24);
    ASSERT_FALSE(path.empty());
    std::string ref = kvtest::referenceFramesBGRA(path, dir.file("ref.bgra"));
    ASSERT_EQ(ref.size(), size_t(16) * 16 * 4 * 24);
    // A gadget that holds its movie at the ends, so that time 0 is the
    // first frame.
    auto *g = add<TestGadget>("testgadget", "gadget1");
    ASSERT_NE(g, nullptr);
    g->file = path;
    g->width = g->height = 16;
    g->extendMode = 0;
    COP_Movie *m = add<COP_Movie>("movie", "movie1");
    ASSERT_NE(m, nullptr);
    m->setInt("src", COP_MOVIE_SOURCE_GADGET, 0, 0);
    m->setString(pathOf(g), "gadget", 0, 0);
    m->setInt("access", int(MV_Access::RANDOM), 0, 0);
    const float length = 24.0f / fps;
    struct Case {
        MV_Units units;
        float value;
        int frame; // of the clip
    } cases[] = {
        {MV_Units::FRAMES, 1, 0}, // the start
        {MV_Units::FRAMES, 13, 12},
        {MV_Units::PERCENT, 0.5f, 12}, // the middle of the range
        {MV_Units::SECONDS, 5 / fps, 5},
        {MV_Units::PERCENT, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(int(k.units)) + " " +
                     std::to_string(k.value));
        m->setInt("units", int(k.units), 0, 0);
        setTime(m, k.value);
        OP_Context c = request(1, 16, 16);
        IMG_Raster *img = cookImage(m, c);
        ASSERT_NE(img, nullptr);
        EXPECT_NEAR(m->getReader()->currentTime(0), k.frame / fps, 1e-4);
        // The top-left pixel is ffmpeg's frame k's.
        const unsigned char *q =
            reinterpret_cast<const unsigned char *>(ref.data()) +
            size_t(k.frame) * 16 * 16 * 4;
        const UT_RGBA *p = img->getPixel(0, 15);
        EXPECT_EQ(p->r, q[2]);
        EXPECT_EQ(p->g, q[1]);
        EXPECT_EQ(p->b, q[0]);
    }
    (void)length;
}

TEST_F(COP_MovieTest, SequentialFollowsPlayFramesAndRestartsOnRewind)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(16, 16, 48);
    ASSERT_FALSE(path.empty());
    COP_Movie *m = movie(path, 16, 16);
    ASSERT_NE(m, nullptr);
    // Loaded at play frame 10: the movie's start is there (shown as its
    // looped end), its fifth frame five play frames later.
    cookAtPlayFrame(m, 10);
    EXPECT_NEAR(cookAtPlayFrame(m, 15), 5 / fps, 1e-4);
    EXPECT_NEAR(cookAtPlayFrame(m, 12), 2 / fps, 1e-4);
    // The rewound player restarts the movie where it stands.
    UTgetPlayState()->setState(UT_PlayState::REWOUND);
    cookAtPlayFrame(m, 1);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    EXPECT_NEAR(cookAtPlayFrame(m, 4), 3 / fps, 1e-4);
    // The reset parameter restarts it as well.
    m->setInt("reset", 1, 0, 0);
    cookAtPlayFrame(m, 7);
    m->setInt("reset", 0, 0, 0);
    EXPECT_NEAR(cookAtPlayFrame(m, 9), 2 / fps, 1e-4);
}

// A synth's range or a typed frame can put the player at a frame beyond
// the int range, or at no number at all: the sequential movie still cooks
// to a time within the movie (the sanitizer build checks the conversions).
TEST_F(COP_MovieTest, FarAndNaNPlayFramesKeepTheMovieInRange)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(16, 16, 48);
    ASSERT_FALSE(path.empty());
    COP_Movie *m = movie(path, 16, 16);
    ASSERT_NE(m, nullptr);
    cookAtPlayFrame(m, 10);
    const float frames[] = {3e9f, -3e9f, std::nanf(""), 1e30f};
    for (float f : frames) {
        SCOPED_TRACE(f);
        UTgetPlayState()->setFrame(f);
        OP_Context c = request(10, 16, 16);
        cookImage(m, c);
        MV_MovieHandle *r = m->getReader();
        ASSERT_NE(r, nullptr);
        const float t = r->currentTime(0);
        EXPECT_TRUE(t >= 0.0f && t <= 48 / fps + 1e-4f) << t;
    }
}

TEST_F(COP_MovieTest, GadgetChangeCountReopensAndStepModeMovesOncePerFrame)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(16, 16, 48);
    ASSERT_FALSE(path.empty());
    auto *g = add<TestGadget>("testgadget", "gadget1");
    ASSERT_NE(g, nullptr);
    g->file = path;
    g->width = g->height = 16;
    COP_Movie *m = add<COP_Movie>("movie", "movie1");
    ASSERT_NE(m, nullptr);
    m->setInt("src", COP_MOVIE_SOURCE_GADGET, 0, 0);
    m->setString(pathOf(g), "gadget", 0, 0);
    m->setInt("length", 1000, 0, 0);
    EXPECT_EQ(m->isMaterial(), 1);
    g->extendMode = 0; // hold: time 0 is the first frame

    EXPECT_NEAR(cookAtPlayFrame(m, 10), 0.0f, 1e-4);
    EXPECT_NEAR(cookAtPlayFrame(m, 20), 10 / fps, 1e-4);
    // Same name and size, a new change count: opened again, so timed
    // playing starts over at the current play frame.
    g->serial = 1;
    EXPECT_NEAR(cookAtPlayFrame(m, 21), 0.0f, 1e-4);
    EXPECT_NEAR(cookAtPlayFrame(m, 23), 2 / fps, 1e-4);

    // Step mode: one frame on per new play frame, however often cooked.
    g->mode = OP_MovieSource::MODE_STEP;
    g->serial = 2;
    const float t0 = cookAtPlayFrame(m, 30);
    m->opChanged(OP_PARM_CHANGED, 0);
    EXPECT_NEAR(cookAtPlayFrame(m, 30), t0, 1e-4);
    EXPECT_NEAR(cookAtPlayFrame(m, 31), t0 + 1 / fps, 1e-4);
    EXPECT_NEAR(cookAtPlayFrame(m, 33), t0 + 2 / fps, 1e-4);
}

// Polls counted by the interrupt of a cook, which asks to stop at the
// chosen poll.
int thePolls = 0;
int theStopAt = 0;
void stopAtPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++thePolls == theStopAt)
        me->interrupt(0);
}

// A movie whose only key frame is its first: a frame near its end decodes
// every frame before it. The decoder polls the cook's interrupt on the
// way, so a cook asked to stop shows no frame instead of decoding on.
TEST_F(COP_MovieTest, AFarFrameStopsAtTheCooksInterrupt)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string path = dir.file("onekey.mov");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i testsrc=size=32x32:rate=" +
                     std::to_string(std::lround(fps)) +
                     " -frames:v 120 -c:v mpeg4 -g 1000 -bf 0"
                     " -video_track_timescale 600 '" + path + "'"));
    COP_Movie *m = movie(path, 32, 32);
    ASSERT_NE(m, nullptr);
    m->setInt("access", int(MV_Access::RANDOM), 0, 0);
    m->setInt("units", int(MV_Units::FRAMES), 0, 0);
    setTime(m, 110);

    UT_Interrupt intr;
    intr.setEnabled(1, 0);
    intr.setCallback(stopAtPoll);
    thePolls = 0;
    theStopAt = 10;
    ASSERT_TRUE(intr.opStart("Cooking"));
    OP_Context stopped = request(1, 32, 32);
    stopped.interrupt = &intr;
    cookImage(m, stopped);
    intr.opEnd();
    intr.setCallback(nullptr);
    ASSERT_NE(m->getReader(), nullptr);
    ASSERT_NE(m->getReader()->getEntry(), nullptr);
    EXPECT_EQ(thePolls, 10);
    EXPECT_EQ(m->getReader()->getEntry()->getDecodeCount(), 0);

    // Without the stop the frame is had.
    OP_Context plain = request(2, 32, 32);
    IMG_Raster *img = cookImage(m, plain);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(m->getReader()->getEntry()->getDecodeCount(), 1);
    EXPECT_EQ(img->getPixel(16, 16)->a, 255);
}

// A frame at the movie's own size is copied into a scratch image before it
// is resampled to the request's: that image is asked of the memory budget
// first. The budget holds a cook at the frame's size (no scratch) and
// 4 KiB more; a cook of a 16 x 16 request (its image is 15 KiB smaller)
// would need the 16 KiB scratch and is refused with a clear error instead
// of passing the budget.
TEST_F(COP_MovieTest, ScratchFrameIsAskedOfTheMemoryBudget)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(64, 64, 4);
    ASSERT_FALSE(path.empty());
    auto open = [&](const char *name) {
        COP_Movie *m = add<COP_Movie>("movie", name);
        if (m) {
            m->setInt("src", COP_MOVIE_SOURCE_FILE, 0, 0);
            m->setString(UT_String(path.c_str()), "file", 0, 0);
            m->setInt("size", 64, 0, 0);
            m->setInt("size", 64, 1, 0);
            m->setInt("length", 1000, 0, 0);
            m->setInt("access", int(MV_Access::RANDOM), 0, 0);
            m->setInt("units", int(MV_Units::FRAMES), 0, 0);
            setTime(m, 2);
        }
        return m;
    };
    COP_Movie *whole = open("whole");
    ASSERT_NE(whole, nullptr);
    const int64_t before = UT_MemoryBudget::getHeld();
    OP_Context full = request(1, 64, 64);
    ASSERT_NE(cookImage(whole, full), nullptr);
    const int64_t wholeCost = UT_MemoryBudget::getHeld() - before;
    ASSERT_GT(wholeCost, 2 * 64 * 64 * 4);

    COP_Movie *small = open("small");
    ASSERT_NE(small, nullptr);
    const int64_t saved = UT_MemoryBudget::getLimit();
    const int64_t smallerImage = 64 * 64 * 4 - 16 * 16 * 4;
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + wholeCost - smallerImage + 4096);
    OP_Context c = request(1, 16, 16);
    IMG_Raster *img = cookImage(small, c);
    const int64_t held = UT_MemoryBudget::getHeld(), limit = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(saved);
    EXPECT_LE(held, limit);
    EXPECT_GE(small->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    EXPECT_EQ(img, nullptr);
}

TEST_F(COP_MovieTest, UnopenableMovieWarnsOnceAndShowsTransparentBlack)
{
    // A file that cannot be opened is said once, as a warning: a silent
    // transparent image would report the failed open as a success. The
    // next cooks try again without repeating it.
    COP_Movie *m = movie(dir.file("missing.mov"), 8, 8);
    ASSERT_NE(m, nullptr);
    for (int f = 1; f <= 3; f++) {
        SCOPED_TRACE(f);
        OP_Context c = request(f, 8, 8);
        m->cook(c);
        EXPECT_EQ(m->getErrorManager().getSeverity(),
                  f == 1 ? UT_SEVERITY_WARNING : UT_SEVERITY_NONE);
        IMG_Raster *img = static_cast<IMG_Raster *>(m->findCachedData(c));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->getPixel(4, 4)->a, 0);
    }
}

class COP_MovieMaterialTest : public COP_MovieTest {
protected:
    COP_MovieMaterial *material(const std::string &file)
    {
        auto *m = add<COP_MovieMaterial>("moviemat", "moviemat1");
        if (!m)
            return nullptr;
        m->setInt("src", COP_MOVIE_SOURCE_FILE, 0, 0);
        m->setString(UT_String(file.c_str()), "file", 0, 0);
        m->setInt("size", 16, 0, 0);
        m->setInt("size", 16, 1, 0);
        return m;
    }
};

TEST_F(COP_MovieMaterialTest, FreshMaterialFillsOnlyColours)
{
    auto *m = add<COP_MovieMaterial>("moviemat", "moviemat1");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->hasOwnMaterial());
    RE_OGLMaterial *rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    ASSERT_NE(rm, nullptr);
    EXPECT_FLOAT_EQ(rm->getDiffuse()[0], 0.8f);
    EXPECT_EQ(rm->getBlendSrc(), 3);
    EXPECT_EQ(rm->getBlendDst(), 4);
    EXPECT_EQ(rm->getTexture(), nullptr);
    COP_MaterialRecord *rec = m->getMaterialData(0.0f, 0);
    EXPECT_EQ(rec->hasAlpha, 0);
    EXPECT_EQ(m->getReader(0), nullptr);
    EXPECT_EQ(m->getUploadCount(), 0);
    // The placeholder image is cleared.
    OP_Context c = request(1, 8, 8);
    IMG_Raster *img = cookImage(m, c);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getPixel(3, 3)->a, 0);
}

// The parameters after the colours, counted from ambdiff, with their
// defaults; the four folders hold 9, 12, 5 and 3 parameters.
TEST_F(COP_MovieMaterialTest, ParametersFollowTheTable)
{
    auto *m = add<COP_MovieMaterial>("moviemat", "moviemat1");
    ASSERT_NE(m, nullptr);
    PRM_ParmList *pl = m->getParmList();
    const int base = pl->getParmIndex("ambdiff");
    ASSERT_GE(base, 0);
    const char *colours[] = {"ambdiff", "diff", "amb", "spec", "emit",
                             "alpha", "roughness", "sblend", "dblend"};
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(colours[i]);
        EXPECT_EQ(pl->getParmIndex(colours[i]), base + i);
    }
    struct Case {
        int index;
        const char *token;
        int value0, value1;   // integer components (-1: not read)
        const char *text;     // string default (null: a number)
    } cases[] = {
        {9, "src", 0, -1, nullptr},        {10, "gadget", 0, -1, ""},
        {11, "agadget", 0, -1, ""},        {12, "file", 0, -1, ""},
        {13, "access", 0, -1, nullptr},    {14, "reset", 0, -1, nullptr},
        {15, "units", 1, -1, nullptr},     {16, "time", 0, -1, "$T"},
        {17, "frameoffset", 0, -1, nullptr}, {18, "size", 128, 128, nullptr},
        {19, "startframe", 1, -1, nullptr}, {20, "length", 1, -1, nullptr},
        {21, "hasalpha", 0, -1, nullptr},  {22, "extendu", 1, -1, nullptr},
        {23, "extendv", 1, -1, nullptr},   {24, "mipmap", 1, -1, nullptr},
        {25, "alphazbuffer", 0, -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        ASSERT_EQ(pl->getParmIndex(c.token), base + c.index);
        PRM_Parm *parm = pl->getParmPtr(base + c.index);
        if (c.text) {
            UT_String s;
            parm->getValue()->getExpression(0.0f, s, 0);
            EXPECT_STREQ(s.buffer() ? s.buffer() : "", c.text);
            continue;
        }
        EXPECT_EQ(m->evalInt(base + c.index, 0, 0.0f), c.value0);
        if (c.value1 >= 0) {
            EXPECT_EQ(m->evalInt(base + c.index, 1, 0.0f), c.value1);
        }
    }
    UT_String label;
    pl->getParmPtr(base + 21)->getTemplate()->getLabel(label);
    EXPECT_STREQ(label.buffer(), "Has Alpha Channel");
    // The folder switcher just before ambdiff.
    const PRM_Template *sw = pl->getParmPtr(base - 1)->getTemplate();
    ASSERT_EQ(sw->getVectorSize(), 4);
    const int sizes[] = {9, 12, 5, 3};
    const char *folders[] = {"Color", "Movie", "Texture", "Frame"};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(folders[i]);
        EXPECT_EQ(int(sw->getDefaults()[i].getFloat()), sizes[i]);
        EXPECT_STREQ(sw->getDefaults()[i].getString(), folders[i]);
    }
}

// Without a movie the fill still hands the texture settings and the blend
// factors to the record, and no texture.
TEST_F(COP_MovieMaterialTest, RecordTakesTheTextureSettingsWithoutAMovie)
{
    auto *m = add<COP_MovieMaterial>("moviemat", "moviemat1");
    ASSERT_NE(m, nullptr);
    m->setInt("extendu", 0, 0, 0);
    m->setInt("mipmap", 0, 0, 0);
    m->setInt("alphazbuffer", 1, 0, 0);
    m->setInt("sblend", 1, 0, 0);
    m->setInt("dblend", 0, 0, 0);
    m->setInt("hasalpha", 1, 0, 0);
    COP_MaterialRecord *rec = m->getMaterialData(0.0f, 1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->textureFlagA, 0);
    EXPECT_EQ(rec->textureFlagB, 1);
    EXPECT_EQ(rec->textureFlagC, 0);
    EXPECT_EQ(rec->alphaWritesDepth, 1);
    EXPECT_EQ(rec->sourceBlend, 1);
    EXPECT_EQ(rec->destBlend, 0);
    // No movie opened: hasAlpha is the colour reader's, so 0.
    EXPECT_EQ(rec->hasAlpha, 0);
    EXPECT_EQ(rec->externalTexture, nullptr);
    EXPECT_EQ(rec->textureMap, nullptr);
    EXPECT_EQ(m->getReader(0), nullptr);
}

TEST_F(COP_MovieMaterialTest, FillsAtOnePositionUploadOnce)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(16, 16, 24);
    ASSERT_FALSE(path.empty());
    auto *m = material(path);
    ASSERT_NE(m, nullptr);
    m->setInt("access", int(MV_Access::RANDOM), 0, 0);
    m->setInt("units", int(MV_Units::FRAMES), 0, 0);
    setTime(m, 3);
    RE_OGLMaterial *rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    ASSERT_NE(rm, nullptr);
    ASSERT_NE(rm->getTexture(), nullptr);
    EXPECT_EQ(m->getUploadCount(), 1);
    const int64_t decodes = m->getReader(0)->getEntry()->getDecodeCount();
    m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    EXPECT_EQ(m->getUploadCount(), 1);
    EXPECT_EQ(m->getReader(0)->getEntry()->getDecodeCount(), decodes);
    // One frame on: a new key, one more upload.
    setTime(m, 4);
    m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    EXPECT_EQ(m->getUploadCount(), 2);
    // Back to the first frame: its texture is still cached.
    setTime(m, 3);
    m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    EXPECT_EQ(m->getUploadCount(), 2);
    EXPECT_EQ(COPgetMaterialTextureCache()->entries(), 2);

    // hasalpha: opened with alpha, so the material is transparent.
    m->setInt("hasalpha", 1, 0, 0);
    m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    EXPECT_EQ(m->getReader(0)->getAlpha(), 1);
    EXPECT_TRUE(m->isTransparent());
}

TEST_F(COP_MovieMaterialTest, WValuesOffsetOrReplaceTheMovieTime)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(16, 16, 24);
    ASSERT_FALSE(path.empty());
    auto *m = material(path);
    ASSERT_NE(m, nullptr);
    m->setInt("access", int(MV_Access::RANDOM), 0, 0);
    m->setInt("units", int(MV_Units::FRAMES), 0, 0);
    setTime(m, 5);
    struct Case {
        int access;
        int offset;
        float seconds;
    } cases[] = {
        {int(MV_Access::RANDOM), COP_FRAMEOFFSET_IGNORE, 4 / fps},
        {int(MV_Access::RANDOM), COP_FRAMEOFFSET_ADD, 6 / fps},
        {int(MV_Access::RANDOM), COP_FRAMEOFFSET_REPLACE, 2 / fps},
        {int(MV_Access::SEQUENTIAL), COP_FRAMEOFFSET_REPLACE, 2 / fps},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.offset);
        m->setInt("access", k.access, 0, 0);
        m->setInt("frameoffset", k.offset, 0, 0);
        int w = 3;
        m->getRenderMaterial(0.0f, 1, 1, &w, 0);
        ASSERT_NE(m->getReader(0), nullptr);
        EXPECT_NEAR(m->getReader(0)->currentTime(0), k.seconds, 1e-4);
    }
}

TEST_F(COP_MovieMaterialTest, AlphaGadgetAndUnkeyedFrames)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip(16, 16, 24);
    std::string other = dir.file("alpha.mov");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(kvtest::makeTestClip(other, 8, 8, int(std::lround(fps)), 24));
    auto *g = add<TestGadget>("testgadget", "colour");
    auto *a = add<TestGadget>("testgadget", "alpha");
    ASSERT_TRUE(g && a);
    g->file = path;
    g->width = g->height = 16;
    a->file = other;
    auto *m = add<COP_MovieMaterial>("moviemat", "moviemat1");
    ASSERT_NE(m, nullptr);
    m->setInt("src", COP_MOVIE_SOURCE_GADGET, 0, 0);
    m->setString(pathOf(g), "gadget", 0, 0);
    m->setString(pathOf(a), "agadget", 0, 0);
    m->setInt("access", int(MV_Access::RANDOM), 0, 0);
    m->setInt("units", int(MV_Units::FRAMES), 0, 0);
    // The alpha movie opens at the colour movie's size without alpha; the
    // colour movie opens with alpha.
    RE_OGLMaterial *rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    ASSERT_NE(m->getReader(1), nullptr);
    EXPECT_EQ(m->getReader(0)->getAlpha(), 1);
    EXPECT_EQ(m->getReader(1)->getAlpha(), 0);
    int aw = 0, ah = 0;
    m->getReader(1)->getFrame(aw, ah);
    EXPECT_EQ(aw, 16);
    EXPECT_EQ(m->getUploadCount(), 1);
    EXPECT_EQ(COPgetMaterialTextureCache()->entries(), 1);
    EXPECT_TRUE(m->isTransparent());
    ASSERT_NE(rm->getTexture(), nullptr);
    EXPECT_NE(rm->getTexture(), m->getScratchTexture());

    // Both at their own sizes (16 and 8): no key, so every fill uploads,
    // always into the node's one scratch texture, and the cache keeps
    // nothing more.
    g->width = g->height = 0;
    g->serial = a->serial = 1;
    for (int f = 1; f <= 3; f++) {
        SCOPED_TRACE(f);
        setTime(m, float(f));
        rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
        ASSERT_NE(m->getScratchTexture(), nullptr);
        EXPECT_EQ(rm->getTexture(), m->getScratchTexture());
        EXPECT_EQ(m->getUploadCount(), 1 + f);
    }
    EXPECT_EQ(COPgetMaterialTextureCache()->entries(), 1);
}

// On a real GL context the uploaded texture holds the colour movie's
// blue, green and red bytes with, as its alpha, the first byte of each
// pixel of the alpha movie (opened at the colour movie's size, three bytes
// a pixel): read back from GL and compared with the two readers' frames.
TEST_F(COP_MovieMaterialTest, AlphaMovieBytesBecomeTheTexturesAlpha)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    kvtest::XvfbServer *x = nullptr;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    kvtest::openRenderWindow(x, render, window, 16, 16, "movie material");
    std::unique_ptr<kvtest::XvfbServer> holdX(x);
    if (!x->ok())
        GTEST_SKIP() << x->why();
    render->setContext(window, 1);

    std::string path = clip(16, 16, 24);
    std::string other = dir.file("alpha.mov");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(kvtest::makeTestClip(other, 8, 8, int(std::lround(fps)), 24));
    auto *g = add<TestGadget>("testgadget", "colour");
    auto *a = add<TestGadget>("testgadget", "alpha");
    ASSERT_TRUE(g && a);
    g->file = path;
    g->width = g->height = 16;
    a->file = other;
    auto *m = add<COP_MovieMaterial>("moviemat", "moviemat1");
    ASSERT_NE(m, nullptr);
    m->setInt("src", COP_MOVIE_SOURCE_GADGET, 0, 0);
    m->setString(pathOf(g), "gadget", 0, 0);
    m->setString(pathOf(a), "agadget", 0, 0);
    m->setInt("access", int(MV_Access::RANDOM), 0, 0);
    m->setInt("units", int(MV_Units::FRAMES), 0, 0);
    setTime(m, 7);
    RE_OGLMaterial *rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    ASSERT_NE(rm, nullptr);
    RE_OGLTexture *tex = rm->getTexture();
    ASSERT_NE(tex, nullptr);
    ASSERT_GT(tex->getTextureId(), 0);
    ASSERT_EQ(tex->getThird(), 1);

    int cw = 0, ch = 0, aw = 0, ah = 0;
    const unsigned char *colour = m->getReader(0)->getFrame(cw, ch);
    const unsigned char *alpha = m->getReader(1)->getFrame(aw, ah);
    ASSERT_TRUE(colour && alpha);
    ASSERT_EQ(cw, 16);
    ASSERT_EQ(ch, 16);
    ASSERT_EQ(aw, 16);
    ASSERT_EQ(ah, 16);
    std::vector<unsigned char> got(16 * 16 * 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(tex->getTextureId()));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, got.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    int alphaVaries = 0;
    for (int i = 0; i < 16 * 16; i++) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(got[size_t(i) * 4 + size_t(k)], colour[size_t(i) * 4 + size_t(k)]);
        ASSERT_EQ(got[size_t(i) * 4 + 3], alpha[size_t(i) * 3]);
        alphaVaries += alpha[size_t(i) * 3] != alpha[0];
    }
    // The alpha movie is no flat picture, so a copy from the wrong pixel
    // or byte would show.
    EXPECT_GT(alphaVaries, 0);
}

// The packed copy of a frame whose rows the reader pads (three bytes a
// pixel, a width that is no multiple of four) counts against the memory
// budget like the reader's frame: a budget that holds a frame of 64 x 64
// (no copy) and little more refuses the copy of a 63 x 63 frame, whose
// own frame is smaller, instead of making it past the budget.
TEST_F(COP_MovieMaterialTest, PackedFrameCopyCountsAgainstTheMemoryBudget)
{
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string even = clip(64, 64, 24), odd = clip(63, 63, 24);
    ASSERT_FALSE(even.empty());
    ASSERT_FALSE(odd.empty());
    auto open = [&](const char *name, const std::string &file, int side) {
        auto *m = add<COP_MovieMaterial>("moviemat", name);
        if (m) {
            m->setInt("src", COP_MOVIE_SOURCE_FILE, 0, 0);
            m->setString(UT_String(file.c_str()), "file", 0, 0);
            m->setInt("size", side, 0, 0);
            m->setInt("size", side, 1, 0);
            m->setInt("access", int(MV_Access::RANDOM), 0, 0);
            m->setInt("units", int(MV_Units::FRAMES), 0, 0);
            setTime(m, 3);
        }
        return m;
    };
    // What a fill of the unpadded frame holds: reader, index, texture.
    auto *a = open("even", even, 64);
    ASSERT_NE(a, nullptr);
    const int64_t before = UT_MemoryBudget::getHeld();
    a->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    ASSERT_EQ(a->getUploadCount(), 1);
    const int64_t evenCost = UT_MemoryBudget::getHeld() - before;
    ASSERT_GT(evenCost, 64 * 64 * 3);

    // The odd frame's reader costs less than that; its packed copy
    // (63 * 63 * 3 = 11907 bytes) does not fit the 2000 bytes more.
    auto *b = open("odd", odd, 63);
    ASSERT_NE(b, nullptr);
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + evenCost + 2000);
    RE_OGLMaterial *rm = b->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    const int64_t held = UT_MemoryBudget::getHeld(), limit = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(saved);
    ASSERT_NE(b->getReader(0), nullptr);
    ASSERT_NE(b->getReader(0)->getEntry(), nullptr);
    EXPECT_EQ(b->getUploadCount(), 0);
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(rm->getTexture(), nullptr);
    EXPECT_LE(held, limit);
    // The refused fill leaves no texture under its key: the same frame
    // asked again within the budget is filled (its copy made and counted),
    // not served from a texture that never received it.
    EXPECT_EQ(COPgetMaterialTextureCache()->entries(), 1);
    const int64_t beforeFill = UT_MemoryBudget::getHeld();
    rm = b->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    EXPECT_EQ(b->getUploadCount(), 1);
    ASSERT_NE(rm, nullptr);
    EXPECT_NE(rm->getTexture(), nullptr);
    EXPECT_GE(UT_MemoryBudget::getHeld() - beforeFill, 63 * 63 * 3);

    // The next frame is uploaded too.
    setTime(b, 4);
    rm = b->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    EXPECT_EQ(b->getUploadCount(), 2);
    ASSERT_NE(rm, nullptr);
    EXPECT_NE(rm->getTexture(), nullptr);
}

// The fuzzer's seed fuzz/corpus/cop_project_load/movies.kvn: a movie COP
// with a movie that is not there, a size past a raster's and frame range
// ends at the limits of int, and a movie material whose gadgets are that
// COP (which offers no movie) load as the real types and cook to clear
// images and a colour-only material.
TEST_F(COP_MovieTest, HostileProjectLoadsAndCooks)
{
    std::ifstream file(kvtest::sourceDir() +
                           "/fuzz/corpus/cop_project_load/movies.kvn",
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    std::string bytes((std::istreambuf_iterator<char>(file)),
                      std::istreambuf_iterator<char>());
    std::istringstream in(bytes);
    director->load(in, 0, 0, nullptr, 0);
    OP_Network *net =
        dynamic_cast<OP_Network *>(director->findNode("/comp/img1", 0));
    ASSERT_NE(net, nullptr);
    auto *m = dynamic_cast<COP_Movie *>(net->findChild("movie1"));
    auto *mat = dynamic_cast<COP_MovieMaterial *>(net->findChild("moviemat1"));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(mat, nullptr);
    OP_Context c = request(1, 0, 0);
    m->getResolution(c);
    EXPECT_EQ(c.xres, 32767);
    EXPECT_EQ(c.yres, 486); // no height: the default one
    OP_Context small = request(1, 24, 16);
    IMG_Raster *img = cookImage(m, small);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getPixel(3, 3)->a, 0);
    EXPECT_EQ(mat->isMaterial(), 0);
    RE_OGLMaterial *rm = mat->getRenderMaterial(0.0f, 1, 1, nullptr, 0);
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(rm->getTexture(), nullptr);
    EXPECT_EQ(mat->getReader(0), nullptr);
}

// The gadget a movie or a movie material names is cooked for the request
// that reads it (its interrupt and data access), for an image and for a
// material alike.
TEST_F(COP_MovieMaterialTest, GadgetCooksForTheCaller)
{
    struct Case {
        const char *what;
        const char *type;
        int flags;
    };
    const Case cases[] = {
        {"movie image", "movie", 0},
        {"movie material", "moviemat", OP_CONTEXT_MATERIAL},
    };
    const VFS_Access synth = VFS_Access::synth();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("gadget_") + c.type;
        auto *g = add<TestGadget>("testgadget", name.c_str());
        ASSERT_NE(g, nullptr);
        COP_Node *m = COPcast(comp->createNode(c.type, nullptr));
        ASSERT_NE(m, nullptr);
        m->setInt("src", COP_MOVIE_SOURCE_GADGET, 0, 0);
        m->setString(pathOf(g), "gadget", 0, 0);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        OP_Context ctx = request(1, 16, 16);
        ctx.flags |= c.flags;
        ctx.interrupt = &own;
        ctx.access = &synth;
        m->cook(ctx);
        ASSERT_FALSE(g->cookInterrupts.empty());
        for (size_t i = 0; i < g->cookInterrupts.size(); i++) {
            SCOPED_TRACE("cook " + std::to_string(i));
            EXPECT_EQ(g->cookInterrupts[i], &own);
            EXPECT_EQ(g->cookTrusts[i], VFS_Trust::SYNTH);
        }
    }
}

// The material request's second image field picks the gadget's movie:
// the test gadget offers a movie only for indices up to 0, so a request for
// movie 1 names none (no reader is made), while the ordinary -1 opens one.
TEST_F(COP_MovieMaterialTest, RequestIndexPicksTheGadgetMovie)
{
    struct Case {
        int index;
        bool reader;
    };
    const Case cases[] = {{-1, true}, {0, true}, {1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const std::string name = "indexgadget" + std::to_string(c.index + 1);
        auto *g = add<TestGadget>("testgadget", name.c_str());
        ASSERT_NE(g, nullptr);
        g->file = dir.file("missing.mov");
        auto *m = static_cast<COP_MovieMaterial *>(
            COPcast(comp->createNode("moviemat", nullptr)));
        ASSERT_NE(m, nullptr);
        m->setInt("src", COP_MOVIE_SOURCE_GADGET, 0, 0);
        m->setString(pathOf(g), "gadget", 0, 0);
        OP_Context ctx = request(1, 16, 16);
        ctx.flags |= OP_CONTEXT_MATERIAL;
        ctx.imageParm2 = c.index;
        m->cook(ctx);
        EXPECT_EQ(m->getReader(0) != nullptr, c.reader);
    }
}

} // namespace
