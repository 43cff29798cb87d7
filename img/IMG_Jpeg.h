// JPEG (JFIF) files through libjpeg: grayscale and RGB images, read from
// disk or from the program's archive, written with a quality option.
#pragma once

#include <cstdio>
#include <iosfwd>

#include "img/IMG_File.h"
#include "img/IMG_Format.h"

// The format object describes JPEG to the image library and makes a file object for each image.
// That file object is opened for reading or writing, passes lines top first, and keeps libjpeg's
// structures behind an opaque pointer, so users of this header need not include the library's own.
class VFS_Entry;

class IMG_JpegFormat : public IMG_Format {
public:
    IMG_JpegFormat();
    const char *getFormatName() const override { return "JPEG"; }
    const char *getDescription() const override;
    int checkExtension(const char *fileName) const override;
    // Refuses every magic number, so this check never identifies a file as JPEG; checkExtension
    // does that by name.
    int checkMagic(unsigned) const override { return 0; }
    int getMaxImages() const override { return 1; }
    void getMaxResolution(unsigned *width, unsigned *height) const override;
    int isTopFirst() const override { return 1; }
    int writesToStream() const override { return 0; }
    int canWriteStream() const override { return 1; }
    const UT_String *getOptionNames() const override;
    const char *getOptionHelp(int index) const override;
    IMG_File *createFile() const override;
    using IMG_Format::checkMagic;
};

struct IMG_JpegState; // the library's objects and their error handling

class IMG_JpegFile : public IMG_File {
public:
    IMG_JpegFile();
    ~IMG_JpegFile() override;

    int openRead(const char *path) override;
    int readScanline(int y, void *line) override;
    int openWrite(const char *path, const IMG_Stat *stat) override;
    int writeScanline(int y, const void *line) override;
    int closeFile() override;
    int setOption(int index, const char *value) override;
    using IMG_File::setOption;

    int getQuality() const { return myQuality; }
    int getWarnings() const;

private:
    std::istream *myStream;
    VFS_Entry *myEntry;
    FILE *myOutput;
    int myQuality;
    int myChannels;
    // Made on the first open and kept until destruction, so getWarnings still answers after
    // closing.
    IMG_JpegState *myState;
    int myIsStdout;
};
