/*
 * Applies a kernel to samples in two ways: doOp takes weighted sums over windows of the buffer,
 * while doShiftOp adds kernel copies into the buffer, scaled by each input sample in scatter mode
 * or once per rising threshold crossing otherwise. The trigger state and the pending count carry
 * over between doShiftOp calls until reset.
 */
#include "clip/CL_Convolver.h"

#include <algorithm>

CL_Convolver::CL_Convolver(int size) : CL_Filter(size, 0) {}

void CL_Convolver::setKernel(int kernelSize, const float *kernel,
                             float threshold)
{
    myKernelSize = std::max(0, kernelSize);
    // Only the pointer is kept, so the caller's array must outlive its use here.
    myKernel = kernel;
    myThreshold = threshold;
}

void CL_Convolver::reset(float value)
{
    CL_Filter::reset(value);
    myTriggered = 0;
    myPending = 0;
    // The callback is dropped too, so it has to be installed again after a reset.
    myOnTrigger = nullptr;
    myTriggerData = nullptr;
}

void CL_Convolver::doOp(int k, float *out)
{
    if (myKernelSize < 1 || !myKernel || !out || mySize < 1)
        return;
    const float *b = myBuffer.data();
    const int top = mySize - 1;
    for (int i = 0; i < k; i++) {
        // With myFill 5 and a kernel of 3, output 0 reads b[2] to b[4], and each further output
        // starts one sample later.
        const int base = myFill - myKernelSize + i;
        float sum = 0;
        if (base >= 0 && base + myKernelSize - 1 <= top) {
            for (int j = 0; j < myKernelSize; j++)
                sum += b[base + j] * myKernel[j];
        } else {
            // Indices outside the buffer repeat its first or last sample.
            for (int j = 0; j < myKernelSize; j++)
                sum += b[std::min(std::max(base + j, 0), top)] * myKernel[j];
        }
        out[i] = sum;
    }
}

double CL_Convolver::shiftWork(int n, const float *in) const
{
    if (!myKernel || !in || n < 1 || myKernelSize < 1)
        return 0.0;
    if (myScatter)
        return double(n) * myKernelSize;
    double stamps = 0;
    // Works on a copy of the trigger state, so estimating changes nothing. With threshold 0.5 and
    // no trigger held, the input 0, 1, 1, 0, 1 counts two stamps.
    int armed = myTriggered;
    for (int i = 0; i < n; i++) {
        if (armed) {
            if (in[i] <= myThreshold)
                armed = 0;
        } else if (in[i] > myThreshold) {
            armed = 1;
            stamps++;
        }
    }
    return stamps * myKernelSize;
}

void CL_Convolver::growTo(int size)
{
    if (size <= mySize)
        return;
    // Growing keeps every sample: the tails of earlier stamps still wait
    // at the front (a shift never counts them in the fill, so the base
    // resize would keep none of them).
    myBuffer.resize((size_t)size, 0.0f);
    if (!myInputCopy.empty())
        myInputCopy.resize((size_t)size, 0.0f);
    mySize = size;
}

int CL_Convolver::doShiftOp(int n, const float *in, int count)
{
    growTo(myKernelSize + n);
    // Fetched after growing, because a resize can move the storage.
    float *b = myBuffer.data();
    if (myScatter && myKernel) {
        for (int i = 0; i < n; i++)
            for (int j = 0; j < myKernelSize; j++)
                b[i + j] += in[i] * myKernel[j];
        myPending = myKernelSize + n - 1;
    } else if (!myScatter && myKernel && n >= 1) {
        for (int i = 0; i < n; i++) {
            // While the input stays above the threshold no new stamp is made, even across calls;
            // it must first fall to the threshold or below.
            if (myTriggered) {
                if (in[i] <= myThreshold)
                    myTriggered = 0;
                continue;
            }
            if (in[i] > myThreshold) {
                myTriggered = 1;
                if (myOnTrigger) {
                    myOnTrigger(myTriggerData, i, this);
                    // The callback may have given a longer kernel: the
                    // stamp must still fit the buffer.
                    growTo(i + myKernelSize);
                    b = myBuffer.data();
                }
                for (int j = 0; j < myKernelSize; j++)
                    b[i + j] += myKernel[j];
                if (i + myKernelSize - 1 > myPending)
                    myPending = i + myKernelSize;
            }
        }
    }
    // The result may be negative, but the stored count may not: 10 pending and a count of 12
    // return -2 and store 0.
    const int before = myPending - count;
    myPending = std::max(0, before);
    return before;
}
