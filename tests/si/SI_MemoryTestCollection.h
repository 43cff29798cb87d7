// A collection of string memories for the memory strips' tests: the
// program's own collection keeps views, these keep a copy of the owner's
// string, so that what was stored and recalled reads plainly.
#pragma once

#include "si/SI_MemoryCollection.h"
#include "util/UT_SymbolTable.h"

#include <string>

// The state the memories are of: one string, and what was done to it.
struct TextOwner
{
    std::string state;
    int stores = 0, recalls = 0, removes = 0;
};

// A collection of string memories: a record is a copy of the owner's
// string. Live records are counted so that a lost or twice-freed one shows.
class TextCollection : public SI_MemoryCollection
{
public:
    ~TextCollection() override
    {
        traverse(
            [](UT_SymbolEntry *e, const char *, void *data) {
                delete static_cast<std::string *>(e->value);
                --*static_cast<int *>(data);
                return 1;
            },
            &live);
    }
    SI_MemoryCollection *newCollection() const override
    {
        return new TextCollection();
    }
    const char *className() const override { return "TextCollection"; }
    void storeMemory(const char *name, void *owner) override
    {
        auto *o = static_cast<TextOwner *>(owner);
        if (!name || !o)
            return;
        o->stores++;
        if (auto *old = static_cast<std::string *>(findMemory(name)))
        {
            delete old;
            live--;
        }
        addSymbol(name, new std::string(o->state));
        live++;
    }
    int recallMemory(const char *name, void *owner) override
    {
        auto *o = static_cast<TextOwner *>(owner);
        auto *r = static_cast<std::string *>(findMemory(name));
        if (!o || !r)
            return 0;
        o->recalls++;
        o->state = *r;
        return 1;
    }
    void removeMemory(const char *name, void *owner) override
    {
        auto *o = static_cast<TextOwner *>(owner);
        if (!name || !o)
            return;
        void *r = nullptr;
        if (!findSymbol(name, r))
            return;
        o->removes++;
        delete static_cast<std::string *>(r);
        live--;
        deleteSymbol(name);
    }
    std::string text(const char *name) const
    {
        auto *r = static_cast<std::string *>(findMemory(name));
        return r ? *r : std::string("<none>");
    }
    int live = 0;
};
