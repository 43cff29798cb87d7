// Points, vertices, the point and primitive lists of the 3D detail, and
// edges.
#pragma once

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_Primitive.h"
#include "math/UT_Vector4.h"
#include "util/UT_LinkList.h"

#include <iosfwd>

class GEO_Detail;
class GEO_Primitive;

// A point: a homogeneous position (w is the weight, 1 for ordinary points)
// and a value block laid out by the detail's point dictionary (held beside
// the point, GB_Element.h).
class GEO_Point : public GB_Element {
public:
    explicit GEO_Point(unsigned maskWords = 0)
        : GB_Element(maskWords), myPos(0.0f, 0.0f, 0.0f, 1.0f) {}
    // Takes over values' block; values is left with this point's former
    // block (none).
    GEO_Point(const UT_Vector4 &pos, GB_AttributeData &values)
        : GB_Element(0), myPos(pos)
    {
        if (values.data())
            this->values().swap(values);
    }
    ~GEO_Point() override {}

    int isElement3D() const override { return 1; }

    UT_Vector4 &getPos() { return myPos; }
    const UT_Vector4 &getPos() const { return myPos; }
    void setPos(const UT_Vector4 &p) { myPos = p; }
    // The writable block is made beside the point on first use: code that
    // only reads takes the constant one.
    GB_AttributeData &getData() { return values(); }
    const GB_AttributeData &getData() const { return values(); }
    void freeData() { freeValues(); }

    // Position records of geometry files; 0 or -1. key is the running
    // descrambling byte of the scrambled binary form (null otherwise).
    int loadAscii(std::istream &is);
    int loadBinary(std::istream &is, unsigned char *key);
    // The 16 stored bytes of a binary position record.
    void decodeBinary(const unsigned char *bytes, unsigned char *key);
    // The weight a loaded position gets in place of a stored weight below
    // 1e-5.
    static float smallestLoadedWeight();

private:
    UT_Vector4 myPos;
};
static_assert(sizeof(GEO_Point) == 32, "a point is its element and its position");

// A vertex of a primitive: the point it refers to and its own values, laid
// out by the detail's vertex dictionary. Vertex records live inside their
// primitives and are moved bitwise when the primitive's array grows; a
// record is one word (no table of virtual functions), as a detail holds
// millions of them: the point's reference, or that of a record of the
// vertex's own holding the point and the values (GB_Vertex), made when the
// vertex is first given values.
class GEO_Vertex : public GB_Vertex {
public:
    GEO_Vertex() {}
    // Records are moved bitwise, never copied: a copy would share the
    // vertex's own record.
    GEO_Vertex(const GEO_Vertex &) = delete;
    GEO_Vertex &operator=(const GEO_Vertex &) = delete;
    // Frees the values (and the record that held them); the vertex keeps
    // its point.
    void clearData()
    {
        if (hasOwnRecord())
            dropOwnRecord();
    }
    // Frees all the vertex holds beside its record, for a record that goes
    // away (its primitive destroyed, the vertex removed): unlike clearData,
    // also the record of a vertex whose point lies outside the pool.
    void release()
    {
        if (hasOwnRecord())
            releaseOwnRecord();
    }

    GEO_Point *getPt() const { return static_cast<GEO_Point *>(getBasePt()); }
    void setPt(GEO_Point *p) { setBasePt(p); }
    const UT_Vector4 &getPos() const { return getPt()->getPos(); }
    // The writable block makes the vertex's own record on first use: code
    // that only reads takes the constant one.
    GB_AttributeData &getData()
    {
        if (!hasOwnRecord())
            makeOwnRecord(getBasePt());
        return own()->values;
    }
    const GB_AttributeData &getData() const
    {
        return hasOwnRecord() ? own()->values : GB_Element::theNoValues;
    }
    bool hasValues() const { return hasOwnRecord() && own()->values.data(); }

    // Copies size bytes of src into the vertex's values: nothing when it has
    // no block (as GB_AttributeData::copy), and then no record is made.
    void copyValuesFrom(const GB_AttributeData &src, int size)
    {
        if (size > 0 && hasValues())
            own()->values.copy(src, size);
    }
    // Copies size bytes of vertex values (nothing when size is below 1 or a
    // block is missing).
    void copyAttributes(const GEO_Vertex &src, int size)
    {
        if (size >= 1 && hasValues() && src.hasValues())
            own()->values.copy(src.own()->values, size);
    }
    // Gives the vertex a value block of the detail's vertex size holding the
    // vertex defaults (nothing when the detail has no vertex values).
    void initValues(const GEO_Detail &gdp);

    // The answers of a primitive that has no vertex for an index: a
    // record of no point and no values. The constant one is never written
    // and is shared by every thread; the writable one belongs to the
    // calling thread and is emptied each time it is handed out, so that
    // what one caller wrote into it (a point, values) reaches no later
    // caller.
    static const GEO_Vertex &none();
    static GEO_Vertex &spare();
};
static_assert(sizeof(GEO_Vertex) == 4, "a vertex record is one word");

class GEO_PointList : public GB_ElementList {
public:
    GEO_Point *operator()(unsigned i) const
    {
        return static_cast<GEO_Point *>(GB_ElementList::operator()(i));
    }
    GEO_Point *entry(unsigned i) const { return static_cast<GEO_Point *>(GB_ElementList::entry(i)); }
    GEO_Point *head(const GB_Group *g) const
    {
        return static_cast<GEO_Point *>(GB_ElementList::head(g));
    }
    GEO_Point *next(const GB_Element *e, const GB_Group *g) const
    {
        return static_cast<GEO_Point *>(GB_ElementList::next(e, g));
    }
};

// The first descrambling byte of the point section of a scrambled binary
// geometry file.
unsigned char GEOscrambleStart();

// An unordered pair of points.
class GEO_Edge : public UT_LinkNode {
public:
    GEO_Edge(GEO_Point *a = nullptr, GEO_Point *b = nullptr) : myP0(a), myP1(b) {}
    GEO_Point *p0() const { return myP0; }
    GEO_Point *p1() const { return myP1; }
    void set(GEO_Point *a, GEO_Point *b)
    {
        myP0 = a;
        myP1 = b;
    }
    int operator==(const GEO_Edge &e) const
    {
        return (myP0 == e.myP0 && myP1 == e.myP1) || (myP0 == e.myP1 && myP1 == e.myP0);
    }
    // Text: a character, an index, a character, an index, a character;
    // binary: two 32-bit indices. A negative or missing index gives a null
    // point; with strict an index at or past the point count fails. 0, or
    // -1 on a stream failure.
    using UT_LinkNode::load;
    int load(std::istream &is, const GEO_Detail &gdp, int binary, int strict = 0);

private:
    GEO_Point *myP0;
    GEO_Point *myP1;
};
