// The value formatter on arbitrary formats and values: the first bytes
// give the values' types and values, the rest is the format. Widths,
// missing arguments and formats ending inside a conversion must stay
// bounded and safe.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qel/QEL_Library.h"
#include "qel/QEL_Types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const int n = data[0] % 8;
    size_t at = 1;
    static const int types[] = {QEL_TYPE_INT,     QEL_TYPE_FLOAT,   QEL_TYPE_VECTOR,
                                QEL_TYPE_VECTOR4, QEL_TYPE_MATRIX3, QEL_TYPE_MATRIX,
                                QEL_TYPE_STRING,  QEL_TYPE_UNDEF};
    std::vector<std::vector<float>> values((size_t)n, std::vector<float>(16));
    std::vector<int> typeOf((size_t)n);
    std::vector<const void *> ptrs((size_t)n);
    static const char *const texts[] = {"", "x", "abc"};
    for (int k = 0; k < n; k++) {
        const uint8_t b = at < size ? data[at++] : 0;
        typeOf[k] = types[b % 8];
        for (float &f : values[k]) {
            const uint8_t v = at < size ? data[at++] : 0;
            f = ((float)v - 128.0f) * (v & 1 ? 1e6f : 0.25f);
        }
        if (typeOf[k] == QEL_TYPE_INT) {
            const int32_t i = (int32_t)(uint32_t)(int64_t)((double)values[k][0] * 1000.0);
            std::memcpy(values[k].data(), &i, sizeof(i));
        }
        ptrs[k] = typeOf[k] == QEL_TYPE_STRING ? static_cast<const void *>(texts[b % 3])
                                               : static_cast<const void *>(values[k].data());
    }
    const std::string format(reinterpret_cast<const char *>(data + at), size - at);
    const std::string out = QELformatText(format.c_str(), n, ptrs.data(), typeOf.data());
    // The text stays within the formatter's bound of 1 MiB, and each
    // conversion adds at most one tuple of 16 numbers of at most 500
    // columns, or a string padded to its width.
    if (out.size() > ((size_t)1 << 20))
        __builtin_trap();
    return 0;
}
