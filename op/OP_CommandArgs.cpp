#include "op/OP_CommandArgs.h"

#include <ostream>
#include <string>

#include "cmd/CMD_Args.h"
#include "op/OP_Node.h"
#include "util/UT_String.h"

const char *const *OP_CommandWords::argv()
{
    myTable.clear();
    for (const std::string &w : myWords)
        myTable.push_back(w.c_str());
    myTable.push_back(nullptr);
    return myTable.data();
}

bool OP_CommandWords::append(const char *word)
{
    size_t n = (word ? std::char_traits<char>::length(word) : 0) + 1;
    if (myBytes + n > (size_t)MAX_TEXT)
        return false;
    myBytes += n;
    myWords.emplace_back(word ? word : "");
    return true;
}

int OPexpandCommandArgs(OP_Node *network, CMD_Args &args,
                        OP_CommandWords &words)
{
    words.clear();
    if (!words.append(args.argv(0))) {
        args.err() << "Arguments too long" << std::endl;
        return 0;
    }
    bool warned = false;
    for (int i = 1; i < args.argc(); i++) {
        if (words.argc() >= OP_CommandWords::MAX_WORDS - 1)
            break;
        const char *arg = args.argv(i);
        UT_String text;
        if (network)
            network->expandNodePattern(arg, &text, nullptr, " ");
        std::vector<char *> split(OP_CommandWords::MAX_WORDS, nullptr);
        int n = text.buffer() && text.buffer()[0]
                    ? text.parseArgs(split.data(), OP_CommandWords::MAX_WORDS)
                    : 0;
        if (n < 0)
            continue;  // more matches than a table holds: dropped
        if (n == 0) {
            if (!words.append(arg)) {
                args.err() << "Arguments too long" << std::endl;
                return 0;
            }
            continue;
        }
        for (int k = 0; k < n; k++) {
            if (words.argc() >= OP_CommandWords::MAX_WORDS - 1) {
                if (!warned)
                    args.err() << "Arguments too long" << std::endl;
                warned = true;
                break;
            }
            if (!words.append(split[k])) {
                args.err() << "Arguments too long" << std::endl;
                return 0;
            }
        }
    }
    return words.argc();
}
