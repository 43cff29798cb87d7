// The resample operator: its parameter layout, segment counts and lengths
// on a line, converted curves, the polygons it deletes when nothing comes
// of them, and a project loaded through the director with an animated
// length.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Resample.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_String.h"

namespace {

using soptest::SopFixture;

class SOP_ResampleTest : public SopFixture {
protected:
    // A two-point line from the origin to (2, 0, 0) wired into a resample.
    SOP_Node *resampleOfLine(float length = 2)
    {
        SOP_Node *line = make("line");
        line->setFloat("pb", length, 0, 0);
        SOP_Node *r = make("resample");
        r->setInput(0, line);
        return r;
    }
    static std::vector<float> xs(const GEO_Primitive *p)
    {
        std::vector<float> out;
        for (int i = 0; i < p->getVertexCount(); i++)
            out.push_back(p->getVertex(unsigned(i)).getPos().x());
        return out;
    }
};

TEST_F(SOP_ResampleTest, ParameterLayout)
{
    struct Row {
        const char *token;
        unsigned type;
        const char *defaults;
        int rangeMin, rangeMax;
        float lo, hi;
    } rows[] = {
        {"group", 0x3, "", 0, 0, 0, 0},
        {"lod", 0x202, "1", 3, 1, 0.001f, 5},
        {"edge", 0x101, "0", 0, 0, 0, 0},
        {"method", 0x1, "0", 0, 0, 0, 0},
        {"measure", 0x1, "0", 0, 0, 0, 0},
        {"dolength", 0x101, "1", 0, 0, 0, 0},
        {"length", 0x202, "0.1", 3, 1, 0.001f, 5},
        {"dosegs", 0x101, "0", 0, 0, 0, 0},
        {"segs", 0x302, "10", 3, 1, 1, 50},
        {"last", 0x101, "0", 0, 0, 0, 0},
    };
    const PRM_Template *t = SOPgetResampleTemplates();
    size_t i = 0;
    for (; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        ASSERT_NE(t[i].getType(), 0u);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), 1);
        const PRM_Default *d = t[i].getDefault(0);
        ASSERT_NE(d, nullptr);
        std::ostringstream got;
        if (r.type == 0x3)
            got << (d->getString() ? d->getString() : "");
        else
            got << d->getFloat();
        EXPECT_EQ(got.str(), r.defaults);
        const PRM_Range *range = t[i].getRangePtr();
        if (!r.rangeMin) {
            EXPECT_EQ(range, nullptr);
            continue;
        }
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->getMinFlags(), r.rangeMin);
        EXPECT_EQ(range->getMaxFlags(), r.rangeMax);
        EXPECT_FLOAT_EQ(float(range->getMin()), r.lo);
        EXPECT_FLOAT_EQ(float(range->getMax()), r.hi);
    }
    EXPECT_EQ(t[i].getType(), 0u);
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPprimGroupMenu());
    EXPECT_EQ(listedTokens(t[3].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"dist", "x", "y", "z"}));
    EXPECT_EQ(listedTokens(t[4].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"arc", "chord"}));
}

TEST_F(SOP_ResampleTest, LengthsCountsAndEdgesOnALine)
{
    struct Case {
        const char *what;
        int dolength, dosegs, edge, measure, last;
        float length;
        int segs;
        std::vector<float> xs; // empty: nothing left
        float line = 2;        // the input line's length
    } cases[] = {
        {"both off: the copy", 0, 0, 0, 0, 0, 0.5f, 4, {0, 2}},
        {"length 0.5, last kept", 1, 0, 0, 0, 1, 0.5f, 4, {0, 0.5f, 1, 1.5f, 2}},
        {"length 0.3, last not kept", 1, 0, 0, 0, 0, 0.3f, 4,
         {0, 0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f}},
        {"segments 10 on length 2: every 0.2", 0, 1, 0, 0, 0, 0.5f, 10,
         {0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1.2f, 1.4f, 1.6f, 1.8f, 2}},
        {"length and at most 2 segments", 1, 1, 0, 0, 0, 0.3f, 2, {0, 0.3f, 0.6f, 2}},
        {"by edge, 4 per edge", 0, 1, 1, 0, 0, 0.5f, 4, {0, 0.5f, 1, 1.5f, 2}},
        // Segments along a chord stay uncounted (-1), so the length is the
        // line's measure over -1: a chord of size 2 from the start reaches
        // the end, which is also the last vertex kept.
        {"segments by chord", 0, 1, 0, 1, 0, 0.5f, 4, {0, 2}},
        // A line of length 0 gives a segment length of 0: nothing is made
        // and the line is deleted.
        {"segments on a line of length 0", 0, 1, 0, 0, 0, 0.5f, 4, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *r = resampleOfLine(c.line);
        r->setInt("dolength", c.dolength, 0, 0);
        r->setInt("dosegs", c.dosegs, 0, 0);
        r->setInt("edge", c.edge, 0, 0);
        r->setInt("measure", c.measure, 0, 0);
        r->setInt("last", c.last, 0, 0);
        r->setFloat("length", c.length, 0, 0);
        r->setInt("segs", c.segs, 0, 0);
        GU_Detail *d = r->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(r);
        ASSERT_EQ(d->numPrimitives(), c.xs.empty() ? 0u : 1u);
        if (c.xs.empty()) {
            EXPECT_EQ(d->numPoints(), 0u);
            continue;
        }
        std::vector<float> got = xs(d->primitive(0));
        ASSERT_EQ(got.size(), c.xs.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], c.xs[k], 1e-5f) << k;
        // No point is left without a primitive.
        EXPECT_EQ(d->numPoints(), unsigned(got.size()));
    }
}

// A NURB circle is converted at the level of detail and resampled; the
// curve and the intermediate polygon are gone.
TEST_F(SOP_ResampleTest, CurvesAreConvertedAndReplaced)
{
    SOP_Node *circle = make("circle");
    circle->setInt("type", 2, 0, 0);
    SOP_Node *r = make("resample");
    r->setInput(0, circle);
    r->setFloat("length", 0.5f, 0, 0);
    GU_Detail *d = r->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(r);
    ASSERT_EQ(d->numPrimitives(), 1u);
    const GEO_Primitive *p = d->primitive(0);
    EXPECT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY));
    // Points 0.5 apart along the sampled unit circle: 0 .. 6 along it.
    EXPECT_EQ(p->getVertexCount(), 13);
    for (int i = 0; i < p->getVertexCount(); i++) {
        const UT_Vector4 &q = p->getVertex(unsigned(i)).getPos();
        EXPECT_NEAR(std::sqrt(q.x() * q.x() + q.y() * q.y() + q.z() * q.z()), 1.0, 0.02);
    }
    EXPECT_EQ(d->numPoints(), 13u);
}

// A result past the point bound is not made: the line stays as it was and
// the cook says why. Making it would let a synth's division count allocate
// without bound; dropping the source instead would lose the line unseen.
// Only faces are resampled: a primitive that is not one (a sphere, a
// mesh) passes through as it came in rather than being lost.
TEST_F(SOP_ResampleTest, PrimitivesThatAreNotFacesPassThrough)
{
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        SOP_Node *sphere = make("sphere");
        sphere->setInt("type", type, 0, 0);
        SOP_Node *r = make("resample");
        r->setInput(0, sphere);
        r->setFloat("length", 0.5f, 0, 0);
        GU_Detail *in = sphere->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr) << errors(sphere);
        ASSERT_EQ(in->numPrimitives(), 1u);
        const unsigned kind = in->primitive(0)->getTypeId();
        const unsigned points = in->numPoints();
        GU_Detail *d = r->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(r);
        ASSERT_EQ(d->numPrimitives(), 1u);
        EXPECT_EQ(d->primitive(0)->getTypeId(), kind);
        EXPECT_EQ(d->numPoints(), points);
    }
}

TEST_F(SOP_ResampleTest, AResultPastThePointBoundKeepsTheSource)
{
    SOP_Node *r = resampleOfLine(1e5f);
    r->setFloat("length", 0.001f, 0, 0);
    GU_Detail *d = r->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(r);
    ASSERT_EQ(d->numPrimitives(), 1u);
    EXPECT_EQ(xs(d->primitive(0)), (std::vector<float>{0, 1e5f}));
    EXPECT_NE(errors(r).find("kept as they were"), std::string::npos) << errors(r);
}

TEST_F(SOP_ResampleTest, AGroupNamingNothingLeavesTheCopy)
{
    SOP_Node *r = resampleOfLine();
    r->setString(UT_String("nosuch"), "group", 0, 0);
    r->getCookedGeo(ctx);
    EXPECT_NE(errors(r).find("Invalid group (nosuch)."), std::string::npos) << errors(r);
}

// Only the members of the group are resampled: of two lines of length 2
// (y = 0 and y = 1), the group names the second, which becomes five points
// 0.5 apart and moves to the end of the list; the first is left as it was.
TEST_F(SOP_ResampleTest, OnlyTheGroupsPrimitivesAreResampled)
{
    SOP_Node *low = make("line");
    low->setFloat("pb", 2, 0, 0);
    SOP_Node *high = make("line");
    high->setFloat("pa", 1, 1, 0);
    high->setFloat("pb", 2, 0, 0);
    high->setFloat("pb", 1, 1, 0);
    SOP_Node *both = make("merge");
    both->setInput(0, low);
    both->setInput(1, high);
    SOP_Node *r = make("resample");
    r->setInput(0, both);
    r->setFloat("length", 0.5f, 0, 0);
    r->setInt("last", 1, 0, 0);
    r->setString(UT_String("1"), "group", 0, 0);
    GU_Detail *d = r->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(r);
    ASSERT_EQ(d->numPrimitives(), 2u);
    EXPECT_EQ(xs(d->primitive(0)), (std::vector<float>{0, 2}));
    EXPECT_FLOAT_EQ(d->primitive(0)->getVertex(0).getPos().y(), 0);
    const GEO_Primitive *p = d->primitive(1);
    const std::vector<float> got = xs(p), want{0, 0.5f, 1, 1.5f, 2};
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_NEAR(got[k], want[k], 1e-5f) << k;
        EXPECT_FLOAT_EQ(p->getVertex(unsigned(k)).getPos().y(), 1) << k;
    }
    EXPECT_EQ(d->numPoints(), 7u);
}

// A project written with our archive writer: a line resampled with an
// animated length, loaded through the director and cooked at two frames.
class SOP_ResampleProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_ResampleProjectTest, AnimatedLengthCooksAtTwoFrames)
{
    const std::string project = dir.file("resample.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/line1.init", "type = line\n"},
            {"obj/geo1/line1.parm", "{\n    pb\t( 1 0 0 )\n}\n"},
            {"obj/geo1/resample1.init", "type = resample\n"},
            {"obj/geo1/resample1.parm", "{\n    last\t( 1 )\n}\n"},
            {"obj/geo1/resample1.chn",
             "{\n    channel length\n    {\n      segment { length = 1 "
             "value = 0.3 0.5 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/resample1.def", "inputs\n{\n0\tline1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *r = dynamic_cast<SOP_Resample *>(director->findNode("/obj/geo1/resample1"));
    ASSERT_NE(r, nullptr) << err.str();
    ASSERT_NE(r->getChannel("length"), nullptr);
    struct Frame {
        float t;
        std::vector<float> xs;
    } frames[] = {{0.0f, {0, 0.3f, 0.6f, 0.9f, 1}}, {0.5f, {0, 0.4f, 0.8f, 1}}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(f.t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPrimitives(), 1u);
        const GEO_Primitive *p = shown->primitive(0);
        ASSERT_EQ(p->getVertexCount(), int(f.xs.size()));
        for (size_t k = 0; k < f.xs.size(); k++)
            EXPECT_NEAR(p->getVertex(unsigned(k)).getPos().x(), f.xs[k], 1e-5f);
    }
}

} // namespace
