// A synth's QEL-defined channel types from arbitrary bytes: the input is
// cut at lines "@@" into the index "qel/QELchop", a dialog script "t.ds",
// a program "p.qel" and the QEL operator's command line. They are mounted
// as a synth archive, the types installed as a synth load installs them,
// a node of each type (and a QEL operator node) made, wired to a clip
// input and cooked, then the nodes deleted and the types installed again
// from an empty index. Every input must end in channels or errors, never a
// crash, a hang, an overrun or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_QELFunction.h"
#include "cmd/CMD_Manager.h"
#include "fuzz/FuzzProject.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "qel/QEL_State.h"
#include "util/UT_FileUtil.h"
#include "util/UT_String.h"

namespace {

std::string theArchive;

// The parts of the input between lines "@@" (at most four).
std::vector<std::string> parts(const uint8_t *data, size_t size)
{
    std::vector<std::string> out(1);
    std::string text((const char *)data, size);
    size_t at = 0;
    while (out.size() < 4) {
        size_t cut = text.find("\n@@\n", at);
        if (cut == std::string::npos)
            break;
        out.back() = text.substr(at, cut - at);
        out.emplace_back();
        at = cut + 4;
    }
    out.back() = text.substr(at);
    out.resize(4);
    return out;
}

void install(CMD_Manager &cmd)
{
    CMD_TrustScope trust(cmd, CMD_SYNTH);
    CMD_ContentScope content(cmd, true);
    CHOPinstallQELOperators(*CHOPNET_Node::getChildTable());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    const char *dir = UTgetTempDirectory();
    theArchive = std::string(dir ? dir : "/tmp") + "/chop_qel_type.kvs";
    // Runs are bounded tightly so that a looping program ends quickly.
    QELstate().runOpBudget = 200000;
    QELstate().runTimeBudgetMs = 50;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> p = parts(data, size);
    {
        VFS_Archive writer;
        const std::string clip =
            "{ rate = 30 start = -3 tracklength = 5 tracks = 2\n"
            "{ name = a data = 1 2 3 4 5 }\n{ name = b data = -1 0 1 0 -1 }\n}\n";
        const std::pair<const char *, const std::string *> members[] = {
            {"qel/QELchop", &p[0]}, {"t.ds", &p[1]}, {"p.qel", &p[2]}, {"in.clip", &clip}};
        for (const auto &m : members)
            writer.addEntry(m.first, VFS_TYPE_DATA, m.second->data(), (int)m.second->size());
        UT_String messages;
        if (writer.write(theArchive.c_str(), &messages) != 0)
            return 0;
    }
    if (vfsGetArchive(0)->mountAux(theArchive.c_str()) != VFS_LOAD_OK)
        return 0;
    {
        FuzzProject project;
        CMD_Manager *cmd = project.director->getCommandManager();
        cmd->setBudget(CMD_SYNTH, {2000, 0.02});
        cmd->setBudget(CMD_TRUSTED, {2000, 0.02});
        cmd->setFrameBudget(0.05);
        install(*cmd);
        OP_Node *input = fuzzMakeNode(*project.director, project.channels, "file", "in");
        if (input)
            input->setString(UT_String("in.clip"), "file", 0, 0.0f);
        std::vector<OP_Node *> nodes;
        std::vector<OP_OperatorType *> types;
        if (OP_Node *q = fuzzMakeNode(*project.director, project.channels, "qel", "q")) {
            q->setString(UT_String(p[3].substr(0, 4096).c_str(), 1), "script", 0, 0.0f);
            nodes.push_back(q);
        }
        OP_ScriptRecordList records;
        OPreadScriptTypeIndex(CHOP_QEL_INDEX_FILE, records, nullptr, VFS_Access::synth());
        for (size_t i = 0; i < records.size() && i < 4; i++)
            if (records[i]->name.buffer())
                if (OP_Node *n = fuzzMakeNode(*project.director, project.channels,
                                              records[i]->name.buffer(), nullptr))
                    nodes.push_back(n);
        for (OP_Node *n : nodes) {
            if (input && n->getOperator()->getMaxInputs() > 0)
                n->setInput(0, input);
            cmd->startFrame();
            OP_Context ctx(0.0f);
            if (auto *chop = dynamic_cast<CHOP_Node *>(n))
                chop->getCookedClip(&ctx);
        }
        // A reinstall from an empty index while the nodes exist, then the
        // nodes go.
        vfsGetArchive(0)->clearAux();
        install(*cmd);
    }
    vfsGetArchive(0)->clearAux();
    return 0;
}
