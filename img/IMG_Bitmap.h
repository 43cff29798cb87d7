// Uncompressed Windows bitmaps: read as 8-bit blue-green-red lines from
// 8-bit (palette) and 24-bit files, written as 24-bit files.
#pragma once

#include "img/IMG_File.h"
#include "img/IMG_Format.h"

// Splits bitmap support between a stateless format class, which answers questions about names,
// magic numbers and limits, and a file class, which holds the palette and read position between
// calls. Callers reach both through the virtual functions of their base classes.
class IMG_BitmapFormat : public IMG_Format {
public:
    const char *getFormatName() const override { return "Bitmap"; }
    const char *getDescription() const override
    {
        return "Windows Bitmap format";
    }
    int checkExtension(const char *fileName) const override;
    // Declaring this override hides the base class's other checkMagic overloads; the using line
    // below makes them visible again.
    int checkMagic(unsigned magic) const override;
    int getMaxImages() const override { return 1; }
    void getMaxResolution(unsigned *width, unsigned *height) const override;
    IMG_File *createFile() const override;
    using IMG_Format::checkMagic;
};

class IMG_BitmapFile : public IMG_File {
public:
    // Fits the signed 16-bit sides that IMG_Raster::setSize is given (at most 32767).
    enum { MAX_SIDE = 16384 };

    IMG_BitmapFile();
    ~IMG_BitmapFile() override;

    int open(int readMagic, unsigned magic) override;
    int create(const IMG_Stat *stat) override;
    int readScanline(int y, void *line) override;
    int writeScanline(int y, const void *line) override;
    int closeFile() override;

private:
    int readHeader(int readMagic, unsigned magic);
    int writeHeader();
    int readBytes(void *buf, size_t n);

    // With 256 rows, every 8-bit pixel value indexes inside the table, whatever the entry count.
    unsigned char myPalette[256][4]; // red, green, blue, 255
    int myPaletteEntries;
    int myBits;
    long long myPosition;
};
