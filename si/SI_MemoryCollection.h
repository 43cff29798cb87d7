// The store behind memory buttons: named memories plus the button gadgets
// that show them. The buttons only name memories; what a memory holds is
// made, freed and applied by an owner passed with every call, so that one
// collection serves any kind of state. The table keeps its own copy of
// each name; the records belong to the collection once stored.
#pragma once

#include "util/UT_SymbolTable.h"

#include <vector>

class SI_MemoryButtons;

class SI_MemoryCollection : public UT_SymbolTable {
public:
    SI_MemoryCollection() : UT_SymbolTable(512) {}
    // The strips that show the collection forget it.
    ~SI_MemoryCollection() override;

    // A new empty collection of the same kind; the caller owns it.
    virtual SI_MemoryCollection *newCollection() const = 0;
    virtual void removeMemory(const char *name, void *owner) = 0;
    virtual void storeMemory(const char *name, void *owner) = 0;
    // The owner's answer to applying the memory; 0 when it is absent.
    virtual int recallMemory(const char *name, void *owner) = 0;
    virtual const char *className() const = 0;
    virtual SI_MemoryCollection &copyGadgets(const SI_MemoryCollection &other)
    {
        myGadgets = other.myGadgets;
        return *this;
    }

    // The memory-button gadgets that show this collection (not owned).
    void addGadget(SI_MemoryButtons *gadget) { myGadgets.push_back(gadget); }
    void removeGadget(SI_MemoryButtons *gadget);
    const std::vector<SI_MemoryButtons *> &gadgets() const { return myGadgets; }
    // Every strip showing the collection takes up its current names.
    void refreshGadgets() const;

    // The record stored under name, or null.
    void *findMemory(const char *name) const;

private:
    std::vector<SI_MemoryButtons *> myGadgets;
};
