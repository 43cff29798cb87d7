/*
 * The item text is split into words afresh whenever an item's name or the number of items is
 * needed, so the menu follows its parameter without a stored copy to keep in step. A channel holds
 * the position of its item as a float, which formatChannelValue turns into a name and trigger
 * moves on by one. Each value set through this class, by trigger too, passes through
 * setChannelValue, which runs the script once the base has accepted it. Hot keys are left to
 * myKeys, which gets its menu choice and channel count from getHotKeySource.
 */
#include "panels/chop/CHOP_MenuPanel.h"

#include <cmath>

#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"

namespace {

enum MenuParm {
    MENU_ITEMS = 0,
    MENU_LOOK = 1,
    MENU_FORMAT = 2,
    MENU_SCRIPT = 3,
    MENU_HOTKEY = 4,
    MENU_PARM_COUNT = 5
};
static_assert(MENU_HOTKEY == 4 && MENU_PARM_COUNT == 5,
              "menu parameters follow the template order");

PRM_Name theMenuLookItems[] = {
    PRM_Name("pulldown", "Pulldown"), PRM_Name("selector", "Selector"),
    PRM_Name("jumpup", "Jumpup"),     PRM_Name("popup", "Popup"),
    PRM_Name("popdown", "Popdown"),   PRM_Name("enter", "Enter"),
    PRM_Name("push", "Push"),         PRM_Name("custom", "Custom Image"),
    PRM_Name()};
PRM_Name theMenuFormatItems[] = {PRM_Name("label", "Label"),
                             PRM_Name("item", "Item"),
                             PRM_Name("labelitem", "Label: Item"),
                             PRM_Name()};

// The whitespace-separated words of text, at most max of them.
void splitWords(const char *text, int max, std::vector<std::string> &out)
{
    out.clear();
    const char *p = text ? text : "";
    while (*p && (int)out.size() < max) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            p++;
        // Blanks at the end of the text cause one more round that finds no word; this test keeps
        // it from adding an empty one.
        if (p > start)
            out.emplace_back(start, (size_t)(p - start));
    }
}

} // namespace

PRM_Template *CHOPgetMenuPanelTemplates()
{
    static PRM_Name items("menuitems", "Menu Items");
    static PRM_Name look("menulook", "Look");
    static PRM_Name format("menuformat", "Format");
    static PRM_Name script("script", "Script");
    static PRM_ChoiceList lookMenu(PRM_CHOICELIST_SINGLE, theMenuLookItems);
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, theMenuFormatItems);
    // Look 6 is "push", counting theMenuLookItems from 0.
    static PRM_Default six(6), empty(0, ""),
        defaultItems(0, "first second third");
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Menu", MENU_PARM_COUNT}},
        {PRM_Template(PRM_WORD_STRING, 1, &items, &defaultItems),
         PRM_Template(PRM_WORD_MENU, 1, &look, &six, &lookMenu),
         PRM_Template(PRM_WORD_MENU, 1, &format, PRMtwoDefaults, &formatMenu),
         PRM_Template(PRM_WORD_STRING, 1, &script, &empty),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPhotKeyName(), PRMzeroDefaults,
                      &CHOPhotKeyMenu())});
    return t;
}

OP_Node *CHOP_MenuPanel::myConstructor(OP_Network *parent, const char *name,
                                       OP_OperatorType *type)
{
    return new CHOP_MenuPanel(parent, name, type);
}

CHOP_MenuPanel::CHOP_MenuPanel(OP_Network *parent, const char *name,
                               OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("menuitems") : -1;
}

CHOP_MenuPanel::~CHOP_MenuPanel() = default;

// Refills myItems at every call, so the reference stays good only until the next one;
// formatChannelValue and trigger both call this. Without parameters the list is empty.
const std::vector<std::string> &CHOP_MenuPanel::getItems()
{
    UT_String text;
    if (myBase >= 0)
        evalString(text, myBase + MENU_ITEMS, 0, evalTimeNow(), 1);
    splitWords(text.buffer(), MAX_ITEMS, myItems);
    return myItems;
}

int CHOP_MenuPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_MENU;
    UT_String items;
    // The gadget gets the whole text, not the split words, so the limit of MAX_ITEMS is not
    // applied to it here.
    evalString(items, myBase + MENU_ITEMS, 0, time, 1);
    d->menu.items = items.buffer() ? items.buffer() : "";
    d->menu.look = evalInt(myBase + MENU_LOOK, 0, 0.0f);
    d->menu.format = evalInt(myBase + MENU_FORMAT, 0, 0.0f);
    return 1;
}

int CHOP_MenuPanel::setChannelValue(int index, float value, int mode)
{
    const int answer = CHOP_Panel::setChannelValue(index, value, mode);
    // The script comes after the base has taken the value, and is left out when the base refuses
    // it.
    if (answer && myBase >= 0)
        runPanelScript(myBase + MENU_SCRIPT, evalTimeNow());
    return answer;
}

int CHOP_MenuPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= MENU_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    return row == MENU_SCRIPT ? CHOP_PANEL_NOTHING : CHOP_PANEL_REBUILD;
}

int CHOP_MenuPanel::formatChannelValue(UT_String &out, float value, int)
{
    const std::vector<std::string> &items = getItems();
    // The item of the value truncated toward zero: -0.5 shows the first.
    const float k = std::trunc(value);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. With
    // three items 2.9 shows the last one and 3 shows none.
    if (!(k >= 0 && k < (float)items.size()))
        return 0;
    out.assign(items[(size_t)k].c_str());
    return 1;
}

int CHOP_MenuPanel::getHotKey()
{
    return myBase >= 0 ? evalInt(myBase + MENU_HOTKEY, 0, 0.0f) : 0;
}

void CHOP_MenuPanel::getHotKeySource(int &menuItem, int &count)
{
    menuItem = getHotKey();
    // One key for each channel, and none as long as there is no clip.
    count = myClip ? myClip->getNumTracks() : 0;
}

int CHOP_MenuPanel::getItemLabel(int index, UT_String &out)
{
    return myKeys.label(index, out);
}

int CHOP_MenuPanel::keyEvent(int key, int down)
{
    return myKeys.keyEvent(key, down);
}

int CHOP_MenuPanel::trigger(OP_Context &, int index, int state)
{
    // Only the release counts, so a press followed by its release moves the menu one step and not
    // two.
    if (state != CHOP_TRIGGER_RELEASE)
        return 0;
    const int count = (int)getItems().size();
    const float v = getChannelValue(index);
    // Truncated like the stored index. One step past the last item wraps
    // to the first; a value further out (set by a script or an input) is
    // brought back into the items at once rather than one count per
    // release.
    long long k = std::isfinite(v) && std::fabs(v) < 1e9f ? (long long)v + 1 : 0;
    // A value below the items starts again at the first: -3 gives -2 here, then 0.
    if (k < 0)
        k = 0;
    // With three items, value 2 gives 3 and wraps to 0; value 7 gives 8, which becomes 5 here and
    // 2 by the remainder below.
    if (count > 0 && k >= count)
        k -= count;
    // The test of count also keeps an empty menu from dividing by zero; its value then simply
    // counts up.
    if (count > 0 && k >= count)
        k %= count;
    // This calls the override above, so a release runs the script as well, with the step already
    // brought into range.
    setChannelValue(index, (float)k, CHOP_SET_QUIET);
    return 1;
}
