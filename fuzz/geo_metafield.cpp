// Metaball fields from untrusted numbers: placements, weights, kernels and
// exponents as a geometry file may carry them (singular, huge, not a
// number), then every query of the density tree: point densities and
// gradients, box ranges, ray crossings with and without the kd-tree index,
// and the wire outlines of the metaballs. Nothing may crash, hang or
// allocate without bound.
#include "geo/GEO_MetaNode.h"
#include "gu/GU_Detail.h"
#include "gu/meta/GU_MetaContours.h"
#include "gu/GU_PrimMetaBall.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : myData(data), mySize(size) {}
    float f()
    {
        float v = 0;
        if (myPos + 4 <= mySize)
            std::memcpy(&v, myData + myPos, 4);
        myPos += 4;
        return v;
    }
    int byte()
    {
        int v = myPos < mySize ? myData[myPos] : 0;
        myPos++;
        return v;
    }

private:
    const uint8_t *myData;
    size_t mySize;
    size_t myPos = 0;
};

UT_Vector3 vec(Bytes &b)
{
    float x = b.f(), y = b.f();
    return UT_Vector3(x, y, b.f());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes in(data, size);
    int count = in.byte() % 6 + 1;
    GEO_MetaSum sum;
    GU_Detail gdp;
    for (int n = 0; n < count; n++) {
        int kind = in.byte();
        const GEO_MetaKernel &k = *GEO_MetaKernelList::getList()->getKernel(kind % 5);
        float w = in.f();
        UT_Matrix4 m;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                m(r, c) = in.f();
        GEO_MetaLeaf *leaf;
        if (kind & 0x80) {
            auto *q = new GEO_MetaSQuadDensity;
            float exy = in.f(), ez = in.f();
            q->setExponentXY(exy);
            q->setExponentZ(ez);
            leaf = q;
            GU_MetaSQuadParms parms;
            parms.gdp = &gdp;
            parms.xform = m;
            parms.weight = w;
            parms.xyExponent = exy;
            parms.zExponent = ez;
            GU_PrimMetaSQuad::build(parms, k.name);
        } else {
            leaf = new GEO_MetaBallDensity;
            GU_MetaBallParms parms;
            parms.gdp = &gdp;
            parms.xform = m;
            parms.weight = w;
            GU_PrimMetaBall::build(parms, k.name);
        }
        leaf->setWeight(w);
        leaf->setKernel(k);
        leaf->transform(m);
        sum.addChild(leaf);
    }

    UT_Vector3 p = vec(in), q = vec(in), g;
    sum.density(p);
    sum.densityGradient(q, g);
    UT_BoundingBox box(p, p);
    box.enlargeBounds(q);
    sum.densityRange(box);
    sum.getBounds(box);

    float t0 = in.f(), t1 = in.f();
    UT_Vector3 origin = vec(in);
    GEO_MetaRay ray(origin, vec(in));
    UT_FloatArray hits;
    float hit;
    sum.intersectRayFirst(ray, UT_Vector2(t0, t1), hit);
    ray.renew();
    sum.intersectRayAll(ray, UT_Vector2(t0, t1), hits);
    sum.buildIndex();
    ray.renew();
    sum.intersectRayAll(ray, UT_Vector2(t0, t1), hits);
    // A copy sharing the leaves, searched in turn with the tree.
    GEO_MetaNode *copy = sum.copyStructure();
    copy->addRef();
    ray.renew();
    copy->intersectRayFirst(ray, UT_Vector2(t0, t1), hit);
    ray.renew();
    sum.intersectRayFirst(ray, UT_Vector2(t0, t1), hit);
    copy->release();

    GU_Detail wire;
    GU_MetaContours::build(wire, gdp, in.byte() % 4, in.byte() % 3, in.byte() % 5 + 1, nullptr,
                           nullptr);
    return 0;
}
