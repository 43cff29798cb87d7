// Named groups of a network's children. Membership is kept in the nodes:
// bit i of a node's group bits stands for the group at index i of its
// parent's group list.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "util/UT_Color.h"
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
    void setName(const char *name) { myName.assign(name); }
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

    // The stored definition; 1 on success.
    int load(std::istream &is, int binary);

private:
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

private:
    std::vector<OP_Group *> myGroups;  // null: a free slot
    OP_Network *myNetwork;
};
