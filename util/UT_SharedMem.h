// Keyed blocks of memory shared between the processes of the machine.
//
// The interface is that of System V shared memory (a key made from a path
// and a project number; get, attach, detach, control), built on named
// segments of the system. A table segment, "KelvoSHMData", records for
// every segment a process uses its key, a handle valid in that process,
// and the process id; each segment is named "KelvoSHM" plus its key. A
// segment lives while some process holds a record for it: the last record
// to go (a detach, a record of a process that has ended, or the clean-up
// at exit) removes the segment's name. Sizes always come from the system,
// never from the table.
#pragma once

#include "util/UT_String.h"

#include <stdint.h>

// Flags of UTshmget; the low nine bits are permissions and are ignored
// (segments are always private to the user).
enum
{
    UT_IPC_CREAT = 0x200,
    UT_IPC_EXCL = 0x400
};

// Command of UTshmctl that asks for a segment's removal.
enum { UT_IPC_RMID = 10 };

// Layout of the table segment.
enum
{
    UT_SHM_TABLE_SIZE = 65535,
    UT_SHM_RECORD_SIZE = 52,
    UT_SHM_NAME_SIZE = 32,
    UT_SHM_LOCK_OFFSET = 65524,  // the table's lock word
    UT_SHM_OWNER_OFFSET = 65528, // process id of the lock's holder
    // Records fit below the lock word, one of them the terminating record.
    UT_SHM_MAX_RECORDS = UT_SHM_LOCK_OFFSET / UT_SHM_RECORD_SIZE - 1
};

class UT_SharedMem
{
public:
    // Keyed by ftok(path, project).
    UT_SharedMem(const char *path, int size, int project);
    // Keyed by key, with an empty path and project 0.
    UT_SharedMem(int key, int size);
    // No key yet (it is 0 unless set).
    explicit UT_SharedMem(int size);

    // Detaches; with a positive size also asks for the segment's removal.
    virtual ~UT_SharedMem();

    UT_SharedMem(const UT_SharedMem &) = delete;
    UT_SharedMem &operator=(const UT_SharedMem &) = delete;

    // 1 when the segment was detached, 0 (errno EINVAL) when it was not
    // attached.
    virtual int detach();

    // Detaches, then asks for removal: 0 (errno EINVAL) without a segment
    // id; the removal is always refused (the segment lives while some
    // process uses it), so 0 with the id kept.
    virtual int destroy();

    // Attaches on the first call and returns the address, or null. A
    // positive size creates the segment when missing (size + 1 bytes); 0 or
    // a negative size attaches to an existing one only. allowExisting 0
    // fails when the segment exists already.
    virtual void *getAddress(int allowExisting);

    // 0 while attached; else keys by (a copy of) path and project, 1.
    int setKey(const char *path, int project);
    // 0 while attached; else keys by key (empty path, project 0), 1.
    int setKey(int key);
    // 0 while attached; else 1.
    int setSize(int size);

    int getSize() const { return mySize; }
    int getKey() const { return myKey; }
    int getId() const { return myId; }
    int getProject() const { return myProject; }
    const char *getPath() const { return myPath.buffer(); }
    int isAttached() const { return myAddress != nullptr; }

    // Real size in bytes of the attached segment (0 when not attached).
    int64_t getMappedSize() const;

private:
    UT_String myPath;
    int myProject;
    int mySize;
    int myKey;
    int myId;
    void *myAddress;
};

// The key of (path, project): a stable 32-bit stamp of the file or folder
// plus project; project alone when the path is not found.
int UTftok(const char *path, int project);

// The id of the segment key in this process, or -1 (errno set: EEXIST when
// UT_IPC_CREAT | UT_IPC_EXCL find it; ENOENT when it is missing and
// UT_IPC_CREAT is not given; ENOSPC when the table is full; EAGAIN when the
// table stays locked).
int UTshmget(int key, int size, int flags);

// Maps the segment id of this process and returns its address, or
// (void *)-1. The hint and flags are ignored.
void *UTshmat(int id, const void *hint, int flags);

// Unmaps the segment at address, releases its id and its record. 0, or -1
// when this process has no segment there.
int UTshmdt(const void *address);

// Always -1: segments are never removed on request.
int UTshmctl(int id, int command, void *buffer);

// The segment name of a key ("/KelvoSHM" and the key) written into out;
// returns out.
char *UTshmSegmentName(int key, char *out, int size);

// Detaches every segment this process holds. Registered as an exit
// callback when the table is first opened.
void UTshmDetachAll();

// Removes from a table image (tableSize bytes) the records for which
// isGone(pid, data) is non-zero, and repairs an image whose records run
// into the lock word by ending the table early. keyGone(key, data) is
// called for every key whose last record went. Returns the number of
// records left.
int UTshmPruneTable(unsigned char *table, int tableSize,
                    int (*isGone)(int32_t pid, void *data),
                    void (*keyGone)(int32_t key, void *data), void *data);
