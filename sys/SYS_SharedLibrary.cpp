/*
 * Wraps the dynamic loader; the batch load opens one library, resolves its symbols in order and
 * stops at the first one missing.
 */
#include "sys/SYS_SharedLibrary.h"

#include <dlfcn.h>

void *SYSopenSharedLibrary(const char *name, std::string *why)
{
    if (!name || !*name) {
        if (why)
            *why = "no library name";
        return nullptr;
    }
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails this call
    // and not a later use. RTLD_LOCAL keeps its symbols out of the lookups of libraries opened
    // afterwards.
    void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && why) {
        // dlerror clears its message when read, so it is called once and kept.
        const char *e = dlerror();
        *why = e ? e : "cannot open the library";
    }
    return library;
}

void *SYSsharedLibrarySymbol(void *library, const char *symbol)
{
    if (!library || !symbol)
        return nullptr;
    return dlsym(library, symbol);
}

bool SYSloadLibrarySymbols(const char *library, const SYS_LibrarySymbol *symbols,
                           int count, std::string *why)
{
    std::string reason;
    void *handle = SYSopenSharedLibrary(library, &reason);
    if (!handle) {
        if (why)
            *why = "cannot load the library " + std::string(library ? library : "") +
                   ": " + reason;
        return false;
    }
    for (int i = 0; i < count; i++) {
        *symbols[i].address = SYSsharedLibrarySymbol(handle, symbols[i].name);
        if (!*symbols[i].address) {
            if (why)
                *why = "the library " + std::string(library) + " has no function " +
                       symbols[i].name;
            return false;
        }
    }
    return true;
}
