// The stretch operator: re-times its input. Its sequence lasts "stretch"
// times as long as the input's, and every output frame is rebuilt from the
// input frames around the matching input time with a temporal filter
// kernel, which slows a sequence down with blending between frames, speeds
// it up, or smears it over time (motion blur and trails). The time filter
// operator (COP_Timefilter) is this class under another name.
#pragma once

#include <vector>

#include "cop/COP_Node.h"

// Kernel shapes of the "filter" menu.
enum COP_StretchShape {
    COP_STRETCH_GAUSSIAN = 0,
    COP_STRETCH_TRIANGLE = 1,
    COP_STRETCH_BOX = 2,
    COP_STRETCH_MOTIONBLUR = 3,
    COP_STRETCH_FUTUREBLUR = 4,
    COP_STRETCH_ADDPAST = 5,
    COP_STRETCH_ADDFUTURE = 6
};
static_assert(COP_STRETCH_GAUSSIAN == 0 && COP_STRETCH_ADDFUTURE == 6,
              "kernel shapes keep their menu values");

class COP_Stretch : public COP_Node {
public:
    COP_Stretch(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    int getEndFrame() override;
    float mapFrame(float frame) override;
    int getFilterWidth(float time) override;
    // A new array of getFilterWidth(time) weights; the caller frees it
    // with delete[]. Null when the kernel would pass the memory budget.
    const float *getFilterKernel(float time) override;
    int cookMyRaster(OP_Context &ctx) override;

    // The kernel of n weights of a shape, gain and offset.
    static std::vector<float> buildKernel(int n, int shape, float gain,
                                          float offset);

protected:
    // The time filter's parameters: the same under the folder "Timefilter".
    static OP_TemplateChain *getTimeFilterTemplateChain();

private:
    // The kernel at time into weights; 0 (with COP 2 added) when it would
    // pass the memory budget or the input's frame cache.
    int kernelAt(float time, std::vector<float> &weights);
    double stretchAt(float time);

    int myFilterIndex;
};
