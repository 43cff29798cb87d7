/*
 * Fills a GU_ExtrudeParms from the node's parameters and inputs and lets polyExtrude sweep the
 * faces of gdp, the copy of the first input, in place. Named output groups are made before the
 * sweep so that it can fill them; cusping follows it, once meshes have become polygons. The button
 * callback runs the same cook with myInitializing set, and that cook writes the transforms left in
 * the parms back into the node's parameters. An error while the inputs or groups are prepared
 * skips all the geometry steps.
 */
#include "sop/SOP_Extrude.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_Extrude.h"
#include "gu/GU_PrimPoly.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

#include <memory>

namespace {

// "The current group name `%s' already exists."
const int theGroupExists = 5;

// The straight profile used without a second input: one closed polygon
// from (0, -1) to (0, 0), built once and never changed, so that every
// extrude node reads the same two samples.
const GU_Detail &
defaultCrossSection()
{
    // The lambda runs on the first call, and the language makes that happen once even with several
    // threads. The detail lives until the program ends, so the pointers cookGeometry puts in its
    // parms stay valid.
    static const std::unique_ptr<GU_Detail> section = [] {
        auto d = std::make_unique<GU_Detail>();
        GEO_PrimPoly *poly = GU_PrimPoly::build(d.get(), 2, 0, 1);
        poly->getVertex(0).getPt()->setPos(UT_Vector4(0, -1, 0, 1));
        poly->getVertex(1).getPt()->setPos(UT_Vector4(0, 0, 0, 1));
        return d;
    }();
    return *section;
}

} // namespace

PRM_Template *SOPgetExtrudeTemplates()
{
    // The templates below pick these by position, as in &names[7], so a name inserted in the
    // middle shifts all later ones. cookGeometry looks values up by the first string, which must
    // match there. The arrays are static because the templates are given their addresses.
    static PRM_Name names[] = {
        PRM_Name("sourceGrp", "Source Group"),
        PRM_Name("xsectionGrp", "X-Section Group"),
        PRM_Name("doFuse", "Fuse Points"),
        PRM_Name("frontType", "Front Face"),
        PRM_Name("backType", "Back Face"),
        PRM_Name("sideType", "Side Mesh"),
        PRM_Name("initExtrude", "Initialize Extrusion"),
        PRM_Name("thickxlate", "Thickness "),
        PRM_Name("thickscale", "Thickness "),
        PRM_Name("depthxlate", "Depth\t   "),
        PRM_Name("depthscale", "Depth\t   "),
        PRM_Name("vertex", "Vertex"),
        PRM_Name("doCusp", "Cusp Polygonal Sides"),
        PRM_Name("cuspangle", "Side Cusp Angle"),
        PRM_Name("shareFaces", "Consolidate Faces to Mesh"),
        PRM_Name("removeSharedSides", "Remove Shared Sides"),
        PRM_Name("newg", "Create Output Groups"),
        PRM_Name("frontgrp", "Front Group"),
        PRM_Name("backgrp", "Back Group"),
        PRM_Name("sidegrp", "Side Group"),
    };
    // A menu's value is the position of its item, and cookGeometry passes this one on unchanged as
    // fuseMode, so reordering the items changes what a stored number selects.
    static PRM_Name fuseItems[] = {PRM_Name("off", "No fusion"),
                                   PRM_Name("all", "Clamp all points"),
                                   PRM_Name("min", "Clamp minimal set"),
                                   PRM_Name("on", "Clamp individual face"), PRM_Name()};
    static PRM_Name faceItems[] = {PRM_Name("outNone", "No Output"),
                                   PRM_Name("face", "Output Face"),
                                   PRM_Name("Convex", "Convex Face"), PRM_Name()};
    // Position 0 turns the sides off and the others reach the extrusion one lower: quads is item 5
    // here and becomes sideType 4.
    static PRM_Name sideItems[] = {PRM_Name("outNone", "No Output"),
                                   PRM_Name("rows", "Rows"),
                                   PRM_Name("cols", "Columns"),
                                   PRM_Name("rowcol", "Rows and Columns"),
                                   PRM_Name("triangles", "Triangles"),
                                   PRM_Name("quads", "Quadrilaterals"),
                                   PRM_Name("alttriangles", "Alternating triangles"),
                                   PRM_Name()};
    static PRM_ChoiceList fuseMenu(PRM_CHOICELIST_SINGLE, fuseItems);
    static PRM_ChoiceList faceMenu(PRM_CHOICELIST_SINGLE, faceItems);
    static PRM_ChoiceList sideMenu(PRM_CHOICELIST_SINGLE, sideItems);
    // The counts say how many of the templates after the switcher belong to each page: names[2] to
    // names[15] make 14, names[16] to names[19] make 4. A parameter added to a page must raise its
    // count, or the pages no longer split where they should.
    static PRM_Default pages[] = {PRM_Default(14, "Values"), PRM_Default(4, "Groups")};
    static PRM_Default five(5);
    static PRM_Default front(0, "extrudeFront"), back(0, "extrudeBack"),
        side(0, "extrudeSide");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &names[2], PRMtwoDefaults, &fuseMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[3], PRMoneDefaults, &faceMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[4], PRMoneDefaults, &faceMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[5], &five, &sideMenu),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[6], PRMzeroDefaults, nullptr, nullptr,
                     &SOP_Extrude::initializeCallback),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[8], PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[9], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[10], PRMoneDefaults),
        PRM_Template(PRM_WORD_INT, 1, &names[11], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[12], PRMzeroDefaults),
        PRM_Template(PRM_WORD_ANGLE, 1, &names[13], PRMtwentyDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[14], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[15], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[16], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[17], &front),
        PRM_Template(PRM_WORD_STRING, 1, &names[18], &back),
        PRM_Template(PRM_WORD_STRING, 1, &names[19], &side),
        PRM_Template()};
    return t;
}

SOP_Extrude::~SOP_Extrude() {}

int SOP_Extrude::initializeCallback(void *node, int, float time)
{
    // The void pointer goes to OP_Node first, the type it must point at, because dynamic_cast
    // cannot start from void. A node of another class gives null and the button does nothing.
    auto *self = dynamic_cast<SOP_Extrude *>(static_cast<OP_Node *>(node));
    if (!self)
        return 1;
    OP_Context ctx(time);
    // cookGeometry reads this flag to set initExtrusion, so it must be up before the cook and down
    // after it; left set, later ordinary cooks would overwrite the user's transforms too.
    self->myInitializing = true;
    self->opChanged(OP_PARM_CHANGED, 0);
    self->cook(ctx);
    self->myInitializing = false;
    return 1;
}

int SOP_Extrude::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    // The copy comes before the group lookups, since the source group and the output groups belong
    // to gdp.
    duplicateInput(0, ctx);

    GU_ExtrudeParms parms;
    parms.interrupt = ctx.interrupt;
    parms.splitter = &mySplitter;
    // A copy of the source group in the output; the cross-section group is
    // looked up in the second input's detail as it stands.
    parms.sourceGroup = cookPrimitiveGroup("sourceGrp", t, true);
    // Null when there is no second input or its slot is empty, which selects the built-in profile.
    GU_Detail *sections = nInputs() > 1 && getInput(1) ? inputGeo(1, ctx) : nullptr;
    if (!sections) {
        const GU_Detail &d = defaultCrossSection();
        parms.crossSection = d.primitive(0);
        parms.crossSectionDetail = &d;
    } else {
        parms.crossSectionDetail = sections;
        parms.crossSectionGroup = cookPrimitiveGroup("xsectionGrp", t, false, sections);
    }
    parms.initExtrusion = myInitializing ? 1 : 0;
    // The transforms and the reference vertex are read at the cook's time and can be animated; the
    // menus and toggles are read at time 0, whatever the frame.
    parms.thickTranslate = evalFloat("thickxlate", 0, t);
    parms.depthTranslate = evalFloat("depthxlate", 0, t);
    parms.thickScale = evalFloat("thickscale", 0, t);
    parms.depthScale = evalFloat("depthscale", 0, t);
    parms.fuseMode = evalInt("doFuse", 0, 0.0f);
    parms.frontType = evalInt("frontType", 0, 0.0f);
    parms.backType = evalInt("backType", 0, 0.0f);
    const int sideType = evalInt("sideType", 0, 0.0f);
    // Item 0 makes no sides; a stored number below it (a synth's) is read
    // as item 0, and none is taken one from past the int range.
    parms.sideType = sideType > 0 ? sideType - 1 : -1;
    // A stored 0 or -3 gives sideType -1 and makeSides 0, while 1 gives 0 and 1, and 5 gives 4 and
    // 1.
    parms.makeSides = sideType > 0 ? 1 : 0;
    parms.shareFaces = evalInt("shareFaces", 0, 0.0f);
    parms.removeSharedSides = evalInt("removeSharedSides", 0, 0.0f);
    parms.referenceVertex = evalInt("vertex", 0, t);
    // Errors raised so far are gathered first so that the severity test below counts them.
    stealGlobalErrors();

    bool run = getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
    if (run && evalInt("newg", 0, 0.0f)) {
        static const char *const tokens[] = {"frontgrp", "backgrp", "sidegrp"};
        // Runs parallel to tokens: entry k receives the group named by parameter k, so both lists
        // must keep the same order.
        GB_PrimitiveGroup **fields[] = {&parms.frontGroup, &parms.backGroup,
                                        &parms.sideGroup};
        // The first clash ends the loop and cancels the extrusion. If front and back are both
        // called "caps", round 0 makes the group, round 1 finds it and reports the error, and the
        // side name is not looked at.
        for (int k = 0; k < 3 && run; k++) {
            UT_String name;
            evalString(name, tokens[k], 0, 0.0f);
            const char *text = name.buffer() ? name.buffer() : "";
            // The search covers groups that came in with the copied input as well as those made in
            // earlier rounds. An empty name is no error: no group is made and its field is left
            // alone.
            if (*text && gdp->primitiveGroups().find(text)) {
                UTaddError("SOP", theGroupExists, text);
                run = false;
            } else if (*text) {
                *fields[k] = gdp->primitiveGroups().newGroup(text);
            }
        }
    }
    if (run) {
        // Cusping works on polygons: without a source group every mesh of
        // the output becomes polygons first. The faces of a source group are
        // gone after the extrusion, so with one the side meshes made here
        // are converted instead.
        const bool cusp = evalInt("doCusp", 0, 0.0f) != 0;
        // A working group is needed just when the side meshes must be found again for cusping and
        // the user named no group that would collect them.
        const bool ownSides = cusp && parms.sourceGroup && !parms.sideGroup;
        if (ownSides)
            parms.sideGroup = gdp->primitiveGroups().newWorkingGroup("__extrude_sides__", 1);
        GB_PrimitiveGroup *sides = parms.sideGroup;
        // Bridged outlines come apart into their outlines and holes first.
        gdp->unHole(nullptr, ctx.interrupt);
        {
            // The inner braces end the life of this GQ_Detail before polyExtrude changes the
            // detail it was built on.
            GQ_Detail gq(gdp, nullptr, 1e-6f, ctx.interrupt);
            gq.splitBridges(0);
        }
        gdp->polyExtrude(parms);
        if (cusp) {
            GU_ConvertParms convert;
            convert.interrupt = ctx.interrupt;
            convert.fromTypes = GEOPRIMMESH;
            convert.toType = GEOPRIMPOLY;
            convert.group = parms.sourceGroup ? sides : nullptr;
            // The polygons take their mesh's place in the output groups
            // filled above; without this the side group would be left
            // empty.
            convert.keepGroups = 1;
            // With a source group but no side group the conversion is skipped, because a null
            // group would turn meshes outside the extruded faces into polygons as well.
            if (!parms.sourceGroup || sides)
                gdp->convert(convert);
            // The working group is of no use once the meshes are converted; a side group the user
            // named is output and stays.
            if (ownSides && sides)
                gdp->primitiveGroups().destroyGroup(sides);
            // Built after the conversion so that it works from the polygons just made. It gets no
            // group, so cusping is not limited to the new sides.
            GQ_Detail gq(gdp, nullptr, 1e-6f, ctx.interrupt);
            gq.cusp(evalFloat("cuspangle", 0, t));
        }
        // On the button's cook the parms now hold the computed transforms. They are written at t,
        // the time they were read at, so the next ordinary cook at t starts from them.
        if (parms.initExtrusion) {
            setFloat("thickxlate", parms.thickTranslate, 0, t);
            setFloat("thickscale", parms.thickScale, 0, t);
            setFloat("depthxlate", parms.depthTranslate, 0, t);
            setFloat("depthscale", parms.depthScale, 0, t);
        }
    }
    // Reached after an error in the group steps too, so the inputs locked at the top are released
    // either way.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
