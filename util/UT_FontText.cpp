#include "util/UT_FontText.h"

size_t UTutf8SequenceAt(const char *text, size_t size, size_t i)
{
    if (!text || i >= size)
        return 0;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t n;
    unsigned char lo = 0x80, hi = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        n = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        n = 3;
        if (lead == 0xe0)
            lo = 0xa0; // shorter forms are overlong
        else if (lead == 0xed)
            hi = 0x9f; // surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        n = 4;
        if (lead == 0xf0)
            lo = 0x90;
        else if (lead == 0xf4)
            hi = 0x8f; // past U+10FFFF
    }
    else
        return 0;
    if (n > size - i)
        return 0;
    for (size_t k = 1; k < n; k++)
    {
        const unsigned char u = static_cast<unsigned char>(text[i + k]);
        if (u < (k == 1 ? lo : 0x80) || u > (k == 1 ? hi : 0xbf))
            return 0;
    }
    return n;
}

UT_FontChar UTfontCharAt(const char *text, size_t size, size_t i)
{
    if (!text || i >= size)
        return {0, 0};
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t n = UTutf8SequenceAt(text, size, i);
    if (n == 0)
        return {lead, 1};
    // Two bytes led by c2 or c3 hold U+0080 to U+00FF.
    if (n == 2 && lead <= 0xc3)
    {
        const unsigned char cont = static_cast<unsigned char>(text[i + 1]);
        return {static_cast<unsigned char>(((lead & 0x03) << 6) |
                                           (cont & 0x3f)),
                2};
    }
    return {UT_FONT_REPLACEMENT, n};
}

size_t UTfontCharStart(const char *text, size_t size, size_t i)
{
    if (!text || i >= size)
        return size;
    // A well-formed sequence starts at a lead byte, which no other
    // sequence holds, so the one that covers byte i (if any) starts at
    // most three bytes before it.
    for (size_t back = 1; back <= 3 && back <= i; back++)
    {
        const size_t n = UTutf8SequenceAt(text, size, i - back);
        if (n > back)
            return i - back;
    }
    return i;
}

size_t UTfontCharNext(const char *text, size_t size, size_t i)
{
    const size_t start = UTfontCharStart(text, size, i);
    if (start >= size)
        return size;
    return start + UTfontCharAt(text, size, start).bytes;
}

size_t UTfontCharPrev(const char *text, size_t size, size_t i)
{
    if (i == 0)
        return 0;
    if (i > size)
        i = size;
    const size_t here = UTfontCharStart(text, size, i);
    if (here < i)
        return here;
    return i ? UTfontCharStart(text, size, i - 1) : 0;
}

size_t UTfontCharCount(const char *text, size_t size, size_t from, size_t to)
{
    if (to > size)
        to = size;
    size_t count = 0;
    for (size_t i = UTfontCharStart(text, size, from); i < to;
         i += UTfontCharAt(text, size, i).bytes)
        count++;
    return count;
}
