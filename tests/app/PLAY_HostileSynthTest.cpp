// Synths built to stop the player, played as a user plays them: each is
// the default synth with a start script of its own, packed with the
// project's packer and played on its own X server with the frame counter
// on. The player lives, keeps drawing its frames, and tells a flood of
// dropped events once. The trimmed surface its budget refuses is said on
// the player's status line, once, and so is the spline surface whose
// samples the budget refuses once the view's level of detail is raised;
// a curve conversion whose level of detail asks a million points is
// refused by the budget before it makes them.
#include "tests/app/PLAY_PlayerFixture.h"

#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "ui/UI_Value.h"
#include "util/UT_Budget.h"
#include "panels/GAD_PlayerView.h"
#include "render/RE_OGLRender.h"
#include "sop/SOP_Node.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"
#include "viewer/DM_Viewport.h"

#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The frames the frame counter's lines after the first `skip` of them say
// were drawn (each line: "N drawn/s ... in S s").
double framesDrawn(const std::string &log, size_t skip)
{
    double frames = 0;
    size_t seen = 0;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("frame counter:", 0) != 0 || line.find(" drawn/s") == std::string::npos)
            continue;
        if (seen++ < skip)
            continue;
        const double rate = std::atof(line.c_str() + std::strlen("frame counter:"));
        const size_t in = line.rfind(" in ");
        if (in != std::string::npos)
            frames += rate * std::atof(line.c_str() + in + 4);
    }
    return frames;
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

struct Hostile {
    const char *name;
    const char *script;
};

// A Pipe Out asking for a billion clients, none coming: it tried to accept
// each, 50 ms apart, inside its cook, and the player drew its first frame
// and no other. A Logic running, for each of the thousand samples of a
// square wave, a script that opens or closes twenty panels: the event
// queue filled, walked its whole ring for every record it then refused
// and printed a line for each, and the player drew a frame in two
// seconds (and could stop for good when it dropped the timer record). A
// sliced Pitch cooked every frame with forty thousand distinct division
// names: rebuilding its tracks compared every track with every name,
// seconds a frame. An Extend over twenty thousand channels whose Scope is
// one name in a range of a billion: the range expands to a quarter of a
// million names, and every channel was compared with each of them, a
// frame of fifty seconds the budget never saw. A Select of the same range
// among the same channels compared each name with each channel, and the
// player drew no frame for minutes. The same Extend over channels that
// change every frame, scoped by a range of a billion wildcard names: its
// matching spent the whole budget at every frame (ten frames a second).
// A trimmed surface whose trim loop is a circle of 2,000 teeth projected
// onto a NURBS grid of 40 x 40 spans: its cut cells, trim samples and the
// convex splits of their outlines are built when it is first drawn.
const Hostile theSynths[] = {
    {"pipeout",
     "opcf /ch/panel\nopadd pipeout po1\nopwire wave1 -0 po1\n"
     "opparm po1 port 0 maxclients 1000000000\n"},
    {"panels",
     "opcf /ch/panel\nfor i = 1 to 20\nopadd slider p$i\nend\n"
     "opadd wave sq\nopparm sq wavetype square period 0.04 rate 50 end 20\n"
     "opadd logic lg\nopwire sq -0 lg\n"
     "opparm lg cookalways 1 scriptoffon 'controlpanel -q -o /ch/panel/p*' "
     "scriptonoff 'controlpanel -q -c /ch/panel/p*'\n"},
    {"pitch",
     "opcf /ch/panel\nopadd pitch pt\nopwire wave1 -0 pt\n"
     "opparm pt timeslice 1 mode multi divmode 0 prange 1 10000000 division 40000\n"
     "opadd null nn\nopwire pt -0 nn\nopparm nn cookalways 1\n"},
    {"scope",
     "opcf /ch/panel\nopadd constant many\nopparm many name0 'c[1-20000]'\n"
     "opadd extend scoped\nopwire many -0 scoped\n"
     "opparm scoped scope 'zz[0-999999999]' timeslice 1\n"
     "opadd null pull\nopwire scoped -0 pull\nopparm pull cookalways 1\n"},
    {"scopewild",
     "opcf /ch/panel\nopadd constant many\nopparm many name0 'c[1-20000]'\n"
     "chadd many value0\nchkey -t 0 -F '$F' many/value0\n"
     "opadd extend scoped\nopwire many -0 scoped\n"
     "opparm scoped scope 'zz*[0-999999999]' timeslice 1\n"
     "opadd null pull\nopwire scoped -0 pull\nopparm pull cookalways 1\n"},
    {"select",
     "opcf /ch/panel\nopadd constant many\nopparm many name0 'c[1-20000]'\n"
     "opadd select picked\nopparm picked node many path 'zz*[0-999999999]' timeslice 1\n"
     "opadd null pull\nopwire picked -0 pull\nopparm pull cookalways 1\n"},
    {"trim",
     "opcf /obj/geo1\nopadd grid gr\nopparm gr type 2 size 2 2 rows 40 cols 40\n"
     "opadd circle c\nopparm c type 1 divs 2000 rad 0.8 0.8 t 0 0 3\n"
     "opadd point p\nopwire c -0 p\nchadd p tx ty tz\n"
     "chkey -t 0 -F '$TX*(1+0.2*($PT%2))' p/tx\nchkey -t 0 -F '$TY*(1+0.2*($PT%2))' p/ty\n"
     "chkey -t 0 -F '$TZ' p/tz\n"
     "opadd project pj\nopwire p -0 pj\nopwire gr -1 pj\n"
     "opadd trim tr\nopwire pj -0 tr\nopparm tr optype 1\nopset -d on tr\n"},
};

TEST(PLAY_HostileSynthTest, ThePlayerLivesAndKeepsDrawing)
{
    for (const Hostile &h : theSynths) {
        SCOPED_TRACE(h.name);
        kvtest::XvfbServer x(1280, 720);
        if (!x.ok())
            GTEST_SKIP() << x.why();
        kvtest::ScratchDir home;
        const std::string folder = home.file("synth");
        ASSERT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() + "/data/synths/default' '" +
                                     folder + "'"),
                  0);
        ASSERT_TRUE(kvtest::writeFile(folder + "/startscript", h.script));
        const std::string synth = home.file(std::string(h.name) + ".kvs");
        ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" + folder +
                                     "' '" + synth + "'"),
                  0);
        const std::string log = home.file("player.log");
        const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
        pid_t pid = fork();
        if (pid == 0) {
            setenv("HOME", home.path().c_str(), 1);
            setenv("KELVO_NO_CONSOLE", "1", 1);
            setenv("KELVO_FRAME_COUNTER", "1", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            if (!freopen(log.c_str(), "w", stderr))
                _exit(126);
            execl(program.c_str(), program.c_str(), synth.c_str(), (char *)nullptr);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // The first frame drawn, then eight seconds played; the figures
        // are those of the last six.
        kvtest::waitUntil(
            [&]() {
                std::string text;
                return kvtest::readFile(log, text) &&
                       text.find("frame counter: first frame drawn") != std::string::npos;
            },
            20000, 50);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::string text;
        kvtest::readFile(log, text);
        const size_t before = countOf(text, " drawn/s");
        std::this_thread::sleep_for(std::chrono::seconds(6));
        const bool alive = waitpid(pid, nullptr, WNOHANG) == 0;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        kvtest::readFile(log, text);
        const double frames = framesDrawn(text, before);
        const size_t full = countOf(text, "event queue full");
        std::printf("%s: %.0f frames drawn in 6 s, %zu queue-full lines\n", h.name, frames,
                    full);
        EXPECT_TRUE(alive) << text.substr(0, 2000);
        // Thirty frames a second when the machine is free; a loaded one,
        // or a checking build, draws fewer.
        EXPECT_GE(frames, 60.0 / kvtest::slowBuildFactor()) << text.substr(0, 2000);
        EXPECT_LE(full, 2u) << text.substr(0, 2000);
    }
}

const Hostile &hostile(const char *name)
{
    for (const Hostile &h : theSynths)
        if (std::strcmp(h.name, name) == 0)
            return h;
    return theSynths[0];
}

class PLAY_HostileSynthViewTest : public kvtest::PlayerFixture {
protected:
    // The screen, written to the build folder (named for the test) for a
    // person to look at.
    void saveScreen()
    {
        const ::testing::TestInfo *t =
            ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string png = kvtest::buildDir() + "/" + t->test_suite_name() + "." +
                                t->name() + ".png";
        EXPECT_EQ(kvtest::runCommand("import -display '" + x->display() + "' -window root '" +
                                     png + "'"),
                  0);
    }
    // A memory budget of more bytes than the process holds now, for the
    // scope (no limit after).
    struct BudgetAboveHeld {
        explicit BudgetAboveHeld(int64_t more)
        {
            UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + more);
        }
        ~BudgetAboveHeld() { UT_MemoryBudget::setLimit(0); }
        BudgetAboveHeld(const BudgetAboveHeld &) = delete;
        BudgetAboveHeld &operator=(const BudgetAboveHeld &) = delete;
    };
};

// The player's view has no status line of its own: a trimmed surface that
// the synth's memory budget refuses leaves the view empty, and the refusal
// is what the player's status line (the text at the top right of its
// window) then says, once however many frames draw it again. The trim
// synth's surface fits the default budget; a budget of 4 MB more than the
// synth's nodes hold (a machine short of memory) and a finer level of
// detail from the Options menu make its view ask more of it. The screen
// is written to the build folder for a person to look at.
TEST_F(PLAY_HostileSynthViewTest, ARefusedSurfaceIsSaidOnTheStatusLineOnce)
{
    const std::string synth = work.file("trim.kvs");
    kvtest::writePlayerSynth(synth, {{"startscript", hostile("trim").script}});
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/obj/geo1/tr"), nullptr) << loadMessages;
    const BudgetAboveHeld guard(int64_t(4) << 20);
    UI_Value *lod = player->getValueSymbol("lod.adjust", 0);
    ASSERT_NE(lod, nullptr);
    lod->setValue(5);
    lod->changed(nullptr);

    const std::regex said("[0-9]+:[0-9][0-9]:[0-9][0-9]: Error: Trimmed surface: (Not enough "
                          "memory budget: .* more would pass|The data held passed) the "
                          "synth's memory budget of .*");
    auto refusalShown = [&]() {
        return std::regex_match(std::string(player->getStatusText()), said);
    };
    for (int i = 0; i < 10 && !refusalShown(); i++) {
        pump(2);
        drawView();
    }
    ASSERT_TRUE(refusalShown()) << player->getStatusText();

    // More frames draw the same refusal: the line and its colours stay.
    const std::string shown = player->getStatusText();
    const int scheme = player->getStatusScheme();
    for (int i = 0; i < 5; i++) {
        pump(2);
        EXPECT_TRUE(drawView());
    }
    EXPECT_EQ(player->getStatusText(), shown);
    EXPECT_EQ(player->getStatusScheme(), scheme);

    pump(4);
    saveScreen();
}

// A NURBS grid of 100 x 100 vertices in a synth folder as it is saved
// (the grid's own members in the geometry network, listed in the folder's
// order), packed with the project's packer. Drawn at the view's first
// level of detail, the view keeps its drawing in a display list; with a
// budget of 4 MB more than the synth then holds, the Level of Detail
// slider set to 5 asks some 9 MB more of samples of it: the view draws the
// surface afresh, the budget refuses the grid and the player's status line
// says why.
TEST_F(PLAY_HostileSynthViewTest, ARefusedSampleGridIsSaidOnTheStatusLineAfterTheLevelChanges)
{
    const std::string folder = work.file("grid");
    ASSERT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() + "/data/synths/default' '" +
                                 folder + "'"),
              0);
    const std::string geo = folder + "/kvs/obj/geo1/";
    ASSERT_TRUE(kvtest::writeFile(geo + "box1.def", "flags = display off render off\nend\n"));
    ASSERT_TRUE(kvtest::writeFile(geo + "grid1.init", "type = grid\n"));
    ASSERT_TRUE(kvtest::writeFile(geo + "grid1.parm",
                                  "{\n    type\t( 2 )\n    size\t( 2 2 )\n    rows\t( 100 )\n"
                                  "    cols\t( 100 )\n}\n"));
    ASSERT_TRUE(kvtest::writeFile(geo + "grid1.def", "flags = display on render on\nend\n"));
    std::string order;
    ASSERT_TRUE(kvtest::readFile(folder + "/kvs/ORDER", order));
    const std::string after = "obj/geo1/box1.def\n";
    const size_t at = order.find(after);
    ASSERT_NE(at, std::string::npos);
    order.insert(at + after.size(),
                 "obj/geo1/grid1.init\nobj/geo1/grid1.parm\nobj/geo1/grid1.def\n");
    ASSERT_TRUE(kvtest::writeFile(folder + "/kvs/ORDER", order));
    const std::string synth = work.file("grid.kvs");
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" + folder + "' '" +
                                 synth + "'"),
              0);
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/obj/geo1/grid1"), nullptr) << loadMessages;

    const std::regex said("[0-9]+:[0-9][0-9]:[0-9][0-9]: Error: Spline surface: (Not enough "
                          "memory budget: .* more would pass|The data held passed) the "
                          "synth's memory budget of .*");
    auto refusalShown = [&]() {
        return std::regex_match(std::string(player->getStatusText()), said);
    };
    // At the first level (the slider's own, whatever an earlier player of
    // the process left) the grid fits, and the view's drawing settles into
    // its display list.
    UI_Value *lod = player->getValueSymbol("lod.adjust", 0);
    ASSERT_NE(lod, nullptr);
    lod->setValue(1);
    lod->changed(nullptr);
    for (int i = 0; i < 5; i++) {
        pump(2);
        ASSERT_TRUE(drawView());
    }
    EXPECT_FALSE(refusalShown()) << player->getStatusText();

    // The budget: 4 MB more than the synth holds with its samples at the
    // first level.
    const BudgetAboveHeld guard(int64_t(4) << 20);
    lod->setValue(5);
    lod->changed(nullptr);
    for (int i = 0; i < 10 && !refusalShown(); i++) {
        pump(2);
        drawView();
    }
    EXPECT_TRUE(refusalShown()) << player->getStatusText();

    pump(4);
    saveScreen();
}

// A synth converts its NURBS circle (20 spans) to a polygon at level of
// detail 2; a level of 5000 asks (60000 + 1) x 20 samples, each a point of
// its own. With 16 MB more budget than the synth then holds, the player's
// next cook of the convert is refused with the budget's message before the
// points are made, and the player goes on drawing.
TEST_F(PLAY_HostileSynthViewTest, ACurveConversionPastTheBudgetIsRefused)
{
    const std::string synth = work.file("curve.kvs");
    kvtest::writePlayerSynth(
        synth, {{"startscript", "opcf /obj/geo1\nopadd circle c\nopparm c type 2\n"
                                "opadd convert cv\nopwire c -0 cv\nopparm cv totype 0 lodu 2\n"
                                "opset -d on cv\n"}});
    start({"kelvoplayer", synth});
    auto *cv = dynamic_cast<SOP_Node *>(player->getProject()->findNode("/obj/geo1/cv"));
    ASSERT_NE(cv, nullptr) << loadMessages;
    pump(2);
    ASSERT_TRUE(drawView());
    auto errors = [&]() {
        UT_String s;
        cv->getErrorManager().getErrorMessages(s);
        return std::string(s.buffer() ? s.buffer() : "");
    };
    EXPECT_EQ(errors(), "");

    const BudgetAboveHeld guard(int64_t(16) << 20);
    UT_MemoryBudget::resetPeakHeld();
    const int64_t limit = UT_MemoryBudget::getLimit();
    player->getCommands()->execute("opparm /obj/geo1/cv lodu 5000");
    for (int i = 0; i < 10 && errors().empty(); i++) {
        pump(2);
        EXPECT_TRUE(drawView());
    }
    EXPECT_NE(errors().find("Curve: Not enough memory budget:"), std::string::npos) << errors();
    EXPECT_LE(UT_MemoryBudget::getPeakHeld(), limit);
    pump(2);
    EXPECT_TRUE(drawView());
}

} // namespace
