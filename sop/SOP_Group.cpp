/*
 * Copies the input and then works on its named point and primitive groups in a fixed order:
 * create, combine, rename, convert, destroy. Each step reads its own parameters and does nothing
 * when its key name is empty, so one cook can run several of them, each seeing the groups the
 * earlier ones left. The steps record a group kind and name in mySelectKind and mySelectName;
 * after the last step that group, if it can still be found, becomes the output's selection. A
 * separate button callback goes the other way and writes the current selection into the pattern
 * parameter.
 */
#include "sop/SOP_Group.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_ElementSelection.h"
#include "gu/select/GU_GroupBuilder.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_Floor.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_IntArray.h"
#include "util/UT_String.h"

namespace {

// "SOP" codes of this operator beside the shared ones.
const int theSopErrGroupExists = 5;  // The current group name `%s' already exists.
const int theSopErrNoNewName = 11;   // No name has been specified for the renaming ...

// These values are compared with the "stdswitcher" parameter, so they must keep the order of the
// tabs array in the templates.
enum { TAB_CREATE = 0, TAB_COMBINE = 1, TAB_EDIT = 2 };
enum { GROUP_PRIMITIVES = 0, GROUP_POINTS = 1 };
enum { GROUP_BY_PATTERN = 0, GROUP_BY_RANGE = 1, GROUP_BY_EXPRESSION = 2 };
enum { CONVERT_TO_POINTS = 0, CONVERT_TO_PRIMITIVES = 1 };
enum { SELECT_POINTS = 0, SELECT_PRIMITIVES = 1 };

// Default of the "camera" parameter. The cook compares against it to tell that no backface object
// was chosen.
const char *const theGroupNoObject = "__no_object__";
// The point-merge tolerance of the edge steps' quad-edge structure.
const float theGroupEdgeFuse = 1e-6f;

// A null buffer and a zero-length string both count as no name.
bool groupEmpty(const UT_String &s) { return !s.buffer() || !*s.buffer(); }

// Edge counts and point numbers from float parameters: NaN and infinities
// never reach an integer conversion.
int groupInt(float v) { return UTtruncInt(v); }

// Whether a primitive is a face (polygon or curve) or a hull (mesh or
// spline surface), and whether a face is closed.
bool groupIsFace(unsigned id) { return (id & (GEOPRIMPOLY | GEOPRIMCURVES)) != 0; }
bool groupIsHull(unsigned id) { return (id & (GEOPRIMMESH | GEOPRIMSPLINESURFS)) != 0; }

} // namespace

PRM_Template *SOPgetGroupTemplates()
{
    // The templates below refer to these names by position. A name inserted in the middle shifts
    // every later index, so names[n] must be renumbered along with it.
    static PRM_Name names[] = {
        PRM_Name("crname", "Group Name"),
        PRM_Name("entity", "Entity"),
        PRM_Name("geotype", "Geometry Type"),
        PRM_Name("switcher2", "Create Switcher"),
        PRM_Name("ordered", "Create Ordered"),
        PRM_Name("groupop", "Operation"),
        PRM_Name("filter", "Filter Expression", 1),
        PRM_Name("transfer", "Transfer Selection To Pattern"),
        PRM_Name("pattern", "Pattern"),
        PRM_Name("range", "Start / End", 1),
        PRM_Name("boundtype", "Bounding Type"),
        PRM_Name("camera", "Backface from"),
        PRM_Name("doangle", "Edge Angle"),
        PRM_Name("edgeangle", "Edge Angle"),
        PRM_Name("dodepth", "Edge Depth"),
        PRM_Name("edgestep", "Edge Depth"),
        PRM_Name("point", "Point Number"),
        PRM_Name("unshared", "Unshared Edges"),
        PRM_Name("boundarygroups", "Create Boundary Groups"),
        PRM_Name("grpequal", "Group ="),
        PRM_Name("not1", "Not"),
        PRM_Name("grp1", "Group 1"),
        PRM_Name("op1", "Operation"),
        PRM_Name("not2", "Not"),
        PRM_Name("grp2", "Group 2"),
        PRM_Name("op2", "Operation"),
        PRM_Name("not3", "Not"),
        PRM_Name("grp3", "Group 3"),
        PRM_Name("op3", "Operation"),
        PRM_Name("not4", "Not"),
        PRM_Name("grp4", "Group 4"),
        PRM_Name("switcher3", "Manage Switcher"),
        PRM_Name("cnvtype", "Convert Type"),
        PRM_Name("convertg", "Group"),
        PRM_Name("cnvtname", "Convert Name"),
        PRM_Name("preserve", "Preserve Original"),
        PRM_Name("oldname", "Group"),
        PRM_Name("newname", "New Name"),
        PRM_Name("destroyname", "Group"),
        PRM_Name("enable", "Enable"),
        PRM_Name("type", "group type"),
    };
    static PRM_Name opItems[] = {PRM_Name("grppattern", "Group by Pattern"),
                                 PRM_Name("grprange", "Group by Range"),
                                 PRM_Name("grpexpression", "Group by Expression"), PRM_Name()};
    static PRM_ChoiceList opMenu(PRM_CHOICELIST_SINGLE, opItems);
    static PRM_Name boundItems[] = {PRM_Name("usebbox", "Bounding Box"),
                                    PRM_Name("usebsphere", "Bounding Sphere"),
                                    PRM_Name("usebobject", "Bounding Object (points only)"),
                                    PRM_Name()};
    static PRM_ChoiceList boundMenu(PRM_CHOICELIST_SINGLE, boundItems);
    static PRM_Name combineItems[] = {PRM_Name("none", "None"),
                                      PRM_Name("or", "Union (Or)"),
                                      PRM_Name("and", "Intersect (And)"),
                                      PRM_Name("xor", "Exclusive Or"),
                                      PRM_Name("sub", "Subtraction"), PRM_Name()};
    static PRM_ChoiceList combineMenu(PRM_CHOICELIST_SINGLE, combineItems);
    // The position counts, not the token: entry 0 runs the branch that turns a primitive group
    // into a point group.
    static PRM_Name convertItems[] = {PRM_Name("toprim", "Primitive to Point Group"),
                                      PRM_Name("topoint", "Point to Primitive Group"),
                                      PRM_Name()};
    static PRM_ChoiceList convertMenu(PRM_CHOICELIST_SINGLE, convertItems);
    static PRM_ChoiceList nameMenu(PRM_CHOICELIST_REPLACE, SOP_Group::buildGroupNameMenu);
    // Same list as nameMenu, but with toggling entries, since "destroyname" is read as a pattern
    // that can hold several names.
    static PRM_ChoiceList destroyMenu(PRM_CHOICELIST_TOGGLE, SOP_Group::buildGroupNameMenu);

    // The numbers are how many templates each tab takes, in list order. Combine's 12 run from
    // "grpequal" to "grp4"; Create's 5 run from "crname" to "ordered". Adding or moving a template
    // means changing the count of its tab.
    static PRM_Default tabs[] = {PRM_Default(5, "Create"), PRM_Default(12, "Combine"),
                                 PRM_Default(1, "Edit")};
    // These counts start after Create's own five: Number has "groupop" to "select", Bounding the
    // type, centre and size, Normal the direction, angle and camera, and Edges "doangle" to
    // "boundarygroups".
    static PRM_Default createTabs[] = {PRM_Default(6, "Number"), PRM_Default(3, "Bounding"),
                                       PRM_Default(3, "Normal"), PRM_Default(7, "Edges")};
    static PRM_Default manageTabs[] = {PRM_Default(4, "Convert"), PRM_Default(2, "Rename"),
                                       PRM_Default(1, "Delete")};
    static PRM_Default all(0, "*"),
        noObject(0, theGroupNoObject);
    // The end defaults to an expression, so the untouched range follows the number of elements and
    // not a fixed number.
    static PRM_Default rangeDefaults[] = {PRM_Default(0), PRM_Default(0, "$N")};
    static PRM_Default selectDefaults[] = {PRM_Default(1), PRM_Default(2)};

    const unsigned switcher = PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER;
    const unsigned startEnd = PRM_WORD_INT | PRM_VEC_STARTEND;
    static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER) == 0x401 &&
                      (PRM_WORD_INT | PRM_VEC_STARTEND) == 0x372,
                  "type words of the switcher and the range");
    // The table stores addresses of the names, defaults and menus above, which is why all of them
    // are static. The empty template at the end closes the list.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPallGroupMenu()),
        PRM_Template(switcher, 3, &PRMstdswitcherName, tabs),
        PRM_Template(PRM_WORD_STRING, 1, &names[0], PRMgroupNameDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[1], PRMzeroDefaults, &PRMgroupTypeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[2], PRMzeroDefaults, &SOPgeometryTypeMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 4, &names[3], createTabs),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[4], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[5], PRMzeroDefaults, &opMenu),
        PRM_Template(PRM_WORD_INT, 1, &names[6], PRMoneDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[7], PRMzeroDefaults, nullptr, nullptr,
                     &SOP_Group::transferCallback),
        PRM_Template(PRM_WORD_STRING, 1, &names[8], &all),
        PRM_Template(startEnd, 2, &names[9], rangeDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_INT, 2, &PRMselectName, selectDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_MENU, 1, &names[10], PRMzeroDefaults, &boundMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsizeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMzAxisDefaults),
        PRM_Template(PRM_WORD_ANGLE, 1, &PRMangleSpreadAngleName, PRMhalfTurnDefaults, nullptr,
                     &PRMrange2),
        PRM_Template(PRM_WORD_STRING, 1, &names[11], &noObject, &SOPbackfaceObjectMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[12], PRMzeroDefaults),
        PRM_Template(PRM_WORD_ANGLE, 1, &names[13], PRMtwentyDefaults, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[14], PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &names[15], PRMzeroDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_INT, 1, &names[16], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[17], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[18], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[19], nullptr, &nameMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[20], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[21], nullptr, &nameMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[22], PRMzeroDefaults, &combineMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[23], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[24], nullptr, &nameMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[25], PRMzeroDefaults, &combineMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[26], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[27], nullptr, &nameMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[28], PRMzeroDefaults, &combineMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[29], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[30], nullptr, &nameMenu),
        PRM_Template(PRM_WORD_SWITCHER, 3, &names[31], manageTabs),
        PRM_Template(PRM_WORD_MENU, 1, &names[32], PRMzeroDefaults, &convertMenu),
        PRM_Template(PRM_WORD_STRING, 1, &names[33], nullptr, &nameMenu),
        PRM_Template(PRM_WORD_STRING, 1, &names[34]),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[35], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[36], nullptr, &nameMenu),
        PRM_Template(PRM_WORD_STRING, 1, &names[37]),
        PRM_Template(PRM_WORD_STRING, 1, &names[38], nullptr, &destroyMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[39], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[40], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Group::SOP_Group(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
}

SOP_Group::~SOP_Group() {}

// Indices below SOP_EVAR_COUNT are answered from myVars, the object that cookGeometry gives the
// element count and that is passed to SOPfilterElements. Anything else is left to the base class.
float SOP_Group::evalVariableValue(int index)
{
    if (index >= 0 && index < SOP_EVAR_COUNT)
        return myVars.value(index);
    return SOP_Node::evalVariableValue(index);
}

void SOP_Group::inputChanged(int index)
{
    // A new bounding object is read again at the next cook.
    if (index == 1) {
        // Dropping the tree and its source together makes the test in createPoints fail, so the
        // tree is rebuilt even if the new input has the same cook count as the old one.
        myBoundTree.reset();
        myBoundSource = nullptr;
        myBoundCookCount = -1;
    }
    SOP_Node::inputChanged(index);
}

// Common ending of a cook whose inputs were locked. The current element is cleared from myVars so
// that it does not outlast the cook, and the errors are moved before the severity is read.
int SOP_Group::endCook()
{
    unlockInputs();
    myVars.clearCurrent();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Fills the builders' record from the parameters and the enable bits. It relies on cookGeometry
// having set myPattern, myCamera and myHasCamera earlier in the same cook.
void SOP_Group::fillParms(OP_Context &ctx, GU_GroupParms &parms, int enable)
{
    const float t = ctx.time;
    parms.pattern = myPattern.buffer() ? myPattern.buffer() : "";
    parms.ordered = evalInt("ordered", 0, 0.0f);
    parms.rangeStart = evalInt("range", 0, t);
    parms.rangeEnd = evalInt("range", 1, t);
    parms.select = evalInt("select", 0, t);
    parms.period = evalInt("select", 1, t);
    for (int i = 0; i < 3; i++) {
        // The parameter is a full width and the record takes half of it: a size of 2 around centre
        // 0 is passed as 1.
        parms.size[i] = evalFloat("size", i, t) * 0.5f;
        parms.center[i] = evalFloat("t", i, t);
        parms.rotation[i] = 0.0f;
        parms.direction[i] = evalFloat("dir", i, t);
    }
    parms.camera[0] = myCamera.x();
    parms.camera[1] = myCamera.y();
    parms.camera[2] = myCamera.z();
    parms.angle = evalFloat("angle", 0, t);
    parms.boundType = evalInt("boundtype", 0, 0.0f);
    parms.numberType = evalInt("groupop", 0, 0.0f);
    parms.doBound = (enable & SOP_GROUP_ENABLE_BOUNDING) != 0;
    parms.doNumber = (enable & SOP_GROUP_ENABLE_NUMBER) != 0;
    parms.doNormal = (enable & SOP_GROUP_ENABLE_NORMAL) != 0;
    // Backface grouping depends on a camera having been found and not on an enable bit of its own.
    parms.doBackface = myHasCamera;
    // Left null here; createPoints sets it after it has the ray tree.
    parms.boundingObject = nullptr;
}

int SOP_Group::cookGeometry(OP_Context &ctx)
{
    // State left by the previous cook is cleared first, so an early return cannot leave an old
    // selection name behind.
    myVars.reset();
    mySelectKind = -1;
    mySelectName.clear();
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The selection a cook leaves holds one of the output's groups: it goes
    // before the copy replaces them.
    if (gdp)
        gdp->setSelection(nullptr);
    duplicateInput(0, ctx);
    // Cleared again after the copy, so the steps below start without a selection whatever
    // duplicateInput did.
    gdp->setSelection(nullptr);
    const float t = ctx.time;
    const int entity = evalInt("entity", 0, 0.0f);
    // The count has to be in place before the pattern and range are evaluated, since their
    // expressions may ask for the number of elements. It counts points or primitives according to
    // the chosen entity.
    myVars.setCount(entity == GROUP_POINTS ? int(gdp->numPoints())
                                            : int(gdp->numPrimitives()));

    evalString(myPattern, "pattern", 0, t);
    UT_String camera, subGroup, name;
    evalString(camera, "camera", 0, 0.0f);
    evalString(subGroup, "group", 0, t);
    evalString(name, "crname", 0, t);
    const int tab = evalInt("stdswitcher", 0, 0.0f);
    const int enable = evalInt("enable", 0, 0.0f);

    myHasCamera = false;
    // The placeholder skips the lookup. A null string does not match it and is passed to
    // SOPbackfaceCamera.
    if (!camera.buffer() || std::strcmp(camera.buffer(), theGroupNoObject) != 0)
        myHasCamera = SOPbackfaceCamera(this, camera.buffer(), ctx, myCamera) != 0;
    // A group name in this parameter only produces a message; the cook goes on as if it were
    // empty.
    if (!groupEmpty(subGroup))
        UTaddMessage("SOP", SOP_ERR_TEXT,
                     "Sub grouping is not implemented yet.\n Incoming groups will have no effect");
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return endCook();

    // With no enable bit set nothing is created, but the combine, rename, convert and destroy
    // steps below still run.
    if (enable) {
        int severity = 0;
        const bool go = entity == GROUP_POINTS
                            ? createPoints(ctx, name, enable, severity)
                            : createPrimitives(ctx, name, enable, severity);
        if (!go) {
            // Every early ending keeps its reports in the node.
            endCook();
            // The larger of the two is returned, because the helper's severity and the one
            // recorded in the node are kept separately.
            return severity > getErrorManager().getSeverity() ? severity
                                                              : getErrorManager().getSeverity();
        }
    }
    // The order matters: a group combined here can be renamed by the next step, converted under
    // its new name, and destroyed at the end.
    combine(tab);
    rename(t);
    convert(tab, t);
    destroyGroups();

    // The chosen group becomes the output's selection when it is still there.
    if (mySelectKind == SELECT_POINTS) {
        // The group is looked up again by name because a later step may have destroyed it; a
        // pointer kept from its creation could be stale. When it is gone the output simply has no
        // selection.
        if (GB_PointGroup *g = gdp->pointGroups().find(mySelectName.c_str())) {
            auto s = std::make_unique<GU_PointSelection>(gdp, g, "__sopptgroup");
            s->updateClosures();
            gdp->setSelection(std::move(s));
        }
    } else if (mySelectKind == SELECT_PRIMITIVES) {
        if (GB_PrimitiveGroup *g = gdp->primitiveGroups().find(mySelectName.c_str())) {
            auto s = std::make_unique<GU_PrimSelection>(gdp, g, "__sopprimgroup");
            s->updateClosures();
            gdp->setSelection(std::move(s));
        }
    }
    return endCook();
}

// Creates one point group from the bounding, number and normal tests, then grows or extends it
// along edges, then filters it by expression. Returning false ends the whole cook with the given
// severity, so the combine and later steps do not run.
bool SOP_Group::createPoints(OP_Context &ctx, const UT_String &name, int enable, int &severity)
{
    const float t = ctx.time;
    // A group needs a name, and a name of its own.
    if (groupEmpty(name) || gdp->pointGroups().find(name.buffer())) {
        if (groupEmpty(name))
            UTaddError("SOP", SOP_ERR_BAD_GROUP, "");
        else
            UTaddError("SOP", theSopErrGroupExists, name.buffer());
        severity = UT_SEVERITY_ERROR;
        return false;
    }
    GU_GroupParms parms;
    fillParms(ctx, parms, enable);
    if (parms.doBound && parms.boundType == GU_GROUP_BOUND_OBJECT) {
        // The bounding object comes from the second input; an unconnected one leads to the error
        // below.
        GU_Detail *object = nInputs() > 1 && getInput(1) ? inputGeo(1, ctx) : nullptr;
        if (!object) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, "");
            severity = UT_SEVERITY_ERROR;
            return false;
        }
        const OP_Node *source = getInput(1);
        // The tree is kept between cooks and rebuilt when the input node differs or has cooked
        // again since. Clearing myBoundSource forces the same rebuild.
        if (!myBoundTree || source != myBoundSource ||
            source->getCookCount() != myBoundCookCount) {
            myBoundTree = std::make_unique<GU_RayTree>(object);
            // A tree the memory budget refused is built again by the next
            // cook, which may have room.
            myBoundSource = myBoundTree->buildError().empty() ? source : nullptr;
            myBoundCookCount = source->getCookCount();
        }
        parms.boundingObject = myBoundTree.get();
    }
    GU_PointGroupBuilder builder(gdp, SOPgeometryTypeMask(evalInt("geotype", 0, 0.0f)));
    builder.setInterrupt(ctx.interrupt);
    auto *group = static_cast<GB_PointGroup *>(builder.newGroup(name.buffer()));
    builder.apply(parms);

    if (enable & SOP_GROUP_ENABLE_EDGES) {
        // Converted through groupInt because the value is a float and may be NaN or infinite. A
        // negative depth switches the edge walk off.
        const int depth = groupInt(evalFloat("edgestep", 0, t));
        const bool doDepth = evalInt("dodepth", 0, 0.0f) && depth >= 0;
        const bool unshared = evalInt("unshared", 0, 0.0f) != 0;
        // When edges are the only enabled method there is no earlier result to grow from, so the
        // walk starts at a single point given by number. It must lie in 0 to numPoints - 1: with 8
        // points, 7 is accepted and 8 is an error.
        if (doDepth && enable == SOP_GROUP_ENABLE_EDGES) {
            const int n = groupInt(evalFloat("point", 0, t));
            if (n < 0 || n >= int(gdp->numPoints())) {
                char text[32];
                std::snprintf(text, sizeof text, "%d", n);
                UTaddError("SOP", SOP_ERR_BAD_POINT, text);
                severity = UT_SEVERITY_ERROR;
                return false;
            }
        }
        if (doDepth || unshared) {
            // The quad-edge structure is built only when one of the two edge options needs it, and
            // both share it.
            GQ_Detail quad(gdp, nullptr, theGroupEdgeFuse, ctx.interrupt);
            if (doDepth) {
                if (enable == SOP_GROUP_ENABLE_EDGES) {
                    GEO_Point *start = gdp->point(unsigned(groupInt(evalFloat("point", 0, t))));
                    // The start point is added by hand before its neighbours are gathered, so it
                    // is a member even at depth 0.
                    group->add(start);
                    quad.groupNeighbourPoints(start, depth, group);
                } else {
                    // Grown from every point the group held, in one walk.
                    GB_PointGroup *seeds = gdp->pointGroups().newWorkingGroup("_tmpGroup", 1);
                    // The seeds are a copy, so the points the walk adds to the group are not taken
                    // for starting points as well.
                    gdp->pointGroups().copyGroup(*seeds, *group);
                    quad.groupNeighbourPoints(*seeds, depth, group);
                    // The working group has served its purpose and must not remain in the output.
                    gdp->destroyPointGroup(seeds);
                }
            }
            if (unshared)
                groupUnsharedPoints(quad, group, name.buffer());
        }
    }

    // This comes last, so the expression is evaluated on what the earlier methods and the edge
    // steps have gathered.
    if ((enable & SOP_GROUP_ENABLE_NUMBER) && parms.numberType == GROUP_BY_EXPRESSION)
        SOPfilterElements(*this, myVars, *gdp, true, *group, evalInt("ordered", 0, 0.0f), t,
                          ctx.interrupt);
    // The new group becomes the selection only while the Create tab is showing; otherwise a later
    // step may choose one.
    if (evalInt("stdswitcher", 0, 0.0f) == TAB_CREATE) {
        mySelectKind = SELECT_POINTS;
        mySelectName = name.buffer();
    }
    return true;
}

// Counterpart of createPoints for primitives, with the same meaning of the return value and
// severity. The edge options differ: here they are a cusp angle and the polygons on unshared
// edges, with no depth walk.
bool SOP_Group::createPrimitives(OP_Context &ctx, const UT_String &name, int enable,
                                 int &severity)
{
    const float t = ctx.time;
    // A group needs a name, and a name of its own.
    if (groupEmpty(name) || gdp->primitiveGroups().find(name.buffer())) {
        if (groupEmpty(name))
            UTaddError("SOP", SOP_ERR_BAD_GROUP, "");
        else
            UTaddError("SOP", theSopErrGroupExists, name.buffer());
        severity = UT_SEVERITY_ERROR;
        return false;
    }
    GU_GroupParms parms;
    fillParms(ctx, parms, enable);
    // Bounding by an object is for points. Here it adds a message and ends the cook before a group
    // is made, and the steps after creation are skipped too.
    if (parms.doBound && parms.boundType == GU_GROUP_BOUND_OBJECT) {
        UTaddMessage("SOP", SOP_ERR_TEXT, "works with point groups");
        severity = UT_SEVERITY_MESSAGE;
        return false;
    }
    GU_PrimGroupBuilder builder(gdp, SOPgeometryTypeMask(evalInt("geotype", 0, 0.0f)));
    builder.setInterrupt(ctx.interrupt);
    auto *group = static_cast<GB_PrimitiveGroup *>(builder.newGroup(name.buffer()));
    builder.apply(parms);

    if (enable & SOP_GROUP_ENABLE_EDGES) {
        const bool doAngle = evalInt("doangle", 0, 0.0f) != 0;
        const bool unshared = evalInt("unshared", 0, 0.0f) != 0;
        if (doAngle || unshared) {
            // Both options share one structure, and each puts its result in the same group.
            GQ_Detail quad(gdp, nullptr, theGroupEdgeFuse, ctx.interrupt);
            if (doAngle)
                quad.createCuspGroup(evalFloat("edgeangle", 0, t), group);
            if (unshared)
                quad.boundaryPolygonGroup(group);
        }
    }

    if ((enable & SOP_GROUP_ENABLE_NUMBER) && parms.numberType == GROUP_BY_EXPRESSION)
        SOPfilterElements(*this, myVars, *gdp, false, *group, evalInt("ordered", 0, 0.0f), t,
                          ctx.interrupt);
    if (evalInt("stdswitcher", 0, 0.0f) == TAB_CREATE) {
        mySelectKind = SELECT_PRIMITIVES;
        mySelectName = name.buffer();
    }
    return true;
}

// Adds the points on open boundaries to the group and, when boundary groups are wanted, also puts
// each loop in a group of its own named after the group: "edge" gives "edge__0", "edge__1" and so
// on. The polygon loops come first, then open faces and hulls, with one running number.
void SOP_Group::groupUnsharedPoints(GQ_Detail &quad, GB_PointGroup *group, const char *name)
{
    const bool loops = evalInt("boundarygroups", 0, 0.0f) != 0;
    UT_IntArray ends;
    // The loop ends are requested only when they will be used for splitting; otherwise a null
    // pointer is passed.
    quad.boundaryPointGroup(group, loops ? &ends : nullptr);

    GB_PointGroupList &list = gdp->pointGroups();
    int loop = 0;
    GB_PointGroup *current = nullptr;
    auto startLoop = [&]() {
        const std::string loopName = std::string(name) + "__" + std::to_string(loop++);
        current = list.find(loopName.c_str());
        // A group that already has this name is emptied and reused with a warning, whereas the
        // main group's own name being taken is an error.
        if (current) {
            UTaddWarning("SOP", theSopErrGroupExists, loopName.c_str());
            list.clearGroup(*current);
        } else {
            current = list.newGroup(loopName.c_str(), 0);
        }
    };
    // Splitting needs the members in the order they were walked, which only an ordered group
    // keeps.
    if (loops && group->isOrdered()) {
        // Members in walking order; a loop ends after each recorded index.
        int index = 0;
        unsigned nextEnd = 0;
        bool open = false;
        const GB_GroupEntryList *members = group->entryList();
        for (GB_GroupEntry *entry = members->first(); entry;
             entry = GB_GroupEntryList::following(entry)) {
            GB_Element *e = entry->element();
            // A loop's group is opened when its first member arrives and not when the previous
            // loop ends, so no empty group follows the last loop.
            if (!open) {
                startLoop();
                open = true;
            }
            current->add(e, 1);
            // With ends of 3 and 7, members 0 to 3 go to the first loop and members 4 to 7 to the
            // second.
            if (nextEnd < ends.count() && index == ends[nextEnd]) {
                nextEnd++;
                open = false;
            }
            index++;
        }
    }

    // Open faces and hull borders, which the polygon walk does not see.
    for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
        GEO_Primitive *prim = gdp->primitive(i);
        const unsigned id = prim->getTypeId();
        // Other primitive types have no border to add, so they are passed over without using up a
        // loop number.
        if (!groupIsFace(id) && !groupIsHull(id))
            continue;
        // Closed faces are the business of the polygon walk above.
        if (groupIsFace(id) && static_cast<GEO_Face *>(prim)->isClosed())
            continue;
        if (loops)
            startLoop();
        auto add = [&](GEO_Point *pt) {
            if (!pt)
                return;
            // The main group gets every point, whether or not separate loops are kept.
            group->add(pt, 1);
            if (loops)
                current->add(pt, 1);
        };
        if (groupIsFace(id)) {
            // All vertices of an open face are added, from the last down to the first.
            for (int v = prim->getVertexCount(); v-- > 0;)
                add(prim->getVertex(unsigned(v)).getPt());
            continue;
        }
        auto *hull = static_cast<GEO_Hull *>(prim);
        const int rows = int(hull->getNumRows()), cols = int(hull->getNumCols());
        if (rows <= 0 || cols <= 0)
            continue;
        // Hull vertices are stored row by row, so with 4 columns row 2, column 1 is vertex 9.
        auto at = [&](int r, int c) { return prim->getVertex(unsigned(r * cols + c)).getPt(); };
        // Four runs go round the border, each stopping one short of its corner because the next
        // run begins there. For 3 rows and 4 columns they visit vertices 0 1 2, 3 7, 11 10 9 and 8
        // 4: ten points, each corner once.
        for (int c = 0; c < cols - 1; c++)
            add(at(0, c));
        for (int r = 0; r < rows - 1; r++)
            add(at(r, cols - 1));
        for (int c = cols - 1; c > 0; c--)
            add(at(rows - 1, c));
        for (int r = rows - 1; r > 0; r--)
            add(at(r, 0));
    }
}

// Evaluates up to four operands from left to right, ((1 op1 2) op2 3) op3 4, each with its own
// "not" toggle, and stores the result in the destination group.
void SOP_Group::combine(int tab)
{
    UT_String dest, g[4];
    evalString(dest, "grpequal", 0, 0.0f);
    evalString(g[0], "grp1", 0, 0.0f);
    // The step needs a destination and a first operand; without either it is taken as unused and
    // reports nothing.
    if (groupEmpty(dest) || groupEmpty(g[0]))
        return;
    evalString(g[1], "grp2", 0, 0.0f);
    evalString(g[2], "grp3", 0, 0.0f);
    evalString(g[3], "grp4", 0, 0.0f);
    const char *notNames[] = {"not1", "not2", "not3", "not4"};
    const char *opNames[] = {"op1", "op2", "op3"};

    std::unique_ptr<GU_GroupBuilder> builder;
    GB_GroupList *list;
    int kind;
    // The first operand decides the kind for the whole step, and primitive groups are searched
    // first. If both kinds have a group of that name, the primitive one is used.
    if (gdp->primitiveGroups().find(g[0].buffer())) {
        builder = std::make_unique<GU_PrimGroupBuilder>(gdp);
        list = &gdp->primitiveGroups();
        kind = SELECT_PRIMITIVES;
    } else if (gdp->pointGroups().find(g[0].buffer())) {
        builder = std::make_unique<GU_PointGroupBuilder>(gdp);
        list = &gdp->pointGroups();
        kind = SELECT_POINTS;
    } else {
        UTaddError("SOP", SOP_ERR_BAD_GROUP, g[0].buffer());
        return;
    }
    // The builder works on a scratch destination, so that the destination
    // may also be an operand and a failed step leaves it as it was.
    static const char *const scratch = "__sop_group_combine__";
    GB_Group *target = list->find(dest.buffer());
    GB_Group *work = builder->newGroup(scratch);
    // Starting from the destination's present members means that copying the scratch back after a
    // failed step restores what was there.
    if (target)
        list->copyGroup(*work, *target);
    builder->combine(evalInt(opNames[0], 0, 0.0f), g[0].buffer(), evalInt(notNames[0], 0, 0.0f),
                     g[1].buffer(), evalInt(notNames[1], 0, 0.0f));
    // The scratch group is both the left operand and the result, so each pass builds on the one
    // before. For i = 2 this applies "op2" with the third group.
    for (int i = 2; i < 4; i++) {
        // An empty operand is skipped together with its operator, so the fourth group may be used
        // without the third.
        if (groupEmpty(g[i]))
            continue;
        builder->combine(evalInt(opNames[i - 1], 0, 0.0f), scratch, 0, g[i].buffer(),
                         evalInt(notNames[i], 0, 0.0f));
    }
    // A missing destination is made only now, once the result is ready to be copied into it.
    if (!target)
        target = list->newGroup(dest.buffer(), 0);
    list->copyGroup(*target, *work);
    // The scratch group goes last, after its members have been copied, so it does not appear in
    // the output.
    builder->destroyGroup();
    if (tab == TAB_COMBINE) {
        mySelectKind = kind;
        mySelectName = dest.buffer();
    }
}

// Renames one group in place, so its members are untouched. Primitive groups are searched before
// point groups, and a name found in both renames the primitive group.
void SOP_Group::rename(float t)
{
    UT_String oldName, newName;
    evalString(oldName, "oldname", 0, 0.0f);
    if (groupEmpty(oldName))
        return;
    evalString(newName, "newname", 0, t);
    if (groupEmpty(newName)) {
        UTaddError("SOP", theSopErrNoNewName);
        return;
    }
    GB_GroupList *list = &gdp->primitiveGroups();
    GB_Group *g = list->find(oldName.buffer());
    if (!g) {
        list = &gdp->pointGroups();
        g = list->find(oldName.buffer());
    }
    if (!g) {
        UTaddError("SOP", SOP_ERR_BAD_GROUP, oldName.buffer());
        return;
    }
    // Two groups of one kind never share a name.
    GB_Group *taken = list->find(newName.buffer());
    // Finding the group itself is no conflict, so renaming a group to its present name passes.
    if (taken && taken != g) {
        UTaddError("SOP", theSopErrGroupExists, newName.buffer());
        return;
    }
    g->setName(newName.buffer());
    // The selection is remembered by name; without this the lookup at the end of the cook would
    // search for the old one.
    if (mySelectName == oldName.buffer())
        mySelectName = newName.buffer();
}

// Makes a point group from a primitive group or the reverse, and then destroys the source unless
// "preserve" is on.
void SOP_Group::convert(int tab, float t)
{
    UT_String source, target;
    evalString(source, "convertg", 0, 0.0f);
    if (groupEmpty(source))
        return;
    evalString(target, "cnvtname", 0, t);
    // With no new name the result takes the source's name. That is no clash, because point and
    // primitive groups are kept in separate lists.
    const char *newName = groupEmpty(target) ? source.buffer() : target.buffer();
    const int type = evalInt("cnvtype", 0, 0.0f);
    const int preserve = evalInt("preserve", 0, 0.0f);
    // The conversion leaves the new group as the selection on the Edit tab,
    // none otherwise.
    if (type == CONVERT_TO_POINTS) {
        GB_PrimitiveGroup *from = gdp->primitiveGroups().find(source.buffer());
        if (!from) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, source.buffer());
            return;
        }
        mySelectKind = -1;
        mySelectName.clear();
        GB_PointGroup *to = gdp->pointGroups().find(newName);
        // An existing group of the target name is emptied and reused, so its former members are
        // lost.
        if (to)
            gdp->pointGroups().clearGroup(*to);
        else
            to = gdp->pointGroups().newGroup(newName, 0);
        const GB_ElementList &prims = gdp->primitiveList();
        // The walk visits the members of the source group alone, and each one hands over all its
        // points, skipping vertices that have none.
        for (GB_Element *e = prims.head(from); e; e = prims.next(e, from)) {
            auto *prim = static_cast<GEO_Primitive *>(e);
            for (int v = 0; v < prim->getVertexCount(); v++)
                if (GEO_Point *pt = prim->getVertex(unsigned(v)).getPt())
                    to->add(pt);
        }
        // The source can go only after the walk, which reads its membership at every step.
        if (!preserve)
            gdp->destroyPrimitiveGroup(from);
        if (tab == TAB_EDIT) {
            mySelectKind = SELECT_POINTS;
            mySelectName = newName;
        }
    } else {
        GB_PointGroup *from = gdp->pointGroups().find(source.buffer());
        if (!from) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, source.buffer());
            return;
        }
        mySelectKind = -1;
        mySelectName.clear();
        GB_PrimitiveGroup *to = gdp->primitiveGroups().find(newName);
        if (to)
            gdp->primitiveGroups().clearGroup(*to);
        else
            to = gdp->primitiveGroups().newGroup(newName, 0);
        for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
            GEO_Primitive *prim = gdp->primitive(i);
            // One member point is enough: a quad with a single corner in the point group is added.
            // The break stops at the first match, so a primitive is added once.
            for (int v = 0; v < prim->getVertexCount(); v++) {
                GEO_Point *pt = prim->getVertex(unsigned(v)).getPt();
                if (pt && from->contains(pt)) {
                    to->add(prim);
                    break;
                }
            }
        }
        if (!preserve)
            gdp->destroyPointGroup(from);
        if (tab == TAB_EDIT) {
            mySelectKind = SELECT_PRIMITIVES;
            mySelectName = newName;
        }
    }
}

// Callback for forEachGroup. The data pointer must be the address of a vector of GB_Group
// pointers, as destroyGroups passes it.
void SOP_Group::collectGroup(GB_Group *group, void *data)
{
    // Numbers in the pattern make a temporary group, which is no group of
    // the detail to destroy.
    if (group && !group->isInternal())
        static_cast<std::vector<GB_Group *> *>(data)->push_back(group);
}

void SOP_Group::destroyGroups()
{
    UT_String pattern;
    evalString(pattern, "destroyname", 0, 0.0f);
    if (groupEmpty(pattern))
        return;
    // Matching groups are collected first and destroyed afterwards, so the group lists do not
    // change while forEachGroup is going through them.
    std::vector<GB_Group *> points, prims;
    forEachGroup(pattern.buffer(), static_cast<GroupCallback>(&SOP_Group::collectGroup), &points,
                 0);
    forEachGroup(pattern.buffer(), static_cast<GroupCallback>(&SOP_Group::collectGroup), &prims,
                 1);
    // A pattern that matches only one kind is fine; the error is for one that matches neither.
    if (points.empty() && prims.empty()) {
        UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
        return;
    }
    for (GB_Group *g : points)
        gdp->destroyPointGroup(static_cast<GB_PointGroup *>(g));
    for (GB_Group *g : prims)
        gdp->destroyPrimitiveGroup(static_cast<GB_PrimitiveGroup *>(g));
}

// Writes the selected elements' numbers into the "pattern" parameter, replacing what was there.
// The pattern becomes empty when nothing is selected or the selection is of the other entity.
void SOP_Group::transferSelection(float)
{
    UT_String text;
    GU_Selection *sel = gdp ? gdp->selection() : nullptr;
    const int entity = evalInt("entity", 0, 0.0f);
    GB_Group *group = nullptr;
    if (sel) {
        GB_Group *g = gdp->selectionGroup();
        // When the detail offers no selection group, the group is taken from the selection object,
        // provided it is an element selection.
        if (!g)
            if (auto *elements = dynamic_cast<GU_ElementSelection *>(sel))
                g = elements->getGroup();
        // The owner test keeps point numbers from being written as primitive numbers or the other
        // way round.
        if (g && g->getOwner() ==
                     (entity == GROUP_POINTS ? static_cast<GB_GroupList *>(&gdp->pointGroups())
                                              : &gdp->primitiveGroups()))
            group = g;
    }
    std::string out;
    if (group) {
        std::vector<int> numbers;
        const GB_ElementList &elements =
            entity == GROUP_POINTS ? gdp->pointList() : gdp->primitiveList();
        // An ordered group is read through its entry list so the pattern repeats the order in
        // which elements were added; otherwise they come in the order of the detail's list.
        if (group->isOrdered()) {
            for (GB_GroupEntry *e = group->entryList()->first(); e;
                 e = GB_GroupEntryList::following(e))
                numbers.push_back(e->element()->getNum());
        } else {
            for (GB_Element *e = elements.head(group); e; e = elements.next(e, group))
                numbers.push_back(e->getNum());
        }
        char buf[32];
        // Runs of numbers that rise by one are shortened: 3 4 5 9 becomes "3-5 9 ". A falling run
        // such as 5 4 3 stays as single numbers, which keeps its order.
        for (size_t i = 0; i < numbers.size();) {
            size_t j = i;
            while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
                j++;
            if (j > i)
                std::snprintf(buf, sizeof buf, "%d-%d ", numbers[i], numbers[j]);
            else
                std::snprintf(buf, sizeof buf, "%d ", numbers[i]);
            out += buf;
            i = j + 1;
        }
    }
    text.assign(out.c_str());
    setString(text, "pattern", 0, 0.0f);
}

// Plain function for the button, which receives the node as an untyped pointer. That pointer must
// have started as an OP_Node pointer; a node of another class is ignored.
int SOP_Group::transferCallback(void *node, int, float t)
{
    if (auto *g = dynamic_cast<SOP_Group *>(static_cast<OP_Node *>(node)))
        g->transferSelection(t);
    return 1;
}

// Fills a menu with the group names of the first input, preceded by the group this node is set to
// create.
void SOP_Group::buildGroupNameMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max <= 0)
        return;
    // The list is ended at once, so returning early leaves a valid empty menu.
    items[0] = PRM_Name();
    auto *node = dynamic_cast<SOP_Group *>(static_cast<OP_Node *>(owner));
    if (!node)
        return;
    int first = 0;
    UT_String name;
    node->evalString(name, "crname", 0, 0.0f);
    // The new group is not among the input's groups, so it is listed separately, and only if
    // creation is enabled. It takes a name, a separator and an end marker, hence the test on max.
    if (!groupEmpty(name) && node->evalInt("enable", 0, 0.0f) && max > 3) {
        items[0] = PRM_Name(name.buffer(), name.buffer());
        // The text comes from a string local to this call, so the item has to own it before the
        // function returns.
        items[0].makeOwned();
        items[1] = PRM_Name("_separator_", "");
        items[2] = PRM_Name();
        // The input's groups start at slot 2, over the end marker just written. That marker
        // remains the end of the menu when there is no input.
        first = 2;
    }
    if (node->nInputs() > 0 && node->getInput(0))
        node->buildGroupMenu(0, items, max, SOP_GROUP_MENU_ALL, first);
}
