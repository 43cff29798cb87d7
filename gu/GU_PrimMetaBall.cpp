/*
 * Builds metaballs and superquadrics from a parameter struct through one shared template, and
 * passes count and cache changes from a primitive to its utility detail, doing nothing when the
 * detail is of another kind.
 */
#include "gu/GU_PrimMetaBall.h"

#include "gu/GU_Detail.h"

void
GUforgetMetaball(GEO_Primitive *prim)
{
    // The shell's destructor calls this while the GEO base part still exists, so getDetail() can
    // still be used.
    if (auto *d = dynamic_cast<GU_Detail *>(prim->getDetail()))
        d->adjustMetaballCount(-1);
}

GU_Detail *
GUmetaDetail(GEO_Primitive *prim)
{
    return dynamic_cast<GU_Detail *>(prim->getDetail());
}

void
GUdirtyMetaCache(GEO_Primitive *prim, int mask)
{
    if (auto *d = dynamic_cast<GU_Detail *>(prim->getDetail()))
        d->markMetaCacheDirty(mask);
}

namespace {

template <typename PRIM>
PRIM *buildMeta(const GU_MetaBallParms &parms, unsigned type)
{
    if (!parms.gdp)
        return nullptr;
    auto *prim = dynamic_cast<PRIM *>(parms.gdp->appendPrimitive(type));
    if (!prim)
        return nullptr;
    if (parms.centre) {
        // Translation in xform is dropped here: with (5, 0, 0) in it, a centre at (1, 2, 3) stays
        // there.
        prim->getVertex(0).setPt(parms.centre);
        prim->setTransform(UT_Matrix3(parms.xform));
    } else {
        GEO_Point *pt = parms.gdp->appendPoint();
        prim->getVertex(0).setPt(pt);
        prim->setTransform4(parms.xform);
    }
    prim->setWeight(parms.weight);
    return prim;
}

} // namespace

GU_PrimMetaBall *
GU_PrimMetaBall::build(const GU_MetaBallParms &parms, const char *kernelName)
{
    GU_PrimMetaBall *prim = buildMeta<GU_PrimMetaBall>(parms, GEOPRIMMETABALL);
    if (prim)
        prim->setKernel(kernelName);
    return prim;
}

GU_PrimMetaSQuad *
GU_PrimMetaSQuad::build(const GU_MetaSQuadParms &parms, const char *kernelName)
{
    // buildMeta sees only the base part of parms, so the exponents are set afterwards.
    GU_PrimMetaSQuad *prim = buildMeta<GU_PrimMetaSQuad>(parms, GEOPRIMMETASQUAD);
    if (prim) {
        prim->setXYExponent(parms.xyExponent);
        prim->setZExponent(parms.zExponent);
        prim->setKernel(kernelName);
    }
    return prim;
}
