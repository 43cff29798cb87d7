// Bitmap fonts: pre-rendered glyphs of one face at one pixel size, read from
// font files under "fonts_gl". A string is drawn as one batch of textured
// quads from an alpha texture holding every glyph of the font file (made
// once per file and context group), placed and coloured exactly as glBitmap
// would place and colour the glyphs; while a display list compiles, and in
// the few states a texture cannot reproduce, the glyphs go through glBitmap.
// A process-wide cache shares font files and font objects.
#pragma once

#include <stddef.h>

#include <stdint.h>
#include <string>
#include <vector>

class RE_OGLRender;
class RE_FontCache;

struct RE_Glyph
{
    uint16_t offset; // in 16-bit words from the start of the bitmap
    uint8_t width;
    uint8_t height;
    int8_t xoff;
    int8_t yoff;
    int16_t advance;
};

struct RE_FontData
{
    std::vector<RE_Glyph> glyphs;
    std::vector<uint16_t> bitmap;
};

// The glyphs of one font file in one alpha texture (set texels 255, clear
// ones 0, rows bottom first as glBitmap reads them).
struct RE_FontAtlas
{
    enum class State { NONE, MADE, FAILED };
    State state = State::NONE;
    // The shared context group the texture was made in.
    unsigned generation = 0;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
    // Texel x and y of the lower left corner of glyph c at 2c and 2c + 1
    // (the first 256 glyphs: the codes a text can name).
    std::vector<uint16_t> origin;
};

// Lays the first 256 glyphs of d out in an atlas of at most maxSize texels
// a side and fills texels (width times height bytes, rows bottom first);
// answers 0, with nothing laid out, when they do not fit.
int REpackFontAtlas(const RE_FontData &d, int maxSize, RE_FontAtlas &atlas,
                    std::vector<unsigned char> &texels);

// Readers of the two font file forms. Every glyph must lie inside the
// bitmap. Answer 1 on success; on failure err holds the message.
int REreadBinaryFont(const unsigned char *data, size_t size, RE_FontData &out);
int REreadTextFont(const char *text, size_t size, const char *path,
                   RE_FontData &out, std::string &err);

class RE_OGLFont
{
public:
    RE_OGLFont(RE_FontCache *cache, const char *face, float points);
    virtual ~RE_OGLFont();
    RE_OGLFont(const RE_OGLFont &) = delete;
    RE_OGLFont &operator=(const RE_OGLFont &) = delete;

    virtual void putString(RE_OGLRender *r, const char *text);
    virtual int getDescent();
    virtual int getHeight();
    virtual int getCharWidth(char c);
    virtual int getStringWidth(const char *text);
    virtual void prepare(RE_OGLRender *r);

    const char *getFace() const { return myFace.c_str(); }
    float getPoints() const { return myPoints; }
    int getPixelSize() { load(); return myPixelSize; }
    int getGlyphCount() { load(); return myGlyphCount; }
    int isSubstituted() const { return mySubstituted; }
    int isLoaded() const { return myLoaded; }
    // Whether the last string was drawn from the glyph texture (else
    // through glBitmap).
    int drewFromAtlas() const { return myDrewFromAtlas; }
    void load();

private:
    const RE_Glyph *glyph(unsigned char c) const;
    RE_FontAtlas *atlas();
    int drawFromAtlas(RE_OGLRender *r, const RE_FontAtlas &a,
                      const unsigned char *text);
    void drawBitmaps(RE_OGLRender *r, const unsigned char *text);

    std::string myFace;
    float myPoints;
    int myLoaded;
    const RE_FontData *myData;
    RE_FontCache *myCache;
    int myDescent;
    int myPixelSize;
    int myGlyphCount;
    int mySubstituted;
    int myDrewFromAtlas = 0;
};

class RE_FontCache
{
public:
    RE_FontCache();
    ~RE_FontCache();

    RE_OGLFont *findFont(const char *face, float points);
    void setDefault(const char *face, float points);
    const char *getDefaultFace() const { return myDefaultFace.c_str(); }
    float getDefaultPoints() const { return myDefaultPoints; }
    // The font data for a base name such as "Helvetica.10", read once;
    // null when no file gives glyphs.
    const RE_FontData *lookupFile(const std::string &base);
    int getFontCount() const { return int(myFonts.size()); }
    // The glyph texture of font data given by lookupFile, made in the
    // current context group when it is not yet; null when it cannot be.
    RE_FontAtlas *findAtlas(const RE_FontData *data);

private:
    struct Entry
    {
        std::string name;
        RE_FontData data;
        RE_FontAtlas atlas;
    };
    std::vector<Entry *> myFiles;
    std::vector<RE_OGLFont *> myFonts;
    std::string myDefaultFace;
    float myDefaultPoints;
};

RE_FontCache *REgetFontCache();
