// The control embedded in a window of a private X server, downloading from
// a loopback web server (kelvoctl_server.py) and starting the stand-in
// player (fake_player.py).

#include "plugins/activex/KC_Download.h"
#include "plugins/activex/KelvoCtl.h"

#include "sys/SYS_File.h"
#include "sys/SYS_Process.h"
#include "util/UT_Env.h"
#include "util/UT_ShellIntegration.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <signal.h>
#include <sys/stat.h>
#include <curl/curl.h>
#include <dirent.h>
#include <map>
#include <stdio.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"

namespace {

// Makes test data whose bytes depend on their position: 7, 138, 13 and so on. As 131 is odd, all
// 256 byte values occur before the pattern repeats, zero and newline included, so shifted, cut or
// text-converted data no longer compares equal.
std::string payload(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = char((i * 131 + 7) & 0xff);
    return s;
}

// Gives each test its own X server, scratch folder, web server and host window. SetUp points the
// environment and the key store at them before a control exists, and TearDown undoes this even if
// SetUp stopped half way.
class KelvoCtlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Without an X server the test is skipped. gtest still calls TearDown then, which is why
        // server starts at -1 and dpy at null.
        if (!x.ok())
            GTEST_SKIP() << x.why();
        for (const char *v : kVars) {
            const char *old = UTgetEnv(v);
            // The one character string "\x01" stands for a variable that was not set, so that
            // TearDown can tell it from one set to an empty string.
            saved[v] = old ? old : std::string("\x01");
        }
        UTsetEnv("HOME", scratch.path().c_str());
        UTsetEnv("XDG_DATA_HOME", scratch.file("data").c_str());
        UTsetEnv("XDG_CONFIG_HOME", scratch.file("config").c_str());
        UTsetEnv("KELVO_TEMP_DIR", scratch.file("tmp").c_str());
        UTsetEnv("KV_FAKE_PLAYER_OUT", scratch.file("out").c_str());
        SYSmkdir(scratch.file("tmp").c_str());
        SYSmkdir(scratch.file("out").c_str());
        SYSmkdir(scratch.file("www").c_str());
        // Called after KELVO_TEMP_DIR has changed, and again in TearDown once the old value is
        // back, so that no folder chosen under another value stays in use.
        PLUGresetTempFolder();
        std::string player =
            kvtest::sourceDir() + "/tests/plugins/fake_player.py";
        // The control finds its player through this value, so by default the tests start the
        // script. Tests about a missing or differently installed player overwrite or remove it.
        UTsetMachineRegistryString("Vostrelian", "common", "installPath",
                                   player.c_str());
        // The content of synth.kvs is kept in a member so that a test can compare it with the copy
        // the player made. slow.kvs is used by the tests that break off in mid-download.
        bytes = payload(300000);
        ASSERT_TRUE(kvtest::writeFile(scratch.file("www/synth.kvs"), bytes));
        ASSERT_TRUE(kvtest::writeFile(scratch.file("www/slow.kvs"),
                                      payload(200000)));
        // A failed ASSERT inside startServer returns only from that function and SetUp runs on,
        // but gtest does not run the test body after a fatal failure.
        startServer();
        dpy = XOpenDisplay(x.display().c_str());
        ASSERT_NE(dpy, nullptr);
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 200,
                                   0, 0, 0xffffff);
        XMapWindow(dpy, host);
        // createWindow() gets only the window's id, not this connection. XSync waits until the
        // server has carried out the requests, so the id is valid for other clients too.
        XSync(dpy, False);
    }
    void TearDown() override
    {
        // Killing alone would leave a zombie; the wait collects the process.
        if (server > 0) {
            SYSkillProcess(server);
            int code;
            SYSwaitProcess(server, &code);
        }
        if (dpy)
            XCloseDisplay(dpy);
        for (auto &kv : saved) {
            if (kv.second == "\x01")
                UTunsetEnv(kv.first.c_str());
            else
                UTsetEnv(kv.first.c_str(), kv.second.c_str());
        }
        PLUGresetTempFolder();
    }

    // Starts the web server and learns its port. The script writes the port to its standard
    // output, which is a pipe here, and the base address for all downloads is built from it.
    void startServer()
    {
        int fds[2];
        ASSERT_EQ(SYScreatePipe(fds), 0);
        std::string script =
            kvtest::sourceDir() + "/tests/plugins/kelvoctl_server.py";
        std::string www = scratch.file("www");
        char *argv[] = {const_cast<char *>("/usr/bin/python3"), &script[0],
                        &www[0], nullptr};
        SYS_SpawnOptions o;
        o.stdoutFd = fds[1];
        server = SYSspawn(argv, o);
        // The parent's copy of the write end has to be closed. Otherwise, if the script died
        // before writing, the read below would wait for an end of file that never comes.
        SYScloseDataFile(fds[1]);
        ASSERT_GT(server, 0);
        char buf[32] = {};
        // Six bytes are enough for the longest port number, five digits, and its newline. The line
        // ending is stripped below so that paths can be appended to base.
        long long n = SYSreadDataFile(fds[0], buf, 6);
        SYScloseDataFile(fds[0]);
        ASSERT_GT(n, 0);
        base = "http://127.0.0.1:" + std::string(buf, size_t(n));
        while (!base.empty() && (base.back() == '\n' || base.back() == '\r'))
            base.pop_back();
    }

    // Runs the control's events until the download has ended (or time
    // runs out); returns the display texts seen, in order.
    std::vector<std::string> runUntilDone(KelvoCtl &ctl, double seconds = 20)
    {
        std::vector<std::string> seen;
        // Each notification adds the current percentage to percents, but those that report only
        // progress add no text. The list returned therefore holds just the status lines.
        ctl.setNotifyHandler([&](int what, const std::string &text) {
            if (what != KC_NOTIFY_PERCENT)
                seen.push_back(text);
            percents.push_back(ctl.getPercent());
        });
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(int(seconds * 1000));
        // Each call handles events for up to 50 ms, so the deadline is checked often. If time runs
        // out the texts seen so far are returned, and it is the caller's check of the last one
        // that fails.
        while (std::chrono::steady_clock::now() < end)
            if (ctl.processEvents(50) == KC_NOTIFY_DONE)
                break;
        return seen;
    }

    std::vector<std::map<std::string, std::string>> reports(size_t want,
                                                            double timeout)
    {
        std::vector<std::map<std::string, std::string>> out;
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(int(timeout * 1000));
        for (;;) {
            // Each pass reads the folder from the start, so the results of the pass before must go
            // or the same run would be counted twice.
            out.clear();
            DIR *d = opendir(scratch.file("out").c_str());
            // A folder that cannot be opened gives no reports instead of a crash: the loop and the
            // closedir() below are both skipped for null.
            while (d) {
                dirent *e = readdir(d);
                if (!e)
                    break;
                std::string n = e->d_name;
                if (n.rfind("run-", 0) != 0)
                    continue;
                std::string text;
                kvtest::readFile(scratch.file("out/" + n), text);
                std::map<std::string, std::string> r;
                size_t pos = 0;
                while (pos < text.size()) {
                    size_t nl = text.find('\n', pos);
                    // For a last line without a newline, nl is npos and the length is a huge
                    // number, which substr() cuts to what is left, so that line is kept.
                    std::string line = text.substr(pos, nl - pos);
                    // The line is split at its first '=' only, so a value such as an argument list
                    // may contain more of them.
                    size_t eq = line.find('=');
                    if (eq != std::string::npos)
                        r[line.substr(0, eq)] = line.substr(eq + 1);
                    pos = nl == std::string::npos ? text.size() : nl + 1;
                }
                out.push_back(r);
            }
            if (d)
                closedir(d);
            if (out.size() >= want || std::chrono::steady_clock::now() > end)
                return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The variables that SetUp saves and TearDown restores. The last two are set by single tests,
    // so a test that sets another variable has to add it here or it will reach the tests that
    // follow.
    static constexpr const char *kVars[] = {
        "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "KELVO_TEMP_DIR",
        "KV_FAKE_PLAYER_OUT", "KV_FAKE_PLAYER_STAY", "KV_FAKE_PLAYER_WINDOW"};
    // Members are destroyed after TearDown, so the display connection is closed while the object
    // for the X server still exists.
    kvtest::XvfbServer x;
    kvtest::ScratchDir scratch;
    std::map<std::string, std::string> saved;
    long server = -1;
    std::string base, bytes;
    Display *dpy = nullptr;
    Window host = 0;
    std::vector<int> percents;
};

// Before C++17 a static constexpr array that is used by reference, as the range loop in SetUp
// does, also needs this definition outside the class.
constexpr const char *KelvoCtlTest::kVars[];

} // namespace

TEST(KC_DownloadTables, StatusResultAndTransferCodes)
{
    // A number below, above or between the known codes gives "?" and not a read outside the table;
    // 0, 25 and -1 cover the edges.
    struct S {
        int code;
        const char *text;
    } statuses[] = {{0, "?"},
                    {1, "Finding Resource"},
                    {5, "Receiving Data"},
                    // The product's texts, misspellings kept.
                    {22, "Verfied Mime Type Available"},
                    {23, "Class Installlocation"},
                    {24, "Decoding"},
                    {25, "?"},
                    {-1, "?"}};
    for (const S &s : statuses) {
        SCOPED_TRACE(s.code);
        EXPECT_STREQ(KCstatusText(s.code), s.text);
    }
    // An unknown code is shown in hexadecimal with eight digits and again as a signed 32-bit
    // number: 0x800C0011 is 2148270097, and less 2^32 that is -2146697199. The blank and newline
    // at the end belong to the text.
    struct R {
        uint32_t code;
        const char *text;
    } results[] = {{0, "Successful"},
                   {0x800C0002, "INVALID_URL"},
                   {0x800C0016, "CANNOT_LOCK_REQUEST"},
                   {0x800C0011, "UNKNOWN ERROR: 0x800c0011 -2146697199 \n"},
                   {1, "UNKNOWN ERROR: 0x00000001 1 \n"}};
    for (const R &r : results) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(KCresultText(r.code), r.text);
    }
    // The result is rounded down and held at 100. The last row would overflow even 64 bits if
    // progress were multiplied by 100 first, and must still give 99, not 100, as one byte is
    // missing.
    struct P {
        uint64_t progress, max;
        int current, percent;
    } percents[] = {{0, 0, 7, 7},           // no total: unchanged
                    {50, 100, 0, 50},
                    {300, 200, 0, 100},     // capped
                    // Past 42 MB a 32-bit product would wrap.
                    {uint64_t(3) << 30, uint64_t(4) << 30, 0, 75},
                    {UINT64_MAX - 1, UINT64_MAX, 0, 99}};
    for (const P &p : percents) {
        SCOPED_TRACE(p.progress);
        EXPECT_EQ(KCpercentOf(p.progress, p.max, p.current), p.percent);
    }
    // A curl error decides the result even when the server had answered 200. If curl reports
    // success the HTTP status decides: 404 and 401 have results of their own, and 500 gives the
    // general failure.
    struct T {
        int error;
        long http;
        uint32_t result;
    } transfers[] = {
        {CURLE_OK, 200, KC_RESULT_OK},
        {CURLE_OK, 500, KC_DOWNLOAD_FAILURE},
        {CURLE_OK, 404, KC_OBJECT_NOT_FOUND},
        {CURLE_OK, 401, KC_AUTHENTICATION_REQUIRED},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, KC_UNKNOWN_PROTOCOL},
        {CURLE_URL_MALFORMAT, 0, KC_INVALID_URL},
        {CURLE_COULDNT_RESOLVE_HOST, 0, KC_RESOURCE_NOT_FOUND},
        {CURLE_COULDNT_CONNECT, 0, KC_CANNOT_CONNECT},
        {CURLE_OPERATION_TIMEDOUT, 0, KC_CONNECTION_TIMEOUT},
        {CURLE_TOO_MANY_REDIRECTS, 0, KC_REDIRECT_FAILED},
        {CURLE_PEER_FAILED_VERIFICATION, 0, KC_SECURITY_PROBLEM},
        {CURLE_PARTIAL_FILE, 200, KC_DATA_NOT_AVAILABLE},
        {CURLE_WRITE_ERROR, 200, KC_CANNOT_LOAD_DATA},
        {CURLE_SEND_ERROR, 0, KC_DOWNLOAD_FAILURE},
    };
    for (const T &t : transfers) {
        SCOPED_TRACE(t.error);
        SCOPED_TRACE(t.http);
        EXPECT_EQ(KCresultOfTransfer(t.error, t.http), t.result);
    }
}

TEST_F(KelvoCtlTest, DownloadsShowsProgressAndStartsThePlayer)
{
    struct Case {
        const char *path;
    } cases[] = {{"/synth.kvs"}};
    size_t runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        percents.clear();
        KelvoCtl ctl;
        ctl.setParameter("src", base + c.path);
        // Longer than the control passes on: the player must receive the first 255 characters,
        // which the check of "background" below confirms.
        ctl.setParameter("bgcolor", std::string(300, 'b'));
        ctl.putTrack("song");
        std::vector<std::string> messages;
        ctl.setMessageHandler([&](const char *t, const char *) {
            messages.push_back(t);
        });
        unsigned long win = ctl.createWindow(host);
        ASSERT_NE(win, 0u);
        // The notify handler is set only here, after createWindow(), and still receives "About to
        // download" as its first text. Notifications are thus delivered from processEvents() and
        // not while the window is made.
        std::vector<std::string> seen = runUntilDone(ctl);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), "About to download: " + base + c.path);
        EXPECT_EQ(seen.back(), "Download Status: Successful");
        EXPECT_NE(std::find(seen.begin(), seen.end(),
                            "Finding Resource " + base + c.path),
                  seen.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), "Connecting"), seen.end());
        EXPECT_EQ(ctl.getPercent(), 100);
        ASSERT_FALSE(percents.empty());
        // The bar may stand still but must not go back.
        for (size_t i = 1; i < percents.size(); i++)
            EXPECT_LE(percents[i - 1], percents[i]);
        EXPECT_TRUE(messages.empty());

        // The window is a child of the host's.
        Window rootW, parentW, *kids = nullptr;
        // XQueryTree allocates the list of children, which the caller frees; it is null when there
        // are none.
        unsigned n = 0;
        ASSERT_TRUE(XQueryTree(dpy, Window(win), &rootW, &parentW, &kids, &n));
        if (kids)
            XFree(kids);
        EXPECT_EQ(parentW, host);

        // Reports of earlier cases stay in the folder, so the number to wait for grows with each
        // case.
        auto r = reports(++runs, 10);
        ASSERT_EQ(r.size(), runs);
        bool found = false;
        for (auto &one : r) {
            std::string copy;
            // Reports come in directory order, so the run of this control is picked by the block
            // name on its command line.
            if (one["argv"].find(ctl.getBlockName()) == std::string::npos)
                continue;
            found = true;
            // The player's own copy is compared with the served bytes, which covers the whole way
            // from the server through the control to the player.
            ASSERT_TRUE(kvtest::readFile(one["copy"], copy));
            EXPECT_TRUE(copy == bytes);
            EXPECT_EQ(one["argv"].substr(0, 11), "-plugin sp_");
            EXPECT_EQ(one["host"], std::to_string(win));
            EXPECT_EQ(one["background"], std::string(255, 'b'));
            EXPECT_EQ(one["track"], "song");
        }
        EXPECT_TRUE(found);
        // The name is the prefix "sp_" followed by 36 characters.
        EXPECT_EQ(std::string(ctl.getBlockName()).size(), 3u + 36u);
        ctl.destroyWindow();
    }
}

TEST_F(KelvoCtlTest, FailuresShowTheMessageAndStartNothing)
{
    // An answer without a length reports no total: the bar never moves,
    // and since the bytes received never equal a total, the download that
    // succeeded counts as incomplete.
    struct Case {
        std::string src;
        const char *status;
        const char *stage; // a status line that must have shown, or null
    } cases[] = {
        {base + "/error", "Download Status: DOWNLOAD_FAILURE", nullptr},
        {base + "/missing.kvs", "Download Status: OBJECT_NOT_FOUND", nullptr},
        {"file:///etc/hostname", "Download Status: UNKNOWN_PROTOCOL", nullptr},
        // The service's text, empty here, follows the code's after a blank.
        {"", "Download Status: INVALID_URL", "Finding Resource "},
        {"http://127.0.0.1:1/x.kvs", "Download Status: CANNOT_CONNECT", nullptr},
        {base + "/nolength/synth.kvs", "Download Status: Successful",
         "MimeType Available application/x-vostr.kelvoplayer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src);
        percents.clear();
        // A fresh control for each case, so neither a percentage nor a text of the case before can
        // satisfy the checks.
        KelvoCtl ctl;
        ctl.putSrc(c.src);
        std::vector<std::pair<std::string, std::string>> messages;
        ctl.setMessageHandler([&](const char *t, const char *text) {
            // The pair stores strings, so the texts remain readable after the handler has
            // returned.
            messages.emplace_back(t, text);
        });
        ASSERT_NE(ctl.createWindow(host), 0u);
        std::vector<std::string> seen = runUntilDone(ctl);
        ASSERT_FALSE(seen.empty());
        // The failure has to be both the last notification sent and the text left on display, and
        // exactly one message must be raised for it.
        EXPECT_EQ(seen.back(), c.status);
        EXPECT_EQ(ctl.getDisplayText(), c.status);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "Unable to download file");
        // A search that may match only at position 0 is a test for the beginning of the text. The
        // status follows in brackets on a line of its own.
        EXPECT_EQ(messages[0].second.rfind("Unable to download:\n", 0), 0u);
        EXPECT_NE(messages[0].second.find(std::string("\n(") + c.status + ")"),
                  std::string::npos);
        EXPECT_EQ(ctl.getPlayerProcess(), -1);
        if (c.stage) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), c.stage), seen.end());
        }
        // Without a total there is nothing to compute a percentage from, so 0 must hold for each
        // notification and not just at the end.
        if (std::string(c.src).find("/nolength/") != std::string::npos) {
            EXPECT_EQ(ctl.getPercent(), 0);
            for (int p : percents)
                EXPECT_EQ(p, 0);
        }
        ctl.destroyWindow();
    }
    EXPECT_TRUE(reports(0, 0.3).empty());
}

TEST_F(KelvoCtlTest, RecreatingDownloadsAgainUnderTheSameBlockName)
{
    KelvoCtl ctl;
    ctl.putSrc(base + "/synth.kvs");
    ASSERT_NE(ctl.createWindow(host), 0u);
    runUntilDone(ctl);
    // A copy, so that the later comparison is between the name of the first download and that of
    // the second, not between a buffer and itself.
    std::string name = ctl.getBlockName();
    ASSERT_EQ(name.rfind("sp_", 0), 0u);
    // The first run's report is awaited before the window is destroyed, because destroying ends
    // the player, which might not have written it by then.
    ASSERT_EQ(reports(1, 10).size(), 1u);
    ctl.destroyWindow();
    ASSERT_NE(ctl.createWindow(host), 0u);
    std::vector<std::string> seen = runUntilDone(ctl);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "Download Status: Successful");
    // The last progress seen is counted afresh for each download: kept
    // from the first, the second download's last bytes would equal it and
    // the bar would stop short of its end.
    EXPECT_EQ(ctl.getPercent(), 100);
    EXPECT_EQ(ctl.getBlockName(), name);
    // Both runs must have left a report, and both command lines must carry the same name.
    auto r = reports(2, 10);
    ASSERT_EQ(r.size(), 2u);
    for (auto &one : r)
        EXPECT_NE(one["argv"].find(name), std::string::npos);
}

// A download that succeeded while no player can be started said
// "Download Status: Successful" and nothing more: the page stayed a full
// bar. The status line says why nothing plays.
TEST_F(KelvoCtlTest, APlayerThatCannotStartIsSaidInPlaceOfTheSuccess)
{
    // The folder "gone" is not created, so no program can exist at this path.
    const std::string missing = scratch.file("gone/kelvoplayer");
    struct Case {
        const char *name;
        std::string installPath;
        std::string says;
    } cases[] = {
        {"the key names no program", missing, "Unable to start KelvoPlayer " + missing},
        {"the key is empty", "", "Unable to start KelvoPlayer: it is not installed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the value from SetUp before the control is made. An empty value and a path to
        // nothing fail in different ways and so have different texts.
        UTsetMachineRegistryString("Vostrelian", "common", "installPath",
                                   c.installPath.c_str());
        KelvoCtl ctl;
        ctl.putSrc(base + "/synth.kvs");
        ASSERT_NE(ctl.createWindow(host), 0u);
        std::vector<std::string> seen = runUntilDone(ctl);
        ASSERT_FALSE(seen.empty());
        // The download itself was complete, so the bar stays full; only the text tells that the
        // player did not start.
        EXPECT_EQ(ctl.getPercent(), 100);
        EXPECT_EQ(ctl.getDisplayText(), c.says);
        EXPECT_EQ(seen.back(), c.says);
        ctl.destroyWindow();
    }
    EXPECT_TRUE(reports(1, 0.5).empty());
}

// The installed control's host (in <prefix>/lib/kelvoplayer/bin, beside the
// player) starts the player the key store names, and without that value the
// installed player beside it (an install step cannot write a user's key
// store), never one a manifest record names.
TEST_F(KelvoCtlTest, InstalledHostStartsTheKeyedOrTheInstalledPlayer)
{
    const std::string built = kvtest::buildDir() + "/bin/kelvoctlhost";
    if (!SYSexists(built.c_str()))
        GTEST_SKIP() << "no control host built";
    // Builds a small installation in the scratch folder. The folders are made from the outside in,
    // since each one lies in the one before.
    const std::string bin = scratch.file("prefix");
    for (const char *d : {"", "/lib", "/lib/kelvoplayer", "/lib/kelvoplayer/bin"})
        SYSmkdir((bin + d).c_str());
    const std::string folder = bin + "/lib/kelvoplayer/bin";
    const std::string keyed =
        kvtest::sourceDir() + "/tests/plugins/fake_player.py";
    std::string program, script;
    ASSERT_TRUE(kvtest::readFile(built, program));
    ASSERT_TRUE(kvtest::readFile(keyed, script));
    const std::string hostProgram = folder + "/kelvoctlhost";
    const std::string installed = folder + "/kelvoplayer";
    // The host is copied into the installation because it looks for the player beside itself; run
    // from the build folder it would find other neighbours. Both copies then get the execute
    // permission they need to be started.
    ASSERT_TRUE(kvtest::writeFile(hostProgram, program));
    ASSERT_TRUE(kvtest::writeFile(installed, script));
    ASSERT_EQ(chmod(hostProgram.c_str(), 0755), 0);
    ASSERT_EQ(chmod(installed.c_str(), 0755), 0);
    char real[4096];
    // The reports are compared with resolved paths, so a symbolic link on the way to either folder
    // makes no difference. The buffer is used twice, so the first result is copied out before the
    // second call.
    ASSERT_EQ(SYSrealPath(keyed.c_str(), real, sizeof real), 0);
    const std::string keyedReal = real;
    ASSERT_EQ(SYSrealPath(installed.c_str(), real, sizeof real), 0);
    const std::string installedReal = real;
    SYSmkdir(scratch.file("elsewhere").c_str());
    // A third copy, known only through the app path record. It must not be started in either case,
    // and as the reported program path is checked, a start of this copy would show.
    const std::string recorded = scratch.file("elsewhere/kelvoplayer");
    ASSERT_TRUE(kvtest::writeFile(recorded, script));
    ASSERT_EQ(chmod(recorded.c_str(), 0755), 0);
    UTregisterAppPath(recorded.c_str());

    struct Case {
        const char *name;
        bool keyPresent;
        const std::string &starts;
    } cases[] = {
        {"the value names the player", true, keyedReal},
        {"no value", false, installedReal},
    };
    size_t runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already written the value, so it has to be removed first; otherwise the case
        // without a value would find it and start the keyed player.
        UTremoveMachineKey("SOFTWARE\\Vostrelian\\common", "common");
        if (c.keyPresent)
            UTsetMachineRegistryString("Vostrelian", "common", "installPath",
                                       keyed.c_str());
        std::string window = std::to_string(host);
        std::string src = "src=" + base + "/synth.kvs";
        // The argument vector takes pointers to writable characters, so the options are arrays and
        // the built strings are passed by the address of their first character.
        char seconds[] = "-seconds", one[] = "0.2", win[] = "-window";
        char *argv[] = {const_cast<char *>(hostProgram.c_str()), win,
                        &window[0], seconds, one, &src[0], nullptr};
        SYS_SpawnOptions o;
        o.stdoutFd = SYS_STREAM_NULL;
        const long pid = SYSspawn(argv, o);
        ASSERT_GT(pid, 0);
        int code = -1;
        // The host ends by itself after the given 0.2 seconds. Its exit code is checked before the
        // reports, so a host that failed early is seen as such.
        ASSERT_EQ(SYSwaitProcess(pid, &code), 0);
        EXPECT_EQ(code, 0);
        auto r = reports(++runs, 10);
        ASSERT_EQ(r.size(), runs);
        // In the second round the first report is still in the folder but names the other player,
        // so the count for the expected one is 1 in both rounds.
        size_t found = 0;
        for (auto &rep : r)
            found += rep["program"] == c.starts;
        EXPECT_EQ(found, 1u);
    }
}

// A page saves the control's extent ("_cx", "_cy", hundredths of a
// millimetre) with its other parameters: the control takes it, and the host
// that makes its own window gives that window the extent at 96 pixels per
// inch (5292 x 2646 is 200 x 100).
TEST_F(KelvoCtlTest, PageExtentSizesTheHostsWindow)
{
    struct Case {
        const char *name, *value;
        int taken, extentX, extentY;
    } cases[] = {{"_cx", "10583", 1, 10583, 0}, {"_cy", "2646", 1, 0, 2646},
                 {"_cx", "abc", 1, 0, 0},       {"_cx", "-5", 1, 0, 0},
                 {"_cy", "9999999", 1, 0, 0},   {"_cy", "200001", 1, 0, 0},
                 {"_cz", "10", 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        KelvoCtl ctl;
        // The return value tells whether the name is known, not whether the value was good: "abc",
        // a negative number and 200001 are taken and leave the extent at 0, while "_cz" is not
        // taken at all.
        EXPECT_EQ(ctl.setParameter(c.name, c.value), c.taken);
        EXPECT_EQ(ctl.getExtentX(), c.extentX);
        EXPECT_EQ(ctl.getExtentY(), c.extentY);
    }
    // 105.83 mm / 25.4 * 96 is 399.99, so the result is rounded to the nearest pixel; cutting off
    // would give 399.
    EXPECT_EQ(KelvoCtl::extentPixels(10583), 400);
    EXPECT_EQ(KelvoCtl::extentPixels(2646), 100);

    const std::string built = kvtest::buildDir() + "/bin/kelvoctlhost";
    if (!SYSexists(built.c_str()))
        GTEST_SKIP() << "no control host built";
    // The source does not exist on the server, so the download fails and no player is started; the
    // host stays open for its two seconds and its window can be measured.
    std::string cx = "_cx=5292", cy = "_cy=2646", src = "src=" + base + "/missing.kvs";
    char seconds[] = "-seconds", two[] = "2";
    char *argv[] = {const_cast<char *>(built.c_str()), seconds, two, &cx[0], &cy[0],
                    &src[0], nullptr};
    SYS_SpawnOptions o;
    o.stdoutFd = SYS_STREAM_NULL;
    const long pid = SYSspawn(argv, o);
    ASSERT_GT(pid, 0);
    int width = 0, height = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The host is another process, so its window appears at some later moment. The root's direct
    // children are searched by title until it is found or ten seconds have passed.
    while (!width && std::chrono::steady_clock::now() < until) {
        Window rootW, parentW, *kids = nullptr;
        unsigned n = 0;
        XSync(dpy, False);
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &rootW, &parentW, &kids, &n)) {
            for (unsigned i = 0; i < n; i++) {
                char *title = nullptr;
                // A window may have no name, in which case XFetchName fails. A title that was
                // returned is allocated by Xlib and freed here whether it matched or not.
                if (XFetchName(dpy, kids[i], &title) && title) {
                    if (std::string(title) == "Kelvo control") {
                        XWindowAttributes a;
                        if (XGetWindowAttributes(dpy, kids[i], &a)) {
                            width = a.width;
                            height = a.height;
                        }
                    }
                    XFree(title);
                }
            }
            if (kids)
                XFree(kids);
        }
        if (!width)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int code = -1;
    // The host is still running when the window has been measured. Waiting for its end collects
    // the process and gives the exit code.
    ASSERT_EQ(SYSwaitProcess(pid, &code), 0);
    EXPECT_EQ(code, 0); // the extent's parameters are the page's own
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
}

TEST_F(KelvoCtlTest, DestroyingMidDownloadStopsNotifications)
{
    KelvoCtl ctl;
    ctl.putSrc(base + "/slow/slow.kvs");
    ASSERT_NE(ctl.createWindow(host), 0u);
    int handled = 0;
    ctl.setNotifyHandler([&](int, const std::string &) { handled++; });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the download is truly under way: some data has come, but not all. Destroying
    // earlier or later would test another stage.
    while (ctl.getPercent() == 0 && std::chrono::steady_clock::now() < until)
        ctl.processEvents(50);
    ASSERT_GT(ctl.getPercent(), 0);
    ASSERT_LT(ctl.getPercent(), 100);
    // The limit of three seconds shows that the transfer is broken off and not waited for.
    auto t0 = std::chrono::steady_clock::now();
    ctl.destroyWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    // The count is taken after destroyWindow() returned. Later rounds must find no event, so
    // nothing the transfer had queued may still reach the handler.
    int before = handled;
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(ctl.processEvents(20), 0);
    EXPECT_EQ(handled, before);
    EXPECT_EQ(ctl.getPlayerProcess(), -1);
    EXPECT_TRUE(reports(0, 0.3).empty());
}

// The control's window destroyed at every stage: mid-download, after the
// player started but before it named its window, and after. Each time the
// downloaded file, the block and the player (which stays until it is
// ended) are gone, and so is the private folder.
TEST_F(KelvoCtlTest, DestroyAtEveryStageLeavesNothing)
{
    // Stands in for the window of the player. It belongs to the test's own connection, so a quit
    // message sent to it can be read from dpy at the end.
    Window named = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10,
                                       10, 0, 0, 0);
    XSync(dpy, False);
    // The player does not end by itself then, so a process that is gone afterwards was ended by
    // the control.
    UTsetEnv("KV_FAKE_PLAYER_STAY", "1");
    struct Case {
        const char *name;
        const char *path;
        bool window;
    } cases[] = {
        {"mid-download", "/slow/slow.kvs", false},
        {"player started, no window id yet", "/synth.kvs", false},
        {"player wrote its window id", "/synth.kvs", true},
    };
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists, so
    // ESRCH means that it has ended and has been collected as well.
    auto gone = [](long pid) { return kill(pid_t(pid), 0) != 0 && errno == ESRCH; };
    // A folder that cannot be opened counts as not empty, so the check after destroyWindow() fails
    // in that case instead of passing.
    auto tmpEmpty = [&] {
        DIR *d = opendir(scratch.file("tmp").c_str());
        if (!d)
            return false;
        int n = 0;
        while (dirent *e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
        return n == 0;
    };
    size_t runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The player inherits the environment when it starts, so this must come before the
        // download. Cases without a window id remove the variable explicitly.
        if (c.window)
            UTsetEnv("KV_FAKE_PLAYER_WINDOW", std::to_string(named).c_str());
        else
            UTunsetEnv("KV_FAKE_PLAYER_WINDOW");
        auto start = std::chrono::steady_clock::now();
        long pid = -1;
        std::string block;
        {
            KelvoCtl ctl;
            ctl.putSrc(base + c.path);
            ASSERT_NE(ctl.createWindow(host), 0u);
            if (std::string(c.path).rfind("/slow/", 0) == 0) {
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (ctl.getPercent() == 0 && std::chrono::steady_clock::now() < until)
                    ctl.processEvents(50);
                ASSERT_GT(ctl.getPercent(), 0);
                ASSERT_LT(ctl.getPercent(), 100);
            } else {
                runUntilDone(ctl);
                // The report shows that the player is really running before its window is
                // destroyed. The case in mid-download starts no player and so does not count as a
                // run.
                auto r = reports(++runs, 10);
                ASSERT_EQ(r.size(), runs);
                pid = ctl.getPlayerProcess();
                ASSERT_GT(pid, 0);
                // The name and the process id are kept outside the inner block, since both are
                // checked after the control has been destroyed.
                block = ctl.getBlockName();
                // On Linux a named shared memory block shows up as a file in /dev/shm, so its
                // presence can be tested like that of a file.
                EXPECT_TRUE(SYSexists(("/dev/shm/" + block).c_str()));
                EXPECT_FALSE(gone(pid));
            }
            EXPECT_FALSE(tmpEmpty());
            ctl.destroyWindow();
            // The file goes at once.
            EXPECT_TRUE(tmpEmpty());
        } // the control's end waits for its player's end
        // The time includes the control's destructor, so a player that did not react to being
        // ended would be noticed here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (pid > 0) {
            EXPECT_TRUE(gone(pid));
        }
        if (!block.empty()) {
            EXPECT_FALSE(SYSexists(("/dev/shm/" + block).c_str()));
        }
    }
    bool quit = false;
    // Other events may be queued on this connection, so all of them are read and the quit message
    // is picked by type, window and first data value. Only the last case told the player's window
    // to the control.
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == ClientMessage && e.xclient.window == named &&
            e.xclient.data.l[0] == KELVO_PLUGIN_QUIT_WPARAM)
            quit = true;
    }
    EXPECT_TRUE(quit);
}

TEST_F(KelvoCtlTest, DrawsTheBarAndTheStatusLine)
{
    KelvoCtl ctl;
    ctl.putSrc(base + "/synth.kvs");
    unsigned long win = ctl.createWindow(host);
    ASSERT_NE(win, 0u);
    runUntilDone(ctl);
    ASSERT_EQ(ctl.getPercent(), 100);
    // A few more rounds after the end of the download let the control draw its final state before
    // the picture is taken.
    for (int i = 0; i < 5; i++)
        ctl.processEvents(20);
    XSync(dpy, False);
    // The same size as the host window made in SetUp. XGetImage fails for an area that reaches
    // outside the window, so the two must be changed together.
    const int w = 400, h = 200;
    XImage *im = XGetImage(dpy, Window(win), 0, 0, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(im, nullptr);
    std::vector<unsigned char> rgb;
    // Pixels are taken as red, green and blue from the high byte to the low one, row by row from
    // the top, the order in which the image is written below.
    for (int yy = 0; yy < h; yy++)
        for (int xx = 0; xx < w; xx++) {
            unsigned long p = XGetPixel(im, xx, yy);
            rgb.push_back((unsigned char)(p >> 16));
            rgb.push_back((unsigned char)(p >> 8));
            rgb.push_back((unsigned char)p);
        }
    // Bits above the lowest 24 carry no colour and may be set, so they are masked off before the
    // comparison with black.
    auto black = [&](int xx, int yy) { return (XGetPixel(im, xx, yy) & 0xffffff) == 0; };
    // The bar spans 10 % to 90 % of the width between 45 % and 55 % of the
    // height, filled at 100 %; the frame is one pixel in.
    EXPECT_TRUE(black(w / 2, h / 2));
    // With a width of 400 the bar runs from 40 to 360. Columns 42 and 358 lie just inside it and
    // column 20 lies outside, so both the position and the full fill are checked.
    EXPECT_TRUE(black(int(0.1 * w) + 2, h / 2));
    EXPECT_TRUE(black(int(0.9 * w) - 2, h / 2));
    EXPECT_FALSE(black(int(0.05 * w), h / 2));
    EXPECT_FALSE(black(w / 2, int(0.7 * h)));
    EXPECT_TRUE(black(1, h / 2));
    EXPECT_TRUE(black(w / 2, 1));
    // The status line: some black pixels on its rows (two empty lines
    // above it).
    int textPixels = 0;
    // Rows 20 to 87 lie between the top and the bar, which begins at row 90, and three columns are
    // left out at each side, so neither frame nor bar is counted as text.
    for (int yy = 20; yy < int(0.45 * h) - 2; yy++)
        for (int xx = 3; xx < w - 3; xx++)
            textPixels += black(xx, yy);
    EXPECT_GT(textPixels, 50);
    // The image can go only now, as the lambda reads from it up to this point. The picture is
    // written from the copy in rgb.
    XDestroyImage(im);
    kvtest::writePng(kvtest::buildDir() + "/kelvoctl_done.png", w, h, rgb);
    ctl.destroyWindow();
}
