/*
 * Opens or creates a named shared memory block through the SYSshm calls and maps it. Size,
 * descriptor and address are set together only after every step succeeds, and close resets them
 * together. A remembered name marks this object as the creator.
 */
#include "input/UT_NamedSharedBlock.h"

#include "sys/SYS_SharedMem.h"

#include <cstring>

UT_NamedSharedBlock::UT_NamedSharedBlock()
    : mySize(0), myHandle(-1), myData(0)
{
    myCreatedName[0] = '\0';
}

UT_NamedSharedBlock::UT_NamedSharedBlock(int size, const char *name)
    : mySize(0), myHandle(-1), myData(0)
{
    // Must precede open, which starts with close: an uninitialised name there could be unlinked.
    myCreatedName[0] = '\0';
    open(size, name);
}

UT_NamedSharedBlock::~UT_NamedSharedBlock() {}

int
UT_NamedSharedBlock::open(int size, const char *name, int mayCreate)
{
    close();
    if (size < 1 || !name)
        return 0;
    char shmName[256];
    if (SYSshmValidName(name, shmName, sizeof(shmName)) != 0)
        return 0;
    int created = 0;
    int fd = SYSshmOpen(shmName, mayCreate ? 1 : 0, 0, size_t(size), &created);
    if (fd < 0)
        return 0;
    // The block may have been made by another process: its real size comes
    // from the system, and a block smaller than asked for is refused rather
    // than letting the users reach past its end.
    int64_t real = SYSshmSize(fd);
    if (real < int64_t(size)) {
        SYSshmClose(fd);
        return 0;
    }
    void *p = SYSshmMap(fd, size_t(size));
    if (!p) {
        SYSshmClose(fd);
        // Removes the name only if this call made it; another process may be using an existing
        // one.
        if (created)
            SYSshmUnlink(shmName);
        return 0;
    }
    if (created)
        std::memcpy(myCreatedName, shmName, sizeof(myCreatedName));
    mySize = size;
    myHandle = fd;
    myData = p;
    return 1;
}

int
UT_NamedSharedBlock::close()
{
    // Unmapping needs the old size, so the fields are reset last. That reset makes a second close
    // harmless.
    if (myData)
        SYSshmUnmap(myData, size_t(mySize));
    if (myHandle >= 0)
        SYSshmClose(myHandle);
    if (myCreatedName[0])
        SYSshmUnlink(myCreatedName);
    myCreatedName[0] = '\0';
    myData = 0;
    myHandle = -1;
    mySize = 0;
    return 1;
}

int
KelvoPluginBlock::readText(const char *field, int fieldSize, char *out,
                           int size)
{
    if (!out || size < 1)
        return 0;
    int n = 0;
    // Stops at the terminator, the field's end or one short of out's size: eight characters into
    // an 8-byte buffer yield seven. A null field gives an empty text.
    while (field && n < fieldSize && n < size - 1 && field[n])
        ++n;
    if (n)
        std::memcpy(out, field, size_t(n));
    out[n] = '\0';
    return n;
}

