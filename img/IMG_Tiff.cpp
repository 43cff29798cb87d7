#include "img/IMG_Tiff.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <istream>
#include <string>

#include <tiffio.h>

#include "img/IMG_File.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "util/UT_ErrorManager.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Socket.h"
#include "sys/SYS_Time.h"
#include "util/UT_DateFormat.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

namespace {

TIFF *tiffOf(void *p)
{
    return static_cast<TIFF *>(p);
}

// openRead installs this as libtiff's warning handler, which is one setting for the whole process,
// so other users of the library lose their warnings too.
void quietWarning(const char *, const char *, va_list) {}

IMG_TiffFile::ArchiveStream *streamOf(thandle_t h)
{
    return static_cast<IMG_TiffFile::ArchiveStream *>(h);
}

// A short count at the end of the data is how libtiff learns that a read failed. Such a read also
// leaves the stream's eof and fail bits set, which seekStream and streamSize clear before they
// move.
tmsize_t readStream(thandle_t h, void *buf, tmsize_t n)
{
    std::istream *in = streamOf(h)->in;
    if (!in || n <= 0)
        return 0;
    in->read(static_cast<char *>(buf), std::streamsize(n));
    return tmsize_t(in->gcount());
}

tmsize_t writeNothing(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t seekStream(thandle_t h, toff_t offset, int whence)
{
    std::istream *in = streamOf(h)->in;
    if (!in)
        return toff_t(-1);
    // Without this, a stream that once read past its end would refuse to seek, and tellg would
    // answer -1 from then on.
    in->clear();
    const std::ios::seekdir dir = whence == SEEK_SET   ? std::ios::beg
                                  : whence == SEEK_CUR ? std::ios::cur
                                                       : std::ios::end;
    in->seekg(std::streamoff(offset), dir);
    const std::streamoff pos = in->tellg();
    return pos < 0 ? toff_t(-1) : toff_t(pos);
}

// Both pointers are zeroed so that the stream goes back to the archive once: TIFFClose calls this,
// and the test of myArchive.in in closeFile then finds nothing left to do.
int closeStream(thandle_t h)
{
    IMG_TiffFile::ArchiveStream *s = streamOf(h);
    if (s->in)
        vfsGetArchive(0)->closeStream(s->in, s->entry);
    s->in = 0;
    s->entry = 0;
    return 1;
}

// Writing goes to a stdio stream the data door opened.
FILE *fileOf(thandle_t h)
{
    return static_cast<IMG_TiffFile::ArchiveStream *>(h)->out;
}

tmsize_t readOut(thandle_t h, void *buf, tmsize_t n)
{
    FILE *f = fileOf(h);
    return f && n > 0 ? tmsize_t(std::fread(buf, 1, size_t(n), f)) : 0;
}

tmsize_t writeOut(thandle_t h, void *buf, tmsize_t n)
{
    FILE *f = fileOf(h);
    return f && n > 0 ? tmsize_t(std::fwrite(buf, 1, size_t(n), f)) : 0;
}

toff_t seekOut(thandle_t h, toff_t offset, int whence)
{
    FILE *f = fileOf(h);
    if (!f || fseeko(f, off_t(offset), whence) != 0)
        return toff_t(-1);
    const off_t pos = ftello(f);
    return pos < 0 ? toff_t(-1) : toff_t(pos);
}

// fclose writes out what stdio still buffers, so a failed write may first show here. The pointer
// is dropped even on failure, because a FILE may not be used or closed again after fclose.
int closeOut(thandle_t h)
{
    IMG_TiffFile::ArchiveStream *s = static_cast<IMG_TiffFile::ArchiveStream *>(h);
    const int failed = s->out && std::fclose(s->out) != 0;
    s->out = 0;
    return failed ? -1 : 0;
}

// Measures by seeking to the end and back, so that the position libtiff writes at next is
// unchanged. A file that cannot be measured counts as 0 bytes.
toff_t outSize(thandle_t h)
{
    FILE *f = fileOf(h);
    if (!f)
        return 0;
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(f);
    fseeko(f, here, SEEK_SET);
    return end < 0 ? 0 : toff_t(end);
}

// checkStoredData also asks for the size through this callback. An answer of 0 on failure makes it
// refuse the image, since no strip fits in an empty file.
toff_t streamSize(thandle_t h)
{
    std::istream *in = streamOf(h)->in;
    if (!in)
        return 0;
    in->clear();
    const std::streamoff here = in->tellg();
    in->seekg(0, std::ios::end);
    const std::streamoff end = in->tellg();
    in->seekg(here < 0 ? 0 : here, std::ios::beg);
    return end < 0 ? 0 : toff_t(end);
}

// The 0 tells libtiff that the file cannot be memory mapped, so it falls back to the read and seek
// callbacks.
int mapNothing(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapNothing(thandle_t, void *, toff_t) {}

// The position of a name is the index that getOptionHelp and setOption take: 0 for the
// compression, 1 for the depth. The order must stay the same in all three.
const UT_String *optionNames()
{
    static const UT_String names[3] = {UT_String("compression"),
                                       UT_String("depth"), UT_String()};
    return names;
}

// Bytes of one sample; types other than the three named count as one byte.
int elementSize(int type)
{
    return type == IMG_SHORT ? 2 : (type == IMG_INT || type == IMG_FLOAT) ? 4
                                                                          : 1;
}

// a * b, or 0 when it does not fit in size_t.
size_t mulSize(size_t a, size_t b)
{
    // Dividing the largest size_t tests the product without forming it, and testing a first keeps
    // the division away from zero.
    if (a && b > size_t(-1) / a)
        return 0;
    return a * b;
}

// The Photometric value stored in the current directory, or -1 when the
// tag is absent or cannot be read.
int tiffStoredPhotometric(TIFF *tif)
{
    // Walks the raw directory with libtiff's own callbacks, because the parsed tag may already
    // have been changed by the library. A classic file has a 2-byte entry count and 12-byte
    // entries with the value at byte 8; a BigTIFF has an 8-byte count and 20-byte entries with the
    // value at byte 12.
    TIFFReadWriteProc readProc = TIFFGetReadProc(tif);
    TIFFSeekProc seekProc = TIFFGetSeekProc(tif);
    thandle_t handle = TIFFClientdata(tif);
    const bool big = TIFFIsBigTIFF(tif) != 0;
    const bool swap = TIFFIsByteSwapped(tif) != 0;
    auto readAt = [&](uint64_t at, unsigned char *buf, tmsize_t n) {
        return seekProc(handle, toff_t(at), SEEK_SET) == toff_t(at) &&
               readProc(handle, buf, n) == n;
    };
    // Numbers of the file's byte order.
    auto number = [&](const unsigned char *p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; i++) {
            // On a little-endian host a swapped file is big-endian, so its first byte is the
            // highest: 00 03 gives 3. Otherwise the last byte is taken first, and 03 00 gives 3 as
            // well.
            const int k = swap ? i : n - 1 - i;
            v = (v << 8) | p[k];
        }
        return v;
    };
    const uint64_t dir = TIFFCurrentDirOffset(tif);
    unsigned char head[8];
    if (!readAt(dir, head, big ? 8 : 2))
        return -1;
    uint64_t entries = number(head, big ? 8 : 2);
    // A BigTIFF count has 64 bits, so a damaged one could keep the loop running almost without
    // end; a classic count cannot exceed this bound anyway.
    if (entries > 65535)
        entries = 65535;
    const int size = big ? 20 : 12;
    unsigned char e[20];
    for (uint64_t i = 0; i < entries; i++) {
        if (!readAt(dir + (big ? 8 : 2) + i * uint64_t(size), e, size))
            return -1;
        if (number(e, 2) != TIFFTAG_PHOTOMETRIC)
            continue;
        const uint64_t kind = number(e + 2, 2);
        const unsigned char *value = e + (big ? 12 : 8);
        // A value shorter than its field is stored at the field's start, so a SHORT is read from
        // the first two bytes only and what pads the rest is ignored.
        if (kind == TIFF_SHORT)
            return int(number(value, 2));
        if (kind == TIFF_LONG)
            return int(number(value, 4) & 0xFFFF);
        return -1;
    }
    return -1;
}

} // namespace

// libtiff's RGBA reader of an open file, ended before the file closes.
struct IMG_TiffFile::RgbaReader {
    TIFFRGBAImage image{};
    // Set only after TIFFRGBAImageBegin succeeds, so that the destructor does not end an image
    // that was never set up.
    bool begun = false;
    ~RgbaReader()
    {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

// IMG_TiffFormat

const char *IMG_TiffFormat::getDescription() const
{
    return TIFFGetVersion();
}

int IMG_TiffFormat::checkExtension(const char *fileName) const
{
    static const char *const exts[] = {".tif", ".tif16", ".tif3", ".tiff",
                                       0};
    return IMGhasAnyExtension(fileName, exts);
}

int IMG_TiffFormat::checkMagic(unsigned magic) const
{
    // These are the byte-order marks "MM" and "II". Each is one byte repeated, so the order of the
    // two bytes within the number does not matter. The version number after the mark is not looked
    // at, which lets BigTIFF through as well.
    const unsigned low = magic & 0xFFFF;
    return low == 0x4D4D || low == 0x4949;
}

void IMG_TiffFormat::getMaxResolution(unsigned *width,
                                      unsigned *height) const
{
    *width = 0xFFFFFFFFu;
    *height = 0xFFFFFFFFu;
}

const UT_String *IMG_TiffFormat::getOptionNames() const
{
    return optionNames();
}

const char *IMG_TiffFormat::getOptionHelp(int index) const
{
    if (index == 0)
        return "none LZW";
    if (index == 1)
        return "char 8 short 16 int float";
    return 0;
}

IMG_File *IMG_TiffFormat::createFile() const
{
    return new IMG_TiffFile;
}

IMG_Format *IMGinstallTiffFormat()
{
    // Made on the first call and kept for the life of the process; later calls pass the same
    // object on again.
    static IMG_TiffFormat *format = new IMG_TiffFormat;
    return IMGkeepRegistered(format);
}

// IMG_TiffFile

IMG_TiffFile::IMG_TiffFile()
    : myArchive{0, 0}, myTiff(0), myCachedBand(-1), myRedMap(0),
      myGreenMap(0), myBlueMap(0), myCompression(5), myOrientation(4),
      myBandRows(4), myDirectTiles(0), myInvert(0), mySamples(1), myFlip(0),
      myDepth(0), myBits(8), mySeparate(0), myTiled(0), myRowBytes(0),
      myLinesWritten(0)
{
}

IMG_TiffFile::~IMG_TiffFile()
{
    close();
}

// An unknown index or value answers 0 and leaves the earlier setting alone. The settings matter
// for writing: readHeader replaces myCompression with that of the file it reads.
int IMG_TiffFile::setOption(int index, const char *value)
{
    if (!value)
        return 0;
    if (index == 0) {
        if (!std::strcmp(value, "none"))
            myCompression = COMPRESSION_NONE;
        else if (!std::strcmp(value, "LZW"))
            myCompression = COMPRESSION_LZW;
        else
            return 0;
        return 1;
    }
    // A depth left at 0 means that the caller's sample type, or the one the file extension asks
    // for, is kept by openWrite.
    if (index == 1) {
        if (!std::strcmp(value, "char") || !std::strcmp(value, "8"))
            myDepth = IMG_BYTE;
        else if (!std::strcmp(value, "short") || !std::strcmp(value, "16"))
            myDepth = IMG_SHORT;
        else if (!std::strcmp(value, "int"))
            myDepth = IMG_INT;
        else if (!std::strcmp(value, "float"))
            myDepth = IMG_FLOAT;
        else
            return 0;
        return 1;
    }
    return 0;
}

int IMG_TiffFile::openRead(const char *path)
{
    if (!path)
        return 0;
    TIFFSetWarningHandler(quietWarning);
    TIFF *tif = 0;
    {
        // Disk files and members alike come through the data door, as a
        // stream the library reads by callbacks.
        std::string why;
        // release() leaves this object as the owner of the stream, until closeStream hands it
        // back.
        myArchive.in =
            vfsOpenRead(path, VFS_Purpose::IMAGE, getAccess(), &why)
                .release();
        myArchive.entry = 0;
        // The reason is reported only for a path that exists; a missing file is a plain 0 to the
        // caller.
        if (!myArchive.in && !why.empty() && SYSexists(path))
            UTaddCommonError(UT_ERR_TEXT, why.c_str());
        if (myArchive.in) {
            // libtiff keeps the address of myArchive as its handle, so that member has to outlive
            // the open TIFF. The name "test" serves only for the library's messages.
            tif = TIFFClientOpen("test", "r", &myArchive, readStream,
                                 writeNothing, seekStream, closeStream,
                                 streamSize, mapNothing, unmapNothing);
            // When the open fails libtiff does not call the close callback, so the stream is given
            // back here.
            if (!tif)
                closeStream(&myArchive);
        }
    }
    if (!tif)
        return 0;
    myTiff = tif;
    if (!readHeader()) {
        // The RGBA reader refers to the open TIFF and must be ended before it closes. TIFFClose
        // then gives the stream back through closeStream.
        myRgba.reset();
        TIFFClose(tif);
        myTiff = 0;
        return 0;
    }
    return 1;
}

// Always answers 0, so that a check can report its reason and fail in one return statement.
int IMG_TiffFile::refuse(const char *reason)
{
    IMGreportRefused(myFileStat.name.buffer(), reason);
    return 0;
}

// The order of the steps matters: the layout sets myTiled, mySeparate and myRowBytes, these give
// the band, checkStoredData needs the band, and only then is the memory counted. The file's stat
// is set last, so a refused file does not get a size from here.
int IMG_TiffFile::readHeader()
{
    TIFF *tif = tiffOf(myTiff);
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 ||
        height == 0)
        return 0;
    if (!IMGisSizeAllowed(width, height))
        return refuse("image too large");
    // Absent tags take the values the TIFF standard gives them (one sample
    // of one bit, unsigned). Refusing a file without SamplesPerPixel would
    // turn away valid grey files, and an absent BitsPerSample read as 8
    // would read a bilevel image's strips as eight times the data they hold.
    uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE, orientation = 1;
    uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // One sample is grey (or palette indices), three are colour and four
    // colour with alpha (or the four inks); other counts, grey with alpha
    // among them, are not read.
    if (spp != 1 && spp != 3 && spp != 4) {
        const std::string reason =
            std::to_string(spp) + " samples per pixel, not 1, 3 or 4";
        return refuse(reason.c_str());
    }
    // A file without the tag is taken as RGB from three samples up and as grey with black at zero
    // otherwise.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // libtiff reads a palette image whose colour map is missing or of the
    // wrong size as grey; only the stored value tells.
    myRedMap = myGreenMap = myBlueMap = 0;
    // The three tables belong to libtiff and live only as long as the open file. Each has one
    // 16-bit entry for each possible index, 256 for 8-bit samples and 65536 for 16-bit ones, so an
    // index read from the image cannot run past them.
    if (photometric == PHOTOMETRIC_PALETTE &&
        !TIFFGetField(tif, TIFFTAG_COLORMAP, &myRedMap, &myGreenMap,
                      &myBlueMap))
        myRedMap = myGreenMap = myBlueMap = 0;
    if ((tiffStoredPhotometric(tif) == PHOTOMETRIC_PALETTE ||
         photometric == PHOTOMETRIC_PALETTE) &&
        !myRedMap)
        return refuse("palette image without a full colour map");

    // Float samples are 32-bit; unsigned, signed and void samples, and
    // those of any other format, take their type from their size.
    int type = 0;
    // Floats of other sizes, such as 16 or 64 bits, get type 0 and so leave the direct path below.
    if (format == SAMPLEFORMAT_IEEEFP)
        type = bits == 32 ? IMG_FLOAT : 0;
    else
        type = bits == 8 ? IMG_BYTE : bits == 16 ? IMG_SHORT
                                    : bits == 32 ? IMG_INT
                                                 : 0;
    int model = IMG_MODEL_UNKNOWN;
    // Kinds not listed, CMYK and YCbCr among them, keep the unknown model, as does a sample count
    // that does not suit its kind. Both lead to the RGBA reader.
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        if (spp == 1)
            model = IMG_SINGLE_CHAN;
        break;
    case PHOTOMETRIC_RGB:
        model = spp == 3 ? IMG_RGB : spp == 4 ? IMG_RGBA : IMG_MODEL_UNKNOWN;
        break;
    case PHOTOMETRIC_PALETTE:
        // Only 8-bit and 16-bit indices are read through the map here.
        if (spp == 1 && (type == IMG_BYTE || type == IMG_SHORT))
            model = IMG_RGB;
        break;
    }
    myTiled = TIFFIsTiled(tif) ? 1 : 0;
    mySeparate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    // Samples are read as stored only when both type and model are known. Tiles with separate
    // planes are left to the RGBA reader too, since fillTiledBand expects whole pixels and
    // fillSeparateBand expects strips.
    const bool stored = type && model != IMG_MODEL_UNKNOWN &&
                        !(myTiled && mySeparate);
    myRgba.reset();
    if (!stored) {
        // Everything else goes through libtiff's RGBA reader, which turns
        // CMYK, YCbCr, CIE L*a*b*, short samples and the rest it knows into
        // 8-bit RGBA, or is refused with its reason.
        char message[1024] = "";
        // libtiff writes its reason into the message and expects room for 1024 characters.
        if (!TIFFRGBAImageOK(tif, message))
            return refuse(message[0] ? message : "unsupported TIFF layout");
        myRgba.reset(new RgbaReader);
        // The 1 asks the reader to stop at the first decoding error, so that a damaged band fails
        // instead of passing as a picture.
        if (!TIFFRGBAImageBegin(&myRgba->image, tif, 1, message)) {
            myRgba.reset();
            return refuse(message[0] ? message : "unsupported TIFF layout");
        }
        myRgba->begun = true;
        // Lines come in the order they are stored; the orientation is
        // applied below as for every other file.
        myRgba->image.req_orientation = myRgba->image.orientation;
        type = IMG_BYTE;
        if (myRgba->image.alpha)
            model = IMG_RGBA;
        else if ((photometric == PHOTOMETRIC_MINISBLACK ||
                  photometric == PHOTOMETRIC_MINISWHITE) &&
                 spp == 1)
            model = IMG_SINGLE_CHAN;
        else
            model = IMG_RGB;
        // The reader has already applied the colour map, so readScanline must not look the pixels
        // up again.
        myRedMap = myGreenMap = myBlueMap = 0;
    }
    mySamples = spp;
    myBits = bits;
    // The RGBA reader already turns min-is-white samples round; inverting them again would give a
    // negative.
    myInvert = !myRgba && photometric == PHOTOMETRIC_MINISWHITE;
    myCompression = compression;
    myOrientation = orientation;
    myFlip = orientation == 1 || orientation == 2 || orientation == 5 ||
             orientation == 6;
    // This is the size of a row as decoded, not of the line handed out. A palette row holds
    // indices: 100 pixels of 16 bits take 200 bytes here but give a 600-byte RGB line.
    myRowBytes = myRgba     ? size_t(width) * 4
                 : myRedMap ? size_t(width) * (bits / 8)
                            : size_t(width) * IMGbytesPerPixel(type, model);

    // A band is one strip, or one row of tiles.
    uint32_t tw = 0, tl = 0, rps = 0;
    if (myTiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl) || tw == 0 ||
            tl == 0)
            return 0;
        // Tiles have a fixed length, so the last row of tiles may reach below the picture; the
        // band height is cut to the image only when the whole image is shorter than one tile.
        rps = tl;
    } else if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps) ||
               rps == 0) {
        rps = height;
    }
    // An absent RowsPerStrip defaults to the largest 32-bit number, meaning one strip for the
    // whole image. Taking the smaller value turns that into the height, and also keeps the row
    // count above zero for the divisions by it.
    myBandRows = int(rps < height ? rps : height);
    if (!checkStoredData(compression, height))
        return 0;

    // Every buffer of the read is counted before any is made: the band,
    // the tile or plane it is put together from, and the largest stored
    // strip or tile that libtiff reads whole before decoding it.
    const unsigned long long tileBytes =
        myTiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const unsigned long long bandBytes =
        (unsigned long long)myBandRows * myRowBytes;
    myDirectTiles = 0;
    unsigned long long need = bandBytes;
    if (myRgba) {
        need += tileBytes;
    } else if (myTiled) {
        // A tile may decode straight into the band only if its rows are exactly as long as the
        // image's and the band was not cut shorter than the tile. The band buffer must then hold
        // the larger of the two sizes, which is what fillTiledBand allocates.
        myDirectTiles = TIFFTileRowSize64(tif) == myRowBytes &&
                        uint32_t(myBandRows) == tl;
        if (!myDirectTiles)
            need += tileBytes;
        else if (tileBytes > need)
            need = tileBytes;
    } else if (mySeparate) {
        need += tileBytes;
    } else if (tileBytes > need) {
        // fillStripBand makes one buffer of the larger of the two sizes, so they are not added
        // together.
        need = tileBytes;
    }
    uint64_t largest = 0;
    const uint32_t striles = myTiled ? TIFFNumberOfTiles(tif)
                                     : TIFFNumberOfStrips(tif);
    // The largest stored size counts because compressed data may be bigger than the pixels it
    // decodes to.
    for (uint32_t i = 0; i < striles; i++) {
        const uint64_t n = TIFFGetStrileByteCount(tif, i);
        if (n > largest)
            largest = n;
    }
    // The stored size is a 64-bit number taken from the file, so the sum is tested for overflow
    // before it is formed and charged.
    if (largest > ~0ull - need || !spendReadBytes(need + largest)) {
        char reason[80];
        std::snprintf(reason, sizeof reason, "image of %u x %u too large",
                      unsigned(width), unsigned(height));
        return refuse(reason);
    }
    myFileStat.set(int(width), int(height), type, model, 1,
                   myFileStat.name.buffer());
    myCachedBand = -1;
    return 1;
}

// The bytes one strip or tile decodes to at most, for each compressed
// byte, for the schemes where that is known; 0 for the others.
static uint64_t tiffExpansionLimit(int compression)
{
    // A limit of 0 makes checkStoredData skip its length test, so a scheme whose ratio is not
    // known is not refused for being short.
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;       // 2 bytes make 128
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1040;      // 1032 for deflate
    case COMPRESSION_LZW: return 4096;          // a 9-bit code, 4096 bytes
    }
    return 0;
}

int IMG_TiffFile::checkStoredData(int compression, uint32_t height)
{
    TIFF *tif = tiffOf(myTiff);
    const uint64_t fileSize =
        uint64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
    const uint64_t limit = tiffExpansionLimit(compression);
    const uint32_t count =
        myTiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t rps = uint32_t(myBandRows);
    // Separate planes store all strips of one plane, then those of the next, so this rounded-up
    // count leads from a strip number to its place in its plane.
    const uint32_t perPlane = myTiled ? count : (height + rps - 1) / rps;
    if (count == 0)
        return refuse("no strips or tiles");
    for (uint32_t i = 0; i < count; i++) {
        // The end of the data is tested by subtraction, after the offset is known to lie within
        // the file, because offset plus length could overflow with values from a damaged
        // directory.
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tif, i);
        // Every strip or tile the picture needs has its bytes in the file,
        // before the picture is sized.
        if (bytes == 0 || offset > fileSize || bytes > fileSize - offset)
            return refuse("strip or tile data missing or past the end of "
                          "the file");
        if (!limit)
            continue;
        uint64_t decoded;
        if (myTiled) {
            decoded = TIFFTileSize64(tif);
        } else {
            // With 100 rows in strips of 30 there are 4 strips in a plane. Strip 7 is then number
            // 3 of the second plane: it starts at row 90 and holds only 10 rows, so less data is
            // asked of it than of a full strip.
            const uint32_t first = (i % (perPlane ? perPlane : 1)) * rps;
            const uint32_t rows =
                first < height ? (height - first < rps ? height - first : rps)
                               : 0;
            decoded = TIFFVStripSize64(tif, rows);
        }
        // The least stored size is rounded up. A PackBits strip that decodes to 1000 bytes needs
        // at least 16, as 1000 / 64 is 15 with 40 left over.
        if (bytes < decoded / limit + (decoded % limit != 0))
            return refuse("strip or tile data too short for the image");
    }
    return 1;
}

int IMG_TiffFile::fillStripBand(int band)
{
    TIFF *tif = tiffOf(myTiff);
    const tmsize_t stripSize = TIFFStripSize(tif);
    if (stripSize <= 0)
        return 0;
    const size_t need = size_t(myBandRows) * myRowBytes;
    // The buffer holds a whole strip even where the rows need less. It starts at zero because a
    // strip that decodes to fewer bytes is accepted, and its missing pixels then read as 0 and not
    // as those of the band before.
    myBand.assign(size_t(stripSize) > need ? size_t(stripSize) : need, 0);
    return TIFFReadEncodedStrip(tif, uint32_t(band), myBand.data(),
                                tmsize_t(myBand.size())) >= 0;
}

// Puts whole pixels together from one strip of each plane. With 4 strips to a plane, band 1 of an
// RGB image reads strips 1, 5 and 9.
int IMG_TiffFile::fillSeparateBand(int band, size_t rows)
{
    TIFF *tif = tiffOf(myTiff);
    const tmsize_t planeSize = TIFFStripSize(tif);
    if (planeSize <= 0)
        return 0;
    const int elem = elementSize(myFileStat.type);
    const size_t height = size_t(myFileStat.height);
    const size_t stripsPerPlane =
        (height + size_t(myBandRows) - 1) / size_t(myBandRows);
    myPlane.assign(size_t(planeSize), 0);
    myBand.assign(size_t(myBandRows) * myRowBytes, 0);
    // Uses the rows really left in this band, so the result is rows times width even for a short
    // last band.
    const size_t samplesPerPlane = rows * myRowBytes / size_t(elem) /
                                   size_t(mySamples);
    for (int s = 0; s < mySamples; s++) {
        const tmsize_t got = TIFFReadEncodedStrip(
            tif, uint32_t(size_t(band) + size_t(s) * stripsPerPlane),
            myPlane.data(), planeSize);
        if (got < 0)
            return 0;
        size_t n = size_t(got) / size_t(elem);
        // Padding or extra rows in the decoded strip are dropped here; copying them would write
        // past the end of the band.
        if (n > samplesPerPlane)
            n = samplesPerPlane;
        // Sample i of plane s lands at place i * mySamples + s: in RGB, the green sample of pixel
        // 2 goes to place 7.
        for (size_t i = 0; i < n; i++)
            std::memcpy(myBand.data() +
                            (i * size_t(mySamples) + size_t(s)) * elem,
                        myPlane.data() + i * size_t(elem), size_t(elem));
    }
    return 1;
}

int IMG_TiffFile::fillTiledBand(int band, size_t rows)
{
    TIFF *tif = tiffOf(myTiff);
    const tmsize_t tileSize = TIFFTileSize(tif);
    const tmsize_t tileRowSize = TIFFTileRowSize(tif);
    uint32_t tw = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    // The copy below reads myBandRows rows out of a tile, so the tile must be at least that large.
    if (tileSize <= 0 || tileRowSize <= 0 || tw == 0 ||
        mulSize(size_t(tileRowSize), size_t(myBandRows)) > size_t(tileSize))
        return 0;
    // Rounded up, as the last tile may stick out on the right: a width of 100 in tiles of 64 needs
    // 2 tiles, and band 1 then starts at tile 2.
    const size_t across = (size_t(myFileStat.width) + tw - 1) / tw;
    const size_t bandBytes = size_t(myBandRows) * myRowBytes;
    if (myDirectTiles) {
        // Tiles as wide as the image decode straight into the band.
        myBand.assign(size_t(tileSize) > bandBytes ? size_t(tileSize)
                                                   : bandBytes,
                      0);
        return TIFFReadEncodedTile(tif, uint32_t(size_t(band) * across),
                                   myBand.data(), tileSize) >= 0;
    }
    myTile.assign(size_t(tileSize), 0);
    myBand.assign(bandBytes, 0);
    for (size_t tx = 0; tx < across; tx++) {
        if (TIFFReadEncodedTile(tif, uint32_t(size_t(band) * across + tx),
                                myTile.data(), tileSize) < 0)
            return 0;
        const size_t x0 = tx * size_t(tileRowSize);
        if (x0 >= myRowBytes)
            continue;
        size_t bytes = size_t(tileRowSize);
        // Cuts the padding of the rightmost tile. For 100 RGB pixels of 8 bits in tiles of 64, a
        // row has 300 bytes and a tile row 192, so the second tile gives just 108.
        if (bytes > myRowBytes - x0)
            bytes = myRowBytes - x0;
        for (size_t r = 0; r < rows; r++)
            std::memcpy(myBand.data() + r * myRowBytes + x0,
                        myTile.data() + r * size_t(tileRowSize), bytes);
    }
    return 1;
}

// Decodes into one packed 32-bit number per pixel. The row offset picks the band within the stored
// image, and only the rows left are asked for, so the last band does not run past the picture.
int IMG_TiffFile::fillRgbaBand(int band, size_t rows)
{
    TIFFRGBAImage &image = myRgba->image;
    myPacked.assign(size_t(myBandRows) * size_t(myFileStat.width), 0);
    image.row_offset = band * myBandRows;
    image.col_offset = 0;
    return TIFFRGBAImageGet(&image, myPacked.data(), image.width,
                            uint32_t(rows));
}

// The pointer leads into the cached band and holds only until another band is decoded or the file
// closes. With bands of 16 rows, row 37 is row 5 of band 2. Reading lines in order, up or down,
// decodes each band once.
const unsigned char *IMG_TiffFile::readBandRow(int row)
{
    const int band = row / myBandRows;
    if (band != myCachedBand) {
        // Forgotten before decoding because the buffer is about to be overwritten; after a failure
        // the next call tries again instead of returning half a band.
        myCachedBand = -1;
        const size_t first = size_t(band) * size_t(myBandRows);
        const size_t left = size_t(myFileStat.height) - first;
        const size_t rows =
            left < size_t(myBandRows) ? left : size_t(myBandRows);
        // The RGBA reader is asked first because it also serves tiled and separate files, for
        // which myTiled or mySeparate is set as well.
        const int ok = myRgba      ? fillRgbaBand(band, rows)
                       : myTiled   ? fillTiledBand(band, rows)
                       : mySeparate ? fillSeparateBand(band, rows)
                                    : fillStripBand(band);
        if (!ok)
            return 0;
        myCachedBand = band;
    }
    const size_t offset = size_t(row % myBandRows) * myRowBytes;
    if (myRgba)
        return reinterpret_cast<const unsigned char *>(myPacked.data()) +
               offset;
    if (offset + myRowBytes > myBand.size())
        return 0;
    return myBand.data() + offset;
}

int IMG_TiffFile::readScanline(int y, void *line)
{
    if (!myTiff || !line || y < 0 || y >= myFileStat.height)
        return 0;
    // Only the order of the rows is changed; the pixels within a row stay as stored.
    const int row = myFlip ? myFileStat.height - 1 - y : y;
    const unsigned char *data = readBandRow(row);
    if (!data)
        return 0;
    const int width = myFileStat.width;
    if (myRgba) {
        const uint32_t *px = reinterpret_cast<const uint32_t *>(data);
        unsigned char *out = static_cast<unsigned char *>(line);
        const int channels = IMGchannelCount(myFileStat.model);
        for (int i = 0; i < width; i++) {
            const uint32_t p = px[i];
            const unsigned char rgba[4] = {
                (unsigned char)TIFFGetR(p), (unsigned char)TIFFGetG(p),
                (unsigned char)TIFFGetB(p), (unsigned char)TIFFGetA(p)};
            // Copies the leading channels only: red for grey, three bytes for RGB, four with
            // alpha.
            std::memcpy(out + size_t(i) * channels, rgba, size_t(channels));
        }
        return 1;
    }
    if (myRedMap) {
        if (myBits == 8) {
            unsigned char *out = static_cast<unsigned char *>(line);
            for (int i = 0; i < width; i++) {
                const unsigned idx = data[i];
                // Map entries have 16 bits, so the upper byte is the 8-bit colour: 0xFF00 gives
                // 255.
                out[3 * i] = (unsigned char)(myRedMap[idx] >> 8);
                out[3 * i + 1] = (unsigned char)(myGreenMap[idx] >> 8);
                out[3 * i + 2] = (unsigned char)(myBlueMap[idx] >> 8);
            }
        } else {
            unsigned short *out = static_cast<unsigned short *>(line);
            for (int i = 0; i < width; i++) {
                uint16_t idx;
                // libtiff has already put 16-bit samples into the host's byte order, so the two
                // bytes can be copied as they are; memcpy avoids relying on the alignment of the
                // band. The full 16-bit map values go out here.
                std::memcpy(&idx, data + 2 * i, 2);
                out[3 * i] = myRedMap[idx];
                out[3 * i + 1] = myGreenMap[idx];
                out[3 * i + 2] = myBlueMap[idx];
            }
        }
        return 1;
    }
    std::memcpy(line, data, myRowBytes);
    if (myInvert) {
        // Min-is-white: the largest value is black.
        if (myFileStat.type == IMG_FLOAT) {
            float *v = static_cast<float *>(line);
            for (int i = 0; i < width; i++)
                v[i] = 1.0f - v[i];
        } else {
            unsigned char *b = static_cast<unsigned char *>(line);
            // Inverting the bits of each byte gives the largest value minus the sample for 8, 16
            // and 32-bit samples alike, whatever the byte order: 0x0102 becomes 0xFEFD, which is
            // 65535 - 258.
            for (size_t i = 0; i < myRowBytes; i++)
                b[i] = (unsigned char)~b[i];
        }
    }
    return 1;
}

int IMG_TiffFile::openWrite(const char *path, const IMG_Stat *stat)
{
    if (!path || !stat || stat->imageCount != 1)
        return 0;
    myFileStat = *stat;
    if (stat->width < 1 || stat->height < 1)
        return 0;
    int type = stat->type;
    if (IMGhasExtension(path, ".tif16"))
        type = IMG_SHORT;
    // The depth option is applied last, so it wins over both the ".tif16" extension and the
    // caller's type.
    if (myDepth)
        type = myDepth;
    if (type != IMG_BYTE && type != IMG_SHORT && type != IMG_INT &&
        type != IMG_FLOAT)
        return 0;
    const int bytes = elementSize(type);
    int samples, model;
    // This extension stores three channels whatever the caller's model is; the translation set
    // below makes up the difference.
    if (IMGhasExtension(path, ".tif3")) {
        samples = 3;
        model = IMG_RGB;
    } else {
        // Reversed channel orders are stored in the usual one, and the translation reorders each
        // line. Other models cannot be written.
        switch (stat->model) {
        case IMG_RGB:
        case IMG_BGR: samples = 3; model = IMG_RGB; break;
        case IMG_RGBA:
        case IMG_ABGR: samples = 4; model = IMG_RGBA; break;
        case IMG_SINGLE_CHAN: samples = 1; model = IMG_SINGLE_CHAN; break;
        default: return 0;
        }
    }
    // Without a conversion from the caller's layout the lines would not
    // have the stored size.
    if ((type != stat->type || model != stat->model) &&
        !setTranslation(type, model))
        return 0;
    // The file is opened by the data door at the caller's trust (synth
    // content writes only into its scratch folder), then written by the
    // library through callbacks.
    std::string why;
    myArchive.out = vfsOpenWriteStdio(path, VFS_Purpose::IMAGE,
                                      getAccess(), VFS_WriteMode::REPLACE,
                                      &why);
    if (!myArchive.out) {
        UTaddCommonError(UT_ERR_TEXT, why.empty() ? path : why.c_str());
        return 0;
    }
    TIFF *tif = TIFFClientOpen(path, "w", &myArchive, readOut, writeOut,
                               seekOut, closeOut, outSize, mapNothing,
                               unmapNothing);
    if (!tif) {
        // As in openRead, a failed open leaves closing the file to the caller.
        closeOut(&myArchive);
        return 0;
    }
    myTiff = tif;
    mySamples = samples;
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * bytes));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // Says that the first stored row is the bottom one, so lines are written in the order they
    // arrive, and readHeader finds an orientation that needs no flip.
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_BOTLEFT));
    // One sample is written as a grey image: RGB needs three.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 uint16_t(samples == 1 ? PHOTOMETRIC_MINISBLACK
                                       : PHOTOMETRIC_RGB));
    if (model == IMG_RGBA) {
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(stat->width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(stat->height));
    // Unsigned samples are what a reader assumes when the tag is absent, so for 8 and 16 bits it
    // is written only if the environment variable asks for it. For floats it is essential: without
    // it they would be read as integers.
    if (type == IMG_INT || type == IMG_FLOAT ||
        UTgetEnv("ZORB_TIFF_SAMPLEFORMAT"))
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                     uint16_t(type == IMG_FLOAT ? SAMPLEFORMAT_IEEEFP
                                                : SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_XPOSITION, 0.0f);
    TIFFSetField(tif, TIFFTAG_YPOSITION, 0.0f);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_NONE));
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "Kelvo V015");
    // The login name and the host name are the user's: a file synth
    // content writes (its scratch folder, which it may read back) carries
    // neither.
    if (getAccess().trust != VFS_Trust::SYNTH) {
        const char *artist = UTgetEnv("USER");
        if (!artist)
            artist = UTgetEnv("LOGNAME");
        if (artist)
            TIFFSetField(tif, TIFFTAG_ARTIST, artist);
        char host[256];
        if (SYSgetHostName(host, sizeof host) == 0)
            TIFFSetField(tif, TIFFTAG_HOSTCOMPUTER, host);
    }
    char date[UT_DATE_BUFFER_SIZE];
    UTformatTime(date, "%Y:%m:%d %T", SYSgetCalendarTime());
    if (date[0])
        TIFFSetField(tif, TIFFTAG_DATETIME, date);
    // Matteing is the older name of associated alpha; libtiff stores it as
    // the ExtraSamples entry set above.
    if (samples > 3)
        TIFFSetField(tif, TIFFTAG_MATTEING, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    // The line size follows from the width, bits, samples and planar layout, so it can be asked
    // for only after those tags are set.
    const tmsize_t scanline = TIFFScanlineSize(tif);
    // Aims at strips of about 16 KB: a line of 3000 bytes gives 5 rows. A line longer than 16384
    // bytes gives 0, which is raised to one row.
    uint32_t rows = scanline > 0 ? uint32_t(16384 / scanline) : 1;
    if (rows < 1)
        rows = 1;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    myLinesWritten = 0;
    return 1;
}

int IMG_TiffFile::writeScanline(int y, const void *line)
{
    TIFF *tif = tiffOf(myTiff);
    if (!tif || !line || y < 0 || y >= myFileStat.height)
        return 0;
    if (y == 0)
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(myCompression));
    if (TIFFWriteScanline(tif, const_cast<void *>(line), uint32_t(y), 0) < 0)
        return 0;
    // Keeps the highest line reached plus one, which equals the height once the last line is
    // written; closeFile compares the two.
    if (y + 1 > myLinesWritten)
        myLinesWritten = y + 1;
    return 1;
}

int IMG_TiffFile::closeFile()
{
    int ok = 1;
    // Has to come before TIFFClose, because the reader still refers to the open file.
    myRgba.reset();
    if (myTiff) {
        TIFF *tif = tiffOf(myTiff);
        if (!isReading()) {
            // An image that did not get all its lines, or whose directory
            // could not be written, is not a complete file.
            if (myLinesWritten != myFileStat.height || !TIFFFlush(tif))
                ok = 0;
        }
        // This also runs the close callback, which zeroes the pointer in myArchive. The flush was
        // tested above because TIFFClose itself returns nothing that would tell of a failure.
        TIFFClose(tif);
        myTiff = 0;
    }
    if (myArchive.in)
        closeStream(&myArchive);
    if (myArchive.out)
        closeOut(&myArchive);
    myBand.clear();
    // clear() alone keeps the memory, and an object that stays around after closing would hold a
    // whole band.
    myBand.shrink_to_fit();
    myPlane.clear();
    myPlane.shrink_to_fit();
    myTile.clear();
    myTile.shrink_to_fit();
    myPacked.clear();
    myPacked.shrink_to_fit();
    // These pointed into memory that libtiff released with the file. With everything reset, a
    // second call finds nothing to do and answers 1.
    myRedMap = myGreenMap = myBlueMap = 0;
    return ok;
}
