#include "sys/SYS_FolderWatch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <unordered_set>

namespace {

const uint32_t theEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR;
// Folders remembered as watched at most (their paths may be up to two
// path buffers long); beyond that the watcher starts afresh, and counts a
// change since it stops watching the others.
const size_t theMaxWatched = 1024;

struct Watcher
{
    std::mutex lock;
    int fd = -1;
    unsigned changes = 0;
    // The folders of the paths asked for since the last change.
    std::unordered_set<std::string> watched;

    void dropAll()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        watched.clear();
    }

    // Reads the pending events; any event is one change.
    void drain()
    {
        if (fd < 0)
            return;
        alignas(struct inotify_event) char buf[4096];
        bool any = false;
        for (;;)
        {
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n > 0)
                any = true;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // EAGAIN: nothing more pending
        }
        if (any)
        {
            ++changes;
            dropAll();
        }
    }
};

Watcher &
watcher()
{
    static Watcher *theWatcher = new Watcher;
    return *theWatcher;
}

// The folder part of path: "." for a bare name.
std::string
folderOf(const std::string &path)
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

} // namespace

int
SYSwatchFolderOf(const char *path)
{
    if (!path || !*path)
        return -1;
    Watcher &w = watcher();
    std::lock_guard<std::mutex> hold(w.lock);
    w.drain();
    std::string folder = folderOf(path);
    if (w.watched.count(folder))
        return 0;
    if (w.watched.size() >= theMaxWatched)
    {
        w.dropAll();
        ++w.changes;
    }
    if (w.fd < 0)
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0)
        return -1;
    // Up from the folder to the first one that exists.
    std::string dir = folder;
    for (;;)
    {
        if (inotify_add_watch(w.fd, dir.c_str(), theEvents) >= 0)
            break;
        if ((errno != ENOENT && errno != ENOTDIR) || dir == "/" || dir == "." ||
            (dir.size() >= 2 && dir.compare(dir.size() - 2, 2, "..") == 0))
            return -1;
        dir = folderOf(dir);
    }
    w.watched.insert(folder);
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
