// Drives the point and primitive operators as a synth's parameters would:
// a grid of a fuzzed size and primitive type (polygons, mesh, NURBS,
// Bezier) edited by a point operator (attribute modes, group text,
// positions and weights of any float, NaN and infinities included) and a
// primitive operator (transform orders and values, template modes with a
// second grid as template, group texts that may name trim profiles,
// closure, clamping, vertex order and offsets of any integer). Checks that
// the cooks end and that every vertex of the outputs refers to a point of
// its detail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

const char *const theModes[] = {"doclr",    "doalpha",   "donml",     "douvw",
                                "domass",   "dotension", "dospringk", "dovel",
                                "doup",     "dopscale",  "doinstance", "doradius",
                                "doscale",  "doradialf", "donormalf", "doedgef",
                                "dodirf"};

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
    auto *tpl = dynamic_cast<SOP_Node *>(geo->createNode("grid", "grid2"));
    auto *point = dynamic_cast<SOP_Node *>(geo->createNode("point", "point1"));
    auto *prim = dynamic_cast<SOP_Node *>(geo->createNode("primitive", "prim1"));
    if (grid && tpl && point && prim) {
        grid->setInt("rows", 1 + in.byte() % 12, 0, 0);
        grid->setInt("cols", 1 + in.byte() % 12, 0, 0);
        grid->setInt("type", in.byte() % 4, 0, 0);
        tpl->setInt("rows", 1 + in.byte() % 4, 0, 0);
        tpl->setInt("cols", 1 + in.byte() % 4, 0, 0);
        point->setInput(0, grid);
        if (in.byte() & 1)
            point->setInput(1, tpl);
        for (const char *m : theModes)
            point->setInt(m, in.byte() % 4, 0, 0);
        point->setInt("doweight", in.byte() % 3, 0, 0);
        point->setString(UT_String(in.text(24).c_str()), "group", 0, 0);
        point->setString(UT_String(in.text(24).c_str()), "instance", 0, 0);
        for (int k = 0; k < 3; k++)
            point->setFloat("t", in.number(), k, 0);
        point->setFloat("weight", in.number(), 0, 0);

        prim->setInput(0, in.byte() & 1 ? point : grid);
        if (in.byte() & 1)
            prim->setInput(1, tpl);
        const char *menus[] = {"doxform", "dorot",  "xOrd",    "rOrd",   "doclr",
                               "doalpha", "docrease", "dotexture", "pshapeu", "pshapev",
                               "closeu",  "closev", "clampu",  "clampv", "vtxsort",
                               "doweight", "doprender", "prtype"};
        for (const char *m : menus)
            prim->setInt(m, in.byte() % 8, 0, 0);
        prim->setInt("vtxuoff", in.integer(), 0, 0);
        prim->setInt("vtxvoff", in.integer(), 0, 0);
        for (const char *v : {"t", "r", "s", "p"})
            for (int k = 0; k < 3; k++)
                prim->setFloat(v, in.number(), k, 0);
        prim->setString(UT_String(in.text(24).c_str()), "group", 0, 0);
        prim->setString(UT_String(in.text(24).c_str()), "templateGrp", 0, 0);
        prim->setString(UT_String(in.text(24).c_str()), "texture", 0, 0);
        for (float t : {0.0f, 0.5f}) {
            OP_Context ctx(t);
            if (GU_Detail *d = point->getCookedGeo(ctx))
                checkDetail(*d);
            if (GU_Detail *d = prim->getCookedGeo(ctx))
                checkDetail(*d);
        }
    }
    objects->destroyAllChildren();
    s.clearErrors();
    return 0;
}
