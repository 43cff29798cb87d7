// Bitmap fonts: pre-rendered glyphs of one face at one pixel size, read from
// font files under "fonts_gl" and drawn with glBitmap through one display
// list per glyph. A process-wide cache shares font files and font objects.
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
    int drawsDirectly() const { return myDrawDirect; }
    int listsBuilt() const { return myListsBuilt; }
    void load();

private:
    const RE_Glyph *glyph(unsigned char c) const;

    std::string myFace;
    float myPoints;
    int myLoaded;
    const RE_FontData *myData;
    RE_FontCache *myCache;
    int myDescent;
    int myPixelSize;
    int myGlyphCount;
    int myListsBuilt;
    unsigned myListBase;
    // The shared context group the lists were built in.
    unsigned myListGeneration = 0;
    int myDrawDirect;
    int mySubstituted;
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
    void rebuildLists(RE_OGLRender *r);
    // The font data for a base name such as "Helvetica.10", read once;
    // null when no file gives glyphs.
    const RE_FontData *lookupFile(const std::string &base);
    int getFontCount() const { return int(myFonts.size()); }

    // The lists shared by every substituted font.
    int haveSharedLists() const;
    unsigned getSharedLists() const { return mySharedBase; }
    void setSharedLists(unsigned base);

private:
    struct Entry
    {
        std::string name;
        RE_FontData data;
    };
    std::vector<Entry *> myFiles;
    std::vector<RE_OGLFont *> myFonts;
    std::string myDefaultFace;
    float myDefaultPoints;
    int myChanged;
    unsigned mySharedBase;
    int mySharedValid;
    unsigned mySharedGeneration = 0;
};

RE_FontCache *REgetFontCache();
