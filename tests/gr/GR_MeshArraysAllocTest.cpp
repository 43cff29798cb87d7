// A large mesh whose cook wrote only its points, drawn frame after frame:
// once warm, a draw asks the heap for nothing, takes the points' values
// again into the arrays it keeps (the strips as they were) and hands them
// on with the moved positions and normals.
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Install.h"
#include "gr/GR_MeshArrays.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "render/RE_VertexSink.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const unsigned theRows = 40, theCols = 45;

// The render calls of the drawing layer, keeping the arrays a draw hands
// on instead of sending them to GL.
class Catching : public GR_Render {
public:
    using GR_Render::GR_Render;
    int canDrawArrays() const override { return 1; }
    void drawTriangleStrips(const RE_StripArrays &a) override
    {
        caught = a;
        draws++;
    }
    RE_StripArrays caught;
    int draws = 0;
};

// A wavy open mesh, its points moved by phase, with point normals.
void wave(GU_Detail &gdp, GU_PrimMesh *&mesh, float phase)
{
    if (!mesh)
        mesh = GU_PrimMesh::build(&gdp, int(theRows), int(theCols), GEO_HULL_QUAD, 0, 0, 1);
    for (unsigned r = 0; r < theRows; r++)
        for (unsigned c = 0; c < theCols; c++)
            (*mesh)(r, c).getPt()->setPos(UT_Vector4(
                0.05f * float(c), 0.05f * float(r),
                0.2f * std::sin(0.3f * float(c) + phase) * std::cos(0.2f * float(r)), 1));
    gdp.computeNormals(0, nullptr, nullptr);
}

using GR_MeshArraysAllocTest = kvtest::RenderContextTest;

TEST_F(GR_MeshArraysAllocTest, WarmDrawsOfMovedPointsAskForNothingAndHandOnTheNewValues)
{
#ifdef KV_NO_MALLOC_COUNT
    const bool counts = false;
#else
    const bool counts = true;
#endif
    GRresetState();
    GU_Detail gdp;
    GU_PrimMesh *mesh = nullptr;
    wave(gdp, mesh, 0);
    GR_DetailRender dr;
    Catching r(theRender);
    GR_DisplayOption dopt;
    const int normals = gdp.findAttribute("N", 12, GB_ATTRIB_VECTOR, GEO_POINT_DICT);
    ASSERT_GE(normals, 0);
    for (int frame = 0; frame < 6; frame++) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        if (frame > 0) {
            gdp.bumpCookCount();
            wave(gdp, mesh, 0.4f * float(frame));
            gdp.noteWritten(GU_Detail::GU_WROTE_POINTS);
        }
        const int before = r.draws;
        // A frame of the view: the draw, then the release of the materials
        // it applied.
        const long calls = kvtest::threadHeapCalls([&] {
            dr.drawShaded(&gdp, &r, 1.0f, nullptr, &dopt, 0.0f, nullptr, 1,
                          GRreadHighlight(&gdp));
            theRender->releaseAppliedMaterials();
        });
        ASSERT_EQ(r.draws, before + 1) << "the mesh went vertex by vertex";
        EXPECT_EQ(dr.meshArrays().lastTake(), frame == 0 ? 0 : 1);
        if (counts && frame >= 2) {
            EXPECT_EQ(calls, 0) << "a warm draw asked the heap";
        }

        // The strips of each column band c: rows pairs (r, c + 1), (r, c),
        // vertex (r, c) numbered c * rows + r.
        const RE_StripArrays &a = r.caught;
        ASSERT_EQ(a.strips, int(theCols - 1));
        for (int s = 0; s < a.strips; s++)
            ASSERT_EQ(a.counts[s], 2 * theRows) << "strip " << s;
        const unsigned firstFour[4] = {theRows, 0, theRows + 1, 1};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(a.indices[i], firstFour[i]) << "index " << i;
        // Each vertex holds its point's position and normal now.
        int pos = -1, normal = -1, at = 0;
        for (int i = 0; i < a.opCount; i++) {
            if (a.ops[i] == RE_StripArrays::VERTEX3)
                pos = at;
            if (a.ops[i] == RE_StripArrays::NORMAL3)
                normal = at;
            at += a.ops[i] == RE_StripArrays::COLOR4 ? 4 : 3;
        }
        ASSERT_EQ(at, a.floats);
        ASSERT_GE(pos, 0);
        ASSERT_GE(normal, 0);
        for (unsigned row = 0; row < theRows; row++)
            for (unsigned c = 0; c < theCols; c++) {
                const GEO_Point *pt = (*mesh)(row, c).getPt();
                const float *v = a.values + (size_t(c) * theRows + row) * size_t(a.floats);
                const float *n = pt->getData().floatAt(normals);
                for (int k = 0; k < 3; k++) {
                    ASSERT_EQ(v[pos + k], pt->getPos()(k)) << "row " << row << " column " << c;
                    ASSERT_EQ(v[normal + k], n[k]) << "row " << row << " column " << c;
                }
            }
    }
}

} // namespace
