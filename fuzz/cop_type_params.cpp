// A chain of up to four COPs of types the input picks from the "Cop" table,
// each wired to earlier ones, with parameters set from the input (numbers
// of every size and sign, NaN and infinity included, menu indices, short
// texts as expressions or file names), then each cooked at synth trust for
// a full image of a size the input picks, a band of it and a second frame.
// Every type the table registers is reached without a seed project.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzProject.h"
#include "io/VFS_Open.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "util/UT_String.h"

namespace {

FuzzSession *theSession = nullptr;
std::ostringstream theSink;
std::vector<std::string> theTypes;

// Parameters of a node set from the input: a control byte per parameter
// (low bit 0 leaves it as it is), then a value per component.
void setParameters(OP_Node *node, FuzzReader &in)
{
    PRM_ParmList *list = node->getParmList();
    const int n = list ? list->getEntries() : 0;
    for (int i = 0; i < n && i < 48 && in.size; i++) {
        const uint8_t control = in.byte();
        if (!(control & 1))
            continue;
        PRM_Template *t = list->getParmPtr(i)->getTemplate();
        const unsigned kind = t->getType() & PRM_TYPE_CLASS_MASK;
        const int size = t->getVectorSize() < 1 ? 1 : t->getVectorSize();
        for (int c = 0; c < size && c < 4; c++) {
            if (kind == PRM_TYPE_STRING) {
                UT_String text(in.text(24).c_str());
                node->setString(text, i, c, 0.0f);
            } else if (kind == PRM_TYPE_ORDINAL) {
                node->setInt(i, (int8_t)in.byte(), c, 0.0f);
            } else if (control & 2) {
                node->setFloat(i, in.number(), c, 0.0f);
            } else {
                node->setFloat(i, (float)(int8_t)in.byte() / 16.0f, c, 0.0f);
            }
        }
    }
}

void cook(COP_Node *cop, FuzzReader &in, const VFS_Access &access)
{
    OP_Context full(0.0f);
    full.type = OP_DATA_IMAGE;
    full.xres = (int16_t)(1 + in.byte() % 48);
    full.yres = (int16_t)(1 + in.byte() % 32);
    full.deep = (int16_t)(in.byte() & 1);
    full.access = &access;
    cop->cook(full);
    OP_Context band(full);
    const int below = in.byte() % full.yres;
    const int rows = 1 + in.byte() % (full.yres - below);
    band.yres = (int16_t)rows;
    COPsetBand(band, below, full.yres - below - rows);
    cop->cook(band);
    OP_Context later(full);
    later.setFrame(1 + in.byte() % 40);
    cop->cook(later);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession();
    CMD_Manager *cmd = theSession->director->getCommandManager();
    cmd->setOutputStream(&theSink);
    cmd->setErrorStream(&theSink);
    cmd->setBudget(CMD_SYNTH, {2000, 0.02});
    cmd->setBudget(CMD_TRUSTED, {2000, 0.02});
    cmd->setFrameBudget(0.02);
    UT_PtrArray types;
    OPgetOperatorTable("Cop")->getTypes(types);
    for (unsigned i = 0; i < types.count(); i++)
        theTypes.push_back(
            static_cast<OP_OperatorType *>(types[i])->getName().buffer());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (theTypes.empty())
        return 0;
    FuzzReader in{{data, size}};
    OP_Director *director = theSession->director.get();
    OP_Network *mgr = director->getManager(OP_MANAGER_COMP);
    auto *comp = dynamic_cast<OP_Network *>(mgr->createNode("comp", "img1"));
    const VFS_Access access = VFS_Access::synth();
    std::vector<OP_Node *> nodes;
    const int count = 1 + in.byte() % 4;
    for (int k = 0; comp && k < count; k++) {
        const std::string &type = theTypes[in.byte() % theTypes.size()];
        OP_Node *node = comp->createNode(type.c_str());
        if (!node)
            continue;
        for (int i = 0; i < 4 && !nodes.empty(); i++) {
            const uint8_t pick = in.byte();
            if (pick & 0x80)
                node->setInput(i, nodes[pick % nodes.size()]);
        }
        setParameters(node, in);
        nodes.push_back(node);
    }
    director->getCommandManager()->startFrame();
    for (OP_Node *node : nodes)
        if (COP_Node *cop = COPcast(node))
            cook(cop, in, access);
    theSession->clear();
    theSink.str(std::string());
    return 0;
}
