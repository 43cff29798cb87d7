#include "img/IMG_Install.h"

#include "img/IMG_Format.h"
#include "img/IMG_RasterIO.h"
#include "img/IMG_TextureCache.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Director.h"
#include "op/OP_TextureCache.h"
#include "util/UT_HookList.h"

#include <mutex>
#include <vector>

namespace {

// dsoinfo's listing: every registered format with the label of what
// registered it.
void listFormats(std::vector<std::pair<std::string, std::string>> &out)
{
    for (int i = 0; i < IMGgetFormatCount(); i++)
        if (const IMG_Format *f = IMGgetFormat(i))
            out.emplace_back(f->getFormatName() ? f->getFormatName() : "",
                             f->getName() ? f->getName() : "");
}

// opupdate's flush (mode 1): the texture maps whose files changed.
void flushTextures(int mode)
{
    IMG_TextureCache::flush(mode);
}

// The texture cache as texcache sees it: the image library's cache.
class TextureCacheView : public OP_TextureCache {
public:
    void flush(int mode) override { IMG_TextureCache::flush(mode); }
    int getAutoFlush() const override { return IMG_TextureCache::getAutoFlush() ? 1 : 0; }
    void setAutoFlush(int on) override
    {
        IMG_TextureCache::setAutoFlush(on ? 1 : 0);
    }
    int getCacheSize() const override { return IMG_TextureCache::getCacheSize(); }
    void setCacheSize(int n) override { IMG_TextureCache::setCacheSize(n); }
    int getMaxXRes() const override { return IMG_TextureCache::getMaxWidth(); }
    int getMaxYRes() const override { return IMG_TextureCache::getMaxHeight(); }
    void setMaxRes(int x, int y) override { IMG_TextureCache::setMaxResolution(x, y); }
    int getEntryCount() const override { return IMG_TextureCache::getEntryCount(); }
    void getEntries(std::vector<OP_TextureCacheEntry> &out) const override
    {
        out.clear();
        // Maps are made and released on worker threads too: the count, the
        // rows and the names they point at are read under the cache's lock,
        // so that an entry made between the two calls cannot overrun the
        // rows, nor one released leave a name behind.
        std::lock_guard<std::recursive_mutex> guard(
            IMG_TextureCache::getCache()->kernelMutex());
        std::vector<IMG_TextureStat> rows(
            static_cast<size_t>(IMG_TextureCache::getEntryCount()) + 1);
        rows.resize(size_t(IMG_TextureCache::getStatistics(rows.data())));
        for (const IMG_TextureStat &r : rows) {
            OP_TextureCacheEntry e;
            e.name = r.name ? r.name : "";
            e.xres = r.width;
            e.yres = r.height;
            e.rampKeys = r.keyCount;
            e.copies = r.imageCount;
            e.depth = r.is16Bit;
            e.fromFile = r.ownsImage;
            out.push_back(std::move(e));
        }
    }
};

TextureCacheView theTextureCache;

} // namespace

void IMGinstall()
{
    IMGinstallFormats();
    if (!dynamic_cast<IMG_InertRasterSource *>(IMGgetInstalledRasterSource()))
        IMGsetRasterSource(new IMG_InertRasterSource);
    OP_ProjectInfoHooks info = OPgetProjectInfoHooks();
    info.imageFormats = listFormats;
    OPsetProjectInfoHooks(info);
    OPsetTextureFlushHandler(flushTextures);
    OPsetTextureCache(&theTextureCache);
}

void IMGlistHooks(UT_HookList &list)
{
    IMG_RasterSource *source = IMGgetInstalledRasterSource();
    list.add("IMGsetRasterSource", source != nullptr,
             dynamic_cast<IMG_InertRasterSource *>(source) != nullptr,
             "the composite family serves images by name");
}

// The texture cache's settings, which texcache changes for the process, go
// back to their start values.
void IMGresetState()
{
    IMG_TextureCache::resetSettings();
}

const UT_ModuleHooks IMGmoduleHooks = {"img", IMGinstall, IMGlistHooks, IMGresetState};
