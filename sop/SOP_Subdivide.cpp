/*
 * Refines the polygons of a group, with optional creases from a second input or from the
 * geometry's own attributes. cookGeometry resolves the groups and parameters, estimates the size
 * of the result and refuses a depth that would exceed the element limit or the memory budget. Only
 * then does subdivide build the quad-edge structure over the output, apply the creases to it and
 * run the passes, since the passes need the creases in place. Both inputs stay locked until this
 * is done, as the crease polygons are read directly from the second input.
 */
#include "sop/SOP_Subdivide.h"

#include <cmath>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// The values are the indices of closeItems, so an entry can be added at the end but not moved.
enum SOP_CrackMode {
    SOP_CRACKS_KEEP = 0,
    SOP_CRACKS_PULL = 1,
    SOP_CRACKS_STITCH = 2
};
static_assert(SOP_CRACKS_STITCH == 2, "menu indices are stored in projects");

// What one output polygon of a subdivision holds at most: the polygon with
// its four vertices, about one point, the quad-edge records of its two
// edges, its face and point records, and the index arrays of the passes
// while they are written out (about 780 bytes measured over a 2.5 million
// polygon result).
const double theBytesPerPolygon = 1024.0;

// The polygons outside the group while cracks are closed.
const char *const theNonSubdividedName = "__sopnonsubdivprims__";

// Every polygon of detail into a temporary group of the node's parser.
GB_PrimitiveGroup *allPolygons(OP_GroupParser &parser, GU_Detail *detail)
{
    auto *g = static_cast<GB_PrimitiveGroup *>(
        parser.createTempPrimGroup(detail, "adhoc"));
    if (!g)
        return nullptr;
    // Other primitive types are left out, so the group can be smaller than the detail, or empty.
    for (unsigned i = 0, n = detail->numPrimitives(); i < n; i++) {
        GEO_Primitive *p = detail->primitive(i);
        if (p && p->getTypeId() == GEOPRIMPOLY)
            g->add(p);
    }
    return g;
}

// Corners of the polygons of group (all when null).
double cornersOf(GU_Detail *detail, GB_PrimitiveGroup *group)
{
    // Counted in double, like the estimate that multiplies it, so that large products do not wrap
    // around.
    double corners = 0;
    for (unsigned i = 0, n = detail->numPrimitives(); i < n; i++) {
        GEO_Primitive *p = detail->primitive(i);
        if (p && p->getTypeId() == GEOPRIMPOLY && (!group || group->contains(p)))
            corners += static_cast<GEO_PrimPoly *>(p)->getVertexCount();
    }
    return corners;
}

} // namespace

PRM_Template *SOPgetSubdivideTemplates()
{
    static PRM_Name groupName("subdivide", "Group");
    static PRM_Name creasesName("creases", "Creases");
    static PRM_Name depthName("iterations", "Depth");
    static PRM_Name overrideName("overridecrease",
                                 "Override Crease Weight Attribute");
    static PRM_Name weightName("creaseweight", "Crease Weight");
    static PRM_Name outputName("outputcrease", "Generate Resulting Creases");
    static PRM_Name outGroupName("outcreasegroup", "New Group");
    static PRM_Name closeName("closeholes", "Close Cracks");
    static PRM_Name closeItems[] = {PRM_Name("noclose", "Do Not Close"),
                                    PRM_Name("pull", "Pull Cracks Closed"),
                                    PRM_Name("stitch", "Stitch Cracks Together"),
                                    PRM_Name()};
    // cookGeometry compares the chosen index with SOP_CrackMode.
    static PRM_ChoiceList closeMenu(PRM_CHOICELIST_SINGLE, closeItems);
    static PRM_Name surroundName("surroundpoly", "Surrounding Faces");
    static PRM_Name surroundItems[] = {PRM_Name("nodiv", "No Edge Division"),
                                       PRM_Name("edges", "Divide Edges"),
                                       PRM_Name("triangulate", "Triangulate"),
                                       PRM_Name()};
    // The index goes to the subdivision unchanged as surroundPolys, so the order of the items is
    // fixed by what it expects.
    static PRM_ChoiceList surroundMenu(PRM_CHOICELIST_SINGLE, surroundItems);
    static PRM_Default creases(0, "creases");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &groupName, nullptr,
                     &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &creasesName, nullptr,
                     &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_INT, 1, &depthName, PRMoneDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_TOGGLE, 1, &overrideName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &weightName, PRMzeroDefaults, nullptr,
                     &PRMrange13),
        PRM_Template(PRM_WORD_TOGGLE, 1, &outputName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &outGroupName, &creases),
        PRM_Template(PRM_WORD_MENU, 1, &closeName, PRMzeroDefaults, &closeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &surroundName, PRMzeroDefaults, &surroundMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMbiasBiasName, PRMoneDefaults, nullptr, &PRMrange28),
        PRM_Template()};
    return t;
}

SOP_Subdivide::~SOP_Subdivide() {}

// The first level makes one quad per corner, and each further level splits a quad into four. A
// cube has 24 corners: depth 1 gives 24 polygons, depth 2 gives 96 and depth 3 gives 384.
double SOP_Subdivide::estimatePolygons(double corners, int depth)
{
    if (depth < 1)
        return 0;
    double polygons = corners;
    // The bound of 1e300 stops the product before it becomes infinite, and ends the loop early for
    // an absurd depth.
    for (int level = 1; level < depth && polygons > 0 && polygons < 1e300; level++)
        polygons *= 4;
    return polygons;
}

int SOP_Subdivide::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() > UT_SEVERITY_ERROR) {
        unlockInputs();
        return getErrorManager().getSeverity();
    }

    UT_String pattern, creasePattern;
    evalString(pattern, "subdivide", 0, t);
    // A blank pattern stands for all polygons, so it must not be reported as a bad group below.
    const bool named = pattern.buffer() && *pattern.buffer();
    GB_PrimitiveGroup *group =
        named ? parsePrimitiveGroupsCopy(pattern.buffer())
              : allPolygons(getGroupParser(), gdp);

    // Without crease geometry creaseGroup stays null, which tells applyCreases to use the
    // surface's own polygons and attributes.
    GU_Detail *creaseDetail = inputGeo(1, ctx);
    GB_PrimitiveGroup *creaseGroup = nullptr;
    bool creasesNamed = false;
    if (creaseDetail) {
        evalString(creasePattern, "creases", 0, t);
        creasesNamed = creasePattern.buffer() && *creasePattern.buffer();
        creaseGroup =
            creasesNamed
                ? parsePrimitiveGroupsCopy(creasePattern.buffer(), creaseDetail)
                : allPolygons(getGroupParser(), creaseDetail);
    }
    // A null group is an error just where a pattern was given; the surface's pattern is reported
    // before the crease pattern.
    const char *bad = named && !group ? pattern.buffer()
                      : creasesNamed && !creaseGroup ? creasePattern.buffer()
                                                     : nullptr;
    if (bad) {
        UTaddError("SOP", SOP_ERR_BAD_GROUP, bad);
        unlockInputs();
        stealGlobalErrors();
        return UT_SEVERITY_ERROR;
    }

    GB_PrimitiveGroup *outputCreases = nullptr;
    if (evalInt("outputcrease", 0, 0.0f)) {
        UT_String outName;
        evalString(outName, "outcreasegroup", 0, t);
        const char *name = outName.buffer() ? outName.buffer() : "";
        // A group of that name that came in with the input is reused, so the new creases join its
        // members.
        outputCreases = gdp->primitiveGroups().find(name);
        if (!outputCreases)
            outputCreases = gdp->primitiveGroups().newGroup(name);
    }

    GQ_SubdivideParms parms;
    parms.iterations = evalInt("iterations", 0, t);
    const int close = evalInt("closeholes", 0, 0.0f);
    parms.pullCracks = close == SOP_CRACKS_PULL;
    parms.stitchCracks = close == SOP_CRACKS_STITCH;
    parms.bias = evalFloat("bias", 0, t);
    parms.surroundPolys = evalInt("surroundpoly", 0, 0.0f);
    const float weight = evalFloat("creaseweight", 0, t);
    stealGlobalErrors();

    // The depth comes from the synth: the polygons it would make are
    // weighed against the memory budget before anything is made.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
        parms.iterations > 0) {
        // The corners are counted over the group alone, since the polygons outside it are not
        // refined.
        const double polygons =
            estimatePolygons(cornersOf(gdp, group), parms.iterations);
        const double bytes = polygons * theBytesPerPolygon;
        // Two separate limits: the number of elements a detail can hold, and the memory. A million
        // polygons are weighed as about 1 GB.
        if (polygons > double(GB_Detail::theMaxElements) ||
            !UT_MemoryBudget::allows(bytes)) {
            const std::string text = "Subdivision depth " +
                                     std::to_string(parms.iterations) + ": " +
                                     UT_MemoryBudget::refusal(bytes);
            UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
        }
    }
    // Both managers are asked: a refusal added just above is still in the global one and has not
    // reached the node's own yet.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
        UTgetErrorManager()->getSeverity() < UT_SEVERITY_ERROR)
        subdivide(group, creaseDetail, creaseGroup, weight, parms,
                  outputCreases, ctx.interrupt);
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Sets crease weights on the quad-edge structure before the passes. With a crease group its
// polygons supply the creases; otherwise the faces of the surface itself do. The override applies
// one weight to whole faces, while without it the weights come from the creaseweight attributes.
void SOP_Subdivide::applyCreases(GQ_Detail &quad, GU_Detail *creaseDetail,
                                 GB_PrimitiveGroup *creaseGroup, float weight)
{
    const int override = evalInt("overridecrease", 0, 0.0f);
    // The offsets found below are valid for this detail alone, so it has to be the one whose
    // polygons are read later.
    GU_Detail *source = creaseGroup ? creaseDetail : gdp;
    const int vo = source->findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT,
                                         GEO_VERTEX_DICT);
    const int po = source->findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT,
                                         GEO_PRIMITIVE_DICT);
    // An offset below 0 means that the attribute is missing. With neither attribute and no
    // override there is no weight to apply.
    if (!override && vo < 0 && po < 0)
        return;
    if (!creaseGroup) {
        for (int i = quad.faceSlots(); i-- > 0;) {
            GQ_FaceRecord *f = quad.face(i);
            // A slot can be empty, or hold a face without a polygon; neither can be creased.
            if (!f || !f->poly)
                continue;
            if (override)
                quad.creaseFace(f->poly, weight);
            else
                quad.creaseFromAttributes(f->poly, vo, po);
        }
        return;
    }
    const auto &all = creaseDetail->primitives();
    for (GB_Element *e = all.head(creaseGroup); e;
         e = all.next(e, creaseGroup)) {
        auto *prim = static_cast<GEO_Primitive *>(e);
        // The crease pattern may name other primitive types, and the cast below is valid for
        // polygons alone.
        if (prim->getTypeId() != GEOPRIMPOLY)
            continue;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (override)
            quad.creaseFace(poly, weight);
        else
            quad.creaseFromAttributes(poly, vo, po);
    }
}

void SOP_Subdivide::subdivide(GB_PrimitiveGroup *group,
                              GU_Detail *creaseDetail,
                              GB_PrimitiveGroup *creaseGroup, float weight,
                              const GQ_SubdivideParms &parms,
                              GB_PrimitiveGroup *outputCreases,
                              UT_Interrupt *interrupt)
{
    // Built over the output before anything else, because the creases and the passes both work on
    // this structure.
    GQ_Detail quad(gdp, group, -1.0f, interrupt);
    GU_Poll intr(interrupt);
    int depth = -1;
    if (intr.opStart("Applying creases", 0, 0, &depth)) {
        applyCreases(quad, creaseDetail, creaseGroup, weight);
        intr.opEnd(depth);
    } else {
        // A refused start skips the creases but does not return; the next opStart decides whether
        // the subdivision runs. opEnd is called on both paths.
        intr.opEnd(depth);
    }
    depth = -1;
    if (!intr.opStart("Subdividing the surface...", 0, 0, &depth)) {
        intr.opEnd(depth);
        return;
    }
    // Taken before the passes, which change the number of faces.
    const int faces = quad.faceCount();
    int passes = 0;
    if (faces == 0) {
        // Nothing to subdivide: a synth's depth costs no passes.
    } else if ((parms.pullCracks || parms.stitchCracks) && group) {
        GB_PrimitiveGroupList &groups = gdp->primitiveGroups();
        // To close cracks the subdivision has to know the neighbours that stay coarse. Copying the
        // group and toggling the copy gives its complement: with 10 primitives and a group of 0 to
        // 3, outside holds 4 to 9.
        GB_PrimitiveGroup *outside = groups.newGroup(theNonSubdividedName, 1);
        if (outside) {
            groups.copyGroup(*outside, *group);
            groups.toggleGroup(*outside);
            passes = quad.subdivide(parms, outside);
            // A working group, removed so that it does not show up in the output.
            groups.destroyGroup(outside);
        } else {
            // If the group could not be made, the passes still run, without the surrounding
            // primitives.
            passes = quad.subdivide(parms, nullptr);
        }
    } else {
        passes = quad.subdivide(parms, nullptr);
    }
    const bool interrupted = intr.opInterrupt() != 0;
    // Fewer passes than asked for mean the element limit, unless the user interrupted or there was
    // nothing to subdivide; those two cases must not raise the error. Stopping after 3 of 5 levels
    // keeps those 3 in the output.
    if (!interrupted && faces > 0 && passes < parms.iterations) {
        const std::string text =
            "Subdivision stopped after " + std::to_string(passes) + " of " +
            std::to_string(parms.iterations) +
            " levels: the surface would pass the geometry's element limit";
        UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
    }
    // The curves are made after the last pass, from the creases of the refined surface, and are
    // skipped after an interrupt.
    if (outputCreases && !interrupted)
        quad.makeCreaseCurves(outputCreases);
    intr.opEnd(depth);
}
