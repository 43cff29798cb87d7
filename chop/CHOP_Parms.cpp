/*
 * Supplies the shared parts that parameter pages are put together from: names, defaults, ranges,
 * fixed menus and menus filled on demand. CHOPbuildTemplates joins a page switcher, an operator's
 * own templates and the common ones into one array that stays allocated. Templates and choice
 * lists are handed addresses, so what they point at is static. The menu callbacks get an item
 * array and its size max, write fixed entries, then names from the node tree or input clips, and
 * close with an empty item. Small helpers turn menu positions into numbers and set up clip tracks.
 */
#include "chop/CHOP_Parms.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

PRM_Name theScopeName("scope", "Scope");
PRM_Name theRateMatchName("srselect", "Sample Rate Match");
PRM_Name theUnitsName("units", "Units");
PRM_Name theTimeSliceName("timeslice", "Time Slice");
PRM_Name theUnloadName("unload", "Unload");
PRM_Name theExportName("export", "Export Prefix");
PRM_Name theColorName("gcolor", "Graph Color");
PRM_Name theColorStepName("gcolorstep", "Graph Color Step");
PRM_Name theRecordName("recordmode", "Record Mode");

// An empty PRM_Name closes the array, the same end mark that endMenu writes. Defaults pick an item
// by its position from 0, so reordering or inserting items changes what a default selects.
PRM_Name theRateMatchItems[] = {
    PRM_Name("first", "Resample At First Input's Rate"),
    PRM_Name("max", "Resample At Maximum Rate"),
    PRM_Name("min", "Resample At Minimum Rate"),
    PRM_Name("err", "Error If Rates Differ"), PRM_Name()};
PRM_Name theUnitsItems[] = {PRM_Name("frames", "Frames"),
                            PRM_Name("samples", "Samples"),
                            PRM_Name("seconds", "Seconds"), PRM_Name()};
PRM_Name theRecordItems[] = {PRM_Name("off", "Off"), PRM_Name("on", "On"),
                             PRM_Name("auto", "Auto"), PRM_Name()};
PRM_Name theAlignItems[] = {
    PRM_Name("auto", "Automatic"), PRM_Name("none", "Extend to Min/Max"),
    PRM_Name("stretch", "Stretch to Min/Max"),
    PRM_Name("start", "Shift to Minimum"), PRM_Name("end", "Shift to Maximum"),
    PRM_Name("shift1", "Shift to First Interval"),
    PRM_Name("trim1", "Trim to First Interval"),
    PRM_Name("stretch1", "Stretch to First Interval"),
    PRM_Name("trim", "Trim to Smallest Interval"),
    PRM_Name("squash", "Stretch to Smallest Interval"), PRM_Name()};
PRM_Name theExtendItems[] = {PRM_Name("hold", "Hold"), PRM_Name("slope", "Slope"),
                             PRM_Name("cycle", "Cycle"),
                             PRM_Name("mirror", "Mirror"),
                             PRM_Name("default", "Default Value"), PRM_Name()};
// The extend items with "No Change" put in front, so each extend type sits one position later than
// in theExtendItems. CHOPextendMenuToType takes that shift back out; the two lists and that
// function have to change together.
PRM_Name theExtendKeepItems[] = {
    PRM_Name("asis", "No Change"), PRM_Name("hold", "Hold"),
    PRM_Name("slope", "Slope"),    PRM_Name("cycle", "Cycle"),
    PRM_Name("mirror", "Mirror"),  PRM_Name("default", "Default Value"),
    PRM_Name()};
PRM_Name theMatchItems[] = {PRM_Name("index", "Channel Number"),
                            PRM_Name("name", "Channel Name"), PRM_Name()};
PRM_Name theRelativeItems[] = {PRM_Name("abs", "Absolute"),
                               PRM_Name("rel", "Relative to Start/End"),
                               PRM_Name("cur", "Relative to Current Frame"),
                               PRM_Name()};
// Same tokens and positions as theRelativeItems; only the label of "cur" differs.
PRM_Name theRelativeCurItems[] = {PRM_Name("abs", "Absolute"),
                                  PRM_Name("rel", "Relative to Start/End"),
                                  PRM_Name("cur", "Use Current Frame"),
                                  PRM_Name()};
PRM_Name theAbsRelItems[] = {PRM_Name("abs", "Absolute"),
                             PRM_Name("rel", "Relative to Start/End"),
                             PRM_Name()};
// The positions 0, 1 and 2 are the values of CHOP_EchoRemainder: crop, extend, mix.
PRM_Name theRemainderItems[] = {PRM_Name("crop", "Discard Remainder"),
                                PRM_Name("extend", "Make Output Longer"),
                                PRM_Name("mix", "Mix Remainder with Beginning"),
                                PRM_Name()};
PRM_Name theSerialPortItems[] = {
    PRM_Name("serial1", "Serial Port 1"), PRM_Name("serial2", "Serial Port 2"),
    PRM_Name("serial3", "Serial Port 3"), PRM_Name("serial4", "Serial Port 4"),
    PRM_Name("other", "Other Port"), PRM_Name()};
PRM_Name theOrderItems[] = {PRM_Name("first", "First"), PRM_Name("second", "Second"),
                            PRM_Name("third", "Third"), PRM_Name()};
PRM_Name theRangeModeItems[] = {PRM_Name("off", "Off"), PRM_Name("on", "On"),
                                PRM_Name("add", "Add"),
                                PRM_Name("auto", "Auto Range"), PRM_Name()};
PRM_Name theInterpItems[] = {PRM_Name("nointerp", "No Interpolation"),
                             PRM_Name("linear", "Linear"),
                             PRM_Name("cubic", "Cubic"),
                             PRM_Name("edge", "Pulse Preserve"), PRM_Name()};

// Token of a separator entry, whose label is null. The text is a constant that outlives any menu,
// so these entries are assigned directly and not through setItem.
const char *const theSeparator = "_separator_";

// Ends a generated menu after n items.
void endMenu(PRM_Name *items, int n) { items[n] = PRM_Name(); }

// Callers pass text from local strings and paths that are gone once the callback returns, so the
// item must not go on relying on their pointers.
void setItem(PRM_Name &item, const char *token, const char *label)
{
    item = PRM_Name(token, label);
    // Called on the array's element after the assignment, not on the temporary, because it is the
    // element that the menu reads later.
    item.makeOwned();
}

// The owner's parameter whose menu is list. Each operator gives a shared
// node path menu to one parameter, whose value the menu lists even when it
// names a hidden child.
PRM_Parm *menuParm(void *owner, const PRM_ChoiceList &list)
{
    OP_Node *node = static_cast<OP_Node *>(owner);
    PRM_ParmList *parms = node ? node->getParmList() : nullptr;
    // A null owner leaves parms null, which ends the loop at once and gives a null result.
    for (int i = 0; parms && i < parms->getEntries(); i++) {
        PRM_Parm *p = parms->getParmPtr(i);
        // The menu is recognised by its address, not its contents. This works because the list
        // functions return the same static object on each call; a template given a copy of the
        // list would not be found.
        if (p && p->getTemplate() && p->getTemplate()->getChoiceListPtr() == &list)
            return p;
    }
    return nullptr;
}

// Finds a direct child of the root. An empty name or "*" names no single child, so both give null
// and the path menus then stop after their fixed entries.
OP_Node *rootChild(const char *name)
{
    OP_Node *root = OPgetRootNode();
    if (!root || !name || !*name || !std::strcmp(name, "*"))
        return nullptr;
    return root->findChild(name);
}

} // namespace

// CHOPbuildTemplates announces these entries to the switcher as CHOP_COMMON_COUNT, so adding or
// removing one here means changing that constant too. Menu defaults are positions: one selects
// "max" for the rate match, two selects "seconds" for the units and "auto" for the record mode.
const std::vector<PRM_Template> &CHOPcommonTemplates()
{
    static PRM_ChoiceList rateMenu(PRM_CHOICELIST_SINGLE, theRateMatchItems);
    static PRM_ChoiceList unitsMenu(PRM_CHOICELIST_SINGLE, theUnitsItems);
    static PRM_ChoiceList recordMenu(PRM_CHOICELIST_SINGLE, theRecordItems);
    static PRM_Default &scopeDefault = CHOPstarDefault();
    static PRM_Default exportDefault(0, "/obj");
    static PRM_Range stepRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 0.2f);
    static const std::vector<PRM_Template> t = {
        PRM_Template(PRM_WORD_STRING, 1, &theScopeName, &scopeDefault,
                     &CHOPscopeMenuList()),
        PRM_Template(PRM_WORD_MENU, 1, &theRateMatchName, PRMoneDefaults, &rateMenu),
        PRM_Template(PRM_WORD_MENU, 1, &theUnitsName, PRMtwoDefaults, &unitsMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &theTimeSliceName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &theUnloadName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &theExportName, &exportDefault),
        PRM_Template(PRM_WORD_RGB, 3, &theColorName, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &theColorStepName, PRMtwentiethDefaults, nullptr,
                     &stepRange),
        PRM_Template(PRM_WORD_MENU, 1, &theRecordName, PRMtwoDefaults,
                     &recordMenu)};
    return t;
}

// The entries of own must follow the order of pages and add up to their counts, since the switcher
// knows only the numbers. Pages of 3 and 2 entries give the switcher defaults 3, 2 and
// CHOP_COMMON_COUNT: the first three templates of own go to the first page, the next two to the
// second.
PRM_Template *CHOPbuildTemplates(const std::vector<CHOP_Page> &pages,
                                 const std::vector<PRM_Template> &own)
{
    // A deque keeps references to its elements valid while it grows at the end, so arrays returned
    // by earlier calls stay where they are. Nothing is removed, and each call adds another pair;
    // call this once per operator type and keep the pointer.
    static std::deque<std::vector<PRM_Default>> defaults;
    static std::deque<std::vector<PRM_Template>> arrays;
    std::vector<PRM_Default> &d = defaults.emplace_back();
    for (const CHOP_Page &p : pages)
        d.push_back(PRM_Default((float)p.count, p.label));
    d.push_back(PRM_Default((float)CHOP_COMMON_COUNT, "Common"));
    std::vector<PRM_Template> &a = arrays.emplace_back();
    // The switcher gets the address of d's elements, so d has to be complete by now: a later
    // push_back could move them. Its size is the number of pages, Common included.
    a.push_back(PRM_Template(PRM_WORD_SWITCHER, (int)d.size(),
                             &PRMstdswitcherName, d.data()));
    a.insert(a.end(), own.begin(), own.end());
    const std::vector<PRM_Template> &common = CHOPcommonTemplates();
    a.insert(a.end(), common.begin(), common.end());
    // The caller receives a bare pointer without a length, so this empty template is what marks
    // the end.
    a.push_back(PRM_Template());
    return a.data();
}

// Defines a function that returns one static name, built on the first call. Callers share the
// object and may keep its address, and code that runs during static initialisation can call it
// whatever the order of the source files.
#define CHOP_NAME(fn, token, label)                                           \
    PRM_Name &fn()                                                            \
    {                                                                         \
        static PRM_Name name(token, label);                                   \
        return name;                                                          \
    }
CHOP_NAME(CHOPalignName, "align", "Align")
CHOP_NAME(CHOPrelativeName, "relative", "Unit Values")
CHOP_NAME(CHOPblendMethodName, "blendmethod", "Method")
CHOP_NAME(CHOPinterpName, "interp", "Interpolation")
CHOP_NAME(CHOPblendFuncName, "blendfunc", "Shape")
CHOP_NAME(CHOPrateName, "rate", "Sample Rate")
CHOP_NAME(CHOPblendRegionName, "blendregion", "Region")
CHOP_NAME(CHOPactiveName, "active", "Active")
CHOP_NAME(CHOPblendBiasName, "blendbias", "Bias")
CHOP_NAME(CHOPrecordName, "record", "Record")
CHOP_NAME(CHOPstepName, "step", "Step")
CHOP_NAME(CHOPkeyName, "key", "Key")
CHOP_NAME(CHOPstepScopeName, "stepscope", "Step Scope")
CHOP_NAME(CHOPtypeName, "type", "Type")
CHOP_NAME(CHOPconstAreaName, "constarea", "Constant Area")
CHOP_NAME(CHOPlimitName, "limit", "Limit")
CHOP_NAME(CHOPcycleLenName, "cyclelen", "Cycle Length")
CHOP_NAME(CHOPquatRotName, "quatrot", "Quaternion Blend")
CHOP_NAME(CHOPdefValName, "defval", "Default Value")
CHOP_NAME(CHOPscopeRxName, "scoperx", "Rotation X Scope")
CHOP_NAME(CHOPleftName, "left", "Extend Left")
CHOP_NAME(CHOPscopeRyName, "scopery", "Rotation Y Scope")
CHOP_NAME(CHOPrightName, "right", "Extend Right")
CHOP_NAME(CHOPscopeRzName, "scoperz", "Rotation Z Scope")
CHOP_NAME(CHOPmatchName, "match", "Match By")
CHOP_NAME(CHOPremainderName, "remainder", "Remainder")
CHOP_NAME(CHOPorderName, "order", "Order")
CHOP_NAME(CHOPshortRotName, "shortrot", "Shortest Path Rotation Blending")
CHOP_NAME(CHOProtScopeName, "rotscope", "Rotation Scope")
CHOP_NAME(CHOPcookAlwaysName, "cookalways", "Cook Every Frame")
#undef CHOP_NAME

PRM_Default &CHOProtScopeDefault()
{
    // Read as a wildcard pattern, this takes names that end in "r" and one more character, such as
    // "rx" or "arm_rz".
    static PRM_Default d(0, "*r?");
    return d;
}

PRM_Default &CHOPsixtyDefault()
{
    static PRM_Default d(60);
    return d;
}

PRM_Default &CHOPstarDefault()
{
    static PRM_Default d(0, "*");
    return d;
}

PRM_Default &CHOPfiveDefault()
{
    static PRM_Default d(5);
    return d;
}

PRM_Default &CHOPpointFourDefault()
{
    static PRM_Default d(0.4f);
    return d;
}

PRM_Range &CHOPcycleLenRange()
{
    static PRM_Range r(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 360);
    return r;
}

PRM_Range &CHOPsampleRateRange()
{
    static PRM_Range r(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 120);
    return r;
}

PRM_Range &CHOPfractionRange()
{
    // Both ends are hard and the upper one is 0.95, so a fraction of 1 lies outside the range.
    static PRM_Range r(PRM_RANGE_HARD, 0, PRM_RANGE_HARD, 0.95f);
    return r;
}

PRM_Range &CHOPbiasRange()
{
    static PRM_Range r(PRM_RANGE_HARD, -1, PRM_RANGE_HARD, 1);
    return r;
}

PRM_Range &CHOPtenRange()
{
    static PRM_Range r(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    return r;
}

PRM_Range &CHOPunitRange()
{
    static PRM_Range r(PRM_RANGE_UI, 0, PRM_RANGE_UI, 1);
    return r;
}

// As with CHOP_NAME, one static object per function. The choice list is given the item array
// itself, so a parameter's value is a position in that array.
#define CHOP_MENU(fn, items)                                                  \
    PRM_ChoiceList &fn()                                                      \
    {                                                                         \
        static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);             \
        return menu;                                                          \
    }
CHOP_MENU(CHOPalignMenu, theAlignItems)
CHOP_MENU(CHOPextendMenu, theExtendItems)
CHOP_MENU(CHOPextendOrKeepMenu, theExtendKeepItems)
CHOP_MENU(CHOPmatchMenu, theMatchItems)
CHOP_MENU(CHOPrelativeMenu, theRelativeItems)
CHOP_MENU(CHOPrelativeOrCurrentMenu, theRelativeCurItems)
CHOP_MENU(CHOPabsoluteOrRelativeMenu, theAbsRelItems)
CHOP_MENU(CHOPinterpMenu, theInterpItems)
CHOP_MENU(CHOPremainderMenu, theRemainderItems)
CHOP_MENU(CHOPorderMenu, theOrderItems)
CHOP_MENU(CHOPrangeModeMenu, theRangeModeItems)
CHOP_MENU(CHOPserialPortMenu, theSerialPortItems)
#undef CHOP_MENU

PRM_ChoiceList &CHOPkeyMenu()
{
    // Item i is key number i + 1: the digits, the letters, comma, full
    // stop, the keypad digits and the keypad full stop.
    static std::vector<std::string> texts;
    // The names point into texts, so texts is declared first: it exists before this initialiser
    // runs and is destroyed after items. The lambda runs once and can use texts without a capture
    // because it is static.
    static std::vector<PRM_Name> items = [] {
        std::vector<std::pair<std::string, std::string>> v;
        // The order below fixes the key numbers. Digits take 1 to 10, letters 11 to 36, comma 37,
        // full stop 38, keypad digits 39 to 48 and the keypad full stop 49.
        for (char c = '0'; c <= '9'; c++)
            v.emplace_back(std::string("key") + c, std::string(1, c));
        for (char c = 'A'; c <= 'Z'; c++)
            v.emplace_back(std::string("key") + c, std::string(1, c));
        v.emplace_back("keyComma", "Comma ,");
        v.emplace_back("keyPeriod", "Period .");
        for (char c = '0'; c <= '9'; c++)
            v.emplace_back(std::string("keypad") + c, std::string("Keypad ") + c);
        v.emplace_back("keypadperiod", "Keypad Period");
        texts.reserve(v.size() * 2);
        std::vector<PRM_Name> names;
        for (auto &p : v) {
            texts.push_back(p.first);
            texts.push_back(p.second);
        }
        // Pointers are taken only after the last push_back. Short strings may keep their
        // characters inside the string object, so a move during growth would leave earlier c_str()
        // pointers dangling. Entry i uses texts 2i and 2i + 1, token then label.
        for (size_t i = 0; i < v.size(); i++)
            names.emplace_back(texts[2 * i].c_str(), texts[2 * i + 1].c_str());
        names.emplace_back();
        return names;
    }();
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items.data());
    return menu;
}

PRM_ChoiceList &CHOPscopeMenuList()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_TOGGLE, CHOPscopeMenu);
    return menu;
}
// menuParm looks for the address of this static list, so a parameter with the operator menu has to
// use this very object. The same holds for the network and node lists below.
PRM_ChoiceList &CHOPopMenuList()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, CHOPopMenu);
    return menu;
}
PRM_ChoiceList &CHOPnetMenuList()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, CHOPnetMenu);
    return menu;
}
PRM_ChoiceList &CHOPnodeMenuList()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, CHOPnodeMenu);
    return menu;
}

PRM_ChoiceList &CHOPviewerMenuList()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, CHOPviewerMenu);
    return menu;
}

// Gives the node's clip n constant tracks of one sample at start 0. If the clip already has that
// layout its tracks are reused and only the values change; otherwise the clip is rebuilt. Both
// names and values need at least n entries.
void CHOPsetSingleSampleTracks(CHOP_Node &node, float rate, int n, const char *const names[],
                               const float values[])
{
    CL_Clip *clip = node.getClip();
    if (!clip)
        return;
    // A clip that is not the node's own fails here even if its layout fits, so its tracks are not
    // overwritten.
    bool same = clip == node.getOwnClip() && clip->getNumTracks() == n &&
                clip->getTrackLength() == 1 && clip->getStart() == 0;
    // Runs only if the track count was found equal to n, which keeps getTrack(i) within the clip.
    // Names are compared in order: a clip with "tx", "ty" does not match a request for "ty", "tx".
    for (int i = 0; same && i < n; i++)
        same = std::strcmp(clip->getTrack(i)->getName(), names[i]) == 0;
    if (!same) {
        // The old pointer is invalid once the clip is destroyed, so it is fetched again before
        // use.
        node.destroyClip();
        clip = node.getClip();
    }
    clip->setRate(rate);
    clip->setStart(0);
    clip->setTrackLength(1);
    for (int i = 0; i < n; i++) {
        CL_Track *t = same ? clip->getTrack(i) : clip->addTrack(names[i]);
        if (!t)
            continue;
        // A kept track reads as a new one would: extend rules and default
        // of an earlier cook do not carry over.
        if (same)
            t->clearExtend();
        t->constant(values[i]);
    }
}

// Turns a position in the key menu into a key number: 0 gives 1, 48 gives 49, anything else gives
// -1. The limit 48 is the last of the 49 entries CHOPkeyMenu builds and must follow any change
// there.
int CHOPmenuIndexToNumber(int index)
{
    return index >= 0 && index <= 48 ? index + 1 : -1;
}

// For menus made from theExtendKeepItems. "Hold" at position 1 gives type 0 and "Default Value" at
// 5 gives 4. "No Change" at 0 and positions out of range give -1, which CHOPsetTrackExtend takes
// as leaving that side alone.
int CHOPextendMenuToType(int index)
{
    return index >= 1 && index <= 5 ? index - 1 : -1;
}

// The owner arrives as an untyped pointer to an OP_Node and must be cast back to that type before
// the dynamic cast. An owner that is no CHOP_Node gets an empty menu.
void CHOPscopeMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    auto *node = dynamic_cast<CHOP_Node *>(static_cast<OP_Node *>(owner));
    if (!node || max < 2) {
        endMenu(items, 0);
        return;
    }
    // The inputs' clips as they are cooked at the current time.
    OP_Context ctx(node->evalTimeNow());
    std::vector<std::string> names;
    for (int i = 0; i < node->nInputs(); i++) {
        const CL_Clip *clip = node->getInputClip(i, ctx);
        if (!clip)
            continue;
        for (int k = 0; k < clip->getNumTracks(); k++) {
            const std::string &n = clip->getTrack(k)->name();
            // Keeps the first occurrence only, so a channel found on two inputs is listed once.
            if (std::find(names.begin(), names.end(), n) == names.end())
                names.push_back(n);
        }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) {
                  // Plain byte order would put "chan10" before "chan2", hence the separate
                  // comparison.
                  return UTnumericCompare(a.c_str(), b.c_str()) < 0;
              });
    CHOPfillChannelMenu(items, max, names);
}

// Writes "*", then as many names as fit, then the end mark; names beyond that are dropped without
// notice. With max 4 and five names, the menu holds "*", the first two names and the end mark.
void CHOPfillChannelMenu(PRM_Name *items, int max,
                         const std::vector<std::string> &names)
{
    if (!items || max < 1)
        return;
    if (max < 2) {
        endMenu(items, 0);
        return;
    }
    int n = 0;
    setItem(items[n++], "*", "*");
    for (const std::string &s : names) {
        // Reserves the last slot for the end mark, which endMenu writes at items[n].
        if (n >= max - 1)
            break;
        setItem(items[n++], s.c_str(), s.c_str());
    }
    endMenu(items, n);
}

void CHOPopMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    // Two fixed entries and the end mark take three slots, so the menu is filled only if at least
    // one more is left for a child. With fewer, n stays 0 and the menu is empty.
    if (max > 3) {
        setItem(items[n++], "none", "none");
        items[n++] = PRM_Name(theSeparator, nullptr);
    }
    auto *root = dynamic_cast<OP_Network *>(OPgetRootNode());
    // The builder continues at position n and returns the new count. That count has to stay below
    // max, because endMenu writes one item after it.
    if (root && n)
        n = OPbuildChildMenu(root, items, max, nullptr, n, menuParm(owner, CHOPopMenuList()));
    endMenu(items, n);
}

namespace {

// "none", "*", the separator, then the children of the network that
// lies below the root's child named by the owner's menu root (and, with
// inner, below that the network the parameter root names).
void pathMenu(void *owner, PRM_Name *items, int max, bool inner)
{
    if (!items || max < 1)
        return;
    int n = 0;
    if (max > 4) {
        setItem(items[n++], "none", "none");
        setItem(items[n++], "*", "*");
        items[n++] = PRM_Name(theSeparator, nullptr);
    }
    auto *node = dynamic_cast<CHOP_Node *>(static_cast<OP_Node *>(owner));
    if (node && n) {
        UT_String root, net;
        node->getNodePathMenuRoot(root);
        // With a menu root "obj" and a parameter root "geo1", the network menu lists the children
        // of obj, and the node menu (inner) lists the children of geo1 inside obj.
        OP_Node *top = rootChild(root.buffer());
        if (inner && top) {
            node->getParmPathMenuRoot(net);
            const char *name = net.buffer();
            // Without a usable name, top becomes null and does not fall back to the outer network,
            // so the node menu shows just its fixed entries and not nodes from the wrong level.
            top = name && *name && std::strcmp(name, "*")
                      ? top->findChild(name)
                      : nullptr;
        }
        // The cast gives null both for a null top and for a node that is no network; either way
        // nothing is added.
        if (auto *list = dynamic_cast<OP_Network *>(top))
            n = OPbuildChildMenu(list, items, max, nullptr, n,
                                 menuParm(owner, inner ? CHOPnodeMenuList() : CHOPnetMenuList()));
    }
    endMenu(items, n);
}

} // namespace

void CHOPnetMenu(void *owner, PRM_Name *items, int max, int, int)
{
    pathMenu(owner, items, max, false);
}

void CHOPnodeMenu(void *owner, PRM_Name *items, int max, int, int)
{
    pathMenu(owner, items, max, true);
}

void CHOPviewerMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    if (max >= 2) {
        setItem(items[n++], "__anyviewer__", "any");
        // Depth first with a stack of its own, so that no nesting of
        // networks a synth brings can exhaust the program's stack.
        OP_Node *top = rootChild("ch");
        std::vector<OP_Node *> stack;
        if (top)
            stack.push_back(top);
        // Stops when only the slot for the end mark is left, so a large tree is cut short, not
        // written past the array.
        while (!stack.empty() && n < max - 1) {
            OP_Node *node = stack.back();
            stack.pop_back();
            // Only the yes or no answer is used here; no settings are collected, hence the null
            // argument.
            if (node->fillViewerSettings(nullptr)) {
                UT_String path;
                node->getFullPath(path);
                const char *p = path.buffer() ? path.buffer() : "";
                // The token keeps the full path while the label drops its first four characters,
                // "/ch/": "/ch/net1/chop1" is shown as "net1/chop1". A path of four characters or
                // fewer gets an empty label, so the pointer never runs past the text.
                setItem(items[n++], p, std::strlen(p) > 4 ? p + 4 : "");
            }
            // Children are pushed last to first so that the first is popped first. With children a
            // and b, the menu lists a, then everything below a, then b.
            for (int i = node->nChildren(); i-- > 0;)
                if (OP_Node *child = node->getChild(i))
                    stack.push_back(child);
        }
    }
    endMenu(items, n);
}

// Adds seven entries to own: the channel name and the six of the full channel page. The page count
// given to CHOPbuildTemplates has to include all seven.
void CHOPappendChannelPage(std::vector<PRM_Template> &own, int extendDefault)
{
    static PRM_Name channelName("channelname", "Channel Name");
    static PRM_Default chan1(0, "chan1");
    own.emplace_back(PRM_WORD_STRING, 1, &channelName, &chan1);
    for (const PRM_Template &p : CHOPchannelPageTemplates(true, true, extendDefault))
        own.push_back(p);
}

// A negative type leaves that side as it is, matching the -1 from CHOPextendMenuToType.
void CHOPsetTrackExtend(CL_Track &track, int left, int right, float defval)
{
    if (left >= 0)
        track.setLeftExtend(left);
    if (right >= 0)
        track.setRightExtend(right);
    // The default value is written only if a side is being set to use it; otherwise defval is
    // ignored and the track keeps the one it has.
    if (left == CL_EXTEND_DEFAULT || right == CL_EXTEND_DEFAULT)
        track.setDefault(defval);
}

// Returns three to six templates: the range adds two, the rate one, and the extend settings are
// always present. A caller's page count must follow the flags it passes. The names and ranges are
// static because the returned templates outlive this call.
std::vector<PRM_Template> CHOPchannelPageTemplates(bool withRange, bool withRate,
                                                   int extendDefault)
{
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Name &leftName = CHOPleftName();
    static PRM_Name &rightName = CHOPrightName();
    static PRM_Name &defName = CHOPdefValName();
    static PRM_Default &sixty = CHOPsixtyDefault();
    // The extend defaults by extend type (hold, slope, cycle, mirror,
    // default value): the shared sets of the values 0 to 4.
    static PRM_Default *const extend[] = {PRMzeroDefaults, PRMoneDefaults, PRMtwoDefaults,
                                          PRMthreeDefaults, PRMfourDefaults};
    static PRM_Range &tenRange = CHOPtenRange();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    // The same default serves both the left and the right menu. A type outside 0 to 4 falls back
    // to hold, which also keeps the index inside the array.
    PRM_Default *ext = extend[extendDefault >= 0 && extendDefault <= 4 ? extendDefault : 0];
    std::vector<PRM_Template> t;
    if (withRange) {
        t.emplace_back(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &tenRange);
        t.emplace_back(PRM_WORD_FLOAT, 1, &endName, PRMtenDefaults, nullptr, &tenRange);
    }
    if (withRate)
        t.emplace_back(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange);
    t.emplace_back(PRM_WORD_MENU, 1, &leftName, ext, &CHOPextendMenu());
    t.emplace_back(PRM_WORD_MENU, 1, &rightName, ext, &CHOPextendMenu());
    t.emplace_back(PRM_WORD_FLOAT, 1, &defName, PRMzeroDefaults, nullptr, &PRMrange20);
    return t;
}
