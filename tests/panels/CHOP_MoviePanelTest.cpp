// The movie panel in a wired project: the channels its cook writes, the
// movie a one-channel input selects, the script each new selection runs,
// the lengths of real clips in each output format and the record it hands
// to movie image operators.
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "op/OP_Director.h"
#include "op/OP_MovieSource.h"
#include "panels/GAD_Description.h"
#include "panels/chop/CHOP_MoviePanel.h"
#include "prm/PRM_ParmList.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_String.h"

namespace {

using Channels = std::vector<std::pair<std::string, float>>;

class CHOP_MoviePanelTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        MVgetMovieCache().reset();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        cmd = CMDgetManager();
        oldOut = cmd->setOutputStream(&out);
    }
    void TearDown() override
    {
        cmd->setOutputStream(oldOut);
        MVgetMovieCache().reset();
        kvtest::WiredTree::TearDown();
    }
    // A movie panel with one description per path.
    CHOP_MoviePanel *panel(const std::vector<std::string> &paths)
    {
        auto *p = dynamic_cast<CHOP_MoviePanel *>(net->createNode("movie", "movie1"));
        EXPECT_NE(p, nullptr);
        GAD_ChannelDescList &list = *p->getGadgetList();
        for (size_t i = 0; i < paths.size(); i++) {
            auto d = list.newDesc();
            d->name = "m" + std::to_string(i);
            d->moviePath = paths[i];
            list.append(std::move(d));
        }
        return p;
    }
    // Channel name = first sample, in output order.
    static std::vector<std::pair<std::string, float>> channels(CHOP_Node *n,
                                                               float t = 0)
    {
        OP_Context ctx(t);
        CL_Clip *clip = n->getCookedClip(&ctx);
        std::vector<std::pair<std::string, float>> v;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            v.emplace_back(clip->getTrack(i)->getName(),
                           clip->getTrack(i)->getData()[0]);
        return v;
    }
    // A Constant node of one channel a name, wired into p's input.
    CHOP_Node *selector(CHOP_MoviePanel *p, const std::vector<std::string> &names)
    {
        auto *c = dynamic_cast<CHOP_Node *>(net->createNode("constant", "sel"));
        EXPECT_NE(c, nullptr);
        for (size_t i = 0; i < names.size(); i++)
            c->setString(UT_String(names[i].c_str()), ("name" + std::to_string(i)).c_str(), 0,
                        0.0f);
        p->setInput(0, c);
        return c;
    }
    // p cooks to the one channel "movie" = movie, and movie is current.
    static void expectMovie(CHOP_MoviePanel *p, int movie)
    {
        EXPECT_EQ(channels(p), (Channels{{"movie", (float)movie}}));
        EXPECT_EQ(p->getCurrentMovie(), movie);
    }
    // A clip of 10 frames at 10 a second in dir: one second, 600 units.
    static std::string tenFrameClip(kvtest::ScratchDir &dir)
    {
        const std::string mov = dir.file("ten.mov");
        EXPECT_EQ(0, kvtest::runCommand(
                         "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 "
                         "-frames:v 10 -c:v qtrle -video_track_timescale 600 '" +
                         mov + "'"));
        return mov;
    }
    std::string transcript()
    {
        std::string s = out.str();
        out.str("");
        return s;
    }

    OP_Network *net = nullptr;
    CMD_Manager *cmd = nullptr;
    std::ostringstream out;
    std::ostream *oldOut = nullptr;
};

} // namespace

TEST_F(CHOP_MoviePanelTest, CurrentMovieDrivesTheChannelsAndTheScript)
{
    CHOP_MoviePanel *p = panel({"a.mov", "b.mov", "c.mov"});
    p->setInt("outputeachmovie", 1, 0, 0.0f);
    p->setString(UT_String("echo chose $I"), "script", 0, 0.0f);
    // Fresh: the output names movie 0.
    EXPECT_EQ(channels(p), (Channels{{"movie", 0}, {"movie0", 1}, {"movie1", 0},
                                     {"movie2", 0}}));
    transcript();
    const int counter = p->getSelectionCounter();
    p->setChannelValue(1, 1.0f, 0);
    EXPECT_EQ(transcript(), "chose 1\n");
    EXPECT_EQ(p->getSelectionCounter(), counter + 1);
    EXPECT_EQ(channels(p), (Channels{{"movie", 1}, {"movie0", 0}, {"movie1", 1},
                                     {"movie2", 0}}));
    EXPECT_FLOAT_EQ(p->getChannelValue(1), 1.0f);
    EXPECT_FLOAT_EQ(p->getChannelValue(0), 0.0f);
    // Choosing it again runs nothing and does not count; a value of 0
    // selects nothing.
    p->setChannelValue(1, 1.0f, 0);
    p->setChannelValue(2, 0.0f, 0);
    EXPECT_EQ(transcript(), "");
    EXPECT_EQ(p->getSelectionCounter(), counter + 1);
    // A movie outside the descriptions is current all the same.
    p->setChannelValue(7, 1.0f, 0);
    EXPECT_EQ(channels(p), (Channels{{"movie", 7}, {"movie0", 0}, {"movie1", 0},
                                     {"movie2", 0}}));
}

TEST_F(CHOP_MoviePanelTest, OneInputChannelSelectsTheNearestMovie)
{
    CHOP_MoviePanel *p = panel({"a.mov", "b.mov", "c.mov"});
    CHOP_Node *c = selector(p, {"sel"});
    const struct {
        float value;
        int movie;
    } cases[] = {{0.0f, 0}, {0.4f, 0}, {0.6f, 1}, {2.0f, 2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.value);
        c->setFloat("value0", k.value, 0, 0.0f);
        expectMovie(p, k.movie);
    }
}

// Two input channels press movies as a button bank's inputs do: a
// channel rising above 0 presses (selects) its movie, one held above 0
// presses nothing again.
TEST_F(CHOP_MoviePanelTest, TwoInputChannelsPressTheirMovies)
{
    CHOP_MoviePanel *p = panel({"a.mov", "b.mov", "c.mov"});
    CHOP_Node *c = selector(p, {"a", "b"});
    const struct {
        float a, b;
        int movie;
    } cases[] = {{0, 1, 1}, {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.a << " " << k.b);
        c->setFloat("value0", k.a, 0, 0.0f);
        c->setFloat("value1", k.b, 0, 0.0f);
        expectMovie(p, k.movie);
    }
}

// An input value beyond the int range names a movie far past the
// descriptions (or none, for a NaN): it saturates, as numbers from
// parameters do, where a plain conversion is undefined and on this
// machine gives INT_MIN, a negative movie that the next refresh replaces
// by whatever the last output held. The output names that movie as it
// names any movie outside the descriptions, and a played segment that
// writes such a value into the output selects it the same way.
TEST_F(CHOP_MoviePanelTest, InputValuesBeyondTheIntRangeSaturate)
{
    CHOP_MoviePanel *p = panel({"a.mov", "b.mov", "c.mov"});
    CHOP_Node *c = selector(p, {"sel"});
    c->setFloat("value0", 2.0f, 0, 0.0f);
    expectMovie(p, 2);
    const struct {
        const char *what;
        float value;
        int movie;
    } cases[] = {{"above", 3e9f, 2147483647},
                 // A negative movie is replaced by the one the output held.
                 {"below", -3e9f, 1},
                 {"nan", std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        c->setFloat("value0", 1.0f, 0, 0.0f);
        channels(p);
        c->setFloat("value0", k.value, 0, 0.0f);
        expectMovie(p, k.movie);
    }
    p->setInput(0, nullptr);
    p->setChannelValue(1, 1.0f, 0);
    channels(p);
    p->setValueIfChanged(0, 3e9f);
    p->setValueIfChanged(-1, 0.0f);
    EXPECT_EQ(p->getCurrentMovie(), 2147483647);
}

TEST_F(CHOP_MoviePanelTest, LengthsOfRealClipsInEachFormat)
{
    if (kvtest::runCommand("ffmpeg -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    kvtest::ScratchDir dir;
    const std::string mov = tenFrameClip(dir);
    CHOP_MoviePanel *p = panel({mov, dir.file("missing.mov")});
    p->setInt("outputmovie", 0, 0, 0.0f);
    p->setInt("outputeachlength", 1, 0, 0.0f);
    const float rate = CHOPgetFrameRate();
    const struct {
        int format;
        float length0, length1;
    } cases[] = {{0, 600.0f, 0.0f},
                 {1, rate + 1.0f, 1.0f},
                 {2, 1.0f, 0.0f},
                 {3, 1.0f, 1.0f}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.format);
        p->setInt("outputformat", k.format, 0, 0.0f);
        const Channels got = channels(p);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].first, "length0");
        EXPECT_NEAR(got[0].second, k.length0, 1e-3);
        EXPECT_NEAR(got[1].second, k.length1, 1e-3);
    }
}

// Playback positions: the movie open in the players at 0.3 s (180 of its
// 600 units a second) of its 1 s; by the formats' rules 180, 0.3 x rate +
// 1, 0.3 and 0.3 / 1. A movie that is not open is at 0 (its fraction is
// the time itself, its length being 0); the current movie's position is
// the "index" channel.
TEST_F(CHOP_MoviePanelTest, PositionsOfAnOpenClipInEachFormat)
{
    if (kvtest::runCommand("ffmpeg -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    kvtest::ScratchDir dir;
    const std::string mov = tenFrameClip(dir);
    MV_MovieHandle player;
    ASSERT_EQ(0, player.load(mov.c_str(), 0, 0, "", 0, 1));
    player.setExtendMode(1);
    player.seek(0.3f);
    CHOP_MoviePanel *p = panel({mov, dir.file("missing.mov")});
    p->setInt("outputmovie", 0, 0, 0.0f);
    p->setInt("outputindex", 1, 0, 0.0f);
    p->setInt("outputeachindex", 1, 0, 0.0f);
    const float rate = CHOPgetFrameRate();
    const struct {
        int format;
        float index0, index1;
    } cases[] = {{0, 180.0f, 0.0f},
                 {1, 0.3f * rate + 1.0f, 1.0f},
                 {2, 0.3f, 0.0f},
                 {3, 0.3f, 0.0f}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.format);
        p->setInt("outputformat", k.format, 0, 0.0f);
        const Channels got = channels(p);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].first, "index");
        EXPECT_EQ(got[1].first, "index0");
        EXPECT_EQ(got[2].first, "index1");
        EXPECT_NEAR(got[0].second, k.index0, 1e-3);
        EXPECT_NEAR(got[1].second, k.index0, 1e-3);
        EXPECT_NEAR(got[2].second, k.index1, 1e-3);
    }
    EXPECT_TRUE(p->flags().timeDependent);
}

// What the panel answers its gadgets and editors: the hot key rebuilds
// the panel and the other Movie rows up to texres change nothing in it;
// values read "On" above 0; the value event names no channel; a press
// selects (answer 1), held and release answer 0; the image files are the
// background's, then every movie path that is set.
TEST_F(CHOP_MoviePanelTest, PanelInterfaceAnswers)
{
    CHOP_MoviePanel *p = panel({"a.mov", "", "c.mov"});
    PRM_ParmList *parms = p->getParmList();
    const struct {
        const char *token;
        int parmClass;
    } classes[] = {{"hotkey", CHOP_PANEL_REBUILD},      {"script", CHOP_PANEL_NOTHING},
                   {"outputmovie", CHOP_PANEL_NOTHING}, {"outputformat", CHOP_PANEL_NOTHING},
                   {"texres", CHOP_PANEL_NOTHING},      {"bgimage", CHOP_PANEL_REBUILD}};
    for (const auto &k : classes) {
        SCOPED_TRACE(k.token);
        ASSERT_GE(parms->getParmIndex(k.token), 0);
        EXPECT_EQ(p->getParmClass(parms->getParmIndex(k.token)), k.parmClass);
    }
    UT_String text;
    p->formatChannelValue(text, 0.5f, 0);
    EXPECT_STREQ(text.buffer(), "On");
    p->formatChannelValue(text, 0.0f, 0);
    EXPECT_STREQ(text.buffer(), "Off");
    EXPECT_EQ(p->getChannelOfGadget(2), -1);

    OP_Context ctx(0);
    EXPECT_EQ(p->trigger(ctx, 2, CHOP_TRIGGER_HOLD), 0);
    EXPECT_EQ(p->trigger(ctx, 2, CHOP_TRIGGER_RELEASE), 0);
    EXPECT_NE(p->getCurrentMovie(), 2);
    EXPECT_EQ(p->trigger(ctx, 2, CHOP_TRIGGER_PRESS), 1);
    EXPECT_EQ(p->getCurrentMovie(), 2);

    p->setString(UT_String("back.jpg"), "bgimage", 0, 0.0f);
    std::vector<std::string> files;
    std::vector<int> flags;
    p->getImageFiles(files, flags);
    EXPECT_EQ(files, (std::vector<std::string>{"back.jpg", "a.mov", "c.mov"}));
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 0}));
}

// The movie component shows one toggle per movie, and the gadget builds
// one toggle per channel of the description it is given. The common part
// of the description counts the output clip's channels, which for this
// panel are not one a movie (one "movie" channel by default, three per
// movie with every "each" output on): left so, a panel of three movies
// would show one toggle, or nine. The panel therefore counts its movies.
TEST_F(CHOP_MoviePanelTest, TheComponentCountsMoviesNotOutputChannels)
{
    CHOP_MoviePanel *p = panel({"a.mov", "b.mov", "c.mov"});
    const struct {
        const char *what;
        const char *eachOutputs;   // "outputeach..." toggled on
        size_t outputChannels;
    } cases[] = {{"default outputs", nullptr, 1},
                 {"each movie and length", "movie length", 7},
                 {"every each output", "movie length index", 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.eachOutputs) {
            std::istringstream words(c.eachOutputs);
            std::string w;
            while (words >> w)
                p->setInt(("outputeach" + w).c_str(), 1, 0, 0.0f);
        }
        ASSERT_EQ(channels(p).size(), c.outputChannels);
        GAD_Description d;
        ASSERT_EQ(p->getGadgetInfo(&d, 0.0f), 1);
        EXPECT_EQ(d.type, GAD_TYPE_MOVIE);
        EXPECT_EQ(d.channelCount, 3);
    }
}

TEST_F(CHOP_MoviePanelTest, MovieRecordAndTextureSizeMenu)
{
    CHOP_MoviePanel *p = panel({"a.mov", "b.mov"});
    GAD_ChannelDesc *d = p->getGadgetList()->getDesc(1);
    d->movieSubRange = 1;
    d->movieStartTime = 0.5f;
    d->movieEndTime = 2.0f;
    d->moviePick = 1;
    d->movieLimit = 3;
    PRM_ParmList *parms = p->getParmList();
    const int set = parms->getParmIndex("settexres");
    ASSERT_GE(set, 0);
    ASSERT_NE(parms->getParmIndex("texres"), -1);
    // Choosing "512 256" in the menu runs its callback.
    cmd->execute("opcf /ch/ch1");
    cmd->execute("opparm -c movie1 settexres 512_256");
    EXPECT_EQ(p->evalInt("texres", 0, 0.0f), 512);
    EXPECT_EQ(p->evalInt("texres", 1, 0.0f), 256);

    EXPECT_EQ(p->getMovieInfo(nullptr, -1), 2);
    OP_MovieSource src;
    EXPECT_EQ(p->getMovieInfo(&src, 5), 0);
    p->setChannelValue(1, 1.0f, 0);
    ASSERT_EQ(p->getMovieInfo(&src, -1), 1);
    EXPECT_STREQ(src.fileName, "b.mov");
    EXPECT_EQ(src.rangeOn, 1);
    EXPECT_FLOAT_EQ(src.rangeStart, 0.5f);
    EXPECT_FLOAT_EQ(src.rangeEnd, 2.0f);
    EXPECT_EQ(src.mode, 1);
    EXPECT_EQ(src.extendMode, 3);
    EXPECT_EQ(src.serial, p->getSelectionCounter());
    EXPECT_EQ(src.width, 512);
    EXPECT_EQ(src.height, 256);
}
