// Named groups of a network's children. Membership is kept in the nodes:
// bit i of a node's group bits stands for the group at index i of its
// parent's group list.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/UT_Color.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

class OP_Network;
class OP_Node;

class OP_Group {
public:
    OP_Group(OP_Network *net, const char *name, int index);
    OP_Group(const OP_Group &) = delete;
    OP_Group &operator=(const OP_Group &) = delete;

    const UT_String &getName() const { return myName; }
    // The list's name table follows the new name.
    void setName(const char *name);
    void setPosition(float x, float y);
    float getX() const { return myX; }
    float getY() const { return myY; }
    const UT_Color &getColor() const { return myColor; }
    int getIndex() const { return myIndex; }
    OP_Network *getNetwork() const { return myNetwork; }
    int isInternal() const;
    int getMark() const { return myMark; }
    void setMark(int m) { myMark = (int16_t)m; }
    int getFlags() const { return myFlags; }

    int addNode(OP_Node *node, int notify = 1);
    int removeNode(OP_Node *node, int notify = 1);
    int contains(const OP_Node *node) const;
    int countMembers() const;
    int addPickedNodes();
    int removePickedNodes();
    int getMembers(UT_PtrArray &out, int unique) const;
    int setAllMembership(int on);
    int removeAllMembers(int notify);
    int addMatching(const char *pattern);
    int removeMatching(const char *pattern);
    void getMemberList(UT_String &out) const;
    int setGroupFlag(int on, int second);
    int getGroupFlag(int second) const;
    void setMembersDisplay(int on);
    void setMembersTemplate(int on);
    void setMembersPicked(int on);
    void setMembersExposed(int on);
    void setMembersCompress(int on);
    void setMembersFlag(char letter, int on);
    // Set the first or the third family switch of every member whose
    // switch differs (object picking, channel export).
    void setMembersFirstFamilyFlag(int on);
    void setMembersThirdFamilyFlag(int on);

    // The stored definition; 1 on success, UT_SEVERITY_ERROR (3) for a
    // group without a network, 0 when the definition is refused.
    int load(std::istream &is, int binary);

private:
    friend class OP_GroupList;
    int changeMatching(const char *pattern, int on);
    std::vector<OP_Node *> collectMembers() const;

    UT_String myName;
    UT_Color myColor;
    float myX, myY;
    OP_Network *myNetwork;
    int myIndex;
    int16_t myMark;
    uint16_t myFlags;
};

class OP_GroupList {
public:
    explicit OP_GroupList(OP_Network *net) : myNetwork(net) {}
    ~OP_GroupList();
    OP_GroupList(const OP_GroupList &) = delete;
    OP_GroupList &operator=(const OP_GroupList &) = delete;

    OP_Group *createGroup(const char *name, float x = 0, float y = 0);
    OP_Group *findGroup(const char *name) const;
    int destroyGroup(const char *name);
    int destroyGroup(OP_Group *group);
    void clear();
    int countVisible() const;
    int getGroups(UT_PtrArray &out, int includeInternal) const;
    int getGroupsOf(const OP_Node *node, UT_PtrArray &out,
                    int includeInternal) const;
    void clearMarks();
    int entries() const { return (int)myGroups.size(); }
    OP_Group *getGroup(int i) const
    {
        return (i >= 0 && i < (int)myGroups.size()) ? myGroups[i] : nullptr;
    }
    // The network's stored list: 0, or 3 when the stream fails.
    int load(std::istream &is, int binary, int merge);
    int loadGroupFile(std::istream &is, const char *memberName);

    // A group of the list takes a new name.
    void rename(OP_Group *group, const char *name);

    // Where a search for a fresh "group<n>" name may start: every such
    // name below it is taken. It falls back to 1 whenever a name leaves
    // the list (a group renamed or destroyed, the list cleared).
    long long freshNumberHint() const { return myFreshHint; }
    // "group<n>" was found free and is about to be taken.
    void noteFreshNumber(long long n) { myFreshHint = n + 1; }

private:
    // The table's key of a name; a null name has a key no text has.
    static std::string nameKey(const char *name);
    void forgetName(OP_Group *group);

    std::vector<OP_Group *> myGroups;  // null: a free slot
    // Each name held, to the group of the highest slot that has it (the
    // one a search from the end finds); names are found in constant time,
    // so a list of many groups loads in time that follows their number.
    std::unordered_map<std::string, OP_Group *, UT_KeyedStringHasher> myByName;
    // Set once a rename gave two groups one name: only then does a group
    // that goes look for another of its name.
    bool mySharedNames = false;
    // Every slot below this one holds a group.
    size_t myFirstFree = 0;
    // See freshNumberHint.
    long long myFreshHint = 1;
    // Slots handed out since the children's group bits were last reset:
    // only these can hold a stale bit of a destroyed group.
    size_t myUsedSlots = 0;
    OP_Network *myNetwork;
};
