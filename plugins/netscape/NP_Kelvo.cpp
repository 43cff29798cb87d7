// The Kelvo plug-in for browsers of the Netscape plug-in interface. The
// browser streams a synth to the instance, which writes it to a private
// temporary file; once the stream has ended and the browser has given a
// window, the player is started inside that window. Destroying the
// instance deletes the file and tells the player to quit.

#include "plugins/PLUG_Launch.h"
#include "plugins/netscape/NP_Types.h"

#include "sys/SYS_Dialog.h"
#include "sys/SYS_File.h"

#include <errno.h>
#include <memory>
#include <mutex>
#include <new>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <strings.h>
#include <vector>

#define NP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A stream larger than this is refused (the write fails and the browser
// ends the stream).
const int64_t NP_MAX_STREAM_BYTES = int64_t(1) << 32;

struct npInstance {
    long player;     // process id of the started player, -1 when none
    int launched;
    int streamFinished;
    char *fileName;  // browser-allocated, null before the first data
    int file;        // descriptor of the temporary file, -1 when none
    int fileFailed;  // the temporary file could not be made
    int64_t written; // bytes written to the file
    UT_NamedSharedBlock *block;
    char blockName[PLUG_BLOCK_NAME_SIZE];
    KelvoPluginBlock *blockMemory;
};

struct npGlobals {
    NPNetscapeFuncs *browser = nullptr;
    NPPluginFuncs *plugin = nullptr;
    std::unique_ptr<std::mutex> launchLock;
};

npGlobals &globals()
{
    static npGlobals g;
    return g;
}

void *npAlloc(size_t size)
{
    npGlobals &g = globals();
    if (g.browser && g.browser->memalloc)
        return g.browser->memalloc(uint32_t(size));
    return nullptr;
}

void npFree(void *p)
{
    npGlobals &g = globals();
    if (p && g.browser && g.browser->memfree)
        g.browser->memfree(p);
}

void npStatus(NPP instance, const char *text)
{
    npGlobals &g = globals();
    if (g.browser && g.browser->status)
        g.browser->status(instance, text);
}

// Starts the player once both the window and the finished stream are
// there. The caller holds the launch lock. A player that cannot be
// started leaves in failure what the browser's status line is to say:
// otherwise the page would show the bytes received and nothing more.
void npTryLaunch(npInstance *r, std::string &failure)
{
    if (r->launched)
        return;
    if (r->blockMemory && r->blockMemory->hostWindow && r->streamFinished &&
        r->fileName) {
        r->player = PLUGstartPlayer(r->blockName, r->fileName);
        r->launched = 1;
        if (r->player < 0) {
            char path[4096];
            failure = PLUGgetPlayerPath(path, sizeof path)
                          ? std::string("Netscape Kelvo: Unable to start KelvoPlayer ") + path
                          : std::string("Netscape Kelvo: Unable to start KelvoPlayer: "
                                        "it is not installed");
        }
    }
}

template <typename Fn> void npLocked(Fn fn)
{
    npGlobals &g = globals();
    if (g.launchLock) {
        std::lock_guard<std::mutex> hold(*g.launchLock);
        fn();
    } else {
        fn();
    }
}

NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t argc,
                char **argn, char **argv, NPSavedData *)
{
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    void *mem = npAlloc(sizeof(npInstance));
    if (!mem)
        return NPERR_OUT_OF_MEMORY_ERROR;
    npInstance *r = new (mem) npInstance;
    instance->pdata = r;
    // Every new instance is announced through the platform's message
    // service (without a toolkit in the host, on the error stream).
    SYSshowMessage(nullptr, "", "NPP_NEW");
    r->player = -1;
    r->launched = 0;
    r->streamFinished = 0;
    r->fileName = nullptr;
    r->file = -1;
    r->fileFailed = 0;
    r->written = 0;
    r->block = nullptr;
    r->blockMemory = nullptr;
    r->blockName[0] = 0;

    // Without a block the instance still takes the stream, but no player
    // can be started for it.
    if (PLUGmakeBlockName("ns_", r->blockName, sizeof r->blockName)) {
        r->block = new (std::nothrow)
            UT_NamedSharedBlock(int(sizeof(KelvoPluginBlock)), r->blockName);
        if (r->block && r->block->data())
            r->blockMemory = static_cast<KelvoPluginBlock *>(r->block->data());
    }
    if (!r->blockMemory)
        return NPERR_NO_ERROR;
    PLUGfillBlock(r->blockMemory, 0, nullptr, nullptr);
    for (int i = 0; i < argc; ++i) {
        if (!argn || !argv || !argn[i])
            continue;
        if (strcasecmp(argn[i], "bgcolor") == 0)
            PLUGsetBlockText(r->blockMemory->background,
                             sizeof(r->blockMemory->background), argv[i]);
        if (strcasecmp(argn[i], "track") == 0)
            PLUGsetBlockText(r->blockMemory->track,
                             sizeof(r->blockMemory->track), argv[i]);
    }
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData **)
{
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    npInstance *r = static_cast<npInstance *>(instance->pdata);
    if (!r)
        return NPERR_INVALID_INSTANCE_ERROR;
    if (r->file >= 0) {
        SYScloseDataFile(r->file);
        r->file = -1;
    }
    // Whatever the moment: the file goes, and the player (told to quit
    // once it names its window, else ended by its id) with the block.
    std::vector<std::string> files;
    if (r->fileName) {
        files.push_back(r->fileName);
        npFree(r->fileName);
        r->fileName = nullptr;
    }
    npLocked([&] {
        PLUGendInstance(r->player, r->block, files);
        r->player = -1;
        r->block = nullptr;
        r->blockMemory = nullptr;
    });
    r->~npInstance();
    npFree(r);
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow *window)
{
    if (!instance || !instance->pdata)
        return NPERR_INVALID_INSTANCE_ERROR;
    npInstance *r = static_cast<npInstance *>(instance->pdata);
    std::string failure;
    npLocked([&] {
        if (r->blockMemory)
            r->blockMemory->hostWindow =
                window ? uint32_t(uintptr_t(window->window)) : 0;
        npTryLaunch(r, failure);
    });
    if (!failure.empty())
        npStatus(instance, failure.c_str());
    return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream *, uint8_t,
                      uint16_t *stype)
{
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    if (stype)
        *stype = NP_NORMAL;
    return NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream *, NPReason reason)
{
    if (!instance || !instance->pdata)
        return NPERR_INVALID_INSTANCE_ERROR;
    npInstance *r = static_cast<npInstance *>(instance->pdata);
    if (r->file < 0)
        return NPERR_NO_ERROR;
    int closed = SYScloseDataFile(r->file) == 0;
    r->file = -1;
    if (reason != NPRES_DONE || !closed || r->fileFailed)
        return NPERR_NO_ERROR;
    std::string failure;
    npLocked([&] {
        r->streamFinished = 1;
        npTryLaunch(r, failure);
    });
    if (!failure.empty())
        npStatus(instance, failure.c_str());
    return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP, NPStream *, const char *) {}

int32_t NPP_WriteReady(NPP, NPStream *)
{
    return 0x0FFFFFFF;
}

int32_t NPP_Write(NPP instance, NPStream *, int32_t offset, int32_t len,
                  void *buffer)
{
    if (!instance || !instance->pdata)
        return 0;
    npInstance *r = static_cast<npInstance *>(instance->pdata);
    if (!r->fileName && !r->fileFailed) {
        // Named after the instance record's address inside the process's
        // private folder; should another file hold the name, a name of
        // random characters serves.
        char own[32];
        snprintf(own, sizeof own, "ns_%08x.kvs",
                 unsigned(uint32_t(uintptr_t(r))));
        char path[1024];
        int fd = PLUGcreateTempSynth(own, path, sizeof path);
        if (fd < 0 && errno == EEXIST)
            fd = PLUGmakeTempSynth("ns_", path, sizeof path);
        size_t n = fd >= 0 ? strlen(path) + 1 : 0;
        char *name = fd >= 0 ? static_cast<char *>(npAlloc(n)) : nullptr;
        if (!name) {
            if (fd >= 0) {
                SYScloseDataFile(fd);
                SYSremoveFile(path);
            }
            r->fileFailed = 1;
        } else {
            memcpy(name, path, n);
            r->fileName = name;
            r->file = fd;
        }
    }
    if (r->file < 0 || len < 0 || (len > 0 && !buffer))
        return 0;
    if (r->written + len > NP_MAX_STREAM_BYTES) {
        // Over the budget: the file is dropped and the stream refused.
        SYScloseDataFile(r->file);
        r->file = -1;
        r->fileFailed = 1;
        return -1;
    }
    if (len > 0 && SYSwriteDataFile(r->file, buffer, size_t(len)) != 0) {
        // The file is cut (a full disk): -1 ends the stream, where a short
        // count would have the browser offer the rest again without end,
        // and the cut synth is never handed to a player.
        r->fileFailed = 1;
        return -1;
    }
    r->written += len;
    char status[128];
    snprintf(status, sizeof status, "Netscape Kelvo: Received %lld bytes",
             (long long)offset + (long long)len);
    npStatus(instance, status);
    return len;
}

void NPP_Print(NPP instance, NPPrint *info)
{
    if (!instance || !info)
        return;
    if (info->mode == NP_FULL)
        info->print.fullPrint.pluginPrinted = 0;
}

void NPP_URLNotify(NPP, const char *, NPReason, void *) {}

} // namespace

NP_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs *table)
{
    if (!table)
        return NPERR_INVALID_FUNCTABLE_ERROR;
    table->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    table->newp = NPP_New;
    table->destroy = NPP_Destroy;
    table->setwindow = NPP_SetWindow;
    table->newstream = NPP_NewStream;
    table->destroystream = NPP_DestroyStream;
    table->asfile = NPP_StreamAsFile;
    table->writeready = NPP_WriteReady;
    table->write = NPP_Write;
    table->print = NPP_Print;
    table->event = nullptr;
    globals().plugin = table;
    return NPERR_NO_ERROR;
}

// Browsers on Linux hand over both tables here: the plug-in's is filled
// as NP_GetEntryPoints fills it.
NP_EXPORT NPError NP_Initialize(NPNetscapeFuncs *browser, NPPluginFuncs *plugin)
{
    if (!browser)
        return NPERR_INVALID_FUNCTABLE_ERROR;
    npGlobals &g = globals();
    if (plugin) {
        NPError e = NP_GetEntryPoints(plugin);
        if (e != NPERR_NO_ERROR)
            return e;
    }
    g.browser = browser;
    if ((browser->version >> 8) >= 1)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    if ((browser->version & 0xff) >= 9 && g.plugin) {
        g.plugin->urlnotify = NPP_URLNotify;
        g.plugin->javaClass = nullptr;
    }
    g.launchLock = std::make_unique<std::mutex>();
    return NPERR_NO_ERROR;
}

NP_EXPORT NPError NP_Shutdown(void)
{
    // A browser may unload the library next: the players of destroyed
    // instances are ended first.
    PLUGwaitForEndings();
    npGlobals &g = globals();
    g.launchLock.reset();
    g.browser = nullptr;
    return NPERR_NO_ERROR;
}

NP_EXPORT const char *NP_GetMIMEDescription(void)
{
    return "application/x-vostr.kelvoplayer:kvs:KelvoSynth";
}

// The file version a browser registers with the plug-in.
NP_EXPORT const char *NP_GetPluginVersion(void)
{
    return "1.0.0.9";
}

// The name and description a browser lists for the plug-in.
NP_EXPORT NPError NP_GetValue(void *, NPPVariable variable, void *value)
{
    if (!value)
        return NPERR_INVALID_PARAM;
    switch (variable) {
    case NPPVpluginNameString:
        *static_cast<const char **>(value) = "KelvoSynth";
        return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
        *static_cast<const char **>(value) =
            "Plays Kelvo synths (application/x-vostr.kelvoplayer, .kvs) "
            "inside the page";
        return NPERR_NO_ERROR;
    }
    return NPERR_INVALID_PARAM;
}
