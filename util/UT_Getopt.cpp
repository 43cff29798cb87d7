#include "util/UT_Getopt.h"
#include "util/UT_Diagnostic.h"

#include <cstdio>
#include <cstring>

extern "C" {
int optind = 1;
int opterr = 1;
char *optarg = 0;
int optopt = 0;
}

namespace {
// Position of the next letter within the current word; 1 means the next
// call starts a new word.
int theLetter = 1;
// The word being scanned, so that a caller who moves optind or passes
// another vector starts over instead of reading past a shorter word.
const char *theWord = 0;
char theEmpty[1] = {'\0'};
} // namespace

void
UTgetoptReset()
{
    optind = 1;
    theLetter = 1;
    theWord = 0;
}

int
UTgetopt(int argc, char *const *argv, const char *options)
{
    if (!options || !argv || optind < 1 || optind >= argc || !argv[optind])
        return -1;
    const char *word = argv[optind];
    if (theLetter > 1 && word != theWord)
        theLetter = 1;
    if (theLetter == 1) {
        if (word[0] != '-')
            return -1;
        if (word[1] == '-') {
            ++optind;
            return -1;
        }
        theWord = word;
    }
    int c = static_cast<unsigned char>(word[theLetter]);
    optopt = c;
    if (c == 0) {
        ++optind;
        theLetter = 1;
        return '?';
    }
    const char *o = c != ':' ? std::strchr(options, c) : 0;
    if (!o) {
        if (opterr)
            UTprintError("Illegal option -- %c\r\n", c);
        ++optind;
        theLetter = 1;
        return '?';
    }
    if (o[1] == ':') {
        const char *rest = word + theLetter + 1;
        theLetter = 1;
        if (*rest) {
            optarg = const_cast<char *>(rest);
            ++optind;
        } else if (optind + 1 < argc && argv[optind + 1]) {
            optarg = argv[optind + 1];
            optind += 2;
        } else {
            if (opterr)
                UTprintError("Option requires an argument -- %c\r\n",
                             c);
            optarg = theEmpty;
            // Past the word, so that the next call ends the options.
            ++optind;
            return options[0] == ':' ? ':' : '?';
        }
        return c;
    }
    optarg = theEmpty;
    if (word[theLetter + 1]) {
        ++theLetter;
    } else {
        theLetter = 1;
        ++optind;
    }
    return c;
}
