// A synth's QEL-defined surface operator types from fuzzed texts: the input
// is cut at its first two 0xff bytes into the index "qel/QELsop", the
// dialog script "t.ds" and the program "t.qel" of a synth archive, which
// is mounted; the types are installed as the player installs a synth's
// (as synth content), one node of each (at most eight) is made on a box
// and cooked at two times; then the types are dropped as a synth without
// them drops them, and the nodes cook once more and are deleted. Every input must end in types or none and in
// cooks that end, never a crash, a hang, an overrun or a huge allocation;
// the types go again with the next input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzProject.h"
#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "gu/GU_Detail.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/OP_Context.h"
#include "op/OP_OperatorType.h"
#include "qel/QEL_Types.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_QelScript.h"
#include "sop/SOP_Table.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

namespace {

FuzzSession *theSession = nullptr;
std::string theArchive;

void quiet(const char *) {}

// The part of the input between the n-th and the next 0xff byte.
std::string part(const uint8_t *data, size_t size, int n)
{
    size_t begin = 0;
    for (int k = 0; k < n; k++) {
        while (begin < size && data[begin] != 0xff)
            begin++;
        if (begin < size)
            begin++;
    }
    size_t end = begin;
    while (end < size && (n == 2 || data[end] != 0xff))
        end++;
    return std::string(reinterpret_cast<const char *>(data) + begin, end - begin);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    UTsetEnv("KELVO_QEL_PATH", "/nonexistent-kelvo-path");
    theSession = new FuzzSession();
    const char *dir = UTgetTempDirectory();
    theArchive = std::string(dir ? dir : "/tmp") + "/sop_qel_type.kvs";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    FuzzSession &s = *theSession;
    QELsetErrorHandler(quiet);
    QELsetWarningHandler(quiet);
    {
        VFS_Archive writer;
        const std::string texts[3] = {part(data, size, 0), part(data, size, 1),
                                      part(data, size, 2)};
        const char *names[3] = {"qel/QELsop", "t.ds", "t.qel"};
        for (int i = 0; i < 3; i++)
            writer.addEntry(names[i], VFS_TYPE_DATA, texts[i].data(), int(texts[i].size()));
        UT_String messages;
        if (writer.write(theArchive.c_str(), &messages) != 0)
            return 0;
    }
    vfsGetArchive(0)->clearAux();
    if (vfsGetArchive(1)->mountAux(theArchive.c_str()) != 0)
        return 0;
    OP_OperatorTable *table = SOPgetOperatorTable();
    {
        CMD_Manager *cmd = s.director->getCommandManager();
        CMD_ContentScope content(*cmd, true);
        SOPinstallQELOperators(table);
    }

    OP_Network *objects = s.director->getManager(OP_MANAGER_OBJECTS);
    auto *geo = objects ? dynamic_cast<OP_Network *>(objects->createNode("geo", "geo1")) : nullptr;
    if (geo) {
        SOP_Node *box = dynamic_cast<SOP_Node *>(geo->createNode("box", "box1"));
        UT_PtrArray types;
        table->getTypes(types);
        std::vector<SOP_Node *> nodes;
        for (unsigned i = 0; i < types.count() && nodes.size() < 8; i++) {
            auto *type = static_cast<OP_OperatorType *>(types[i]);
            if (!type->isScripted())
                continue;
            auto *node = dynamic_cast<SOP_Node *>(geo->createNode(type->getName().buffer()));
            if (!node)
                continue;
            nodes.push_back(node);
            if (box && type->getMaxInputs() > 0)
                node->setInput(0, box);
            for (float t : {0.0f, 0.5f}) {
                OP_Context ctx(t);
                node->getCookedGeo(ctx);
            }
        }
        // The next synth defines none: the types leave the table but live
        // on in their nodes, which still cook and then go.
        vfsGetArchive(0)->clearAux();
        SOPinstallQELOperators(table);
        for (SOP_Node *node : nodes) {
            node->opChanged(OP_PARM_CHANGED, 0);
            OP_Context ctx(1.0f);
            node->getCookedGeo(ctx);
        }
        objects->destroyAllChildren();
    }
    vfsGetArchive(0)->clearAux();
    SOPinstallQELOperators(table);
    if (SOPcountLiveQelTypes() != 0)
        std::abort();
    s.clearErrors();
    return 0;
}
