// Finding configuration and data files by relative name on ";"-separated
// search paths: the main path (KELVO_PATH, else a default built from the
// install root and the user's folders) and the paths of kinds of files.
#pragma once

#include <string>
#include <vector>

// Size of the output buffers the lookups write into; a candidate path that
// does not fit is not taken.
enum { UT_PATH_BUFSIZE = 1024 };

// Computes the install root (the folder above the program's folder), sets
// KT to root + "/kelvo" and KFS to the root, builds the default search path
// and returns the root.
const char *UTsetupInstallRoot();

// Frees the cached default path; unless KELVO_PATH is set, loads the
// registry defaults and builds the default path again.
void UTbuildSearchPath();

// The cached default main search path, built when missing.
const char *UTgetDefaultSearchPath();

// The main search path text the lookups below use: KELVO_PATH when set,
// else the default path.
const char *UTgetMainSearchPath();

// Looks name up on the main search path. Found: with a buffer (at least
// UT_PATH_BUFSIZE bytes) the full path is written there and the buffer is
// returned; without, an owned copy (free()) is returned. Else null.
char *UTfindPathFile(const char *name, char *buffer);

// The paths UTfindPathFile tries for name, in order: the name itself when
// it is explicit (absolute, or starting with "./" or "../"), else the name
// below each element of the main search path.
std::vector<std::string> UTgetPathCandidates(const char *name);

// Every match on the main search path, in path order, as owned copies; at
// most capacity - 1, followed by a null entry. Returns the count.
int UTfindAllPathFiles(const char *name, char **files, int capacity);

// Looks name up on the given path text; returns 1 with the full path in
// buffer (at least UT_PATH_BUFSIZE bytes), else 0.
int UTfindFileInPathList(const char *name, const char *path, char *buffer);

// Every match of name on the given path text, as UTfindAllPathFiles.
int UTfindAllFilesInPathList(const char *name, const char *path,
                             char **files, int capacity);

// Looks up a kind of file: on the value of variable (with "&" standing for
// defaultPath) or on defaultPath; "^" in an element stands for caret and
// an element "@/sub" for sub below every main search path folder. Never
// fails: when nothing is found the name itself is the result. With a
// buffer the result is written there and returned; without, an owned copy.
char *UTfindFileInSearchPath(const char *variable, const char *defaultPath,
                             const char *caret, const char *name,
                             char *buffer);

// The unexpanded search path of a kind of resource file: "KELVO_<kind>_PATH"
// when set, else KELVO_SEARCH_PATH when set, else the built-in default.
const char *UTgetKindSearchPath(const char *kind);
