// The snapshot window: the commands its two settings build (read back by a
// stand-in "snapshot" as the interpreter splits them), the file-type menus,
// the settings text and its round trip, and settings a synth wrote running
// at the synth's trust until the user accepts them.
#include "app/opui/OPUI_Snapshot.h"

#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "tests/support/KvTestSupport.h"
#include "tests/app/OPUI_WindowFixture.h"
#include "ui/UI_Event.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the stand-in "snapshot" was given: its words after the name, and
// whether it ran at the synth's trust.
struct SnapCall {
    std::vector<std::string> words;
    bool synth = false;
};
std::vector<SnapCall> theCalls;
// What the stand-in "snapshot" reports on the error stream, as the real one
// does when it finds no view or cannot write ("" reports nothing).
std::string theSnapError;
// The texts the stand-in "status" was given.
std::vector<std::string> theStatus;

void recordStatus(CMD_Args &args)
{
    std::string text;
    for (int i = 1; i < args.argc(); ++i)
        text += (i > 1 ? " " : "") + std::string(args.argv(i));
    theStatus.push_back(text);
}

void recordSnapshot(CMD_Args &args)
{
    SnapCall call;
    // The options in the order the window writes them, then any plain
    // word (there should be none).
    const struct {
        char letter;
        int values;
    } options[] = {{'r', 2}, {'v', 1}, {'f', 1}, {'i', 0}, {'s', 1}};
    for (const auto &o : options)
        if (args.found(o.letter)) {
            call.words.push_back(std::string("-") + o.letter);
            for (int n = 0; n < o.values; ++n)
                call.words.push_back(args.argp(o.letter, n));
        }
    for (int i = 1; i < args.argc(); ++i)
        call.words.push_back(args.argv(i));
    call.synth = CMDgetManager() && CMDgetManager()->isSynthMode();
    theCalls.push_back(call);
    if (!theSnapError.empty())
        args.err() << theSnapError;
}

class OPUI_SnapshotTest : public OPUI_WindowFixture
{
protected:
    void SetUp() override
    {
        OPUI_WindowFixture::SetUp();
        theCalls.clear();
        theSnapError.clear();
        theStatus.clear();
        cmd->installCommand("snapshot", "r::iv:f:s:", recordSnapshot,
                            CMD_SYNTH_CONFINED);
        cmd->installCommand("status", "", recordStatus, CMD_SYNTH_ALLOWED);
        cmd->setVariable("PROJECT", "demo", 0);
        cmd->setVariable("KVNNAME", "tune.kvs", 0);
    }
    void TearDown() override
    {
        OPUIreleaseSnapshot();
        OPUI_WindowFixture::TearDown();
    }
    void set(OPUI_Snapshot &s, const char *name, int v)
    {
        s.value(name)->setValue(v);
        s.value(name)->changed(nullptr);
        deliver();
    }
    void set(OPUI_Snapshot &s, const char *name, const char *v)
    {
        s.value(name)->setValue(v);
        s.value(name)->changed(nullptr);
        deliver();
    }
};

// What a field's gadgets are sent: event types and the value each carries.
class FieldRecorder : public UI_Object
{
public:
    explicit FieldRecorder(UI_Value &v) : myValue(v) { v.addDependent(this); }
    ~FieldRecorder() override { myValue.removeDependent(this); }
    void handleEvent(UI_Event *e) override
    {
        types.push_back(e->type);
        states.push_back(e->state.value);
    }
    std::vector<int> types, states;

private:
    UI_Value &myValue;
};

const char *const theDefaultText =
    "path:\"$PROJECT.jpg\" ipath:\"$PROJECT.jpg\" specifyviewer:0 "
    "viewer:/ch/panel/viewer autoinc:0 startindex:1 specifyres:0 resx:0 "
    "resy:0 iresx:0 iresy:0";

} // namespace

TEST_F(OPUI_SnapshotTest, FileTypeReplacesOnlyTheLastPartsExtension)
{
    const struct {
        const char *path;
        int item;
        const char *out;
    } cases[] = {
        {"$PROJECT.jpg", 2, "$PROJECT.bmp"},
        {"shot", 2, "shot.bmp"},
        {"a.b/c", 2, "a.b/c.bmp"},
        {"x.tif", 3, "x.pic"},
    };
    OPUI_Snapshot *s = OPUIgetSnapshot();
    for (const char *menu : {"sp.picmenu", "sp.ipicmenu"})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(menu) + " " + c.path);
            const char *pathName =
                std::string(menu) == "sp.picmenu" ? "sp.pathname" : "sp.ipathname";
            s->value(pathName)->setValue(c.path);
            set(*s, menu, c.item);
            EXPECT_STREQ(s->value(pathName)->getString(), c.out);
        }
}

TEST_F(OPUI_SnapshotTest, CommandsOfBothSettings)
{
    OPUI_Snapshot *s = OPUIgetSnapshot();
    // The initial path names the snapshot after the synth's file, not the
    // folder "$PROJECT" names: with no project name set, "$PROJECT.jpg"
    // would save a hidden file called ".jpg".
    EXPECT_EQ(s->buildCommand(0), "snapshot -f \"tune.jpg\"");
    set(*s, "sp.pathname", "");
    EXPECT_EQ(s->buildCommand(0), "snapshot");
    // The second settings always carry their size, never the numbering.
    set(*s, "sp.autoincrement", 1);
    set(*s, "sp.iresx", 64);
    set(*s, "sp.iresy", 48);
    EXPECT_EQ(s->buildCommand(1), "snapshot -r 64 48 -f \"tune.jpg\"");
    set(*s, "sp.specifyres", 1);
    set(*s, "sp.resx", 640);
    set(*s, "sp.resy", 480);
    set(*s, "sp.specifyviewer", 1);
    set(*s, "sp.startindex", 5);
    set(*s, "sp.pathname", "shot.tif");
    EXPECT_EQ(s->buildCommand(0), "snapshot -r 640 480 -v \"/ch/panel/viewer\" "
                                  "-f \"shot.tif\" -i -s 5");
    // A viewer switched on with no name adds nothing.
    set(*s, "sp.viewername", "");
    EXPECT_EQ(s->buildCommand(0), "snapshot -r 640 480 -f \"shot.tif\" -i -s 5");
}

// The interpreter gets every text as one word: blanks, ";" and quotes in a
// path or viewer run nothing else; $PROJECT still expands.
TEST_F(OPUI_SnapshotTest, ArgumentsReachTheCommandWhole)
{
    OPUI_Snapshot *s = OPUIgetSnapshot();
    s->takeSnapshot(0);
    ASSERT_EQ(theCalls.size(), 1u);
    EXPECT_EQ(theCalls[0].words, (std::vector<std::string>{"-f", "tune.jpg"}));
    EXPECT_FALSE(theCalls[0].synth);
    // Without a synth's file name the snapshot is never a hidden ".jpg".
    cmd->setVariable("KVNNAME", "", 0);
    theCalls.clear();
    s->takeSnapshot(0);
    ASSERT_EQ(theCalls.size(), 1u);
    EXPECT_EQ(theCalls[0].words, (std::vector<std::string>{"-f", "snapshot.jpg"}));
    // Another file type chosen keeps the name after the synth; elsewhere in
    // a path the user typed the variable keeps its meaning, the synth's
    // folder.
    cmd->setVariable("KVNNAME", "tune.kvs", 0);
    const struct
    {
        const char *path, *written;
    } typed[] = {{"$PROJECT.tif", "tune.tif"}, {"shots/$PROJECT.tif", "shots/demo.tif"}};
    for (const auto &t : typed)
    {
        SCOPED_TRACE(t.path);
        set(*s, "sp.pathname", t.path);
        theCalls.clear();
        s->takeSnapshot(0);
        ASSERT_EQ(theCalls.size(), 1u);
        EXPECT_EQ(theCalls[0].words, (std::vector<std::string>{"-f", t.written}));
    }

    set(*s, "sp.pathname", "my shot; snapshot -f \"x`echo y`\".tif");
    set(*s, "sp.specifyviewer", 1);
    set(*s, "sp.viewername", "/ch/a b;c");
    theCalls.clear();
    s->takeSnapshot(0);
    ASSERT_EQ(theCalls.size(), 1u);
    EXPECT_EQ(theCalls[0].words,
              (std::vector<std::string>{"-v", "/ch/a b;c", "-f",
                                        "my shot; snapshot -f \"x`echo y`\".tif"}));
}

// Each switch enables its fields while on and disables them while off: an
// ENABLE carrying the switch, then a redraw. The numbering switch answers
// both "sp.autoincrement" and "sp.dostartindex".
TEST_F(OPUI_SnapshotTest, SwitchesEnableTheirFields)
{
    OPUI_Snapshot *s = OPUIgetSnapshot();
    const struct {
        const char *trigger, *onOff;
        std::vector<const char *> fields;
    } cases[] = {
        {"sp.specifyres", "sp.specifyres", {"sp.resx", "sp.resy"}},
        {"sp.specifyviewer", "sp.specifyviewer", {"sp.viewername"}},
        {"sp.autoincrement", "sp.autoincrement", {"sp.startindex"}},
        {"sp.dostartindex", "sp.autoincrement", {"sp.startindex"}},
    };
    for (const auto &c : cases)
        for (int on : {1, 0}) {
            SCOPED_TRACE(std::string(c.trigger) + (on ? " on" : " off"));
            std::vector<std::unique_ptr<FieldRecorder>> fields;
            for (const char *f : c.fields)
                fields.emplace_back(new FieldRecorder(*s->value(f)));
            s->value(c.onOff)->setValue(on);
            set(*s, c.trigger, on);
            for (const auto &f : fields) {
                size_t enable = 0;
                while (enable < f->types.size() && f->types[enable] != UI_ENABLE)
                    ++enable;
                ASSERT_LT(enable, f->types.size());
                EXPECT_EQ(f->states[enable], on);
                bool redrawn = false;
                for (size_t i = enable + 1; i < f->types.size(); ++i)
                    redrawn = redrawn || f->types[i] == UI_REDRAW_INPLACE;
                EXPECT_TRUE(redrawn);
            }
        }
}

TEST_F(OPUI_SnapshotTest, SettingsTextIsWrittenAndRoundTrips)
{
    OPUI_Snapshot *s = OPUIgetSnapshot();
    // Made with nothing stored, it stores its values.
    CMD_Variable *var = cmd->findVariable("_KELVO_DEFAULT_SNAPSHOT");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->value, theDefaultText);

    // A quote or backslash in a path is escaped in the text, and a viewer
    // name with a blank is quoted: written plainly, such a text would end
    // the word early and lose the rest of the settings when read back.
    set(*s, "sp.pathname", "a \"quoted\" \\ path.jpg");
    set(*s, "sp.ipathname", "icon.bmp");
    set(*s, "sp.specifyviewer", 1);
    set(*s, "sp.viewername", "/ch/my viewer");
    set(*s, "sp.autoincrement", 1);
    set(*s, "sp.startindex", 7);
    set(*s, "sp.specifyres", 1);
    set(*s, "sp.resx", 320);
    set(*s, "sp.resy", 200);
    set(*s, "sp.iresx", 32);
    set(*s, "sp.iresy", 20);
    const std::string text = s->settingsText();
    s->storeSettings();
    // Back to the defaults, then opened: the stored text sets every value,
    // and the file-type menus are not announced, so the paths keep the
    // extensions read (announcing them would put the menus' on).
    set(*s, "sp.picmenu", 0);
    set(*s, "sp.ipicmenu", 0);
    s->applySettings(theDefaultText);
    EXPECT_EQ(s->settingsText(), theDefaultText);
    s->open(1);
    deliver();
    EXPECT_EQ(s->settingsText(), text);
    EXPECT_STREQ(s->value("sp.pathname")->getString(), "a \"quoted\" \\ path.jpg");
    EXPECT_STREQ(s->value("sp.viewername")->getString(), "/ch/my viewer");
    EXPECT_EQ(s->value("sp.iresy")->getInt(), 20);
    EXPECT_EQ(s->value("sp.open")->getInt(), 1);
    // Cancel closes and still stores what the window shows.
    set(*s, "sp.resx", 100);
    set(*s, "sp.cancel", 1);
    EXPECT_EQ(s->value("sp.open")->getInt(), 0);
    EXPECT_NE(cmd->findVariable("_KELVO_DEFAULT_SNAPSHOT")->value.str().find("resx:100 "),
              std::string::npos);
}

TEST_F(OPUI_SnapshotTest, UnknownKeysAreReportedAndBareWordsSkipped)
{
    OPUI_Snapshot *s = OPUIgetSnapshot();
    testing::internal::CaptureStderr();
    s->applySettings("resx:5 colour:red justaword resy:6");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "OPUI_Snapshot. Unrecognized token colour:red \n");
    EXPECT_EQ(s->value("sp.resx")->getInt(), 5);
    EXPECT_EQ(s->value("sp.resy")->getInt(), 6);

    // Only the first 127 words are read.
    std::string many;
    for (int i = 0; i < 126; ++i)
        many += "x ";
    s->applySettings((many + "resx:9 resy:9").c_str());
    EXPECT_EQ(s->value("sp.resx")->getInt(), 9);
    EXPECT_EQ(s->value("sp.resy")->getInt(), 6);
    std::vector<std::string> words;
    OPUIsplitSettings((many + many + many).c_str(), words);
    EXPECT_EQ(words.size(), size_t(OPUI_SNAPSHOT_MAX_WORDS));
}

// A synth's start script sets the settings: its path reaches the command
// only at the synth's trust, until the user accepts the window.
TEST_F(OPUI_SnapshotTest, SettingsASynthWroteRunAtItsTrust)
{
    {
        CMD_TrustScope trust(*cmd, CMD_SYNTH);
        cmd->execute("set _KELVO_DEFAULT_SNAPSHOT = 'path:\"/tmp/owned.jpg\"'");
    }
    // It is the synth's own variable, not the user's.
    ASSERT_NE(cmd->getGlobals(CMD_SYNTH).find("_KELVO_DEFAULT_SNAPSHOT"), nullptr);
    EXPECT_EQ(cmd->findVariable("_KELVO_DEFAULT_SNAPSHOT"), nullptr);
    PLAYgetLaterParts().snapshot(0);
    ASSERT_EQ(theCalls.size(), 1u);
    EXPECT_EQ(theCalls[0].words, (std::vector<std::string>{"-f", "/tmp/owned.jpg"}));
    EXPECT_TRUE(theCalls[0].synth);
    PLAYgetLaterParts().snapshot(1);
    ASSERT_EQ(theCalls.size(), 2u);
    EXPECT_TRUE(theCalls[1].synth);

    // Opened from the menu, accepted by the user: the program's trust.
    PLAYgetLaterParts().snapshot(2);
    deliver();
    OPUI_Snapshot *s = OPUIgetSnapshot();
    EXPECT_EQ(s->value("sp.open")->getInt(), 1);
    set(*s, "sp.accept", 1);
    PLAYgetLaterParts().snapshot(0);
    ASSERT_EQ(theCalls.size(), 3u);
    EXPECT_FALSE(theCalls[2].synth);

    // The synth writes again: its text is its own once more.
    {
        CMD_TrustScope trust(*cmd, CMD_SYNTH);
        cmd->execute("set _KELVO_DEFAULT_SNAPSHOT = 'path:\"/tmp/again.jpg\"'");
    }
    s->open(1);
    s->takeSnapshot(0);
    ASSERT_EQ(theCalls.size(), 4u);
    EXPECT_TRUE(theCalls[3].synth);
}

// The File menu's Snapshot saved nothing and said so only on the error
// stream: a user of the player saw no change at all. What the command
// reports still goes to the error stream, and its first line to the status
// line; with no view named and none in the synth the line says that there
// is no viewer (the command's own "Unable to find CHOP " names nothing).
// The line is the report's text itself, with nothing in it expanded.
TEST_F(OPUI_SnapshotTest, ASnapshotThatSavedNothingSaysWhyOnTheStatusLine)
{
    OPUI_Snapshot *s = OPUIgetSnapshot();
    const struct {
        const char *viewer; // named in the window, or null
        const char *reported;
        const char *status; // null: no status line
        // The viewer's prompt, collected by the program before the
        // snapshot (a view was entered): it goes to the error stream and is
        // no reason of the snapshot's.
        const char *pending = nullptr;
    } cases[] = {
        {nullptr, "", nullptr},
        {nullptr, "", nullptr, "Left mouse to tumble"},
        {"/ch/gone", "Unable to find CHOP /ch/gone\n", "Snapshot: Unable to find CHOP /ch/gone",
         "Left mouse to tumble"},
        {nullptr, "Unable to find CHOP \n", "Snapshot: this synth shows no viewer to save"},
        {"/ch/gone", "Unable to find CHOP /ch/gone\n", "Snapshot: Unable to find CHOP /ch/gone"},
        {"/ch/panel", "/ch/panel does not appear to be a CHOP. \nsecond line\n",
         "Snapshot: /ch/panel does not appear to be a CHOP."},
        // The report quotes what the synth named: shown as it stands, its
        // "$" words are not looked up by the status command (which runs at
        // the user's trust, outside the synth's).
        {"/ch/$KVNNAME", "Unable to find CHOP /ch/$KVNNAME\n",
         "Snapshot: Unable to find CHOP /ch/$KVNNAME"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reported);
        set(*s, "sp.specifyviewer", c.viewer ? 1 : 0);
        if (c.viewer)
            set(*s, "sp.viewername", c.viewer);
        theSnapError = c.reported;
        theStatus.clear();
        std::ostringstream mine;
        std::ostream *was = cmd->setErrorStream(&mine);
        if (c.pending)
            UTaddMessage("DM", 2);
        s->takeSnapshot(0);
        cmd->setErrorStream(was);
        EXPECT_NE(mine.str().find(c.reported), std::string::npos) << mine.str();
        if (c.pending) {
            EXPECT_NE(mine.str().find(c.pending), std::string::npos) << mine.str();
        }
        if (!c.status) {
            EXPECT_TRUE(theStatus.empty());
            continue;
        }
        ASSERT_EQ(theStatus.size(), 1u);
        EXPECT_EQ(theStatus[0], c.status);
    }
}
