#include "sys/SYS_FolderWatch.h"
#include "sys/SYS_Session.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const uint32_t theEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR;
// Events that say the watched folder itself is gone from where it was
// watched (or can no longer be watched): every path at or below it may
// now lead elsewhere.
const uint32_t theSelfEvents =
    IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// Folders remembered as watched at most, and spellings of watched folders
// at most (their paths may be up to two path buffers long); beyond either
// the watcher removes every watch, and counts a change since it stops
// watching them.
const size_t theMaxWatched = 1024;

// The descriptor is opened once and kept: closing an inotify descriptor
// waits for the kernel to retire its watches, and adding a watch on a
// folder with many entries marks every entry, so a change costs neither.
// A change forgets only the folders whose watch it may have made wrong:
// those at or below a name made, removed or renamed in a watched folder
// (a missing folder may have appeared, a link may lead elsewhere), and
// those at or below a watched folder that moved or went away.
struct Watcher
{
    std::mutex lock;
    int fd = -1;
    unsigned changes = 0;
    // SYSgetChangeDirCount() when the relative folders were watched.
    unsigned changeDirCount = 0;
    // Folder asked for -> the watch that serves it (the folder's own, or
    // that of the nearest existing folder above a missing one). Ordered,
    // so that the folders below a path are found together.
    std::map<std::string, int> watched;
    struct Watch
    {
        // The paths this watch was added through (a folder may be reached
        // by more than one spelling); the events name entries below each.
        std::vector<std::string> dirs;
        size_t users = 0; // entries of watched served by it
    };
    std::unordered_map<int, Watch> watches;
    size_t spellings = 0; // dirs in all watches
    // Reused while reading events, so that a change allocates no path.
    std::string scratch, dirScratch;

    // Forgets one watched folder; the watch goes when nothing needs it.
    std::map<std::string, int>::iterator
    forget(std::map<std::string, int>::iterator it)
    {
        auto found = watches.find(it->second);
        if (found != watches.end() && --found->second.users == 0)
        {
            // Fails harmlessly when the kernel has removed it already.
            inotify_rm_watch(fd, found->first);
            spellings -= found->second.dirs.size();
            watches.erase(found);
        }
        return watched.erase(it);
    }

    // Forgets every watched folder at or below path; "." stands for every
    // relative one.
    void forgetBelow(const std::string &path)
    {
        if (path == ".")
        {
            for (auto it = watched.begin(); it != watched.end();)
                it = it->first[0] != '/' ? forget(it) : std::next(it);
            return;
        }
        bool root = path.back() == '/';
        for (auto it = watched.lower_bound(path);
             it != watched.end() &&
             it->first.compare(0, path.size(), path) == 0;)
        {
            const std::string &key = it->first;
            if (root || key.size() == path.size() || key[path.size()] == '/')
                it = forget(it);
            else
                ++it;
        }
    }

    // Forgets every watched folder at or below the entry name of dir.
    void forgetEntry(const std::string &dir, const char *name)
    {
        if (dir == ".")
        {
            scratch.assign(name);
            forgetBelow(scratch);
        }
        scratch.assign(dir);
        if (scratch.back() != '/')
            scratch.push_back('/');
        scratch.append(name);
        forgetBelow(scratch);
    }

    void forgetAll()
    {
        for (auto &w : watches)
            inotify_rm_watch(fd, w.first);
        watches.clear();
        watched.clear();
        spellings = 0;
    }

    // One event: returns whether it is a change.
    bool apply(const struct inotify_event &e)
    {
        if (e.mask & IN_Q_OVERFLOW)
        {
            // Events were lost: nothing watched can be trusted.
            forgetAll();
            return true;
        }
        auto found = watches.find(e.wd);
        if (found == watches.end())
            // A watch removed here: what it saw before was counted when
            // it was removed, and its own removal is no change.
            return !(e.mask & IN_IGNORED);
        // Each path is copied before it is used: forgetting may remove
        // this watch, and then the paths left are no longer needed.
        int wd = e.wd;
        bool self = (e.mask & theSelfEvents) != 0;
        if (!self && (e.len == 0 || !e.name[0]))
            return true; // the watched folder itself changed in place
        for (size_t i = 0;; ++i)
        {
            found = watches.find(wd);
            if (found == watches.end() || i >= found->second.dirs.size())
                break;
            dirScratch.assign(found->second.dirs[i]);
            if (self)
                forgetBelow(dirScratch);
            else
                forgetEntry(dirScratch, e.name);
        }
        return true;
    }

    // Reads the pending events; a read that brings any change is one.
    void drain()
    {
        unsigned dirCount = SYSgetChangeDirCount();
        if (dirCount != changeDirCount)
        {
            // The relative folders now name other folders.
            changeDirCount = dirCount;
            size_t before = watched.size();
            forgetBelow(".");
            if (watched.size() != before)
                ++changes;
        }
        if (fd < 0)
            return;
        alignas(struct inotify_event) char buf[4096];
        bool any = false;
        for (;;)
        {
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // EAGAIN: nothing more pending
            // The kernel pads each name so that the next event starts
            // aligned; a name is nul-terminated within its length.
            for (ssize_t at = 0;
                 at + (ssize_t)sizeof(struct inotify_event) <= n;)
            {
                const struct inotify_event *e =
                    reinterpret_cast<const struct inotify_event *>(buf + at);
                ssize_t next = at + (ssize_t)sizeof(*e) + (ssize_t)e->len;
                if (next > n)
                    break;
                if (e->len > 0 && memchr(e->name, 0, e->len) == nullptr)
                {
                    // Not a name: as good as lost events.
                    forgetAll();
                    any = true;
                }
                else if (apply(*e))
                    any = true;
                at = next;
            }
        }
        if (any)
            ++changes;
    }
};

Watcher &
watcher()
{
    static Watcher *theWatcher = new Watcher;
    return *theWatcher;
}

} // namespace

int
SYSwatchFolderOf(const char *path)
{
    if (!path || !*path)
        return -1;
    Watcher &w = watcher();
    std::lock_guard<std::mutex> hold(w.lock);
    w.drain();
    std::string folder = SYSfolderOf(path);
    if (w.watched.count(folder))
        return 0;
    if (w.watched.size() >= theMaxWatched || w.spellings >= theMaxWatched)
    {
        w.forgetAll();
        ++w.changes;
    }
    if (w.fd < 0)
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0)
        return -1;
    // Up from the folder to the first one that exists.
    std::string dir = folder;
    int wd = -1;
    for (;;)
    {
        wd = inotify_add_watch(w.fd, dir.c_str(), theEvents);
        if (wd >= 0)
            break;
        if ((errno != ENOENT && errno != ENOTDIR) || dir == "/" || dir == "." ||
            (dir.size() >= 2 && dir.compare(dir.size() - 2, 2, "..") == 0))
            return -1;
        dir = SYSfolderOf(dir);
    }
    Watcher::Watch &watch = w.watches[wd];
    bool known = false;
    for (const std::string &d : watch.dirs)
        known = known || d == dir;
    if (!known)
    {
        watch.dirs.push_back(dir);
        ++w.spellings;
    }
    ++watch.users;
    w.watched.emplace(folder, wd);
    return 0;
}

unsigned
SYSgetFolderChangeCount()
{
    Watcher &w = watcher();
    std::lock_guard<std::mutex> hold(w.lock);
    w.drain();
    return w.changes;
}

std::string
SYSfolderOf(const std::string &path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos)
        return ".";
    while (slash > 0 && path[slash - 1] == '/')
        --slash;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
