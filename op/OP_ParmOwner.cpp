/*
 * Carries a node's parameters from templates to evaluated values and routes changes back to the
 * node. createParmList builds the list over a channel collection and registers parmListCallback,
 * which turns list events into ownerChanged. Reads find a parameter by index, name or cached
 * index, build an expression context from the running cook or a bare time, evaluate inside a
 * UT_InUseScope and then turn a pending EXPRerrorNumber into an error record. Writes use the same
 * lookup and scope, but raise myParmsChanged first. Before createParmList and after destroyParms
 * both the list and the collection are null, so the lookups test for that.
 */
#include "op/OP_ParmOwner.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <iostream>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "expr/EXPR.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_InUse.h"

namespace {
// Stands in for a missing template table: one default-constructed entry, which ends the table at
// once, so the list is built with no parameters. The static array is shared by all owners that
// need it and must stay unmodified.
PRM_Template *emptyTemplates()
{
    static PRM_Template terminator[1];
    return terminator;
}
} // namespace

// List and collection start null; the owner has no parameters until createParmList is called.
OP_ParmOwner::OP_ParmOwner(const char *name, OP_OperatorType *type)
    : myParmList(nullptr), myChannels(nullptr), myParmsChanged(0),
      myName(name, 1), myType(type)
{
}

// Takes a non-const reference because it drains other's error records. Parameters and channels are
// not copied: the new owner still needs its own createParmList call.
OP_ParmOwner::OP_ParmOwner(OP_ParmOwner &other)
    : myParmList(nullptr), myChannels(nullptr), myParmsChanged(0),
      myName(other.myName.buffer(), 1), myType(other.myType)
{
    myErrors.stealErrors(other.myErrors);
}

OP_ParmOwner::~OP_ParmOwner()
{
    // The dynamic type is already OP_ParmOwner here, so detachCollection would run the empty base
    // version. A derived class that overrides it has to call destroyParms from its own destructor;
    // this second call then finds null pointers and does nothing.
    destroyParms();
}

void OP_ParmOwner::destroyParms()
{
    // The collection loses its owner first, so that notifications raised
    // while the parameters are torn down do not reach the dying node.
    if (myChannels)
        detachCollection();
    // The list goes before the collection it was built over, and both pointers are nulled so that
    // a repeated call is harmless.
    delete myParmList;
    myParmList = nullptr;
    delete myChannels;
    myChannels = nullptr;
}

void OP_ParmOwner::parmListCallback(void *data, int event, int index)
{
    // The parameter's index travels with the event, so that a node can tell
    // which parameter changed (-1: the whole list).
    OP_ParmOwner *owner = static_cast<OP_ParmOwner *>(data);
    // Channel events become 15 and value changes 14; other list events are dropped.
    if (event == PRM_EVENT_CHANNEL_REMOVED || event == PRM_EVENT_CHANNELS_ADDED)
        owner->ownerChanged(15, index);
    else if (event == PRM_EVENT_VALUE_CHANGED)
        owner->ownerChanged(14, index);
}

void OP_ParmOwner::createParmList(CH_Collection *collection)
{
    // Ownership of the collection passes to this object, and destroyParms deletes it. Earlier
    // pointers are overwritten without being freed, so call this on an owner that has no list yet.
    myChannels = collection;
    PRM_Template *templates =
        myType ? myType->getTemplates() : emptyTemplates();
    // A type may exist without having templates, so the fallback is tested separately from the
    // missing type.
    if (!templates)
        templates = emptyTemplates();
    myParmList = new PRM_ParmList(templates, collection, this);
    myParmList->setEventCallback(parmListCallback, this);
}

void OP_ParmOwner::rebuildParmList()
{
    // Unlike createParmList there is no fallback to an empty table: without templates the current
    // list and its values stay as they are.
    if (!myParmList || !myType || !myType->getTemplates())
        return;
    // The new list is constructed from the old one, which therefore has to stay alive until this
    // is done.
    PRM_ParmList *fresh = new PRM_ParmList(myParmList, myType->getTemplates());
    // Deleting the old list deletes channels that announce themselves to
    // this owner, which must find the new list by then.
    PRM_ParmList *old = myParmList;
    myParmList = fresh;
    myParmList->setEventCallback(parmListCallback, this);
    delete old;
}

// The default ignores the event; a subclass overrides it to react.
void OP_ParmOwner::ownerChanged(int, intptr_t) {}

void OP_ParmOwner::getFullPath(UT_String &out) const
{
    out.assign(myName.buffer());
}

float OP_ParmOwner::evalVariableValue(int) { return 0.0f; }

// Formats the numeric value, so a subclass with numeric variables needs to override just the float
// version. "%g" keeps six significant digits: 0.5 gives "0.5", 1234567 gives "1.23457e+06".
void OP_ParmOwner::evalVariableValue(int index, UT_String &out)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%g", (double)evalVariableValue(index));
    out.assign(buf);
}

// Drops the context by default, so variables that do not depend on time need no second override.
float OP_ParmOwner::evalVariableValue(int index, const CH_EvalContext &)
{
    return evalVariableValue(index);
}

void OP_ParmOwner::evalVariableValue(int index, UT_String &out,
                                     const CH_EvalContext &ctx)
{
    char buf[64];
    // Goes through the numeric version that takes the context, so a time-dependent override also
    // shows in the text.
    snprintf(buf, sizeof buf, "%g", (double)evalVariableValue(index, ctx));
    out.assign(buf);
}

int OP_ParmOwner::setParmsChanged()
{
    // The previous flag is returned, so a caller can tell the first change (0) from a later one
    // (1).
    int old = myParmsChanged;
    myParmsChanged = 1;
    return old;
}

int OP_ParmOwner::fileChanged(float) { return 0; }

// --- lookups ---------------------------------------------------------------

PRM_Parm *OP_ParmOwner::parmAt(int index) const
{
    return myParmList ? myParmList->getParmPtr(index) : nullptr;
}

// Resolves the name while *cache is negative and goes by the stored index afterwards, without
// comparing the name again. One cache must therefore serve one name, and has to be set back to -1
// if the parameter order changes, as it may after rebuildParmList with different templates.
PRM_Parm *OP_ParmOwner::parmByCache(const char *name, int *cache) const
{
    if (!myParmList)
        return nullptr;
    if (*cache < 0)
        *cache = myParmList->getParmIndex(name);
    return myParmList->getParmPtr(*cache);
}

void OP_ParmOwner::complain(const char *message, const char *name) const
{
    // The messages start with a space because the node's name is written directly before them:
    // node "geo1" and index 7 give "geo1 evalInt: Invalid parameter index 7".
    UTerrorStream() << (myName.buffer() ? myName.buffer() : "") << message
                    << (name ? name : "") << "\n";
}

void OP_ParmOwner::complain(const char *message, int index) const
{
    UTerrorStream() << (myName.buffer() ? myName.buffer() : "") << message
                    << index << "\n";
}

void OP_ParmOwner::afterEval(PRM_Parm *parm)
{
    // EXPRerrorNumber is a global that stays set until reportExpressionError clears it, so it is
    // checked after each evaluation.
    if (EXPRerrorNumber)
        reportExpressionError(parm);
}

void OP_ParmOwner::reportExpressionError(PRM_Parm *parm)
{
    int code = EXPRerrorNumber;
    // EXPRerrorTexts is indexed with 0 to 11; a code outside that range, such as 42 or -3, is
    // reported with text 7 instead of reading past the table.
    if (code < 0 || code > 11)
        code = 7;
    UT_String path, token;
    getFullPath(path);
    // The token is that of component 0 whichever component failed, since the component is not
    // passed down here.
    if (parm && parm->getTemplate())
        parm->getTemplate()->getComponentToken(token, 0);
    // With path "/a/b" and token "tx" the record reads as the error text followed by " (/a/b/tx)".
    // A null path or token leaves its place empty.
    std::string text = EXPRerrorTexts[code];
    text += " (";
    text += path.buffer() ? path.buffer() : "";
    text += "/";
    text += token.buffer() ? token.buffer() : "";
    text += ")";
    UTaddError("OP", OP_ERR_CHANNEL_EVAL, text.c_str());
    // Cleared once recorded; otherwise the next successful evaluation would report the same error
    // against another parameter.
    EXPRerrorNumber = 0;
}

// --- evaluation --------------------------------------------------------------

EXPR_Context OP_ParmOwner::evalContext(const OP_EvalAt &t) const
{
    // A parameter the running cook reads at another time (a blend read at
    // time 0, say) still runs for that cook: its data access, interrupt and
    // walk are the cook's whatever the time.
    const OP_Context *cook = t.cook;
    // An explicitly passed request wins over the one set with setCookContext. With neither, the
    // context carries the time alone.
    if (!cook)
        cook = myCookContext;
    if (!cook)
        return EXPR_Context(t.time);
    EXPR_Context e = cook->exprContext();
    // Replaces the cook's time with the requested one: a read at 0 during a cook at 2.5 keeps the
    // cook's data access but evaluates at 0.
    e.time = t.time;
    return e;
}

// The node, its parameter list and its expressions outlive an evaluation
// that destroys them (an expression running a command): they are freed
// when the outermost evaluation returns.
#define OP_EVAL_BODY(parm, expr) \
    do { \
        UT_InUseScope inUse; \
        expr; \
        afterEval(parm); \
    } while (0)

int OP_ParmOwner::evalIntAt(int index, int component,
                            const OP_EvalAt &t)
{
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" evalInt: Invalid parameter index ", index);
        return 0;
    }
    // Zero is the result if the evaluation fails without writing a value.
    int v = 0;
    // The error report is made inside the in-use scope as well, because it still reads the
    // parameter's template after an expression may have destroyed the node.
    OP_EVAL_BODY(p, p->evalInt(evalContext(t), v, component));
    return v;
}

int OP_ParmOwner::evalIntAt(const char *name, int component,
                            const OP_EvalAt &t)
{
    // The name is looked up on each call; frequent readers use the cached overload instead.
    PRM_Parm *p = myParmList ? myParmList->getParm(name) : nullptr;
    if (!p) {
        complain(" evalInt: Invalid parameter name ", name);
        return 0;
    }
    int v = 0;
    OP_EVAL_BODY(p, p->evalInt(evalContext(t), v, component));
    return v;
}

int OP_ParmOwner::evalIntAt(const char *name, int *cache, int component,
                          const OP_EvalAt &t)
{
    // Taken before parmByCache, which may overwrite *cache. It selects the message: the name if
    // this call did the lookup, the stored index if an earlier one did.
    int fresh = *cache < 0;
    PRM_Parm *p = parmByCache(name, cache);
    if (!p) {
        if (fresh)
            complain(" evalInt: Invalid parameter name ", name);
        else
            complain(" evalInt: Invalid parameter index ", *cache);
        return 0;
    }
    int v = 0;
    OP_EVAL_BODY(p, p->evalInt(evalContext(t), v, component));
    return v;
}

float OP_ParmOwner::evalFloatAt(int index, int component,
                                const OP_EvalAt &t)
{
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" evalFloat: Invalid parameter index ", index);
        return 0.0f;
    }
    float v = 0;
    OP_EVAL_BODY(p, p->evalFloat(evalContext(t), v, component));
    return v;
}

float OP_ParmOwner::evalFloatAt(const char *name, int component,
                                const OP_EvalAt &t)
{
    PRM_Parm *p = myParmList ? myParmList->getParm(name) : nullptr;
    if (!p) {
        complain(" evalFloat: Invalid parameter name ", name);
        return 0.0f;
    }
    float v = 0;
    OP_EVAL_BODY(p, p->evalFloat(evalContext(t), v, component));
    return v;
}

float OP_ParmOwner::evalFloatAt(const char *name, int *cache, int component,
                              const OP_EvalAt &t)
{
    int fresh = *cache < 0;
    PRM_Parm *p = parmByCache(name, cache);
    if (!p) {
        if (fresh)
            complain(" evalFloat: Invalid parameter name ", name);
        else
            complain(" evalFloat: Invalid parameter index ", *cache);
        return 0.0f;
    }
    float v = 0;
    OP_EVAL_BODY(p, p->evalFloat(evalContext(t), v, component));
    return v;
}

void OP_ParmOwner::evalFloatsAt(int index, float *out, const OP_EvalAt &t)
{
    // On a bad index out is left untouched, so a caller that ignores the complaint should fill it
    // beforehand.
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" evalFloat: Invalid parameter index ", index);
        return;
    }
    // Fetches the components in one call on the value object, which gets the list passed in; out
    // must have room for the parameter's whole vector.
    OP_EVAL_BODY(p, p->getValue()->evalFloats(myParmList, evalContext(t),
                                              out));
}

void OP_ParmOwner::evalFloatsAt(const char *name, float *out,
                                const OP_EvalAt &t)
{
    // Without a list the index is -1, and parmAt then returns null, so both failures end in the
    // same complaint.
    int index = myParmList ? myParmList->getParmIndex(name) : -1;
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" evalFloats: Invalid parameter name ", name);
        return;
    }
    OP_EVAL_BODY(p, p->getValue()->evalFloats(myParmList, evalContext(t),
                                              out));
}

void OP_ParmOwner::evalFloatsAt(const char *name, int *cache, float *out,
                              const OP_EvalAt &t)
{
    int fresh = *cache < 0;
    PRM_Parm *p = parmByCache(name, cache);
    if (!p) {
        if (fresh)
            complain(" evalFloats: Invalid parameter name ", name);
        else
            complain(" evalFloats: Invalid parameter index ", *cache);
        return;
    }
    OP_EVAL_BODY(p, p->getValue()->evalFloats(myParmList, evalContext(t),
                                              out));
}

// An invalid parameter leaves out as the caller passed it; it is not emptied. The expand flag is
// handed through to the parameter unchanged.
void OP_ParmOwner::evalStringAt(UT_String &out, int index, int component,
                              const OP_EvalAt &t, int expand)
{
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" evalString: Invalid parameter index ", index);
        return;
    }
    OP_EVAL_BODY(p, p->evalString(evalContext(t), out, component, expand));
}

void OP_ParmOwner::evalStringAt(UT_String &out, const char *name,
                                int component,
                              const OP_EvalAt &t, int expand)
{
    PRM_Parm *p = myParmList ? myParmList->getParm(name) : nullptr;
    if (!p) {
        complain(" evalString: Invalid parameter name ", name);
        return;
    }
    OP_EVAL_BODY(p, p->evalString(evalContext(t), out, component, expand));
}

void OP_ParmOwner::evalStringAt(UT_String &out, const char *name, int *cache,
                              int component, const OP_EvalAt &t, int expand)
{
    int fresh = *cache < 0;
    PRM_Parm *p = parmByCache(name, cache);
    if (!p) {
        // Differs from the numeric versions: a name that fails on its first lookup returns
        // silently, which lets callers probe for an optional string. A stored index that fails is
        // still reported.
        if (!fresh)
            complain(" evalString: Invalid parameter index ", *cache);
        return;
    }
    OP_EVAL_BODY(p, p->evalString(evalContext(t), out, component, expand));
}

// --- setting -----------------------------------------------------------------

void OP_ParmOwner::setInt(int index, int value, int component, float t)
{
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" setInt: Invalid parameter index ", index);
        return;
    }
    // Raised after the parameter is found and before it is set: a failed lookup leaves the flag
    // alone, and whatever the set triggers already sees it raised.
    setParmsChanged();
    // Setting runs in the same scope as evaluation, so the node outlives whatever the set
    // triggers, and a pending expression error is reported here too.
    OP_EVAL_BODY(p, p->setInt(t, value, 0, component, 0));
}

void OP_ParmOwner::setInt(const char *name, int value, int component, float t)
{
    PRM_Parm *p = myParmList ? myParmList->getParm(name) : nullptr;
    if (!p) {
        complain(" setInt: Invalid parameter name ", name);
        return;
    }
    setParmsChanged();
    OP_EVAL_BODY(p, p->setInt(t, value, 0, component, 0));
}

void OP_ParmOwner::setInt(const char *name, int *cache, int value,
                          int component, float t)
{
    // The setters report the index even when this call did the lookup, so a name that cannot be
    // resolved shows up as the value left in the cache.
    PRM_Parm *p = parmByCache(name, cache);
    if (!p) {
        complain(" setInt: Invalid parameter index ", *cache);
        return;
    }
    setParmsChanged();
    OP_EVAL_BODY(p, p->setInt(t, value, 0, component, 0));
}

void OP_ParmOwner::setFloat(int index, float value, int component, float t,
                            int flag)
{
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" setFloat: Invalid parameter index ", index);
        return;
    }
    setParmsChanged();
    // Unlike setInt and setString, which pass 0 in this place, the caller's flag goes through to
    // the parameter.
    OP_EVAL_BODY(p, p->setFloat(t, value, flag, component, 0));
}

void OP_ParmOwner::setFloat(const char *name, float value, int component,
                            float t, int flag)
{
    PRM_Parm *p = myParmList ? myParmList->getParm(name) : nullptr;
    if (!p) {
        complain(" setFloat: Invalid parameter name ", name);
        return;
    }
    setParmsChanged();
    OP_EVAL_BODY(p, p->setFloat(t, value, flag, component, 0));
}

void OP_ParmOwner::setFloat(const char *name, int *cache, float value,
                            int component, float t, int flag)
{
    PRM_Parm *p = parmByCache(name, cache);
    if (!p) {
        complain(" setFloat: Invalid parameter index ", *cache);
        return;
    }
    setParmsChanged();
    OP_EVAL_BODY(p, p->setFloat(t, value, flag, component, 0));
}

void OP_ParmOwner::setString(const UT_String &text, int index, int component,
                             float t)
{
    PRM_Parm *p = parmAt(index);
    if (!p) {
        complain(" setString: Invalid parameter index ", index);
        return;
    }
    setParmsChanged();
    OP_EVAL_BODY(p, p->setString(t, text, 0, component, 0));
}

void OP_ParmOwner::setString(const UT_String &text, const char *name,
                             int component, float t)
{
    PRM_Parm *p = myParmList ? myParmList->getParm(name) : nullptr;
    if (!p) {
        complain(" setString: Invalid parameter name ", name);
        return;
    }
    setParmsChanged();
    OP_EVAL_BODY(p, p->setString(t, text, 0, component, 0));
}

void OP_ParmOwner::setString(const UT_String &text, const char *name,
                             int *cache, int component, float t)
{
    PRM_Parm *p = parmByCache(name, cache);
    if (!p) {
        complain(" setString: Invalid parameter index ", *cache);
        return;
    }
    setParmsChanged();
    OP_EVAL_BODY(p, p->setString(t, text, 0, component, 0));
}

// --- the rest ------------------------------------------------------------------

int *OP_ParmOwner::allocIndexCache(int n)
{
    // A null result is fine to hand to delete[], so callers need no special case for an empty
    // cache.
    if (n <= 0)
        return nullptr;
    int *cache = new int[n];
    // Any negative value means unresolved to parmByCache; a zeroed array would instead point every
    // name at parameter 0.
    for (int i = 0; i < n; i++)
        cache[i] = -1;
    return cache;
}

int OP_ParmOwner::isValidName(const char *text)
{
    if (!text || !*text)
        return 0;
    // Letters, digits and "_", with at least one letter or "_" so that a
    // name is never all digits ("2d" is a name, "12" is not).
    bool nonDigit = false;
    for (const char *c = text; *c; c++) {
        // isalnum and isdigit are undefined for negative values, which a plain char above 0x7f can
        // have, hence the cast. The 0x80 test keeps the result independent of locale, so "é" is
        // refused everywhere.
        unsigned char u = (unsigned char)*c;
        if (u >= 0x80 || !(isalnum(u) || u == '_'))
            return 0;
        if (!isdigit(u))
            nonDigit = true;
    }
    return nonDigit ? 1 : 0;
}

int OP_ParmOwner::setName(const char *text)
{
    // Renaming to the current name succeeds before validation. That matters because the
    // constructor accepts a name unchecked, so the present one may not pass isValidName. It also
    // avoids assigning a buffer to itself.
    if (text && myName.buffer() && strcmp(text, myName.buffer()) == 0)
        return 1;
    if (!isValidName(text))
        return 0;
    myName.assign(text);
    return 1;
}

CH_Channel *OP_ParmOwner::getChannel(const char *name) const
{
    return myChannels && name ? myChannels->getChannel(name) : nullptr;
}

// Tries three steps: an existing channel, one the parameter list creates for a matching parameter,
// and last a free-standing one. Returns null without a collection or a name, or if the collection
// adds none.
CH_Channel *OP_ParmOwner::getOrCreateChannel(const char *name)
{
    if (!myChannels || !name)
        return nullptr;
    if (CH_Channel *c = myChannels->getChannel(name))
        return c;
    if (myParmList)
        myParmList->createChannel(name);
    // Looked up again because the result of createChannel is not used; finding the channel in the
    // collection is what shows that a parameter took the name.
    if (CH_Channel *c = myChannels->getChannel(name))
        return c;
    CH_Channel *c = myChannels->addChannel(name);
    if (c) {
        // No parameter claimed the name, so the channel is marked unbound and the owner is told
        // here directly.
        c->setFlag(CH_CHANNEL_UNBOUND, 1);
        ownerChanged(15, (intptr_t)c);
    }
    return c;
}

int OP_ParmOwner::destroyChannel(const char *name)
{
    CH_Channel *c = getChannel(name);
    if (!c)
        return 0;
    // The name is read again after the channel is deleted, so it must not point into the channel's
    // own name buffer.
    myChannels->deleteChannel(c);
    // Runs after the deletion, so that the list resolves the name against a collection that no
    // longer holds the channel.
    if (myParmList)
        myParmList->attachChannel(name);
    ownerChanged(15, 0);
    return 1;
}

void OP_ParmOwner::addChannels(int index)
{
    PRM_Parm *p = parmAt(index);
    if (!p)
        return;
    // Points the list at this owner's collection before the parameter adds to it, so the new
    // channels land where getChannel looks for them.
    myParmList->setChannelCollection(myChannels);
    p->addChannels();
}

void OP_ParmOwner::addChannels(const char *name)
{
    // Without a list this passes -1, which the index version ignores.
    addChannels(myParmList ? myParmList->getParmIndex(name) : -1);
}

void OP_ParmOwner::removeChannels(int index)
{
    PRM_Parm *p = parmAt(index);
    // A parameter without channels is skipped, so nothing is removed or announced for it.
    if (p && p->getValue()->getChannelCount() > 0)
        p->removeAllChannels();
}

void OP_ParmOwner::removeChannels(const char *name)
{
    removeChannels(myParmList ? myParmList->getParmIndex(name) : -1);
}

// Passes a channel change on to the parameter it drives. A null channel means that any of them may
// have changed, so each parameter in the list is told.
void OP_ParmOwner::channelChanged(CH_Channel *channel)
{
    if (!myParmList)
        return;
    if (!channel) {
        for (int i = 0; i < myParmList->getEntries(); i++)
            myParmList->getParmPtr(i)->valueChanged(0);
        return;
    }
    // Filled by the lookup but not needed further: the parameter as a whole is notified, whichever
    // component the channel belongs to.
    int component = 0;
    int index = myParmList->getParmIndexByComponent(
        channel->getName().buffer(), &component);
    // A free-standing channel matches no parameter, and the notification ends here.
    if (PRM_Parm *p = parmAt(index))
        p->valueChanged(0);
}

float OP_ParmOwner::snapTime(float t, int direction) const
{
    // Without channels there are no keys to snap to, so the time comes back unchanged.
    return myChannels ? myChannels->findNearestKey(t, direction) : t;
}

int OP_ParmOwner::loadChannels(std::istream &is, int binary,
                               const char *label)
{
    // Both the global and the node's own records are emptied, so the returned severity describes
    // this load alone. Errors the node held before are lost.
    UTgetErrorManager()->clearErrors();
    myErrors.clearErrors();
    if (myChannels) {
        myChannels->load(is, binary, label);
        // Every channel is first marked unbound, those that were already in the collection
        // included; attachChannels then matches them against the parameters. The marking has to
        // come first or it would undo that step's result.
        for (unsigned i = 0; i < myChannels->getChannelCount(); i++)
            myChannels->getChannelAt(i)->setFlag(CH_CHANNEL_UNBOUND, 1);
        if (myParmList)
            myParmList->attachChannels();
    }
    // Moves what the load reported globally into this node, which is where the severity is read
    // from.
    stealGlobalErrors();
    return myErrors.getSeverity();
}

int OP_ParmOwner::loadParms(std::istream &is, int binary, const char *label)
{
    UTgetErrorManager()->clearErrors();
    myErrors.clearErrors();
    // Without a list nothing is read from the stream, and the severity is that of the cleared
    // manager.
    if (myParmList)
        myParmList->load(is, binary, label);
    stealGlobalErrors();
    return myErrors.getSeverity();
}

CH_Manager *OP_ParmOwner::channelManager() const
{
    // A node's channels answer the project's manager; an owner whose list
    // is not built yet (or is gone) has none.
    return myChannels ? myChannels->getManager() : nullptr;
}

float OP_ParmOwner::evalTimeNow() const
{
    // The cook's time has priority over the manager's evaluate time; with neither the answer is 0.
    if (myCookContext)
        return myCookContext->time;
    const CH_Manager *mgr = channelManager();
    return mgr ? mgr->getEvaluateTime() : 0.0f;
}

const CH_LocalVariable *OP_ParmOwner::getVariable(int index) const
{
    return myType ? myType->getVariable(index) : nullptr;
}

const CH_LocalVariable *OP_ParmOwner::getVariable(const char *name) const
{
    return myType ? myType->getVariable(name) : nullptr;
}

int OP_ParmOwner::refersTo(const char *word) const
{
    return myParmList ? myParmList->refersTo(word) : 0;
}

void OP_ParmOwner::expandString(const char *in, UT_String &out,
                                float t) const
{
    CH_Manager *m = channelManager();
    // An owner with no collection can still expand through the current manager; myChannels is then
    // passed as null.
    if (!m)
        m = CH_Manager::getCurrent();
    if (!m) {
        // The text is copied with its variables and back-quotes unexpanded; null input becomes an
        // empty string.
        out.assign(in ? in : "");
        return;
    }
    m->expandString(in ? in : "", out, t, myChannels);
}

int OP_ParmOwner::stealGlobalErrors()
{
    UT_ErrorManager *g = UTgetErrorManager();
    // Counted before the move, which takes the records out of the global manager.
    int n = g->getNumErrors();
    myErrors.stealErrors(*g);
    return n;
}

void OP_ParmOwner::stealErrors(OP_ParmOwner &owner)
{
    myErrors.stealErrors(owner.myErrors);
}

void OP_ParmOwner::stealErrors(UT_ErrorManager &errors)
{
    myErrors.stealErrors(errors);
}

// Makes this node's parameters follow those of other through expressions. Parameters are paired by
// token and skipped unless type and vector size agree. Returns 0 if either side has no list,
// otherwise 1, even when no pair matched.
int OP_ParmOwner::referenceParms(OP_ParmOwner *other)
{
    if (!other || !myParmList || !other->myParmList)
        return 0;
    UT_String path;
    // The full path goes into each expression, so the references depend on other keeping its
    // present path.
    other->getFullPath(path);
    const char *op = path.buffer() ? path.buffer() : "";
    for (int i = myParmList->getEntries() - 1; i >= 0; i--) {
        PRM_Parm *p = myParmList->getParmPtr(i);
        PRM_Template *t = p->getTemplate();
        PRM_Parm *q = other->myParmList->getParm(t->getToken());
        if (!q)
            continue;
        PRM_Template *u = q->getTemplate();
        if (u->getType() != t->getType() ||
            u->getVectorSize() != t->getVectorSize())
            continue;
        if (t->getValueClass() == PRM_TYPE_FLOAT &&
            (t->getType() & PRM_TYPE_BUTTON)) {
            // Each component gets its own channel: with path "/a/b" and component token "tx" the
            // expression is ch('/a/b/tx').
            for (int c = t->getVectorSize() - 1; c >= 0; c--) {
                UT_String token;
                t->getComponentToken(token, c);
                std::string e = std::string("ch('") + op + "/" +
                                (token.buffer() ? token.buffer() : "") +
                                "')";
                // An existing channel is removed first, so its old segments do not survive next to
                // the reference.
                if (getChannel(token.buffer()))
                    destroyChannel(token.buffer());
                // Goes through the parameter list, so the new channel is normally bound to this
                // component; the expression is then put on each segment it has.
                CH_Channel *ch = getOrCreateChannel(token.buffer());
                if (ch)
                    for (unsigned s = 0; s < ch->getNSegments(); s++)
                        ch->getSegment(s)->setExpression(e.c_str());
            }
        } else if (t->getValueClass() == PRM_TYPE_STRING) {
            // Strings that must name one of their menu's items are left
            // alone: an expression there would never be a valid choice.
            // Toggle-typed templates carry the shared toggle menu.
            const PRM_ChoiceList *menu =
                (t->getType() & (PRM_TYPE_ORDINAL | PRM_TYPE_TOGGLE)) ==
                        (PRM_TYPE_ORDINAL | PRM_TYPE_TOGGLE)
                    ? &PRMtoggleMenu
                    : t->getChoiceListPtr();
            if (menu && (menu->getType() & PRM_CHOICELIST_EXCLUSIVE))
                continue;
            for (int c = t->getVectorSize() - 1; c >= 0; c--) {
                UT_String token;
                t->getComponentToken(token, c);
                // String parameters hold text, so the reference is written as a back-quoted
                // expression inside it, `chs('/a/b/file')` for component token "file", and is
                // resolved when the string is expanded.
                std::string e = std::string("`chs('") + op + "/" +
                                (token.buffer() ? token.buffer() : "") +
                                "')`";
                // i is an index into this node's own list, so the write lands on the parameter
                // compared above. Using setString also raises myParmsChanged.
                setString(UT_String(e.c_str(), 1), i, c, 0.0f);
            }
        }
    }
    return 1;
}
