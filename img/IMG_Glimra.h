// The system's own image format: 8-bit four-channel images (alpha, blue,
// green, red), a fixed 512-byte header and lines stored as run-length
// packets in 1024-byte blocks.
#pragma once

#include <vector>

#include "img/IMG_File.h"
#include "img/IMG_Format.h"

// The format object answers the image library's questions about this kind of file (its name,
// extension, magic number and limits) and makes the file object that handles one image. The file
// object keeps the state of that image between calls: a position, the next line, one block with a
// place in it, and separate buffers for encoded runs and packet data.
class IMG_GlimraFormat : public IMG_Format {
public:
    const char *getFormatName() const override { return "GLIMRA"; }
    const char *getDescription() const override;
    int checkExtension(const char *fileName) const override;
    // Declaring this overload would hide the base class's others of the same name; the using
    // declaration below keeps them callable.
    int checkMagic(unsigned magic) const override;
    int getMaxImages() const override { return 1; }
    void getMaxResolution(unsigned *width, unsigned *height) const override;
    int canWriteStream() const override { return 1; }
    IMG_File *createFile() const override;
    using IMG_Format::checkMagic;
};

class IMG_GlimraFile : public IMG_File {
public:
    // DATA_OFFSET is two whole blocks (2 * 1024), well past the 512-byte header.
    enum { BLOCK_SIZE = 1024, DATA_OFFSET = 2048, RAW_LINES = 4 };

    IMG_GlimraFile();
    ~IMG_GlimraFile() override;

    int open(int readMagic, unsigned magic) override;
    int create(const IMG_Stat *stat) override;
    int readScanline(int y, void *line) override;
    int writeScanline(int y, const void *line) override;
    int closeFile() override;
    int setTranslation(int type, int model) override;
    int isTranslating() const override;

    // These three are virtual, so a derived class can replace the byte input and output.
    virtual int readBytes(void *buf, int n);
    virtual int writeBytes(const void *buf, int n);
    virtual void flushOutput();

private:
    int skipBytes(long n);
    int writeZeros(int n);
    int flushBlock();
    void putWord(unsigned short w);
    int encodeRuns(const unsigned char *line, int width);
    int writePackets(int type, const unsigned char *data, int items,
                     int itemBytes);

    long myPosition;
    int myGlimraFlags;
    int myNextLine;
    std::vector<unsigned char> myBlock;
    size_t myBlockPos;
    int mySwapBytes;
    std::vector<unsigned char> myRuns;  // encoded groups of one line
    std::vector<unsigned char> myPacket; // packet data being read
};
