// The Audio In operator: live sound from the capture device into one, two
// or four channels while time runs. It always cooks in time slices; each
// slice takes what the capture has recorded since the last one, resampled
// to the operator's rate.
#pragma once

#include <memory>

#include "chop/CHOP_Interactive.h"
#include "prm/PRM_Template.h"

class UT_AudioDevice;

PRM_Template *CHOPgetAudioInTemplates();

class CHOP_AudioIn : public CHOP_Interactive {
public:
    CHOP_AudioIn(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_AudioIn() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    void getLiveChannels(std::vector<std::string> &names, OP_Context &ctx) override;
    const char *getStateEntryName() const override { return "audio"; }
    float getSliceRate() override;
    int allowsTimeSlice() const override { return 0; }
    int isTimeSliced() override { return 1; }
    int usesRateMatch() const override { return 0; }
    int getSliceReferenceInput() override { return CHOP_REF_NONE; }
    void beginTimeSlice(float time) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    // (Re)creates and starts the capture; deletes it.
    void openDevice(float time);
    void closeDevice();
    UT_AudioDevice *getCapture() const { return myCapture.get(); }

    // Writes wanted samples per channel from a buffer of available frames
    // of channels interleaved 16-bit values, times gains / 32767; when the
    // counts differ the buffer is stepped through by a fixed-point step of
    // 12 fraction bits (the nearest lower sample).
    static void convertSamples(const short *buffer, int available, int wanted,
                               int channels, float *const out[4],
                               const float gains[4]);
    // The same from a buffer of captured interleaved channels into tracks
    // tracks, track k taking captured channel source[k] with gains[k].
    static void convertSamples(const short *buffer, int available, int wanted,
                               int captured, int tracks, const int source[4],
                               float *const out[4], const float gains[4]);

private:
    int effectiveFormat(float t);
    void fillClip(int start, int end);

    int myBase = -1;
    std::unique_ptr<UT_AudioDevice> myCapture;
    int myAppliedSource = -1;
    int myAppliedFormat = -1;
    int myAppliedGlobalRate = -1;
    float myAppliedInputRate = -1.0f;
    float myAppliedQueue = -1.0f;
    float myAppliedAttenuation = -1.0f;
    int myAttenuationDirty = 1;
    int myRestartClip = 0;
};
