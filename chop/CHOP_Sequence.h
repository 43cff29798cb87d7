// The Sequence operator: plays its inputs one after another. Each output
// channel joins the matching channel of every input (by number or by name)
// across shaped blend regions; rotation triples can be joined as
// quaternions and position triples as one continuing path.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "clip/CL_Sequence.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"

class UT_Interrupt;

PRM_Template *CHOPgetSequenceTemplates();

class CHOP_Sequence : public CHOP_Node {
public:
    CHOP_Sequence(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    // The bytes of the joined samples and buffers kept between cooks.
    int64_t getKeptBytes() const { return myKeptHeld.get(); }

private:
    // The values every pass reads.
    struct Settings {
        int method = 0, shape = 0, match = 0, shortest = 0;
        double region = 0;
        float bias = 0.5f, step = 0, cycle = 360;
        std::string stepScope, blendScope, rotScope, trans[3];
    };
    // The joined samples of each channel index of input 0.
    struct Results {
        std::vector<std::vector<float>> data;
        std::vector<char> produced;
        // The channels made before the channel join (kept from cook to
        // cook, like the samples).
        std::vector<char> earlier;
    };
    void readSettings(OP_Context &ctx, Settings &s);
    int sequenceQuaternions(OP_Context &ctx, const Settings &s, Results &r);
    int sequencePositions(OP_Context &ctx, const Settings &s, Results &r);
    int sequenceChannels(OP_Context &ctx, const Settings &s, Results &r);
    // The region in samples for segments whose joined samples (with every
    // region inserted) must fit the budget; -1 when they do not.
    int regionFor(const Settings &s, const std::vector<const CL_Track *> &segments,
                  bool applies, int channels);
    int poll(int i, int n);

    int myBase = -1;
    bool myInterrupted = false;
    // The interrupt of the cook running (polled by poll).
    UT_Interrupt *myInterrupt = nullptr;
    // Kept between cooks: a cook of as many channels and samples makes no
    // heap call.
    Results myResults;
    std::vector<const CL_Track *> mySegments;
    CL_SequenceScratch mySequence;
    // What is kept counts against the memory budget.
    UT_HeldBytes myKeptHeld;
};
