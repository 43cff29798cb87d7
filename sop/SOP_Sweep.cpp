/*
 * Cooks the sweep: the inputs, groups and parameters are gathered into one GU_SweepParms record
 * for gdp->sweep, which calls back here for roll, scale and twist where they vary along a path.
 * The record, the current path and point numbers and the kept result are members, so the callbacks
 * and the local variables read what the cook and valueAtPoint last stored. A cook locks the
 * inputs, fills the record, sweeps, and then clears the borrowed pointers before the temporary
 * groups and the locks are given up.
 */
#include "sop/SOP_Sweep.h"

#include <string>

#include "ch/CH_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

// "The current group name `%s' already exists."
enum { SOP_SWEEP_ERR_GROUP_EXISTS = 5 };

} // namespace

// The list is built on the first call and returned by pointer. Its entries are given the addresses
// of the names, ranges and menus, so these must be static too and outlive the call. The empty
// PRM_Template closes the list.
PRM_Template *SOPgetSweepTemplates()
{
    // Each number is how many parameters the page takes, in list order after the switcher: 13 from
    // xgrp to roll, then 4 from newg to fast. Adding or moving a parameter means changing these
    // counts, or later parameters land on the wrong page.
    static PRM_Default folders[] = {PRM_Default(13, "Sweep"), PRM_Default(4, "Output")};
    static PRM_Name xgrp("xgrp", "X-Section Group");
    static PRM_Name pathgrp("pathgrp", "Path Group");
    static PRM_Name refgrp("refgrp", "Reference Group");
    static PRM_Name angle("angle", "Angle Fix");
    static PRM_Name noflip("noflip", "Fix Flipping");
    static PRM_Name skipcoin("skipcoin", "Remove Coincident Points on Path");
    static PRM_Name aimatref("aimatref", "Aim at Reference Points");
    static PRM_Name usevtx("usevtx", "Use Vertex");
    static PRM_Name vertex("vertex", "Connection Vertex");
    static PRM_Name twist("twist", "Twist");
    static PRM_Name roll("roll", "Roll");
    static PRM_Name newg("newg", "Create Groups");
    static PRM_Name sweepgrp("sweepgrp", "Sweep Groups");
    static PRM_Name skin("skin", "Skin Output");
    // The position in this list is the value that cookGeometry reads for skin: 0 is off, 1 is on,
    // 2 is on with auto close. The empty name ends the list.
    static PRM_Name skinItems[] = {PRM_Name("off", "Off"), PRM_Name("on", "On"),
                                   PRM_Name("auto", "On with Auto Close"), PRM_Name()};
    static PRM_ChoiceList skinMenu(PRM_CHOICELIST_SINGLE, skinItems);
    static PRM_Name fast("fast", "Fast Sweep");
    static PRM_Default groupDefault(0, "sweepGroup");
    static PRM_Range vertexRange(PRM_RANGE_HARD, 0, PRM_RANGE_HARD, 100);
    // The group menus list the groups of inputs 0, 1 and 2.
    static void *const pathInput = reinterpret_cast<void *>(intptr_t(1));
    // The pointer carries the input number itself, not an address, so it must never be
    // dereferenced.
    static void *const refInput = reinterpret_cast<void *>(intptr_t(2));
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_STRING, 1, &xgrp, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &pathgrp, nullptr, &SOPprimGroupMenu(), nullptr,
                     nullptr, pathInput),
        PRM_Template(PRM_WORD_STRING, 1, &refgrp, nullptr, &SOPprimGroupMenu(), nullptr,
                     nullptr, refInput),
        PRM_Template(PRM_WORD_MENU, 1, &PRMcycleName, PRMzeroDefaults, &PRMprimOrderMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &angle, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &noflip, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &skipcoin, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &aimatref, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &usevtx, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &vertex, PRMzeroDefaults, nullptr, &vertexRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMscaleName, PRMoneDefaults, nullptr, &PRMrange19),
        PRM_Template(PRM_WORD_FLOAT, 1, &twist, PRMzeroDefaults, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_FLOAT, 1, &roll, PRMzeroDefaults, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_TOGGLE, 1, &newg, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &sweepgrp, &groupDefault),
        PRM_Template(PRM_WORD_MENU, 1, &skin, PRMzeroDefaults, &skinMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &fast, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

const CH_LocalVariable *SOPgetSweepVariables()
{
    static const CH_LocalVariable v[] = {{"PT", SOP_SWEEP_PT, 0},
                                         {"NPT", SOP_SWEEP_NPT, 0},
                                         {"PATH", SOP_SWEEP_PATH, 0},
                                         {"PCT", SOP_SWEEP_PCT, 0},
                                         {nullptr, 0, 0}};
    return v;
}

SOP_Sweep::~SOP_Sweep() {}

// Reading PT, PATH or PCT raises myVarUsed, which is how perPoint in cookGeometry finds out that
// an expression changes along the paths.
float SOP_Sweep::evalVariableValue(int index)
{
    switch (index) {
    case SOP_SWEEP_PT:
        myVarUsed = true;
        return float(myPoint);
    case SOP_SWEEP_NPT:
        return float(myCount);
    case SOP_SWEEP_PATH:
        myVarUsed = true;
        return float(myPath);
    case SOP_SWEEP_PCT:
        myVarUsed = true;
        // Point 2 of 8 gives 0.25 and the last one, point 7, gives 0.875, so the value stays below
        // 1. The zero test is needed because perPoint evaluates the parameters with the count set
        // to 0.
        return myCount ? float(myPoint) / float(myCount) : 0.0f;
    default:
        return SOP_Node::evalVariableValue(index);
    }
}

float SOP_Sweep::valueAtPoint(const char *parm, int attribOffset, int path, int point, int count)
{
    // These are stored before the parameter is evaluated, because its expression reads them back
    // through evalVariableValue.
    myPath = path;
    myPoint = point;
    myCount = count;
    // The attribute is read at the point numbered by the path index; an
    // index past the path geometry's points takes the parameter instead.
    const GU_Detail *paths = myParms.pathGeo;
    if (attribOffset >= 0 && paths && point >= 0 && unsigned(point) < paths->numPoints())
        return paths->point(unsigned(point))->getData().floatAt(attribOffset)[0];
    // The callbacks are not given a time, so the evaluation uses the one that cookGeometry saved
    // before it started the sweep.
    return evalFloat(parm, 0, myCookTime);
}

float SOP_Sweep::twistAtPoint(void *node, int path, int point, int count)
{
    // The cast holds only because cookGeometry stores its own SOP_Sweep pointer in callbackData;
    // the other two callbacks rely on the same thing.
    auto *me = static_cast<SOP_Sweep *>(node);
    return me->valueAtPoint("twist", me->myTwistOffset, path, point, count);
}

float SOP_Sweep::scaleAtPoint(void *node, int path, int point, int count)
{
    auto *me = static_cast<SOP_Sweep *>(node);
    return me->valueAtPoint("scale", me->myScaleOffset, path, point, count);
}

float SOP_Sweep::rollAtPoint(void *node, int path, int point, int count)
{
    auto *me = static_cast<SOP_Sweep *>(node);
    return me->valueAtPoint("roll", me->myRollOffset, path, point, count);
}

int SOP_Sweep::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    GU_Detail *xsec = inputGeo(0, ctx);
    GU_Detail *paths = inputGeo(1, ctx);
    GU_Detail *refs = getInput(2) ? inputGeo(2, ctx) : nullptr;
    GU_SweepParms &p = myParms;
    p.interrupt = ctx.interrupt;
    p.xsecGeo = xsec;
    p.pathGeo = paths;
    p.refGeo = refs;
    p.xsecGroup = p.pathGroup = p.refGroup = nullptr;

    // A missing detail gives a null group, so an unconnected third input needs no test of its own.
    auto group = [&](const char *token, GU_Detail *d) -> const GB_PrimitiveGroup * {
        return d ? cookPrimitiveGroup(token, t, false, d) : nullptr;
    };
    p.xsecGroup = group("xgrp", xsec);
    p.pathGroup = group("pathgrp", paths);
    p.refGroup = group("refgrp", refs);

    UT_String name;
    // The group name, like the menus and toggles below, is evaluated at time 0, so animating it
    // has no effect; vertex, roll, scale and twist follow the cook time.
    evalString(name, "sweepgrp", 0, 0.0f);
    const char *groupName = name.buffer() ? name.buffer() : "";
    if (*groupName && gdp->primitiveGroups().find(groupName))
        UTaddError("SOP", SOP_SWEEP_ERR_GROUP_EXISTS, groupName);
    // Errors from the group patterns and the name check are collected here, so that the severity
    // test below sees them and skips the sweep.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        p.cycleType = evalInt("cycle", 0, 0.0f);
        p.skipCoincident = evalInt("skipcoin", 0, 0.0f);
        p.useVertex = evalInt("usevtx", 0, 0.0f);
        p.aimAtReference = evalInt("aimatref", 0, 0.0f);
        p.connectionVertex = evalInt("vertex", 0, t);
        p.createGroups = evalInt("newg", 0, 0.0f) && *groupName ? 1 : 0;
        p.groupName = groupName;
        // The record is kept between cooks and perPoint fills a slot only for a varying value, so
        // without this reset a callback from an earlier cook would still be used for a value that
        // is now constant.
        p.twistCallback = p.scaleCallback = p.rollCallback = nullptr;

        // A per-point value comes from the path's attribute, or from an
        // expression reading the point; a constant goes in as it is.
        auto perPoint = [&](const char *parm, const char *attrib, float &value, int &offset,
                            GU_SweepCallback cb, GU_SweepCallback &slot) {
            // The parameter is evaluated once as a trial. A plain 30 leaves the flag down and goes
            // into the record as 30; an expression that reads PT raises it, and the callback is
            // installed to give a value for each point.
            myVarUsed = false;
            myPath = myPoint = myCount = 0;
            value = evalFloat(parm, 0, t);
            offset = paths ? paths->findAttribute(attrib, 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT) : -1;
            if (offset >= 0 || myVarUsed)
                slot = cb;
        };
        perPoint("roll", "Roll", p.roll, myRollOffset, rollAtPoint, p.rollCallback);
        perPoint("scale", "Scale", p.scale, myScaleOffset, scaleAtPoint, p.scaleCallback);
        perPoint("twist", "Twist", p.twist, myTwistOffset, twistAtPoint, p.twistCallback);
        p.callbackData = this;

        const int skin = evalInt("skin", 0, 0.0f);
        const int fast = evalInt("fast", 0, 0.0f);
        // The skin mode stays in the record even when a kept result is
        // handed over: the fast pass never skins, and a kept result that no
        // longer fits the inputs is swept again in full, which must skin
        // (with the mode cleared it would give bare copies).
        p.skin = skin;
        // The kept result is used only in fast mode and for the skin mode it was made with.
        // myPrevSkin starts at -1, which matches no menu entry.
        if (!fast || skin != myPrevSkin)
            myCache.reset();
        p.cache = myCache.get();
        p.fixFlags = (evalInt("angle", 0, 0.0f) ? GU_SWEEP_FIX_ANGLE : 0) |
                     (evalInt("noflip", 0, 0.0f) ? GU_SWEEP_FIX_FLIP : 0);
        stealGlobalErrors();
        myCookTime = t;
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            if (xsec && paths) {
                gdp->sweep(p);
                // The kept result follows the output whenever it was (re)built.
                if (fast && (!myCache || myCache->numPoints() != gdp->numPoints() ||
                             myCache->numPrimitives() != gdp->numPrimitives())) {
                    // Replacing the cache frees the detail that p.cache may still point to, which
                    // is one reason why p.cache is cleared below.
                    myCache = std::make_unique<GU_Detail>();
                    myCache->copy(*gdp, 0);
                }
                myPrevSkin = skin;
            }
            // Without a section or a path the sweep is skipped and the
            // output keeps what it held.
        }
    }
    // The record outlives this cook, but the input details, the temporary groups and the local
    // name string do not, so no pointer to them may stay behind. After this, valueAtPoint finds no
    // path geometry and falls back on the parameter.
    p.xsecGeo = p.pathGeo = p.refGeo = nullptr;
    p.xsecGroup = p.pathGroup = p.refGroup = nullptr;
    p.cache = nullptr;
    p.groupName = nullptr;
    getGroupParser().destroyAllTempGroups();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
