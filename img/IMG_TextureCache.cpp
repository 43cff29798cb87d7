/*
 * Keeps one process-wide table of texture entries, found by name and access, and loads each
 * entry's picture, ramp, bump image or depth image when it is first asked for. A map holds one
 * counted reference to an entry, taken in findEntry and given back through releaseReference. The
 * image getters fill the entry under its own word lock and hand out pointers that the entry still
 * holds, so those pointers last only until clear. Table changes and reference counts run under the
 * cache's recursive mutex, and the message stream has a mutex of its own. An entry is taken out of
 * the table before it is deleted; one that is merely cleared stays and loads again on the next
 * request.
 */
#include "img/IMG_TextureCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "img/IMG_File.h"
#include "img/IMG_Format.h"
#include "img/IMG_Raster.h"
#include "img/IMG_RasterIO.h"
#include "io/VFS_Open.h"
#include "io/UT_SearchPath.h"
#include "math/UT_FilterKernel.h"
#include "math/UT_Ramp.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Time.h"

namespace {

const char kTexturePath[] = "KELVO_TEXTURE_PATH";
const char kTextureDefault[] = ".;@/pic;@/map;@/maps";

long long now()
{
    return (long long)SYSgetCalendarTime();
}

std::string resolvePath(const char *name)
{
    // The found path is a buffer to be freed here, so it is copied first. When the search finds
    // nothing, the name itself comes back and the caller's access test decides.
    char *found =
        UTfindFileInSearchPath(kTexturePath, kTextureDefault, 0, name, 0);
    std::string path = found ? found : (name ? name : "");
    std::free(found);
    return path;
}

// The disk file whose time tells whether a map's data changed, as the
// access may look at it: for a trusted map the name itself, not the path the
// loader finds on the texture search path (a picture found only through the
// path has no time, so an update never counts it as changed); for synth
// content only a plain file of its scratch folder (its loader reads through
// the data door, never the search path, and no other file of the machine is
// its to probe, not even for its existence or time). False when there is
// none.
bool watchedPath(const char *name, const VFS_Access &access, std::string *path)
{
    if (access.trust != VFS_Trust::SYNTH) {
        *path = name ? name : "";
        return true;
    }
    return vfsChangingPath(name, access, path);
}

// Modification time of a map's file (watchedPath); 0 when there is none or
// its status cannot be read.
long long watchedFileTime(const char *name, const VFS_Access &access)
{
    // An answer of 0 at load time means that a file which turns up later counts as newer in
    // clearIfChanged.
    SYS_StatInfo info;
    std::string path;
    if (!watchedPath(name, access, &path) || SYSstat(path.c_str(), &info) != 0)
        return 0;
    return info.mtime;
}

bool isRampName(const char *name)
{
    // Looks at the last dot only and minds the case: "a.ramp" is a ramp, "a.ramp.pic" and "a.RAMP"
    // are not.
    const char *dot = std::strrchr(name, '.');
    return dot && std::strcmp(dot, ".ramp") == 0;
}

// The size an image is loaded at: each side limited by itself, so the
// aspect ratio changes when a side is over its limit.
void limitSize(int fileWidth, int fileHeight, int maxWidth, int maxHeight,
               int *width, int *height)
{
    *width = std::min(fileWidth, maxWidth);
    *height = std::min(fileHeight, maxHeight);
}

// The entries whose lock this thread holds. Loading an image by a node's
// name cooks the node, and its cook may look the same name up again (a
// network whose images read each other): the word lock would wait for
// itself for ever.
thread_local std::vector<const IMG_TextureEntry *> theHeldEntries;

// Needs no lock, as the list belongs to the thread. An entry held by another thread is not found
// here, and the caller then waits for it in lock().
bool heldHere(const IMG_TextureEntry *entry)
{
    return std::find(theHeldEntries.begin(), theHeldEntries.end(), entry) !=
           theHeldEntries.end();
}

} // namespace


// IMG_TextureEntry

IMG_TextureEntry::IMG_TextureEntry(const char *name, IMG_Raster *image,
                                   const VFS_Access &access)
    : myName(name ? name : "", 1), myAccess(access), myLock(0), myReferences(0),
      myAccessTime(0), myFileTime(0), myTextureId(-1), myWidth(1),
      myHeight(1), myImage(0), myBumpImage(0), myDepthImage(0), myRamp(0),
      myFlags(OWNS_IMAGE)
{
    const char *n = myName.buffer();
    // The auto-flush setting is copied when the entry is made, so a later setAutoFlush does not
    // alter existing entries.
    if (IMG_TextureCache::getCache()->myFlags & 1)
        myFlags |= AUTO_FLUSH;
    if (isRampName(n))
        myFlags |= RAMP_FILE;
    // An image named by an operator path belongs to the operator; without the ownership flag
    // clear() only forgets the pointer.
    if (std::strncmp(n, "op:/", 4) == 0) {
        myFlags |= OP_IMAGE;
        myFlags &= ~OWNS_IMAGE;
    }
    if (image)
        referTo(image);
}

// Gives up the contents but not the place in the table; whoever deletes an entry calls removeEntry
// first.
IMG_TextureEntry::~IMG_TextureEntry()
{
    clear();
}

// The word lock does not nest, so the image getters ask heldHere before calling this. The entry is
// recorded only once the lock is really held.
void IMG_TextureEntry::lock()
{
    UTlockWord(&myLock);
    theHeldEntries.push_back(this);
}

void IMG_TextureEntry::unlock()
{
    // Searches from the newest hold backwards. A reverse iterator's base lies one past its
    // element, so the base of the next one is the position to erase.
    auto held = std::find(theHeldEntries.rbegin(), theHeldEntries.rend(), this);
    if (held != theHeldEntries.rend())
        theHeldEntries.erase(std::next(held).base());
    UTunlockWord(&myLock);
}

// Makes the entry borrow a raster that the caller keeps alive; image must not be null. clear() has
// to run while the ownership flag still describes the old image, or an owned one would leak.
void IMG_TextureEntry::referTo(IMG_Raster *image)
{
    clear();
    myImage = image;
    myFlags &= ~OWNS_IMAGE;
    myAccessTime = 0;
    myWidth = image->getXres();
    myHeight = image->getYres();
}

void IMG_TextureEntry::setImage(IMG_Raster *image)
{
    if (image)
        referTo(image);
}

// Takes the place of a picture that cannot be loaded, so that getImage still has a raster to
// answer with.
static IMG_Raster *defaultImage()
{
    IMG_Raster *r = new IMG_Raster(2, 2);
    UT_RGBA c = {255, 128, 128, 255};
    r->clear(c);
    return r;
}

IMG_Raster *IMG_TextureEntry::getImage(IMG_TextureMap *map)
{
    // Asked again while this thread loads the entry: what it has so far
    // (nothing while its first image loads), not a wait for itself.
    if (heldHere(this))
        return myImage;
    lock();
    if (!myImage) {
        // Ownership is assumed for what follows; the operator branch of loadImage takes it back.
        myFlags |= OWNS_IMAGE;
        // getRamp leaves a ramp behind even when its file fails, so a ramp entry does not go on to
        // loadImage. It takes no lock itself and can be called while this one is held.
        if (myFlags & RAMP_FILE)
            getRamp(map);
        IMG_Raster *image = 0;
        if (myRamp) {
            // Draws the ramp into a raster, so that users of plain pictures can show a ramp map as
            // well.
            image = new IMG_Raster(512, 2);
            myRamp->fillRaster(image, UT_Ramp::FILL_HORIZONTAL, 1, 0.0f, 0.0f,
                               0.0f, 1.0f);
        } else {
            image = loadImage(myName.buffer());
        }
        // Counted before the replacement is put in, so a failed load does not count as loaded. The
        // flag keeps an entry that a bump or depth image has already counted from counting twice.
        if (image && !(myFlags & LOADED)) {
            myFlags |= LOADED;
            IMG_TextureCache::getCache()->myLoadedCount++;
        }
        // The replacement is held like a real picture, so a failing file is not tried again on
        // each lookup, only after clear(). Ownership is set again because a failed operator load
        // has removed it and clear() must delete this raster.
        if (!image) {
            image = defaultImage();
            myFlags |= OWNS_IMAGE;
        }
        myImage = image;
    }
    IMG_Raster *image = myImage;
    // The scale belongs to the map, not to the entry, so it is set even when the image was already
    // there: maps sharing an entry each need their own pixel border.
    if (map)
        map->setPixelScale(image->getDepth() == 1 ? 1.525902e-5f
                                                  : 0.003921568f);
    unlock();
    return image;
}

IMG_Raster *IMG_TextureEntry::loadImage(const char *name)
{
    if (myFlags & OP_IMAGE) {
        myFlags &= ~OWNS_IMAGE;
        std::string full = myName.buffer();
        // A writable, zero-terminated copy of the name for the call below.
        std::vector<char> text(full.begin(), full.end());
        text.push_back(0);
        IMG_Raster *image = IMGfindSourceRaster(text.data());
        if (image) {
            myWidth = image->getXres();
            myHeight = image->getYres();
        }
        return image;
    }
    IMG_TextureCache *cache = IMG_TextureCache::getCache();
    // Read before the file is opened: if the file is rewritten during the load, its time is later
    // than the one noted and clearIfChanged will drop the old picture.
    myFileTime = watchedFileTime(name, myAccess);
    // Files that store their top line first are read into the rows from
    // the top down (readImage's flip) rather than through a reversed copy.
    IMG_File *file =
        IMGopenFile(myAccess, name, 0, 0, IMG_RGBA, 0, 0, 1, 0);
    if (!file) {
        std::lock_guard<std::mutex> guard(cache->myMessageMutex);
        if (cache->myMessages)
            *cache->myMessages << "Unable to load texture " << name
                               << std::endl;
        return 0;
    }
    myAccessTime = now();
    int type = file->getStat().type;
    // Float pictures are taken only as a single channel; one with another channel model is closed
    // and opened again with that model forced. Types other than byte, short and float are refused
    // further down.
    if (type == IMG_FLOAT) {
        if (file->getStat().model != IMG_SINGLE_CHAN) {
            file->close();
            delete file;
            file = IMGopenFile(myAccess, name, 0, IMG_FLOAT,
                               IMG_SINGLE_CHAN, 0, 0, 1, 0);
            if (!file)
                return 0;
        }
    } else if (type != IMG_BYTE && type != IMG_SHORT) {
        file->close();
        delete file;
        return 0;
    }
    const int fileWidth = file->getStat().width;
    const int fileHeight = file->getStat().height;
    int width, height;
    limitSize(fileWidth, fileHeight, cache->myMaxWidth, cache->myMaxHeight,
              &width, &height);
    // A 4096 x 1024 picture under limits of 2048 x 2048 is loaded at 2048 x 1024. The sizes are
    // then read from the scaled file, as the raster must match what it delivers.
    if (width < fileWidth || height < fileHeight)
        file = IMGscaleFile(file, width, height, 0);
    width = file->getStat().width;
    height = file->getStat().height;
    // A float picture also gets a raster of depth 0, whose four bytes per pixel carry one float;
    // lookupDepth reads it that way.
    IMG_Raster *image =
        new IMG_Raster(short(width), short(height), type == IMG_SHORT ? 1 : 0);
    const int topFirst = file->getFormat() && file->getFormat()->isTopFirst();
    // Without pixel memory or with a failed read nothing half filled is returned; getImage then
    // puts its replacement in place.
    if (!image->getPixels() ||
        !file->readImage(image->getPixels(), topFirst, 0)) {
        delete image;
        image = 0;
    } else {
        myWidth = width;
        myHeight = height;
    }
    file->close();
    delete file;
    return image;
}

UT_Ramp *IMG_TextureEntry::getRamp(IMG_TextureMap *)
{
    // Answers with a ramp in all cases, so a file that fails is not opened again until clear().
    if (myRamp)
        return myRamp;
    myRamp = new UT_Ramp;
    myFileTime = watchedFileTime(myName.buffer(), myAccess);
    std::unique_ptr<std::istream> rampFile = vfsOpenRead(
        myName.buffer(), VFS_Purpose::IMAGE, myAccess);
    if (!rampFile || !myRamp->load(*rampFile)) {
        IMG_TextureCache *cache = IMG_TextureCache::getCache();
        {
            std::lock_guard<std::mutex> guard(cache->myMessageMutex);
            if (cache->myMessages)
                *cache->myMessages << "Unable to load ramp file "
                                   << myName.buffer() << std::endl;
        }
        // Drops keys that a broken file may have added before the load failed, leaving just the
        // black to red replacement.
        myRamp->clear();
        const float black[4] = {0, 0, 0, 1};
        const float red[4] = {1, 0, 0, 1};
        myRamp->addKey(0.0f, black);
        myRamp->addKey(1.0f, red);
    }
    return myRamp;
}

// The picture a gradient or depth image starts from, owned by the caller:
// a copy of the held image (same depth), else a fresh load. An operator's
// image belongs to its operator, so the entry keeps a copy of it.
IMG_Raster *IMG_TextureEntry::derivedImage()
{
    if (myImage)
        return new IMG_Raster(*myImage);
    IMG_Raster *loaded = loadImage(myName.buffer());
    // clear() deletes bump and depth images without asking who owns them, so an operator's raster
    // must not be stored there directly.
    if (loaded && (myFlags & OP_IMAGE))
        loaded = new IMG_Raster(*loaded);
    return loaded;
}

// A derived image marks the entry loaded when it has pixels of the map's
// own; without them the stand-in of size 1 x 1, its pixel holding fill.
IMG_Raster *IMG_TextureEntry::derivedOrDefault(const void *fill)
{
    IMG_Raster *result = derivedImage();
    // The flag makes the colour, bump and depth images of one entry count as a single loaded
    // texture.
    if (result && !(myFlags & LOADED)) {
        myFlags |= LOADED;
        IMG_TextureCache::getCache()->myLoadedCount++;
    }
    if (!result) {
        // Four bytes are copied from fill, the size of a pixel at depth 0, so fill must point to
        // at least that many.
        result = new IMG_Raster(1, 1);
        if (result->getPixels())
            std::memcpy(result->getPixels(), fill, 4);
    }
    return result;
}

IMG_Raster *IMG_TextureEntry::getBumpImage(IMG_TextureMap *)
{
    if (heldHere(this))
        return myBumpImage;
    lock();
    // The pixels are taken as they are: the bump lookups read them as
    // gradient pairs (as the gradient filter of the images leaves them).
    if (!myBumpImage) {
        // Zero gradients, so a missing bump picture reads as a flat surface.
        const unsigned char flat[4] = {0, 0, 0, 0};
        myBumpImage = derivedOrDefault(flat);
    }
    IMG_Raster *image = myBumpImage;
    unlock();
    return image;
}

IMG_Raster *IMG_TextureEntry::getDepthImage(IMG_TextureMap *)
{
    if (heldHere(this))
        return myDepthImage;
    lock();
    // The pixels are read as floats, unconverted.
    if (!myDepthImage) {
        // The float's bits go into the pixel unchanged, and lookupDepth then answers 1e18
        // everywhere in the map.
        const float far = 1e18f;
        myDepthImage = derivedOrDefault(&far);
    }
    IMG_Raster *image = myDepthImage;
    unlock();
    return image;
}

// Drops all that was loaded but keeps name, access and references. Pointers given out earlier by
// the getters must not be used after this. A second call finds null pointers and a cleared flag,
// so it changes nothing more.
void IMG_TextureEntry::clear()
{
    // Only the colour image can be borrowed; the ramp, bump and depth images are the entry's own.
    if ((myFlags & OWNS_IMAGE) && myImage)
        delete myImage;
    delete myRamp;
    myRamp = 0;
    delete myBumpImage;
    myBumpImage = 0;
    delete myDepthImage;
    myDepthImage = 0;
    myImage = 0;
    IMG_TextureCache *cache = IMG_TextureCache::getCache();
    if (myFlags & LOADED) {
        cache->myLoadedCount--;
        myFlags &= ~LOADED;
    }
    // The id is forgotten only when a release function was there to take it back; without one it
    // stays with the entry.
    if (myTextureId >= 0 && cache->myRelease) {
        cache->myRelease(myTextureId);
        myTextureId = -1;
    }
}

// Dropping the last reference of an auto-flush entry deletes the entry, so the caller must not
// touch it afterwards. Other entries stay in the table with 0 references and are found again with
// their picture loaded.
void IMG_TextureEntry::addReference(int delta)
{
    IMG_TextureCache *cache = IMG_TextureCache::getCache();
    std::lock_guard<std::recursive_mutex> guard(cache->myMutex);
    const int after = (myReferences += delta);
    if (delta >= 0) {
        myAccessTime = now();
    } else if (after == 0 && (myFlags & AUTO_FLUSH)) {
        clear();
        // Done while the entry is alive, since the table key is built from its name and access.
        cache->removeEntry(this);
        delete this;
    }
}

void IMG_TextureEntry::deleteIfUnreferenced()
{
    IMG_TextureCache *cache = IMG_TextureCache::getCache();
    std::lock_guard<std::recursive_mutex> guard(cache->myMutex);
    if (myReferences.load() < 1) {
        clear();
        cache->removeEntry(this);
        delete this;
    }
}

// Answers 1 when the contents were dropped; nothing is loaded here, the next request does that.
int IMG_TextureEntry::clearIfChanged()
{
    if ((myFlags & OP_IMAGE) || !myName.buffer() || !*myName.buffer())
        return 0;
    SYS_StatInfo info;
    std::string path;
    if (!watchedPath(myName.buffer(), myAccess, &path) || SYSstat(path.c_str(), &info) != 0)
        return 0;
    // Only a strictly later time counts: a file replaced by one of the same or an older time keeps
    // the held picture.
    if (info.mtime > myFileTime) {
        clear();
        return 1;
    }
    return 0;
}

int IMG_TextureEntry::isReadable(const char *name) const
{
    if (myFlags & OP_IMAGE)
        return 1;
    if (!name)
        return 0;
    // Synth content reads what the data door gives it: asked there, not of
    // a path of the machine.
    if (myAccess.trust == VFS_Trust::SYNTH)
        return vfsOpenRead(name, VFS_Purpose::IMAGE, myAccess) != nullptr;
    // Unlike watchedPath, this goes through the texture search path, so a picture found only there
    // is readable although its time is not watched.
    const std::string path = resolvePath(name);
    return SYSaccess(path.c_str(), SYS_ACCESS_READ) == 0;
}

// IMG_TextureCache

IMG_TextureCache::IMG_TextureCache()
    : UT_SymbolTable(512), myCacheSize(500), myLoadedCount(0), myFlags(0),
      myMessages(0), myMaxWidth(2048), myMaxHeight(2048), myCreate(0),
      myLoad(0), myRelease(0)
{
}

IMG_TextureCache::~IMG_TextureCache() {}

IMG_TextureCache *IMG_TextureCache::getCache()
{
    // Allocated once and never deleted, so that maps destroyed while the program ends still find
    // their cache. The language makes the first call from several threads construct it once.
    static IMG_TextureCache *cache = new IMG_TextureCache;
    return cache;
}

int IMG_TextureCache::getMaxWidth()
{
    return getCache()->myMaxWidth;
}

int IMG_TextureCache::getMaxHeight()
{
    return getCache()->myMaxHeight;
}

// Holds for pictures loaded from now on; those already held keep their size. A limit under 8
// becomes 8.
void IMG_TextureCache::setMaxResolution(int width, int height)
{
    IMG_TextureCache *c = getCache();
    std::lock_guard<std::recursive_mutex> guard(c->myMutex);
    c->myMaxWidth = width < 8 ? 8 : width;
    c->myMaxHeight = height < 8 ? 8 : height;
}

int IMG_TextureCache::getCacheSize()
{
    return getCache()->myCacheSize;
}

void IMG_TextureCache::setCacheSize(int size)
{
    getCache()->myCacheSize = size < 2 ? 2 : size;
}

int IMG_TextureCache::getAutoFlush()
{
    return getCache()->myFlags;
}

void IMG_TextureCache::setAutoFlush(int on)
{
    getCache()->myFlags = on;
}

void IMG_TextureCache::setMessageStream(std::ostream *os)
{
    IMG_TextureCache *c = getCache();
    // The stream is borrowed and must live until it is replaced; null turns the messages off.
    // Loads write to it under the same mutex.
    std::lock_guard<std::mutex> guard(c->myMessageMutex);
    c->myMessages = os;
}

int IMG_TextureCache::getLoadedCount()
{
    return getCache()->myLoadedCount.load();
}

namespace {

// The key of an entry in the cache: a name opened with synth access names
// one of the synth's files, not the file a trusted open of the same name
// reads, so such entries are kept apart by their access.
std::string entryKey(const char *name, const VFS_Access &access)
{
    if (access.trust != VFS_Trust::SYNTH)
        return name;
    // The separators keep folder and name apart, so folder "a" with name "bc" does not meet folder
    // "ab" with name "c". Two scratch folders therefore have their own entries for one name.
    std::string key = "\x01synth\x01";
    key += access.scratchDir;
    key += '\x01';
    key += name;
    return key;
}

} // namespace

// Takes the key out only if it still leads to this very entry; deleting the entry is left to the
// caller.
void IMG_TextureCache::removeEntry(IMG_TextureEntry *entry)
{
    void *value = 0;
    const std::string key = entryKey(entry->getName(), entry->myAccess);
    if (findSymbol(key.c_str(), value) && value == entry)
        deleteSymbol(key.c_str());
}

namespace {

struct EntryList {
    std::vector<IMG_TextureEntry *> entries;
};

int collectEntry(UT_SymbolEntry *e, const char *, void *data)
{
    static_cast<EntryList *>(data)->entries.push_back(
        static_cast<IMG_TextureEntry *>(e->value));
    return 1;
}

// A copy of the table's contents, because the loops over it remove and delete entries, which must
// not happen during a traversal. The caller holds the cache's mutex for as long as it uses the
// list.
EntryList allEntries(IMG_TextureCache *cache)
{
    EntryList list;
    cache->traverse(collectEntry, &list);
    return list;
}

} // namespace

// A changed-only flush clears entries whose file is newer and removes none. A full flush clears
// all entries and deletes those without references; the others stay, as maps still point to them.
int IMG_TextureCache::flush(int onlyChanged)
{
    IMG_TextureCache *c = getCache();
    std::lock_guard<std::recursive_mutex> guard(c->myMutex);
    for (IMG_TextureEntry *e : allEntries(c).entries) {
        if (onlyChanged) {
            e->clearIfChanged();
        } else {
            e->clear();
            if (e->getReferences() <= 0) {
                c->removeEntry(e);
                delete e;
            }
        }
    }
    return 1;
}

int IMG_TextureCache::getEntryCount()
{
    IMG_TextureCache *c = getCache();
    std::lock_guard<std::recursive_mutex> guard(c->myMutex);
    return c->entries();
}

// With null rows only the count is returned, so a caller can ask for the size first. The array
// must have room for that many rows.
int IMG_TextureCache::getStatistics(IMG_TextureStat *rows)
{
    IMG_TextureCache *c = getCache();
    std::lock_guard<std::recursive_mutex> guard(c->myMutex);
    std::vector<IMG_TextureStat> out;
    for (IMG_TextureEntry *e : allEntries(c).entries) {
        // Entries with nothing loaded are left out, so the answer can be smaller than
        // getEntryCount.
        if (!e->myImage && !e->myBumpImage && !e->myDepthImage && !e->myRamp)
            continue;
        IMG_TextureStat row;
        std::memset(&row, 0, sizeof row);
        // The row points at the entry's own name, which is gone once the entry is deleted.
        row.name = e->getName();
        // One size stands for the entry, from the depth image before the bump image before the
        // colour image; an entry with only a ramp keeps the zeros.
        const IMG_Raster *last = e->myDepthImage   ? e->myDepthImage
                                 : e->myBumpImage ? e->myBumpImage
                                                  : e->myImage;
        if (last) {
            row.width = last->getXres();
            row.height = last->getYres();
            row.is16Bit = last->getDepth() == 1;
        }
        if (e->myRamp)
            row.keyCount = e->myRamp->getNodeCount();
        row.imageCount = (e->myImage ? 1 : 0) + (e->myBumpImage ? 1 : 0) +
                         (e->myDepthImage ? 1 : 0);
        row.ownsImage = (e->myFlags & IMG_TextureEntry::OWNS_IMAGE) ? 1 : 0;
        out.push_back(row);
    }
    std::sort(out.begin(), out.end(),
              [](const IMG_TextureStat &a, const IMG_TextureStat &b) {
                  // Borrowed images come before owned ones, and names decide within each group.
                  if (a.ownsImage != b.ownsImage)
                      return a.ownsImage < b.ownsImage;
                  return std::strcmp(a.name, b.name) < 0;
              });
    if (rows)
        std::copy(out.begin(), out.end(), rows);
    return int(out.size());
}

void IMG_TextureCache::setTextureCallbacks(CreateCallback create,
                                           LoadCallback load,
                                           ReleaseCallback release)
{
    // clear() and releaseTextureId call release for ids made earlier, and getTextureId makes ids
    // only when both create and load are set.
    IMG_TextureCache *c = getCache();
    c->myCreate = create;
    c->myLoad = load;
    c->myRelease = release;
}

// Makes the entries whose colour image is this raster forget it. Bump and depth images are copies
// and need no comparison, but clear() drops them along with it.
void IMG_TextureCache::releaseImage(const IMG_Raster *image)
{
    IMG_TextureCache *c = getCache();
    std::lock_guard<std::recursive_mutex> guard(c->myMutex);
    for (IMG_TextureEntry *e : allEntries(c).entries) {
        if (e->myImage != image)
            continue;
        e->clear();
        if (e->getReferences() <= 0) {
            c->removeEntry(e);
            delete e;
        }
    }
}

// Deletes entries whatever their reference count, so no map may outlive this call.
void IMG_TextureCache::resetForTest()
{
    IMG_TextureCache *c = getCache();
    std::lock_guard<std::recursive_mutex> guard(c->myMutex);
    for (IMG_TextureEntry *e : allEntries(c).entries) {
        c->removeEntry(e);
        delete e;
    }
    resetSettings();
    c->myLoadedCount = 0;
    c->myMessages = 0;
    // The callbacks go last, as deleting the entries above still uses the release function for
    // their ids.
    c->myCreate = 0;
    c->myLoad = 0;
    c->myRelease = 0;
}

void IMG_TextureCache::resetSettings()
{
    IMG_TextureCache *c = getCache();
    // resetForTest calls this while it holds the same mutex, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> guard(c->myMutex);
    c->myCacheSize = 500;
    c->myFlags = 0;
    c->myMaxWidth = 2048;
    c->myMaxHeight = 2048;
}

// Answers the entry for the name and access, made if needed, with one reference added that the
// caller gives back through releaseReference.
IMG_TextureEntry *IMG_TextureCache::findEntry(const char *name,
                                              IMG_Raster *image,
                                              const VFS_Access &access)
{
    if (!name)
        name = "";
    std::lock_guard<std::recursive_mutex> guard(myMutex);
    void *value = 0;
    IMG_TextureEntry *entry = 0;
    const std::string keyText = entryKey(name, access);
    const char *key = keyText.c_str();
    if (!findSymbol(key, value)) {
        entry = new IMG_TextureEntry(name, image, access);
        addSymbol(key, entry);
        if (*name && !(entry->getFlags() & IMG_TextureEntry::OP_IMAGE)) {
            // An unreadable file is reported once, when its entry is made, and the entry is
            // returned all the same. Without a message stream the file is not probed.
            std::lock_guard<std::mutex> messageGuard(myMessageMutex);
            if (myMessages && !entry->isReadable(name))
                *myMessages << "Unable to access file " << name << std::endl;
        }
    } else {
        entry = static_cast<IMG_TextureEntry *>(value);
        // A given raster replaces what the entry holds, for all maps that share it; a null image
        // leaves the contents alone.
        if (image && image != entry->myImage)
            entry->referTo(image);
    }
    // Counted before the mutex is released, so another thread cannot remove the entry between
    // finding and counting it.
    entry->myReferences++;
    entry->myAccessTime = now();
    return entry;
}

// Answers null when no entry qualifies; among equal times the first one in table order wins.
IMG_TextureEntry *
IMG_TextureCache::findLeastRecentlyUsed(IMG_TextureEntry *except)
{
    std::lock_guard<std::recursive_mutex> guard(myMutex);
    IMG_TextureEntry *best = 0;
    long long bestTime = 2147483647;
    for (IMG_TextureEntry *e : allEntries(this).entries) {
        if (e == except)
            continue;
        // Only entries that are both loaded and owners of their image qualify, because clearing a
        // borrowed one would free no picture.
        if ((e->myFlags & (IMG_TextureEntry::LOADED |
                           IMG_TextureEntry::OWNS_IMAGE)) !=
            (IMG_TextureEntry::LOADED | IMG_TextureEntry::OWNS_IMAGE))
            continue;
        if (e->myAccessTime < bestTime) {
            bestTime = e->myAccessTime;
            best = e;
        }
    }
    return best;
}

void IMG_TextureCache::releaseReference(IMG_TextureEntry *entry)
{
    if (entry)
        entry->addReference(-1);
}

// IMG_TextureMap

namespace {

// The shared filter kernels count their users without a lock of their own;
// maps made and dropped on worker threads take them under the cache's.
UT_FilterKernel *takeKernel(int type)
{
    std::lock_guard<std::recursive_mutex> guard(
        IMG_TextureCache::getCache()->kernelMutex());
    return UTgetFilterKernel(type);
}

void dropKernel(UT_FilterKernel *kernel)
{
    std::lock_guard<std::recursive_mutex> guard(
        IMG_TextureCache::getCache()->kernelMutex());
    UTreleaseFilterKernel(kernel);
}

} // namespace

IMG_TextureMap::IMG_TextureMap(const char *mapName, IMG_Raster *image)
    : IMG_TextureMap(VFS_Access::trusted(), mapName, image)
{
}

IMG_TextureMap::IMG_TextureMap(const VFS_Access &access, const char *mapName,
                               IMG_Raster *image)
    : lookup(IMGtexLookupNearest), areaLookup(IMGtexAreaNearest),
      bumpLookup(IMGtexBumpNearest), textureObjects(1), myEntry(0),
      myXFilter(takeKernel(1)), myYFilter(takeKernel(1)),
      myXWidth(1.0f), myYWidth(1.0f), myXFilterType(1), myYFilterType(1),
      myBumpChannel(0), mySWrap(0), myTWrap(0), myPixelBorderValid(1),
      myPixelScale(0.003921568f)
{
    // A zero border is zero in pixel units at any scale, which is why the pixel border can start
    // out as valid.
    for (int i = 0; i < 4; i++)
        myPixelBorder[i] = myBorder[i] = 0.0f;
    myEntry = IMG_TextureCache::getCache()->findEntry(mapName, image, access);
}

IMG_TextureMap::~IMG_TextureMap()
{
    IMG_TextureCache::getCache()->releaseReference(myEntry);
    myEntry = 0;
    dropKernel(myXFilter);
    dropKernel(myYFilter);
}

void IMG_TextureMap::setMap(const char *mapName, IMG_Raster *image)
{
    setMap(VFS_Access::trusted(), mapName, image);
}

void IMG_TextureMap::setMap(const VFS_Access &access, const char *mapName,
                            IMG_Raster *image)
{
    IMG_TextureCache *cache = IMG_TextureCache::getCache();
    // The new entry is taken before the old one is released. When both are the same, its count
    // goes from 1 to 2 and back, so an auto-flush entry is not deleted and loaded again.
    IMG_TextureEntry *entry = cache->findEntry(mapName, image, access);
    cache->releaseReference(myEntry);
    myEntry = entry;
}

void IMG_TextureMap::setFiltering(int nearest, int withAlpha)
{
    // Chooses by the entry the map has now, so it has to be called again after setMap switches
    // between a picture and a ramp.
    if (myEntry && (myEntry->getFlags() & IMG_TextureEntry::RAMP_FILE)) {
        lookup = nearest ? IMGtexRampLookupNearest : IMGtexRampLookup;
        areaLookup = nearest ? IMGtexRampAreaNearest : IMGtexRampArea;
    } else if (withAlpha) {
        lookup = nearest ? IMGtexLookupNearestRGBA : IMGtexLookupBilinearRGBA;
        areaLookup = nearest ? IMGtexAreaNearestRGBA : IMGtexAreaBilinearRGBA;
    } else {
        lookup = nearest ? IMGtexLookupNearest : IMGtexLookupBilinear;
        areaLookup = nearest ? IMGtexAreaNearest : IMGtexAreaBilinear;
    }
}

void IMG_TextureMap::setBumpFiltering(int nearest, int channel)
{
    myBumpChannel = channel;
    // Channel 0 reads stored gradients from the bump image; other numbers take slopes from the
    // colour image, where only 1 to 5 give a result.
    if (channel == 0)
        bumpLookup = nearest ? IMGtexBumpNearest : IMGtexBumpBilinear;
    else
        bumpLookup =
            nearest ? IMGtexBumpChannelNearest : IMGtexBumpChannelBilinear;
}

void IMG_TextureMap::setWrap(int sWrap, int tWrap, const float border[4])
{
    mySWrap = sWrap;
    myTWrap = tWrap;
    // A null border keeps the earlier colour.
    if (border)
        for (int i = 0; i < 4; i++)
            myBorder[i] = border[i];
    // The pixel border is brought up to date by the next getImage for this map, through
    // setPixelScale.
    myPixelBorderValid = 0;
}

void IMG_TextureMap::setFilter(int type, float xWidth, float yWidth)
{
    dropKernel(myXFilter);
    dropKernel(myYFilter);
    // One reference for each axis even though the type is the same, since setXFilter, setYFilter
    // and the destructor drop them separately.
    myXFilter = takeKernel(type);
    myYFilter = takeKernel(type);
    myXFilterType = myYFilterType = type;
    myXWidth = xWidth;
    myYWidth = yWidth;
}

void IMG_TextureMap::setXFilter(int type)
{
    dropKernel(myXFilter);
    myXFilter = takeKernel(type);
    myXFilterType = type;
}

void IMG_TextureMap::setYFilter(int type)
{
    dropKernel(myYFilter);
    myYFilter = takeKernel(type);
    myYFilterType = type;
}

void IMG_TextureMap::setFilterWidth(float xWidth, float yWidth)
{
    myXWidth = xWidth;
    myYWidth = yWidth;
}

const char *IMG_TextureMap::getMapName() const
{
    return myEntry ? myEntry->getName() : "";
}

void IMG_TextureMap::setPixelScale(float scale)
{
    // Lookups call this on every sample: a map shared by threads is only
    // written when its image's depth changes.
    if (myPixelBorderValid &&
        myPixelScale.load(std::memory_order_relaxed) == scale)
        return;
    // Dividing by the scale puts the border in pixel units: 0.5 in an 8-bit map becomes about
    // 127.5, which areaLookup adds to the texels and scales back.
    myPixelScale.store(scale, std::memory_order_relaxed);
    for (int i = 0; i < 4; i++)
        myPixelBorder[i] = myBorder[i] / scale;
    myPixelBorderValid = 1;
}

IMG_Raster *IMG_TextureMap::getImage()
{
    return myEntry ? myEntry->getImage(this) : 0;
}

IMG_Raster *IMG_TextureMap::getDepthImage()
{
    return myEntry ? myEntry->getDepthImage(this) : 0;
}

// Clears the shared entry, so other maps on the same name load again too.
void IMG_TextureMap::clearImage()
{
    if (myEntry)
        myEntry->clear();
}

int IMG_TextureMap::getTextureId()
{
    if (!textureObjects || !myEntry)
        return -1;
    IMG_TextureCache *cache = IMG_TextureCache::getCache();
    // An id is made on first use and kept in the entry, so maps that share the entry share the
    // texture. A negative id means there is none.
    if (myEntry->getTextureId() < 0 && cache->myCreate && cache->myLoad) {
        const int id = cache->myCreate();
        myEntry->setTextureId(id);
        cache->myLoad(id, myEntry->getImage(this));
    }
    return myEntry->getTextureId();
}

void IMG_TextureMap::releaseTextureId()
{
    IMG_TextureCache *cache = IMG_TextureCache::getCache();
    if (!myEntry || myEntry->getTextureId() < 0 || !cache->myRelease)
        return;
    cache->myRelease(myEntry->getTextureId());
    myEntry->setTextureId(-1);
    // The operator's raster is only forgotten, not deleted; the next getImage asks the operator
    // for its picture again.
    if (myEntry->getFlags() & IMG_TextureEntry::OP_IMAGE)
        myEntry->myImage = 0;
}

int IMG_TextureMap::getTexelCount(float ds, float dt) const
{
    const int w = myEntry ? myEntry->getWidth() : 1;
    const int h = myEntry ? myEntry->getHeight() : 1;
    // Texels under an area of ds by dt: 512 x 256 at 0.1 x 0.1 gives 1310. The product is formed
    // in double because it can exceed int.
    const double n = double(w) * h * ds * dt;
    // Also true for NaN, so the answer is at least 1.
    if (!(n >= 1.0))
        return 1;
    return n > 2147483647.0 ? 2147483647 : int(n);
}
