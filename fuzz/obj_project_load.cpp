// A project archive in, loaded into a fresh director whose objects manager
// makes the object types, then every object cooked at several times, going
// forward by a jump and back again (object flags, parameters, parent links,
// look-at and path references, blend parents in each mode, instances), with
// the light records updated and the display geometry asked for.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "fuzz/FuzzProject.h"
#include "obj/OBJ_Light.h"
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
    for (float t : {0.0f, 0.5f, 4.0f, 0.25f}) {
        OP_Context ctx(t);
        for (int i = 0; obj && i < obj->nChildren() && i < 64; i++) {
            OBJ_Node *o = dynamic_cast<OBJ_Node *>(obj->getChild(i));
            if (!o)
                continue;
            o->getInverseWorldTransform(ctx);
            o->getDisplayGeometry(t);
            if (OBJ_Ambient *light = dynamic_cast<OBJ_Ambient *>(o))
                light->updateRenderLight(t);
        }
    }
    return 0;
}
