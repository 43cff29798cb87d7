// The ray operator: its parameter layout; both methods over a box and a
// slanted triangle against numpy (tests/sop/ray_ref.py), jittered rays
// against a transcription of their steps with its own 48-bit generator;
// the tie rule, the edge cases, the sample bound, an interrupt; and a
// project loaded through the director with a keyed radius, cooked at two
// frames, one ray node added by commands.
#include "sop/SOP_Ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/select/GU_Selection.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopProfileScene.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

using soptest::SopFixture;

struct RtPoint {
    UT_Vector3 p, n;
};

// The collision geometry: the six faces of the box [-1, 1]^3 and a
// slanted triangle beside it.
const std::vector<std::vector<UT_Vector3>> theRtFaces = {
    {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
    {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
    {{2, -1, -1}, {3.5f, 0, 2}, {2, 1.5f, 0.5f}},
};

// Points with normals, inside, around and above the box.
const std::vector<RtPoint> theRtPoints = {
    {{0.2f, 0.3f, 3}, {0, 0, -1}},       {{0.5f, -0.4f, -2.5f}, {0, 0, 1}},
    {{-2.5f, 0.1f, 0.3f}, {1, 0, 0}},    {{0.1f, 0.2f, 0.3f}, {0, 1, 0}},
    {{1.6f, 0.5f, 0.4f}, {1, 0, 0.2f}},  {{-1.7f, -1.8f, 1.9f}, {0.6f, 0.6f, -0.5f}},
    {{3, 3, 3}, {0, 0, 1}},              {{0.9f, 0.95f, 1.2f}, {0, 0, 0}},
    {{2.6f, 0.2f, 1.5f}, {-1, 0, 0}},
};

void rtBuildFaces(GU_Detail &d, const std::vector<std::vector<UT_Vector3>> &faces)
{
    for (const auto &f : faces) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(f.size()), 0, 1);
        for (size_t i = 0; i < f.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(f[i].x(), f[i].y(), f[i].z(), 1));
    }
}

void rtBuildPoints(GU_Detail &d, const std::vector<RtPoint> &pts, bool normals)
{
    int n = -1;
    if (normals)
        n = d.addNormalAttribute(GEO_POINT_DICT);
    for (const RtPoint &q : pts) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(q.p.x(), q.p.y(), q.p.z(), 1));
        if (n >= 0) {
            float *v = p->getData().floatAt(n);
            v[0] = q.n.x();
            v[1] = q.n.y();
            v[2] = q.n.z();
        }
    }
}

using RtRefs = std::map<std::string, std::vector<double>>;

// Runs ray_ref.py over the records; answers by "kind id".
RtRefs rtReference(const std::string &records)
{
    return kvtest::runReference("tests/sop/ray_ref.py", records);
}

std::string rtFaceRecords(const std::vector<std::vector<UT_Vector3>> &faces)
{
    std::ostringstream s;
    s.precision(9);
    for (const auto &f : faces) {
        s << "poly";
        for (const UT_Vector3 &p : f)
            s << " " << p.x() << " " << p.y() << " " << p.z();
        s << "\n";
    }
    return s.str();
}

UT_Vector3 rtUnit(const UT_Vector3 &v)
{
    float s = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    return s > 1.17549435e-38f && s != 1.0f ? v * (1.0f / std::sqrt(s)) : v;
}

class SOP_RayTest : public SopFixture {
protected:
    // input 0: the points (with normals unless told otherwise); input 1:
    // the faces.
    SOP_Node *rayOf(const std::vector<RtPoint> &pts, bool normals = true,
                    const std::vector<std::vector<UT_Vector3>> &faces = theRtFaces)
    {
        soptest::TestGeo *a = geo(1), *b = geo(1);
        a->onCook = [pts, normals](soptest::TestGeo &g) {
            g.getOutputDetail()->clear();
            rtBuildPoints(*g.getOutputDetail(), pts, normals);
        };
        b->onCook = [faces](soptest::TestGeo &g) {
            g.getOutputDetail()->clear();
            rtBuildFaces(*g.getOutputDetail(), faces);
        };
        SOP_Node *ray = make("ray");
        ray->setInput(0, a);
        ray->setInput(1, b);
        return ray;
    }
};

} // namespace

TEST_F(SOP_RayTest, ParameterLayout)
{
    const int R = PRM_RANGE_HARD, U = PRM_RANGE_UI;
    reduceloft::expectLayout(
        SOPgetRayTemplates(),
        {
            {"group", 0x3, 1, 0, nullptr, 0, 0, 0, 0, {"*"}},
            {"method", 0x1, 1, 1, nullptr, 0, 0, 0, 0, {"minimum", "project"}},
            {"dotrans", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"lookfar", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"putnml", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"putdist", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"scale", 0x202, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"lift", 0x202, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"sample", 0x302, 1, 1, nullptr, R, 1, U, 100, {}},
            {"jitter", 0x202, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"seed", 0x302, 1, 1, nullptr, R, 0, U, 10, {}},
            {"newgrp", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"hitgrp", 0x3, 1, 0, "rayHitGroup", 0, 0, 0, 0, {}},
        });
}

// Both methods, each with its options, against numpy: the new position
// p + d (a Scale + Lift), "dist" = a, "N" the hit normal.
TEST_F(SOP_RayTest, BothMethodsAgainstNumpy)
{
    std::ostringstream rec;
    rec.precision(9);
    rec << rtFaceRecords(theRtFaces);
    for (size_t k = 0; k < theRtPoints.size(); k++) {
        const UT_Vector3 &p = theRtPoints[k].p;
        UT_Vector3 d = rtUnit(theRtPoints[k].n);
        rec << "min " << k << " " << p.x() << " " << p.y() << " " << p.z() << "\n";
        for (int far : {0, 1})
            rec << "ray " << k << "_" << far << " " << p.x() << " " << p.y() << " " << p.z()
                << " " << d.x() << " " << d.y() << " " << d.z() << " " << far << "\n";
    }
    RtRefs refs = rtReference(rec.str());
    ASSERT_EQ(refs.size(), 3 * theRtPoints.size());

    struct Case {
        const char *name;
        int method, lookfar;
        float scale, lift;
    } cases[] = {
        {"minimum", SOP_RAY_MINIMUM, 0, 1, 0},
        {"minimum, farthest ignored, scaled and lifted", SOP_RAY_MINIMUM, 1, 0.5f, 0.25f},
        {"project nearest", SOP_RAY_PROJECT, 0, 1, 0},
        {"project farthest, scaled and lifted", SOP_RAY_PROJECT, 1, 2, -0.5f},
    };
    SOP_Node *ray = rayOf(theRtPoints);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ray->setInt("method", c.method, 0, 0);
        ray->setInt("lookfar", c.lookfar, 0, 0);
        ray->setFloat("scale", c.scale, 0, 0);
        ray->setFloat("lift", c.lift, 0, 0);
        ray->setInt("putdist", 1, 0, 0);
        ray->setInt("putnml", 1, 0, 0);
        GU_Detail *d = ray->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ray);
        const int distOff = d->findAttribute("dist", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        const int nmlOff = d->findNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(distOff, 0);
        ASSERT_GE(nmlOff, 0);
        for (size_t k = 0; k < theRtPoints.size(); k++) {
            SCOPED_TRACE(k);
            const UT_Vector3 &p = theRtPoints[k].p;
            const GEO_Point *pt = d->point(unsigned(k));
            const UT_Vector4 &got = pt->getPos();
            const float dist = *pt->getData().floatAt(distOff);
            const float *n = pt->getData().floatAt(nmlOff);
            UT_Vector3 want = p;
            if (c.method == SOP_RAY_MINIMUM) {
                const std::vector<double> &r = refs["min " + std::to_string(k)];
                ASSERT_EQ(r.size(), 8u);
                UT_Vector3 dir = rtUnit(UT_Vector3(float(r[2]) - p.x(), float(r[3]) - p.y(),
                                                   float(r[4]) - p.z()));
                want = p + dir * float(r[1] * c.scale) + dir * c.lift;
                EXPECT_NEAR(dist, r[1], 1e-5);
                EXPECT_NEAR(n[0], r[5], 1e-5);
                EXPECT_NEAR(n[1], r[6], 1e-5);
                EXPECT_NEAR(n[2], r[7], 1e-5);
            } else {
                const std::vector<double> &r =
                    refs["ray " + std::to_string(k) + "_" + std::to_string(c.lookfar)];
                ASSERT_EQ(r.size(), 2u);
                UT_Vector3 dir = rtUnit(theRtPoints[k].n);
                if (r[0] != 0) {
                    want = p + dir * float(r[1] * c.scale) + dir * c.lift;
                    EXPECT_NEAR(dist, r[1], 1e-5);
                    // A unit normal across the ray's path.
                    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5);
                } else {
                    // No hit: the point, its "N" and the zero "dist" stay.
                    EXPECT_EQ(dist, 0.0f);
                    EXPECT_EQ(n[0], theRtPoints[k].n.x());
                }
            }
            EXPECT_NEAR(got.x(), want.x(), 2e-5);
            EXPECT_NEAR(got.y(), want.y(), 2e-5);
            EXPECT_NEAR(got.z(), want.z(), 2e-5);
        }
    }
}

// Jittered rays onto the box's top from above: the weighted mean of each
// point's rays against the transcription, the generator seeded once per
// cook and running on across the points.
TEST_F(SOP_RayTest, JitteredRaysAgainstATranscription)
{
    const std::vector<RtPoint> pts = {{{0.1f, 0.2f, 3}, {0, 0, -1}},
                                      {{-0.3f, 0.4f, 2.5f}, {0, 0.1f, -1}},
                                      {{0.25f, -0.5f, 4}, {0.05f, 0, -1}}};
    const std::vector<std::vector<UT_Vector3>> plane = {
        {{-50, -50, 1}, {50, -50, 1}, {50, 50, 1}, {-50, 50, 1}}};
    struct Case {
        const char *name;
        float jitter;
        int samples, seed;
        float refJitter;
        int refSamples;
    } cases[] = {
        {"eight rays", 0.4f, 8, 3, 0.4f, 8},
        {"negative scale acts as its size", -0.4f, 8, 3, 0.4f, 8},
        {"jitter 0 casts one ray whatever Sample", 0, 50, 3, 0, 1},
        {"another seed", 1.5f, 5, 7, 1.5f, 5},
    };
    std::ostringstream rec;
    rec.precision(9);
    for (const Case &c : cases) {
        rec << "jitter " << c.name[0] << c.seed << c.samples << " " << c.seed << " "
            << c.refJitter << " " << c.refSamples << " 1\n";
        for (const RtPoint &q : pts)
            rec << q.p.x() << " " << q.p.y() << " " << q.p.z() << " " << q.n.x() << " " << q.n.y()
                << " " << q.n.z() << "\n";
    }
    RtRefs refs = rtReference(rec.str());
    SOP_Node *ray = rayOf(pts, true, plane);
    ray->setInt("putdist", 1, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ray->setFloat("jitter", c.jitter, 0, 0);
        ray->setInt("sample", c.samples, 0, 0);
        ray->setInt("seed", c.seed, 0, 0);
        GU_Detail *d = ray->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ray);
        const int off = d->findAttribute("dist", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        for (size_t k = 0; k < pts.size(); k++) {
            SCOPED_TRACE(k);
            std::string id = std::string(1, c.name[0]) + std::to_string(c.seed) +
                             std::to_string(c.samples) + "_" + std::to_string(k);
            ASSERT_EQ(refs.count("jitter " + id), 1u);
            EXPECT_NEAR(*d->point(unsigned(k))->getData().floatAt(off), refs["jitter " + id][0],
                        2e-5);
        }
    }
    // The seed is read at the cook time: keyed to 3 + 4t, at t = 1 it is
    // the seed 7 of "another seed".
    {
        SCOPED_TRACE("seed at the cook time");
        ray->setFloat("jitter", 1.5f, 0, 0);
        ray->setInt("sample", 5, 0, 0);
        ASSERT_TRUE(sopgentest::setExpression(ray, "seed", 0, "3 + 4 * $T"));
        OP_Context later(1.0f);
        GU_Detail *d = ray->getCookedGeo(later);
        ASSERT_NE(d, nullptr) << errors(ray);
        const int off = d->findAttribute("dist", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        for (size_t k = 0; k < pts.size(); k++) {
            SCOPED_TRACE(k);
            const std::string id = "jitter a75_" + std::to_string(k);
            ASSERT_EQ(refs.count(id), 1u);
            EXPECT_NEAR(*d->point(unsigned(k))->getData().floatAt(off), refs[id][0], 2e-5);
        }
    }
}

// Among equal distances the higher primitive wins: two coincident
// triangles wound opposite ways tell by the normal written.
TEST_F(SOP_RayTest, MinimumDistanceTiesGoToTheHigherPrimitive)
{
    const std::vector<UT_Vector3> up = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    const std::vector<UT_Vector3> down = {{0, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    struct Case {
        const char *name;
        std::vector<std::vector<UT_Vector3>> faces;
        float wantZ; // the normal's z
    } cases[] = {
        {"down last", {up, down}, 1},
        {"up last", {down, up}, -1},
        {"up last of three", {down, down, up}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *ray = rayOf({{{0.1f, -0.2f, 2}, {0, 0, 0}}}, false, c.faces);
        ray->setInt("method", SOP_RAY_MINIMUM, 0, 0);
        ray->setInt("putnml", 1, 0, 0);
        GU_Detail *d = ray->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ray);
        const int n = d->findNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(n, 0);
        EXPECT_FLOAT_EQ(d->point(0)->getData().floatAt(n)[2], c.wantZ);
        EXPECT_NEAR(d->point(0)->getPos().z(), 0, 1e-6);
    }
}

TEST_F(SOP_RayTest, EdgeCases)
{
    // Nothing asked of Project Rays: the copy as it was, no "N" added.
    {
        SOP_Node *ray = rayOf(theRtPoints, false);
        ray->setInt("dotrans", 0, 0, 0);
        GU_Detail *d = ray->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ray);
        EXPECT_LT(d->findNormalAttribute(GEO_POINT_DICT), 0);
        for (size_t k = 0; k < theRtPoints.size(); k++)
            EXPECT_EQ(d->point(unsigned(k))->getPos().x(), theRtPoints[k].p.x());
    }
    // Scale 0: points stay, but "dist", the group and the selection are
    // written; the zero normal of point 7 misses.
    {
        SOP_Node *ray = rayOf(theRtPoints);
        ray->setFloat("scale", 0, 0, 0);
        ray->setInt("putdist", 1, 0, 0);
        ray->setInt("newgrp", 1, 0, 0);
        GU_Detail *d = ray->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ray);
        GB_PointGroup *g = d->pointGroups().find("rayHitGroup");
        ASSERT_NE(g, nullptr);
        const int off = d->findAttribute("dist", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        EXPECT_FALSE(g->contains(d->point(7)));
        EXPECT_FALSE(g->contains(d->point(6)));
        EXPECT_TRUE(g->contains(d->point(0)));
        EXPECT_NEAR(*d->point(0)->getData().floatAt(off), 2, 1e-6);
        for (size_t k = 0; k < theRtPoints.size(); k++)
            EXPECT_EQ(d->point(unsigned(k))->getPos().z(), theRtPoints[k].p.z());
        ASSERT_NE(d->selection(), nullptr);
        EXPECT_EQ(d->selection()->getType(), GU_SELECT_POINT);
    }
    // A hit group of a name in use: error 5, nothing moved.
    {
        soptest::TestGeo *a = geo(1);
        a->onCook = [](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            rtBuildPoints(*d, theRtPoints, true);
            d->pointGroups().newGroup("rayHitGroup");
        };
        soptest::TestGeo *b = geo(1);
        b->onCook = [](soptest::TestGeo &g) {
            g.getOutputDetail()->clear();
            rtBuildFaces(*g.getOutputDetail(), theRtFaces);
        };
        SOP_Node *ray = make("ray");
        ray->setInput(0, a);
        ray->setInput(1, b);
        ray->setInt("newgrp", 1, 0, 0);
        EXPECT_EQ(ray->getCookedGeo(ctx), nullptr);
        EXPECT_GE(ray->getErrorManager().findError("SOP", 5), 0) << errors(ray);
    }
    // Normals made for the rays go again unless asked for; polygons of
    // input 0 give them.
    for (int putnml : {0, 1}) {
        SCOPED_TRACE(putnml);
        soptest::TestGeo *a = geo(1);
        a->onCook = [](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            // A square at z = 3 wound so that its normal is -z.
            rtBuildFaces(*d, {{{-0.5f, -0.5f, 3}, {0.5f, -0.5f, 3}, {0.5f, 0.5f, 3},
                               {-0.5f, 0.5f, 3}}});
        };
        soptest::TestGeo *b = geo(1);
        b->onCook = [](soptest::TestGeo &g) {
            g.getOutputDetail()->clear();
            rtBuildFaces(*g.getOutputDetail(), theRtFaces);
        };
        SOP_Node *ray = make("ray");
        ray->setInput(0, a);
        ray->setInput(1, b);
        ray->setInt("putnml", putnml, 0, 0);
        GU_Detail *d = ray->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ray);
        EXPECT_EQ(d->findNormalAttribute(GEO_POINT_DICT) >= 0, putnml == 1);
        for (unsigned k = 0; k < d->numPoints(); k++)
            EXPECT_NEAR(d->point(k)->getPos().z(), 1, 1e-6);
    }
}

// Primitives the tree does not hold are asked one by one: a spline
// surface far off beside the box leaves the box's answers as they are.
TEST_F(SOP_RayTest, OtherPrimitiveTypesAreAskedToo)
{
    SOP_Node *plain = rayOf(theRtPoints);
    plain->setInt("method", SOP_RAY_MINIMUM, 0, 0);
    soptest::TestGeo *a = geo(1), *b = geo(1);
    a->onCook = [](soptest::TestGeo &g) {
        g.getOutputDetail()->clear();
        rtBuildPoints(*g.getOutputDetail(), theRtPoints, true);
    };
    b->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        profilescene::surface(*d, -5, -5, 10, 10, 100);
        rtBuildFaces(*d, theRtFaces);
    };
    SOP_Node *mixed = make("ray");
    mixed->setInput(0, a);
    mixed->setInput(1, b);
    mixed->setInt("method", SOP_RAY_MINIMUM, 0, 0);
    GU_Detail *want = plain->getCookedGeo(ctx);
    GU_Detail *got = mixed->getCookedGeo(ctx);
    ASSERT_NE(want, nullptr) << errors(plain);
    ASSERT_NE(got, nullptr) << errors(mixed);
    for (unsigned k = 0; k < got->numPoints(); k++) {
        EXPECT_EQ(got->point(k)->getPos().x(), want->point(k)->getPos().x()) << k;
        EXPECT_EQ(got->point(k)->getPos().z(), want->point(k)->getPos().z()) << k;
    }
}

// Minimum Distance onto a spline surface alone: the closest point's
// parameters are evaluated in the surface's own domain. A flat bicubic
// patch over [-5, 5]^2 at z = 0 whose knots run 0 .. 4 (not 0 .. 1), so
// a parameter taken in the wrong domain lands elsewhere on the patch. The
// closest point of a point above a flat patch is its foot on the plane.
TEST_F(SOP_RayTest, MinimumDistanceOntoASplineSurface)
{
    const std::vector<RtPoint> pts = {
        {UT_Vector3(1, 2, 3), UT_Vector3(0, 0, -1)},
        {UT_Vector3(-4, 0.5f, -2), UT_Vector3(0, 0, 1)},
        {UT_Vector3(3.5f, -3, 1.5f), UT_Vector3(0, 0, -1)},
    };
    soptest::TestGeo *a = geo(1), *b = geo(1);
    a->onCook = [pts](soptest::TestGeo &g) {
        g.getOutputDetail()->clear();
        rtBuildPoints(*g.getOutputDetail(), pts, true);
    };
    b->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        GEO_PrimNURBMesh *mesh = profilescene::surface(*d, -5, -5, 10, 10, 0);
        ASSERT_NE(mesh, nullptr);
        const float k[] = {0, 0, 0, 0, 4, 4, 4, 4};
        mesh->setUBasis(new GB_NURBBasis(k, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(k, 8, 4));
    };
    SOP_Node *ray = make("ray");
    ray->setInput(0, a);
    ray->setInput(1, b);
    ray->setInt("method", SOP_RAY_MINIMUM, 0, 0);
    ray->setInt("putdist", 1, 0, 0);
    GU_Detail *got = ray->getCookedGeo(ctx);
    ASSERT_NE(got, nullptr) << errors(ray);
    const int dist = got->findAttribute("dist", int(sizeof(float)), GB_ATTRIB_FLOAT,
                                        GEO_POINT_DICT);
    ASSERT_GE(dist, 0);
    for (unsigned k = 0; k < got->numPoints(); k++) {
        SCOPED_TRACE(k);
        const UT_Vector4 &q = got->point(k)->getPos();
        EXPECT_NEAR(q.x(), pts[k].p.x(), 1e-3);
        EXPECT_NEAR(q.y(), pts[k].p.y(), 1e-3);
        EXPECT_NEAR(q.z(), 0, 1e-3);
        EXPECT_NEAR(*got->point(k)->getData().floatAt(dist), std::fabs(pts[k].p.z()), 1e-3);
    }
}

// Untrusted counts and the interrupt.
TEST_F(SOP_RayTest, SampleBoundAndInterrupt)
{
    SOP_Node *ray = rayOf(theRtPoints);
    ray->setFloat("jitter", 0.1f, 0, 0);
    // The sample count is a synth's parameter: rays cast per point without
    // a bound would hold the cook for as long as the count asks.
    ray->setInt("sample", SOP_Ray::theMaxSamples + 1, 0, 0);
    EXPECT_EQ(ray->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(ray).find("rays a point may cast"), std::string::npos) << errors(ray);
    // Without jitter the sample count is not used.
    ray->setFloat("jitter", 0, 0, 0);
    ASSERT_NE(ray->getCookedGeo(ctx), nullptr) << errors(ray);

    // An interrupt a few polls into the cook: the points before it moved
    // onto the box, the rest stayed, and the normals made for the rays
    // are removed. The inputs are cooked beforehand.
    SOP_Node *r2 = rayOf(theRtPoints, false, theRtFaces);
    r2->setInt("method", SOP_RAY_MINIMUM, 0, 0);
    ASSERT_NE(r2->getCookedGeo(ctx), nullptr) << errors(r2);
    r2->setInt("putdist", 1, 0, 0);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    static int polls;
    polls = -1;
    intr->setCallback([](UT_Interrupt *me, int code, const char *label) {
        if ((code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START) && label &&
            std::string(label) == "Projecting Points")
            polls = 0;
        else if (code == UT_INTERRUPT_POLL && polls >= 0 && ++polls == 5)
            me->interrupt(0);
    });
    GU_Detail *d = r2->getCookedGeo(ctx);
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    ASSERT_NE(d, nullptr) << errors(r2);
    ASSERT_EQ(d->numPoints(), unsigned(theRtPoints.size()));
    size_t moved = 0;
    while (moved < theRtPoints.size() &&
           d->point(unsigned(moved))->getPos().z() != theRtPoints[moved].p.z())
        moved++;
    EXPECT_GE(moved, 1u);
    EXPECT_LT(moved, 5u);
    EXPECT_NEAR(d->point(0)->getPos().z(), 1, 1e-6);
    for (size_t k = moved; k < theRtPoints.size(); k++)
        EXPECT_EQ(d->point(unsigned(k))->getPos().x(), theRtPoints[k].p.x()) << k;
    EXPECT_LT(d->findNormalAttribute(GEO_POINT_DICT), 0);
}

// A project: a circle of keyed radius over a box, a minimum-distance ray
// node from the file and a farthest-hit Project Rays node added by
// commands, cooked at two frames against numpy.
class SOP_RayProjectTest : public reduceloft::ProjectFixture {};

TEST_F(SOP_RayProjectTest, CircleOverABoxAtTwoFrames)
{
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/box1.init", "type = box\n"},
        {"obj/geo1/box1.parm", "{\n    size\t( 2 2 2 )\n}\n"},
        {"obj/geo1/circle1.init", "type = circle\n"},
        {"obj/geo1/circle1.parm",
         "{\n    type\t( 1 )\n    divs\t( 12 )\n    t\t( 0.8 0.2 2 )\n}\n"},
        {"obj/geo1/circle1.chn",
         "{\n    channel radx\n    {\n      segment { length = 1 value = 0.5 1.3 expr = "
         "linear() }\n    }\n    channel rady\n    {\n      segment { length = 1 value = 0.5 "
         "1.3 expr = linear() }\n    }\n}\n"},
        {"obj/geo1/ray1.init", "type = ray\n"},
        {"obj/geo1/ray1.parm",
         "{\n    method\t( 0 )\n    putdist\t( 1 )\n    putnml\t( 1 )\n}\n"},
        {"obj/geo1/ray1.def",
         "inputs\n{\n0\tcircle1\n1\tbox1\n}\nflags = display on\nend\n"},
    });
    std::ostringstream out, err;
    CMD_Manager *cmd = director->getCommandManager();
    cmd->execute("opcf /obj/geo1", 0, &out, &err, 1);
    cmd->execute("opadd ray ray2", 0, &out, &err, 1);
    cmd->execute("opwire circle1 -0 ray2", 0, &out, &err, 1);
    cmd->execute("opwire box1 -1 ray2", 0, &out, &err, 1);
    cmd->execute("opparm ray2 lookfar on newgrp on putdist on", 0, &out, &err, 1);
    ASSERT_NE(sop("/obj/geo1/ray1"), nullptr) << loadErrors.str();
    ASSERT_NE(sop("/obj/geo1/ray2"), nullptr) << err.str();
    ASSERT_NE(sop("/obj/geo1/circle1")->getChannel("radx"), nullptr) << loadErrors.str();

    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *circle = cook("/obj/geo1/circle1", t);
        GU_Detail *box = cook("/obj/geo1/box1", t);
        ASSERT_NE(circle, nullptr);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(circle->numPoints(), 12u);
        ASSERT_EQ(circle->numPrimitives(), 1u);
        // The circle's normal as the faces compute it; the box's faces.
        UT_Vector3 nml = circle->primitive(0)->computeNormal();
        std::vector<std::vector<UT_Vector3>> faces;
        for (unsigned i = 0; i < box->numPrimitives(); i++) {
            std::vector<UT_Vector3> f;
            const GEO_Primitive *p = box->primitive(i);
            for (int k = 0; k < p->getVertexCount(); k++) {
                const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
                f.emplace_back(q.x(), q.y(), q.z());
            }
            faces.push_back(f);
        }
        std::ostringstream rec;
        rec.precision(9);
        rec << rtFaceRecords(faces);
        for (unsigned k = 0; k < circle->numPoints(); k++) {
            const UT_Vector4 &p = circle->point(k)->getPos();
            rec << "min " << k << " " << p.x() << " " << p.y() << " " << p.z() << "\n";
            rec << "ray " << k << " " << p.x() << " " << p.y() << " " << p.z() << " " << nml.x()
                << " " << nml.y() << " " << nml.z() << " 1\n";
        }
        RtRefs refs = rtReference(rec.str());
        ASSERT_EQ(refs.size(), 24u);
        GU_Detail *d1 = cook("/obj/geo1/ray1", t);
        GU_Detail *d2 = cook("/obj/geo1/ray2", t);
        ASSERT_NE(d1, nullptr) << reduceloft::ProjectFixture::errorsOf(sop("/obj/geo1/ray1"));
        ASSERT_NE(d2, nullptr) << reduceloft::ProjectFixture::errorsOf(sop("/obj/geo1/ray2"));
        const int dist1 = d1->findAttribute("dist", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        EXPECT_EQ(sop("/obj/geo1/ray1")->evalInt("putdist", 0, 0.0f), 1);
        EXPECT_EQ(sop("/obj/geo1/ray1")->evalInt("method", 0, 0.0f), 0);
        const int dist2 = d2->findAttribute("dist", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(dist1, 0);
        ASSERT_GE(dist2, 0);
        // Project Rays made normals only for the rays.
        EXPECT_LT(d2->findNormalAttribute(GEO_POINT_DICT), 0);
        GB_PointGroup *hits = d2->pointGroups().find("rayHitGroup");
        ASSERT_NE(hits, nullptr);
        int hitCount = 0;
        for (unsigned k = 0; k < circle->numPoints(); k++) {
            SCOPED_TRACE(k);
            const std::vector<double> &m = refs["min " + std::to_string(k)];
            const std::vector<double> &r = refs["ray " + std::to_string(k)];
            const UT_Vector4 &a = d1->point(k)->getPos();
            EXPECT_NEAR(a.x(), m[2], 2e-5);
            EXPECT_NEAR(a.y(), m[3], 2e-5);
            EXPECT_NEAR(a.z(), m[4], 2e-5);
            EXPECT_NEAR(*d1->point(k)->getData().floatAt(dist1), m[1], 1e-5);
            const UT_Vector4 &p = circle->point(k)->getPos();
            const UT_Vector4 &b = d2->point(k)->getPos();
            EXPECT_EQ(hits->contains(d2->point(k)), r[0] != 0);
            hitCount += r[0] != 0;
            EXPECT_NEAR(b.z(), p.z() + nml.z() * float(r[1]), 2e-5);
            EXPECT_NEAR(*d2->point(k)->getData().floatAt(dist2), r[1], 1e-5);
        }
        // Some points lie beyond the box and miss, some hit its far side.
        EXPECT_GT(hitCount, 0);
        EXPECT_LT(hitCount, 12);
    }
}
