// Fillets: the handle rules against a Python transcription
// (tests/gu/fillet_ref.py), the curves built between faces (types, orders,
// loops, cutting), the surfaces between hulls (slices on a target, the
// attaching column), the refusals, the attributes carried from the
// sources, and a circular fillet of box faces against OpenCASCADE's
// rounded edge.
#include "gu/spline/GU_Fillet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

class GU_FilletTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override
    {
        UTgetErrorManager()->clearErrors();
        UTgetInterrupt()->setCallback(nullptr);
        UTgetInterrupt()->setEnabled(0, 0);
    }
};

// A face through the given points (type 0x1, 0x2 or 0x4).
GEO_Primitive *flFace(GU_Detail &d, int type, std::vector<UT_Vector3> pts)
{
    GEO_Face *f = nullptr;
    const int n = int(pts.size());
    if (type == GEOPRIMPOLY)
        f = GU_PrimPoly::build(&d, n, 1, 1);
    else if (type == GEOPRIMNURBCURVE)
        f = GU_PrimNURBCurve::build(&d, n, n < 4 ? n : 4, 0, 1, 1);
    else
        f = GU_PrimBezierCurve::build(&d, n, n, 0, 1);
    for (int i = 0; i < n; i++)
        f->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(pts[size_t(i)].x(), pts[size_t(i)].y(),
                                                             pts[size_t(i)].z(), 1));
    return f;
}

UT_Vector3 flCv(const GEO_Primitive *p, int i)
{
    const UT_Vector4 &v = p->getVertex(unsigned(i)).getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

void flNear(const UT_Vector3 &a, const UT_Vector3 &b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

// A flat grid mesh of rows x cols over [x0, x0 + w] x [0, h] in z = zoff.
GEO_Primitive *flGrid(GU_Detail &d, int rows, int cols, float x0, float w, float h, float z)
{
    GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, 4, 0, 0, 1);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            m->getVertex(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(x0 + w * float(c) / float(cols - 1),
                                    h * float(r) / float(rows - 1), z, 1));
    return m;
}

int thePolls = 0;
void flInterrupt(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePolls <= 0)
        me->interrupt(0);
}

}  // namespace

TEST_F(GU_FilletTest, HandlesMatchTheTranscription)
{
    struct Case {
        const char *name;
        float lt[3], rt[3], lp[3], rp[3];
        float ls, rs, lo, ro;
        int type;
        float a[3], b[3];
        int lf, rf;
    } cases[] = {
        // Output of tests/gu/fillet_ref.py.
        {"circular coinciding", {1, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {3, 0, 0}, 1, 1, 0, 0, 2, {1.000000, 0.000000, 0.000000}, {2.000000, 0.000000, 0.000000}, 0, 0},
        {"circular right angle", {1, 0, 0}, {0, -1, 0}, {0, 0, 0}, {1, 1, 0}, 1, 1, 0, 0, 2, {0.552285, 0.000000, 0.000000}, {1.000000, 0.447715, 0.000000}, 0, 0},
        {"free-form meeting", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {2, 2, 0}, 0.25, -0.25, 0, 0, 0, {0.500000, 0.000000, 0.000000}, {2.000000, 1.500000, 0.000000}, 0, 1},
        {"free-form parallel + offsets", {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 2, 0}, 1, 1, 0.5, -3, 0, {2.500000, 0.000000, 0.000000}, {-1.000000, 2.000000, 0.000000}, 0, 1},
        {"convex one side behind", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {2, 2, 0}, 1, -1, 0, 0, 1, {2.000000, 0.000000, 0.000000}, {2.000000, 0.000000, 0.000000}, 0, 1},
        {"convex parallel opposed", {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 2, 0}, 1, -1, 0, 0, 1, {2.000000, 0.000000, 0.000000}, {2.000000, 2.000000, 0.000000}, 0, 0},
        {"skew lines, scaled", {1, 0, 0}, {0, 1, 1}, {0, 0, 0}, {1, 2, 3}, 0.5, 2, 0.1, 0.2, 0, {0.550000, 0.000000, 0.000000}, {1.000000, 7.381862, 8.381862}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto v4 = [](const float *f) { return UT_Vector4(f[0], f[1], f[2], 1); };
        UT_Vector3 a, b;
        int lf = -1, rf = -1;
        GUfilletHandles(v4(c.lt), v4(c.rt), v4(c.lp), v4(c.rp), &a, &b, &lf, &rf, c.ls, c.rs,
                        c.lo, c.ro, c.type);
        flNear(a, UT_Vector3(c.a[0], c.a[1], c.a[2]));
        flNear(b, UT_Vector3(c.b[0], c.b[1], c.b[2]));
        EXPECT_EQ(lf, c.lf);
        EXPECT_EQ(rf, c.rf);
    }
    // The right angle's factor: r = 2 / (1 + cos(pi/4)) ~ 1.1716 of dist/3.
    UT_Vector3 a, b;
    int lf, rf;
    GUfilletHandles(UT_Vector4(1, 0, 0, 1), UT_Vector4(0, -1, 0, 1), UT_Vector4(0, 0, 0, 1),
                    UT_Vector4(1, 1, 0, 1), &a, &b, &lf, &rf, 1, 1, 0, 0, GU_FILLET_CIRCULAR);
    EXPECT_NEAR(a.length() / (std::sqrt(2.0) / 3.0), 1.1716, 1e-4);
}

TEST_F(GU_FilletTest, FaceFilletTypesAndOrders)
{
    struct Case {
        const char *name;
        int inputType, primType, order;
        unsigned builtType;
        int cvs, builtOrder;
    } cases[] = {
        {"defaults: NURB cubic of 4", GEOPRIMNURBCURVE, 0, 4, GEOPRIMNURBCURVE, 4, 4},
        {"Bezier order 3: 5 CVs", GEOPRIMBEZCURVE, 0, 3, GEOPRIMBEZCURVE, 5, 3},
        {"NURB order 6: built 4, raised", GEOPRIMNURBCURVE, 0, 6, GEOPRIMNURBCURVE, 6, 6},
        {"polygon of 4 points", GEOPRIMPOLY, 0, 4, GEOPRIMPOLY, 4, 2},
        {"polygons asked as NURBS", GEOPRIMPOLY, 0x22, 4, GEOPRIMNURBCURVE, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Primitive *l = flFace(d, c.inputType, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        GEO_Primitive *r = flFace(d, c.inputType, {{5, 2, 0}, {5, 3, 0}, {5, 4, 0}, {5, 5, 0}});
        (void)l;
        (void)r;
        GU_FilletParms p;
        p.primType = c.primType;
        p.order = c.order;
        ASSERT_EQ(d.fillet(p), 0);
        ASSERT_EQ(d.numPrimitives(), 3u);
        GEO_Primitive *f = d.primitive(2);
        EXPECT_EQ(f->getTypeId(), c.builtType);
        EXPECT_EQ(f->getVertexCount(), c.cvs);
        EXPECT_EQ(static_cast<GEO_Face *>(f)->getOrder(), c.builtOrder);
        // From u = 1 of the first face to u = 0 of the second.
        flNear(flCv(f, 0), UT_Vector3(3, 0, 0));
        flNear(flCv(f, c.cvs - 1), UT_Vector3(5, 2, 0));
        if (c.builtOrder <= 4) {
            // Not raised: the handles as worked by hand. The end tangent
            // lines (3,0,0) + t(1,0,0) and (5,2,0) + s(0,1,0) meet at
            // X = (5,0,0), 2 from either end (the chord is 2.83), so with
            // both scales 1 the handles are 2 long along each tangent.
            flNear(flCv(f, 1), UT_Vector3(5, 0, 0));
            flNear(flCv(f, c.cvs - 2), UT_Vector3(5, 4, 0));
        }
        if (c.cvs == 5) {
            // The middle vertex sits halfway between the handles.
            const UT_Vector3 mid = (flCv(f, 1) + flCv(f, 3)) * 0.5f;
            flNear(flCv(f, 2), mid);
        }
        // Same shape after raising: the curve still starts along +x.
        UT_Vector4 t;
        static_cast<GEO_Face *>(f)->evaluate(t, 0.0f, 0, 1, 0);
        EXPECT_GT(t.x(), 0.0f);
        EXPECT_NEAR(t.y(), 0.0f, 1e-4);
    }
}

TEST_F(GU_FilletTest, LoopOfThreeClosesWithMirroredPositionsAndScales)
{
    GU_Detail d;
    flFace(d, GEOPRIMPOLY, {{0, 0, 0}, {1, 0, 0}});
    flFace(d, GEOPRIMPOLY, {{2, 1, 0}, {2, 2, 0}});
    flFace(d, GEOPRIMPOLY, {{1, 3, 0}, {0, 3, 0}});
    GU_FilletParms p;
    p.loop = 1;
    p.leftU = 0.75f;
    p.rightU = 0.25f;
    ASSERT_EQ(d.fillet(p), 0);
    ASSERT_EQ(d.numPrimitives(), 6u);
    // The closing fillet: first at 1 - 0.75, last at 1 - 0.25, scales negated.
    GEO_Primitive *close = d.primitive(5);
    flNear(flCv(close, 0), UT_Vector3(0.25f, 0, 0));
    flNear(flCv(close, 3), UT_Vector3(0.25f, 3, 0));
    UT_Vector3 a, b;
    int lf, rf;
    GUfilletHandles(UT_Vector4(1, 0, 0, 1), UT_Vector4(-1, 0, 0, 1),
                    UT_Vector4(0.25f, 0, 0, 1), UT_Vector4(0.25f, 3, 0, 1), &a, &b, &lf, &rf,
                    -1, -1, 0, 0, GU_FILLET_FREEFORM);
    flNear(flCv(close, 1), a);
    flNear(flCv(close, 2), b);
    EXPECT_EQ(lf, 1);
}

// A single face with the loop on is filleted to itself with the closing
// record: from its start (1 - leftU) to its end (1 - rightU), both scales
// negated. Worked by hand: the end tangent lines (0,0,0) + t(1,0,0) and
// (1,1,0) + s(0,1,0) meet at X = (1,0,0), one unit from either end, so the
// handles are one unit long, pointing back over the face.
TEST_F(GU_FilletTest, OneLoopedFaceIsFilletedToItself)
{
    GU_Detail d;
    flFace(d, GEOPRIMPOLY, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    GU_FilletParms p;
    p.loop = 1;
    ASSERT_EQ(d.fillet(p), 0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    GEO_Primitive *f = d.primitive(1);
    ASSERT_EQ(f->getVertexCount(), 4);
    flNear(flCv(f, 0), UT_Vector3(0, 0, 0));
    flNear(flCv(f, 1), UT_Vector3(-1, 0, 0));
    flNear(flCv(f, 2), UT_Vector3(1, 0, 0));
    flNear(flCv(f, 3), UT_Vector3(1, 1, 0));
}

TEST_F(GU_FilletTest, CutKeepsTheSideTheHandleLeaves)
{
    struct Case {
        const char *name;
        float leftScale;
        float firstX0, firstX1;
    } cases[] = {
        {"positive scale keeps [0, leftU]", 1.0f, 0.0f, 1.0f},
        {"negative scale keeps [leftU, 1]", -1.0f, 1.0f, 2.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        flFace(d, GEOPRIMPOLY, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
        flFace(d, GEOPRIMPOLY, {{3, 1, 0}, {3, 2, 0}, {3, 3, 0}});
        GU_FilletParms p;
        p.leftU = 0.5f;
        p.leftScale = c.leftScale;
        // The right handle points back over the right face, which keeps
        // [rightU, 1] = all of it.
        p.rightScale = -1.0f;
        p.cut = 1;
        ASSERT_EQ(d.fillet(p), 0);
        // The fillet, and one cut piece for each input.
        ASSERT_EQ(d.numPrimitives(), 3u);
        bool found = false;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            GEO_Primitive *q = d.primitive(i);
            if (q->getTypeId() != GEOPRIMPOLY || q->getVertexCount() < 2)
                continue;
            const UT_Vector3 s = flCv(q, 0), e = flCv(q, q->getVertexCount() - 1);
            if (s.y() == 0 && e.y() == 0 && q->getVertexCount() != 4) {
                found = true;
                EXPECT_NEAR(std::min(s.x(), e.x()), c.firstX0, 1e-5);
                EXPECT_NEAR(std::max(s.x(), e.x()), c.firstX1, 1e-5);
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(GU_FilletTest, TargetIsSlicedOnePerMember)
{
    GU_Detail d;
    // Four members beside a target whose V range is divided into slices.
    for (int k = 0; k < 4; k++)
        flGrid(d, 5, 3, -3, 2, 4, float(k));
    GEO_Primitive *target = flGrid(d, 9, 3, 2, 2, 8, 0);
    GU_FilletParms p;
    p.target = target;
    p.seamless = 0;
    ASSERT_EQ(d.fillet(p), 0);
    // The four fillets follow the inputs (the unmatched inputs are kept).
    ASSERT_EQ(d.numPrimitives(), 9u);
    // Their far columns lie on the target's first column in four slices
    // that follow each other up the target from y = 0 to y = 8 (a mesh's
    // unit positions count rows, so the rows matched into one slice move
    // the later slices' bounds).
    float previousEnd = 0.0f, previousStart = -1.0f;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        auto *f = static_cast<GEO_Hull *>(d.primitive(unsigned(5 + k)));
        ASSERT_EQ(f->getNumCols(), 4u);
        const unsigned rows = f->getNumRows();
        ASSERT_GE(rows, 2u);
        for (unsigned r = 0; r < rows; r++)
            EXPECT_NEAR(f->getVertex(r, 3).getPos().x(), 2.0f, 1e-5);
        const float start = f->getVertex(0, 3).getPos().y();
        if (k == 0) {
            EXPECT_NEAR(start, 0.0f, 1e-5);
        }
        EXPECT_GT(start, previousStart);
        previousStart = start;
        previousEnd = f->getVertex(rows - 1, 3).getPos().y();
        EXPECT_GT(previousEnd, f->getVertex(0, 3).getPos().y());
        // The near column lies on the member's last column (x = -1).
        EXPECT_NEAR(f->getVertex(0, 0).getPos().x(), -1.0f, 1e-5);
    }
    EXPECT_NEAR(previousEnd, 8.0f, 1e-4);
}

// A target outside the group (as the operator's second input gives it)
// is an input like the members: a seamless run keeps its matched copy in
// its place, a run that keeps the inputs keeps it. Either way the output
// holds the target once, never the target and a copy lying on it.
TEST_F(GU_FilletTest, TargetOutsideTheGroupIsKeptOnce)
{
    for (int seamless : {1, 0}) {
        SCOPED_TRACE(seamless);
        GU_Detail d;
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("members", 0);
        for (int k = 0; k < 2; k++)
            g->add(flGrid(d, 5, 3, -3, 2, 4, float(k)));
        GEO_Primitive *target = flGrid(d, 9, 3, 2, 2, 8, 0);
        GU_FilletParms p;
        p.group = g;
        p.target = target;
        p.seamless = seamless;
        ASSERT_EQ(d.fillet(p), 0);
        // Members at x -3 .. -1, the target at 2 .. 4, fillets between.
        int members = 0, targets = 0, fillets = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            UT_BoundingBox box;
            d.primitive(i)->getBBox(&box);
            if (box.xmax <= -1 + 1e-5f)
                members++;
            else if (box.xmin >= 2 - 1e-5f)
                targets++;
            else
                fillets++;
        }
        EXPECT_EQ(members, 2);
        EXPECT_EQ(targets, 1);
        EXPECT_EQ(fillets, 2);
    }
}

TEST_F(GU_FilletTest, HullIndexAtIsTheNearestLine)
{
    GU_Detail d;
    auto *m = static_cast<GEO_Hull *>(flGrid(d, 3, 5, 0, 4, 1, 0));
    struct Case {
        float u;
        int inU, index;
    } cases[] = {{0.0f, 1, 0}, {1.0f, 1, 4}, {0.49f, 1, 2}, {0.6f, 1, 2}, {0.7f, 1, 3},
                 {0.3f, 0, 1}, {1.0f, 0, 2}, {NAN, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u);
        EXPECT_EQ(GUhullIndexAt(m, c.u, c.inU), c.index);
    }
}

TEST_F(GU_FilletTest, RefusalsAndInterrupt)
{
    {
        SCOPED_TRACE("polygon then mesh: GU 51");
        GU_Detail d;
        flFace(d, GEOPRIMPOLY, {{0, 0, 0}, {1, 0, 0}});
        flGrid(d, 3, 3, 2, 1, 1, 0);
        GU_FilletParms p;
        EXPECT_EQ(d.fillet(p), 0);
        EXPECT_GE(UTfindError("GU", GU_FILLET_ERR_KIND), 0);
        EXPECT_EQ(d.numPrimitives(), 2u);
        UTgetErrorManager()->clearErrors();
    }
    {
        SCOPED_TRACE("one primitive, partial loop: GU 52");
        GU_Detail d;
        flGrid(d, 3, 3, 0, 1, 1, 0);
        GU_FilletParms p;
        p.loop = 1;
        p.leftStart = 0.25f;
        EXPECT_EQ(d.fillet(p), -1);
        EXPECT_GE(UTfindError("GU", GU_FILLET_ERR_PARTIAL), 0);
        EXPECT_EQ(d.numPrimitives(), 1u);
        UTgetErrorManager()->clearErrors();
    }
    {
        SCOPED_TRACE("one primitive without loop: nothing");
        GU_Detail d;
        flFace(d, GEOPRIMPOLY, {{0, 0, 0}, {1, 0, 0}});
        GU_FilletParms p;
        EXPECT_EQ(d.fillet(p), -1);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
    {
        SCOPED_TRACE("interrupted: -1, no closing fillet");
        GU_Detail d;
        for (int k = 0; k < 4; k++)
            flFace(d, GEOPRIMPOLY, {{float(k), 0, 0}, {float(k) + 0.5f, 0, 0}});
        UTgetInterrupt()->setEnabled(1, 0);
        UTgetInterrupt()->setCallback(flInterrupt);
        thePolls = 3;
        GU_FilletParms p;
        p.loop = 1;
        p.interrupt = UTgetInterrupt();
        EXPECT_EQ(d.fillet(p), -1);
        EXPECT_LT(d.numPrimitives(), 8u);
        EXPECT_EQ(d.primitiveGroups().find("__GU_FILLET_ALLPRIMS__"), nullptr);
    }
}

TEST_F(GU_FilletTest, HullFilletsInBothDirectionsKeepOrReplaceTheInputs)
{
    struct Case {
        const char *name;
        int inU, seamless;
        float leftU;
    } cases[] = {{"in U, matched copies kept", 1, 1, 1.0f},
                 {"in U, inputs kept", 1, 0, 1.0f},
                 {"in V, matched copies kept", 0, 1, 1.0f},
                 {"in V, inputs kept", 0, 0, 1.0f},
                 {"in V from the first row", 0, 0, 0.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        // Side by side in x for U, stacked in y for V.
        flGrid(d, 3, 3, 0, 2, 2, 0);
        GEO_Primitive *b = flGrid(d, 3, 3, c.inU ? 3.0f : 0.0f, 2, 2, 0);
        if (!c.inU) {
            for (unsigned i = 0; i < 9; i++)
                b->getVertex(i).getPt()->getPos().y() += 3.0f;
        }
        GU_FilletParms p;
        p.inU = c.inU;
        p.seamless = c.seamless;
        p.leftU = c.leftU;
        p.rightU = 0.0f;
        ASSERT_EQ(d.fillet(p), 0);
        ASSERT_EQ(d.numPrimitives(), 3u);
        if (c.leftU == 0.0f)
            continue;
        // The fillet is the newest primitive: 4 lines along its direction,
        // from the first hull's far edge to the second's near edge.
        auto *f = static_cast<GEO_Hull *>(d.primitive(2));
        const unsigned along = c.inU ? f->getNumCols() : f->getNumRows();
        ASSERT_EQ(along, 4u);
        const UT_Vector4 &s = c.inU ? f->getVertex(1, 0).getPos() : f->getVertex(0, 1).getPos();
        const UT_Vector4 &e = c.inU ? f->getVertex(1, 3).getPos() : f->getVertex(3, 1).getPos();
        if (c.inU) {
            EXPECT_NEAR(s.x(), 2.0f, 1e-5);
            EXPECT_NEAR(e.x(), 3.0f, 1e-5);
        } else {
            EXPECT_NEAR(s.y(), 2.0f, 1e-5);
            EXPECT_NEAR(e.y(), 3.0f, 1e-5);
        }
    }
}

// The fillet surface re-derives its rational flag from its weights: its
// end columns take the attaching control vertices with their weights, the
// handles weight 1, so weighted sources give a rational fillet (whatever
// its order) and unweighted ones a plain one.
TEST_F(GU_FilletTest, HullFilletsAreRationalWhenTheirWeightsDiffer)
{
    struct Case {
        const char *name;
        int type;  // of the fillet
        int order;
        float weight;  // of the sources' control vertices
        int rational;
    } cases[] = {{"NURB, weights 2", GEOPRIMNURBSURF, 4, 2.0f, 1},
                 {"NURB raised, weights 2", GEOPRIMNURBSURF, 5, 2.0f, 1},
                 {"Bezier, weights 2", GEOPRIMBEZSURF, 4, 2.0f, 1},
                 {"NURB, weights 1", GEOPRIMNURBSURF, 4, 1.0f, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        for (int k = 0; k < 2; k++) {
            GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
            ASSERT_NE(s, nullptr);
            for (unsigned r = 0; r < 4; r++)
                for (unsigned col = 0; col < 4; col++)
                    s->getVertex(r, col).getPt()->setPos(
                        UT_Vector4(3.0f * float(k) + 2.0f * float(col) / 3.0f,
                                   2.0f * float(r) / 3.0f, 0, c.weight));
            s->checkRational(1);
        }
        GU_FilletParms p;
        p.primType = c.type;
        p.order = c.order;
        ASSERT_EQ(d.fillet(p), 0);
        ASSERT_EQ(d.numPrimitives(), 3u);
        auto *f = dynamic_cast<GEO_SplineSurface *>(d.primitive(2));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(int(f->getTypeId()), c.type);
        EXPECT_EQ(f->getVertex(0, 0).getPos().w(), c.weight);
        if (c.order <= 4) {  // raising the order blends the weights
            EXPECT_EQ(f->getVertex(0, 1).getPos().w(), 1.0f);
        }
        EXPECT_EQ(f->isRational(), c.rational);
    }
}

TEST_F(GU_FilletTest, FaceFilletsCarryTheSourcesAttributes)
{
    // "val" rises along each source; the fillet's ends take the value where
    // they attach, the handles repeat their end's value, a middle vertex
    // averages the two ends. Expected values by hand: linear between
    // polygon vertices, Bernstein weights (1, 3, 3, 1)/8 at the middle of
    // a cubic Bezier, the end vertices' values at the ends of a clamped
    // curve.
    struct Case {
        const char *name;
        int type, order, vertexClass;
        float leftU, rightU;
        float first, last;
    } cases[] = {
        {"polygons, point values", GEOPRIMPOLY, 4, 0, 0.5f, 0.25f, 1.0f, 10.5f},
        {"polygons, vertex values", GEOPRIMPOLY, 4, 1, 0.75f, 0.5f, 1.5f, 11.0f},
        {"NURB curves, point values at the ends", GEOPRIMNURBCURVE, 4, 0, 1.0f, 0.0f, 6.0f, 10.0f},
        {"Bezier order 3, vertex values", GEOPRIMBEZCURVE, 3, 1, 0.5f, 1.0f, 1.875f, 16.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        const float zero = 0.0f;
        const int cls = c.vertexClass ? GEO_VERTEX_DICT : GEO_POINT_DICT;
        const int off = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, cls);
        ASSERT_GE(off, 0);
        const int primOff = d.addAttribute("tag", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
        ASSERT_GE(primOff, 0);
        std::vector<UT_Vector3> lp, rp;
        std::vector<float> lv, rv;
        if (c.type == GEOPRIMPOLY) {
            lp = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
            rp = {{3, 1, 0}, {3, 2, 0}, {3, 3, 0}};
            lv = {0, 1, 2};
            rv = {10, 11, 12};
        } else {
            lp = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
            rp = {{4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}};
            lv = {0, 1, 2, 6};
            rv = {10, 11, 12, 16};
        }
        GEO_Primitive *l = flFace(d, c.type, lp);
        GEO_Primitive *r = flFace(d, c.type, rp);
        auto setValues = [&](GEO_Primitive *f, const std::vector<float> &v) {
            for (unsigned i = 0; i < v.size(); i++) {
                GEO_Vertex &x = f->getVertex(i);
                GB_AttributeData &blk = c.vertexClass ? x.getData() : x.getPt()->getData();
                *blk.floatAt(off) = v[i];
            }
        };
        setValues(l, lv);
        setValues(r, rv);
        *l->getData().floatAt(primOff) = 7.0f;
        *r->getData().floatAt(primOff) = 8.0f;
        GU_FilletParms p;
        p.order = c.order;
        p.leftU = c.leftU;
        p.rightU = c.rightU;
        ASSERT_EQ(d.fillet(p), 0);
        ASSERT_EQ(d.numPrimitives(), 3u);
        GEO_Primitive *f = d.primitive(2);
        const int n = f->getVertexCount();
        ASSERT_EQ(n, c.order == 3 ? 5 : 4);
        auto value = [&](int i) {
            GEO_Vertex &x = f->getVertex(unsigned(i));
            return *(c.vertexClass ? x.getData() : x.getPt()->getData()).floatAt(off);
        };
        EXPECT_NEAR(value(0), c.first, 1e-5);
        EXPECT_NEAR(value(1), c.first, 1e-5);
        EXPECT_NEAR(value(n - 2), c.last, 1e-5);
        EXPECT_NEAR(value(n - 1), c.last, 1e-5);
        if (n == 5) {
            EXPECT_NEAR(value(2), 0.5f * (c.first + c.last), 1e-5);
        }
        EXPECT_FLOAT_EQ(*f->getData().floatAt(primOff), 7.0f);
    }
}

TEST_F(GU_FilletTest, HullFilletsCarryTheAttachingVerticesValues)
{
    // Point values on the left mesh follow its rows, on the right mesh 100
    // plus its rows: each fillet column takes the left attaching vertex's
    // value on its first two vertices and the right one's on the last two.
    for (int vertexClass : {0, 1}) {
        SCOPED_TRACE(vertexClass ? "vertex values" : "point values");
        GU_Detail d;
        const float zero = 0.0f;
        const int off = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero,
                                       vertexClass ? GEO_VERTEX_DICT : GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        auto *a = static_cast<GEO_Hull *>(flGrid(d, 3, 3, 0, 2, 2, 0));
        auto *b = static_cast<GEO_Hull *>(flGrid(d, 3, 3, 3, 2, 2, 0));
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 3; c++) {
                for (GEO_Hull *h : {a, b}) {
                    GEO_Vertex &v = h->getVertex(r, c);
                    GB_AttributeData &blk = vertexClass ? v.getData() : v.getPt()->getData();
                    *blk.floatAt(off) = float(r) * 10.0f + float(c) + (h == b ? 100.0f : 0.0f);
                }
            }
        GU_FilletParms p;
        p.seamless = 0;
        ASSERT_EQ(d.fillet(p), 0);
        ASSERT_EQ(d.numPrimitives(), 3u);
        auto *f = static_cast<GEO_Hull *>(d.primitive(2));
        ASSERT_EQ(f->getNumRows(), 3u);
        ASSERT_EQ(f->getNumCols(), 4u);
        for (unsigned r = 0; r < 3; r++) {
            SCOPED_TRACE(r);
            for (unsigned c = 0; c < 4; c++) {
                GEO_Vertex &v = f->getVertex(r, c);
                const float got = *(vertexClass ? v.getData() : v.getPt()->getData()).floatAt(off);
                // Left attaches at its last column (2), right at its first (0).
                EXPECT_FLOAT_EQ(got, c < 2 ? float(r) * 10.0f + 2.0f : 100.0f + float(r) * 10.0f);
            }
        }
    }
}

namespace {

// Distance in the xz plane from p to the polyline through pts.
double flDistanceToPolyline(const UT_Vector3 &p, const std::vector<UT_Vector3> &pts)
{
    double best = 1e30;
    for (size_t i = 0; i + 1 < pts.size(); i++) {
        const double ax = pts[i].x(), az = pts[i].z();
        const double dx = pts[i + 1].x() - ax, dz = pts[i + 1].z() - az;
        const double l2 = dx * dx + dz * dz;
        double t = l2 > 0 ? ((p.x() - ax) * dx + (p.z() - az) * dz) / l2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = ax + t * dx - p.x(), ez = az + t * dz - p.z();
        best = std::min(best, ex * ex + ez * ez);
    }
    return std::sqrt(best);
}

}  // namespace

// The circular fillet of two faces of a 2 x 2 x 2 box, the top (z = 2) and
// the side (x = 2) as bilinear NURB surfaces with lines every 0.5, attached
// at the lines x = 1.5 and z = 1.5 (radius 0.5), follows OpenCASCADE's
// rounded edge (tests/references/fixtures/fillet.txt) within 3e-4 R both
// ways: the cubic's handles are the quarter circle's (4/3) tan(pi/8) R.
TEST_F(GU_FilletTest, CircularFilletOfBoxFacesFollowsTheRoundedEdge)
{
    std::string text;
    ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/tests/references/fixtures/fillet.txt",
                                 text));
    std::vector<UT_Vector3> arc;
    double R = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string key;
        w >> key;
        int i;
        float x, y, z;
        if (key == "radius")
            w >> R;
        else if (key == "arc" && (w >> i >> x >> y >> z))
            arc.push_back(UT_Vector3(x, y, z));
    }
    ASSERT_EQ(arc.size(), 401u);
    ASSERT_DOUBLE_EQ(R, 0.5);

    GU_Detail d;
    auto face = [&](auto place) {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 5, 2, 2, 0, 0, 1, 1, 4, 1);
        for (unsigned r = 0; r < 5; r++)
            for (unsigned c = 0; c < 5; c++)
                s->getVertex(r, c).getPt()->setPos(place(0.5f * float(c), 0.5f * float(r)));
        return s;
    };
    // Columns run across the edge: towards it on the top, away from it
    // (downwards) on the side.
    face([](float a, float y) { return UT_Vector4(a, y, 2, 1); });
    face([](float a, float y) { return UT_Vector4(2, y, 2 - a, 1); });
    GU_FilletParms p;
    p.filletType = GU_FILLET_CIRCULAR;
    p.leftU = 0.75f;
    p.rightU = 0.25f;
    p.rightScale = -1.0f;
    p.seamless = 0;
    ASSERT_EQ(d.fillet(p), 0);
    ASSERT_EQ(d.numPrimitives(), 3u);
    const GEO_Primitive *f = d.primitive(2);
    ASSERT_EQ(f->getTypeId(), unsigned(GEOPRIMNURBSURF));
    std::vector<UT_Vector3> ours;
    for (int i = 0; i <= 2000; i++) {
        UT_Vector4 q;
        f->evaluate(q, float(i) / 2000.0f, 0.5f, 0, 0);
        ours.push_back(UT_Vector3(q.x(), q.y(), q.z()));
    }
    EXPECT_NEAR(ours.front().y(), 1.0f, 1e-5);
    double oursToArc = 0, arcToOurs = 0;
    for (size_t i = 0; i < ours.size(); i += 5)
        oursToArc = std::max(oursToArc, flDistanceToPolyline(ours[i], arc));
    for (const UT_Vector3 &a : arc)
        arcToOurs = std::max(arcToOurs, flDistanceToPolyline(a, ours));
    EXPECT_LT(oursToArc, 3e-4 * R);
    EXPECT_LT(arcToOurs, 3e-4 * R);
    // Both ends sit on the rounded edge's ends.
    const UT_Vector3 &s = ours.front(), &e = ours.back();
    const double ends = std::min(std::hypot(s.x() - arc.front().x(), s.z() - arc.front().z()),
                                 std::hypot(s.x() - arc.back().x(), s.z() - arc.back().z())) +
                        std::min(std::hypot(e.x() - arc.front().x(), e.z() - arc.front().z()),
                                 std::hypot(e.x() - arc.back().x(), e.z() - arc.back().z()));
    EXPECT_LT(ends, 1e-5);
}
