// A project archive in, loaded into a fresh director whose "comp" manager
// makes the COP types (their "cop" and "bcop" entries read), then every COP
// of every COP network cooked for a small image, a band and a material.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "cop/COP_Node.h"
#include "fuzz/FuzzProject.h"
#include "op/OP_Director.h"

namespace {

void cookAll(OP_Node *net)
{
    for (int i = 0; net && i < net->nChildren() && i < 16; i++) {
        OP_Node *child = net->getChild(i);
        COP_Node *cop = COPcast(child);
        if (!cop) {
            cookAll(child);
            continue;
        }
        OP_Context full(0.0f);
        full.type = OP_DATA_IMAGE;
        full.xres = 24;
        full.yres = 16;
        cop->cook(full);
        OP_Context band(full);
        band.yres = 6;
        COPsetBand(band, 5, 5);
        cop->cook(band);
        cop->isMaterial();
        cop->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Start-up wiring, once per run.
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    FuzzProject project;
    OP_Director *director = project.director.get();
    std::istringstream in(std::string((const char *)data, size));
    director->load(in, size > 0 && (data[0] & 1), 0, nullptr, 0);
    cookAll(director->findChild("comp"));
    return 0;
}
