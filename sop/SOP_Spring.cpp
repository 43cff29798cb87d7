/*
 * Advances a spring simulation from cook to cook: mySystem and the output detail keep their state,
 * and a cook carries them on to the requested time. cookGeometry locks and refreshes the three
 * inputs, restarts if asked to or if the source's counts changed, pins the fixed points, then lets
 * the system step. While stepping, the system calls back into updateParms, refreshSource and
 * refreshAttractors, which read parameters and inputs at the step's own time. The inputs are
 * unlocked before that, because these calls lock them again. Both paths share the input pointers,
 * the cook and element counts and the pattern text, so they must keep them in step.
 */
#include "sop/SOP_Spring.h"

#include <cmath>
#include <string>

#include "ch/CH_Manager.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Two times are the same moment within this.
const float theTimeTolerance = 0.00001f;
// The smallest step: a Time Inc at or below zero would never advance.
const float theMinStep = 0.001f;

// The values are indices into the Hit Behavior menu, so this enum and hitItems must change
// together.
enum SpringHit { HIT_BOUNCE = 0, HIT_STICK = 1 };
static_assert(HIT_STICK == 1, "Hit Behavior menu order");

} // namespace

PRM_Template *SOPgetSpringTemplates()
{
    // The templates below refer to these by index: a name inserted in the middle shifts every
    // later parameter onto the wrong name unless the indices are renumbered too.
    static PRM_Name names[] = {
        PRM_Name("timestart", "Start Time"),
        PRM_Name("timepreroll", "Preroll Time"),
        PRM_Name("timeinc", "Time Inc"),
        PRM_Name("accurate", "Accurate Moves"),
        PRM_Name("attractmode", "Attractor Use"),
        PRM_Name("external", "External Force"),
        PRM_Name("wind", "Wind"),
        PRM_Name("turb", "Turbulence"),
        PRM_Name("period", "Turb Period"),
        PRM_Name("seed", "Seed"),
        PRM_Name("fixed", "Fixed Points"),
        PRM_Name("revertfixed", "Fixed Points go to Source Positions"),
        PRM_Name("copygroups", "Copy Groups from Source"),
        PRM_Name("domass", "Add Mass Attribute"),
        PRM_Name("mass", "Mass"),
        PRM_Name("dodrag", "Add Drag Attribute"),
        PRM_Name("drag", "Drag"),
        PRM_Name("springbehavior", "Spring Behavior"),
        PRM_Name("springk", "Spring Constant"),
        PRM_Name("tension", "Initial Tension"),
        PRM_Name("limitpos", "+ Limit Plane"),
        PRM_Name("limitneg", "- Limit Plane"),
        PRM_Name("hit", "Hit Behavior"),
        PRM_Name("gaintan", "Gain Tangent"),
        PRM_Name("gainnorm", "Gain Normal"),
    };
    // The number in a folder is how many of the following templates it holds: 5 + 5 + 10 + 5
    // covers the 25 names. A parameter added to a section needs its folder's count raised, or the
    // later folders start one parameter early.
    static PRM_Default folders[] = {PRM_Default(5, "State"), PRM_Default(5, "Forces"),
                                    PRM_Default(10, "Nodes"), PRM_Default(5, "Limits")};
    static PRM_Default thirty(30), empty(0, "");
    // The expression follows the frame rate; the number is its value at 30 frames per second.
    static PRM_Default timeInc(0.0333333f, "1/$FPS");
    static PRM_Default limitPos[] = {PRM_Default(1000), PRM_Default(1000), PRM_Default(1000)};
    static PRM_Default limitNeg[] = {PRM_Default(-1000), PRM_Default(-1000),
                                     PRM_Default(-1000)};
    // buildFlags tests for index 1, the single point choice, so the order matters.
    static PRM_Name attractItems[] = {PRM_Name("all", "All points"),
                                      PRM_Name("single", "Single point per particle"),
                                      PRM_Name()};
    static PRM_ChoiceList attractMenu(PRM_CHOICELIST_SINGLE, attractItems);
    // updateParms hands the chosen index to the system unchanged, so the order has to match the
    // system's behavior values.
    static PRM_Name behaviorItems[] = {PRM_Name("hooke", "Hooke's Law"),
                                       PRM_Name("normalize", "Normalize Displacement"),
                                       PRM_Name()};
    static PRM_ChoiceList behaviorMenu(PRM_CHOICELIST_SINGLE, behaviorItems);
    static PRM_Name hitItems[] = {PRM_Name("bounce", "Bounce on Contact"),
                                  PRM_Name("stick", "Stick on Contact"), PRM_Name()};
    static PRM_ChoiceList hitMenu(PRM_CHOICELIST_SINGLE, hitItems);
    static PRM_Range springk(PRM_RANGE_UI, 0.001f, PRM_RANGE_UI, 100);
    static PRM_Range zeroToFive(PRM_RANGE_UI, 0, PRM_RANGE_UI, 5);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, folders),
        // State
        PRM_Template(PRM_WORD_FLOAT, 1, &names[0], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[1], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[2], &timeInc),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[3], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[4], PRMzeroDefaults, &attractMenu),
        // Forces
        PRM_Template(PRM_WORD_XYZ, 3, &names[5], PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &names[6], PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &names[7], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[8], PRMoneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_INT, 1, &names[9], PRMoneDefaults),
        // Nodes
        PRM_Template(PRM_WORD_STRING, 1, &names[10], &empty, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[11], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[12], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[13], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[14], PRMoneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[15], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[16], PRMoneDefaults, nullptr, &zeroToFive),
        PRM_Template(PRM_WORD_MENU, 1, &names[17], PRMzeroDefaults, &behaviorMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[18], &thirty, nullptr, &springk),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[19], PRMoneDefaults, nullptr, &PRMrange16),
        // Limits
        PRM_Template(PRM_WORD_XYZ, 3, &names[20], limitPos),
        PRM_Template(PRM_WORD_XYZ, 3, &names[21], limitNeg),
        PRM_Template(PRM_WORD_MENU, 1, &names[22], PRMzeroDefaults, &hitMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[23], PRMoneDefaults, nullptr, &zeroToFive),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[24], PRMoneDefaults, nullptr, &zeroToFive),
        PRM_Template()};
    return t;
}

// The system receives this node as its owner and reaches updateParms, refreshSource,
// refreshAttractors and frameBudget through it.
SOP_Spring::SOP_Spring(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type), mySystem(this)
{
}

SOP_Spring::~SOP_Spring() {}

void SOP_Spring::inputChanged(int index)
{
    // Forgetting the cook count makes the next refreshInput hand the input over again, even if the
    // detail's address is the same. Indices outside 0 to 2 have no slot here and are just passed
    // on.
    if (index >= 0 && index < 3)
        myInputCooks[index] = -1;
    SOP_Node::inputChanged(index);
}

// The restart itself waits for the next cookGeometry, which finds myRestartRequest set; restart()
// clears it. A locked node drops the request instead of keeping it for later.
void SOP_Spring::resetSimulation()
{
    if (getHardLock())
        return;
    myRestartRequest = true;
    flags().forceCook = 1;
    opChanged(OP_INPUT_REFERENCE);
}

// Hands input i to the part of the system that uses it: 0 is the source, 1 the collision geometry,
// 2 the attractors. Returns 0 if nothing changed since the last call, otherwise 1. A missing or
// failed input is passed on as null and also returns 1. Callers hold the input's lock around the
// call.
int SOP_Spring::refreshInput(int i, OP_Context &ctx)
{
    GU_Detail *geo = inputGeo(i, ctx);
    OP_Node *in = getInput(i);
    if (geo && in) {
        in->stealGlobalErrors();
        if (in->getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            // Both are compared: after a failure myInputs[i] is null while the count is kept, so
            // an input that recovers with an unchanged count is still handed over.
            if (in->getCookCount() == myInputCooks[i] && geo == myInputs[i])
                return 0;
            myInputCooks[i] = in->getCookCount();
        } else {
            geo = nullptr; // a failed input counts as not connected
        }
    } else {
        geo = nullptr;
    }
    myInputs[i] = geo;
    if (i == 0) {
        // A recooked source may carry other attributes: its offsets are
        // looked up again and the network follows a topology change.
        mySystem.setSource(geo);
        mySystem.resetSource(geo);
    } else if (i == 1) {
        mySystem.setCollision(geo);
    } else {
        mySystem.forces().setGeometry(geo);
    }
    return 1;
}

// The toggles and menus are read at time 0, so animation on them is not followed. updateParms
// calls this as well, so an edit takes hold in a running simulation without a restart.
int SOP_Spring::buildFlags()
{
    int f = GU_PART_POINT_MODE | GU_PART_NO_AGES;
    if (evalInt("accurate", 0, 0.0f))
        f |= GU_PART_PER_STEP;
    if (evalInt("attractmode", 0, 0.0f) == 1)
        f |= GU_PART_SINGLE_FORCE;
    if (evalInt("revertfixed", 0, 0.0f))
        f |= GU_PART_FOLLOW_PINNED;
    // The hit choice is a small value shifted into its own place among the flags, not a flag of
    // its own.
    const int hit = evalInt("hit", 0, 0.0f) == HIT_STICK ? GU_PART_HIT_STICK : GU_PART_HIT_BOUNCE;
    return f | (hit << GU_PART_HIT_SHIFT);
}

// Flags, switches and seed are set before reset(), so that it starts from the current ones. No
// group is pinned on return: callers copy the source's groups if wanted and then call
// applyFixedPattern.
void SOP_Spring::restart(float time)
{
    // The fixed points are a group of the output, which the restart
    // empties: the pattern is parsed again afterwards.
    mySystem.setPinnedGroup(nullptr);
    mySystem.setDetail(gdp);
    mySystem.setSource(myInputs[0]);
    mySystem.setCollision(myInputs[1]);
    mySystem.forces().setGeometry(myInputs[2]);
    mySystem.setFlags(buildFlags());
    mySystem.addMass = evalInt("domass", 0, 0.0f) != 0;
    mySystem.addDrag = evalInt("dodrag", 0, 0.0f) != 0;
    mySystem.clearStepCount();
    mySystem.setSeed(evalInt("seed", 0, time));
    mySystem.reset();
    myRestartRequest = false;
    myRestarts++;
}

// The old group is let go first, so an empty or invalid pattern leaves nothing pinned. An empty
// pattern counts as success.
int SOP_Spring::applyFixedPattern(float)
{
    mySystem.setPinnedGroup(nullptr);
    if (myFixedPattern.empty())
        return 1;
    const GB_PointGroup *group = parsePointGroups(myFixedPattern.c_str(), gdp);
    if (!group) {
        UTaddError("SOP", SOP_ERR_BAD_GROUP, myFixedPattern.c_str());
        return 0;
    }
    mySystem.setPinnedGroup(group, true);
    return 1;
}

int SOP_Spring::cookGeometry(OP_Context &ctx)
{
    // The result depends on every frame cooked before this one.
    flags().timeDependent = 1;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    // Set by refreshSource or refreshAttractors when an input cannot be locked during the steps; a
    // new cook tries again.
    myLockFailed = false;
    const float start = evalFloat("timestart", 0, t);
    const float preroll = evalFloat("timepreroll", 0, t);
    const CH_Manager *chm = channelManager();
    // A cook at either start time restarts even if that time was cooked just before. The times are
    // floats, so a Start Time of 0 and a t of 0.000005 count as equal.
    const bool wanted = myRestartRequest || std::fabs(start - t) <= theTimeTolerance ||
                        (chm && std::fabs(chm->getGlobalStart() - t) <= theTimeTolerance);

    const int sourceChanged = refreshInput(0, ctx);
    refreshInput(1, ctx);
    refreshInput(2, ctx);

    const GU_Detail *source = myInputs[0];
    const int points = source ? int(source->numPoints()) : 0;
    const int prims = source ? int(source->numPrimitives()) : 0;
    bool restarted = false;
    // The stored counts begin at -1, so the first cook restarts even without a source, where both
    // counts are 0. An edit that keeps both counts, such as moved points, does not restart by
    // itself.
    if (points != mySourcePoints || prims != mySourcePrims || wanted) {
        mySourcePoints = points;
        mySourcePrims = prims;
        restart(t);
        restarted = true;
    }

    // Groups parsed on the output live until the end of the cook, so the
    // pattern is parsed again at every cook.
    UT_String pattern;
    evalString(pattern, "fixed", 0, t);
    myFixedPattern = pattern.buffer() ? pattern.buffer() : "";
    // Copied before the pattern is parsed, because the pattern may name one of these groups.
    if ((restarted || sourceChanged) && source && evalInt("copygroups", 0, 0.0f))
        gdp->copyGroups(*source, 1);
    if (!applyFixedPattern(t)) {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    mySystem.setPreroll(preroll);
    float dt = evalFloat("timeinc", 0, t);
    // The negated test also catches NaN, which fails every comparison: 0, -1 and NaN all become
    // 0.001.
    if (!(dt >= theMinStep))
        dt = theMinStep;
    // From here on the steps lock inputs themselves, for their own times.
    unlockInputs();

    mySystem.cookToTime(t, dt, mySystem.stepCap(), ctx.interrupt);
    gdp->markCachesDirty(3);
    // Reaching the step cap is a warning, not an error, so the node still delivers the points it
    // has.
    if (mySystem.lastReport().skippedAhead) {
        const std::string msg = "Simulation skipped ahead after " +
                                std::to_string(mySystem.stepCap()) + " steps in one cook.";
        UTaddWarning("SOP", SOP_ERR_TEXT, msg.c_str());
    }
    if (myInputs[0] && gdp->numPoints() != myInputs[0]->numPoints())
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "The source and the simulated points differ in count; the points "
                     "do not move.");
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// The values go straight into mySystem; the system argument is not used. Returns false once the
// node holds an error, including one from a bad fixed pattern.
bool SOP_Spring::updateParms(SOP_ParticleSystem &, float time)
{
    SOP_SpringSystem &s = mySystem;
    s.springK = evalFloat("springk", 0, time);
    const float tension = evalFloat("tension", 0, time);
    // preStep divides by the tension, so zero, infinity and NaN are replaced by 1.
    s.tension = tension != 0.0f && std::isfinite(tension) ? tension : 1.0f;
    s.behavior = evalInt("springbehavior", 0, 0.0f);
    s.setFlags(buildFlags());

    UT_Vector3 external, wind, turb, lneg, lpos;
    for (int i = 0; i < 3; i++) {
        external(i) = evalFloat("external", i, time);
        wind(i) = evalFloat("wind", i, time);
        turb(i) = evalFloat("turb", i, time);
        lneg(i) = evalFloat("limitneg", i, time);
        lpos(i) = evalFloat("limitpos", i, time);
    }
    s.external = external;
    s.wind = wind;
    s.setTurbulence(turb);

    s.addMass = evalInt("domass", 0, 0.0f) != 0;
    s.addDrag = evalInt("dodrag", 0, 0.0f) != 0;
    s.defaultMass = evalFloat("mass", 0, time);
    s.defaultDrag = evalFloat("drag", 0, time);
    const float period = evalFloat("period", 0, time);
    // A period of 4 gives a frequency of 0.25; a period of 0 would divide by zero and gives 1.
    s.frequency = period != 0.0f ? 1.0f / period : 1.0f;
    s.setSeed(evalInt("seed", 0, time));

    s.setLimits(lneg, lpos);
    s.setBounce(evalFloat("gainnorm", 0, time));
    s.setFriction(evalFloat("gaintan", 0, time));

    UT_String pattern;
    evalString(pattern, "fixed", 0, time);
    const std::string text = pattern.buffer() ? pattern.buffer() : "";
    // The pattern can be animated and a step's time can differ from the cook's, so the text is
    // compared at each call. The same text keeps the group that is already pinned.
    if (text != myFixedPattern) {
        myFixedPattern = text;
        // The groups come from the source as it is at this step: locking
        // input 0 cooks it for the step's time.
        if (!myFixedPattern.empty() && evalInt("copygroups", 0, 0.0f) && myInputs[0]) {
            OP_Context ctx = cookRequestAt(time);
            if (lockInput(0, ctx)) {
                if (myInputs[0])
                    gdp->copyGroups(*myInputs[0], 1);
                unlockInput(0);
            }
        }
        applyFixedPattern(time);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
}

// Brings the source to the step's time. If its counts change in the middle of a cook, the
// simulation starts again at this step, by the same test as in cookGeometry.
void SOP_Spring::refreshSource(float time)
{
    if (!myInputs[0] || myLockFailed)
        return;
    OP_Context ctx = cookRequestAt(time);
    if (!lockInput(0, ctx)) {
        // Stays set for the rest of the cook, so later steps do not try a failing input again.
        // refreshAttractors shares the flag, so a failure of either input stops both refreshes.
        myLockFailed = true;
        return;
    }
    refreshInput(0, ctx);
    const GU_Detail *source = myInputs[0];
    const int points = source ? int(source->numPoints()) : 0;
    const int prims = source ? int(source->numPrimitives()) : 0;
    if (points != mySourcePoints || prims != mySourcePrims) {
        mySourcePoints = points;
        mySourcePrims = prims;
        // The restart empties the output and drops the pinned group, so the groups are copied and
        // the pattern is parsed again, in that order.
        restart(time);
        if (source && !myFixedPattern.empty() && evalInt("copygroups", 0, 0.0f))
            gdp->copyGroups(*source, 1);
        applyFixedPattern(time);
    }
    unlockInput(0);
}

// Like refreshSource for input 2, but without a restart: the attractors' size does not affect the
// simulated points.
void SOP_Spring::refreshAttractors(float time)
{
    if (!myInputs[2] || myLockFailed)
        return;
    OP_Context ctx = cookRequestAt(time);
    if (!lockInput(2, ctx)) {
        myLockFailed = true;
        return;
    }
    refreshInput(2, ctx);
    unlockInput(2);
}
