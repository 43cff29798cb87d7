// Services of the image generators without inputs (colour and ramps).
//
// The monochrome grain: one draw of the
// 4.3BSD additive generator per pixel, on a private 32-byte state (degree 7,
// separation 3) seeded anew for every image, added equally to red, green and
// blue (and optionally alpha). The draws of the rows below a band are
// skipped, so a band carries the grain of the full image there.
#pragma once

class COP_Node;
class IMG_Raster;
class OP_Context;
class OP_Node;
class UT_Interrupt;

struct COP_GrainSettings {
    float level = 0;       // amplitude as a fraction of full scale
    unsigned seed = 1;     // 1 for constant grain, the frame for variable
    long skipDraws = 0;    // rows below the band x width
    int onAlpha = 0;       // alpha gets the grain too
    // Polled every 4096 pixels under the label "Adding Noise" when set.
    UT_Interrupt *interrupt = nullptr;
};

// The amplitude in channel steps: trunc(level x full + 0.5); 0 for levels
// that are not finite or not above 0.
int COPgrainAmplitude(float level, int deep);

// Adds the grain to every pixel of image; nothing when the amplitude is
// below 1. The generator's previous state is restored afterwards.
void COPaddGrain(IMG_Raster *image, const COP_GrainSettings &settings);

// The number of frames of the global animation range (each end's frame
// rounded to five digits, then to the nearest integer), or 0 without a
// channel manager: that of the node's channels. Generators start with this
// length when it is 2 or more.
int COPglobalRangeLength(const OP_Node &node);

// A size parameter's value as a raster side: NaN and negatives become 0,
// values past the largest side 32767.
short COPsizeFromParm(float value);
// The resolution of a node sized by a two-component size parameter: ctx
// gets the node's depth and the two components of the parameter at
// sizeIndex read as integers (the nearest, halves up) at ctx's time, held
// to a raster side as COPsizeFromParm holds them; 0 x 0 for a negative
// index.
void COPresolutionFromSize(COP_Node *node, OP_Context &ctx, int sizeIndex);

// A frame parameter's value truncated to a frame (NaN gives 1; values are
// limited to the integer range).
int COPframeFromParm(float value);

// trunc(start + length - 1), kept in the integer range; a length that is
// not finite counts as 1.
int COPendFrame(int start, float length);
