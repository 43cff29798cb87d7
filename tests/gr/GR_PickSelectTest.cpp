// Clicks through GL selection under the tests' X server: the hit records
// of a mesh edge and a tube handle are those the geometry predicts (the
// primitive under the click box in the 2-D camera).
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_PrimMesh.h"
#include "tests/gr/GR_DrawFixture.h"

#include <GL/gl.h>

namespace {

const int theWords = 1024;

class GR_PickSelectTest : public grtest::DrawTest {
protected:
    // The records (names only) of a 3 x 3 pixel click at (x, y).
    std::vector<std::vector<unsigned>> click(int x, int y)
    {
        theRender->applyViewport(0, 99, 0, 99);
        theRender->beginPick(nullptr, theWords, short(x - 1), short(y - 1), 3, 3);
        theRender->ortho2D(0, 100, 0, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        dr.pick(&gdp, theRender, 1.0f, &dopt, 0);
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

} // namespace
