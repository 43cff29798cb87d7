// Polygon drawing in its four passes: what the outline, filled and pick
// passes send (recording render), the split of concave polygons, the
// vertex limit, and the pixels of a concave polygon against an
// independent area.
#include "gr/GR_Polygon.h"
#include "gr/GR_VertexEmit.h"
#include "gu/cache/GU_CurveCache.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/select/GU_PointSelection.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <sstream>

namespace {

// A level-of-detail cache with no levels: its presence alone changes what
// the polygon passes draw.
class EmptyLodCache : public GU_LODCache {
public:
    int getLevelCount() const override { return 0; }
    const GU_LODLevel *getLevel(int) const override { return nullptr; }
};

class GR_PolygonTest : public grtest::DrawTest {
protected:
    GU_DisplayAttribOffsets offsets; // no attributes
    GU_Detail gdp;
};

TEST_F(GR_PolygonTest, OutlinesRunFromTheLastVertex)
{
    GEO_PrimPoly *closed = polygon(gdp, {0, 0, 1, 0, 1, 1});
    GEO_PrimPoly *open = polygon(gdp, {0, 0, 2, 0, 2, 2}, 1);
    GRdrawPolygonWire(closed, rec.get(), &offsets);
    GRdrawPolygonWire(open, rec.get(), &offsets);
    // An open polygon in the filled pass is drawn as its outline, with
    // lighting off around it: its colour emitter sends no normals, so a lit
    // line would be shaded by whatever normal the previous primitive left.
    GRdrawPolygonShaded(open, rec.get(), &offsets);
    const std::vector<std::string> expect = {
        "begin closed", "V 1 1 0", "V 1 0 0", "V 0 0 0", "end closed",
        "begin line",   "V 2 2 0", "V 2 0 0", "V 0 0 0", "end line",
        "lighting 0",   "begin line", "V 2 2 0", "V 2 0 0", "V 0 0 0", "end line",
        "lighting 1"};
    EXPECT_EQ(rec->calls, expect);
}

TEST_F(GR_PolygonTest, TrianglesGoStraightToGLUnlessALodMeshDrawsThem)
{
    GEO_PrimPoly *tri = polygon(gdp, {0, 0, 1, 0, 0, 1});
    GEO_PrimPoly *quad = polygon(gdp, {0, 0, 1, 0, 1, 1, 0, 1});
    GRdrawPolygonShaded(tri, rec.get(), &offsets);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"begin polygon", "V 0 1 0", "V 1 0 0",
                                                    "V 0 0 0", "end polygon"}));
    rec->calls.clear();
    gdp.setLodCache(std::unique_ptr<GU_LODCache>(new EmptyLodCache));
    GRdrawPolygonShaded(tri, rec.get(), &offsets);
    GRdrawPolygonWire(tri, rec.get(), &offsets);
    EXPECT_TRUE(rec->calls.empty());
    // Larger polygons are still drawn; a convex one needs no split.
    GRdrawPolygonShaded(quad, rec.get(), &offsets);
    GRdrawPolygonWire(quad, rec.get(), &offsets);
    EXPECT_EQ(rec->count("begin polygon"), 1);
    EXPECT_EQ(rec->count("begin closed"), 1);
}

TEST_F(GR_PolygonTest, ConcavePolygonsAreFilledByTheirPieces)
{
    // Two arms of five sides each around a notch: the split gives convex
    // pieces; the drawing opens one primitive run per fan and reuses an
    // open run of triangles or quadrilaterals.
    GEO_PrimPoly *p = polygon(gdp, {0, 0, 10, 0, 10, 6, 8, 8, 6, 6, 5, 2, 4, 6, 2, 8, 0, 6});
    GRdrawPolygonShaded(p, rec.get(), &offsets);
    GU_PolyCache reference;
    GU_CacheRequest req;
    req.primitive = p;
    req.maxSides = GR_POLYGON_VERTEX_LIMIT;
    reference.markDirty();
    reference.update(req);
    ASSERT_NE(reference.getPieces(), nullptr);
    int fans = 0, runs = 0, vertices = 0;
    uint16_t last = 0;
    for (uint16_t w : reference.getPieces()->words()) {
        if (w == GU_PIECE_POLY)
            fans++;
        if ((w == GU_PIECE_TRI || w == GU_PIECE_QUAD) && w != last)
            runs++;
        if (w == GU_PIECE_TRI || w == GU_PIECE_QUAD || w == GU_PIECE_POLY)
            last = w;
        if (w < GU_PIECE_LAST)
            vertices++;
    }
    EXPECT_GE(fans, 2); // the shape gives two fans in a row
    EXPECT_EQ(rec->count("begin fan"), fans);
    EXPECT_EQ(rec->count("begin triangles") + rec->count("begin quads"), runs);
    EXPECT_EQ(rec->vertexCount, vertices);
    EXPECT_EQ(rec->count("begin polygon") + rec->count("begin concave"), 0);
    expectBalanced();

    // The pick filled pass draws the same pieces, its fans apart too, with
    // positions only, under the polygon's names.
    rec->calls.clear();
    rec->vertexCount = 0;
    dopt.pickMask = 0x20;
    GRpickPolygonShaded(p, rec.get(), &offsets, &dopt);
    EXPECT_EQ(rec->count("begin fan"), fans);
    EXPECT_EQ(rec->count("begin triangles") + rec->count("begin quads"), runs);
    EXPECT_EQ(rec->vertexCount, vertices);
    EXPECT_EQ(rec->count("C"), 0);
    EXPECT_EQ(rec->count("colorMaterial 1"), 0);
    EXPECT_EQ(rec->matching("pushName"),
              (std::vector<std::string>{"pushName 0x30", "pushName 0x0"}));
    expectBalanced();
}

// The area the filled pass covered: each fan, triangle and quadrilateral
// the recorder logged, by the shoelace formula.
double filledArea(const std::vector<std::string> &calls)
{
    double area = 0;
    std::string kind;
    std::vector<double> x, y;
    auto shoelace = [&](size_t from, size_t count) {
        double a = 0;
        for (size_t k = 0; k < count; k++) {
            const size_t i = from + k, j = from + (k + 1) % count;
            a += x[i] * y[j] - x[j] * y[i];
        }
        return 0.5 * std::fabs(a);
    };
    for (const std::string &c : calls) {
        if (c.compare(0, 6, "begin ") == 0) {
            kind = c.substr(6);
            x.clear();
            y.clear();
        } else if (c.compare(0, 2, "V ") == 0) {
            double vx = 0, vy = 0;
            std::istringstream(c.substr(2)) >> vx >> vy;
            x.push_back(vx);
            y.push_back(vy);
        } else if (c.compare(0, 4, "end ") == 0) {
            const size_t group = kind == "triangles" ? 3 : kind == "quads" ? 4 : x.size();
            for (size_t from = 0; group > 0 && from + group <= x.size(); from += group)
                area += shoelace(from, group);
        }
    }
    return area;
}

// A synth's circle of 20,000 points with one notch: growing a piece of up
// to 65,535 sides searches the whole outline at each point it takes, some
// 230 million steps, a third of a second, counted against the frame's
// budget at 64 to an evaluation. The shaded draw answers to the process's interrupt
// and through it to the frame's budget: under the frame's own evaluations
// the outline splits and fills the whole disk at every draw; under a
// million the split stops, the polygon is not handed whole to the
// tessellator (which would spend the frame again), the polygon's cache is
// not split again at the next draws, and the refusal reaches the thread's
// records once.
TEST_F(GR_PolygonTest, ALongConcaveFillIsBoundedByTheFramesBudget)
{
    const int n = 20000;
    std::vector<float> xy;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * i / n, r = i ? 1.0 : 0.2;
        xy.push_back(float(r * std::cos(a)));
        xy.push_back(float(r * std::sin(a)));
    }
    double outline = 0;
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        outline += 0.5 * (double(xy[size_t(2 * i)]) * xy[size_t(2 * j + 1)] -
                          double(xy[size_t(2 * j)]) * xy[size_t(2 * i + 1)]);
    }
    struct Case {
        const char *what;
        int64_t evaluations;
        const char *said; // empty: split whole
    } cases[] = {
        {"the frame's evaluations", UT_FrameBudget::DEFAULT_EVALUATIONS, ""},
        {"a million evaluations", 1000000,
         "Polygon: Stopped: the frame's cooks used up their budget of 1000000 evaluations."},
    };
    UT_Interrupt *boss = UTgetInterrupt();
    UT_FrameBudget *saved = boss->getBudget();
    UT_ErrorManager *errors = UTgetErrorManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool whole = !*c.said;
        GRresetPolygonCache();
        GU_Detail detail;
        GEO_PrimPoly *p = polygon(detail, xy);
        UT_FrameBudget frame;
        frame.setLimits(c.evaluations, 0.0);
        boss->setBudget(&frame);
        errors->clearErrors();
        int64_t spentLater = 0;
        int handedWhole = 0, tessellated = 0;
        for (int draw = 0; draw < 3; draw++) {
            rec->calls.clear();
            frame.start(1.0 + draw);
            frame.beginCook(1.0 + draw);
            GRdrawPolygonShaded(p, rec.get(), &offsets);
            if (draw > 0) {
                spentLater += frame.getEvaluations();
            } else if (whole) {
                EXPECT_GT(frame.getEvaluations(), 0);
            }
            frame.endCook();
            handedWhole += rec->count("begin polygon");
            tessellated += rec->count("begin concave");
            if (whole) {
                EXPECT_NEAR(filledArea(rec->calls), outline, 1e-4 * outline) << "draw " << draw;
            }
        }
        boss->setBudget(saved);
        EXPECT_EQ(spentLater, 0);
        EXPECT_EQ(tessellated, 0);
        if (whole) {
            EXPECT_EQ(frame.getStops(), 0);
            EXPECT_EQ(errors->getNumErrors(), 0);
        } else {
            EXPECT_GT(frame.getStops(), 0);
            EXPECT_EQ(handedWhole, 0);
            ASSERT_EQ(errors->getNumErrors(), 1);
            const char *said = errors->getError(0)->getArgument();
            EXPECT_STREQ(said ? said : "", c.said);
        }
        errors->clearErrors();
    }
    expectBalanced();
}

// Outlines of 70,000 vertices, too many for 16-bit piece indices, are
// split by the same budgeted splitter into wide lists and never handed
// whole to the tessellator, which no budget stops. A convex one (a
// triangle with its base in many points) needs no split: it is sent as two
// convex polygons, split at the vertex limit, that share the first vertex
// sent and tile it. So is a circle in floats, convex but for the rounding
// of its vertices, and one of 60,000 vertices as one polygon. A star under
// 100,000 evaluations is stopped: the pieces made are drawn, the later
// draws spend nothing, and the refusal reaches the thread's records once.
TEST_F(GR_PolygonTest, LongOutlinesAreSplitUnderTheFramesBudget)
{
    struct Case {
        const char *what;
        int n;
        double inner; // radius of the odd vertices, 0: a triangle
        const char *said; // empty: split whole
        int polygons; // sent whole
    } cases[] = {
        {"triangle", 70000, 0.0, "", 2},
        {"circle of 70,000", 70000, 1.0, "", 2},
        {"circle of 60,000", 60000, 1.0, "", 1},
        {"star", 70000, 0.6,
         "Polygon: Stopped: the frame's cooks used up their budget of 100000 evaluations.", 0},
    };
    UT_Interrupt *boss = UTgetInterrupt();
    UT_FrameBudget *saved = boss->getBudget();
    UT_ErrorManager *errors = UTgetErrorManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int n = c.n;
        const bool whole = !*c.said;
        std::vector<float> xy;
        for (int i = 0; i < n; i++) {
            const double a = 2 * M_PI * i / n, r = i % 2 ? c.inner : 1.0;
            const bool apex = i + 1 == n;
            xy.push_back(c.inner > 0 ? float(r * std::cos(a)) : apex ? 0.5f : float(i) / n);
            xy.push_back(c.inner > 0 ? float(r * std::sin(a)) : apex ? 0.5f : 0.0f);
        }
        double outline = 0;
        for (int i = 0; i < n; i++) {
            const int j = (i + 1) % n;
            outline += 0.5 * (double(xy[size_t(2 * i)]) * xy[size_t(2 * j + 1)] -
                              double(xy[size_t(2 * j)]) * xy[size_t(2 * i + 1)]);
        }
        GRresetPolygonCache();
        GU_Detail detail;
        GEO_PrimPoly *p = polygon(detail, xy);
        UT_FrameBudget frame;
        frame.setLimits(100000, 0.0);
        boss->setBudget(&frame);
        errors->clearErrors();
        int64_t spentLater = 0;
        double firstArea = 0;
        for (int draw = 0; draw < 3; draw++) {
            rec->calls.clear();
            frame.start(1.0 + draw);
            frame.beginCook(1.0 + draw);
            GRdrawPolygonShaded(p, rec.get(), &offsets);
            if (draw > 0) {
                spentLater += frame.getEvaluations();
            } else if (!whole) {
                EXPECT_GE(frame.getEvaluations(), 100000);
            }
            frame.endCook();
            EXPECT_EQ(rec->count("begin concave"), 0) << "draw " << draw;
            const double area = filledArea(rec->calls);
            if (draw == 0)
                firstArea = area;
            EXPECT_EQ(area, firstArea) << "draw " << draw;
            if (whole) {
                EXPECT_EQ(rec->count("begin polygon"), c.polygons);
                EXPECT_NEAR(area, outline, 1e-6 * outline) << "draw " << draw;
            } else {
                EXPECT_EQ(rec->count("begin polygon"), 0);
                EXPECT_LT(area, 0.9 * outline);
            }
            expectBalanced();
        }
        boss->setBudget(saved);
        EXPECT_EQ(spentLater, 0);
        if (whole) {
            EXPECT_EQ(frame.getStops(), 0);
            EXPECT_EQ(errors->getNumErrors(), 0);
        } else {
            EXPECT_GT(frame.getStops(), 0);
            ASSERT_EQ(errors->getNumErrors(), 1);
            const char *said = errors->getError(0)->getArgument();
            EXPECT_STREQ(said ? said : "", c.said);
        }
        errors->clearErrors();
    }
}

TEST_F(GR_PolygonTest, ColourMaterialOnlyWithPerVertexColour)
{
    GEO_PrimPoly *p = polygon(gdp, {0, 0, 1, 0, 1, 1, 0, 1});
    struct Case {
        const char *name;
        int GU_DisplayAttribOffsets::*field;
        bool on;
    };
    const Case cases[] = {{"point Cd", &GU_DisplayAttribOffsets::pointCd, true},
                          {"vertex Cd", &GU_DisplayAttribOffsets::vertexCd, true},
                          {"point Alpha", &GU_DisplayAttribOffsets::pointAlpha, true},
                          {"vertex Alpha", &GU_DisplayAttribOffsets::vertexAlpha, false},
                          {"primitive Cd", &GU_DisplayAttribOffsets::primCd, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec->calls.clear();
        GU_DisplayAttribOffsets o;
        o.*c.field = 0; // read only by the emitters, which stay position-only
        GRdrawPolygonShaded(p, rec.get(), &o);
        EXPECT_EQ(rec->count("colorMaterial 1"), c.on ? 1 : 0);
        EXPECT_EQ(rec->colorMaterial, 0);
    }
}

TEST_F(GR_PolygonTest, PickPassesNameThePolygonAndItsNormal)
{
    GEO_PrimPoly *a = polygon(gdp, {0, 0, 1, 0, 1, 1});
    GEO_PrimPoly *b = polygon(gdp, {0, 0, 1, 0, 1, 1, 0, 1}, 1);
    dopt.pickMask = 0x10; // any bit of 0x30 names the polygon 0x30
    GRpickPolygonWire(b, rec.get(), &offsets, &dopt);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"pushName 0x30", "pushName 0x1",
                                                    "begin line", "V 0 0 0", "V 1 0 0",
                                                    "V 1 1 0", "V 0 1 0", "end line",
                                                    "popName", "popName"}));
    rec->calls.clear();
    dopt.pickMask = 0x20 | 0x100;
    dopt.setDecoration(GR_A_PRIM_NORMALS, 2);
    GRpickPolygonShaded(a, rec.get(), &offsets, &dopt);
    const std::vector<std::string> names = rec->matching("pushName");
    EXPECT_EQ(names, (std::vector<std::string>{"pushName 0x180", "pushName 0x0",
                                               "pushName 0x30", "pushName 0x0"}));
    EXPECT_EQ(rec->count("begin polygon"), 1);
    EXPECT_EQ(rec->count("C"), 0); // positions only
    // Without normals shown, only the polygon is named.
    rec->calls.clear();
    dopt.setDecoration(GR_A_PRIM_NORMALS, 0);
    GRpickPolygonShaded(a, rec.get(), &offsets, &dopt);
    EXPECT_EQ(rec->count("pushName"), 2);
    expectBalanced();
}

// The edges of a polygon's selected points stay out of the edge pick
// unless highlighted items stay pickable, in both pick passes.
// Edge picks join consecutive vertices and, on a closed face, the last
// vertex to the first, whatever the count: a closed one-point face has
// the edge from its point to itself. Each edge names its two points.
TEST_F(GR_PolygonTest, EdgePicksJoinConsecutiveVerticesAndCloseTheFace)
{
    struct Case {
        int points, open;
        std::vector<std::string> names; // after the names 4 and the face's number
    } cases[] = {
        {1, 0, {"0x0 0x0"}},
        {1, 1, {}},
        {2, 0, {"0x0 0x1", "0x1 0x0"}},
        {3, 1, {"0x0 0x1", "0x1 0x2"}},
        {3, 0, {"0x0 0x1", "0x1 0x2", "0x2 0x0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << (c.open ? " open" : " closed"));
        gdp.clear();
        std::vector<float> xy;
        for (int i = 0; i < c.points; i++)
            xy.insert(xy.end(), {float(i), float(i % 2)});
        GEO_PrimPoly *face = polygon(gdp, xy, c.open);
        rec->calls.clear();
        GRpickFaceEdges(face, rec.get(), nullptr);
        const std::vector<std::string> pushed = rec->matching("pushName");
        ASSERT_GE(pushed.size(), 2u);
        EXPECT_EQ(pushed[0], "pushName 0x4");
        EXPECT_EQ(pushed[1], "pushName 0x0");
        std::vector<std::string> edges;
        for (size_t i = 2; i + 1 < pushed.size(); i += 2)
            edges.push_back(pushed[i].substr(9) + " " + pushed[i + 1].substr(9));
        EXPECT_EQ(edges, c.names);
        EXPECT_EQ(rec->count("begin line"), int(c.names.size()));
        expectBalanced();
    }
}

TEST_F(GR_PolygonTest, EdgePicksLeaveOutTheSelectedPoints)
{
    GEO_PrimPoly *sq = polygon(gdp, {0, 0, 1, 0, 1, 1, 0, 1});
    dopt.pickMask = GR_PICK_EDGES;
    GRpickPolygonWire(sq, rec.get(), &offsets, &dopt);
    EXPECT_EQ(rec->count("begin line"), 4);
    gdp.setSelection(std::unique_ptr<GU_Selection>(new GU_PointSelection(&gdp, "sel", 1, "sel")));
    static_cast<GU_PointSelection *>(gdp.selection())->pointGroup()->add(sq->getVertex(0).getPt());
    gdp.selection()->updateClosures();
    struct Case {
        uint32_t further;
        int lines;
    } cases[] = {{0, 2}, {GR_FURTHER_PICK_HIGHLIGHTED, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.further);
        dopt.furtherFlags = c.further;
        rec->calls.clear();
        GRpickPolygonWire(sq, rec.get(), &offsets, &dopt);
        EXPECT_EQ(rec->count("begin line"), c.lines);
        rec->calls.clear();
        GRpickPolygonShaded(sq, rec.get(), &offsets, &dopt);
        EXPECT_EQ(rec->count("begin line"), c.lines);
    }
    expectBalanced();
}

TEST_F(GR_PolygonTest, ConcaveFillCoversTheAreaOfTheOutline)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const std::vector<float> l = {10, 10, 70, 10, 70, 30, 30, 30, 30, 80, 10, 80};
    std::ostringstream cmd;
    cmd << "/usr/bin/python3 -c 'import shapely.geometry as g; print(g.Polygon([";
    for (size_t i = 0; i < l.size(); i += 2)
        cmd << "(" << l[i] << "," << l[i + 1] << "),";
    cmd << "]).area)'";
    std::string out;
    if (kvtest::runCommand(cmd.str() + " 2>/dev/null", &out) != 0)
        GTEST_SKIP() << "no shapely";
    const double area = std::stod(out);
    // Both windings, to catch a split that drops a piece of either turn.
    for (int reversed = 0; reversed < 2; reversed++) {
        SCOPED_TRACE(reversed);
        std::vector<float> xy = l;
        if (reversed)
            for (size_t i = 0, j = xy.size() - 2; i < j; i += 2, j -= 2) {
                std::swap(xy[i], xy[j]);
                std::swap(xy[i + 1], xy[j + 1]);
            }
        GU_Detail d;
        GEO_PrimPoly *p = polygon(d, xy);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->setColorRGB(1, 1, 1, 1);
        GRdrawPolygonShaded(p, rec.get(), &offsets);
        glFinish();
        std::vector<unsigned char> px(100 * 100 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int lit = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            lit += px[i] > 127;
        // Pixel centres on integer-aligned edges: the count is the area.
        EXPECT_EQ(lit, int(std::lround(area)));
    }
}

// A whole fill sends the vertices from the last to the first; its counter
// is tested after each vertex and before it counts it, so a new polygon
// begins when 65535 vertices were counted before the one just sent and
// vertex 1 is still to come. The new polygon repeats the last vertex of
// the outline and the vertex just sent, and its counter restarts at 1
// before counting that vertex. Sizes worked by hand from that rule: a
// polygon holds at most 65536 vertices, and no split is made at vertex 1
// or 0.
TEST_F(GR_PolygonTest, WholeFillsRestartAfter65535CountedVertices)
{
    struct Case {
        int n;
        std::vector<int> sizes;  // vertices of each polygon, in order
        std::vector<int> heads;  // the second vertex of every later polygon
    } cases[] = {
        {65535, {65535}, {}},
        {65536, {65536}, {}},
        {65537, {65537}, {}},  // the 65536th vertex sent is vertex 1
        {65538, {65536, 4}, {2}},
        {70000, {65536, 4466}, {4464}},
        {131072, {65536, 65536, 4}, {65536, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<std::vector<int>> polys;
        rec->calls.clear();
        GRfillWhole(rec.get(), c.n, 0, [&](int i) {
            if (polys.size() < size_t(rec->count("begin polygon")))
                polys.emplace_back();
            polys.back().push_back(i);
        });
        EXPECT_EQ(rec->count("begin polygon"), int(c.sizes.size()));
        EXPECT_EQ(rec->count("end polygon"), int(c.sizes.size()));
        ASSERT_EQ(polys.size(), c.sizes.size());
        for (size_t k = 0; k < polys.size(); k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(int(polys[k].size()), c.sizes[k]);
            EXPECT_EQ(polys[k].front(), c.n - 1);
            if (k > 0) {
                EXPECT_EQ(polys[k][1], c.heads[k - 1]);
            }
            if (k + 1 < polys.size()) {  // the next one repeats the last sent here
                EXPECT_EQ(polys[k].back(), c.heads[k]);
            }
        }
        EXPECT_EQ(polys.back().back(), 0);
    }
    expectBalanced();
}

} // namespace

// A list holds pieces when one of its words is a triangle, quadrilateral
// or fan marker; in a wide list only the marked words are markers, so an
// index whose low half reads like a marker is an index.
TEST(GR_PolygonPieces, OnlyPieceMarkersCountAsPieces)
{
    typedef std::vector<uint16_t> Narrow;
    typedef std::vector<uint32_t> Wide;
    const uint32_t tri = GUwidePieceWord(GU_PIECE_TRI);
    const uint32_t end = GUwidePieceWord(GU_PIECE_END);
    const uint32_t last = GUwidePieceWord(GU_PIECE_LAST);
    struct Case {
        const char *what;
        Narrow narrow;
        Wide wide;
        bool pieces;
    } cases[] = {
        {"empty", {}, {}, false},
        {"only the ends", {GU_PIECE_END, GU_PIECE_LAST}, {end, last}, false},
        {"too big", {GU_PIECE_TOO_BIG, GU_PIECE_LAST}, {GUwidePieceWord(GU_PIECE_TOO_BIG), last},
         false},
        {"a triangle", {GU_PIECE_TRI, 2, 1, 0, GU_PIECE_END, GU_PIECE_LAST},
         {tri, 2, 1, 0, end, last}, true},
        {"a quadrilateral", {GU_PIECE_QUAD, 3, 2, 1, 0, GU_PIECE_END},
         {GUwidePieceWord(GU_PIECE_QUAD), 3, 2, 1, 0, end}, true},
        {"a fan", {GU_PIECE_POLY, 4, 3, 2, 1, 0}, {GUwidePieceWord(GU_PIECE_POLY), 4, 3, 2, 1, 0},
         true},
        {"indices alone", {7, 8, 9}, {GU_PIECE_TRI, GU_PIECE_QUAD, GU_PIECE_POLY, 0x1FFFD}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GRhasPieceWords(c.narrow), c.pieces);
        EXPECT_EQ(GRhasPieceWords(c.wide), c.pieces);
    }
}
