#include "gu/deform/GU_Copier.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#include "geo/GB_ElementWalk.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_VertexList.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Matrix3.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

// Four floats as one value, for the rows of a matrix.
typedef float Lanes4 __attribute__((vector_size(16)));
static_assert(sizeof(Lanes4) == sizeof(UT_Vector4), "a position is four lanes");
// Four point references as one value, for the rows of a polygon.
typedef uint32_t Words4 __attribute__((vector_size(16)));
// Polygons only compared go by some times faster than the elements of a
// general walk: they are asked for that much further ahead.
const unsigned thePolygonsAhead = 12 * theGBwalkAhead;

// Copies the values of the n vertices of source polygon s onto those of
// polygon t, size bytes a vertex (the whole of each block): false, with
// the vertices after it left as they were, at the first vertex of either
// without a block (no block is made here).
bool copyVertexValues(GEO_Face &t, const GEO_Face &s, unsigned n, int size)
{
    GEO_Vertex *to = t.vertexRecords();
    const GEO_Vertex *from = s.getFastVertices();
    for (unsigned k = 0; k < n; k++) {
        const char *f = from[k].getData().data();
        if (!f || !to[k].hasValues())
            return false;
        GBcopyValueBytes(to[k].getData().data(), f, size);
    }
    return true;
}

// Gives the destination's primitives at, at + 1, ... (of a list of count
// entries) the rows of the plan of one copy, one polygon of up to four
// points a row: wants[j] the state word of polygon j (its vertex count and
// closed mark), its references first plus scaled[4j ...], kept where keep
// is all ones and zero past its points. With Values each polygon's
// vertices also take the values of the vertices of the source polygon
// j (sources[j]), values bytes a vertex. Stops at the first primitive
// that is not a bare polygon, or whose vertices do not all hold a block,
// and answers its number in the run (nq when every one took its row);
// changed is set when one did not hold its points already. A loop of its
// own, so that what it reads stays in registers from polygon to polygon
// (kept out of its caller, whose many values would push them onto the
// stack).
template <bool Values>
__attribute__((noinline)) unsigned givePolygonRows(void *const *prims, unsigned count, unsigned at,
                                                   unsigned nq, const uint32_t *wants,
                                                   const uint32_t *scaled, const uint32_t *keep,
                                                   uint32_t first, bool &changed,
                                                   void *const *sources, int values)
{
    typedef uint64_t Pair2 __attribute__((vector_size(16)));
    const Words4 base = {first, first, first, first};
    bool any = false;
    // The table pointer of the first destination polygon that typeid shows
    // to be a bare polygon: a primitive with the same one is of that type
    // too (the pointer is the first word of every such object), so the
    // others are told by one word of their own, which the state and
    // records below share a line with.
    const void *table = nullptr;
    void *const *list = prims + at;
    // Polygon j, or false to stop there.
    auto give = [&](unsigned j) __attribute__((always_inline)) {
        auto *t = static_cast<GEO_Primitive *>(list[j]);
        const void *own;
        std::memcpy(&own, static_cast<const void *>(t), sizeof(own));
        if (__builtin_expect(own != table, 0)) {
            if (typeid(*t) != typeid(GU_PrimPoly))
                return false;
            table = own;
        }
        Words4 a, b;
        std::memcpy(&a, scaled + 4 * j, sizeof(a));
        std::memcpy(&b, keep + 4 * j, sizeof(b));
        const Words4 c = (base + a) & b;
        auto *poly = static_cast<GU_PrimPoly *>(t);
        // Vertices with values have records of their own, which never
        // read as the references: those faces are set (compared vertex by
        // vertex) without the quick test.
        uint32_t row[GEO_FaceVertexArray::theInline];
        std::memcpy(row, &c, sizeof(row));
        if (Values || __builtin_expect(!poly->holdsInlinePointRefs(wants[j], row), 0)) {
            Pair2 w;
            std::memcpy(&w, &c, sizeof(w));
            any |= poly->setInlinePointRefs(wants[j], w[0], w[1]);
        }
        if (Values) {
            const auto *s =
                static_cast<const GEO_Face *>(static_cast<const GEO_Primitive *>(sources[j]));
            if (!copyVertexValues(*poly, *s, s->getFastVertexCount(), values))
                return false;
        }
        return true;
    };
    // The polygons with one thePolygonsAhead further on in the list ask
    // for it (the first of its lines: a polygon's others are the starts of
    // the polygons after it when they lie one after another), the rest
    // without.
    const unsigned asking =
        count > at + thePolygonsAhead ? std::min(nq, count - at - thePolygonsAhead) : 0u;
    unsigned j = 0;
    for (; j < asking; j++) {
        __builtin_prefetch(list[j + thePolygonsAhead]);
        if (!give(j))
            break;
    }
    if (j == asking)
        for (; j < nq; j++)
            if (!give(j))
                break;
    changed |= any;
    return j;
}

// Rows of unit length (within 1e-5) and mutually perpendicular: vectors
// keep their lengths through such a matrix by themselves.
bool isOrthonormal(const UT_Matrix3 &m)
{
    for (int r = 0; r < 3; r++) {
        const float l = m(r, 0) * m(r, 0) + m(r, 1) * m(r, 1) + m(r, 2) * m(r, 2);
        if (l < 1.0f - 1e-5f || l > 1.0f + 1e-5f)
            return false;
    }
    for (int a = 0; a < 3; a++)
        for (int b = a + 1; b < 3; b++) {
            const float d = m(a, 0) * m(b, 0) + m(a, 1) * m(b, 1) + m(a, 2) * m(b, 2);
            if (d < -1e-5f || d > 1e-5f)
                return false;
        }
    return true;
}

bool hasVectors(const GB_AttributeDict &d)
{
    for (const GB_Attribute *a = d.head(); a; a = a->nextAttrib())
        if (a->getType() == GB_ATTRIB_VECTOR)
            return true;
    return false;
}

void transformPosition(UT_Vector4 &v, const UT_Matrix4 &m)
{
    const float x = v.x(), y = v.y(), z = v.z();
    v.x() = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    v.y() = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    v.z() = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
}

// Applies the transfers, newest first, from the template point's block to
// one destination block.
void applyMaps(const std::vector<GU_CopyAttribMap> &maps, GB_AttributeData &dst,
               const GB_AttributeData &src)
{
    char *d = dst.data();
    const char *s = src.data();
    if (!d || !s)
        return;
    // An attribute the source lacks starts from its default on every copy
    // (the destination's element may hold an earlier run's value), once,
    // before the chain: each transfer then works on what the one before it
    // left.
    for (const GU_CopyAttribMap &m : maps)
        if (m.op != GU_COPY_SET && m.fromDefault && m.defaultValue && m.dstOffset >= 0 &&
            m.srcOffset >= 0)
            std::memcpy(d + m.dstOffset, m.defaultValue, size_t(m.attribute->getSize()));
    for (size_t k = maps.size(); k-- > 0;) {
        const GU_CopyAttribMap &m = maps[k];
        if (m.dstOffset < 0 || m.srcOffset < 0)
            continue;
        const int size = m.attribute->getSize();
        char *to = d + m.dstOffset;
        const char *from = s + m.srcOffset;
        if (m.op == GU_COPY_SET) {
            if (!m.indexMap.empty()) {
                int v;
                std::memcpy(&v, from, 4);
                v = v >= 0 && size_t(v) < m.indexMap.size() ? m.indexMap[size_t(v)] : -1;
                std::memcpy(to, &v, 4);
            } else {
                std::memcpy(to, from, size_t(size));
            }
            continue;
        }
        for (int i = m.floatCount; i-- > 0;) {
            float a, b;
            std::memcpy(&a, from + 4 * i, 4);
            std::memcpy(&b, to + 4 * i, 4);
            switch (m.op) {
            case GU_COPY_ADD: b = a + b; break;
            case GU_COPY_SUBTRACT: b = b - a; break;
            default: b = a * b; break;
            }
            std::memcpy(to + 4 * i, &b, 4);
        }
    }
}

int dictClassOf(const std::vector<GU_CopyAttribMap> *maps,
                const std::vector<GU_CopyAttribMap> &points,
                const std::vector<GU_CopyAttribMap> &prims)
{
    if (maps == &points)
        return GEO_POINT_DICT;
    if (maps == &prims)
        return GEO_PRIMITIVE_DICT;
    return GEO_VERTEX_DICT;
}

// The dictionary of d for a dictionary class.
const GB_AttributeDict *dictOf(const GU_Detail &d, int cls)
{
    if (cls == GEO_POINT_DICT)
        return &d.pointAttribs();
    if (cls == GEO_PRIMITIVE_DICT)
        return &d.primitiveAttribs();
    return &d.vertexAttribs();
}

} // namespace

GU_Copier::GU_Copier() {}

GU_Copier::~GU_Copier() {}

void GU_Copier::setTemplate(const GU_Detail *templateDetail,
                            const GB_PointGroup *templateGroup)
{
    myTemplate = templateDetail;
    myTemplateGroup = templateDetail ? templateGroup : nullptr;
}

bool GU_Copier::addMaps(std::vector<GU_CopyAttribMap> &maps,
                        const char *pattern, int op, UT_FrameBudget *budget)
{
    if (!myTemplate || !pattern || !*pattern)
        return true;
    if (op < GU_COPY_SET || op > GU_COPY_MULTIPLY)
        op = GU_COPY_SET;
    int offset = 0;
    for (const GB_Attribute *a = myTemplate->pointAttribs().head(); a;
         offset += a->getSize(), a = a->nextAttrib()) {
        // Internal attributes (the template's display normals) are a cache
        // of the template's own shape: carried untransformed onto the
        // copies they would light them wrongly, so no pattern maps them.
        if (a->getType() == GB_ATTRIB_INTERNAL)
            continue;
        const int hit = UTbudgetedMultiMatch(a->getName(), pattern, 1, ", ", budget);
        if (hit < 0)
            return false;
        if (!hit)
            continue;
        GU_CopyAttribMap m;
        m.attribute = a;
        m.srcOffset = offset;
        if (a->getType() == GB_ATTRIB_FLOAT)
            m.floatCount = a->getSize() / 4;
        else if (a->getType() == GB_ATTRIB_VECTOR)
            m.floatCount = 3;
        m.op = m.floatCount ? op : GU_COPY_SET;
        maps.push_back(std::move(m));
    }
    return true;
}

bool GU_Copier::addPointAttribOp(const char *pattern, int op, UT_FrameBudget *budget)
{
    return addMaps(myPointMaps, pattern, op, budget);
}

bool GU_Copier::addPrimAttribOp(const char *pattern, int op, UT_FrameBudget *budget)
{
    return addMaps(myPrimMaps, pattern, op, budget);
}

bool GU_Copier::addVertexAttribOp(const char *pattern, int op, UT_FrameBudget *budget)
{
    return addMaps(myVertexMaps, pattern, op, budget);
}

int64_t GU_Copier::templateCount() const
{
    if (!myTemplate)
        return 1;
    if (myTemplateGroup)
        return myTemplateGroup->entries();
    return int64_t(myTemplate->numPoints());
}

bool GU_Copier::fits(const GU_Detail &source, int64_t total,
                     const GU_Detail *dst)
{
    int64_t vertices = 0;
    for (unsigned i = 0; i < source.numPrimitives(); i++)
        vertices += source.primitive(i)->getVertexCount();
    const double n = double(total);
    const double points = n * double(source.numPoints());
    const double prims = n * double(source.numPrimitives());
    if (points > double(GB_Detail::theMaxElements) ||
        prims > double(GB_Detail::theMaxElements))
        return false;
    const double pointBytes =
        double(sizeof(GEO_Point)) + source.pointAttribs().getDataSize();
    const double primBytes = 96.0 + source.primitiveAttribs().getDataSize();
    const double vertexBytes =
        double(sizeof(GEO_Vertex)) + source.vertexAttribs().getDataSize();
    const double bytes = points * pointBytes + prims * primBytes +
                         n * double(vertices) * vertexBytes;
    double released = 0.0;
    if (dst)
        released = double(dst->numPoints()) * pointBytes +
                   double(dst->numPrimitives()) * primBytes;
    return UT_MemoryBudget::allows(bytes, released);
}

bool GU_Copier::bindAttributes(GU_Detail &dst, const GU_Detail &source)
{
    // The source's own attributes, then the transfers' attributes.
    const GB_AttributeDict *dicts[3] = {&source.pointAttribs(),
                                        &source.primitiveAttribs(),
                                        &source.vertexAttribs()};
    const int classes[3] = {GEO_POINT_DICT, GEO_PRIMITIVE_DICT, GEO_VERTEX_DICT};
    for (int c = 0; c < 3; c++)
        for (const GB_Attribute *a = dicts[c]->head(); a; a = a->nextAttrib())
            if (a->getType() != GB_ATTRIB_INTERNAL)
                dst.addAttribute(a->getName(), a->getSize(), a->getType(),
                                 a->getDefault(), classes[c]);
    for (std::vector<GU_CopyAttribMap> *maps : {&myPointMaps, &myPrimMaps, &myVertexMaps}) {
        const int cls = dictClassOf(maps, myPointMaps, myPrimMaps);
        for (GU_CopyAttribMap &m : *maps) {
            const GB_Attribute *a = m.attribute;
            dst.addAttribute(a->getName(), a->getSize(), a->getType(),
                             a->getDefault(), cls);
        }
    }
    // The destination's index tables take in the template's strings.
    for (std::vector<GU_CopyAttribMap> *maps : {&myPointMaps, &myPrimMaps, &myVertexMaps}) {
        const int cls = dictClassOf(maps, myPointMaps, myPrimMaps);
        for (GU_CopyAttribMap &m : *maps) {
            const GB_Attribute *a = m.attribute;
            m.indexMap.clear();
            if (a->getType() != GB_ATTRIB_INDEX)
                continue;
            GB_Attribute *da = dictOf(dst, cls)->find(a->getName(), a->getSize(), a->getType());
            if (!da)
                continue;
            for (int i = 0; i < a->getIndexSize(); i++) {
                const char *s = a->getIndexString(i);
                int at = da->findIndexString(s);
                // A refused string would turn the template's text into
                // "none" on every copy: the run stops instead.
                if (at < 0 && s && (at = da->addIndexStringOrReport(s)) < 0)
                    return false;
                m.indexMap.push_back(at);
            }
            // An empty table maps every index to "none".
            if (m.indexMap.empty())
                m.indexMap.push_back(-1);
        }
    }
    return true;
}

bool GU_Copier::rebindIndexStrings(GU_Detail &dst, const GEO_Point *tp)
{
    // The merge and the phased copy drop the strings no element uses, and
    // renumber the rest: the texts this template point's copy writes are
    // found (or added) again in the table as it now stands.
    if (!tp)
        return true;
    const char *block = tp->getData().data();
    if (!block)
        return true;
    for (std::vector<GU_CopyAttribMap> *maps : {&myPointMaps, &myPrimMaps, &myVertexMaps}) {
        const int cls = dictClassOf(maps, myPointMaps, myPrimMaps);
        for (GU_CopyAttribMap &m : *maps) {
            const GB_Attribute *a = m.attribute;
            if (m.indexMap.empty() || m.srcOffset < 0 || a->getType() != GB_ATTRIB_INDEX)
                continue;
            int v;
            std::memcpy(&v, block + m.srcOffset, 4);
            const char *s = a->getIndexString(v);
            if (!s || size_t(v) >= m.indexMap.size())
                continue;
            GB_Attribute *da = dictOf(dst, cls)->find(a->getName(), a->getSize(), a->getType());
            int at = da ? da->findIndexString(s) : -1;
            if (da && at < 0 && (at = da->addIndexStringOrReport(s)) < 0)
                return false;
            m.indexMap[size_t(v)] = at;
        }
    }
    return true;
}

void GU_Copier::resolveOffsets(GU_Detail &dst, const GU_Detail &source)
{
    // Adding or merging attributes may move the ones after them: offsets
    // are looked up again after every copy is appended.
    for (std::vector<GU_CopyAttribMap> *maps : {&myPointMaps, &myPrimMaps, &myVertexMaps}) {
        const int cls = dictClassOf(maps, myPointMaps, myPrimMaps);
        const GB_AttributeDict *d = dictOf(dst, cls);
        const GB_AttributeDict *s = dictOf(source, cls);
        for (GU_CopyAttribMap &m : *maps) {
            const GB_Attribute *a = m.attribute;
            m.dstOffset = d->getOffset(a->getName(), a->getSize(), a->getType());
            m.fromDefault = s->getOffset(a->getName(), a->getSize(), a->getType()) < 0;
            const GB_Attribute *da = d->find(a->getName(), a->getSize(), a->getType());
            m.defaultValue = da ? da->getDefault() : nullptr;
        }
    }
    myPointVectors.clear();
    myPrimVectors.clear();
    // Only dictionaries that hold vectors are listed (listing reserves).
    if (hasVectors(dst.pointAttribs()))
        dst.pointAttribs().getVectorOffsets(myPointVectors);
    if (hasVectors(dst.primitiveAttribs()))
        dst.primitiveAttribs().getVectorOffsets(myPrimVectors);
    myVectorFlags = 0;
    if (myPointVectors.entries())
        myVectorFlags |= GU_COPY_POINT_VECTORS;
    if (myPrimVectors.entries())
        myVectorFlags |= GU_COPY_PRIM_VECTORS;
}

bool GU_Copier::canCopyDirectly(const GU_Detail &dst, const GU_Detail &src) const
{
    // Groups and detail attributes of the source take the geometry base's
    // copy; so does a source whose values do not start the destination's
    // value blocks.
    if (src.pointGroups().head() || src.primitiveGroups().head() || src.attribs().head())
        return false;
    const GB_AttributeDict *s[3] = {&src.pointAttribs(), &src.primitiveAttribs(),
                                    &src.vertexAttribs()};
    const GB_AttributeDict *d[3] = {&dst.pointAttribs(), &dst.primitiveAttribs(),
                                    &dst.vertexAttribs()};
    for (int c = 0; c < 3; c++) {
        int offset = 0;
        for (const GB_Attribute *a = s[c]->head(); a; offset += a->getSize(), a = a->nextAttrib())
            if (d[c]->getOffset(a->getName(), a->getSize(), a->getType()) != offset)
                return false;
    }
    return true;
}

int64_t GU_Copier::keptCopies(const GU_Detail &dst) const
{
    const GU_Detail::CopyRecord &r = dst.copyRecord();
    const GU_Detail *src = mySource;
    if (!src || mySourceGroup || r.copies <= 0 || r.topology != dst.topologyId() ||
        r.points != src->numPoints() || r.primitives != src->numPrimitives())
        return 0;
    // Primitive and vertex values, and transfers onto them, are written
    // copy by copy: only bare polygons are kept.
    if (src->primitiveAttribs().getDataSize() > 0 || src->vertexAttribs().getDataSize() > 0 ||
        !myPrimMaps.empty() || !myVertexMaps.empty())
        return 0;
    // The first copy is compared with the source (the source's size, not
    // the copies'): the later copies were made from the same polygons.
    for (unsigned j = 0; j < src->numPrimitives(); j++) {
        const GEO_Primitive *sp = src->primitive(j);
        const GEO_Primitive *dp = dst.primitive(j);
        if (!dp || sp->getTypeId() != GEOPRIMPOLY || dp->getTypeId() != GEOPRIMPOLY)
            return 0;
        const auto *sf = static_cast<const GEO_PrimPoly *>(sp);
        const auto *df = static_cast<const GEO_PrimPoly *>(dp);
        const unsigned n = sf->getFastVertexCount();
        if (n != df->getFastVertexCount() || (sf->isClosed() != 0) != (df->isClosed() != 0))
            return 0;
        for (unsigned k = 0; k < n; k++) {
            const GEO_Point *a = sf->getFastVertex(k).getPt();
            const GEO_Point *b = df->getFastVertex(k).getPt();
            if (!a != !b || (a && a->getNum() != b->getNum()))
                return 0;
        }
    }
    return r.copies;
}

bool GU_Copier::makePlan(const GU_Detail &dst, const GU_Detail &src)
{
    // Polygons without primitive values, whose vertex values (if any) the
    // destination lays out as the source does (the source's blocks are
    // copied whole, nothing of the destination's own is left to set up).
    myPlanValues = src.vertexAttribs().getDataSize();
    if (src.primitiveAttribs().getDataSize() > 0 ||
        dst.vertexAttribs().getAllocSize() != myPlanValues)
        return false;
    const unsigned np = src.numPoints(), nq = src.numPrimitives();
    if (np >= theCopyPlanWords || nq >= (theCopyPlanWords - np - 1) / 2)
        return false;
    // Every polygon's point numbers take whole rows of four words, at
    // least one row, the row's words past its points naming the zero
    // reference that ends the point references.
    const unsigned free = theCopyPlanWords - np - 1 - 2 * nq;
    uint32_t *heads = myPlan + np + 1, *wants = heads + nq;
    uint32_t *index = wants + nq;
    unsigned used = 0;
    for (unsigned j = 0; j < nq; j++) {
        const GEO_Primitive *p = src.primitive(j);
        if (p->getTypeId() != GEOPRIMPOLY)
            return false;
        const auto *f = static_cast<const GEO_PrimPoly *>(p);
        const unsigned n = f->getFastVertexCount();
        const unsigned rows = n <= 4 ? 1 : (n + 3) / 4;
        // The numbers and the three rows of the same size beside them.
        if (rows * 4 > free / 4 - used)
            return false;
        heads[j] = n | (f->isClosed() ? 0x80000000u : 0u);
        wants[j] = n <= GEO_FaceVertexArray::theInline ? GEO_Face::inlineState(n, f->isClosed())
                                                       : 0u;
        uint32_t *q = index + used;
        for (unsigned k = 0; k < rows * 4; k++)
            q[k] = uint32_t(np);
        for (unsigned k = 0; k < n; k++) {
            const GEO_Point *pt = f->getFastVertex(k).getPt();
            // A vertex without a point, or one of another detail, takes
            // the general copy.
            if (!pt || unsigned(pt->getNum()) >= np || src.point(unsigned(pt->getNum())) != pt)
                return false;
            q[k] = uint32_t(pt->getNum());
        }
        used += rows * 4;
    }
    myPlan[np] = 0;
    myPlanWords = used;
    // The rows times a step of 0, and their masks: all ones on a point,
    // zero past the points.
    uint32_t *scaled = index + used, *keep = scaled + used;
    for (unsigned k = 0; k < used; k++) {
        scaled[k] = 0;
        keep[k] = index[k] == np ? 0u : ~0u;
    }
    myPlanStep = 0;
    return true;
}

void GU_Copier::appendDirect(GU_Detail &dst, const GU_Detail &src, const UT_Matrix4 &m)
{
    // The destination's points and primitives past the copies made so far
    // are reused (left by earlier runs); the rest are appended.
    const unsigned ptStart = unsigned(myNextPoint);
    const unsigned primStart = unsigned(myNextPrimitive);
    const unsigned np = src.numPoints(), nq = src.numPrimitives();
    while (dst.numPoints() < ptStart + np)
        dst.appendPoint();
    void *const *from = static_cast<const GB_ElementList &>(src.pointList()).array().data();
    if (myPlanState < 0) {
        myPlanState = myPlan && makePlan(dst, src) ? 1 : 0;
        // Each source position as four rows of four lanes: x, y and z
        // spread over the lanes, and the weight alone in the last lane.
        myPlaced = np <= theCopyPlacedPoints;
        for (unsigned i = 0; myPlaced && i < np; i++) {
            const UT_Vector4 &p = static_cast<const GEO_Point *>(from[i])->getPos();
            float *f = myPlaces + 16 * i;
            for (int k = 0; k < 4; k++) {
                f[k] = p.x();
                f[4 + k] = p.y();
                f[8 + k] = p.z();
                f[12 + k] = k == 3 ? p.w() : 0.0f;
            }
        }
    }
    // The plan's first words take the references of this copy's points
    // when they do not lie evenly, for its polygons (none to write in a
    // copy the destination kept).
    uint32_t *refs = myPlanState && myMade >= myKept ? myPlan : nullptr;
    const int size = src.pointAttribs().getDataSize();
    // The copy's positions are written placed (the points are not walked
    // again for them), the matrix's rows applied as whole rows of four
    // lanes, each lane summed in the order of transformPosition; the
    // weight is kept.
    const Lanes4 r0 = {m(0, 0), m(0, 1), m(0, 2), 0.0f}, r1 = {m(1, 0), m(1, 1), m(1, 2), 0.0f},
                 r2 = {m(2, 0), m(2, 1), m(2, 2), 0.0f}, r3 = {m(3, 0), m(3, 1), m(3, 2), 0.0f};
    const Words4 xyz = {~0u, ~0u, ~0u, 0u};
    const GB_ElementList &dstPoints = dst.pointList();
    void *const *to = dstPoints.array().data() + ptStart;
    // The copy's points usually lie one after another in the pool: then
    // their references are the first one plus a step times their number,
    // and so are those of the polygons' points.
    const uintptr_t at0 = np ? reinterpret_cast<uintptr_t>(to[0]) : 0;
    const uintptr_t stride = np > 1 ? reinterpret_cast<uintptr_t>(to[1]) - at0 : 0;
    // A kept copy whose first, second and last points lie a fixed step
    // apart has all its points so when the last run found that of every
    // such copy (the topology is the one that run left): its points are
    // found from the first two without reading the rest of the list.
    const bool kept = myMade < myKept;
    const bool endsEven =
        np > 1 && reinterpret_cast<uintptr_t>(to[np - 1]) == at0 + (np - 1) * stride;
    const bool keptEven = kept && myKeptEven && endsEven;
    auto place = [&](auto pointAt) {
        const Lanes4 *places = reinterpret_cast<const Lanes4 *>(myPlaces);
        for (unsigned i = 0; i < np; i++, places += 4) {
            const Lanes4 q = r0 * places[0] + r1 * places[1] + r2 * places[2] + r3;
            Words4 w;
            std::memcpy(&w, &q, sizeof(w));
            Words4 h;
            std::memcpy(&h, &places[3], sizeof(h));
            w = (w & xyz) | h;
            std::memcpy(static_cast<void *>(&pointAt(i)->getPos()), &w, sizeof(w));
        }
    };
    if (myPlaced && keptEven) {
        place([at0, stride](unsigned i) {
            return reinterpret_cast<GEO_Point *>(at0 + i * stride);
        });
    } else if (myPlaced) {
        place([to](unsigned i) { return static_cast<GEO_Point *>(to[i]); });
    } else {
        for (unsigned i = 0; i < np; i++) {
            auto *t = static_cast<GEO_Point *>(to[i]);
            const auto *s = static_cast<const GEO_Point *>(from[i]);
            Lanes4 p;
            std::memcpy(&p, &s->getPos(), sizeof(p));
            Lanes4 q = r0 * p[0] + r1 * p[1] + r2 * p[2] + r3;
            q[3] = p[3];
            std::memcpy(static_cast<void *>(&t->getPos()), &q, sizeof(q));
        }
    }
    if (size > 0)
        for (unsigned i = 0; i < np; i++) {
            auto *t = static_cast<GEO_Point *>(to[i]);
            const auto *s = static_cast<const GEO_Point *>(from[i]);
            if (t->hasValues() && s->hasValues())
                std::memcpy(t->getData().data(), s->getData().data(), size_t(size));
        }
    // Whether the copy's points lie at the step of the first two, for the
    // polygons and for the record of the run.
    uintptr_t uneven = 0;
    if (!keptEven) {
        uintptr_t at = at0;
        for (unsigned i = 0; i < np; i++, at += stride)
            uneven |= reinterpret_cast<uintptr_t>(to[i]) ^ at;
        if (uneven && endsEven)
            myAllEven = false;
    }
    // A copy the destination kept holds its polygons already.
    if (kept)
        return;
    // Points a step of whole slots apart whose first and last lie in the
    // pool lie in it all; else every reference is worked out, and a point
    // outside the pool has none.
    const uint32_t first = np ? GBpoolRefOf(to[0]) : 0;
    const bool evenly = refs && !uneven && stride % 16 == 0 && first &&
                        GBpoolRefOf(to[np - 1]) != 0;
    const uint32_t step = uint32_t(uintptr_t(stride) >> 4);
    bool known = evenly;
    if (refs && !evenly) {
        known = true;
        for (unsigned i = 0; i < np; i++) {
            refs[i] = GBpoolRefOf(to[i]);
            known &= refs[i] != 0;
        }
    }
    const uint32_t *heads = known ? myPlan + np + 1 : nullptr;
    // The rows of references of the polygons: made here for points that
    // do not lie evenly, else for the polygons of more than four points
    // alone, the rest made in passing.
    const uint32_t *wants = heads ? heads + nq : nullptr;
    uint32_t *index = myPlan + np + 1 + 2 * nq, *scaled = index + myPlanWords,
             *keep = scaled + myPlanWords, *rows = keep + myPlanWords;
    if (heads && evenly && step != myPlanStep) {
        for (unsigned k = 0; k < myPlanWords; k++)
            scaled[k] = index[k] * step;
        myPlanStep = step;
    }
    if (heads && !evenly)
        for (unsigned k = 0; k < myPlanWords; k++)
            rows[k] = refs[index[k]];
    const Words4 base = {first, first, first, first};
    const GB_ElementList &dstPrims = dst.primitiveList();
    void *const *prims = dstPrims.array().data();
    // The source's polygons, whose vertex values those of the copy take.
    void *const *sources = static_cast<const GB_ElementList &>(src.primitiveList()).array().data();
    const int values = heads ? myPlanValues : 0;
    unsigned count = dstPrims.entries();
    bool changed = false;
    // The general copy of source polygon j onto the destination's
    // primitive t (null: none there yet).
    auto general = [&](unsigned j, GEO_Primitive *t) {
        const unsigned at = primStart + j;
        const GEO_Primitive *sp = src.primitive(j);
        if (t && t->getTypeId() != sp->getTypeId()) {
            GEO_Primitive *n =
                dst.appendPrimitive(sp->getTypeId(), t, nullptr, -1);
            dst.GB_Detail::deletePrimitive(at + (n ? 1 : 0), 0);
            t = n;
        } else if (!t) {
            t = dst.appendPrimitive(sp->getTypeId());
        }
        // A type the destination cannot make is left out.
        if (t)
            t->copyFromOffset(*sp, int(ptStart));
        // Making or replacing a primitive may move the list.
        prims = dstPrims.array().data();
        count = dstPrims.entries();
    };
    if (heads && myPlanWords == 4 * nq && primStart + nq <= count) {
        // Polygons of up to four points, one row each, onto primitives the
        // destination holds (replacing one keeps the count); another
        // primitive in their place takes the general copy. Points that lie
        // evenly give the rows from the scaled ones in passing; the others
        // (a copy across the end of a slab) from the rows made above, which
        // hold zeros past the points already.
        const uint32_t *given = evenly ? scaled : rows;
        const uint32_t start = evenly ? first : 0u;
        for (unsigned j = 0; j < nq; j++) {
            if (values > 0)
                j += givePolygonRows<true>(prims, count, primStart + j, nq - j, wants + j,
                                           given + 4 * j, keep + 4 * j, start, changed,
                                           sources + j, values);
            else
                j += givePolygonRows<false>(prims, count, primStart + j, nq - j, wants + j,
                                            given + 4 * j, keep + 4 * j, start, changed,
                                            nullptr, 0);
            if (j < nq)
                general(j, static_cast<GEO_Primitive *>(prims[primStart + j]));
        }
    } else {
        unsigned row = 0;
        for (unsigned j = 0; j < nq; j++) {
            const unsigned at = primStart + j;
            GBaskAhead(prims, count, at + thePolygonsAhead);
            GEO_Primitive *t = at < count ? static_cast<GEO_Primitive *>(prims[at]) : nullptr;
            if (heads) {
                // Polygons from the plan onto the destination's polygons
                // are given their points (and their vertices' values) in
                // place.
                const unsigned n = heads[j] & 0x7FFFFFFFu;
                const int closed = (heads[j] & 0x80000000u) != 0;
                const unsigned words = n <= 4 ? 4 : (n + 3) & ~3u;
                const unsigned at4 = row;
                row += words;
                if (t && typeid(*t) == typeid(GU_PrimPoly)) {
                    // A polygon of up to four points takes its row in
                    // passing.
                    uint32_t one[4];
                    uint32_t *w = evenly && words == 4 ? one : rows + at4;
                    if (evenly) {
                        for (unsigned k = 0; k < words; k += 4) {
                            Words4 a, b;
                            std::memcpy(&a, scaled + at4 + k, sizeof(a));
                            std::memcpy(&b, keep + at4 + k, sizeof(b));
                            const Words4 c = (base + a) & b;
                            std::memcpy(w + k, &c, sizeof(c));
                        }
                    }
                    auto *poly = static_cast<GU_PrimPoly *>(t);
                    changed |= poly->setPointRefs(n, closed, w);
                    // Its vertices take the source's values, or the general
                    // copy makes the polygon again when one has no block.
                    if (values <= 0 ||
                        copyVertexValues(*poly,
                                         *static_cast<const GEO_Face *>(
                                             static_cast<const GEO_Primitive *>(sources[j])),
                                         n, values))
                        continue;
                }
            }
            general(j, t);
        }
    }
    if (changed)
        dst.noteVertexChange();
}

void GU_Copier::applyPointAttribs(GEO_Point *dst, const GEO_Point *tp) const
{
    if (dst && tp && !myPointMaps.empty())
        applyMaps(myPointMaps, dst->getData(), tp->getData());
}

void GU_Copier::applyPrimitiveAttribs(GEO_Primitive *prim,
                                      const GEO_Point *tp) const
{
    if (!prim || !tp)
        return;
    if (!myPrimMaps.empty())
        applyMaps(myPrimMaps, prim->getData(), tp->getData());
    if (!myVertexMaps.empty())
        for (int i = prim->getVertexCount(); i-- > 0;)
            applyMaps(myVertexMaps, prim->getVertex(unsigned(i)).getData(),
                      tp->getData());
}

void GU_Copier::transformCopy(GU_Detail &dst, const UT_Matrix4 &m,
                              GB_PrimitiveGroup *group, int npoints, int nprims,
                              const GEO_Point *tp, bool placed)
{
    UT_Matrix3 n;
    int keep = 0;
    bool haveN = false;
    if (myVectorFlags) {
        const UT_Matrix3 a(m);
        UT_Matrix3 inv = a;
        if (inv.invert() == 0) {
            inv.transpose(n);
            // A mirror turns normals inside out: negate them back.
            if (a.determinant() < 0)
                for (int r = 0; r < 3; r++)
                    for (int c = 0; c < 3; c++)
                        n(r, c) = -n(r, c);
            keep = myKeepVectorLength && !isOrthonormal(n);
            haveN = true;
        }
    }
    const bool pointVectors = haveN && (myVectorFlags & GU_COPY_POINT_VECTORS);
    const bool primVectors = haveN && (myVectorFlags & GU_COPY_PRIM_VECTORS);
    const bool pointMaps = tp && !myPointMaps.empty();
    const unsigned pend = unsigned(myNextPoint + npoints);
    // Points placed as they were copied are visited only for their values.
    const bool visitPoints = !placed || pointVectors || pointMaps;
    for (unsigned i = unsigned(myNextPoint); visitPoints && i < pend && i < dst.numPoints(); i++) {
        GEO_Point *p = dst.point(i);
        if (!placed)
            transformPosition(p->getPos(), m);
        if (pointVectors)
            p->getData().transformVectors(n, myPointVectors, keep);
        if (pointMaps)
            applyMaps(myPointMaps, p->getData(), tp->getData());
    }
    // Only primitives with a transform of their own (counted by the
    // detail) take the matrix; the rest follow their points. Without such
    // primitives, vectors, groups or transfers the copy's primitives are
    // not visited at all.
    const bool ownTransforms = dst.transformCount() != 0;
    const bool primMaps = tp && (!myPrimMaps.empty() || !myVertexMaps.empty());
    const unsigned qend = unsigned(myNextPrimitive + nprims);
    const bool visit = ownTransforms || primVectors || group || primMaps;
    for (unsigned i = unsigned(myNextPrimitive); visit && i < qend && i < dst.numPrimitives(); i++) {
        GEO_Primitive *prim = dst.primitive(i);
        if (ownTransforms)
            prim->transform(m);
        if (primVectors)
            prim->getData().transformVectors(n, myPrimVectors, keep);
        if (group)
            group->add(prim);
        if (primMaps)
            applyPrimitiveAttribs(prim, tp);
    }
    myNextPoint += npoints;
    myNextPrimitive += nprims;
}

int GU_Copier::copiesAt(GU_Detail &dst, int ncopies, const GEO_Point *tp,
                        int index, int last, void *data, UT_Interrupt *interrupt)
{
    UT_Interrupt *intr = interrupt;
    UT_Matrix4 m;
    UT_String name;
    for (int j = 0; j < ncopies; j++) {
        const bool first = index == 0 && j == 0;
        const bool lastCopy = last && j == ncopies - 1;
        if (intr && intr->opInterrupt())
            return 0;
        m.identity();
        if (!myTransformCallback(m, j, tp, index, data))
            return 0;
        const GU_Detail *src = mySource;
        const GB_PrimitiveGroup *srcGroup = mySourceGroup;
        if (!mySource && (!mySourceCallback || !mySourceCallback(src, srcGroup, data) || !src))
            return 0;
        // A stamped source may grow from copy to copy: the elements made
        // so far and this copy's stay within the element limit.
        if (int64_t(dst.numPoints()) + int64_t(src->numPoints()) > GB_Detail::theMaxElements ||
            int64_t(dst.numPrimitives()) + int64_t(src->numPrimitives()) > GB_Detail::theMaxElements)
            return 0;
        const unsigned pointsBefore = first ? 0 : dst.numPoints();
        const unsigned primsBefore = first ? 0 : dst.numPrimitives();
        int npoints, nprims;
        bool placed = false;
        if (srcGroup) {
            if (first) {
                dst.clear();
                if (!bindAttributes(dst, *src))
                    return GU_COPY_TOO_LARGE;
            }
            dst.merge(*src, srcGroup, 1, 0);
            if (!rebindIndexStrings(dst, tp))
                return GU_COPY_TOO_LARGE;
            npoints = int(dst.numPoints() - pointsBefore);
            nprims = int(dst.numPrimitives() - primsBefore);
        } else if (myDirect && !first) {
            appendDirect(dst, *src, m);
            placed = true;
            npoints = int(src->numPoints());
            nprims = int(src->numPrimitives());
        } else {
            const int phase = first ? (lastCopy ? 0 : 1) : (lastCopy ? 3 : 2);
            // The phased copy of the geometry base (GU_Detail::copy is the
            // whole-detail copy).
            dst.GEO_Detail::copy(*src, phase);
            if (first) {
                if (!bindAttributes(dst, *src))
                    return GU_COPY_TOO_LARGE;
                myDirect = !lastCopy && src == mySource && canCopyDirectly(dst, *src);
            } else if (!rebindIndexStrings(dst, tp)) {
                return GU_COPY_TOO_LARGE;
            }
            npoints = int(src->numPoints());
            nprims = int(src->numPrimitives());
            myOpenPhase = !lastCopy && !myDirect;
            myTrim = myDirect;
        }
        if (first || !myDirect)
            resolveOffsets(dst, *src);
        if (first) {
            myNextPoint = 0;
            myNextPrimitive = 0;
        }
        GB_PrimitiveGroup *group = nullptr;
        if (myGroupCallback) {
            name.clear();
            if (!myGroupCallback(name, data))
                return 0;
            const char *gname = name.buffer();
            if (gname && *gname)
                group = index == 0 ? dst.primitiveGroups().newGroup(gname, 0)
                                   : dst.primitiveGroups().find(gname);
        }
        transformCopy(dst, m, group, npoints, nprims, tp, placed);
        myMade++;
    }
    return 1;
}

int GU_Copier::copy(GU_Detail *dst, int ncopies, void *data, UT_Interrupt *interrupt)
{
    if (!dst)
        return GU_COPY_STOPPED;
    const int64_t count = templateCount();
    myTotal = ncopies > 0 ? count * int64_t(ncopies) : 0;
    myMade = 0;
    if (myTotal <= 0) {
        dst->clear();
        return GU_COPY_DONE;
    }
    if ((!mySource && !mySourceCallback) || !myTransformCallback)
        return GU_COPY_STOPPED;
    const GU_Detail *first = mySource;
    const GB_PrimitiveGroup *firstGroup = mySourceGroup;
    if (!first && (!mySourceCallback(first, firstGroup, data) || !first))
        return GU_COPY_STOPPED;
    if (!fits(*first, myTotal, dst))
        return GU_COPY_TOO_LARGE;
    myNextPoint = myNextPrimitive = myVectorFlags = 0;
    myOpenPhase = myDirect = myTrim = false;
    // The plan of the source's polygons, made on the first copy written
    // directly, lives while the run does.
    uint32_t plan[theCopyPlanWords];
    myPlan = plan;
    alignas(16) float places[16 * theCopyPlacedPoints];
    myPlaces = places;
    myPlaced = false;
    myPlanState = -1;
    // Read before the first copy rewrites the destination.
    myKept = keptCopies(*dst);
    myKeptEven = myKept > 0 && dst->copyRecord().evenPoints;
    myAllEven = true;

    UT_Interrupt *intr = interrupt;
    if (intr && !intr->opStart("Copying Geometry")) {
        intr->opEnd();
        return GU_COPY_STOPPED;
    }
    int ok = 1;
    if (!myTemplate) {
        ok = copiesAt(*dst, ncopies, nullptr, 0, 1, data, intr);
    } else {
        const int lastIndex = int(count - 1);
        int i = 0;
        for (const GEO_Point *p = myTemplate->points().head(myTemplateGroup); p;
             p = myTemplate->points().next(p, myTemplateGroup), i++) {
            ok = copiesAt(*dst, ncopies, p, i, i == lastIndex, data, intr);
            if (ok != 1)
                break;
            if (intr && intr->opInterrupt()) {
                ok = 0;
                break;
            }
        }
    }
    if (ok == GU_COPY_TOO_LARGE) {
        // A refused string: nothing of the run stays.
        dst->clear();
        myOpenPhase = myTrim = false;
    }
    if (myOpenPhase) {
        // Stopped between the first and the last copy: the elements that
        // earlier runs left past the copies made go.
        GU_Detail none;
        dst->GEO_Detail::copy(none, 3);
        myOpenPhase = false;
    }
    if (myTrim) {
        // The elements that earlier runs left past this run's copies go.
        while (dst->numPrimitives() > unsigned(myNextPrimitive))
            dst->deletePrimitive(dst->numPrimitives() - 1, 0);
        while (dst->numPoints() > unsigned(myNextPoint))
            dst->deletePoint(dst->numPoints() - 1, 1);
        myTrim = false;
    }
    // The next run into these elements may keep their polygons when every
    // copy went straight into them from the fixed source.
    myPlan = nullptr;
    myPlaces = nullptr;
    GU_Detail::CopyRecord &record = dst->copyRecord();
    record = GU_Detail::CopyRecord();
    if (ok == 1 && myDirect && mySource) {
        record.topology = dst->topologyId();
        record.copies = myMade;
        record.points = mySource->numPoints();
        record.primitives = mySource->numPrimitives();
        record.evenPoints = myAllEven;
    }
    if (intr)
        intr->opEnd();
    if (ok == GU_COPY_TOO_LARGE)
        return GU_COPY_TOO_LARGE;
    return ok == 1 ? GU_COPY_DONE : GU_COPY_STOPPED;
}
