// What the image filter operators share: the channel-mask parameter word,
// the mask applied to an image, the check of a filter's scratch memory
// against the synth's budget, and float parameters made safe before they
// reach integer arithmetic.
#pragma once

#include <cmath>

#include "prm/PRM_Template.h"

class COP_Node;
class IMG_Raster;

// A channel mask: one bit per channel (1 red, 2 green, 4 blue, 8 alpha).
enum : unsigned { COP_WORD_CHANNEL_MASK = PRM_TYPE_ORDINAL | PRM_TYPE_BITMASK };
static_assert(COP_WORD_CHANNEL_MASK == 0x801,
              "channel masks keep their stored type word");

// Sets the image's channel mask from the four bits of mask.
void COPapplyChannelMask(IMG_Raster *image, int mask);

// Whether bytes of scratch memory (tables, kernels, transforms) fit the
// synth's memory budget; when not, adds error COP 2 ("Insufficient
// memory") naming the node and the refusal, and answers 0.
int COPcheckScratchBudget(COP_Node *node, double bytes);

// A parameter value usable in arithmetic: non-finite values become 0.
inline double COPfinite(double v) { return std::isfinite(v) ? v : 0.0; }
