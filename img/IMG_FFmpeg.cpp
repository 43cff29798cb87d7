/*
 * Opens the FFmpeg libraries once per process and fills a table of their functions, which the rest
 * of the movie code calls through. The define must precede the include: otherwise the header's
 * macros would rewrite the function names that load() needs as table fields and symbol strings.
 */
#define IMG_FFMPEG_NO_CALLS
#include "img/IMG_FFmpeg.h"

#include "sys/SYS_SharedLibrary.h"

#include <mutex>

namespace {

struct Loaded {
    IMG_FFmpeg table{};
    bool ok = false;
    std::string why;
};

#define IMG_FFMPEG_TEXT(x) #x
// The extra macro step expands the version before it is quoted: a major of 58 gives
// "libavutil.so.58" for avutil.
#define IMG_FFMPEG_SONAME(lib, major) "lib" lib ".so." IMG_FFMPEG_TEXT(major)

Loaded &loaded()
{
    static Loaded l;
    return l;
}

// Any failure returns early with the reason in why and ok still false, so a partly filled table is
// not handed out by IMGloadFFmpeg.
void load(Loaded &l)
{
    // The libraries of the versions the program was built against, each
    // after those it needs.
    static const char *const names[] = {
        IMG_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
        IMG_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
        IMG_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
        IMG_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
    void *libraries[4] = {};
    for (int i = 0; i < 4; i++) {
        std::string why;
        libraries[i] = SYSopenSharedLibrary(names[i], &why);
        if (!libraries[i]) {
            l.why = "cannot load the movie library " + std::string(names[i]) + ": " + why;
            return;
        }
    }
    auto find = [&](const char *symbol) -> void * {
        for (void *library : libraries)
            if (void *p = SYSsharedLibrarySymbol(library, symbol))
                return p;
        return nullptr;
    };
#define IMG_FFMPEG_FIND(name)                                                       \
    l.table.name = reinterpret_cast<decltype(l.table.name)>(find(#name));          \
    if (!l.table.name) {                                                           \
        l.why = "the movie libraries have no function " #name;                     \
        return;                                                                    \
    }
    // Expands to one lookup and check per listed function; the return inside leaves load() itself.
    IMG_FFMPEG_FUNCTIONS(IMG_FFMPEG_FIND)
#undef IMG_FFMPEG_FIND
    l.ok = true;
    // Nothing of the libraries' own logging reaches the console.
    l.table.av_log_set_level(AV_LOG_QUIET);
}

} // namespace

const IMG_FFmpeg *IMGloadFFmpeg(std::string *why)
{
    static std::once_flag once;
    Loaded &l = loaded();
    // load() returns normally on failure too, so call_once counts it as done and does not retry.
    std::call_once(once, [&l]() { load(l); });
    if (!l.ok && why)
        *why = l.why;
    return l.ok ? &l.table : nullptr;
}

const IMG_FFmpeg &IMGffmpeg()
{
    return loaded().table;
}
