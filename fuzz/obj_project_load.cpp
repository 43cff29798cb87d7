// A project archive in, loaded into a fresh director whose objects manager
// makes the object types, then every object cooked at two times (object
// flags, parameters, parent links, look-at and path references).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "fuzz/FuzzProject.h"
#include "obj/OBJ_Node.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Director.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Start-up wiring, once per run.
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    FuzzProject project;
    OP_Director *director = project.director.get();
    std::istringstream in(std::string((const char *)data, size));
    director->load(in, size > 0 && (data[0] & 1), 0, nullptr, 0);
    OP_Node *obj = director->findChild("obj");
    for (float t : {0.0f, 0.5f}) {
        OP_Context ctx(t);
        for (int i = 0; obj && i < obj->nChildren() && i < 64; i++)
            if (OBJ_Node *o = dynamic_cast<OBJ_Node *>(obj->getChild(i)))
                o->getInverseWorldTransform(ctx);
    }
    return 0;
}
