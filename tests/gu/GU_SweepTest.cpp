// Sweeps: frames, corner scales and reference rolls against a numpy
// transcription (tests/gu/sweep_ref.py), the turn along a helix against
// double-reflection frames, the mitre scale, and the sweep's placement,
// cycling, groups, connection vertex, reference checks, skins, fast mode,
// bounds and interruption.
#include "gu/spline/GU_Sweep.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Vector3.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_SweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
};

GEO_PrimPoly *sweepPoly(GU_Detail &d, const std::vector<UT_Vector3> &pts, bool closed = false)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), closed ? 0 : 1, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->getPos() =
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1);
    return p;
}

// A closed regular polygon of n corners and radius r in the XY plane.
GEO_PrimPoly *sweepGon(GU_Detail &d, int n, float r = 1.0f)
{
    std::vector<UT_Vector3> pts;
    for (int i = 0; i < n; i++) {
        const float a = 2.0f * float(M_PI) * float(i) / float(n);
        pts.emplace_back(r * std::cos(a), r * std::sin(a), 0.0f);
    }
    return sweepPoly(d, pts, true);
}

UT_Vector3 swPos3(const GU_Detail &d, unsigned i)
{
    const UT_Vector4 &p = d.point(i)->getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

int swErrorCount(const char *family, int code)
{
    int k = 0;
    UT_ErrorManager *em = UTgetErrorManager();
    for (int i = 0; i < em->getNumErrors(); i++) {
        const UT_Error *e = em->getError(i);
        if (std::string(e->getFamily()) == family && e->getCode() == code)
            k++;
    }
    return k;
}

struct SwRefVertex {
    int keep;
    double frame[9], corner[9], angle, placed[12];
};
struct SwRefCase {
    double base[9], last[3];
    std::vector<SwRefVertex> v;
};

struct SwReference {
    std::map<std::string, SwRefCase> cases;
    std::vector<UT_Vector3> helixR;
};

const SwReference &swReference()
{
    static SwReference ref;
    static bool loaded = false;
    if (loaded)
        return ref;
    loaded = true;
    std::string text;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/gu/sweep_ref.py'",
                           &text) != 0)
        return ref;
    std::istringstream in(text);
    std::string tag;
    while (in >> tag) {
        if (tag == "case") {
            std::string name;
            int n;
            in >> name >> n;
            SwRefCase &c = ref.cases[name];
            in >> tag;
            for (double &x : c.base)
                in >> x;
            in >> tag;
            for (double &x : c.last)
                in >> x;
            c.v.resize(size_t(n));
            for (SwRefVertex &v : c.v) {
                in >> tag >> v.keep;
                for (double &x : v.frame)
                    in >> x;
                for (double &x : v.corner)
                    in >> x;
                in >> v.angle;
                for (double &x : v.placed)
                    in >> x;
            }
        } else if (tag == "helix") {
            int n;
            in >> n;
            for (int i = 0; i < n; i++) {
                UT_Vector3 r;
                in >> tag >> r.x() >> r.y() >> r.z();
                ref.helixR.push_back(r);
            }
        }
    }
    return ref;
}

void swExpectMatrix(const UT_Matrix3 &m, const double *want, double tol, const char *what)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(m(r, c), want[3 * r + c], tol) << what << " [" << r << "][" << c << "]";
}

struct SwFrameCase {
    const char *name;
    std::vector<UT_Vector3> path;
    bool closed, withRef, angleFix;
    float scale, twist, roll;
};

std::vector<SwFrameCase> swFrameCases()
{
    return {
        {"straight", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, false, false, 1, 0, 0},
        {"minusz", {{0, 0, 0}, {0, 0, -1}, {0, 0, -2}}, false, false, false, 1, 0, 0},
        {"repeat", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, false, false, false, 1, 0, 0},
        {"right", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false, false, true, 1, 0, 0},
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, false, true, 1, 0, 0},
        {"random", {}, false, true, true, 0.5f, 10, 20},
        {"closedrandom", {}, true, false, true, 1, 5, 0},
    };
}

} // namespace

// Frames, bases, keep flags, corners and reference angles of straight,
// reversed, repeated, cornered, closed and random paths, and the placed
// corners of a square section, as the numpy transcription computes them.
TEST_F(GU_SweepTest, FramesMatchTheNumpyTranscription)
{
    const SwReference &ref = swReference();
    ASSERT_FALSE(ref.cases.empty()) << "the reference script did not run";
    // The random paths come from the script's generator: read them back
    // from the placed section centres (mean of the square's corners).
    for (SwFrameCase c : swFrameCases()) {
        SCOPED_TRACE(c.name);
        auto it = ref.cases.find(c.name);
        ASSERT_NE(it, ref.cases.end());
        const SwRefCase &rc = it->second;
        const int n = int(rc.v.size());
        if (c.path.empty()) {
            for (const SwRefVertex &v : rc.v)
                c.path.emplace_back(float((v.placed[0] + v.placed[6]) / 2),
                                    float((v.placed[1] + v.placed[7]) / 2),
                                    float((v.placed[2] + v.placed[8]) / 2));
        }
        ASSERT_EQ(int(c.path.size()), n);
        GU_Detail paths, xsec, refs, out;
        GEO_PrimPoly *path = sweepPoly(paths, c.path, c.closed);
        sweepPoly(xsec, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, true);
        GEO_PrimPoly *refFace = nullptr;
        if (c.withRef) {
            // The script's reference points are its path plus fixed offsets;
            // rebuild them from the angles is not possible, so they are
            // re-derived by the same generator below.
            std::vector<UT_Vector3> r;
            std::string text;
            ASSERT_EQ(kvtest::runCommand(
                          "/usr/bin/python3 -c \"import numpy as np; "
                          "g=np.random.default_rng(20261216); "
                          "p=np.cumsum(g.uniform(-1,1,(7,3))+[0,0,0.8],axis=0); "
                          "r=p+g.uniform(-2,2,(7,3)); "
                          "print(' '.join('%.9g'%x for x in np.concatenate([p,r]).flatten()))\"",
                          &text),
                      0);
            std::istringstream in(text);
            std::vector<UT_Vector3> p(7);
            for (UT_Vector3 &q : p)
                in >> q.x() >> q.y() >> q.z();
            for (int i = 0; i < 7; i++) {
                UT_Vector3 q;
                in >> q.x() >> q.y() >> q.z();
                r.push_back(q);
            }
            c.path = p;
            paths.clear();
            path = sweepPoly(paths, c.path, c.closed);
            refFace = sweepPoly(refs, r, false);
        }
        GU_SweepParms parms;
        parms.fixFlags = c.angleFix ? GU_SWEEP_FIX_ANGLE : 0;
        parms.angleFix = c.angleFix;
        parms.refGeo = c.withRef ? &refs : nullptr;
        UT_Matrix3 base;
        UT_Vector3 last;
        std::vector<float> angles;
        std::vector<unsigned char> keep;
        ASSERT_EQ(parms.buildFrames(*path, refFace, n, base, last, angles, keep), 1);
        swExpectMatrix(base, rc.base, 1e-5, "base");
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(last[k], rc.last[k], 1e-5);
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(keep[size_t(i)], rc.v[size_t(i)].keep);
            if (!rc.v[size_t(i)].keep && i == 0)
                continue;
            swExpectMatrix(parms.frames[size_t(i)], rc.v[size_t(i)].frame, 1e-4, "frame");
            if (c.angleFix && rc.v[size_t(i)].keep)
                swExpectMatrix(parms.corners[size_t(i)], rc.v[size_t(i)].corner, 1e-4, "corner");
            if (c.withRef) {
                EXPECT_NEAR(angles[size_t(i)], rc.v[size_t(i)].angle, 1e-3);
            }
        }

        // The whole placement, with scale, twist, roll and corner.
        parms.pathGeo = &paths;
        parms.xsecGeo = &xsec;
        parms.scale = c.scale;
        parms.twist = c.twist;
        parms.roll = c.roll;
        ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
        int kept = 0;
        for (const SwRefVertex &v : rc.v)
            kept += v.keep;
        ASSERT_EQ(out.numPrimitives(), unsigned(kept));
        int copy = 0;
        for (int i = 0; i < n; i++) {
            if (!rc.v[size_t(i)].keep)
                continue;
            for (unsigned k = 0; k < 4; k++) {
                const UT_Vector3 q = swPos3(out, unsigned(copy) * 4 + k);
                for (int a = 0; a < 3; a++)
                    EXPECT_NEAR(q[a], rc.v[size_t(i)].placed[3 * k + a], 2e-4)
                        << "vertex " << i << " corner " << k;
            }
            copy++;
        }
    }
}

// Along a 100-point helix the frames do not spin about the path: the
// section's x axis stays within a degree of the double-reflection frames.
TEST_F(GU_SweepTest, HelixTurnsWithTheDoubleReflectionFrames)
{
    const SwReference &ref = swReference();
    ASSERT_EQ(ref.helixR.size(), 100u);
    std::vector<UT_Vector3> pts;
    for (int i = 0; i < 100; i++) {
        const double t = 4 * M_PI * i / 99.0;
        pts.emplace_back(float(std::cos(t)), float(std::sin(t)), float(0.3 * t));
    }
    GU_Detail paths;
    GEO_PrimPoly *path = sweepPoly(paths, pts);
    GU_SweepParms parms;
    UT_Matrix3 base;
    UT_Vector3 last;
    std::vector<float> angles;
    std::vector<unsigned char> keep;
    ASSERT_EQ(parms.buildFrames(*path, nullptr, 100, base, last, angles, keep), 1);
    double worst = 0;
    for (int i = 0; i < 100; i++) {
        UT_Matrix3 m;
        UT_Matrix3::multiply(base, parms.frames[size_t(i)], m);
        UT_Vector3 x(m(0, 0), m(0, 1), m(0, 2));
        const UT_Vector3 &r = ref.helixR[size_t(i)];
        const double c = x.dot(r) / std::sqrt(x.length2() * r.length2());
        worst = std::max(worst, std::acos(std::min(1.0, c)) * 180 / M_PI);
    }
    EXPECT_LT(worst, 1.0);
}

// The corner scale stretches by 1 / cos(θ/2) along the bend and leaves
// the perpendicular directions alone; straight and reversed give identity.
TEST_F(GU_SweepTest, MitreScaleIsOneOverCosineOfHalfTheTurn)
{
    for (double deg : {0.0, 30.0, 60.0, 90.0, 135.0, 170.0, 180.0}) {
        SCOPED_TRACE(deg);
        const double t = deg * M_PI / 180;
        UT_Vector3 a(1, 0, 0), b(float(std::cos(t)), float(std::sin(t)), 0);
        UT_Matrix3 m;
        GUsweepCornerScale(a, b, m);
        UT_Vector3 along = a - b;
        const double expect = (deg == 0 || deg == 180) ? 1.0 : 1.0 / std::cos(t / 2);
        if (along.length2() > 1e-12) {
            along.normalize();
            const UT_Vector3 s = along * m;
            EXPECT_NEAR(std::sqrt(s.length2()), expect, 1e-4 * expect);
        }
        for (UT_Vector3 perp : {UT_Vector3(0, 0, 1), cross(UT_Vector3(0, 0, 1), along)}) {
            if (perp.length2() < 1e-12 || deg == 0 || deg == 180)
                continue;
            perp.normalize();
            const UT_Vector3 s = perp * m;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(s[k], perp[k], 1e-5);
        }
        if (deg == 0 || deg == 180) {
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++) {
                    EXPECT_EQ(m(r, c), r == c ? 1.0f : 0.0f);
                }
        }
    }
}

// Cycle types and groups: "cycle" takes 0, 1, 2, 0, 1 along five points;
// "each" sweeps every primitive along the whole path, into sweepGroup1 and
// sweepGroup2; "all" puts every primitive at every point.
TEST_F(GU_SweepTest, CycleTypesAndSweepGroups)
{
    struct Case {
        const char *name;
        int cycle;
        std::vector<int> counts;  // vertex counts of the output primitives
        std::vector<std::pair<std::string, int>> groups;
    } cases[] = {
        {"cycle", GU_SWEEP_CYCLE, {3, 4, 5, 3, 4}, {{"sweepGroup1", 5}}},
        {"each", GU_SWEEP_EACH, {3, 3, 3, 3, 3, 4, 4, 4, 4, 4}, {{"sweepGroup1", 5}, {"sweepGroup2", 5}}},
        {"all", GU_SWEEP_ALL, {3, 4, 5, 3, 4, 5, 3, 4, 5, 3, 4, 5, 3, 4, 5}, {{"sweepGroup1", 15}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail xsec, paths, out;
        sweepGon(xsec, 3);
        sweepGon(xsec, 4);
        if (c.cycle != GU_SWEEP_EACH)
            sweepGon(xsec, 5);
        sweepPoly(paths, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}});
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.cycleType = c.cycle;
        parms.createGroups = 1;
        parms.groupName = "sweepGroup";
        ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
        ASSERT_EQ(out.numPrimitives(), c.counts.size());
        for (size_t k = 0; k < c.counts.size(); k++)
            EXPECT_EQ(out.primitive(unsigned(k))->getVertexCount(), c.counts[k]) << k;
        for (const auto &g : c.groups) {
            GB_Group *grp = out.primitiveGroups().find(g.first.c_str());
            ASSERT_NE(grp, nullptr) << g.first;
            EXPECT_EQ(grp->entries(), g.second) << g.first;
            EXPECT_FALSE(grp->isInternal());
        }
        // Only the named groups are left.
        std::string names;
        for (GB_Group *g = out.primitiveGroups().head(); g; g = GB_GroupList::following(g))
            names += std::string(g->getName()) + " ";
        std::string want;
        for (const auto &g : c.groups)
            want += g.first + " ";
        EXPECT_EQ(names, want);
        EXPECT_EQ(out.pointGroups().head(), nullptr);
        EXPECT_EQ(xsec.primitiveGroups().head(), nullptr);
    }
}

// The sweep works in groups of its own: a cross-section group under one of
// the working groups' names (a file or a Group operator may name groups
// anything) is neither emptied, taken nor destroyed, the copies are those
// made without it, and the merges carry it onto the copies of its members
// like any other group of the cross-section.
TEST_F(GU_SweepTest, GroupsOfTheWorkingNamesAreLeftAlone)
{
    struct Case {
        const char *group;
        int cycle;
        std::vector<int> counts;  // vertex counts of the output primitives
        int carried;              // copies of the section's first primitive
    } cases[] = {
        {"__GU_SWEEP_GROUP__", GU_SWEEP_EACH, {3, 3, 3, 3, 3, 4, 4, 4, 4, 4}, 5},
        {"__GU_SWEEP_GROUP2__", GU_SWEEP_EACH, {3, 3, 3, 3, 3, 4, 4, 4, 4, 4}, 5},
        {"__GU_SWEEP_GROUP2__", GU_SWEEP_CYCLE, {3, 4, 3, 4, 3}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.group) + (c.cycle == GU_SWEEP_EACH ? " each" : " cycle"));
        GU_Detail xsec, paths, out;
        GEO_PrimPoly *first = sweepGon(xsec, 3);
        sweepGon(xsec, 4);
        GB_PrimitiveGroup *user = xsec.primitiveGroups().newGroup(c.group, 0);
        user->add(first);
        sweepPoly(paths, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}});
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.cycleType = c.cycle;
        ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
        ASSERT_EQ(out.numPrimitives(), c.counts.size());
        for (size_t k = 0; k < c.counts.size(); k++)
            EXPECT_EQ(out.primitive(unsigned(k))->getVertexCount(), c.counts[k]) << k;
        // The cross-section keeps its group, and only it.
        ASSERT_EQ(xsec.primitiveGroups().head(), user);
        EXPECT_EQ(GB_GroupList::following(user), nullptr);
        EXPECT_FALSE(user->isInternal());
        EXPECT_EQ(user->entries(), 1);
        EXPECT_TRUE(user->contains(first));
        // The output holds the carried group over the triangles' copies.
        GB_Group *carried = out.primitiveGroups().head();
        ASSERT_NE(carried, nullptr);
        EXPECT_STREQ(carried->getName(), c.group);
        EXPECT_FALSE(carried->isInternal());
        EXPECT_EQ(GB_GroupList::following(carried), nullptr);
        EXPECT_EQ(carried->entries(), c.carried);
        for (unsigned k = 0; k < out.numPrimitives(); k++)
            EXPECT_EQ(carried->contains(out.primitive(k)),
                      out.primitive(k)->getVertexCount() == 3) << k;
    }
}

// The connection vertex: 10 on a 4-vertex section warns (22) and uses
// vertex 3, which then lands on every path point; a later primitive keeps
// the lowered index.
TEST_F(GU_SweepTest, ConnectionVertexBeyondTheSectionIsLowered)
{
    GU_Detail xsec, paths, out;
    sweepGon(xsec, 4);
    sweepGon(xsec, 6, 2.0f);
    sweepPoly(paths, {{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}});
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &paths;
    parms.cycleType = GU_SWEEP_CYCLE;
    parms.useVertex = 1;
    parms.connectionVertex = 10;
    ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
    EXPECT_EQ(swErrorCount("GU", GU_SWEEP_WARN_VERTEX), 1);
    ASSERT_EQ(out.numPrimitives(), 3u);
    for (unsigned k = 0; k < 3; k++) {
        const UT_Vector4 &v = out.primitive(k)->getVertex(3).getPos();
        const UT_Vector4 &p = paths.point(k)->getPos();
        EXPECT_NEAR(v.x(), p.x(), 1e-5);
        EXPECT_NEAR(v.y(), p.y(), 1e-5);
        EXPECT_NEAR(v.z(), p.z(), 1e-5);
    }

    // A section that is not a face cannot be connected.
    GU_Detail hull, out2;
    GU_PrimMesh::build(&hull, 2, 2, 4, 0, 0, 1);
    parms.xsecGeo = &hull;
    EXPECT_EQ(out2.sweep(parms), GU_SWEEP_FAILED);
    EXPECT_EQ(swErrorCount("GU", GU_SWEEP_ERR_NOT_FACE), 1);
}

// A reference with another point count than the paths fails with 56,
// one with the same points over another number of faces with 57; equal
// totals split otherwise over the faces fail with 56 too. Nothing is
// swept.
TEST_F(GU_SweepTest, ReferenceMustMatchItsPaths)
{
    struct Case {
        const char *name;
        std::vector<int> pathCounts, refCounts;
        int error;
    } cases[] = {
        {"one point longer", {3}, {4}, GU_SWEEP_ERR_REF_POINTS},
        {"same totals, other split", {3, 4}, {4, 3}, GU_SWEEP_ERR_REF_POINTS},
        {"one face fewer", {3, 3}, {3}, GU_SWEEP_ERR_REF_POINTS},
        {"same points, two faces", {4}, {2, 2}, GU_SWEEP_ERR_REF_PRIMS},
        {"same points, one face", {3, 3}, {6}, GU_SWEEP_ERR_REF_PRIMS},
        {"matching", {3, 4}, {3, 4}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail xsec, paths, refs, out;
        sweepGon(xsec, 4);
        auto line = [](GU_Detail &d, int n, float y) {
            std::vector<UT_Vector3> p;
            for (int i = 0; i < n; i++)
                p.emplace_back(float(i), y, 0.0f);
            sweepPoly(d, p);
        };
        for (int n : c.pathCounts)
            line(paths, n, 0);
        for (int n : c.refCounts)
            line(refs, n, 2);
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.refGeo = &refs;
        const int status = out.sweep(parms);
        if (c.error < 0) {
            EXPECT_EQ(status, GU_SWEEP_DONE);
            EXPECT_EQ(out.numPrimitives(), 7u);
            // The reference straight up turns every section's +Y towards it.
            const UT_Vector4 &q = out.primitive(0)->getVertex(1).getPos();
            EXPECT_NEAR(q.y(), 1.0f, 1e-4);
        } else {
            EXPECT_EQ(status, GU_SWEEP_FAILED);
            EXPECT_EQ(swErrorCount("GU", c.error), 1);
            EXPECT_EQ(out.numPrimitives(), 0u);
        }
    }
}

// Coincident points: skipped, one copy fewer; kept, the repeated vertex
// takes the following vertex's frame. A closed path whose ends coincide
// fails with 19.
TEST_F(GU_SweepTest, CoincidentPointsAndClosedEnds)
{
    GU_Detail xsec;
    sweepGon(xsec, 4);
    for (int skip : {1, 0}) {
        SCOPED_TRACE(skip);
        GU_Detail paths, out;
        sweepPoly(paths, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}});
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.skipCoincident = skip;
        ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
        ASSERT_EQ(out.numPrimitives(), skip ? 3u : 4u);
        if (!skip) {
            // Copies 1 and 2 sit on the same point with the same frame.
            for (unsigned k = 0; k < 4; k++) {
                const UT_Vector3 a = swPos3(out, 4 + k), b = swPos3(out, 8 + k);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(a[i], b[i], 1e-6);
            }
        }
    }
    GU_Detail paths, out;
    sweepPoly(paths, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, true);
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &paths;
    EXPECT_EQ(out.sweep(parms), GU_SWEEP_FAILED);
    EXPECT_EQ(swErrorCount("GU", GU_SWEEP_ERR_CLOSED_SAME), 1);
}

// Worked by hand from the frame rules. A path that turns straight back has
// a zero bisector at the turn: without the flip fix the rotations into and
// out of it cannot be formed (warning 16 twice, half-turns, which cancel);
// with the fix the reversed direction is flipped and the frames stay the
// identity without a warning.
TEST_F(GU_SweepTest, FlipFixAndDoublingBack)
{
    struct Case {
        int flip;
        int warnings;
        bool halfAtTurn;
    } cases[] = {{0, 2, true}, {1, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flip);
        UTgetErrorManager()->clearErrors();
        GU_Detail paths;
        GEO_PrimPoly *path = sweepPoly(paths, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
        GU_SweepParms parms;
        parms.fixFlipping = c.flip;
        UT_Matrix3 base;
        UT_Vector3 last;
        std::vector<float> angles;
        std::vector<unsigned char> keep;
        ASSERT_EQ(parms.buildFrames(*path, nullptr, 3, base, last, angles, keep), 1);
        EXPECT_EQ(swErrorCount("GU", GU_SWEEP_WARN_DOUBLES_BACK), c.warnings);
        // The half-turn about Y: x and z change sign.
        const double half[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
        const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        swExpectMatrix(parms.frames[0], id, 1e-6, "frame 0");
        swExpectMatrix(parms.frames[1], c.halfAtTurn ? half : id, 1e-6, "frame 1");
        swExpectMatrix(parms.frames[2], id, 1e-6, "frame 2");
        EXPECT_NEAR(last.x(), c.flip ? 1 : -1, 1e-6);
    }
}

// A straight path along +X: the base turns +Z onto X (X goes to -Z, Y
// stays), so a reference offset (1, 0, z) lies at local (-z, 0) after the
// tangent part is dropped. Straight ahead it projects to zero, which gives
// 90; the aim rotation from the tangent to the part of it across the
// reference direction cannot be formed there (warning 55 per vertex, the
// half-turn). The aim turns the tangent onto its part at right angles to
// the offset: (1, 1, 0) aims it at (1, -1, 0) / sqrt 2.
TEST_F(GU_SweepTest, ReferenceAnglesAndAims)
{
    struct Case {
        UT_Vector3 offset;
        double angle;
        int warnings;
        UT_Vector3 aimedTangent;
    } cases[] = {
        {{1, 0, 0}, 90, 3, {-1, 0, 0}},
        {{1, 0, 1}, 90, 0, {float(M_SQRT1_2), 0, -float(M_SQRT1_2)}},
        {{1, 0, -1}, 270, 0, {float(M_SQRT1_2), 0, float(M_SQRT1_2)}},
        {{0, 0, -1}, 270, 0, {1, 0, 0}},
        {{1, 1, 0}, 0, 0, {float(M_SQRT1_2), -float(M_SQRT1_2), 0}},
        {{0, -1, 0}, 180, 0, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        SCOPED_TRACE(c.offset.z());
        UTgetErrorManager()->clearErrors();
        GU_Detail paths, refs;
        const std::vector<UT_Vector3> p = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        GEO_PrimPoly *path = sweepPoly(paths, p);
        GEO_PrimPoly *ref = sweepPoly(refs, {p[0] + c.offset, p[1] + c.offset, p[2] + c.offset});
        GU_SweepParms parms;
        parms.aimAtReference = 1;
        UT_Matrix3 base;
        UT_Vector3 last;
        std::vector<float> angles;
        std::vector<unsigned char> keep;
        ASSERT_EQ(parms.buildFrames(*path, ref, 3, base, last, angles, keep), 1);
        ASSERT_EQ(angles.size(), 3u);
        ASSERT_EQ(parms.aims.size(), 3u);
        EXPECT_EQ(swErrorCount("GU", GU_SWEEP_WARN_BAD_REFERENCE), c.warnings);
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(angles[size_t(i)], c.angle, 1e-3);
            // A reference across the tangent leaves it as it is.
            const UT_Vector3 &want = c.aimedTangent;
            const UT_Vector3 got = UT_Vector3(1, 0, 0) * parms.aims[size_t(i)];
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(got[k], want[k], 1e-5);
        }
    }
}

// Skinning: a straight path gives one surface and no copies; a closed path
// with auto close gives a surface wrapped along the path; a NURB curve is
// swept along its polygon.
TEST_F(GU_SweepTest, SkinsReplaceTheCopies)
{
    struct Case {
        const char *name;
        int skin;
        bool closed, curve;
        int wrapped;
    } cases[] = {
        {"straight, on", GU_SWEEP_SKIN_ON, false, false, 0},
        {"closed, auto close", GU_SWEEP_SKIN_AUTO, true, false, 1},
        {"closed, on", GU_SWEEP_SKIN_ON, true, false, 0},
        {"curve path, on", GU_SWEEP_SKIN_ON, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail xsec, paths, out;
        sweepGon(xsec, 8, 0.2f);
        unsigned rows = 0;
        if (c.curve) {
            gufit::makeCurve(paths, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 1}, {3, 1, 1, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
        } else if (c.closed) {
            sweepPoly(paths, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true);
            rows = 4;
        } else {
            sweepPoly(paths, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
            rows = 3;
        }
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.skin = c.skin;
        ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
        ASSERT_EQ(out.numPrimitives(), 1u);
        auto *hull = dynamic_cast<GEO_Hull *>(out.primitive(0));
        ASSERT_NE(hull, nullptr);
        if (rows)
            EXPECT_EQ(hull->getNumRows(), rows);
        else
            EXPECT_GT(hull->getNumRows(), 4u);
        EXPECT_EQ(hull->getNumCols(), 8u);
        EXPECT_EQ(hull->isWrappedV(), c.wrapped);
        EXPECT_EQ(out.numPoints(), hull->getNumRows() * 8);
        EXPECT_EQ(out.primitiveGroups().head(), nullptr);
    }
}

// Fast mode: the kept result's points move with the path and nothing new
// is made; when the inputs make a different count, a full sweep replaces
// the kept result instead of moving part of it.
TEST_F(GU_SweepTest, FastModeMovesTheKeptCopiesOnly)
{
    for (int skin : {GU_SWEEP_SKIN_OFF, GU_SWEEP_SKIN_ON}) {
        SCOPED_TRACE(skin);
        GU_Detail xsec, paths, cache;
        sweepGon(xsec, 6, 0.3f);
        sweepPoly(paths, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}});
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.skin = skin;
        parms.fixFlags = GU_SWEEP_FIX_ANGLE;
        ASSERT_EQ(cache.sweep(parms), GU_SWEEP_DONE);
        const unsigned prims = cache.numPrimitives(), points = cache.numPoints();

        // The path moves: a fast sweep from the kept result equals a full one.
        paths.point(2)->getPos() = UT_Vector4(2, 2, 0.5f, 1);
        GU_Detail full, fast;
        ASSERT_EQ(full.sweep(parms), GU_SWEEP_DONE);
        GU_SweepParms fastParms = parms;
        fastParms.cache = &cache;
        ASSERT_EQ(fast.sweep(fastParms), GU_SWEEP_DONE);
        ASSERT_EQ(fast.numPrimitives(), prims);
        ASSERT_EQ(fast.numPoints(), points);
        for (unsigned i = 0; i < points; i++)
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(swPos3(fast, i)[a], swPos3(full, i)[a], 1e-5) << i;

        // One more path point: the kept result no longer fits.
        GU_Detail longer;
        sweepPoly(longer, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 1, 1}});
        fastParms.pathGeo = &longer;
        parms.pathGeo = &longer;
        GU_Detail refit, fullLonger;
        ASSERT_EQ(refit.sweep(fastParms), GU_SWEEP_DONE);
        ASSERT_EQ(fullLonger.sweep(parms), GU_SWEEP_DONE);
        EXPECT_EQ(refit.numPrimitives(), fullLonger.numPrimitives());
        ASSERT_EQ(refit.numPoints(), fullLonger.numPoints());
        for (unsigned i = 0; i < refit.numPoints(); i++)
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(swPos3(refit, i)[a], swPos3(fullLonger, i)[a], 1e-5) << i;
    }
}

// Synth geometry cannot ask for more copies than the bound; an
// interrupted sweep stops and says so through the interrupt.
TEST_F(GU_SweepTest, BoundsAndInterrupts)
{
    GU_Detail xsec, paths, out;
    sweepGon(xsec, 4096);
    std::vector<UT_Vector3> p;
    for (int i = 0; i < 2048; i++)
        p.emplace_back(0.0f, 0.0f, float(i));
    sweepPoly(paths, p);
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &paths;
    EXPECT_EQ(out.sweep(parms), GU_SWEEP_FAILED);
    EXPECT_EQ(swErrorCount("GU", GU_SWEEP_ERR_TOO_LARGE), 1);
    EXPECT_EQ(out.numPoints(), 0u);

    GU_Detail small, out2;
    sweepGon(small, 4);
    parms.xsecGeo = &small;
    parms.interrupt = UTgetInterrupt();
    gutest::watchPolls(2);
    EXPECT_EQ(out2.sweep(parms), GU_SWEEP_DONE);
    gutest::stopWatchingPolls();
    // Polls at vertices 0 and 256: the second stops the path there.
    EXPECT_EQ(out2.numPrimitives(), 256u);
}

namespace {

// Writes three floats into the point attribute at offset of every point.
void swSetPointFloats(GU_Detail &d, int offset, float base)
{
    for (unsigned i = 0; i < d.numPoints(); i++) {
        float *f = d.point(i)->getData().floatAt(offset);
        for (int k = 0; k < 3; k++)
            f[k] = base + 10.0f * float(i) + float(k);
    }
}

} // namespace

// The copies take the path point's "uv", "Cd" and "v" where the cross-section
// has none of its own; a cycling sweep takes only the path's u (and v when
// the cross-section has no "uv"), so that a texture can run along the path
// while the section keeps its own across it. The velocity is copied after the
// copy is turned into place, so it is the path's own, untransformed.
TEST_F(GU_SweepTest, CopiesTakeThePathPointAttributes)
{
    struct Case {
        const char *name;
        int cycle;
        bool xsecUv, xsecCd;
        // Which components of the output "uv" come from the path (else from
        // the section; -1: the output has no uv at all).
        int pathUvComps;
        bool pathCd;
    } cases[] = {
        {"all, bare section", GU_SWEEP_ALL, false, false, 3, true},
        {"all, section with uv and Cd", GU_SWEEP_ALL, true, true, 0, false},
        {"cycle, section with uv", GU_SWEEP_CYCLE, true, false, 1, true},
        {"cycle, bare section", GU_SWEEP_CYCLE, false, true, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail xsec, paths, out;
        sweepGon(xsec, 4);
        // A path that turns: the copies are rotated into place.
        sweepPoly(paths, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}});
        swSetPointFloats(paths, paths.addTextureAttribute(GEO_POINT_DICT, 0), 100.0f);
        swSetPointFloats(paths, paths.addDiffuseAttribute(GEO_POINT_DICT), 200.0f);
        swSetPointFloats(paths, paths.addVelocityAttribute(GEO_POINT_DICT), 300.0f);
        if (c.xsecUv)
            swSetPointFloats(xsec, xsec.addTextureAttribute(GEO_POINT_DICT, 0), 500.0f);
        if (c.xsecCd)
            swSetPointFloats(xsec, xsec.addDiffuseAttribute(GEO_POINT_DICT), 600.0f);
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.cycleType = c.cycle;
        ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
        ASSERT_EQ(out.numPoints(), 16u);
        const int uv = out.findTextureAttribute(GEO_POINT_DICT, 0);
        const int cd = out.findDiffuseAttribute(GEO_POINT_DICT);
        const int vel = out.findVelocityAttribute(GEO_POINT_DICT);
        ASSERT_GE(uv, 0);
        ASSERT_GE(cd, 0);
        ASSERT_GE(vel, 0);
        for (unsigned p = 0; p < 16; p++) {
            const unsigned i = p / 4, j = p % 4;  // path vertex, section point
            const float *ouv = out.point(p)->getData().floatAt(uv);
            const float *ocd = out.point(p)->getData().floatAt(cd);
            const float *ov = out.point(p)->getData().floatAt(vel);
            for (int k = 0; k < 3; k++) {
                SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(k));
                const float pathValue = 10.0f * float(i) + float(k);
                const float sectionValue = 10.0f * float(j) + float(k);
                float wantUv = c.xsecUv ? 500.0f + sectionValue : 0.0f;
                if (k < c.pathUvComps)
                    wantUv = 100.0f + pathValue;
                EXPECT_FLOAT_EQ(ouv[k], wantUv);
                EXPECT_FLOAT_EQ(ocd[k], c.pathCd ? 200.0f + pathValue
                                                 : (c.xsecCd ? 600.0f + sectionValue : 0.0f));
                EXPECT_FLOAT_EQ(ov[k], 300.0f + pathValue);
            }
        }
    }
}

// A fast sweep only rewrites positions, so the normals the kept result
// carries would still face the old path: when the output has point normals
// they are computed again from the moved copies.
TEST_F(GU_SweepTest, FastModeRecomputesPointNormals)
{
    GU_Detail xsec, paths, cache;
    sweepGon(xsec, 4);
    const int xn = xsec.addNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(xn, 0);
    for (unsigned i = 0; i < xsec.numPoints(); i++) {
        float *n = xsec.point(i)->getData().floatAt(xn);
        n[0] = 0;
        n[1] = 0;
        n[2] = 1;
    }
    sweepPoly(paths, {{0, 0, 0}, {0, 0, 1}});
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &paths;
    ASSERT_EQ(cache.sweep(parms), GU_SWEEP_DONE);
    ASSERT_EQ(cache.numPrimitives(), 2u);

    // The path now runs along x: each square stands in a plane across x.
    paths.point(1)->getPos() = UT_Vector4(1, 0, 0, 1);
    GU_Detail fast;
    GU_SweepParms fastParms = parms;
    fastParms.cache = &cache;
    ASSERT_EQ(fast.sweep(fastParms), GU_SWEEP_DONE);
    ASSERT_EQ(fast.numPoints(), 8u);
    const int n = fast.findNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(n, 0);
    for (unsigned p = 0; p < 8; p++) {
        SCOPED_TRACE(p);
        // The plane of the point's square, from its own corners.
        const unsigned first = p / 4 * 4;
        const UT_Vector3 a = swPos3(fast, first), b = swPos3(fast, first + 1),
                         c = swPos3(fast, first + 2);
        UT_Vector3 plane = cross(b - a, c - a);
        plane.normalize();
        EXPECT_NEAR(std::fabs(plane.x()), 1.0f, 1e-5) << "the squares face along x";
        const float *f = fast.point(p)->getData().floatAt(n);
        UT_Vector3 got(f[0], f[1], f[2]);
        got.normalize();
        EXPECT_NEAR(std::fabs(got.dot(plane)), 1.0f, 1e-4);
    }
}

// A fast sweep of a cross-section group rewrites the points that the full
// sweep's merges made: those of the group's members, in point order. The
// whole cross-section's points (a triangle outside the group, a stray point)
// would shift every later copy by the points the merges never made.
TEST_F(GU_SweepTest, FastModeOfASectionGroupMovesTheGroupsPoints)
{
    GU_Detail xsec, paths, cache;
    sweepGon(xsec, 3, 0.5f);
    GEO_PrimPoly *square = sweepGon(xsec, 4);
    xsec.appendPoint();  // used by nothing
    GB_PrimitiveGroup *g = xsec.primitiveGroups().newGroup("sq", 0);
    ASSERT_NE(g, nullptr);
    g->add(square);
    sweepPoly(paths, {{0, 0, 0}, {0, 0, 1}, {1, 0, 2}});
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &paths;
    parms.xsecGroup = g;
    ASSERT_EQ(cache.sweep(parms), GU_SWEEP_DONE);
    ASSERT_EQ(cache.numPoints(), 12u);

    paths.point(2)->getPos() = UT_Vector4(-1, 1, 2, 1);
    GU_Detail full, fast;
    ASSERT_EQ(full.sweep(parms), GU_SWEEP_DONE);
    GU_SweepParms fastParms = parms;
    fastParms.cache = &cache;
    ASSERT_EQ(fastParms.sweep(fast), GU_SWEEP_DONE);
    // The kept result fitted: its copies were moved, not swept again.
    EXPECT_EQ(fastParms.fastMismatch, 0);
    ASSERT_EQ(fast.numPoints(), full.numPoints());
    for (unsigned i = 0; i < full.numPoints(); i++)
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(swPos3(fast, i)[a], swPos3(full, i)[a], 1e-5) << i;
}

// Each copy's point vectors turn and scale with it, as normals do (by the
// inverse transpose of the placement), whether the copy is placed whole
// (skin off) or by its points only (skin on, before the skin is made from
// them). A path along +x turns the section's +z onto +x by a quarter turn
// about y; a scale of 2 doubles positions and halves the normals, worked
// by hand: the point (0, 1, 0) lands at P + (0, 2, 0) and N = (0, 0, 1)
// becomes (0.5, 0, 0).
TEST_F(GU_SweepTest, CopiesCarryTheirPointVectors)
{
    for (int skin : {GU_SWEEP_SKIN_OFF, GU_SWEEP_SKIN_ON}) {
        SCOPED_TRACE(skin);
        GU_Detail xsec, paths, out;
        sweepPoly(xsec, {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}}, true);
        const int xn = xsec.addNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(xn, 0);
        for (unsigned i = 0; i < xsec.numPoints(); i++) {
            float *n = xsec.point(i)->getData().floatAt(xn);
            n[0] = 0;
            n[1] = 0;
            n[2] = 1;
        }
        sweepPoly(paths, {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}});
        GU_SweepParms parms;
        parms.xsecGeo = &xsec;
        parms.pathGeo = &paths;
        parms.scale = 2;
        parms.skin = skin;
        ASSERT_EQ(out.sweep(parms), GU_SWEEP_DONE);
        ASSERT_EQ(out.numPoints(), 9u);
        const int n = out.findNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(n, 0);
        for (unsigned c = 0; c < 3; c++) {
            SCOPED_TRACE(c);
            const UT_Vector3 p = swPos3(out, 3 * c);
            EXPECT_NEAR(p.x(), 3.0f * float(c), 1e-5);
            EXPECT_NEAR(p.y(), 2.0f, 1e-5);
            EXPECT_NEAR(p.z(), 0.0f, 1e-5);
            for (unsigned k = 0; k < 3; k++) {
                const float *f = out.point(3 * c + k)->getData().floatAt(n);
                EXPECT_NEAR(f[0], 0.5f, 1e-5);
                EXPECT_NEAR(f[1], 0.0f, 1e-5);
                EXPECT_NEAR(f[2], 0.0f, 1e-5);
            }
        }
    }
}
