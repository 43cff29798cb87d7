/*
 * Collects the elements to remove in one temporary group of a copy of the input, then deletes that
 * group. cookGeometry turns the parameters into GU_GroupParms, lets a builder apply the tests,
 * adds the elements named by the group pattern, filters by expression if asked, and inverts the
 * result last. Points and primitives share this path and part only where the elements are deleted.
 * myVars links the cook to evalVariableValue, so it must be reset and given its count before
 * parameters that use the variables are evaluated.
 */
#include "sop/SOP_Delete.h"

#include <cstring>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_GroupBuilder.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// "SOP" warning of a point deletion that removed nothing.
const int theSopWarnDegenerate = 24;

enum { DELETE_PRIMITIVES = 0, DELETE_POINTS = 1 };
// This is the position of "filter" in the groupop menu, after "pattern" at 0 and "range" at 1.
enum { DELETE_BY_EXPRESSION = 2 };

// This text is both the default of "camera" and the value that cookGeometry compares with to leave
// the camera test off, so the two must stay the same.
const char *const theDeleteNoObject = "__no_object__";

} // namespace

// Templates pick their names by position in the names array, so a name inserted in the middle
// shifts the entries after it. The tables are static because the templates keep pointers into
// them.
PRM_Template *SOPgetDeleteTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("negate", "Operation"),
        PRM_Name("entity", "Entity"),
        PRM_Name("geotype", "Geometry Type"),
        PRM_Name("groupop", "Operation"),
        PRM_Name("filter", "Filter Expression", 1),
        PRM_Name("pattern", "Pattern"),
        PRM_Name("range", "Start / End", 1),
        PRM_Name("boundtype", "Bounding Type"),
        PRM_Name("camera", "Backface from"),
        PRM_Name("affect", "Affector"),
        PRM_Name("removegrp", "Delete Unused Groups"),
    };
    static PRM_Name negateItems[] = {PRM_Name("dele", "Delete Selected"),
                                     PRM_Name("keep", "Delete Non-Selected"), PRM_Name()};
    static PRM_ChoiceList negateMenu(PRM_CHOICELIST_SINGLE, negateItems);
    static PRM_Name opItems[] = {PRM_Name("pattern", "Delete by Pattern"),
                                 PRM_Name("range", "Delete by Range"),
                                 PRM_Name("filter", "Delete by Expression"), PRM_Name()};
    static PRM_ChoiceList opMenu(PRM_CHOICELIST_SINGLE, opItems);
    static PRM_Name boundItems[] = {PRM_Name("usebbox", "Bounding Box"),
                                    PRM_Name("usebsphere", "Bounding Sphere"), PRM_Name()};
    static PRM_ChoiceList boundMenu(PRM_CHOICELIST_SINGLE, boundItems);
    static PRM_Default folders[] = {PRM_Default(4, "Number"), PRM_Default(3, "Bounding Volume"),
                                    PRM_Default(3, "Normal")};
    static PRM_Default all(0, "*"), noObject(0, theDeleteNoObject);
    // The range ends at the expression $N by default, so its value depends on the element count
    // that the cook sets in myVars.
    static PRM_Default rangeDefaults[] = {PRM_Default(0), PRM_Default(0, "$N")};
    static PRM_Default selectDefaults[] = {PRM_Default(1), PRM_Default(2)};
    const unsigned startEnd = PRM_WORD_INT | PRM_VEC_STARTEND;
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &negateMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[1], PRMzeroDefaults, &PRMgroupTypeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[2], PRMzeroDefaults, &SOPgeometryTypeMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &names[3], PRMzeroDefaults, &opMenu),
        PRM_Template(PRM_WORD_INT, 1, &names[4], PRMoneDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[5], &all),
        PRM_Template(startEnd, 2, &names[6], rangeDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_INT, 2, &PRMselectName, selectDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_MENU, 1, &names[7], PRMzeroDefaults, &boundMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsizeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMzAxisDefaults),
        PRM_Template(PRM_WORD_ANGLE, 1, &PRMangleSpreadAngleName, PRMhalfTurnDefaults, nullptr,
                     &PRMrange2),
        PRM_Template(PRM_WORD_STRING, 1, &names[8], &noObject, &SOPbackfaceObjectMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &names[9], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[10], PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Delete::~SOP_Delete() {}

// Indices from 0 up to SOP_EVAR_COUNT belong to the element variables; others go to the base
// class.
float SOP_Delete::evalVariableValue(int index)
{
    if (index >= 0 && index < SOP_EVAR_COUNT)
        return myVars.value(index);
    return SOP_Node::evalVariableValue(index);
}

int SOP_Delete::cookGeometry(OP_Context &ctx)
{
    // The reset comes first so that no element values of an earlier cook reach the expressions
    // evaluated below.
    myVars.reset();
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The copy has to exist before the count is taken, since N is read from gdp.
    duplicateInput(0, ctx);
    const float t = ctx.time;
    // entity, geotype and negate follow the cook time like the numbers and
    // patterns; only boundtype, groupop, affect, camera and removegrp are
    // read at time 0, so animating those has no effect.
    const int entity = evalInt("entity", 0, t);
    // N counts the input's elements, in and out of the expression pass.
    myVars.setCount(entity == DELETE_POINTS ? int(gdp->numPoints())
                                            : int(gdp->numPrimitives()));

    UT_String pattern, numbers, camera;
    evalString(pattern, "group", 0, t);
    evalString(numbers, "pattern", 0, t);
    evalString(camera, "camera", 0, 0.0f);
    GU_GroupParms parms;
    parms.pattern = numbers.buffer() ? numbers.buffer() : "";
    parms.ordered = 0;
    parms.rangeStart = evalInt("range", 0, t);
    parms.rangeEnd = evalInt("range", 1, t);
    parms.select = evalInt("select", 0, t);
    parms.period = evalInt("select", 1, t);
    for (int i = 0; i < 3; i++) {
        // The size is entered as a full extent and passed on as half of it: 3 becomes 1.5 to
        // either side of the center.
        parms.size[i] = evalFloat("size", i, t) * 0.5f;
        parms.center[i] = evalFloat("t", i, t);
        parms.rotation[i] = 0.0f;
        parms.direction[i] = evalFloat("dir", i, t);
    }
    parms.angle = evalFloat("angle", 0, t);
    parms.boundType = evalInt("boundtype", 0, 0.0f);
    parms.numberType = evalInt("groupop", 0, 0.0f);
    // The bits combine: a value of 5 turns on the number and normal tests and leaves bounding off.
    const int affect = evalInt("affect", 0, 0.0f);
    parms.doBound = (affect & SOP_DELETE_BOUNDING) != 0;
    parms.doNumber = (affect & SOP_DELETE_NUMBER) != 0;
    parms.doNormal = (affect & SOP_DELETE_NORMAL) != 0;

    // A null string is passed on as well; only the exact default text skips the lookup. A camera
    // found here has an effect only when affect is not zero, because apply runs only then.
    if (!camera.buffer() || std::strcmp(camera.buffer(), theDeleteNoObject) != 0) {
        UT_Vector3 pos(0, 0, 0);
        if (SOPbackfaceCamera(this, camera.buffer(), ctx, pos)) {
            parms.doBackface = 1;
            parms.camera[0] = pos.x();
            parms.camera[1] = pos.y();
            parms.camera[2] = pos.z();
        }
    }

    GB_PrimitiveGroup *parsedPrims = nullptr;
    GB_PointGroup *parsedPoints = nullptr;
    // The parsed groups are temporary copies, so they go back to the group parser once the
    // deletion is done.
    if (pattern.buffer() && *pattern.buffer())
        parseGroupsCopy(pattern.buffer(), gdp, &parsedPrims, &parsedPoints, 0);
    // Errors raised so far are moved to this node first, so that the severity check below can see
    // them.
    stealGlobalErrors();
    // Only a parsed group of the chosen entity can be merged; a pattern may also yield a group of
    // the other kind.
    const bool named = entity == DELETE_POINTS ? parsedPoints != nullptr : parsedPrims != nullptr;
    // With no test switched on and no group parsed, the whole block is skipped: the copy passes
    // through unchanged even when negate is set, and unused groups stay.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
        (affect != 0 || parsedPrims || parsedPoints)) {
        const unsigned mask = SOPgeometryTypeMask(evalInt("geotype", 0, t));
        std::unique_ptr<GU_GroupBuilder> builder;
        if (entity == DELETE_POINTS)
            builder = std::make_unique<GU_PointGroupBuilder>(gdp, mask);
        else
            builder = std::make_unique<GU_PrimGroupBuilder>(gdp, mask);
        builder->setInterrupt(ctx.interrupt);
        // The builder makes this group and also destroys it below, after the deletion has used it.
        GB_Group *doomed =
            builder->newGroup(entity == DELETE_POINTS ? "_deleteptgrp_" : "_deleteprimgrp_");
        if (affect != 0)
            builder->apply(parms);
        // Taking the list by its base class lets the union, inversion and empty test below serve
        // both kinds of element.
        GB_GroupList &list = entity == DELETE_POINTS
                                 ? static_cast<GB_GroupList &>(gdp->pointGroups())
                                 : static_cast<GB_GroupList &>(gdp->primitiveGroups());
        // The pattern's elements are added after the tests, so an element is selected if either
        // picks it.
        if (named)
            list.unionGroup(*doomed, entity == DELETE_POINTS
                                         ? static_cast<const GB_Group &>(*parsedPoints)
                                         : static_cast<const GB_Group &>(*parsedPrims));

        // The expression pass gets the group after the merge and before the inversion, so negate
        // also turns round what the expression decided.
        if (parms.doNumber && parms.numberType == DELETE_BY_EXPRESSION)
            SOPfilterElements(*this, myVars, *gdp, entity == DELETE_POINTS, *doomed, 0, t,
                              ctx.interrupt);
        // Inversion must be the last change to the selection: with 3 of 10 points selected, the
        // other 7 are deleted.
        if (evalInt("negate", 0, t) == 1)
            list.toggleGroup(*doomed);

        if (entity == DELETE_POINTS) {
            // An empty selection skips the call, so the warning is kept for a selection from which
            // no point could be removed.
            if (!list.isEmpty(*doomed)) {
                if (gdp->deletePoints(*static_cast<GB_PointGroup *>(doomed), 0) == 0)
                    UTaddWarning("SOP", theSopWarnDegenerate);
                // Losing points can leave primitives degenerate, so these are cleaned up after the
                // points are gone.
                gdp->removeDegeneratePrimitives(nullptr, 0);
            }
        } else {
            gdp->deletePrimitives(*static_cast<GB_PrimitiveGroup *>(doomed), 1);
        }
        // The temporary groups are destroyed before the empty groups are cleared, so that pass
        // deals only with groups that belong to the detail.
        builder->destroyGroup();
        if (parsedPrims)
            getGroupParser().destroyTempGroup(parsedPrims);
        if (parsedPoints)
            getGroupParser().destroyTempGroup(parsedPoints);
        if (evalInt("removegrp", 0, 0.0f)) {
            gdp->destroyEmptyPointGroups();
            gdp->destroyEmptyPrimitiveGroups();
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
