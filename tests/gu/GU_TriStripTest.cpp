// Triangle strips: the small cases as a table (a quadrilateral, a
// triangle, two triangles joined and flipped, a flipped strip starting on
// a repeated point, opposite orientations kept apart, cutting at 4 and
// 5), what is left alone, and random meshes (and
// hundreds of triangles piled on one edge) whose strips, expanded back by
// tests/gu/tristrip_ref.py, give the input's oriented triangles with their
// vertex values, primitive values and groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Tri.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/poly/GU_TriStrip.h"
#include "tests/support/KvTestSupport.h"

namespace {

GEO_PrimPoly *
stripPoly(GU_Detail &d, const std::vector<int> &pts, int open = 0)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), open, 0);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).setPt(d.point(unsigned(pts[i])));
    return p;
}

void
stripPoints(GU_Detail &d, int n)
{
    for (int i = 0; i < n; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i / 2), float(i % 2), 0, 1));
}

std::vector<std::vector<int>>
stripsOf(const GU_Detail &d)
{
    std::vector<std::vector<int>> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        if (p->getTypeId() != GEOPRIMTRISTRIP)
            continue;
        std::vector<int> s;
        for (int k = 0; k < p->getVertexCount(); k++)
            s.push_back(int(p->getVertex(unsigned(k)).getPt()->getNum()));
        out.push_back(s);
    }
    return out;
}

// A row of four quadrilaterals on points 0 .. 9 (bottom even, top odd).
void
quadRow(GU_Detail &d)
{
    stripPoints(d, 10);
    for (int q = 0; q < 4; q++)
        stripPoly(d, {2 * q, 2 * q + 2, 2 * q + 3, 2 * q + 1});
}

TEST(GU_TriStripTest, SmallCases)
{
    struct Case {
        const char *what;
        int points;
        std::vector<std::vector<int>> polys;
        int constrain, maxLength;
        std::vector<std::vector<int>> strips;
    } cases[] = {
        {"nothing at all", 0, {}, 0, 10, {}},
        {"points without polygons", 3, {}, 0, 10, {}},
        {"quadrilateral", 4, {{0, 1, 2, 3}}, 0, 10, {{0, 3, 1, 2}}},
        {"a point no polygon uses", 5, {{0, 1, 2, 3}}, 0, 10, {{0, 3, 1, 2}}},
        {"triangle", 3, {{0, 1, 2}}, 0, 10, {{0, 2, 1}}},
        {"two triangles, flipped after the front", 4, {{0, 1, 2}, {2, 1, 3}}, 0, 10,
         {{3, 3, 2, 1, 0}}},
        // Turning a strip that starts with two vertices on one point drops
        // the first instead of reversing: its one triangle of three points,
        // (0, 2, 1), is the input's (2, 1, 0).
        {"a turned strip starting on a repeated point", 3, {{1, 0, 0}, {2, 1, 0}}, 0, 10,
         {{0, 1, 2}}},
        // The second triangle has no neighbour count and starts first.
        {"opposite orientation is not joined", 4, {{0, 1, 2}, {1, 2, 3}}, 0, 10,
         {{2, 1, 3}, {0, 2, 1}}},
        {"a strip no longer than the maximum is not cut", 4, {{0, 1, 2, 3}}, 1, 4,
         {{0, 3, 1, 2}}},
        {"two triangles, constrained below 3", 4, {{0, 1, 2}, {2, 1, 3}}, 1, 1,
         {{3, 3, 2}, {1, 2, 3}, {2, 1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        stripPoints(d, c.points);
        for (const auto &p : c.polys)
            stripPoly(d, p);
        GU_TriStripParms parms;
        parms.constrainLength = c.constrain;
        parms.maxLength = c.maxLength;
        EXPECT_EQ(d.triStrip(parms), 0);
        EXPECT_GE(parms.maxLength, 3);
        // A cut strip is deleted: only its pieces are left.
        EXPECT_EQ(stripsOf(d), c.strips);
        EXPECT_EQ(d.numPrimitives(), c.strips.size());
        EXPECT_EQ(d.numPoints(), unsigned(c.points));
        EXPECT_EQ(d.primitiveGroups().find("__sop_tristrip_stripped__"), nullptr);
    }
}

TEST(GU_TriStripTest, CuttingLongStrips)
{
    GU_Detail whole;
    quadRow(whole);
    GU_TriStripParms parms;
    whole.triStrip(parms);
    auto longStrip = stripsOf(whole);
    ASSERT_EQ(longStrip.size(), 1u);
    ASSERT_EQ(longStrip[0].size(), 10u);
    const std::vector<int> &s = longStrip[0];
    struct Case {
        int maxLength;
        std::vector<int> starts, lengths;
    } cases[] = {{4, {0, 2, 4, 6}, {4, 4, 4, 4}}, {5, {0, 3, 6}, {5, 5, 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxLength);
        GU_Detail d;
        quadRow(d);
        GU_TriStripParms p;
        p.constrainLength = 1;
        p.maxLength = c.maxLength;
        d.triStrip(p);
        auto pieces = stripsOf(d);
        ASSERT_EQ(pieces.size(), c.starts.size());
        for (size_t k = 0; k < pieces.size(); k++) {
            std::vector<int> want(s.begin() + c.starts[k],
                                  s.begin() + c.starts[k] + c.lengths[k]);
            // A piece at an odd offset turns: an even-length piece gets a
            // copy of its last vertex first, then the order reverses.
            if (c.starts[k] & 1) {
                if (!(want.size() & 1))
                    want.push_back(want.back());
                std::reverse(want.begin(), want.end());
            }
            EXPECT_EQ(pieces[k], want) << "piece " << k;
        }
    }
}

// A strip takes the primitive values and groups of the polygon it started
// from, not of the polygons it grew into, and so do the pieces it is cut
// into. Of the triangles (0, 1, 2) and (2, 1, 3) the second has no
// neighbour count (the first has 2) and starts the strip 3, 3, 2, 1, 0:
// its tag 9 and its group "second" go to the strip, the first's tag 7 and
// group "first" do not.
TEST(GU_TriStripTest, StripsKeepTheValuesOfTheirStartPolygon)
{
    for (int constrain : {0, 1}) {
        SCOPED_TRACE(constrain);
        GU_Detail d;
        stripPoints(d, 4);
        const int tagOff = d.addAttribute("tag", 4, GB_ATTRIB_INT, nullptr, GEO_PRIMITIVE_DICT);
        ASSERT_GE(tagOff, 0);
        GB_PrimitiveGroup *first = d.primitiveGroups().newGroup("first");
        GB_PrimitiveGroup *second = d.primitiveGroups().newGroup("second");
        GEO_PrimPoly *a = stripPoly(d, {0, 1, 2});
        GEO_PrimPoly *b = stripPoly(d, {2, 1, 3});
        *a->getData().intAt(tagOff) = 7;
        *b->getData().intAt(tagOff) = 9;
        first->add(a);
        second->add(b);
        GU_TriStripParms parms;
        parms.constrainLength = constrain;
        parms.maxLength = 3;
        d.triStrip(parms);
        const std::vector<std::vector<int>> want =
            constrain ? std::vector<std::vector<int>>{{3, 3, 2}, {1, 2, 3}, {2, 1, 0}}
                      : std::vector<std::vector<int>>{{3, 3, 2, 1, 0}};
        ASSERT_EQ(stripsOf(d), want);
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            SCOPED_TRACE(i);
            const GEO_Primitive *p = d.primitive(i);
            EXPECT_EQ(*p->getData().intAt(tagOff), 9);
            EXPECT_TRUE(second->contains(p));
            EXPECT_FALSE(first->contains(p));
        }
    }
}

// Open polygons and primitives of other types stay as they are. So do
// closed polygons of fewer than three vertices, although every closed
// polygon is a candidate by the build's own rule: a piece of m vertices
// adds m - 2 to the strip's count and moves the next piece on by m - 2, so
// a polygon of one vertex would make the count drop and the next piece
// write in front of the strip, and one of two would add no vertex of its
// own to the strip it joins while it is deleted, so that it is lost.
TEST(GU_TriStripTest, LeavesOtherPrimitivesAlone)
{
    GU_Detail d;
    stripPoints(d, 6);
    stripPoly(d, {0, 1, 2}, 1);         // open
    GU_PrimPoly::build(&d, 0, 0, 0);    // closed without vertices
    stripPoly(d, {3, 4}, 0);            // closed with two vertices
    d.appendPrimitive(GEOPRIMSPHERE)->getVertex(0).setPt(d.point(5));
    GU_TriStripParms parms;
    d.triStrip(parms);
    ASSERT_EQ(d.numPrimitives(), 4u);
    EXPECT_TRUE(stripsOf(d).empty());
    EXPECT_EQ(d.primitive(1)->getVertexCount(), 0);
}

// Random soups of triangles, quadrilaterals and pentagons over a grid of
// points, some turned, some open, cut or not, all of them or a group of
// them stripped: the primitives left, in
// order, are those of tests/gu/tristrip_greedy_ref.py, a transcription of
// the greedy build (neighbour counts, start polygon and vertex, growth at
// both ends, zigzags, turns and cuts).
TEST(GU_TriStripTest, RandomSoupsMatchTheGreedyBuild)
{
    for (unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int side = 6;
        GU_Detail d;
        stripPoints(d, side * side);
        auto at = [&](int r, int c) { return r * side + c; };
        std::vector<std::pair<int, std::vector<int>>> prims;
        for (int r = 0; r + 1 < side; r++)
            for (int c = 0; c + 1 < side; c++) {
                std::vector<std::vector<int>> cell;
                const unsigned shape = rng() % 4;
                if (shape == 0) {
                    cell.push_back({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)});
                } else if (shape == 1 && c + 2 < side) {
                    cell.push_back({at(r, c), at(r, c + 1), at(r, c + 2), at(r + 1, c + 1),
                                    at(r + 1, c)});
                } else {
                    cell.push_back({at(r, c), at(r, c + 1), at(r + 1, c + 1)});
                    cell.push_back({at(r, c), at(r + 1, c + 1), at(r + 1, c)});
                }
                for (std::vector<int> &pts : cell) {
                    if (rng() % 6 == 0)
                        std::reverse(pts.begin(), pts.end());
                    prims.push_back({rng() % 15 == 0 ? 0 : 1, pts});
                }
            }
        std::shuffle(prims.begin(), prims.end(), rng);
        // Every primitive, a group, or an ordered group whose members were
        // added in a shuffled order (the candidates then come in that order).
        for (int constrain : {0, 1})
            for (int grouping : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << "constrain " << constrain << " grouping "
                                                << grouping);
                GU_Detail copy;
                copy.copy(d, 0);
                std::ostringstream in;
                in << "constrain " << constrain << " 5\n";
                for (const auto &p : prims) {
                    stripPoly(copy, p.second, p.first ? 0 : 1);
                    in << "poly " << p.first;
                    for (int pt : p.second)
                        in << " " << pt;
                    in << "\n";
                }
                GB_PrimitiveGroup *group = nullptr;
                if (grouping) {
                    std::vector<int> members;
                    for (int i = 0; i < int(prims.size()); i++)
                        if (rng() % 4 != 0)
                            members.push_back(i);
                    std::shuffle(members.begin(), members.end(), rng);
                    group = copy.primitiveGroups().newGroup("some");
                    for (int i : members)
                        group->add(copy.primitive(unsigned(i)), grouping == 2);
                    if (grouping == 1)
                        std::sort(members.begin(), members.end());
                    in << "group";
                    for (int i : members)
                        in << " " << i;
                    in << "\n";
                }
                GU_TriStripParms parms;
                parms.constrainLength = constrain;
                parms.maxLength = 5;
                parms.group = group;
                copy.triStrip(parms);
                std::ostringstream got;
                for (unsigned i = 0; i < copy.numPrimitives(); i++) {
                    const GEO_Primitive *p = copy.primitive(i);
                    got << (p->getTypeId() == GEOPRIMTRISTRIP ? "strip" : "poly");
                    for (int k = 0; k < p->getVertexCount(); k++)
                        got << " " << p->getVertex(unsigned(k)).getPt()->getNum();
                    got << "\n";
                }
                kvtest::ScratchDir dir;
                ASSERT_TRUE(kvtest::writeFile(dir.file("soup.txt"), in.str()));
                std::string want;
                ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                                 "/tests/gu/tristrip_greedy_ref.py' '" +
                                                 dir.file("soup.txt") + "'",
                                             &want),
                          0);
                EXPECT_EQ(got.str(), want);
            }
    }
}

// Random triangulated grids, part of them in a group with their own
// primitive value, some triangles turned against their neighbours and the
// list shuffled. A scratch kept across the meshes (of other sizes, cut or
// not) gives the strips a build of its own gives.
TEST(GU_TriStripTest, RandomMeshesExpandBackToTheirTriangles)
{
    GU_TriStripScratch kept;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        GU_Detail d;
        const int uvOff = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, nullptr, GEO_VERTEX_DICT);
        const int tagOff = d.addAttribute("tag", 4, GB_ATTRIB_INT, nullptr, GEO_PRIMITIVE_DICT);
        ASSERT_GE(uvOff, 0);
        ASSERT_GE(tagOff, 0);
        GB_PrimitiveGroup *grp = d.primitiveGroups().newGroup("left");
        struct Tri {
            int a, b, c, tag;
        };
        std::vector<Tri> tris;
        // Two grids side by side, apart: the left one in the group.
        const int rows = 3 + int(rng() % 5), cols = 3 + int(rng() % 6);
        for (int g = 0; g < 2; g++) {
            const int base = int(d.numPoints());
            for (int r = 0; r <= rows; r++)
                for (int c = 0; c <= cols; c++)
                    d.appendPoint()->setPos(UT_Vector4(float(c + g * 100), float(r), 0, 1));
            auto at = [&](int r, int c) { return base + r * (cols + 1) + c; };
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++) {
                    int p00 = at(r, c), p10 = at(r, c + 1), p11 = at(r + 1, c + 1),
                        p01 = at(r + 1, c);
                    Tri t1{p00, p10, p11, g}, t2{p00, p11, p01, g};
                    if (rng() & 1) {
                        t1 = {p00, p10, p01, g};
                        t2 = {p10, p11, p01, g};
                    }
                    for (Tri *t : {&t1, &t2}) {
                        if (rng() % 7 == 0)
                            std::swap(t->b, t->c);
                        tris.push_back(*t);
                    }
                }
        }
        std::shuffle(tris.begin(), tris.end(), rng);
        std::ostringstream in;
        for (const Tri &t : tris) {
            GEO_PrimPoly *p = stripPoly(d, {t.a, t.b, t.c});
            *p->getData().intAt(tagOff) = 10 + t.tag;
            if (t.tag == 0)
                grp->add(p);
            for (int k = 0; k < 3; k++) {
                float *uv = p->getVertex(unsigned(k)).getData().floatAt(uvOff);
                const float id = float(p->getVertex(unsigned(k)).getPt()->getNum());
                uv[0] = id;
                uv[1] = id * 0.5f;
                uv[2] = 1;
            }
            in << "in " << t.tag << " " << t.a << " " << t.b << " " << t.c << "\n";
        }
        for (int constrain : {0, 1}) {
            SCOPED_TRACE(constrain);
            GU_Detail copy;
            copy.copy(d, 0);
            GU_TriStripParms parms;
            parms.constrainLength = constrain;
            parms.maxLength = 6;
            copy.triStrip(parms);
            GU_Detail reused;
            reused.copy(d, 0);
            GU_TriStripParms keptParms = parms;
            keptParms.scratch = &kept;
            reused.triStrip(keptParms);
            EXPECT_EQ(stripsOf(reused), stripsOf(copy));
            std::ostringstream all(in.str(), std::ios::ate);
            GB_PrimitiveGroup *left = copy.primitiveGroups().find("left");
            ASSERT_NE(left, nullptr);
            for (unsigned i = 0; i < copy.numPrimitives(); i++) {
                const GEO_Primitive *p = copy.primitive(i);
                ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMTRISTRIP));
                const int tag = *p->getData().intAt(tagOff) - 10;
                EXPECT_EQ(left->contains(p) != 0, tag == 0);
                if (constrain) {
                    EXPECT_LE(p->getVertexCount(), 6);
                }
                all << "strip " << tag;
                for (int k = 0; k < p->getVertexCount(); k++) {
                    const GEO_Vertex &v = p->getVertex(unsigned(k));
                    all << " " << v.getPt()->getNum();
                    const float *uv = v.getData().floatAt(uvOff);
                    EXPECT_EQ(uv[0], float(v.getPt()->getNum()));
                    EXPECT_EQ(uv[1], uv[0] * 0.5f);
                }
                all << "\n";
            }
            kvtest::ScratchDir dir;
            ASSERT_TRUE(kvtest::writeFile(dir.file("strips.txt"), all.str()));
            std::string out;
            ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                             "/tests/gu/tristrip_ref.py' '" +
                                             dir.file("strips.txt") + "'",
                                         &out),
                      0);
            EXPECT_EQ(out, "ok\n");
        }
    }
}

// Hundreds of triangles on one edge, in both windings: the key lists of
// that edge run past the bound a step scans, and the strips must still
// give back every triangle (tests/gu/tristrip_ref.py).
TEST(GU_TriStripTest, TrianglesPiledOnOneEdgeExpandBackToThemselves)
{
    GU_Detail d;
    stripPoints(d, 2 + 320);
    std::mt19937 rng(5);
    std::ostringstream in;
    for (int i = 0; i < 300; i++) {
        std::vector<int> pts = {0, 1, 2 + i};
        if (rng() & 1)
            std::reverse(pts.begin(), pts.end());
        stripPoly(d, pts);
        in << "in 0";
        for (int pt : pts)
            in << " " << pt;
        in << "\n";
    }
    GU_TriStripParms parms;
    d.triStrip(parms);
    std::ostringstream all(in.str(), std::ios::ate);
    for (const std::vector<int> &s : stripsOf(d)) {
        all << "strip 0";
        for (int pt : s)
            all << " " << pt;
        all << "\n";
    }
    EXPECT_EQ(stripsOf(d).size(), d.numPrimitives());
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("strips.txt"), all.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/tristrip_ref.py' '" + dir.file("strips.txt") + "'",
                                 &out),
              0);
    EXPECT_EQ(out, "ok\n");
}

} // namespace
