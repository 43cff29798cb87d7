/*
 * Publishes the measured frame rate as a one-sample channel. The play state calls frameCallback,
 * which turns the time since its previous call into a rate kept in myMeasured; cookMyChop only
 * copies the latest value into the clip, so cooking more or less often does not disturb the
 * measurement.
 */
#include "chop/CHOP_Perform.h"

#include <sys/time.h>

#include <cmath>

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_TimeSource.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

enum PerformParm { PERF_FPS = 0, PERF_RATE, PERF_LEFT, PERF_RIGHT, PERF_DEFVAL };
static_assert(PERF_DEFVAL == 4, "Perform parameters keep their table order");

} // namespace

PRM_Template *CHOPgetPerformTemplates()
{
    static PRM_Name fpsName("fps", "Frames Per Second");
    // The default is text, not a number: the parameter holds the channel's name.
    static PRM_Default fps(0, "fps");
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {PRM_Template(PRM_WORD_STRING, 1, &fpsName, &fps)};
        // Without a range the shared page starts at Sample Rate and supplies four parameters,
        // matching the Channel page count and the order of PerformParm.
        for (const PRM_Template &p : CHOPchannelPageTemplates(false, true))
            own.push_back(p);
        return CHOPbuildTemplates({{"Perform", 1}, {"Channel", 4}}, own);
    }();
    return t;
}

CHOP_Perform::CHOP_Perform(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("fps") : -1;
    UTgetPlayState()->addCallback(this, frameCallback);
}

// The play state holds this node's address as callback data, so the registration has to end before
// the node does.
CHOP_Perform::~CHOP_Perform() { UTgetPlayState()->removeCallback(this); }

void CHOP_Perform::frameCallback(void *data)
{
    auto *node = static_cast<CHOP_Perform *>(data);
    struct timeval tv = {0, 0};
    CHOPgetTimeSource().timeOfDay(&tv);
    // The microsecond difference may be negative and the seconds make up for it: from 10.990000 to
    // 11.006667 gives -0.983333 + 1 = 0.016667 seconds, about 60 frames per second.
    const double interval = (double)(tv.tv_usec - node->myPreviousMicros) * 0.000001f +
                            (double)(tv.tv_sec - node->myPreviousSeconds);
    node->myPreviousSeconds = tv.tv_sec;
    node->myPreviousMicros = tv.tv_usec;
    // Two steps within one microsecond have no rate: the last one stays.
    if (interval != 0)
        node->myMeasured = (float)(1.0 / interval);
}

int CHOP_Perform::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    myClip->clearAndDestroy();
    const float rate = evalFloat(myBase + PERF_RATE, 0, t);
    // A rate that is not a number (an expression's) is refused like a zero
    // one: the clip would otherwise carry a rate no time maps through.
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
    } else {
        myClip->setRate(rate);
        myClip->setStart(0);
        myClip->setTrackLength(1);
    }
    const int left = evalInt(myBase + PERF_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + PERF_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + PERF_DEFVAL, 0, t);
    // The value comes from the clock and not from a parameter or input, so the node marks itself
    // as changing with time.
    myFlags.timeDependent = 1;
    UT_String name;
    evalString(name, myBase + PERF_FPS, 0, 0.0f);
    // An empty name yields no channel.
    if (name.buffer() && *name.buffer())
        if (CL_Track *track = myClip->addTrack(name.buffer())) {
            track->constant(myMeasured);
            CHOPsetTrackExtend(*track, left, right, defval);
        }
    return severity();
}
