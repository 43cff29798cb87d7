// A project archive in, loaded into a fresh director (objects manager with
// a tiny family of constants and adders), then cooked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OPsetFamilyInstaller(OP_MANAGER_OBJECTS, install);
    auto director = std::make_unique<OP_Director>("director");
    OPsetRootNetwork(director.get());
    // Project scripts are bounded by the synth budget; a small one keeps
    // looping inputs from taking the run's time.
    director->getCommandManager()->setBudget(CMD_SYNTH, {20000, 0.5});
    std::istringstream in(std::string((const char *)data, size));
    director->load(in, size > 0 && (data[0] & 1), 0, nullptr, 0);
    OP_Node *obj = director->findChild("obj");
    OP_Context ctx(0.0f);
    for (int i = 0; obj && i < obj->nChildren() && i < 64; i++)
        obj->getChild(i)->cook(ctx);
    OPsetRootNetwork(nullptr);
    director.reset();
    CH_Manager::clearCurrent();
    UTgetErrorManager()->clearErrors();
    return 0;
}
