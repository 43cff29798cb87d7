/*
 * Keeps one input of a node wired to a direct source or to a network's connector, or holds a path
 * still to be resolved. A stored path puts the input in a global pending set; getNode, getIndirect
 * and resolveAllPending try to turn it into a connection. Each connection also enters the owner in
 * the output list of the node or connector used, so both sides have to change together. Bit 0 of
 * the flags marks an indirect input.
 */
#include "op/OP_Input.h"

#include <istream>
#include <string>
#include <unordered_set>
#include <vector>

#include "op/OP_IndirectInput.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"

namespace {
std::unordered_set<OP_Input *> &pendingInputs()
{
    static std::unordered_set<OP_Input *> inputs;
    return inputs;
}
} // namespace

// Path and set membership change together: an input is in the set just while its path is not
// empty.
void OP_Input::setPending(const char *path)
{
    myPath.assign(path);
    if (path && *path)
        pendingInputs().insert(this);
    else
        pendingInputs().erase(this);
}

void OP_Input::resolveAllPending()
{
    // Resolving removes inputs from the set, which would break iteration over it, so a copy is
    // walked. The count check skips inputs that an earlier step already settled or destroyed.
    std::vector<OP_Input *> all(pendingInputs().begin(),
                                pendingInputs().end());
    for (OP_Input *in : all)
        if (pendingInputs().count(in))
            in->resolve();
}

OP_Input::OP_Input(OP_Node *owner)
    : mySource(nullptr), myOwner(owner), myIndirect(nullptr), myFlags(0)
{
}

OP_Input::~OP_Input()
{
    pendingInputs().erase(this);
    if (myIndirect)
        myIndirect->removeOutput(myOwner);
    myIndirect = nullptr;
    if (mySource)
        mySource->removeOutput(myOwner);
    mySource = nullptr;
}

void OP_Input::setNode(OP_Node *node)
{
    if (mySource)
        mySource->removeOutput(myOwner);
    mySource = node;
    if (mySource)
        mySource->addOutput(myOwner);
}

void OP_Input::resolve()
{
    if (!myPath.buffer() || !*myPath.buffer())
        return;
    OP_Node *net = myOwner->getParent();
    if (!net)
        net = OPgetRootNode();
    if (!net)
        return;
    const char *path = myPath.buffer();
    if (path[0] == '[' || path[0] == '(') {
        OP_IndirectInput *c = nullptr;
        if (net->isNetwork())
            c = static_cast<OP_Network *>(net)->findIndirectInput(path);
        if (c) {
            setNode(nullptr);
            myFlags |= 1;
            myIndirect = c;
            c->addOutput(myOwner);
        } else {
            myFlags &= ~1u;
            myIndirect = nullptr;
        }
        // A reference to a connector gets one try: found or not, its path is dropped here. A node
        // path that is not found stays pending, so a node created later can still satisfy it.
        setPending(nullptr);
        return;
    }
    OP_Node *found = net->findNode(path, 0);
    if (found) {
        if (myIndirect)
            myIndirect->removeOutput(myOwner);
        myIndirect = nullptr;
        myFlags &= ~1u;
        setNode(found);
        setPending(nullptr);
    }
}

OP_Node *OP_Input::getNode()
{
    resolve();
    if (isIndirect())
        return myIndirect ? myIndirect->getNode() : nullptr;
    return mySource;
}

OP_Node *OP_Input::getHeldNode() const
{
    if (isIndirect())
        return myIndirect ? myIndirect->getHeldNode() : nullptr;
    return mySource;
}

OP_IndirectInput *OP_Input::getIndirect()
{
    resolve();
    return myIndirect;
}

int OP_Input::isEmpty()
{
    // A pending path counts as filled even if it names no node yet.
    if (myPath.buffer() && *myPath.buffer())
        return 0;
    if (!isIndirect())
        return mySource == nullptr;
    if (!myIndirect)
        return mySource == nullptr;
    return myIndirect->getNode() == nullptr;
}

void OP_Input::disconnect(OP_Node *node)
{
    if (myIndirect)
        myIndirect->removeOutput(myOwner);
    myFlags &= ~1u;
    myIndirect = nullptr;
    setPending(nullptr);
    setNode(node);
}

// The present connection stays in use until the new path resolves, so getHeldNode still returns
// the old node meanwhile.
void OP_Input::setPath(const char *path)
{
    setPending(path);
}

void OP_Input::setIndirect(OP_IndirectInput *connector)
{
    if (myIndirect)
        myIndirect->removeOutput(myOwner);
    if (connector) {
        setNode(nullptr);
        myFlags |= 1;
        myIndirect = connector;
        connector->addOutput(myOwner);
    } else {
        myFlags &= ~1u;
        myIndirect = nullptr;
    }
    setPending(nullptr);
}

int OP_Input::bypassSource(OP_Node *deleted)
{
    if (!deleted || mySource != deleted)
        return 0;
    // With A feeding deleted and deleted feeding this input, A takes its place if deleted passes
    // its first input through. A connector on that first input is taken over in either case.
    OP_Input *first = deleted->getInputObject(0, 1);
    if (first && first->isIndirect() && first->getIndirect())
        setIndirect(first->getIndirect());
    else if (deleted->passesThroughFirstInput())
        disconnect(first ? first->getNode() : nullptr);
    else
        disconnect(nullptr);
    return 1;
}

int OP_Input::load(std::istream &is, int binary, const char *)
{
    UT_String text;
    if (binary) {
        text.load(is, 1, 0);
    } else {
        text.load(is, 0, 0);
        std::string rest;
        std::getline(is, rest);
        // The last line may lack a newline; the end-of-file state is cleared so that it does not
        // count as a failure.
        if (is.eof() && !is.bad())
            is.clear(is.rdstate() & ~std::ios::failbit & ~std::ios::eofbit);
    }
    myFlags &= ~1u;
    std::string t = text.buffer() ? text.buffer() : "";
    if (!t.empty()) {
        if (t[0] == '[' || t[0] == '(') {
            myFlags |= 1;
            if (myIndirect)
                myIndirect->removeOutput(myOwner);
            myIndirect = nullptr;
        } else if (t[0] != '/' && t != "..") {
            OP_Network *parent = myOwner->getParent();
            if (parent) {
                UT_String base;
                parent->getFullPath(base);
                std::string b = base.buffer() ? base.buffer() : "";
                // A parent at /obj/geo turns box1 into /obj/geo/box1; the root path / already ends
                // in a slash and gives /box1.
                if (b.size() > 1)
                    b += "/";
                t = b + t;
            }
        }
    }
    setNode(nullptr);
    setPending(t.c_str());
    // A text record may close the stream; a binary one that ran past the
    // end was cut short.
    if (binary)
        return is.good() ? 1 : 0;
    return is.good() || is.eof() ? 1 : 0;
}
