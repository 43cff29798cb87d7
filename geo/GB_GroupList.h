// The groups of one element list (the points or the primitives of a
// detail), in creation order, with the allocation of their mask bits and
// the whole-group operations.
#pragma once

#include "geo/GB_Group.h"

#include <iosfwd>
#include <string>
#include <vector>

class UT_BitArray;

class GB_GroupList : public UT_LinkList {
public:
    explicit GB_GroupList(GB_ElementList *elements);
    ~GB_GroupList() override;

    virtual GB_Group *newGroupObject(const char *name, int internal) = 0;

    GB_Group *head() const { return static_cast<GB_Group *>(UT_LinkList::head()); }
    static GB_Group *following(const GB_Group *g) { return static_cast<GB_Group *>(g->next()); }

    GB_ElementList *elements() const { return myElements; }
    int maskWordCount() const { return myMaskWords; }
    int orderedCount() const { return myOrderedCount; }
    void countOrdered(int delta) { myOrderedCount += delta; }

    GB_Group *find(const char *name) const { return find(name, nullptr); }
    // The first group of that name other than skip (an operation's own
    // working group, which may share a name with the file's groups).
    GB_Group *find(const char *name, const GB_Group *skip) const;
    // The first group of that name that is internal when internal is
    // nonzero and not internal otherwise: an operation's working groups and
    // the user's groups never stand for each other, even under one name.
    GB_Group *findOfKind(const char *name, int internal) const;
    GB_Group *newGroup(const char *name, int internal = 0);
    // newGroup once the group of that name has been looked up (null: none).
    GB_Group *newGroupLookedUp(const char *name, int internal, GB_Group *found);
    // A group for an operation's own use: always a new one, even when the
    // list holds a group of that name (a file may name its groups anything),
    // so that group is neither cleared, used nor destroyed with it.
    GB_Group *newWorkingGroup(const char *name, int internal = 0)
    {
        return newGroupLookedUp(name, internal, nullptr);
    }
    // Destroyed groups are parked, emptied, under their names (at most
    // theMaxParked of them; past that they are deleted): a group of the
    // same name made next takes its record back (a new internal group
    // without one takes any parked internal group, renamed), so that the
    // scratch groups of an edit and the temporary groups of a pattern,
    // made every cook, make no heap call once warm.
    void destroyGroup(GB_Group *g);
    void destroyAll();
    int numNonInternal() const;

    int entries(const GB_Group &g) const;
    int numEntries(const GB_Group &g) const;
    int isEmpty(const GB_Group &g) const;
    int hasNoEntries(const GB_Group &g) const;

    void clearGroup(GB_Group &g);
    void fillGroup(GB_Group &g);
    void toggleGroup(GB_Group &g);
    void unionGroup(GB_Group &dst, const GB_Group &src);
    void intersectGroup(GB_Group &dst, const GB_Group &src);
    void subtractGroup(GB_Group &dst, const GB_Group &src);
    void xorGroup(GB_Group &dst, const GB_Group &src);
    void copyGroup(GB_Group &dst, const GB_Group &src);
    void setGroupFromBits(GB_Group &g, const UT_BitArray &bits);

    void setMaskWords(unsigned n);
    void allocMaskBit(int &word, unsigned &bit);

    using UT_LinkList::load;
    // Group records of a geometry file; 0, or -1 on a read failure.
    int load(std::istream &is, int count, int binary);
    int loadGroup(GB_Group &g, std::istream &is, int binary);

    // Moves every group, the mask bookkeeping and the ordered count between
    // two lists over element lists whose contents were swapped too.
    void swapGroups(GB_GroupList &other);

private:
    enum : int { theMaxParked = 16 };

    void clearBits(const GB_Group &g);
    // Every member and entry dropped; an ordered group stays ordered.
    void emptyKeepingOrder(GB_Group &g);
    // Parks g emptied, or deletes it when enough groups are parked.
    void retire(GB_Group *g);
    // The parked group of that name made anew, or null.
    GB_Group *takeParked(const char *name, int internal);
    int readHeader(std::istream &is, int binary, std::string &name, int &ordered);
    int readEntries(GB_Group &g, std::istream &is, int binary);

    int myMaskWords;
    std::vector<unsigned> myInUse; // empty until the first group is made
    GB_ElementList *myElements;
    int myOrderedCount;
    int myParked = 0;
};

class GB_PointGroupList : public GB_GroupList {
public:
    explicit GB_PointGroupList(GB_ElementList *elements) : GB_GroupList(elements) {}
    GB_Group *newGroupObject(const char *name, int internal) override
    {
        return new GB_PointGroup(this, name, internal);
    }
    GB_PointGroup *head() const { return static_cast<GB_PointGroup *>(GB_GroupList::head()); }
    GB_PointGroup *find(const char *name) const
    {
        return static_cast<GB_PointGroup *>(GB_GroupList::find(name));
    }
    GB_PointGroup *newGroup(const char *name, int internal = 0)
    {
        return static_cast<GB_PointGroup *>(GB_GroupList::newGroup(name, internal));
    }
    GB_PointGroup *newWorkingGroup(const char *name, int internal = 0)
    {
        return static_cast<GB_PointGroup *>(GB_GroupList::newWorkingGroup(name, internal));
    }
    GB_PointGroup *findOfKind(const char *name, int internal) const
    {
        return static_cast<GB_PointGroup *>(GB_GroupList::findOfKind(name, internal));
    }
};

class GB_PrimitiveGroupList : public GB_GroupList {
public:
    explicit GB_PrimitiveGroupList(GB_ElementList *elements) : GB_GroupList(elements) {}
    GB_Group *newGroupObject(const char *name, int internal) override
    {
        return new GB_PrimitiveGroup(this, name, internal);
    }
    GB_PrimitiveGroup *head() const
    {
        return static_cast<GB_PrimitiveGroup *>(GB_GroupList::head());
    }
    GB_PrimitiveGroup *find(const char *name) const
    {
        return static_cast<GB_PrimitiveGroup *>(GB_GroupList::find(name));
    }
    GB_PrimitiveGroup *newGroup(const char *name, int internal = 0)
    {
        return static_cast<GB_PrimitiveGroup *>(GB_GroupList::newGroup(name, internal));
    }
    GB_PrimitiveGroup *newWorkingGroup(const char *name, int internal = 0)
    {
        return static_cast<GB_PrimitiveGroup *>(GB_GroupList::newWorkingGroup(name, internal));
    }
    GB_PrimitiveGroup *findOfKind(const char *name, int internal) const
    {
        return static_cast<GB_PrimitiveGroup *>(GB_GroupList::findOfKind(name, internal));
    }
};
