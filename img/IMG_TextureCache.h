// The process-wide cache of texture maps and colour ramps. A map name
// (a file on the texture search path, an operator image "op:/...", or a
// ".ramp" colour ramp file) leads to one shared entry that holds the image
// once; clients hold IMG_TextureMap handles that reference an entry and
// carry their own sampling settings.
//
// Threads: the lazy loads of one entry are serialised by the entry's lock
// word (a waiting thread spins on the exchange); reference counts are atomic; the table and the
// settings are guarded by the cache's own mutex, so maps may be made and
// released on worker threads too.
#pragma once

#include <atomic>
#include <iosfwd>
#include <mutex>

#include "io/VFS_Open.h"
#include "util/UT_SpinLock.h"
#include "util/UT_String.h"
#include "util/UT_SymbolTable.h"

class IMG_Raster;
class IMG_TextureEntry;
class IMG_TextureMap;
class UT_FilterKernel;
class UT_Ramp;

// Lookup functions of a map (their bodies belong to texture sampling).
typedef void (*IMG_TexLookupFn)(IMG_TextureMap *map, IMG_TextureEntry *entry,
                                float s, float t, float rgba[4]);
typedef void (*IMG_TexAreaFn)(IMG_TextureMap *map, IMG_TextureEntry *entry,
                              const float s[4], const float t[4],
                              int samples, float rgba[4]);
typedef void (*IMG_TexBumpFn)(IMG_TextureMap *map, IMG_TextureEntry *entry,
                              float s, float t, float *ds, float *dt,
                              int channel);

void IMGtexLookupNearest(IMG_TextureMap *, IMG_TextureEntry *, float, float,
                         float[4]);
void IMGtexLookupBilinear(IMG_TextureMap *, IMG_TextureEntry *, float, float,
                          float[4]);
void IMGtexLookupNearestRGBA(IMG_TextureMap *, IMG_TextureEntry *, float,
                             float, float[4]);
void IMGtexLookupBilinearRGBA(IMG_TextureMap *, IMG_TextureEntry *, float,
                              float, float[4]);
void IMGtexRampLookupNearest(IMG_TextureMap *, IMG_TextureEntry *, float,
                             float, float[4]);
void IMGtexRampLookup(IMG_TextureMap *, IMG_TextureEntry *, float, float,
                      float[4]);
void IMGtexAreaNearest(IMG_TextureMap *, IMG_TextureEntry *, const float[4],
                       const float[4], int, float[4]);
void IMGtexAreaBilinear(IMG_TextureMap *, IMG_TextureEntry *, const float[4],
                        const float[4], int, float[4]);
void IMGtexAreaNearestRGBA(IMG_TextureMap *, IMG_TextureEntry *,
                           const float[4], const float[4], int, float[4]);
void IMGtexAreaBilinearRGBA(IMG_TextureMap *, IMG_TextureEntry *,
                            const float[4], const float[4], int, float[4]);
void IMGtexRampAreaNearest(IMG_TextureMap *, IMG_TextureEntry *,
                           const float[4], const float[4], int, float[4]);
void IMGtexRampArea(IMG_TextureMap *, IMG_TextureEntry *, const float[4],
                    const float[4], int, float[4]);
void IMGtexBumpNearest(IMG_TextureMap *, IMG_TextureEntry *, float, float,
                       float *, float *, int);
void IMGtexBumpBilinear(IMG_TextureMap *, IMG_TextureEntry *, float, float,
                        float *, float *, int);
void IMGtexBumpChannelNearest(IMG_TextureMap *, IMG_TextureEntry *, float,
                              float, float *, float *, int);
void IMGtexBumpChannelBilinear(IMG_TextureMap *, IMG_TextureEntry *, float,
                               float, float *, float *, int);

// Restarts the process's jitter sequence of the area lookups.
void IMGtexResetJitter();
struct IMG_TextureStat {
    const char *name;
    int width;
    int height;
    int keyCount;
    int imageCount;
    int is16Bit;
    int ownsImage;
};

class IMG_TextureEntry {
public:
    enum {
        LOADED = 1,
        OWNS_IMAGE = 2,
        RAMP_FILE = 4,
        OP_IMAGE = 8,
        AUTO_FLUSH = 16
    };

    // The entry's file opens with access: that of the map that made it.
    IMG_TextureEntry(const char *name, IMG_Raster *image,
                     const VFS_Access &access = VFS_Access::trusted());
    ~IMG_TextureEntry();

    IMG_TextureEntry(const IMG_TextureEntry &) = delete;
    IMG_TextureEntry &operator=(const IMG_TextureEntry &) = delete;

    IMG_Raster *getImage(IMG_TextureMap *map);
    IMG_Raster *getBumpImage(IMG_TextureMap *map);
    IMG_Raster *getDepthImage(IMG_TextureMap *map);
    UT_Ramp *getRamp(IMG_TextureMap *map);
    IMG_Raster *loadImage(const char *name);
    void clear();
    void setImage(IMG_Raster *image);
    void addReference(int delta);
    void deleteIfUnreferenced();
    int clearIfChanged();
    int isReadable(const char *name) const;

    const char *getName() const { return myName.buffer(); }
    int getReferences() const { return myReferences.load(); }
    int getFlags() const { return myFlags; }
    int getWidth() const { return myWidth; }
    int getHeight() const { return myHeight; }
    long long getFileTime() const { return myFileTime; }
    long long getAccessTime() const { return myAccessTime; }
    int getTextureId() const { return myTextureId; }
    void setTextureId(int id) { myTextureId = id; }
    IMG_Raster *peekImage() const { return myImage; }
    IMG_Raster *peekBumpImage() const { return myBumpImage; }
    IMG_Raster *peekDepthImage() const { return myDepthImage; }
    UT_Ramp *peekRamp() const { return myRamp; }

private:
    friend class IMG_TextureCache;
    friend class IMG_TextureMap;
    void lock();
    void unlock();
    void referTo(IMG_Raster *image);
    IMG_Raster *derivedImage();
    IMG_Raster *derivedOrDefault(const void *fill);

    UT_String myName;
    VFS_Access myAccess;
    UT_LockWord myLock;
    std::atomic<int> myReferences;
    // Written both by loads (under the entry's lock) and by references and
    // updates (under the cache's lock).
    std::atomic<long long> myAccessTime;
    std::atomic<long long> myFileTime;
    int myTextureId;
    int myWidth, myHeight;
    IMG_Raster *myImage;
    IMG_Raster *myBumpImage;
    IMG_Raster *myDepthImage;
    UT_Ramp *myRamp;
    int myFlags;
};

class IMG_TextureCache : public UT_SymbolTable {
public:
    typedef int (*CreateCallback)();
    typedef void (*LoadCallback)(int id, IMG_Raster *image);
    typedef void (*ReleaseCallback)(int id);

    ~IMG_TextureCache() override;

    static IMG_TextureCache *getCache();

    static int getMaxWidth();
    static int getMaxHeight();
    static void setMaxResolution(int width, int height);
    static int getCacheSize();
    static void setCacheSize(int size);
    static int getAutoFlush();
    static void setAutoFlush(int on);
    static void setMessageStream(std::ostream *os);
    static int flush(int onlyChanged);
    static int getEntryCount();
    static int getStatistics(IMG_TextureStat *rows);
    static void setTextureCallbacks(CreateCallback create, LoadCallback load,
                                    ReleaseCallback release);
    static void releaseImage(const IMG_Raster *image);
    static int getLoadedCount();

    // Every entry deleted and the settings back to their start values
    // (tests only; no map may be alive).
    static void resetForTest();
    // The settings back to their start values (size 500, maximum
    // resolution 2048 by 2048, no automatic flushing); the entries stay.
    static void resetSettings();

    IMG_TextureEntry *findEntry(const char *name, IMG_Raster *image,
                                const VFS_Access &access);
    IMG_TextureEntry *findLeastRecentlyUsed(IMG_TextureEntry *except);
    // Drops one reference of a map (deleting an auto-flush entry at its
    // last one).
    void releaseReference(IMG_TextureEntry *entry);
    std::recursive_mutex &kernelMutex() { return myMutex; }

private:
    friend class IMG_TextureEntry;
    friend class IMG_TextureMap;
    IMG_TextureCache();
    void removeEntry(IMG_TextureEntry *entry);

    int myCacheSize;
    std::atomic<int> myLoadedCount;
    int myFlags;
    std::ostream *myMessages;
    int myMaxWidth;
    int myMaxHeight;
    std::recursive_mutex myMutex;
    std::mutex myMessageMutex;
    CreateCallback myCreate;
    LoadCallback myLoad;
    ReleaseCallback myRelease;
};

class IMG_TextureMap {
public:
    // A map of a file opens it with the access of its maker (the forms
    // without one: the program's own files, as trusted). An entry of the
    // cache keeps the access of the map that made it.
    IMG_TextureMap(const char *mapName = 0, IMG_Raster *image = 0);
    IMG_TextureMap(const VFS_Access &access, const char *mapName,
                   IMG_Raster *image = 0);
    ~IMG_TextureMap();

    IMG_TextureMap(const IMG_TextureMap &) = delete;
    IMG_TextureMap &operator=(const IMG_TextureMap &) = delete;

    void setMap(const char *mapName, IMG_Raster *image = 0);
    void setMap(const VFS_Access &access, const char *mapName,
                IMG_Raster *image = 0);
    void setFiltering(int nearest, int withAlpha);
    void setBumpFiltering(int nearest, int channel);
    void setWrap(int sWrap, int tWrap, const float border[4]);
    void setFilter(int type, float xWidth, float yWidth);
    void setXFilter(int type);
    void setYFilter(int type);
    void setFilterWidth(float xWidth, float yWidth);
    const char *getMapName() const;
    IMG_Raster *getImage();
    IMG_Raster *getDepthImage();
    void clearImage();
    int getTextureId();
    void releaseTextureId();
    int getTexelCount(float ds, float dt) const;

    // The float of the depth map at (s, t); outside when s or t lies
    // outside 0 .. 1 (or is not a number).
    float lookupDepth(float s, float t, float outside);
    // The colour seen along dir in a latitude-longitude image.
    void lookupEnvironment(const float dir[3], float rgba[4], float sScale,
                           float tScale);
    void lookupEnvironmentArea(const float dir[4][3], float rgba[4],
                               int samples, float sScale, float tScale);

    IMG_TextureEntry *getEntry() const { return myEntry; }
    float getPixelScale() const
    {
        return myPixelScale.load(std::memory_order_relaxed);
    }
    const float *getPixelBorder() const { return myPixelBorder; }
    const float *getBorder() const { return myBorder; }
    int getSWrap() const { return mySWrap; }
    int getTWrap() const { return myTWrap; }
    int getXFilterType() const { return myXFilterType; }
    int getYFilterType() const { return myYFilterType; }
    float getXWidth() const { return myXWidth; }
    float getYWidth() const { return myYWidth; }
    int getBumpChannel() const { return myBumpChannel; }

    IMG_TexLookupFn lookup;
    IMG_TexAreaFn areaLookup;
    IMG_TexBumpFn bumpLookup;

    // Texture objects allowed (getTextureId answers -1 when 0).
    int textureObjects;

private:
    friend class IMG_TextureEntry;
    void setPixelScale(float scale);

    IMG_TextureEntry *myEntry;
    UT_FilterKernel *myXFilter;
    UT_FilterKernel *myYFilter;
    float myXWidth, myYWidth;
    int myXFilterType, myYFilterType;
    int myBumpChannel;
    int mySWrap, myTWrap;
    int myPixelBorderValid;
    float myPixelBorder[4];
    float myBorder[4];
    // Set by the lookups of any thread (under the entry's lock), read
    // without a lock.
    std::atomic<float> myPixelScale;
};
