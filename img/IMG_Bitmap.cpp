#include "img/IMG_Bitmap.h"

#include "util/UT_Endian.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// The longer versions of the 40-byte information header (52, 56, 108 and
// 124 bytes) begin with its fields; their extra fields are skipped so that
// the palette and the rows are found after them (read as 40 bytes, the
// extra fields would be taken for the palette and every row would shift).
// Any other size is taken as 40.
bool longerInfoSize(unsigned size)
{
    return size == 52 || size == 56 || size == 108 || size == 124;
}

} // namespace

int IMG_BitmapFormat::checkExtension(const char *fileName) const
{
    return IMGhasExtension(fileName, ".bmp");
}

int IMG_BitmapFormat::checkMagic(unsigned magic) const
{
    return (magic & 0xFFFF) == 0x4D42;
}

void IMG_BitmapFormat::getMaxResolution(unsigned *width,
                                        unsigned *height) const
{
    *width = 32767;
    *height = 32767;
}

IMG_File *IMG_BitmapFormat::createFile() const
{
    return new IMG_BitmapFile;
}

IMG_Format *IMGinstallBitmapFormat()
{
    static IMG_BitmapFormat *format = new IMG_BitmapFormat;
    return IMGkeepRegistered(format);
}

IMG_BitmapFile::IMG_BitmapFile()
    : myPaletteEntries(0), myBits(24), myPosition(0)
{
    std::memset(myPalette, 0, sizeof myPalette);
}

IMG_BitmapFile::~IMG_BitmapFile()
{
    close();
}

int IMG_BitmapFile::readBytes(void *buf, size_t n)
{
    std::istream *in = input();
    if (!in)
        return 0;
    in->read(static_cast<char *>(buf), std::streamsize(n));
    if (size_t(in->gcount()) != n)
        return 0;
    myPosition += (long long)n;
    return 1;
}

int IMG_BitmapFile::open(int readMagic, unsigned magic)
{
    return readHeader(readMagic, magic);
}

int IMG_BitmapFile::readHeader(int readMagic, unsigned magic)
{
    unsigned char h[54];
    myPosition = 0;
    if (readMagic) {
        if (!readBytes(h, 54))
            return 0;
    } else {
        myPosition = 4;
        UTputLittleEndian32(h, magic);
        if (!readBytes(h + 4, 50))
            return 0;
    }
    if (UTgetLittleEndian16(h) != 0x4D42)
        return 0;
    const unsigned dataOffset = UTgetLittleEndian32(h + 10);
    const unsigned infoSize = UTgetLittleEndian32(h + 14);
    const int width = int(UTgetLittleEndian32(h + 18));
    const int height = int(UTgetLittleEndian32(h + 22));
    const unsigned planes = UTgetLittleEndian16(h + 26);
    const unsigned bits = UTgetLittleEndian16(h + 28);
    const unsigned compression = UTgetLittleEndian32(h + 30);
    const unsigned coloursUsed = UTgetLittleEndian32(h + 46);
    if (planes != 1 ||
        (bits != 8 && bits != 24) || compression != 0)
        return 0;
    if (width < 1 || width > MAX_SIDE || height < 1 || height > MAX_SIDE)
        return 0;
    // The longer headers carry colour masks and colour space fields that an
    // uncompressed file does not need.
    unsigned char skip[124 - 40];
    if (longerInfoSize(infoSize) && !readBytes(skip, infoSize - 40))
        return 0;
    myBits = int(bits);
    myPaletteEntries = 0;
    std::memset(myPalette, 0, sizeof myPalette);
    if (bits == 8) {
        const unsigned entries = coloursUsed ? coloursUsed : 256;
        if (entries > 256)
            return 0;
        unsigned char table[256 * 4];
        if (!readBytes(table, size_t(entries) * 4))
            return 0;
        for (unsigned i = 0; i < entries; i++) {
            myPalette[i][0] = table[4 * i + 2];
            myPalette[i][1] = table[4 * i + 1];
            myPalette[i][2] = table[4 * i];
            myPalette[i][3] = 255;
        }
        myPaletteEntries = int(entries);
    }
    // The pixel rows start at the data offset when it leaves a gap after
    // the palette (or the header); an offset inside them is not trusted and
    // the rows are taken to follow directly.
    long long gap = (long long)dataOffset - myPosition;
    unsigned char buf[4096];
    while (gap > 0) {
        const size_t piece = gap > 4096 ? 4096 : size_t(gap);
        if (!readBytes(buf, piece))
            return 0;
        gap -= (long long)piece;
    }
    // Every line, with its padding to four bytes, must be in the file
    // before a picture is sized for them.
    const long long rowBytes = ((long long)width * (bits / 8) + 3) & ~3LL;
    const long long left = inputBytesLeft();
    if (left >= 0 && left < rowBytes * height) {
        IMGreportRefused(myFileStat.name.buffer(),
                         "pixel data shorter than the image");
        return 0;
    }
    myFileStat.set(width, height, IMG_BYTE, IMG_BGR, 1,
                   myFileStat.name.buffer());
    return 1;
}

int IMG_BitmapFile::readScanline(int y, void *line)
{
    const int width = myFileStat.width;
    if (y < 0 || y >= myFileStat.height || !line || !input())
        return 0;
    unsigned char *out = static_cast<unsigned char *>(line);
    const int bytesPerPixel = myBits / 8;
    if (!readBytes(out, size_t(width) * bytesPerPixel))
        return 0;
    if (myBits == 8) {
        // Expanded in place from the last pixel to the first, so no index
        // is overwritten before it is read. Indices beyond the palette read
        // as black.
        for (int i = width - 1; i >= 0; i--) {
            const unsigned char *c = myPalette[out[i]];
            unsigned char *p = out + 3 * i;
            const unsigned char r = c[0], g = c[1], b = c[2];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    const int rem = (width * bytesPerPixel) % 4;
    if (rem) {
        unsigned char pad[4];
        if (!readBytes(pad, size_t(4 - rem)))
            return 0;
    }
    return 1;
}

int IMG_BitmapFile::create(const IMG_Stat *stat)
{
    if (!stat)
        return 0;
    myFileStat = *stat;
    if (stat->width < 1 || stat->height < 1 || stat->width > 32767 ||
        stat->height > 32767)
        return 0;
    if (!(stat->type == IMG_BYTE && stat->model == IMG_BGR) &&
        !setTranslation(IMG_BYTE, IMG_BGR))
        return 0;
    return writeHeader();
}

int IMG_BitmapFile::writeHeader()
{
    std::ostream *out = output();
    if (!out)
        return 0;
    const unsigned width = unsigned(myFileStat.width);
    const unsigned height = unsigned(myFileStat.height);
    const unsigned rowBytes = (width * 3 + 3) & ~3u;
    unsigned char h[54] = {};
    h[0] = 'B';
    h[1] = 'M';
    UTputLittleEndian32(h + 2, 54 + height * rowBytes);
    UTputLittleEndian32(h + 10, 54);
    UTputLittleEndian32(h + 14, 40);
    UTputLittleEndian32(h + 18, width);
    UTputLittleEndian32(h + 22, height);
    UTputLittleEndian16(h + 26, 1);
    UTputLittleEndian16(h + 28, 24);
    UTputLittleEndian32(h + 34, height * rowBytes);
    UTputLittleEndian32(h + 38, 2400);
    UTputLittleEndian32(h + 42, 2400);
    out->write(reinterpret_cast<const char *>(h), 2);
    out->write(reinterpret_cast<const char *>(h + 2), 52);
    return out->good() ? 1 : 0;
}

int IMG_BitmapFile::writeScanline(int y, const void *line)
{
    std::ostream *out = output();
    if (!out || y < 0 || y >= myFileStat.height || !line)
        return 0;
    const int width = myFileStat.width;
    out->write(static_cast<const char *>(line), std::streamsize(width) * 3);
    static const char zeros[4] = {};
    const int pad = (4 - (3 * width) % 4) % 4;
    if (pad)
        out->write(zeros, pad);
    return out->good() ? 1 : 0;
}

int IMG_BitmapFile::closeFile()
{
    if (std::ostream *out = output()) {
        out->flush();
        return out->good() ? 1 : 0;
    }
    return 1;
}
