// The line and model generators: their parameter layouts, the line's
// points and texture coordinates against tests/sop/line_cache_ref.py, its
// bound on the point count, and both in a project loaded through the
// director and cooked at two frames.
#include "sop/SOP_Line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Table.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"

namespace {

using soptest::SopFixture;

struct LineCase {
    const char *name;
    float a[3], b[3];
    int points;
};

// Reference rows (x, y, z, u) of each case, by name.
std::map<std::string, std::vector<std::vector<double>>>
lineReference(const std::vector<LineCase> &cases)
{
    std::ostringstream in;
    for (const LineCase &c : cases)
        in << "line " << c.name << " " << c.a[0] << " " << c.a[1] << " " << c.a[2] << " "
           << c.b[0] << " " << c.b[1] << " " << c.b[2] << " " << c.points << "\n";
    std::map<std::string, std::vector<std::vector<double>>> rows;
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), in.str()))
        return rows;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                           "/tests/sop/line_cache_ref.py' '" + dir.file("in.txt") + "' '" +
                           dir.file("out.txt") + "'") != 0)
        return rows;
    std::string out;
    kvtest::readFile(dir.file("out.txt"), out);
    std::istringstream lines(out);
    std::string name;
    double x, y, z, u;
    while (lines >> name >> x >> y >> z >> u)
        rows[name].push_back({x, y, z, u});
    return rows;
}

// Points and "uv" of a detail holding one open polygon, as reference rows.
void expectLine(const GU_Detail &d, const std::vector<std::vector<double>> &ref, bool uv)
{
    ASSERT_EQ(d.numPrimitives(), 1u);
    const GEO_Primitive *prim = d.primitive(0);
    ASSERT_EQ(prim->getTypeId(), unsigned(GEOPRIMPOLY));
    EXPECT_FALSE(static_cast<const GEO_PrimPoly *>(prim)->isClosed());
    ASSERT_EQ(d.numPoints(), ref.size());
    ASSERT_EQ(prim->getVertexCount(), int(ref.size()));
    const int offset = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
    EXPECT_EQ(offset >= 0, uv);
    for (size_t i = 0; i < ref.size(); i++) {
        SCOPED_TRACE(i);
        const GEO_Vertex &v = prim->getVertex(unsigned(i));
        EXPECT_EQ(v.getPt(), d.point(unsigned(i)));
        const UT_Vector4 &p = v.getPt()->getPos();
        EXPECT_FLOAT_EQ(p.x(), float(ref[i][0]));
        EXPECT_FLOAT_EQ(p.y(), float(ref[i][1]));
        EXPECT_FLOAT_EQ(p.z(), float(ref[i][2]));
        EXPECT_EQ(p.w(), 1.0f);
        if (offset >= 0) {
            const float *f = v.getData().floatAt(offset);
            EXPECT_FLOAT_EQ(f[0], float(ref[i][3]));
            EXPECT_EQ(f[1], 0.0f);
            EXPECT_EQ(f[2], 0.0f);
        }
    }
}

TEST(SOP_LineLayoutTest, ParametersOfLineAndModel)
{
    kvtest::wireModules();
    EXPECT_EQ(soppacktest::describeAll(SOPgetLineTemplates()),
              (std::vector<std::string>{
                  "pa|0x212|3|0,0,0||",
                  "pb|0x212|3|1,0,0||",
                  "points|0x302|1|2|h2..s5|",
                  "texture|0x1|1|1||off,unit",
              }));
    OP_OperatorTable *table = SOPgetOperatorTable();
    struct Row {
        const char *name;
        int maxInputs;
    } rows[] = {{"line", 0}, {"model", 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        OP_OperatorType *type = table->getOperatorType(r.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getMinInputs(), 0);
        EXPECT_EQ(type->getMaxInputs(), r.maxInputs);
        EXPECT_NE(type->getFlags() & OP_TYPE_SORT_FIRST, 0u);
    }
    // The model has only the terminating template.
    EXPECT_TRUE(soppacktest::describeAll(
                    table->getOperatorType("model")->getTemplates())
                    .empty());
    const char *const *placeholders = SOPgetPlaceholderTypes();
    for (int i = 0; placeholders[i]; i++) {
        EXPECT_STRNE(placeholders[i], "line");
        EXPECT_STRNE(placeholders[i], "model");
    }
}

using SOP_LineTest = SopFixture;

TEST_F(SOP_LineTest, PointsAndTextureAgainstTheReference)
{
    const std::vector<LineCase> cases = {
        {"defaults", {0, 0, 0}, {1, 0, 0}, 2},
        {"five", {0, 0, 0}, {4, 0, 0}, 5},
        {"slanted", {-1, 2, 0.5f}, {3, -1, 7}, 7},
        {"same_ends", {1, 1, 1}, {1, 1, 1}, 4},
        {"below_two", {0, 0, 0}, {2, 2, 2}, 1},
    };
    auto refs = lineReference(cases);
    ASSERT_EQ(refs.size(), cases.size());
    SOP_Node *l = make("line");
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "defaults")
            for (int k = 0; k < 3; k++) {
                l->setFloat("pa", c.a[k], k, 0);
                l->setFloat("pb", c.b[k], k, 0);
            }
        if (c.points != 2)
            l->setInt("points", c.points, 0, 0);
        GU_Detail *d = l->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(l);
        expectLine(*d, refs[c.name], true);
    }
    // Texture coordinates off: no "uv", and none left from the cook before
    // (the cook removes it: stashing keeps the attribute dictionaries, so a
    // kept "uv" would hand the new vertices coordinates nobody set).
    l->setInt("texture", 0, 0, 0);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    expectLine(*d, refs["below_two"], false);
}

TEST_F(SOP_LineTest, PointCountsFromASynthAreBounded)
{
    SOP_Node *l = make("line");
    // The count comes from a synth's parameter: made as asked, a huge count
    // would be a huge allocation, so past the bound the cook is an error.
    l->setInt("points", SOP_LINE_MAX_POINTS + 1, 0, 0);
    EXPECT_EQ(l->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(l).find("at most"), std::string::npos) << errors(l);
    // Not-a-number never reaches an integer count.
    l->setFloat("points", NAN, 0, 0);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(l);
    EXPECT_GE(d->numPoints(), 2u);
}

using SOP_LineProjectTest = soppacktest::ProjectFixture;

TEST_F(SOP_LineProjectTest, AnimatedLineAndModelCookAtTwoFrames)
{
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/line1.parm",
         "{\n    pa\t( 0 1 0 )\n    pb\t( 4 1 0 )\n    points\t( 5 )\n}\n"},
        {"obj/geo1/line1.chn",
         "{\n    channel pbz\n    {\n      segment { length = 1 value = 0 2 "
         "expr = linear() }\n    }\n}\n"},
        {"obj/geo1/line1.def", "flags = display on\nend\n"},
        {"obj/geo1/model1.init", "type = model\n"},
    });
    SOP_Node *l = sop("/obj/geo1/line1");
    ASSERT_NE(l, nullptr) << loadErrors.str();
    const std::vector<LineCase> cases = {
        {"t0", {0, 1, 0}, {4, 1, 0}, 5},
        {"t05", {0, 1, 0}, {4, 1, 1}, 5},
    };
    auto refs = lineReference(cases);
    ASSERT_EQ(refs.size(), 2u);
    const float times[] = {0.0f, 0.5f};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(cases[i].name);
        GU_Detail *d = cook("/obj/geo1/line1", times[i]);
        ASSERT_NE(d, nullptr) << errorsOf(l);
        expectLine(*d, refs[cases[i].name], true);
    }
    // The model is hard-locked and empty at both frames.
    SOP_Node *m = sop("/obj/geo1/model1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getLock(), OP_HARD_LOCK);
    for (float t : times) {
        GU_Detail *d = cook("/obj/geo1/model1", t);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->numPoints(), 0u);
        EXPECT_EQ(d->numPrimitives(), 0u);
    }
}

} // namespace
