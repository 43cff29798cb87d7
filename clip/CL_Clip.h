// A set of tracks sharing one sample rate, one start index and one track
// length, with an ordered list of rotation triples (three tracks holding
// Euler rotations in degrees) and one rotation order.
//
// Time in seconds maps to a sample index as time x rate; the clip's own
// sample k lies at index start + k. Channel operators share clips among
// holders through the reference count.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "clip/CL_Track.h"
#include "io/VFS_Open.h"

class UT_FrameBudget;
class UT_Interrupt;
class UT_TransformOrder;

// Rotation orders of a clip's triples.
enum CL_RotationOrder : int
{
    CL_ROT_XYZ = 0,
    CL_ROT_XZY = 1,
    CL_ROT_YXZ = 2,
    CL_ROT_YZX = 3,
    CL_ROT_ZXY = 4,
    CL_ROT_ZYX = 5
};

// The most samples (over all tracks) a load may allocate, by default.
constexpr int64_t CL_DEFAULT_LOAD_SAMPLES = int64_t(1) << 27;
// The most tracks a load may make: a file states its track count, and a
// count of billions of empty tracks would allocate their headers though
// the sample budget holds no samples for them.
constexpr int64_t CL_MAX_LOAD_TRACKS = int64_t(1) << 20;

class CL_Clip
{
public:
    explicit CL_Clip(int length = 1);
    CL_Clip(const CL_Clip &source);
    CL_Clip &operator=(const CL_Clip &source);
    ~CL_Clip();

    // Holders that share a clip count themselves here; the last one to
    // let go deletes it.
    void addReference() { myRefCount++; }
    // Returns the count left.
    int removeReference() { return --myRefCount; }
    int getReferenceCount() const { return myRefCount; }

    void copyFrom(const CL_Clip &source, int copyData, int copyRotations);
    void copyAttributes(const CL_Clip &source);
    void clear();
    void clearAndDestroy();
    // With keepStorage, the tracks taken back from the free list keep
    // their sample storage (a clip that grows again to the same lengths,
    // as time-sliced tracks after their slices start again).
    void recycleTracks(bool keepStorage = false);
    // As clear, the tracks recycled (a load of the same size allocates no
    // samples again).
    void clearForLoad();
    void deleteFreeTracks();
    int getFreeTrackCount() const { return int(myFreeTracks.size()); }

    // Attributes.
    float getRate() const { return myRate; }
    void setRate(float rate) { myRate = rate; }
    float getStart() const { return myStart; }
    void setStart(float start) { myStart = start; }
    int getTrackLength() const { return myTrackLength; }
    // keepStorage: tracks cut short keep their storage (see
    // CL_Track::setLength), for callers that grow them again next cook.
    void setTrackLength(int length, int fill = 0, bool keepStorage = false);
    // Every track holds storage for at least length samples.
    void reserveTrackLength(int length);
    // Cuts a clip longer than length back to it (at least 1 sample); with
    // foldRemainder every sample from length on is first added onto the
    // sample length places earlier, from the last down.
    void cropLength(int length, int foldRemainder, bool keepStorage = false);
    int getRotationOrder() const { return myRotationOrder; }
    void setRotationOrder(int order) { myRotationOrder = order; }
    void setUniqueNames(bool on) { myUniqueNames = on; }
    bool getUniqueNames() const { return myUniqueNames; }

    // Tracks.
    int getNumTracks() const { return int(myTracks.size()); }
    CL_Track *getTrack(int index) const
    {
        return index >= 0 && index < getNumTracks()
                   ? myTracks[size_t(index)].get()
                   : nullptr;
    }
    CL_Track *addTrack(const char *name);
    CL_Track *addTrack(const CL_Track &source, int copyData,
                       const char *name = nullptr);
    // A track for a caller that writes every one of its samples: a
    // recycled track that already holds the clip's length keeps its old
    // values instead of being zeroed first. Rules and default as addTrack.
    CL_Track *addTrackForWrite(const char *name);
    // The first track of that name (not sanitised), or null (index -1).
    CL_Track *getTrack(const char *name, int *index = nullptr) const;
    // Removes and deletes track index (which must name a track); returns
    // the number of rotation triples left.
    int removeTrack(int index);
    // Overwrites the order with a permutation of the clip's own tracks.
    void setTrackOrder(const std::vector<CL_Track *> &order);
    int getTracks(std::vector<CL_Track *> &out,
                  const char *patterns = nullptr) const;
    // With workLeft, the characters the matches compare are taken from it
    // (a long wildcard against long names compares the product of their
    // lengths): past them the walk stops with what it found, workLeft 0.
    int getTrackIndices(std::vector<int> &out,
                        const char *patterns = nullptr,
                        size_t *workLeft = nullptr) const;
    int getTrackNames(std::vector<std::string> &out) const;
    int anyTrackAnimated() const;
    std::string makeUniqueName(const char *name) const;

    // Ranges and timing.
    void evaluate(const CL_Track &track, float start, float end, float *out,
                  int n) const;
    void setFromRange(const CL_Clip &source, float start, float end,
                      int cutOut);
    int growToTime(float time, int *offset = nullptr);
    int sameTiming(const CL_Clip &other) const;
    void getRange(const CL_Track *track, float start, float end, int n,
                  float &minValue, float &maxValue) const;
    void getBucketRange(const CL_Track &track, float start, float end,
                        float *pairs, int buckets) const;
    // interrupt and scratch as CL_Track::resampleRange.
    void resampleTrack(const CL_Track &track, float startTime, float endTime,
                       float *out, int n, UT_Interrupt *interrupt,
                       std::vector<float> *scratch = nullptr) const;
    int64_t getMemoryUsage() const;
    // Bytes the clip's tracks (free ones included) count against the
    // memory budget.
    int64_t getHeldBytes() const;

    // Rotation triples.
    int addRotation(int x, int y, int z);
    // Adds count triples (x, y, z in turn) by the rule of addRotation;
    // returns how many were added. stopAtSkip: the first triple skipped
    // ends the adding (the ones before it stay added). Linear in the
    // triples held and added: callers with many triples add them in one
    // call, since each call of its own reads every triple held.
    int addRotations(const int *xyz, int count, bool stopAtSkip = false);
    int getRotation(int triple, int &x, int &y, int &z) const;
    int getNumRotations() const { return int(myRotX.size()); }
    // The held triples' roles the adding of triples has read, all told
    // (a search reads a whole list, a set is built from one).
    long long getRotationReads() const { return myRotationReads; }
    int findRotationRole(const CL_Track *track, int &triple) const;
    // findRotationRole of every track at once, by track index: role[i]
    // (-1: none) and triple[i]. Linear in the tracks and triples, for a
    // caller asking of every track (each findRotationRole reads every
    // track and triple).
    void findRotationRoles(std::vector<int> &role, std::vector<int> &triple) const;
    int findRotation(const CL_Track *track, int &x, int &y, int &z) const;
    int clearRotations();
    int validateRotations() const;
    int copyRotations(const CL_Clip &source, int byName);
    // Adds, to the triples the clip holds, each triple of source whose three
    // track names this clip has (by the rule of addRotation); the count
    // added.
    int addRotationsByName(const CL_Clip &source);
    int evaluateRotation(int triple, float start, float end, float *x,
                         float *y, float *z, int n) const;
    void unwrapRotations(CL_Track *x, CL_Track *y, CL_Track *z,
                         const UT_TransformOrder &order, int useStart,
                         float startX, float startY, float startZ);
    int slerpRotation(int triple, const float *x, const float *y,
                      const float *z, int n, float index, const float *spin,
                      const CL_Track *weights);
    int slerpRotationShape(int triple, const float *x, const float *y,
                           const float *z, int n, float index,
                           const float *spin, const class CL_Envelope &shape);
    // The triple's three tracks evaluated together, n samples evenly
    // spaced from clip index start to end: on a sample its stored angles
    // (extend rules outside the data), between two samples the shorter arc
    // between their rotations, as the Euler triple nearest the straight
    // blend of their angles. 0 when the triple is out of range.
    int evaluateRotations(int triple, float start, float end, float *x,
                          float *y, float *z, int n) const;
    // Lays the rotations (x[k], y[k], z[k]) over the triple from the
    // absolute index `index` on (n samples, those inside the clip), blended
    // as quaternions along the shorter arc with the weight w of the effect
    // track (at the same fraction of its range) or of the envelope (at the
    // absolute index): the clip's rotation keeps sin((1 - w (1 - base)) t)
    // and the laid one sin(w t) over sin t, t the angle between them, so
    // base 0 cross-fades and 1 keeps all of the clip's rotation in the mix.
    // The three tracks are unwrapped afterwards. 0 when the triple is out
    // of range.
    int compositeRotations(int triple, const float *x, const float *y,
                           const float *z, float index, int n, float base,
                           const CL_Track *effect);
    int compositeRotations(int triple, const float *x, const float *y,
                           const float *z, float index, int n, float base,
                           const class CL_Envelope &effect);

    // Report.
    typedef const char *(*AnnotateCallback)(void *data, int track);
    int printInfo(std::ostream &os, float fps, float time, const char *header,
                  int brief, AnnotateCallback annotate, void *data) const;

    // Loading. load: 0 on success, -1 on failure (binary when binary > 0).
    int load(std::istream &is, int binary, const char *path);
    // Loads a channel file, an audio file or a clip file by name through
    // the data door with the caller's access. Names beginning "stdin" read
    // standard input only when allowStdin is set (a trusted tool's command
    // line). A channel file's rows are charged to frame (the budget of the
    // cook that loads it; null: none).
    int loadFile(const char *path, const VFS_Access &access,
                 bool allowStdin = false, UT_FrameBudget *frame = nullptr);
    int loadAudio(const char *path, int checkExtension,
                  const VFS_Access &access);
    // Imports an opened audio stream (kind 2 AIFF, 4 WAV).
    int loadAudioStream(std::istream &is, int kind);
    int loadChan(const char *path, const VFS_Access &access,
                 UT_FrameBudget *frame = nullptr);
    int loadChanStream(std::istream &is, UT_FrameBudget *frame = nullptr);

    // The most samples over all tracks a load may allocate.
    void setLoadBudget(int64_t samples) { myLoadBudget = samples; }
    int64_t getLoadBudget() const { return myLoadBudget; }
    // The load budget as far as the memory budget allows it now (what
    // this clip holds would be given back).
    int64_t getLoadSamplesAllowed() const;

private:
    friend class CL_Track;
    friend struct CL_ClipLoader;
    CL_Track *takeTrack(const char *name, bool zero = true);
    // The index of the tracks' names: made by the first lookup, kept up
    // to date as tracks are appended, dropped by any other change of the
    // list or of a name.
    void namesChanged() { myNamesValid = false; }
    void indexNames() const;
    void indexTrack(int index) const;
    size_t nameSlot(const char *name) const;
    size_t baseSlot(const char *name, int baseLength) const;
    int loadAudioStreamFile(struct CL_AudioFile *file);
    void removeTrackAt(int index);
    void blendRotation(int triple, const float *x, const float *y,
                       const float *z, int n, float index, const float *spin,
                       float keep, const CL_Track *weights,
                       const CL_Envelope *shape);

    float myRate;
    float myStart;
    int myTrackLength;
    std::vector<std::unique_ptr<CL_Track>> myTracks;
    std::vector<std::unique_ptr<CL_Track>> myFreeTracks;
    bool myFreeKeepStorage = false;
    std::vector<int> myRotX;
    std::vector<int> myRotY;
    std::vector<int> myRotZ;
    long long myRotationReads = 0;
    int myRotationOrder;
    bool myUniqueNames;
    int myRefCount;
    int64_t myLoadBudget;
    mutable std::vector<float> myScratch;
    // Open-addressed tables, at least twice the tracks indexed: the first
    // track of each name (-1: a free slot), and per base (a name without
    // its trailing digits) a track of that base and the number one past
    // the largest suffix among its tracks.
    struct BaseSlot
    {
        int track = -1;
        int next = 1;
    };
    mutable std::vector<int> myNameSlots;
    mutable std::vector<BaseSlot> myBaseSlots;
    mutable int myIndexed = 0; // the tracks 0 .. myIndexed - 1 are indexed
    mutable bool myNamesValid = false;
};

// Rounds half away from zero to two decimals.
float CLroundTo(float value);
// A value in a field of 10 with 3, 4 or 7 significant digits.
std::string CLprintValue(float value);
