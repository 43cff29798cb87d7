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
    // The same into names, with numbers as the trailing numbers' work
    // list: lists kept by the caller make no heap call once warm.
    static void buildNames(const CL_Clip *voiced, const CL_Clip *unvoiced,
                           const std::string &silence, std::vector<int> &map,
                           std::vector<std::string> &names, std::vector<std::string> &numbers);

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
    // keepModels: the library models already in the detector stay (the
    // whole-clip cook found their key unchanged).
    void prepareDetector(const CL_Clip *voice, float t, const Weights &w,
                         bool keepModels = false);
    // What the library models are built from (the detector's settings, the
    // library tracks and their channels) as a list of values into key.
    void buildModelKey(const CL_Clip *voice, const CL_Clip *voiced, const CL_Clip *unvoiced,
                       float t, const Weights &w, const std::vector<int> &map,
                       std::vector<float> &key);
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
    // The channel names, library channels and trailing numbers of a whole
    // cook, kept between cooks.
    std::vector<std::string> myCookNames, myCookNumbers;
    std::vector<int> myCookMap;
    // The key of the library models in the detector (empty when they were
    // built by another path), and the key of this cook.
    std::vector<float> myModelKey, myNextModelKey;
};
