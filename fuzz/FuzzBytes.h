// Readers of fuzz inputs: a cursor that takes values from the front (reads
// past the end give zero bytes), and a fixed block of knob bytes.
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

// Sixteen knob bytes from the front of a fuzz input (zero past its end),
// read as four floats or as sixteen small signed integers.
struct FuzzKnobs {
    uint8_t b[16] = {};
    // Copies the knobs from the input's front; the number of bytes taken.
    size_t fill(const uint8_t *data, size_t size)
    {
        size_t head = size < sizeof(b) ? size : sizeof(b);
        std::memcpy(b, data, head);
        return head;
    }
    float f(int i) const
    {
        float v;
        std::memcpy(&v, b + 4 * (i & 3), 4);
        return v;
    }
    int i(int k) const { return int(int8_t(b[k & 15])); }
};
