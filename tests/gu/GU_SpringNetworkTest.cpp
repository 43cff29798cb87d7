// The spring network: springs from faces and hull rows and columns, the
// rebuild cache, and the forces against a Python transcription
// (tests/gu/spring_network_ref.py).

#include "gu/deform/GU_SpringNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"

namespace {

UT_Vector3 posOf(const GU_Detail &d, int i)
{
    const UT_Vector4 &p = d.point(unsigned(i))->getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// A face over existing points.
GEO_Face *faceOver(GU_Detail &d, std::initializer_list<int> pts, bool closed)
{
    auto *p = static_cast<GEO_Face *>(GU_PrimPoly::build(&d, int(pts.size()), !closed, 0));
    int i = 0;
    for (int n : pts)
        p->getVertex(unsigned(i++)).setPt(d.point(unsigned(n)));
    return p;
}

void addPoints(GU_Detail &d, std::initializer_list<UT_Vector3> pts)
{
    for (const UT_Vector3 &v : pts)
        d.appendPoint()->setPos(UT_Vector4(v.x(), v.y(), v.z(), 1));
}

// A rows x cols mesh of new points on a slightly bent grid.
GEO_Hull *meshOf(GU_Detail &d, int rows, int cols, int wrapU, int wrapV)
{
    GEO_Hull *m = GU_PrimMesh::build(&d, rows, cols, GEOPRIMMESH, wrapU, wrapV, 1);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            m->getVertex(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c) * 1.1f, float(r) * 0.9f, 0.1f * float(r * c), 1));
    return m;
}

// The springs point i holds, as the other ends in list order.
std::vector<int> heldBy(const GU_SpringNetwork &net, int i)
{
    std::vector<int> out;
    for (int s = net.head(i); s >= 0; s = net.spring(s).next)
        out.push_back(net.spring(s).b);
    return out;
}

} // namespace

TEST(GU_SpringNetworkTest, SpringsFromFacesAndHulls)
{
    struct Case {
        const char *what;
        int shape; // 0 quad, 1 two triangles, 2 mesh, 3 sphere (no springs),
                   // 4 closed face of one vertex, 5 mesh of one row
        bool closed;
        int wrapU, wrapV;
        int springs;
    };
    const Case cases[] = {
        {"closed quad", 0, true, 0, 0, 8},
        {"open quad", 0, false, 0, 0, 6},
        {"3x3 mesh", 2, false, 0, 0, 24},
        {"3x3 mesh wrapped in u", 2, false, 1, 0, 30},
        {"3x3 mesh wrapped both ways", 2, false, 1, 1, 36},
        {"two triangles on an edge", 1, true, 0, 0, 12},
        {"a sphere primitive", 3, false, 0, 0, 0},
        // The closing pair of a single vertex or row joins a point to itself.
        {"closed face of one vertex", 4, true, 0, 0, 2},
        {"open face of one vertex", 4, false, 0, 0, 0},
        {"1x3 mesh wrapped in v", 5, false, 0, 1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        if (c.shape == 0) {
            addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            faceOver(d, {0, 1, 2, 3}, c.closed);
        } else if (c.shape == 1) {
            addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            faceOver(d, {0, 1, 2}, true);
            faceOver(d, {0, 2, 3}, true);
        } else if (c.shape == 2) {
            meshOf(d, 3, 3, c.wrapU, c.wrapV);
        } else if (c.shape == 4) {
            addPoints(d, {{0, 0, 0}});
            faceOver(d, {0}, c.closed);
        } else if (c.shape == 5) {
            meshOf(d, 1, 3, c.wrapU, c.wrapV);
        } else {
            d.appendPrimitive(GEOPRIMSPHERE);
        }
        GU_SpringNetwork net;
        net.rebuild(&d, nullptr, 0);
        EXPECT_EQ(net.springCount(), c.springs);
        EXPECT_EQ(net.pointCount(), int(d.numPoints()));
        if (c.shape == 0 && c.closed) {
            // Each point holds two, the later pair at the head.
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(heldBy(net, i).size(), 2u) << i;
            EXPECT_EQ(heldBy(net, 0), (std::vector<int>{1, 3}));
        }
        if (c.shape == 1) {
            // The shared edge 0-2 gives each end two springs to the other.
            std::vector<int> from0 = heldBy(net, 0);
            EXPECT_EQ(std::count(from0.begin(), from0.end(), 2), 2);
            std::vector<int> from2 = heldBy(net, 2);
            EXPECT_EQ(std::count(from2.begin(), from2.end(), 0), 2);
        }
    }
}

TEST(GU_SpringNetworkTest, RebuildKeepsRestLengthsUntilTheTopologyChanges)
{
    GU_Detail d;
    addPoints(d, {{0, 0, 0}, {2, 0, 0}});
    faceOver(d, {0, 1}, false);
    GU_SpringNetwork net;
    net.rebuild(&d, nullptr, 0);
    ASSERT_EQ(net.springCount(), 2);
    EXPECT_FLOAT_EQ(net.spring(0).restLength, 2.0f);

    // Moving points leaves the cache alone.
    d.point(1)->setPos(UT_Vector4(3, 0, 0, 1));
    net.rebuild(&d, nullptr, 0);
    EXPECT_FLOAT_EQ(net.spring(0).restLength, 2.0f);

    // A stretch from 2 to 3: 1 by Hooke's law, 0.5 normalised, towards the
    // other end.
    struct Mode {
        int mode;
        float magnitude;
    };
    for (const Mode &m : {Mode{GU_SPRING_HOOKE, 1.0f}, Mode{GU_SPRING_NORMALIZE, 0.5f}}) {
        SCOPED_TRACE(m.mode);
        net.computeForces(&d, m.mode, 1.0f, -1, -1, 0.0f);
        UT_Vector3 f0, f1;
        net.getForce(d.point(0), f0, 1.0f, -1);
        net.getForce(d.point(1), f1, 2.0f, -1);
        EXPECT_FLOAT_EQ(f0.x(), m.magnitude);
        EXPECT_FLOAT_EQ(f1.x(), -2.0f * m.magnitude);
        EXPECT_FLOAT_EQ(f0.y(), 0.0f);
    }

    // A forced rebuild takes the new length; so does a new primitive.
    net.rebuild(&d, nullptr, 1);
    EXPECT_FLOAT_EQ(net.spring(0).restLength, 3.0f);
    addPoints(d, {{3, 4, 0}});
    faceOver(d, {1, 2}, false);
    net.rebuild(&d, nullptr, 0);
    EXPECT_EQ(net.springCount(), 4);

    // A point past the last build holds nothing.
    addPoints(d, {{9, 9, 9}});
    UT_Vector3 f;
    net.getForce(d.point(3), f, 1.0f, -1);
    EXPECT_EQ(f, UT_Vector3(0, 0, 0));
}

TEST(GU_SpringNetworkTest, AZeroRestScaleValueAddsNoForce)
{
    // The rest scale of a spring is the mean of the inverses of its ends'
    // values: a zero value makes it infinite and the force infinite along
    // the spring and not a number across it (0 times infinity), which
    // would spread through every later step of the simulation. Such a
    // spring adds no force instead.
    GU_Detail d;
    addPoints(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    faceOver(d, {0, 1, 2}, false);
    const float one = 1.0f;
    const int rs = d.addAttribute("rest", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT);
    *d.point(2)->getData().floatAt(rs) = 0.0f;
    GU_SpringNetwork net;
    net.rebuild(&d, nullptr, 0);
    d.point(1)->setPos(UT_Vector4(3, 0, 0, 1));
    net.computeForces(&d, GU_SPRING_HOOKE, 1.0f, rs, -1, 0.0f);
    UT_Vector3 f1, f2;
    net.getForce(d.point(1), f1, 1.0f, -1);
    net.getForce(d.point(2), f2, 1.0f, -1);
    // Point 1 feels only its spring to point 0; point 2 feels nothing.
    EXPECT_FLOAT_EQ(f1.x(), -1.0f);
    EXPECT_TRUE(std::isfinite(f1.y()));
    EXPECT_FLOAT_EQ(f1.y(), 0.0f);
    EXPECT_EQ(f2, UT_Vector3(0, 0, 0));
}

TEST(GU_SpringNetworkTest, SpringsToPointsTheDetailNoLongerHasAddNoForce)
{
    // Forces are computed on the detail handed in, which may have fewer
    // points than the one the network was built from: a spring whose end
    // is past its points would read outside the point list. Such a spring
    // pulls nothing; the others keep their forces.
    GU_Detail built;
    addPoints(built, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    faceOver(built, {0, 1, 2}, false);
    GU_SpringNetwork net;
    net.rebuild(&built, nullptr, 0);
    ASSERT_EQ(net.springCount(), 4);
    GU_Detail fewer;
    addPoints(fewer, {{0, 0, 0}, {3, 0, 0}});
    net.computeForces(&fewer, GU_SPRING_HOOKE, 1.0f, -1, -1, 0.0f);
    UT_Vector3 f0, f1;
    net.getForce(0, f0, 1.0f);
    net.getForce(1, f1, 1.0f);
    EXPECT_EQ(f0, UT_Vector3(1, 0, 0));
    EXPECT_EQ(f1, UT_Vector3(-1, 0, 0));
}

TEST(GU_SpringNetworkTest, ForcesMatchThePythonTranscription)
{
    struct Case {
        const char *what;
        int mode;
        float restScale;
        bool velocity, restAttr;
    };
    const Case cases[] = {
        {"hooke", GU_SPRING_HOOKE, 1.0f, false, false},
        {"normalised, slack rest", GU_SPRING_NORMALIZE, 0.7f, false, false},
        {"velocities advance the ends", GU_SPRING_HOOKE, 1.0f, true, false},
        {"rest scale from an attribute", GU_SPRING_NORMALIZE, 1.0f, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        // A wrapped mesh, an open curve over its points and a closed face.
        meshOf(d, 3, 4, 1, 0);
        faceOver(d, {0, 5, 10}, false);
        faceOver(d, {1, 2, 6}, true);
        const float zero[3] = {0, 0, 0}, one = 1.0f;
        const int vel = d.addAttribute("v", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        const int rs = d.addAttribute("rest", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT);
        std::ostringstream in;
        in.precision(9);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            float *v = d.point(i)->getData().floatAt(vel);
            v[0] = 0.3f * float(i % 3) - 0.2f;
            v[1] = 0.1f * float(i % 5);
            v[2] = -0.05f * float(i);
            *d.point(i)->getData().floatAt(rs) = 0.5f + 0.25f * float(i % 4);
            const UT_Vector3 p = posOf(d, int(i));
            in << "point " << p.x() << " " << p.y() << " " << p.z() << " " << v[0] << " "
               << v[1] << " " << v[2] << " " << *d.point(i)->getData().floatAt(rs) << "\n";
        }
        in << "hull 3 4 1 0";
        for (int i = 0; i < 12; i++)
            in << " " << i;
        in << "\nface 0 0 5 10\nface 1 1 2 6\n";
        GU_SpringNetwork net;
        net.rebuild(&d, nullptr, 0);
        // Move a few points after the build.
        for (int i : {2, 7, 11}) {
            UT_Vector3 p = posOf(d, i) + UT_Vector3(0.4f, -0.3f, 0.25f * float(i));
            d.point(unsigned(i))->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
            in << "moved " << i << " " << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        const float dt = 0.04f;
        in << "parms " << c.mode << " " << c.restScale << " " << int(c.velocity) << " "
           << int(c.restAttr) << " " << dt << "\n";
        net.computeForces(&d, c.mode, c.restScale, c.restAttr ? rs : -1, c.velocity ? vel : -1,
                          dt);

        kvtest::ScratchDir dir;
        std::string out;
        ASSERT_TRUE(kvtest::writeFile(dir.file("case.txt"), in.str()));
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/spring_network_ref.py' '" +
                                         dir.file("case.txt") + "'",
                                     &out),
                  0);
        std::istringstream lines(out);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            double x, y, z;
            ASSERT_TRUE(lines >> x >> y >> z);
            UT_Vector3 f;
            net.getForce(d.point(i), f, 1.0f, -1);
            EXPECT_NEAR(f.x(), x, 1e-4) << "point " << i;
            EXPECT_NEAR(f.y(), y, 1e-4) << "point " << i;
            EXPECT_NEAR(f.z(), z, 1e-4) << "point " << i;
        }
        std::string word;
        int count = 0;
        ASSERT_TRUE(lines >> word >> count);
        EXPECT_EQ(count, net.springCount());
    }
}
