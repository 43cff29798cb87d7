// Clicks through GL selection under the tests' X server: the hit records
// of a mesh edge and a tube handle are those the geometry predicts (the
// primitive under the click box in the 2-D camera), and a large mesh
// leaves out what cannot reach the box without losing a record.
#include "geo/GEO_TransformPrim.h"
#include "gr/GR_PickCache.h"
#include "gu/GU_PrimMesh.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/support/KvTestSupport.h"

#include <GL/gl.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

const int theWords = 1024;

class GR_PickSelectTest : public grtest::DrawTest {
protected:
    // The records (names only) of a 3 x 3 pixel click at (x, y).
    // The drawing goes through the recording render when one is given.
    std::vector<std::vector<unsigned>> click(int x, int y, int shadedView = 0,
                                             GR_Render *through = nullptr,
                                             GR_PickCache *cache = nullptr)
    {
        theRender->applyViewport(0, 99, 0, 99);
        theRender->beginPick(nullptr, theWords, short(x - 1), short(y - 1), 3, 3);
        theRender->ortho2D(0, 100, 0, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (through)
            dr.pick(&gdp, through, 1.0f, &dopt, shadedView, GR_Highlight(), cache);
        else
            dr.pick(&gdp, theRender, 1.0f, &dopt, shadedView, cache);
        std::vector<unsigned> out(theWords);
        const int hits = theRender->endPickRecords(out.data(), theWords);
        std::vector<std::vector<unsigned>> records;
        size_t at = 0;
        for (int h = 0; h < hits; h++) {
            const unsigned n = out[at];
            records.emplace_back(out.begin() + long(at + 3), out.begin() + long(at + 3 + n));
            at += 3 + n;
        }
        return records;
    }
    GU_Detail gdp;
    GR_DetailRender dr;
};

TEST_F(GR_PickSelectTest, MeshEdgeAndTubeHandleRecords)
{
    // A 3 x 3 quadrilateral mesh over (10..90)^2: point (r, c) at
    // (10 + 40c, 10 + 40r).
    GU_PrimMesh *m = GU_PrimMesh::build(&gdp, 3, 3, 4, 0, 0, 1);
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 3; c++)
            (*m)(r, c).getPt()->setPos(UT_Vector4(10 + 40.0f * c, 10 + 40.0f * r, 0, 1));
    dopt.pickMask = GR_PICK_EDGES;
    // Midway along the row edge (1, 0)-(1, 1), away from every other edge.
    const std::vector<std::vector<unsigned>> edge = click(30, 50);
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(edge[0], (std::vector<unsigned>{4, unsigned(m->getNum()),
                                              unsigned((*m)(1, 0).getPt()->getNum()),
                                              unsigned((*m)(1, 1).getPt()->getNum())}));

    // A tube of radius 10 and height 20 about (50, 50): its bottom centre
    // at (50, 40), the bottom's z ends outside the depth range.
    gdp.clear();
    GEO_TransformPrim *tube = static_cast<GEO_TransformPrim *>(gdp.appendPrimitive(GEOPRIMTUBE));
    GEO_Point *centre = gdp.appendPoint();
    centre->setPos(UT_Vector4(50, 50, 0, 1));
    tube->getVertex(0).setPt(centre);
    tube->setAxes(UT_Vector3(10, 0, 0), UT_Vector3(0, 20, 0), UT_Vector3(0, 0, 10));
    dopt.pickMask = GR_PICK_HANDLE_POINTS;
    const std::vector<std::vector<unsigned>> bottom = click(50, 40);
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(bottom[0], (std::vector<unsigned>{2, unsigned(tube->getNum()), 9}));
    const std::vector<std::vector<unsigned>> top = click(50, 60);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], (std::vector<unsigned>{2, unsigned(tube->getNum()), 4}));
}

TEST_F(GR_PickSelectTest, LargeMeshPickSendsOnlyWhatCanReachTheClick)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // A sheared 40 x 40 triangle mesh over most of the picture.
    const int rows = 40, cols = 40;
    GU_PrimMesh *m = GU_PrimMesh::build(&gdp, rows, cols, 3, 0, 0, 1);
    std::ostringstream pts;
    pts.precision(9);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const float x = 2.13f + 2.31f * float(c) + 0.29f * float(r), y = 3.07f + 2.37f * float(r);
            (*m)(unsigned(r), unsigned(c)).getPt()->setPos(UT_Vector4(x, y, 0, 1));
            pts << x << " " << y << "\n";
        }
    struct Case {
        unsigned mask;
        int shadedView;
        int x, y;
    } cases[] = {{GR_PICK_EDGES, 0, 31, 47}, {GR_PICK_EDGES, 1, 70, 20},
                 {GR_PICK_PRIMS, 0, 31, 47}, {GR_PICK_PRIMS, 1, 70, 20},
                 {GR_PICK_PRIMS, 1, 99, 99}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " shaded " << c.shadedView
                                        << " at " << c.x << "," << c.y);
        kvtest::ScratchDir dir;
        {
            std::ofstream os(dir.file("mesh.txt"));
            os << rows << " " << cols << "\n"
               << c.x - 1 << " " << c.y - 1 << " " << c.x + 2 << " " << c.y + 2 << "\n"
               << pts.str();
        }
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gr/pick_ref.py' '" + dir.file("mesh.txt") + "'",
                                     &out),
                  0);
        std::set<std::pair<unsigned, unsigned>> wantEdges;
        int lines = 0, fill = 0;
        std::istringstream is(out);
        for (std::string word; is >> word;) {
            unsigned a = 0, b = 0;
            if (word == "edge" && is >> a >> b)
                wantEdges.insert({a, b});
            else if (word == "lines")
                is >> lines;
            else if (word == "fill")
                is >> fill;
        }
        dopt.pickMask = c.mask;
        rec->calls.clear();
        rec->vertexCount = 0;
        const std::vector<std::vector<unsigned>> records = click(c.x, c.y, c.shadedView, rec.get());
        if (c.mask == GR_PICK_EDGES) {
            std::set<std::pair<unsigned, unsigned>> got;
            for (const std::vector<unsigned> &rcd : records) {
                ASSERT_EQ(rcd.size(), 4u);
                EXPECT_EQ(rcd[0], 4u);
                got.insert({std::min(rcd[2], rcd[3]), std::max(rcd[2], rcd[3])});
            }
            EXPECT_FALSE(wantEdges.empty());
            EXPECT_EQ(got, wantEdges);
        } else {
            const int want = c.shadedView ? fill : lines;
            ASSERT_EQ(int(records.size()), want);
            if (want) {
                EXPECT_EQ(records[0], (std::vector<unsigned>{0x20, unsigned(m->getNum())}));
            }
        }
        // What lies wholly beside the click box was not sent.
        EXPECT_LT(rec->vertexCount, rows * cols / 10);
        expectBalanced();
        // A kept pick cache holds the mesh's block bounds from one click
        // to the next, and the clicks answer the same.
        GR_PickCache cache;
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(click(c.x, c.y, c.shadedView, rec.get(), &cache), records);
        // (Beside the mesh's bounds the tree leaves it out: no blocks.)
        EXPECT_EQ(cache.hullBlockBuilds(), records.empty() ? 0 : 1);
        EXPECT_EQ(rec->pickCache(), nullptr);
    }
}

} // namespace
