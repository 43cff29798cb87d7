// Binary transfer of numbers: big-endian streams, and words held in byte
// blocks in either order.
//
// Every binary file stores its numbers most significant byte first. These
// routines are the one place where values are converted between host order
// and file order, on C++ streams and on stdio files. Elements of 2, 4 or 8
// bytes have all their bytes reversed on the way in and on the way out;
// 1-byte elements pass unchanged. Floats and doubles travel as their IEEE 754
// bit patterns.
//
// Each operation makes exactly one read or write call on the stream. A
// scratch buffer of the calling thread holds the converted bytes; it is
// kept between calls up to a small size (a larger one is freed after its
// transfer), and each thread has its own, so two threads may convert at
// once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>

// The conversion routines. width is 1, 2, 4 or 8; any other width transfers
// nothing. A count of zero or less transfers nothing and leaves the stream
// untouched. When the scratch buffer cannot be allocated nothing is
// transferred: the stream is put in the fail state, and the stdio forms
// return 0.
std::istream &UTreadBigEndian(std::istream &is, void *data, int count,
                              int width);
std::ostream &UTwriteBigEndian(std::ostream &os, const void *data, int count,
                               int width);
// These return the element count that fread / fwrite report.
int UTfreadBigEndian(FILE *fp, void *data, int count, int width);
int UTfwriteBigEndian(FILE *fp, const void *data, int count, int width);

// Typed operations. The stream forms return the stream, whose state tells
// the caller whether the transfer succeeded; the stdio forms return the
// number of elements transferred.
#define UT_ENDIAN_TYPED_IO(T)                                                \
    inline std::istream &UTread(std::istream &is, T *data, int count)        \
    {                                                                        \
        return UTreadBigEndian(is, data, count, int(sizeof(T)));             \
    }                                                                        \
    inline std::ostream &UTwrite(std::ostream &os, const T *data, int count) \
    {                                                                        \
        return UTwriteBigEndian(os, data, count, int(sizeof(T)));            \
    }                                                                        \
    inline int UTfread(FILE *fp, T *data, int count)                         \
    {                                                                        \
        return UTfreadBigEndian(fp, data, count, int(sizeof(T)));            \
    }                                                                        \
    inline int UTfwrite(FILE *fp, const T *data, int count)                  \
    {                                                                        \
        return UTfwriteBigEndian(fp, data, count, int(sizeof(T)));           \
    }

UT_ENDIAN_TYPED_IO(char)
UT_ENDIAN_TYPED_IO(unsigned char)
UT_ENDIAN_TYPED_IO(short)
UT_ENDIAN_TYPED_IO(unsigned short)
UT_ENDIAN_TYPED_IO(int)
UT_ENDIAN_TYPED_IO(unsigned int)
UT_ENDIAN_TYPED_IO(float)
UT_ENDIAN_TYPED_IO(double)

#undef UT_ENDIAN_TYPED_IO

// 32-bit words held in a block of bytes in file order (a header read
// whole, a record built before it is written).
inline uint32_t UTgetBigEndian32(const void *bytes)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
           (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint16_t UTgetBigEndian16(const void *bytes)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    return uint16_t((unsigned(p[0]) << 8) | unsigned(p[1]));
}

inline void UTputBigEndian32(void *bytes, uint32_t value)
{
    unsigned char *p = static_cast<unsigned char *>(bytes);
    p[0] = (unsigned char)(value >> 24);
    p[1] = (unsigned char)(value >> 16);
    p[2] = (unsigned char)(value >> 8);
    p[3] = (unsigned char)value;
}

// Words held least significant byte first, for the formats that store them
// so (bitmaps, wave audio, the native image format).
inline uint16_t UTgetLittleEndian16(const void *bytes)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    return uint16_t(unsigned(p[0]) | (unsigned(p[1]) << 8));
}

inline uint32_t UTgetLittleEndian32(const void *bytes)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
}

inline void UTputLittleEndian16(void *bytes, uint16_t value)
{
    unsigned char *p = static_cast<unsigned char *>(bytes);
    p[0] = (unsigned char)value;
    p[1] = (unsigned char)(value >> 8);
}

inline void UTputLittleEndian32(void *bytes, uint32_t value)
{
    unsigned char *p = static_cast<unsigned char *>(bytes);
    p[0] = (unsigned char)value;
    p[1] = (unsigned char)(value >> 8);
    p[2] = (unsigned char)(value >> 16);
    p[3] = (unsigned char)(value >> 24);
}

static_assert(sizeof(short) == 2 && sizeof(int) == 4 && sizeof(float) == 4 &&
                  sizeof(double) == 8,
              "file widths of the typed big-endian operations");
