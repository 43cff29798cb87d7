// Spline surfaces: isoparms by connectivity and wrap, grid points against
// an independent tensor-product evaluation, trim curves against an
// independent clip, glyphs, hulls, and the fill of open, wrapped, trimmed
// and alpha-only surfaces, and the control-vertex frames against an
// independent evaluation at the Greville points.
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimRegion.h"
#include "gr/GR_Polygon.h"
#include "gr/GR_Prims.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "render/RE_OGLMaterial.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/gu/GU_TestSurfaces.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GR_PrimSurfaceTest : public grtest::DrawTest {
protected:
    // A rows x cols NURB surface of the orders, control point (r, c) at
    // (c, r, height(r, c)).
    GU_PrimNURBMesh *surface(int rows, int cols, int order, int type, int wrapU = 0,
                             int wrapV = 0, bool flat = false)
    {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, rows, cols, order, order, wrapU, wrapV,
                                                    !wrapU, !wrapV, type, 1);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
                (*s)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(float(c), float(r),
                                        flat ? 0.0f : std::sin(float(r + 2 * c)), 1));
        return s;
    }
    // The runs of begin ... end of a kind, as their vertex counts.
    std::vector<int> runSizes(const std::string &kind) const
    {
        std::vector<int> out;
        int n = -1;
        for (const std::string &c : rec->calls) {
            if (c == "begin " + kind)
                n = 0;
            else if (n >= 0 && c.compare(0, 2, "V ") == 0)
                n++;
            else if (n >= 0 && c.compare(0, 4, "end ") == 0) {
                out.push_back(n);
                n = -1;
            }
        }
        return out;
    }
    // A closed trim loop through the (u, v) corners, kept as a region of
    // its own.
    static GD_PrimPoly *trimLoop(GU_PrimNURBMesh *s, const std::vector<float> &uv)
    {
        GEO_Profiles *profiles = s->profiles(1);
        const int n = int(uv.size() / 2);
        GD_PrimPoly *p = GD_PrimPoly::build(profiles, n, 1, 1);
        for (int i = 0; i < n; i++)
            p->getPoint(unsigned(i))->setPos(UT_Vector3(uv[size_t(2 * i)], uv[size_t(2 * i + 1)], 1));
        profiles->newTrimRegion(0)->appendCurve(p, 0.0f, float(n));
        return p;
    }
    // The surface's U knots, V knots and control points (row by row), one
    // line each, as the reference scripts read them.
    static void writeSplineData(std::ostream &os, GU_PrimNURBMesh *s)
    {
        for (float k : s->getUBasis()->knots())
            os << k << " ";
        os << "\n";
        for (float k : s->getVBasis()->knots())
            os << k << " ";
        os << "\n";
        for (unsigned r = 0; r < s->getNumRows(); r++)
            for (unsigned c = 0; c < s->getNumCols(); c++) {
                const UT_Vector4 &p = (*s)(r, c).getPos();
                os << p.x() << " " << p.y() << " " << p.z() << "\n";
            }
    }
    static std::string runPython(const std::string &script, const std::string &input)
    {
        std::string out;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/gr/" +
                                         script + "' '" + input + "'",
                                     &out),
                  0);
        return out;
    }
    int counter = 0;
    GU_DisplayAttribOffsets offsets;
    GU_Detail gdp;
};

TEST_F(GR_PrimSurfaceTest, IsoparmsFollowConnectivityAndWrap)
{
    // 5 rows and 6 columns of order 3: 4 spans along U, 3 along V; level 1
    // gives two steps a span.
    struct Case {
        int type, wrapU;
        std::vector<int> lines; // points of each line, row lines first
        int closed;
    } cases[] = {
        {0, 0, {9, 9, 9, 9}, 0},
        {1, 0, {7, 7, 7, 7, 7}, 0},
        // Wrapped along U: six spans, each row closed with no end point.
        {0, 1, {12, 12, 12, 12}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " wrapU " << c.wrapU);
        gdp.clear();
        rec->calls.clear();
        GRdrawSurfaceWire(surface(5, 6, 3, c.type, c.wrapU), rec.get(), &offsets, &dopt, 1.0f,
                          counter);
        EXPECT_EQ(runSizes(c.closed ? "closed" : "line"), c.lines);
        EXPECT_EQ(rec->count("begin " + std::string(c.closed ? "line" : "closed")), 0);
    }
    // Both directions for the other types, rows first.
    gdp.clear();
    rec->calls.clear();
    GRdrawSurfaceWire(surface(5, 6, 3, 4), rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(runSizes("line"), (std::vector<int>{9, 9, 9, 9, 7, 7, 7, 7, 7}));
    expectBalanced();
}

TEST_F(GR_PrimSurfaceTest, GridPointsAreTheTensorProductOfTheBases)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    for (int wrap : {0, 1}) {
        SCOPED_TRACE(wrap);
        gdp.clear();
        GU_PrimNURBMesh *s = surface(5, 6, 4, 4, wrap, 0);
        GU_SurfaceCache *cache = GRgetSurfaceCache(s, &offsets, 2.0f, 1);
        ASSERT_NE(cache, nullptr);
        kvtest::ScratchDir dir;
        {
            std::ofstream os(dir.file("s.txt"));
            os.precision(9);
            os << "4 4 2 " << wrap << " 0 5 6\n";
            writeSplineData(os, s);
        }
        std::istringstream is(runPython("surface_ref.py", dir.file("s.txt")));
        std::vector<float> want;
        for (float x; is >> x;)
            want.push_back(x);
        ASSERT_EQ(want.size(), 3 * cache->positions().size());
        for (size_t i = 0; i < cache->positions().size(); i++)
            for (int k = 0; k < 3; k++)
                ASSERT_NEAR(cache->positions()[i][k], want[3 * i + size_t(k)], 1e-5)
                    << "point " << i;
    }
}

TEST_F(GR_PrimSurfaceTest, ControlVertexFramesJoinEachVertexToItsSurfacePoint)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const int rows = 4, cols = 5;
    GU_PrimNURBMesh *s = surface(rows, cols, 3, 4);
    ASSERT_EQ(s->cachedPoints().getRows(), 0u); // made by the first drawing
    GRdrawSurfaceCVFrames(s, rec.get());
    kvtest::ScratchDir dir;
    {
        std::ofstream os(dir.file("s.txt"));
        os.precision(9);
        os << "3 3 " << rows << " " << cols << "\n";
        writeSplineData(os, s);
    }
    std::istringstream is(runPython("cvframe_ref.py", dir.file("s.txt")));
    std::vector<float> want;
    for (float x; is >> x;)
        want.push_back(x);
    ASSERT_EQ(want.size(), size_t(9 * rows * cols));

    // The recorded vertices of each run: a blue line of two, then the red
    // strokes of four.
    std::vector<std::vector<float>> runs;
    std::vector<std::string> colours;
    std::string colour;
    for (const std::string &c : rec->calls) {
        if (c.compare(0, 8, "setColor") == 0)
            colour = c;
        else if (c == "begin line" || c == "begin lines") {
            runs.emplace_back();
            colours.push_back(colour);
        } else if (c.compare(0, 2, "V ") == 0 && !runs.empty()) {
            float x, y, z;
            ASSERT_EQ(sscanf(c.c_str(), "V %g %g %g", &x, &y, &z), 3);
            runs.back().insert(runs.back().end(), {x, y, z});
        }
    }
    ASSERT_EQ(runs.size(), size_t(2 * rows * cols));
    EXPECT_EQ(rec->count("begin lines"), rows * cols);
    EXPECT_EQ(rec->matching("pushLineWidth"), std::vector<std::string>{"pushLineWidth 2"});
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            SCOPED_TRACE(testing::Message() << "vertex " << r << " " << c);
            const size_t k = size_t(r * cols + c);
            const float *w = &want[9 * k];
            const std::vector<float> &line = runs[2 * k], &strokes = runs[2 * k + 1];
            EXPECT_EQ(colours[2 * k], "setColor 0 0 1 1");
            EXPECT_EQ(colours[2 * k + 1], "setColor 1 0 0 1");
            ASSERT_EQ(line.size(), 6u);
            ASSERT_EQ(strokes.size(), 12u);
            const UT_Vector4 &cv = (*s)(unsigned(r), unsigned(c)).getPos();
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(line[size_t(i)], w[i], 1e-5) << "surface point";
                EXPECT_NEAR(line[size_t(3 + i)], cv[unsigned(i)], 1e-6) << "control vertex";
                // Each stroke 0.03 to either side of the point along a
                // direction (the step's chord, within a small angle).
                for (int d = 0; d < 2; d++) {
                    const float *a = &strokes[size_t(6 * d)], *b = &strokes[size_t(6 * d + 3)];
                    EXPECT_NEAR(0.5f * (a[i] + b[i]), w[i], 1e-5) << "stroke " << d;
                    EXPECT_NEAR(b[i] - a[i], 0.06f * w[3 + 3 * d + i], 2e-3) << "stroke " << d;
                }
            }
        }
    expectBalanced();
}

TEST_F(GR_PrimSurfaceTest, TrimCurvesAreCutAtTheDomainAndClosedInside)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // A flat bilinear patch: S(u, v) = (u, v, 0) on the unit domain.
    GU_PrimNURBMesh *s = surface(2, 2, 2, 4, 0, 0, true);
    GEO_Profiles *profiles = s->profiles(1);
    auto square = [&](std::vector<float> uv) {
        GD_PrimPoly *p = GD_PrimPoly::build(profiles, int(uv.size() / 2), 1, 1);
        for (size_t i = 0; i < uv.size() / 2; i++)
            p->getPoint(unsigned(i))->setPos(UT_Vector3(uv[2 * i], uv[2 * i + 1], 1));
        return p;
    };
    const std::vector<float> crossing = {-0.4f, 0.2f, 0.6f, 0.2f, 0.6f, 0.7f, -0.4f, 0.7f};
    GD_PrimPoly *across = square(crossing);
    const float bounds[4] = {0, 1, 0, 1};
    GRdrawTrimCurve(rec.get(), s, across, bounds, 1.0f);
    kvtest::ScratchDir dir;
    {
        std::ofstream os(dir.file("t.txt"));
        os << "13 0 1 0 1\n";
        for (size_t i = 0; i < crossing.size(); i += 2)
            os << crossing[i] << " " << crossing[i + 1] << "\n";
    }
    std::istringstream is(runPython("trim_clip_ref.py", dir.file("t.txt")));
    std::vector<std::vector<float>> pieces;
    for (std::string line; std::getline(is, line);) {
        std::istringstream ls(line);
        pieces.emplace_back();
        for (float x; ls >> x;)
            pieces.back().push_back(x);
    }
    const std::vector<std::vector<UT_Vector3>> drawn = runs("line");
    ASSERT_EQ(drawn.size(), pieces.size());
    for (size_t k = 0; k < drawn.size(); k++) {
        ASSERT_EQ(2 * drawn[k].size(), pieces[k].size()) << "piece " << k;
        for (size_t i = 0; i < drawn[k].size(); i++) {
            EXPECT_NEAR(drawn[k][i].x(), pieces[k][2 * i], 1e-5);
            EXPECT_NEAR(drawn[k][i].y(), pieces[k][2 * i + 1], 1e-5);
        }
    }
    // Wholly inside: one line back to its first point.
    rec->calls.clear();
    GD_PrimPoly *inside = square({0.2f, 0.2f, 0.8f, 0.2f, 0.8f, 0.8f});
    GRdrawTrimCurve(rec.get(), s, inside, bounds, 1.0f);
    const std::vector<std::vector<UT_Vector3>> loop = runs("line");
    ASSERT_EQ(loop.size(), 1u);
    EXPECT_EQ(loop[0].size(), 3u * 14u + 1u);
    EXPECT_NEAR((loop[0].front() - loop[0].back()).length(), 0, 1e-6);
    // Open, the same corners make a line that ends at the last of them.
    rec->calls.clear();
    GD_PrimPoly *open = GD_PrimPoly::build(profiles, 3, 0, 1);
    const float corners[3][2] = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}};
    for (unsigned i = 0; i < 3; i++)
        open->getPoint(i)->setPos(UT_Vector3(corners[i][0], corners[i][1], 1));
    GRdrawTrimCurve(rec.get(), s, open, bounds, 1.0f);
    const std::vector<std::vector<UT_Vector3>> path = runs("line");
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].size(), 2u * 14u + 1u);
    EXPECT_NEAR(path[0].back().x(), 0.8f, 1e-6);
    EXPECT_NEAR(path[0].back().y(), 0.8f, 1e-6);
    // A level of detail past all reason is held to the sample budget.
    rec->calls.clear();
    rec->logVertices = false;
    GRdrawTrimCurve(rec.get(), s, inside, bounds, 1e30f);
    EXPECT_LT(rec->vertexCount, 1 << 21);
    expectBalanced();
}

TEST_F(GR_PrimSurfaceTest, GlyphsOnlyOnUntrimmedSurfacesAndHullsOnly)
{
    GU_PrimNURBMesh *s = surface(5, 6, 3, 4);
    dopt.setDecoration(GR_A_PRIM_BREAKPOINTS, 3);
    GRdrawSurfaceWire(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    // Five breakpoints along U times four along V, in "Symbol" at 3 points.
    EXPECT_EQ(rec->count("char 8 "), 5 * 4);
    for (const std::string &g : rec->matching("char 8 "))
        EXPECT_NE(g.find(" font Symbol 3"), std::string::npos) << g;
    // Trimmed by a loop through the domain: no glyphs.
    trimLoop(s, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f});
    rec->calls.clear();
    GRdrawSurfaceWire(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("char 8 "), 0);
    EXPECT_GT(rec->count("begin line"), 0);
    // Hulls only: rows and columns of control points and the two letters.
    rec->calls.clear();
    dopt.setDecoration(GR_A_PRIM_HULLS, 3);
    dopt.wordA |= GR_A_HULLS_ONLY;
    GRdrawSurfaceWire(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(runSizes("line"), (std::vector<int>{6, 6, 6, 6, 6, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(rec->count("char 117 "), 1);
    EXPECT_EQ(rec->count("char 118 "), 1);
    EXPECT_EQ(rec->count("char 8 "), 0);
    expectBalanced();
}

// The glyph drawers of both cache forms. A flat order-2 surface of 4 x 4
// control points maps its domain linearly onto x, y in [0, 3], so its
// breakpoints are the 16 integer points (worked by hand). Row isoparm j is
// the line y = j and its k-th breakpoint lies at x = k: picked, the glyph at
// (k, j) is under the names (k, j). Each drawer takes only its own form of
// cache, and a trimmed grid shows none. In an outline pick pass that picks
// only primitives the glyphs of the breakpoint decoration are left out: they
// would add breakpoint hits to a pick whose mask excludes breakpoints (the
// adaptive pick box narrows on the number of hits), so the caller would get
// records of a kind it did not ask for.
TEST_F(GR_PrimSurfaceTest, BreakpointGlyphsOfBothCacheFormsSitAtTheCrossings)
{
    GU_PrimNURBMesh *s = surface(4, 4, 2, 4, 0, 0, true);
    const UT_Color colour(UT_Color::RGB, 0.25f, 0.5f, 0.75f);
    // (k, j) of every glyph, read from the names pushed around it.
    auto pickedAt = [&] {
        std::vector<std::string> got;
        std::vector<std::string> names;
        for (const std::string &c : rec->calls) {
            if (c.compare(0, 9, "pushName ") == 0)
                names.push_back(c.substr(9));
            else if (c == "popName" && !names.empty())
                names.pop_back();
            else if (c.compare(0, 7, "char 8 ") == 0) {
                const size_t end = c.find(' ', 7);
                got.push_back(c.substr(7, end - 7) + " " +
                              (names.size() >= 2 ? names[names.size() - 2] + "," + names.back()
                                                 : std::string("unnamed")));
            }
        }
        std::sort(got.begin(), got.end());
        return got;
    };
    std::vector<std::string> want;
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < 4; k++) {
            char buf[64];
            snprintf(buf, sizeof(buf), "@%d,%d,0 0x%x,0x%x", k, j, k, j);
            want.push_back(buf);
        }
    std::sort(want.begin(), want.end());
    for (int fullGrid : {0, 1}) {
        SCOPED_TRACE(fullGrid ? "full grid" : "isoparms");
        GU_SurfaceCache *cache = GRgetSurfaceCache(s, &offsets, 1.0f, fullGrid);
        ASSERT_NE(cache, nullptr);
        auto draw = fullGrid ? GRdrawGridBreakpoints : GRdrawSurfaceBreakpoints;
        auto other = fullGrid ? GRdrawSurfaceBreakpoints : GRdrawGridBreakpoints;
        rec->calls.clear();
        draw(rec.get(), cache, 0, 0, colour, 1);
        EXPECT_EQ(pickedAt(), want);
        EXPECT_EQ(rec->count("setColor"), 0);
        expectBalanced();
        rec->calls.clear();
        draw(rec.get(), cache, 0, 0, colour, 0);
        EXPECT_EQ(rec->count("char 8 "), 16);
        EXPECT_EQ(rec->count("char 8 @3,2,0 rgb 0.25 0.5 0.75 font Symbol 3"), 1);
        expectBalanced();
        rec->calls.clear();
        other(rec.get(), cache, 0, 0, colour, 0);
        EXPECT_EQ(rec->count("char 8 "), 0);
    }
    // Trimmed: the full grid has a trim record cutting the domain.
    gdp.clear();
    s = surface(4, 4, 2, 4, 0, 0, true);
    trimLoop(s, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f});
    GU_SurfaceCache *trimmed = GRgetSurfaceCache(s, &offsets, 1.0f, 1);
    ASSERT_NE(trimmed, nullptr);
    rec->calls.clear();
    GRdrawGridBreakpoints(rec.get(), trimmed, 0, 0, colour, 0);
    EXPECT_EQ(rec->count("char 8 "), 0);

    // The outline's pick pass runs when the mask picks primitives; its
    // glyphs appear, under (0x200, primitive number), only when the mask
    // also picks breakpoints.
    gdp.clear();
    s = surface(4, 4, 2, 4, 0, 0, true);
    dopt.setDecoration(GR_A_PRIM_BREAKPOINTS, 3);
    struct Case {
        unsigned mask;
        int glyphs, breakpointNames;
    } cases[] = {{GR_PICK_PRIMS, 0, 0},
                 {GR_PICK_PRIMS | GR_PICK_BREAKPOINTS, 16, 1},
                 {GR_PICK_BREAKPOINTS, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        dopt.pickMask = c.mask;
        rec->calls.clear();
        GRpickSurfaceWire(s, rec.get(), &offsets, &dopt, 1.0f, counter);
        EXPECT_EQ(rec->count("char 8 "), c.glyphs);
        EXPECT_EQ(rec->count("pushName 0x200"), c.breakpointNames);
        expectBalanced();
    }
}

// A trimmed surface's outline: of each isoparm only the segments inside the
// trim region, then the region's boundary loop. A flat order-2 surface of
// 4 x 4 control points maps its domain linearly onto x, y in [0, 3] with
// isoparms at x, y = 0, 1, 2, 3; the region is the square of the middle
// 60% of the domain, x, y in [0.6, 2.4]. Worked by hand: the isoparms at 1
// and 2 each show one segment from 0.6 to 2.4 through the grid points at 1
// and 2, those at 0 and 3 lie outside, and the boundary loop runs along the
// square's sides.
TEST_F(GR_PrimSurfaceTest, TrimmedOutlineShowsTheIsoparmsInsideAndTheBoundaryLoop)
{
    GU_PrimNURBMesh *s = surface(4, 4, 2, 4, 0, 0, true);
    float u0, v0, u1, v1;
    s->unitToRealDomain(0, 0, u0, v0);
    s->unitToRealDomain(1, 1, u1, v1);
    auto at = [&](float fu, float fv) { return std::vector<float>{u0 + fu * (u1 - u0), v0 + fv * (v1 - v0)}; };
    std::vector<float> square;
    for (const auto &c : {at(0.2f, 0.2f), at(0.8f, 0.2f), at(0.8f, 0.8f), at(0.2f, 0.8f)})
        square.insert(square.end(), c.begin(), c.end());
    trimLoop(s, square);
    dopt.setDecoration(GR_A_PROFILES, 0);
    GRdrawSurfaceWire(s, rec.get(), &offsets, &dopt, 0.0f, counter);
    const std::vector<std::vector<UT_Vector3>> lines = runs("line");
    ASSERT_EQ(lines.size(), 5u);
    // Rows (constant y) first, then columns (constant x).
    for (size_t k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        const bool row = k < 2;
        const float at1 = k % 2 ? 2.0f : 1.0f;
        ASSERT_EQ(lines[k].size(), 4u);
        const float along[4] = {0.6f, 1, 2, 2.4f};
        for (size_t i = 0; i < 4; i++) {
            const UT_Vector3 &p = lines[k][i];
            EXPECT_NEAR(row ? p.x() : p.y(), along[i], 1e-5) << i;
            EXPECT_NEAR(row ? p.y() : p.x(), at1, 1e-5) << i;
            EXPECT_NEAR(p.z(), 0, 1e-6);
        }
    }
    // The loop: every point on the square's sides, all four sides reached,
    // and round to its first point again: the four corners and the eight
    // crossings of the isoparms at 1 and 2, then the first one again.
    const std::vector<UT_Vector3> &loop = lines[4];
    ASSERT_EQ(loop.size(), 13u);
    EXPECT_NEAR((loop.front() - loop.back()).length(), 0, 1e-6);
    float lo[2] = {9, 9}, hi[2] = {-9, -9};
    for (const UT_Vector3 &p : loop) {
        const float off = std::max(std::fabs(p.x() - 1.5f), std::fabs(p.y() - 1.5f));
        EXPECT_NEAR(off, 0.9f, 1e-5) << p.x() << " " << p.y();
        lo[0] = std::min(lo[0], p.x()), lo[1] = std::min(lo[1], p.y());
        hi[0] = std::max(hi[0], p.x()), hi[1] = std::max(hi[1], p.y());
    }
    for (int a = 0; a < 2; a++) {
        EXPECT_NEAR(lo[a], 0.6f, 1e-5);
        EXPECT_NEAR(hi[a], 2.4f, 1e-5);
    }
    expectBalanced();
}

// The outline of a surface with a colour attribute sends every point's
// colour before its position.
TEST_F(GR_PrimSurfaceTest, OutlinePointsSendTheirColourFirst)
{
    const float colour[3] = {0.125f, 0.25f, 0.375f};
    gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, colour, GEO_POINT_DICT);
    GU_PrimNURBMesh *s = surface(3, 3, 2, 4, 0, 0, true);
    offsets.update(&gdp, 1);
    GRdrawSurfaceWire(s, rec.get(), &offsets, &dopt, 0.0f, counter);
    std::vector<std::string> kinds;
    for (const std::string &c : rec->calls)
        if (c.compare(0, 3, "C3 ") == 0 || c.compare(0, 2, "V ") == 0)
            kinds.push_back(c.compare(0, 2, "V ") == 0 ? "V" : c);
    // Three lines each way of three points.
    ASSERT_EQ(kinds.size(), 2u * 18u);
    for (size_t k = 0; k < kinds.size(); k++)
        EXPECT_EQ(kinds[k], k % 2 ? "V" : "C3 0.125 0.25 0.375") << k;
    gdp.destroyAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    expectBalanced();
}

// A trim curve is sampled d = trunc(13 lod) times a span, or, when the n
// spans would take more than 200 lod samples, trunc(200 lod / n) times: a
// closed polygon of n sides wholly inside the domain draws n (d + 1) + 1
// points (its samples and its first point again). Worked by hand at the
// edge of the reduction: 15 spans at lod 1 keep 13 (195 <= 200), 16 take
// trunc(200 / 16) = 12.
TEST_F(GR_PrimSurfaceTest, TrimCurveSamplesFollowTheLevelAndTheSpanCount)
{
    GU_PrimNURBMesh *s = surface(2, 2, 2, 4, 0, 0, true);
    GEO_Profiles *profiles = s->profiles(1);
    const float bounds[4] = {0, 1, 0, 1};
    struct Case {
        int sides;
        float lod;
        size_t points;
    } cases[] = {
        {3, 1, 3 * 14 + 1},   // d 13
        {15, 1, 15 * 14 + 1}, // 195 <= 200: d 13
        {16, 1, 16 * 13 + 1}, // 208 > 200: d 12
        {20, 1, 20 * 11 + 1}, // d 10
        {30, 2, 30 * 14 + 1}, // 780 > 400: d 13
        {4, 0.5f, 4 * 7 + 1}, // d 6
        {15, 1.5f, 15 * 20 + 1}, // 285 <= 300: d 19 (trunc(300 / 15) would be 20)
        {16, 1.5f, 16 * 19 + 1}, // 304 > 300: d trunc(18.75) = 18
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sides << " sides, lod " << c.lod);
        GD_PrimPoly *p = GD_PrimPoly::build(profiles, c.sides, 1, 1);
        for (int i = 0; i < c.sides; i++) {
            const double a = 2 * M_PI * i / c.sides;
            p->getPoint(unsigned(i))->setPos(
                UT_Vector3(float(0.5 + 0.3 * std::cos(a)), float(0.5 + 0.3 * std::sin(a)), 1));
        }
        rec->calls.clear();
        GRdrawTrimCurve(rec.get(), s, p, bounds, c.lod);
        const std::vector<std::vector<UT_Vector3>> drawn = runs("line");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].size(), c.points);
    }
    expectBalanced();
}

// One trim curve of a surface (the trim-profile pass) is drawn dotted, line
// style 3, and only while the display option shows profiles; the outline
// pass draws every trim curve dotted before the isoparms when it does.
TEST_F(GR_PrimSurfaceTest, TrimCurvesAreDottedAndFollowTheProfilesField)
{
    GU_PrimNURBMesh *s = surface(3, 3, 2, 4, 0, 0, true);
    GD_PrimPoly *loop = trimLoop(s, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f});
    for (int shown : {0, 1}) {
        SCOPED_TRACE(shown);
        dopt.setDecoration(GR_A_PROFILES, shown);
        rec->calls.clear();
        GRdrawSurfaceProfiles(s, loop, rec.get(), &offsets, &dopt, 1.0f, counter, 0);
        EXPECT_EQ(runs("line").size(), size_t(shown));
        EXPECT_EQ(rec->count("pushLineStyle 3"), shown);
        rec->calls.clear();
        GRdrawSurfaceWire(s, rec.get(), &offsets, &dopt, 1.0f, counter);
        EXPECT_EQ(rec->count("pushLineStyle 3"), shown);
        if (shown) {
            // The dotted curve comes first, before any isoparm.
            const auto style = std::find(rec->calls.begin(), rec->calls.end(), "pushLineStyle 3");
            const auto pop = std::find(style, rec->calls.end(), "popLineStyle");
            EXPECT_EQ(std::count(rec->calls.begin(), style, "begin line"), 0);
            EXPECT_EQ(std::count(style, pop, "begin line"), 1);
        }
        expectBalanced();
    }
}

// The control hull: every row of control vertices a closed line when the
// surface wraps in U (bit 0), every column when it wraps in V (bit 1),
// else line strips, in the given colour with alpha 1; 'u' at the midpoint
// of vertices (0, 0) and (0, 1), 'v' at that of (0, 0) and (1, 0), in the
// render's default font (Helvetica at 11 points). In the outline's pick
// pass the hull fields are cleared around the pass, so no hull is drawn
// there.
TEST_F(GR_PrimSurfaceTest, HullClosesByWrapAndLabelsItsFirstCorner)
{
    struct Case {
        int wrapU, wrapV;
        int closed, open; // lines of each kind
    } cases[] = {{0, 0, 0, 3 + 4}, {1, 0, 3, 4}, {0, 1, 4, 3}, {1, 1, 7, 0}};
    const UT_Color colour(UT_Color::RGB, 0.25f, 0.5f, 0.75f);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wrapU << c.wrapV);
        gdp.clear();
        // 3 rows and 4 columns of order 2; vertex (r, c) at (c, r, sin(r + 2c)).
        GU_PrimNURBMesh *s = surface(3, 4, 2, 4, c.wrapU, c.wrapV);
        rec->calls.clear();
        GRdrawSurfaceHull(s, rec.get(), colour);
        EXPECT_EQ(rec->count("begin closed"), c.closed);
        EXPECT_EQ(rec->count("begin line"), c.open);
        EXPECT_EQ(rec->count("setColor 0.25 0.5 0.75 1"), 1);
        const float z00 = 0, z01 = std::sin(2.0f), z10 = std::sin(1.0f);
        char u[128], v[128];
        snprintf(u, sizeof(u), "char 117 @%g,%g,%g rgb 0.25 0.5 0.75 font Helvetica 11", 0.5,
                 0.0, double(0.5f * (z00 + z01)));
        snprintf(v, sizeof(v), "char 118 @%g,%g,%g rgb 0.25 0.5 0.75 font Helvetica 11", 0.0,
                 0.5, double(0.5f * (z00 + z10)));
        EXPECT_EQ(rec->count(u), 1) << u;
        EXPECT_EQ(rec->count(v), 1) << v;
        expectBalanced();
    }
    // The pick pass of the outline with the hull shown: no hull drawn.
    gdp.clear();
    GU_PrimNURBMesh *s = surface(3, 4, 2, 4);
    dopt.setDecoration(GR_A_PRIM_HULLS, 3);
    dopt.pickMask = GR_PICK_PRIMS;
    const uint32_t wordA = dopt.wordA;
    rec->calls.clear();
    GRpickSurfaceWire(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("char 117 "), 0);
    EXPECT_GT(rec->count("begin line"), 0);
    EXPECT_EQ(dopt.wordA, wordA);
    expectBalanced();
}

TEST_F(GR_PrimSurfaceTest, FillsStripsClosingBothWaysAndOutlinesLineTypes)
{
    // A torus-like surface: wrapped both ways, every strip ends at column 0
    // and the last joins the last row to row 0. Counts worked by hand: at
    // level of detail 0 (L = 0) a wrapped direction of n control points has
    // n spans and n x (L + 1) = n grid points, so the 5 control columns
    // give Q = 5 grid rows (one u each) of P = 4 points (the 4 control
    // rows): Q strips, as the rows wrap, each of P pairs and the closing
    // pair at column 0.
    GU_PrimNURBMesh *torus = surface(4, 5, 3, 4, 1, 1);
    GRdrawSurfaceShaded(torus, rec.get(), &offsets, &dopt, 0.0f, counter);
    GU_SurfaceCache *cache = GRgetSurfaceCache(torus, &offsets, 0.0f, 1);
    ASSERT_NE(cache, nullptr);
    const int rowsQ = 5, pointsP = 4;
    const std::vector<std::vector<UT_Vector3>> strips = runs("strip");
    ASSERT_EQ(int(strips.size()), rowsQ);
    for (size_t i = 0; i < strips.size(); i++) {
        const std::vector<UT_Vector3> &st = strips[i];
        ASSERT_EQ(int(st.size()), 2 * pointsP + 2);
        EXPECT_NEAR((st[st.size() - 1] - st[1]).length(), 0, 1e-6);
        EXPECT_NEAR((st[st.size() - 2] - st[0]).length(), 0, 1e-6);
        // Each pair is the next row's point first, then this row's: the
        // second of every pair is the first of the strip before's pair.
        for (int j = 0; i > 0 && j < pointsP; j++) {
            EXPECT_NEAR((st[size_t(2 * j + 1)] - strips[i - 1][size_t(2 * j)]).length(), 0, 1e-6)
                << i << " " << j;
        }
    }
    // The last strip's next row is row 0: its firsts are the first strip's
    // seconds.
    for (int j = 0; j < pointsP; j++) {
        EXPECT_NEAR((strips.back()[size_t(2 * j)] - strips.front()[size_t(2 * j + 1)]).length(),
                    0, 1e-6)
            << j;
    }
    const UT_Vector4 &row0 = cache->positions()[0];
    EXPECT_NEAR((strips.back()[0] - UT_Vector3(row0.x(), row0.y(), row0.z())).length(), 0, 1e-6);
    // Rows-and-columns surfaces fill as their outline.
    gdp.clear();
    GU_PrimNURBMesh *lines = surface(4, 4, 3, 2);
    rec->calls.clear();
    GRdrawSurfaceWire(lines, rec.get(), &offsets, &dopt, 1.0f, counter);
    const std::vector<std::string> wire = rec->calls;
    rec->calls.clear();
    GRdrawSurfaceShaded(lines, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->calls, wire);
    expectBalanced();
}

TEST_F(GR_PrimSurfaceTest, OpenSurfaceFillsOneStripPerRowNextRowFirst)
{
    // 4 x 4 control points of order 3, open both ways: 2 spans each way.
    // At level of detail 1 a row has P = 2 (1 + 1) + 1 = 5 points and there
    // are Q = 5 rows: 4 strips of 4 pairs and the closing pair at the last
    // column, each pair the next row's point first. A grid row holds one
    // u (along the control columns, x here) and runs along v.
    dopt.setDecoration(GR_A_PROFILES, 0);
    GU_PrimNURBMesh *s = surface(4, 4, 3, 4);
    GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    const std::vector<std::vector<UT_Vector3>> strips = runs("strip");
    ASSERT_EQ(strips.size(), 4u);
    for (const std::vector<UT_Vector3> &st : strips)
        ASSERT_EQ(st.size(), 10u);
    // The grid's corners are the corner control points (c, r, sin(r + 2c)).
    const UT_Vector3 first = strips.front()[1], last = strips.front()[9];
    const UT_Vector3 top = strips.back()[8];
    EXPECT_NEAR((first - UT_Vector3(0, 0, 0)).length(), 0, 1e-5);
    EXPECT_NEAR((last - UT_Vector3(0, 3, std::sin(3.0f))).length(), 0, 1e-5);
    EXPECT_NEAR((top - UT_Vector3(3, 3, std::sin(9.0f))).length(), 0, 1e-5);
    for (const std::vector<UT_Vector3> &st : strips)
        for (size_t k = 0; k + 1 < st.size(); k += 2) {
            EXPECT_GT(st[k].x(), st[k + 1].x()) << k;
            EXPECT_FLOAT_EQ(st[k].y(), st[k + 1].y()) << k;
        }
    expectBalanced();
}

TEST_F(GR_PrimSurfaceTest, TrimStateDecidesWhatFills)
{
    // Trim curves (shown by default) aside, the fills compare.
    dopt.setDecoration(GR_A_PROFILES, 0);
    GU_PrimNURBMesh *s = surface(4, 4, 3, 4, 0, 0, true);
    GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    const std::vector<std::string> untrimmed = rec->calls;
    // A loop around the whole domain keeps it all: the same fill.
    trimLoop(s, {-1, -1, 5, -1, 5, 5, -1, 5});
    rec->calls.clear();
    GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->calls, untrimmed);
    // A loop inside: the listed strips and triangles only.
    gdp.clear();
    s = surface(4, 4, 3, 4, 0, 0, true);
    trimLoop(s, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f});
    rec->calls.clear();
    GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    GU_SurfaceCache *cache = GRgetSurfaceCache(s, &offsets, 1.0f, 1);
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(cache->getTrimCache(), nullptr);
    EXPECT_EQ(cache->getTrimCache()->coverage, -1);
    GU_TrimStrips *listed = cache->getTrimStrips();
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(rec->count("begin strip"), listed->getStripCount());
    EXPECT_EQ(rec->count("begin polygon"), listed->getTriangleCount());
    expectBalanced();
}

TEST_F(GR_PrimSurfaceTest, AlphaAloneSendsTheMaterialDiffuse)
{
    offsets.pointAlpha = gdp.addAttribute("Alpha", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    GU_PrimNURBMesh *s = surface(3, 3, 2, 4, 0, 0, true);
    for (unsigned i = 0; i < gdp.numPoints(); i++)
        *gdp.point(i)->getData().floatAt(offsets.pointAlpha) = 2.0f;
    RE_OGLMaterial *m = new RE_OGLMaterial("half");
    m->setDiffuse(0.25f, 0.5f, 0.75f);
    m->setAlpha(0.5f);
    rec->pushMaterial(m);
    GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 0.0f, counter);
    rec->popMaterial();
    m->dereference();
    // Clamped to 1 before the material's 0.5.
    const std::vector<std::string> colours = rec->matching("C4");
    ASSERT_FALSE(colours.empty());
    for (const std::string &c : colours)
        EXPECT_EQ(c, "C4 0.25 0.5 0.75 0.5");
    EXPECT_EQ(rec->count("colorMaterial"), 0);
    expectBalanced();
}

} // namespace

// A synth's trimmed surface whose star loop of 12,000 points lies in one
// cell: the shaded draw answers to the process's
// interrupt and through it to the frame's budget, so the cell's split
// stops there, and the refusal reaches the thread's records (the console
// and the view's status line) once, however often the surface is drawn.
TEST_F(GR_PrimSurfaceTest, AHostileTrimmedFillStopsAtTheFramesBudgetAndSaysSoOnce)
{
    dopt.setDecoration(GR_A_PROFILES, 0);
    GU_PrimNURBMesh *s = surface(4, 4, 3, 4, 0, 0, true);
    trimLoop(s, GUtestStar(0.25f, 0.25f, 0.05f, 0.24f, 12000));

    UT_Interrupt *boss = UTgetInterrupt();
    UT_FrameBudget *saved = boss->getBudget();
    UT_FrameBudget frame;
    frame.setLimits(0, 5e-3);
    boss->setBudget(&frame);
    UT_ErrorManager *errors = UTgetErrorManager();
    errors->clearErrors();
    for (int draw = 0; draw < 3; draw++) {
        frame.start(1.0 + draw);
        frame.beginCook(1.0 + draw);
        GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 1.0f, counter);
        frame.endCook();
    }
    boss->setBudget(saved);
    EXPECT_GT(frame.getStops(), 0);
    // The cut cell's split is some 6,000 triangles short of whole.
    EXPECT_LT(rec->count("begin polygon"), 3 * 6000);
    ASSERT_EQ(errors->getNumErrors(), 1);
    const char *said = errors->getError(0)->getArgument();
    EXPECT_STREQ(said ? said : "", "Trimmed surface: Stopped: the frame's cooks used up their "
                                   "budget of 0.005 seconds.");
    errors->clearErrors();
    expectBalanced();
}

// The cache a draw builds answers to the process's interrupt, as the fill
// does: a trimmed surface's loop tree (ten nested rings) is built polling
// it. In a frame whose budget is already spent the build stops at its first
// poll and nothing trimmed is made; it is not a refusal, and the next draw,
// in a frame with room, builds the trim whole.
TEST_F(GR_PrimSurfaceTest, ADrawnSurfacesTrimTreeWaitsForAFrameWithRoom)
{
    GU_PrimNURBMesh *s = surface(4, 4, 3, 4, 0, 0, true);
    for (int i = 0; i < 10; i++)
        trimLoop(s, GUtestCircle(0.5f, 0.5f, 0.04f * float(i + 1), 64, i % 2 == 0));
    UT_Interrupt *boss = UTgetInterrupt();
    UT_FrameBudget *saved = boss->getBudget();
    UT_FrameBudget frame;
    frame.setLimits(1, 0.0);
    boss->setBudget(&frame);
    frame.start(1.0);
    frame.beginCook(1.0);
    frame.charge(2);
    GU_SurfaceCache *cache = GRgetSurfaceCache(s, &offsets, 1.0f, 1);
    frame.endCook();
    const int64_t stops = frame.getStops();
    EXPECT_GT(stops, 0);
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(cache->getTrimCache(), nullptr);
    EXPECT_EQ(cache->getTrimCache()->tessellator, nullptr);
    EXPECT_EQ(cache->getTrimCache()->refusal, "");

    frame.setLimits(0, 0.0);
    frame.start(2.0);
    frame.beginCook(2.0);
    cache = GRgetSurfaceCache(s, &offsets, 1.0f, 1);
    frame.endCook();
    boss->setBudget(saved);
    EXPECT_EQ(frame.getStops(), stops);
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(cache->getTrimCache(), nullptr);
    EXPECT_NE(cache->getTrimCache()->tessellator, nullptr);
    EXPECT_EQ(cache->getTrimCache()->refusal, "");
    EXPECT_EQ(cache->getTrimCache()->coverage, -1);
}

// A synth's trimmed surface of many trim loops, each zigzagging across the
// domain: the grid of cut cells is asked of the memory budget while it
// grows. Refused, nothing trimmed is filled and the refusal reaches the
// thread's records once, however often the surface is drawn.
TEST_F(GR_PrimSurfaceTest, AHostileTrimLoopAsksTheMemoryBudgetAndSaysSoOnce)
{
    dopt.setDecoration(GR_A_PROFILES, 0);
    GU_PrimNURBMesh *s = surface(40, 40, 3, 4, 0, 0, true);
    float u0, v0, u1, v1;
    s->profiles(1)->getDomain(u0, v0, u1, v1);
    const float w = u1 - u0, h = v1 - v0;
    // Forty loops side by side, each of 100 teeth from near the domain's
    // lower side to near its upper one: 8,000 segments crossing nearly
    // every row of cells, sampled into some two million points (tens of
    // megabytes of loops and cut cells' lists).
    const int loops = 40, teeth = 100;
    for (int l = 0; l < loops; l++) {
        std::vector<float> zigzag;
        const float left = u0 + w * float(l) / loops, width = w / loops;
        for (int i = 0; i < teeth; i++) {
            zigzag.push_back(left + width * (0.1f + 0.8f * float(i) / teeth));
            zigzag.push_back(v0 + 0.1f * h);
            zigzag.push_back(left + width * (0.1f + 0.8f * (float(i) + 0.5f) / teeth));
            zigzag.push_back(v1 - 0.1f * h);
        }
        zigzag.push_back(left + 0.9f * width);
        zigzag.push_back(v0 + 0.05f * h);
        zigzag.push_back(left + 0.1f * width);
        zigzag.push_back(v0 + 0.05f * h);
        // Counter-clockwise: each loop keeps what it encloses.
        std::vector<float> ccw;
        for (size_t k = zigzag.size(); k >= 2; k -= 2) {
            ccw.push_back(zigzag[k - 2]);
            ccw.push_back(zigzag[k - 1]);
        }
        trimLoop(s, ccw);
    }

    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    const int64_t start = UT_MemoryBudget::getHeld();
    UT_MemoryBudget::setLimit(start + (8 << 20));
    UT_ErrorManager *errors = UTgetErrorManager();
    errors->clearErrors();
    for (int draw = 0; draw < 3; draw++)
        GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("begin strip") + rec->count("begin polygon"), 0);
    ASSERT_EQ(errors->getNumErrors(), 1);
    const char *said = errors->getError(0)->getArgument();
    EXPECT_EQ(std::string(said ? said : "").find("Trimmed surface: Not enough memory budget"), 0u)
        << (said ? said : "");
    errors->clearErrors();
    expectBalanced();
}

// A synth's spline surface whose sample grid the memory budget refuses
// draws nothing, and the reason reaches the thread's records (from which
// the view's status line shows it): once while every round of the same
// drawer meets it, again after a round that did not, for another detail,
// and after the refusals are forgotten (a new synth).
TEST_F(GR_PrimSurfaceTest, ARefusedSampleGridIsSaidOncePerOccurrence)
{
    dopt.setDecoration(GR_A_PROFILES, 0);
    GU_PrimNURBMesh *s = surface(6, 6, 4, 4);
    GU_Detail other;
    GU_PrimNURBMesh *s2 = GU_PrimNURBMesh::build(&other, 6, 6, 4, 4, 0, 0, 1, 1, 4, 1);
    for (unsigned r = 0; r < 6; r++)
        for (unsigned c = 0; c < 6; c++)
            (*s2)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 1, 1));

    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 64);
    UT_ErrorManager *errors = UTgetErrorManager();
    errors->clearErrors();
    const int drawer = 0; // stands for a viewport
    const struct {
        const char *name;
        std::vector<GU_PrimNURBMesh *> drawn; // in one round, in order
        bool forget;                          // refusals forgotten first
        int said;
    } rounds[] = {
        {"first met, drawn twice", {s, s}, false, 1},
        {"met again at the next round", {s}, false, 0},
        {"a round without the surface", {}, false, 0},
        {"met after a round without it", {s}, false, 1},
        {"another detail's surface", {s, s2}, false, 1},
        {"both again", {s2, s}, false, 0},
        {"after a new synth", {s}, true, 1},
    };
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.name);
        if (r.forget)
            GRforgetDrawRefusals();
        rec->calls.clear();
        {
            const GR_DrawRefusalRound round(&drawer);
            for (GU_PrimNURBMesh *p : r.drawn)
                GRdrawSurfaceShaded(p, rec.get(), &offsets, &dopt, 1.0f, counter);
        }
        EXPECT_EQ(rec->count("begin strip"), 0);
        ASSERT_EQ(errors->getNumErrors(), r.said);
        for (int i = 0; i < r.said; i++) {
            const char *said = errors->getError(i)->getArgument();
            EXPECT_EQ(std::string(said ? said : "").find("Spline surface: Not enough memory budget"),
                      0u)
                << (said ? said : "");
        }
        errors->clearErrors();
    }
    expectBalanced();
}

// A grid of more samples than a surface may have is refused alike, with
// its count in the text (no allocation is asked for).
TEST_F(GR_PrimSurfaceTest, AGridOfTooManySamplesIsSaid)
{
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, 200, 200, 4, 4, 0, 0, 1, 1, 4, 1);
    UTgetErrorManager()->clearErrors();
    // 197 spans each way at the most steps (64): some 159 million samples.
    EXPECT_EQ(GRgetSurfaceCache(s, &offsets, 127.0f, 1), nullptr);
    ASSERT_EQ(UTgetErrorManager()->getNumErrors(), 1);
    const char *said = UTgetErrorManager()->getError(0)->getArgument();
    EXPECT_EQ(std::string(said ? said : "").find("Spline surface: "), 0u);
    EXPECT_NE(std::string(said ? said : "").find("more than a surface may have"), std::string::npos)
        << (said ? said : "");
    UTgetErrorManager()->clearErrors();
}

namespace {

// Every call of a recorder log that belongs to one sample: colour, texture,
// normal and position, in the order they were sent.
std::vector<std::string> sampleCalls(const std::vector<std::string> &calls)
{
    std::vector<std::string> out;
    for (const std::string &c : calls)
        if (c.compare(0, 3, "C3 ") == 0 || c.compare(0, 3, "C4 ") == 0 ||
            c.compare(0, 2, "T ") == 0 || c.compare(0, 2, "N ") == 0 ||
            c.compare(0, 2, "V ") == 0)
            out.push_back(c.substr(0, 2) == "C3" || c.substr(0, 2) == "C4" ? c.substr(0, 2)
                                                                            : c.substr(0, 1));
    return out;
}

} // namespace

// Each filled sample sends its colour (with alpha clamped to 0..1 before the
// material's alpha scales it), its texture coordinate, its normal and its
// position, in that order; colour material is on around the fill only when
// there is a colour. Values worked by hand: a flat order-2 surface at level
// 0 samples exactly its control points, which all hold the same values.
TEST_F(GR_PrimSurfaceTest, SamplesSendColourTextureNormalThenPosition)
{
    struct Case {
        const char *name;
        bool cd, alpha, uv;
        float alphaValue;
        std::vector<std::string> perSample; // kinds of call per sample
        const char *colour;                 // the colour call every sample sends
        int colorMaterial;
    } cases[] = {
        {"colour, alpha and texture", true, true, true, 0.6f, {"C4", "T", "N", "V"},
         "C4 0.125 0.25 0.375 0.3", 1},
        {"alpha below 0 clamps to 0", true, true, false, -2.0f, {"C4", "N", "V"},
         "C4 0.125 0.25 0.375 0", 1},
        {"colour only", true, false, false, 0, {"C3", "N", "V"}, "C3 0.125 0.25 0.375", 1},
        {"texture only", false, false, true, 0, {"T", "N", "V"}, nullptr, 0},
        {"no attribute", false, false, false, 0, {"N", "V"}, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gdp.clear();
        gdp.destroyAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        gdp.destroyAttribute("Alpha", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        gdp.destroyAttribute("uv", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        offsets = GU_DisplayAttribOffsets();
        const float colour[3] = {0.125f, 0.25f, 0.375f}, uv[3] = {0.5f, 0.25f, 0};
        if (c.cd)
            gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, colour, GEO_POINT_DICT);
        if (c.alpha)
            gdp.addAttribute("Alpha", 4, GB_ATTRIB_FLOAT, &c.alphaValue, GEO_POINT_DICT);
        if (c.uv)
            gdp.addAttribute("uv", 12, GB_ATTRIB_FLOAT, uv, GEO_POINT_DICT);
        GU_PrimNURBMesh *s = surface(3, 3, 2, 4, 0, 0, true);
        offsets.update(&gdp, 1);
        RE_OGLMaterial *m = new RE_OGLMaterial("half");
        m->setAlpha(0.5f);
        rec->pushMaterial(m);
        rec->logNormals = true;
        rec->calls.clear();
        GRdrawSurfaceShaded(s, rec.get(), &offsets, &dopt, 0.0f, counter);
        rec->popMaterial();
        m->dereference();
        const std::vector<std::string> kinds = sampleCalls(rec->calls);
        // 2 strips of 2 pairs and the closing pair: 12 samples.
        ASSERT_EQ(kinds.size(), 12 * c.perSample.size());
        for (size_t k = 0; k < kinds.size(); k++) {
            ASSERT_EQ(kinds[k], c.perSample[k % c.perSample.size()]) << k;
        }
        if (c.colour) {
            const std::vector<std::string> sent = rec->matching(c.colour);
            EXPECT_EQ(sent.size(), 12u);
        }
        if (c.uv) {
            EXPECT_EQ(rec->matching("T 0.5 0.25 0").size(), 12u);
        }
        EXPECT_EQ(rec->count("colorMaterial 1"), c.colorMaterial);
        EXPECT_EQ(rec->count("colorMaterial 0"), c.colorMaterial);
        if (c.colorMaterial) {
            // On before the first strip, off after the last.
            const auto on = std::find(rec->calls.begin(), rec->calls.end(), "colorMaterial 1");
            const auto off = std::find(rec->calls.begin(), rec->calls.end(), "colorMaterial 0");
            const auto first = std::find(rec->calls.begin(), rec->calls.end(), "begin strip");
            EXPECT_LT(on, first);
            EXPECT_GE(off, std::find(rec->calls.rbegin(), rec->calls.rend(), "end strip").base());
        }
        rec->logNormals = false;
        expectBalanced();
    }
}

// The pick pass of a filled surface: primitives picked give the fill inside
// the names (0x20, primitive number) and nothing else named; breakpoints
// picked give no fill, only the glyphs inside (0x200, primitive number),
// each glyph under its own (k, j). The breakpoint glyphs that a shown
// decoration draws are left out of a pass that does not pick breakpoints:
// in a pick pass every glyph pushes its (k, j), which outside the 0x200
// names would read as a record of another kind.
TEST_F(GR_PrimSurfaceTest, PickPassNamesTheFillOrTheBreakpoints)
{
    GU_PrimNURBMesh *s = surface(3, 3, 2, 4, 0, 0, true);
    dopt.setDecoration(GR_A_PROFILES, 0);
    dopt.setDecoration(GR_A_PRIM_BREAKPOINTS, 3);
    const unsigned prim = unsigned(s->getNum());
    char primName[32];
    snprintf(primName, sizeof(primName), "pushName 0x%x", prim);

    dopt.pickMask = GR_PICK_PRIMS;
    rec->calls.clear();
    GRpickSurfaceShaded(s, rec.get(), &offsets, &dopt, 0.0f, counter);
    EXPECT_EQ(rec->matching("pushName"),
              (std::vector<std::string>{"pushName 0x20", primName}));
    EXPECT_EQ(rec->count("begin strip"), 2);
    EXPECT_EQ(rec->count("char "), 0);
    expectBalanced();

    dopt.pickMask = GR_PICK_BREAKPOINTS;
    rec->calls.clear();
    GRpickSurfaceShaded(s, rec.get(), &offsets, &dopt, 0.0f, counter);
    EXPECT_EQ(rec->count("begin strip"), 0);
    const std::vector<std::string> names = rec->matching("pushName");
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "pushName 0x200");
    EXPECT_EQ(names[1], primName);
    // Three breakpoints each way at level 0: nine glyphs, two names each.
    EXPECT_EQ(rec->count("char "), 9);
    EXPECT_EQ(names.size(), 2u + 9u * 2u);
    expectBalanced();
}
