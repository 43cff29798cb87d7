// A kernel filter in two forms. Gathering (the block driver): each output
// sample is the kernel applied to the kernelSize samples ending just
// before it. Shifting: the kernel is added into the buffer scaled by every
// input sample (scatter), or stamped once each time the input rises above
// a threshold (copies of the kernel at triggers); the caller then takes
// samples from the front.
#pragma once

#include "clip/CL_Filter.h"

class CL_Convolver;
// Called at each stamp with (data, input index, convolver).
typedef void (*CL_ConvolverTrigger)(void *data, int index, CL_Convolver *c);

class CL_Convolver : public CL_Filter {
public:
    explicit CL_Convolver(int size);
    CL_Convolver(std::istream &is, int binary) : CL_Filter(is, binary) {}

    // The kernel is not owned.
    void setKernel(int kernelSize, const float *kernel, float threshold);
    void setScatter(int scatter) { myScatter = scatter; }
    void setTrigger(CL_ConvolverTrigger fn, void *data)
    {
        myOnTrigger = fn;
        myTriggerData = data;
    }
    void setTriggered(int t) { myTriggered = t; }
    int isTriggered() const { return myTriggered; }
    int getPending() const { return myPending; }
    int getKernelSize() const { return myKernelSize; }
    // The multiply-adds a shift of these n samples makes with the kernel
    // as it is: every sample scatters the kernel, or each rise above the
    // threshold stamps it once.
    double shiftWork(int n, const float *in) const;
    // Base reset, then triggered, pending and the callback cleared.
    void reset(float value) override;

protected:
    void doOp(int k, float *out) override;
    // Answers the samples still to come before the count taken now.
    int doShiftOp(int n, const float *in, int count) override;

private:
    // The buffer made at least size samples long, every sample kept.
    void growTo(int size);

    int myKernelSize = 0;
    const float *myKernel = nullptr;
    int myScatter = 0;
    int myTriggered = 0;
    int myPending = 0;
    float myThreshold = 0;
    CL_ConvolverTrigger myOnTrigger = nullptr;
    void *myTriggerData = nullptr;
};
