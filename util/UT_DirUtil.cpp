/*
 * Answers questions about paths, creates and lists folders, and turns paths with a leading
 * variable into plain ones and back. The write tests climb from a path to its nearest existing
 * parent by cutting one component at a time. The file dialog ties the variable functions together:
 * it expands the starting name, lets the user choose, and can then fold the chosen path back under
 * the variable it started with. Failures while making folders go to the process-wide error
 * manager, and UTmakeDirectory takes its result from the severity held there.
 */
#include "util/UT_DirUtil.h"

#include "sys/SYS_Dialog.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_FileUtil.h"
#include "util/UT_PtrArray.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Largest expansion attempted for one path.
const size_t theMaxExpansion = 1 << 20;

std::string
expandVariables(const std::string &text)
{
    size_t size = text.size() + 1024;
    for (;;)
    {
        std::vector<char> buf(size);
        int n = UTexpandString(buf.data(), text.c_str(), (int)size, nullptr);
        // A negative result means another try with four times the room, until a try had at least
        // theMaxExpansion bytes; then the buffer is taken as it is. A text of 100 bytes starts at
        // 1124 and ends at the latest with 1150976.
        if (n >= 0 || size >= theMaxExpansion)
            return std::string(buf.data());
        size *= 4;
    }
}

bool
exists(const std::string &path)
{
    return SYSexists(path.c_str()) != 0;
}

bool
isDriveRoot(const std::string &p)
{
    return p.size() == 3 && p[1] == ':' && p[2] == '/';
}

// The path one component up: a trailing "/" goes first; "/" and a drive
// root stay; a path without "/" becomes ".".
std::string
shorten(std::string p)
{
    while (p.size() > 1 && p.back() == '/' && !isDriveRoot(p))
        p.pop_back();
    if (p == "/" || isDriveRoot(p))
        return p;
    size_t sep = p.rfind('/');
    if (sep == std::string::npos)
        return ".";
    if (sep == 0)
        return "/";
    // The slash stays: "C:/x" becomes "C:/", the drive root that shorten returns unchanged, and
    // not "C:".
    if (sep == 2 && p[1] == ':')
        return p.substr(0, 3);
    return p.substr(0, sep);
}

// Whether the nearest existing path at or above p is writable.
int
writableUpwards(std::string p)
{
    for (;;)
    {
        if (exists(p))
            return SYSaccess(p.c_str(), SYS_ACCESS_WRITE) == 0 ? 1 : 0;
        std::string up = shorten(p);
        // shorten gives back "/", a drive root and "." unchanged, which is what ends the loop.
        // With only "/a" existing, "/a/b/c" is cut to "/a/b" and then to "/a", whose write access
        // is the answer.
        if (up == p)
            return 0; // even the root or "." is missing
        p = up;
    }
}

// Replaces a leading folder of result by var when result lies below the
// folder var names. Returns true when it did.
bool
collapseWith(std::string &result, const char *var)
{
    if (!var || !*var)
        return false;
    std::string value = UTexpandPath(var, 1);
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    // A variable that stands for the root would match any absolute path, so it is not used.
    if (value.empty() || value == "/")
        return false;
    // Linux folder names differ by case, so the match keeps it: /Proj is
    // not below /proj.
    if (result.compare(0, value.size(), value) != 0)
        return false;
    // Only whole components: "/proj" is not a folder of "/project".
    if (result.size() > value.size() && result[value.size()] != '/')
        return false;
    // With "$KT" standing for "/opt/kt", "/opt/kt/a.txt" becomes "$KT/a.txt", and the folder
    // itself becomes just "$KT".
    result = std::string(var) + result.substr(value.size());
    return true;
}

} // namespace

int UTisDirectory(const char *path)
{
    return path && SYSisDirectory(path) ? 1 : 0;
}

int UTisReadableFile(const char *path)
{
    return path && SYSaccess(path, SYS_ACCESS_EXISTS) == 0 &&
                   SYSaccess(path, SYS_ACCESS_READ) == 0
               ? 1
               : 0;
}

int UTisWritablePath(const char *path)
{
    if (!path)
        return 0;
    return writableUpwards(path);
}

int UTcanReplaceFile(const char *path)
{
    if (!path)
        return 0;
    if (!exists(path))
        return 1;
    if (SYSaccess(path, SYS_ACCESS_WRITE) != 0)
        return 0;
    // "." and a root are their own folders.
    return writableUpwards(shorten(path));
}

int UTmakeDirectory(const char *path)
{
    if (!path)
        return 0;
    std::string copy = path;
    size_t i = 0;
    // Starts behind a drive prefix, so "C:" is never taken for a folder to create.
    if (copy.size() >= 2 && copy[1] == ':')
        i = 2;
    for (;;)
    {
        // Skipping whole runs of "/" keeps "a//b" from giving an empty component and lets a
        // trailing "/" end the loop. "/a/b" is handled as "/a" and then "/a/b", so a parent exists
        // before its child is made.
        while (i < copy.size() && copy[i] == '/')
            i++;
        if (i >= copy.size())
            break;
        size_t sep = copy.find('/', i);
        if (sep == std::string::npos)
            sep = copy.size();
        std::string cut = copy.substr(0, sep);
        if (!exists(cut))
        {
            // Another process may create the folder between the test and this call, so EEXIST
            // counts as success when a folder is there now.
            if (SYSmkdir(cut.c_str()) != 0 &&
                !(errno == EEXIST && SYSisDirectory(cut.c_str())))
            {
                std::string arg = "mkdir " + cut;
                UTaddSystemError(arg.c_str());
                break;
            }
        }
        else if (!SYSisDirectory(cut.c_str()))
        {
            UTaddCommonError(UT_ERR_DIR_IS_FILE, cut.c_str());
            break;
        }
        i = sep;
    }
    return UTgetErrorSeverity() < UT_SEVERITY_ERROR ? 1 : 0;
}

int UTlistDirectory(const char *folder, UT_PtrArray *files,
                    UT_PtrArray *folders)
{
    UT_DirHandle *dir = folder ? UTopenDir(folder) : nullptr;
    if (!dir)
        return -1;
    while (UT_DirEntry *e = UTreadDir(dir))
    {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        std::string full = std::string(folder) + "/" + e->d_name;
        SYS_StatInfo info;
        if (SYSstat(full.c_str(), &info) != 0)
            continue;
        // Stays null for entries that are neither folder nor regular file, and for a kind whose
        // array the caller left null; such names are skipped.
        UT_PtrArray *into = nullptr;
        if ((info.mode & SYS_MODE_TYPE) == SYS_MODE_DIR)
            into = folders;
        else if ((info.mode & SYS_MODE_TYPE) == SYS_MODE_REG)
            into = files;
        if (into)
        {
            // The entry belongs to the open directory handle, so the arrays get copies that
            // outlive it; the caller frees them.
            char *copy = strdup(e->d_name);
            if (copy)
                into->append(copy);
        }
    }
    UTcloseDir(dir);
    return 0;
}

std::string UTexpandPath(const char *path, int forwardSlashes)
{
    if (!path)
        return std::string();
    std::string text = path;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\\')
            text[i] = '/';
    text = expandVariables(text);
    for (size_t i = 0; i < text.size(); i++)
    {
        // Expanded values can bring in separators of either kind, so the text is gone through
        // again after the expansion.
        if (forwardSlashes && text[i] == '\\')
            text[i] = '/';
        else if (!forwardSlashes && text[i] == '/')
            text[i] = '\\';
    }
    return text;
}

std::string UTcollapsePath(const char *path, const char *variable)
{
    std::string result = path ? UTgetFullPath(path) : std::string();
    if (result.empty())
        return result;
    // The first variable whose folder holds the path is used.
    if (!collapseWith(result, variable) && !collapseWith(result, "$KT"))
        collapseWith(result, "$KELVO");
    return result;
}

std::string UTshowFileDialog(const char *title, const char *initialFile,
                             const char *pattern, int open, void *owner,
                             int keepVariables)
{
    std::string variable;
    if (initialFile && initialFile[0] == '$')
    {
        // "$KT/a.txt" keeps "$KT" for collapsing the chosen path later; a name without a
        // separator, such as "$KT" alone, keeps nothing.
        size_t sep = strcspn(initialFile, "/\\");
        if (initialFile[sep])
            variable.assign(initialFile, sep);
    }

    // Paths here use "/" throughout; no call needs the "\" form.
    const std::string start = UTexpandPath(initialFile ? initialFile : "", 1);
    // The dialog edits the name in place: a buffer of this call's own.
    char name[512];
    strncpy(name, start.c_str(), sizeof(name) - 1);
    // strncpy writes no NUL when the source fills the space, so a path of 511 characters or more
    // is cut and ended here.
    name[sizeof(name) - 1] = '\0';

    std::string filter;
    if (pattern)
    {
        // The filter is a list of label and pattern pairs, each string ended by a NUL and the list
        // by one more. The lengths of 4 take in the literals' own NULs; "*.txt" serves as both
        // label and pattern of the second pair.
        filter.append("All", 4);
        filter.append("*.*", 4);
        filter.append(pattern, strlen(pattern) + 1);
        filter.append(pattern, strlen(pattern) + 1);
        filter.append(1, '\0');
    }

    for (;;)
    {
        int rc = SYSshowFileDialog(title, name, sizeof(name),
                                   pattern ? filter.data() : nullptr, open,
                                   owner);
        if (rc == SYS_DIALOG_OK)
            break;
        // Only a rejected name leads to another round, which starts with an empty name; any other
        // result, such as cancelling, returns empty text.
        if (rc != SYS_DIALOG_INVALID_NAME)
            return std::string();
        SYSshowMessage(owner, "Invalid Filename", name);
        name[0] = '\0';
    }
    if (!keepVariables)
        return name;
    // Without a kept variable, null is passed and the collapse goes straight on to "$KT" and
    // "$KELVO".
    return UTcollapsePath(name,
                          variable.empty() ? nullptr : variable.c_str());
}
