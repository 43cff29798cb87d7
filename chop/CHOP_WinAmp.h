// The WinAmp operator: the waveform and spectrum of the left and right
// channel of an outside media player, 576 values each, copied on every
// cook from a named shared memory block that a visualisation plug-in keeps
// up to date. Without a writer the block holds zeros.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "chop/CHOP_Node.h"
#include "input/UT_NamedSharedBlock.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetWinAmpTemplates();

class CHOP_WinAmp : public CHOP_Node {
public:
    // The shared block: byte 0 the channel count, then the left and right
    // spectrum (unsigned bytes) and the left and right waveform (signed
    // bytes), 576 each.
    static constexpr int SAMPLES = 576;
    static constexpr int BLOCK_SIZE = 1 + 4 * SAMPLES;
    static constexpr const char *BLOCK_NAME =
        "394D15E1-2481-11D2-BA24-E3E9C2C82A0F";

    CHOP_WinAmp(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_WinAmp() override;
    int cookMyChop(OP_Context &ctx) override;

private:
    // Opens the block for this cook's trust when it is not open yet.
    void openBlock(const OP_Context &ctx);
    int myBase = -1;
    // The block, made or opened once with the node; its data is null when
    // it could not be mapped.
    std::unique_ptr<UT_NamedSharedBlock> myBlock;
    // Whether the trusted first cook made or opened the block already.
    bool myBlockTried = false;
    std::array<uint8_t, BLOCK_SIZE> myCopy{};
};
