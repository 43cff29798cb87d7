#include "img/IMG_Tiff.h"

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
#include "util/UT_Env.h"
#include "util/UT_String.h"

namespace {

TIFF *tiffOf(void *p)
{
    return static_cast<TIFF *>(p);
}

void quietWarning(const char *, const char *, va_list) {}

IMG_TiffFile::ArchiveStream *streamOf(thandle_t h)
{
    return static_cast<IMG_TiffFile::ArchiveStream *>(h);
}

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
    in->clear();
    const std::ios::seekdir dir = whence == SEEK_SET   ? std::ios::beg
                                  : whence == SEEK_CUR ? std::ios::cur
                                                       : std::ios::end;
    in->seekg(std::streamoff(offset), dir);
    const std::streamoff pos = in->tellg();
    return pos < 0 ? toff_t(-1) : toff_t(pos);
}

int closeStream(thandle_t h)
{
    IMG_TiffFile::ArchiveStream *s = streamOf(h);
    if (s->in)
        vfsGetArchive(0)->closeStream(s->in, s->entry);
    s->in = 0;
    s->entry = 0;
    return 1;
}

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

int mapNothing(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapNothing(thandle_t, void *, toff_t) {}

const UT_String *optionNames()
{
    static const UT_String names[3] = {UT_String("compression"),
                                       UT_String("depth"), UT_String()};
    return names;
}

int elementSize(int type)
{
    return type == IMG_SHORT ? 2 : (type == IMG_INT || type == IMG_FLOAT) ? 4
                                                                          : 1;
}

// a * b, or 0 when it does not fit in size_t.
size_t mulSize(size_t a, size_t b)
{
    if (a && b > size_t(-1) / a)
        return 0;
    return a * b;
}

} // namespace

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
    static IMG_TiffFormat *format = new IMG_TiffFormat;
    return IMGkeepRegistered(format);
}

// IMG_TiffFile

IMG_TiffFile::IMG_TiffFile()
    : myArchive{0, 0}, myTiff(0), myCachedStrip(-1), myRedMap(0),
      myGreenMap(0), myBlueMap(0), myCompression(5), myOrientation(4),
      myRowsPerStrip(4), mySamples(1), myFlip(0), myDepth(0), myBits(8),
      mySeparate(0), myTiled(0), myRowBytes(0), myLinesWritten(0)
{
}

IMG_TiffFile::~IMG_TiffFile()
{
    close();
}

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
        myArchive.in =
            vfsOpenRead(path, VFS_Purpose::IMAGE, IMGdataAccess(), &why)
                .release();
        myArchive.entry = 0;
        if (!myArchive.in && !why.empty() && SYSexists(path))
            UTaddCommonError(UT_ERR_TEXT, why.c_str());
        if (myArchive.in) {
            tif = TIFFClientOpen("test", "r", &myArchive, readStream,
                                 writeNothing, seekStream, closeStream,
                                 streamSize, mapNothing, unmapNothing);
            if (!tif)
                closeStream(&myArchive);
        }
    }
    if (!tif)
        return 0;
    myTiff = tif;
    if (!readHeader()) {
        TIFFClose(tif);
        myTiff = 0;
        return 0;
    }
    return 1;
}

int IMG_TiffFile::readHeader()
{
    TIFF *tif = tiffOf(myTiff);
    uint16_t spp = 0;
    if (!TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp))
        return 0;
    int model;
    switch (spp) {
    case 1: model = IMG_SINGLE_CHAN; break;
    case 3: model = IMG_RGB; break;
    case 4: model = IMG_RGBA; break;
    default: return 0;
    }
    mySamples = spp;
    myRedMap = myGreenMap = myBlueMap = 0;
    if (spp == 1)
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &myRedMap, &myGreenMap,
                          &myBlueMap))
            myRedMap = myGreenMap = myBlueMap = 0;
    uint16_t bits = 8;
    if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits))
        bits = 8;
    myBits = bits;
    int type = 0;
    uint16_t format = 0;
    if (TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format)) {
        if (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT ||
            format == SAMPLEFORMAT_VOID) {
            if (bits == 8)
                type = IMG_BYTE;
            else if (bits == 16)
                type = IMG_SHORT;
            else if (bits == 32)
                type = IMG_INT;
            else
                return 0;
        } else if (format == SAMPLEFORMAT_IEEEFP) {
            if (bits != 32)
                return 0;
            type = IMG_FLOAT;
        }
    }
    if (type == 0) {
        if (bits == 8)
            type = IMG_BYTE;
        else if (bits == 16)
            type = IMG_SHORT;
        else if (bits == 32)
            type = IMG_INT;
        else
            return 0;
    }
    if (myRedMap) {
        // Only 8-bit and 16-bit indices have a colour map of a sensible
        // size (256 or 65536 entries).
        if (bits != 8 && bits != 16)
            return 0;
        model = IMG_RGB;
    }
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 ||
        height == 0)
        return 0;
    if (!IMGisSizeAllowed(width, height))
        return 0;
    uint16_t compression = COMPRESSION_NONE, orientation = 1, planar = 1;
    if (!TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression))
        compression = COMPRESSION_NONE;
    if (!TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation))
        orientation = 1;
    if (!TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar))
        planar = 1;
    myCompression = compression;
    myOrientation = orientation;
    mySeparate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    myTiled = TIFFIsTiled(tif) ? 1 : 0;
    // Tiles of separate planes are not read.
    if (myTiled && mySeparate)
        return 0;
    myFlip = orientation == 1 || orientation == 2 || orientation == 5 ||
             orientation == 6;
    uint32_t rps = 0;
    if (!TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps) || rps > height)
        rps = height;
    myRowsPerStrip = int(rps);
    if (myRowsPerStrip < 1 || myTiled)
        myRowsPerStrip = int(height);
    myRowBytes = myRedMap ? size_t(width) * (bits / 8)
                          : size_t(width) * IMGbytesPerPixel(type, model);
    myFileStat.set(int(width), int(height), type, model, 1,
                   myFileStat.name.buffer());
    myCachedStrip = -1;
    return 1;
}

const unsigned char *IMG_TiffFile::readStripRow(int row)
{
    TIFF *tif = tiffOf(myTiff);
    const int height = myFileStat.height;
    const int rps = myRowsPerStrip;
    const int strip = row / rps;
    const size_t stripRows = size_t(rps);
    const size_t need = mulSize(stripRows, myRowBytes);
    if (!need)
        return 0;
    if (strip != myCachedStrip) {
        myCachedStrip = -1;
        if (myTiled) {
            const tmsize_t tileSize = TIFFTileSize(tif);
            const tmsize_t tileRowSize = TIFFTileRowSize(tif);
            uint32_t tw = 0, tl = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
            if (tileSize <= 0 || tileRowSize <= 0 || tw == 0 || tl == 0)
                return 0;
            const size_t across =
                (size_t(myFileStat.width) + tw - 1) / tw;
            const size_t tiles = size_t(TIFFNumberOfTiles(tif));
            if (mulSize(size_t(tileRowSize), tl) > size_t(tileSize))
                return 0;
            myTile.assign(size_t(tileSize), 0);
            myStrip.assign(need, 0);
            for (size_t t = 0; t < tiles; t++) {
                if (TIFFReadEncodedTile(tif, uint32_t(t), myTile.data(),
                                        tileSize) < 0)
                    return 0;
                const size_t tx = t % across, ty = t / across;
                const size_t x0 = tx * size_t(tileRowSize);
                if (x0 >= myRowBytes)
                    continue;
                size_t bytes = size_t(tileRowSize);
                if (bytes > myRowBytes - x0)
                    bytes = myRowBytes - x0;
                for (size_t r = 0; r < tl; r++) {
                    const size_t y = ty * tl + r;
                    if (y >= size_t(height))
                        break;
                    std::memcpy(myStrip.data() + y * myRowBytes + x0,
                                myTile.data() + r * size_t(tileRowSize),
                                bytes);
                }
            }
        } else if (mySeparate) {
            const tmsize_t planeSize = TIFFStripSize(tif);
            if (planeSize <= 0)
                return 0;
            const int elem = elementSize(myFileStat.type);
            const size_t stripsPerPlane =
                (size_t(height) + size_t(rps) - 1) / size_t(rps);
            myPlane.assign(size_t(planeSize), 0);
            myStrip.assign(need, 0);
            const size_t samplesPerPlane = need / size_t(elem) /
                                           size_t(mySamples);
            for (int s = 0; s < mySamples; s++) {
                const tmsize_t got = TIFFReadEncodedStrip(
                    tif, uint32_t(size_t(strip) + size_t(s) * stripsPerPlane),
                    myPlane.data(), planeSize);
                if (got < 0)
                    return 0;
                size_t n = size_t(got) / size_t(elem);
                if (n > samplesPerPlane)
                    n = samplesPerPlane;
                for (size_t i = 0; i < n; i++)
                    std::memcpy(myStrip.data() +
                                    (i * size_t(mySamples) + size_t(s)) * elem,
                                myPlane.data() + i * size_t(elem),
                                size_t(elem));
            }
        } else {
            const tmsize_t stripSize = TIFFStripSize(tif);
            if (stripSize <= 0)
                return 0;
            const size_t size =
                size_t(stripSize) > need ? size_t(stripSize) : need;
            myStrip.assign(size, 0);
            if (TIFFReadEncodedStrip(tif, uint32_t(strip), myStrip.data(),
                                     tmsize_t(size)) < 0)
                return 0;
        }
        myCachedStrip = strip;
    }
    const size_t offset = size_t(row % rps) * myRowBytes;
    if (offset + myRowBytes > myStrip.size())
        return 0;
    return myStrip.data() + offset;
}

int IMG_TiffFile::readScanline(int y, void *line)
{
    if (!myTiff || !line || y < 0 || y >= myFileStat.height)
        return 0;
    const int row = myFlip ? myFileStat.height - 1 - y : y;
    const unsigned char *data = readStripRow(row);
    if (!data)
        return 0;
    const int width = myFileStat.width;
    if (myRedMap) {
        if (myBits == 8) {
            unsigned char *out = static_cast<unsigned char *>(line);
            for (int i = 0; i < width; i++) {
                const unsigned idx = data[i];
                out[3 * i] = (unsigned char)(myRedMap[idx] >> 8);
                out[3 * i + 1] = (unsigned char)(myGreenMap[idx] >> 8);
                out[3 * i + 2] = (unsigned char)(myBlueMap[idx] >> 8);
            }
        } else {
            unsigned short *out = static_cast<unsigned short *>(line);
            for (int i = 0; i < width; i++) {
                uint16_t idx;
                std::memcpy(&idx, data + 2 * i, 2);
                out[3 * i] = myRedMap[idx];
                out[3 * i + 1] = myGreenMap[idx];
                out[3 * i + 2] = myBlueMap[idx];
            }
        }
        return 1;
    }
    std::memcpy(line, data, myRowBytes);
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
    if (myDepth)
        type = myDepth;
    if (type != IMG_BYTE && type != IMG_SHORT && type != IMG_INT &&
        type != IMG_FLOAT)
        return 0;
    const int bytes = elementSize(type);
    int samples, model;
    if (IMGhasExtension(path, ".tif3")) {
        samples = 3;
        model = IMG_RGB;
    } else {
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
    TIFF *tif = TIFFOpen(path, "w");
    if (!tif)
        return 0;
    myTiff = tif;
    mySamples = samples;
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * bytes));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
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
    const char *artist = UTgetEnv("USER");
    if (!artist)
        artist = UTgetEnv("LOGNAME");
    if (artist)
        TIFFSetField(tif, TIFFTAG_ARTIST, artist);
    char host[256];
    if (SYSgetHostName(host, sizeof host) == 0)
        TIFFSetField(tif, TIFFTAG_HOSTCOMPUTER, host);
    struct tm local;
    if (SYSlocalTime(SYSgetCalendarTime(), &local) == 0) {
        char date[64];
        if (std::strftime(date, sizeof date, "%Y:%m:%d %T", &local))
            TIFFSetField(tif, TIFFTAG_DATETIME, date);
    }
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    const tmsize_t scanline = TIFFScanlineSize(tif);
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
    if (y + 1 > myLinesWritten)
        myLinesWritten = y + 1;
    return 1;
}

int IMG_TiffFile::closeFile()
{
    int ok = 1;
    if (myTiff) {
        TIFF *tif = tiffOf(myTiff);
        if (!isReading()) {
            // An image that did not get all its lines, or whose directory
            // could not be written, is not a complete file.
            if (myLinesWritten != myFileStat.height || !TIFFFlush(tif))
                ok = 0;
        }
        TIFFClose(tif);
        myTiff = 0;
    }
    if (myArchive.in)
        closeStream(&myArchive);
    myStrip.clear();
    myStrip.shrink_to_fit();
    myPlane.clear();
    myTile.clear();
    myRedMap = myGreenMap = myBlueMap = 0;
    return ok;
}
