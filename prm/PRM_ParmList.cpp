/*
 * Pairs each template of an array with a value object and routes reads, writes, channel edits and
 * saved data to that value. A write goes through a PRM_Parm setter to the value and then through
 * valueChanged, which can raise the list's changed bit and call the list's callback with the
 * parameter's index. A parameter may have no value, so code that uses one tests for null first.
 * The list owns its PRM_Parm objects and they own their values; templates and the channel
 * collection are only pointed to and must stay alive while the list is used. Names are found by a
 * backward search in lists of up to 16 parameters and through hash tables in longer ones, and in
 * both the highest index wins a duplicate name.
 */
#include "prm/PRM_ParmList.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Args.h"
#include "io/UT_Packet.h"
#include "prm/PRM_Animated.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_InUse.h"
#include "util/UT_KeyedHash.h"

// Adds bits to the list's flags and clears none. A null list is accepted and ignored.
void
PRMmarkList(PRM_ParmList *list, int bits)
{
    if (list)
        list->addFlags((unsigned)bits);
}

// ---------------------------------------------------------------------
// PRM_Parm

PRM_Parm::PRM_Parm(PRM_Template *tmpl, CH_Collection *collection,
                   PRM_ParmList *list)
    : myTemplate(tmpl), myValue(nullptr), myList(list)
{
    // A null template, or a value class other than these three, leaves myValue null. Such a
    // parameter still holds its place in the list: it evaluates to 0 or an empty text, and setting
    // it does nothing.
    switch (tmpl ? tmpl->getValueClass() : 0) {
    case PRM_TYPE_ORDINAL:
        myValue = new PRM_Ordinal(tmpl, collection);
        break;
    case PRM_TYPE_FLOAT:
        myValue = new PRM_Animated(tmpl, collection);
        break;
    case PRM_TYPE_STRING:
        myValue = new PRM_String(tmpl, collection);
        break;
    default:
        break;
    }
}

// The copy shares the source's template and clones its value for the given collection. A null
// source records an error and leaves a parameter with neither template nor value, which the other
// methods accept, so a copied list keeps its positions.
PRM_Parm::PRM_Parm(const PRM_Parm *source, CH_Collection *collection,
                   PRM_ParmList *list)
    : myTemplate(nullptr), myValue(nullptr), myList(list)
{
    if (!source) {
        UTaddError("PRM", PRM_ERR_NIL_POINTER);
        return;
    }
    myTemplate = source->myTemplate;
    if (source->myValue)
        myValue = source->myValue->clone(collection);
}

PRM_Parm::~PRM_Parm()
{
    delete myValue;
}

const char *
PRM_Parm::getToken() const
{
    return myTemplate ? myTemplate->getToken() : nullptr;
}

// The index comes from a walk through the list, and is -1 when the list does not hold this
// parameter.
void
PRM_Parm::sendEvent(int event)
{
    if (myList)
        myList->sendEvent(event, myList->indexOf(this));
}

// The overloads that take a time wrap it in an EXPR_Context and hand over to the context versions,
// so the default result and the in-use scope are set up in one place.
void
PRM_Parm::evalFloat(float time, float &out, int component)
{
    evalFloat(EXPR_Context(time), out, component);
}

void
PRM_Parm::evalInt(float time, int &out, int component)
{
    evalInt(EXPR_Context(time), out, component);
}

void
PRM_Parm::evalString(float time, UT_String &out, int component, int expand)
{
    evalString(EXPR_Context(time), out, component, expand);
}

void
PRM_Parm::evalFloat(const EXPR_Context &ctx, float &out, int component)
{
    // Set before the evaluation, so that the caller reads 0 and not an old number when there is no
    // value to ask.
    out = 0.0f;
    // What the evaluation destroys is freed when the outermost one ends.
    UT_InUseScope inUse;
    if (myValue)
        myValue->evalFloat(myList, ctx, out, component);
}

void
PRM_Parm::evalInt(const EXPR_Context &ctx, int &out, int component)
{
    out = 0;
    UT_InUseScope inUse;
    if (myValue)
        myValue->evalInt(myList, ctx, out, component);
}

void
PRM_Parm::evalString(const EXPR_Context &ctx, UT_String &out, int component,
                     int expand)
{
    out = "";
    UT_InUseScope inUse;
    if (myValue)
        myValue->evalString(myList, ctx, out, component, expand);
}

// Clearing the referenced mark makes the flag step happen once per reference. After a reference, a
// first set marks the value changed and raises PRM_LIST_CHANGED; a second set, with no reference
// in between, skips that block and only sends the event.
void
PRM_Parm::valueChanged(int notify)
{
    if (!myValue)
        return;
    if (myValue->isReferenced()) {
        myValue->setReferenced(0);
        myValue->setChanged(1);
        if (myList)
            myList->addFlags(PRM_LIST_CHANGED);
    }
    // A silent template holds back the event only; the changed marks above have already been made.
    if (notify && !(myTemplate && (myTemplate->getType() & PRM_TYPE_SILENT)))
        sendEvent(PRM_EVENT_VALUE_CHANGED);
}

// The setters share one order: the value is written first and valueChanged runs after it, so a
// callback that evaluates the parameter meets the new value. The flag, component and key mode go
// to the value as given.
void
PRM_Parm::setInt(float time, int value, int flag, int component, int keyMode)
{
    if (!myValue)
        return;
    myValue->setInt(time, value, flag, component, keyMode);
    valueChanged(1);
}

void
PRM_Parm::setFloat(float time, float value, int flag, int component,
                   int keyMode)
{
    if (!myValue)
        return;
    myValue->setFloat(time, value, flag, component, keyMode);
    valueChanged(1);
}

void
PRM_Parm::setString(float time, const UT_String &value, int flag,
                    int component, int keyMode)
{
    if (!myValue)
        return;
    myValue->setString(time, value, flag, component, keyMode);
    valueChanged(1);
}

void
PRM_Parm::setInts(float time, const int *values, int flag, int keyMode)
{
    if (!myValue)
        return;
    myValue->setInts(time, values, flag, keyMode);
    valueChanged(1);
}

void
PRM_Parm::setFloats(float time, const float *values, int flag, int keyMode)
{
    if (!myValue)
        return;
    myValue->setFloats(time, values, flag, keyMode);
    valueChanged(1);
}

// Makes the same marks as valueChanged but sends no event, and also flags the channels themselves.
// Components without a channel are passed over.
void
PRM_Parm::markChannelsChanged()
{
    if (!myValue)
        return;
    if (myValue->isReferenced()) {
        myValue->setReferenced(0);
        myValue->setChanged(1);
        if (myList)
            myList->addFlags(PRM_LIST_CHANGED);
    }
    for (int i = myValue->getVectorSize() - 1; i >= 0; --i)
        if (CH_Channel *ch = myValue->getChannel(i))
            ch->setFlag(CH_CHANNEL_CHANGED, 1);
}

// Gives each component a channel with a null expression, then sends one event for the whole
// parameter and not one per component. Unlike addChannel, it does not run the value change step.
void
PRM_Parm::addChannels()
{
    if (!myValue)
        return;
    for (int i = 0; i < myValue->getVectorSize(); ++i)
        myValue->addChannel(i, nullptr);
    sendEvent(PRM_EVENT_CHANNELS_ADDED);
}

// The callback can hear twice from one call: first that channels were added, then, unless the
// template is silent, that the value changed. The channel is in the value before either event.
void
PRM_Parm::addChannel(int component, const char *expression)
{
    if (!myValue)
        return;
    myValue->addChannel(component, expression);
    sendEvent(PRM_EVENT_CHANNELS_ADDED);
    valueChanged(1);
}

int
PRM_Parm::createChannel(const char *name, const char *expression)
{
    sendEvent(PRM_EVENT_CHANNELS_ADDED);
    return myValue ? myValue->createChannel(name, expression) : 0;
}

// The channel is gone before the callback runs, so a callback must not count on finding it. The
// removal event comes first and the value change event second.
void
PRM_Parm::removeChannel(int component)
{
    if (!myValue)
        return;
    myValue->removeChannel(component);
    sendEvent(PRM_EVENT_CHANNEL_REMOVED);
    valueChanged(1);
}

void
PRM_Parm::removeAllChannels()
{
    if (!myValue)
        return;
    myValue->removeAllChannels();
    sendEvent(PRM_EVENT_CHANNEL_REMOVED);
    valueChanged(1);
}

int
PRM_Parm::attachChannel(const char *name)
{
    return myValue ? myValue->attachChannel(name) : 0;
}

int
PRM_Parm::setOverride(int component, int index, const char *label)
{
    return myValue ? myValue->setOverride(component, index, label) : 0;
}

int
PRM_Parm::suspendOverride(int component, int off)
{
    return myValue ? myValue->suspendOverride(component, off) : 0;
}

const char *
PRM_Parm::getOverrideLabel(int component) const
{
    return myValue ? myValue->getOverrideLabel(component) : nullptr;
}

void
PRM_Parm::load(std::istream &is, int binary)
{
    if (!myValue)
        return;
    myValue->load(is, binary);
    valueChanged(1);
}

// The report is told this parameter's token before the value gets to use it. The event is sent
// directly and not through valueChanged, so it goes out for silent templates as well and leaves
// the changed marks alone. It is sent once however many references were renamed, and not at all
// for a count of 0.
int
PRM_Parm::renameReferences(const char *oldName, const char *newName,
                           CH_RenameReport &report)
{
    report.setItem(getToken());
    int count = myValue ? myValue->renameReferences(oldName, newName, report)
                        : 0;
    if (count)
        sendEvent(PRM_EVENT_VALUE_CHANGED);
    return count;
}

// ---------------------------------------------------------------------
// PRM_ParmList

PRM_ParmList::PRM_ParmList(PRM_Template *templates, CH_Collection *collection,
                           void *extraOwner)
    : myExtraOwner(extraOwner), myCollection(collection), myFlags(0),
      myCallback(nullptr), myCallbackData(nullptr)
{
    // The array ends at the first template whose type is 0, and a null array gives an empty list.
    // Each PRM_Parm keeps a pointer into this array, so it must not be moved or freed while the
    // list is in use.
    int n = 0;
    while (templates && templates[n].getType() != 0)
        ++n;
    myParms.reserve((size_t)n);
    for (int i = 0; i < n; ++i)
        myParms.push_back(new PRM_Parm(&templates[i], collection, this));
    // Comes after the loop because the tables store positions in myParms and the choice to build
    // them depends on its final size.
    indexNames();
}

// Copies the parameters at their old positions for another collection. The flags start at 0 and
// the callback is not taken over, so the owner of the copy has to set its own with
// setEventCallback.
PRM_ParmList::PRM_ParmList(const PRM_ParmList &other,
                           CH_Collection *collection)
    : myExtraOwner(other.myExtraOwner), myCollection(collection), myFlags(0),
      myCallback(nullptr), myCallbackData(nullptr)
{
    myParms.assign(other.myParms.size(), nullptr);
    for (int i = (int)other.myParms.size() - 1; i >= 0; --i)
        myParms[i] = new PRM_Parm(other.myParms[i], collection, this);
    // The tables can be copied as they are: they hold indices and not pointers, and the copied
    // parameters share the same templates at the same positions.
    myIndexByName = other.myIndexByName;
    myIndexByComponent = other.myIndexByComponent;
}

PRM_ParmList::PRM_ParmList(PRM_ParmList *old, PRM_Template *templates)
    : myExtraOwner(old ? old->myExtraOwner : nullptr),
      myCollection(old ? old->myCollection : nullptr), myFlags(0),
      myCallback(nullptr), myCallbackData(nullptr)
{
    int n = 0;
    while (templates && templates[n].getType() != 0)
        ++n;
    myParms.reserve((size_t)n);
    // Made without a collection on purpose: the loop at the end gives each value its owner, either
    // that of the matching old value or myCollection.
    for (int i = 0; i < n; ++i)
        myParms.push_back(new PRM_Parm(&templates[i], nullptr, this));
    indexNames();
    // Each new parameter takes the values of the first old one of its
    // canonical token and type: the old ones are put in a table by both
    // once, so that a rebuilt list of many parameters takes time that
    // follows their number. A null token has a key no token has.
    auto key = [](const char *token, unsigned type) {
        // The zero byte keeps the token and the type number apart. Token "a1" with type 2 and
        // token "a" with type 12 would otherwise both become "a12". A key made for a null token
        // contains no zero byte, while the key of a real token has one, so the two kinds cannot
        // meet.
        std::string k = token ? std::string(token) + '\0' : std::string(1, '\1');
        k += std::to_string(type);
        return k;
    };
    std::unordered_map<std::string, PRM_Parm *, UT_KeyedStringHasher> partners;
    // emplace leaves an entry that is already there alone, and this is what makes the first old
    // parameter win when several share a key. Old parameters without a value or a template have
    // nothing to hand on and are left out.
    if (old)
        for (PRM_Parm *o : old->myParms)
            if (o->getValue() && o->getTemplate())
                partners.emplace(key(o->getToken(), o->getTemplate()->getType()), o);
    for (PRM_Parm *parm : myParms) {
        PRM_Value *value = parm->getValue();
        if (!value)
            continue;
        PRM_Parm *partner = nullptr;
        if (old) {
            auto it = partners.find(key(parm->getToken(), parm->getTemplate()->getType()));
            if (it != partners.end())
                partner = it->second;
        }
        // A matched value takes its partner's owner along with its contents. An unmatched one
        // starts from its template and looks for its channels in the list's own collection. The
        // old list is only read here and is not deleted.
        if (partner) {
            value->setOwner(partner->getValue()->getOwner());
            value->copyValue(*partner->getValue());
        } else {
            value->setOwner(myCollection);
            value->reattachChannels();
        }
    }
}

// Deletes the parameters and, through them, their values. The templates, the collection and the
// extra owner are not freed.
PRM_ParmList::~PRM_ParmList()
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i)
        delete myParms[i];
}

namespace {

// Lists of more parameters than this look their names up in a table.
const size_t theIndexedListSize = 16;

} // namespace

// Fills both lookup tables, for lists of 17 parameters or more. It runs once, at the end of a
// constructor, and the tables do not follow later changes, so the templates' names have to stay as
// they were.
void
PRM_ParmList::indexNames()
{
    if (myParms.size() <= theIndexedListSize)
        return;
    std::vector<std::string> names;
    for (size_t i = 0; i < myParms.size(); ++i) {
        PRM_Template *t = myParms[i]->getTemplate();
        PRM_Name *name = t ? t->getNamePtr() : nullptr;
        if (!name)
            continue;
        // appendMatchedNames adds to what the vector holds, and the strings moved out for the
        // previous parameter are still in it, so it must be emptied for each parameter.
        names.clear();
        name->appendMatchedNames(names);
        // Assignment lets a later parameter replace an earlier one. If parameters 2 and 19 both
        // answer to a name, the table ends with 19, the same one a search from the end would meet
        // first.
        for (std::string &n : names)
            myIndexByName[std::move(n)] = (int)i;
        // The components from the last, so that the first of a token is
        // the one kept.
        UT_String token;
        for (int c = t->getVectorSize(); c-- > 0;) {
            t->getComponentToken(token, c);
            if (token.buffer())
                myIndexByComponent[token.buffer()] = {(int)i, c};
        }
    }
}

int
PRM_ParmList::getParmIndex(const char *name) const
{
    // Must come before the table lookup, which builds a std::string from the name and cannot do so
    // from null.
    if (!name)
        return -1;
    // This test has to stay the same as the one in indexNames. For a shorter list the tables are
    // empty, and looking there would find nothing.
    if (myParms.size() > theIndexedListSize) {
        auto it = myIndexByName.find(name);
        return it == myIndexByName.end() ? -1 : it->second;
    }
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Template *t = myParms[i]->getTemplate();
        if (t && t->matchesName(name))
            return i;
    }
    return -1;
}

PRM_Parm *
PRM_ParmList::getParm(const char *name) const
{
    int i = getParmIndex(name);
    return i >= 0 ? myParms[i] : nullptr;
}

PRM_Parm *
PRM_ParmList::getParm(const char *name, int &index) const
{
    index = getParmIndex(name);
    return index >= 0 ? myParms[index] : nullptr;
}

// Answers the parameter's index and writes its component number to *component, which may be null
// when the caller does not need it. When nothing matches, the answer is -1 and *component is left
// untouched.
int
PRM_ParmList::getParmIndexByComponent(const char *name, int *component) const
{
    if (myParms.size() > theIndexedListSize) {
        auto it = name ? myIndexByComponent.find(name) : myIndexByComponent.end();
        if (it == myIndexByComponent.end())
            return -1;
        if (component)
            *component = it->second.second;
        return it->second.first;
    }
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Template *t = myParms[i]->getTemplate();
        int c = t ? t->findComponent(name) : -1;
        if (c >= 0) {
            if (component)
                *component = c;
            return i;
        }
    }
    return -1;
}

int
PRM_ParmList::indexOf(const PRM_Parm *parm) const
{
    for (size_t i = 0; i < myParms.size(); ++i)
        if (myParms[i] == parm)
            return (int)i;
    return -1;
}

// Without a callback the event is dropped. An index of -1 stands for no single parameter, as when
// finishLoad reports a whole load.
void
PRM_ParmList::sendEvent(int event, int index)
{
    if (myCallback)
        myCallback(myCallbackData, event, index);
}

// Each value gets the new owner before it is asked to reattach its channels, so that it looks for
// them in the new collection. myCollection changes last, so during the loop getChannelCollection
// still answers the old one.
void
PRM_ParmList::setChannelCollection(CH_Collection *collection)
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        if (PRM_Value *v = myParms[i]->getValue()) {
            v->setOwner(collection);
            v->reattachChannels();
        }
    }
    myCollection = collection;
}

// Parameters without a value count as being at their default, and so does an empty list.
int
PRM_ParmList::isDefault() const
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Value *v = myParms[i]->getValue();
        if (v && !v->isDefault())
            return 0;
    }
    return 1;
}

int
PRM_ParmList::hasChannels() const
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Value *v = myParms[i]->getValue();
        if (v && v->getChannelCount() > 0)
            return 1;
    }
    return 0;
}

// A positive answer is kept in the flags, and later calls return 1 without looking until someone
// clears the bit. A negative answer is not kept, so the values are asked again on each call.
int
PRM_ParmList::isTimeDependent()
{
    if (myFlags & PRM_LIST_TIME_DEPENDENT)
        return 1;
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Value *v = myParms[i]->getValue();
        if (v && v->isTimeDependent()) {
            myFlags |= PRM_LIST_TIME_DEPENDENT;
            return 1;
        }
    }
    return 0;
}

void
PRM_ParmList::attachChannels()
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i)
        if (PRM_Value *v = myParms[i]->getValue())
            v->attachChannels();
}

// Stops at the first value, counted from the end, that accepts the name, so one call attaches
// through one parameter at most.
int
PRM_ParmList::attachChannel(const char *name)
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Value *v = myParms[i]->getValue();
        if (v && v->attachChannel(name))
            return 1;
    }
    return 0;
}

int
PRM_ParmList::createChannel(const char *name)
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i)
        if (myParms[i]->createChannel(name, nullptr))
            return 1;
    return 0;
}

void
PRM_ParmList::setKeys(float time, int force, const char *pattern,
                      UT_PtrArray *collect)
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i)
        if (PRM_Value *v = myParms[i]->getValue())
            v->setKeys(time, force, pattern, collect);
}

// Joins the state bits of all values with OR: a bit in the result says that at least one parameter
// has it, not that all of them do.
int
PRM_ParmList::getKeyState(float time)
{
    int state = 0;
    for (int i = (int)myParms.size() - 1; i >= 0; --i)
        if (PRM_Value *v = myParms[i]->getValue())
            state |= v->getKeyStates(time);
    return state;
}

// Finds the key nearest to time in one direction over all parameters. An answer equal to time
// means there is no such key, both from a value and from this method. With next set, time 1 and
// answers of 3, 2 and 1 in turn, the result becomes 3, then 2, and the last answer is passed over,
// so 2 is returned.
float
PRM_ParmList::findKey(float time, bool next) const
{
    if (!myCollection)
        return time;
    CH_Manager *mgr = myCollection->getManager();
    float tol = mgr ? mgr->getTimeTolerance() : 0.00001f;
    float result = time;
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Value *v = myParms[i]->getValue();
        if (!v)
            continue;
        float t = next ? v->findNextKeyTime(time, -1) : v->findPrevKeyTime(time, -1);
        // While result still equals time nothing has been found, and the first real answer is
        // taken as it is. After that a candidate must be nearer by more than the tolerance, so two
        // keys that differ by less count as the same one.
        if (t != time && (result == time || (next ? t < result - tol : t > result + tol)))
            result = t;
    }
    return result;
}

float
PRM_ParmList::findNextKey(float time) const
{
    return findKey(time, true);
}

float
PRM_ParmList::findPrevKey(float time) const
{
    return findKey(time, false);
}

// Asks the parameters first and the collection only if none of them refers to the word.
int
PRM_ParmList::refersTo(const char *word) const
{
    for (int i = (int)myParms.size() - 1; i >= 0; --i) {
        PRM_Value *v = myParms[i]->getValue();
        if (v && v->refersTo(word))
            return 1;
    }
    return myCollection ? myCollection->refersTo(word) : 0;
}

int
PRM_ParmList::renameReferences(const char *oldName, const char *newName,
                               CH_RenameReport &report)
{
    int count = 0;
    for (int i = (int)myParms.size() - 1; i >= 0; --i)
        count += myParms[i]->renameReferences(oldName, newName, report);
    if (myCollection)
        count += myCollection->renameReferences(oldName, newName, report);
    return count;
}

// Takes words as a name followed by its values. For "-v", "a", "3" the loop starts at 1 in mode 1
// and offers the one word after "a" to that parameter; if the value uses it, pos goes to 2 and
// then to 3, which is returned. A word that names no parameter is stepped over alone, and the next
// word is tried as a name.
int
PRM_ParmList::setFromWords(int argc, const char *const *argv)
{
    int pos = 0;
    int mode = 0;
    if (argc > 0 && argv[0] && !std::strcmp(argv[0], "-v")) {
        mode = 1;
        pos = 1;
    }
    // The last word is not tried as a name, since no value could follow it.
    while (pos < argc - 1) {
        int index = -1;
        PRM_Parm *parm = getParm(argv[pos], index);
        if (parm && parm->getValue()) {
            // The value answers how many words it used. The step at the end of the loop then
            // accounts for the name itself.
            pos += parm->getValue()->setFromWords(argc - pos - 1,
                                                  argv + pos + 1, mode, 0);
            parm->valueChanged(1);
            if (myCallback)
                sendEvent(PRM_EVENT_CHANNELS_ADDED, index);
        }
        ++pos;
    }
    return pos;
}

void
PRM_ParmList::runCallback(void *ownerData, float time, int argc,
                          const char *const *argv, CMD_Args &args)
{
    const char *name = argc > 0 && argv[0] ? argv[0] : "";
    PRM_Parm *parm = getParm(name);
    if (!parm) {
        args.err(1) << "Cannot find parameter " << name << "\n";
        return;
    }
    PRM_Template *t = parm->getTemplate();
    PRM_Callback callback = t ? t->getCallback() : nullptr;
    if (!callback) {
        args.err(1) << "Parameter " << name << " does not seem to "
                    << "be a callback parameter\n";
        return;
    }
    const PRM_ChoiceList *menu = nullptr;
    // An ordinal toggle takes its choices from the shared toggle menu, even if its template has a
    // choice list of its own.
    if (t->getValueClass() == PRM_TYPE_ORDINAL &&
        (t->getType() & PRM_TYPE_TOGGLE))
        menu = &PRMtoggleMenu;
    else
        menu = t->getChoiceListPtr();
    // Without a menu the callback gets choice 0, and any words after the name are ignored.
    if (!menu) {
        callback(ownerData, 0, time);
        return;
    }
    // The menu hands back an array that ends at an item with a null token. A null array counts as
    // an empty menu, so no choice can match.
    PRM_Name *items = nullptr;
    menu->getChoiceNames(items, ownerData, 0, 0);
    int count = 0;
    while (items && items[count].getToken())
        ++count;
    // A menu needs exactly one word after the name, and the callback receives the position of the
    // item it matches. With items "a", "b" and "c", the word "b" gives 1. Any other number of
    // words, or a word that matches no item, goes on to the message with the choices.
    if (argc == 2) {
        for (int i = 0; i < count; ++i) {
            if (items[i].matches(argv[1])) {
                callback(ownerData, i, time);
                return;
            }
        }
    }
    args.err(1) << "This parameter requires a value for the callback\n";
    args.err(1) << "   Valid choices are:\n";
    for (int i = 0; i < count; ++i)
        args.err(1) << "\t" << items[i].getToken() << "\n";
}

int
PRM_ParmList::load(std::istream &is, int binary, const char *name)
{
    if (binary)
        loadBinary(is, name);
    else
        loadText(is, name);
    // The readers return nothing and report trouble to the error manager, so the outcome is taken
    // from its severity. A warning, such as the one for a newer version, still counts as a good
    // load.
    return UTgetErrorSeverity() < UT_SEVERITY_ERROR;
}

namespace {

// Builds the text for a message: "{" with the name "n" gives "{ (n)", and a null name gives "{"
// alone.
std::string
expecting(const char *what, const char *name)
{
    std::string text = what;
    if (name)
        text += std::string(" (") + name + ")";
    return text;
}

const char *const theTextLabel = "Parameter List Load (Ascii)";

} // namespace

// Reads "{", an optional version, then parameter names each followed by their data, up to "}".
// Leaving the loop by break still runs finishLoad, so the callback hears of a load that ended
// early; the plain returns skip it.
void
PRM_ParmList::loadText(std::istream &is, const char *name)
{
    UT_String word;
    if (!PRMreadWord(is, word) || !(word == "{")) {
        UTaddError("PRM", PRM_ERR_EXPECTING, expecting("{", name).c_str());
        return;
    }
    bool first = true;
    for (;;) {
        bool got = PRMreadWord(is, word);
        if (!UTcheckInStream(is, theTextLabel, got ? 1 : 0) || !got ||
            UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
        // Only the first word after the brace can introduce a version. Later in the text the same
        // word is looked up as a parameter name.
        if (first && word == "version") {
            first = false;
            got = PRMreadWord(is, word);
            if (!UTcheckInStream(is, theTextLabel, got ? 1 : 0) || !got)
                return;
            if (std::atof(word.buffer()) > 0.8)
                UTaddWarning("PRM", PRM_ERR_NEWER_VERSION, "");
            continue;
        }
        first = false;
        if (word == "}")
            break;
        // Drops the rest of a comment line, up to 8192 characters. At the end of the stream the
        // fail bit is taken off but the end bit stays, so a comment on the last line is not itself
        // a read failure.
        if (word.buffer()[0] == '#') {
            is.ignore(8192, '\n');
            if (is.eof())
                is.clear(is.rdstate() & ~std::ios::failbit);
            continue;
        }
        if (PRM_Parm *parm = getParm(word.buffer())) {
            parm->load(is, 0);
            continue;
        }
        // An unknown parameter: its data is skipped.
        got = PRMreadWord(is, word);
        // The data may open with "(" or with "[". Either way the skip runs to the first ")", so
        // for "[ 2 ] ( 1 5 )" the bracketed part is passed over together with the values.
        if (!got || (!(word == "(") && !(word == "["))) {
            UTaddError("PRM", PRM_ERR_EXPECTING, expecting("(", name).c_str());
            return;
        }
        while (PRMreadWord(is, word) && !(word == ")"))
            ;
    }
    finishLoad();
}

// Reads packets until one with code 0 ends the list. Code 1 holds the version and code 2 a
// parameter's token followed by its data. A packet of another class or code gives a warning and is
// closed like the others, so loading goes on after it.
void
PRM_ParmList::loadBinary(std::istream &is, const char *name)
{
    static const short theClass = UTgetClassPacketID("PRM_ParmList");
    UT_Packet packet;
    for (;;) {
        short classId = 0, code = 0;
        std::istream *body = packet.beginBufferedRead(is, classId, code);
        if (!body)
            break;
        if (classId != theClass) {
            std::string text = std::string("Parameter List Load: ") +
                               (name ? name : "wrong ID");
            UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, text.c_str());
        } else if (code == 0) {
            packet.endBufferedRead();
            break;
        } else if (code == 1) {
            float version = 0.0f;
            UTread(*body, &version, 1);
            // Compared as float, because the stored version is one. The float nearest to 0.8 is
            // slightly above the double 0.8, so a comparison with the double would warn about
            // version 0.8 itself.
            if (*body && version > 0.8f)
                UTaddWarning("PRM", PRM_ERR_NEWER_VERSION, name ? name : "");
            UTcheckInStream(*body, "Parameter List Load (binary)", 0);
        } else if (code == 2) {
            UT_String token;
            if (token.load(*body, 1, 0) && token.buffer()) {
                // The data of an unknown parameter is left unread in the body, and closing the
                // packet below is relied on to move past it.
                if (PRM_Parm *parm = getParm(token.buffer()))
                    parm->load(*body, 1);
            }
        } else {
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, name ? name : "Parameter List Load");
        }
        packet.endBufferedRead();
        if (!UTcheckInStream(is, "Parameter List Load (Binary)", 1) ||
            UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
    }
    finishLoad();
}

// Loaded data can make a list time dependent, so the flag is brought up to date before the owner
// is told. The bit is only added here: if it was set before the load it stays set, whatever was
// read.
void
PRM_ParmList::finishLoad()
{
    if (!(myFlags & PRM_LIST_TIME_DEPENDENT)) {
        for (int i = (int)myParms.size() - 1; i >= 0; --i) {
            PRM_Value *v = myParms[i]->getValue();
            if (v && v->isTimeDependent()) {
                myFlags |= PRM_LIST_TIME_DEPENDENT;
                break;
            }
        }
    }
    sendEvent(PRM_EVENT_CHANNELS_ADDED, -1);
}
