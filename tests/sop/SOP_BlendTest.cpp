// The blend, sequence blend and force operators: their parameter layouts,
// the blend's weights and switches against a numpy transcription
// (tests/sop/blend_ref.py), the inputs a sequence blend cooks, the force
// attributes, and each type in a project loaded through the director and
// cooked at two frames.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Blend.h"
#include "sop/SOP_Force.h"
#include "sop/SOP_SequenceBlend.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/BlendRef.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using blendref::Geo;
using soptest::SopFixture;

// A shape of n points numbered seed; w, colours and primitives on request.
Geo blendShape(int n, int seed, bool cd = false, bool withPrims = false)
{
    Geo g;
    for (int i = 0; i < n; i++) {
        const float a = 0.9f * float(i) + float(seed);
        g.P.push_back({float(seed) + std::cos(a), std::sin(a) * float(seed + 1),
                       0.5f * float(i), 1.0f});
        if (cd)
            g.Cd.push_back({0.2f * float(seed), 0.1f * float(i), 0.5f});
    }
    if (withPrims) {
        blendref::Prim poly;
        poly.type = GEOPRIMPOLY;
        blendref::Prim ball;
        ball.type = GEOPRIMMETABALL;
        for (int k = 0; k < 9; k++)
            ball.m[k] = float(k % 4 == 0) * (1.0f + float(seed)) + 0.1f * float(k);
        ball.meta = 2.0f + float(seed);
        g.prims = {poly, ball};
    }
    return g;
}

class SOP_BlendTest : public SopFixture {
protected:
    // A test input that cooks into g.
    soptest::TestGeo *input(const Geo &g)
    {
        soptest::TestGeo *t = geo(1);
        t->onCook = [g](soptest::TestGeo &n) {
            blendref::build(g, *n.getOutputDetail());
        };
        return t;
    }
    std::string cookErrors(SOP_Node *n)
    {
        n->getCookedGeo(ctx);
        return errors(n);
    }
};

TEST_F(SOP_BlendTest, ParameterLayouts)
{
    struct Layout {
        const char *type;
        int minInputs, maxInputs;
        PRM_Template *(*templates)();
        std::vector<std::string> rows;
    } layouts[] = {
        {"blend", 2, 16, SOPgetBlendTemplates,
         {"group|0x3|1|-||*", "blend|0x202|16|1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0||",
          "diff|0x101|1|1||", "dopos|0x101|1|1||",
          "doclr|0x101|1|0||", "donml|0x101|1|0||",
          "douvw|0x101|1|0||"}},
        {"sblend", 2, 9999, SOPgetSequenceBlendTemplates, {"blend|0x202|1|0||", "dopos|0x101|1|1||",
          "doclr|0x101|1|0||", "donml|0x101|1|0||",
          "douvw|0x101|1|0||"}},
        {"force", 1, 1, SOPgetForceTemplates, {"doradial|0x101|1|0||", "radial|0x202|1|1||",
          "doaxis|0x101|1|0||", "dir|0x612|3|0,0,1||",
          "axial|0x202|1|0||", "vortex|0x202|1|0||",
          "spiral|0x202|1|0||"}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.type);
        // The group's menu is generated (its items come from the input).
        EXPECT_EQ(soppacktest::describeAll(l.templates()), l.rows);
        const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType(l.type);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getMinInputs(), l.minInputs);
        EXPECT_EQ(type->getMaxInputs(), l.maxInputs);
        EXPECT_EQ(type->getTemplates(), l.templates());
    }
    EXPECT_EQ(SOPgetBlendTemplates()[0].getChoiceListPtr(), &SOPallGroupMenu());

    // The force operator's variables, by name and index.
    const char *names[] = {"RADIAL", "DIRX", "DIRY", "DIRZ", "AXIAL",
                           "VORTEX", "SPIRAL", "PY", "NPY"};
    const CH_LocalVariable *v = SOPgetForceVariables();
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(v[i].name, names[i]);
        EXPECT_EQ(v[i].id, i);
    }
    EXPECT_EQ(v[9].name, nullptr);
}

struct OpCase {
    const char *name;
    std::vector<Geo> inputs;
    std::vector<float> weights; // one per input
    int diff, pos, clr, nml, uv;
    const char *group;
};

// The blend's weights and switches: each case cooked and compared with the
// transcription of the operator's pairs and the weighted sum.
TEST_F(SOP_BlendTest, WeightsAndSwitchesMatchTheTranscription)
{
    Geo grouped = blendShape(6, 0);
    grouped.hasGroup = true;
    grouped.group = {1, 2, 5};
    const std::vector<OpCase> cases = {
        {"diff_half", {blendShape(5, 0), blendShape(5, 1)}, {7, 0.5f}, 1, 1, 0, 0, 0, ""},
        {"mean", {blendShape(5, 0), blendShape(5, 1)}, {1, 1}, 0, 1, 0, 0, 0, ""},
        {"two_a_minus_b", {blendShape(5, 0), blendShape(5, 1)}, {1, -1}, 0, 1, 0, 0, 0, ""},
        {"shorter", {blendShape(6, 0), blendShape(2, 1), blendShape(6, 2)},
         {0, 0.25f, 0.5f}, 1, 1, 0, 0, 0, ""},
        {"colours", {blendShape(4, 0, true), blendShape(4, 1, true)},
         {1, 0.4f}, 1, 1, 1, 0, 0, ""},
        // One connected input without "Cd", with weight 0: no colour blend.
        {"colours_missing", {blendShape(4, 0, true), blendShape(4, 1, true),
                             blendShape(4, 2, false)},
         {1, 0.4f, 0}, 1, 1, 1, 0, 0, ""},
        {"group", {grouped, blendShape(6, 1), blendShape(6, 2)},
         {0, 1, 1}, 0, 1, 0, 0, 0, "grp"},
        {"all_zero", {blendShape(3, 0), blendShape(3, 1)}, {0, 0}, 0, 1, 0, 0, 0, ""},
        {"primitives", {blendShape(4, 0, false, true), blendShape(4, 1, false, true),
                        blendShape(4, 2, false, true)},
         {1, 0.25f, 0.5f}, 1, 1, 0, 0, 0, ""},
    };
    std::string json = "[";
    for (size_t i = 0; i < cases.size(); i++) {
        const OpCase &c = cases[i];
        json += std::string(i ? "," : "") + "{\"name\":\"" + c.name +
                "\",\"kind\":\"blend\",\"diff\":" + std::to_string(c.diff) +
                ",\"pos\":" + std::to_string(c.pos) + ",\"clr\":" +
                std::to_string(c.clr) + ",\"nml\":" + std::to_string(c.nml) +
                ",\"uv\":" + std::to_string(c.uv) + ",\"inputs\":[";
        for (size_t k = 0; k < c.inputs.size(); k++)
            json += std::string(k ? "," : "") + blendref::json(c.inputs[k]);
        json += "],\"weights\":[";
        for (size_t k = 0; k < c.weights.size(); k++)
            json += std::string(k ? "," : "") + blendref::num(c.weights[k]);
        json += "]}";
    }
    blendref::Rows rows;
    ASSERT_TRUE(blendref::run(json + "]", rows)) << "reference script failed";
    for (const OpCase &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *b = make("blend");
        for (size_t k = 0; k < c.inputs.size(); k++) {
            b->setInput(int(k), input(c.inputs[k]));
            b->setFloat("blend", c.weights[k], int(k), 0);
        }
        b->setInt("diff", c.diff, 0, 0);
        b->setInt("dopos", c.pos, 0, 0);
        b->setInt("doclr", c.clr, 0, 0);
        b->setInt("donml", c.nml, 0, 0);
        b->setInt("douvw", c.uv, 0, 0);
        b->setString(UT_String(c.group), "group", 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(b);
        blendref::expectMatches(c.name, *d, rows);
    }
}

// Settings changed between cooks of an unchanged input 0: what the new
// blend leaves alone shows input 0, not the previous blend. Copying input 0
// again only when it cooked would leave those points holding the last
// cook's blended values, a result no setting asks for.
TEST_F(SOP_BlendTest, RecooksStartFromInputZero)
{
    const Geo a = blendShape(4, 0), bgeo = blendShape(4, 1);
    Geo grouped = a;
    grouped.hasGroup = true;
    grouped.group = {0};
    soptest::TestGeo *in0 = input(grouped);
    SOP_Node *b = make("blend");
    b->setInput(0, in0);
    b->setInput(1, input(bgeo));
    b->setFloat("blend", 1, 1, 0);
    GU_Detail *d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(b);
    EXPECT_FLOAT_EQ(d->point(3)->getPos().x(), bgeo.P[3][0]);

    // Only point 0 blends now: point 3 is input 0's again.
    b->setString(UT_String("grp"), "group", 0, 0);
    d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(b);
    EXPECT_FLOAT_EQ(d->point(0)->getPos().x(), bgeo.P[0][0]);
    EXPECT_EQ(d->point(3)->getPos().x(), a.P[3][0]);

    // Every weight zero without differencing: no input takes part, and
    // every point goes to the origin with the smallest weight.
    b->setString(UT_String(""), "group", 0, 0);
    b->setInt("diff", 0, 0, 0);
    b->setFloat("blend", 0, 0, 0);
    b->setFloat("blend", 0, 1, 0);
    d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(b);
    for (unsigned i = 0; i < 4; i++) {
        const UT_Vector4 &p = d->point(i)->getPos();
        EXPECT_EQ(p.x(), 0.0f) << i;
        EXPECT_EQ(p.y(), 0.0f) << i;
        EXPECT_EQ(p.z(), 0.0f) << i;
        EXPECT_EQ(p.w(), 1.1920929e-7f) << i;
    }
    EXPECT_EQ(in0->cooks, 1);

    b->setString(UT_String("nosuch"), "group", 0, 0);
    EXPECT_NE(cookErrors(b).find("Invalid group (nosuch)."), std::string::npos)
        << errors(b);
}

// Only the inputs the factor selects cook; the ends give an input as it is.
TEST_F(SOP_BlendTest, SequenceBlendCooksOnlyTheSelectedInputs)
{
    const std::vector<Geo> shapes = {blendShape(5, 0, true), blendShape(5, 1, true),
                                     blendShape(3, 2, true)};
    struct Case {
        const char *name;
        float factor;
        int clr;
        std::vector<int> cooked; // cooks of each input after the cook
        int pos = 1;
    } cases[] = {
        {"quarter", 1.25f, 1, {0, 1, 1}},
        {"integer", 1.0f, 0, {0, 1, 1}},
        {"past_end", 2.5f, 0, {0, 0, 1}},
        {"negative", -0.5f, 0, {1, 0, 0}},
        {"fraction", 0.75f, 1, {1, 1, 0}},
        // Every toggle off: input 1 as it is, though input 2 still cooks.
        {"all_off", 1.25f, 0, {0, 1, 1}, 0},
    };
    std::string json = "[";
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        json += std::string(i ? "," : "") + "{\"name\":\"" + cases[i].name +
                "\",\"kind\":\"sblend\",\"factor\":" +
                blendref::num(cases[i].factor) + ",\"pos\":" +
                std::to_string(cases[i].pos) + ",\"clr\":" +
                std::to_string(cases[i].clr) + ",\"nml\":0,\"uv\":0,\"inputs\":[";
        for (size_t k = 0; k < shapes.size(); k++)
            json += std::string(k ? "," : "") + blendref::json(shapes[k]);
        json += "]}";
    }
    blendref::Rows rows;
    ASSERT_TRUE(blendref::run(json + "]", rows)) << "reference script failed";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *s = make("sblend");
        std::vector<soptest::TestGeo *> in;
        for (size_t k = 0; k < shapes.size(); k++) {
            in.push_back(input(shapes[k]));
            s->setInput(int(k), in.back());
        }
        s->setFloat("blend", c.factor, 0, 0);
        s->setInt("doclr", c.clr, 0, 0);
        s->setInt("dopos", c.pos, 0, 0);
        GU_Detail *d = s->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(s);
        blendref::expectMatches(c.name, *d, rows);
        for (size_t k = 0; k < in.size(); k++)
            EXPECT_EQ(in[k]->cooks, c.cooked[k]) << "input " << k;
    }

    // A factor that is not a number shows input 0. This departs from the
    // plain split on purpose: NaN is neither at most 0 nor at least n - 1,
    // and it has no floor, so the split names no input at all (the locking
    // would report a missing source that the user never connected); taking
    // it like an unset factor shows the first shape instead. A failing
    // input ends the cook with its error.
    SOP_Node *s = make("sblend");
    soptest::TestGeo *a = input(shapes[0]), *b = input(shapes[1]);
    s->setInput(0, a);
    s->setInput(1, b);
    s->setFloat("blend", std::nanf(""), 0, 0);
    GU_Detail *d = s->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(s);
    EXPECT_EQ(d->point(1)->getPos().x(), shapes[0].P[1][0]);
    s->setFloat("blend", 0.5f, 0, 0);
    b->fail = true;
    b->touch();
    EXPECT_EQ(s->getCookedGeo(ctx), nullptr);
}

// A factor just below the last input splits into floor n - 2 and a weight
// just below 1. With five inputs, 3.9999998 (4 - one float step) plus 1
// rounds to 5, so the floor taken on f + 1 says 4 and the next input would
// be a fifth that does not exist: the cook must still give the last shape
// (within the weight's distance of 1), not a missing-input error.
TEST_F(SOP_BlendTest, SequenceBlendFactorJustBelowTheLastInput)
{
    std::vector<Geo> shapes;
    for (int k = 0; k < 5; k++)
        shapes.push_back(blendShape(4, k));
    SOP_Node *s = make("sblend");
    for (int k = 0; k < 5; k++)
        s->setInput(k, input(shapes[size_t(k)]));
    const float f = std::nextafter(4.0f, 0.0f);
    s->setFloat("blend", f, 0, 0);
    GU_Detail *d = s->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(s);
    ASSERT_EQ(d->numPoints(), 4u);
    for (unsigned i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(d->point(i)->getPos()(c), shapes[4].P[i][size_t(c)], 1e-5)
                << i << " " << c;
}

// The force attributes over a mix of polygons and metaballs, switched on
// and off; no metaball gives SOP warning 0.
TEST_F(SOP_BlendTest, ForceWritesItsAttributeTable)
{
    Geo mixed = blendShape(4, 0, false, true); // a polygon, then a metaball
    soptest::TestGeo *in = input(mixed);
    SOP_Node *f = make("force");
    f->setInput(0, in);
    f->setFloat("radial", 2.5f, 0, 0);
    f->setFloat("dir", 1, 0, 0);
    f->setFloat("dir", 0, 2, 0);
    f->setFloat("axial", 0.25f, 0, 0);
    f->setFloat("vortex", -1, 0, 0);
    f->setFloat("spiral", 3, 0, 0);
    struct Attrib {
        const char *name;
        int floats;
    } attribs[] = {{"fradial", 1}, {"dir", 3}, {"fedge", 1}, {"fvortex", 1}, {"fspiral", 1}};
    struct Case {
        int radial, axis;
        // Per attribute: the polygon's and the metaball's first value (-9:
        // the attribute is absent).
        float poly[5], ball[5];
    } cases[] = {
        {0, 0, {-9, -9, -9, -9, -9}, {-9, -9, -9, -9, -9}},
        {1, 0, {0, -9, -9, -9, -9}, {2.5f, -9, -9, -9, -9}},
        {1, 1, {0, 0, 0, 0, 0}, {2.5f, 1, 0.25f, -1, 3}},
        {0, 1, {-9, 0, 0, 0, 0}, {-9, 1, 0.25f, -1, 3}},
        {0, 0, {-9, -9, -9, -9, -9}, {-9, -9, -9, -9, -9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.radial) + std::to_string(c.axis));
        f->setInt("doradial", c.radial, 0, 0);
        f->setInt("doaxis", c.axis, 0, 0);
        GU_Detail *d = f->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(f);
        ASSERT_EQ(d->numPrimitives(), 2u);
        for (int k = 0; k < 5; k++) {
            SCOPED_TRACE(attribs[k].name);
            const int off = d->findAttribute(attribs[k].name, attribs[k].floats * 4,
                                             0, GEO_PRIMITIVE_DICT);
            ASSERT_EQ(off >= 0, c.poly[k] != -9);
            if (off < 0)
                continue;
            EXPECT_EQ(*d->primitive(0)->getData().floatAt(off), c.poly[k]);
            EXPECT_EQ(*d->primitive(1)->getData().floatAt(off), c.ball[k]);
        }
        // The direction's default on primitives that are not metaballs.
        const int dir = d->findAttribute("dir", 12, 0, GEO_PRIMITIVE_DICT);
        if (dir >= 0) {
            EXPECT_EQ(d->primitive(0)->getData().floatAt(dir)[2], 1.0f);
        }
        EXPECT_EQ(f->getErrorManager().getSeverity(), 0) << errors(f);
    }
    EXPECT_EQ(in->cooks, 1);

    // Polygons only: the warning, the attributes still added.
    Geo polys = blendShape(3, 0);
    blendref::Prim poly;
    poly.type = GEOPRIMPOLY;
    polys.prims = {poly};
    SOP_Node *g = make("force");
    g->setInput(0, input(polys));
    g->setInt("doradial", 1, 0, 0);
    GU_Detail *d = g->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_GE(d->findAttribute("fradial", 4, 0, GEO_PRIMITIVE_DICT), 0);
    EXPECT_EQ(g->getErrorManager().findError("SOP", SOP_ERR_INVALID_SOURCE), 0)
        << errors(g);
    EXPECT_NE(errors(g).find("no metaballs found in the source"), std::string::npos)
        << errors(g);
}

// Projects written with our archive writer, loaded through the director,
// each type cooked at two frames against the transcription.
class SOP_BlendProjectTest : public kvtest::WiredTree {
protected:
    void load(const std::vector<std::pair<std::string, std::string>> &members)
    {
        const std::string project = dir.file("blend.kvn");
        {
            std::ofstream f(project, std::ios::binary);
            f << optest::writeArchive(members);
        }
        std::ostringstream out;
        // The files beside the project are the synth's own, in its scratch
        // folder.
        director->getCommandManager()->setSynthScratchDir(dir.path().c_str());
        director->getCommandManager()->execute(("kvnread " + project).c_str(), 0,
                                               &out, &loadErrors, 1);
    }
    SOP_Node *sop(const char *path)
    {
        return dynamic_cast<SOP_Node *>(director->findNode(path));
    }
    Geo cooked(const char *path, float t)
    {
        SOP_Node *n = sop(path);
        OP_Context c(t);
        GU_Detail *d = n ? n->getCookedGeo(c) : nullptr;
        return d ? blendref::describe(*d) : Geo();
    }
    static std::string errorsOf(SOP_Node *n)
    {
        UT_String s;
        n->getErrorManager().getErrorMessages(s);
        return s.buffer() ? s.buffer() : "";
    }
    kvtest::ScratchDir dir;
    std::ostringstream loadErrors;
};

std::vector<std::pair<std::string, std::string>> boxes(int count)
{
    std::vector<std::pair<std::string, std::string>> m = {
        {"obj/geo1.init", "type = geo\n"}};
    const char *sizes[] = {"1 1 1", "2 4 2", "0.5 3 1"};
    const char *moves[] = {"0 0 0", "1 2 3", "-1 0 2"};
    for (int i = 0; i < count; i++) {
        const std::string name = "obj/geo1/box" + std::to_string(i + 1);
        m.push_back({name + ".init", "type = box\n"});
        m.push_back({name + ".parm", std::string("{\n    size\t( ") + sizes[i] +
                                         " )\n    t\t( " + moves[i] +
                                         " )\n    consolidatepts\t( 1 )\n}\n"});
    }
    return m;
}

TEST_F(SOP_BlendProjectTest, BlendAndSequenceBlendCookAtTwoFrames)
{
    auto members = boxes(3);
    members.push_back({"obj/geo1/blend1.init", "type = blend\n"});
    members.push_back({"obj/geo1/blend1.parm", "{\n    diff\t( 0 )\n}\n"});
    members.push_back({"obj/geo1/blend1.chn",
                       "{\n    channel blend2\n    {\n      segment { length = 1 "
                       "value = 0 2 expr = linear() }\n    }\n}\n"});
    members.push_back({"obj/geo1/blend1.def",
                       "inputs\n{\n0\tbox1\n1\tbox2\n2\tbox3\n}\nend\n"});
    members.push_back({"obj/geo1/sblend1.init", "type = sblend\n"});
    members.push_back({"obj/geo1/sblend1.chn",
                       "{\n    channel blend\n    {\n      segment { length = 1 "
                       "value = 0 2.5 expr = linear() }\n    }\n}\n"});
    members.push_back({"obj/geo1/sblend1.def",
                       "inputs\n{\n0\tbox1\n1\tbox2\n2\tbox3\n}\nflags = display on\nend\n"});
    load(members);
    SOP_Node *blend = sop("/obj/geo1/blend1");
    SOP_Node *sblend = sop("/obj/geo1/sblend1");
    ASSERT_NE(blend, nullptr) << loadErrors.str();
    ASSERT_NE(sblend, nullptr) << loadErrors.str();
    ASSERT_NE(blend->getChannel("blend2"), nullptr);
    ASSERT_NE(sblend->getChannel("blend"), nullptr);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr);

    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        std::vector<Geo> in;
        for (const char *p : {"/obj/geo1/box1", "/obj/geo1/box2", "/obj/geo1/box3"})
            in.push_back(cooked(p, t));
        ASSERT_FALSE(in[0].P.empty());
        std::string inputs;
        for (size_t k = 0; k < in.size(); k++)
            inputs += std::string(k ? "," : "") + blendref::json(in[k]);
        const std::string json =
            "[{\"name\":\"blend\",\"kind\":\"blend\",\"diff\":0,\"pos\":1,"
            "\"clr\":0,\"nml\":0,\"uv\":0,\"weights\":[1," +
            blendref::num(2.0f * t) + ",0],\"inputs\":[" + inputs +
            "]},{\"name\":\"sblend\",\"kind\":\"sblend\",\"factor\":" +
            blendref::num(2.5f * t) +
            ",\"pos\":1,\"clr\":0,\"nml\":0,\"uv\":0,\"inputs\":[" + inputs + "]}]";
        blendref::Rows rows;
        ASSERT_TRUE(blendref::run(json, rows));
        OP_Context c(t);
        GU_Detail *b = blend->getCookedGeo(c);
        ASSERT_NE(b, nullptr) << errorsOf(blend);
        blendref::expectMatches("blend", *b, rows);
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr);
        GU_Detail *s = sblend->getCookedGeo(c);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(static_cast<const GEO_Detail *>(s), shown);
        blendref::expectMatches("sblend", *s, rows);
    }
}

TEST_F(SOP_BlendProjectTest, ForceCooksAtTwoFrames)
{
    const std::string file = dir.file("balls.kvg");
    ASSERT_TRUE(kvtest::writeFile(
        file, "PGEO V5\nNPoints 3 NPrims 3\n"
              "NPointGroups 0 NPrimGroups 0\n"
              "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
              "0 0 0 1\n1 0 0 1\n0 1 0 1\n"
              "Poly 3 < 0 1 2\n"
              "MetaBall 0 wyvill 2.0 1 0 0 0 1 0 0 0 1\n"
              "MetaBall 1 wyvill 1.0 1 0 0 0 1 0 0 0 1\n"
              "beginExtra\nendExtra\n"));
    load({{"obj/geo1.init", "type = geo\n"},
          {"obj/geo1/file1.init", "type = file\n"},
          {"obj/geo1/file1.parm", "{\n    file\t( \"" + file + "\" )\n}\n"},
          {"obj/geo1/force1.init", "type = force\n"},
          {"obj/geo1/force1.parm",
           "{\n    doradial\t( 1 )\n    doaxis\t( 1 )\n    dir\t( 1 0 0 )\n"
           "    vortex\t( 0.5 )\n}\n"},
          // The variables of the type read 0: axial follows $RADIAL + 0.25.
          {"obj/geo1/force1.chn",
           "{\n    channel radial\n    {\n      segment { length = 1 "
           "value = 0 4 expr = linear() }\n    }\n"
           "    channel axial\n    {\n      segment { length = 1 "
           "value = 0 0 expr = \"$RADIAL + 0.25\" }\n    }\n}\n"},
          {"obj/geo1/force1.def",
           "inputs\n{\n0\tfile1\n}\nflags = display on\nend\n"}});
    SOP_Node *force = sop("/obj/geo1/force1");
    ASSERT_NE(force, nullptr) << loadErrors.str();
    ASSERT_NE(force->getChannel("radial"), nullptr);
    const char *names[] = {"fradial", "dir", "fedge", "fvortex", "fspiral"};
    const int sizes[] = {1, 3, 1, 1, 1};
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        const std::string json =
            "[{\"name\":\"force\",\"kind\":\"force\",\"prims\":[0,1,1],"
            "\"doradial\":1,\"doaxis\":1,\"radial\":" + blendref::num(4.0f * t) +
            ",\"dir\":[1,0,0],\"axial\":0.25,\"vortex\":0.5,\"spiral\":0}]";
        blendref::Rows rows;
        ASSERT_TRUE(blendref::run(json, rows));
        OP_Context c(t);
        GU_Detail *d = force->getCookedGeo(c);
        ASSERT_NE(d, nullptr) << errorsOf(force);
        ASSERT_EQ(d->numPrimitives(), 3u);
        for (unsigned j = 0; j < 3; j++) {
            std::vector<float> got;
            for (int k = 0; k < 5; k++) {
                const int off = d->findAttribute(names[k], sizes[k] * 4, 0,
                                                 GEO_PRIMITIVE_DICT);
                ASSERT_GE(off, 0) << names[k] << errorsOf(force) << loadErrors.str();
                const float *v = d->primitive(j)->getData().floatAt(off);
                got.insert(got.end(), v, v + sizes[k]);
            }
            const auto &want = rows["force A " + std::to_string(j)];
            ASSERT_EQ(want.size(), got.size()) << j;
            for (size_t k = 0; k < got.size(); k++)
                EXPECT_NEAR(got[k], want[k], 1e-6) << j << " " << k;
        }
        EXPECT_EQ(rows.count("force W warning"), 0u);
    }
}

} // namespace
