// Group patterns of the surface operators: a text of group names, wildcard
// patterns and element numbers turned into one point or primitive group of a
// detail. The parser keeps the temporary groups it makes and deletes them
// when the operator is done with them.
//
// Pattern words are separated by white space. A word made only of the
// characters "0123456789.*:,!-^" is an element-number word (unless it is "*"
// alone, starts with "^*", or names an existing group):
//   [^][!]end[-end][:S | :T,S]     end = N | *, optionally .V | .* (primitives)
// (the numeric pattern walk decides which words have this form: an end that
// holds a "*" is every element, any other end is read as a number)
// "^" removes what the word selects from the group built so far, "!" takes
// the complement, ":S" keeps the first of every S and ":T,S" the first T of
// every S. Numbers past the last element stand for the last element. Every
// other word is a group name or a wildcard pattern; a word starting with "^"
// removes the groups it matches from those matched before it.
#pragma once

#include <cstdint>
#include <vector>

class GB_Detail;
class GB_Group;
class GB_PointGroup;
class GB_PrimitiveGroup;
class UT_Interrupt;
class UT_String;

// Called for each group a pattern names: (owner, group, argument).
typedef void (*OP_GroupCallback)(void *owner, GB_Group *group, void *argument);

// Process-wide state of the temporary group names: the counter shared by
// every parser and the last name made.
struct OP_GroupParserState {
    unsigned counter = 0;
    std::vector<char> lastName;

    // Back to a fresh run (tests only: names must never repeat in a run).
    void reset();
    const char *lastTempName() const { return lastName.empty() ? "" : lastName.data(); }
};
OP_GroupParserState &OPgetGroupParserState();

class OP_GroupParser {
public:
    // The longest pattern the parser reads; the rest of a longer text is
    // ignored.
    static const int theMaxPatternLength = 8191;

    OP_GroupParser() = default;
    // Forgets the records without touching the details, which may be gone.
    ~OP_GroupParser() = default;
    OP_GroupParser(const OP_GroupParser &) = delete;
    OP_GroupParser &operator=(const OP_GroupParser &) = delete;

    // The group the pattern names, or null. primitive: 1 primitive groups,
    // 0 point groups. useExisting: a pattern naming one group gives that
    // group itself (it stays the detail's) rather than a copy. ordered is
    // passed to the insertions of element numbers.
    GB_Group *parseGroup(const char *pattern, int primitive, GB_Detail *detail,
                         int allowNumbers, int useExisting, int ordered);

    // Builds the group of the element-number words of the working copy and
    // blanks those words out of it. allNumeric is set to 1 when the text
    // holds nothing but white space and element-number characters (also for
    // a null text). Returns the numeric temporary group, or null when no
    // word selected an element.
    GB_Group *parseNumeric(char *work, int primitive, GB_Detail *detail,
                           int &allNumeric, int ordered);

    // Calls callback(owner, group, argument) for every group the pattern
    // names; 1 when something was named, else 0.
    int forEachGroup(const char *pattern, OP_GroupCallback callback, void *argument,
                     int primitive, void *owner, GB_Detail *detail, int ordered);

    // A new empty internal temporary group named "__" prefix N "__".
    GB_Group *createTempPointGroup(GB_Detail *detail, const char *prefix = nullptr);
    GB_Group *createTempPrimGroup(GB_Detail *detail, const char *prefix = nullptr);

    // 1 when the group was recorded (an owned group is deleted), else 0.
    int destroyTempGroup(GB_Group *group);
    // Deletes every owned group, last made first, and forgets all records.
    void destroyAllTempGroups();

    int numRecords() const { return int(myRecords.size()); }

    // The interrupt of the cook the patterns are parsed for (null: none).
    // The element-number walk polls it every few thousand elements: a
    // pattern of thousands of words over a large detail walks every element
    // for each word, and a raised interrupt (or a spent cook budget) stops
    // the parse there, keeping the elements selected so far.
    void setInterrupt(UT_Interrupt *interrupt) { myInterrupt = interrupt; }
    UT_Interrupt *interrupt() const { return myInterrupt; }
    // Elements walked between two polls of the interrupt.
    static const unsigned thePollSteps = 4096;

private:
    struct Record {
        GB_Detail *detail;
        GB_Group *group;
        bool owned;
        int primitive;   // the list the group was made in
        uint64_t serial; // the group's identity when it was made
    };

    GB_Group *createTemp(GB_Detail *detail, int primitive, const char *infix);
    void record(GB_Detail *detail, GB_Group *group, bool owned, int primitive);
    // Deletes a recorded group the detail still holds as the one recorded:
    // one the detail destroyed itself (a cleared detail) may since serve,
    // renamed, as another's group.
    static void destroyRecorded(const Record &r);

    std::vector<Record> myRecords;
    // parseGroup's working copy of the pattern.
    std::vector<char> myWork;
    UT_Interrupt *myInterrupt = nullptr;
};

// When the pattern holds no space, "?", "*" or "[", out refers to the pattern
// text. Otherwise the names of the non-internal groups the pattern matches
// are appended to out, each followed by one space, in group-list order.
void OPexpandGroupNames(const char *pattern, UT_String &out, int primitive,
                        const GB_Detail *detail);

// Splits a primitive group (every primitive when group is null) and calls
// callback(owner, part, argument) for each part, deleting each part right
// after its call. mode 0: the whole group; 1: parts of size members in
// order; 2: round robin into size parts when every part gets at least two
// members; any other mode: round robin into size parts. size below 2 counts
// as 2. Parts are named "__" prefix i "__".
void OPsplitPrimGroup(OP_GroupCallback callback, GB_PrimitiveGroup *group, void *argument,
                      int mode, int size, const char *prefix, void *owner, GB_Detail *detail);
// The same, keeping the (primitive, vertex) entries of an ordered group.
void OPsplitPrimGroupEntries(OP_GroupCallback callback, GB_PrimitiveGroup *group,
                             void *argument, int mode, int size, const char *prefix,
                             void *owner, GB_Detail *detail);
// The same split of a point group (every point when group is null).
void OPsplitPointGroup(OP_GroupCallback callback, GB_PointGroup *group, void *argument,
                       int mode, int size, const char *prefix, void *owner, GB_Detail *detail);
