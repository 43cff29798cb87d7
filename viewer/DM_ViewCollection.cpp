/*
 * Keeps named records that a state makes, applies and frees, which is why the state comes along as
 * owner with each call; only the destructor deletes records without one.
 */
#include "viewer/DM_ViewCollection.h"

#include "viewer/DM_State.h"

void DM_StateMemoryCollection::storeMemory(const char *name, void *owner)
{
    if (!name || !owner)
        return;
    DM_State *state = static_cast<DM_State *>(owner);
    DM_MemoryRecord *record = state->saveMemory();
    // A state that saves nothing leaves the record already stored under the name in place.
    if (!record)
        return;
    // The old record of the name would be lost to everyone.
    if (DM_MemoryRecord *old = static_cast<DM_MemoryRecord *>(findMemory(name)))
        state->freeMemory(old);
    addSymbol(name, record);
}

int DM_StateMemoryCollection::recallMemory(const char *name, void *owner)
{
    if (!name || !owner)
        return 0;
    void *record = nullptr;
    if (!findSymbol(name, record) || !record)
        return 0;
    return static_cast<DM_State *>(owner)->restoreMemory(
        static_cast<DM_MemoryRecord *>(record));
}

void DM_StateMemoryCollection::removeMemory(const char *name, void *owner)
{
    if (!name || !owner)
        return;
    void *record = nullptr;
    if (!findSymbol(name, record))
        return;
    // The record is freed while the entry still leads to it; an entry holding null is just
    // deleted.
    if (record)
        static_cast<DM_State *>(owner)->freeMemory(
            static_cast<DM_MemoryRecord *>(record));
    deleteSymbol(name);
}

DM_ViewCollection::~DM_ViewCollection()
{
    traverse(
        [](UT_SymbolEntry *e, const char *, void *) {
            // No state is at hand here, so the records are deleted directly.
            delete static_cast<DM_MemoryRecord *>(e->value);
            e->value = nullptr;
            return 1;
        },
        nullptr);
}
