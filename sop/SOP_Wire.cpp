/*
 * Turns the edges of the input's faces into wires, choosing between two paths on each cook. The
 * full path copies the input, lets GQ_Detail append the wire geometry, then marks and optionally
 * deletes the polygons that were there before. The fast path never copies the input: it reads its
 * vertices and leaves only tubes in the output. The two paths share myTopologyKey, which tells the
 * fast path whether the output still holds tubes it can move, so every exit that leaves the output
 * in another state sets it to -1.
 */
#include "sop/SOP_Wire.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimTube.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <cmath>

PRM_Template *SOPgetWireTemplates()
{
    static PRM_Name radiusName("radius", "Wire Radius");
    static PRM_Name cornersName("corners", "Round Corners");
    static PRM_Name capsName("caps", "End Caps");
    static PRM_Name removeName("remove", "Remove Polygons");
    static PRM_Name fastName("fast", "Fast Wire");
    // The empty template at the end closes the list, since the function returns no count.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_FLOAT, 1, &radiusName, PRMpointOneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &cornersName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &capsName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &removeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &fastName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Wire::~SOP_Wire() {}

void SOP_Wire::cookFast(OP_Context &ctx)
{
    GU_Detail *in = inputGeo(0, ctx);
    if (!in) {
        UTaddError("OP", 1);
        return;
    }
    // An input of 8 points and 6 faces gives key 14. The stored -1 can never equal a sum of two
    // counts, so it always forces a rebuild.
    const long long key = (long long)in->numPoints() + (long long)in->numPrimitives();
    const bool rebuild = key != myTopologyKey;
    const float r = evalFloat("radius", 0, ctx.time);
    // A rebuild leaves the walk below only by finishing or by an interrupt, and both call
    // destroyStashed.
    if (rebuild)
        gdp->stashAll();
    GU_TubeParms parms;
    parms.interrupt = ctx.interrupt;
    parms.detail = gdp;
    GU_CapParms caps;
    unsigned next = 0;
    // One tube per segment of every face; a closed face's closing segment
    // is not among them.
    for (unsigned i = 0; i < in->numPrimitives(); i++) {
        const GEO_Primitive *prim = in->primitive(i);
        // Skipped primitives must not advance next, since no tube was built for them.
        if (!(prim->getTypeId() & (GEOPRIMPOLY | GEOPRIMCURVES)))
            continue;
        // A face of 4 vertices gives 3 tubes (1-0, 2-1, 3-2); a face of one vertex gives none.
        for (int v = 1; v < prim->getVertexCount(); v++) {
            // Millions of edges are stopped by the frame's budget; the
            // next cook builds the tubes again.
            if (ctx.interrupt && ctx.interrupt->opInterrupt()) {
                if (rebuild)
                    gdp->destroyStashed();
                myTopologyKey = -1;
                return;
            }
            parms.setEndPoints(prim->getVertex(unsigned(v)).getPos(),
                               prim->getVertex(unsigned(v - 1)).getPos(), r);
            if (rebuild) {
                GU_PrimTube::build(parms, caps, GEOPRIMTUBE);
                continue;
            }
            // Tubes are matched to segments by order alone, so this walk must visit segments just
            // as the rebuild did. With 4-vertex faces only, the third face starts at tube 6.
            auto *tube = next < gdp->numPrimitives()
                             ? dynamic_cast<GEO_TransformPrim *>(gdp->primitive(next))
                             : nullptr;
            if (!tube) {
                myTopologyKey = -1;
                return;
            }
            // The radius is part of this transform, so a new radius needs no rebuild.
            tube->setTransform4(parms.transform);
            next++;
        }
    }
    if (rebuild)
        gdp->destroyStashed();
    else
        gdp->markCachesDirty(3);
    // Stored only after a complete walk.
    myTopologyKey = key;
}

int SOP_Wire::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    if (evalInt("fast", 0, 0.0f)) {
        cookFast(ctx);
        // cookFast has several early returns and unlocks nothing itself; this call covers them
        // all.
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The copy below replaces the fast path's tubes, so the next fast cook must build them again.
    myTopologyKey = -1;
    const float t = ctx.time;
    duplicateInput(0, ctx);
    GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t, true);
    const float r = std::fabs(evalFloat("radius", 0, t));
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // The primitives the wires stand for, by their numbers before the
        // wires are appended.
        const unsigned count = gdp->numPrimitives();
        {
            GQ_Detail gq(gdp, group, 1e-6f, ctx.interrupt);
            gq.makeWireframe(r, evalInt("corners", 0, 0.0f), evalInt("caps", 0, 0.0f));
        }
        GB_PrimitiveGroupList &groups = gdp->primitiveGroups();
        // Found by name: the group stays in the output for the user.
        GB_PrimitiveGroup *usedPolys = groups.find("__zorbusedpolys__");
        if (!usedPolys)
            usedPolys = groups.newGroup("__zorbusedpolys__", 1);
        // The input may bring a group of that name with members of its
        // own: only what this cook marks is removed.
        GB_PrimitiveGroup *marked = groups.newWorkingGroup("__zorbusedpolys__", 1);
        for (unsigned i = 0; i < count && usedPolys && marked; i++) {
            GEO_Primitive *prim = gdp->primitive(i);
            // Without a group, every primitive below count is considered.
            if (group && !group->contains(prim))
                continue;
            const unsigned type = prim->getTypeId();
            if (type == GEOPRIMPOLY ||
                (type == GEOPRIMPART &&
                 !(static_cast<GEO_PrimPart *>(prim)->getRenderAttribs().type & 4))) {
                usedPolys->add(prim);
                marked->add(prim);
            }
        }
        // The group stays in the output, emptied or not.
        if (marked && evalInt("remove", 0, 0.0f))
            gdp->deletePrimitives(*marked, 1);
        // Released only after the deletion that reads it, and also when nothing is removed.
        groups.destroyGroup(marked);
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
