/*
 * Copies the input, turns the chosen primitives into plain polygons and meshes, fits a spline to
 * them one by one and deletes the sources that were replaced. The work runs through one group,
 * either the one the user names or a private one holding every primitive. Polygons go to the curve
 * fitters and meshes to the surface fitters, with the method and scope menus choosing among them.
 * Sources stay in the geometry until the loop has ended, because an interrupt or a failed fit may
 * stop it part way.
 */
#include "sop/SOP_Fit.h"

#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_Primitive.h"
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

// The group of every primitive when no Group is given; left, empty, in
// the output.
const char *const theAllPrimsName = "__sop_fit_allprims__";

// Opens or closes one direction as a wrap menu asks.
template <typename Open, typename Close>
void applyWrap(int wrap, int closed, Open open, Close close)
{
    // The third menu value, SOP_FIT_WRAP_AS_PRIMITIVE, matches neither test, so the shape keeps
    // its closure. A shape already in the wanted state is not touched either: wrap 1 with closed 1
    // calls nothing.
    if (wrap == SOP_FIT_WRAP_OFF && closed)
        open();
    else if (wrap == SOP_FIT_WRAP_ON && !closed)
        close();
}

} // namespace

PRM_Template *SOPgetFitTemplates()
{
    // The templates below pick these by position, so a name inserted in the middle shifts every
    // later index.
    static PRM_Name names[] = {
        PRM_Name("method", "Method"),
        PRM_Name("tol", "Tolerance"),
        PRM_Name("smooth", "Smoothness"),
        PRM_Name("multipleu", "U Multiple Knots"),
        PRM_Name("multiplev", "V Multiple Knots"),
        PRM_Name("scope", "Scope"),
        PRM_Name("dataparmu", "U Data Parameter"),
        PRM_Name("dataparmv", "V Data Parameter"),
        PRM_Name("corners", "Fit corners"),
    };
    static PRM_Name methodItems[] = {PRM_Name("approx", "Approximation"),
                                     PRM_Name("interp", "Interpolation"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Name typeItems[] = {PRM_Name("nurbs", "NURBS"), PRM_Name("bezier", "Bezier"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    // The cook compares the chosen item's index with SOP_FitScope, so the order here must follow
    // that enum: local is 1 in both.
    static PRM_Name scopeItems[] = {PRM_Name("global", "Global"),
                                    PRM_Name("local", "Local (Curves Only)"),
                                    PRM_Name("breakpnt", "Breakpoints"), PRM_Name()};
    static PRM_ChoiceList scopeMenu(PRM_CHOICELIST_SINGLE, scopeItems);
    static PRM_Name parmItems[] = {PRM_Name("uniform", "Uniform"),
                                   PRM_Name("chrdlen", "Chord Length"),
                                   PRM_Name("centrip", "Centripetal"), PRM_Name()};
    static PRM_ChoiceList parmMenu(PRM_CHOICELIST_SINGLE, parmItems);
    static PRM_Default empty(0, "");
    // Each number is how many of the templates after the switcher belong to that page: 5, 4 and 6
    // cover the 15 entries between it and the empty one. Adding or moving a parameter means
    // changing its page's count.
    static PRM_Default pages[] = {PRM_Default(5, "Fit"), PRM_Default(4, "Approximation"),
                                  PRM_Default(6, "Interpolation")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &methodMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMzeroDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMorderuName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_INT, 1, &PRMordervName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[1], PRMhundredthDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[3], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[4], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[5], PRMzeroDefaults, &scopeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[6], PRMoneDefaults, &parmMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[7], PRMoneDefaults, &parmMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMcloseuName, PRMtwoDefaults, &PRMwrapUMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMclosevName, PRMtwoDefaults, &PRMwrapVMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Fit::~SOP_Fit() {}

int
SOP_Fit::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    GB_PrimitiveGroup *group = nullptr;
    GB_PrimitiveGroupList &groups = gdp->primitiveGroups();
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePrimitiveGroupsCopy(pattern.buffer());
        // With a null group the fitting block below is skipped, and the cook ends with this error
        // and the copied input unfitted.
        if (!group)
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
    } else {
        // The group may already exist, since an earlier fit operator leaves it empty in its
        // output; it is then reused and refilled.
        group = groups.find(theAllPrimsName);
        if (!group)
            group = groups.newGroup(theAllPrimsName, 1);
        if (group)
            groups.fillGroup(*group);
    }
    GU_Poll intr(ctx.interrupt);
    if (intr.opStart("Fitting Primitives") && group) {
        // Spline surfaces become meshes of their control vertices and
        // curves polygons through theirs; the results stay in the group.
        GU_ConvertParms conv;
        conv.interrupt = ctx.interrupt;
        conv.group = group;
        conv.keepGroups = 1;
        conv.hull = 1;
        // Two passes, because a conversion has a single target type. The loop below fits only
        // polygons and meshes, and finds the converted primitives through the same group.
        conv.fromTypes = GEOPRIMNURBSURF | GEOPRIMBEZSURF;
        conv.toType = GEOPRIMMESH;
        gdp->convert(conv);
        conv.fromTypes = GEOPRIMNURBCURVE | GEOPRIMBEZCURVE;
        conv.toType = GEOPRIMPOLY;
        gdp->convert(conv);
        // Runs after both conversions so the new polygons are covered too. Coinciding neighbours
        // would get the same data parameter under chord length or centripetal spacing, which
        // leaves an interpolation without a unique solution.
        gdp->removeRepeatedVertices(group, 1, 0.001f);

        // The members in group order: an ordered group's own order.
        std::vector<GEO_Primitive *> members;
        // The fits add primitives to gdp, so the members are collected before the first fit.
        const GEO_PrimList &prims = gdp->primitives();
        for (GEO_Primitive *p = prims.head(group); p; p = prims.next(p, group))
            members.push_back(p);
        // Only the sources that were fitted go: a member the loop did not
        // reach, or whose fit failed, stays in the output.
        std::vector<GEO_Primitive *> fitted;
        for (GEO_Primitive *prim : members) {
            if (intr.opInterrupt())
                break;
            const int method = evalInt("method", 0, 0.0f);
            const unsigned curveType = evalInt("type", 0, 0.0f) ? GEOPRIMBEZCURVE
                                                                 : GEOPRIMNURBCURVE;
            const unsigned surfType = evalInt("type", 0, 0.0f) ? GEOPRIMBEZSURF
                                                                : GEOPRIMNURBSURF;
            const int connectivity = evalInt("surftype", 0, 0.0f);
            const int orderU = evalInt("orderu", 0, t), orderV = evalInt("orderv", 0, t);
            const float tol = evalFloat("tol", 0, t), smooth = evalFloat("smooth", 0, t);
            const int multipleU = evalInt("multipleu", 0, 0.0f);
            const int multipleV = evalInt("multiplev", 0, 0.0f);
            const int scope = evalInt("scope", 0, 0.0f);
            const int parmU = evalInt("dataparmu", 0, 0.0f);
            const int parmV = evalInt("dataparmv", 0, 0.0f);
            const int wrapU = evalInt("closeu", 0, 0.0f), wrapV = evalInt("closev", 0, 0.0f);
            const int corners = evalInt("corners", 0, 0.0f);
            GU_Primitive *made = nullptr;
            const unsigned type = prim->getTypeId();
            if (type == GEOPRIMPOLY) {
                auto *face = static_cast<GEO_Face *>(prim);
                if (method == SOP_FIT_INTERPOLATE) {
                    // This changes the source polygon itself, before the fitter reads it.
                    // Approximation does not consult the wrap menus.
                    applyWrap(wrapU, face->isClosed(), [&] { face->open(); },
                              [&] { face->close(); });
                    if (scope == SOP_FIT_GLOBAL)
                        made = gdp->interpolateFace(face, curveType, orderU, parmU, 1);
                    else if (scope == SOP_FIT_LOCAL)
                        made = gdp->fitDirectFace(face, curveType, orderU, corners);
                    else if (scope == SOP_FIT_BREAKPOINTS)
                        made = gdp->interpolateCubicFace(face, curveType, orderU, parmU);
                } else {
                    // The toggle is passed inverted: with U Multiple Knots off, multipleU is 0 and
                    // the fitter gets 1.
                    made = gdp->approximateFace(face, curveType, orderU, tol, smooth,
                                                !multipleU, ctx.interrupt);
                }
            } else if (type == GEOPRIMMESH) {
                auto *hull = static_cast<GEO_Hull *>(prim);
                if (method == SOP_FIT_INTERPOLATE) {
                    applyWrap(wrapU, hull->isWrappedU(), [&] { hull->openU(); },
                              [&] { hull->wrapU(); });
                    applyWrap(wrapV, hull->isWrappedV(), [&] { hull->openV(); },
                              [&] { hull->wrapV(); });
                    // The breakpoint fit needs both orders to be at least 4. Orders 4 and 3 go to
                    // interpolateHull instead, as do the global scope and the local one, which the
                    // menu offers for curves only.
                    if (scope == SOP_FIT_BREAKPOINTS && orderU >= 4 && orderV >= 4)
                        made = gdp->interpolateCubicHull(hull, surfType, orderU, orderV,
                                                         connectivity, parmU, parmV, 1, 1,
                                                         nullptr, nullptr, ctx.interrupt);
                    else
                        made = gdp->interpolateHull(hull, surfType, orderU, orderV,
                                                    connectivity, parmU, parmV, 1, 1, nullptr,
                                                    nullptr, ctx.interrupt);
                } else {
                    made = gdp->approximateHull(hull, surfType, orderU, orderV, connectivity,
                                                tol, smooth, !multipleU, !multipleV,
                                                ctx.interrupt);
                }
            }
            // A null result comes from a failed fit or from a primitive that is neither polygon
            // nor mesh, and it ends the loop. With members A, B and C and no result for B, A is
            // replaced while B and C stay.
            if (!made)
                break;
            fitted.push_back(prim);
        }
        // The deletion takes a group, so the fitted sources are gathered in a temporary one,
        // destroyed once they are gone. If nothing was fitted it stays empty and names no source
        // for removal.
        GB_PrimitiveGroup *doomed = groups.newWorkingGroup("__sop_fit_fitted__", 1);
        if (doomed) {
            for (GEO_Primitive *p : fitted)
                doomed->add(p);
            gdp->deletePrimitives(*doomed, 1);
            groups.destroyGroup(doomed);
        }
        // Looked up by name because group may be the user's own, which must not be emptied here. A
        // group of this name that came in with the input is cleared as well.
        if (GB_PrimitiveGroup *all = groups.find(theAllPrimsName))
            groups.clearGroup(*all);
    }
    intr.opEnd();
    unlockInputs();
    // Errors are gathered into the node before the severity is read, so a bad group pattern shows
    // in the returned value.
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
