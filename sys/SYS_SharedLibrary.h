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
