// Drives the add operator's polygons as a synth's parameters would: six
// pattern strings of arbitrary text (words, ranges, steps, complements,
// quotes, junk) over a grid of a fuzzed size, then the group modes with a
// fuzzed pattern, mode and N. Checks that the cook ends and that every
// vertex of the output refers to a point of the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzBytes.h"
#include "FuzzProject.h"
#include "app/AP_Install.h"
#include "gu/GU_Detail.h"
#include "op/OP_Context.h"
#include "sop/SOP_Node.h"
#include "util/UT_String.h"

namespace {

FuzzSession *theSession = nullptr;

void checkDetail(const GU_Detail &d)
{
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        for (int k = 0; k < p->getVertexCount(); k++) {
            const GEO_Point *pt = p->getVertex(unsigned(k)).getPt();
            if (!pt || pt->getNum() < 0 || unsigned(pt->getNum()) >= d.numPoints() ||
                d.point(unsigned(pt->getNum())) != pt)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSession &s = *theSession;
    OP_Network *objects = s.director->getManager(OP_MANAGER_OBJECTS);
    auto *geo = objects ? dynamic_cast<OP_Network *>(objects->createNode("geo", "geo1")) : nullptr;
    if (!geo)
        return 0;
    FuzzReader in{{data, size}};
    auto *grid = dynamic_cast<SOP_Node *>(geo->createNode("grid", "grid1"));
    auto *add = dynamic_cast<SOP_Node *>(geo->createNode("add", "add1"));
    if (grid && add) {
        grid->setInt("rows", 1 + in.byte() % 24, 0, 0);
        grid->setInt("cols", 1 + in.byte() % 24, 0, 0);
        grid->setInt("type", in.byte() % 2 ? 0 : 1, 0, 0);
        if (in.byte() & 1)
            add->setInput(0, grid);
        const uint8_t flags = in.byte();
        add->setInt("keep", flags & 1, 0, 0);
        add->setInt("remove", (flags >> 1) & 1, 0, 0);
        add->setInt("switcher", (flags >> 2) & 1, 0, 0);
        add->setInt("closedall", (flags >> 3) & 1, 0, 0);
        for (int i = 0; i < 6; i++) {
            const std::string n = std::to_string(i);
            add->setInt(("usept" + n).c_str(), (flags >> (i % 4 + 4)) & 1, 0, 0);
            add->setString(UT_String(in.text(64).c_str()), ("prim" + n).c_str(), 0, 0);
            add->setInt(("closed" + n).c_str(), in.byte() & 1, 0, 0);
        }
        add->setString(UT_String(in.text(32).c_str()), "group", 0, 0);
        add->setInt("add", in.byte() % 5, 0, 0);
        add->setInt("inc", in.integer(), 0, 0);
        OP_Context ctx(0.0f);
        if (GU_Detail *d = add->getCookedGeo(ctx))
            checkDetail(*d);
    }
    objects->destroyAllChildren();
    s.clearErrors();
    return 0;
}
