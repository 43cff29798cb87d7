// Moving whole images between files and rasters: one image file bound to
// one raster, read with optional resampling and cropping, or written line by
// line; and the raster source through which image names can be answered by
// another part of the program instead of a file.
#pragma once

#include "io/VFS_Open.h"

class IMG_File;
class IMG_Raster;
class UT_Interrupt;
class UT_String;

class IMG_RasterIO {
public:
    // The file opens with the caller's access; without one (the program's
    // own files) as trusted.
    IMG_RasterIO(const VFS_Access &access, const char *name,
                 IMG_Raster *raster);
    IMG_RasterIO(const char *name, IMG_Raster *raster);
    virtual ~IMG_RasterIO();

    IMG_RasterIO(const IMG_RasterIO &) = delete;
    IMG_RasterIO &operator=(const IMG_RasterIO &) = delete;

    // 0 and the file's size, or -1.
    int openRead(int *width, int *height, int bits, int abgr);
    void setOutput(int width, int height, int filter);
    // 1 on success, 0 on failure. Polls interrupt (the caller's; null:
    // unpolled). A negative left or right crop is a failure: its rows
    // would be copied from outside the line read.
    int read(short cropLeft, short cropRight, short cropBottom, short cropTop,
             short firstRow, UT_Interrupt *interrupt = nullptr);
    // With anyOrder, a caller that holds every row may be asked to write
    // them top row first (writesTopFirst()) so that a format storing its
    // top row first is written without keeping a copy of every row.
    int openWrite(int width, int height, int bits, int abgr, int anyOrder = 0);
    int writesTopFirst() const { return myFlipRows; }
    // The output width, or -1. Row y counts from the bottom.
    int writeRow(const void *pixels, int y);
    void close();
    int isFileChanged() const;

    IMG_Raster *getRaster() const { return myRaster; }
    const VFS_Access &getAccess() const { return myAccess; }
    const char *getName() const { return myName; }
    int getNextLine() const { return myNextLine; }
    int getOutputWidth() const { return myOutputWidth; }
    int getOutputHeight() const { return myOutputHeight; }
    int getBits() const { return myBits; }
    int isReading() const { return myReading; }
    int isWriting() const { return myWriting; }

    // Incremental save bookkeeping.
    int linesWritten;
    int totalLines;

private:
    VFS_Access myAccess;
    IMG_Raster *myRaster;
    IMG_File *myFile;
    long long myFileTime;
    char *myName;
    int myFileWidth, myFileHeight;
    int myOutputWidth, myOutputHeight;
    int myFlipRows = 0;
    int myBits;
    int myReading;
    int myWriting;
    int myNextLine;
    int myKind;
    int myTopFirst; // file lines come top first, read straight
};

// The hook through which image names are answered by another subsystem.
class IMG_RasterSource {
public:
    virtual ~IMG_RasterSource() {}
    virtual int findSource(const char *name) = 0;
    virtual IMG_Raster *getRaster(int id, float frame) = 0;
    virtual IMG_Raster *getRaster(int id) = 0;
    virtual int isActive() { return 0; }
};

// Stands in until the composite family serves images by name: it answers
// no name, and lookups treat it as no source at all.
class IMG_InertRasterSource : public IMG_RasterSource {
public:
    int findSource(const char *) override { return -1; }
    IMG_Raster *getRaster(int, float) override { return 0; }
    IMG_Raster *getRaster(int) override { return 0; }
};

// Takes ownership of source (null: none).
void IMGsetRasterSource(IMG_RasterSource *source);
// The source answering names, or null (also while the inert one stands in).
IMG_RasterSource *IMGgetRasterSource();
// What was installed, the inert stand-in included.
IMG_RasterSource *IMGgetInstalledRasterSource();
int IMGparseSourceName(char *name, int *id, float *frame);
int IMGlookupSource(char *name, int *id, float *frame);
IMG_Raster *IMGfindSourceRaster(char *name);
int IMGsplitFrameSuffix(char *name, UT_String &base, float *frame);
void IMGabortSave(IMG_RasterIO *io);
