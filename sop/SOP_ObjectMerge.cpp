/*
 * Builds one output detail out of up to six source SOPs, each picked by an object name and a SOP
 * name, and can move the result into the space of one chosen object. The template table declares
 * the parameters and hangs menus on them, and the cook reads the same parameters back by name. The
 * cook resolves the transform object first, then takes the sources in order: find, check, cook,
 * append, transform. A first failure ends the loop, but control still reaches the closing copy
 * phase and the error hand-over.
 */
#include "sop/SOP_ObjectMerge.h"

#include <cstring>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix4.h"
#include "op/OP_Network.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Both tables are indexed by the zero-based source number and must stay parallel: index 2 gives
// "obj3" and "sop3". The strings have to match the names in the templates, since the cook looks
// values up by them.
const char *const theObjParms[] = {"obj1", "obj2", "obj3", "obj4", "obj5", "obj6"};
const char *const theSopParms[] = {"sop1", "sop2", "sop3", "sop4", "sop5", "sop6"};

// The object menu of source I + 1, or of the transform object (I = 6).
template <int I>
void buildMergeObjectMenu(void *owner, PRM_Name *items, int max, int, int)
{
    SOPfillSourceObjectMenu(items, max, "This Object",
                            SOPmenuParm(owner, I < 6 ? theObjParms[I] : "xform"));
}

// The SOP menu of source I + 1.
template <int I>
void buildMergeSopMenu(void *owner, PRM_Name *items, int max, int, int)
{
    // The object parameter of the same source goes along, because the SOPs to list depend on the
    // object chosen there.
    SOPfillSourceSopMenu(static_cast<OP_Node *>(owner), theObjParms[I], items, max,
                         SOPmenuParm(owner, theSopParms[I]));
}

} // namespace

PRM_Template *SOPgetObjectMergeTemplates()
{
    // The templates are built from the addresses of these names, menus and defaults, and the table
    // itself is returned by pointer, so all of them are static to outlive the call.
    static PRM_Name objNames[] = {
        PRM_Name("obj1", "Source 1"), PRM_Name("obj2", "Source 2"),
        PRM_Name("obj3", "Source 3"), PRM_Name("obj4", "Source 4"),
        PRM_Name("obj5", "Source 5"), PRM_Name("obj6", "Source 6")};
    static PRM_Name sopNames[] = {PRM_Name("sop1", "SOP"), PRM_Name("sop2", "SOP"),
                                  PRM_Name("sop3", "SOP"), PRM_Name("sop4", "SOP"),
                                  PRM_Name("sop5", "SOP"), PRM_Name("sop6", "SOP")};
    static PRM_Name xformName("xform", "Transform Object");
    static PRM_ChoiceList objMenus[] = {
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeObjectMenu<0>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeObjectMenu<1>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeObjectMenu<2>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeObjectMenu<3>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeObjectMenu<4>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeObjectMenu<5>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeObjectMenu<6>)};
    static PRM_ChoiceList sopMenus[] = {
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeSopMenu<0>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeSopMenu<1>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeSopMenu<2>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeSopMenu<3>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeSopMenu<4>),
        PRM_ChoiceList(PRM_CHOICELIST_SINGLE, buildMergeSopMenu<5>)};
    static PRM_Default noObject(0, SOP_NO_OBJECT), displaySop(0, SOP_DISPLAY_SOP);
    // SOURCE(i) expands to two entries, so the order is obj1, sop1, obj2, sop2 and so on, then
    // xform. The default-constructed template closes the list and must stay last.
    static PRM_Template t[] = {
#define SOURCE(i)                                                              \
    PRM_Template(PRM_WORD_STRING, 0, 1, &objNames[i], &noObject, &objMenus[i]), \
        PRM_Template(PRM_WORD_STRING, 6, 1, &sopNames[i], &displaySop,         \
                     &sopMenus[i], nullptr, nullptr, SOPobjectsPathData())
        SOURCE(0), SOURCE(1), SOURCE(2), SOURCE(3), SOURCE(4), SOURCE(5),
#undef SOURCE
        PRM_Template(PRM_WORD_STRING, 0, 1, &xformName, &noObject, &objMenus[6]),
        PRM_Template()};
    return t;
}

int SOP_ObjectMerge::cookGeometry(OP_Context &ctx)
{
    // The output's element objects wait for reuse by the sources' copies;
    // what is left over goes at the end.
    GU_Detail empty;
    // Phase 1 opens the copy, phase 2 appends one source, phase 3 closes it. Once this has run,
    // each path has to reach phase 3, which is why failures below set a flag instead of returning.
    gdp->GEO_Detail::copy(empty, 1);
    OP_Network *objects = SOPgetObjectNetwork(this);
    OP_Node *xformObject = nullptr;
    bool failed = !objects;
    UT_String value;
    if (!failed) {
        evalString(value, "xform", 0, 0.0f);
        const char *text = value.buffer() ? value.buffer() : "";
        if (strcmp(text, SOP_NO_OBJECT) != 0) {
            // Resolved before the loop, so a bad transform object stops the cook before a source
            // is copied.
            xformObject = SOPfindSourceObject(this, text);
            if (!xformObject) {
                UTaddError("SOP", SOP_ERR_SOURCE_OBJECT, text);
                failed = true;
            }
        }
    }
    GB_PrimitiveGroup *primGroup = nullptr;
    GB_PointGroup *pointGroup = nullptr;
    unsigned pointEnd = 0, primEnd = 0;
    for (int i = 0; i < SOURCES && !failed; i++) {
        UT_String objValue, sopValue;
        evalString(objValue, theObjParms[i], 0, 0.0f);
        const char *objText = objValue.buffer() ? objValue.buffer() : "";
        // Unused slots may lie between used ones; skipping one leaves the running totals alone.
        if (!strcmp(objText, SOP_NO_OBJECT))
            continue;
        OP_Node *object = SOPfindSourceObject(this, objText);
        // The network test also guards the cast below.
        if (!object || !object->isNetwork()) {
            UTaddError("SOP", SOP_ERR_SOURCE_OBJECT, objText);
            failed = true;
            break;
        }
        OP_Network *net = static_cast<OP_Network *>(object);
        evalString(sopValue, theSopParms[i], 0, 0.0f);
        const char *sopText = sopValue.buffer() ? sopValue.buffer() : "";
        auto named = [&] { return std::string(objText) + "/" + sopText; };
        const bool display = !strcmp(sopText, SOP_DISPLAY_SOP);
        OP_Node *source = nullptr;
        if (display) {
            source = net->getDisplayChild();
            if (!source) {
                UTaddError("SOP", SOP_ERR_SOURCE_SOP,
                           (std::string("displayed sop for ") + objText).c_str());
                failed = true;
                break;
            }
        } else {
            // An empty SOP name counts as not found, and the message then ends in the slash, as in
            // "geo1/".
            source = *sopText ? net->findChild(sopText) : nullptr;
            if (!source) {
                UTaddError("SOP", SOP_ERR_SOURCE_SOP, named().c_str());
                failed = true;
                break;
            }
        }
        // A node naming itself is refused here, before SOPcookSource could cook it from within its
        // own cook.
        OP_Node *ownObject = getParent();
        if (ownObject && ownObject->getName().buffer() && getName().buffer() &&
            !strcmp(objText, ownObject->getName().buffer()) &&
            !strcmp(sopText, getName().buffer())) {
            UTaddError("SOP", SOP_ERR_SOURCE_OBJECT, "");
            failed = true;
            break;
        }
        // The data kind is checked before the cast to SOP_Node; a source of another kind takes the
        // same error path as a cook that gives no geometry.
        GU_Detail *geo = source->getDataKind() == OP_DATA_GEOMETRY
                             ? SOPcookSource(static_cast<SOP_Node *>(source),
                                             ctx, display)
                             : nullptr;
        if (!geo) {
            UTaddError("SOP", SOP_ERR_SOURCE_SOP, named().c_str());
            failed = true;
            break;
        }
        addExtraInput(object, OP_DEP_DATA);
        addExtraInput(object, OP_DEP_NAME);
        addExtraInput(source, OP_DEP_DATA);
        // With the displayed SOP as source, the choice itself can change, so the display flag is a
        // dependency as well as the data.
        addExtraInput(source, display ? OP_DEP_FLAG : OP_DEP_DATA);

        // The phased copy keeps the last cook's elements until its end: the
        // elements of this source are numbered from the running totals.
        const unsigned firstPoint = pointEnd, firstPrim = primEnd;
        // A source that is this node's own output (through "This Object")
        // has nothing new to give.
        if (geo != gdp) {
            gdp->GEO_Detail::copy(*geo, 2);
            pointEnd += geo->numPoints();
            primEnd += geo->numPrimitives();
        }
        if (xformObject) {
            if (!primGroup) {
                // By name: the output keeps both groups for the user.
                primGroup = gdp->primitiveGroups().newGroup("__objxform__", 1);
                pointGroup = gdp->pointGroups().newGroup("__objptxform__", 1);
            }
            // The groups are shared by all sources and must hold just the current one, or earlier
            // elements would be transformed again. If source 1 gave 8 points and source 2 gives 4,
            // the second pass adds points 8 to 11.
            gdp->primitiveGroups().clearGroup(*primGroup);
            gdp->pointGroups().clearGroup(*pointGroup);
            for (unsigned p = firstPrim; p < primEnd; p++)
                primGroup->add(gdp->primitive(p));
            for (unsigned p = firstPoint; p < pointEnd; p++)
                pointGroup->add(gdp->point(p));
            const UT_DMatrix4 world = object->getWorldTransform(ctx);
            const UT_DMatrix4 inverse = xformObject->getInverseWorldTransform(ctx);
            // The source object's world transform comes first, then the inverse of the transform
            // object's, which takes points from object space through world space into the target
            // space. Swapping the factors would give a different result.
            UT_DMatrix4 m = world;
            m *= inverse;
            gdp->transform(UT_Matrix4(m), primGroup, pointGroup);
        }
    }
    if (xformObject && !failed) {
        addExtraInput(xformObject, OP_DEP_NAME);
        addExtraInput(xformObject, OP_DEP_DATA);
    }
    // Runs after a failure too, so the phased copy is never left open.
    gdp->GEO_Detail::copy(empty, 3);
    // The errors are handed to the node before its severity is read, so the return value takes
    // them into account.
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
