#include "op/OP_Network.h"

#include <cstdlib>
#include <cstring>

#include "op/OP_OperatorType.h"

OP_Network::OP_Network(OP_Network *parent, const char *name,
                       OP_OperatorType *type, OP_OperatorTable *childTable)
    : OP_Node(parent, name, type), myGroups(this), myChildTable(childTable)
{
}

OP_Network::~OP_Network()
{
    destroyAllChildren();
    myGroups.clear();
}

OP_Node *OP_Network::getChild(int index) const
{
    return (index >= 0 && index < (int)myChildren.size()) ? myChildren[index]
                                                          : nullptr;
}

OP_Node *OP_Network::findChild(const char *name, int) const
{
    if (!name)
        return nullptr;
    auto it = myByName.find(name);
    return it == myByName.end() ? nullptr : it->second;
}

void OP_Network::clearChangeFlags()
{
    OP_Node::clearChangeFlags();
    for (OP_Node *c : myChildren)
        c->clearChangeFlags();
}

void OP_Network::makeUniqueName(UT_String &name) const
{
    const char *text = name.buffer() ? name.buffer() : "";
    if (!findChild(text))
        return;
    std::string s(text);
    size_t end = s.size();
    while (end > 0 && isdigit((unsigned char)s[end - 1]))
        end--;
    std::string stem = s.substr(0, end);
    long n = end < s.size() ? strtol(s.c_str() + end, nullptr, 10) : 0;
    long &next = myNextNumber[stem];
    if (next > n)
        n = next;
    std::string candidate;
    do {
        n++;
        candidate = stem + std::to_string(n);
    } while (findChild(candidate.c_str()));
    next = n;
    name.assign(candidate.c_str());
}

OP_Node *OP_Network::createNode(const char *type, const char *name)
{
    if (!myChildTable)
        return nullptr;
    if (!type || !*type)
        type = myChildTable->getDefaultOperator();
    OP_Node *node = myChildTable->createNode(this, type, name);
    if (!node)
        return nullptr;
    addNode(node);
    return node;
}

void OP_Network::addNode(OP_Node *node)
{
    if (!node)
        return;
    UT_String name(node->getName().buffer(), 1);
    makeUniqueName(name);
    if (!(name == node->getName().buffer()))
        node->setName(name.buffer());
    node->setParent(this);
    myChildren.push_back(node);
    myByName[node->getName().buffer()] = node;
    opChanged(OP_CHILD_CREATED, (intptr_t)node);
}

namespace {
void markDestroyed(OP_Node *n)
{
    bool had = n->flags().word & OP_MARK_DESTROYED;
    n->setMarker(OP_MARK_DESTROYED);
    if (!had)
        for (int i = n->nChildren() - 1; i >= 0; i--)
            if (OP_Node *c = n->getChild(i))
                markDestroyed(c);
}
} // namespace

void OP_Network::destroyNode(OP_Node *node)
{
    if (!node || node->getParent() != this)
        return;
    markDestroyed(node);
    node->opChanged(OP_NODE_DELETED, 0);
    // Nodes wired to or depending on the node rewire around it.
    node->nodeDeleted(node, 1);
    for (size_t i = 0; i < myChildren.size(); i++)
        if (myChildren[i] == node) {
            myChildren.erase(myChildren.begin() + i);
            break;
        }
    myByName.erase(node->getName().buffer());
    delete node;
    opChanged(OP_CHILD_DELETED, 0);
}

void OP_Network::destroyAllChildren()
{
    while (!myChildren.empty())
        destroyNode(myChildren.back());
}

int OP_Network::renameNode(OP_Node *node, const char *name)
{
    if (!node || node->getParent() != this || !name)
        return 0;
    if (node->getName() == name)
        return 1;
    UT_String unique(name, 1);
    makeUniqueName(unique);
    std::string old = node->getName().buffer();
    if (!node->setName(unique.buffer()))
        return 0;
    myByName.erase(old);
    myByName[node->getName().buffer()] = node;
    node->opChanged(OP_NAME_CHANGED, 0);
    return 1;
}

const char *OP_Network::getChildFamilyName() const
{
    return myChildTable ? myChildTable->getFamilyName().buffer() : "";
}

int OP_Network::getOperatorTableId() const
{
    return myChildTable ? myChildTable->getSerial() : -1;
}

OP_IndirectInput *OP_Network::addIndirectInput(int index)
{
    myIndirects.push_back(std::make_unique<OP_IndirectInput>(this, index));
    OP_IndirectInput *c = myIndirects.back().get();
    opChanged(OP_INDIRECT_CREATED, (intptr_t)c);
    return c;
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

void OP_Network::destroyIndirectInput(OP_IndirectInput *connector)
{
    for (size_t i = 0; i < myIndirects.size(); i++)
        if (myIndirects[i].get() == connector) {
            connector->disconnectOutputs();
            opChanged(OP_INDIRECT_DELETED, (intptr_t)connector);
            myIndirects.erase(myIndirects.begin() + i);
            return;
        }
}
