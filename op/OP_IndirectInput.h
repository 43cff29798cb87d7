// A network's connector for one of its own inputs: nodes inside the network
// wire to it and receive whatever is wired into the network.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

class OP_Node;

class OP_IndirectInput {
public:
    explicit OP_IndirectInput(OP_Node *network = nullptr, int index = -1);
    virtual ~OP_IndirectInput();
    OP_IndirectInput(const OP_IndirectInput &) = delete;
    // Takes network, index, position, picked bit and identifier.
    OP_IndirectInput &operator=(const OP_IndirectInput &other);

    virtual int load(std::istream &is, int binary);
    virtual OP_Node *getNode() const;
    // The node the network's input holds now, its pending path left
    // unresolved.
    OP_Node *getHeldNode() const;
    virtual void setSource(OP_Node *network, int index);

    unsigned getId();
    void setId(unsigned id) { myId = id; }
    void setPosition(float x, float y);
    float getX() const { return myX; }
    float getY() const { return myY; }
    int isPicked() const { return (myFlags & 1) != 0; }
    void setPicked(int on)
    {
        myFlags = on ? (uint16_t)(myFlags | 1) : (uint16_t)(myFlags & ~1);
    }
    int getInputIndex() const { return myIndex; }
    OP_Node *getNetwork() const { return myNetwork; }
    void disconnectOutputs();
    void addOutput(OP_Node *n) { myOutputs.push_back(n); }
    void removeOutput(OP_Node *n);
    const std::vector<OP_Node *> &getOutputs() const { return myOutputs; }
    void notifyOutputs(int event, intptr_t data);
    void propagateOutputs(OP_Node *source, int event, uint64_t serial,
                          void *data);

    static unsigned getLastId();
    static void resetLastId();

private:
    OP_Node *myNetwork;
    std::vector<OP_Node *> myOutputs;
    float myX, myY;
    int16_t myIndex;
    uint16_t myFlags;
    unsigned myId;
};
