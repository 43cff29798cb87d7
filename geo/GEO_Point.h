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
// and a value block laid out by the detail's point dictionary.
class GEO_Point : public GB_Element {
public:
    explicit GEO_Point(unsigned maskWords = 0)
        : GB_Element(maskWords), myPos(0.0f, 0.0f, 0.0f, 1.0f) {}
    // Takes over values' block; values is left with this point's former
    // block (none).
    GEO_Point(const UT_Vector4 &pos, GB_AttributeData &values)
        : GB_Element(0), myPos(pos)
    {
        myData.swap(values);
    }
    ~GEO_Point() override {}

    int isElement3D() const override { return 1; }

    UT_Vector4 &getPos() { return myPos; }
    const UT_Vector4 &getPos() const { return myPos; }
    void setPos(const UT_Vector4 &p) { myPos = p; }
    GB_AttributeData &getData() { return myData; }
    const GB_AttributeData &getData() const { return myData; }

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
    GB_AttributeData myData;
    UT_Vector4 myPos;
};

// A vertex of a primitive: the point it refers to and its own values, laid
// out by the detail's vertex dictionary. Vertex records live inside their
// primitives and are moved bitwise when the primitive's array grows; a
// record is a plain pair of pointers (no table of virtual functions), as a
// detail holds millions of them.
class GEO_Vertex : public GB_Vertex {
public:
    GEO_Vertex() {}
    void clearData() { myData.freeData(); }

    GEO_Point *getPt() const { return static_cast<GEO_Point *>(getBasePt()); }
    void setPt(GEO_Point *p) { setBasePt(p); }
    const UT_Vector4 &getPos() const { return getPt()->getPos(); }
    GB_AttributeData &getData() { return myData; }
    const GB_AttributeData &getData() const { return myData; }

    // Copies size bytes of vertex values (nothing when size is below 1 or a
    // block is missing).
    void copyAttributes(const GEO_Vertex &src, int size)
    {
        if (size >= 1 && myData.data() && src.myData.data())
            myData.copy(src.myData, size);
    }
    // Gives the vertex a value block of the detail's vertex size holding the
    // vertex defaults (nothing when the detail has no vertex values).
    void initValues(const GEO_Detail &gdp);

private:
    GB_AttributeData myData;
};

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
