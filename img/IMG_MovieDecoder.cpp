#include "img/IMG_MovieDecoder.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "img/IMG_FFmpeg.h"
#include "img/IMG_MovieStream.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

// Containers and codecs accepted; everything else is refused before a
// decoder of it is made.
const char *const theFormatWhitelist = "mov,avi";
const char *const theCodecWhitelist =
    "qtrle,cinepak,mjpeg,rawvideo,sgi,svq1,targa,tiff,dvvideo,mpeg4";

// Packets read for the index between two polls of the caller's interrupt.
constexpr int64_t theIndexPollMask = 63;

bool codecAllowed(const char *name)
{
    if (!name)
        return false;
    std::string list = theCodecWhitelist;
    size_t start = 0;
    while (start <= list.size())
    {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (list.compare(start, comma - start, name) == 0 &&
            std::strlen(name) == comma - start)
            return true;
        start = comma + 1;
    }
    return false;
}

std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof(buf));
    return buf;
}

class IMG_FFmpegDecoder : public IMG_MovieDecoder
{
public:
    IMG_FFmpegDecoder() = default;
    ~IMG_FFmpegDecoder() override
    {
        av_frame_free(&myOut);
        sws_freeContext(mySws);
        av_frame_free(&myFrame);
        av_packet_free(&myPacket);
        avcodec_free_context(&myCodec);
        avformat_close_input(&myFormat);
        IMGfreeMovieReadIO(myIO);
    }

    bool openStream(std::unique_ptr<std::istream> stream,
                    const IMG_MovieLimits &limits, std::string *error);

    double getTimeScale() const override { return myScale; }
    int64_t getDuration() const override { return myDuration; }
    int getWidth() const override { return myWidth; }
    int getHeight() const override { return myHeight; }
    const std::vector<int64_t> &getFrameTimes() const override
    {
        return myTimes;
    }
    bool readFrame(int64_t index, int width, int height, int bytesPerPixel,
                   unsigned char *pixels, std::string *error) override;

private:
    bool fail(std::string *error, const std::string &text)
    {
        if (error)
            *error = text;
        return false;
    }
    bool buildIndex(const IMG_MovieLimits &limits, std::string *error);
    // Decodes on until the frame of time target (or the last one before
    // the end of the stream) is in myFrame.
    bool decodeUntil(int64_t target, std::string *error);
    bool seekTo(int64_t target);
    bool convert(int width, int height, int bytesPerPixel,
                 unsigned char *pixels, std::string *error);
    // Whether the decoder may make a picture buffer of bufferWidth x
    // bufferHeight pixels for a frame of width x height (its display
    // size).
    bool allowsPicture(int width, int height, int bufferWidth,
                       int bufferHeight);
    // The decoder's picture buffers, asked of allowsPicture first: a
    // stream may name one size in its headers and decode frames of
    // another.
    static int getPictureBuffer(AVCodecContext *codec, AVFrame *frame,
                                int flags);

    AVIOContext *myIO = nullptr;
    AVFormatContext *myFormat = nullptr;
    AVCodecContext *myCodec = nullptr;
    AVFrame *myFrame = nullptr;
    AVPacket *myPacket = nullptr;
    SwsContext *mySws = nullptr;
    // The converted frame when it cannot be written in place (rows whose
    // length the converter does not write exactly).
    AVFrame *myOut = nullptr;
    int myStream = -1;
    double myScale = 1.0;
    int64_t myDuration = 0;
    int myWidth = 0;
    int myHeight = 0;
    std::vector<int64_t> myTimes;
    IMG_MovieLimits myLimits;
    // Pixels of the largest picture whose buffers passed the memory budget.
    int64_t myAllowedPixels = 0;
    int64_t myShown = -1;     // index of the frame in myFrame, -1: none
    bool myDrained = false;   // the decoder has been sent the end
};

bool IMG_FFmpegDecoder::openStream(std::unique_ptr<std::istream> stream,
                                   const IMG_MovieLimits &limits,
                                   std::string *error)
{
    IMGinitMovieLibrary();
    myLimits = limits;
    myIO = IMGmakeMovieReadIO(std::move(stream));
    if (!myIO)
        return fail(error, "out of memory");
    myFormat = avformat_alloc_context();
    if (!myFormat)
        return fail(error, "out of memory");
    myFormat->pb = myIO;
    myFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "format_whitelist", theFormatWhitelist, 0);
    av_dict_set(&opts, "codec_whitelist", theCodecWhitelist, 0);
    av_dict_set(&opts, "protocol_whitelist", "", 0);
    // No data references into other files.
    av_dict_set(&opts, "enable_drefs", "0", 0);
    av_dict_set(&opts, "use_absolute_path", "0", 0);
    int rc = avformat_open_input(&myFormat, nullptr, nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0)
    {
        // avformat_open_input frees the context on failure.
        myFormat = nullptr;
        return fail(error, "not a movie (" + avError(rc) + ")");
    }
    myStream = av_find_best_stream(myFormat, AVMEDIA_TYPE_VIDEO, -1, -1,
                                   nullptr, 0);
    if (myStream < 0)
        return fail(error, "no video track");
    AVStream *st = myFormat->streams[myStream];
    for (unsigned i = 0; i < myFormat->nb_streams; i++)
        if ((int)i != myStream)
            myFormat->streams[i]->discard = AVDISCARD_ALL;
    if (st->codecpar->codec_id == AV_CODEC_ID_NONE)
    {
        // Codec types QuickTime writes that the demuxer does not name.
        uint32_t tag = st->codecpar->codec_tag;
        if (tag == MKTAG('.', 'S', 'G', 'I'))
            st->codecpar->codec_id = AV_CODEC_ID_SGI;
        else if (tag == MKTAG('d', 'v', 'p', 'n'))
            st->codecpar->codec_id = AV_CODEC_ID_DVVIDEO;
    }
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec || !codecAllowed(codec->name))
        return fail(error, std::string("video codec not accepted: ") +
                               avcodec_get_name(st->codecpar->codec_id));
    myWidth = st->codecpar->width;
    myHeight = st->codecpar->height;
    // Streams whose headers carry the size are bounded before any decoder
    // is made; the others once the decoder has read its set-up data.
    if ((myWidth || myHeight) &&
        !limits.allowsFrame(myWidth, myHeight, 4, error))
        return false;
    if (st->time_base.num <= 0 || st->time_base.den <= 0)
        return fail(error, "bad time base");
    myScale = double(st->time_base.den) / double(st->time_base.num);

    myCodec = avcodec_alloc_context3(codec);
    if (!myCodec)
        return fail(error, "out of memory");
    rc = avcodec_parameters_to_context(myCodec, st->codecpar);
    if (rc < 0)
        return fail(error, "bad codec parameters (" + avError(rc) + ")");
    myCodec->thread_count = 1;
    // Frames the decoder finds larger than the bounds are refused before
    // it allocates them (streams that name their size only in the first
    // frame).
    myCodec->max_pixels = int64_t(limits.maxWidth) * limits.maxHeight;
    // Every picture buffer is checked against the bounds and the budget
    // before it is made, whatever size the headers named.
    myCodec->opaque = this;
    myCodec->get_buffer2 = getPictureBuffer;
    AVDictionary *copts = nullptr;
    av_dict_set(&copts, "codec_whitelist", theCodecWhitelist, 0);
    rc = avcodec_open2(myCodec, codec, &copts);
    av_dict_free(&copts);
    if (rc < 0)
        return fail(error, "cannot decode (" + avError(rc) + ")");
    myFrame = av_frame_alloc();
    myPacket = av_packet_alloc();
    if (!myFrame || !myPacket)
        return fail(error, "out of memory");
    return buildIndex(limits, error);
}

bool IMG_FFmpegDecoder::buildIndex(const IMG_MovieLimits &limits,
                                   std::string *error)
{
    AVStream *st = myFormat->streams[myStream];
    int64_t end = 0;
    int64_t lastDuration = 0;
    int64_t packets = 0;
    int rc;
    while ((rc = av_read_frame(myFormat, myPacket)) >= 0)
    {
        // A long movie is read whole here: the caller's interrupt is asked
        // every few packets.
        if ((++packets & theIndexPollMask) == 0)
            if (UT_Interrupt *interrupt = getInterrupt())
                if (interrupt->opInterrupt())
                {
                    av_packet_unref(myPacket);
                    return fail(error, "interrupted");
                }
        if (myPacket->stream_index == myStream)
        {
            int64_t t = myPacket->pts != AV_NOPTS_VALUE ? myPacket->pts
                                                        : myPacket->dts;
            if (t == AV_NOPTS_VALUE)
                t = myTimes.empty() ? 0 : myTimes.back() + 1;
            if ((int64_t)myTimes.size() >= limits.maxFrames)
            {
                av_packet_unref(myPacket);
                return fail(error, "too many frames");
            }
            if (myTimes.size() == myTimes.capacity())
            {
                size_t grow = std::max<size_t>(64, myTimes.size());
                double bytes = double(myTimes.size() + grow) * 8.0;
                if (limits.useMemoryBudget &&
                    !UT_MemoryBudget::allows(bytes))
                {
                    av_packet_unref(myPacket);
                    return fail(error, UT_MemoryBudget::refusal(bytes));
                }
                myTimes.reserve(myTimes.size() + grow);
            }
            myTimes.push_back(t);
            lastDuration = myPacket->duration > 0 ? myPacket->duration : 0;
            if (t > INT64_MAX - lastDuration)
                lastDuration = 0;
            end = std::max(end, t + lastDuration);
        }
        av_packet_unref(myPacket);
    }
    if (rc != AVERROR_EOF && myTimes.empty())
        return fail(error, "unreadable movie (" + avError(rc) + ")");
    if (myTimes.empty())
        return fail(error, "no video frames");
    std::sort(myTimes.begin(), myTimes.end());
    myTimes.erase(std::unique(myTimes.begin(), myTimes.end()),
                  myTimes.end());
    myDuration = st->duration > 0 && st->duration != AV_NOPTS_VALUE
                     ? st->duration
                     : end;
    if (myDuration <= 0)
        myDuration = myTimes.back() + 1;
    if (!seekTo(myTimes.front()))
        return fail(error, "cannot rewind the movie");
    if (myWidth == 0 && myHeight == 0)
    {
        // The size is in the first frame.
        if (!decodeUntil(myTimes.front(), error))
            return false;
        myShown = 0;
        myWidth = myFrame->width;
        myHeight = myFrame->height;
        if (!limits.allowsFrame(myWidth, myHeight, 4, error))
            return false;
    }
    // The frame buffers of the decoder and the scaler: the stream's size
    // in 4-byte pixels, about three times.
    if (limits.useMemoryBudget &&
        !UT_MemoryBudget::allows(3.0 * myWidth * myHeight * 4))
        return fail(error,
                    UT_MemoryBudget::refusal(3.0 * myWidth * myHeight * 4));
    myAllowedPixels = std::max<int64_t>(myAllowedPixels, int64_t(myWidth) * myHeight);
    return true;
}

bool IMG_FFmpegDecoder::allowsPicture(int width, int height, int bufferWidth,
                                      int bufferHeight)
{
    if (width < 1 || height < 1 || width > myLimits.maxWidth ||
        height > myLimits.maxHeight)
        return false;
    const int64_t pixels = int64_t(std::max(width, bufferWidth)) *
                           int64_t(std::max(height, bufferHeight));
    if (!myLimits.useMemoryBudget || pixels <= myAllowedPixels)
        return true;
    // A larger picture than any before: the decoder's and the scaler's
    // buffers, as for the size the stream named, must fit the budget.
    if (!UT_MemoryBudget::allows(3.0 * double(pixels) * 4))
        return false;
    myAllowedPixels = pixels;
    return true;
}

int IMG_FFmpegDecoder::getPictureBuffer(AVCodecContext *codec, AVFrame *frame,
                                        int flags)
{
    auto *self = static_cast<IMG_FFmpegDecoder *>(codec->opaque);
    if (self && codec->codec_type == AVMEDIA_TYPE_VIDEO &&
        !self->allowsPicture(codec->width, codec->height, frame->width,
                             frame->height))
        return AVERROR(ENOMEM);
    return avcodec_default_get_buffer2(codec, frame, flags);
}

bool IMG_FFmpegDecoder::seekTo(int64_t target)
{
    avcodec_flush_buffers(myCodec);
    myShown = -1;
    myDrained = false;
    if (av_seek_frame(myFormat, myStream, target, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    return av_seek_frame(myFormat, myStream, INT64_MIN,
                         AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0 ||
           avformat_seek_file(myFormat, myStream, INT64_MIN, 0, INT64_MAX,
                              0) >= 0;
}

bool IMG_FFmpegDecoder::decodeUntil(int64_t target, std::string *error)
{
    bool have = myShown >= 0;
    for (;;)
    {
        int rc = avcodec_receive_frame(myCodec, myFrame);
        if (rc == 0)
        {
            have = true;
            int64_t t = myFrame->best_effort_timestamp;
            if (t == AV_NOPTS_VALUE)
                t = myFrame->pts;
            if (t == AV_NOPTS_VALUE || t >= target)
                return true;
            continue;
        }
        if (rc == AVERROR_EOF)
        {
            if (have)
                return true;
            return fail(error, "frame not found");
        }
        if (rc != AVERROR(EAGAIN))
            return fail(error, "decoding failed (" + avError(rc) + ")");
        if (myDrained)
            return have ? true : fail(error, "frame not found");
        // A key frame far before the target decodes many frames first:
        // the caller's interrupt is asked before each packet.
        if (UT_Interrupt *interrupt = getInterrupt())
            if (interrupt->opInterrupt())
                return fail(error, "interrupted");
        rc = av_read_frame(myFormat, myPacket);
        if (rc < 0)
        {
            myDrained = true;
            avcodec_send_packet(myCodec, nullptr);
            continue;
        }
        if (myPacket->stream_index == myStream)
        {
            rc = avcodec_send_packet(myCodec, myPacket);
            // A damaged packet is skipped; the next one may decode.
            (void)rc;
        }
        av_packet_unref(myPacket);
    }
}

bool IMG_FFmpegDecoder::readFrame(int64_t index, int width, int height,
                                  int bytesPerPixel, unsigned char *pixels,
                                  std::string *error)
{
    if (index < 0 || index >= (int64_t)myTimes.size())
        return fail(error, "no such frame");
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return fail(error, "bad pixel size");
    if (index != myShown)
    {
        int64_t target = myTimes[index];
        // Decode forward when the frame lies just ahead; otherwise go to
        // the key frame before it first.
        bool ahead = myShown >= 0 && index > myShown && index - myShown <= 32;
        if (!ahead && !seekTo(target))
            return fail(error, "cannot seek");
        if (!decodeUntil(target, error))
        {
            myShown = -1;
            return false;
        }
        myShown = index;
    }
    return convert(width, height, bytesPerPixel, pixels, error);
}

bool IMG_FFmpegDecoder::convert(int width, int height, int bytesPerPixel,
                                unsigned char *pixels, std::string *error)
{
    if (width < 1 || height < 1 || !pixels)
        return fail(error, "bad frame size");
    if (myFrame->width < 1 || myFrame->height < 1)
        return fail(error, "empty frame");
    AVPixelFormat dst = bytesPerPixel == 4 ? AV_PIX_FMT_BGRA
                                           : AV_PIX_FMT_BGR24;
    mySws = sws_getCachedContext(mySws, myFrame->width, myFrame->height,
                                 (AVPixelFormat)myFrame->format, width,
                                 height, dst, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
    if (!mySws)
        return fail(error, "cannot convert the frame");
    int rowBytes = IMGmovieRowBytes(width, bytesPerPixel);
    int rowLength = width * bytesPerPixel;
    if (rowLength % 64 == 0)
    {
        // Rows of whole blocks are written exactly: straight into place,
        // bottom-up (the picture's top row is the last row in memory; the
        // spare bytes after it take what the converter writes past it).
        uint8_t *dstData[4] = {pixels + (size_t)(height - 1) * rowBytes,
                               nullptr, nullptr, nullptr};
        int dstStride[4] = {-rowBytes, 0, 0, 0};
        if (sws_scale(mySws, myFrame->data, myFrame->linesize, 0,
                      myFrame->height, dstData, dstStride) <= 0)
            return fail(error, "cannot convert the frame");
        return true;
    }
    // Other rows go through a padded frame of the converter's own, then
    // into place.
    if (!myOut || myOut->width != width || myOut->height != height ||
        myOut->format != dst)
    {
        av_frame_free(&myOut);
        myOut = av_frame_alloc();
        if (!myOut)
            return fail(error, "out of memory");
        myOut->format = dst;
        myOut->width = width;
        myOut->height = height;
        if (av_frame_get_buffer(myOut, 64) < 0)
        {
            av_frame_free(&myOut);
            return fail(error, "out of memory");
        }
    }
    if (sws_scale(mySws, myFrame->data, myFrame->linesize, 0, myFrame->height,
                  myOut->data, myOut->linesize) <= 0)
        return fail(error, "cannot convert the frame");
    for (int row = 0; row < height; row++)
    {
        unsigned char *to = pixels + (size_t)(height - 1 - row) * rowBytes;
        memcpy(to, myOut->data[0] + (size_t)row * myOut->linesize[0],
               rowLength);
        memset(to + rowLength, 0, rowBytes - rowLength);
    }
    return true;
}

} // namespace

IMG_MovieLimits IMG_MovieLimits::forAccess(const VFS_Access &access)
{
    IMG_MovieLimits limits;
    if (access.trust == VFS_Trust::SYNTH)
    {
        limits.maxWidth = 4096;
        limits.maxHeight = 4096;
        limits.maxFrames = 1 << 18;
        limits.useMemoryBudget = true;
    }
    return limits;
}

bool IMG_MovieLimits::allowsFrame(int width, int height, int bytesPerPixel,
                                  std::string *error) const
{
    if (width < 1 || height < 1 || width > maxWidth || height > maxHeight)
    {
        if (error)
            *error = "frame size " + std::to_string(width) + "x" +
                     std::to_string(height) + " out of bounds";
        return false;
    }
    double bytes = double(IMGmovieRowBytes(width, bytesPerPixel)) * height;
    if (useMemoryBudget && !UT_MemoryBudget::allows(bytes))
    {
        if (error)
            *error = UT_MemoryBudget::refusal(bytes);
        return false;
    }
    return true;
}

IMG_MovieDecoder::~IMG_MovieDecoder() = default;

std::unique_ptr<IMG_MovieDecoder>
IMG_MovieDecoder::open(const char *name, const VFS_Access &access,
                       const IMG_MovieLimits &limits, std::string *error,
                       UT_Interrupt *interrupt)
{
    if (!name || !*name)
    {
        if (error)
            *error = "no movie name";
        return nullptr;
    }
    std::string why;
    std::unique_ptr<std::istream> is =
        vfsOpenRead(name, VFS_Purpose::IMAGE, access, &why);
    if (!is)
    {
        if (error)
            *error = why;
        return nullptr;
    }
    std::unique_ptr<IMG_MovieDecoder> d =
        openStream(std::move(is), limits, &why, interrupt);
    if (!d && error)
        *error = std::string(name) + ": " + why;
    return d;
}

std::unique_ptr<IMG_MovieDecoder>
IMG_MovieDecoder::openStream(std::unique_ptr<std::istream> stream,
                             const IMG_MovieLimits &limits,
                             std::string *error, UT_Interrupt *interrupt)
{
    std::string why;
    if (!IMGloadFFmpeg(&why))
    {
        if (error)
            *error = why;
        return nullptr;
    }
    std::unique_ptr<IMG_FFmpegDecoder> d(new IMG_FFmpegDecoder);
    d->setInterrupt(interrupt);
    if (!stream || !d->openStream(std::move(stream), limits, error))
        return nullptr;
    d->setInterrupt(nullptr);
    return d;
}

void IMGinitMovieLibrary()
{
    // The libraries load when a movie is first opened or written, and are
    // made quiet as they load (IMGloadFFmpeg): start-up loads none of them.
}
