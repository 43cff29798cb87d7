#include "img/IMG_Jpeg.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>

#include <jpeglib.h>

#include "img/IMG_File.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "sys/SYS_File.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back into the guarded call that is running, which then fails. No
// object with a destructor lives in a guarded function.
struct IMG_JpegState {
    // Must stay the first member: stateOf casts the library's err pointer straight back to the
    // whole state.
    jpeg_error_mgr err;
    // Valid only while the function that set it is running, so each guarded function sets it again
    // before it calls the library.
    jmp_buf jump;
    int warnings;
    // Reading.
    jpeg_decompress_struct *decompress;
    // Source and buffer live in the state because libjpeg keeps pointers into them from one line
    // to the next.
    jpeg_source_mgr source;
    std::istream *in;
    JOCTET buffer[4096];
    jpeg_progress_mgr progress;
    // Writing.
    jpeg_compress_struct *compress;
};

namespace {

// Progressive files may carry any number of scans; more than this many is
// not a real image and would only spend time.
const int kMaxScans = 1000;
// Working memory the library may take for one image.
const long kMaxMemory = 512L * 1024 * 1024;

IMG_JpegState *stateOf(j_common_ptr cinfo)
{
    return reinterpret_cast<IMG_JpegState *>(cinfo->err);
}

// Replaces libjpeg's default handler, which would end the process.
void errorExit(j_common_ptr cinfo)
{
    std::longjmp(stateOf(cinfo)->jump, 1);
}

// Negative levels are warnings about damaged data that decoding survives; they are counted, not
// printed. Trace messages, level 0 and up, are dropped.
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        stateOf(cinfo)->warnings++;
}

// libjpeg calls this during long work. Scan 1000 still passes; scan 1001 jumps out, and the
// guarded call fails as for any library error.
void progressCheck(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans)
            errorExit(cinfo);
    }
}

IMG_JpegState *sourceState(j_decompress_ptr cinfo)
{
    return stateOf(reinterpret_cast<j_common_ptr>(cinfo));
}

// Nothing to prepare: startReading leaves the buffer empty, so the library's first need for data
// goes to fillInput.
void initSource(j_decompress_ptr) {}

// Always supplies at least two bytes and returns TRUE, so the library never suspends for lack of
// input. A 5000-byte file arrives as 4096 bytes, then 904, then the made-up end marker.
boolean fillInput(j_decompress_ptr cinfo)
{
    IMG_JpegState *s = sourceState(cinfo);
    size_t n = 0;
    // The short read at the end of the file sets the stream's end flag but still delivers its
    // bytes through gcount; only the call after it finds the stream no longer good.
    if (s->in && s->in->good()) {
        s->in->read(reinterpret_cast<char *>(s->buffer), sizeof s->buffer);
        n = size_t(s->in->gcount());
    }
    if (n == 0) {
        // Premature end of data: an end-of-image marker ends the image.
        s->warnings++;
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->source.next_input_byte = s->buffer;
    s->source.bytes_in_buffer = n;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    IMG_JpegState *s = sourceState(cinfo);
    if (count <= 0)
        return;
    // Refills until the rest of the skip lies inside the buffer. With 100 bytes buffered and 5000
    // to skip, 4900 remain after the first pass and 804 after a full buffer of 4096, and the
    // pointer then moves on by 804.
    while (count > long(s->source.bytes_in_buffer)) {
        count -= long(s->source.bytes_in_buffer);
        fillInput(cinfo);
    }
    s->source.next_input_byte += count;
    s->source.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// The zero fill matters: null decompress and compress pointers mean that neither exists yet, and
// the warning count starts at 0. Release with free, not delete.
IMG_JpegState *newState()
{
    IMG_JpegState *s =
        static_cast<IMG_JpegState *>(std::calloc(1, sizeof(IMG_JpegState)));
    if (!s)
        return 0;
    // Fills in every handler, so the two replacements have to come after it.
    jpeg_std_error(&s->err);
    s->err.error_exit = errorExit;
    s->err.emit_message = emitMessage;
    return s;
}

// Guarded: create the decompressor on s->in and read the header. 1 when the
// image is grayscale or RGB and of an accepted size, and the coefficients
// of a file of several scans (held whole while it is decoded) fit in the
// bytes left of the read budget: decompression started, *spent the bytes
// of those coefficients.
int startReading(IMG_JpegState *s, unsigned long long left,
                 unsigned long long *spent)
{
    // An error anywhere below lands here. Only the library's own memory is released; the caller
    // frees the struct.
    if (setjmp(s->jump)) {
        jpeg_destroy_decompress(s->decompress);
        return 0;
    }
    // Set before the create call, which already reports its errors through it.
    s->decompress->err = &s->err;
    jpeg_create_decompress(s->decompress);
    j_decompress_ptr d = s->decompress;
    d->mem->max_memory_to_use = kMaxMemory;
    s->progress.progress_monitor = progressCheck;
    d->progress = &s->progress;
    s->source.init_source = initSource;
    s->source.fill_input_buffer = fillInput;
    s->source.skip_input_data = skipInput;
    s->source.resync_to_restart = jpeg_resync_to_restart;
    s->source.term_source = termSource;
    s->source.bytes_in_buffer = 0;
    s->source.next_input_byte = 0;
    d->src = &s->source;
    jpeg_read_header(d, TRUE);
    d->quantize_colors = FALSE;
    // The header read has chosen the output space: YCbCr files come out as RGB, while CMYK files
    // stay CMYK and are refused here.
    if ((d->out_color_space != JCS_GRAYSCALE &&
         d->out_color_space != JCS_RGB) ||
        !IMGisSizeAllowed(d->image_width, d->image_height)) {
        jpeg_destroy_decompress(d);
        return 0;
    }
    *spent = 0;
    // Each block holds 64 coefficients of 2 bytes. A 1600x1200 image with chroma halved both ways
    // has 30000 + 7500 + 7500 blocks, so 5,760,000 bytes. The cast comes first so that the product
    // is computed in 64 bits.
    if (jpeg_has_multiple_scans(d))
        for (int c = 0; c < d->num_components; c++)
            *spent += (unsigned long long)d->comp_info[c].width_in_blocks *
                      d->comp_info[c].height_in_blocks * DCTSIZE2 *
                      sizeof(JCOEF);
    if (*spent > left) {
        jpeg_destroy_decompress(d);
        return 0;
    }
    // The library's own working memory stays within the budget too.
    // (0 would mean no limit).
    if ((unsigned long long)kMaxMemory > left)
        d->mem->max_memory_to_use = long(left > 0 ? left : 1);
    jpeg_start_decompress(d);
    // Callers size their lines by the output size, so it has to equal the header size that passed
    // the check above.
    if ((d->output_components != 1 && d->output_components != 3) ||
        d->output_width != d->image_width ||
        d->output_height != d->image_height) {
        jpeg_destroy_decompress(d);
        return 0;
    }
    return 1;
}

// A failure leaves the decompressor in place; closeFile destroys it later.
int readOneLine(IMG_JpegState *s, unsigned char *line)
{
    if (setjmp(s->jump))
        return 0;
    JSAMPROW row = line;
    return jpeg_read_scanlines(s->decompress, &row, 1) == 1;
}

int startWriting(IMG_JpegState *s, FILE *out, int width, int height,
                 int channels, int quality)
{
    if (setjmp(s->jump)) {
        jpeg_destroy_compress(s->compress);
        return 0;
    }
    s->compress->err = &s->err;
    jpeg_create_compress(s->compress);
    j_compress_ptr c = s->compress;
    c->input_components = channels;
    // Has to be set before jpeg_set_defaults, which derives the file's color space and components
    // from it.
    c->in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, FALSE);
    jpeg_stdio_dest(c, out);
    c->image_width = JDIMENSION(width);
    c->image_height = JDIMENSION(height);
    c->data_precision = 8;
    jpeg_start_compress(c, TRUE);
    return 1;
}

int writeOneLine(IMG_JpegState *s, const unsigned char *line)
{
    if (setjmp(s->jump))
        return 0;
    JSAMPROW row = const_cast<unsigned char *>(line);
    return jpeg_write_scanlines(s->compress, &row, 1) == 1;
}

// 1 when the compressed image was finished; the compressor is destroyed
// either way.
int finishWriting(IMG_JpegState *s)
{
    // Finishing with lines missing, say 90 of 100, is an error to libjpeg, so an incomplete image
    // also ends here and returns 0.
    if (setjmp(s->jump)) {
        jpeg_destroy_compress(s->compress);
        return 0;
    }
    jpeg_finish_compress(s->compress);
    jpeg_destroy_compress(s->compress);
    return 1;
}

// Returns nothing: an error while finishing does not make closeFile fail, as the lines have
// already been handed out.
void finishReading(IMG_JpegState *s)
{
    if (setjmp(s->jump)) {
        jpeg_destroy_decompress(s->decompress);
        return;
    }
    // A reader that stops early abandons the rest of the image.
    if (s->decompress->output_scanline < s->decompress->output_height)
        jpeg_abort_decompress(s->decompress);
    else
        jpeg_finish_decompress(s->decompress);
    jpeg_destroy_decompress(s->decompress);
}

// Index 0 means quality here, in getOptionHelp and in setOption; the three have to agree.
const UT_String *qualityOption()
{
    static const UT_String names[2] = {UT_String("quality"), UT_String()};
    return names;
}

} // namespace

// IMG_JpegFormat

IMG_JpegFormat::IMG_JpegFormat() {}

const char *IMG_JpegFormat::getDescription() const
{
    return "JPEG/JFIF image format (libjpeg)";
}

int IMG_JpegFormat::checkExtension(const char *fileName) const
{
    static const char *const exts[] = {".jpg", ".JPG", ".jpeg", ".JPEG", 0};
    return IMGhasAnyExtension(fileName, exts);
}

void IMG_JpegFormat::getMaxResolution(unsigned *width,
                                      unsigned *height) const
{
    *width = 0xFFFFFFFFu;
    *height = 0xFFFFFFFFu;
}

const UT_String *IMG_JpegFormat::getOptionNames() const
{
    return qualityOption();
}

const char *IMG_JpegFormat::getOptionHelp(int index) const
{
    return index == 0 ? "integer value" : 0;
}

IMG_File *IMG_JpegFormat::createFile() const
{
    return new IMG_JpegFile;
}

IMG_Format *IMGinstallJpegFormat()
{
    // Made on the first call; later calls pass the same object on.
    static IMG_JpegFormat *format = new IMG_JpegFormat;
    return IMGkeepRegistered(format);
}

// IMG_JpegFile

IMG_JpegFile::IMG_JpegFile()
    : myStream(0), myEntry(0), myOutput(0), myQuality(75), myChannels(3),
      myState(0), myIsStdout(0)
{
}

IMG_JpegFile::~IMG_JpegFile()
{
    close();
    std::free(myState);
}

int IMG_JpegFile::getWarnings() const
{
    return myState ? myState->warnings : 0;
}

int IMG_JpegFile::setOption(int index, const char *value)
{
    if (index != 0 || !value)
        return 0;
    int q = UTleadingInt(value);
    if (q < 1)
        q = 1;
    if (q > 100)
        q = 100;
    myQuality = q;
    return myQuality;
}

int IMG_JpegFile::openRead(const char *path)
{
    if (!path)
        return 0;
    std::string why;
    // The raw pointer now owns the stream, so each failure below has to close it and clear the
    // members.
    myStream =
        vfsOpenRead(path, VFS_Purpose::IMAGE, getAccess(), &why).release();
    myEntry = 0; // the door's stream: closing deletes it
    if (!myStream) {
        if (!why.empty() && SYSexists(path))
            UTaddCommonError(UT_ERR_TEXT, why.c_str());
        return 0;
    }
    if (!myState)
        myState = newState();
    if (myState && !myState->decompress)
        myState->decompress = static_cast<jpeg_decompress_struct *>(
            std::calloc(1, sizeof(jpeg_decompress_struct)));
    if (!myState || !myState->decompress) {
        vfsGetArchive(0)->closeStream(myStream, myEntry);
        myStream = 0;
        myEntry = 0;
        return 0;
    }
    myState->in = myStream;
    const unsigned long long budget = IMGgetReadBudget();
    // The comparison keeps the unsigned subtraction from wrapping: a budget of 100 with 120
    // already read leaves 0, not a huge number.
    const unsigned long long left =
        budget > getReadBytes() ? budget - getReadBytes() : 0;
    unsigned long long spent = 0;
    if (!startReading(myState, left, &spent)) {
        std::free(myState->decompress);
        myState->decompress = 0;
        vfsGetArchive(0)->closeStream(myStream, myEntry);
        myStream = 0;
        myEntry = 0;
        return 0;
    }
    spendReadBytes(spent); // within what was left
    const jpeg_decompress_struct *d = myState->decompress;
    myChannels = d->output_components;
    myFileStat.set(int(d->output_width), int(d->output_height), IMG_BYTE,
                   myChannels == 1 ? IMG_SINGLE_CHAN : IMG_RGB, 1,
                   myFileStat.name.buffer());
    return 1;
}

// y is only checked against the height. The line delivered is the decompressor's next one, so
// lines have to be asked for in order from 0.
int IMG_JpegFile::readScanline(int y, void *line)
{
    if (!myState || !myState->decompress || !line || y < 0 ||
        y >= myFileStat.height)
        return 0;
    return readOneLine(myState, static_cast<unsigned char *>(line));
}

int IMG_JpegFile::openWrite(const char *path, const IMG_Stat *stat)
{
    if (!path || !stat || stat->imageCount != 1)
        return 0;
    myFileStat = *stat;
    if (stat->width < 1 || stat->height < 1 || stat->width > 65500 ||
        stat->height > 65500)
        return 0;
    // Everything but a single channel is written as RGB. Data that is not already 8-bit in that
    // model needs a translation, and the open fails if none can be set.
    const int model =
        stat->model == IMG_SINGLE_CHAN ? IMG_SINGLE_CHAN : IMG_RGB;
    myChannels = model == IMG_SINGLE_CHAN ? 1 : 3;
    if (!(stat->type == IMG_BYTE && stat->model == model) &&
        !setTranslation(IMG_BYTE, model))
        return 0;
    // A path beginning with "stdout" (such as "stdout.jpg", the name that
    // finds this format by its extension) writes to the standard output;
    // a synth's such name is a file of its scratch folder.
    if (getAccess().trust == VFS_Trust::TRUSTED &&
        std::strncmp(path, IMG_STDOUT_NAME, 6) == 0) {
        myOutput = stdout;
        myIsStdout = 1;
    } else {
        myOutput = vfsOpenWriteStdio(path, VFS_Purpose::IMAGE,
                                     getAccess());
        if (!myOutput)
            return 0;
    }
    if (!myState)
        myState = newState();
    if (myState && !myState->compress)
        myState->compress = static_cast<jpeg_compress_struct *>(
            std::calloc(1, sizeof(jpeg_compress_struct)));
    return myState && myState->compress;
}

int IMG_JpegFile::writeScanline(int y, const void *line)
{
    if (!myState || !myState->compress || !line || y < 0 ||
        y >= myFileStat.height)
        return 0;
    if (y == 0 && myState->compress->global_state == 0) {
        if (!startWriting(myState, myOutput, myFileStat.width,
                          myFileStat.height, myChannels, myQuality)) {
            std::free(myState->compress);
            myState->compress = 0;
            return 0;
        }
    }
    if (myState->compress->global_state == 0)
        return 0;
    return writeOneLine(myState, static_cast<const unsigned char *>(line));
}

// The order matters: finishing the compressor still writes to myOutput, and finishing the
// decompressor may still read from myStream. Each pointer is cleared once released, so a second
// call finds nothing to do and returns 1.
int IMG_JpegFile::closeFile()
{
    int ok = 1;
    if (myState && myState->compress) {
        if (myState->compress->global_state != 0) {
            if (!finishWriting(myState))
                ok = 0;
        } else {
            // No line was ever written: there is no image.
            ok = 0;
        }
        std::free(myState->compress);
        myState->compress = 0;
    }
    if (myState && myState->decompress) {
        finishReading(myState);
        std::free(myState->decompress);
        myState->decompress = 0;
    }
    if (myStream) {
        vfsGetArchive(0)->closeStream(myStream, myEntry);
        myStream = 0;
        myEntry = 0;
    }
    if (myOutput) {
        // Buffered output may fail only when it is flushed, so this is where a full disk can show.
        // Standard output is flushed but left open for the rest of the process.
        if (std::fflush(myOutput) != 0 || std::ferror(myOutput))
            ok = 0;
        if (!myIsStdout && std::fclose(myOutput) != 0)
            ok = 0;
        myOutput = 0;
    }
    return ok;
}
