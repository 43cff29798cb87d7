// Decoding 4096 x 4096 JPEG and TIFF files through the image-file glue,
// side by side with the bare libjpeg and libtiff call loops over the same
// files; GLIMRA encoding and decoding speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

#include "img/IMG_File.h"
#include "img/IMG_Format.h"
#include "img/IMG_Raster.h"

namespace {

// A colour image of this side decodes to 4096 * 4096 * 3 = 50331648 bytes, the amount each JPEG
// and TIFF iteration reports.
const int kSide = 4096;

// Builds interleaved pixels from a slope plus noise of 0 to 15. The sum wraps at 256: at x = y =
// 4095 in channel 2 the slope is 16380 / 24 = 682, stored as 170 before noise. The fixed seed
// gives the same pixels on each call with the same sizes.
std::vector<uint8_t> picture(int width, int height, int channels)
{
    std::vector<uint8_t> px(size_t(width) * height * channels);
    uint32_t seed = 12345;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                seed = seed * 1664525u + 1013904223u;
                // The noise comes from the top byte because the low bits of such a generator
                // repeat after short periods.
                px[(size_t(y) * width + x) * channels + c] =
                    uint8_t((x + y * (c + 1)) / 24 + ((seed >> 24) & 15));
            }
    return px;
}

// The process id keeps runs going at the same time from sharing a file, while calls within one run
// get the same name.
std::string scratch(const char *ext)
{
    return "/tmp/kv_bench_img_" + std::to_string(getpid()) + ext;
}

// Files written once per run through the library's own writers.
const std::string &jpegFile()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count; the static path keeps the file from being encoded again each time.
    static std::string path;
    if (path.empty()) {
        path = scratch(".jpg");
        const std::vector<uint8_t> px = picture(kSide, kSide, 3);
        IMG_Stat stat(kSide, kSide, IMG_BYTE, IMG_RGB);
        IMG_File *f = IMGcreateFile(path.c_str(), &stat);
        f->setOption("quality", "90");
        f->writeImage(px.data(), 0, 0);
        f->close();
        delete f;
    }
    return path;
}

const std::string &tiffFile()
{
    static std::string path;
    if (path.empty()) {
        path = scratch(".tif");
        const std::vector<uint8_t> px = picture(kSide, kSide, 3);
        IMG_Stat stat(kSide, kSide, IMG_BYTE, IMG_RGB);
        IMG_File *f = IMGcreateFile(path.c_str(), &stat);
        f->writeImage(px.data(), 0, 0);
        f->close();
        delete f;
    }
    return path;
}

// Opening and closing are inside the timed loop, as in the bare loops, so header parsing counts on
// both sides. One line buffer serves all rows, which keeps its allocation out of the figures.
void glueDecode(benchmark::State &state, const std::string &path)
{
    std::vector<uint8_t> line(size_t(kSide) * 3);
    for (auto _ : state) {
        IMG_File *f = IMGopenFile(path.c_str());
        for (int y = 0; y < kSide; y++)
            f->readLine(y, line.data());
        f->close();
        delete f;
        benchmark::DoNotOptimize(line.data());
    }
    // The cast comes first so that the whole product is 64-bit; in 32 bits it would overflow from
    // 43 iterations on.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

void BM_JpegDecodeGlue(benchmark::State &state)
{
    // The argument is evaluated before glueDecode starts its loop, so writing the file is not
    // timed.
    glueDecode(state, jpegFile());
}

void BM_JpegDecodeBare(benchmark::State &state)
{
    const std::string &path = jpegFile();
    std::vector<uint8_t> line(size_t(kSide) * 3);
    for (auto _ : state) {
        FILE *fp = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        // The error manager has to be in place before jpeg_create_decompress, which already
        // reports its failures through it.
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, fp);
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        JSAMPROW row = line.data();
        // jpeg_read_scanlines advances output_scanline itself, which ends the loop. All rows must
        // be read before jpeg_finish_decompress, which may still read from fp up to the end
        // marker, so fclose comes last.
        while (d.output_scanline < d.output_height)
            jpeg_read_scanlines(&d, &row, 1);
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(fp);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

void BM_JpegLoadRaster(benchmark::State &state)
{
    const std::string &path = jpegFile();
    for (auto _ : state) {
        // A new raster per iteration puts its setup and release into the timing, unlike the reused
        // line buffer of the row-by-row loops.
        IMG_Raster r;
        r.load(path.c_str(), 0, 1, 0);
        benchmark::DoNotOptimize(r.getPixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

void BM_TiffDecodeGlue(benchmark::State &state)
{
    glueDecode(state, tiffFile());
}

void BM_TiffDecodeBare(benchmark::State &state)
{
    const std::string &path = tiffFile();
    std::vector<uint8_t> line(size_t(kSide) * 3);
    for (auto _ : state) {
        TIFF *t = TIFFOpen(path.c_str(), "r");
        for (uint32_t y = 0; y < uint32_t(kSide); y++)
            TIFFReadScanline(t, line.data(), y, 0);
        TIFFClose(t);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

const int kGlimraSide = 2048;

std::string glimraBytes(const std::vector<uint8_t> &px)
{
    // The stream is declared before the file object and outlives it; the string is taken after
    // close so that it holds whatever closing writes.
    std::ostringstream out;
    IMG_Stat stat(kGlimraSide, kGlimraSide, IMG_BYTE, IMG_ABGR);
    IMG_File *f =
        IMGcreateStream(&out, &stat, 0, IMGinstallGlimraFormat(), 0);
    f->writeImage(px.data(), 0, 0);
    f->close();
    delete f;
    return out.str();
}

// A stream that only counts what it is given, so that the encoder is
// measured rather than the growth of a string.
struct CountingBuf : std::streambuf {
    // No put area is ever set, so single characters arrive through overflow and blocks through
    // xsputn, and both add to the count.
    size_t count = 0;
    std::streamsize xsputn(const char *, std::streamsize n) override
    {
        count += size_t(n);
        return n;
    }
    int overflow(int c) override
    {
        count++;
        // A byte of 255 arrives as 255 and not as EOF, so returning c reports success for it.
        return c;
    }
};

void BM_GlimraEncode(benchmark::State &state)
{
    const std::vector<uint8_t> px = picture(kGlimraSide, kGlimraSide, 4);
    for (auto _ : state) {
        // A fresh counter per iteration makes count the size of one encoding.
        CountingBuf buf;
        std::ostream out(&buf);
        IMG_Stat stat(kGlimraSide, kGlimraSide, IMG_BYTE, IMG_ABGR);
        IMG_File *f =
            IMGcreateStream(&out, &stat, 0, IMGinstallGlimraFormat(), 0);
        f->writeImage(px.data(), 0, 0);
        f->close();
        delete f;
        benchmark::DoNotOptimize(buf.count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * px.size());
}

void BM_GlimraDecode(benchmark::State &state)
{
    const std::vector<uint8_t> px = picture(kGlimraSide, kGlimraSide, 4);
    const std::string bytes = glimraBytes(px);
    std::vector<uint8_t> out(px.size());
    for (auto _ : state) {
        // The string stream copies the encoded bytes, and that copy is part of the timed work.
        IMG_File *f = IMGopenStream(new std::istringstream(bytes), 0, 0, 1, 0,
                                    0, IMG_MODEL_UNKNOWN, 0, 0, 1);
        f->readImage(out.data(), 0, 0);
        f->close();
        delete f;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * px.size());
}

} // namespace

BENCHMARK(BM_JpegDecodeGlue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffDecodeGlue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffDecodeBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlimraEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlimraDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Removal waits until the benchmarks have run, since the glue, bare and raster ones share
    // these files.
    std::remove(jpegFile().c_str());
    std::remove(tiffFile().c_str());
    return 0;
}
