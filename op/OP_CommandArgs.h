// The expanded words of a node command: every argument is taken as a node
// pattern relative to a network and replaced by the names it matches.
#pragma once

#include <string>
#include <vector>

class CMD_Args;
class OP_Node;

// The words of one expansion. Each command owns its own, so a command run
// nested inside another (through an expression or a callback) never
// changes the words of the outer one.
class OP_CommandWords {
public:
    enum { MAX_WORDS = 2048, MAX_TEXT = 32767 };

    int argc() const { return (int)myWords.size(); }
    const char *operator[](int i) const
    {
        return i >= 0 && i < (int)myWords.size() ? myWords[i].c_str()
                                                 : nullptr;
    }
    const char *argv(int i) const { return (*this)[i]; }
    // A null-ended table of the words (valid until the words change).
    const char *const *argv();
    void clear() { myWords.clear(); myBytes = 0; }
    // Appends a word; false when the text limit would be passed.
    bool append(const char *word);

private:
    std::vector<std::string> myWords;
    std::vector<const char *> myTable;
    size_t myBytes = 0;
};

// Word 0 is the command name; each argument is expanded as a node pattern
// relative to network (a pattern that matches nothing stays as typed).
// Returns the number of words including word 0, or 0 when the words passed
// the text limit ("Arguments too long" is then written on the error
// stream), which callers treat as a usage error.
int OPexpandCommandArgs(OP_Node *network, CMD_Args &args,
                        OP_CommandWords &words);
