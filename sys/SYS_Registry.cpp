/*
 * Keeps named values on disk, with a folder for each key and a file for each value. The public
 * calls first turn their key and name into a path with keyFolder or valueFile, which fail without
 * touching the disk. Writing makes the folders, fills a temporary file and renames it over the
 * value; reading parses the type line and copies the rest; listing decodes file names back into
 * value names. No value is cached between calls, so changes made by other processes are seen at
 * the next call.
 */
#include "sys/SYS_Registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Longest key or value name accepted, and largest value stored.
const size_t theMaxName = 255;
// 1048576 bytes: SYSregSetValue refuses more, and SYSregGetValue stops counting just past it.
const size_t theMaxData = 1 << 20;

bool
isPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' ||
           c == '.';
}

// A name as a file name: bytes other than letters, digits and "_-+." become
// "%XX", and so does a leading ".", so that no name can be "." or "..",
// hide as a dot file, or hold a "/". The empty name is "@".
std::string
encodeName(const std::string &name)
{
    // No other name can give this file name, since a real "@" is encoded as "%40".
    if (name.empty())
        return "@";
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); i++)
    {
        // Unsigned, so that a byte above 127 gives table indexes from 0 to 15 below and not
        // negative ones.
        unsigned char c = (unsigned char)name[i];
        if (isPlain((char)c) && !(i == 0 && c == '.'))
            out += (char)c;
        else
        {
            // A space (0x20) becomes "%20", and ".x" becomes "%2Ex".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int
hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes encodeName. False for a broken escape or a byte encodeName would have escaped, which lets
// the listing pass over files that are not values.
bool
decodeName(const char *file, std::string &name)
{
    name.clear();
    if (strcmp(file, "@") == 0)
        return true;
    for (const char *p = file; *p; p++)
    {
        if (*p == '%')
        {
            int hi = hexValue(p[1]);
            // The second digit is read only when the first is valid, so a name ending in "%" is
            // not read past its terminator.
            int lo = hi < 0 ? -1 : hexValue(p[2]);
            if (lo < 0)
                return false;
            name += (char)(hi * 16 + lo);
            p += 2;
        }
        else if (isPlain(*p))
            name += *p;
        else
            return false;
    }
    return true;
}

bool
baseFolder(std::string &out)
{
    const char *xdg = getenv("XDG_CONFIG_HOME");
    // A relative or empty setting is passed over for HOME, so the store does not depend on the
    // current folder.
    if (xdg && xdg[0] == '/')
        out = xdg;
    else
    {
        const char *home = getenv("HOME");
        if (!home || home[0] != '/')
            return false;
        out = home;
        out += "/.config";
    }
    out += "/kelvo/registry";
    return true;
}

bool
keyFolder(const char *key, std::string &out)
{
    if (!key || !baseFolder(out))
        return false;
    std::string comp;
    int ncomp = 0;
    for (const char *p = key;; p++)
    {
        // The end of the string counts as a separator too, so the last component is flushed before
        // the loop ends. Empty components vanish: "\a//b/" gives "/a/b" under the base folder.
        if (*p == '\\' || *p == '/' || *p == '\0')
        {
            if (!comp.empty())
            {
                if (comp.size() > theMaxName)
                    return false;
                out += '/';
                out += encodeName(comp);
                ncomp++;
                comp.clear();
            }
            if (!*p)
                break;
        }
        else
            comp += *p;
    }
    // A key made only of separators is refused, so the store's base folder is never itself handled
    // as a key.
    return ncomp > 0;
}

bool
valueFile(const char *key, const char *name, std::string &out)
{
    if (!name || strlen(name) > theMaxName || !keyFolder(key, out))
        return false;
    out += '/';
    out += encodeName(name);
    return true;
}

bool
makeFolders(const std::string &path)
{
    std::string cut;
    // Makes each parent before its child: "/a/b" is cut to "/a", then "/a/b". Starting at 1 skips
    // the empty path before the leading slash.
    for (size_t i = 1; i <= path.size(); i++)
    {
        if (i == path.size() || path[i] == '/')
        {
            cut = path.substr(0, i);
            struct stat sb;
            if (stat(cut.c_str(), &sb) == 0)
            {
                if (!S_ISDIR(sb.st_mode))
                    return false;
            }
            else if (mkdir(cut.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

bool
writeAll(int fd, const char *data, size_t len)
{
    while (len > 0)
    {
        ssize_t n = write(fd, data, len);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        len -= (size_t)n;
    }
    return true;
}

// The type of a type line written as a name: "sz" text, "binary" binary
// data, in any letter case; -1 for anything else.
int
typeOfName(const char *line)
{
    if (strcasecmp(line, "sz") == 0)
        return SYS_REG_SZ;
    if (strcasecmp(line, "binary") == 0)
        return SYS_REG_BINARY;
    return -1;
}

} // namespace

int SYSregKeyPath(const char *key, char *buf, size_t size)
{
    std::string path;
    if (!buf || !keyFolder(key, path) || path.size() + 1 > size)
        return -1;
    memcpy(buf, path.c_str(), path.size() + 1);
    return 0;
}

int SYSregListValues(const char *key, char **names, int capacity)
{
    std::string folder;
    if (!keyFolder(key, folder))
        return -1;
    DIR *d = opendir(folder.c_str());
    if (!d)
        return -1;
    std::vector<std::string> found;
    struct dirent *e;
    while ((e = readdir(d)) != nullptr)
    {
        // Skipping these loses no stored value, because encodeName escapes a leading ".".
        if (e->d_name[0] == '.')
            continue; // ".", ".." and temporary files
        std::string file = folder + "/" + e->d_name;
        struct stat sb;
        if (stat(file.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
            continue; // sub-keys
        std::string name;
        // A name holding a zero byte (from "%00") is left out, since a C string would cut it
        // short.
        if (decodeName(e->d_name, name) && name.size() == strlen(name.c_str()))
            found.push_back(name);
    }
    closedir(d);
    // Sorted after decoding and before the cut to capacity, so the caller gets the first names in
    // byte order whatever order the folder lists them in.
    std::sort(found.begin(), found.end());
    int n = 0;
    for (size_t i = 0; i < found.size() && n < capacity; i++)
    {
        char *copy = strdup(found[i].c_str());
        if (!copy)
            break;
        names[n++] = copy;
    }
    return n;
}

int SYSregGetValue(const char *key, const char *name, int *type, char *buf,
                   size_t size)
{
    std::string file;
    if (!valueFile(key, name, file))
        return -1;
    FILE *fp = fopen(file.c_str(), "rb");
    if (!fp)
        return -1;
    // First line: the type as a decimal number, or its name.
    char line[16];
    size_t ll = 0;
    int c;
    while ((c = fgetc(fp)) != EOF && c != '\n' && ll < sizeof(line) - 1)
        line[ll++] = (char)c;
    line[ll] = '\0';
    // c is a new line only when the whole type line fitted; a line cut by the end of the file or
    // by the buffer is rejected below.
    const int named = c == '\n' ? typeOfName(line) : -1;
    if (c != '\n' || ll == 0 ||
        (named < 0 && (strspn(line, "0123456789") != ll || ll > 9)))
    {
        fclose(fp);
        return -1;
    }
    if (type)
        *type = named >= 0 ? named : atoi(line);
    size_t total = 0;
    // One byte is kept for the terminator. With size 4, a value of 10 bytes stores 3 and returns
    // 10; a null buf just gets the length.
    size_t room = (buf && size > 0) ? size - 1 : 0;
    while ((c = fgetc(fp)) != EOF)
    {
        if (total < room)
            buf[total] = (char)c;
        total++;
        if (total > theMaxData)
            break;
    }
    // The end of the loop may mean a read error instead of the end of the file, and this must be
    // asked before the stream is closed.
    bool bad = ferror(fp) != 0;
    fclose(fp);
    if (bad)
        return -1;
    if (buf && size > 0)
        buf[total < room ? total : room] = '\0';
    return (int)total;
}

int SYSregSetValue(const char *key, const char *name, int type,
                   const char *data, size_t len)
{
    std::string folder, file;
    // Arguments are checked before a folder is made, so a refused call leaves nothing behind. Null
    // data is accepted for an empty value.
    if (!keyFolder(key, folder) || !valueFile(key, name, file) ||
        len > theMaxData || (!data && len) || type < 0)
        return -1;
    if (!makeFolders(folder))
        return -1;

    static unsigned counter = 0;
    std::string tmp;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; tries++)
    {
        char suffix[64];
        snprintf(suffix, sizeof(suffix), "/.tmp.%ld.%u", (long)getpid(),
                 counter++);
        // The temporary file sits in the key's own folder because rename cannot cross file
        // systems.
        tmp = folder + suffix;
        // O_EXCL refuses a name already there, such as a leftover from an earlier process with the
        // same id; the loop then tries the next counter value.
        fd = open(tmp.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        return -1;
    char head[16];
    int hl = snprintf(head, sizeof(head), "%d\n", type);
    bool ok = writeAll(fd, head, (size_t)hl) && writeAll(fd, data, len);
    // The data is flushed before the rename, so the value's name is not moved to unwritten
    // content. fsync and close stand left of && so that they run even after a failed write.
    ok = (fsync(fd) == 0) && ok;
    ok = (close(fd) == 0) && ok;
    // The rename replaces an old value in one step: a reader opens either the old file or the
    // complete new one.
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0)
    {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

int SYSregDeleteValue(const char *key, const char *name)
{
    std::string file;
    if (!valueFile(key, name, file))
        return -1;
    // unlink does not remove folders, so a sub-key of the same name stays.
    return unlink(file.c_str()) == 0 ? 0 : -1;
}

int SYSregDeleteKey(const char *key)
{
    std::string folder;
    if (!keyFolder(key, folder))
        return -1;
    DIR *d = opendir(folder.c_str());
    if (!d)
        return -1;
    // Paths are gathered first and removed after the listing is closed, as removing entries while
    // reading a folder can disturb the listing.
    std::vector<std::string> files;
    struct dirent *e;
    while ((e = readdir(d)) != nullptr)
    {
        // Other dot files are not skipped, so leftover temporary files go too and do not keep the
        // folder from being removed.
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        std::string file = folder + "/" + e->d_name;
        struct stat sb;
        // lstat looks at a link itself, so a link to a folder is unlinked and its target left
        // alone.
        if (lstat(file.c_str(), &sb) == 0 && !S_ISDIR(sb.st_mode))
            files.push_back(file);
    }
    closedir(d);
    for (size_t i = 0; i < files.size(); i++)
        unlink(files[i].c_str());
    // The folder stays when it still holds sub-keys.
    rmdir(folder.c_str());
    return 0;
}
