// Both forms of the bitmap font file.
#include "render/RE_OGLFont.h"

#include <stddef.h>
#include <stdint.h>
#include <string>

// Tries the same bytes as the binary form, then as the text form whatever the first read returned;
// glyphs from an accepted read must fit the bitmap.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RE_FontData font;
    if (REreadBinaryFont(data, size, font))
        for (const RE_Glyph &g : font.glyphs)
        {
            // Every row of every glyph lies inside the bitmap.
            size_t end = size_t(g.offset) + size_t((g.width + 15) / 16) * g.height;
            // Rows round up to whole 16-pixel units: a 17 by 10 glyph at offset 5 ends at 5 + 2 *
            // 10 = 25, which a bitmap of 25 still passes.
            if (end > font.bitmap.size())
                __builtin_trap();
        }
    std::string err;
    if (REreadTextFont(reinterpret_cast<const char *>(data), size, "fuzz",
                       font, err))
        for (const RE_Glyph &g : font.glyphs)
        {
            size_t end = size_t(g.offset) + size_t((g.width + 15) / 16) * g.height;
            if (end > font.bitmap.size())
                __builtin_trap();
        }
    return 0;
}
