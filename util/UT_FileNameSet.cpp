/*
 * Reads a directory once into a symbol table and answers later questions from that table alone, so
 * files created or removed afterwards go unnoticed. The constructor filters names while reading;
 * forEach walks the table and filters again by its own patterns, and list is built on forEach. If
 * the directory cannot be opened the table stays null, and the methods then treat the set as
 * empty.
 */
#include "util/UT_FileNameSet.h"

#include "util/UT_FileUtil.h"
#include "util/UT_String.h"
#include "util/UT_SymbolTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char *const SEPARATORS = ", ";

bool
matches(const char *name, const char *patterns)
{
    if (!patterns)
        return true;
    UT_String s(name);
    return s.multiMatch(patterns, 1, SEPARATORS) != 0;
}

struct Walk {
    const char *patterns;
    UT_FileNameSet::ForEachFn fn;
    void *data;
};

// Adapts the table's callback to ForEachFn. A name that fails the patterns returns 1 so that the
// walk goes on; otherwise fn's own result decides.
int
visit(UT_SymbolEntry *, const char *key, void *data)
{
    Walk *w = static_cast<Walk *>(data);
    if (!matches(key, w->patterns))
        return 1;
    return w->fn(key, w->data);
}

struct Joined {
    UT_String *out;
};

int
appendName(const char *name, void *data)
{
    UT_String &out = *static_cast<Joined *>(data)->out;
    out += name;
    out += ";";
    return 1;
}

} // namespace

UT_FileNameSet::UT_FileNameSet(const char *directory, int includeHidden,
                               const char *patterns)
    : myDirectory(nullptr), myNames(nullptr)
{
    if (directory) {
        size_t n = std::strlen(directory) + 1;
        myDirectory = static_cast<char *>(std::malloc(n));
        if (myDirectory)
            std::memcpy(myDirectory, directory, n);
    }
    UT_DirHandle *dir = directory ? UTopenDir(directory) : nullptr;
    if (!dir)
        return;
    myNames = new (std::nothrow) UT_SymbolTable(256);
    if (myNames) {
        // Each UTreadDir call also moves this thread's last entry, which UTstatDirEntry looks at
        // first.
        while (UT_DirEntry *e = UTreadDir(dir)) {
            const char *name = e->d_name;
            if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
                continue;
            if (name[0] == '.' && !includeHidden)
                continue;
            // A name rejected here is never stored, so patterns given later can only narrow the
            // set further.
            if (!matches(name, patterns))
                continue;
            myNames->addSymbol(name, nullptr);
        }
    }
    UTcloseDir(dir);
}

UT_FileNameSet::~UT_FileNameSet()
{
    std::free(myDirectory);
    delete myNames;
}

int
UT_FileNameSet::contains(const char *name) const
{
    void *v;
    // Names are stored with null data, so the result of findSymbol tells membership, not v.
    return myNames && name && myNames->findSymbol(name, v) ? 1 : 0;
}

int
UT_FileNameSet::entries() const
{
    return myNames ? myNames->entries() : 0;
}

// Earlier text in out is dropped first; names "a" and "b" give "a;b;" or "b;a;", depending on
// table order.
int
UT_FileNameSet::list(const char *patterns, UT_String &out) const
{
    out = "";
    Joined j = {&out};
    forEach(appendName, &j, patterns);
    const char *text = out.buffer();
    return text && *text ? 1 : 0;
}

void
UT_FileNameSet::forEach(ForEachFn fn, void *data, const char *patterns) const
{
    if (!fn || !myNames)
        return;
    Walk w = {patterns, fn, data};
    myNames->traverse(visit, &w);
}
