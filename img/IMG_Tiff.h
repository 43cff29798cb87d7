// TIFF files through libtiff: grey (min-is-black or min-is-white), RGB and
// RGBA of 8-bit, 16-bit, 32-bit integer and float samples, colour maps,
// strips, tiles and separate planes read as stored; other photometric kinds
// (CMYK, YCbCr, CIE L*a*b*, samples of fewer than 8 bits) through libtiff's
// 8-bit RGBA reader, or refused when it cannot read them. Files of other
// than 1, 3 or 4 samples per pixel (grey with alpha) are refused. The extensions
// ".tif16" and ".tif3" choose 16-bit and three-channel output.
#pragma once

#include <cstdio>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "img/IMG_File.h"
#include "img/IMG_Format.h"

class VFS_Entry;

class IMG_TiffFormat : public IMG_Format {
public:
    const char *getFormatName() const override { return "TIFF"; }
    const char *getDescription() const override;
    int checkExtension(const char *fileName) const override;
    int checkMagic(unsigned magic) const override;
    int getMaxImages() const override { return 1; }
    void getMaxResolution(unsigned *width, unsigned *height) const override;
    int isRandomAccessRead() const override { return 1; }
    int writesToStream() const override { return 0; }
    const UT_String *getOptionNames() const override;
    const char *getOptionHelp(int index) const override;
    IMG_File *createFile() const override;
    using IMG_Format::checkMagic;
};

class IMG_TiffFile : public IMG_File {
public:
    IMG_TiffFile();
    ~IMG_TiffFile() override;

    int openRead(const char *path) override;
    int readScanline(int y, void *line) override;
    int openWrite(const char *path, const IMG_Stat *stat) override;
    int writeScanline(int y, const void *line) override;
    int closeFile() override;
    int setOption(int index, const char *value) override;
    using IMG_File::setOption;

    int getCompression() const { return myCompression; }
    int getDepth() const { return myDepth; }

    // The stream of a file read from the program's archive.
    struct ArchiveStream {
        std::istream *in;
        VFS_Entry *entry;
        FILE *out = nullptr; // the file being written
    };

private:
    struct RgbaReader;

    int readHeader();
    int refuse(const char *reason);
    int checkStoredData(int compression, uint32_t height);
    const unsigned char *readBandRow(int row);
    int fillStripBand(int band);
    int fillSeparateBand(int band, size_t rows);
    int fillTiledBand(int band, size_t rows);
    int fillRgbaBand(int band, size_t rows);

    ArchiveStream myArchive;
    void *myTiff; // TIFF*
    std::unique_ptr<RgbaReader> myRgba;
    // The decoded rows of one strip or one row of tiles (a band), and the
    // buffers a band is put together from.
    std::vector<unsigned char> myBand;
    std::vector<unsigned char> myPlane;
    std::vector<unsigned char> myTile;
    std::vector<uint32_t> myPacked;
    int myCachedBand;
    unsigned short *myRedMap, *myGreenMap, *myBlueMap;
    int myCompression;
    int myOrientation;
    int myBandRows;
    int myDirectTiles;
    int myInvert;
    int mySamples;
    int myFlip;
    int myDepth;
    int myBits;
    int mySeparate;
    int myTiled;
    size_t myRowBytes;
    int myLinesWritten;
};
