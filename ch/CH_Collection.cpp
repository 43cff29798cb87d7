// Channel collection: channel management, paths and patterns, the
// evaluation entries, channel-local variables, scope bits and the channel
// file readers.
#include "ch/CH_Collection.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_set>

#include "ch/CH_Channel.h"
#include "ch/CH_EvalContext.h"
#include "ch/CH_EvalLock.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "expr/EXPR.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "io/UT_IMemStream.h"
#include "io/UT_Packet.h"
#include "util/UT_Pattern.h"

namespace {
// The collections that hold at least one channel.
std::unordered_set<CH_Collection *> &
collectionsWithChannels()
{
    // Never freed: collections may outlive static destruction order.
    static auto *set = new std::unordered_set<CH_Collection *>;
    return *set;
}
} // namespace

// Replaces the contents of out with the current set members, in whatever order the hash set gives.
// The pointers are not owned by the caller, and one goes stale when its collection is destroyed,
// so a kept list must be fetched again after such a change.
void
CH_Collection::getCollectionsWithChannels(std::vector<CH_Collection *> &out)
{
    out.assign(collectionsWithChannels().begin(),
               collectionsWithChannels().end());
}

// The result is one shared vector that is refilled in place. A later request for another
// character, or after a text change, alters what an earlier caller's reference shows, so copy the
// list if it must outlast such a request.
const std::vector<CH_Collection *> &
CH_Collection::getCollectionsWithText(char c)
{
    // Rebuilt only when some expression text or some collection's channel
    // list changed since the last request for the same character.
    static auto *cache = new std::vector<CH_Collection *>;
    // Starts at the largest 64-bit value so that the first request finds a mismatch and builds the
    // list. builtFor alone could not force that, because 0 is also a character that can be asked
    // for.
    static uint64_t builtAt = ~(uint64_t)0;
    static char builtFor = 0;
    if (builtAt == CHgetTextSerial() && builtFor == c)
        return *cache;
    cache->clear();
    for (CH_Collection *col : collectionsWithChannels()) {
        bool found = false;
        for (unsigned i = 0; !found && i < col->myChannels.count(); i++) {
            CH_Channel *ch = (CH_Channel *)col->myChannels[i];
            for (unsigned k = 0; !found && k < ch->getNSegments(); k++) {
                CH_Segment *seg = ch->getSegment(k);
                const char *text = seg ? seg->getExpressionText() : nullptr;
                // The found flag ends both inner loops, so one matching segment is enough and a
                // collection is listed once. Asking for character 0 matches any segment that has a
                // text, since strchr also finds the terminator.
                found = text && std::strchr(text, c);
            }
        }
        if (found)
            cache->push_back(col);
    }
    builtAt = CHgetTextSerial();
    builtFor = c;
    return *cache;
}

namespace {

// Each row gives a name, the id that channelVariable and its siblings switch on, and flag bits for
// the kind of value. The row with the null name must stay last, because findVariable walks until
// it meets it.
const CH_LocalVariable theLocalVariables[] = {
    {"IV", CH_LOCAL_IV, CH_VAR_VALUES},
    {"OV", CH_LOCAL_OV, CH_VAR_VALUES},
    {"IM", CH_LOCAL_IM, CH_VAR_SLOPES},
    {"OM", CH_LOCAL_OM, CH_VAR_SLOPES},
    {"IA", CH_LOCAL_IA, CH_VAR_ACCELS},
    {"OA", CH_LOCAL_OA, CH_VAR_ACCELS},
    {"OS", CH_LOCAL_OS, CH_VAR_STRING},
    {"CH", CH_LOCAL_CH, CH_VAR_STRING},
    {"LT", CH_LOCAL_LT, 0},
    {"IT", CH_LOCAL_IT, 0},
    {"OT", CH_LOCAL_OT, 0},
    {"LIT", CH_LOCAL_LIT, 0},
    {"LOT", CH_LOCAL_LOT, 0},
    {"PREV_IT", CH_LOCAL_PREV_IT, 0},
    {"NEXT_OT", CH_LOCAL_NEXT_OT, 0},
    {"_NSEGP", CH_LOCAL_NSEGP, CH_VAR_POINTER},
    {"_PSEGP", CH_LOCAL_PSEGP, CH_VAR_POINTER},
    {"_SEGP", CH_LOCAL_SEGP, CH_VAR_POINTER},
    {nullptr, 0, 0}};

// Separators of name-pattern lists.
const char *const thePatternSeparators = ", ";

const char *const theLoadLabel = "Channel Collection Load";

// Channel groups may name other groups ("@" entries); a group that reaches
// itself would otherwise expand without end. Expansion stops at this depth.
const int theMaxGroupDepth = 16;
// Counted per thread, so group expansions running on different threads do not use up each other's
// depth.
thread_local int theGroupDepth = 0;

// Clears the expression error number, writing it only when set: channel
// evaluations that raise no error leave the shared number untouched.
void clearExpressionError()
{
    if (EXPRerrorNumber != 0)
        EXPRclearError();
}

// Paths that climb up and down the tree ("a/../a/../...") are followed
// this many levels at most.
const int theMaxPathDepth = 1000;

int
nameMatches(const char *name, const char *pattern, size_t *work = nullptr,
            size_t workLimit = SIZE_MAX)
{
    // With a counter, the match is charged to the caller's work and stopped by the caller's limit.
    // Without one, the running cook's budget is used instead. A null name is matched as an empty
    // text in both cases.
    if (work)
        return UTmultiMatch(name ? name : "", pattern, 1, thePatternSeparators,
                            nullptr, work, workLimit);
    // A synth's patterns (group entries, scope paths) against a synth's
    // names: charged to the running cook's budget and bounded; a stopped
    // match finds nothing, and the cook ends with the budget's refusal.
    return UTbudgetedMultiMatch(name ? name : "", pattern ? pattern : "", 1,
                                thePatternSeparators,
                                UTcookingBudget(UTgetInterrupt())) > 0;
}

bool
overWork(const size_t *work, size_t workLimit)
{
    // The limit itself is still allowed: with a limit of 100, a count of 100 goes on and 101
    // stops. Without a counter there is no limit to pass.
    return work && *work > workLimit;
}

// Gives an empty text instead of null, so the result can go straight into string functions. It
// points at the channel's own text, not at a copy, so it must not be used after the channel is
// renamed or deleted.
const char *
channelName(const CH_Channel *channel)
{
    const char *name = channel->getName().buffer();
    return name ? name : "";
}

// Appends the channels that the channel groups matching pattern find from
// root. Returns how many were appended.
int
collectGroupChannels(CH_Manager *manager, CH_Collection *root,
                     const char *pattern, UT_PtrArray &out,
                     size_t *work = nullptr, size_t workLimit = SIZE_MAX)
{
    // With the limit at 16, the seventeenth nested expansion on a thread finds nothing, which ends
    // a chain of groups that leads back to itself.
    if (!manager || !root || theGroupDepth >= theMaxGroupDepth)
        return 0;
    int total = 0;
    theGroupDepth++;
    for (int i = manager->getNumGroups() - 1; i >= 0; i--)
    {
        CH_Group *group = manager->getGroup(i);
        if (overWork(work, workLimit))
            break;
        if (!group || !nameMatches(group->getName(), pattern, work, workLimit))
            continue;
        // A group whose entries start with "@" can come back into this function through
        // findChannels, which is why the depth is raised around the whole loop.
        total += group->collectChannels(root, out, 0);
    }
    // The early stop above leaves the loop, not the function, so the depth is lowered on that path
    // too. A return added inside the loop would leave it raised for the rest of the thread's life.
    theGroupDepth--;
    return total;
}

void
setBit(uint32_t &flags, uint32_t mask, int on)
{
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
}

// Moves a scope mask one bit up (not beyond bit 31); the new bit takes the
// old bit's value and is then set to on.
void
pushBit(uint32_t &flags, uint32_t &mask, int on)
{
    int old = (flags & mask) != 0;
    // The lower bits keep the earlier states, which is what makes a pop possible. Flags 1 with
    // mask 1, pushed off, become flags 1 with mask 2: unscoped now, and scoped again after the
    // pop. At bit 31 the mask stays put, so a further push overwrites the top state.
    if (mask < 0x80000000u)
        mask <<= 1;
    setBit(flags, mask, old);
    setBit(flags, mask, on);
}

void
popBit(uint32_t &mask)
{
    // Only the mask moves; the flag bit left behind keeps its value until a later push writes it
    // again. At mask 1 nothing happens, so a pop without a push does no harm to the lowest state.
    if (mask > 1u)
        mask >>= 1;
}

void
applyScopeOp(int op, uint32_t &flags, uint32_t &mask, int on)
{
    switch (op) {
    case CH_Collection::SCOPE_SET: setBit(flags, mask, on); break;
    case CH_Collection::SCOPE_PUSH: pushBit(flags, mask, on); break;
    // A pop takes no value, so on is ignored here.
    default: popBit(mask); break;
    }
}

std::string
formatFloat(float value)
{
    char buffer[64];
    // "%g" keeps six significant digits and may switch to exponent form: 0.1f gives "0.1", and
    // 1234567 gives "1.23457e+06". Text made from a variable can therefore be less exact than its
    // float value.
    std::snprintf(buffer, sizeof(buffer), "%g", (double)value);
    return buffer;
}

} // namespace

const CH_LocalVariable *
CHgetLocalVariableTable()
{
    return theLocalVariables;
}

// ---------------------------------------------------------------------
// Construction.

CH_Collection::CH_Collection(CH_Manager *manager)
    : UT_SymbolTable(64), myManager(nullptr), myScopeFlags(0),
      myScopeMask(1), myCurrentChannel(nullptr), myChanged(0),
      myRegistered(0)
{
    // The slots are emptied before setManager runs, since that call may fill slots 0 and 1. In the
    // other order the installed tables would be lost. Without a manager all slots stay null, and
    // findVariable finds nothing until a manager or a table is set.
    for (int i = 0; i < CH_NUM_VARIABLE_TABLES; i++)
        myVariableTables[i] = nullptr;
    myName.assign("");
    myFullPath.assign("");
    setManager(manager);
}

// Takes over the channels alone; the name, the full path, the scope bits and any extra variable
// tables of src are not copied. The walk goes from last to first while appending, so channels
// listed A, B, C in src are listed C, B, A here.
CH_Collection::CH_Collection(CH_Manager *manager, const CH_Collection &src)
    : CH_Collection(manager)
{
    for (int i = (int)src.myChannels.count() - 1; i >= 0; i--)
    {
        const CH_Channel *channel = (const CH_Channel *)src.myChannels[i];
        addChannel(new CH_Channel(this, *channel));
    }
}

CH_Collection::~CH_Collection()
{
    myCurrentChannel = nullptr;
    while (myChannels.count() > 0)
    {
        CH_Channel *channel = (CH_Channel *)myChannels.removeLast();
        // The symbol is dropped before the delete because its key is read from the channel's own
        // name.
        deleteSymbol(channelName(channel));
        delete channel;
    }
    // Without the erase, the set would keep a pointer to a dead collection. The serial is raised
    // as well because the list cached by getCollectionsWithText may still hold this collection.
    collectionsWithChannels().erase(this);
    CHbumpTextSerial();
    unregister();
}

void
CH_Collection::setManager(CH_Manager *manager)
{
    // The first non-null manager stays for good, and later calls are ignored. The variable tables
    // are therefore installed once, and a table set afterwards with setVariableTable is not
    // overwritten.
    if (myManager || !manager)
        return;
    myManager = manager;
    installVariableTables();
}

void
CH_Collection::installVariableTables()
{
    myVariableTables[0] = CH_Manager::getGlobalVariableTable();
    myVariableTables[1] = theLocalVariables;
}

// The pointer is stored, not the rows, so the table must live as long as the collection uses it,
// and it must end with a row whose name is null. Passing null empties the slot. An index out of
// range is ignored.
void
CH_Collection::setVariableTable(int index, const CH_LocalVariable *table)
{
    if (index >= 0 && index < CH_NUM_VARIABLE_TABLES)
        myVariableTables[index] = table;
}

const CH_LocalVariable *
CH_Collection::getVariableTable(int index) const
{
    if (index >= 0 && index < CH_NUM_VARIABLE_TABLES)
        return myVariableTables[index];
    return nullptr;
}

// ---------------------------------------------------------------------
// Tree questions: a stand-alone collection has no parent and no children.

CH_Manager *
CH_Collection::getManager() const
{
    return myManager;
}

// Resolves a single path component. Callers such as findChannel split the path at "/" first. The
// result is null for ".." at the top of the tree or when no child has the name.
CH_Collection *
CH_Collection::findCollection(const char *path) const
{
    if (!path)
        return nullptr;
    if (std::strcmp(path, ".") == 0)
        return const_cast<CH_Collection *>(this);
    if (std::strcmp(path, "..") == 0)
        return getParent();
    return findChildCollection(path);
}

void
CH_Collection::getFullPath(UT_String &path) const
{
    path.assign(myFullPath.buffer());
}

const UT_String &
CH_Collection::getName() const
{
    return myName;
}

CH_Collection *
CH_Collection::getParentNetworkCollection() const
{
    return nullptr;
}

CH_Collection *
CH_Collection::getParent() const
{
    return nullptr;
}

CH_Collection *
CH_Collection::findChildCollection(const char *) const
{
    return nullptr;
}

CH_Collection *
CH_Collection::getChildCollection(const char *name) const
{
    return findChildCollection(name);
}

int
CH_Collection::getChildCollections(UT_PtrArray &, int) const
{
    return 0;
}

int
CH_Collection::getChildNames(UT_PtrArray &, int) const
{
    return 0;
}

void
CH_Collection::setName(const char *name)
{
    myName.assign(name ? name : "");
}

void
CH_Collection::setFullPath(const char *path)
{
    myFullPath.assign(path ? path : "");
}

CH_Collection *
CH_Collection::getRoot() const
{
    // Climbs until a collection has no parent, so a stand-alone collection is its own root. The
    // loop relies on the parent chain having an end.
    const CH_Collection *c = this;
    for (CH_Collection *p = c->getParent(); p; p = p->getParent())
        c = p;
    return const_cast<CH_Collection *>(c);
}

// ---------------------------------------------------------------------
// Variables.

const CH_LocalVariable *
CH_Collection::findVariable(const char *name, int *table) const
{
    if (!name)
        return nullptr;
    // Searches from the highest slot down, so a name in a later table hides the same name in an
    // earlier one: the channel-local names in slot 1 win over the manager's names in slot 0. The
    // table output is written on a match and left alone otherwise.
    for (int t = CH_NUM_VARIABLE_TABLES - 1; t >= 0; t--)
    {
        const CH_LocalVariable *v = myVariableTables[t];
        if (!v)
            continue;
        for (; v->name; v++)
        {
            if (std::strcmp(v->name, name) == 0)
            {
                if (table)
                    *table = t;
                return v;
            }
        }
    }
    return nullptr;
}

float
CH_Collection::getVariableValue(int table, int id)
{
    // Table 0 is answered by the manager and table 1 by the current channel. This version gives 0
    // for any other table.
    if (table == 0)
    {
        CH_Manager *manager = getManager();
        return manager ? manager->getGlobalValue(id) : 0.0f;
    }
    if (table != 1)
        return 0.0f;
    return channelVariable(myCurrentChannel, id);
}

// Answers from the context where it can, not from myCurrentChannel or the manager's own time, so a
// nested evaluation for another time or channel gets its own values. What the context lacks is
// taken from the collection's state.
float
CH_Collection::variableValueFor(int table, int id, const CH_EvalContext &ctx)
{
    if (table == 0)
        return ctx.manager ? ctx.manager->getGlobalValueAt(id, ctx.time)
                           : getVariableValue(table, id);
    if (table == 1)
        return channelVariable(ctx.channel ? ctx.channel : myCurrentChannel,
                               id);
    return ownerVariableFor(table, id, ctx);
}

float
CH_Collection::ownerVariableFor(int table, int id, const CH_EvalContext &)
{
    // The context is not used here, so this default gives what getVariableValue gives.
    return getVariableValue(table, id);
}

void
CH_Collection::ownerVariableStringFor(int table, int id, UT_String &out,
                                      const CH_EvalContext &)
{
    getVariableString(table, id, out);
}

// The text counterpart of variableValueFor, with the same choice between context and collection
// state, so that a variable's text and its number describe the same time and channel.
void
CH_Collection::variableStringFor(int table, int id, UT_String &out,
                                 const CH_EvalContext &ctx)
{
    if (table == 0 && ctx.manager)
    {
        ctx.manager->getGlobalValueTextAt(id, ctx.time, out);
        out.makeOwned();
        return;
    }
    if (table == 1)
    {
        channelVariableString(ctx.channel ? ctx.channel : myCurrentChannel,
                              id, out);
        return;
    }
    // Table 0 gets here when the context has no manager; the collection's own manager then
    // supplies the text.
    if (table == 0)
        getVariableString(table, id, out);
    else
        ownerVariableStringFor(table, id, out, ctx);
}

float
CH_Collection::channelVariable(CH_Channel *channel, int id)
{
    if (!channel)
        return 0.0f;
    CH_Segment *segment = channel->getCurrentSegment();
    // These five are asked of the channel, which copes with having no current segment, so they
    // come before the segment test below. IT and OT are absolute while LIT and LOT are local to
    // the channel: with the channel starting at 10 and the segment at 2, IT is 12 and LIT is 2.
    switch (id)
    {
    case CH_LOCAL_LT:
        return channel->getLocalTime();
    case CH_LOCAL_IT:
        return channel->getCurrentSegmentStart();
    case CH_LOCAL_OT:
        return channel->getCurrentSegmentEnd();
    case CH_LOCAL_PREV_IT:
        return channel->getPreviousSegmentStart();
    case CH_LOCAL_NEXT_OT:
        return channel->getNextSegmentEnd();
    default:
        break;
    }
    if (!segment)
        return 0.0f;
    switch (id)
    {
    case CH_LOCAL_LIT:
        return segment->getStart();
    case CH_LOCAL_LOT:
        return segment->getEnd();
    case CH_LOCAL_IV:
        return segment->getInValue();
    case CH_LOCAL_OV:
        return segment->getOutValue();
    case CH_LOCAL_IM:
        return segment->getInSlope();
    case CH_LOCAL_OM:
        return segment->getOutSlope();
    case CH_LOCAL_IA:
        return segment->getInAcceleration();
    case CH_LOCAL_OA:
        return segment->getOutAcceleration();
    default:
        return 0.0f;
    }
}

void
CH_Collection::getVariableString(int table, int id, UT_String &out)
{
    if (table == 0)
    {
        CH_Manager *manager = getManager();
        if (manager)
            manager->getGlobalValueText(id, out);
        else
            out = "";
        out.makeOwned();
        return;
    }
    if (table != 1)
    {
        out = "";
        return;
    }
    channelVariableString(myCurrentChannel, id, out);
}

void
CH_Collection::channelVariableString(CH_Channel *channel, int id,
                                     UT_String &out)
{
    switch (id)
    {
    case CH_LOCAL_OS:
    {
        const char *name = getName().buffer();
        out.assign(name ? name : "");
        return;
    }
    case CH_LOCAL_CH:
        out.assign(channel ? channelName(channel) : "");
        return;
    // Segment pointers have no text form, so they give an empty text. getVariablePointer is the
    // way to reach them.
    case CH_LOCAL_SEGP:
    case CH_LOCAL_PSEGP:
    case CH_LOCAL_NSEGP:
        out = "";
        return;
    default:
        break;
    }
    // The test relies on the ids of the numeric variables lying between 0 and CH_LOCAL_OA. A
    // numeric variable whose id lies above that would come out as an empty text.
    if (id < 0 || id > CH_LOCAL_OA)
    {
        out = "";
        return;
    }
    // A missing channel or segment counts as 0 here, so the result is "0" and not an empty text.
    out.assign(formatFloat(channelVariable(channel, id)).c_str());
}

void *
CH_Collection::getVariablePointer(int table, int id)
{
    if (table == 0)
    {
        CH_Manager *manager = getManager();
        return manager ? manager->getGlobalValuePointer(id) : nullptr;
    }
    if (table != 1)
        return nullptr;
    // OS and CH need no segment, so they are settled first; CH can still give null when there is
    // no current channel. The numeric variables have no pointer and end in null below.
    switch (id)
    {
    case CH_LOCAL_OS:
        return this;
    case CH_LOCAL_CH:
        return myCurrentChannel;
    default:
        break;
    }
    CH_Segment *segment =
        myCurrentChannel ? myCurrentChannel->getCurrentSegment() : nullptr;
    if (!segment)
        return nullptr;
    switch (id)
    {
    case CH_LOCAL_SEGP:
        return segment;
    case CH_LOCAL_PSEGP:
        return segment->getPrev();
    case CH_LOCAL_NSEGP:
        return segment->getNext();
    default:
        return nullptr;
    }
}

void
CH_Collection::channelChanged(int event, CH_Channel *)
{
    // Event 5 leaves the mark as it is, event 0 clears it, and any other event sets it: after
    // event 3 myChanged is 1, after event 0 it is 0.
    if (event != 5)
        myChanged = (event != 0);
}

// ---------------------------------------------------------------------
// Channels.

int
CH_Collection::isValidChannelName(const char *name)
{
    if (!name)
        return 0;
    // An empty text passes, since there is no character to refuse, while null does not. Bytes
    // above 127 fail the ranges below, so a name with accented UTF-8 letters is refused in any
    // locale.
    for (const unsigned char *p = (const unsigned char *)name; *p; p++)
    {
        int c = *p;
        // isalnum in the C locale: ASCII letters and digits only.
        int alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '_' && c != ':')
            return 0;
    }
    return 1;
}

// Looks in the symbol table, not in myChannels. Code that adds, renames or removes a channel has
// to keep the two in step, or a listed channel can no longer be found by name.
CH_Channel *
CH_Collection::getChannel(const char *name) const
{
    if (!name)
        return nullptr;
    void *value = nullptr;
    if (findSymbol(name, value))
        return (CH_Channel *)value;
    return nullptr;
}

CH_Channel *
CH_Collection::addChannel(const char *name)
{
    CH_Channel *channel = getChannel(name);
    // An existing channel is returned unchanged, so a caller cannot tell from the result whether
    // the channel is new. Null comes back for a null name or one with a character that is not
    // allowed.
    if (channel)
        return channel;
    if (!isValidChannelName(name))
        return nullptr;
    channel = new CH_Channel(this, name, 0.0f);
    addSymbol(name, channel);
    myChannels.append(channel);
    collectionsWithChannels().insert(this);
    // A change of the channel list can change which collections hold a given character, so the
    // serial is raised to make getCollectionsWithText rebuild its list.
    CHbumpTextSerial();
    return channel;
}

// Takes ownership: the destructor and deleteChannel delete what is listed here. The channel may
// come back under another name, because a name already in the table is replaced by a unique one.
// Callers should read the name again instead of assuming the one they passed.
CH_Channel *
CH_Collection::addChannel(CH_Channel *channel)
{
    if (!channel)
        return channel;
    void *value = nullptr;
    // Checked again after each renaming, so the loop ends when the table no longer knows the name.
    while (findSymbol(channelName(channel), value))
    {
        char *unique = uniqueName(channelName(channel));
        if (!unique)
            break;
        channel->setName(unique);
        // The unique name is the caller's to release with free, which can be done at once because
        // setName has already been called.
        std::free(unique);
    }
    addSymbol(channelName(channel), channel);
    myChannels.append(channel);
    collectionsWithChannels().insert(this);
    CHbumpTextSerial();
    // Needed for a channel that was made for another owner or for none, since its events and its
    // manager are reached through the owner.
    channel->setCollection(this);
    return channel;
}

CH_Channel *
CH_Collection::addChannelCopy(const CH_Channel &src)
{
    return addChannel(new CH_Channel(this, src));
}

CH_Channel *
CH_Collection::duplicateChannel(const char *name)
{
    CH_Channel *src = getChannel(name);
    if (!src)
        return nullptr;
    return addChannelCopy(*src);
}

int
CH_Collection::renameChannel(const char *oldName, const char *newName)
{
    // An unknown old name gives a null channel, which the other overload turns into 0.
    return renameChannel(getChannel(oldName), newName);
}

int
CH_Collection::renameChannel(CH_Channel *channel, const char *newName)
{
    if (!channel || !isValidChannelName(newName))
        return 0;
    // The channel's present name is also taken, by the channel itself, so renaming a channel to
    // its own name returns 0 too.
    if (getChannel(newName))
        return 0;
    if (channel->getCollection() != this || myChannels.find(channel) < 0)
        return 0;
    // Copy the new name first: it may be the channel's own text.
    std::string copy(newName);
    // The old key must go while the channel still has its old name; after setName there would be
    // no way to tell which entry to drop. Expressions that mention the old name are not touched
    // here; renameReferences does that.
    deleteSymbol(channelName(channel));
    channel->setName(copy.c_str());
    addSymbol(channelName(channel), channel);
    return 1;
}

// Takes the channel out without deleting it, so the caller owns it afterwards. A channel that is
// not listed here gives 0 and nothing changes. The channel's owner pointer is not reset; adding it
// to another collection does that.
int
CH_Collection::removeChannel(CH_Channel *channel)
{
    if (!channel)
        return 0;
    int index = myChannels.find(channel);
    if (index < 0)
        return 0;
    myChannels.removeIndex((unsigned)index);
    // Keeps the rule that the global set holds just the collections with at least one channel.
    if (myChannels.count() == 0)
        collectionsWithChannels().erase(this);
    CHbumpTextSerial();
    // The entry is dropped only when it leads to this very channel, so that removing one channel
    // cannot unhook a different one found under the same name.
    if (getChannel(channelName(channel)) == channel)
        deleteSymbol(channelName(channel));
    // Variables are read through this pointer, so it must not go on pointing at a channel the
    // caller may delete next.
    if (myCurrentChannel == channel)
        myCurrentChannel = nullptr;
    return 1;
}

void
CH_Collection::deleteChannel(const char *name)
{
    deleteChannel(getChannel(name));
}

void
CH_Collection::deleteChannel(CH_Channel *channel)
{
    // Deletes just what removeChannel found in this collection. Null, or a channel listed
    // elsewhere, is left alone.
    if (removeChannel(channel))
        delete channel;
}

void
CH_Collection::deleteChannel(unsigned index)
{
    if (index < myChannels.count())
        deleteChannel((CH_Channel *)myChannels[index]);
}

int
CH_Collection::channelScoped(const CH_Channel *channel)
{
    return channel->isScoped();
}

int
CH_Collection::deleteChannels(int onlyScoped, int recurse)
{
    int count = 0;
    // Runs backwards so that a removal does not shift the channels still to be visited. The index
    // is tested again on each turn in case deleting one channel shortened the list by more than
    // one.
    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        if (i >= (int)myChannels.count())
            continue;
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        if (onlyScoped && !channelScoped(channel))
            continue;
        deleteChannel(channel);
        count++;
    }
    if (recurse)
    {
        UT_PtrArray children;
        getChildCollections(children, onlyScoped);
        for (unsigned i = 0; i < children.count(); i++)
        {
            CH_Collection *child = (CH_Collection *)children[i];
            if (child && child != this)
                count += child->deleteChannels(onlyScoped, recurse);
        }
    }
    return count;
}

// Appends to out without clearing it, from the last channel to the first. The channels still
// belong to the collection.
int
CH_Collection::getChannels(UT_PtrArray &out, int onlyScoped) const
{
    int count = 0;
    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        if (onlyScoped && !channelScoped(channel))
            continue;
        out.append(channel);
        count++;
    }
    return count;
}

int
CH_Collection::getChannelNames(UT_PtrArray &out, int onlyScoped) const
{
    int count = 0;
    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        if (onlyScoped && !channelScoped(channel))
            continue;
        // The entries point at the channels' own name texts. They must not be freed, and they go
        // stale when the channel is renamed or deleted.
        out.append((void *)channelName(channel));
        count++;
    }
    return count;
}

int
CH_Collection::getNumChannels(int onlyScoped) const
{
    if (!onlyScoped)
        return (int)myChannels.count();
    int count = 0;
    for (unsigned i = 0; i < myChannels.count(); i++)
        if (channelScoped((const CH_Channel *)myChannels[i]))
            count++;
    return count;
}

void
CH_Collection::getChannelPath(const CH_Channel *channel, UT_String &out) const
{
    UT_String path;
    // A full path of "/a/b" and a channel "tx" give "/a/b/tx", and an empty full path gives "/tx".
    // A null channel leaves the path ending in "/".
    getFullPath(path);
    std::string text(path.buffer() ? path.buffer() : "");
    text += "/";
    if (channel)
        text += channelName(channel);
    out.assign(text.c_str());
}

// The caller must provide room for getNumChannels(onlyScoped) values. They are written from the
// last channel to the first, the order getChannels and getChannelNames use, so entries of the
// three match by index. The channels are evaluated directly, without the current channel or the
// error report that evalChannel sets up.
int
CH_Collection::evaluateChannels(float *values, float time, int onlyScoped)
{
    if (!values)
        return 0;
    int count = 0;
    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        if (onlyScoped && !channelScoped(channel))
            continue;
        values[count++] = channel->evaluate(time);
    }
    return count;
}

// ---------------------------------------------------------------------
// Paths and patterns.

CH_Channel *
CH_Collection::findChannel(const char *path) const
{
    if (!path)
        return nullptr;
    const CH_Collection *c = this;
    const char *p = path;
    // A leading "/" makes the path absolute; otherwise the walk starts at this collection. For
    // "../b/tx" it goes to the parent, then to the child "b", and asks that one for the channel
    // "tx".
    if (*p == '/')
    {
        c = getRoot();
        while (*p == '/')
            p++;
    }
    std::string component;
    for (;;)
    {
        const char *slash = std::strchr(p, '/');
        if (!slash)
            break;
        component.assign(p, (size_t)(slash - p));
        p = slash;
        while (*p == '/')
            p++;
        if (component.empty())
            continue;
        c = c->findCollection(component.c_str());
        if (!c)
            return nullptr;
    }
    // What follows the last "/" is taken literally as a channel name; patterns are handled by
    // traverseChannels and findChannels.
    return c->getChannel(p);
}

void
CH_Collection::traverseChannels(const char *pattern,
                                CH_ChannelCallback callback,
                                void *data) const
{
    if (!pattern || !callback)
        return;
    if (*pattern == '/')
    {
        while (*pattern == '/')
            pattern++;
        getRoot()->traverseFrom(pattern, callback, data, 0);
        return;
    }
    traverseFrom(pattern, callback, data, 0);
}

// The traversal below the leading "/": each path component moves on to
// the collections it selects. Repeated "/" inside the pattern count as one
// and "." components are skipped in place; depth bounds the walk for
// patterns that go up and down the tree without end.
void
CH_Collection::traverseFrom(const char *pattern, CH_ChannelCallback callback,
                            void *data, int depth) const
{
    if (depth > theMaxPathDepth)
        return;

    if (*pattern == '@')
    {
        // The groups search from the root, whichever collection the walk has reached. The channels
        // are gathered before the first call, so the callback runs outside the group expansion,
        // but it must not delete a channel still waiting in found.
        UT_PtrArray found;
        collectGroupChannels(getManager(), getRoot(), pattern + 1, found);
        for (int i = (int)found.count() - 1; i >= 0; i--)
            callback(nullptr, (CH_Channel *)found[(unsigned)i], data);
        return;
    }

    const char *slash;
    std::string first;
    // Leaves with slash null when the pattern is down to its last component, or with first holding
    // a component and pattern moved on to the rest. For "./a//tx" the "." is skipped, first
    // becomes "a" and pattern becomes "tx".
    for (;;)
    {
        slash = std::strchr(pattern, '/');
        if (!slash)
            break;
        first.assign(pattern, (size_t)(slash - pattern));
        pattern = slash;
        while (*pattern == '/')
            pattern++;
        if (first != ".")
            break;
    }

    if (slash)
    {
        if (first == "..")
        {
            // At the top of the tree there is no parent, and the traversal ends quietly without a
            // call.
            CH_Collection *parent = getParent();
            if (parent)
                parent->traverseFrom(pattern, callback, data, depth + 1);
            return;
        }
        UT_PtrArray children;
        getChildCollections(children, 0);
        for (unsigned i = 0; i < children.count(); i++)
        {
            CH_Collection *child = (CH_Collection *)children[i];
            if (child && nameMatches(child->getName().buffer(), first.c_str()))
                child->traverseFrom(pattern, callback, data, depth + 1);
        }
        return;
    }

    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        // The callback may delete the channel it is given. Going backwards with this test keeps
        // the walk valid even when several channels disappear.
        if (i >= (int)myChannels.count())
            continue;
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        if (nameMatches(channelName(channel), pattern))
            callback(nullptr, channel, data);
    }
}

// Matches the channels of this collection only; the pattern is a list of name patterns, not a
// path. Results are added to out, and the returned number counts what this call added. When the
// work limit is passed, the search stops and what was found so far stays in out.
int
CH_Collection::findChannels(UT_PtrArray &out, const char *pattern,
                            size_t *work, size_t workLimit) const
{
    if (!pattern)
        return 0;
    if (*pattern == '@')
        return collectGroupChannels(getManager(), getRoot(), pattern + 1, out,
                                    work, workLimit);
    int count = 0;
    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        if (overWork(work, workLimit))
            break;
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        if (nameMatches(channelName(channel), pattern, work, workLimit))
        {
            out.append(channel);
            count++;
        }
    }
    return count;
}

// ---------------------------------------------------------------------
// Evaluation.

float
CH_Collection::evalChannel(CH_Channel *channel, float time)
{
    return evalChannel(channel, time, EXPR_Context(time));
}

float
CH_Collection::evalChannel(CH_Channel *channel, float time,
                           const EXPR_Context &caller)
{
    if (!channel)
        return 0.0f;
    // Made before the shared error number and myCurrentChannel are touched, and released when the
    // function returns, so it spans both the evaluation and the error report.
    CH_EvalTurn turn;
    // An error left by earlier work would otherwise be reported below against this channel.
    clearExpressionError();
    CH_Manager *manager = getManager();
    // An expression may evaluate another channel of this collection before the outer one is done.
    // Saving and restoring lets the outer evaluation go on with its own channel as the current
    // one.
    CH_Channel *savedChannel = myCurrentChannel;
    myCurrentChannel = channel;

    // The expressions of the channel's segments evaluate for the time asked
    // for, the channel and the collection that owns it; nothing of the
    // manager changes, so evaluations of other collections may run beside.
    float value;
    if (manager)
    {
        // The channel may belong to another collection than the one asked. Its expressions must
        // resolve their names from the owner, so the owner goes into the context, and this
        // collection stands in when there is none.
        CH_Collection *owner = channel->getCollection();
        CH_EvalContext ctx(time, manager, owner ? owner : this, channel);
        ctx.inheritCaller(caller);
        value = channel->evaluate(time, &ctx);
    }
    else
    {
        // A channel evaluated this way has its expressions work with the channel's own
        // evalContext.
        value = channel->evaluate(time);
    }

    myCurrentChannel = savedChannel;
    reportExpressionError(channel);
    return value;
}

void
CH_Collection::evalChannelArray(CH_Channel *channel, float start, float end,
                                float *values, int count)
{
    evalChannelArray(channel, start, end, values, count, EXPR_Context(start));
}

// The array form of evalChannel, with the same order of steps. The sample times differ, so no
// single context is built here; the channel is handed the caller instead. With a null channel,
// values is left unwritten.
void
CH_Collection::evalChannelArray(CH_Channel *channel, float start, float end,
                                float *values, int count,
                                const EXPR_Context &caller)
{
    if (!channel)
        return;
    CH_EvalTurn turn;
    clearExpressionError();
    CH_Channel *savedChannel = myCurrentChannel;
    myCurrentChannel = channel;
    channel->evaluateArray(start, end, values, count, caller);
    myCurrentChannel = savedChannel;
    reportExpressionError(channel);
}

void
CH_Collection::reportExpressionError(CH_Channel *channel)
{
    int number = EXPRerrorNumber;
    if (number == 0)
        return;
    // Numbers 1 to 11 have their own text; any other non-zero number falls back to text 7. The
    // index must stay inside this range because it comes from a shared variable.
    const char *text = (number > 0 && number < 12) ? EXPRerrorTexts[number]
                                                   : EXPRerrorTexts[7];
    UT_String path;
    getFullPath(path);
    // Adds the channel's path in brackets, so a channel "tx" under "/a/b" ends the message with "
    // (/a/b/tx)".
    std::string argument(text ? text : "");
    argument += " (";
    argument += path.buffer() ? path.buffer() : "";
    argument += "/";
    argument += channel ? channelName(channel) : "";
    argument += ")";
    UTaddError("CH", CH_ERR_EXPRESSION, argument.c_str());
    // Cleared once reported, so an outer evaluation that is still running does not report the same
    // error again under its own channel.
    EXPRclearError();
}

float
CH_Collection::getCurrentInValue() const
{
    CH_Segment *segment =
        myCurrentChannel ? myCurrentChannel->getCurrentSegment() : nullptr;
    return segment ? segment->getInValue() : 0.0f;
}

void
CH_Collection::getCurveContext(float *localTime, float *start, float *end,
                               float *inValue, float *outValue) const
{
    CH_Channel *channel = myCurrentChannel;
    // Without a current channel none of the outputs is written, so the caller must set its
    // variables beforehand. An output that is not wanted may be null.
    if (!channel)
        return;
    float lt = channel->getLocalTime();
    float s, e, in, out;
    CH_Segment *segment = channel->getCurrentSegment();
    if (segment)
    {
        s = segment->getStart();
        e = segment->getEnd();
        in = segment->getInValue();
        out = segment->getOutValue();
    }
    else
    {
        s = channel->getStart();
        e = s + channel->getLength();
        in = 0.0f;
        out = 0.0f;
    }
    if (localTime)
        *localTime = lt;
    if (start)
        *start = s;
    if (end)
        *end = e;
    if (inValue)
        *inValue = in;
    if (outValue)
        *outValue = out;
}

void
CH_Collection::getCurrentSlopes(float *inSlope, float *outSlope,
                                float *inAcceleration,
                                float *outAcceleration) const
{
    CH_Segment *segment =
        myCurrentChannel ? myCurrentChannel->getCurrentSegment() : nullptr;
    // As in getCurveContext, the outputs keep what the caller put there when there is no current
    // segment.
    if (!segment)
        return;
    if (inSlope)
        *inSlope = segment->getInSlope();
    if (outSlope)
        *outSlope = segment->getOutSlope();
    if (inAcceleration)
        *inAcceleration = segment->getInAcceleration();
    if (outAcceleration)
        *outAcceleration = segment->getOutAcceleration();
}

// ---------------------------------------------------------------------
// References.

int
CH_Collection::refersTo(const char *name) const
{
    for (unsigned i = 0; i < myChannels.count(); i++)
        if (((CH_Channel *)myChannels[i])->refersTo(name))
            return 1;
    return 0;
}

void
CH_Collection::forEachReferringChannel(const char *name,
                                       CH_ChannelCallback callback,
                                       void *data)
{
    if (!callback)
        return;
    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        // Allows the callback to delete the channel it is given, as in traverseFrom.
        if (i >= (int)myChannels.count())
            continue;
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        if (channel->refersTo(name))
            callback(nullptr, channel, data);
    }
}

int
CH_Collection::renameReferences(const char *oldName, const char *newName,
                                CH_RenameReport &report)
{
    int total = 0;
    for (int i = (int)myChannels.count() - 1; i >= 0; i--)
    {
        CH_Channel *channel = (CH_Channel *)myChannels[(unsigned)i];
        total += channel->renameReferences(oldName, newName, report);
    }
    return total;
}

// ---------------------------------------------------------------------
// Scope.

void
CH_Collection::setScope(int on, int recurse)
{
    // This and the five functions below differ just in the operation and in the second argument: 0
    // works on the collection's own bits, 1 on its channels' bits. The two sets of bits are
    // separate, so a push on one must be undone by a pop on the same one.
    changeScope(SCOPE_SET, 0, on, recurse);
}

void
CH_Collection::setChannelsScope(int on, int recurse)
{
    changeScope(SCOPE_SET, 1, on, recurse);
}

void
CH_Collection::pushScope(int on, int recurse)
{
    changeScope(SCOPE_PUSH, 0, on, recurse);
}

void
CH_Collection::pushChannelsScope(int on, int recurse)
{
    changeScope(SCOPE_PUSH, 1, on, recurse);
}

void
CH_Collection::popScope(int recurse)
{
    changeScope(SCOPE_POP, 0, 0, recurse);
}

void
CH_Collection::popChannelsScope(int recurse)
{
    changeScope(SCOPE_POP, 1, 0, recurse);
}

// One scope operation on the collection's own bits (channels 0) or on
// every channel's bits (channels 1), and with recurse on every collection
// below.
void
CH_Collection::changeScope(int op, int channels, int on, int recurse)
{
    if (channels) {
        for (unsigned i = 0; i < myChannels.count(); i++) {
            CH_Channel *channel = (CH_Channel *)myChannels[i];
            // The bits are changed in local copies and written back together, because a push
            // alters both the flags and the mask.
            uint32_t flags = channel->getScopeFlags();
            uint32_t mask = channel->getScopeMask();
            applyScopeOp(op, flags, mask, on);
            channel->setScopeFlags(flags);
            channel->setScopeMask(mask);
        }
    } else {
        applyScopeOp(op, myScopeFlags, myScopeMask, on);
    }
    if (!recurse)
        return;
    UT_PtrArray children;
    getChildCollections(children, 0);
    for (unsigned i = 0; i < children.count(); i++)
        if (children[i] && children[i] != this)
            ((CH_Collection *)children[i])->changeScope(op, channels, on,
                                                        recurse);
}

namespace {

// Appends c and every collection below it (each once).
void
gatherTree(CH_Collection *c, UT_PtrArray &out, int depth)
{
    // The test against out keeps a collection that is reachable twice from being listed twice, and
    // also ends the recursion if the tree leads back to itself.
    if (!c || out.find(c) >= 0 || depth > theMaxPathDepth)
        return;
    out.append(c);
    UT_PtrArray children;
    c->getChildCollections(children, 0);
    for (unsigned i = 0; i < children.count(); i++)
        gatherTree((CH_Collection *)children[i], out, depth + 1);
}

// Follows the collection components of one scope path (all but the last
// component) from c; appends the collections reached.
void
resolveScopePath(CH_Collection *c, const char *path, UT_PtrArray &out,
                 int depth)
{
    if (!c || depth > theMaxPathDepth)
        return;
    while (*path == '/')
        path++;
    const char *slash = std::strchr(path, '/');
    if (!slash)
    {
        // The path is down to the channel pattern, so c is a collection to search. Several
        // patterns or branches can lead to the same one, hence the unique append.
        out.appendUnique(c, 1);
        return;
    }
    std::string first(path, (size_t)(slash - path));
    const char *rest = slash + 1;
    if (first.empty() || first == ".")
    {
        resolveScopePath(c, rest, out, depth + 1);
        return;
    }
    if (first == "..")
    {
        // Above the root this passes null, which the test at the top turns into a path that
        // reaches nothing.
        resolveScopePath(c->getParent(), rest, out, depth + 1);
        return;
    }
    UT_PtrArray children;
    c->getChildCollections(children, 0);
    for (unsigned i = 0; i < children.count(); i++)
    {
        CH_Collection *child = (CH_Collection *)children[i];
        if (child && nameMatches(child->getName().buffer(), first.c_str()))
            resolveScopePath(child, rest, out, depth + 1);
    }
}

const char *
lastComponent(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void
applyScope(uint32_t &flags, uint32_t &mask, int matched, int mode)
{
    switch (mode)
    {
    case 0:
        setBit(flags, mask, matched);
        break;
    case 1:
        // Modes 1 and 2 leave unmatched items as they are, which lets a caller add to or take from
        // the present scope. Mode 0 replaces it.
        if (matched)
            setBit(flags, mask, 1);
        break;
    case 2:
        if (matched)
            setBit(flags, mask, 0);
        break;
    case 3:
        // Unmatched items are pushed too, so that all masks in the tree move together and one pop
        // over the tree brings the earlier scope back.
        pushBit(flags, mask, matched);
        break;
    default:
        break;
    }
}

} // namespace

// Each "+"-separated pattern is a path of collection name patterns ending
// in a channel name pattern. With channels, the matching channels of the
// collections reached are the ones selected; otherwise the collections
// reached that hold a channel matching the last component. Every
// collection (or channel) of the tree is visited: the selected ones are
// set (modes 0, 1), cleared (mode 2) or pushed set (mode 3); the others
// are cleared (mode 0), pushed cleared (mode 3) or left alone.
void
CH_Collection::scopePattern(const char *patterns, int channels, int mode)
{
    if (!patterns)
        return;
    UT_PtrArray selected;
    std::string all(patterns);
    size_t pos = 0;
    // For "a/tx+b/ty", which is 9 long, the first turn takes "a/tx" and sets pos to 5; the second
    // takes "b/ty" and sets pos to 10, which ends the loop. Empty pieces, as in "a++b", are
    // skipped.
    while (pos <= all.size())
    {
        size_t plus = all.find('+', pos);
        if (plus == std::string::npos)
            plus = all.size();
        std::string one = all.substr(pos, plus - pos);
        pos = plus + 1;
        if (one.empty())
            continue;
        const CH_Collection *from = this;
        const char *path = one.c_str();
        if (*path == '/')
            from = getRoot();
        UT_PtrArray reached;
        resolveScopePath(const_cast<CH_Collection *>(from), path, reached, 0);
        const char *channelPattern = lastComponent(path);
        for (unsigned i = 0; i < reached.count(); i++)
        {
            CH_Collection *c = (CH_Collection *)reached[i];
            UT_PtrArray found;
            c->findChannels(found, channelPattern);
            if (channels)
            {
                for (unsigned j = 0; j < found.count(); j++)
                    selected.appendUnique(found[j], 1);
            }
            else if (found.count() > 0)
                selected.appendUnique(c, 1);
        }
    }

    // Applied after all patterns are resolved, so an item matched by two patterns is treated once.
    // Applying during the search would push such an item twice in mode 3, and in mode 0 a later
    // pattern would clear what an earlier one had set.
    UT_PtrArray tree;
    // The walk starts at the root even when the patterns are relative to this collection, so mode
    // 0 also clears the scope of collections and channels far away from it.
    gatherTree(getRoot(), tree, 0);
    for (unsigned i = 0; i < tree.count(); i++)
    {
        CH_Collection *c = (CH_Collection *)tree[i];
        if (channels)
        {
            for (unsigned j = 0; j < c->myChannels.count(); j++)
            {
                CH_Channel *channel = (CH_Channel *)c->myChannels[j];
                uint32_t flags = channel->getScopeFlags();
                uint32_t mask = channel->getScopeMask();
                applyScope(flags, mask, selected.find(channel) >= 0, mode);
                channel->setScopeFlags(flags);
                channel->setScopeMask(mask);
            }
        }
        else
            applyScope(c->myScopeFlags, c->myScopeMask,
                       selected.find(c) >= 0, mode);
    }
}

void
CH_Collection::unregister()
{
    // Makes a second call harmless, since the mark is cleared below.
    if (!myRegistered)
        return;
    CH_Manager *manager = getManager();
    // getManager may give null although a manager was set on this collection; the stored one is
    // then told, so that it does not keep a dependent that is going away.
    if (!manager)
        manager = myManager;
    if (manager)
        manager->removeDependent(this);
    myRegistered = 0;
}

float
CH_Collection::findNearestKey(float time, int direction) const
{
    float best = time;
    int found = 0;
    for (unsigned i = 0; i < myChannels.count(); i++)
    {
        const CH_Channel *channel = (const CH_Channel *)myChannels[i];
        float k = channel->findNearestKey(time, direction);
        // A negative direction looks for the latest key before time, any other direction for the
        // earliest key after it. The comparison is strict, so a channel with no key on that side
        // may answer with time itself and is passed over. With keys at 2 and 4, time 5 and
        // direction -1, the result is 4; when nothing is found, time comes back.
        if (direction < 0)
        {
            if (k < time && (!found || k > best))
            {
                best = k;
                found = 1;
            }
        }
        else if (k > time && (!found || k < best))
        {
            best = k;
            found = 1;
        }
    }
    return best;
}

// ---------------------------------------------------------------------
// Channel files.

int
CH_Collection::loadFile(const char *path, const VFS_Access &access)
{
    if (!path)
        return -1;
    // These names stand for standard input and are compared as a whole, before any file is opened;
    // a path such as "dir/stdin" is an ordinary file.
    if (std::strcmp(path, "stdin.bchn") == 0)
        return load(std::cin, 1, path);
    if (std::strcmp(path, "stdin.chn") == 0 || std::strcmp(path, "stdin") == 0)
        return load(std::cin, 0, path);

    std::unique_ptr<std::istream> opened =
        vfsOpenRead(path, VFS_Purpose::CLIP, access);
    if (!opened)
        return -1;
    std::istream &is = *opened;
    // The form follows the file name's extension: a dot in a folder name
    // does not count.
    const char *base = std::strrchr(path, '/');
    const char *dot = std::strrchr(base ? base : path, '.');
    // The first letter of the extension decides: "walk.bchn" is read as binary, "walk.chn" and a
    // name without a dot as text.
    int binary = (dot && dot[1] == 'b') ? 1 : 0;
    return load(is, binary, path);
}

int
CH_Collection::load(std::istream &is, int binary, const char *path)
{
    // An error already pending refuses the load before anything is read. The readers use the
    // severity to notice their own failures, so an older error would be taken for one of this
    // load.
    if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
        return -1;
    return binary ? loadBinary(is, path) : loadText(is, path);
}

namespace {

// Checks the stream at the end of a load. A load during which the error
// severity reached 3 (a channel was dropped, reading stopped early) fails
// too, even when the stream itself is still good.
int
finishLoad(std::istream &is, const char *path)
{
    // The stream check comes first so that an error it raises is counted by the severity test
    // after it.
    int ok = UTcheckInStream(is, theLoadLabel, 0, path);
    return (ok && UTgetErrorSeverity() < UT_SEVERITY_ERROR) ? 0 : -1;
}

} // namespace

int
CH_Collection::loadBinary(std::istream &is, const char *path)
{
    const char *reference = path ? path : "CH_Collection";
    const short collectionId = 8; // "CH_Collection"
    UT_Packet packet;
    std::string name;

    // Reads one packet per turn. After a packet has been opened, each way out of the turn calls
    // endBufferedRead, so that the stream stands at the next packet.
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR)
    {
        short classId = 0, code = 0;
        std::istream *body = packet.beginBufferedRead(is, classId, code);
        if (!body)
            break;
        // A packet of another class is skipped with a warning and the load goes on.
        if (classId != collectionId)
        {
            UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, reference);
            packet.endBufferedRead();
            continue;
        }
        // Code 0 marks the end of the collection; anything after it in the stream is left for the
        // caller.
        if (code == 0)
        {
            packet.endBufferedRead();
            break;
        }
        if (code != 1)
        {
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, reference);
            packet.endBufferedRead();
            continue;
        }

        // The channel's name: a 16-bit length and that many bytes, all
        // inside this packet.
        short length = 0;
        UTread(*body, &length, 1);
        // The length comes from the file, so it is checked against what the packet still holds
        // before the name is sized by it: a length of 200 with 50 bytes left is refused. A
        // negative length or an unknown remainder is refused as well.
        long long left = UTstreamBytesLeft(*body);
        if (!*body || length < 0 || left < 0 || (long long)length > left)
        {
            // Marks the packet's stream as cut short, so that the check on the next line sees a
            // failed read even when the length itself was read without trouble.
            body->setstate(std::ios_base::failbit | std::ios_base::eofbit);
            UTcheckInStream(*body, theLoadLabel, 0, path);
            packet.endBufferedRead();
            break;
        }
        name.assign((size_t)length, '\0');
        if (length > 0)
            body->read(&name[0], length);
        // A name is a C text: it ends at its first zero byte.
        name.resize(std::strlen(name.c_str()));

        // The packet is already bounded, so a channel with a name that is not allowed can be
        // dropped by closing the packet; the channels after it are still read.
        if (!isValidChannelName(name.c_str()))
        {
            packet.endBufferedRead();
            continue;
        }
        // A channel that already has the name is loaded into, not duplicated, so pointers to it
        // held elsewhere stay valid.
        CH_Channel *channel = getChannel(name.c_str());
        if (!channel)
            channel = addChannel(name.c_str());
        if (channel)
        {
            channel->load(*body, 1);
            // The severity decides here, not the result of load. On an error the channel is
            // deleted whether it was made by this load or was there before, so that no half-read
            // channel stays in the collection.
            if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
                deleteChannel(channel);
        }
        packet.endBufferedRead();
    }

    return finishLoad(is, path);
}

int
CH_Collection::loadText(std::istream &is, const char *path)
{
    const char *reference = path ? path : "{";
    std::string word;

    // The text form is "{", then any number of "channel" followed by a name and the channel's own
    // text, then "}". Words are separated by white space, so the braces must stand alone.
    if (!(is >> word) || word != "{")
    {
        UTaddCommonError(UT_ERR_MISSING_TOKEN, reference);
        return -1;
    }
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR)
    {
        // Input that ends before "}" also leaves the loop; finishLoad then judges the state of the
        // stream.
        if (!(is >> word))
            break;
        if (word == "}")
            break;
        if (word != "channel")
        {
            UTaddCommonError(UT_ERR_MISSING_TOKEN, reference);
            return -1;
        }
        if (!(is >> word))
            break;

        int keep = isValidChannelName(word.c_str());
        CH_Channel *channel = nullptr;
        if (keep)
        {
            channel = getChannel(word.c_str());
            if (!channel)
                channel = addChannel(word.c_str());
        }
        if (!channel)
        {
            // Read into a channel that is not kept, so that the stream moves
            // past the channel's text.
            keep = 0;
            // Text has no packet length to skip by, so the channel's own reader must consume it.
            // This channel has the collection as its owner but is in neither the list nor the
            // symbol table.
            channel = new CH_Channel(this, word.c_str(), 0.0f);
        }
        channel->load(is, 0);
        if (!keep)
        {
            // Loading may have made the temporary channel the current one, and that pointer must
            // not outlive it.
            if (myCurrentChannel == channel)
                myCurrentChannel = nullptr;
            delete channel;
        }
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
        {
            // A channel that was not kept is already gone at this point, so only a kept one is
            // deleted, again even if it existed before the load.
            if (keep)
                deleteChannel(channel);
            break;
        }
    }

    return finishLoad(is, path);
}
