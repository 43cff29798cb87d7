#include "sys/SYS_SharedLibrary.h"

#include <dlfcn.h>

void *SYSopenSharedLibrary(const char *name, std::string *why)
{
    if (!name || !*name) {
        if (why)
            *why = "no library name";
        return nullptr;
    }
    void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && why) {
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
