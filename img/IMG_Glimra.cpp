/*
 * Reads and writes images of four bytes a pixel: a 512-byte little-endian header, a data offset,
 * then scan lines held as packets in fixed-size blocks. Opening checks the header and moves on to
 * the pixel data; creating writes the header and pads up to that data. Lines must then be read or
 * written strictly in order from 0, because the byte position, the next line and a partly filled
 * block carry over between calls. Reading also takes unpacked lines, while writing makes packets.
 * Pixels are stored as ABGR, and RGBA is served by reversing each pixel's bytes.
 */
#include "img/IMG_Glimra.h"
#include "math/UT_FunctionTable.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <utility>

namespace {

const unsigned kMagic = 0xE8EB;
// Accepted on reading; create() writes kMagic.
const unsigned kMagicOld = 0xE880;

// Copies count pixels, reversing each pixel's four bytes when swap is set.
void copyPixels(unsigned char *dst, const unsigned char *src, int count,
                int swap)
{
    std::memcpy(dst, src, size_t(count) * 4);
    if (swap)
        UTswapBytes(reinterpret_cast<unsigned int *>(dst), count);
}

} // namespace

// IMG_GlimraFormat

const char *IMG_GlimraFormat::getDescription() const
{
    return "GLIMRA/Kelvo Image Format - 8 bit RGBA channels";
}

// The comparison is case-sensitive: "shot.pic" matches, "shot.PIC" does not.
int IMG_GlimraFormat::checkExtension(const char *fileName) const
{
    return IMGhasExtension(fileName, ".pic");
}

// Two bytes decide: a file starting EB E8 gives low = 0xE8EB whatever follows. open() compares all
// four bytes.
int IMG_GlimraFormat::checkMagic(unsigned magic) const
{
    const unsigned low = magic & 0xFFFF;
    return low == kMagic || low == kMagicOld;
}

void IMG_GlimraFormat::getMaxResolution(unsigned *width,
                                        unsigned *height) const
{
    *width = 8192;
    *height = 32767;
}

IMG_File *IMG_GlimraFormat::createFile() const
{
    return new IMG_GlimraFile;
}

IMG_Format *IMGinstallGlimraFormat()
{
    // The constructor registers the format on the first call; later calls reuse the same object,
    // and IMGkeepRegistered() puts it back if the registry was emptied in between.
    static IMG_GlimraFormat *format = new IMG_GlimraFormat;
    return IMGkeepRegistered(format);
}

// IMG_GlimraFile

IMG_GlimraFile::IMG_GlimraFile()
    : myPosition(0), myGlimraFlags(0), myNextLine(0), myBlockPos(0),
      mySwapBytes(0)
{
}

// Closing happens here because virtual calls made from the base destructor would no longer reach
// this class's overrides.
IMG_GlimraFile::~IMG_GlimraFile()
{
    close();
}

// All or nothing: a short read returns 0 and leaves myPosition alone. readScanline() finds block
// ends from myPosition, so input must be consumed through here to keep it right.
int IMG_GlimraFile::readBytes(void *buf, int n)
{
    std::istream *in = input();
    if (!in || n < 0)
        return 0;
    if (n == 0)
        return 0;
    in->read(static_cast<char *>(buf), n);
    if (in->gcount() != n)
        return 0;
    myPosition += n;
    return n;
}

int IMG_GlimraFile::writeBytes(const void *buf, int n)
{
    std::ostream *out = output();
    if (!out || n <= 0)
        return 0;
    out->write(static_cast<const char *>(buf), n);
    return out->good() ? n : 0;
}

void IMG_GlimraFile::flushOutput()
{
    if (std::ostream *out = output())
        out->flush();
}

// Reads and discards instead of seeking, which keeps myPosition correct and needs no seekable
// input. For n = 10000 the pieces are 4096, 4096 and 1808; zero or less succeeds without reading.
int IMG_GlimraFile::skipBytes(long n)
{
    unsigned char buf[4096];
    while (n > 0) {
        const int piece = n > 4096 ? 4096 : int(n);
        if (readBytes(buf, piece) != piece)
            return 0;
        n -= piece;
    }
    return 1;
}

int IMG_GlimraFile::writeZeros(int n)
{
    static const unsigned char zeros[1024] = {};
    while (n > 0) {
        const int piece = n > 1024 ? 1024 : n;
        if (writeBytes(zeros, piece) != piece)
            return 0;
        n -= piece;
    }
    return 1;
}

// With readMagic unset the caller has already consumed the first four bytes, so they are rebuilt
// from magic and counted in myPosition. Both paths leave a full header and a position of 512.
int IMG_GlimraFile::open(int readMagic, unsigned magic)
{
    unsigned char header[512];
    myPosition = 0;
    if (readMagic) {
        if (readBytes(header, 512) != 512)
            return 0;
    } else {
        myPosition = 4;
        UTputLittleEndian32(header, magic);
        if (readBytes(header + 4, 508) != 508)
            return 0;
    }
    unsigned char offsetBytes[4];
    if (readBytes(offsetBytes, 4) != 4)
        return 0;
    const unsigned first = UTgetLittleEndian32(header);
    if (first != kMagic && first != kMagicOld)
        return 0;
    if (UTgetLittleEndian16(header + 470) == 2)
        myGlimraFlags |= RAW_LINES;
    // The position is now 516, so the smallest offset accepted is 517. An offset of 1024 skips 508
    // bytes.
    const unsigned long dataOffset = UTgetLittleEndian32(offsetBytes);
    if (dataOffset <= (unsigned long)myPosition)
        return 0;
    if (!skipBytes(long(dataOffset - (unsigned long)myPosition)))
        return 0;
    const int width = int16_t(UTgetLittleEndian16(header + 462));
    const int height = int16_t(UTgetLittleEndian16(header + 460));
    // Images with no pixels, or with sides stored negative, are refused.
    if (width < 1 || height < 1)
        return 0;
    // The fewest bytes a line can take: four a pixel for raw lines; a
    // packet word and a run of up to 256 pixels in five bytes otherwise.
    // The file must hold that much for every line before a picture is
    // sized for them.
    const long long perLine = (myGlimraFlags & RAW_LINES)
                                  ? 4LL * width
                                  : 2 + 4LL * ((width + 255) / 256);
    // A negative count turns the check off. A 640 x 480 image needs 2560 * 480 = 1228800 bytes
    // raw, but only (2 + 4 * 3) * 480 = 6720 when packed.
    const long long left = inputBytesLeft();
    if (left >= 0 && left < perLine * height) {
        IMGreportRefused(myFileStat.name.buffer(),
                         "pixel data shorter than the image");
        return 0;
    }
    myFileStat.set(width, height, IMG_BYTE, IMG_ABGR, 1,
                   myFileStat.name.buffer());
    myNextLine = 0;
    return 1;
}

int IMG_GlimraFile::setTranslation(int type, int model)
{
    // Stored ABGR differs from RGBA only in byte order, so readScanline() reverses the bytes
    // itself and the base class translator is dropped.
    if (isReading() && type == IMG_BYTE && model == IMG_RGBA) {
        mySwapBytes = 1;
        myTranslator = 0;
        myTranslation.clear();
        myCallerStat = myFileStat;
        myCallerStat.type = IMG_BYTE;
        myCallerStat.model = IMG_RGBA;
        return 1;
    }
    // Cleared before the base class sets up its own conversion, which expects pixels in the stored
    // order.
    mySwapBytes = 0;
    return IMG_File::setTranslation(type, model);
}

int IMG_GlimraFile::isTranslating() const
{
    return mySwapBytes || myTranslator != 0;
}

int IMG_GlimraFile::create(const IMG_Stat *stat)
{
    if (!stat)
        return 0;
    myFileStat = *stat;
    // Sides are stored in 16 signed bits.
    if (stat->width < 1 || stat->height < 1 || stat->width > 32767 ||
        stat->height > 32767)
        return 0;
    // ABGR goes out as it stands and RGBA is reversed during encoding. Other layouts pass if the
    // base class can translate them or if they take four bytes a pixel.
    if (stat->type == IMG_BYTE && stat->model == IMG_ABGR) {
        mySwapBytes = 0;
    } else if (stat->type == IMG_BYTE && stat->model == IMG_RGBA) {
        mySwapBytes = 1;
    } else if (!IMG_File::setTranslation(IMG_BYTE, IMG_ABGR)) {
        if (IMGbytesPerPixel(stat->type, stat->model) != 4)
            return 0;
    }
    unsigned char header[512] = {};
    UTputLittleEndian32(header, kMagic);
    UTputLittleEndian16(header + 4, 1);
    std::memcpy(header + 134, "R8G8B8A8", 9);
    // open() takes the height from 460 and the width from 462. The 0 at 470 marks packed lines; a
    // 2 there would make it read raw ones.
    UTputLittleEndian16(header + 460, uint16_t(stat->height));
    UTputLittleEndian16(header + 462, uint16_t(stat->width));
    UTputLittleEndian16(header + 464, uint16_t(stat->height));
    UTputLittleEndian16(header + 466, uint16_t(stat->width));
    UTputLittleEndian16(header + 468, 15);
    UTputLittleEndian16(header + 470, 0);
    UTputLittleEndian16(header + 472, BLOCK_SIZE);
    unsigned char tail[8] = {};
    // Header and tail take 520 bytes and zeros fill the rest, so the first block starts exactly at
    // the stored offset.
    UTputLittleEndian32(tail, DATA_OFFSET);
    if (writeBytes(header, 512) != 512 || writeBytes(tail, 8) != 8 ||
        !writeZeros(DATA_OFFSET - 520))
        return 0;
    flushOutput();
    std::ostream *out = output();
    return out && out->good();
}

// Returns the width on success and 0 on failure. The buffer must hold four bytes for each pixel of
// the line.
int IMG_GlimraFile::readScanline(int y, void *line)
{
    const int width = myFileStat.width;
    if (y != myNextLine || y >= myFileStat.height || !line)
        return 0;
    unsigned char *out = static_cast<unsigned char *>(line);
    if (myGlimraFlags & RAW_LINES) {
        if (readBytes(out, width * 4) != width * 4)
            return 0;
        if (mySwapBytes)
            UTswapBytes(reinterpret_cast<unsigned int *>(out), width);
        myNextLine++;
        return width;
    }
    unsigned char word[2];
    if (readBytes(word, 2) != 2)
        return 0;
    int pixels = 0;
    for (;;) {
        // The top four bits are the type and the low twelve the count less one: 0x2004 is type 2
        // with 5 run groups.
        const unsigned w = UTgetLittleEndian16(word);
        const int type = int(w >> 12);
        const int count = int(w & 0xFFF) + 1;
        if (type == 0) {
            // Type 0 ends a block. If the word was the block's last two bytes, rest is 0 and
            // nothing may be skipped, or a whole block would be lost.
            const long rest = myPosition % BLOCK_SIZE;
            if (rest && !skipBytes(BLOCK_SIZE - rest))
                return 0;
        } else if (type == 1) {
            myPacket.resize(size_t(count) * 4);
            if (readBytes(myPacket.data(), count * 4) != count * 4)
                return 0;
            // A packet that runs past the line fails the line, as does a
            // run group below: the file layer takes any other answer for a
            // whole line read.
            if (pixels + count > width)
                return 0;
            copyPixels(out + size_t(pixels) * 4, myPacket.data(), count,
                       mySwapBytes);
            pixels += count;
        } else if (type == 2) {
            myPacket.resize(size_t(count) * 5);
            if (readBytes(myPacket.data(), count * 5) != count * 5)
                return 0;
            for (int g = 0; g < count; g++) {
                const unsigned char *group = myPacket.data() + 5 * g;
                // The first byte is the run length less one, so 0 means 1 pixel and 255 means 256.
                const int k = group[0] + 1;
                if (pixels + k > width) {
                    UTprintError("overrun: %d %d\r\n", pixels + k,
                                 width);
                    return 0;
                }
                unsigned char px[4];
                copyPixels(px, group + 1, 1, mySwapBytes);
                for (int i = 0; i < k; i++)
                    std::memcpy(out + size_t(pixels + i) * 4, px, 4);
                pixels += k;
            }
        } else {
            return 0;
        }
        // Stops before reading another word, since the next one belongs to the following line or
        // ends the block.
        if (pixels == width) {
            myNextLine++;
            return width;
        }
        if (readBytes(word, 2) != 2)
            return 0;
    }
}

void IMG_GlimraFile::putWord(unsigned short w)
{
    UTputLittleEndian16(myBlock.data() + myBlockPos, uint16_t(w));
    myBlockPos += 2;
}

// Writes a whole block even when partly filled. The end word needs two free bytes at myBlockPos,
// which writePackets() reserves; clearing the buffer afterwards keeps old pixels out of the next
// block's unused tail.
int IMG_GlimraFile::flushBlock()
{
    if (myBlockPos == 0)
        return 1;
    UTputLittleEndian16(myBlock.data() + myBlockPos, 0);
    const int ok = writeBytes(myBlock.data(), BLOCK_SIZE) == BLOCK_SIZE;
    std::memset(myBlock.data(), 0, BLOCK_SIZE);
    myBlockPos = 0;
    return ok;
}

// Returns the number of five-byte groups, or -1 when raw pixels are smaller. Four different pixels
// have a limit of 16: three groups use 15, the fourth would reach 20, so the line goes out raw.
int IMG_GlimraFile::encodeRuns(const unsigned char *line, int width)
{
    const size_t limit = size_t(width) * 4;
    // Room for every group the limit allows, and the one that passes it.
    if (myRuns.size() < limit + 5)
        myRuns.resize(limit + 5);
    unsigned char *out = myRuns.data();
    size_t used = 0;
    int i = 0;
    while (i < width) {
        uint32_t current;
        std::memcpy(&current, line + size_t(i) * 4, 4);
        int run = 1;
        while (i + run < width && run < 256) {
            uint32_t next;
            std::memcpy(&next, line + size_t(i + run) * 4, 4);
            if (next != current)
                break;
            run++;
        }
        // Groups that outgrow the raw pixels give up; a single group is
        // always kept, so a one-pixel line is one run.
        if (used && used + 5 > limit)
            return -1;
        out[used] = (unsigned char)(run - 1);
        copyPixels(out + used + 1, line + size_t(i) * 4, 1, mySwapBytes);
        used += 5;
        i += run;
    }
    return int(used / 5);
}

// Writes items of itemBytes each as packets of one type, ending blocks that
// cannot take the rest; each packet keeps room for its header word and the
// end-of-block word.
int IMG_GlimraFile::writePackets(int type, const unsigned char *data,
                                 int items, int itemBytes)
{
    // Run groups were already reversed in encodeRuns(); reversing them again would undo it.
    const int swapLiteral = type == 1 && mySwapBytes;
    while (BLOCK_SIZE - int(myBlockPos) < itemBytes * items + 4) {
        const int room = BLOCK_SIZE - int(myBlockPos);
        // The 4 covers the packet's word and the end word. With 20 bytes left and 5-byte groups,
        // fit is 3, using 2 + 15 + 2 = 19. With less than one item's room, fit is 0 and the block
        // is just flushed. The count less one must stay within twelve bits, so BLOCK_SIZE may not
        // allow more than 4096 items.
        const int fit = (room - 4) / itemBytes;
        if (fit >= 1) {
            putWord((unsigned short)(type << 12 | (fit - 1)));
            if (swapLiteral)
                copyPixels(myBlock.data() + myBlockPos, data, fit, 1);
            else
                std::memcpy(myBlock.data() + myBlockPos, data,
                            size_t(fit) * itemBytes);
            myBlockPos += size_t(fit) * itemBytes;
            data += size_t(fit) * itemBytes;
            items -= fit;
        }
        if (!flushBlock())
            return 0;
    }
    if (items > 0) {
        putWord((unsigned short)(type << 12 | (items - 1)));
        if (swapLiteral)
            copyPixels(myBlock.data() + myBlockPos, data, items, 1);
        else
            std::memcpy(myBlock.data() + myBlockPos, data,
                        size_t(items) * itemBytes);
        myBlockPos += size_t(items) * itemBytes;
    }
    return 1;
}

int IMG_GlimraFile::writeScanline(int y, const void *line)
{
    const int width = myFileStat.width;
    if (y != myNextLine || y >= myFileStat.height || !line)
        return 0;
    if (myBlock.empty()) {
        myBlock.assign(BLOCK_SIZE, 0);
        myBlockPos = 0;
    }
    const unsigned char *pixels = static_cast<const unsigned char *>(line);
    const int groups = encodeRuns(pixels, width);
    int ok;
    if (groups >= 0)
        ok = writePackets(2, myRuns.data(), groups, 5);
    else
        ok = writePackets(1, pixels, width, 4);
    if (!ok)
        return 0;
    myNextLine++;
    // Lines share blocks, so the last one must push out the partly filled block.
    if (myNextLine == myFileStat.height && !flushBlock())
        return 0;
    return width;
}

int IMG_GlimraFile::closeFile()
{
    int ok = 1;
    if (!isReading() && output()) {
        flushOutput();
        // An image that did not get all its lines is incomplete.
        if (myNextLine != myFileStat.height || !output()->good())
            ok = 0;
    }
    // Packets still waiting here belong to an unfinished image, already reported as failed, and
    // are dropped.
    myBlock.clear();
    myBlock.shrink_to_fit();
    return ok;
}
