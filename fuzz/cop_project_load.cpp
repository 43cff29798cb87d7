// A project archive in, loaded into the run's project (the load replaces
// the previous one) whose "comp" manager makes the COP types (their "cop"
// and "bcop" entries read), then every COP of every COP network cooked for
// a small image, a band and a material, then the project cleared.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "fuzz/FuzzProject.h"
#include "op/OP_Director.h"

namespace {

FuzzSession *theSession = nullptr;
std::ostringstream theSink;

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

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession();
    // Project scripts and the expressions of a cook are bounded by small
    // budgets, so that a looping input does not take the run's time.
    CMD_Manager *cmd = theSession->director->getCommandManager();
    cmd->setOutputStream(&theSink);
    cmd->setErrorStream(&theSink);
    cmd->setBudget(CMD_SYNTH, {2000, 0.02});
    cmd->setBudget(CMD_TRUSTED, {2000, 0.02});
    cmd->setFrameBudget(0.02);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OP_Director *director = theSession->director.get();
    std::istringstream in(std::string((const char *)data, size));
    director->load(in, size > 0 && (data[0] & 1), 0, nullptr, 0);
    director->getCommandManager()->startFrame();
    cookAll(director->findChild("comp"));
    theSession->clear();
    theSink.str(std::string());
    return 0;
}
