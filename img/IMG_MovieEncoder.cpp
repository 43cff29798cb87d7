/*
 * Encodes RGBA frames into a QuickTime movie through FFmpeg, writing to a stream opened by the
 * data door. create opens the output only; the first addFrame calls start, which fixes codec and
 * picture size and writes the header. Each addFrame converts its picture, queues its time and
 * duration in myPending and sends it to the encoder, and writePackets pairs the packets that come
 * out with that queue. finish drains the encoder, writes the trailer and frees everything, and it
 * removes the file when the movie failed or has no frames.
 */
#include "img/IMG_MovieEncoder.h"

#include <cstdio>
#include <ostream>

#include "img/IMG_FFmpeg.h"
#include "img/IMG_MovieDecoder.h"
#include "img/IMG_MovieStream.h"
#include "sys/SYS_File.h"

namespace {

// One codec type that can be written, and how FFmpeg must be set up for it.
struct CodecRow
{
    // The lookup key, which also becomes the track's codec tag.
    uint32_t type;
    const char *encoder;
    // The pixel layout the encoder is fed; addFrame converts the RGBA raster to it.
    AVPixelFormat format;
    int width, height; // fixed picture size (DV), 0: the first frame's
    int rateNum, rateDen; // the codec's own frame rate (DV), 0: none
};

// Two types may share an encoder, as 'jpeg' and 'mjpa' do; they then differ only in the tag
// written to the file.
const CodecRow theCodecs[] = {
    {IMGfourCC('r', 'l', 'e', ' '), "qtrle", AV_PIX_FMT_RGB24, 0, 0, 0, 0},
    {IMGfourCC('c', 'v', 'i', 'd'), "cinepak", AV_PIX_FMT_RGB24, 0, 0, 0, 0},
    {IMGfourCC('j', 'p', 'e', 'g'), "mjpeg", AV_PIX_FMT_YUVJ420P, 0, 0, 0, 0},
    {IMGfourCC('m', 'j', 'p', 'a'), "mjpeg", AV_PIX_FMT_YUVJ420P, 0, 0, 0, 0},
    {IMGfourCC('r', 'a', 'w', ' '), "rawvideo", AV_PIX_FMT_RGB24, 0, 0, 0, 0},
    {IMGfourCC('.', 'S', 'G', 'I'), "sgi", AV_PIX_FMT_RGB24, 0, 0, 0, 0},
    {IMGfourCC('S', 'V', 'Q', '1'), "svq1", AV_PIX_FMT_YUV410P, 0, 0, 0, 0},
    {IMGfourCC('t', 'g', 'a', ' '), "targa", AV_PIX_FMT_BGR24, 0, 0, 0, 0},
    {IMGfourCC('t', 'i', 'f', 'f'), "tiff", AV_PIX_FMT_RGB24, 0, 0, 0, 0},
    {IMGfourCC('d', 'v', 'c', ' '), "dvvideo", AV_PIX_FMT_YUV411P, 720, 480,
     30000, 1001},
    {IMGfourCC('d', 'v', 'c', 'p'), "dvvideo", AV_PIX_FMT_YUV420P, 720, 576,
     25, 1},
    {IMGfourCC('d', 'v', 'p', 'n'), "dvvideo", AV_PIX_FMT_YUV411P, 720, 480,
     30000, 1001},
    {IMGfourCC('d', 'v', 'p', 'p'), "dvvideo", AV_PIX_FMT_YUV411P, 720, 576,
     25, 1},
};

const CodecRow *findCodec(uint32_t type)
{
    for (const CodecRow &row : theCodecs)
        if (row.type == type)
            return &row;
    return nullptr;
}

std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof(buf));
    return buf;
}

// The JPEG quantiser of a 0..1024 quality value (1 is the finest).
int qscaleOfQuality(int quality)
{
    // Each step takes the values from its bound up: 700 gives 5, and anything below 256, negatives
    // included, gives 20.
    if (quality >= 1024)
        return 1;
    if (quality >= 768)
        return 3;
    if (quality >= 512)
        return 5;
    if (quality >= 256)
        return 10;
    return 20;
}

bool fail(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Dropping an encoder without calling finish still completes the movie, but an error is then lost.
// With no frames written, the file is removed.
IMG_MovieEncoder::~IMG_MovieEncoder()
{
    if (!myFinished)
        finish(nullptr);
    discard();
}

// Can run more than once, since the pointers it frees are left null: finish calls it and the
// destructor calls it again. myStream belongs to myFormat and goes with it.
void IMG_MovieEncoder::discard()
{
    sws_freeContext(mySws);
    mySws = nullptr;
    av_frame_free(&myFrame);
    av_packet_free(&myPacket);
    avcodec_free_context(&myCodec);
    if (myFormat)
    {
        // The IO context is not the format's to keep; it is detached here and freed on its own
        // below, after its last user is gone.
        myFormat->pb = nullptr;
        avformat_free_context(myFormat);
        myFormat = nullptr;
    }
    IMGfreeMovieWriteIO(myIO);
    myIO = nullptr;
}

// Looks only in the table. Whether the loaded FFmpeg really has the encoder shows in start.
bool IMG_MovieEncoder::hasEncoder(uint32_t codecType)
{
    return findCodec(codecType) != nullptr;
}

std::unique_ptr<IMG_MovieEncoder>
IMG_MovieEncoder::create(const char *path, const VFS_Access &access,
                         std::string *error)
{
    IMGinitMovieLibrary();
    if (!path || !*path)
    {
        fail(error, "no movie name");
        return nullptr;
    }
    std::string why;
    if (!IMGloadFFmpeg(&why))
    {
        fail(error, why);
        return nullptr;
    }
    std::unique_ptr<std::ostream> os =
        vfsOpenWrite(path, VFS_Purpose::USER_FILE, access,
                     VFS_WriteMode::REPLACE, &why);
    if (!os)
    {
        fail(error, why.empty() ? std::string("Cannot create ") + path : why);
        return nullptr;
    }
    // From here on, an early return destroys the encoder, whose destructor removes the file just
    // created if myDiskPath is set. That is why the path is stored before the IO context is made.
    std::unique_ptr<IMG_MovieEncoder> e(new IMG_MovieEncoder);
    if (access.trust == VFS_Trust::SYNTH)
        vfsScratchPath(path, access, &e->myDiskPath);
    else
        e->myDiskPath = path;
    e->myIO = IMGmakeMovieWriteIO(std::move(os));
    if (!e->myIO)
    {
        fail(error, "out of memory");
        return nullptr;
    }
    return e;
}

bool IMG_MovieEncoder::start(int width, int height, uint32_t codecType,
                             std::string *error)
{
    const CodecRow *row = findCodec(codecType);
    // An unlisted type falls back to JPEG instead of failing, and myCodecType then holds the type
    // really used.
    if (!row)
        row = findCodec(IMGfourCC('j', 'p', 'e', 'g'));
    myCodecType = row->type;
    const AVCodec *codec = avcodec_find_encoder_by_name(row->encoder);
    if (!codec)
        return fail(error, std::string("no encoder ") + row->encoder);
    int w = row->width ? row->width : width;
    int h = row->height ? row->height : height;
    if (row->format == AV_PIX_FMT_YUVJ420P || row->format == AV_PIX_FMT_YUV420P)
    {
        // Whole chroma samples.
        w = (w + 1) & ~1;
        h = (h + 1) & ~1;
    }
    if (row->format == AV_PIX_FMT_YUV410P || codec->id == AV_CODEC_ID_CINEPAK)
    {
        // Rounds up to a multiple of 4: a width of 101 becomes 104. The picture is scaled to the
        // rounded size, not padded.
        w = (w + 3) & ~3;
        h = (h + 3) & ~3;
    }
    int rc = avformat_alloc_output_context2(&myFormat, nullptr, "mov",
                                            nullptr);
    if (rc < 0 || !myFormat)
        return fail(error, "cannot make a movie (" + avError(rc) + ")");
    myFormat->pb = myIO;
    // Tells libavformat that the IO context is the caller's, so it does not close it.
    myFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The codec type chosen is written as it stands.
    myFormat->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    myStream = avformat_new_stream(myFormat, nullptr);
    myCodec = avcodec_alloc_context3(codec);
    myFrame = av_frame_alloc();
    myPacket = av_packet_alloc();
    if (!myStream || !myCodec || !myFrame || !myPacket)
        return fail(error, "out of memory");
    myCodec->width = w;
    myCodec->height = h;
    myCodec->pix_fmt = row->format;
    myCodec->time_base = row->rateNum ? AVRational{row->rateDen, row->rateNum}
                                      : AVRational{1, TIME_SCALE};
    myCodec->framerate = row->rateNum ? AVRational{row->rateNum, row->rateDen}
                                      : AVRational{TIME_SCALE, 60};
    myCodec->thread_count = 1;
    myQScale = codec->id == AV_CODEC_ID_MJPEG || codec->id == AV_CODEC_ID_SVQ1;
    if (myQScale)
        myCodec->flags |= AV_CODEC_FLAG_QSCALE;
    // QuickTime keeps the codec's setup data in the file header, not in the packets, so this flag
    // must be set before the codec is opened.
    if (myFormat->oformat->flags & AVFMT_GLOBALHEADER)
        myCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(myCodec, codec, nullptr);
    if (rc < 0)
        return fail(error, std::string("cannot start ") + row->encoder +
                               " (" + avError(rc) + ")");
    rc = avcodec_parameters_from_context(myStream->codecpar, myCodec);
    if (rc < 0)
        return fail(error, "bad codec parameters");
    // Reverses the bytes, because FFmpeg tags hold the first character in the lowest byte:
    // 0x6A706567 becomes 0x6765706A.
    myStream->codecpar->codec_tag =
        (uint32_t(row->type & 0xff) << 24) | ((row->type >> 8 & 0xff) << 16) |
        ((row->type >> 16 & 0xff) << 8) | (row->type >> 24);
    myStream->time_base = AVRational{1, TIME_SCALE};
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "video_track_timescale", "600", 0);
    rc = avformat_write_header(myFormat, &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return fail(error, "cannot write the movie header (" + avError(rc) +
                               ")");
    myFrame->format = myCodec->pix_fmt;
    myFrame->width = w;
    myFrame->height = h;
    rc = av_frame_get_buffer(myFrame, 0);
    if (rc < 0)
        return fail(error, "out of memory");
    return true;
}

// Writes out whatever packets the encoder has ready. EAGAIN means it wants another frame first,
// EOF that it is fully drained; both are success.
bool IMG_MovieEncoder::writePackets(std::string *error)
{
    for (;;)
    {
        int rc = avcodec_receive_packet(myCodec, myPacket);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(error, "encoding failed (" + avError(rc) + ")");
        // Frames come out in the order they went in.
        if (myPendingHead < myPending.size())
        {
            // The times come from the queue, not from the encoder, so a DV movie keeps the
            // durations the caller asked for although its codec counts frames at a fixed rate.
            myPacket->pts = myPacket->dts = myPending[myPendingHead].first;
            myPacket->duration = myPending[myPendingHead].second;
            myPendingHead++;
            if (myPendingHead == myPending.size())
            {
                // The queue is emptied once its last entry is used, so it does not grow with the
                // movie when packets keep pace with frames.
                myPending.clear();
                myPendingHead = 0;
            }
        }
        myPacket->stream_index = myStream->index;
        rc = av_write_frame(myFormat, myPacket);
        av_packet_unref(myPacket);
        if (rc < 0 || !IMGmovieWriteOk(myIO))
            return fail(error, "cannot write the movie (" +
                                   (rc < 0 ? avError(rc) : "write failed") +
                                   ")");
    }
}

// Takes tightly packed 4-byte pixels, bottom row first. The codec type counts only until the
// encoder is set up, while quality is applied per frame. A failure to start, encode or write
// closes the movie to further frames; an empty frame or a failed conversion only loses that frame.
bool IMG_MovieEncoder::addFrame(const unsigned char *rgba, int width,
                                int height, int duration, uint32_t codecType,
                                int quality, std::string *error)
{
    if (myFailed || myFinished)
        return fail(error, "the movie is closed after an error");
    if (!rgba || width < 1 || height < 1)
        return fail(error, "empty frame");
    if (myFrames == 0 && !myCodec)
    {
        if (!start(width, height, codecType, error))
        {
            myFailed = true;
            return false;
        }
    }
    // The encoder may still hold a reference to the previous picture's buffer, which must not be
    // overwritten.
    int rc = av_frame_make_writable(myFrame);
    if (rc < 0)
        return fail(error, "out of memory");
    // The context is reused while the source size stays the same. A later frame of another size is
    // scaled to the size fixed by the first.
    mySws = sws_getCachedContext(mySws, width, height, AV_PIX_FMT_RGBA,
                                 myFrame->width, myFrame->height,
                                 (AVPixelFormat)myFrame->format, SWS_BICUBIC,
                                 nullptr, nullptr, nullptr);
    if (!mySws)
        return fail(error, "cannot convert the frame");
    // The raster's last row is the picture's top row.
    const uint8_t *src[4] = {rgba + (size_t)(height - 1) * width * 4, nullptr,
                             nullptr, nullptr};
    // The negative stride walks back through memory and so flips the picture: with 10 x 4 pixels,
    // reading starts at byte 120 and steps by -40 to byte 0.
    int srcStride[4] = {-width * 4, 0, 0, 0};
    sws_scale(mySws, src, srcStride, 0, height, myFrame->data,
              myFrame->linesize);
    // At least one unit, so that frame times strictly increase.
    if (duration < 1)
        duration = 1;
    // The encoder's time stamp must be in its own time base: movie units normally, a plain frame
    // count for a codec with a fixed rate.
    myFrame->pts = myCodec->time_base.den == TIME_SCALE &&
                           myCodec->time_base.num == 1
                       ? myTime
                       : myFrames;
    // FFmpeg takes the quantiser in lambda units, so it is multiplied by FF_QP2LAMBDA.
    if (myQScale)
        myFrame->quality = FF_QP2LAMBDA * qscaleOfQuality(quality);
    myPending.emplace_back(myTime, duration);
    myTime += duration;
    rc = avcodec_send_frame(myCodec, myFrame);
    if (rc < 0)
    {
        myFailed = true;
        return fail(error, "encoding failed (" + avError(rc) + ")");
    }
    myFrames++;
    if (!writePackets(error))
    {
        myFailed = true;
        return false;
    }
    return true;
}

// Can be called once; a second call fails. Returns true only if every step here worked and no
// earlier error closed the movie.
bool IMG_MovieEncoder::finish(std::string *error)
{
    if (myFinished)
        return fail(error, "already finished");
    myFinished = true;
    bool ok = true;
    // start may have failed before the header was written, so no trailer is attempted here.
    if (myFrames == 0 || !myCodec)
    {
        discard();
        if (!myDiskPath.empty())
            SYSremoveFile(myDiskPath.c_str());
        return fail(error, myFailed ? "no frame could be written"
                                    : "no frames: no movie written");
    }
    // A null frame tells the encoder that no more input comes; writePackets then collects the
    // packets it still held back.
    avcodec_send_frame(myCodec, nullptr);
    if (!writePackets(error))
        ok = false;
    int rc = av_write_trailer(myFormat);
    if (rc < 0 && ok)
        ok = fail(error, "cannot finish the movie (" + avError(rc) + ")");
    // Pushes out buffered bytes first, so that a write failing this late is still seen by the
    // check below.
    avio_flush(myIO);
    if (ok && !IMGmovieWriteOk(myIO))
        ok = fail(error, "cannot write the movie");
    if (!ok)
        myFailed = true;
    // An earlier addFrame failed, so the movie counts as failed even though its trailer was
    // written.
    if (myFailed && ok)
        ok = fail(error, "frames were lost");
    // The output is released before the file is removed.
    discard();
    // A file whose index could not be written plays nowhere: it goes.
    if (!ok && !myDiskPath.empty() && myFailed)
        SYSremoveFile(myDiskPath.c_str());
    return ok;
}
