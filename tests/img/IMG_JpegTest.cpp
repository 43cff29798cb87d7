/*
 * Checks the JPEG reader and writer against the command-line tools djpeg, cjpeg and an ImageMagick
 * converter. Reading is tested by decoding one file twice, with readOurs and with djpeg, and
 * comparing the two pictures with maxDiff; writing is tested by handing our output to djpeg. Since
 * JPEG is lossy, pictures are compared within a small tolerance rather than for equality. The
 * remaining tests cover the quality option, refused and truncated files, output to the standard
 * output, and closing an unfinished image. Files live in the fixture's scratch directory, and some
 * names are reused from one loop pass to the next.
 */
#include "img/IMG_Jpeg.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Session.h"
#include "tests/img/ImgTestUtil.h"
#include "tests/support/KvTestSupport.h"

using imgtest::Pnm;

namespace {

// Our decode of a JPEG, top line first.
bool readOurs(const std::string &path, Pnm &out, int model = 5)
{
    IMG_File *file = IMGopenFile(path.c_str(), 0, 0, model);
    if (!file)
        return false;
    const IMG_Stat &st = file->getStat();
    out.width = st.width;
    out.height = st.height;
    // The channel count comes from the opened file, not from the request, so a gray JPEG gives 1
    // here and the buffer below is sized to match.
    out.channels = IMGchannelCount(st.model);
    out.maxval = 255;
    std::vector<uint8_t> px(size_t(st.width) * st.height * out.channels);
    // The file's own line order is top first.
    const bool ok = file->readImage(px.data(), 0, 0);
    // The answer rests on the read alone; the file is closed and deleted whether or not the read
    // worked.
    file->close();
    delete file;
    out.pixels.assign(px.begin(), px.end());
    return ok;
}

// Decodes with the external tool into a fixed scratch name, so each call overwrites the previous
// result. False means that the tool failed or its output could not be parsed.
bool djpeg(const kvtest::ScratchDir &dir, const std::string &jpg, Pnm &out)
{
    const std::string pnm = dir.file("djpeg.pnm");
    if (kvtest::runCommand("djpeg -pnm -outfile " + imgtest::quote(pnm) + " " +
                           imgtest::quote(jpg)) != 0)
        return false;
    return imgtest::readPnm(pnm, out);
}

// Largest difference between two samples at the same position. Pictures with different sample
// counts give 1000, which is above any 8-bit difference and so fails every limit used here. Width
// and height are not compared: 2x8 and 4x4 pictures of equal depth would be matched sample by
// sample.
unsigned maxDiff(const Pnm &a, const Pnm &b)
{
    if (a.pixels.size() != b.pixels.size())
        return 1000;
    unsigned m = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        // The smaller value is taken from the larger because the result is unsigned: 3 - 5 would
        // wrap to a huge number instead of giving 2.
        const unsigned d = a.pixels[i] > b.pixels[i] ? a.pixels[i] - b.pixels[i]
                                                     : b.pixels[i] - a.pixels[i];
        m = d > m ? d : m;
    }
    return m;
}

class IMG_JpegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the tests can call both
        // tools without checking for them again.
        if (!kvtest::haveProgram("djpeg") || !kvtest::haveProgram("cjpeg"))
            GTEST_SKIP() << "libjpeg tools are not installed";
    }
    kvtest::ScratchDir dir;
};

} // namespace

TEST_F(IMG_JpegTest, FilesOfOtherToolsDecodeAsDjpegDoes)
{
    struct Case {
        const char *what;
        int channels;
        std::string command; // {in} {out}
    } cases[] = {
        {"cjpeg rgb", 3, "cjpeg -quality 85 -outfile {out} {in}"},
        {"cjpeg gray", 1, "cjpeg -quality 70 -outfile {out} {in}"},
        {"cjpeg progressive", 3, "cjpeg -progressive -outfile {out} {in}"},
        {"cjpeg 4:4:4", 3, "cjpeg -sample 1x1 -outfile {out} {in}"},
        {"imagemagick", 3,
         std::string(imgtest::convertTool()) + " {in} -quality 90 {out}"},
        {"imagemagick gray", 1,
         std::string(imgtest::convertTool()) + " {in} {out}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Neither side is a multiple of 8 (61 = 7 * 8 + 5, 37 = 4 * 8 + 5), so the blocks at the
        // right and bottom edges are only partly filled by the picture.
        const Pnm p = imgtest::pattern(61, 37, c.channels, 255);
        const std::string in = dir.file(c.channels == 1 ? "in.pgm" : "in.ppm");
        const std::string out = dir.file("out.jpg");
        ASSERT_TRUE(imgtest::writePnm(in, p));
        std::string cmd = c.command;
        // Each command must contain both placeholders once: only the first match is replaced, and
        // a missing one would make replace throw, as find would return npos.
        cmd.replace(cmd.find("{out}"), 5, imgtest::quote(out));
        cmd.replace(cmd.find("{in}"), 4, imgtest::quote(in));
        ASSERT_EQ(0, kvtest::runCommand(cmd));
        Pnm ours, theirs;
        ASSERT_TRUE(readOurs(out, ours));
        ASSERT_TRUE(djpeg(dir, out, theirs));
        EXPECT_EQ(c.channels, ours.channels);
        EXPECT_EQ(theirs.width, ours.width);
        EXPECT_EQ(theirs.height, ours.height);
        // The reference is djpeg's decode of the same file, not the source pattern, so compression
        // loss does not count and a limit of 1 is enough.
        EXPECT_LE(maxDiff(ours, theirs), 1u);
    }
}

TEST_F(IMG_JpegTest, WrittenFilesDecodeInDjpeg)
{
    for (int channels : {3, 1}) {
        SCOPED_TRACE(channels);
        const Pnm p = imgtest::smooth(64, 48, channels);
        const std::string path = dir.file("ours.jpg");
        // RGB comes from byte RGBA pixels and is converted to three
        // channels; gray stays one channel.
        const int model = channels == 3 ? IMG_RGBA : IMG_SINGLE_CHAN;
        IMG_Stat stat(p.width, p.height, IMG_BYTE, model);
        IMG_File *file = IMGcreateFile(path.c_str(), &stat);
        ASSERT_NE(nullptr, file);
        // setOption answers the quality now in force, hence 100. The highest quality keeps the
        // loss small enough for the comparison with the source below.
        EXPECT_EQ(100, file->setOption("quality", "100"));
        // Sized for four bytes a pixel, the RGBA case; gray lines fill just the first quarter.
        std::vector<uint8_t> line(size_t(p.width) * 4);
        for (int y = 0; y < p.height; y++) {
            for (int x = 0; x < p.width; x++) {
                if (channels == 3) {
                    for (int c = 0; c < 3; c++)
                        line[size_t(x) * 4 + c] = uint8_t(p.at(x, y, c));
                    line[size_t(x) * 4 + 3] = 255;
                } else {
                    line[size_t(x)] = uint8_t(p.at(x, y, 0));
                }
            }
            ASSERT_TRUE(file->writeLine(y, line.data()));
        }
        EXPECT_EQ(1, file->close());
        delete file;
        Pnm theirs, ours;
        ASSERT_TRUE(djpeg(dir, path, theirs));
        EXPECT_EQ(channels, theirs.channels);
        // This compares with the picture before compression, so it allows more than the
        // decoder-to-decoder check that follows.
        EXPECT_LE(maxDiff(p, theirs), 4u);
        ASSERT_TRUE(readOurs(path, ours));
        EXPECT_LE(maxDiff(ours, theirs), 1u);
    }
}

TEST_F(IMG_JpegTest, QualityOption)
{
    IMG_JpegFile f;
    struct Case {
        const char *value;
        // Values are clamped to 1..100: "0" rises to 1 and "250" drops to 100. Text without a
        // number ends at 1, just as "0" does.
        int quality;
    } cases[] = {{"0", 1}, {"250", 100}, {"abc", 1}, {"42", 42}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.quality, f.setOption(0, c.value));
        EXPECT_EQ(c.quality, f.getQuality());
    }
    // An unknown option index and a null value are both answered with 0, which cannot be mistaken
    // for a quality because the lowest one is 1.
    EXPECT_EQ(0, f.setOption(1, "5"));
    EXPECT_EQ(0, f.setOption(0, nullptr));

    // Lower quality, smaller file.
    const Pnm p = imgtest::pattern(64, 64, 3, 255);
    size_t sizes[2];
    const char *qualities[2] = {"10", "95"};
    for (int i = 0; i < 2; i++) {
        const std::string path = dir.file("q.jpg");
        IMG_Stat stat(64, 64, IMG_BYTE, IMG_RGB);
        IMG_File *file = IMGcreateFile(path.c_str(), &stat);
        ASSERT_NE(nullptr, file);
        file->setOption("quality", qualities[i]);
        std::vector<uint8_t> px(p.pixels.begin(), p.pixels.end());
        ASSERT_EQ(1, file->writeImage(px.data(), 0, 0));
        // The close has to come before the size is taken, since the image is finished there. Both
        // passes write the same path, so the size is also kept before the next pass overwrites it.
        EXPECT_EQ(1, file->close());
        delete file;
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(path, bytes));
        sizes[i] = bytes.size();
    }
    EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(IMG_JpegTest, NamesAndRefusedFiles)
{
    const Pnm p = imgtest::pattern(16, 16, 3, 255);
    ASSERT_TRUE(imgtest::writePnm(dir.file("in.ppm"), p));
    ASSERT_EQ(0, kvtest::runCommand("cjpeg -outfile " + dir.file("photo.JPG") +
                                    " " + dir.file("in.ppm")));
    Pnm ours;
    EXPECT_TRUE(readOurs(dir.file("photo.JPG"), ours));

    // No magic number: a JPEG under another extension is not recognised.
    ASSERT_EQ(0, kvtest::runCommand("cp " + dir.file("photo.JPG") + " " +
                                    dir.file("photo.jpe")));
    // Errors left by earlier steps are dropped, so the check below sees the one raised by this
    // open.
    imgtest::clearErrors();
    EXPECT_FALSE(readOurs(dir.file("photo.jpe"), ours));
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_UNRECOGNIZED));

    // CMYK images cannot be read.
    ASSERT_EQ(0, kvtest::runCommand(std::string(imgtest::convertTool()) + " " +
                                    dir.file("in.ppm") + " -colorspace CMYK " +
                                    dir.file("cmyk.jpg")));
    EXPECT_FALSE(readOurs(dir.file("cmyk.jpg"), ours));

    // A truncated file gives its lines; the missing end is supplied.
    const Pnm big = imgtest::pattern(16, 256, 3, 255);
    ASSERT_TRUE(imgtest::writePnm(dir.file("big.ppm"), big));
    ASSERT_EQ(0, kvtest::runCommand("cjpeg -outfile " + dir.file("big.jpg") +
                                    " " + dir.file("big.ppm")));
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(dir.file("big.jpg"), bytes));
    ASSERT_TRUE(kvtest::writeFile(dir.file("cut.jpg"),
                                  bytes.substr(0, bytes.size() / 2)));
    IMG_File *file = IMGopenFile(dir.file("cut.jpg").c_str());
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> px(16 * 256 * 3);
    EXPECT_EQ(1, file->readImage(px.data(), 0, 0));
    // The read above succeeds despite the missing half, so the warning count is what reveals the
    // damage. It must be read before the object is deleted.
    EXPECT_GT(static_cast<IMG_JpegFile *>(file)->getWarnings(), 0);
    delete file;
}

TEST_F(IMG_JpegTest, PathsBeginningWithStdoutWriteTheStandardOutput)
{
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    // The names below are relative, so a file created by mistake would land in the scratch
    // directory, where the SYSexists check looks for it.
    ASSERT_EQ(0, SYSchangeDir(dir.path().c_str()));
    IMG_Stat stat(8, 8, IMG_BYTE, IMG_RGB);
    for (const char *name : {"stdout.jpg", "stdoutfile.jpg"}) {
        SCOPED_TRACE(name);
        // The standard output goes to a file for the length of the write.
        const std::string captured = dir.file("captured.jpg");
        // Text already buffered must go out first, or it would end up in the captured file in
        // front of the JPEG data.
        std::fflush(stdout);
        const int saved = dup(fileno(stdout));
        ASSERT_GE(saved, 0);
        FILE *sink = std::fopen(captured.c_str(), "wb");
        ASSERT_NE(nullptr, sink);
        ASSERT_GE(dup2(fileno(sink), fileno(stdout)), 0);
        // The descriptor made by dup2 stays open on the captured file, so the stream used to open
        // it can go.
        std::fclose(sink);
        IMG_File *file = IMGcreateFile(name, &stat);
        // Results are kept in flags and asserted after the restore: a fatal assertion here would
        // leave the test with the standard output still redirected.
        bool wrote = false, closed = false;
        if (file) {
            std::vector<uint8_t> px(8 * 8 * 3, 128);
            wrote = file->writeImage(px.data(), 0, 0) == 1;
            closed = file->close() == 1;
            delete file;
        }
        // The standard output is still open after the close.
        const bool stillOpen = std::fflush(stdout) == 0 && !std::ferror(stdout);
        // This must follow the flush above, which pushes any buffered image bytes into the
        // captured file rather than to the real output.
        dup2(saved, fileno(stdout));
        close(saved);
        ASSERT_NE(nullptr, file);
        EXPECT_TRUE(wrote);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(SYSexists(dir.file(name).c_str()));
        // What went out is a JPEG the library's own tool decodes.
        Pnm theirs;
        ASSERT_TRUE(djpeg(dir, captured, theirs));
        EXPECT_EQ(8, theirs.width);
        EXPECT_EQ(8, theirs.height);
    }
    // The working directory belongs to the whole process, so later tests would otherwise start in
    // this test's scratch directory.
    ASSERT_EQ(0, SYSchangeDir(cwd));
}

// The close of a JPEG file reports failure when the image could not be
// finished (too few lines, no line at all, a library or disk error) rather
// than always answering success: a half-written file reported as a good one
// is a failure reported as success, and the caller (a render to disk, a
// cache) would keep a broken image.
TEST_F(IMG_JpegTest, IncompleteImageFailsToClose)
{
    IMG_Stat stat(8, 8, IMG_BYTE, IMG_RGB);
    IMG_File *file = IMGcreateFile(dir.file("half.jpg").c_str(), &stat);
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> line(8 * 3, 7);
    // Four of the eight lines are written and each is accepted, so the shortfall first shows at
    // the close.
    for (int y = 0; y < 4; y++)
        EXPECT_TRUE(file->writeLine(y, line.data()));
    imgtest::clearErrors();
    EXPECT_EQ(0, file->close());
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_CLOSE));
    delete file;

    // Nothing written at all.
    file = IMGcreateFile(dir.file("none.jpg").c_str(), &stat);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0, file->close());
    delete file;
}
