// Selection overlays: edges and breakpoints only, restrict bit 0, one line
// and glyph per edge, the depth function and lighting restored; the
// drawing entry points draw them after the point decorations.
#include "gr/GR_Overlay.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gu/GU_PrimBezierCurve.h"
#include "gu/select/GU_BreakpointSelection.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_PointSelection.h"
#include "tests/gr/GR_DrawFixture.h"

namespace {

class GR_OverlayTest : public grtest::DrawTest {
protected:
    void SetUp() override
    {
        grtest::DrawTest::SetUp();
        if (IsSkipped())
            return;
        triangles(gdp, 2);
        edges = new GU_EdgeSelection(&gdp, "edges");
        gdp.setSelection(std::unique_ptr<GU_Selection>(edges));
        for (int k = 0; k < 3; k++)
            edges->select(GEO_Edge(gdp.point(unsigned(k)), gdp.point(unsigned(k + 1))), 1);
        dopt.wordA |= 3u;
    }
    GU_Detail gdp;
    GU_EdgeSelection *edges = nullptr;
};

TEST_F(GR_OverlayTest, EdgesGiveOneLineAndGlyphEach)
{
    GRdrawSelectionOverlay(edges, rec.get(), &dopt);
    EXPECT_EQ(rec->count("begin line"), 3);
    // Each glyph at its edge's first point, in the 8-point symbol font:
    // the edges 0-1, 1-2 and 2-3 start at (0,0), (1,0) and (0,1).
    const std::string colour = rgbOf(GR_SELECTED_PRIM);
    std::vector<std::string> glyphs = rec->matching("char 1 ");
    std::sort(glyphs.begin(), glyphs.end());
    EXPECT_EQ(glyphs, (std::vector<std::string>{"char 1 @0,0,0 " + colour + " font Symbol 8",
                                                "char 1 @0,1,0 " + colour + " font Symbol 8",
                                                "char 1 @1,0,0 " + colour + " font Symbol 8"}));
    EXPECT_EQ(rec->count("pushLineWidth 1.5"), 1);
    EXPECT_EQ(rec->count("setColor " + rgbOf(GR_SELECTED_PRIM).substr(4)), 1);
    // "Non-selected" and other kinds: nothing.
    rec->calls.clear();
    dopt.wordA &= ~1u;
    GRdrawSelectionOverlay(edges, rec.get(), &dopt);
    GRdrawSelectionOverlayShaded(edges, rec.get(), &dopt);
    dopt.wordA |= 1u;
    GU_PointSelection points(&gdp, "pts", 1, "pts");
    GRdrawSelectionOverlay(&points, rec.get(), &dopt);
    // The filled pass leaves lighting and depth alone for other kinds.
    GRdrawSelectionOverlayShaded(&points, rec.get(), &dopt);
    EXPECT_TRUE(rec->calls.empty());
    expectBalanced();
}

TEST_F(GR_OverlayTest, BreakpointsGiveAGlyphWhereTheCurveIsAtEach)
{
    // A cubic Bezier curve of 7 vertices: its spans join at vertices 0, 3
    // and 6, where the curve passes through the vertex.
    GU_Detail curves;
    GEO_Primitive *curve = GU_PrimBezierCurve::build(&curves, 7, 4, 0, 1);
    for (int i = 0; i < 7; i++)
        curve->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), float(i * i), 1, 1));
    GU_BreakpointSelection *bps = new GU_BreakpointSelection(&curves, "bps");
    curves.setSelection(std::unique_ptr<GU_Selection>(bps));
    bps->select(GEO_Breakpoint(curve, 1, -1), 0);
    bps->select(GEO_Breakpoint(curve, 2, -1), 0);
    GRdrawSelectionOverlay(bps, rec.get(), &dopt);
    const std::string colour = rgbOf(GR_SELECTED_PRIM);
    std::vector<std::string> glyphs = rec->matching("char 8 ");
    std::sort(glyphs.begin(), glyphs.end());
    EXPECT_EQ(glyphs, (std::vector<std::string>{"char 8 @3,9,1 " + colour + " font Symbol 3",
                                                "char 8 @6,36,1 " + colour + " font Symbol 3"}));
    EXPECT_EQ(rec->count("begin line"), 0);
    // Drawn unlit over filled surfaces, the depth test less-or-equal.
    rec->calls.clear();
    GRdrawSelectionOverlayShaded(bps, rec.get(), &dopt);
    EXPECT_EQ(rec->count("char 8 "), 2);
    EXPECT_EQ(rec->count("setDepthFunc 3"), 1);
    expectBalanced();
}

TEST_F(GR_OverlayTest, FilledOverlayRestoresDepthWhateverItWas)
{
    for (int depth : {1, 4, 7}) {
        SCOPED_TRACE(depth);
        rec->setDepthFunc(depth);
        rec->calls.clear();
        GRdrawSelectionOverlayShaded(edges, rec.get(), &dopt);
        EXPECT_EQ(rec->calls.front(), "lighting 0");
        EXPECT_EQ(rec->count("setDepthFunc 3"), 1);
        EXPECT_EQ(rec->depthFunc, depth);
        EXPECT_EQ(rec->lightingOff, 0);
    }
    rec->setDepthFunc(1);
}

TEST_F(GR_OverlayTest, EntryPointsDrawTheOverlayLast)
{
    GR_DetailRender dr;
    dopt.setDecoration(GR_A_POINT_MARKERS, 3);
    dr.drawWire(&gdp, rec.get(), 1.0f, &dopt, 0, 1, GRreadHighlight(&gdp));
    ASSERT_EQ(rec->count("char 1 "), 3);
    // After the markers (glyph 10).
    size_t lastMarker = 0, firstEdge = rec->calls.size();
    for (size_t i = 0; i < rec->calls.size(); i++) {
        if (rec->calls[i].compare(0, 8, "char 10 ") == 0)
            lastMarker = i;
        if (rec->calls[i].compare(0, 7, "char 1 ") == 0 && i < firstEdge)
            firstEdge = i;
    }
    EXPECT_LT(lastMarker, firstEdge);
    rec->calls.clear();
    dr.drawShaded(&gdp, rec.get(), 1.0f, nullptr, &dopt, 0, nullptr, 1, GRreadHighlight(&gdp));
    EXPECT_EQ(rec->count("char 1 "), 3);
    expectBalanced();
}

} // namespace
