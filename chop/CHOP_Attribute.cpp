/*
 * Copies the input clip and then edits its list of rotation triples, leaving the samples alone.
 * The function parameter is split into two decisions, whether to keep the triples that came in and
 * whether to build new ones. New triples come from scoped tracks sorted by name suffix into three
 * lists, which are joined position by position and added in one call.
 */
#include "chop/CHOP_Attribute.h"

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Offsets from the index of "slerp"; they follow the template order.
enum AttributeParm { ATTR_FUNCTION = 0, ATTR_ORDER = 1 };
// Function: whether the input's triples are kept and whether new ones are
// added.
enum AttributeFunction { ATTR_PASS = 0, ATTR_REPLACE = 1, ATTR_APPEND = 2, ATTR_REMOVE = 3 };
static_assert(ATTR_REMOVE == 3, "Function items keep their menu positions");
enum { CHOP_ERR_SCOPE_COUNTS = 16, CHOP_ERR_SLERP_GROUPS = 17 };

} // namespace

PRM_Template *CHOPgetAttributeTemplates()
{
    // Item order must match AttributeFunction, since the cook compares the menu index with those
    // values.
    static PRM_Name items[] = {PRM_Name("pass", "Pass Through"), PRM_Name("replace", "Replace"),
                               PRM_Name("append", "Append"), PRM_Name("remove", "Remove"),
                               PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    static PRM_Name fnName("slerp", "Function");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Quaternion", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &fnName, PRMzeroDefaults, &menu),
         PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu)});
    return t;
}

CHOP_Attribute::CHOP_Attribute(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("slerp") : -1;
}

int CHOP_Attribute::cookMyChop(OP_Context &ctx)
{
    const int fn = evalInt(myBase + ATTR_FUNCTION, 0, 0.0f);
    // Pass keeps, append keeps and adds, replace only adds, and remove does neither.
    const bool keep = fn == ATTR_PASS || fn == ATTR_APPEND;
    const bool add = fn == ATTR_REPLACE || fn == ATTR_APPEND;
    if (!copyInputClip(*myClip, 0, ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // Old triples go before new ones are added, otherwise replace would act like append.
    if (!keep)
        myClip->clearRotations();
    if (add) {
        // The lists are members and still hold the previous cook's tracks.
        myX.clear();
        myY.clear();
        myZ.clear();
        for (int i = 0; i < myClip->getNumTracks(); i++) {
            const CL_Track *track = myClip->getTrack(i);
            if (!isTrackScoped(track))
                continue;
            // Only the end of the name counts, and a track joins at most one list.
            UT_String name(track->getName());
            if (name.multiMatch("*rx", 1, ", "))
                myX.push_back(i);
            else if (name.multiMatch("*ry", 1, ", "))
                myY.push_back(i);
            else if (name.multiMatch("*rz", 1, ", "))
                myZ.push_back(i);
        }
        // Tracks pair by position in the lists, not by the rest of their names, so equal sizes are
        // required. Tracks 0 to 5 named a_rx, b_rx, a_ry, b_ry, a_rz, b_rz give the triples 0 2 4
        // and 1 3 5. On a mismatch no triple is added.
        if (myX.size() != myY.size() || myX.size() != myZ.size()) {
            UTaddError(theFamilyName, CHOP_ERR_SCOPE_COUNTS);
        } else {
            const int order = evalInt(myBase + ATTR_ORDER, 0, 0.0f);
            // An order outside the known range falls back to XYZ.
            myClip->setRotationOrder(order < CL_ROT_XYZ || order > CL_ROT_ZYX ? CL_ROT_XYZ
                                                                               : order);
            // All in one call: a call per triple reads every triple held
            // each time, which many thousand channels would make hang.
            myTriples.clear();
            for (size_t i = 0; i < myX.size(); i++)
                myTriples.insert(myTriples.end(), {myX[i], myY[i], myZ[i]});
            const int count = int(myX.size());
            // A returned count other than the number of triples passed in is reported as an error.
            if (myClip->addRotations(myTriples.data(), count, true) != count)
                UTaddError(theFamilyName, CHOP_ERR_SLERP_GROUPS);
        }
    }
    return severity();
}
