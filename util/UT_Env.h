// The program's environment: its own sorted copy of the variables, the
// install root, registry defaults, variable expansion in texts, splitting
// command texts into words and starting other programs.
#pragma once

#include <string>

// Gives the value of a variable, or null when it is unset.
typedef const char *(*UT_EnvLookup)(const char *name);

// Evaluates the text between back quotes; returns the result (owned by the
// evaluator, valid until its next call) or null.
typedef const char *(*UT_EnvEvaluate)(const char *text);

// Sets the variable in the process environment and in the copy. A null
// name, an empty name or a name holding "=" is ignored, and so is a null
// value.
void UTsetEnv(const char *name, const char *value);

// Sets or removes the variable in the copy only: what the program's own
// lookups see, without touching the process environment (which other
// threads may be reading).
void UTsetEnvCopy(const char *name, const char *value);
void UTunsetEnvCopy(const char *name);

// "NAME=value": splits at the first "=" and sets the variable; a text
// without "=" is ignored.
void UTputEnv(const char *text);

// The value in the copy, or null. Safe from any thread; the pointer stays
// valid (showing the value read) after the variable is set or removed.
const char *UTgetEnv(const char *name);

// Removes the variable from the process environment and from the copy.
void UTunsetEnv(const char *name);

// The copy: "NAME=value" strings sorted byte-wise, ended by a null entry.
char **UTgetEnvironment();

// Number of entries of the copy.
int UTgetEnvironmentCount();

// The install root: the folder above the program's folder ("." when the
// program's path is unknown). Sets nothing.
std::string UTgetInstallRoot();

// Fills in unset variables from the registry key of the program's
// defaults; safe to call any number of times. A PATH value (any letter
// case) always replaces PATH.
void UTloadRegistryDefaults();
// Lets the next UTloadRegistryDefaults read the key store again (for tests
// and fuzz runs that change the stored defaults).
void UTforgetRegistryDefaults();

// The registry key that holds the environment defaults.
extern const char *const UT_REGISTRY_DEFAULTS_KEY;

// 1 when the machine's own host name resolves, else 0; decided on the first
// call.
int UTisNetworkAvailable();
// Sets the answer of UTisNetworkAvailable (0 or 1), or with -1 lets the next
// call decide again (for tests of the transports chosen without a network).
void UTsetNetworkAvailable(int available);

// Expands $NAME, ${NAME}, $F<width>, ~, quotes and escapes of source into
// dest (size bytes, NUL included). lookup null means UTgetEnv; a bare "~"
// is the lookup's HOME (kept as "~" when it answers null, or "" from a
// lookup other than the environment's). Returns
// the number of substitutions, or -1 when dest was too small.
int UTexpandString(char *dest, const char *source, int size,
                   UT_EnvLookup lookup);

// The lookup that knows no variable: expansions of synth content use it
// where no variables of the synth's own apply, so that they see nothing
// of the user's environment ($NAME expands to nothing, "~" stays).
const char *UTlookupNothing(const char *name);

// As UTexpandString, with an evaluator for back-quoted text (null: back
// quotes are copied).
int UTexpandStringEval(char *dest, const char *source, int size,
                       UT_EnvLookup lookup, UT_EnvEvaluate evaluate);

// As UTexpandStringEval, with hooks that get data as their first argument
// (whatever the caller expands for); lookup must not be null.
typedef const char *(*UT_EnvLookupWith)(void *data, const char *name);
typedef const char *(*UT_EnvEvaluateWith)(void *data, const char *text);
int UTexpandStringWith(char *dest, const char *source, int size,
                       UT_EnvLookupWith lookup, UT_EnvEvaluateWith evaluate,
                       void *data);

// Splits text in place into words (blank-separated, or double-quoted runs).
// Returns the count, with a null entry after the last word, or -1 when the
// text holds more than capacity - 1 words.
int UTsplitArgs(char *text, char **words, int capacity);

// Starts the command line (a program and its arguments, quoted as on a C
// runtime command line). With wait set, waits and returns the exit code;
// without, returns 0. -1 when the program could not be started.
int UTrunProcess(const char *commandLine, int wait);

// Starts the command line and returns its process handle (the process id),
// or 0 when it could not be started. The caller waits for it (UTwaitProcess).
long UTstartProcess(const char *commandLine);

// Starts the command line, waits and returns its exit code, or -1.
int UTrunProcessWait(const char *commandLine);
