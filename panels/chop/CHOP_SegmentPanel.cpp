/*
 * A cook fills the output with one record's clip or with a one-sample clip, then lets the first
 * input trigger a list entry through a panel command. Parameters are addressed as myBase, the
 * index of "look", plus an offset from SegmentParm. The segment state borrows the node's list by
 * raw pointer, so the constructor lends it and the destructor withdraws it before the list is
 * freed. The gadget description borrows the same list, and loading a section replaces its entries.
 */
#include "panels/chop/CHOP_SegmentPanel.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_ChannelDesc.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from myBase, not absolute indices: with "look" at 20, SEG_LOOP addresses parameter 25.
// "buttonrange" has two values but takes one offset. A row moved in the template table must be
// moved here by hand, since the assertion below checks the enum alone.
enum SegmentParm {
    SEG_LOOK = 0,
    SEG_UPDATELEDS = 1,
    SEG_BUTTONRANGE = 2,
    SEG_LIVEBETWEEN = 3,
    SEG_JUMP = 4,
    SEG_LOOP = 5,
    SEG_PRESETSROW = 6,
    SEG_SEGMENTSROW = 7,
    SEG_SHOWDATA = 8,
    SEG_SHOWSEG = 9,
    SEG_SHOWCHOP = 10,
    SEG_PARM_COUNT = 11
};
static_assert(SEG_SHOWCHOP == 10 && SEG_PARM_COUNT == 11,
              "segment parameters follow the template order");

PRM_Name theLookItems[] = {PRM_Name("edit", "Edit"),
                           PRM_Name("compact", "Compact"), PRM_Name()};

// A dynamic_cast cannot start from void *, so the pointer first becomes the OP_Node * it must have
// been passed as. Null or a node of another class gives null.
CHOP_SegmentPanel *segmentNode(void *owner)
{
    return dynamic_cast<CHOP_SegmentPanel *>(static_cast<OP_Node *>(owner));
}

void menuItem(PRM_Name &item, const std::string &text)
{
    item = PRM_Name(text.c_str(), text.c_str());
    item.makeOwned();
}

// One item per entry, named as the entry.
void buildSegmentMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    if (CHOP_SegmentPanel *node = segmentNode(owner))
        for (int i = 0; i < node->getList().entries() && n < max; i++)
            menuItem(items[n++], node->getList().getEntry(i)->name);
    // The end mark follows the last item, so a null or foreign owner still gives a valid, empty
    // menu.
    items[n] = PRM_Name();
}

// The record paths of the entry that "showseg" names.
void buildRecordMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    CHOP_SegmentPanel *node = segmentNode(owner);
    const int index = node && node->getParmList()
                          ? node->getParmList()->getParmIndex("showseg")
                          : -1;
    if (index >= 0) {
        UT_String name;
        // Evaluated at time 0, whereas the cook evaluates "showseg" at the context time.
        node->evalString(name, index, 0, 0.0f, 1);
        // An empty value means no choice; passed on, it would match an entry whose name is empty.
        const CHOP_Segment *s =
            name.buffer() && *name.buffer()
                ? node->getList().findByName(name.buffer())
                : nullptr;
        for (size_t i = 0; s && i < s->records.size() && n < max; i++)
            menuItem(items[n++], s->records[i]->path);
    }
    items[n] = PRM_Name();
}

} // namespace

// The rows must stand in SegmentParm order. Names, defaults and menus are static because the
// templates take their addresses and the table is built once, on the first call, and then reused.
PRM_Template *CHOPgetSegmentPanelTemplates()
{
    static PRM_Name look("look", "Look");
    static PRM_Name updateleds("updateleds", "Update Button LEDs");
    static PRM_Name buttonrange("buttonrange", "Button Range");
    static PRM_Name livebetween("__ livebetween liveoutside",
                                "Live Mode Between Segments");
    static PRM_Name jump("jump", "Jump to Segment");
    static PRM_Name loop("loop", "Loop Segment");
    static PRM_Name presetsrow("presetsrow", "Presets Per Row");
    static PRM_Name segmentsrow("segmentsrow", "Segments Per Row");
    static PRM_Name showdata("showdata", "Show Recorded Data");
    static PRM_Name showseg("showseg", "Segment");
    static PRM_Name showchop("showchop", "CHOP");
    static PRM_ChoiceList lookMenu(PRM_CHOICELIST_SINGLE, theLookItems);
    static PRM_ChoiceList segMenu(PRM_CHOICELIST_REPLACE, buildSegmentMenu);
    static PRM_ChoiceList chopMenu(PRM_CHOICELIST_REPLACE, buildRecordMenu);
    static PRM_Default empty(0, "");
    static PRM_Default range[] = {PRM_Default(1), PRM_Default(19)};
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Segments", SEG_PARM_COUNT}},
        {PRM_Template(PRM_WORD_MENU, 1, &look, PRMzeroDefaults, &lookMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &updateleds, PRMzeroDefaults),
         PRM_Template(PRM_WORD_INT, 2, &buttonrange, range),
         PRM_Template(PRM_WORD_TOGGLE, 1, &livebetween, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &jump, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &loop, PRMzeroDefaults),
         PRM_Template(PRM_WORD_INT, 1, &presetsrow, PRMthreeDefaults),
         PRM_Template(PRM_WORD_INT, 1, &segmentsrow, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &showdata, PRMzeroDefaults),
         PRM_Template(PRM_WORD_STRING, 1, &showseg, &empty, &segMenu),
         PRM_Template(PRM_WORD_STRING, 1, &showchop, &empty, &chopMenu)});
    return t;
}

// A later raised channel replaces an earlier one, so values 0, 1, 1, 0 give 2. The scan does not
// stop at a hit, because the remaining channels still have to be tested for animation.
int CHOPhighestRaisedChannel(CHOP_Node &node, OP_Context &ctx, int input,
                             int maxChannels)
{
    const CL_Clip *clip = node.getInputClip(input, ctx);
    if (!clip)
        return -1;
    // Turns the context time into a sample index of this clip: time 2 at rate 60 with start 100
    // gives 20.
    const float at = float(double(ctx.time) * clip->getRate() - clip->getStart());
    int selected = -1;
    for (int i = 0; i < clip->getNumTracks() && i < maxChannels; i++) {
        const CL_Track &t = *clip->getTrack(i);
        if (t.evaluateSingle(at) > 0.0f)
            selected = i;
        // The flag is set here but not cleared; without it a changing input would not make the
        // node cook again as time moves.
        if (t.isAnimated())
            node.flags().timeDependent = 1;
    }
    return selected;
}

OP_Node *CHOP_SegmentPanel::myConstructor(OP_Network *parent, const char *name,
                                          OP_OperatorType *type)
{
    return new CHOP_SegmentPanel(parent, name, type);
}

CHOP_SegmentPanel::CHOP_SegmentPanel(OP_Network *parent, const char *name,
                                     OP_OperatorType *type)
    : CHOP_Panel(parent, name, type), myList(new CHOP_SegmentList)
{
    myBase = getParmList() ? getParmList()->getParmIndex("look") : -1;
    // The last panel built takes over the state's list. setList() refreshes at once, so the list
    // has to exist by now.
    CHOP_SegmentState::getInstance().setList(myList.get());
}

// The list is withdrawn only if it is still the registered one, as a later panel may have replaced
// it. The current segment's owner is read before the reset, while the entry still exists. A
// playing entry needs no step here, because its own destructor makes the state forget it.
CHOP_SegmentPanel::~CHOP_SegmentPanel()
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    if (state.getList() == myList.get())
        state.setList(nullptr);
    if (state.getSegment() && state.getSegment()->owner == myList.get())
        state.setSegment(nullptr);
    myList.reset();
}

int CHOP_SegmentPanel::cookMyChop(OP_Context &ctx)
{
    takeBackOwnClip();
    destroyClip();
    CL_Clip &clip = *getClip();
    if (myBase >= 0 && evalInt(myBase + SEG_SHOWDATA, 0, ctx.time)) {
        UT_String chop, seg;
        evalString(chop, myBase + SEG_SHOWCHOP, 0, ctx.time, 1);
        evalString(seg, myBase + SEG_SHOWSEG, 0, ctx.time, 1);
        const std::string path = chop.buffer() ? chop.buffer() : "";
        const CHOP_Segment *s = seg.buffer() && *seg.buffer()
                                    ? myList->findByName(seg.buffer())
                                    : nullptr;
        for (size_t i = 0; s && i < s->records.size(); i++) {
            const CHOP_SegmentData &r = *s->records[i];
            if (r.path != path)
                continue;
            // A matching record without a clip also ends the search and adds nothing to the
            // output.
            if (r.clip)
                clip.copyFrom(*r.clip, 1, 1);
            break;
        }
    } else {
        clip.setTrackLength(1);
        clip.setStart(0.0f);
        clip.setRate(CHOPgetFrameRate(*this));
    }
    // The segment command runs the segment's scripts, which may delete
    // the node.
    if (!selectSegment(ctx))
        return 0;
    return severity();
}

// Acts on a change of the raised channel, not on its level: the readings 2, 2, -1, 2 run the
// command twice. The index is stored before the range test, so a channel held beyond the list's
// end does not fire when entries are added later, and before the command, after which the node may
// be gone.
bool CHOP_SegmentPanel::selectSegment(OP_Context &ctx)
{
    const int index = CHOPhighestRaisedChannel(*this, ctx, 0, 1 << 20);
    if (index == myLastSelected)
        return true;
    myLastSelected = index;
    if (index < 0 || index >= myList->entries() || myBase < 0)
        return true;
    const bool loop = evalInt(myBase + SEG_LOOP, 0, ctx.time) != 0;
    const bool jump = evalInt(myBase + SEG_JUMP, 0, ctx.time) != 0;
    char line[64];
    // With loop on, jump off and channel 2 raised, the line is "segment -l  -i 2"; an option that
    // is off leaves only a blank.
    std::snprintf(line, sizeof(line), "segment %s %s -i %d", loop ? "-l" : "",
                  jump ? "-j" : "", index);
    return runPanelCommand(line);
}

int CHOP_SegmentPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_SEGMENT;
    d->placementX = 0;
    d->placementY = 0;
    d->layoutMode = 0;
    GAD_SegmentInfo &s = d->segment;
    const int p = myBase;
    // Lent to the gadget; the node keeps ownership.
    s.list = myList.get();
    s.look = evalInt(p + SEG_LOOK, 0, time);
    s.updateLeds = evalInt(p + SEG_UPDATELEDS, 0, time);
    // The parameters count buttons from 1 and the gadget from 0, so the defaults 1 and 19 arrive
    // as 0 and 18.
    s.buttonLow = evalInt(p + SEG_BUTTONRANGE, 0, time) - 1;
    s.buttonHigh = evalInt(p + SEG_BUTTONRANGE, 1, time) - 1;
    s.liveBetween = evalInt(p + SEG_LIVEBETWEEN, 0, time);
    s.presetsPerRow = evalInt(p + SEG_PRESETSROW, 0, time);
    s.segmentsPerRow = evalInt(p + SEG_SEGMENTSROW, 0, time);
    s.jump = evalInt(p + SEG_JUMP, 0, time);
    s.loop = evalInt(p + SEG_LOOP, 0, time);
    return 1;
}

// The rows up to SEG_SEGMENTSROW are those getGadgetInfo() copies, so changing one calls for a
// rebuild. The three "show" rows after them feed the cook and its menus. With myBase 20, index 27
// rebuilds and 28 does not.
int CHOP_SegmentPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= SEG_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    return row <= SEG_SEGMENTSROW ? CHOP_PANEL_REBUILD : CHOP_PANEL_NOTHING;
}

int CHOP_SegmentPanel::formatChannelValue(UT_String &out, float, int)
{
    out.assign("segments");
    return 1;
}

// Both section names lead to the same reader; the binary argument, not the name, decides the
// format. Other names and a null entry go to the base class.
int CHOP_SegmentPanel::loadEntry(std::istream &is, int binary,
                                 const char *entry, long long size,
                                 const char *member)
{
    if (!entry || (std::strcmp(entry, "bgadsegment") &&
                   std::strcmp(entry, "gadsegment")))
        return CHOP_Panel::loadEntry(is, binary, entry, size, member);
    // Read from a copy no longer than the entry, so nothing reads past it.
    std::istringstream in(readEntryBody(is, size));
    return loadSegmentSection(in, binary);
}

// The section opens with a flag, and a list follows only when it is 1. Clearing first means that
// any other flag, or one that cannot be read, leaves an empty list rather than the old entries.
int CHOP_SegmentPanel::loadSegmentSection(std::istream &is, int binary)
{
    myList->clear();
    int has = 0;
    if (GADreadInt(is, binary, has) && has == 1 &&
        myList->load(is, binary, 0) < 0)
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "The segment list section is damaged; the entries read "
                   "before the damage are kept.");
    return severity();
}
