/*
 * Keeps group membership in two forms: a bit in each element's mask for whole elements, and an
 * optional entry list that adds an order and can also hold sub-elements. An unordered group works
 * from the bits alone; ordering it builds the list from them, and later edits must change bit and
 * list together. The entry list joins a linked list, which holds the order, to an index sorted by
 * element and sub-element number, which finds an entry without a walk. The walks at the end follow
 * the entry list of an ordered group and otherwise go by element number, testing the bit.
 */
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

inline int subNumber(const GB_GroupEntry *e)
{
    // An entry for the whole element counts as -1, so it sorts ahead of entries for sub-elements
    // numbered from 0: (7,-1), then (7,0), then (7,1).
    const GB_Element *s = e->getSub();
    return s ? s->getNum() : -1;
}

// Order of the index. It reads the numbers from the elements at each comparison, so renumbering
// elements in a way that changes their relative order while their entries are indexed would make
// lookups miss.
int compareEntries(const void *a, const void *b)
{
    const GB_GroupEntry *ea = static_cast<const GB_GroupEntry *>(a);
    const GB_GroupEntry *eb = static_cast<const GB_GroupEntry *>(b);
    int na = ea->element()->getNum(), nb = eb->element()->getNum();
    if (na != nb)
        return na < nb ? -1 : 1;
    int sa = subNumber(ea), sb = subNumber(eb);
    return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

// A stand-in element that carries only a number, for lookups by number.
class KeyElement : public GB_Element {
public:
    int isElement3D() const override { return 1; }
};

} // namespace

// ---------------------------------------------------------------------------
// GB_GroupEntryList

GB_GroupEntryList::GB_GroupEntryList()
    : myIndex(compareEntries), mySubEntries(0), myInterval(200)
{
}

GB_GroupEntryList::~GB_GroupEntryList()
{
    // This body runs before the members are destroyed, so the index lets go of the entries
    // whichever of index and list is destroyed first.
    myIndex.clear();
}

// Matches by number, not by address: any element with the same number finds the entry, which
// removeNumber relies on. A null sub asks for the entry of the whole element, not for just any
// entry of e.
GB_GroupEntry *
GB_GroupEntryList::findEntry(const GB_Element *e, const GB_Element *sub) const
{
    if (!e)
        return nullptr;
    // The lookup key lives on the stack: an entry is two links and the
    // element (and the sub-element), nothing on the heap.
    if (!sub) {
        GB_GroupEntry k(const_cast<GB_Element *>(e));
        return static_cast<GB_GroupEntry *>(myIndex.lookup(&k));
    }
    GB_GroupSubEntry k(const_cast<GB_Element *>(e), const_cast<GB_Element *>(sub));
    return static_cast<GB_GroupEntry *>(myIndex.lookup(&k));
}

// Does not look for an existing entry; callers such as GB_Group::addEntry check first, so that a
// member is not listed twice.
void
GB_GroupEntryList::appendEntry(GB_Element *e, GB_Element *sub)
{
    if (!e)
        return;
    // A parked entry is taken back before one is made; the list makes only
    // entries that can hold a sub-element, so any of its own can serve.
    GB_GroupEntry *entry = static_cast<GB_GroupEntry *>(myList.unpark(nullptr));
    if (entry) {
        entry->setElement(e);
        entry->setSub(sub);
        // Reading the sub-element back shows whether the entry could hold it. An entry that came
        // in through appendNode may have no room for one; it is dropped and a new one made.
        if (entry->getSub() != sub) {
            delete entry;
            entry = nullptr;
        }
    }
    if (!entry)
        entry = new GB_GroupSubEntry(e, sub);
    if (sub)
        mySubEntries++;
    myIndex.insert(entry, myInterval);
    myList.append(entry);
}

// Takes an entry the caller already has. It must not be null or a current member, or it would be
// indexed and counted twice.
void
GB_GroupEntryList::appendNode(GB_GroupEntry *entry)
{
    if (entry->getSub())
        mySubEntries++;
    myIndex.insert(entry, myInterval);
    // A parked entry is taken off the reuse chain first; either way it is
    // linked at the end, the last member.
    myList.unpark(entry);
    myList.append(entry);
}

int
GB_GroupEntryList::contains(const GB_Element *e, const GB_Element *sub) const
{
    // With no sub-element entries at all the answer is known without a search.
    if (sub && !mySubEntries)
        return 0;
    return findEntry(e, sub) != nullptr;
}

// Takes out the entry of the whole element; entries for its sub-elements stay.
int
GB_GroupEntryList::remove(const GB_Element *e)
{
    GB_GroupEntry *entry = findEntry(e, nullptr);
    if (!entry)
        return 0;
    removeNode(entry);
    return 1;
}

int
GB_GroupEntryList::removeEntry(const GB_Element *e, const GB_Element *sub)
{
    GB_GroupEntry *entry = findEntry(e, sub);
    if (!entry)
        return 0;
    removeNode(entry);
    return 1;
}

void
GB_GroupEntryList::removeNode(GB_GroupEntry *entry)
{
    // The index goes first, while the entry still has the element and sub-element that the
    // comparison needs to find it. Parking comes last, since a parked entry may be refilled by the
    // next append.
    myIndex.remove(entry);
    if (entry->getSub())
        mySubEntries--;
    myList.park(entry);
}

void
GB_GroupEntryList::removeNumber(int n)
{
    // The key has no mask words or values, so making and destroying it costs no record. This lets
    // a member be removed when its number is known but the element is not at hand.
    KeyElement key;
    key.setNum(n);
    GB_GroupEntry *entry = findEntry(&key, nullptr);
    if (entry)
        removeNode(entry);
}

void
GB_GroupEntryList::removeAllNumber(int n)
{
    // Without sub-elements a number has one entry at most, so one indexed lookup does; otherwise
    // several entries may share the number and the whole list is walked.
    if (!mySubEntries) {
        removeNumber(n);
        return;
    }
    for (GB_GroupEntry *e = first(); e;) {
        // The successor is read before removal, because parking takes the entry out of the list.
        GB_GroupEntry *nx = following(e);
        if (e->element()->getNum() == n)
            removeNode(e);
        e = nx;
    }
}

// Skips sub-element entries, so a list that holds nothing else answers null although it is not
// empty; headEntry reports those too.
GB_Element *
GB_GroupEntryList::head() const
{
    for (GB_GroupEntry *e = first(); e; e = following(e))
        if (!e->getSub())
            return e->element();
    return nullptr;
}

GB_Element *
GB_GroupEntryList::tail() const
{
    for (auto *e = static_cast<GB_GroupEntry *>(myList.tail()); e;
         e = static_cast<GB_GroupEntry *>(e->prev()))
        if (!e->getSub())
            return e->element();
    return nullptr;
}

int
GB_GroupEntryList::headEntry(GB_Element *&e, GB_Element *&sub) const
{
    GB_GroupEntry *entry = first();
    e = entry ? entry->element() : nullptr;
    sub = entry ? entry->getSub() : nullptr;
    return entry != nullptr;
}

int
GB_GroupEntryList::tailEntry(GB_Element *&e, GB_Element *&sub) const
{
    auto *entry = static_cast<GB_GroupEntry *>(myList.tail());
    e = entry ? entry->element() : nullptr;
    sub = entry ? entry->getSub() : nullptr;
    return entry != nullptr;
}

// Steps in list order, not number order: with members appended as 5, 2, 9, the one after 2 is 9.
// An element without a whole entry of its own gives null.
GB_Element *
GB_GroupEntryList::next(const GB_Element *e) const
{
    GB_GroupEntry *entry = findEntry(e, nullptr);
    if (!entry)
        return nullptr;
    for (entry = following(entry); entry; entry = following(entry))
        if (!entry->getSub())
            return entry->element();
    return nullptr;
}

GB_Element *
GB_GroupEntryList::prev(const GB_Element *e) const
{
    GB_GroupEntry *entry = findEntry(e, nullptr);
    if (!entry)
        return nullptr;
    for (entry = static_cast<GB_GroupEntry *>(entry->prev()); entry;
         entry = static_cast<GB_GroupEntry *>(entry->prev()))
        if (!entry->getSub())
            return entry->element();
    return nullptr;
}

// e and sub are both the current position and the result, so they are looked up before being
// overwritten. At the end, or when the position is not a member, both become null and the answer
// is 0.
int
GB_GroupEntryList::nextEntry(GB_Element *&e, GB_Element *&sub) const
{
    GB_GroupEntry *entry = findEntry(e, sub);
    entry = entry ? following(entry) : nullptr;
    e = entry ? entry->element() : nullptr;
    sub = entry ? entry->getSub() : nullptr;
    return entry != nullptr;
}

int
GB_GroupEntryList::prevEntry(GB_Element *&e, GB_Element *&sub) const
{
    GB_GroupEntry *entry = findEntry(e, sub);
    entry = entry ? static_cast<GB_GroupEntry *>(entry->prev()) : nullptr;
    e = entry ? entry->element() : nullptr;
    sub = entry ? entry->getSub() : nullptr;
    return entry != nullptr;
}

void
GB_GroupEntryList::clear()
{
    // The nodes stay (the entries parked, the index's nodes spare) for the
    // entries appended next.
    myIndex.clearKeepingNodes();
    while (myList.tail())
        myList.park(nullptr);
    // The entries were parked without going through removeNode, so the count is reset here.
    mySubEntries = 0;
}

// ---------------------------------------------------------------------------
// GB_Group

namespace {

// The next group serial: groups are made on any thread that cooks.
std::atomic<uint64_t> theNextGroupSerial{1};

} // namespace

// Bit 0 of the flags is the internal mark and bits 1 to 4 the kind: internal with kind 3 gives 1 |
// (3 << 1) = 7. The serial needs to be unique but orders no other data between threads, so a
// relaxed increment is enough.
GB_Group::GB_Group(GB_GroupList *owner, const char *name, int internal, int kind)
    : myEntries(nullptr), myName(nullptr), myOwner(owner), myWord(0),
      myBit(1), myFlags((internal ? 1u : 0u) | (unsigned(kind & 0xF) << 1)),
      mySerial(theNextGroupSerial.fetch_add(1, std::memory_order_relaxed))
{
    setName(name);
}

GB_Group::~GB_Group()
{
    // Moves a live entry list to the idle pointer, which the next line deletes, and lowers the
    // owner's count of ordered groups. An owner, if set, must therefore still be alive here.
    setOrdered(0);
    delete myIdleEntries;
    std::free(myName);
}

// Gives the group a new identity through a fresh serial and drops its order. The name, the kind
// and the members' bits are not touched.
void
GB_Group::renew(int internal)
{
    setOrdered(0);
    mySerial = theNextGroupSerial.fetch_add(1, std::memory_order_relaxed);
    myChanges++;
    myFlags = (myFlags & ~1u) | (internal ? 1u : 0u);
}

void
GB_Group::setName(const char *name)
{
    if (name == myName)
        return;
    if (!name) {
        std::free(myName);
        myName = nullptr;
        myNameSize = 0;
        return;
    }
    // The name's block is reused while the new name fits, and is sized
    // with room to spare: a group renamed every cook (a parser's temporary
    // group, whose number grows) keeps its block.
    const size_t n = std::strlen(name) + 1;
    if (n > myNameSize) {
        // Rounds to a multiple of 16 with 16 to 31 bytes spare: "abc" needs n = 4, and (4 + 31) &
        // ~15 gives 32.
        const size_t size = (n + 31) & ~size_t(15);
        char *block = static_cast<char *>(std::malloc(size));
        if (block)
            std::memcpy(block, name, n);
        std::free(myName);
        // When the allocation fails the group is left without a name, and size 0 makes the next
        // setName allocate again.
        myName = block;
        myNameSize = block ? size : 0;
        return;
    }
    // The new name may be a tail of the current one, in the same block, so the copy must allow
    // overlap.
    std::memmove(myName, name, n);
}

// Whole elements are answered by their bit, sub-elements by the entry list; an unordered group
// therefore has no sub-element members.
int
GB_Group::containsEntry(const GB_Element *e, const GB_Element *sub) const
{
    if (!sub)
        return contains(e);
    return myEntries ? myEntries->contains(e, sub) : 0;
}

// Turning order on lists the present members by their place in the owner's list; a list already
// there is returned with its order kept. Turning it off loses the order and any sub-element
// members, as the bits record whole elements alone.
GB_GroupEntryList *
GB_Group::setOrdered(int on)
{
    if (on) {
        if (!myEntries) {
            myChanges++;
            myEntries = takeEntryList();
            if (myOwner)
                myOwner->countOrdered(1);
            GB_ElementList *list = myOwner ? myOwner->elements() : nullptr;
            unsigned n = list ? list->entries() : 0;
            for (unsigned i = 0; i < n; i++) {
                GB_Element *e = (*list)(i);
                if (e && contains(e))
                    myEntries->append(e);
            }
        }
        return myEntries;
    }
    if (myEntries) {
        myChanges++;
        // Emptied and kept, with its nodes, for the group's next ordering.
        myEntries->clear();
        delete myIdleEntries;
        myIdleEntries = myEntries;
        myEntries = nullptr;
        if (myOwner)
            myOwner->countOrdered(-1);
    }
    return nullptr;
}

GB_GroupEntryList *
GB_Group::takeEntryList()
{
    GB_GroupEntryList *list = myIdleEntries;
    // Ownership passes to the caller, so the idle pointer must not keep the list as well.
    myIdleEntries = nullptr;
    return list ? list : new GB_GroupEntryList;
}

// Skips the scan that setOrdered makes, so bits already set are not reflected in a new list; the
// caller fills it. An existing list is returned as it stands.
GB_GroupEntryList *
GB_Group::setOrderedEmpty()
{
    if (!myEntries) {
        myChanges++;
        myEntries = takeEntryList();
        if (myOwner)
            myOwner->countOrdered(1);
    }
    return myEntries;
}

void
GB_Group::add(GB_Element *e, int ordered)
{
    myChanges++;
    // Sub-element members exist only in the entry list, so while there are some the group stays
    // ordered whatever the caller asks.
    if (!hasSubEntries()) {
        // Ordering comes before the new bit is set, so the scan finds just the old members and e
        // lands last: 2 and 7, then adding 4, gives 2, 7, 4.
        if (ordered && !myEntries)
            setOrdered(1);
        else if (!ordered && myEntries)
            setOrdered(0);
    }
    if (e && e->addBit(myWord, myBit) && myEntries)
        myEntries->append(e);
}

void
GB_Group::addEntry(GB_Element *e, GB_Element *sub)
{
    myChanges++;
    if (!e)
        return;
    setOrdered(1);
    // A sub-element joins through the list alone; its element's bit stays as it was, so the
    // element itself does not become a member.
    if (sub) {
        if (!myEntries->contains(e, sub))
            myEntries->appendEntry(e, sub);
    } else if (!contains(e)) {
        e->setBit(myWord, myBit);
        myEntries->append(e);
    }
}

void
GB_Group::addEntryByIndex(int index, int subIndex)
{
    GB_ElementList *list = myOwner ? myOwner->elements() : nullptr;
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (!list || index < 0 || unsigned(index) >= list->entries())
        return;
    GB_Element *e = list->entry(unsigned(index));
    if (!e)
        return;
    // subElement answers null where the element has no sub-elements, and addEntry then adds the
    // whole element.
    addEntry(e, e->subElement(subIndex));
}

void
GB_Group::remove(GB_Element *e)
{
    myChanges++;
    if (!e)
        return;
    e->clearBit(myWord, myBit);
    if (myEntries)
        myEntries->remove(e);
}

void
GB_Group::removeEntry(GB_Element *e, GB_Element *sub)
{
    myChanges++;
    if (!e)
        return;
    // Removing a sub-element leaves the element's own membership alone.
    if (!sub)
        e->clearBit(myWord, myBit);
    if (myEntries)
        myEntries->removeEntry(e, sub);
}

void
GB_Group::toggle(GB_Element *e)
{
    myChanges++;
    if (!e)
        return;
    if (!myEntries) {
        e->toggleBit(myWord, myBit);
        return;
    }
    if (contains(e)) {
        e->clearBit(myWord, myBit);
        myEntries->remove(e);
    } else {
        e->setBit(myWord, myBit);
        // An element toggled back in goes to the end: 3, 5, 8 with 5 toggled twice becomes 3, 8,
        // 5.
        myEntries->append(e);
    }
}

void
GB_Group::toggleEntry(GB_Element *e, GB_Element *sub)
{
    if (!e)
        return;
    // The change is counted by whichever of the two calls is made.
    if (containsEntry(e, sub))
        removeEntry(e, sub);
    else
        addEntry(e, sub);
}

int
GB_Group::entries() const
{
    return myOwner ? myOwner->entries(*this) : 0;
}

int
GB_Group::isEmpty() const
{
    return myOwner ? myOwner->isEmpty(*this) : 1;
}

int
GB_Group::hasNoEntries() const
{
    if (!myOwner)
        return !hasSubEntries();
    // Without sub-element members this is the same question as isEmpty, so the bits can answer it.
    return hasSubEntries() ? myOwner->hasNoEntries(*this) : myOwner->isEmpty(*this);
}

// ---------------------------------------------------------------------------
// GB_ElementList iteration

GB_Element *
GB_ElementList::head(const GB_Group *g) const
{
    if (g && g->isOrdered())
        return g->entryList()->head();
    unsigned n = entries();
    for (unsigned i = 0; i < n; i++) {
        GB_Element *e = (*this)(i);
        if (!g || g->contains(e))
            return e;
    }
    return nullptr;
}

GB_Element *
GB_ElementList::tail(const GB_Group *g) const
{
    if (g && g->isOrdered())
        return g->entryList()->tail();
    // Testing before the decrement keeps the unsigned index from wrapping: three entries visit 2,
    // 1, 0, and an empty list visits none.
    for (unsigned i = entries(); i-- > 0;) {
        GB_Element *e = (*this)(i);
        if (!g || g->contains(e))
            return e;
    }
    return nullptr;
}

GB_Element *
GB_ElementList::next(const GB_Element *e, const GB_Group *g) const
{
    if (!e)
        return nullptr;
    if (g && g->isOrdered())
        return g->entryList()->next(e);
    unsigned n = entries();
    // Starts from the number, so in an unordered group e need not be a member itself; an ordered
    // group answers null for a non-member.
    for (unsigned i = unsigned(e->getNum()) + 1; i < n; i++) {
        GB_Element *x = (*this)(i);
        if (!g || g->contains(x))
            return x;
    }
    return nullptr;
}

GB_Element *
GB_ElementList::prev(const GB_Element *e, const GB_Group *g) const
{
    if (!e)
        return nullptr;
    if (g && g->isOrdered())
        return g->entryList()->prev(e);
    int i = e->getNum() - 1;
    // An element numbered past the end starts at the last entry: number 10 in a list of 4 gives 9,
    // cut to 3. With an empty list i becomes -1 and the loop is skipped.
    if (i >= int(entries()))
        i = int(entries()) - 1;
    for (; i >= 0; i--) {
        GB_Element *x = (*this)(unsigned(i));
        if (!g || g->contains(x))
            return x;
    }
    return nullptr;
}

int
GB_ElementList::headEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const
{
    if (g && g->isOrdered())
        return g->entryList()->headEntry(e, sub);
    e = head(g);
    sub = nullptr;
    return e != nullptr;
}

int
GB_ElementList::tailEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const
{
    if (g && g->isOrdered())
        return g->entryList()->tailEntry(e, sub);
    e = tail(g);
    sub = nullptr;
    return e != nullptr;
}

int
GB_ElementList::nextEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const
{
    if (g && g->isOrdered())
        return g->entryList()->nextEntry(e, sub);
    // The incoming sub plays no part here, since without an entry list there are only whole
    // elements to step through.
    e = next(e, g);
    sub = nullptr;
    return e != nullptr;
}

int
GB_ElementList::prevEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const
{
    if (g && g->isOrdered())
        return g->entryList()->prevEntry(e, sub);
    e = prev(e, g);
    sub = nullptr;
    return e != nullptr;
}
