/*
 * Copies the input into gdp and runs the switched-on shading and clean-up steps on it in a fixed
 * order. When nothing but normals steps are on and no group is given, the cook tries to reuse the
 * detail left by the last cook and refresh its values; if that fails it makes a full copy. myKept,
 * myKeptSteps and myInputCook carry what this choice needs from one cook to the next. At the end
 * the cook notes on gdp which kinds of values it wrote, the same record it consults on its own
 * input.
 */
#include "sop/SOP_Facet.h"

#include <cmath>
#include <memory>

#include "geo/GB_Group.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_ValueCopy.h"
#include "op/OP_NodeFlags.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Scales the point normals of group (all points when null) to length 1;
// one whose squared length is at most the smallest normal float, or 1
// already, stays as it is.
void
facetUnitNormals(GU_Detail &gdp, const GB_PointGroup *group)
{
    // A negative index means the points carry no normals; none are added.
    const int n = gdp.findNormalAttribute(GEO_POINT_DICT);
    if (n < 0)
        return;
    for (GEO_Point *p = gdp.points().head(group); p; p = gdp.points().next(p, group)) {
        float *v = p->getData().floatAt(n);
        const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        // For a normal (0, 3, 4) s is 25 and k is 0.2, giving (0, 0.6, 0.8). A zero normal fails
        // the first test, which keeps the division from giving infinity; a NaN fails it too and
        // stays.
        if (s > 1.1754944e-38f && s != 1.0f) {
            const float k = 1.0f / std::sqrt(s);
            v[0] *= k;
            v[1] *= k;
            v[2] *= k;
        }
    }
}

// Repeated vertices, then degenerate primitives of the group, then the
// points nothing uses.
void
facetRemoveDegenerate(GU_Detail &gdp, const GB_PrimitiveGroup *group)
{
    // The order matters: dropping repeated vertices can leave a primitive degenerate, and removing
    // primitives can leave points unused. The last call takes no group, so it is not limited to
    // the chosen primitives.
    gdp.removeRepeatedVertices(group, 0, 0.001f);
    gdp.removeDegeneratePrimitives(group, 0);
    gdp.removeUnusedPoints();
}

// The detail's points in order, read through the constant list: asking
// for the writable array would count as a change of the structure.
void *const *
ownPoints(const GU_Detail &gdp)
{
    return gdp.pointList().array().data();
}

} // namespace

PRM_Template *
SOPgetFacetTemplates()
{
    static PRM_Name unitName("unit", "Make Normals Unit Length");
    static PRM_Name prenmlName("prenml", "Compute Normals");
    static PRM_Name uniqueName("unique", "Unique Points");
    static PRM_Name consName("cons", "Consolidate");
    // The position of an item is the value cookGeometry switches on, so the order must match
    // SOP_FacetConsolidate: "fpoints" is item 2, SOP_FACET_CONS_FAST_POINTS.
    static PRM_Name consItems[] = {PRM_Name("none", "No Consolidate"),
                                   PRM_Name("points", "Consolidate Points Slow"),
                                   PRM_Name("fpoints", "Consolidate Points Fast"),
                                   PRM_Name("normals", "Consolidate Normals Slow"),
                                   PRM_Name("fnormals", "Consolidate Normals Fast"), PRM_Name()};
    static PRM_ChoiceList consMenu(PRM_CHOICELIST_SINGLE, consItems);
    static PRM_Name distName("dist", "Distance");
    static PRM_Name inlineName("inline", "Remove Inline Points");
    static PRM_Name inlinedistName("inlinedist", "Distance");
    static PRM_Name orientName("orientPolys", "Orient Polygons");
    static PRM_Name cuspName("cusp", "Cusp Polygons");
    static PRM_Name angleName("angle", "Cusp Angle");
    static PRM_Name removeName("remove", "Remove Degenerate");
    static PRM_Name postnmlName("postnml", "Compute Normals");
    static PRM_Range angleRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 40);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &unitName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &prenmlName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &uniqueName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &consName, PRMzeroDefaults, &consMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &distName, PRMthousandthDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &inlineName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &inlinedistName, PRMthousandthDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &orientName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &cuspName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_ANGLE, 1, &angleName, PRMtwentyDefaults, nullptr, &angleRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &removeName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &postnmlName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Facet::~SOP_Facet() {}

int
SOP_Facet::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        // Without the kept copy, the next cook that gets its inputs starts from a full duplicate.
        myKept.drop();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    const bool grouped = pattern.buffer() && *pattern.buffer();
    // The switches are read at time 0, whatever the frame; the group, the distances and the angle
    // are read at the cook's time.
    const int prenml = evalInt("prenml", 0, 0.0f), unit = evalInt("unit", 0, 0.0f);
    const int unique = evalInt("unique", 0, 0.0f), cons = evalInt("cons", 0, 0.0f);
    const int inlined = evalInt("inline", 0, 0.0f), orient = evalInt("orientPolys", 0, 0.0f);
    const int cusp = evalInt("cusp", 0, 0.0f), remove = evalInt("remove", 0, 0.0f);
    const int postnml = evalInt("postnml", 0, 0.0f);
    // Only the normals steps, on every point: the structure stays the
    // input's, and the values-only copy can serve the next cook.
    const int steps = (prenml ? 1 : 0) | (unit ? 2 : 0) | (postnml ? 4 : 0);
    // steps is a bit mask from 0 to 7: both Compute Normals switches without unit give 1 | 4 = 5.
    // myKeptSteps starts at -1, which no mask equals, so the first cook always copies in full.
    const bool keepable = !grouped && !unique && cons == SOP_FACET_CONS_NONE && !inlined &&
                          !orient && !cusp && !remove;

    const GU_Detail *in = inputGeo(0, ctx);
    // When the input's last cook says that it wrote only point values,
    // the vertex and primitive values the copy holds are still the input's.
    const bool kept = keepable && steps == myKeptSteps && in && in != gdp && !isBorrowed() &&
                      myKept.holds(*in, *gdp);
    // Taking the point bit out of the full mask asks whether the input has written anything
    // besides point values since the cook count noted last time.
    const bool pointsOnly =
        kept && in->keptSince(myInputCook, GU_Detail::GU_WROTE_ALL & ~GU_Detail::GU_WROTE_POINTS);
    // Either copy can fail and leave valuesOnly false while pointsOnly is still true, which is why
    // noteWritten at the end tests both.
    const bool valuesOnly =
        kept && (pointsOnly ? GUcopyValuesInto(*gdp, *in, ownPoints(*gdp), nullptr, true)
                            : gdp->copyValues(*in) != 0);
    if (!valuesOnly) {
        myKept.drop();
        duplicateInput(0, ctx);
        // The input is asked for again because the copy may be noted only if in is still the
        // input's detail after duplicateInput.
        if (keepable && in && in != gdp && in == inputGeo(0, ctx))
            myKept.noteCopied(*in);
        myKeptSteps = steps;
    }
    // Must come after pointsOnly is worked out, since that compares with the count of the previous
    // cook.
    myInputCook = in ? in->cookCount() : -1;

    GB_PrimitiveGroup *prims = nullptr;
    GB_PointGroup *points = nullptr;
    // The pattern is resolved on gdp after the copy, because the steps edit gdp. Without a pattern
    // both pointers stay null, which facetUnitNormals takes as all points.
    if (grouped)
        parseGroupsCopy(pattern.buffer(), gdp, &prims, &points, 1);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // Computing takes precedence: with prenml on, the unit switch has no effect.
        if (prenml)
            gdp->computeNormals(0, nullptr, ctx.interrupt);
        else if (unit)
            facetUnitNormals(*gdp, points);

        if (unique)
            gdp->uniquePoints(points, 0, ctx.interrupt);

        const float dist = evalFloat("dist", 0, t);
        // A stored number outside the menu falls to the default and consolidates nothing, like
        // item 0.
        switch (cons) {
        case SOP_FACET_CONS_POINTS:
            gdp->consolidatePoints(dist, points, 0, 0, ctx.interrupt);
            break;
        case SOP_FACET_CONS_FAST_POINTS:
            gdp->fastConsolidatePoints(dist, points, 0, ctx.interrupt);
            break;
        case SOP_FACET_CONS_NORMALS:
            gdp->consolidatePointNormals(dist, points, 0, ctx.interrupt);
            break;
        case SOP_FACET_CONS_FAST_NORMALS:
            gdp->consolidateNormals(dist, points, ctx.interrupt);
            break;
        default:
            break;
        }

        if (inlined)
            gdp->removeInlinePoints(evalFloat("inlinedist", 0, t), prims);

        // Saves a second clean-up. Orient with remove cleans once, before orienting; with cusp on
        // as well the flag is cleared, so remove cleans again after the cusping.
        bool cleaned = false;
        if (orient) {
            facetRemoveDegenerate(*gdp, prims);
            gdp->orientPolygons(prims);
            cleaned = true;
        }
        if (cusp) {
            const float angle = evalFloat("angle", 0, t);
            auto quad = std::make_unique<GQ_Detail>(gdp, prims, 1e-6f, ctx.interrupt);
            quad->cusp(angle);
            // Destroyed here, before the clean-up below changes the detail it was built on.
            quad.reset();
            cleaned = false;
        }
        if (remove && !cleaned)
            facetRemoveDegenerate(*gdp, prims);

        // Runs last so that the normals fit the geometry the steps above have left; with prenml on
        // as well they are computed twice.
        if (postnml)
            gdp->computeNormals(0, nullptr, ctx.interrupt);
    }
    unlockInputs();
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // Noted after the last step, so that the record describes gdp as the next cook will find
        // it.
        myKept.noteCooked(*gdp);
        // The steps of a values-only cook write point values alone; a soft
        // lock writes into the detail after the cook.
        gdp->noteWritten(pointsOnly && valuesOnly && getLock() != OP_SOFT_LOCK
                             ? GU_Detail::GU_WROTE_POINTS
                             : GU_Detail::GU_WROTE_ALL);
    } else {
        // A failed cook may have stopped partway, so its detail is not reused and everything
        // counts as written.
        myKept.drop();
        gdp->noteWritten(GU_Detail::GU_WROTE_ALL);
    }
    return getErrorManager().getSeverity();
}
