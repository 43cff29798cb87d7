// Reads a parameter reference from arbitrary bytes (binary or text form,
// chosen by the first byte), then resolves its pattern on a small network,
// renames the pattern's first component and stores it in a reference list
// at an index taken from the input: every input must give an answer,
// never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "op/OP_OperatorType.h"
#include "op/OP_ParmRefList.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

// Loads one reference from the input and takes its path as a pattern for everything that follows:
// resolving, renaming and storing in a list. The small tree exists to give patterns something to
// match, so its nodes cook to nothing. Reference and list are declared after the root and are
// therefore destroyed before the nodes they may have resolved to.
class RefNode : public OP_Node {
public:
    using OP_Node::OP_Node;
    int getDataKind() const override { return 5; }
    int cookMe(OP_Context &) override { return 0; }
};

class RefNet : public OP_Network {
public:
    using OP_Network::OP_Network;
};

OP_OperatorTable *refTable()
{
    static OP_OperatorTable *t = [] {
        static PRM_Name value("value", "Value"), tr("t", "Translate");
        static PRM_Template tmpl[] = {
            PRM_Template(PRM_TYPE_FLOAT, 1, &value),
            PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &tr),
            PRM_Template()};
        auto *tab = new OP_OperatorTable("FuzzRef", "fuzzref");
        tab->addOperator(new OP_OperatorType(
            "const", "Constant",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new RefNode(n, name, type); },
            tmpl, 0, 0));
        tab->addOperator(new OP_OperatorType(
            "subnet", "Subnet",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new RefNet(n, name, type, refTable()); },
            nullptr, 0, 4));
        return tab;
    }();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte is read as the form flag, so an empty input has to be turned away.
    if (size < 1 || size > 4096)
        return 0;
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    const int binary = data[0] & 1;
    std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    {
        auto root = std::make_unique<OP_RootNetwork>("fuzz", 1.0f);
        root->setOperatorTable(refTable());
        OPsetRootNetwork(root.get());
        OP_Network *obj =
            static_cast<OP_Network *>(root->createNode("subnet", "obj"));
        OP_Node *a = obj->createNode("const", "a");
        OP_Node *chop = obj->createNode("const", "chop1");
        OP_Network *s =
            static_cast<OP_Network *>(obj->createNode("subnet", "s"));
        s->createNode("const", "in");
        // Gives each of the three components of t a channel, so patterns can meet parameters with
        // channels and, on value, without.
        for (int i = 0; i < 3; i++)
            a->getParmList()->getParmPtr(1)->addChannel(i, nullptr);

        std::istringstream is(bytes);
        OP_ParmRef ref;
        ref.load(is, binary);
        const char *path = nullptr;
        int kind = ref.getKind(&path);
        // Copied before set() is called on the same reference, because path may point into storage
        // that the call replaces. A null path becomes an empty pattern.
        std::string pattern = path ? path : "";
        ref.set(OP_PARMREF_PATH, pattern.c_str());
        ref.update(chop);
        // The second update runs on a reference that has already been resolved, which the first
        // cannot cover.
        ref.update(chop);
        // Touches every resolved name so that a stale entry shows up under a memory checker.
        for (int i = 0; i < ref.getEntryCount(); i++)
            (void)ref.getEntry(i)->name.size();

        // The first component renamed, as a node rename would.
        size_t slash = pattern.find('/', 1);
        // The search began at 1 to pass over a leading slash: "/obj/a" gives the prefix "/obj",
        // and "s/in" gives "s". A pattern with no further slash skips the rename.
        if (slash != std::string::npos) {
            CH_RenameReport report;
            ref.renamePrefix("renamed", pattern.substr(0, slash).c_str(),
                             report);
        }

        OP_ParmRefList list;
        // The cast keeps the byte within 0 to 255, where a plain char could be negative. A byte of
        // 7 with kind 2 gives index 9.
        int index = (int)(bytes.size() > 2 ? (uint8_t)bytes[1] : 0) + kind;
        // Targets are resolved and read only if the list accepted the index.
        if (list.set(index, OP_PARMREF_PATH, pattern.c_str())) {
            list.resolveTargets(index, chop);
            for (int k = 0; k < list.getTargetCount(index); k++)
                (void)list.getTarget(index, k);
        }
        OPsetRootNetwork(nullptr);
    }
    CH_Manager::clearCurrent();
    UTgetErrorManager()->clearErrors();
    return 0;
}
