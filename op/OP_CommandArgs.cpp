/*
 * Collects a command's words in one text buffer and expands node patterns into it.
 * OPexpandCommandArgs drives the work, passing each argument to appendMatches, which asks the
 * network for names and stores them through append. Words are kept as offsets, because pointers
 * would dangle when the growing text moves; argv turns them into pointers on request.
 */
#include "op/OP_CommandArgs.h"

#include <cstring>
#include <ostream>
#include <string>

#include "cmd/CMD_Args.h"
#include "op/OP_Node.h"
#include "util/UT_String.h"

const char *const *OP_CommandWords::argv()
{
    myTable.clear();
    myTable.reserve(myStarts.size() + 1);
    for (uint32_t start : myStarts)
        myTable.push_back(myText.data() + start);
    myTable.push_back(nullptr);
    return myTable.data();
}

void OP_CommandWords::clear()
{
    myText.clear();
    myStarts.clear();
    myTable.clear();
}

bool OP_CommandWords::append(const char *word)
{
    const size_t n = (word ? std::strlen(word) : 0) + 1;
    // The first test protects the second: with the text already past the limit, the unsigned
    // subtraction would wrap to a huge value.
    if (myText.size() > myMaxText || n > myMaxText - myText.size())
        return false;
    // The offset is taken before the text grows: after "ls" and "a" the offsets are 0 and 3. A
    // null word is stored as an empty one.
    myStarts.push_back((uint32_t)myText.size());
    myText.append(word ? word : "", n - 1);
    myText.push_back('\0');
    return true;
}

int OP_CommandWords::appendMatches(OP_Node *network, const char *pattern)
{
    if (!network || !pattern)
        return 0;
    // Each name comes after a blank, so the text is as long as the words
    // it splits into with their terminators: it fits when the text does.
    const size_t room =
        myText.size() < myMaxText ? myMaxText - myText.size() : 0;
    const size_t free =
        myStarts.size() < MAX_WORDS ? MAX_WORDS - myStarts.size() : 0;
    UT_String words;
    std::vector<char *> split;
    const int n = network->expandNodePatternArgs(split, words, pattern, room, free);
    if (n == OP_Node::OP_PATTERN_ARGS_TOO_MANY)
        return TOO_MANY_WORDS;
    if (n == OP_Node::OP_PATTERN_ARGS_TOO_LONG)
        return TOO_MUCH_TEXT;
    if (n <= 0)
        return 0;
    // Remembers both sizes so that a failed append can undo the names already added, keeping
    // offsets and text in step.
    const size_t before = myStarts.size(), bytes = myText.size();
    for (int i = 0; i < n; i++) {
        if (!append(split[size_t(i)])) {
            myStarts.resize(before);
            myText.resize(bytes);
            return TOO_MUCH_TEXT;
        }
    }
    return n;
}

void OPreportArgumentsTooLong(std::ostream &err)
{
    err << "Arguments too long" << std::endl;
}

int OPexpandCommandArgs(OP_Node *network, CMD_Args &args,
                        OP_CommandWords &words)
{
    words.clear();
    if (!words.append(args.argv(0))) {
        OPreportArgumentsTooLong(args.err());
        return 0;
    }
    for (int i = 1; i < args.argc() && words.argc() < (int)words.MAX_WORDS;
         i++) {
        const char *arg = args.argv(i);
        const int n = words.appendMatches(network, arg);
        if (n == OP_CommandWords::TOO_MANY_WORDS) {
            OPreportArgumentsTooLong(args.err());
            continue;
        }
        if (n == OP_CommandWords::TOO_MUCH_TEXT ||
            (n == 0 && !words.append(arg))) {
            OPreportArgumentsTooLong(args.err());
            return 0;
        }
    }
    return words.argc();
}
