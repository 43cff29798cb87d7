#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "io/VFS_Archive.h"
#include "util/UT_Diagnostic.h"
#include "io/VFS_Open.h"
#include "util/UT_Env.h"

#include <memory>
#include <GL/gl.h>
#include <istream>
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
    if (count <= 0 || count > 32767 || words < 0 || words > long(theMaxWords) ||
        size_t(words) > size / 2 + 1)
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
    out.bitmap.reserve(size_t(words));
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
            if (long(out.bitmap.size()) >= words)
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
    : myDefaultFace("Helvetica"), myDefaultPoints(10.0f), myChanged(0),
      mySharedBase(0), mySharedValid(0)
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
    if (points <= 0)
        points = myDefaultPoints;
    for (RE_OGLFont *f : myFonts)
        if (f->getPoints() == points && !strcmp(f->getFace(), face))
            return f;
    RE_OGLFont *f = new RE_OGLFont(this, face, points);
    myFonts.push_back(f);
    myChanged = 1;
    return f;
}

void RE_FontCache::setDefault(const char *face, float points)
{
    if (face && face != myDefaultFace.c_str())
        myDefaultFace = face;
    myDefaultPoints = points;
}

int RE_FontCache::haveSharedLists() const
{
    return mySharedValid &&
           mySharedGeneration == REgetSharedContextGeneration();
}

void RE_FontCache::setSharedLists(unsigned base)
{
    mySharedBase = base;
    mySharedValid = 1;
    mySharedGeneration = REgetSharedContextGeneration();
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

// Fonts -------------------------------------------------------------------------

typedef void (*TextRoutine)(RE_OGLRender *, const RE_FontData *, unsigned,
                            const char *);
static TextRoutine theTextRoutine = nullptr;

static void plainText(RE_OGLRender *, const RE_FontData *, unsigned base,
                      const char *text)
{
    glListBase(base);
    glCallLists(GLsizei(strlen(text)), GL_UNSIGNED_BYTE, text);
    glListBase(0);
}

static void spacedText(RE_OGLRender *r, const RE_FontData *data,
                       unsigned base, const char *text)
{
    if (!strchr(text, ' '))
    {
        plainText(r, data, base, text);
        return;
    }
    float x, y, z;
    r->getTextPosition(&x, &y, &z);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
         *p; p++)
    {
        glRasterPos3f(x, y, z);
        if (*p < data->glyphs.size())
        {
            glCallList(base + *p);
            x += data->glyphs[*p].advance;
        }
    }
}

RE_OGLFont::RE_OGLFont(RE_FontCache *cache, const char *face, float points)
    : myFace(face ? face : ""), myPoints(points), myLoaded(0),
      myData(nullptr), myCache(cache), myDescent(0), myPixelSize(0),
      myGlyphCount(0), myListsBuilt(0), myListBase(0), myDrawDirect(0),
      mySubstituted(0)
{
    if (!theTextRoutine)
        theTextRoutine =
            UTgetEnv("KELVO_TEXT_SPACES_FIX") ? spacedText : plainText;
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
    return int(floor(points * ppu / 72.0 + 0.5));
}

void RE_OGLFont::load()
{
    if (myLoaded)
        return;
    myLoaded = 1;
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
    myGlyphCount = myData ? int(myData->glyphs.size()) : 0;
    int minY = 0;
    if (myData)
        for (const RE_Glyph &g : myData->glyphs)
            if (g.yoff < minY)
                minY = g.yoff;
    myDescent = -minY;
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
    int w = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
         *p; p++)
        if (const RE_Glyph *g = glyph(*p))
            w += g->advance;
    return w;
}

static void drawGlyph(const RE_FontData *d, const RE_Glyph &g)
{
    glBitmap(g.width, g.height, -g.xoff, -g.yoff, g.advance, 0,
             reinterpret_cast<const GLubyte *>(d->bitmap.data() + g.offset));
}

void RE_OGLFont::prepare(RE_OGLRender *)
{
    load();
    const unsigned generation = REgetSharedContextGeneration();
    if (myListsBuilt && myListGeneration == generation)
        return;
    myListsBuilt = 1;
    myListGeneration = generation;
    myDrawDirect = 0;
    if (!myData)
        return;
    if (mySubstituted && myCache->haveSharedLists())
    {
        myListBase = myCache->getSharedLists();
        return;
    }
    // Rows are whole 16-bit words: unpack alignment 2.
    GLint align = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    myListBase = glGenLists(GLsizei(myGlyphCount));
    for (int i = 0; i < myGlyphCount; i++)
    {
        glNewList(myListBase + unsigned(i), GL_COMPILE);
        drawGlyph(myData, myData->glyphs[size_t(i)]);
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    if (mySubstituted)
        myCache->setSharedLists(myListBase);
}

void RE_OGLFont::putString(RE_OGLRender *r, const char *text)
{
    if (!text || !*text || !r)
        return;
    // Lists of a closed display's context group would call nothing.
    if (!myListsBuilt || myListGeneration != REgetSharedContextGeneration())
    {
        if (r->isCompiling())
        {
            load();
            myDrawDirect = 1;
        }
        else
            prepare(r);
    }
    float x, y, z;
    r->getTextPosition(&x, &y, &z);
    glRasterPos3f(x, y, z);
    if (myData)
    {
        GLint align = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        if (myDrawDirect)
        {
            for (const unsigned char *p =
                     reinterpret_cast<const unsigned char *>(text);
                 *p; p++)
                if (const RE_Glyph *g = glyph(*p))
                    drawGlyph(myData, *g);
        }
        else
        {
            // Characters without a glyph would call lists outside the
            // font's range: drop them from the text first. A text that has
            // a glyph for every character (the usual one) goes as it is.
            const unsigned char *p =
                reinterpret_cast<const unsigned char *>(text);
            while (*p && *p < myData->glyphs.size())
                p++;
            if (!*p)
                theTextRoutine(r, myData, myListBase, text);
            else
            {
                std::string kept;
                for (p = reinterpret_cast<const unsigned char *>(text); *p; p++)
                    if (*p < myData->glyphs.size())
                        kept.push_back(char(*p));
                theTextRoutine(r, myData, myListBase, kept.c_str());
            }
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    }
    r->moveTextPosition(float(getStringWidth(text)));
}
