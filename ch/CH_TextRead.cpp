#include "ch/CH_TextRead.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <istream>
#include <streambuf>

namespace {

// White space of the C locale's classification.
inline bool
isTextSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool
isTextDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Skips white space as the extractors' sentry does. The buffer's first
// character after it, or EOF with eofbit and failbit set.
int
skipTextSpace(std::istream &is)
{
    std::streambuf *sb = is.rdbuf();
    if (!is.good() || !sb)
    {
        is.setstate(std::ios_base::failbit);
        return EOF;
    }
    int c = sb->sgetc();
    while (c != EOF && isTextSpace(c))
        c = sb->snextc();
    if (c == EOF)
        is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return c;
}

} // namespace

bool
CHreadWord(std::istream &is, std::string &word)
{
    int c = skipTextSpace(is);
    if (c == EOF)
        return false;
    word.clear();
    std::streambuf *sb = is.rdbuf();
    // Characters gather in a small block that joins the word when full, so
    // a word costs one append rather than one per character.
    char block[64];
    size_t n = 0;
    do
    {
        block[n++] = (char)c;
        if (n == sizeof(block))
        {
            word.append(block, n);
            n = 0;
        }
        c = sb->snextc();
    } while (c != EOF && !isTextSpace(c));
    word.append(block, n);
    if (c == EOF)
        is.setstate(std::ios_base::eofbit);
    return true;
}

namespace {

// Whether the number of the text (no sign; digits, an optional point and
// an optional exponent, known not to be zero) is at least 1: for a number
// that fits no float that tells too large from too small.
bool
atLeastOne(const char *first, const char *last)
{
    long long position = 0; // power of ten of the first non-zero digit
    bool found = false, point = false;
    long long fraction = 0;
    const char *p = first;
    for (; p != last && *p != 'e'; ++p)
    {
        if (*p == '.')
        {
            point = true;
            continue;
        }
        if (point)
            ++fraction;
        if (!found && *p != '0')
        {
            found = true;
            position = point ? -fraction : 0;
        }
        else if (found && !point)
            ++position;
    }
    long long exponent = 0;
    if (p != last)
    {
        ++p;
        bool minus = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+'))
            ++p;
        for (; p != last; ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        if (minus)
            exponent = -exponent;
    }
    return position + exponent >= 0;
}

} // namespace

bool
CHreadFloat(std::istream &is, float &value)
{
    int c = skipTextSpace(is);
    if (c == EOF)
        return false;
    std::streambuf *sb = is.rdbuf();
    // The characters of the number: a sign, digits with at most one point,
    // then an 'e' (after some digit) with an optional sign and digits. The
    // first character that does not fit is left in the stream.
    std::string text;
    if (c == '+' || c == '-')
    {
        text.push_back((char)c);
        c = sb->snextc();
    }
    bool mantissa = false, point = false, exponent = false;
    while (c != EOF)
    {
        if (isTextDigit(c))
        {
            text.push_back((char)c);
            mantissa = true;
        }
        else if (c == '.' && !point && !exponent)
        {
            text.push_back('.');
            point = true;
        }
        else if ((c == 'e' || c == 'E') && !exponent && mantissa)
        {
            text.push_back('e');
            exponent = true;
            c = sb->snextc();
            if (c != '+' && c != '-')
                continue;
            text.push_back((char)c);
        }
        else
            break;
        c = sb->snextc();
    }
    std::ios_base::iostate state =
        c == EOF ? std::ios_base::eofbit : std::ios_base::goodbit;
    // from_chars takes no '+' and converts the magnitude; the sign is put
    // back after (rounding to nearest is symmetric).
    const char *first = text.data(), *last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = *first == '-';
        ++first;
    }
    float v = 0.0f;
    std::from_chars_result r =
        std::from_chars(first, last, v, std::chars_format::general);
    if (r.ptr != last || first == last ||
        (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
    {
        // Nothing, or not all, of what was taken is a number.
        value = 0.0f;
        state |= std::ios_base::failbit;
    }
    else if (r.ec == std::errc::result_out_of_range)
    {
        // Too large: the largest float, and a failure. Too small: zero.
        if (atLeastOne(first, last))
        {
            value = negative ? -FLT_MAX : FLT_MAX;
            state |= std::ios_base::failbit;
        }
        else
            value = negative ? -0.0f : 0.0f;
    }
    else
        value = negative ? -v : v;
    if (state != std::ios_base::goodbit)
        is.setstate(state);
    return !is.fail();
}
