/*
 * Cooking flattens the tracks of all inputs, in input order, into one list of names and values,
 * and notes how many tracks each input gave. getPanelSource walks those counts to turn an output
 * channel back into an input and a channel of it, so its answers are as old as the last cook.
 * Layout reaches the children through getReferenceInput, which sets the variables before it hands
 * over the input: asking for an input therefore has a side effect. Parameters are read as offsets
 * from myBase, the index of var1.
 */
#include "panels/chop/CHOP_ContainerPanel.h"

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Env.h"

namespace {

// Rows of the Inputs page from its first parameter.
enum ContainerParm {
    // Variables and prefixes alternate: pair n has its variable at 2 * n and its prefix at 2 * n +
    // 1, so the third pair takes rows 4 and 5.
    CONTAINER_VAR1 = 0,
    CONTAINER_PREFIX1 = 1,
    CONTAINER_DOBKCOLOR = 6,
    // The colour has three components but takes a single row, so the step comes at the next
    // offset.
    CONTAINER_BKCOLOR = 7,
    CONTAINER_BKCOLORSTEP = 8,
    CONTAINER_PARM_COUNT = 9
};
static_assert(CONTAINER_PREFIX1 + 2 * (CHOP_ContainerPanel::VARIABLES - 1) + 1 ==
                  CONTAINER_DOBKCOLOR,
              "the three variable and prefix pairs come first");

} // namespace

PRM_Template *CHOPgetContainerPanelTemplates()
{
    static PRM_Name var1("var1", "Variable 1"), prefix1("prefix1", "Prefix 1");
    static PRM_Name var2("var2", "Variable 2"), prefix2("prefix2", "Prefix 2");
    static PRM_Name var3("var3", "Variable 3"), prefix3("prefix3", "Prefix 3");
    static PRM_Name doColor("dobkcolor", "Override Background");
    static PRM_Name color("bkcolor", "Color");
    static PRM_Name step("bkcolorstep", "Step");
    static PRM_Default panelName(0, "PANELNAME"), samples(0, "one two three");
    static PRM_Range stepRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 0.2f);
    // The templates must stand in the order of ContainerParm, because every row is found by its
    // distance from var1.
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Inputs", CONTAINER_PARM_COUNT}},
        {PRM_Template(PRM_WORD_STRING, 1, &var1, &panelName),
         PRM_Template(PRM_WORD_STRING, 1, &prefix1, &samples),
         PRM_Template(PRM_WORD_STRING, 1, &var2),
         PRM_Template(PRM_WORD_STRING, 1, &prefix2),
         PRM_Template(PRM_WORD_STRING, 1, &var3),
         PRM_Template(PRM_WORD_STRING, 1, &prefix3),
         PRM_Template(PRM_WORD_TOGGLE, 1, &doColor, PRMzeroDefaults),
         PRM_Template(PRM_WORD_RGB, 3, &color, PRMoneDefaults, nullptr, &PRMrange23),
         PRM_Template(PRM_WORD_FLOAT_UNLINKED, 1, &step, PRMtwentiethDefaults, nullptr,
                      &stepRange)});
    return t;
}

const CH_LocalVariable *CHOPgetContainerPanelVariables()
{
    return CHOPpanelVariables();
}

CHOP_ContainerPanel::CHOP_ContainerPanel(OP_Network *parent, const char *name,
                                         OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("var1") : -1;
}

CHOP_ContainerPanel::~CHOP_ContainerPanel() = default;

int CHOP_ContainerPanel::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // Counts and values are rebuilt at each cook, while myNames stays, so that a name can be
    // compared with the one of the last cook.
    myInputCounts.clear();
    myValues.clear();
    bool changed = false;
    size_t count = 0;
    for (int i = 0; i < nInputs(); i++) {
        const CL_Clip *clip = getInputClip(i, ctx);
        const int n = clip ? clip->getNumTracks() : 0;
        // An input without a clip still gets an entry, 0, which keeps positions in myInputCounts
        // equal to input numbers.
        myInputCounts.push_back(n);
        for (int j = 0; j < n; j++) {
            const CL_Track &track = *clip->getTrack(j);
            // Sampled at the cook time: a channel whose samples differ makes
            // the output change with time, so the node cooks again when
            // time moves.
            if (track.isAnimated())
                myFlags.timeDependent = 1;
            // The position is counted from the clip's start: time 2 at rate 60 with start 30 reads
            // sample 90.
            myValues.push_back(
                track.evaluateSingle(t * clip->getRate() - clip->getStart()));
            // keepChannelName stands left of the || so that it runs for every track; behind a true
            // changed it would be skipped, and count++ with it.
            changed = keepChannelName(myNames, count++, track.getName()) ||
                      changed;
        }
    }
    // Names left over from a cook with more channels are cut off, which also counts as a change of
    // names.
    if (myNames.size() > count) {
        myNames.resize(count);
        changed = true;
    }
    setOutputChannels(myNames, myValues, changed, getOutputRate());
    return severity();
}

int CHOP_ContainerPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    // The cast is unchecked: info has to point at a GAD_Description.
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_CONTAINER;
    // Toggle and colour are read at time 0; only the step follows the time passed in.
    d->container.overrideBackground =
        evalInt(myBase + CONTAINER_DOBKCOLOR, 0, 0.0f);
    for (int c = 0; c < 3; c++)
        d->container.color[c] = evalFloat(myBase + CONTAINER_BKCOLOR, c, 0.0f);
    d->container.colorStep = evalFloat(myBase + CONTAINER_BKCOLORSTEP, 0, time);
    return 1;
}

int CHOP_ContainerPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    // myBase is tested too, since with -1 parameter 0 would give row 1 and pass as a row of this
    // page.
    if (myBase >= 0 && row >= 0 && row < CONTAINER_PARM_COUNT)
        return CHOP_PANEL_REBUILD;
    return CHOP_Panel::getParmClass(parmIndex);
}

void CHOP_ContainerPanel::setChildVariables(int i)
{
    if (myBase < 0)
        return;
    const float t = evalTimeNow();
    for (int n = 0; n < VARIABLES; n++) {
        UT_String var, prefix;
        evalString(var, myBase + CONTAINER_VAR1 + 2 * n, 0, t, 1);
        if (!var.buffer() || !*var.buffer())
            continue;
        evalString(prefix, myBase + CONTAINER_PREFIX1 + 2 * n, 0, t, 1);
        UT_PatternList &words = myPrefixes[n];
        const int count =
            words.expand(prefix.buffer() ? prefix.buffer() : "", nullptr);
        // Null once the words run out: with the three words "one two three", child 1 gets "two"
        // and child 3 has its variable removed below.
        const char *word = i >= 0 && i < count ? words.getName(i) : nullptr;
        // A synth's variables go to the synth's own environment, which its
        // expansions read: the program's stays as it was (a synth naming
        // PATH or the viewer's variable changes nothing for the program).
        const int parm = myBase + CONTAINER_VAR1 + 2 * n;
        if (CHOPisParmUntrusted(*this, parm) ||
            CHOPisParmUntrusted(*this, parm + 1))
        {
            if (CMD_Manager *mgr = CMDgetManager())
                mgr->setSynthEnv(var.buffer(), word);
            // Reached without a manager as well: the variable is then not set anywhere, and the
            // program's copy stays untouched.
            continue;
        }
        // The program's own copy of the environment: other threads may be
        // reading the process environment while panels are laid out.
        if (word)
            UTsetEnvCopy(var.buffer(), word);
        else
            UTunsetEnvCopy(var.buffer());
    }
}

OP_Node *CHOP_ContainerPanel::getReferenceInput(int i)
{
    setChildVariables(i);
    return getInput(i);
}

OP_Node *CHOP_ContainerPanel::getPanelSource(int index, int &channel)
{
    channel = -1;
    if (index < 0)
        return nullptr;
    int first = 0;
    for (int i = 0; i < (int)myInputCounts.size(); i++) {
        const int n = myInputCounts[(size_t)i];
        // With counts 2, 0 and 3, index 3 passes the first two inputs with first at 2, then asks
        // the third for its channel 1. An input with no tracks can never match.
        if (index < first + n) {
            auto *chop = dynamic_cast<CHOP_Node *>(getInput(i));
            return chop ? chop->getPanelSource(index - first, channel)
                        : nullptr;
        }
        first += n;
    }
    return nullptr;
}
