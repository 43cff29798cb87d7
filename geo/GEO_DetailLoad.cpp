// Reading geometry files: the text form and the two binary forms.
//
// The whole file is read into memory first, so that every count in it can
// be checked against the bytes that are left before anything is reserved,
// and the detail's former contents are set aside in a scratch detail while
// it is read, to be put back when the file cannot be read: a failed load
// leaves the detail as it was.
#include "geo/GB_ElementWalk.h"
#include "geo/GB_Pool.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PartRender.h"
#include "geo/GEO_PrimPart.h"

#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "sys/SYS_File.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A detail that holds the former contents of another while that one reads
// a file; the contents go back, or are destroyed with it. Primitives it
// makes come from the other detail's factory.
class GEO_ScratchDetail : public GEO_Detail {
public:
    explicit GEO_ScratchDetail(GEO_Detail &real) : myReal(real) {}
    ~GEO_ScratchDetail() override { clear(); }

    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        GEO_Primitive *p = myReal.newPrimitive(typeId);
        if (p) {
            p->setParent(this);
            // It may hear aboutToDelete here if any of the other's may.
            if (myReal.primitivesMayHear())
                countPrimitiveMayHear();
            // The primitive groups come later in the file: no words yet.
            p->sizeMask(unsigned(primitiveGroups().maskWordCount()), 0);
        }
        return p;
    }

private:
    GEO_Detail &myReal;
};

namespace {

// Value blocks one load may allocate in all.
const int64_t theLoadBudget = int64_t(1) << 30;

bool parseHeaderLine(const std::string &line, const char *const *keys, int n, int *out)
{
    std::istringstream ls(line);
    std::string word;
    for (int i = 0; i < n; i++) {
        if (!GBreadWord(ls, word, 64) || word != keys[i] || !GBreadInt(ls, out[i]))
            return false;
    }
    return true;
}

// GEO_Point::decodeBinary without a key, inline for the loop over millions
// of points: four big-endian floats, the weight kept above its least.
inline void decodePlainPosition(GEO_Point &pt, const unsigned char *b)
{
    float v[4];
    for (int f = 0; f < 4; f++)
        v[f] = GBfloatFromBits(UTgetBigEndian32(b + 4 * f));
    if (v[3] < 1e-5f)
        v[3] = GEO_Point::smallestLoadedWeight();
    pt.getPos().assign(v[0], v[1], v[2], v[3]);
}

// The render block a particle system keeps.
GEO_PartRender *partRenderOf(GEO_Primitive *p)
{
    auto *part = dynamic_cast<GEO_PrimPart *>(p);
    return part ? &part->getRenderAttribs() : nullptr;
}

} // namespace

int
GEO_Detail::load(const char *fileName)
{
    return load(fileName, VFS_Access::trusted());
}

int
GEO_Detail::load(const char *fileName, const VFS_Access &access, UT_Interrupt *interrupt)
{
    if (!fileName)
        return -1;
    // The door looks on the geometry search path, the disk and the archive
    // at the caller's trust, and opens only regular files.
    std::string why;
    std::unique_ptr<std::istream> s =
        vfsOpenRead(fileName, VFS_Purpose::GEOMETRY, access, &why);
    if (!s) {
        // A name that is there but refused says why; a missing one is
        // reported by the caller as it always was.
        if (!why.empty() && SYSexists(fileName))
            UTaddCommonError(UT_ERR_TEXT, why.c_str());
        return -1;
    }
    // The reader polls the interrupt as it goes, inside an operation of
    // its own; a stop fails the load as a bad file does (the detail keeps
    // what it held), and the caller's tracker of stops tells why.
    if (interrupt && !interrupt->opStart("Reading geometry")) {
        interrupt->opEnd();
        return -1;
    }
    struct Polled {
        GB_Detail &detail;
        UT_Interrupt *interrupt;
        Polled(GB_Detail &d, UT_Interrupt *i) : detail(d), interrupt(i)
        {
            detail.setLoadInterrupt(i);
        }
        ~Polled()
        {
            detail.setLoadInterrupt(nullptr);
            if (interrupt)
                interrupt->opEnd();
        }
    } polled(*this, interrupt);
    // The door's streams never throw; a caller's stream could.
    try {
        return load(*s);
    } catch (const std::exception &) {
        return -1;
    }
}

int
GEO_Detail::load(std::istream &is)
{
    if (!is)
        return -1;
    std::streampos start = is.tellg();
    // The bytes of the file, from where the stream stands, in a buffer kept
    // per thread from one load to the next (fresh memory costs a page fault
    // per page). A load takes the kept buffer for its time, so a load made
    // while another runs reads into a buffer of its own.
    thread_local std::vector<char> kept;
    struct Taken {
        std::vector<char> buffer;
        Taken() { buffer.swap(kept); }
        ~Taken()
        {
            // A very large file does not keep its memory after the load.
            if (buffer.size() <= (size_t(64) << 20))
                kept.swap(buffer);
        }
    } taken;
    std::vector<char> &buffer = taken.buffer;
    size_t size = 0;
    auto room = [&](size_t n) {
        if (buffer.size() < n)
            buffer.resize(n);
    };
    if (start != std::streampos(-1)) {
        // A stream that can seek tells its size, so the bytes are read in
        // one go.
        is.seekg(0, std::ios::end);
        std::streampos end = is.tellg();
        is.seekg(start);
        if (end != std::streampos(-1) && end > start) {
            int64_t n = int64_t(end - start);
            if (n > theMaxFileBytes)
                return -1;
            room(size_t(n));
            std::streamsize got = is.rdbuf()->sgetn(buffer.data(), std::streamsize(n));
            size = size_t(got > 0 ? got : 0);
        }
        is.clear();
    }
    // Whatever the stream holds beyond that (all of it, when it cannot seek).
    for (;;) {
        char chunk[1 << 14];
        std::streamsize got = is.rdbuf()->sgetn(chunk, sizeof(chunk));
        if (got <= 0)
            break;
        if (int64_t(size) + got > theMaxFileBytes)
            return -1;
        if (buffer.size() < size + size_t(got))
            buffer.resize(std::max(size + size_t(got), buffer.size() * 2));
        std::memcpy(buffer.data() + size, chunk, size_t(got));
        size += size_t(got);
    }
    GB_MemBuf mb(buffer.data(), size);
    std::istream in(&mb);
    int form = readMagic(in);
    int result = -1;
    if (form >= 0 && holdsNothing()) {
        // A detail that holds nothing, as one whose elements were stashed
        // for the reader to take back, has nothing to put back: the file is
        // read straight into it, and a failed load empties it again.
        myLoadBudget = theLoadBudget;
        try {
            result = loadBody(in, form);
        } catch (...) {
            myLoadBudget = -1;
            emptyAfterFailedLoad();
            throw;
        }
        myLoadBudget = -1;
        if (result < 0)
            emptyAfterFailedLoad();
        else
            contentsReplacedByLoad();
    } else if (form >= 0) {
        // The former contents wait in a scratch detail while the file is
        // read into this detail itself, so the primitives are made knowing
        // their detail (a walk over millions of primitives afterwards to
        // tell them is a walk through memory); a failed load puts the
        // former contents back.
        GEO_ScratchDetail former(*this);
        swapContents(former);
        // Empty lists keep their blocks here: their memory is already
        // mapped.
        if (!former.pointList().array().count())
            former.pointList().array().swap(pointList().array());
        if (!former.primitiveList().array().count())
            former.primitiveList().array().swap(primitiveList().array());
        myLoadBudget = theLoadBudget;
        try {
            result = loadBody(in, form);
        } catch (...) {
            // Memory running out halfway leaves the detail as it was too.
            myLoadBudget = -1;
            swapContents(former);
            throw;
        }
        myLoadBudget = -1;
        if (result < 0)
            swapContents(former);
        else
            contentsReplacedByLoad();
    }
    // Leave the caller's stream just past what was read, when it can seek.
    is.clear();
    if (start != std::streampos(-1))
        is.seekg(start + std::streamoff(mb.consumed()));
    return result;
}

bool
GEO_Detail::holdsNothing() const
{
    return !numPoints() && !numPrimitives() && !pointGroups().head() &&
           !primitiveGroups().head() && !myPointAttribs.head() && !myVertexAttribs.head() &&
           !myPrimAttribs.head() && !myDetailAttribs.head() && !myDetailAttribs.getData().data() &&
           !myMetaCache;
}

void
GEO_Detail::emptyAfterFailedLoad()
{
    // What the reader made goes; the stash keeps what it was not asked for.
    GEO_Detail::clear();
    myPointAttribs.clearAttributes();
    myVertexAttribs.clearAttributes();
    myPrimAttribs.clearAttributes();
    pointGroups().setMaskWords(0);
    primitiveGroups().setMaskWords(0);
    recountPrimitiveKinds();
}

int
GEO_Detail::readVertex(std::istream &is, GB_Vertex &v, int binary)
{
    if (GB_Detail::readVertex(is, v, binary) < 0)
        return -1;
    if (!myVertexAttribs.head())
        return 0;
    return myVertexAttribs.loadValues(is, static_cast<GEO_Vertex &>(v).getData(), binary);
}

int
GEO_Detail::readVertices(std::istream &is, GEO_Vertex *v, unsigned count, int binary)
{
    // Point numbers are 16 bits wide while there are fewer than 65536
    // points, 32 bits otherwise.
    const unsigned n = numPoints();
    const size_t width = n < 65536 ? 2 : 4;
    GB_MemBuf *mb = binary && !myVertexAttribs.head() ? GBmemBufOf(is) : nullptr;
    if (!mb || int64_t(count) > mb->left() / int64_t(width)) {
        for (unsigned i = 0; i < count; i++)
            if (readVertex(is, v[i], binary) < 0)
                return -1;
        return 0;
    }
    return readVertices(*mb, v, count);
}

int
GEO_Detail::readVertices(GB_MemBuf &mb, GEO_Vertex *v, unsigned count)
{
    const unsigned n = numPoints();
    const size_t width = n < 65536 ? 2 : 4;
    if (int64_t(count) > mb.left() / int64_t(width))
        return -1;
    void *const *pts = pointList().array().data();
    const unsigned char *b = mb.next();
    // A bad reference fails the record where it stands, as a reference
    // read one at a time does.
    if (width == 2) {
        for (unsigned i = 0; i < count; i++, b += 2) {
            const unsigned index = (unsigned(b[0]) << 8) | b[1];
            if (index >= n) {
                mb.skip(size_t(i + 1) * 2);
                return -1;
            }
            v[i].setBasePt(static_cast<GB_Element *>(pts[index]));
        }
    } else {
        for (unsigned i = 0; i < count; i++, b += 4) {
            const unsigned index = UTgetBigEndian32(b);
            if (index >= n) {
                mb.skip(size_t(i + 1) * 4);
                return -1;
            }
            v[i].setBasePt(static_cast<GB_Element *>(pts[index]));
        }
    }
    mb.skip(size_t(count) * width);
    return 0;
}

int
GEO_Detail::loadPrimitiveRun(unsigned type, int n, std::istream &is, int binary)
{
    // A run of polygons without vertex or primitive values held in memory
    // is read in one pass: each record is decoded where it lies, with no
    // stream read per field. Other types keep their own reader.
    GB_MemBuf *mb = binary && !myVertexAttribs.head() && !myPrimAttribs.head() &&
                            !primitiveGroups().maskWordCount()
                        ? GBmemBufOf(is)
                        : nullptr;
    if (!mb)
        return GB_Detail::loadPrimitiveRun(type, n, is, binary);
    for (int r = 0; r < n; r++) {
        if (loadStopped())
            return -1;
        // The factory takes stashed primitives from the end of the stash.
        if (myStashedPrims.count())
            GBaskAhead(myStashedPrims.data(), myStashedPrims.count(),
                       myStashedPrims.count() - 1 - theGBwalkAhead);
        // What appendPrimitive does, for a detail without primitive values
        // or groups: the new primitive is numbered and appended (its list
        // counts the change, as ever).
        GEO_Primitive *p = newPrimitive(type);
        // A type the factory does not make: no primitive and no bytes for
        // any record of the run.
        if (!p)
            return 0;
        if (myPrimAttribs.getAllocSize() > 0)
            myPrimAttribs.fillDefaults(p->getData(), 1);
        UT_PtrArray &prims = primitiveList().array();
        p->setNum(int(prims.count()));
        prims.append(p);
        GEO_Face *f = p->castToPlainRecordFace();
        const int ok = f ? f->loadPlainBinary(is, *mb) : p->load(is, binary);
        if (ok < 0)
            return -1;
    }
    return 0;
}

int
GEO_Detail::loadPointAscii(std::istream &is, GEO_Point &pt)
{
    if (pt.loadAscii(is) < 0)
        return -1;
    if (myPointAttribs.head() && myPointAttribs.loadValues(is, pt.getData(), 0) < 0)
        return -1;
    return 0;
}

int
GEO_Detail::loadPointBinary(std::istream &is, GEO_Point &pt, unsigned char *key)
{
    // A position held in memory is decoded where it lies.
    if (GB_MemBuf *mb = GBmemBufOf(is)) {
        const unsigned char *b = GBtake(is, *mb, 16);
        if (!b)
            return -1;
        pt.decodeBinary(b, key);
    } else if (pt.loadBinary(is, key) < 0) {
        return -1;
    }
    if (myPointAttribs.head() && myPointAttribs.loadValues(is, pt.getData(), 1) < 0)
        return -1;
    return 0;
}

int
GEO_Detail::loadBody(std::istream &is, int form)
{
    int binary = form != 0;
    // Version.
    if (!binary) {
        // The rest of the magic word, then the rest of the line.
        while (GBpeek(is) != EOF && !GBisSpace(GBpeek(is)))
            GBget(is);
        std::string line;
        if (!GBreadLine(is, line, 8190))
            return -1;
    } else if (GBpeek(is) == 'V') {
        GBget(is);
        int32_t version;
        if (!GBreadI32(is, version))
            return -1;
    }
    if (!is)
        return -1;
    // This level's contents only (the former ones are set aside already):
    // what a library above keeps beside them, such as a selection, is its
    // own to keep.
    GEO_Detail::clear();
    // No groups are left, so no element needs membership words (a list
    // that once had groups keeps its word count otherwise).
    pointGroups().setMaskWords(0);
    primitiveGroups().setMaskWords(0);

    // Header.
    int h[8];
    if (binary) {
        int32_t v[8];
        if (!GBreadI32s(is, v, 8))
            return -1;
        for (int i = 0; i < 8; i++)
            h[i] = v[i];
    } else {
        static const char *const l1[] = {"NPoints", "NPrims"};
        static const char *const l2[] = {"NPointGroups", "NPrimGroups"};
        static const char *const l3[] = {"NPointAttrib", "NVertexAttrib", "NPrimAttrib",
                                         "NAttrib"};
        std::string line;
        if (!GBreadLine(is, line, 8190) || !parseHeaderLine(line, l1, 2, h) ||
            !GBreadLine(is, line, 8190) || !parseHeaderLine(line, l2, 2, h + 2) ||
            !GBreadLine(is, line, 8190) || !parseHeaderLine(line, l3, 4, h + 4))
            return -1;
    }
    int nPoints = h[0], nPrims = h[1], nPtGroups = h[2], nPrimGroups = h[3];
    int nPtAttr = h[4], nVtxAttr = h[5], nPrimAttr = h[6], nAttr = h[7];
    // Negative point and primitive counts fail; a negative count of groups
    // or attributes reads none.
    if (nPoints < 0 || nPrims < 0)
        return -1;
    for (int i = 0; i < 8; i++)
        if (h[i] > theMaxElements)
            return -1;
    nPtGroups = std::max(nPtGroups, 0);
    nPrimGroups = std::max(nPrimGroups, 0);

    if (nPtAttr > 0 && !myPointAttribs.load(is, nPtAttr, binary))
        return -1;

    // Points.
    if (!GBcanHold(is, nPoints, binary ? 16 : 8))
        return -1;
    int ptSize = myPointAttribs.getAllocSize();
    if (!spendLoadBudget(int64_t(nPoints) * (ptSize + int64_t(sizeof(GEO_Point)))))
        return -1;
    UT_PtrArray &pts = pointList().array();
    GBreuseListBlock(pts, unsigned(nPoints));
    if (pts.capacity() < unsigned(nPoints))
        pts.resize(unsigned(nPoints));
    UT_PtrArray &stash = myLoadStash ? *myLoadStash : myStashedPoints;
    // New points are built in blocks sized by the count checked above.
    GB_PoolBuildScope build(unsigned(nPoints) > stash.count() ? unsigned(nPoints) - stash.count()
                                                              : 0u);
    unsigned char key = GEOscrambleStart();
    unsigned char *keyp = form == 2 ? &key : nullptr;
    GB_MemBuf *mb = binary && !myPointAttribs.head() ? GBmemBufOf(is) : nullptr;
    if (mb) {
        // Positions without values: 16 bytes a point (the check above saw
        // them all in memory), decoded where they lie. The point groups
        // come later in the file, so a point has no membership words yet.
        const unsigned char *b = mb->next();
        const bool words = pointGroups().maskWordCount() != 0;
        auto place = [&](GEO_Point *pt) {
            if (words) {
                insertPoint(pt);
            } else {
                pt->setNum(int(pts.count()));
                pts.append(pt);
            }
            pt->decodeBinary(b, keyp);
        };
        int i = 0;
        for (; i < nPoints && stash.count(); i++, b += 16) {
            if (loadStopped())
                return -1;
            // Stashed points are taken from the end: their memory is asked
            // for a few points early (past the front the index wraps and
            // nothing is asked).
            GBaskAhead(stash.data(), stash.count(), stash.count() - 1 - theGBwalkAhead);
            GEO_Point *pt = static_cast<GEO_Point *>(stash.removeLast());
            if (pt) {
                pt->freeData();
                pt->sizeMask(0, 0);
            } else {
                pt = new GEO_Point;
            }
            place(pt);
        }
        // The stash is empty now: the rest are new points, the plain form
        // decoded inline.
        for (; i < nPoints && !words && !keyp; i++, b += 16) {
            if (loadStopped())
                return -1;
            GEO_Point *pt = new GEO_Point;
            pt->setNum(int(pts.count()));
            pts.append(pt);
            decodePlainPosition(*pt, b);
        }
        for (; i < nPoints; i++, b += 16) {
            if (loadStopped())
                return -1;
            place(new GEO_Point);
        }
        mb->skip(size_t(nPoints) * 16);
    }
    for (int i = mb ? nPoints : 0; i < nPoints; i++) {
        if (loadStopped())
            return -1;
        GEO_Point *pt = static_cast<GEO_Point *>(stash.removeLast());
        if (!pt)
            pt = new GEO_Point;
        else
            pt->setPos(UT_Vector4(0, 0, 0, 1));
        if (ptSize > 0)
            myPointAttribs.fillDefaults(pt->getData(), 1);
        else
            pt->freeData();
        insertPoint(pt);
        if ((binary ? loadPointBinary(is, *pt, keyp) : loadPointAscii(is, *pt)) < 0)
            return -1;
    }

    if (nVtxAttr > 0 && !myVertexAttribs.load(is, nVtxAttr, binary))
        return -1;
    if (nPrimAttr > 0 && !myPrimAttribs.load(is, nPrimAttr, binary))
        return -1;
    if (!spendLoadBudget(int64_t(nPrims) * myPrimAttribs.getAllocSize()))
        return -1;
    if (loadPrimitives(nPrims, is, binary) < 0)
        return -1;

    if (nAttr > 0) {
        if (!myDetailAttribs.load(is, nAttr, binary))
            return -1;
        myDetailAttribs.fillDefaults(myDetailAttribs.getData(), 1);
        if (myDetailAttribs.loadValues(is, myDetailAttribs.getData(), binary) < 0)
            return -1;
        if (!binary)
            GBskipLine(is, 8192);
    }
    // Every element carries one membership word per 32 groups of its list.
    const int64_t groupWords = int64_t(numPoints()) * ((int64_t(nPtGroups) + 31) / 32) +
                               int64_t(numPrimitives()) * ((int64_t(nPrimGroups) + 31) / 32);
    if (!spendLoadBudget(groupWords * 4) || loadStopped(4096))
        return -1;
    if (loadGroups(is, nPtGroups, nPrimGroups, binary) < 0)
        return -1;
    if (!loadExtra(is, binary))
        return -1;
    myPointAttribs.fixIndexAttributes();
    myVertexAttribs.fixIndexAttributes();
    myPrimAttribs.fixIndexAttributes();
    return 0;
}

int
GEO_Detail::loadExtra(std::istream &is, int binary)
{
    if (!binary) {
        std::string word;
        if (!GBreadWord(is, word, 8191) || word != "beginExtra")
            return 0;
        for (;;) {
            if (!GBreadWord(is, word, 8191))
                return 0;
            if (word == "endExtra")
                return is ? 1 : 0;
            if (word == "prender") {
                int index;
                if (!GBreadInt(is, index) || index < 0 || unsigned(index) >= numPrimitives())
                    return 0;
                GEO_Primitive *p = primitive(unsigned(index));
                GEO_PartRender *r = p->getTypeId() == GEOPRIMPART ? partRenderOf(p) : nullptr;
                if (!r || !r->load(is, 0))
                    return 0;
            } else {
                GBskipLine(is, 8192);
            }
            if (!is)
                return 0;
        }
    }
    uint8_t b;
    if (!GBreadU8(is, b) || b != 0)
        return 0;
    for (;;) {
        if (!GBreadU8(is, b))
            return 0;
        if (b == 0xFF)
            return is ? 1 : 0;
        if (b != 0x80)
            return 0;
        int32_t length;
        int16_t classId, code;
        if (!GBreadI32(is, length) || !GBreadI16(is, classId) || !GBreadI16(is, code))
            return 0;
        if (length < 8 || classId != 1 || !GBcanHold(is, length - 8, 1))
            return 0;
        std::string body(size_t(length - 8), '\0');
        if (length > 8 && !GBreadBytes(is, &body[0], body.size()))
            return 0;
        if (code != 1)
            continue;
        GB_MemBuf mb(body.data(), body.size());
        std::istream bs(&mb);
        int32_t index;
        if (!GBreadI32(bs, index) || index < 0 || unsigned(index) >= numPrimitives())
            return 0;
        GEO_Primitive *p = primitive(unsigned(index));
        GEO_PartRender *r = p->getTypeId() == GEOPRIMPART ? partRenderOf(p) : nullptr;
        if (!r || !r->load(bs, 1))
            return 0;
    }
}

int
GEO_PartRender::load(std::istream &is, int binary)
{
    if (binary) {
        int32_t f, t;
        float a, b;
        if (!GBreadI32(is, f) || !GBreadF32(is, a) || !GBreadF32(is, b) || !GBreadI32(is, t))
            return 0;
        const unsigned both = GEO_PART_FLAG_FIRST | GEO_PART_FLAG_SECOND;
        flags = (flags & ~both) | (unsigned(f) & both);
        size = a;
        blur = b;
        type = t;
        return is ? 1 : 0;
    }
    std::string line;
    if (!GBreadLine(is, line, 1023))
        return 0;
    std::istringstream ls(line);
    std::string word, value;
    if (!GBreadWord(ls, word, 1023) || word[0] != '{')
        return 0;
    for (;;) {
        if (!GBreadWord(ls, word, 1023) || word[0] == '}')
            break;
        if (!GBreadWord(ls, value, 1023) || value[0] == '}')
            break;
        char k = word.size() > 1 ? word[1] : 0;
        char v1 = value.size() > 1 ? value[1] : 0;
        switch (k) {
        case 'i':
            size = float(std::strtod(value.c_str(), nullptr));
            break;
        case 't':
            blur = float(std::strtod(value.c_str(), nullptr));
            break;
        case 'l':
            flags = v1 == 'n' ? (flags | GEO_PART_FLAG_FIRST) : (flags & ~GEO_PART_FLAG_FIRST);
            break;
        case 'n':
            flags = v1 == 'n' ? (flags | GEO_PART_FLAG_SECOND) : (flags & ~GEO_PART_FLAG_SECOND);
            break;
        case 'y': {
            std::string p = value.substr(0, 2);
            type = p == "sp"   ? GEO_PART_SHAPE_SPHERE
                   : p == "li" ? GEO_PART_SHAPE_LINE
                   : p == "tu" ? GEO_PART_SHAPE_TUBE
                   : p == "ca" ? GEO_PART_SHAPE_CAPPED
                   : p == "ro" ? GEO_PART_SHAPE_ROUNDED
                               : GEO_PART_SHAPE_UNKNOWN;
            break;
        }
        default:
            break;
        }
    }
    return is ? 1 : 0;
}
