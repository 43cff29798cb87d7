// The set of file names of one directory, listed once, for finding files
// without asking the file system again.
#pragma once

class UT_String;
class UT_SymbolTable;

class UT_FileNameSet {
public:
    typedef int (*ForEachFn)(const char *name, void *data);

    // Lists directory. Names starting with '.' are skipped unless
    // includeHidden is set ("." and ".." always are); with patterns given
    // (a list separated by commas or spaces) a name must match them.
    UT_FileNameSet(const char *directory, int includeHidden,
                   const char *patterns);
    ~UT_FileNameSet();

    UT_FileNameSet(const UT_FileNameSet &) = delete;
    UT_FileNameSet &operator=(const UT_FileNameSet &) = delete;

    const char *directory() const { return myDirectory; }

    // 1 when name was listed.
    int contains(const char *name) const;
    int entries() const;
    // out becomes every name matching patterns (all for null), each
    // followed by ';'. Returns 1 when out is not empty.
    int list(const char *patterns, UT_String &out) const;
    // Calls fn for every name matching patterns (all for null), in table
    // order, until fn returns 0.
    void forEach(ForEachFn fn, void *data, const char *patterns) const;

private:
    char *myDirectory;
    UT_SymbolTable *myNames;
};
