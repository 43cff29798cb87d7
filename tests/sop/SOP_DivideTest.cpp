// The divide operator: its parameter layout, convex pieces whose areas sum
// to the polygon's (shapely), triangulation of non-planar polygons only,
// the fixed order of its steps, its budget refusal, group passes, and a
// project with an animated brick size.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Divide.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PolyConvexer.h"
#include "math/UT_BoundingBox.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/FacetRef.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"

namespace {

using soptest::SopFixture;

TEST(SOP_DivideLayoutTest, ParametersAsDescribed)
{
    const std::vector<std::string> expected = {
        "group|0x3|1|-||*",
        "convex|0x101|1|0||",
        "numsides|0x302|1|100|h3..s200|",
        "planar|0x101|1|0||",
        "smooth|0x101|1|0||",
        "weight|0x202|2|1,0.5||",
        "divs|0x302|1|1|h1..s5|",
        "brick|0x101|1|0||",
        "size|0x212|3|1,1,1||",
        "offset|0x212|3|0,0,0||",
        "angle|0x1212|3|0,0,0|s0..s90|",
        "removesh|0x101|1|0||",
        "dual|0x101|1|0||",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetDivideTemplates());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], expected[i]);
    }
    EXPECT_EQ(SOPgetDivideTemplates()[0].getChoiceListPtr(), &SOPprimGroupMenu());
}

void
addPolygon(GU_Detail &d, const std::vector<UT_Vector3> &pos, const char *group = nullptr)
{
    auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (const UT_Vector3 &q : pos) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(q.x(), q.y(), q.z(), 1));
        p->appendVertex(pt);
    }
    p->close();
    if (group) {
        GB_PrimitiveGroup *g = d.primitiveGroups().find(group);
        if (!g)
            g = d.primitiveGroups().newGroup(group);
        g->add(p);
    }
}

// A concave polygon of eight sides (a U), flat in z = 0, and a quad bent
// out of its plane.
void
uAndBentQuad(GU_Detail &d)
{
    addPolygon(d, {{0, 0, 0}, {0, 3, 0}, {1, 3, 0}, {1, 1, 0}, {2, 1, 0}, {2, 3, 0}, {3, 3, 0},
                   {3, 0, 0}},
               "u");
    addPolygon(d, {{5, 0, 0}, {5, 2, 0}, {7, 2, 1}, {7, 0, 0}}, "bent");
}

int
maxSides(const GU_Detail &d)
{
    int m = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        m = std::max(m, d.primitive(i)->getVertexCount());
    return m;
}

class SOP_DivideTest : public SopFixture {
protected:
    SOP_Node *divideOf(std::function<void(GU_Detail &)> build)
    {
        auto *g = geo(3);
        g->onCook = [build](soptest::TestGeo &n) {
            n.getOutputDetail()->clear();
            build(*n.getOutputDetail());
        };
        input = g;
        SOP_Node *divide = make("divide");
        divide->setInput(0, g);
        return divide;
    }
    SOP_Node *input = nullptr;
};

TEST_F(SOP_DivideTest, ConvexPiecesKeepTheArea)
{
    struct Case {
        const char *name;
        int numsides, planar;
        unsigned prims; // 0: not checked
        int maxSides;
    } cases[] = {
        // The U makes six triangles, the bent quad two.
        {"triangles", 3, 0, 8, 3},
        {"below 3 raised to 3", 1, 0, 8, 3},
        {"quads at most", 4, 0, 0, 4},
        // Only the non-planar quad becomes triangles; the U becomes convex
        // pieces of up to 100 sides.
        {"planar", 100, 1, 0, 100},
    };
    SOP_Node *plain = divideOf(uAndBentQuad);
    GU_Detail *in = input->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    const soptest::FacetRef whole = soptest::facetReference(*in);
    ASSERT_EQ(whole.areas.size(), 2u);
    EXPECT_EQ(whole.convex[0], 0);
    (void)plain;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *divide = make("divide");
        divide->setInput(0, input);
        divide->setInt("convex", 1, 0, 0);
        divide->setInt("numsides", c.numsides, 0, 0);
        divide->setInt("planar", c.planar, 0, 0);
        divide->setString(UT_String("u"), "group", 0, 0);
        GU_Detail *out = divide->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(divide);
        // The group "u" alone: the bent quad stays whole.
        GB_PrimitiveGroup *u = out->primitiveGroups().find("u");
        ASSERT_NE(u, nullptr);
        soptest::FacetRef r = soptest::facetReference(*out);
        double area = 0;
        for (unsigned i = 0; i < out->numPrimitives(); i++) {
            if (!u->contains(out->primitive(i))) {
                EXPECT_EQ(out->primitive(i)->getVertexCount(), 4);
                continue;
            }
            EXPECT_EQ(r.convex[i], 1) << i;
            area += r.areas[i];
        }
        EXPECT_NEAR(area, whole.areas[0], 1e-5);

        // Over every polygon.
        divide->setString(UT_String(""), "group", 0, 0);
        out = divide->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(divide);
        r = soptest::facetReference(*out);
        if (c.prims) {
            EXPECT_EQ(out->numPrimitives(), c.prims);
        }
        EXPECT_LE(maxSides(*out), c.maxSides);
        // The U's pieces (x below 5) keep its area.
        double uArea = 0;
        for (unsigned i = 0; i < out->numPrimitives(); i++)
            if (out->primitive(i)->getVertex(0).getPos().x() < 5)
                uArea += r.areas[i];
        EXPECT_NEAR(uArea, whole.areas[0], 1e-5);
        if (c.planar) {
            // The bent quad's two triangles and convex pieces of the U.
            int triangles = 0;
            for (unsigned i = 0; i < out->numPrimitives(); i++) {
                const UT_Vector4 &p = out->primitive(i)->getVertex(0).getPos();
                if (p.x() >= 5)
                    triangles += out->primitive(i)->getVertexCount() == 3;
                else
                    EXPECT_EQ(r.convex[i], 1) << i;
            }
            EXPECT_EQ(triangles, 2);
            EXPECT_GT(maxSides(*out), 3);
        }
    }
    // A pattern naming no group runs no pass and raises nothing.
    SOP_Node *none = make("divide");
    none->setInput(0, input);
    none->setInt("convex", 1, 0, 0);
    none->setInt("numsides", 3, 0, 0);
    none->setString(UT_String("nosuch"), "group", 0, 0);
    GU_Detail *out = none->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(none);
    EXPECT_EQ(out->numPrimitives(), in->numPrimitives());
    EXPECT_EQ(none->getErrorManager().getSeverity(), 0) << errors(none);
}

TEST_F(SOP_DivideTest, StepsRunInTheirFixedOrder)
{
    auto square = [](GU_Detail &d) {
        addPolygon(d, {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
    };
    struct Case {
        const char *name;
        std::vector<const char *> on;
        unsigned prims;
    } cases[] = {
        {"every toggle off", {}, 1},
        {"convex", {"convex"}, 2},
        // Convex runs first: its two triangles share an edge that the
        // removal then takes away again.
        {"convex then remove shared edges", {"convex", "removesh"}, 1},
        {"bricks of 1", {"brick"}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *divide = divideOf(square);
        divide->setInt("numsides", 3, 0, 0);
        for (const char *p : c.on)
            divide->setInt(p, 1, 0, 0);
        GU_Detail *out = divide->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(divide);
        EXPECT_EQ(out->numPrimitives(), c.prims);
        EXPECT_NEAR(soptest::facetReference(*out).total, 4.0, 1e-5);
    }
}

// Smoothing divisions and brick sizes come from synth parameters: 40 levels
// of smoothing (each one multiplying the polygons) or bricks of 0.0001 would
// make more polygons than memory holds, so such sizes are refused with an
// error before the work starts.
TEST_F(SOP_DivideTest, SynthSizesAreRefused)
{
    struct Case {
        const char *name;
        const char *toggle;
        std::vector<std::pair<const char *, float>> parms;
    } cases[] = {
        {"smoothing divisions", "smooth", {{"divs", 40}}},
        {"tiny bricks", "brick", {{"size", 0.0001f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *divide = divideOf([](GU_Detail &d) {
            addPolygon(d, {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
        });
        divide->setInt(c.toggle, 1, 0, 0);
        for (const auto &p : c.parms)
            for (int k = 0; k < (std::string(p.first) == "size" ? 3 : 1); k++)
                divide->setFloat(p.first, p.second, k, 0);
        EXPECT_EQ(divide->getCookedGeo(ctx), nullptr);
        EXPECT_GE(divide->getErrorManager().findError("SOP", SOP_ERR_TEXT), 0)
            << errors(divide);
    }
}

// A star of 24,000 vertices split into convex pieces: the splitter's
// arrays (about 3.9 MB) are refused under a memory limit that leaves half
// of them, the node telling the budget's text, and allowed under a larger
// one, given back after the cook.
TEST_F(SOP_DivideTest, ALongOutlineAsksTheMemoryBudgetForItsSplit)
{
    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    const int arms = 12000;
    SOP_Node *divide = divideOf([](GU_Detail &d) {
        std::vector<UT_Vector3> star;
        for (int i = 0; i < 2 * arms; i++) {
            const double a = M_PI * i / arms, r = (i % 2) ? 0.4 : 1.0;
            star.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f);
        }
        addPolygon(d, star);
    });
    // Cooked once whole, so that the held data is the input's and the
    // node's copy of it.
    ASSERT_NE(divide->getCookedGeo(ctx), nullptr) << errors(divide);
    const int64_t held = UT_MemoryBudget::getHeld();
    const int64_t need = int64_t(GU_PolyConvexer::splitBytes(2 * arms));
    divide->setInt("convex", 1, 0, 0);
    UT_MemoryBudget::setLimit(held + need / 2);
    divide->getCookedGeo(ctx);
    EXPECT_NE(errors(divide).find("Convex pieces of a polygon of 24000 vertices: "
                                  "Not enough memory budget: "),
              std::string::npos)
        << errors(divide);
    UT_MemoryBudget::setLimit(held + (int64_t(64) << 20));
    divide->setInt("numsides", 100, 0, 0);
    GU_Detail *out = divide->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(divide);
    EXPECT_GT(out->numPrimitives(), 1u);
    EXPECT_LE(maxSides(*out), 100);
    // The pieces are convex and tile the star: 2 * arms triangles of sides
    // 1 and 0.4 about the centre.
    const soptest::FacetRef r = soptest::facetReference(*out);
    EXPECT_NEAR(r.total, 2.0 * arms * 0.5 * 0.4 * std::sin(M_PI / arms), 1e-4);
    for (int c : r.convex)
        ASSERT_EQ(c, 1);
}

class SOP_DivideProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_DivideProjectTest, AnimatedBrickSizeCooksAtTwoFrames)
{
    const std::string project = dir.file("divide.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm",
             "{\n    size\t( 2 4 2 )\n    consolidatepts\t( 1 )\n    texture\t( 0 )\n}\n"},
            {"obj/geo1/divide1.init", "type = divide\n"},
            {"obj/geo1/divide1.parm", "{\n    brick\t( 1 )\n}\n"},
            {"obj/geo1/divide1.chn",
             "{\n    channel sizex\n    {\n      segment { length = 1 "
             "value = 3 1 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/divide1.def", "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *divide = dynamic_cast<SOP_Divide *>(director->findNode("/obj/geo1/divide1"));
    ASSERT_NE(divide, nullptr) << err.str();
    struct Frame {
        float t, sizeX;
    } frames[] = {{0.0f, 3.0f}, {0.5f, 2.0f}};
    unsigned counts[2] = {0, 0};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        ASSERT_NE(geo1->getDisplayGeometry(ctx.time), nullptr) << err.str();
        const GU_Detail *d = divide->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        // The surface keeps its area; no piece is wider than a brick.
        EXPECT_NEAR(soptest::facetReference(*d).total, 2 * (2 * 4) * 2 + 2 * (2 * 2), 1e-4);
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            UT_BoundingBox box;
            d->primitive(i)->getBBox(&box);
            EXPECT_LE(box.xmax - box.xmin, f.sizeX + 1e-5f);
            EXPECT_LE(box.ymax - box.ymin, 1 + 1e-5f);
            EXPECT_LE(box.zmax - box.zmin, 1 + 1e-5f);
        }
        counts[&f - frames] = d->numPrimitives();
    }
    EXPECT_GT(counts[0], 6u);
    EXPECT_GE(counts[1], counts[0]);
}

} // namespace
