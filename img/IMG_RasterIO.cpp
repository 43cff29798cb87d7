/*
 * Moves pictures between image files and rasters one line at a time, with rows counted from the
 * bottom. Reading goes through openRead, an optional setOutput and read; writing goes through
 * openWrite and writeRow; close ends both. The opened file may be wrapped in a flipping or a
 * scaling layer, and the later calls use whatever layer is outermost. The raster front ends drive
 * this sequence, and loadBand keeps its reader between calls so that successive bands can continue
 * through one open file. The closing functions resolve image names, with an optional frame suffix,
 * through a single installed source.
 */
#include "img/IMG_RasterIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "img/IMG_File.h"
#include "img/IMG_Format.h"
#include "img/IMG_Raster.h"
#include "sys/SYS_File.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// The environment is looked up on the first call and the answer kept, so setting the variable
// later in the run changes nothing.
int debugOn()
{
    static const int on = UTgetEnv("img_ioState") ? 1 : 0;
    return on;
}

// Gives 0 both when the name leads to no path that can be checked and when the stat fails, so a
// stored time of 0 means that no time is known.
long long modificationTime(const char *name, const VFS_Access &access)
{
    std::string path;
    SYS_StatInfo info;
    if (!vfsChangingPath(name, access, &path) || SYSstat(path.c_str(), &info) != 0)
        return 0;
    return info.mtime;
}

// The slot is built on first use, so it does not depend on the order in which static objects are
// constructed. It owns the source: resetting it deletes the one held before.
std::unique_ptr<IMG_RasterSource> &sourceSlot()
{
    static std::unique_ptr<IMG_RasterSource> source;
    return source;
}

// The frame suffix "[number]" at the end of a name: the position of "[",
// or null.
char *frameSuffix(char *name)
{
    if (!name)
        return 0;
    const size_t n = std::strlen(name);
    // The length test has to come first: for an empty name, name[n - 1] would lie before the
    // string.
    if (n < 2 || name[n - 1] != ']')
        return 0;
    // The last bracket counts: "a[1][25]" gives the position of "[25]". A name that ends in "]"
    // but holds no "[" gives null.
    return std::strrchr(name, '[');
}

} // namespace

IMG_RasterIO::IMG_RasterIO(const char *name, IMG_Raster *raster)
    : IMG_RasterIO(VFS_Access::trusted(), name, raster)
{
}

// Nothing is opened here, so failures show up only in openRead or openWrite. The name is copied,
// and a null name becomes an empty string.
IMG_RasterIO::IMG_RasterIO(const VFS_Access &access, const char *name,
                           IMG_Raster *raster)
    : linesWritten(0), totalLines(0), myAccess(access), myRaster(raster),
      myFile(0),
      myFileTime(0), myName(strdup(name ? name : "")), myFileWidth(0),
      myFileHeight(0), myOutputWidth(0), myOutputHeight(0), myBits(8),
      myReading(0), myWriting(0), myNextLine(0), myKind(0), myTopFirst(0)
{
    debugOn();
}

IMG_RasterIO::~IMG_RasterIO()
{
    // close() leaves myFile null, so the delete after it cannot free the file a second time. The
    // name came from strdup and therefore goes back through free.
    if (myReading || myWriting)
        close();
    delete myFile;
    std::free(myName);
}

// Opens the file and takes over its size as the output size, which setOutput may then change. The
// raster is not touched, so a null raster is enough for a caller that wants only the size.
int IMG_RasterIO::openRead(int *width, int *height, int bits, int abgr)
{
    // The time is taken before the file is opened, so a change made while it is being opened is
    // still noticed by isFileChanged().
    myFileTime = modificationTime(myName, myAccess);
    myNextLine = 0;
    // Only 16 asks for shorts and 0 passes type 0; any other depth asks for bytes.
    const int type = bits == 0 ? 0 : bits == 16 ? IMG_SHORT : IMG_BYTE;
    const int model = abgr ? IMG_ABGR : IMG_RGBA;
    IMG_File *file =
        IMGopenFile(myAccess, myName, 0, type, model, 0, 0, 1, 0);
    // A file that stores its top line first is read straight into the
    // raster from the top row down; resampling reverses its lines first
    // (setOutput).
    myTopFirst = file && file->getFormat() && file->getFormat()->isTopFirst();
    if (!file)
        return -1;
    const IMG_Stat &stat = file->getStat();
    myFileWidth = stat.width;
    myFileHeight = stat.height;
    // The depth kept is the one the opened file reports, not the one asked for; loadBand compares
    // it before it reuses a reader.
    myBits = stat.type == IMG_SHORT ? 16 : 8;
    if (width)
        *width = myFileWidth;
    if (height)
        *height = myFileHeight;
    if (debugOn())
        UTprintError("Open %s %dx%d type=%d\n", myName, myFileWidth,
                     myFileHeight, myKind);
    myReading = 1;
    myFile = file;
    myOutputWidth = myFileWidth;
    myOutputHeight = myFileHeight;
    return 0;
}

// Takes effect only between openRead and read. Each failing path leaves an output size that agrees
// with what myFile can then deliver.
void IMG_RasterIO::setOutput(int width, int height, int filter)
{
    if (!myReading || !myFile)
        return;
    myOutputWidth = width;
    myOutputHeight = height;
    const IMG_Stat &stat = myFile->getStat();
    // At the file's own size no layer is added, so a top-first file stays top-first and read()
    // places its lines itself.
    if (stat.width == width && stat.height == height)
        return;
    // The resampler takes the lines bottom first: a file that stores its
    // top line first is reversed before it is resampled, so that it gives
    // the picture the same image stored bottom first gives (resampling the
    // lines in the file's order picks other rows: point sampling moves
    // whole rows). The reversed copy is counted against the read budget.
    if (myTopFirst) {
        IMG_FlippedFile *flipped = new IMG_FlippedFile;
        IMG_File *source = myFile;
        // The flipping layer takes the source over whether or not it opens; a pointer kept here
        // would be deleted a second time by close().
        myFile = 0;
        if (!flipped->openRead(source)) {
            // The flipped file has released its source.
            delete flipped;
            // With no file left, a following read() returns 0 at its first test.
            myOutputWidth = myOutputHeight = 0;
            return;
        }
        myFile = flipped;
        myTopFirst = 0;
    }
    IMG_ScaledFile *scaled = new IMG_ScaledFile(filter, -1);
    if (scaled->open(myFile, width, height)) {
        myFile = scaled;
    } else {
        delete scaled;
        // Without the scaler the earlier file stays in use, so the output size goes back to that
        // file's size.
        myOutputWidth = stat.width;
        myOutputHeight = stat.height;
    }
}

// Sizes the raster to the output less its crops, then stores lines from row firstRow up; rows
// below it are taken as already present. Reading starts at myNextLine, so a second call on a
// bottom-first file continues where the first one stopped.
int IMG_RasterIO::read(short cropLeft, short cropRight, short cropBottom,
                       short cropTop, short firstRow, UT_Interrupt *interrupt)
{
    if (!myRaster || !myFile || cropLeft < 0 || cropRight < 0)
        return 0;
    // An output of 100x80 with crops of 10 left, 10 right, 5 bottom and 5 top gives a raster of
    // 80x70.
    myRaster->setSize(short(myOutputWidth - cropLeft - cropRight),
                      short(myOutputHeight - cropBottom - cropTop));
    if (!myRaster->getPixels())
        return 0;
    const int rasterWidth = myRaster->getXres();
    const int first = firstRow > 0 ? firstRow : 0;
    const int last = myOutputHeight - cropTop;
    int skip = cropBottom + first - myNextLine;
    const size_t bpp = size_t(myRaster->getBytesPerPixel());
    const size_t stride = size_t(rasterWidth) * bpp;
    if (debugOn())
        UTprintError("io::read: out=%dx%d jump=%d %d %d %d have=%d next=%d\n",
                     myOutputWidth, myOutputHeight, cropLeft, cropRight, skip,
                     cropTop, first, myNextLine);
    UT_Interrupt *boss = interrupt;
    int ok = 1;
    if (!boss || boss->opStart("Loading image data")) {
        unsigned char *base = static_cast<unsigned char *>(myRaster->getPixels());
        const size_t rows = size_t(myRaster->getYres());
        size_t destRow = size_t(first);
        const bool cropped = cropLeft || cropRight;
        std::vector<unsigned char> line;
        // A file line is always read at full output width. With a left or right crop it goes into
        // this buffer first, because reading it straight into the narrower raster row would run
        // over the next row.
        if (cropped)
            line.assign(size_t(myOutputWidth) * bpp, 0);
        // Lines that are skipped or fall past the raster are read into a
        // scratch line.
        std::vector<unsigned char> scratch(size_t(myOutputWidth) * bpp, 0);
        if (myTopFirst) {
            // File line k is picture line height - 1 - k from the bottom.
            if (myNextLine != 0)
                ok = 0;
            for (int k = 0; ok && k < myOutputHeight; k++) {
                if ((boss && boss->opInterrupt())) {
                    ok = 0;
                    break;
                }
                const int fromBottom = myOutputHeight - 1 - k;
                const long row = long(fromBottom) - cropBottom;
                // Drops lines in the top crop, in the bottom crop, and in rows the caller already
                // holds. Testing row against first, which is never negative, also makes the cast
                // to size_t valid.
                const bool store = fromBottom < last &&
                                   row >= long(first) && size_t(row) < rows;
                unsigned char *target =
                    !store ? scratch.data()
                    : cropped ? line.data()
                              : base + size_t(row) * stride;
                if (!myFile->readLine(k, target)) {
                    ok = 0;
                    break;
                }
                if (store && cropped)
                    std::memcpy(base + size_t(row) * stride,
                                line.data() + size_t(cropLeft) * bpp, stride);
            }
            // The whole file has been passed, so the reader is marked as used up. loadBand then
            // finds it beyond any later band and opens a new one.
            myNextLine = myOutputHeight;
        }
        // Stops below the top crop, which leaves the lines above it unread for the next band.
        while (!myTopFirst && myNextLine < last) {
            if ((boss && boss->opInterrupt())) {
                ok = 0;
                break;
            }
            const bool store = skip <= 0 && destRow < rows;
            unsigned char *target =
                cropped ? line.data()
                        : store ? base + destRow * stride : scratch.data();
            if (!myFile->readLine(myNextLine, target)) {
                ok = 0;
                break;
            }
            // Advanced only after a successful read, so the count matches the lines really taken
            // from the file, skipped ones included.
            myNextLine++;
            if (skip > 0) {
                skip--;
                continue;
            }
            if (store && cropped)
                std::memcpy(base + destRow * stride,
                            line.data() + size_t(cropLeft) * bpp, stride);
            destRow++;
        }
    }
    // Asked before opEnd() ends the operation.
    if (boss && boss->isInterrupted())
        UTaddCommonError(UT_ERR_TEXT, "Image load interrupted");
    if (boss)
        boss->opEnd();
    return ok;
}

// Rows reach the file bottom first unless anyOrder is set and the format stores its top line
// first. In that case no flipping layer is made, and the caller must ask writesTopFirst() and
// supply the rows from the top down.
int IMG_RasterIO::openWrite(int width, int height, int bits, int abgr, int anyOrder)
{
    // Only 8 gives bytes here; any other depth is written as shorts.
    IMG_Stat stat(width, height, bits == 8 ? IMG_BYTE : IMG_SHORT,
                  abgr ? IMG_ABGR : IMG_RGBA, 1, myName);
    IMG_File *file = IMGcreateFile(myAccess, myName, &stat, 0, 0);
    myFlipRows = 0;
    const int topFirst = file && file->getFormat() && file->getFormat()->isTopFirst();
    if (topFirst && anyOrder) {
        myFlipRows = 1;
    } else if (topFirst) {
        IMG_FlippedFile *flipped = new IMG_FlippedFile;
        if (flipped->openWrite(file)) {
            file = flipped;
        } else {
            // A flipping layer that fails to open for writing does not keep the file, so both
            // objects are deleted here, unlike in setOutput.
            delete flipped;
            delete file;
            file = 0;
        }
    }
    if (!file)
        return -1;
    myFile = file;
    myOutputWidth = width;
    myOutputHeight = height;
    myWriting = 1;
    return 0;
}

int IMG_RasterIO::writeRow(const void *pixels, int y)
{
    if (!myWriting || !myFile)
        return -1;
    if (!myFile->writeLine(myFlipRows ? myOutputHeight - 1 - y : y, pixels))
        return -1;
    return myOutputWidth;
}

// May be called repeatedly: the flags are cleared at the end, and a call with neither of them set
// returns at once.
void IMG_RasterIO::close()
{
    if (!myReading && !myWriting)
        return;
    if (debugOn() && (myFile || myKind))
        UTprintError("Close %s io=%x r=%x\n", myName,
                     unsigned(reinterpret_cast<uintptr_t>(this)),
                     unsigned(reinterpret_cast<uintptr_t>(myRaster)));
    if (myFile) {
        myFile->close();
        delete myFile;
        myFile = 0;
    }
    myReading = 0;
    myWriting = 0;
}

// A name with no path to check counts as unchanged, while a path that can no longer be read counts
// as changed. Any difference in time counts, an older one included.
int IMG_RasterIO::isFileChanged() const
{
    std::string path;
    if (!vfsChangingPath(myName, myAccess, &path))
        return 0;
    SYS_StatInfo info;
    if (SYSstat(path.c_str(), &info) != 0)
        return 1;
    return info.mtime != myFileTime;
}

// Front ends of IMG_Raster

int IMG_Raster::load(const char *name, int mode, int filter, short maxSize,
                     UT_Interrupt *interrupt)
{
    return load(VFS_Access::trusted(), name, mode, filter, maxSize, interrupt);
}

// Mode 0 reads the picture at the file's size, mode 2 first gives the raster that size, and any
// other mode resamples to a size worked out below. The raster's depth and byte order choose the
// pixel format asked of the file.
int IMG_Raster::load(const VFS_Access &access, const char *name, int mode,
                     int filter, short maxSize, UT_Interrupt *interrupt)
{
    IMG_RasterIO io(access, name, this);
    int fileWidth = 0, fileHeight = 0;
    if (io.openRead(&fileWidth, &fileHeight, myDepth == 1 ? 16 : 8,
                    getByteOrder() == 1) < 0)
        return 0;
    if (mode == 2) {
        setSize(short(fileWidth), short(fileHeight));
        io.setOutput(fileWidth, fileHeight, filter);
    } else if (mode != 0) {
        int width = fileWidth, height = fileHeight;
        // A raster without a size gets the picture's proportions with the longer side set to
        // maxSize: 400x200 with maxSize 100 gives 100x50. Smaller pictures are enlarged by the
        // same rule.
        if (myWidth <= 0 && maxSize > 0) {
            if (fileWidth <= fileHeight) {
                width = int(double(maxSize) * fileWidth / fileHeight);
                height = maxSize;
            } else {
                height = int(double(maxSize) * fileHeight / fileWidth);
                width = maxSize;
            }
            // A very long picture can round down to nothing: 2000x10 with maxSize 100 gives a
            // height of 0.5, cut to 0 and raised to 1 here.
            if (width < 1)
                width = 1;
            if (height < 1)
                height = 1;
        } else if (myWidth > 0 && myHeight > 0) {
            width = myWidth;
            height = myHeight;
        }
        io.setOutput(width, height, filter);
    }
    const int result = io.read(0, 0, 0, 0, 0, interrupt);
    io.close();
    // The raster holds the whole picture, so no lines lie below or above it.
    setBand(0, 0);
    return result;
}

int IMG_Raster::getFileResolution(const char *name, short *width,
                                  short *height)
{
    return getFileResolution(VFS_Access::trusted(), name, width, height);
}

int IMG_Raster::getFileResolution(const VFS_Access &access, const char *name,
                                  short *width, short *height)
{
    // No raster is bound, because the file is opened for its size and closed without reading any
    // line.
    IMG_RasterIO io(access, name, 0);
    int w = 0, h = 0;
    if (io.openRead(&w, &h, 8, 0) < 0)
        return 0;
    if (width)
        *width = short(w);
    if (height)
        *height = short(h);
    io.close();
    return 1;
}

int IMG_Raster::save(const char *name, UT_Interrupt *interrupt)
{
    return save(VFS_Access::trusted(), name, interrupt);
}

// Succeeds only if every row was written; an empty raster counts as a failure. The file is closed
// before the result is formed, also after an interrupt or a failed row.
int IMG_Raster::save(const VFS_Access &access, const char *name,
                     UT_Interrupt *interrupt)
{
    IMG_RasterIO io(access, name, this);
    // Every row is at hand: a format that stores its top row first gets
    // the rows in that order.
    if (io.openWrite(myWidth, myHeight, myDepth == 1 ? 16 : 8, 0, 1) < 0)
        return 0;
    UT_Interrupt *boss = interrupt;
    int written = 0;
    if (!boss || boss->opStart("Saving image data")) {
        const size_t stride = size_t(myWidth) * getBytesPerPixel();
        const unsigned char *base =
            static_cast<const unsigned char *>(getPixels());
        const int topFirst = io.writesTopFirst();
        for (int k = 0; k < myHeight && base; k++) {
            const int y = topFirst ? myHeight - 1 - k : k;
            if ((boss && boss->opInterrupt()))
                break;
            if (io.writeRow(base + size_t(y) * stride, y) < 0)
                break;
            written++;
        }
    }
    io.close();
    if (boss && boss->isInterrupted())
        UTaddCommonError(UT_ERR_TEXT, "Image save interrupted");
    if (boss)
        boss->opEnd();
    return written == myHeight && myHeight > 0;
}

// Starts a save whose rows arrive in several rasters of the same width. The caller hands the
// returned object to saveRows until that gives null, or ends the save early with IMGabortSave.
IMG_RasterIO *IMG_Raster::beginSave(const char *name, int totalLines)
{
    IMG_RasterIO *io = new IMG_RasterIO(name, this);
    io->linesWritten = 0;
    io->totalLines = totalLines;
    if (io->openWrite(myWidth, totalLines, myDepth == 1 ? 16 : 8, 0) < 0) {
        delete io;
        return 0;
    }
    return io;
}

// Appends this raster's rows above those already written. Null comes back both after the last line
// and after a failure, and io has then been deleted, so the caller must carry on only with the
// returned pointer.
IMG_RasterIO *IMG_Raster::saveRows(IMG_RasterIO *io)
{
    if (!io)
        return 0;
    int n = io->totalLines - io->linesWritten;
    // The last raster may hold more rows than are left: with 100 lines in all and rasters of 40
    // rows, the calls write 40, 40 and 20.
    if (n > myHeight)
        n = myHeight;
    const size_t stride = size_t(myWidth) * getBytesPerPixel();
    const unsigned char *base =
        static_cast<const unsigned char *>(getPixels());
    bool ok = base != 0 || n <= 0;
    // The rows must be as wide as the image being written.
    if (myWidth != io->getOutputWidth())
        ok = false;
    for (int r = 0; ok && r < n; r++) {
        if (io->writeRow(base + size_t(r) * stride, io->linesWritten) < 0)
            ok = false;
        else
            io->linesWritten++;
    }
    if (ok && io->linesWritten < io->totalLines)
        return io;
    io->close();
    delete io;
    return 0;
}

// Ends a save that saveRows has not finished. An object for which saveRows gave null is already
// deleted and must not be passed here.
void IMGabortSave(IMG_RasterIO *io)
{
    if (!io)
        return;
    io->close();
    delete io;
}

// Writes an image taller than the raster by rendering it in bands. Neighbouring bands share lines,
// so that a filter in render has true neighbours at the lines that are written; the outer overlap
// lines of a band are not written from it, except at the image's own edges.
int IMG_Raster::saveBands(const char *name, int totalLines, void *data,
                          int (*render)(IMG_Raster *, void *, int, int),
                          int overlap, UT_Interrupt *interrupt)
{
    // Each band loses up to overlap lines at both ends, so it must be taller than twice the
    // overlap for the save to move forward.
    if (!render || totalLines < 1 || overlap < 0 || 2 * overlap >= myHeight)
        return 0;
    IMG_RasterIO io(name, this);
    if (io.openWrite(myWidth, totalLines, myDepth == 1 ? 16 : 8, 0) < 0)
        return 0;
    const bool whole = myHeight == totalLines;
    std::unique_ptr<IMG_Raster> own;
    IMG_Raster *band = this;
    // The bands are rendered into a raster of their own, which leaves this raster's pixels alone
    // when it is smaller than the image.
    if (!whole) {
        own.reset(new IMG_Raster(0, 0, myDepth));
        band = own.get();
    }
    UT_Interrupt *boss = interrupt;
    int written = 0;
    if (!boss || boss->opStart("Saving image data")) {
        int start = 0;  // first file line of the band
        int usable = -1; // last line usable from the band
        for (int y = 0; y < totalLines; y++) {
            if ((boss && boss->opInterrupt()))
                break;
            // A raster as tall as the image is its own band: it is
            // rendered once, whole, like any other band.
            if (y > usable) {
                start = y - overlap > 0 ? y - overlap : 0;
                int n = totalLines - start;
                if (n > myHeight)
                    n = myHeight;
                band->setSize(short(myWidth), short(n));
                band->setBand(start, totalLines - start - n);
                // render must report exactly the number of rows asked for; any other value ends
                // the save as a failure.
                if (render(band, data, start, totalLines) != n)
                    break;
                usable = start + n >= totalLines ? totalLines - 1
                                                 : start + n - overlap - 1;
                if (usable < y)
                    break;
            }
            const size_t stride = size_t(myWidth) * getBytesPerPixel();
            const unsigned char *base =
                static_cast<const unsigned char *>(band->getPixels());
            // The band's first row is file line start, so line y sits y - start rows into it.
            if (!base || io.writeRow(base + size_t(y - start) * stride, y) < 0)
                break;
            written++;
        }
    }
    io.close();
    if (boss && boss->isInterrupted())
        UTaddCommonError(UT_ERR_TEXT, "Image save interrupted");
    if (boss)
        boss->opEnd();
    return written == totalLines;
}

int IMG_Raster::loadBand(const char *name, short bandWidth, short bandHeight,
                         int unused, int filter, short linesBelow,
                         short linesAbove, short columnsLeft,
                         short columnsRight, short rowsPresent,
                         UT_Interrupt *interrupt)
{
    return loadBand(VFS_Access::trusted(), name, bandWidth, bandHeight, unused,
                    filter, linesBelow, linesAbove, columnsLeft, columnsRight,
                    rowsPresent, interrupt);
}

int IMG_Raster::loadBand(const VFS_Access &access, const char *name,
                         short bandWidth, short bandHeight, int, int filter,
                         short linesBelow, short linesAbove,
                         short columnsLeft, short columnsRight,
                         short rowsPresent, UT_Interrupt *interrupt)
{
    // All rows of the band are already there; only its position is recorded and no file is opened.
    if (rowsPresent >= bandHeight) {
        setBand(linesBelow, linesAbove);
        return 1;
    }
    const int outHeight = linesBelow + bandHeight + linesAbove;
    // A reader opened for another band width or another access would read
    // lines of another size, or a file the caller may not read.
    const bool reuse =
        myReader && myReader->getRaster() == this &&
        myReader->getNextLine() <= linesBelow + rowsPresent &&
        myReader->getOutputHeight() == outHeight &&
        (bandWidth <= 0 ||
         myReader->getOutputWidth() == columnsLeft + bandWidth + columnsRight) &&
        myReader->getBits() == (myDepth == 1 ? 16 : 8) &&
        myReader->getAccess() == access && !myReader->isFileChanged() &&
        name && std::strcmp(myReader->getName(), name) == 0;
    // A reader only moves forward, so one that has passed the first line needed cannot serve and
    // is replaced. So is one whose file has changed since, which would mix two pictures in one
    // raster.
    if (!reuse) {
        delete myReader;
        myReader = new IMG_RasterIO(access, name, this);
        int fw = 0, fh = 0;
        if (myReader->openRead(&fw, &fh, myDepth == 1 ? 16 : 8,
                               getByteOrder() == 1) < 0) {
            delete myReader;
            myReader = 0;
            return 0;
        }
        int outWidth = fw;
        if (bandWidth > 0)
            outWidth = columnsLeft + bandWidth + columnsRight;
        else
            columnsLeft = columnsRight = 0;
        if (bandHeight > 0)
            myReader->setOutput(outWidth, outHeight, filter);
        else
            linesBelow = linesAbove = 0;
    }
    const int result = myReader->read(columnsLeft, columnsRight, linesBelow,
                                      linesAbove, rowsPresent, interrupt);
    // This band reaches the top of the picture, so the reader has nothing more to give and its
    // file is closed.
    if (linesAbove <= 0) {
        delete myReader;
        myReader = 0;
    }
    if (result)
        setBand(linesBelow, linesAbove);
    return result;
}

// Raster source

void IMGsetRasterSource(IMG_RasterSource *source)
{
    sourceSlot().reset(source);
}

IMG_RasterSource *IMGgetRasterSource()
{
    IMG_RasterSource *source = sourceSlot().get();
    return dynamic_cast<IMG_InertRasterSource *>(source) ? nullptr : source;
}

IMG_RasterSource *IMGgetInstalledRasterSource()
{
    return sourceSlot().get();
}

// Returns 1 if the name has a frame suffix, whether or not the source knows the name; only id
// tells that. "plate[12.5]" looks up "plate" and gives frame 12.5. Without a suffix, frame is left
// as it was.
int IMGparseSourceName(char *name, int *id, float *frame)
{
    IMG_RasterSource *source = IMGgetRasterSource();
    if (!source || !name) {
        if (id)
            *id = -1;
        return 0;
    }
    if (char *open = frameSuffix(name)) {
        if (frame)
            *frame = float(std::atof(open + 1));
        *open = 0;
        // The name is cut at the bracket during the lookup and restored after it, so it must be
        // writable and must not be read by another thread meanwhile.
        const int found = source->findSource(name);
        *open = '[';
        if (id)
            *id = found;
        return 1;
    }
    if (id)
        *id = source->findSource(name);
    return 0;
}

int IMGlookupSource(char *name, int *id, float *frame)
{
    if (IMGgetRasterSource())
        return IMGparseSourceName(name, id, frame);
    if (id)
        *id = -1;
    return 0;
}

IMG_Raster *IMGfindSourceRaster(char *name)
{
    IMG_RasterSource *source = IMGgetRasterSource();
    if (!source)
        return 0;
    int id = -1;
    float frame = 0;
    // The suffix decides which getRaster is called: with a frame, or with the id alone. An id of
    // -1 is passed on as it is.
    if (IMGparseSourceName(name, &id, &frame))
        return source->getRaster(id, frame);
    return source->getRaster(id);
}

// Works without a source and does not write into name: it passes the length before the bracket, 5
// for "plate[12]", rather than cutting the string.
int IMGsplitFrameSuffix(char *name, UT_String &base, float *frame)
{
    if (char *open = frameSuffix(name)) {
        if (frame)
            *frame = float(std::atof(open + 1));
        base.assign(name, int(open - name));
        return 1;
    }
    // When base already holds this very buffer there is nothing to assign.
    if (base.buffer() != name)
        base = UT_String(name);
    return 0;
}
