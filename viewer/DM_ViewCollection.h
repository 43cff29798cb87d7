// Memory collections whose owner is an interactive state: the state's own
// memory operations make, free and apply the records. The view collection
// is the one store of view memories (camera positions) of the program:
// every viewing tool's memory buttons show it, so a view stored with one
// tool can be recalled with another.
#pragma once

#include "si/SI_MemoryCollection.h"

class DM_StateMemoryCollection : public SI_MemoryCollection {
public:
    // The owner is a DM_State; a null name or owner does nothing.
    void removeMemory(const char *name, void *owner) override;
    // Storing a name again frees the record it held.
    void storeMemory(const char *name, void *owner) override;
    int recallMemory(const char *name, void *owner) override;
};

class DM_ViewCollection : public DM_StateMemoryCollection {
public:
    DM_ViewCollection() = default;
    // Frees every record it holds, without an owner.
    ~DM_ViewCollection() override;
    SI_MemoryCollection *newCollection() const override
    {
        return new DM_ViewCollection();
    }
    const char *className() const override { return "DM_ViewCollection"; }
};
