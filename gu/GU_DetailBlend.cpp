// Moving a detail's points toward those of another detail by a weight.
#include <algorithm>

#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix3.h"
#include "util/UT_Interrupt.h"

namespace {

// The smallest weight a point keeps.
const float theMinBlendWeight = 1.1920929e-7f;

// blendWith casts a primitive to GEO_TransformPrim on the strength of this test alone, so a type
// belongs in the list only if its class derives from that one.
bool isTransformPrimitive(unsigned type)
{
    return type == GEOPRIMCIRCLE || type == GEOPRIMSPHERE ||
           type == GEOPRIMTUBE || type == GEOPRIMMETABALL ||
           type == GEOPRIMMETASQUAD;
}

// Both types also pass isTransformPrimitive, so blendWith blends their transform first and then
// their weight.
bool isMetaPrimitive(unsigned type)
{
    return type == GEOPRIMMETABALL || type == GEOPRIMMETASQUAD;
}

// Lerps n floats at offset a (this detail's element) toward offset b of
// the other's element.
void lerpFloats(float *to, const float *from, int n, float w)
{
    // With to at 2, from at 6 and w at 0.25 the step is (6 - 2) * 0.25, so to becomes 3.
    for (int i = 0; i < n; i++)
        to[i] += (from[i] - to[i]) * w;
}

} // namespace

// Points are blended first, then primitives, each pass under its own interrupt operation. w is not
// clamped: 0 to 1 runs from this detail to the other, and values outside that range extrapolate.
// The do flags choose point positions, point attributes and primitive colour; transforms and meta
// weights are blended whatever the flags say.
void GU_Detail::blendWith(const GU_Detail *other, float w, int doPos,
                          int doClr, int doNml, int doUvw)
{
    if (!other || numPoints() == 0 || other->numPoints() == 0)
        return;
    UT_Interrupt *interrupt = UTgetInterrupt();
    // The point attributes asked for that both details have.
    struct Pair {
        int mine, theirs, floats;
    };
    Pair pairs[3];
    int npairs = 0;
    auto pairUp = [&](int wanted, int number, int floats) {
        if (!wanted)
            return;
        // Each detail is searched separately because the same attribute may sit at a different
        // offset in each. A negative offset means it is absent, and the pair is then dropped. The
        // three slots of pairs match the three calls below.
        const int a = findStandardAttribute(GEO_POINT_DICT, number);
        const int b = other->findStandardAttribute(GEO_POINT_DICT, number);
        if (a >= 0 && b >= 0)
            pairs[npairs++] = {a, b, floats};
    };
    pairUp(doClr, GEO_ATTRIB_DIFFUSE, 3);
    pairUp(doNml, GEO_ATTRIB_NORMAL, 3);
    pairUp(doUvw, GEO_ATTRIB_TEXTURE, 3);
    // The empty check at the top keeps this unsigned subtraction from wrapping. If other has 4
    // points, last is 3, and points 3, 4, 5 and onward here all blend toward its point 3.
    const unsigned last = other->numPoints() - 1;
    const bool started = !interrupt || interrupt->opStart("Blending Attributes");
    for (unsigned i = 0; started && i < numPoints(); i++) {
        // The first poll comes at i = 65535 and then once per 65536 points. A stop leaves the
        // points already visited blended.
        if ((i & 0xffff) == 0xffff && interrupt && interrupt->opInterrupt())
            break;
        GEO_Point *pt = point(i);
        const GEO_Point *op = other->point(std::min(i, last));
        if (doPos) {
            UT_Vector4 p = pt->getPos();
            const UT_Vector4 &q = op->getPos();
            p.x() += (q.x() - p.x()) * w;
            p.y() += (q.y() - p.y()) * w;
            p.z() += (q.z() - p.z()) * w;
            // A zero w takes the other's value whole rather than a fraction of it; otherwise w is
            // lerped like x, y and z.
            if (p.w() == 0.0f)
                p.w() = q.w();
            else if (p.w() != q.w())
                p.w() += (q.w() - p.w()) * w;
            // Blending w from 1 to 0 with a weight of 1 would store 0; the floor keeps it just
            // above zero.
            if (p.w() < theMinBlendWeight)
                p.w() = theMinBlendWeight;
            pt->setPos(p);
        }
        for (int k = 0; k < npairs; k++)
            lerpFloats(pt->getData().floatAt(pairs[k].mine),
                       op->getData().floatAt(pairs[k].theirs), pairs[k].floats,
                       w);
    }
    if (interrupt && started)
        interrupt->opEnd();

    const int primClr = doClr ? findDiffuseAttribute(GEO_PRIMITIVE_DICT) : -1;
    const int otherClr =
        doClr ? other->findDiffuseAttribute(GEO_PRIMITIVE_DICT) : -1;
    const bool colours = primClr >= 0 && otherClr >= 0;
    // Primitives pair by index up to the shorter list. Unlike the points, surplus ones here are
    // left unchanged.
    const unsigned n = std::min(numPrimitives(), other->numPrimitives());
    if (n == 0)
        return;
    const bool primsStarted =
        !interrupt || interrupt->opStart("Blending Primitives");
    for (unsigned i = 0; primsStarted && i < n; i++) {
        if ((i & 0xffff) == 0xffff && interrupt && interrupt->opInterrupt())
            break;
        GEO_Primitive *a = primitive(i);
        const GEO_Primitive *b = other->primitive(i);
        const unsigned ta = a->getTypeId(), tb = b->getTypeId();
        // The two types need not match: a circle can blend toward a tube, since only the 3x3
        // transform is lerped, element by element.
        if (isTransformPrimitive(ta) && isTransformPrimitive(tb)) {
            auto *xa = static_cast<GEO_TransformPrim *>(a);
            auto *xb = static_cast<const GEO_TransformPrim *>(b);
            UT_Matrix3 m = xa->getTransform();
            const UT_Matrix3 &mb = xb->getTransform();
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    m(r, c) += (mb(r, c) - m(r, c)) * w;
            xa->setTransform(m);
        }
        if (isMetaPrimitive(ta) && isMetaPrimitive(tb)) {
            GEO_MetaPrim *ma = a->castToMetaPrim();
            const GEO_MetaPrim *mb = b->castToMetaPrim();
            if (ma && mb)
                ma->setWeight(ma->getWeight() +
                              (mb->getWeight() - ma->getWeight()) * w);
        }
        if (colours)
            lerpFloats(a->getData().floatAt(primClr),
                       b->getData().floatAt(otherClr), 3, w);
    }
    if (interrupt && primsStarted)
        interrupt->opEnd();
}
