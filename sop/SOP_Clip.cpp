/*
 * Builds the clip operator's parameters and cuts a copy of input 0 with a plane. The cook reads
 * direction and distance, optionally makes two groups, and then works in two steps on the same
 * gdp: first through a GQ_Detail, then through gdp's own clip or crease. Keeping one side uses the
 * clip calls, and keeping both uses cutByPlane and crease. An error raised on the way skips the
 * cutting but not the unlocking.
 */
#include "sop/SOP_Clip.h"

#include <memory>

#include "geo/GB_GroupList.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// "SOP" error of a group name that is taken already.
const int theSopErrGroupExists = 5;

} // namespace

PRM_Template *SOPgetClipTemplates()
{
    // The cook compares the menu index with SOP_ClipKeep, so the items have to stay in the order
    // above, below, both.
    static PRM_Name keepName("clipop", "Keep");
    static PRM_Name keepItems[] = {PRM_Name("above", "Primitives Above the Plane"),
                                   PRM_Name("below", "Primitives Below the Plane"),
                                   PRM_Name("both", "All Primitives"), PRM_Name()};
    static PRM_ChoiceList keepMenu(PRM_CHOICELIST_SINGLE, keepItems);
    static PRM_Name distName("dist", "Distance");
    static PRM_Name newgName("newg", "Create Groups");
    static PRM_Name aboveName("above", "Above Plane");
    static PRM_Name belowName("below", "Below Plane");
    static PRM_Default aboveDefault(0, "above_plane"), belowDefault(0, "below_plane");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &keepName, PRMzeroDefaults, &keepMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &distName, PRMzeroDefaults, nullptr, &PRMrange19),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMyAxisDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &newgName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &aboveName, &aboveDefault),
        PRM_Template(PRM_WORD_STRING, 1, &belowName, &belowDefault),
        PRM_Template()};
    return t;
}

SOP_Clip::~SOP_Clip() {}

// Returns the node's error severity. After a successful lock there is a single way out, at the
// end, where the inputs are unlocked.
int SOP_Clip::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);

    UT_String aboveName, belowName;
    // The group names are read at time 0, while direction and distance follow the cook time.
    evalString(aboveName, "above", 0, 0.0f);
    evalString(belowName, "below", 0, 0.0f);
    GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t, true);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        UT_Vector3 n(evalFloat("dir", 0, t), evalFloat("dir", 1, t), evalFloat("dir", 2, t));
        float d = evalFloat("dist", 0, t);
        // Unchanged when too short or of length 1 already.
        GU_Primitive::normalizeUnlessTiny(n);

        const int keep = evalInt("clipop", 0, 0.0f);
        GB_PrimitiveGroup *above = nullptr, *below = nullptr;
        int makeGroups = 0;
        // Groups are made just for the setting that keeps both sides. With one side kept the
        // toggle has no effect.
        if (evalInt("newg", 0, 0.0f) && keep == SOP_CLIP_BOTH) {
            GB_PrimitiveGroupList &groups = gdp->primitiveGroups();
            const char *an = aboveName.buffer() ? aboveName.buffer() : "";
            const char *bn = belowName.buffer() ? belowName.buffer() : "";
            // Both names are looked up before either group is made, so a name already taken does
            // not leave one new group behind. An empty name is skipped and its pointer stays null.
            if (*an && groups.find(an))
                UTaddError("SOP", theSopErrGroupExists, an);
            if (*bn && groups.find(bn))
                UTaddError("SOP", theSopErrGroupExists, bn);
            stealGlobalErrors();
            if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
                if (*an)
                    above = groups.newGroup(an, 0);
                if (*bn)
                    below = groups.newGroup(bn, 0);
                makeGroups = 1;
            }
        }
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            auto quad = std::make_unique<GQ_Detail>(gdp, group, -1.0f, ctx.interrupt);
            switch (keep) {
            case SOP_CLIP_BELOW:
                // Negating both parts describes the same plane from behind. With N (0, 1, 0) and D
                // -2 the plane is y = 2 and above means y > 2. As (0, -1, 0) and 2 it is still y =
                // 2, but above now means y < 2.
                n = UT_Vector3(-n.x(), -n.y(), -n.z());
                d = -d;
                // The same plane, the other side kept.
                [[fallthrough]];
            case SOP_CLIP_ABOVE:
                quad->clipByPlane(n, d, 0);
                // The GQ_Detail works on gdp too, so it is destroyed before gdp->clip changes the
                // same detail.
                quad.reset();
                gdp->clip(n, d, 0, group, ctx.interrupt);
                break;
            case SOP_CLIP_BOTH:
                quad->cutByPlane(n, d, 0, makeGroups, above, below);
                quad.reset();
                gdp->crease(n, d, 0, above, below, group, ctx.interrupt);
                break;
            // An index outside the menu cuts nothing.
            default:
                break;
            }
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
