/*
 * Opens files by name for reading or writing, with the access's trust deciding where a name may
 * lead. Reads give a stream over a descriptor, or over an archive member that goes back to the
 * archive when the stream is deleted; writes give a stream or a stdio file. A synth's access
 * reaches its own members, its scratch folder and the program's resources; other access goes to
 * the disk or through the archive's search, as the purpose says. Files made with CREATE are noted
 * in a process-wide list, and vfsRemoveCreated deletes only files found there.
 */
#include "io/VFS_Open.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <vector>

#include "io/UT_SearchPath.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"

namespace {

// A buffered stream over a descriptor of SYSopenDataFile, read or written
// (not both). Errors end the data; nothing throws.
class vfsFdBuf : public std::streambuf
{
public:
    // limit: the bytes a writer may still write (below 0: no limit).
    vfsFdBuf(int fd, bool writing, long long limit = -1)
        : myFd(fd), myWriting(writing), myLimit(limit), myBuf(1 << 16)
    {
        if (myWriting)
            setp(myBuf.data(), myBuf.data() + myBuf.size());
        else
            setg(myBuf.data(), myBuf.data(), myBuf.data());
    }
    // The buffer owns the descriptor. A write that fails in this last flush cannot be reported, so
    // a caller who must know flushes the stream and checks it first.
    ~vfsFdBuf() override
    {
        if (myWriting)
            flush();
        SYScloseDataFile(myFd);
    }
    vfsFdBuf(const vfsFdBuf &) = delete;
    vfsFdBuf &operator=(const vfsFdBuf &) = delete;

protected:
    int_type underflow() override
    {
        if (myWriting)
            return traits_type::eof();
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        long long n = SYSreadDataFile(myFd, myBuf.data(), myBuf.size());
        if (n <= 0)
            return traits_type::eof();
        // myPos stays at the descriptor's position, so the next byte for the reader lies at myPos
        // less what the get area still holds: after 65536 bytes read and 100 taken, 65536 - 65436
        // = 100.
        myPos += n;
        setg(myBuf.data(), myBuf.data(), myBuf.data() + n);
        return traits_type::to_int_type(*gptr());
    }

    // Uses up the buffered bytes, then picks a way by what is still wanted. For 70000 bytes with
    // 1000 buffered, it copies 1000 and reads the other 69000 directly; a remainder below 65536
    // goes through underflow. Short reads loop again, so fewer than n bytes come back only at the
    // end of the data or on an error.
    std::streamsize xsgetn(char *dst, std::streamsize n) override
    {
        std::streamsize done = 0;
        while (done < n)
        {
            std::streamsize avail = egptr() - gptr();
            if (avail > 0)
            {
                std::streamsize take = std::min(avail, n - done);
                std::memcpy(dst + done, gptr(), size_t(take));
                // The cast loses nothing: take is at most the buffer's 65536 bytes.
                gbump(int(take));
                done += take;
                continue;
            }
            // Large reads go straight to the caller's memory; the buffer
            // then holds nothing.
            if (n - done >= std::streamsize(myBuf.size()))
            {
                // seekpos takes the get area to be the bytes just before myPos, so old bytes left
                // here would be given out for the wrong offsets.
                setg(myBuf.data(), myBuf.data(), myBuf.data());
                long long got = SYSreadDataFile(myFd, dst + done, size_t(n - done));
                if (got <= 0)
                    break;
                myPos += got;
                done += got;
                continue;
            }
            if (underflow() == traits_type::eof())
                break;
        }
        return done;
    }

    int_type overflow(int_type c) override
    {
        if (!myWriting || !flush())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return myWriting && !flush() ? -1 : 0; }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode) override
    {
        if (myWriting)
        {
            // Pending bytes must go out before the descriptor moves, or they would land at the new
            // position. Telling the position also comes this way and so counts them.
            if (!flush())
                return pos_type(off_type(-1));
            int whence = dir == std::ios_base::beg ? 0
                         : dir == std::ios_base::cur ? 1 : 2;
            long long r = SYSseekDataFile(myFd, off, whence);
            return pos_type(off_type(r));
        }
        // The position of the next byte given to the reader.
        long long here = myPos - (egptr() - gptr());
        long long target;
        if (dir == std::ios_base::beg)
            target = off;
        else if (dir == std::ios_base::cur)
            target = here + off;
        else
        {
            long long end = SYSseekDataFile(myFd, 0, 2);
            if (end < 0)
                return pos_type(off_type(-1));
            // Asking for the end moved the descriptor; without going back to myPos, a target
            // within the buffer would leave later reads starting from the end of the file.
            SYSseekDataFile(myFd, myPos, 0);
            target = end + off;
        }
        return seekpos(pos_type(off_type(target)), std::ios_base::in);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode) override
    {
        long long target = (long long)off_type(pos);
        if (target < 0)
            return pos_type(off_type(-1));
        if (myWriting)
            return seekoff(off_type(target), std::ios_base::beg,
                           std::ios_base::out);
        // Within the bytes held: move inside the buffer.
        long long start = myPos - (egptr() - eback());
        // The end counts as inside: with bytes 0 to 65535 held, a seek to 65536 only uses up the
        // buffer, and the next read carries on from the descriptor.
        if (target >= start && target <= myPos)
        {
            setg(eback(), eback() + (target - start), egptr());
            return pos;
        }
        if (SYSseekDataFile(myFd, target, 0) < 0)
            return pos_type(off_type(-1));
        myPos = target;
        setg(myBuf.data(), myBuf.data(), myBuf.data());
        return pos;
    }

    std::streamsize showmanyc() override
    {
        // The size is asked afresh and the descriptor put back at myPos. Counting from myPos is
        // right because in_avail comes here only with an empty get area; -1 means nothing more is
        // to come.
        long long end = SYSseekDataFile(myFd, 0, 2);
        SYSseekDataFile(myFd, myPos, 0);
        long long left = end - myPos;
        return left > 0 ? std::streamsize(left) : -1;
    }

private:
    bool flush()
    {
        // The put area is emptied whether or not the write succeeds, and myFailed is never reset:
        // after one failure further output is dropped and each flush fails.
        size_t n = size_t(pptr() - pbase());
        setp(myBuf.data(), myBuf.data() + myBuf.size());
        if (n == 0 || myFailed)
            return !myFailed;
        if (myLimit >= 0)
        {
            // A block over the limit is refused whole. With 70000 bytes allowed, a first block of
            // 65536 leaves 4464, and a second of 5000 writes nothing and fails.
            if ((long long)n > myLimit)
            {
                myFailed = true;
                return false;
            }
            myLimit -= (long long)n;
        }
        if (SYSwriteDataFile(myFd, myBuf.data(), n) != 0)
            myFailed = true;
        return !myFailed;
    }

    int myFd;
    bool myWriting;
    long long myLimit;
    bool myFailed = false;
    long long myPos = 0; // file offset just past the bytes held
    std::vector<char> myBuf;
};

class vfsFdInStream : public std::istream
{
public:
    explicit vfsFdInStream(int fd) : std::istream(nullptr), myBuf(fd, false)
    {
        // myBuf is constructed after the base, which therefore starts without a buffer; rdbuf also
        // clears the badbit this caused.
        rdbuf(&myBuf);
    }

private:
    vfsFdBuf myBuf;
};

class vfsFdOutStream : public std::ostream
{
public:
    vfsFdOutStream(int fd, long long limit)
        : std::ostream(nullptr), myBuf(fd, true, limit)
    {
        rdbuf(&myBuf);
    }

private:
    vfsFdBuf myBuf;
};

// A member's stream of the archive, closed through the archive.
class vfsMemberStream : public std::istream
{
public:
    // Reads through inner's buffer, so inner is kept until the destructor gives it back; the
    // archive has to outlive this stream.
    vfsMemberStream(VFS_Archive *archive, std::istream *inner,
                    VFS_Entry *entry)
        : std::istream(inner->rdbuf()), myArchive(archive), myInner(inner),
          myEntry(entry)
    {
    }
    ~vfsMemberStream() override { myArchive->closeStream(myInner, myEntry); }

private:
    VFS_Archive *myArchive;
    std::istream *myInner;
    VFS_Entry *myEntry;
};

// What every open error of name starts with; the reason follows.
std::string openErrorPrefix(const char *name)
{
    return std::string("Cannot open ") + (name ? name : "") + ": ";
}

void setError(std::string *error, const char *name, const char *why)
{
    if (!error)
        return;
    *error = openErrorPrefix(name);
    *error += why;
}

// Which archive members answer for a purpose.
int memberTypes(VFS_Purpose purpose)
{
    switch (purpose)
    {
    case VFS_Purpose::FONT:
    case VFS_Purpose::CURSOR:
    case VFS_Purpose::RESOURCE:
        return ~0;
    case VFS_Purpose::CONFIG:
        // A data or synth member of the same name (or base name) never
        // stands in for the program's configuration.
        return VFS_TYPE_RESOURCE;
    default:
        return VFS_TYPE_DATA;
    }
}

// Takes over s. Without an entry it is a disk stream and deleting it is enough; a member's stream
// has to go through closeStream, or its open count would stay raised and its bytes loaded. For a
// disk file info->path is left empty for the caller to fill.
std::unique_ptr<std::istream> wrapMember(VFS_Archive *archive,
                                         std::istream *s, VFS_Entry *entry,
                                         VFS_OpenInfo *info)
{
    if (info)
    {
        info->member = entry != nullptr;
        info->path = entry && entry->getName() ? entry->getName() : "";
        info->entry = entry;
    }
    if (!entry)
        return std::unique_ptr<std::istream>(s);
    return std::unique_ptr<std::istream>(
        new vfsMemberStream(archive, s, entry));
}

const char *scratchOf(const VFS_Access &access)
{
    if (!access.scratchDir.empty())
        return access.scratchDir.c_str();
    return UTgetTempDirectory();
}

} // namespace

// Accepts a plain name or the scratch folder's path followed by one. With the folder /tmp/k/,
// a.txt and /tmp/k/a.txt both give /tmp/k/a.txt, while ../a.txt, /tmp/k/sub/a.txt and
// /tmp/kx/a.txt are refused. Only the text is judged, not whether the file exists or is a link.
bool vfsScratchPath(const char *name, const VFS_Access &access,
                    std::string *full)
{
    if (!name || !*name)
        return false;
    const char *dir = scratchOf(access);
    if (!dir || !*dir)
        return false;
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const char *plain = name;
    size_t n = folder.size();
    if (std::strncmp(name, folder.c_str(), n) == 0 && name[n] == '/')
        plain = name + n + 1;
    if (!*plain || std::strchr(plain, '/') || std::strchr(plain, '\\') ||
        std::strcmp(plain, ".") == 0 || std::strcmp(plain, "..") == 0)
        return false;
    if (full)
        *full = folder + "/" + plain;
    return true;
}

bool vfsChangingPath(const char *name, const VFS_Access &access,
                     std::string *path)
{
    if (!name || !*name)
        return false;
    if (access.trust != VFS_Trust::SYNTH) {
        *path = name;
        return true;
    }
    // path may be filled in even when the answer is false, so callers go by the result.
    return vfsScratchPath(name, access, path) && SYSisPlainFile(path->c_str());
}

std::unique_ptr<std::istream> vfsOpenDiskRead(const char *path,
                                              std::string *error)
{
    int fd = SYSopenDataFile(path, SYS_DATA_READ);
    if (fd < 0)
    {
        setError(error, path, SYSdataOpenReason(fd, errno));
        return nullptr;
    }
    return std::unique_ptr<std::istream>(new vfsFdInStream(fd));
}

// Works on the text alone: $KT/Map/default.tif gives Map/default.tif, as does the expanded path
// when KT is set. member is written only on success.
bool vfsProgramResourceName(const char *name, std::string *member)
{
    if (!name)
        return false;
    std::string rest;
    const char *kt = UTgetEnv("KT");
    const size_t ktLength = kt ? std::strlen(kt) : 0;
    // The folder as synth content names it (it reads the install's
    // variables as they are written), or as it expands for the program.
    static const char *const written[] = {"$KT/", "${KT}/", "$KFS/kelvo/",
                                          "${KFS}/kelvo/"};
    for (const char *w : written)
        if (!std::strncmp(name, w, std::strlen(w)))
        {
            rest = name + std::strlen(w);
            break;
        }
    if (rest.empty())
    {
        if (ktLength > 0 && !std::strncmp(name, kt, ktLength) && name[ktLength] == '/')
            rest = name + ktLength + 1;
        else
            return false;
    }
    // A plain relative name below the folder: no way up or out of it.
    if (rest.empty() || rest[0] == '/')
        return false;
    size_t start = 0;
    // The loop also runs with start at the very end, so a trailing slash yields an empty last
    // part: Map/ is refused just as Map//a and Map/../a are.
    while (start <= rest.size())
    {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    if (member)
        *member = rest;
    return true;
}

std::unique_ptr<std::istream> vfsOpenRead(const char *name,
                                          VFS_Purpose purpose,
                                          const VFS_Access &access,
                                          std::string *error,
                                          VFS_OpenInfo *info)
{
    if (!name || !*name)
    {
        setError(error, "", "no file name");
        return nullptr;
    }
    // The first use loads the program's own members.
    VFS_Archive *archive = vfsGetArchive(1);
    const int types = memberTypes(purpose);

    if (access.trust == VFS_Trust::SYNTH)
    {
        // The synth's own members, never a disk lookup; then its scratch
        // folder.
        VFS_Entry *entry = nullptr;
        if (std::istream *s = archive->openSynthMember(name, &entry, types))
            return wrapMember(archive, s, entry, info);
        std::string full;
        if (vfsScratchPath(name, access, &full))
        {
            int fd = SYSopenDataFile(full.c_str(),
                                     SYS_DATA_READ | SYS_DATA_NOFOLLOW);
            if (fd >= 0)
            {
                if (info)
                {
                    info->member = false;
                    info->path = full;
                }
                return std::unique_ptr<std::istream>(new vfsFdInStream(fd));
            }
            // Only a missing file lets the search go on to the program's resources. One that
            // exists but cannot be opened ends it with the reason, so nothing else quietly takes
            // its place.
            if (fd != SYS_DATA_OS_ERROR || errno != ENOENT)
            {
                setError(error, name, SYSdataOpenReason(fd, errno));
                return nullptr;
            }
        }
        // The program's own resources, named in its resource folder as the
        // operators' defaults name them ("$KT/Map/default.tif"): they ship
        // with the program and are no one's private data.
        std::string resource;
        if (vfsProgramResourceName(name, &resource))
            if (std::istream *s =
                    archive->openProgramMember(resource.c_str(), &entry, ~0))
                return wrapMember(archive, s, entry, info);
        setError(error, name,
                 "a synth reads only its own files, its scratch folder and "
                 "the program's resources");
        return nullptr;
    }

    if (purpose == VFS_Purpose::USER_FILE || purpose == VFS_Purpose::PROJECT)
    {
        std::unique_ptr<std::istream> s = vfsOpenDiskRead(name, error);
        if (s && info)
        {
            info->member = false;
            info->path = name;
        }
        return s;
    }

    std::string use = name;
    if (purpose == VFS_Purpose::GEOMETRY || purpose == VFS_Purpose::CLIP)
    {
        bool geo = purpose == VFS_Purpose::GEOMETRY;
        char *found = UTfindFileInSearchPath(
            geo ? "KELVO_GEO_PATH" : "KELVO_CLIP_PATH",
            geo ? ".;@/geo" : ".;@/clips", nullptr, name, nullptr);
        // A name the search path lacks is kept as given, and the archive may still match it to a
        // member. The found path is a malloc'ed string, and freeing null does nothing.
        if (found)
            use = found;
        std::free(found);
    }
    VFS_Entry *entry = nullptr;
    int onDisk = 0;
    std::string why;
    // The program's configuration is never a synth's member, whatever kind
    // the synth's directory gives it.
    std::istream *s =
        purpose == VFS_Purpose::CONFIG
            ? archive->openProgramStream(use.c_str(), &entry, types, &onDisk,
                                         &why)
            : archive->openStream(use.c_str(), &entry, types, &onDisk, &why);
    if (!s)
    {
        if (why.empty())
            setError(error, name, "not found");
        else if (error)
            *error = why;
        return nullptr;
    }
    std::unique_ptr<std::istream> result = wrapMember(archive, s, entry, info);
    if (info && onDisk)
        info->path = use;
    return result;
}

namespace {

// The descriptor of a write through the door, or -1 with *error set.
// Bytes the plain files of folder hold, leaving out the file at skip.
long long folderBytes(const std::string &folder, const std::string &skip)
{
    long long total = 0;
    SYS_DirHandle *dir = SYSopenDir(folder.c_str());
    if (!dir)
        return 0;
    while (const char *entry = SYSreadDir(dir))
    {
        if (!std::strcmp(entry, ".") || !std::strcmp(entry, ".."))
            continue;
        const std::string path = folder + "/" + entry;
        SYS_StatInfo info;
        if (path != skip && SYSstat(path.c_str(), &info) == 0 &&
            (info.mode & SYS_MODE_TYPE) == SYS_MODE_REG && info.size > 0)
            total += info.size;
    }
    SYScloseDir(dir);
    return total;
}

// The bytes a synth's write of path may add before its scratch folder
// passes the quota: what the other files hold counts, and so does the
// file itself when it is appended to.
long long scratchRoom(const std::string &path, const VFS_Access &access,
                      VFS_WriteMode mode)
{
    // path comes from vfsScratchPath and so holds a slash. With a quota of 100, 60 in other files
    // and 30 in this one, an append may add 10 and any other write 40. The result never falls
    // below 0, since the stream takes a negative limit as none.
    const std::string folder = path.substr(0, path.rfind('/'));
    long long used = folderBytes(folder, path);
    SYS_StatInfo info;
    if (mode == VFS_WriteMode::APPEND && SYSstat(path.c_str(), &info) == 0 &&
        (info.mode & SYS_MODE_TYPE) == SYS_MODE_REG && info.size > 0)
        used += info.size;
    return std::max(0LL, access.scratchQuota - used);
}

// A file the door created (VFS_WriteMode::CREATE): its folder with every
// link resolved, its name there, its identity and who created it.
struct vfsCreatedFile
{
    std::string realFolder;
    std::string name;
    uint64_t dev = 0;
    uint64_t ino = 0;
    VFS_Access access;
};

// The files created and not yet removed, newest last. Bounded: a file
// created long ago is forgotten, and then stays where it is.
struct vfsCreatedList
{
    static constexpr size_t MAX = 256;
    std::mutex lock;
    std::vector<vfsCreatedFile> files;
};

vfsCreatedList &vfsCreatedFiles()
{
    // Never deleted, so the list stays usable while static objects are destroyed at exit.
    static vfsCreatedList *theList = new vfsCreatedList;
    return *theList;
}

// Splits path into its folder with every link resolved and its last name.
bool vfsRealFolderAndName(const std::string &path, std::string &folder,
                          std::string &name)
{
    // a.txt gives the folder . and /a.txt gives /; a path ending in a slash has no last name and
    // fails. The name itself is not resolved, so a link there stays a link.
    const size_t slash = path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[4096];
    if (name.empty() || SYSrealPath(dir.c_str(), real, sizeof(real)) != 0)
        return false;
    folder = real;
    return true;
}

// The disk path a write of name reaches with access, or false when access
// may not write there.
bool vfsWritePath(const char *name, const VFS_Access &access, std::string *path)
{
    if (access.trust == VFS_Trust::SYNTH)
        return vfsScratchPath(name, access, path);
    *path = name;
    return true;
}

void vfsNoteCreated(int fd, const std::string &path, const VFS_Access &access)
{
    vfsCreatedFile f;
    SYS_StatInfo info;
    // The identity comes from the open descriptor, as the path might name another file by now. If
    // it cannot be read the write goes on, but vfsRemoveCreated will not know the file.
    if (SYSstatDataFile(fd, &info) != 0 || !vfsRealFolderAndName(path, f.realFolder, f.name))
        return;
    f.dev = info.dev;
    f.ino = info.ino;
    f.access = access;
    vfsCreatedList &list = vfsCreatedFiles();
    std::lock_guard<std::mutex> hold(list.lock);
    if (list.files.size() >= vfsCreatedList::MAX)
        list.files.erase(list.files.begin());
    list.files.push_back(std::move(f));
}

// Gives *how the bare append or write mode, without the flags added on the way, and *room the
// limit for a synth's write, or -1 for none.
int openWriteFd(const char *name, const VFS_Access &access,
                VFS_WriteMode mode, std::string *error, int *how,
                long long *room)
{
    *room = -1;
    if (!name || !*name)
    {
        setError(error, "", "no file name");
        return -1;
    }
    *how = mode == VFS_WriteMode::APPEND ? SYS_DATA_APPEND : SYS_DATA_WRITE;
    std::string path;
    int flags = *how;
    if (mode == VFS_WriteMode::CREATE)
        flags |= SYS_DATA_EXCLUSIVE;
    const bool may = vfsWritePath(name, access, &path);
    if (access.trust == VFS_Trust::SYNTH)
    {
        if (!may)
        {
            setError(error, name,
                     "a synth writes only plain names in its scratch folder");
            return -1;
        }
        flags |= SYS_DATA_NOFOLLOW;
        *room = scratchRoom(path, access, mode);
        // Refused before the open, so a full folder neither gains an empty file nor has an
        // existing one changed.
        if (*room == 0)
        {
            setError(error, name, "the synth's scratch folder is full");
            return -1;
        }
    }
    else
    {
        // The user may write to a device (/dev/null) or a FIFO of their
        // choosing; the open still never waits.
        flags |= SYS_DATA_ANY_KIND;
    }
    int fd = SYSopenDataFile(path.c_str(), flags);
    if (fd < 0)
    {
        setError(error, name, SYSdataOpenReason(fd, errno));
        return -1;
    }
    if (mode == VFS_WriteMode::CREATE)
        vfsNoteCreated(fd, path, access);
    return fd;
}

} // namespace

// Deletes a file only if the list holds it with the same device, inode, resolved folder, name and
// access. A file made in another way, or pushed out of the full list, stays.
bool vfsRemoveCreated(const char *name, const VFS_Access &access, std::string *error)
{
    std::string path, folder, plain;
    if (!name || !*name)
    {
        setError(error, "", "no file name");
        return false;
    }
    if (!vfsWritePath(name, access, &path))
    {
        setError(error, name, "a synth removes only plain names in its scratch folder");
        return false;
    }
    SYS_StatInfo info;
    // lstat looks at a link itself, so a link put in the file's place shows another identity and
    // is refused, not followed.
    if (!vfsRealFolderAndName(path, folder, plain) ||
        SYSlstat((folder + "/" + plain).c_str(), &info) != 0)
    {
        setError(error, name, "not found");
        return false;
    }
    vfsCreatedList &list = vfsCreatedFiles();
    // Held until the erase, because a file noted by another thread could move the elements and
    // invalidate the iterator.
    std::lock_guard<std::mutex> hold(list.lock);
    auto it = std::find_if(list.files.begin(), list.files.end(), [&](const vfsCreatedFile &f) {
        return f.dev == info.dev && f.ino == info.ino && f.realFolder == folder &&
               f.name == plain && f.access == access;
    });
    if ((info.mode & SYS_MODE_TYPE) != SYS_MODE_REG || it == list.files.end())
    {
        setError(error, name, "not a file created here with the same trust");
        return false;
    }
    // Removed only while the name still holds the file that was created.
    if (SYSremoveEntryIfSame(folder.c_str(), plain.c_str(), info.dev, info.ino) != 0)
    {
        setError(error, name, SYSdataOpenReason(SYS_DATA_OS_ERROR, errno));
        return false;
    }
    list.files.erase(it);
    return true;
}

std::unique_ptr<std::ostream> vfsOpenWrite(const char *name, VFS_Purpose,
                                           const VFS_Access &access,
                                           VFS_WriteMode mode,
                                           std::string *error)
{
    int how = 0;
    long long room = -1;
    int fd = openWriteFd(name, access, mode, error, &how, &room);
    if (fd < 0)
        return nullptr;
    // The stream closes fd when deleted. It gathers 65536 bytes before writing, so a full disk or
    // spent limit shows at a flush, not at the output that caused it.
    return std::unique_ptr<std::ostream>(new vfsFdOutStream(fd, room));
}

FILE *vfsOpenWriteStdio(const char *name, VFS_Purpose,
                        const VFS_Access &access, VFS_WriteMode mode,
                        std::string *error)
{
    int how = 0;
    long long room = -1;
    int fd = openWriteFd(name, access, mode, error, &how, &room);
    if (fd < 0)
        return nullptr;
    FILE *fp = SYSdataFileStdio(fd, how);
    if (!fp)
        setError(error, name, SYSdataOpenReason(SYS_DATA_OS_ERROR, errno));
    return fp;
}

std::string vfsOpenErrorReason(const std::string &error, const char *name)
{
    // For a.txt, the error "Cannot open a.txt: not found" gives "not found". A text with another
    // start, as when name differs from the one opened, comes back whole.
    const std::string prefix = openErrorPrefix(name);
    if (error.compare(0, prefix.size(), prefix) == 0)
        return error.substr(prefix.size());
    return error;
}

// Keeps the newline and ends the piece with NUL. With size 4, the line abcdef comes as abc, def
// and the newline alone. False means no byte was read or the buffer cannot hold one.
bool vfsReadLinePiece(std::istream &is, char *buffer, int size)
{
    if (!buffer || size < 2)
        return false;
    std::streambuf *in = is.rdbuf();
    int n = 0;
    while (in && n < size - 1)
    {
        // Going to the buffer directly leaves the stream's state bits alone, so the end of the
        // data shows only in the result.
        int c = in->sbumpc();
        if (c == std::char_traits<char>::eof())
            break;
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    return n > 0;
}
