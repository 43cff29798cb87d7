/*
 * Gathers the fillet settings into one block held by the node, then runs the geometry's fillet
 * routine on one subgroup of primitives after another. The cook passes its edit step to the
 * input-copying helper, which hands it the group to work on. That step fills the block, merges a
 * second input when two are connected, and starts the subgroup walk. The walk's callback gets no
 * settings of its own, so the block must be complete before it starts.
 */
#include "sop/SOP_Fillet.h"

#include "geo/GB_Group.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#include <algorithm>

namespace {

// The built type masks of the "primtype" menu entries.
const int FILLET_PRIM_TYPES[] = {0, 0x11, 0x22, 0x44};

}  // namespace

// The tokens named here are the strings the cook evaluates, so both must change together. The
// empty template ends the list.
PRM_Template *SOPgetFilletTemplates()
{
    static PRM_Name filletName("fillet", "Fillet");
    static PRM_Name typeName("fillettype", "Fillet Type");
    static PRM_Name typeItems[] = {PRM_Name("freeform", "Freeform"),
                                   PRM_Name("convex", "Convex"),
                                   PRM_Name("circular", "Circular"), PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name primName("primtype", "Primitive Type");
    static PRM_Name primItems[] = {PRM_Name("", "Input Geometry Type"),
                                   PRM_Name("poly", "Polygon"), PRM_Name("nurbs", "NURBS"),
                                   PRM_Name("bezier", "Bezier"), PRM_Name()};
    static PRM_ChoiceList primMenu(PRM_CHOICELIST_SINGLE, primItems);
    static PRM_Name orderName("order", "Order");
    static PRM_Name leftName("leftuv", "Left UV");
    static PRM_Name rightName("rightuv", "Right UV");
    static PRM_Name widthName("lrwidth", "LR Width");
    static PRM_Name scaleName("lrscale", "LR Scale");
    static PRM_Name offsetName("lroffset", "LR Offset");
    static PRM_Name seamName("seamless", "Match input to fillets");
    static PRM_Name cutName("cut", "Cut Primitives");
    static PRM_Default scaleDef[] = {PRM_Default(0.25f), PRM_Default(-0.25f)};
    static PRM_Range soft2(PRM_RANGE_UI, -2, PRM_RANGE_UI, 2);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &filletName, PRMzeroDefaults, &PRMprimGroupingMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMincName, PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMloopName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMdirName, PRMzeroDefaults, &PRMjoinDirectionMenu),
        PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMzeroDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &primName, PRMzeroDefaults, &primMenu),
        PRM_Template(PRM_WORD_INT, 1, &orderName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_FLOAT, 2, &leftName, PRMxAxisDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &rightName, PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &widthName, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &scaleName, scaleDef, nullptr, &soft2),
        PRM_Template(PRM_WORD_FLOAT, 2, &offsetName, PRMzeroDefaults, nullptr, &soft2),
        PRM_Template(PRM_WORD_TOGGLE, 1, &seamName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &cutName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Fillet::~SOP_Fillet() {}

// Sets only the group; the other settings, target included, are those fillet() stored before the
// walk.
void SOP_Fillet::filletSubgroup(GB_Group *group, void *)
{
    myParms.group = static_cast<GB_PrimitiveGroup *>(group);
    gdp->fillet(myParms);
}

int SOP_Fillet::cookGeometry(OP_Context &ctx)
{
    return cookInputCopy(ctx, true, static_cast<InputCopyEdit>(&SOP_Fillet::fillet));
}

void SOP_Fillet::fillet(OP_Context &ctx, GB_PrimitiveGroup *group)
{
    const float t = ctx.time;
    GU_FilletParms &p = myParms;
    // A fresh block keeps values of an earlier cook out of this one. Menus and toggles are then
    // read at time 0 and numeric fields at the cook time, so an animated menu does not vary.
    p = GU_FilletParms();
    p.interrupt = ctx.interrupt;
    p.inU = evalInt("dir", 0, 0.0f) == 0;
    p.filletType = std::clamp(evalInt("fillettype", 0, 0.0f), 0, 2);
    // The clamp keeps the index inside the four-entry table: a value of 7 becomes 3 and picks
    // 0x44.
    p.primType = FILLET_PRIM_TYPES[std::clamp(evalInt("primtype", 0, 0.0f), 0, 3)];
    p.order = evalInt("order", 0, t);
    // The direction picks which component of each UV pair is the position and which the start.
    // With dir 0, leftuv (0.5, 0.25) gives leftU 0.5 and leftStart 0.25; with dir 1 the two swap.
    const int along = p.inU ? 0 : 1, across = 1 - along;
    p.leftU = evalFloat("leftuv", along, t);
    p.rightU = evalFloat("rightuv", along, t);
    p.leftStart = evalFloat("leftuv", across, t);
    // The end is cut off at 1: start 0.25 with width 1 gives 1.25, stored as 1. The components of
    // lrwidth mean left and right, whatever the direction.
    p.leftEnd = std::min(p.leftStart + evalFloat("lrwidth", 0, t), 1.0f);
    p.rightStart = evalFloat("rightuv", across, t);
    p.rightEnd = std::min(p.rightStart + evalFloat("lrwidth", 1, t), 1.0f);
    p.leftScale = evalFloat("lrscale", 0, t);
    p.rightScale = evalFloat("lrscale", 1, t);
    p.leftOffset = evalFloat("lroffset", 0, t);
    p.rightOffset = evalFloat("lroffset", 1, t);
    p.seamless = evalInt("seamless", 0, 0.0f);
    p.cut = evalInt("cut", 0, 0.0f);
    p.loop = evalInt("loop", 0, 0.0f);
    p.target = nullptr;
    if (nConnectedInputs() == 2) {
        // Input 2 joins the output; its last primitive is the target.
        if (GU_Detail *other = inputGeo(1, ctx))
            gdp->merge(*other, nullptr, 0);
        // Taken after the merge, since only then is input 2's last primitive the last one in gdp;
        // null when gdp has no primitives.
        p.target = gdp->numPrimitives() ? gdp->primitive(gdp->numPrimitives() - 1) : nullptr;
    }
    forEachPrimitiveSubgroup(static_cast<GroupCallback>(&SOP_Fillet::filletSubgroup), group,
                             nullptr, evalInt("fillet", 0, 0.0f), evalInt("inc", 0, t),
                             "sop_fillet");
    // myParms outlives the cook, so the pointers to this cook's subgroup and target are cleared
    // rather than kept until the next one.
    myParms.group = nullptr;
    myParms.target = nullptr;
}
