#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_ProjectParms.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A bicubic of one span over u 0 .. 2, v 0 .. 1 and, beside it in the same
// detail, polygons to project.
struct PpScene {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;
    std::unique_ptr<GU_SplineSurface> utility;

    PpScene()
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
            return;
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++)
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        const float ku[] = {0, 0, 0, 0, 2, 2, 2, 2}, kv[] = {0, 0, 0, 0, 1, 1, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(ku, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(kv, 8, 4));
        utility.reset(new GU_SplineSurface(mesh));
    }
    GEO_PrimPoly *polygon(const std::vector<UT_Vector3> &pts)
    {
        GEO_PrimPoly *p = GU_PrimPoly::build(&detail, int(pts.size()), 0, 1);
        for (size_t i = 0; i < pts.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
        return p;
    }
    unsigned profileCount() const
    {
        return mesh->hasProfiles() ? mesh->getProfiles()->numProfileCurves() : 0;
    }
    UT_Vector3 profilePoint(unsigned prim, unsigned i) const
    {
        const GD_Primitive *p = mesh->getProfiles()->primitive(prim);
        return static_cast<const GD_Face *>(p)->getPoint(i)->pos();
    }
};

} // namespace

// Parametric projection: the face's coordinates read as u and v, mapped
// into the range of the domain when asked (its box onto the range), taken
// as they are otherwise.
TEST(GU_ProfileProjectTest, ParametricProjectionMapsTheFaceIntoTheRange)
{
    const std::vector<UT_Vector3> tri = {{2, 1, 5}, {4, 1, 6}, {3, 3, 7}};
    struct Case {
        const char *name;
        int useRange, uFrom, vFrom;
        float range[4];
        std::vector<UT_Vector3> want;  // (u, v) of the three profile points
    } cases[] = {
        // Box x 2 .. 4 onto u 0.25 .. 0.75 of 0 .. 2; y 1 .. 3 onto v 0 .. 0.5.
        {"ranged", 1, 1, 2, {0.25f, 0.75f, 0, 0.5f}, {{0.5f, 0, 0}, {1.5f, 0, 0}, {1, 0.5f, 0}}},
        {"ranged, z as u", 1, 4, 1, {0, 1, 0, 1}, {{0, 0, 0}, {1, 1, 0}, {2, 0.5f, 0}}},
        {"as they are", 0, 1, 2, {0, 1, 0, 1}, {{2, 1, 0}, {4, 1, 0}, {3, 3, 0}}},
        {"as they are, z and x", 0, 4, 1, {0, 1, 0, 1}, {{5, 2, 0}, {6, 4, 0}, {7, 3, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PpScene s;
        ASSERT_TRUE(s.utility);
        GEO_PrimPoly *face = s.polygon(tri);
        GU_ProjectParms p;
        p.useRange = c.useRange;
        p.uFrom = c.uFrom;
        p.vFrom = c.vFrom;
        for (int k = 0; k < 4; k++)
            p.range[k] = c.range[k];
        ASSERT_EQ(s.utility->projectFace(face, p), 0);
        ASSERT_EQ(s.profileCount(), 1u);
        for (unsigned i = 0; i < 3; i++) {
            UT_Vector3 q = s.profilePoint(0, i);
            EXPECT_NEAR(q.x(), c.want[i].x(), 1e-5) << i;
            EXPECT_NEAR(q.y(), c.want[i].y(), 1e-5) << i;
        }
    }
}

// A group shares one box; casting along a vector or by minimum distance
// waits for the ray tree and makes nothing.
TEST(GU_ProfileProjectTest, GroupsShareABoxAndCastingWaits)
{
    PpScene s;
    ASSERT_TRUE(s.utility);
    GEO_PrimPoly *a = s.polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GEO_PrimPoly *b = s.polygon({{3, 3, 0}, {4, 3, 0}, {4, 4, 0}});
    auto *g = static_cast<GB_PrimitiveGroup *>(s.detail.primitiveGroups().newGroup("pair"));
    ASSERT_TRUE(g);
    g->add(a);
    g->add(b);
    GU_ProjectParms p;
    ASSERT_EQ(s.utility->projectFaceGroup(g, p, nullptr), 0);
    ASSERT_EQ(s.profileCount(), 2u);
    // The box 0 .. 4 x 0 .. 4 fills the domain 0 .. 2 x 0 .. 1.
    EXPECT_NEAR(s.profilePoint(0, 1).x(), 0.5f, 1e-5);
    EXPECT_NEAR(s.profilePoint(1, 2).x(), 2.0f, 1e-5);
    EXPECT_NEAR(s.profilePoint(1, 2).y(), 1.0f, 1e-5);

    for (int side : {GU_PROJECT_NEAREST, GU_PROJECT_FARTHEST, GU_PROJECT_MINIMUM_DISTANCE}) {
        SCOPED_TRACE(side);
        GU_ProjectParms cast;
        cast.method = GU_PROJECT_ALONG_VECTOR;
        cast.side = side;
        EXPECT_EQ(s.utility->projectFace(a, cast), -1);
        EXPECT_EQ(s.utility->projectFaceGroup(g, cast, nullptr), -1);
        EXPECT_EQ(s.profileCount(), 2u);
    }
}
