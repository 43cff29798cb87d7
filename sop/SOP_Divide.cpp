/*
 * Runs up to five polygon operations in a fixed order: convexing, smoothing, bricking, removing
 * shared edges and taking the dual. cookGeometry evaluates the numbers once into a Values record
 * and hands it to dividePass, which runs once with a null group for the whole detail or through
 * forEachGroup for a pattern. Each operation works on gdp as the one before left it, so their
 * order affects the result. Smoothing and bricking can multiply the geometry and are therefore
 * estimated against the element limit and the memory budget first.
 */
#include "sop/SOP_Divide.h"

#include <algorithm>
#include <memory>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Subdivide.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// What one smoothed polygon or brick piece costs in the detail and the
// quad-edge structure, for the budget checks before smoothing and cutting.
const double theBytesPerPiece = 512.0;

// An angle per axis, linked, in degrees.
const unsigned theAngleXyzWord = PRM_TYPE_FLOAT | PRM_VEC_XYZW | PRM_TYPE_ANGLE |
                                 PRM_TYPE_LINKABLE;
static_assert(theAngleXyzWord == 0x1212, "the brick angle keeps its stored type");

// Adds up the vertices of the polygons in the group, or of all polygons when the group is null, as
// input for the smoothing estimate. Six quads give 24; other primitive types add nothing.
double
dividedCorners(const GU_Detail &gdp, const GB_PrimitiveGroup *group)
{
    double corners = 0;
    for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
        const GEO_Primitive *p = gdp.primitive(i);
        if (p->getTypeId() == GEOPRIMPOLY && (!group || group->contains(p)))
            corners += p->getVertexCount();
    }
    return corners;
}

} // namespace

// The static tables outlive the call because the templates point into them, and the empty template
// ends the list.
PRM_Template *
SOPgetDivideTemplates()
{
    static PRM_Name convexName("convex", "Convex Polygons");
    static PRM_Name numsidesName("numsides", "Maximum Edges");
    static PRM_Name planarName("planar", "Triangulate Non-Planar");
    static PRM_Name smoothName("smooth", "Smooth Polygons");
    static PRM_Name weightName("weight", "Weight");
    static PRM_Name brickName("brick", "Bricker Polygons");
    static PRM_Name offsetName("offset", "Offset");
    static PRM_Name removeshName("removesh", "Remove Shared Edges");
    static PRM_Name dualName("dual", "Compute Dual");
    static PRM_Default weights[] = {PRM_Default(1), PRM_Default(0.5f)};
    // The lower end is a hard limit of 3 edges, which cookGeometry enforces again on the evaluated
    // value.
    static PRM_Range sidesRange(PRM_RANGE_HARD, 3, PRM_RANGE_UI, 200);
    static PRM_Range angleRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 90);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &convexName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &numsidesName, PRMhundredDefaults, nullptr, &sidesRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &planarName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &smoothName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &weightName, weights),
        PRM_Template(PRM_WORD_INT, 1, &PRMdivsName, PRMoneDefaults, nullptr, &PRMrange14),
        PRM_Template(PRM_WORD_TOGGLE, 1, &brickName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsizeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &offsetName, PRMzeroDefaults),
        PRM_Template(theAngleXyzWord, 3, &PRMangleAngleName, PRMzeroDefaults, nullptr, &angleRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &removeshName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &dualName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Divide::~SOP_Divide() {}

// Has the form of a group callback, so the values arrive through an untyped pointer to the cook's
// local record. The switches are read at time 0, unlike the numbers, so animating a switch has no
// effect.
void
SOP_Divide::dividePass(GB_Group *g, void *data)
{
    const Values &v = *static_cast<const Values *>(data);
    auto *group = static_cast<GB_PrimitiveGroup *>(g);
    if (evalInt("convex", 0, 0.0f)) {
        // Non-planar polygons are cut into triangles first; the general pass that follows has
        // nothing to split in them, because numsides is at least 3.
        if (evalInt("planar", 0, 0.0f)) {
            GB_PrimitiveGroup *nonPlanar =
                gdp->primitiveGroups().newWorkingGroup("__sop_nonplanar_", 1);
            if (gdp->selectNonPlanar(nonPlanar, 0.0001f, group, v.interrupt))
                gdp->convex(3, nonPlanar, v.interrupt, mySplitter);
            // The working group is destroyed whether or not it caught a polygon.
            gdp->destroyPrimitiveGroup(nonPlanar);
        }
        gdp->convex(v.numsides, group, v.interrupt, mySplitter);
    }
    if (evalInt("smooth", 0, 0.0f)) {
        // The divisions come from the synth: the polygons they would make
        // are weighed against the memory budget first.
        const double polygons = SOP_Subdivide::estimatePolygons(dividedCorners(*gdp, group), v.divs);
        const double bytes = polygons * theBytesPerPiece;
        // The estimates are doubles, so a huge division count can be compared with the element
        // limit without integer overflow. At 512 bytes each, 10000 polygons ask for 5120000 bytes.
        if (polygons > double(GB_Detail::theMaxElements) || !UT_MemoryBudget::allows(bytes)) {
            const std::string text = "Smoothing divisions " + std::to_string(v.divs) + ": " +
                                     UT_MemoryBudget::refusal(bytes);
            // A refusal skips only the smoothing; the steps below still run on the polygons as
            // they are.
            UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
        } else {
            // The quad-edge structure lives only in this block. A later step builds its own from
            // the changed detail instead of reusing connections that no longer hold.
            auto quad = std::make_unique<GQ_Detail>(gdp, group, 1e-6f, v.interrupt);
            quad->smooth(v.weight[0], v.weight[1], v.divs);
        }
    }
    if (evalInt("brick", 0, 0.0f)) {
        // Brick sizes come from the synth: the pieces they would make are
        // weighed against the memory budget first.
        const double pieces = GQ_Detail::estimateBrickPieces(
            *gdp, group, v.size[0], v.size[1], v.size[2], v.angle[0], v.angle[1], v.angle[2]);
        const double bytes = pieces * theBytesPerPiece;
        if (pieces > double(GB_Detail::theMaxElements) || !UT_MemoryBudget::allows(bytes)) {
            const std::string text = "Bricks: " + UT_MemoryBudget::refusal(bytes);
            UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
            // Unlike a refused smoothing, a refused bricking ends the pass, so shared edges and
            // the dual are not handled for this group.
            return;
        }
        auto quad = std::make_unique<GQ_Detail>(gdp, group, -1.0f, v.interrupt);
        // A negative result means too many cutting planes. That is reported as an error, but the
        // pass goes on to the remaining steps.
        if (quad->bricker(v.size[0], v.size[1], v.size[2], v.offset[0], v.offset[1],
                          v.offset[2], v.angle[0], v.angle[1], v.angle[2]) < 0)
            UTaddError("SOP", SOP_ERR_TEXT,
                       ("Bricks: more than " + std::to_string(GQ_Detail::theMaxBrickPlanes) +
                        " cutting planes")
                           .c_str());
    }
    if (evalInt("removesh", 0, 0.0f)) {
        auto quad = std::make_unique<GQ_Detail>(gdp, group, 1e-6f, v.interrupt);
        quad->removeSharedEdges();
    }
    if (evalInt("dual", 0, 0.0f)) {
        auto quad = std::make_unique<GQ_Detail>(gdp, group, 1e-6f, v.interrupt);
        quad->dual();
    }
}

// The values are evaluated before any geometry changes, so each group of a pattern is divided with
// the same numbers.
int
SOP_Divide::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);

    const float t = ctx.time;
    Values v;
    v.interrupt = ctx.interrupt;
    // Fewer than 3 edges cannot bound a polygon, so a value of 0 or 2 becomes 3.
    v.numsides = std::max(evalInt("numsides", 0, t), 3);
    for (int i = 0; i < 2; i++)
        v.weight[i] = evalFloat("weight", i, t);
    v.divs = evalInt("divs", 0, t);
    for (int i = 0; i < 3; i++) {
        v.size[i] = evalFloat("size", i, t);
        v.offset[i] = evalFloat("offset", i, t);
        v.angle[i] = evalFloat("angle", i, t);
    }
    // Moving the errors over first lets the check below stop the division when the copy or an
    // evaluation failed.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        UT_String pattern;
        evalString(pattern, "group", 0, t);
        // A null or empty pattern means the whole detail; otherwise the callback runs for the
        // groups of the pattern, and v stays alive because it is used within this call.
        if (!pattern.buffer() || !*pattern.buffer())
            dividePass(nullptr, &v);
        else
            forEachGroup(pattern.buffer(), static_cast<GroupCallback>(&SOP_Divide::dividePass),
                         &v, 1);
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
