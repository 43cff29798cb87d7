// The mesh builder and the mesh's conversion into polygons and meshes.

#include "gu/GU_PrimMesh.h"

#include <gtest/gtest.h>

#include <set>

#include "geo/GEO_Face.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "util/UT_Interrupt.h"

namespace {

int thePolls = 0;
int theStopAt = 0;
void
countPolls(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++thePolls == theStopAt)
        me->interrupt(0);
}

class GU_PrimMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        thePolls = 0;
        theStopAt = 0;
        UTgetInterrupt()->setEnabled(1, 0);
        UTgetInterrupt()->setCallback(countPolls);
    }
    void TearDown() override
    {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
    }
};

TEST_F(GU_PrimMeshTest, BuildPollsOnlyLargeGridsAndStaysComplete)
{
    GU_Detail d;
    GU_PrimMesh *small = GU_PrimMesh::build(&d, 49, 49, 4, 0, 0, 1);
    ASSERT_TRUE(small);
    EXPECT_EQ(thePolls, 0);
    EXPECT_EQ(d.numPoints(), 49u * 49u);

    GU_Detail e;
    ASSERT_TRUE(GU_PrimMesh::build(&e, 50, 2, 4, 1, 0, 1));
    EXPECT_EQ(thePolls, 1);   // after the first vertex; 100 vertices need no second poll
    EXPECT_EQ(e.numPoints(), 100u);

    // Stopped at the second poll (vertex 257): the rest share the last
    // point made, and every vertex has a point.
    thePolls = 0;
    theStopAt = 2;
    GU_Detail f;
    GU_PrimMesh *m = GU_PrimMesh::build(&f, 60, 60, 4, 0, 0, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(f.numPoints(), 257u);
    EXPECT_EQ((*m)(59, 59).getPt(), f.point(256));
    EXPECT_TRUE(m->isWrappedU() == 0 && m->isWrappedV() == 0);

    // Without points the vertices are left for the caller; a wrapped mesh
    // keeps its flags.
    GU_Detail g;
    GU_PrimMesh *w = GU_PrimMesh::build(&g, 3, 4, 2, 1, 1, 0);
    ASSERT_TRUE(w);
    EXPECT_EQ(g.numPoints(), 0u);
    EXPECT_EQ((*w)(2, 3).getPt(), nullptr);
    EXPECT_TRUE(w->isWrappedU() && w->isWrappedV());
    EXPECT_EQ(w->getConnectivity(), 2);

    // A grid past the bound makes nothing.
    GU_Detail h;
    EXPECT_EQ(GU_PrimMesh::build(&h, 1 << 16, 1 << 16, 4, 0, 0, 1), nullptr);
    EXPECT_EQ(h.numPrimitives(), 0u);
}

TEST_F(GU_PrimMeshTest, ConvertToPolygonsKeepsOrReplacesTheMesh)
{
    struct Case {
        int wrapU, wrapV, style;
        unsigned polys;
        int firstSides;
        bool firstOpen;
    } cases[] = {
        {0, 0, 0, 3, 4, true},   {1, 0, 0, 3, 4, false}, {0, 1, 1, 4, 3, false},
        {1, 1, 4, 12, 4, false}, {1, 0, 3, 16, 3, false}, {0, 0, 9, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("wrap " + std::to_string(c.wrapU) + std::to_string(c.wrapV) + " style " +
                     std::to_string(c.style));
        for (int replace : {0, 1}) {
            GU_Detail d;
            GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 4, 4, c.wrapU, c.wrapV, 1);
            ASSERT_TRUE(m);
            GU_ConvertParms parms;
            parms.toType = GEOPRIMPOLY;
            parms.surfaceType = c.style;
            GEO_Primitive *r = replace ? m->convert(parms, nullptr) : m->convertNew(parms);
            EXPECT_EQ(r != nullptr, c.polys > 0);
            int meshes = 0;
            unsigned polys = 0;
            for (unsigned i = 0; i < d.numPrimitives(); i++) {
                if (d.primitive(i)->getTypeId() == GEOPRIMMESH)
                    meshes++;
                else
                    polys++;
            }
            EXPECT_EQ(polys, c.polys);
            // convert replaces the mesh (it stays when nothing was made);
            // convertNew works on a copy, which goes afterwards.
            EXPECT_EQ(meshes, replace && c.polys ? 0 : 1);
            EXPECT_EQ(d.numPoints(), replace ? 12u : 24u);
            if (!r)
                continue;
            EXPECT_EQ(r->getVertexCount(), c.firstSides);
            EXPECT_EQ(!static_cast<GEO_Face *>(r)->isClosed(), c.firstOpen);
            // The polygons use the source's points with convert, new
            // ones with convertNew.
            std::set<const GEO_Point *> meshPoints;
            if (!replace)
                for (unsigned rr = 0; rr < 3; rr++)
                    for (unsigned cc = 0; cc < 4; cc++)
                        meshPoints.insert((*m)(rr, cc).getPt());
            for (unsigned i = 0; i < d.numPrimitives(); i++) {
                GEO_Primitive *p = d.primitive(i);
                if (p->getTypeId() != GEOPRIMPOLY)
                    continue;
                for (int v = 0; v < p->getVertexCount(); v++) {
                    EXPECT_EQ(meshPoints.count(p->getVertex(unsigned(v)).getPt()), 0u);
                }
            }
        }
    }
}

TEST_F(GU_PrimMeshTest, ConvertToMesh)
{
    GU_Detail d;
    GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 3, 4, 0, 0, 1);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMMESH;
    parms.surfaceType = 0;
    EXPECT_EQ(m->convert(parms, nullptr), m);
    EXPECT_EQ(m->getConnectivity(), 0);
    EXPECT_EQ(d.numPrimitives(), 1u);

    parms.surfaceType = 5;
    GEO_Primitive *copy = m->convertNew(parms);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, m);
    EXPECT_EQ(static_cast<GEO_Hull *>(copy)->getConnectivity(), 5);
    EXPECT_EQ(m->getConnectivity(), 0);
    EXPECT_EQ(d.numPoints(), 18u);

    // Spline surfaces are not made yet.
    parms.toType = GEOPRIMNURBSURF;
    EXPECT_EQ(m->convertNew(parms), nullptr);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

} // namespace
