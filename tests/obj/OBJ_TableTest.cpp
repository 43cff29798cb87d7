// The object operator table, and a project with objects and a parent link
// loaded through the director and cooked.
#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpProjectWriter.h"

#include <fstream>

#include "obj/OBJ_Blend.h"
#include "obj/OBJ_Light.h"
#include "obj/OBJ_Templates.h"
#include "op/OP_OperatorType.h"
#include "util/UT_InUse.h"

class OBJ_TableTest : public ObjFixture {
public:
    // Writes the archive to a file and reads it with kvnread.
    void loadProject(const std::vector<std::pair<std::string, std::string>> &m)
    {
        path = dir.file("scene.kvn");
        {
            std::ofstream f(path, std::ios::binary);
            f << optest::writeArchive(m);
        }
        std::ostringstream out, err;
        director->getCommandManager()->execute(("kvnread " + path).c_str(), 0,
                                               &out, &err, 1);
        errors = err.str();
    }
    kvtest::ScratchDir dir;
    std::string path, errors;
};

TEST_F(OBJ_TableTest, TheEightTypes)
{
    OP_OperatorTable *table = objects->getChildOperatorTable();
    ASSERT_NE(table, nullptr);
    struct Case {
        const char *name, *label;
        int minInputs, maxInputs;
        unsigned flags;
    } cases[] = {{"cam", "Camera", 0, 1, 2},       {"geo", "Geometry", 0, 1, 2},
                 {"null", "Null", 0, 1, 2},        {"bone", "Bone", 0, 1, 2},
                 {"light", "Light", 0, 1, 2},
                 {"ambient", "Ambient light", 0, 1, 2},
                 {"blend", "Blend", 0, 9999, 0},   {"handle", "Handle", 1, 1, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        OP_OperatorType *type = table->getOperatorType(k.name);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getLabel().buffer(), k.label);
        EXPECT_EQ(type->getMinInputs(), k.minInputs);
        EXPECT_EQ(type->getMaxInputs(), k.maxInputs);
        EXPECT_EQ(type->getFlags(), k.flags);
        EXPECT_EQ(type->getTemplates(), OBJgetTemplates(k.name));
    }
    EXPECT_EQ(table->getTypeCount(), 8);
    EXPECT_STREQ(table->getDefaultOperator(), "blend");
    // A node made without a type name is a blend object.
    OBJ_Node *n = dynamic_cast<OBJ_Node *>(objects->createNode(nullptr));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getObjectType(), 130);
    // Objects hold surface networks.
    EXPECT_EQ(n->getChildOperatorTable(), OPgetOperatorTable("Sop", "sop"));
    // Installing again adds nothing.
    OBJaddOperators(table);
    EXPECT_EQ(table->getTypeCount(), 8);
}

TEST_F(OBJ_TableTest, ProjectWithAParentLinkLoadsAndCooks)
{
    loadProject({
        {"obj/null1.init", "type = null\n"},
        {"obj/null1.parm", "{\n    t\t( 5 0 0 )\n}\n"},
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1.def", "inputs\n{\n0\tnull1\n}\nobjflags = origin on\n"
                         "flags = display on\nend\n"},
        {"obj/geo1.parm", "{\n    r\t( 0 0 90 )\n    xOrd\t( \"trs\" )\n}\n"},
        {"obj/geo1.chn",
         "{\n    channel ty\n    {\n      segment { length = 1 value = 0 2 "
         "expr = linear() }\n    }\n}\n"},
        {"obj/cam1.init", "type = cam\n"},
        {"obj/cam1.parm", "{\n    focal\t( 35 )\n    projection\t( \"ortho\" )\n"
                          "    lookat\t( \"geo1\" )\n}\n"},
        {"obj/cam1.obj", "objflags = origin off\nend\n"},
    });
    OBJ_Node *null1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/null1"));
    OBJ_Node *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    OBJ_Node *cam1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/cam1"));
    ASSERT_TRUE(null1 && geo1 && cam1) << errors;
    EXPECT_EQ(geo1->getObjectType(), 2);
    EXPECT_EQ(null1->getObjectType(), 2);
    EXPECT_EQ(cam1->getObjectType(), 4);
    EXPECT_EQ(geo1->getParentObject(), null1);
    EXPECT_EQ(geo1->getOriginDisplay(), 1);
    EXPECT_EQ(cam1->getOriginDisplay(), 0);
    EXPECT_EQ(geo1->evalInt("xOrd", 0, 0), 5);
    EXPECT_EQ(cam1->evalInt("projection", 0, 0), 1);

    // World = local · parent at two times of the animated channel.
    const float fps = director->getCommandManager()->getFramesPerSecond();
    for (float t : {0.0f, 12 / fps}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        const float ty = geo1->evalFloat("t", 1, t);
        const UT_DMatrix4 &w = geo1->getWorldTransform(ctx);
        EXPECT_TRUE(matricesNear(w, geo1->getLocalTransform(ctx) *
                                        null1->getWorldTransform(ctx)));
        // "trs": the translation is turned by the quarter turn after it.
        EXPECT_NEAR(w(3, 0), 5 - ty, 1e-5);
        EXPECT_NEAR(w(3, 1), 0, 1e-5);
        // A quarter turn about z: x becomes y.
        EXPECT_NEAR(w(0, 1), 1, 1e-6);
    }
    EXPECT_GT(geo1->evalFloat("t", 1, 12 / fps), 0.0f);
    EXPECT_TRUE(geo1->flags().timeDependent);

    // The camera looks at geo1 and follows it through time.
    OP_Context late(12 / fps);
    const UT_DMatrix4 &view = cam1->getWorldTransform(late);
    const UT_DMatrix4 &target = geo1->getWorldTransform(late);
    double d[3] = {target(3, 0) - view(3, 0), target(3, 1) - view(3, 1),
                   target(3, 2) - view(3, 2)};
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The camera's -z axis points at the target.
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(-view(2, c), d[c] / len, 1e-5);
    EXPECT_TRUE(cam1->flags().timeDependent);
}

TEST_F(OBJ_TableTest, FlagsInTextAndBinaryEntries)
{
    // Binary intrinsic data: an object packet (class 0, packet 1) with the
    // origin on.
    std::string packet;
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            packet += (char)((v >> s) & 0xff);
    };
    be32(8 + 4);
    packet += std::string("\0\0\0\1", 4);
    packet += "O1E0";
    loadProject({
        {"obj/a.init", "type = null\n"},
        {"obj/a.bobj", packet},
        {"obj/b.init", "type = geo\n"},
        {"obj/b.def", "objflags = origin on\nbogus 1\nend\n"},
    });
    OBJ_Node *a = dynamic_cast<OBJ_Node *>(director->findNode("/obj/a"));
    OBJ_Node *b = dynamic_cast<OBJ_Node *>(director->findNode("/obj/b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getOriginDisplay(), 1);
    EXPECT_EQ(b->getOriginDisplay(), 1);
}

// A channel expression reads another project while its own object cooks:
// the old objects (the running one among them) are freed only when the
// outermost cook or evaluation returns, and the new project is in place.
TEST_F(OBJ_TableTest, ProjectReadFromARunningExpression)
{
    const std::string other = dir.file("other.kvn");
    {
        std::ofstream f(other, std::ios::binary);
        f << optest::writeArchive({{"obj/fresh.init", "type = null\n"}});
    }
    const std::string expr =
        "strlen(execute(\"kvnread " + other + "\"))";
    for (int cook = 0; cook < 2; cook++) {
        SCOPED_TRACE(cook ? "cook" : "evaluation");
        TearDown();
        SetUp();
        OBJ_Node *null1 = make("null", "null1");
        OBJ_Node *geo1 = make("geo", "geo1");
        ASSERT_TRUE(null1 && geo1);
        geo1->setInput(0, null1);
        geo1->setString(UT_String(expr.c_str()), "t", 1, 0.0f);
        for (float t : {0.0f, 0.5f, 1.0f}) {
            OBJ_Node *g = dynamic_cast<OBJ_Node *>(
                director->findNode("/obj/geo1"));
            if (!g)
                break;
            OP_Context ctx(t);
            if (cook)
                g->cook(ctx);
            else
                g->evalFloat("t", 1, t);
        }
        EXPECT_EQ(director->findNode("/obj/geo1"), nullptr);
        EXPECT_EQ(director->findNode("/obj/null1"), nullptr);
        EXPECT_NE(director->findNode("/obj/fresh"), nullptr);
        EXPECT_EQ(UTgetPendingFrees(), 0u);
    }
}

// Lights and blends are objects of their own kinds in a loaded project:
// the blend cooks from its parents and the lights fill their records.
TEST_F(OBJ_TableTest, LightsAndBlendsCookFromALoadedProject)
{
    loadProject({
        {"obj/p0.init", "type = null\n"},
        {"obj/p1.init", "type = null\n"},
        {"obj/p1.parm", "{\n    t\t( 10 0 0 )\n}\n"},
        {"obj/blend1.init", "type = blend\n"},
        {"obj/blend1.def", "inputs\n{\n0\tp0\n1\tp1\n}\nend\n"},
        {"obj/blend1.parm", "{\n    blendw2\t( 3 )\n}\n"},
        {"obj/light1.init", "type = light\n"},
        {"obj/light1.parm", "{\n    t\t( 0 5 0 )\n    conelight\t( 1 )\n"
                            "    coneangle\t( 45 )\n    lookat\t( p1 )\n}\n"},
        {"obj/amb1.init", "type = ambient\n"},
        {"obj/amb1.parm", "{\n    c\t( 0.5 0.5 0.5 )\n    dimmer\t( 2 )\n}\n"},
    });
    auto *blend1 = dynamic_cast<OBJ_Blend *>(director->findNode("/obj/blend1"));
    auto *light1 = dynamic_cast<OBJ_Light *>(director->findNode("/obj/light1"));
    auto *amb1 = dynamic_cast<OBJ_Ambient *>(director->findNode("/obj/amb1"));
    ASSERT_TRUE(blend1 && light1 && amb1) << errors;
    OP_Context ctx(0);
    EXPECT_NEAR(blend1->getWorldTransform(ctx)(3, 0), 7.5, 1e-5);
    light1->updateRenderLight(0);
    const RE_Light *r = light1->getRenderLight();
    EXPECT_TRUE(r->getKind() & RE_Light::SPOT);
    const double len = std::sqrt(100.0 + 25.0);
    EXPECT_NEAR(r->getDirection()[0], 10 / len, 1e-6);
    EXPECT_NEAR(r->getDirection()[1], -5 / len, 1e-6);
    amb1->updateRenderLight(0);
    EXPECT_FLOAT_EQ(amb1->getRenderLight()->getColor()[0], 1);
}
