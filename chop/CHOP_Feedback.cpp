/*
 * Hands its input's clip on as its own output, in one of three forms, and keeps that output
 * between cooks so that a loop can read it. myCooking marks a cook in progress: a nested call
 * skips the work and leaves myClip as it stands. myLastFrame carries the frame of the last delta
 * measurement from cook to cook, and loading a saved entry restores it along with the saved clip.
 */
#include "chop/CHOP_Feedback.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

PRM_Template *CHOPgetFeedbackTemplates()
{
    static PRM_Name outputName("output", "Output");
    static PRM_Name deltaName("delta", "Delta Time");
    static PRM_Name initName("initialize", "Initialize");
    static PRM_Name outputItems[] = {
        PRM_Name("previous", "Previous Channels at Previous Time"),
        PRM_Name("shift", "Previous Channels at Current Time"),
        PRM_Name("sample", "Last Sample at Current Time"), PRM_Name()};
    static PRM_ChoiceList outputMenu(PRM_CHOICELIST_SINGLE, outputItems);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Feedback", 3}},
        {PRM_Template(PRM_WORD_MENU, 1, &outputName, PRMzeroDefaults, &outputMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &deltaName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_INT, 1, &initName, PRMzeroDefaults, nullptr, &PRMrange28)});
    return t;
}

CHOP_Feedback::CHOP_Feedback(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("output") : -1;
}

int CHOP_Feedback::cookMyChop(OP_Context &ctx)
{
    if (!myCooking) {
        // The flag must be raised before getInputClip, because fetching the input can cook a chain
        // that leads back to this node; without it that chain would recurse without end.
        myCooking = 1;
        const float t = ctx.time;
        const int input = evalInt(myBase + 2, 0, 0.0f) != 0 ? 1 : 0;
        const CL_Clip *src = getInputClip(input, ctx);
        // With no usable input the clip of the cook before stays in place. The last test matters
        // because the branches below would clear and refill the very clip they read from.
        if (src && src->getNumTracks() > 0 && src != myClip) {
            const int mode = evalInt(myBase, 0, 0.0f);
            if (mode == CHOP_FEEDBACK_SAMPLE) {
                destroyClip();
                myClip->copyAttributes(*src);
                myClip->setRate(getOutputRate());
                myClip->setTrackLength(1);
                for (int i = 0; i < src->getNumTracks(); i++) {
                    const CL_Track &s = *src->getTrack(i);
                    CL_Track *out = myClip->addTrack(s, 0, s.getName());
                    (*out)(0) = s.getLength() > 0 ? s(s.getLength() - 1) : 0.0f;
                }
                myClip->copyRotations(*src, 1);
                // The start is a sample index, not a time: at rate 60 and time 2 it is 120.
                myClip->setStart(myClip->getRate() * t);
            } else {
                myClip->copyFrom(*src, 1, 1);
                if (mode == CHOP_FEEDBACK_SHIFT)
                    myClip->setStart(myClip->getRate() * t);
            }
        }
        if (evalInt(myBase + 1, 0, 0.0f)) {
            const float now = UTgetPlayState()->getLastFrame();
            const float fps = CHOPgetFrameRate(*this);
            // In frame units the step is the plain difference. From frame 30 to 31, at 30 frames a
            // second and rate 60, it is 1 frame, 2 samples or 1/30 second.
            float dt = now - myLastFrame;
            if (getUnits() == CHOP_UNITS_SAMPLES)
                dt = ((now - 1) - (myLastFrame - 1)) / fps * myClip->getRate();
            else if (getUnits() == CHOP_UNITS_SECONDS)
                dt = ((now - 1) - (myLastFrame - 1)) / fps;
            CL_Track *track = myClip->getTrack("dt");
            if (!track)
                track = myClip->addTrack("dt");
            track->constant(dt);
            myLastFrame = now;
        }
        myCooking = 0;
    }
    myFlags.timeDependent = 1;
    return severity();
}

int CHOP_Feedback::loadEntry(std::istream &is, int binary, const char *entry,
                             long long size, const char *member)
{
    if (!entry || std::strcmp(entry, binary ? "bfeedback" : "feedback"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    std::istringstream in(readEntryBody(is, size));
    return loadFeedback(in, binary);
}

int CHOP_Feedback::loadFeedback(std::istream &is, int binary)
{
    int32_t version = 0;
    if (binary ? !UTread(is, &version, 1) : !(is >> version)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Feedback: Truncated entry");
        return severity();
    }
    if (version < 0)
        std::cerr << "CHOP_Feedback: Unknown version " << version << "\n";
    // Below version 1 no values are read and the node keeps its state; only a negative version is
    // reported.
    if (version < 1)
        return severity();
    float v[2];
    for (float &f : v)
        if (binary ? !UTread(is, &f, 1) : !(is >> f)) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Feedback: Truncated entry");
            return severity();
        }
    if (!std::isfinite(v[0]) || !std::isfinite(v[1])) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Feedback: Bad saved values");
        return severity();
    }
    // The clip is loaded into a local one first, and the members are set only after the values and
    // the clip have passed, so a bad entry leaves the saved state as it was.
    CL_Clip clip(1);
    clip.setLoadBudget(CHOP_SAMPLE_BUDGET);
    if (clip.load(is, binary, "feedback") != 0) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Feedback: Bad saved clip");
        return severity();
    }
    mySaved = v[0];
    myLastFrame = v[1];
    takeBackOwnClip();
    myOwnClip->copyFrom(clip, 1, 1);
    return severity();
}
