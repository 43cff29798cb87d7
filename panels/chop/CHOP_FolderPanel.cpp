/*
 * getCurrentFolder decides which page is current: from the first input, from the index parameter
 * or, in the other modes, from myCurrent, which the gadget, the hot keys and loading set.
 * buildTable uses that page to pick the inputs to pass on and fills parallel lists with one entry
 * per output channel; getPanelSource reads those lists later, so it describes the last cook. Key
 * presses arrive through a callback registered for the node's lifetime and go through
 * setChannelValue like a change from the gadget. On loading, a saved folder section outranks the
 * value in the gadget section, whichever of them comes first.
 */
#include "panels/chop/CHOP_FolderPanel.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_KeyCodes.h"
#include "panels/GAD_ChannelDesc.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "ui/UI_Queue.h"
#include "util/UT_ErrorManager.h"

namespace {

// Rows of the Folder page from its first parameter.
enum FolderParm {
    FOLDER_SRC = 0,
    FOLDER_IDX = 1,
    FOLDER_TXT = 2,
    FOLDER_OUT_INDEX = 3,
    FOLDER_OUT_FIRST = 4,
    FOLDER_OUT_CURRENT = 5,
    FOLDER_OUT_OTHERS = 6,
    FOLDER_HOTKEY = 7,
    // Also the size given for the Folder page, so a new row needs an entry here and a template at
    // the same place in the list.
    FOLDER_PARM_COUNT = 8
};
static_assert(FOLDER_HOTKEY == 7 && FOLDER_PARM_COUNT == 8,
              "folder parameters follow the template order");

// The version of the saved "bfolder"/"folder" section.
constexpr int FOLDER_SECTION_VERSION = 1;

PRM_Name theFolderSourceItems[] = {
    PRM_Name("tabs", "Folder Tabs"), PRM_Name("buttons", "Buttons"),
    PRM_Name("menu", "Menu"), PRM_Name("channel", "First Input CHOP"),
    PRM_Name("parameter", "Index Parameter"), PRM_Name()};

// Hands key-down records to the node registered as data. Key-up records are dropped, and so is
// kind 0, because pressKey takes the kind as its key code and 0 means no key.
int folderKeyCallback(int, void *data, const void *event, int, int, int)
{
    auto *node = static_cast<CHOP_FolderPanel *>(data);
    const auto *rec = static_cast<const UI_HubRecord *>(event);
    if (!node || !rec || rec->kind == 0 || !(rec->flags & UT_INPUT_KEY_DOWN))
        return 0;
    return node->pressKey(rec->kind);
}

// A clip's value of track at the cook time.
float folderSampleAt(const CL_Clip &clip, const CL_Track &track, float t)
{
    return track.evaluateSingle(t * clip.getRate() - clip.getStart());
}

} // namespace

PRM_Template *CHOPgetFolderPanelTemplates()
{
    static PRM_Name srcName("foldersrc", "Folder Selector");
    static PRM_Name idxName("folderidx", "Index Parameter");
    static PRM_Name txtName("foldertxt", "Folder Labels");
    static PRM_Name outIndexName("outputindex", "Output Folder Index");
    static PRM_Name outFirstName("outputfirstchop", "Output 'First Input CHOP'");
    static PRM_Name outCurrentName("outputcurrent", "Output Selected Folder");
    static PRM_Name outOthersName("outputallinputs", "Output Other Folders");
    static PRM_ChoiceList srcMenu(PRM_CHOICELIST_SINGLE, theFolderSourceItems);
    static PRM_Default labels(0, "Folder[1-5]");
    static PRM_Range idxRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 4);
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Folder", FOLDER_PARM_COUNT}},
        {PRM_Template(PRM_WORD_MENU, 1, &srcName, PRMzeroDefaults, &srcMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &idxName, PRMzeroDefaults, nullptr, &idxRange),
         PRM_Template(PRM_WORD_STRING, 1, &txtName, &labels),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outIndexName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outFirstName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outCurrentName, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &outOthersName, PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPhotKeyName(), PRMzeroDefaults,
                      &CHOPhotKeyMenu())});
    return t;
}

const CH_LocalVariable *CHOPgetFolderPanelVariables()
{
    return CHOPpanelVariables();
}

CHOP_FolderPanel::CHOP_FolderPanel(OP_Network *parent, const char *name,
                                   OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    // Stays at -1 without a parameter list; the methods then fall back to defaults or stop before
    // they read a row.
    myBase = getParmList() ? getParmList()->getParmIndex("foldersrc") : -1;
    // The callback keeps a plain pointer to this node, so the destructor has to remove it by the
    // slot kept here, or a later key would reach a deleted node.
    myKeySlot = UTgetInputEvents()->addCallback(folderKeyCallback, this, 0);
}

CHOP_FolderPanel::~CHOP_FolderPanel()
{
    if (myKeySlot >= 0)
        UTgetInputEvents()->removeCallback(myKeySlot);
}

int CHOP_FolderPanel::folderSource(float t)
{
    // Answering tabs without parameters also protects getCurrentFolder: it then returns myCurrent
    // and never reads the index row from a base of -1.
    return myBase >= 0 ? evalInt(myBase + FOLDER_SRC, 0, t) : CHOP_FOLDER_TABS;
}

int CHOP_FolderPanel::getCurrentFolder(float time)
{
    const int source = folderSource(time);
    if (source == CHOP_FOLDER_INPUT) {
        if (nInputs() == 0)
            return -1;
        OP_Context ctx(time);
        const CL_Clip *clip = getInputClip(0, ctx);
        if (!clip || clip->getNumTracks() == 0)
            return -1;
        const float at = -clip->getStart();
        // A single channel holds the page number itself, cut toward zero: 2.7 chooses page 2. With
        // several channels the first one above the small threshold wins, so values 0, 0, 1 choose
        // page 2 as well.
        if (clip->getNumTracks() == 1) {
            const float v = clip->getTrack(0)->evaluateSingle(at);
            // Converting a float that does not fit an int is undefined, so the size is bounded
            // below int's limit first. NaN, infinities and values of 2e9 or more in size mean no
            // page.
            return std::isfinite(v) && std::fabs(v) < 2e9f ? (int)v : -1;
        }
        for (int i = 0; i < clip->getNumTracks(); i++)
            if (clip->getTrack(i)->evaluateSingle(at) > 0.00001f)
                return i;
        return -1;
    }
    if (source == CHOP_FOLDER_PARAMETER) {
        const float v = evalFloat(myBase + FOLDER_IDX, 0, 0.0f);
        return std::isfinite(v) && std::fabs(v) < 2e9f ? (int)v : -1;
    }
    return myCurrent;
}

// Needs a valid myBase, which cookMyChop checks before the call, as the output toggles are read
// without a further test.
bool CHOP_FolderPanel::buildTable(OP_Context &ctx)
{
    const float t = ctx.time;
    bool changed = false;
    myValues.clear();
    mySourceInputs.clear();
    mySourceChannels.clear();
    size_t count = 0;
    // Appends one output channel to every list together, so that one index fits them all.
    // keepChannelName is left of the || because it has to run for each channel, even after a
    // change was found.
    auto add = [&](const char *name, float value, int input, int channel) {
        myValues.push_back(value);
        mySourceInputs.push_back(input);
        mySourceChannels.push_back(channel);
        changed = keepChannelName(myNames, count++, name) || changed;
    };

    const int c = getCurrentFolder(t);
    const int source = folderSource(t);
    // The index channel comes first and belongs to no input; its -1 makes getPanelSource answer
    // that it has no source.
    if (evalInt(myBase + FOLDER_OUT_INDEX, 0, t))
        add("index", (float)c, -1, -1);
    const int outFirst = evalInt(myBase + FOLDER_OUT_FIRST, 0, t);
    const int outCurrent = evalInt(myBase + FOLDER_OUT_CURRENT, 0, t);
    const int outOthers = evalInt(myBase + FOLDER_OUT_OTHERS, 0, t);
    for (int i = 0; i < nInputs(); i++) {
        bool pass;
        if (i == 0 && source == CHOP_FOLDER_INPUT) {
            pass = outFirst != 0;
        } else {
            // With a selector in input 0 the pages start at input 1: if page 1 is current, it is
            // input 2. In the other modes page and input numbers agree.
            const int k = source == CHOP_FOLDER_INPUT ? i - 1 : i;
            // When no page is current, c is -1 and matches no input, so every page counts as one
            // of the others.
            pass = (outOthers && k != c) || (outCurrent && k == c);
        }
        if (!pass)
            continue;
        const CL_Clip *clip = getInputClip(i, ctx);
        if (!clip)
            continue;
        for (int j = 0; j < clip->getNumTracks(); j++) {
            const CL_Track &track = *clip->getTrack(j);
            // The value is the one at the cook time: a channel whose samples
            // differ makes the output change with time, so the node cooks
            // again when time moves (an unchanging input alone would not).
            if (track.isAnimated())
                myFlags.timeDependent = 1;
            add(track.getName(), folderSampleAt(*clip, track, t), i, j);
        }
    }
    // Names from an earlier, longer table are dropped; a shorter table is a change even if its
    // remaining names are the same.
    if (myNames.size() > count) {
        myNames.resize(count);
        changed = true;
    }
    return changed;
}

int CHOP_FolderPanel::cookMyChop(OP_Context &ctx)
{
    if (myBase < 0)
        return severity();
    const bool changed = buildTable(ctx);
    setOutputChannels(myNames, myValues, changed, CHOPgetFrameRate(*this));
    return severity();
}

int CHOP_FolderPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time))
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_FOLDER;
    d->folder.source = folderSource(0.0f);
    UT_String labels;
    evalString(labels, myBase + FOLDER_TXT, 0, 0.0f, 1);
    d->folder.labels = labels.buffer() ? labels.buffer() : "";
    return 1;
}

int CHOP_FolderPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= FOLDER_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    // Source, labels and hot key feed the gadget's description or its key labels and ask for a
    // rebuild. The index parameter only moves the value, and the output toggles affect the cooked
    // channels alone.
    switch (row) {
    case FOLDER_SRC:
    case FOLDER_TXT:
    case FOLDER_HOTKEY:
        return CHOP_PANEL_REBUILD;
    case FOLDER_IDX:
        return CHOP_PANEL_VALUES;
    default:
        return CHOP_PANEL_NOTHING;
    }
}

int CHOP_FolderPanel::getPanelChildKind(int data)
{
    return data < 1 ? CHOP_PANEL_VALUES : CHOP_PANEL_NOTHING;
}

int CHOP_FolderPanel::setChannelValue(int index, float value, int mode)
{
    if (index != 0)
        return CHOP_Panel::setChannelValue(index, value, mode);
    // A value that cannot be held as an int selects no page. The page is stored in every mode, but
    // getCurrentFolder uses it only for tabs, buttons and menu.
    myCurrent = std::isfinite(value) && std::fabs(value) < 2e9f ? (int)value : -1;
    setLastValue(value, 0.0f);
    const float t = evalTimeNow();
    // The output needs a new cook only if it depends on the page: through the index channel or
    // through the current and other pages. The first input's channels pass whatever the page is,
    // so that toggle is not asked.
    if (myBase >= 0 && (evalInt(myBase + FOLDER_OUT_INDEX, 0, t) ||
                        evalInt(myBase + FOLDER_OUT_CURRENT, 0, t) ||
                        evalInt(myBase + FOLDER_OUT_OTHERS, 0, t)))
        opChanged(OP_INPUT_REFERENCE, -1);
    return 1;
}

float CHOP_FolderPanel::getChannelValue(int index)
{
    return index == 0 ? (float)getCurrentFolder(evalTimeNow()) : 0.0f;
}

// Called before each use of myKeys, since the hot key menu or the number of channels may have
// changed since the last one.
void CHOP_FolderPanel::updateKeys()
{
    const int menu = myBase >= 0 ? evalInt(myBase + FOLDER_HOTKEY, 0, 0.0f) : 0;
    myKeys.update(menu, myClip ? myClip->getNumTracks() : 0);
}

int CHOP_FolderPanel::getHotKey(int i)
{
    updateKeys();
    return myKeys.key(i);
}

int CHOP_FolderPanel::getItemLabel(int index, UT_String &out)
{
    updateKeys();
    return myKeys.label(index, out);
}

int CHOP_FolderPanel::pressKey(int key)
{
    // Keys are refused during a cook, as taking one would change myCurrent and mark the node
    // changed in the middle of it.
    if (key == 0 || flags().cooking || myBase < 0)
        return 0;
    // In the input and parameter modes the page comes from elsewhere, so a key is reported as not
    // taken.
    const int source = folderSource(0.0f);
    if (source != CHOP_FOLDER_TABS && source != CHOP_FOLDER_BUTTONS &&
        source != CHOP_FOLDER_MENU)
        return 0;
    updateKeys();
    int matched = 0;
    // The loop goes on after a match: if folders 1 and 3 share the key, both are set in turn and 3
    // stays current.
    for (int i = 0; i < myKeys.size(); i++) {
        if (myKeys.key(i) != key)
            continue;
        setChannelValue(0, (float)i, CHOP_SET_MAKE_CURRENT);
        // Sent here in any case, because setChannelValue stays silent when none of the
        // page-dependent outputs is on.
        opChanged(OP_INPUT_REFERENCE, -1);
        matched = 1;
    }
    return matched;
}

OP_Node *CHOP_FolderPanel::getReferenceInput(int i)
{
    if (i == 0 && folderSource(0.0f) == CHOP_FOLDER_INPUT)
        return nullptr;
    return getInput(i);
}

OP_Node *CHOP_FolderPanel::getPanelSource(int index, int &channel)
{
    channel = -1;
    // The lists are empty until the first cook, so up to then no channel has a source.
    if (index < 0 || index >= (int)mySourceInputs.size())
        return nullptr;
    const int input = mySourceInputs[(size_t)index];
    if (input < 0)
        return nullptr;
    auto *chop = dynamic_cast<CHOP_Node *>(getInput(input));
    if (!chop)
        return nullptr;
    return chop->getPanelSource(mySourceChannels[(size_t)index], channel);
}

// Loading the gadget section brings the saved values back: the folder's
// value, the channel of its first description (or the one channel of the
// saved clip), is the folder shown.
void CHOP_FolderPanel::takeSavedFolder()
{
    const CL_Clip *clip = getOwnClip();
    if (!clip || clip->getNumTracks() == 0)
        return;
    const GAD_ChannelDesc *desc = getGadgetList() ? getGadgetList()->getDesc(0)
                                                  : nullptr;
    const CL_Track *track = nullptr;
    // The description's name comes first. The single channel is a fallback for a missing or empty
    // name only, not for a name that the clip lacks.
    if (desc && !desc->name.empty())
        track = clip->getTrack(desc->name.c_str());
    else if (clip->getNumTracks() == 1)
        track = clip->getTrack(0);
    if (!track)
        return;
    const float v = track->evaluateSingle(-clip->getStart());
    // A value that does not fit leaves the current page as it was, unlike setChannelValue, which
    // would set -1.
    if (std::isfinite(v) && std::fabs(v) < 2e9f)
        myCurrent = (int)v;
}

int CHOP_FolderPanel::loadEntry(std::istream &is, int binary,
                                const char *entry, long long size,
                                const char *member)
{
    if (entry && (!std::strcmp(entry, "bgad") || !std::strcmp(entry, "gad"))) {
        // The base has to load the section first, because takeSavedFolder reads the clip and the
        // descriptions that the load brings back.
        const int answer = CHOP_Panel::loadEntry(is, binary, entry, size, member);
        if (!myCurrentLoaded)
            takeSavedFolder();
        return answer;
    }
    if (!entry || (std::strcmp(entry, "bfolder") && std::strcmp(entry, "folder")))
        return CHOP_Panel::loadEntry(is, binary, entry, size, member);
    // Parsing works on a separate stream holding just this body, so a section that is cut short
    // cannot read on into the next entry.
    std::istringstream in(readEntryBody(is, size));
    // Only the known version is parsed. Another number changes nothing and reports nothing, while
    // a missing version is an error.
    int version = 0;
    if (!GADreadInt(in, binary, version)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "The folder section has no version.");
    } else if (version == FOLDER_SECTION_VERSION) {
        int current = 0;
        if (GADreadInt(in, binary, current)) {
            // The flag is set only once the number has been read, so after a section that ends
            // early the gadget section can still supply the page.
            myCurrent = current;
            myCurrentLoaded = true;
        }
        else
            UTaddError(theFamilyName, CHOP_ERR_TEXT,
                       "The folder section ends early.");
    }
    return severity();
}
