// The plug-in loaded the way a browser loads it: dlopen, the exported
// entry points, instances with tag arguments, a window, the stream calls
// and the instance's end. A stand-in player (fake_player.py) reports what
// it was started with and what it found in the shared block.

#include "input/UT_NamedSharedBlock.h"
#include "plugins/PLUG_Launch.h"
#include "plugins/netscape/NP_Types.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_ShellIntegration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <set>
#include <signal.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>

namespace {

std::string &lastStatus()
{
    static std::string s;
    return s;
}

void hostStatus(NPP, const char *text)
{
    lastStatus() = text ? text : "";
}
void *hostAlloc(uint32_t n)
{
    return malloc(n);
}
void hostFree(void *p)
{
    free(p);
}
void *hostNoMemory(uint32_t)
{
    return nullptr;
}

// One loaded copy of the library with its tables.
struct NpLibrary {
    void *handle = nullptr;
    NP_GetEntryPointsFunc getEntryPoints = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    NP_GetMIMEDescriptionFunc mime = nullptr;
    NP_GetValueFunc getValue = nullptr;
    NP_GetPluginVersionFunc version = nullptr;
    NPPluginFuncs funcs{};
    NPNetscapeFuncs browser{};

    explicit NpLibrary(const std::string &path = kvtest::buildDir() +
                                                 "/lib/libnpkelvo.so")
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(
            dlsym(handle, "NP_GetEntryPoints"));
        initialize = reinterpret_cast<NP_InitializeFunc>(
            dlsym(handle, "NP_Initialize"));
        shutdown = reinterpret_cast<NP_ShutdownFunc>(
            dlsym(handle, "NP_Shutdown"));
        mime = reinterpret_cast<NP_GetMIMEDescriptionFunc>(
            dlsym(handle, "NP_GetMIMEDescription"));
        getValue = reinterpret_cast<NP_GetValueFunc>(
            dlsym(handle, "NP_GetValue"));
        version = reinterpret_cast<NP_GetPluginVersionFunc>(
            dlsym(handle, "NP_GetPluginVersion"));
        browser.size = sizeof(browser);
        browser.version = NP_VERSION_MINOR;
        browser.status = hostStatus;
        browser.memalloc = hostAlloc;
        browser.memfree = hostFree;
    }
    ~NpLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    bool start()
    {
        funcs.size = sizeof(funcs);
        // As browsers on Linux start a plug-in: one call fills the table.
        return handle && initialize(&browser, &funcs) == NPERR_NO_ERROR;
    }
};

class NP_KelvoTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *v : kVars) {
            const char *old = UTgetEnv(v);
            saved[v] = old ? old : std::string("\x01");
        }
        UTsetEnv("HOME", scratch.path().c_str());
        UTsetEnv("XDG_DATA_HOME", scratch.file("data").c_str());
        UTsetEnv("XDG_CONFIG_HOME", scratch.file("config").c_str());
        UTsetEnv("KELVO_TEMP_DIR", scratch.file("tmp/").c_str());
        UTsetEnv("KV_FAKE_PLAYER_OUT", scratch.file("out").c_str());
        SYSmkdir(scratch.file("tmp").c_str());
        SYSmkdir(scratch.file("out").c_str());
        std::string player =
            kvtest::sourceDir() + "/tests/plugins/fake_player.py";
        UTsetMachineRegistryString("Vostrelian", "common", "installPath",
                                   player.c_str());
        ASSERT_TRUE(lib.start()) << dlerror();
    }
    void TearDown() override
    {
        if (lib.shutdown)
            lib.shutdown();
        for (auto &kv : saved) {
            if (kv.second == "\x01")
                UTunsetEnv(kv.first.c_str());
            else
                UTsetEnv(kv.first.c_str(), kv.second.c_str());
        }
    }

    // The reports of the stand-in player so far, waiting up to timeout for
    // at least want of them.
    std::vector<std::map<std::string, std::string>> reports(size_t want,
                                                            double timeout)
    {
        std::vector<std::map<std::string, std::string>> out;
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(int(timeout * 1000));
        for (;;) {
            out.clear();
            DIR *d = opendir(scratch.file("out").c_str());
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
                    std::string line = text.substr(pos, nl - pos);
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

    NPError newInstance(NPP_t &npp, std::vector<std::string> names,
                        std::vector<std::string> values)
    {
        std::vector<char *> n, v;
        for (auto &s : names)
            n.push_back(&s[0]);
        for (auto &s : values)
            v.push_back(&s[0]);
        char type[] = "application/x-vostr.kelvoplayer";
        return lib.funcs.newp(type, &npp, NP_EMBED, int16_t(n.size()),
                              n.data(), v.data(), nullptr);
    }

    // Streams bytes in chunks; returns the path of the plug-in's file as
    // reported by nothing else than the folder's listing.
    void stream(NPP_t &npp, const std::string &bytes, NPReason reason,
                size_t chunk = 1000)
    {
        NPStream s{};
        uint16_t type = 0;
        char mime[] = "application/x-vostr.kelvoplayer";
        ASSERT_EQ(lib.funcs.newstream(&npp, mime, &s, 0, &type),
                  NPERR_NO_ERROR);
        EXPECT_EQ(type, NP_NORMAL);
        for (size_t off = 0; off < bytes.size(); off += chunk) {
            int32_t n = int32_t(std::min(chunk, bytes.size() - off));
            ASSERT_GE(lib.funcs.writeready(&npp, &s), n);
            ASSERT_EQ(lib.funcs.write(&npp, &s, int32_t(off), n,
                                      const_cast<char *>(bytes.data()) + off),
                      n);
        }
        lib.funcs.destroystream(&npp, &s, reason);
    }

    std::vector<std::string> tempFiles()
    {
        std::vector<std::string> out;
        std::string base = scratch.file("tmp");
        DIR *d = opendir(base.c_str());
        while (d) {
            dirent *e = readdir(d);
            if (!e)
                break;
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            DIR *sub = opendir((base + "/" + n).c_str());
            while (sub) {
                dirent *f = readdir(sub);
                if (!f)
                    break;
                std::string m = f->d_name;
                if (m != "." && m != "..")
                    out.push_back(base + "/" + n + "/" + m);
            }
            if (sub)
                closedir(sub);
        }
        if (d)
            closedir(d);
        return out;
    }

    static constexpr const char *kVars[] = {
        "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "KELVO_TEMP_DIR",
        "TEMP", "TMPDIR", "KV_FAKE_PLAYER_OUT", "KV_FAKE_PLAYER_STAY", "KV_FAKE_PLAYER_WINDOW"};
    kvtest::ScratchDir scratch;
    std::map<std::string, std::string> saved;
    NpLibrary lib;
};

constexpr const char *NP_KelvoTest::kVars[];

std::string synthBytes(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = char((i * 7919 + (i >> 8)) & 0xff);
    return s;
}

} // namespace

TEST_F(NP_KelvoTest, EntryPointsAndVersions)
{
    EXPECT_EQ(lib.getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(lib.initialize(nullptr, nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    // NP_Initialize filled the table (the test never called
    // NP_GetEntryPoints with it).
    EXPECT_EQ(lib.funcs.version, 9);
    EXPECT_NE(lib.funcs.newp, nullptr);
    EXPECT_NE(lib.funcs.destroy, nullptr);
    EXPECT_NE(lib.funcs.write, nullptr);
    NPPluginFuncs other{};
    other.size = sizeof(other);
    EXPECT_EQ(lib.getEntryPoints(&other), NPERR_NO_ERROR);
    EXPECT_EQ(other.newp, lib.funcs.newp);
    EXPECT_EQ(other.destroystream, lib.funcs.destroystream);
    EXPECT_NE(lib.funcs.urlnotify, nullptr); // browser minor version 9
    EXPECT_EQ(lib.funcs.javaClass, nullptr);
    ASSERT_NE(lib.mime, nullptr);
    EXPECT_STREQ(lib.mime(), "application/x-vostr.kelvoplayer:kvs:KelvoSynth");
    // The file version a browser registers.
    ASSERT_NE(lib.version, nullptr);
    EXPECT_STREQ(lib.version(), "1.0.0.9");
    // The name and description a browser lists.
    ASSERT_NE(lib.getValue, nullptr);
    const char *text = nullptr;
    EXPECT_EQ(lib.getValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "KelvoSynth");
    text = nullptr;
    EXPECT_EQ(lib.getValue(nullptr, NPPVpluginDescriptionString, &text),
              NPERR_NO_ERROR);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("application/x-vostr.kelvoplayer"),
              std::string::npos);
    EXPECT_EQ(lib.getValue(nullptr, NPPVariable(14), &text), NPERR_INVALID_PARAM);
    EXPECT_EQ(lib.getValue(nullptr, NPPVpluginNameString, nullptr),
              NPERR_INVALID_PARAM);

    NPNetscapeFuncs newer = lib.browser;
    newer.version = 0x0100 | 9;
    EXPECT_EQ(lib.initialize(&newer, nullptr), NPERR_INCOMPATIBLE_VERSION_ERROR);
    EXPECT_EQ(lib.initialize(&lib.browser, nullptr), NPERR_NO_ERROR);

    // Null instances.
    EXPECT_EQ(lib.funcs.newp(nullptr, nullptr, 1, 0, nullptr, nullptr, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(lib.funcs.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(lib.funcs.setwindow(nullptr, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(lib.funcs.write(nullptr, nullptr, 0, 1, nullptr), 0);
    EXPECT_EQ(lib.funcs.writeready(nullptr, nullptr), 0x0FFFFFFF);

    NPPrint full{};
    full.mode = NP_FULL;
    full.print.fullPrint.pluginPrinted = 1;
    NPP_t npp{};
    lib.funcs.print(&npp, &full);
    EXPECT_EQ(full.print.fullPrint.pluginPrinted, 0);
}

TEST_F(NP_KelvoTest, LaunchOrderAndBlock)
{
    // window before or after the stream end; abnormal end; no window.
    struct Case {
        const char *name;
        bool windowFirst, windowAfter;
        NPReason reason;
        int starts;
    } cases[] = {
        {"window first", true, false, NPRES_DONE, 1},
        {"window after the stream", false, true, NPRES_DONE, 1},
        {"both, twice", true, true, NPRES_DONE, 1},
        {"abnormal end", true, true, NPRES_NETWORK_ERR, 0},
        {"no window", false, false, NPRES_DONE, 0},
    };
    std::string bytes = synthBytes(70001);
    std::string longColour(300, 'c');
    int runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NPP_t npp{};
        ASSERT_EQ(newInstance(npp, {"src", "BGCOLOR", "Track"},
                              {"x.kvs", longColour, "t1"}),
                  NPERR_NO_ERROR);
        NPWindow win{};
        win.window = reinterpret_cast<void *>(uintptr_t(0x4200001));
        if (c.windowFirst)
            lib.funcs.setwindow(&npp, &win);
        stream(npp, bytes, c.reason);
        if (c.windowAfter) {
            lib.funcs.setwindow(&npp, &win);
            lib.funcs.setwindow(&npp, &win);
        }
        EXPECT_EQ(lastStatus(), "Netscape Kelvo: Received 70001 bytes");
        runs += c.starts;
        auto r = reports(size_t(runs), c.starts ? 10.0 : 0.5);
        ASSERT_EQ(r.size(), size_t(runs));
        if (c.starts) {
            // The newest report is this case's (ordered by nothing: find
            // the one whose copy is new).
            bool found = false;
            for (auto &one : r) {
                std::string copy;
                if (!kvtest::readFile(one["copy"], copy) || copy != bytes)
                    continue;
                found = true;
                EXPECT_EQ(one["size"], "776");
                EXPECT_EQ(one["blocksize"], "776");
                EXPECT_EQ(one["argv"].substr(0, 11), "-plugin ns_");
                EXPECT_EQ(one["argv"].size(), 11 + 36 + 1 +
                              one["argv"].substr(48).size());
                EXPECT_EQ(one["host"], std::to_string(0x4200001));
                EXPECT_EQ(one["background"], std::string(255, 'c'));
                EXPECT_EQ(one["track"], "t1");
                EXPECT_EQ(one["mode"], "0o700");
                SYSremoveFile(one["copy"].c_str());
            }
            EXPECT_TRUE(found);
        }
        std::vector<std::string> files = tempFiles();
        if (c.reason == NPRES_DONE) {
            ASSERT_EQ(files.size(), 1u);
        }
        lib.funcs.destroy(&npp, nullptr);
        EXPECT_TRUE(tempFiles().empty()) << "the instance's file stays";
    }
}

TEST_F(NP_KelvoTest, TemporaryFileIsPrivate)
{
    // A planted link under the old predictable name is never followed:
    // the file is made new inside a private folder.
    NPP_t npp{};
    // Each new instance is announced, with an empty title, on the
    // platform's message service (the error stream of a host without a
    // toolkit).
    testing::internal::CaptureStderr();
    ASSERT_EQ(newInstance(npp, {}, {}), NPERR_NO_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ": NPP_NEW\n");
    NPStream s{};
    char data[] = "abc";
    ASSERT_EQ(lib.funcs.write(&npp, &s, 0, 3, data), 3);
    std::vector<std::string> files = tempFiles();
    ASSERT_EQ(files.size(), 1u);
    struct stat st;
    ASSERT_EQ(lstat(files[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string folder = files[0].substr(0, files[0].rfind('/'));
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string name = files[0].substr(folder.size() + 1);
    // Named after the instance record: "ns_", the low 32 bits of its
    // address as eight lower-case hexadecimal digits, ".kvs".
    char want[32];
    snprintf(want, sizeof want, "ns_%08x.kvs",
             unsigned(uint32_t(uintptr_t(npp.pdata))));
    EXPECT_EQ(name, want);
    // A negative length or a missing buffer writes nothing.
    EXPECT_EQ(lib.funcs.write(&npp, &s, 3, -1, data), 0);
    EXPECT_EQ(lib.funcs.write(&npp, &s, 3, 4, nullptr), 0);
    lib.funcs.destroystream(&npp, &s, NPRES_USER_BREAK);
    lib.funcs.destroy(&npp, nullptr);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(reports(0, 0.3).empty());
}

// Where the streamed synth goes: the folder KELVO_TEMP_DIR names, else
// the one TEMP names, else the system's temporary place (TMPDIR stands in
// for the fixed drive folder of other systems); a trailing separator is
// dropped. Forward slashes are kept as they are: they are this system's
// separator, and a backslash would be part of a file name.
TEST_F(NP_KelvoTest, TemporaryFolderFromTheEnvironment)
{
    struct Case {
        const char *name;
        const char *kelvo, *temp, *tmpdir; // folder names under the scratch
        const char *where;                 // the folder the file lands in
    } cases[] = {
        {"own variable first", "a/", "b", "c", "a"},
        {"then TEMP", nullptr, "b/", "c", "b"},
        {"empty own variable", "", "b", "c", "b"},
        {"then the system's place", nullptr, nullptr, "c/", "c"},
    };
    for (const char *dir : {"a", "b", "c"})
        SYSmkdir(scratch.file(dir).c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *vars[] = {"KELVO_TEMP_DIR", "TEMP", "TMPDIR"};
        const char *values[] = {c.kelvo, c.temp, c.tmpdir};
        for (int i = 0; i < 3; i++) {
            if (!values[i]) {
                UTunsetEnv(vars[i]);
                continue;
            }
            UTsetEnv(vars[i], *values[i] ? scratch.file(values[i]).c_str() : "");
        }
        NPP_t npp{};
        ASSERT_EQ(newInstance(npp, {}, {}), NPERR_NO_ERROR);
        NPStream s{};
        char data[] = "abc";
        ASSERT_EQ(lib.funcs.write(&npp, &s, 0, 3, data), 3);
        char want[32];
        snprintf(want, sizeof want, "ns_%08x.kvs",
                 unsigned(uint32_t(uintptr_t(npp.pdata))));
        // <where>/<private folder>/ns_XXXXXXXX.kvs
        std::string base = scratch.file(c.where);
        std::string found;
        DIR *d = opendir(base.c_str());
        while (d) {
            dirent *e = readdir(d);
            if (!e)
                break;
            std::string sub = base + "/" + e->d_name + "/" + want;
            struct stat st;
            if (e->d_name[0] != '.' && lstat(sub.c_str(), &st) == 0)
                found = sub;
        }
        if (d)
            closedir(d);
        EXPECT_FALSE(found.empty()) << "no " << want << " under " << base;
        lib.funcs.destroystream(&npp, &s, NPRES_USER_BREAK);
        lib.funcs.destroy(&npp, nullptr);
        struct stat gone;
        EXPECT_TRUE(found.empty() || lstat(found.c_str(), &gone) != 0);
    }
}

TEST_F(NP_KelvoTest, NoDataNoPlayerNoFile)
{
    NPP_t npp{};
    ASSERT_EQ(newInstance(npp, {"bgcolor", "bgcolor"}, {"red", "blue"}),
              NPERR_NO_ERROR);
    NPWindow win{};
    win.window = reinterpret_cast<void *>(uintptr_t(77));
    lib.funcs.setwindow(&npp, &win);
    NPStream s{};
    EXPECT_EQ(lib.funcs.destroystream(&npp, &s, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(lib.funcs.destroy(&npp, nullptr), NPERR_NO_ERROR);
    EXPECT_TRUE(reports(0, 0.3).empty());
}

// What cannot be had stops the instance without a player: no memory for
// the instance record fails the new instance (and leaves the browser's
// instance without private data); a temporary file that cannot be made
// turns every write down with 0, and the normal end of the stream then
// starts nothing, the window given or not.
TEST_F(NP_KelvoTest, FailuresStartNoPlayer)
{
    NPP_t npp{};
    lib.browser.memalloc = hostNoMemory;
    EXPECT_EQ(newInstance(npp, {}, {}), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(npp.pdata, nullptr);
    lib.browser.memalloc = hostAlloc;

    // The temporary folder's place is a plain file: no folder, no file.
    ASSERT_TRUE(kvtest::writeFile(scratch.file("notafolder"), "x"));
    UTsetEnv("KELVO_TEMP_DIR", scratch.file("notafolder").c_str());
    ASSERT_EQ(newInstance(npp, {}, {}), NPERR_NO_ERROR);
    NPWindow win{};
    win.window = reinterpret_cast<void *>(uintptr_t(0x4200002));
    lib.funcs.setwindow(&npp, &win);
    NPStream s{};
    char data[] = "abcdef";
    EXPECT_EQ(lib.funcs.write(&npp, &s, 0, 6, data), 0);
    EXPECT_EQ(lib.funcs.write(&npp, &s, 0, 6, data), 0);
    EXPECT_EQ(lib.funcs.destroystream(&npp, &s, NPRES_DONE), NPERR_NO_ERROR);
    lib.funcs.setwindow(&npp, &win);
    EXPECT_TRUE(reports(1, 0.5).empty());
    EXPECT_EQ(lib.funcs.destroy(&npp, nullptr), NPERR_NO_ERROR);
}

// A stream that ended well while no player can be started left the
// browser's status line at the bytes received, as if all went well: it
// says why nothing plays instead.
TEST_F(NP_KelvoTest, APlayerThatCannotStartIsSaidOnTheStatusLine)
{
    const std::string missing = scratch.file("gone/kelvoplayer");
    struct Case {
        const char *name;
        std::string installPath;
        std::string says;
    } cases[] = {
        {"the key names no program", missing,
         "Netscape Kelvo: Unable to start KelvoPlayer " + missing},
        {"the key is empty", "", "Netscape Kelvo: Unable to start KelvoPlayer: it is not installed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTsetMachineRegistryString("Vostrelian", "common", "installPath",
                                   c.installPath.c_str());
        NPP_t npp{};
        ASSERT_EQ(newInstance(npp, {"src"}, {"x.kvs"}), NPERR_NO_ERROR);
        NPWindow win{};
        win.window = reinterpret_cast<void *>(uintptr_t(0x4200003));
        lib.funcs.setwindow(&npp, &win);
        stream(npp, synthBytes(5000), NPRES_DONE);
        EXPECT_EQ(lastStatus(), c.says);
        // Said once: the window given again starts nothing new.
        lastStatus() = "";
        lib.funcs.setwindow(&npp, &win);
        EXPECT_EQ(lastStatus(), "");
        EXPECT_EQ(lib.funcs.destroy(&npp, nullptr), NPERR_NO_ERROR);
    }
    EXPECT_TRUE(reports(1, 0.5).empty());
}

// A write the disk turns down (here the process's file size limit) answers
// -1: a short count would only have the browser offer the rest again, on a
// full disk without end. The cut file starts no player, even when the
// stream is then ended as if normally.
TEST_F(NP_KelvoTest, FailedWriteEndsTheStreamWithoutAPlayer)
{
    NPP_t npp{};
    ASSERT_EQ(newInstance(npp, {}, {}), NPERR_NO_ERROR);
    NPWindow win{};
    win.window = reinterpret_cast<void *>(uintptr_t(0x4200003));
    lib.funcs.setwindow(&npp, &win);
    NPStream s{};
    std::string bytes = synthBytes(4096);
    ASSERT_EQ(lib.funcs.write(&npp, &s, 0, 100, &bytes[0]), 100);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t got = lib.funcs.write(&npp, &s, 100, 3000, &bytes[100]);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(lib.funcs.destroystream(&npp, &s, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_TRUE(reports(1, 0.5).empty());
    EXPECT_EQ(lib.funcs.destroy(&npp, nullptr), NPERR_NO_ERROR);
    EXPECT_TRUE(tempFiles().empty());
}

// The real player, started by the plug-in inside a window of a private X
// server standing in for the browser's.
TEST_F(NP_KelvoTest, PlayerShowsInsideTheHostWindowAndQuits)
{
    kvtest::XvfbServer x(800, 600);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    std::string player = kvtest::buildDir() + "/bin/kelvoplayer";
    if (!SYSexists(player.c_str()))
        GTEST_SKIP() << "no player built";
    UTsetMachineRegistryString("Vostrelian", "common", "installPath",
                               player.c_str());
    const char *oldConsole = UTgetEnv("KELVO_NO_CONSOLE");
    std::string keptConsole = oldConsole ? oldConsole : "";
    UTsetEnv("KELVO_NO_CONSOLE", "1");

    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 640, 480,
                                      0, 0, 0);
    XMapWindow(d, host);
    XSync(d, False);
    auto children = [&]() {
        Window rootW, parentW, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, host, &rootW, &parentW, &kids, &n))
            return 0u;
        if (kids)
            XFree(kids);
        return n;
    };

    std::string synth;
    ASSERT_TRUE(kvtest::readFile(
        kvtest::sourceDir() + "/fuzz/corpus/app_synth_load/default.kvs", synth));
    NPP_t npp{};
    ASSERT_EQ(newInstance(npp, {"bgcolor"}, {"#203040"}), NPERR_NO_ERROR);
    NPWindow win{};
    win.window = reinterpret_cast<void *>(uintptr_t(host));
    win.width = 640;
    win.height = 480;
    lib.funcs.setwindow(&npp, &win);
    stream(npp, synth, NPRES_DONE, 65536);

    auto waitFor = [&](auto pred, int ms) {
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(ms);
        while (!pred() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return pred();
    };
    EXPECT_TRUE(waitFor([&] { return children() > 0; }, 30000))
        << "the player's window never joined the host window";
    // Give the player time to write its window into the block.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_GT(children(), 0u) << "the player left by itself";
    // The player's window fills the host window: sized to the screen, the
    // part of its panel past the host's edges could be neither seen nor
    // reached.
    auto largestChild = [&](unsigned *w, unsigned *h) {
        *w = *h = 0;
        Window rootW, parentW, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, host, &rootW, &parentW, &kids, &n))
            return;
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, kids[i], &a) &&
                unsigned(a.width) * unsigned(a.height) > *w * *h) {
                *w = unsigned(a.width);
                *h = unsigned(a.height);
            }
        }
        if (kids)
            XFree(kids);
    };
    unsigned pw = 0, ph = 0;
    waitFor([&] {
        largestChild(&pw, &ph);
        return pw == 640 && ph == 480;
    }, 10000);
    EXPECT_EQ(pw, 640u) << "the player's window is not the host's width";
    EXPECT_EQ(ph, 480u) << "the player's window is not the host's height";
    lib.funcs.destroy(&npp, nullptr);
    EXPECT_TRUE(waitFor([&] { return children() == 0; }, 15000))
        << "the player did not quit";
    XCloseDisplay(d);
    if (oldConsole)
        UTsetEnv("KELVO_NO_CONSOLE", keptConsole.c_str());
    else
        UTunsetEnv("KELVO_NO_CONSOLE");
}

namespace {

// The plug-in blocks that exist now.
std::set<std::string> pluginBlocks()
{
    std::set<std::string> out;
    DIR *d = opendir("/dev/shm");
    while (d) {
        dirent *e = readdir(d);
        if (!e)
            break;
        if (std::string(e->d_name).rfind("ns_", 0) == 0)
            out.insert(e->d_name);
    }
    if (d)
        closedir(d);
    return out;
}

bool processGone(long pid)
{
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

// An instance destroyed at any moment ends what it started: its player
// (told to quit once it named its window, else ended by its id after the
// grace periods), its block and its file, and the private folder once the
// last file is gone. The stand-in player stays until it is ended.
TEST_F(NP_KelvoTest, DestroyAtEveryStageLeavesNothing)
{
    kvtest::XvfbServer x(320, 240);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    // The window the stand-in names as its own: the quit message lands
    // here.
    Window playerWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0,
                                              10, 10, 0, 0, 0);
    XSync(d, False);
    UTsetEnv("KV_FAKE_PLAYER_STAY", "1");

    enum Step { NOTHING, PART_STREAM, STREAM, LAUNCH, LAUNCH_WINDOW };
    struct Case {
        const char *name;
        Step step;
    } cases[] = {
        {"before the stream", NOTHING},
        {"during the stream", PART_STREAM},
        {"after the stream, no window given", STREAM},
        {"player started, no window id yet", LAUNCH},
        {"player wrote its window id", LAUNCH_WINDOW},
    };
    std::string bytes = synthBytes(5000);
    std::vector<long> pids;
    std::vector<std::string> blocks;
    size_t runs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.step == LAUNCH_WINDOW)
            UTsetEnv("KV_FAKE_PLAYER_WINDOW",
                     std::to_string((unsigned long)playerWindow).c_str());
        else
            UTunsetEnv("KV_FAKE_PLAYER_WINDOW");
        std::set<std::string> before = pluginBlocks();
        NPP_t npp{};
        ASSERT_EQ(newInstance(npp, {}, {}), NPERR_NO_ERROR);
        for (const std::string &b : pluginBlocks())
            if (!before.count(b))
                blocks.push_back(b);
        NPWindow win{};
        win.window = reinterpret_cast<void *>(uintptr_t(0x4200001));
        if (c.step >= LAUNCH)
            lib.funcs.setwindow(&npp, &win);
        if (c.step == PART_STREAM) {
            NPStream s{};
            uint16_t type = 0;
            char mime[] = "application/x-vostr.kelvoplayer";
            ASSERT_EQ(lib.funcs.newstream(&npp, mime, &s, 0, &type), NPERR_NO_ERROR);
            ASSERT_EQ(lib.funcs.write(&npp, &s, 0, 100, &bytes[0]), 100);
            EXPECT_EQ(tempFiles().size(), 1u);
        } else if (c.step >= STREAM) {
            stream(npp, bytes, NPRES_DONE);
        }
        if (c.step >= LAUNCH) {
            runs++;
            auto r = reports(runs, 10.0);
            ASSERT_EQ(r.size(), runs);
            long newest = 0;
            for (auto &one : r)
                if (std::count(pids.begin(), pids.end(), std::stol(one["pid"])) == 0)
                    newest = std::stol(one["pid"]);
            ASSERT_GT(newest, 0);
            pids.push_back(newest);
            EXPECT_FALSE(processGone(newest));
        }
        EXPECT_EQ(lib.funcs.destroy(&npp, nullptr), NPERR_NO_ERROR);
        // The file goes at once, the player in the background.
        EXPECT_TRUE(tempFiles().empty());
    }
    // The players end within the grace periods: the one that named its
    // window after the quit message's, the other after the window's.
    auto allGone = [&] {
        for (long p : pids)
            if (!processGone(p))
                return false;
        std::set<std::string> now = pluginBlocks();
        for (const std::string &b : blocks)
            if (now.count(b))
                return false;
        return true;
    };
    while (!allGone() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(allGone());
    EXPECT_EQ(pids.size(), 2u);
    EXPECT_EQ(blocks.size(), 5u);
    // Nothing stays in the temporary folder, not even the private folder.
    DIR *tmp = opendir(scratch.file("tmp").c_str());
    ASSERT_NE(tmp, nullptr);
    std::vector<std::string> left;
    while (dirent *e = readdir(tmp))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            left.push_back(e->d_name);
    closedir(tmp);
    EXPECT_TRUE(left.empty()) << left[0];
    // The quit message reached the window the player named.
    bool quit = false;
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage && e.xclient.window == playerWindow &&
            e.xclient.data.l[0] == KELVO_PLUGIN_QUIT_WPARAM &&
            e.xclient.data.l[1] == KELVO_PLUGIN_QUIT_LPARAM)
            quit = true;
    }
    EXPECT_TRUE(quit);
    XCloseDisplay(d);
}

// The key store's value names the player whenever it is there, taken whole
// or not at all: a value too long to read whole (or empty) starts nothing,
// and no other source answers in its place, since a cut path names another
// program. Only without the value does the player of the installation this
// program belongs to answer (the one beside it: the control's host sits
// beside the installed player), because the install step cannot write a
// user's key store.
TEST_F(NP_KelvoTest, PlayerPathIsNeverCut)
{
    std::string beside;
    {
        char real[4096];
        const std::string p = kvtest::buildDir() + "/bin/kelvoplayer";
        if (SYSexists(p.c_str()) && SYSrealPath(p.c_str(), real, sizeof real) == 0)
            beside = real;
    }
    struct Case {
        bool present;
        std::string stored;
        bool taken;
    } cases[] = {
        {true, "/opt/kelvo/bin/kelvoplayer", true},
        {true, "/" + std::string(4094, 'a'), true},
        {true, "/" + std::string(4095, 'a'), false},
        {true, "/" + std::string(5000, 'a'), false},
        {true, "", false},
        {false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.present) + " " +
                     std::to_string(c.stored.size()));
        UTremoveMachineKey("SOFTWARE\\Vostrelian\\common", "common");
        if (c.present)
            UTsetMachineRegistryString("Vostrelian", "common", "installPath",
                                       c.stored.c_str());
        char buf[8192];
        strcpy(buf, "unchanged");
        const int ok = PLUGgetPlayerPath(buf, sizeof buf);
        if (c.taken) {
            ASSERT_EQ(ok, 1);
            EXPECT_EQ(std::string(buf), c.stored);
        } else if (c.present) {
            EXPECT_EQ(ok, 0);
            EXPECT_STREQ(buf, "");
        } else if (!beside.empty()) {
            ASSERT_EQ(ok, 1);
            EXPECT_EQ(std::string(buf), beside);
        }
        // A buffer too small for the path takes nothing of it.
        char small[16];
        if (PLUGgetPlayerPath(small, sizeof small)) {
            EXPECT_LT(strlen(small), sizeof small);
        }
    }
}

// An installed plug-in (a copy of the library in the browsers' plug-in
// folder of a prefix) starts the player the key store names, and without
// that value the installation's own player in <prefix>/lib/kelvoplayer/bin;
// a manifest record of another player is never asked.
TEST_F(NP_KelvoTest, InstalledPluginStartsTheKeyedOrTheInstalledPlayer)
{
    const std::string prefix = scratch.file("prefix");
    const std::string plugins = prefix + "/lib/mozilla/plugins";
    const std::string bin = prefix + "/lib/kelvoplayer/bin";
    for (const std::string &d :
         {prefix, prefix + "/lib", prefix + "/lib/mozilla", plugins,
          prefix + "/lib/kelvoplayer", bin})
        SYSmkdir(d.c_str());
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(kvtest::buildDir() + "/lib/libnpkelvo.so",
                                 bytes));
    ASSERT_TRUE(kvtest::writeFile(plugins + "/libnpkelvo.so", bytes));
    std::string script;
    const std::string keyed =
        kvtest::sourceDir() + "/tests/plugins/fake_player.py";
    ASSERT_TRUE(kvtest::readFile(keyed, script));
    const std::string installed = bin + "/kelvoplayer";
    // A player of the name the manifest records, outside the installation.
    SYSmkdir(scratch.file("elsewhere").c_str());
    const std::string recorded = scratch.file("elsewhere/kelvoplayer");
    ASSERT_TRUE(kvtest::writeFile(recorded, script));
    ASSERT_EQ(chmod(recorded.c_str(), 0755), 0);
    char real[4096];
    ASSERT_EQ(SYSrealPath(keyed.c_str(), real, sizeof real), 0);
    const std::string keyedReal = real;

    // One embed: a window, then the whole synth streamed; the reports of
    // the players it started.
    auto embedOnce = [&](NpLibrary &lib, double wait) {
        NPP_t npp{};
        std::vector<char *> none;
        char type[] = "application/x-vostr.kelvoplayer";
        EXPECT_EQ(lib.funcs.newp(type, &npp, NP_EMBED, 0, none.data(),
                                 none.data(), nullptr),
                  NPERR_NO_ERROR);
        NPWindow win{};
        win.window = reinterpret_cast<void *>(uintptr_t(0x4200001));
        lib.funcs.setwindow(&npp, &win);
        NPStream s{};
        uint16_t st = 0;
        EXPECT_EQ(lib.funcs.newstream(&npp, type, &s, 0, &st), NPERR_NO_ERROR);
        std::string synth = synthBytes(5000);
        EXPECT_EQ(lib.funcs.write(&npp, &s, 0, int32_t(synth.size()),
                                  &synth[0]),
                  int32_t(synth.size()));
        lib.funcs.destroystream(&npp, &s, NPRES_DONE);
        auto r = reports(1, wait);
        lib.funcs.destroy(&npp, nullptr);
        return r;
    };
    auto forget = [&](std::vector<std::map<std::string, std::string>> &r) {
        for (auto &one : r)
            SYSremoveFile(scratch.file("out/run-" + one["pid"] + ".txt").c_str());
        for (auto &one : r)
            SYSremoveFile(one["copy"].c_str());
    };

    NpLibrary copy(plugins + "/libnpkelvo.so");
    ASSERT_TRUE(copy.start()) << dlerror();

    enum Key { NONE, PLAYER, CUT };
    struct Case {
        const char *name;
        Key key;
        bool manifest, beside;
        const char *starts; // "keyed", "installed" or nullptr
    } cases[] = {
        {"the value names the player", PLAYER, false, true, "keyed"},
        {"no value, the installed player", NONE, true, true, "installed"},
        {"no value, only a manifest record", NONE, true, false, nullptr},
        {"a cut value, the installed player there", CUT, false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTremoveMachineKey("SOFTWARE\\Vostrelian\\common", "common");
        if (c.key != NONE)
            UTsetMachineRegistryString(
                "Vostrelian", "common", "installPath",
                c.key == PLAYER ? keyed.c_str()
                                : ("/" + std::string(5000, 'a')).c_str());
        UTremoveAppPath("kelvoplayer");
        if (c.manifest) {
            UTregisterAppPath(recorded.c_str());
            char *p = UTgetAppPath("kelvoplayer");
            ASSERT_NE(p, nullptr);
            free(p);
        }
        SYSremoveFile(installed.c_str());
        if (c.beside) {
            ASSERT_TRUE(kvtest::writeFile(installed, script));
            ASSERT_EQ(chmod(installed.c_str(), 0755), 0);
        }
        char realInstalled[4096] = "";
        if (c.beside) {
            ASSERT_EQ(SYSrealPath(installed.c_str(), realInstalled,
                                  sizeof realInstalled), 0);
        }

        auto r = embedOnce(copy, c.starts ? 10.0 : 0.5);
        if (!c.starts) {
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0]["program"], std::string(c.starts[0] == 'k'
                                                       ? keyedReal
                                                       : realInstalled));
        }
        forget(r);
    }
    copy.shutdown();

    // A host that opens the plug-in by a relative name and then changes its
    // working folder: the player is still the one of the plug-in's own
    // installation, not one found beside the host program.
    {
        SCOPED_TRACE("opened by a relative name");
        UTremoveMachineKey("SOFTWARE\\Vostrelian\\common", "common");
        const std::string other = scratch.file("other");
        const std::string otherBin = other + "/lib/kelvoplayer/bin";
        for (const std::string &d :
             {other, other + "/lib", other + "/lib/mozilla",
              other + "/lib/mozilla/plugins", other + "/lib/kelvoplayer",
              otherBin})
            SYSmkdir(d.c_str());
        ASSERT_TRUE(kvtest::writeFile(
            other + "/lib/mozilla/plugins/libnpkelvo.so", bytes));
        ASSERT_TRUE(kvtest::writeFile(otherBin + "/kelvoplayer", script));
        ASSERT_EQ(chmod((otherBin + "/kelvoplayer").c_str(), 0755), 0);
        ASSERT_EQ(SYSrealPath((otherBin + "/kelvoplayer").c_str(), real,
                              sizeof real), 0);
        const std::string otherPlayer = real;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(other.c_str()), 0);
        NpLibrary relative("lib/mozilla/plugins/libnpkelvo.so");
        ASSERT_EQ(chdir(scratch.file("elsewhere").c_str()), 0);
        const bool started = relative.start();
        std::vector<std::map<std::string, std::string>> r;
        if (started)
            r = embedOnce(relative, 10.0);
        ASSERT_EQ(chdir(cwd), 0);
        ASSERT_TRUE(started) << dlerror();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0]["program"], otherPlayer);
        forget(r);
        relative.shutdown();
    }
}
