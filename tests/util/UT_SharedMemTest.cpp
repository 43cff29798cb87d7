#include "util/UT_SharedMem.h"

#include "tests/support/KvTestSupport.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_SharedMem.h"
#include "util/UT_Exit.h"
#include "util/UT_Process.h"
#include "util/UT_SpinLock.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Keys private to this run, so that parallel runs cannot meet.
int
privateKey(int n)
{
    return static_cast<int>(0x30000000 + ((SYSgetProcessId() & 0xffff) << 8) +
                            n);
}

bool
segmentExists(int key)
{
    char name[64];
    UTshmSegmentName(key, name, sizeof(name));
    int fd = SYSshmOpen(name, 0, 0, 0, nullptr);
    if (fd < 0)
        return false;
    SYSshmClose(fd);
    return true;
}

// A view of the machine's segment table, for looking at records.
struct TableView
{
    unsigned char *table = nullptr;
    int fd = -1;
    TableView()
    {
        fd = SYSshmOpen("/KelvoSHMData", 0, 0, 0, nullptr);
        if (fd >= 0)
            table = static_cast<unsigned char *>(
                SYSshmMap(fd, UT_SHM_TABLE_SIZE));
    }
    ~TableView()
    {
        if (table)
            SYSshmUnmap(table, UT_SHM_TABLE_SIZE);
        if (fd >= 0)
            SYSshmClose(fd);
    }
    int32_t word(int rec, int offset) const
    {
        int32_t v;
        memcpy(&v, table + rec * UT_SHM_RECORD_SIZE + offset, 4);
        return v;
    }
    UT_LockWord *lockWord() const
    {
        return reinterpret_cast<UT_LockWord *>(table + UT_SHM_LOCK_OFFSET);
    }
    int32_t *lockOwner() const
    {
        return reinterpret_cast<int32_t *>(table + UT_SHM_OWNER_OFFSET);
    }
    // Records held by pid for key.
    int count(long pid, int key) const
    {
        int n = 0;
        for (int i = 0; i < UT_SHM_MAX_RECORDS && word(i, 36); i++)
            if (word(i, 48) == pid && word(i, 32) == key)
                n++;
        return n;
    }
};

std::string
selfProgram()
{
    char path[4096];
    if (SYSgetProgramPath(path, sizeof(path)) < 0)
        return std::string();
    return path;
}

// Runs this test program as a second process doing one of the child
// steps below.
int
runChild(const std::string &step, int key)
{
    std::string cmd = "KV_SHM_CHILD=" + step + ":" + std::to_string(key) +
                      ":" + std::to_string(SYSgetProcessId()) + " '" + selfProgram() +
                      "' --gtest_filter=SharedMemChildTest.Step >/dev/null 2>&1";
    return kvtest::runCommand(cmd);
}

// The child's side (skipped unless run by runChild).
TEST(SharedMemChildTest, Step)
{
    const char *what = getenv("KV_SHM_CHILD");
    if (!what)
        GTEST_SKIP();
    std::string s(what);
    size_t colon = s.find(':');
    ASSERT_NE(colon, std::string::npos);
    std::string step = s.substr(0, colon);
    int key = atoi(s.c_str() + colon + 1);
    long parent = atol(s.c_str() + s.rfind(':') + 1);
    if (step == "exit")
    {
        // Creates a segment of its own and ends through UTexit while
        // holding it.
        UT_SharedMem *own = new UT_SharedMem(key, 50);
        ASSERT_NE(own->getAddress(1), nullptr);
        UTexit(0);
    }
    UT_SharedMem mem(key, 0);
    char *p = static_cast<char *>(mem.getAddress(1));
    ASSERT_NE(p, nullptr);
    strcpy(p, "written by the child");
    if (step == "write")
        mem.detach();
    else if (step == "leave")
    {
        // Ends holding the segment, its record left behind. Other programs
        // may use the machine's table meanwhile, and any of their calls
        // would prune the record; so the table's lock is first taken on
        // behalf of the parent (a live holder), which looks at the record
        // and then lets the lock go.
        TableView view;
        ASSERT_NE(view.table, nullptr);
        int tries = 0;
        while (!UTtryLockWord(view.lockWord()) && ++tries < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LT(tries, 5000);
        __atomic_store_n(view.lockOwner(), static_cast<int32_t>(parent),
                         __ATOMIC_RELEASE);
        exit(0);
    }
}

TEST(UT_SharedMemTest, TwoProcessesWithTheSameKeySeeEachOthersWrites)
{
    int key = privateKey(1);
    UT_SharedMem mem(key, 64);
    char *p = static_cast<char *>(mem.getAddress(1));
    ASSERT_NE(p, nullptr);
    strcpy(p, "parent");
    ASSERT_EQ(runChild("write", key), 0);
    EXPECT_STREQ(p, "written by the child");
    // The child's detach left the segment alive: the parent still holds it.
    EXPECT_TRUE(segmentExists(key));
    TableView view;
    ASSERT_NE(view.table, nullptr);
    EXPECT_EQ(view.count(SYSgetProcessId(), key), 1);
    mem.detach();
    // The last user has gone: so has the segment.
    EXPECT_FALSE(segmentExists(key));
    EXPECT_EQ(view.count(SYSgetProcessId(), key), 0);
}

TEST(UT_SharedMemTest, RecordsOfEndedProcessesArePrunedByTheNextCall)
{
    int key = privateKey(2);
    UT_SharedMem mem(key, 32);
    ASSERT_NE(mem.getAddress(1), nullptr);
    TableView view;
    ASSERT_NE(view.table, nullptr);
    int status = runChild("leave", key);
    // The child left the table locked in this process's name.
    ASSERT_EQ(__atomic_load_n(view.lockOwner(), __ATOMIC_ACQUIRE),
              static_cast<int32_t>(SYSgetProcessId()));
    int others = 0;
    for (int i = 0; i < UT_SHM_MAX_RECORDS && view.word(i, 36); i++)
        if (view.word(i, 32) == key && view.word(i, 48) != SYSgetProcessId())
            others++;
    __atomic_store_n(view.lockOwner(), 0, __ATOMIC_RELEASE);
    UTunlockWord(view.lockWord());
    ASSERT_EQ(status, 0);
    EXPECT_EQ(others, 1); // the child's record is still there
    // Any call prunes it.
    UT_SharedMem other(privateKey(3), 16);
    ASSERT_NE(other.getAddress(1), nullptr);
    others = 0;
    for (int i = 0; i < UT_SHM_MAX_RECORDS && view.word(i, 36); i++)
        if (view.word(i, 32) == key && view.word(i, 48) != SYSgetProcessId())
            others++;
    EXPECT_EQ(others, 0);
    EXPECT_STREQ(static_cast<char *>(mem.getAddress(1)),
                 "written by the child");
}

TEST(UT_SharedMemTest, SegmentsHeldAtExitAreReleased)
{
    int key = privateKey(9);
    ASSERT_EQ(runChild("exit", key), 0);
    EXPECT_FALSE(segmentExists(key));
    UT_SharedMem probe(key, 0);
    EXPECT_EQ(probe.getAddress(1), nullptr); // no record of it either
}

TEST(UT_SharedMemTest, ThreadsCreatingAndDroppingSegmentsKeepTheTableSound)
{
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; i++)
            {
                int key = privateKey(100 + t);
                UT_SharedMem a(key, 16);
                UT_SharedMem b(key, 0);
                int *pa = static_cast<int *>(a.getAddress(1));
                int *pb = static_cast<int *>(b.getAddress(1));
                if (!pa || !pb)
                {
                    failures++;
                    continue;
                }
                *pa = i;
                if (*pb != i)
                    failures++;
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    TableView view;
    ASSERT_NE(view.table, nullptr);
    for (int t = 0; t < 4; t++)
    {
        EXPECT_EQ(view.count(SYSgetProcessId(), privateKey(100 + t)), 0);
        EXPECT_FALSE(segmentExists(privateKey(100 + t)));
    }
}

TEST(UT_SharedMemTest, SameObjectKeysMeetInOneProcessAndPathsGiveStableKeys)
{
    kvtest::ScratchDir dir;
    int key1 = UTftok(dir.path().c_str(), 5);
    int key2 = UTftok(dir.path().c_str(), 5);
    EXPECT_EQ(key1, key2);
    EXPECT_EQ(UTftok(dir.path().c_str(), 6), key1 + 1);
    // New entries in the folder do not change its key.
    kvtest::writeFile(dir.file("x"), "x");
    EXPECT_EQ(UTftok(dir.path().c_str(), 5), key1);
    EXPECT_EQ(UTftok((dir.path() + "/missing").c_str(), 9), 9);

    UT_SharedMem a(dir.path().c_str(), 100, 5);
    UT_SharedMem b(dir.path().c_str(), 0, 5);
    char *pa = static_cast<char *>(a.getAddress(1));
    char *pb = static_cast<char *>(b.getAddress(1));
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(a.getKey(), key1);
    strcpy(pa, "shared");
    EXPECT_STREQ(pb, "shared");
    // Sizes come from the segment: the creator's size plus one byte.
    EXPECT_EQ(a.getMappedSize(), 101);
    EXPECT_EQ(b.getMappedSize(), 101);
}

TEST(UT_SharedMemTest, CreateExclusiveAndAttachOnlyFailWithTheirErrors)
{
    int key = privateKey(4);
    errno = 0;
    EXPECT_EQ(UTshmget(key, 0, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    UT_SharedMem none(key, 0);
    EXPECT_EQ(none.getAddress(1), nullptr);

    UT_SharedMem mem(key, 10);
    ASSERT_NE(mem.getAddress(0), nullptr);
    errno = 0;
    EXPECT_EQ(UTshmget(key, 10, UT_IPC_CREAT | UT_IPC_EXCL | 0777), -1);
    EXPECT_EQ(errno, EEXIST);
    UT_SharedMem second(key, 10);
    EXPECT_EQ(second.getAddress(0), nullptr);
    EXPECT_NE(second.getAddress(1), nullptr);
}

TEST(UT_SharedMemTest, KeyAndSizeAreFixedWhileAttached)
{
    int key = privateKey(5);
    UT_SharedMem mem(key, 8);
    ASSERT_NE(mem.getAddress(1), nullptr);
    EXPECT_EQ(mem.setSize(99), 0);
    EXPECT_EQ(mem.getSize(), 8);
    EXPECT_EQ(mem.setKey(key + 1), 0);
    EXPECT_EQ(mem.setKey("/tmp", 1), 0);
    EXPECT_EQ(mem.getKey(), key);

    // destroy detaches, but removal is refused and the id stays.
    int id = mem.getId();
    EXPECT_EQ(mem.destroy(), 0);
    EXPECT_EQ(mem.isAttached(), 0);
    EXPECT_EQ(mem.getId(), id);
    errno = 0;
    EXPECT_EQ(mem.detach(), 0);
    EXPECT_EQ(errno, EINVAL);

    EXPECT_EQ(mem.setSize(16), 1);
    EXPECT_EQ(mem.setKey("/tmp", 1), 1);
    EXPECT_EQ(mem.getKey(), -1);
    EXPECT_EQ(mem.setKey(key), 1);
    EXPECT_STREQ(mem.getPath(), "");
    EXPECT_EQ(mem.getProject(), 0);

    UT_SharedMem fresh(0);
    errno = 0;
    EXPECT_EQ(fresh.destroy(), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(UTshmdt(&key), -1);
    EXPECT_EQ(UTshmat(12345678, nullptr, 0), reinterpret_cast<void *>(-1));
    EXPECT_EQ(UTshmctl(mem.getId(), UT_IPC_RMID, nullptr), -1);
}

TEST(UT_SharedMemTest, LeftoverSegmentWithoutUsersIsReplacedFresh)
{
    int key = privateKey(6);
    char name[64];
    UTshmSegmentName(key, name, sizeof(name));
    int fd = SYSshmOpen(name, 1, 0, 4096, nullptr);
    ASSERT_GE(fd, 0);
    char *stale = static_cast<char *>(SYSshmMap(fd, 4096));
    ASSERT_NE(stale, nullptr);
    memset(stale, 'x', 4096);
    SYSshmUnmap(stale, 4096);
    SYSshmClose(fd);

    UT_SharedMem mem(key, 20);
    char *p = static_cast<char *>(mem.getAddress(1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem.getMappedSize(), 21);
    for (int i = 0; i < 21; i++)
        ASSERT_EQ(p[i], 0) << i;
}

TEST(UT_SharedMemTest, SegmentNamesAreValidForTheSystem)
{
    char name[64];
    EXPECT_STREQ(UTshmSegmentName(42, name, sizeof(name)), "/KelvoSHM42");
    EXPECT_STREQ(UTshmSegmentName(-7, name, sizeof(name)), "/KelvoSHM-7");
    char out[16];
    EXPECT_EQ(SYSshmValidName("a/b c", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "/a_b_c");
    EXPECT_EQ(SYSshmValidName("", out, sizeof(out)), -1);
    EXPECT_EQ(SYSshmValidName("0123456789abcdef", out, sizeof(out)), -1);
}

// Departure: the table's lock word is not taken by a bare spin on the
// exchange. The table lives in shared memory that outlives every process,
// so a process that ends (killed, crashed) while holding the word would
// leave every later process of every program spinning on it for ever; the
// word therefore carries its holder's process id, and a waiter that finds
// the holder gone takes the word over.
TEST(UT_SharedMemTest, LockLeftByAnEndedProcessIsTakenOver)
{
    // Make sure the table exists, then lock it on behalf of a process that
    // has ended.
    UT_SharedMem first(privateKey(7), 8);
    ASSERT_NE(first.getAddress(1), nullptr);
    char *argv[] = {const_cast<char *>("true"), nullptr};
    long pid = UTspawn(argv, 1, 0);
    ASSERT_GT(pid, 0);
    UTwaitProcess(pid);
    TableView view;
    ASSERT_NE(view.table, nullptr);
    UT_LockWord *word =
        reinterpret_cast<UT_LockWord *>(view.table + UT_SHM_LOCK_OFFSET);
    int32_t *owner =
        reinterpret_cast<int32_t *>(view.table + UT_SHM_OWNER_OFFSET);
    // Other programs may hold the lock for a moment.
    int tries = 0;
    while (!UTtryLockWord(word) && ++tries < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LT(tries, 5000);
    __atomic_store_n(owner, static_cast<int32_t>(pid), __ATOMIC_RELEASE);

    auto t0 = std::chrono::steady_clock::now();
    UT_SharedMem second(privateKey(8), 8);
    EXPECT_NE(second.getAddress(1), nullptr);
    double s = std::chrono::duration<double>(
                   std::chrono::steady_clock::now() - t0)
                   .count();
    EXPECT_LT(s, 4.0);
    EXPECT_EQ(word->load(), 0);
}

// Table images for the pruning routine.
void
putRecord(std::vector<unsigned char> &t, int i, int32_t key, int32_t handle,
          int32_t pid)
{
    unsigned char *r = t.data() + i * UT_SHM_RECORD_SIZE;
    memcpy(r + 32, &key, 4);
    memcpy(r + 36, &handle, 4);
    memcpy(r + 48, &pid, 4);
}

int
pidIsOdd(int32_t pid, void *)
{
    return pid & 1;
}

void
collectKey(int32_t key, void *data)
{
    static_cast<std::vector<int> *>(data)->push_back(key);
}

TEST(UT_SharedMemTest, PruningDropsGoneRecordsAndReportsKeysWithoutUsers)
{
    std::vector<unsigned char> t(UT_SHM_TABLE_SIZE, 0);
    putRecord(t, 0, 10, 1, 3); // gone
    putRecord(t, 1, 10, 2, 4); // key 10 keeps a user
    putRecord(t, 2, 11, 3, 5); // gone, last of key 11
    putRecord(t, 3, 11, 4, 7); // gone, last of key 11
    putRecord(t, 4, 12, 5, 8);
    putRecord(t, 6, 13, 6, 9); // after the end: not a record
    std::vector<int> gone;
    EXPECT_EQ(UTshmPruneTable(t.data(), UT_SHM_LOCK_OFFSET, pidIsOdd,
                              collectKey, &gone),
              2);
    EXPECT_EQ(gone, std::vector<int>({11}));
    int32_t key;
    memcpy(&key, t.data() + 32, 4);
    EXPECT_EQ(key, 10);
    memcpy(&key, t.data() + UT_SHM_RECORD_SIZE + 32, 4);
    EXPECT_EQ(key, 12);

    // A table with no end at all is cut before the lock word.
    std::vector<unsigned char> full(UT_SHM_TABLE_SIZE, 0xff);
    int left = UTshmPruneTable(full.data(), UT_SHM_LOCK_OFFSET, nullptr,
                               nullptr, nullptr);
    EXPECT_EQ(left, UT_SHM_MAX_RECORDS);
    for (int i = UT_SHM_LOCK_OFFSET; i < UT_SHM_TABLE_SIZE; i++)
        ASSERT_EQ(full[static_cast<size_t>(i)], 0xff) << i;
}

} // namespace

namespace {

// The index of the record of pid for key, or -1.
int
recordOf(const TableView &view, long pid, int key)
{
    for (int i = 0; i < UT_SHM_MAX_RECORDS && view.word(i, 36); i++)
        if (view.word(i, 48) == pid && view.word(i, 32) == key)
            return i;
    return -1;
}

} // namespace

TEST(UT_SharedMemTest, RecordsKeepTheCreatorsSize)
{
    // The creator records the size it asked for (the segment holds one
    // byte more); a user of the existing segment copies that size.
    int key = privateKey(12);
    UT_SharedMem creator(key, 64);
    ASSERT_NE(creator.getAddress(1), nullptr);
    UT_SharedMem user(key, 0);
    ASSERT_NE(user.getAddress(1), nullptr);
    TableView view;
    ASSERT_NE(view.table, nullptr);
    int first = -1, second = -1;
    for (int i = 0; i < UT_SHM_MAX_RECORDS && view.word(i, 36); i++)
        if (view.word(i, 48) == SYSgetProcessId() && view.word(i, 32) == key)
            (first < 0 ? first : second) = i;
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    char name[UT_SHM_NAME_SIZE + 1] = {};
    memcpy(name, view.table + first * UT_SHM_RECORD_SIZE, UT_SHM_NAME_SIZE);
    EXPECT_EQ(std::string(name), "KelvoSHM" + std::to_string(key));
    EXPECT_EQ(view.word(first, 40), 64);
    EXPECT_EQ(view.word(second, 40), 64);
    EXPECT_EQ(creator.getMappedSize(), 65);
}

// Attaching and detaching prune the records of ended processes before
// they look for their own, also when that search fails.
TEST(UT_SharedMemTest, AttachingAndDetachingPruneRecordsOfEndedProcesses)
{
    int key = privateKey(13);
    int id = UTshmget(key, 16, UT_IPC_CREAT | 0777);
    ASSERT_NE(id, -1);
    TableView view;
    ASSERT_NE(view.table, nullptr);
    // Appends, under the table's lock, a record of a process that cannot
    // exist (above the largest process id of the system).
    const int32_t gone = 0x7fff0000;
    auto plant = [&]() {
        int tries = 0;
        while (!UTtryLockWord(view.lockWord()) && ++tries < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LT(tries, 5000);
        int n = 0;
        while (n < UT_SHM_MAX_RECORDS - 1 && view.word(n, 36))
            n++;
        unsigned char *r = view.table + n * UT_SHM_RECORD_SIZE;
        memset(r, 0, 2 * UT_SHM_RECORD_SIZE);
        int32_t fields[][2] = {{32, key}, {36, 7}, {40, 16}, {48, gone}};
        for (auto &f : fields)
            memcpy(r + f[0], &f[1], 4);
        UTunlockWord(view.lockWord());
        ASSERT_GE(recordOf(view, gone, key), 0);
    };

    void *p = nullptr;
    int unknown = 0;
    struct Call
    {
        const char *what;
        std::function<bool()> run; // true when the call answered as it should
    };
    const Call calls[] = {
        {"attach an unknown id",
         [&] { return UTshmat(-12345, nullptr, 0) == reinterpret_cast<void *>(-1); }},
        {"detach an unknown address", [&] { return UTshmdt(&unknown) == -1; }},
        {"detach null", [&] { return UTshmdt(nullptr) == -1; }},
        {"attach", [&] {
             p = UTshmat(id, nullptr, 0);
             return p != reinterpret_cast<void *>(-1);
         }},
        {"detach", [&] { return UTshmdt(p) == 0; }},
    };
    for (const Call &c : calls)
    {
        SCOPED_TRACE(c.what);
        plant();
        EXPECT_TRUE(c.run());
        EXPECT_EQ(recordOf(view, gone, key), -1);
    }
}
