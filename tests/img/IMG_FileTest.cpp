#include "img/IMG_File.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_Format.h"
#include "img/IMG_Glimra.h"
#include "img/IMG_Raster.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Session.h"
#include "tests/img/ImgTestUtil.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"
#include "tests/support/KvTestSupport.h"

namespace {

class IMG_FileTest : public ::testing::Test {
protected:
    void SetUp() override { imgtest::clearErrors(); }

    // A GLIMRA file of width x height whose line y holds the value y in
    // every byte.
    std::string writeLines(const std::string &name, int width, int height)
    {
        const std::string path = dir.file(name);
        IMG_Stat stat(width, height, IMG_BYTE, IMG_ABGR);
        IMG_File *file = IMGcreateFile(path.c_str(), &stat, 0,
                                       IMGinstallGlimraFormat());
        EXPECT_NE(nullptr, file);
        std::vector<uint8_t> line(size_t(width) * 4);
        for (int y = 0; y < height; y++) {
            std::fill(line.begin(), line.end(), uint8_t(y));
            EXPECT_TRUE(file->writeLine(y, line.data()));
        }
        EXPECT_EQ(1, file->close());
        delete file;
        return path;
    }

    kvtest::ScratchDir dir;
};

} // namespace

TEST_F(IMG_FileTest, NamesAndHeaders)
{
    EXPECT_STREQ("byte", IMGgetTypeName(0));
    EXPECT_STREQ("byte", IMGgetTypeName(1));
    EXPECT_STREQ("short", IMGgetTypeName(2));
    EXPECT_STREQ("integer", IMGgetTypeName(4));
    EXPECT_STREQ("float", IMGgetTypeName(8));
    EXPECT_STREQ("Single Channel", IMGgetModelName(4));
    EXPECT_EQ(12, IMGbytesPerPixel(8, 0));
    EXPECT_EQ(8, IMGbytesPerPixel(2, 3));
    IMG_Stat a(3, 4, 2, 1, 1, 0);
    EXPECT_STREQ("", a.name.buffer());
    IMG_Stat b;
    b = a;
    IMG_Stat &same = b;
    b = same; // self-assignment keeps the values
    EXPECT_EQ(3, b.width);
    EXPECT_EQ(1, b.model);
    EXPECT_TRUE(IMGisSizeAllowed(32767, 2048));
    EXPECT_FALSE(IMGisSizeAllowed(32768, 1));
    EXPECT_TRUE(IMGisSizeAllowed(32767, 32767)); // bytes are the budget's
    EXPECT_FALSE(IMGisSizeAllowed(0, 10));
}

TEST_F(IMG_FileTest, MissingAndUnknownFiles)
{
    const std::string missing = dir.file("missing.pic");
    EXPECT_EQ(nullptr, IMGopenFile(missing.c_str()));
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_NOT_FOUND));
    EXPECT_EQ(0u, std::string(UTgetErrorManager()
                                  ->getError(UTfindError("IMG", 0))
                                  ->getArgument())
                      .find(missing));

    imgtest::clearErrors();
    ASSERT_TRUE(kvtest::writeFile(dir.file("junk.dat"), "not an image"));
    EXPECT_EQ(nullptr, IMGopenFile(dir.file("junk.dat").c_str()));
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_UNRECOGNIZED));
}

TEST_F(IMG_FileTest, ExtensionOfAnotherFormatFallsBackToTheMagic)
{
    const std::string pic = writeLines("a.pic", 3, 2);
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(pic, bytes));
    ASSERT_TRUE(kvtest::writeFile(dir.file("really.bmp"), bytes));
    IMG_File *file = IMGopenFile(dir.file("really.bmp").c_str());
    ASSERT_NE(nullptr, file);
    EXPECT_STREQ("GLIMRA", file->getFormat()->getFormatName());
    delete file;
}

TEST_F(IMG_FileTest, StandardInput)
{
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(writeLines("in.pic", 2, 3), bytes));
    std::istringstream fake(bytes);
    std::streambuf *saved = std::cin.rdbuf(fake.rdbuf());
    IMG_File *file = IMGopenFile("stdin");
    std::cin.rdbuf(saved);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(3, file->getStat().height);
    uint8_t line[8];
    EXPECT_TRUE(file->readLine(0, line));
    delete file;
}

TEST_F(IMG_FileTest, StandardOutputOnlyByItsExactName)
{
    std::ostringstream captured;
    std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
    IMG_Stat stat(1, 1, IMG_BYTE, IMG_RGBA);
    IMG_File *file = IMGcreateFile("stdout", &stat);
    std::cout.rdbuf(saved);
    ASSERT_NE(nullptr, file);
    const uint8_t px[4] = {1, 2, 3, 4};
    saved = std::cout.rdbuf(captured.rdbuf());
    EXPECT_TRUE(file->writeLine(0, px));
    EXPECT_EQ(1, file->close());
    std::cout.rdbuf(saved);
    delete file;
    EXPECT_EQ(3072u, captured.str().size());
    EXPECT_EQ(char(0xEB), captured.str()[0]);

    // A name that only starts with "stdout" is a file of that name.
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, SYSchangeDir(dir.path().c_str()));
    file = IMGcreateFile("stdoutput.pic", &stat);
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(file->writeLine(0, px));
    EXPECT_EQ(1, file->close());
    delete file;
    ASSERT_EQ(0, SYSchangeDir(cwd));
    std::string bytes;
    EXPECT_TRUE(kvtest::readFile(dir.file("stdoutput.pic"), bytes));
    EXPECT_EQ(3072u, bytes.size());
}

TEST_F(IMG_FileTest, UnknownExtensionWritesTheFirstFormat)
{
    IMG_Stat stat(2, 2, IMG_BYTE, IMG_RGBA);
    IMG_File *file = IMGcreateFile(dir.file("out.xyz").c_str(), &stat);
    ASSERT_NE(nullptr, file);
    const uint8_t px[16] = {};
    EXPECT_EQ(1, file->writeImage(px, 0, 0));
    EXPECT_EQ(1, file->close());
    delete file;
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.xyz"), bytes));
    EXPECT_EQ("\xEB\xE8", bytes.substr(0, 2));
}

TEST_F(IMG_FileTest, TranslationOnReading)
{
    // A 16-bit RGB file read as byte RGBA.
    const std::string path = dir.file("deep.tif");
    IMG_Stat stat(2, 1, IMG_SHORT, IMG_RGB);
    IMG_File *out = IMGcreateFile(path.c_str(), &stat);
    ASSERT_NE(nullptr, out);
    const uint16_t line[6] = {0x1234, 0xFF00, 0x00FF, 0, 65535, 0x8000};
    EXPECT_TRUE(out->writeLine(0, line));
    EXPECT_EQ(1, out->close());
    delete out;
    IMG_File *in = IMGopenFile(path.c_str(), 0, IMG_BYTE, IMG_RGBA);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(IMG_BYTE, in->getStat().type);
    EXPECT_EQ(IMG_RGBA, in->getStat().model);
    EXPECT_EQ(IMG_SHORT, in->getFileStat().type);
    EXPECT_EQ(IMG_RGB, in->getFileStat().model);
    uint8_t got[8];
    ASSERT_TRUE(in->readLine(0, got));
    const uint8_t expect[8] = {0x12, 0xFF, 0x00, 255, 0, 255, 0x80, 255};
    EXPECT_EQ(0, std::memcmp(expect, got, 8));
    // Writing to a file open for reading is refused.
    EXPECT_FALSE(in->writeLine(0, got));
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_WRITE_IN_READ));
    delete in;
}

TEST_F(IMG_FileTest, ReadingAFileOpenForWritingIsRefused)
{
    IMG_Stat stat(2, 2, IMG_BYTE, IMG_ABGR);
    IMG_File *file = IMGcreateFile(dir.file("w.pic").c_str(), &stat);
    ASSERT_NE(nullptr, file);
    uint8_t line[8];
    EXPECT_FALSE(file->readLine(0, line));
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_READ_IN_WRITE));
    delete file;
}

TEST_F(IMG_FileTest, FlippedFileOverASequentialFile)
{
    const std::string path = writeLines("ten.pic", 4, 10);
    IMG_File *source = IMGopenFile(path.c_str());
    ASSERT_NE(nullptr, source);
    IMG_FlippedFile flipped;
    ASSERT_EQ(1, flipped.openRead(source));
    EXPECT_EQ(1, flipped.getFormat()->isTopFirst());
    // The wrapper's format is never found by lookups.
    for (int i = 0; i < IMGgetFormatCount(); i++)
        EXPECT_NE(IMGgetFormat(i), flipped.getFormat());
    uint8_t line[16];
    ASSERT_TRUE(flipped.readLine(0, line));
    EXPECT_EQ(9, line[0]);
    ASSERT_TRUE(flipped.readLine(9, line));
    EXPECT_EQ(0, line[0]);
    EXPECT_FALSE(flipped.readLine(10, line));
}

TEST_F(IMG_FileTest, FlippedWriting)
{
    const std::string path = dir.file("flip.pic");
    IMG_Stat stat(1, 3, IMG_BYTE, IMG_ABGR);
    IMG_File *target = IMGcreateFile(path.c_str(), &stat);
    ASSERT_NE(nullptr, target);
    IMG_FlippedFile *flipped = new IMG_FlippedFile;
    ASSERT_EQ(1, flipped->openWrite(target));
    for (int y = 0; y < 3; y++) {
        const uint8_t px[4] = {uint8_t(y), 0, 0, 0};
        EXPECT_TRUE(flipped->writeLine(y, px));
    }
    EXPECT_EQ(1, flipped->close());
    delete flipped;
    IMG_File *in = IMGopenFile(path.c_str());
    ASSERT_NE(nullptr, in);
    uint8_t px[4];
    ASSERT_TRUE(in->readLine(0, px));
    EXPECT_EQ(2, px[0]);
    delete in;
}

// A top-first format (JPEG) written and read through the opening functions
// with flip: the caller's line 0 is the bottom line both ways, while the
// file itself stores the top line first. Lines are flat greys 30 apart, so
// the lossy codec keeps each within a few steps.
TEST_F(IMG_FileTest, FlipThroughTheOpeningFunctionsOfATopFirstFormat)
{
    const std::string path = dir.file("flip.jpg");
    IMG_Stat stat(8, 8, IMG_BYTE, IMG_RGB);
    IMG_File *out = IMGcreateFile(path.c_str(), &stat, 1);
    ASSERT_NE(nullptr, out);
    // The writer is the sequential wrapper: its format is the inverse of
    // JPEG's.
    EXPECT_EQ(0, out->getFormat()->isTopFirst());
    std::vector<uint8_t> line(24);
    for (int y = 0; y < 8; y++) {
        std::fill(line.begin(), line.end(), uint8_t(y * 30));
        EXPECT_TRUE(out->writeLine(y, line.data()));
    }
    EXPECT_EQ(1, out->close());
    delete out;

    struct Case {
        int flip, height;
        int first, last; // expected grey of line 0 and of the last line
    };
    const Case cases[] = {
        // Unflipped, line 0 is the file's top line: the caller's line 7.
        {0, 0, 210, 0},
        {1, 0, 0, 210},
        // Resampled to 4 lines: box averages of line pairs, flipped first.
        {0, 4, 195, 15},
        {1, 4, 15, 195},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("flip " + std::to_string(c.flip) + " height " +
                     std::to_string(c.height));
        imgtest::clearErrors();
        IMG_File *in =
            IMGopenFile(path.c_str(), c.flip, IMG_BYTE, IMG_RGB, 0, c.height, 1);
        ASSERT_NE(nullptr, in);
        const int h = in->getStat().height;
        EXPECT_EQ(c.height ? c.height : 8, h);
        // JPEG reads its lines in file order only, so all are read.
        std::vector<int> grey;
        for (int y = 0; y < h; y++) {
            ASSERT_TRUE(in->readLine(y, line.data())) << y;
            grey.push_back(line[0]);
        }
        EXPECT_NEAR(c.first, grey.front(), 4);
        EXPECT_NEAR(c.last, grey.back(), 4);
        EXPECT_FALSE(in->readLine(h, line.data()));
        EXPECT_TRUE(imgtest::hasError(IMG_ERR_READ_LINE));
        delete in;
    }
}

TEST_F(IMG_FileTest, ScaledFile)
{
    const std::string path = writeLines("big.pic", 200, 100);
    IMG_File *source = IMGopenFile(path.c_str());
    ASSERT_NE(nullptr, source);
    IMG_ScaledFile scaled(1, 42); // a bad vertical type takes the other
    ASSERT_EQ(1, scaled.open(source, 0, 50));
    EXPECT_EQ(100, scaled.getStat().width);
    EXPECT_EQ(50, scaled.getStat().height);
    uint8_t line[400];
    for (int y = 0; y < 50; y++) {
        ASSERT_TRUE(scaled.readLine(y, line)) << y;
        // Box average of source lines 2y and 2y + 1.
        EXPECT_NEAR(2 * y + 0.5, line[0], 0.51);
    }
    EXPECT_FALSE(scaled.writeLine(0, line));

    IMG_File *direct = IMGopenFile(path.c_str(), 0, 0, 5, 100, 50, 1);
    ASSERT_NE(nullptr, direct);
    EXPECT_EQ(100, direct->getStat().width);
    delete direct;
}

// The resampler's ring of filtered rows is counted against the read budget
// before it is made: a file one pixel wide and 2048 high reduced to one row
// 2048 wide holds 2049 rows of 2048 float pixels (134 MB) for a file of
// 8 kB, while a reduction of the same file to a narrow row holds little.
TEST_F(IMG_FileTest, ScaledFileCountsItsRowsAgainstTheBudget)
{
    const std::string path = writeLines("tall.pic", 1, 2048);
    struct Case {
        const char *what;
        int width, height;
        bool opens;
    } cases[] = {
        {"steep reduction to a wide row", 2048, 1, false},
        {"reduction to a narrow row", 1, 1, true},
        {"halved height", 1, 1024, true},
    };
    const unsigned long long old = IMGsetReadBudget(1ull << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        imgtest::clearErrors();
        IMG_File *source = IMGopenFile(path.c_str());
        ASSERT_NE(nullptr, source);
        IMG_ScaledFile scaled(1, 1);
        const int opened = scaled.open(source, c.width, c.height);
        EXPECT_EQ(c.opens, opened == 1);
        EXPECT_EQ(!c.opens, imgtest::hasError(IMG_ERR_TOO_LARGE));
        if (opened) {
            std::vector<uint8_t> line(size_t(c.width) * 4);
            EXPECT_TRUE(scaled.readLine(0, line.data()));
        } else {
            delete source; // not taken by a scaled file that failed to open
        }
    }
    IMGsetReadBudget(old);
}

TEST_F(IMG_FileTest, FileBits)
{
    EXPECT_EQ(16, IMGgetFileBits(dir.file("name.tif16").c_str()));
    EXPECT_EQ(8, IMGgetFileBits(dir.file("name.tif").c_str()));
    EXPECT_EQ(8, IMGgetFileBits(nullptr));
    EXPECT_EQ(0, UTgetErrorManager()->getNumErrors());
    EXPECT_EQ(8, IMGgetFileBits(writeLines("b.pic", 1, 1).c_str()));
    EXPECT_EQ(1, IMGsetErrorReporting(1));
}

TEST_F(IMG_FileTest, ImagesOverTheLimitsAreRefused)
{
    // A GLIMRA header of 32767 x 32767: far over the pixel budget.
    std::ostringstream out;
    IMG_Stat stat(32767, 32767, IMG_BYTE, IMG_ABGR);
    IMG_File *file = IMGcreateStream(&out, &stat, 0, IMGinstallGlimraFormat(), 0);
    ASSERT_NE(nullptr, file);
    delete file;
    ASSERT_TRUE(kvtest::writeFile(dir.file("huge.pic"), out.str()));
    imgtest::clearErrors();
    EXPECT_EQ(nullptr, IMGopenFile(dir.file("huge.pic").c_str()));
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_TOO_LARGE));
}

// The read budget counts the caller's picture, and a reversed copy of a
// file that stores its top line first when the caller asks for the bottom
// line first.
TEST_F(IMG_FileTest, ReadBudgetCountsThePictureAndCopies)
{
    const std::string pic = writeLines("a.pic", 64, 32);
    const std::string jpg = dir.file("a.jpg");
    {
        IMG_Stat stat(64, 32, IMG_BYTE, IMG_RGB);
        std::unique_ptr<IMG_File> out(IMGcreateFile(jpg.c_str(), &stat));
        ASSERT_NE(nullptr, out);
        std::vector<uint8_t> px(64 * 32 * 3, 90);
        ASSERT_EQ(1, out->writeImage(px.data(), 0, 0));
        ASSERT_EQ(1, out->close());
    }
    const unsigned long long picture = 64 * 32 * 4, rgb = 64 * 32 * 3;
    struct Case {
        const char *what;
        std::string path;
        int flip;
        unsigned long long budget;
        bool opens;
    } cases[] = {
        {"picture over the budget", pic, 0, picture - 1, false},
        {"picture within it", pic, 0, picture, true},
        {"with a reversed copy", jpg, 1, rgb + rgb / 2, false},
        {"reversed copy within it", jpg, 1, 2 * rgb + 4096, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned long long old = IMGsetReadBudget(c.budget);
        imgtest::clearErrors();
        std::unique_ptr<IMG_File> file(IMGopenFile(c.path.c_str(), c.flip));
        IMGsetReadBudget(old);
        EXPECT_EQ(c.opens, file != nullptr);
        EXPECT_EQ(!c.opens, imgtest::hasError(IMG_ERR_TOO_LARGE));
    }
    EXPECT_EQ(IMG_DEFAULT_READ_BUDGET, IMGgetReadBudget());
}

TEST_F(IMG_FileTest, FullDiskFailsTheWrite)
{
    SYS_StatInfo info;
    if (SYSstat("/dev/full", &info) != 0)
        GTEST_SKIP() << "no /dev/full";
    const char *formats[] = {"JPEG", "Bitmap", "TIFF", "GLIMRA"};
    for (const char *name : formats) {
        SCOPED_TRACE(name);
        IMG_Format *format = 0;
        for (int i = 0; i < IMGgetFormatCount(); i++)
            if (std::string(IMGgetFormat(i)->getFormatName()) == name)
                format = IMGgetFormat(i);
        ASSERT_NE(nullptr, format);
        IMG_Stat stat(64, 64, IMG_BYTE, IMG_RGB);
        IMG_File *file = IMGcreateFile("/dev/full", &stat, 0, format);
        if (!file)
            continue; // refused at once: also a failure reported
        std::vector<uint8_t> px(64 * 64 * 3, 99);
        const int wrote = file->writeImage(px.data(), 0, 0);
        const int closed = file->close();
        EXPECT_FALSE(wrote && closed);
        delete file;
    }
}

TEST_F(IMG_FileTest, FilesInsideTheMountedSynth)
{
    // One picture in each format, packed into a synth archive and then
    // removed from the disk: every reader finds them through the archive.
    IMG_Raster r(6, 4);
    for (int i = 0; i < 24; i++)
        r.getRaster()[i] = UT_RGBA{uint8_t(i * 10), 50, 200, 255};
    const char *names[] = {"arc_a.bmp", "arc_b.tif", "arc_c.jpg",
                           "arc_d.pic"};
    VFS_Archive writer;
    std::vector<std::vector<UT_RGBA>> expected;
    for (const char *name : names) {
        const std::string path = dir.file(name);
        ASSERT_EQ(1, r.save(path.c_str())) << name;
        IMG_Raster disk;
        ASSERT_EQ(1, disk.load(path.c_str(), 0, 1, 0));
        expected.emplace_back(disk.getRaster(), disk.getRaster() + 24);
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(path, bytes));
        std::remove(path.c_str());
        ASSERT_EQ(1, writer.addEntry((std::string("pics/") + name).c_str(), 8,
                                     bytes.data(), int(bytes.size())));
    }
    const std::string synth = dir.file("pics.kvs");
    UT_String messages;
    ASSERT_EQ(0, writer.write(synth.c_str(), &messages));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(synth.c_str()));
    for (size_t k = 0; k < 4; k++) {
        SCOPED_TRACE(names[k]);
        IMG_Raster back;
        ASSERT_EQ(1, back.load(names[k], 0, 1, 0));
        ASSERT_EQ(6, back.getXres());
        ASSERT_EQ(4, back.getYres());
        EXPECT_EQ(0, std::memcmp(expected[k].data(), back.getRaster(), 96));
    }
    // The lossless formats keep the pixels.
    EXPECT_EQ(0, std::memcmp(expected[0].data(), r.getRaster(), 96));
    EXPECT_EQ(0, std::memcmp(expected[3].data(), r.getRaster(), 96));
    vfsGetArchive(0)->clearAux();
}

// A synth's picture is the one its data door gives it: its archive's
// member of that name is read even where the texture search path holds a
// file of the same name, and no file of the machine is looked at for it,
// so a missing name and a machine file it may not read fail alike.
TEST_F(IMG_FileTest, ASynthNamesItsOwnPicturesWhateverTheTexturePathHolds)
{
    kvtest::ScratchDir textures, scratch;
    IMG_Raster member(6, 4), disk(2, 2);
    member.clear(UT_RGBA{10, 20, 30, 255});
    disk.clear(UT_RGBA{90, 90, 90, 255});
    const std::string packed = dir.file("packed.pic");
    ASSERT_EQ(1, member.save(packed.c_str()));
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(packed, bytes));
    ASSERT_EQ(1, disk.save(textures.file("own.pic").c_str()));
    ASSERT_EQ(1, disk.save(textures.file("secret.pic").c_str()));
    VFS_Archive writer;
    ASSERT_EQ(1, writer.addEntry("own.pic", 8, bytes.data(), int(bytes.size())));
    const std::string synthFile = dir.file("own.kvs");
    UT_String messages;
    ASSERT_EQ(0, writer.write(synthFile.c_str(), &messages));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(synthFile.c_str()));
    UTsetEnv("KELVO_TEXTURE_PATH", textures.path().c_str());
    const VFS_Access synth = VFS_Access::synth(scratch.path());

    std::unique_ptr<IMG_File> own(IMGopenFile(synth, "own.pic"));
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(6, own->getStat().width);

    auto failure = [&](const std::string &name) {
        imgtest::clearErrors();
        std::unique_ptr<IMG_File> f(IMGopenFile(synth, name.c_str()));
        EXPECT_EQ(nullptr, f) << name;
        UT_String text;
        UTgetErrorManager()->getErrorMessages(text, 0, 0);
        std::string said = text.buffer() ? text.buffer() : "";
        for (size_t at; (at = said.find(name)) != std::string::npos;)
            said.erase(at, name.size());
        return said;
    };
    for (const char *name : {"secret.pic", "missing.pic"}) {
        SCOPED_TRACE(name);
        const std::string plain = failure(name);
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(plain, failure(textures.file(name)));
        EXPECT_EQ(plain, failure(dir.file("absent.pic")));
    }
    UTunsetEnv("KELVO_TEXTURE_PATH");
    vfsGetArchive(1)->clearAux();
    imgtest::clearErrors();
}

// Files open with the access their caller names: a synth's reads and writes
// stay inside what it may reach whatever command manager is current, and
// the program's own forms read as trusted.
TEST_F(IMG_FileTest, FilesOpenWithTheCallersAccess)
{
    const std::string outside = writeLines("outside.pic", 3, 2);
    kvtest::ScratchDir scratch;
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    const VFS_Access trusted = VFS_Access::trusted();
    IMG_Stat stat(3, 2, IMG_BYTE, IMG_ABGR);
    struct Case {
        const char *label;
        const VFS_Access &access;
        bool reads;
    } cases[] = {{"trusted", trusted, true}, {"synth", synth, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<IMG_File> in(IMGopenFile(c.access, outside.c_str()));
        EXPECT_EQ(c.reads, in != nullptr);
        IMG_Raster r;
        EXPECT_EQ(c.reads ? 1 : 0, r.load(c.access, outside.c_str(), 2, 0, 0));
        short w = 0, h = 0;
        EXPECT_EQ(c.reads ? 1 : 0, IMG_Raster::getFileResolution(
                                       c.access, outside.c_str(), &w, &h));
        const std::string target =
            dir.file(std::string("w-") + c.label + ".pic");
        std::unique_ptr<IMG_File> out(IMGcreateFile(
            c.access, target.c_str(), &stat, 0, IMGinstallGlimraFormat()));
        EXPECT_EQ(c.reads, out != nullptr);
        EXPECT_EQ(c.reads, SYSexists(target.c_str()) != 0);
    }
    // A synth writes a plain name into its scratch folder.
    std::unique_ptr<IMG_File> out(IMGcreateFile(synth, "mine.pic", &stat, 0,
                                                IMGinstallGlimraFormat()));
    ASSERT_NE(nullptr, out);
    std::vector<uint8_t> line(12, 7);
    for (int y = 0; y < 2; y++)
        EXPECT_TRUE(out->writeLine(y, line.data()));
    EXPECT_EQ(1, out->close());
    EXPECT_NE(0, SYSexists(scratch.file("mine.pic").c_str()));
    // The forms without an access read the program's own files.
    std::unique_ptr<IMG_File> own(IMGopenFile(outside.c_str()));
    EXPECT_NE(nullptr, own);
}

// Every failure of the file layer is one "IMG" error whose argument is the
// subject, " : " and the system's text for errno (empty when there is
// none); line failures name the line as "<name> (line <y>)". While the
// reporting switch is off nothing is recorded, and setting it answers the
// previous state.
TEST_F(IMG_FileTest, ErrorsNameTheirSubject)
{
    const std::string two = writeLines("two.pic", 2, 2);
    const std::string lost = dir.file("no/such/dir/out.pic");
    struct Case {
        const char *what;
        int code;
        std::string subject;
        std::function<void()> act;
    } cases[] = {
        {"write to a file open for reading", IMG_ERR_WRITE_IN_READ, two,
         [&] {
             IMG_File *f = IMGopenFile(two.c_str());
             ASSERT_NE(nullptr, f);
             uint8_t line[8] = {};
             errno = 0;
             EXPECT_EQ(0, f->writeLine(0, line));
             delete f;
         }},
        {"a line the file does not hold", IMG_ERR_READ_LINE, two + " (line 5)",
         [&] {
             IMG_File *f = IMGopenFile(two.c_str());
             ASSERT_NE(nullptr, f);
             uint8_t line[8] = {};
             errno = 0;
             EXPECT_EQ(0, f->readLine(5, line));
             delete f;
         }},
        {"a file that cannot be made", IMG_ERR_CREATE, lost,
         [&] {
             IMG_Stat stat(2, 2, IMG_BYTE, IMG_ABGR);
             EXPECT_EQ(nullptr, IMGcreateFile(lost.c_str(), &stat, 0,
                                              IMGinstallGlimraFormat()));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        imgtest::clearErrors();
        c.act();
        const int at = UTfindError("IMG", c.code);
        ASSERT_GE(at, 0);
        const std::string arg = UTgetErrorManager()->getError(at)->getArgument();
        EXPECT_EQ(0u, arg.find(c.subject + " : ")) << arg;
    }

    imgtest::clearErrors();
    EXPECT_EQ(1, IMGsetErrorReporting(0));
    EXPECT_EQ(nullptr, IMGopenFile(dir.file("missing.pic").c_str()));
    EXPECT_EQ(0, IMGsetErrorReporting(1));
    EXPECT_LT(UTfindError("IMG", IMG_ERR_NOT_FOUND), 0);
}
