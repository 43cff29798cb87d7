/*
 * Supplies what the panel operators share: the Panels page, menus, hot key tables, and the base
 * cook, script and load code. In the base cook the descriptions in myDescs decide the channels,
 * and the clip holds one value for each by position. Input edges and hot keys both end in the
 * virtual trigger, which subclasses turn into changes of value. Scripts run through runLine, which
 * tells whether the node outlived them; after false a caller must not touch the panel. Loading
 * refills the clip and the descriptions and forces a cook.
 */
#include "panels/chop/CHOP_Panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "chop/CHOP_Objects.h"
#include "chop/CHOP_Parms.h"
#include "cmd/CMD_Manager.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_KeyCodes.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Value.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_NodeFlags.h"
#include "util/UT_ErrorManager.h"

namespace {

// Separators take up an index too, so "Top - Align to Left" is 2 and Hidden is 18. Removing or
// adding one would shift the stored codes of all the items after it.
PRM_Name theTitlePosItems[] = {
    PRM_Name("inherited", "Inherit from Parent"),
    PRM_Name("_separator_"),
    PRM_Name("top_left", "Top - Align to Left"),
    PRM_Name("top_center", "Top - Centered"),
    PRM_Name("top_right", "Top - Align to Right"),
    PRM_Name("_separator_"),
    PRM_Name("left_top", "Left - Align to Top"),
    PRM_Name("left_center", "Left - Centered"),
    // The menu is stored by index: this item shares the token of item 6.
    PRM_Name("left_top", "Left - Align to Bottom"),
    PRM_Name("_separator_"),
    PRM_Name("bottom_left", "Bottom - Align to Left"),
    PRM_Name("bottom_center", "Bottom - Centered"),
    PRM_Name("bottom_right", "Bottom - Align to Right"),
    PRM_Name("_separator_"),
    PRM_Name("right_top", "Right - Align to Top"),
    PRM_Name("right_center", "Right - Centered"),
    // Shares the token of item 14, as above.
    PRM_Name("right_top", "Right - Align to Bottom"),
    PRM_Name("_separator_"),
    PRM_Name("none", "Hidden"),
    PRM_Name()};
// The sum is Hidden's index, plus one to turn an index into a count, plus one for the closing
// entry: 18 + 2 = 20.
static_assert(sizeof(theTitlePosItems) / sizeof(theTitlePosItems[0]) ==
                  GAD_TITLE_HIDDEN + 2,
              "the title position menu ends with Hidden at its code");

// The index is passed on as placementX, so Stretch must stay at 3 here and in the Y menu below.
PRM_Name thePlaceXItems[] = {PRM_Name("left", "Left"),
                             PRM_Name("center", "Centered"),
                             PRM_Name("right", "Right"),
                             PRM_Name("stretch", "Stretch"), PRM_Name()};
PRM_Name thePlaceYItems[] = {PRM_Name("top", "Top"),
                             PRM_Name("center", "Centered"),
                             PRM_Name("bottom", "Bottom"),
                             PRM_Name("stretch", "Stretch"), PRM_Name()};

// Two linkable floats named as a position or a size.
constexpr unsigned PANEL_WORD_XYWH =
    PRM_TYPE_FLOAT | PRM_TYPE_LINKABLE | PRM_VEC_XYWH;
// Guards against a change in the flag values that would alter the type word of Size, Scale and
// Offset.
static_assert(PANEL_WORD_XYWH == 0x282, "the pair type keeps its stored word");

// The text of a string parameter, expanded.
std::string panelString(OP_Node &node, int index, float t)
{
    // The last argument asks for expansion. A null buffer becomes an empty string, since
    // std::string can't be built from null.
    UT_String s;
    node.evalString(s, index, 0, t, 1);
    return s.buffer() ? s.buffer() : "";
}

} // namespace

// Rows are reached as myFirstPanelParm plus a CHOP_PANEL_ code, so the list must keep the order of
// those codes, with Title first. The static names and defaults are referred to by address and have
// to outlive the templates.
const std::vector<PRM_Template> &CHOPpanelTemplates()
{
    static PRM_Name titleName("title", "Panel Title");
    static PRM_Name titlePosName("titlepos", "Title Position");
    static PRM_Name placeXName("placementx", "Panel Placement X");
    static PRM_Name placeYName("placementy", "Panel Placement Y");
    static PRM_Name perRowName("gadperrow", "Gadgets Per Row");
    static PRM_Name sizeName("size", "Panel Size");
    static PRM_Name scaleName("scale", "Panel Scale");
    static PRM_Name absOffsetName("absoffset", "Absolute Offset");
    static PRM_Name offsetName("offset", "Offset");
    static PRM_Name transparentName("transparent", "Transparent");
    static PRM_Name marginName("margin", "Margin");
    static PRM_Name bgColorName("bgcolor", "Background Color");
    static PRM_Name bgImageName("bgimage", "Background Image");
    static PRM_Name goLiveName("golive", "Go Live On Change");
    static PRM_ChoiceList titlePosMenu(PRM_CHOICELIST_SINGLE, theTitlePosItems);
    static PRM_ChoiceList placeXMenu(PRM_CHOICELIST_SINGLE, thePlaceXItems);
    static PRM_ChoiceList placeYMenu(PRM_CHOICELIST_SINGLE, thePlaceYItems);
    static PRM_Default sizeDef[] = {PRM_Default(180), PRM_Default(90)};
    static PRM_Default grey[] = {PRM_Default(0.55f), PRM_Default(0.55f),
                                 PRM_Default(0.55f)};
    static const std::vector<PRM_Template> t = {
        PRM_Template(PRM_WORD_STRING, 1, &titleName),
        PRM_Template(PRM_WORD_MENU, 1, &titlePosName, PRMzeroDefaults, &titlePosMenu),
        PRM_Template(PRM_WORD_MENU, 1, &placeXName, PRMzeroDefaults, &placeXMenu),
        PRM_Template(PRM_WORD_MENU, 1, &placeYName, PRMzeroDefaults, &placeYMenu),
        PRM_Template(PRM_WORD_INT, 1, &perRowName, PRMtenDefaults, nullptr, &PRMrange13),
        PRM_Template(PANEL_WORD_XYWH, 2, &sizeName, sizeDef),
        PRM_Template(PANEL_WORD_XYWH, 2, &scaleName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &absOffsetName, PRMoneDefaults),
        PRM_Template(PANEL_WORD_XYWH, 2, &offsetName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &transparentName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &marginName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_RGB, 3, &bgColorName, grey),
        PRM_Template(PRM_WORD_IMAGE_FILE, 1, &bgImageName),
        PRM_Template(PRM_WORD_TOGGLE, 1, &goLiveName, PRMzeroDefaults),
    };
    return t;
}

// Puts the operator's own pages first and the Panels page last, with the templates in the same
// order. Each page takes its count from the front of the list, so the counts must add up: the
// movie panel has 11 of its own, then CHOP_PANEL_PARM_COUNT.
PRM_Template *CHOPbuildPanelTemplates(const std::vector<CHOP_Page> &ownPages,
                                      const std::vector<PRM_Template> &own)
{
    std::vector<CHOP_Page> pages = ownPages;
    pages.push_back({"Panels", CHOP_PANEL_PARM_COUNT});
    std::vector<PRM_Template> all = own;
    const std::vector<PRM_Template> &common = CHOPpanelTemplates();
    all.insert(all.end(), common.begin(), common.end());
    return CHOPbuildTemplates(pages, all);
}

const CH_LocalVariable *CHOPpanelVariables()
{
    static const CH_LocalVariable v[] = {{"V", CHOP_PANEL_VAR_VALUE, 0},
                                         {"I", CHOP_PANEL_VAR_INDEX, 0},
                                         {nullptr, 0, 0}};
    return v;
}

PRM_Default *CHOPpanelBackDefaults()
{
    static PRM_Default back[] = {PRM_Default(0.32f), PRM_Default(0.35f),
                                 PRM_Default(0.4f)};
    return back;
}

PRM_Name &CHOPhotKeyName()
{
    static PRM_Name name("hotkey", "Hot Key");
    return name;
}

PRM_ChoiceList &CHOPhotKeyMenu()
{
    // "None", then the 49 keys of the key menu: item k is key code k. Each
    // key keeps the key menu's token ("keyA") as its canonical one, the
    // one saved, and also matches the short key name ("a", "comma", "p0")
    // that hot keys were once saved with, so those files still load.
    static std::vector<std::string> tokens = [] {
        // The loop stops at the key menu's closing entry or at the end of the key table, whichever
        // comes first. The entry for the first letter key reads "__ keyA a".
        std::vector<std::string> v;
        PRM_Name *keys = nullptr;
        CHOPkeyMenu().getChoiceNames(keys);
        for (int key = 1; keys && keys[key - 1].getToken() && key < UT_KEY_TABLE_SIZE; key++) {
            char old[32] = {0};
            UTgetKeyName(old, key, 0);
            v.push_back(std::string("__ ") + keys[key - 1].getToken() + " " + old);
        }
        return v;
    }();
    static std::vector<PRM_Name> items = [] {
        std::vector<PRM_Name> v;
        PRM_Name *keys = nullptr;
        CHOPkeyMenu().getChoiceNames(keys);
        // Item 0 is "None", so the key menu's entry i lands at item i + 1;
        // CHOP_PanelHotKeys::update subtracts that 1 again. The names are given pointers into
        // tokens, which is therefore static and built before this list.
        v.reserve(tokens.size() + 2);
        v.emplace_back("none", "None");
        for (size_t i = 0; i < tokens.size(); i++)
            v.emplace_back(tokens[i].c_str(), keys[i].getLabel());
        v.emplace_back();
        return v;
    }();
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items.data());
    return menu;
}

// --- CHOP_Panel

CHOP_Panel::CHOP_Panel(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type),
      myDescs(std::make_unique<GAD_ChannelDescList>())
{
    // Title is the first row of the Panels page. With -1 the methods that read panel parameters
    // return early instead of evaluating wrong rows.
    myFirstPanelParm = getParmList() ? getParmList()->getParmIndex("title") : -1;
}

CHOP_Panel::~CHOP_Panel() = default;

CHOP_Panel *CHOP_Panel::cast(OP_Node *node)
{
    return dynamic_cast<CHOP_Panel *>(node);
}

float CHOP_Panel::evalVariableValue(int index)
{
    switch (index) {
    case CHOP_PANEL_VAR_VALUE: return myLastValue;
    case CHOP_PANEL_VAR_INDEX: return myLastIndex;
    default: return CHOP_Interactive::evalVariableValue(index);
    }
}

int CHOP_Panel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    // The caller passes the base type, so anything but a GAD_Description is refused with 0 and
    // left unfilled.
    auto *d = dynamic_cast<GAD_Description *>(info);
    if (!d || myFirstPanelParm < 0)
        return 0;
    const int p = myFirstPanelParm;
    // The panel keeps ownership of the list; the description only borrows the pointer.
    d->channels = myDescs.get();
    d->channelCount = myClip ? myClip->getNumTracks() : 0;
    // The row count is the one value read at the given time. The rest of the page is read at time
    // 0, so animating it has no effect here.
    d->gadgetsPerRow = evalInt(p + CHOP_PANEL_GADPERROW, 0, time);
    d->layoutMode = GADlayoutModeFor(d->gadgetsPerRow);
    d->margin = evalFloat(p + CHOP_PANEL_MARGIN, 0, 0.0f);
    d->spacing = evalFloat(p + CHOP_PANEL_MARGIN, 1, 0.0f);
    d->placementX = evalInt(p + CHOP_PANEL_PLACEMENTX, 0, 0.0f);
    d->placementY = evalInt(p + CHOP_PANEL_PLACEMENTY, 0, 0.0f);
    d->transparent = evalInt(p + CHOP_PANEL_TRANSPARENT, 0, 0.0f);
    d->width = evalFloat(p + CHOP_PANEL_SIZE, 0, 0.0f);
    d->height = evalFloat(p + CHOP_PANEL_SIZE, 1, 0.0f);
    for (int c = 0; c < 3; c++)
        d->bgColor[c] = evalFloat(p + CHOP_PANEL_BGCOLOR, c, 0.0f);
    d->bgImage = panelString(*this, p + CHOP_PANEL_BGIMAGE, 0.0f);
    d->bgImageUntrusted = CHOPisParmUntrusted(*this, p + CHOP_PANEL_BGIMAGE);
    d->title = panelString(*this, p + CHOP_PANEL_TITLE, 0.0f);
    d->titlePosition = evalInt(p + CHOP_PANEL_TITLEPOS, 0, 0.0f);
    d->goLive = evalInt(p + CHOP_PANEL_GOLIVE, 0, 0.0f);
    return 1;
}

int CHOP_Panel::setChannelValue(int index, float value, int mode)
{
    myLastValue = value;
    myLastIndex = (float)index;
    int write = 1;
    // One number carries two settings: CHOP_SET_NOT_WRITTEN is added on top of the plain mode.
    // CHOP_SET_QUIET + CHOP_SET_NOT_WRITTEN thus clears write and is then treated as
    // CHOP_SET_QUIET.
    if (mode >= CHOP_SET_NOT_WRITTEN) {
        write = 0;
        mode -= CHOP_SET_NOT_WRITTEN;
    }
    // A quiet change, such as one from a key or an input, must not take the current flag away from
    // another node.
    if (mode != CHOP_SET_QUIET && !getCurrent())
        setCurrent(1);
    if (write && myClip && index >= 0 && index < myClip->getNumTracks())
        myClip->getTrack(index)->constant(value);
    // The event carries the address of this local, so a receiver must read it during the call. A
    // negative channel sends 0, which means no particular channel.
    int channel = getChannelOfGadget(index);
    opChanged(OP_LOCK_CHANGED, channel >= 0 ? (intptr_t)&channel : 0);
    return 1;
}

float CHOP_Panel::getChannelValue(int index)
{
    // Reads the clip as it stands, without cooking. A missing track and an empty one both read as
    // 0.
    if (!myClip || index < 0 || index >= myClip->getNumTracks())
        return 0.0f;
    const CL_Track *track = myClip->getTrack(index);
    return track->getLength() > 0 ? track->getData()[0] : 0.0f;
}

void CHOP_Panel::setValueIfChanged(int index, float value)
{
    // An equal value stops here, so applying the same values again sends no change event. Negative
    // indexes are ignored; the movie panel gives them a meaning of its own.
    if (index >= 0 && getChannelValue(index) != value)
        setChannelValue(index, value, CHOP_SET_QUIET);
}

int CHOP_Panel::formatChannelValue(UT_String &out, float value, int)
{
    char buf[64];
    // "%g" drops trailing zeros and turns to exponents for large numbers: 0.50 becomes "0.5" and
    // 1000000 becomes "1e+06".
    std::snprintf(buf, sizeof(buf), "%g", (double)value);
    out.assign(buf);
    return 1;
}

int CHOP_Panel::findChannelIndex(const char *name)
{
    if (!name)
        return -1;
    // Cooks at the current time first, so the index belongs to up-to-date channels. getChannelName
    // below reads the last clip instead.
    OP_Context ctx(evalTimeNow());
    CL_Clip *clip = getCookedClip(&ctx);
    int index = -1;
    if (!clip || !clip->getTrack(name, &index))
        return -1;
    return index;
}

const char *CHOP_Panel::getChannelName(int index)
{
    if (!myClip || index < 0 || index >= myClip->getNumTracks())
        return nullptr;
    return myClip->getTrack(index)->getName();
}

OP_Node *CHOP_Panel::getPanelSource(int index, int &channel)
{
    // The channel is set even when the answer is null, in which case it is negative.
    channel = getChannelOfGadget(index);
    return channel >= 0 ? this : nullptr;
}

int CHOP_Panel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myFirstPanelParm;
    if (myFirstPanelParm < 0 || row < 0 || row >= CHOP_PANEL_PARM_COUNT)
        return CHOP_PANEL_NOTHING;
    // Scale and offset only move or resize existing gadgets, so a new layout is enough for them.
    // Any other row of the page can change what is drawn and needs a rebuild.
    switch (row) {
    case CHOP_PANEL_SCALE:
    case CHOP_PANEL_ABSOFFSET:
    case CHOP_PANEL_OFFSET:
        return CHOP_PANEL_RELAYOUT;
    default:
        return CHOP_PANEL_REBUILD;
    }
}

int CHOP_Panel::getPanelOffset(float time, float *x, float *y)
{
    // Without the page, x and y keep what the caller had in them. The 0 returned then is the same
    // as for a relative offset, so it can't be used to tell the two apart.
    if (myFirstPanelParm < 0)
        return 0;
    if (x)
        *x = evalFloat(myFirstPanelParm + CHOP_PANEL_OFFSET, 0, time);
    if (y)
        *y = evalFloat(myFirstPanelParm + CHOP_PANEL_OFFSET, 1, time);
    return evalInt(myFirstPanelParm + CHOP_PANEL_ABSOFFSET, 0, time);
}

int CHOP_Panel::getPanelScale(float time, float *x, float *y)
{
    // Unlike in getPanelOffset, the answer here is purely a success flag: 0 means that x and y
    // were not set.
    if (myFirstPanelParm < 0)
        return 0;
    if (x)
        *x = evalFloat(myFirstPanelParm + CHOP_PANEL_SCALE, 0, time);
    if (y)
        *y = evalFloat(myFirstPanelParm + CHOP_PANEL_SCALE, 1, time);
    return 1;
}

void CHOP_Panel::getImageFiles(std::vector<std::string> &files,
                               std::vector<int> &flags)
{
    if (myFirstPanelParm < 0)
        return;
    // The file as the parameter holds it, variables not expanded, as the
    // members list their own pictures; the gadget description is where the
    // background image is expanded.
    UT_String image;
    evalString(image, myFirstPanelParm + CHOP_PANEL_BGIMAGE, 0, 0.0f, 0);
    if (image.buffer() && *image.buffer()) {
        files.push_back(image.buffer());
        flags.push_back(0);
    }
}

PRM_ChoiceList &CHOPimageSourceMenu(bool copyOn)
{
    static PRM_Name items[] = {
        PRM_Name("off", "Off"), PRM_Name("usedisk", "Use Disk Image"),
        PRM_Name("usecop", "Use COP Image"),
        PRM_Name("copyon", "Use Darkened On Image"),
        PRM_Name()};
    // The shorter menu repeats the first three entries, so an index means the same in both menus
    // and only index 3 is missing here.
    static PRM_Name plain[] = {items[0], items[1], items[2], PRM_Name()};
    static PRM_ChoiceList withCopy(PRM_CHOICELIST_SINGLE, items);
    static PRM_ChoiceList without(PRM_CHOICELIST_SINGLE, plain);
    return copyOn ? withCopy : without;
}

namespace {

void ownedItem(PRM_Name &item, const char *token, const char *label)
{
    // The text may come from a child node that is later renamed or deleted, hence the call to
    // makeOwned on the new entry.
    item = PRM_Name(token, label);
    item.makeOwned();
}

// "none" and a separator, as far as they fit; the count written.
int noneAndSeparator(PRM_Name *items, int max)
{
    // The first entry is written without a test, so max must be at least 1; both callers check
    // that. The count returned is 1 or 2.
    int n = 0;
    ownedItem(items[n++], "", "none");
    if (n < max)
        ownedItem(items[n++], "_separator_", "");
    return n;
}

void buildCopNetworkMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    // With room for 10 entries the two leading ones leave 8 for the networks. Where no network
    // would fit, only the leading entries are listed.
    const int n = noneAndSeparator(items, max);
    if (n < 2 || max - n < 1) {
        items[n] = PRM_Name();
        return;
    }
    // The networks follow the two leading items, listed as every menu of a
    // network's children lists them (hidden ones left out), in the room
    // the leading items leave.
    OPbuildChildMenu(
        CHOPgetProjectNetwork(static_cast<OP_Node *>(owner), "comp"),
        items + n, max - n, nullptr, 0, nullptr);
}

} // namespace

PRM_ChoiceList &CHOPcopNetworkMenu()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_REPLACE, buildCopNetworkMenu);
    return menu;
}

void CHOPbuildCopMenu(void *owner, PRM_Name *items, int max,
                      const char *networkToken, bool noneFirst)
{
    if (!items || max < 1)
        return;
    // Without noneFirst the nodes start at entry 0, so the menu has no way to choose nothing.
    int n = noneFirst ? noneAndSeparator(items, max) : 0;
    auto *node = static_cast<OP_Node *>(owner);
    OP_Network *comp = CHOPgetProjectNetwork(node, "comp");
    const int index =
        node && node->getParmList() ? node->getParmList()->getParmIndex(networkToken) : -1;
    // The networkToken parameter of the owner names a child of the "comp" network, and that
    // child's nodes fill the menu. An unknown token, an empty name or a child that is not a
    // network adds no nodes.
    if (comp && index >= 0) {
        UT_String name;
        node->evalString(name, index, 0, 0.0f, 1);
        auto *net = name.buffer() && *name.buffer()
                        ? dynamic_cast<OP_Network *>(comp->findChild(name.buffer()))
                        : nullptr;
        for (int i = 0; net && i < net->nChildren() && n < max; i++)
            if (OP_Node *c = net->getChild(i))
                ownedItem(items[n++], c->getName().buffer(),
                          c->getName().buffer());
    }
    items[n] = PRM_Name();
}

void CHOPreadImageInfo(OP_Node &node, int base, int expandFile,
                       GAD_ImageInfo &out)
{
    // Expects four parameters in a row from base: source, network, node and file. One string is
    // reused for the three texts, so each has to be copied out before the next evaluation.
    UT_String s;
    out.source = node.evalInt(base, 0, 0.0f);
    node.evalString(s, base + 1, 0, 0.0f, 1);
    out.network = s.buffer() ? s.buffer() : "";
    node.evalString(s, base + 2, 0, 0.0f, 1);
    out.node = s.buffer() ? s.buffer() : "";
    node.evalString(s, base + 3, 0, 0.0f, expandFile);
    out.file = s.buffer() ? s.buffer() : "";
    // A picture named by a synth, by its file or by its operator, is read
    // as the synth's content.
    out.untrusted = CHOPisParmUntrusted(node, base + 1) ||
                    CHOPisParmUntrusted(node, base + 2) ||
                    CHOPisParmUntrusted(node, base + 3);
}

int CHOPisParmUntrusted(OP_Node &node, int parmIndex)
{
    // Only a string value can carry the mark. A missing list, a missing parameter or a value of
    // another type answers 0.
    PRM_ParmList *list = node.getParmList();
    PRM_Parm *parm = list ? list->getParmPtr(parmIndex) : nullptr;
    const auto *value = parm ? dynamic_cast<const PRM_String *>(parm->getValue())
                             : nullptr;
    return value && value->isUntrusted() ? 1 : 0;
}

bool CHOP_PanelHotKeys::update(int menuItem, int count)
{
    // Callers may ask before each use, because unchanged settings cost only this comparison. True
    // means that the table was rebuilt and that state kept beside it has to be reset.
    if (menuItem == myItem && count == myCount)
        return false;
    myItem = menuItem;
    myCount = count;
    // Every entry starts at 0, which means no key, so with "None" chosen the table has its full
    // size but matches nothing.
    myKeys.assign((size_t)std::max(count, 0), 0);
    const int key = menuItem > 0 ? CHOPmenuIndexToNumber(menuItem - 1) : -1;
    if (key <= 0)
        return true;
    // The position is handed from one call to the next, so the gadgets must be mapped in rising
    // order from 0. Each one takes up where the previous one stopped on the keyboard.
    int position = -1;
    for (int i = 0; i < count; i++)
        myKeys[(size_t)i] = UTmapKey(UTkeyboardRowOrder, i, key, &position);
    return true;
}

int CHOP_PanelHotKeys::label(int i, UT_String &out) const
{
    const int k = key(i);
    // A gadget without a key answers 0 and leaves out unchanged, so the caller can tell that there
    // is no label to show.
    if (k <= 0)
        return 0;
    char buf[32] = {0};
    UTgetKeyName(buf, k, 1);
    out.assign(buf);
    return 1;
}

namespace {

// The bit of a hub key record's flag word that marks a key going down.
constexpr int CHOP_KEY_DOWN = 4;

int keyBankCallback(int, void *data, const void *event, int, int, int)
{
    auto *bank = static_cast<CHOP_PanelKeyBank *>(data);
    const auto *rec = static_cast<const UI_HubRecord *>(event);
    // Here kind is the key code, and 0 means that the record names no key.
    if (!bank || !rec || rec->kind == 0)
        return 0;
    // Only the one bit counts: flags of 5 contain 4 and report a key going down, while flags of 3
    // report it going up.
    return bank->keyEvent(rec->kind, (rec->flags & CHOP_KEY_DOWN) != 0);
}

} // namespace

CHOP_PanelKeyBank::CHOP_PanelKeyBank(CHOP_Panel &panel, Repeats repeats)
    : myPanel(panel), myRepeats(repeats)
{
    // The hub keeps this pointer as the callback's data, so a bank must stay at its address for as
    // long as it is registered.
    mySlot = UTgetInputEvents()->addCallback(keyBankCallback, this, 0);
}

CHOP_PanelKeyBank::~CHOP_PanelKeyBank()
{
    // Without this the hub would call into a destroyed bank at the next key. A negative slot means
    // that nothing was registered.
    if (mySlot >= 0)
        UTgetInputEvents()->removeCallback(mySlot);
}

void CHOP_PanelKeyBank::refresh()
{
    int menu = 0, count = 0;
    myPanel.getHotKeySource(menu, count);
    // New keys make the remembered presses meaningless, so they start again as all up. A bank that
    // takes every event never fills myPressed.
    if (myKeys.update(menu, count) && myRepeats == CHOP_KEYS_FIRST_DOWN)
        myPressed.assign((size_t)std::max(count, 0), 0);
}

int CHOP_PanelKeyBank::label(int i, UT_String &out)
{
    refresh();
    return myKeys.label(i, out);
}

int CHOP_PanelKeyBank::keyEvent(int key, int down)
{
    // A locked node keeps its values: its keys are not taken either.
    if (key == 0 || myPanel.flags().cooking || myPanel.getLock() != OP_UNLOCKED)
        return 0;
    // The table is brought up to date first, since the menu or the number of gadgets may have
    // changed since the last key.
    refresh();
    if (!myKeys.enabled())
        return 0;
    CHOP_Panel *panel = &myPanel;
    // The id is read while the panel is known to exist. After a trigger the node is looked up by
    // id, because the old pointer must not be followed.
    const int id = panel->getUniqueId();
    int handled = 0;
    for (int i = 0; i < myKeys.size(); i++) {
        if (myKeys.key(i) != key)
            continue;
        handled = 1;
        // A held key repeats its down events: only the first presses.
        if (myRepeats == CHOP_KEYS_FIRST_DOWN &&
            down == myPressed[(size_t)i])
            continue;
        OP_Context ctx(panel->evalTimeNow());
        panel->trigger(ctx, i, down ? CHOP_TRIGGER_PRESS : CHOP_TRIGGER_RELEASE);
        // The script may have deleted the panel, and this bank with it.
        if (OP_Node::lookupNode(id) != panel)
            return handled;
        // It may have changed the channels and so the table.
        refresh();
        // The refresh may have shortened the table, so the index is checked again. For a bank that
        // takes every event the list is empty and nothing is stored.
        if (i < (int)myPressed.size())
            myPressed[(size_t)i] = down;
    }
    return handled;
}

// True means that the caller may go on, which includes the cases where there was nothing to run.
// Only a script that removed this node gives false.
bool CHOP_Panel::runPanelScript(int parmIndex, float time)
{
    PRM_ParmList *list = getParmList();
    PRM_Parm *parm = list ? list->getParmPtr(parmIndex) : nullptr;
    CMD_Manager *mgr = CMDgetManager();
    if (!parm || !mgr)
        return true;
    UT_String text;
    parm->evalString(time, text, 0, 1);
    if (!text.buffer() || !*text.buffer())
        return true;
    return runLine(text.buffer(), CHOPisParmUntrusted(*this, parmIndex));
}

bool CHOP_Panel::runPanelCommand(const char *line)
{
    // A line passed in directly has no parameter of its own, so the mark of the title parameter
    // decides how it is run.
    return runLine(line, myFirstPanelParm >= 0
                             ? CHOPisParmUntrusted(
                                   *this, myFirstPanelParm + CHOP_PANEL_TITLE)
                             : 0);
}

bool CHOP_Panel::runLine(const char *line, int untrusted)
{
    CMD_Manager *mgr = CMDgetManager();
    if (!mgr || !line || !*line)
        return true;
    // Must be read before the line runs, since the node may not exist afterwards.
    const int id = getUniqueId();
    {
        // The inner block ends the content scope as soon as the line has run, before the node is
        // checked.
        CMD_ContentScope content(*mgr, untrusted != 0);
        mgr->execute(line);
    }
    return isStillNode(this, id);
}

int CHOP_Panel::trigger(OP_Context &, int, int)
{
    // The base panel has no reaction to a gadget. Subclasses override this to give press, hold and
    // release a meaning.
    return 0;
}

int CHOP_Panel::cookMyChop(OP_Context &ctx)
{
    CL_Clip &clip = *myClip;
    clip.setRate(CHOPgetFrameRate(*this));
    clip.setStart(0.0f);
    clip.setTrackLength(1);

    const int n = myDescs->entries();
    // The serial catches edits that leave the number of descriptions as it was, such as a new
    // name; the count below catches the rest.
    const int serial = myDescs->getSerial();
    bool changed = false;
    if (serial != myLastSerial) {
        // The first cook after construction or loading keeps a loaded clip.
        changed = myLastSerial >= 0;
        myLastSerial = serial;
    }
    const int m = clip.getNumTracks();
    if (changed || n != m) {
        // Values follow positions, not names.
        std::vector<float> saved((size_t)m);
        for (int i = 0; i < m; i++) {
            const CL_Track *t = clip.getTrack(i);
            saved[(size_t)i] = t->getLength() > 0 ? t->getData()[0] : 0.0f;
        }
        destroyClip();
        clip.setRate(CHOPgetFrameRate(*this));
        clip.setStart(0.0f);
        clip.setTrackLength(1);
        for (int i = 0; i < n; i++) {
            const std::string &name = myDescs->getDesc(i)->name;
            CL_Track *t = clip.addTrack(name.empty() ? "chan1" : name.c_str());
            if (t)
                t->constant(i < m ? saved[(size_t)i] : 0.0f);
        }
    }
    if (changed)
        myPreviousInputs.clear();
    const int id = getUniqueId();
    // Runs after the rebuild, so that a trigger writes into tracks that match the descriptions.
    processInputTriggers(ctx);
    if (!isStillNode(this, id))
        return 0;
    return severity();
}

void CHOP_Panel::processInputTriggers(OP_Context &ctx)
{
    CL_Clip *input = nInputs() > 0 ? getInputClip(0, ctx) : nullptr;
    const int k = input ? input->getNumTracks() : 0;
    const int g = myDescs->entries();
    if (k == 0 || g == 0)
        return;
    // A change in the number of inputs restarts the history at -1, which is below the threshold,
    // so an input that is already on presses once.
    if ((int)myPreviousInputs.size() != k)
        myPreviousInputs.assign((size_t)k, -1.0f);
    const float index = ctx.time * input->getRate() - input->getStart();
    const int id = getUniqueId();
    for (int i = 0; i < k; i++) {
        const CL_Track *track = input->getTrack(i);
        const float v = track->evaluateSingle(index);
        // Channel i drives gadget i. Input channels beyond the last gadget trigger nothing, but
        // their values are still remembered.
        if (i < g) {
            const float p = myPreviousInputs[(size_t)i];
            if (!myFlags.timeDependent && track->isAnimated())
                myFlags.timeDependent = 1;
            // The threshold is 0. Over four cooks the values 0, 1, 1, 0 give nothing, a press, a
            // hold and a release.
            if (p <= 0 && v > 0)
                trigger(ctx, i, CHOP_TRIGGER_PRESS);
            else if (p > 0 && v > 0)
                trigger(ctx, i, CHOP_TRIGGER_HOLD);
            else if (p > 0 && v <= 0)
                trigger(ctx, i, CHOP_TRIGGER_RELEASE);
            // A gadget's script may have deleted the node: the channels
            // after it press nothing more.
            if (!isStillNode(this, id))
                return;
        }
        // Stored only after the node check, because myPreviousInputs goes away with the node.
        myPreviousInputs[(size_t)i] = v;
    }
}

bool CHOP_Panel::keepChannelName(std::vector<std::string> &names, size_t at,
                                 const char *name)
{
    // True means that the list was altered and that the channels need new names: with "a", "b",
    // writing "c" at 1 gives "a", "c" and true. Positions past the end are appended, so a caller
    // should go through them in rising order. Surplus names are not removed here.
    if (at < names.size()) {
        if (names[at] == name)
            return false;
        names[at] = name;
        return true;
    }
    names.emplace_back(name);
    return true;
}

void CHOP_Panel::setOutputChannels(const std::vector<std::string> &names,
                                   const std::vector<float> &values,
                                   bool rebuild, float rate)
{
    // Tracks are made anew only when names or counts differ; otherwise the existing ones are just
    // refilled. A rename with an equal count isn't noticed here, so the caller has to pass
    // rebuild.
    if (rebuild || myClip->getNumTracks() != (int)names.size()) {
        destroyClip();
        myClip->setTrackLength(1);
        for (const std::string &name : names)
            myClip->addTrack(name.c_str());
    }
    myClip->setStart(0.0f);
    myClip->setRate(rate);
    // The shorter of the two lists sets the limit, so missing values leave their tracks as they
    // are and extra values are ignored.
    for (int i = 0; i < myClip->getNumTracks() && i < (int)values.size(); i++)
        myClip->getTrack(i)->constant(values[(size_t)i]);
}

int CHOP_Panel::cookMySlice(OP_Context &, int, int)
{
    return severity();
}

int CHOP_Panel::loadEntry(std::istream &is, int binary, const char *entry,
                          long long size, const char *member)
{
    // strcmp gives 0 on a match, so this branch is taken when the entry is neither "bgad" nor
    // "gad".
    if (!entry || (std::strcmp(entry, "bgad") && std::strcmp(entry, "gad")))
        return CHOP_Interactive::loadEntry(is, binary, entry, size, member);
    // Read from a copy no longer than the entry, so nothing reads past it.
    std::istringstream in(readEntryBody(is, size));
    return loadPanelSection(in, binary);
}

int CHOP_Panel::loadPanelSection(std::istream &is, int binary)
{
    // Whatever the section holds, the next cook must follow it.
    myFlags.forceCook = 1;
    // Cleared before the first read, so a section that fails at any point doesn't leave the former
    // descriptions behind.
    myDescs->clear();
    int version = 0;
    if (!GADreadInt(is, binary, version)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "The panel data section has no version.");
        return severity();
    }
    // A version this reader does not know is no error: nothing after it is
    // read, so the list stays empty and the saved values are not taken.
    if (version < 1 || version > 3)
        return severity();
    // The values are loaded into myOwnClip, so the panel has to be back on its own clip first.
    takeBackOwnClip();
    if (myOwnClip->load(is, binary, getName().buffer()) < 0) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "The panel data section holds a damaged clip.");
        return severity();
    }
    // The clip is followed by nothing in version 1, by one string in version 2 and by the
    // descriptions in version 3. The string is read only to step over it and is then dropped.
    if (version == 2) {
        std::string unused;
        if (!GADreadString(is, binary, unused)) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT,
                       "The panel data section ends early.");
            return severity();
        }
    }
    if (version == 3 && myDescs->load(is, binary) < 0)
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "The panel data section holds damaged gadget descriptions.");
    return severity();
}
