// The super-quadric generator: a mesh from the pole at +z to the pole at
// -z whose points follow the signed powers of the sphere's cosines and
// sines, placed by a transform and optionally made into polygons.
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_QuadricBuild.h"
#include "gu/gen/GU_SuperQuadParms.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>

namespace {

// sign(x) |x|^e, with 0 counted as positive.
double superQuadPow(double x, double e)
{
    return x < 0 ? -std::pow(-x, e) : std::pow(x, e);
}

} // namespace

GEO_Primitive *GU_Detail::superQuad(const GU_SuperQuadParms &parms)
{
    const int rows = std::max(parms.rows, 2), cols = std::max(parms.cols, 2);
    if ((long long)rows * cols > GU_QUADRIC_MAX_POINTS || !std::isfinite(parms.expXY) ||
        !std::isfinite(parms.expZ))
        return nullptr;
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Generating SuperQuad")) {
        intr.opEnd();
        return nullptr;
    }
    const unsigned firstPoint = numPoints(), firstPrim = numPrimitives();
    // A build that stops part way (no point, or interrupted) takes back
    // what it appended: a mesh whose later vertices have no points would
    // be broken geometry for everything that reads the detail.
    auto fail = [&]() -> GEO_Primitive * {
        GUquadricDropFrom(*this, firstPoint, firstPrim);
        intr.opEnd();
        return nullptr;
    };
    GU_PrimMesh *mesh = nullptr;
    if (parms.uniquePoles) {
        mesh = GU_PrimMesh::build(this, rows, cols, parms.connectivity, 1, 0, 1, parms.interrupt);
        if (!mesh)
            return fail();
    } else {
        mesh = dynamic_cast<GU_PrimMesh *>(appendPrimitive(GEOPRIMMESH));
        if (!mesh || mesh->setSize(rows, cols) < 0)
            return fail();
        mesh->openV(0, 0);
        mesh->wrapU(1, 0);
        mesh->setConnectivity(parms.connectivity);
        GEO_Point *top = appendPoint(), *bottom = appendPoint();
        if (!top || !bottom)
            return fail();
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < cols; c++) {
                if ((c & 255) == 0 && intr.opInterrupt())
                    return fail();
                GEO_Point *pt = r == 0 ? top : r == rows - 1 ? bottom : appendPoint();
                if (!pt)
                    return fail();
                (*mesh)(unsigned(r), unsigned(c)).setPt(pt);
            }
        }
    }
    const double pi = M_PI;
    for (int r = 0; r < rows; r++) {
        const double phi = pi / 2 - r * pi / (rows - 1);
        const double cz =
            (r == 0 || r == rows - 1) ? 0.0 : superQuadPow(std::cos(phi), parms.expZ);
        const double z = superQuadPow(std::sin(phi), parms.expZ);
        for (int c = 0; c < cols; c++) {
            const double theta = -pi + c * 2 * pi / cols;
            (*mesh)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(cz * superQuadPow(std::cos(theta), parms.expXY)),
                                    float(cz * superQuadPow(std::sin(theta), parms.expXY)),
                                    float(z), 1.0f));
        }
    }
    if (intr.stopped())
        return fail();
    if (parms.texture)
        GUquadricTextureFrom(*this, firstPrim, GU_Detail::GU_TEXTURE_ROWCOL, 1, 1, parms.interrupt);
    GUquadricTransformFrom(*this, firstPoint, parms.transform);
    GEO_Primitive *made = mesh;
    if (parms.polygons) {
        GU_ConvertParms cp;
        cp.interrupt = parms.interrupt;
        cp.toType = GEOPRIMPOLY;
        cp.surfaceType = parms.connectivity;
        made = mesh->convert(cp, nullptr);
        if (!made || intr.stopped())
            return fail();
    }
    intr.opEnd();
    return made;
}
