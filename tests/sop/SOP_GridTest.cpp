// The grid and iso-surface operators: grid points against a numpy
// transcription of the placement, the one-row cases, the size bound; the
// default iso sphere closed, on the unit sphere, facing its centre and with
// the area scikit-image's marching cubes finds on the same lattice; the
// function's time reaching the samples; and both types in a project loaded
// through the director and cooked at two frames.
#include "tests/sop/SopTestFixture.h"

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Add.h"
#include "sop/SOP_Grid.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"

namespace {

using soptest::SopFixture;

using SOP_GridTest = SopFixture;

// What the tests measure of a polygon surface.
struct Surface {
    double area = 0;
    double radiusError = 0;   // largest ||p| - 1|
    int outwardNormals = 0;   // polygons whose normal leaves the centre
    int openEdges = 0;        // edges not in exactly two polygons
};

// An edge by its ends' positions (to 1e-6), smaller end first.
using EdgeKey = std::pair<std::array<long, 3>, std::array<long, 3>>;

// Rounds to whole millionths, so 0.25 becomes 250000. Keys made from positions let edges match
// even where two polygons use different point objects at the same place.
std::array<long, 3> positionKey(const UT_Vector4 &p)
{
    return {std::lround(p.x() * 1e6), std::lround(p.y() * 1e6), std::lround(p.z() * 1e6)};
}

// Goes over the points for the radius, then over the polygons for area, facing and edges, and last
// counts the edges that do not close. Radius and facing are taken about the origin, so they mean
// something only for a surface around it.
Surface measure(const GU_Detail &d)
{
    Surface s;
    std::map<EdgeKey, int> edges;
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 p = d.point(i)->getPos();
        const double r = std::sqrt(double(p.x()) * p.x() + double(p.y()) * p.y() +
                                   double(p.z()) * p.z());
        s.radiusError = std::max(s.radiusError, std::fabs(r - 1));
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *prim = d.primitive(i);
        const int n = prim->getVertexCount();
        double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
        for (int k = 0; k < n; k++) {
            const GEO_Point *a = prim->getVertex(unsigned(k)).getPt();
            // The modulo closes the polygon: with n = 4, vertex 3 is paired with vertex 0.
            const GEO_Point *b = prim->getVertex(unsigned((k + 1) % n)).getPt();
            const UT_Vector4 p = a->getPos(), q = b->getPos();
            // Newell's normal: its length is twice the area.
            nx += (double(p.y()) - q.y()) * (double(p.z()) + q.z());
            ny += (double(p.z()) - q.z()) * (double(p.x()) + q.x());
            // For the unit square (0,0), (1,0), (1,1), (0,1) only the third edge adds to nz: (1 -
            // 0) * (1 + 1) = 2, twice the area of 1. The positive sign says the corners run
            // counterclockwise seen from +z.
            nz += (double(p.x()) - q.x()) * (double(p.y()) + q.y());
            // The sum is not divided by n, since only the sign of its dot product with the normal
            // is used.
            cx += p.x();
            cy += p.y();
            cz += p.z();
            // Where the box touches the surface, crossings coincide: an edge
            // of no length joins nothing.
            const auto ka = positionKey(p), kb = positionKey(q);
            // Neighbouring polygons normally run along a shared edge in opposite directions.
            // Putting the smaller end first makes both count under one key.
            if (ka != kb)
                edges[ka < kb ? EdgeKey(ka, kb) : EdgeKey(kb, ka)]++;
        }
        s.area += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
        // A positive dot product means the normal points away from the origin. A polygon without
        // area gives 0 and is not counted.
        if (nx * cx + ny * cy + nz * cz > 0)
            s.outwardNormals++;
    }
    // A count of 1 is the border of a hole, and 3 or more means several sheets meet at the edge,
    // so both are reported as open.
    for (const auto &e : edges)
        if (e.second != 2)
            s.openEdges++;
    return s;
}

TEST_F(SOP_GridTest, ParameterLayouts)
{
    // The order matters beyond this comparison: the checks below address templates by index, with
    // rows, cols, orderu and orderv at 5 to 8.
    const std::vector<std::string> grid = {
        "type|0x1|1|1||poly,mesh,nurbs,bezier",
        "surftype|0x1|1|4||rows,cols,rowcol,triangles,quads,alttriangles",
        "orient|0x1|1|0||xy,yz,zx",
        "size|0x212|2|1,1||",
        "t|0x212|3|0,0,0||",
        "rows|0x302|1|10|h1..s50|",
        "cols|0x302|1|10|h1..s50|",
        "orderu|0x302|1|4|h2..h11|",
        "orderv|0x302|1|4|h2..h11|",
        "interpu|0x101|1|1||",
        "interpv|0x101|1|1||",
        "texture|0x1|1|1||off,rowcol",
    };
    EXPECT_EQ(soppacktest::describeAll(SOPgetGridTemplates()), grid);
    // Rows and columns are held at 1 and more, the orders within 2 .. 11,
    // the iso divisions at 3 and more; the slider ends at 50.
    const PRM_Template *g = SOPgetGridTemplates();
    // Indices 5 and 6 are rows and cols, held only at the lower end, so a value typed past the
    // slider's 50 is kept. The orders at 7 and 8 are held at both ends.
    for (int i : {5, 6, 7, 8}) {
        SCOPED_TRACE(g[i].getToken());
        EXPECT_TRUE(g[i].getRangePtr()->isMinRestricted());
        EXPECT_EQ(g[i].getRangePtr()->isMaxRestricted(), i >= 7);
    }
    EXPECT_TRUE(SOPgetIsoTemplates()[3].getRangePtr()->isMinRestricted());
    EXPECT_FALSE(SOPgetIsoTemplates()[3].getRangePtr()->isMaxRestricted());
    const std::vector<std::string> iso = {
        "func|0x202|1|0||",
        "min|0x212|3|-1,-1,-1||",
        "max|0x212|3|1,1,1||",
        "divs|0x312|3|10,10,10|h3..s50|",
    };
    EXPECT_EQ(soppacktest::describeAll(SOPgetIsoTemplates()), iso);
    const PRM_Template *t = SOPgetIsoTemplates();
    // The description above shows this default as plain 0, so the expression string has to be
    // compared separately.
    EXPECT_STREQ(t[0].getDefault(0)->getString(), "$X*$X + $Y*$Y + $Z*$Z - 1");
    EXPECT_EQ(t[0].getNamePtr()->getFlags(), 1);
    const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("iso");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getVariableCount(), 3);
    ASSERT_NE(type->getVariable("Z"), nullptr);
    // The id is what ties the variable's name to the operator's enum, so a table listed in another
    // order than the enum would fail here.
    EXPECT_EQ(type->getVariable("Z")->id, SOP_ISO_Z);
}

// Works in two passes: the first builds and cooks a node per case and collects one record for
// each, the second compares the points with the answers. That way a single run of the script
// serves all cases.
TEST_F(SOP_GridTest, PointsLieWhereThePlacementPutsThem)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // A mesh or NURBS surface is one primitive whatever its size. The polygon case "zx" has 3 rows
    // and 5 columns, so 2 * 4 = 8 quads.
    struct Case {
        const char *id;
        int type, rows, cols, orient;
        float sx, sy, cx, cy, cz;
        unsigned prims;
    } cases[] = {
        {"defaults", 1, 10, 10, 0, 1, 1, 0, 0, 0, 1},
        {"yz", 1, 4, 3, 1, 2, 1, 0, 0, 5, 1},
        {"zx", 0, 3, 5, 2, 4, 2, 1, 2, 3, 8},
        {"single", 1, 1, 1, 0, 1, 1, 0.5f, -2, 3, 1},
        {"row", 1, 1, 4, 0, 3, 1, 0, 0, 0, 1},
        {"nurbs", 2, 5, 6, 0, 2, 3, 1, 1, 1, 1},
    };
    std::string input;
    std::vector<SOP_Node *> nodes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        SOP_Node *n = make("grid");
        ASSERT_NE(dynamic_cast<SOP_Grid *>(n), nullptr);
        // This case leaves the node untouched, but its row still feeds the reference. Its numbers
        // therefore have to repeat the operator's defaults: 10 by 10, size 1 by 1, centred on the
        // origin.
        if (std::string(c.id) != "defaults") {
            n->setInt("type", c.type, 0, 0);
            n->setInt("rows", c.rows, 0, 0);
            n->setInt("cols", c.cols, 0, 0);
            n->setInt("orient", c.orient, 0, 0);
            n->setFloat("size", c.sx, 0, 0);
            n->setFloat("size", c.sy, 1, 0);
            n->setFloat("t", c.cx, 0, 0);
            n->setFloat("t", c.cy, 1, 0);
            n->setFloat("t", c.cz, 2, 0);
        }
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        EXPECT_EQ(d->numPrimitives(), c.prims);
        EXPECT_EQ(d->numPoints(), unsigned(c.rows * c.cols));
        char rec[256];
        // Nine significant digits are enough to carry a float through text unchanged. The id
        // written first is the key under which the answer is found in ref.
        std::snprintf(rec, sizeof rec, "grid %s %d %d %.9g %.9g %.9g %.9g %.9g %d\n", c.id,
                      c.rows, c.cols, c.sx, c.sy, c.cx, c.cy, c.cz, c.orient);
        input += rec;
        nodes.push_back(n);
    }
    sopgentest::Lines ref;
    ASSERT_TRUE(sopgentest::runReference(input, ref));
    // nodes and cases were filled in the same order, so index k pairs a node with its row.
    for (size_t k = 0; k < nodes.size(); k++) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.id);
        GU_Detail *d = nodes[k]->getCookedGeo(ctx);
        const auto &rows = ref[c.id];
        // Has to stop the test on a mismatch, because rows is indexed by point number below.
        ASSERT_EQ(rows.size(), d->numPoints());
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 p = d->point(i)->getPos();
            EXPECT_NEAR(p.x(), std::stod(rows[i][0]), 1e-6);
            EXPECT_NEAR(p.y(), std::stod(rows[i][1]), 1e-6);
            EXPECT_NEAR(p.z(), std::stod(rows[i][2]), 1e-6);
            // Checked for the NURBS case too, so its control points carry a weight of 1.
            EXPECT_EQ(p.w(), 1);
        }
    }
    // The defaults: a 10 x 10 mesh with row and column texture coordinates.
    GU_Detail *d = nodes[0]->getCookedGeo(ctx);
    // Index 0 is the "defaults" row and index 1, used for the box below, is "yz". Reordering the
    // cases would break both uses.
    auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getTypeId(), unsigned(GEOPRIMMESH));
    EXPECT_EQ(mesh->getNumRows(), 10u);
    EXPECT_EQ(mesh->getNumCols(), 10u);
    // Either dictionary is accepted: the test asks that texture coordinates exist, not where they
    // are kept.
    EXPECT_TRUE(d->findTextureAttribute(GEO_VERTEX_DICT) >= 0 ||
                d->findTextureAttribute(GEO_POINT_DICT) >= 0);
    // YZ with size (2, 1) and centre (0, 0, 5): z spans 4 .. 6, x is 0.
    UT_BoundingBox box;
    // In this orientation the first size component runs along z and the second along y: 5 - 2/2 =
    // 4 and 5 + 2/2 = 6 for z, and half of 1 to either side of 0 for y.
    nodes[1]->getCookedGeo(ctx)->getBBox(&box);
    EXPECT_FLOAT_EQ(box.zmin, 4);
    EXPECT_FLOAT_EQ(box.zmax, 6);
    EXPECT_FLOAT_EQ(box.ymin, -0.5f);
    EXPECT_FLOAT_EQ(box.ymax, 0.5f);
    EXPECT_EQ(box.xmin, 0);
    EXPECT_EQ(box.xmax, 0);
}

TEST_F(SOP_GridTest, OneRowSurfacesAndTheSizeBound)
{
    // A single row or point can still be a mesh, but leaves no cell to make polygons from. The 3x3
    // case has 2 * 2 cells of two triangles each, so 8 primitives on 9 points.
    struct Case {
        const char *what;
        int type, conn, rows, cols;
        int guError;        // -1: none
        unsigned prims, points;
    } cases[] = {
        {"1x1 mesh", 1, 4, 1, 1, -1, 1, 1},
        {"1x1 quads", 0, 4, 1, 1, 31, 0, 0},
        {"1x5 triangles", 0, 3, 1, 5, 31, 0, 0},
        {"3x3 triangles", 0, 3, 3, 3, -1, 8, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("grid");
        n->setInt("type", c.type, 0, 0);
        n->setInt("surftype", c.conn, 0, 0);
        n->setInt("rows", c.rows, 0, 0);
        n->setInt("cols", c.cols, 0, 0);
        n->getCookedGeo(ctx);
        // The detail is taken from the node and not from the cook's result, so the rows with an
        // error can be checked for empty output whatever the cook returned.
        const GU_Detail *d = n->getOutputDetail();
        ASSERT_NE(d, nullptr);
        if (c.guError >= 0) {
            EXPECT_GE(n->getErrorManager().findError("GU", c.guError), 0) << errors(n);
        } else {
            // The cases that build must not even warn.
            EXPECT_LT(n->getErrorManager().getSeverity(), UT_SEVERITY_WARNING) << errors(n);
        }
        EXPECT_EQ(d->numPrimitives(), c.prims);
        EXPECT_EQ(d->numPoints(), c.points);
    }
    // A synth's huge grid is refused before anything is built.
    SOP_Node *n = make("grid");
    // 100000 * 100000 is 10 000 000 000, more than a 32-bit integer holds, so the bound has to be
    // tested without forming the product in an int.
    n->setInt("rows", 100000, 0, 0);
    n->setInt("cols", 100000, 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(n).find("larger than"), std::string::npos) << errors(n);
}

TEST_F(SOP_GridTest, DefaultIsoSurfaceIsAClosedSphereFacingItsCentre)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    SOP_Node *n = make("iso");
    ASSERT_NE(dynamic_cast<SOP_Iso *>(n), nullptr);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    // An empty surface would have no open edges, no outward normals and no radius error, so the
    // checks below need this count to mean anything.
    ASSERT_GT(d->numPrimitives(), 100u);
    const Surface s = measure(*d);
    EXPECT_EQ(s.openEdges, 0);
    EXPECT_LT(s.radiusError, 1e-4);
    // None facing outward is the expected result: the default surface turns its normals towards
    // the centre.
    EXPECT_EQ(s.outwardNormals, 0);
    // The area of the unit sphere is about 12.57, so 5 % allows roughly 0.63. Flat polygons with
    // corners on the sphere fall a little short of it.
    EXPECT_NEAR(s.area, 4 * M_PI, 0.05 * 4 * M_PI);

    // scikit-image's marching cubes on the same lattice (finer as well).
    SOP_Node *fine = make("iso");
    for (int a = 0; a < 3; a++)
        fine->setInt("divs", 24, a, 0);
    GU_Detail *fd = fine->getCookedGeo(ctx);
    ASSERT_NE(fd, nullptr) << errors(fine);
    const Surface fs = measure(*fd);
    EXPECT_EQ(fs.openEdges, 0);
    sopgentest::Lines ref;
    // Each record gives an id and a number of divisions, and the answer is one row whose first
    // value is the area. The 10 matches the operator's default divisions, the 24 those set on the
    // second node.
    ASSERT_TRUE(sopgentest::runReference("iso d10 10\niso d24 24\n", ref));
    ASSERT_EQ(ref["d10"].size(), 1u);
    ASSERT_EQ(ref["d24"].size(), 1u);
    const double mc10 = std::stod(ref["d10"][0][0]), mc24 = std::stod(ref["d24"][0][0]);
    // Marching cubes interpolates its crossings linearly, ours finds them on
    // the sphere: both areas lie within 1 % of each other.
    EXPECT_NEAR(s.area, mc10, 0.01 * mc10);
    EXPECT_NEAR(fs.area, mc24, 0.01 * mc24);
    // More divisions must bring the area nearer to the true one, which the two tolerances above do
    // not prove on their own.
    EXPECT_LT(std::fabs(fs.area - 4 * M_PI), std::fabs(s.area - 4 * M_PI));
}

TEST_F(SOP_GridTest, IsoFunctionsBoundsAndDivisions)
{
    SOP_Node *n = make("iso");
    // Positive everywhere: nothing, and no error.
    ASSERT_TRUE(sopgentest::setExpression(n, "func", 0, "$X*$X + $Y*$Y + $Z*$Z + 1"));
    // The function is at least 1 everywhere, so no sample changes sign and there is no surface. An
    // empty detail is a valid result here, unlike a null one.
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPoints(), 0u);
    EXPECT_EQ(d->numPrimitives(), 0u);
    EXPECT_LT(n->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);

    // The cook's time reaches every sample: a sphere of radius $T / 2.
    ASSERT_TRUE(sopgentest::setExpression(n, "func", 0, "$X*$X + $Y*$Y + $Z*$Z - $T*$T/4"));
    // The function is zero where the squared radius is T*T/4: radius 0.5 at time 1 and 0.75 at
    // 1.5. Both spheres lie inside the default bounds. Samples taken at another time would give
    // another radius.
    for (float t : {1.0f, 1.5f}) {
        SCOPED_TRACE(t);
        OP_Context at(t);
        d = n->getCookedGeo(at);
        ASSERT_NE(d, nullptr) << errors(n);
        // Keeps the loop below from passing on an empty surface.
        ASSERT_GT(d->numPoints(), 0u);
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 p = d->point(i)->getPos();
            const float r = std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z());
            ASSERT_NEAR(r, t / 2, 1e-4);
        }
    }

    // Divisions below 3 are raised; too many samples are refused before
    // anything is sampled: 2000^3 samples of a synth's field would be
    // gigabytes and hold the cook for minutes.
    for (int a = 0; a < 3; a++)
        n->setInt("divs", 2000, a, 0);
    // The refusal has to come as a null result and a message that speaks of samples, so a cook
    // failing for another reason does not pass.
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(n).find("samples"), std::string::npos) << errors(n);
}

// Sizes a synth gives the generators: rows and columns, divisions and
// frequencies far past what they build are refused with an error before
// anything is allocated, whatever the primitive type.
TEST_F(SOP_GridTest, GeneratorsRefuseSizesPastTheirBounds)
{
    // The sizes are a list because the circle takes only divs, the others rows and cols. 50000 *
    // 50000 is 2 500 000 000, past the 2 147 483 647 of a signed 32-bit integer, so a bound
    // computed in int would overflow. The circle's 2 000 000 000 still fits.
    struct Case {
        const char *type;
        int primType;
        std::vector<std::pair<const char *, int>> ints;
    } cases[] = {
        {"grid", 1, {{"rows", 50000}, {"cols", 50000}}},
        {"grid", 2, {{"rows", 50000}, {"cols", 50000}}},
        {"torus", 0, {{"rows", 50000}, {"cols", 50000}}},
        {"torus", 1, {{"rows", 50000}, {"cols", 50000}}},
        {"sphere", 2, {{"rows", 50000}, {"cols", 50000}}},
        {"superquad", 0, {{"rows", 50000}, {"cols", 50000}}},
        {"superquad", 1, {{"rows", 50000}, {"cols", 50000}}},
        {"tube", 1, {{"rows", 50000}, {"cols", 50000}}},
        {"tube", 3, {{"rows", 50000}, {"cols", 50000}}},
        {"circle", 1, {{"divs", 2000000000}}},
        {"circle", 2, {{"divs", 2000000000}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " type " + std::to_string(c.primType));
        // A new node for each case, so neither errors nor output of an earlier one can be mistaken
        // for this one's.
        SOP_Node *n = make(c.type);
        ASSERT_NE(n, nullptr);
        n->setInt("type", c.primType, 0, 0);
        for (const auto &v : c.ints)
            n->setInt(v.first, v.second, 0, 0);
        EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
        EXPECT_GE(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
        // The node keeps an output detail even though the cook returned null, and it must hold no
        // partly built points.
        EXPECT_EQ(n->getOutputDetail()->numPoints(), 0u);
    }
}

// A project written with our archive writer: a grid whose size is keyed, an
// iso surface whose bound is keyed and an add whose point is keyed, loaded
// through the director and cooked at two frames.
class SOP_GridProjectTest : public soppacktest::ProjectFixture {};

TEST_F(SOP_GridProjectTest, GeneratorsCookAtTwoFrames)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // The project is given as pairs of file name and contents. Each channel names one component,
    // such as sizex, and drives it in place of the parameter's own value. The add takes the grid
    // as its input, so its point and primitive numbers continue the grid's.
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/grid1.init", "type = grid\n"},
        {"obj/geo1/grid1.parm",
         "{\n    type\t( 0 )\n    orient\t( 2 )\n    rows\t( 3 )\n    cols\t( 4 )\n"
         "    size\t( 1 2 )\n}\n"},
        {"obj/geo1/grid1.chn",
         "{\n    channel sizex\n    {\n      segment { length = 1 "
         "value = 1 3 expr = linear() }\n    }\n}\n"},
        {"obj/geo1/grid1.def", "inputs\n{\n}\nend\n"},
        {"obj/geo1/add1.init", "type = add\n"},
        {"obj/geo1/add1.parm",
         "{\n    usept0\t( 1 )\n    pt0\t( 0 0 0 )\n    prim0\t( \"3-0 12\" )\n"
         "    closed0\t( 1 )\n}\n"},
        {"obj/geo1/add1.chn",
         "{\n    channel pt0y\n    {\n      segment { length = 1 "
         "value = 0 2 expr = linear() }\n    }\n}\n"},
        {"obj/geo1/add1.def", "inputs\n{\n0\tgrid1\n}\nflags = display on\nend\n"},
        {"obj/geo1/iso1.init", "type = iso\n"},
        {"obj/geo1/iso1.parm", "{\n    max\t( 1 1 1 )\n    divs\t( 12 12 12 )\n}\n"},
        {"obj/geo1/iso1.chn",
         "{\n    channel maxx\n    {\n      segment { length = 1 "
         "value = 1 0 expr = linear() }\n    }\n}\n"},
        {"obj/geo1/iso1.def", "inputs\n{\n}\nend\n"},
    });
    ASSERT_NE(sop("/obj/geo1/grid1"), nullptr) << loadErrors.str();
    ASSERT_NE(sop("/obj/geo1/add1"), nullptr) << loadErrors.str();
    ASSERT_NE(sop("/obj/geo1/iso1"), nullptr) << loadErrors.str();
    // Values of the linear channels at each time. At 0.5 they are halfway: size from 1 to 3 gives
    // 2, the point's y from 0 to 2 gives 1, and the bound from 1 to 0 gives 0.5.
    struct Frame {
        float t, size, y, maxx;
    } frames[] = {{0.0f, 1, 0, 1}, {0.5f, 2, 1, 0.5f}};
    std::string input;
    for (const Frame &f : frames) {
        char rec[128];
        // The fixed numbers repeat grid1's parameters: 3 rows, 4 columns, a second size of 2, the
        // centre at the origin and orientation 2. The id is built from the time with %g and has to
        // be formatted the same way in the lookup below.
        std::snprintf(rec, sizeof rec, "grid t%g 3 4 %.9g 2 0 0 0 2\n", f.t, f.size);
        input += rec;
    }
    sopgentest::Lines ref;
    ASSERT_TRUE(sopgentest::runReference(input, ref));
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        GU_Detail *grid = cook("/obj/geo1/grid1", f.t);
        ASSERT_NE(grid, nullptr) << errorsOf(sop("/obj/geo1/grid1"));
        char id[16];
        std::snprintf(id, sizeof id, "t%g", f.t);
        const auto &rows = ref[id];
        ASSERT_EQ(grid->numPoints(), rows.size());
        // 3 rows and 4 columns make 2 * 3 = 6 quads.
        EXPECT_EQ(grid->numPrimitives(), 6u);
        for (unsigned i = 0; i < grid->numPoints(); i++) {
            // The grid lies in the ZX plane through the origin, so x and z carry its placement.
            EXPECT_NEAR(grid->point(i)->getPos().x(), std::stod(rows[i][0]), 1e-6);
            EXPECT_NEAR(grid->point(i)->getPos().z(), std::stod(rows[i][2]), 1e-6);
        }
        GU_Detail *add = cook("/obj/geo1/add1", f.t);
        ASSERT_NE(add, nullptr) << errorsOf(sop("/obj/geo1/add1"));
        // The grid's 12 points come first, so the point the add makes is the thirteenth, number
        // 12.
        ASSERT_EQ(add->numPoints(), 13u);
        EXPECT_FLOAT_EQ(add->point(12)->getPos().y(), f.y);
        // The add's polygon follows the 6 quads and so has index 6.
        ASSERT_EQ(add->numPrimitives(), 7u);
        const GEO_Primitive *poly = add->primitive(6);
        ASSERT_EQ(poly->getVertexCount(), 5);
        // The pattern "3-0 12" counts down from 3 to 0 and then takes the add's own point, five
        // vertices in that order.
        const int expect[] = {3, 2, 1, 0, 12};
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(int(poly->getVertex(unsigned(k)).getPt()->getNum()), expect[k]);
        GU_Detail *iso = cook("/obj/geo1/iso1", f.t);
        ASSERT_NE(iso, nullptr) << errorsOf(sop("/obj/geo1/iso1"));
        ASSERT_GT(iso->numPoints(), 0u);
        UT_BoundingBox box;
        iso->getBBox(&box);
        // At time 0 the sphere ends at x = 1 by itself. At 0.5 the moved bound cuts it at x = 0.5,
        // while the side at -1 stays as it was.
        EXPECT_NEAR(box.xmax, f.maxx, 1e-5);
        EXPECT_NEAR(box.xmin, -1, 1e-4);
    }
}

} // namespace
