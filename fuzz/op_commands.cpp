// Runs arbitrary text as command lines on a small node network at the
// synth trust level: the node, channel, time-group, frame, listing, flag,
// cook, parameter and wiring commands and the node expression functions
// (through back-quoted expressions) must answer every input with text,
// never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "op/OP_Commands.h"
#include "op/OP_CommandsB.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

// Builds a new network for each input, prepares it with commands, then lowers the trust level and
// executes the input one line at a time. The operator table is built once and shared by later
// runs, while the root and its nodes last for one input. State kept outside the root is cleared at
// the end, so one input does not colour the next.
class FuzzNode : public OP_Node {
public:
    using OP_Node::OP_Node;
    int getDataKind() const override { return 1; }
    int cookMe(OP_Context &ctx) override
    {
        if (lockInputs(ctx) >= 3)
            return 3;
        // The value is dropped; reading it makes an expression or channel on the first parameter
        // run during the cook.
        evalFloat(0, 0, ctx.time);
        unlockInputs();
        return 0;
    }
};

class FuzzNet : public OP_Network {
public:
    using OP_Network::OP_Network;
};

OP_OperatorTable *table()
{
    static OP_OperatorTable *t = [] {
        // The templates take the addresses of these names, and the table outlives this call, so
        // both have to be static.
        static PRM_Name value("value", "Value"), tr("t", "Translate"),
            label("label", "Label");
        static PRM_Template tmpl[] = {
            PRM_Template(PRM_TYPE_FLOAT, 1, &value),
            PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &tr),
            PRM_Template(PRM_TYPE_STRING, 1, &label), PRM_Template()};
        auto *tab = new OP_OperatorTable("Fuzz", "fuzz");
        auto node = [](OP_Network *n, const char *name,
                       OP_OperatorType *type) -> OP_Node * {
            return new FuzzNode(n, name, type);
        };
        tab->addOperator(new OP_OperatorType("const", "Constant", node, tmpl,
                                             0, 0));
        tab->addOperator(new OP_OperatorType("add", "Add", node, tmpl, 0, 8));
        // The maker calls table() only when a subnet is created, after the static is set. Calling
        // it while the table is still being built would re-enter its own initialisation.
        tab->addOperator(new OP_OperatorType(
            "subnet", "Subnet",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new FuzzNet(n, name, type, table()); },
            nullptr, 0, 4));
        return tab;
    }();
    return t;
}

// Does nothing, so a quit line in the input leaves the process running for the next input.
void ignoreQuit(void *) {}
void noViewer(const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    // Start-up wiring, once per run.
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    OPsetViewFileHandler(noViewer);
    std::string text(reinterpret_cast<const char *>(data), size);
    // Declared outside the block so that the streams outlive the root, whose command manager is
    // given their addresses.
    std::ostringstream out, err;
    {
        auto root = std::make_unique<OP_RootNetwork>("fuzz", 1.0f);
        root->setOperatorTable(table());
        OPsetRootNetwork(root.get());
        OP_Network *obj =
            static_cast<OP_Network *>(root->createNode("subnet", "obj"));
        OP_Node *a = obj->createNode("const", "a");
        OP_Node *b = obj->createNode("add", "b");
        OP_Network *s = static_cast<OP_Network *>(obj->createNode("subnet", "s"));
        s->createNode("add", "in");
        b->setInput(0, a);
        root->setCurrentNetwork(obj);
        CMD_Manager &mgr = *root->getCommandManager();
        mgr.setOutputStream(&out);
        mgr.setErrorStream(&err);
        mgr.setQuitCallback(ignoreQuit, nullptr);
        mgr.setInteractive(0);
        // Keys, a channel group, a time group and a node group for the
        // channel, group and time-group commands to work on.
        mgr.execute("chadd -t 0 1 a k; chkey -t 0.5 -v 2 a/k; chgadd g; "
                    "chgop g set a/*; tmgadd -t 0.5 tg; "
                    "tmgop -t 0 1 tg add a/k; opgadd grp");
        // Lowered only after the setup line, which therefore runs before the synth level applies
        // to the manager.
        mgr.setTrustLevel(CMD_SYNTH);
        mgr.setSynthScratchDir("/nonexistent/kv-fuzz");
        mgr.setBudget(CMD_SYNTH, {5000, 0.05});
        size_t start = 0;
        // Running one past the end executes a last line that has no terminator: "a\nb" runs "a" at
        // index 1 and "b" at index 3. The size test comes first, so text is not examined there.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n' || text[i] == '\0') {
                std::string line = text.substr(start, i - start);
                mgr.execute(line.c_str());
                start = i + 1;
            }
        }
        // The root is destroyed at the closing brace, so the global pointer to it is dropped
        // first.
        OPsetRootNetwork(nullptr);
    }
    CH_Manager::clearCurrent();
    EXPRclearError();
    UTgetErrorManager()->clearErrors();
    return 0;
}
