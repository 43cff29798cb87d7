// Synth information after a load: the title falls back from title to
// author to "Untitled", the Help entries follow the members, the logo
// shows three seconds only the first time a synth loads, the usage
// document opens as a file of a generated name in the synth's scratch
// folder, texts reach the desktop opener as one argument, and the version
// check compares the versions byte by byte, warns, and on Yes opens the
// download page and quits. Nothing here reaches the network.
#include "app/PLAY_SynthInfo.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_Node.h"
#include "si/SI_Confirm.h"
#include "render/RE_Window.h"
#include "tests/app/PLAY_PlayerFixture.h"
#include "tests/support/KvXWindow.h"
#include "ui/NT_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A 2 x 2 picture as a 24-bit BMP file.
std::string smallBmp()
{
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; i++)
            s[size_t(i)] = char((v >> (8 * i)) & 0xff);
        return s;
    };
    const uint32_t rowBytes = 8, dataBytes = rowBytes * 2;
    std::string b = "BM" + le32(54 + dataBytes) + le32(0) + le32(54);
    b += le32(40) + le32(2) + le32(2);
    b += std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(dataBytes);
    b += le32(2835) + le32(2835) + le32(0) + le32(0);
    b += std::string(dataBytes, '\x7f');
    return b;
}

// The logo's one-shot timer on a clock the test moves.
struct FakeTimer {
    UI_Object *target = nullptr;
    UI_EventMethod handler = nullptr;
    int ms = 0;
    int starts = 0;
    static FakeTimer &get()
    {
        static FakeTimer t;
        return t;
    }
    static void run(UI_Object *target, int ms, UI_EventMethod handler)
    {
        FakeTimer &t = get();
        if (ms <= 0) {
            if (t.target == target)
                t = FakeTimer{nullptr, nullptr, 0, t.starts};
            return;
        }
        t.target = target;
        t.handler = handler;
        t.ms = ms;
        t.starts++;
    }
    static void fire()
    {
        FakeTimer &t = get();
        if (t.target && t.handler) {
            UI_Object *target = t.target;
            UI_EventMethod handler = t.handler;
            t.target = nullptr;
            (target->*handler)(nullptr);
        }
    }
};

} // namespace

TEST(PLAY_SynthInfoTextTest, VersionsCompareByteByByte)
{
    // "015" sorting before the synth's text, byte by byte, is what makes a
    // synth newer: "1", "9" and "15" sort after "015" although their digits
    // count less, "0150" after it as a longer text with the same start.
    const struct {
        const char *synth;
        int newer;
    } cases[] = {{"016", 1}, {"1", 1},    {"0150", 1}, {"9", 1},
                 {"15", 1},  {"016b", 1}, {"015", 0},  {"014", 0},
                 {"01", 0},  {"", 0},     {"0149", 0}, {"00016", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.synth);
        EXPECT_EQ(PLAYversionIsNewer(PLAY_VERSION, c.synth), c.newer);
    }
}

// The members are the synth's and fill one-line places, the title bar and
// the Help menu: a line end or an escape would break them, and a text of
// any length would be laid out again at every redraw.
TEST(PLAY_SynthInfoTextTest, MemberTextsAreBoundedWithoutControlCharacters)
{
    EXPECT_EQ(PLAYinfoText("Ti\x01tle\r\n\x1b[31m\x7f"), "Title[31m");
    EXPECT_EQ(PLAYinfoText(std::string(1000, 'a')).size(), PLAY_MAX_INFO_TEXT);
    // A two-byte character across the bound is left out whole.
    std::string accents = std::string(PLAY_MAX_INFO_TEXT - 1, 'a') + "\xc3\xa9z";
    EXPECT_EQ(PLAYinfoText(accents), std::string(PLAY_MAX_INFO_TEXT - 1, 'a'));
}

class PLAY_SynthInfoTest : public kvtest::PlayerFixture
{
protected:
    void SetUp() override
    {
        kvtest::PlayerFixture::SetUp();
        if (IsSkipped())
            return;
        FakeTimer::get() = FakeTimer();
        // The desktop opener is a stub that records its arguments.
        bin = work.path() + "/bin";
        mkdir(bin.c_str(), 0755);
        opened = work.file("opened.txt");
        const std::string stub = bin + "/xdg-open";
        ASSERT_TRUE(kvtest::writeFile(
            stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " +
                      opened + "\n"));
        chmod(stub.c_str(), 0755);
        const char *path = getenv("PATH");
        setTestEnv("PATH", bin + ":" + (path ? path : ""));
    }
    void prepare(PLAY_Application &p) override { p.setLogoTimer(FakeTimer::run); }
    std::string synth(const char *name, const AP_Members &members,
                      const AP_Members &data = {})
    {
        // The default synth's start script writes the status line (the
        // title): this one writes nothing.
        const std::string path = work.file(name);
        AP_Members all = {{"startscript", "\n"}};
        all.insert(all.end(), members.begin(), members.end());
        kvtest::writePlayerSynth(path, all, data);
        return path;
    }
    // The arguments the stub opener was given, waiting for it a while.
    std::vector<std::string> openedArgs(size_t want)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 100; i++) {
            lines.clear();
            std::string text;
            if (kvtest::readFile(opened, text)) {
                std::istringstream in(text);
                for (std::string l; std::getline(in, l);)
                    lines.push_back(l);
            }
            if (lines.size() >= want)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }
    int enabled(const char *gadget)
    {
        auto *f = dynamic_cast<UI_Feel *>(player->getObjectSymbol(gadget));
        return f ? f->isEnabled() : -1;
    }
    std::string info(int i) { return player->infoValue(i).getString(); }
    int quitting() { return queue->getTimeoutState() == UI_TIMEOUT_SHUT_DOWN; }

    std::string bin, opened;
};

TEST_F(PLAY_SynthInfoTest, TitleAndHelpEntriesFollowTheMembers)
{
    start({"kelvoplayer"});
    const struct {
        const char *file;
        AP_Members members;
        const char *title;
    } cases[] = {
        {"both.kvs",
         {{"title", "Night\x01 Drive\n"},
          {"author", "Ann"},
          {"version", "014"},
          {"email", "ann@example.org"},
          {"website", "https://example.org/ann"}},
         "Night Drive"},
        {"author.kvs", {{"author", "Bo"}}, "Bo"},
        // A title member that exists gives the title, empty or not.
        {"emptytitle.kvs", {{"title", ""}, {"author", "Cy"}}, ""},
        {"none.kvs", {}, "Untitled"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        load(synth(c.file, c.members));
        EXPECT_STREQ(player->titleValue().getString(), c.title);
        auto member = [&](const char *name) -> std::string {
            for (const auto &m : c.members)
                if (m.first == name)
                    return PLAYinfoText(m.second);
            return "";
        };
        EXPECT_EQ(info(0), member("version"));
        EXPECT_EQ(info(2), member("author"));
        EXPECT_EQ(info(3), member("email"));
        EXPECT_EQ(info(4), member("website"));
        EXPECT_EQ(enabled("enable.author"), member("author").empty() ? 0 : 1);
        EXPECT_EQ(enabled("enable.email"), member("email").empty() ? 0 : 1);
        EXPECT_EQ(enabled("enable.web"), member("website").empty() ? 0 : 1);
        EXPECT_EQ(enabled("enable.usage"), 0);
        EXPECT_EQ(enabled("enable.logo"), 0);
        EXPECT_EQ(player->getVersionBox(), nullptr);
    }
    // Start-up filled this part's hooks: none is reported inert.
    for (const std::string &line : APcheckHooks().inert())
        for (const char *hook : {"(refreshSynthInfo)", "(checkVersion)"})
            EXPECT_EQ(line.find(hook), std::string::npos) << line;
}

// The title bar shows the title of the synth loaded last, not the status
// line the synth before it wrote there: read from the screen, it is what
// the title gadget draws when asked to.
TEST_F(PLAY_SynthInfoTest, TheTitleBarShowsTheNewSynthsTitle)
{
    std::unique_ptr<Display, int (*)(Display *)> display(
        XOpenDisplay(x->display().c_str()), XCloseDisplay);
    Display *d = display.get();
    ASSERT_NE(d, nullptr);
    start({"kelvoplayer",
           synth("said.kvs", {{"startscript", "status said by the first synth\n"}})});
    auto *window = dynamic_cast<NT_Window *>(player->getWindow());
    ASSERT_TRUE(window && window->getRenderWindow());
    auto *title = dynamic_cast<UI_Feel *>(player->getObjectSymbol("titletext"));
    ASSERT_NE(title, nullptr);
    // The title gadget's pixels, its place taken from the window's bottom
    // left.
    auto strip = [&] {
        int px = 0, py = 0;
        for (UI_Feel *f = title; f && !dynamic_cast<UI_Window *>(f); f = f->getParentFeel()) {
            px += f->getX();
            py += f->getY();
        }
        std::vector<unsigned char> rgb;
        kvtest::grabPixels(d, Window(window->getRenderWindow()->getDC()), px,
                           window->getHeight() - py - title->getHeight(),
                           title->getWidth(), title->getHeight(), rgb);
        return rgb;
    };
    std::vector<unsigned char> said;
    auto drawnSome = [&] {
        pump(2);
        said = strip();
        return std::count(said.begin(), said.end(), said.empty() ? 0 : said[0]) !=
               std::ptrdiff_t(said.size());
    };
    ASSERT_TRUE(kvtest::waitUntil(drawnSome, 10000));
    load(synth("titled.kvs", {{"title", "Night Drive"}}));
    pump(4);
    const std::vector<unsigned char> shown = strip();
    ASSERT_STREQ(player->titleValue().getString(), "Night Drive");
    title->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    pump(4);
    const std::vector<unsigned char> drawn = strip();
    ASSERT_FALSE(drawn.empty());
    EXPECT_NE(drawn, said);
    EXPECT_TRUE(shown == drawn) << "the title bar still shows what the first synth said";
}

// The date entry shows the save time the synth's project set among its
// own variables (its ".variables" script).
TEST_F(PLAY_SynthInfoTest, TheDateIsTheSaveTimeTheSynthSet)
{
    start({"kelvoplayer"});
    namespace fs = std::filesystem;
    const fs::path folder = work.path() + "/dated";
    fs::copy(kvtest::sourceDir() + "/data/synths/default", folder, fs::copy_options::recursive);
    std::ofstream(folder / "kvs" / ".variables", std::ios::app)
        << "set -g _KVN_SAVETIME = 'Fri Jan  1 2027'\n";
    AP_Members members;
    std::string why, bytes;
    ASSERT_TRUE(APreadSynthFolder(folder.string(), members, why)) << why;
    const std::string path = work.file("dated.kvs");
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, path + ".tmp", bytes, {}));
    ASSERT_TRUE(kvtest::writeFile(path, bytes));
    load(path);
    EXPECT_EQ(info(1), "Fri Jan  1 2027");
}

// A synth folder's setting files travel with it: packed as the gallery
// packs, the synth shows its title and Help entries, offers its usage
// document, checks its version and names its full-screen panel.
TEST_F(PLAY_SynthInfoTest, APackedSynthFolderCarriesItsSettings)
{
    AP_Members members;
    std::string why, bytes;
    ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/tests/app/synths/info",
                                  members, why))
        << why;
    const std::string path = work.file("info.kvs");
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, path + ".tmp", bytes,
                               {{"usage.txt", "slide it\n"}}));
    ASSERT_TRUE(kvtest::writeFile(path, bytes));
    start({"kelvoplayer"});
    load(path);
    EXPECT_STREQ(player->titleValue().getString(), "Slider Study");
    EXPECT_EQ(info(0), "016");
    EXPECT_EQ(info(2), "Ann Example");
    EXPECT_EQ(info(3), "ann@example.org");
    EXPECT_EQ(info(4), "https://example.org/ann");
    for (const char *gadget : {"enable.usage", "enable.author", "enable.email",
                               "enable.web"}) {
        SCOPED_TRACE(gadget);
        EXPECT_EQ(enabled(gadget), 1);
    }
    EXPECT_NE(player->getVersionBox(), nullptr);
    OP_Node *fs = player->getFullScreenPanelOp();
    ASSERT_NE(fs, nullptr);
    UT_String fsPath;
    fs->getFullPath(fsPath);
    EXPECT_STREQ(fsPath.buffer(), "/ch/panel/s1");
}

// Help: Website sends 4 to the infoRequest value: the synth's
// website opens with the desktop's opener, as one argument; another value
// opens nothing.
TEST_F(PLAY_SynthInfoTest, TheWebsiteEntryOpensTheSynthsWebsite)
{
    start({"kelvoplayer"});
    load(synth("web.kvs", {{"website", "https://example.org/a b?x=\"1\"&y=$HOME"}}));
    UI_Value *request = player->getValueSymbol("infoRequest", 0);
    ASSERT_NE(request, nullptr);
    for (int code : {3, 4}) {
        request->setValue(code);
        request->changed(nullptr);
        pump(2);
    }
    EXPECT_EQ(openedArgs(1),
              std::vector<std::string>{"https://example.org/a b?x=\"1\"&y=$HOME"});
}

// A website that is no web address opens nothing: a synth may write a
// launcher into its scratch folder and name it as its website. The status
// line says why.
TEST_F(PLAY_SynthInfoTest, AWebsiteThatIsNoWebAddressIsNotOpened)
{
    start({"kelvoplayer"});
    for (const char *site : {"/tmp/kelvo-scratch/run.desktop", "file:///tmp/run.desktop",
                             "javascript:alert(1)", "https://"}) {
        SCOPED_TRACE(site);
        load(synth("bad.kvs", {{"website", site}}));
        UI_Value *request = player->getValueSymbol("infoRequest", 0);
        ASSERT_NE(request, nullptr);
        request->setValue(4);
        request->changed(nullptr);
        pump(2);
        EXPECT_TRUE(openedArgs(0).empty());
        const char *status = player->getStatusText();
        EXPECT_NE(std::string(status ? status : "").find("is not a web address"),
                  std::string::npos);
    }
}

// The Help menu's entries are wide enough for the texts they show once a
// synth loaded: each entry's width holds its look's text whole (an entry
// kept the width of its empty text and cut the member's text off).
TEST_F(PLAY_SynthInfoTest, HelpEntriesHoldTheSynthsTexts)
{
    start({"kelvoplayer"});
    auto *menu = dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.helpmenu"));
    ASSERT_NE(menu, nullptr);
    // Laid out once with the empty texts, as the menu opened before.
    menu->layout(render.get());
    load(synth("both.kvs", {{"author", "Annabel Longname-Smith"},
                            {"version", "014"},
                            {"email", "annabel.longname@example.org"},
                            {"website", "https://example.org/annabel/synths"}}));
    menu->layout(render.get());
    int texts = 0;
    for (int i = 0; i < menu->getChildCount(); i++) {
        UI_Feel *entry = menu->getChild(i);
        auto *text = dynamic_cast<UI_Text *>(entry->getLook());
        if (!text || !text->getValue())
            continue;
        SCOPED_TRACE(text->getText());
        float w = 0, h = 0;
        text->getPreferredSize(render.get(), &w, &h);
        EXPECT_GE(entry->getUnitWidth() + 1e-4f, w);
        texts++;
    }
    EXPECT_EQ(texts, 5);
}

TEST_F(PLAY_SynthInfoTest, TheLogoShowsThreeSecondsOnlyTheFirstTime)
{
    start({"kelvoplayer"});
    const AP_Members picture = {{"logo.bmp", smallBmp()}};
    const std::string a = synth("a.kvs", {{"logo", "logo.bmp"}}, picture);
    const std::string b = synth("b.kvs", {{"logo", "logo.bmp"}}, picture);
    UI_Value &view = player->viewLogoValue();

    load(a);
    EXPECT_EQ(view.getInt(), 1) << loadMessages;
    EXPECT_EQ(enabled("enable.logo"), 1);
    EXPECT_EQ(FakeTimer::get().ms, PLAY_LOGO_MS);
    FakeTimer::fire();
    EXPECT_EQ(view.getInt(), 0);

    // Loaded again: no logo, though the picture loads.
    load(a);
    EXPECT_EQ(view.getInt(), 0);
    EXPECT_EQ(enabled("enable.logo"), 1);

    // Another synth within the three seconds replaces the pending timer.
    load(b);
    EXPECT_EQ(view.getInt(), 1) << loadMessages;
    const int starts = FakeTimer::get().starts;
    const std::string c = synth("c.kvs", {{"logo", "logo.bmp"}}, picture);
    load(c);
    EXPECT_EQ(FakeTimer::get().starts, starts + 1);
    EXPECT_EQ(view.getInt(), 1);
    FakeTimer::fire();
    EXPECT_EQ(view.getInt(), 0);
    EXPECT_EQ(FakeTimer::get().target, nullptr);

    // A logo that names no picture shows nothing and starts no timer.
    load(synth("d.kvs", {{"logo", "missing.bmp"}}));
    EXPECT_EQ(view.getInt(), 0);
    EXPECT_EQ(enabled("enable.logo"), 0);
    EXPECT_EQ(FakeTimer::get().target, nullptr);
}

TEST_F(PLAY_SynthInfoTest, UsageDocumentsOpenFromTheScratchFolder)
{
    start({"kelvoplayer"});
    load(synth("u.kvs", {{"usagefile", "guide.txt"}},
               {{"guide.txt", "how to play\n"}}));
    EXPECT_EQ(enabled("enable.usage"), 1);
    EXPECT_EQ(player->showUsage(1), 1);
    std::vector<std::string> args = openedArgs(1);
    ASSERT_EQ(args.size(), 1u);
    const std::string scratch = player->getCommands()->getSynthScratchDir();
    ASSERT_FALSE(scratch.empty());
    EXPECT_EQ(args[0].rfind(scratch + "/usage_", 0), 0u) << args[0];
    EXPECT_EQ(args[0].substr(args[0].size() - 4), ".txt");
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(args[0], bytes));
    EXPECT_EQ(bytes, "how to play\n");
    // Asked again, the member is not extracted a second time: the same
    // file opens.
    ASSERT_TRUE(kvtest::writeFile(opened, ""));
    EXPECT_EQ(player->showUsage(1), 1);
    EXPECT_EQ(openedArgs(1), args);

    // A name that is no member goes to the opener only as a web address,
    // as one argument, as is: no variable expanded, no word split.
    ASSERT_TRUE(kvtest::writeFile(opened, ""));
    load(synth("v.kvs", {{"usagefile", "https://example.org/my $HOME \"doc\" `x`.txt"}}));
    EXPECT_EQ(player->showUsage(1), 1);
    args = openedArgs(1);
    EXPECT_EQ(args, std::vector<std::string>{"https://example.org/my $HOME \"doc\" `x`.txt"});

    // Any other name that is no member opens nothing, not even a file of
    // the disk the synth wrote into its scratch folder; the status line
    // says why.
    for (const char *name : {"my $HOME \"doc\" `x`.txt", "/tmp/kelvo-scratch/run.desktop",
                             "file:///tmp/run.desktop", "--help"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(kvtest::writeFile(opened, ""));
        load(synth("x.kvs", {{"usagefile", name}}));
        EXPECT_EQ(player->showUsage(1), 1);
        EXPECT_TRUE(openedArgs(0).empty());
        const char *status = player->getStatusText();
        EXPECT_NE(std::string(status ? status : "").find("is not in its archive"),
                  std::string::npos);
    }

    // A member that exists enables the entry, though the name it holds is
    // empty.
    load(synth("e.kvs", {{"usagefile", ""}}));
    EXPECT_EQ(player->showUsage(0), 1);
    EXPECT_EQ(enabled("enable.usage"), 1);

    // Without the member nothing is shown; the Help entry is disabled.
    load(synth("w.kvs", {}));
    EXPECT_EQ(player->showUsage(1), 0);
    EXPECT_EQ(enabled("enable.usage"), 0);
}

TEST_F(PLAY_SynthInfoTest, ANewerSynthOffersTheDownloadPage)
{
    start({"kelvoplayer"});
    load(synth("new.kvs", {{"version", "016"}}));
    auto *box = dynamic_cast<SI_Confirm *>(player->getVersionBox());
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->getTitle(), "Warning");
    EXPECT_EQ(box->getButtonCount(), 2);
    const std::string message = box->getMessage();
    EXPECT_NE(message.find("is version 016."), std::string::npos) << message;
    EXPECT_NE(message.find("only version 015."), std::string::npos) << message;

    if (getenv("KV_SYNTHINFO_ANSWER_NO")) {
        // No: nothing happens.
        player->versionAnswerValue().setValue(1);
        player->versionAnswerValue().changed(nullptr);
        pump(3);
        EXPECT_FALSE(quitting());
        EXPECT_TRUE(openedArgs(0).empty());
        return;
    }
    // Yes: the download page opens and the player quits.
    player->versionAnswerValue().setValue(0);
    player->versionAnswerValue().changed(nullptr);
    pump(3);
    EXPECT_TRUE(quitting());
    EXPECT_EQ(openedArgs(1),
              std::vector<std::string>{"https://kelvo.example/download"});
}

// Start, load, the check and No, run again under strace and without any
// network: no connection leaves for the network and the run passes.
TEST_F(PLAY_SynthInfoTest, TheVersionCheckReachesNoNetwork)
{
    if (getenv("KV_SYNTHINFO_ANSWER_NO"))
        GTEST_SKIP() << "inner run";
    const std::string self = "/proc/self/exe";
    const std::string filter =
        " --gtest_filter=PLAY_SynthInfoTest.ANewerSynthOffersTheDownloadPage";
    char exe[4096];
    const ssize_t n = readlink(self.c_str(), exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    const std::string run =
        std::string("KV_SYNTHINFO_ANSWER_NO=1 ") + exe + filter;
    if (kvtest::haveProgram("strace")) {
        const std::string log = work.file("strace.log");
        std::string out;
        const int rc = kvtest::runCommand(
            "strace -f -qq -e trace=connect,sendto -o " + log + " env " + run +
                " 2>&1",
            &out);
        if (rc == 0 || out.find("PASSED") != std::string::npos) {
            EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
            std::string calls;
            ASSERT_TRUE(kvtest::readFile(log, calls));
            EXPECT_EQ(calls.find("AF_INET"), std::string::npos) << calls;
        }
    }
    std::string probe;
    if (kvtest::runCommand("unshare -rn true 2>&1", &probe) == 0) {
        std::string out;
        EXPECT_EQ(kvtest::runCommand("unshare -rn env " + run + " 2>&1", &out), 0)
            << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    }
}
