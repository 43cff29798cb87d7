// Type 1 fonts: loading Nimbus Sans Bold (data/fonts/Helvetica-Bold) and
// building the outlines of its 95 printable glyphs, side by side with
// FreeType doing the same work (FT_New_Memory_Face; FT_Load_Char unscaled
// and unhinted); and the font operator's per-frame work for "MELO"
// (outlines, polygons, holes, texture coordinates).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_Font.h"
#include "geo/GEO_Primitive.h"

#ifdef KV_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

// The file is read on the first call and kept for the life of the process, so every benchmark
// shares one copy and none times the disk. FreeType's memory faces read straight from these bytes
// without copying them, so the buffer must outlive each face.
const std::string &fontBytes()
{
    static const std::string bytes = [] {
        std::ifstream is(KV_SOURCE_DIR "/data/fonts/Helvetica-Bold", std::ios::binary);
        std::ostringstream s;
        s << is.rdbuf();
        return s.str();
    }();
    return bytes;
}

// Codes 32 to 126 give 95 characters, but the backslash is written twice, so the string is 96
// long.
std::string printable()
{
    std::string text;
    for (int c = 32; c < 127; c++) {
        if (c == '\\')
            text += '\\';
        text += char(c);
    }
    return text;
}

void BM_FontLoad_Kelvo(benchmark::State &state)
{
    std::istringstream is(fontBytes());
    // One object is loaded over and over, so a pass times replacing the font it already holds.
    GU_Font font;
    for (auto _ : state) {
        // The last load may have left the stream at its end with failbit set, and seekg does
        // nothing while that bit is on, so the flags are cleared first.
        is.clear();
        is.seekg(0);
        if (font.load(is) != GU_FONT_VALID)
            state.SkipWithError("font not valid");
        benchmark::DoNotOptimize(font.glyphCount());
    }
}
BENCHMARK(BM_FontLoad_Kelvo)->Unit(benchmark::kMicrosecond);

void BM_FontOutlines_Kelvo(benchmark::State &state)
{
    std::istringstream is(fontBytes());
    GU_Font font;
    font.load(is);
    const std::string text = printable();
    GU_Detail gdp;
    for (auto _ : state) {
        // Emptying the detail is part of the timing; without it the glyphs of earlier passes would
        // pile up.
        gdp.clear();
        font.buildText(&gdp, text.c_str(), 0, 1, 1, 0, 0, 0, 0, 0, 0, 0);
        benchmark::DoNotOptimize(gdp.numPrimitives());
    }
}
BENCHMARK(BM_FontOutlines_Kelvo)->Unit(benchmark::kMicrosecond);

// The font operator's cook of "MELO" once the font is loaded.
void BM_FontMeloFrame_Kelvo(benchmark::State &state)
{
    std::istringstream is(fontBytes());
    GU_Font font;
    font.load(is);
    GU_Detail gdp;
    for (auto _ : state) {
        gdp.clear();
        font.buildText(&gdp, "MELO", 0, 1, 1, 0, 0, 0, 0, 0, 1, 1);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        parms.lodU.lod = parms.lodV.lod = 0.3f;
        // The order matters: the outlines become polygons before holes are bridged, and the
        // texture goes on last, over the final geometry.
        gdp.convert(parms);
        gdp.buildBridges(0.001f, 0.02f, 0, nullptr, nullptr);
        gdp.applyTexture(GU_Detail::GU_TEXTURE_ORTHO, 2, nullptr, -1, 0, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(gdp.numPrimitives());
    }
}
BENCHMARK(BM_FontMeloFrame_Kelvo)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_FREETYPE
// The library is set up once outside the loop; each pass times opening a face and releasing it.
void BM_FontLoad_FreeType(benchmark::State &state)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    const std::string &bytes = fontBytes();
    for (auto _ : state) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte *>(bytes.data()),
                               FT_Long(bytes.size()), 0, &face) != 0)
            state.SkipWithError("FreeType load failed");
        benchmark::DoNotOptimize(face->num_glyphs);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FontLoad_FreeType)->Unit(benchmark::kMicrosecond);

void BM_FontOutlines_FreeType(benchmark::State &state)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    const std::string &bytes = fontBytes();
    FT_Face face = nullptr;
    FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte *>(bytes.data()),
                       FT_Long(bytes.size()), 0, &face);
    // FT_Load_Char looks codes up in the selected charmap, here Adobe's standard encoding, where
    // 39 and 96 are curly quotes, unlike in ASCII.
    FT_Select_Charmap(face, FT_ENCODING_ADOBE_STANDARD);
    for (auto _ : state) {
        long points = 0;
        for (int c = 32; c < 127; c++) {
            // Unscaled loading keeps font units, so no size need be set. Each load overwrites the
            // face's single glyph slot, so the point count is taken before the next one.
            FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
            points += face->glyph->outline.n_points;
        }
        benchmark::DoNotOptimize(points);
    }
    // The face goes first, because closing the library also destroys faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FontOutlines_FreeType)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
