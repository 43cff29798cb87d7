// The magnet: points and normals moved through metaballs against a numpy
// transcription (tests/sop/lattice_ref.py), colours from points, vertices
// or white, groups, and the conditions it reports (zero scale, no meta
// primitive, unequal point counts).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/deform/GU_Magnet.h"
#include "gu/GU_PrimMetaBall.h"
#include "tests/sop/LatticeRef.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Points along a slanted line through the ball and beyond it, with unit
// normals of assorted directions.
std::vector<UT_Vector3> magnetLine()
{
    std::vector<UT_Vector3> pts;
    for (int i = 0; i <= 24; i++) {
        // s runs from -1.3 to 1.3 in 24 steps of about 0.108. At i = 12 it is 0, giving the point
        // (0, 0.1, 0) deep in the field, while the last point, (1.3, 0.62, -0.39), is about 1.49
        // from the origin and so outside a unit ball.
        const float s = -1.3f + 2.6f * i / 24.0f;
        pts.emplace_back(s, 0.4f * s + 0.1f, -0.3f * s);
    }
    return pts;
}

// Clears the detail before filling it, so a second call replaces the points instead of adding to
// them; ReportedConditions relies on this to shorten its source. Without normals the index stays
// -1 and the attribute writes are skipped.
void magnetFill(GU_Detail &d, const std::vector<UT_Vector3> &pts, bool normals)
{
    d.clear();
    const int n = normals ? d.addNormalAttribute(GEO_POINT_DICT) : -1;
    for (size_t i = 0; i < pts.size(); i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1.0f));
        if (n >= 0) {
            float *v = p->getData().floatAt(n);
            // The angle advances by 0.7 per point while z stays at 0.8. Since 0.6 squared plus 0.8
            // squared is 1, each normal has unit length whatever the angle.
            const float a = float(i) * 0.7f;
            v[0] = std::cos(a) * 0.6f;
            v[1] = std::sin(a) * 0.6f;
            v[2] = 0.8f;
        }
    }
}

// Adds one metaball to the detail. The ASSERT inside this void helper returns from the helper
// alone, so after a failed build the calling test is marked failed but runs on.
void magnetBall(GU_Detail &d, UT_Vector3 centre, UT_Vector3 radii, float weight,
              const char *kernel)
{
    GU_MetaBallParms parms;
    parms.gdp = &d;
    parms.xform.identity();
    for (int i = 0; i < 3; i++)
        parms.xform(i, i) = radii(i);
    // The radii sit on the diagonal and the centre in the fourth row, as row vectors multiplied
    // from the left need it.
    parms.xform(3, 0) = centre.x();
    parms.xform(3, 1) = centre.y();
    parms.xform(3, 2) = centre.z();
    parms.weight = weight;
    ASSERT_NE(GU_PrimMetaBall::build(parms, kernel), nullptr);
}

std::string magnetMessages()
{
    UT_String s;
    UTgetErrorManager()->getErrorMessages(s);
    // The buffer can be null, and building a std::string from a null pointer is undefined, so that
    // case becomes an empty string.
    return s.buffer() ? s.buffer() : "";
}

// One row of the table drives both sides of the comparison: it is printed as text for the
// reference script and copied into GU_MagnetParms, where t, r, s and p become translate, rotate,
// scale and pivot.
struct MagnetCase {
    const char *name;
    float centre[3], radii[3], weight;
    const char *kernel;
    float t[3], r[3], s[3], p[3];
    bool normals;
};

// Works in two passes. The first writes all cases into one text so the script runs once; the
// second runs the magnet for each case and compares it with the result at the same index, so both
// passes must keep the table's order.
TEST(GU_MagnetTest, PointsAndNormalsMatchTheTranscription)
{
    const MagnetCase cases[] = {
        {"unit ball, t (1,0,0)", {0, 0, 0}, {1, 1, 1}, 2, "wyvill",
         {1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, false},
        {"stretched ball, scale about a pivot", {0.2f, 0.1f, 0}, {1.5f, 0.8f, 1.2f},
         1.5f, "wyvill", {0, 0.5f, 0}, {0, 0, 0}, {2, 1, 0.5f}, {0.1f, 0, 0.2f}, false},
        {"eased ball, turn about z, normals", {0, 0, 0}, {1.2f, 1.2f, 1.2f}, 3,
         "eased", {0, 0, 0}, {0, 0, 40}, {1, 1, 1}, {0, 0, 0}, true},
        {"turn about x and y, normals", {0.1f, 0, -0.1f}, {1, 1.3f, 1}, 2,
         "wyvill", {0.2f, 0, 0}, {25, -30, 0}, {1, 1, 1}, {0, 0, 0}, true},
    };
    std::ostringstream text;
    // Nine significant digits are enough to bring a float back exactly; the stream's default of
    // six would feed the script slightly different input.
    text.precision(9);
    for (const MagnetCase &c : cases) {
        text << "magnet";
        for (float v : c.centre)
            text << " " << v;
        for (float v : c.radii)
            text << " " << v;
        text << " " << c.weight << " " << c.kernel;
        for (const float *v : {c.t, c.r, c.s, c.p})
            text << " " << v[0] << " " << v[1] << " " << v[2];
        text << "\n";
        GU_Detail d;
        magnetFill(d, magnetLine(), c.normals);
        // Found only for cases that ask for normals. Their "pt" lines then carry six numbers
        // instead of three, and the rows compared below must have six as well.
        const int n = d.findNormalAttribute(GEO_POINT_DICT);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            text << "pt " << p.x() << " " << p.y() << " " << p.z();
            if (n >= 0)
                for (int k = 0; k < 3; k++)
                    text << " " << d.point(i)->getData().floatAt(n)[k];
            text << "\n";
        }
        text << "end\n";
    }
    const std::vector<latticeref::Result> refs = latticeref::run(text.str());
    // Stops here if the script gave too few results; with an empty list the loop below would not
    // run and the test would pass without comparing anything.
    ASSERT_EQ(refs.size(), sizeof(cases) / sizeof(cases[0]))
        << "reference script failed";
    for (size_t ci = 0; ci < refs.size(); ci++) {
        const MagnetCase &c = cases[ci];
        SCOPED_TRACE(c.name);
        GU_Detail src, out, mag;
        magnetFill(src, magnetLine(), c.normals);
        // Filled without normals even when the source has them, so finding the attribute
        // afterwards shows that magnet() brought it over from the source.
        magnetFill(out, magnetLine(), false);
        magnetBall(mag, UT_Vector3(c.centre[0], c.centre[1], c.centre[2]),
                 UT_Vector3(c.radii[0], c.radii[1], c.radii[2]), c.weight,
                 c.kernel);
        GU_MagnetParms parms;
        parms.source = &src;
        parms.magnet = &mag;
        parms.translate = UT_Vector3(c.t[0], c.t[1], c.t[2]);
        parms.rotate = UT_Vector3(c.r[0], c.r[1], c.r[2]);
        parms.scale = UT_Vector3(c.s[0], c.s[1], c.s[2]);
        parms.pivot = UT_Vector3(c.p[0], c.p[1], c.p[2]);
        parms.affectNormals = c.normals;
        UTgetErrorManager()->clearErrors();
        EXPECT_EQ(out.magnet(parms), 1);
        EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_NONE)
            << magnetMessages();
        const latticeref::Result &r = refs[ci];
        ASSERT_EQ(r.rows.size(), out.numPoints());
        const int n = out.findNormalAttribute(GEO_POINT_DICT);
        EXPECT_EQ(n >= 0, c.normals);
        int moved = 0;
        for (unsigned i = 0; i < out.numPoints(); i++) {
            const UT_Vector4 &p = out.point(i)->getPos();
            EXPECT_NEAR(p.x(), r.rows[i][0], 2e-5) << i;
            EXPECT_NEAR(p.y(), r.rows[i][1], 2e-5) << i;
            EXPECT_NEAR(p.z(), r.rows[i][2], 2e-5) << i;
            // The comparison is exact and adds at most 1 per point. The count must end strictly
            // between none and all, so neither a magnet that does nothing nor one that shifts the
            // whole line can pass.
            moved += p.x() != src.point(i)->getPos().x() ||
                     p.y() != src.point(i)->getPos().y();
            if (n >= 0) {
                ASSERT_EQ(r.rows[i].size(), 6u);
                const float *v = out.point(i)->getData().floatAt(n);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(v[k], r.rows[i][3 + k], 2e-4) << i;
            }
        }
        // Some points lie inside the field, others outside it.
        EXPECT_GT(moved, 0);
        EXPECT_LT(moved, int(out.numPoints()));
    }
}

// Colours: the source point's "Cd", else a vertex's, else white, plus the
// displacement, clamped to 0 .. 1.
TEST(GU_MagnetTest, ColoursAndGroups)
{
    GU_Detail mag;
    magnetBall(mag, UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 1), 2, "wyvill");
    GU_Detail src, out;
    magnetFill(src, {UT_Vector3(0.5f, 0, 0), UT_Vector3(0, 0.5f, 0), UT_Vector3(3, 0, 0)},
         false);
    // These start at the origin, so an x of 0.5 after the run shows that positions are taken from
    // the source even with affectPosition off.
    magnetFill(out, {UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0)}, false);
    // A vertex colour on a polygon of the first two points.
    const int vcd = src.addDiffuseAttribute(GEO_VERTEX_DICT);
    // The source has no point colour, so points 0 and 1 fall back to their vertex colour. Point 2
    // is on no primitive and ends up white.
    auto *poly = static_cast<GEO_PrimPoly *>(src.appendPrimitive(GEOPRIMPOLY));
    poly->appendVertex(src.point(0));
    poly->appendVertex(src.point(1));
    for (int v = 0; v < 2; v++) {
        float *c = poly->getVertex(unsigned(v)).getData().floatAt(vcd);
        c[0] = 0.2f;
        c[1] = 0.4f;
        c[2] = 0.6f;
    }
    GU_MagnetParms parms;
    parms.source = &src;
    parms.magnet = &mag;
    parms.translate = UT_Vector3(-0.1f, 0, 0);
    parms.affectColour = 1;
    parms.affectPosition = 0;
    UTgetErrorManager()->clearErrors();
    ASSERT_EQ(out.magnet(parms), 1);
    const int cd = out.findDiffuseAttribute(GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    // Density at r = 0.25: 2 (1 - 22/36 + 17/144 - 4/576).
    const float w = 2.0f * (1.0f - 22.0f / 36.0f + 17.0f / 144.0f - 4.0f / 576.0f);
    const float *c0 = out.point(0)->getData().floatAt(cd);
    // The 0.25 above is the squared distance of a point 0.5 from the centre. The bracket comes to
    // 0.5, so w is 1, the displacement is -0.1 in x, and red goes from 0.2 to 0.1. Green gets the
    // y displacement, which is 0.
    EXPECT_NEAR(c0[0], std::max(0.0f, 0.2f - 0.1f * w), 1e-5f);
    EXPECT_NEAR(c0[1], 0.4f, 1e-6f);
    const float *c2 = out.point(2)->getData().floatAt(cd);
    EXPECT_EQ(c2[0], 1.0f); // white, outside the field
    EXPECT_EQ(out.point(0)->getPos().x(), 0.5f); // positions not affected

    // A group of the deformed detail: point 1 only.
    GB_PointGroup *g = out.pointGroups().newGroup("g", 0);
    g->add(out.point(1));
    parms.affectPosition = 1;
    parms.pointGroup = g;
    ASSERT_EQ(out.magnet(parms), 1);
    EXPECT_EQ(out.point(0)->getPos().x(), 0.5f);
    // Source point 1 is also 0.5 from the centre, so the same w applies and x goes from 0 to -0.1.
    // Point 0, outside the group, keeps its source position.
    EXPECT_NEAR(out.point(1)->getPos().x(), -0.1f * w, 1e-5f);
}

TEST(GU_MagnetTest, ReportedConditions)
{
    // ran is the expected return value of magnet(), and family and code name the expected message;
    // an empty family with code 0 means no message at all. A run can return 1 and still report
    // something, as the cases without a usable metaball do.
    struct Case {
        const char *name;
        float scale[3];
        bool polygonsOnly, shortSource, emptyGroup;
        int ran;
        const char *family;
        int code;
    } cases[] = {
        {"scale all 0", {0, 0, 0}, false, false, false, 0, "GU", 8},
        {"scale (0, 0, 1) still runs", {0, 0, 1}, false, false, false, 1, "", 0},
        {"only polygons", {1, 1, 1}, true, false, false, 1, "GU", 43},
        {"empty magnet group", {1, 1, 1}, false, false, true, 1, "GU", 43},
        {"point counts differ", {1, 1, 1}, false, true, false, 0, "UT", 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail mag, src, out;
        if (c.polygonsOnly) {
            magnetFill(mag, {UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0)},
                 false);
            auto *poly = static_cast<GEO_PrimPoly *>(mag.appendPrimitive(GEOPRIMPOLY));
            for (unsigned i = 0; i < 3; i++)
                poly->appendVertex(mag.point(i));
        } else {
            magnetBall(mag, UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 1), 2, "wyvill");
        }
        magnetFill(src, {UT_Vector3(0.2f, 0, 0), UT_Vector3(0, 0.3f, 0)}, false);
        // The value 5 occurs nowhere in the source, so it marks an untouched detail: a refused run
        // must leave it, and a completed one must have replaced it.
        magnetFill(out, {UT_Vector3(5, 5, 5), UT_Vector3(5, 5, 5)}, false);
        if (c.shortSource)
            magnetFill(src, {UT_Vector3(0.2f, 0, 0)}, false);
        GU_MagnetParms parms;
        parms.source = &src;
        parms.magnet = &mag;
        parms.translate = UT_Vector3(0.5f, 0, 0);
        parms.scale = UT_Vector3(c.scale[0], c.scale[1], c.scale[2]);
        // An empty group selects no primitive, unlike the null group of the other cases, which
        // lets the ball act.
        if (c.emptyGroup)
            parms.magnetGroup = mag.primitiveGroups().newGroup("none", 0);
        UTgetErrorManager()->clearErrors();
        EXPECT_EQ(out.magnet(parms), c.ran);
        if (c.code || *c.family) {
            EXPECT_GE(UTgetErrorManager()->findError(c.family, c.code), 0)
                << magnetMessages();
        } else {
            EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_NONE)
                << magnetMessages();
        }
        // This branch has to come before the plain c.ran one, because these cases also return 1
        // but must not move anything.
        if (c.ran && (c.polygonsOnly || c.emptyGroup)) {
            // The copy of the source, unchanged.
            EXPECT_EQ(out.point(0)->getPos().x(), 0.2f);
            EXPECT_EQ(out.point(1)->getPos().y(), 0.3f);
        } else if (c.ran) {
            EXPECT_NE(out.point(0)->getPos().x(), 0.2f);
        } else {
            EXPECT_EQ(out.point(0)->getPos().x(), 5.0f);
        }
        // The error manager is shared by the whole process, so the messages provoked here are
        // removed before another test checks the severity.
        UTgetErrorManager()->clearErrors();
    }
}

} // namespace
