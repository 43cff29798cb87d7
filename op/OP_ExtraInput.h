// A dependency of a node on another node through its parameters: the
// source with the kinds of dependency and, optionally, which of the
// source's parameters count.
#pragma once

#include <vector>

#include "op/OP_Input.h"

class OP_ExtraInput : public OP_Input {
public:
    explicit OP_ExtraInput(OP_Node *owner) : OP_Input(owner) {}
    ~OP_ExtraInput() override;

    void reset() override;
    int load(std::istream &is, int binary, const char *label) override;
    int releaseIfSource(OP_Node *node);
    // Forgets the source without taking the owner out of its dependents
    // (the caller does that for many inputs at once); returns it.
    OP_Node *detachSource();
    void setNode(OP_Node *node) override;

    unsigned getKinds() const { return myKinds; }
    void addKind(unsigned bits) { myKinds |= bits; }
    void clearKinds() { myKinds = 0; }
    // A negative index makes every parameter count.
    void addParmMark(int index);
    int hasParm(int index) const;

private:
    unsigned myKinds = 0;
    std::vector<bool> myMarks;
    int myMarksInUse = 0;
};
