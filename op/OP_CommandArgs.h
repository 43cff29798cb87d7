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
// callback) never changes the words of the outer one: a single buffer
// shared by every expansion would hand the outer command the inner one's
// words.
//
// The table holds at most MAX_WORDS words (2048 entries with the null that
// ends it) and their text, the terminator of each word counted, at most
// the text limit given at construction: MAX_TEXT for a command's words.
class OP_CommandWords {
public:
    enum : size_t {
        MAX_TEXT = 32767,
        MAX_WORDS = 2047,
        // The names of one pattern alone, as opparm takes them: bounded by
        // their count, the text only keeps a huge match from growing it.
        MAX_PATTERN_TEXT = size_t(1) << 20,
    };
    // What appendMatches answers when it refuses a pattern's names.
    enum Refusal : int { TOO_MUCH_TEXT = -1, TOO_MANY_WORDS = -2 };

    explicit OP_CommandWords(size_t maxText = MAX_TEXT) : myMaxText(maxText) {}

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
    // of words added, 0 when nothing matches, or a Refusal, adding nothing:
    // TOO_MANY_WORDS when the names would make the table reach
    // MAX_WORDS + 1 words, else TOO_MUCH_TEXT when they would pass the
    // text limit.
    int appendMatches(OP_Node *network, const char *pattern);

private:
    std::string myText;  // every word followed by its terminator
    std::vector<uint32_t> myStarts;
    std::vector<const char *> myTable;
    size_t myMaxText;
};

// Writes the refusal of words past the text limit, "Arguments too long",
// with a line end.
void OPreportArgumentsTooLong(std::ostream &err);

// Word 0 is the command name; each argument is expanded as a node pattern
// relative to network (a pattern that matches nothing stays as typed).
// Expansion stops once the table holds MAX_WORDS words; an argument whose
// names would make it reach MAX_WORDS + 1 is dropped with the refusal
// written on the error stream, and the next argument is taken. Returns the
// number of words including word 0, or 0 when the text would pass
// MAX_TEXT (the refusal is then written on the error stream), which
// callers treat as a usage error.
int OPexpandCommandArgs(OP_Node *network, CMD_Args &args,
                        OP_CommandWords &words);
