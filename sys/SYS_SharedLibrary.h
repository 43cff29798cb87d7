// Platform layer: shared libraries opened while the program runs, so that
// large libraries a feature needs load only when the feature is first used.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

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

// A table of a library's functions loaded when first asked for, by the
// thread that asks first (others asking meanwhile wait for it). get()
// answers the table, or null when the library or a function is missing;
// the reason is then written once to standard error after lead.
template <class Table>
class SYS_LibraryTable
{
public:
    // list(table, symbols) appends each of the table's functions (its name
    // and the member that takes its address) to symbols.
    template <class List>
    const Table *get(const char *library, const char *lead, List list)
    {
        std::call_once(myOnce, [&] {
            std::vector<SYS_LibrarySymbol> symbols;
            list(myTable, symbols);
            std::string why;
            myOk = SYSloadLibrarySymbols(library, symbols.data(),
                                         int(symbols.size()), &why);
            if (!myOk)
                std::fprintf(stderr, "%s: %s\n", lead, why.c_str());
        });
        return myOk ? &myTable : nullptr;
    }

private:
    Table myTable{};
    bool myOk = false;
    std::once_flag myOnce;
};
