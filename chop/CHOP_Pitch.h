// The Pitch operator: audio channels in, at a low control rate either the
// dominant pitch and the level of each channel or the strengths of a set
// of frequency divisions. The analysis window follows the requested
// frequency resolution; the detector is fed in hops of input samples and
// its results are converted (raw frequency, ratio, octaves or MIDI notes).
// Whole clips, or slice by slice with one detector per input channel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_TrackRebuild.h"
#include "prm/PRM_Template.h"

class CL_PitchDetector;

PRM_Template *CHOPgetPitchTemplates();

class CHOP_PitchState : public CHOP_State {
public:
    CHOP_PitchState(const char *name);
    ~CHOP_PitchState() override;
    // The detector and the window it was made for (made on first use).
    std::unique_ptr<CL_PitchDetector> myDetector;
    int myWindow = 0;
};

class CHOP_Pitch : public CHOP_TrackRebuild {
public:
    CHOP_Pitch(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Pitch() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    const char *getStateEntryName() const override { return "pitch"; }
    float getSliceRate() override;
    int usesRateMatch() const override { return 0; }
    void getChannelNames(std::vector<std::string> &names, OP_Context &ctx) override;

    // The window and hop for input at rate r (hop rounded in the whole
    // clip cook, truncated in slices): 0 with an error when they cannot be
    // had (no rate, or a window past the transform's or the budget's
    // limit).
    int computeWindow(double r, float t, int rounded, int &hop, int &window);

private:
    struct Settings;
    void readSettings(Settings &s, double r, float t);
    void applySettings(CL_PitchDetector &d, const Settings &s) const;
    // Converts one result for output; level changes only for MIDI notes.
    void convert(const Settings &s, float &pitch, float &level) const;
    // The pitch and level tracks of an input channel (null when off).
    void findTracks(const char *channel, const Settings &s, CL_Track *&pitch,
                    CL_Track *&level) const;
    // One analysed step: stores the results at output sample j.
    void store(CL_PitchDetector &d, const Settings &s, int j, int fed, int window,
               CL_Track *pitch, CL_Track *level, const std::vector<CL_Track *> &bands);

    int myBase = -1;
    std::vector<float> myScratch;
    std::vector<std::string> myNames;
    // The whole-clip cook's detector and band tracks, kept between cooks
    // of the same window.
    std::unique_ptr<CL_PitchDetector> myDetector;
    int myDetectorWindow = 0;
    float myDetectorBinWidth = 0;
    std::vector<CL_Track *> myBands;
};
