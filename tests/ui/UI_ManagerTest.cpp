#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_TestManager.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A generator with no input whose thread wakes the loop every 2 ms, as the
// input thread's timer does.
class TickGenerator : public UI_EventGenerator
{
public:
    ~TickGenerator() override { close(); }
    UI_Clipboard *getClipboard() override { return nullptr; }
    int eventsWaiting() override { return 0; }
    int open() override
    {
        myRun = true;
        myThread = std::thread(
            [this]()
            {
                while (myRun)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    if (myQueue)
                        myQueue->wake();
                }
            });
        return 1;
    }
    void close() override
    {
        myRun = false;
        if (myThread.joinable())
            myThread.join();
    }

private:
    std::atomic<bool> myRun{false};
    std::thread myThread;
};

class Target : public UI_Object
{
public:
    Target(std::vector<std::string> &log, const char *name)
        : myLog(log), myName(name)
    {
    }
    void fired(UI_Event *) { myLog.push_back(myName); if (after) after(); }
    // A timer added without a handler arrives here.
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_TIMER)
            myLog.push_back(myName + " event");
    }
    std::function<void()> after;

private:
    std::vector<std::string> &myLog;
    std::string myName;
};

class UI_ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
};

TEST_F(UI_ManagerTest, TimersFireInOrderOfTimeNewestFirstAmongEquals)
{
    std::vector<std::string> log;
    Target a(log, "A100"), b(log, "B50"), c(log, "C50");
    TickGenerator gen;
    manager->addGenerator(&gen);
    UI_EventMethod m = static_cast<UI_EventMethod>(&Target::fired);
    manager->addTimer(&a, 100, m);
    manager->addTimer(&b, 50, m);
    manager->addTimer(&c, 50, m);
    EXPECT_EQ(manager->getTimerCount(), 3);
    a.after = []() { UI_Manager::quit(0); };
    UI_Manager::run();
    std::vector<std::string> want = {"C50", "B50", "A100"};
    EXPECT_EQ(log, want);
    manager->removeGenerator(&gen);
}

TEST_F(UI_ManagerTest, ReAddingRestartsAndRemovingLastDisarms)
{
    std::vector<std::string> log;
    Target a(log, "A");
    UI_EventMethod m = static_cast<UI_EventMethod>(&Target::fired);
    manager->addTimer(&a, 10000, m);
    manager->addTimer(&a, 20000, m);
    EXPECT_EQ(manager->getTimerCount(), 1);
    UI_TimeoutValue rem;
    EXPECT_EQ(queue->getTimeout(&rem), 1);
    EXPECT_GE(rem.sec, 19);
    manager->removeTimer(&a);
    EXPECT_EQ(queue->getTimeout(nullptr), 0);
}

TEST_F(UI_ManagerTest, ExpiredTimersBehindTheHeadGoThroughTheQueue)
{
    std::vector<std::string> log;
    Target a(log, "A"), b(log, "B"), c(log, "C");
    UI_EventMethod m = static_cast<UI_EventMethod>(&Target::fired);
    // Without a handler a timer goes to the target's event handler.
    manager->addTimer(&c, 0, nullptr);
    manager->addTimer(&a, 0, m);
    manager->addTimer(&b, 0, m);
    UI_Event t(UI_TIMER, manager.get(), manager.get());
    manager->handleEvent(&t);
    // The head (the newest) fired at once; the others wait in the queue.
    EXPECT_EQ(log, std::vector<std::string>({"B"}));
    queue->processEvents(0);
    EXPECT_EQ(log, std::vector<std::string>({"B", "A", "C event"}));
    EXPECT_EQ(manager->getTimerCount(), 0);

    // A head whose handler adds it again still fires once, and its new
    // timer is the one pending, armed on the queue.
    log.clear();
    a.after = [&]() { manager->addTimer(&a, 30000, m); };
    manager->addTimer(&a, 0, m);
    UI_Event again(UI_TIMER, manager.get(), manager.get());
    manager->handleEvent(&again);
    queue->processEvents(0);
    EXPECT_EQ(log, std::vector<std::string>({"A"}));
    EXPECT_EQ(manager->getTimerCount(), 1);
    UI_TimeoutValue rem;
    EXPECT_EQ(queue->getTimeout(&rem), 1);
    EXPECT_GE(rem.sec, 29);
    a.after = nullptr;
    manager->removeTimer(&a);
}

TEST_F(UI_ManagerTest, KeyValuesAndGrab)
{
    UI_DeviceState st;
    st.value = 'c';
    st.modifiers = UI_MOD_ALT | UI_MOD_CTRL;
    UI_Event e(UI_KEYBOARD, manager.get(), manager.get(), &st);
    manager->handleEvent(&e);
    EXPECT_EQ(manager->findValue("AP_KeyboardHit", 0)->getInt(),
              'c' + 0x800 + 0x400);
    UI_DeviceState f;
    f.value = 3;
    f.modifiers = UI_MOD_SHIFT;
    UI_Event fe(UI_FUNCTION_KEY, manager.get(), manager.get(), &f);
    manager->handleEvent(&fe);
    EXPECT_EQ(manager->findValue("AP_FunctionKey", 0)->getInt(),
              3 + 0x1000 + 0x200);
    UI_Object holder;
    UI_Manager::pushGrab(&holder, 1);
    st.value = 'x';
    UI_Event g(UI_KEYBOARD, manager.get(), manager.get(), &st);
    manager->handleEvent(&g);
    EXPECT_EQ(manager->findValue("AP_KeyboardHit", 0)->getInt(),
              'c' + 0x800 + 0x400);
    UI_Manager::pushGrab(&holder, 0);
}

// A feel's key value receives the same codes as the manager's key values:
// the character, 0x800 with Alt and 0x400 with Ctrl (Alt+q is 0x871), not
// the key's number; a key going down or up leaves it alone.
TEST_F(UI_ManagerTest, FeelKeyValuesCarryTheManagersKeyCodes)
{
    UI_Value key(0);
    UI_Feel top;
    top.setKeyValue(&key);
    UI_Feel child;
    top.appendChild(&child);
    struct Case {
        int type, value, mods, code;
    } cases[] = {{UI_KEYBOARD, 'q', 0, 'q'},
                 {UI_KEYBOARD, 'q', UI_MOD_ALT, 0x871},
                 {UI_KEYBOARD, 'Q', UI_MOD_SHIFT, 'Q'},
                 {UI_KEYBOARD, 'c', UI_MOD_CTRL | UI_MOD_ALT, 'c' + 0xC00},
                 {UI_FUNCTION_KEY, 1, UI_MOD_SHIFT, 0x1201},
                 {UI_ARROW_KEY, 2, UI_MOD_ALT, 0x2802},
                 // A key going down carries no key code: the value keeps
                 // what it held, so a character typed in the same batch is
                 // not overwritten before its change is read.
                 {UI_KEYUPDOWN, 1, UI_MOD_ALT, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        UI_DeviceState st(UI_KEY_A + 16);
        st.value = c.value;
        st.modifiers = uint16_t(c.mods);
        UI_Event e(c.type, &child, &child, &st);
        if (c.type != UI_KEYUPDOWN) {
            EXPECT_EQ(UI_Manager::keyValueCode(e), c.code);
        }
        key.setValue(-1);
        child.keyPressed(&e);
        EXPECT_EQ(key.getInt(), c.code);
    }
    top.removeChild(&child);
}

// The manager's resources are the program's configuration: the member
// "config/resources" of the resource kind (type bit 1). A synth's member of
// that name never stands in for it, whatever kind the synth's directory
// claims: the packer writes synths with setting and data members only, so
// a synth member of the resource kind comes from a hand-made file, and its
// texts would be read with the program's trust.
TEST(UI_ManagerResources, ReadOnlyTheResourceKindOfConfigResources)
{
    kvtest::ScratchDir dir, emptyPath;
    const char *oldPath = UTgetEnv("KELVO_PATH");
    std::string keep = oldPath ? oldPath : "";
    UTsetEnvCopy("KELVO_PATH", emptyPath.path().c_str());
    auto archiveOf = [&](const char *file, int type, const char *text) {
        VFS_Archive writer;
        writer.addEntry("config/resources", type, text, -1);
        std::string path = dir.file(file);
        UT_String messages;
        EXPECT_EQ(0, writer.write(path.c_str(), &messages));
        return path;
    };
    std::string program = archiveOf("program", VFS_TYPE_RESOURCE, "Name program\n");
    VFS_Archive *archive = vfsGetArchive(1);

    struct Case {
        const char *label;
        int synthType; // 0: no synth mounted
        bool withProgram;
        const char *expect;
    } cases[] = {
        {"program only", 0, true, "program"},
        {"synth data member", VFS_TYPE_DATA, true, "program"},
        {"synth setting member", VFS_TYPE_SETTING, true, "program"},
        {"synth data member alone", VFS_TYPE_DATA, false, "(default)"},
        {"synth resource member", VFS_TYPE_RESOURCE, true, "program"},
        {"synth resource member alone", VFS_TYPE_RESOURCE, false, "(default)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.withProgram) {
            ASSERT_EQ(0, archive->load(program.c_str(), 0));
        }
        if (c.synthType) {
            std::string synth = archiveOf("synth.kvs", c.synthType, "Name synth\n");
            ASSERT_EQ(0, archive->mountAux(synth.c_str()));
        }
        UI_Queue queue(16);
        std::unique_ptr<UI_Manager> manager = UItestManager(&queue, nullptr);
        EXPECT_STREQ(c.expect, manager->getResource("Name", "(default)"));
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        archive->clearAll();
    }
    if (oldPath)
        UTsetEnvCopy("KELVO_PATH", keep.c_str());
    else
        UTunsetEnvCopy("KELVO_PATH");
}

TEST_F(UI_ManagerTest, ResourcesAndMessages)
{
    manager->parseResources("DefaultFontSize:: 14\nName value\nName other");
    EXPECT_EQ(manager->getResourceFloat("DefaultFontSize", 11), 14.0f);
    EXPECT_STREQ(manager->getResource("Name", ""), "other");
    EXPECT_EQ(manager->getResourceFloat("Missing", 11), 11.0f);

    testing::internal::CaptureStderr();
    UI_Manager::errorMessage(manager.get(), 7, "odd %d", 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unknown error type: odd 1\n");
    EXPECT_STREQ(manager->findValue("UI_ErrorMessage", 0)->getString(),
                 "Unknown error type: odd 1\n");
    // Very long texts are cut, not overflowed.
    std::string longText(5000, 'x');
    testing::internal::CaptureStderr();
    UI_Manager::errorMessage(manager.get(), 1, "%s", longText.c_str());
    err = testing::internal::GetCapturedStderr();
    EXPECT_LE(err.size(), 1023u);
}

TEST_F(UI_ManagerTest, AFatalErrorWithoutTextShowsTheStoredMessage)
{
    // No message stored yet: the value is made, empty, and the box shows
    // its empty text; the unknown-error line is for a missing manager.
    testing::internal::CaptureStderr();
    UI_Manager::errorMessage(manager.get(), 3, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelvo: Fatal error: \n");
    ASSERT_NE(manager->findValue("UI_ErrorMessage", 0), nullptr);
    EXPECT_STREQ(manager->findValue("UI_ErrorMessage", 0)->getString(), "");

    // A stored message is what the box shows; nothing else is printed.
    manager->findValue("UI_ErrorMessage", 1)->setValue("ERROR: disk full\n");
    testing::internal::CaptureStderr();
    UI_Manager::errorMessage(manager.get(), 3, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Kelvo: Fatal error: ERROR: disk full\n\n");
}

TEST_F(UI_ManagerTest, UIPathFallsBackWhenEnvironmentNamesNothing)
{
    UTsetEnv("KELVO_UI_PATH", "/no/such/dir:/nor/this");
    UI_Manager m2(queue.get(), nullptr);
    const std::vector<std::string> &p = m2.getUIPath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0], ".");
    UTunsetEnv("KELVO_UI_PATH");
    UI_Object::setGlobals(manager.get(), queue.get(), nullptr);
}

TEST_F(UI_ManagerTest, UIPathIsMadeOfTheConfigFoldersOfTheSearchPath)
{
    kvtest::ScratchDir dir;
    std::string a = dir.file("A"), b = dir.file("B");
    for (const std::string &d :
         {a + "/config/Audio", b + "/config/Applications", b + "/config/Cursors"})
        std::filesystem::create_directories(d);
    const char *oldPath = UTgetEnv("KELVO_PATH");
    std::string saved = oldPath ? oldPath : "";
    UTsetEnv("KELVO_PATH", (a + ";" + b).c_str());
    UTunsetEnv("KELVO_UI_PATH");
    {
        UI_Manager m2(queue.get(), nullptr);
        std::vector<std::string> expected = {
            ".",
            a + "/config",
            b + "/config",
            b + "/config/Applications",
            a + "/config/Audio",
            b + "/config/Cursors",
        };
        EXPECT_EQ(m2.getUIPath(), expected);
    }
    if (oldPath)
        UTsetEnv("KELVO_PATH", saved.c_str());
    else
        UTunsetEnv("KELVO_PATH");
    UI_Object::setGlobals(manager.get(), queue.get(), nullptr);
}

TEST_F(UI_ManagerTest, NamedValues)
{
    UI_Value *v = manager->findValue("x", 1);
    EXPECT_EQ(manager->findValue("x", 0), v);
    UI_Object dep;
    manager->addValueDependent("y", &dep);
    EXPECT_NE(manager->findValue("y", 0), nullptr);
    manager->removeValueDependent("y", &dep);
    EXPECT_EQ(manager->findValue("y", 0), nullptr);
    UI_Value mine(3);
    testing::internal::CaptureStderr();
    manager->setValueSymbol("x", &mine);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("value stepped on"), std::string::npos);
    EXPECT_EQ(manager->findValue("x", 0), &mine);
    manager->setValueSymbol("x", v);
}

// Without a display the screen the toolkit lays out for is the manager's
// own: what was set on it, from 2 pixels a unit on 1280 by 1024 pixels; a
// scale below 2 is held at 2. The setting goes with its manager: the next
// one starts from the defaults, and so do lookups without any manager.
TEST_F(UI_ManagerTest, ScreenWithoutADisplayIsTheManagersOwn)
{
    const struct
    {
        int ppu, width, height; // 0: left as the manager starts
        int wantPpu, wantWidth, wantHeight;
    } cases[] = {{0, 0, 0, 2, 1280, 1024},
                 {10, 800, 600, 10, 800, 600},
                 {70, 0, 0, 70, 1280, 1024},
                 {1, 3000, 2000, 2, 3000, 2000}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.ppu);
        manager.reset();
        manager = UItestManager(queue.get(), nullptr);
        if (c.ppu)
            manager->setOffscreenPixelsPerUnit(c.ppu);
        if (c.width)
            manager->setOffscreenScreen(c.width, c.height);
        EXPECT_EQ(UIpixelsPerUnit(nullptr), c.wantPpu);
        EXPECT_EQ(UIscreenWidth(nullptr), c.wantWidth);
        EXPECT_EQ(UIscreenHeight(nullptr), c.wantHeight);
        // A feel measures its pixels at that scale.
        UI_Feel f(nullptr, 3, 1);
        EXPECT_EQ(f.getWidth(), 3 * c.wantPpu);
    }
    manager.reset();
    EXPECT_EQ(UIpixelsPerUnit(nullptr), 2);
    EXPECT_EQ(UIscreenWidth(nullptr), 1280);
    EXPECT_EQ(UIscreenHeight(nullptr), 1024);
}

} // namespace

namespace {

// The input generator's snapshot: window 77, Shift held, the pointer
// somewhere else.
class SnapshotGenerator : public UI_EventGenerator
{
public:
    UI_Clipboard *getClipboard() override { return nullptr; }
    int eventsWaiting() override { return 0; }
    int getDeviceState(UI_DeviceState &out, int) override
    {
        out = UI_DeviceState();
        out.window = 77;
        out.modifiers = UI_MOD_SHIFT;
        out.x = 5;
        out.y = 5;
        return 1;
    }
};

class ButtonRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override { seen.push_back(*e); }
    int interestingEvent(int type, const UI_DeviceState *) override
    {
        return type == UI_BUTTON;
    }
    std::vector<UI_Event> seen;
};

class WindowFeel : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    UI_NativeWindow getNativeWindow() const override { return 77; }
};

} // namespace

// A press sent at (4, 6) of a feel lying at pixels (20, 30) of a
// 100-pixel-high window reaches the listeners as a BUTTON at x 24 and
// y 100 + 1 - 36 = 65 counted down from the window's top, with the rest of
// the generator's snapshot.
TEST_F(UI_ManagerTest, SendButtonAtPressesInsideAFeel)
{
    manager->setOffscreenPixelsPerUnit(10);
    UI_Queue::resetLastButtons();
    SnapshotGenerator gen;
    manager->addGenerator(&gen);
    ButtonRecorder rec;
    queue->addListener(&rec);
    WindowFeel window(nullptr, 10, 10);
    UI_Feel *inner = new UI_Feel(nullptr, 5, 5);
    inner->setPosition(1, 1);
    UI_Feel *feel = new UI_Feel(nullptr, 1, 1);
    feel->setPosition(1, 2);
    window.appendChild(inner);
    inner->appendChild(feel);
    UI_Manager::sendButtonAt(feel, UI_BUTTON_LEFT, 4, 6);
    queue->processEvents(0);
    ASSERT_EQ(rec.seen.size(), 1u);
    const UI_DeviceState &s = rec.seen[0].state;
    EXPECT_EQ(rec.seen[0].type, UI_BUTTON);
    EXPECT_EQ(s.buttons, UI_BUTTON_LEFT);
    EXPECT_EQ(s.x, 24);
    EXPECT_EQ(s.y, 65);
    EXPECT_EQ(s.window, 77u);
    EXPECT_EQ(s.modifiers, UI_MOD_SHIFT);
    queue->removeListener(&rec);
    manager->removeGenerator(&gen);
    inner->destroy();
    UI_Queue::resetLastButtons();
}

// The error log gets one line per call: the first 16 characters of the
// local time in ctime form, a colon and the text.
TEST_F(UI_ManagerTest, ErrorLogLinesCarryTheTimeAndAppend)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("errorlog");
    UI_Manager::appendErrorLogTo(path.c_str(), "first %d", 1);
    UI_Manager::appendErrorLogTo(path.c_str(), "second");
    std::string text;
    ASSERT_TRUE(kvtest::readFile(path, text));
    const std::regex line("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] "
                          "[0-2][0-9]:[0-5][0-9]: ");
    std::istringstream in(text);
    std::string l1, l2, rest;
    ASSERT_TRUE(std::getline(in, l1));
    ASSERT_TRUE(std::getline(in, l2));
    EXPECT_FALSE(std::getline(in, rest));
    ASSERT_GE(l1.size(), 18u);
    EXPECT_TRUE(std::regex_match(l1.substr(0, 18), line)) << l1;
    EXPECT_EQ(l1.substr(18), "first 1");
    EXPECT_EQ(l2.substr(18), "second");
    // A file that cannot be opened takes nothing and says nothing.
    testing::internal::CaptureStderr();
    UI_Manager::appendErrorLogTo(dir.file("no/such/folder/log").c_str(), "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {

// The name with which one folder of the UI path holds one file.
void putFile(const std::string &path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
}

} // namespace

// UI files are looked up along the UI path: an explicit name is used as it
// stands (only the single lookup checks it exists), any other name is
// joined to each folder in turn with one slash; a miss answers the name
// itself. The folders are A (written with a trailing slash) and B; "both"
// lies in A and B, "second" in B only. Worked by hand from the lookup rules.
TEST_F(UI_ManagerTest, UIFilesAreFoundAlongThePath)
{
    kvtest::ScratchDir dir;
    const std::string a = dir.file("A"), b = dir.file("B");
    putFile(a + "/both");
    putFile(b + "/both");
    putFile(b + "/sub/second");
    const std::string explicitFile = dir.file("elsewhere");
    putFile(explicitFile);
    UTsetEnv("KELVO_UI_PATH", (a + "/ :" + b).c_str());
    {
        std::unique_ptr<UI_Manager> made = UItestManager(queue.get(), nullptr);
        UI_Manager &m2 = *made;
        ASSERT_EQ(m2.getUIPath(), (std::vector<std::string>{a + "/", b}));
        struct Case {
            const char *what;
            std::string name;
            int found;               // findUIFile's answer
            std::string first;       // findUIFilePath
            std::vector<std::string> all; // findUIFiles with room for 8
        } cases[] = {
            {"in both folders", "both", 1, a + "/both", {a + "/both", b + "/both"}},
            {"in the second folder", "sub/second", 1, b + "/sub/second", {b + "/sub/second"}},
            {"nowhere", "missing", 0, "missing", {"missing"}},
            {"explicit and there", explicitFile, 1, explicitFile, {explicitFile}},
            {"explicit and missing", dir.file("gone"), 0, dir.file("gone"), {dir.file("gone")}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            std::string out = "untouched";
            EXPECT_EQ(m2.findUIFile(out, c.name.c_str()), c.found);
            EXPECT_EQ(out, c.found ? c.first : std::string("untouched"));
            EXPECT_EQ(m2.findUIFilePath(c.name.c_str()), c.first);
            std::vector<std::string> all;
            EXPECT_EQ(m2.findUIFiles(c.name.c_str(), all, 8), int(c.all.size()));
            EXPECT_EQ(all, c.all);
        }
        // The collection stops at its room.
        std::vector<std::string> one;
        EXPECT_EQ(m2.findUIFiles("both", one, 1), 1);
        EXPECT_EQ(one, std::vector<std::string>{a + "/both"});
    }
    UTunsetEnv("KELVO_UI_PATH");
    UI_Object::setGlobals(manager.get(), queue.get(), nullptr);
}

namespace {

std::vector<std::string> thePlayed;
float theLeft = 0, theRight = 0;

void recordSound(const char *path, float left, float right)
{
    thePlayed.push_back(path ? path : "");
    theLeft = left;
    theRight = right;
}

} // namespace

// Each sound kind plays its file "Audio/<name>.aiff" from the UI path, at
// the "AudioVolume" resource on both channels (0.75 without it); a volume
// of 0 or less plays nothing. The names are the kinds' table: 0 Oops, 1
// and 3 Error, 2 Fatal, 4 Warning, 5 Notify, 6 Hello, 7 GoodBye.
TEST_F(UI_ManagerTest, SoundsPlayTheirFilesAtTheResourceVolume)
{
    kvtest::ScratchDir dir;
    const std::string ui = dir.file("ui");
    const char *names[] = {"Oops", "Error", "Fatal", "Error",
                           "Warning", "Notify", "Hello", "GoodBye"};
    for (const char *n : names)
        putFile(ui + "/Audio/" + n + ".aiff");
    UTsetEnv("KELVO_UI_PATH", ui.c_str());
    UI_Manager::SoundPlayer saved = UI_Manager::getSoundPlayer();
    UI_Manager::setSoundPlayer(recordSound);
    {
        std::unique_ptr<UI_Manager> made = UItestManager(queue.get(), nullptr);
        UI_Manager &m2 = *made;
        for (int kind = 0; kind < 8; kind++) {
            SCOPED_TRACE(kind);
            thePlayed.clear();
            m2.playSound(kind);
            ASSERT_EQ(thePlayed.size(), 1u);
            EXPECT_EQ(thePlayed[0], ui + "/Audio/" + names[kind] + ".aiff");
            EXPECT_FLOAT_EQ(theLeft, 0.75f);
            EXPECT_FLOAT_EQ(theRight, 0.75f);
        }
        struct Case {
            const char *volume;
            int plays;
            float level;
        } cases[] = {{"0.25", 1, 0.25f}, {"0", 0, 0}, {"-1", 0, 0}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.volume);
            m2.parseResources((std::string("AudioVolume: ") + c.volume).c_str());
            thePlayed.clear();
            m2.playSoundNamed("Hello");
            ASSERT_EQ(int(thePlayed.size()), c.plays);
            if (c.plays) {
                EXPECT_EQ(thePlayed[0], ui + "/Audio/Hello.aiff");
                EXPECT_FLOAT_EQ(theLeft, c.level);
                EXPECT_FLOAT_EQ(theRight, c.level);
            }
        }
    }
    UI_Manager::setSoundPlayer(saved);
    UTunsetEnv("KELVO_UI_PATH");
    UI_Object::setGlobals(manager.get(), queue.get(), nullptr);
}
