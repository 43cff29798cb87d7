/*
 * Turns off-to-on changes in a bank of gates into envelope events and writes the live events out
 * as samples. The template list fixes the parameter order, and the constructor finds where that
 * block starts, so a parameter is reached as myBase plus its enum value. A cook compares the input
 * with the gates kept from the last cook, adds records for the new events, steps the records to
 * the cook time, drops the finished ones and then fills the named channels. Gates and events
 * persist between cooks, so the output depends on earlier cooks as well as on the current input.
 */
#include "chop/CHOP_Event.h"

#include <algorithm>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// The order is shared: it indexes the name table and gives the offset from myBase, and the first
// five values also number the output channels and their entries in the sample array.
enum EventParm { EV_INDEX = 0, EV_VALUE, EV_STATE, EV_INPUT, EV_TIME, EV_ATTACKT, EV_ATTACKL,
                 EV_DECAYT, EV_SUSTAINT, EV_SUSTAINMIN, EV_SUSTAINMAX, EV_RELEASET,
                 EV_RELEASEL };
static_assert(EV_RELEASEL == 12, "Event parameters keep their table order");
constexpr int EV_CHANNELS = 5;

// A stage of under this many seconds counts as done at once.
constexpr float EV_SHORTEST = 0.001f;

} // namespace

PRM_Template *CHOPgetEventTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("index", "Index"), PRM_Name("value", "Value"), PRM_Name("state", "State"),
        PRM_Name("input", "Input"), PRM_Name("time", "Time"),
        PRM_Name("attackt", "Attack Time"), PRM_Name("attackl", "Attack Level"),
        PRM_Name("decayt", "Decay Time"), PRM_Name("sustaint", "Sustain Time"),
        PRM_Name("sustainmin", "Sustain Min"), PRM_Name("sustainmax", "Sustain Max"),
        PRM_Name("releaset", "Release Time"), PRM_Name("releasel", "Release Level")};
    static PRM_Default texts[] = {PRM_Default(0, "index"), PRM_Default(0, "value"),
                                  PRM_Default(0, "state"), PRM_Default(0, "input"),
                                  PRM_Default(0, "time")};
    // Attack time and level, decay time, sustain time, min and max, release
    // time and level.
    static PRM_Default *const values[] = {PRMtwoDefaults,   PRMoneDefaults, PRMoneDefaults,
                                          PRMoneDefaults,   PRMhalfDefaults, PRMoneDefaults,
                                          PRMthreeDefaults, PRMzeroDefaults};
    // Built on the first call and kept; later calls return the same list.
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own;
        for (int i = 0; i < EV_CHANNELS; i++)
            own.emplace_back(PRM_WORD_STRING, 1, &names[i], &texts[i]);
        for (int i = EV_ATTACKT; i <= EV_RELEASEL; i++)
            own.emplace_back(PRM_WORD_FLOAT, 1, &names[i], values[i - EV_ATTACKT]);
        return CHOPbuildTemplates({{"Event", 13}}, own);
    }();
    return t;
}

// Moves through at most one stage per call. The fraction comes from the stage time reached by the
// previous call, as this call's dt is added only at the end.
int CHOP_EventRecord::step(int gate, float t)
{
    const float dt = t - lastTime;
    lastTime = t;
    input = (float)gate;
    static const float CHOP_EventEnvelope::*durations[] = {
        &CHOP_EventEnvelope::attackTime, &CHOP_EventEnvelope::decayTime,
        &CHOP_EventEnvelope::sustainTime, &CHOP_EventEnvelope::releaseTime};
    // Must come before the durations lookup, which has no entry for the done stage. The step that
    // finishes the release still answers 1, so the event shows its release level for one more cook
    // and is dropped at the next step.
    if (stage >= CHOP_EVENT_DONE) {
        value = env.releaseLevel;
        state = (float)stage;
        return 0;
    }
    const float duration = env.*durations[stage];
    float f = duration < EV_SHORTEST ? 1.0f : stageTime / duration;
    const int was = stage;
    if (f >= 1) {
        switch (stage) {
        case CHOP_EVENT_ATTACK: value = env.attackLevel; stage = CHOP_EVENT_DECAY; break;
        case CHOP_EVENT_DECAY: value = env.sustainMin; stage = CHOP_EVENT_SUSTAIN; break;
        // The gate is looked at only here, when a sustain ramp ends: a gate that goes off during
        // attack, decay or mid-ramp does not cut the envelope short.
        case CHOP_EVENT_SUSTAIN:
            value = env.sustainMax;
            if (gate == 0)
                stage = CHOP_EVENT_RELEASE;
            break;
        default: value = env.releaseLevel; stage = CHOP_EVENT_DONE; break;
        }
        // A held sustain starts its ramp again but stays in its stage: its
        // state shows the ramp's end (stage + f) until the next step.
        stageTime = 0;
    } else {
        switch (stage) {
        case CHOP_EVENT_ATTACK: value = f * env.attackLevel; break;
        // With attack level 1, sustain min 0.5 and f 0.25, the value is 0.75 * 1 + 0.25 * 0.5 =
        // 0.875 and the state is 1.25.
        case CHOP_EVENT_DECAY: value = (1 - f) * env.attackLevel + f * env.sustainMin; break;
        case CHOP_EVENT_SUSTAIN: value = (1 - f) * env.sustainMin + f * env.sustainMax; break;
        default: value = (1 - f) * env.sustainMax + f * env.releaseLevel; break;
        }
    }
    // A new stage starts at a whole number: an attack that ends gives state 1, not 2.
    if (stage != was)
        f = 0;
    state = stage + f;
    // A second cook at the same time, or a step back in time, leaves both clocks as they are.
    if (dt > 0) {
        time += dt;
        stageTime += dt;
    }
    return 1;
}

CHOP_Event::CHOP_Event(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("index") : -1;
}

int CHOP_Event::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // The own clip's tracks are recycled for this cook.
    if (isSharingClip())
        myClip->clearAndDestroy();
    else
        destroyClip();
    const CL_Clip *in = getInputClip(0, ctx);
    const CL_Track *gates = in ? in->getTrack(0) : nullptr;
    if (!gates)
        return severity();
    myClip->setRate(in->getRate());
    myClip->setStart(0);
    const int len = in->getTrackLength();
    // New indices start as unknown, so a gate that is already on when first seen starts no event;
    // it has to be seen off first.
    if ((int)myGates.size() < len)
        myGates.resize((size_t)len, -1);
    myGates.resize((size_t)len);
    CHOP_EventEnvelope env;
    float *fields[] = {&env.attackTime, &env.attackLevel, &env.decayTime, &env.sustainTime,
                       &env.sustainMin, &env.sustainMax, &env.releaseTime, &env.releaseLevel};
    for (int i = 0; i < 8; i++)
        *fields[i] = evalFloat(myBase + EV_ATTACKT + i, 0, t);
    // Every rising gate starts an event: the events alive and those that
    // start now must fit the budget (records and output samples) before
    // any is added.
    size_t rising = 0;
    for (int i = 0; i < len; i++)
        rising += myGates[(size_t)i] == 0 && (*gates)(i) > 0;
    const double total = (double)myEvents.size() + (double)rising;
    // Returning here leaves the stored gates untouched, so a refused rise still counts as one at
    // the next cook if its gate is still on.
    if (!checkSampleBudget(total, EV_CHANNELS, total * sizeof(CHOP_EventRecord)))
        return severity();
    for (int i = 0; i < len; i++) {
        const int8_t on = (*gates)(i) > 0 ? 1 : 0;
        if (myGates[(size_t)i] == 0 && on) {
            CHOP_EventRecord e;
            e.index = i;
            e.lastTime = t;
            // The event keeps this copy, so later parameter changes affect only events that start
            // afterwards.
            e.env = env;
            myEvents.push_back(e);
        }
        myGates[(size_t)i] = on;
    }
    // Events of indices past the input's length end; the others step.
    int active = 0;
    auto done = [&](CHOP_EventRecord &e) {
        if (e.index >= len)
            return true;
        const int on = e.step(myGates[(size_t)e.index], t);
        active += on;
        return on == 0;
    };
    // The remaining events keep their order, so samples stay oldest first, but an event's sample
    // position moves down when an older one ends.
    myEvents.erase(std::remove_if(myEvents.begin(), myEvents.end(), done), myEvents.end());
    if (active)
        myFlags.timeDependent = 1;
    const int n = (int)myEvents.size();
    // With no events the clip still has one sample, set to 0 in the channels below.
    myClip->setTrackLength(n > 0 ? n : 1);
    for (int c = 0; c < EV_CHANNELS; c++) {
        UT_String name;
        evalString(name, myBase + c, 0, 0.0f);
        // An empty name leaves that channel out, and the later ones move up a track.
        if (!name.buffer() || !*name.buffer())
            continue;
        CL_Track *out = myClip->addTrack(name.buffer());
        if (!out)
            continue;
        if (n == 0) {
            out->constant(0);
            continue;
        }
        for (int k = 0; k < n; k++) {
            const CHOP_EventRecord &e = myEvents[(size_t)k];
            const float v[EV_CHANNELS] = {(float)e.index, e.value, e.state, e.input, e.time};
            (*out)(k) = v[c];
        }
        if (c == EV_TIME)
            myFlags.timeDependent = 1;
    }
    return severity();
}
