// Time-sliced channel operators whose channels come from a live source
// (a device, a panel, a generator's channel-name list) rather than an
// input clip: before each slice the output tracks and the channel states
// are made to follow the source's current channel names, in its order.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_TimeSlice.h"

class CHOP_Interactive : public CHOP_TimeSlice {
public:
    using CHOP_TimeSlice::CHOP_TimeSlice;

    // The live source's current channel names, in output order.
    virtual void getLiveChannels(std::vector<std::string> &names,
                                 OP_Context &ctx) = 0;

    // Tracks and states follow getLiveChannels: names that went away lose
    // their track and the state at the same position; new names get a
    // track and a state at their position. States stay aligned with the
    // tracks by position.
    void rebuildStates(float time) override;

private:
    // The live names of the last rebuild, kept so that a warm cook makes
    // no list.
    std::vector<std::string> myLiveNames;
    // The live names sorted, and a mark per track placed: a source of many
    // channels is matched in n log n, not name against name.
    std::vector<const char *> mySortedNames;
    std::vector<char> myPlaced;
};
