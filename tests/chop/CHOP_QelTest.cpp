// Channel operators that run QEL programs, cooked from projects a synth
// brings: the qel operator with its command line, types the synth defines
// by QEL functions in "qel/QELchop", the channel globals and the functions
// that read input clips. Programs, index, dialog scripts, clips and the
// project all live in the mounted synth archive; results are checked
// against numpy in qel_chop_ref.py.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_QEL.h"
#include "chop/CHOP_QELContext.h"
#include "chop/CHOP_QELFunction.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_State.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace chopqel {

using Members = std::vector<std::pair<std::string, std::string>>;

// A clip file of the given tracks (one row of samples each).
std::string clipText(const std::vector<std::string> &names,
                     const std::vector<std::vector<float>> &rows, float rate, float start)
{
    std::ostringstream out;
    out.precision(9);
    out << "{ rate = " << rate << " start = " << start
        << " tracklength = " << (rows.empty() ? 0 : rows[0].size())
        << " tracks = " << names.size() << "\n";
    for (size_t i = 0; i < names.size(); i++) {
        out << "{ name = " << names[i] << " data =";
        for (float v : rows[i])
            out << " " << v;
        out << " }\n";
    }
    out << "}\n";
    return out.str();
}

std::vector<float> ramp(int n, float scale, float offset)
{
    std::vector<float> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = offset + scale * (float)std::sin(0.01 * i * (1 + offset));
    return v;
}

// The programs of the synth.
const Members &programs()
{
    static const Members p = {
        {"scale.qel", "_decl gain float parm 1\nmul V gain\n"},
        {"index.qel", "set@FI V I\n"},
        {"chin.qel", "_decl in int parm 0\n_decl ch int parm 0\n_decl shift int parm 0\n"
                     "_decl x int local\n_decl tmp float local\n"
                     "set x I\nadd x shift\nchinput@FIII tmp in ch x\nset V tmp\n"},
        {"conn.qel", "_decl in int parm 0\n_decl k int local\n"
                     "isconnected@II k in\nset@FI V k\n"},
        {"globals.qel", "_decl t int local\n"
                        "set t C\nmul t L\nadd t S\nadd t E\nadd t NC\nset@FI V t\n"
                        "add V SR\n"},
        {"broken.qel", "nosuchop V V\n"},
        {"twowarn.qel", "#define first 1\n#define first 2\n#define second 1\n"
                         "#define second 2\nset@FI V I\n"},
    };
    return p;
}

class CHOP_QelProjectTest : public kvtest::WiredTree {
protected:
    void TearDown() override
    {
        if (mounted)
            vfsGetArchive(0)->clearAux();
        kvtest::WiredTree::TearDown();
    }
    // Mounts a synth archive of the members, installs its defined types as
    // the player does at a synth load and loads its project at synth trust.
    void loadSynth(const Members &members, const Members &project)
    {
        VFS_Archive writer;
        Members all = members;
        all.emplace_back("qelproject.kvn", optest::writeArchive(project));
        for (const auto &m : all)
            writer.addEntry(m.first.c_str(), VFS_TYPE_DATA, m.second.data(),
                            (int)m.second.size());
        const std::string file = dir.file("synth" + std::to_string(++synths) + ".kvs");
        UT_String messages;
        ASSERT_EQ(0, writer.write(file.c_str(), &messages));
        if (mounted)
            vfsGetArchive(0)->clearAux();
        ASSERT_EQ(VFS_LOAD_OK, vfsGetArchive(0)->mountAux(file.c_str()));
        mounted = true;
        CMD_Manager *cmd = director->getCommandManager();
        cmd->setTrustLevel(CMD_SYNTH);
        {
            CMD_ContentScope content(*cmd, true);
            installed = CHOPinstallQELOperators(*CHOPNET_Node::getChildTable());
        }
        std::ostringstream out, err;
        cmd->execute("kvnread qelproject.kvn", 0, &out, &err, 1);
        loadErrors = err.str();
        cmd->setTrustLevel(CMD_TRUSTED);
    }
    CHOP_Node *node(const std::string &name)
    {
        return dynamic_cast<CHOP_Node *>(director->findNode(("/ch/ch1/" + name).c_str()));
    }
    CL_Clip *cook(const std::string &name, float t = 0)
    {
        CHOP_Node *n = node(name);
        if (!n)
            return nullptr;
        director->getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        return n->getCookedClip(&ctx);
    }
    std::string errors(const std::string &name)
    {
        UT_String text;
        if (CHOP_Node *n = node(name))
            n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    static std::vector<float> samples(const CL_Clip *clip, int track)
    {
        const CL_Track *t = clip ? clip->getTrack(track) : nullptr;
        return t ? std::vector<float>(t->getData(), t->getData() + t->getLength())
                 : std::vector<float>();
    }

    kvtest::ScratchDir dir;
    bool mounted = false;
    int synths = 0;
    int installed = 0;
    std::string loadErrors;
};

// A node of the project: init, parameters and inputs.
void addNode(Members &project, const std::string &name, const std::string &type,
             const std::string &parms, const std::vector<std::string> &inputs = {})
{
    const std::string base = "ch/ch1/" + name;
    project.emplace_back(base + ".init", "type = " + type + "\n");
    if (!parms.empty())
        project.emplace_back(base + ".parm", "{\n" + parms + "}\n");
    std::string def = "inputs\n{\n";
    for (size_t i = 0; i < inputs.size(); i++)
        def += std::to_string(i) + "\t" + inputs[i] + "\n";
    def += "}\nend\n";
    project.emplace_back(base + ".def", def);
}

std::string parm(const std::string &token, const std::string &value)
{
    return "    " + token + "\t( " + value + " )\n";
}

// The qel operator over two clip inputs: a gain program equals the input
// times the gain; I counts from the clip's start across batches of 256,
// 256 and 88; chinput wraps input and channel indices (input 3 of two
// reads input 1, channel 5 of two reads channel 1) and holds the ends;
// isconnected answers 0 past the inputs and for an input without channels;
// the uniform globals hold the clip's numbers. All against numpy.
// qelinfo -h prints the "Chop" context, made on first use: also before any
// channel program was loaded.
TEST_F(CHOP_QelProjectTest, QelinfoMakesTheChopContext)
{
    CHOPresetQELContext();
    std::ostringstream out, err;
    director->getCommandManager()->execute("qelinfo -h", 0, &out, &err, 1);
    EXPECT_EQ(err.str(), "");
    const std::string text = out.str();
    EXPECT_EQ(text.find("QEL context Chop\n"), 0u) << text;
    for (const char *global : {"float V (varying, writable)", "int NC (uniform)"})
        EXPECT_NE(text.find(global), std::string::npos) << global;
}

TEST_F(CHOP_QelProjectTest, ProgramsOverInputClipsMatchNumpy)
{
    const std::vector<float> a0 = ramp(600, 2, 0.5f), a1 = ramp(600, -1, 1.5f);
    const std::vector<float> b0 = ramp(40, 3, 0.25f), b1 = ramp(40, 0.5f, 2.0f);
    Members synth = programs();
    synth.emplace_back("a.clip", clipText({"a0", "a1"}, {a0, a1}, 60, 10));
    synth.emplace_back("b.clip", clipText({"b0", "b1"}, {b0, b1}, 60, -5));
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "filea", "file", parm("file", "\"a.clip\""));
    addNode(project, "fileb", "file", parm("file", "\"b.clip\""));
    addNode(project, "empty", "qel", parm("name", "\"\""));
    addNode(project, "gain", "qel", parm("script", "\"scale gain 2.5\""), {"filea"});
    addNode(project, "index", "qel", parm("script", "\"index\""), {"filea"});
    addNode(project, "chin", "qel", parm("script", "\"chin in 3 ch 5 shift 3\""),
            {"filea", "fileb"});
    addNode(project, "conn2", "qel", parm("script", "\"conn in 2\""), {"filea", "fileb"});
    addNode(project, "connempty", "qel", parm("script", "\"conn in 1\""), {"filea", "empty"});
    addNode(project, "connneg", "qel", parm("script", "\"conn in -1\""), {"filea", "fileb"});
    addNode(project, "chneg", "qel", parm("script", "\"chin in -1 ch 0\""),
            {"filea", "fileb"});
    addNode(project, "globals", "qel", parm("script", "\"globals\""), {"filea"});
    addNode(project, "chnegch", "qel", parm("script", "\"chin in 0 ch -1\""), {"filea"});
    loadSynth(synth, project);

    kvtest::ChopRefCases cases;
    using C = kvtest::ChopRefCases;
    auto inputFields = [&](const std::vector<std::vector<float>> &rows, float start) {
        std::string f = "\"start\":" + std::to_string(start) + ",\"in\":[";
        for (size_t i = 0; i < rows.size(); i++)
            f += (i ? "," : "") + C::list(rows[i]);
        return f + "]";
    };
    const std::string a = inputFields({a0, a1}, 10), b = inputFields({b0, b1}, -5);

    struct Row {
        const char *node;
        int track;
        std::string kind, fields;
    } rows[] = {
        {"gain", 0, "gain", a + ",\"gain\":2.5,\"track\":0"},
        {"gain", 1, "gain", a + ",\"gain\":2.5,\"track\":1"},
        {"index", 1, "index", a},
        {"chin", 0, "chinput", a + ",\"other\":{" + b + "},\"channel\":1,\"shift\":3"},
        {"globals", 1, "globals", a + ",\"track\":1,\"rate\":60"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.node);
        CL_Clip *clip = cook(r.node);
        ASSERT_NE(clip, nullptr) << errors(r.node) << loadErrors;
        EXPECT_EQ(clip->getStart(), 10.0f);
        cases.add(r.kind, r.node, r.fields, samples(clip, r.track));
    }
    std::string report;
    EXPECT_TRUE(cases.check(dir, "qel_chop_ref.py", &report)) << report;

    // Answers of 0: past the inputs, an input without channels, negative
    // input and channel indices.
    for (const char *name : {"conn2", "connempty", "connneg", "chneg", "chnegch"}) {
        SCOPED_TRACE(name);
        CL_Clip *clip = cook(name);
        ASSERT_NE(clip, nullptr) << errors(name);
        for (float v : samples(clip, 0))
            ASSERT_EQ(v, 0.0f);
    }
}

// The synth's defined types: a gain type taking its gain from its own
// parameter and a generator.
Members definedTypes()
{
    Members m = programs();
    m.emplace_back("qel/QELchop", "mygain mygain.ds -label \"My Gain\" -icon CHOP_gain\n"
                                  "mygen mygen.ds -maxinputs 0\n");
    m.emplace_back("mygain.ds", "{ name mygain script scale\n"
                                "  parm { name gain label Gain type float defaults { 2 } }\n"
                                "}\n");
    m.emplace_back("mygen.ds", "{ name mygen script index }\n");
    return m;
}

// Types from the index: label, input limits and the generator mark; a
// node builds its command line from its parameters; without inputs it
// makes its channels from the Channel page, with an input it copies input
// 0 (Start, End and Rate ignored) and leaves unscoped channels as they
// were.
TEST_F(CHOP_QelProjectTest, DefinedTypesBuildTheirClipAndCommandLine)
{
    Members synth = definedTypes();
    for (auto &m : synth)
        if (m.first == "qel/QELchop")
            m.second += "mypair mypair.ds\n";
    synth.emplace_back("mypair.ds",
                       "{ name mypair script scale parm { name p type float size 2 } }\n");
    synth.emplace_back("a.clip", clipText({"a0", "a1"}, {ramp(30, 1, 0.5f), ramp(30, 2, 1)}, 30, 4));
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "filea", "file", parm("file", "\"a.clip\""));
    addNode(project, "gen", "mygen", "");
    addNode(project, "gain", "mygain",
            parm("gain", "3") + parm("qel_start", "2") + parm("qel_rate", "5") +
                parm("scope", "\"a1\""),
            {"filea"});
    addNode(project, "nogen", "mygain", parm("qel_name", "\"x y\""));
    addNode(project, "pair", "mypair", "");
    loadSynth(synth, project);
    EXPECT_EQ(installed, 3);

    OP_OperatorTable *table = CHOPNET_Node::getChildTable();
    auto *gainType = dynamic_cast<CHOP_QELOperatorType *>(table->getOperatorType("mygain"));
    auto *genType = dynamic_cast<CHOP_QELOperatorType *>(table->getOperatorType("mygen"));
    ASSERT_NE(gainType, nullptr);
    ASSERT_NE(genType, nullptr);
    EXPECT_STREQ(gainType->getLabel().buffer(), "My Gain");
    EXPECT_STREQ(genType->getLabel().buffer(), "mygen");
    // The icon is the definition's, or "qel" when it names none.
    EXPECT_STREQ(gainType->getIconName(), "CHOP_gain");
    EXPECT_STREQ(genType->getIconName(), "qel");
    struct Limits {
        CHOP_QELOperatorType *type;
        int min, max;
        unsigned generator;
    } limits[] = {{gainType, 0, 9999, 0u}, {genType, 0, 0, (unsigned)OP_TYPE_GENERATOR}};
    for (const Limits &l : limits) {
        SCOPED_TRACE(l.type->getName().buffer());
        EXPECT_EQ(l.type->getMinInputs(), l.min);
        EXPECT_EQ(l.type->getMaxInputs(), l.max);
        EXPECT_EQ(l.type->getFlags() & OP_TYPE_GENERATOR, l.generator);
        EXPECT_TRUE(l.type->isUntrustedContent());
    }

    // Without inputs: one channel chan0 over 0 to 10 in the node's units at
    // 60 a second, zero before the program (which writes the index) runs.
    CL_Clip *gen = cook("gen");
    ASSERT_NE(gen, nullptr) << errors("gen") << loadErrors;
    ASSERT_EQ(gen->getNumTracks(), 1);
    EXPECT_STREQ(gen->getTrack(0)->getName(), "chan0");
    EXPECT_EQ(gen->getRate(), 60.0f);
    CHOP_Node *genNode = node("gen");
    const float s = genNode->toSampleIndex(0, -1, 0), e = genNode->toSampleIndex(10, -1, 0);
    EXPECT_EQ(gen->getStart(), std::trunc(s));
    EXPECT_EQ(gen->getTrackLength(), (int)std::trunc(e) - (int)std::trunc(s) + 1);
    const std::vector<float> idx = samples(gen, 0);
    for (size_t i = 0; i < idx.size(); i++)
        ASSERT_EQ(idx[i], gen->getStart() + (float)i);

    // With an input: the copy, its range and rate; only the scoped channel
    // is scaled.
    CL_Clip *gain = cook("gain");
    ASSERT_NE(gain, nullptr) << errors("gain");
    auto *gainNode = dynamic_cast<CHOP_QELBase *>(node("gain"));
    ASSERT_NE(gainNode, nullptr);
    EXPECT_STREQ(gainNode->getProgramText().buffer(), "scale gain 3");
    EXPECT_EQ(gain->getStart(), 4.0f);
    EXPECT_EQ(gain->getRate(), 30.0f);
    EXPECT_EQ(gain->getTrackLength(), 30);
    EXPECT_EQ(samples(gain, 0), ramp(30, 1, 0.5f));
    const std::vector<float> in1 = ramp(30, 2, 1), out1 = samples(gain, 1);
    ASSERT_EQ(out1.size(), in1.size());
    for (size_t i = 0; i < in1.size(); i++)
        EXPECT_EQ(out1[i], in1[i] * 3.0f);

    // Without inputs the Channel page's names make the channels.
    // A parameter the command line cannot carry (a pair of floats) stops
    // the cook with an error: run on, the program would get a line missing
    // that parameter and every one after it.
    EXPECT_EQ(cook("pair"), nullptr);
    EXPECT_NE(errors("pair").find("cannot be handed"), std::string::npos) << errors("pair");

    CL_Clip *nogen = cook("nogen");
    ASSERT_NE(nogen, nullptr) << errors("nogen");
    EXPECT_EQ(nogen->getNumTracks(), 2);
    EXPECT_EQ(nogen->getRate(), 60.0f);
}

// Units of seconds, 0 to 1 at 60 a second: the qel operator converts its
// end one sample earlier (60 samples) than a defined type (61). Kept as
// it stands: projects are made against these lengths.
TEST_F(CHOP_QelProjectTest, KeptQuirkQelOperatorEndsOneSampleEarlier)
{
    const std::string range = parm("units", "\"seconds\"");
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "script", "qel",
            range + parm("script", "\"index\"") + parm("end", "1"));
    addNode(project, "defined", "mygen", range + parm("qel_end", "1"));
    loadSynth(definedTypes(), project);
    struct Case {
        const char *node;
        int length;
    } cases[] = {{"script", 60}, {"defined", 61}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        CL_Clip *clip = cook(c.node);
        ASSERT_NE(clip, nullptr) << errors(c.node) << loadErrors;
        EXPECT_EQ(clip->getStart(), 0.0f);
        EXPECT_EQ(clip->getTrackLength(), c.length);
        EXPECT_EQ(samples(clip, 0).back(), (float)(c.length - 1));
    }
}

// Without inputs the clip takes the Sample Rate parameter; its enforced
// minimum 0 would make a clip without sample times, so the cook refuses it
// with "CHOP" 2 ("Sample rate is zero.") and offers no clip. With an input
// the copy's rate holds whatever the parameter says.
TEST_F(CHOP_QelProjectTest, ZeroRateWithoutInputsIsRefused)
{
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "src", "constant", "");
    addNode(project, "alone", "qel", parm("rate", "0"));
    addNode(project, "fed", "qel", parm("rate", "0"), {"src"});
    loadSynth(programs(), project);
    ASSERT_NE(node("alone"), nullptr) << loadErrors;
    EXPECT_EQ(cook("alone"), nullptr);
    EXPECT_GE(node("alone")->getErrorManager().findError("CHOP", 2), 0) << errors("alone");
    CL_Clip *fed = cook("fed");
    ASSERT_NE(fed, nullptr) << errors("fed");
    EXPECT_EQ(fed->getRate(), 60.0f);
}

// With inputs the rate is the inputs' (by the rate match), also when the
// first input is not connected and there is no clip to copy: the zero
// channels then span Start to End at that rate. Here the second input runs
// at 30 samples a second and the match takes the highest: 0 to 1 second is
// samples 0 to 29 for the qel operator (end converted with offset 1) and
// 0 to 30 for a defined type; the Sample Rate parameter (60) is not read.
TEST_F(CHOP_QelProjectTest, FirstInputWithoutClipTakesTheInputsRate)
{
    Members synth = definedTypes();
    synth.emplace_back("c.clip", clipText({"c0"}, {ramp(8, 1, 0)}, 30, 0));
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "src", "file", parm("file", "\"c.clip\""));
    const std::string common = parm("units", "\"seconds\"") + parm("srselect", "\"max\"");
    struct Case {
        const char *node, *type;
        std::string parms;
        int length;
    } cases[] = {
        {"script", "qel", common + parm("script", "\"index\"") + parm("end", "1"), 30},
        {"defined", "mygain", common + parm("qel_end", "1"), 31},
    };
    for (const Case &c : cases) {
        const std::string base = std::string("ch/ch1/") + c.node;
        project.emplace_back(base + ".init", std::string("type = ") + c.type + "\n");
        project.emplace_back(base + ".parm", "{\n" + c.parms + "}\n");
        project.emplace_back(base + ".def", "inputs\n{\n1\tsrc\n}\nend\n");
    }
    loadSynth(synth, project);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        CL_Clip *clip = cook(c.node);
        ASSERT_NE(clip, nullptr) << errors(c.node) << loadErrors;
        ASSERT_EQ(node(c.node)->nInputs(), 2);
        EXPECT_EQ(clip->getRate(), 30.0f);
        EXPECT_EQ(clip->getStart(), 0.0f);
        EXPECT_EQ(clip->getTrackLength(), c.length);
        ASSERT_NE(clip->getTrack("chan0"), nullptr);
    }
}

// The inputs' rate is asked for also when the first input is copied: with
// "Error If Rates Differ" two inputs at 60 and 30 samples a second give
// "CHOP" 1 ("Input nodes' sample rates differ."); with the default match
// the node is a copy of its first input.
TEST_F(CHOP_QelProjectTest, InputsOfDifferentRatesFollowTheRateMatch)
{
    Members synth = definedTypes();
    synth.emplace_back("a.clip", clipText({"a0"}, {ramp(8, 1, 0)}, 60, 0));
    synth.emplace_back("c.clip", clipText({"c0"}, {ramp(8, 1, 1)}, 30, 0));
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "fast", "file", parm("file", "\"a.clip\""));
    addNode(project, "slow", "file", parm("file", "\"c.clip\""));
    addNode(project, "strict", "qel", parm("srselect", "\"err\"") + parm("script", "\"index\""),
            {"fast", "slow"});
    addNode(project, "strictdefined", "mygain", parm("srselect", "\"err\""), {"fast", "slow"});
    addNode(project, "loose", "qel", parm("script", "\"index\""), {"fast", "slow"});
    loadSynth(synth, project);
    for (const char *name : {"strict", "strictdefined"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(node(name), nullptr) << loadErrors;
        cook(name);
        EXPECT_GE(node(name)->getErrorManager().findError("CHOP", 1), 0) << errors(name);
    }
    CL_Clip *loose = cook("loose");
    ASSERT_NE(loose, nullptr) << errors("loose");
    EXPECT_EQ(node("loose")->getErrorManager().findError("CHOP", 1), -1);
    EXPECT_EQ(loose->getRate(), 60.0f);
    EXPECT_EQ(loose->getTrackLength(), 8);
}

// Messages of the program reach the node as "Common" 14: a load error
// leaves the clip as built; two warnings make one text of three lines; an
// empty script warns "Invalid shader specified".
TEST_F(CHOP_QelProjectTest, ProgramMessagesReachTheNode)
{
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "broken", "qel", parm("script", "\"broken\""));
    addNode(project, "missing", "qel", parm("script", "\"nosuchprogram\""));
    addNode(project, "warns", "qel", parm("script", "\"twowarn\""));
    addNode(project, "empty", "qel", parm("script", "\"\""));
    addNode(project, "plain", "qel", "");
    // A program outside the synth, named by its path: a synth reads only
    // its own files, whoever cooks its nodes.
    kvtest::writeFile(dir.file("outside.qel"), "set@FI V I\n");
    addNode(project, "outside", "qel", parm("script", "\"" + dir.file("outside") + "\""));
    loadSynth(programs(), project);
    struct Case {
        const char *node;
        int severity;
        const char *family;
        int code;
        const char *text;
    } cases[] = {
        {"broken", UT_SEVERITY_ERROR, "Common", 14, "QEL Error:\n"},
        {"missing", UT_SEVERITY_ERROR, "Common", 14, "QEL Error:\n"},
        {"warns", UT_SEVERITY_WARNING, "Common", 14, "QEL Warning:\n"},
        {"empty", UT_SEVERITY_WARNING, "UT", 1, "Invalid shader specified"},
        {"outside", UT_SEVERITY_ERROR, "Common", 14, "A synth names only its own programs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        CHOP_Node *n = node(c.node);
        ASSERT_NE(n, nullptr) << loadErrors;
        CL_Clip *clip = cook(c.node);
        EXPECT_EQ(n->getErrorManager().getSeverity(), c.severity) << errors(c.node);
        EXPECT_GE(n->getErrorManager().findError(c.family, c.code), 0) << errors(c.node);
        EXPECT_NE(errors(c.node).find(c.text), std::string::npos) << errors(c.node);
        // Seconds by default: 0 to 10 at 60, the end one sample early.
        if (c.severity < UT_SEVERITY_ERROR) {
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getTrackLength(), 600);
        }
    }
    // The default script runs the shipped "null" program: zeros, no message.
    CL_Clip *plain = cook("plain");
    ASSERT_NE(plain, nullptr) << errors("plain");
    EXPECT_EQ(node("plain")->getErrorManager().getSeverity(), 0) << errors("plain");
    EXPECT_EQ(samples(plain, 0), std::vector<float>(600, 0.0f));
    ASSERT_NE(dynamic_cast<CHOP_QELBase *>(node("plain"))->getProgram(), nullptr);

    // The two warnings, each on a line of its own after the head.
    const std::string text = errors("warns");
    const size_t head = text.find("QEL Warning:\n");
    ASSERT_NE(head, std::string::npos);
    const size_t first = text.find("first", head), second = text.find("second", head);
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_NE(text.substr(first, second - first).find('\n'), std::string::npos);
}

// A changed argument loads again, an unchanged text keeps the program;
// Reload QEL Functions makes a new context, so the next cook loads again.
TEST_F(CHOP_QelProjectTest, ProgramsLoadWhenTheirTextChangesOrOnReload)
{
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "q", "qel", parm("script", "\"scale gain 2\"") + parm("name", "\"a\""));
    loadSynth(programs(), project);
    auto *q = dynamic_cast<CHOP_QELBase *>(node("q"));
    ASSERT_NE(q, nullptr) << loadErrors;
    ASSERT_NE(cook("q", 0), nullptr) << errors("q");
    EXPECT_EQ(q->getLoadCount(), 1);
    ASSERT_NE(cook("q", 1.0f / 60), nullptr);
    EXPECT_EQ(q->getLoadCount(), 1);

    CMD_Manager *cmd = director->getCommandManager();
    std::ostringstream out, err;
    cmd->execute("opparm /ch/ch1/q script 'scale gain 3'", 0, &out, &err, 1);
    ASSERT_NE(cook("q"), nullptr) << errors("q") << err.str();
    EXPECT_EQ(q->getLoadCount(), 2);

    // The button, pressed as a command presses it.
    std::ostringstream out2, err2;
    cmd->execute("opparm -c /ch/ch1/q reload", 0, &out2, &err2, 1);
    EXPECT_EQ(err2.str(), "");
    EXPECT_EQ(q->getProgram() ? q->getProgram()->getFlags() & QEL_INST_UNLOADED : 1u,
              (unsigned)QEL_INST_UNLOADED);
    ASSERT_NE(cook("q", 2.0f / 60), nullptr) << errors("q");
    EXPECT_EQ(q->getLoadCount(), 3);
    EXPECT_NE(q->getProgram(), nullptr);

    // The reload tells the node its data changed (event 12, data -1), the
    // event that makes it and the nodes it feeds cook again; it changes no
    // parameter.
    std::vector<std::pair<int, intptr_t>> events;
    auto record = [](OP_Node *, void *data, int event, intptr_t eventData) {
        static_cast<std::vector<std::pair<int, intptr_t>> *>(data)->push_back(
            {event, eventData});
    };
    q->getInterests().addInterest(&events, record);
    EXPECT_EQ(CHOP_QELBase::reloadCallback(q, 0, 0.0f), 1);
    q->getInterests().removeInterest(&events, record);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), std::make_pair(12, intptr_t(-1)));
    for (const auto &e : events)
        EXPECT_NE(e.first, 14);
    EXPECT_TRUE(q->needToCook(OP_Context(3.0f / 60)));
}

// The dsreload command reads a defined type's dialog script again like
// any scripted type's (with -v it lists the type as updated); the type
// keeps the parameter list it built on first request, so its nodes keep
// their Channel page, their values and their cook.
TEST_F(CHOP_QelProjectTest, DialogScriptReloadKeepsTheBuiltParameters)
{
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "g", "mygain", parm("gain", "4") + parm("qel_end", "1"));
    loadSynth(definedTypes(), project);
    CHOP_Node *g = node("g");
    ASSERT_NE(g, nullptr) << loadErrors;
    ASSERT_NE(cook("g"), nullptr) << errors("g");
    const PRM_Template *before = g->getOperator()->getTemplates();

    CMD_Manager *cmd = director->getCommandManager();
    std::ostringstream out, err;
    cmd->execute("dsreload -v", 0, &out, &err, 1);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find(">> CHOPs\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  Updated: mygain\n"), std::string::npos) << out.str();
    EXPECT_EQ(g->getOperator()->getTemplates(), before);
    EXPECT_EQ(g->evalFloat("gain", 0, 0.0f), 4.0f);
    EXPECT_GE(g->getParmList()->getParmIndex("qel_rate"), 0);
    CL_Clip *clip = cook("g");
    ASSERT_NE(clip, nullptr) << errors("g");
    EXPECT_EQ(clip->getTrackLength(), 61);
    EXPECT_STREQ(dynamic_cast<CHOP_QELBase *>(g)->getProgramText().buffer(), "scale gain 4");
}

// A second synth that drops a type takes it out of the table; a node of
// it that still exists cooks and deletes cleanly (the type lives until
// its last node goes).
TEST_F(CHOP_QelProjectTest, ReinstallKeepsATypeAliveForItsNodes)
{
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "g", "mygen", "");
    loadSynth(definedTypes(), project);
    CHOP_Node *g = node("g");
    ASSERT_NE(g, nullptr) << loadErrors;
    ASSERT_NE(cook("g"), nullptr) << errors("g");

    Members second = programs();
    second.emplace_back("qel/QELchop", "mygain mygain.ds\n");
    second.emplace_back("mygain.ds", "{ name mygain script scale }\n");
    // Install alone: the old project's node stays.
    VFS_Archive writer;
    for (const auto &m : second)
        writer.addEntry(m.first.c_str(), VFS_TYPE_DATA, m.second.data(), (int)m.second.size());
    const std::string file = dir.file("second.kvs");
    UT_String messages;
    ASSERT_EQ(0, writer.write(file.c_str(), &messages));
    vfsGetArchive(0)->clearAux();
    ASSERT_EQ(VFS_LOAD_OK, vfsGetArchive(0)->mountAux(file.c_str()));
    const int live = CHOPcountLiveQELTypes();
    EXPECT_EQ(CHOPinstallQELOperators(*CHOPNET_Node::getChildTable()), 1);
    // mygain was replaced and freed, mygen is kept by its node.
    EXPECT_EQ(CHOPcountLiveQELTypes(), live);
    EXPECT_EQ(CHOPNET_Node::getChildTable()->getOperatorType("mygen"), nullptr);
    EXPECT_NE(CHOPNET_Node::getChildTable()->getOperatorType("mygain"), nullptr);

    std::ostringstream out, err;
    director->getCommandManager()->execute("opparm /ch/ch1/g qel_end 20", 0, &out, &err, 1);
    CL_Clip *clip = cook("g");
    ASSERT_NE(clip, nullptr) << errors("g");
    EXPECT_EQ(clip->getTrackLength(), 20 * 60 + 1);
    director->getCommandManager()->execute("oprm /ch/ch1/g", 0, &out, &err, 1);
    EXPECT_EQ(node("g"), nullptr) << err.str();
    EXPECT_EQ(CHOPcountLiveQELTypes(), live - 1);
}

// The parameters of the qel operator and of a defined type.
TEST_F(CHOP_QelProjectTest, ParameterLayouts)
{
    using kvtest::ChopParmRow;
    kvtest::expectChopLayout("qel", {3, 4},
        {
            {"script", PRM_WORD_STRING, 1, "null", ""},
            {"reload", PRM_WORD_BUTTON, 1, "", ""},
            {"align", PRM_WORD_MENU, 1, "0", nullptr},
            {"name", PRM_WORD_STRING, 1, "chan0", ""},
            {"start", PRM_WORD_FLOAT, 1, "0", ""},
            {"end", PRM_WORD_FLOAT, 1, "10", ""},
            {"rate", PRM_WORD_FLOAT, 1, "60", ""},
        });

    loadSynth(definedTypes(), {{"ch/ch1.init", "type = ch\n"}});
    OP_OperatorType *type = CHOPNET_Node::getChildTable()->getOperatorType("mygain");
    ASSERT_NE(type, nullptr);
    kvtest::expectChopLayout(type->getTemplates(), {1, 7},
        {
            {"gain", PRM_WORD_FLOAT, 1, "2", nullptr},
            {"qel_align", PRM_WORD_MENU, 1, "0", nullptr},
            {"qel_name", PRM_WORD_STRING, 1, "chan0", ""},
            {"qel_start", PRM_WORD_FLOAT, 1, "0", ""},
            {"qel_end", PRM_WORD_FLOAT, 1, "10", ""},
            {"qel_rate", PRM_WORD_FLOAT, 1, "60", ""},
            {"qel_edit", PRM_WORD_BUTTON, 1, "", ""},
            {"qel_reload", PRM_WORD_BUTTON, 1, "", ""},
        });
    // Ranges: Start and End 0 to 10 on the slider only; the rate's minimum
    // 0 is enforced.
    PRM_Template *t = type->getTemplates();
    // The switcher's page names and the Channel page's labels.
    const char *pageNames[] = {"Controls", "Channel", "Common"};
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(t[0].getDefault(i), nullptr);
        EXPECT_STREQ(t[0].getDefault(i)->getString(), pageNames[i]);
    }
    const char *labels[] = {"Align",      "Channel Name",      "Start",
                            "End",        "Sample Rate",       "Edit QEL Function",
                            "Re-load QEL Functions"};
    for (int i = 0; i < 7; i++)
        EXPECT_STREQ(t[2 + i].getLabel(), labels[i]) << t[2 + i].getToken();
    // The edit button carries export level 2, the other shared templates 0.
    for (int i = 1; t[i].getType(); i++) {
        SCOPED_TRACE(t[i].getToken());
        EXPECT_EQ(t[i].getExtendedType(), std::string(t[i].getToken()) == "qel_edit" ? 2 : 0);
    }
    for (int i = 4; i <= 6; i++) {
        SCOPED_TRACE(t[i].getToken());
        const PRM_Range *r = t[i].getRangePtr();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getMinValue(), 0.0f);
        EXPECT_EQ(r->getMaxValue(), i == 6 ? 120.0f : 10.0f);
        EXPECT_EQ(r->isMinRestricted(), i == 6 ? 1 : 0);
        EXPECT_EQ(r->isMaxRestricted(), 0);
        // Start and End offer the channel operators' one 0 to 10 slider.
        if (i != 6) {
            EXPECT_EQ(r, &CHOPtenRange());
        }
    }
    // The rate's default 60 is the shared one too.
    EXPECT_EQ(t[6].getDefaults(), &CHOPsixtyDefault());
}

// The clip queries of the input functions, each written into V by a
// program of its own, over a clip starting at 0 and one starting at -5:
// indices and counts, seconds and frames (chstartf of a clip starting at
// 0 is 1), the rate, and the node's units.
TEST_F(CHOP_QelProjectTest, ClipQueriesAnswerTheInputsNumbers)
{
    const std::vector<float> c0 = ramp(40, 1, 0.5f);
    Members synth = programs();
    synth.emplace_back("z.clip", clipText({"z0"}, {c0}, 50, 0));
    synth.emplace_back("m.clip", clipText({"m0", "m1", "m2"}, {c0, c0, c0}, 25, -5));
    struct Query {
        const char *fn;
        bool isFloat;
        bool noInput;
    } queries[] = {
        {"chstart@II", false, false},  {"chend@II", false, false},
        {"chnumchan@II", false, false}, {"chstartt@FI", true, false},
        {"chendt@FI", true, false},     {"chstartf@FI", true, false},
        {"chendf@FI", true, false},     {"chrate@FI", true, false},
        {"isframes@I", false, true},    {"isseconds@I", false, true},
        {"issamples@I", false, true},
    };
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "filez", "file", parm("file", "\"z.clip\""));
    addNode(project, "filem", "file", parm("file", "\"m.clip\""));
    for (const Query &q : queries) {
        std::string name = q.fn;
        name = "q_" + name.substr(0, name.find('@'));
        std::string text = "_decl in int parm 0\n_decl k int local\n_decl f float local\n";
        const std::string args = q.noInput ? "" : " in";
        text += q.isFloat ? std::string(q.fn) + " f" + args + "\nset V f\n"
                          : std::string(q.fn) + " k" + args + "\nset@FI V k\n";
        synth.emplace_back(name + ".qel", text);
        for (int input : {0, 1})
            addNode(project, name + std::to_string(input), "qel",
                    parm("script", "\"" + name + " in " + std::to_string(input) + "\"") +
                        parm("units", "\"samples\""),
                    {"filez", "filem"});
    }
    loadSynth(synth, project);
    const float fps = CHOPgetFrameRate();
    // Input 0: start 0, 40 samples at 50; input 1: start -5, 40 at 25.
    struct Want {
        const char *fn;
        float z, m;
    } wants[] = {
        {"chstart", 0, -5},
        {"chend", 39, 34},
        {"chnumchan", 1, 3},
        {"chstartt", 0, -5.0f / 25},
        {"chendt", 39.0f / 50, 34.0f / 25},
        {"chstartf", 1, fps * (-5.0f / 25) + 1},
        {"chendf", fps * (39.0f / 50) + 1, fps * (34.0f / 25) + 1},
        {"chrate", 50, 25},
        {"isframes", 0, 0},
        {"isseconds", 0, 0},
        {"issamples", 1, 1},
    };
    for (const Want &w : wants) {
        for (int input : {0, 1}) {
            const std::string name = std::string("q_") + w.fn + std::to_string(input);
            SCOPED_TRACE(name);
            CL_Clip *clip = cook(name);
            ASSERT_NE(clip, nullptr) << errors(name) << loadErrors;
            const std::vector<float> v = samples(clip, 0);
            ASSERT_FALSE(v.empty());
            EXPECT_FLOAT_EQ(v.front(), input ? w.m : w.z);
            EXPECT_FLOAT_EQ(v.back(), input ? w.m : w.z);
        }
    }
}

// The units tests answer the node's own Units menu: frames 0, samples 1,
// seconds 2; each is 1 on its own units only.
TEST_F(CHOP_QelProjectTest, UnitsTestsAnswerTheNodesUnits)
{
    Members synth = programs();
    synth.emplace_back("u.clip", clipText({"u0"}, {ramp(8, 1, 1)}, 30, 0));
    const char *fns[] = {"isframes@I", "issamples@I", "isseconds@I"};
    const char *units[] = {"frames", "samples", "seconds"};
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "fileu", "file", parm("file", "\"u.clip\""));
    for (int f = 0; f < 3; f++) {
        const std::string fn = fns[f];
        const std::string name = "u_" + fn.substr(0, fn.find('@'));
        synth.emplace_back(name + ".qel", "_decl k int local\n" + fn + " k\nset@FI V k\n");
        for (int u = 0; u < 3; u++)
            addNode(project, name + std::to_string(u), "qel",
                    parm("script", "\"" + name + "\"") +
                        parm("units", std::string("\"") + units[u] + "\""),
                    {"fileu"});
    }
    loadSynth(synth, project);
    for (int f = 0; f < 3; f++) {
        const std::string fn = fns[f];
        for (int u = 0; u < 3; u++) {
            const std::string name = "u_" + fn.substr(0, fn.find('@')) + std::to_string(u);
            SCOPED_TRACE(name);
            CL_Clip *clip = cook(name);
            ASSERT_NE(clip, nullptr) << errors(name) << loadErrors;
            const std::vector<float> v = samples(clip, 0);
            ASSERT_EQ(v.size(), 8u);
            for (float x : v)
                ASSERT_EQ(x, f == u ? 1.0f : 0.0f);
        }
    }
}

// The runs of one cook share the runtime's time budget: a cook whose
// budget is gone stops with an error instead of running every batch.
TEST_F(CHOP_QelProjectTest, RunsOfACookShareOneTimeBudget)
{
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "q", "qel", parm("script", "\"index\"") + parm("end", "100"));
    loadSynth(programs(), project);
    const long long saved = QELstate().runTimeBudgetMs;
    QELstate().runTimeBudgetMs = 0;
    cook("q");
    QELstate().runTimeBudgetMs = saved;
    CHOP_Node *q = node("q");
    ASSERT_NE(q, nullptr);
    EXPECT_GE(q->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    EXPECT_NE(errors("q").find("ran out of time"), std::string::npos) << errors("q");
}

// The record's inputs as the functions see them: a slot without a clip
// counts as unconnected and reads 0, like negative indices; indices past
// the inputs wrap. One batch of a program loaded into the "Chop" context.
class CHOP_QelDataTest : public kvtest::WiredTree {
protected:
    // Runs text (arguments args) over one batch of n samples with the
    // inputs; the samples it wrote.
    std::vector<float> run(const std::string &text, std::vector<const char *> args,
                           std::vector<CL_Clip *> inputs, int n = 4)
    {
        QEL_Context *ctx = CHOPgetQELContext();
        auto code = std::make_unique<QEL_Code>(*ctx);
        EXPECT_TRUE(code->loadText(text.c_str())) << text;
        code->setName("t");
        QEL_Code *c = ctx->adoptCode(std::move(code));
        std::unique_ptr<QEL_Instance> inst(c->createInstance(
            (int)args.size(), args.data(), nullptr, CHOPgetQELWritableGlobals(), 256));
        std::vector<float> v((size_t)n, -7.0f);
        if (!inst)
            return v;
        CHOP_QELData data;
        data.bindProgram(inst.get());
        data.setClip(0, n - 1, 1, 30, 2, (int)inputs.size(), inputs.data());
        inst->setRunData(&data);
        QEL_Mask mask(n);
        mask.clear();
        data.setChannel(v.data(), 0, n, 0);
        inst->getData()->beginRun(true);
        inst->getData()->allocOutputs();
        data.applyBindings(inst.get());
        inst->execute(mask);
        data.clearChannel();
        inst->getData()->freeOutputs();
        inst->getData()->endRun(true);
        inst->setRunData(nullptr);
        return v;
    }
};

TEST_F(CHOP_QelDataTest, SlotsWithoutClipsAndNegativeIndicesReadZero)
{
    CL_Clip a(4);
    a.setRate(30);
    for (const char *name : {"x", "y"}) {
        CL_Track *t = a.addTrack(name);
        for (int i = 0; i < 4; i++)
            t->getData()[i] = (name[0] == 'x' ? 10.0f : 20.0f) + (float)i;
    }
    const std::string conn = "_decl in int parm 0\n_decl k int local\n"
                             "isconnected@II k in\nset@FI V k\n";
    const std::string chin = "_decl in int parm 0\n_decl ch int parm 0\n_decl x int local\n"
                             "_decl f float local\nset x I\nchinput@FIII f in ch x\nset V f\n";
    // The float form truncates its index toward zero before reading: I plus
    // 0.75 reads the samples at I, never values between two samples.
    const std::string chinf = "_decl in int parm 0\n_decl ch int parm 0\n_decl off float parm 0\n"
                              "_decl x float local\n_decl f float local\n"
                              "set@FI x I\nadd x off\nchinput@FIIF f in ch x\nset V f\n";
    CL_Clip far(4);
    far.setRate(30);
    far.setStart(16777215.0f);
    CL_Track *z = far.addTrack("z");
    for (int i = 0; i < 4; i++)
        z->getData()[i] = 30.0f + (float)i;
    const std::string chinfar = "_decl in int parm 0\n_decl ch int parm 0\n_decl off int parm 0\n"
                                "_decl x int local\n_decl f float local\n"
                                "set x I\nadd x off\nchinput@FIII f in ch x\nset V f\n";
    struct Case {
        const char *what;
        std::string text;
        std::vector<const char *> args;
        std::vector<CL_Clip *> inputs;
        std::vector<float> want;
    } cases[] = {
        {"connected", conn, {"t", "in", "0"}, {&a, nullptr}, {1, 1, 1, 1}},
        {"empty slot", conn, {"t", "in", "1"}, {&a, nullptr}, {0, 0, 0, 0}},
        {"wraps to the empty slot", conn, {"t", "in", "3"}, {&a, nullptr}, {0, 0, 0, 0}},
        {"past the inputs", conn, {"t", "in", "2"}, {&a, nullptr}, {0, 0, 0, 0}},
        {"no inputs", conn, {"t", "in", "0"}, {}, {0, 0, 0, 0}},
        {"reads y", chin, {"t", "in", "0", "ch", "1"}, {&a, nullptr}, {20, 21, 22, 23}},
        {"input wraps", chin, {"t", "in", "2", "ch", "3"}, {&a, nullptr}, {20, 21, 22, 23}},
        {"empty slot reads 0", chin, {"t", "in", "1", "ch", "0"}, {&a, nullptr}, {0, 0, 0, 0}},
        {"negative input", chin, {"t", "in", "-2", "ch", "0"}, {&a, nullptr}, {0, 0, 0, 0}},
        {"negative channel", chin, {"t", "in", "0", "ch", "-1"}, {&a, nullptr}, {0, 0, 0, 0}},
        {"float index plus 0.75", chinf, {"t", "in", "0", "ch", "0", "off", "0.75"}, {&a},
         {10, 11, 12, 13}},
        {"float index minus 0.5", chinf, {"t", "in", "0", "ch", "1", "off", "-0.5"}, {&a},
         {20, 20, 21, 22}},
        // A clip starting at 2^24 - 1 read at its own indices 2^24 - 1 ..
        // 2^24 + 2: each index's offset into the clip is 0, 1, 2, 3, also
        // for 2^24 + 1, which a float does not hold.
        {"indices past 2^24", chinfar, {"t", "in", "0", "ch", "0", "off", "16777215"}, {&far},
         {30, 31, 32, 33}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.text, c.args, c.inputs), c.want);
    }
}

// The context's global table: names, types, storages and access; an
// unknown index answers nothing. The context is listed for qelinfo.
TEST_F(CHOP_QelDataTest, ContextGlobalsTable)
{
    QEL_Context *ctx = CHOPgetQELContext();
    EXPECT_STREQ(ctx->getName(), "Chop");
    struct Row {
        const char *name;
        int type, storage, access;
    } rows[] = {
        {"V", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3}, {"I", QEL_TYPE_INT, QEL_STORE_GVARIABLE, 1},
        {"S", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},    {"E", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
        {"SR", QEL_TYPE_FLOAT, QEL_STORE_GUNIFORM, 1}, {"L", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
        {"C", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},    {"NC", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
    };
    ASSERT_EQ(ctx->getNumGlobals(), 8);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(ctx->getGlobalName(i), rows[i].name);
        EXPECT_EQ(ctx->getGlobalType(i), rows[i].type);
        EXPECT_EQ(ctx->getGlobalStorage(i), rows[i].storage);
        EXPECT_EQ(ctx->getGlobalAccess(i), rows[i].access);
    }
    for (int i : {-1, 8}) {
        EXPECT_STREQ(ctx->getGlobalName(i), "");
        EXPECT_EQ(ctx->getGlobalType(i), 0);
        EXPECT_EQ(ctx->getGlobalStorage(i), 0);
        EXPECT_EQ(ctx->getGlobalAccess(i), 0);
    }
    for (const char *fn : {"isconnected@II", "chinput@FIII", "chinput@FIIF", "chstart@II",
                           "chend@II", "chnumchan@II", "chstartt@FI", "chendt@FI",
                           "chstartf@FI", "chendf@FI", "chrate@FI", "isframes@I",
                           "isseconds@I", "issamples@I", "ch@FS", "sin@FF"}) {
        SCOPED_TRACE(fn);
        EXPECT_NE(ctx->findOp(fn), nullptr);
    }
    std::ostringstream info;
    ctx->printInfo(info);
    EXPECT_NE(info.str().find("chinput"), std::string::npos);
}

// A run inside another: the outer program reads a parameter whose
// expression cooks a node running a program of its own. Each node gets
// the warnings of its own program only.
TEST_F(CHOP_QelProjectTest, NestedRunsKeepTheirOwnMessages)
{
    Members synth = programs();
    synth.emplace_back("nest.qel", "#define outermacro 1\n#define outermacro 2\n"
                                   "_decl p string const /ch/ch1/holder/value0\n"
                                   "_decl f float local\nch@FS f p\nset V f\n");
    Members project = {{"ch/ch1.init", "type = ch\n"}};
    addNode(project, "inner", "qel", parm("script", "\"twowarn\"") + parm("units", "\"samples\""));
    addNode(project, "holder", "constant", "");
    addNode(project, "outer", "qel", parm("script", "\"nest\""));
    loadSynth(synth, project);
    CMD_Manager *cmd = director->getCommandManager();
    std::ostringstream out, err;
    cmd->execute("chadd /ch/ch1/holder value0", 0, &out, &err, 1);
    cmd->execute("chkey -t 0 -F 'chop(\"/ch/ch1/inner/chan0\") + 4' /ch/ch1/holder/value0", 0,
                 &out, &err, 1);
    ASSERT_EQ(err.str(), "");
    CL_Clip *clip = cook("outer");
    ASSERT_NE(clip, nullptr) << errors("outer");
    EXPECT_EQ(node("outer")->getErrorManager().getSeverity(), UT_SEVERITY_WARNING)
        << errors("outer");
    const std::string outerText = errors("outer"), innerText = errors("inner");
    EXPECT_NE(outerText.find("outermacro"), std::string::npos) << outerText;
    EXPECT_EQ(outerText.find("first"), std::string::npos) << outerText;
    EXPECT_NE(innerText.find("first"), std::string::npos) << innerText;
    EXPECT_EQ(innerText.find("outermacro"), std::string::npos) << innerText;
}

} // namespace chopqel
