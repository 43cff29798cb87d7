#include "img/IMG_Format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "img/IMG_File.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "util/UT_DebugTrace.h"
#include "sys/SYS_File.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_String.h"

namespace {

const char kInternal[] = "Internal";

struct Registry {
    std::vector<IMG_Format *> formats;
    bool installed = false;
    // An index file named the formats to install (then only those are).
    bool indexNamed = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Index files may include others; the nesting is limited and a file that is
// already being read is not read again: a chain of includes (each file a new
// name) would otherwise recurse until the stack overflows. The lines of one
// file are limited too, so that an index naming a device that never ends
// cannot hold start-up.
enum { MAX_INDEX_DEPTH = 8, MAX_INDEX_LINES = 100000 };
std::vector<std::string> &indexStack()
{
    static std::vector<std::string> s;
    return s;
}

int equalNoCase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return 0;
    }
    return *a == *b;
}

} // namespace

IMG_Format::IMG_Format()
{
    const char *source = UTgetRegistrationSource();
    myName = source ? strdup(source) : const_cast<char *>(kInternal);
    registry().formats.push_back(this);
}

IMG_Format::~IMG_Format()
{
    if (myName != kInternal)
        std::free(myName);
    removeFromRegistry();
}

void IMG_Format::removeFromRegistry()
{
    std::vector<IMG_Format *> &f = registry().formats;
    for (size_t i = f.size(); i-- > 0;)
        if (f[i] == this) {
            f.erase(f.begin() + ptrdiff_t(i));
            return;
        }
}

int IMG_Format::checkMagic(std::istream &in) const
{
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char *>(b), 4))
        return 0;
    return checkMagic(unsigned(b[0]) | unsigned(b[1]) << 8 |
                      unsigned(b[2]) << 16 | unsigned(b[3]) << 24);
}

int IMG_Format::isStatValid(const IMG_Stat *stat) const
{
    unsigned maxW = 0, maxH = 0;
    getMaxResolution(&maxW, &maxH);
    return unsigned(stat->imageCount) <= unsigned(getMaxImages()) &&
           unsigned(stat->width) <= maxW && unsigned(stat->height) <= maxH;
}

IMG_File *IMG_Format::newFile() const
{
    IMG_File *file = createFile();
    if (file)
        file->setFormat(const_cast<IMG_Format *>(this));
    return file;
}

void IMGreadFormatIndex(const char *path)
{
    if (!path)
        return;
    std::vector<std::string> &stack = indexStack();
    if (stack.size() >= MAX_INDEX_DEPTH) {
        UTprintError("Format index %s nested too deeply\n", path);
        return;
    }
    for (const std::string &open : stack)
        if (open == path) {
            UTprintError("Format index %s includes itself\n", path);
            return;
        }
    // Only plain files are read (the door's rule): a device or a pipe could
    // feed lines forever.
    std::unique_ptr<std::istream> in =
        vfsOpenRead(path, VFS_Purpose::USER_FILE, VFS_Access::trusted());
    if (!in)
        return;
    stack.push_back(path);
    char line[512];
    int lines = 0;
    while (lines++ < MAX_INDEX_LINES && vfsReadLinePiece(*in, line, sizeof line)) {
        if (char *hash = std::strchr(line, '#'))
            *hash = 0;
        UT_String text(line, 1);
        char *argv[64];
        const int argc = text.parseArgs(argv, 64);
        if (argc <= 0)
            continue;
        if (equalNoCase(argv[0], "include")) {
            if (argc > 1)
                IMGreadFormatIndex(argv[1]);
        } else if (equalNoCase(argv[0], "internal")) {
            if (argc > 1) {
                if (equalNoCase(argv[1], "glimra") ||
                    equalNoCase(argv[1], "kelvo")) {
                    IMGinstallGlimraFormat();
                    registry().indexNamed = true;
                } else if (equalNoCase(argv[1], "tiff")) {
                    IMGinstallTiffFormat();
                    registry().indexNamed = true;
                } else
                    UTprintError("Internal format %s not recognized\r\n",
                                 argv[1]);
            }
        } else {
            const char *library =
                equalNoCase(argv[0], "dso") && argc > 1 ? argv[1] : argv[0];
            UTdebugTrace(library, "newIMGFormat", 0, 1);
        }
    }
    stack.pop_back();
}

void IMGinstallFormats()
{
    Registry &r = registry();
    if (r.installed)
        return;
    r.installed = true;
    if (char *path = UTfindPathFile("dso_fb/index", 0)) {
        IMGreadFormatIndex(path);
        std::free(path);
    }
    if (r.indexNamed)
        return;
    // Without an index naming them, every built-in format is installed,
    // whichever of them a reader installed on its own before (that one
    // does not stand for the registry being filled). They come first, in
    // their own order, so that the first format (the default of a write
    // whose name no format claims) is GLIMRA whatever ran first.
    IMG_Format *const builtIns[] = {IMGinstallGlimraFormat(), IMGinstallTiffFormat(),
                                    IMGinstallJpegFormat(), IMGinstallBitmapFormat()};
    std::vector<IMG_Format *> ordered(std::begin(builtIns), std::end(builtIns));
    for (IMG_Format *f : r.formats)
        if (std::find(std::begin(builtIns), std::end(builtIns), f) == std::end(builtIns))
            ordered.push_back(f);
    r.formats = ordered;
}

void IMGresetFormatsForTest()
{
    Registry &r = registry();
    r.formats.clear();
    r.installed = false;
    r.indexNamed = false;
}

IMG_Format *IMGkeepRegistered(IMG_Format *format)
{
    std::vector<IMG_Format *> &f = registry().formats;
    for (IMG_Format *known : f)
        if (known == format)
            return format;
    f.push_back(format);
    return format;
}

// A format installed on its own (a reader that asked for its format
// directly) does not stand for the registry being filled.
static void ensureInstalled()
{
    if (!registry().installed)
        IMGinstallFormats();
}

int IMGgetFormatCount()
{
    ensureInstalled();
    return int(registry().formats.size());
}

IMG_Format *IMGgetFormat(int index)
{
    ensureInstalled();
    const std::vector<IMG_Format *> &f = registry().formats;
    if (index < 0 || size_t(index) >= f.size())
        return 0;
    return f[size_t(index)];
}

IMG_Format *IMGgetStreamFormat()
{
    ensureInstalled();
    for (IMG_Format *f : registry().formats)
        if (f->canWriteStream())
            return f;
    return 0;
}

IMG_Format *IMGfindFormat(const char *fileName, const IMG_Stat *stat)
{
    ensureInstalled();
    if (!fileName)
        return 0;
    const std::vector<IMG_Format *> &list = registry().formats;
    for (IMG_Format *f : list)
        if (f->checkName(fileName) && (!stat || f->isStatValid(stat)))
            return f;
    IMG_Format *first = 0;
    for (IMG_Format *f : list) {
        if (!f->checkExtension(fileName))
            continue;
        if (!stat)
            return f;
        if (f->isStatValid(stat))
            return f;
        if (!first)
            first = f;
    }
    return first;
}

IMG_Format *IMGfindFormatByMagic(unsigned magic)
{
    ensureInstalled();
    for (IMG_Format *f : registry().formats)
        if (f->checkMagic(magic))
            return f;
    return 0;
}

IMG_Format *IMGfindFormatByStream(std::istream &in)
{
    ensureInstalled();
    for (IMG_Format *f : registry().formats) {
        in.clear();
        in.seekg(0);
        if (in.fail() || in.bad())
            return 0;
        if (f->checkMagic(in))
            return f;
    }
    return 0;
}

int IMGhasExtension(const char *fileName, const char *ext)
{
    if (!fileName || !ext)
        return 0;
    const size_t n = std::strlen(fileName), e = std::strlen(ext);
    return e <= n && std::strcmp(fileName + n - e, ext) == 0;
}

int IMGhasAnyExtension(const char *fileName, const char *const *exts)
{
    if (!fileName || !exts)
        return 0;
    const size_t n = std::strlen(fileName);
    for (; *exts; exts++) {
        const size_t e = std::strlen(*exts);
        if (e < n && std::strcmp(fileName + n - e, *exts) == 0)
            return 1;
    }
    return 0;
}
