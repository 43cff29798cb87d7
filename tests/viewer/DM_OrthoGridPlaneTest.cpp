// Orthographic grid planes: the visible rectangle and lines from the
// viewport's camera and pane, the 2-pixel rule, picks by position among
// the visible lines and points, and the drawn and picked grid under a
// private X server.
#include "viewer/DM_OrthoGridPlane.h"
#include "viewer/DM_Viewport.h"

#include "gr/GR_Install.h"
#include "math/UT_BoundingBox.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "tests/viewer/DM_LitColumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class DM_OrthoGridPlaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GRresetState();
        myViewport.reset(new DM_Viewport(nullptr, "top1", DM_VIEW_TOP, 0));
        myViewport->setPixelRect(0, 0, 400, 300);
        myPlane.reset(DM_OrthoGridPlane::forViewType(myViewport.get(),
                                                     DM_VIEW_TOP));
        setWidth(4);
    }
    void TearDown() override
    {
        myPlane.reset();
        myViewport.reset();
        DMresetPlaneColors();
        GRresetState();
    }
    void setWidth(float w)
    {
        GR_ViewState &vs = myViewport->getViewState();
        vs.block().orthoWidth = w;
        vs.block().winSize = 1;
    }
    std::unique_ptr<DM_Viewport> myViewport;
    std::unique_ptr<DM_OrthoGridPlane> myPlane;
};

TEST_F(DM_OrthoGridPlaneTest, VisibleLinesFollowTheView)
{
    DM_OrthoGridPlane::Visible v = myPlane->visible();
    EXPECT_FLOAT_EQ(v.w, 4);
    EXPECT_FLOAT_EQ(v.h, 3);
    ASSERT_TRUE(v.hasColumns());
    ASSERT_TRUE(v.hasRows());
    // About 10 pixels apart across 400 and 300 pixels.
    EXPECT_NEAR(400.0 / (v.colLast - v.colFirst), 10, 1);
    EXPECT_NEAR(300.0 / (v.rowLast - v.rowFirst), 10, 1);
    EXPECT_LE(v.colFirst, -19);
    EXPECT_GE(v.colLast, 19);

    setWidth(400);
    v = myPlane->visible();
    EXPECT_FALSE(v.hasColumns());
    EXPECT_FALSE(v.hasRows());

    // Panned: the range no longer holds the origin.
    setWidth(4);
    myViewport->getViewState().block().t.assign(10, 0, 0);
    myViewport->getViewState().block().flags |= GR_VIEW_DIRTY |
                                                 GR_VIEW_INVERSE_DIRTY;
    v = myPlane->visible();
    EXPECT_NEAR(v.cu, 10, 1e-5);
    EXPECT_GT(v.colFirst, 0);

    UT_BoundingBox b(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(myPlane->getBounds(b), 1);
    EXPECT_EQ(b.xmin, 0);
    EXPECT_EQ(b.zmax, 0);
}

// The visible lines as the grid's own numbers give them: first = lo / s and
// last = hi / s truncated toward zero, first raised by one when lo > 0 and
// last lowered when hi < 0. Worked by hand for a 400 by 300 pane with
// spacing 0.1: a line exactly on an edge of the range is one of them.
TEST_F(DM_OrthoGridPlaneTest, VisibleLinesAreTheTruncatedQuotients)
{
    struct Case {
        float width, panX;
        int colFirst, colLast, rowFirst, rowLast;
    } cases[] = {
        // u -2 .. 2, v -1.5 .. 1.5
        {4, 0, -20, 20, -15, 15},
        // u -0.3 .. 0.9 (0.3 / 0.1 and 0.9 / 0.1 are 3 and 9), v -0.45 .. 0.45
        {1.2f, 0.3f, -3, 9, -4, 4},
        // u 8 .. 12: 80 .. 120, first raised past the edge at lo > 0
        {4, 10, 81, 120, -15, 15},
        // u -12 .. -8: -120 .. -80, last lowered at hi < 0
        {4, -10, -120, -81, -15, 15},
        // u 0 .. 4 and -4 .. 0: a range ending on 0 keeps the line at 0
        // (neither lo > 0 nor hi < 0)
        {4, 2, 0, 40, -15, 15},
        {4, -2, -40, 0, -15, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.panX);
        setWidth(c.width);
        GR_ViewState &vs = myViewport->getViewState();
        vs.block().t.assign(c.panX, 0, 0);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        const DM_OrthoGridPlane::Visible v = myPlane->visible();
        ASSERT_FLOAT_EQ(v.cu, c.panX);
        EXPECT_EQ(v.colFirst, c.colFirst);
        EXPECT_EQ(v.colLast, c.colLast);
        EXPECT_EQ(v.rowFirst, c.rowFirst);
        EXPECT_EQ(v.rowLast, c.rowLast);
    }
}

// Views of every kind the floor viewports make, turned every way, panned,
// zoomed and sized, against a transcription of the visible rectangle, the
// visible lines and the pick answers (tests/viewer/ortho_grid_ref.py): the
// camera's position (the origin of camera space through the inverse view
// matrix) in plane coordinates gives the centre whichever way the camera
// looks and however far it stands; the orthographic width times the window
// size and the pane's proportions give the rectangle; each family's lines
// follow its spacing and the pane's extent across it. A spacing of 0 gives
// that family nothing.
TEST_F(DM_OrthoGridPlaneTest, VisibleRectangleLinesAndPicksMatchTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct View {
        int type, pw, ph;
        float orthoWidth, winSize, sx, sy;
        UT_Vector3 t, p, axis;
        float degrees;
    };
    std::vector<View> views;
    // A fixed spread of views (a small linear congruential sequence).
    uint32_t seed = 12345;
    auto next = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    const int types[3] = {DM_VIEW_TOP, DM_VIEW_RIGHT, DM_VIEW_FRONT};
    const float spacings[5] = {0.1f, 0.25f, 0.03f, 1.5f, 0.0f};
    for (int k = 0; k < 36; k++) {
        View v;
        v.type = types[k % 3];
        v.pw = int(next(40, 900));
        v.ph = int(next(40, 700));
        v.orthoWidth = next(0.2f, 30.0f);
        v.winSize = k % 4 == 0 ? 1.0f : next(0.3f, 3.0f);
        v.sx = spacings[(k / 3) % 5];
        v.sy = spacings[(k / 3 + 2) % 5];
        v.t = UT_Vector3(next(-20, 20), next(-20, 20), next(-20, 20));
        v.p = UT_Vector3(next(-5, 5), next(-5, 5), next(-5, 5));
        v.axis = UT_Vector3(next(-1, 1), next(-1, 1), next(-1, 1));
        v.degrees = k % 6 == 0 ? 0.0f : next(-180, 180);
        views.push_back(v);
    }
    // Zoomed far out: no lines in either family.
    views.push_back({DM_VIEW_TOP, 400, 300, 400, 1, 0.1f, 0.1f, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0});

    auto setUp = [&](const View &v, std::unique_ptr<DM_Viewport> &vp,
                     std::unique_ptr<DM_OrthoGridPlane> &plane) {
        vp.reset(new DM_Viewport(nullptr, "ortho1", v.type, 0));
        vp->setPixelRect(0, 0, v.pw, v.ph);
        GR_ViewState &vs = vp->getViewState();
        vs.block().orthoWidth = v.orthoWidth;
        vs.block().winSize = v.winSize;
        vs.block().t = v.t;
        vs.block().p = v.p;
        if (v.degrees != 0)
            vs.rotate(v.axis, v.degrees);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        plane.reset(DM_OrthoGridPlane::forViewType(vp.get(), v.type));
        plane->setSpacing(v.sx, v.sy);
    };
    std::ostringstream rec;
    rec.precision(9);
    for (size_t k = 0; k < views.size(); k++) {
        std::unique_ptr<DM_Viewport> vp;
        std::unique_ptr<DM_OrthoGridPlane> plane;
        setUp(views[k], vp, plane);
        GR_ViewState &vs = vp->getViewState();
        vs.updateInverse();
        const View &v = views[k];
        rec << "view v" << k << " " << v.type << " " << v.pw << " " << v.ph << " "
            << v.orthoWidth << " " << v.winSize << " " << v.sx << " " << v.sy;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                rec << " " << vs.inverseTransform()(r, c);
        rec << "\n";
    }
    const auto ref = kvtest::runReference("tests/viewer/ortho_grid_ref.py", rec.str());
    ASSERT_FALSE(ref.empty());
    int withBoth = 0, withNone = 0;
    for (size_t k = 0; k < views.size(); k++) {
        const std::string name = "v" + std::to_string(k);
        SCOPED_TRACE(name);
        ASSERT_TRUE(ref.count("vis " + name));
        const std::vector<double> &want = ref.at("vis " + name);
        std::unique_ptr<DM_Viewport> vp;
        std::unique_ptr<DM_OrthoGridPlane> plane;
        setUp(views[k], vp, plane);
        const DM_OrthoGridPlane::Visible got = plane->visible();
        const double scale = 1e-5 * (1 + std::fabs(want[0]) + std::fabs(want[1]));
        EXPECT_NEAR(got.cu, want[0], scale);
        EXPECT_NEAR(got.cv, want[1], scale);
        EXPECT_NEAR(got.w, want[2], 1e-5 * want[2]);
        EXPECT_NEAR(got.h, want[3], 1e-5 * want[3]);
        EXPECT_EQ(got.hasColumns(), want[4] <= want[5]);
        EXPECT_EQ(got.hasRows(), want[6] <= want[7]);
        if (got.hasColumns()) {
            EXPECT_EQ(got.colFirst, int(want[4]));
            EXPECT_EQ(got.colLast, int(want[5]));
        }
        if (got.hasRows()) {
            EXPECT_EQ(got.rowFirst, int(want[6]));
            EXPECT_EQ(got.rowLast, int(want[7]));
        }
        withBoth += got.hasColumns() && got.hasRows();
        withNone += !got.hasColumns() && !got.hasRows();
        const double tol = 1e-4 * (1 + std::fabs(want[0]) + std::fabs(want[1]) + want[2]);
        for (int q = 0;; q++) {
            const auto it = ref.find("line " + name + "." + std::to_string(q));
            if (it == ref.end())
                break;
            const std::vector<double> &l = it->second;
            SCOPED_TRACE(testing::Message() << "line " << l[0] << ", " << l[1]);
            UT_Vector3 a(7, 7, 7), b(7, 7, 7);
            const unsigned names[3] = {DM_GRID_PICK_LINE, unsigned(int(l[0])),
                                       unsigned(int(l[1]))};
            ASSERT_EQ(plane->pickedLine(names, a, b), int(l[2]));
            if (l[2] == 2)
                for (int c = 0; c < 3; c++) {
                    EXPECT_NEAR(a[c], l[3 + c], tol);
                    EXPECT_NEAR(b[c], l[6 + c], tol);
                }
        }
        for (int q = 0;; q++) {
            const auto it = ref.find("point " + name + "." + std::to_string(q));
            if (it == ref.end())
                break;
            const std::vector<double> &pt = it->second;
            SCOPED_TRACE(testing::Message() << "point " << pt[0] << ", " << pt[1]);
            UT_Vector3 p(7, 7, 7);
            ASSERT_EQ(plane->pickedPoint(int(pt[0]), int(pt[1]), p), int(pt[2]));
            if (pt[2] == 1)
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(p[c], pt[3 + c], tol);
            else
                EXPECT_EQ(p, UT_Vector3(7, 7, 7));
        }
    }
    // The spread reaches both kinds of view.
    EXPECT_GE(withBoth, 5);
    EXPECT_GE(withNone, 2);
}

// The plane is the construction plane of the origin, two axes and a normal
// (taken as given, flag 0), with the elevation point and the anchor at that
// origin; the floor viewports make one per view type from the axes table.
TEST_F(DM_OrthoGridPlaneTest, BuiltFromTheOriginAndAxesOfItsViewType)
{
    const UT_Vector3 o(1, 2, 3);
    DM_OrthoGridPlane p(myViewport.get(), o, UT_Vector3(2, 0, 0),
                        UT_Vector3(0, 0, -1), UT_Vector3(0, 1, 0), 0.25f,
                        0.5f, 4, 6);
    EXPECT_EQ(p.origin, o);
    EXPECT_EQ(p.xAxis, UT_Vector3(2, 0, 0)); // not normalised
    EXPECT_EQ(p.normal, UT_Vector3(0, 1, 0));
    EXPECT_EQ(p.getElevation(), o);
    EXPECT_EQ(p.getAnchor(), o);
    EXPECT_EQ(p.getViewport(), myViewport.get());
    EXPECT_FLOAT_EQ(p.spacingX, 0.25f);
    EXPECT_EQ(p.divisionsY, 6u);
    EXPECT_STREQ(p.className(), "DM_RefPlane");

    struct Case {
        int type;
        UT_Vector3 x, y, n;
    } cases[] = {
        {DM_VIEW_TOP, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {DM_VIEW_RIGHT, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {DM_VIEW_FRONT, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {8, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // another orthographic type
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<DM_OrthoGridPlane> q(
            DM_OrthoGridPlane::forViewType(myViewport.get(), c.type));
        EXPECT_EQ(q->origin, UT_Vector3(0, 0, 0));
        EXPECT_EQ(q->xAxis, c.x);
        EXPECT_EQ(q->yAxis, c.y);
        EXPECT_EQ(q->normal, c.n);
        EXPECT_FLOAT_EQ(q->spacingX, 0.1f);
        EXPECT_FLOAT_EQ(q->spacingY, 0.1f);
        EXPECT_EQ(q->divisionsX, 10u);
        EXPECT_EQ(q->divisionsY, 10u);
    }
}

TEST_F(DM_OrthoGridPlaneTest, PicksByPositionAmongVisibleLines)
{
    const DM_OrthoGridPlane::Visible v = myPlane->visible();
    UT_Vector3 a, b;
    const unsigned third[3] = {DM_GRID_PICK_LINE, 2, ~0u};
    ASSERT_EQ(myPlane->pickedLine(third, a, b), 2);
    // Column line colFirst + 2 of the top view: x = u, across z = -v.
    EXPECT_NEAR(a.x(), (v.colFirst + 2) * 0.1f, 1e-5);
    EXPECT_NEAR(a.z(), -(v.cv + v.h / 2), 1e-5);
    EXPECT_NEAR(b.z(), -(v.cv - v.h / 2), 1e-5);
    const unsigned row[3] = {DM_GRID_PICK_LINE, ~0u, 0};
    ASSERT_EQ(myPlane->pickedLine(row, a, b), 2);
    EXPECT_NEAR(a.z(), -v.rowFirst * 0.1f, 1e-5);
    const unsigned past[3] = {DM_GRID_PICK_LINE,
                              unsigned(v.colLast - v.colFirst + 1), ~0u};
    EXPECT_EQ(myPlane->pickedLine(past, a, b), 0);

    UT_Vector3 p(7, 7, 7);
    EXPECT_EQ(myPlane->pickedPoint(3, 5, p), 1);
    EXPECT_NEAR(p.x(), 0.3, 1e-6);
    EXPECT_NEAR(p.z(), -0.5, 1e-6);
    UT_Vector3 q(7, 7, 7);
    EXPECT_EQ(myPlane->pickedPoint(v.colLast + 1, 0, q), 0);
    EXPECT_EQ(q.x(), 7);

    myPlane->setSpacing(0, 0.1f);
    EXPECT_FALSE(myPlane->visible().hasColumns());
    EXPECT_EQ(myPlane->pickedPoint(0, 0, p), 0);
    EXPECT_EQ(myPlane->pickedLine(third, a, b), 0);
}

class DM_OrthoGridPlaneGLTest : public kvtest::RenderContextTest {};

// A front view of the 100 by 100 test window showing width units of the
// plane, its camera standing in front of the plane it looks at.
GR_ViewState &frontView(DM_Viewport &vp, float width)
{
    vp.setPixelRect(0, 0, 100, 100);
    GR_ViewState &vs = vp.getViewState();
    vs.block().orthoWidth = width;
    vs.setOrtho(1);
    vs.block().t.assign(0, 0, 5);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    return vs;
}

TEST_F(DM_OrthoGridPlaneGLTest, GridLinesTenPixelsApartOrNone)
{
    GRresetState();
    for (float width : {1.0f, 100.0f}) {
        SCOPED_TRACE(width);
        glClear(GL_COLOR_BUFFER_BIT);
        DM_Viewport vp(nullptr, "front1", DM_VIEW_FRONT, 0);
        GR_ViewState &vs = frontView(vp, width);
        std::unique_ptr<DM_OrthoGridPlane> plane(
            DM_OrthoGridPlane::forViewType(&vp, DM_VIEW_FRONT));
        vs.placeViewport(*theRender, 0, 0, 100, 100);
        vs.setupProjection(*theRender, 100, 100);
        plane->draw(*theRender, UT_Vector3(0, 0, 0));
        // Runs of lit columns along a row away from the horizontal axis
        // (the 2-pixel axis lights two columns), by their first column.
        const std::vector<int> lit = kvtest::litColumnRuns(&pixel, 45);
        if (width == 1.0f) {
            ASSERT_GE(lit.size(), 9u);
            for (size_t k = 1; k < lit.size(); k++)
                EXPECT_NEAR(lit[k] - lit[k - 1], 10, 1) << lit[k];
        } else {
            // Only the vertical axis crosses the row.
            ASSERT_EQ(lit.size(), 1u);
            EXPECT_NEAR(lit.front(), 50, 1);
        }
    }
    DMresetPlaneColors();
    GRresetState();
}

// A front view 100 pixels wide showing u -0.5 .. 0.5: with spacing 0.1 the
// column lines stand 10 pixels apart. With ruler x 2 the lines of even
// index are 2 pixels wide and the odd ones 1 pixel; the axis u = 0 is 2
// pixels wide whatever the ruler.
TEST_F(DM_OrthoGridPlaneGLTest, RulerLinesAreTwoPixelsWide)
{
    struct Case {
        unsigned ruler;
        int even, odd;
    } cases[] = {{2, 2, 1}, {0, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ruler);
        GRresetState();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        DM_Viewport vp(nullptr, "front1", DM_VIEW_FRONT, 0);
        GR_ViewState &vs = frontView(vp, 1);
        std::unique_ptr<DM_OrthoGridPlane> plane(
            DM_OrthoGridPlane::forViewType(&vp, DM_VIEW_FRONT));
        plane->rulerX = c.ruler;
        vs.placeViewport(*theRender, 0, 0, 100, 100);
        vs.setupProjection(*theRender, 100, 100);
        plane->draw(*theRender, UT_Vector3(0, 0, 0));
        // Widths of the runs of lit columns along row 45, by the index of
        // the column line each run belongs to (run centre / 10 - 5).
        std::map<int, int> width;
        int start = -1;
        for (int x = 0; x <= 100; x++) {
            const bool on = x < 100 && [&] {
                std::vector<unsigned char> px = pixel(x, 45);
                return px[0] + px[1] + px[2] > 0;
            }();
            if (on && start < 0)
                start = x;
            if (!on && start >= 0) {
                const int centre = (start + x) / 2;
                width[(centre + 5) / 10 - 5] = x - start;
                start = -1;
            }
        }
        for (int i = -4; i <= 4; i++) {
            SCOPED_TRACE(i);
            ASSERT_EQ(width.count(i), 1u);
            const int expect = i == 0 ? 2 : (i % 2 == 0 ? c.even : c.odd);
            EXPECT_EQ(width[i], expect);
        }
    }
    DMresetPlaneColors();
    GRresetState();
}

// The grid lines are grey 0.2 and the axes grey 0.3, whatever the
// plane's colour settings; an axis is drawn only while 0 lies in the
// visible range of its coordinate. A front view 100 pixels wide showing one
// unit, panned 0.7 along u or v (more than half the width): row 45 and
// column 45 lie between grid lines, so only the crossing lines light them.
TEST_F(DM_OrthoGridPlaneGLTest, AxesInTheHeavierGreyOnlyWhileInView)
{
    struct Case {
        const char *name;
        float panU, panV;
        bool vertical, horizontal;
    } cases[] = {{"centred", 0, 0, true, true},
                 {"panned along u", 0.7f, 0, false, true},
                 {"panned along v", 0, 0.7f, true, false}};
    // The greys as 8-bit values: 0.2 x 255 and 0.3 x 255.
    const int line = 51, axis = 77;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GRresetState();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        DM_Viewport vp(nullptr, "front1", DM_VIEW_FRONT, 0);
        GR_ViewState &vs = frontView(vp, 1);
        vs.block().t.assign(c.panU, c.panV, 5);
        std::unique_ptr<DM_OrthoGridPlane> plane(
            DM_OrthoGridPlane::forViewType(&vp, DM_VIEW_FRONT));
        const DM_OrthoGridPlane::Visible v = plane->visible();
        ASSERT_NEAR(std::fabs(v.cu), c.panU, 1e-5);
        ASSERT_NEAR(std::fabs(v.cv), c.panV, 1e-5);
        vs.placeViewport(*theRender, 0, 0, 100, 100);
        vs.setupProjection(*theRender, 100, 100);
        plane->draw(*theRender, UT_Vector3(0, 0, 0));
        // Along a row (across the column lines) and down a column (across
        // the row lines): every lit pixel is one of the two greys, and the
        // axis grey shows exactly when that axis is in view.
        for (int across = 0; across < 2; across++) {
            SCOPED_TRACE(across ? "down column 45" : "along row 45");
            int lines = 0, axes = 0;
            for (int k = 0; k < 100; k++) {
                const std::vector<unsigned char> px =
                    across ? pixel(45, k) : pixel(k, 45);
                if (px[0] + px[1] + px[2] == 0)
                    continue;
                EXPECT_EQ(px[0], px[1]) << k;
                EXPECT_EQ(px[1], px[2]) << k;
                if (std::abs(px[0] - line) <= 2)
                    lines++;
                else if (std::abs(px[0] - axis) <= 2)
                    axes++;
                else
                    ADD_FAILURE() << "grey " << int(px[0]) << " at " << k;
            }
            EXPECT_GT(lines, 0);
            EXPECT_EQ(axes > 0, across ? c.horizontal : c.vertical);
        }
    }
    DMresetPlaneColors();
    GRresetState();
}

// Picked under the pointer: a column line is named (0x8000, k, -1) by its
// position k among the visible column lines, a grid point (0x4000, i, j)
// by its grid indices; asked back before the view changes, the names give
// the same line and point.
TEST_F(DM_OrthoGridPlaneGLTest, PickNamesGiveBackTheLineAndPoint)
{
    GRresetState();
    DM_Viewport vp(nullptr, "front1", DM_VIEW_FRONT, 0);
    GR_ViewState &vs = frontView(vp, 1);
    std::unique_ptr<DM_OrthoGridPlane> plane(
        DM_OrthoGridPlane::forViewType(&vp, DM_VIEW_FRONT));
    const DM_OrthoGridPlane::Visible v = plane->visible();
    ASSERT_TRUE(v.hasColumns());
    ASSERT_TRUE(v.hasRows());

    auto pick = [&](unsigned mask, short x, short y) {
        std::vector<unsigned> buffer(4096);
        vs.placeViewport(*theRender, 0, 0, 100, 100);
        theRender->beginPick(nullptr, int(buffer.size()), x, y, 2, 2);
        vs.setupProjection(*theRender, 100, 100);
        plane->drawForPick(*theRender, mask);
        const int hits = theRender->endPick(buffer.data());
        std::vector<std::vector<unsigned>> out;
        size_t at = 0;
        for (int h = 0; h < hits; h++) {
            const unsigned n = buffer[at++];
            out.emplace_back(buffer.begin() + long(at),
                             buffer.begin() + long(at + n));
            at += n;
        }
        return out;
    };

    // Column line u = 0.2 (pixel 70), away from every row line.
    std::vector<std::vector<unsigned>> hits =
        pick(DM_GRID_PICK_LINE, 69, 54);
    ASSERT_EQ(hits.size(), 1u);
    const unsigned k = unsigned(2 - v.colFirst);
    EXPECT_EQ(hits[0], (std::vector<unsigned>{DM_GRID_PICK_LINE, k, ~0u}));
    UT_Vector3 a, b;
    ASSERT_EQ(plane->pickedLine(hits[0].data(), a, b), 2);
    EXPECT_NEAR(a.x(), 0.2f, 1e-5);
    EXPECT_NEAR(b.x(), 0.2f, 1e-5);
    EXPECT_NEAR(a.y(), v.cv + v.h / 2, 1e-5);
    EXPECT_NEAR(b.y(), v.cv - v.h / 2, 1e-5);

    // Grid point (2, -1) at u 0.2, v -0.1: pixel (70, 40).
    hits = pick(DM_GRID_PICK_POINT, 69, 39);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0],
              (std::vector<unsigned>{DM_GRID_PICK_POINT, 2u, unsigned(-1)}));
    UT_Vector3 p;
    ASSERT_EQ(plane->pickedPoint(int(hits[0][1]), int(hits[0][2]), p), 1);
    EXPECT_NEAR(p.x(), 0.2f, 1e-6);
    EXPECT_NEAR(p.y(), -0.1f, 1e-6);
    GRresetState();
}

} // namespace
