// CH_Group: a named channel group whose entries are channel paths or
// patterns; CH_GroupEntry: one such entry.
#pragma once

#include <iosfwd>

#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

class CH_Channel;
class CH_Collection;

class CH_GroupEntry {
public:
    // Owns a copy of text.
    explicit CH_GroupEntry(const char *text);
    ~CH_GroupEntry();

    CH_GroupEntry(const CH_GroupEntry &) = delete;
    CH_GroupEntry &operator=(const CH_GroupEntry &) = delete;

    const char *getText() const;
    const UT_String &getString() const { return myText; }

    // Appends every channel that the entry, taken as a channel pattern,
    // finds from the collection; returns how many.
    int collect(CH_Collection &from, UT_PtrArray &out);
    // Replaces the whole word oldName by newName; returns the count.
    int renameReferences(const char *oldName, const char *newName);
    // Text or binary form of one string; returns 1 on success, else 0.
    int load(std::istream &is, int binary);

private:
    UT_String myText;
};

class CH_Group {
public:
    explicit CH_Group(const char *name);
    ~CH_Group();

    CH_Group(const CH_Group &) = delete;
    CH_Group &operator=(const CH_Group &) = delete;

    const char *getName() const;
    // The name is copied.
    void setName(const char *name);

    int getNumEntries() const { return (int)myEntries.count(); }
    CH_GroupEntry *getEntry(int i) const;

    void clear();
    int containsChannel(CH_Channel *channel) const;
    void addChannel(CH_Channel *channel);
    void addPath(const char *path);
    void removeChannel(CH_Channel *channel);
    void removePath(const char *path);
    int collectChannels(CH_Collection *from, UT_PtrArray &out, int prune);
    int changeReferences(const char *oldName, const char *newName);
    // Replaces name and entries by the stored form; the caller checks the
    // stream afterwards.
    void load(std::istream &is, int binary);

private:
    int findEntry(const char *path) const;

    UT_String myName;
    UT_PtrArray myEntries;
};
