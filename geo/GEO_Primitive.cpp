/*
 * Translates type names and identifiers, turns unit parameters into refinement parameters, and
 * gives primitives default behaviour for a type to override. The default evaluators answer 0 with
 * zeroed results, and the interior-point calls go through the virtual evaluators, so overriding
 * those changes both. Copying from another primitive runs the type's own virtual copy first, then
 * copyAttributes. The list walks filter by type mask and step from a primitive's own number.
 * Points and edges load from ASCII or binary, and a scrambled run of points shares one key that
 * each decoded point advances.
 */
#include "geo/GEO_Primitive.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"

#include <cmath>
#include <cstring>
#include <istream>

namespace {

struct TypeName {
    // The lookup compares this first character with an upper-cased initial, so each name in the
    // table must begin with a capital.
    const char *name;
    unsigned id;
};

// In lookup order within each initial.
const TypeName theTypes[] = {
    {"BezierCurve", GEOPRIMBEZCURVE}, {"BezierMesh", GEOPRIMBEZSURF},
    {"Circle", GEOPRIMCIRCLE},        {"Mesh", GEOPRIMMESH},
    {"MetaBall", GEOPRIMMETABALL},    {"MetaSQuad", GEOPRIMMETASQUAD},
    {"MetaLine", GEOPRIMMETALINE},    {"MetaBezier", GEOPRIMMETABEZ},
    {"MetaTriangle", GEOPRIMMETATRI}, {"NURBCurve", GEOPRIMNURBCURVE},
    {"NURBMesh", GEOPRIMNURBSURF},    {"Poly", GEOPRIMPOLY},
    {"Part", GEOPRIMPART},            {"Sphere", GEOPRIMSPHERE},
    {"Tube", GEOPRIMTUBE},            {"TriFan", GEOPRIMTRIFAN},
    {"TriStrip", GEOPRIMTRISTRIP},
};

int upper(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int equalNoCase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (upper((unsigned char)*a) != upper((unsigned char)*b))
            return 0;
    // Equal only when both strings end together: Poly against PolyX stops at a terminator and an
    // X, and fails.
    return *a == *b;
}

} // namespace

unsigned
GEOprimTypeId(const char *name)
{
    if (!name || !*name)
        return 0;
    int initial = upper((unsigned char)name[0]);
    for (const TypeName &t : theTypes)
        if (t.name[0] == initial && equalNoCase(name, t.name))
            return t.id;
    return 0;
}

const char *
GEOprimTypeName(unsigned id)
{
    // The whole value is compared, so a mask of several types such as GEOPRIMCURVES gives null.
    for (const TypeName &t : theTypes)
        if (t.id == id)
            return t.name;
    return nullptr;
}

void
GEOunitToRealSequence(float length, const float *unit, float *real, int n)
{
    // extra counts the vertices inserted so far; prev is the last parameter before any shifting,
    // negative until there is one.
    float extra = 0, prev = -1;
    for (int k = 0; k < n; k++) {
        if (unit[k] < 0)
            continue;
        float x = length * unit[k];
        float out = x;
        // When the previous parameter split this same span, the new one is measured within the
        // piece that remains. With length 1 and units 0.25 and 0.5, the second gives 0 + 0.25 /
        // 0.75 = 0.333, and the one inserted vertex makes it 1.333.
        if (prev >= 0 && prev != std::floor(prev) && x != std::floor(x) &&
            std::ceil(prev) == std::ceil(x))
            out = std::floor(x) + (x - prev) / (std::ceil(prev) - prev);
        out += extra;
        real[k] = out;
        // A whole result lies on an existing vertex and inserts none. After 0.25, a second 0.25
        // gives 0 + 1 = 1, the vertex just made, so extra stays 1.
        if (out != std::floor(out) && (x != prev || prev < 0))
            extra += 1;
        prev = x;
    }
}

// ---------------------------------------------------------------------------
// GEO_Primitive

GEO_Primitive::GEO_Primitive(GEO_Detail *owner) : GB_Primitive(owner) {}

GEO_Detail *
GEO_Primitive::getDetail() const
{
    return static_cast<GEO_Detail *>(getParent());
}

GEO_Primitive *
GEO_Primitive::copy(int) const
{
    GEO_Detail *d = getDetail();
    // The new primitive joins the same detail. Only attribute values are carried over here, not
    // points or vertices, and a failed append gives null.
    GEO_Primitive *p = d->appendPrimitive(getTypeId(), nullptr, nullptr, -1);
    if (p)
        p->copyAttributes(*this);
    return p;
}

void
GEO_Primitive::realToUnitPair(float u, float v, float &uu, float &vv) const
{
    uu = u < 0 ? 0 : (u > 1 ? 1 : u);
    vv = v < 0 ? 0 : (v > 1 ? 1 : v);
}

int
GEO_Primitive::evaluate(UT_Vector4 &pos, float, float, int, int) const
{
    // The weight is zero as well, so a caller must test the returned 0 before dividing by w.
    pos.assign(0, 0, 0, 0);
    return 0;
}

int
GEO_Primitive::evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                                      const GB_AttribOffsetList &list, float, float, int,
                                      int) const
{
    pos.assign(0, 0, 0, 0);
    values.setFloats(0.0f, list);
    return 0;
}

int
GEO_Primitive::evaluateNormal(UT_Vector3 &n, float, float) const
{
    n.assign(0, 0, 0);
    return 0;
}

int
GEO_Primitive::evaluateInteriorPoint(UT_Vector4 &pos, float u, float v) const
{
    return evaluate(pos, u, v, 0, 0);
}

int
GEO_Primitive::evaluateInteriorPointWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                                                   const GB_AttribOffsetList &list, float u,
                                                   float v) const
{
    return evaluateWithAttributes(pos, values, list, u, v, 0, 0);
}

int
GEO_Primitive::getParameterCell(float, float, float &uMin, float &uMax, float &vMin,
                                float &vMax) const
{
    // By default the whole unit square is one cell, whatever parameters are asked for.
    uMin = 0;
    uMax = 1;
    vMin = 0;
    vMax = 1;
    return 1;
}

float
GEO_Primitive::parametricDistance(float ua, float va, float ub, float vb) const
{
    float du = ua - ub, dv = va - vb;
    return std::sqrt(du * du + dv * dv);
}

void
GEO_Primitive::copyAttributes(const GEO_Primitive &src)
{
    int a = src.getDetail()->primitiveAttribs().getDataSize();
    int b = getDetail()->primitiveAttribs().getDataSize();
    // The two details may hold attributes of different total size, so only the common leading part
    // is copied: 12 against 8 copies 8. It goes by position, not by name, so both layouts must
    // agree that far.
    int n = a < b ? a : b;
    // A source without values leaves the destination as it is, and the writable block is not made
    // for nothing.
    if (n > 0 && src.hasValues())
        getData().copy(src.getData(), n);
}

void
GEO_Primitive::copyFrom(const GEO_Primitive &src, int pointMapOffset)
{
    copyPrimitive(src, pointMapOffset);
    copyAttributes(src);
}

void
GEO_Primitive::copyFromOffset(const GEO_Primitive &src, int pointOffset)
{
    copyPrimitiveOffset(src, pointOffset);
    copyAttributes(src);
}

// ---------------------------------------------------------------------------
// GEO_PrimList

GEO_Primitive *
GEO_PrimList::head(unsigned mask) const
{
    // One shared bit is enough to match; a mask of 0 matches nothing.
    for (unsigned i = 0; i < entries(); i++)
        if ((*this)(i)->getTypeId() & mask)
            return (*this)(i);
    return nullptr;
}

GEO_Primitive *
GEO_PrimList::tail(unsigned mask) const
{
    // The test comes before the decrement, so the body sees a valid index and an empty list never
    // enters it.
    for (unsigned i = entries(); i-- > 0;)
        if ((*this)(i)->getTypeId() & mask)
            return (*this)(i);
    return nullptr;
}

GEO_Primitive *
GEO_PrimList::next(const GEO_Primitive *prim, unsigned mask) const
{
    if (!prim)
        return nullptr;
    // This relies on getNum() being the primitive's index in this list.
    for (unsigned i = unsigned(prim->getNum()) + 1; i < entries(); i++)
        if ((*this)(i)->getTypeId() & mask)
            return (*this)(i);
    return nullptr;
}

GEO_Primitive *
GEO_PrimList::prev(const GEO_Primitive *prim, unsigned mask) const
{
    if (!prim)
        return nullptr;
    // Signed, so that the step back from primitive 0 gives -1 and ends the walk.
    int i = prim->getNum() - 1;
    // A number past the end starts from the last entry: with 5 entries and number 9, i drops from
    // 8 to 4.
    if (i >= int(entries()))
        i = int(entries()) - 1;
    for (; i >= 0; i--)
        if ((*this)(unsigned(i))->getTypeId() & mask)
            return (*this)(unsigned(i));
    return nullptr;
}

// ---------------------------------------------------------------------------
// GEO_Vertex, GEO_Point, GEO_Edge

void
GEO_Vertex::initValues(const GEO_Detail &gdp)
{
    const GEO_VertexAttribDict &d = gdp.vertexAttribs();
    // Leaving before getData() means no value block is made when there are no vertex attributes.
    if (!d.getAllocSize())
        return;
    GB_AttributeData &values = getData();
    values.reallocate(d.getAllocSize());
    d.initValues(values);
}

const GEO_Vertex &
GEO_Vertex::none()
{
    static const GEO_Vertex theNone;
    return theNone;
}

GEO_Vertex &
GEO_Vertex::spare()
{
    // Per-thread state, not scratch: the writable answer for a vertex that
    // does not exist. Emptied on every hand-out (its record freed, no
    // point), so nothing one caller left in it is seen by the next.
    static thread_local GEO_Vertex theSpare;
    theSpare.release();
    theSpare.setPt(nullptr);
    return theSpare;
}

namespace {

// The float nearest to 1e-5; smaller weights are raised to it.
const uint32_t theMinWeightBits = 0x3727C5ACu;

// The constants of the scrambled binary positions.
const unsigned theScrambleStart = 0x5A;
const unsigned theScrambleMul = 0x6D;
const unsigned theScrambleAdd = 0x3B;

void fixWeight(UT_Vector4 &p)
{
    // Zero and negative weights are raised too, which keeps them out of later divisions by w.
    if (p.w() < 1e-5f)
        p.w() = GEO_Point::smallestLoadedWeight();
}

} // namespace

int
GEO_Point::loadAscii(std::istream &is)
{
    float v[4];
    // All four numbers are read before myPos changes, so a short record leaves the point as it
    // was.
    for (float &f : v)
        if (!GBreadFloat(is, f))
            return -1;
    myPos.assign(v[0], v[1], v[2], v[3]);
    fixWeight(myPos);
    return 0;
}

int
GEO_Point::loadBinary(std::istream &is, unsigned char *key)
{
    unsigned char b[16];
    // A failed read changes neither the point nor the key.
    if (!GBreadBytes(is, b, 16))
        return -1;
    decodeBinary(b, key);
    return 0;
}

void
GEO_Point::decodeBinary(const unsigned char *bytes, unsigned char *key)
{
    unsigned char b[16];
    // Decoding works on a copy, so the caller's bytes stay as stored.
    std::memcpy(b, bytes, 16);
    if (key) {
        // Floats w, z, y, x in turn, each in its stored byte order.
        unsigned k = *key;
        for (int f = 3; f >= 0; f--) {
            for (int j = 0; j < 4; j++) {
                // The next key comes from the decoded byte, not the stored one. With key 0x5A, a
                // stored 0x5A decodes to 0 and the next key is 0x3B. The key carries on into the
                // next point, so points must be decoded in the order they were written.
                unsigned c = b[4 * f + j] ^ k;
                b[4 * f + j] = (unsigned char)c;
                k = (c * theScrambleMul + theScrambleAdd) & 0xFFu;
            }
        }
        *key = (unsigned char)k;
    }
    float v[4];
    for (int f = 0; f < 4; f++) {
        // The most significant byte comes first on every platform: 3F 80 00 00 gives 1.0.
        const unsigned char *p = b + 4 * f;
        v[f] = GBfloatFromBits((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                               (uint32_t(p[2]) << 8) | p[3]);
    }
    myPos.assign(v[0], v[1], v[2], v[3]);
    fixWeight(myPos);
}

float
GEO_Point::smallestLoadedWeight()
{
    return GBfloatFromBits(theMinWeightBits);
}

unsigned char
GEOscrambleStart()
{
    return (unsigned char)theScrambleStart;
}

int
GEO_Edge::load(std::istream &is, const GEO_Detail &gdp, int binary, int strict)
{
    int i0, i1;
    if (binary) {
        int32_t a, b;
        if (!GBreadI32(is, a) || !GBreadI32(is, b))
            return -1;
        i0 = a;
        i1 = b;
    } else {
        // Each number follows one character that is consumed but not checked, and one more closes
        // the record, as in (3,4).
        if (GBskipSpace(is) == EOF || GBget(is) == EOF || !GBreadInt(is, i0) ||
            GBskipSpace(is) == EOF || GBget(is) == EOF || !GBreadInt(is, i1) ||
            GBskipSpace(is) == EOF || GBget(is) == EOF)
            return -1;
    }
    // Strictly, a number past the point list makes the record bad.
    if (strict && ((i0 >= 0 && unsigned(i0) >= gdp.numPoints()) ||
                   (i1 >= 0 && unsigned(i1) >= gdp.numPoints())))
        return -1;
    // A negative number means no point at that end and gives null, even when strict. The ends are
    // set only here, so a failed load keeps the old ones.
    myP0 = i0 >= 0 ? gdp.point(unsigned(i0)) : nullptr;
    myP1 = i1 >= 0 ? gdp.point(unsigned(i1)) : nullptr;
    return 0;
}
