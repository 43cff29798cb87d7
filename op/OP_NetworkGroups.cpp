// Network groups, picking, scale and the connectors of a subnetwork.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <string>
#include <utility>

#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

void OP_Node::pick(int toggle)
{
    if (myParent)
        myParent->pickChild(this, toggle);
}

// --- connectors -------------------------------------------------------------

void OP_Network::createDefaultIndirectInputs()
{
    if (!myIndirects.empty())
        return;
    const int max = getMaxInputs();
    const int n = (max >= 0 && max <= 3) ? max : 4;
    for (int i = 0; i < n; i++)
        createIndirectInput(i, (float)(i + 1), 6.0f + 0.1f * (float)i);
}

OP_IndirectInput *OP_Network::createIndirectInput(int index, float x, float y)
{
    if (!isSubnetOfFamily()) {
        UTaddError("OP", OP_ERR_ONLY_IN_SUBNET);
        return nullptr;
    }
    // With 4 connectors an index below 4 names an existing one; a negative
    // index names none (and would make a connector for no input).
    if (myIndirects.size() >= 4 && index < 4)
        return getIndirectInput(index);
    if (myIndirects.size() < 4 && index >= 0 && index < 4) {
        myIndirects.push_back(std::make_unique<OP_IndirectInput>(this, index));
        OP_IndirectInput *c = myIndirects.back().get();
        c->setPosition(x, y);
        opChanged(OP_INDIRECT_CREATED, (intptr_t)c);
        return c;
    }
    UTaddError("OP", OP_ERR_NOT_IN_SUBNET, "create parent input");
    return nullptr;
}

OP_IndirectInput *OP_Network::getIndirectInput(int i) const
{
    return (i >= 0 && i < (int)myIndirects.size()) ? myIndirects[i].get()
                                                   : nullptr;
}

OP_IndirectInput *OP_Network::findIndirectInput(const char *ref) const
{
    if (!ref || (ref[0] != '[' && ref[0] != '('))
        return nullptr;
    char *end = nullptr;
    long n = strtol(ref + 1, &end, 10);
    if (end == ref + 1)
        return nullptr;
    if (ref[0] == '(')
        return getIndirectInput((int)n);
    for (size_t i = myIndirects.size(); i-- > 0;)
        if ((long)myIndirects[i]->getId() == n)
            return myIndirects[i].get();
    return nullptr;
}

int OP_Network::destroyIndirectInput(int position)
{
    return destroyIndirectInput(getIndirectInput(position));
}

int OP_Network::destroyIndirectInput(OP_IndirectInput *connector)
{
    if (!connector || isSubnetOfFamily())
        return 0;
    for (size_t i = 0; i < myIndirects.size(); i++)
        if (myIndirects[i].get() == connector) {
            opChanged(OP_INDIRECT_DELETED, (intptr_t)connector);
            connector->disconnectOutputs();
            myIndirects.erase(myIndirects.begin() + i);
            return 1;
        }
    return 0;
}

void OP_Network::resetIndirectInputIds()
{
    for (auto &c : myIndirects)
        c->setId(0);
}

int OP_Network::getIndirectInputName(const OP_IndirectInput *connector,
                                     UT_String &out) const
{
    for (size_t i = 0; i < myIndirects.size(); i++)
        if (myIndirects[i].get() == connector) {
            out.assign(("(" + std::to_string(i) + ")").c_str());
            return 1;
        }
    return 0;
}

void OP_Network::inputChanged(int index)
{
    for (auto &c : myIndirects)
        if (c->getInputIndex() == index)
            c->notifyOutputs(OP_INPUT_CHANGED, index);
}

int OP_Network::propagateChange(OP_Node *source, int event, uint64_t serial,
                                void *data)
{
    bool reached = isSubnetOfFamily() ? wasPropagated(serial, event)
                                      : wasPropagated(serial);
    int r = OP_Node::propagateChange(source, event, serial, data);
    // The connectors pass the wave on as it came, with its own source and
    // event: a subnetwork inside wired to a connector finds that source at
    // its own input and so carries the wave further in.
    if (source && !myIndirects.empty() && !reached)
        for (int i = nInputs() - 1; i >= 0; i--)
            if (getInput(i) == source)
                for (auto &c : myIndirects)
                    if (c->getInputIndex() == i)
                        c->propagateOutputs(source, event, serial, data);
    return r;
}

// --- groups -------------------------------------------------------------------

const char *OP_Network::makeUniqueGroupName(const OP_Network *net,
                                            const char *base)
{
    thread_local std::string buffer;
    buffer = base ? base : "group1";
    if (!net || !net->findGroup(buffer.c_str()))
        return buffer.c_str();
    size_t end = buffer.size();
    while (end > 0 && isdigit((unsigned char)buffer[end - 1]))
        end--;
    std::string stem = buffer.substr(0, end);
    // A run of more digits than a long long holds would overflow when
    // counted up: such a name counts from 1 in place of its digits.
    long long n = end < buffer.size() && buffer.size() - end <= 17
                      ? strtoll(buffer.c_str() + end, nullptr, 10)
                      : 1;
    do {
        buffer = stem + std::to_string(n++);
    } while (net->findGroup(buffer.c_str()));
    return buffer.c_str();
}

OP_Group *OP_Network::findOrCreateGroup(const char *name)
{
    OP_Group *g = nullptr;
    if (name && *name) {
        if ((g = myGroups.findGroup(name)))
            return g;
        g = myGroups.createGroup(name, 0, 0);
    } else {
        // The first free name of group1, group2, ...: the search starts at
        // the list's hint, below which every such name is taken, so that a
        // project of many definitions without a name (each one asks for a
        // fresh group) loads in time that follows their number instead of
        // searching from group1 every time.
        const std::string from = "group" + std::to_string(myGroups.freshNumberHint());
        const char *name = makeUniqueGroupName(this, from.c_str());
        myGroups.noteFreshNumber(std::strtoll(name + 5, nullptr, 10));
        g = myGroups.createGroup(name, 0, 0);
    }
    if (g && !g->isInternal())
        opChanged(OP_GROUP_CREATED, (intptr_t)g);
    return g;
}

int OP_Network::destroyGroup(const char *name)
{
    return destroyGroup(myGroups.findGroup(name));
}

int OP_Network::destroyGroup(OP_Group *group)
{
    if (group && !group->isInternal())
        opChanged(OP_GROUP_DELETED, (intptr_t)group);
    return myGroups.destroyGroup(group);
}

int OP_Network::loadGroupList(std::istream &is, int binary, int merge,
                              const char *memberName)
{
    int sev = myGroups.load(is, binary, merge);
    if (sev >= UT_SEVERITY_ERROR) {
        std::string arg = std::string("Loading group list: ") +
                          (memberName ? memberName : "");
        UTaddError("OP", OP_ERR_FILE_READ, arg.c_str());
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

void OP_Network::expandGroupReferences(const char *text, UT_String &out) const
{
    if (!text || !strchr(text, '@')) {
        out.assign(text);
        return;
    }
    const size_t limit = 8189;
    std::string result;
    auto put = [&](const std::string &piece) {
        if (result.size() + piece.size() < limit)
            result += piece;
    };
    // The members of each group named, by group and sign, listed once per
    // call: a text naming a large group in every word costs one pass over
    // the children, not one a word.
    std::map<std::pair<const OP_Group *, bool>, std::string> listed;
    const char *p = text;
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == ',') {
            put(std::string(1, *p));
            p++;
            continue;
        }
        std::string word;
        while (*p && *p != ' ' && *p != '\t' && *p != ',' && word.size() < 1023)
            word += *p++;
        bool negate = word.compare(0, 2, "^@") == 0;
        if (word[0] == '@' || negate) {
            OP_Group *g = myGroups.findGroup(word.c_str() + (negate ? 2 : 1));
            if (!g)
                continue;
            auto found = listed.find({g, negate});
            if (found == listed.end()) {
                // A list that reaches the limit is left out whole, so it
                // is built no further than that.
                std::string names;
                for (int i = nChildren() - 1; i >= 0 && names.size() < limit;
                     i--) {
                    OP_Node *c = getChild(i);
                    if (!g->contains(c))
                        continue;
                    if (!names.empty())
                        names += ",";
                    if (negate)
                        names += "^";
                    names += c->getName().buffer();
                }
                found = listed.emplace(std::make_pair(g, negate), names).first;
            }
            put(found->second);
        } else {
            put(word);
        }
    }
    out.assign(result.c_str());
}

void OP_Network::pickAllChildren(int on)
{
    for (OP_Node *c : myChildren)
        c->setPicked(on);
}

void OP_Network::pickChild(OP_Node *child, int toggle)
{
    if (!child || child->getParent() != this)
        return;
    child->setCurrent(1);
    if (toggle) {
        child->setPicked(!child->getPicked());
        return;
    }
    for (OP_Node *c : myChildren)
        c->setPicked(c == child);
}

void OP_Network::pickGroupMembers(OP_Group *group)
{
    if (!group)
        return;
    OP_Node *first = nullptr;
    for (int i = nChildren() - 1; i >= 0; i--) {
        OP_Node *c = getChild(i);
        if (!group->contains(c))
            continue;
        c->setPicked(1);
        if (!first)
            first = c;
    }
    OP_Node *cur = myCurrentChild;
    if (first && !(cur && cur->getCurrent() && cur->getPicked()))
        first->setCurrent(1);
}

void OP_Network::unpickGroupMembers(OP_Group *group)
{
    if (!group)
        return;
    for (OP_Node *c : myChildren)
        if (group->contains(c))
            c->setPicked(0);
}

void OP_Network::unpickAll(int mask, int mode)
{
    if (mask & OP_UNPICK_CHILDREN)
        pickAllChildren(0);
    if (mask & OP_UNPICK_INDIRECTS)
        for (auto &c : myIndirects)
            c->setPicked(0);
    if (mask & OP_UNPICK_GROUPS)
        for (int i = 0; i < myGroups.entries(); i++)
            if (OP_Group *g = myGroups.getGroup(i))
                g->setGroupFlag(0, mode);
}

void OP_Network::setScale(float s)
{
    if (std::fabs(s - myScale) < 1e-5f)
        return;
    myScale = s;
    opChanged(OP_UI_MOVED, 0);
}

int OP_Network::loadScale(std::istream &is, int binary)
{
    if (binary) {
        unsigned char b[4];
        if (!is.read((char *)b, 4))
            return UT_SEVERITY_ERROR;
        uint32_t v = UTgetBigEndian32(b);
        float f;
        memcpy(&f, &v, 4);
        myScale = f;
        return 0;
    }
    // One text line holds the decimal value (a last line may lack its
    // line end); what follows the line is not the scale's.
    std::string line;
    if (!std::getline(is, line) && line.empty())
        return UT_SEVERITY_ERROR;
    myScale = (float)std::strtod(line.c_str(), nullptr);
    return 0;
}
