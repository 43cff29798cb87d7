#include "plugins/PLUG_Launch.h"

#include "sys/SYS_Display.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Process.h"
#include "sys/SYS_Time.h"
#include "sys/SYS_Uuid.h"
#include "util/UT_ShellIntegration.h"
#include "util/UT_Thread.h"

#include <chrono>
#include <condition_variable>
#include <errno.h>
#include <functional>
#include <memory>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// The process's private folder for streamed synths, made once.
struct plugTempState {
    std::mutex lock;
    std::string folder;
};

plugTempState &tempState()
{
    static plugTempState s;
    return s;
}

// The folder, made when missing; the caller holds the state's lock.
const char *tempFolderLocked(plugTempState &s)
{
    if (!s.folder.empty() && SYSisDirectory(s.folder.c_str()))
        return s.folder.c_str();
    // The player's own variable, then TEMP; without either the system's
    // temporary place (TMPDIR, else /tmp). The path is used as it stands
    // with '/' separators: a trailing '/' is dropped where the folder is
    // made, and a backslash is an ordinary character of a file name here.
    const char *base = SYSgetEnv("KELVO_TEMP_DIR");
    if (!base || !*base)
        base = SYSgetEnv("TEMP");
    if (!base || !*base)
        base = SYSgetEnv("TMPDIR");
    char buf[1024];
    if (SYSmakeScratchDirIn(base, "kelvo-plugin-", buf, sizeof buf) != 0) {
        s.folder.clear();
        return nullptr;
    }
    s.folder = buf;
    return s.folder.c_str();
}

// The endings under way.
struct plugEndingState {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
};

plugEndingState &endingState()
{
    static plugEndingState s;
    return s;
}

// 1 once the child has ended (it is then reaped), 0 while it runs.
int plugEnded(long pid)
{
    int code = 0;
    return SYSpollProcess(pid, &code) != 0;
}

// Waits up to ms for the child to end.
int plugWaitEnd(long pid, int ms)
{
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(ms);
    for (;;) {
        if (plugEnded(pid))
            return 1;
        if (std::chrono::steady_clock::now() >= end)
            return 0;
        SYSsleepMs(20);
    }
}

// Ends the player: the quit message once its window is known, then its id.
void plugEndPlayer(long pid, const KelvoPluginBlock *block)
{
    if (pid <= 0)
        return;
    using clock = std::chrono::steady_clock;
    const auto windowEnd =
        clock::now() + std::chrono::milliseconds(PLUG_GRACE_WINDOW_MS);
    clock::time_point quitEnd;
    bool quitSent = false;
    for (;;) {
        if (plugEnded(pid))
            return;
        // The player writes its window id from its own process.
        const uint32_t window =
            block ? __atomic_load_n(&block->playerWindow, __ATOMIC_ACQUIRE) : 0;
        if (!quitSent && window) {
            PLUGsendQuit(window);
            quitSent = true;
            quitEnd = clock::now() +
                      std::chrono::milliseconds(PLUG_GRACE_QUIT_MS);
        }
        const auto now = clock::now();
        if (quitSent ? now >= quitEnd : now >= windowEnd)
            break;
        SYSsleepMs(20);
    }
    SYSterminateProcess(pid);
    if (plugWaitEnd(pid, PLUG_GRACE_TERMINATE_MS))
        return;
    SYSkillProcess(pid);
    int code = 0;
    SYSwaitProcess(pid, &code);
}

} // namespace

int PLUGmakeBlockName(const char *prefix, char *out, size_t size)
{
    char uuid[40];
    if (!out || !prefix || !SYSmakeUuidText(uuid, sizeof uuid))
        return 0;
    int n = snprintf(out, size, "%s%s", prefix, uuid);
    if (n < 0 || size_t(n) >= size) {
        if (size)
            out[0] = 0;
        return 0;
    }
    return n;
}

void PLUGsetBlockText(char *field, size_t fieldSize, const char *value)
{
    if (!field || !fieldSize)
        return;
    memset(field, 0, fieldSize);
    if (!value)
        return;
    // strncpy semantics over the whole field, then the last byte ends it.
    size_t n = strnlen(value, fieldSize);
    memcpy(field, value, n);
    field[fieldSize - 1] = 0;
}

void PLUGfillBlock(KelvoPluginBlock *block, uint32_t hostWindow,
                   const char *background, const char *track)
{
    if (!block)
        return;
    memset(block, 0, sizeof(*block));
    block->hostWindow = hostWindow;
    block->playerWindow = 0;
    if (background && *background)
        PLUGsetBlockText(block->background, sizeof(block->background),
                         background);
    if (track && *track)
        PLUGsetBlockText(block->track, sizeof(block->track), track);
}

int PLUGgetPlayerPath(char *buf, size_t size)
{
    if (!buf || size < 2)
        return 0;
    buf[0] = 0;
    // The key store's value names the player whenever it is there: one
    // that is empty, or that fills the buffer and so may have been cut (a
    // cut path names another program), starts nothing, and no other
    // source is asked in its place.
    char stored[4097];
    if (UTgetMachineRegistryString(UT_REGISTRY_COMPANY, UT_REGISTRY_COMMON,
                                   "installPath", stored, int(sizeof stored),
                                   nullptr)) {
        const size_t n = strlen(stored);
        if (!n || n >= sizeof stored - 1 || n >= size)
            return 0;
        memcpy(buf, stored, n + 1);
        return 1;
    }
    // Without the value: the player of the installation the plug-in
    // belongs to. The key store is the user's own (below ~/.config), so an
    // install step, run for every user of a prefix (by root, or staged
    // below DESTDIR for a package), cannot write the value; it places the
    // player where the plug-in finds it instead: the plug-in in the
    // browsers' plug-in folder of the prefix (<prefix>/lib/mozilla/plugins),
    // the player in <prefix>/lib/kelvoplayer/bin, the control's host beside
    // the player. Nothing else (no manifest record, no search path) is
    // asked: only the installation's own layout.
    char self[4096];
    if (SYSgetModulePath(reinterpret_cast<const void *>(&PLUGgetPlayerPath),
                         self, sizeof self) < 0)
        return 0;
    std::string folder = self;
    folder.erase(folder.find_last_of('/'));
    const std::string candidates[2] = {
        folder + "/kelvoplayer",
        folder + "/../../kelvoplayer/bin/kelvoplayer"};
    for (const std::string &c : candidates) {
        char real[4096];
        if (SYSrealPath(c.c_str(), real, sizeof real) == 0 &&
            SYSaccess(real, SYS_ACCESS_EXEC) == 0 && strlen(real) < size) {
            strcpy(buf, real);
            return 1;
        }
    }
    return 0;
}

long PLUGstartPlayer(const char *blockName, const char *synthFile)
{
    char player[4096];
    if (!blockName || !synthFile || !PLUGgetPlayerPath(player, sizeof player))
        return -1;
    std::string block = blockName, file = synthFile;
    char plugin[] = "-plugin";
    char *argv[] = {player, plugin, &block[0], &file[0], nullptr};
    SYS_SpawnOptions options;
    options.stdinFd = SYS_STREAM_NULL;
    options.detached = true;
    return SYSspawn(argv, options);
}

int PLUGsendQuit(uint32_t playerWindow)
{
    if (!playerWindow)
        return 0;
    SYS_Display *d = SYSopenDisplay();
    if (!d)
        return 0;
    SYSsendQuitMessage(d, SYS_WindowId(playerWindow),
                       KELVO_PLUGIN_QUIT_WPARAM, KELVO_PLUGIN_QUIT_LPARAM);
    SYScloseDisplay(d);
    return 1;
}

const char *PLUGgetTempFolder()
{
    plugTempState &s = tempState();
    std::lock_guard<std::mutex> hold(s.lock);
    return tempFolderLocked(s);
}

int PLUGmakeTempSynth(const char *prefix, char *buf, size_t size)
{
    plugTempState &s = tempState();
    std::lock_guard<std::mutex> hold(s.lock);
    const char *folder = tempFolderLocked(s);
    if (!folder)
        return -1;
    return SYSmakeTempFile(folder, prefix ? prefix : "", ".kvs", buf, size);
}

int PLUGcreateTempSynth(const char *name, char *buf, size_t size)
{
    if (!name || !*name || strchr(name, '/') || !buf) {
        errno = EINVAL;
        return -1;
    }
    plugTempState &s = tempState();
    std::lock_guard<std::mutex> hold(s.lock);
    const char *folder = tempFolderLocked(s);
    if (!folder)
        return -1;
    const int n = snprintf(buf, size, "%s/%s", folder, name);
    if (n < 0 || size_t(n) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Made new with mode 0600 in the private folder: nothing of that name
    // is taken over.
    if (SYScreateExclusive(buf) != 0)
        return -1;
    const int fd = SYSopenDataFile(buf, SYS_DATA_WRITE | SYS_DATA_NOFOLLOW);
    if (fd < 0) {
        SYSremoveFile(buf);
        return -1;
    }
    return fd;
}

void PLUGremoveTempFile(const char *path)
{
    if (!path || !*path)
        return;
    plugTempState &s = tempState();
    std::lock_guard<std::mutex> hold(s.lock);
    SYSremoveFile(path);
    const char *slash = strrchr(path, '/');
    if (s.folder.empty() || !slash ||
        s.folder.compare(0, std::string::npos, path, size_t(slash - path)) != 0)
        return;
    // Made again on next use; a folder that still holds another
    // instance's file stays.
    if (SYSremoveDir(s.folder.c_str()) == 0)
        s.folder.clear();
}

void PLUGresetTempFolder()
{
    plugTempState &s = tempState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.folder.clear();
}

void PLUGendInstance(long pid, UT_NamedSharedBlock *block,
                     const std::vector<std::string> &files)
{
    // The files go at once: a player that opened one keeps reading it.
    for (const std::string &f : files)
        PLUGremoveTempFile(f.c_str());
    auto end = [pid, block] {
        plugEndPlayer(pid, block && block->size() >= int(sizeof(KelvoPluginBlock))
                               ? static_cast<const KelvoPluginBlock *>(block->data())
                               : nullptr);
        if (block) {
            block->close();
            delete block;
        }
    };
    if (pid <= 0) {
        end();
        return;
    }
    plugEndingState &s = endingState();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.running++;
    }
    auto run = [end, &s] {
        end();
        std::lock_guard<std::mutex> hold(s.lock);
        s.running--;
        s.done.notify_all();
    };
    auto *job = new std::function<void()>(run);
    if (UTbeginThread(
            [](void *data) {
                std::unique_ptr<std::function<void()>> own(
                    static_cast<std::function<void()> *>(data));
                (*own)();
            },
            0, job) < 0) {
        delete job;
        run(); // no thread to be had: the caller waits instead
    }
}

void PLUGwaitForEndings()
{
    plugEndingState &s = endingState();
    std::unique_lock<std::mutex> hold(s.lock);
    s.done.wait(hold, [&] { return s.running == 0; });
}
