/*
 * Keeps a growing, null-terminated array of owned extension strings and compares names against it
 * without regard to letter case. Extensions are stored without their leading dot, and add and
 * contains both strip one, so ".pic" and "pic" are the same entry. The process-wide lists are
 * built from static name tables on first request, and every caller gets the same object, so an
 * extension added by one caller is seen by the others.
 */
#include "util/UT_ExtensionList.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

UT_ExtensionList::UT_ExtensionList()
    : myEntries(static_cast<char **>(calloc(1, sizeof(char *)))), myCount(0)
{
}

UT_ExtensionList::~UT_ExtensionList()
{
    for (int i = 0; i < myCount; i++)
        free(myEntries[i]);
    free(myEntries);
}

// A null, a duplicate or a failed allocation leaves the list as it was, and the caller sees an
// unchanged count.
int UT_ExtensionList::add(const char *extension)
{
    if (!extension)
        return myCount;
    if (*extension == '.')
        extension++;
    if (contains(extension))
        return myCount;
    char *copy = strdup(extension);
    if (!copy)
        return myCount;
    // Two slots beyond the count: one for the new entry, one for the closing null. With 3 entries
    // held, 5 pointers are allocated.
    char **grown = static_cast<char **>(
        realloc(myEntries, sizeof(char *) * size_t(myCount + 2)));
    // A failed realloc leaves the old block valid, so myEntries is replaced only after success.
    if (!grown) {
        free(copy);
        return myCount;
    }
    myEntries = grown;
    myEntries[myCount++] = copy;
    myEntries[myCount] = nullptr;
    return myCount;
}

int UT_ExtensionList::contains(const char *extension) const
{
    if (!extension)
        return 0;
    if (*extension == '.')
        extension++;
    for (int i = 0; i < myCount; i++)
        if (strcasecmp(myEntries[i], extension) == 0)
            return 1;
    return 0;
}

int UT_ExtensionList::matchesFileName(const char *path) const
{
    if (!path)
        return 0;
    // Only the last path component is searched, so a dot in a folder name such as "v1.pic/readme"
    // cannot match.
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    // Trying every tail lets an extension contain dots itself: for "shot.0001.pic" the tails are
    // "0001.pic" and then "pic".
    for (const char *dot = strchr(name, '.'); dot; dot = strchr(dot + 1, '.'))
        for (int i = 0; i < myCount; i++)
            if (strcasecmp(myEntries[i], dot + 1) == 0)
                return 1;
    return 0;
}

namespace {

UT_ExtensionList *makeList(const char *const *extensions)
{
    UT_ExtensionList *list = new UT_ExtensionList;
    for (; *extensions; extensions++)
        list->add(*extensions);
    return list;
}

} // namespace

// The lists live until the process ends, like every process-wide object of
// the library.
UT_ExtensionList *UTgetImageExtensions()
{
    static const char *const names[] = {"pic", "tif",  "tiff", "bmp",
                                        "jpeg", "jpg", nullptr};
    // A local static is initialised once, even when several threads make the first call together.
    static UT_ExtensionList *list = makeList(names);
    return list;
}

UT_ExtensionList *UTgetRampExtensions()
{
    static const char *const names[] = {"ramp", "bramp", nullptr};
    static UT_ExtensionList *list = makeList(names);
    return list;
}

UT_ExtensionList *UTgetGeometryExtensions()
{
    static const char *const names[] = {"kvg", "geo", "bgeo", nullptr};
    static UT_ExtensionList *list = makeList(names);
    return list;
}

UT_ExtensionList *UTgetCaptureExtensions()
{
    static const char *const names[] = {"ocapt", nullptr};
    static UT_ExtensionList *list = makeList(names);
    return list;
}

UT_ExtensionList *UTgetClipExtensions()
{
    static const char *const names[] = {"clip", "bclip", "chan", nullptr};
    static UT_ExtensionList *list = makeList(names);
    return list;
}

namespace {
// The two tables run in parallel and must keep the same order and length; index 2 is the end mark,
// null and 0.
const char *const theAudioExtensions[] = {".aiff", ".wav", nullptr};
const int theAudioFormats[] = {2, 4, 0};
} // namespace

const char *UTgetAudioExtension(int i)
{
    return i >= 0 && i < 3 ? theAudioExtensions[i] : nullptr;
}

int UTgetAudioFormat(int i)
{
    return i >= 0 && i < 3 ? theAudioFormats[i] : 0;
}
