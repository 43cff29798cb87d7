#include "si/SI_MemoryCollection.h"

#include <algorithm>

void SI_MemoryCollection::removeGadget(SI_MemoryButtons *gadget)
{
    auto it = std::find(myGadgets.begin(), myGadgets.end(), gadget);
    if (it != myGadgets.end())
        myGadgets.erase(it);
}

void *SI_MemoryCollection::findMemory(const char *name) const
{
    void *v = nullptr;
    if (!name || !findSymbol(name, v))
        return nullptr;
    return v;
}
