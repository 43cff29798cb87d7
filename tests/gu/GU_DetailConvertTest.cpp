// Converting primitives: grids of quadrilaterals into one mesh, the
// per-primitive pass with its batched deletions, working groups, and
// interrupted conversions.

#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_PrimMesh.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GuMetaBall.h"
#include "tests/support/KvTestSupport.h"
#include "tests/gu/GU_TestSplineSurfaces.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "tests/support/KvCookBudget.h"

namespace {

// A grid of cols x rows quadrilaterals over shared points in the XY plane;
// the points of row r, column c sit at (c, r).
std::vector<GEO_PrimPoly *>
quadGrid(GU_Detail &d, int cols, int rows, float z = 0)
{
    std::vector<GEO_Point *> pts;
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= cols; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), z, 1));
            pts.push_back(p);
        }
    std::vector<GEO_PrimPoly *> polys;
    auto at = [&](int r, int c) { return pts[size_t(r * (cols + 1) + c)]; };
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
            GEO_Point *q[4] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
            for (unsigned i = 0; i < 4; i++)
                p->getVertex(i).setPt(q[i]);
            polys.push_back(p);
        }
    return polys;
}

// A closed ring of n quadrilaterals round the Z axis (a tube without caps).
void
quadRing(GU_Detail &d, int n)
{
    std::vector<GEO_Point *> lo, hi;
    for (int i = 0; i < n; i++) {
        float a = float(2 * M_PI * i / n);
        lo.push_back(d.appendPoint());
        lo.back()->setPos(UT_Vector4(std::cos(a), std::sin(a), 0, 1));
        hi.push_back(d.appendPoint());
        hi.back()->setPos(UT_Vector4(std::cos(a), std::sin(a), 1, 1));
    }
    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
        GEO_Point *q[4] = {lo[size_t(i)], lo[size_t(j)], hi[size_t(j)], hi[size_t(i)]};
        for (unsigned k = 0; k < 4; k++)
            p->getVertex(k).setPt(q[k]);
    }
}

int
countType(const GU_Detail &d, unsigned type)
{
    int n = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        n += d.primitive(i)->getTypeId() == type;
    return n;
}

int
groupCount(const GU_Detail &d)
{
    int n = 0;
    for (GB_Group *g = d.pointGroups().head(); g; g = GB_GroupList::following(g))
        ++n;
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        ++n;
    return n;
}

// The summed field of unit-radius "wyvill" balls of weight w: w times
// 1 - 22/9 r + 17/9 r^2 - 4/9 r^3 at r = squared distance, 0 past r = 1.
double
wyvillField(const std::vector<std::array<double, 3>> &centres, double w, const UT_Vector4 &p)
{
    double sum = 0;
    for (const auto &c : centres) {
        double dx = p.x() - c[0], dy = p.y() - c[1], dz = p.z() - c[2];
        double r = dx * dx + dy * dy + dz * dz;
        if (r <= 1)
            sum += w * (1 - 22.0 / 9 * r + 17.0 / 9 * r * r - 4.0 / 9 * r * r * r);
    }
    return sum;
}

int thePollsLeft = 0;
void
interruptLater(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePollsLeft <= 0)
        me->interrupt(0);
}

class GU_DetailConvertTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
    }
};

TEST_F(GU_DetailConvertTest, AGridOfQuadsBecomesOneMesh)
{
    struct Case {
        int cols, rows;
    } cases[] = {{3, 2}, {2, 3}, {1, 2}, {4, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        GU_Detail d;
        quadGrid(d, c.cols, c.rows);
        // The drawing's hidden normals of the quadrilaterals do not outlive
        // them: the hull removes them.
        ASSERT_GE(d.computeNormals(1, nullptr, nullptr), 0);
        int groups = groupCount(d);
        GU_ConvertParms parms;
        parms.fromTypes = GEOPRIMPOLY;
        parms.toType = GEOPRIMMESH;
        d.convert(parms);
        EXPECT_LT(d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT), 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        ASSERT_EQ(d.primitive(0)->getTypeId(), unsigned(GEOPRIMMESH));
        auto *m = static_cast<GEO_PrimMesh *>(d.primitive(0));
        // Rows and columns are the two walks' counts plus one, in either
        // order, and the mesh's own points are all that is left.
        std::set<unsigned> dims = {m->getNumRows(), m->getNumCols()};
        EXPECT_EQ(dims, (std::set<unsigned>{unsigned(c.cols + 1), unsigned(c.rows + 1)}));
        EXPECT_EQ(d.numPoints(), unsigned((c.cols + 1) * (c.rows + 1)));
        EXPECT_FALSE(m->isWrappedU());
        EXPECT_FALSE(m->isWrappedV());
        // Every grid position appears exactly once.
        std::set<std::pair<int, int>> seen;
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned k = 0; k < m->getNumCols(); k++) {
                const UT_Vector4 &p = (*m)(r, k).getPt()->getPos();
                seen.insert({int(p.x()), int(p.y())});
            }
        EXPECT_EQ(seen.size(), size_t((c.cols + 1) * (c.rows + 1)));
        // Neighbours in the mesh are neighbours in the grid.
        for (unsigned r = 0; r + 1 < m->getNumRows(); r++)
            for (unsigned k = 0; k + 1 < m->getNumCols(); k++) {
                const UT_Vector4 &p = (*m)(r, k).getPt()->getPos();
                const UT_Vector4 &q = (*m)(r, k + 1).getPt()->getPos();
                const UT_Vector4 &s = (*m)(r + 1, k).getPt()->getPos();
                EXPECT_FLOAT_EQ(std::fabs(p.x() - q.x()) + std::fabs(p.y() - q.y()), 1);
                EXPECT_FLOAT_EQ(std::fabs(p.x() - s.x()) + std::fabs(p.y() - s.y()), 1);
            }
        // The working groups are gone.
        EXPECT_EQ(groupCount(d), groups);
    }
}

TEST_F(GU_DetailConvertTest, ARingOfQuadsWrapsAndIsConsumedWhole)
{
    GU_Detail d;
    quadRing(d, 6);
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMPOLY;
    parms.toType = GEOPRIMMESH;
    d.convert(parms);
    ASSERT_EQ(d.numPrimitives(), 1u);
    auto *m = static_cast<GEO_PrimMesh *>(d.primitive(0));
    ASSERT_EQ(m->getTypeId(), unsigned(GEOPRIMMESH));
    // Six points round the ring, one per polygon, and two along it.
    if (m->isWrappedU()) {
        EXPECT_EQ(m->getNumCols(), 6u);
        EXPECT_EQ(m->getNumRows(), 2u);
    } else {
        ASSERT_TRUE(m->isWrappedV());
        EXPECT_EQ(m->getNumRows(), 6u);
        EXPECT_EQ(m->getNumCols(), 2u);
    }
    EXPECT_EQ(d.numPoints(), 12u);
}

TEST_F(GU_DetailConvertTest, GridsOfQuadsBecomeSplineHulls)
{
    struct Case {
        const char *what;
        int cols, rows;
        unsigned type;
        int linear;
        bool oneHull; // else the per-primitive pass patches each polygon
    } cases[] = {
        {"NURB 3 x 3", 3, 3, GEOPRIMNURBSURF, 0, true},
        {"NURB 5 x 4", 5, 4, GEOPRIMNURBSURF, 0, true},
        {"Bezier 3 x 6", 3, 6, GEOPRIMBEZSURF, 0, true},
        {"linear Bezier 2 x 4", 2, 4, GEOPRIMBEZSURF, 1, true},
        // Five points a side do not suit a cubic Bezier surface.
        {"Bezier 4 x 4", 4, 4, GEOPRIMBEZSURF, 0, false},
        // Two points a side are too few for a cubic NURB surface.
        {"NURB 1 x 3", 1, 3, GEOPRIMNURBSURF, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        quadGrid(d, c.cols, c.rows, 2);
        GU_ConvertParms parms;
        parms.fromTypes = GEOPRIMPOLY;
        parms.toType = int(c.type);
        parms.linear = c.linear;
        parms.surfaceType = 1;
        d.convert(parms);
        if (!c.oneHull) {
            // Each quadrilateral becomes its own boundary patch.
            EXPECT_EQ(countType(d, c.type), c.cols * c.rows);
            EXPECT_EQ(d.numPrimitives(), unsigned(c.cols * c.rows));
            continue;
        }
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *s = dynamic_cast<GEO_SplineSurface *>(d.primitive(0));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTypeId(), c.type);
        // A linear build is raised to the asked orders afterwards (still
        // flat, on more control points).
        EXPECT_EQ(s->getUOrder(), 4);
        EXPECT_EQ(s->getConnectivity(), 1);
        EXPECT_FALSE(s->isDegenerate());
        if (c.linear) {
            EXPECT_EQ(s->getNumCols() * s->getNumRows(),
                      unsigned((3 * c.cols + 1) * (3 * c.rows + 1)));
            EXPECT_EQ((*s)(0, 0).getPt()->getPos().z(), 2.0f);
            continue;
        }
        EXPECT_EQ(d.numPoints(), unsigned((c.cols + 1) * (c.rows + 1)));
        // The control points are the grid's points, each once, neighbours
        // next to each other.
        std::set<std::pair<int, int>> seen;
        for (unsigned r = 0; r < s->getNumRows(); r++)
            for (unsigned k = 0; k < s->getNumCols(); k++) {
                const UT_Vector4 &p = (*s)(r, k).getPt()->getPos();
                EXPECT_EQ(p.z(), 2.0f);
                seen.insert({int(p.x()), int(p.y())});
                if (k + 1 < s->getNumCols()) {
                    const UT_Vector4 &q = (*s)(r, k + 1).getPt()->getPos();
                    EXPECT_FLOAT_EQ(std::fabs(p.x() - q.x()) + std::fabs(p.y() - q.y()), 1);
                }
            }
        EXPECT_EQ(seen.size(), size_t((c.cols + 1) * (c.rows + 1)));
    }
    // A ring closes the NURB surface in its wrapped direction, without end
    // interpolation there.
    GU_Detail d;
    quadRing(d, 6);
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMPOLY;
    parms.toType = GEOPRIMNURBSURF;
    parms.orderV = 2;
    parms.orderU = 2;
    d.convert(parms);
    ASSERT_EQ(d.numPrimitives(), 1u);
    auto *n = dynamic_cast<GU_PrimNURBMesh *>(d.primitive(0));
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->isWrappedU() || n->isWrappedV());
    if (n->isWrappedU()) {
        EXPECT_EQ(n->getNumCols(), 6u);
        EXPECT_EQ(n->getUEndInterpolation(), 0);
        EXPECT_EQ(n->getVEndInterpolation(), 1);
    } else {
        EXPECT_EQ(n->getNumRows(), 6u);
        EXPECT_EQ(n->getVEndInterpolation(), 0);
    }
}

// The positions of a mesh's points, row by row, with its counts and wraps.
std::vector<float>
meshLayout(const GU_Detail &d)
{
    std::vector<float> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *prim = d.primitive(i);
        out.push_back(float(prim->getTypeId()));
        if (prim->getTypeId() != GEOPRIMMESH) {
            out.push_back(float(prim->getVertexCount()));
            continue;
        }
        const auto *m = static_cast<const GEO_PrimMesh *>(prim);
        out.insert(out.end(), {float(m->getNumRows()), float(m->getNumCols()),
                               float(m->isWrappedU()), float(m->isWrappedV())});
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned k = 0; k < m->getNumCols(); k++) {
                const UT_Vector4 &p = (*m)(r, k).getPt()->getPos();
                out.insert(out.end(), {p.x(), p.y(), p.z()});
            }
    }
    return out;
}

TEST_F(GU_DetailConvertTest, TheCandidateIndexFindsWhatTheSearchOverTheGroupFinds)
{
    // An unordered group is searched through an index of the polygons at
    // each point, an ordered one polygon by polygon in group order (here
    // number order): both must build the same hull. The fin is a fifth
    // polygon on an edge of the grid, so that two candidates cross that
    // edge and the lowest-numbered one has to win; the ring wraps.
    struct Case {
        const char *name;
        int cols, rows;
        bool fin, ring;
    } cases[] = {{"grid", 5, 3, false, false},
                 {"tall grid", 2, 6, false, false},
                 {"grid with a fin", 4, 3, true, false},
                 {"ring", 0, 0, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> layouts[2];
        for (int ordered = 0; ordered < 2; ordered++) {
            GU_Detail d;
            if (c.ring) {
                quadRing(d, 7);
            } else {
                quadGrid(d, c.cols, c.rows);
            }
            if (c.fin) {
                // On the edge between the first two polygons, from (1, 0)
                // to (1, 1), standing up out of the plane.
                GEO_Point *a = d.point(1), *b = d.point(unsigned(c.cols + 2));
                GEO_Point *e = d.appendPoint(), *f = d.appendPoint();
                e->setPos(UT_Vector4(1, 1, 1, 1));
                f->setPos(UT_Vector4(1, 0, 1, 1));
                GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
                GEO_Point *q[4] = {b, a, f, e};
                for (unsigned i = 0; i < 4; i++)
                    p->getVertex(i).setPt(q[i]);
            }
            GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("src");
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                g->add(d.primitive(i), ordered);
            ASSERT_EQ(g->isOrdered() != 0, ordered != 0);
            GU_ConvertParms parms;
            parms.fromTypes = GEOPRIMPOLY;
            parms.toType = GEOPRIMMESH;
            parms.group = g;
            d.convert(parms);
            // The fin is left to the per-primitive pass, which makes it
            // a mesh of its own.
            EXPECT_EQ(countType(d, GEOPRIMMESH), c.fin ? 2 : 1);
            layouts[ordered] = meshLayout(d);
        }
        EXPECT_EQ(layouts[0], layouts[1]);
    }
}

// A fixture for the hull reference: polygons given by point numbers, each
// point at x = its number with a point value 1000 + its number.
struct HullFixture {
    const char *name;
    int points;
    std::vector<std::vector<int>> polys;
    std::vector<int> members;          // empty: no group, every primitive
    std::vector<int> pointGroup;       // the points of "pg"
    std::vector<int> primGroup;        // the primitives of "tag"
    bool orderedTag, keepGroups;
};

// A cols x rows grid of quadrilaterals on points base.., every polygon's
// vertices turned by the same random amount, the polygons in random order.
void
gridPolys(std::vector<std::vector<int>> &out, int base, int cols, int rows, std::mt19937 &rng)
{
    std::vector<std::vector<int>> polys;
    const int turn = int(rng() % 4);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            int k = base + r * (cols + 1) + c;
            std::vector<int> q = {k, k + 1, k + cols + 2, k + cols + 1};
            std::rotate(q.begin(), q.begin() + turn, q.end());
            polys.push_back(q);
        }
    std::shuffle(polys.begin(), polys.end(), rng);
    out.insert(out.end(), polys.begin(), polys.end());
}

TEST_F(GU_DetailConvertTest, HullsMatchTheReferenceWalk)
{
    // Against tests/gu/hull_convert_ref.py: the same points (copied or
    // kept, in order, with their values and point groups), the same
    // primitives in order on them, and the hull in the groups of its
    // polygons. Polygons of the grid outside the converted group keep
    // their points, so those grid points are copies.
    std::mt19937 rng(7);
    std::vector<HullFixture> cases;
    {
        HullFixture f{"shuffled grid", 24, {}, {}, {1, 5, 9}, {}, false, false};
        gridPolys(f.polys, 0, 5, 3, rng);
        cases.push_back(f);
    }
    {
        HullFixture f{"two grids", 12 + 20, {}, {}, {}, {}, false, false};
        gridPolys(f.polys, 0, 3, 2, rng);
        gridPolys(f.polys, 12, 4, 3, rng);
        cases.push_back(f);
    }
    {
        // More hull rows than the points are placed at a time, and not a
        // whole number of such bands, with point values and a point group
        // on the points that become the hull's.
        HullFixture f{"grid wider than a band", 38 * 20, {}, {}, {}, {}, false, false};
        gridPolys(f.polys, 0, 37, 19, rng);
        for (int k = 0; k < 38 * 20; k += 7)
            f.pointGroup.push_back(k);
        cases.push_back(f);
    }
    {
        HullFixture f{"ring", 14, {}, {}, {}, {}, false, false};
        for (int i = 0; i < 7; i++) {
            int j = (i + 1) % 7;
            f.polys.push_back({2 * i, 2 * j, 2 * j + 1, 2 * i + 1});
        }
        cases.push_back(f);
    }
    for (bool ordered : {false, true}) {
        HullFixture f{ordered ? "group beside others, ordered tag" : "group beside others", 20 + 2,
                      {}, {}, {0, 3, 7, 12, 19, 21}, {}, ordered, true};
        gridPolys(f.polys, 0, 4, 3, rng);
        for (int i = 0; i < 12; i++)
            f.members.push_back(i);
        std::shuffle(f.members.begin(), f.members.end(), rng);
        // A triangle on two corner points and a quadrilateral on an edge,
        // outside the group; the tag holds a grid polygon and the triangle.
        f.polys.push_back({0, 1, 20});
        f.polys.push_back({18, 19, 21, 20});
        f.primGroup = {5, 12};
        cases.push_back(f);
    }

    for (const HullFixture &f : cases) {
        SCOPED_TRACE(f.name);
        GU_Detail d;
        const int wOff = d.addAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
        ASSERT_GE(wOff, 0);
        std::ostringstream in;
        in << "points " << f.points << "\n";
        for (int k = 0; k < f.points; k++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(k), 0, 0, 1));
            *p->getData().floatAt(wOff) = 1000.0f + float(k);
        }
        for (const auto &poly : f.polys) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(poly.size()), 0, 0);
            in << "poly";
            for (size_t i = 0; i < poly.size(); i++) {
                p->getVertex(unsigned(i)).setPt(d.point(unsigned(poly[i])));
                in << " " << poly[i];
            }
            in << "\n";
        }
        GB_PointGroup *pg = d.pointGroups().newGroup("pg");
        in << "pgroup pg";
        for (int k : f.pointGroup) {
            pg->add(d.point(unsigned(k)));
            in << " " << k;
        }
        in << "\n";
        GB_PrimitiveGroup *tag = d.primitiveGroups().newGroup("tag");
        in << "group tag";
        for (int i : f.primGroup) {
            tag->add(d.primitive(unsigned(i)), f.orderedTag);
            in << " " << i;
        }
        in << "\nkeepgroups " << f.keepGroups << "\n";
        GU_ConvertParms parms;
        parms.fromTypes = GEOPRIMPOLY;
        parms.toType = GEOPRIMMESH;
        parms.keepGroups = f.keepGroups;
        GB_PrimitiveGroup *src = nullptr;
        if (!f.members.empty()) {
            src = d.primitiveGroups().newGroup("src");
            in << "members";
            for (int i : f.members) {
                src->add(d.primitive(unsigned(i)));
                in << " " << i;
            }
            in << "\n";
            // Numbered order is the group's order.
            std::vector<int> sorted = f.members;
            std::sort(sorted.begin(), sorted.end());
            std::ostringstream again;
            again << "members";
            for (int i : sorted)
                again << " " << i;
            std::string text = in.str();
            text.replace(text.rfind("members"), std::string::npos, again.str() + "\n");
            in.str(text);
            in.seekp(0, std::ios::end);
            parms.group = src;
        }
        d.convert(parms);

        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
        std::string want;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/hull_convert_ref.py' '" + dir.file("in.txt") +
                                         "'",
                                     &want),
                  0);
        std::ostringstream got;
        for (unsigned k = 0; k < d.numPoints(); k++) {
            const GEO_Point *p = d.point(k);
            const int srcNum = int(p->getPos().x());
            EXPECT_EQ(*p->getData().floatAt(wOff), 1000.0f + float(srcNum)) << "point " << k;
            got << "point " << srcNum << " " << (pg->contains(p) ? "pg" : "-") << "\n";
        }
        int meshes = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            if (p->getTypeId() == GEOPRIMMESH) {
                const auto *m = static_cast<const GEO_PrimMesh *>(p);
                got << "mesh " << m->getNumRows() << " " << m->getNumCols() << " "
                    << (m->isWrappedU() ? 1 : 0) << " " << (m->isWrappedV() ? 1 : 0);
                meshes++;
            } else {
                got << "poly";
            }
            for (int k = 0; k < p->getVertexCount(); k++)
                got << " " << p->getVertex(unsigned(k)).getPt()->getNum();
            got << " groups " << (tag->contains(p) ? "tag" : "-") << "\n";
        }
        EXPECT_GE(meshes, 1);
        EXPECT_EQ(got.str(), want);
    }
}

TEST_F(GU_DetailConvertTest, HullSetupRefusesTrianglesAndSingles)
{
    GU_Detail d;
    std::vector<GEO_PrimPoly *> polys = quadGrid(d, 2, 1);
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMPOLY;
    parms.toType = GEOPRIMMESH;
    // One polygon: nothing to join.
    GB_PrimitiveGroup *one = d.primitiveGroups().newGroup("one");
    one->add(polys[0]);
    parms.group = one;
    EXPECT_EQ(d.setupHull(parms, 0), 0);
    // A triangle next to the quads stops the walk and changes nothing.
    GEO_PrimPoly *t = GU_PrimPoly::build(&d, 3, 0, 0);
    t->getVertex(0).setPt(polys[1]->getVertex(1).getPt());
    t->getVertex(1).setPt(polys[1]->getVertex(2).getPt());
    t->getVertex(2).setPt(d.appendPoint());
    GB_PrimitiveGroup *all = d.primitiveGroups().newGroup("all");
    d.primitiveGroups().fillGroup(*all);
    parms.group = all;
    EXPECT_EQ(d.setupHull(parms, 0), 0);
    EXPECT_EQ(d.numPrimitives(), 3u);
    EXPECT_EQ(d.primitiveGroups().entries(*all), 3);
}

TEST_F(GU_DetailConvertTest, ConvertNewKeepsTheSourcesAndTakesThemOutOfTheGroup)
{
    GU_Detail d;
    quadGrid(d, 3, 2);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("src");
    d.primitiveGroups().fillGroup(*g);
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMPOLY;
    parms.toType = GEOPRIMMESH;
    parms.group = g;
    d.convertNew(parms);
    EXPECT_EQ(countType(d, GEOPRIMPOLY), 6);
    EXPECT_EQ(countType(d, GEOPRIMMESH), 1);
    EXPECT_EQ(d.primitiveGroups().entries(*g), 0);
    EXPECT_EQ(parms.group, g);
    EXPECT_EQ(parms.deletePointGroup, nullptr);
    EXPECT_EQ(parms.deletePrimGroup, nullptr);
}

TEST_F(GU_DetailConvertTest, PerPrimitivePassAndWorkingGroupNames)
{
    GU_Detail d;
    // Taken names are skipped: the working groups get the lowest free one.
    d.pointGroups().newGroup("__gu_convert_delpts0__");
    GU_ConvertParms names;
    EXPECT_STREQ(names.getDeletePointGroup(&d)->getName(), "__gu_convert_delpts1__");
    EXPECT_STREQ(names.getDeletePrimGroup(&d)->getName(), "__gu_convert_delprims0__");
    EXPECT_EQ(names.getDeletePointGroup(nullptr), names.deletePointGroup);
    d.destroyPointGroup(names.deletePointGroup);
    d.destroyPrimitiveGroup(names.deletePrimGroup);

    // Triangles to Bezier curves one by one.
    for (int i = 0; i < 5; i++) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 1);
        for (unsigned k = 0; k < 3; k++)
            p->getVertex(k).getPt()->setPos(UT_Vector4(float(k), float(i), float(k * k), 1));
    }
    unsigned points = d.numPoints();
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMPOLY;
    parms.toType = GEOPRIMBEZCURVE;
    d.convert(parms);
    EXPECT_EQ(countType(d, GEOPRIMPOLY), 0);
    EXPECT_EQ(countType(d, GEOPRIMBEZCURVE), 5);
    EXPECT_GE(d.numPoints(), points);
    EXPECT_EQ(groupCount(d), 1);    // only the taken name left
    EXPECT_EQ(parms.group, nullptr);
    // Nothing at all for toType -1.
    GU_ConvertParms none;
    none.toType = -1;
    d.convert(none);
    EXPECT_EQ(countType(d, GEOPRIMBEZCURVE), 5);
}

TEST_F(GU_DetailConvertTest, AnInterruptedConversionFlushesWhatItConverted)
{
    GU_Detail d;
    const int n = 100;
    for (int i = 0; i < n; i++) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 1);
        for (unsigned k = 0; k < 3; k++)
            p->getVertex(k).getPt()->setPos(UT_Vector4(float(k), float(i), 0, 1));
    }
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptLater);
    thePollsLeft = 2;   // stops at the second poll of the pass
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMPOLY;
    parms.toType = GEOPRIMBEZCURVE;
    parms.interrupt = intr;
    d.convert(parms);
    intr->setCallback(nullptr);
    int polys = countType(d, GEOPRIMPOLY);
    int curves = countType(d, GEOPRIMBEZCURVE);
    // Some were converted, some not, and no source stays beside its
    // conversion: an interrupted pass still flushes its batch, since the
    // converted sources of a batch left unflushed would stay in the detail
    // and the output would hold each of those primitives twice, once as
    // its source and once converted.
    EXPECT_GT(curves, 0);
    EXPECT_LT(curves, n);
    EXPECT_EQ(polys + curves, n);
    EXPECT_EQ(groupCount(d), 0);
}

TEST_F(GU_DetailConvertTest, MetaballsBecomePolygonSurfaces)
{
    // Two overlapping balls make one surface, a third far off its own.
    const std::vector<std::array<double, 3>> centres = {{0, 0, 0}, {1.2, 0, 0}, {0, 0, 6}};
    struct Case {
        const char *what;
        int keepSources;
        bool useGroup;
        unsigned fromTypes;
    } cases[] = {
        {"convert, no group", 0, false, GEOPRIMMETABALL},
        {"convert of a group", 0, true, ~0u},
        {"convertNew of a group", 1, true, GEOPRIMMETABALL | GEOPRIMPOLY},
        {"convertNew, no group", 1, false, GEOPRIMMETABALL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GB_PrimitiveGroup *blob = d.primitiveGroups().newGroup("blob");
        for (const auto &p : centres)
            blob->add(gumeta::ball(d, float(p[0]), float(p[1]), float(p[2])));
        GB_PrimitiveGroup *src = d.primitiveGroups().newGroup("src");
        d.primitiveGroups().fillGroup(*src);
        GU_ConvertParms parms;
        parms.fromTypes = c.fromTypes;
        parms.toType = GEOPRIMPOLY;
        parms.keepGroups = 1;
        parms.group = c.useGroup ? src : nullptr;
        if (c.keepSources)
            d.convertNew(parms);
        else
            d.convert(parms);

        EXPECT_EQ(countType(d, GEOPRIMMETABALL), c.keepSources ? 3 : 0);
        int polys = countType(d, GEOPRIMPOLY);
        EXPECT_GT(polys, 200);
        // The metaballs left the caller's group; the surfaces are not in it.
        if (c.useGroup) {
            EXPECT_EQ(d.primitiveGroups().entries(*src), 0);
        }
        EXPECT_EQ(parms.group, c.useGroup ? src : nullptr);
        // The surfaces joined the metaballs' group.
        EXPECT_EQ(d.primitiveGroups().entries(*blob), polys + (c.keepSources ? 3 : 0));
        // No working or cluster group stays behind. The cluster groups are
        // removed although the cluster list itself leaves them: kept, each
        // conversion of a detail would add a new set of hidden groups (with a
        // membership word on every primitive) that nothing reads again, and a
        // detail converted again and again would pile them up without bound.
        EXPECT_EQ(groupCount(d), 2);

        // Every new point lies where the summed field reaches 1; the points
        // round the far ball and those round the pair are apart.
        int nearFar = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            if (prim->getTypeId() != GEOPRIMPOLY)
                continue;
            for (unsigned k = 0; k < unsigned(prim->getVertexCount()); k++) {
                const UT_Vector4 &pos = prim->getVertex(k).getPt()->getPos();
                EXPECT_NEAR(wyvillField(centres, 2, pos), 1.0, 0.02);
                nearFar += pos.z() > 3;
            }
        }
        EXPECT_GT(nearFar, 0);
    }

    // Metaballs outside fromTypes, or a target other than polygons, stay.
    for (int toType : {int(GEOPRIMPOLY), int(GEOPRIMNURBCURVE)}) {
        GU_Detail d;
        gumeta::ball(d, 0, 0, 0);
        GU_ConvertParms parms;
        parms.fromTypes = toType == GEOPRIMPOLY ? GEOPRIMNURBCURVE : GEOPRIMMETABALL;
        parms.toType = toType;
        d.convert(parms);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(countType(d, GEOPRIMMETABALL), 1);
    }
}

} // namespace

// A converted primitive joins every primitive group of its source, the
// caller's own working groups (internal ones) included: an operator that
// keeps its sources in a working group goes on with the results in it.
TEST_F(GU_DetailConvertTest, ResultsJoinEveryGroupOfTheirSource)
{
    struct Case {
        const char *name;
        unsigned from;
        int to, hull;
        GEO_Primitive *(*make)(GU_Detail &);
    };
    const Case cases[] = {
        {"NURB surface to mesh", GEOPRIMNURBSURF, GEOPRIMMESH, 1,
         [](GU_Detail &d) -> GEO_Primitive * { return GU_PrimNURBMesh::build(&d, 4, 4, 4, 4); }},
        {"NURB surface to polygons", GEOPRIMNURBSURF, GEOPRIMPOLY, 0,
         [](GU_Detail &d) -> GEO_Primitive * { return GU_PrimNURBMesh::build(&d, 4, 4, 4, 4); }},
        {"mesh to polygons", GEOPRIMMESH, GEOPRIMPOLY, 0,
         [](GU_Detail &d) -> GEO_Primitive * { return GU_PrimMesh::build(&d, 3, 3, 0, 0, 0, 1); }},
        {"mesh to NURB surface", GEOPRIMMESH, GEOPRIMNURBSURF, 0,
         [](GU_Detail &d) -> GEO_Primitive * { return GU_PrimMesh::build(&d, 4, 4, 0, 0, 0, 1); }},
        {"NURB curve to polygon", GEOPRIMNURBCURVE, GEOPRIMPOLY, 0,
         [](GU_Detail &d) -> GEO_Primitive * { return GU_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1); }},
        {"polygon to NURB curve", GEOPRIMPOLY, GEOPRIMNURBCURVE, 0,
         [](GU_Detail &d) -> GEO_Primitive * { return GU_PrimPoly::build(&d, 4, 1, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Primitive *src = c.make(d);
        ASSERT_NE(src, nullptr);
        for (unsigned i = 0; i < d.numPoints(); i++)
            d.point(i)->setPos(UT_Vector4(float(i % 4), float(i / 4), float(i % 3), 1));
        GB_PrimitiveGroup *user = d.primitiveGroups().newGroup("keep");
        GB_PrimitiveGroup *work = d.primitiveGroups().newGroup("__work__", 1);
        GB_PrimitiveGroup *other = d.primitiveGroups().newGroup("other");
        user->add(src);
        work->add(src);
        GU_ConvertParms parms;
        parms.fromTypes = c.from;
        parms.toType = c.to;
        parms.hull = c.hull;
        parms.keepGroups = 1;
        d.convertNew(parms);
        ASSERT_GT(d.numPrimitives(), 1u);
        for (unsigned i = 1; i < d.numPrimitives(); i++) {
            const GEO_Primitive *made = d.primitive(i);
            EXPECT_TRUE(user->contains(made)) << "result " << i;
            EXPECT_TRUE(work->contains(made)) << "result " << i;
            EXPECT_FALSE(other->contains(made)) << "result " << i;
        }
    }
}

// A synth's trimmed surface of many trim loops, each zigzagging across the
// domain, converted to polygons: the trimmed tessellation's cut cells and
// the trim samples they make are asked of the memory budget as they grow.
// Refused, the surface gives no polygons and the conversion says why. (Ten
// loops: forty, sampled into some two million points, make as many trim
// samples, more than the usual budget once their bytes are counted.)
TEST_F(GU_DetailConvertTest, AHostileTrimmedSurfaceAsksTheMemoryBudgetForItsCells)
{
    const int loops = 10, teeth = 100;
    auto trimmedSurface = [&](GU_Detail &d) {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 40, 40, 3, 3);
        ASSERT_NE(s, nullptr);
        GUflatGrid(s);
        GEO_Profiles *profiles = s->profiles(1);
        float u0, v0, u1, v1;
        profiles->getDomain(u0, v0, u1, v1);
        const float w = u1 - u0, h = v1 - v0;
        for (int l = 0; l < loops; l++) {
            const float left = u0 + w * float(l) / loops, width = w / loops;
            // Counter-clockwise: along the bottom, then the teeth back.
            std::vector<float> uv = {left + 0.1f * width, v0 + 0.05f * h,
                                     left + 0.9f * width, v0 + 0.05f * h};
            for (int i = teeth - 1; i >= 0; i--) {
                uv.push_back(left + width * (0.1f + 0.8f * (float(i) + 1) / teeth));
                uv.push_back(v0 + 0.1f * h);
                uv.push_back(left + width * (0.1f + 0.8f * (float(i) + 0.5f) / teeth));
                uv.push_back(v1 - 0.1f * h);
            }
            const int n = int(uv.size() / 2);
            GD_PrimPoly *p = GD_PrimPoly::build(profiles, n, 1, 1);
            for (int i = 0; i < n; i++)
                p->getPoint(unsigned(i))
                    ->setPos(UT_Vector3(uv[size_t(2 * i)], uv[size_t(2 * i + 1)], 1));
            profiles->newTrimRegion(0)->appendCurve(p, 0.0f, float(n));
        }
    };
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMNURBSURF;
    parms.toType = GEOPRIMPOLY;
    auto polygonsOf = [](const GU_Detail &d) {
        unsigned n = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            n += d.primitive(i)->getTypeId() == unsigned(GEOPRIMPOLY);
        return n;
    };
    UT_ErrorManager *errors = UTgetErrorManager();
    errors->clearErrors();
    {
        // Within the usual budget: the trimmed polygons.
        GU_Detail d;
        trimmedSurface(d);
        d.convert(parms);
        EXPECT_EQ(errors->getNumErrors(), 0);
        EXPECT_GT(polygonsOf(d), unsigned(loops * teeth));
    }
    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    GU_Detail d;
    trimmedSurface(d);
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (2 << 20));
    d.convert(parms);
    bool said = false;
    for (int i = 0; i < errors->getNumErrors(); i++) {
        const char *text = errors->getError(i)->getArgument();
        said |= text && std::string(text).find("Trimmed surface: Not enough memory budget") == 0;
    }
    EXPECT_TRUE(said);
    EXPECT_EQ(polygonsOf(d), 0u);
    errors->clearErrors();
}

// A trim loop that crosses one breakpoint line back and forth 2,000 times
// leaves 2,000 chains in each of the two cells beside it: converting the
// surface joins them under the conversion's interrupt, so a spent budget
// ends those cells, which then give no polygons.
TEST_F(GU_DetailConvertTest, JoiningACellsManyChainsAnswersToTheConversionsInterrupt)
{
    auto combed = [](GU_Detail &d) {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 3, 3, 2, 2);
        ASSERT_NE(s, nullptr);
        GUflatGrid(s);
        GEO_Profiles *profiles = s->profiles(1);
        float u0, v0, u1, v1;
        profiles->getDomain(u0, v0, u1, v1);
        const float mid = 0.5f * (u0 + u1), w = u1 - u0, h = v1 - v0;
        const int teeth = 2000;
        const float dv = 0.8f * h / teeth;
        std::vector<float> uv = {mid - 0.05f * w, v0 + 0.1f * h};
        for (int i = 0; i < teeth; i++) {
            uv.insert(uv.end(), {mid + 0.05f * w, v0 + 0.1f * h + (float(i) + 0.5f) * dv});
            uv.insert(uv.end(), {mid - 0.05f * w, v0 + 0.1f * h + float(i + 1) * dv});
        }
        uv.insert(uv.end(), {u0 + 0.25f * w, v0 + 0.9f * h, u0 + 0.25f * w, v0 + 0.1f * h});
        const int n = int(uv.size() / 2);
        GD_PrimPoly *p = GD_PrimPoly::build(profiles, n, 1, 1);
        for (int i = 0; i < n; i++)
            p->getPoint(unsigned(i))
                ->setPos(UT_Vector3(uv[size_t(2 * i)], uv[size_t(2 * i + 1)], 1));
        profiles->newTrimRegion(0)->appendCurve(p, 0.0f, float(n));
    };
    auto polygonsOf = [](const GU_Detail &d) {
        unsigned n = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            n += d.primitive(i)->getTypeId() == unsigned(GEOPRIMPOLY);
        return n;
    };
    GU_ConvertParms parms;
    parms.fromTypes = GEOPRIMNURBSURF;
    parms.toType = GEOPRIMPOLY;
    GU_Detail whole;
    combed(whole);
    whole.convert(parms);
    // Some 2,000 polygons or more between the teeth.
    EXPECT_GT(polygonsOf(whole), 2000u);

    GU_Detail stopped;
    {
        KvCookBudget cook(0, 1e-9, 1.0);
        combed(stopped);
        parms.interrupt = &cook.interrupt;
        stopped.convert(parms);
        parms.interrupt = nullptr;
        EXPECT_GT(cook.frame.getStops(), 0);
    }
    // The cells beside the line give none of theirs; the others are whole.
    EXPECT_LT(polygonsOf(stopped), polygonsOf(whole) / 10) << polygonsOf(whole) << " whole";
}
