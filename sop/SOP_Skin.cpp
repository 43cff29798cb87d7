/*
 * Skins cross-sections into surfaces inside gdp. The cook reads the options into one
 * GU_SkinNetworkParms, then settles the U group and, for a network, the V group, which may come
 * from the second input by merging it into the output. forEachPrimitiveSubgroup finally splits the
 * U sections into runs and calls skinRun for them, with the parameter block as the shared data.
 * Problems with a group clear a flag instead of returning, so the inputs are unlocked at the one
 * exit at the end.
 */
#include "sop/SOP_Skin.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_Skin.h"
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

// The primitive groups of the second input when two are connected, else
// of the first.
PRM_ChoiceList &skinVGroupMenu()
{
    // The menu is a static built once, and its callback gets the node as owner, so one menu serves
    // all the skin nodes.
    static PRM_ChoiceList menu(
        PRM_CHOICELIST_TOGGLE, [](void *owner, PRM_Name *items, int max, int, int) {
            if (max <= 0 || !items)
                return;
            auto *node = static_cast<SOP_Node *>(owner);
            if (!node || node->getDataKind() != OP_DATA_GEOMETRY) {
                // An empty name as the first item ends the list, leaving the menu blank.
                items[0] = PRM_Name();
                return;
            }
            // Input indices start at 0, so 1 is the second input, the one whose groups vprims is
            // matched against when two are connected.
            node->buildGroupMenu(node->nConnectedInputs() == 2 ? 1 : 0, items, max,
                                 SOP_GROUP_MENU_PRIMITIVES, 0);
        });
    return menu;
}

} // namespace

PRM_Template *SOPgetSkinTemplates()
{
    static PRM_Name uName("uprims", "U Cross-sections");
    static PRM_Name vName("vprims", "V Cross-sections");
    static PRM_Name shapeName("keepshape", "Preserve Shape");
    static PRM_Name forceName("force", "Use V Order");
    static PRM_Name opsName("skinops", "Skin");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &uName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &vName, nullptr, &skinVGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &shapeName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMclosevName, PRMzeroDefaults, &PRMwrapVMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &forceName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &PRMordervName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_MENU, 1, &opsName, PRMzeroDefaults, &PRMprimGroupingMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMincName, PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMprimKeepPrimitivesName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMpolysOutputPolygonsName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Skin::~SOP_Skin() {}

void SOP_Skin::skinRun(GB_Group *run, void *data)
{
    // Works on a copy: the block is shared by all runs, and only the U group differs from one to
    // the next. The result pointer is not needed afterwards, since the surface is made in gdp
    // itself.
    GU_SkinNetworkParms parms = *static_cast<GU_SkinNetworkParms *>(data);
    parms.uGroup = static_cast<GB_PrimitiveGroup *>(run);
    GEO_Primitive *result = nullptr;
    gdp->formSkin(result, parms);
}

int SOP_Skin::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);

    GU_SkinNetworkParms parms;
    parms.interrupt = ctx.interrupt;
    parms.surfType = evalInt("surftype", 0, 0.0f);
    // 0 means that no V order is imposed. With the toggle on, the order is at least 2, so an entry
    // of 1 becomes 2.
    parms.vOrder = evalInt("force", 0, 0.0f) ? std::max(2, evalInt("orderv", 0, t)) : 0;
    parms.vWrap = evalInt("closev", 0, 0.0f);
    parms.preserveShape = evalInt("keepshape", 0, 0.0f);
    parms.keepPrimitives = evalInt("prim", 0, 0.0f);
    parms.outputPolygons = evalInt("polys", 0, 0.0f);

    UT_String uText, vText;
    evalString(uText, "uprims", 0, t);
    evalString(vText, "vprims", 0, t);
    // A null buffer and an empty string both count as no pattern.
    const bool hasU = uText.buffer() && *uText.buffer();
    const bool hasV = vText.buffer() && *vText.buffer();
    GB_PrimitiveGroup *uGroup = nullptr;
    bool ok = true;
    const bool twoInputs = nConnectedInputs() == 2;
    if (hasU) {
        uGroup = parsePrimitiveGroupsCopy(uText.buffer());
        if (!uGroup) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, uText.buffer());
            ok = false;
        }
    } else if (twoInputs) {
        // This group has to be filled before the merge below; afterwards the primitives of the
        // second input would count as U sections too.
        uGroup = static_cast<GB_PrimitiveGroup *>(
            getGroupParser().createTempPrimGroup(gdp, "adhoc"));
        if (uGroup)
            gdp->primitiveGroups().fillGroup(*uGroup);
    }
    if (ok && twoInputs) {
        // The V cross-sections of the second input are merged into the
        // output and form the V group there.
        GU_Detail *vSource = inputGeo(1, ctx);
        const GB_PrimitiveGroup *vSourceGroup = nullptr;
        if (vSource && hasV) {
            // The pattern is matched in the second input's own geometry, because its primitives
            // are not in the output yet.
            vSourceGroup = parsePrimitiveGroups(vText.buffer(), vSource);
            if (!vSourceGroup) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, vText.buffer());
                ok = false;
            }
        }
        if (ok && vSource) {
            // A named group of the second input comes over with its
            // primitives and is the V group in the output; the members of
            // a pattern's own temporary group, or every primitive, form a
            // temporary V group there. The other groups of the sections
            // come over in every case.
            const bool named = vSourceGroup && !vSourceGroup->isInternal();
            // Merged primitives follow those already there, so this count marks where they begin.
            // With 4 U sections and 3 merged ones, the loop below adds primitives 4, 5 and 6.
            const unsigned before = gdp->numPrimitives();
            gdp->merge(*vSource, vSourceGroup, (named || !vSourceGroup) ? 1 : 0);
            parms.vGroup = named ? gdp->primitiveGroups().find(vSourceGroup->getName()) : nullptr;
            // This is reached for unnamed groups, and also when the named one is not found in the
            // output.
            if (!parms.vGroup) {
                parms.vGroup = static_cast<GB_PrimitiveGroup *>(
                    getGroupParser().createTempPrimGroup(gdp, "adhoc"));
                for (unsigned i = before; parms.vGroup && i < gdp->numPrimitives(); i++)
                    parms.vGroup->add(gdp->primitive(i), 1);
            }
        }
    } else if (ok && hasU && hasV) {
        // One input: V cross-sections count only beside U cross-sections;
        // without those every primitive is a section.
        parms.vGroup = parsePrimitiveGroupsCopy(vText.buffer());
        // The pattern was given but gave no group: an error, rather than a skin made from the U
        // sections alone.
        if (!parms.vGroup) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, vText.buffer());
            ok = false;
        }
    }
    // Errors raised so far are collected first, so that the severity test below takes them into
    // account.
    stealGlobalErrors();
    if (ok && getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // The grouping menu counts only for a single input without V sections. A network passes
        // mode 0, whatever skinops says, so the menu cannot split its U sections.
        const int mode = (!twoInputs && !parms.vGroup) ? evalInt("skinops", 0, 0.0f) : 0;
        const int count = evalInt("inc", 0, t);
        // Without U cross-sections the U group is every primitive of the
        // output, split like a named one.
        forEachPrimitiveSubgroup(static_cast<GroupCallback>(&SOP_Skin::skinRun), uGroup, &parms,
                                 mode, count, "sop_curvenetwork");
    }
    // Both the failed and the successful paths pass here, which keeps the locks balanced.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
