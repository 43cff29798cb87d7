#include "ch/CH_TextRead.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>

#include "util/UT_StreamScan.h"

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
    int c = UTscanStreamRun(
        sb, [](int ch) { return isTextSpace(ch); },
        [](const char *, const char *, bool) {});
    if (c == EOF)
        is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return c;
}

// The runs of the next word, handed to take in order. False (and failbit)
// when the stream has no further word; eofbit when the word ends the text.
template <class Take>
bool
readWordRuns(std::istream &is, Take &&take)
{
    if (skipTextSpace(is) == EOF)
        return false;
    int c = UTscanStreamRun(
        is.rdbuf(), [](int ch) { return !isTextSpace(ch); },
        [&take](const char *first, const char *last, bool) {
            take(first, size_t(last - first));
        });
    if (c == EOF)
        is.setstate(std::ios_base::eofbit);
    return true;
}

} // namespace

bool
CHreadWord(std::istream &is, std::string &word)
{
    bool fresh = true;
    return readWordRuns(is, [&](const char *first, size_t n) {
        if (fresh)
            word.assign(first, n);
        else
            word.append(first, n);
        fresh = false;
    });
}

bool
CH_TextWord::operator==(const char *text) const
{
    const size_t n = std::strlen(text);
    return n == mySize && std::memcmp(c_str(), text, n) == 0;
}

bool
CHreadWord(std::istream &is, CH_TextWord &word)
{
    bool fresh = true;
    if (!readWordRuns(is, [&](const char *first, size_t n) {
            if (fresh)
            {
                word.mySize = 0;
                word.myLong.clear();
                fresh = false;
            }
            if (word.myLong.empty() &&
                word.mySize + n < sizeof(word.myShort))
                std::memcpy(word.myShort + word.mySize, first, n);
            else
            {
                if (word.myLong.empty())
                    word.myLong.assign(word.myShort, word.mySize);
                word.myLong.append(first, n);
            }
            word.mySize += n;
        }))
        return false;
    if (word.myLong.empty())
        word.myShort[word.mySize] = '\0';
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
    for (; p != last && *p != 'e' && *p != 'E'; ++p)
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

// Short plain decimals, the bulk of a saved channel ("0.01", "12.5",
// "3"): at most 7 digits, an optional point and no exponent. Their digits
// make an integer below 2^24 and their scale a power of ten of at most
// 10^7, both exact floats, so one correctly rounded division gives the
// float nearest the decimal, which is what from_chars gives. False for
// anything else.
bool
shortDecimal(const char *first, const char *last, float &value)
{
    static const float powers[] = {1e0f, 1e1f, 1e2f, 1e3f,
                                   1e4f, 1e5f, 1e6f, 1e7f};
    if (last - first > 8)
        return false;
    uint32_t digits = 0;
    int count = 0, fraction = -1;
    for (const char *p = first; p != last; ++p)
    {
        if (isTextDigit(*p))
        {
            digits = digits * 10 + uint32_t(*p - '0');
            ++count;
            if (fraction >= 0)
                ++fraction;
        }
        else if (*p == '.' && fraction < 0)
            fraction = 0;
        else
            return false;
    }
    if (count == 0 || count > 7)
        return false;
    value = fraction > 0 ? float(digits) / powers[fraction] : float(digits);
    return true;
}

} // namespace

bool
CHreadFloat(std::istream &is, float &value)
{
    int c = skipTextSpace(is);
    if (c == EOF)
        return false;
    // The characters of the number: a sign, digits with at most one point,
    // then an 'e' (after some digit) with an optional sign and digits. The
    // first character that does not fit is left in the stream. A number
    // that lies in one run of the buffer's memory is converted where it
    // lies; one split by a refill is gathered in text first.
    bool sign = true, mantissa = false, point = false, exponent = false,
         afterE = false;
    auto fits = [&](int ch) {
        const bool first = sign, justE = afterE;
        sign = afterE = false;
        if (isTextDigit(ch))
        {
            mantissa = true;
            return true;
        }
        if ((first || justE) && (ch == '+' || ch == '-'))
            return true;
        if (ch == '.' && !point && !exponent)
        {
            point = true;
            return true;
        }
        if ((ch == 'e' || ch == 'E') && !exponent && mantissa)
        {
            exponent = afterE = true;
            return true;
        }
        return false;
    };
    std::string text;
    const char *first = nullptr, *last = nullptr;
    c = UTscanStreamRun(is.rdbuf(), fits,
                        [&](const char *from, const char *to, bool final) {
                            if (final && text.empty())
                            {
                                first = from;
                                last = to;
                            }
                            else
                                text.append(from, size_t(to - from));
                        });
    if (!text.empty() || !first)
    {
        first = text.data();
        last = first + text.size();
    }
    std::ios_base::iostate state =
        c == EOF ? std::ios_base::eofbit : std::ios_base::goodbit;
    // from_chars takes no '+' and converts the magnitude; the sign is put
    // back after (rounding to nearest is symmetric).
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = *first == '-';
        ++first;
    }
    float v = 0.0f;
    if (shortDecimal(first, last, v))
    {
        value = negative ? -v : v;
        if (state != std::ios_base::goodbit)
            is.setstate(state);
        return !is.fail();
    }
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
