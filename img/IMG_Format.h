// Image file formats and the process-wide registry that finds the format of
// a file by name, extension, magic number or the first bytes of a stream.
#pragma once

#include <iosfwd>

class IMG_File;
class IMG_Stat;
class UT_String;

class IMG_Format {
public:
    IMG_Format();
    virtual ~IMG_Format();

    IMG_Format(const IMG_Format &) = delete;
    IMG_Format &operator=(const IMG_Format &) = delete;

    virtual const char *getFormatName() const = 0;
    virtual const char *getDescription() const { return 0; }
    virtual const char *getName() const { return myName; }
    virtual int checkExtension(const char *fileName) const = 0;
    // magic: the first four bytes of a file as a little-endian word.
    virtual int checkMagic(unsigned magic) const = 0;
    int checkMagic(std::istream &in) const;
    virtual int checkName(const char *) const { return 0; }
    virtual int getSupportedTypes() const { return 15; }
    virtual int getMaxImages() const = 0;
    virtual void getMaxResolution(unsigned *width,
                                  unsigned *height) const = 0;
    virtual int isRandomAccessRead() const { return 0; }
    virtual int isRandomAccessWrite() const { return 0; }
    virtual int isTopFirst() const { return 0; }
    virtual int writesToStream() const { return 1; }
    virtual const UT_String *getOptionNames() const { return 0; }
    virtual const char *getOptionHelp(int) const { return 0; }
    virtual IMG_File *createFile() const = 0;
    virtual int isStatValid(const IMG_Stat *stat) const;
    virtual int canWriteStream() const { return 0; }

    // Takes the format out of the registry without destroying it.
    void removeFromRegistry();
    // A new, unopened file of this format.
    IMG_File *newFile() const;

private:
    char *myName;
};

// Fills the registry once per process: the index file "dso_fb/index" on the
// search path, else the built-in formats GLIMRA, TIFF, JPEG, Bitmap.
void IMGinstallFormats();
void IMGreadFormatIndex(const char *path);
int IMGgetFormatCount();
IMG_Format *IMGgetFormat(int index);
IMG_Format *IMGgetStreamFormat();
IMG_Format *IMGfindFormat(const char *fileName, const IMG_Stat *stat = 0);
IMG_Format *IMGfindFormatByMagic(unsigned magic);
IMG_Format *IMGfindFormatByStream(std::istream &in);
int IMGhasExtension(const char *fileName, const char *ext);
int IMGhasAnyExtension(const char *fileName, const char *const *exts);

// Empties the registry and allows installation again (tests only).
void IMGresetFormatsForTest();

// Puts a format back into the registry when it is not there (after a test
// reset); returns it.
IMG_Format *IMGkeepRegistered(IMG_Format *format);

// Built-in format installers: each creates its format once per process.
IMG_Format *IMGinstallGlimraFormat();
IMG_Format *IMGinstallBitmapFormat();
IMG_Format *IMGinstallJpegFormat();
IMG_Format *IMGinstallTiffFormat();
