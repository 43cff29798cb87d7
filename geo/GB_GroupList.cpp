/*
 * Manages every group of one element list: hands out mask bits, makes and retires groups, runs the
 * whole-group set operations and reads group records from a stream. Plain membership is one bit in
 * each element's mask, so most operations walk all the elements, while an ordered group also has
 * an entry list that must be kept in step with those bits. Pairs of an element and a sub-element
 * live in the entry list alone, which is why the set operations handle them in a separate step.
 * The bits marked in myInUse, the mask width in myMaskWords and the sizes of the elements' masks
 * have to change together. Changes to members are followed or preceded by noteChange, so that
 * lists kept from a group can be seen to be stale.
 */
#include "geo/GB_GroupList.h"
#include "geo/GB_Read.h"

#include "util/UT_BitArray.h"
#include "util/UT_KeyedHash.h"

#include <cstring>
#include <istream>
#include <string>
#include <unordered_map>

GB_GroupList::GB_GroupList(GB_ElementList *elements)
    : myMaskWords(0), myElements(elements), myOrderedCount(0)
{
}

GB_GroupList::~GB_GroupList()
{
    // Groups are deleted here, while the list's own fields still exist
    // (their destructors uncount their entry lists).
    destroyAll();
    // destroyAll may only park groups, up to theMaxParked of them, so the parked ones need this
    // second step.
    deleteReusable();
}

// Groups are searched in list order, so the first of several with one name wins. A null name
// matches a group that has no name.
GB_Group *
GB_GroupList::find(const char *name, const GB_Group *skip) const
{
    for (GB_Group *g = head(); g; g = following(g)) {
        if (g == skip)
            continue;
        const char *n = g->getName();
        if (!name || !n) {
            if (!name && !n)
                return g;
            continue;
        }
        if (std::strcmp(name, n) == 0)
            return g;
    }
    return nullptr;
}

// Both flags are reduced to 0 or 1 by the negation, so any nonzero internal counts as internal.
// Unlike find, a null name matches nothing here.
GB_Group *
GB_GroupList::findOfKind(const char *name, int internal) const
{
    for (GB_Group *g = head(); g; g = following(g))
        if (!g->isInternal() == !internal && g->getName() && name &&
            std::strcmp(name, g->getName()) == 0)
            return g;
    return nullptr;
}

// Takes the group's bit off every element. The entry list is not touched, so callers deal with it
// themselves, or an ordered group would list elements that are no longer members.
void
GB_GroupList::clearBits(const GB_Group &g)
{
    int w = g.maskWord();
    unsigned b = g.maskBit();
    for (unsigned i = myElements->entries(); i-- > 0;)
        (*myElements)(i)->clearBit(w, b);
    const_cast<GB_Group &>(g).noteChange();
}

GB_Group *
GB_GroupList::newGroup(const char *name, int internal)
{
    return newGroupLookedUp(name, internal, find(name));
}

// Makes the group, or empties the one passed in; either way the result is unordered and has no
// members. internal matters only when a group is made: a group passed in keeps its own flag.
GB_Group *
GB_GroupList::newGroupLookedUp(const char *name, int internal, GB_Group *g)
{
    if (!g) {
        int word;
        unsigned bit;
        allocMaskBit(word, bit);
        g = takeParked(name, internal);
        if (!g)
            g = newGroupObject(name, internal);
        // A parked group still carries the word and bit of its earlier life, which may belong to
        // another group by now, so it gets the newly allocated ones.
        g->setMask(word, bit);
        append(g);
    }
    g->setOrdered(0);
    // Needed for a new group too: destroyGroup frees a bit without clearing it on the elements, so
    // the bit just allocated may still be set on members of its former group.
    clearBits(*g);
    return g;
}

GB_Group *
GB_GroupList::takeParked(const char *name, int internal)
{
    if (!name)
        return nullptr;
    // Remembers the first parked internal group as a fallback while the search goes on, since a
    // group parked under the exact name is preferred.
    GB_Group *internalOne = nullptr;
    for (UT_LinkNode *n = firstParked(); n; n = n->next()) {
        auto *g = static_cast<GB_Group *>(n);
        if (g->getName() && std::strcmp(g->getName(), name) == 0) {
            unpark(g);
            // myParked must fall with each unpark, because retire compares it with theMaxParked to
            // decide whether to park or delete.
            myParked--;
            g->renew(internal);
            return g;
        }
        if (!internalOne && g->isInternal())
            internalOne = g;
    }
    // An internal group under a name made anew each time (a temporary
    // group of a pattern) takes back a parked internal group of another
    // name.
    if (!internal || !internalOne)
        return nullptr;
    unpark(internalOne);
    myParked--;
    internalOne->setName(name);
    internalOne->renew(internal);
    return internalOne;
}

// Takes the group out of use but leaves myInUse alone, so the caller must free the bit:
// destroyGroup clears one, destroyAll clears all. The group may be deleted here, so the pointer
// must not be used as a live group afterwards.
void
GB_GroupList::retire(GB_Group *g)
{
    // Emptied first: a parked group has no entry list and no bit.
    g->setOrdered(0);
    if (myParked < theMaxParked && g->getName()) {
        park(g);
        myParked++;
    } else {
        UT_LinkList::destroy(g);
    }
}

// Accepts null. The bit becomes free for the next group at once, while the elements keep it set
// until newGroupLookedUp clears it.
void
GB_GroupList::destroyGroup(GB_Group *g)
{
    if (!g)
        return;
    if (g->maskWord() >= 0 && size_t(g->maskWord()) < myInUse.size())
        myInUse[size_t(g->maskWord())] &= ~g->maskBit();
    retire(g);
}

void
GB_GroupList::destroyAll()
{
    // Ends only because retire takes the head off the list whether it parks or deletes it.
    while (head())
        retire(head());
    // The words keep their block for the groups of the next build.
    myInUse.clear();
    myOrderedCount = 0;
}

int
GB_GroupList::numNonInternal() const
{
    int n = 0;
    for (GB_Group *g = head(); g; g = following(g))
        if (!g->isInternal())
            n++;
    return n;
}

// Counts set mask bits, so pairs with a sub-element are left out. An ordered group listing 2 plain
// elements and 3 pairs gives 2 here and 5 from numEntries.
int
GB_GroupList::entries(const GB_Group &g) const
{
    int n = 0;
    for (unsigned i = myElements->entries(); i-- > 0;)
        if (g.contains((*myElements)(i)))
            n++;
    return n;
}

int
GB_GroupList::numEntries(const GB_Group &g) const
{
    if (g.isOrdered())
        return g.entryList()->entries();
    return entries(g);
}

// Looks at members only: a group holding nothing but sub-element pairs is empty here, though not
// for hasNoEntries.
int
GB_GroupList::isEmpty(const GB_Group &g) const
{
    for (unsigned i = myElements->entries(); i-- > 0;)
        if (g.contains((*myElements)(i)))
            return 0;
    return 1;
}

int
GB_GroupList::hasNoEntries(const GB_Group &g) const
{
    if (g.isOrdered())
        return g.entryList()->entries() == 0;
    return isEmpty(g);
}

void
GB_GroupList::emptyKeepingOrder(GB_Group &g)
{
    // A group taken from itself loses every member and entry; an ordered
    // group stays ordered, with an empty entry list.
    if (GB_GroupEntryList *list = g.entryList())
        list->clear();
    clearBits(g);
}

void
GB_GroupList::clearGroup(GB_Group &g)
{
    g.setOrdered(0);
    clearBits(g);
}

void
GB_GroupList::fillGroup(GB_Group &g)
{
    g.noteChange();
    // The order is dropped before the bits change, since an entry list kept from before would not
    // match the new members.
    g.setOrdered(0);
    for (unsigned i = myElements->entries(); i-- > 0;)
        (*myElements)(i)->setBit(g.maskWord(), g.maskBit());
}

void
GB_GroupList::toggleGroup(GB_Group &g)
{
    g.noteChange();
    g.setOrdered(0);
    for (unsigned i = myElements->entries(); i-- > 0;)
        (*myElements)(i)->toggleBit(g.maskWord(), g.maskBit());
}

// Adds to dst what it lacks from src. If either group is ordered, dst becomes ordered first, so
// its present members precede the added ones.
void
GB_GroupList::unionGroup(GB_Group &dst, const GB_Group &src)
{
    if (&dst == &src)
        return;
    dst.noteChange();
    if (dst.isOrdered() || src.isOrdered())
        dst.setOrdered(1);
    GB_GroupEntryList *de = dst.entryList();
    if (!src.isOrdered()) {
        for (unsigned i = myElements->entries(); i-- > 0;) {
            GB_Element *e = (*myElements)(i);
            // Testing dst first keeps an element that is already a member from being listed twice.
            if (src.contains(e) && !dst.contains(e)) {
                e->setBit(dst.maskWord(), dst.maskBit());
                if (de)
                    de->append(e);
            }
        }
        return;
    }
    // src is ordered here, so dst was made ordered above and de is not null. Entries are added in
    // the order of src.
    for (GB_GroupEntry *x = src.entryList()->first(); x; x = GB_GroupEntryList::following(x)) {
        GB_Element *e = x->element();
        if (GB_Element *sub = x->getSub()) {
            // A pair has no mask bit, so only the entry list can tell whether dst already holds
            // it, and no bit is set for it.
            if (!de->contains(e, sub))
                de->appendEntry(e, sub);
        } else if (!dst.contains(e)) {
            e->setBit(dst.maskWord(), dst.maskBit());
            de->append(e);
        }
    }
}

// Keeps in dst only what src holds too. Members are settled through the mask bits, then pairs
// through the entry lists.
void
GB_GroupList::intersectGroup(GB_Group &dst, const GB_Group &src)
{
    if (&dst == &src)
        return;
    dst.noteChange();
    if (dst.isOrdered() || src.isOrdered())
        dst.setOrdered(1);
    GB_GroupEntryList *de = dst.entryList();
    for (unsigned i = myElements->entries(); i-- > 0;) {
        GB_Element *e = (*myElements)(i);
        if (dst.contains(e) && !src.contains(e)) {
            e->clearBit(dst.maskWord(), dst.maskBit());
            if (de)
                de->remove(e);
        }
    }
    if (de && de->numSubEntries()) {
        for (GB_GroupEntry *x = de->first(); x;) {
            // The following entry is fetched first, because x may be removed in this pass.
            GB_GroupEntry *nx = GB_GroupEntryList::following(x);
            // An unordered src can hold no pairs, so every pair of dst goes in that case.
            if (x->getSub() && (!src.isOrdered() ||
                                !src.entryList()->contains(x->element(), x->getSub())))
                de->removeEntry(x->element(), x->getSub());
            x = nx;
        }
    }
}

void
GB_GroupList::subtractGroup(GB_Group &dst, const GB_Group &src)
{
    dst.noteChange();
    // A group minus itself is empty. It is handled apart because the loop over src's entries below
    // must not remove from the list it is walking.
    if (&dst == &src) {
        emptyKeepingOrder(dst);
        return;
    }
    if (dst.isOrdered() || src.isOrdered())
        dst.setOrdered(1);
    GB_GroupEntryList *de = dst.entryList();
    for (unsigned i = myElements->entries(); i-- > 0;) {
        GB_Element *e = (*myElements)(i);
        if (dst.contains(e) && src.contains(e)) {
            e->clearBit(dst.maskWord(), dst.maskBit());
            if (de)
                de->remove(e);
        }
    }
    // The mask pass cannot see pairs, so those of src are removed from dst by their entries.
    if (src.isOrdered() && de) {
        for (GB_GroupEntry *x = src.entryList()->first(); x; x = GB_GroupEntryList::following(x))
            if (x->getSub())
                de->removeEntry(x->element(), x->getSub());
    }
}

void
GB_GroupList::xorGroup(GB_Group &dst, const GB_Group &src)
{
    dst.noteChange();
    if (&dst == &src) {
        emptyKeepingOrder(dst);
        return;
    }
    if (dst.isOrdered() || src.isOrdered())
        dst.setOrdered(1);
    GB_GroupEntryList *de = dst.entryList();
    if (!src.isOrdered()) {
        for (unsigned i = myElements->entries(); i-- > 0;) {
            GB_Element *e = (*myElements)(i);
            // Toggling goes through the group, which deals with the entry list as well as the bit
            // when dst is ordered.
            if (src.contains(e))
                dst.toggle(e);
        }
        return;
    }
    for (GB_GroupEntry *x = src.entryList()->first(); x; x = GB_GroupEntryList::following(x)) {
        GB_Element *e = x->element();
        if (GB_Element *sub = x->getSub()) {
            // removeEntry doubles as the test: a nonzero result means the pair was in both groups
            // and is now gone, zero means it was in src only and gets appended.
            if (!de->removeEntry(e, sub))
                de->appendEntry(e, sub);
        } else {
            if (!de->remove(e))
                de->append(e);
            // The bit flips along with the list: an entry just removed loses its bit, one just
            // appended gains it.
            e->toggleBit(dst.maskWord(), dst.maskBit());
        }
    }
}

void
GB_GroupList::copyGroup(GB_Group &dst, const GB_Group &src)
{
    // Without this test, copying a group onto itself would clear the source before it is read.
    if (&dst == &src)
        return;
    dst.setOrdered(0);
    clearBits(dst);
    // dst is now empty and unordered, so the union gives it the members of src, and the order and
    // pairs too if src is ordered.
    unionGroup(dst, src);
}

void
GB_GroupList::setGroupFromBits(GB_Group &g, const UT_BitArray &bits)
{
    g.noteChange();
    // An array longer than the element list is refused and the members stay as they were. A
    // shorter one is accepted: 5 bits over 8 elements leave elements 5 to 7 out of the group.
    if (bits.size() > int(myElements->entries()))
        return;
    g.setOrdered(0);
    clearBits(g);
    for (int i = 0; i < bits.size(); i++)
        if (bits.getBit(i))
            (*myElements)(unsigned(i))->setBit(g.maskWord(), g.maskBit());
}

void
GB_GroupList::setMaskWords(unsigned n)
{
    // sizeMask is given both the new and the old width, so myMaskWords may be updated only after
    // this loop.
    for (unsigned i = myElements->entries(); i-- > 0;)
        (*myElements)(i)->sizeMask(n, unsigned(myMaskWords));
    myMaskWords = int(n);
    for (GB_Group *g = head(); g; g = following(g))
        g->noteChange();
}

// Finds the first free bit, marks it used and widens the masks when there is none. Bits go from
// the highest down: with word 0 at 0xC0000000, the result is word 0 and bit 0x20000000.
void
GB_GroupList::allocMaskBit(int &word, unsigned &bit)
{
    if (myInUse.empty()) {
        setMaskWords(1);
        myInUse.assign(1, 0u);
    }
    for (;;) {
        for (size_t w = 0; w < myInUse.size(); w++) {
            if (myInUse[w] == 0xFFFFFFFFu)
                continue;
            for (unsigned b = 0x80000000u; b; b >>= 1) {
                if (!(myInUse[w] & b)) {
                    myInUse[w] |= b;
                    word = int(w);
                    bit = b;
                    return;
                }
            }
        }
        // Every bit is taken: one more word for the list and every element.
        unsigned n = unsigned(myInUse.size()) + 1;
        setMaskWords(n);
        // The added word is all free, so the next turn of the loop returns its top bit; a 33rd
        // group thus gets word 1 and bit 0x80000000.
        myInUse.push_back(0u);
    }
}

void
GB_GroupList::swapGroups(GB_GroupList &other)
{
    UT_LinkList tmp;
    tmp.steal(*this);
    steal(other);
    other.steal(tmp);
    // The groups now stand over other elements: their members changed.
    for (GB_Group *g = head(); g; g = following(g)) {
        g->setOwner(this);
        g->noteChange();
    }
    for (GB_Group *g = other.head(); g; g = following(g)) {
        g->setOwner(&other);
        g->noteChange();
    }
    // Each group keeps its word and bit, so the record of used bits and the mask width must travel
    // with the groups.
    std::swap(myMaskWords, other.myMaskWords);
    std::swap(myInUse, other.myInUse);
    std::swap(myOrderedCount, other.myOrderedCount);
}

// -- Group records -------------------------------------------------------

int
GB_GroupList::readHeader(std::istream &is, int binary, std::string &name, int &ordered)
{
    ordered = 0;
    if (binary) {
        // In binary a leading 0x01 byte marks an ordered group. It is only peeked at, because
        // without the mark this byte already belongs to the name.
        int c = GBpeek(is);
        if (c == 0x01) {
            GBget(is);
            ordered = 1;
        }
        return GBreadString(is, name, 1) ? 0 : -1;
    }
    if (!GBreadString(is, name, 0))
        return -1;
    // In text the order word after the name is optional. Its first letter decides: 'o' means
    // ordered, 'u' unordered, and anything else is left for the bit array.
    int c = GBskipSpace(is);
    if (c == 'o' || c == 'u') {
        std::string word;
        if (!GBreadWord(is, word, 8191))
            return -1;
        ordered = c == 'o';
    }
    return is ? 0 : -1;
}

// Replaces the entry list with the one in the stream. Mask bits are not set here; both callers
// load them from the bit array beforehand.
int
GB_GroupList::readEntries(GB_Group &g, std::istream &is, int binary)
{
    g.noteChange();
    GB_GroupEntryList *list = g.setOrdered(1);
    // setOrdered lists the members the group already has, so these are dropped to let the record
    // alone decide the order.
    list->clear();
    int count;
    if (binary) {
        int32_t n;
        if (!GBreadI32(is, n))
            return -1;
        count = n;
    } else if (!GBreadInt(is, count)) {
        return -1;
    }
    if (!GBcanHold(is, count, binary ? 4 : 2))
        return -1;
    unsigned nElem = myElements->entries();
    for (int i = 0; i < count; i++) {
        int index, sub = -1;
        bool hasSub = false;
        if (binary) {
            int32_t v;
            if (!GBreadI32(is, v))
                return -1;
            // A negative number marks a pair, with the sub-element number following. The element
            // is stored as -(index + 1), so that element 0 can have pairs too: -1 means element 0
            // and -4 means element 3.
            if (v < 0) {
                int32_t s;
                if (!GBreadI32(is, s))
                    return -1;
                index = -(v + 1);
                sub = s;
                hasSub = true;
            } else {
                index = v;
            }
        } else {
            if (!GBreadInt(is, index))
                return -1;
            // In text a pair is written with a dot: 3.1 is element 3 with sub-element 1.
            if (GBpeek(is) == '.') {
                GBget(is);
                if (!GBreadInt(is, sub))
                    return -1;
                hasSub = true;
            }
        }
        // An entry naming an element that is not there is a bad record.
        if (index < 0 || unsigned(index) >= nElem)
            return -1;
        GB_Element *e = (*myElements)(unsigned(index));
        GB_Element *subElem = hasSub ? e->subElement(sub) : nullptr;
        // A record that names one entry twice keeps it once: the index holds
        // one node per entry, and an unindexed copy would outlive the
        // element when it is deleted.
        if (!list->contains(e, subElem))
            list->appendEntry(e, subElem);
    }
    return 0;
}

// A failure returns -1 at once, and the groups read up to then stay in the list.
int
GB_GroupList::load(std::istream &is, int count, int binary)
{
    myOrderedCount = 0;
    for (GB_Group *g = head(); g; g = following(g))
        if (g->isOrdered())
            myOrderedCount++;
    if (count <= 0)
        return count < 0 ? -1 : 0;
    // Each record takes at least a few bytes.
    if (!GBcanHold(is, count, binary ? 6 : 3))
        return -1;
    // One mask bit per record, rounded up to whole words: 32 records need 1 word, 33 need 2. The
    // 64-bit sum cannot overflow for a count near the int limit.
    unsigned words = unsigned((int64_t(count) + 31) / 32);
    // Sizing the masks once for all records saves allocMaskBit from widening every element's mask
    // one word at a time.
    if (!head()) {
        setMaskWords(words);
        myInUse.assign(words, 0u);
    } else if (words > myInUse.size()) {
        // Groups made before the records keep their bits.
        setMaskWords(words > unsigned(myMaskWords) ? words : unsigned(myMaskWords));
        myInUse.resize(size_t(myMaskWords), 0u);
    }
    // The groups by name, so that a file of many groups does not search the
    // list for each record.
    std::unordered_map<std::string, GB_Group *, UT_KeyedStringHasher> byName;
    // emplace keeps the first group of a repeated name, the same one find would return.
    for (GB_Group *g = head(); g; g = following(g))
        if (g->getName())
            byName.emplace(g->getName(), g);
    UT_BitArray bits;
    std::string name;
    for (int r = 0; r < count; r++) {
        int ordered;
        if (readHeader(is, binary, name, ordered) < 0)
            return -1;
        auto at = byName.find(name);
        // A record under a name already in the list empties that group and fills it again, so the
        // last record of a name decides its members.
        GB_Group *g = newGroupLookedUp(name.c_str(), 0, at == byName.end() ? nullptr : at->second);
        if (at == byName.end())
            byName.emplace(name, g);
        if (bits.load(is, binary) < 0 || !is)
            return -1;
        // Bits for more elements than there are get ignored, yet they have been read, so the
        // stream stands at the next part of the record.
        if (bits.size() <= int(myElements->entries())) {
            for (int i = 0; i < bits.size(); i++)
                if (bits.getBit(i))
                    (*myElements)(unsigned(i))->setBit(g->maskWord(), g->maskBit());
            g->noteChange();
        }
        if (ordered && readEntries(*g, is, binary) < 0)
            return -1;
    }
    return 0;
}

// Reads one record into an existing group, which takes the record's name but keeps its mask bit
// and its place in the list.
int
GB_GroupList::loadGroup(GB_Group &g, std::istream &is, int binary)
{
    g.noteChange();
    UT_BitArray bits;
    std::string name;
    int ordered;
    if (readHeader(is, binary, name, ordered) < 0)
        return -1;
    g.setName(name.c_str());
    if (bits.load(is, binary) < 0 || !is)
        return -1;
    if (bits.size() <= int(myElements->entries())) {
        g.setOrdered(0);
        clearBits(g);
        for (int i = 0; i < bits.size(); i++)
            if (bits.getBit(i))
                (*myElements)(unsigned(i))->setBit(g.maskWord(), g.maskBit());
    }
    if (ordered && readEntries(g, is, binary) < 0)
        return -1;
    return 0;
}
