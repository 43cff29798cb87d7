// The grid operator's warm cooks of a polygon grid whose size moves with
// the frame allocate nothing, and every frame is still the whole grid: the
// points row by row where the size puts them, and each quad through its
// four corners in order. The stash hands the points back last-first, so
// every recook gives each quad other point objects than the cook before.
#include <cmath>

#include "geo/GEO_Face.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopWarmAllocs.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_GridAllocTest = soptest::SopFixture;

TEST_F(SOP_GridAllocTest, WarmFramesOfAMovingPolygonGridAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    const int rows = 6, cols = 5;
    SOP_Node *n = make("grid");
    n->setInt("type", 0, 0, 0);     // polygons
    n->setInt("surftype", 4, 0, 0); // quads
    n->setInt("texture", 0, 0, 0);  // off
    n->setInt("rows", rows, 0, 0);
    n->setInt("cols", cols, 0, 0);
    ASSERT_TRUE(sopgentest::setExpression(n, "size", 0, "2+sin($T*90)"));
    ASSERT_TRUE(sopgentest::setExpression(n, "size", 1, "3-sin($T*90)"));
    int frame = 0;
    const long counted = soptest::warmCookAllocations(n, 8, [&](GU_Detail *d) {
        ASSERT_NE(d, nullptr) << errors(n);
        SCOPED_TRACE("frame " + std::to_string(frame));
        const double s = std::sin(frame / 24.0 * 90 * M_PI / 180);
        const double w = 2 + s, h = 3 - s;
        ASSERT_EQ(d->numPoints(), unsigned(rows * cols));
        ASSERT_EQ(d->numPrimitives(), unsigned((rows - 1) * (cols - 1)));
        // In the XY plane about the origin: column c at -w/2 + c w/(cols-1),
        // row r at -h/2 + r h/(rows-1).
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                const GEO_Point *p = d->point(unsigned(r * cols + c));
                ASSERT_EQ(p->getNum(), r * cols + c);
                EXPECT_NEAR(p->getPos().x(), -w / 2 + c * w / (cols - 1), 1e-5) << r << "," << c;
                EXPECT_NEAR(p->getPos().y(), -h / 2 + r * h / (rows - 1), 1e-5) << r << "," << c;
                EXPECT_EQ(p->getPos().z(), 0.0f);
            }
        for (int r = 0; r + 1 < rows; r++)
            for (int c = 0; c + 1 < cols; c++) {
                const GEO_Primitive *q = d->primitive(unsigned(r * (cols - 1) + c));
                ASSERT_EQ(q->getVertexCount(), 4);
                EXPECT_TRUE(static_cast<const GEO_Face *>(q)->isClosed());
                const int a = r * cols + c;
                const int want[4] = {a, a + 1, a + 1 + cols, a + cols};
                for (int k = 0; k < 4; k++)
                    EXPECT_EQ(q->getVertex(unsigned(k)).getPt()->getNum(), want[k])
                        << "quad " << r << "," << c << " corner " << k;
            }
        frame++;
    });
    EXPECT_EQ(counted, 0);
}

} // namespace
