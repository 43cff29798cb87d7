/*
 * Replaces the faces of a copied input with resampled polygons, limited by segment length, by
 * segment count or by both. The cook reads and checks the parameters, then walks a fixed list of
 * the primitives, converting faces that are not polygons first. Sources and intermediate polygons
 * are collected in a temporary group and deleted together after the walk. With both limits
 * switched off the copy passes through unchanged.
 */
#include "sop/SOP_Resample.h"

#include <cmath>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_Primitive.h"
#include "gu/poly/GU_Resample.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// The "measure" menu's entries.
enum SOP_ResampleMeasure { SOP_RESAMPLE_ARC = 0, SOP_RESAMPLE_CHORD = 1 };

// The primitives deleted at the end of the cook.
const char *const theResampleGroupName = "__sop_resample__";

} // namespace

PRM_Template *SOPgetResampleTemplates()
{
    // Referred to by index in the templates below, so the order of the entries must not change
    // without them.
    static PRM_Name names[] = {
        PRM_Name("lod", "Level of Detail"),
        PRM_Name("edge", "Resample by polygon edge"),
        PRM_Name("method", "Method"),
        PRM_Name("measure", "Measure"),
        PRM_Name("dolength", "Maximum Segment Length"),
        PRM_Name("length", "Length"),
        PRM_Name("dosegs", "Maximum Segments"),
        PRM_Name("segs", "Segments"),
        PRM_Name("last", "Maintain Last Vertex"),
    };
    // The cook passes the chosen index straight on as parms.method, so the order of these entries
    // carries meaning.
    static PRM_Name methodItems[] = {
        PRM_Name("dist", "Even Length Segments"), PRM_Name("x", "Even X Segments"),
        PRM_Name("y", "Even Y Segments"), PRM_Name("z", "Even Z Segments"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Name measureItems[] = {PRM_Name("arc", "Along Arc"),
                                      PRM_Name("chord", "Along Chord"), PRM_Name()};
    static PRM_ChoiceList measureMenu(PRM_CHOICELIST_SINGLE, measureItems);
    static PRM_Default empty(0, "");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[0], PRMoneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[1], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[2], PRMzeroDefaults, &methodMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[3], PRMzeroDefaults, &measureMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[4], PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[5], PRMpointOneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[6], PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &names[7], PRMtenDefaults, nullptr, &PRMrange8),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Resample::~SOP_Resample() {}

int
SOP_Resample::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    const int doLength = evalInt("dolength", 0, 0.0f);
    const int doSegs = evalInt("dosegs", 0, 0.0f);
    if (doLength || doSegs) {
        GU_ConvertParms conv;
        conv.interrupt = ctx.interrupt;
        conv.lodU.lod = conv.lodV.lod = evalFloat("lod", 0, t);
        GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t, true);
        float length = evalFloat("length", 0, t);
        const int alongArc = evalInt("measure", 0, 0.0f) == SOP_RESAMPLE_ARC;
        // The segment count applies along the arc; measured along the chord, or with the toggle
        // off, it is -1, meaning no count.
        const int segments = doSegs && alongArc ? evalInt("segs", 0, t) : -1;
        const int byEdge = evalInt("edge", 0, 0.0f);
        // Edge resampling without a length limit is told so by -1. This comes before the finite
        // check, so an unusable value in the switched-off field raises no error in that case.
        if (byEdge && !doLength)
            length = -1;
        // Written as a negated comparison so that a value that is not a number fails as well as
        // zero and negatives.
        if (!std::isfinite(conv.lodU.lod) || !(conv.lodU.lod > 0))
            UTaddError("SOP", SOP_ERR_TEXT, "The level of detail must be a positive number.");
        if (!std::isfinite(length))
            UTaddError("SOP", SOP_ERR_TEXT, "The length must be a finite number.");
        // Takes over the errors just raised before the severity is tested; otherwise bad
        // parameters would not stop the resampling.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            GU_ResampleParms parms;
            parms.chord = !alongArc;
            parms.method = evalInt("method", 0, 0.0f);
            parms.segments = segments;
            // The toggle counts when the length limit works without a segment count; in the other
            // cases the last vertex is kept.
            parms.keepLast = doLength && segments == -1 ? evalInt("last", 0, 0.0f) : 1;
            parms.length = length;
            GB_PrimitiveGroup *doomed = gdp->primitiveGroups().newGroup(theResampleGroupName, 1);
            GU_Poll intr(ctx.interrupt);
            int refusals = 0;
            if (doomed && intr.opStart("Resampling Primitives")) {
                const unsigned count = gdp->numPrimitives();
                // Converting and resampling add primitives to the same detail, so the loop walks a
                // list taken beforehand and does not resample its own results.
                std::vector<GEO_Primitive *> prims;
                for (unsigned i = 0; i < count; i++)
                    prims.push_back(gdp->primitive(i));
                for (GEO_Primitive *prim : prims) {
                    // An interrupt ends the walk but not the cook: faces already replaced are
                    // still deleted below, and the rest stay as they came in.
                    if (intr.opInterrupt())
                        break;
                    if (group && !group->contains(prim))
                        continue;
                    // Only faces are resampled; a sphere, a mesh or a
                    // surface passes through as it came in.
                    if (!dynamic_cast<GEO_Face *>(prim))
                        continue;
                    // Stays null when a conversion gives no polygon, and the resampling is then
                    // skipped.
                    GEO_PrimPoly *poly = nullptr;
                    const bool converted = prim->getTypeId() != GEOPRIMPOLY;
                    if (!converted) {
                        poly = static_cast<GEO_PrimPoly *>(prim);
                    } else if (GU_Primitive *g = GUprimitive(prim)) {
                        GEO_Primitive *made = g->convertNew(conv);
                        if (made && made->getTypeId() == GEOPRIMPOLY)
                            poly = static_cast<GEO_PrimPoly *>(made);
                    }
                    bool refused = false;
                    if (poly) {
                        // A copy for each polygon, because the length may be set from that
                        // polygon's own measure: a measure of 12 with 4 segments gives 3. Writing
                        // it to parms would carry it over to the next one.
                        GU_ResampleParms use = parms;
                        if (!byEdge && !doLength)
                            use.length = parms.measure(*poly) / float(segments);
                        if (byEdge)
                            use.resampleEdges(*poly, doomed, &refused);
                        else
                            use.resample(*poly, doomed, &refused);
                    }
                    // The polygon goes, and so does a converted primitive,
                    // also when its conversion gave no polygon or the
                    // resampling nothing; only a result past the point
                    // bound leaves the source as it was.
                    if (poly)
                        doomed->add(poly);
                    // A refused polygon that was in the input is taken off the list again and
                    // survives. For a converted face the intermediate polygon stays on the list,
                    // while the source is not added, so the source survives instead.
                    if (refused) {
                        refusals++;
                        if (!converted)
                            doomed->remove(poly);
                    } else if (converted) {
                        doomed->add(prim);
                    }
                }
            }
            intr.opEnd();
            if (refusals)
                UTaddWarning("SOP", SOP_ERR_TEXT,
                             (std::to_string(refusals) +
                              " primitive(s) would resample to more points than the bound "
                              "allows and were kept as they were.")
                                 .c_str());
            // The deletion waits until here so that the pointers in prims stay valid during the
            // walk. The group goes last, since it names what to delete and must not reach the
            // output.
            if (doomed) {
                gdp->deletePrimitives(*doomed, 1);
                gdp->primitiveGroups().destroyGroup(doomed);
            }
        }
    }
    // Bad parameters skip the block above rather than return, so they also pass through here and
    // release the inputs.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
