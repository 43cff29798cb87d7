// The texture cache as the commands see it. The cache itself belongs to
// the image library, which sits above the operators: it installs an
// implementation of this interface when it is linked in. Until then a
// cache of settings only stands in (size 500, maximum resolution 2048 by
// 2048, automatic flushing off, no entries), with the same rules for new
// settings.
#pragma once

#include <string>
#include <vector>

struct OP_TextureCacheEntry {
    std::string name;
    int xres = 0;
    int yres = 0;
    int rampKeys = 0;   // keys of a ramp entry
    int copies = 0;     // holders of an image entry; 0 for a ramp entry
    int depth = 0;      // depth code: (depth + 1) x 4 bytes a pixel
    int fromFile = 0;   // 0 for an image that no file backs
};

class OP_TextureCache {
public:
    virtual ~OP_TextureCache() = default;

    // Flushes in one of the cache's two modes (0 or 1).
    virtual void flush(int mode) = 0;
    virtual int getAutoFlush() const = 0;
    virtual void setAutoFlush(int on) = 0;
    virtual int getCacheSize() const = 0;
    // The cache keeps at least 2.
    virtual void setCacheSize(int n) = 0;
    virtual int getMaxXRes() const = 0;
    virtual int getMaxYRes() const = 0;
    // The cache raises each value to at least 8.
    virtual void setMaxRes(int x, int y) = 0;
    // The number of entries in the cache, those that hold no image or ramp
    // at the moment included.
    virtual int getEntryCount() const = 0;
    // One record per entry that holds an image or a ramp, in the cache's
    // own order.
    virtual void getEntries(std::vector<OP_TextureCacheEntry> &out) const = 0;
};

// The installed cache, or the stand-in.
OP_TextureCache *OPgetTextureCache();
// Installs a cache (null restores the stand-in); the caller keeps it.
void OPsetTextureCache(OP_TextureCache *cache);
// 1 when a cache is installed (0: the stand-in serves).
int OPhasTextureCache();
