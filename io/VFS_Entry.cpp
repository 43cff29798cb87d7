/*
 * Keeps an archive member's strings and bytes as malloc'ed blocks the entry owns, replaced through
 * the setters and released together by the destructor.
 */
#include "io/VFS_Entry.h"

#include <cstdlib>
#include <cstring>

static char *
vfsDupText(const char *s)
{
    if (!s)
        return 0;
    size_t n = strlen(s) + 1;
    char *copy = (char *)malloc(n);
    if (copy)
        memcpy(copy, s, n);
    return copy;
}

VFS_Entry::VFS_Entry()
    : myName(0), myType(1), myCompress(0), myLength(-1), myOffset(0),
      myStoredEnd(0), myData(0), myOpenCount(0), myAlias(0), mySizeHint(0),
      myArchiveFile(0)
{
}

VFS_Entry::~VFS_Entry()
{
    free(myName);
    free(myData);
    free(myAlias);
    free(myArchiveFile);
}

void
VFS_Entry::setName(const char *name)
{
    // Copied before the old name is freed, so passing the entry's own name back works.
    char *copy = vfsDupText(name);
    free(myName);
    myName = copy;
}

void
VFS_Entry::adoptData(char *data)
{
    // Handing back the block already held keeps it instead of freeing it.
    if (data != myData)
        free(myData);
    myData = data;
}

void
VFS_Entry::freeData()
{
    free(myData);
    myData = 0;
}

void
VFS_Entry::setAlias(const char *alias)
{
    char *copy = vfsDupText(alias);
    free(myAlias);
    myAlias = copy;
}

void
VFS_Entry::setArchiveFile(const char *path)
{
    char *copy = vfsDupText(path);
    free(myArchiveFile);
    myArchiveFile = copy;
}
