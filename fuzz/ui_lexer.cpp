// Reads bytes as a dialog description, in its text or '~' binary form,
// token by token until the end or an error.
#include "ui/UI_Lexer.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UI_Lexer lexer(reinterpret_cast<const char *>(data), size);
    // Every token consumes input, so the count is bounded by the size.
    for (size_t i = 0; i <= size + 1; i++)
        if (lexer.next().code == UI_TOKEN_END)
            break;
    return 0;
}
