#include "plugins/PLUG_Launch.h"

#include "sys/SYS_Display.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Process.h"
#include "sys/SYS_Uuid.h"
#include "util/UT_ShellIntegration.h"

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
    if (UTgetMachineRegistryString("Vostrelian", "common", "installPath",
                                   buf, int(size > 512 ? 512 : size),
                                   nullptr) &&
        buf[0])
        return 1;
    char *recorded = UTgetAppPath("kelvoplayer");
    if (!recorded)
        return 0;
    int ok = 0;
    if (*recorded && strlen(recorded) < size) {
        strcpy(buf, recorded);
        ok = 1;
    }
    free(recorded);
    return ok;
}

long PLUGstartPlayer(const char *blockName, const char *synthFile)
{
    char player[512];
    if (!blockName || !synthFile || !PLUGgetPlayerPath(player, sizeof player))
        return -1;
    std::string block = blockName, file = synthFile;
    char plugin[] = "-plugin";
    char *argv[] = {player, plugin, &block[0], &file[0], nullptr};
    SYS_SpawnOptions options;
    options.stdinFd = SYS_STREAM_NULL;
    options.detached = true;
    long pid = SYSspawn(argv, options);
    if (pid > 0)
        SYSreapInBackground(pid);
    return pid;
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
    if (!s.folder.empty() && SYSisDirectory(s.folder.c_str()))
        return s.folder.c_str();
    const char *base = SYSgetEnv("KELVO_TEMP_DIR");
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

int PLUGmakeTempSynth(const char *prefix, char *buf, size_t size)
{
    const char *folder = PLUGgetTempFolder();
    if (!folder)
        return -1;
    return SYSmakeTempFile(folder, prefix ? prefix : "", ".kvs", buf, size);
}

void PLUGresetTempFolder()
{
    plugTempState &s = tempState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.folder.clear();
}
