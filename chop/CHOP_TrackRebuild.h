// The base of time-sliced operators whose output channels are named from
// their input channels but are not the same set (one input channel may
// give several output channels): running states are kept per input
// channel, and output tracks per derived name, both rebuilt whenever the
// input's channels or the derived names change.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_TimeSlice.h"

class CHOP_TrackRebuild : public CHOP_TimeSlice {
public:
    using CHOP_TimeSlice::CHOP_TimeSlice;

    // The output channel names, in output order.
    virtual void getChannelNames(std::vector<std::string> &names, OP_Context &ctx) = 0;

    // States follow input 0's channels; output tracks follow the names.
    void rebuildStates(float time) override;

private:
    // Rebuild scratch: a mark per output track, and the new track order.
    std::vector<char> myNamed;
    std::vector<CL_Track *> myOrder;
};
