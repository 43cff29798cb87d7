/*
 * Stitches polygons along their boundaries in a copy of the first input. cookGeometry resolves two
 * optional patterns, the polygons to stitch and the points to treat as corners, then builds a
 * GQ_Detail over the chosen polygons and runs its stitch with the tolerance and corner settings.
 * An empty polygon pattern selects every polygon of the output through a temporary group. A
 * pattern that does not resolve raises an error and leaves the copy unstitched.
 */
#include "sop/SOP_Polystitch.h"

#include "geo/GB_Group.h"
#include "geo/GEO_Primitive.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

PRM_Template *SOPgetPolystitchTemplates()
{
    static PRM_Name stitchName("stitch", "Polygons to stitch");
    static PRM_Name cornersName("corners", "Corner points");
    static PRM_Name tolName("tol3d", "Max dist to stitch");
    static PRM_Name consolidateName("consolidate", "Consolidate Points");
    static PRM_Name findcornerName("findcorner", "Automatically Find Corners");
    static PRM_Name angleName("angle", "Corner Angle");
    // Tolerance in the units of the geometry, and the corner angle on the 0 to 180 scale of its
    // range.
    static PRM_Default tol(0.002f), angle(45);
    static PRM_Range angleRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 180);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &stitchName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &cornersName, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_FLOAT, 1, &tolName, &tol, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, &consolidateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &findcornerName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &angleName, &angle, nullptr, &angleRange),
        PRM_Template()};
    return t;
}

SOP_Polystitch::~SOP_Polystitch() {}

int SOP_Polystitch::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() <= UT_SEVERITY_ERROR) {
        UT_String stitchText, cornersText;
        evalString(stitchText, "stitch", 0, t);
        evalString(cornersText, "corners", 0, t);
        // Stitching needs both a group and ok: polys stays null when no group could be made, and
        // ok turns false when either pattern fails, even if the other one resolved.
        GB_PrimitiveGroup *polys = nullptr;
        bool ok = true;
        if (stitchText.buffer() && *stitchText.buffer()) {
            polys = parsePrimitiveGroupsCopy(stitchText.buffer(), nullptr, 1, 1);
            if (!polys) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, stitchText.buffer());
                ok = false;
            }
        } else {
            // Every polygon of the output; curves and other primitives stay
            // as they are.
            polys = static_cast<GB_PrimitiveGroup *>(
                getGroupParser().createTempPrimGroup(gdp, "adhoc"));
            // The test of polys covers a temporary group that could not be created; the loop then
            // does nothing and stitching is skipped.
            for (unsigned i = 0; polys && i < gdp->numPrimitives(); i++)
                if (gdp->primitive(i)->getTypeId() == GEOPRIMPOLY)
                    polys->add(gdp->primitive(i));
        }
        // Stays null when no corner pattern is given, and stitch receives it that way.
        const GB_PointGroup *corners = nullptr;
        if (ok && cornersText.buffer() && *cornersText.buffer()) {
            corners = parsePointGroups(cornersText.buffer(), nullptr, 1, 1);
            if (!corners) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, cornersText.buffer());
                ok = false;
            }
        }
        if (ok && polys) {
            UT_Interrupt *intr = ctx.interrupt;
            if (!intr || intr->opStart("Stitching Polygons")) {
                // gq works directly on gdp and lives only inside this block, so it is gone before
                // the inputs are unlocked.
                GQ_Detail gq(gdp, polys, -1.0f, ctx.interrupt);
                GQ_StitchParms parms;
                parms.cornerPoints = corners;
                parms.tolerance = evalFloat("tol3d", 0, t);
                // Always on; no parameter of the node controls it.
                parms.snapPoints = 1;
                parms.consolidate = evalInt("consolidate", 0, 0.0f);
                parms.findCorners = evalInt("findcorner", 0, 0.0f);
                parms.cornerAngle = evalFloat("angle", 0, t);
                gq.stitch(parms);
            }
            if (intr)
                intr->opEnd();
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
