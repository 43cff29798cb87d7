/*
 * Turns raised input channels into transport commands and describes the transport gadget to the
 * panel layer. Each cook reads the mode input, then the play input, and compares each choice with
 * the one remembered from the cook before, so a command runs on a change and not on every cook.
 * Commands can delete the node, which is why the cook checks that it still exists between the two
 * inputs. Loading takes a separate path: a saved section sets the mode on the shared segment state
 * directly, without running a command.
 */
#include "panels/chop/CHOP_TransportPanel.h"

#include <cstring>
#include <sstream>

#include "clip/CL_Clip.h"
#include "panels/chop/CHOP_SegmentPanel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_ChannelDesc.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

enum TransportParm {
    TR_LOOK = 0,
    TR_COPNET = 1,
    TR_PLAYON = 2,
    TR_PLAYOFF = 3,
    TR_MODEON = 4,
    TR_MODEOFF = 5,
    TR_PARM_COUNT = 6
};
static_assert(TR_MODEOFF == 5, "transport parameters follow the template order");

PRM_Name theTransportLookItems[] = {PRM_Name("standard", "Standard"),
                           PRM_Name("custom", "Custom"), PRM_Name()};

// The commands of the channels of input 0 (modes) and input 1 (play
// states); the fifth mode channel has none.
const char *const theModeCommands[] = {
    "transport -s live", "transport -s segment", "transport -s record",
    "transport -s sequence"};
// Indexed by channel number, so the order has to match the channel order of input 1; its six
// entries match the 6 passed in the cook.
const char *const thePlayCommands[] = {
    "transport -p start", "transport -p preroll", "transport -p intime",
    "transport -p stop",  "transport -p play",    "transport -p outtime"};

// Adapts CHOPbuildCopMenu to the menu callback signature and ties the list to this node's "copnet"
// parameter.
void copMenu(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "copnet", true);
}

} // namespace

PRM_Template *CHOPgetTransportPanelTemplates()
{
    static PRM_Name tlook("tlook", "Look");
    static PRM_Name copnet("copnet", "Cop Net");
    static PRM_Name playon("playon", "Play On");
    static PRM_Name playoff("playoff", "Play Off");
    static PRM_Name modeon("modeon", "Mode On");
    static PRM_Name modeoff("modeoff", "Mode Off");
    static PRM_ChoiceList lookMenu(PRM_CHOICELIST_SINGLE, theTransportLookItems);
    static PRM_ChoiceList cops(PRM_CHOICELIST_REPLACE, copMenu);
    static PRM_Default empty(0, "");
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Transport", TR_PARM_COUNT}},
        {PRM_Template(PRM_WORD_MENU, 1, &tlook, PRMzeroDefaults, &lookMenu),
         PRM_Template(PRM_WORD_STRING, 1, &copnet, &empty,
                      &CHOPcopNetworkMenu()),
         PRM_Template(PRM_WORD_STRING, 1, &playon, &empty, &cops),
         PRM_Template(PRM_WORD_STRING, 1, &playoff, &empty, &cops),
         PRM_Template(PRM_WORD_STRING, 1, &modeon, &empty, &cops),
         PRM_Template(PRM_WORD_STRING, 1, &modeoff, &empty, &cops)});
    return t;
}

OP_Node *CHOP_TransportPanel::myConstructor(OP_Network *parent,
                                            const char *name,
                                            OP_OperatorType *type)
{
    return new CHOP_TransportPanel(parent, name, type);
}

CHOP_TransportPanel::CHOP_TransportPanel(OP_Network *parent, const char *name,
                                         OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("tlook") : -1;
}

int CHOP_TransportPanel::cookMyChop(OP_Context &ctx)
{
    CL_Clip &clip = *getClip();
    clip.setTrackLength(1, 1);
    clip.setRate(CHOPgetFrameRate(*this));
    const int id = getUniqueId();
    // Channels 0 to 4 are considered. A negative result means no choice, which is also the
    // starting value of myLastMode, so a first cook with nothing raised runs nothing.
    const int mode = CHOPhighestRaisedChannel(*this, ctx, 0, 5);
    if (mode != myLastMode) {
        // Stored before the command runs, so a failing command is not repeated on the next cook.
        // If channel 2 stays raised, "transport -s record" runs once; it runs again only after the
        // choice has changed and come back to 2.
        myLastMode = mode;
        // Choice 4 is remembered but has no table entry, hence the bound of 4 and not 5. A failed
        // command ends the cook before the play input is read.
        if (mode >= 0 && mode < 4 && !runPanelCommand(theModeCommands[mode]))
            return 0;
    }
    // Needed before input 1 and myLastPlay are touched, as both belong to the node.
    if (!isStillNode(this, id))
        return 0;
    const int play = CHOPhighestRaisedChannel(*this, ctx, 1, 6);
    if (play != myLastPlay) {
        myLastPlay = play;
        if (play >= 0 && !runPanelCommand(thePlayCommands[play]))
            return 0;
    }
    return severity();
}

int CHOP_TransportPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_TRANSPORT;
    d->layoutMode = 0;
    GAD_TransportInfo &t = d->transport;
    t.look = evalInt(myBase + TR_LOOK, 0, 0.0f);
    // In row order from TR_COPNET on: entry i is filled from row TR_COPNET + i, so a reordered
    // enum needs the same change here.
    std::string *fields[] = {&t.copNet, &t.playOn, &t.playOff, &t.modeOn,
                             &t.modeOff};
    for (int i = 0; i < 5; i++) {
        UT_String s;
        evalString(s, myBase + TR_COPNET + i, 0, 0.0f, 1);
        *fields[i] = s.buffer() ? s.buffer() : "";
        // One marked string is enough to mark the whole gadget; the flag is set here and not
        // cleared by later fields.
        if (CHOPisParmUntrusted(*this, myBase + TR_COPNET + i))
            t.untrusted = 1;
    }
    return 1;
}

int CHOP_TransportPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= TR_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    return CHOP_PANEL_REBUILD;
}

int CHOP_TransportPanel::formatChannelValue(UT_String &out, float, int)
{
    out.assign("transport");
    return 1;
}

int CHOP_TransportPanel::loadEntry(std::istream &is, int binary,
                                   const char *entry, long long size,
                                   const char *member)
{
    // Either section name is accepted and handled alike; the encoding is chosen by the binary
    // argument, not by the name. Other entries go to the base with the stream unread.
    if (!entry || (std::strcmp(entry, "bgadtransport") &&
                   std::strcmp(entry, "gadtransport")))
        return CHOP_Panel::loadEntry(is, binary, entry, size, member);
    // Parsing a separate copy of the body keeps the reader inside this entry, so a section that is
    // too short cannot draw values from whatever follows it in the stream.
    std::istringstream in(readEntryBody(is, size));
    return loadTransportSection(in, binary);
}

int CHOP_TransportPanel::loadTransportSection(std::istream &is, int binary)
{
    int version = 0, mode = 0;
    // The version is read first and has to be at least 1. If either read fails, the mode is left
    // alone and no warning is added; the warning below is for a number that was read but is out of
    // range.
    if (GADreadInt(is, binary, version) && version >= 1 &&
        GADreadInt(is, binary, mode)) {
        // Both ends are valid modes. The check comes before setMode because the segment state is
        // shared beyond this node.
        if (mode >= CHOP_SegmentState::MODE_OFF &&
            mode <= CHOP_SegmentState::MODE_SEQUENCE)
            CHOP_SegmentState::getInstance().setMode(mode);
        else
            UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                         "The transport section names an unknown mode; the "
                         "mode is left as it was.");
    }
    return severity();
}
