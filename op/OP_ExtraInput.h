// A dependency of a node on another node through its parameters: the
// source with the kinds of dependency and, optionally, which of the
// source's parameters count.
#pragma once

#include <cstdint>
#include <vector>

#include "op/OP_Input.h"
#include "util/UT_Budget.h"

class OP_ExtraInput : public OP_Input {
public:
    explicit OP_ExtraInput(OP_Node *owner) : OP_Input(owner) { countHeld(); }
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

    // What one link weighs on the heap before its marks and pending path:
    // the record, its allocation, its place in the owner's list and the
    // owner's place in the source's dependents.
    static int64_t linkBytes();

private:
    // Links count against the memory budget like node data: a saved block
    // names a link in five bytes, so a large archive could otherwise hold
    // gigabytes of them across its nodes.
    void countHeld();

    UT_HeldBytes myHeld;
    unsigned myKinds = 0;
    std::vector<bool> myMarks;
    int myMarksInUse = 0;
};
