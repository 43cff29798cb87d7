/*
 * Deforms the input's points with the chosen operation and serves the input's bounding box to
 * parameter expressions. The cook locks the input, brings the output's copy up to date through
 * myKept, evaluates the parameters and hands them to the detail's twist with the input as the
 * source of positions. While those parameters are evaluated, an expression may call back into
 * evalVariableValue, which reads myInput and measures the box on first use. For that reason
 * myInput and myBoxValid are set before the first parameter is read.
 */
#include "sop/SOP_Twist.h"

#include <string>

#include "ch/CH_Manager.h"
#include "gu/deform/GU_Deform.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// These ids tie the variable table to the switch in evalVariableValue, which takes everything from
// TW_CEX to TW_SIZEZ as its own. An id added outside that range would go to the base class.
enum TwistVariable {
    TW_CEX, TW_CEY, TW_CEZ,
    TW_XMIN, TW_XMAX, TW_YMIN, TW_YMAX, TW_ZMIN, TW_ZMAX,
    TW_SIZEX, TW_SIZEY, TW_SIZEZ
};
static_assert(TW_CEX == 0 && TW_SIZEZ == 11, "variable indices are stored");

// "SOP" message with its own text.
const int theSopMessage = 4;

} // namespace

PRM_Template *SOPgetTwistTemplates()
{
    static PRM_Name opName("op", "Operation");
    // The position in this menu is the number handed to the detail's twist, so the order is part
    // of the behaviour.
    static PRM_Name opItems[] = {
        PRM_Name("twist", "Twist"), PRM_Name("bend", "Bend"),
        PRM_Name("shear", "Shear"), PRM_Name("taper", "Taper"),
        PRM_Name("ltaper", "Linear Taper"),
        PRM_Name("squash", "Squash & Stretch"), PRM_Name()};
    static PRM_ChoiceList opMenu(PRM_CHOICELIST_SINGLE, opItems);
    static PRM_Name paxisName("paxis", "Primary Axis");
    static PRM_Name saxisName("saxis", "Secondary Axis");
    static PRM_Name strengthName("strength", "Strength");
    static PRM_Name rollName("roll", "Rolloff");
    static PRM_Range rollRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 180);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr,
                     &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &opName, PRMzeroDefaults, &opMenu),
        PRM_Template(PRM_WORD_MENU, 1, &paxisName, PRMzeroDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_MENU, 1, &saxisName, PRMoneDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMpName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &strengthName, PRMoneDefaults, nullptr,
                     &PRMrange1),
        PRM_Template(PRM_WORD_FLOAT, 1, &rollName, PRMoneDefaults, nullptr, &rollRange),
        PRM_Template()};
    return t;
}

const CH_LocalVariable *SOPgetTwistVariables()
{
    static const CH_LocalVariable v[] = {
        {"CEX", TW_CEX, 0},     {"CEY", TW_CEY, 0},     {"CEZ", TW_CEZ, 0},
        {"XMIN", TW_XMIN, 0},   {"XMAX", TW_XMAX, 0},   {"YMIN", TW_YMIN, 0},
        {"YMAX", TW_YMAX, 0},   {"ZMIN", TW_ZMIN, 0},   {"ZMAX", TW_ZMAX, 0},
        {"SIZEX", TW_SIZEX, 0}, {"SIZEY", TW_SIZEY, 0}, {"SIZEZ", TW_SIZEZ, 0},
        {nullptr, 0, 0}};
    return v;
}

SOP_Twist::~SOP_Twist() {}

float SOP_Twist::evalVariableValue(int index)
{
    if (index < TW_CEX || index > TW_SIZEZ)
        return SOP_Node::evalVariableValue(index);
    // Outside a cook there is no input to measure, and the box variables read as 0.
    if (!myInput)
        return 0.0f;
    // Measured at most once a cook, and only if an expression asks for it. When getPointBBox gives
    // no box, a default one is kept and not asked for again.
    if (!myBoxValid) {
        if (!myInput->getPointBBox(&myBox))
            myBox = UT_BoundingBox();
        myBoxValid = true;
    }
    const UT_BoundingBox &b = myBox;
    switch (index) {
    // An input from x = 2 to x = 6 gives CEX 4 and SIZEX 4.
    case TW_CEX: return (b.xmin + b.xmax) * 0.5f;
    case TW_CEY: return (b.ymin + b.ymax) * 0.5f;
    case TW_CEZ: return (b.zmin + b.zmax) * 0.5f;
    case TW_XMIN: return b.xmin;
    case TW_XMAX: return b.xmax;
    case TW_YMIN: return b.ymin;
    case TW_YMAX: return b.ymax;
    case TW_ZMIN: return b.zmin;
    case TW_ZMAX: return b.zmax;
    case TW_SIZEX: return b.xmax - b.xmin;
    case TW_SIZEY: return b.ymax - b.ymin;
    // The range test above leaves only TW_SIZEZ for this branch.
    default: return b.zmax - b.zmin;
    }
}

int SOP_Twist::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        // Without its input the cook cannot vouch for the kept structure, so it is dropped before
        // returning.
        myKept.drop();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    // The input may have changed since the last cook, so the box has to be measured again.
    myBoxValid = false;
    // The deformation sets every position from the input, so an input that
    // cooked again with its structure kept gives only its values (only its
    // point values when its last cook wrote nothing else) instead of a
    // whole copy of the input at every frame it moves.
    SourceCopy how = SOURCE_WHOLE;
    duplicateKeptSource(0, ctx, myKept, how);
    myInput = inputGeo(0, ctx);

    const GB_PointGroup *group = cookPointGroup("group", t);
    GU_TwistParms parms;
    parms.interrupt = ctx.interrupt;
    // Positions are read from the input and not from the output, which may still hold the points
    // as the last cook moved them. Deforming those would add up from frame to frame.
    parms.source = myInput;
    parms.primaryAxis = evalInt("paxis", 0, 0.0f);
    parms.secondaryAxis = evalInt("saxis", 0, 0.0f);
    parms.strength = evalFloat("strength", 0, t);
    parms.rolloff = evalFloat("roll", 0, t);
    parms.pivot = UT_Vector3(evalFloat("p", 0, t), evalFloat("p", 1, t),
                             evalFloat("p", 2, t));
    parms.group = group;
    // The drawing's normals of the output stay and are computed again from
    // the moved points at the end: dropping them would lay out every
    // point's values anew twice a frame, here and when the view adds them
    // back.
    parms.keepInternalNormals = true;
    stealGlobalErrors();
    // An error in the group or in a parameter skips the deformation, but the unlocking and
    // endKeptCook below still run.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && myInput) {
        int nonFinite = 0;
        gdp->twist(evalInt("op", 0, 0.0f), parms, &nonFinite);
        if (nonFinite > 0) {
            const std::string text =
                std::to_string(nonFinite) +
                " points keep their positions: the taper factor is not "
                "finite there.";
            UTaddWarning("SOP", theSopMessage, text.c_str());
        }
        gdp->markCachesDirty(3);
        SOPcheckFinitePoints(*gdp);
    }
    // The pointer is good only while the input is locked, so it goes first.
    myInput = nullptr;
    unlockInputs();
    stealGlobalErrors();
    // Pairs with duplicateKeptSource above and takes the same record and the same way of copying.
    endKeptCook(ctx, myKept, how);
    return getErrorManager().getSeverity();
}
