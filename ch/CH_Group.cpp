/*
 * Keeps a named list of texts (channel paths, patterns or "@name" references) and turns them into
 * channels on demand. A group holds no channel pointers: adding, removing and testing a channel go
 * through its path text, and only collectChannels() resolves the texts against a collection. The
 * group owns its entry objects, so an entry is deleted whenever its pointer is dropped from the
 * array.
 */
#include "ch/CH_Group.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "util/UT_Endian.h"
#include "util/UT_NumberString.h"

#include <cstdlib>
#include <cstring>
#include <istream>

namespace {

// Entries are reserved in advance only up to this many; a larger stored
// count grows the array while the entries are read.
const int theMaxReserve = 1024;

// data is the out array that collect() hands through traverseChannels().
int
appendChannel(CH_Collection *, CH_Channel *channel, void *data)
{
    UT_PtrArray *out = static_cast<UT_PtrArray *>(data);
    out->append(channel);
    return 1;
}

// A channel outside any collection is known by its bare name, so it matches only an entry spelled
// exactly like that name.
void
channelPath(CH_Channel *channel, UT_String &path)
{
    CH_Collection *owner = channel->getCollection();
    if (owner) {
        owner->getChannelPath(channel, path);
    } else {
        path.assign(channel->getName().buffer());
    }
}

int
sameText(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Skips the rest of the current line.
void
skipLine(std::istream &is)
{
    // An int, so that end of file stays distinct from every byte value.
    int c;
    while ((c = is.get()) != std::char_traits<char>::eof() && c != '\n') {
    }
}

}  // namespace

// ---------------------------------------------------------------------
// CH_GroupEntry

CH_GroupEntry::CH_GroupEntry(const char *text)
    : myText(text, 1)
{
    if (!myText.buffer())
        myText.assign("");
}

CH_GroupEntry::~CH_GroupEntry()
{
}

const char *
CH_GroupEntry::getText() const
{
    return myText.buffer() ? myText.buffer() : "";
}

// An entry naming groups ("@name") comes back here through the
// collection's expansion of the groups, which bounds the nesting (per
// thread) for groups that reach themselves.
int
CH_GroupEntry::collect(CH_Collection &from, UT_PtrArray &out)
{
    // out may already hold channels of other entries; the difference of the counts is this entry's
    // share alone.
    unsigned before = out.count();
    from.traverseChannels(getText(), appendChannel, &out);
    return (int)(out.count() - before);
}

int
CH_GroupEntry::renameReferences(const char *oldName, const char *newName)
{
    // An empty old name matches nothing; a null new name puts empty text in place of the word.
    if (!oldName || !*oldName)
        return 0;
    return myText.changeWord(oldName, newName ? newName : "", 1);
}

int
CH_GroupEntry::load(std::istream &is, int binary)
{
    // Read into a local first, so that a failed read leaves the entry's text as it was.
    UT_String text;
    if (!text.load(is, binary, 0))
        return 0;
    myText.assign(text.buffer() ? text.buffer() : "");
    return 1;
}

// ---------------------------------------------------------------------
// CH_Group

CH_Group::CH_Group(const char *name)
    : myName(name, 1)
{
}

CH_Group::~CH_Group()
{
    clear();
}

const char *
CH_Group::getName() const
{
    return myName.buffer();
}

void
CH_Group::setName(const char *name)
{
    // The group's own name handed back (from getName()) must not become the source of an
    // assignment to itself.
    if (name == myName.buffer())
        return;
    if (name) {
        myName.assign(name);
    } else {
        myName.clear();
    }
}

CH_GroupEntry *
CH_Group::getEntry(int i) const
{
    if (i < 0 || i >= (int)myEntries.count())
        return 0;
    return static_cast<CH_GroupEntry *>(myEntries[i]);
}

void
CH_Group::clear()
{
    for (int i = (int)myEntries.count() - 1; i >= 0; --i)
        delete static_cast<CH_GroupEntry *>(myEntries[i]);
    myEntries.clear();
}

// Compares texts exactly and expands no pattern: an entry "a/t*" is not found for the path "a/tx",
// so containsChannel() answers 0 for a channel that only a pattern covers.
int
CH_Group::findEntry(const char *path) const
{
    for (int i = (int)myEntries.count() - 1; i >= 0; --i) {
        CH_GroupEntry *e = static_cast<CH_GroupEntry *>(myEntries[i]);
        if (sameText(e->getText(), path))
            return i;
    }
    return -1;
}

int
CH_Group::containsChannel(CH_Channel *channel) const
{
    if (!channel)
        return 0;
    UT_String path;
    channelPath(channel, path);
    return findEntry(path.buffer() ? path.buffer() : "") >= 0;
}

void
CH_Group::addChannel(CH_Channel *channel)
{
    if (!channel)
        return;
    UT_String path;
    channelPath(channel, path);
    addPath(path.buffer() ? path.buffer() : "");
}

void
CH_Group::addPath(const char *path)
{
    if (!path)
        path = "";
    // Adding a path twice leaves one entry.
    if (findEntry(path) >= 0)
        return;
    myEntries.append(new CH_GroupEntry(path));
}

void
CH_Group::removeChannel(CH_Channel *channel)
{
    if (!channel)
        return;
    UT_String path;
    channelPath(channel, path);
    removePath(path.buffer() ? path.buffer() : "");
}

void
CH_Group::removePath(const char *path)
{
    if (!path)
        path = "";
    int i = findEntry(path);
    if (i < 0)
        return;
    delete static_cast<CH_GroupEntry *>(myEntries[i]);
    myEntries.removeIndex((unsigned)i);
}

// Works from the last entry to the first, so out receives the last entry's channels first. Pruning
// relies on that order: with entries 0, 1, 2 and nothing found for 1, removing 1 moves the old 2
// to index 1, already visited, and the loop goes on at 0.
int
CH_Group::collectChannels(CH_Collection *from, UT_PtrArray &out, int prune)
{
    // Without a collection nothing is pruned either.
    if (!from)
        return 0;
    int total = 0;
    for (int i = (int)myEntries.count() - 1; i >= 0; --i) {
        CH_GroupEntry *e = static_cast<CH_GroupEntry *>(myEntries[i]);
        int n = e->collect(*from, out);
        total += n;
        if (prune && n == 0) {
            delete e;
            myEntries.removeIndex((unsigned)i);
        }
    }
    return total;
}

int
CH_Group::changeReferences(const char *oldName, const char *newName)
{
    int total = 0;
    for (int i = (int)myEntries.count() - 1; i >= 0; --i)
        total += static_cast<CH_GroupEntry *>(myEntries[i])
                     ->renameReferences(oldName, newName);
    return total;
}

void
CH_Group::load(std::istream &is, int binary)
{
    // The old entries go before anything is read; if the name then fails to read, the old name
    // stays on an empty group.
    clear();

    UT_String name;
    if (!name.load(is, binary, 0))
        return;
    setName(name.buffer() ? name.buffer() : "");

    int count = 0;
    if (binary) {
        if (!UTread(is, &count, 1))
            return;
    } else {
        skipLine(is);
        // The count line: only its first 127 characters count.
        char line[128];
        int n = 0;
        int c;
        while ((c = is.get()) != std::char_traits<char>::eof() && c != '\n') {
            if (n < 127)
                line[n++] = (char)c;
        }
        line[n] = '\0';
        // Gives up only when the stream ended before any character; a last line "3" without a
        // newline still counts.
        if (n == 0 && !is)
            return;
        count = UTleadingInt(line);
    }
    // Also keeps a negative count away from the unsigned cast below.
    if (count <= 0)
        return;

    // The stored count is not trusted for the reservation: entries are read
    // until the count is reached or the stream gives out.
    myEntries.resize((unsigned)(count < theMaxReserve ? count : theMaxReserve));
    for (int i = 0; i < count; ++i) {
        CH_GroupEntry *e = new CH_GroupEntry("");
        if (!e->load(is, binary)) {
            // Not yet in the array, so it is freed here; the entries read before it stay.
            delete e;
            break;
        }
        myEntries.append(e);
    }
}
