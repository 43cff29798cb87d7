/*
 * Maps playback seconds to movie units and frames, and decodes those frames through a bounded set
 * of open decoders. findOrOpen gives a caller its entry; seek, step and rewind then move only the
 * entry's time, and getFrame turns that time into a frame index, answers from the entry's buffer
 * when it holds that frame, and otherwise gets an open decoder through touch and reads. Timing is
 * copied from the decoder into the entry, so the time operations work while the decoder is closed.
 * A use counter shared by the entries decides whose decoder closes first. movieLength keeps its
 * own table and opens a decoder just to read the length.
 */
#include "mov/MV_MovieCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "img/IMG_FFmpeg.h"
#include "io/VFS_Open.h"
#include "sys/SYS_File.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"

namespace {

int32_t saturateTime(double t)
{
    if (!(t == t))
        return 0;
    t = std::trunc(t);
    if (t >= double(INT32_MAX))
        return INT32_MAX;
    if (t <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(t);
}

} // namespace

const char *MVstripDotPrefix(const char *name)
{
    if (!name)
        return name;
    // The result points into the caller's string, so it lives only as long as that does. The two
    // loops run once each, in this order: "./.\a" becomes "a", but ".\./a" becomes "./a". A
    // leading "../" is kept.
    while (name[0] == '.' && name[1] == '/')
        name += 2;
    while (name[0] == '.' && name[1] == '\\')
        name += 2;
    return name;
}

// ---------------------------------------------------------------- times

int32_t MV_MovieEntry::wrapTime(float seconds) const
{
    // Seconds, the range and the time scale are single floats, and so are
    // their sum and product: a time half-way between two units in that
    // arithmetic rounds up (taken exactly, 0.0025 s at 600 units a second
    // lies just below 1.5 units and would round down).
    float s = seconds;
    // With a range on, seconds count from the range's start, which is why step and currentTime
    // subtract myRangeStart from what they compute.
    if (myRangeOn)
        s += myRangeStart;
    const float scale = float(myScale);
    const float units = s * scale;
    double T = std::floor(double(units) + 0.5);
    double lo, hi;
    if (myRangeOn)
    {
        // Multiplied as floats, like units above, so that a time on a range end meets the same
        // rounding as the end itself.
        lo = double(scale * myRangeStart);
        hi = double(scale * myRangeEnd);
    }
    else
    {
        lo = 0;
        hi = double(myDuration);
    }
    double len = hi - lo;
    double t;
    if (myExtend == int(MV_Extend::LOOP))
    {
        // fmod keeps the sign of its first operand, so a remainder of zero or less is moved up by
        // one length and r ends in (0, len]. With lo 0 and len 100, T = 250 gives 50, T = -30
        // gives 70, and T = 100 gives 100 rather than 0.
        double r = std::fmod(T - lo, len);
        if (r <= 0)
            r += len;
        t = lo + r;
    }
    else if (myExtend == int(MV_Extend::BOUNCE))
    {
        // One period is a pass forward and a pass back. With lo 0 and len 100, T = 130 lies on the
        // way back and gives 200 - 130 - 1 = 69.
        double r = std::fmod(T - lo, 2 * len);
        if (r <= 0)
            r += 2 * len;
        t = r <= len ? lo + r : lo + (2 * len - r - 1);
    }
    else
    {
        t = T < lo ? lo : T > hi ? hi : T;
    }
    // An empty or endless range, or an endless time, has no wrapped time:
    // the range's start stands.
    if (!std::isfinite(t))
        t = std::isfinite(lo) ? lo : 0;
    return saturateTime(t);
}

void MV_MovieEntry::seek(float seconds)
{
    myTime = wrapTime(seconds);
}

int64_t MV_MovieEntry::nextFrameTimeAfter(int64_t t) const
{
    // The binary search needs myTimes in ascending order. It finds a start strictly after t, so a
    // frame starting at t itself is passed over.
    auto it = std::upper_bound(myTimes.begin(), myTimes.end(), t);
    return it == myTimes.end() ? -1 : *it;
}

int64_t MV_MovieEntry::nextVideoTime(int64_t t) const
{
    int64_t v = nextFrameTimeAfter(t);
    // The fallback also looks strictly after 1. With frames at 0, 60 and 120, t = 120 gives 60,
    // not 0; a movie whose only frame starts at 0 gives -1.
    if (v == -1)
        v = nextFrameTimeAfter(1);
    return v;
}

int64_t MV_MovieEntry::firstVideoTime() const
{
    return myTimes.empty() ? -1 : myTimes.front();
}

int64_t MV_MovieEntry::frameIndexAt(int64_t t) const
{
    if (myTimes.empty())
        return -1;
    // The frame shown is the last one starting at or before t, and times before the first frame
    // show the first. With starts 0, 60 and 120, t = 59 gives 0, t = 60 gives 1 and t = 500 gives
    // 2.
    auto it = std::upper_bound(myTimes.begin(), myTimes.end(), t);
    if (it == myTimes.begin())
        return 0;
    return int64_t(it - myTimes.begin()) - 1;
}

void MV_MovieEntry::rewind()
{
    // Without a range the first frame's time is set directly, past the extend mode; it becomes -1
    // when there are no frames.
    if (myRangeOn)
        seek(0.0f);
    else
        myTime = saturateTime(double(firstVideoTime()));
}

void MV_MovieEntry::step(int count)
{
    if (count < 1)
        return;
    // One step goes to the next frame's start, but by way of seconds and seek, so the extend mode
    // and float rounding apply to it as to any other seek.
    auto once = [this]() {
        double v = double(nextVideoTime(myTime));
        double seconds = v / float(myScale);
        if (myRangeOn)
            seconds -= myRangeStart;
        seek(float(seconds));
    };
    // The time after a step depends only on the time before it, so a long
    // run of steps ends in a cycle: past a few frames' worth, the steps
    // left are reduced by whole cycles.
    int64_t plain = 2 * int64_t(myTimes.size()) + 64;
    if (count <= plain)
    {
        for (int i = 0; i < count; i++)
            once();
        return;
    }
    std::unordered_map<int32_t, int64_t> seen;
    int64_t left = count;
    for (int64_t i = 0; left > 0; i++)
    {
        // seen maps each time to the step at which it was first met. If a million steps are asked
        // and the time of step 3 returns at step 13, the cycle is 10, 999987 steps are left, and
        // only 7 of them are run.
        auto found = seen.find(myTime);
        if (found != seen.end())
        {
            int64_t cycle = i - found->second;
            left %= cycle;
            for (; left > 0; left--)
                once();
            return;
        }
        seen.emplace(myTime, i);
        once();
        left--;
    }
}

float MV_MovieEntry::currentTime(int raw) const
{
    float scale = float(myScale);
    // Subtracting 1 lets a frame starting exactly at myTime count. With starts 0, 60 and 120, time
    // 60 reports 60 and time 61 reports 120. The widening comes first so that the lowest int32_t
    // does not overflow.
    double v = double(nextVideoTime(int64_t(myTime) - 1));
    if (raw == 0)
    {
        float seconds = float(v / scale);
        if (myRangeOn)
            seconds -= myRangeStart;
        return seconds;
    }
    if (myRangeOn)
        return float(v - double(myRangeStart * scale));
    return float(v);
}

void MV_MovieEntry::getRange(float &start, float &end) const
{
    if (myRangeOn)
    {
        start = myRangeStart;
        end = myRangeEnd;
        return;
    }
    // Without a range the whole movie is reported, moved by the first frame's start: a first frame
    // at 60, a duration of 600 and a scale of 600 give 0.1 to 1.1 seconds.
    float scale = float(myScale);
    double first = double(firstVideoTime());
    start = float(first / scale);
    end = float((double(myDuration) + first) / scale);
}

void MV_MovieEntry::setRange(int on, float start, float end)
{
    // Only the range is stored, without checking its order. myTime stays where it was until the
    // next seek, step or rewind.
    myRangeOn = on;
    myRangeStart = start;
    myRangeEnd = end;
}

// ---------------------------------------------------------------- frames

void MV_MovieEntry::countHeld()
{
    // Capacity is counted, not size, since that is what the vectors keep allocated. Call this
    // after every change to either vector, or the budget works with an old figure.
    myHeld.set(int64_t(myPixels.capacity()) +
               int64_t(myTimes.capacity() * sizeof(int64_t)));
}

void MV_MovieEntry::getComingFrameSize(int &width, int &height) const
{
    // Must follow the same order of choice as getFrame, or callers would prepare for a size that
    // does not come. A request counts only when both sides are at least 1: 320 by 0 falls back to
    // the movie's size.
    if (!myPixels.empty()) {
        width = myFrameWidth;
        height = myFrameHeight;
    } else if (myRequestWidth >= 1 && myRequestHeight >= 1) {
        width = myRequestWidth;
        height = myRequestHeight;
    } else {
        width = myMovieWidth;
        height = myMovieHeight;
    }
}

// The returned pointer belongs to the entry, and the next decode overwrites what it points at.
// width and height are set once the buffer exists, even if null is returned after that; when the
// limits refuse the size they are left untouched.
const unsigned char *MV_MovieEntry::getFrame(int &width, int &height,
                                             UT_Interrupt *interrupt)
{
    MV_MovieCache &cache = MVgetMovieCache();
    std::string error;
    // Printed once per entry on standard error ("Movie Error", the same
    // prefix as the writer's; the codecs are the platform's FFmpeg ones).
    auto warn = [this](const std::string &text) {
        if (!myWarned)
            fprintf(stderr, "Movie Error: %s\n", text.c_str());
        myWarned = true;
    };
    if (myPixels.empty())
    {
        // The frame's size and depth are fixed by the first frame.
        int w = myRequestWidth, h = myRequestHeight;
        if (w < 1 || h < 1)
        {
            w = myMovieWidth;
            h = myMovieHeight;
        }
        IMG_MovieLimits limits = IMG_MovieLimits::forAccess(myAccess);
        // Checked before the buffer is allocated, so a refused size costs no memory and leaves
        // myPixels empty for the next call to try again.
        if (!limits.allowsFrame(w, h, getBytesPerPixel(), &error))
        {
            warn(myName + ": " + error);
            return nullptr;
        }
        myPixels.assign(IMGmovieFrameBytes(w, h, getBytesPerPixel()), 0);
        countHeld();
        // These stay fixed even if touch later finds the file with another size, because the
        // buffer was allocated for them.
        myFrameWidth = w;
        myFrameHeight = h;
        myShownIndex = -1;
    }
    width = myFrameWidth;
    height = myFrameHeight;
    int64_t index = frameIndexAt(myTime);
    if (index < 0)
        return nullptr;
    if (index == myShownIndex)
    {
        // The frame is at hand: no decoder is needed for it.
        cache.markUsed(this);
        return myPixels.data();
    }
    // What a cook was stopped from decoding is not decoded where nothing
    // polls.
    if (!interrupt && index == myStoppedIndex)
        return nullptr;
    if (!cache.touch(this, &error, interrupt))
    {
        if (interrupt)
            myStoppedIndex = index;
        warn(myName + ": " + error);
        return nullptr;
    }
    // The decoder outlives this call but the interrupt may not, so it is set for this one read and
    // cleared straight after it.
    myDecoder->setInterrupt(interrupt);
    const bool read = myDecoder->readFrame(index, myFrameWidth, myFrameHeight,
                                           getBytesPerPixel(), myPixels.data(),
                                           &error);
    myDecoder->setInterrupt(nullptr);
    // A success, or a failure without an interrupt, clears the mark, so later calls may try the
    // frame again.
    myStoppedIndex = !read && interrupt ? index : -1;
    if (!read)
    {
        // After a failed read the buffer no longer counts as holding a frame, or a later call
        // could return it as one.
        myShownIndex = -1;
        warn(myName + ": " + error);
        return nullptr;
    }
    myDecodes++;
    myShownIndex = index;
    return myPixels.data();
}

// ---------------------------------------------------------------- cache

MV_MovieCache::MV_MovieCache() : myTable(256) {}

MV_MovieCache::~MV_MovieCache() = default;

MV_MovieCache &MVgetMovieCache()
{
    static MV_MovieCache theCache;
    return theCache;
}

// Fields are joined by spaces: "a.mov" with alpha 1, publish 0, size 320 by 240 and key text "/n1"
// gives "a.mov 1 0 320 240 /n1".
std::string MV_MovieCache::makeKey(const char *name, int alpha, int publish,
                                   int width, int height,
                                   const char *keyText,
                                   const VFS_Access &access)
{
    std::string key = name ? name : "";
    key += ' ' + std::to_string(alpha) + ' ' + std::to_string(publish) + ' ' +
           std::to_string(width) + ' ' + std::to_string(height) + ' ';
    key += keyText ? keyText : "";
    // Synth content never shares the user's entries (nor another synth's).
    if (access.trust == VFS_Trust::SYNTH)
    {
        key += '\x01';
        key += access.scratchDir;
    }
    return key;
}

void MV_MovieCache::setOpener(Opener opener)
{
    myOpener = std::move(opener);
}

void MV_MovieCache::setLibraryLoader(LibraryLoader loader)
{
    myLibraryLoader = std::move(loader);
}

void MV_MovieCache::startLibrary()
{
    if (myLibraryTried)
        return;
    myLibraryTried = true;
    std::string why;
    const bool ok = myLibraryLoader ? myLibraryLoader(&why) : IMGloadFFmpeg(&why) != nullptr;
    if (!ok)
        fprintf(stderr, "Movie Error: %s\n", why.c_str());
}

void MV_MovieCache::reset()
{
    // The table holds bare pointers to what myEntries owns, so both are emptied together. Entry
    // pointers handed out earlier by findOrOpen dangle after this.
    myTable.clear();
    myEntries.clear();
    myOpener = nullptr;
    myLibraryLoader = nullptr;
    myLibraryTried = false;
    myMaxOpen = DEFAULT_MAX_OPEN;
    myClock = 0;
    myLengths.clear();
    myLengthOpens = 0;
    myWriter = MV_WriterSettings();
}

void MVresetModule()
{
    MVgetMovieCache().reset();
}

float MV_MovieCache::movieLength(const char *path, int raw,
                                 const VFS_Access &access)
{
    if (!path || !*path)
        return 0.0f;
    // The key names the trust too: synth content reads other files.
    std::string key = path;
    if (access.trust == VFS_Trust::SYNTH)
        key += '\x01' + access.scratchDir;
    SYS_StatInfo info;
    // The stamp is taken before the file is opened, so a change during the open shows as a
    // difference at the next call. With no file to watch, size stays -1 and matches the remembered
    // -1, so that answer stands until reset.
    Length stamp;
    std::string full = UTgetFullPath(path);
    // The file whose status tells a change, as the access may look at it:
    // for synth content only a plain file of its scratch folder, named as
    // the synth named it (the members of its archive do not change, and no
    // other file of the machine is its to probe).
    std::string watched;
    if (vfsChangingPath(access.trust == VFS_Trust::SYNTH ? path : full.c_str(), access,
                        &watched) &&
        SYSstat(watched.c_str(), &info) == 0)
    {
        stamp.size = info.size;
        stamp.mtime = info.mtime;
        stamp.mtimeNsec = info.mtimeNsec;
    }
    auto it = myLengths.find(key);
    if (it == myLengths.end() || it->second.size != stamp.size ||
        it->second.mtime != stamp.mtime ||
        it->second.mtimeNsec != stamp.mtimeNsec)
    {
        myLengthOpens++;
        std::string error;
        std::unique_ptr<IMG_MovieDecoder> d = openDecoder(full, access, &error);
        if (!d)
            d = openDecoder(path, access, &error);
        if (d)
        {
            stamp.ok = true;
            stamp.duration = double(d->getDuration());
            stamp.scale = d->getTimeScale();
        }
        // Stored whether or not the open worked: ok stays false after a failure, which is how
        // failures are remembered.
        it = myLengths.insert_or_assign(key, stamp).first;
    }
    const Length &l = it->second;
    if (!l.ok)
        return 0.0f;
    // A duration of 1200 units at scale 600 is 2 seconds.
    return raw ? float(l.duration) : float(l.duration / l.scale);
}

void MV_MovieCache::closeDecoders()
{
    for (const auto &e : myEntries)
        e->myDecoder.reset();
}

void MVcloseMoviesAtExit(void *)
{
    if (!UTexitingFromSignal())
        MVgetMovieCache().closeDecoders();
}

int MV_MovieCache::getOpenCount() const
{
    // Counted afresh each time, so code that drops a decoder has no counter to keep in step.
    int n = 0;
    for (const auto &e : myEntries)
        n += e->myDecoder != nullptr;
    return n;
}

std::unique_ptr<IMG_MovieDecoder>
MV_MovieCache::openDecoder(const std::string &path, const VFS_Access &access,
                           std::string *error, UT_Interrupt *interrupt)
{
    if (myOpener)
        return myOpener(path.c_str(), access, error);
    return IMG_MovieDecoder::open(path.c_str(), access,
                                  IMG_MovieLimits::forAccess(access), error,
                                  interrupt);
}

void MV_MovieCache::closeLeastRecent(const MV_MovieEntry *keep)
{
    // Leaves room for one more decoder: with a bound of 16 and 16 open, one closes. It loops
    // because setMaxOpen may have lowered the bound; going from 16 to 4 closes 13.
    while (getOpenCount() >= myMaxOpen)
    {
        MV_MovieEntry *oldest = nullptr;
        for (const auto &e : myEntries)
            if (e->myDecoder && e.get() != keep &&
                (!oldest || e->myLastUse < oldest->myLastUse))
                oldest = e.get();
        // Nothing but keep is left to close; without this return the loop would not end.
        if (!oldest)
            return;
        oldest->myDecoder.reset();
    }
}

void MV_MovieCache::markUsed(MV_MovieEntry *entry)
{
    // A running count, not a time of day: the larger value is the more recent use.
    entry->myLastUse = ++myClock;
}

bool MV_MovieCache::touch(MV_MovieEntry *entry, std::string *error,
                          UT_Interrupt *interrupt)
{
    markUsed(entry);
    if (entry->myDecoder)
        return true;
    // Room is made before the open, so the bound is not passed even briefly. If the open then
    // fails, the other entry's decoder stays closed until its next use.
    closeLeastRecent(entry);
    std::unique_ptr<IMG_MovieDecoder> d =
        openDecoder(entry->myPath, entry->myAccess, error, interrupt);
    if (!d)
        return false;
    // The file may have changed since: its timing is taken anew, the time
    // is kept. The entry's copy of the new index must fit what the budget
    // has left beside the one it lets go of, as at the first open.
    const double indexBytes = double(d->getFrameTimes().size()) * sizeof(int64_t);
    const double heldIndex = double(entry->myTimes.capacity()) * sizeof(int64_t);
    if (IMG_MovieLimits::forAccess(entry->myAccess).useMemoryBudget &&
        !UT_MemoryBudget::allows(indexBytes, heldIndex))
    {
        if (error)
            *error = UT_MemoryBudget::refusal(indexBytes);
        // Nothing in the entry has been replaced yet, so it keeps its old timing, and the new
        // decoder closes as d goes out of scope.
        return false;
    }
    entry->myScale = d->getTimeScale();
    entry->myDuration = d->getDuration();
    entry->myTimes = d->getFrameTimes();
    entry->countHeld();
    entry->myMovieWidth = d->getWidth();
    entry->myMovieHeight = d->getHeight();
    // Frame numbers belong to the index just replaced, so neither mark may carry over to the new
    // one.
    entry->myShownIndex = -1;
    entry->myStoppedIndex = -1;
    entry->myDecoder = std::move(d);
    return true;
}

MV_MovieEntry *MV_MovieCache::findOrOpen(const char *path, const char *name,
                                         int width, int height,
                                         const char *keyText, int alpha,
                                         int publish,
                                         const VFS_Access &access,
                                         UT_Interrupt *interrupt)
{
    std::string key =
        makeKey(name, alpha, publish, width, height, keyText, access);
    void *value = nullptr;
    // path is not part of the key: a later call with an equal key gets the existing entry,
    // whatever path it gives.
    if (myTable.findSymbol(key.c_str(), value) && value)
        return static_cast<MV_MovieEntry *>(value);

    closeLeastRecent(nullptr);
    std::string error;
    std::string opened = path ? path : "";
    std::unique_ptr<IMG_MovieDecoder> d;
    if (!opened.empty())
        d = openDecoder(opened, access, &error, interrupt);
    // name is tried only if it differs from the path that just failed, which avoids opening the
    // same string twice.
    if (!d && name && *name && opened != name)
    {
        opened = name;
        d = openDecoder(opened, access, &error, interrupt);
    }
    if (!d)
        return nullptr;
    // The entry keeps its own copy of the frame index for the life of the
    // process: for synth content it must fit what the budget has left.
    const double indexBytes = double(d->getFrameTimes().size()) * sizeof(int64_t);
    if (IMG_MovieLimits::forAccess(access).useMemoryBudget &&
        !UT_MemoryBudget::allows(indexBytes))
        return nullptr;

    std::unique_ptr<MV_MovieEntry> e(new MV_MovieEntry);
    e->myName = name ? name : "";
    // Holds whichever of the two opened, so touch goes back to the same source.
    e->myPath = opened;
    e->myAccess = access;
    e->myScale = d->getTimeScale();
    e->myDuration = d->getDuration();
    e->myTimes = d->getFrameTimes();
    e->countHeld();
    e->myMovieWidth = d->getWidth();
    e->myMovieHeight = d->getHeight();
    e->myDecoder = std::move(d);
    e->myLastUse = ++myClock;
    e->myPublish = publish;
    e->myRequestWidth = width;
    e->myRequestHeight = height;
    e->myAlpha = alpha;
    // The entry is allocated on its own, so this pointer stays valid when myEntries grows and
    // moves its unique_ptrs.
    MV_MovieEntry *raw = e.get();
    myEntries.push_back(std::move(e));
    myTable.addSymbol(key.c_str(), raw);
    return raw;
}

namespace {
// Carries the name in and the match out through the traversal's void pointer.
struct PublishedSearch
{
    const char *name;
    const MV_MovieEntry *found;
};

int findPublishedEntry(UT_SymbolEntry *entry, const char *, void *data)
{
    PublishedSearch *s = static_cast<PublishedSearch *>(data);
    const MV_MovieEntry *e = static_cast<const MV_MovieEntry *>(entry->value);
    // Returning 0 ends the traversal at the first match and 1 goes on. The name must not be null,
    // as it is compared with a std::string.
    if (e && e->getPublish() && e->getName() == s->name)
    {
        s->found = e;
        return 0;
    }
    return 1;
}
} // namespace

const MV_MovieEntry *MV_MovieCache::findPublished(const char *name) const
{
    PublishedSearch search{name, nullptr};
    // The cast only gets past traverse not being const; the callback changes nothing in the table.
    const_cast<UT_SymbolTable &>(myTable).traverse(findPublishedEntry,
                                                  &search);
    return search.found;
}
