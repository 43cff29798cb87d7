#include "chop/CHOP_Handle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "chop/CHOP_Objects.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "obj/OBJ_Bone.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_String.h"

namespace {

enum HandleParm {
    HP_SOURCE = 0, HP_GRAB_SOURCE, HP_FIXED, HP_GRAB_FIXED, HP_ITERATIONS, HP_INIT, HP_PREROLL,
    HP_DELTA, HP_SINGLE, HP_RELATIVE, HP_START, HP_END, HP_RATE, HP_LEFT, HP_RIGHT, HP_DEFVAL
};
static_assert(HP_DEFVAL == 15, "Handle parameters keep their list positions");

// Set at program start and by every range cook; the next Single Frame cook
// of any Handle node resets its pose.
int &resetPending()
{
    static int pending = 1;
    return pending;
}

// The most bones one skeleton holds, and the deepest chain of it: a pass
// visits every bone and steps down each chain within its parent's step.
constexpr double theMostJoints = 65536;
constexpr int theMostDepth = 2048;
// Bytes a channel's name and record take beside its samples.
constexpr double theTrackNameBytes = 64;

// Bones from joint down its deepest chain (a walk, not a recursion).
int depthOf(const CHOP_HandleJoint *joint)
{
    int deepest = 0;
    std::vector<std::pair<const CHOP_HandleJoint *, int>> stack{{joint, 1}};
    while (!stack.empty()) {
        const auto [j, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if (depth > theMostDepth)
            break;
        for (const CHOP_HandleJoint *c : j->children)
            stack.push_back({c, depth + 1});
    }
    return deepest;
}

bool isBone(OP_Node *n)
{
    auto *obj = dynamic_cast<OBJ_Node *>(n);
    return obj && (obj->getObjectType() & OBJ_MASK_BONE);
}

int boneFilter(OP_Node *child) { return isBone(child) ? 1 : 0; }

void boneMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    if (OP_Network *net = CHOPgetObjectNetwork(static_cast<OP_Node *>(owner)))
        OPbuildChildMenu(net, items, max, boneFilter, 0, nullptr);
    else
        items[0] = PRM_Name();
}

int grabSource(void *data, int, float)
{
    if (auto *n = dynamic_cast<CHOP_Handle *>(static_cast<OP_Node *>(data)))
        n->grab(0);
    return 1;
}

int grabFixed(void *data, int, float)
{
    if (auto *n = dynamic_cast<CHOP_Handle *>(static_cast<OP_Node *>(data)))
        n->grab(1);
    return 1;
}

} // namespace

void CHOPresetHandleState() { resetPending() = 1; }

PRM_Template *CHOPgetHandleTemplates()
{
    // A toggle menu: picking a bone adds its name to the pattern or takes
    // it out, rather than replacing the text.
    static PRM_ChoiceList bones(PRM_CHOICELIST_TOGGLE, boneMenu);
    static PRM_Name names[] = {
        PRM_Name("source", "Source"), PRM_Name("grab_source", "Grab Source From Selection"),
        PRM_Name("fixed", "Fixed"), PRM_Name("grab_fixed", "Grab Fixed From Selection"),
        PRM_Name("iterations", "Iterations"), PRM_Name("init", "Init Frame"),
        PRM_Name("preroll", "Preroll"), PRM_Name("delta", "Max Angle Change"),
        PRM_Name("single", "Single Frame")};
    static PRM_Default empty(0, "");
    static char objRoot[] = "/obj";
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_STRING, 1, &names[0], &empty, &bones, nullptr, nullptr,
                         objRoot),
            PRM_Template(PRM_WORD_BUTTON, 1, &names[1], PRMzeroDefaults, nullptr, nullptr,
                         grabSource),
            PRM_Template(PRM_WORD_STRING, 1, &names[2], &empty, &bones, nullptr, nullptr,
                         objRoot),
            PRM_Template(PRM_WORD_BUTTON, 1, &names[3], PRMzeroDefaults, nullptr, nullptr,
                         grabFixed),
            PRM_Template(PRM_WORD_INT, 1, &names[4], PRMoneDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &names[5], PRMzeroDefaults),
            PRM_Template(PRM_WORD_INT, 1, &names[6], PRMtwentyDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMtwoDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMoneDefaults),
            PRM_Template(PRM_WORD_MENU, 1, &CHOPrelativeName(), PRMoneDefaults,
                         &CHOPabsoluteOrRelativeMenu())};
        // The handle's End defaults to 0, where the channel page's is 10.
        for (const PRM_Template &p : CHOPchannelPageTemplates(true, true)) {
            if (std::strcmp(p.getToken(), "end") == 0)
                own.emplace_back(p.getType(), p.getVectorSize(), p.getNamePtr(),
                                 PRMzeroDefaults, p.getChoiceListPtr(), p.getRangePtr());
            else
                own.push_back(p);
        }
        return CHOPbuildTemplates({{"Handle", 8}, {"Channel", 8}}, own);
    }();
    return t;
}

CHOP_Handle::CHOP_Handle(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("source") : -1;
}

CHOP_Handle::~CHOP_Handle() = default;

void CHOP_Handle::checkTimeDependencies(int parms, int inputs, int extraInputs)
{
    if (evalInt(myBase + HP_SINGLE, 0, 0.0f))
        CHOP_Node::checkTimeDependencies(parms, inputs, extraInputs);
    else
        CHOP_Node::checkTimeDependencies(parms, 0, 0);
}

void CHOP_Handle::grab(int fixed)
{
    std::string text;
    if (OP_Network *net = CHOPgetObjectNetwork(this))
        for (int i = 0; i < net->nChildren(); ++i) {
            OP_Node *c = net->getChild(i);
            if (c && isBone(c) && c->getPicked())
                text += std::string(c->getName().buffer()) + " ";
        }
    setString(UT_String(text.c_str()), myBase + (fixed ? HP_FIXED : HP_SOURCE), 0, 0.0f);
}

int CHOP_Handle::setupClip(OP_Context &ctx)
{
    destroyClip();
    const float rate = evalFloat(myBase + HP_RATE, 0, ctx.time);
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return 0;
    }
    myClip->setRate(rate);
    if (evalInt(myBase + HP_SINGLE, 0, 0.0f)) {
        myClip->setTrackLength(1, 0);
        myClip->setStart(0);
        return 1;
    }
    const int rel = evalInt(myBase + HP_RELATIVE, 0, 0.0f);
    // The input is only the reference of relative positions: absolute ones
    // are the values themselves, not the input's start and end.
    const int anchor = rel == CHOP_REL_ABSOLUTE ? -1 : 0;
    const float s = getStartIndex(evalFloat(myBase + HP_START, 0, ctx.time), ctx, rel, anchor);
    const float e = getEndIndex(evalFloat(myBase + HP_END, 0, ctx.time), ctx, rel, anchor);
    double first, last;
    if (s < e) {
        first = std::floor(s + 0.5);
        last = std::floor(e + 0.5);
    } else {
        first = std::floor(e + 0.5);
        last = std::floor(s + 0.5);
    }
    const double length = last - first + 1;
    if (!std::isfinite(length) || !checkSampleBudget(length, 3 * 256) ||
        !checkFrameBudget(length))
        return 0;
    myClip->setStart(float(first));
    myClip->setTrackLength(int(length), 0);
    return 1;
}

bool CHOP_Handle::buildSkeleton(OP_Context &ctx, int keepPose)
{
    UT_String source;
    evalString(source, myBase + HP_SOURCE, 0, ctx.time, 1);
    const int n = mySourceNames.expand(source.buffer() ? source.buffer() : "", nullptr);
    OP_Network *net = CHOPgetObjectNetwork(this);
    UT_Interrupt *interrupt = ctx.interrupt;
    // The bones are counted first: each holds a joint and three channels
    // of the clip's length, weighed against the budgets before any is made.
    double bones = 0;
    for (int i = 0; i < n && net; ++i) {
        if ((i & 1023) == 0 && interrupt->opInterrupt())
            return false;
        if (isBone(net->findChild(mySourceNames.getName(i))))
            bones++;
    }
    if (bones > theMostJoints) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   ("The skeleton names more than " + std::to_string(theMostJoints) + " bones.")
                       .c_str());
        return false;
    }
    if (!checkSampleBudget(std::max(1, myClip->getTrackLength()), 3.0 * bones,
                           bones * (sizeof(CHOP_HandleJoint) + 3 * theTrackNameBytes)))
        return false;
    myPool.clear();
    if (keepPose)
        for (size_t k = myJoints.size(); k-- > 0;)
            myPool.push_back(std::move(myJoints[k]));
    myJoints.clear();
    myRoots.clear();
    for (int i = 0; i < n && net; ++i) {
        OP_Node *node = net->findChild(mySourceNames.getName(i));
        if (!isBone(node))
            continue;
        std::unique_ptr<CHOP_HandleJoint> j;
        for (size_t k = myPool.size(); k-- > 0;)
            if (myPool[k] && myPool[k]->bone == node) {
                j = std::move(myPool[k]);
                myPool.erase(myPool.begin() + long(k));
                break;
            }
        if (j)
            j->clearLinks();
        else
            j = std::make_unique<CHOP_HandleJoint>();
        j->bone = static_cast<OBJ_Node *>(node);
        myJoints.push_back(std::move(j));
    }
    // Bones are linked to their children through one lookup of the joints
    // by bone, not a search of every joint for every output.
    std::unordered_map<const OP_Node *, CHOP_HandleJoint *> byBone;
    byBone.reserve(myJoints.size());
    for (auto &j : myJoints)
        byBone.emplace(j->bone, j.get());
    for (auto &j : myJoints) {
        for (OP_Node *o : j->bone->getOutputs()) {
            if (isBone(o)) {
                const auto found = byBone.find(o);
                if (found != byBone.end()) {
                    CHOP_HandleJoint *c = found->second;
                    // A bone listed twice in Source has two joints with
                    // the same outputs: its child joint stays under the
                    // first, so no joint sits in two parents' lists (it
                    // would be solved twice per pass).
                    if (!c->parent && c != j.get())
                        j->addChild(c);
                }
            } else if (auto *h = dynamic_cast<OBJ_Handle *>(o)) {
                OP_Node *t = h->getTarget();
                if (t)
                    addExtraInput(t, OP_DEP_DATA);
                // The handle's lookup records the target on the handle,
                // which never cooks for this node: this node follows the
                // target's name itself, so that naming another target
                // cooks it again (a range cook is not time dependent).
                if (const PRM_ParmList *list = h->getParmList())
                    addParmReference(h, list->getParmIndex("target"), -1);
                auto rec = std::make_unique<CHOP_HandleTarget>();
                rec->target = dynamic_cast<OBJ_Node *>(t);
                rec->handle = h;
                rec->joint = j.get();
                j->targets.push_back(std::move(rec));
            }
        }
    }
    for (auto &j : myJoints)
        if (!j->parent) {
            j->setParentObject(dynamic_cast<OBJ_Node *>(j->bone->getInput(0)));
            myRoots.push_back(j.get());
        }
    UT_String fixed;
    evalString(fixed, myBase + HP_FIXED, 0, ctx.time, 1);
    const int nf = myFixedNames.expand(fixed.buffer() ? fixed.buffer() : "", nullptr);
    std::unordered_set<std::string, UT_KeyedStringHasher> fixedNames;
    for (int k = 0; k < nf; ++k)
        fixedNames.insert(myFixedNames.getName(k));
    myJointPtrs.clear();
    for (auto &j : myJoints) {
        j->fixed = fixedNames.count(j->bone->getName().buffer()) ? 1 : 0;
        if (!keepPose) {
            j->rx = j->bone->evalFloat("R", 0, ctx.time);
            j->ry = j->bone->evalFloat("R", 1, ctx.time);
            j->rz = j->bone->evalFloat("R", 2, ctx.time);
        }
        myJointPtrs.push_back(j.get());
    }
    // Each pass walks the skeleton from its roots down, a bone's children
    // within its own step: a deeper skeleton is refused.
    for (CHOP_HandleJoint *r : myRoots)
        if (depthOf(r) > theMostDepth) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT,
                       ("A chain of the skeleton is more than " + std::to_string(theMostDepth) +
                        " bones deep.")
                           .c_str());
            return false;
        }
    return true;
}

void CHOP_Handle::makeTracks(float time)
{
    for (auto &j : myJoints)
        for (const char *axis : {":rx", ":ry", ":rz"})
            myClip->addTrack((std::string(j->bone->getName().buffer()) + axis).c_str());
    const int left = evalInt(myBase + HP_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + HP_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + HP_DEFVAL, 0, time);
    for (int i = myClip->getNumTracks() - 1; i >= 0; --i)
        CHOPsetTrackExtend(*myClip->getTrack(i), left, right, defval);
}

void CHOP_Handle::writeFrame(int sample)
{
    for (size_t j = 0; j < myJoints.size(); ++j) {
        const float a[3] = {myJoints[j]->rx, myJoints[j]->ry, myJoints[j]->rz};
        for (int k = 0; k < 3; ++k)
            if (CL_Track *t = myClip->getTrack(int(3 * j + k)))
                t->getData()[sample] = a[k];
    }
}

bool CHOP_Handle::solveFrame(OP_Context &ctx, int passes, float delta)
{
    UT_Matrix4 ident;
    ident.identity();
    UT_Interrupt *interrupt = ctx.interrupt;
    for (int p = 0; p < passes; ++p)
        for (CHOP_HandleJoint *r : myRoots) {
            if (interrupt->opInterrupt())
                return false;
            if (p == 0)
                r->prepare(ctx);
            CHOPsolveJoint(ctx, *r, ident, delta);
        }
    return true;
}

int CHOP_Handle::cookMyChop(OP_Context &ctx)
{
    const float t0 = ctx.time;
    const float init = evalFloat(myBase + HP_INIT, 0, t0);
    const int iterations = std::max(0, evalInt(myBase + HP_ITERATIONS, 0, t0));
    // Passes per frame are bounded: each visits the whole skeleton.
    constexpr int maxPasses = 100000;
    // The iterations and the pre-roll of a reset frame, held to the bound
    // before they are added (both may be near the int range).
    auto withPreroll = [&](float time) {
        const int preroll = std::max(0, evalInt(myBase + HP_PREROLL, 0, time));
        return std::min(iterations, maxPasses) + std::min(preroll, maxPasses);
    };
    if (setupClip(ctx)) {
        float delta = evalFloat(myBase + HP_DELTA, 0, t0);
        if (evalInt(myBase + HP_SINGLE, 0, 0.0f)) {
            const bool reset = resetPending() || std::fabs(init - t0) < 0.00001f;
            if (!buildSkeleton(ctx, !reset)) {
                stealGlobalErrors();
                return severity();
            }
            resetPending() = 0;
            int passes = iterations;
            if (reset) {
                passes = withPreroll(t0);
                delta = 360;
            }
            if (!solveFrame(ctx, std::min(passes, maxPasses), delta)) {
                stealGlobalErrors();
                return severity();
            }
            CHOPcorrectFixed(myJointPtrs, t0);
            makeTracks(t0);
            writeFrame(0);
            myFlags.timeDependent = 1;
        } else {
            OP_Context c(ctx);
            resetPending() = 1;
            if (!buildSkeleton(ctx, 0)) {
                stealGlobalErrors();
                return severity();
            }
            const int n = myClip->getTrackLength();
            const float first = myClip->getStart();
            const float rate = myClip->getRate();
            makeTracks(t0);
            UT_Interrupt *interrupt = ctx.interrupt;
            if (interrupt->opStart("Solving Skeleton")) {
                for (int i = 0; i < n; ++i) {
                    c.time = (i + first) / rate;
                    // The range solves frame by frame; each frame is shown.
                    UTprintError("Frame: %d/%d \n\r", i, n);
                    int passes = iterations;
                    float d = delta;
                    if (i == 0) {
                        passes = withPreroll(c.time);
                        d = 360;
                    }
                    if (!solveFrame(c, std::min(passes, maxPasses), d))
                        break;
                    CHOPcorrectFixed(myJointPtrs, c.time);
                    writeFrame(i);
                    if (interrupt->opInterrupt())
                        break;
                }
            }
            // opStart takes its level also when it answers an interruption,
            // so the level is given back in both cases.
            interrupt->opEnd(-1);
        }
    }
    stealGlobalErrors();
    return severity();
}
