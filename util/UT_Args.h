// Option parsing over an argument vector.
//
// UT_Args takes the options named by an option string out of an argument
// list (each option letter may carry up to four arguments, one per ':'
// after the letter) and can write the list back as one quoted command line.
// The argument strings are never copied.
#pragma once

class UT_String;

class UT_Args {
public:
    enum { MAX_ARGS = 1024, MAX_OPTION_ARGS = 4 };

    UT_Args();
    // Copies up to MAX_ARGS - 1 pointers and ends the vector with null.
    UT_Args(int argc, char *const *argv);
    virtual ~UT_Args();

    // Replaces the argument list as the constructor does and clears the
    // option table.
    void setArgs(int argc, char *const *argv);

    // Records the options of the option string and removes them from the
    // vector. A missing option argument sets the count to -1.
    void parse(const char *options);

    int argc() const { return myArgc; }
    char **argv() { return myArgv; }
    const char *argv(int i) const
    {
        return (i >= 0 && i < myArgc) ? myArgv[i] : 0;
    }

    // Index of the word where option c was found, 0 when absent.
    int found(int c) const;
    // Argument n (0 to 3) of option c, or null.
    const char *argp(int c, int n = 0) const;

    // The argument list as one command line: 1, or 0 when buf (size bytes,
    // NUL included) is too small.
    int toCommandLine(char *buf, int size) const;
    void toString(UT_String &out) const;

private:
    UT_Args(const UT_Args &);
    UT_Args &operator=(const UT_Args &);

    int myArgc;
    char *myArgv[MAX_ARGS];
    // Word index of each option letter, 0 when absent. Kept wider than a
    // byte: a list of up to MAX_ARGS words would otherwise wrap an index
    // of 256 or more to a wrong word, or to 0 (absent).
    unsigned short myFound[128];
    // Which letters' rows of myOptArgs were written since the list was
    // set: clearing these bits is all a new list needs, instead of wiping
    // the whole table (4 KB) for every command line.
    unsigned long long myOptArgsSet[2];
    const char *myOptArgs[128][MAX_OPTION_ARGS];
};
