/*
 * Gives each component of a float vector its value from one of three sources: an override answered
 * by an export hook, a channel of the owning collection, or a plain stored number. Evaluation runs
 * through evalComponent, which keeps the latest value and time, and the setters and key functions
 * then work on these. An edit that a channel does not take stays pending until the time changes or
 * a key is set. The slots that point at channels are mirrored in a process-wide registry, so
 * deleting a channel clears its holders first. Loading binds slots by name in the owner and
 * restores the pending marks last.
 */
#include "prm/PRM_Animated.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <unordered_map>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_EvalLock.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "util/UT_NumberString.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_ValueLoad.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"
#include "util/UT_Rand.h"
#include "util/UT_String.h"

namespace {

// While this is null, overrides are passed over: evaluation goes on to the channel or the stored
// number, and the setters write here instead of offering the value to the hook.
PRM_ExportHook theExportHook = nullptr;

const char *const theLoadLabel = "Animated Parameter Load";
// Times closer than this count as the same moment. It decides whether a pending edit survives an
// evaluation and whether setKey may use the value held. FLT_MAX in myLastTime differs from
// ordinary times by far more, so it stands for "not evaluated yet".
const float theTimeEpsilon = 0.00001f;

// The copy comes from malloc and must be released with std::free, as the override's destructor and
// setOverride do. Null gives null, and the n + 1 bytes include the terminator.
char *
copyText(const char *s)
{
    if (!s)
        return nullptr;
    size_t n = std::strlen(s);
    char *c = (char *)std::malloc(n + 1);
    if (c)
        std::memcpy(c, s, n + 1);
    return c;
}

} // namespace

void
PRMsetExportHook(PRM_ExportHook hook)
{
    theExportHook = hook;
}

PRM_ExportHook
PRMgetExportHook()
{
    return theExportHook;
}

// An index of -1 means that the component has no override. A status of -1 means that the hook has
// not yet told whether the value depends on time. Components start active, that is, not suspended.
PRM_AnimatedOverride::PRM_AnimatedOverride(int n)
    : index(n, -1), status(n, -1), label(n, nullptr), active(n, 1), count(n)
{
}

// Copies the entries both sizes share and leaves the rest at "no override": from 2 components to
// 3, the third keeps index -1. Labels are duplicated because each object frees its own.
PRM_AnimatedOverride::PRM_AnimatedOverride(const PRM_AnimatedOverride &src,
                                           int n)
    : index(n, -1), status(n, -1), label(n, nullptr), active(n, 1), count(n)
{
    int m = std::min(n, src.count);
    for (int i = 0; i < m; ++i) {
        index[i] = src.index[i];
        status[i] = src.status[i];
        active[i] = src.active[i];
        label[i] = copyText(src.label[i]);
    }
}

PRM_AnimatedOverride::~PRM_AnimatedOverride()
{
    for (char *l : label)
        std::free(l);
}

// ---------------------------------------------------------------------

// The holders of each channel: one entry per slot that holds it, so that
// deleting a channel clears exactly the slots that point at it without
// visiting every value of the program.
std::unordered_map<CH_Channel *, std::vector<PRM_Animated *>> &
PRM_Animated::holders()
{
    // Never freed: values may outlive static destruction order.
    static auto *table =
        new std::unordered_map<CH_Channel *, std::vector<PRM_Animated *>>;
    return *table;
}

// Changes a slot and the registry together. Writing myChannels directly would leave an entry for a
// channel no longer held, or a held channel that forgetChannel cannot find. Setting the channel
// already there does nothing, so no second entry arises for one slot.
void
PRM_Animated::setSlot(int i, CH_Channel *channel)
{
    CH_Channel *old = myChannels[i];
    if (old == channel)
        return;
    auto &table = holders();
    if (old) {
        auto it = table.find(old);
        if (it != table.end()) {
            std::vector<PRM_Animated *> &list = it->second;
            // Stops at the first match: a value that holds the channel in two slots has two
            // entries and must lose just one. The order of the list carries no meaning, so the
            // last entry can fill the gap.
            for (size_t k = 0; k < list.size(); ++k)
                if (list[k] == this) {
                    list[k] = list.back();
                    list.pop_back();
                    break;
                }
            // A channel without holders leaves no key behind, so the table does not grow with the
            // addresses of channels long deleted.
            if (list.empty())
                table.erase(it);
        }
    }
    myChannels[i] = channel;
    if (channel)
        table[channel].push_back(this);
}

void
PRM_Animated::releaseSlots()
{
    for (int i = 0; i < (int)myChannels.size(); ++i)
        setSlot(i, nullptr);
}

// Must run before the channel is deleted, as deleteOwnerChannel does. The components affected keep
// their last value in myValues and from then on evaluate to it as a plain number.
void
PRM_Animated::forgetChannel(CH_Channel *channel)
{
    if (!channel)
        return;
    auto &table = holders();
    auto it = table.find(channel);
    if (it == table.end())
        return;
    // The list leaves the table first, so the slots can be cleared directly with nothing left to
    // unregister. A value listed twice is visited twice, and the second visit finds no matching
    // slot.
    std::vector<PRM_Animated *> list = std::move(it->second);
    table.erase(it);
    for (PRM_Animated *v : list) {
        for (size_t i = 0; i < v->myChannels.size(); ++i) {
            if (v->myChannels[i] == channel) {
                v->myChannels[i] = nullptr;
                v->setPending((int)i, false);
            }
        }
    }
}

// With an owner, construction ends in revertToDefaults, which deletes channels the owner already
// has under this value's tokens. Code that wants to keep such channels must not build a fresh
// value over them.
PRM_Animated::PRM_Animated(PRM_Template *tmpl, CH_Collection *owner)
    : PRM_Value(tmpl, owner), myLastTime(FLT_MAX), myOverride(nullptr),
      myPendingCount(0)
{
    int n = getVectorSize();
    // The saved pending mask has one bit per component; components past it
    // are still kept (each has its own pending byte here), but the saved
    // form cannot carry their state.
    if (n > PRM_ANIMATED_MAX_SAVED_PENDING)
        UTprintError("Programming error:  Animated parameter cannot have a "
                     "vector size larger than %d\r\nCore dump imminent\r\n",
                     PRM_ANIMATED_MAX_SAVED_PENDING);
    myValues.assign(n, 0.0f);
    // The slots must be null before revertToDefaults runs, since setSlot reads the old pointer to
    // unregister it.
    myChannels.assign(n, nullptr);
    myPending.assign(n, 0);
    revertToDefaults();
}

// Copies numbers, pending marks and the last time, but neither the override nor the channel
// pointers. Slots are bound by token to channels of the new owner, and stay null where it has none
// or where there is no owner.
PRM_Animated::PRM_Animated(const PRM_Animated &src, CH_Collection *owner)
    : PRM_Value(src, owner), myLastTime(src.myLastTime),
      myValues(src.myValues), myOverride(nullptr), myPending(src.myPending),
      myPendingCount(src.myPendingCount)
{
    int n = getVectorSize();
    myChannels.assign(n, nullptr);
    for (int i = 0; i < n; ++i)
        setSlot(i, findOwnerChannel(i));
}

// A value with an owner takes its channels along when it dies. copyValue clears the source's owner
// for this reason, so that destroying the source leaves the channels it handed over alone.
PRM_Animated::~PRM_Animated()
{
    delete myOverride;
    if (myOwner) {
        for (int i = 0; i < getVectorSize(); ++i)
            deleteOwnerChannel(i);
        clearPending();
        myLastTime = FLT_MAX;
    }
    // Needed without an owner too, because slots may still be registered; the registry would
    // otherwise keep a pointer to this destroyed value.
    releaseSlots();
}

void
PRM_Animated::tokenOf(int i, UT_String &out) const
{
    out = "";
    if (myTemplate)
        myTemplate->getComponentToken(out, i);
}

CH_Channel *
PRM_Animated::findOwnerChannel(int i) const
{
    if (!myOwner)
        return nullptr;
    UT_String token;
    tokenOf(i, token);
    return token.buffer() ? myOwner->getChannel(token.buffer()) : nullptr;
}

// Finds the channel by the component's token and not through the slot, so it also deletes one that
// slot i does not hold. The slot may hold a differently named channel, which is why callers clear
// it themselves afterwards.
void
PRM_Animated::deleteOwnerChannel(int i)
{
    if (!myOwner)
        return;
    UT_String token;
    tokenOf(i, token);
    CH_Channel *ch = token.buffer() ? myOwner->getChannel(token.buffer())
                                    : nullptr;
    if (!ch)
        return;
    // Other components and other values may hold the channel too.
    forgetChannel(ch);
    myOwner->deleteChannel(ch);
}

// Packs the marks into bits, component i at bit i: components 0 and 2 pending give 1 | 4 = 5.
unsigned
PRM_Animated::getPendingMask() const
{
    unsigned mask = 0;
    for (int i = 0; i < (int)myPending.size() && i < PRM_ANIMATED_MAX_SAVED_PENDING; ++i)
        if (myPending[i])
            mask |= 1u << i;
    return mask;
}

// The inverse of getPendingMask: 5 marks components 0 and 2 and clears the others. Bits beyond the
// vector size are ignored.
void
PRM_Animated::setPendingMask(unsigned mask)
{
    clearPending();
    for (int i = 0; i < (int)myPending.size() && i < PRM_ANIMATED_MAX_SAVED_PENDING; ++i)
        if (mask & (1u << i))
            setPending(i, true);
}

void
PRM_Animated::clearPending()
{
    if (!myPendingCount)
        return;
    for (unsigned char &p : myPending)
        p = 0;
    myPendingCount = 0;
}

// Keeps myPendingCount equal to the number of set bytes, which is why a request that changes
// nothing returns early. evalComponent and isTimeDependent test the count instead of scanning the
// bytes.
void
PRM_Animated::setPending(int i, bool on)
{
    if (i < 0 || i >= (int)myPending.size() || (bool)myPending[i] == on)
        return;
    myPending[i] = on ? 1 : 0;
    myPendingCount += on ? 1 : -1;
}

// Returns the number of components copied, or 0 when the source is of another type. With a smaller
// source, the components past its size keep their values.
int
PRM_Animated::copyValue(const PRM_Value &src)
{
    const PRM_Animated *a = dynamic_cast<const PRM_Animated *>(&src);
    if (!a)
        return 0;
    int n = std::min(getVectorSize(), a->getVectorSize());
    // An override already present here is kept; the source's is copied only where there is none.
    if (a->myOverride && !myOverride)
        myOverride = new PRM_AnimatedOverride(*a->myOverride, getVectorSize());
    clearPending();
    for (int i = 0; i < n; ++i)
        setPending(i, a->myPending[i] != 0);
    for (int i = 0; i < n; ++i)
        myValues[i] = a->myValues[i];
    // Under one owner both values name the same collection's channels, so the slots are taken over
    // as pointers. With different owners only numbers and marks are copied, and the slots here
    // stay as they were.
    if (myOwner == a->myOwner) {
        // The channels move over: the source must no longer delete them.
        PRM_Animated *from = const_cast<PRM_Animated *>(a);
        for (int i = 0; i < n; ++i)
            setSlot(i, from->myChannels[i]);
        from->myOwner = nullptr;
    }
    return n;
}

PRM_Value *
PRM_Animated::clone(CH_Collection *owner) const
{
    return new PRM_Animated(*this, owner);
}

// The old channels go first because addChannel does nothing for a filled slot. The number is set
// before the channel is added because addChannel writes myValues[i] into the new channel.
void
PRM_Animated::revertToDefaults()
{
    clearPending();
    removeAllChannels();
    for (int i = 0; i < getVectorSize(); ++i) {
        const PRM_Default *d = myTemplate ? myTemplate->getDefault(i) : nullptr;
        myValues[i] = d ? d->getFloat() : 0.0f;
        if (d && d->getString() && myOwner)
            addChannel(i, nullptr);
    }
}

void
PRM_Animated::revertToDefault(int i)
{
    if (i < 0 || i >= getVectorSize())
        return;
    clearPending();
    if (myOwner) {
        deleteOwnerChannel(i);
        setSlot(i, nullptr);
        myLastTime = FLT_MAX;
    }
    const PRM_Default *d = myTemplate ? myTemplate->getDefault(i) : nullptr;
    myValues[i] = d ? d->getFloat() : 0.0f;
    if (d && d->getString())
        addChannel(i, nullptr);
}

// Compares the numbers held, exactly and without evaluating. A component driven by a channel
// therefore counts as default while its last evaluated value equals the default number.
int
PRM_Animated::isDefault() const
{
    for (int i = 0; i < getVectorSize(); ++i) {
        const PRM_Default *d = myTemplate ? myTemplate->getDefault(i) : nullptr;
        if (myValues[i] != (d ? d->getFloat() : 0.0f))
            return 0;
    }
    return 1;
}

// Tries the override first, then the channel, then the stored number. The result is neither
// clamped nor rounded; evalFloat and evalFloats do that. With a list, it also records there what
// the value depends on.
float
PRM_Animated::evalComponent(PRM_ParmList *list, const EXPR_Context &ctx,
                            int i)
{
    const float time = ctx.time;
    // The last value and time kept here, and the channel's state, are
    // shared with evaluations on other threads.
    CH_EvalTurn turn;
    if (myOverride && myOverride->index[i] >= 0 && myOverride->active[i] &&
        theExportHook) {
        int status = -1;
        int enabled = 0;
        // The hook is asked for the time dependence only until it has answered; the answer is kept
        // until setOverride resets it.
        bool ask = myOverride->status[i] < 0;
        float v = theExportHook(myOverride->index[i], time,
                                ask ? &status : nullptr, &enabled, nullptr);
        if (ask && status >= 0)
            myOverride->status[i] = (signed char)status;
        if (list) {
            // A status still at -1 counts as time dependent, so an unanswered question leads to
            // evaluating too often rather than keeping an old value.
            if (myOverride->status[i] != 0)
                PRMmarkList(list, PRM_LIST_TIME_DEPENDENT);
            PRMmarkList(list, PRM_LIST_NODE_DEPENDENT);
        }
        // When the hook reports the override as not enabled, its value is dropped and the
        // component is evaluated as if it had none.
        if (enabled)
            return v;
    }
    // A pending edit vanishes once the time changes, so the value depends on time even if its
    // channel does not. The mark must be read before the next step may clear it.
    if (list && myPending[i])
        PRMmarkList(list, PRM_LIST_TIME_DEPENDENT);
    // The comparison needs the previous time, so it precedes the assignment of myLastTime. An edit
    // made at 1.0 survives another evaluation at 1.0 (difference 0), but one at 1.04 clears the
    // pending marks of the whole vector.
    if (myPendingCount && std::fabs(myLastTime - time) >= theTimeEpsilon)
        clearPending();
    myLastTime = time;
    CH_Channel *ch = myChannels[i];
    if (ch && myOwner) {
        float v = myOwner->evalChannel(ch, time, ctx);
        // The channel is evaluated even under a pending edit, but its result must not overwrite
        // the edited number, which is what the caller gets.
        if (!myPending[i])
            myValues[i] = v;
        if (list) {
            if (ch->isTimeDependent())
                PRMmarkList(list, PRM_LIST_TIME_DEPENDENT);
            if (ch->isNodeDependentAt(time))
                PRMmarkList(list, PRM_LIST_NODE_DEPENDENT);
        }
    }
    return myValues[i];
}

// Clamps to the restricted ends of the range, then turns anything within 0.00001 of zero into
// exactly 0. With a minimum of 0 and a maximum of 10, 12 gives 10 and -3 gives 0; 0.000004 also
// gives 0.
float
PRM_Animated::finishValue(float v) const
{
    const PRM_Range *range = myTemplate ? myTemplate->getRangePtr() : nullptr;
    if (range) {
        if (range->isMinRestricted() && (float)range->getMin() > v)
            v = (float)range->getMin();
        if (range->isMaxRestricted() && (float)range->getMax() < v)
            v = (float)range->getMax();
    }
    if (v >= -0.00001f && v <= 0.00001f)
        v = 0.0f;
    return v;
}

void
PRM_Animated::evalFloat(PRM_ParmList *list, const EXPR_Context &ctx,
                        float &out, int component)
{
    out = finishValue(evalComponent(list, ctx, component));
}

// Returns the expression program behind the component at time t, or null when there is no single
// program to point to. The channel is filled in only along with a program. Overridden and pending
// components are refused because their value does not come from the channel.
EXPR_Expression *
PRM_Animated::directExpression(int component, float t, CH_Channel *&channel) const
{
    channel = nullptr;
    if (component < 0 || component >= getVectorSize() || hasActiveOverride(component) ||
        isPending(component))
        return nullptr;
    CH_Channel *ch = getChannel(component);
    if (!ch || !getOwner() || !getOwner()->getManager() || ch->getCollection() != getOwner() ||
        ch->isEvaluatingArray() || !ch->getFirstSegment())
        return nullptr;
    // The segment CH_Channel::evaluate reaches at t.
    const float length = ch->getLength();
    // Segments are looked up by time counted from the channel's start. A time exactly at the end
    // is not "past" it, so it goes to findSegment without any extension.
    float local = t - ch->getStart();
    CH_Segment *segment = nullptr;
    if (local < 0.0f) {
        switch (ch->getLeftType()) {
        case CH_EXTEND_DEFAULT:
        case CH_EXTEND_SLOPE:
            return nullptr;
        case CH_EXTEND_HOLD:
            local = 0.0f;
            break;
        case CH_EXTEND_CYCLE:
            // Wraps into the channel. With start 1 and length 4, t = 0 gives local -1; fmod keeps
            // the sign, so adding the length makes it 3. A zero length is caught first, since fmod
            // by zero yields no number.
            local = length > 0.0f ? (float)std::fmod(local, length) : 0.0f;
            if (local < 0.0f)
                local += length;
            break;
        case CH_EXTEND_EXTEND:
            // Here local stays outside the channel and the end segment is chosen outright, so
            // findSegment is not asked about a time beyond the ends.
            segment = ch->getFirstSegment();
            break;
        default:
            break;
        }
    } else if (local > length) {
        switch (ch->getRightType()) {
        case CH_EXTEND_DEFAULT:
        case CH_EXTEND_SLOPE:
            return nullptr;
        case CH_EXTEND_HOLD:
            local = length;
            break;
        case CH_EXTEND_CYCLE:
            local = length > 0.0f ? (float)std::fmod(local, length) : 0.0f;
            break;
        case CH_EXTEND_EXTEND:
            segment = ch->getLastSegment();
            break;
        default:
            break;
        }
    }
    if (!segment)
        segment = ch->findSegment(local);
    CH_Expression *expression =
        segment && segment->isExpression() ? segment->getExpression() : nullptr;
    EXPR_Expression *program = expression ? expression->getExpression() : nullptr;
    if (program)
        channel = ch;
    return program;
}

// Rounds the value after clamping, so the integer is taken from the restricted number.
void
PRM_Animated::evalInt(PRM_ParmList *list, const EXPR_Context &ctx, int &out,
                      int component)
{
    float v = 0.0f;
    evalFloat(list, ctx, v, component);
    out = PRMroundToInt(v);
}

// "%g" keeps six significant digits: 0.1234567 becomes "0.123457" and 1234567 becomes
// "1.23457e+06". Reading the text back may thus not give the same float.
void
PRM_Animated::evalString(PRM_ParmList *list, const EXPR_Context &ctx,
                         UT_String &out, int component, int)
{
    float v = 0.0f;
    evalFloat(list, ctx, v, component);
    char text[64];
    std::snprintf(text, sizeof(text), "%g", (double)v);
    out.clear();
    out.assign(text);
}

// Works from the last component to the first, and out must have room for the whole vector. Each
// number gets the clamping and zero snapping that evalFloat applies.
void
PRM_Animated::evalFloats(PRM_ParmList *list, const EXPR_Context &ctx,
                         float *out)
{
    const PRM_Range *range = myTemplate ? myTemplate->getRangePtr() : nullptr;
    for (int i = getVectorSize() - 1; i >= 0; --i) {
        float v = evalComponent(list, ctx, i);
        if (range) {
            if (range->isMinRestricted() && (float)range->getMin() > v)
                v = (float)range->getMin();
            else if (range->isMaxRestricted() && (float)range->getMax() < v)
                v = (float)range->getMax();
        }
        if (v >= -0.00001f && v <= 0.00001f)
            v = 0.0f;
        out[i] = v;
    }
}

void
PRM_Animated::getExpression(float time, UT_String &out, int i)
{
    if (myOverride && myOverride->label[i]) {
        out = "Override";
        return;
    }
    CH_Channel *ch = myChannels[i];
    if (ch) {
        // Evaluated for its effects: it brings the stored value and time up to date and drops
        // pending edits made at another time. The text itself comes from the segment at that time.
        evalComponent(nullptr, EXPR_Context(time), i);
        CH_Segment *seg = ch->findSegment(time - ch->getStart());
        const char *text = seg ? seg->getExpressionText() : nullptr;
        out.clear();
        out.assign(text ? text : "");
        return;
    }
    evalString(nullptr, time, out, i, 0);
}

// Without a channel the number is simply stored. With one, the channel is asked to take it at this
// time, and a refusal leaves the number here as a pending edit. A keyMode of 1 then asks for a
// key, and a higher one forces it.
void
PRM_Animated::setFloat(float time, float value, int makeConstant, int i,
                       int keyMode)
{
    if (myOverride && myOverride->index[i] >= 0 && theExportHook) {
        float v = value;
        // A nonzero answer means that the hook has dealt with the value, so nothing is changed
        // here.
        if (theExportHook(myOverride->index[i], time, nullptr, nullptr, &v) != 0)
            return;
    }
    // Refreshes myValues[i] for this time first; the comparison below would otherwise be against a
    // value from another time and could skip a needed change.
    evalComponent(nullptr, EXPR_Context(time), i);
    CH_Channel *ch = myChannels[i];
    if (!ch) {
        myValues[i] = value;
        return;
    }
    CH_Segment *seg = ch->findSegment(time - ch->getStart());
    bool locked = false;
    if (makeConstant) {
        if (seg)
            seg->setExpression("constant()");
        setPending(i, false);
    } else if (seg && seg->getExpressionText() &&
               !std::strncmp(seg->getExpressionText(), "lock", 4)) {
        locked = true;
    }
    if (myValues[i] == value || locked)
        return;
    // A negative result means that the channel did not take the value. It then lives only in
    // myValues, under a pending mark, until a key is set or the time moves on.
    if (ch->setValue(value, time) >= 0)
        setPending(i, false);
    else
        setPending(i, true);
    myValues[i] = value;
    if (keyMode)
        setKey(time, keyMode > 1, i, nullptr, nullptr);
}

void
PRM_Animated::setInt(float time, int value, int flag, int i, int keyMode)
{
    setFloat(time, (float)value, flag, i, keyMode);
}

void
PRM_Animated::setString(float time, const UT_String &value, int flag, int i,
                        int keyMode)
{
    const char *text = value.buffer();
    if (myOverride && myOverride->index[i] >= 0 && theExportHook) {
        float v = text ? (float)std::atof(text) : 0.0f;
        if (theExportHook(myOverride->index[i], time, nullptr, nullptr, &v) != 0)
            return;
    }
    // Text that is not a number becomes the expression of the segment at this time, with a channel
    // made if the slot is empty. Without an owner no channel can be made, and the text has no
    // effect. Null counts as an empty expression.
    if (!text || !UTisFloatString(text)) {
        if (!myChannels[i])
            addChannel(i, nullptr);
        if (CH_Channel *ch = myChannels[i]) {
            if (CH_Segment *seg = ch->findSegment(time - ch->getStart()))
                seg->setExpression(text ? text : "");
            setPending(i, false);
            if (myOwner)
                myValues[i] = myOwner->evalChannel(ch, time);
        }
    } else {
        setFloat(time, (float)std::atof(text), flag, i, keyMode);
    }
    evalComponent(nullptr, EXPR_Context(time), i);
}

void
PRM_Animated::setInts(float time, const int *values, int flag, int keyMode)
{
    for (int i = getVectorSize() - 1; i >= 0; --i)
        setInt(time, values[i], flag, i, keyMode);
}

void
PRM_Animated::setFloats(float time, const float *values, int flag,
                        int keyMode)
{
    for (int i = getVectorSize() - 1; i >= 0; --i)
        setFloat(time, values[i], flag, i, keyMode);
}

CH_Channel *
PRM_Animated::getChannel(int i) const
{
    return (i >= 0 && i < getVectorSize()) ? myChannels[i] : nullptr;
}

// Binds slots by token again. A slot whose channel the owner lacks is not cleared, unlike in
// attachChannels; if the component's default has an expression and the slot is empty, a channel is
// created.
void
PRM_Animated::reattachChannels()
{
    const bool defaults = myTemplate && myTemplate->getDefaults();
    for (int i = 0; i < getVectorSize(); ++i) {
        CH_Channel *ch = findOwnerChannel(i);
        if (ch) {
            setSlot(i, ch);
            continue;
        }
        if (!defaults)
            continue;
        const PRM_Default *d = myTemplate->getDefault(i);
        if (d && d->getString())
            addChannel(i, nullptr);
    }
}

// Returns the closest key before or after time over one component, or over the whole vector when
// component is negative. The time itself comes back when nothing is found or the component is out
// of range.
float
PRM_Animated::findKeyTime(float time, int component, bool next) const
{
    float tol = (myOwner && myOwner->getManager())
                    ? myOwner->getManager()->getTimeTolerance()
                    : 0.00001f;
    int first = component < 0 ? getVectorSize() - 1 : component;
    int last = component < 0 ? 0 : component;
    if (component >= getVectorSize())
        return time;
    float best = time, fallback = time;
    for (int i = first; i >= last; --i) {
        CH_Channel *ch = myChannels[i];
        if (!ch)
            continue;
        float k = ch->findNearestKey(time, next ? 1 : -1);
        // While best still equals time nothing has been found, so the first key in the right
        // direction is taken and later ones must be nearer. Searching forward from 1 with keys at
        // 3 and then 2 gives 3, then 2.
        if ((next ? k > time : k < time) &&
            (std::fabs(best - time) < tol || (next ? k < best : k > best)))
            best = k;
        // Without a key that way: the earliest channel start (latest end).
        float edge = next ? ch->getStart() : ch->getStart() + ch->getLength();
        if (edge != time &&
            (std::fabs(fallback - time) < tol || (next ? edge < fallback : edge > fallback)))
            fallback = edge;
    }
    return best != time ? best : fallback;
}

float
PRM_Animated::findNextKeyTime(float time, int component) const
{
    return findKeyTime(time, component, true);
}

float
PRM_Animated::findPrevKeyTime(float time, int component) const
{
    return findKeyTime(time, component, false);
}

void
PRM_Animated::attachChannels()
{
    if (!myOwner)
        return;
    for (int i = 0; i < getVectorSize(); ++i) {
        setSlot(i, findOwnerChannel(i));
        if (myChannels[i])
            myChannels[i]->setFlag(CH_CHANNEL_UNBOUND, 0);
    }
}

// Returns 1 when the name is one of this value's tokens, even if the owner has no such channel and
// the slot ends up null.
int
PRM_Animated::attachChannel(const char *name)
{
    if (!myOwner || !name)
        return 0;
    UT_String token;
    for (int i = 0; i < getVectorSize(); ++i) {
        tokenOf(i, token);
        if (token.buffer() && !std::strcmp(token.buffer(), name)) {
            setSlot(i, myOwner->getChannel(name));
            return 1;
        }
    }
    return 0;
}

// Does nothing for a filled slot, so callers that want a new channel clear the slot first. If the
// owner already has a channel under the token, it is adopted as it stands and the expression is
// not used.
void
PRM_Animated::addChannel(int i, const char *expression)
{
    if (!myOwner || i < 0 || i >= getVectorSize() || myChannels[i])
        return;
    UT_String token;
    tokenOf(i, token);
    if (!token.buffer())
        return;
    if (CH_Channel *existing = myOwner->getChannel(token.buffer())) {
        setSlot(i, existing);
    } else {
        CH_Channel *ch = myOwner->addChannel(token.buffer());
        if (!ch)
            return;
        setSlot(i, ch);
        ch->setDefaultValue(myValues[i]);
        const char *expr = expression;
        bool untrustedDefault = false;
        // The text is chosen in order: the caller's expression, the default's string, then the
        // general default expression. Only text taken from the template's defaults can get the
        // untrusted mark.
        if (!expr) {
            const PRM_Default *d = myTemplate ? myTemplate->getDefault(i)
                                              : nullptr;
            if (d && d->getString()) {
                expr = d->getString();
                untrustedDefault = myTemplate->hasUntrustedDefaults() != 0;
            }
        }
        if (!expr)
            expr = CHgetDefaultSegmentExpression();
        CH_Manager *mgr = myOwner->getManager();
        float start = mgr ? mgr->getGlobalStart() : 0.0f;
        float end = mgr ? mgr->getGlobalEnd() : 0.0f;
        ch->setStart(start, 1);
        // One segment covers the manager's global range: 0 to 10 gives a length of 10, and without
        // a manager the length is 0. The untrusted mark is set before the segment joins the
        // channel and values are written.
        CH_Segment *segment = new CH_Segment(expr, ch, end - start);
        if (untrustedDefault && segment->getExpression())
            segment->getExpression()->markUntrusted();
        ch->appendSegment(segment);
        ch->setValue(myValues[i], start);
        ch->setValue(myValues[i], end);
        ch->setScopeFlags(ch->getScopeFlags() & ~ch->getScopeMask());
    }
    myOwner->setChannelsScope(0, 1);
    setPending(i, false);
}

// Returns 1 once the name matches a token, whether or not addChannel could make a channel. The
// slot is cleared first because addChannel leaves filled slots alone.
int
PRM_Animated::createChannel(const char *name, const char *expression)
{
    if (!myOwner || !name)
        return 0;
    UT_String token;
    for (int i = 0; i < getVectorSize(); ++i) {
        tokenOf(i, token);
        if (token.buffer() && !std::strcmp(token.buffer(), name)) {
            setSlot(i, nullptr);
            addChannel(i, expression);
            return 1;
        }
    }
    return 0;
}

// The last evaluated number stays in myValues and becomes the component's plain value.
void
PRM_Animated::removeChannel(int i)
{
    if (!myOwner || i < 0 || i >= getVectorSize())
        return;
    deleteOwnerChannel(i);
    setSlot(i, nullptr);
    setPending(i, false);
}

int
PRM_Animated::getChannelCount() const
{
    int n = 0;
    for (CH_Channel *ch : myChannels)
        if (ch)
            ++n;
    return n;
}

void
PRM_Animated::setChannelScope(int on)
{
    if (!on) {
        for (CH_Channel *ch : myChannels)
            if (ch)
                ch->setScopeFlags(ch->getScopeFlags() & ~ch->getScopeMask());
        return;
    }
    if (!myOwner)
        return;
    // The network's scope is reset before this value's bits are set, so that the reset cannot take
    // them away again. Switching off touches just the channels held here.
    if (CH_Collection *net = myOwner->getParentNetworkCollection()) {
        net->setChannelsScope(0, 1);
        net->setScope(0, 1);
    }
    for (CH_Channel *ch : myChannels)
        if (ch)
            ch->setScopeFlags(ch->getScopeFlags() | ch->getScopeMask());
    myOwner->setScope(1, 1);
}

void
PRM_Animated::removeAllChannels()
{
    if (myOwner) {
        for (int i = 0; i < getVectorSize(); ++i) {
            deleteOwnerChannel(i);
            setSlot(i, nullptr);
        }
    }
    clearPending();
    myLastTime = FLT_MAX;
}

// Decides without evaluating. An active override hides the channel: status 0 means steady, while 1
// or the unanswered -1 counts as time dependent. A pending edit counts too, since it lasts only
// until the time changes.
int
PRM_Animated::isTimeDependent() const
{
    if (myPendingCount)
        return 1;
    for (int i = getVectorSize() - 1; i >= 0; --i) {
        if (myOverride && myOverride->index[i] >= 0 && myOverride->active[i]) {
            if (myOverride->status[i] != 0)
                return 1;
            continue;
        }
        if (myChannels[i] && myChannels[i]->isTimeDependent())
            return 1;
    }
    return 0;
}

// An active override counts as depending on nodes, matching the mark that evalComponent puts on
// the list.
int
PRM_Animated::dependsOnNodesAt(float time) const
{
    for (int i = 0; i < getVectorSize(); ++i) {
        if (myOverride && myOverride->index[i] >= 0 && myOverride->active[i])
            return 1;
        if (myChannels[i] && myChannels[i]->isNodeDependentAt(time))
            return 1;
    }
    return 0;
}

int
PRM_Animated::isPending(int i) const
{
    return i >= 0 && i < getVectorSize() && myChannels[i] && myPending[i];
}

// Returns one of three separate bits, so that getKeyStates can join them: 1 when there is no
// channel or its value can be edited at this time, 4 for a pending edit made at this time, 2
// otherwise. Components in states 1 and 4 together give 5.
int
PRM_Animated::getKeyState(float time, int i)
{
    CH_Channel *ch = myChannels[i];
    if (!ch || ch->isValueEditableAt(time))
        return 1;
    if (!myPending[i])
        return 2;
    if (std::fabs(time - myLastTime) < theTimeEpsilon)
        return 4;
    return 2;
}

int
PRM_Animated::getKeyStates(float time)
{
    int states = 0;
    for (int i = 0; i < getVectorSize(); ++i)
        states |= getKeyState(time, i);
    return states;
}

namespace {

// The channel's path with as many collection levels as the pattern has
// "/": false when the collections run out first.
bool
channelPath(CH_Channel *ch, const char *pattern, UT_String &out)
{
    std::string path = ch->getName().buffer() ? ch->getName().buffer() : "";
    CH_Collection *c = ch->getCollection();
    for (const char *p = pattern; *p; ++p) {
        if (*p != '/')
            continue;
        if (!c)
            return false;
        const char *name = c->getParent() && c->getName().buffer()
                               ? c->getName().buffer()
                               : "";
        path = std::string(name) + "/" + path;
        c = c->getParent();
    }
    out.clear();
    out.assign(path.c_str());
    return true;
}

} // namespace

// Writes the held value as a key. Unless forced, it acts only on a pending edit made at this very
// time, so stepping through time does not scatter keys.
void
PRM_Animated::setKey(float time, int force, int i, const char *pattern,
                     UT_PtrArray *collect)
{
    // The held value belongs to another time. A forced key evaluates first so that it stores the
    // value of its own time; an unforced one is dropped.
    if (std::fabs(myLastTime - time) >= theTimeEpsilon) {
        if (!force)
            return;
        evalComponent(nullptr, EXPR_Context(time), i);
    }
    CH_Channel *ch = myChannels[i];
    if (!ch)
        return;
    if (!force && getKeyState(time, i) != 4)
        return;
    if (pattern) {
        UT_String path;
        if (!channelPath(ch, pattern, path) || !path.multiMatch(pattern, 1, ", "))
            return;
    }
    // With a collection array the channels that pass the tests are only gathered, and no key is
    // made.
    if (collect) {
        collect->append(ch);
        return;
    }
    if (ch->isKeyAt(time) && ch->setValue(myValues[i], time) == 0)
        return;
    // Both the end and the segment count are read before insertKey, which may change them. In a
    // channel from 0 to 4, a key at 6 sets the out value of the segment returned; a key at 2 sets
    // its in value. An empty channel gets both values in the first case.
    bool after = ch->getStart() + ch->getLength() < myLastTime;
    unsigned segments = ch->getNSegments();
    CH_Segment *seg = ch->insertKey(time);
    if (seg) {
        if (after) {
            seg->setOutValue(myValues[i], 1);
            if (segments == 0)
                seg->setInValue(myValues[i], 1);
        } else {
            seg->setInValue(myValues[i], 1);
        }
    }
    setPending(i, false);
}

void
PRM_Animated::setKeys(float time, int force, const char *pattern,
                      UT_PtrArray *collect)
{
    for (int i = 0; i < getVectorSize(); ++i)
        setKey(time, force, i, pattern, collect);
}

// Returns 1 when the index or the label changed. Even an unchanged call lifts a suspension and
// resets the status, so the hook is asked again about time dependence.
int
PRM_Animated::setOverride(int i, int index, const char *label)
{
    if (i < 0 || i >= getVectorSize())
        return 0;
    if (!myOverride)
        myOverride = new PRM_AnimatedOverride(getVectorSize());
    int changed = myOverride->index[i] != index;
    myOverride->index[i] = index;
    myOverride->status[i] = -1;
    myOverride->active[i] = 1;
    char *&stored = myOverride->label[i];
    if (label && stored && !std::strcmp(label, stored))
        return changed;
    if (!label && !stored)
        return changed;
    std::free(stored);
    stored = copyText(label);
    return 1;
}

// Returns 1 if the component was already suspended, and 0 if it was active or there is no
// override, so a caller can restore the earlier state.
int
PRM_Animated::suspendOverride(int i, int off)
{
    if (!myOverride || i < 0 || i >= getVectorSize())
        return 0;
    int was = myOverride->active[i];
    myOverride->active[i] = off ? 0 : 1;
    return was ? 0 : 1;
}

const char *
PRM_Animated::getOverrideLabel(int i) const
{
    if (!myOverride || i < 0 || i >= getVectorSize())
        return nullptr;
    return myOverride->label[i];
}

// A missing owner or an unknown name gives a warning, not an error. The slot is then null and the
// component evaluates to its stored number.
void
PRM_Animated::attachNamed(int i, const char *name)
{
    if (!myOwner) {
        UTaddWarning("PRM", PRM_ERR_NO_COLLECTION, getLabel());
        setSlot(i, nullptr);
        return;
    }
    setSlot(i, myOwner->getChannel(name));
    if (!myChannels[i])
        UTaddWarning("PRM", PRM_ERR_BAD_CHANNEL, name);
}

// Returns how many words were used. For three components, "( 1 tx 3 )" sets the first and third,
// binds the second to tx and returns 5. Words beyond the vector size are left to the caller. In
// mode 0 numbers replace channels; otherwise they are set as edits at the current time.
int
PRM_Animated::setFromWords(int argc, const char *const *argv, int mode,
                           int keyMode)
{
    float time = (myOwner && myOwner->getManager())
                     ? myOwner->getManager()->getEvaluateTime()
                     : 0.0f;
    myLastTime = FLT_MAX;
    // Done for the whole vector up front, so components that the words do not reach lose their
    // channels too.
    if (!mode)
        for (int i = 0; i < (int)myChannels.size(); ++i)
            setSlot(i, nullptr);
    int pos = 0;
    bool open = argc > 0 && argv[0] && !std::strcmp(argv[0], "(");
    if (open)
        pos = 1;
    for (int i = 0; i < getVectorSize() && pos < argc &&
                    std::strcmp(argv[pos], ")");
         ++i, ++pos) {
        const char *w = argv[pos];
        if (!UTisFloatString(w)) {
            attachNamed(i, w);
        } else if (mode) {
            // The product becomes setFloat's keyMode: 1 times 1 asks for an ordinary key, 1 times
            // 2 forces one, and a keyMode of 0 sets none.
            setFloat(time, (float)std::atof(w), 0, i, mode * keyMode);
        } else {
            deleteOwnerChannel(i);
            setSlot(i, nullptr);
            myValues[i] = (float)std::atof(w);
        }
    }
    if (open && pos < argc && !std::strcmp(argv[pos], ")"))
        ++pos;
    return pos;
}

void
PRM_Animated::load(std::istream &is, int binary)
{
    myLastTime = FLT_MAX;
    // Through the slots, so that the registry of holders lets go too.
    releaseSlots();
    if (binary)
        loadBinary(is);
    else
        loadText(is);
}

void
PRM_Animated::loadBinary(std::istream &is)
{
    static const short theClass = UTgetClassPacketID("PRM_Animated");
    unsigned mask = 0;
    auto element = [this, &mask](short code, std::istream &body, int pos) {
        if (code == 3) {
            int32_t flags = 0;
            uint32_t pending = 0;
            float last = 0.0f;
            UTread(body, &flags, 1);
            UTread(body, &pending, 1);
            UTread(body, &last, 1);
            // The three state fields are applied only when all were read, so a cut packet leaves
            // flags, mask and time untouched.
            if (body) {
                setNameFlags((signed char)flags);
                mask = pending;
                myLastTime = last;
            } else {
                UTcheckInStream(body, theLoadLabel, 0);
            }
        } else if (code == 1) {
            UT_String name;
            float value = 0.0f;
            name.load(body, 1, 0);
            UTread(body, &value, 1);
            if (!body)
                UTcheckInStream(body, theLoadLabel, 0);
            // After an earlier error of that severity, neither the binding nor the number is
            // applied.
            if (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
                attachNamed(pos, name.buffer() ? name.buffer() : "");
                myValues[pos] = value;
            }
        } else if (code == 2) {
            float value = 0.0f;
            UTread(body, &value, 1);
            if (body)
                myValues[pos] = value;
            else
                UTcheckInStream(body, theLoadLabel, 0);
        } else {
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, theLoadLabel);
        }
    };
    // Code 3 carries the name flags, the pending mask and the last time.
    int ended = loadPackets(is, theClass, theLoadLabel, getVectorSize(), 3,
                            element);
    if (ended < 0)
        return;
    // The mask was kept aside while the components were read and takes effect only once the
    // reading has ended well.
    if (ended > 0)
        setPendingMask(mask);
    UTcheckInStream(is, theLoadLabel, 0);
}

// Reads an optional bracketed header and then the list of components. In "[ 0 5 1.5 ] ( 2 [ tx 3 ]
// ty )" the flags are 0, the mask 5 marks components 0 and 2, and the last time is 1.5; the
// components are the number 2, channel tx with value 3, and channel ty.
void
PRM_Animated::loadText(std::istream &is)
{
    UT_String word;
    auto next = [&]() { return PRMnextLoadWord(is, word, theLoadLabel); };
    unsigned mask = 0;
    if (!next())
        return;
    if (word == "[") {
        if (!next())
            return;
        if (!(word == "]")) {
            setNameFlags((signed char)UTleadingInt(word.buffer()));
            if (!next())
                return;
            if (!(word == "]")) {
                // Base 0 also accepts hexadecimal and octal, so "0x5" and "5" give the same mask.
                // The header may end after any of its fields, and those left out keep their
                // earlier values.
                mask = (unsigned)std::strtoul(word.buffer(), nullptr, 0);
                if (!next())
                    return;
                if (!(word == "]")) {
                    myLastTime = (float)std::atof(word.buffer());
                    if (!next())
                        return;
                }
            }
        }
        if (word == "]") {
            if (!next())
                return;
        } else {
            UTaddWarning("PRM", PRM_ERR_LOAD_ASCII, getLabel());
        }
    }
    if (!(word == "(")) {
        UTaddError("PRM", PRM_ERR_EXPECTING, "(");
        return;
    }
    // With apply false the words are still read, so the stream stays in step, but nothing is
    // stored.
    auto element = [this, &word, &next](int pos, bool apply) {
        if (UTisFloatString(word.buffer())) {
            if (apply) {
                deleteOwnerChannel(pos);
                setSlot(pos, nullptr);
                myValues[pos] = (float)std::atof(word.buffer());
            }
        } else if (word == "[") {
            if (!next())
                return false;
            // The name is kept aside because the next call reads the following word into the same
            // string.
            UT_String name(word.buffer(), 1);
            if (!next())
                return false;
            if (!(word == "]") && UTisFloatString(word.buffer())) {
                if (apply)
                    myValues[pos] = (float)std::atof(word.buffer());
                if (!next())
                    return false;
            }
            if (!(word == "]"))
                UTaddWarning("PRM", PRM_ERR_LOAD_ASCII, getLabel());
            if (apply)
                attachNamed(pos, name.buffer());
        } else if (apply) {
            attachNamed(pos, word.buffer());
        }
        return true;
    };
    // A list that breaks off returns here, so the pending marks are not restored; components
    // already read keep what they were given.
    if (!loadWordList(is, word, theLoadLabel, getVectorSize(), element))
        return;
    setPendingMask(mask);
    UTcheckInStream(is, theLoadLabel, 1);
}
