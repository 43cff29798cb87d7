// The clip library beside its yardsticks: audio decoding (libsndfile),
// FFT convolution (an FFTW overlap-add), linear resampling (libsamplerate),
// binary clip loading (fread and a byte swap of the same bytes) and range
// evaluation (a plain interpolation loop).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_paired.h"
#include "clip/CL_AudioFile.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "util/UT_ErrorManager.h"

#ifdef KV_HAVE_SNDFILE
#include <sndfile.h>
#endif
#ifdef KV_HAVE_FFTW
#include <fftw3.h>
#endif
#ifdef KV_HAVE_SAMPLERATE
#include <samplerate.h>
#endif

namespace {

constexpr int theRate = 44100;
constexpr int theFrames = theRate * 600; // ten minutes

void put16le(std::string &s, int v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void put32le(std::string &s, uint32_t v)
{
    put16le(s, int(v & 0xffff));
    put16le(s, int(v >> 16));
}
void put32be(std::string &s, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        s += char((v >> (8 * i)) & 0xff);
}

// Ten minutes of 16-bit stereo in both formats, written once.
const std::string &audioPath(bool wav)
{
    static std::string paths[2];
    std::string &path = paths[wav ? 1 : 0];
    if (!path.empty())
        return path;
    path = std::string("/tmp/kv_bench_clip") + (wav ? ".wav" : ".aiff");
    uint32_t bytes = uint32_t(theFrames) * 4;
    std::string head;
    if (wav)
    {
        head = "RIFF";
        put32le(head, 36 + bytes);
        head += "WAVEfmt ";
        put32le(head, 16);
        put16le(head, 1);
        put16le(head, 2);
        put32le(head, theRate);
        put32le(head, theRate * 4);
        put16le(head, 4);
        put16le(head, 16);
        head += "data";
        put32le(head, bytes);
    }
    else
    {
        std::string comm = "COMM";
        put32be(comm, 18);
        comm += std::string("\0\2", 2);
        put32be(comm, theFrames);
        comm += std::string("\0\x10", 2);
        comm += std::string("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
        std::string ssnd = "SSND";
        put32be(ssnd, bytes + 8);
        put32be(ssnd, 0);
        put32be(ssnd, 0);
        head = "FORM";
        put32be(head, 4 + uint32_t(comm.size() + ssnd.size()) + bytes);
        head += "AIFF" + comm + ssnd;
    }
    std::ofstream os(path, std::ios::binary);
    os << head;
    std::vector<char> block(1 << 16);
    for (uint32_t done = 0; done < bytes; done += uint32_t(block.size()))
    {
        for (size_t i = 0; i < block.size(); i++)
            block[i] = char((done + i) * 2654435761u >> 24);
        os.write(block.data(), std::streamsize(std::min<uint32_t>(
                                   uint32_t(block.size()), bytes - done)));
    }
    return path;
}

void decodeOurs(benchmark::State &state, bool wav)
{
    const std::string &path = audioPath(wav);
    std::vector<float> out(2 * 4096);
    for (auto _ : state)
    {
        std::ifstream is(path, std::ios::binary);
        auto file = wav ? CLreadWAV(is) : CLreadAIFF(is);
        int64_t frames = 0;
        int got;
        while ((got = CLreadAudioFrames(file.get(), 0, out.data(), 4096)) > 0)
            frames += got;
        benchmark::DoNotOptimize(out.data());
        if (frames != theFrames)
            state.SkipWithError("short decode");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theFrames));
}
void BM_DecodeWav(benchmark::State &state) { decodeOurs(state, true); }

// The file opened by name, as a clip load opens it: decoded from the file
// a block at a time through one kept buffer.
void decodeStreamed(benchmark::State &state, bool wav)
{
    const std::string &path = audioPath(wav);
    std::vector<float> out(2 * 4096);
    for (auto _ : state)
    {
        auto file = CLopenAudioFile(path.c_str(), "r", nullptr, VFS_Access::trusted());
        int64_t frames = 0;
        int got;
        while ((got = CLreadAudioFrames(file.get(), 0, out.data(), 4096)) > 0)
            frames += got;
        benchmark::DoNotOptimize(out.data());
        if (frames != theFrames)
            state.SkipWithError("short decode");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theFrames));
}
void BM_DecodeWavStreamed(benchmark::State &state) { decodeStreamed(state, true); }
void BM_DecodeAiffStreamed(benchmark::State &state) { decodeStreamed(state, false); }
BENCHMARK(BM_DecodeWavStreamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAiffStreamed)->Unit(benchmark::kMillisecond);
void BM_DecodeAiff(benchmark::State &state) { decodeOurs(state, false); }
BENCHMARK(BM_DecodeWav)->Unit(benchmark::kMillisecond);

// The sample conversion alone, over a file read once beforehand.
void BM_DecodeWavFramesOnly(benchmark::State &state)
{
    std::ifstream is(audioPath(true), std::ios::binary);
    auto file = CLreadWAV(is);
    std::vector<float> out(2 * 4096);
    for (auto _ : state)
    {
        file->readPos = 0;
        while (CLreadAudioFrames(file.get(), 0, out.data(), 4096) > 0)
            benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theFrames));
}
BENCHMARK(BM_DecodeWavFramesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAiff)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_SNDFILE
void decodeSndfile(benchmark::State &state, bool wav)
{
    const std::string &path = audioPath(wav);
    std::vector<float> out(2 * 4096);
    for (auto _ : state)
    {
        SF_INFO info;
        std::memset(&info, 0, sizeof(info));
        SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
        int64_t frames = 0;
        sf_count_t got;
        while ((got = sf_readf_float(f, out.data(), 4096)) > 0)
            frames += got;
        sf_close(f);
        benchmark::DoNotOptimize(out.data());
        if (frames != theFrames)
            state.SkipWithError("short decode");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theFrames));
}
void BM_DecodeWavSndfile(benchmark::State &state) { decodeSndfile(state, true); }
void BM_DecodeAiffSndfile(benchmark::State &state) { decodeSndfile(state, false); }
BENCHMARK(BM_DecodeWavSndfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAiffSndfile)->Unit(benchmark::kMillisecond);
#endif

std::vector<float> wobble(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[size_t(i)] = std::sin(float(i) * 0.01f) + 0.3f * std::sin(float(i) * 0.7f);
    return v;
}

// FFT convolution of 10^6 samples by a kernel of 1264, each side in two
// forms made alike:
//  - fresh: every call makes its transform plans, its buffers and the
//    kernel's spectrum (ours without a plan, BM_FftConvolve; FFTW's
//    plans made with FFTW_ESTIMATE, its buffers allocated and the kernel
//    transformed inside each call, BM_FftConvolveFftwFresh);
//  - kept: plans, buffers and the kernel's spectrum made once before the
//    timing and reused by every call (ours with a plan kept by the
//    caller, BM_FftConvolvePlan; FFTW's kept plans, BM_FftConvolveFftw).
// Ours convolves the track in place (its samples set again outside the
// timing), FFTW's overlap-add of 16384-point real transforms writes a
// preallocated output. The page faults per call beside.
void fftConvolveRow(benchmark::State &state, bool kept)
{
    const int n = 1000000, L = 1264;
    std::vector<float> data = wobble(n), kernel = wobble(L);
    CL_Clip clip(n);
    CL_Track *t = clip.addTrack("t");
    CL_ConvolvePlan plan;
    std::copy(data.begin(), data.end(), t->getData());
    t->fftConvolve(kernel.data(), L, 1.0f, plan, nullptr);
    const long faults = bench_memory::minorFaults();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy(data.begin(), data.end(), t->getData());
        state.ResumeTiming();
        if (kept)
            t->fftConvolve(kernel.data(), L, 1.0f, plan, nullptr);
        else
            t->fftConvolve(kernel.data(), L, 1.0f, nullptr);
        benchmark::DoNotOptimize(t->getData());
    }
    bench_memory::countFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
void BM_FftConvolve(benchmark::State &state) { fftConvolveRow(state, false); }
BENCHMARK(BM_FftConvolve)->Unit(benchmark::kMillisecond);
void BM_FftConvolvePlan(benchmark::State &state) { fftConvolveRow(state, true); }
BENCHMARK(BM_FftConvolvePlan)->Unit(benchmark::kMillisecond);

// The same two calls back to back in one process, round by round (see
// bench_paired.h): ours with a kept plan against ours making its plan,
// buffers and kernel spectrum per call, each on a track of its own set to
// the same samples before every round. Both are warm: the plan was made
// and the thread's transform kept by a call before the timing. The two
// rows above run minutes apart on a machine whose load moves them by more
// than the work the kept plan saves; this one shows that saving.
void BM_FftConvolvePlanVsFreshPaired(benchmark::State &state)
{
    const int n = 1000000, L = 1264;
    std::vector<float> data = wobble(n), kernel = wobble(L);
    CL_Clip keptClip(n), freshClip(n);
    CL_Track *kept = keptClip.addTrack("t"), *fresh = freshClip.addTrack("t");
    CL_ConvolvePlan plan;
    std::copy(data.begin(), data.end(), kept->getData());
    kept->fftConvolve(kernel.data(), L, 1.0f, plan, nullptr);
    std::copy(data.begin(), data.end(), fresh->getData());
    fresh->fftConvolve(kernel.data(), L, 1.0f, nullptr);
    bench_paired::rounds(
        state,
        [&] {
            std::copy(data.begin(), data.end(), kept->getData());
            std::copy(data.begin(), data.end(), fresh->getData());
        },
        [&] {
            kept->fftConvolve(kernel.data(), L, 1.0f, plan, nullptr);
            benchmark::DoNotOptimize(kept->getData());
        },
        [&] {
            fresh->fftConvolve(kernel.data(), L, 1.0f, nullptr);
            benchmark::DoNotOptimize(fresh->getData());
        });
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_FftConvolvePlanVsFreshPaired)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_FFTW
// Overlap-add with real transforms of 16384 points: the plans, buffers and
// kernel spectrum of one convolution.
struct FftwConvolver
{
    static constexpr int N = 16384;
    float *buf = fftwf_alloc_real(N);
    fftwf_complex *spec = fftwf_alloc_complex(N / 2 + 1);
    fftwf_complex *kspec = fftwf_alloc_complex(N / 2 + 1);
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(N, buf, spec, FFTW_ESTIMATE);
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(N, spec, buf, FFTW_ESTIMATE);

    explicit FftwConvolver(const std::vector<float> &kernel)
    {
        std::fill(buf, buf + N, 0.0f);
        std::copy(kernel.begin(), kernel.end(), buf);
        fftwf_execute(fwd);
        std::memcpy(kspec, spec, sizeof(fftwf_complex) * (N / 2 + 1));
    }
    FftwConvolver(const FftwConvolver &) = delete;
    FftwConvolver &operator=(const FftwConvolver &) = delete;
    ~FftwConvolver()
    {
        fftwf_destroy_plan(fwd);
        fftwf_destroy_plan(inv);
        fftwf_free(buf);
        fftwf_free(spec);
        fftwf_free(kspec);
    }

    void run(const std::vector<float> &data, int L, std::vector<float> &out)
    {
        const int n = int(data.size()), step = N - L + 1;
        std::fill(out.begin(), out.end(), 0.0f);
        for (int q = 0; q < n; q += step)
        {
            int count = std::min(step, n - q);
            std::fill(buf, buf + N, 0.0f);
            std::copy(data.begin() + q, data.begin() + q + count, buf);
            fftwf_execute(fwd);
            for (int k = 0; k <= N / 2; k++)
            {
                float a = spec[k][0], b = spec[k][1];
                float c = kspec[k][0], d = kspec[k][1];
                spec[k][0] = (a * c - b * d) / N;
                spec[k][1] = (a * d + b * c) / N;
            }
            fftwf_execute(inv);
            for (int i = 0; i < N && q + i < n; i++)
                out[size_t(q + i)] += buf[i];
        }
    }
};

void fftwConvolveRow(benchmark::State &state, bool kept)
{
    const int n = 1000000, L = 1264;
    std::vector<float> data = wobble(n), kernel = wobble(L);
    std::vector<float> out(static_cast<size_t>(n));
    // One convolution before the timing, as ours makes its first call
    // there: FFTW's own tables of that size are then made on both forms.
    FftwConvolver keptOne(kernel);
    keptOne.run(data, L, out);
    const long faults = bench_memory::minorFaults();
    for (auto _ : state)
    {
        if (kept)
            keptOne.run(data, L, out);
        else
        {
            FftwConvolver fresh(kernel);
            fresh.run(data, L, out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    bench_memory::countFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
void BM_FftConvolveFftw(benchmark::State &state) { fftwConvolveRow(state, true); }
void BM_FftConvolveFftwFresh(benchmark::State &state) { fftwConvolveRow(state, false); }
BENCHMARK(BM_FftConvolveFftwFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftConvolveFftw)->Unit(benchmark::kMillisecond);
#endif

constexpr int theResampleIn = 10000000;
constexpr int theResampleOut = int(theResampleIn * (48000.0 / 44100.0));

void BM_ResampleLinear(benchmark::State &state)
{
    std::vector<float> in = wobble(theResampleIn);
    std::vector<float> out(static_cast<size_t>(theResampleOut));
    for (auto _ : state)
    {
        CLresample(in.data(), theResampleIn, out.data(), theResampleOut, 1, 0,
                   0, 0.0f, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theResampleIn));
}
BENCHMARK(BM_ResampleLinear)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_SAMPLERATE
void BM_ResampleLinearLibsamplerate(benchmark::State &state)
{
    std::vector<float> in = wobble(theResampleIn), out(size_t(theResampleOut) + 16);
    for (auto _ : state)
    {
        SRC_DATA d;
        std::memset(&d, 0, sizeof(d));
        d.data_in = in.data();
        d.input_frames = theResampleIn;
        d.data_out = out.data();
        d.output_frames = long(out.size());
        d.src_ratio = 48000.0 / 44100.0;
        src_simple(&d, SRC_LINEAR, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theResampleIn));
}
BENCHMARK(BM_ResampleLinearLibsamplerate)->Unit(benchmark::kMillisecond);
#endif

// A binary clip of 16 tracks of 65536 samples.
const std::string &bclipBytes()
{
    static std::string bytes;
    if (!bytes.empty())
        return bytes;
    auto packet = [](int cls, int code, const std::string &body) {
        std::string p;
        put32be(p, uint32_t(8 + body.size()));
        p += char(cls >> 8);
        p += char(cls);
        p += char(code >> 8);
        p += char(code);
        return p + body;
    };
    const int tracks = 16, length = 65536;
    std::string len;
    put32be(len, length);
    std::string body;
    put32be(body, tracks);
    for (int t = 0; t < tracks; t++)
    {
        std::string data;
        for (int i = 0; i < length; i++)
        {
            float f = float(i % 977) * 0.25f;
            uint32_t u;
            std::memcpy(&u, &f, 4);
            put32be(data, u);
        }
        body += packet(16, 1, std::string("\0\2tx", 4)) + packet(16, 2, data) +
                packet(16, 0, "");
    }
    put32be(bytes, 0x62636C70);
    bytes += packet(15, 3, len) + packet(15, 5, body) + packet(15, 0, "");
    return bytes;
}

void BM_BclipLoad(benchmark::State &state)
{
    const std::string &bytes = bclipBytes();
    for (auto _ : state)
    {
        std::istringstream is(bytes);
        CL_Clip clip;
        UTgetErrorManager()->clearErrors();
        if (clip.load(is, 1, "bench") != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(clip.getTrack(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_BclipLoad)->Unit(benchmark::kMillisecond);

void BM_BclipFreadSwap(benchmark::State &state)
{
    const std::string &bytes = bclipBytes();
    std::vector<float> out(bytes.size() / 4);
    for (auto _ : state)
    {
        std::istringstream is(bytes);
        is.read(reinterpret_cast<char *>(out.data()), std::streamsize(out.size() * 4));
        for (float &f : out)
        {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            u = __builtin_bswap32(u);
            std::memcpy(&f, &u, 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_BclipFreadSwap)->Unit(benchmark::kMillisecond);

// A text clip of many rotation triples: adding them stays linear in
// their count (a file may hold millions).
void BM_TextRotationTriples(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::string text = "{ quaternions = xyz " + std::to_string(n);
    for (int i = 0; i < n; i++)
        text += " " + std::to_string(3 * i) + " " + std::to_string(3 * i + 1) +
                " " + std::to_string(3 * i + 2);
    text += " }";
    for (auto _ : state)
    {
        std::istringstream is(text);
        CL_Clip clip;
        UTgetErrorManager()->clearErrors();
        clip.load(is, 0, "bench");
        benchmark::DoNotOptimize(clip.getNumRotations());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_TextRotationTriples)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr int theRangeCount = 10000000;

void BM_RangeEvaluate(benchmark::State &state)
{
    const int n = 1000000;
    CL_Clip clip(n);
    CL_Track *t = clip.addTrack("t");
    std::vector<float> data = wobble(n);
    std::copy(data.begin(), data.end(), t->getData());
    std::vector<float> out(static_cast<size_t>(theRangeCount));
    for (auto _ : state)
    {
        t->evaluate(0.0f, float(n - 1), out.data(), theRangeCount);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theRangeCount));
}
BENCHMARK(BM_RangeEvaluate)->Unit(benchmark::kMillisecond);

void BM_RangePlainLoop(benchmark::State &state)
{
    const int n = 1000000;
    std::vector<float> data = wobble(n);
    std::vector<float> out(static_cast<size_t>(theRangeCount));
    for (auto _ : state)
    {
        double step = double(n - 1) / double(theRangeCount - 1);
        for (int k = 0; k < theRangeCount; k++)
        {
            double x = k * step;
            int i = int(x);
            if (i >= n - 1)
            {
                out[size_t(k)] = data[size_t(n - 1)];
                continue;
            }
            float f = float(x - i);
            out[size_t(k)] = (1.0f - f) * data[size_t(i)] + f * data[size_t(i + 1)];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theRangeCount));
}
BENCHMARK(BM_RangePlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
