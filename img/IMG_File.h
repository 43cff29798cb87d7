// Image files: the header record, the file base class through which every
// image reader and writer moves scanlines, the functions that open files for
// reading and writing, and two wrappers that reverse the line order and
// resample the image while it is read.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "img/IMG_Translator.h"
#include "io/VFS_Open.h"
#include "util/UT_String.h"

class IMG_Format;
class IMG_Resampler;
class VFS_Entry;

// Data types: the size of one channel.
enum {
    IMG_BYTE = 1,
    IMG_SHORT = 2,
    IMG_INT = 4,
    IMG_FLOAT = 8
};

// Colour models: the channels of one pixel in memory order.
enum {
    IMG_RGB = 0,
    IMG_RGBA = 1,
    IMG_BGR = 2,
    IMG_ABGR = 3,
    IMG_SINGLE_CHAN = 4,
    IMG_MODEL_UNKNOWN = 5
};

// Largest side of an image any reader accepts: rasters keep their sides in
// 16 bits.
enum { IMG_MAX_SIDE = 32767 };
// The bytes one image read may allocate in all, so that a file from a synth
// cannot make a reader take more: the picture in the caller's layout and
// the reader's own strip, tile, line and copy buffers. This is the default;
// IMGsetReadBudget changes it for the reads that follow and returns the
// previous value.
const unsigned long long IMG_DEFAULT_READ_BUDGET = 1ull << 30;
unsigned long long IMGgetReadBudget();
unsigned long long IMGsetReadBudget(unsigned long long bytes);

// IMG error codes (message file "error/IMG").
enum {
    IMG_ERR_NOT_FOUND = 0,
    IMG_ERR_UNRECOGNIZED = 1,
    IMG_ERR_CREATE = 2,
    IMG_ERR_TRANSLATOR = 3,
    IMG_ERR_READ_LINE = 4,
    IMG_ERR_WRITE_LINE = 5,
    IMG_ERR_CLOSE = 6,
    IMG_ERR_READ_IN_WRITE = 7,
    IMG_ERR_WRITE_IN_READ = 8,
    // An image whose sides are over the limit, or whose read would pass
    // the read budget, is reported as a file type this program does not
    // read, naming the reason.
    IMG_ERR_TOO_LARGE = IMG_ERR_UNRECOGNIZED
};

const char *IMGgetTypeName(int type);
const char *IMGgetModelName(int model);
int IMGbytesPerPixel(int type, int model);
int IMGchannelCount(int model);
// 1 when a width and height are sides that any reader may allocate for.
int IMGisSizeAllowed(long long width, long long height);
// Reports a file that is not read, with the reason after its name (IMG
// error 1).
void IMGreportRefused(const char *name, const char *reason);

class IMG_Stat {
public:
    IMG_Stat();
    IMG_Stat(int width, int height, int type, int model, int imageCount = 1,
             const char *name = 0);
    IMG_Stat(const IMG_Stat &src);
    IMG_Stat &operator=(const IMG_Stat &src);

    void set(int width, int height, int type, int model, int imageCount,
             const char *name);

    UT_String name;
    int imageCount;
    int width;
    int height;
    int type;
    int model;
};

class IMG_File {
public:
    enum {
        OWN_INPUT = 1,
        OWN_OUTPUT = 2,
        READING = 4
    };

    IMG_File();
    virtual ~IMG_File();

    IMG_File(const IMG_File &) = delete;
    IMG_File &operator=(const IMG_File &) = delete;

    virtual int open(int readMagic, unsigned magic);
    virtual int create(const IMG_Stat *stat);
    virtual int isValidImage(int index) const;
    virtual int setOption(int index, const char *value);
    virtual int openRead(const char *path);
    virtual int readScanline(int y, void *line) = 0;
    virtual int openWrite(const char *path, const IMG_Stat *stat);
    virtual int writeScanline(int y, const void *line) = 0;
    virtual int closeFile() = 0;
    virtual int setTranslation(int type, int model);
    virtual int isTranslating() const { return myTranslator != 0; }

    int isReading() const { return (myFlags & READING) != 0; }
    const IMG_Stat &getStat() const;
    const IMG_Stat &getFileStat() const { return myFileStat; }
    IMG_Format *getFormat() const { return myFormat; }
    int readLine(int y, void *line);
    int writeLine(int y, const void *line);
    int readImage(void *pixels, int flip, int stride);
    int writeImage(const void *pixels, int flip, int stride);
    int close();
    int setOption(const char *name, const char *value);

    // Counts bytes this read allocates against the read budget (a wrapper
    // counts them on the file it reads from): 0, and nothing counted, when
    // they would pass the budget.
    int spendReadBytes(unsigned long long bytes);
    unsigned long long getReadBytes() const;

    // The file layer's bookkeeping (used by the opening functions and by
    // the wrapper files).
    void setFlag(int bit, int on);
    void setFormat(IMG_Format *format) { myFormat = format; }
    void setInput(std::istream *in, VFS_Entry *entry)
    {
        myInput = in;
        myEntry = entry;
    }
    void setOutput(std::ostream *out) { myOutput = out; }
    IMG_Stat &fileStat() { return myFileStat; }
    // The access the file's path opens with: its opener's caller's (set by
    // the opening functions before openRead or openWrite); trusted until
    // set.
    void setAccess(const VFS_Access &access) { myAccess = access; }
    const VFS_Access &getAccess() const { return myAccess; }

protected:
    // The bytes left in the input stream after the read position, or -1
    // when the stream cannot tell.
    long long inputBytesLeft() const;

    std::istream *input() const { return myInput; }
    std::ostream *output() const { return myOutput; }
    VFS_Entry *entry() const { return myEntry; }
    // Releases the input stream (owned or the archive's).
    void releaseInput();

    int myFlags;
    IMG_Stat myFileStat;
    IMG_Stat myCallerStat;
    IMG_Translator myTranslator;
    std::vector<unsigned char> myTranslation;
    IMG_Format *myFormat;

private:
    std::istream *myInput;
    std::ostream *myOutput;
    VFS_Entry *myEntry;
    int myCloseResult; // -1 until closed, then the result of the close
    VFS_Access myAccess;

protected:
    unsigned long long myReadBytes;
    // The file a wrapper reads from, which counts the bytes of the read.
    IMG_File *myReadSource;
};

// The opening functions open a path with the caller's access (its trust
// and scratch folder); the forms without one are for the program's own
// files and open as trusted.
IMG_File *IMGopenFile(const VFS_Access &access, const char *name,
                      int flip = 0, int type = 0,
                      int model = IMG_MODEL_UNKNOWN, int width = 0,
                      int height = 0, int filter = 1,
                      IMG_Format *format = 0);
IMG_File *IMGopenFile(const char *name, int flip = 0, int type = 0,
                      int model = IMG_MODEL_UNKNOWN, int width = 0,
                      int height = 0, int filter = 1,
                      IMG_Format *format = 0);
IMG_File *IMGopenStream(std::istream *in, VFS_Entry *entry,
                        IMG_Format *format, int ownsStream, int flip,
                        int type, int model, int width, int height,
                        int filter);
IMG_File *IMGscaleFile(IMG_File *file, int width, int height, int filter);
int IMGgetFileBits(const VFS_Access &access, const char *name);
int IMGgetFileBits(const char *name);

IMG_File *IMGcreateFile(const VFS_Access &access, const char *name,
                        const IMG_Stat *stat, int flip = 0,
                        IMG_Format *format = 0);
IMG_File *IMGcreateFile(const char *name, const IMG_Stat *stat,
                        int flip = 0, IMG_Format *format = 0);
IMG_File *IMGcreateStream(std::ostream *out, const IMG_Stat *stat, int flip,
                          IMG_Format *format, int ownsStream);

int IMGsetErrorReporting(int on);
void IMGreportError(int code, const char *subject);

// The file name meaning the standard output when writing and the standard
// input when reading.
extern const char IMG_STDOUT_NAME[];
extern const char IMG_STDIN_NAME[];

// Delivers or takes the lines of another file in reverse order.
class IMG_FlippedFile : public IMG_File {
public:
    IMG_FlippedFile();
    ~IMG_FlippedFile() override;

    int openRead(IMG_File *source);
    int openWrite(IMG_File *target);

    int openRead(const char *) override { return 0; }
    int openWrite(const char *, const IMG_Stat *) override { return 0; }
    int readScanline(int y, void *line) override;
    int writeScanline(int y, const void *line) override;
    int closeFile() override;

private:
    int myDirect;
    IMG_File *mySource;
    IMG_File *myTarget;
    std::vector<std::unique_ptr<unsigned char[]>> myLines;
    int myLineBytes;
    std::unique_ptr<IMG_Format> myOwnFormat;
};

// Delivers the lines of another file resampled to another size.
class IMG_ScaledFile : public IMG_File {
public:
    IMG_ScaledFile(int horizontalFilter, int verticalFilter);
    ~IMG_ScaledFile() override;

    using IMG_File::open;
    int open(IMG_File *source, int width, int height);

    int readScanline(int y, void *line) override;
    int writeScanline(int, const void *) override { return 0; }
    int closeFile() override;

private:
    static int readSource(void *context, void *row, int y);

    std::unique_ptr<IMG_Resampler> myResampler;
    IMG_File *mySource;
    int myHorizontalFilter;
    int myVerticalFilter;
    int mySourceHeight;
    int myLastSourceLine;
};

