// The expression functions that read the node network. Every function
// works relative to the current node (the owner of the channel collection
// being evaluated, the current network outside channel evaluations) at the
// manager's evaluation time, records what it read as dependencies of that
// node, and keeps its path and name lookups in a
// cache of its call site: a cache holds the path text it resolved with the
// node's unique identifier, and is used again only while the text is the
// same and the node still exists.
#include "op/OP_ExprFunctions.h"

#include "ch/CH_EvalContext.h"
#include "op/OP_Context.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR.h"
#include "math/UT_Matrix3.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "op/OP_Commands.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeChannelCollection.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"

namespace {

// ---------------------------------------------------------------------
// Transforms.

int identityWorld(OP_Node *, OP_Context &, UT_DMatrix4 &out)
{
    out.identity();
    return 1;
}
int identityRelative(OP_Node *, OP_Node *, OP_Context &, UT_DMatrix4 &out)
{
    out.identity();
    return 1;
}
// The identity is its own inverse, so one function fills both the world and the inverse world
// slot. With this provider origin gives 0 for two objects that exist, and optransform gives the
// unit matrix.
const OP_TransformProvider theIdentity = {identityWorld, identityWorld,
                                          identityRelative};
// Never null: OPsetTransformProvider puts the identity provider here when it is handed null, so
// the transform functions call through the pointer with no check.
const OP_TransformProvider *theProvider = &theIdentity;

// The one order in which angles are taken out of a matrix. translationAndRotation passes it to
// both of its extraction paths, so the angles mean the same whichever path gave them.
const UT_TransformOrder &transformOrder()
{
    static const UT_TransformOrder order(UT_TransformOrder::SRT,
                                         UT_TransformOrder::XYZ);
    return order;
}

// Degrees in a radian, 180 / pi. The math functions answer in radians and the expression functions
// in degrees: acos(0) = 1.5708 becomes 90.
const double theDegrees = 57.29577951308232;

// ---------------------------------------------------------------------
// The current node and time.

CH_Manager *manager()
{
    CH_Manager *m = OPgetRootManager();
    return m ? m : CH_Manager::getCurrent();
}

// The collection an evaluation runs for, as its context names it: a
// channel evaluation's own; none for a context of the time alone (whatever
// collection the manager is evaluating meanwhile belongs to another
// evaluation, possibly on another thread).
CH_Collection *currentCollection(const EXPR_Context &ctx)
{
    // The kind is what permits the cast: a context of another kind is no CH_EvalContext, and
    // reading its collection would be undefined.
    if (ctx.kind == EXPR_Context::CHANNEL)
        return static_cast<const CH_EvalContext &>(ctx).collection;
    return nullptr;
}

// Null for a null collection and for one that is not a node's, as the dynamic cast fails for both;
// callers then treat the evaluation as having no owner.
OP_Node *ownerOf(CH_Collection *collection)
{
    auto *c = dynamic_cast<OP_NodeChannelCollection *>(collection);
    return c ? c->getOwner() : nullptr;
}

// The node owning the evaluation's collection, or null.
OP_Node *collectionOwner(const EXPR_Context &ctx)
{
    return ownerOf(currentCollection(ctx));
}

// The manager whose time base an evaluation runs in (as
// currentCollection).
CH_Manager *currentManager(const EXPR_Context &ctx)
{
    // A channel context may carry no manager; it then falls through to the process's manager, as a
    // context of another kind does.
    if (ctx.kind == EXPR_Context::CHANNEL)
        if (CH_Manager *m = static_cast<const CH_EvalContext &>(ctx).manager)
            return m;
    return manager();
}

// The time an evaluation runs at (as currentCollection).
float currentTime(const EXPR_Context &ctx)
{
    if (ctx.kind == EXPR_Context::CHANNEL)
        return ctx.time;
    CH_Manager *m = manager();
    return m ? m->getEvaluateTime() : 0.0f;
}

// The cook request transforms are asked for with: the evaluation's time,
// data access and interrupt.
OP_Context transformContext(const EXPR_Context &ctx)
{
    return OPexpressionCookRequest(ctx, currentTime(ctx));
}

// The node relative paths of an evaluation start from: the owner of its
// collection, else the current network, else the root.
OP_Node *expressionNode(const EXPR_Context &ctx)
{
    if (OP_Node *owner = collectionOwner(ctx))
        return owner;
    if (OP_RootNetwork *root = OPgetRootNetwork())
        return root->getCurrentNetwork();
    return OPgetRootNode();
}

// ---------------------------------------------------------------------
// Call-site caches.

// A node reference that also remembers which node the path was resolved
// from, so that a relative path is never answered for another node.
struct NodeRefCache {
    OP_NodeRef ref;
    // The unique identifier of the node the held reference was resolved from, -1 before the first
    // lookup. An identifier is compared and not a pointer, because a new node could get the
    // address of a deleted one.
    int fromId = -1;

    OP_Node *resolve(const char *path, OP_Node *from)
    {
        if (!path || !from)
            return nullptr;
        // The reference itself compares only the path text and whether its node still exists. The
        // same "../geo1" asked from a node in another network would match on both counts and give
        // the first network's node, so a change of starting node drops the reference.
        if (from->getUniqueId() != fromId) {
            ref = OP_NodeRef();
            fromId = from->getUniqueId();
        }
        return ref.resolve(path, from);
    }
};


// The cache of the channel reference functions: the referenced node, the
// parameter component found for the channel name (reset when the node
// changes), and the evaluating parameter of the channel being evaluated.
struct ChannelRefCache {
    NodeRefCache node;
    // Identifier of the node that parmIndex and component were found in. They are positions in
    // that node's parameter list and mean nothing in another node's.
    int lastNodeId = -1;
    std::string channelName;
    // -2 means not looked up yet, -1 that the lookup found no parameter of that name. Keeping the
    // two apart lets a failed lookup be remembered too, so a bare channel's name is not searched
    // among the parameters on every call.
    int parmIndex = -2;
    int component = 0;
    // This name and the owner's identifier are the key of evalParm, which uses -2 and -1 as
    // parmIndex does. The three are written together.
    std::string evalChannelName;
    int evalOwnerId = -1;
    int evalParm = -2;
};

// The expression library holds the cache as a bare void pointer, so this pair must keep agreeing
// on the type: what newChannelRef allocates only freeChannelRef may delete.
void *newChannelRef() { return new ChannelRefCache; }
void freeChannelRef(void *p) { delete static_cast<ChannelRefCache *>(p); }

// The cast is unchecked: T must be the type that OPinitExpressionFunctions registered for the
// function being called. Null when the call has no cache, which each user has to handle.
template <typename T> T *callCache() { return static_cast<T *>(EXPRgetCallCache()); }

// Looks a path up through the call site's cache (a fresh lookup when the
// call has none) relative to the current node, with name dependencies.
OP_Node *findNodeCached(const EXPR_Context &ctx, NodeRefCache *cache,
                        const char *path, bool depend = true)
{
    OP_Node *current = expressionNode(ctx);
    if (!current || !path)
        return nullptr;
    OP_Node *n = cache ? cache->resolve(path, current)
                       : current->findNode(path, nullptr);
    if (n && depend)
        OPaddNameDependencies(current, n);
    return n;
}

OP_Node *findNodeArg(const EXPR_Context &ctx, const char *path)
{
    return findNodeCached(ctx, callCache<NodeRefCache>(), path);
}

// ---------------------------------------------------------------------
// Channel references.

struct ChannelTarget {
    // At most one of parm and channel is set. The node can be set with neither, when it has
    // nothing of that name; evalTarget then gives 0.
    OP_Node *node = nullptr;
    PRM_Parm *parm = nullptr;
    int component = 0;
    CH_Channel *channel = nullptr;  // a bare channel of the node
};

ChannelTarget resolveChannel(const EXPR_Context &ctx, const char *path)
{
    ChannelTarget t;
    if (!path)
        return t;
    // Stands in for a call without a cache. It starts empty and ends with this call, so the code
    // below needs no second path and simply looks everything up anew.
    ChannelRefCache local;
    ChannelRefCache *cache = callCache<ChannelRefCache>();
    if (!cache)
        cache = &local;
    CH_Collection *col = currentCollection(ctx);
    OP_Node *owner = ownerOf(col);
    OP_Node *current = expressionNode(ctx);

    // The evaluating side: the parameter of the channel being evaluated.
    int evalParm = -1;
    CH_Channel *evalChannel = col ? col->getCurrentChannel() : nullptr;
    if (owner && evalChannel) {
        const char *name = evalChannel->getName().buffer();
        name = name ? name : "";
        // The parameter search runs only on the first call or when another channel or another
        // owner is being evaluated. One call site can serve several of them, so the name and the
        // owner are both compared.
        if (cache->evalParm == -2 || cache->evalOwnerId != owner->getUniqueId() ||
            cache->evalChannelName != name) {
            cache->evalChannelName = name;
            cache->evalOwnerId = owner->getUniqueId();
            PRM_ParmList *list = owner->getParmList();
            cache->evalParm =
                list ? list->getParmIndexByComponent(name, nullptr) : -1;
        }
        evalParm = cache->evalParm;
    }

    // The last slash parts the node from the channel: "/obj/geo1/tx" gives node "/obj/geo1" and
    // name "tx". For "/tx" the node part is empty and becomes "/", the root. Without a slash the
    // whole text is a channel name of the current node.
    const char *slash = std::strrchr(path, '/');
    const char *name = path;
    if (slash) {
        std::string nodePath(path, slash - path);
        if (nodePath.empty())
            nodePath = "/";
        t.node = current ? cache->node.resolve(nodePath.c_str(), current)
                         : nullptr;
        name = slash + 1;
    } else {
        t.node = current;
    }
    if (!t.node)
        return t;
    // The same name can sit at another index in another node's parameter list, so a new target
    // node resets the index to -2, which forces the search below even when the name is unchanged.
    if (t.node->getUniqueId() != cache->lastNodeId) {
        cache->lastNodeId = t.node->getUniqueId();
        cache->parmIndex = -2;
    }
    PRM_ParmList *list = t.node->getParmList();
    // The name is compared as well as the index, since the argument's text may differ from one
    // call to the next on the same node. The component goes back to 0 first, so that a search
    // which finds nothing leaves no component of the earlier name behind.
    if (cache->parmIndex == -2 || cache->channelName != name) {
        cache->channelName = name;
        cache->component = 0;
        cache->parmIndex =
            list ? list->getParmIndexByComponent(name, &cache->component) : -1;
    }
    // The current node (the current network of a command) records what
    // it read.
    OPaddNameDependencies(current, t.node);
    // A parameter component wins over a bare channel of the same name. Either way the current node
    // records a reference to exactly what was found, along with the parameter being evaluated, or
    // -1 when there is none.
    if (cache->parmIndex >= 0 && list) {
        t.parm = list->getParmPtr(cache->parmIndex);
        t.component = cache->component;
        if (current && t.parm)
            current->addParmReference(t.node, cache->parmIndex, evalParm);
    } else {
        // The channel pointer is looked up on every call and not kept in the cache, which holds
        // only indices and identifiers for the target.
        t.channel = t.node->getChannel(name);
        if (current && t.channel)
            current->addChannelReference(t.node, t.channel, evalParm);
    }
    return t;
}

// The float value of the target at time; timeDep receives whether what
// was read depends on time.
float evalTarget(const ChannelTarget &t, float time, bool &timeDep)
{
    timeDep = false;
    if (t.parm && t.parm->getValue()) {
        PRM_Value *v = t.parm->getValue();
        PRM_ParmList *list = t.parm->getList();
        // An override is read through the value even when an edit is pending; without one, a
        // pending component goes on to its channel. Time dependence is asked of the value as a
        // whole and not of the one component.
        if (v->getOverrideLabel(t.component) || !v->isPending(t.component)) {
            float out = 0.0f;
            v->evalFloat(list, time, out, t.component);
            timeDep = v->isTimeDependent() != 0;
            return out;
        }
        if (CH_Channel *ch = v->getChannel(t.component)) {
            // A pending edit is not what the channel holds: the channel
            // is read, and only its own time dependence counts.
            CH_Collection *c = ch->getCollection();
            float out = c ? c->evalChannel(ch, time) : 0.0f;
            timeDep = ch->isTimeDependent() != 0;
            return out;
        }
        return 0.0f;
    }
    if (t.channel) {
        CH_Collection *c = t.channel->getCollection();
        timeDep = t.channel->isTimeDependent() != 0;
        return c ? c->evalChannel(t.channel, time) : 0.0f;
    }
    return 0.0f;
}

void fnCh(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
          const EXPR_Context &ctx)
{
    // The table entry starts with the time flag on. Each call clears it and sets it again below
    // only when the value read depends on time, so that ch of a constant parameter does not count
    // as animated.
    self->flags &= ~EXPR_FLAG_TIME;
    ChannelTarget t = resolveChannel(ctx, args[0]->data.s);
    bool timeDep = false;
    result->data.f = evalTarget(t, currentTime(ctx), timeDep);
    if (timeDep)
        self->flags |= EXPR_FLAG_TIME;
}

void fnChs(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
           const EXPR_Context &ctx)
{
    self->flags &= ~EXPR_FLAG_TIME;
    ChannelTarget t = resolveChannel(ctx, args[0]->data.s);
    float time = currentTime(ctx);
    if (t.parm && t.parm->getValue()) {
        UT_String out;
        t.parm->getValue()->evalString(t.parm->getList(), time, out,
                                       t.component, 1);
        if (t.parm->getValue()->isTimeDependent())
            self->flags |= EXPR_FLAG_TIME;
        EXPRsetString(result, out.buffer() ? out.buffer() : "");
        return;
    }
    // A bare channel holds a number, so its text is the "%g" form: 0.5 gives "0.5" and 1234567
    // gives "1.23457e+06". The time flag is set here without asking the channel.
    if (t.channel) {
        CH_Collection *c = t.channel->getCollection();
        char text[64];
        std::snprintf(text, sizeof(text), "%g",
                      c ? (double)c->evalChannel(t.channel, time) : 0.0);
        self->flags |= EXPR_FLAG_TIME;
        EXPRsetString(result, text);
        return;
    }
    EXPRsetString(result, "");
}

void fnChf(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
           const EXPR_Context &ctx)
{
    ChannelTarget t = resolveChannel(ctx, args[0]->data.s);
    CH_Manager *m = currentManager(ctx);
    float fps = m ? m->getFramesPerSecond() : 24.0f;
    // Frame 1 is time 0, so at 24 frames per second frame 25 is 1.0 second. A rate of 0 gives time
    // 0 instead of a division by zero.
    float time = fps != 0.0f ? (args[1]->data.f - 1.0f) / fps : 0.0f;
    // Received but not used: the time comes from the argument and not from the evaluation, so chf
    // and cht leave their flags alone, and the table lists both without the time flag.
    bool timeDep = false;
    result->data.f = evalTarget(t, time, timeDep);
}

void fnCht(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
           const EXPR_Context &ctx)
{
    ChannelTarget t = resolveChannel(ctx, args[0]->data.s);
    bool timeDep = false;
    result->data.f = evalTarget(t, args[1]->data.f, timeDep);
}

// ---------------------------------------------------------------------
// Plain functions.

void fnChgroup(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    CH_Manager *m = manager();
    CH_Group *g = m && args[0]->data.s ? m->findGroup(args[0]->data.s)
                                       : nullptr;
    OP_Node *root = OPgetRootNode();
    CH_Collection *from = root ? root->getChannels() : nullptr;
    std::string text;
    if (g && from) {
        UT_PtrArray channels;
        g->collectChannels(from, channels, 0);
        // The paths are joined with single blanks in the order collected. A channel without a
        // collection has no path to give and is passed over, and the blank is added only after a
        // first path, so the text never starts with one.
        for (unsigned i = 0; i < channels.count(); i++) {
            CH_Channel *ch = (CH_Channel *)channels[i];
            CH_Collection *c = ch ? ch->getCollection() : nullptr;
            if (!c)
                continue;
            UT_String path;
            c->getChannelPath(ch, path);
            if (!text.empty())
                text += " ";
            text += path.buffer() ? path.buffer() : "";
        }
    }
    EXPRsetString(result, text.c_str());
}

void fnLock(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    result->data.f = args[0]->data.f;
}

void fnOppwd(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    UT_String path;
    // The current network's path when there is a root network, else the root node's own. The table
    // binds both oppwd and oppwf to this function.
    if (OP_RootNetwork *root = OPgetRootNetwork())
        root->getCurrentNetworkPath(path);
    else if (OP_Node *n = OPgetRootNode())
        n->getFullPath(path);
    EXPRsetString(result, path.buffer() ? path.buffer() : "");
}

void fnPrint(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    const char *label = args[0]->data.s;
    UTprintMessage("%s %g\n", label ? label : "", (double)args[1]->data.f);
    // The value is handed on unchanged, so a print can wrap part of a larger expression without
    // altering its result.
    result->data.f = args[1]->data.f;
}

void fnModblend(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    float a = args[0]->data.f, b = args[1]->data.f;
    float period = args[2]->data.f, w = args[3]->data.f;
    // Moves a by one period when it lies more than half a period from b, so the blend takes the
    // short way round. With a = 350, b = 10, period = 360 and w = 0.5, the difference 340 exceeds
    // 180, a becomes -10 and the result is 0. Only one period is ever added or taken, and the
    // result is not wrapped back: w = 0.25 gives -5.
    if (a - b < -period / 2)
        a += period;
    else if (a - b > period / 2)
        a -= period;
    result->data.f = w * b + (1 - w) * a;
}

void fnOpname(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
              const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    EXPRsetString(result, n && n->getName().buffer() ? n->getName().buffer()
                                                     : "");
}

void fnOpfullpath(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                  const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    UT_String path;
    if (n)
        n->getFullPath(path);
    EXPRsetString(result, path.buffer() ? path.buffer() : "");
}

void fnOpdigits(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    const char *name = n ? n->getName().buffer() : nullptr;
    float v = 0.0f;
    if (name) {
        // Finds the last run of digits, wherever it stands: end steps back over what follows it
        // and start over the digits themselves. "geo12b" gives 12, "a1b23" gives 23, "geo007"
        // gives 7, and a name without digits leaves 0. The casts to unsigned char are needed
        // because isdigit is undefined for negative values.
        int end = (int)std::strlen(name);
        while (end > 0 && !std::isdigit((unsigned char)name[end - 1]))
            end--;
        int start = end;
        while (start > 0 && std::isdigit((unsigned char)name[start - 1]))
            start--;
        if (end > start)
            v = (float)std::atof(std::string(name + start, end - start).c_str());
    }
    result->data.f = v;
}

void fnOptype(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
              const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    OP_OperatorType *type = n ? n->getOperator() : nullptr;
    EXPRsetString(result, type && type->getName().buffer() ? type->getName().buffer() : "");
}

// The nearest whole index; one the int range cannot hold (or not a number)
// names no input or output, as any index past the last does.
int roundIndex(float f)
{
    // Halves round up: 1.4 gives 1, 1.5 gives 2, and -0.5 still gives 0.
    const float r = std::floor(f + 0.5f);
    // Written as a negated comparison so that not-a-number, for which every comparison is false,
    // is refused too. 2147483648 is the first float beyond the int range, and converting it or
    // anything larger would be undefined.
    if (!(r >= 0.0f) || r >= 2147483648.0f)
        return -1;
    return (int)r;
}

void fnOpinput(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
               const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    int i = roundIndex(args[1]->data.f);
    // The range is checked against nInputs before getInput is called, and -1 from roundIndex fails
    // the check as well. An input inside the range can still have no node, which gives the empty
    // text.
    OP_Node *in = n && i >= 0 && i < n->nInputs() ? n->getInput(i) : nullptr;
    EXPRsetString(result, in ? in->getName().buffer() : "");
}

void fnOpoutput(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    int i = roundIndex(args[1]->data.f);
    OP_Node *out = n && i >= 0 && i < (int)n->getOutputs().size()
                       ? n->getOutputs()[i]
                       : nullptr;
    EXPRsetString(result, out ? out->getName().buffer() : "");
}

void fnOpninputs(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                 const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    // This counts the connected inputs, while opinput accepts indices up to nInputs. With inputs 0
    // and 2 of three connected the count is 2, yet index 2 is still a good one to ask for.
    result->data.f = n ? (float)n->nConnectedInputs() : 0.0f;
}

void fnOpnoutputs(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                  const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    result->data.f = n ? (float)n->getOutputs().size() : 0.0f;
}

// The names of the network's children that carry the flag of letter.
std::string childrenWithFlag(OP_Node *node, char letter)
{
    if (!node || !node->isNetwork())
        return "";
    OP_Network *net = static_cast<OP_Network *>(node);
    letter = (char)std::tolower((unsigned char)letter);
    // strchr also finds the terminating zero of its string, so a zero letter would pass the first
    // test and needs its own. The letter was made lower case above, so "D" and "d" ask for the
    // same flag.
    if (!std::strchr("drtcspl", letter) || !letter)
        return "";
    // The current child is a single node of the network and not a flag on each child, so it is
    // answered before the walk.
    if (letter == 'c') {
        OP_Node *c = net->getCurrentChild();
        return c ? c->getName().buffer() : "";
    }
    std::string text;
    for (OP_Node *c : net->getSortedChildren()) {
        bool on = false;
        switch (letter) {
        case 'd': on = c->getDisplay(); break;
        case 'r': on = c->getRender(); break;
        case 't': on = c->getTemplate(); break;
        case 'l': on = c->getLock() != OP_UNLOCKED; break;
        // Only 's' and 'p' get here, since the check above let no other letter through; both name
        // the picked children.
        default: on = c->getPicked(); break;
        }
        if (!on)
            continue;
        if (!text.empty())
            text += " ";
        text += c->getName().buffer();
    }
    return text;
}

void fnOpselect(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    EXPRsetString(result, childrenWithFlag(n, 's').c_str());
}

void fnOpflag(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
              const EXPR_Context &ctx)
{
    OP_Node *n = findNodeArg(ctx, args[0]->data.s);
    const char *letter = args[1]->data.s;
    EXPRsetString(result,
                  letter && letter[0] ? childrenWithFlag(n, letter[0]).c_str()
                                      : "");
}

// ---------------------------------------------------------------------
// Object transforms.

OP_Node *findObject(const EXPR_Context &ctx, NodeRefCache *cache,
                    const char *path)
{
    // The path is tried as written first, so a node found from the current node wins over one of
    // the same name under /obj. Only a bare name gets the second try: "geo1" becomes "/obj/geo1",
    // while "a/geo1" does not.
    OP_Node *n = findNodeCached(ctx, cache, path);
    if (!n && path && !std::strchr(path, '/'))
        n = findNodeCached(ctx, cache, (std::string("/obj/") + path).c_str());
    return n;
}

// The relative transform of object 2 to object 1 (both found through the
// call site's two references); 0 when an object is missing, a dependency
// loop was refused or the provider failed.
int relativeTransform(const EXPR_Context &ctx, const char *path1,
                      const char *path2, OP_Node *&a, OP_Node *&b,
                      UT_DMatrix4 &out)
{
    // The cache must be the array of two that OPnewNodeLookupCachePair makes: slot 0 keeps the
    // first path and slot 1 the second, so that the two lookups do not displace each other on
    // every call. Without a cache both slots are null.
    NodeRefCache *pair = callCache<NodeRefCache>();
    a = findObject(ctx, pair, path1);
    b = findObject(ctx, pair ? pair + 1 : nullptr, path2);
    if (!a || !b)
        return 0;
    // A node whose channel is being evaluated refuses a loop through
    // itself and depends on both objects' data; an evaluation outside any
    // collection (a command) leaves the current network alone.
    if (OP_Node *current = collectionOwner(ctx)) {
        // Tested before the inputs are added, because adding one that already depends on this node
        // would close the loop. The refusal is reported on the node being evaluated, not on the
        // objects.
        if (a->dependsOn(current, 1) || b->dependsOn(current, 1)) {
            current->getErrorManager().addError("OP", OP_ERR_RECURSION);
            return 0;
        }
        current->addExtraInput(a, OP_DEP_DATA);
        current->addExtraInput(b, OP_DEP_DATA);
    }
    OP_Context request = transformContext(ctx);
    // The arguments are swapped on purpose: the provider takes the object to express first and the
    // reference second, so out is object 2 as seen from object 1.
    return theProvider->relative(b, a, request, out);
}

void translationAndRotation(const UT_DMatrix4 &m, float t[3], float r[3])
{
    // Matrices here act on row vectors, so the translation stands in the last row.
    t[0] = (float)m(3, 0);
    t[1] = (float)m(3, 1);
    t[2] = (float)m(3, 2);
    UT_Matrix4 f(m);
    UT_Matrix3 rot(f);
    UT_Vector3 angles(0, 0, 0);
    // A nonzero answer means that no angles could be taken from the 3x3 part directly. The full
    // split into scale, rotation and translation then supplies them; its scale and translation are
    // not used.
    if (rot.extractAngles(angles, transformOrder(), 1) != 0) {
        UT_Vector3 scale, translate;
        f.explode(transformOrder(), angles, scale, translate, nullptr);
    }
    for (int i = 0; i < 3; i++)
        r[i] = (float)(angles[i] * theDegrees) + 0.0f;  // no -0
}

float component(const UT_DMatrix4 &m, const char *name)
{
    // Names match exactly and in upper case: "RX" is index 3 and reads r[0]. Another name, or
    // null, gives 0.
    static const char *const names[6] = {"TX", "TY", "TZ", "RX", "RY", "RZ"};
    float t[3], r[3];
    translationAndRotation(m, t, r);
    for (int i = 0; name && i < 6; i++)
        if (std::strcmp(name, names[i]) == 0)
            return i < 3 ? t[i] : r[i - 3];
    return 0.0f;
}

void setVector(EXPR_Value *result, const float *v, int n)
{
    result->data.v->setSize(n);
    for (int i = 0; i < n; i++)
        result->data.v->set(i, v[i]);
}

void fnOrigin(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
              const EXPR_Context &ctx)
{
    OP_Node *a, *b;
    UT_DMatrix4 m;
    result->data.f = relativeTransform(ctx, args[0]->data.s, args[1]->data.s, a,
                                       b, m)
                         ? component(m, args[2]->data.s)
                         : 0.0f;
}

void originVector(const EXPR_Context &ctx, EXPR_Value *result,
                  EXPR_Value **args, int first, int n)
{
    OP_Node *a, *b;
    UT_DMatrix4 m;
    if (!relativeTransform(ctx, args[0]->data.s, args[1]->data.s, a, b, m)) {
        // Failure gives a vector of one zero, not of n zeros, so a caller must not count on the
        // full length when an object may be missing.
        float zero = 0.0f;
        setVector(result, &zero, 1);
        return;
    }
    // Translation fills places 0 to 2 and rotation 3 to 5, so first and n pick a stretch of one
    // array: 0 and 6 for both, 0 and 3 for the translation, 3 and 3 for the rotation. first + n
    // must not exceed 6.
    float v[6];
    translationAndRotation(m, v, v + 3);
    setVector(result, v + first, n);
}

void fnVorigin(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
               const EXPR_Context &ctx)
{
    originVector(ctx, result, args, 0, 6);
}
void fnVtorigin(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                const EXPR_Context &ctx)
{
    originVector(ctx, result, args, 0, 3);
}
void fnVrorigin(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                const EXPR_Context &ctx)
{
    originVector(ctx, result, args, 3, 3);
}

// T(v) * M: M with v.x * row 0 + v.y * row 1 + v.z * row 2 added to its
// last row.
void preTranslate(UT_DMatrix4 &m, const EXPR_Vector *v)
{
    double x = v ? v->get(0) : 0, y = v ? v->get(1) : 0, z = v ? v->get(2) : 0;
    // Only the last row is written and only rows 0 to 2 are multiplied, so the matrix can be
    // changed in place. On the unit matrix v = (1, 2, 3) makes the last row (1, 2, 3, 1).
    for (int c = 0; c < 4; c++)
        m(3, c) += x * m(0, c) + y * m(1, c) + z * m(2, c);
}

void fnOriginoffset(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                    const EXPR_Context &ctx)
{
    OP_Node *a, *b;
    UT_DMatrix4 m;
    // Called for the lookups, the loop check and the dependencies; its matrix is not used, since
    // the offsets have to go in between the two world transforms below.
    if (!relativeTransform(ctx, args[0]->data.s, args[2]->data.s, a, b, m)) {
        result->data.f = 0.0f;
        return;
    }
    OP_Context request = transformContext(ctx);
    UT_DMatrix4 wb, wai;
    theProvider->world(b, request, wb);
    theProvider->inverseWorld(a, request, wai);
    // Both offsets must be in place before the product, which is T(second offset) * world(b) *
    // T(first offset) * inverse world(a). With no rotation, b at x = 5, a at x = 2, a second
    // offset of 1 and no first offset, TX is 1 + 5 - 2 = 4.
    preTranslate(wb, args[3]->data.v);
    preTranslate(wai, args[1]->data.v);
    wb *= wai;
    UT_Matrix4 f(wb);
    result->data.f = component(UT_DMatrix4(f), args[4]->data.s);
}

void fnBoneangle(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                 const EXPR_Context &ctx)
{
    OP_Node *a, *b;
    UT_DMatrix4 m;
    // The relative transform of bone 1 to bone 2.
    if (!relativeTransform(ctx, args[1]->data.s, args[0]->data.s, a, b, m)) {
        result->data.f = 0.0f;
        return;
    }
    // Row 2 is the z axis of bone 1 expressed in bone 2's space, so its z part over its length is
    // the cosine of the angle between the two z axes. A row (0, 1, 1) gives 1 / 1.414 = 0.707 and
    // so 45 degrees. A row of length 0 counts as no angle.
    float r0 = (float)m(2, 0), r1 = (float)m(2, 1), r2 = (float)m(2, 2);
    float len = std::sqrt(r0 * r0 + r1 * r1 + r2 * r2);
    float c = len > 0.0f ? r2 / len : 1.0f;
    // Rounding can push the cosine just past 1 or -1, where acos gives not-a-number. Values within
    // 1e-5 of either end are set to it as well, so angles below about 0.26 degrees read as 0.
    if (c - 1.0f >= -1e-5f)
        c = 1.0f;
    if (c + 1.0f <= 1e-5f)
        c = -1.0f;
    result->data.f = (float)(std::acos((double)c) * theDegrees);
}

void fnOptransform(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                   const EXPR_Context &ctx)
{
    OP_Node *n = findObject(ctx, callCache<NodeRefCache>(), args[0]->data.s);
    UT_DMatrix4 m;
    // Set before the lookup, so that an object that is not found gives the unit matrix.
    m.identity();
    if (n) {
        OP_Context request = transformContext(ctx);
        theProvider->world(n, request, m);
        // Only a node whose channel is being evaluated records the dependency; a command's
        // evaluation has no owner and leaves the current network without an extra input.
        if (OP_Node *current = collectionOwner(ctx))
            current->addExtraInput(n, OP_DEP_DATA);
    }
    EXPR_Matrix *out = result->data.m;
    out->setSize(4, 4);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out->set(r, c, (float)m(r, c));
}

// ---------------------------------------------------------------------
// The table.

const int S[] = {EXPR_TYPE_STRING, EXPR_TYPE_STRING, EXPR_TYPE_STRING};
// A list may be longer than the argument count of the function that uses it: lock reads one of
// these four and modblend all of them. It must never be shorter than that count.
const int F[] = {EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT,
                 EXPR_TYPE_FLOAT};
const int SF[] = {EXPR_TYPE_STRING, EXPR_TYPE_FLOAT};
const int SVSVS[] = {EXPR_TYPE_STRING, EXPR_TYPE_VECTOR, EXPR_TYPE_STRING,
                     EXPR_TYPE_VECTOR, EXPR_TYPE_STRING};

const uint32_t B = EXPR_FLAG_BUILTIN;
const uint32_t T = EXPR_FLAG_TIME;
// The object functions keep the time flag for good, as they ask for transforms at the evaluation's
// time, whereas ch and chs rewrite theirs on each call.
const uint32_t OBJ = EXPR_FLAG_NODE | EXPR_FLAG_TIME;
const int FL = EXPR_TYPE_FLOAT, ST = EXPR_TYPE_STRING, VE = EXPR_TYPE_VECTOR,
          MA = EXPR_TYPE_MATRIX;

// The columns are flags, name, argument count, result type, argument types and function. The array
// is not const because ch and chs write to the flags of their entry. The entry with the null name
// closes the list and has to stay last.
EXPR_Function theFunctions[] = {
    {B, "chgroup", 1, ST, S, fnChgroup},
    {B, "lock", 1, FL, F, fnLock},
    {B, "oppwd", 0, ST, nullptr, fnOppwd},
    {B, "oppwf", 0, ST, nullptr, fnOppwd},
    {0, "print", 2, FL, SF, fnPrint},
    {T, "ch", 1, FL, S, fnCh},
    {T, "chs", 1, ST, S, fnChs},
    {0, "chf", 2, FL, SF, fnChf},
    {0, "cht", 2, FL, SF, fnCht},
    {0, "modblend", 4, FL, F, fnModblend},
    {0, "opname", 1, ST, S, fnOpname},
    {0, "opfullpath", 1, ST, S, fnOpfullpath},
    {0, "opdigits", 1, FL, S, fnOpdigits},
    {0, "optype", 1, ST, S, fnOptype},
    {0, "oppinput", 2, ST, SF, fnOpinput},
    {0, "opinput", 2, ST, SF, fnOpinput},
    {0, "opoutput", 2, ST, SF, fnOpoutput},
    {0, "opninputs", 1, FL, S, fnOpninputs},
    {0, "opnoutputs", 1, FL, S, fnOpnoutputs},
    {0, "opselect", 1, ST, S, fnOpselect},
    {0, "opflag", 2, ST, S, fnOpflag},
    {OBJ, "origin", 3, FL, S, fnOrigin},
    {OBJ, "vorigin", 2, VE, S, fnVorigin},
    {OBJ, "vtorigin", 2, VE, S, fnVtorigin},
    {OBJ, "vrorigin", 2, VE, S, fnVrorigin},
    {OBJ, "originoffset", 5, FL, SVSVS, fnOriginoffset},
    {OBJ, "boneangle", 2, FL, S, fnBoneangle},
    {T, "optransform", 1, MA, S, fnOptransform},
    {0, nullptr, 0, 0, nullptr, nullptr}};

} // namespace

void *OPnewNodeLookupCache() { return new NodeRefCache; }
void OPdeleteNodeLookupCache(void *p) { delete static_cast<NodeRefCache *>(p); }
// Made with new[], so it must be released by OPdeleteNodeLookupCachePair and not by the single
// cache's function: mixing delete and delete[] is undefined.
void *OPnewNodeLookupCachePair() { return new NodeRefCache[2]; }
void OPdeleteNodeLookupCachePair(void *p) { delete[] static_cast<NodeRefCache *>(p); }

// The slot is 0 for a single cache and 0 or 1 for a pair; it is not checked against the kind of
// cache. Unlike findNodeCached this records no dependency, so a caller that needs one calls
// OPaddNameDependencies itself.
OP_Node *OPfindNodeLookup(void *cache, int slot, const char *path, OP_Node *from)
{
    if (!path || !from)
        return nullptr;
    return cache ? (static_cast<NodeRefCache *>(cache) + slot)->resolve(path, from)
                 : from->findNode(path, nullptr);
}

// Only the pointer is kept, so the provider has to outlive its use here. Passing null goes back to
// the identity provider.
void OPsetTransformProvider(const OP_TransformProvider *provider)
{
    theProvider = provider ? provider : &theIdentity;
}

const OP_TransformProvider &OPgetTransformProvider() { return *theProvider; }

// Compares the address and not the behaviour: another provider that happens to return unit
// matrices does not count as the identity.
bool OPtransformProviderIsIdentity() { return theProvider == &theIdentity; }

OP_Node *OPgetExpressionNode(const EXPR_Context &ctx)
{
    return expressionNode(ctx);
}

void OPaddNameDependencies(OP_Node *dependent, OP_Node *node)
{
    if (!dependent)
        return;
    // A path depends on the name of each node along it, so the ancestors are recorded as well as
    // the node. For /obj/geo1/box these are box, geo1 and obj; the root, which has no parent, ends
    // the walk and is left out.
    for (OP_Node *n = node; n && n->getParent(); n = n->getParent())
        dependent->addExtraInput(n, OP_DEP_NAME);
}

OP_Context OPexpressionCookRequest(const EXPR_Context &ctx, float t)
{
    OP_Context request(t);
    request.inheritCaller(ctx);
    const OP_Node *n = expressionNode(ctx);
    // While the expression's node is cooking, the request takes over the global time of that cook,
    // although t may be another time. Otherwise the request keeps the global time it already has.
    if (const OP_Context *cook = n ? n->getCookContext() : nullptr)
        request.setGlobalTime(cook->globalTime());
    return request;
}

OP_Node *OPgetExpressionNode()
{
    // A caller without an evaluation of its own works relative to what the
    // manager evaluates now.
    CH_Manager *m = manager();
    // The collection is null when nothing is being evaluated; expressionNode then falls back to
    // the current network, or to the root node when there is no root network.
    CH_Collection *c = m ? m->getEvalCollection() : nullptr;
    return expressionNode(
        CH_EvalContext(m ? m->getEvaluateTime() : 0.0f, m, c));
}

// The kind of cache set for each name must match what its function casts to: ChannelRefCache for
// the ch functions, one NodeRefCache for those with one path, and an array of two for those that
// relate two objects. A new function that uses callCache needs its name in the right list here.
void OPinitExpressionFunctions()
{
    EXPRaddFunctions(theFunctions);
    for (const char *name : {"ch", "chs", "chf", "cht"})
        EXPRsetFunctionCache(name, newChannelRef, freeChannelRef);
    for (const char *name :
         {"opname", "opfullpath", "optype", "opselect", "opflag", "oppinput",
          "opinput", "opoutput", "opninputs", "opnoutputs", "optransform",
          "opdigits"})
        EXPRsetFunctionCache(name, OPnewNodeLookupCache, OPdeleteNodeLookupCache);
    for (const char *name : {"origin", "boneangle", "vorigin", "vrorigin",
                             "vtorigin", "originoffset"})
        EXPRsetFunctionCache(name, OPnewNodeLookupCachePair, OPdeleteNodeLookupCachePair);
}
