// A project archive in, loaded into a fresh director whose objects manager
// makes the object types, then every object cooked at two times (object
// flags, parameters, parent links, look-at and path references).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "obj/OBJ_Node.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Director.h"
#include "util/UT_ErrorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Start-up wiring, once per run.
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    auto director = std::make_unique<OP_Director>("director");
    OPsetRootNetwork(director.get());
    OPsetRootNode(director.get());
    OPsetRootManager(director->getCommandManager());
    std::istringstream in(std::string((const char *)data, size));
    director->load(in, size > 0 && (data[0] & 1), 0, nullptr, 0);
    OP_Node *obj = director->findChild("obj");
    for (float t : {0.0f, 0.5f}) {
        OP_Context ctx(t);
        for (int i = 0; obj && i < obj->nChildren() && i < 64; i++)
            if (OBJ_Node *o = dynamic_cast<OBJ_Node *>(obj->getChild(i)))
                o->getInverseWorldTransform(ctx);
    }
    OPsetRootNetwork(nullptr);
    director.reset();
    OPsetRootNode(nullptr);
    OPsetRootManager(nullptr);
    CH_Manager::clearCurrent();
    UTgetErrorManager()->clearErrors();
    return 0;
}
