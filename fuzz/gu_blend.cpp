// Runs both shape blends over fuzzed details as the blend and sequence
// blend operators of a synth would: details of different point and
// primitive counts (empty ones too), with and without colours, normals and
// texture coordinates, transform and metaball primitives, null targets,
// more targets than the bound, groups, and fuzzed weights and fractions.
// Positions, attributes and weights come in finite; everything must come
// out finite, and nothing may read past any list (the sanitizers see it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_QuadricBuild.h"
#include "gu_fuzz_common.h"
#include "math/UT_Matrix4.h"

namespace {

// A finite value of moderate size: sums of up to 20 weighted terms stay
// far inside float range.
float finite(FuzzBytes &in, float limit)
{
    const float v = in.take<float>();
    // Must come before the clamp: fmin and fmax drop a NaN in favour of the other argument, so a
    // NaN would turn into +limit instead of 0.
    if (!std::isfinite(v))
        return 0.0f;
    return std::fmax(-limit, std::fmin(limit, v));
}

// Twenty terms of weight 8, each a difference of two such values (at most 2e6), add up to 3.2e8,
// while a float reaches about 3.4e38.
const float theValueLimit = 1.0e6f;
const float theWeightLimit = 8.0f;

// Fills d from the input: points first, then point attributes, then primitives that refer to those
// points. The base and the targets are both made this way, so their counts and attributes differ
// freely.
void makeDetail(FuzzBytes &in, GU_Detail &d)
{
    const unsigned points = in.take<uint8_t>() % 24;
    const uint8_t flags = in.take<uint8_t>();
    for (unsigned i = 0; i < points; i++) {
        // The fourth coordinate lies in [-4, 4] and may be zero or negative.
        float w = finite(in, 4.0f);
        d.appendPoint()->setPos(UT_Vector4(finite(in, theValueLimit),
                                           finite(in, theValueLimit),
                                           finite(in, theValueLimit), w));
    }
    // An offset of -1 marks an attribute that was not asked for; the loop below skips it.
    const int offs[3] = {
        flags & 1 ? d.addDiffuseAttribute(GEO_POINT_DICT) : -1,
        flags & 2 ? d.addNormalAttribute(GEO_POINT_DICT) : -1,
        flags & 4 ? d.addTextureAttribute(GEO_POINT_DICT, 0) : -1};
    for (int off : offs) {
        if (off < 0)
            continue;
        for (unsigned i = 0; i < points; i++) {
            float *v = d.point(i)->getData().floatAt(off);
            for (int c = 0; c < 3; c++)
                v[c] = finite(in, theValueLimit);
        }
    }
    const int primColour = flags & 8 ? d.addDiffuseAttribute(GEO_PRIMITIVE_DICT) : -1;
    // Without points there can be no primitives: the point choices below take a remainder by
    // points, which must not be zero.
    const unsigned prims = points ? in.take<uint8_t>() % 6 : 0;
    const unsigned types[] = {GEOPRIMPOLY, GEOPRIMSPHERE, GEOPRIMCIRCLE,
                              GEOPRIMTUBE, GEOPRIMMETABALL, GEOPRIMMETASQUAD};
    for (unsigned j = 0; j < prims; j++) {
        const unsigned type = types[in.take<uint8_t>() % 6];
        GEO_Primitive *p = nullptr;
        if (type == GEOPRIMPOLY) {
            p = d.appendPrimitive(GEOPRIMPOLY);
            // The three points are drawn independently, so a triangle may use one point twice or
            // three times.
            for (unsigned k = 0; k < 3; k++)
                static_cast<GEO_Face *>(p)->appendVertex(
                    d.point(in.take<uint8_t>() % points));
        } else {
            // Only the upper 3x3 part is drawn; the last row and column stay those of the
            // identity. The drawn part may be singular, even all zero.
            UT_Matrix4 m;
            m.identity();
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    m(r, c) = finite(in, 100.0f);
            p = GUquadricAppend(d, type, d.point(in.take<uint8_t>() % points), m);
            if (p && p->castToMetaPrim())
                p->castToMetaPrim()->setWeight(finite(in, 100.0f));
        }
        if (p && primColour >= 0 && p->getData().data())
            for (int c = 0; c < 3; c++)
                p->getData().floatAt(primColour)[c] = finite(in, 10.0f);
    }
}

// Aborts on the first value that is not finite. Offsets are looked up in d itself, and a negative
// one means that the attribute is absent and is skipped.
void checkFinite(const GU_Detail &d)
{
    const int offs[] = {d.findDiffuseAttribute(GEO_POINT_DICT),
                        d.findNormalAttribute(GEO_POINT_DICT),
                        d.findTextureAttribute(GEO_POINT_DICT, 0)};
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const GEO_Point *p = d.point(i);
        for (int c = 0; c < 4; c++)
            if (!std::isfinite(p->getPos()(c)))
                std::abort();
        for (int off : offs)
            if (off >= 0)
                for (int c = 0; c < 3; c++)
                    if (!std::isfinite(p->getData().floatAt(off)[c]))
                        std::abort();
    }
    for (unsigned j = 0; j < d.numPrimitives(); j++) {
        const GEO_Primitive *p = d.primitive(j);
        // k runs over the 3x3 part row by row, e.g. k = 5 is row 1, column 2.
        if (auto *t = dynamic_cast<const GEO_TransformPrim *>(p))
            for (int k = 0; k < 9; k++)
                if (!std::isfinite(t->getTransform()(k / 3, k % 3)))
                    std::abort();
        if (p->castToMetaPrim() && !std::isfinite(p->castToMetaPrim()->getWeight()))
            std::abort();
    }
    guFuzzCheckPoints(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    const uint8_t switches = in.take<uint8_t>();
    const int pos = switches & 1, clr = (switches >> 1) & 1;
    const int nml = (switches >> 2) & 1, uv = (switches >> 3) & 1;
    // Goes up to three past the bound, so lists longer than the blend's own limit are tried too.
    const int count = in.take<uint8_t>() % (GU_Detail::theMaxBlendTargets + 4);

    GU_Detail base;
    makeDetail(in, base);
    // owned keeps the details alive, while targets only points at them. Holding them by pointer
    // keeps those addresses valid when the vector grows. An entry of weights belongs to the target
    // at the same index.
    std::vector<std::unique_ptr<GU_Detail>> owned;
    std::vector<const GU_Detail *> targets;
    std::vector<float> weights;
    for (int k = 0; k < count; k++) {
        const uint8_t kind = in.take<uint8_t>();
        // A repeat needs an earlier entry, so kind 1 as the first target makes a new detail
        // instead. The entry repeated may itself be null.
        if (kind % 5 == 0) {
            targets.push_back(nullptr);
        } else if (kind % 5 == 1 && !targets.empty()) {
            targets.push_back(targets.back()); // one detail twice
        } else {
            owned.push_back(std::make_unique<GU_Detail>());
            makeDetail(in, *owned.back());
            targets.push_back(owned.back().get());
        }
        // The top bit forces a weight of exactly zero and reads no further bytes. For example,
        // kind 0x85 is 133: 133 % 5 is 3, so it is a new detail with weight 0.
        weights.push_back(kind & 0x80 ? 0.0f : finite(in, theWeightLimit));
    }
    GB_PointGroup *group = nullptr;
    if (in.take<uint8_t>() & 1) {
        group = base.pointGroups().newGroup("g", 0);
        for (unsigned i = 0; i < base.numPoints(); i++)
            if (in.take<uint8_t>() & 1)
                group->add(base.point(i));
    }

    base.blendDetails(targets.data(), weights.data(), count, pos, clr, nml, uv,
                      group, nullptr);
    // Checked before the second blend starts, so that a bad value is caught at the blend that made
    // it.
    checkFinite(base);

    // Fractions in [-1, 2]: repeated blends grow values at most threefold.
    const float t = finite(in, 1.5f) + 0.5f;
    // Each step starts from the result of the one before, so growth compounds over the list. For a
    // linear blend the factors are 1 - t and t; at t = 2 they are -1 and 2, whose sizes add up to
    // three. Null targets are passed in as well.
    for (const GU_Detail *other : targets)
        base.blendWith(other, t, pos, clr, nml, uv, nullptr);
    checkFinite(base);
    return 0;
}
