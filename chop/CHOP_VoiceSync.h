// The Voice Sync operator: lip-sync channels from a voice. A library of
// example sounds (voiced examples on the second input, unvoiced ones on
// the third, and a silence level) gives one channel per phoneme whose value
// says how well the voice matches it, or with conversion on which phoneme
// is spoken. Whole clips are analysed at once; time-sliced, each slice of
// live voice as it arrives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Interactive.h"
#include "prm/PRM_Template.h"

class CHOP_PhonemeDetector;

PRM_Template *CHOPgetVoiceSyncTemplates();

class CHOP_VoiceSync : public CHOP_Interactive {
public:
    CHOP_VoiceSync(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_VoiceSync() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    void beginTimeSlice(float time) override;
    void getLiveChannels(std::vector<std::string> &names, OP_Context &ctx) override;
    float getSliceRate() override;
    const char *getStateEntryName() const override { return "voice"; }
    int usesRateMatch() const override { return 0; }

    // Rebuilds the library models and the slice state at time t (the
    // Setup Phoneme Library button). 0 when there is no voice to set up.
    int setup(float t);

    // The phoneme channel names of voiced and unvoiced library tracks
    // (voiced first): a trailing number shared by several tracks joins
    // them in one channel. map receives each track's channel, then the
    // silence channel's when silence is named.
    static std::vector<std::string> buildNames(const CL_Clip *voiced, const CL_Clip *unvoiced,
                                               const std::string &silence,
                                               std::vector<int> &map);

    CHOP_PhonemeDetector *getDetector() const { return myDetector.get(); }
    const std::vector<std::string> &getSliceNames() const { return myChannelNames; }
    int isSetUp() const { return myIsSetUp; }

private:
    struct Weights {
        float voiced = 1, unvoiced = 1;
    };
    Weights readWeights(float t);
    std::string silenceName();
    // Clears the detector and configures it for the voice at time t.
    void prepareDetector(const CL_Clip *voice, float t, const Weights &w);
    // Adds the models of the libraries through the channel map.
    void addLibraryModels(const CL_Clip *voiced, const CL_Clip *unvoiced,
                          const std::vector<int> &map);
    int cookDebug(OP_Context &ctx, const CL_Clip *voice, const CL_Clip *voiced,
                  const CL_Clip *unvoiced);

    int myBase = -1;
    std::unique_ptr<CHOP_PhonemeDetector> myDetector;
    std::vector<int> myLibraryChannels;
    std::vector<std::string> myChannelNames;
    int myChannelCount = 0;
    int myIsSetUp = 0;
    std::vector<float> myScratch;
};
