// The channel operator: writes the channels of a channel operator into
// point attributes of its input. A channel scope names the channels, an
// attribute scope the attribute components that receive them, paired in
// order. Static: every channel is laid along the points, one sample per
// point (or resampled to fit). Animated: each point reads its own channel,
// named by the channel and the point's number (or an organizing
// attribute), at the cook time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sop/SOP_Node.h"

class CL_Clip;
class PRM_Template;
class UT_PatternList;

// Messages of the "SOP" family this operator raises.
enum {
    SOP_ERR_INVALID_CHOP = 51,   // Invalid input chop %s
    SOP_ERR_MISSING_BRACKET = 52, // Missing right bracket in %s.
    SOP_ERR_BAD_INDEX = 54,      // Invalid index specified for attribute %s.
    SOP_ERR_NO_CHANNEL = 56      // Channel %s not found.
};
static_assert(SOP_ERR_INVALID_CHOP == 51 && SOP_ERR_NO_CHANNEL == 56,
              "channel messages keep their lines of the message file");

// What "method" and "mapping" select.
enum SOP_ChannelMethod { SOP_CHANNEL_STATIC = 0, SOP_CHANNEL_ANIMATED = 1 };
enum SOP_ChannelMapping { SOP_CHANNEL_ONE_TO_ONE = 0, SOP_CHANNEL_SCALE = 1 };

// Most targets an attribute scope gives and most words it is split into.
enum { SOP_CHANNEL_MAX_TARGETS = 256 };

// One attribute component that receives a channel: the position's x, y, z
// or w (locations -1 to -4) or a byte offset into the point's values.
struct SOP_ChannelTarget {
    int location;
    bool integer;
};

class SOP_Channel : public SOP_Node {
public:
    SOP_Channel(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Channel() override;
    int cookGeometry(OP_Context &ctx) override;

    // The attribute scope as targets on the output's point attributes
    // (missing ones are made); an empty list after SOP error 52 or 54.
    std::vector<SOP_ChannelTarget> parseTargets(const char *scope);

    // The clip the "CHOP Net" and "CHOP" parameters name, cooked for ctx.
    const CL_Clip *fetchClip(OP_Context &ctx);

private:
    void writeChannels(const CL_Clip &clip, const GU_Detail *input,
                       GB_PointGroup *group, float time);

    std::string myScope;
    bool myHasScope = false;
    std::unique_ptr<UT_PatternList> myChannels;
};

PRM_Template *SOPgetChannelTemplates();
