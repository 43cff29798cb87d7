// Join: faces chained with and without proximity, the single face, kept
// inputs, the eight hull orientations in U and in V, a first primitive of
// the wrong type, and an interrupt while collecting.
#include "gu/spline/GU_Join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

GEO_PrimPoly *jnLine(GU_Detail &d, std::vector<float> xs)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(xs.size()), 1, 1);
    for (unsigned i = 0; i < xs.size(); i++)
        p->getVertex(i).getPt()->setPos(UT_Vector4(xs[i], 0, 0, 1));
    return p;
}

std::vector<float> jnXs(const GEO_Primitive *p)
{
    std::vector<float> out;
    for (int i = 0; i < p->getVertexCount(); i++)
        out.push_back(p->getVertex(unsigned(i)).getPos().x());
    return out;
}

int thePolls = 0;
void jnInterrupt(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePolls <= 0)
        me->interrupt(0);
}

class GU_JoinTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UTgetInterrupt()->setCallback(nullptr);
        UTgetInterrupt()->setEnabled(0, 0);
    }
};

} // namespace

TEST_F(GU_JoinTest, ProximityOrientsTheFacesBeforeTheAttach)
{
    struct Case {
        const char *name;
        std::vector<float> a, b;
        int proximity;
        std::vector<float> joined;
    } cases[] = {
        {"end to start: nothing turns", {0, 1}, {2, 3}, 1, {0, 1, 2, 3}},
        {"start meets start: J turns", {1, 0}, {2, 3}, 1, {0, 1, 2, 3}},
        {"end meets end: F turns", {0, 1}, {3, 2}, 1, {0, 1, 2, 3}},
        {"start meets end: both turn", {1, 0}, {3, 2}, 1, {0, 1, 2, 3}},
        {"without proximity as they are", {1, 0}, {2, 3}, 0, {1, 0, 2, 3}},
        // |F0 - J1|, |F0 - J0| and |F1 - J1| are all 1: the first wins.
        {"equal distances: nothing turns", {0, 2}, {1, 3}, 1, {0, 2, 1, 3}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        jnLine(d, k.a);
        jnLine(d, k.b);
        GU_JoinParms p;
        p.blend = 0;
        p.proximity = k.proximity;
        GEO_Primitive *j = d.join(p);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u) << "the inputs are gone";
        EXPECT_EQ(jnXs(j), k.joined);
    }
}

TEST_F(GU_JoinTest, NothingToJoinAndKeptInputs)
{
    {
        GU_Detail d;
        GEO_PrimPoly *only = jnLine(d, {0, 1});
        GU_JoinParms p;
        EXPECT_EQ(d.join(p), only);
        EXPECT_EQ(p.keepPrims, 1);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
    {
        // With loop the single face is copied and closed on itself; the
        // input goes.
        GU_Detail d;
        GEO_PrimPoly *only = jnLine(d, {0, 1, 2});
        GU_JoinParms p;
        p.blend = 0;
        p.loop = 1;
        auto *j = dynamic_cast<GEO_Face *>(d.join(p));
        ASSERT_NE(j, nullptr);
        EXPECT_NE(j, only);
        EXPECT_TRUE(j->isClosed());
        EXPECT_EQ(jnXs(j), (std::vector<float>{0, 1, 2}));
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
    {
        GU_Detail d;
        jnLine(d, {0, 1});
        jnLine(d, {2, 3});
        GU_JoinParms p;
        p.keepPrims = 1;
        p.blend = 0;
        ASSERT_NE(d.join(p), nullptr);
        EXPECT_EQ(d.numPrimitives(), 3u);
    }
}

TEST_F(GU_JoinTest, InterruptKeepsTheInputs)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(jnInterrupt);
    // Stopping at every poll in turn: stopped while collecting there is no
    // result; stopped later the partial join is returned beside the three
    // inputs; only a join that went through deletes them (deleting all
    // three beside a partial join would lose the faces it did not reach).
    bool sawNull = false, sawPartial = false, sawDone = false;
    for (int polls = 1; polls < 64 && !sawDone; polls++) {
        SCOPED_TRACE(polls);
        GU_Detail d;
        for (int i = 0; i < 3; i++)
            jnLine(d, {float(2 * i), float(2 * i + 1)});
        GU_JoinParms p;
        p.blend = 0;
        p.interrupt = intr;
        thePolls = polls;
        GEO_Primitive *j = d.join(p);
        if (!j) {
            EXPECT_EQ(d.numPrimitives(), 3u);
            sawNull = true;
        } else if (d.numPrimitives() == 1) {
            EXPECT_EQ(jnXs(j), (std::vector<float>{0, 1, 2, 3, 4, 5}));
            sawDone = true;
        } else {
            EXPECT_EQ(d.numPrimitives(), 4u);
            EXPECT_LT(j->getVertexCount(), 6);
            sawPartial = true;
        }
    }
    EXPECT_TRUE(sawNull);
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawDone);
}

TEST_F(GU_JoinTest, HullOrientationMeetsLastColumnToFirst)
{
    // J spans x 0..1 and H x 2..3 (both 2 x 2 in y); each case flips H (and
    // J) so that the wrong corners meet; the join must still run along x.
    struct Case {
        const char *name;
        bool jRevU, hRevU, hRevV;
    } cases[] = {
        {"as they are", false, false, false}, {"H reversed in U", false, true, false},
        {"J reversed in U", true, false, false}, {"both in U", true, true, false},
        {"H reversed in V", false, false, true}, {"H in U and V", false, true, true},
        {"J in U, H in V", true, false, true}, {"all three", true, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        auto mesh = [&](float x0) {
            auto *m = static_cast<GEO_PrimMesh *>(GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 0, 1));
            for (unsigned r = 0; r < 2; r++)
                for (unsigned c = 0; c < 2; c++)
                    (*m)(r, c).getPt()->setPos(UT_Vector4(x0 + float(c), float(r), 0, 1));
            return m;
        };
        GEO_PrimMesh *j = mesh(0), *h = mesh(2);
        if (k.jRevU)
            j->reverseU();
        if (k.hRevU)
            h->reverseU();
        if (k.hRevV)
            h->reverseV();
        GU_JoinParms p;
        p.blend = 0;
        p.proximity = 1;
        auto *out = dynamic_cast<GEO_Hull *>(d.join(p));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getNumCols(), 4u);
        ASSERT_EQ(out->getNumRows(), 2u);
        // Columns run monotonically across x; rows keep one y each.
        float dx = (*out)(0, 3).getPos().x() - (*out)(0, 0).getPos().x();
        EXPECT_EQ(std::fabs(dx), 3.0f);
        for (unsigned c = 0; c + 1 < 4; c++) {
            float step = (*out)(0, c + 1).getPos().x() - (*out)(0, c).getPos().x();
            EXPECT_GT(step * dx, 0) << c;
            EXPECT_EQ((*out)(0, c).getPos().y(), (*out)(0, 0).getPos().y()) << c;
            EXPECT_EQ((*out)(1, c).getPos().y(), (*out)(1, 0).getPos().y()) << c;
        }
    }
}

namespace {

GEO_Primitive *jnCubic(GU_Detail &d, const std::vector<UT_Vector3> &cvs,
                       const std::vector<float> &knots)
{
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, int(cvs.size()), 4, 0, 1, 1);
    for (unsigned i = 0; i < cvs.size(); i++)
        c->getVertex(i).getPt()->setPos(UT_Vector4(cvs[i].x(), cvs[i].y(), cvs[i].z(), 1));
    c->setBasis(new GB_NURBBasis(knots.data(), int(knots.size()), 4));
    return c;
}

// The distance from p to the curve: the nearest of n samples, then a finer
// search between its neighbours.
double jnDistance(const GEO_Primitive *c, const UT_Vector3 &p, int n)
{
    auto at = [&](float u) {
        UT_Vector4 q;
        c->evaluate(q, u, 0, 0, 0);
        double dx = q.x() - p.x(), dy = q.y() - p.y(), dz = q.z() - p.z();
        return dx * dx + dy * dy + dz * dz;
    };
    int bestI = 0;
    double best = 1e30;
    for (int i = 0; i <= n; i++) {
        double d = at(float(i) / float(n));
        if (d < best) {
            best = d;
            bestI = i;
        }
    }
    for (int k = -500; k <= 500; k++) {
        float u = (float(bestI) + float(k) / 500.0f) / float(n);
        if (u >= 0 && u <= 1)
            best = std::min(best, at(u));
    }
    return std::sqrt(best);
}

} // namespace

// The joined shape of two cubics meeting end to start is the composite
// curve of OpenCASCADE (tests/references/fixtures/curve_join.txt), whether
// the second arrives reversed (proximity turns it) or not.
TEST_F(GU_JoinTest, JoinedCubicsFollowTheCompositeCurve)
{
    std::string text;
    ASSERT_TRUE(kvtest::readFile(
        kvtest::sourceDir() + "/tests/references/fixtures/curve_join.txt", text));
    std::vector<UT_Vector3> want;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string key;
        int i;
        float x, y, z;
        if (w >> key >> i >> x >> y >> z && key == "sample")
            want.push_back(UT_Vector3(x, y, z));
    }
    ASSERT_EQ(want.size(), 401u);
    std::vector<UT_Vector3> b = {UT_Vector3(3, 0, 0), UT_Vector3(4, 1, 1), UT_Vector3(5, 0, 2),
                                 UT_Vector3(6, -1, 0), UT_Vector3(7, 0, 0)};
    for (int reversed = 0; reversed < 2; reversed++) {
        SCOPED_TRACE(reversed);
        GU_Detail d;
        jnCubic(d, {UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 0), UT_Vector3(2, -1, 0),
                    UT_Vector3(3, 0, 0)},
                {0, 0, 0, 0, 1, 1, 1, 1});
        std::vector<UT_Vector3> cvs = b;
        if (reversed)
            std::reverse(cvs.begin(), cvs.end());
        jnCubic(d, cvs, {0, 0, 0, 0, 0.5f, 1, 1, 1, 1});
        GU_JoinParms p;
        p.blend = 0;
        p.proximity = 1;
        GEO_Primitive *j = d.join(p);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
        for (size_t i = 0; i < want.size(); i += 8)
            EXPECT_LT(jnDistance(j, want[i], 2000), 1e-4) << i;
    }
}

// A join tells holders of data derived from the detail that it changed,
// also when it cannot start because the work is interrupted already.
TEST_F(GU_JoinTest, JoinAdvancesTheCacheSerial)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    for (int refused = 0; refused < 2; refused++) {
        SCOPED_TRACE(refused ? "refused" : "joined");
        GU_Detail d;
        jnLine(d, {0, 1});
        jnLine(d, {2, 3});
        GU_JoinParms p;
        p.blend = 0;
        p.keepPrims = 1;
        p.interrupt = intr;
        if (refused) {
            intr->opStart("outer");
            intr->interrupt(0);
        }
        const int before = d.cacheSerial();
        GEO_Primitive *j = d.join(p);
        if (refused)
            intr->opEnd();
        EXPECT_EQ(j == nullptr, refused == 1);
        EXPECT_GT(d.cacheSerial(), before);
    }
}

// In V the rows are joined: J spans y 0..1 and H y 2..3 (both two columns
// in x). Whatever way H (and J) is flipped, the orientation test must turn
// them so that J's last row meets H's first and the columns keep one x.
TEST_F(GU_JoinTest, HullOrientationInVMeetsLastRowToFirst)
{
    struct Case {
        const char *name;
        bool jRevV, hRevV, hRevU;
    } cases[] = {
        {"as they are", false, false, false}, {"H reversed in V", false, true, false},
        {"J reversed in V", true, false, false}, {"both in V", true, true, false},
        {"H reversed in U", false, false, true}, {"H in V and U", false, true, true},
        {"J in V, H in U", true, false, true}, {"all three", true, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        auto mesh = [&](float y0) {
            auto *m = static_cast<GEO_PrimMesh *>(GU_PrimMesh::build(&d, 2, 2, GEO_HULL_QUAD, 0, 0, 1));
            for (unsigned r = 0; r < 2; r++)
                for (unsigned c = 0; c < 2; c++)
                    (*m)(r, c).getPt()->setPos(UT_Vector4(float(c), y0 + float(r), 0, 1));
            return m;
        };
        GEO_PrimMesh *j = mesh(0), *h = mesh(2);
        if (k.jRevV)
            j->reverseV();
        if (k.hRevV)
            h->reverseV();
        if (k.hRevU)
            h->reverseU();
        GU_JoinParms p;
        p.blend = 0;
        p.proximity = 1;
        p.uDirection = 0;
        auto *out = dynamic_cast<GEO_Hull *>(d.join(p));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getNumRows(), 4u);
        ASSERT_EQ(out->getNumCols(), 2u);
        EXPECT_EQ(d.numPrimitives(), 1u);
        float dy = (*out)(3, 0).getPos().y() - (*out)(0, 0).getPos().y();
        EXPECT_EQ(std::fabs(dy), 3.0f);
        for (unsigned r = 0; r + 1 < 4; r++) {
            float step = (*out)(r + 1, 0).getPos().y() - (*out)(r, 0).getPos().y();
            EXPECT_GT(step * dy, 0) << r;
            EXPECT_EQ((*out)(r, 0).getPos().x(), (*out)(0, 0).getPos().x()) << r;
            EXPECT_EQ((*out)(r, 1).getPos().x(), (*out)(0, 1).getPos().x()) << r;
        }
    }
}

// A group whose first primitive is neither a face nor a hull is refused
// with GU error 49, and nothing is deleted.
TEST_F(GU_JoinTest, FirstPrimitiveNeitherFaceNorHullIsRefused)
{
    UTgetErrorManager()->clearErrors();
    GU_Detail d;
    GEO_Primitive *sphere = d.appendPrimitive(GEOPRIMSPHERE);
    ASSERT_NE(sphere, nullptr);
    GEO_PrimPoly *line = jnLine(d, {0, 1});
    auto *g = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("pick", 0));
    g->add(sphere);
    g->add(line);
    GU_JoinParms p;
    p.prims = g;
    EXPECT_EQ(d.join(p), nullptr);
    EXPECT_GE(UTfindError("GU", 49), 0);
    EXPECT_EQ(d.numPrimitives(), 2u);
    UTgetErrorManager()->clearErrors();
}
