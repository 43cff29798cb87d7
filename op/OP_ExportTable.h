// The channel export table: links from the channels of channel operators
// to parameter components of other nodes. A channel named after a node and
// a component token ("geo1:tx", or "geo1/tx") drives that component
// directly while the link is active; parameters keep only the index of
// their entry and read the value through the table's evaluation hook.
//
// The table never holds node pointers: entries keep unique identifiers and
// look the nodes up again, so an entry of a deleted node reads as inactive
// even before the node's deletion deactivated it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "util/UT_PtrArray.h"

class CH_Collection;
class OP_Context;
class OP_ExportClip;
class OP_Node;

// What the table reads of one track of a clip.
class OP_ExportTrack {
public:
    virtual ~OP_ExportTrack() {}
    virtual const char *getName() const = 0;
    // The value at a fractional sample index, interpolated linearly; the
    // track's extend rules decide outside the samples.
    virtual float evaluateSingle(float index) const = 0;
    // 1 when the samples are not all equal.
    virtual int isAnimated() const = 0;
};

// What the table reads of a clip: the tracks by index, the sample rate and
// the index of the first sample.
class OP_ExportClip {
public:
    virtual ~OP_ExportClip() {}
    virtual int getNumTracks() const = 0;
    virtual const OP_ExportTrack *getTrack(int index) const = 0;
    virtual float getSampleRate() const = 0;
    virtual float getStart() const = 0;
    // The rate and first sample index of the clip track index belongs to:
    // a switch track taken from another clip keeps that clip's.
    virtual float getTrackSampleRate(int) const { return getSampleRate(); }
    virtual float getTrackStart(int) const { return getStart(); }
};

// How the table gets a source's cooked clip at a time. The channel
// operator family installs it; until then no source has a clip.
typedef const OP_ExportClip *(*OP_ExportClipFn)(OP_Node *source,
                                                OP_Context &ctx);
void OPsetExportClipFunction(OP_ExportClipFn fn);
OP_ExportClipFn OPgetExportClipFunction();

// One link. Entries are reused once inactive.
struct OP_ExportEntry {
    int nodeId = -1;      // the target node
    int parm = -1;
    int component = -1;
    int sourceId = -1;    // the exporting operator
    int previousId = -1;  // the operator that exported here before it
    int track = -1;       // index of the track in the source's clip
    int enableTrack = -1; // index of a track that switches the export, or -1
    bool active = false;
    bool flag = false;    // set by every (re)export of one pass
};

// The destination networks of an exporting operator: a list of path
// patterns relative to the operator; "/" names the outermost network.
class OP_ExportPattern {
public:
    explicit OP_ExportPattern(OP_Node *owner);

    // Marks the pattern changed when the text differs.
    void setPattern(const char *text);
    const std::string &getPattern() const { return myPattern; }
    int isChanged() const { return myChanged; }
    // Appends the destination networks to list; with stepsLeft, as
    // resolveKept below.
    void resolve(std::vector<OP_Node *> &list, size_t *stepsLeft = nullptr);
    // The destination networks, in a list the pattern keeps: resolving
    // again every cook of its exporter reuses the list's storage. The
    // matching takes its steps from stepsLeft (every word's walk and every
    // network it adds) and stops when they run out.
    const std::vector<OP_Node *> &resolveKept(size_t &stepsLeft);
    int getWordCount() const { return (int)myWords.size(); }
    int getCapacity() const { return myCapacity; }

    enum { INITIAL_CAPACITY = 10, MAX_CAPACITY = 5000 };

private:
    void split();

    std::string myPattern;
    int myOwnerId;
    int myChanged = 1;
    int myCapacity = INITIAL_CAPACITY;
    std::vector<std::string> myWords;
    // The nodes of one word, kept between resolves.
    UT_PtrArray myNodes;
    std::vector<OP_Node *> myResolved;
};

// One target record of a listed export.
struct OP_ExportTarget {
    OP_Node *node;
    int parm;
    int component;
};

// The explicit export records of a source, by track: the channel-writing
// functions of the vector language fill such a list.
class OP_ExportList {
public:
    virtual ~OP_ExportList() {}
    virtual int getKind(int track) const = 0;
    virtual void resolveTargets(int track, OP_Node *source) = 0;
    virtual int getTargetCount(int track) const = 0;
    virtual OP_ExportTarget getTarget(int track, int k) const = 0;
    // The index (in the source's clip) of the track that switches the
    // exports of track on and off, or -1.
    virtual int getEnableTrack(int) const { return -1; }
};

// Explicit targets that stand in for some tracks' names when a clip is
// exported through a pattern: a node path and a parameter channel name,
// written as a track's name is; a target starting with "/" is looked up
// from the outermost network instead of the pattern's networks.
class OP_ExportTargets {
public:
    virtual ~OP_ExportTargets() {}
    // The target of track, or null when the track's own name is used.
    virtual const char *getTarget(int track) const = 0;
};

class OP_ExportTable {
public:
    // The process-wide table, created on first use; creating it installs
    // the parameters' export-value hook.
    static OP_ExportTable &get();
    // Empties the table (the tests start from a clean state).
    static void reset();

    int findEntry(OP_Node *node, int parm, int component);
    int addEntry(OP_Node *node, int parm, int component, OP_Node *source,
                 int track, int enableTrack);
    // The value of entry index at time (see the parameters' hook).
    float evaluate(int index, float time, int *animated, int *enabled);
    int exportTrack(OP_Node *node, int parm, int component, OP_Node *source,
                    int track, int enableTrack);
    // Exports the tracks of clip (or, with channels, the channels of that
    // collection) to the components their names give, in the networks of
    // pattern. With copyMode the components get copies of the channels
    // instead of live links. With targets, a track that has an explicit
    // target is exported to it instead of by its name. Returns the number
    // of exports made.
    int exportByPattern(OP_Node *source, const OP_ExportClip *clip,
                        CH_Collection *channels, OP_ExportPattern *pattern,
                        int copyMode,
                        const OP_ExportTargets *targets = nullptr);
    int exportListed(OP_Node *source, const OP_ExportClip *clip,
                     CH_Collection *channels, OP_ExportPattern *pattern,
                     OP_ExportList &list);
    // Each track exported by its name is looked up in every destination
    // network: a synth's clip of many thousands of tracks and a pattern of
    // thousands of networks would take seconds every cook. A pass shares
    // this many steps (networks matched by the pattern, networks tried,
    // nodes reached on the way, parameter components compared) among all
    // its tracks; past them the later tracks are not exported.
    // A track's name is read whole at every network it is tried in: it
    // costs a step more for every OP_PATH_CHARS_PER_STEP of its characters.
    enum { MAX_LOOKUP_STEPS = 1 << 22 };
    // Whether the last pass stopped at that bound.
    bool lastPassCut() const { return myPassCut; }
    void unexportSource(OP_Node *source, int keepFlagged);
    void unexportNode(OP_Node *node);
    // Releases the targets of every exporter that is top or lies below it.
    void unexportBelow(OP_Node *top);
    OP_Node *previousExporter(OP_Node *source);
    int previousExporters(OP_Node *source, std::vector<OP_Node *> &list);
    // Where a track is exported: "path/token", with "..." when there are
    // more targets. The text stays valid until the next call.
    const char *describe(OP_Node *source, int track);
    // Sets driven[track] for each track of source below driven's size
    // that drives a parameter of a node that exists (those describe names)
    // and clears the others: one walk of the source's entries for all
    // the tracks.
    void drivenTracks(OP_Node *source, std::vector<char> &driven) const;

    int entries() const { return (int)myEntries.size(); }
    const OP_ExportEntry *getEntry(int i) const
    {
        return i >= 0 && i < (int)myEntries.size() ? myEntries[i].get()
                                                   : nullptr;
    }
    // The nodes (identifier, parameter index) changed by the exports and
    // removals since the last call, in order; the list is emptied.
    std::vector<std::pair<int, int>> takeChangedNodes();
    // Sends a parameter change event to each changed node still alive.
    void notifyChangedNodes();

private:
    OP_ExportTable();
    // Clears the pass flags of source's entries.
    void clearFlags(OP_Node *source);
    void markChanged(OP_Node *node, int parm);
    // The lookups take their steps from stepsLeft; when the steps run
    // out the pass is marked cut and the lookup ends.
    int exportName(OP_Node *source, const char *name, int track,
                   OP_Node *const *networks, size_t networkCount,
                   CH_Collection *channels, int copyMode, size_t &stepsLeft);
    void exportMatch(OP_Node *node, int parm, int component,
                     OP_Node *source, int track, CH_Collection *channels,
                     const char *channelName, int copyMode, int &count);

    std::vector<std::unique_ptr<OP_ExportEntry>> myEntries;
    // Where each target (node, parameter, component) last took an entry,
    // so that finding a target's active entry is no walk of the table: a
    // synth's exporter can bind many thousands of components, each looked
    // up on every export. A stale place (the entry since freed or taken by
    // another target) is checked and passed over.
    struct EntryKey {
        int nodeId, parm, component;
        bool operator==(const EntryKey &o) const
        {
            return nodeId == o.nodeId && parm == o.parm &&
                   component == o.component;
        }
    };
    struct EntryKeyHash {
        size_t operator()(const EntryKey &k) const
        {
            return (size_t(unsigned(k.nodeId)) * 0x9E3779B97F4A7C15ull) ^
                   (size_t(unsigned(k.parm)) << 16) ^ size_t(unsigned(k.component));
        }
    };
    std::unordered_map<EntryKey, size_t, EntryKeyHash> myPlaces;
    // Where each (target node, source, track) last took an entry, keyed as
    // {nodeId, sourceId, track}: a pattern export of many tracks finds the
    // component a track already drives with no walk of the table.
    std::unordered_map<EntryKey, size_t, EntryKeyHash> myTrackPlaces;
    // The entries each target node took, so that a deleted node's entries
    // are found with no walk of the table: a synth's teardown deletes
    // every node. Places of entries since freed or taken by another node
    // are checked and passed over, and dropped as the list grows.
    mutable std::unordered_map<int, std::vector<size_t>> myNodePlaces;
    // The same for the entries each exporter drives and those that name
    // it as the previous exporter: an exporter's pass over its own entries
    // (every cook of each of a synth's exporters) walks only those.
    mutable std::unordered_map<int, std::vector<size_t>> mySourcePlaces;
    mutable std::unordered_map<int, std::vector<size_t>> myPreviousPlaces;
    // What currentPlaces gives for an id with no list.
    const std::vector<size_t> myNoPlaces{};
    enum PlaceKind { BY_NODE, BY_SOURCE, BY_PREVIOUS };
    bool belongs(size_t place, PlaceKind kind, int id) const;
    void addPlace(PlaceKind kind, int id, size_t place);
    // The places of id's list that still belong to it, in table order:
    // the list itself, pruned in place of places no longer id's, so that
    // an exporter's walks of its own entries (several every cook) make no
    // heap call.
    const std::vector<size_t> &currentPlaces(PlaceKind kind, int id) const;
    std::unordered_map<int, std::vector<size_t>> &placeLists(PlaceKind kind) const;
    // How many entries are marked active: with none, releasing a source
    // walks nothing (every exporter a teardown deletes releases itself
    // after its network released them all).
    size_t myActiveCount = 0;
    // Ends the active entry e of an exporter being released.
    void releaseEntry(OP_ExportEntry &e);
    // No entry before this one is free: the search for a free entry starts
    // here, and goes back to the start when an entry is freed.
    size_t myFreeFrom = 0;
    std::vector<std::pair<int, int>> myChanged;
    // The storage of the list last notified, handed back to myChanged so
    // that exports of every frame make no heap call.
    std::vector<std::pair<int, int>> mySpare;
    // Cooks on several threads mark and take changes: the two lists are
    // used under this lock (the nodes are told outside it).
    std::mutex myChangedLock;
    std::string myDescription;
    bool myPassCut = false;
};

// The hook the parameters call (installed by OPinstall).
float OPexportHook(int index, float time, int *status, int *enabled,
                   float *value);
