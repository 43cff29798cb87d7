#pragma once

// The float values a shape-keeping edit of a spline (knot insertion, order
// raising, knot removal) forms along with the control positions. The edit
// is handed one list (vertex or point values) or a pair; whenever it
// carries vertex values and no point values, the detail's float point
// values are carried as well: the points the edit makes or moves then get
// values formed like their positions, not a neighbour's copy, in details
// that hold both kinds (a vertex uv beside point colours).
#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"

class GEO_Detail;

class GEO_CarriedValues {
public:
    // One list, of either kind (null: nothing but positions).
    GEO_CarriedValues(const GEO_Detail *d, const GB_AttribOffsetList *list);
    // A point and a vertex list, either of them null.
    GEO_CarriedValues(const GEO_Detail *d, const GB_AttribOffsetList *pointList,
                      const GB_AttribOffsetList *vertexList);
    GEO_CarriedValues(const GEO_CarriedValues &) = delete;
    GEO_CarriedValues &operator=(const GEO_CarriedValues &) = delete;

    // The lists carried (null when empty).
    const GB_AttribOffsetList *points() const { return myPoints; }
    const GB_AttribOffsetList *vertices() const { return myVertices; }
    int pointEntries() const { return myPoints ? myPoints->entries() : 0; }
    int vertexEntries() const { return myVertices ? myVertices->entries() : 0; }
    int entries() const { return pointEntries() + vertexEntries(); }
    bool any() const { return myPoints || myVertices; }

    // The carried values of v, its point's first, each times w, into
    // out[0 .. entries()); 0 where a block is missing. Callers in loops over
    // many control points test any() first: without values nothing is done.
    template <typename T> void load(const GEO_Vertex &v, float w, T *out) const;
    // in[0 .. entries()) times inv back into v and its point.
    template <typename T> void store(GEO_Vertex &v, const T *in, T inv) const;
    // The point part alone: out[0 .. pointEntries()).
    template <typename T> void loadPoint(const GEO_Point *pt, float w, T *out) const;
    template <typename T> void storePoint(GEO_Point *pt, const T *in, T inv) const;
    // The homogeneous values of control vertex v into out[0 .. 4 +
    // entries()): x w, y w, z w, w, then the carried values times w, where
    // w is the point's weight when rational and 1 otherwise. A vertex
    // without a point reads as (0, 0, 0, 1).
    template <typename T> void loadControl(const GEO_Vertex &v, bool rational, T *out) const;
    // The inverse: the values of in divided by their w (rational; a zero w
    // divides by 1) back into v's point and v.
    template <typename T> void storeControl(GEO_Vertex &v, bool rational, const T *in) const;

private:
    void choose(const GEO_Detail *d, const GB_AttribOffsetList *pointList,
                const GB_AttribOffsetList *vertexList);

    GB_AttribOffsetList myDetailPoints{GB_DICT_POINT, 0};
    const GB_AttribOffsetList *myPoints = nullptr;
    const GB_AttribOffsetList *myVertices = nullptr;
};

template <typename T>
inline void
GEO_CarriedValues::loadPoint(const GEO_Point *pt, float w, T *out) const
{
    const int np = pointEntries();
    const GB_AttributeData *pd = pt && pt->getData().data() ? &pt->getData() : nullptr;
    for (int e = 0; e < np; e++)
        out[e] = pd ? T(*pd->floatAt((*myPoints)(e)) * w) : T(0);
}

template <typename T>
inline void
GEO_CarriedValues::storePoint(GEO_Point *pt, const T *in, T inv) const
{
    const int np = pointEntries();
    if (np && pt && pt->getData().data())
        for (int e = 0; e < np; e++)
            *pt->getData().floatAt((*myPoints)(e)) = float(in[e] * inv);
}

template <typename T>
inline void
GEO_CarriedValues::load(const GEO_Vertex &v, float w, T *out) const
{
    const int np = pointEntries(), nv = vertexEntries();
    loadPoint(v.getPt(), w, out);
    const GB_AttributeData &vd = v.getData();
    for (int e = 0; e < nv; e++)
        out[np + e] = vd.data() ? T(*vd.floatAt((*myVertices)(e)) * w) : T(0);
}

template <typename T>
inline void
GEO_CarriedValues::loadControl(const GEO_Vertex &v, bool rational, T *out) const
{
    const GEO_Point *pt = v.getPt();
    const UT_Vector4 X = pt ? pt->getPos() : UT_Vector4(0, 0, 0, 1);
    const float w = rational ? X.w() : 1.0f;
    out[0] = T(X.x() * w);
    out[1] = T(X.y() * w);
    out[2] = T(X.z() * w);
    out[3] = T(X.w());
    if (any())
        load(v, w, out + 4);
}

template <typename T>
inline void
GEO_CarriedValues::storeControl(GEO_Vertex &v, bool rational, const T *in) const
{
    const T w = rational ? in[3] : T(1);
    const T inv = w != 0 ? T(1) / w : T(1);
    if (GEO_Point *pt = v.getPt())
        pt->setPos(UT_Vector4(float(in[0] * inv), float(in[1] * inv), float(in[2] * inv),
                              float(in[3])));
    if (any())
        store(v, in + 4, inv);
}

template <typename T>
inline void
GEO_CarriedValues::store(GEO_Vertex &v, const T *in, T inv) const
{
    const int np = pointEntries(), nv = vertexEntries();
    storePoint(v.getPt(), in, inv);
    if (nv && v.getData().data())
        for (int e = 0; e < nv; e++)
            *v.getData().floatAt((*myVertices)(e)) = float(in[np + e] * inv);
}
