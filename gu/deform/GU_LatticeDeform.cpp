// Free-form deformation of points through a rest and a deformed lattice:
// a point's coordinates in the rest parallelepiped are the parameters of a
// trivariate Bernstein polynomial whose control points are the deformed
// lattice's points.
#include "gu/GU_Detail.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Poll.h"
#include "math/UT_Vector3.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The most divisions along one axis: 30! is the largest factorial a float
// still holds.
const int theMaxDivisions = 30;

// "GU" messages.
const int theGuErrDivisions = 4; // %s geometry bounding divisions do not match
const int theGuErrRestFlat = 5;  // Invalid rest position data.

// Parameters within this of 0 .. 1 are still deformed (extrapolated).
const float theParameterSlack = 0.01f;

using Weights = std::array<float, theMaxDivisions + 1>;

// 0! to 30! as floats, built once.
const Weights &factorials()
{
    static const Weights table = [] {
        Weights f{};
        f[0] = 1.0f;
        for (int i = 1; i <= theMaxDivisions; i++)
            f[i] = f[i - 1] * float(i);
        return f;
    }();
    return table;
}

// C(d, i) for i = 0 .. d.
void binomials(int d, Weights &out)
{
    const Weights &f = factorials();
    for (int i = 0; i <= d; i++)
        out[i] = f[d] / (f[i] * f[d - i]);
}

// The Bernstein weights C(d, i) s^i (1 - s)^(d - i), i = 0 .. d.
void bernstein(int d, float s, const Weights &binom, Weights &out)
{
    Weights pow, comp;
    pow[0] = comp[0] = 1.0f;
    const float c = 1.0f - s;
    for (int i = 1; i <= d; i++) {
        pow[i] = pow[i - 1] * s;
        comp[i] = comp[i - 1] * c;
    }
    for (int i = 0; i <= d; i++)
        out[i] = binom[i] * pow[i] * comp[d - i];
}

UT_Vector3 position(const GU_Detail &d, long long index)
{
    const UT_Vector4 &p = d.point(unsigned(index))->getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

bool inRange(float v)
{
    return v >= -theParameterSlack && v <= 1.0f + theParameterSlack;
}

} // namespace

void GU_Detail::latticeDeform(const GU_Detail *source, const GU_Detail *rest,
                              const GU_Detail *deformed, int l, int m, int n,
                              const GB_PointGroup *group, UT_Interrupt *interrupt)
{
    // Divisions come from synth parameters: bounded before any lattice
    // index is formed.
    if (!source || l < 1 || m < 1 || n < 1 || l > theMaxDivisions ||
        m > theMaxDivisions || n > theMaxDivisions) {
        UTaddError("GU", theGuErrDivisions, "Source");
        return;
    }
    const long long count = (long long)(l + 1) * (m + 1) * (n + 1);
    if (!rest || (long long)rest->numPoints() != count) {
        UTaddError("GU", theGuErrDivisions, "Rest");
        return;
    }
    if (!deformed || (long long)deformed->numPoints() != count) {
        UTaddError("GU", theGuErrDivisions, "Deform");
        return;
    }

    // The rest lattice taken as a parallelepiped from its corner and the
    // first grid step along each axis.
    auto gridIndex = [m, n](int i, int j, int k) {
        return ((long long)i * (m + 1) + j) * (n + 1) + k;
    };
    const UT_Vector3 x0 = position(*rest, 0);
    const UT_Vector3 S = (position(*rest, gridIndex(1, 0, 0)) - x0) * float(l);
    const UT_Vector3 T = (position(*rest, gridIndex(0, 1, 0)) - x0) * float(m);
    const UT_Vector3 U = (position(*rest, gridIndex(0, 0, 1)) - x0) * float(n);

    Weights binomL, binomM, binomN;
    binomials(l, binomL);
    binomials(m, binomM);
    binomials(n, binomN);

    const UT_Vector3 tu = cross(T, U), su = cross(S, U), st = cross(S, T);
    const float denS = dot(S, tu), denT = dot(T, su), denU = dot(U, st);
    auto flat = [](float d) { return !(d < -0.00001f || d > 0.00001f); };
    if (flat(denS) || flat(denT) || flat(denU)) {
        UTaddError("GU", theGuErrRestFlat);
        return;
    }

    GU_Poll intr(interrupt);
    if (!intr.opStart("Deforming Points")) {
        intr.opEnd();
        return;
    }
    const unsigned total = std::min(numPoints(), source->numPoints());
    Weights bs, bt, bu;
    for (unsigned p = 0; p < total; p++) {
        if ((p & 255) == 0 && intr.opInterrupt())
            break;
        GEO_Point *out = point(p);
        const UT_Vector4 &from = source->point(p)->getPos();
        // Every walked point starts from its source position, so a point
        // that leaves the group or the lattice does not keep a position an
        // earlier cook gave it.
        out->setPos(from);
        if (group && !group->contains(out))
            continue;
        const UT_Vector3 x = UT_Vector3(from.x(), from.y(), from.z()) - x0;
        const float s = dot(tu, x) / denS;
        const float t = dot(su, x) / denT;
        const float u = dot(st, x) / denU;
        if (!inRange(s) || !inRange(t) || !inRange(u))
            continue;
        bernstein(l, s, binomL, bs);
        bernstein(m, t, binomM, bt);
        bernstein(n, u, binomN, bu);
        double sum[3] = {0.0, 0.0, 0.0};
        long long q = 0;
        for (int i = 0; i <= l; i++)
            for (int j = 0; j <= m; j++) {
                const double wij = double(bs[i]) * bt[j];
                for (int k = 0; k <= n; k++, q++) {
                    const double w = wij * bu[k];
                    const UT_Vector4 &c = deformed->point(unsigned(q))->getPos();
                    sum[0] += w * c.x();
                    sum[1] += w * c.y();
                    sum[2] += w * c.z();
                }
            }
        const float nx = float(sum[0]), ny = float(sum[1]), nz = float(sum[2]);
        // A sum past float range (control points near its edge) leaves the
        // point at its source position.
        if (std::isfinite(nx) && std::isfinite(ny) && std::isfinite(nz))
            out->setPos(UT_Vector4(nx, ny, nz, from.w()));
    }
    intr.opEnd();
}
