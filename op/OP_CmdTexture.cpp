/*
 * Implements the texcache command and the viewer commands that are accepted by name only. Cache
 * settings reach the command through one process-wide slot: OPsetTextureCache fills it, and
 * OPgetTextureCache answers with a built-in cache while it is empty, so callers never get null.
 * texcache prints the state first, then applies new settings and flushes last. The performance and
 * audiopanel commands work through stored handlers, which can be set before or after
 * OPinstallViewerCommands runs, since the setters also install on the current manager.
 */
#include <cstdlib>
#include <ostream>
#include <string>

#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_CommandsC.h"
#include "op/OP_TextureCache.h"

namespace {

// The settings-only cache that serves until the image library installs
// the real one.
class StandInCache : public OP_TextureCache {
public:
    void flush(int) override {}
    int getAutoFlush() const override { return myAutoFlush; }
    void setAutoFlush(int on) override { myAutoFlush = on ? 1 : 0; }
    int getCacheSize() const override { return mySize; }
    // Keeps the size at 2 or more, whatever the caller passes: 0 and negative values are stored as
    // 2.
    void setCacheSize(int n) override { mySize = n < 2 ? 2 : n; }
    int getMaxXRes() const override { return myX; }
    int getMaxYRes() const override { return myY; }
    void setMaxRes(int x, int y) override
    {
        // Each side is raised to 8 separately, so "texcache -r 4 512" ends as 8 by 512. The
        // command's own lower bound is 2, which is why it reads the values back before reporting
        // them.
        myX = x < 8 ? 8 : x;
        myY = y < 8 ? 8 : y;
    }
    int getEntryCount() const override { return 0; }
    void getEntries(std::vector<OP_TextureCacheEntry> &out) const override
    {
        out.clear();
    }

private:
    int myAutoFlush = 0;
    int mySize = 500;
    int myX = 2048;
    int myY = 2048;
};

// Returns the slot itself by reference, so the setter and the getters work on the same pointer. As
// a function static it is ready even when another file's static initializer calls in first.
OP_TextureCache *&installedCache()
{
    static OP_TextureCache *theCache = nullptr;
    return theCache;
}

// Bytes, rounded kilobytes or rounded megabytes.
void printSize(std::ostream &os, long long bytes)
{
    // Adding half a unit before the division rounds to nearest: 1536 bytes gives (1536 + 512) /
    // 1024 = 2 Kb, while 1535 gives 1 Kb.
    if (bytes < 1024)
        os << bytes << " bytes";
    else if (bytes < 1048576)
        os << (bytes + 512) / 1024 << " Kb";
    else
        os << (bytes + 524288) / 1048576 << " Mb";
}

long long imageSize(const OP_TextureCacheEntry &e)
{
    // Size of one copy, with four channels of depth + 1 bytes each: 256 by 256 at depth 0 is
    // 262144 bytes, printed as 256 Kb. The cast comes first so that the whole product is computed
    // in long long and a large image does not overflow int.
    return (long long)(e.depth + 1) * e.xres * e.yres * 4;
}

// Values below 2 become 2.
int atLeastTwo(const char *text)
{
    // A missing word counts as 0, and strtol also gives 0 for text without a leading number, so
    // both end up as 2.
    int v = text ? (int)std::strtol(text, nullptr, 10) : 0;
    return v < 2 ? 2 : v;
}

// The -s and -l reports come before any change, so "texcache -s -m 100" shows the old size and
// then sets the new one. The options are independent and may be combined, except that -n takes
// precedence over -c.
void cmdTexcache(CMD_Args &args)
{
    OP_TextureCache *cache = OPgetTextureCache();
    std::ostream &out = args.out();
    bool verbose = args.found('v') != 0;
    bool printed = false;

    if (args.found('s')) {
        out << "Texture Cache:" << std::endl;
        out << "   Maximum Resolution: " << cache->getMaxXRes() << " by "
            << cache->getMaxYRes() << std::endl;
        out << "   Cache Size: " << cache->getCacheSize() << std::endl;
        out << "   Auto Flushing: " << (cache->getAutoFlush() ? "on" : "off")
            << std::endl;
        printed = true;
    }
    if (args.found('l')) {
        // The blank line separates this report from the settings above it, and is left out when -l
        // is the first output.
        if (printed)
            out << std::endl;
        // The count is of the cache's entries, the lines are of those that
        // hold an image or a ramp: a map whose images were flushed while
        // it is still in use is counted and not listed.
        std::vector<OP_TextureCacheEntry> entries;
        cache->getEntries(entries);
        out << "Cache contains " << cache->getEntryCount() << " images"
            << std::endl;
        long long total = 0;
        for (const OP_TextureCacheEntry &e : entries) {
            out << " " << e.name << " ";
            if (e.copies > 0) {
                long long size = imageSize(e);
                if (e.copies > 1)
                    out << " (" << e.copies << " copies) ";
                printSize(out, size);
                if (!e.fromFile)
                    out << " (COP Map)";
                // A file image counts with all its copies, a COP map with one copy fewer. Three
                // copies of 1 Mb add 3 Mb for a file and 2 Mb for a COP map; a single COP map adds
                // nothing, although its size is shown on its line.
                total += (long long)(e.copies - 1) * size;
                if (e.fromFile)
                    total += size;
            } else {
                out << " (Ramp File " << e.rampKeys << " keys)";
            }
            out << std::endl;
        }
        printSize(out, total);
        out << " used in texture cache" << std::endl;
        printed = true;
    }
    // Sets off the messages of the changing options from a report, and writes nothing when no
    // report was printed.
    if ((args.found('a') || args.found('c') || args.found('n') ||
         args.found('r') || args.found('m')) &&
        printed)
        out << std::endl;
    if (args.found('a')) {
        const char *v = args.argp('a');
        // Only the exact word "on" turns flushing on; any other word, such as "ON" or "1", turns
        // it off.
        int on = v && std::string(v) == "on";
        cache->setAutoFlush(on);
        if (verbose)
            out << "Auto Flushing set to " << (on ? "on" : "off") << std::endl;
    }
    if (args.found('r')) {
        cache->setMaxRes(atLeastTwo(args.argp('r', 0)),
                         atLeastTwo(args.argp('r', 1)));
        // Reads the resolution back from the cache, because the cache may have raised what it was
        // given.
        if (verbose)
            out << "Maximum Resolution set to " << cache->getMaxXRes()
                << " by " << cache->getMaxYRes() << std::endl;
    }
    if (args.found('m')) {
        cache->setCacheSize(atLeastTwo(args.argp('m')));
        if (verbose)
            out << "Cache Size set to " << cache->getCacheSize() << std::endl;
    }
    // Flushing comes after the settings above, so it runs under the new limits.
    if (args.found('n'))
        cache->flush(1);
    else if (args.found('c'))
        cache->flush(0);
}

// The performance monitor window's command, once it is there.
CMD_Handler thePerformanceCommand = nullptr;
const char *const thePerformanceOptions = "b:c:d:e:f:g:h:i:l:m:o:p:r:s:u:v:x:";
// The audio panel's command, once it is there; every option takes two words.
CMD_Handler theAudioPanelCommand = nullptr;
const char *const theAudioPanelOptions = "o::p::r::s::t::n::";

void cmdIgnore(CMD_Args &)
{
}

// A player command of a viewer name with its options, or, without the
// player's handler, the name accepted and ignored with no options.
void installPanelCommand(CMD_Manager &mgr, const char *name, const char *options,
                         CMD_Handler handler)
{
    // Without a handler the option string must be empty as well, since cmdIgnore reads no options.
    mgr.installCommand(name, handler ? options : "", handler ? handler : cmdIgnore,
                       CMD_SYNTH_ALLOWED);
}

void cmdUnsupported(CMD_Args &args)
{
    // The name is taken from word 0, so this one handler serves every command marked as warning in
    // OPinstallViewerCommands.
    args.err() << "Warning: " << (args.argv(0) ? args.argv(0) : "")
               << " not supported by this application" << std::endl;
}

} // namespace

OP_TextureCache *OPgetTextureCache()
{
    // Lives for the whole process, so settings made on it persist between calls. They are not
    // carried over when another cache is installed.
    static StandInCache theStandIn;
    OP_TextureCache *cache = installedCache();
    return cache ? cache : &theStandIn;
}

void OPsetTextureCache(OP_TextureCache *cache)
{
    // The pointer is only stored and never deleted here, so the cache must outlive its
    // installation. Passing null brings the built-in cache back.
    installedCache() = cache;
}

// Tells an installed cache from the built-in one, which OPgetTextureCache alone cannot show.
int OPhasTextureCache()
{
    return installedCache() != nullptr;
}

void OPinstallTextureCommands(CMD_Manager &mgr)
{
    // The colons after a letter give the number of words it takes: -a and -m take one, -r takes
    // two, and c, n, l, s and v are plain switches. The letters must agree with those cmdTexcache
    // looks up.
    mgr.installCommand("texcache", "a:cr::m:nlsv", cmdTexcache,
                       CMD_SYNTH_ALLOWED);
}

void OPinstallViewerCommands(CMD_Manager &mgr)
{
    static const struct {
        const char *name;
        bool warns;
    } commands[] = {
        {"editor", false},        {"viewcamera", false},
        {"viewbackground", false}, {"viewcopy", false},
        {"viewdisplay", false},   {"viewprojection", false},
        {"viewtransform", false}, {"viewupdate", false},
        {"viewerstow", false},    {"vieweroption", false},
        {"nextkey", false},       {"chlayout", false},
        {"animview", false},      {"doublebuffer", false},
        {"chscope", true},        {"viewls", true},
        {"play", true},           {"bookmark", false},
        {"toolbar", false},       {"chaneditor", false},
        {"neteditor", false},     {"pane", false},
        {"desk", false},          {"chopscope", false},
    };
    // A true flag selects the handler that prints a warning; the other names are ignored silently.
    for (const auto &c : commands)
        mgr.installCommand(c.name, "", c.warns ? cmdUnsupported : cmdIgnore,
                           CMD_SYNTH_ALLOWED);
    // The player's own commands of these names, once they are there, take
    // their options; until then the names are ignored like the others.
    installPanelCommand(mgr, "performance", thePerformanceOptions,
                        thePerformanceCommand);
    installPanelCommand(mgr, "audiopanel", theAudioPanelOptions,
                        theAudioPanelCommand);
}

void OPsetPerformanceCommand(CMD_Handler handler)
{
    // Stored before the manager is looked up, so the handler is kept even when there is no current
    // manager yet. A null handler puts the ignoring command back.
    thePerformanceCommand = handler;
    if (CMD_Manager *mgr = CMDgetManager())
        installPanelCommand(*mgr, "performance", thePerformanceOptions, handler);
}

CMD_Handler OPgetPerformanceCommand()
{
    return thePerformanceCommand;
}

void OPsetAudioPanelCommand(CMD_Handler handler)
{
    theAudioPanelCommand = handler;
    if (CMD_Manager *mgr = CMDgetManager())
        installPanelCommand(*mgr, "audiopanel", theAudioPanelOptions, handler);
}

CMD_Handler OPgetAudioPanelCommand()
{
    return theAudioPanelCommand;
}
