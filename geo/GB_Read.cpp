/*
 * Parses text tokens, quoted strings, lines and big-endian binary values straight from a stream's
 * buffer, bypassing the stream's own formatted extraction. Numbers are gathered into a local
 * character block and converted whole, while words and strings grow in the caller's string or
 * fixed block up to a length limit. The binary readers are built on one byte reader, which has a
 * direct path for memory buffers. Since the buffer is used directly, the stream's state changes
 * only where the code sets it, and a stream that has already failed is refused before its buffer
 * is touched.
 */
#include "geo/GB_Read.h"
#include "util/UT_Endian.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

inline void failStream(std::istream &is, bool atEnd)
{
    is.setstate(atEnd ? (std::ios::failbit | std::ios::eofbit) : std::ios::failbit);
}

// Collects the characters of a number token into buf (at most cap - 1).
// Returns the length, or -1 when the token is too long.
int numberToken(std::istream &is, char *buf, int cap, bool allowFloat)
{
    // Characters are peeked and then stepped over, so the one that ends the token stays unread for
    // the next reader: "1-2" gives "1" and leaves "-2".
    std::streambuf *sb = is.rdbuf();
    int c = sb->sgetc();
    while (c != EOF && GBisSpace(c))
        c = sb->snextc();
    int n = 0;
    while (c != EOF) {
        bool ok = (c >= '0' && c <= '9') || c == '-' || c == '+' ||
                  (allowFloat && (c == '.' || c == 'e' || c == 'E'));
        if (!ok)
            break;
        // A sign belongs to the number only at its start or right after an
        // exponent letter.
        if ((c == '-' || c == '+') && n > 0 && buf[n - 1] != 'e' && buf[n - 1] != 'E')
            break;
        // One place is kept for the closing null, which strtod relies on in GBreadFloat.
        if (n >= cap - 1)
            return -1;
        buf[n++] = char(c);
        c = sb->snextc();
    }
    buf[n] = 0;
    // -2 means the input ended before any character of a number, which callers report as end of
    // file; 0 means the next character cannot begin one, a plain failure.
    if (c == EOF && n == 0)
        return -2;
    return n;
}

} // namespace

int64_t
GBbytesLeft(std::istream &is)
{
    std::streambuf *b = is.rdbuf();
    // The exact dynamic type is compared, so the static_cast holds; a class derived from GB_MemBuf
    // takes the fallback below.
    if (b && typeid(*b) == typeid(GB_MemBuf))
        return static_cast<GB_MemBuf *>(b)->left();
    // The length is unknown here, so a huge count is answered, with headroom left for a caller
    // that adds to it.
    return std::numeric_limits<int64_t>::max() / 4;
}

// Tells whether n records of at least minBytes each can still be in the stream, so a count can be
// checked before memory is sized by it. Dividing rather than multiplying keeps a huge n from
// overflowing: with 100 bytes left and 12 per record, 8 passes and 9 does not.
int
GBcanHold(std::istream &is, int64_t n, int64_t minBytes)
{
    if (n < 0)
        return 0;
    if (minBytes <= 0 || n == 0)
        return 1;
    return n <= GBbytesLeft(is) / minBytes;
}

// Answers the first character that is not a space without consuming it. Reaching the end leaves
// the stream's state alone, so the caller decides whether that is an error.
int
GBskipSpace(std::istream &is)
{
    if (!is)
        return EOF;
    std::streambuf *sb = is.rdbuf();
    int c = sb->sgetc();
    while (c != EOF && GBisSpace(c))
        c = sb->snextc();
    return c;
}

int
GBpeek(std::istream &is)
{
    if (!is)
        return EOF;
    return is.rdbuf()->sgetc();
}

int
GBget(std::istream &is)
{
    if (!is)
        return EOF;
    int c = is.rdbuf()->sbumpc();
    if (c == EOF)
        failStream(is, true);
    return c;
}

namespace {

// The characters of a text read into a caller's block of fixed size (the
// caller's length limit keeps them inside it), as a string takes them.
struct TextBlock {
    char *p;
    size_t n;
    void clear() { n = 0; }
    size_t size() const { return n; }
    // Nothing is checked here: readWord and readText compare size() with their limit before each
    // call.
    void push_back(char c) { p[n++] = c; }
};

template <typename Text>
bool
readWord(std::istream &is, Text &word, size_t maxLen)
{
    word.clear();
    int c = GBskipSpace(is);
    if (c == EOF) {
        failStream(is, true);
        return false;
    }
    std::streambuf *sb = is.rdbuf();
    while (c != EOF && !GBisSpace(c)) {
        // A word of exactly maxLen characters passes; one more fails the stream, with that
        // character still unread.
        if (word.size() >= maxLen) {
            failStream(is, false);
            return false;
        }
        word.push_back(char(c));
        c = sb->snextc();
    }
    return true;
}

// The text form of a stored string (see GBreadString).
template <typename Text>
bool
readText(std::istream &is, Text &s, size_t maxLen)
{
    s.clear();
    int c = GBskipSpace(is);
    if (c == EOF) {
        failStream(is, true);
        return false;
    }
    // Text without an opening quote is a single word, ended by a space or the end of input.
    if (c != '"')
        return readWord(is, s, maxLen);
    std::streambuf *sb = is.rdbuf();
    sb->sbumpc();
    for (;;) {
        c = sb->sbumpc();
        if (c == EOF) {
            failStream(is, true);
            return false;
        }
        if (c == '"')
            return true;
        // A backslash escapes only a quote or another backslash. Before anything else it is kept
        // as an ordinary character, so \n in the file yields two characters.
        if (c == '\\') {
            int d = sb->sgetc();
            if (d == '"' || d == '\\')
                c = sb->sbumpc();
        }
        // The limit counts characters after escapes are resolved, so \" counts as one.
        if (s.size() >= maxLen) {
            failStream(is, false);
            return false;
        }
        s.push_back(char(c));
    }
}

} // namespace

bool
GBreadWord(std::istream &is, std::string &word, size_t maxLen)
{
    return readWord(is, word, maxLen);
}

namespace {

// A whole number of type T (an unsigned type refuses a sign).
template <typename T>
bool
readInteger(std::istream &is, T &value)
{
    if (!is)
        return false;
    char buf[64];
    int n = numberToken(is, buf, sizeof(buf), false);
    if (n <= 0) {
        failStream(is, n == -2);
        return false;
    }
    // from_chars does not accept a leading plus, so it is stepped over.
    const char *p = buf;
    if (*p == '+')
        p++;
    T v = 0;
    auto r = std::from_chars(p, buf + n, v);
    // Catches a lone sign, a minus for an unsigned type and a value out of range, leaving the
    // caller's value untouched. A text "1.5" does not fail here: the token ends at the point,
    // giving 1 with ".5" unread.
    if (r.ec != std::errc() || r.ptr != buf + n) {
        failStream(is, false);
        return false;
    }
    value = v;
    return true;
}

} // namespace

bool
GBreadInt(std::istream &is, int &value)
{
    return readInteger(is, value);
}

bool
GBreadUInt(std::istream &is, unsigned &value)
{
    return readInteger(is, value);
}

bool
GBreadFloat(std::istream &is, float &value)
{
    if (!is)
        return false;
    char buf[128];
    int n = numberToken(is, buf, sizeof(buf), true);
    if (n <= 0) {
        failStream(is, n == -2);
        return false;
    }
    const char *p = buf;
    if (*p == '+')
        p++;
    float v = 0;
    auto r = std::from_chars(p, buf + n, v);
    // The whole token must be one number: "1.2.3" and "1e" stop the conversion early and fail. Out
    // of range is let through, as it covers both too large and too small.
    if (r.ptr != buf + n || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
        failStream(is, false);
        return false;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Too small a number reads as zero; too large a one fails.
        double d = std::strtod(buf, nullptr);
        // A value outside float's range is either enormous or tiny, so comparing with 1 tells them
        // apart: 1e50 fails, 1e-50 goes on and becomes 0.
        if (d > 1.0 || d < -1.0) {
            failStream(is, false);
            return false;
        }
        v = float(d);
    }
    value = v;
    return true;
}

void
GBskipLine(std::istream &is, size_t maxLen)
{
    if (!is)
        return;
    std::streambuf *sb = is.rdbuf();
    for (size_t i = 0; i < maxLen; i++) {
        int c = sb->sbumpc();
        if (c == EOF) {
            // Only eofbit is set, so a last line without a newline does not count as a failure.
            // Running into maxLen changes no state and leaves the rest of the line unread.
            is.setstate(std::ios::eofbit);
            return;
        }
        if (c == '\n')
            return;
    }
}

bool
GBreadLine(std::istream &is, std::string &line, size_t maxLen)
{
    line.clear();
    if (!is)
        return false;
    std::streambuf *sb = is.rdbuf();
    for (;;) {
        int c = sb->sbumpc();
        if (c == EOF) {
            // End of input fails only when nothing was gathered; otherwise the unterminated last
            // line is delivered, and the next call fails. An empty line ended by a newline
            // succeeds.
            if (line.empty()) {
                failStream(is, true);
                return false;
            }
            is.setstate(std::ios::eofbit);
            return true;
        }
        if (c == '\n')
            return true;
        if (line.size() >= maxLen) {
            failStream(is, false);
            return false;
        }
        line.push_back(char(c));
    }
}

bool
GBreadBytes(std::istream &is, void *out, size_t n)
{
    if (!is)
        return false;
    if (GB_MemBuf *mb = GBmemBufOf(is)) {
        const unsigned char *p = GBtake(is, *mb, n);
        if (!p)
            return false;
        std::memcpy(out, p, n);
        return true;
    }
    std::streamsize got = is.rdbuf()->sgetn(static_cast<char *>(out), std::streamsize(n));
    // A short read fails as end of file, though out may already hold the bytes that did arrive.
    if (got != std::streamsize(n)) {
        failStream(is, true);
        return false;
    }
    return true;
}

bool
GBreadU8(std::istream &is, uint8_t &v)
{
    int c = GBget(is);
    if (c == EOF)
        return false;
    v = uint8_t(c);
    return true;
}

bool
GBreadU16(std::istream &is, uint16_t &v)
{
    unsigned char b[2];
    if (!GBreadBytes(is, b, 2))
        return false;
    // High byte first: the bytes 1 and 2 give 258.
    v = uint16_t((b[0] << 8) | b[1]);
    return true;
}

bool
GBreadI16(std::istream &is, int16_t &v)
{
    uint16_t u;
    if (!GBreadU16(is, u))
        return false;
    // The same 16 bits taken as two's complement: 0xFFFE becomes -2.
    v = int16_t(u);
    return true;
}

bool
GBreadU32(std::istream &is, uint32_t &v)
{
    unsigned char b[4];
    if (!GBreadBytes(is, b, 4))
        return false;
    v = UTgetBigEndian32(b);
    return true;
}

bool
GBreadI32(std::istream &is, int32_t &v)
{
    uint32_t u;
    if (!GBreadU32(is, u))
        return false;
    v = int32_t(u);
    return true;
}

bool
GBreadF32(std::istream &is, float &v)
{
    uint32_t u;
    if (!GBreadU32(is, u))
        return false;
    v = GBfloatFromBits(u);
    return true;
}

namespace {

// n big-endian 32-bit words read in blocks of 16, each turned into a value
// by convert.
template <class T, class Convert>
bool
readWords32(std::istream &is, T *v, int n, Convert convert)
{
    // Nothing is read for an empty count; the answer is then just whether the stream is still
    // good.
    if (n <= 0)
        return bool(is);
    unsigned char buf[64];
    while (n > 0) {
        // 40 words are read as 16, 16 and 8. When a later block fails, the values of the earlier
        // ones have already been written to v.
        int k = n < 16 ? n : 16;
        if (!GBreadBytes(is, buf, size_t(k) * 4))
            return false;
        for (int i = 0; i < k; i++)
            *v++ = convert(UTgetBigEndian32(buf + 4 * i));
        n -= k;
    }
    return true;
}

} // namespace

bool
GBreadF32s(std::istream &is, float *v, int n)
{
    return readWords32(is, v, n, [](uint32_t u) { return GBfloatFromBits(u); });
}

bool
GBreadI32s(std::istream &is, int32_t *v, int n)
{
    return readWords32(is, v, n, [](uint32_t u) { return int32_t(u); });
}

bool
GBreadString(std::istream &is, std::string &s, int binary, size_t maxLen)
{
    s.clear();
    if (!is)
        return false;
    if (binary) {
        // The length is unsigned: every text of up to 65535 bytes has its
        // binary form (the bytes must be there, so the file pays for them).
        uint16_t len;
        if (!GBreadU16(is, len))
            return false;
        // maxLen limits only the text form; here the 16-bit length itself caps the allocation at
        // 65535 bytes.
        s.resize(size_t(len));
        return len == 0 || GBreadBytes(is, &s[0], size_t(len));
    }
    return readText(is, s, maxLen);
}

bool
GBreadText(std::istream &is, char *out, size_t size)
{
    if (!size)
        return false;
    out[0] = 0;
    if (!is)
        return false;
    TextBlock t{out, 0};
    // One byte of the block is held back for the terminator, so a size of 8 takes at most 7
    // characters and a longer text fails rather than being cut.
    if (!readText(is, t, size - 1))
        return false;
    out[t.n] = 0;
    return true;
}
