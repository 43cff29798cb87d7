// The common part of the point and primitive selections: the members are
// the elements of one group of the detail (the selection group), picked,
// stepped and combined the same way over the point list or the primitive
// list.
#pragma once

#include "gu/select/GU_Selection.h"

#include <memory>
#include <string>

class GB_ElementList;
class GB_GroupList;
struct GU_SelectionKeep;

class GU_ElementSelection : public GU_Selection {
public:
    ~GU_ElementSelection() override;

    GB_Group *getGroup() const { return myGroup; }
    int ownsGroup() const { return myOwnsGroup; }

    int selectPicked(const GU_PickBuffer &buf, GU_PickElement &first, int mode,
                     int *firstTypeBits, const GU_SelectRegion *region) override;
    GU_PickElement findPicked(const GU_PickBuffer &buf, int selectedOnly, int *typeBits,
                              const GU_SelectRegion *region) override;
    int selectNext(GU_PickElement &first, int mode, int keep, int) override;
    int selectPrevious(GU_PickElement &first, int mode, int keep, int) override;
    int selectAll() override;
    int toggleAll() override;
    int deselectLast() override;
    void clear() override;
    void destroyGroups() override;
    int entries() const override;
    GU_Selection &unionGroup(const GB_Group &g) override;
    GU_Selection &subtractGroup(const GB_Group &g) override;
    GU_Selection &intersectGroup(const GB_Group &g) override;
    GU_Selection &xorGroup(const GB_Group &g) override;
    void appendSuffix(const char *suffix) override;
    void detachContents() override;
    void attachContents() override;

protected:
    // kind: GB_Group::KIND_POINT or KIND_PRIMITIVE.
    GU_ElementSelection(GU_Detail *detail, const char *name, int kind);
    GU_ElementSelection(GU_Detail *detail, const GU_ElementSelection &other);

    // Uses the group named groupName (emptied with clearExisting, not
    // owned) or makes it (internal, owned).
    void useNamedGroup(const char *groupName, int clearExisting);
    // Uses group (not owned); with adopt the owned one is destroyed first,
    // otherwise group's members are copied into the current group.
    void replaceGroup(GB_Group *group, int adopt);
    // Makes a new owned group that replaces the current one.
    void switchToGroup(GB_Group *group);
    // The group a copy of the selection goes into: named groupName, or the
    // selection group's name followed by "_copy", internal exactly when the
    // selection group is. Null when a group of that name exists already:
    // the copy would empty it and the selection would own it.
    GB_Group *newCopyGroup(const char *groupName);

    GB_ElementList &elementList() const;
    GB_GroupList &groupList() const;
    // The element the kind adds, removes and tests (a point or a primitive).
    int isSelected(const GB_Element *e) const;
    virtual int selectElement(GB_Element *e, int ordered) = 0;
    virtual int deselectElement(GB_Element *e) = 0;
    // 1 when the element lies inside the region.
    virtual int insideElement(GB_Element *e, const GU_SelectRegion *region,
                              std::unique_ptr<GU_EdgeTable2D> &cache) const = 0;
    // The pick bits the kind reads.
    virtual int pickBits() const = 0;
    // The element a record's number names, or null.
    GB_Element *elementOf(int number) const;

    // What the selection keeps between picks (made on first use).
    GU_SelectionKeep &kept();
    // 1 while the kept list of the selection group's members holds. A
    // change of the members made while it holds is passed on with
    // keptAdded (after adding e) or keptNoted (after removing some), so
    // that the list goes on holding.
    int keptGroupHolds();
    void keptAdded(GB_Element *e);
    void keptNoted();
    // Empties the selection group: only the listed members while the list
    // holds, every element otherwise; with ordered the group is left
    // ordered for what is added next. The list holds afterwards.
    void emptyGroup(int ordered);

    GB_Group *myGroup;
    int myOwnsGroup;
    // The group's name while the detail's contents are being replaced.
    std::string myDetachedName;

private:
    int step(GU_PickElement &first, int mode, int keep, int forward);
    int myKind;
    std::unique_ptr<GU_SelectionKeep> myKeep;
};
