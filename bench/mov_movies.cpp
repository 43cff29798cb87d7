// Movie reading and writing, ours beside FFmpeg's own loops doing the same
// work:
//   - stepping a 1920x1080 Motion JPEG and MPEG-4 clip to BGRA frames
//     (ours: MV_MovieHandle::step + getFrame; FFmpeg: av_read_frame,
//     avcodec_send_packet / avcodec_receive_frame, sws_scale to BGRA);
//   - writing 300 640x480 frames with the Animation codec into a movie file
//     (ours: MV_MovieOutput; FFmpeg: sws_scale RGBA to RGB24, the qtrle
//     encoder and the mov muxer writing a file).
// Clips are made once by the ffmpeg program in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/UT_Raster.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "mov/MV_MovieOutput.h"
#include "sys/SYS_Process.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Gives the path of a clip for this codec, or an empty string when ffmpeg fails, which both
// callers test for. A clip that can already be opened is used as found, so after a change to the
// ffmpeg arguments below the old file must be removed for the change to take effect.
std::string clipPath(const char *codec)
{
    std::string path = std::string("/tmp/kv_bench_mov_") + codec + ".mov";
    FILE *f = fopen(path.c_str(), "rb");
    if (f)
    {
        fclose(f);
        return path;
    }
    // 60 frames at 30 a second make a two-second clip. Motion JPEG frames each stand alone; the
    // mpeg4 clip gets a key frame at least every 12 frames, so most of its frames are decoded from
    // earlier ones.
    std::string cmd = "ffmpeg -v error -y -f lavfi -i "
                      "testsrc2=size=1920x1080:rate=30 -frames:v 60 -c:v " +
                      std::string(codec) +
                      (std::string(codec) == "mpeg4" ? " -q:v 4 -g 12"
                                                     : " -q:v 4") +
                      " '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        return std::string();
    return path;
}

void oursStep(benchmark::State &state, const char *codec)
{
    std::string path = clipPath(codec);
    if (path.empty())
    {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    // Emptied before and after the run, so that one codec's benchmark does not start from what
    // another left behind. The early return below skips the second reset, which the next run's
    // first one makes up for.
    MVgetMovieCache().reset();
    MV_MovieHandle h;
    if (h.load(path.c_str(), 0, 0, "bench", 1, 0) != 0)
    {
        state.SkipWithError("cannot open the clip");
        return;
    }
    // The library picks the iteration count, which can pass the clip's 60 frames, so stepping has
    // to carry on beyond the last one.
    h.setExtendMode(1);
    h.rewind();
    int w = 0, ht = 0;
    for (auto _ : state)
    {
        h.step(1);
        const unsigned char *p = h.getFrame(w, ht);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
    MVgetMovieCache().reset();
}

// One iteration yields one BGRA frame. Opening the file and the decoder happens before the timed
// loop, as loading the handle does in oursStep.
void ffmpegStep(benchmark::State &state, const char *codec)
{
    std::string path = clipPath(codec);
    AVFormatContext *fmt = nullptr;
    // The path is tested first, so an empty one never reaches FFmpeg. A failed open leaves fmt
    // null, so this return has nothing to free.
    if (path.empty() ||
        avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
    {
        state.SkipWithError("cannot open the clip");
        return;
    }
    avformat_find_stream_info(fmt, nullptr);
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1,
                                     nullptr, 0);
    AVStream *st = fmt->streams[stream];
    // The decoder follows from what the file holds; the codec argument only selects the clip.
    const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    // The thread count takes effect only if set before avcodec_open2.
    ctx->thread_count = 1;
    avcodec_open2(ctx, dec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int w = st->codecpar->width, h = st->codecpar->height;
    // Four bytes a pixel: 1920 x 1080 x 4 = 8,294,400 bytes, allocated once and overwritten by
    // each frame. The cast makes the whole product size_t.
    std::vector<unsigned char> out(size_t(w) * h * 4);
    SwsContext *sws = nullptr;
    for (auto _ : state)
    {
        // The decoder is asked for a frame before it is fed, so a packet is sent only once the
        // waiting output has been taken. One packet need not give one frame, hence the loop.
        for (;;)
        {
            int rc = avcodec_receive_frame(ctx, frame);
            if (rc == 0)
                break;
            if (av_read_frame(fmt, pkt) < 0)
            {
                // Back to the start, as the loop of ours does.
                av_seek_frame(fmt, stream, 0, AVSEEK_FLAG_BACKWARD);
                // After a seek the decoder still holds state from the old position; flushing lets
                // it start afresh from the first key frame and accept packets again.
                avcodec_flush_buffers(ctx);
                continue;
            }
            // Packets of other streams are passed over, but the unref below runs for them too,
            // since av_read_frame hands over a reference each time.
            if (pkt->stream_index == stream)
                avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
        }
        // The first call gets null and builds the converter; later calls return the same one as
        // long as size and format stay the same. The source format is read from the decoded frame
        // itself.
        sws = sws_getCachedContext(sws, frame->width, frame->height,
                                   (AVPixelFormat)frame->format, w, h,
                                   AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr);
        uint8_t *dst[4] = {out.data(), nullptr, nullptr, nullptr};
        int stride[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst,
                  stride);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one frame, so the reported items per second are frames per second.
    state.SetItemsProcessed(state.iterations());
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
}

// The codec string also names the clip file, so each pair of benchmarks reads the very same file.
void BM_OursStepMJPEG(benchmark::State &s) { oursStep(s, "mjpeg"); }
void BM_FFmpegStepMJPEG(benchmark::State &s) { ffmpegStep(s, "mjpeg"); }
void BM_OursStepMPEG4(benchmark::State &s) { oursStep(s, "mpeg4"); }
void BM_FFmpegStepMPEG4(benchmark::State &s) { ffmpegStep(s, "mpeg4"); }
BENCHMARK(BM_OursStepMJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegStepMJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursStepMPEG4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegStepMPEG4)->Unit(benchmark::kMillisecond);

const int theW = 640, theH = 480, theFrames = 300;

// The frames written: a moving gradient, made once outside the loops.
const std::vector<std::vector<unsigned char>> &sourceFrames()
{
    static std::vector<std::vector<unsigned char>> frames;
    // Filled on the first call and shared afterwards. Eight frames of 640 x 480 x 4 = 1,228,800
    // bytes are held, and the writers cycle through them.
    if (frames.empty())
    {
        frames.resize(8);
        for (int f = 0; f < 8; f++)
        {
            frames[f].resize(size_t(theW) * theH * 4);
            for (int y = 0; y < theH; y++)
                for (int x = 0; x < theW; x++)
                {
                    unsigned char *p = &frames[f][(size_t(y) * theW + x) * 4];
                    // The casts wrap modulo 256: x = 639 in frame 7 gives 695, stored as 183. The
                    // third channel needs no wrap, as x ^ y stays below 1024 and the shift brings
                    // it to 255 at most.
                    p[0] = (unsigned char)(x + f * 8);
                    p[1] = (unsigned char)(y + f * 4);
                    p[2] = (unsigned char)((x ^ y) >> 2);
                    p[3] = 255;
                }
        }
    }
    return frames;
}

void BM_OursWrite300(benchmark::State &state)
{
    const auto &frames = sourceFrames();
    std::vector<std::unique_ptr<UT_Raster>> rasters;
    for (const auto &f : frames)
    {
        rasters.emplace_back(new UT_Raster);
        rasters.back()->size(theW, theH);
        // The copy relies on the raster holding four bytes a pixel with no row padding, 1,228,800
        // bytes in all, so size() has to come first.
        memcpy(rasters.back()->getRaster(), f.data(), f.size());
    }
    // These settings are static, not tied to one output object. The reset goes first, or it would
    // undo the frame rate.
    MV_MovieOutput::resetSettings();
    MV_MovieOutput::setFrameRate(30);
    for (auto _ : state)
    {
        MV_MovieOutput out;
        out.open("/tmp/kv_bench_mov_ours.mov");
        for (int i = 0; i < theFrames; i++)
            out.addFrame(rasters[i % rasters.size()].get());
        // Closing is inside the timed loop, so finishing the file counts towards the cost, as the
        // trailer does in the FFmpeg version.
        out.close();
    }
    state.SetItemsProcessed(state.iterations() * theFrames);
}
BENCHMARK(BM_OursWrite300)->Unit(benchmark::kMillisecond);

// Each iteration writes a complete file, so setting up the muxer, encoder and converter is timed
// along with the 300 frames.
void BM_FFmpegWrite300(benchmark::State &state)
{
    const auto &frames = sourceFrames();
    for (auto _ : state)
    {
        AVFormatContext *fmt = nullptr;
        avformat_alloc_output_context2(&fmt, nullptr, "mov",
                                       "/tmp/kv_bench_mov_ffmpeg.mov");
        const AVCodec *enc = avcodec_find_encoder_by_name("qtrle");
        AVStream *st = avformat_new_stream(fmt, nullptr);
        AVCodecContext *ctx = avcodec_alloc_context3(enc);
        ctx->width = theW;
        ctx->height = theH;
        ctx->pix_fmt = AV_PIX_FMT_RGB24;
        ctx->time_base = AVRational{1, 600};
        ctx->thread_count = 1;
        avcodec_open2(ctx, enc, nullptr);
        // Copied after avcodec_open2, because opening the encoder can fill in parameters that the
        // muxer needs.
        avcodec_parameters_from_context(st->codecpar, ctx);
        st->time_base = AVRational{1, 600};
        avio_open(&fmt->pb, "/tmp/kv_bench_mov_ffmpeg.mov", AVIO_FLAG_WRITE);
        AVDictionary *opts = nullptr;
        // A stream time base is only a hint that the muxer may replace when the header is written.
        // Fixing the track timescale at 600 keeps it equal to the encoder's, so packet times go
        // through without rescaling.
        av_dict_set(&opts, "video_track_timescale", "600", 0);
        int rc = avformat_write_header(fmt, &opts);
        // avformat_write_header leaves unused options in the dictionary, so it is freed whether or
        // not the header was written.
        av_dict_free(&opts);
        if (rc < 0)
        {
            state.SkipWithError("cannot write the header");
            break;
        }
        AVFrame *frame = av_frame_alloc();
        frame->format = ctx->pix_fmt;
        frame->width = theW;
        frame->height = theH;
        // The buffer is sized from the format, width and height, which must therefore be set
        // before this call.
        av_frame_get_buffer(frame, 0);
        AVPacket *pkt = av_packet_alloc();
        SwsContext *sws = sws_getContext(theW, theH, AV_PIX_FMT_RGBA, theW,
                                         theH, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                         nullptr, nullptr, nullptr);
        // Moves finished packets from the encoder to the file until it has none ready. It is used
        // after each frame and again after the flush. av_write_frame leaves the packet with the
        // caller, hence the unref.
        auto drain = [&]() {
            while (avcodec_receive_packet(ctx, pkt) == 0)
            {
                pkt->stream_index = st->index;
                av_write_frame(fmt, pkt);
                av_packet_unref(pkt);
            }
        };
        for (int i = 0; i < theFrames; i++)
        {
            // The encoder may still hold a reference to the previous picture. In that case this
            // gives the frame a buffer of its own, so that the conversion below does not overwrite
            // what the encoder keeps.
            av_frame_make_writable(frame);
            const uint8_t *src[4] = {frames[i % frames.size()].data(),
                                     nullptr, nullptr, nullptr};
            int stride[4] = {theW * 4, 0, 0, 0};
            sws_scale(sws, src, stride, 0, theH, frame->data,
                      frame->linesize);
            // 20 ticks of 1/600 second are 1/30 second, the rate set in BM_OursWrite300. Frame 299
            // starts at tick 5980.
            frame->pts = int64_t(i) * 20;
            avcodec_send_frame(ctx, frame);
            drain();
        }
        // A null frame tells the encoder that the input has ended. The packets it still holds must
        // be drained before the trailer, and the trailer written before the file is closed.
        avcodec_send_frame(ctx, nullptr);
        drain();
        av_write_trailer(fmt);
        avio_closep(&fmt->pb);
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        avformat_free_context(fmt);
    }
    state.SetItemsProcessed(state.iterations() * theFrames);
}
BENCHMARK(BM_FFmpegWrite300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    SYSsetupAllocator();
    // Keeps FFmpeg's messages out of the benchmark report. Calls like this one, made ahead of the
    // run, are why main is written out here.
    av_log_set_level(AV_LOG_QUIET);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
