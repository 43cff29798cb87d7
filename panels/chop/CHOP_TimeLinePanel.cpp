/*
 * Presents a time line gadget with two display toggles and cooks a fixed one-sample clip. The
 * constructor finds the first toggle's index, and the gadget description and parameter classes are
 * worked out as offsets from it.
 */
#include "panels/chop/CHOP_TimeLinePanel.h"

#include "clip/CL_Clip.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"

namespace {

enum TimeLineParm { TL_SHOWBEATS = 0, TL_SHOWSECONDS = 1, TL_PARM_COUNT = 2 };

} // namespace

PRM_Template *CHOPgetTimeLinePanelTemplates()
{
    static PRM_Name showbeats("showbeats", "Show Beats");
    static PRM_Name showseconds("showseconds", "Show Seconds");
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"TimeLine", TL_PARM_COUNT}},
        {PRM_Template(PRM_WORD_TOGGLE, 1, &showbeats, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &showseconds, PRMoneDefaults)});
    return t;
}

OP_Node *CHOP_TimeLinePanel::myConstructor(OP_Network *parent,
                                           const char *name,
                                           OP_OperatorType *type)
{
    return new CHOP_TimeLinePanel(parent, name, type);
}

CHOP_TimeLinePanel::CHOP_TimeLinePanel(OP_Network *parent, const char *name,
                                       OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    // Stays -1 without a parameter list; getGadgetInfo then reports 0 and getParmClass leaves
    // every index to the base.
    myBase = getParmList() ? getParmList()->getParmIndex("showbeats") : -1;
}

int CHOP_TimeLinePanel::cookMyChop(OP_Context &)
{
    CL_Clip &clip = *getClip();
    // The length does not depend on the inputs, which this cook does not read.
    clip.setTrackLength(1, 1);
    clip.setRate(CHOPgetFrameRate(*this));
    return severity();
}

int CHOP_TimeLinePanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_TIMELINE;
    d->timeline.showBeats = evalInt(myBase + TL_SHOWBEATS, 0, time);
    d->timeline.showSeconds = evalInt(myBase + TL_SHOWSECONDS, 0, time);
    return 1;
}

int CHOP_TimeLinePanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    // Of the two rows, offsets 0 and 1 rebuild the gadget; offset 2 is already the base's.
    if (myBase < 0 || row < 0 || row >= TL_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    return CHOP_PANEL_REBUILD;
}

// The caller's mode is dropped and CHOP_SET_QUIET passed in its place, so no caller can ask for a
// louder update through this panel.
int CHOP_TimeLinePanel::setChannelValue(int index, float value, int)
{
    return CHOP_Panel::setChannelValue(index, value, CHOP_SET_QUIET);
}
