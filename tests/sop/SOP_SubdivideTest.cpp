// The subdivide operator: its layout, one level of a cube against a
// Catmull-Clark transcription, creases from the weight (animated) and from
// a second input's polygons, the crease group, and a depth past the
// budget refused with an error.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Subdivide.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"

#ifdef KV_HAVE_OPENSUBDIV
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#endif

namespace soppacktest {
namespace {

// Cooks a family of subdivide nodes wired to one cube and checks points, crease curves and
// messages. SetUp writes two geometry files and one project with the nodes sub1 to sub12, so a
// test only names a path and a time. Smooth results are compared point by point with independently
// computed Catmull-Clark levels. The two static helpers turn a cooked detail into plain sorted
// points or plain edge weights, which keeps the comparisons free of the operator's own point and
// curve order.
class SOP_SubdivideTest : public ProjectFixture {
public:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        // Edge 0-1 named twice: weight 3 from its first crease polygon, 1
        // from the second (running the other way).
        creases = dir.file("creases.kvg");
        std::string cube;
        ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/tests/geo/data/box.kvg", cube));
        // The crease file borrows the cube's own point block, so points 0 and 1 in its polygons
        // are the cube's points 0 and 1. The cut relies on how box.kvg is spelled: its first point
        // must read exactly "0.0 0.0 0.0 1.0", and the primitives must start with "Run". If the
        // first text is not found, substr throws std::out_of_range and the set-up fails.
        std::string pts = cube.substr(cube.find("0.0 0.0 0.0 1.0"));
        pts = pts.substr(0, pts.find("Run"));
        // The weight is a vertex attribute, so both ends of an edge carry it. The header counts
        // must match the body: 8 points, 2 primitives and 1 vertex attribute.
        kvtest::writeFile(creases, "PGEO V5\nNPoints 8 NPrims 2\n"
                                   "NPointGroups 0 NPrimGroups 0\n"
                                   "NPointAttrib 0 NVertexAttrib 1 NPrimAttrib 0 NAttrib 0\n" +
                                       pts +
                                       "VertexAttrib\ncreaseweight 1 float 0.0\n"
                                       "Run 2 Poly\n2 : 0 (3.0) 1 (3.0)\n"
                                       "2 : 1 (1.0) 0 (1.0)\nbeginExtra\nendExtra\n");
        // Builds the project entries of one node. The .parm and .def entries are written only for
        // non-empty text, so an empty string leaves that node with its default parameters or
        // without inputs.
        auto node = [](const std::string &name, const std::string &type,
                       const std::string &parms, const std::string &inputs) {
            Members m = {{"obj/geo1/" + name + ".init", "type = " + type + "\n"}};
            if (!parms.empty())
                m.push_back({"obj/geo1/" + name + ".parm", "{\n" + parms + "}\n"});
            if (!inputs.empty())
                m.push_back({"obj/geo1/" + name + ".def", "inputs\n{\n" + inputs + "}\nend\n"});
            return m;
        };
        const std::string box = dir.file("box.kvg");
        ASSERT_TRUE(kvtest::writeFile(box, cube));
        Members all = {{"obj/geo1.init", "type = geo\n"}};
        // Each node isolates one case, and the tests refer to it by path. Changing a parameter
        // here changes the expected numbers in the test that cooks it. Most nodes take the cube as
        // input 0; sub4 and sub12 add the crease polygons as input 1, and sub9 takes those
        // polygons as its only geometry.
        for (const Members &m :
             {node("file1", "file", "    file\t( \"" + box + "\" )\n", ""),
              node("file2", "file", "    file\t( \"" + creases + "\" )\n", ""),
              node("sub1", "subdivide", "", "0\tfile1\n"),
              node("sub2", "subdivide", "", "0\tfile1\n"),
              node("sub3", "subdivide",
                   "    iterations\t( 0 )\n    creaseweight\t( 2 )\n    outputcrease\t( 1 )\n",
                   "0\tfile1\n"),
              node("sub4", "subdivide",
                   "    iterations\t( 0 )\n    overridecrease\t( 0 )\n"
                   "    outputcrease\t( 1 )\n",
                   "0\tfile1\n1\tfile2\n"),
              node("sub5", "subdivide", "    iterations\t( 14 )\n", "0\tfile1\n"),
              node("sub6", "subdivide", "    subdivide\t( nothing )\n", "0\tfile1\n"),
              node("sub7", "subdivide", "    subdivide\t( 0 )\n    closeholes\t( 1 )\n",
                   "0\tfile1\n"),
              node("sub9", "subdivide", "    iterations\t( 1000000000 )\n", "0\tfile2\n"),
              node("sub8", "subdivide", "    subdivide\t( 0 )\n    closeholes\t( 2 )\n",
                   "0\tfile1\n"),
              node("sub10", "subdivide",
                   "    iterations\t( 0 )\n    overridecrease\t( 0 )\n"
                   "    creaseweight\t( 2 )\n    outputcrease\t( 1 )\n",
                   "0\tfile1\n"),
              node("sub11", "subdivide",
                   "    iterations\t( 0 )\n    creaseweight\t( 0.000005 )\n"
                   "    outputcrease\t( 1 )\n",
                   "0\tfile1\n"),
              node("sub12", "subdivide", "    creases\t( nothing )\n",
                   "0\tfile1\n1\tfile2\n")})
            all.insert(all.end(), m.begin(), m.end());
        // The weight of sub2 rises linearly from 0 at time 0 to 10 at time 1. The same node can
        // therefore be cooked once as an uncreased cube and once with creases that outlast its
        // single level.
        all.push_back({"obj/geo1/sub2.chn",
                       "{\n    channel creaseweight\n    {\n      segment { length = 1 "
                       "value = 0 10 expr = linear() }\n    }\n}\n"});
        load(all);
        // A fatal failure in SetUp makes the test framework skip the test body, so a broken
        // project reports the loader's messages here instead of failing later on a null node.
        ASSERT_NE(sop("/obj/geo1/sub1"), nullptr) << loadErrors.str();
    }

    using Point = std::array<double, 3>;
    // Orders the points by x, then y, then z and drops w. Two details with the same points in a
    // different numbering then give the same list, which is what lets callers compare by index.
    static std::vector<Point> sortedPoints(const GU_Detail &d)
    {
        std::vector<Point> out;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            out.push_back({p.x(), p.y(), p.z()});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The weights of the edges the crease chains of the group "creases"
    // run along, one per edge.
    static std::vector<float> creaseWeights(const GU_Detail &d)
    {
        std::vector<float> out;
        const GB_PrimitiveGroup *g = d.primitiveGroups().find("creases");
        const int offset = d.findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT,
                                           GEO_PRIMITIVE_DICT);
        // A missing group and a missing attribute both give an empty list, the same answer as a
        // group without curves. The cases that expect no crease rely on this.
        if (!g || offset < 0)
            return out;
        // A chain of n vertices runs along n - 1 edges, so its weight is repeated that often. A
        // curve of 4 vertices with weight 2 adds 2, 2, 2. The result thus counts creased edges,
        // however they were joined into curves.
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (g->contains(d.primitive(i)))
                out.insert(out.end(), size_t(d.primitive(i)->getVertexCount() - 1),
                           *d.primitive(i)->getData().floatAt(offset));
        return out;
    }

    std::string creases;
};

TEST_F(SOP_SubdivideTest, Layout)
{
    OP_OperatorType *type = OPgetOperatorTable("Sop", "sop")->getOperatorType("subdivide");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 2);
    // The vectors are compared in order, so moving a parameter fails as surely as changing its
    // default, range or menu. Menu order matters to the project above as well: closeholes 1 in
    // sub7 is "pull" and 2 in sub8 is "stitch".
    EXPECT_EQ(describeAll(type->getTemplates()),
              (std::vector<std::string>{
                  "subdivide|0x3|1|-||*", "creases|0x3|1|-||*",
                  "iterations|0x302|1|1|h0..s10|",
                  "overridecrease|0x101|1|1||",
                  "creaseweight|0x202|1|0|h0..s10|",
                  "outputcrease|0x101|1|0||",
                  "outcreasegroup|0x3|1|creases||",
                  "closeholes|0x1|1|0||noclose,pull,stitch",
                  "surroundpoly|0x1|1|0||nodiv,edges,triangulate",
                  "bias|0x202|1|1|h0..s1|"}));
}

TEST_F(SOP_SubdivideTest, OneLevelOfACubeAndAnimatedCreases)
{
    // The reference: one Catmull-Clark level of box.kvg.
    GU_Detail *cube = cook("/obj/geo1/file1", 0);
    ASSERT_NE(cube, nullptr);
    // The request is plain text: a header with the point and face counts, one line of coordinates
    // per point, then one line per face with its vertex count and point numbers. For the cube the
    // header reads "cc cube 8 6".
    std::string input = "cc cube " + std::to_string(cube->numPoints()) + " " +
                        std::to_string(cube->numPrimitives()) + "\n";
    for (unsigned i = 0; i < cube->numPoints(); i++) {
        const UT_Vector4 &p = cube->point(i)->getPos();
        input += std::to_string(p.x()) + " " + std::to_string(p.y()) + " " +
                 std::to_string(p.z()) + "\n";
    }
    for (unsigned i = 0; i < cube->numPrimitives(); i++) {
        const auto *poly = dynamic_cast<const GEO_PrimPoly *>(cube->primitive(i));
        ASSERT_NE(poly, nullptr);
        input += std::to_string(poly->getVertexCount());
        for (int k = 0; k < poly->getVertexCount(); k++)
            input += " " + std::to_string(poly->getVertex(unsigned(k)).getPt()->getNum());
        input += "\n";
    }
    RefRows ref;
    ASSERT_TRUE(reference(input, ref));
    std::vector<Point> expected;
    double faces = 0;
    // A two-value row starting with -1 carries the face count; the other rows are points. They are
    // kept in the order received, so the reference has to deliver them sorted by x, y and z to
    // line up with sortedPoints.
    for (const auto &row : ref["cube"]) {
        if (row.size() == 2 && row[0] == -1)
            faces = row[1];
        else
            expected.push_back({row[0], row[1], row[2]});
    }
    // One level keeps a point for each of the 8 corners and adds one for each of the 12 edges and
    // 6 faces, 26 in all. Each of the 6 faces splits into 4 quads, which gives 24.
    ASSERT_EQ(expected.size(), 26u);
    EXPECT_EQ(faces, 24);

    // Cooking sub1 at both times shows that time alone changes nothing. At time 0 the weight of
    // sub2 is 0, so it must match sub1; at time 1 the weight is 10.
    struct Case {
        const char *path;
        float t;
        bool smooth; // the transcription's points; else the cube kept sharp
    } cases[] = {{"/obj/geo1/sub1", 0, true},
                 {"/obj/geo1/sub1", 1, true},
                 {"/obj/geo1/sub2", 0, true},
                 {"/obj/geo1/sub2", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.t));
        GU_Detail *d = cook(c.path, c.t);
        ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
        ASSERT_EQ(d->numPrimitives(), 24u);
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            EXPECT_EQ(d->primitive(i)->getVertexCount(), 4);
        const std::vector<Point> got = sortedPoints(*d);
        ASSERT_EQ(got.size(), 26u);
        if (c.smooth) {
            for (size_t i = 0; i < got.size(); i++)
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(got[i][size_t(k)], expected[i][size_t(k)], 1e-5)
                        << "point " << i;
        } else {
            // Every edge creased past the depth: the corners stay put and
            // every point lies on the cube's faces.
            for (const Point &p : got) {
                // The largest distance from the centre along an axis is 0.5 exactly on the cube's
                // surface. A sharp edge midpoint (0.5, 0, 0) gives 0.5, while the smooth rule
                // would move it to (0.5, 0.125, 0.125), which gives only 0.375 and fails.
                double out = 0;
                for (double x : p)
                    out = std::max(out, std::fabs(x - 0.5));
                EXPECT_NEAR(out, 0.5, 1e-5);
            }
            // The sort puts the lowest corner first and the highest last. The comparison is exact,
            // so a creased corner may not drift even by rounding.
            EXPECT_EQ(got.front(), (Point{0, 0, 0}));
            EXPECT_EQ(got.back(), (Point{1, 1, 1}));
        }
    }
}

#ifdef KV_HAVE_OPENSUBDIV
// The vertex type that OpenSubdiv's refiner is instantiated with; it calls these two methods by
// name. Each result is cleared and then built up as a weighted sum, so Clear has to zero all three
// components.
struct OsdVertex {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0; }
    void AddWithWeight(const OsdVertex &src, float w)
    {
        for (int k = 0; k < 3; k++)
            p[k] += w * src.p[k];
    }
};

// The cube's first level by OpenSubdiv's uniform Catmull-Clark refinement.
TEST_F(SOP_SubdivideTest, OneLevelOfACubeAtOpenSubdivsPoints)
{
    using namespace OpenSubdiv;
    GU_Detail *cube = cook("/obj/geo1/file1", 0);
    ASSERT_NE(cube, nullptr);
    std::vector<int> counts, verts;
    std::vector<OsdVertex> pos;
    for (unsigned i = 0; i < cube->numPoints(); i++) {
        const UT_Vector4 &p = cube->point(i)->getPos();
        pos.push_back({{p.x(), p.y(), p.z()}});
    }
    for (unsigned i = 0; i < cube->numPrimitives(); i++) {
        const auto *poly = dynamic_cast<const GEO_PrimPoly *>(cube->primitive(i));
        ASSERT_NE(poly, nullptr);
        counts.push_back(poly->getVertexCount());
        for (int k = 0; k < poly->getVertexCount(); k++)
            verts.push_back(poly->getVertex(unsigned(k)).getPt()->getNum());
    }
    Far::TopologyDescriptor desc;
    desc.numVertices = int(pos.size());
    desc.numFaces = int(counts.size());
    // The descriptor stores bare pointers into counts and verts, so both vectors must stay alive
    // and unresized until the refiner has been created.
    desc.numVertsPerFace = counts.data();
    desc.vertIndicesPerFace = verts.data();
    Sdc::Options opts;
    // This rule only affects open borders. The cube is closed, so it does not influence the points
    // compared here.
    opts.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
            desc, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(
                      Sdc::SCHEME_CATMARK, opts)));
    ASSERT_NE(refiner, nullptr);
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
    // The buffer holds all levels one after another: the 8 input points, then the 26 of level 1,
    // 34 in total. That is why dst starts pos.size() elements in, and why only the entries from
    // there on become expected points.
    std::vector<OsdVertex> buf(size_t(refiner->GetNumVerticesTotal()));
    std::copy(pos.begin(), pos.end(), buf.begin());
    OsdVertex *src = buf.data(), *dst = buf.data() + pos.size();
    Far::PrimvarRefiner(*refiner).Interpolate(1, src, dst);
    EXPECT_EQ(refiner->GetLevel(1).GetNumFaces(), 24);
    std::vector<Point> expected;
    for (size_t i = pos.size(); i < buf.size(); i++)
        expected.push_back({buf[i].p[0], buf[i].p[1], buf[i].p[2]});
    // OpenSubdiv numbers its refined vertices in its own way, so they get the same ordering as
    // sortedPoints before the comparison by index.
    std::sort(expected.begin(), expected.end());

    GU_Detail *d = cook("/obj/geo1/sub1", 0);
    ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/sub1"));
    EXPECT_EQ(d->numPrimitives(), 24u);
    const std::vector<Point> got = sortedPoints(*d);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[i][size_t(k)], expected[i][size_t(k)], 1e-5) << "point " << i;
}
#endif

// With no iterations the cube must keep its 8 points, so the crease curves have to reuse them
// instead of adding their own. The number of curves is left open where creases are expected; only
// the weight per edge is fixed.
TEST_F(SOP_SubdivideTest, DepthZeroOnlyCreases)
{
    struct Case {
        const char *path;
        std::vector<float> weights;
    } cases[] = {
        // The weight on every edge of the cube.
        {"/obj/geo1/sub3", std::vector<float>(12, 2.0f)},
        // Input 1's polygons name edge 0-1 twice: the higher weight holds.
        {"/obj/geo1/sub4", {3.0f}},
        // The weight field is not used without the override, and the cube
        // has no weight attributes: nothing is creased.
        {"/obj/geo1/sub10", {}},
        // A weight within 0.00001 of zero is no crease and makes no curve.
        {"/obj/geo1/sub11", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        GU_Detail *d = cook(c.path, 0);
        ASSERT_NE(d, nullptr) << errorsOf(sop(c.path));
        EXPECT_EQ(d->numPoints(), 8u);
        EXPECT_EQ(creaseWeights(*d), c.weights);
        if (c.weights.empty()) {
            EXPECT_EQ(d->numPrimitives(), 6u); // only the cube's faces
        }
    }
}

TEST_F(SOP_SubdivideTest, OneFaceWithItsCracksClosed)
{
    // The first face becomes four; the five around it are kept (pulled or
    // stitched to the new edge points), and the solid stays closed.
    for (const char *path : {"/obj/geo1/sub7", "/obj/geo1/sub8"}) {
        SCOPED_TRACE(path);
        GU_Detail *d = cook(path, 0);
        ASSERT_NE(d, nullptr) << errorsOf(sop(path));
        EXPECT_EQ(errorsOf(sop(path)), "");
        // The split face gives 4 polygons and its neighbours 5, so 9 is the least possible. It is
        // a lower bound because closing the cracks may add more. The check after it makes sure the
        // operator's working group does not remain in the output.
        EXPECT_GE(d->numPrimitives(), 9u);
        EXPECT_EQ(d->primitiveGroups().find("__sopnonsubdivprims__"), nullptr);
    }
}

TEST_F(SOP_SubdivideTest, ErrorsOfGroupsAndDepth)
{
    struct Case {
        const char *path, *text;
    } cases[] = {
        {"/obj/geo1/sub5", "Subdivision depth 14"},
        {"/obj/geo1/sub6", "Invalid group (nothing)"},
        // The Creases pattern is looked up on the second input.
        {"/obj/geo1/sub12", "Invalid group (nothing)"},
        // Open polygons only: the estimate still refuses the depth at once.
        {"/obj/geo1/sub9", "Subdivision depth 1000000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SOP_Node *n = sop(c.path);
        ASSERT_NE(n, nullptr);
        OP_Context ctx(0);
        // The returned geometry is ignored on purpose: the cook is run for the severity and
        // message it leaves on the node.
        n->getCookedGeo(ctx);
        EXPECT_EQ(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
        EXPECT_NE(errorsOf(n).find(c.text), std::string::npos) << errorsOf(n);
    }
    // The estimate grows fourfold per level after the first and never
    // overflows.
    EXPECT_EQ(SOP_Subdivide::estimatePolygons(24, 1), 24);
    EXPECT_EQ(SOP_Subdivide::estimatePolygons(24, 3), 384);
    EXPECT_EQ(SOP_Subdivide::estimatePolygons(24, 0), 0);
    // Four to the power of 2^30 - 1 is far beyond the range of a double, so a plain product would
    // become infinite; the estimate has to stop growing before that.
    EXPECT_TRUE(std::isfinite(SOP_Subdivide::estimatePolygons(24, 1 << 30)));
}

} // namespace
} // namespace soppacktest
