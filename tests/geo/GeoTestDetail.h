// A detail that makes the primitive types built so far (the utility
// layer's detail is not there yet), and helpers shared by the geometry
// tests.
#pragma once

#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_PrimMetaBall.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_TransformPrim.h"
#include "geo/GEO_Tri.h"

#include <string>
#include <vector>

// Builds small geometry for tests and turns it back into numbers or text that a test can compare.
// A test asks a detail for a primitive by type id, gives its vertices points that already exist,
// and may then dump the result. The builders append to the detail they are given, so a second call
// adds geometry instead of replacing the first, and new points are numbered on from the current
// count. They hand back plain pointers to elements that the detail keeps.
class TestDetail : public GEO_Detail {
public:
    // Clearing here runs while the TestDetail part still exists; from the base destructor, virtual
    // calls would no longer reach the overrides of this class.
    ~TestDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        // A stashed primitive of the type is reused before anything is constructed. Returning here
        // skips the counter, so a test can tell reuse from construction.
        if (GEO_Primitive *p = takeStashedPrimitive(typeId))
            return p;
        // Counted before the type is looked at, so an unknown type id raises the counter too,
        // although it gets nullptr.
        ++made;
        if (typeId == GEOPRIMPOLY)
            return new GEO_PrimPoly(this);
        if (typeId == GEOPRIMMESH)
            return new GEO_PrimMesh(this);
        if (typeId == GEOPRIMNURBSURF)
            return new GEO_PrimNURBMesh(this);
        if (typeId == GEOPRIMNURBCURVE)
            return new GEO_PrimNURBCurve(this);
        if (typeId == GEOPRIMCIRCLE)
            return new GEO_PrimCircle(this);
        if (typeId == GEOPRIMSPHERE)
            return new GEO_PrimSphere(this);
        if (typeId == GEOPRIMTUBE)
            return new GEO_PrimTube(this);
        if (typeId == GEOPRIMMETABALL)
            return new GEO_PrimMetaBall(this);
        if (typeId == GEOPRIMMETASQUAD)
            return new GEO_PrimMetaSQuad(this);
        if (typeId == GEOPRIMPART)
            return new GEO_PrimPart(this);
        if (typeId == GEOPRIMTRIFAN)
            return new GEO_PrimTriFan(this);
        if (typeId == GEOPRIMTRISTRIP)
            return new GEO_PrimTriStrip(this);
        return nullptr;
    }
    GEO_PrimPoly *poly(unsigned i) const { return static_cast<GEO_PrimPoly *>(primitive(i)); }
    GEO_PrimPoly *addPoly(std::initializer_list<int> pts, bool closed = true)
    {
        auto *p = static_cast<GEO_PrimPoly *>(appendPrimitive(GEOPRIMPOLY));
        for (int i : pts)
            p->appendVertex(point(unsigned(i)));
        if (closed)
            p->close();
        return p;
    }
    GEO_Point *addPoint(float x, float y, float z, float w = 1)
    {
        GEO_Point *p = appendPoint();
        p->setPos(UT_Vector4(x, y, z, w));
        return p;
    }
    int made = 0;
};

// Clamped uniform knots for count control vertices of the given order:
// order zeros, the interior integers, order copies of the span count.
inline std::vector<float> clampedKnots(int count, int order)
{
    std::vector<float> k(size_t(order), 0.0f);
    // count must be at least order, or the closing knots would not lie above the opening zeros.
    // The result has count + order knots: 5 vertices of order 4 give 2 spans and 0 0 0 0 1 2 2 2
    // 2.
    const int spans = count - order + 1;
    for (int i = 1; i < spans; i++)
        k.push_back(float(i));
    k.insert(k.end(), size_t(order), float(spans));
    return k;
}

#include <cstdio>
#include <sstream>

// A readable dump of everything a detail holds, for comparing details.
inline std::string describeDetail(const GEO_Detail &d)
{
    std::ostringstream os;
    // Attributes are written in list order and their defaults byte by byte, so the same attributes
    // added in another order give a different dump.
    auto dict = [&](const char *what, const GB_AttributeDict &a) {
        os << what << " size " << a.getDataSize() << "\n";
        for (GB_Attribute *x = a.head(); x; x = x->nextAttrib()) {
            os << "  " << x->getName() << " " << x->getSize() << " " << x->getType() << " [";
            for (int i = 0; i < x->getIndexSize(); i++)
                os << x->getIndexString(i) << ";";
            os << "] def";
            for (int i = 0; i < x->getSize(); i++)
                os << " " << int((unsigned char)static_cast<const char *>(x->getDefault())[i]);
            os << "\n";
        }
    };
    // An element without a value block prints nothing, which keeps it distinct from one whose
    // values are zero bytes. The unsigned cast prints bytes as 0 to 255.
    auto bytes = [&](const GB_AttributeData &b, int n) {
        for (int i = 0; i < n && b.data(); i++)
            os << " " << int((unsigned char)b.data()[i]);
    };
    dict("point", d.pointAttribs());
    dict("vertex", d.vertexAttribs());
    dict("prim", d.primitiveAttribs());
    dict("detail", d.attribs());
    os << "detail values";
    bytes(d.attribs().getData(), d.attribs().getDataSize());
    os << "\n";
    char buf[128];
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        // %a writes the exact value in hexadecimal, so coordinates that differ only in the last
        // bit, or 0 and -0, do not compare equal.
        std::snprintf(buf, sizeof(buf), "pt %u %a %a %a %a", i, p.x(), p.y(), p.z(), p.w());
        os << buf;
        bytes(d.point(i)->getData(), d.pointAttribs().getDataSize());
        os << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        os << "prim " << i << " type " << p->getTypeId() << " verts";
        for (int k = 0; k < p->getVertexCount(); k++) {
            const GEO_Vertex &v = p->getVertex(unsigned(k));
            // Points are named by number, not address, so dumps of two separate details can match;
            // -1 marks a vertex without a point.
            os << " " << (v.getPt() ? v.getPt()->getNum() : -1);
            bytes(v.getData(), d.vertexAttribs().getDataSize());
        }
        if (p->getTypeId() == GEOPRIMPOLY)
            os << (static_cast<const GEO_Face *>(p)->isClosed() ? " closed" : " open");
        bytes(p->getData(), d.primitiveAttribs().getDataSize());
        os << "\n";
    }
    // The walk goes through the element list el and also writes element numbers, for the same
    // reason.
    auto groups = [&](const char *what, const GB_GroupList &gl, const GB_ElementList &el) {
        for (GB_Group *g = gl.head(); g; g = GB_GroupList::following(g)) {
            os << what << " " << g->getName() << (g->isOrdered() ? " ordered" : "") << ":";
            for (GB_Element *e = el.head(g); e; e = el.next(e, g))
                os << " " << e->getNum();
            os << "\n";
        }
    };
    groups("pointgroup", d.pointGroups(), d.pointList());
    groups("primgroup", d.primitiveGroups(), d.primitiveList());
    return os.str();
}

// A rows x cols mesh over new points, point (r, c) at pos(r, c).
template <typename F>
inline GEO_PrimMesh *makeMesh(TestDetail &d, int rows, int cols, F pos, int wrapU = 0,
                              int wrapV = 0, int type = 4)
{
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    m->setSize(rows, cols);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            // Points are appended row by row: in an empty detail, point (r, c) gets number r *
            // cols + c, so (1, 2) of a 2 x 3 mesh is point 5.
            GEO_Point *p = d.appendPoint();
            p->setPos(pos(r, c));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    if (wrapU)
        m->wrapU();
    if (wrapV)
        m->wrapV();
    m->setConnectivity(type);
    return m;
}

// A flat grid: columns along +X, rows along +Y.
inline GEO_PrimMesh *makeGrid(TestDetail &d, int rows, int cols, int wrapU = 0, int wrapV = 0,
                              int type = 4)
{
    // The column becomes x and the row y: 3 rows by 4 columns span x 0 to 3 and y 0 to 2.
    return makeMesh(
        d, rows, cols, [](int r, int c) { return UT_Vector4(float(c), float(r), 0, 1); }, wrapU,
        wrapV, type);
}

// The point numbers of a hull's grid, row by row.
inline std::vector<int> gridPoints(const GEO_Hull &h)
{
    std::vector<int> out;
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++) {
            const GEO_Point *p = h(r, c).getPt();
            out.push_back(p ? p->getNum() : -1);
        }
    return out;
}
