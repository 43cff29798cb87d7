// Reads arbitrary bytes as a Type 1 font file (seed with the shipped font,
// its text and many-segment forms from t1ascii / t1binary, and small
// t1asm-made fonts) and, when the reader accepts them, builds a text of
// every printable character and a few escapes with the font, as the font
// operator does for a synth's font. Checks that every primitive made
// refers to points of the detail and that a failed load holds nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "gu/GU_Detail.h"
#include "gu/gen/GU_Font.h"
#include "gu_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream is(std::string(reinterpret_cast<const char *>(data), size));
    GU_Font font;
    if (font.load(is) != GU_FONT_VALID) {
        if (font.glyphCount() != 0 || font.program() != nullptr)
            std::abort();
        return 0;
    }
    if (font.programBufferSize() != size_t(font.programFill()) + 1)
        std::abort();
    std::string text;
    for (int c = 32; c < 127; c++)
        text += char(c);
    text += "\\n\\\\\\0\\1\\65535\\99999999\\";
    const float italic = float(size % 179) - 89;
    GU_Detail gdp;
    font.buildText(&gdp, text.c_str(), italic, 1, 1, 0, 0, 0, 0.1f, 0, int(size & 1),
                   int(size & 2));
    guFuzzCheckPoints(gdp);
    return 0;
}
