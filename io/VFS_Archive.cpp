#include "io/VFS_Archive.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <zlib.h>

#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "sys/SYS_FolderWatch.h"
#include "sys/SYS_Session.h"
#include "sys/SYS_Time.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_DirUtil.h"
#include "util/UT_Endian.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"
#include "io/UT_IMemStream.h"
#include "io/UT_SearchPath.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_String.h"
#include "io/VFS_Entry.h"
#include "io/VFS_Open.h"

namespace {

const char theMagic[3] = {'k', 'v', 'n'};
const int theVersion = 1;
// magic, version, count
const int64_t theHeaderSize = 3 + 4 + 4;
// name length, type, offset, length, compress (an empty name)
const int64_t theMinRecordSize = 5 * 4;
// Block size of the member reader and of the writer.
const size_t theReadChunk = 64 * 1024;
const size_t theCopyBlock = 4096;
// Members shorter than this are stored as they are.
const int theMinCompressLength = 60;

// ---------------------------------------------------------------------------
// Small helpers

// A signed word of the archive held in bytes.
int32_t
getWord(const unsigned char *p)
{
    return (int32_t)UTgetBigEndian32(p);
}

bool
writeWord(SYS_FileHandle *fp, int32_t value)
{
    unsigned char b[4];
    UTputBigEndian32(b, (uint32_t)value);
    return SYSwriteFile(fp, b, 4) == 4;
}

bool
seekTo(SYS_FileHandle *fp, int64_t pos)
{
    return pos >= 0 && SYSseekFile(fp, pos) == 0;
}

// Opens a regular file for binary reading (a folder is refused: it opens on
// Linux but cannot be read).
SYS_FileHandle *
openForReading(const char *path)
{
    if (!path || !*path || SYSisDirectory(path))
        return 0;
    return SYSopenFile(path, SYS_FILE_READ);
}

// Name normalisation used for every comparison: a leading "./" and then a
// leading ".\" are dropped and every "\" becomes "/".
void
normalizeName(const char *name, std::string &out)
{
    out.clear();
    if (!name)
        return;
    if (name[0] == '.' && name[1] == '/')
        name += 2;
    if (name[0] == '.' && name[1] == '\\')
        name += 2;
    out.assign(name);
    for (char &c : out)
        if (c == '\\')
            c = '/';
}

const char *
baseOf(const std::string &name)
{
    size_t slash = name.rfind('/');
    return name.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

bool
endsWithSeparator(const char *name)
{
    size_t len = name ? strlen(name) : 0;
    return len > 0 && (name[len - 1] == '/' || name[len - 1] == '\\');
}

// The extension of the last component of name, from its last ".", or an
// empty text.
std::string
extensionOf(const char *name)
{
    std::string norm;
    normalizeName(name, norm);
    const char *base = baseOf(norm);
    const char *dot = strrchr(base, '.');
    return dot ? std::string(dot) : std::string();
}

std::string
expandedName(const char *name)
{
    UT_String s(name, 1);
    s.expandVariables();
    return s.buffer() ? std::string(s.buffer()) : std::string();
}

void
report(UT_String *messages, const char *text)
{
    if (messages)
        *messages += text;
    else
        UTprintError("%s", text);
}

} // namespace

// What inflating a member needs besides its output: zlib's state and the
// block the compressed bytes are read into. An archive keeps one between
// member loads, so that a load neither makes nor tears down either (zlib's
// state is reset for each stream instead). What it holds is the same
// whatever the archive's members are: the state, zlib's 32 KiB window once
// a stream has needed it, and one read block. The archive frees it when its
// lists are emptied. Like the archive, it serves one thread at a time.
struct vfsInflater
{
    z_stream zs;
    bool ready = false;       // zs set up by inflateInit2
    unsigned char *block = 0; // theReadChunk bytes

    vfsInflater() { memset(&zs, 0, sizeof(zs)); }
    vfsInflater(const vfsInflater &) = delete;
    vfsInflater &operator=(const vfsInflater &) = delete;
    ~vfsInflater()
    {
        if (ready)
            inflateEnd(&zs);
        free(block);
    }

    // Readies zlib for a new gzip stream, with no input yet. Returns false
    // when out of memory.
    bool begin()
    {
        if (!block)
            block = (unsigned char *)malloc(theReadChunk);
        if (!block)
            return false;
        if (ready && inflateReset(&zs) != Z_OK)
        {
            inflateEnd(&zs);
            ready = false;
        }
        if (!ready)
        {
            memset(&zs, 0, sizeof(zs));
            if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
                return false;
            ready = true;
        }
        zs.next_in = 0;
        zs.avail_in = 0;
        return true;
    }
};

namespace {

// ---------------------------------------------------------------------------
// Reading a member's bytes

// Deflate cannot expand data more than about 1032 times: a member that
// claims more than the rest of the file can hold is damaged.
bool
inflatedLengthFits(int length, int64_t available)
{
    return length > 0 && available > 0 &&
           (int64_t)length <= available * (int64_t)VFS_MAX_INFLATE_RATIO + 1024;
}

// The compressed bytes of a member, read from its archive file in blocks
// and never past the end of the file. Reads stop at first where the next
// member begins (stop): a small member then costs a read of its own bytes
// only. A stream that goes on beyond that (which the writer never makes)
// is read on to the end of the file as before, so that what such a member
// gives does not depend on where the others lie.
struct InflateInput
{
    SYS_PosFile *file;
    int64_t pos; // where the next block starts in the file
    unsigned char *block;
    size_t blockSize;
    int64_t left;
    int64_t stop; // where the next member begins
    bool ended;

    // Refills zlib's input. A lone unread byte is kept in front of the new
    // ones: the start of a following stream is recognised by its first two
    // bytes. At the end of the file ended is set.
    void refill(z_stream &zs)
    {
        size_t keep = zs.avail_in;
        if (keep)
            memmove(block, zs.next_in, keep);
        size_t n = blockSize - keep;
        if ((int64_t)n > left)
            n = (size_t)left;
        if (pos < stop && (int64_t)n > stop - pos)
            n = (size_t)(stop - pos);
        int64_t got = n ? SYSreadPosFile(file, block + keep, n, pos) : 0;
        if (got < 0)
            got = 0; // a read error ends the input; the stream is then short
        pos += got;
        left -= got;
        if (got == 0)
            ended = true;
        zs.next_in = block;
        zs.avail_in = (uInt)(keep + (size_t)got);
    }
};

// After the end of one gzip stream, whether another one follows
// (concatenated members, as a gzip reader accepts); zlib is then set to
// read it.
bool
nextGzipStream(z_stream &zs, InflateInput &input)
{
    if (zs.avail_in < 2 && !input.ended)
        input.refill(zs);
    return zs.avail_in >= 2 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b &&
           inflateReset(&zs) == Z_OK;
}

// Inflates the gzip stream(s) starting at offset of file into a new block
// of length + 1 bytes (NUL-terminated). The output grows with what actually
// arrives, so a length that the data cannot back is never allocated whole.
// The stream is read to its end so that its check sum (gzip's CRC-32 over
// the inflated bytes, computed by zlib) is verified: it is what tells a
// damaged archive from a sound one. Bytes beyond the length are dropped.
// Returns null when the stream is damaged or ends early. storedEnd is where
// the next member begins (see InflateInput).
char *
inflateMember(vfsInflater &inflater, SYS_PosFile *file, int64_t offset,
              int length, int64_t available, int64_t storedEnd)
{
    if (!inflatedLengthFits(length, available))
        return 0;

    const size_t want = (size_t)length;
    size_t cap = want;
    const int64_t guess = available * 16 + (1 << 20);
    if ((int64_t)cap > guess)
        cap = (size_t)guess;
    char *out = (char *)malloc(cap + 1);
    if (!out || !inflater.begin())
    {
        free(out);
        return 0;
    }

    z_stream &zs = inflater.zs;
    InflateInput input = {file,      offset,    inflater.block, theReadChunk,
                          available, storedEnd, false};
    size_t produced = 0;
    bool ok = false;
    unsigned char sink[4096];
    for (;;)
    {
        if (zs.avail_in < 2 && !input.ended)
            input.refill(zs);

        const bool full = produced >= want;
        if (full)
        {
            zs.next_out = sink;
            zs.avail_out = sizeof(sink);
        }
        else
        {
            if (produced == cap)
            {
                size_t ncap = cap * 2 < want ? cap * 2 : want;
                char *grown = (char *)realloc(out, ncap + 1);
                if (!grown)
                    break;
                out = grown;
                cap = ncap;
            }
            // With the whole block in place, the byte kept for the NUL also
            // takes output so that the stream can reach its end (and its
            // check sum) in the same call, without keeping a window.
            size_t room = cap - produced + (cap == want ? 1 : 0);
            if (room > UINT_MAX)
                room = UINT_MAX;
            zs.next_out = (Bytef *)out + produced;
            zs.avail_out = (uInt)room;
        }
        const uInt inBefore = zs.avail_in;
        const uInt outBefore = zs.avail_out;
        // Z_FINISH lets zlib skip its sliding window when the stream ends in
        // this call; otherwise it works as Z_NO_FLUSH does.
        int rc = inflate(&zs, Z_FINISH);
        size_t made = outBefore - zs.avail_out;
        bool consumed = inBefore != zs.avail_in;
        if (!full)
            produced += made;

        if (rc == Z_STREAM_END)
        {
            if (produced >= want)
            {
                ok = true;
                break;
            }
            if (!nextGzipStream(zs, input))
                break;
            continue;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break; // damaged data or check sum
        if (made == 0 && !consumed && (zs.avail_in != 0 || input.ended))
            break; // no progress possible: the stream ends early
    }
    if (!ok)
    {
        free(out);
        return 0;
    }
    out[want] = '\0';
    return out;
}

// Inflates a member as inflateMember does, but writes its length bytes to
// out in blocks instead of holding them. Returns true when the member was
// whole and every byte was written.
bool
inflateMemberToFile(vfsInflater &inflater, SYS_PosFile *file, int64_t offset,
                    int length, int64_t available, int64_t storedEnd,
                    SYS_FileHandle *out)
{
    if (!inflatedLengthFits(length, available))
        return false;
    unsigned char *block = (unsigned char *)malloc(theReadChunk);
    if (!block || !inflater.begin())
    {
        free(block);
        return false;
    }

    z_stream &zs = inflater.zs;
    InflateInput input = {file,      offset,    inflater.block, theReadChunk,
                          available, storedEnd, false};
    const int64_t want = length;
    int64_t produced = 0;
    bool ok = false;
    for (;;)
    {
        if (zs.avail_in < 2 && !input.ended)
            input.refill(zs);
        zs.next_out = block;
        zs.avail_out = (uInt)theReadChunk;
        const uInt inBefore = zs.avail_in;
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t made = theReadChunk - zs.avail_out;
        bool consumed = inBefore != zs.avail_in;
        if (produced < want && made)
        {
            // Bytes beyond the length are dropped.
            size_t keep = want - produced < (int64_t)made
                              ? (size_t)(want - produced)
                              : made;
            if (SYSwriteFile(out, block, keep) != keep)
                break;
        }
        produced += (int64_t)made;

        if (rc == Z_STREAM_END)
        {
            if (produced >= want)
            {
                ok = true;
                break;
            }
            if (!nextGzipStream(zs, input))
                break;
            continue;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (made == 0 && !consumed && (zs.avail_in != 0 || input.ended))
            break;
    }
    free(block);
    return ok;
}

// What one member may take in memory, and whether the setting was read.
long long theMaxMemberSize = VFS_DEFAULT_MAX_MEMBER;
bool theMaxMemberSizeRead = false;

} // namespace

// An archive file open for reading members. A list's file is opened when the
// list is loaded and kept until the list is emptied, so that loading a
// member is a positioned read or two instead of opening, checking and
// seeking the file each time.
//
// The kept file is the file whose directory was read: when its name is
// later given to another file (an archive saved again over it, or removed),
// members are still read from the file the offsets belong to. The new file
// is seen when it is loaded or mounted again, which reads its directory.
struct vfsKeptFile
{
    std::string path;
    SYS_PosFile *file = 0;
    int64_t size = 0;

    vfsKeptFile() = default;
    vfsKeptFile(const vfsKeptFile &) = delete;
    vfsKeptFile &operator=(const vfsKeptFile &) = delete;
    ~vfsKeptFile() { SYSclosePosFile(file); }

    bool open(const char *name)
    {
        SYS_StatInfo info;
        file = name ? SYSopenPosFile(name) : 0;
        if (!file || SYSstatPosFile(file, &info) != 0 || info.size < 0)
        {
            SYSclosePosFile(file);
            file = 0;
            return false;
        }
        path = name;
        size = info.size;
        return true;
    }
};

// Names found neither on disk nor along the search path. Every open looks
// for a disk file of the name first (a disk file wins over the members),
// which costs a status call plus an access probe per search-path folder;
// remembering the misses lets repeated opens of members skip all of them.
//
// Before a name is looked for, the folders it would be found in are
// watched (SYSwatchFolderOf), so a file made there afterwards, by this
// program or another, is a change that forgets every miss at the next
// open. Misses are also forgotten when the main search path text
// (KELVO_PATH, or the default path) or the current folder (SYSchangeDir)
// changes, and when the archive's lists are loaded, mounted or emptied.
// What the watches cannot see (a folder above the watched ones renamed, or
// a network file system changed from another machine) is seen once the
// misses are older than theMissLifetimeUs (a second, a bound on how stale
// a lookup can be); a name whose folders cannot be watched is not
// remembered at all.
//
// With a miss, the folders it was looked for in that do not exist are
// remembered too (they are watched where they would appear, like the
// names): no name below them can be on disk, so another name whose every
// place to be looked for lies in such folders misses at once, without a
// probe. A face of font sizes none of which exists, or a set of icons of
// a missing folder, costs its probes once instead of once per name.
struct vfsDiskMisses
{
    std::unordered_set<std::string, UT_KeyedStringHasher> names;
    std::unordered_set<std::string, UT_KeyedStringHasher> folders; // absent when names missed
    std::string searchPath;      // the main search path they were probed on
    unsigned changeDirCount = 0; // SYSgetChangeDirCount() then
    unsigned folderChanges = 0;  // SYSgetFolderChangeCount() before probing
    int64_t since = 0;           // monotonic microseconds of the first one
};

namespace {

const int64_t theMissLifetimeUs = 1000000;
// Misses remembered at most (all are forgotten when full), and the length
// from which a name is not remembered but looked for every time: together
// they bound the memory that names from a synth can take here.
const size_t theMaxMisses = 4096;
const size_t theMaxMissName = UT_PATH_BUFSIZE;

bool
monotonicMicros(int64_t *now)
{
    struct timeval tv;
    if (SYSgetMonotonicTime(&tv) != 0)
        return false;
    *now = (int64_t)tv.tv_sec * 1000000 + (int64_t)tv.tv_usec;
    return true;
}

void
forgetMisses(vfsDiskMisses &misses)
{
    misses.names.clear();
    misses.folders.clear();
}

// The paths a disk lookup of name probes, in its order: the name itself,
// then the name along the main search path.
std::vector<std::string>
diskCandidates(const std::string &name)
{
    std::vector<std::string> out = UTgetPathCandidates(name.c_str());
    out.insert(out.begin(), name);
    return out;
}

// Whether every place name would be found on disk lies in a folder that
// was absent when a miss was remembered (and nothing changed since).
bool
inAbsentFolders(const vfsDiskMisses &misses, const std::string &name)
{
    if (misses.folders.empty())
        return false;
    for (const std::string &path : diskCandidates(name))
        if (misses.folders.count(SYSfolderOf(path)) == 0)
            return false;
    return true;
}

// After a miss of name was remembered (its folders watched, then probed):
// remembers the folders it was looked for in that do not exist. A folder
// made after the test shows in the watch of the folder above it.
void
rememberAbsentFolders(vfsDiskMisses &misses, const std::string &name)
{
    if (misses.names.count(name) == 0)
        return;
    for (const std::string &path : diskCandidates(name))
    {
        if (misses.folders.size() >= theMaxMisses)
            return;
        std::string folder = SYSfolderOf(path);
        if (misses.folders.count(folder) == 0 && !SYSexists(folder.c_str()))
            misses.folders.insert(std::move(folder));
    }
}

// Empties misses when they may no longer hold.
void
expireMisses(vfsDiskMisses &misses)
{
    if (misses.names.empty())
        return;
    const char *path = UTgetMainSearchPath();
    int64_t now = 0;
    if (misses.folderChanges != SYSgetFolderChangeCount() ||
        misses.changeDirCount != SYSgetChangeDirCount() ||
        strcmp(path ? path : "", misses.searchPath.c_str()) != 0 ||
        !monotonicMicros(&now) || now - misses.since >= theMissLifetimeUs ||
        now < misses.since)
        forgetMisses(misses);
}

// Watches the folders where name would be found on disk and sets *changes
// to the change count a miss of name is remembered with. Returns false when
// some folder cannot be watched: a miss of name is then not remembered.
bool
watchLookupFolders(const vfsDiskMisses &misses, const std::string &name,
                   unsigned *changes)
{
    if (name.size() >= theMaxMissName)
        return false;
    // A folder remembered absent is watched already: its watch going away
    // is a change, which forgets it.
    auto watch = [&](const std::string &path) {
        return misses.folders.count(SYSfolderOf(path)) != 0 ||
               SYSwatchFolderOf(path.c_str()) == 0;
    };
    bool ok = watch(name);
    for (const std::string &path : UTgetPathCandidates(name.c_str()))
        if (ok)
            ok = watch(path);
    // Read after the watches are in place: a file made from here on is
    // counted.
    *changes = SYSgetFolderChangeCount();
    return ok;
}

// Remembers a miss of name, probed after watchLookupFolders gave changes.
void
rememberMiss(vfsDiskMisses &misses, const std::string &name, unsigned changes)
{
    if (misses.names.size() >= theMaxMisses ||
        (!misses.names.empty() && misses.folderChanges != changes))
        forgetMisses(misses);
    if (misses.names.empty())
    {
        // Without a clock nothing is remembered: the misses could not age.
        int64_t now = 0;
        if (!monotonicMicros(&now))
            return;
        const char *path = UTgetMainSearchPath();
        misses.searchPath = path ? path : "";
        misses.changeDirCount = SYSgetChangeDirCount();
        misses.folderChanges = changes;
        misses.since = now;
    }
    misses.names.insert(name);
}

// The file to read a member from: kept when it is the member's archive
// file, else the archive file opened into temp. *available receives the
// bytes from the member's offset to the end of the file. Returns null when
// the file cannot be opened or the offset lies beyond its end.
SYS_PosFile *
memberFile(const VFS_Entry *entry, const vfsKeptFile *kept, vfsKeptFile &temp,
           int64_t *available)
{
    const char *path = entry->getArchiveFile();
    if (!path)
        return 0;
    const vfsKeptFile *use = kept;
    if (!use || !use->file || use->path != path)
    {
        if (!temp.open(path))
            return 0;
        use = &temp;
    }
    int64_t offset = entry->getOffset();
    if (offset < 0 || offset > use->size)
        return 0;
    *available = use->size - offset;
    return use->file;
}

// Loads the bytes of a member from its archive file (kept, when it is the
// member's). Returns 1 on success, 0 when they cannot be read, -1 when the
// member is larger than a member may be in memory.
int
loadEntryData(VFS_Entry *entry, const vfsKeptFile *kept, vfsInflater &inflater)
{
    if (entry->getData())
        return 1;
    int length = entry->getLength();
    if (length < 0)
        return 0;
    if (length == 0)
    {
        char *empty = (char *)calloc(1, 1);
        if (!empty)
            return 0;
        entry->adoptData(empty);
        return 1;
    }
    if ((long long)length > vfsGetMaxMemberSize())
        return -1;
    int64_t available = 0;
    vfsKeptFile temp;
    SYS_PosFile *file = memberFile(entry, kept, temp, &available);
    if (!file)
        return 0;
    char *data = 0;
    if (entry->getCompress())
        data = inflateMember(inflater, file, entry->getOffset(), length,
                             available, entry->getStoredEnd());
    else if ((int64_t)length <= available)
    {
        data = (char *)malloc((size_t)length + 1);
        if (data && SYSreadPosFile(file, data, (size_t)length,
                                   entry->getOffset()) != (int64_t)length)
        {
            free(data);
            data = 0;
        }
        if (data)
            data[length] = '\0';
    }
    if (!data)
        return 0;
    entry->adoptData(data);
    return 1;
}

// Writes the bytes of a member straight from its archive file to out,
// without holding them. Returns true when all were written.
bool
streamEntryData(const VFS_Entry *entry, const vfsKeptFile *kept,
                vfsInflater &inflater, SYS_FileHandle *out)
{
    int length = entry->getLength();
    if (length <= 0)
        return length == 0;
    int64_t available = 0;
    vfsKeptFile temp;
    SYS_PosFile *file = memberFile(entry, kept, temp, &available);
    if (!file)
        return false;
    bool ok = false;
    int64_t pos = entry->getOffset();
    if (entry->getCompress())
        ok = inflateMemberToFile(inflater, file, pos, length, available,
                                 entry->getStoredEnd(), out);
    else if ((int64_t)length <= available)
    {
        unsigned char *block = (unsigned char *)malloc(theReadChunk);
        int64_t left = length;
        ok = block != 0;
        while (ok && left > 0)
        {
            size_t n = left < (int64_t)theReadChunk ? (size_t)left : theReadChunk;
            ok = SYSreadPosFile(file, block, n, pos) == (int64_t)n &&
                 SYSwriteFile(out, block, n) == n;
            left -= (int64_t)n;
            pos += (int64_t)n;
        }
        free(block);
    }
    return ok;
}

// Reports a member refused for its size.
void
reportTooLarge(const char *name, const VFS_Entry *entry)
{
    char text[160];
    snprintf(text, sizeof(text),
             ": the member's %d bytes are more than the %lld bytes one member "
             "may take in memory",
             entry->getLength(), vfsGetMaxMemberSize());
    std::string message = name ? name : "";
    message += text;
    UTaddCommonError(UT_ERR_TEXT, message.c_str());
}

// ---------------------------------------------------------------------------
// The list of members extracted to temporary files

struct vfsExtracted
{
    std::string name; // normalised member name
    std::string path; // the temporary file
};

struct vfsExtractedList
{
    vfsExtracted *items = 0;
    size_t count = 0;
    size_t capacity = 0;
};

vfsExtractedList &
extractedList()
{
    // Lives until the process ends; the exit callback empties it.
    static vfsExtractedList *theList = new vfsExtractedList;
    return *theList;
}

// An exit callback: it also runs when a crash ends the program, so it only
// removes the files and frees nothing (the process ends right after).
void
deleteExtractedFiles(void *)
{
    vfsExtractedList &list = extractedList();
    for (size_t i = 0; i < list.count; ++i)
        SYSremoveFile(list.items[i].path.c_str());
    list.count = 0;
}

const char *
findExtracted(const std::string &name)
{
    vfsExtractedList &list = extractedList();
    for (size_t i = 0; i < list.count; ++i)
        if (list.items[i].name == name)
            return list.items[i].path.c_str();
    return 0;
}

void
recordExtracted(const std::string &name, const std::string &path)
{
    vfsExtractedList &list = extractedList();
    if (list.count == list.capacity)
    {
        size_t ncap = list.capacity ? list.capacity * 2 : 8;
        vfsExtracted *grown = new vfsExtracted[ncap];
        for (size_t i = 0; i < list.count; ++i)
            grown[i] = list.items[i];
        delete[] list.items;
        list.items = grown;
        list.capacity = ncap;
    }
    list.items[list.count].name = name;
    list.items[list.count].path = path;
    ++list.count;
}

// ---------------------------------------------------------------------------
// Directory loading

void
deleteEntries(UT_PtrArray &list)
{
    for (unsigned i = 0; i < list.count(); ++i)
        delete (VFS_Entry *)list[i];
    list.resize(0);
}

// Reads n bytes or fails.
bool
readBytes(SYS_FileHandle *fp, void *buf, size_t n)
{
    return SYSreadFile(fp, buf, n) == n;
}

// Gives each entry the position where the next member's bytes begin (the
// smallest offset beyond its own, or the end of the file), so that loading
// a member reads only its own bytes at first. The offsets are taken as
// they are, in any order; a directory whose offsets overlap only makes
// that first read shorter, as the reader goes on to the end of the file
// for a stream that needs more.
void
setStoredEnds(UT_PtrArray &list, int64_t fileSize)
{
    std::vector<int64_t> starts;
    starts.reserve(list.count());
    for (unsigned i = 0; i < list.count(); ++i)
        starts.push_back(((VFS_Entry *)list[i])->getOffset());
    std::sort(starts.begin(), starts.end());
    for (unsigned i = 0; i < list.count(); ++i)
    {
        VFS_Entry *e = (VFS_Entry *)list[i];
        auto next =
            std::upper_bound(starts.begin(), starts.end(), e->getOffset());
        e->setStoredEnd(next == starts.end() ? fileSize : *next);
    }
}

int
loadDirectory(const char *file, UT_PtrArray &entries, int startOffset)
{
    if (!file)
        return VFS_LOAD_CANNOT_OPEN;
    SYS_FileHandle *fp = openForReading(file);
    if (!fp)
        return VFS_LOAD_CANNOT_OPEN;

    int64_t size = SYSfileSize(fp);
    int64_t start = startOffset;
    if (size < 0 || start < 0 || start > size || !seekTo(fp, start))
    {
        SYScloseFile(fp);
        return VFS_LOAD_DAMAGED;
    }

    unsigned char head[theHeaderSize];
    size_t got = SYSreadFile(fp, head, sizeof(head));
    if (got < 3 || memcmp(head, theMagic, 3) != 0)
    {
        // Show what was found in place of the magic, printable bytes only.
        char shown[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 3 && i < got; ++i)
            shown[i] = (head[i] >= 32 && head[i] < 127) ? (char)head[i] : '?';
        // The bytes found in place of the magic; the error record the
        // caller adds follows.
        UTprintError("VFS ERROR: %s ", shown);
        SYScloseFile(fp);
        return VFS_LOAD_BAD_MAGIC;
    }
    if (got < sizeof(head))
    {
        SYScloseFile(fp);
        return VFS_LOAD_DAMAGED;
    }
    if (getWord(head + 3) != theVersion)
    {
        SYScloseFile(fp);
        return VFS_LOAD_BAD_VERSION;
    }

    int32_t count = getWord(head + 7);
    int64_t left = size - start - theHeaderSize;
    if (count < 0 || count > VFS_MAX_ENTRIES ||
        (int64_t)count * theMinRecordSize > left)
    {
        SYScloseFile(fp);
        return VFS_LOAD_DAMAGED;
    }

    // Entries are collected apart and handed over only when the whole
    // directory is sound.
    UT_PtrArray loaded;
    int result = VFS_LOAD_OK;
    char *name = (char *)malloc(VFS_MAX_NAME + 1);
    if (!name)
        result = VFS_LOAD_DAMAGED;
    for (int32_t i = 0; result == VFS_LOAD_OK && i < count; ++i)
    {
        unsigned char word[4];
        if (left < theMinRecordSize || !readBytes(fp, word, 4))
        {
            result = VFS_LOAD_DAMAGED;
            break;
        }
        left -= 4;
        int32_t nameLength = getWord(word);
        if (nameLength < 0 || nameLength > VFS_MAX_NAME ||
            (int64_t)nameLength + 16 > left ||
            !readBytes(fp, name, (size_t)nameLength))
        {
            result = VFS_LOAD_DAMAGED;
            break;
        }
        left -= nameLength;
        name[nameLength] = '\0';
        if (memchr(name, '\0', (size_t)nameLength))
        {
            result = VFS_LOAD_DAMAGED;
            break;
        }

        unsigned char rest[16];
        if (!readBytes(fp, rest, sizeof(rest)))
        {
            result = VFS_LOAD_DAMAGED;
            break;
        }
        left -= 16;
        int32_t type = getWord(rest);
        int32_t offset = getWord(rest + 4);
        int32_t length = getWord(rest + 8);
        int32_t compress = getWord(rest + 12);

        int64_t where = start + (int64_t)offset;
        if (offset < 0 || length < 0 || (compress != 0 && compress != 1) ||
            where > size)
        {
            result = VFS_LOAD_DAMAGED;
            break;
        }
        if (compress == 0 && (int64_t)length > size - where)
        {
            result = VFS_LOAD_DAMAGED;
            break;
        }
        if (compress == 1 && length > 0 &&
            (int64_t)length >
                (size - where) * (int64_t)VFS_MAX_INFLATE_RATIO + 1024)
        {
            result = VFS_LOAD_DAMAGED;
            break;
        }

        VFS_Entry *entry = new VFS_Entry;
        entry->setName(name);
        entry->setType(type);
        entry->setOffset(where);
        entry->setLength(length);
        entry->setCompress(compress);
        entry->setArchiveFile(file);
        if (loaded.append(entry) < 0)
        {
            delete entry;
            result = VFS_LOAD_DAMAGED;
        }
    }
    free(name);
    SYScloseFile(fp);

    if (result == VFS_LOAD_OK)
    {
        setStoredEnds(loaded, size);
        for (unsigned i = 0; i < loaded.count(); ++i)
            if (entries.append(loaded[i]) < 0)
            {
                // Out of memory: the rest is dropped.
                for (unsigned j = i; j < loaded.count(); ++j)
                    delete (VFS_Entry *)loaded[j];
                result = VFS_LOAD_DAMAGED;
                break;
            }
    }
    else
        deleteEntries(loaded);
    return result;
}

bool
programPath(char *buf, size_t size)
{
    return SYSgetProgramPath(buf, size) > 0;
}

// ---------------------------------------------------------------------------
// Writing

// Copies exactly length bytes from src (memory or file) into the archive,
// compressed as one gzip stream or as they are. *written receives the
// number of bytes that went into the archive. Returns 0, or -2 when the
// source cannot be read, -3 when the archive cannot be written.
int
writeMemberBytes(SYS_FileHandle *out, const char *data, SYS_FileHandle *src, int length,
                 int compress, int64_t *written)
{
    *written = 0;
    unsigned char inbuf[theCopyBlock];
    int64_t left = length;

    if (!compress)
    {
        while (left > 0)
        {
            size_t n = left < (int64_t)theCopyBlock ? (size_t)left
                                                      : theCopyBlock;
            const void *block = data;
            if (!data)
            {
                if (SYSreadFile(src, inbuf, n) != n)
                    return -2;
                block = inbuf;
            }
            if (SYSwriteFile(out, block, n) != n)
                return -3;
            if (data)
                data += n;
            left -= (int64_t)n;
            *written += (int64_t)n;
        }
        return 0;
    }

    z_stream zs;
    memset(&zs, 0, sizeof(zs));
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return -3;
    unsigned char outbuf[theCopyBlock];
    int result = 0;
    int flush = Z_NO_FLUSH;
    while (result == 0)
    {
        if (zs.avail_in == 0 && flush == Z_NO_FLUSH)
        {
            size_t n = left < (int64_t)theCopyBlock ? (size_t)left
                                                      : theCopyBlock;
            if (data)
            {
                zs.next_in = (Bytef *)data;
                data += n;
            }
            else
            {
                if (n && SYSreadFile(src, inbuf, n) != n)
                {
                    result = -2;
                    break;
                }
                zs.next_in = inbuf;
            }
            zs.avail_in = (uInt)n;
            left -= (int64_t)n;
            if (left == 0)
                flush = Z_FINISH;
        }
        zs.next_out = outbuf;
        zs.avail_out = sizeof(outbuf);
        int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR)
        {
            result = -3;
            break;
        }
        size_t made = sizeof(outbuf) - zs.avail_out;
        if (made && SYSwriteFile(out, outbuf, made) != made)
        {
            result = -3;
            break;
        }
        *written += (int64_t)made;
        if (rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&zs);
    return result;
}

// Whether the writer compresses a member of that name and length.
int
chooseCompression(const char *name, int length)
{
    if (endsWithSeparator(name) || length < theMinCompressLength)
        return 0;
    std::string ext = extensionOf(name);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".mp3")
        return 0;
    return 1;
}

// written as a percentage of shown, cut to one decimal; 0 when nothing is
// shown.
double
percentOf(int64_t written, int64_t shown)
{
    if (shown <= 0)
        return 0.0;
    return std::floor((double)written * 1000.0 / (double)shown) / 10.0;
}

} // namespace

// ---------------------------------------------------------------------------
// VFS_Archive

VFS_Archive::VFS_Archive() : myDiskMisses(new vfsDiskMisses)
{
}

VFS_Archive::~VFS_Archive()
{
    clearAll();
}

int
VFS_Archive::load(const char *file, int startOffset)
{
    clearMain();
    int result = VFS_LOAD_OK;
    if (file)
        result = vfsLoadDirectory(file, myMain, startOffset);
    else
    {
        int start = vfsFileOffset(0);
        if (start < 0)
            return VFS_LOAD_OK;
        char path[2048];
        if (!programPath(path, sizeof(path)))
            return VFS_LOAD_CANNOT_OPEN;
        result = vfsLoadDirectory(path, myMain, start);
    }
    keepFile(myMainFile, myMain);
    return result;
}

int
VFS_Archive::mountAux(const char *file)
{
    clearAux();
    int result = vfsLoadDirectory(file, myAux, 0);
    keepFile(myAuxFile, myAux);
    return result;
}

int
VFS_Archive::mountProgramAux(int index)
{
    clearAux();
    if (index < 0 || index >= INT_MAX)
        return VFS_LOAD_OK;
    int start = vfsFileOffset(index + 1);
    if (start < 0)
        return VFS_LOAD_OK;
    char path[2048];
    if (!programPath(path, sizeof(path)))
        return VFS_LOAD_CANNOT_OPEN;
    int result = vfsLoadDirectory(path, myAux, start);
    keepFile(myAuxFile, myAux);
    return result;
}

void
VFS_Archive::keepFile(std::unique_ptr<vfsKeptFile> &slot,
                      const UT_PtrArray &list)
{
    slot.reset();
    // The entries of one loaded list all name the file they came from.
    if (list.count() == 0)
        return;
    const char *path = ((const VFS_Entry *)list[0])->getArchiveFile();
    std::unique_ptr<vfsKeptFile> kept(new vfsKeptFile);
    if (path && kept->open(path))
        slot = std::move(kept);
}

const vfsKeptFile *
VFS_Archive::keptFileFor(const VFS_Entry *entry) const
{
    const char *path = entry->getArchiveFile();
    if (!path)
        return 0;
    if (myAuxFile && myAuxFile->path == path)
        return myAuxFile.get();
    if (myMainFile && myMainFile->path == path)
        return myMainFile.get();
    return 0;
}

vfsInflater &
VFS_Archive::inflater()
{
    if (!myInflater)
        myInflater.reset(new vfsInflater);
    return *myInflater;
}

void
VFS_Archive::forgetDiskLookups()
{
    forgetMisses(*myDiskMisses);
}

std::istream *
VFS_Archive::openStream(const char *path, VFS_Entry **entry, int typeMask,
                        int *onDisk, std::string *why)
{
    return openMember(path, entry, typeMask, onDisk, false, why);
}

std::istream *
VFS_Archive::openProgramStream(const char *path, VFS_Entry **entry,
                               int typeMask, int *onDisk, std::string *why)
{
    return openMember(path, entry, typeMask, onDisk, false, why,
                      MemberLists::DISK_AND_MAIN);
}

std::istream *
VFS_Archive::openSynthMember(const char *path, VFS_Entry **entry,
                             int typeMask)
{
    return openMember(path, entry, typeMask, 0, false, 0, MemberLists::AUX_ONLY);
}

std::istream *
VFS_Archive::openProgramMember(const char *path, VFS_Entry **entry,
                               int typeMask)
{
    return openMember(path, entry, typeMask, 0, false, 0, MemberLists::MAIN_ONLY);
}

std::istream *
VFS_Archive::openMember(const char *path, VFS_Entry **entry, int typeMask,
                        int *onDisk, bool keepLarge, std::string *why,
                        MemberLists lists)
{
    const bool auxOnly = lists == MemberLists::AUX_ONLY;
    const bool mainOnly = lists == MemberLists::MAIN_ONLY;
    const bool withDisk =
        lists == MemberLists::ALL || lists == MemberLists::DISK_AND_MAIN;
    const bool skipAux = mainOnly || lists == MemberLists::DISK_AND_MAIN;
    if (entry)
        *entry = 0;
    if (onDisk)
        *onDisk = 0;
    if (!path || !*path)
        return 0;

    std::string norm;
    normalizeName(path, norm);
    if (norm.empty())
        return 0;

    // A file on disk, or found on the search path, wins. A name that was
    // found in neither place a moment ago is not looked for again (see
    // vfsDiskMisses for when that is forgotten).
    const char *diskPath = 0;
    char found[UT_PATH_BUFSIZE];
    // The places in folders remembered absent are passed over: nothing is
    // below them. The others are tried as a search of the main path tries
    // them (UTgetPathCandidates gives the same places in the same order).
    auto findOnDisk = [&]() -> const char * {
        const vfsDiskMisses &misses = *myDiskMisses;
        auto present = [&](const std::string &place) {
            return misses.folders.empty() ||
                   misses.folders.count(SYSfolderOf(place)) == 0;
        };
        if (present(norm) && SYSexists(norm.c_str()) &&
            !SYSisDirectory(norm.c_str()))
            return norm.c_str();
        for (const std::string &place : UTgetPathCandidates(norm.c_str()))
            if (present(place) && place.size() < sizeof(found) &&
                SYSaccess(place.c_str(), SYS_ACCESS_READ) == 0 &&
                !SYSisDirectory(place.c_str()))
            {
                memcpy(found, place.c_str(), place.size() + 1);
                return found;
            }
        return 0;
    };
    expireMisses(*myDiskMisses);
    if (withDisk && myDiskMisses->names.count(norm) == 0 &&
        !inAbsentFolders(*myDiskMisses, norm))
    {
        // A name found on disk costs no watches. A miss is looked for once
        // more after its folders are watched, so that a file made between
        // the two looks is found rather than remembered as missing.
        diskPath = findOnDisk();
        unsigned changes = 0;
        bool watched =
            !diskPath && watchLookupFolders(*myDiskMisses, norm, &changes);
        if (watched && !myDiskMisses->folders.empty() &&
            changes != myDiskMisses->folderChanges)
        {
            // Something changed since the absent folders were remembered:
            // they may have been made, and lost their watches.
            forgetMisses(*myDiskMisses);
            watched = watchLookupFolders(*myDiskMisses, norm, &changes);
        }
        if (watched)
        {
            diskPath = findOnDisk();
            if (!diskPath)
            {
                rememberMiss(*myDiskMisses, norm, changes);
                rememberAbsentFolders(*myDiskMisses, norm);
            }
        }
    }
    std::string refused;
    if (diskPath)
    {
        // Only a regular file: a device, FIFO or kernel file is refused
        // before a byte is read.
        if (std::unique_ptr<std::istream> file =
                vfsOpenDiskRead(diskPath, &refused))
        {
            if (onDisk)
                *onDisk = 1;
            return file.release();
        }
    }

    // Then the members: exact name, then ending, then base name; AUX
    // before MAIN in each pass.
    const char *pathBase = baseOf(norm);
    std::string entryName;
    UT_PtrArray *memberLists[2] = {&myAux, &myMain};
    for (int pass = 0; pass < (mainOnly ? 2 : 3); ++pass)
    {
        for (UT_PtrArray *list : memberLists)
        {
            if ((auxOnly && list != &myAux) || (skipAux && list != &myMain))
                continue;
            for (unsigned i = 0; i < list->count(); ++i)
            {
                VFS_Entry *e = (VFS_Entry *)(*list)[i];
                normalizeName(e->getName(), entryName);
                bool match = false;
                if (pass == 0)
                    match = entryName == norm;
                else if (pass == 1)
                {
                    size_t n = norm.size();
                    match = entryName.size() > n &&
                            entryName.compare(entryName.size() - n, n, norm) ==
                                0 &&
                            entryName[entryName.size() - n - 1] == '/';
                }
                else
                    match = strcmp(baseOf(entryName), pathBase) == 0;
                if (!match || !(e->getType() & typeMask))
                    continue;

                e->setOpenCount(e->getOpenCount() + 1);
                int loaded = e->getData()
                                 ? 1
                                 : loadEntryData(e, keptFileFor(e), inflater());
                if (loaded < 0 && keepLarge)
                {
                    // Read straight from the archive by the caller.
                    if (entry)
                        *entry = e;
                    return new UT_IMemStream(0, 0);
                }
                if (loaded <= 0)
                {
                    e->setOpenCount(e->getOpenCount() - 1);
                    if (loaded < 0)
                        reportTooLarge(path, e);
                    else
                        UTaddCommonError(UT_ERR_CANT_READ_FILE, path);
                    continue;
                }
                const char *data = e->getData();
                size_t length = e->getLength() > 0 ? (size_t)e->getLength() : 0;
                std::istream *stream = new UT_IMemStream(data, length);
                if (entry)
                    *entry = e;
                return stream;
            }
        }
    }
    if (why)
        *why = refused;
    return 0;
}

void
VFS_Archive::closeStream(std::istream *stream, VFS_Entry *entry)
{
    delete stream;
    if (!entry)
        return;
    if (entry->getOpenCount() > 0)
        entry->setOpenCount(entry->getOpenCount() - 1);
    if (entry->getOpenCount() == 0)
    {
        int orphan = myOrphans.find(entry);
        if (orphan >= 0)
        {
            // Its list was emptied while the stream was open.
            myOrphans.removeIndex((unsigned)orphan);
            delete entry;
        }
        else if (entry->getArchiveFile())
            entry->freeData(); // loaded again from the archive when needed
    }
}

int
VFS_Archive::readText(const char *name, int typeMask, UT_String &out)
{
    if (!name)
        return -1;
    std::string norm, entryName;
    normalizeName(name, norm);
    UT_PtrArray *lists[2] = {&myAux, &myMain};
    for (UT_PtrArray *list : lists)
    {
        for (unsigned i = 0; i < list->count(); ++i)
        {
            VFS_Entry *e = (VFS_Entry *)(*list)[i];
            normalizeName(e->getName(), entryName);
            if (entryName != norm || !(e->getType() & typeMask))
                continue;
            int loaded = loadEntryData(e, keptFileFor(e), inflater());
            if (loaded <= 0)
            {
                if (loaded < 0)
                    reportTooLarge(name, e);
                else
                    UTaddCommonError(UT_ERR_CANT_READ_FILE, name);
                return -1;
            }
            out.assign(e->getData(), e->getLength() > 0 ? e->getLength() : 0);
            return 0;
        }
    }
    return -1;
}

// Opens name as a data file and writes its member to target (created
// exclusively when asked). A member too large to be held in memory is
// written straight from the archive.
int
VFS_Archive::copyMember(const char *name, const char *target, bool exclusive)
{
    VFS_Archive &archive = *this;
    VFS_Entry *entry = 0;
    int onDisk = 0;
    std::istream *stream = archive.openMember(name, &entry, VFS_TYPE_DATA,
                                              &onDisk, true);
    if (!stream)
        return 0;
    if (onDisk)
    {
        archive.closeStream(stream, entry);
        return 2;
    }

    int result = 0;
    std::string folder;
    if (target)
    {
        const char *slash = strrchr(target, '/');
        const char *back = strrchr(target, '\\');
        if (back && (!slash || back > slash))
            slash = back;
        if (slash)
            folder.assign(target, (size_t)(slash - target));
    }
    if (target && *target)
    {
        if (!folder.empty() && !UTisDirectory(folder.c_str()))
            UTmakeDirectory(folder.c_str());
        if (folder.empty() || UTisDirectory(folder.c_str()))
        {
            if (endsWithSeparator(target))
                result = 1;
            else
            {
                SYS_FileHandle *fp = SYSopenFile(
                    target, exclusive ? SYS_FILE_WRITE_NEW : SYS_FILE_WRITE);
                if (fp)
                {
                    size_t length =
                        entry->getLength() > 0 ? (size_t)entry->getLength() : 0;
                    bool ok = entry->getData()
                                  ? SYSwriteFile(fp, entry->getData(), length) == length
                                  : streamEntryData(entry,
                                                    archive.keptFileFor(entry),
                                                    archive.inflater(), fp);
                    if (SYScloseFile(fp) != 0)
                        ok = false;
                    if (ok)
                        result = 1;
                    else
                        SYSremoveFile(target);
                }
            }
        }
    }
    archive.closeStream(stream, entry);
    return result;
}

int
VFS_Archive::copyToFile(const char *name, const char *target)
{
    return copyMember(name, target, false);
}

int
VFS_Archive::extractToFile(const char *name, UT_String &out)
{
    out.assign("");
    if (!name || !*name)
        return 0;
    std::string norm;
    normalizeName(name, norm);
    if (const char *done = findExtracted(norm))
    {
        out.assign(done);
        return 1;
    }

    // Registered before the scratch folder is first made, so that the files
    // are gone before the folder's own clean-up runs (a callback already
    // registered is not registered again).
    UTaddExitCallback(deleteExtractedFiles, 0);

    // The temporary name comes from the scratch folder; of the member name
    // only an extension of letters and digits is kept. The member name is
    // the synth's: an extension taken whole ("x.d/../../f") could place
    // the file outside the scratch folder.
    std::string base = UTgetTempFileName("vfs");
    if (base.empty())
        return 0;
    std::string ext = extensionOf(norm.c_str());
    bool extOk = ext.size() > 1;
    for (size_t i = 1; i < ext.size() && extOk; ++i)
    {
        char c = ext[i];
        extOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9');
    }
    std::string temp = base;
    if (extOk)
    {
        temp += ext;
        // Only the name with the extension is used.
        SYSremoveFile(base.c_str());
    }

    int result = copyMember(name, temp.c_str(), extOk);
    if (result == 2)
    {
        if (!extOk)
            SYSremoveFile(base.c_str());
        out.assign(name);
        return 1;
    }
    if (result != 1)
    {
        if (!extOk)
            SYSremoveFile(base.c_str());
        return 0;
    }
    out.assign(temp.c_str());
    recordExtracted(norm, temp);
    return 1;
}

int
VFS_Archive::addEntry(const char *name, int type, const char *data, int length,
                      const char *alias, int sizeHint)
{
    std::string norm, entryName;
    normalizeName(name, norm);
    for (unsigned i = 0; i < myMain.count(); ++i)
    {
        normalizeName(((VFS_Entry *)myMain[i])->getName(), entryName);
        if (entryName == norm)
            return 2;
    }

    VFS_Entry *entry = new VFS_Entry;
    entry->setName(name);
    entry->setType(type);
    entry->setAlias(alias);
    entry->setSizeHint(sizeHint);
    if (data)
    {
        if (length < 0)
        {
            size_t textLength = strlen(data);
            if (textLength > (size_t)INT_MAX)
            {
                delete entry;
                return 0;
            }
            length = (int)textLength;
        }
        char *copy = (char *)malloc((size_t)length + 1);
        if (!copy)
        {
            delete entry;
            return 0;
        }
        memcpy(copy, data, (size_t)length);
        copy[length] = '\0';
        entry->adoptData(copy);
        entry->setLength(length);
    }
    else
        entry->setLength(length < 0 ? -1 : length);
    if (myMain.append(entry) < 0)
    {
        delete entry;
        return 0;
    }
    return 1;
}

int
VFS_Archive::resolveSizes(UT_String *messages)
{
    int known = 0;
    for (unsigned i = 0; i < myMain.count(); ++i)
    {
        VFS_Entry *e = (VFS_Entry *)myMain[i];
        if (e->getLength() < 0)
        {
            std::string file = expandedName(e->getName());
            SYS_StatInfo info;
            if (endsWithSeparator(file.c_str()))
                e->setLength(0);
            else if (SYSstat(file.c_str(), &info) == 0 &&
                     (info.mode & SYS_MODE_TYPE) != SYS_MODE_DIR &&
                     info.size <= INT_MAX)
                e->setLength((int)info.size);
            else
            {
                std::string line = "(Cannot find file ";
                line += e->getName() ? e->getName() : "";
                line += ")\n";
                report(messages, line.c_str());
            }
        }
        if (e->getLength() >= 0)
            ++known;
    }
    return known;
}

int
VFS_Archive::write(const char *fileName, UT_String *messages)
{
    if (!fileName || !*fileName)
        return -1;
    SYS_FileHandle *out = SYSopenFile(fileName, SYS_FILE_WRITE);
    if (!out)
        return -1;

    resolveSizes(messages);
    UT_PtrArray members;
    for (unsigned i = 0; i < myMain.count(); ++i)
        if (((VFS_Entry *)myMain[i])->getLength() >= 0)
            members.append(myMain[i]);
    const int n = (int)members.count();

    int result = 0;
    bool ok = SYSwriteFile(out, theMagic, 3) == 3 && writeWord(out, theVersion) &&
              writeWord(out, n);
    // Where each record's offset word lies.
    int64_t *slots = new int64_t[n > 0 ? n : 1];
    for (int i = 0; ok && i < n; ++i)
    {
        VFS_Entry *e = (VFS_Entry *)members[(unsigned)i];
        const char *stored = e->getAlias() ? e->getAlias() : e->getName();
        if (!stored)
            stored = "";
        size_t len = strlen(stored);
        ok = len <= (size_t)VFS_MAX_NAME && writeWord(out, (int32_t)len) &&
             SYSwriteFile(out, stored, len) == len && writeWord(out, e->getType());
        slots[i] = SYStellFile(out);
        ok = ok && writeWord(out, 0) && writeWord(out, 0) && writeWord(out, 0);
    }
    if (!ok)
        result = -3;

    int64_t totalWritten = 0, totalShown = 0;
    for (int i = 0; result == 0 && i < n; ++i)
    {
        VFS_Entry *e = (VFS_Entry *)members[(unsigned)i];
        const char *shownName = e->getAlias() ? e->getAlias() : e->getName();
        if (!shownName)
            shownName = "";
        int64_t here = SYStellFile(out);
        if (here < 0 || here > INT_MAX)
        {
            result = -3;
            break;
        }
        int compress = chooseCompression(e->getName(), e->getLength());
        unsigned char words[12];
        UTputBigEndian32(words, (uint32_t)here);
        UTputBigEndian32(words + 4, (uint32_t)e->getLength());
        UTputBigEndian32(words + 8, (uint32_t)compress);
        if (!seekTo(out, slots[i]) || SYSwriteFile(out, words, 12) != 12 ||
            !seekTo(out, here))
        {
            result = -3;
            break;
        }

        int64_t written = 0;
        if (!endsWithSeparator(e->getName()))
        {
            SYS_FileHandle *src = 0;
            std::string file;
            if (!e->getData())
            {
                file = expandedName(e->getName());
                src = openForReading(file.c_str());
                if (!src)
                {
                    // A member to be compressed whose file cannot be read is
                    // an error (the file is unreadable); a stored member's
                    // source that cannot be opened is a failed save.
                    if (compress)
                        UTaddCommonError(UT_ERR_CANT_READ_FILE, e->getName());
                    else
                        UTaddCommonWarning(UT_ERR_SAVE_FAILED, e->getName());
                    result = -2;
                    break;
                }
            }
            int rc = writeMemberBytes(out, e->getData(), src, e->getLength(),
                                      compress, &written);
            if (src)
                SYScloseFile(src);
            if (rc == -2)
            {
                UTaddCommonError(UT_ERR_CANT_READ_FILE, e->getName());
                result = -2;
                break;
            }
            if (rc != 0)
            {
                UTaddCommonWarning(UT_ERR_SAVE_FAILED, e->getName());
                result = -3;
                break;
            }
        }

        int64_t shown = e->getSizeHint() ? e->getSizeHint() : e->getLength();
        totalWritten += written;
        totalShown += shown;
        char line[256];
        snprintf(line, sizeof(line), "%d/%d Adding ", i + 1, n);
        std::string text = line;
        text += shownName;
        snprintf(line, sizeof(line), " %d/%d (%g %%) \n", (int)written,
                 (int)shown, percentOf(written, shown));
        text += line;
        report(messages, text.c_str());
    }
    delete[] slots;

    if (SYScloseFile(out) != 0 && result == 0)
        result = -3;
    if (result == -3)
        UTaddCommonWarning(UT_ERR_SAVE_FAILED, fileName);
    if (result != 0)
    {
        // A half-written archive would read back with empty members.
        SYSremoveFile(fileName);
        return result;
    }
    char line[256];
    snprintf(line, sizeof(line), "\nTotal: %lld/%lld (%g %%)",
             (long long)totalWritten, (long long)totalShown,
             percentOf(totalWritten, totalShown));
    report(messages, line);
    return 0;
}

int
VFS_Archive::getMainCount() const
{
    return (int)myMain.count();
}

const char *
VFS_Archive::getMainName(int i) const
{
    VFS_Entry *e = getMainEntry(i);
    return e ? e->getName() : 0;
}

int
VFS_Archive::isMainDataFile(int i) const
{
    VFS_Entry *e = getMainEntry(i);
    return e && (e->getType() & VFS_TYPE_DATA) ? 1 : 0;
}

VFS_Entry *
VFS_Archive::getMainEntry(int i) const
{
    if (i < 0 || (unsigned)i >= myMain.count())
        return 0;
    return (VFS_Entry *)myMain[(unsigned)i];
}

long long
VFS_Archive::getMainTotalLength() const
{
    long long total = 0;
    for (unsigned i = 0; i < myMain.count(); ++i)
    {
        int length = ((VFS_Entry *)myMain[i])->getLength();
        if (length > 0)
            total += length;
    }
    return total;
}

int
VFS_Archive::getAuxCount() const
{
    return (int)myAux.count();
}

static void
vfsDumpList(const UT_PtrArray &list, const char *label)
{
    UTprintMessage("%d %s files: \n\r", (int)list.count(), label);
    for (unsigned i = 0; i < list.count(); ++i)
    {
        const VFS_Entry *e = (const VFS_Entry *)list[i];
        UTprintMessage("%d name:%s alias:%s type:%d compress:%d size_hint:%d "
                       "length:%d offset:%d \n\r",
                       (int)i, e->getName() ? e->getName() : "(null)",
                       e->getAlias() ? e->getAlias() : "(null)", e->getType(),
                       e->getCompress(), e->getSizeHint(), e->getLength(),
                       (int)e->getOffset());
    }
}

void
VFS_Archive::dump() const
{
    vfsDumpList(myMain, "MAIN");
    vfsDumpList(myAux, "AUX");
}

void
VFS_Archive::clearList(UT_PtrArray &list)
{
    for (unsigned i = 0; i < list.count(); ++i)
    {
        VFS_Entry *e = (VFS_Entry *)list[i];
        // A member with open streams lives on until its last stream closes.
        if (e->getOpenCount() > 0)
            myOrphans.append(e);
        else
            delete e;
    }
    list.resize(0);
}

void
VFS_Archive::clearMain()
{
    clearList(myMain);
    myMainFile.reset();
    myInflater.reset();
    forgetDiskLookups();
}

void
VFS_Archive::clearAux()
{
    clearList(myAux);
    myAuxFile.reset();
    myInflater.reset();
    forgetDiskLookups();
}

void
VFS_Archive::clearAll()
{
    clearMain();
    clearAux();
}

// ---------------------------------------------------------------------------
// Process-wide archive and the program's own archives

long long
vfsGetMaxMemberSize()
{
    if (!theMaxMemberSizeRead)
    {
        theMaxMemberSizeRead = true;
        // KELVO_VFS_MAX_MEMBER_MB: a whole number of MiB, 1 to 2047.
        const char *text = UTgetEnv("KELVO_VFS_MAX_MEMBER_MB");
        if (text && *text)
        {
            long long mib = 0;
            const char *p = text;
            while (*p >= '0' && *p <= '9' && mib <= 2047)
                mib = mib * 10 + (*p++ - '0');
            if (!*p && mib >= 1 && mib <= 2047)
                theMaxMemberSize = mib << 20;
        }
    }
    return theMaxMemberSize;
}

void
vfsSetMaxMemberSize(long long bytes)
{
    theMaxMemberSizeRead = true;
    theMaxMemberSize = bytes > 0 ? bytes : (long long)VFS_DEFAULT_MAX_MEMBER;
}

VFS_Archive *
vfsGetArchive(int loadDirectory)
{
    static VFS_Archive *theArchive = 0;
    if (!theArchive)
    {
        // Set before loading: reporting a load failure may come back here.
        theArchive = new VFS_Archive;
        if (loadDirectory)
            theArchive->load(0, 0);
    }
    return theArchive;
}

int
vfsFileOffset(int index)
{
    if (index < 0)
        return -1;
    char path[2048];
    if (!programPath(path, sizeof(path)))
        return -1;
    return vfsFileOffsetIn(path, index);
}

int
vfsFileOffsetIn(const char *path, int index)
{
    if (index < 0 || !path)
        return -1;
    SYS_FileHandle *fp = openForReading(path);
    if (!fp)
    {
        UTprintError("vfsFileOffset unable to open %s \n\r", path);
        return -1;
    }

    // The trailer is the last 24 bytes of the file, after the list of
    // archive starts and the list's position. Only the very end is looked
    // at: the trailer text also appears elsewhere in a program that
    // carries no archives (as a string constant).
    int result = -1;
    int64_t size = SYSfileSize(fp);
    unsigned char tail[4 + VFS_TRAILER_SIZE];
    if (size >= (int64_t)sizeof(tail) + 4 &&
        seekTo(fp, size - (int64_t)sizeof(tail)) &&
        readBytes(fp, tail, sizeof(tail)) &&
        memcmp(tail + 4, VFS_TRAILER, VFS_TRAILER_SIZE) == 0)
    {
        int64_t trailer = size - VFS_TRAILER_SIZE;
        int64_t listPos = getWord(tail);
        int64_t listEnd = trailer - 4;
        int64_t archives = (listEnd - listPos) / 4;
        if (listPos >= 0 && listPos < listEnd && (listEnd - listPos) % 4 == 0 &&
            index < archives)
        {
            unsigned char word[4];
            if (seekTo(fp, trailer - ((int64_t)index * 4 + 8)) &&
                readBytes(fp, word, 4))
            {
                int64_t start = getWord(word);
                if (start >= 0 && start + theHeaderSize <= listPos)
                    result = (int)start;
            }
        }
    }
    SYScloseFile(fp);
    return result;
}

int
vfsLoadDirectory(const char *file, UT_PtrArray &entries, int startOffset)
{
    int result = loadDirectory(file, entries, startOffset);
    if (result != VFS_LOAD_OK)
        UTaddCommonError(UT_ERR_CANT_READ_FILE, file ? file : "");
    return result;
}
