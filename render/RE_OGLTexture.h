// A 2-D GL texture made from an image-library texture map, from a region
// of the frame buffer, or from the caller's pixels, with its wrap, filter
// and border settings. The image library turns image files into rasters
// and asks the render library, through the callbacks that
// RE_OGLRender::initTextureSupport registers, to make, load and free the
// GL textures of its maps.
#pragma once

#include "io/VFS_Open.h"

class IMG_TextureMap;

class RE_OGLTexture
{
public:
    // Flag bits.
    enum Flag
    {
        MAP_OWNED = 1,
        CLAMP_S = 4,
        CLAMP_T = 8,
        MIPMAP = 16,
        USE_BORDER = 32
    };
    // Pixel layouts of loadPixels.
    enum PixelLayout
    {
        LAYOUT_RGB = 1,
        LAYOUT_BGR = 2
    };

    // An owned map of that name (none when either name is null), whose
    // file opens with access (without one: the program's own, trusted).
    RE_OGLTexture(const char *mapName, const char *relativeTo);
    RE_OGLTexture(const char *mapName, const char *relativeTo,
                  const VFS_Access &access);
    // Uses the caller's map, which stays the caller's.
    explicit RE_OGLTexture(IMG_TextureMap *map);
    // Wraps an existing GL texture, which the object frees.
    explicit RE_OGLTexture(int glName);
    virtual ~RE_OGLTexture();
    RE_OGLTexture(const RE_OGLTexture &) = delete;
    RE_OGLTexture &operator=(const RE_OGLTexture &) = delete;

    static RE_OGLTexture *createFromFramebuffer(int x, int y, int w, int h);

    // The GL texture number of the map's image, made on first request.
    int load();
    void setMap(IMG_TextureMap *map);
    void setMapFile(const char *mapName, const char *relativeTo);
    void setMapFile(const char *mapName, const char *relativeTo,
                    const VFS_Access &access);
    // Filter indexes: minification 0..5, magnification 0..1; 0 refuses.
    int setMinFilter(int index);
    int setMagFilter(int index);
    int getMinFilter() const { return myMinFilter; }
    int getMagFilter() const { return myMagFilter; }
    void unload();
    void releaseImage();

    // Copies the smallest power-of-two area not below w by h, from (x, y).
    void copyFromFramebuffer(int x, int y, int w, int h);
    // Defines the texture from 8-bit pixels at w by h (no power-of-two
    // change); an unknown layout uploads nothing.
    void loadPixels(const void *pixels, int w, int h, int alpha, int layout);

    void setClamp(int s, int t);
    int getClampS() const { return (myFlags & CLAMP_S) != 0; }
    int getClampT() const { return (myFlags & CLAMP_T) != 0; }
    void setMipmap(int on);
    int getMipmap() const { return (myFlags & MIPMAP) != 0; }
    void setBorder(int use, const float rgba[4]);
    int getFlags() const { return myFlags; }

    IMG_TextureMap *getMap() const { return myMap; }
    int getTextureId() const { return myTextureId; }
    int getWidth() const { return myWidth; }
    int getHeight() const { return myHeight; }
    // The alpha flag of a pixel upload, 1 after a frame-buffer copy.
    int getThird() const { return myThird; }
    // The share of the texture across and up that holds the picture: a
    // frame-buffer copy of w by h fills a power-of-two area, of which only
    // w by h is the picture; 1 and 1 otherwise.
    float getUsedS() const { return myUsedS; }
    float getUsedT() const { return myUsedT; }
    // Half a texel across and up for a frame-buffer copy, 0 otherwise: the
    // picture's share is mapped from the centre of its first texel to the
    // centre of its last, so that filtering at its edges never mixes in the
    // pixels beside the picture that the copy took along (or, wrapping, the
    // far side of the area).
    float getInsetS() const { return myInsetS; }
    float getInsetT() const { return myInsetT; }

private:
    void deleteTexture();
    void applyNewTextureSettings();

    IMG_TextureMap *myMap;
    float myBorder[4];
    int myTextureId;
    int myMinFilter, myMagFilter;
    int myFlags;
    int myWidth, myHeight, myThird;
    float myUsedS = 1.0f, myUsedT = 1.0f;
    float myInsetS = 0.0f, myInsetT = 0.0f;
};

// The image library's texture callbacks (registered by
// RE_OGLRender::initTextureSupport; tests call them directly).
int REtextureGenerate();
class IMG_Raster;
void REtextureLoad(int id, IMG_Raster *raster);
void REtextureRelease(int id);

// The smallest power of two not below n (1 for n below 2).
int REpowerOfTwoAtLeast(int n);
