/*
 * Membership lives in the child nodes, not in the group: a group holds a slot index, and a child
 * belongs to it when its group bit of that index is set. The list owns the groups in a slot vector
 * with a name map beside it, and creating, renaming and destroying keep the two in step. A group's
 * index stays fixed for its lifetime, because destroying another leaves an empty slot rather than
 * shifting the rest. The load functions rebuild groups and their members from binary or text
 * streams.
 */
#include "op/OP_Group.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "op/OP_CmdCommon.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

OP_Group::OP_Group(OP_Network *net, const char *name, int index)
    : myName(name, 1), myColor(UT_Color::RGB, 0, 0, 1), myX(0), myY(0),
      myNetwork(net), myIndex(index), myMark(0), myFlags(0)
{
}

void OP_Group::setPosition(float x, float y)
{
    // An unchanged position announces nothing. A group created at 0, 0, where the constructor
    // already put it, therefore sends no move.
    if (x == myX && y == myY)
        return;
    myX = x;
    myY = y;
    if (myNetwork)
        myNetwork->opChanged(OP_UI_MOVED, 0);
}

void OP_Group::setName(const char *name)
{
    // The list must look up the old name in its map before the text changes, so a group in a
    // network is never renamed directly here.
    if (myNetwork)
        myNetwork->getGroupList().rename(this, name);
    else
        myName.assign(name);
}

int OP_Group::isInternal() const
{
    return myName.buffer() && myName.buffer()[0] == '_';
}

int OP_Group::addNode(OP_Node *node, int notify)
{
    // The bit index has a meaning only among the children of one network; on a node from elsewhere
    // the same bit would belong to a different group. A child that is already a member still
    // answers 1.
    if (!node || node->getParent() != myNetwork)
        return 0;
    node->setGroupBit(myIndex, 1);
    if (notify)
        myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
    return 1;
}

int OP_Group::removeNode(OP_Node *node, int notify)
{
    if (!node || node->getParent() != myNetwork)
        return 0;
    node->setGroupBit(myIndex, 0);
    if (notify)
        myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
    return 1;
}

int OP_Group::contains(const OP_Node *node) const
{
    // Reads the bit without comparing parents, so the answer is meaningful only for children of
    // this group's network. It is exactly 0 or 1, which countMembers sums and changeMatching
    // compares.
    return node && node->getGroupBit(myIndex);
}

int OP_Group::countMembers() const
{
    int n = 0;
    for (int i = 0; i < myNetwork->nChildren(); i++)
        n += contains(myNetwork->getChild(i));
    return n;
}

int OP_Group::addPickedNodes()
{
    // Counts the picked children, whether or not they were members before.
    int n = 0;
    for (int i = 0; i < myNetwork->nChildren(); i++) {
        OP_Node *c = myNetwork->getChild(i);
        if (c->getPicked()) {
            addNode(c, 1);
            n++;
        }
    }
    return n;
}

int OP_Group::removePickedNodes()
{
    int n = 0;
    for (int i = myNetwork->nChildren() - 1; i >= 0; i--) {
        OP_Node *c = myNetwork->getChild(i);
        if (c->getPicked()) {
            removeNode(c, 1);
            n++;
        }
    }
    return n;
}

int OP_Group::getMembers(UT_PtrArray &out, int unique) const
{
    // Appends to out without clearing it, last child first. With unique set, a member already in
    // out is not added again but still counts in the result.
    int n = 0;
    for (int i = myNetwork->nChildren() - 1; i >= 0; i--) {
        OP_Node *c = myNetwork->getChild(i);
        if (!contains(c))
            continue;
        n++;
        if (!unique || out.find(c) < 0)
            out.append(c);
    }
    return n;
}

int OP_Group::setAllMembership(int on)
{
    // Sets the bits directly and announces nothing; the result is the number of children, not of
    // changes.
    for (int i = 0; i < myNetwork->nChildren(); i++)
        myNetwork->getChild(i)->setGroupBit(myIndex, on);
    return myNetwork->nChildren();
}

int OP_Group::removeAllMembers(int notify)
{
    int n = 0;
    for (int i = 0; i < myNetwork->nChildren(); i++) {
        OP_Node *c = myNetwork->getChild(i);
        if (contains(c)) {
            c->setGroupBit(myIndex, 0);
            myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
            n++;
        }
    }
    if (notify && n)
        myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
    return n;
}

int OP_Group::changeMatching(const char *pattern, int on)
{
    if (!pattern || !*pattern)
        return 0;
    // n counts the children whose names match, while changed records whether a bit really moved.
    // Adding a pattern whose matches are all members already returns their number and stays
    // silent.
    int n = 0;
    bool changed = false;
    for (int i = 0; i < myNetwork->nChildren(); i++) {
        OP_Node *c = myNetwork->getChild(i);
        // Bounded, and counted against the command run that asked it: a
        // long wildcard over long node names stops with the run's budget.
        if (!opcmd::matches(c->getName().buffer(), pattern))
            continue;
        n++;
        // This comparison needs on to be exactly 0 or 1, as addMatching and removeMatching pass
        // it.
        if (contains(c) != on) {
            c->setGroupBit(myIndex, on);
            changed = true;
        }
    }
    if (changed)
        myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
    return n;
}

int OP_Group::addMatching(const char *pattern)
{
    return changeMatching(pattern, 1);
}

int OP_Group::removeMatching(const char *pattern)
{
    return changeMatching(pattern, 0);
}

void OP_Group::getMemberList(UT_String &out) const
{
    int total = myNetwork->nChildren();
    std::string list;
    int members = 0;
    for (int i = 0; i < total; i++) {
        OP_Node *c = myNetwork->getChild(i);
        if (!contains(c))
            continue;
        if (members++)
            list += ",";
        list += c->getName().buffer();
    }
    // With children a, b and c, members a and c give "a,c", and all three give "*". A network
    // without children gives an empty list, because members must be nonzero.
    if (members && members == total)
        list = "*";
    out.assign(list.c_str());
}

int OP_Group::setGroupFlag(int on, int second)
{
    // The two flags share one word as bits 1 and 2. With myFlags at 1, switching the second on
    // gives 3 and returns 0, its former state; the first flag is untouched.
    uint16_t bit = second ? 2 : 1;
    int old = (myFlags & bit) != 0;
    if (old != (on != 0)) {
        myFlags = on ? (uint16_t)(myFlags | bit) : (uint16_t)(myFlags & ~bit);
        myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
    }
    return old;
}

int OP_Group::getGroupFlag(int second) const
{
    return (myFlags & (second ? 2 : 1)) != 0;
}

std::vector<OP_Node *> OP_Group::collectMembers() const
{
    // A snapshot in child order, taken before the callers change any flag, so that their loops do
    // not walk the network's child list while setters run.
    std::vector<OP_Node *> v;
    for (int i = 0; i < myNetwork->nChildren(); i++)
        if (contains(myNetwork->getChild(i)))
            v.push_back(myNetwork->getChild(i));
    return v;
}

// Expands inside a function whose parameter is named on. It runs from the last member to the first
// and calls the setter only where the flag differs, so the getter has to answer 0 or 1 for the
// comparison to hold.
#define OP_MEMBERS_SET(getter, setter) \
    do { \
        std::vector<OP_Node *> m = collectMembers(); \
        for (size_t i = m.size(); i-- > 0;) \
            if (m[i]->getter() != (on != 0)) \
                m[i]->setter(on); \
    } while (0)

void OP_Group::setMembersDisplay(int on) { OP_MEMBERS_SET(getDisplay, setDisplay); }
void OP_Group::setMembersTemplate(int on) { OP_MEMBERS_SET(getTemplate, setTemplate); }
void OP_Group::setMembersPicked(int on) { OP_MEMBERS_SET(getPicked, setPicked); }
void OP_Group::setMembersExposed(int on) { OP_MEMBERS_SET(getExposed, setExposed); }
void OP_Group::setMembersCompress(int on) { OP_MEMBERS_SET(getCompress, setCompress); }
void OP_Group::setMembersFirstFamilyFlag(int on)
{
    OP_MEMBERS_SET(getFirstFamilyFlag, setFirstFamilyFlag);
}
void OP_Group::setMembersThirdFamilyFlag(int on)
{
    OP_MEMBERS_SET(getThirdFamilyFlag, setThirdFamilyFlag);
}

void OP_Group::setMembersFlag(char letter, int on)
{
    // There is no getter to compare with here, so the setter runs on every member, even those
    // whose flag already has the value.
    std::vector<OP_Node *> m = collectMembers();
    for (size_t i = m.size(); i-- > 0;)
        m[i]->setFlag(letter, on);
}

namespace {
int readBE32(std::istream &is, uint32_t &v)
{
    return UTread(is, &v, 1) ? 1 : 0;
}

int readLine(std::istream &is, std::string &line)
{
    line.clear();
    char c;
    bool any = false;
    while (is.get(c)) {
        any = true;
        if (c == '\n')
            break;
        // Characters past 1024 are read and dropped, so an overlong line costs no more memory and
        // the next call still starts at the next line.
        if (line.size() < 1024)
            line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // An empty line still counts as read, since its newline was taken; 0 means the stream gave no
    // character at all.
    return any;
}

// A line of the text definition; a stream that ends or fails first is
// reported under the label of the step that wanted the line.
int readCheckedLine(std::istream &is, std::string &line, const char *label)
{
    if (readLine(is, line))
        return 1;
    UTcheckInStream(is, label, 0);
    return 0;
}
} // namespace

int OP_Group::load(std::istream &is, int binary)
{
    // A group outside any network has no children to hold its members.
    if (!myNetwork)
        return UT_SEVERITY_ERROR;
    // Answers 1 once everything is read and 0 when the data is short or malformed. Member names
    // are only collected while reading and are looked up at the end, so a failed load changes no
    // membership.
    const char *name = myName.buffer() ? myName.buffer() : "";
    std::vector<std::string> members;
    if (binary) {
        UT_String version;
        if (!version.load(is, 1, 0))
            return 0;
        if (!(version == "1.0")) {
            UTaddError("OP", OP_ERR_NEWER_GROUPS, name);
            return 0;
        }
        uint32_t count;
        if (!readBE32(is, count))
            return 0;
        for (uint32_t i = 0; i < count; i++) {
            UT_String m;
            if (!m.load(is, 1, 0))
                return 0;  // a count beyond the data ends at the stream
            members.push_back(m.buffer() ? m.buffer() : "");
        }
        // The colour's load answers 0 when it read a colour, -1 otherwise.
        UT_Color c;
        if (c.load(is, 1) != 0)
            return 0;
        uint32_t x, y, flags16 = 0;
        unsigned char f[2];
        if (!readBE32(is, x) || !readBE32(is, y) || !is.read((char *)f, 2))
            return 0;
        // The high byte comes first: bytes 0x01 and 0x02 make 0x0102.
        flags16 = ((uint32_t)f[0] << 8) | f[1];
        float fx, fy;
        // The words carry the bit patterns of floats, so they are copied as bits; a cast would
        // convert their integer values instead. The group's fields are assigned only after all
        // reads succeeded, so a short binary block leaves them as they were.
        memcpy(&fx, &x, 4);
        memcpy(&fy, &y, 4);
        myColor = c;
        myX = fx;
        myY = fy;
        myFlags = (uint16_t)flags16;
    } else {
        std::string line;
        if (!readCheckedLine(is, line, "Checking Group Version"))
            return 0;
        std::istringstream v(line);
        std::string w1, w2;
        if (!(v >> w1 >> w2) || w1 != "version") {
            UTaddError("OP", OP_ERR_BAD_GROUP, name);
            return 0;
        }
        if (w2 != "1.0") {
            UTaddError("OP", OP_ERR_NEWER_GROUPS, name);
            return 0;
        }
        if (!readCheckedLine(is, line, "Reading Group Count"))
            return 0;
        char *end = nullptr;
        long count = strtol(line.c_str(), &end, 10);
        // strtol leaves end at the start when the line has no number, which tells a malformed
        // count from a real 0.
        if (end == line.c_str()) {
            UTaddError("OP", OP_ERR_BAD_GROUP, name);
            return 0;
        }
        // A negative count is still a count: of no members.
        for (long i = 0; i < count; i++) {
            UT_String m;
            if (!m.load(is, 0, 0))
                return 0;
            members.push_back(m.buffer() ? m.buffer() : "");
        }
        // Settings may come in any order until END_OF_GROUP, and blank lines are skipped. Each is
        // stored as soon as it is read, so unlike the binary form a later failure leaves the
        // earlier ones in place.
        for (;;) {
            if (!readCheckedLine(is, line, "Reading Group Parameters"))
                return 0;
            std::istringstream words(line);
            std::string w;
            if (!(words >> w))
                continue;
            if (w == "END_OF_GROUP")
                break;
            if (w == "color") {
                // The keyword's line is already consumed, so the colour is read from the stream
                // after it, whereas position and flags take their values from the same line.
                UT_Color c;
                if (c.load(is, 0) != 0)
                    return 0;  // no colour where one was announced
                myColor = c;
            } else if (w == "position") {
                float x, y;
                if (!(words >> x >> y)) {
                    UTaddError("OP", OP_ERR_BAD_GROUP, name);
                    return 0;
                }
                myX = x;
                myY = y;
            } else if (w == "flags") {
                int f;
                if (!(words >> f)) {
                    UTaddError("OP", OP_ERR_BAD_GROUP, name);
                    return 0;
                }
                myFlags = (uint16_t)f;
            } else {
                UTerrorStream() << "ignoring " << w << "\r\n";
            }
        }
    }
    // Names without a matching child are skipped. Members are added without notification, and
    // those the group had before stay.
    for (const std::string &m : members)
        if (OP_Node *c = myNetwork->findChild(m.c_str()))
            addNode(c, 0);
    return 1;
}

// ---------------------------------------------------------------------------

OP_GroupList::~OP_GroupList()
{
    // Destroyed groups leave null slots, which delete accepts.
    for (size_t i = myGroups.size(); i-- > 0;)
        delete myGroups[i];
}

std::string OP_GroupList::nameKey(const char *name)
{
    // A null name gets a key of one zero byte, which no C string can produce, so it stays distinct
    // from the empty name, whose key has length 0.
    return name ? std::string(name) : std::string(1, '\0');
}

OP_Group *OP_GroupList::findGroup(const char *name) const
{
    auto it = myByName.find(nameKey(name));
    return it == myByName.end() ? nullptr : it->second;
}

void OP_GroupList::forgetName(OP_Group *group)
{
    // The name may have been a "group<n>" below the fresh-name hint.
    myFreshHint = 1;
    // Reads the group's current name, so this must run before the name is changed or the group
    // deleted. When the map gives the name to another group, there is nothing to take out.
    const std::string key = nameKey(group->getName().buffer());
    auto it = myByName.find(key);
    if (it == myByName.end() || it->second != group)
        return;
    myByName.erase(it);
    // The scan over all slots is needed only once a rename has made two groups share a name; the
    // mark then stays set until clear.
    if (!mySharedNames)
        return;
    // Another group of the name, the one of the highest slot, takes it.
    for (size_t i = myGroups.size(); i-- > 0;) {
        OP_Group *g = myGroups[i];
        if (g && g != group && nameKey(g->getName().buffer()) == key) {
            myByName[key] = g;
            break;
        }
    }
}

void OP_GroupList::rename(OP_Group *group, const char *name)
{
    // Only a group found in its own slot has an entry in the map; any other just gets the new
    // text.
    const bool listed = group->getIndex() >= 0 &&
                        group->getIndex() < (int)myGroups.size() &&
                        myGroups[group->getIndex()] == group;
    if (listed)
        forgetName(group);
    group->myName.assign(name);
    if (!listed)
        return;
    // The lookup inserts a null entry for a new name, which the group then takes. Of several
    // groups with one name the highest slot holds the entry: if slot 2 is renamed to a name slot 5
    // holds, findGroup keeps answering slot 5.
    OP_Group *&held = myByName[nameKey(name)];
    if (held && held != group)
        mySharedNames = true;
    if (!held || held->getIndex() < group->getIndex())
        held = group;
}

OP_Group *OP_GroupList::createGroup(const char *name, float x, float y)
{
    if (OP_Group *g = findGroup(name))
        return g;
    // No slot below myFirstFree is empty, so the search can start there. With slots 0 to 2 full
    // and 1 destroyed, the next group takes 1, and the one after it scans from 2 and is appended
    // at 3.
    size_t slot = myFirstFree;
    while (slot < myGroups.size() && myGroups[slot])
        slot++;
    if (slot == myGroups.size())
        myGroups.push_back(nullptr);
    myFirstFree = slot + 1;
    OP_Group *g = new OP_Group(myNetwork, name, (int)slot);
    myGroups[slot] = g;
    myByName[nameKey(name)] = g;
    // A slot a destroyed group held may still be set in its former
    // members; a slot never handed out is set in no child.
    if (slot < myUsedSlots)
        for (int i = 0; i < myNetwork->nChildren(); i++)
            myNetwork->getChild(i)->setGroupBit((int)slot, 0);
    else
        myUsedSlots = slot + 1;
    // Announced only after the slot, the name and the stale bits are settled, so whoever reacts
    // can find the group and sees it without members.
    myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
    g->setPosition(x, y);
    return g;
}

int OP_GroupList::destroyGroup(const char *name)
{
    return destroyGroup(findGroup(name));
}

int OP_GroupList::destroyGroup(OP_Group *group)
{
    // Accepts only a group that sits in its own slot of this list; null, as when a name is not
    // found, answers 0.
    if (!group || group->getIndex() < 0 ||
        group->getIndex() >= (int)myGroups.size() ||
        myGroups[group->getIndex()] != group)
        return 0;
    // The name entry goes first, while the group still has its name and index. The slot is emptied
    // rather than erased, because the other groups' indices are also their bits in the children.
    forgetName(group);
    myGroups[group->getIndex()] = nullptr;
    // Keeps the rule that no empty slot lies below myFirstFree.
    myFirstFree = std::min(myFirstFree, (size_t)group->getIndex());
    delete group;
    myNetwork->opChanged(OP_GROUPLIST_CHANGED, 0);
    return 1;
}

void OP_GroupList::clear()
{
    for (size_t i = myGroups.size(); i-- > 0;) {
        OP_Group *g = myGroups[i];
        if (!g)
            continue;
        // Each group is announced while it still exists and holds its slot, since the message
        // carries its pointer.
        myNetwork->opChanged(OP_GROUP_DELETED, (intptr_t)g);
        myGroups[i] = nullptr;
        delete g;
    }
    myGroups.clear();
    myByName.clear();
    mySharedNames = false;
    myFreshHint = 1;
    myFirstFree = 0;
    // No group is left, so every bit the children hold is stale: they are
    // reset once here rather than per slot as groups come back.
    if (myUsedSlots)
        for (int i = 0; i < myNetwork->nChildren(); i++)
            myNetwork->getChild(i)->clearGroupBits();
    // Slots are handed out from 0 again, and with the bits wiped createGroup need not clear them
    // for slots at or above this mark.
    myUsedSlots = 0;
}

int OP_GroupList::countVisible() const
{
    int n = 0;
    for (OP_Group *g : myGroups)
        n += g && !g->isInternal();
    return n;
}

int OP_GroupList::getGroups(UT_PtrArray &out, int includeInternal) const
{
    out.clear();
    for (OP_Group *g : myGroups)
        if (g && (includeInternal || !g->isInternal()))
            out.append(g);
    return (int)out.count();
}

int OP_GroupList::getGroupsOf(const OP_Node *node, UT_PtrArray &out,
                              int includeInternal) const
{
    out.clear();
    // Runs from the highest slot down, the reverse of getGroups.
    for (size_t i = myGroups.size(); i-- > 0;) {
        OP_Group *g = myGroups[i];
        if (g && (includeInternal || !g->isInternal()) && g->contains(node))
            out.append(g);
    }
    return (int)out.count();
}

void OP_GroupList::clearMarks()
{
    // Internal groups keep their marks.
    for (OP_Group *g : myGroups)
        if (g && !g->isInternal())
            g->setMark(0);
}

int OP_GroupList::load(std::istream &is, int binary, int merge)
{
    int32_t count;
    if (binary) {
        uint32_t v;
        if (!readBE32(is, v))
            return UT_SEVERITY_ERROR;
        count = (int32_t)v;
    } else if (!(is >> count)) {
        return UT_SEVERITY_ERROR;
    }
    // The sign of the count selects the layout: -3 announces three groups with a position each, 3
    // announces three names alone. A binary count of 0xFFFFFFFD reads as -3.
    int version = count < 0 ? 2 : 1;
    long n = count < 0 ? -(long)count : count;
    if (!merge)
        clear();
    // Success is 0 here, unlike the group's own load. Groups created before a failing entry stay
    // in the list.
    for (long i = 0; i < n; i++) {
        UT_String name;
        if (!name.load(is, binary, binary ? 0 : 1) || !name.buffer())
            return UT_SEVERITY_ERROR;
        float x, y;
        if (version == 2) {
            if (binary) {
                uint32_t a, b;
                if (!readBE32(is, a) || !readBE32(is, b))
                    return UT_SEVERITY_ERROR;
                memcpy(&x, &a, 4);
                memcpy(&y, &b, 4);
            } else if (!(is >> x >> y)) {
                return UT_SEVERITY_ERROR;
            }
        } else {
            // Without stored positions the groups are laid out on a diagonal: 0.75, 0.75 for the
            // first, 1.5, 1.5 for the second.
            x = y = 0.75f * (float)(i + 1);
        }
        // When merging, a name that already exists keeps its group, members and position, because
        // createGroup returns it untouched.
        createGroup(name.buffer(), x, y);
    }
    return 0;
}

int OP_GroupList::loadGroupFile(std::istream &is, const char *memberName)
{
    if (!myNetwork) {
        UTaddError("OP", OP_ERR_NO_NETWORK, "group list");
        return UTgetErrorSeverity();
    }
    std::string name = memberName ? memberName : "";
    // Only the last extension is cut: "a.b.grp" names the group "a.b", and ".grp" leaves an empty
    // name.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    // Through the network, which announces a group it creates and gives a
    // member without a name before its "." a fresh group name.
    OP_Group *g = myNetwork->findOrCreateGroup(name.c_str());
    g->load(is, 0);
    // The result is the error manager's severity, not the 1 or 0 that load returns.
    return UTgetErrorSeverity();
}
