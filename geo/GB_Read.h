// Reading helpers of the geometry file readers: words, decimal numbers and
// lines of the text form, big-endian numbers of the binary forms, and the
// stored string forms. They read straight from the stream's buffer and put
// the stream into the failed state when they cannot read what they were
// asked for, so that readers can test the stream once at the end of a
// record. Nothing is ever allocated from a count read from the stream.
#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <typeinfo>

// An input buffer over bytes held in memory. The geometry reader reads a
// whole file into one of these so that every count it meets can be checked
// against the bytes that are left.
class GB_MemBuf final : public std::streambuf {
public:
    GB_MemBuf(const char *data, size_t size)
    {
        char *p = const_cast<char *>(data);
        setg(p, p, p + size);
    }
    int64_t left() const { return int64_t(egptr() - gptr()); }
    int64_t consumed() const { return int64_t(gptr() - eback()); }
    // The bytes not yet read, for readers that decode records straight
    // from memory, and taking n of them (n at most left()).
    const unsigned char *next() const { return reinterpret_cast<const unsigned char *>(gptr()); }
    void skip(size_t n) { setg(eback(), gptr() + n, egptr()); }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in))
            return pos_type(off_type(-1));
        off_type base = dir == std::ios_base::beg   ? 0
                        : dir == std::ios_base::cur ? off_type(gptr() - eback())
                                                    : off_type(egptr() - eback());
        off_type to = base + off;
        if (to < 0 || to > off_type(egptr() - eback()))
            return pos_type(off_type(-1));
        setg(eback(), eback() + to, egptr());
        return pos_type(to);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// The stream's buffer when it is a GB_MemBuf and the stream has not failed,
// otherwise null.
inline GB_MemBuf *GBmemBufOf(std::istream &is)
{
    std::streambuf *b = is.rdbuf();
    return b && !is.fail() && typeid(*b) == typeid(GB_MemBuf) ? static_cast<GB_MemBuf *>(b)
                                                               : nullptr;
}
// Takes n bytes of a GB_MemBuf, or fails the stream (at its end) and
// answers null when fewer are left.
inline const unsigned char *GBtake(std::istream &is, GB_MemBuf &mb, size_t n)
{
    if (mb.left() < int64_t(n)) {
        // As a short read does: what is there is taken.
        mb.skip(size_t(mb.left()));
        is.setstate(std::ios::failbit | std::ios::eofbit);
        return nullptr;
    }
    const unsigned char *p = mb.next();
    mb.skip(n);
    return p;
}

// Bytes left in the stream when it reads from a GB_MemBuf; otherwise a
// large number (the stream cannot tell), so that only the fixed limits of
// the readers apply.
int64_t GBbytesLeft(std::istream &is);
// 1 when n items of at least minBytes bytes each can still be in the stream
// (n not negative).
int GBcanHold(std::istream &is, int64_t n, int64_t minBytes);

// -- Text form ---------------------------------------------------------

inline int GBisSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space; returns the next character (not taken) or EOF.
int GBskipSpace(std::istream &is);
// The next character without taking it, or EOF.
int GBpeek(std::istream &is);
// Takes one character; EOF (and the failed state) at the end.
int GBget(std::istream &is);
// One whitespace-delimited word of at most maxLen characters; a longer word
// fails (cut short, its tail would be read as the next word, and no saved
// file holds such a word).
bool GBreadWord(std::istream &is, std::string &word, size_t maxLen);
// Decimal numbers as the stream operators read them: white space skipped,
// then the longest run of characters that can belong to the number.
bool GBreadInt(std::istream &is, int &value);
bool GBreadUInt(std::istream &is, unsigned &value);
bool GBreadFloat(std::istream &is, float &value);
// Skips the rest of the line, newline included, looking at no more than
// maxLen characters (a longer line is left in the stream past that point).
void GBskipLine(std::istream &is, size_t maxLen);
// Reads the rest of the line (newline taken, not stored), at most maxLen
// characters; a longer line fails.
bool GBreadLine(std::istream &is, std::string &line, size_t maxLen);

// -- Binary form -------------------------------------------------------

bool GBreadBytes(std::istream &is, void *out, size_t n);
bool GBreadU8(std::istream &is, uint8_t &v);
bool GBreadI16(std::istream &is, int16_t &v);
bool GBreadU16(std::istream &is, uint16_t &v);
bool GBreadI32(std::istream &is, int32_t &v);
bool GBreadU32(std::istream &is, uint32_t &v);
bool GBreadF32(std::istream &is, float &v);
// n big-endian floats or 32-bit integers.
bool GBreadF32s(std::istream &is, float *v, int n);
bool GBreadI32s(std::istream &is, int32_t *v, int n);

inline float GBfloatFromBits(uint32_t bits)
{
    float f;
    static_assert(sizeof(f) == 4, "32-bit floats");
    __builtin_memcpy(&f, &bits, 4);
    return f;
}
inline uint32_t GBbitsFromFloat(float f)
{
    uint32_t bits;
    __builtin_memcpy(&bits, &f, 4);
    return bits;
}

// -- Strings -----------------------------------------------------------

// The stored string form. Binary: an unsigned 16-bit length and that many
// bytes. Text: one whitespace-delimited word, or a double-quoted text in
// which a backslash before a double quote or a backslash is dropped, of at
// most maxLen characters.
bool GBreadString(std::istream &is, std::string &s, int binary, size_t maxLen = 8191);
// The text form into a block of size bytes: at most size - 1 characters
// and a closing zero (an empty text for a failure).
bool GBreadText(std::istream &is, char *out, size_t size);
