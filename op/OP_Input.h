// One input slot of a node: a source node, a path resolved on first use,
// or an indirect input (a network's connector standing for one of the
// network's own inputs).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "util/UT_String.h"

class OP_IndirectInput;
class OP_Node;

class OP_Input {
public:
    explicit OP_Input(OP_Node *owner);
    virtual ~OP_Input();
    OP_Input(const OP_Input &) = delete;
    OP_Input &operator=(const OP_Input &) = delete;

    virtual void reset() {}
    // Reads the reference (text: one word or quoted text; binary: a saved
    // string). Returns 1 while the stream is good.
    virtual int load(std::istream &is, int binary, const char *label);
    // 1 when this input referred to deleted; rewires it around deleted.
    virtual int bypassSource(OP_Node *deleted);
    virtual void setNode(OP_Node *node);

    OP_Node *getNode();
    OP_IndirectInput *getIndirect();
    OP_Node *getSource() const { return mySource; }
    // The node this input holds now, through its connector when it has
    // one; unlike getNode a pending path is left unresolved (it names no
    // node yet).
    OP_Node *getHeldNode() const;
    OP_Node *getOwner() const { return myOwner; }
    int isIndirect() const { return (myFlags & 1) != 0; }
    int isEmpty();
    void disconnect(OP_Node *node);
    void setPath(const char *path);
    const char *getPath() const { return myPath.buffer(); }
    void setIndirect(OP_IndirectInput *connector);

    // Tries every input that still holds an unresolved path (cost grows
    // with their number, not with the number of nodes).
    static void resolveAllPending();

protected:
    void resolve();
    void setPending(const char *path);

    OP_Node *mySource;
    OP_Node *myOwner;
    OP_IndirectInput *myIndirect;
    UT_String myPath;  // pending reference, empty when none
    uint32_t myFlags;
};
