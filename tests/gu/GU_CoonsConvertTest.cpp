// Polygons converted to surfaces without trims: the boundary patch through a
// copy of the face cut into three (open) or four (closed) pieces, with the
// pieces gone afterwards and the face's corners on the patch's corners.
#include "GU_CurveFitSupport.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Eight points around a saddle: off every plane.
std::vector<UT_Vector4> coonsSaddle()
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 8; i++) {
        const float a = float(i) * float(M_PI) / 4.0f;
        pts.emplace_back(std::cos(a), std::sin(a), 0.5f * std::cos(2 * a), 1.0f);
    }
    return pts;
}

bool coonsNear(const UT_Vector4 &a, const UT_Vector4 &b)
{
    return gufit::dist3(a, b) < 1e-4f;
}

// Distance from p to the polyline through line.
float coonsToLine(const UT_Vector4 &p, const std::vector<UT_Vector4> &line)
{
    float best = 1e30f;
    for (size_t i = 0; i + 1 < line.size(); i++) {
        const UT_Vector4 &a = line[i], &b = line[i + 1];
        const float ex = b.x() - a.x(), ey = b.y() - a.y(), ez = b.z() - a.z();
        const float len2 = ex * ex + ey * ey + ez * ez;
        float t = len2 > 0 ? ((p.x() - a.x()) * ex + (p.y() - a.y()) * ey +
                              (p.z() - a.z()) * ez) / len2
                           : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        best = std::min(best, gufit::dist3(p, UT_Vector4(a.x() + t * ex, a.y() + t * ey,
                                                         a.z() + t * ez, 1)));
    }
    return best;
}

} // namespace

TEST(GU_CoonsConvertTest, FacesBecomeBoundaryPatches)
{
    struct Case {
        const char *name;
        bool curve;
        int closed;
        unsigned toType;
        std::vector<int> corners;  // face vertices expected at the patch corners
        std::vector<float> cuts;   // or the curve's points at these fractions
    };
    const Case cases[] = {
        {"closed polygon to NURB", false, 1, GEOPRIMNURBSURF, {0, 2, 4, 6}, {}},
        {"closed polygon to mesh", false, 1, GEOPRIMMESH, {0, 2, 4, 6}, {}},
        {"open polygon to NURB", false, 0, GEOPRIMNURBSURF, {0, 7}, {}},
        {"closed NURB curve to NURB", true, 1, GEOPRIMNURBSURF, {}, {0, 0.25f, 0.5f, 0.75f}},
        {"open NURB curve to NURB", true, 0, GEOPRIMNURBSURF, {}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        const std::vector<UT_Vector4> pts = coonsSaddle();
        GEO_Primitive *face = nullptr;
        if (c.curve) {
            GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&d, 8, 4, c.closed, 1, 1);
            ASSERT_NE(curve, nullptr);
            for (int i = 0; i < 8; i++)
                curve->getVertex(unsigned(i)).getPt()->setPos(pts[size_t(i)]);
            face = curve;
        } else {
            GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 8, !c.closed, 1);
            for (int i = 0; i < 8; i++)
                poly->getVertex(unsigned(i)).getPt()->setPos(pts[size_t(i)]);
            face = poly;
        }
        // The face traced densely, and the points the patch corners take.
        std::vector<UT_Vector4> trace, corners;
        for (int k = 0; k <= 4000; k++) {
            UT_Vector4 p;
            face->evaluate(p, float(k) / 4000.0f, 0.0f, 0, 0);
            trace.push_back(p);
        }
        for (int v : c.corners)
            corners.push_back(pts[size_t(v)]);
        for (float t : c.cuts) {
            UT_Vector4 p;
            face->evaluate(p, t, 0.0f, 0, 0);
            corners.push_back(p);
        }
        GU_ConvertParms parms;
        parms.toType = int(c.toType);
        d.convert(parms);
        // Only the patch is left: the face and the cut pieces are gone.
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *out = d.primitive(0);
        EXPECT_EQ(out->getTypeId(), c.toType);
        const auto *hull = dynamic_cast<const GEO_Hull *>(out);
        ASSERT_NE(hull, nullptr);
        EXPECT_GE(hull->getNumRows(), 2u);
        EXPECT_GE(hull->getNumCols(), 2u);
        // The patch ends where its boundary pieces meet.
        const unsigned r = hull->getNumRows() - 1, k = hull->getNumCols() - 1;
        const UT_Vector4 corner[4] = {(*hull)(0, 0).getPos(), (*hull)(0, k).getPos(),
                                      (*hull)(r, 0).getPos(), (*hull)(r, k).getPos()};
        for (size_t v = 0; v < corners.size(); v++) {
            bool found = false;
            for (const UT_Vector4 &p : corner)
                found = found || coonsNear(p, corners[v]);
            EXPECT_TRUE(found) << "corner " << v;
        }
        // A closed curve (or polygon kept as a mesh) bounds the whole patch:
        // every edge runs along it. An open face leaves its fourth side to
        // a placed copy.
        const bool traced = c.closed && (c.curve || c.toType == GEOPRIMMESH);
        for (int k = 0; k <= 50 && traced; k++) {
            const float t = float(k) / 50.0f;
            const float uv[4][2] = {{t, 0}, {t, 1}, {0, t}, {1, t}};
            for (const auto &e : uv) {
                UT_Vector4 p;
                ASSERT_GE(out->evaluate(p, e[0], e[1], 0, 0), 0);
                EXPECT_LT(coonsToLine(p, trace), 2e-4f) << "edge at " << e[0] << "," << e[1];
            }
        }

        for (const UT_Vector4 &p : corner)
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
    }
}

// The patch works in a group of its own: a group of the detail that bears
// the working group's name (a file or a Group operator may name groups
// anything) neither blocks the patch nor is emptied, taken or destroyed.
TEST(GU_CoonsConvertTest, AGroupOfTheWorkingNameIsLeftAlone)
{
    struct Case {
        const char *name;
        bool curve;
        const char *group;  // the working group's name for that face
    } cases[] = {
        {"polygon", false, "__gu_nurb_cuts__"},
        {"NURB curve", true, "__gu_surf_cuts__"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        const std::vector<UT_Vector4> pts = coonsSaddle();
        GEO_Primitive *face = nullptr;
        if (c.curve) {
            GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&d, 8, 4, 1, 1, 1);
            ASSERT_NE(curve, nullptr);
            for (int i = 0; i < 8; i++)
                curve->getVertex(unsigned(i)).getPt()->setPos(pts[size_t(i)]);
            face = curve;
        } else {
            GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 8, 0, 1);
            for (int i = 0; i < 8; i++)
                poly->getVertex(unsigned(i)).getPt()->setPos(pts[size_t(i)]);
            face = poly;
        }
        GB_PrimitiveGroup *user = d.primitiveGroups().newGroup(c.group, 0);
        user->add(face);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMNURBSURF;
        GEO_Primitive *patch = GUprimitive(face)->convertNew(parms);
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->getTypeId(), unsigned(GEOPRIMNURBSURF));
        // The face and the patch only; the user's group still holds the face.
        EXPECT_EQ(d.numPrimitives(), 2u);
        ASSERT_EQ(d.primitiveGroups().find(c.group), user);
        EXPECT_FALSE(user->isInternal());
        EXPECT_EQ(user->entries(), 1);
        EXPECT_TRUE(user->contains(face));
        EXPECT_EQ(GB_GroupList::following(d.primitiveGroups().head()), nullptr);
    }
}
