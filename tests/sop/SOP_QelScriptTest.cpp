// Surface operator types defined by QEL functions, made from a synth's
// index "qel/QELsop" when the player mounts it: input limits and the
// generator mark, the program's command line, a project through the
// director whose QEL nodes move points along their normals (against
// numpy), and a second synth dropping a type a node still uses.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_QelScript.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/OP_DialogScript.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Qel.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Members;

// "P += N * amp", with further arguments of every kind a dialog script
// hands over.
const char *const thePushProgram = "_decl amp float parm 0\n"
                                   "_decl n int parm 0\n"
                                   "_decl s string parm none\n"
                                   "_decl v vector parm 0 0 0\n"
                                   "_decl d vector local\n"
                                   "set d N\n"
                                   "mul d amp\n"
                                   "add P d\n";

const char *const thePushScript = "{ name push label Push script push\n"
                                  "  parm { name amp type float defaults { 0.5 } }\n"
                                  "  parm { name n type int defaults { 7 } }\n"
                                  "  parm { name s type string defaults { hello } }\n"
                                  "  parm { name v type float size 3 defaults { 1 2 3 } }\n"
                                  "}\n";

class SOP_QelScriptTest : public kvtest::WiredTree {
protected:
    void TearDown() override
    {
        // The program's own types again, without the synth's.
        vfsGetArchive(0)->clearAux();
        SOPinstallQELOperators(SOPgetOperatorTable());
        kvtest::WiredTree::TearDown();
    }
    // Writes a synth holding the members, mounts it and makes its types as
    // the player does before loading its project.
    void loadSynth(const std::string &name, const Members &members)
    {
        VFS_Archive writer;
        for (const auto &m : members)
            ASSERT_EQ(1, writer.addEntry(m.first.c_str(), VFS_TYPE_DATA, m.second.data(),
                                         int(m.second.size())));
        const std::string path = dir.file(name + ".kvs");
        UT_String messages;
        ASSERT_EQ(0, writer.write(path.c_str(), &messages));
        vfsGetArchive(0)->clearAux();
        ASSERT_EQ(0, vfsGetArchive(1)->mountAux(path.c_str()));
        ASSERT_TRUE(bool(PLAYgetLaterParts().installSynthTypes));
        PLAYgetLaterParts().installSynthTypes();
    }
    static Members pushSynth(const std::string &index)
    {
        return {{"qel/QELsop", index}, {"push.ds", thePushScript}, {"push.qel", thePushProgram}};
    }
    static std::string errors(OP_Node *n)
    {
        UT_String s;
        n->getErrorManager().getErrorMessages(s);
        return s.buffer() ? s.buffer() : "";
    }
    // The numpy positions of "P += N * amp" over the input's points.
    static std::vector<UT_Vector3> reference(const GU_Detail &in, float amp)
    {
        std::ostringstream os;
        os.precision(9);
        os << "amp " << amp << "\n";
        for (unsigned i = 0; i < in.numPoints(); i++) {
            const UT_Vector4 &p = in.point(i)->getPos();
            os << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        for (unsigned i = 0; i < in.numPrimitives(); i++) {
            const GEO_Primitive *prim = in.primitive(i);
            os << "poly";
            for (int k = 0; k < prim->getVertexCount(); k++)
                os << " " << prim->getVertex(unsigned(k)).getPt()->getNum();
            os << "\n";
        }
        kvtest::ScratchDir scratch;
        std::vector<UT_Vector3> out;
        if (!kvtest::writeFile(scratch.file("in.txt"), os.str()))
            return out;
        std::string text;
        if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                   "/tests/sop/qel_sop_ref.py' '" + scratch.file("in.txt") + "'",
                               &text) != 0)
            return out;
        std::istringstream rs(text);
        float x, y, z;
        while (rs >> x >> y >> z)
            out.push_back(UT_Vector3(x, y, z));
        return out;
    }
    static void expectMoved(const GU_Detail &got, const std::vector<UT_Vector3> &want)
    {
        ASSERT_EQ(got.numPoints(), want.size());
        for (unsigned i = 0; i < got.numPoints(); i++) {
            SCOPED_TRACE(i);
            const UT_Vector4 &p = got.point(i)->getPos();
            EXPECT_NEAR(p.x(), want[i].x(), 2e-6f);
            EXPECT_NEAR(p.y(), want[i].y(), 2e-6f);
            EXPECT_NEAR(p.z(), want[i].z(), 2e-6f);
        }
    }

    kvtest::ScratchDir dir;
};

// Input limits from the index: maxima above 9999 and negative ones are
// 9999, minima are at least 1, a maximum of 0 is a generator, which then
// needs no input.
TEST_F(SOP_QelScriptTest, IndexGivesLimitsLabelsAndGenerators)
{
    loadSynth("limits", {{"qel/QELsop", "# QEL-defined surface operators\n"
                                        "wide push.ds -maxinputs 20000 -mininputs 0\n"
                                        "gen push.ds -maxinputs 0\n"
                                        "neg push.ds -maxinputs -5 -mininputs -3\n"
                                        "two push.ds -label \"Two Inputs\" -mininputs 2 "
                                        "-maxinputs 3 -icon SOP_two\n"
                                        "over push.ds -mininputs 5 -maxinputs 3\n"
                                        "qel push.ds\n"
                                        "broken missing.ds\n"},
                         {"push.ds", thePushScript},
                         {"push.qel", thePushProgram}});
    struct Case {
        const char *name, *label;
        int min, max;
        bool generator;
        const char *icon;
    } cases[] = {{"wide", "wide", 1, 9999, false, "qel"},
                 // At least one input, as for every other type, would ask
                 // more than the type may take: no node of it could cook.
                 // A type of no inputs needs none.
                 {"gen", "gen", 0, 0, true, "qel"},
                 // Likewise a minimum above the maximum is lowered to it.
                 {"over", "over", 3, 3, false, "qel"},
                 {"neg", "neg", 1, 9999, false, "qel"},
                 {"two", "Two Inputs", 2, 3, false, "SOP_two"}};
    OP_OperatorTable *table = SOPgetOperatorTable();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *type = dynamic_cast<OP_ScriptOperatorType *>(table->getOperatorType(c.name));
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getLabel().buffer(), c.label);
        EXPECT_EQ(type->getMinInputs(), c.min);
        EXPECT_EQ(type->getMaxInputs(), c.max);
        EXPECT_EQ((type->getFlags() & OP_TYPE_GENERATOR) != 0, c.generator);
        // The definition's icon, or the family's own.
        EXPECT_STREQ(type->getIconName(), c.icon);
        // A synth's type is synth content.
        EXPECT_EQ(type->isUntrustedContent(), 1);
    }
    // The built-in "qel" is not replaced by a definition of that name.
    EXPECT_EQ(dynamic_cast<OP_ScriptOperatorType *>(table->getOperatorType("qel")), nullptr);
    EXPECT_EQ(SOPcountLiveQelTypes(), 6);

    // The generator cooks from nothing: the program runs over no point.
    OP_Network *geo = static_cast<OP_Network *>(objects->createNode("geo", "gen_geo"));
    ASSERT_NE(geo, nullptr);
    auto *gen = dynamic_cast<SOP_QelScript *>(geo->createNode("gen"));
    ASSERT_NE(gen, nullptr);
    OP_Context ctx(0.0f);
    GU_Detail *d = gen->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(gen);
    EXPECT_EQ(d->numPoints(), 0u);

    // A type whose definition cannot be read has no parameters: its nodes
    // fail their cook with a message instead of running.
    SOP_Node *box = static_cast<SOP_Node *>(geo->createNode("box"));
    auto *broken = dynamic_cast<SOP_QelScript *>(geo->createNode("broken"));
    ASSERT_TRUE(box && broken);
    broken->setInput(0, box);
    EXPECT_EQ(broken->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(broken).find("The definition of this type could not be read."),
              std::string::npos)
        << errors(broken);
    // Programs: a type's program is "qel" until its dialog script names
    // one; a script that cannot be read leaves it so.
    auto *brokenType = dynamic_cast<OP_ScriptOperatorType *>(table->getOperatorType("broken"));
    ASSERT_NE(brokenType, nullptr);
    EXPECT_STREQ(brokenType->getScriptName().buffer(), "qel");
    auto *genType = dynamic_cast<OP_ScriptOperatorType *>(table->getOperatorType("gen"));
    ASSERT_NE(genType, nullptr);
    EXPECT_STREQ(genType->getScriptName().buffer(), "push");
}

// A project whose QEL nodes move a turned box's points along their normals:
// a QEL-defined type whose parameters become the command line, and the qel
// operator naming the same program with its own arguments.
TEST_F(SOP_QelScriptTest, ProjectCooksAgainstNumpy)
{
    loadSynth("push", pushSynth("push push.ds -maxinputs 1\n"));
    const std::string project = dir.file("qel.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm",
             "{\n    size\t( 2 4 2 )\n    consolidatepts\t( 0 )\n}\n"},
            {"obj/geo1/xform1.init", "type = xform\n"},
            {"obj/geo1/xform1.parm", "{\n    r\t( 30 45 10 )\n}\n"},
            {"obj/geo1/xform1.def", "inputs\n{\n0\tbox1\n}\nend\n"},
            {"obj/geo1/push1.init", "type = push\n"},
            {"obj/geo1/push1.chn",
             "{\n    channel amp\n    {\n      segment { length = 1 "
             "value = 0.25 1.25 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/push1.def", "inputs\n{\n0\txform1\n}\nflags = display on\nend\n"},
            {"obj/geo1/qel1.init", "type = qel\n"},
            {"obj/geo1/qel1.parm", "{\n    script\t( \"push amp -0.75\" )\n"
                                   "    group\t( \"0-5\" )\n}\n"},
            {"obj/geo1/qel1.def", "inputs\n{\n0\txform1\n}\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *xform = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/xform1"));
    auto *push = dynamic_cast<SOP_QelScript *>(director->findNode("/obj/geo1/push1"));
    auto *qel = dynamic_cast<SOP_Qel *>(director->findNode("/obj/geo1/qel1"));
    ASSERT_TRUE(xform && push && qel) << err.str();

    OP_Context c0(0.0f);
    GU_Detail *in = xform->getCookedGeo(c0);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->numPoints(), 24u);
    GU_Detail input;
    input.copy(*in, 0);

    struct Frame {
        float t, amp;
    } frames[] = {{0.0f, 0.25f}, {0.5f, 0.75f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        GU_Detail *d = push->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(push);
        expectMoved(*d, reference(input, f.amp));
        // The program name, then token and value of every parameter of
        // the definition.
        std::ostringstream cmd;
        cmd << "push amp " << f.amp << " n 7 s hello v 1 2 3";
        EXPECT_EQ(std::string(push->getLastCommand().buffer()), cmd.str());
    }

    // Only the group's points move, by the script's own amount.
    GU_Detail *d = qel->getCookedGeo(c0);
    ASSERT_NE(d, nullptr) << errors(qel);
    std::vector<UT_Vector3> want = reference(input, -0.75f);
    for (unsigned i = 6; i < want.size(); i++) {
        const UT_Vector4 &p = input.point(i)->getPos();
        want[i] = UT_Vector3(p.x(), p.y(), p.z());
    }
    expectMoved(*d, want);
}

// A second synth that no longer defines a type removes it from the table;
// a node of it that still exists keeps its type, cooks and goes cleanly,
// and the type goes with the last node.
TEST_F(SOP_QelScriptTest, DroppedTypeLivesUntilItsLastNode)
{
    loadSynth("first", pushSynth("push push.ds\n"));
    OP_Network *geo = static_cast<OP_Network *>(objects->createNode("geo", "keep_geo"));
    ASSERT_NE(geo, nullptr);
    SOP_Node *box = static_cast<SOP_Node *>(geo->createNode("box"));
    auto *push = dynamic_cast<SOP_QelScript *>(geo->createNode("push"));
    ASSERT_TRUE(box && push);
    push->setInput(0, box);
    OP_Context ctx(0.0f);
    ASSERT_NE(push->getCookedGeo(ctx), nullptr) << errors(push);
    GU_Detail before;
    before.copy(*push->getCookedGeo(ctx), 0);

    loadSynth("second", {{"qel/QELsop", "other push.ds\n"},
                         {"push.ds", thePushScript},
                         {"push.qel", thePushProgram}});
    OP_OperatorTable *table = SOPgetOperatorTable();
    EXPECT_EQ(table->getOperatorType("push"), nullptr);
    EXPECT_NE(table->getOperatorType("other"), nullptr);
    EXPECT_EQ(SOPcountLiveQelTypes(), 2);

    push->opChanged(OP_PARM_CHANGED, 0);
    GU_Detail *d = push->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(push);
    ASSERT_EQ(d->numPoints(), before.numPoints());
    for (unsigned i = 0; i < d->numPoints(); i++)
        EXPECT_EQ(d->point(i)->getPos().x(), before.point(i)->getPos().x());
    EXPECT_STREQ(push->getOperator()->getName().buffer(), "push");

    geo->destroyNode(push);
    EXPECT_EQ(SOPcountLiveQelTypes(), 1);
}

// The command line takes the parameters from template 3 up to template
// 10000: a definition of 10000 parameters (templates 3 to 10002) hands
// over its first 9997 only, each as its token and value.
TEST_F(SOP_QelScriptTest, CommandLineEndsAtTemplate10000)
{
    std::string script = "{ name many script push\n";
    for (int i = 0; i < 10000; i++)
        script += "  parm { name p" + std::to_string(i) + " type int }\n";
    script += "}\n";
    loadSynth("many", {{"qel/QELsop", "many many.ds\n"},
                       {"many.ds", script},
                       {"push.qel", thePushProgram}});
    OP_Network *geo = static_cast<OP_Network *>(objects->createNode("geo", "many_geo"));
    ASSERT_NE(geo, nullptr);
    SOP_Node *box = static_cast<SOP_Node *>(geo->createNode("box"));
    auto *many = dynamic_cast<SOP_QelScript *>(geo->createNode("many"));
    ASSERT_TRUE(box && many);
    many->setInput(0, box);
    OP_Context ctx(0.0f);
    many->getCookedGeo(ctx);
    std::string want = "push";
    for (int i = 0; i < 10000 - 3; i++)
        want += " p" + std::to_string(i) + " 0";
    const UT_String &got = many->getLastCommand();
    ASSERT_NE(got.buffer(), nullptr) << errors(many);
    const std::string text(got.buffer());
    EXPECT_EQ(text.size(), want.size());
    EXPECT_TRUE(text == want) << "ends with: " << text.substr(text.size() > 40 ? text.size() - 40 : 0);
}

} // namespace
