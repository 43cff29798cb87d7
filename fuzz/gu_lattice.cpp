// Drives the lattice deformation and the magnet with details and
// parameters taken from arbitrary bytes, as a synth's lattice and magnet
// operators would: divisions negative, huge or within range, cages whose
// point counts match them or not, positions anywhere in float range, point
// groups of any membership, metaballs of any placement, weight and kernel.
// Finite positions in must give finite positions out of the lattice, and
// neither may touch a point it does not hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/deform/GU_Magnet.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu_fuzz_common.h"
#include "util/UT_ErrorManager.h"

namespace {

struct Reader : FuzzBytes {
    // A division count: within 0 .. 7 most of the time, raw when the top
    // bits ask for it.
    int divisions()
    {
        const int v = take<int>();
        return (v & 0x70000000) == 0x70000000 ? v : v % 8;
    }
    // A finite coordinate: raw floats that are not finite become 0.
    float coordinate()
    {
        const float v = take<float>();
        return std::isfinite(v) ? v : 0.0f;
    }
};

// count points, each near its grid position when the byte says so (so that
// many cages are proper lattices), else anywhere.
void fillPoints(Reader &in, GU_Detail &d, long long count, int l, int m, int n)
{
    d.clear();
    for (long long i = 0; i < count; i++) {
        const bool grid = (in.take<uint8_t>() & 3) != 0 && l > 0 && m > 0 && n > 0;
        UT_Vector4 p(in.coordinate(), in.coordinate(), in.coordinate(), 1.0f);
        if (grid) {
            const long long m1 = (long long)m + 1, n1 = (long long)n + 1;
            const long long k = i % n1, j = (i / n1) % m1, ii = i / (m1 * n1);
            p = UT_Vector4(float(ii) + std::fmod(p.x(), 0.3f),
                           float(j) + std::fmod(p.y(), 0.3f),
                           float(k) + std::fmod(p.z(), 0.3f), 1.0f);
        }
        d.appendPoint()->setPos(p);
    }
}

void checkFinite(const GU_Detail &d)
{
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()) ||
            !std::isfinite(p.w()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{{data, size}};
    const int l = in.divisions(), m = in.divisions(), n = in.divisions();
    const bool sane = l >= 1 && m >= 1 && n >= 1 && l <= 30 && m <= 30 && n <= 30;
    const long long lattice = sane ? (long long)(l + 1) * (m + 1) * (n + 1) : 8;
    const uint8_t shape = in.take<uint8_t>();
    // Cage counts: the lattice's, or a little off it.
    const long long restCount = (shape & 1) ? lattice : (lattice + (shape >> 4)) % 300;
    const long long defCount = (shape & 2) ? restCount : (lattice + (shape >> 2)) % 300;
    const long long sourceCount = in.take<uint8_t>() % 64;

    GU_Detail rest, deformed, source, out;
    fillPoints(in, rest, restCount, l, m, n);
    fillPoints(in, deformed, defCount, l, m, n);
    fillPoints(in, source, sourceCount, 1, 1, 1);
    // The output may hold more or fewer points than the source.
    fillPoints(in, out, sourceCount + (shape & 8 ? 3 : 0) - (shape & 4 ? 2 : 0), 1, 1, 1);

    GB_PointGroup *group = nullptr;
    if (shape & 32) {
        group = out.pointGroups().newGroup("fuzz", 0);
        for (unsigned i = 0; i < out.numPoints(); i++)
            if (in.take<uint8_t>() & 1)
                group->add(out.point(i));
    }
    out.latticeDeform(&source, &rest, &deformed, l, m, n, group, nullptr);
    checkFinite(out);
    guFuzzCheckPoints(out);

    // The magnet through a few metaballs of fuzzed placement.
    GU_Detail magnet;
    const int balls = in.take<uint8_t>() % 4;
    for (int b = 0; b < balls; b++) {
        const uint8_t kind = in.take<uint8_t>();
        UT_Matrix4 xform;
        xform.identity();
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 3; c++)
                xform(r, c) = (kind & 1) ? in.coordinate()
                                         : (r == c ? 0.5f + float(in.take<uint8_t>()) / 64
                                                   : (r == 3 ? in.coordinate() : 0.0f));
        const char *kernels[] = {"wyvill", "eased", "blinn", "links", "zzz"};
        if (kind & 2) {
            GU_MetaSQuadParms parms;
            parms.gdp = &magnet;
            parms.xform = xform;
            parms.weight = in.coordinate();
            parms.xyExponent = in.coordinate();
            parms.zExponent = in.coordinate();
            GU_PrimMetaSQuad::build(parms, kernels[(kind >> 2) % 5]);
        } else {
            GU_MetaBallParms parms;
            parms.gdp = &magnet;
            parms.xform = xform;
            parms.weight = in.coordinate();
            GU_PrimMetaBall::build(parms, kernels[(kind >> 2) % 5]);
        }
    }
    GU_MagnetParms parms;
    parms.source = &source;
    parms.magnet = &magnet;
    for (int i = 0; i < 3; i++) {
        parms.translate(i) = in.coordinate();
        parms.rotate(i) = in.coordinate();
        parms.scale(i) = in.coordinate();
        parms.pivot(i) = in.coordinate();
    }
    const uint8_t affect = in.take<uint8_t>();
    parms.affectPosition = affect & 1;
    parms.affectColour = (affect >> 1) & 1;
    parms.affectNormals = (affect >> 2) & 1;
    parms.affectVelocity = (affect >> 3) & 1;
    if (affect & 16)
        source.addNormalAttribute(GEO_POINT_DICT);
    if (affect & 32)
        source.addVelocityAttribute(GEO_POINT_DICT);
    GU_Detail moved;
    moved.copy(source, 0);
    moved.magnet(parms);
    guFuzzCheckPoints(moved);
    UTgetErrorManager()->clearErrors();
    return 0;
}
