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
#include "qel/QEL_Instance.h"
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
        {"info.qel", "_decl in int parm 0\n_decl f float local\n_decl k int local\n"
                     "_decl w int parm 0\n_decl zero int const 0\n_decl one int const 1\n"
                     "_decl two int const 2\n_decl three int const 3\n"
                     "_decl four int const 4\n_decl five int const 5\n"
                     "set V zero\n"},
        {"globals.qel", "_decl t int local\n"
                        "set t C\nmul t L\nadd t S\nadd t E\nadd t NC\nset@FI V t\n"
                        "add V SR\n"},
        {"broken.qel", "nosuchop V V\n"},
        {"twowarn.qel", "# warning first\n# warning second\nset@FI V I\n"},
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
    // input indices.
    for (const char *name : {"conn2", "connempty", "connneg", "chneg"}) {
        SCOPED_TRACE(name);
        CL_Clip *clip = cook(name);
        ASSERT_NE(clip, nullptr) << errors(name);
        for (float v : samples(clip, 0))
            ASSERT_EQ(v, 0.0f);
    }
}

} // namespace chopqel
