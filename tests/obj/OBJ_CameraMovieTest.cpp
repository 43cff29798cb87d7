// The camera's background movie: when it opens a movie, where it puts it
// on each cook (play frames, movietime, step mode) and the placement the
// viewers draw it with; lights run the same cook.
#include "tests/obj/ObjTestFixture.h"

#include <cmath>
#include <string>

#include "ch/CH_Manager.h"
#include "cop/COP_Placeholder.h"
#include "input/UT_PlayState.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "mov/MV_MoviePlay.h"
#include "obj/OBJ_Camera.h"
#include "op/OP_Director.h"
#include "op/OP_MovieSource.h"
#include "tests/support/KvMovieClip.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Interrupt.h"

namespace {

// A node that offers one movie, as the movie panel does.
class MovieGadget : public COP_Placeholder {
public:
    using COP_Placeholder::COP_Placeholder;
    int getMovieInfo(OP_MovieSource *src, int index) override
    {
        if (!src)
            return 1;
        if (index > 0)
            return 0;
        src->fileName = file.c_str();
        src->serial = serial;
        src->mode = mode;
        src->extendMode = 0; // hold
        return 1;
    }
    std::string file;
    int serial = 0;
    int mode = OP_MovieSource::MODE_TIMED;
};

enum { SRC_OFF = 0, SRC_GADGET = 1, SRC_FILE = 2 };

class OBJ_CameraMovieTest : public ObjFixture {
protected:
    void SetUp() override
    {
        ObjFixture::SetUp();
        if (!kvtest::haveFFmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        MVgetMovieCache().reset();
        OPgetRootManager()->setFramesPerSecondKeepFrames(25);
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        UTgetPlayState()->setFrame(5);
        // 3 seconds at 25 frames a second.
        path = dir.file("clip.mov");
        ASSERT_TRUE(kvtest::makeTestClip(path, 16, 16, 25, 75));
    }
    void TearDown() override
    {
        MVgetMovieCache().reset();
        ObjFixture::TearDown();
    }
    OBJ_Camera *camera(const char *type = "cam", const char *name = "cam1")
    {
        auto *c = dynamic_cast<OBJ_Camera *>(make(type, name));
        if (c) {
            c->setInt("moviesrc", SRC_FILE, 0, 0);
            c->setString(UT_String(path.c_str()), "moviefile", 0, 0);
        }
        return c;
    }
    // The movie's time after a cook at play frame f.
    static float cookAt(OBJ_Camera *cam, int f)
    {
        UTgetPlayState()->setFrame(float(f));
        OP_Context c(float(f - 1) / 25.0f);
        cam->opChanged(OP_PARM_CHANGED, 0);
        cam->cook(c);
        MV_MovieHandle *h = cam->getBackgroundMovie();
        return h ? h->currentTime(0) : -1.0f;
    }
    kvtest::ScratchDir dir;
    std::string path;
};

TEST_F(OBJ_CameraMovieTest, RandomAccessUnits)
{
    OBJ_Camera *cam = camera();
    ASSERT_NE(cam, nullptr);
    cam->setInt("movieaccess", int(MV_Access::RANDOM), 0, 0);
    struct Case {
        MV_Units units;
        float value;
        float seconds;
    } cases[] = {
        {MV_Units::FRAMES, 26, 1.0f},   // 25 frames a second
        {MV_Units::SECONDS, 2.0f, 2.0f},
        {MV_Units::PERCENT, 0.5f, 1.52f}, // the middle of 0 .. 3 s: the
                                          // frame after 1.5 s starts there
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.units));
        cam->setInt("movieunits", int(k.units), 0, 0);
        cam->removeChannels("movietime");
        cam->setFloat("movietime", k.value, 0, 0);
        EXPECT_NEAR(cookAt(cam, 1), k.seconds, 1e-4);
    }
}

TEST_F(OBJ_CameraMovieTest, SequentialPlaysFromTheFrameItWasLoadedAt)
{
    OBJ_Camera *cam = camera();
    ASSERT_NE(cam, nullptr);
    cookAt(cam, 10);
    ASSERT_NE(cam->getBackgroundMovie(), nullptr);
    EXPECT_NEAR(cookAt(cam, 35), 1.0f, 1e-4);
    EXPECT_NEAR(cookAt(cam, 20), 0.4f, 1e-4);
    EXPECT_TRUE(cam->flags().timeDependent);
    // Rewound: the movie starts again where playback stands.
    UTgetPlayState()->setState(UT_PlayState::REWOUND);
    cookAt(cam, 1);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    EXPECT_NEAR(cookAt(cam, 26), 1.0f, 1e-4);

    // Placement follows movietrans and moviescale.
    cam->setFloat("movietrans", 0.25f, 0, 0);
    cam->setFloat("moviescale", 2.0f, 1, 0);
    cookAt(cam, 27);
    MV_MovieHandle *h = cam->getBackgroundMovie();
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->myTranslateX, 0.25f);
    EXPECT_FLOAT_EQ(h->myScaleY, 2.0f);

    // Off: no background movie, the handle stays.
    cam->setInt("moviesrc", SRC_OFF, 0, 0);
    cookAt(cam, 28);
    EXPECT_EQ(cam->getBackgroundMovie(), nullptr);
    EXPECT_NE(cam->getMovieHandle(), nullptr);
}

// Movie Reset is read as an integer: from one half up it restarts the movie
// where playback stands, below it the movie plays on.
TEST_F(OBJ_CameraMovieTest, MovieResetCountsFromOneHalfUp)
{
    const struct {
        float reset;
        float seconds; // at play frame 60: loaded at 10, reset asked at 35
    } cases[] = {{0.4f, 2.0f}, {0.6f, 1.0f}, {1.0f, 1.0f}};
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.reset);
        OBJ_Camera *cam = camera("cam", ("reset" + std::to_string(n++)).c_str());
        ASSERT_NE(cam, nullptr);
        cookAt(cam, 10);
        ASSERT_NE(cam->getBackgroundMovie(), nullptr);
        cam->setFloat("moviereset", k.reset, 0, 0);
        cookAt(cam, 35);
        cam->setFloat("moviereset", 0.0f, 0, 0);
        EXPECT_NEAR(cookAt(cam, 60), k.seconds, 1e-4);
    }
}

TEST_F(OBJ_CameraMovieTest, GadgetStepModeMovesOncePerPlayFrame)
{
    OP_Network *mgr = director->getManager(OP_MANAGER_COMP);
    ASSERT_NE(mgr, nullptr);
    auto *comp = static_cast<OP_Network *>(mgr->createNode("comp", "img1"));
    ASSERT_NE(comp, nullptr);
    kvtest::addTestType(comp->getChildOperatorTable(), new OP_OperatorType(
        "testmoviegadget", "testmoviegadget",
        [](OP_Network *n, const char *name, OP_OperatorType *t) -> OP_Node * {
            return new MovieGadget(n, name, t);
        },
        COP_Node::getBaseTemplateChain(), 0, 0,
        COP_Node::getBaseVariableChain(), 0));
    auto *g = dynamic_cast<MovieGadget *>(
        comp->createNode("testmoviegadget", "gadget1"));
    ASSERT_NE(g, nullptr);
    g->file = path;
    g->mode = OP_MovieSource::MODE_STEP;
    UT_String gpath;
    g->getFullPath(gpath);
    gpath.makeOwned();

    OBJ_Camera *cam = camera();
    ASSERT_NE(cam, nullptr);
    cam->setInt("moviesrc", SRC_GADGET, 0, 0);
    cam->setString(gpath, "moviegadget", 0, 0);
    const float t0 = cookAt(cam, 10);
    ASSERT_GE(t0, 0.0f);
    struct Case {
        int frame;
        float moved; // frames since the first cook
    } cases[] = {{10, 0}, {10, 0}, {11, 1}, {11, 1}, {15, 2}, {12, 3}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.frame);
        EXPECT_NEAR(cookAt(cam, k.frame), t0 + k.moved / 25.0f, 1e-4);
    }

    // A gadget that names no node keeps the movie shown and warns.
    cam->setString(UT_String("/nowhere"), "moviegadget", 0, 0);
    UTgetPlayState()->setFrame(16);
    OP_Context c(0.6f);
    cam->opChanged(OP_PARM_CHANGED, 0);
    cam->cook(c);
    EXPECT_EQ(cam->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    EXPECT_NE(cam->getBackgroundMovie(), nullptr);
}

// What reopens a movie: a new file name or a new serial of the gadget's
// choice retakes the start frame of sequential play (the source's mode is
// 0), the same name and serial do not; a gadget that names no movie keeps
// the one shown, at its time; a missing node warns with its path. The
// gadget holds at the ends, so a seek to 0 shows second 0.
TEST_F(OBJ_CameraMovieTest, NewNamesAndSerialsReopenAndRetakeTheStart)
{
    const std::string other = dir.file("other.mov");
    ASSERT_TRUE(kvtest::makeTestClip(other, 16, 16, 25, 75));
    OBJ_Camera *cam = camera();
    ASSERT_NE(cam, nullptr);
    cookAt(cam, 10);
    EXPECT_NEAR(cookAt(cam, 35), 1.0f, 1e-4);
    // A file loops, and a looped seek to 0 shows the end (the reader's
    // wrap), so the retaken start shows one second later: 1 s at 60, not
    // the 2 s of the first file's start at 10.
    cam->setString(UT_String(other.c_str()), "moviefile", 0, 0);
    cookAt(cam, 35);
    EXPECT_NEAR(cookAt(cam, 60), 1.0f, 1e-4);

    OP_Network *mgr = director->getManager(OP_MANAGER_COMP);
    ASSERT_NE(mgr, nullptr);
    auto *comp = static_cast<OP_Network *>(mgr->createNode("comp", "img2"));
    ASSERT_NE(comp, nullptr);
    kvtest::addTestType(comp->getChildOperatorTable(), new OP_OperatorType(
        "testmoviegadget2", "testmoviegadget2",
        [](OP_Network *n, const char *name, OP_OperatorType *t) -> OP_Node * {
            return new MovieGadget(n, name, t);
        },
        COP_Node::getBaseTemplateChain(), 0, 0,
        COP_Node::getBaseVariableChain(), 0));
    auto *g = dynamic_cast<MovieGadget *>(comp->createNode("testmoviegadget2", "g"));
    ASSERT_NE(g, nullptr);
    g->file = path;
    UT_String gpath;
    g->getFullPath(gpath);
    gpath.makeOwned();
    cam->setInt("moviesrc", SRC_GADGET, 0, 0);
    cam->setString(gpath, "moviegadget", 0, 0);
    struct Step {
        int serial;
        const char *file;
        int frame;
        float seconds;
    } steps[] = {
        {0, nullptr, 70, 0.0f},  // a new name: reopened at 70
        {0, nullptr, 95, 1.0f},  // same name and serial
        {5, nullptr, 95, 0.0f},  // a new serial: reopened at 95
        {5, nullptr, 120, 1.0f},
        {5, "", 145, 1.0f},      // no name offered: the cook stops, the
                                 // movie stays where it stood
    };
    for (const Step &k : steps) {
        SCOPED_TRACE(k.frame);
        g->serial = k.serial;
        if (k.file)
            g->file = k.file;
        EXPECT_NEAR(cookAt(cam, k.frame), k.seconds, 1e-4);
        EXPECT_EQ(cam->getErrorManager().getSeverity(), UT_SEVERITY_NONE);
    }
    cam->setString(UT_String("/obj/nothere"), "moviegadget", 0, 0);
    cookAt(cam, 146);
    UT_String text;
    cam->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("Error opening movie file: /obj/nothere"),
              std::string::npos)
        << (text.buffer() ? text.buffer() : "");
    EXPECT_NE(cam->getBackgroundMovie(), nullptr);
}

// A light's movie keeps scale 1 and no offset: the scale 0 0 a plain
// reading gives comes from camera parameters a light does not have, and
// would shrink the movie to nothing.
TEST_F(OBJ_CameraMovieTest, LightsPlaceTheirMovieAsItIsWithoutMessages)
{
    for (const char *type : {"light", "ambient"}) {
        SCOPED_TRACE(type);
        OBJ_Camera *light = camera(type, (std::string(type) + "1").c_str());
        ASSERT_NE(light, nullptr);
        cookAt(light, 3);
        MV_MovieHandle *h = light->getBackgroundMovie();
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->isIdentity());
        EXPECT_EQ(light->getErrorManager().getSeverity(), UT_SEVERITY_NONE);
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

// A background movie whose only key frame is its first: a frame near its
// end decodes every frame before it. The camera's cook decodes it, polling
// its interrupt; the viewport's draw, which polls nothing, shows the frame
// the cook left and never decodes one the cook was stopped from.
TEST_F(OBJ_CameraMovieTest, FramesAreDecodedInTheCookNotInTheDraw)
{
    const std::string onekey = dir.file("onekey.mov");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i testsrc=size=16x16:rate=25"
                     " -frames:v 120 -c:v mpeg4 -g 1000 -bf 0"
                     " -video_track_timescale 600 '" + onekey + "'"));
    OBJ_Camera *cam = camera();
    ASSERT_NE(cam, nullptr);
    cam->setString(UT_String(onekey.c_str()), "moviefile", 0, 0);
    cam->setInt("movieaccess", int(MV_Access::RANDOM), 0, 0);
    cam->setInt("movieunits", int(MV_Units::FRAMES), 0, 0);
    cam->removeChannels("movietime");
    cam->setFloat("movietime", 110, 0, 0);

    UT_Interrupt intr;
    intr.setEnabled(1, 0);
    intr.setCallback(stopAtPoll);
    thePolls = 0;
    theStopAt = 10;
    ASSERT_TRUE(intr.opStart("Cooking"));
    OP_Context stopped(0.0f);
    stopped.interrupt = &intr;
    cam->cook(stopped);
    intr.opEnd();
    intr.setCallback(nullptr);
    MV_MovieHandle *h = cam->getBackgroundMovie();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(thePolls, 10);
    EXPECT_EQ(h->getEntry()->getDecodeCount(), 0);
    // The draw's read: nothing to poll, so nothing is decoded.
    int w = 0, ht = 0;
    EXPECT_EQ(h->getFrame(w, ht), nullptr);
    EXPECT_EQ(h->getEntry()->getDecodeCount(), 0);

    // A cook that is not stopped decodes the frame; the draw shows it.
    cam->opChanged(OP_PARM_CHANGED, 0);
    OP_Context plain(1.0f / 25);
    cam->cook(plain);
    EXPECT_EQ(h->getEntry()->getDecodeCount(), 1);
    EXPECT_NE(h->getFrame(w, ht), nullptr);
    EXPECT_EQ(h->getEntry()->getDecodeCount(), 1);
    EXPECT_EQ(w, 16);
}

TEST_F(OBJ_CameraMovieTest, MissingFileWarnsAndTriesAgain)
{
    OBJ_Camera *cam = camera();
    ASSERT_NE(cam, nullptr);
    cam->setString(UT_String(dir.file("none.mov").c_str()), "moviefile", 0, 0);
    for (int f = 3; f <= 4; f++) {
        SCOPED_TRACE(f);
        cookAt(cam, f);
        EXPECT_EQ(cam->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
        EXPECT_EQ(cam->getBackgroundMovie(), nullptr);
    }
    // An empty name drops the movie.
    cam->setString(UT_String(path.c_str()), "moviefile", 0, 0);
    cookAt(cam, 5);
    EXPECT_NE(cam->getBackgroundMovie(), nullptr);
    cam->setString(UT_String(""), "moviefile", 0, 0);
    cookAt(cam, 6);
    EXPECT_EQ(cam->getBackgroundMovie(), nullptr);
}

} // namespace
