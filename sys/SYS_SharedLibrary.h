// Platform layer: shared libraries opened while the program runs, so that
// large libraries a feature needs load only when the feature is first used.
#pragma once

#include <string>

// Opens the shared library of the given file name (looked up as the
// dynamic loader looks up the libraries a program names); null when it
// cannot be opened, with the loader's reason in why when given. A library
// stays open to the end of the process.
void *SYSopenSharedLibrary(const char *name, std::string *why = nullptr);

// The address of an exported symbol of an opened library; null when the
// library has no such symbol.
void *SYSsharedLibrarySymbol(void *library, const char *symbol);

// A function a library is asked for and where its address goes.
struct SYS_LibrarySymbol
{
    const char *name;
    void **address;
};

// Opens the library and stores the address of each of the count symbols;
// false when the library or any symbol is missing, with the reason in why
// (then the addresses found so far are left in place and are not to be
// used).
bool SYSloadLibrarySymbols(const char *library, const SYS_LibrarySymbol *symbols,
                           int count, std::string *why);
