// A cursor over a fuzz input: values are taken from the front, and reads
// past the end give zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzBytes {
    const uint8_t *data;
    size_t size;
    template <typename T> T take()
    {
        T v{};
        size_t n = size < sizeof(T) ? size : sizeof(T);
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};
