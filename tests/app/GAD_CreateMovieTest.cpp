// The Create Movie dialog: a reversed range recorded into a movie whose
// frames (ffmpeg's framemd5) equal the captures in order, the messages of
// failures and of a viewer that goes away mid-recording, the file-type
// menu, and a movie started by a synth's commands staying in its scratch
// folder.
#include "app/gad/GAD_CreateMovie.h"

#include "tests/app/OPUI_WindowFixture.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiBeatState.h"
#include "math/UT_Raster.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieOutput.h"
#include "op/OP_Network.h"
#include "panels/chop/CHOP_Viewer.h"
#include "panels/GAD_PlayerView.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Text.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include <cmath>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int W = 32, H = 24;

// Captures a picture of the frame the global time shows instead of
// drawing: every pixel's green is the frame number times 20, and each row
// its own red, so that order and orientation both show in the movie.
class TestDialog : public GAD_CreateMovie
{
public:
    std::vector<int> frames;
    std::vector<std::unique_ptr<UT_Raster>> captures;
    std::function<void()> afterCapture;

protected:
    const UT_Raster *captureFrame(GAD_PlayerView *, int, int, int *failed) override
    {
        *failed = 0;
        CMD_Manager *cmd = CMDgetManager();
        const int frame =
            int(std::lround(cmd->getEvaluateTime() * cmd->getFramesPerSecond())) + 1;
        frames.push_back(frame);
        auto r = std::make_unique<UT_Raster>();
        r->size(short(W), short(H));
        UT_RGBA *p = r->getRaster();
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                UT_RGBA &px = p[y * W + x];
                px.r = (unsigned char)(y * 10);
                px.g = (unsigned char)(frame * 20);
                px.b = (unsigned char)(x * 7);
                px.a = 255;
            }
        captures.push_back(std::move(r));
        if (afterCapture)
            afterCapture();
        return captures.back().get();
    }
};

bool haveFFmpeg()
{
    return kvtest::runCommand("ffmpeg -version > /dev/null 2>&1") == 0;
}

// The md5 column of ffmpeg's framemd5 of file read with input options.
std::vector<std::string> frameMd5(const std::string &inputOptions,
                                  const std::string &file)
{
    std::string out;
    kvtest::runCommand("ffmpeg -v error " + inputOptions + " -i '" + file +
                           "' -pix_fmt rgb24 -f framemd5 -",
                       &out);
    std::vector<std::string> sums;
    std::istringstream is(out);
    std::string line;
    while (std::getline(is, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.rfind(',');
        if (comma != std::string::npos)
            sums.push_back(line.substr(comma + 1 + (line[comma + 1] == ' ')));
    }
    return sums;
}

class GAD_CreateMovieTest : public OPUI_WindowFixture
{
protected:
    void SetUp() override
    {
        OPUI_WindowFixture::SetUp();
        MVgetMovieCache().reset();
        MV_MovieOutput::resetSettings();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "panel"));
        ASSERT_NE(net, nullptr);
        chop = net->createNode("viewer", "viewer");
        ASSERT_NE(chop, nullptr);
        view = std::make_unique<GAD_PlayerView>(chop, 0);
        testing::internal::CaptureStderr();
        dialog = std::make_unique<TestDialog>();
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override
    {
        dialog.reset();
        view.reset();
        MVgetMovieCache().reset();
        MV_MovieOutput::resetSettings();
        OPUI_WindowFixture::TearDown();
    }
    void set(const char *name, int v)
    {
        UI_Value *value = dialog->value(name);
        ASSERT_NE(value, nullptr) << name;
        value->setValue(v);
    }
    void setText(const char *name, const std::string &v)
    {
        dialog->value(name)->setValue(v.c_str());
    }
    void record()
    {
        UI_Value *mode = dialog->value("mv.playmode");
        mode->setValue(0);
        mode->changed(nullptr, 1);
        deliver();
    }
    // The frame range fields, the Animation codec and the frame size.
    void range(int start, int end, int inc)
    {
        set("mv.specifyrange", 1);
        set("mv.fstart", start);
        set("mv.fend", end);
        set("mv.frameinc", inc);
        set("mv.codec", 0);
        set("mv.resx", W);
        set("mv.resy", H);
    }

    kvtest::ScratchDir dir;
    OP_Network *net = nullptr;
    OP_Node *chop = nullptr;
    std::unique_ptr<GAD_PlayerView> view;
    std::unique_ptr<TestDialog> dialog;
};

} // namespace

TEST_F(GAD_CreateMovieTest, ReversedRangeRecordsEveryFrameInOrder)
{
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string out = dir.file("rec.mov");
    setText("mv.pathname", out);
    range(10, 1, 1);
    record();
    EXPECT_EQ(dialog->isRecording(), 0);
    EXPECT_EQ(dialog->frames, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_NE(dialog->messages().find("Adding frame 10/1 ("), std::string::npos);
    EXPECT_NE(dialog->messages().find("Created movie " + out), std::string::npos);
    EXPECT_EQ(dialog->value("mv.playmode")->getInt(), 1);

    // The captures as top-down rgb24 rows (the raster's first row is the
    // picture's bottom row), hashed by ffmpeg as the movie's frames are.
    const std::string raw = dir.file("captures.rgb");
    {
        std::ofstream f(raw, std::ios::binary);
        for (const auto &r : dialog->captures)
            for (int y = H - 1; y >= 0; y--)
                for (int x = 0; x < W; x++) {
                    const UT_RGBA &px = r->getRaster()[y * W + x];
                    f.put(char(px.r)).put(char(px.g)).put(char(px.b));
                }
    }
    const std::vector<std::string> want =
        frameMd5("-f rawvideo -pix_fmt rgb24 -s 32x24", raw);
    ASSERT_EQ(want.size(), 10u);
    EXPECT_EQ(frameMd5("", out), want);
}

// The gadget labelled Record shows pressed while a movie records and
// released while the dialog is idle.
TEST_F(GAD_CreateMovieTest, RecordLooksPressedOnlyWhileRecording)
{
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto *window = dynamic_cast<UI_Feel *>(dialog->getObjectSymbol("gad_createmovie.gad"));
    ASSERT_NE(window, nullptr);
    std::function<UI_Feel *(UI_Feel *)> find = [&](UI_Feel *f) -> UI_Feel * {
        if (auto *t = dynamic_cast<UI_Text *>(f->getLook()))
            if (t->getText() && std::string(t->getText()).find("Record") != std::string::npos)
                return f;
        for (int i = 0; i < f->getChildCount(); i++)
            if (UI_Feel *hit = find(f->getChild(i)))
                return hit;
        return nullptr;
    };
    UI_Feel *rec = find(window);
    ASSERT_NE(rec, nullptr) << "no gadget labelled Record";
    EXPECT_FALSE(rec->flags().isSet(UI_FEEL_ARMED)) << "Record looks pressed while idle";
    setText("mv.pathname", dir.file("look.mov"));
    range(1, 2, 1);
    std::vector<int> pressed;
    dialog->afterCapture = [&] { pressed.push_back(rec->flags().isSet(UI_FEEL_ARMED) ? 1 : 0); };
    record();
    EXPECT_EQ(pressed, (std::vector<int>{1, 1})) << "Record did not look pressed while recording";
    EXPECT_FALSE(rec->flags().isSet(UI_FEEL_ARMED)) << "Record looks pressed after the movie ended";
}

TEST_F(GAD_CreateMovieTest, StepZeroRecordsOneFrameAtFullPercent)
{
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    setText("mv.pathname", dir.file("one.mov"));
    const struct {
        int start, end, inc;
        std::vector<int> frames;
        const char *line;
    } cases[] = {{3, 8, 0, {3}, "Adding frame 3/8 (16.6 %)"},
                 {4, 4, 1, {4}, "Adding frame 4/4 (100 %)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        dialog->frames.clear();
        range(c.start, c.end, c.inc);
        record();
        EXPECT_EQ(dialog->frames, c.frames);
        EXPECT_NE(dialog->messages().find(c.line), std::string::npos)
            << dialog->messages();
    }
}

TEST_F(GAD_CreateMovieTest, ViewerGoneMidRecordingStopsCleanly)
{
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string out = dir.file("cut.mov");
    setText("mv.pathname", out);
    range(1, 10, 1);
    // The third frame's cook deletes the viewer's operator.
    dialog->afterCapture = [this] {
        if (dialog->frames.size() == 3) {
            view.reset();
            net->destroyNode(chop);
        }
    };
    record();
    EXPECT_EQ(dialog->frames, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dialog->isRecording(), 0);
    EXPECT_NE(dialog->messages().find("Created movie " + out), std::string::npos);
    EXPECT_EQ(frameMd5("", out).size(), 3u);
}

TEST_F(GAD_CreateMovieTest, FailuresAreReportedAndLeaveItIdle)
{
    const struct {
        int specify;
        const char *viewer;
        const char *message;
    } cases[] = {{1, "/ch/panel/nothing", "Unable to find CHOP /ch/panel/nothing"},
                 {1, "/ch", "/ch is not a CHOP."}};
    // A movie made before under the same name stays as it was.
    const std::string earlier = dir.file("none.mov");
    {
        std::ofstream(earlier) << "an earlier movie";
    }
    setText("mv.pathname", earlier);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        set("mv.specifyviewer", c.specify);
        setText("mv.viewername", c.viewer);
        record();
        EXPECT_NE(dialog->messages().find(c.message), std::string::npos);
        EXPECT_EQ(dialog->isRecording(), 0);
        EXPECT_EQ(dialog->value("mv.playmode")->getInt(), 1);
        EXPECT_TRUE(dialog->frames.empty());
        std::string bytes;
        kvtest::readFile(earlier, bytes);
        EXPECT_EQ(bytes, "an earlier movie") << "a Record with nothing to record lost the movie";
    }
    setText("mv.pathname", "/nonexistent-folder/x.mov");
    set("mv.specifyviewer", 0);
    record();
    EXPECT_NE(dialog->messages().find("Unable to start movie /nonexistent-folder/x.mov"),
              std::string::npos);
    EXPECT_EQ(dialog->value("mv.playmode")->getInt(), 1) << "a movie that could not start left Record on";
}

TEST_F(GAD_CreateMovieTest, FileTypeReplacesOnlyAFileExtension)
{
    const struct {
        const char *path, *want;
    } cases[] = {{"/tmp/a.b/movie", "/tmp/a.b/movie.mov"},
                 {"/tmp/clip.avi", "/tmp/clip.mov"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        setText("mv.pathname", c.path);
        dialog->value("mv.picmenu")->changed(nullptr, 1);
        deliver();
        EXPECT_STREQ(dialog->value("mv.pathname")->getString(), c.want);
    }
}

// A recording started while a synth's commands run writes as the synth:
// a path outside its scratch folder is refused and nothing is made.
TEST_F(GAD_CreateMovieTest, SynthStartedRecordingStaysInItsScratchFolder)
{
    const std::string out = dir.file("synth.mov");
    setText("mv.pathname", out);
    range(1, 2, 1);
    {
        CMD_TrustScope trust(*cmd, CMD_SYNTH);
        record();
    }
    EXPECT_NE(dialog->messages().find("Unable to start movie " + out),
              std::string::npos);
    EXPECT_TRUE(dialog->frames.empty());
    std::string bytes;
    kvtest::readFile(out, bytes);
    EXPECT_TRUE(bytes.empty());
}

// While the frames record, the player runs at the movie's frame rate, the
// viewers at the recording's level of detail and the beats tied; all three
// are as they were once the movie is made.
TEST_F(GAD_CreateMovieTest, RecordingSettingsHoldOnlyWhileRecording)
{
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    CMD_Manager *cmd = CMDgetManager();
    cmd->execute("fps 24");
    view->setLevelOfDetail(1.0f);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    ASSERT_NE(beat, nullptr);
    beat->setBeatsTied(0);
    setText("mv.pathname", dir.file("rate.mov"));
    range(1, 2, 1);
    set("mv.framerate", 12);
    set("mv.dolod", 1);
    dialog->value("mv.lod")->setValue(0.25f);
    struct Seen {
        float fps, lod;
        int tied;
    };
    std::vector<Seen> seen;
    dialog->afterCapture = [&] {
        seen.push_back({cmd->getFramesPerSecond(), GAD_PlayerView::getLevelOfDetailFactor(),
                        beat->getBeatsTied()});
    };
    record();
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen &s : seen) {
        EXPECT_FLOAT_EQ(s.fps, 12);
        EXPECT_FLOAT_EQ(s.lod, 0.25f);
        EXPECT_EQ(s.tied, 1);
    }
    EXPECT_FLOAT_EQ(cmd->getFramesPerSecond(), 24);
    EXPECT_FLOAT_EQ(GAD_PlayerView::getLevelOfDetailFactor(), 1.0f);
    EXPECT_EQ(beat->getBeatsTied(), 0);
}

// A viewer CHOP that shows no gadget viewer, named or found as the first
// one, is reported and nothing records.
TEST_F(GAD_CreateMovieTest, ViewerChopWithoutViewerIsReported)
{
    setText("mv.pathname", dir.file("none.mov"));
    UT_String path;
    chop->getFullPath(path);
    const std::string full = path.buffer();
    view.reset();
    const struct {
        int specify;
        std::string message;
    } cases[] = {{1, " " + full + " has no viewer currently."},
                 {0, "Unable to find any viewer CHOP "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        set("mv.specifyviewer", c.specify);
        setText("mv.viewername", full);
        record();
        EXPECT_NE(dialog->messages().find(c.message), std::string::npos) << dialog->messages();
        EXPECT_EQ(dialog->isRecording(), 0);
        EXPECT_EQ(dialog->value("mv.playmode")->getInt(), 1);
        EXPECT_TRUE(dialog->frames.empty());
    }
}

// The frame range is shown again only when it changed since last shown.
TEST_F(GAD_CreateMovieTest, FrameRangeLineOnlyWhenTheRangeChanged)
{
    auto count = [this](const std::string &line) {
        const std::string all = dialog->messages();
        size_t n = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            n++;
        return n;
    };
    setText("mv.pathname", dir.file("range.mov"));
    set("mv.specifyrange", 1);
    set("mv.fstart", 5);
    set("mv.fend", 9);
    dialog->setOpen(1);
    dialog->setOpen(1);
    dialog->value("mv.specifyres")->changed(nullptr, 1);
    deliver();
    EXPECT_EQ(count("Current Frame Range: 5 9 \n"), 1u) << dialog->messages();
    set("mv.fend", 12);
    dialog->setOpen(1);
    EXPECT_EQ(count("Current Frame Range: 5 12 \n"), 1u) << dialog->messages();
    set("mv.fend", 9);
    dialog->setOpen(1);
    EXPECT_EQ(count("Current Frame Range: 5 9 \n"), 2u) << dialog->messages();
    dialog->setOpen(0);
}

// Opening the dialog expands the pathname's variables and a leading "~".
// "$PROJECT" names the folder the synth lies in, so the proposed
// "$PROJECT.mov" would give every synth of one folder the same movie, each
// recording overwriting the last: the file is named after the synth
// instead, as the snapshots are.
TEST_F(GAD_CreateMovieTest, OpeningExpandsThePathname)
{
    const char *home = UTgetEnv("HOME");
    const std::string savedHome = home ? home : "";
    UTsetEnv("HOME", "/home/tester");
    cmd->setVariable("PROJECT", "demo", 0);
    cmd->setVariable("KVNNAME", "tune.kvs", 0);
    cmd->setVariable("CLIPS", "/tmp/clips", 0);
    const struct {
        const char *path, *want;
    } cases[] = {{"$PROJECT.mov", "tune.mov"},
                 {"$CLIPS/a.mov", "/tmp/clips/a.mov"},
                 {"~/a.mov", "/home/tester/a.mov"},
                 {"/tmp/~a.mov", "/tmp/~a.mov"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        setText("mv.pathname", c.path);
        dialog->setOpen(1);
        EXPECT_STREQ(dialog->value("mv.pathname")->getString(), c.want);
        EXPECT_EQ(dialog->value("mv.open")->getInt(), 1);
    }
    dialog->setOpen(0);
    EXPECT_EQ(dialog->value("mv.open")->getInt(), 0);
    if (home)
        UTsetEnv("HOME", savedHome.c_str());
    else
        UTunsetEnv("HOME");
}
