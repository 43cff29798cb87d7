// The detail's attribute operations: generic ones by class, the standard
// attributes, index attributes and the capture attributes with their
// merging.
#include "geo/GEO_Detail.h"
#include "geo/GEO_CaptureData.h"

#include <cstring>
#include <vector>

namespace {

// Routes attribute requests to the point, vertex, primitive or detail dictionary and hands back
// byte offsets into the value blocks, with -1 for failure. The standard, texture, index and
// capture operations choose a name, size, type and default, then mostly go through the generic
// add, find and destroy calls, which pick the dictionary by class. Detail values lie in a single
// block, while element values lie in a block per element, so code that writes values treats the
// two separately. In a merge, mergeDetailAttributes hands the capture attributes to
// mergeCaptureAttributes, which needs the source's points to be in this detail already, from
// pointBase on.
struct StandardAttrib {
    const char *name;
    // In bytes, for the whole value: 12 is three floats.
    int size;
    int type;
    // Passed on as the default for the float and vector types; a 4-byte attribute uses just the
    // first entry. Index attributes ignore it.
    float def[3];
};

// By standard attribute number; 6 is not used.
const StandardAttrib theStandard[] = {
    {"N", 12, GB_ATTRIB_VECTOR, {0, 0, 0}},
    {"uv", 12, GB_ATTRIB_FLOAT, {0, 0, 0}},
    {"v", 12, GB_ATTRIB_VECTOR, {0, 0, 0}},
    {"mat", 4, GB_ATTRIB_INDEX, {0, 0, 0}},
    {"Cd", 12, GB_ATTRIB_FLOAT, {1, 1, 1}},
    {"Alpha", 4, GB_ATTRIB_FLOAT, {1, 0, 0}},
    {nullptr, 0, 0, {0, 0, 0}},
    {"dist", 4, GB_ATTRIB_FLOAT, {0, 0, 0}},
    {"lod", 4, GB_ATTRIB_FLOAT, {1, 0, 0}},
};

// Null for a number outside 0 to 8 and for the unused slot, so callers need one test for both.
const StandardAttrib *standard(int number)
{
    if (number < 0 || number > 8 || !theStandard[number].name)
        return nullptr;
    return &theStandard[number];
}

// Twenty 4-byte floats, as regionDefault lays them out.
const int theRegionBytes = 80;

// Writes 20 floats, so out must have room for a whole region.
void regionDefault(float *out)
{
    // Steps 0, 5, 10 and 15 give 1, which is the diagonal of a 4x4 identity matrix.
    for (int i = 0; i < 16; i++)
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    for (int i = 16; i < 20; i++)
        out[i] = 1.0f;
}

} // namespace

// Null means that the class is not an element class; callers in this file then turn to
// myDetailAttribs.
GEO_ElemAttribDict *
GEO_Detail::elementDict(int attribClass)
{
    switch (attribClass) {
    case GEO_POINT_DICT:
        return &myPointAttribs;
    case GEO_VERTEX_DICT:
        return &myVertexAttribs;
    case GEO_PRIMITIVE_DICT:
        return &myPrimAttribs;
    default:
        return nullptr;
    }
}

const GEO_ElemAttribDict *
GEO_Detail::elementDict(int attribClass) const
{
    // The cast lets both forms share one switch. Nothing is modified, and the result is const
    // again on return.
    return const_cast<GEO_Detail *>(this)->elementDict(attribClass);
}

int
GEO_Detail::addAttribute(const char *name, int size, int type, const void *def, int attribClass)
{
    if (GEO_ElemAttribDict *d = elementDict(attribClass))
        return d->addAttribute(name, size, type, def);
    return myDetailAttribs.addAttribute(name, size, type, def);
}

// Callers whose attribute can have grown (uv, pCapt, pCaptData) pass -1 as the size instead of a
// byte count.
int
GEO_Detail::findAttribute(const char *name, int size, int type, int attribClass) const
{
    if (const GEO_ElemAttribDict *d = elementDict(attribClass))
        return d->getOffset(name, size, type);
    return myDetailAttribs.getOffset(name, size, type);
}

void
GEO_Detail::destroyAttribute(const char *name, int size, int type, int attribClass)
{
    if (GEO_ElemAttribDict *d = elementDict(attribClass))
        d->destroyAttribute(name, size, type);
    else
        myDetailAttribs.destroyAttribute(name, size, type);
}

// Merges the element dictionaries alone. Detail attributes carry a value of their own and go
// through mergeDetailAttributes.
void
GEO_Detail::mergeDictionaries(const GEO_Detail &src)
{
    myPointAttribs.merge(src.myPointAttribs);
    myPrimAttribs.merge(src.myPrimAttribs);
    myVertexAttribs.merge(src.myVertexAttribs);
}

int
GEO_Detail::addStandardAttribute(int attribClass, int number)
{
    // Texture coordinates may span several layers in one attribute, so a fixed-size add does not
    // suit them; this asks for the first layer.
    if (number == GEO_ATTRIB_TEXTURE)
        return addTextureAttribute(attribClass, 0);
    const StandardAttrib *s = standard(number);
    if (!s)
        return -1;
    // The table's zero would read as index 0, the first string. An index attribute needs the
    // integer -1, for no string.
    if (s->type == GB_ATTRIB_INDEX) {
        int none = -1;
        return addAttribute(s->name, 4, GB_ATTRIB_INDEX, &none, attribClass);
    }
    return addAttribute(s->name, s->size, s->type, s->def, attribClass);
}

int
GEO_Detail::findStandardAttribute(int attribClass, int number) const
{
    if (number == GEO_ATTRIB_TEXTURE)
        return findTextureAttribute(attribClass, 0, nullptr);
    const StandardAttrib *s = standard(number);
    if (!s)
        return -1;
    return findAttribute(s->name, s->size, s->type, attribClass);
}

void
GEO_Detail::destroyStandardAttribute(int attribClass, int number)
{
    const StandardAttrib *s = standard(number);
    if (!s)
        return;
    // With three texture layers uv is 36 bytes, which the table's 12 would not describe, hence the
    // -1.
    destroyAttribute(s->name, number == GEO_ATTRIB_TEXTURE ? -1 : s->size, s->type, attribClass);
}

// Returns 1 when the name is found, 0 when it is null or unknown. The number is written on success
// alone, and the pointer may be null.
int
GEO_Detail::standardAttributeFromName(const char *name, int *number)
{
    if (!name)
        return 0;
    for (int i = 0; i <= 8; i++) {
        // The unused slot has a null name, which must be tested before strcmp reads it.
        if (theStandard[i].name && std::strcmp(theStandard[i].name, name) == 0) {
            if (number)
                *number = i;
            return 1;
        }
    }
    return 0;
}

// The layers share one uv attribute, 12 bytes apiece, so asking for layer 2 also makes layers 0
// and 1. Returns the offset of the layer asked for, not of the attribute.
int
GEO_Detail::addTextureAttribute(int attribClass, int layer)
{
    if (layer < 0 || layer > 1000)
        return -1;
    int need = 12 * (layer + 1);
    int size = 0;
    int off = findAttribute("uv", -1, GB_ATTRIB_FLOAT, attribClass);
    if (off >= 0) {
        const GB_AttributeDict *d = elementDict(attribClass);
        if (!d)
            d = &myDetailAttribs;
        d->getOffset("uv", GB_ATTRIB_FLOAT, &size);
        // An attribute that is large enough already is left alone. Asking for layer 2 of a
        // one-layer uv grows it from 12 to 36 bytes.
        if (size < need) {
            GEO_ElemAttribDict *e = elementDict(attribClass);
            // The offset is taken anew from the growth; a negative one skips the zeroing below and
            // ends in -1.
            off = e ? e->growAttribute("uv", size, GB_ATTRIB_FLOAT, need - size)
                    : myDetailAttribs.growAttribute("uv", size, GB_ATTRIB_FLOAT, need - size);
            // Growing repeats the default; new texture layers start at zero
            // whatever default the first layer was given.
            GB_AttributeDict *dict = e ? static_cast<GB_AttributeDict *>(e) : &myDetailAttribs;
            GB_Attribute *a = off < 0 ? nullptr : dict->find("uv", need, GB_ATTRIB_FLOAT);
            if (a && e) {
                e->zeroGrownBytes(*a, off, size);
            } else if (a) {
                // Both the default and the detail's present value need their new tail cleared.
                // Growing from 12 to 36 bytes clears 24 bytes from byte 12 on.
                std::memset(static_cast<char *>(a->getDefault()) + size, 0, size_t(need - size));
                if (char *block = myDetailAttribs.getData().data())
                    std::memset(block + off + size, 0, size_t(need - size));
            }
        }
    } else {
        // No default given: the attribute's values start at zero.
        off = addAttribute("uv", need, GB_ATTRIB_FLOAT, nullptr, attribClass);
    }
    return off < 0 ? -1 : off + 12 * layer;
}

// Once uv exists, layers is filled in even if the layer asked for is missing; without uv it is
// left untouched. With 24 bytes, layers becomes 2, layer 1 lies at offset + 12, and layer 2 gives
// -1 because 36 is more than 24.
int
GEO_Detail::findTextureAttribute(int attribClass, int layer, int *layers) const
{
    const GB_AttributeDict *d = elementDict(attribClass);
    if (!d)
        d = &myDetailAttribs;
    int size = 0;
    int off = d->getOffset("uv", GB_ATTRIB_FLOAT, &size);
    if (off < 0)
        return -1;
    if (layers)
        *layers = size / 12;
    if (layer < 0 || 12 * (layer + 1) > size)
        return -1;
    return off + 12 * layer;
}

// Adds the attribute, enters the string in its table and then sets that string's index on the
// existing elements. A null value writes -1 to them instead. When the string is refused the result
// is -1, but the attribute stays in the dictionary.
int
GEO_Detail::addIndexAttribute(const char *name, const char *value, int attribClass)
{
    int none = -1;
    int off = addAttribute(name, 4, GB_ATTRIB_INDEX, &none, attribClass);
    if (off < 0)
        return -1;
    GB_AttributeDict *d = elementDict(attribClass);
    if (!d)
        d = &myDetailAttribs;
    GB_Attribute *a = d->find(name, 4, GB_ATTRIB_INDEX);
    const int v = (a && value) ? a->addIndexStringOrReport(value) : -1;
    // A value the budget refused is on the error stack: the caller learns
    // of it by the -1, the elements keep what they held.
    if (value && v < 0)
        return -1;
    // Writes the index into one value block; a block with no memory is skipped.
    auto set = [&](GB_AttributeData &b) {
        if (b.data())
            std::memcpy(b.data() + off, &v, 4);
    };
    if (GEO_ElemAttribDict *e = elementDict(attribClass))
        e->forEachBlock(set);
    else
        set(myDetailAttribs.getData());
    return off;
}

int
GEO_Detail::findIndexAttribute(const char *name, int attribClass) const
{
    return findAttribute(name, 4, GB_ATTRIB_INDEX, attribClass);
}

void
GEO_Detail::destroyIndexAttribute(const char *name, int attribClass)
{
    destroyAttribute(name, 4, GB_ATTRIB_INDEX, attribClass);
}

// -- Capture attributes ------------------------------------------------------

int
GEO_Detail::addTubeCaptureAttribute()
{
    float zeros[6] = {0, 0, 0, 0, 0, 0};
    return addAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, zeros, GEO_PRIMITIVE_DICT);
}

int
GEO_Detail::findTubeCaptureAttribute() const
{
    return findAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
}

void
GEO_Detail::destroyTubeCaptureAttribute()
{
    destroyAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
}

// The string table of this attribute is what matters to the merge: the position of a path in it is
// the region number, which also selects the region's 80 bytes in pCaptData.
int
GEO_Detail::addCapturePathAttribute()
{
    int none = -1;
    return addAttribute("pCaptPath", 4, GB_ATTRIB_INDEX, &none, GEO_DETAIL_DICT);
}

int
GEO_Detail::findCapturePathAttribute() const
{
    return findAttribute("pCaptPath", 4, GB_ATTRIB_INDEX, GEO_DETAIL_DICT);
}

void
GEO_Detail::destroyCapturePathAttribute()
{
    destroyAttribute("pCaptPath", 4, GB_ATTRIB_INDEX, GEO_DETAIL_DICT);
}

int
GEO_Detail::addCaptureDataAttribute(int regions)
{
    // Dividing the limit, rather than multiplying the count, keeps the byte size below from
    // overflowing.
    if (regions < 1 || regions > GB_AttributeDict::theMaxDataSize / theRegionBytes)
        return -1;
    // Three regions make 60 floats, or 240 bytes, with the same default repeated for each region.
    std::vector<float> def(size_t(regions) * 20);
    for (int r = 0; r < regions; r++)
        regionDefault(def.data() + 20 * r);
    return addAttribute("pCaptData", regions * theRegionBytes, GB_ATTRIB_FLOAT, def.data(),
                        GEO_DETAIL_DICT);
}

int
GEO_Detail::findCaptureDataAttribute() const
{
    return findAttribute("pCaptData", -1, GB_ATTRIB_FLOAT, GEO_DETAIL_DICT);
}

void
GEO_Detail::destroyCaptureDataAttribute()
{
    destroyAttribute("pCaptData", -1, GB_ATTRIB_FLOAT, GEO_DETAIL_DICT);
}

// The argument is the number of regions to add, not the new total. Fails when there is no
// pCaptData yet.
int
GEO_Detail::growCaptureDataAttribute(int regions)
{
    int size = 0;
    if (myDetailAttribs.getOffset("pCaptData", GB_ATTRIB_FLOAT, &size) < 0 || regions < 0 ||
        regions > GB_AttributeDict::theMaxDataSize / theRegionBytes)
        return -1;
    return myDetailAttribs.growAttribute("pCaptData", size, GB_ATTRIB_FLOAT,
                                         regions * theRegionBytes);
}

int
GEO_Detail::addPointCaptureAttribute(int bytes)
{
    if (bytes < 1 || bytes > GB_AttributeDict::theMaxDataSize)
        return -1;
    // Rounded up to whole floats so that the default covers the size asked for: 10 bytes take 3
    // floats. A region index of -1 names no region, and the merge leaves it as it is.
    std::vector<float> def(size_t((bytes + 3) / 4), -1.0f);
    return addAttribute("pCapt", bytes, GB_ATTRIB_FLOAT, def.data(), GEO_POINT_DICT);
}

int
GEO_Detail::findPointCaptureAttribute() const
{
    return findAttribute("pCapt", -1, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
}

void
GEO_Detail::destroyPointCaptureAttribute()
{
    destroyAttribute("pCapt", -1, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
}

// Takes bytes to add to the present size, unlike growCaptureDataAttribute, which counts regions.
int
GEO_Detail::growPointCaptureAttribute(int extraBytes)
{
    int size = 0;
    if (myPointAttribs.getOffset("pCapt", GB_ATTRIB_FLOAT, &size) < 0)
        return -1;
    return myPointAttribs.growAttribute("pCapt", size, GB_ATTRIB_FLOAT, extraBytes);
}

void
GEO_Detail::mergeDetailAttributes(const GEO_Detail &src, int pointBase)
{
    const GEO_DetailAttribDict &sd = src.myDetailAttribs;
    int soff = 0;
    // soff follows the source's values by adding up the sizes passed so far: sizes 4, 12, 4 give
    // offsets 0, 4, 16. It sits in the loop's step so that a continue advances it too, and it must
    // add the size before a moves on.
    for (GB_Attribute *a = sd.head(); a; soff += a->getSize(), a = a->nextAttrib()) {
        const char *n = a->getName();
        // Region numbers differ between the two details, so these wait for mergeCaptureAttributes.
        if (n && (!std::strcmp(n, "pCaptPath") || !std::strcmp(n, "pCaptData")))
            continue;
        // The string tables are joined, but the source's index is not copied: it counts positions
        // in the source's own table.
        if (a->getType() == GB_ATTRIB_INDEX) {
            int none = -1;
            myDetailAttribs.addAttribute(n, a->getSize(), GB_ATTRIB_INDEX, &none);
            GB_Attribute *mine = myDetailAttribs.find(n, a->getSize(), GB_ATTRIB_INDEX);
            for (int i = 0; mine && i < a->getIndexSize(); i++)
                mine->appendIndexString(a->getIndexString(i));
            continue;
        }
        // An attribute this detail has already keeps its own value.
        if (myDetailAttribs.find(n, a->getSize(), a->getType()))
            continue;
        // Added with the source's default first, then given the source's actual value, which may
        // differ from it.
        int off = myDetailAttribs.addAttribute(n, a->getSize(), a->getType(), a->getDefault());
        if (off >= 0 && myDetailAttribs.getData().data() && sd.getData().data())
            std::memcpy(myDetailAttribs.getData().data() + off, sd.getData().data() + soff,
                        size_t(a->getSize()));
    }
    if (src.findCapturePathAttribute() >= 0 || src.findCaptureDataAttribute() >= 0)
        mergeCaptureAttributes(src, pointBase);
}

// Joins the source's regions to this detail's by path, then renumbers the regions in the points
// that came from the source. Those points must still hold the source's numbers, so running this
// twice on the same points would convert them twice.
void
GEO_Detail::mergeCaptureAttributes(const GEO_Detail &src, int pointBase)
{
    GB_Attribute *myPath = myDetailAttribs.find("pCaptPath", 4, GB_ATTRIB_INDEX);
    // Paths without data get default regions first, so that a region appended later lines up with
    // its path. This happens even if the source brings no paths.
    if (myPath && myPath->getIndexSize() > 0 && findCaptureDataAttribute() < 0)
        addCaptureDataAttribute(myPath->getIndexSize());
    const GB_Attribute *srcPath = src.myDetailAttribs.find("pCaptPath", 4, GB_ATTRIB_INDEX);
    if (!srcPath || srcPath->getIndexSize() == 0)
        return;
    int srcSize = 0;
    int srcData = src.myDetailAttribs.getOffset("pCaptData", GB_ATTRIB_FLOAT, &srcSize);
    const char *srcBlock = src.myDetailAttribs.getData().data();
    int nSrc = srcPath->getIndexSize();
    // Indexed by the source's region number; gives the region number here.
    std::vector<int> map(size_t(nSrc), -1);
    // With no paths here, the source's tables are taken over whole and the region numbers stay as
    // they are.
    if (!myPath || myPath->getIndexSize() == 0) {
        addCapturePathAttribute();
        myPath = myDetailAttribs.find("pCaptPath", 4, GB_ATTRIB_INDEX);
        for (int i = 0; i < nSrc; i++)
            myPath->appendIndexString(srcPath->getIndexString(i));
        if (srcData >= 0 && srcSize > 0) {
            // Data without paths belongs to no named region, so it gives way to the source's.
            destroyCaptureDataAttribute();
            int off = myDetailAttribs.addAttribute("pCaptData", srcSize, GB_ATTRIB_FLOAT,
                                                   srcBlock + srcData);
            if (off >= 0)
                std::memcpy(myDetailAttribs.getData().data() + off, srcBlock + srcData,
                            size_t(srcSize));
        }
        for (int i = 0; i < nSrc; i++)
            map[size_t(i)] = i;
    } else {
        for (int i = 0; i < nSrc; i++) {
            const char *s = srcPath->getIndexString(i);
            // A path known here keeps this detail's region data; the source's data for it is not
            // copied.
            int at = myPath->findIndexString(s);
            if (at < 0) {
                at = myPath->getIndexSize();
                myPath->appendIndexString(s);
                if (findCaptureDataAttribute() < 0)
                    addCaptureDataAttribute(at + 1);
                else
                    growCaptureDataAttribute(1);
                // The region's data is appended: it takes the last bytes of
                // the region data, whatever the table held before (a file
                // may give fewer regions of data than of paths).
                int size = 0;
                // Read again for each new region, since adding or growing the data changes its
                // size and may change its offset.
                int off = myDetailAttribs.getOffset("pCaptData", GB_ATTRIB_FLOAT, &size);
                // A source region without data of its own leaves the appended bytes as the growth
                // made them.
                if (off >= 0 && size >= theRegionBytes && srcData >= 0 &&
                    GEOcaptureRegionFits(i, srcSize))
                    std::memcpy(myDetailAttribs.getData().data() + off + size - theRegionBytes,
                                srcBlock + srcData + i * theRegionBytes, theRegionBytes);
            }
            // With paths a, b here and b, c in the source, b is found at 1 and c is appended at 2,
            // so the map is {1, 2}.
            map[size_t(i)] = at;
        }
    }
    int psize = 0;
    int poff = myPointAttribs.getOffset("pCapt", GB_ATTRIB_FLOAT, &psize);
    if (poff < 0)
        return;
    // Earlier points already use this detail's numbers and must not be converted. A negative base
    // takes in the whole list.
    for (unsigned i = unsigned(pointBase < 0 ? 0 : pointBase); i < numPoints(); i++) {
        GB_AttributeData &d = point(i)->getData();
        if (!d.data())
            continue;
        float *f = d.floatAt(poff);
        // Values lie in pairs, and the first float of a pair is the region number; the second is
        // left alone. Sixteen bytes visit floats 0 and 2, and a last float without a partner is
        // skipped. With the map {1, 2}, a 1 becomes 2 while -1 stays.
        for (int k = 0; k + 1 < psize / 4; k += 2) {
            // Indices read from files may be any float: only those of a
            // source region are converted.
            if (f[k] >= 0 && f[k] < float(nSrc))
                f[k] = float(map[size_t(int(f[k]))]);
        }
    }
}
