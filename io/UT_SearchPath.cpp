#include "io/UT_SearchPath.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

char *theDefaultPath = nullptr;

// Longest search-path element used; longer ones are cut.
const size_t theMaxElement = 1023;
// Most "@/" folders collected for one element.
const int theMaxAtFolders = 63;

const char *theKindDefault =
    "$KELVO/kelvo/$USER;$KELVO/kelvo;$HOME/kelvo;$KFS/kelvo";

void
buildDefaultPath()
{
    std::string path;
    const char *kelvo = UTgetEnv("KELVO");
    if (kelvo)
    {
        std::string dir = std::string(kelvo) + "/kelvo";
        if (SYSexists(dir.c_str()))
            path = dir;
    }
    const char *home = UTgetEnv("HOME");
    if (home)
    {
        std::string dir = std::string(home) + "/kelvo";
        if (SYSexists(dir.c_str()))
        {
            if (!path.empty())
                path += ';';
            path += dir;
        }
    }
    const char *kfs = UTgetEnv("KFS");
    std::string root = kfs ? kfs : "/kfs";
    static const char *const below[] = {
        "/kelvo",
        "/kelvo/config",
        "/kelvo/config/Applications",
        "/kelvo/config/Audio",
        "/kelvo/config/Cursors",
        "/kelvo/config/Icons",
        "/bin",
    };
    for (size_t i = 0; i < sizeof(below) / sizeof(below[0]); i++)
    {
        if (!path.empty())
            path += ';';
        path += root;
        path += below[i];
    }
    for (size_t i = 0; i < path.size(); i++)
        if (path[i] == '\\')
            path[i] = '/';
    free(theDefaultPath);
    theDefaultPath = strdup(path.c_str());
}

// The main search path: KELVO_PATH, else the default path.
const char *
mainPath()
{
    const char *p = UTgetEnv("KELVO_PATH");
    return p ? p : UTgetDefaultSearchPath();
}

// Splits a path text at ";"; a ";" at the very end adds no element.
std::vector<std::string>
splitPath(const char *path)
{
    std::vector<std::string> elems;
    if (!path || !*path)
        return elems;
    const char *p = path;
    for (;;)
    {
        const char *e = strchr(p, ';');
        size_t len = e ? (size_t)(e - p) : strlen(p);
        elems.push_back(std::string(p, len < theMaxElement ? len
                                                             : theMaxElement));
        if (!e || !e[1])
            break;
        p = e + 1;
    }
    return elems;
}

bool
isExplicitName(const char *name)
{
    return (name[0] && name[1] == ':') || name[0] == '/' ||
           strncmp(name, "./", 2) == 0 || strncmp(name, "../", 3) == 0;
}

// A place that exists and can be read, with a path that fits the output
// buffers: a longer match could only be handed back cut, naming another
// file, or written past the end of the caller's buffer. Folders count: the
// UI path is built from the "config" folders found on the main search path.
bool
isReadableFile(const std::string &path)
{
    return path.size() < UT_PATH_BUFSIZE &&
           SYSaccess(path.c_str(), SYS_ACCESS_READ) == 0;
}

// The kind lookup joins as "%s/%s", the element as it stands; only an
// empty element (the current folder) gives the name alone, as "/" + name
// would name a file at the root of the file system instead.
std::string
kindCandidate(const std::string &elem, const char *name)
{
    return elem.empty() ? std::string(name) : elem + "/" + name;
}

std::string
candidate(const std::string &elem, const char *name)
{
    std::string c = elem;
    if (!c.empty() && c[c.size() - 1] != '/')
        c += '/';
    c += name;
    return c;
}

// The paths a lookup of name on a path text tries, in order: the name
// itself when it is explicit, else the name below each element.
std::vector<std::string>
candidates(const char *name, const char *path)
{
    std::vector<std::string> out;
    if (isExplicitName(name))
    {
        out.push_back(name);
        return out;
    }
    std::vector<std::string> elems = splitPath(path);
    out.reserve(elems.size());
    for (size_t i = 0; i < elems.size(); i++)
        out.push_back(candidate(elems[i], name));
    return out;
}

// Callers' buffers hold UT_PATH_BUFSIZE characters. Matches always fit;
// only the bare name a kind lookup falls back to can be longer, and it is
// cut rather than written past the end of the buffer.
char *
giveResult(const std::string &path, char *buffer)
{
    if (buffer)
    {
        size_t n = path.size() < UT_PATH_BUFSIZE ? path.size()
                                                 : UT_PATH_BUFSIZE - 1;
        memcpy(buffer, path.data(), n);
        buffer[n] = '\0';
        return buffer;
    }
    return strdup(path.c_str());
}

void
replaceAll(std::string &text, char what, const std::string &with)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
    {
        if (text[i] == what)
            out += with;
        else
            out += text[i];
    }
    text.swap(out);
}

} // namespace

void UTbuildSearchPath()
{
    free(theDefaultPath);
    theDefaultPath = nullptr;
    if (UTgetEnv("KELVO_PATH"))
        return;
    UTloadRegistryDefaults();
    buildDefaultPath();
}

const char *UTgetDefaultSearchPath()
{
    if (!theDefaultPath)
    {
        UTloadRegistryDefaults();
        buildDefaultPath();
    }
    return theDefaultPath;
}

const char *UTgetMainSearchPath()
{
    return mainPath();
}

int UTfindFileInPathList(const char *name, const char *path, char *buffer)
{
    if (!name || !buffer)
        return 0;
    for (const std::string &c : candidates(name, path))
        if (isReadableFile(c))
        {
            giveResult(c, buffer);
            return 1;
        }
    return 0;
}

int UTfindAllFilesInPathList(const char *name, const char *path,
                             char **files, int capacity)
{
    if (!files || capacity < 1)
        return 0;
    int n = 0;
    if (name)
        for (const std::string &c : candidates(name, path))
        {
            // The list always ends in a null entry, also after a single
            // explicit name, so that callers reading up to the null stop.
            if (n >= capacity - 1)
                break;
            if (isReadableFile(c))
            {
                char *copy = strdup(c.c_str());
                if (copy)
                    files[n++] = copy;
            }
        }
    files[n] = nullptr;
    return n;
}

char *UTfindPathFile(const char *name, char *buffer)
{
    if (!name)
        return nullptr;
    char found[UT_PATH_BUFSIZE];
    if (!UTfindFileInPathList(name, mainPath(), found))
        return nullptr;
    return giveResult(found, buffer);
}

std::vector<std::string> UTgetPathCandidates(const char *name)
{
    if (!name)
        return std::vector<std::string>();
    return candidates(name, mainPath());
}

int UTfindAllPathFiles(const char *name, char **files, int capacity)
{
    return UTfindAllFilesInPathList(name, mainPath(), files, capacity);
}

char *UTfindFileInSearchPath(const char *variable, const char *defaultPath,
                             const char *caret, const char *name,
                             char *buffer)
{
    if (!name)
        return nullptr;
    if (isExplicitName(name))
        return giveResult(name, buffer);

    std::string def = defaultPath ? defaultPath : "";
    std::string list;
    const char *value = variable ? UTgetEnv(variable) : nullptr;
    if (value && *value)
    {
        list = value;
        replaceAll(list, '&', def);
    }
    else
        list = def;

    std::string caretText = caret ? caret : "";
    std::vector<std::string> elems = splitPath(list.c_str());
    for (size_t i = 0; i < elems.size(); i++)
    {
        std::string elem = elems[i];
        replaceAll(elem, '^', caretText);
        if (elem.compare(0, 2, "@/") == 0)
        {
            std::string rest = elem.substr(2);
            std::vector<std::string> mains = splitPath(mainPath());
            std::vector<std::string> dirs;
            for (size_t j = 0; j < mains.size() &&
                               (int)dirs.size() < theMaxAtFolders;
                 j++)
            {
                // An empty main element is the current folder.
                std::string d = kindCandidate(mains[j], rest.c_str());
                if (SYSisDirectory(d.c_str()) &&
                    SYSaccess(d.c_str(), SYS_ACCESS_READ) == 0)
                    dirs.push_back(d);
            }
            for (size_t j = 0; j < dirs.size(); j++)
            {
                std::string c = kindCandidate(dirs[j], name);
                if (isReadableFile(c))
                    return giveResult(c, buffer);
            }
        }
        else
        {
            // An empty element is the current folder: the name alone.
            std::string c = kindCandidate(elem, name);
            if (isReadableFile(c))
                return giveResult(c, buffer);
        }
    }
    return giveResult(name, buffer);
}

const char *UTgetKindSearchPath(const char *kind)
{
    if (kind)
    {
        std::string var = std::string("KELVO_") + kind + "_PATH";
        const char *v = UTgetEnv(var.c_str());
        if (v)
            return v;
    }
    const char *v = UTgetEnv("KELVO_SEARCH_PATH");
    return v ? v : theKindDefault;
}

namespace {
char *theInstallRoot = nullptr;
}

const char *UTsetupInstallRoot()
{
    std::string root = UTgetInstallRoot();
    free(theInstallRoot);
    theInstallRoot = strdup(root.c_str());
    std::string kt = root == "/" ? std::string("/kelvo") : root + "/kelvo";
    UTsetEnv("KT", kt.c_str());
    UTsetEnv("KFS", root.c_str());
    UTbuildSearchPath();
    return theInstallRoot;
}
