// A player in process on a private X server, wired as start-up wires it:
// the fixture of the tests of the player's windows (synth information,
// full screen, the panel application). start() runs the player's
// initialisation with the given arguments; pump() delivers queued events.
#pragma once

#include "app/opui/OPUI_Performance.h"
#include "app/AP_SynthPack.h"
#include "app/PLAY_Application.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "panels/GAD_PlayerView.h"
#include "render/RE_OGLRender.h"
#include "si/SI_WinPlacement.h"
#include "sys/SYS_Session.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_Env.h"
#include "viewer/DM_Viewport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvtest {

// Writes a synth from the default synth of the source tree: members given
// replace those of the same name or are added; data holds data members.
inline void writePlayerSynth(const std::string &path, const AP_Members &extra,
                             const AP_Members &data = AP_Members())
{
    AP_Members members;
    std::string why, bytes;
    ASSERT_TRUE(APreadSynthFolder(sourceDir() + "/data/synths/default",
                                  members, why))
        << why;
    for (const auto &e : extra) {
        bool replaced = false;
        for (auto &m : members)
            if (m.first == e.first) {
                m.second = e.second;
                replaced = true;
            }
        if (!replaced)
            members.push_back(e);
    }
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, path + ".tmp",
                               bytes, data));
    ASSERT_TRUE(writeFile(path, bytes));
}

class PlayerFixture : public ::testing::Test
{
protected:
    virtual int screenWidth() const { return 1280; }
    virtual int screenHeight() const { return 720; }
    void SetUp() override
    {
        x = std::make_unique<XvfbServer>(screenWidth(), screenHeight());
        if (!x->ok())
            GTEST_SKIP() << x->why();
        PLAYresetState();
        wireModules();
        render = std::make_unique<RE_OGLRender>(nullptr);
        render->makeAppRender();
        queue = std::make_unique<UI_Queue>(0);
        testing::internal::CaptureStderr();
        manager = std::make_unique<UI_Manager>(queue.get(), render.get());
        testing::internal::GetCapturedStderr();
        UI_Object::setGlobals(manager.get(), queue.get(), render.get());
        gen = std::make_unique<NT_EventGenerator>();
        queue->addGenerator(gen.get());
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        cwd = buf;
        ASSERT_EQ(SYSchangeDir(work.path().c_str()), 0);
        home = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
        UTsetEnv("HOME", work.path().c_str());
    }
    void TearDown() override
    {
        if (!x || !x->ok())
            return;
        player.reset();
        // The process-wide windows the player made go while the renderer
        // and the UI manager they were made on are still there.
        OPUIreleasePerformance();
        SI_WinPlacement::resetInstance();
        vfsGetArchive(0)->clearAux();
        queue->removeGenerator(gen.get());
        gen.reset();
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        render.reset();
        UTsetEnv("HOME", home.c_str());
        for (auto it = savedEnv.rbegin(); it != savedEnv.rend(); ++it) {
            if (it->had)
                UTsetEnv(it->name.c_str(), it->value.c_str());
            else
                UTunsetEnv(it->name.c_str());
        }
        savedEnv.clear();
        EXPECT_EQ(SYSchangeDir(cwd.c_str()), 0);
        resetModules();
        x.reset();
    }
    // What a test sets on the player before it initialises.
    virtual void prepare(PLAY_Application &) {}
    void start(const std::vector<std::string> &words)
    {
        player = std::make_unique<PLAY_Application>();
        player->setProgramFolder(progDir.path());
        prepare(*player);
        Argv argv(words);
        testing::internal::CaptureStderr();
        player->initApplication(manager.get(), argv.argc(), argv.argv());
        player->bindValues(manager.get());
        loadMessages = testing::internal::GetCapturedStderr();
        pump(4);
    }
    void pump(int passes)
    {
        for (int i = 0; i < passes; i++)
            queue->deliverPass();
    }
    // Sets an environment variable for the test; TearDown restores it.
    void setTestEnv(const char *name, const std::string &value)
    {
        const char *old = getenv(name);
        savedEnv.push_back({name, old ? old : "", old != nullptr});
        UTsetEnv(name, value.c_str());
    }
    // Draws the first player view's viewport as the window's redraw does;
    // false when there is no view or it cannot be drawn.
    bool drawView()
    {
        if (GADplayerViews().empty())
            return false;
        DM_Viewport *vp = GADplayerViews().front()->getViewport();
        RE_OGLRender *r = REgetAppRender();
        int x0 = 0, y0 = 0;
        if (!vp || !r || !vp->beginDrawing(r, &x0, &y0))
            return false;
        vp->draw(r, x0, y0);
        r->flush(1);
        vp->endDrawing(r);
        return true;
    }
    // Chooses an entry of the synth list (added when new) and loads it.
    void load(const std::string &path)
    {
        player->filenameValue().setValue(path.c_str());
        testing::internal::CaptureStderr();
        player->filenameValue().changed(nullptr);
        loadMessages = testing::internal::GetCapturedStderr();
        pump(2);
    }

    std::unique_ptr<XvfbServer> x;
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<NT_EventGenerator> gen;
    std::unique_ptr<PLAY_Application> player;
    ScratchDir work, progDir;
    std::string cwd, home, loadMessages;
    struct SavedEnv {
        std::string name, value;
        bool had;
    };
    std::vector<SavedEnv> savedEnv;
};

} // namespace kvtest
