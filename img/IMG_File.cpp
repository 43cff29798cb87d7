/*
 * Opens, creates and closes image files, and moves their lines between a format's reader or writer
 * and the caller. An open picks a format from the name or the content, lets that format's file
 * object take in the image, then goes through finishOpen, which sets up pixel translation and
 * wraps the file to reverse its lines or change its size. A line request then runs from the
 * outermost wrapper inward through readLine, and each wrapper owns the file beneath it. The memory
 * of a read is counted against one process-wide budget, with wrappers passing their counts to the
 * file they read from while they hold it.
 */
#include "img/IMG_File.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "img/IMG_Format.h"
#include "img/IMG_Resampler.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "sys/SYS_File.h"
#include "util/UT_ErrorManager.h"

const char IMG_STDOUT_NAME[] = "stdout";
const char IMG_STDIN_NAME[] = "stdin";

namespace {

// The input stream came from the archive layer and goes back to it.
enum { FROM_ARCHIVE = 8 };

int &errorReporting()
{
    static int on = 1;
    return on;
}

// One limit for the whole process, returned by reference so that the getter and the setter share
// it. spendReadBytes looks it up on every call, so a change also affects files that are already
// open.
unsigned long long &readBudget()
{
    static unsigned long long bytes = IMG_DEFAULT_READ_BUDGET;
    return bytes;
}

const char kTexturePath[] = "KELVO_TEXTURE_PATH";
const char kTextureDefault[] = ".;@/pic;@/map;@/maps";

// A name that cannot be opened: missing, or refused by the door (a
// device, a FIFO, a kernel file, a disk file synth content may not read).
// For synth content every name it cannot open is one not found: whether a
// file of the machine exists is not its to learn, so the disk is not asked.
void reportOpenFailure(const char *path, const std::string &why, const VFS_Access &access)
{
    if (access.trust != VFS_Trust::SYNTH && !why.empty() && SYSexists(path))
        UTaddCommonError(UT_ERR_TEXT, why.c_str());
    else
        IMGreportError(IMG_ERR_NOT_FOUND, path);
}

// The file a name opens: found on the texture search path for a trusted
// reader; synth content names what its data door gives it, so its names go
// to the door as they are (no path of the machine is looked at for them).
std::string resolveTexturePath(const char *name, const VFS_Access &access)
{
    if (access.trust == VFS_Trust::SYNTH)
        return name;
    // The search result is a heap string that has to go back through free, so it is copied into
    // path first. When the search finds nothing the name is kept as it stands, and the open that
    // follows decides whether it exists.
    char *found =
        UTfindFileInSearchPath(kTexturePath, kTextureDefault, 0, name, 0);
    std::string path = found ? found : name;
    std::free(found);
    return path;
}

// A format that only wraps another one for a flipped file; it is never
// found by lookups.
class IMG_FlippedFormat : public IMG_Format {
public:
    // The wrapped format is borrowed and is not deleted here, so it has to outlive this object. It
    // may be null, which is why each query below has a fallback answer.
    explicit IMG_FlippedFormat(IMG_Format *wrapped) : myWrapped(wrapped)
    {
        removeFromRegistry();
    }

    const char *getFormatName() const override
    {
        return myWrapped ? myWrapped->getFormatName() : "";
    }
    const char *getDescription() const override
    {
        return myWrapped ? myWrapped->getDescription() : 0;
    }
    int checkExtension(const char *n) const override
    {
        return myWrapped && myWrapped->checkExtension(n);
    }
    int checkMagic(unsigned m) const override
    {
        return myWrapped && myWrapped->checkMagic(m);
    }
    int checkName(const char *n) const override
    {
        return myWrapped && myWrapped->checkName(n);
    }
    int getSupportedTypes() const override
    {
        return myWrapped ? myWrapped->getSupportedTypes() : 0;
    }
    int getMaxImages() const override
    {
        return myWrapped ? myWrapped->getMaxImages() : 1;
    }
    void getMaxResolution(unsigned *w, unsigned *h) const override
    {
        if (myWrapped)
            myWrapped->getMaxResolution(w, h);
        else
            *w = *h = 0;
    }
    int isRandomAccessRead() const override
    {
        return myWrapped && myWrapped->isRandomAccessRead();
    }
    int isRandomAccessWrite() const override
    {
        return myWrapped && myWrapped->isRandomAccessWrite();
    }
    int isTopFirst() const override
    {
        // Reversing a top-first format gives bottom-first lines, so the answer is inverted. Code
        // that is handed the wrapper and asks its format about line order then gets the order the
        // wrapper really delivers.
        return myWrapped && myWrapped->isTopFirst() ? 0 : 1;
    }
    int writesToStream() const override
    {
        return myWrapped && myWrapped->writesToStream();
    }
    const UT_String *getOptionNames() const override
    {
        return myWrapped ? myWrapped->getOptionNames() : 0;
    }
    const char *getOptionHelp(int i) const override
    {
        return myWrapped ? myWrapped->getOptionHelp(i) : 0;
    }
    // No file is made through this format; an IMG_FlippedFile builds one for itself around a file
    // that is already open.
    IMG_File *createFile() const override { return 0; }
    int isStatValid(const IMG_Stat *) const override { return 0; }
    int canWriteStream() const override { return 0; }

private:
    IMG_Format *myWrapped;
};

// Wraps the file of a top-first format so that line 0 is the bottom line;
// null (and the file released) when that fails. Once handed a file that is
// open for reading, the wrapper owns it.
IMG_File *flipForReading(IMG_File *file)
{
    // openRead turns down a file that is not reading without taking it over, so that case is
    // deleted here. Past this check openRead either keeps the file or deletes it itself, and
    // deleting the wrapper is enough on failure.
    if (!file->isReading()) {
        delete file;
        return 0;
    }
    IMG_FlippedFile *flipped = new IMG_FlippedFile;
    if (flipped->openRead(file))
        return flipped;
    delete flipped;
    return 0;
}

} // namespace

// The type values are powers of two, so the number of halvings down to 1 is the index: 4 goes to 2
// and then 1, two steps, "integer". Values of 1 or less give "byte", and values above 8 stop at
// "float".
const char *IMGgetTypeName(int type)
{
    static const char *const names[] = {"byte", "short", "integer", "float"};
    int n = 0;
    while (type > 1 && n < 3) {
        type >>= 1;
        n++;
    }
    return names[n];
}

const char *IMGgetModelName(int model)
{
    static const char *const names[] = {"rgb", "rgba", "bgr", "abgr",
                                        "Single Channel", "Unknown"};
    if (model < 0 || model > 5)
        return "Unknown";
    return names[model];
}

int IMGchannelCount(int model)
{
    switch (model) {
    case IMG_RGB:
    case IMG_BGR: return 3;
    case IMG_RGBA:
    case IMG_ABGR: return 4;
    case IMG_SINGLE_CHAN: return 1;
    }
    return 2;
}

// Integer and float channels both take 4 bytes, and a type outside the known values counts as 1
// byte. A short RGBA pixel is 4 channels of 2 bytes, 8 in all.
int IMGbytesPerPixel(int type, int model)
{
    const int size = type == 2 ? 2 : (type == 4 || type == 8) ? 4 : 1;
    return IMGchannelCount(model) * size;
}

// The sides are taken as long long so that a large value from a header can be tested before it is
// narrowed to int. 32767 passes; 32768 and 0 do not.
int IMGisSizeAllowed(long long width, long long height)
{
    return width >= 1 && height >= 1 && width <= IMG_MAX_SIDE &&
           height <= IMG_MAX_SIDE;
}

unsigned long long IMGgetReadBudget()
{
    return readBudget();
}

unsigned long long IMGsetReadBudget(unsigned long long bytes)
{
    const unsigned long long old = readBudget();
    readBudget() = bytes;
    return old;
}

// IMG_Stat

IMG_Stat::IMG_Stat()
    : name("", 1), imageCount(1), width(0), height(0), type(1), model(3)
{
}

IMG_Stat::IMG_Stat(int w, int h, int t, int m, int count, const char *n)
    : name(n ? n : "", 1), imageCount(count), width(w), height(h), type(t),
      model(m)
{
}

IMG_Stat::IMG_Stat(const IMG_Stat &src)
    : name(src.name.buffer() ? src.name.buffer() : "", 1),
      imageCount(src.imageCount), width(src.width), height(src.height),
      type(src.type), model(src.model)
{
}

IMG_Stat &IMG_Stat::operator=(const IMG_Stat &src)
{
    // Without this test a self-assignment would make set assign the name from its own buffer.
    if (this != &src)
        set(src.width, src.height, src.type, src.model, src.imageCount,
            src.name.buffer());
    return *this;
}

void IMG_Stat::set(int w, int h, int t, int m, int count, const char *n)
{
    name.assign(n ? n : "");
    imageCount = count;
    width = w;
    height = h;
    type = t;
    model = m;
}

// Error reporting

int IMGsetErrorReporting(int on)
{
    const int old = errorReporting();
    errorReporting() = on;
    return old;
}

void IMGreportError(int code, const char *subject)
{
    if (!errorReporting())
        return;
    // errno is picked up before the text is built, because the string work may allocate and change
    // it. When errno is 0 the message simply ends after the separator.
    const int err = errno;
    std::string text = subject ? subject : "";
    text += " : ";
    if (err)
        text += std::strerror(err);
    UTaddError("IMG", code, text.c_str());
}

void IMGreportRefused(const char *name, const char *reason)
{
    // The reason is the whole story: no stale system error is appended.
    errno = 0;
    std::string subject = name ? name : "";
    subject += " (";
    subject += reason ? reason : "";
    subject += ")";
    IMGreportError(IMG_ERR_UNRECOGNIZED, subject.c_str());
}

// IMG_File

IMG_File::IMG_File()
    : myFlags(0), myTranslator(0), myFormat(0), myInput(0), myOutput(0),
      myEntry(0), myCloseResult(-1), myReadBytes(0), myReadSource(0)
{
}

// closeFile cannot be reached from here, as the derived part is already gone. A class that has
// work to do on closing must call close() in its own destructor, as both wrappers do. After
// close() the streams are null and nothing is released twice.
IMG_File::~IMG_File()
{
    releaseInput();
    if (myOutput && (myFlags & OWN_OUTPUT))
        delete myOutput;
    myOutput = 0;
}

void IMG_File::setFlag(int bit, int on)
{
    if (on)
        myFlags |= bit;
    else
        myFlags &= ~bit;
}

// The default refuses; a reader overrides it. The callers here pass 1 and 0 when the stream stands
// at its start and the reader must fetch the magic itself, or 0 and the magic when those four
// bytes have already been consumed.
int IMG_File::open(int, unsigned)
{
    return 0;
}

int IMG_File::spendReadBytes(unsigned long long bytes)
{
    if (myReadSource)
        return myReadSource->spendReadBytes(bytes);
    const unsigned long long budget = IMGgetReadBudget();
    // The comparison subtracts instead of adding, so a huge request cannot wrap round and pass.
    // The first test keeps that subtraction from going below zero when the budget was lowered
    // after bytes were counted. With a budget of 100 and 80 counted, a request for 30 exceeds the
    // remaining 20 and is refused, and the count stays at 80.
    if (myReadBytes > budget || bytes > budget - myReadBytes)
        return 0;
    myReadBytes += bytes;
    return 1;
}

unsigned long long IMG_File::getReadBytes() const
{
    return myReadSource ? myReadSource->getReadBytes() : myReadBytes;
}

long long IMG_File::inputBytesLeft() const
{
    if (!myInput)
        return -1;
    std::istream &in = *myInput;
    const std::streamoff here = in.tellg();
    if (here < 0)
        return -1;
    // The length is found by seeking to the end and back, so the read position is unchanged on
    // success. With the position at 100 in a stream of 250 bytes the result is 150.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // A failed seek to the end leaves the stream in a failed state in which the seek back would do
    // nothing, so the state is cleared first.
    in.clear();
    in.seekg(here, std::ios::beg);
    if (end < here || !in)
        return -1;
    return (long long)(end - here);
}

int IMG_File::create(const IMG_Stat *)
{
    return 0;
}

int IMG_File::isValidImage(int index) const
{
    return index < myFileStat.imageCount;
}

int IMG_File::setOption(int, const char *)
{
    return 0;
}

// Opens the path through the access set by setAccess, then lets the format's own open parse from
// the first byte. If that parse fails the stream stays attached and owned, and goes away when the
// caller deletes the file.
int IMG_File::openRead(const char *path)
{
    std::string why;
    std::unique_ptr<std::istream> in =
        vfsOpenRead(path, VFS_Purpose::IMAGE, getAccess(), &why);
    if (!in) {
        reportOpenFailure(path, why, getAccess());
        return 0;
    }
    myInput = in.release();
    myEntry = 0;
    myFlags &= ~FROM_ARCHIVE;
    myFlags |= OWN_INPUT;
    return open(1, 0);
}

int IMG_File::openWrite(const char *path, const IMG_Stat *stat)
{
    std::unique_ptr<std::ostream> out =
        vfsOpenWrite(path, VFS_Purpose::IMAGE, getAccess());
    if (!out)
        return 0;
    myOutput = out.release();
    myFlags |= OWN_OUTPUT;
    return create(stat);
}

// Sets up conversion between the file's layout and the given type and model, replacing any earlier
// one. Equal layouts need no translator and succeed with none set, so lines then go straight
// through. On failure the translator stays null and getStat keeps reporting the file's own layout.
int IMG_File::setTranslation(int type, int model)
{
    myTranslator = 0;
    myTranslation.clear();
    myTranslation.shrink_to_fit();
    myCallerStat = myFileStat;
    if (type == myFileStat.type && model == myFileStat.model)
        return 1;
    myTranslator =
        IMGgetTranslator(&myFileStat, myFileStat.type, myFileStat.model,
                         type, model);
    if (!myTranslator) {
        IMGreportError(IMG_ERR_TRANSLATOR, myFileStat.name.buffer());
        return 0;
    }
    // The buffer holds one line on the format's side of the translator. While reading that is the
    // file's layout: 640 byte RGB pixels take 1920 bytes. While writing it is the layout asked
    // for, since writeLine converts the caller's line before writeScanline sees it.
    const int bpp = isReading()
                        ? IMGbytesPerPixel(myFileStat.type, myFileStat.model)
                        : IMGbytesPerPixel(type, model);
    const size_t width = myFileStat.width > 0 ? size_t(myFileStat.width) : 0;
    myTranslation.assign(width * size_t(bpp), 0);
    myCallerStat.type = type;
    myCallerStat.model = model;
    return 1;
}

// Callers size their line buffers from this record. A translated read reports the converted type
// and model; a write reports the file record even when translating, because that is the layout
// writeLine takes from the caller.
const IMG_Stat &IMG_File::getStat() const
{
    if (isReading() && isTranslating())
        return myCallerStat;
    return myFileStat;
}

static std::string lineSubject(const IMG_Stat &stat, int y)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, " (line %d)", y);
    return std::string(stat.name.buffer() ? stat.name.buffer() : "") + buf;
}

int IMG_File::readLine(int y, void *line)
{
    if (!isReading()) {
        IMGreportError(IMG_ERR_READ_IN_WRITE, myFileStat.name.buffer());
        return 0;
    }
    int ok;
    if (myTranslator) {
        ok = readScanline(y, myTranslation.data());
        if (ok)
            myTranslator(line, myTranslation.data(), myFileStat.width);
    } else {
        ok = readScanline(y, line);
    }
    if (!ok)
        IMGreportError(IMG_ERR_READ_LINE, lineSubject(myFileStat, y).c_str());
    return ok ? 1 : 0;
}

int IMG_File::writeLine(int y, const void *line)
{
    if (isReading()) {
        IMGreportError(IMG_ERR_WRITE_IN_READ, myFileStat.name.buffer());
        return 0;
    }
    int ok;
    if (myTranslator) {
        myTranslator(myTranslation.data(), line, myFileStat.width);
        ok = writeScanline(y, myTranslation.data());
    } else {
        ok = writeScanline(y, line);
    }
    if (!ok)
        IMGreportError(IMG_ERR_WRITE_LINE,
                       lineSubject(myFileStat, y).c_str());
    return ok ? 1 : 0;
}

int IMG_File::readImage(void *pixels, int flip, int stride)
{
    const IMG_Stat &stat = getStat();
    const size_t step = stride ? size_t(stride)
                               : size_t(stat.width) *
                                     IMGbytesPerPixel(stat.type, stat.model);
    unsigned char *base = static_cast<unsigned char *>(pixels);
    for (int y = 0; y < stat.height; y++) {
        const size_t row = flip ? size_t(stat.height - 1 - y) : size_t(y);
        if (!readLine(y, base + row * step))
            return 0;
    }
    return 1;
}

int IMG_File::writeImage(const void *pixels, int flip, int stride)
{
    const IMG_Stat &stat = myFileStat;
    const size_t step = stride ? size_t(stride)
                               : size_t(stat.width) *
                                     IMGbytesPerPixel(stat.type, stat.model);
    const unsigned char *base = static_cast<const unsigned char *>(pixels);
    // Lines go out in ascending order, as in readImage; a buffering IMG_FlippedFile accepts no
    // other order.
    for (int y = 0; y < stat.height; y++) {
        const size_t row = flip ? size_t(stat.height - 1 - y) : size_t(y);
        if (!writeLine(y, base + row * step))
            return 0;
    }
    return 1;
}

// Called from both close() and the destructor, so the pointers and the ownership flags are reset
// together and a second call finds nothing to do.
void IMG_File::releaseInput()
{
    if (myInput) {
        if (myFlags & OWN_INPUT)
            delete myInput;
        else if (myFlags & FROM_ARCHIVE)
            vfsGetArchive(0)->closeStream(myInput, myEntry);
        // A stream the caller handed over without ownership stays theirs.
    }
    myInput = 0;
    myEntry = 0;
    myFlags &= ~(OWN_INPUT | FROM_ARCHIVE);
}

// Runs the closing work once; later calls return the stored result. That lets the destructors of
// the wrappers call it without regard to whether the user already did.
int IMG_File::close()
{
    if (myCloseResult >= 0)
        return myCloseResult;
    // The format's closeFile comes before the streams are released, because it may still need
    // them, for instance to write what it has held back.
    const int r = closeFile() ? 1 : 0;
    myCloseResult = r;
    releaseInput();
    if (myOutput) {
        myOutput->flush();
        if (myFlags & OWN_OUTPUT)
            delete myOutput;
        myOutput = 0;
        myFlags &= ~OWN_OUTPUT;
    }
    myTranslation.clear();
    myTranslation.shrink_to_fit();
    if (!r)
        IMGreportError(IMG_ERR_CLOSE, myFileStat.name.buffer());
    return r;
}

// Finds the name in the format's list, which ends at the entry with a null buffer, and passes its
// position to the setOption that takes an index. The order of that list is therefore part of the
// agreement between a format and its file class.
int IMG_File::setOption(const char *name, const char *value)
{
    if (!myFormat || !name)
        return 0;
    const UT_String *names = myFormat->getOptionNames();
    if (!names)
        return 0;
    for (int i = 0; names[i].buffer(); i++)
        if (std::strcmp(names[i].buffer(), name) == 0)
            return setOption(i, value);
    return 0;
}

// Opening

static void reportTooLarge(const IMG_Stat &stat)
{
    char size[64];
    std::snprintf(size, sizeof size, "image of %d x %d too large",
                  stat.width, stat.height);
    IMGreportRefused(stat.name.buffer(), size);
}

// The bytes of a whole picture of a file's lines as its reader delivers
// them.
static unsigned long long pictureBytes(const IMG_Stat &stat)
{
    // Each factor is widened before multiplying: 32767 x 32767 pixels of 16 bytes come to
    // 17178820624, far beyond 32 bits. A negative side counts as 0 so that it cannot turn into a
    // huge unsigned number.
    return (unsigned long long)(stat.width > 0 ? stat.width : 0) *
           (unsigned long long)(stat.height > 0 ? stat.height : 0) *
           (unsigned long long)IMGbytesPerPixel(stat.type, stat.model);
}

// The common last stage of opening for reading. It owns the file from here on: it returns that
// file, or a wrapper holding it, or deletes it and returns null. A type of 0 and IMG_MODEL_UNKNOWN
// mean the file's own layout.
static IMG_File *finishOpen(IMG_File *file, int flip, int type, int model,
                            int width, int height, int filter)
{
    const IMG_Stat &stat = file->getStat();
    if (!IMGisSizeAllowed(stat.width, stat.height)) {
        reportTooLarge(stat);
        delete file;
        return 0;
    }
    if (type == 0)
        type = stat.type;
    if (model == IMG_MODEL_UNKNOWN)
        model = stat.model;
    if (type != stat.type || model != stat.model)
        file->setTranslation(type, model);
    // The one-line translation buffer counts too. With the default budget of 1073741824 bytes, a
    // 16384 x 16384 byte RGBA picture fits exactly, but only when nothing else, such as this line,
    // has been counted.
    if (file->isTranslating() &&
        !file->spendReadBytes((unsigned long long)stat.width *
                              IMGbytesPerPixel(file->getFileStat().type,
                                               file->getFileStat().model))) {
        reportTooLarge(stat);
        delete file;
        return 0;
    }
    // Flipping may replace and delete the file that stat refers to, so stat must not be used below
    // this point and the later steps ask the current file again. The flip comes before the
    // scaling, so the scaler receives lines already in their final order.
    if (flip && file->getFormat() && file->getFormat()->isTopFirst()) {
        file = flipForReading(file);
        if (!file)
            return 0;
    }
    if (width || height)
        file = IMGscaleFile(file, width, height, filter);
    // The caller's picture of the lines, counted before anything is read
    // into it.
    if (!file->spendReadBytes(pictureBytes(file->getStat()))) {
        reportTooLarge(file->getStat());
        delete file;
        return 0;
    }
    return file;
}

// Tries the given format first and then the one named by the stream's first four bytes. With
// ownsStream set the stream is consumed in every case: the resulting file owns it, or it is
// deleted when nothing could be opened.
IMG_File *IMGopenStream(std::istream *in, VFS_Entry *entry,
                        IMG_Format *format, int ownsStream, int flip,
                        int type, int model, int width, int height,
                        int filter)
{
    IMG_File *file = 0;
    IMG_Format *refused = 0;
    if (in && format) {
        file = format->newFile();
        if (file) {
            file->setFlag(IMG_File::READING, 1);
            file->setInput(in, entry);
            if (!file->open(1, 0)) {
                file->setInput(0, 0);
                delete file;
                file = 0;
                // Another format may still claim the stream by its magic.
                in->clear();
                // The refusing format may have read some way in, so the stream is rewound for the
                // magic. On a stream that cannot seek this sets its failure state, and the good()
                // test below then skips the second attempt.
                in->seekg(0);
                refused = format;
                format = 0;
            }
        }
    }
    if (in && !file && !format && in->good()) {
        unsigned char b[4];
        if (in->read(reinterpret_cast<char *>(b), 4)) {
            // The bytes are combined lowest first whatever the byte order of the machine: 01 02 03
            // 04 gives 0x04030201.
            const unsigned magic = unsigned(b[0]) | unsigned(b[1]) << 8 |
                                   unsigned(b[2]) << 16 |
                                   unsigned(b[3]) << 24;
            IMG_Format *found = IMGfindFormatByMagic(magic);
            if (found && found != refused) {
                file = found->newFile();
                if (file) {
                    file->setFlag(IMG_File::READING, 1);
                    file->setInput(in, entry);
                    if (!file->open(0, magic)) {
                        file->setInput(0, 0);
                        delete file;
                        file = 0;
                    }
                }
            }
        }
    }
    // Ownership is settled only after both attempts. Had a file owned the stream earlier, deleting
    // it after a refusal would have destroyed the stream that the next attempt or the caller still
    // needs.
    if (ownsStream) {
        if (!file)
            delete in;
        else
            file->setFlag(IMG_File::OWN_INPUT, 1);
    }
    if (!file)
        return 0;
    return finishOpen(file, flip, type, model, width, height, filter);
}

IMG_File *IMGopenFile(const char *name, int flip, int type, int model,
                      int width, int height, int filter, IMG_Format *format)
{
    return IMGopenFile(VFS_Access::trusted(), name, flip, type, model, width,
                       height, filter, format);
}

IMG_File *IMGopenFile(const VFS_Access &access, const char *name, int flip,
                      int type, int model, int width, int height, int filter,
                      IMG_Format *format)
{
    if (!name)
        return 0;
    // Standard input is the program's: synth content naming "stdin" reads
    // a file of that name like any other.
    if (access.trust == VFS_Trust::TRUSTED && std::strcmp(name, IMG_STDIN_NAME) == 0) {
        // A separate stream object shares the buffer of std::cin. Deleting it at close leaves that
        // buffer alone, since an istream does not own its buffer. With no format given, only the
        // magic is used and the input need not be seekable.
        std::istream *in = new std::istream(std::cin.rdbuf());
        return IMGopenStream(in, 0, 0, 1, flip, type, model, width, height,
                             filter);
    }
    const std::string path = resolveTexturePath(name, access);
    if (!format)
        format = IMGfindFormat(path.c_str());
    // A format that refused the file is not asked again when its magic
    // names it.
    IMG_Format *refused = 0;
    if (format) {
        IMG_File *file = format->newFile();
        if (file) {
            // The direction, the name and the access have to be in place before openRead: the
            // access decides how the path opens, the name appears in error messages, and the
            // direction selects the layout in setTranslation and getStat.
            file->setFlag(IMG_File::READING, 1);
            file->fileStat().name.assign(path.c_str());
            file->setAccess(access);
            if (file->openRead(path.c_str()))
                return finishOpen(file, flip, type, model, width, height,
                                  filter);
            delete file;
            refused = format;
        }
        format = 0;
    }
    std::string why;
    std::unique_ptr<std::istream> probe =
        vfsOpenRead(path.c_str(), VFS_Purpose::IMAGE, access, &why);
    if (!probe) {
        reportOpenFailure(path.c_str(), why, access);
        return 0;
    }
    IMG_File *file = 0;
    IMG_Format *found = *probe ? IMGfindFormatByStream(*probe) : 0;
    // The probe has served only to identify the content. It is closed here, and openRead opens the
    // path afresh from its first byte.
    probe.reset();
    if (found && found != refused) {
        file = found->newFile();
        if (file) {
            file->setFlag(IMG_File::READING, 1);
            file->fileStat().name.assign(path.c_str());
            file->setAccess(access);
            if (!file->openRead(path.c_str())) {
                delete file;
                file = 0;
            }
        }
    }
    if (!file) {
        IMGreportError(IMG_ERR_UNRECOGNIZED, path.c_str());
        return 0;
    }
    return finishOpen(file, flip, type, model, width, height, filter);
}

// Gives back a scaling wrapper that owns the file, or the file itself when no change is needed or
// the scaler refuses. A file passed in is thus never lost, but callers must take the actual size
// from getStat. A width or height of 0 leaves that side to be derived.
IMG_File *IMGscaleFile(IMG_File *file, int width, int height, int filter)
{
    if (!file)
        return 0;
    const IMG_Stat &stat = file->getStat();
    const bool needed = (width && width != stat.width) ||
                        (height && height != stat.height);
    if (!needed)
        return file;
    IMG_ScaledFile *scaled = new IMG_ScaledFile(filter, -1);
    if (scaled->open(file, width, height))
        return scaled;
    delete scaled;
    return file;
}

int IMGgetFileBits(const char *name)
{
    return IMGgetFileBits(VFS_Access::trusted(), name);
}

// Opens the image just to learn its channel size, with error reporting switched off and then
// restored to its former value. The answer is 8 for a null name and for an unreadable file without
// one of the listed suffixes.
int IMGgetFileBits(const VFS_Access &access, const char *name)
{
    const int saved = IMGsetErrorReporting(0);
    int bits = 8;
    if (name) {
        IMG_File *file =
            IMGopenFile(access, name, 0, 0, IMG_MODEL_UNKNOWN, 0, 0, 1, 0);
        if (file) {
            const int type = file->getStat().type;
            bits = type == 2 ? 16 : (type == 4 || type == 8) ? 32 : 8;
            file->close();
            delete file;
        } else {
            // The file could not be opened, so the text after the last dot decides: "plate.cin"
            // gives 16. The comparison is case-sensitive.
            const char *dot = std::strrchr(name, '.');
            if (dot && (!std::strcmp(dot, ".cin") || !std::strcmp(dot, ".kdk") ||
                        !std::strcmp(dot, ".rla16") ||
                        !std::strcmp(dot, ".tif16")))
                bits = 16;
        }
    }
    IMGsetErrorReporting(saved);
    return bits;
}

// Writing

IMG_File *IMGcreateStream(std::ostream *out, const IMG_Stat *stat, int flip,
                          IMG_Format *format, int ownsStream)
{
    if (!format)
        format = IMGgetFormat(0);
    IMG_File *file = format && out && stat ? format->newFile() : 0;
    if (file) {
        file->setFlag(IMG_File::READING, 0);
        file->setOutput(out);
        if (!file->create(stat)) {
            file->setOutput(0);
            delete file;
            file = 0;
        }
    }
    // The ownership flag is set only once create has succeeded. On failure the file has been
    // deleted without touching the stream, and the stream is deleted here exactly once.
    if (ownsStream) {
        if (file)
            file->setFlag(IMG_File::OWN_OUTPUT, 1);
        else
            delete out;
    }
    if (!file || !flip || !file->getFormat()->isTopFirst())
        return file;
    IMG_FlippedFile *flipped = new IMG_FlippedFile;
    if (flipped->openWrite(file))
        return flipped;
    // openWrite refuses before it stores its target, so the wrapper does not own the file at this
    // point and both have to be deleted.
    delete flipped;
    delete file;
    return 0;
}

IMG_File *IMGcreateFile(const char *name, const IMG_Stat *stat, int flip,
                        IMG_Format *format)
{
    return IMGcreateFile(VFS_Access::trusted(), name, stat, flip, format);
}

IMG_File *IMGcreateFile(const VFS_Access &access, const char *name,
                        const IMG_Stat *stat, int flip, IMG_Format *format)
{
    if (!name || !stat)
        return 0;
    // Standard output likewise: a synth's "stdout" is a file of its
    // scratch folder, never the player's output (a pipe nobody reads would
    // hold the player).
    if (access.trust == VFS_Trust::TRUSTED && std::strcmp(name, IMG_STDOUT_NAME) == 0) {
        std::ostream *out = new std::ostream(std::cout.rdbuf());
        return IMGcreateStream(out, stat, flip, IMGgetStreamFormat(), 1);
    }
    // Works on a copy so that the name can be filled in without changing the caller's record.
    IMG_Stat local(*stat);
    local.name.assign(name);
    if (!format)
        format = IMGfindFormat(name, &local);
    // A format that does not write to a stream opens the path itself through openWrite. The others
    // get a stream opened here and share the path of IMGcreateStream.
    if (format && !format->writesToStream()) {
        IMG_File *file = format->newFile();
        if (!file)
            return 0;
        file->setFlag(IMG_File::READING, 0);
        file->setAccess(access);
        if (!file->openWrite(name, &local)) {
            delete file;
            return 0;
        }
        if (flip && format->isTopFirst()) {
            IMG_FlippedFile *flipped = new IMG_FlippedFile;
            if (flipped->openWrite(file))
                return flipped;
            delete flipped;
            delete file;
            return 0;
        }
        return file;
    }
    std::unique_ptr<std::ostream> out =
        vfsOpenWrite(name, VFS_Purpose::IMAGE, access);
    if (!out) {
        IMGreportError(IMG_ERR_CREATE, name);
        return 0;
    }
    // Ownership of the stream passes over with the call; IMGcreateStream deletes it if no file can
    // be made.
    IMG_File *file = IMGcreateStream(out.release(), &local, flip, format, 1);
    if (!file)
        IMGreportError(IMG_ERR_CREATE, name);
    return file;
}

// IMG_FlippedFile

IMG_FlippedFile::IMG_FlippedFile()
    : myDirect(0), mySource(0), myTarget(0), myLineBytes(0)
{
}

IMG_FlippedFile::~IMG_FlippedFile()
{
    // Closing has to happen while this class is still whole: for a buffered write this is the last
    // chance to send the held lines to the target.
    close();
    // The private format is destroyed with the members, before the base destructor runs, so the
    // base must not keep pointing at it.
    setFormat(0);
}

// Works in one of two ways. A random-access source is kept and asked for the mirrored line on
// demand. Any other source is read completely into myLines here, then closed and deleted, whether
// or not that succeeds. Only a null source or one not reading is left to the caller.
int IMG_FlippedFile::openRead(IMG_File *source)
{
    if (!source || !source->isReading())
        return 0;
    myFileStat = source->getStat();
    setFlag(READING, 1);
    myOwnFormat.reset(new IMG_FlippedFormat(source->getFormat()));
    setFormat(myOwnFormat.get());
    if (myOwnFormat->isRandomAccessRead()) {
        mySource = myReadSource = source;
        myDirect = 1;
        return 1;
    }
    myDirect = 0;
    myLineBytes = myFileStat.width *
                  IMGbytesPerPixel(myFileStat.type, myFileStat.model);
    // The copy of every line is counted with the source's buffers, and the
    // count stays with this file when the source goes.
    bool ok = source->spendReadBytes((unsigned long long)myLineBytes *
                                     (unsigned long long)myFileStat.height);
    if (!ok)
        reportTooLarge(myFileStat);
    myReadBytes = source->getReadBytes();
    for (int y = 0; ok && y < myFileStat.height; y++) {
        std::unique_ptr<unsigned char[]> line(
            new unsigned char[size_t(myLineBytes)]);
        if (!source->readLine(y, line.get())) {
            ok = false;
            break;
        }
        myLines.push_back(std::move(line));
    }
    if (!source->close())
        ok = false;
    delete source;
    return ok && int(myLines.size()) == myFileStat.height;
}

int IMG_FlippedFile::openWrite(IMG_File *target)
{
    // A refused target stays with the caller; an accepted one belongs to this file and is closed
    // and deleted in closeFile.
    if (!target || target->isReading())
        return 0;
    myTarget = target;
    myOwnFormat.reset(new IMG_FlippedFormat(target->getFormat()));
    setFormat(myOwnFormat.get());
    myFileStat = target->getStat();
    setFlag(READING, 0);
    myLineBytes = myFileStat.width *
                  IMGbytesPerPixel(myFileStat.type, myFileStat.model);
    myDirect = myOwnFormat->isRandomAccessWrite();
    return 1;
}

int IMG_FlippedFile::readScanline(int y, void *line)
{
    if (y < 0 || y >= myFileStat.height)
        return 0;
    if (myDirect)
        return mySource && mySource->readLine(myFileStat.height - 1 - y, line);
    const int count = int(myLines.size());
    const int k = count - 1 - y;
    if (k < 0 || k >= count)
        return 0;
    std::memcpy(line, myLines[size_t(k)].get(), size_t(myLineBytes));
    return 1;
}

int IMG_FlippedFile::writeScanline(int y, const void *line)
{
    if (!myTarget || y < 0 || y >= myFileStat.height)
        return 0;
    if (myDirect)
        return myTarget->writeLine(myFileStat.height - 1 - y, line);
    // Without random access the lines are appended, so their position in myLines is their line
    // number. That holds only if they arrive as 0, 1, 2 and so on; a repeated or skipped line is
    // refused.
    if (y != int(myLines.size()))
        return 0;
    std::unique_ptr<unsigned char[]> copy(
        new unsigned char[size_t(myLineBytes)]);
    std::memcpy(copy.get(), line, size_t(myLineBytes));
    myLines.push_back(std::move(copy));
    return 1;
}

int IMG_FlippedFile::closeFile()
{
    int r = 1;
    if (myTarget) {
        if (!myDirect) {
            const int count = int(myLines.size());
            for (int k = 0; k < count; k++)
                if (!myTarget->writeLine(k, myLines[size_t(count - 1 - k)].get())) {
                    r = 0;
                    break;
                }
        }
        if (!myTarget->close())
            r = 0;
        delete myTarget;
        myTarget = 0;
    }
    if (mySource) {
        if (!mySource->close())
            r = 0;
        delete mySource;
        mySource = myReadSource = 0;
    }
    myLines.clear();
    return r;
}

// IMG_ScaledFile

IMG_ScaledFile::IMG_ScaledFile(int horizontalFilter, int verticalFilter)
    : mySource(0), mySourceHeight(0), myLastSourceLine(-1)
{
    // Filter numbers run from 0 to 7. The horizontal one is settled first because an out-of-range
    // vertical one copies it: IMGscaleFile passes -1, so a filter of 3 is used in both directions.
    if (horizontalFilter < 0 || horizontalFilter > 7)
        horizontalFilter = 0;
    if (verticalFilter < 0 || verticalFilter > 7)
        verticalFilter = horizontalFilter;
    myHorizontalFilter = horizontalFilter;
    myVerticalFilter = verticalFilter;
}

IMG_ScaledFile::~IMG_ScaledFile()
{
    close();
    // closeFile closes the source but leaves it in place, so it is deleted here.
    delete mySource;
    mySource = myReadSource = 0;
}

// Takes over the source only on success. Every refusal comes before mySource is set, so the caller
// still owns the file and can go on using it unscaled, as IMGscaleFile does.
int IMG_ScaledFile::open(IMG_File *source, int width, int height)
{
    if (!source || !source->isReading())
        return 0;
    const IMG_Stat &stat = source->getStat();
    if (stat.width < 1 || stat.height < 1)
        return 0;
    // A side of 0 is derived from the other to keep the proportions: 640 x 480 with a width of 320
    // gives 480 * 320 / 640 = 240. The product is formed in long long, and the division rounds
    // down, so a very flat image can come out as 0 and is raised to 1 below.
    if (width == 0)
        width = int((long long)stat.width * height / stat.height);
    else if (height == 0)
        height = int((long long)stat.height * width / stat.width);
    if (width == 0)
        width = 1;
    if (height == 0)
        height = 1;
    if (!IMGisSizeAllowed(width, height))
        return 0;
    // The resampler's ring of filtered rows is counted with the source's
    // buffers before it is made: a steep reduction of the height to a
    // wide row holds many wide rows of floats however small the file is.
    if (!source->spendReadBytes(IMG_Resampler::heldBytes(
            stat.width, stat.height, width, height, myHorizontalFilter, 0.0f,
            myVerticalFilter, 0.0f, stat.type, stat.model))) {
        IMG_Stat wanted(stat);
        wanted.width = width;
        wanted.height = height;
        reportTooLarge(wanted);
        return 0;
    }
    mySource = myReadSource = source;
    myFileStat = stat;
    setFlag(READING, 1);
    mySourceHeight = stat.height;
    myResampler.reset(new IMG_Resampler(
        stat.width, stat.height, width, height, readSource,
        myHorizontalFilter, 0.0f, myVerticalFilter, 0.0f, stat.type,
        stat.type, stat.model));
    // The record still described the source up to here; from now on it gives the new size, which
    // is what callers see and what readScanline checks y against.
    myFileStat.width = width;
    myFileStat.height = height;
    myLastSourceLine = -1;
    setFormat(source->getFormat());
    return 1;
}

// Callback through which the resampler obtains source lines; context is the IMG_ScaledFile that
// readScanline passes to getRow. It returns 0 only when a source line cannot be read. Requests
// past the last line succeed and leave the row as it is.
int IMG_ScaledFile::readSource(void *context, void *row, int s)
{
    IMG_ScaledFile *me = static_cast<IMG_ScaledFile *>(context);
    if (s >= me->mySourceHeight)
        return 1;
    IMG_Format *format = me->mySource->getFormat();
    if (format && format->isRandomAccessRead())
        return me->mySource->readLine(s, row);
    // A sequential source cannot go back, so a line already passed is not read again and the row
    // is left untouched.
    if (s <= me->myLastSourceLine)
        return 1;
    while (me->myLastSourceLine < s) {
        if (!me->mySource->readLine(me->myLastSourceLine + 1, row))
            return 0;
        me->myLastSourceLine++;
    }
    return 1;
}

int IMG_ScaledFile::readScanline(int y, void *line)
{
    if (!myResampler || y < 0 || y >= myFileStat.height)
        return 0;
    return myResampler->getRow(y, line, this);
}

int IMG_ScaledFile::closeFile()
{
    int r = 1;
    if (mySource)
        r = mySource->close();
    // With the resampler gone readScanline returns 0, so the closed source is not read any more.
    myResampler.reset();
    return r;
}

