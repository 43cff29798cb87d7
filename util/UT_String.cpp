#include "util/UT_String.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_NumberString.h"

namespace {

// Longest text that the ASCII load and replaceSuffix produce.
const size_t theMaxText = 8191;

// Character classes of bytes. Bytes above 127 are passed as unsigned values:
// the classification functions are undefined for negative arguments other
// than EOF, and in the "C" locale those bytes are in no class either way.
inline bool
isSpaceChar(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

inline bool
isDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

char *
copyText(const char *s, size_t len)
{
    char *p = static_cast<char *>(std::malloc(len + 1));
    if (p) {
        if (len)
            std::memcpy(p, s, len);
        p[len] = '\0';
    }
    return p;
}

// Characters that make the ASCII form put a text in double quotes. A
// carriage return is among them so that a text holding one reads back
// whole: the reader of the unquoted form stops at any whitespace.
inline bool
needsQuotes(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
}

} // namespace

void
UTappendAsciiForm(std::string &out, const char *text)
{
    if (!text || !*text) {
        out += "\"\"";
        return;
    }
    bool quote = false;
    for (const char *p = text; *p; ++p) {
        if (needsQuotes(*p)) {
            quote = true;
            break;
        }
    }
    if (quote)
        out += '"';
    for (const char *p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    if (quote)
        out += '"';
}

// ---------------------------------------------------------------------------
// Construction and ownership

UT_String::UT_String(const char *s, int deepCopy, int len)
{
    if (len >= 0) {
        const size_t n = s ? strnlen(s, size_t(len)) : 0;
        notOwned = 0;
        text = copyText(s, n);
    } else if (!deepCopy) {
        notOwned = 1;
        text = const_cast<char *>(s);
    } else {
        notOwned = 0;
        text = s ? copyText(s, std::strlen(s)) : nullptr;
    }
}

UT_String::UT_String(const UT_String &src) : notOwned(1), text(src.text) {}

UT_String &
UT_String::operator=(const UT_String &src)
{
    if (this != &src)
        *this = src.text;
    return *this;
}

UT_String::~UT_String()
{
    if (!notOwned)
        std::free(text);
}

void
UT_String::clear()
{
    if (!notOwned)
        std::free(text);
    text = nullptr;
}

void
UT_String::makeOwned()
{
    if (!notOwned)
        return;
    const char *src = text ? text : "";
    char *copy = copyText(src, std::strlen(src));
    if (!copy)
        return;
    text = copy;
    notOwned = 0;
}

// ---------------------------------------------------------------------------
// Assignment

void
UT_String::assign(const char *s, int len)
{
    // Assigning the held pointer to itself changes nothing. A null pointer
    // is not covered: it counts as the empty text and gives an owned one.
    if (len < 0 && s && s == text)
        return;

    const char *src = s ? s : "";
    const size_t n = len < 0 ? std::strlen(src) : strnlen(src, size_t(len));

    if (!notOwned && text && std::strncmp(text, src, n) == 0 &&
        text[n] == '\0')
        return;

    // Copy before freeing: s may point into the old text.
    char *copy = copyText(src, n);
    if (!copy)
        return;
    if (!notOwned)
        std::free(text);
    text = copy;
    notOwned = 0;
}

UT_String &
UT_String::operator=(const char *s)
{
    if (s == text)
        return *this;
    clear();
    text = const_cast<char *>(s);
    notOwned = 1;
    return *this;
}

UT_String &
UT_String::operator+=(const char *s)
{
    makeOwned();
    if (!s)
        return *this;
    const size_t oldLen = text ? std::strlen(text) : 0;
    const size_t addLen = std::strlen(s);
    // s may point into the text itself, which realloc may move.
    const bool inside = text && s >= text && s <= text + oldLen;
    const size_t offset = inside ? size_t(s - text) : 0;
    char *grown = static_cast<char *>(std::realloc(text, oldLen + addLen + 1));
    if (!grown)
        return *this;
    if (inside)
        s = grown + offset;
    std::memmove(grown + oldLen, s, addLen);
    grown[oldLen + addLen] = '\0';
    text = grown;
    return *this;
}

int
UT_String::operator==(const char *s) const
{
    if (!text || !s)
        return text == s;
    return std::strcmp(text, s) == 0;
}

// ---------------------------------------------------------------------------
// Conversions and tests

int
UT_String::toInt() const
{
    return text ? UTleadingInt(text) : 0;
}

double
UT_String::toFloat() const
{
    return text ? std::atof(text) : 0.0;
}

int
UT_String::isInteger() const
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p == '+' || *p == '-')
        ++p;
    for (; *p; ++p)
        if (!isDigitChar(*p))
            return 0;
    return 1;
}

int
UT_String::isFloat() const
{
    if (!text || !*text)
        return 0;
    const char *p = text;
    while (*p == '+' || *p == '-')
        ++p;
    bool seenDot = false;
    bool seenExp = false;
    bool inSignRun = false; // right after the exponent letter
    for (; *p; ++p) {
        const char c = *p;
        if (isDigitChar(c)) {
            inSignRun = false;
        } else if (c == '.') {
            if (seenDot || seenExp)
                return 0;
            seenDot = true;
            inSignRun = false;
        } else if (c == 'e' || c == 'E') {
            if (seenExp)
                return 0;
            seenExp = true;
            inSignRun = true;
        } else if (c == '+' || c == '-') {
            if (!inSignRun)
                return 0;
        } else {
            return 0;
        }
    }
    return 1;
}

const char *
UT_String::findChar(const char *set) const
{
    if (!text || !set)
        return nullptr;
    return std::strpbrk(text, set);
}

const char *
UT_String::firstNonSpace() const
{
    if (!text)
        return nullptr;
    const char *p = text;
    while (*p && isSpaceChar(*p))
        ++p;
    return *p ? p : nullptr;
}

unsigned
UT_String::hash() const
{
    unsigned sum = 0;
    if (text)
        for (const char *p = text; *p; ++p)
            sum += unsigned(int(static_cast<signed char>(*p)));
    return sum;
}

unsigned
UT_String::hashWeighted() const
{
    unsigned sum = 0;
    if (text) {
        unsigned pos = 1;
        for (const char *p = text; *p; ++p, ++pos)
            sum += unsigned(int(static_cast<signed char>(*p))) * pos;
    }
    return sum;
}

int
UT_String::removeWhitespace()
{
    if (!text)
        return 0;
    makeOwned();
    if (notOwned)
        return 0; // the copy could not be made
    char *out = text;
    for (const char *p = text; *p; ++p)
        if (!isSpaceChar(*p))
            *out++ = *p;
    const bool removed = *out != '\0';
    *out = '\0';
    return removed ? 1 : 0;
}

int
UT_String::replaceSuffix(const UT_String &oldSuffix,
                         const UT_String &newSuffix)
{
    if (!text)
        return 0;
    const char *oldS = oldSuffix.text ? oldSuffix.text : "";
    const char *newS = newSuffix.text ? newSuffix.text : "";
    const size_t len = std::strlen(text);
    const size_t oldLen = std::strlen(oldS);
    if (oldLen > len || std::memcmp(text + len - oldLen, oldS, oldLen) != 0)
        return 0;

    size_t keep = len - oldLen;
    if (keep > theMaxText)
        keep = theMaxText;
    size_t add = std::strlen(newS);
    if (add > theMaxText - keep)
        add = theMaxText - keep;
    // Built before the old text is released: a suffix may refer to it.
    char *result = static_cast<char *>(std::malloc(keep + add + 1));
    if (!result)
        return 0;
    std::memcpy(result, text, keep);
    std::memcpy(result + keep, newS, add);
    result[keep + add] = '\0';
    clear();
    text = result;
    notOwned = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Numbered names

const char *
UT_String::trailingDigits() const
{
    if (!text || !*text)
        return nullptr;
    const char *p = text + std::strlen(text);
    while (p > text && isDigitChar(p[-1]))
        --p;
    return p;
}

UT_String *
UT_String::withoutTrailingDigits() const
{
    const char *end = trailingDigits();
    if (!end)
        return new UT_String("", 1);
    return new UT_String(text, 1, int(end - text));
}

int
UT_String::splitNumberedName(UT_String &prefix, UT_String &number,
                             UT_String &suffix) const
{
    if (!text || !*text)
        return 0;
    const char *slash = std::strrchr(text, '/');
    const char *partStart = slash ? slash + 1 : text;
    const char *last = nullptr;
    for (const char *p = text + std::strlen(text); p > partStart; --p) {
        if (isDigitChar(p[-1])) {
            last = p - 1;
            break;
        }
    }
    if (!last)
        return 0;
    const char *runStart = last;
    while (runStart > text && isDigitChar(runStart[-1]))
        --runStart;
    const char *runEnd = last + 1;

    // The outputs may be this very string: work from a private copy.
    UT_String whole(text, 1);
    const char *base = whole.text;
    if (!base)
        return 0;
    const size_t start = size_t(runStart - text);
    const size_t end = size_t(runEnd - text);
    size_t prefixLen = start;
    if (prefixLen > 0 && base[prefixLen - 1] == '.')
        --prefixLen;
    prefix.assign(base, int(prefixLen));
    number.assign(base + start, int(end - start));
    suffix.assign(base + end);
    return 1;
}

int
UTuintToString(char *buf, unsigned value)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; ++i)
        buf[i] = digits[n - 1 - i];
    buf[n] = '\0';
    return n;
}

int
UTintToString(char *buf, int value)
{
    if (value < 0) {
        buf[0] = '-';
        // Negating in unsigned arithmetic keeps the most negative int exact.
        return 1 + UTuintToString(buf + 1, 0u - unsigned(value));
    }
    return UTuintToString(buf, unsigned(value));
}

// ---------------------------------------------------------------------------
// Stored forms

int
UT_String::save(std::ostream &os, int binary) const
{
    const int severity = UTgetErrorSeverity();
    if (severity >= UT_SEVERITY_ERROR)
        return severity;

    if (binary) {
        const size_t len = text ? std::strlen(text) : 0;
        // The field holds the length modulo 65536 and exactly that many bytes
        // follow, so that field and bytes always agree.
        const unsigned short field = static_cast<unsigned short>(len & 0xffff);
        UTwrite(os, &field, 1);
        if (field)
            os.write(text, field);
    } else {
        std::string form;
        UTappendAsciiForm(form, text);
        os.write(form.data(), std::streamsize(form.size()));
    }
    return UTcheckOutStream(os, "String Save", 0);
}

namespace {

// The text form of a string: one word, or a text in double quotes, with
// \" and \\ standing for the quote and the backslash; at most theMaxText
// characters. Fills buf (theMaxText + 1 bytes) with n characters and says
// whether a quoted text was closed; the stream's state is left as the read
// leaves it. False when there was nothing to read.
bool
readTextForm(std::istream &is, char *buf, size_t &n, bool &closed)
{
    n = 0;
    closed = false;
    // The characters are taken straight from the stream's buffer: going
    // through the stream's get and peek would build a sentry for every
    // character of every word.
    std::streambuf *sb = is.rdbuf();
    if (!is.good() || !sb) {
        is.setstate(std::ios::failbit);
        return false;
    }
    int c = sb->sgetc();
    while (c != EOF && isSpaceChar(char(c)))
        c = sb->snextc();
    if (c == EOF) {
        is.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    sb->sbumpc();

    bool quoted = false;
    if (c == '\\') {
        const int next = sb->sgetc();
        if (next == '"' || next == '\\')
            buf[n++] = char(sb->sbumpc());
        else
            buf[n++] = char(c);
    } else if (c == '"') {
        quoted = true;
    } else {
        buf[n++] = char(c);
    }

    closed = !quoted;
    while (n < theMaxText) {
        const int ch = sb->sgetc();
        if (ch == EOF) {
            // Running into the end is what a failed get reports.
            is.setstate(std::ios::eofbit | std::ios::failbit);
            break;
        }
        if (!quoted && isSpaceChar(char(ch)))
            break;
        sb->sbumpc();
        if (quoted && ch == '"') {
            closed = true;
            break;
        }
        if (ch == '\\') {
            const int next = sb->sgetc();
            if (next == '"' || next == '\\') {
                buf[n++] = char(sb->sbumpc());
                continue;
            }
        }
        buf[n++] = char(ch);
    }
    // A quoted text cut at the length limit has not reached its closing
    // quote yet, which is not a damaged stream; one that ran into the end of
    // the stream is.
    if (quoted && !closed && n >= theMaxText)
        closed = true;
    return true;
}

const char *const theTextLoadLabel = "String Load (ASCII)";

} // namespace

int
UT_String::loadText(std::istream &is, std::string &out, int eofIsOk)
{
    out.clear();
    char buf[theMaxText + 1];
    size_t n = 0;
    bool closed = false;
    if (!readTextForm(is, buf, n, closed))
        return UTcheckInStream(is, theTextLoadLabel, eofIsOk, 0);
    // The text ends at its first NUL, as the text load() keeps does.
    out.assign(buf, strnlen(buf, n));
    return UTcheckInStream(is, theTextLoadLabel, closed ? eofIsOk : 0, 0);
}

int
UT_String::load(std::istream &is, int binary, int eofIsOk)
{
    clear();

    if (binary) {
        static const char *const label = "String Load (Binary)";
        unsigned short len = 0;
        UTread(is, &len, 1);
        if (!is) {
            // Nothing at all is a clean end of the stream; half a length
            // field is a damaged one.
            return UTcheckInStream(is, label, is.gcount() == 0 ? eofIsOk : 0,
                                   0);
        }
        char *buf = static_cast<char *>(std::malloc(size_t(len) + 1));
        if (!buf) {
            is.setstate(std::ios::failbit);
            return UTcheckInStream(is, label, 0, 0);
        }
        if (len)
            is.read(buf, len);
        if (len && (size_t(is.gcount()) != size_t(len) || !is)) {
            // The length promised more bytes than the stream held: the text
            // is damaged, whatever eofIsOk says.
            std::free(buf);
            is.setstate(std::ios::failbit);
            return UTcheckInStream(is, label, 0, 0);
        }
        buf[len] = '\0';
        text = buf;
        notOwned = 0;
        return UTcheckInStream(is, label, eofIsOk, 0);
    }

    char buf[theMaxText + 1];
    size_t n = 0;
    bool closed = false;
    if (!readTextForm(is, buf, n, closed))
        return UTcheckInStream(is, theTextLoadLabel, eofIsOk, 0);
    text = copyText(buf, n);
    notOwned = 0;
    return UTcheckInStream(is, theTextLoadLabel, closed ? eofIsOk : 0, 0);
}

std::ostream &
operator<<(std::ostream &os, const UT_String &s)
{
    s.save(os, 0);
    return os;
}

std::istream &
operator>>(std::istream &is, UT_String &s)
{
    s.load(is, 0, 0);
    return is;
}

// ---------------------------------------------------------------------------
// Printf-style stream format

std::ostream &
UT_String::setStreamFormat(std::ostream &os) const
{
    return UTsetStreamFormat(os, text);
}

std::ostream &
UTsetStreamFormat(std::ostream &os, const char *format)
{
    if (!format || !*format)
        return os;

    const char *pct = std::strchr(format, '%');
    const size_t extraLen = pct ? size_t(pct - format) : std::strlen(format);
    if (extraLen) {
        std::string extra(format, extraLen);
        std::string msg = "Warning: extra text \"";
        UTappendAsciiForm(msg, extra.c_str());
        msg += "\" before format string \"";
        msg += format;
        msg += "\" ignored.\n";
        UTerrorStream() << msg;
    }
    if (!pct)
        return os;

    const char *p = pct + 1;
    std::ios_base::fmtflags flags = std::ios_base::fmtflags();
    bool alternate = false;
    char fill = ' ';
    for (;; ++p) {
        if (*p == '#')
            alternate = true;
        else if (*p == ' ')
            ;
        else if (*p == '+')
            flags |= std::ios_base::showpos;
        else if (*p == '-')
            flags |= std::ios_base::left;
        else if (*p == '0') {
            flags |= std::ios_base::internal;
            fill = '0';
        } else
            break;
    }

    // Widths and precisions come from text files: keep them sane. A width
    // of a billion from a synth's format would ask a billion bytes of
    // padding for one value.
    const int maxField = 4096;
    int width = 0;
    for (; isDigitChar(*p); ++p)
        if (width < maxField)
            width = width * 10 + (*p - '0');
    if (width > maxField)
        width = maxField;
    int precision = 6;
    if (*p == '.') {
        ++p;
        precision = 0;
        for (; isDigitChar(*p); ++p)
            if (precision < maxField)
                precision = precision * 10 + (*p - '0');
        if (precision > maxField)
            precision = maxField;
    }

    switch (*p) {
    case 'd':
        flags |= std::ios_base::dec;
        break;
    case 'o':
        flags |= std::ios_base::oct;
        break;
    case 'x':
        flags |= std::ios_base::hex;
        break;
    case 'X':
        flags |= std::ios_base::hex | std::ios_base::uppercase;
        break;
    case 'e':
        flags |= std::ios_base::scientific;
        break;
    case 'E':
        flags |= std::ios_base::scientific | std::ios_base::uppercase;
        break;
    case 'f':
        flags |= std::ios_base::fixed;
        break;
    case 'g':
        break;
    case 'G':
        flags |= std::ios_base::uppercase;
        break;
    default:
        return os;
    }
    if (alternate) {
        if (*p == 'o' || *p == 'x' || *p == 'X')
            flags |= std::ios_base::showbase;
        else if (*p != 'd')
            flags |= std::ios_base::showpoint;
    }

    if (p[1]) {
        std::string msg = "Warning: extra text \"";
        msg += p + 1;
        msg += "\" after format string \"";
        msg += format;
        msg += "\" ignored.\n";
        UTerrorStream() << msg;
    }

    os.unsetf(std::ios_base::floatfield | std::ios_base::basefield |
              std::ios_base::adjustfield);
    os.setf(flags);
    os.width(width);
    os.precision(precision);
    os.fill(fill);
    return os;
}

int
UTsameString(const char *a, const char *b)
{
    return (a && b && strcmp(a, b) == 0) ? 1 : 0;
}

namespace {

int naturalDigit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

int
UTcompareNatural(const char *a, const char *b)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(a ? a : "");
    const unsigned char *t = reinterpret_cast<const unsigned char *>(b ? b : "");
    for (bool first = true;; first = false) {
        if (!first && naturalDigit(*s) && naturalDigit(*t)) {
            // Two digit runs: by value, however long, leading zeros apart.
            const unsigned char *es = s, *et = t;
            while (naturalDigit(*es))
                ++es;
            while (naturalDigit(*et))
                ++et;
            while (s + 1 < es && *s == '0')
                ++s;
            while (t + 1 < et && *t == '0')
                ++t;
            const size_t ls = size_t(es - s), lt = size_t(et - t);
            if (ls != lt)
                return ls < lt ? -1 : 1;
            const int c = memcmp(s, t, ls);
            if (c)
                return c < 0 ? -1 : 1;
            s = es;
            t = et;
            continue;
        }
        if (*s != *t) {
            if (*s == '.')
                return -1;
            if (*t == '.')
                return 1;
            return *s < *t ? -1 : 1;
        }
        if (!*s)
            return 0;
        ++s;
        ++t;
    }
}
