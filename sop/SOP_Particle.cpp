/*
 * Turns a cook into simulation steps: cookGeometry locks the inputs, tests whether the simulation
 * must start over, lets the particle system step to the cook time, writes the render settings and
 * gives the locks back. Reasons to start over are gathered in myResetNeeded, or in a remembered
 * behavior that no menu entry has, and resetSystem carries them out. updateParms, refreshSource
 * and refreshAttractors take a time of their own, so that parameters and inputs can be read as of
 * a step. The system works in place on this node's gdp, so its state between cooks is tied to that
 * detail.
 */
#include "sop/SOP_Particle.h"

#include <cmath>
#include <cstring>

#include "geo/GEO_PrimPart.h"
#include "gu/GU_Detail.h"
#include "op/OP_ParmOwner.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// The flags word bits the set-up alone decides (kept by the per-step
// update).
const int theSetupBits = GU_PART_POINT_MODE | GU_PART_MAKE_ID | (3 << GU_PART_ORDER_SHIFT) |
                         GU_PART_FOLLOW_PINNED;

// The smallest time step: a zero or negative Time Inc steps at it.
const float theMinTimeInc = 0.001f;

// One slot of the shared index cache per parameter, in template order.
enum SOP_ParticleParm {
    PP_SOURCEGRP,
    PP_BEHAVE,
    PP_PTREUSE,
    PP_TIMEPREROLL,
    PP_TIMEINC,
    PP_RESET,
    PP_MAXSTEPS,
    PP_JITTER,
    PP_ACCURATE,
    PP_RMUNUSED,
    PP_ATTRACTMODE,
    PP_EXTERNAL,
    PP_WIND,
    PP_TURB,
    PP_PERIOD,
    PP_SEED,
    PP_DOID,
    PP_DOMASS,
    PP_MASS,
    PP_DODRAG,
    PP_DRAG,
    PP_BIRTH,
    PP_LIFE,
    PP_LIFEVAR,
    PP_ALPHA,
    PP_LIMITPOS,
    PP_LIMITNEG,
    PP_HIT,
    PP_GAINTAN,
    PP_GAINNORM,
    PP_SPLITTYPE,
    PP_SPLIT,
    PP_SPLITVEL,
    PP_SPLITVAR,
    PP_PRTYPE,
    PP_PRSIZE,
    PP_PRBLUR,
    PP_PRSPHERE,
    PP_COUNT
};

// Every particle node evaluates its parameters through one index cache,
// made by the first node of the type.
const int theIndexCacheSize = 128;
// PP_COUNT is 38 at present; an index past the cache would make slot() point outside the
// allocation.
static_assert(PP_COUNT <= theIndexCacheSize, "every parameter has a slot");

int *particleIndexCache()
{
    static int *const cache = OP_ParmOwner::allocIndexCache(theIndexCacheSize);
    return cache;
}

int *slot(SOP_ParticleParm which) { return &particleIndexCache()[which]; }

// Answers the first particle primitive in primitive order, or null without a detail or a match.
// cookGeometry compares the answer by address with the one the system remembers, and later writes
// the render settings to it.
GEO_PrimPart *findParticlePrimitive(GU_Detail *d)
{
    if (!d)
        return nullptr;
    for (unsigned i = 0; i < d->numPrimitives(); i++)
        if (d->primitive(i)->getTypeId() == GEOPRIMPART)
            return static_cast<GEO_PrimPart *>(d->primitive(i));
    return nullptr;
}

// The three components share one cache slot, since a slot belongs to the parameter name; the
// component is chosen by the index argument.
UT_Vector3 evalVector(SOP_Node &n, const char *name, int *cache, float t)
{
    return UT_Vector3(n.evalFloat(name, cache, 0, t), n.evalFloat(name, cache, 1, t),
                      n.evalFloat(name, cache, 2, t));
}

} // namespace

PRM_Template *SOPgetParticleTemplates()
{
    // The position in this array is the link between a name and its template, and it equals the
    // slot number: "timeinc" is names[4] and PP_TIMEINC is 4. A parameter inserted in the middle
    // shifts the later entries of both and the &names[] indices below. The arrays are static
    // because the templates keep being used after this function returns.
    static PRM_Name names[] = {
        PRM_Name("sourceGrp", "Source Group"),
        PRM_Name("behave", "Behavior"),
        PRM_Name("ptreuse", "Point Reuse"),
        PRM_Name("timepreroll", "Preroll Time"),
        PRM_Name("timeinc", "Time Inc", 1),
        PRM_Name("reset", "Reset", 1),
        PRM_Name("maxsteps", "Max Steps"),
        PRM_Name("jitter", "Jitter Births"),
        PRM_Name("accurate", "Accurate Moves"),
        PRM_Name("rmunused", "Remove Unused points"),
        PRM_Name("attractmode", "Attractor Use"),
        PRM_Name("external", "External Force"),
        PRM_Name("wind", "Wind"),
        PRM_Name("turb", "Turbulence"),
        PRM_Name("period", "Turb Period"),
        PRM_Name("seed", "Seed"),
        PRM_Name("doid", "Add Particle ID"),
        PRM_Name("domass", "Add Mass Attribute"),
        PRM_Name("mass", "Mass"),
        PRM_Name("dodrag", "Add Drag Attribute"),
        PRM_Name("drag", "Drag"),
        PRM_Name("birth", "Birth"),
        PRM_Name("life", "Life Expect"),
        PRM_Name("lifevar", "Life Variance"),
        PRM_Name("alpha", "Alpha Speed"),
        PRM_Name("limitpos", "+ Limit Plane"),
        PRM_Name("limitneg", "- Limit Plane"),
        PRM_Name("hit", "Hit Behavior"),
        PRM_Name("gaintan", "Gain Tangent"),
        PRM_Name("gainnorm", "Gain Normal"),
        PRM_Name("splittype", "Split"),
        PRM_Name("split", "Min/max splits"),
        PRM_Name("splitvel", "Split Velocity"),
        PRM_Name("splitvar", "Velocity Variance"),
        PRM_Name("prtype", "Particle Type"),
        PRM_Name("prsize", "Particle Size"),
        PRM_Name("prblur", "Particle Blur", 1),
        PRM_Name("prsphere", "Sphere Normals"),
    };
    // For this and the menus below, the order of the items is the value the code tests: "modify"
    // is item 1, which resetSystem compares with SOP_PARTICLE_MODIFY. Reordering items changes the
    // meaning of saved values.
    static PRM_Name behaveItems[] = {PRM_Name("psystem", "Particle System"),
                                     PRM_Name("modify", "Modify Source Geometry"), PRM_Name()};
    static PRM_Name reuseItems[] = {PRM_Name("loop", "Reuse Points in Loop"),
                                    PRM_Name("unused", "Reuse First Available Point"),
                                    PRM_Name("none", "Don't Reuse Points"), PRM_Name()};
    static PRM_Name attractItems[] = {PRM_Name("all", "All points"),
                                      PRM_Name("single", "Single point per particle"),
                                      PRM_Name()};
    static PRM_Name hitItems[] = {PRM_Name("die", "Die on Contact"),
                                  PRM_Name("bounce", "Bounce on Contact"),
                                  PRM_Name("stick", "Stick on Contact"), PRM_Name()};
    // buildFlags reads these by position: 1 splits on contact, 2 splits on death, and 0 sets
    // neither bit.
    static PRM_Name splitItems[] = {PRM_Name("no", "No splitting"),
                                    PRM_Name("bounce", "Split on Contact"),
                                    PRM_Name("die", "Split on Death"), PRM_Name()};
    static PRM_ChoiceList behaveMenu(PRM_CHOICELIST_SINGLE, behaveItems);
    static PRM_ChoiceList reuseMenu(PRM_CHOICELIST_SINGLE, reuseItems);
    static PRM_ChoiceList attractMenu(PRM_CHOICELIST_SINGLE, attractItems);
    static PRM_ChoiceList hitMenu(PRM_CHOICELIST_SINGLE, hitItems);
    static PRM_ChoiceList splitMenu(PRM_CHOICELIST_SINGLE, splitItems);
    // Each number is how many of the templates after the switcher belong to that page, in order:
    // 10 + 5 + 9 + 9 + 4 = 37, which with Source Group makes the 38 parameters. Adding or moving a
    // parameter needs its page's count changed too.
    static PRM_Default pages[] = {PRM_Default(10, "State"), PRM_Default(5, "Forces"),
                                  PRM_Default(9, "Particles"), PRM_Default(9, "Limits"),
                                  PRM_Default(4, "Render")};
    static PRM_Default empty(0, ""), thousand(1000);
    // The expression for Reset is true in frame 1, and cookGeometry starts over whenever Reset is
    // above zero, so by default the simulation begins anew there. perFrame serves both Time Inc
    // and Particle Blur.
    static PRM_Default perFrame(0.0333333f, "1/$FPS"), firstFrame(0, "$F==1");
    // A parameter of three components reads three defaults, hence an array here and not a single
    // value.
    static PRM_Default plusLimit[] = {PRM_Default(1000), PRM_Default(1000), PRM_Default(1000)};
    static PRM_Default minusLimit[] = {PRM_Default(-1000), PRM_Default(-1000),
                                       PRM_Default(-1000)};
    static PRM_Range zeroToFive(PRM_RANGE_UI, 0, PRM_RANGE_UI, 5);
    const unsigned minmaxInt = PRM_WORD_MINMAX | PRM_TYPE_INTEGER;
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], &empty, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 5, &PRMstdswitcherName, pages),
        // State
        PRM_Template(PRM_WORD_MENU, 1, &names[1], PRMzeroDefaults, &behaveMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[2], PRMzeroDefaults, &reuseMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[4], &perFrame),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[5], &firstFrame),
        PRM_Template(PRM_WORD_INT, 1, &names[6], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[9], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[10], PRMzeroDefaults, &attractMenu),
        // Forces
        PRM_Template(PRM_WORD_XYZ, 3, &names[11], PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &names[12], PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &names[13], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[14], PRMoneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_INT, 1, &names[15], PRMoneDefaults),
        // Particles
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[16], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[17], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[18], PRMoneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[19], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[20], PRMoneDefaults, nullptr, &zeroToFive),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[21], PRMhundredDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[22], &thousand),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[23], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[24], PRMzeroDefaults),
        // Limits
        PRM_Template(PRM_WORD_XYZ, 3, &names[25], plusLimit),
        PRM_Template(PRM_WORD_XYZ, 3, &names[26], minusLimit),
        PRM_Template(PRM_WORD_MENU, 1, &names[27], PRMzeroDefaults, &hitMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[28], PRMoneDefaults, nullptr, &zeroToFive),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[29], PRMoneDefaults, nullptr, &zeroToFive),
        PRM_Template(PRM_WORD_MENU, 1, &names[30], PRMzeroDefaults, &splitMenu),
        PRM_Template(minmaxInt, 2, &names[31], PRMthreeDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &names[32], PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &names[33], PRMoneDefaults),
        // Render
        PRM_Template(PRM_WORD_MENU, 1, &names[34], PRMzeroDefaults, &PRMparticleRenderMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[35], PRMtwentiethDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[36], &perFrame),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[37], PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Particle::SOP_Particle(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type), mySystem(new SOP_ParticleSystem(this))
{
    // Called for its side effect: the shared cache is allocated with the first node, before a
    // parameter is evaluated through it.
    particleIndexCache();
}

SOP_Particle::~SOP_Particle()
{
    // The system works on the node's detail: it lets go of it first.
    mySystem->setDetail(nullptr);
}

void SOP_Particle::inputChanged(int index)
{
    // A connection to another node (or none) starts over; an input that
    // only cooks again does not.
    for (int i = 0; i < 3; i++) {
        // A negative index checks all three inputs; otherwise only the input named is compared.
        if (index >= 0 && index != i)
            continue;
        OP_Node *in = getInput(i);
        // An empty input counts as -1, which is also the starting value of myInputIds, so an input
        // that was never connected does not look like a change.
        const int id = in ? in->getUniqueId() : -1;
        if (id != myInputIds[i]) {
            myInputIds[i] = id;
            myResetNeeded = true;
        }
    }
    SOP_Node::inputChanged(index);
}

void SOP_Particle::destroyCookedData()
{
    SOP_Node::destroyCookedData();
    // No menu entry has this value, so the next cook finds the behavior changed and sets the
    // simulation up again on the new output.
    myBehavior = SOP_PARTICLE_FORCE_RESET;
}

void SOP_Particle::resetSimulation()
{
    // A hard-locked node ignores the request altogether: neither the flag is set nor a change
    // announced.
    if (getHardLock())
        return;
    // Set before the change is announced, so that a cook set off by the announcement already finds
    // it.
    myResetNeeded = true;
    opChanged(OP_INPUT_REFERENCE);
}

int SOP_Particle::buildFlags()
{
    // Only the set-up bits survive from the current flags; the rest is rebuilt from the
    // parameters, so a toggle switched off loses its bit. The menus and toggles are evaluated at
    // time 0, so they do not vary from step to step.
    int f = mySystem->getFlags() & theSetupBits;
    if (evalInt("attractmode", slot(PP_ATTRACTMODE), 0, 0.0f) == 1)
        f |= GU_PART_SINGLE_FORCE;
    if (evalInt("rmunused", slot(PP_RMUNUSED), 0, 0.0f))
        f |= GU_PART_REMOVE_UNUSED;
    if (evalInt("accurate", slot(PP_ACCURATE), 0, 0.0f))
        f |= GU_PART_PER_STEP;
    if (evalInt("jitter", slot(PP_JITTER), 0, 0.0f))
        f |= GU_PART_JITTER;
    const int split = evalInt("splittype", slot(PP_SPLITTYPE), 0, 0.0f);
    if (split == 1)
        f |= GU_PART_SPLIT_ON_HIT;
    else if (split == 2)
        f |= GU_PART_SPLIT_ON_DEATH;
    const int hit = evalInt("hit", slot(PP_HIT), 0, 0.0f);
    // Other values, the menu's first item included, add no bits here. That also keeps a value out
    // of range from spilling into neighbouring flags.
    if (hit == GU_PART_HIT_BOUNCE || hit == GU_PART_HIT_STICK)
        f |= hit << GU_PART_HIT_SHIFT;
    return f;
}

bool SOP_Particle::applySourceGroup(float)
{
    UT_String pattern;
    // Evaluated at time 0, so the pattern stays the same through the steps of a cook and the
    // parsed group can be reused.
    evalString(pattern, "sourceGrp", slot(PP_SOURCEGRP), 0, 0.0f, 1);
    const char *p = pattern.buffer() ? pattern.buffer() : "";
    // No pattern or no source is not an error: the birth group is cleared and the call succeeds.
    if (!*p || !myHeld[0]) {
        mySystem->setBirthGroup(nullptr);
        return true;
    }
    // Parsed once per cook and source: the steps reuse it.
    if (!myGroup || myGroupPattern != p || myGroupSource != myHeld[0]) {
        myGroup = parsePointGroups(p, myHeld[0]);
        myGroupPattern = p;
        myGroupSource = myHeld[0];
    }
    // A failed parse leaves myGroup null, so the next call parses again instead of taking the
    // failure for a cached result.
    if (!myGroup) {
        UTaddError("SOP", SOP_ERR_BAD_GROUP, p);
        mySystem->setBirthGroup(nullptr);
        return false;
    }
    mySystem->setBirthGroup(myGroup);
    return true;
}

// Has two outcomes: new geometry is handed to the system, and separately the result says whether
// the simulation must start over. A source that merely cooked again is handed over but answers 0,
// so the particles live on.
int SOP_Particle::refreshInput(int i, float t)
{
    OP_Context ctx = cookRequestAt(t);
    OP_Node *in = getInput(i);
    GU_Detail *geo = in ? inputGeo(i, ctx) : nullptr;
    int restart = 0;
    bool recooked = false;
    if (geo) {
        in->stealGlobalErrors();
        // An input in error is treated as if it had no geometry, and it asks for a restart even if
        // none was held before.
        if (in->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
            geo = nullptr;
            restart = 1;
        } else {
            // The cook count shows a recook even when the input answers the same detail pointer as
            // last time.
            recooked = in->getCookCount() != myCookCounts[i];
            myCookCounts[i] = in->getCookCount();
        }
    }
    // Compares presence, not pointers: geometry that appears or disappears forces a restart, while
    // one detail replaced by another does not.
    if (!restart && (!myHeld[i]) != (!geo))
        restart = 1;
    // Nothing new to hand over. With a reset pending the geometry is handed over regardless, even
    // if it is unchanged.
    if (!restart && !recooked && !myResetNeeded && geo == myHeld[i])
        return 0;
    myHeld[i] = geo;
    if (i == 0) {
        // A recooked source may carry other attributes: the offsets of
        // what newborns copy from it are looked up again.
        mySystem->setSource(geo);
        // While the system still works on another detail there is nothing to look up again;
        // cookGeometry has then already asked for a reset, which passes on the source itself.
        if (mySystem->getDetail() == gdp)
            mySystem->resetSource(geo);
    } else if (i == 1) {
        mySystem->setCollision(geo);
    } else {
        mySystem->forces().setGeometry(geo);
    }
    return restart;
}

// Rebuilds the simulation from the held inputs. The detail, the inputs, the flags and the seed are
// all set before reset() is called; the birth group follows, parsed afresh.
bool SOP_Particle::resetSystem(float t)
{
    mySystem->setDetail(gdp);
    mySystem->setSource(myHeld[0]);
    mySystem->setCollision(myHeld[1]);
    mySystem->forces().setGeometry(myHeld[2]);
    int f = mySystem->getFlags() & GU_PART_FOLLOW_PINNED;
    if (evalInt("behave", slot(PP_BEHAVE), 0, 0.0f) == SOP_PARTICLE_MODIFY)
        f |= GU_PART_POINT_MODE;
    if (evalInt("doid", slot(PP_DOID), 0, 0.0f))
        f |= GU_PART_MAKE_ID;
    int reuse = evalInt("ptreuse", slot(PP_PTREUSE), 0, 0.0f);
    // The value goes into a field two bits wide, so a number such as 4 would set a bit beyond it.
    // Anything outside the menu falls back to item 0, reuse in a loop.
    if (reuse < 0 || reuse > 2)
        reuse = 0;
    f |= reuse << GU_PART_ORDER_SHIFT;
    // Stored first because buildFlags reads the set-up bits back from the system. Without this
    // call the second one would keep the bits of the previous set-up.
    mySystem->setFlags(f);
    mySystem->setFlags(buildFlags());
    mySystem->addMass = evalInt("domass", slot(PP_DOMASS), 0, 0.0f) != 0;
    mySystem->addDrag = evalInt("dodrag", slot(PP_DODRAG), 0, 0.0f) != 0;
    mySystem->setSeed(evalInt("seed", slot(PP_SEED), 0, t));
    mySystem->reset();
    myResets++;
    myGroup = nullptr;
    // The result is not needed here: a bad group has raised an error, which the severity test at
    // the end finds once the errors are collected.
    applySourceGroup(t);
    // Cleared even if the set-up failed. In that case the end of cookGeometry remembers a forced
    // reset, so the next cook still starts over.
    myResetNeeded = false;
    stealGlobalErrors();
    return getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
}

// Reads the parameters as they are at t and answers false once the node has an error. Numeric
// values follow the time given, while the toggles and menus are read at time 0.
bool SOP_Particle::updateParms(SOP_ParticleSystem &s, float t)
{
    s.external = evalVector(*this, "external", slot(PP_EXTERNAL), t);
    s.wind = evalVector(*this, "wind", slot(PP_WIND), t);
    s.setTurbulence(evalVector(*this, "turb", slot(PP_TURB), t));
    const float period = evalFloat("period", slot(PP_PERIOD), 0, t);
    // A period of 4 gives a frequency of 0.25; a period of 0 would divide by zero and gives 1
    // instead.
    s.frequency = period != 0.0f ? 1.0f / period : 1.0f;
    s.setSeed(evalInt("seed", slot(PP_SEED), 0, t));
    s.defaultMass = evalFloat("mass", slot(PP_MASS), 0, t);
    s.defaultDrag = evalFloat("drag", slot(PP_DRAG), 0, t);
    s.lifeExpect = evalFloat("life", slot(PP_LIFE), 0, t);
    s.lifeVariance = evalFloat("lifevar", slot(PP_LIFEVAR), 0, t);
    // One parameter holds both ends of the range: component 0 is the minimum, component 1 the
    // maximum.
    s.minSplits = float(evalInt("split", slot(PP_SPLIT), 0, t));
    s.maxSplits = float(evalInt("split", slot(PP_SPLIT), 1, t));
    s.setBirthValue(evalFloat("birth", slot(PP_BIRTH), 0, t));
    s.splitVelocity = evalVector(*this, "splitvel", slot(PP_SPLITVEL), t);
    s.splitVariance = evalVector(*this, "splitvar", slot(PP_SPLITVAR), t);
    s.setLimits(evalVector(*this, "limitneg", slot(PP_LIMITNEG), t), evalVector(*this, "limitpos", slot(PP_LIMITPOS), t));
    s.setFriction(evalFloat("gaintan", slot(PP_GAINTAN), 0, t));
    s.setBounce(evalFloat("gainnorm", slot(PP_GAINNORM), 0, t));
    s.addMass = evalInt("domass", slot(PP_DOMASS), 0, 0.0f) != 0;
    s.addDrag = evalInt("dodrag", slot(PP_DODRAG), 0, 0.0f) != 0;
    // Does not alter Behavior, Add Particle ID or Point Reuse: their bits are carried over by
    // buildFlags and change only in resetSystem.
    s.setFlags(buildFlags());
    applySourceGroup(t);
    stealGlobalErrors();
    return getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
}

void SOP_Particle::refreshSource(float t)
{
    // Re-locked at every step's time, so that each step sees the source as
    // it is then; only a re-lock that failed in this cook stops further
    // ones.
    if (!myHeld[0] || myRelockFailed)
        return;
    OP_Context ctx = cookRequestAt(t);
    // The old lock is given back before the new one is taken, so that input 0 holds a single lock
    // however many steps there are.
    unlockInput(0);
    myRelocked = true;
    if (!lockInput(0, ctx)) {
        // From here on input 0 holds no lock. The flag stops further attempts and tells the end of
        // cookGeometry to leave this input out when unlocking.
        myRelockFailed = true;
        return;
    }
    if (refreshInput(0, t) &&
        evalInt("behave", slot(PP_BEHAVE), 0, 0.0f) == SOP_PARTICLE_MODIFY && myHeld[0] &&
        int(myHeld[0]->numPoints()) != mySourcePoints) {
        mySourcePoints = int(myHeld[0]->numPoints());
        if (!resetSystem(t))
            return;
    }
    // If the refresh left no source, this clears the birth group; otherwise the group is parsed
    // again only when the pattern or the source detail differs.
    applySourceGroup(t);
}

void SOP_Particle::refreshAttractors(float t)
{
    if (!myHeld[2] || !getInput(2))
        return;
    OP_Context ctx = cookRequestAt(t);
    unlockInput(2);
    if (!lockInput(2, ctx)) {
        // Forgetting the geometry makes later steps of this cook return at the first test. When a
        // later cook gets it back, refreshInput sees it appear and starts the simulation over.
        myHeld[2] = nullptr;
        mySystem->forces().setGeometry(nullptr);
        return;
    }
    // The result is dropped on purpose of the flow here: attractors that come into error between
    // steps end up as no geometry, without a restart in the middle of the cook.
    refreshInput(2, t);
}

// Must follow cookToTime, whose report it reads. These are warnings, not errors, so by themselves
// they do not make the next cook start over.
void SOP_Particle::warnReport()
{
    const GU_PartCookReport &r = mySystem->lastReport();
    if (r.stepsCapped)
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "The simulation made its most steps for one cook and skipped ahead to "
                     "the cook time.");
    if (r.birthsCapped)
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "The simulation reached its most particles: births were held back.");
    if (r.countMismatch)
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "The source's point count differs from the simulated points: no step "
                     "was made.");
}

int SOP_Particle::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    myGroup = nullptr;
    myGroupSource = nullptr;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        // The locks taken before the failure are already given back.
        myBehavior = SOP_PARTICLE_FORCE_RESET;
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    myRelocked = false;
    myRelockFailed = false;
    // The output depends on the time of the cook even when no parameter is animated.
    flags().timeDependent = 1;
    const float preroll = evalFloat("timepreroll", slot(PP_TIMEPREROLL), 0, t);
    const int behavior = evalInt("behave", slot(PP_BEHAVE), 0, 0.0f);
    // After a failed cook or destroyed data the remembered value is -1000, which differs from both
    // menu values and so leads to a reset.
    if (behavior != myBehavior) {
        myResetNeeded = true;
        myBehavior = behavior;
    }
    // A test of the value, not of a change: as long as Reset stays above zero, each cook starts
    // over.
    if (evalFloat("reset", slot(PP_RESET), 0, t) > 0.0f)
        myResetNeeded = true;
    // The output detail the system fills must be this node's, as the
    // system left it: a detail emptied behind its back starts over.
    if (mySystem->getDetail() != gdp)
        myResetNeeded = true;
    else if (mySystem->cachedParticlePrimitive() &&
             findParticlePrimitive(gdp) != mySystem->cachedParticlePrimitive())
        myResetNeeded = true;
    // All three inputs are refreshed even after one has asked for a restart, because resetSystem
    // takes its geometry from myHeld.
    for (int i = 0; i < 3; i++)
        if (refreshInput(i, t))
            myResetNeeded = true;
    // In this behavior the output points stand for the source points, so a source going from 100
    // to 120 points cannot continue the old state. The count starts at -1, which no real source
    // has.
    if (behavior == SOP_PARTICLE_MODIFY && myHeld[0] &&
        int(myHeld[0]->numPoints()) != mySourcePoints) {
        mySourcePoints = int(myHeld[0]->numPoints());
        myResetNeeded = true;
    }
    // Catches the other side: the source kept its count, but the output no longer has as many
    // points.
    if (behavior == SOP_PARTICLE_MODIFY && myHeld[0] &&
        gdp->numPoints() != myHeld[0]->numPoints())
        myResetNeeded = true;
    // Records the connections this cook has used, so inputChanged compares against them and a mere
    // recook does not count as a new connection.
    for (int i = 0; i < 3; i++)
        myInputIds[i] = getInput(i) ? getInput(i)->getUniqueId() : -1;
    bool ok = true;
    if (myResetNeeded)
        ok = resetSystem(t);
    if (ok) {
        mySystem->setPreroll(preroll);
        float inc = evalFloat("timeinc", slot(PP_TIMEINC), 0, t);
        // Written as a negated comparison so that a Time Inc that is not a number also ends up at
        // the minimum; with inc < theMinTimeInc it would pass through.
        if (!(inc >= theMinTimeInc))
            inc = theMinTimeInc;
        const int maxSteps = evalInt("maxsteps", slot(PP_MAXSTEPS), 0, t);
        mySystem->cookToTime(t, inc, maxSteps, ctx.interrupt);
        warnReport();
        // Looked up again after the steps, since a reset or a step may have changed the
        // primitives. Without a particle primitive there is nowhere to put the render settings,
        // and they are skipped.
        if (GEO_PrimPart *prim = findParticlePrimitive(mySystem->getDetail())) {
            GEO_PartRender &r = prim->getRenderAttribs();
            r.type = evalInt("prtype", slot(PP_PRTYPE), 0, 0.0f);
            // The first flag is always on; the second follows the Sphere Normals toggle. The
            // assignment replaces the whole word, so no earlier flag remains.
            r.flags = GEO_PART_FLAG_FIRST |
                      (evalInt("prsphere", slot(PP_PRSPHERE), 0, 0.0f) ? GEO_PART_FLAG_SECOND : 0u);
            r.blur = evalFloat("prblur", slot(PP_PRBLUR), 0, t);
            r.size = evalFloat("prsize", slot(PP_PRSIZE), 0, t);
        }
        // The system moves, adds and removes points in place: whatever was
        // cached of the output (display lists of a viewer among them) is
        // stale in both behaviours.
        if (gdp)
            gdp->markCachesDirty(3);
    }
    // The Source Group belongs to this cook: the system keeps no pointer
    // to it past the cook.
    mySystem->keepBirthGroupAcrossCooks();
    myGroup = nullptr;
    myGroupSource = nullptr;
    // Every lock taken in this cook is given back, also when the source
    // was re-locked at the steps' times (each re-lock gave back the lock
    // before it, so the count is the same as after lockInputs). Only a
    // source whose re-lock failed holds no lock to give back; keeping
    // every lock after a re-lock would leave the inputs locked for good.
    if (myRelockFailed) {
        for (int i = 1; i < 3; i++)
            if (getInput(i))
                unlockInput(i);
    } else {
        unlockInputs();
    }
    // Collected before the severity is read, so errors raised during the steps count as a failure
    // of this cook.
    stealGlobalErrors();
    // A failed cook starts over next time.
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        myBehavior = SOP_PARTICLE_FORCE_RESET;
    return getErrorManager().getSeverity();
}
