// The expanded words of a node command: every argument is taken as a node
// pattern relative to a network and replaced by the names it matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class CMD_Args;
class OP_Node;

// The words of one expansion, kept in one text. Each command owns its own,
// so a command run nested inside another (through an expression or a
// callback) never changes the words of the outer one.
//
// A pattern adds every node it matches, however many: the words are
// bounded by their text alone, at most MAX_TEXT bytes with the terminator
// of each word counted. That holds a name of 30 characters for each of
// 32,768 nodes (as many as a synth's memory budget lets it make) and one of
// 9 characters for each of 100,000 (the node budget of a load).
class OP_CommandWords {
public:
    enum : size_t { MAX_TEXT = size_t(1) << 20 };

    int argc() const { return (int)myStarts.size(); }
    const char *operator[](int i) const
    {
        return i >= 0 && i < argc() ? myText.data() + myStarts[size_t(i)]
                                    : nullptr;
    }
    const char *argv(int i) const { return (*this)[i]; }
    // A null-ended table of the words (valid until the words change).
    const char *const *argv();
    void clear();
    // Appends a word; false when the text limit would be passed.
    bool append(const char *word);
    // Appends the names pattern matches from network, each as its path
    // relative to network (OP_Node::expandNodePattern). Returns the number
    // of words added, 0 when nothing matches, or -1, adding nothing, when
    // the names would pass the text limit.
    int appendMatches(OP_Node *network, const char *pattern);

private:
    std::string myText;  // every word followed by its terminator
    std::vector<uint32_t> myStarts;
    std::vector<const char *> myTable;
};

// Writes the refusal of words past the text limit, "Arguments too long",
// with a line end.
void OPreportArgumentsTooLong(std::ostream &err);

// Word 0 is the command name; each argument is expanded as a node pattern
// relative to network (a pattern that matches nothing stays as typed).
// Returns the number of words including word 0, or 0 when the words passed
// the text limit (the refusal is then written on the error stream), which
// callers treat as a usage error.
int OPexpandCommandArgs(OP_Node *network, CMD_Args &args,
                        OP_CommandWords &words);
