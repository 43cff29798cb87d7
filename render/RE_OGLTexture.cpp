/*
 * Uploads images into GL textures for the render and counts the memory that mapped images hold.
 * Pixels arrive in one of three ways: through an image map, whose library calls back the free
 * functions here; as a copy of the frame buffer; or from a block of memory. For a map, load()
 * fills a shared parameter block and then asks the map for its number. Each upload binds the
 * number for loading first and, where texture objects are lacking, closes the display list last. A
 * texture without a map deletes its own number, while a map's number is left to the image library.
 */
#include "render/RE_OGLTexture.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "sys/SYS_Display.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

namespace {

// The indices given to setMinFilter and setMagFilter count into this table. Only the first two fit
// magnification, for which GL has no mipmap filters; the default minification, 5, blends between
// two mipmap levels.
const GLenum theTexFilters[6] = {
    GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
    GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_LINEAR};

// The settings of the texture being loaded: the image library's load
// callback gets only the texture number and the raster, so the texture
// copies its settings here right before it asks for the number.
struct LoadParams
{
    int mipmap = 1;
    int clampS = 0;
    int clampT = 0;
    int useBorder = 0;
    float border[4] = {1, 1, 1, 1};
    int minFilter = 5;
    int magFilter = 1;
    // Rescaled images of non-mipmapped uploads; kept for the next upload
    // up to theKeptScratchBytes, given back above.
    std::vector<unsigned char> scratch;
    // The bytes each loaded texture holds on the GL's side, counted
    // against the synth's memory budget until the texture is released or
    // loaded again.
    std::unordered_map<int, UT_HeldBytes> held;
};

constexpr size_t theKeptScratchBytes = size_t(16) << 20;

LoadParams &loadParams()
{
    static LoadParams theParams;
    return theParams;
}

// What an upload of a w x h image of texel bytes holds: the level (scaled
// up to powers of two), a third more for mipmaps, and the scaled copy the
// upload makes on its way.
double textureBytes(int w, int h, size_t texel, bool mipmap)
{
    // An image of 600 x 400 with 4-byte texels becomes a level of 1024 x 512 x 4 = 2097152 bytes;
    // with mipmaps the result is about 2796203 + 2097152, or 4.9 million. Doubles keep large
    // products from overflowing.
    const double level = double(REpowerOfTwoAtLeast(w)) * double(REpowerOfTwoAtLeast(h)) *
                         double(texel);
    return level * (mipmap ? 4.0 / 3.0 : 1.0) + level;
}

GLint wrapOf(int clamp) { return clamp ? GL_CLAMP : GL_REPEAT; }

} // namespace

// Rounds up: 600 gives 1024, 512 stays 512, and anything below 2 gives 1. The cap of 1 << 30 ends
// the loop before the shift overflows an int, so a larger n gets the cap.
int REpowerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

int REtextureGenerate() { return RE_OGLRender::genTextureId(1); }

void REtextureRelease(int id)
{
    loadParams().held.erase(id);
    RE_OGLRender::deleteTextureIds(id, 1);
}

void REtextureLoad(int id, IMG_Raster *raster)
{
    RE_TextBatch::flushPending();
    if (!SYSgetCurrentContext())
        return;
    LoadParams &p = loadParams();
    RE_OGLRender::bindTextureId(id, 1);
    if (p.mipmap)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        GLint(theTexFilters[p.minFilter]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        GLint(theTexFilters[p.magFilter]));
    }
    else
    {
        // Without mipmaps the chosen filters are ignored and texels are not blended. A mipmap
        // filter would leave the texture incomplete here, as only level 0 is loaded.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapOf(p.clampS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapOf(p.clampT));
    if (p.useBorder)
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, p.border);

    const void *pixels = raster ? raster->getPixels() : nullptr;
    const int w = raster ? raster->getXres() : 0;
    const int h = raster ? raster->getYres() : 0;
    const int wide = raster && raster->getDepth() == 1;
    const size_t texel = wide ? 8 : 4;
    UT_HeldBytes &held = p.held[id];
    if (pixels && w > 0 && h > 0)
    {
        // Weighed before anything is allocated: the texture and its copy
        // against the memory budget (this texture's former bytes given
        // back), and its size against the largest the GL holds. A refused
        // image loads as one clear texel.
        GLint most = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
        const double bytes = textureBytes(w, h, texel, p.mipmap != 0);
        std::string why;
        // Sizes are judged after rounding up: with a limit of 4096, a width of 4097 counts as 8192
        // and is refused.
        if (most > 0 && (REpowerOfTwoAtLeast(w) > most || REpowerOfTwoAtLeast(h) > most))
            why = "Texture of " + std::to_string(w) + " x " + std::to_string(h) +
                  ": larger than the " + std::to_string(most) + " x " + std::to_string(most) +
                  " the display holds.";
        else if (!UT_MemoryBudget::allows(bytes, double(held.get())))
            why = "Texture of " + std::to_string(w) + " x " + std::to_string(h) + ": " +
                  UT_MemoryBudget::refusal(bytes);
        if (!why.empty())
        {
            UTaddError("Common", UT_ERR_TEXT, why.c_str());
            pixels = nullptr;
        }
        else
        {
            held.set(int64_t(bytes));
        }
    }
    if (!pixels)
        held.set(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (pixels && w > 0 && h > 0)
    {
        const GLenum type = wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
        if (p.mipmap)
            gluBuild2DMipmaps(GL_TEXTURE_2D, 4, w, h, GL_RGBA, type, pixels);
        else if (REpowerOfTwoAtLeast(w) == w && REpowerOfTwoAtLeast(h) == h)
            glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, type, pixels);
        else
        {
            // Rescaled by hand because glTexImage2D takes the image at the size given, whereas
            // gluBuild2DMipmaps brings it to powers of two by itself.
            const int pw = REpowerOfTwoAtLeast(w);
            const int ph = REpowerOfTwoAtLeast(h);
            const size_t need = size_t(pw) * size_t(ph) * texel;
            if (p.scratch.size() < need)
                p.scratch.resize(need);
            gluScaleImage(GL_RGBA, w, h, type, pixels, pw, ph, type,
                          p.scratch.data());
            glTexImage2D(GL_TEXTURE_2D, 0, 4, pw, ph, 0, GL_RGBA, type,
                         p.scratch.data());
            // Swapping with an empty vector gives the memory back, which clear() would not. The
            // limit is 16777216 bytes: 2048 x 2048 texels of 4 bytes fit exactly and are kept,
            // 4096 x 2048 are not.
            if (p.scratch.size() > theKeptScratchBytes)
                std::vector<unsigned char>().swap(p.scratch);
        }
    }
    else
    {
        static const unsigned char theClearTexel[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     theClearTexel);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    if (!RE_OGLRender::usesTextureObjects())
        glEndList();
}

RE_OGLTexture::RE_OGLTexture(const char *mapName, const char *relativeTo)
    : RE_OGLTexture(mapName, relativeTo, VFS_Access::trusted())
{
}

RE_OGLTexture::RE_OGLTexture(const char *mapName, const char *relativeTo,
                             const VFS_Access &access)
    : myMap(nullptr), myBorder{1, 1, 1, 1}, myTextureId(0), myMinFilter(5),
      myMagFilter(1), myFlags(MIPMAP), myWidth(-1), myHeight(-1), myThird(-1)
{
    // relativeTo serves only as a condition: a map is made when both names are given. No image is
    // asked for until load().
    if (mapName && relativeTo)
    {
        myMap = new IMG_TextureMap(access, mapName);
        myFlags |= MAP_OWNED;
    }
}

// The map is borrowed: without MAP_OWNED neither the destructor nor setMap deletes it.
RE_OGLTexture::RE_OGLTexture(IMG_TextureMap *map)
    : myMap(map), myBorder{1, 1, 1, 1}, myTextureId(0), myMinFilter(5),
      myMagFilter(1), myFlags(MIPMAP), myWidth(-1), myHeight(-1), myThird(-1)
{
}

// Takes over an existing GL number, which the destructor deletes because there is no map.
RE_OGLTexture::RE_OGLTexture(int glName)
    : myMap(nullptr), myBorder{1, 1, 1, 1}, myTextureId(glName),
      myMinFilter(5), myMagFilter(1), myFlags(MAP_OWNED), myWidth(-1),
      myHeight(-1), myThird(-1)
{
}

RE_OGLTexture::~RE_OGLTexture()
{
    // A map's GL texture belongs to its texture-cache entry, which frees
    // it when the entry lets its image go; only textures of our own are
    // freed here.
    if (!myMap)
        deleteTexture();
    if (myFlags & MAP_OWNED)
        delete myMap;
}

// The number becomes -1, so a second call deletes nothing and the next copy or pixel load
// generates a new one.
void RE_OGLTexture::deleteTexture()
{
    if (myTextureId > 0)
        RE_OGLRender::deleteTextureIds(myTextureId, 1);
    myTextureId = -1;
}

RE_OGLTexture *RE_OGLTexture::createFromFramebuffer(int x, int y, int w,
                                                    int h)
{
    RE_OGLTexture *t = new RE_OGLTexture(RE_OGLRender::genTextureId(1));
    t->copyFromFramebuffer(x, y, w, h);
    return t;
}

int RE_OGLTexture::load()
{
    if (!myMap)
    {
        std::cerr << "programmer error in RE_OGLTexture::setMap " << std::endl;
        return myTextureId;
    }
    LoadParams &p = loadParams();
    p.mipmap = (myFlags & MIPMAP) != 0;
    p.clampS = (myFlags & CLAMP_S) != 0;
    p.clampT = (myFlags & CLAMP_T) != 0;
    p.useBorder = (myFlags & USE_BORDER) != 0;
    for (int i = 0; i < 4; i++)
        p.border[i] = myBorder[i];
    p.minFilter = myMinFilter;
    p.magFilter = myMagFilter;
    myTextureId = myMap->getTextureId();
    return myTextureId;
}

void RE_OGLTexture::setMap(IMG_TextureMap *map)
{
    if (myFlags & MAP_OWNED)
        delete myMap;
    myFlags &= ~MAP_OWNED;
    myMap = map;
    load();
}

void RE_OGLTexture::setMapFile(const char *mapName, const char *relativeTo)
{
    setMapFile(mapName, relativeTo, VFS_Access::trusted());
}

void RE_OGLTexture::setMapFile(const char *mapName, const char * /*relativeTo*/,
                               const VFS_Access &access)
{
    // An owned map is pointed at the new file. A borrowed one is left unchanged for its owner and
    // replaced here by a map of our own.
    if (myMap && (myFlags & MAP_OWNED))
        myMap->setMap(access, mapName);
    else
    {
        myMap = new IMG_TextureMap(access, mapName);
        myFlags |= MAP_OWNED;
    }
    load();
}

// An index outside 0 to 5 returns 0 and keeps the old filter. An accepted one is only stored here;
// load() passes it on to the upload.
int RE_OGLTexture::setMinFilter(int index)
{
    if (index < 0 || index > 5)
        return 0;
    myMinFilter = index;
    return 1;
}

int RE_OGLTexture::setMagFilter(int index)
{
    if (index < 0 || index > 1)
        return 0;
    myMagFilter = index;
    return 1;
}

void RE_OGLTexture::unload()
{
    if (myMap)
        myMap->releaseTextureId();
}

void RE_OGLTexture::releaseImage()
{
    myTextureId = 0;
    if (myMap && (myFlags & MAP_OWNED))
        myMap->clearImage();
    myTextureId = -1;
}

void RE_OGLTexture::setClamp(int s, int t)
{
    myFlags = (myFlags & ~(CLAMP_S | CLAMP_T)) | (s ? CLAMP_S : 0) |
              (t ? CLAMP_T : 0);
}

void RE_OGLTexture::setMipmap(int on)
{
    myFlags = on ? (myFlags | MIPMAP) : (myFlags & ~MIPMAP);
}

void RE_OGLTexture::setBorder(int use, const float rgba[4])
{
    myFlags = use ? (myFlags | USE_BORDER) : (myFlags & ~USE_BORDER);
    if (rgba)
        for (int i = 0; i < 4; i++)
            myBorder[i] = rgba[i];
}

// Acts on the texture bound at the time, so the bind comes first. Filtering is linear whatever was
// chosen, because frame-buffer copies and loaded pixels fill only level 0 and a mipmap filter
// needs the other levels too.
void RE_OGLTexture::applyNewTextureSettings()
{
    RE_TextBatch::flushPending();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapOf(getClampS()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapOf(getClampT()));
}

// Copies a rectangle rounded up to powers of two, so pixels beyond the asked size come along.
// Asked for 600 x 400 it copies 1024 x 512 and records the used shares 600 / 1024 = 0.586 and 400
// / 512 = 0.781, which applyMaterial hands to setTextureShare.
void RE_OGLTexture::copyFromFramebuffer(int x, int y, int w, int h)
{
    RE_TextBatch::flushPending();
    if (!SYSgetCurrentContext())
        return;
    const int pw = REpowerOfTwoAtLeast(w);
    const int ph = REpowerOfTwoAtLeast(h);
    bool fresh = false;
    // The size starts at -1, so a first copy counts as a change and takes a fresh number, for
    // which storage is then allocated. A copy of the same rounded size reuses that storage.
    if (pw != myWidth || ph != myHeight)
        deleteTexture();
    if (myTextureId < 1)
    {
        myTextureId = RE_OGLRender::genTextureId(1);
        fresh = true;
    }
    RE_OGLRender::bindTextureId(myTextureId, 1);
    if (fresh)
    {
        applyNewTextureSettings();
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, pw, ph, 0);
    }
    else
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, pw, ph);
    myWidth = pw;
    myHeight = ph;
    myThird = 1;
    myUsedS = float(w) / float(pw);
    myUsedT = float(h) / float(ph);
    // Half a texel: at the picture's edge, linear filtering would otherwise mix in the neighbour
    // outside it.
    myInsetS = 0.5f / float(pw);
    myInsetT = 0.5f / float(ph);
    if (!RE_OGLRender::usesTextureObjects())
        glEndList();
}

void RE_OGLTexture::loadPixels(const void *pixels, int w, int h, int alpha,
                               int layout)
{
    RE_TextBatch::flushPending();
    if (!SYSgetCurrentContext() || w <= 0 || h <= 0)
        return;
    // Brought to 0 or 1 because it is compared with myThird below; an alpha of 2 after 1 would
    // otherwise look like a new format.
    alpha = alpha ? 1 : 0;
    GLenum format = 0;
    if (layout == LAYOUT_RGB)
        format = alpha ? GL_RGBA : GL_RGB;
    else if (layout == LAYOUT_BGR)
        format = alpha ? GL_BGRA : GL_BGR;
    if (!format || !pixels)
        return;
    bool fresh = false;
    if (w != myWidth || h != myHeight || alpha != myThird)
        deleteTexture();
    if (myTextureId < 1)
    {
        myTextureId = RE_OGLRender::genTextureId(1);
        fresh = true;
    }
    RE_OGLRender::bindTextureId(myTextureId, 1);
    {
        // Rows follow each other without padding: an RGB row of 5 texels is 15 bytes, which an
        // alignment of 2 or 4 would read as 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (fresh)
        {
            applyNewTextureSettings();
            glTexImage2D(GL_TEXTURE_2D, 0, alpha ? 4 : 3, w, h, 0, format,
                         GL_UNSIGNED_BYTE, pixels);
        }
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format,
                            GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    }
    myWidth = w;
    myHeight = h;
    myThird = alpha;
    // These pixels fill the whole texture, so shares and insets left by an earlier frame-buffer
    // copy have to be replaced.
    myUsedS = myUsedT = 1.0f;
    myInsetS = myInsetT = 0.0f;
    if (!RE_OGLRender::usesTextureObjects())
        glEndList();
}
