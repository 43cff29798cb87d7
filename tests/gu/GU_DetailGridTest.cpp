// The grid generator: positions in the three planes against numpy, the
// mesh's vertex layout, the polygon connectivities, row-and-column
// texture, and the "GU" errors for bad sizes and builders.

#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/gen/GU_GridParms.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// SetUp and TearDown both empty the shared error manager, so guErrors() starts from nothing in
// each test and no record leaks into whatever runs next. Tests that loop over failing cases have
// to clear it again themselves, because SetUp runs once per test and not once per case.
class GU_DetailGridTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }

    // The codes of the "GU" records raised so far, in order.
    static std::vector<int> guErrors()
    {
        std::vector<int> codes;
        UT_ErrorManager *m = UTgetErrorManager();
        // Records of other families are passed over, so a test that expects an empty list says
        // nothing about errors raised outside "GU".
        for (int i = 0; i < m->getNumErrors(); i++)
            if (std::string(m->getError(i)->getFamily()) == "GU")
                codes.push_back(m->getError(i)->getCode());
        return codes;
    }
};

// Sets just the three fields given here. The rest keep the record's defaults, so an untouched grid
// has size 1 by 1, spline orders of 4 and no texture.
GU_GridParms
parms(int rows, int cols, int conn = 4)
{
    GU_GridParms p;
    p.rows = rows;
    p.cols = cols;
    p.connectivity = conn;
    return p;
}

// Drops w, so a comparison through this helper does not see a changed weight. Where w matters, the
// tests compare it or the whole position separately.
UT_Vector3
pos3(const GEO_Point *p)
{
    return UT_Vector3(p->getPos().x(), p->getPos().y(), p->getPos().z());
}

// The other tests lean on these defaults through parms(): size 1 is what puts the corners of the 2
// x 2 grid at plus and minus 0.5, and order 4 is what decides which column counts the spline cases
// refuse.
TEST_F(GU_DetailGridTest, DefaultsOfTheParameterRecord)
{
    GU_GridParms p;
    EXPECT_EQ(p.rows, 0);
    EXPECT_EQ(p.cols, 0);
    EXPECT_EQ(p.xsize, 1.0f);
    EXPECT_EQ(p.ysize, 1.0f);
    EXPECT_EQ(p.connectivity, 4);
    EXPECT_EQ(p.uorder, 4);
    EXPECT_EQ(p.vorder, 4);
    EXPECT_EQ(p.texture, 0);
}

TEST_F(GU_DetailGridTest, TwoByTwoInTheXYPlane)
{
    // Indexed [row][column]: columns advance x and rows advance y. With size 1 about centre 0, row
    // 0 and column 1 give (0.5, -0.5, 0).
    const UT_Vector3 want[2][2] = {{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}},
                                   {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}};
    GU_Detail d;
    // The second argument selects the kind of result: 0 gives polygons, 1 a mesh, 2 a NURBS
    // surface and 3 a Bezier surface.
    GEO_Primitive *m = d.buildGrid(parms(2, 2), 1);
    ASSERT_TRUE(m);
    // This has to be an ASSERT, since the static_cast below is valid only for a mesh.
    ASSERT_EQ(m->getTypeId(), unsigned(GEOPRIMMESH));
    auto *mesh = static_cast<GEO_PrimMesh *>(m);
    ASSERT_EQ(mesh->getNumRows(), 2u);
    ASSERT_EQ(mesh->getNumCols(), 2u);
    EXPECT_FALSE(mesh->isWrappedU());
    EXPECT_FALSE(mesh->isWrappedV());
    EXPECT_EQ(mesh->getConnectivity(), 4);
    EXPECT_EQ(d.numPoints(), 4u);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++) {
            // One new point per vertex, row-major.
            EXPECT_EQ((*mesh)(r, c).getPt(), d.point(r * 2 + c));
            EXPECT_EQ(pos3((*mesh)(r, c).getPt()), want[r][c]) << r << "," << c;
            EXPECT_EQ((*mesh)(r, c).getPt()->getPos().w(), 1.0f);
        }

    // As polygons: the mesh gives way to one quad over the same points.
    GU_Detail q;
    GEO_Primitive *p = q.buildGrid(parms(2, 2), 0);
    ASSERT_TRUE(p);
    ASSERT_EQ(q.numPrimitives(), 1u);
    EXPECT_EQ(q.primitive(0), p);
    ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY));
    ASSERT_EQ(p->getVertexCount(), 4);
    // The quad runs along row 0 and comes back along row 1, so it visits points 0, 1, 3, 2 and not
    // the row-major order in which the points were made.
    const UT_Vector3 order[4] = {want[0][0], want[0][1], want[1][1], want[1][0]};
    for (unsigned v = 0; v < 4; v++)
        EXPECT_EQ(pos3(p->getVertex(v).getPt()), order[v]);
    EXPECT_EQ(q.numPoints(), 4u);
}

TEST_F(GU_DetailGridTest, PositionsMatchTheReference)
{
    // The expected positions come from a Python script run as a separate process, so without the
    // interpreter the test is skipped instead of failed.
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int rows, cols;
        float xs, ys, xc, yc, zc;
        int orient;
    } cases[] = {
        {2, 2, 4, 6, 1, 2, 3, 1},           // YZ: x = 1, y -1..5, z 1..5
        {5, 7, 3.3f, 1.7f, 0.1f, -0.4f, 2.2f, 0},
        {6, 4, 2.5f, 9.1f, -3.0f, 0.7f, 1.3f, 1},
        {3, 8, 1.1f, 0.3f, 0.2f, 0.9f, -5.5f, 2},
        {1, 5, 2.0f, 2.0f, 0.5f, 0.25f, 0.0f, 0},   // one row sits at ycenter
        {4, 1, 2.0f, 2.0f, 0.5f, 0.25f, 0.0f, 2},   // one column at xcenter
    };
    std::ostringstream in;
    // Nine significant digits are enough to carry a float through text and back unchanged. With
    // fewer, the script would work from slightly different sizes and the exact comparisons below
    // could fail.
    in.precision(9);
    for (const Case &c : cases)
        in << "grid " << c.rows << " " << c.cols << " " << c.xs << " " << c.ys << " " << c.xc
           << " " << c.yc << " " << c.zc << " " << c.orient << "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/generators_ref.py' '" + dir.file("in.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream ref(out);

    // The details are held for the whole test because the mesh pointers collected beside them
    // refer to primitives inside them. Growing this vector moves only the unique_ptrs, so those
    // pointers stay valid.
    std::vector<std::unique_ptr<GU_Detail>> details;
    std::vector<GEO_PrimMesh *> meshes;
    for (const Case &c : cases) {
        details.push_back(std::make_unique<GU_Detail>());
        GU_GridParms p = parms(c.rows, c.cols, 0);
        p.xsize = c.xs;
        p.ysize = c.ys;
        p.xcenter = c.xc;
        p.ycenter = c.yc;
        p.zcenter = c.zc;
        p.orientation = c.orient;
        meshes.push_back(static_cast<GEO_PrimMesh *>(details.back()->buildGrid(p, 1)));
        ASSERT_TRUE(meshes.back());
    }
    std::string tag;
    int cs, r, c, compared = 0;
    float x, y, z;
    // The loop stops at the first record it can't read in full, so empty or truncated output would
    // end it quietly. The count checked after the loop is what turns that into a failure.
    while (ref >> tag >> cs >> r >> c >> x >> y >> z) {
        SCOPED_TRACE("case " + std::to_string(cs) + " vertex " + std::to_string(r) + "," +
                     std::to_string(c));
        // The reference numbers its cases from 0 in the order they were written to the input,
        // which is also the order of meshes.
        const UT_Vector4 &pos = (*meshes[size_t(cs)])(unsigned(r), unsigned(c)).getPt()->getPos();
        // Exact equality is intended: the generator's float results must agree with the reference
        // to the last bit, not just within a tolerance.
        EXPECT_EQ(pos.x(), x);
        EXPECT_EQ(pos.y(), y);
        EXPECT_EQ(pos.z(), z);
        compared++;
    }
    // One term for each case, rows times columns: 2 x 2, 5 x 7, 6 x 4, 3 x 8, 1 x 5 and 4 x 1,
    // which makes 96 vertices.
    EXPECT_EQ(compared, 4 + 35 + 24 + 24 + 5 + 4);
    // The stated YZ example, beside the reference.
    const GEO_PrimMesh &yz = *meshes[0];
    // In this plane xsize runs along z and ysize along y. Size 4 about zcenter 3 gives z from 1 to
    // 5, size 6 about ycenter 2 gives y from -1 to 5, and x stays at xcenter 1.
    EXPECT_EQ(pos3(yz(0, 0).getPt()), UT_Vector3(1, -1, 1));
    EXPECT_EQ(pos3(yz(1, 1).getPt()), UT_Vector3(1, 5, 5));
}

// The grid points a polygon goes through, as (row, column) of a 3 x 3
// grid (point 3r + c).
std::vector<std::pair<int, int>>
cells(const GU_Detail &d, const GEO_Primitive *p)
{
    std::vector<std::pair<int, int>> out;
    for (int v = 0; v < p->getVertexCount(); v++) {
        const GEO_Point *pt = p->getVertex(unsigned(v)).getPt();
        for (unsigned i = 0; i < d.numPoints(); i++)
            if (d.point(i) == pt)
                out.emplace_back(int(i) / 3, int(i) % 3);
    }
    return out;
}

TEST_F(GU_DetailGridTest, PolygonConnectivities)
{
    using Cells = std::vector<std::pair<int, int>>;
    // The counts follow from the 3 x 3 points: three rows or three columns of three points, six
    // when both are asked for, four quads, and eight triangles at two per quad.
    struct Case {
        int conn;
        unsigned prims;
        int sides;
        bool open;
        Cells first, second;
    } cases[] = {
        {0, 3, 3, true, {{0, 0}, {0, 1}, {0, 2}}, {{1, 0}, {1, 1}, {1, 2}}},
        {1, 3, 3, true, {{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 1}, {2, 1}}},
        {2, 6, 3, true, {{0, 0}, {0, 1}, {0, 2}}, {{1, 0}, {1, 1}, {1, 2}}},
        {3, 8, 3, false, {{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 0}}},
        {4, 4, 4, false, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{0, 1}, {0, 2}, {1, 2}, {1, 1}}},
        {5, 8, 3, false, {{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("connectivity " + std::to_string(c.conn));
        GU_Detail d;
        GEO_Primitive *first = d.buildGrid(parms(3, 3, c.conn), 0);
        ASSERT_TRUE(first);
        ASSERT_EQ(d.numPrimitives(), c.prims);
        EXPECT_EQ(d.primitive(0), first);
        EXPECT_EQ(d.numPoints(), 9u);
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            auto *p = dynamic_cast<GEO_PrimPoly *>(d.primitive(i));
            ASSERT_TRUE(p);
            EXPECT_EQ(p->getVertexCount(), c.sides);
            EXPECT_EQ(!p->isClosed(), c.open);
        }
        EXPECT_EQ(cells(d, d.primitive(0)), c.first);
        EXPECT_EQ(cells(d, d.primitive(1)), c.second);
        // Primitives 0 to 2 are the rows, so index 3 is the first column.
        if (c.conn == 2) {
            // Rows first, then columns.
            EXPECT_EQ(cells(d, d.primitive(3)), (Cells{{0, 0}, {1, 0}, {2, 0}}));
        }
        // Quad (r, c) of this grid owns primitives 2(2r + c) and the one after it. Quad (0, 1) is
        // therefore primitives 2 and 3, split from (0, 2) to (1, 1); quad (1, 0) starts at 4; and
        // quad (1, 1), whose sum is even, starts at 6 and is split from (1, 1) to (2, 2) again.
        if (c.conn == 5) {
            // Quads whose row + column is odd use the other diagonal.
            EXPECT_EQ(cells(d, d.primitive(2)), (Cells{{0, 1}, {0, 2}, {1, 1}}));
            EXPECT_EQ(cells(d, d.primitive(3)), (Cells{{0, 2}, {1, 2}, {1, 1}}));
            EXPECT_EQ(cells(d, d.primitive(4)), (Cells{{1, 0}, {1, 1}, {2, 0}}));
            EXPECT_EQ(cells(d, d.primitive(6)), (Cells{{1, 1}, {1, 2}, {2, 2}}));
        }
    }
}

// The same groups of one kind: the same names in the same order, and the
// same elements (by number) in each.
template <typename Group>
void expectSameGroups(const Group *a, const Group *b, const GB_ElementList &la,
                      const GB_ElementList &lb)
{
    // Walks both lists in step and stops when either runs out. The two null checks after the loop
    // then catch a list that has extra groups at its end.
    for (; a && b; a = static_cast<const Group *>(a->next()),
                   b = static_cast<const Group *>(b->next())) {
        ASSERT_STREQ(a->getName(), b->getName());
        // The bound comes from the first list but indexes both, so the caller must have found the
        // element counts equal beforehand.
        for (unsigned i = 0; i < la.entries(); i++)
            ASSERT_EQ(a->contains(la(i)), b->contains(lb(i))) << a->getName() << " " << i;
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

// The same detail, element by element: point positions (bitwise) and
// values, each element numbered by its place, each primitive's type, closed
// flag, vertex points and values, and the groups.
void expectSameGeometry(const GU_Detail &a, const GU_Detail &b)
{
    // Counts and attribute sizes are asserted before anything else because the loops below index b
    // with a's bounds and compare raw bytes with a's sizes. A failed ASSERT leaves only this
    // function; the calling test carries on and is still marked as failed.
    ASSERT_EQ(a.numPoints(), b.numPoints());
    ASSERT_EQ(a.numPrimitives(), b.numPrimitives());
    const int pointBytes = a.pointAttribs().getDataSize();
    const int vertexBytes = a.vertexAttribs().getDataSize();
    const int primBytes = a.primitiveAttribs().getDataSize();
    ASSERT_EQ(pointBytes, b.pointAttribs().getDataSize());
    ASSERT_EQ(vertexBytes, b.vertexAttribs().getDataSize());
    ASSERT_EQ(primBytes, b.primitiveAttribs().getDataSize());
    // With no attributes there are zero bytes to compare, and the elements count as equal without
    // their data pointers being looked at. Otherwise both pointers must be set before memcmp reads
    // them.
    auto same = [](const GB_AttributeData &x, const GB_AttributeData &y, int n) {
        return n <= 0 || (x.data() && y.data() && std::memcmp(x.data(), y.data(), size_t(n)) == 0);
    };
    for (unsigned i = 0; i < a.numPoints(); i++) {
        const GEO_Point *p = a.point(i), *q = b.point(i);
        // Comparing bytes is stricter than comparing floats: it tells 0 from -0, and it covers w
        // as well.
        ASSERT_EQ(std::memcmp(&p->getPos(), &q->getPos(), sizeof(UT_Vector4)), 0) << "point " << i;
        ASSERT_EQ(p->getNum(), int(i));
        ASSERT_EQ(q->getNum(), int(i));
        ASSERT_TRUE(same(p->getData(), q->getData(), pointBytes)) << "point " << i;
    }
    for (unsigned i = 0; i < a.numPrimitives(); i++) {
        const GEO_Primitive *p = a.primitive(i), *q = b.primitive(i);
        ASSERT_EQ(p->getTypeId(), q->getTypeId()) << "primitive " << i;
        ASSERT_EQ(p->getNum(), int(i));
        ASSERT_EQ(q->getNum(), int(i));
        ASSERT_EQ(p->getVertexCount(), q->getVertexCount()) << "primitive " << i;
        ASSERT_TRUE(same(p->getData(), q->getData(), primBytes)) << "primitive " << i;
        // The type ids were found equal just above, so once p is known to be a face the
        // static_cast of q is valid too.
        if (auto *f = dynamic_cast<const GEO_Face *>(p)) {
            ASSERT_EQ(f->isClosed(), static_cast<const GEO_Face *>(q)->isClosed());
        }
        for (unsigned k = 0; k < unsigned(p->getVertexCount()); k++) {
            const GEO_Vertex &v = p->getVertex(k), &w = q->getVertex(k);
            // The two details own different point objects, so points are matched by number and not
            // by address.
            ASSERT_EQ(v.getPt()->getNum(), w.getPt()->getNum()) << "primitive " << i;
            ASSERT_TRUE(same(v.getData(), w.getData(), vertexBytes)) << "primitive " << i;
        }
    }
    expectSameGroups(a.pointGroups().head(), b.pointGroups().head(), a.pointList(), b.pointList());
    expectSameGroups(a.primitiveGroups().head(), b.primitiveGroups().head(), a.primitiveList(),
                     b.primitiveList());
}

// Quads are built straight into the detail; they must be what the mesh
// gives when it is built and converted to quads: sizes, planes and centres,
// into an empty detail or after other geometry that has point, vertex and
// primitive attributes, and rebuilt from the stash as a cook does.
TEST_F(GU_DetailGridTest, QuadsMatchTheConvertedMesh)
{
    // The 2 x 9 case has xsize 0, which drops all nine columns onto one x and so covers coincident
    // points. The last case, 41 x 33, makes 1353 points and 1280 quads.
    struct Case {
        int rows, cols, orientation;
        float xsize, ysize, xcenter, ycenter, zcenter;
    } cases[] = {
        {2, 2, 0, 1, 1, 0, 0, 0},
        {3, 5, 1, 2.5f, 0.3f, 1, -2, 0.5f},
        {7, 4, 2, 10, 3, -1, 2, 3},
        {2, 9, 0, 0, 1, 0, 0, 0},
        {41, 33, 2, 1e3f, 7.7f, 0.1f, 0.2f, 0.3f},
    };
    for (const Case &c : cases) {
        for (int withGeometry = 0; withGeometry < 2; withGeometry++) {
            SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) +
                         (withGeometry ? " after a box" : ""));
            GU_GridParms p = parms(c.rows, c.cols);
            p.orientation = c.orientation;
            p.xsize = c.xsize;
            p.ysize = c.ysize;
            p.xcenter = c.xcenter;
            p.ycenter = c.ycenter;
            p.zcenter = c.zcenter;
            GU_Detail direct, converted;
            // Both details must get the same box and the same attributes in the same order, since
            // expectSameGeometry compares attribute data byte by byte and relies on equal layouts.
            for (GU_Detail *d : {&direct, &converted}) {
                if (!withGeometry)
                    continue;
                d->box(0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
                ASSERT_GE(d->addNormalAttribute(GEO_POINT_DICT), 0);
                ASSERT_GE(d->addTextureAttribute(GEO_VERTEX_DICT), 0);
                ASSERT_GE(d->addDiffuseAttribute(GEO_PRIMITIVE_DICT), 0);
            }
            GEO_Primitive *first = direct.buildGrid(p, 0);
            ASSERT_TRUE(first);
            GEO_Primitive *mesh = converted.buildGrid(p, 1);
            ASSERT_TRUE(mesh && GUprimitive(mesh));
            GU_ConvertParms cp;
            cp.toType = GEOPRIMPOLY;
            cp.surfaceType = 4;
            // The primitive counts can match afterwards only if the mesh itself is gone from the
            // detail and its quads are all that was added.
            GEO_Primitive *want = GUprimitive(mesh)->convert(cp, nullptr);
            ASSERT_TRUE(want);
            // Both calls return the first new quad: number 0 in an empty detail, or 6 after the
            // six faces of the box.
            EXPECT_EQ(first->getNum(), want->getNum());
            expectSameGeometry(direct, converted);

            // Recooked: everything stashed and built again.
            GU_Detail fresh;
            ASSERT_TRUE(fresh.buildGrid(p, 0));
            // The order matters: stashAll puts the old elements aside, buildGrid may take them up
            // again, and destroyStashed drops what was left over. The fresh detail has neither box
            // nor attributes, so in the box case the match also requires that stashing leaves no
            // attributes behind, or the size checks would fail.
            direct.stashAll();
            ASSERT_TRUE(direct.buildGrid(p, 0));
            direct.destroyStashed();
            expectSameGeometry(direct, fresh);
        }
    }
    EXPECT_TRUE(guErrors().empty());
}

// The grid of 6 x 5 points with a primitive group of every other polygon
// and a point group of every third point.
void gridInGroups(GU_Detail &d)
{
    // This gives 30 points and 20 quads, so "odd" gets ten polygons (1, 3, up to 19) and "third"
    // gets ten points (0, 3, up to 27).
    d.buildGrid(parms(6, 5), 0);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("odd");
    GB_PointGroup *p = d.pointGroups().newGroup("third");
    for (unsigned i = 1; i < d.numPrimitives(); i += 2)
        g->add(d.primitive(i));
    for (unsigned i = 0; i < d.numPoints(); i += 3)
        p->add(d.point(i));
}

// A grid cooked again over the stash of whatever the detail held before
// is the grid built into a fresh detail: the polygons taken back may have
// had other counts, closed marks, types, caches or group words, the stash
// may have an empty slot amid its polygons, and the detail may now have
// vertex and primitive values or groups to set up.
TEST_F(GU_DetailGridTest, RecookOverAnyStashMatchesAFreshGrid)
{
    // The callbacks are plain function pointers, so the lambdas in the table can't capture
    // anything and work only on the detail passed to them. Members left out of a row take the
    // defaults given here.
    struct Case {
        const char *what;
        void (*before)(GU_Detail &);
        bool values;
        // Done to the recooked detail between the stash and the grid.
        void (*between)(GU_Detail &) = nullptr;
        // Both details get these (empty) groups once the grid is built: no
        // element may show up in them.
        bool groups = false;
    };
    const Case cases[] = {
        {"a smaller grid", [](GU_Detail &d) { d.buildGrid(parms(3, 4), 0); }, false},
        {"a larger grid", [](GU_Detail &d) { d.buildGrid(parms(9, 8), 0); }, false},
        {"the same grid", [](GU_Detail &d) { d.buildGrid(parms(6, 5), 0); }, false},
        {"the same grid, with values now", [](GU_Detail &d) { d.buildGrid(parms(6, 5), 0); },
         true},
        {"a mesh first, polygons after",
         [](GU_Detail &d) {
             d.buildGrid(parms(3, 3), 1);
             d.buildGrid(parms(4, 4), 0);
         },
         false},
        {"triangles, open and long polygons",
         [](GU_Detail &d) {
             // Connectivity 0 makes open polylines of four points, the same vertex count as a quad
             // but not closed.
             d.buildGrid(parms(4, 4, 0), 0);
             // Two vertices are fewer than a quad needs, six and nine are more, so reused polygons
             // have to be both grown and shrunk.
             for (int n : {2, 6, 9}) {
                 auto *p = GU_PrimPoly::build(&d, n, 1, 1);
                 p->getVertex(0).setPt(d.point(0));
             }
         },
         true},
        {"polygons with caches",
         [](GU_Detail &d) {
             d.buildGrid(parms(6, 5), 0);
             // Gives polygons 0, 3, up to 18 a display cache. After the recook the test requires
             // every polygon to have none, because a cache that survived would describe the old
             // shape.
             GU_CacheRequest req;
             for (unsigned i = 0; i < d.numPrimitives(); i += 3)
                 static_cast<GU_PrimPoly *>(d.primitive(i))->buildDisplayCache(req);
         },
         false},
        {"polygons and points that were in groups", gridInGroups, false},
        {"polygons and points that were in groups, groups made after", gridInGroups, false, nullptr,
         true},
        {"a primitive taken from amid the stashed polygons",
         [](GU_Detail &d) {
             // Two quads, then one mesh, then eight quads, so the mesh is primitive 2 and has
             // polygons on both sides of it in the stash.
             d.buildGrid(parms(2, 3), 0);
             d.buildGrid(parms(2, 2), 1);
             d.buildGrid(parms(3, 5), 0);
         },
         false,
         [](GU_Detail &d) {
             // No transform primitive: the stash is not told.
             ASSERT_EQ(d.transformCount(), 0);
             // Appending a mesh is expected to take the stashed one out of its slot; the check for
             // an empty slot in the test body fails if it doesn't. The mesh is then deleted so
             // that the detail is empty again, as the comparison with a fresh grid needs.
             GEO_Primitive *m = d.appendPrimitive(GEOPRIMMESH);
             ASSERT_TRUE(m);
             d.deletePrimitive(unsigned(m->getNum()), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail fresh, recooked;
        // Each case runs in a fixed order: fill, stash, the optional step in between, attributes,
        // grid, groups, and last the removal of the leftover stash. The fresh detail goes through
        // the same attribute, grid and group steps, so what remains to differ is the reuse.
        c.before(recooked);
        recooked.stashAll();
        if (c.between) {
            c.between(recooked);
            // The slot it was taken from is left empty amid the polygons.
            const UT_PtrArray &stash = recooked.stashedPrimitives();
            bool empty = false;
            for (unsigned i = 0; i < stash.count(); i++)
                empty |= stash[i] == nullptr;
            ASSERT_TRUE(empty);
            // A gap at the very end of the stash would not test anything amid the polygons, so the
            // last slot must still be filled.
            ASSERT_NE(stash[stash.count() - 1], nullptr);
        }
        for (GU_Detail *d : {&fresh, &recooked}) {
            // The attributes are added after stashing, so reused polygons meet vertex and
            // primitive values they may not have had before. Those values must come out the same
            // as on new polygons.
            if (c.values) {
                ASSERT_GE(d->addTextureAttribute(GEO_VERTEX_DICT), 0);
                ASSERT_GE(d->addDiffuseAttribute(GEO_PRIMITIVE_DICT), 0);
            }
            ASSERT_TRUE(d->buildGrid(parms(6, 5), 0));
            // Nothing is added to these groups. An element that kept its old membership would show
            // up as a member in the recooked detail but not in the fresh one.
            if (c.groups) {
                d->primitiveGroups().newGroup("odd");
                d->pointGroups().newGroup("third");
            }
        }
        recooked.destroyStashed();
        expectSameGeometry(recooked, fresh);
        for (unsigned i = 0; i < recooked.numPrimitives(); i++)
            ASSERT_EQ(static_cast<GU_PrimPoly *>(recooked.primitive(i))->getDisplayCache(), nullptr)
                << i;
    }
    EXPECT_TRUE(guErrors().empty());
}

TEST_F(GU_DetailGridTest, RowAndColumnTexture)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE("type " + std::to_string(type));
        GU_Detail d;
        GU_GridParms p = parms(3, 5);
        p.texture = 1;
        ASSERT_TRUE(d.buildGrid(p, type));
        int off = d.findTextureAttribute(GEO_VERTEX_DICT);
        ASSERT_GE(off, 0);
        // Every vertex on point 5r + c carries (c / 4, r / 2).
        int seen = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            GEO_Primitive *prim = d.primitive(i);
            for (int v = 0; v < prim->getVertexCount(); v++) {
                const GEO_Vertex &vx = prim->getVertex(unsigned(v));
                unsigned n = 0;
                // The search has no upper bound: it ends because each vertex refers to a point of
                // this detail.
                while (d.point(n) != vx.getPt())
                    n++;
                const float *uv = vx.getData().floatAt(off);
                // Point 13 is column 3 of row 2, so its texture is (3 / 4, 2 / 2), or (0.75, 1).
                EXPECT_FLOAT_EQ(uv[0], float(n % 5) / 4.0f);
                EXPECT_FLOAT_EQ(uv[1], float(n / 5) / 2.0f);
                seen++;
            }
        }
        // The mesh has one vertex per point, 3 x 5. The eight quads have four vertices each, so an
        // inner point is visited once for every quad that shares it.
        EXPECT_EQ(seen, type == 1 ? 15 : 8 * 4);
    }
    // Without the texture flag the attribute must not be created at all, which the negative offset
    // shows.
    GU_Detail plain;
    plain.buildGrid(parms(3, 5), 1);
    EXPECT_LT(plain.findTextureAttribute(GEO_VERTEX_DICT), 0);
}

// Stops the operation whose start is labelled "Filling Grid": the fill's
// scope does not start, so no point is placed.
struct StopTheFill {
    // Being static, this can be handed to setCallback as an ordinary function. The label is tested
    // for null before strcmp reads it, and only the start of the labelled operation triggers the
    // stop, so other scopes go on as usual.
    static void hook(UT_Interrupt *me, int code, const char *label)
    {
        if (code == UT_INTERRUPT_PUSH && label && !std::strcmp(label, "Filling Grid"))
            me->interrupt(0);
    }
};

// A fill that is stopped leaves the points where the builder put them, still
// applies the texture, and a spline grid comes back without its domains
// mapped onto [0, 1].
TEST_F(GU_DetailGridTest, StoppedFillStillTexturesAndSkipsTheDomains)
{
    const struct {
        int type;
        const char *what;
    } cases[] = {{1, "mesh"}, {3, "bezier"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // What the builder alone makes of the same grid.
        GU_Detail built;
        // This is the reference for the unfilled state: the same sizes given straight to the
        // builders, without the grid's centre or fill. The cast on the mesh branch gives the
        // conditional a common type. Seven columns suit a Bezier of order 4, being two spans of
        // three steps plus one.
        GEO_Hull *raw = c.type == 1
                            ? static_cast<GEO_Hull *>(GU_PrimMesh::build(&built, 4, 7, 4, 0, 0, 1,
                                                                         nullptr))
                            : GU_PrimBezierMesh::build(&built, 4, 7, 4, 4, 0, 0, 4, 1, nullptr);
        ASSERT_TRUE(raw);
        // A local interrupt object keeps the stop confined to this grid, since other operations
        // use the one from UTgetInterrupt().
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(StopTheFill::hook);
        GU_Detail d;
        GU_GridParms p = parms(4, 7);
        p.texture = 1;
        // Moves the grid away from where the builder puts its points. A fill that ran after all
        // would place x between 4.5 and 5.5, and the comparison with the reference would fail.
        p.xcenter = 5;
        p.interrupt = &own;
        auto *hull = dynamic_cast<GEO_Hull *>(d.buildGrid(p, c.type));
        own.setCallback(nullptr);
        ASSERT_TRUE(hull);
        // Every scope that was opened must have been closed, even though the operation was
        // interrupted.
        EXPECT_EQ(own.getDepth(), 0);
        ASSERT_EQ(d.numPoints(), built.numPoints());
        for (unsigned i = 0; i < d.numPoints(); i++)
            EXPECT_EQ(pos3(d.point(i)), pos3(built.point(i))) << "point " << i;
        EXPECT_GE(d.findTextureAttribute(GEO_VERTEX_DICT), 0);
        if (auto *s = dynamic_cast<GEO_SplineSurface *>(hull)) {
            auto *b = dynamic_cast<GEO_SplineSurface *>(raw);
            ASSERT_TRUE(b);
            // The knots must be exactly those the builder made. The check on the last knot then
            // shows that the reference domain did not already end at 1, without which the first
            // comparison would prove little.
            EXPECT_EQ(s->getUBasis()->knots(), b->getUBasis()->knots());
            EXPECT_NE(s->getUBasis()->knots().back(), 1.0f);
        }
    }
}

TEST_F(GU_DetailGridTest, ErrorsAndEmptyGrids)
{
    struct Case {
        const char *what;
        int rows, cols, conn, type;
        bool built;
        // The full list of codes expected, so a second record for the same failure counts as an
        // error too. An empty list beside built = false means that buildGrid returns null without
        // reporting anything, as it does for an unknown type.
        std::vector<int> errors;
    } cases[] = {
        {"negative rows, polygons", -1, 3, 4, 0, false, {0}},
        {"negative columns, mesh", 3, -2, 4, 1, false, {0}},
        {"negative rows, NURBS", -1, 3, 4, 2, false, {0}},
        {"NURB order above the columns", 3, 2, 4, 2, false, {27}},
        {"Bezier columns off the order", 4, 6, 4, 3, false, {27}},
        {"quads on one row", 1, 4, 4, 0, false, {31}},
        {"triangles on one column", 4, 1, 3, 0, false, {31}},
        {"rows on one row", 1, 4, 0, 0, true, {}},
        {"quad mesh on one row", 1, 4, 4, 1, true, {}},
        {"type out of range", 3, 3, 4, 4, false, {}},
        // Past the element limit: sizes come from synth parameters, and
        // 2^26 vertices and more would be a huge allocation.
        {"too many vertices", 1 << 13, 1 << 13, 4, 1, false, {27}},
        {"too many vertices, polygons", 1 << 13, 1 << 13, 4, 0, false, {27}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GEO_Primitive *p = d.buildGrid(parms(c.rows, c.cols, c.conn), c.type);
        // The Bezier case fails because order 4 needs 3k + 1 columns, such as 4 or 7, and 6 is not
        // one of them. A single row is refused for quads or triangles as polygons, but accepted
        // for row polylines and for a mesh.
        EXPECT_EQ(p != nullptr, c.built);
        if (!c.built) {
            // A refused grid must leave the detail as it was, with no half-built primitive or
            // stray points.
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 0u);
        }
        EXPECT_EQ(guErrors(), c.errors);
    }
    // Zero rows: the builder's empty mesh comes back with no points placed.
    UTgetErrorManager()->clearErrors();
    GU_Detail empty;
    GU_GridParms p = parms(0, 5);
    // Texture is requested on purpose: with no rows, the attribute must not be added even so.
    p.texture = 1;
    GEO_Primitive *m = empty.buildGrid(p, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getVertexCount(), 0);
    EXPECT_EQ(empty.numPoints(), 0u);
    EXPECT_LT(empty.findTextureAttribute(GEO_VERTEX_DICT), 0);
    EXPECT_TRUE(guErrors().empty());
}

TEST_F(GU_DetailGridTest, SplineKindsSitOnTheMeshGrid)
{
    // The sizes satisfy each kind's rule. A NURBS surface needs at least as many columns as its U
    // order, while a Bezier needs (order - 1)k + 1: 7 columns at order 4 make two spans, and 3
    // columns at order 2 make two as well.
    struct Case {
        int type, rows, cols, uorder, vorder, interpU, interpV, orient;
    } cases[] = {
        {2, 3, 5, 3, 2, 1, 0, 0},
        {2, 4, 4, 4, 4, 0, 0, 1},
        {3, 4, 7, 4, 4, 0, 0, 2},
        {3, 3, 3, 2, 3, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " " << c.rows << " x " << c.cols);
        GU_GridParms p = parms(c.rows, c.cols, 2);
        p.uorder = c.uorder;
        p.vorder = c.vorder;
        p.interpEndsU = c.interpU;
        p.interpEndsV = c.interpV;
        p.orientation = c.orient;
        p.xsize = 3;
        p.ysize = 2;
        p.zcenter = 0.5f;
        GU_Detail d, m;
        GEO_Primitive *prim = d.buildGrid(p, c.type);
        ASSERT_TRUE(prim);
        auto *s = dynamic_cast<GEO_SplineSurface *>(prim);
        ASSERT_TRUE(s);
        EXPECT_EQ(prim->getTypeId(), c.type == 2 ? unsigned(GEOPRIMNURBSURF)
                                                  : unsigned(GEOPRIMBEZSURF));
        EXPECT_EQ(s->getUOrder(), c.uorder);
        EXPECT_EQ(s->getVOrder(), c.vorder);
        EXPECT_EQ(s->getConnectivity(), 2);
        EXPECT_FALSE(s->isRational());
        EXPECT_FALSE(s->isWrappedU() || s->isWrappedV());
        // Of the two kinds only the NURBS class is asked for end interpolation, so the cast must
        // stay behind this type check.
        if (c.type == 2) {
            EXPECT_EQ(static_cast<GU_PrimNURBMesh *>(s)->getUEndInterpolation(), c.interpU);
        }
        // Both domains run over [0, 1].
        const std::vector<float> &uk = s->getUBasis()->knots(), &vk = s->getVBasis()->knots();
        EXPECT_FLOAT_EQ(uk.front(), 0.0f);
        EXPECT_FLOAT_EQ(uk.back(), 1.0f);
        EXPECT_FLOAT_EQ(vk.front(), 0.0f);
        EXPECT_FLOAT_EQ(vk.back(), 1.0f);
        // The control points are the mesh grid's points.
        auto *mesh = static_cast<GEO_Hull *>(m.buildGrid(p, 1));
        ASSERT_TRUE(mesh);
        for (unsigned r = 0; r < unsigned(c.rows); r++)
            for (unsigned col = 0; col < unsigned(c.cols); col++)
                EXPECT_EQ((*s)(r, col).getPt()->getPos(), (*mesh)(r, col).getPt()->getPos());
    }
}

TEST_F(GU_DetailGridTest, AppendsAfterWhatTheDetailHolds)
{
    GU_Detail d;
    d.box(0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
    GEO_Primitive *p = d.buildGrid(parms(2, 3), 0);
    ASSERT_TRUE(p);
    // The box contributes 6 faces and 8 points, the 2 x 3 grid 2 quads and 6 points. The returned
    // primitive is the first new one, at index 6, not the first in the detail.
    EXPECT_EQ(d.numPrimitives(), 6u + 2u);
    EXPECT_EQ(d.primitive(6), p);
    EXPECT_EQ(d.numPoints(), 8u + 6u);
    // The box is untouched by the grid's fill.
    EXPECT_EQ(pos3(d.point(6)), UT_Vector3(1, 1, 1));
}

} // namespace
