#include "si/SI_MemoryCollection.h"

#include "si/SI_MemoryButtons.h"

#include <algorithm>

SI_MemoryCollection::~SI_MemoryCollection()
{
    // Each strip leaves the list as it lets go.
    const std::vector<SI_MemoryButtons *> shown = myGadgets;
    for (SI_MemoryButtons *g : shown)
        if (g->getCollection() == this)
            g->attach(nullptr, nullptr);
    myGadgets.clear();
}

void SI_MemoryCollection::removeGadget(SI_MemoryButtons *gadget)
{
    auto it = std::find(myGadgets.begin(), myGadgets.end(), gadget);
    if (it != myGadgets.end())
        myGadgets.erase(it);
}

void SI_MemoryCollection::refreshGadgets() const
{
    // A strip may leave the list while the others refresh.
    const std::vector<SI_MemoryButtons *> shown = myGadgets;
    for (SI_MemoryButtons *g : shown)
        g->refresh();
}

void *SI_MemoryCollection::findMemory(const char *name) const
{
    void *v = nullptr;
    if (!name || !findSymbol(name, v))
        return nullptr;
    return v;
}
