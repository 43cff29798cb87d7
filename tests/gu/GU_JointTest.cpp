// Joint: the circles between two circles, straight and along the Bezier
// path (every circle against tests/gu/joint_ref.py), divisions 0, the
// quarter-turn twist, the kept end circles and interruption.
#include "gu/spline/GU_Joint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

// A circle centred at c whose frame rows are x, y and their cross product.
GEO_PrimCircle *jtCircle(GU_Detail &d, const UT_Vector3 &c, const UT_Vector3 &x,
                         const UT_Vector3 &y)
{
    // The lengths of x and y become the circle's two radii, since neither row is normalized before
    // it goes into the transform.
    GU_CircleParms p;
    p.detail = &d;
    UT_Vector3 z;
    // The sign of y decides which way the circle faces: x (1,0,0) with y (0,1,0) gives z (0,0,1),
    // while y (0,-1,0) gives (0,0,-1). The orientation cases below build their circles facing away
    // through this.
    z.cross(x, y);
    // Vectors are rows here, so the centre goes into the last row. Writing the frame as columns
    // would transpose the rotation and lose the translation.
    p.transform = UT_Matrix4(x.x(), x.y(), x.z(), 0, y.x(), y.y(), y.z(), 0, z.x(), z.y(), z.z(),
                             0, c.x(), c.y(), c.z(), 1);
    return static_cast<GEO_PrimCircle *>(GU_PrimCircle::build(p, GEOPRIMCIRCLE));
}

UT_Vector3 jtCentre(const GEO_Primitive *p)
{
    // Vertex 0 stands at the circle's centre. Its w is dropped, not divided out, so a circle of
    // weight 3 still reports the x, y and z stored on its point.
    const UT_Vector4 &q = p->getVertex(0).getPos();
    return UT_Vector3(q.x(), q.y(), q.z());
}

std::vector<GEO_PrimCircle *> jtMade(GU_Detail &d, unsigned first)
{
    // The result depends on joint appending its circles after the existing primitives. Pass the
    // primitive count taken before the call; from that index on, the unchecked cast needs circles
    // and nothing else.
    std::vector<GEO_PrimCircle *> out;
    for (unsigned i = first; i < d.numPrimitives(); i++)
        out.push_back(static_cast<GEO_PrimCircle *>(d.primitive(i)));
    return out;
}

} // namespace

TEST(GU_JointTest, DivisionsAndKeptEnds)
{
    // The expected count is the divisions, taken as 0 when negative, plus one for each kept end: 3
    // + 0 + 1 = 4, and -4 with the first end kept gives 0 + 1 = 1.
    struct Case {
        const char *name;
        int divs, keepFirst, keepLast;
        unsigned made;
    } cases[] = {
        {"divs 0 keeps both ends only", 0, 1, 1, 2},
        {"divs 0 without ends makes nothing", 0, 0, 0, 0},
        {"three between, last kept", 3, 0, 1, 4},
        {"negative divisions make none", -4, 1, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GU_JointParms p;
        // The two inputs are built first and take primitive numbers 0 and 1. The first circle that
        // joint makes is therefore number 2, which the checks below rely on.
        p.circle0 = jtCircle(d, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        p.circle1 = jtCircle(d, UT_Vector3(0, 0, 3), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        p.divs = k.divs;
        p.keepFirst = k.keepFirst;
        p.keepLast = k.keepLast;
        d.joint(p);
        EXPECT_EQ(d.numPrimitives() - 2, k.made);
        // A kept first circle comes before the in-between ones, so primitive 2 must stand at
        // circle0's z of 0. Without a made circle, index 2 would be out of range.
        if (k.keepFirst && k.made) {
            EXPECT_EQ(jtCentre(d.primitive(2)).z(), 0.0f);
        }
    }
}

TEST(GU_JointTest, StraightSlideLerpsCentresAndFrames)
{
    GU_Detail d;
    GU_JointParms p;
    p.circle0 = jtCircle(d, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
    p.circle1 = jtCircle(d, UT_Vector3(4, 0, 0), UT_Vector3(3, 0, 0), UT_Vector3(0, 3, 0));
    // With the smooth path off, centres and frame rows are blended linearly, so the expected
    // values need no Bezier evaluation.
    p.smoothPath = 0;
    p.divs = 3;
    p.keepFirst = p.keepLast = 0;
    d.joint(p);
    std::vector<GEO_PrimCircle *> made = jtMade(d, 2);
    // This is an assertion, not an expectation, because the loop below indexes three circles.
    ASSERT_EQ(made.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Three divisions cut the way into four parts, and t skips both ends: 0.25, 0.5 and 0.75.
        // The centres then lie at x 1, 2 and 3, and the x radii are 1.5, 2 and 2.5.
        float t = float(i + 1) / 4;
        EXPECT_NEAR(jtCentre(made[size_t(i)]).x(), 4 * t, 1e-6);
        EXPECT_NEAR(made[size_t(i)]->getXAxis().x(), 1 + 2 * t, 1e-6);
    }
}

// Every circle made (kept ends included) against tests/gu/joint_ref.py, a
// transcription of the joint's steps: centre, w and both axes, so that the
// carried frame, the twist onto the second circle's x axis, the offsets and
// the orientation flips are all checked, not only the radii.
TEST(GU_JointTest, CirclesMatchTheTranscription)
{
    // The square root of one half: rows such as (0, s, s) have unit length, so those cases turn
    // the frame without changing the radii.
    const float s = 0.70710678f;
    struct Case {
        const char *name;
        UT_Vector3 c1, x1, y1;
        float w0, w1;
        float scale0, scale1, offset0, offset1;
        int orient, smoothPath, smoothTwist, majorAxes, minTwist, divs;
    } cases[] = {
        {"coaxial, radii eased", UT_Vector3(0, 0, 3), UT_Vector3(2, 0, 0), UT_Vector3(0, 0.5f, 0),
         1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 5},
        {"elbow, scaled tangents", UT_Vector3(3, 0, 3), UT_Vector3(0, 0, 1), UT_Vector3(0, 1, 0),
         1, 1, 1.5f, 1.5f, 0, 0, 1, 1, 1, 0, 1, 5},
        {"elbow twisted an eighth, offsets, weights", UT_Vector3(3, 1, 3),
         UT_Vector3(0, s, s), UT_Vector3(0, s, -s), 1, 3, 1, 0.5f, 0.25f, -0.5f, 1, 1, 1, 0, 1, 4},
        {"three-eighths twist, no minimum, linear", UT_Vector3(0, 0, 3), UT_Vector3(-s, s, 0),
         UT_Vector3(-s, -s, 0), 2, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 3},
        {"three-eighths twist folded by the minimum", UT_Vector3(0, 0, 3),
         UT_Vector3(-s, s, 0), UT_Vector3(-s, -s, 0), 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 3},
        {"facing away, not oriented", UT_Vector3(0, 2, 3), UT_Vector3(1, 0, 0),
         UT_Vector3(0, -1, 0), 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 3},
        {"facing away, oriented", UT_Vector3(0, 2, 3), UT_Vector3(1, 0, 0), UT_Vector3(0, -1, 0),
         1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 3},
        {"major axes swap the end axis", UT_Vector3(1, 0, 3), UT_Vector3(0.5f, 0, 0),
         UT_Vector3(0, 2, 0), 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 4},
        {"straight slide, mirrored end", UT_Vector3(1, 1, 4), UT_Vector3(2, 0, 0),
         UT_Vector3(0, -1, 0), 0.5f, 2, 1, 1, 0, 0, 1, 0, 1, 0, 1, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GU_JointParms p;
        // The first circle is the same in all the cases, and the request text repeats it as fixed
        // numbers in its c0 and m0 lines. Change the two together, or the reference works from
        // another start frame.
        GEO_PrimCircle *a =
            jtCircle(d, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        GEO_PrimCircle *b = jtCircle(d, k.c1, k.x1, k.y1);
        // jtCircle leaves w at 1 and takes no weight, so the weights are written on the centre
        // points. This has to come before the joint call, which reads them.
        a->getVertex(0).getPt()->getPos().w() = k.w0;
        b->getVertex(0).getPt()->getPos().w() = k.w1;
        p.circle0 = a;
        p.circle1 = b;
        p.divs = k.divs;
        p.lrScale[0] = k.scale0;
        p.lrScale[1] = k.scale1;
        p.lrOffset[0] = k.offset0;
        p.lrOffset[1] = k.offset1;
        p.orient = k.orient;
        p.smoothPath = k.smoothPath;
        p.smoothTwist = k.smoothTwist;
        p.majorAxes = k.majorAxes;
        p.minTwist = k.minTwist;
        d.joint(p);
        std::vector<GEO_PrimCircle *> made = jtMade(d, 2);

        std::ostringstream in;
        // Nine significant digits are enough to carry a float through text without loss, so the
        // reference starts from the same input values as the joint.
        in.precision(9);
        // The reference wants the third frame row spelled out; it is formed by the same cross
        // product as in jtCircle.
        UT_Vector3 z1;
        z1.cross(k.x1, k.y1);
        in << "c0 0 0 0 " << k.w0 << "\nc1 " << k.c1.x() << " " << k.c1.y() << " " << k.c1.z()
           << " " << k.w1 << "\nm0 1 0 0 0 1 0 0 0 1\nm1";
        for (const UT_Vector3 &r : {k.x1, k.y1, z1})
            in << " " << r.x() << " " << r.y() << " " << r.z();
        in << "\ndivs " << k.divs << "\nscale " << k.scale0 << " " << k.scale1 << "\noffset "
           << k.offset0 << " " << k.offset1 << "\nflags " << k.orient << " " << k.smoothPath
           << " " << k.smoothTwist << " " << k.majorAxes << " " << k.minTwist << " 1 1\n";
        kvtest::ScratchDir scratch;
        ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
        // A non-zero exit status ends the test here, before the output is read. The single quotes
        // keep paths with spaces in one piece.
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/joint_ref.py' '" + scratch.file("in.txt") +
                                     "' '" + scratch.file("out.txt") + "'"),
                  0);
        std::string out;
        ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), out));
        std::istringstream lines(out);
        std::string word;
        // The keep flags are not set in this test, so it relies on both ends being kept by
        // default: 5 divisions give 7 circles.
        ASSERT_EQ(made.size(), size_t(k.divs + 2));
        for (size_t i = 0; i < made.size(); i++) {
            SCOPED_TRACE(i);
            double e[10];
            // Each circle's record starts with a word, which is read past and not compared. The
            // ten numbers after it are the centre, w, the x axis and the y axis, in the order of
            // the got array below.
            ASSERT_TRUE(lines >> word);
            for (double &q : e)
                ASSERT_TRUE(lines >> q);
            const UT_Vector4 &c = made[i]->getVertex(0).getPos();
            const UT_Vector3 x = made[i]->getXAxis(), y = made[i]->getYAxis();
            const float got[10] = {c.x(), c.y(), c.z(), c.w(), x.x(), x.y(), x.z(),
                                   y.x(), y.y(), y.z()};
            // The tolerance leaves room for the joint's float results against the reference's
            // double arithmetic.
            for (int j = 0; j < 10; j++)
                EXPECT_NEAR(got[j], e[j], 2e-5) << "value " << j;
        }
    }
}

TEST(GU_JointTest, QuarterTurnTwistEasesTowardTheEndAxes)
{
    GU_Detail d;
    GU_JointParms p;
    p.circle0 = jtCircle(d, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
    // This frame is the first one turned by 90 degrees about +z, the line joining the centres, so
    // the twist is the whole difference between the two circles.
    p.circle1 = jtCircle(d, UT_Vector3(0, 0, 3), UT_Vector3(0, 1, 0), UT_Vector3(-1, 0, 0));
    p.divs = 3;
    p.keepFirst = p.keepLast = 0;
    for (int smooth = 0; smooth < 2; smooth++) {
        SCOPED_TRACE(smooth);
        // Both passes add to the same detail, so the start index is taken afresh: 2 in the first
        // pass and 5 in the second, after three more circles.
        unsigned first = d.numPrimitives();
        p.smoothTwist = smooth;
        d.joint(p);
        std::vector<GEO_PrimCircle *> made = jtMade(d, first);
        ASSERT_EQ(made.size(), 3u);
        for (int i = 0; i < 3; i++) {
            float t = float(i + 1) / 4;
            // At t = 0.25 the eased fraction is 0.0625 x 2.5 = 0.15625, so the turn is about 14
            // degrees instead of 22.5. At t = 0.5 both forms give 45 degrees, so the outer two
            // circles are what tell the modes apart.
            float a = 1.5707964f * (smooth ? t * t * (3 - 2 * t) : t);
            UT_Vector3 x = made[size_t(i)]->getXAxis();
            EXPECT_NEAR(x.x(), std::cos(a), 1e-5) << i;
            EXPECT_NEAR(x.y(), std::sin(a), 1e-5) << i;
            EXPECT_NEAR(x.z(), 0, 1e-5) << i;
        }
    }
}

// Orient Circles in the straight slide mirrors the second circle's frame
// (its x row negated) when the two normals point against each other; the
// mirrored frame is what the kept last circle and the lerped frames carry.
// Align Major Axes pairs the larger axes when one circle is wide and the
// other tall, which swaps the second circle's radii in the eased curves
// (values worked by hand from the cubic Bezier at t = 1/2).
TEST(GU_JointTest, OrientMirrorsAndMajorAxesPairTheLargerRadii)
{
    // With one division the middle circle lies at t = 1/2. A mirrored end blends x from 1 to -1
    // and gives 0 there; an end left as it is gives 1.
    struct OrientCase {
        const char *name;
        UT_Vector3 y1;
        int orient;
        float lastX, middleX;
    } orients[] = {
        {"facing away, oriented", UT_Vector3(0, -1, 0), 1, -1, 0},
        {"facing away, not oriented", UT_Vector3(0, -1, 0), 0, 1, 1},
        {"same way, oriented", UT_Vector3(0, 1, 0), 1, 1, 1},
    };
    for (const OrientCase &k : orients) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GU_JointParms p;
        p.circle0 = jtCircle(d, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        p.circle1 = jtCircle(d, UT_Vector3(0, 0, 4), UT_Vector3(1, 0, 0), k.y1);
        p.smoothPath = 0;
        p.orient = k.orient;
        p.divs = 1;
        // Dropping the first end makes made[0] the middle circle and made[1] the kept last one.
        p.keepFirst = 0;
        p.keepLast = 1;
        d.joint(p);
        std::vector<GEO_PrimCircle *> made = jtMade(d, 2);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_NEAR(made[0]->getXAxis().x(), k.middleX, 1e-6);
        EXPECT_NEAR(made[1]->getXAxis().x(), k.lastX, 1e-6);
        // The input circle itself is left alone.
        EXPECT_NEAR(p.circle1->getXAxis().x(), 1, 1e-6);
    }

    // At t = 1/2 the cubic Bezier weights are 1/8, 3/8, 3/8 and 1/8. As given, rx = (2 + 6 + 3 +
    // 1) / 8 = 1.5 and ry = (1 + 3 + 9 + 3) / 8 = 2. Paired, rx = (2 + 6 + 9 + 3) / 8 = 2.5, while
    // ry stays 1 because all four of its values are 1.
    struct AxesCase {
        const char *name;
        int majorAxes;
        float sx, sy;
    } axes[] = {
        // rx = bez(2, 2, 1, 1), ry = bez(1, 1, 3, 3) at 1/2.
        {"as given", 0, 1.5f, 2.0f},
        // The second circle's 3 becomes its x radius: bez(2, 2, 3, 3), 1.
        {"major axes paired", 1, 2.5f, 1.0f},
    };
    for (const AxesCase &k : axes) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GU_JointParms p;
        p.circle0 = jtCircle(d, UT_Vector3(0, 0, 0), UT_Vector3(2, 0, 0), UT_Vector3(0, 1, 0));
        p.circle1 = jtCircle(d, UT_Vector3(0, 0, 4), UT_Vector3(1, 0, 0), UT_Vector3(0, 3, 0));
        p.majorAxes = k.majorAxes;
        p.divs = 1;
        p.keepFirst = p.keepLast = 0;
        d.joint(p);
        std::vector<GEO_PrimCircle *> made = jtMade(d, 2);
        ASSERT_EQ(made.size(), 1u);
        // Lengths are compared instead of components, because a radius does not depend on which
        // way its axis points.
        EXPECT_NEAR(made[0]->getXAxis().length(), k.sx, 1e-5);
        EXPECT_NEAR(made[0]->getYAxis().length(), k.sy, 1e-5);
    }
}

namespace {

// The callback shares these with the test through file scope. They outlive a case, so each case
// resets them before calling joint.
std::string jtLabel;
int jtPolls = 0, jtStopAt = 0;

void jtInterruptCB(UT_Interrupt *me, int code, const char *label)
{
    // A later start overwrites the label, so this holds the most recent one. That is joint's own
    // when no outer scope is opened first.
    if (code == UT_INTERRUPT_START && label)
        jtLabel = label;
    // The count is raised before the comparison, so polls are numbered from 1 and a jtStopAt of 0
    // never interrupts.
    if (code == UT_INTERRUPT_POLL && ++jtPolls == jtStopAt)
        me->interrupt(0);
}

} // namespace

// The scope is "Generating Joint"; the loop polls after every in-between
// circle, an interruption ends the row there and the kept last circle is
// still made; an interrupt already raised makes nothing, not even the ends.
TEST(GU_JointTest, InterruptionEndsTheRowButKeepsTheLastCircle)
{
    UT_Interrupt boss;
    boss.setEnabled(1, 0);
    boss.setCallback(jtInterruptCB);
    // The divisions are left at their default, which the 7 circles show to be 5 plus the two ends.
    // Stopping at the second poll leaves the first end, two in-between circles and the last end,
    // hence 4.
    struct Case {
        const char *name;
        int stopAt;
        bool raisedBefore;
        unsigned made; // circles added, kept ends included
        float lastZ;   // centre of the last circle added
    } cases[] = {
        {"never stopped", 0, false, 7, 3},
        {"stopped at the second poll", 2, false, 4, 3},
        {"raised before the call", 0, true, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GU_JointParms p;
        p.circle0 = jtCircle(d, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        p.circle1 = jtCircle(d, UT_Vector3(0, 0, 3), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        p.interrupt = &boss;
        jtLabel.clear();
        jtPolls = 0;
        jtStopAt = k.stopAt;
        int depth = -1;
        if (k.raisedBefore) {
            // The interrupt is raised inside an open outer scope, so joint starts nested in an
            // operation that is already interrupted. The depth filled in here is needed to close
            // that scope afterwards.
            boss.opStart("outer", 0, 0, &depth);
            boss.interrupt(0);
        }
        d.joint(p);
        if (k.raisedBefore) {
            boss.opEnd(depth);
        } else {
            EXPECT_EQ(jtLabel, "Generating Joint");
        }
        // No active label means that the scopes were closed again, after an interruption too. The
        // cases share one UT_Interrupt, so a scope left open would carry over into the next.
        EXPECT_EQ(boss.getActiveLabel(), nullptr);
        ASSERT_EQ(d.numPrimitives() - 2, k.made);
        // When nothing was made, the last primitive is the input circle1, whose position says
        // nothing about the joint.
        if (k.made) {
            EXPECT_NEAR(jtCentre(d.primitive(d.numPrimitives() - 1)).z(), k.lastZ, 1e-6);
        }
    }
}
