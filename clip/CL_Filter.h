// The base of the block filters that streaming channel operators keep
// between cooks: a sliding buffer of samples with a history length, and two
// drivers. process feeds the input in blocks of getStep () samples, keeping
// `history` older samples before each block, and lets the filter write one
// output block per call of doOp. shift pushes samples into the filter with
// doShiftOp and takes delayed output from the front of the buffer.
//
// Saved form (load and the loading constructor): four ints (size,
// history, fill, has-copy flag), then size floats of the buffer; big-endian
// in the binary form, extracted text in the text form.
#pragma once

#include <iosfwd>
#include <vector>

class CL_Filter {
public:
    // The most samples a loaded buffer may hold. The count comes from a
    // saved file: past this size it is taken as broken rather than
    // allocated (the bytes left must hold the samples as well).
    static constexpr int MAX_LOADED_SIZE = 1 << 24;

    CL_Filter(int size, int history);
    // Reads the saved form; isLoaded () tells whether it was good (a bad
    // one leaves an empty filter).
    CL_Filter(std::istream &is, int binary);
    virtual ~CL_Filter();
    CL_Filter(const CL_Filter &) = delete;
    CL_Filter &operator=(const CL_Filter &) = delete;

    // Every buffer entry (and its copy) becomes value; fill 0.
    virtual void reset(float value);
    // Samples taken per block: max(1, size - history).
    virtual int getStep() const;
    // Reads the saved form, replacing the buffers. 1 on success; on a bad
    // or short form 0, the filter left as it was. Counts are checked against
    // the bytes the stream holds before anything is allocated.
    virtual int load(std::istream &is, int binary);

    // The block driver: n input samples in blocks of getStep (), out (may
    // be null) receiving n samples.
    void process(int n, const float *in, float *out);
    // The shift driver: doShiftOp (n, in, count); with take, the first
    // count buffer entries go to out and the rest move count places to the
    // front, the last count entries becoming 0. Answers doShiftOp's value.
    int shift(int n, const float *in, int count, float *out, int take);

    void setHistory(int h) { myHistory = h; }
    // A new size: without keep the buffers are new and zero, fill 0; with
    // keep the first min(fill, newSize) samples stay.
    void resize(int newSize, int keep);
    // Keeps a copy of the input samples beside the buffer (filters that
    // work in place read it).
    void enableInputCopy();

    int getSize() const { return mySize; }
    int getHistory() const { return myHistory; }
    int getFill() const { return myFill; }
    int isLoaded() const { return myLoaded; }
    const float *getBuffer() const { return myBuffer.data(); }
    const float *getInputCopy() const
    {
        return myInputCopy.empty() ? nullptr : myInputCopy.data();
    }

protected:
    // One block: k new samples at buffer[fill ..] (fill still counts only
    // the older samples); out, when not null, receives k samples.
    virtual void doOp(int, float *) {}
    // Pushes n samples; count is the number the caller then takes.
    virtual int doShiftOp(int, const float *, int) { return 0; }
    // Reads the saved form's extra fields after the base's; 1 on success.
    virtual int loadExtra(std::istream &, int) { return 1; }

    int mySize = 0;
    int myHistory = 0;
    int myFill = 0;
    std::vector<float> myBuffer;
    std::vector<float> myInputCopy;
    int myLoaded = 1;
};

// Reads one float of a saved form (big-endian binary or extracted text);
// 0 when the stream ran out or held no number.
int CLreadFilterFloat(std::istream &is, int binary, float &value);
