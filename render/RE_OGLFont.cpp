#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_VertexSink.h"
#include "io/VFS_Archive.h"
#include "util/UT_Diagnostic.h"
#include "io/VFS_Open.h"
#include "io/UT_SearchPath.h"
#include "util/UT_Env.h"
#include "util/UT_FontText.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <GL/gl.h>
#include <istream>
#include <cmath>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Limits that keep a hostile font file from asking for huge allocations.
static const unsigned theMaxWords = 1u << 22;
static const size_t theMaxFileSize = 16u << 20;

static int checkGlyphs(RE_FontData &out)
{
    for (const RE_Glyph &g : out.glyphs)
    {
        size_t rowWords = (size_t(g.width) + 15) / 16;
        size_t need = size_t(g.offset) + rowWords * g.height;
        if (need > out.bitmap.size())
            return 0;
    }
    return 1;
}

int REreadBinaryFont(const unsigned char *d, size_t size, RE_FontData &out)
{
    out.glyphs.clear();
    out.bitmap.clear();
    if (!d || size < 8)
        return 0;
    int16_t count = int16_t(d[0] | (d[1] << 8));
    uint32_t words = uint32_t(d[4]) | (uint32_t(d[5]) << 8) |
                     (uint32_t(d[6]) << 16) | (uint32_t(d[7]) << 24);
    if (count <= 0 || words > theMaxWords)
        return 0;
    size_t need = 8 + size_t(count) * 8 + size_t(words) * 2;
    if (size < need)
        return 0;
    out.glyphs.resize(size_t(count));
    const unsigned char *p = d + 8;
    for (int i = 0; i < count; i++, p += 8)
    {
        RE_Glyph &g = out.glyphs[size_t(i)];
        g.offset = uint16_t(p[0] | (p[1] << 8));
        g.width = p[2];
        g.height = p[3];
        g.xoff = int8_t(p[4]);
        g.yoff = int8_t(p[5]);
        g.advance = int16_t(p[6] | (p[7] << 8));
    }
    out.bitmap.resize(words);
    for (uint32_t i = 0; i < words; i++, p += 2)
        out.bitmap[i] = uint16_t(p[0] | (p[1] << 8));
    if (!checkGlyphs(out))
    {
        out.glyphs.clear();
        out.bitmap.clear();
        return 0;
    }
    return 1;
}

// Splits text into lines of at most 1023 characters (longer lines are
// cut into pieces, as a fixed-size line reader would).
namespace {
struct LineReader
{
    LineReader(const char *t, size_t n) : text(t), size(n), pos(0), line(0) {}
    bool next(std::string &out)
    {
        if (pos >= size)
            return false;
        size_t start = pos;
        while (pos < size && text[pos] != '\n' && pos - start < 1023)
            pos++;
        out.assign(text + start, pos - start);
        if (pos < size && text[pos] == '\n')
            pos++;
        line++;
        return true;
    }
    const char *text;
    size_t size;
    size_t pos;
    int line;
};
} // namespace

static void setErr(std::string &err, const char *fmt, const char *path,
                   int line, int extra = -1)
{
    char buf[1200];
    if (extra >= 0)
        snprintf(buf, sizeof(buf), fmt, path, line, extra);
    else
        snprintf(buf, sizeof(buf), fmt, path, line);
    err = buf;
}

int REreadTextFont(const char *text, size_t size, const char *path,
                   RE_FontData &out, std::string &err)
{
    out.glyphs.clear();
    out.bitmap.clear();
    err.clear();
    if (!path)
        path = "";
    if (!text)
        return 0;
    LineReader lr(text, size);
    std::string line;
    lr.next(line);
    lr.next(line);
    // The three header numbers may spread over lines.
    long header[3];
    int got = 0;
    while (got < 3)
    {
        if (!lr.next(line))
        {
            setErr(err, "%s (line %d): Format error.\n", path, 2);
            return 0;
        }
        const char *p = line.c_str();
        char *end;
        while (got < 3)
        {
            long v = strtol(p, &end, 10);
            if (end == p)
                break;
            header[got++] = v;
            p = end;
        }
        while (*p == ' ' || *p == '\t' || *p == '\r')
            p++;
        if (*p && got < 3)
        {
            setErr(err, "%s (line %d): Format error.\n", path, 2);
            return 0;
        }
    }
    long count = header[0], words = header[2];
    // A file of no glyphs is no font: the look-up fails without a message.
    if (count < 1)
        return 0;
    if (count > 32767 || words < 0)
    {
        setErr(err, "%s (line %d): Format error.\n", path, 2);
        return 0;
    }
    out.glyphs.resize(size_t(count));
    for (long i = 0; i < count; i++)
    {
        if (!lr.next(line))
        {
            setErr(err, "%s (line %d): Failed to load %d glyphs.\n", path,
                   lr.line + 1, int(count));
            out.glyphs.clear();
            return 0;
        }
        unsigned off;
        int w, h, xo, yo, adv;
        if (sscanf(line.c_str(), "%u%d%d%d%d%d", &off, &w, &h, &xo, &yo,
                   &adv) != 6)
        {
            setErr(err, "%s (line %d): Format error.\n", path, lr.line);
            out.glyphs.clear();
            return 0;
        }
        RE_Glyph &g = out.glyphs[size_t(i)];
        g.offset = uint16_t(off);
        g.width = uint8_t(w);
        g.height = uint8_t(h);
        g.xoff = int8_t(xo);
        g.yoff = int8_t(yo);
        g.advance = int16_t(adv);
        if (off > 0xFFFF || w < 0 || w > 255 || h < 0 || h > 255)
        {
            setErr(err, "%s (line %d): Format error.\n", path, lr.line);
            out.glyphs.clear();
            return 0;
        }
    }
    // A header may ask for more words than the file holds: that bitmap
    // ends early and fails below. Only what the file can hold is set
    // aside, and no bitmap grows past the budget of words.
    out.bitmap.reserve(std::min<size_t>(
        size_t(words), std::min<size_t>(size / 2 + 1, theMaxWords)));
    bool tooMany = false;
    while (lr.next(line))
    {
        const char *p = line.c_str();
        for (;;)
        {
            while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r')
                p++;
            if (!*p)
                break;
            char *end;
            unsigned long v = strtoul(p, &end, 16);
            if (end == p)
            {
                tooMany = true; // not a number: the bitmap is malformed
                break;
            }
            p = end;
            if (long(out.bitmap.size()) >= words ||
                out.bitmap.size() >= theMaxWords)
            {
                tooMany = true;
                break;
            }
            out.bitmap.push_back(uint16_t(v));
        }
        if (tooMany)
            break;
    }
    if (tooMany || long(out.bitmap.size()) != words || !checkGlyphs(out))
    {
        setErr(err, "%s (line %d): Font bitmap loading failed.\n", path,
               lr.line);
        out.glyphs.clear();
        out.bitmap.clear();
        return 0;
    }
    return 1;
}

// Cache -------------------------------------------------------------------------

RE_FontCache *REgetFontCache()
{
    static RE_FontCache *theCache = nullptr;
    if (!theCache)
        theCache = new RE_FontCache();
    return theCache;
}

RE_FontCache::RE_FontCache()
    : myDefaultFace("Helvetica"), myDefaultPoints(10.0f)
{
}

RE_FontCache::~RE_FontCache()
{
    for (RE_OGLFont *f : myFonts)
        delete f;
    for (Entry *e : myFiles)
        delete e;
}

RE_OGLFont *RE_FontCache::findFont(const char *face, float points)
{
    if (!face)
        face = myDefaultFace.c_str();
    // A size that is not a number never equals itself, so each request
    // would make another font: it takes the default size like a size of 0.
    if (points <= 0 || std::isnan(points))
        points = myDefaultPoints;
    for (RE_OGLFont *f : myFonts)
        if (f->getPoints() == points && !strcmp(f->getFace(), face))
            return f;
    RE_OGLFont *f = new RE_OGLFont(this, face, points);
    myFonts.push_back(f);
    myChanged = 1;
    return f;
}

void RE_FontCache::rebuildLists(RE_OGLRender *r)
{
    if (!myChanged)
        return;
    for (RE_OGLFont *f : myFonts)
        if (f->drawsDirectly())
            f->prepare(r);
    myChanged = 0;
}

void RE_FontCache::setDefault(const char *face, float points)
{
    if (face && face != myDefaultFace.c_str())
        myDefaultFace = face;
    // The default stands in for sizes of 0 and below, so it must be a size.
    if (points > 0 && std::isfinite(points))
        myDefaultPoints = points;
}

static int readWhole(const std::string &path, std::string &out)
{
    std::unique_ptr<std::istream> is =
        vfsOpenRead(path.c_str(), VFS_Purpose::FONT, VFS_Access::trusted());
    if (!is)
        return 0;
    out.clear();
    char buf[8192];
    while (out.size() <= theMaxFileSize)
    {
        is->read(buf, sizeof(buf));
        std::streamsize n = is->gcount();
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out.size() <= theMaxFileSize;
}

const RE_FontData *RE_FontCache::lookupFile(const std::string &base)
{
    for (Entry *e : myFiles)
        if (e->name == base)
            return &e->data;
    RE_FontData data;
    std::string bytes;
    int ok = 0;
    if (readWhole("fonts_gl/" + base + ".bin", bytes))
        ok = REreadBinaryFont(
            reinterpret_cast<const unsigned char *>(bytes.data()),
            bytes.size(), data);
    if (!ok && readWhole("fonts_gl/" + base, bytes))
    {
        std::string err;
        std::string path = "fonts_gl/" + base;
        ok = REreadTextFont(bytes.data(), bytes.size(), path.c_str(), data,
                            err);
        if (!ok && !err.empty())
            UTprintError("%s", err.c_str());
    }
    if (!ok || data.glyphs.empty())
        return nullptr;
    Entry *e = new Entry();
    e->name = base;
    e->data = std::move(data);
    myFiles.push_back(e);
    return &e->data;
}

// Glyph textures -----------------------------------------------------------------

// Text is drawn from one glyph texture per font file, as quads placed and
// coloured where glBitmap would put each glyph, instead of calling one
// display list of glBitmap per glyph. Under the software GL driver a
// glBitmap list costs about 0.19 ms a glyph (a bulk copy and page faults
// inside the driver for every glyph), so a panel redraw of some 3500 glyphs
// took most of a second; the quads give the same pixels in one draw.
// Substituted fonts share the default font's file entry and so its texture,
// as they would share its lists. While a display list compiles, and in
// states a texture cannot reproduce, the glyphs still go through glBitmap.

// An atlas side never exceeds this many texels (4 MB of texels at most), so
// that a font file with huge glyphs cannot ask for a huge texture; such a
// font draws through glBitmap.
static const int theMaxAtlasSide = 2048;

// Rows of glyphs side by side, one clear texel between neighbours, in a
// power-of-two texture no taller than wide, as narrow as fits.
int REpackFontAtlas(const RE_FontData &d, int maxSize, RE_FontAtlas &atlas,
                    std::vector<unsigned char> &texels)
{
    atlas.width = atlas.height = 0;
    atlas.origin.clear();
    texels.clear();
    const size_t n = d.glyphs.size() < 256 ? d.glyphs.size() : 256;
    if (maxSize > theMaxAtlasSide)
        maxSize = theMaxAtlasSide;
    std::vector<uint16_t> origin(2 * n, 0);
    int width = 16, height = 1;
    for (;;)
    {
        int x = 0, y = 0, rowH = 0, fits = 1;
        for (size_t i = 0; i < n; i++)
        {
            const RE_Glyph &g = d.glyphs[i];
            if (!g.width || !g.height)
                continue;
            if (g.width > width)
            {
                fits = 0;
                break;
            }
            if (x + g.width > width)
            {
                x = 0;
                y += rowH + 1;
                rowH = 0;
            }
            origin[2 * i] = uint16_t(x);
            origin[2 * i + 1] = uint16_t(y);
            x += g.width + 1;
            if (g.height > rowH)
                rowH = g.height;
        }
        height = 1;
        while (height < y + rowH)
            height *= 2;
        if (fits && height <= width)
            break;
        if (width >= maxSize)
            return 0;
        width *= 2;
    }
    if (width > maxSize || height > maxSize)
        return 0;
    texels.assign(size_t(width) * size_t(height), 0);
    // glBitmap reads each row as bytes, the leftmost pixel in a byte's high
    // bit; a row is whole 16-bit words.
    const unsigned char *bytes =
        reinterpret_cast<const unsigned char *>(d.bitmap.data());
    for (size_t i = 0; i < n; i++)
    {
        const RE_Glyph &g = d.glyphs[i];
        const size_t rowBytes = 2 * ((size_t(g.width) + 15) / 16);
        for (int row = 0; row < g.height; row++)
        {
            const unsigned char *src =
                bytes + 2 * size_t(g.offset) + size_t(row) * rowBytes;
            unsigned char *dst =
                texels.data() +
                size_t(origin[2 * i + 1] + row) * size_t(width) +
                origin[2 * i];
            for (int px = 0; px < g.width; px++)
                if ((src[px >> 3] >> (7 - (px & 7))) & 1)
                    dst[px] = 255;
        }
    }
    atlas.width = width;
    atlas.height = height;
    atlas.origin = std::move(origin);
    return 1;
}

int RE_FontCache::hasAtlas(const RE_FontData *data) const
{
    for (const Entry *e : myFiles)
        if (&e->data == data)
            return e->atlas.state == RE_FontAtlas::State::MADE &&
                   e->atlas.generation == REgetSharedContextGeneration();
    return 0;
}

RE_FontAtlas *RE_FontCache::findAtlas(const RE_FontData *data)
{
    Entry *entry = nullptr;
    for (Entry *e : myFiles)
        if (&e->data == data)
            entry = e;
    if (!entry)
        return nullptr;
    RE_FontAtlas &a = entry->atlas;
    const unsigned generation = REgetSharedContextGeneration();
    if (a.state == RE_FontAtlas::State::FAILED)
        return nullptr;
    if (a.state == RE_FontAtlas::State::MADE && a.generation == generation)
        return &a;
    // A texture of a closed context group went with it.
    a.state = RE_FontAtlas::State::NONE;
    if (!RE_OGLRender::usesTextureObjects())
        return nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    std::vector<unsigned char> texels;
    if (!REpackFontAtlas(entry->data, maxSize, a, texels))
    {
        a.state = RE_FontAtlas::State::FAILED;
        return nullptr;
    }
    GLint bound = 0, align = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, a.width, a.height, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
    a.texture = id;
    a.generation = generation;
    a.state = RE_FontAtlas::State::MADE;
    return &a;
}

// Fonts -------------------------------------------------------------------------

// With KELVO_TEXT_SPACES_FIX set, a text holding a space places every glyph
// at its own raster position (the pen moving by the advances in the
// render's units); otherwise one raster position starts the text and the
// glyphs follow it in window pixels. Chosen once, by the first font made.
static int theSpacedText = -1;

RE_OGLFont::RE_OGLFont(RE_FontCache *cache, const char *face, float points)
    : myFace(face ? face : ""), myPoints(points), myLoaded(0),
      myData(nullptr), myCache(cache), myDescent(0), myPixelSize(0),
      myGlyphCount(0), mySubstituted(0)
{
    if (theSpacedText < 0)
        theSpacedText = UTgetEnv("KELVO_TEXT_SPACES_FIX") ? 1 : 0;
}

RE_OGLFont::~RE_OGLFont() {}

static const RE_FontData *findSized(RE_FontCache *cache,
                                    const std::string &face, int p,
                                    int *found)
{
    int radius = p < 6 ? 6 : p;
    char name[512];
    snprintf(name, sizeof(name), "%s.%d", face.c_str(), p);
    if (const RE_FontData *d = cache->lookupFile(name))
    {
        *found = p;
        return d;
    }
    for (int dd = 1; dd < radius; dd++)
    {
        int sizes[2] = {p + dd, p - dd};
        for (int s : sizes)
        {
            if (s <= 0)
                continue;
            snprintf(name, sizeof(name), "%s.%d", face.c_str(), s);
            if (const RE_FontData *d = cache->lookupFile(name))
            {
                *found = s;
                return d;
            }
        }
    }
    return nullptr;
}

static int pixelSizeOf(float points)
{
    RE_OGLRender *r = REgetAppRender();
    if (!r)
        r = REgetCurrentRender();
    int ppu = r ? r->getPixelsPerUnit() : 67;
    // A font's pixel size is a 16-bit value: a larger request (a huge or
    // infinite point size) is held to the largest one instead of passing
    // an int's range, and keeps the size search bounded.
    const double p = floor(double(points) * ppu / 72.0 + 0.5);
    if (!(p > 0))
        return 0;
    return p < double(RE_MAX_PIXEL_SIZE) ? int(p) : RE_MAX_PIXEL_SIZE;
}

void RE_OGLFont::load()
{
    if (myLoaded && myData && !mySubstituted)
        return;
    // A font that found no file of its face looks again once the main
    // search path is another one (the archive forgets the names it missed
    // then too).
    const char *searched = UTgetMainSearchPath();
    if (!searched)
        searched = "";
    if (myLoaded && myMissedOn == searched)
        return;
    myLoaded = 1;
    mySubstituted = 0;
    int p = pixelSizeOf(myPoints);
    int found = 0;
    myData = findSized(myCache, myFace, p, &found);
    if (myData)
        myPixelSize = found;
    else if (!(myFace == myCache->getDefaultFace() &&
               myPoints == myCache->getDefaultPoints()))
    {
        int dp = pixelSizeOf(myCache->getDefaultPoints());
        myData = findSized(myCache, myCache->getDefaultFace(), dp, &found);
        if (myData)
        {
            myPixelSize = found;
            mySubstituted = 1;
        }
    }
    if (!myData || mySubstituted)
        myMissedOn = searched;
    myGlyphCount = myData ? int(myData->glyphs.size()) : 0;
    int minY = 0;
    if (myData)
        for (const RE_Glyph &g : myData->glyphs)
            if (g.yoff < minY)
                minY = g.yoff;
    myDescent = -minY;
    // How far left of its pen any glyph a text can name draws; a glyph
    // that moves the pen back leaves no bound.
    myLeftReach = 0;
    if (myData)
        for (size_t c = 0; c < myData->glyphs.size() && c < 256; c++)
        {
            const RE_Glyph &g = myData->glyphs[c];
            if (g.advance < 0)
            {
                myLeftReach = -1;
                break;
            }
            myLeftReach = std::max(myLeftReach, -int(g.xoff));
        }
}

const RE_Glyph *RE_OGLFont::glyph(unsigned char c) const
{
    if (!myData || c >= myData->glyphs.size())
        return nullptr;
    return &myData->glyphs[c];
}

int RE_OGLFont::getDescent()
{
    load();
    return myDescent;
}

int RE_OGLFont::getHeight()
{
    load();
    return myPixelSize + myDescent;
}

int RE_OGLFont::getCharWidth(char c)
{
    load();
    const RE_Glyph *g = glyph(static_cast<unsigned char>(c));
    return g ? g->advance : 0;
}

int RE_OGLFont::getStringWidth(const char *text)
{
    load();
    if (!text || !myData)
        return 0;
    // Held in 64 bits: int16 advances over a long text pass an int's
    // range, and the answer saturates at its ends.
    long long w = 0;
    const size_t size = strlen(text);
    for (size_t i = 0; i < size;)
    {
        const UT_FontChar ch = UTfontCharAt(text, size, i);
        if (const RE_Glyph *g = glyph(ch.glyph))
            w += g->advance;
        i += ch.bytes;
    }
    return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, w)));
}

int RE_OGLFont::getLeftReach()
{
    load();
    return myLeftReach;
}

static void drawGlyph(const RE_FontData *d, const RE_Glyph &g)
{
    glBitmap(g.width, g.height, -g.xoff, -g.yoff, g.advance, 0,
             reinterpret_cast<const GLubyte *>(d->bitmap.data() + g.offset));
}

void RE_OGLFont::prepare(RE_OGLRender *r)
{
    load();
    // A texture cannot be made while a list compiles: its calls would go
    // into the list.
    if (r && !r->isCompiling())
    {
        atlas();
        myDrawsDirectly = 0;
    }
}

RE_FontAtlas *RE_OGLFont::atlas()
{
    return myData ? myCache->findAtlas(myData) : nullptr;
}

static int hasSpace(const unsigned char *text)
{
    return strchr(reinterpret_cast<const char *>(text), ' ') != nullptr;
}

void RE_OGLFont::drawBitmaps(RE_OGLRender *r, const unsigned char *text)
{
    RE_TextBatch::flushPending();
    // Rows are whole 16-bit words: unpack alignment 2.
    GLint align = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // Glyphs drawn straight into a compiling list follow one raster
    // position, moving in window pixels; only the list routine's stand-in
    // places each glyph of a spaced text at its own pen position.
    const int spaced = theSpacedText && hasSpace(text) && !r->isCompiling();
    float x, y, z;
    r->getTextPosition(&x, &y, &z);
    glRasterPos3f(x, y, z);
    const char *chars = reinterpret_cast<const char *>(text);
    const size_t size = strlen(chars);
    for (size_t i = 0; i < size;)
    {
        const UT_FontChar ch = UTfontCharAt(chars, size, i);
        i += ch.bytes;
        if (const RE_Glyph *g = glyph(ch.glyph))
        {
            if (spaced)
                glRasterPos3f(x, y, z);
            drawGlyph(myData, *g);
            x += g->advance;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
}

// Where glBitmap would put a glyph: its lower left pixel at the floor of
// the raster position less the bitmap's origin, with the small epsilon
// OpenGL implementations add so that a position a rounding error below a
// whole pixel lands on it.
static int bitmapPixel(float raster, float origin)
{
    return int(floorf(raster - origin + 0.0001f));
}

// The batch of this thread that keeps quads, if any.
static thread_local RE_TextBatch *theOpenBatch = nullptr;
// The batch of this thread holding a primitive, if any.
static thread_local RE_TextBatch *theHoldingBatch = nullptr;

namespace {
// Saves the state that drawing glyph quads changes and, once they were set
// up, puts back exactly what was there, so that the render's cached state
// stays true.
struct QuadState
{
    GLint matrixMode = GL_MODELVIEW, bound = 0, envMode = GL_MODULATE;
    GLint alphaFunc = GL_ALWAYS;
    GLfloat alphaRef = 0;
    GLfloat projection[16], modelview[16], color[4], texCoord[4];
    GLint viewport[4];
    GLfloat range[2];
    GLboolean lighting, cull, stipple, offsetFill;
    GLboolean texture2D = GL_FALSE, alphaTest = GL_FALSE;
    GLuint texture = 0;
    int applied = 0, matricesSet = 0;

    struct Unread {};
    explicit QuadState(Unread) {}
    // Only what places and colours quads that a batch keeps.
    struct Placing {};
    explicit QuadState(Placing)
    {
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetFloatv(GL_CURRENT_COLOR, color);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetFloatv(GL_DEPTH_RANGE, range);
        lighting = glIsEnabled(GL_LIGHTING);
        cull = stipple = offsetFill = GL_FALSE;
    }
    QuadState()
    {
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetFloatv(GL_CURRENT_COLOR, color);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetFloatv(GL_DEPTH_RANGE, range);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
        lighting = glIsEnabled(GL_LIGHTING);
        cull = glIsEnabled(GL_CULL_FACE);
        stipple = glIsEnabled(GL_POLYGON_STIPPLE);
        offsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL);
        texture2D = glIsEnabled(GL_TEXTURE_2D);
        alphaTest = glIsEnabled(GL_ALPHA_TEST);
    }
    // Window pixels, unlit, unculled, the glyph texture masking the
    // fragments: clear texels have alpha 0 and fail the alpha test, set
    // ones keep the colour's own alpha.
    // With keepMatrices the quads are given in the current object space
    // (the matrices map it to window pixels by a translation alone), so
    // neither matrix is touched: every matrix load costs the software
    // renderer a revalidation at the next draw.
    void apply(unsigned texture, const GLfloat rgba[4], int keepMatrices)
    {
        applied = 1;
        this->texture = texture;
        matricesSet = !keepMatrices;
        if (lighting) glDisable(GL_LIGHTING);
        if (cull) glDisable(GL_CULL_FACE);
        if (stipple) glDisable(GL_POLYGON_STIPPLE);
        if (offsetFill) glDisable(GL_POLYGON_OFFSET_FILL);
        if (matricesSet)
        {
            // The eye z in [0, 1] lands on the same share of the depth
            // range.
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1],
                    viewport[1] + viewport[3], 0, -1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        }
        if (GLuint(bound) != texture)
            glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_TEXTURE_2D);
        if (envMode != GL_MODULATE)
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glAlphaFunc(GL_GREATER, 0);
        glEnable(GL_ALPHA_TEST);
        glColor4fv(rgba);
    }
    ~QuadState()
    {
        if (!applied)
            return;
        if (lighting) glEnable(GL_LIGHTING);
        if (cull) glEnable(GL_CULL_FACE);
        if (stipple) glEnable(GL_POLYGON_STIPPLE);
        if (offsetFill) glEnable(GL_POLYGON_OFFSET_FILL);
        // Texturing and the alpha test stay as the caller had them: quads
        // drawn under a textured primitive that is held (drawHeld) leave
        // it textured.
        if (!alphaTest)
            glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GLenum(alphaFunc), alphaRef);
        if (!texture2D)
            glDisable(GL_TEXTURE_2D);
        if (envMode != GL_MODULATE)
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
        if (GLuint(bound) != texture)
            glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        glColor4fv(color);
        glTexCoord4fv(texCoord);
        if (!matricesSet)
            return;
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview);
        glMatrixMode(GLenum(matrixMode));
    }
};

// The raster position glRasterPos3f sets, worked out here for unlit
// drawing: the point through the model-view and projection matrices
// (multiplied first, as the fixed-function pipeline does), valid inside
// the clip volume, then to window coordinates through the viewport and the
// depth range. This saves a trip through the pipeline for every string.
struct Raster
{
    int valid = 0;
    float x = 0, y = 0, z = 0;
};

struct Projector
{
    explicit Projector(const QuadState &s)
    {
        for (int c = 0; c < 4; c++)
            for (int rr = 0; rr < 4; rr++)
            {
                float v = 0;
                for (int k = 0; k < 4; k++)
                    v += s.projection[k * 4 + rr] * s.modelview[c * 4 + k];
                mvp[c * 4 + rr] = v;
            }
        scale[0] = float(s.viewport[2]) * 0.5f;
        scale[1] = float(s.viewport[3]) * 0.5f;
        scale[2] = (s.range[1] - s.range[0]) * 0.5f;
        shift[0] = float(s.viewport[0]) + scale[0];
        shift[1] = float(s.viewport[1]) + scale[1];
        shift[2] = (s.range[1] + s.range[0]) * 0.5f;
    }
    Raster project(float x, float y, float z) const
    {
        float c[4];
        for (int i = 0; i < 4; i++)
            c[i] = mvp[i] * x + mvp[4 + i] * y + mvp[8 + i] * z + mvp[12 + i];
        Raster r;
        r.valid = c[3] > 0 && fabsf(c[0]) <= c[3] && fabsf(c[1]) <= c[3] &&
                  fabsf(c[2]) <= c[3];
        if (r.valid)
        {
            const float w = 1.0f / c[3];
            r.x = c[0] * w * scale[0] + shift[0];
            r.y = c[1] * w * scale[1] + shift[1];
            r.z = c[2] * w * scale[2] + shift[2];
        }
        return r;
    }
    // Whether object x and y reach window pixels by a translation alone
    // (an orthographic view one unit to the pixel, as the interface
    // draws), the depth depending on z only; ox and oy are then the window
    // position of the object origin.
    int pixelTranslation(float *ox, float *oy) const
    {
        auto unit = [](float v) { return fabsf(v - 1.0f) < 1e-6f; };
        if (mvp[1] != 0 || mvp[2] != 0 || mvp[3] != 0 || mvp[4] != 0 ||
            mvp[6] != 0 || mvp[7] != 0 || mvp[8] != 0 || mvp[9] != 0 ||
            mvp[11] != 0 || mvp[15] != 1 || !unit(mvp[0] * scale[0]) ||
            !unit(mvp[5] * scale[1]))
            return 0;
        *ox = mvp[12] * scale[0] + shift[0];
        *oy = mvp[13] * scale[1] + shift[1];
        return 1;
    }
    float mvp[16];
    float scale[3], shift[3];
};

// Whether glyph quads give what glBitmap gives in the current state:
// drawing (not selecting), RGBA, and no fog, alpha test, texturing, texture
// matrix or user clip plane, which would treat quad fragments, or the
// raster position, otherwise than bitmap fragments.
int quadsMatchBitmaps(RE_OGLRender *r)
{
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode != GL_RENDER || !r->isRGBAMode())
        return 0;
    static const GLenum caps[] = {
        GL_FOG,          GL_ALPHA_TEST,   GL_TEXTURE_1D,   GL_TEXTURE_2D,
        GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
        GL_CLIP_PLANE0,  GL_CLIP_PLANE1,  GL_CLIP_PLANE2,  GL_CLIP_PLANE3,
        GL_CLIP_PLANE4,  GL_CLIP_PLANE5};
    for (GLenum cap : caps)
        if (glIsEnabled(cap))
            return 0;
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    for (int i = 0; i < 16; i++)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
            return 0;
    return 1;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
} // namespace

int RE_OGLFont::drawFromAtlas(RE_OGLRender *r, const RE_FontAtlas &a,
                              const unsigned char *text)
{
    RE_TextBatch *batch = r->getTextBatch();
    if (batch && !batch->isOpen())
        batch = nullptr;
    // While a batch keeps quads nothing but the colour, the matrices and
    // the shade model changed since the last string (anything else draws
    // the kept quads first): the state still lets quads stand for bitmaps.
    const int kept = batch && !batch->isEmpty();
    if (!kept && !quadsMatchBitmaps(r))
        return 0;
    const int spaced = theSpacedText && hasSpace(text);
    float tx, ty, tz;
    r->getTextPosition(&tx, &ty, &tz);
    QuadState saved = batch ? QuadState(QuadState::Placing{}) : QuadState();
    const Projector projector(saved);
    Raster raster;
    GLfloat color[4];
    if (saved.lighting)
    {
        // Lit text takes the colour lighting gives the raster position:
        // OpenGL works it out.
        if (spaced)
            return 0;
        GLboolean valid = GL_FALSE;
        GLfloat pos[4];
        glRasterPos3f(tx, ty, tz);
        glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
        glGetFloatv(GL_CURRENT_RASTER_COLOR, color);
        raster.valid = valid;
        raster.x = pos[0];
        raster.y = pos[1];
        raster.z = pos[2];
    }
    else
    {
        for (int i = 0; i < 4; i++)
            color[i] = clamp01(saved.color[i]);
        raster = projector.project(tx, ty, tz);
    }
    // With no alpha the alpha test would drop every fragment, while
    // glBitmap still writes them: those go through glBitmap.
    if (!(color[3] > 0))
        return 0;
    if (!spaced && !raster.valid)
        return 1; // glBitmap draws nothing either
    // Unlit text under a pixel translation is drawn in the current
    // object space at the text position's depth; otherwise in window
    // pixels. A batch keeps window pixels.
    float ox = 0, oy = 0;
    const int inPlace =
        !batch && !saved.lighting && projector.pixelTranslation(&ox, &oy);
    if (!batch)
        saved.apply(a.texture, color, inPlace);
    const float sx = 1.0f / float(a.width), sy = 1.0f / float(a.height);
    const float depthSpan = saved.range[1] - saved.range[0];
    if (!batch)
        glBegin(GL_QUADS);
    const char *chars = reinterpret_cast<const char *>(text);
    const size_t size = strlen(chars);
    for (size_t i = 0; i < size;)
    {
        const UT_FontChar ch = UTfontCharAt(chars, size, i);
        i += ch.bytes;
        const RE_Glyph *g = glyph(ch.glyph);
        if (!g)
            continue;
        if (spaced)
        {
            // Each glyph at its own raster position.
            raster = projector.project(tx, ty, tz);
            tx += g->advance;
        }
        if (raster.valid && g->width && g->height)
        {
            const float z =
                inPlace ? tz
                        : depthSpan != 0 ? (raster.z - saved.range[0]) / depthSpan
                                         : 0;
            const float x0 = float(bitmapPixel(raster.x, -g->xoff)) - ox;
            const float y0 = float(bitmapPixel(raster.y, -g->yoff)) - oy;
            const float x1 = x0 + g->width, y1 = y0 + g->height;
            const float s0 = a.origin[2 * size_t(ch.glyph)] * sx;
            const float t0 = a.origin[2 * size_t(ch.glyph) + 1] * sy;
            const float s1 = s0 + g->width * sx;
            const float t1 = t0 + g->height * sy;
            if (batch)
            {
                batch->addQuad(a.texture, color, z, x0, y0, x1, y1, s0, t0,
                               s1, t1);
            }
            else
            {
                glTexCoord2f(s0, t0);
                glVertex3f(x0, y0, z);
                glTexCoord2f(s1, t0);
                glVertex3f(x1, y0, z);
                glTexCoord2f(s1, t1);
                glVertex3f(x1, y1, z);
                glTexCoord2f(s0, t1);
                glVertex3f(x0, y1, z);
            }
        }
        raster.x += float(g->advance);
    }
    if (batch)
    {
        float px, py;
        if (projector.pixelTranslation(&px, &py))
            batch->setPlacement(px, py);
        else
            batch->forgetPlacement();
        batch->closeString();
    }
    else
        glEnd();
    return 1;
}

RE_TextBatch::~RE_TextBatch()
{
    if (theOpenBatch == this)
        theOpenBatch = nullptr;
    if (theHoldingBatch == this)
        theHoldingBatch = nullptr;
}

void RE_TextBatch::end()
{
    if (myDepth > 0 && --myDepth == 0)
        flush();
}

void RE_TextBatch::flushPending()
{
    if (theOpenBatch)
        theOpenBatch->flush();
}

void RE_TextBatch::addQuad(unsigned texture, const float rgba[4], float z,
                           float x0, float y0, float x1, float y1, float s0,
                           float t0, float s1, float t1)
{
    if (!myVertices.empty() && texture != myTexture)
        flush();
    if (myVertices.empty())
    {
        myBounds = {x0, y0, x1, y1, 0, 0};
        myOpenFrom = 0;
        myOpen = {x0, y0, x1, y1, 0, 0};
        // Only one batch of a thread keeps quads: the render current here.
        if (theOpenBatch && theOpenBatch != this)
            theOpenBatch->flush();
        theOpenBatch = this;
    }
    myTexture = texture;
    if (myVertices.size() == myOpenFrom)
        myOpen = {x0, y0, x1, y1, 0, 0};
    const float corners[4][4] = {
        {x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
    for (const auto &c : corners)
        myVertices.push_back(
            {c[0], c[1], z, c[2], c[3], {rgba[0], rgba[1], rgba[2], rgba[3]}});
    myOpen.x0 = fminf(myOpen.x0, x0);
    myOpen.y0 = fminf(myOpen.y0, y0);
    myOpen.x1 = fmaxf(myOpen.x1, x1);
    myOpen.y1 = fmaxf(myOpen.y1, y1);
    myBounds.x0 = fminf(myBounds.x0, x0);
    myBounds.y0 = fminf(myBounds.y0, y0);
    myBounds.x1 = fmaxf(myBounds.x1, x1);
    myBounds.y1 = fmaxf(myBounds.y1, y1);
}

int RE_TextBatch::cellOf(float v)
{
    if (!(v > 0))
        return 0;
    if (v >= float(theCells << theCellShift))
        return theCells - 1;
    return int(v) >> theCellShift;
}

void RE_TextBatch::clearCells()
{
    for (std::vector<unsigned> &c : myCells)
        c.clear();
}

void RE_TextBatch::closeString()
{
    if (myVertices.size() > myOpenFrom)
    {
        myOpen.from = myOpenFrom;
        myOpen.to = myVertices.size();
        if (myCells.empty())
            myCells.resize(size_t(theCells * theCells));
        const unsigned index = unsigned(myBoxes.size());
        for (int cy = cellOf(myOpen.y0); cy <= cellOf(myOpen.y1); cy++)
            for (int cx = cellOf(myOpen.x0); cx <= cellOf(myOpen.x1); cx++)
                myCells[size_t(cy * theCells + cx)].push_back(index);
        myBoxes.push_back(myOpen);
    }
    myOpenFrom = myVertices.size();
}

int RE_TextBatch::overlaps(const Box &b) const
{
    // Kept boxes are whole pixels; q's pixels are met when the centre of
    // one lies in p.
    auto meet = [](const Box &p, const Box &q) {
        return p.x0 <= q.x1 - 0.5f && q.x0 + 0.5f <= p.x1 &&
               p.y0 <= q.y1 - 0.5f && q.y0 + 0.5f <= p.y1;
    };
    if (!meet(b, myBounds))
        return 0;
    // A string's box first, then the quads of its glyphs.
    auto glyphsMeet = [&](size_t from, size_t to) {
        for (size_t v = from; v + 3 < to; v += 4)
        {
            const Box q = {myVertices[v].x, myVertices[v].y,
                           myVertices[v + 2].x, myVertices[v + 2].y, 0, 0};
            if (meet(b, q))
                return 1;
        }
        return 0;
    };
    // A kept box that meets b shares a cell with it: the cells b covers
    // hold every candidate (a box met twice is tested twice).
    if (!myBoxes.empty())
        for (int cy = cellOf(b.y0); cy <= cellOf(b.y1); cy++)
            for (int cx = cellOf(b.x0); cx <= cellOf(b.x1); cx++)
                for (unsigned i : myCells[size_t(cy * theCells + cx)])
                {
                    const Box &k = myBoxes[i];
                    if (meet(b, k) && glyphsMeet(k.from, k.to))
                        return 1;
                }
    return myVertices.size() > myOpenFrom && meet(b, myOpen) &&
           glyphsMeet(myOpenFrom, myVertices.size());
}

int RE_TextBatch::readPlacement(float *ox, float *oy)
{
    QuadState m{QuadState::Unread{}};
    glGetFloatv(GL_PROJECTION_MATRIX, m.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, m.modelview);
    glGetIntegerv(GL_VIEWPORT, m.viewport);
    m.range[0] = 0;
    m.range[1] = 1;
    if (!Projector(m).pixelTranslation(ox, oy))
        return 0;
    setPlacement(*ox, *oy);
    return 1;
}

void RE_TextBatch::flushUnder(float x0, float y0, float x1, float y1)
{
    if (myVertices.empty())
        return;
    float ox, oy;
    if (myPlaced)
    {
        ox = myPlacement[0];
        oy = myPlacement[1];
    }
    else if (!readPlacement(&ox, &oy))
    {
        // Anything but a pixel translation: drawn first to be sure.
        flush();
        return;
    }
    // A pixel is covered when its centre lies inside: a hundredth of a
    // pixel more covers rounding and centres on the edge.
    const float e = 0.01f;
    const Box b = {fminf(x0, x1) + ox - e, fminf(y0, y1) + oy - e,
                   fmaxf(x0, x1) + ox + e, fmaxf(y0, y1) + oy + e, 0, 0};
    if (overlaps(b))
        flush();
}

float REstrokeReach()
{
    // Lines and points cover the pixel centres within half their width of
    // their path; smoothed ones shade a pixel further.
    GLfloat width = 1, size = 1;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_POINT_SIZE, &size);
    const int smooth =
        glIsEnabled(GL_LINE_SMOOTH) || glIsEnabled(GL_POINT_SMOOTH);
    return 0.5f * fmaxf(width, size) + (smooth ? 1.0f : 0.0f);
}

void RE_TextBatch::holdPrimitive(unsigned mode)
{
    myHeldMode = mode;
    myHeld.clear();
    theHoldingBatch = this;
}

namespace {
// Appends a vertex at (x, y, z) with the current colour, normal and texture
// coordinates to the primitive held by this thread's batch.
void holdVertex(float x, float y, float z, bool planar = false)
{
    if (RE_TextBatch *b = theHoldingBatch)
        b->holdVertex(x, y, z, planar);
}
} // namespace

void RE_TextBatch::holdVertex(float x, float y, float z, bool planar)
{
    HeldVertex v;
    v.planar = planar;
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    glGetFloatv(GL_CURRENT_COLOR, v.rgba);
    glGetFloatv(GL_CURRENT_NORMAL, v.normal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, v.tex);
    myHeld.push_back(v);
}

void RE_TextBatch::drawHeld()
{
    if (theHoldingBatch == this)
        theHoldingBatch = nullptr;
    if (!myHeld.empty())
    {
        float x0 = myHeld[0].pos[0], x1 = x0, y0 = myHeld[0].pos[1], y1 = y0;
        for (const HeldVertex &v : myHeld)
        {
            x0 = fminf(x0, v.pos[0]);
            x1 = fmaxf(x1, v.pos[0]);
            y0 = fminf(y0, v.pos[1]);
            y1 = fmaxf(y1, v.pos[1]);
        }
        float m = 0;
        if (myHeldMode == GL_POINTS || myHeldMode == GL_LINES ||
            myHeldMode == GL_LINE_STRIP || myHeldMode == GL_LINE_LOOP)
            m = REstrokeReach();
        flushUnder(x0 - m, y0 - m, x1 + m, y1 + m);
    }
    GLfloat rgba[4], normal[3], tex[4];
    glGetFloatv(GL_CURRENT_COLOR, rgba);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
    // The vertices go again as the caller gave them, in the same layout:
    // a normal or texture coordinate that every vertex shares with the
    // current one is left to the current value, and planar vertices keep
    // two coordinates. Given per vertex or with a z of 0 they would draw
    // the same, but the wider vertices would be a new layout to the
    // driver, which a software driver meets by building another vertex
    // program.
    bool normals = false, texCoords = false, planar = true;
    for (const HeldVertex &v : myHeld)
    {
        normals = normals || memcmp(v.normal, normal, sizeof(normal)) != 0;
        texCoords = texCoords || memcmp(v.tex, tex, sizeof(tex)) != 0;
        planar = planar && v.planar;
    }
    glBegin(GLenum(myHeldMode));
    for (const HeldVertex &v : myHeld)
    {
        glColor4fv(v.rgba);
        if (normals)
            glNormal3fv(v.normal);
        if (texCoords)
            glTexCoord4fv(v.tex);
        if (planar)
            glVertex2fv(v.pos);
        else
            glVertex3fv(v.pos);
    }
    glEnd();
    glColor4fv(rgba);
    if (normals)
        glNormal3fv(normal);
    if (texCoords)
        glTexCoord4fv(tex);
    myHeld.clear();
}

namespace {
void hv2sv(const short *v) { holdVertex(v[0], v[1], 0, true); }
void hv2iv(const int *v) { holdVertex(float(v[0]), float(v[1]), 0, true); }
void hv3sv(const short *v) { holdVertex(v[0], v[1], v[2]); }
void hv3iv(const int *v) { holdVertex(float(v[0]), float(v[1]), float(v[2])); }
void hv2fv(const float *v) { holdVertex(v[0], v[1], 0, true); }
void hv3fv(const float *v) { holdVertex(v[0], v[1], v[2]); }
void hv2s(short x, short y) { holdVertex(x, y, 0, true); }
void hv2i(int x, int y) { holdVertex(float(x), float(y), 0, true); }
void hv2f(float x, float y) { holdVertex(x, y, 0, true); }
void hv3s(short x, short y, short z) { holdVertex(x, y, z); }
void hv3i(int x, int y, int z) { holdVertex(float(x), float(y), float(z)); }
void hv3f(float x, float y, float z) { holdVertex(x, y, z); }
// Outside glBegin these set the current values the held vertices read
// (behind the renderer's colour calls).
void hc3sv(const short *v) { glColor3sv(v); REforgetCurrentColor(); }
void hc3fv(const float *v) { glColor3fv(v); REforgetCurrentColor(); }
void hc4fv(const float *v) { glColor4fv(v); REforgetCurrentColor(); }
void hn3fv(const float *v) { glNormal3fv(v); }
void ht2fv(const float *v) { glTexCoord2fv(v); }
void ht3fv(const float *v) { glTexCoord3fv(v); }
void ht4fv(const float *v) { glTexCoord4fv(v); }
RE_VertexSink theHoldingSink = {hv2sv, hv2iv, hv3sv, hv3iv, hv2fv, hv3fv,
                                hv2s,  hv2i,  hv2f,  hv3s,  hv3i,  hv3f,
                                hc3sv, hc3fv, hc4fv, hn3fv, ht2fv, ht3fv,
                                ht4fv};
} // namespace

RE_VertexSink *REgetHoldingSink() { return &theHoldingSink; }

void RE_TextBatch::flush()
{
    myPlaced = 0;
    if (theOpenBatch == this)
        theOpenBatch = nullptr;
    if (myVertices.empty())
        return;
    myDraws++;
    {
        QuadState saved;
        saved.apply(myTexture, myVertices[0].rgba, 0);
        glBegin(GL_QUADS);
        for (const Vertex &v : myVertices)
        {
            glColor4fv(v.rgba);
            glTexCoord2f(v.s, v.t);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
    myVertices.clear();
    if (!myBoxes.empty())
        clearCells();
    myBoxes.clear();
    myOpenFrom = 0;
}

void RE_OGLFont::putString(RE_OGLRender *r, const char *text)
{
    myDrewFromAtlas = 0;
    if (!text || !*text || !r)
        return;
    load();
    if (myData)
    {
        const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
        // While a list compiles the glyphs go into it as bitmaps.
        RE_FontAtlas *a = r->isCompiling() ? nullptr : atlas();
        if (a && drawFromAtlas(r, *a, t))
            myDrewFromAtlas = 1;
        if (a)
            myDrawsDirectly = 0;
        if (!myDrewFromAtlas)
        {
            // Glyphs drawn into a list before the texture exists: the
            // list's end prepares the font.
            if (r->isCompiling() && myCache && !myCache->hasAtlas(myData))
                myDrawsDirectly = 1;
            drawBitmaps(r, t);
        }
    }
    r->moveTextPosition(float(getStringWidth(text)));
}
