// The movie material at 60 frames a second on a 640x480 movie, in a GL
// context on a private X server: each new frame is decoded and uploaded
// as a texture (the material fill of a moving movie), beside FFmpeg's own
// decode loop with sws_scale to BGR and a glTexImage2D of the same pixels;
// a fill at a frame already uploaded does neither (counted: uploads and
// decodes per fill, 0 expected).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_chop_project.h"
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "cop/COP_Material.h"
#include "cop/COP_MovieMaterial.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLTexture.h"

#include <GL/gl.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Measures what a new movie frame costs the movie material, what a repeated frame costs, and what
// a hand-written FFmpeg loop needs for decoding, converting and uploading. One Scene, built on
// first use, holds the display, GL context, project and material for all three benchmarks.
// clipPath() supplies the clip that both sides read. If set-up stops early, pointers in the Scene
// stay null, and the benchmarks test them before timing.
const int kW = 640, kH = 480, kFrames = 120;

// Returns an empty string when the ffmpeg command fails. An existing file is taken as it is, so
// delete it after changing the command. The size and frame count are spelled out in the command
// and must agree with kW, kH and kFrames.
std::string clipPath()
{
    const std::string path = "/tmp/kv_bench_mov_material.mov";
    if (FILE *f = fopen(path.c_str(), "rb")) {
        fclose(f);
        return path;
    }
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=60 "
        "-frames:v 120 -c:v mjpeg -q:v 4 '" + path + "'";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
}

// Members are destroyed in reverse order, so the BenchXvfb object, declared first, outlives the
// project.
struct Scene {
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    std::unique_ptr<BenchChopProject> project;
    COP_MovieMaterial *material = nullptr;

    Scene()
    {
        if (!x.ok())
            return;
        benchOpenWindow(render, window, 64, 64);
        project = std::make_unique<BenchChopProject>();
        project->run("fps 60");
        OP_Network *mgr = project->director->getManager(OP_MANAGER_COMP);
        auto *comp = static_cast<OP_Network *>(mgr->createNode("comp", "img1"));
        // A missing comp node and a node of another type both end as a null material.
        material = comp ? dynamic_cast<COP_MovieMaterial *>(
                              comp->createNode("moviemat", "moviemat1"))
                        : nullptr;
        if (!material)
            return;
        material->setInt("src", 2, 0, 0);
        material->setString(UT_String(clipPath().c_str()), "file", 0, 0);
        material->setInt("size", kW, 0, 0);
        material->setInt("size", kH, 1, 0);
        material->setInt("access", 1, 0, 0); // random access
        material->setInt("units", 0, 0, 0);  // frames
        // A channel left on this parameter could drive it in place of the number fill() writes.
        material->removeChannels("time");
    }
    // One fill at movie frame f (1 the first).
    RE_OGLMaterial *fill(int f)
    {
        // The material is always requested at time 0, so this parameter alone selects the frame.
        material->setFloat("time", float(f), 0, 0);
        return material->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    }
};

Scene &scene()
{
    // Built once, on the first call; a failed set-up is not retried.
    static Scene s;
    return s;
}

void BM_OursMaterialNewFrame(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.material || clipPath().empty()) {
        state.SkipWithError("no X server, GL context or clip");
        return;
    }
    int f = 1;
    // The benchmark library may call this function several times with growing iteration counts.
    // Emptying the cache keeps textures from an earlier call from being counted as hits.
    COPresetMaterialTextureCache();
    const int before = s.material->getUploadCount();
    for (auto _ : state) {
        RE_OGLMaterial *m = s.fill(f);
        // Waits for the GL work to finish, so the upload falls inside the measured time, as in the
        // FFmpeg loop.
        glFinish();
        benchmark::DoNotOptimize(m);
        // A fresh key each fill: cycle through more frames than the
        // texture cache holds.
        f = f % kFrames + 1;
        // After frame 120, f becomes 120 % 120 + 1 = 1. Emptying the cache here makes the next
        // pass upload every frame again.
        if (f == 1)
            COPresetMaterialTextureCache();
    }
    state.counters["uploads/fill"] =
        double(s.material->getUploadCount() - before) / double(state.iterations());
}

void BM_OursMaterialCachedFrame(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.material || clipPath().empty()) {
        state.SkipWithError("no X server, GL context or clip");
        return;
    }
    // This untimed fill puts frame 7 in the cache. The counters are read after it, so its own
    // upload and decode are left out.
    s.fill(7);
    const int before = s.material->getUploadCount();
    const int64_t decodes = s.material->getReader(0)->getEntry()->getDecodeCount();
    for (auto _ : state) {
        RE_OGLMaterial *m = s.fill(7);
        benchmark::DoNotOptimize(m);
    }
    state.counters["uploads/fill"] =
        double(s.material->getUploadCount() - before) / double(state.iterations());
    state.counters["decodes/fill"] =
        double(s.material->getReader(0)->getEntry()->getDecodeCount() - decodes) /
        double(state.iterations());
}

// FFmpeg's own loop over the same clip: read, decode, convert to BGR and
// define a texture of the pixels.
void BM_FFmpegDecodeUpload(benchmark::State &state)
{
    // Called first because the GL calls below need the context it creates. The material is not
    // used here, so the test is on render.
    Scene &s = scene();
    const std::string path = clipPath();
    if (!s.render || path.empty()) {
        state.SkipWithError("no X server, GL context or clip");
        return;
    }
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(fmt, nullptr) < 0) {
        state.SkipWithError("cannot open the clip");
        return;
    }
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *codec =
        avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    // Without frame threading, the decoder can return a picture for the packet it was just sent.
    dec->thread_count = 1;
    avcodec_open2(dec, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    std::vector<unsigned char> bgr(size_t(kW) * kH * 3);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows are packed at 640 * 3 = 1920 bytes. The default alignment of 4 would also fit that, but
    // not a width such as 641, with 1923 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool defined = false;
    for (auto _ : state) {
        bool got = false;
        // Reads until one picture comes out, skipping packets of other streams.
        while (!got) {
            if (av_read_frame(fmt, pkt) < 0) {
                // At the end of the clip, go back to the start and flush, so the decoder drops
                // what it holds from before the jump.
                av_seek_frame(fmt, stream, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(dec);
                continue;
            }
            if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0 &&
                avcodec_receive_frame(dec, frame) >= 0)
                got = true;
            // Each packet read carries its own reference, released whether or not it gave a
            // picture.
            av_packet_unref(pkt);
        }
        // Returns the same context while sizes and format stay the same, so the conversion is set
        // up just once.
        sws = sws_getCachedContext(sws, frame->width, frame->height,
                                   AVPixelFormat(frame->format), kW, kH, AV_PIX_FMT_BGR24,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t *dst[1] = {bgr.data()};
        int stride[1] = {kW * 3};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        // The first picture allocates the texture's storage; later ones overwrite it in place.
        if (!defined)
            glTexImage2D(GL_TEXTURE_2D, 0, 3, kW, kH, 0, GL_BGR, GL_UNSIGNED_BYTE, bgr.data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_BGR, GL_UNSIGNED_BYTE,
                            bgr.data());
        defined = true;
        glFinish();
    }
    glDeleteTextures(1, &tex);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
}

} // namespace

BENCHMARK(BM_OursMaterialNewFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegDecodeUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursMaterialCachedFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
