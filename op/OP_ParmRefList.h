// Parameter reference lists: per channel operator, a numbered list of
// references to parameters of other nodes named by path patterns. Each
// reference keeps its kind and pattern and caches the parameter components
// the pattern named the last time it was brought up to date; the export
// table reads the list as the operator's explicit export targets.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "op/OP_ExportTable.h"
#include "op/OP_ParmChannel.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"

class CH_RenameReport;
class OP_Node;

enum OP_ParmRefKind { OP_PARMREF_NONE = 0, OP_PARMREF_PATH = 1 };
static_assert(OP_PARMREF_PATH == 1, "Reference kinds keep their stored value");

class OP_ParmRef {
public:
    // The only stored form version read.
    static constexpr int VERSION = 1;
    // Most components one reference resolves to; the expansion stops
    // there (patterns come from untrusted scripts).
    static constexpr int MAX_ENTRIES = 1 << 16;

    OP_ParmRef();
    ~OP_ParmRef();
    OP_ParmRef(const OP_ParmRef &) = delete;
    OP_ParmRef &operator=(const OP_ParmRef &) = delete;

    // Sets the kind and a copy of the pattern (null is no pattern).
    void set(int kind, const char *path);
    // The kind; *path receives the pattern for a path reference, else null.
    int getKind(const char **path) const;
    int getEntryCount() const { return (int)myEntries.size(); }
    // The i-th resolved component, or null.
    const OP_ParmChannel *getEntry(int i) const;
    // Resolves the pattern relative to node unless nothing changed since
    // the last time (same node, same pattern, no node created, renamed or
    // deleted since); returns the number of entries.
    int update(OP_Node *node);
    // Replaces the last component of oldPrefix by newName where the pattern
    // continues oldPrefix with "/", when the rename listener agrees; 1 when
    // the pattern changed.
    int renamePrefix(const char *newName, const char *oldPrefix,
                     CH_RenameReport &report);
    // Reads a version, the kind and the pattern; -1 on a bad version (the
    // kind and pattern are still taken) or a damaged stream, else 0.
    int load(std::istream &is, int binary);

private:
    void clearEntries();

    int myKind = OP_PARMREF_NONE;
    UT_String myPath;
    std::vector<OP_ParmChannel> myEntries;
    UT_PatternList myNames;
    // What the entries were built for.
    int myCachedId = -1;
    UT_String myCachedPath;
    int64_t myCachedSerial = -1;
};

class OP_ParmRefList : public OP_ExportList {
public:
    // Most references one list holds: set() refuses higher indices, since
    // the list grows to the index given and a script's index of a billion
    // would otherwise allocate gigabytes.
    static constexpr int MAX_REFS = 1 << 16;

    OP_ParmRefList();
    ~OP_ParmRefList() override;

    int entries() const { return (int)myRefs.size(); }
    // Grows the list with empty references until index exists, then sets
    // that reference; 0 (and nothing changes) for an index outside
    // 0 .. MAX_REFS - 1.
    int set(int index, int kind, const char *path);
    // The reference, or null outside the list.
    OP_ParmRef *getRef(int index) const;
    // The kind of reference index (0 outside the list); *path as
    // OP_ParmRef::getKind.
    int getKind(int index, const char **path) const;
    int update(int index, OP_Node *node);
    const OP_ParmChannel *getEntry(int index, int entry) const;

    // The list as export targets: reference number = track.
    int getKind(int track) const override;
    void resolveTargets(int track, OP_Node *source) override;
    int getTargetCount(int track) const override;
    OP_ExportTarget getTarget(int track, int k) const override;

private:
    std::vector<std::unique_ptr<OP_ParmRef>> myRefs;
};
