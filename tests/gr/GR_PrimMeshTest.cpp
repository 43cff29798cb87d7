// Hull edge picking, meshes, circles, triangle fans and strips in their
// four passes, through the recording render: what each pass sends, in
// which order, under which names, and that every stack comes back.
#include "gr/GR_Prims.h"
#include "gr/GR_UnitCircle.h"
#include "gr/GR_VertexEmit.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimMesh.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/GU_Tri.h"
#include "tests/gr/GR_DrawFixture.h"

namespace {

class GR_PrimMeshTest : public grtest::DrawTest {
protected:
    // A rows x cols mesh on its own points, point (r, c) at (c, r, 0).
    GU_PrimMesh *mesh(int rows, int cols, int type, int wrapU, int wrapV)
    {
        GU_PrimMesh *m = GU_PrimMesh::build(&gdp, rows, cols, type, wrapU, wrapV, 1);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
                (*m)(unsigned(r), unsigned(c)).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        return m;
    }
    template <typename T> T *tri(int n)
    {
        T *t = T::build(&gdp, n, 1);
        for (int i = 0; i < n; i++)
            t->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), float(i * i), 0, 1));
        return t;
    }
    // The vertices of each begin ... end run, as "x,y" words.
    std::vector<std::string> runs() const
    {
        std::vector<std::string> out;
        std::string cur;
        for (const std::string &c : rec->calls) {
            if (c.compare(0, 6, "begin ") == 0) {
                cur = c.substr(6) + ":";
            } else if (c.compare(0, 2, "V ") == 0) {
                float x, y, z;
                sscanf(c.c_str() + 2, "%g %g %g", &x, &y, &z);
                char buf[32];
                snprintf(buf, sizeof(buf), " %g,%g", double(x), double(y));
                cur += buf;
            } else if (c.compare(0, 4, "end ") == 0) {
                out.push_back(cur);
            }
        }
        return out;
    }
    // The point normal's offset (added once; a cleared detail keeps it).
    int normals()
    {
        const int o = gdp.findNormalAttribute(GEO_POINT_DICT);
        return o >= 0 ? o : gdp.addAttribute("N", 12, GB_ATTRIB_VECTOR, nullptr, GEO_POINT_DICT);
    }
    int counter = 0;
    GU_DisplayAttribOffsets offsets;
    GU_Detail gdp;
};

TEST_F(GR_PrimMeshTest, HullEdgePicksFollowConnectivityAndWrap)
{
    struct Case {
        int rows, cols, type, wrapU, wrapV, lines;
    } cases[] = {
        // Quadrilaterals with closed rows: C row edges per row, R - 1
        // column edges per column.
        {4, 3, 4, 1, 0, 4 * 3 + 3 * 3},
        {3, 3, 0, 0, 0, 3 * 2},          // rows only
        {3, 3, 1, 0, 1, 3 * 3},          // columns only, closed
        {3, 3, 3, 0, 0, 4 + 6 + 6},      // diagonals first
        {3, 3, 5, 1, 1, 9 + 9 + 9},      // every cell wraps
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " type " << c.type);
        gdp.clear();
        rec->calls.clear();
        GU_PrimMesh *m = mesh(c.rows, c.cols, c.type, c.wrapU, c.wrapV);
        GRpickHullEdges(m, rec.get(), nullptr);
        EXPECT_EQ(rec->count("begin line"), c.lines);
        EXPECT_EQ(rec->nameDepth, 0);
        EXPECT_EQ(rec->calls.front(), "pushName 0x4");
    }
    // The alternating triangles turn like a checkerboard: (0,0)-(1,1), then
    // (1,0)-(0,1) for the odd cell.
    gdp.clear();
    rec->calls.clear();
    GRpickHullEdges(mesh(2, 3, 5, 0, 0), rec.get(), nullptr);
    const std::vector<std::string> r = runs();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], "line: 0,0 1,1");
    EXPECT_EQ(r[1], "line: 1,1 2,0");
    // Edges on excluded points are left out, the names stay balanced; a
    // connectivity no grid has draws no edge.
    gdp.clear();
    rec->calls.clear();
    GU_PrimMesh *m = mesh(2, 2, 4, 0, 0);
    GB_PointGroup *ex = gdp.pointGroups().newGroup("ex");
    ex->add((*m)(0, 0).getPt());
    GRpickHullEdges(m, rec.get(), ex);
    EXPECT_EQ(rec->count("begin line"), 2);
    m->setConnectivity(7);
    rec->calls.clear();
    GRpickHullEdges(m, rec.get(), nullptr);
    GRdrawMeshWire(m, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("begin"), 0);
    expectBalanced();
}

TEST_F(GR_PrimMeshTest, MeshOutlinesDrawDiagonalsRowsAndColumns)
{
    GRdrawMeshWire(mesh(3, 3, 5, 0, 0), rec.get(), &offsets, &dopt, 1, counter);
    const std::vector<std::string> expect = {
        "line: 0,0 1,1",     "line: 1,1 2,0",     "line: 0,2 1,1",     "line: 1,1 2,2",
        "line: 0,0 1,0 2,0", "line: 0,1 1,1 2,1", "line: 0,2 1,2 2,2", "line: 0,0 0,1 0,2",
        "line: 1,0 1,1 1,2", "line: 2,0 2,1 2,2"};
    EXPECT_EQ(runs(), expect);
    // Wrapped both ways, type 3 has a diagonal in every cell, the last row
    // and column of cells closing on row 0 and column 0; rows and columns
    // are closed lines.
    gdp.clear();
    rec->calls.clear();
    GRdrawMeshWire(mesh(2, 3, 3, 1, 1), rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{
                          "line: 0,0 1,1", "line: 1,0 2,1", "line: 2,0 0,1", "line: 0,1 1,0",
                          "line: 1,1 2,0", "line: 2,1 0,0", "closed: 0,0 1,0 2,0",
                          "closed: 0,1 1,1 2,1", "closed: 0,0 0,1", "closed: 1,0 1,1",
                          "closed: 2,0 2,1"}));
    // Type 0 rows only, closed when the rows wrap; type 1 columns only.
    gdp.clear();
    rec->calls.clear();
    GRdrawMeshWire(mesh(2, 3, 0, 1, 0), rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{"closed: 0,0 1,0 2,0", "closed: 0,1 1,1 2,1"}));
    gdp.clear();
    rec->calls.clear();
    GRdrawMeshWire(mesh(2, 2, 1, 0, 0), rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{"line: 0,0 0,1", "line: 1,0 1,1"}));
    // A connectivity outside the six kinds draws no outline.
    for (int type : {6, -1}) {
        SCOPED_TRACE(type);
        gdp.clear();
        rec->calls.clear();
        GRdrawMeshWire(mesh(2, 2, type, 0, 0), rec.get(), &offsets, &dopt, 1, counter);
        EXPECT_TRUE(runs().empty());
    }
    // Each row and column is one item of the thinning: stride 2 keeps
    // every second.
    gdp.clear();
    rec->calls.clear();
    dopt.cullCount = 1;
    dopt.cullStride = 2;
    counter = 0;
    GRdrawMeshWire(mesh(3, 3, 2, 0, 0), rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("begin line"), 3);
}

TEST_F(GR_PrimMeshTest, MeshFillsOneStripPerColumnBand)
{
    offsets.pointN = normals();
    GU_PrimMesh *closed = mesh(3, 4, 4, 1, 1);
    GRsetVertexFuncs(0, offsets);
    GRdrawMeshShaded(closed, rec.get(), &offsets, &dopt, 1, counter);
    std::vector<std::string> r = runs();
    ASSERT_EQ(r.size(), 4u);
    // Column band 3 closes on column 0, every band closes on row 0.
    EXPECT_EQ(r[3], "strip: 0,0 3,0 0,1 3,1 0,2 3,2 0,0 3,0");
    gdp.clear();
    rec->calls.clear();
    offsets.pointN = normals();
    GRdrawMeshShaded(mesh(3, 4, 3, 0, 0), rec.get(), &offsets, &dopt, 1, counter);
    r = runs();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], "strip: 1,0 0,0 1,1 0,1 1,2 0,2");
    // Without normals a filled mesh is its outline, unless only positions
    // are drawn; rows-and-columns types are always outlined.
    struct Case {
        int type, normals, fillOnly;
        const char *first;
    } cases[] = {{4, 0, 0, "line"}, {4, 0, 1, "strip"}, {2, 1, 0, "line"}, {4, 1, 0, "strip"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " normals " << c.normals);
        gdp.clear();
        rec->calls.clear();
        offsets.pointN = c.normals ? normals() : -1;
        GRsetVertexFuncs(0, offsets);
        dopt.fillOnly = c.fillOnly;
        GRdrawMeshShaded(mesh(2, 2, c.type, 0, 0), rec.get(), &offsets, &dopt, 1, counter);
        ASSERT_FALSE(runs().empty());
        EXPECT_EQ(runs()[0].substr(0, runs()[0].find(':')), c.first);
    }
    expectBalanced();
}

// Meshes wider than the blocks of columns the passes read row by row send
// exactly what the rule gives: a strip per column band or a line per
// column, every vertex's colour, normal and position in turn, open and
// wrapped, with the thinning test asked once per band or column.
TEST_F(GR_PrimMeshTest, WideMeshesSendEveryVertexInTheOrderOfTheirBands)
{
    const int rows = 4, cols = 70;
    rec->logNormals = true;
    auto value = [](int r, int c, int k) { return float(r * 1000 + c * 10 + k); };
    auto logged = [](const char *kind, const float *v, int n) {
        std::string s = kind;
        for (int i = 0; i < n; i++) {
            char buf[32];
            snprintf(buf, sizeof(buf), " %g", double(v[i]));
            s += buf;
        }
        return s;
    };
    for (int wrap = 0; wrap < 2; wrap++)
        for (int shaded = 0; shaded < 2; shaded++) {
            SCOPED_TRACE(testing::Message() << "wrap " << wrap << " shaded " << shaded);
            gdp.clear();
            rec->calls.clear();
            offsets.pointN = normals();
            offsets.pointCd = gdp.findDiffuseAttribute(GEO_POINT_DICT);
            if (offsets.pointCd < 0)
                offsets.pointCd =
                    gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
            GU_PrimMesh *m = mesh(rows, cols, shaded ? 4 : 1, wrap, wrap);
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++) {
                    GEO_Point *p = (*m)(unsigned(r), unsigned(c)).getPt();
                    float *n = p->getData().floatAt(offsets.pointN);
                    float *cd = p->getData().floatAt(offsets.pointCd);
                    for (int k = 0; k < 3; k++) {
                        n[k] = value(r, c, k);
                        cd[k] = value(r, c, 3 + k) / 1e5f;
                    }
                }
            GRsetVertexFuncs(0, offsets);
            dopt.cullCount = 2;
            dopt.cullStride = 3; // two bands or columns of every three
            counter = 0;
            if (shaded)
                GRdrawMeshShaded(m, rec.get(), &offsets, &dopt, 1, counter);
            else
                GRdrawMeshWire(m, rec.get(), &offsets, &dopt, 1, counter);
            std::vector<std::string> expect;
            auto vertex = [&](int r, int c) {
                r %= rows;
                c %= cols;
                const float cd[3] = {value(r, c, 3) / 1e5f, value(r, c, 4) / 1e5f,
                                     value(r, c, 5) / 1e5f};
                const float n[3] = {value(r, c, 0), value(r, c, 1), value(r, c, 2)};
                const float v[3] = {float(c), float(r), 0};
                expect.push_back(logged("C3", cd, 3));
                expect.push_back(logged(shaded ? "N" : "V", shaded ? n : v, 3));
                if (shaded)
                    expect.push_back(logged("V", v, 3));
            };
            const int bands = shaded ? (wrap ? cols : cols - 1) : cols;
            const int length = shaded ? (wrap ? rows : rows - 1) : rows - 1;
            for (int b = 0; b < bands; b++) {
                if (b % 3 == 2)
                    continue;
                const char *kind = shaded ? "strip" : wrap ? "closed" : "line";
                expect.push_back(std::string("begin ") + kind);
                for (int r = 0; r <= length; r++) {
                    if (shaded)
                        vertex(r, b + 1);
                    vertex(r, b);
                }
                expect.push_back(std::string("end ") + kind);
            }
            std::vector<std::string> got;
            for (const std::string &c : rec->calls)
                if (c.compare(0, 2, "C3") == 0 || c.compare(0, 2, "N ") == 0 ||
                    c.compare(0, 2, "V ") == 0 || c.compare(0, 6, "begin ") == 0 ||
                    c.compare(0, 4, "end ") == 0)
                    got.push_back(c);
            ASSERT_EQ(got.size(), expect.size());
            for (size_t i = 0; i < got.size(); i++)
                ASSERT_EQ(got[i], expect[i]) << "call " << i;
        }
    dopt.cullCount = 1;
    dopt.cullStride = 1;
    expectBalanced();
}

TEST_F(GR_PrimMeshTest, MeshPicksEdgesThenItselfThenItsNormal)
{
    GU_PrimMesh *m = mesh(2, 2, 4, 0, 0);
    dopt.pickMask = GR_PICK_EDGES | GR_PICK_PRIMS | GR_PICK_PRIM_NORMALS;
    dopt.setDecoration(GR_A_PRIM_NORMALS, 3);
    GRpickMeshWire(m, rec.get(), &offsets, &dopt, 1, counter);
    const std::vector<std::string> names = rec->matching("pushName");
    // Edge records (4, prim, p0, p1) four times, then (0x20, prim), then
    // (0x100, prim).
    ASSERT_EQ(names.size(), 2u + 4 * 2 + 2 + 2);
    EXPECT_EQ(names[10], "pushName 0x20");
    EXPECT_EQ(names[12], "pushName 0x100");
    rec->calls.clear();
    GRpickMeshShaded(m, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->matching("pushName")[10], "pushName 0x100");
    // The points of the selection keep their edges out unless highlighted
    // items stay pickable.
    gdp.setSelection(std::unique_ptr<GU_Selection>(new GU_PointSelection(&gdp, "sel", 1, "sel")));
    static_cast<GU_PointSelection *>(gdp.selection())->pointGroup()->add((*m)(0, 0).getPt());
    gdp.selection()->updateClosures();
    dopt.pickMask = GR_PICK_EDGES;
    dopt.furtherFlags = 0;
    rec->calls.clear();
    GRpickMeshWire(m, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("begin line"), 2);
    dopt.furtherFlags = GR_FURTHER_PICK_HIGHLIGHTED;
    rec->calls.clear();
    GRpickMeshWire(m, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("begin line"), 4);
    expectBalanced();
}

TEST_F(GR_PrimMeshTest, CirclesDrawUnderTheirTransformInTheirOwnColour)
{
    GU_CircleParms parms;
    parms.detail = &gdp;
    parms.transform.identity();
    parms.transform.scale(2, 2, 2);
    GEO_Primitive *circle = GU_PrimCircle::build(parms, GEOPRIMCIRCLE);
    ASSERT_NE(circle, nullptr);
    GRdrawCircleWire(circle, rec.get(), &offsets, &dopt, 1.0f, counter);
    // Without colours: the current colour; the matrix is pushed and
    // popped around the list of the unit circle.
    EXPECT_EQ(rec->count("setColor"), 0);
    EXPECT_EQ(rec->count("pushMatrix"), 1);
    EXPECT_EQ(rec->count("multMatrix"), 1);
    EXPECT_EQ(rec->count("callList"), 1);
    EXPECT_EQ(GRcirclePointCount(1.0f), 20);
    offsets.pointCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    float *cd = circle->getVertex(0).getPt()->getData().floatAt(offsets.pointCd);
    cd[0] = 0.5f;
    cd[1] = 0.25f;
    cd[2] = 1;
    rec->calls.clear();
    GRdrawCircleShaded(circle, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->matching("setColor"), (std::vector<std::string>{"setColor 0.5 0.25 1 1"}));
    EXPECT_EQ(rec->count("colorMaterial 1"), 1);
    // Circles answer either face bit under the name 0x30.
    dopt.pickMask = GR_PICK_FACES;
    rec->calls.clear();
    GRpickCircleShaded(circle, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->matching("pushName").front(), "pushName 0x30");
    expectBalanced();
}

TEST_F(GR_PrimMeshTest, FanAndStripOutlinesDrawSharedEdgesOnce)
{
    GEO_Primitive *fan = tri<GU_PrimTriFan>(5);
    // Vertex i sits at (i, i*i).
    GRdrawTriFanWire(fan, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{"line: 0,0 1,1 2,4 0,0", "line: 0,0 3,9 2,4",
                                                "line: 0,0 4,16 3,9"}));
    rec->calls.clear();
    dopt.cullCount = 1;
    dopt.cullStride = 2;
    counter = 0;
    GRdrawTriFanWire(fan, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{"line: 0,0 1,1 2,4 0,0", "line: 3,9 0,0 4,16 3,9"}));
    GEO_Primitive *strip = tri<GU_PrimTriStrip>(4);
    rec->calls.clear();
    dopt.cullStride = 1;
    counter = 0;
    GRdrawTriStripWire(strip, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{"line: 0,0 1,1 2,4 0,0", "line: 2,4 3,9 1,1"}));
    // Strip with stride 2 over 5 vertices: triangles 0 and 2; triangle 2
    // (V2, V3, V4) follows a skipped one, so it is closed from V(i-2):
    // V2, V3, V4, V2.
    GEO_Primitive *strip5 = tri<GU_PrimTriStrip>(5);
    rec->calls.clear();
    dopt.cullStride = 2;
    counter = 0;
    GRdrawTriStripWire(strip5, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{"line: 0,0 1,1 2,4 0,0",
                                                "line: 2,4 3,9 4,16 2,4"}));
    dopt.cullStride = 1;
    // Fewer than three vertices: nothing in any pass.
    GEO_Primitive *two = tri<GU_PrimTriFan>(2);
    rec->calls.clear();
    dopt.pickMask = 0x3FF;
    for (GR_PrimDrawFn f : {GRdrawTriFanWire, GRdrawTriFanShaded, GRpickTriFanWire})
        f(two, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_TRUE(rec->calls.empty());
}

TEST_F(GR_PrimMeshTest, FilledFansRunBackwardsStripsForwards)
{
    offsets.pointN = normals();
    GEO_Primitive *fan = tri<GU_PrimTriFan>(5);
    GEO_Primitive *strip = tri<GU_PrimTriStrip>(4);
    GRsetVertexFuncs(0, offsets);
    GRdrawTriFanShaded(fan, rec.get(), &offsets, &dopt, 1, counter);
    GRdrawTriStripShaded(strip, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(runs(), (std::vector<std::string>{"fan: 0,0 4,16 3,9 2,4 1,1",
                                                "strip: 0,0 1,1 2,4 3,9"}));
    // Without normals outside fill-only: the outline.
    offsets.pointN = -1;
    rec->calls.clear();
    GRdrawTriFanShaded(fan, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("begin line"), 3);
    // Fill-only fills even without normals.
    dopt.fillOnly = 1;
    rec->calls.clear();
    GRdrawTriFanShaded(fan, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("begin line"), 0);
    EXPECT_EQ(rec->count("begin fan"), 1);
    dopt.fillOnly = 0;
    // A point or vertex colour turns colour-material on around the fill,
    // and off again after it.
    offsets.pointN = normals();
    const int pointCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    const int vertexCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_VERTEX_DICT);
    ASSERT_GE(pointCd, 0);
    ASSERT_GE(vertexCd, 0);
    for (int vertex = 0; vertex < 2; vertex++) {
        SCOPED_TRACE(vertex ? "vertex Cd" : "point Cd");
        GU_DisplayAttribOffsets coloured = offsets;
        (vertex ? coloured.vertexCd : coloured.pointCd) = vertex ? vertexCd : pointCd;
        rec->calls.clear();
        GRdrawTriStripShaded(strip, rec.get(), &coloured, &dopt, 1, counter);
        EXPECT_EQ(rec->count("colorMaterial 1"), 1);
        EXPECT_EQ(rec->count("colorMaterial 0"), 1);
    }
    rec->calls.clear();
    GRdrawTriStripShaded(strip, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("colorMaterial 1"), 0);
    // A shaded view picking edges gets nothing from fans and strips; else
    // the primitive under (0x20, number).
    offsets.pointN = normals();
    dopt.pickMask = GR_PICK_EDGES | GR_PICK_PRIMS;
    rec->calls.clear();
    GRpickTriFanShaded(fan, rec.get(), &offsets, &dopt, 1, counter);
    GRpickTriStripShaded(strip, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_TRUE(rec->calls.empty());
    dopt.pickMask = GR_PICK_PRIMS;
    GRpickTriStripShaded(strip, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->matching("pushName"), (std::vector<std::string>{"pushName 0x20", "pushName 0x1"}));
    EXPECT_EQ(rec->count("begin strip"), 1);
    expectBalanced();
}

// Pick drawing names each part it draws: in wireframe views the outline
// under (0x20, number) and then the primitive's normal under (0x100,
// number) when that decoration is shown; in shaded views the normal comes
// first, and edge picking gets nothing at all.
TEST_F(GR_PrimMeshTest, PickedFansAndStripsNameTheirParts)
{
    offsets.pointN = normals();
    GEO_Primitive *fan = tri<GU_PrimTriFan>(5);
    GEO_Primitive *strip = tri<GU_PrimTriStrip>(4);
    using Names = std::vector<std::string>;
    const Names prim = {"pushName 0x20", "pushName 0x0"};
    const Names stripPrim = {"pushName 0x20", "pushName 0x1"};
    const Names normal = {"pushName 0x100", "pushName 0x0"};
    const Names stripNormal = {"pushName 0x100", "pushName 0x1"};
    auto join = [](Names a, const Names &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char *name;
        GR_PrimDrawFn fn;
        GEO_Primitive *prim;
        unsigned mask;
        int decoration;
        Names names;
    } cases[] = {
        {"fan wire, primitives", GRpickTriFanWire, fan, GR_PICK_PRIMS, 0, prim},
        {"fan wire, both", GRpickTriFanWire, fan, GR_PICK_PRIMS | GR_PICK_PRIM_NORMALS, 1,
         join(prim, normal)},
        {"fan wire, normals not shown", GRpickTriFanWire, fan, GR_PICK_PRIM_NORMALS, 0, {}},
        {"strip wire, both", GRpickTriStripWire, strip, GR_PICK_PRIMS | GR_PICK_PRIM_NORMALS, 1,
         join(stripPrim, stripNormal)},
        {"fan shaded, both", GRpickTriFanShaded, fan, GR_PICK_PRIMS | GR_PICK_PRIM_NORMALS, 1,
         join(normal, prim)},
        {"strip shaded, normals", GRpickTriStripShaded, strip, GR_PICK_PRIM_NORMALS, 1,
         stripNormal},
        {"strip shaded, edges too", GRpickTriStripShaded, strip,
         GR_PICK_EDGES | GR_PICK_PRIMS | GR_PICK_PRIM_NORMALS, 1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rec->calls.clear();
        counter = 0;
        dopt.pickMask = c.mask;
        dopt.setDecoration(GR_A_PRIM_NORMALS, c.decoration);
        c.fn(c.prim, rec.get(), &offsets, &dopt, 1, counter);
        EXPECT_EQ(rec->matching("pushName"), c.names);
        expectBalanced();
    }
    // The wireframe pick draws the outline: the fan's three closed strips.
    dopt.pickMask = GR_PICK_PRIMS;
    dopt.setDecoration(GR_A_PRIM_NORMALS, 0);
    rec->calls.clear();
    GRpickTriFanWire(fan, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("begin line"), 3);
}

} // namespace

namespace {

class GR_PickSelectionTest : public grtest::DrawTest {
protected:
    GU_Detail gdp;
    GR_DetailRender dr;
};

TEST_F(GR_PickSelectionTest, HighlightAnswersTheDetailsSelection)
{
    triangles(gdp, 2);
    EXPECT_FALSE(GRreadHighlight(&gdp).present());
    gdp.setSelection(std::unique_ptr<GU_Selection>(new GU_PointSelection(&gdp, "p", 1, "sel")));
    static_cast<GU_PointSelection *>(gdp.selection())->pointGroup()->add(gdp.point(0));
    gdp.selection()->updateClosures();
    GR_Highlight hl = GRreadHighlight(&gdp);
    EXPECT_EQ(hl.kind, 0);
    EXPECT_TRUE(hl.isPointKind());
    ASSERT_NE(hl.points, nullptr);
    EXPECT_TRUE(hl.points->contains(gdp.point(0)));
    EXPECT_EQ(hl.selection, gdp.selection());
    gdp.setSelection(std::unique_ptr<GU_Selection>(new GU_PrimSelection(&gdp, "q", 1, "sel2")));
    gdp.selection()->select(gdp.primitive(1), 0);
    gdp.selection()->updateClosures();
    hl = GRreadHighlight(&gdp);
    EXPECT_EQ(hl.kind, 3);
    ASSERT_NE(hl.prims, nullptr);
    EXPECT_TRUE(hl.prims->contains(gdp.primitive(1)));
}

TEST_F(GR_PickSelectionTest, MaskAndTheSelectionsOwnKindsDecideWhatIsPicked)
{
    triangles(gdp, 2);
    dopt.wordA |= 3u | (3u << GR_A_POINT_MARKERS);
    dopt.pickMask = 0;
    dr.pick(&gdp, rec.get(), 1, &dopt, 0, GRreadHighlight(&gdp), nullptr);
    EXPECT_TRUE(rec->calls.empty());
    dopt.pickMask = GR_PICK_POINTS;
    dr.pick(&gdp, rec.get(), 1, &dopt, 0, GRreadHighlight(&gdp), nullptr);
    EXPECT_EQ(rec->count("begin points"), int(gdp.numPoints()));
    EXPECT_EQ(rec->count("pushName 0x30"), 0);

    // A primitive selection handles every kind itself: its primitives
    // are not pickable unless highlighted items are kept pickable.
    gdp.setSelection(std::unique_ptr<GU_Selection>(new GU_PrimSelection(&gdp, "q", 1, "sel")));
    gdp.selection()->select(gdp.primitive(1), 0);
    gdp.selection()->updateClosures();
    dopt.pickMask = GR_PICK_PRIMS;
    for (uint32_t further : {0u, unsigned(GR_FURTHER_PICK_HIGHLIGHTED)}) {
        SCOPED_TRACE(further);
        dopt.furtherFlags = further;
        rec->calls.clear();
        dr.pick(&gdp, rec.get(), 1, &dopt, 0, GRreadHighlight(&gdp), nullptr);
        EXPECT_EQ(rec->count("pushName 0x30"), further ? 2 : 1);
        EXPECT_EQ(dopt.pickMask, unsigned(GR_PICK_PRIMS));
        EXPECT_EQ(dopt.furtherFlags, further);
    }
    expectBalanced();
}

} // namespace

// A filled mesh turns colour material on for a point colour, a vertex
// colour or a point alpha, and off after it; a circle without a point
// colour takes its vertex's colour.
TEST_F(GR_PrimMeshTest, MeshFillAndCircleColours)
{
    const int pointN = normals();
    const int pointCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    const int alpha = gdp.addAttribute("Alpha", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    const int vertexCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_VERTEX_DICT);
    ASSERT_GE(pointCd, 0);
    ASSERT_GE(alpha, 0);
    ASSERT_GE(vertexCd, 0);
    GU_PrimMesh *m = mesh(3, 3, 4, 0, 0);
    const struct {
        const char *what;
        int pointCd, vertexCd, pointAlpha, material;
    } cases[] = {
        {"no colours", -1, -1, -1, 0},
        {"point colour", pointCd, -1, -1, 1},
        {"vertex colour", -1, vertexCd, -1, 1},
        {"point alpha", -1, -1, alpha, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GU_DisplayAttribOffsets o;
        o.pointN = pointN;
        o.pointCd = c.pointCd;
        o.vertexCd = c.vertexCd;
        o.pointAlpha = c.pointAlpha;
        GRsetVertexFuncs(0, o);
        rec->calls.clear();
        GRdrawMeshShaded(m, rec.get(), &o, &dopt, 1, counter);
        EXPECT_EQ(rec->count("begin strip"), 2);
        EXPECT_EQ(rec->count("colorMaterial 1"), c.material);
        EXPECT_EQ(rec->count("colorMaterial 0"), c.material);
    }

    GU_CircleParms parms;
    parms.detail = &gdp;
    parms.transform.identity();
    GEO_Primitive *circle = GU_PrimCircle::build(parms, GEOPRIMCIRCLE);
    ASSERT_NE(circle, nullptr);
    float *cd = circle->getVertex(0).getData().floatAt(vertexCd);
    cd[0] = 0.25f;
    cd[1] = 0.5f;
    cd[2] = 0.75f;
    GU_DisplayAttribOffsets o;
    o.vertexCd = vertexCd;
    rec->calls.clear();
    GRdrawCircleWire(circle, rec.get(), &o, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->matching("setColor"), (std::vector<std::string>{"setColor 0.25 0.5 0.75 1"}));
    EXPECT_EQ(rec->count("colorMaterial 1"), 0) << "only the fill turns colour material on";
    expectBalanced();
}
