#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_RowMatrix.h"
#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A surface of rows x cols control points on a wavy sheet, with weights
// off 1 when rational.
GU_PrimNURBMesh *sheet(GU_Detail &d, int rows, int cols, int ku, int kv, int wrapU,
                       int endInterpU, bool rational)
{
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, rows, cols, ku, kv, wrapU, 0, endInterpU, 1);
    if (!s)
        return nullptr;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            float x = float(c), y = float(r);
            if (wrapU) {
                float a = 6.2831853f * float(c) / float(cols);
                x = 3 * std::cos(a);
                y = float(r);
                float z = 3 * std::sin(a);
                (*s)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(x, y, z + 0.2f * std::sin(float(r + c)),
                                        rational ? 1.0f + 0.25f * float((r + c) % 3) : 1.0f));
                continue;
            }
            float z = 0.5f * std::sin(0.9f * x) * std::cos(0.7f * y);
            (*s)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(x, y, z, rational ? 1.0f + 0.25f * float((r + c) % 3) : 1.0f));
        }
    if (rational)
        s->setRational(1);
    return s;
}

std::vector<UT_Vector4> breakpoints(const GU_PrimNURBMesh &s, int &nu, int &nv)
{
    nu = s.uNURB()->getNumBreakpoints();
    nv = s.vNURB()->getNumBreakpoints();
    std::vector<UT_Vector4> out;
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            UT_Vector4 p;
            EXPECT_EQ(s.evaluateBreakpoint(i, j, p), 0);
            out.push_back(p);
        }
    return out;
}

std::vector<UT_Vector4> controls(const GU_PrimNURBMesh &s)
{
    std::vector<UT_Vector4> out;
    for (unsigned r = 0; r < s.getNumRows(); r++)
        for (unsigned c = 0; c < s.getNumCols(); c++)
            out.push_back(s(r, c).getPos());
    return out;
}

void expectNear(const UT_Vector4 &a, const UT_Vector4 &b, float tol)
{
    for (int q = 0; q < 3; q++)
        EXPECT_NEAR(a[q], b[q], tol) << q;
}

} // namespace

TEST(GU_RowMatrixTest, ColumnsAndRowsGrowAsLaidOut)
{
    GU_RowMatrix m;
    EXPECT_EQ(m.insertColumn(3), -1);
    EXPECT_EQ(m.rows(), 0);

    ASSERT_NE(m.getRow(2), nullptr);
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.columnCount(), 1);
    ASSERT_EQ(m.insertColumn(1), 1);
    for (int r = 0; r < 3; r++) {
        m(r, 0) = UT_Vector4(float(r), 0, 0, 1);
        m(r, 1) = UT_Vector4(float(r), 1, 0, 1);
    }
    // Rows of 2 resized to 4 by a column beyond them; the old entries stay
    // and the new ones are zero.
    ASSERT_EQ(m.insertColumn(3), 3);
    for (int r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        ASSERT_EQ(m.row(r).count, 4);
        EXPECT_EQ(m(r, 1).y(), 1.0f);
        EXPECT_EQ(m(r, 2).x(), 0.0f);
        EXPECT_EQ(m(r, 3).w(), 0.0f);
    }
    EXPECT_EQ(m.columnCount(), int(m.row(0).data.size()));
    // A column inside the rows shifts the later entries along.
    ASSERT_EQ(m.insertColumn(1), 1);
    EXPECT_EQ(m.row(2).count, 5);
    EXPECT_EQ(m(2, 1).y(), 0.0f);
    EXPECT_EQ(m(2, 1).w(), 0.0f);
    EXPECT_EQ(m(2, 2).y(), 1.0f);
    // Rows inserted inside or appended beyond take row 0's count.
    ASSERT_EQ(m.insertRow(1), 1);
    ASSERT_EQ(m.insertRow(6), 6);
    EXPECT_EQ(m.rows(), 7);
    EXPECT_EQ(m.row(1).count, 5);
    EXPECT_EQ(m.row(6).count, 5);
    EXPECT_EQ(m(2, 0).x(), 1.0f);
    // Sizes past the bound are refused.
    EXPECT_EQ(m.getRow(GU_ROWMATRIX_MAX_INDEX), nullptr);
    EXPECT_EQ(m.insertRow(GU_ROWMATRIX_MAX_INDEX), -1);
    EXPECT_EQ(m.insertColumn(GU_ROWMATRIX_MAX_INDEX), -1);
    EXPECT_EQ(m.rows(), 7);

    // The same matrix holds the ray tree's control points: what the grid
    // operations built, resize cuts and getOrGrow extends.
    m.resize(2, 3);
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.row(0).count, 3);
    EXPECT_EQ(m(0, 2).y(), 1.0f);
    ASSERT_NE(m.getOrGrow(1, 4), nullptr);
    EXPECT_EQ(m.row(0).count, 5);
    EXPECT_EQ(m(0, 4).w(), 1.0f);
}

TEST(GU_NURBSurfaceEditTest, MovingBreakpointsMovesExactlyThose)
{
    struct Case {
        const char *name;
        int rows, cols, ku, kv, wrapU, endInterpU;
        bool rational;
        std::vector<int> u, v;
    } cases[] = {
        {"bicubic, one interior breakpoint", 6, 7, 4, 4, 0, 1, false, {2}, {1}},
        {"bicubic, two breakpoints", 6, 7, 4, 4, 0, 1, false, {0, 3}, {3, 2}},
        {"rational bicubic", 6, 7, 4, 4, 0, 1, true, {2}, {2}},
        {"orders 6 and 4", 8, 7, 6, 4, 0, 1, false, {1}, {2}},
        {"closed in U, periodic", 6, 8, 4, 4, 1, 0, false, {0}, {2}},
        {"closed in U, end-interpolated", 6, 8, 4, 4, 1, 1, false, {0}, {1}},
        // The repeat at the end of a closed row is the same surface point
        // as entry 0: naming it moves both, so the grid the refit solves
        // never holds two places for one point.
        {"closed in U, the repeat named", 6, 8, 4, 4, 1, 0, false, {-1}, {1}},
        // A breakpoint named twice moves by delta once: the drag asks for
        // that point to move by delta, not by delta per naming.
        {"one breakpoint named twice", 6, 7, 4, 4, 0, 1, false, {2, 2}, {1, 1}},
    };
    const UT_Vector3 delta(0, 1, 0);
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBMesh *s = sheet(d, c.rows, c.cols, c.ku, c.kv, c.wrapU, c.endInterpU,
                                   c.rational);
        ASSERT_NE(s, nullptr);
        int nu, nv;
        std::vector<UT_Vector4> before = breakpoints(*s, nu, nv);
        for (int &i : c.u)
            if (i < 0)
                i = nu - 1;
        std::vector<char> moved(before.size(), 0);
        for (size_t q = 0; q < c.u.size(); q++) {
            int i = c.u[q], j = c.v[q];
            moved[size_t(j * nu + i)] = 1;
            if (c.wrapU && (i == 0 || i == nu - 1))
                moved[size_t(j * nu + (i == 0 ? nu - 1 : 0))] = 1;
        }
        GB_PointGroup *changed = d.pointGroups().newGroup("changed");
        // Through the geometry layer's entry, as the selection tools call it.
        ASSERT_EQ(s->translateBreakpoints(c.u, c.v, delta, 1, changed), 0);
        EXPECT_GT(changed->entries(), 0);
        std::vector<UT_Vector4> after = breakpoints(*s, nu, nv);
        for (size_t k = 0; k < before.size(); k++) {
            SCOPED_TRACE(k);
            UT_Vector4 want = before[k];
            if (moved[k])
                want.y() += 1;
            expectNear(after[k], want, 2e-4f);
        }
        // The weights stay.
        if (c.rational) {
            EXPECT_EQ((*s)(1, 1).getPos().w(), 1.5f);
        }
    }
}

TEST(GU_NURBSurfaceEditTest, OddOrLowOrdersAndHugeSurfacesUseTheGeometrySolve)
{
    struct Case {
        int ku, kv, cols;
    } cases[] = {{3, 4, 6}, {4, 3, 6}, {2, 4, 6}, {5, 5, 6},
                 // Even orders, but the refit's dense lines would be too
                 // much work.
                 {4, 4, 700}};
    const std::vector<int> u = {1}, v = {1};
    const UT_Vector3 delta(0, 1, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ku * 10 + c.kv);
        GU_Detail d;
        GU_PrimNURBMesh *a = sheet(d, 6, c.cols, c.ku, c.kv, 0, 1, false);
        GU_PrimNURBMesh *b = sheet(d, 6, c.cols, c.ku, c.kv, 0, 1, false);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->translateBreakpointsEvenOrder(u, v, delta, nullptr), 0);
        EXPECT_EQ(b->GEO_PrimNURBMesh::translateBreakpointsSolve(u, v, delta, nullptr), 0);
        std::vector<UT_Vector4> ca = controls(*a), cb = controls(*b);
        for (size_t k = 0; k < ca.size(); k++)
            expectNear(ca[k], cb[k], 0);
        GU_RowMatrix grid;
        ASSERT_EQ(a->sampleBreakpoints(grid), 0);
        EXPECT_EQ(a->fitToBreakpoints(grid, nullptr), -1);
    }
}

TEST(GU_NURBSurfaceEditTest, TransformsOneBreakpointOrTheWholeSurface)
{
    UT_Matrix4 xform = UT_Matrix4::rotationMat(2, 0.4f);
    xform.translate(0.5f, -1, 2);
    {
        SCOPED_TRACE("one breakpoint");
        GU_Detail d;
        GU_PrimNURBMesh *s = sheet(d, 6, 7, 4, 4, 0, 1, false);
        int nu, nv;
        std::vector<UT_Vector4> before = breakpoints(*s, nu, nv);
        ASSERT_EQ(s->transformBreakpoints({2}, {1}, xform, 1, nullptr), 0);
        std::vector<UT_Vector4> after = breakpoints(*s, nu, nv);
        for (size_t k = 0; k < before.size(); k++) {
            SCOPED_TRACE(k);
            UT_Vector4 want = before[k];
            if (k == size_t(1 * nu + 2)) {
                want.w() = 1;
                want *= xform;
            }
            expectNear(after[k], want, 2e-4f);
        }
    }
    {
        // Every breakpoint transformed is the whole surface transformed:
        // the control points are transformed directly, since a refit that
        // holds the current end rates would bend the surface instead of
        // turning it with the breakpoints.
        SCOPED_TRACE("every breakpoint");
        GU_Detail d;
        GU_PrimNURBMesh *s = sheet(d, 5, 5, 4, 4, 0, 1, false);
        std::vector<UT_Vector4> before = controls(*s);
        int nu = s->uNURB()->getNumBreakpoints(), nv = s->vNURB()->getNumBreakpoints();
        std::vector<int> u, v;
        for (int j = 0; j < nv; j++)
            for (int i = 0; i < nu; i++) {
                u.push_back(i);
                v.push_back(j);
            }
        ASSERT_EQ(s->transformBreakpoints(u, v, xform, 1, nullptr), 0);
        std::vector<UT_Vector4> after = controls(*s);
        for (size_t k = 0; k < before.size(); k++) {
            UT_Vector4 want = before[k];
            want.w() = 1;
            want *= xform;
            expectNear(after[k], want, 1e-5f);
        }
    }
}

TEST(GU_NURBSurfaceEditTest, BadPairsChangeNothing)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = sheet(d, 6, 6, 4, 4, 0, 1, false);
    std::vector<UT_Vector4> before = controls(*s);
    const UT_Vector3 delta(1, 1, 1);
    EXPECT_EQ(s->translateBreakpointsEvenOrder({0, 1}, {0}, delta, nullptr), -1);
    EXPECT_EQ(s->translateBreakpointsEvenOrder({9}, {0}, delta, nullptr), -1);
    EXPECT_EQ(s->translateBreakpointsEvenOrder({0}, {-1}, delta, nullptr), -1);
    // A grid that does not match the surface's breakpoints.
    GU_RowMatrix grid;
    grid.getRow(1);
    grid.insertColumn(1);
    EXPECT_EQ(s->fitToBreakpoints(grid, nullptr), -1);
    std::vector<UT_Vector4> after = controls(*s);
    for (size_t k = 0; k < before.size(); k++)
        expectNear(after[k], before[k], 0);
}

// Closed in V (periodic and end-interpolated): the refit's V pass runs
// over the wrapped columns, and moving a breakpoint of row 0 moves its
// repeat in the last row with it; every other breakpoint stays.
TEST(GU_NURBSurfaceEditTest, ClosedInVMovesRowZeroWithItsRepeat)
{
    for (int endV : {0, 1}) {
        SCOPED_TRACE(endV);
        GU_Detail d;
        const int rows = 8, cols = 6;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, rows, cols, 4, 4, 0, 1, 1, endV);
        ASSERT_NE(s, nullptr);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                const float a = 6.2831853f * float(r) / float(rows);
                (*s)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(float(c), 3 * std::cos(a),
                                        3 * std::sin(a) + 0.2f * std::sin(float(r + c)), 1));
            }
        ASSERT_TRUE(s->isWrappedV());
        for (int sel : {0, 2}) {
            SCOPED_TRACE(sel);
            int nu, nv;
            const std::vector<UT_Vector4> before = breakpoints(*s, nu, nv);
            ASSERT_EQ(s->translateBreakpoints({1}, {sel}, UT_Vector3(0, 0, 1), 1, nullptr), 0);
            const std::vector<UT_Vector4> after = breakpoints(*s, nu, nv);
            for (int j = 0; j < nv; j++)
                for (int i = 0; i < nu; i++) {
                    SCOPED_TRACE(j * 100 + i);
                    UT_Vector4 want = before[size_t(j * nu + i)];
                    if (i == 1 && (j == sel || (sel == 0 && j == nv - 1)))
                        want.z() += 1;
                    expectNear(after[size_t(j * nu + i)], want, 2e-4f);
                }
        }
    }
}

// The refit solves every line through its breakpoints with the current
// surface's rates: refitting the grid the surface itself passes through
// gives back the same control points, for every qualifying pair of
// orders, closed directions of both kinds and rational weights. (A refit
// that failed would leave this to the direct solve; the answer 0 shows
// the refit itself ran.)
TEST(GU_NURBSurfaceEditTest, RefitOfTheSurfacesOwnGridChangesNothing)
{
    struct Case {
        const char *name;
        int rows, cols, ku, kv, wrapU, wrapV, endU, endV;
        bool rational;
    } cases[] = {
        {"bicubic", 6, 7, 4, 4, 0, 0, 1, 1, false},
        {"orders 6 and 4", 8, 7, 6, 4, 0, 0, 1, 1, false},
        {"orders 4 and 6", 7, 8, 4, 6, 0, 0, 1, 1, false},
        {"orders 8 and 8", 10, 10, 8, 8, 0, 0, 1, 1, false},
        {"rational", 6, 7, 4, 4, 0, 0, 1, 1, true},
        {"closed U periodic", 6, 8, 4, 4, 1, 0, 0, 1, false},
        {"closed U end-interpolated", 6, 8, 4, 4, 1, 0, 1, 1, false},
        {"closed V periodic, order 6", 9, 6, 4, 6, 0, 1, 1, 0, false},
        {"closed both", 8, 8, 4, 4, 1, 1, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, c.rows, c.cols, c.ku, c.kv, c.wrapU,
                                                    c.wrapV, c.endU, c.endV);
        ASSERT_NE(s, nullptr);
        for (int r = 0; r < c.rows; r++)
            for (int k = 0; k < c.cols; k++) {
                const float x = float(k), y = float(r);
                (*s)(unsigned(r), unsigned(k))
                    .getPt()
                    ->setPos(UT_Vector4(x + 0.1f * std::sin(y), y + 0.2f * std::cos(1.3f * x),
                                        0.5f * std::sin(0.9f * x) * std::cos(0.7f * y),
                                        c.rational ? 1.0f + 0.25f * float((r + k) % 3) : 1.0f));
            }
        if (c.rational)
            s->setRational(1);
        const std::vector<UT_Vector4> before = controls(*s);
        GU_RowMatrix grid;
        ASSERT_EQ(s->sampleBreakpoints(grid), 0);
        EXPECT_EQ(grid.rows(), s->vNURB()->getNumBreakpoints());
        EXPECT_EQ(grid.cols(), s->uNURB()->getNumBreakpoints());
        // A closed direction's last entry is the end of the period: the
        // surface point of entry 0.
        for (int j = 0; j < grid.rows(); j++)
            for (int i = 0; i < grid.cols(); i++) {
                SCOPED_TRACE(j * 100 + i);
                if (c.wrapU && i == grid.cols() - 1)
                    expectNear(grid(j, i), grid(j, 0), 1e-4f);
                if (c.wrapV && j == grid.rows() - 1)
                    expectNear(grid(j, i), grid(0, i), 1e-4f);
            }
        GB_PointGroup *moved = d.pointGroups().newGroup("moved");
        ASSERT_EQ(s->fitToBreakpoints(grid, moved), 0);
        EXPECT_EQ(moved->entries(), unsigned(c.rows * c.cols));
        const std::vector<UT_Vector4> after = controls(*s);
        for (size_t k = 0; k < before.size(); k++) {
            SCOPED_TRACE(k);
            expectNear(after[k], before[k], 2e-4f);
            EXPECT_EQ(after[k].w(), before[k].w());
        }
    }
}
