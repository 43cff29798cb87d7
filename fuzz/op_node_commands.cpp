// Runs arbitrary text as command lines of synth content against a small
// node tree (a network with two keyed nodes, a channel group and a time
// group): the node, channel, time-group and frame commands must end every
// input with their output and complaints written, never a crash, a hang or
// a leak.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

// Prepares a tree entirely through console commands, then executes the input against it line by
// line at the synth level. Nodes come from a table built on first use and kept for later runs; the
// tree itself is rebuilt each time. Output collects in local streams, and global channel,
// expression and error state is cleared once the tree is gone.
class FuzzNode : public OP_Node {
public:
    using OP_Node::OP_Node;
    int getDataKind() const override { return 1; }
    int cookMe(OP_Context &ctx) override
    {
        // A result of 3 or more ends the cook before the parameter is read; unlockInputs is
        // reached only on the other path.
        if (lockInputs(ctx) >= 3)
            return 3;
        evalFloat("value", 0, ctx.time);
        unlockInputs();
        return 0;
    }
};

class FuzzNet : public OP_Network {
public:
    using OP_Network::OP_Network;
};

PRM_Template *templates()
{
    static PRM_Name value("value", "Value"), t("t", "Translate"),
        label("label", "Label");
    static PRM_Default one(1.0f);
    // No count is passed along with the list, so the empty template at its end marks where it
    // stops.
    static PRM_Template list[] = {
        PRM_Template(PRM_TYPE_FLOAT, 1, &value, &one),
        PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &t),
        PRM_Template(PRM_TYPE_STRING, 1, &label), PRM_Template()};
    return list;
}

OP_OperatorTable *table()
{
    static OP_OperatorTable *tab = [] {
        auto *t = new OP_OperatorTable("FuzzCmd", "fuzzcmd");
        t->addOperator(new OP_OperatorType(
            "leaf", "Leaf",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new FuzzNode(n, name, type); },
            templates(), 0, 4));
        // The nested table() call waits until a net is created, by which time the static is
        // complete.
        t->addOperator(new OP_OperatorType(
            "net", "Net",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new FuzzNet(n, name, type, table()); },
            nullptr, 0, 0));
        t->setDefaultOperator("leaf");
        return t;
    }();
    return tab;
}

void ignoreQuit(void *) {}
void noViewer(const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bounds the number of lines, and so the work, that one input can ask for.
    if (size > 8192)
        return 0;
    OPsetViewFileHandler(noViewer);
    std::string text(reinterpret_cast<const char *>(data), size);
    std::ostringstream out, err;
    {
        auto root = std::make_unique<OP_RootNetwork>("fuzzroot", 1.0f);
        root->setOperatorTable(table());
        OPsetRootNetwork(root.get());
        CMD_Manager &mgr = *root->getCommandManager();
        mgr.setOutputStream(&out);
        mgr.setErrorStream(&err);
        mgr.setQuitCallback(ignoreQuit, nullptr);
        mgr.setSynthScratchDir("/nonexistent/kv-fuzz");
        mgr.setBudget(CMD_SYNTH, {2000, 0.05});
        mgr.setInteractive(0);
        // Order matters here: obj must exist and be current before a and b are added by bare name,
        // and channel k must exist before the groups refer to a/k.
        mgr.execute("opcf /; opadd net obj; opcf obj; opadd leaf a b; "
                    "chadd -t 0 1 a k tx; chkey -t 0.5 -v 2 a/k; "
                    "chgadd g; chgop g set a/*; tmgadd -t 0.5 tg; "
                    "tmgop -t 0 1 tg add a/k; opgadd grp");
        mgr.setTrustLevel(CMD_SYNTH);
        size_t start = 0;
        // A NUL also ends a line, since execute takes a C string and would otherwise miss the
        // rest. The text "x\n" runs "x" and then an empty line.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n' || text[i] == '\0') {
                std::string line = text.substr(start, i - start);
                mgr.execute(line.c_str());
                start = i + 1;
            }
        }
        // Clears the global root pointer while the root still exists; the unique_ptr frees it
        // right after.
        OPsetRootNetwork(nullptr);
    }
    CH_Manager::clearCurrent();
    EXPRclearError();
    UTgetErrorManager()->clearErrors();
    return 0;
}
