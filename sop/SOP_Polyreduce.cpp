/*
 * Reduces the polygon count of a copy of the first input, with optional feature polygons from the
 * second. cookGeometry resolves both groups, settles on a target according to the open folder,
 * splits the polygons into triangles if asked, and hands everything to gdp's polyReduce. In
 * distance mode the target comes from distancePercentage, which measures how far the group lies
 * from another object and needs gdp already filled and the group already parsed. Groups are parsed
 * before the split, and the split then has to keep the reduction group up to date.
 */
#include "sop/SOP_Polyreduce.h"

#include <cmath>
#include <unordered_set>

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/poly/GU_PolyReduce.h"
#include "math/UT_Matrix4.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The folder switcher as the template stores it: its open folder is the
// mode, so choosing a folder is a change that cooks the node again.
const unsigned thePolyreduceSwitcherType = 0x20000401u;
// Stops the build if the literal and the PRM flags it is composed of ever disagree.
static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) == thePolyreduceSwitcherType,
              "the switcher's stored type word");

// These are the stored values of the object menu, not its labels. distancePercentage compares
// against them, and the first is also the parameter's default, so changing either would alter how
// existing values are read.
const char *const NO_OBJECT = "__no_object__";
const char *const THIS_OBJECT = "__this_object__";

// The reduction modes: the open folder of the switcher.
enum SOP_PolyreduceMode { SOP_REDUCE_PERCENT = 0, SOP_REDUCE_NUMBER = 1, SOP_REDUCE_DISTANCE = 2 };

// "none", "This Object", a separator, then the objects of "obj".
void buildObjectMenu(void *, PRM_Name *items, int max, int, int)
{
    // The count passed below must match the number of rows here.
    const char *const lead[][2] = {{NO_OBJECT, "none"},
                                   {THIS_OBJECT, "This Object"},
                                   {"_separator_", "_separator_"}};
    SOPbuildObjectMenu(items, max, lead, 3);
}

} // namespace

PRM_Template *SOPgetPolyreduceTemplates()
{
    static PRM_Name reduceName("reduce", "Polygons");
    static PRM_Name creasesName("creases", "Features");
    // The counts say how many templates after the switcher fall into each folder: percentage;
    // numpolys; then obj, distance and minpercent. They must follow any change to those rows.
    static PRM_Default folders[] = {PRM_Default(1, "Percentage"), PRM_Default(1, "Number"),
                                    PRM_Default(3, "Distance")};
    static PRM_Name percentName("percentage", "Keep %");
    static PRM_Name numName("numpolys", "Keep #");
    static PRM_Name objName("obj", "Object");
    static PRM_Name distName("distance", "Dist. Threshhold");
    static PRM_Name minName("minpercent", "Minimum %");
    static PRM_Name borderName("borderweight", "Stiffen Border");
    static PRM_Name creaseName("creaseweight", "Stiffen Features");
    static PRM_Name lengthName("lengthweight", "Equalize Edges");
    static PRM_Name invertName("meshinvert", "Prevent Mesh Inversion");
    static PRM_Name triName("triangulate", "Pre-Triangulate");
    static PRM_Name edgesName("keepedges", "Prevent Cracking");
    static PRM_Name origName("originalpoints", "Use Original Points");
    static PRM_ChoiceList objMenu(PRM_CHOICELIST_SINGLE, buildObjectMenu);
    static PRM_Default noObject(0, NO_OBJECT);
    // Shared by the percentage, the distance and the minimum, so the distance is held to 0 to 100
    // as well.
    static PRM_Range percentRange(PRM_RANGE_HARD, 0, PRM_RANGE_HARD, 100);
    // Only the lower end is hard; 10000 merely bounds the slider, and larger counts can be
    // entered.
    static PRM_Range numRange(PRM_RANGE_HARD, 1, PRM_RANGE_UI, 10000);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &reduceName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &creasesName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(thePolyreduceSwitcherType, 3, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &percentName, PRMhundredDefaults, nullptr, &percentRange),
        PRM_Template(PRM_WORD_INT, 1, &numName, PRMhundredDefaults, nullptr, &numRange),
        PRM_Template(PRM_WORD_STRING, 1, &objName, &noObject, &objMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &distName, PRMhundredDefaults, nullptr, &percentRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &minName, PRMzeroDefaults, nullptr, &percentRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &borderName, PRMzeroDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_FLOAT, 1, &creaseName, PRMzeroDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_FLOAT, 1, &lengthName, PRMzeroDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_TOGGLE, 1, &invertName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &triName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &edgesName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &origName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Polyreduce::~SOP_Polyreduce() {}

// Gives the percentage to keep, falling with the square of the distance between the group's centre
// and the reference object's origin. No chosen object, or one that cannot be found, gives 100.
float SOP_Polyreduce::distancePercentage(OP_Context &ctx, const GB_PrimitiveGroup *group)
{
    const float d = evalFloat("distance", 0, ctx.time);
    UT_String name;
    evalString(name, "obj", 0, 0.0f);
    if (!name.buffer() || !*name.buffer() || name == NO_OBJECT)
        return 100.0f;
    OP_Node *root = getTreeRoot();
    OP_Node *objects = root ? root->findChild("obj") : nullptr;
    OP_Node *own = getFamilyRoot();
    OP_Node *ref = nullptr;
    // Even for the node's own object the "obj" network must exist; otherwise ref stays null and
    // the answer is 100.
    if (name == THIS_OBJECT)
        ref = objects ? own : nullptr;
    else if (objects)
        ref = objects->findChild(name.buffer());
    if (!ref || !own)
        return 100.0f;
    const UT_DMatrix4 refXform = ref->getWorldTransform(ctx);
    const UT_DMatrix4 ownXform = own->getWorldTransform(ctx);
    // The centre of the group's polygons' box, in world space.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // Until the first vertex is seen the bounds hold no real data. If the group has no polygon
    // vertices they stay at zero, and the centre becomes the object's own origin.
    int found = 0;
    for (GB_Element *e = gdp->primitives().head(group); e; e = gdp->primitives().next(e, group)) {
        const auto *prim = static_cast<const GEO_Primitive *>(e);
        if (prim->getTypeId() != GEOPRIMPOLY)
            continue;
        for (unsigned k = 0; k < unsigned(prim->getVertexCount()); k++) {
            const UT_Vector4 &p = prim->getVertex(k).getPos();
            for (int i = 0; i < 3; i++) {
                // The first vertex sets both bounds whatever its value. Without that, a box lying
                // wholly at positive coordinates would wrongly keep 0 as its lower bound.
                if (!found || p(i) < lo[i])
                    lo[i] = p(i);
                if (!found || p(i) > hi[i])
                    hi[i] = p(i);
            }
            // Set only after all three axes are done; setting it inside the axis loop would leave
            // y and z compared with the initial zeros.
            found = 1;
        }
    }
    double c[3], r[3];
    for (int i = 0; i < 3; i++) {
        const double m = (lo[i] + hi[i]) * 0.5;
        // From here on lo holds the centre, not the lower corner.
        lo[i] = m;
    }
    for (int j = 0; j < 3; j++) {
        // Points are row vectors, so the translation is in row 3 of the matrix. The reference
        // object's origin is therefore just that row of its transform.
        c[j] = lo[0] * ownXform(0, j) + lo[1] * ownXform(1, j) + lo[2] * ownXform(2, j) +
               ownXform(3, j);
        r[j] = refXform(3, j);
    }
    // Moving or renaming either object changes the percentage.
    for (OP_Node *dependency : {ref, own}) {
        addExtraInput(dependency, OP_DEP_DATA);
        addExtraInput(dependency, OP_DEP_NAME);
    }
    const double dd = (c[0] - r[0]) * (c[0] - r[0]) + (c[1] - r[1]) * (c[1] - r[1]) +
                      (c[2] - r[2]) * (c[2] - r[2]);
    const double d2 = double(d) * d;
    // Up to the set distance everything is kept and the minimum is not consulted. The test also
    // means dd is above zero when it is used as a divisor below.
    if (dd <= d2)
        return 100.0f;
    const float minimum = evalFloat("minpercent", 0, ctx.time);
    // With a distance of 10 and the object 20 away, d2 is 100 and dd is 400, giving 25 percent; a
    // minimum of 40 would raise that to 40.
    return std::max(float(d2 / dd * 100.0), minimum);
}

// The inputs stay locked through the whole reduction because the feature geometry is read directly
// from the second input. Each early return after the lock therefore has to unlock first.
int SOP_Polyreduce::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() <= UT_SEVERITY_ERROR) {
        UT_String pattern;
        evalString(pattern, "reduce", 0, t);
        GB_PrimitiveGroup *group = nullptr;
        if ((pattern.buffer() && *pattern.buffer())) {
            // Pre-triangulation adds members to this group, so it must not be one of the
            // geometry's own named groups. An empty pattern leaves it null.
            group = parsePrimitiveGroupsCopy(pattern.buffer());
            if (!group) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
                unlockInputs();
                stealGlobalErrors();
                return UT_SEVERITY_ERROR;
            }
        }
        // Null when there is no second input; the feature group then stays null too and the
        // creases pattern is not read.
        GU_Detail *features = inputGeo(1, ctx);
        GB_PrimitiveGroup *featureGroup = nullptr;
        if (features) {
            UT_String creases;
            evalString(creases, "creases", 0, t);
            if ((creases.buffer() && *creases.buffer())) {
                featureGroup = parsePrimitiveGroupsCopy(creases.buffer(), features);
                if (!featureGroup) {
                    UTaddError("SOP", SOP_ERR_BAD_GROUP, creases.buffer());
                    unlockInputs();
                    stealGlobalErrors();
                    return UT_SEVERITY_ERROR;
                }
            } else {
                // With no pattern, every polygon of the second input counts as a feature;
                // primitives of other types are left out.
                featureGroup = static_cast<GB_PrimitiveGroup *>(
                    getGroupParser().createTempPrimGroup(features, "adhoc"));
                for (unsigned i = 0; i < features->numPrimitives(); i++)
                    if (features->primitive(i)->getTypeId() == GEOPRIMPOLY)
                        featureGroup->add(features->primitive(i));
            }
        }
        const int mode = evalInt("stdswitcher", 0, 0.0f);
        float percentage = evalFloat("percentage", 0, t);
        bool reduce = true;
        if (mode == SOP_REDUCE_DISTANCE) {
            OP_Node *root = getTreeRoot();
            // Without an "obj" network the reduction is skipped altogether and the copied input
            // passes through. An object missing inside that network is different: it gives 100
            // percent and the reduction still runs.
            if (!root || !root->findChild("obj"))
                reduce = false;
            else
                percentage = distancePercentage(ctx, group);
        }
        if (reduce) {
            GU_Poll boss(ctx.interrupt);
            boss.opStart("Reducing Polygons");
            if (evalInt("triangulate", 0, t)) {
                // The pieces of the group's polygons join the group.
                std::unordered_set<const GEO_Primitive *> outside;
                // Splitting makes primitives the group does not know, so the non-members are noted
                // first. With A in the group and B and C outside, A may become A1 and A2; neither
                // is in the noted set, so both join the group, while B and C stay out.
                if (group)
                    for (unsigned i = 0; i < gdp->numPrimitives(); i++)
                        if (!group->contains(gdp->primitive(i)))
                            outside.insert(gdp->primitive(i));
                gdp->convex(3, group, ctx.interrupt, mySplitter);
                if (group)
                    for (unsigned i = 0; i < gdp->numPrimitives(); i++)
                        if (!outside.count(gdp->primitive(i)))
                            group->add(gdp->primitive(i));
            }
            // A stop during the split skips the reduction but leaves the pieces made so far. The
            // opEnd call below still runs to match opStart.
            if (!boss.opInterrupt()) {
                GU_PolyReduceParms parms;
                parms.interrupt = ctx.interrupt;
                // Percentage and distance modes both end in a percentage; only the number mode
                // makes numPolys the target. Both values are filled in regardless, and this flag
                // tells them apart.
                parms.usePercentage = mode != SOP_REDUCE_NUMBER;
                parms.percentage = percentage;
                parms.numPolys = evalInt("numpolys", 0, t);
                parms.lengthWeight = evalFloat("lengthweight", 0, t);
                parms.borderWeight = evalFloat("borderweight", 0, t);
                parms.preventInversion = evalInt("meshinvert", 0, t);
                parms.keepEdges = evalInt("keepedges", 0, t);
                parms.featureDetail = features;
                parms.featureGroup = featureGroup;
                parms.featureWeight = evalFloat("creaseweight", 0, t);
                parms.useOriginalPoints = evalInt("originalpoints", 0, t);
                gdp->polyReduce(parms, group);
            }
            boss.opEnd();
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
