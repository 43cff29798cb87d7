// Named-entry tables of the command language: variables (one global table
// and one local table per input source) and aliases.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The text of a variable or an alias. The bytes of every such text alive
// count together, so that synth content asks the memory budget before it
// stores more (a script looping over set could otherwise take the process's
// memory).
class CMD_Text {
public:
    CMD_Text() = default;
    CMD_Text(const CMD_Text &o) : myText(o.myText) { count(myText.size()); }
    CMD_Text(const std::string &text) : myText(text) { count(myText.size()); }
    ~CMD_Text() { count(-(int64_t)myText.size()); }
    CMD_Text &operator=(const CMD_Text &o) { return assign(o.myText); }
    CMD_Text &operator=(const std::string &text) { return assign(text); }
    CMD_Text &operator=(const char *text)
    {
        return assign(std::string(text ? text : ""));
    }
    operator const std::string &() const { return myText; }
    const std::string &str() const { return myText; }
    const char *c_str() const { return myText.c_str(); }
    size_t size() const { return myText.size(); }
    bool empty() const { return myText.empty(); }
    char operator[](size_t i) const { return myText[i]; }

    // Bytes of the texts alive now, with the entries of the tables that
    // hold them.
    static int64_t liveBytes();
    static void count(int64_t delta);

private:
    CMD_Text &assign(const std::string &text)
    {
        count((int64_t)text.size() - (int64_t)myText.size());
        myText = text;
        return *this;
    }

    std::string myText;
};

inline bool operator==(const CMD_Text &a, const std::string &b)
{
    return a.str() == b;
}
inline bool operator==(const CMD_Text &a, const char *b)
{
    return a.str() == b;
}
inline bool operator==(const char *a, const CMD_Text &b)
{
    return b.str() == a;
}
inline bool operator==(const std::string &a, const CMD_Text &b)
{
    return b.str() == a;
}
inline bool operator!=(const CMD_Text &a, const char *b)
{
    return a.str() != b;
}
inline std::string operator+(const CMD_Text &a, const std::string &b)
{
    return a.str() + b;
}
inline std::ostream &operator<<(std::ostream &os, const CMD_Text &t)
{
    return os << t.str();
}

enum {
    CMD_VAR_CHANGED = 0x1,  // changed since the changed bits were counted
    CMD_VAR_EXPORTED = 0x2  // mirrored into the environment
};

struct CMD_Variable {
    std::string name;
    CMD_Text value;
    unsigned flags = 0;
};

struct CMD_Alias {
    std::string name;
    CMD_Text value;
    bool untrusted = false;  // defined while synth content ran
};

// Entries by name, kept in name order. A name that isValidName refuses is
// ignored without a message.
template <typename Entry>
class CMD_NamedTable {
public:
    virtual ~CMD_NamedTable() { clear(); }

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
        CMD_Text::count(entryBytes(name));
        if (created)
            *created = true;
        return raw;
    }
    bool remove(const std::string &name)
    {
        if (myEntries.erase(name) == 0)
            return false;
        CMD_Text::count(-entryBytes(name));
        return true;
    }
    void clear()
    {
        for (auto &kv : myEntries)
            CMD_Text::count(-entryBytes(kv.first));
        myEntries.clear();
    }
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
    // An entry's name twice (its key and its own) and its records.
    static int64_t entryBytes(const std::string &name)
    {
        return 2 * (int64_t)name.size() + (int64_t)sizeof(Entry) + 64;
    }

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
