/*
 * Shows the cooked detail of a SOP in another object as this node's own output. The cook resolves
 * two texts in turn, first the object and then the SOP inside it, and a step that fails raises an
 * error and leaves nothing to link. Only a source that cooks successfully reaches the borrow; the
 * other outcomes, the choice of no object among them, meet in the branch that drops or clears the
 * old output. The menu callbacks fill the lists for the same two parameters.
 */
#include "sop/SOP_Instance.h"

#include <cstring>
#include <string>

#include "gu/GU_Detail.h"
#include "op/OP_Network.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

void SOP_Instance::buildObjectMenu(void *owner, PRM_Name *items, int max, int,
                                   int)
{
    // A hidden object is listed when it is the current source.
    SOPfillSourceObjectMenu(items, max, "This Instance", SOPmenuParm(owner, "obj1"));
}

void SOP_Instance::buildSopMenu(void *owner, PRM_Name *items, int max, int,
                                int)
{
    SOPfillSourceSopMenu(static_cast<OP_Node *>(owner), "obj1", items, max);
}

PRM_Template *SOPgetInstanceTemplates()
{
    static PRM_Name objName("obj1", "Source 1");
    static PRM_Name sopName("sop1", "SOP");
    static PRM_ChoiceList objMenu(PRM_CHOICELIST_SINGLE,
                                  SOP_Instance::buildObjectMenu);
    static PRM_ChoiceList sopMenu(PRM_CHOICELIST_SINGLE,
                                  SOP_Instance::buildSopMenu);
    // With these defaults a new node names no object, so the cook links nothing and raises no
    // source error.
    static PRM_Default noObject(0, SOP_NO_OBJECT), displaySop(0, SOP_DISPLAY_SOP);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 0, 1, &objName, &noObject, &objMenu),
        PRM_Template(PRM_WORD_STRING, 6, 1, &sopName, &displaySop, &sopMenu,
                     nullptr, nullptr, SOPobjectsPathData()),
        PRM_Template()};
    return t;
}

SOP_Instance::~SOP_Instance() {}

int SOP_Instance::cookGeometry(OP_Context &ctx)
{
    UT_String objValue, sopValue;
    evalString(objValue, "obj1", 0, 0.0f);
    const char *objText = objValue.buffer() ? objValue.buffer() : "";
    bool linked = false;
    if (strcmp(objText, SOP_NO_OBJECT) != 0) {
        OP_Node *object = SOPfindSourceObject(this, objText);
        // An empty text is refused whatever the lookup returns for it, and the network test is
        // what makes the cast below valid.
        if (!*objText || !object || !object->isNetwork()) {
            UTaddError("SOP", SOP_ERR_SOURCE_OBJECT, objText);
        } else {
            OP_Network *net = static_cast<OP_Network *>(object);
            const char *objName = object->getName().buffer();
            objName = objName ? objName : "";
            evalString(sopValue, "sop1", 0, 0.0f);
            const char *sopText = sopValue.buffer() ? sopValue.buffer() : "";
            // "object/sop", the argument of most errors (made only for one).
            auto named = [&] { return std::string(objName) + "/" + sopText; };
            // The token stands for whichever child is on display when the cook runs; any other
            // text is taken as a child's name.
            const bool display = !strcmp(sopText, SOP_DISPLAY_SOP);
            OP_Node *source = nullptr;
            if (display) {
                source = net->getDisplayChild();
                if (!source)
                    UTaddError("SOP", SOP_ERR_SOURCE_SOP,
                               (std::string("displayed sop for ") + objName).c_str());
            } else if (!*sopText) {
                UTaddError("SOP", SOP_ERR_SOURCE_SOP, named().c_str());
            } else if (getParent() && getParent()->getName().buffer() &&
                       !strcmp(objName, getParent()->getName().buffer()) &&
                       getName().buffer() && !strcmp(sopText, getName().buffer())) {
                // The pair names this very node: on inst1 inside geo1, the values geo1 and inst1
                // would make the node its own source. The source stays null, so nothing is cooked.
                UTaddError("SOP", SOP_ERR_SOURCE_OBJECT, "");
            } else {
                source = net->findChild(sopText);
                if (!source)
                    UTaddError("SOP", SOP_ERR_SOURCE_SOP, named().c_str());
            }
            // Tested before the static cast to SOP_Node, which makes no check of its own at run
            // time.
            if (source && source->getDataKind() != OP_DATA_GEOMETRY) {
                UTaddError("SOP", SOP_ERR_SOURCE_SOP, named().c_str());
                source = nullptr;
            }
            if (source) {
                SOP_Node *sop = static_cast<SOP_Node *>(source);
                GU_Detail *shown = SOPcookSource(sop, ctx, display);
                if (!shown) {
                    UTaddError("SOP", SOP_ERR_SOURCE_SOP, named().c_str());
                } else {
                    // The source is reached by name and not through a wired input, so these extra
                    // inputs are what tie this node to changes in it.
                    addExtraInput(object, OP_DEP_DATA);
                    addExtraInput(object, OP_DEP_NAME);
                    addExtraInput(sop, OP_DEP_DATA);
                    if (display)
                        addExtraInput(sop, OP_DEP_FLAG);
                    borrowDetailFrom(sop, shown);
                    linked = true;
                }
            }
        }
    }
    if (!linked) {
        // A borrowed detail belongs to the source SOP, and clearing it would wipe that SOP's
        // geometry. A link left from an earlier cook is therefore replaced by a new detail, and
        // only an owned one is cleared in place.
        if (isBorrowed())
            newOutputDetail();
        else
            gdp->clear();
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
