/*
 * Passes rasters to an encoder and reports its failures on standard error. A movie is open exactly
 * while myEncoder is set: open() creates it, addFrame() feeds it, and close() or the destructor
 * finishes and drops it. The static setters write to the movie cache's writer settings, which
 * addFrame() reads for each frame.
 */
#include "mov/MV_MovieOutput.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "img/IMG_MovieEncoder.h"
#include "math/UT_Raster.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"

namespace {

struct QualityRow
{
    const char *name;
    int value;
};

// A row's position is the index that qualityName() and setQuality() take, so moving rows changes
// what an index selects. numQualities() must match the row count, since it bounds the index.
const QualityRow theQualities[] = {
    {"Lossless Quality", 0x400},
    {"Low Quality", 0x100},
    {"Medium Quality", 0x200},
    {"High Quality", 0x300},
};

struct CodecRow
{
    const char *name;
    uint32_t type;
};

const CodecRow theCodecs[] = {
    {"Animation Codec", IMGfourCC('r', 'l', 'e', ' ')},
    {"Cinepak Codec", IMGfourCC('c', 'v', 'i', 'd')},
    {"Indeo Codec", IMGfourCC('I', 'V', '4', '1')},
    {"Photo JPEG Codec", IMGfourCC('j', 'p', 'e', 'g')},
    {"Motion JPEG A Codec", IMGfourCC('m', 'j', 'p', 'a')},
    {"Motion JPEG B Codec", IMGfourCC('m', 'j', 'p', 'b')},
    {"Raw Codec", IMGfourCC('r', 'a', 'w', ' ')},
    {"SGI Codec", IMGfourCC('.', 'S', 'G', 'I')},
    {"Sorenson Codec", IMGfourCC('S', 'V', 'Q', '1')},
    {"Sorenson 3 Codec", IMGfourCC('S', 'V', 'Q', '3')},
    {"Targe Codec", IMGfourCC('t', 'g', 'a', ' ')},
    {"TIFF Codec", IMGfourCC('t', 'i', 'f', 'f')},
    {"DVC NTSC", IMGfourCC('d', 'v', 'c', ' ')},
    {"DVC PAL", IMGfourCC('d', 'v', 'c', 'p')},
    {"DVC Pro NTSC", IMGfourCC('d', 'v', 'p', 'n')},
    {"DVC Pro PAL", IMGfourCC('d', 'v', 'p', 'p')},
};
// numCodecs() gives the same 16 as its own literal and bounds the index into this table, so a new
// row needs both changed.
static_assert(sizeof(theCodecs) / sizeof(theCodecs[0]) == 16,
              "sixteen codecs");
// The first character lands in the highest byte, and three-letter types are filled up with a space
// (0x20).
static_assert(IMGfourCC('r', 'l', 'e', ' ') == 0x726C6520 &&
                  IMGfourCC('t', 'g', 'a', ' ') == 0x74676120,
              "codec types are stored as these numbers");

} // namespace

MV_MovieOutput::MV_MovieOutput() = default;

MV_MovieOutput::~MV_MovieOutput()
{
    close();
}

int MV_MovieOutput::open(const char *path, const VFS_Access &access)
{
    if (myEncoder)
        close();
    MVgetMovieCache().startLibrary();
    std::string error;
    myFailureSaid = false;
    myEncoder = IMG_MovieEncoder::create(path, access, &error);
    if (!myEncoder)
    {
        // Movie failures go to standard error and the work goes on. The
        // prefix names no movie library: the codecs here are the
        // platform's FFmpeg ones, so a library's own name would mislead.
        fprintf(stderr, "Movie Error: %s\n", error.c_str());
        return -1;
    }
    return 0;
}

void MV_MovieOutput::addFrame(const UT_Raster *raster)
{
    if (!myEncoder || !raster)
        return;
    int w = raster->getXres(), h = raster->getYres();
    if (w < 1 || h < 1)
        return;
    const unsigned char *rgba = nullptr;
    if (raster->getDepth() == 1)
    {
        const UT_RGBA16 *src = raster->getRaster16();
        if (!src)
            return;
        // Counts channels as well as bytes, since each 16-bit channel becomes one byte. Starting
        // from size_t keeps the product out of int arithmetic.
        size_t bytes = size_t(w) * h * 4;
        if (myNarrowSize != bytes)
        {
            myNarrow.reset(new unsigned char[bytes]);
            myNarrowSize = bytes;
        }
        const unsigned short *in = reinterpret_cast<const unsigned short *>(src);
        // Keeps the high byte, without rounding: 0xFFFF gives 255 and 0x80FF gives 128.
        for (size_t i = 0; i < bytes; i++)
            myNarrow[i] = (unsigned char)(in[i] >> 8);
        rgba = myNarrow.get();
    }
    else
    {
        rgba = reinterpret_cast<const unsigned char *>(raster->getRaster());
    }
    if (!rgba)
        return;
    MV_WriterSettings &settings = MVgetMovieCache().writerSettings();
    // Checked only before the first frame, which fixes the codec. The flag lives in the shared
    // settings, so other writers do not repeat the message.
    if (myEncoder->getFrameCount() == 0 &&
        !IMG_MovieEncoder::hasEncoder(settings.codecType) &&
        !settings.fallbackSaid)
    {
        settings.fallbackSaid = true;
        fprintf(stderr, "Movie Error: %s\n",
                "this codec cannot be written here; Photo JPEG is used");
    }
    std::string error;
    // The encoder call stands first in the condition, so it runs for each frame; myFailureSaid
    // silences only the message.
    if (!myEncoder->addFrame(rgba, w, h, settings.frameDuration,
                             settings.codecType, settings.quality, &error) &&
        !myFailureSaid)
    {
        // Said once a movie: the frames after a failure fail alike.
        myFailureSaid = true;
        fprintf(stderr, "Movie Error: %s\n", error.c_str());
    }
}

int MV_MovieOutput::close()
{
    if (!myEncoder)
        return -1;
    std::string error;
    // Read before finish() so that a failure to finish a movie without frames prints nothing.
    bool hadFrames = myEncoder->getFrameCount() > 0;
    if (!myEncoder->finish(&error) && hadFrames)
        fprintf(stderr, "Movie Error: %s\n", error.c_str());
    myEncoder.reset();
    return 0;
}

void MV_MovieOutput::setFrameRate(float fps)
{
    // 24 fps gives 25 units and 29.97 gives 20.02, stored as 20. A rate of 1000 gives 0.6 and is
    // refused, as a duration of 0 units would result. The upper bound keeps the conversion to int
    // in range.
    double d = 600.0 / double(fps);
    // A rate that gives no whole duration (0, negative, endless) keeps the
    // one set.
    if (!std::isfinite(d) || d < 1.0 || d > 2147483647.0)
        return;
    MVgetMovieCache().writerSettings().frameDuration = int(d);
}

int MV_MovieOutput::getFrameDuration()
{
    return MVgetMovieCache().writerSettings().frameDuration;
}

const char *MV_MovieOutput::qualityName(int i)
{
    return i >= 0 && i < numQualities() ? theQualities[i].name : nullptr;
}

void MV_MovieOutput::setQuality(int i)
{
    if (i >= 0 && i < numQualities())
        MVgetMovieCache().writerSettings().quality = theQualities[i].value;
}

int MV_MovieOutput::getQuality()
{
    return MVgetMovieCache().writerSettings().quality;
}

const char *MV_MovieOutput::codecName(int i)
{
    return i >= 0 && i < numCodecs() ? theCodecs[i].name : nullptr;
}

void MV_MovieOutput::setCodec(int i)
{
    if (i >= 0 && i < numCodecs())
        MVgetMovieCache().writerSettings().codecType = theCodecs[i].type;
}

uint32_t MV_MovieOutput::getCodecType()
{
    return MVgetMovieCache().writerSettings().codecType;
}

void MV_MovieOutput::resetSettings()
{
    MV_WriterSettings &settings = MVgetMovieCache().writerSettings();
    // Carried over the reset, or the codec message would be printed a second time.
    bool said = settings.fallbackSaid;
    settings = MV_WriterSettings();
    settings.fallbackSaid = said;
}
