// The file operator: reading a geometry file from disk and from the synth's
// archive, the errors of a missing file and of an empty name, and the
// source-changed query after the file is rewritten.

#include "sop/SOP_File.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "io/VFS_Archive.h"
#include "tests/sop/SopTestFixture.h"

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
