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

// The largest pixel size a font takes (its pixel size is a 16-bit value).
constexpr int RE_MAX_PIXEL_SIZE = 32767;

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

    // A text is drawn and measured by the characters util/UT_FontText.h
    // reads from its bytes (UTF-8 sequences of Latin-1 letters as those
    // glyphs, other bytes as their own Latin-1 glyphs).
    virtual void putString(RE_OGLRender *r, const char *text);
    virtual int getDescent();
    virtual int getHeight();
    // The advance of glyph c, a Latin-1 code (UT_FontChar::glyph).
    virtual int getCharWidth(char c);
    virtual int getStringWidth(const char *text);
    virtual void prepare(RE_OGLRender *r);

    const char *getFace() const { return myFace.c_str(); }
    float getPoints() const { return myPoints; }
    int getPixelSize() { load(); return myPixelSize; }
    int getGlyphCount() { load(); return myGlyphCount; }
    // The most pixels any glyph draws left of its pen position (0 or
    // more), or -1 when a glyph moves the pen backward: what lets a caller
    // stop drawing a text once its pen has passed a right edge.
    int getLeftReach();
    int isSubstituted() const { return mySubstituted; }
    int isLoaded() const { return myLoaded; }
    // Whether the last string was drawn from the glyph texture (else
    // through glBitmap).
    int drewFromAtlas() const { return myDrewFromAtlas; }
    // Whether the font drew its glyphs straight into a compiling display
    // list before its glyph texture was made (prepare makes it and clears
    // this).
    int drawsDirectly() const { return myDrawsDirectly; }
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
    // The main search path a load found no file of the face on.
    std::string myMissedOn;
    RE_FontCache *myCache;
    int myDescent;
    int myPixelSize;
    int myGlyphCount;
    int myLeftReach = 0;
    int mySubstituted;
    int myDrewFromAtlas = 0;
    int myDrawsDirectly = 0;
};

// Glyph quads of the strings drawn while a window redraws, kept in window
// pixels with their colour and depth and drawn together, one draw for many
// strings: the software renderer spends far more on every switch between
// textured and plain drawing than on the quads themselves. Drawing order
// stays what the callers asked for: before anything else is drawn or the
// state it would be drawn in changes, the render draws the kept quads
// (every drawing call of the render does so unless it is a plain fill or
// outline that misses them all). Open only between begin and end, which
// nest; end draws what is kept.
class RE_TextBatch
{
public:
    RE_TextBatch() = default;
    ~RE_TextBatch();
    RE_TextBatch(const RE_TextBatch &) = delete;
    RE_TextBatch &operator=(const RE_TextBatch &) = delete;

    void begin() { myDepth++; }
    void end();
    int isOpen() const { return myDepth > 0; }
    int isEmpty() const { return myVertices.empty(); }
    // Draws the kept quads, if any.
    void flush();
    // Draws the kept quads before a plain rectangle from (x0, y0) to
    // (x1, y1) in the current object space is drawn, when it may cover
    // one of them.
    void flushUnder(float x0, float y0, float x1, float y1);
    // Draws the quads kept by this thread's open batch, if any.
    static void flushPending();
    // Where the object origin lies in window pixels when the matrices
    // move objects by a translation alone (set by the strings kept, which
    // read the matrices anyway); a change of the matrices forgets it.
    void setPlacement(float ox, float oy)
    {
        myPlaced = 1;
        myPlacement[0] = ox;
        myPlacement[1] = oy;
    }
    void forgetPlacement() { myPlaced = 0; }
    // How many times kept quads were drawn.
    int getDrawCount() const { return myDraws; }

    // Keeps one glyph quad of texture (window pixels x0..x1, y0..y1, texel
    // coordinates s0..s1, t0..t1, window depth share z).
    void addQuad(unsigned texture, const float rgba[4], float z, float x0,
                 float y0, float x1, float y1, float s0, float t0, float s1,
                 float t1);
    // Closes the box of the quads added since the last call: the window
    // area one string covers.
    void closeString();

    // A primitive of GL mode begun while quads are kept: its vertices go
    // through REgetHoldingSink into the batch, and drawHeld draws first
    // the kept quads it may cover, then the primitive.
    void holdPrimitive(unsigned mode);
    // A vertex given with two coordinates (planar) is drawn again with
    // two, z being 0 either way.
    void holdVertex(float x, float y, float z, bool planar = false);
    void drawHeld();

private:
    struct Vertex
    {
        float x, y, z, s, t;
        float rgba[4];
    };
    // A window area; for a string, the range of its vertices.
    struct Box
    {
        float x0, y0, x1, y1;
        size_t from, to;
    };
    int overlaps(const Box &b) const;
    // The kept string boxes by the square window cells they meet, so that
    // a rectangle tests only the strings near it: cells of 2^theCellShift
    // pixels, theCells a side; what lies beyond falls in the edge cells.
    static constexpr int theCellShift = 6;
    static constexpr int theCells = 32;
    static int cellOf(float v);
    void clearCells();
    std::vector<std::vector<unsigned>> myCells;
    // Reads the matrices: whether they move objects by a translation
    // alone, and by how much (kept as the placement).
    int readPlacement(float *ox, float *oy);
    struct HeldVertex
    {
        float pos[3];
        float rgba[4];
        float normal[3];
        float tex[4];
        bool planar;
    };
    std::vector<HeldVertex> myHeld;
    unsigned myHeldMode = 0;

    std::vector<Vertex> myVertices;
    std::vector<Box> myBoxes;
    Box myOpen = {0, 0, 0, 0, 0, 0};
    Box myBounds = {0, 0, 0, 0, 0, 0};
    size_t myOpenFrom = 0;
    unsigned myTexture = 0;
    int myDepth = 0;
    int myDraws = 0;
    int myPlaced = 0;
    float myPlacement[2] = {0, 0};
};

// How far beyond their path the lines and points drawn now reach, in
// pixels.
float REstrokeReach();

// The vertex sink of a primitive held by the text batch open here.
struct RE_VertexSink;
RE_VertexSink *REgetHoldingSink();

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
    // Whether that texture is made in the current context group.
    int hasAtlas(const RE_FontData *data) const;
    // Set whenever a font is made.
    int isChanged() const { return myChanged; }
    // Run when a display list ends: after new fonts were made, every font
    // that drew straight into a list is prepared (its glyph texture made
    // outside the list), and the changed flag is cleared.
    void rebuildLists(RE_OGLRender *r);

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
    int myChanged = 0;
};

RE_FontCache *REgetFontCache();
