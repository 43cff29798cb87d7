// Readers of fuzz inputs: a cursor that takes values from the front (reads
// past the end give zero bytes), and a fixed block of knob bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>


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

// A FuzzBytes with typed reads and short texts, for targets that build
// projects from their input.
struct FuzzReader : FuzzBytes {
    uint8_t byte() { return take<uint8_t>(); }
    int32_t integer() { return take<int32_t>(); }
    float number() { return take<float>(); }
    // A text of up to maxLength bytes (a leading byte picks the length);
    // nul bytes become 'x'.
    std::string text(size_t maxLength)
    {
        size_t n = maxLength ? byte() % maxLength : 0;
        if (n > size)
            n = size;
        std::string s(reinterpret_cast<const char *>(data), n);
        data += n;
        size -= n;
        for (char &c : s)
            if (c == '\0')
                c = 'x';
        return s;
    }
};

// The object types the view targets make from their input.
constexpr const char *theFuzzObjectTypes[] = {
    "cam", "geo", "null", "bone", "light", "ambient", "blend", "handle"};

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

// A saved form behind one flag byte: the flags are the input's first byte,
// the stream the rest. The readers' notes on the error stream are dropped.
struct FuzzFlaggedStream {
    FuzzFlaggedStream(const uint8_t *data, size_t size);
    int flags = 0;
    std::istringstream in;
};

inline FuzzFlaggedStream::FuzzFlaggedStream(const uint8_t *data, size_t size)
    : flags(size ? data[0] : 0),
      in(size ? std::string(reinterpret_cast<const char *>(data) + 1, size - 1)
              : std::string())
{
    static const bool quiet = (std::cerr.rdbuf(nullptr), true);
    (void)quiet;
}
