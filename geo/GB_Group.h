// Groups: named sets of the points or of the primitives of one detail.
// Membership lives in the elements' mask words; an ordered group also keeps
// its members in the order they were added, in an entry list that can hold
// (element, sub-element) pairs as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo/GB_Element.h"
#include "util/UT_LinkList.h"
#include "util/UT_PtrArray.h"
#include "util/UT_SplayTree.h"

class GB_Group;
class GB_GroupList;

// One member of an ordered group.
class GB_GroupEntry : public UT_LinkNode {
public:
    explicit GB_GroupEntry(GB_Element *e = nullptr) : myElement(e) {}
    GB_Element *element() const { return myElement; }
    void setElement(GB_Element *e) { myElement = e; }
    virtual void setSub(GB_Element *) {}
    virtual GB_Element *getSub() const { return nullptr; }

private:
    GB_Element *myElement;
};

// A member made of an element and one of its sub-elements.
class GB_GroupSubEntry : public GB_GroupEntry {
public:
    GB_GroupSubEntry(GB_Element *e = nullptr, GB_Element *sub = nullptr)
        : GB_GroupEntry(e), mySub(sub) {}
    void setSub(GB_Element *s) override { mySub = s; }
    GB_Element *getSub() const override { return mySub; }

private:
    GB_Element *mySub;
};

// The ordered member list of a group: the entries in the order they were
// added, with a search index ordered by (element number, sub-element
// number) so that lookups do not scan the list. The index compares live
// element numbers, so renumbering that keeps the relative order of the
// elements keeps it valid.
class GB_GroupEntryList {
public:
    GB_GroupEntryList();
    ~GB_GroupEntryList();

    void append(GB_Element *e) { appendEntry(e, nullptr); }
    void appendEntry(GB_Element *e, GB_Element *sub);
    void appendNode(GB_GroupEntry *entry);

    int contains(const GB_Element *e, const GB_Element *sub) const;
    int remove(const GB_Element *e);
    int removeEntry(const GB_Element *e, const GB_Element *sub);
    void removeNode(GB_GroupEntry *entry);
    void removeNumber(int n);
    void removeAllNumber(int n);

    GB_Element *head() const;
    GB_Element *tail() const;
    int headEntry(GB_Element *&e, GB_Element *&sub) const;
    int tailEntry(GB_Element *&e, GB_Element *&sub) const;
    GB_Element *next(const GB_Element *e) const;
    GB_Element *prev(const GB_Element *e) const;
    int nextEntry(GB_Element *&e, GB_Element *&sub) const;
    int prevEntry(GB_Element *&e, GB_Element *&sub) const;

    int entries() const { return myList.entries(); }
    int numSubEntries() const { return mySubEntries; }
    void clear();

    // The entries in member order.
    GB_GroupEntry *first() const { return static_cast<GB_GroupEntry *>(myList.head()); }
    static GB_GroupEntry *following(const GB_GroupEntry *e)
    {
        return static_cast<GB_GroupEntry *>(e->next());
    }

    // The entry of (e, sub), or null.
    GB_GroupEntry *findEntry(const GB_Element *e, const GB_Element *sub) const;

private:
    GB_GroupEntryList(const GB_GroupEntryList &) = delete;
    GB_GroupEntryList &operator=(const GB_GroupEntryList &) = delete;

    UT_SplayTree myIndex;
    UT_LinkList myList;
    int mySubEntries;
    int myInterval;
};

class GB_Group : public UT_LinkNode {
public:
    enum { KIND_POINT = 1, KIND_PRIMITIVE = 2 };

    GB_Group(GB_GroupList *owner, const char *name, int internal, int kind);
    ~GB_Group() override;

    const char *getName() const { return myName; }
    void setName(const char *name);
    int isInternal() const { return myFlags & 1; }
    int kind() const { return (myFlags >> 1) & 0xF; }
    GB_GroupList *getOwner() const { return myOwner; }
    void setOwner(GB_GroupList *owner) { myOwner = owner; }
    int maskWord() const { return myWord; }
    unsigned maskBit() const { return myBit; }
    void setMask(int word, unsigned bit)
    {
        myWord = word;
        myBit = bit;
        myChanges++;
    }

    int isOrdered() const { return myEntries != nullptr; }
    GB_GroupEntryList *entryList() const { return myEntries; }

    int contains(const GB_Element *e) const { return e && e->hasBit(myWord, myBit); }
    int containsEntry(const GB_Element *e, const GB_Element *sub) const;
    int hasSubEntries() const { return myEntries && myEntries->numSubEntries() > 0; }

    void add(GB_Element *e, int ordered = 0);
    void addEntry(GB_Element *e, GB_Element *sub);
    void addEntryByIndex(int index, int subIndex);
    void remove(GB_Element *e);
    void removeEntry(GB_Element *e, GB_Element *sub);
    void toggle(GB_Element *e);
    void toggleEntry(GB_Element *e, GB_Element *sub);
    GB_GroupEntryList *setOrdered(int on);
    // The ordered form of a group the caller has just emptied: unlike
    // setOrdered, no pass over the elements looks for members to list.
    GB_GroupEntryList *setOrderedEmpty();

    // Conveniences over the owner's counts.
    int entries() const;
    int isEmpty() const;
    // Neither a member nor an (element, sub-element) entry: a group that
    // holds only sub-elements (the profiles of a surface) has no member
    // but is not empty.
    int hasNoEntries() const;

    // The group's identity and its count of membership changes: serial is
    // unique among every group the program makes, and changes goes up on
    // every change of the members or their order made through the group or
    // its list. Something kept from the members (a list of them) holds
    // while both are the ones it was taken at. A caller that writes member
    // bits on the elements itself calls noteChange after.
    uint64_t serial() const { return mySerial; }
    uint64_t changes() const { return myChanges; }
    void noteChange() { myChanges++; }
    // The group as made anew under its name, taken back from its list's
    // parked groups: a new serial, the internal flag given, no members.
    void renew(int internal);

private:
    // The idle entry list, or a new one.
    GB_GroupEntryList *takeEntryList();

    GB_GroupEntryList *myEntries;
    // The emptied entry list of the group's last ordering, kept for the next.
    GB_GroupEntryList *myIdleEntries = nullptr;
    char *myName;
    size_t myNameSize = 0; // bytes of myName's block
    GB_GroupList *myOwner;
    int myWord;
    unsigned myBit;
    unsigned myFlags;
    uint64_t mySerial;
    uint64_t myChanges = 0;
};

class GB_PointGroup : public GB_Group {
public:
    GB_PointGroup(GB_GroupList *owner, const char *name, int internal)
        : GB_Group(owner, name, internal, KIND_POINT) {}
};

class GB_PrimitiveGroup : public GB_Group {
public:
    GB_PrimitiveGroup(GB_GroupList *owner, const char *name, int internal)
        : GB_Group(owner, name, internal, KIND_PRIMITIVE) {}
};

// The ordered array of the points or the primitives of a detail, with
// iteration over the members of a group (a null group means every element).
class GB_ElementList {
public:
    GB_ElementList() {}
    virtual ~GB_ElementList() {}

    unsigned entries() const { return myArray.count(); }
    GB_Element *entry(unsigned i) const
    {
        return i < myArray.count() ? static_cast<GB_Element *>(myArray[i]) : nullptr;
    }
    // Plain access below the count.
    GB_Element *operator()(unsigned i) const { return static_cast<GB_Element *>(myArray[i]); }
    // The array to change: every call counts as a change of the list (a
    // reader that kept something built from the list compares changes()).
    UT_PtrArray &array()
    {
        myChanges++;
        return myArray;
    }
    const UT_PtrArray &array() const { return myArray; }
    uint64_t changes() const { return myChanges; }

    GB_Element *head(const GB_Group *g) const;
    GB_Element *tail(const GB_Group *g) const;
    GB_Element *next(const GB_Element *e, const GB_Group *g) const;
    GB_Element *prev(const GB_Element *e, const GB_Group *g) const;
    int headEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const;
    int tailEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const;
    int nextEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const;
    int prevEntry(const GB_Group *g, GB_Element *&e, GB_Element *&sub) const;

private:
    GB_ElementList(const GB_ElementList &) = delete;
    GB_ElementList &operator=(const GB_ElementList &) = delete;

    UT_PtrArray myArray;
    uint64_t myChanges = 0;
};
