/*
 * Hands on the first input's clip and keeps the node's play-state callback in step with its
 * toggle. The constructor registers the callback outright; each cook and parameter event then
 * reads the toggle and adds or removes it, and the destructor takes it away.
 */
#include "chop/CHOP_Null.h"

#include "chop/CHOP_Parms.h"
#include "input/UT_PlayState.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"

PRM_Template *CHOPgetNullTemplates()
{
    static PRM_Name &cookName = CHOPcookAlwaysName();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Null", 1}}, {PRM_Template(PRM_WORD_TOGGLE, 1, &cookName, PRMzeroDefaults)});
    return t;
}

CHOP_Null::CHOP_Null(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("cookalways") : -1;
    UTgetPlayState()->addCallback(static_cast<OP_Node *>(this), CHOPplayStateCookCallback);
}

CHOP_Null::~CHOP_Null()
{
    UTgetPlayState()->removeCallback(static_cast<OP_Node *>(this));
}

void CHOP_Null::updateRegistration()
{
    // The OP_Node address is the callback's key, so adding and removing must cast alike; a
    // CHOP_Null address might differ.
    void *self = static_cast<OP_Node *>(this);
    if (myBase >= 0 && evalInt(myBase, 0, 0.0f))
        UTgetPlayState()->addCallback(self, CHOPplayStateCookCallback);
    else
        UTgetPlayState()->removeCallback(self);
}

int CHOP_Null::cookMyChop(OP_Context &ctx)
{
    shareInputClip(getInput(0), &ctx);
    updateRegistration();
    return severity();
}

OP_Node *CHOP_Null::getPanelSource(int channel, int &parmIndex)
{
    auto *in = dynamic_cast<CHOP_Node *>(getInput(0));
    // Without an input of channel type, parmIndex is left untouched.
    return in ? in->getPanelSource(channel, parmIndex) : nullptr;
}

void CHOP_Null::opChanged(int event, intptr_t data)
{
    CHOP_Node::opChanged(event, data);
    if (event == OP_PARM_CHANGED || event == OP_PARM_CHANNELS)
        updateRegistration();
}
