// The parameter vocabulary shared by the channel operators: the nine
// parameters of the common page that ends every type's template list, the
// shared menus, and the helpers that turn menu positions into numbers.
#pragma once

#include <string>
#include <vector>

#include "prm/PRM_Template.h"

class CHOP_Node;
class CL_Track;
class OP_Node;
class PRM_ChoiceList;
class PRM_Default;
class PRM_Name;
class PRM_Range;

// Offsets of the common page from its first parameter, "scope".
enum CHOP_CommonParm {
    CHOP_COMMON_SCOPE = 0,
    CHOP_COMMON_SRSELECT = 1,
    CHOP_COMMON_UNITS = 2,
    CHOP_COMMON_TIMESLICE = 3,
    CHOP_COMMON_UNLOAD = 4,
    CHOP_COMMON_EXPORT = 5,
    CHOP_COMMON_GCOLOR = 6,
    CHOP_COMMON_GCOLORSTEP = 7,
    CHOP_COMMON_RECORDMODE = 8,
    CHOP_COMMON_COUNT = 9
};
static_assert(CHOP_COMMON_SCOPE == 0 && CHOP_COMMON_RECORDMODE == 8,
              "common-page offsets follow the template order");

// Items of the Units menu.
enum CHOP_Units { CHOP_UNITS_FRAMES = 0, CHOP_UNITS_SAMPLES = 1, CHOP_UNITS_SECONDS = 2 };
static_assert(CHOP_UNITS_SECONDS == 2, "units keep their menu positions");

// Items of the Sample Rate Match menu.
enum CHOP_RateMatch { CHOP_RATE_FIRST = 0, CHOP_RATE_MAX = 1, CHOP_RATE_MIN = 2, CHOP_RATE_ERROR = 3 };
static_assert(CHOP_RATE_ERROR == 3, "rate-match items keep their menu positions");

// Items of the three relative-to menus.
enum CHOP_RelativeTo { CHOP_REL_ABSOLUTE = 0, CHOP_REL_INPUT = 1, CHOP_REL_CURRENT = 2 };
static_assert(CHOP_REL_CURRENT == 2, "relative-to items keep their menu positions");

// The nine common-page templates (no end template).
const std::vector<PRM_Template> &CHOPcommonTemplates();

// A type's full template list: a folder switcher over its own pages (one
// label and parameter count per page) plus the "Common" page, the
// operator's templates, the common page and the end template. The array
// lives for the rest of the run.
struct CHOP_Page {
    const char *label;
    int count;
};
PRM_Template *CHOPbuildTemplates(const std::vector<CHOP_Page> &pages,
                                 const std::vector<PRM_Template> &own);

// The Channel page of operators that make their own range: Start (0) and
// End (10) in the node's units when withRange, Sample Rate (60, hard
// minimum 0) when withRate, then Extend Left, Extend Right (both
// extendDefault, 0 to 4) and Default Value (0).
std::vector<PRM_Template> CHOPchannelPageTemplates(bool withRange, bool withRate,
                                                   int extendDefault = 0);

// The shared parameter names (token and label), one object each, that the
// operators' templates point at.
PRM_Name &CHOPalignName();
PRM_Name &CHOPrelativeName();
PRM_Name &CHOPblendMethodName();
PRM_Name &CHOPinterpName();
PRM_Name &CHOPblendFuncName();
PRM_Name &CHOPrateName();
PRM_Name &CHOPblendRegionName();
PRM_Name &CHOPactiveName();
PRM_Name &CHOPblendBiasName();
PRM_Name &CHOPrecordName();
PRM_Name &CHOPstepName();
PRM_Name &CHOPkeyName();
PRM_Name &CHOPstepScopeName();
PRM_Name &CHOPtypeName();
PRM_Name &CHOPconstAreaName();
PRM_Name &CHOPlimitName();
PRM_Name &CHOPcycleLenName();
PRM_Name &CHOPquatRotName();
PRM_Name &CHOPdefValName();
PRM_Name &CHOPscopeRxName();
PRM_Name &CHOPleftName();
PRM_Name &CHOPscopeRyName();
PRM_Name &CHOPrightName();
PRM_Name &CHOPscopeRzName();
PRM_Name &CHOPmatchName();
PRM_Name &CHOPremainderName();
PRM_Name &CHOPorderName();
PRM_Name &CHOPshortRotName();
PRM_Name &CHOProtScopeName();
PRM_Name &CHOPcookAlwaysName();

// Shared defaults and ranges: the default scope of the rotation scope
// parameters (every rotation channel, "*r?"); the Cycle Length range, 0
// (hard) to 360 (slider only); the Sample Rate range, 0 (hard) to 120
// (slider only); fractions 0 to 0.95 and biases -1 to 1, hard at both ends;
// the default 60 (sample rates and the like); the slider ranges 0 to 10 and
// 0 to 1, which bound only the slider; the default text "*" (every channel);
// the defaults 5 and 0.4.
PRM_Default &CHOProtScopeDefault();
PRM_Default &CHOPsixtyDefault();
PRM_Default &CHOPstarDefault();
PRM_Default &CHOPfiveDefault();
PRM_Default &CHOPpointFourDefault();
PRM_Range &CHOPcycleLenRange();
PRM_Range &CHOPsampleRateRange();
PRM_Range &CHOPfractionRange();
PRM_Range &CHOPbiasRange();
PRM_Range &CHOPtenRange();
PRM_Range &CHOPunitRange();

// Shared menus.
PRM_ChoiceList &CHOPalignMenu();
PRM_ChoiceList &CHOPextendMenu();
PRM_ChoiceList &CHOPextendOrKeepMenu();
PRM_ChoiceList &CHOPmatchMenu();
PRM_ChoiceList &CHOPrelativeMenu();
PRM_ChoiceList &CHOPrelativeOrCurrentMenu();
PRM_ChoiceList &CHOPabsoluteOrRelativeMenu();
PRM_ChoiceList &CHOPinterpMenu();
// Discard Remainder, Make Output Longer, Mix Remainder with Beginning.
PRM_ChoiceList &CHOPremainderMenu();
// First, Second, Third.
PRM_ChoiceList &CHOPorderMenu();
// Off, On, Add, Auto Range: how a recording operator records.
PRM_ChoiceList &CHOPrangeModeMenu();
// The Port menu of the serial device operators: "serial1" "Serial Port 1"
// .. "serial4" "Serial Port 4", then "other" "Other Port"
// (CHOPserialPortDevice gives the entries' devices).
PRM_ChoiceList &CHOPserialPortMenu();
// The key menu: 49 items "key0" "0" .. "keypadperiod" "Keypad Period";
// item i is key number i + 1 (CHOPmenuIndexToNumber).
PRM_ChoiceList &CHOPkeyMenu();
// The generated menu of channel names (the common Scope parameter's).
PRM_ChoiceList &CHOPscopeMenuList();
PRM_ChoiceList &CHOPopMenuList();
PRM_ChoiceList &CHOPnetMenuList();
PRM_ChoiceList &CHOPnodeMenuList();
PRM_ChoiceList &CHOPviewerMenuList();

// Appends the generators' channel page (seven parameters): Channel Name
// ("chan1"), Start (0), End (10), Sample Rate (60), Extend Left and Right
// (both at menu position extendDefault) and Default Value (0).
void CHOPappendChannelPage(std::vector<PRM_Template> &own, int extendDefault);

// Sets a track's extend types (-1 keeps that side as it is) and, when
// either side is Default Value, its default.
void CHOPsetTrackExtend(CL_Track &track, int left, int right, float defval);

// Fills node's own clip with one single-sample track per name (in order)
// holding its value, at rate from sample 0. When the clip holds these
// tracks already the tracks stay and only their values change, so that a
// cook of unchanged names renames and allocates nothing (each kept track
// gets a new track's extend rules and default); otherwise the clip is
// emptied first. A name given twice gets the clip's unique name.
void CHOPsetSingleSampleTracks(CHOP_Node &node, float rate, int n, const char *const names[],
                               const float values[]);

// Key menu position 0 .. 48 as the key number 1 .. 49; anything else -1.
int CHOPmenuIndexToNumber(int index);
// Extend-or-keep position 1 .. 5 as the extend type 0 .. 4; anything else
// (0 "No Change" included) -1.
int CHOPextendMenuToType(int index);

// The Scope menu's generator: "*", then the track names of the node's
// input clips, each once, in natural order (digit runs compare by value).
// At most max - 1 items, then the end item. Without a node the menu is
// empty.
void CHOPscopeMenu(void *node, PRM_Name *items, int max, int, int);
// A channel menu: "*", then names in order, at most max - 1 items in all,
// then the end item.
void CHOPfillChannelMenu(PRM_Name *items, int max,
                         const std::vector<std::string> &names);
// Node path menus: the root's children; the networks inside the child
// the owner names; the nodes inside that network.
void CHOPopMenu(void *node, PRM_Name *items, int max, int, int);
void CHOPnetMenu(void *node, PRM_Name *items, int max, int, int);
void CHOPnodeMenu(void *node, PRM_Name *items, int max, int, int);
// The viewer menu: "__anyviewer__" ("any"), then every node at or below
// /ch (depth first, children in order) that offers itself as a viewer,
// token its full path and label the path less "/ch/"; at most max - 2
// nodes, then the end item.
void CHOPviewerMenu(void *node, PRM_Name *items, int max, int, int);
