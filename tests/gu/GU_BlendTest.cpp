// The shape blends of the utility detail, the two-shape interpolation and
// the weighted sum, against a numpy transcription (tests/sop/blend_ref.py):
// positions with their weights, colours, normals, texture coordinates,
// shorter details, groups, and transform and metaball primitives.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "tests/sop/BlendRef.h"
#include "util/UT_Interrupt.h"

namespace {

using blendref::Geo;
using blendref::Prim;

// n points of a shape numbered seed: positions, weights (w) and
// attributes that differ from shape to shape.
Geo shape(int n, int seed, bool cd, bool nml, bool uv, float w = 1.0f)
{
    Geo g;
    for (int i = 0; i < n; i++) {
        const float a = 0.7f * float(i) + 1.3f * float(seed);
        g.P.push_back({std::sin(a) * (1.0f + float(seed)), std::cos(a),
                       0.25f * float(i) - float(seed), w});
        if (cd)
            g.Cd.push_back({0.1f * float(seed), 0.5f + 0.05f * float(i), 1.0f});
        if (nml)
            g.N.push_back({std::cos(a), 0.0f, std::sin(a)});
        if (uv)
            g.uv.push_back({0.1f * float(i), 0.2f * float(seed), 0.0f});
    }
    return g;
}

Geo withPrims(Geo g, int seed)
{
    Prim poly;
    poly.type = GEOPRIMPOLY;
    Prim sphere;
    Prim ball;
    ball.type = GEOPRIMMETABALL;
    for (int k = 0; k < 9; k++) {
        sphere.m[k] = float(k % 4 == 0) * (1.0f + float(seed)) + 0.1f * float(k);
        ball.m[k] = float(k % 4 == 0) * 2.0f - 0.05f * float(k * seed);
    }
    ball.meta = 1.5f + float(seed);
    g.prims = {poly, sphere, ball};
    return g;
}

std::string flags(int pos, int clr, int nml, int uv)
{
    return ",\"pos\":" + std::to_string(pos) + ",\"clr\":" +
           std::to_string(clr) + ",\"nml\":" + std::to_string(nml) +
           ",\"uv\":" + std::to_string(uv);
}

struct TwoCase {
    const char *name;
    Geo base, other;
    float t;
    int pos, clr, nml, uv;
};

TEST(GU_BlendTest, TwoShapeBlendMatchesTheTranscription)
{
    Geo zeroW = shape(4, 1, false, false, false);
    zeroW.P[1][3] = 0.0f; // takes the other's w
    zeroW.P[2][3] = 3.0f; // interpolated toward the other's
    const std::vector<TwoCase> cases = {
        {"all", withPrims(shape(6, 0, true, true, true), 0),
         withPrims(shape(6, 2, true, true, true), 2), 0.3f, 1, 1, 1, 1},
        // A shorter other repeats its last point.
        {"shorter", shape(7, 0, true, false, false),
         shape(3, 1, true, false, false), 0.6f, 1, 1, 0, 0},
        // Colours only when both have them; positions left alone.
        {"cd_one_side", shape(4, 0, true, true, false),
         shape(4, 1, false, true, false), 0.5f, 0, 1, 1, 0},
        {"t0_weights", zeroW, shape(4, 2, false, false, false, 2.0f), 0.0f,
         1, 0, 0, 0},
        {"t1", withPrims(shape(5, 3, false, false, false), 3),
         withPrims(shape(5, 1, false, false, false), 1), 1.0f, 1, 0, 0, 0},
    };
    std::string json = "[";
    for (size_t i = 0; i < cases.size(); i++) {
        const TwoCase &c = cases[i];
        json += std::string(i ? "," : "") + "{\"name\":\"" + c.name +
                "\",\"kind\":\"two\",\"t\":" + blendref::num(c.t) +
                flags(c.pos, c.clr, c.nml, c.uv) +
                ",\"base\":" + blendref::json(c.base) +
                ",\"other\":" + blendref::json(c.other) + "}";
    }
    blendref::Rows rows;
    ASSERT_TRUE(blendref::run(json + "]", rows)) << "reference script failed";
    for (const TwoCase &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail base, other;
        blendref::build(c.base, base);
        blendref::build(c.other, other);
        base.blendWith(&other, c.t, c.pos, c.clr, c.nml, c.uv, UTgetInterrupt());
        blendref::expectMatches(c.name, base, rows);
    }

    // An empty other changes nothing, primitives included.
    GU_Detail base, empty;
    blendref::build(withPrims(shape(3, 1, false, false, false), 1), base);
    base.blendWith(&empty, 0.5f, 1, 1, 1, 1, UTgetInterrupt());
    EXPECT_EQ(base.point(2)->getPos().x(), std::sin(0.7f * 2 + 1.3f) * 2.0f);
    auto *sphere = dynamic_cast<GEO_TransformPrim *>(base.primitive(1));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->getTransform()(0, 0), 2.0f);
}

struct ManyCase {
    const char *name;
    Geo base;
    std::vector<Geo> targets;
    std::vector<int> present; // 0: a null target
    std::vector<float> weights;
    int pos, clr, nml, uv;
};

TEST(GU_BlendTest, WeightedBlendMatchesTheTranscription)
{
    Geo grouped = shape(6, 0, true, false, false);
    grouped.hasGroup = true;
    grouped.group = {0, 3, 4};
    Geo mixedW = shape(5, 1, false, false, false, 2.0f);
    const std::vector<ManyCase> cases = {
        {"three", withPrims(shape(5, 0, true, true, true), 0),
         {withPrims(shape(5, 1, true, true, true), 1),
          withPrims(shape(5, 2, true, false, true), 2),
          withPrims(shape(3, 3, false, true, true), 3)},
         {1, 1, 1}, {0.5f, 0.25f, 0.25f}, 1, 1, 1, 1},
        // A null target and a zero weight add nothing; targets with other
        // w make the result rational (the weighted sum of w).
        {"null_zero_rational", shape(5, 0, false, false, false),
         {shape(5, 1, false, false, false), shape(5, 2, false, false, false),
          mixedW, shape(2, 4, false, false, false)},
         {1, 0, 1, 1}, {0.4f, 9.0f, 0.6f, 0.0f}, 1, 0, 0, 0},
        // Equal w: the result keeps it, whatever the weights sum to.
        {"common_w", shape(4, 0, false, false, false, 2.0f),
         {shape(4, 1, false, false, false, 2.0f),
          shape(4, 2, false, false, false, 2.0f)},
         {1, 1}, {3.0f, -0.5f}, 1, 0, 0, 0},
        // Points outside the group take the first target's values.
        {"group", grouped,
         {shape(6, 1, true, false, false), shape(6, 2, true, false, false)},
         {1, 1}, {0.5f, 0.5f}, 1, 1, 0, 0},
        // ... also when the first target's weight is zero: being shorter
        // it lends its last point, and being colourless white; it gives
        // the group's points nothing.
        {"group_first_idle", grouped,
         {shape(4, 1, false, false, false), shape(6, 2, true, false, false)},
         {1, 1}, {0.0f, 1.0f}, 1, 1, 0, 0},
        // Every weight zero: points at the origin with the smallest w,
        // attributes zero, matrices zero.
        {"all_zero", withPrims(shape(3, 0, true, false, false), 0),
         {withPrims(shape(3, 1, true, false, false), 1)}, {1}, {0.0f},
         1, 1, 0, 0},
        // Positions off: only attributes change.
        {"attribs_only", shape(4, 0, false, true, true),
         {shape(4, 1, false, true, true), shape(4, 2, false, true, false)},
         {1, 1}, {0.75f, 0.5f}, 0, 0, 1, 1},
    };
    std::string json = "[";
    for (size_t i = 0; i < cases.size(); i++) {
        const ManyCase &c = cases[i];
        json += std::string(i ? "," : "") + "{\"name\":\"" + c.name +
                "\",\"kind\":\"many\"" + flags(c.pos, c.clr, c.nml, c.uv) +
                ",\"base\":" + blendref::json(c.base) + ",\"targets\":[";
        for (size_t k = 0; k < c.targets.size(); k++)
            json += std::string(k ? "," : "") +
                    (c.present[k] ? blendref::json(c.targets[k]) : "null");
        json += "],\"weights\":[";
        for (size_t k = 0; k < c.weights.size(); k++)
            json += std::string(k ? "," : "") + blendref::num(c.weights[k]);
        json += "]}";
    }
    blendref::Rows rows;
    ASSERT_TRUE(blendref::run(json + "]", rows)) << "reference script failed";
    for (const ManyCase &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail base;
        blendref::build(c.base, base);
        std::vector<std::unique_ptr<GU_Detail>> owned;
        std::vector<const GU_Detail *> targets;
        for (size_t k = 0; k < c.targets.size(); k++) {
            owned.push_back(std::make_unique<GU_Detail>());
            blendref::build(c.targets[k], *owned.back());
            targets.push_back(c.present[k] ? owned.back().get() : nullptr);
        }
        const GB_PointGroup *group =
            c.base.hasGroup ? base.pointGroups().find("grp") : nullptr;
        base.blendDetails(targets.data(), c.weights.data(), int(targets.size()),
                          c.pos, c.clr, c.nml, c.uv, group, UTgetInterrupt());
        blendref::expectMatches(c.name, base, rows);
    }
}

// Every target takes part, also past the sixteen the blend operator can
// pass (their lookups then live on the heap), and a null list with a count
// blends nothing into the points (no target is read). Values by hand:
// 0.5 * 2 + 0.25 * 2 + 0.25 * 8 = 3.5.
TEST(GU_BlendTest, EveryTargetCountsAlsoPastSixteen)
{
    auto onePoint = [](GU_Detail &d, float x) {
        d.appendPoint()->setPos(UT_Vector4(x, 0.0f, 0.0f, 1.0f));
    };
    GU_Detail base, target, last;
    onePoint(base, 100.0f);
    onePoint(target, 2.0f);
    onePoint(last, 8.0f);
    for (int many : {GU_Detail::theMaxBlendTargets - 1, GU_Detail::theMaxBlendTargets,
                     GU_Detail::theMaxBlendTargets + 4}) {
        SCOPED_TRACE(many);
        std::vector<const GU_Detail *> targets(size_t(many), &target);
        std::vector<float> weights(size_t(many), 0.0f);
        targets.back() = &last;
        weights[0] = 0.5f;
        weights[size_t(many) - 2] = 0.25f;
        weights.back() = 0.25f;
        base.blendDetails(targets.data(), weights.data(), many, 1, 0, 0, 0, nullptr,
                          UTgetInterrupt());
        EXPECT_FLOAT_EQ(base.point(0)->getPos().x(), 3.5f);
        EXPECT_EQ(base.point(0)->getPos().w(), 1.0f);
    }
    base.blendDetails(nullptr, nullptr, 3, 1, 0, 0, 0, nullptr, UTgetInterrupt());
    EXPECT_EQ(base.point(0)->getPos().x(), 0.0f);
    EXPECT_FLOAT_EQ(base.point(0)->getPos().w(), 1.1920929e-7f);
}

// Primitive colours take part in the two-shape blend only, also in a
// detail with no transform primitive: t Q + (1 - t) P, here worked by hand.
TEST(GU_BlendTest, PrimitiveColourBlendsInTheTwoShapeBlendOnly)
{
    auto make = [](GU_Detail &d, const float (&cd)[2][3]) {
        d.appendPoint()->setPos(UT_Vector4(0, 0, 0, 1));
        const int off = d.addDiffuseAttribute(GEO_PRIMITIVE_DICT);
        for (const auto &c : cd) {
            GEO_Primitive *p = d.appendPrimitive(GEOPRIMPOLY);
            std::copy(c, c + 3, p->getData().floatAt(off));
        }
        return off;
    };
    const float mine[2][3] = {{1, 0, 0}, {0.5f, 0.5f, 0.5f}};
    const float theirs[2][3] = {{0, 1, 0.5f}, {1, 1, 1}};
    struct Case {
        const char *what;
        int weighted, doColour;
        float want[2][3];
    } cases[] = {
        {"two-shape", 0, 1, {{0.75f, 0.25f, 0.125f}, {0.625f, 0.625f, 0.625f}}},
        {"two-shape without colours", 0, 0, {{1, 0, 0}, {0.5f, 0.5f, 0.5f}}},
        {"weighted", 1, 1, {{1, 0, 0}, {0.5f, 0.5f, 0.5f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail base, other;
        const int off = make(base, mine);
        make(other, theirs);
        if (c.weighted) {
            const GU_Detail *targets[1] = {&other};
            const float weights[1] = {0.25f};
            base.blendDetails(targets, weights, 1, 1, c.doColour, 0, 0, nullptr,
                              UTgetInterrupt());
        } else {
            base.blendWith(&other, 0.25f, 1, c.doColour, 0, 0, UTgetInterrupt());
        }
        for (unsigned j = 0; j < 2; j++)
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(base.primitive(j)->getData().floatAt(off)[k], c.want[j][k])
                    << j << " " << k;
    }
}

} // namespace

namespace {

// Targets with fewer primitives than the blended detail, and with a
// polygon where the detail has a transform primitive. The weighted sum
// clamps each target's index to its last primitive and adds a matrix only
// from a transform primitive, a metaball weight only from a metaball; the
// two-shape blend stops at the shorter detail's count. Values worked by
// hand from those rules.
TEST(GU_BlendTest, PrimitivePassesClampOrStopAtShorterDetails)
{
    auto diag = [](float a, float off) {
        Prim p;
        for (int k = 0; k < 9; k++)
            p.m[size_t(k)] = (k % 4 == 0 ? a : 0.0f) + off * float(k);
        return p;
    };
    Prim s0 = diag(1.0f, 0.0f), s2 = diag(3.0f, 0.0f);
    Prim b1 = diag(2.0f, 0.0f);
    b1.type = GEOPRIMMETABALL;
    b1.meta = 1.0f;
    Prim m1 = diag(2.0f, 0.1f); // the first target's only primitive, a sphere
    Prim poly;
    poly.type = GEOPRIMPOLY;
    Prim m2 = diag(4.0f, -0.2f); // the second target's metaball
    m2.type = GEOPRIMMETABALL;
    m2.meta = 4.0f;

    Geo baseGeo = shape(3, 0, false, false, false);
    baseGeo.prims = {s0, b1, s2};
    Geo t1Geo = shape(3, 1, false, false, false);
    t1Geo.prims = {m1};
    Geo t2Geo = shape(3, 2, false, false, false);
    t2Geo.prims = {poly, m2};

    auto matrixOf = [](const GU_Detail &d, unsigned j) {
        const auto *t = dynamic_cast<const GEO_TransformPrim *>(d.primitive(j));
        std::array<float, 9> out{};
        if (t)
            for (int k = 0; k < 9; k++)
                out[size_t(k)] = t->getTransform()(k / 3, k % 3);
        return out;
    };
    auto metaOf = [](const GU_Detail &d, unsigned j) {
        const GEO_MetaPrim *m = d.primitive(j)->castToMetaPrim();
        return m ? m->getWeight() : -1.0f;
    };
    auto sum = [](float a, const Prim &p, float b, const Prim &q) {
        std::array<float, 9> out{};
        for (size_t k = 0; k < 9; k++)
            out[k] = a * p.m[k] + b * q.m[k];
        return out;
    };

    {
        SCOPED_TRACE("weighted");
        GU_Detail base, t1, t2;
        blendref::build(baseGeo, base);
        blendref::build(t1Geo, t1);
        blendref::build(t2Geo, t2);
        const GU_Detail *targets[2] = {&t1, &t2};
        const float weights[2] = {0.5f, 0.25f};
        base.blendDetails(targets, weights, 2, 1, 0, 0, 0, nullptr, UTgetInterrupt());
        const std::array<float, 9> want[3] = {
            sum(0.5f, m1, 0.0f, poly), // the second target's polygon adds nothing
            sum(0.5f, m1, 0.25f, m2),  // first target clamped to its sphere
            sum(0.5f, m1, 0.25f, m2),  // second target clamped to its metaball
        };
        for (unsigned j = 0; j < 3; j++)
            for (size_t k = 0; k < 9; k++)
                EXPECT_FLOAT_EQ(matrixOf(base, j)[k], want[j][k]) << j << " " << k;
        // Only the metaball counts toward the weight: the sphere has none.
        EXPECT_FLOAT_EQ(metaOf(base, 1), 0.25f * 4.0f);
    }
    {
        SCOPED_TRACE("two-shape");
        GU_Detail base, other;
        blendref::build(baseGeo, base);
        blendref::build(t2Geo, other);
        base.blendWith(&other, 0.25f, 1, 0, 0, 0, UTgetInterrupt());
        // Primitive 0 against a polygon: unchanged. Primitive 1, metaball
        // against metaball: matrix and weight interpolate. Primitive 2:
        // past the other's count, unchanged.
        const std::array<float, 9> want[3] = {sum(1.0f, s0, 0.0f, poly),
                                              sum(0.75f, b1, 0.25f, m2),
                                              sum(1.0f, s2, 0.0f, poly)};
        for (unsigned j = 0; j < 3; j++)
            for (size_t k = 0; k < 9; k++)
                EXPECT_FLOAT_EQ(matrixOf(base, j)[k], want[j][k]) << j << " " << k;
        EXPECT_FLOAT_EQ(metaOf(base, 1), 0.75f * 1.0f + 0.25f * 4.0f);
    }
}

} // namespace
