// Texts drawn with fonts of 256 glyphs (the Latin-1 codes). The system
// hands texts over as UTF-8, while older texts hold one Latin-1 byte a
// letter: a well-formed UTF-8 sequence of a code point below 256 stands for
// that one glyph, a well-formed sequence of a higher code point for the
// replacement glyph, and every other byte for its own Latin-1 glyph. Every
// place that draws, measures, cuts or moves a caret through such a text
// steps by these characters, so that a caret never lands inside a sequence
// and a cut never splits one. The bytes themselves are never changed.
#pragma once

#include <stddef.h>
#include <string>

// The glyph drawn for a code point past the fonts' 256.
constexpr unsigned char UT_FONT_REPLACEMENT = '?';

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[i] (shortest form, no surrogate, at most U+10FFFF), or 0
// (also for a plain ASCII byte and for i at or past size).
size_t UTutf8SequenceAt(const char *text, size_t size, size_t i);

// One drawn character of a text: its glyph and how many bytes it takes.
struct UT_FontChar
{
    unsigned char glyph;
    size_t bytes;
};

// The character that starts at byte i (i < size).
UT_FontChar UTfontCharAt(const char *text, size_t size, size_t i);
// The start of the character that holds byte i (i itself when it starts
// one; size when i is at or past size).
size_t UTfontCharStart(const char *text, size_t size, size_t i);
// The start of the character after the one at or holding byte i (size at
// most), and of the one before byte i (0 at least).
size_t UTfontCharNext(const char *text, size_t size, size_t i);
size_t UTfontCharPrev(const char *text, size_t size, size_t i);
// How many characters the bytes from..to take (to clamped to size).
size_t UTfontCharCount(const char *text, size_t size, size_t from = 0,
                       size_t to = size_t(-1));

inline UT_FontChar UTfontCharAt(const std::string &s, size_t i)
{
    return UTfontCharAt(s.data(), s.size(), i);
}
inline size_t UTfontCharStart(const std::string &s, size_t i)
{
    return UTfontCharStart(s.data(), s.size(), i);
}
inline size_t UTfontCharNext(const std::string &s, size_t i)
{
    return UTfontCharNext(s.data(), s.size(), i);
}
inline size_t UTfontCharPrev(const std::string &s, size_t i)
{
    return UTfontCharPrev(s.data(), s.size(), i);
}
