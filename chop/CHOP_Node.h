// The node of every channel operator. Its cooked data is a clip: a set of
// named tracks at one sample rate over a range of sample indices. The node
// owns one clip and presents either that clip or a clip it shares with an
// input (bypass and a few operators), counting a reference on each clip it
// holds. It carries the nine parameters of the common page, the protocol
// from the engine's cook request to the operator's own cook (bypass,
// locking, time slicing, export of channels to other nodes' parameters),
// and the helpers every operator cook uses: input clips, output rate,
// scope, and positions in frames, samples or seconds as sample indices.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Notes.h"
#include "op/OP_ExportTable.h"
#include "op/OP_Network.h"
#include "util/UT_Pattern.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"

class CH_Collection;
class CH_Manager;
class CL_Clip;
class CL_ClipOptions;
class CL_Track;
class CHOP_ExportClip;
class CHOP_Node;
class UT_Interrupt;

// Codes of the "CHOP" message family used by the framework, each beside the
// text of its line in the message file "error/CHOP".
enum CHOP_ErrorCode {
    CHOP_ERR_NO_CHANNELS = 0,     // Sources must have at least one channel.
    CHOP_ERR_RATES_DIFFER = 1,    // Input nodes' sample rates differ.
    CHOP_ERR_ZERO_RATE = 2,       // Sample rate is zero.
    CHOP_ERR_TEXT = 3,            // %s
    CHOP_ERR_NOT_IN_CHOP = 4,     // Function %s is only valid from within a chop.
    CHOP_ERR_BAD_INPUT = 5,       // The specified input chop %s is invalid.
    CHOP_ERR_BAD_CHANNEL = 6,     // The specified channel %s is invalid.
    CHOP_ERR_BAD_PATH = 7,        // The specified path %s is invalid.
    CHOP_ERR_BAD_CHOP = 8,        // The specified chop %s is invalid.
    CHOP_ERR_UNEXPORTED = 9       // %s was unexported to avoid export scope conflicts.
};
static_assert(CHOP_ERR_ZERO_RATE == 2 && CHOP_ERR_BAD_CHOP == 8,
              "CHOP error codes keep the lines of their message file");

// Items of the Record Mode menu.
enum CHOP_RecordMode { CHOP_RECORD_OFF = 0, CHOP_RECORD_ON = 1, CHOP_RECORD_AUTO = 2 };
static_assert(CHOP_RECORD_AUTO == 2, "record modes keep their menu positions");

// The most samples (track length x track count) a clip sized from
// parameters may hold; an operator asked for more fails with a clear error.
// Ranges and rates are typed or come from synths: one node given an end of
// 1e12 fails at once with the size it asked for, whatever room the memory
// budget has, instead of taking the room every other node shares.
constexpr long long CHOP_SAMPLE_BUDGET = 1LL << 26;

// The current project's channel manager, or null: what the family reads
// where neither a request nor a node names one (its commands, its
// preferences, an expression evaluated outside channels).
CH_Manager *CHOPgetProjectChannels();
// The frames per second of that manager, 1 without one.
float CHOPgetFrameRate();
// The frames per second of the project a node belongs to: those of the
// manager of its own channels, 1 without one. What a cook counts frames at.
float CHOPgetFrameRate(const OP_Node &node);
// The global current time of that manager, 0 without one.
float CHOPgetGlobalTime();
// The button callback operators give their buttons: cooks the node now at
// the global current time unless it is cooking.
int CHOPforceCookCallback(void *node, int index, float time);
// The same cook as a play-state callback (data = the node): what a node
// registers to cook at every change of the play state.
void CHOPplayStateCookCallback(void *node);
// One number of a saved entry: a big-endian word or a decimal word
// (integers within 32 bits). 1 on success.
int CHOPreadInt(std::istream &is, int binary, int &v);
int CHOPreadFloat(std::istream &is, int binary, float &v);

// The segment recording and playback of the control panels, as the
// channel operator cook sees it. The panels install theirs; without one
// nothing is recorded or played (mode 0).
class CHOP_SegmentPlayback {
public:
    enum Mode { NONE = 0, ONE_SEGMENT = 1, RECORDING = 2, SEGMENT_LIST = 3 };
    virtual ~CHOP_SegmentPlayback() {}
    virtual int getMode() const = 0;
    // 1 when a segment is active.
    virtual int hasActiveSegment() const = 0;
    // The clip stored for node at time (global), or null.
    virtual const CL_Clip *getSegmentClip(CHOP_Node *node, float time) = 0;
    // Records the clip's values at time into the recording segment.
    virtual void recordValues(CHOP_Node *node, const CL_Clip &clip,
                              float time) = 0;
    // A channel operator goes: the segments drop what they recorded of it.
    virtual void removeNode(OP_Node *) {}
};
static_assert(CHOP_SegmentPlayback::SEGMENT_LIST == 3,
              "segment modes keep their stored values");
// The installed segment playback, or null (the module's one accessor).
CHOP_SegmentPlayback *CHOPgetSegmentPlayback();
void CHOPsetSegmentPlayback(CHOP_SegmentPlayback *playback);

// A control-panel gadget's description: the control panels derive their
// record from this and panel operators fill it.
struct CHOP_GadgetInfo {
    virtual ~CHOP_GadgetInfo() = default;
};

// One explicit export target of a track (the export map).
struct CHOP_ExportMapEntry {
    int kind = 0; // 1: explicit target, 0: none
    std::string target;
};

// Whether every sample of clip is finite; the first that is not is named
// through track and sample when given.
bool CHOPclipIsFinite(const CL_Clip &clip, int *track, int *sample);

// The whole sample index whole (a clip's start, already rounded as its
// caller needs) as an int for a clip of length samples: far values saturate,
// NaN gives 0, and the index is held where the one after the clip's last
// sample is still an int, so that loops over the clip's indices cannot
// overflow.
int CHOPfirstIndex(double whole, int length);

class CHOP_Node : public OP_Network {
public:
    CHOP_Node(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Node() override;

    static const char *theFamilyName; // "CHOP"

    // --- The operator's own cooks.
    virtual int cookMyChop(OP_Context &ctx) = 0;
    // Operators whose numbers (a gain, an exponent, a slope, a step, a
    // scroll) can carry finite samples past the largest float answer 1: a
    // cook of theirs whose inputs are all finite and whose samples are not
    // fails with an error and keeps none of them.
    virtual int checksFiniteSamples() const { return 0; }
    // The Time Slice toggle applies to this type.
    virtual int allowsTimeSlice() const { return 0; }
    // The node cooks through cookSlice this time.
    virtual int isTimeSliced() { return 0; }
    virtual int cookSlice(OP_Context &ctx);
    virtual void beginTimeSlice(float) {}
    virtual void endTimeSlice() {}
    virtual void resyncToTime(float) {}
    virtual int getSliceRange(int &start, int &end, int consume);
    virtual int isPanelChop() const { return 0; }

    // --- The control-panel interface: panel operators answer these; the
    // base has no gadgets and no channels of its own.
    // Fills the description of the node's component as it is at time; 0
    // when the node is not a panel component.
    virtual int getGadgetInfo(CHOP_GadgetInfo *, float) { return 0; }
    virtual int setChannelValue(int, float, int) { return 0; }
    virtual float getChannelValue(int) { return 0.0f; }
    virtual int getParmEffect(int) { return 0; }
    virtual int getChannelStyle(int) { return 0; }
    virtual int formatChannelValue(UT_String &, float, int) { return 0; }
    virtual int getItemLabel(int, UT_String &) { return 0; }
    virtual OP_Node *getReferenceInput(int i) { return getInput(i); }
    virtual int getNumReferenceInputs() { return nInputs(); }
    virtual int hasItemLabels() { return 0; }
    virtual int findChannelIndex(const char *) { return -1; }
    virtual const char *getChannelName(int) { return nullptr; }
    virtual int getValueRange(float &lo, float &hi, int)
    {
        lo = hi = 0.0f;
        return 0;
    }
    virtual int getValueSteps(float &a, float &b, int)
    {
        a = b = 1.0f;
        return 0;
    }
    virtual void *getPanelState() { return nullptr; }
    virtual void selectChannel(int, int) {}
    // The node owning the parameter behind a channel (its index in
    // parmIndex), or null.
    virtual OP_Node *getPanelSource(int, int &) { return nullptr; }
    virtual int interpolatesWhenRecording() const { return 0; }
    virtual int isAutoRecording() const { return 0; }
    virtual int usesRateMatch() const { return 1; }
    virtual void forceCook();
    // The operator's own list of export bindings, when it has one.
    virtual OP_ExportList *hasOwnExportMap() { return nullptr; }
    // A track of another clip that switches this node's exports; the
    // export adapter shows it after the node's own tracks.
    virtual const CL_Track *getExportEnableTrack() { return nullptr; }
    virtual void getNodePathMenuRoot(UT_String &out) { out = ""; }
    virtual void getParmPathMenuRoot(UT_String &out) { out = ""; }
    // The node's colour by its flags; 0 when it has none.
    virtual int getNodeColor(float rgb[3]) const;

    // --- Engine overrides.
    int getDataKind() const override { return OP_DATA_CLIP; }
    const char *getFamilyName() const { return theFamilyName; }
    const char *getDataEntryName(int binary) const override
    {
        return binary ? "bchop" : "chop";
    }
    int cookMe(OP_Context &ctx) override;
    // A failed cook lets go of a shared clip (keeping a copy of it).
    void destroyCookedData() override { takeBackOwnClip(); }
    int cookBypassed(OP_Context &ctx) override;
    // A channel operator cooks at the global time of its request.
    int cooksAtGlobalTime() const override { return 1; }
    void *getCookedData(OP_Context &ctx) override;
    void *getPresentData() override { return getCookedClip(nullptr); }
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
    int loadCookedData(std::istream &is, int binary,
                       const char *path) override;
    void opChanged(int event, intptr_t data = 0) override;
    int setFlag(char letter, int value) override;
    int getFlag(char letter) const override;

    // --- Clips.
    // The node's cooked clip: with ctx the node is cooked when needed
    // (and, with the context's export bit, its exports updated); null
    // after a failed cook. Without ctx only the present clip.
    CL_Clip *getCookedClip(OP_Context *ctx);
    CL_Clip *getClip() const { return myClip; }
    CL_Clip *getOwnClip() const { return myOwnClip; }
    int isSharingClip() const { return myClip != myOwnClip; }
    const UT_String &getClipSource() const { return myClipSource; }
    // The cooked clip of the node at input (0 is the first), cooking it
    // when needed; null without one or when it failed.
    CL_Clip *getInputClip(int input, OP_Context &ctx);
    // The clip the input node holds now, without cooking it.
    const CL_Clip *getPresentInputClip(int input) const;
    // Shares input's cooked clip (null input: back to the own clip, which
    // first takes a copy of the shared content).
    void shareInputClip(OP_Node *input, OP_Context *ctx);
    void setCurrentClip(CL_Clip *clip, const char *source);
    // Empties the own clip for a cook that rebuilds it (tracks recycled).
    void destroyClip();
    CL_Clip *copyInputClip(CL_Clip &dest, int input, OP_Context &ctx);
    CL_Clip *copyInputAttributes(int reset, OP_Context &ctx);
    // The current clip takes in's tracks, names and range without their
    // samples, at the node's output rate: a copied rate of 0 would give a
    // sample no length in time (a time step of 1 / 0).
    void copyInputTracks(const CL_Clip &in);
    CL_Track *findTrack(const char *name) const;
    // Discards cooked data (a time-sliced node keeps its clip).
    void unloadData();

    // --- Parameters of the common page.
    int getCommonIndex() const { return myCommonIndex; }
    int getUnits();
    int isRecording();
    int isTrackScoped(const CL_Track *track);
    float getOutputRate();

    // --- Units and positions (units -1: the node's Units menu).
    float toSampleIndex(float value, int units, int offset);
    float fromSampleIndex(float index, int units, int offset);
    // A length in units as a number of samples: the span from the index
    // of 0 to the index of value (so a length in frames is not read as a
    // frame number, counted from frame 1).
    double toSampleLength(float value, int units = -1);
    float getStartIndex(float value, OP_Context &ctx, int relativeTo,
                        int input);
    float getEndIndex(float value, OP_Context &ctx, int relativeTo, int input);
    // A sample range clamped to the clip (the current one when null):
    // from .. to, or with useTime from the end of the range it answered
    // last to the sample of time.
    void getClampedRange(float time, int &start, int &end, int &last,
                         float from, float to, int useTime, CL_Clip *clip);
    // Checks that length x tracks samples fit the sample budget of one
    // node and, with what the node's own clip holds given back, the
    // synth's memory budget; adds a clear error and answers 0 when they do
    // not (or when length is not a finite positive count).
    // scratch: bytes more the cook holds while it builds the clip;
    // released: bytes the node holds already that the cook reuses or gives
    // back (work arrays it keeps between cooks).
    int checkSampleBudget(double length, double tracks, double scratch = 0.0,
                          double released = 0.0);
    // Counts n evaluations (expression runs, program runs, harmonics)
    // against the frame's budget; adds a clear error and answers 0 once
    // the budget is used up.
    int chargeFrameBudget(int64_t n);
    // Checks, before anything is allocated, that n evaluations fit what is
    // left of the frame's budget; adds the budget's error and answers 0 when
    // they do not.
    int checkFrameBudget(double n);
    // Whether name matches a pattern list of the node's parameters (words
    // separated by any of separators; null: patterns is one pattern, as
    // UTwildcardMatch reads it). A wildcard compares up to the product of
    // its length and the name's, so inside a cook the match is charged to
    // the frame's budget; once the budget stops it the answer is 0, the
    // budget's error is added and the cook fails.
    int matchesNamePattern(const char *name, const char *patterns,
                           const char *separators = ", ");

    // --- Exports.
    void updateExports();
    int getExportFlag() const;
    int getAudioFlag() const;
    int setExportFlag(int on);
    int setAudioFlag(int on);
    // The audio and export flags are the channel family's second and
    // third switches.
    int setSecondFamilyFlag(int on) override { return setAudioFlag(on); }
    int setThirdFamilyFlag(int on) override { return setExportFlag(on); }
    int getSecondFamilyFlag() override { return getAudioFlag(); }
    int getThirdFamilyFlag() override { return getExportFlag(); }
    void setExportMapEntry(int track, int kind, const char *target);
    int getExportMapEntry(int track, const char *&target) const;
    int hasExportMap() const { return !myExportMap.empty(); }
    // The export adapter over the present clip (for the export table).
    const OP_ExportClip *getExportClip();
    // Turns off the export flag of every node that exported to a parameter
    // this node now drives.
    static void resolveExportConflicts(CHOP_Node *node, int keepThis);

    // --- Loaded extras.
    int getNoteCount() const { return myNotes.entries(); }
    float getNoteTime(int i) const { return myNotes.getTime(i); }
    const std::string &getNoteText(int i) const { return myNotes.getText(i); }
    int isInSliceMode() const { return myInSliceMode; }
    // Recorded data a saved node carried (null without).
    const CH_Collection *getRecordedChannels() const;
    const CL_Clip *getRecordedClip() const;
    const CL_ClipOptions *getRecordSettings() const;
    // 1 while the output shows segment playback values.
    int isSegmentOverride() const { return mySegmentOverride; }

    // 1 while an evaluation of this node's parameters read a per-sample
    // or per-channel local variable (operators with variables set it).
    int getVariableFlags() const { return myVariableFlags; }

protected:
    // The family cook around the operator's cooks.
    int cookChop(OP_Context &ctx, int bypassed);
    // Whether the clips of every channel input hold finite samples only.
    bool inputsAreFinite();
    // Moves the global errors in; the node's severity.
    int severity();
    // Copies a shared clip's content into the own clip and makes it
    // current.
    void takeBackOwnClip();
    // The body of an entry of size bytes (all that is left when the size
    // is not known): loaders read from this copy so that nothing reads past
    // the entry.
    static std::string readEntryBody(std::istream &is, long long size);

    CL_Clip *myOwnClip = nullptr;
    CL_Clip *myClip = nullptr;
    UT_String myClipSource;
    // The input whose clip is shared (compared only, never followed).
    const OP_Node *mySharedFrom = nullptr;
    int myCommonIndex = -1;
    int myInSliceMode = 0;
    int myBypassShared = 0;
    int myVariableFlags = 0;
    uint8_t myUnloadRequest = 0;
    // A budget refused this cook, or its samples were not finite: the clip
    // keeps nothing of it.
    uint8_t myBudgetRefused = 0;
    uint8_t myExportConflictReported = 0;
    uint8_t mySegmentOverride = 0;

private:
    struct Recorded;

    int loadNodeEntry(std::istream &is, int binary);
    // Shows the segment's stored values at the context's time; 0 when the
    // segment has no clip for this node then.
    int playSegment(OP_Context &ctx);
    void endSegmentPlayback(float time);

    std::unique_ptr<Recorded> myRecorded;

    std::unique_ptr<OP_ExportPattern> myExportPattern;
    // Sparse by track: a stored map may name a high track alone.
    std::map<int, CHOP_ExportMapEntry> myExportMap;
    std::unique_ptr<CHOP_ExportClip> myExportClip;
    CHOP_Notes myNotes;
    // The Scope text last seen, expanded into names, and made ready for
    // matching.
    UT_PatternList myScopeList{10};
    UT_MultiMatcher myScopeMatcher;
    // The interrupt of the running cook, whose budget the Scope's matches
    // are charged to (null outside a cook), and whether the budget stopped
    // them in this cook.
    UT_Interrupt *myCookInterrupt = nullptr;
    bool myScopeStopped = false;
    // The refusal of a Scope whose matching took the whole frame's budget,
    // with the Scope's text and the inputs' channel names then: the same
    // Scope over the same channels fails at once with it, not matched a
    // frame's worth at every frame.
    std::string myScopeRefusal;
    std::string myScopeRefusedText;
    std::vector<std::string> myScopeRefusedNames;
    // The Scope's text and the channel names of every input, in order.
    std::string scopeText();
    std::vector<std::string> inputChannelNames() const;
    bool myScopeCached = false;
    bool myScopeAll = true;
    int myUpdatingExports = 0;
    // The end of the range getClampedRange answered last.
    int myClampedLast = 0;
};
