// Sampling of NURB surfaces: grids and blocks go to the spline surface's
// forward-differencing walk, iso-curves and lattices once a span holds
// more samples than the order.
#include "geo/GEO_PrimNURBMesh.h"

int
GEO_PrimNURBMesh::evaluateSampleBlock(const GEO_SampleBlock &b) const
{
    return differenceSampleBlock(b);
}

int
GEO_PrimNURBMesh::evaluateGrid(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                               unsigned nv, const GEO_SampleTarget &t) const
{
    const GB_Basis *ub = getUBasis(), *vb = getVBasis();
    long long work = 0;
    if (ub && vb) {
        int k = ub->getOrder(), l = vb->getOrder();
        long long mU = ub->getLength(), mV = vb->getLength();
        work = (mU - 2 * k + 2) * (mV - 2 * l + 2) * k * l;
    }
    // Above the threshold a start before the first valid knot is raised
    // to it.
    return evaluateGridBySpans(uFrom, uTo, nu, vFrom, vTo, nv, t, work);
}

int
GEO_PrimNURBMesh::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                               unsigned nv, UT_Vector4 *out, int du, int dv) const
{
    return evaluateGrid(uFrom, uTo, nu, vFrom, vTo, nv, {out, nullptr, nullptr, du, dv});
}

int
GEO_PrimNURBMesh::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                               unsigned nv, UT_Vector4 *out, GB_AttributeData *values,
                               const GB_AttribOffsetList &list, int du, int dv) const
{
    return evaluateGrid(uFrom, uTo, nu, vFrom, vTo, nv, {out, values, &list, du, dv});
}

// -- Iso-curves and lattices ------------------------------------------------------------------------

int
GEO_PrimNURBMesh::differenceIsoparms(int alongU, unsigned divisions, int single) const
{
    // A curve asked for on its own is always differenced; a set of them
    // once a span holds more samples than the order.
    return single || divisions > unsigned(alongU ? getUOrder() : getVOrder());
}

int
GEO_PrimNURBMesh::differenceLattice(unsigned uDivisions, unsigned vDivisions) const
{
    return (long long)uDivisions * vDivisions > (long long)getUOrder() * getVOrder();
}
