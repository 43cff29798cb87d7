// The file operator: reading a geometry file from disk and from the synth's
// archive, the errors of a missing file and of an empty name, and the
// source-changed query after the file is rewritten.

#include "sop/SOP_File.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "io/VFS_Archive.h"
#include "tests/geo/GeoTestDetail.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvCookBudget.h"

using soptest::SopFixture;

namespace {

std::string boxFile()
{
    std::string bytes;
    kvtest::readFile(kvtest::sourceDir() + "/tests/geo/data/box.kvg", bytes);
    return bytes;
}

} // namespace

class SOP_FileTest : public SopFixture {
public:
    SOP_Node *fileNode(const std::string &name)
    {
        SOP_Node *n = make("file");
        n->setString(UT_String(name.c_str()), "file", 0, 0.0f);
        return n;
    }
    kvtest::ScratchDir dir;
};

TEST_F(SOP_FileTest, ReadsAFileFromDiskAndKeepsItsTime)
{
    const std::string path = dir.file("box.kvg");
    ASSERT_TRUE(kvtest::writeFile(path, boxFile()));
    SOP_Node *n = fileNode(path);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPoints(), 8u);
    EXPECT_EQ(d->numPrimitives(), 6u);
    EXPECT_GT(static_cast<SOP_File *>(n)->getFileTime(), 0);
    EXPECT_EQ(n->fileChanged(0.0f), 0);

    // Rewritten later: the node knows its source changed until it cooks.
    ASSERT_TRUE(kvtest::writeFile(path, boxFile()));
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    EXPECT_EQ(n->fileChanged(0.0f), 1);
    n->destroyCookedData();
    ASSERT_NE(n->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(n->fileChanged(0.0f), 0);
}

// The source-changed query compares the time kept by the last good read (0
// when none) with the file's time now, whether or not a read has worked: a
// file missing when the node cooked and written later is a change, so the
// next refresh cooks the node again and it loads.
TEST_F(SOP_FileTest, AFileWrittenAfterAFailedReadIsASourceChange)
{
    const std::string path = dir.file("later.kvg");
    SOP_Node *n = fileNode(path);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(static_cast<SOP_File *>(n)->getFileTime(), 0);
    EXPECT_EQ(n->fileChanged(0.0f), 0); // still no file: no status, no change
    ASSERT_TRUE(kvtest::writeFile(path, boxFile()));
    EXPECT_EQ(n->fileChanged(0.0f), 1);
    n->destroyCookedData();
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 6u);
    EXPECT_EQ(n->fileChanged(0.0f), 0);
}

TEST_F(SOP_FileTest, ReadsAFileOfTheSynthArchive)
{
    VFS_Archive writer;
    const std::string bytes = boxFile();
    ASSERT_EQ(1, writer.addEntry("sopbox.kvg", 8, bytes.data(),
                                 int(bytes.size())));
    const std::string synth = dir.file("geo.kvs");
    UT_String messages;
    ASSERT_EQ(0, writer.write(synth.c_str(), &messages));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(synth.c_str()));
    SOP_Node *n = fileNode("sopbox.kvg");
    GU_Detail *d = n->getCookedGeo(ctx);
    vfsGetArchive(0)->clearAux();
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 6u);
    // Not on disk: the time stays unknown and the source never changes.
    EXPECT_EQ(static_cast<SOP_File *>(n)->getFileTime(), 0);
    EXPECT_EQ(n->fileChanged(0.0f), 0);
}

TEST_F(SOP_FileTest, MissingFileOrEmptyNameGiveOneError)
{
    SOP_Node *n = fileNode(dir.file("missing.kvg"));
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(n->getErrorManager().getNumErrors(), 1);
    EXPECT_EQ(n->getErrorManager().findError("Common", 3), 0);
    EXPECT_NE(errors(n).find("Unable to read file ( " + dir.file("missing.kvg") +
                             ")"),
              std::string::npos)
        << errors(n);
    EXPECT_EQ(n->getOutputDetail()->numPoints(), 0u);

    // A file that is not geometry: the same error, nothing left behind.
    // Keeping what was read before the failure would hand the nodes below
    // a half-read (and possibly hostile) file as if it had loaded.
    const std::string junk = dir.file("junk.kvg");
    ASSERT_TRUE(kvtest::writeFile(junk, "PGEO V5\nNPoints 99999999999 NPrims"));
    SOP_Node *j = fileNode(junk);
    EXPECT_EQ(j->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(j->getErrorManager().findError("Common", 3) >= 0, true);
    EXPECT_EQ(j->getOutputDetail()->numPoints(), 0u);

    SOP_Node *e = fileNode("");
    EXPECT_EQ(e->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(e->getErrorManager().getNumErrors(), 1);
    EXPECT_EQ(e->getErrorManager().findError("SOP", 1), 0);
}

namespace {

// The text form of a file of n points and n - 2 triangles.
std::string largeFile(int n)
{
    std::string s = "PGEO V5\nNPoints " + std::to_string(n) + " NPrims " +
                    std::to_string(n - 2) +
                    "\nNPointGroups 0 NPrimGroups 0\n"
                    "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int i = 0; i < n; i++)
        s += std::to_string(i % 97) + " " + std::to_string(i / 97) + " 0 1\n";
    s += "Run " + std::to_string(n - 2) + " Poly\n";
    for (int i = 0; i + 2 < n; i++)
        s += "3 < " + std::to_string(i) + " " + std::to_string(i + 1) + " " +
             std::to_string(i + 2) + "\n";
    return s + "beginExtra\nendExtra\n";
}

} // namespace

// The reader polls the cook's interrupt every few thousand elements: a
// stop among the points or among the primitives of a large file fails the
// cook with a message that says the read was interrupted, and keeps no
// part of the file; the same file reads whole when nothing stops it.
TEST_F(SOP_FileTest, LargeFileStopsAtTheCooksInterrupt)
{
    const int n = 40000;
    const std::string path = dir.file("large.kvg");
    ASSERT_TRUE(kvtest::writeFile(path, largeFile(n)));
    struct Case {
        const char *where;
        int stopAt;
    } cases[] = {{"among the points", 1}, {"among the primitives", 14}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(gutest::countPolls);
        gutest::polls() = 0;
        gutest::stopAt() = c.stopAt;
        OP_Context stopped(0.0f);
        stopped.interrupt = &own;
        SOP_Node *f = fileNode(path);
        EXPECT_EQ(f->getCookedGeo(stopped), nullptr);
        EXPECT_EQ(gutest::polls(), c.stopAt);
        EXPECT_NE(errors(f).find("Reading " + path + " was interrupted."), std::string::npos)
            << errors(f);
        EXPECT_EQ(f->getOutputDetail()->numPoints(), 0u);
        EXPECT_EQ(f->getOutputDetail()->numPrimitives(), 0u);
        EXPECT_EQ(own.getDepth(), 0);
    }

    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(gutest::countPolls);
    gutest::polls() = 0;
    gutest::stopAt() = 0;
    OP_Context whole(0.0f);
    whole.interrupt = &own;
    SOP_Node *f = fileNode(path);
    GU_Detail *d = f->getCookedGeo(whole);
    ASSERT_NE(d, nullptr) << errors(f);
    EXPECT_EQ(d->numPoints(), unsigned(n));
    EXPECT_EQ(d->numPrimitives(), unsigned(n - 2));
    EXPECT_GE(gutest::polls(), 2 * n / 4096);
}

// A read the cook's budget refused (a file too large for a frame) is
// remembered: the next cooks of the same unchanged file fail at once with
// the same refusal instead of spending their frame on the read again, even
// where nothing would stop a read; a new name, or the file changed, is
// read again.
TEST_F(SOP_FileTest, AReadTheBudgetRefusedIsRefusedAgainUnreadUntilTheFileChanges)
{
    const int n = 40000;
    const std::string path = dir.file("large.kvg"), other = dir.file("other.kvg");
    ASSERT_TRUE(kvtest::writeFile(path, largeFile(n)));
    ASSERT_TRUE(kvtest::writeFile(other, largeFile(n)));
    SOP_Node *f = fileNode(path);
    std::string refusal;
    {
        KvCookBudget budget(0, 1e-9);
        OP_Context frame(0.0f);
        frame.interrupt = &budget.interrupt;
        EXPECT_EQ(f->getCookedGeo(frame), nullptr);
        refusal = errors(f);
        EXPECT_NE(refusal.find("Stopped: the frame's cooks used up their budget"),
                  std::string::npos)
            << refusal;
    }
    for (int again = 0; again < 2; again++) {
        SCOPED_TRACE(again);
        OP_Context plain(0.0f);
        EXPECT_EQ(f->getCookedGeo(plain), nullptr);
        EXPECT_EQ(errors(f), refusal);
        EXPECT_EQ(f->getOutputDetail()->numPoints(), 0u);
    }

    // Another name is read.
    f->setString(UT_String(other.c_str()), "file", 0, 0.0f);
    OP_Context plain(0.0f);
    GU_Detail *d = f->getCookedGeo(plain);
    ASSERT_NE(d, nullptr) << errors(f);
    EXPECT_EQ(d->numPoints(), unsigned(n));

    // Back to the refused name: a refusal is forgotten once another file
    // was read, and the file itself, rewritten, is read too.
    SOP_Node *g = fileNode(path);
    {
        KvCookBudget budget(0, 1e-9);
        OP_Context frame(0.0f);
        frame.interrupt = &budget.interrupt;
        EXPECT_EQ(g->getCookedGeo(frame), nullptr);
    }
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    d = g->getCookedGeo(plain);
    ASSERT_NE(d, nullptr) << errors(g);
    EXPECT_EQ(d->numPoints(), unsigned(n));
    EXPECT_EQ(errors(g), "");
}

// A read stopped because the frame's other cooks had used up its budget
// says so but is not remembered: the next frame reads the file.
TEST_F(SOP_FileTest, AReadStarvedByTheFramesOtherCooksIsTriedAgain)
{
    const int n = 40000;
    const std::string path = dir.file("large.kvg");
    ASSERT_TRUE(kvtest::writeFile(path, largeFile(n)));
    SOP_Node *f = fileNode(path);
    {
        KvCookBudget budget(10, 0);
        ASSERT_FALSE(budget.frame.charge(11)) << "the other cooks spend the frame";
        OP_Context frame(0.0f);
        frame.interrupt = &budget.interrupt;
        EXPECT_EQ(f->getCookedGeo(frame), nullptr);
        EXPECT_NE(errors(f).find("used up their budget of 10 evaluations"), std::string::npos)
            << errors(f);
    }
    OP_Context plain(0.0f);
    GU_Detail *d = f->getCookedGeo(plain);
    ASSERT_NE(d, nullptr) << errors(f);
    EXPECT_EQ(d->numPoints(), unsigned(n));
}

// Names that are not regular files fail at once with a clear error: no
// abort from a read error of /proc/self/mem, no endless bytes from
// /dev/zero, no wait on a FIFO. At synth trust a disk file is refused and
// only the synth's members and scratch folder are read.
TEST_F(SOP_FileTest, ReadsOnlyRegularFilesAtTheCommandsTrust)
{
    const std::string fifo = dir.file("pipe.kvg");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    struct Case {
        std::string name;
        const char *reason;
    } cases[] = {{"/proc/self/mem", "a system file"},
                 {"/dev/zero", "not a regular file"},
                 {fifo, "not a regular file"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *n = fileNode(c.name);
        EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
        EXPECT_NE(errors(n).find(c.reason), std::string::npos) << errors(n);
        EXPECT_EQ(n->getOutputDetail()->numPoints(), 0u);
    }

    const std::string disk = dir.file("box.kvg");
    ASSERT_TRUE(kvtest::writeFile(disk, boxFile()));
    VFS_Archive writer;
    const std::string bytes = boxFile();
    ASSERT_EQ(1, writer.addEntry("member.kvg", 8, bytes.data(),
                                 int(bytes.size())));
    UT_String messages;
    ASSERT_EQ(0, writer.write(dir.file("geo.kvs").c_str(), &messages));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(dir.file("geo.kvs").c_str()));
    CMD_Manager *cmd = CMD_Manager::getContext();
    ASSERT_NE(cmd, nullptr);
    cmd->setTrustLevel(CMD_SYNTH);
    SOP_Node *refused = fileNode(disk);
    EXPECT_EQ(refused->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(refused).find("a synth reads only its own files"),
              std::string::npos)
        << errors(refused);
    SOP_Node *member = fileNode("member.kvg");
    GU_Detail *d = member->getCookedGeo(ctx);
    cmd->setTrustLevel(CMD_TRUSTED);
    vfsGetArchive(1)->clearAux();
    ASSERT_NE(d, nullptr) << errors(member);
    EXPECT_EQ(d->numPrimitives(), 6u);
}

// Synth content looks only at the files of its scratch folder: a file of
// the machine is neither read nor looked at (its existence and time never
// reach the node), and a rewritten file of its scratch folder is seen.
TEST_F(SOP_FileTest, SynthContentLooksOnlyAtItsScratchFiles)
{
    namespace fs = std::filesystem;
    kvtest::ScratchDir scratch;
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    OP_Context in(0);
    in.access = &synth;

    const std::string outside = dir.file("host.kvg");
    ASSERT_TRUE(kvtest::writeFile(outside, boxFile()));
    SOP_Node *host = fileNode(outside);
    EXPECT_EQ(host->getCookedGeo(in), nullptr);
    fs::last_write_time(outside, fs::last_write_time(outside) + std::chrono::seconds(10));
    EXPECT_EQ(host->fileChanged(0.0f), 0);

    ASSERT_TRUE(kvtest::writeFile(scratch.file("s.kvg"), boxFile()));
    SOP_Node *own = fileNode("s.kvg");
    GU_Detail *d = own->getCookedGeo(in);
    ASSERT_NE(d, nullptr) << errors(own);
    EXPECT_EQ(d->numPrimitives(), 6u);
    EXPECT_EQ(own->fileChanged(0.0f), 0);
    const std::string inside = scratch.file("s.kvg");
    fs::last_write_time(inside, fs::last_write_time(inside) + std::chrono::seconds(10));
    EXPECT_EQ(own->fileChanged(0.0f), 1);
}

// Cooking one file after another, as a numbered sequence is read frame by
// frame, reads into the operator's kept detail: each cook holds what a
// fresh detail reading that file holds, the point objects are taken back
// rather than made anew, and a file that cannot be read leaves the output
// empty with its error.
TEST_F(SOP_FileTest, ReadsEachFileOfASequenceIntoItsKeptDetail)
{
    const std::string geo = kvtest::sourceDir() + "/tests/geo/data/";
    const char *const frames[] = {"box.bgeo", "groups.bgeo", "xform.bgeo", "box.bgeo",
                                  "groups.kvg"};
    SOP_Node *n = nullptr;
    std::set<const void *> before;
    for (const char *f : frames) {
        SCOPED_TRACE(f);
        const std::string path = geo + f;
        if (!n)
            n = fileNode(path);
        else
            n->setString(UT_String(path.c_str()), "file", 0, 0.0f);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        GU_Detail fresh;
        ASSERT_EQ(fresh.load(path.c_str()), 0);
        EXPECT_EQ(describeDetail(*d), describeDetail(fresh));
        std::set<const void *> points;
        for (unsigned i = 0; i < d->numPoints(); i++)
            points.insert(d->point(i));
        // The smaller of two frames in a row holds only points of the
        // larger: the points of the one before are taken back.
        const std::set<const void *> &small = points.size() < before.size() ? points : before;
        const std::set<const void *> &large = points.size() < before.size() ? before : points;
        EXPECT_TRUE(std::includes(large.begin(), large.end(), small.begin(), small.end()));
        before = points;
    }
    const std::string bad = dir.file("cut.bgeo");
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(geo + "box.bgeo", bytes));
    ASSERT_TRUE(kvtest::writeFile(bad, bytes.substr(0, bytes.size() - 9)));
    n->setString(UT_String(bad.c_str()), "file", 0, 0.0f);
    GU_Detail *d = n->getCookedGeo(ctx);
    EXPECT_NE(errors(n).find("cut.bgeo"), std::string::npos) << errors(n);
    if (d) {
        EXPECT_EQ(d->numPoints(), 0u);
        EXPECT_EQ(d->numPrimitives(), 0u);
    }
}
