// Drives the plug-in's entry points as a browser would, with arbitrary tag
// arguments and a stream cut into arbitrary chunks, ending normally or
// not. No window is given, so no player starts; the temporary files go to
// a scratch folder and must be gone once the instance is destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "plugins/PLUG_Launch.h"
#include "plugins/netscape/NP_Types.h"
#include "sys/SYS_File.h"

extern "C" NPError NP_GetEntryPoints(NPPluginFuncs *);
extern "C" NPError NP_Initialize(NPNetscapeFuncs *, NPPluginFuncs *);

namespace {

struct fzReader {
    const uint8_t *data;
    size_t size, at = 0;
    // Past the end this gives 0 without moving on, so a short input still yields a full set of
    // choices.
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text(size_t most)
    {
        size_t n = std::min<size_t>(byte() % (most + 1), size - at);
        std::string s(reinterpret_cast<const char *>(data + at), n);
        at += n;
        return s;
    }
};

NPPluginFuncs theFuncs;

void *fzAlloc(uint32_t n) { return malloc(n); }
void fzFree(void *p) { free(p); }
// Aborts unless the message is present and fits, with its terminator, in 128 bytes.
void fzStatus(NPP, const char *text)
{
    if (!text || strlen(text) >= 128)
        abort();
}

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A writable array, because mkdtemp replaces the X's in place; setenv copies the result, so
    // the array may go when setUp returns.
    char dir[] = "/tmp/kv-fuzz-npapi-XXXXXX";
    if (!mkdtemp(dir))
        abort();
    // Both variables are set before NP_Initialize, so that the plug-in's code already runs with
    // the scratch folder in its environment.
    setenv("KELVO_TEMP_DIR", dir, 1);
    setenv("XDG_CONFIG_HOME", dir, 1);
    // Static, so the table stays valid for a plug-in that keeps the pointer after initialisation.
    static NPNetscapeFuncs browser;
    browser.size = sizeof(browser);
    browser.version = 9;
    browser.memalloc = fzAlloc;
    browser.memfree = fzFree;
    browser.status = fzStatus;
    theFuncs.size = sizeof(theFuncs);
    if (NP_Initialize(&browser, &theFuncs))
        abort();
}

size_t filesIn(const char *folder)
{
    size_t n = 0;
    DIR *d = opendir(folder);
    while (d) {
        dirent *e = readdir(d);
        if (!e)
            break;
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            n++;
    }
    if (d)
        closedir(d);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUp();
    fzReader in{data, size};
    int argc = in.byte() % 6;
    std::vector<std::string> names, values;
    for (int i = 0; i < argc; i++) {
        names.push_back(in.text(12));
        // An odd byte adds 600 characters, giving values of up to 855.
        values.push_back(in.text(255) + std::string(in.byte() % 2 ? 600 : 0, 'x'));
    }
    // Pointers are taken only once both lists are complete, since a later push_back could move the
    // strings and leave them dangling.
    std::vector<char *> n, v;
    for (int i = 0; i < argc; i++) {
        n.push_back(&names[size_t(i)][0]);
        v.push_back(&values[size_t(i)][0]);
    }
    NPP_t npp{};
    char mime[] = "application/x-vostr.kelvoplayer";
    if (theFuncs.newp(mime, &npp, NP_EMBED, int16_t(argc), n.data(), v.data(),
                      nullptr) != NPERR_NO_ERROR)
        abort();
    NPStream s{};
    uint16_t type = 0;
    theFuncs.newstream(&npp, mime, &s, 0, &type);
    int32_t offset = 0;
    while (in.at < in.size) {
        // Lengths run from -100 to 9335 before the cut to what is left: a byte of 2 gives -26, and
        // 3 gives 11.
        int32_t len = int32_t(in.byte()) * 37 - 100;
        size_t avail = in.size - in.at;
        if (len > 0 && size_t(len) > avail)
            len = int32_t(avail);
        int32_t wrote = theFuncs.write(&npp, &s, offset, len,
                                       const_cast<uint8_t *>(data + in.at));
        // A call may refuse data with zero or a negative result, but may not claim more than it
        // was offered.
        if (wrote > 0 && (len <= 0 || wrote > len))
            abort();
        // The chunk is used up whatever write returned. With no positive length only the length
        // byte is consumed, which still brings the loop to its end.
        if (len > 0) {
            in.at += size_t(len);
            offset += len;
        }
    }
    theFuncs.destroystream(&npp, &s, NPReason(size % 3));
    theFuncs.destroy(&npp, nullptr);
    // Counted only after destroy, the last point at which the instance can remove its files.
    const char *folder = PLUGgetTempFolder();
    if (folder && filesIn(folder) != 0)
        abort();
    return 0;
}
