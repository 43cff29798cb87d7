// The Shuffle operator: moves samples between channels. It swaps the roles
// of channels and samples, joins channels end to end (by name, all, in
// groups of N or every Nth) or cuts channels into pieces that become
// channels (single samples, runs of N, every Nth sample).
#pragma once

#include <string>
#include <unordered_set>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_KeyedHash.h"

class UT_Interrupt;

PRM_Template *CHOPgetShuffleTemplates();

class CHOP_Shuffle : public CHOP_Node {
public:
    CHOP_Shuffle(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }

private:
    int swapChannelsAndSamples(const CL_Clip &in, UT_Interrupt *interrupt);
    int sequenceByName(const CL_Clip &in);
    int sequenceChannels(const CL_Clip &in, int n, int every);
    int splitSamples(const CL_Clip &in, int method, int n);
    // Adds a track called name, or a unique form of it when the name is
    // taken, in constant time per track.
    CL_Track *addNamed(const std::string &name);
    // 1 when length x tracks samples (and that many tracks) may be made;
    // else a clear error.
    int fits(double length, double tracks);

    int myBase = -1;
    std::unordered_set<std::string, UT_KeyedStringHasher> myNames;
};
