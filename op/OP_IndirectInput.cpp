/*
 * Connects nodes inside a network to one of that network's own inputs, forwarding node lookups and
 * change events. Network and index name the input and are followed on each lookup, so no source
 * node is stored here. The output list holds raw pointers that OP_Input adds and removes, with one
 * entry per wired input. Loops that call the outputs run on a copy, because those nodes may rewire
 * themselves and change the list.
 */
#include "op/OP_IndirectInput.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

#include "op/OP_Input.h"
#include "op/OP_Node.h"
#include "util/UT_ErrorManager.h"

namespace {
unsigned theLastId = 0;

// Reads a big-endian value of at most 4 bytes, the size of the buffer: the bytes 01 2C give 300. A
// short read leaves out untouched.
int readBE(std::istream &is, int bytes, uint32_t &out)
{
    unsigned char b[4];
    if (!is.read((char *)b, bytes))
        return 0;
    out = 0;
    for (int i = 0; i < bytes; i++)
        out = (out << 8) | b[i];
    return 1;
}
} // namespace

unsigned OP_IndirectInput::getLastId() { return theLastId; }
void OP_IndirectInput::resetLastId() { theLastId = 0; }

OP_IndirectInput::OP_IndirectInput(OP_Node *network, int index)
    : myNetwork(nullptr), myX(0), myY(0), myIndex(-1), myFlags(0), myId(0)
{
    setSource(network, index);
}

OP_IndirectInput::~OP_IndirectInput() { setSource(nullptr, -1); }

OP_IndirectInput &OP_IndirectInput::operator=(const OP_IndirectInput &o)
{
    if (this == &o)
        return *this;
    setSource(o.myNetwork, o.myIndex);
    setPosition(o.myX, o.myY);
    setPicked(o.isPicked());
    myId = o.myId;
    return *this;
}

// Identifiers are handed out on first request; 0 means none yet.
unsigned OP_IndirectInput::getId()
{
    if (myId == 0)
        myId = ++theLastId;
    return myId;
}

OP_Node *OP_IndirectInput::getNode() const
{
    if (myIndex < 0 || !myNetwork)
        return nullptr;
    return myNetwork->getInput(myIndex);
}

OP_Node *OP_IndirectInput::getHeldNode() const
{
    if (myIndex < 0 || !myNetwork || myIndex >= myNetwork->nInputs())
        return nullptr;
    OP_Input *in = myNetwork->getInputObject(myIndex, 0);
    return in ? in->getHeldNode() : nullptr;
}

namespace {
int indexUsing(OP_Node *n, const OP_IndirectInput *c)
{
    return n->getIndirectInputIndex(c);
}
} // namespace

void OP_IndirectInput::setSource(OP_Node *network, int index)
{
    if (network == myNetwork && index == myIndex)
        return;
    // Outputs are cut while the old network is still set. A mere change of index keeps them wired
    // and tells them that their input changed.
    if (network != myNetwork && myNetwork)
        disconnectOutputs();
    myNetwork = network;
    myIndex = (int16_t)index;
    std::vector<OP_Node *> outs = myOutputs;
    for (OP_Node *n : outs)
        n->opChanged(OP_INPUT_CHANGED, indexUsing(n, this));
}

void OP_IndirectInput::disconnectOutputs()
{
    std::vector<OP_Node *> outs = myOutputs;
    for (OP_Node *n : outs) {
        int i;
        // One node may use this connector for several inputs, so it is asked again until no index
        // is left; setInput has to release the wire for the loop to end.
        while ((i = n->getIndirectInputIndex(this)) >= 0)
            n->setInput(i, nullptr);
    }
}

void OP_IndirectInput::removeOutput(OP_Node *n)
{
    for (size_t i = 0; i < myOutputs.size(); i++)
        if (myOutputs[i] == n) {
            myOutputs.erase(myOutputs.begin() + i);
            return;
        }
}

void OP_IndirectInput::setPosition(float x, float y)
{
    if (x == myX && y == myY)
        return;
    myX = x;
    myY = y;
    if (myNetwork)
        myNetwork->opChanged(OP_UI_MOVED, 0);
}

void OP_IndirectInput::notifyOutputs(int event, intptr_t data)
{
    std::vector<OP_Node *> outs = myOutputs;
    for (OP_Node *n : outs)
        n->opChanged(event, data);
}

void OP_IndirectInput::propagateOutputs(OP_Node *source, int event,
                                        uint64_t serial, void *data)
{
    std::vector<OP_Node *> outs = myOutputs;
    // Each output's listeners hear of the wave on every pass, also when it
    // had reached that output before.
    for (OP_Node *n : outs) {
        if (source && event == OP_INPUT_REFERENCE) {
            source->propagateTo(n, serial, data);
        } else {
            n->propagateChange(source, event, serial, data);
            n->getInterests().notify(OP_INPUT_REFERENCE, -1);
        }
    }
}

int OP_IndirectInput::load(std::istream &is, int binary)
{
    if (binary) {
        uint32_t index, x, y, flags, id;
        if (!readBE(is, 2, index) || !readBE(is, 4, x) || !readBE(is, 4, y) ||
            !readBE(is, 2, flags) || !readBE(is, 4, id)) {
            UTaddError("Common", UT_ERR_END_OF_STREAM,
                       "OP Indirect Input load");
            return 0;
        }
        float fx, fy;
        memcpy(&fx, &x, 4);
        memcpy(&fy, &y, 4);
        // All five fields are read before one is stored, so a short record changes nothing. The
        // 16-bit index gets its sign back here: FFFF reads as 65535 and becomes -1, for which
        // getNode returns null.
        myIndex = (int16_t)(uint16_t)index;
        myX = fx;
        myY = fy;
        myFlags = (uint16_t)flags;
        myId = id;
    } else {
        std::string line;
        std::getline(is, line);
        int index = -1, flags = 0;
        float x = 0, y = 0;
        unsigned id = 0;
        int n = sscanf(line.c_str(), "%d%g%g%d%u", &index, &x, &y, &flags,
                       &id);
        // Index and position are required. Flags and identifier stay 0 when left out, as in "0 1.5
        // -2", and getId then hands out a fresh identifier.
        if (n < 3) {
            // The record is refused through the error it adds; the result
            // still tells whether the stream can be read on.
            std::string msg = "Invalid format in indirect input: " + line;
            UTaddError("Common", UT_ERR_TEXT, msg.c_str());
            return is.good() || is.eof();
        }
        myIndex = (int16_t)index;
        myX = x;
        myY = y;
        myFlags = (uint16_t)flags;
        myId = id;
    }
    // Keeps fresh identifiers above loaded ones: with the counter at 3, a loaded 7 raises it to 7
    // and getId next gives 8.
    if (myId > theLastId)
        theLastId = myId;
    return is.good() || is.eof();
}
