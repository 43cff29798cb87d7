// Named-entry tables of the command language: variables (one global table
// and one local table per input source) and aliases.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

enum {
    CMD_VAR_CHANGED = 0x1,  // changed since the changed bits were counted
    CMD_VAR_EXPORTED = 0x2  // mirrored into the environment
};

struct CMD_Variable {
    std::string name;
    std::string value;
    unsigned flags = 0;
};

struct CMD_Alias {
    std::string name;
    std::string value;
    bool untrusted = false;  // defined while synth content ran
};

// Entries by name, kept in name order. A name that isValidName refuses is
// ignored without a message.
template <typename Entry>
class CMD_NamedTable {
public:
    virtual ~CMD_NamedTable() {}

    Entry *find(const std::string &name) const
    {
        auto it = myEntries.find(name);
        return it == myEntries.end() ? nullptr : it->second.get();
    }
    // The entry of that name, created when missing and the name is valid;
    // null for a refused name.
    Entry *findOrCreate(const std::string &name, bool *created = nullptr)
    {
        if (created)
            *created = false;
        if (Entry *e = find(name))
            return e;
        if (!isValidName(name))
            return nullptr;
        auto e = std::make_unique<Entry>();
        e->name = name;
        Entry *raw = e.get();
        myEntries.emplace(name, std::move(e));
        if (created)
            *created = true;
        return raw;
    }
    bool remove(const std::string &name) { return myEntries.erase(name) != 0; }
    void clear() { myEntries.clear(); }
    int size() const { return (int)myEntries.size(); }
    // Every entry in name order.
    void entries(std::vector<Entry *> &out) const
    {
        out.clear();
        for (auto &kv : myEntries)
            out.push_back(kv.second.get());
    }
    virtual bool isValidName(const std::string &name) const;

private:
    std::map<std::string, std::unique_ptr<Entry>> myEntries;
};

// A letter or "_" first, then letters, digits and "_".
bool CMDisIdentifier(const std::string &name);

template <typename Entry>
bool
CMD_NamedTable<Entry>::isValidName(const std::string &name) const
{
    return CMDisIdentifier(name);
}

class CMD_VarTable : public CMD_NamedTable<CMD_Variable> {
};

class CMD_AliasTable : public CMD_NamedTable<CMD_Alias> {
public:
    bool isValidName(const std::string &name) const override
    {
        return name != "alias" && CMDisIdentifier(name);
    }
};
