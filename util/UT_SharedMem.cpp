#include "util/UT_SharedMem.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_Process.h"
#include "sys/SYS_SharedMem.h"
#include "sys/SYS_Time.h"
#include "util/UT_Exit.h"
#include "util/UT_SpinLock.h"

#include <errno.h>
#include <mutex>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// Record fields (little-endian 32-bit words after the name).
enum
{
    REC_NAME = 0,
    REC_KEY = 32,
    REC_HANDLE = 36,
    REC_SIZE = 40,
    REC_ATTACHED = 44, // 1 while the recording process has it mapped
    REC_PID = 48
};

const char *const TABLE_NAME = "KelvoSHMData";

// How long a caller waits for the table's lock before looking at its
// holder, and before giving up.
const int LOCK_CHECK_MS = 500;
const int LOCK_GIVE_UP_MS = 5000;

int32_t
getWord(const unsigned char *rec, int offset)
{
    int32_t v;
    memcpy(&v, rec + offset, 4);
    return v;
}

void
setWord(unsigned char *rec, int offset, int32_t v)
{
    memcpy(rec + offset, &v, 4);
}

unsigned char *
record(unsigned char *table, int i)
{
    return table + i * UT_SHM_RECORD_SIZE;
}

// The number of records in use: those before the first empty handle, never
// running into the lock word.
int
recordCount(const unsigned char *table, int tableSize)
{
    int limit = tableSize / UT_SHM_RECORD_SIZE;
    if (limit > UT_SHM_MAX_RECORDS)
        limit = UT_SHM_MAX_RECORDS;
    int n = 0;
    while (n < limit && getWord(table + n * UT_SHM_RECORD_SIZE, REC_HANDLE))
        n++;
    return n;
}

// Moves the following records one place down, the terminating record
// included.
void
removeRecord(unsigned char *table, int count, int i)
{
    memmove(record(table, i), record(table, i + 1),
            static_cast<size_t>(count - i) * UT_SHM_RECORD_SIZE);
    memset(record(table, count), 0, UT_SHM_RECORD_SIZE);
}

int
findKey(const unsigned char *table, int count, int32_t key)
{
    for (int i = 0; i < count; i++)
        if (getWord(table + i * UT_SHM_RECORD_SIZE, REC_KEY) == key)
            return i;
    return -1;
}

// A segment this process holds.
struct Attachment
{
    int handle;
    int fd;
    int32_t key;
    void *address;
    size_t size;
};

// The table and this process's segments. The mutex keeps the threads of
// this process apart; the table's lock word keeps the processes apart.
struct ShmState
{
    std::mutex mutex;
    int tableFd = -1;
    unsigned char *table = nullptr;
    UT_LockWord *lockWord = nullptr;
    int32_t *lockOwner = nullptr;
    int32_t pid = 0;
    int nextHandle = 1;
    std::vector<Attachment> attachments;
};

ShmState &
state()
{
    // Never destroyed: the process ends through UTexit.
    static ShmState *s = new ShmState;
    return *s;
}

void
exitCleanup(void *)
{
    UTshmDetachAll();
}

// Opens and maps the table on first use. Call with the mutex held.
int
openTable(ShmState &s)
{
    if (s.table)
        return 0;
    char name[64];
    if (SYSshmValidName(TABLE_NAME, name, sizeof(name)) != 0)
        return -1;
    int created = 0;
    int fd = SYSshmOpen(name, 1, 0, UT_SHM_TABLE_SIZE, &created);
    if (fd < 0)
        return -1;
    // A table that another process has just created may not have its size
    // yet; wait a moment for it, never mapping more than it holds.
    int64_t real = SYSshmSize(fd);
    for (int tries = 0; real < UT_SHM_TABLE_SIZE && tries < 100; tries++)
    {
        SYSsleepMs(1);
        real = SYSshmSize(fd);
    }
    if (real < UT_SHM_TABLE_SIZE)
    {
        SYSshmClose(fd);
        errno = EIO;
        return -1;
    }
    void *p = SYSshmMap(fd, UT_SHM_TABLE_SIZE);
    if (!p)
    {
        int e = errno;
        SYSshmClose(fd);
        errno = e;
        return -1;
    }
    s.tableFd = fd;
    s.table = static_cast<unsigned char *>(p);
    s.lockWord = reinterpret_cast<UT_LockWord *>(s.table + UT_SHM_LOCK_OFFSET);
    s.lockOwner = reinterpret_cast<int32_t *>(s.table + UT_SHM_OWNER_OFFSET);
    s.pid = static_cast<int32_t>(SYSgetProcessId());
    // A new segment is all zeros already: an empty table, a free lock.
    UTaddExitCallback(exitCleanup, nullptr);
    return 0;
}

// Takes the table's lock word. A holder that has ended is detected and its
// lock taken over; a live holder that keeps it too long makes the call
// fail with EAGAIN.
int
lockTable(ShmState &s)
{
    struct timeval t0, t;
    SYSgetMonotonicTime(&t0);
    int spins = 0;
    while (!UTtryLockWord(s.lockWord))
    {
        if (++spins < 200)
            continue;
        SYSsleepMs(1);
        SYSgetMonotonicTime(&t);
        long ms = (t.tv_sec - t0.tv_sec) * 1000L +
                  (t.tv_usec - t0.tv_usec) / 1000L;
        if (ms >= LOCK_CHECK_MS)
        {
            int32_t owner = __atomic_load_n(s.lockOwner, __ATOMIC_ACQUIRE);
            // The holder ended while holding the lock: take it over. Of
            // several waiters that notice, only one wins the exchange.
            if (owner > 0 && owner != s.pid && !SYSprocessExists(owner) &&
                __atomic_compare_exchange_n(s.lockOwner, &owner, s.pid, false,
                                            __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE))
            {
                s.lockWord->store(1);
                return 0;
            }
        }
        if (ms >= LOCK_GIVE_UP_MS)
        {
            errno = EAGAIN;
            return -1;
        }
    }
    __atomic_store_n(s.lockOwner, s.pid, __ATOMIC_RELEASE);
    return 0;
}

void
unlockTable(ShmState &s)
{
    __atomic_store_n(s.lockOwner, 0, __ATOMIC_RELEASE);
    UTunlockWord(s.lockWord);
}

Attachment *
findAttachment(ShmState &s, int handle)
{
    for (Attachment &a : s.attachments)
        if (a.handle == handle)
            return &a;
    return nullptr;
}

int
isGoneProcess(int32_t pid, void *data)
{
    ShmState &s = *static_cast<ShmState *>(data);
    if (pid == s.pid)
        return 0;
    return pid <= 0 || !SYSprocessExists(pid);
}

void
unlinkKey(int32_t key, void *)
{
    char name[64];
    UTshmSegmentName(key, name, sizeof(name));
    SYSshmUnlink(name);
}

// Opens the table, takes its lock and prunes it. Call with the mutex held;
// on success the caller must call unlockTable.
int
enterTable(ShmState &s)
{
    if (openTable(s) != 0 || lockTable(s) != 0)
        return -1;
    UTshmPruneTable(s.table, UT_SHM_LOCK_OFFSET, isGoneProcess, unlinkKey,
                    &s);
    return 0;
}

// Removes this process's record of handle; unlinks the segment's name when
// no record of its key is left. Call with the table locked.
void
dropRecord(ShmState &s, int handle)
{
    int count = recordCount(s.table, UT_SHM_LOCK_OFFSET);
    for (int i = 0; i < count; i++)
    {
        unsigned char *rec = record(s.table, i);
        if (getWord(rec, REC_PID) == s.pid &&
            getWord(rec, REC_HANDLE) == handle)
        {
            int32_t key = getWord(rec, REC_KEY);
            removeRecord(s.table, count, i);
            if (findKey(s.table, count - 1, key) < 0)
                unlinkKey(key, nullptr);
            return;
        }
    }
}

void
releaseAttachment(Attachment &a)
{
    if (a.address)
        SYSshmUnmap(a.address, a.size);
    a.address = nullptr;
    if (a.fd >= 0)
        SYSshmClose(a.fd);
    a.fd = -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Table maintenance

int
UTshmPruneTable(unsigned char *table, int tableSize,
                int (*isGone)(int32_t pid, void *data),
                void (*keyGone)(int32_t key, void *data), void *data)
{
    if (!table || tableSize < UT_SHM_RECORD_SIZE)
        return 0;
    int count = recordCount(table, tableSize);
    // A table filled up to its end has no terminating record: end it at the
    // last record that fits.
    int limit = tableSize / UT_SHM_RECORD_SIZE;
    if (limit > UT_SHM_MAX_RECORDS + 1)
        limit = UT_SHM_MAX_RECORDS + 1;
    if (count >= limit)
        count = limit - 1;
    memset(record(table, count), 0, UT_SHM_RECORD_SIZE);

    for (int i = 0; i < count;)
    {
        unsigned char *rec = record(table, i);
        if (!isGone || !isGone(getWord(rec, REC_PID), data))
        {
            i++;
            continue;
        }
        int32_t key = getWord(rec, REC_KEY);
        removeRecord(table, count, i);
        count--;
        if (keyGone && findKey(table, count, key) < 0)
            keyGone(key, data);
    }
    return count;
}

char *
UTshmSegmentName(int key, char *out, int size)
{
    char base[UT_SHM_NAME_SIZE];
    snprintf(base, sizeof(base), "KelvoSHM%ld", static_cast<long>(key));
    if (SYSshmValidName(base, out, static_cast<size_t>(size)) != 0 &&
        size > 0)
        out[0] = '\0';
    return out;
}

void
UTshmDetachAll()
{
    ShmState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.table)
        return;
    int locked = lockTable(s) == 0;
    for (Attachment &a : s.attachments)
    {
        if (locked)
            dropRecord(s, a.handle);
        releaseAttachment(a);
    }
    s.attachments.clear();
    if (locked)
        unlockTable(s);
}

// ---------------------------------------------------------------------------
// The System V style calls

int
UTftok(const char *path, int project)
{
    uint32_t stamp;
    if (SYSfileBirthStamp(path, &stamp) != 0)
        return project;
    return static_cast<int>(stamp + static_cast<uint32_t>(project));
}

int
UTshmget(int key, int size, int flags)
{
    ShmState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (enterTable(s) != 0)
        return -1;

    int result = -1;
    int count = recordCount(s.table, UT_SHM_LOCK_OFFSET);
    int found = findKey(s.table, count, key);
    int create = (flags & UT_IPC_CREAT) != 0;
    char name[64];
    UTshmSegmentName(key, name, sizeof(name));

    if (found >= 0 && create && (flags & UT_IPC_EXCL))
        errno = EEXIST;
    else if (found < 0 && !create)
        errno = ENOENT;
    else if (found < 0 && size < 0)
        errno = EINVAL;
    else if (count >= UT_SHM_MAX_RECORDS)
        errno = ENOSPC;
    else
    {
        int fd;
        if (found < 0)
        {
            // No process uses the key: whatever is left under its name is
            // stale and is replaced by a fresh segment.
            SYSshmUnlink(name);
            fd = SYSshmOpen(name, 1, 1, static_cast<size_t>(size) + 1,
                            nullptr);
        }
        else
            fd = SYSshmOpen(name, 0, 0, 0, nullptr);
        if (fd >= 0)
        {
            // The record keeps the size its creator asked for; a user of
            // an existing segment copies it from the creator's record.
            int32_t recSize =
                found < 0 ? size : getWord(record(s.table, found), REC_SIZE);
            int handle = s.nextHandle++;
            if (s.nextHandle <= 0)
                s.nextHandle = 1;
            unsigned char *rec = record(s.table, count);
            memset(rec, 0, UT_SHM_RECORD_SIZE);
            size_t nameLen = strlen(name + 1);
            if (nameLen > UT_SHM_NAME_SIZE - 1)
                nameLen = UT_SHM_NAME_SIZE - 1;
            memcpy(rec + REC_NAME, name + 1, nameLen);
            setWord(rec, REC_KEY, key);
            setWord(rec, REC_SIZE, recSize);
            setWord(rec, REC_PID, s.pid);
            setWord(rec, REC_HANDLE, handle);
            memset(record(s.table, count + 1), 0, UT_SHM_RECORD_SIZE);
            s.attachments.push_back(Attachment{handle, fd, key, nullptr, 0});
            result = handle;
        }
    }
    unlockTable(s);
    return result;
}

void *
UTshmat(int id, const void *, int)
{
    void *const failed = reinterpret_cast<void *>(-1);
    ShmState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Like every call on the table, attaching first prunes the records of
    // ended processes, also when the id turns out to be unknown.
    if (enterTable(s) != 0)
        return failed;
    void *result = failed;
    Attachment *a = findAttachment(s, id);
    if (!a)
        errno = EINVAL;
    else if (a->address)
        result = a->address;
    else
    {
        int64_t real = SYSshmSize(a->fd);
        void *p = nullptr;
        if (real <= 0 || static_cast<uint64_t>(real) > SIZE_MAX)
            errno = EINVAL;
        else
            p = SYSshmMap(a->fd, static_cast<size_t>(real));
        if (p)
        {
            a->address = p;
            a->size = static_cast<size_t>(real);
            int count = recordCount(s.table, UT_SHM_LOCK_OFFSET);
            for (int i = 0; i < count; i++)
            {
                unsigned char *rec = record(s.table, i);
                if (getWord(rec, REC_PID) == s.pid &&
                    getWord(rec, REC_HANDLE) == id)
                    setWord(rec, REC_ATTACHED, 1);
            }
            result = p;
        }
    }
    int e = errno;
    unlockTable(s);
    errno = e;
    return result;
}

int
UTshmdt(const void *address)
{
    ShmState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The table is pruned first, whatever the address. A table that stays
    // locked does not keep this process from letting its own mapping go.
    const int locked = enterTable(s) == 0;
    int result = -1;
    for (size_t i = 0; address && i < s.attachments.size(); i++)
    {
        Attachment &a = s.attachments[i];
        if (a.address != address)
            continue;
        if (locked)
            dropRecord(s, a.handle);
        releaseAttachment(a);
        s.attachments.erase(s.attachments.begin() +
                            static_cast<std::ptrdiff_t>(i));
        result = 0;
        break;
    }
    if (locked)
        unlockTable(s);
    if (result != 0)
        errno = EINVAL;
    return result;
}

int
UTshmctl(int, int, void *)
{
    return -1;
}

// ---------------------------------------------------------------------------
// UT_SharedMem

UT_SharedMem::UT_SharedMem(const char *path, int size, int project)
    : myProject(project), mySize(size), myKey(-1), myId(-1),
      myAddress(nullptr)
{
    myPath.assign(path ? path : "");
}

UT_SharedMem::UT_SharedMem(int key, int size)
    : myProject(0), mySize(size), myKey(key), myId(-1), myAddress(nullptr)
{
    myPath.assign("");
}

UT_SharedMem::UT_SharedMem(int size)
    : myProject(0), mySize(size), myKey(-1), myId(-1), myAddress(nullptr)
{
}

UT_SharedMem::~UT_SharedMem()
{
    if (myAddress)
        UT_SharedMem::detach();
    else
        errno = EINVAL;
    if (mySize > 0)
    {
        UT_SharedMem::detach();
        if (myId != -1 && UTshmctl(myId, UT_IPC_RMID, nullptr) >= 0)
            myId = -1;
    }
}

int
UT_SharedMem::detach()
{
    if (!myAddress)
    {
        errno = EINVAL;
        return 0;
    }
    UTshmdt(myAddress);
    myAddress = nullptr;
    return 1;
}

int
UT_SharedMem::destroy()
{
    detach();
    if (myId == -1)
    {
        errno = EINVAL;
        return 0;
    }
    if (UTshmctl(myId, UT_IPC_RMID, nullptr) < 0)
        return 0;
    myId = -1;
    return 1;
}

void *
UT_SharedMem::getAddress(int allowExisting)
{
    if (myAddress)
        return myAddress;
    if (myKey == -1)
    {
        const char *path = myPath.buffer();
        if (path && *path)
        {
            myKey = UTftok(path, myProject);
            if (myKey == -1)
                return nullptr;
        }
        else
            myKey = 0;
    }
    int flags = 0777;
    if (mySize > 0)
        flags |= UT_IPC_CREAT;
    if (!allowExisting)
        flags |= UT_IPC_EXCL;
    myId = UTshmget(myKey, mySize, flags);
    void *p = myId == -1 ? reinterpret_cast<void *>(-1)
                         : UTshmat(myId, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1))
    {
        if (mySize >= 0)
        {
            int e = errno;
            destroy();
            errno = e;
        }
        return nullptr;
    }
    myAddress = p;
    return myAddress;
}

int
UT_SharedMem::setKey(const char *path, int project)
{
    if (myAddress)
        return 0;
    myPath.assign(path ? path : "");
    myProject = project;
    myKey = -1;
    return 1;
}

int
UT_SharedMem::setKey(int key)
{
    if (myAddress)
        return 0;
    myPath.assign("");
    myProject = 0;
    myKey = key;
    return 1;
}

int
UT_SharedMem::setSize(int size)
{
    if (myAddress)
        return 0;
    mySize = size;
    return 1;
}

int64_t
UT_SharedMem::getMappedSize() const
{
    if (!myAddress)
        return 0;
    ShmState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    for (const Attachment &a : s.attachments)
        if (a.address == myAddress)
            return static_cast<int64_t>(a.size);
    return 0;
}
