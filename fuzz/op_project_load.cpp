// A project archive in, loaded into a fresh director (objects manager with
// a tiny family of constants and adders), then cooked, then trusted
// console lines run (among them every alias the project defined); the
// process environment must stay as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

class FuzzNode : public OP_Node {
public:
    using OP_Node::OP_Node;
    int getDataKind() const override { return OP_DATA_GEOMETRY; }
    int cookMe(OP_Context &ctx) override
    {
        if (lockInputs(ctx) >= UT_SEVERITY_ERROR)
            return UT_SEVERITY_ERROR;
        evalFloat(0, 0, ctx.time);
        unlockInputs();
        return 0;
    }
};

OP_Node *make(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new FuzzNode(net, name, type);
}

PRM_Template *templates()
{
    static PRM_Name value("value", "Value");
    static PRM_Name label("label", "Label");
    static PRM_Template t[] = {PRM_Template(PRM_TYPE_FLOAT, 1, &value),
                               PRM_Template(PRM_TYPE_STRING, 1, &label),
                               PRM_Template()};
    return t;
}

void install(OP_OperatorTable *table)
{
    table->addOperator(new OP_OperatorType("const", "Constant", make,
                                           templates(), 0, 0));
    table->addOperator(new OP_OperatorType("add", "Add", make, templates(), 1,
                                           4));
    table->setDefaultOperator("const");
}

void ignoreQuit(void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Start-up wiring, once per run.
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    OPsetFamilyInstaller(OP_MANAGER_OBJECTS, install);
    auto director = std::make_unique<OP_Director>("director");
    OPsetRootNetwork(director.get());
    // Project scripts are bounded by the synth budget; a small one keeps
    // looping inputs from taking the run's time.
    CMD_Manager *mgr = director->getCommandManager();
    std::ostringstream sink;
    mgr->setOutputStream(&sink);
    mgr->setErrorStream(&sink);
    mgr->setQuitCallback(ignoreQuit, nullptr);
    mgr->setSynthScratchDir("/nonexistent/kv-fuzz");
    mgr->setBudget(CMD_SYNTH, {20000, 0.5});
    mgr->setBudget(CMD_TRUSTED, {20000, 0.5});
    mgr->setFrameBudget(0.05);
    std::istringstream in(std::string((const char *)data, size));
    director->load(in, size > 0 && (data[0] & 1), 0, nullptr, 0);
    OP_Node *obj = director->findChild("obj");
    OP_Context ctx(0.0f);
    // A cook may delete nodes: each is looked up again.
    std::vector<int> ids;
    for (int i = 0; obj && i < obj->nChildren() && i < 64; i++)
        ids.push_back(obj->getChild(i)->getUniqueId());
    director->setTime(0.0f);
    for (int id : ids)
        if (OP_Node *n = OP_Node::lookupNode(id))
            n->cook(ctx);
    // The console after the load: trusted lines, among them every alias
    // the project defined. What the project made runs as synth content, so
    // the process environment never changes.
    {
        CMD_TrustScope console(*mgr, CMD_TRUSTED);
        std::vector<CMD_Alias *> aliases;
        mgr->getAliases().entries(aliases);
        std::vector<std::string> lines = {"oprecook",
                                          "echo `ch(\"/obj/geo1/value\")`"};
        for (size_t i = 0; i < aliases.size() && i < 8; ++i)
            lines.push_back(aliases[i]->name);
        for (const std::string &line : lines)
            mgr->execute(line.c_str());
    }
    if (std::getenv("KV_FUZZ_CANARY"))
        __builtin_trap();
    OPsetRootNetwork(nullptr);
    director.reset();
    CH_Manager::clearCurrent();
    UTgetErrorManager()->clearErrors();
    return 0;
}
