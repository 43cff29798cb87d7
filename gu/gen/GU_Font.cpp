/*
 * Reads a Type 1 outline font from a stream and builds text from it as polygons and Bezier curves
 * in a GU_Detail. GU_Font::load has GU_FontStream turn the file into one buffer; parse then walks
 * its tokens in file order, and the readers it calls decrypt the subroutine and glyph programs
 * into the shared myProgram array, addressed by offset and length. buildText first weighs the text
 * by running its glyphs without a detail, then runs them again to make points. In both passes
 * drawGlyph interprets a program and feeds a GU_FontPath, whose flush turns a contour of two or
 * more segments into one primitive. A glyph program that fails while text is drawn leaves myStatus
 * invalid, and buildText then refuses the font.
 */
#include "gu/gen/GU_Font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <new>
#include <string>
#include <unordered_map>

#include "geo/GB_Detail.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_NumberString.h"

namespace {

enum { GU_ERR_FONT_INVALID = 30 };

// Keys and constants of the format's two encryptions.
constexpr uint16_t EEXEC_KEY = 55665;
constexpr uint16_t CHARSTRING_KEY = 4330;
constexpr uint16_t CRYPT_C1 = 52845;
constexpr uint16_t CRYPT_C2 = 22719;

// Decrypts one byte and advances the running key r. The next key depends on the cipher byte, so
// bytes must be fed in order with none left out, even those whose plain value is thrown away. With
// r at 4330, cipher byte 0 gives 4330 >> 8 = 16. The product is taken in 32 unsigned bits because
// it can reach 65790 * 52845 = 3476672550, which a signed int cannot hold.
inline unsigned char fontDecrypt(unsigned char cipher, uint16_t *r)
{
    const unsigned char plain = static_cast<unsigned char>(cipher ^ (*r >> 8));
    *r = static_cast<uint16_t>((uint32_t(cipher) + *r) * uint32_t(CRYPT_C1) + CRYPT_C2);
    return plain;
}

inline bool fontIsSpace(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Glyph arithmetic wraps as 32-bit integers do in hardware.
inline int32_t fontWrapAdd(int32_t a, int32_t b)
{
    // Unsigned addition wraps by definition, whereas signed overflow is undefined behaviour.
    // INT32_MAX plus 1 gives INT32_MIN here.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline float fontTrunc(float v) { return std::trunc(v); }

// A glyph-unit float back to a 32-bit integer, saturating: a hostile
// program can move the current point beyond the integer range.
inline int32_t fontToInt(float v)
{
    // Written as a negated comparison so that NaN, which fails any ordering test, lands here as
    // well and becomes 0. Both limits are tested before the cast because converting a float
    // outside the int32_t range is undefined.
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    // The limit is 2 to the power 31, which a float holds exactly. INT32_MAX itself would round up
    // to it, so the test has to be >= and not >.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(v);
}

// The names of the format's standard encoding, empty for unnamed codes.
const char *const theFontStandardEncoding[256] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "space", "exclam", "quotedbl",
    "numbersign", "dollar", "percent", "ampersand", "quoteright", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one",
    "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H",
    "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y",
    "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar",
    "braceright", "asciitilde", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",
    "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright",
    "fi", "fl", "", "endash", "dagger", "daggerdbl", "periodcentered", "", "paragraph",
    "bullet", "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright",
    "ellipsis", "perthousand", "", "questiondown", "", "grave", "acute", "circumflex",
    "tilde", "macron", "breve", "dotaccent", "dieresis", "", "ring", "cedilla", "",
    "hungarumlaut", "ogonek", "caron", "emdash", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "AE", "", "ordfeminine", "", "", "", "", "Lslash", "Oslash",
    "OE", "ordmasculine", "", "", "", "", "", "ae", "", "", "", "dotlessi", "", "",
    "lslash", "oslash", "oe", "germandbls", "", "", "", "",
};

bool fontIsToken(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

// Decimal integer token; false when it is not one or is out of range.
bool fontParseInt(const char *token, int *value)
{
    if (!*token)
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older ERANGE would otherwise reject
    // a good number.
    errno = 0;
    const long v = std::strtol(token, &end, 10);
    // A leftover character rejects the token as a whole: "12" parses, "12a" and "a" do not. The
    // INT_MIN and INT_MAX tests matter where long is wider than int.
    if (end == token || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// GU_FontStream

bool GU_FontStream::joinPfbSegments()
{
    // Binary segments: 0x80, a type (1 text, 2 binary, 3 end of file) and
    // a little-endian 32-bit length, each checked against what is left.
    std::vector<unsigned char> joined;
    // The joined data is shorter than the buffer, since the segment headers are dropped, so one
    // reservation is enough.
    joined.reserve(myBuffer.size());
    size_t at = 0;
    while (at < myBuffer.size()) {
        if (myBuffer[at] != 0x80 || at + 2 > myBuffer.size())
            return false;
        const int type = myBuffer[at + 1];
        if (type == 3)
            break;
        if ((type != 1 && type != 2) || at + 6 > myBuffer.size())
            return false;
        // The length is assembled from single bytes, so the result does not depend on the byte
        // order of the machine. Bytes 2C 01 00 00 give 300.
        const uint32_t len = uint32_t(myBuffer[at + 2]) | uint32_t(myBuffer[at + 3]) << 8 |
                             uint32_t(myBuffer[at + 4]) << 16 | uint32_t(myBuffer[at + 5]) << 24;
        at += 6;
        // Compared by subtraction: at is already known not to pass the size, so this cannot wrap,
        // as at + len could where size_t has 32 bits.
        if (len > myBuffer.size() - at)
            return false;
        // Remembers where the first binary segment begins in the joined data, which decipherEexec
        // later uses to find the cipher bytes. After a text segment of 1000 bytes it is 1000;
        // later binary segments leave it alone.
        if (type == 2 && myBinaryStart < 0)
            myBinaryStart = int(joined.size());
        joined.insert(joined.end(), myBuffer.begin() + long(at), myBuffer.begin() + long(at + len));
        at += len;
    }
    myBuffer.swap(joined);
    return true;
}

// Loads the whole stream into myBuffer and chooses how decipherEexec will read it. False means a
// stream that cannot be sized or read, a file over maxBytes or a malformed segment; *noMemory
// tells a failed buffer allocation from these. maxBytes has to fit in an int, because positions
// are kept as int.
bool GU_FontStream::open(std::istream &is, size_t maxBytes, bool *noMemory)
{
    *noMemory = false;
    myBuffer.clear();
    myBinaryStart = -1;
    is.seekg(0, std::ios::end);
    const std::streamoff size = is.tellg();
    is.seekg(0, std::ios::beg);
    if (size < 0 || !is || size_t(size) > maxBytes)
        return false;
    try {
        myBuffer.resize(size_t(size));
    } catch (const std::bad_alloc &) {
        *noMemory = true;
        return false;
    }
    if (size > 0 && !is.read(reinterpret_cast<char *>(myBuffer.data()), size))
        return false;
    // Segments are joined before the "%!" test below, so a segmented file is judged by its first
    // text bytes and not by its 0x80 marker.
    if (!myBuffer.empty() && myBuffer[0] == 0x80 && !joinPfbSegments())
        return false;
    // A file that does not begin with "%!" is taken to carry its enciphered part in
    // length-prefixed segments, which nextCipherByte then unpacks through readSegmentHeader.
    myBinary = !(myBuffer.size() >= 2 && myBuffer[0] == '%' && myBuffer[1] == '!');
    myPos = 0;
    myEnd = int(myBuffer.size());
    myHex = false;
    mySegmentLeft = 0;
    return true;
}

int GU_FontStream::getByte(char *c)
{
    if (myPos >= myEnd)
        return 0;
    *c = static_cast<char>(myBuffer[size_t(myPos++)]);
    return 1;
}

// Copies the next token into a buffer that must hold 100 bytes and returns its length, or 0 when
// the data ends before the token does. A token ends at white space, after a closing bracket, or
// before '(', '/', '[' or '{', so "/FullName(Foo)" gives "/FullName" and then "(Foo)". A longer
// token is cut at 99 characters and its rest comes back as the next token.
int GU_FontStream::nextToken(char *token)
{
    while (myPos < myEnd && fontIsSpace(myBuffer[size_t(myPos)]))
        myPos++;
    if (myPos >= myEnd)
        return 0;
    int n = 0;
    int c = myBuffer[size_t(myPos++)];
    token[n++] = char(c);
    // A parenthesised string is one token, with its spaces and its nested parentheses. It is read
    // up to the matching ')' even when the copy is full, so that the following token starts in the
    // right place.
    if (c == '(') {
        int depth = 1;
        while (depth > 0) {
            if (myPos >= myEnd)
                return 0;
            c = myBuffer[size_t(myPos++)];
            if (c == '(')
                depth++;
            else if (c == ')')
                depth--;
            if (n < 99)
                token[n++] = char(c);
        }
        token[n] = 0;
        return n;
    }
    while (n < 99) {
        if (myPos >= myEnd)
            return 0;
        c = myBuffer[size_t(myPos)];
        // Exactly one white-space character is consumed after a token. The program readers rely on
        // this: after "RD" the position is on the first binary byte, and skipping more would
        // swallow cipher bytes that happen to look like blanks.
        if (fontIsSpace(c)) {
            myPos++;
            break;
        }
        // The opening character is left unread so that it starts the next token. For
        // "/FontMatrix[0.001" this keeps the '[' for readFontMatrix to find.
        if (c == '(' || c == '/' || c == '[' || c == '{')
            break;
        myPos++;
        token[n++] = char(c);
        if (c == ')' || c == ']' || c == '}')
            break;
    }
    token[n] = 0;
    return n;
}

// Returns 1 when the next token is a whole decimal number. The token is consumed even when it is
// not one, so a caller cannot try to read it again as something else.
int GU_FontStream::readInt(int *value)
{
    char token[100];
    if (!nextToken(token))
        return 0;
    return fontParseInt(token, value) ? 1 : 0;
}

// Decides between hexadecimal and raw cipher bytes by looking at three characters after any white
// space. The skipped white space stays skipped, so deciphering starts at the first byte that is
// not blank.
void GU_FontStream::detectHex()
{
    while (myPos < myEnd && fontIsSpace(myBuffer[size_t(myPos)]))
        myPos++;
    myHex = myEnd - myPos >= 3 && UThexDigitValue(myBuffer[size_t(myPos)]) >= 0 &&
            UThexDigitValue(myBuffer[size_t(myPos) + 1]) >= 0 &&
            UThexDigitValue(myBuffer[size_t(myPos) + 2]) >= 0;
}

// Starts the next segment of a file read in binary mode. A stored length of 10 gives 8 data bytes,
// because the length counts the two bytes that follow it in the header. Lengths 0 and 1 count as
// empty, which keeps the unsigned subtraction from wrapping.
bool GU_FontStream::readSegmentHeader()
{
    // Six bytes: the segment length plus 2, big-endian, then two more.
    if (myEnd - myPos < 6)
        return false;
    const unsigned char *h = &myBuffer[size_t(myPos)];
    const uint32_t len = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 |
                         uint32_t(h[3]);
    myPos += 6;
    // A length beyond the bytes left is cut to them.
    const uint32_t count = len < 2 ? 0 : len - 2;
    mySegmentLeft = count > uint32_t(myEnd - myPos) ? myEnd - myPos : int(count);
    return true;
}

// Delivers the next enciphered byte, hiding whether it was stored as two hexadecimal digits,
// inside length-prefixed segments or as a plain byte. False ends the deciphering.
bool GU_FontStream::nextCipherByte(unsigned char *out)
{
    if (myHex) {
        int digits[2];
        for (int &d : digits) {
            d = -1;
            // Characters that are not digits, such as line ends, are skipped even between the two
            // halves of one byte. A lone digit at the end of the data gives no byte.
            while (myPos < myEnd && (d = UThexDigitValue(myBuffer[size_t(myPos)])) < 0)
                myPos++;
            if (myPos >= myEnd)
                return false;
            myPos++;
        }
        *out = static_cast<unsigned char>(digits[0] << 4 | digits[1]);
        return true;
    }
    if (myBinary) {
        // A loop and not a single test, because an empty segment may be followed by another
        // header. Reaching the end with nothing left in the segment stops it.
        while (mySegmentLeft <= 0)
            if (!readSegmentHeader() || (mySegmentLeft <= 0 && myPos >= myEnd))
                return false;
        mySegmentLeft--;
    }
    if (myPos >= myEnd)
        return false;
    *out = myBuffer[size_t(myPos++)];
    return true;
}

// Tells whether nothing but white space lies between the read position and the first binary
// segment. Without segments myBinaryStart is -1, which is below any position, so the first test
// answers false.
bool GU_FontStream::binarySegmentFollows() const
{
    if (myBinaryStart < myPos || myBinaryStart >= myEnd)
        return false;
    for (int i = myPos; i < myBinaryStart; i++)
        if (!fontIsSpace(myBuffer[size_t(i)]))
            return false;
    return true;
}

// Replaces the rest of the buffer by its deciphered text, in place, and moves myEnd back to the
// end of that text. parse goes on calling nextToken afterwards as if the text had never been
// enciphered. The first four plain bytes are dropped, but they still pass through fontDecrypt to
// advance the key.
void GU_FontStream::decipherEexec()
{
    if (myBinary) {
        myHex = false;
        mySegmentLeft = 0;
    } else if (binarySegmentFollows()) {
        // The enciphered part of a segmented file is its binary segment:
        // its first bytes are cipher bytes even when they look like white
        // space or hexadecimal digits.
        myPos = myBinaryStart;
        myHex = false;
    } else {
        detectHex();
    }
    const int start = myPos;
    int write = start;
    uint16_t r = EEXEC_KEY;
    int dropped = 0;
    unsigned char cipher;
    while (nextCipherByte(&cipher)) {
        const unsigned char plain = fontDecrypt(cipher, &r);
        if (dropped < 4) {
            dropped++;
            continue;
        }
        // Never passes the read position: every plain byte used at least
        // one enciphered byte, and four were dropped.
        myBuffer[size_t(write++)] = plain;
    }
    myEnd = write;
    // Reading resumes at the first plain byte kept, which was written over the first cipher
    // position.
    myPos = start;
}

// ---------------------------------------------------------------------------
// GU_Font: reading

GU_Font::GU_Font()
{
    reset();
}

GU_Font::~GU_Font() {}

// Returns the font to its empty state, which is GU_FONT_INVALID until a load succeeds. myLenIV
// goes back to 4, the value used when a font names none.
int GU_Font::reset()
{
    myFlex = false;
    myFlexX = myFlexY = 0;
    myStatus = GU_FONT_INVALID;
    myLenIV = 4;
    myFontMatrixCount = 0;
    myFullName.clear();
    myHasFullName = false;
    myFontMatrix.identity();
    mySubrs.clear();
    myHasSubrs = false;
    myGlyphs.clear();
    myHasGlyphs = false;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<unsigned char>().swap(myProgram);
    myProgramFill = 0;
    // -1 marks a code without a glyph. walkText turns it into glyph 0, while an accented glyph
    // that refers to such a code fails.
    for (int &e : myEncoding)
        e = -1;
    myGlyphNames.clear();
    return 0;
}

// Raises the error that matches myStatus and stays silent for a valid font, so load can call it
// without testing first.
void GU_Font::reportError() const
{
    if (myStatus == GU_FONT_NO_MEMORY)
        UTaddSystemError();
    else if (myStatus == GU_FONT_INVALID)
        UTaddError("GU", GU_ERR_FONT_INVALID);
}

// Replaces the font by the one in the stream and returns the new status. The parts read so far are
// kept only on success; any failure resets the font before its status is stored, because reset
// itself writes GU_FONT_INVALID.
int GU_Font::load(std::istream &is, UT_Interrupt *interrupt)
{
    reset();
    int status = GU_FONT_VALID;
    {
        GU_FontStream s;
        bool noMemory = false;
        if (!s.open(is, MAX_FILE_BYTES, &noMemory)) {
            status = noMemory ? GU_FONT_NO_MEMORY : GU_FONT_INVALID;
        } else {
            try {
                // Decryption never lengthens the data, so reserving the size of the file spares
                // readProgram from reallocating while it appends byte by byte.
                myProgram.reserve(s.myBuffer.size() + 1);
                status = parse(s, interrupt);
            } catch (const std::bad_alloc &) {
                status = GU_FONT_NO_MEMORY;
            }
            // A glyph dictionary that ended before its first entry leaves
            // no glyph program: text would have no glyph 0 to fall back on.
            if (status == GU_FONT_VALID && (myProgramFill == 0 || myGlyphs.empty()))
                status = GU_FONT_INVALID;
        }
    }
    if (status == GU_FONT_VALID) {
        // Cuts away what a skipped duplicate program may have left behind the fill mark, plus one
        // spare byte, before the unused capacity is released.
        myProgram.resize(size_t(myProgramFill) + 1);
        myProgram.shrink_to_fit();
        myStatus = GU_FONT_VALID;
    } else {
        reset();
        myStatus = status == GU_FONT_NO_MEMORY ? GU_FONT_NO_MEMORY : GU_FONT_INVALID;
    }
    reportError();
    return myStatus;
}

// Dispatches on the tokens in file order, so a key affects what comes after it: "/lenIV" has to
// precede the programs it applies to, "/Encoding" has to precede "/CharStrings", and "eexec"
// switches the stream to deciphered text under this same loop. Unknown tokens are passed over.
int GU_Font::parse(GU_FontStream &s, UT_Interrupt *interrupt)
{
    myFontMatrix.identity();
    myLenIV = 4;
    myFontMatrixCount = 0;
    mySubrs.clear();
    myGlyphs.clear();
    myProgramFill = 0;
    myProgram.clear();
    int status = GU_FONT_VALID;
    // A refused start returns GU_FONT_VALID with nothing read. load still ends with an invalid
    // font, since it finds no glyph program.
    if (interrupt && !interrupt->opStart("Constructing Font")) {
        interrupt->opEnd();
        return status;
    }
    char token[100];
    unsigned char tick = 0;
    while (status == GU_FONT_VALID && s.nextToken(token)) {
        // tick is an unsigned char and wraps to 0 after 256 steps, so the user is polled once in
        // 256 tokens.
        if (++tick == 0 && interrupt && interrupt->opInterrupt())
            break;
        if (!myHasFullName && fontIsToken(token, "/FullName")) {
            if (!s.nextToken(token)) {
                status = GU_FONT_INVALID;
                break;
            }
            // nextToken returns the name with its parentheses, as in "(Foo Bold)", and they are
            // stripped here. The closing one is missing when a very long name was cut.
            std::string name(token);
            if (!name.empty() && name.front() == '(')
                name.erase(0, 1);
            if (!name.empty() && name.back() == ')')
                name.pop_back();
            myFullName = name;
            myHasFullName = true;
        } else if (fontIsToken(token, "/lenIV")) {
            int v = 0;
            if (!s.nextToken(token)) {
                status = GU_FONT_INVALID;
                break;
            }
            // Any integer: a negative lenIV drops no byte, one beyond the
            // programs' lengths makes them format errors when they are read.
            if (!fontParseInt(token, &v))
                status = GU_FONT_INVALID;
            else
                myLenIV = v;
        } else if (fontIsToken(token, "/FontMatrix")) {
            status = readFontMatrix(s);
        } else if (fontIsToken(token, "/Encoding")) {
            status = readEncoding(s, interrupt);
        } else if (fontIsToken(token, "eexec")) {
            s.decipherEexec();
        } else if (fontIsToken(token, "/Subrs")) {
            status = readSubrs(s, interrupt);
        } else if (fontIsToken(token, "/CharStrings")) {
            status = readCharStrings(s, interrupt);
        }
    }
    if (interrupt)
        interrupt->opEnd();
    return status;
}

// Reads six numbers between brackets into the two rows of the plane transform and the translation
// row. The first matrix in the file is the one kept; a later one is read past.
int GU_Font::readFontMatrix(GU_FontStream &s)
{
    char c = 0;
    // Goes byte by byte because nextToken would glue the bracket to the first number, giving
    // "[0.001".
    do {
        if (!s.getByte(&c))
            return GU_FONT_INVALID;
    } while (c != '[');
    float values[6];
    char token[100];
    for (float &v : values) {
        if (!s.nextToken(token))
            return GU_FONT_INVALID;
        const size_t len = std::strlen(token);
        // The last number usually carries the closing bracket, as in "0]", which is cut off before
        // conversion.
        if (len && token[len - 1] == ']')
            token[len - 1] = 0;
        v = std::strtof(token, nullptr);
        // An infinite or NaN entry becomes 0, so that it cannot spread into the positions
        // placePoint computes.
        if (!std::isfinite(v))
            v = 0;
    }
    if (myFontMatrixCount == 0) {
        myFontMatrix.identity();
        myFontMatrix(0, 0) = values[0];
        myFontMatrix(0, 1) = values[1];
        myFontMatrix(1, 0) = values[2];
        myFontMatrix(1, 1) = values[3];
        myFontMatrix(3, 0) = values[4];
        myFontMatrix(3, 1) = values[5];
    }
    myFontMatrixCount++;
    return GU_FONT_VALID;
}

// Records which character code a glyph name stands for. The leading '/' is dropped so that names
// from the file and from the built-in table share one form, the same one readCharStrings looks up.
// A name entered twice keeps its later code.
void GU_Font::enterName(const char *name, int code)
{
    if (*name == '/')
        name++;
    myGlyphNames[name] = code;
}

// Fills myGlyphNames from either the built-in standard table or an explicit array of "dup code
// /name put" entries. No glyph is known yet: readCharStrings later joins the names to glyph
// indices.
int GU_Font::readEncoding(GU_FontStream &s, UT_Interrupt *interrupt)
{
    char token[100];
    if (!s.nextToken(token))
        return GU_FONT_INVALID;
    if (fontIsToken(token, "StandardEncoding")) {
        if (!s.nextToken(token) || !fontIsToken(token, "def"))
            return GU_FONT_INVALID;
        for (int code = 0; code < 256; code++)
            if (*theFontStandardEncoding[code])
                enterName(theFontStandardEncoding[code], code);
        return GU_FONT_VALID;
    }
    int count = 0;
    // Only a count of 0 is refused; a negative one names no code.
    if (!fontParseInt(token, &count) || count == 0)
        return GU_FONT_INVALID;
    if (!s.nextToken(token) || !fontIsToken(token, "array"))
        return GU_FONT_INVALID;
    if (interrupt && interrupt->opInterrupt())
        return GU_FONT_INVALID;
    bool found = false;
    // Passes over the words that initialise the array before its first entry. In "0 1 255 {1 index
    // exch /.notdef put} for dup" the tenth token is the "dup" sought, well within the limit of
    // 15.
    for (int i = 0; i < 15 && !found; i++) {
        if (!s.nextToken(token))
            return GU_FONT_INVALID;
        found = fontIsToken(token, "dup");
    }
    if (!found)
        return GU_FONT_INVALID;
    unsigned char tick = 0;
    for (int i = 0; i < count; i++) {
        if (++tick == 0 && interrupt && interrupt->opInterrupt())
            return GU_FONT_INVALID;
        int code = 0;
        char name[100];
        // The code becomes an index into the 256 entries of myEncoding, so the range check here is
        // what keeps the write in readCharStrings inside the array.
        if (!s.readInt(&code) || code < 0 || code > 255 || !s.nextToken(name) ||
            !s.nextToken(token) || !fontIsToken(token, "put"))
            return GU_FONT_INVALID;
        enterName(name, code);
        // The count is an upper limit, since an array of 256 may name far fewer codes. The first
        // token that is not "dup" ends the list without an error.
        if (i + 1 < count && (!s.nextToken(token) || !fontIsToken(token, "dup")))
            break;
    }
    return GU_FONT_VALID;
}

// Decrypts one program and appends it to myProgram, dropping its first myLenIV bytes. With a
// length of 10 and a lenIV of 4, six bytes are stored. A null out means the program is only to be
// passed over.
int GU_Font::readProgram(GU_FontStream &s, int length, UT_Interrupt *interrupt,
                         GU_FontProgram *out)
{
    // The byte length was checked against the bytes left by the caller.
    if (length < 0 || length > s.left())
        return GU_FONT_INVALID;
    uint16_t r = CHARSTRING_KEY;
    const int start = myProgramFill;
    unsigned char tick = 0;
    for (int i = 0; i < length; i++) {
        if (++tick == 0 && interrupt && interrupt->opInterrupt())
            return GU_FONT_INVALID;
        // The dropped bytes are decrypted as well, because the key for the later ones depends on
        // them.
        const unsigned char plain = fontDecrypt(s.myBuffer[size_t(s.myPos++)], &r);
        if (i >= myLenIV) {
            // Bytes beyond the fill mark can remain from a program that was passed over. They are
            // overwritten before the array grows again.
            if (size_t(myProgramFill) >= myProgram.size())
                myProgram.push_back(plain);
            else
                myProgram[size_t(myProgramFill)] = plain;
            myProgramFill++;
        }
    }
    if (out) {
        out->offset = start;
        out->length = myProgramFill - start;
    } else {
        // Taking the fill mark back discards the bytes while the stream has still moved past the
        // program.
        myProgramFill = start;
    }
    return GU_FONT_VALID;
}

namespace {

// Skips up to 15 tokens until one is "dup".
bool fontFindDup(GU_FontStream &s)
{
    char token[100];
    for (int i = 0; i < 15; i++) {
        if (!s.nextToken(token))
            return false;
        if (fontIsToken(token, "dup"))
            return true;
    }
    return false;
}

// The "RD" or "-|" word, whose single separator character starts the bytes.
bool fontReadBinaryMark(GU_FontStream &s)
{
    char token[100];
    return s.nextToken(token) && (fontIsToken(token, "RD") || fontIsToken(token, "-|"));
}

} // namespace

// Reads the array of subroutines. Entries may come in any order, each stored at its own index, and
// a repeated index keeps the later program.
int GU_Font::readSubrs(GU_FontStream &s, UT_Interrupt *interrupt)
{
    int count = 0;
    if (!s.readInt(&count) || count < 0)
        return GU_FONT_INVALID;
    // An empty array does not set myHasSubrs, so a later array with entries is still taken.
    if (count == 0)
        return GU_FONT_VALID;
    // Every entry takes at least a few bytes: a count beyond the bytes
    // left cannot be honest.
    if (count > s.left())
        return GU_FONT_INVALID;
    // A second array is read in full to keep the stream in step, but its programs are thrown away.
    const bool store = !myHasSubrs;
    if (store) {
        mySubrs.assign(size_t(count), GU_FontProgram());
        myHasSubrs = true;
    }
    char token[100];
    if (!s.nextToken(token) || !fontIsToken(token, "array"))
        return GU_FONT_INVALID;
    for (int i = 0; i < count; i++) {
        if (interrupt && interrupt->opInterrupt())
            return GU_FONT_INVALID;
        int index = 0, length = 0;
        // The order of the tests follows the file: index, length, then the mark that has to stand
        // directly before the bytes. A length equal to myLenIV is accepted and gives an empty
        // subroutine.
        if (!fontFindDup(s) || !s.readInt(&index) || index < 0 || index >= count ||
            !s.readInt(&length) || length < myLenIV || !fontReadBinaryMark(s) ||
            length > s.left())
            return GU_FONT_INVALID;
        GU_FontProgram program;
        if (readProgram(s, length, interrupt, store ? &program : nullptr) != GU_FONT_VALID)
            return GU_FONT_INVALID;
        if (store)
            mySubrs[size_t(index)] = program;
        // Skips the word that closes the entry. If more words follow, fontFindDup passes over them
        // on the next round.
        s.nextToken(token);
    }
    return GU_FONT_VALID;
}

// Reads the glyph dictionary and completes myEncoding. A glyph's index is its position in the
// dictionary, so if the third entry is "/A" and that name stands for code 65, myEncoding[65]
// becomes 2.
int GU_Font::readCharStrings(GU_FontStream &s, UT_Interrupt *interrupt)
{
    int count = 0;
    if (!s.readInt(&count) || count < 0)
        return GU_FONT_INVALID;
    if (count == 0)
        return GU_FONT_VALID;
    if (count > s.left())
        return GU_FONT_INVALID;
    const bool store = !myHasGlyphs;
    if (store) {
        myGlyphs.clear();
        myGlyphs.reserve(size_t(count));
        myHasGlyphs = true;
        for (int &e : myEncoding)
            e = -1;
    }
    char token[100];
    // Three words stand between the count and the first entry, as in "dict dup begin".
    for (int i = 0; i < 3; i++)
        if (!s.nextToken(token))
            return GU_FONT_INVALID;
    unsigned char tick = 0;
    for (int index = 0; index < count; index++) {
        if (++tick == 0 && interrupt && interrupt->opInterrupt())
            return GU_FONT_INVALID;
        char name[100];
        if (!s.nextToken(name))
            return GU_FONT_INVALID;
        // The dictionary may hold fewer glyphs than its count announces.
        if (fontIsToken(name, "end"))
            break;
        if (store) {
            auto it = myGlyphNames.find(name[0] == '/' ? name + 1 : name);
            if (it != myGlyphNames.end())
                myEncoding[it->second] = index;
        }
        int length = 0;
        // Stricter than the test for subroutines: at least one byte has to remain after the
        // dropped ones, as a glyph program cannot be empty.
        if (!s.readInt(&length) || length <= myLenIV || !fontReadBinaryMark(s) ||
            length > s.left())
            return GU_FONT_INVALID;
        GU_FontProgram program;
        if (readProgram(s, length, interrupt, store ? &program : nullptr) != GU_FONT_VALID)
            return GU_FONT_INVALID;
        if (store)
            myGlyphs.push_back(program);
        s.nextToken(token);
    }
    return GU_FONT_VALID;
}

// ---------------------------------------------------------------------------
// GU_FontPath

void GU_FontPath::clear()
{
    mySegments.clear();
    myCurveCount = myLineCount = 0;
    myClosed = false;
    myAccentHold = false;
}

void GU_FontPath::resetRange()
{
    myMinX = 10000;
    myMaxX = 0;
    myMinY = 10000;
    myMaxY = 0;
}

void GU_FontPath::addLine(int32_t dx, int32_t dy)
{
    GU_FontSegment seg;
    seg.dx1 = dx;
    seg.dy1 = dy;
    seg.isLine = true;
    mySegments.push_back(seg);
    myLineCount++;
    myCurX += float(dx);
    myCurY += float(dy);
}

// Stores a cubic as three steps, each relative to the point before it, and moves the current point
// by their sum. Steps (10,0), (5,5) and (0,10) move it by (15,15).
void GU_FontPath::addCurve(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3,
                           int32_t dy3)
{
    GU_FontSegment seg;
    seg.dx1 = dx1;
    seg.dy1 = dy1;
    seg.dx2 = dx2;
    seg.dy2 = dy2;
    seg.dx3 = dx3;
    seg.dy3 = dy3;
    mySegments.push_back(seg);
    myCurveCount++;
    myCurX += float(fontWrapAdd(fontWrapAdd(dx1, dx2), dx3));
    myCurY += float(fontWrapAdd(fontWrapAdd(dy1, dy2), dy3));
}

// Transforms a point from glyph units, moves pt there and widens the range that buildText uses for
// centring. The range is thus measured before translatePoints shifts the text.
void GU_FontPath::placePoint(GEO_Point *pt, float x, float y, const UT_Matrix4 &m)
{
    float px = x * m(0, 0) + y * m(1, 0) + m(3, 0);
    float py = x * m(0, 1) + y * m(1, 1) + m(3, 1);
    // The pen offset is scaled but not sheared: each line leans about its
    // own baseline.
    px += m(0, 0) * myOriginX;
    py += m(1, 1) * myOriginY;
    pt->setPos(UT_Vector4(px, py, 0, 1));
    if (px < myMinX)
        myMinX = px;
    else if (px > myMaxX)
        myMaxX = px;
    if (py < myMinY)
        myMinY = py;
    else if (py > myMaxY)
        myMaxY = py;
}

// Ends the current contour. With a detail it builds one primitive, a polygon if the contour has
// lines alone and otherwise a cubic Bezier curve; without one it adds up what would be built. The
// contour is cleared in either case, so a second flush in a row does nothing. Any change to the
// points or vertices made below has to be repeated in the counting branch, or textFits judges
// wrong numbers.
void GU_FontPath::flush(GU_Detail *gdp, const UT_Matrix4 &m)
{
    const int nseg = int(mySegments.size());
    // Fewer than two segments enclose nothing, so a bare move or a single line leaves no primitive
    // behind.
    if (nseg < 2 || myInterrupted) {
        clear();
        return;
    }
    constexpr float eps = 1.1920928955078125e-07f;
    bool closed = myClosed;
    if (std::fabs(myCurX - myStartX) <= eps && std::fabs(myCurY - myStartY) <= eps) {
        closed = true;
        // A closed polygon draws its last edge by itself, so a final line back to the start would
        // double the first point. A square drawn with four lines drops to three and gets 3 + 1 = 4
        // points, the same as one drawn with three lines and a closepath.
        if (myCurveCount == 0 && mySegments[size_t(nseg - 1)].isLine &&
            mySegments[size_t(nseg - 2)].isLine) {
            mySegments.pop_back();
            myLineCount--;
        }
    } else if (myClosed && myCurveCount > 0) {
        // A closed curve has to end on its first point. The missing stretch is added as a line,
        // which the code below turns into a straight cubic.
        GU_FontSegment seg;
        seg.dx1 = fontToInt(myStartX - myCurX);
        seg.dy1 = fontToInt(myStartY - myCurY);
        seg.isLine = true;
        mySegments.push_back(seg);
        myLineCount++;
    }
    const int count = int(mySegments.size());
    if (!gdp) {
        // Weighing: what the contour would make. A closed Bezier contour
        // wraps to its first point, so its last segment makes one point
        // fewer.
        myPrimCount++;
        if (myCurveCount == 0) {
            myPointCount += count + 1;
            myVertexCount += count + 1;
        } else {
            // Two curves and a line, closed: the points are 1 + 1 + 3 * 2 - 1 = 7 and the vertices
            // are 3 * 3 = 9. A line adds a single point although it takes three vertices, since
            // its controls share the points at its ends.
            myPointCount += 1 + int64_t(myLineCount) + 3 * int64_t(myCurveCount) - (closed ? 1 : 0);
            myVertexCount += closed ? 3 * int64_t(count) : 3 * int64_t(count) + 1;
        }
        clear();
        return;
    }
    float x = myStartX, y = myStartY;
    if (myCurveCount == 0) {
        GEO_Primitive *prim = GU_PrimPoly::build(gdp, count + 1, closed ? 0 : 1, 0);
        if (prim) {
            for (int k = 0; k <= count; k++) {
                // After an interruption the loop runs on without polling, so that each vertex of
                // the polygon already built still receives a point.
                if (k > 0 && !myInterrupted && myInterrupt && myInterrupt->opInterrupt())
                    myInterrupted = true;
                GEO_Point *pt = nullptr;
                if (myInterrupted) {
                    // A vertex an interrupt left unset keeps a point of its
                    // own at the origin.
                    pt = gdp->appendPoint();
                    pt->setPos(UT_Vector4(0, 0, 0, 1));
                } else {
                    pt = gdp->appendPoint();
                    if (k > 0) {
                        x += float(mySegments[size_t(k - 1)].dx1);
                        y += float(mySegments[size_t(k - 1)].dy1);
                    }
                    placePoint(pt, x, y, m);
                }
                prim->getVertex(unsigned(k)).setPt(pt);
            }
        }
    } else {
        const int nv = closed ? 3 * count : 3 * count + 1;
        GEO_Primitive *prim = GU_PrimBezierCurve::build(gdp, nv, 4, closed ? 1 : 0, 0);
        if (prim) {
            GEO_Point *first = gdp->appendPoint();
            placePoint(first, x, y, m);
            prim->getVertex(0).setPt(first);
            GEO_Point *anchor = first;
            int v = 1;
            for (int k = 0; k < count; k++) {
                if (myInterrupt && myInterrupt->opInterrupt()) {
                    myInterrupted = true;
                    break;
                }
                const GU_FontSegment &seg = mySegments[size_t(k)];
                // The last segment of a closed curve reuses the first point as its end. It
                // therefore fills two vertices and not three, which is how 3 * count comes out.
                const bool last = closed && k == count - 1;
                if (seg.isLine) {
                    // A straight cubic: the first control vertex sits on
                    // the previous anchor, the second on the new end.
                    x += float(seg.dx1);
                    y += float(seg.dy1);
                    GEO_Point *end = first;
                    if (!last) {
                        end = gdp->appendPoint();
                        placePoint(end, x, y, m);
                    }
                    prim->getVertex(unsigned(v++)).setPt(anchor);
                    prim->getVertex(unsigned(v++)).setPt(end);
                    if (!last)
                        prim->getVertex(unsigned(v++)).setPt(end);
                    anchor = end;
                } else {
                    const int32_t dx[3] = {seg.dx1, seg.dx2, seg.dx3};
                    const int32_t dy[3] = {seg.dy1, seg.dy2, seg.dy3};
                    for (int c = 0; c < 3; c++) {
                        x += float(dx[c]);
                        y += float(dy[c]);
                        // The steps up to here lead back to the start, whose point vertex 0
                        // already holds.
                        if (last && c == 2)
                            break;
                        GEO_Point *pt = gdp->appendPoint();
                        placePoint(pt, x, y, m);
                        prim->getVertex(unsigned(v++)).setPt(pt);
                        anchor = pt;
                    }
                }
            }
            // Each vertex an interrupt left unset keeps a point of its own
            // at the origin.
            for (; v < nv; v++) {
                GEO_Point *origin = gdp->appendPoint();
                origin->setPos(UT_Vector4(0, 0, 0, 1));
                prim->getVertex(unsigned(v)).setPt(origin);
            }
        }
    }
    clear();
}

// ---------------------------------------------------------------------------
// GU_Font: the glyph interpreter and the text layout

namespace {

// The top n values of the operand stack into out, in the order they were
// pushed (the order the operators name their operands).
bool fontOperands(int32_t *stack, int *count, int32_t *out, int n)
{
    int32_t top[GU_FontStack::SIZE];
    if (n > GU_FontStack::SIZE || GU_FontStack::pop(stack, count, top, n) != 0)
        return false;
    for (int i = 0; i < n; i++)
        out[i] = top[n - 1 - i];
    return true;
}

} // namespace

// Appends a value, or returns -1 and leaves the stack as it was when it is full. The array passed
// in must have SIZE slots.
int GU_FontStack::push(int32_t *stack, int *count, int32_t value)
{
    if (*count >= SIZE)
        return -1;
    stack[(*count)++] = value;
    return 0;
}

// Hands over the topmost value first. The count is checked before anything is removed, so a
// failure leaves the stack whole.
int GU_FontStack::pop(int32_t *stack, int *count, int32_t *out, int n)
{
    if (n < 0 || *count < n)
        return -1;
    for (int i = 0; i < n; i++)
        out[i] = stack[--(*count)];
    return 0;
}

// Decodes a number whose first byte was already read and pushes it. One byte covers -107 to 107,
// two bytes reach 1131 either way, and a first byte of 255 is followed by 32 bits, highest byte
// first.
void GU_Font::pushNumber(int *position, int firstByte)
{
    const unsigned char *prog = myProgram.data();
    const int end = myRun.end;
    int pos = *position;
    int32_t value = 0;
    if (firstByte <= 246) {
        value = firstByte - 139;
    } else if (firstByte <= 254) {
        if (pos >= end) {
            myStatus = GU_FONT_INVALID;
            return;
        }
        const int w = prog[pos++];
        // Bytes 248 and 10 give 256 + 10 + 108 = 374, and bytes 252 and 10 give -374. The offset
        // of 108 continues where the one-byte form ends.
        value = firstByte <= 250 ? (firstByte - 247) * 256 + w + 108
                                 : -(firstByte - 251) * 256 - w - 108;
    } else {
        if (end - pos < 4) {
            myStatus = GU_FONT_INVALID;
            return;
        }
        value = int32_t(uint32_t(prog[pos]) << 24 | uint32_t(prog[pos + 1]) << 16 |
                        uint32_t(prog[pos + 2]) << 8 | uint32_t(prog[pos + 3]));
        pos += 4;
    }
    *position = pos;
    if (GU_FontStack::push(myRun.operands, &myRun.nOperands, value) != 0)
        myStatus = GU_FONT_INVALID;
}

// Runs one glyph program, feeds its outline to path and moves *penX on by the advance width. With
// a null gdp the contours are counted and not built, which is how weighText uses it. An error in
// the program sets myStatus to GU_FONT_INVALID and ends the run. All glyphs share the stacks in
// myRun, so it cannot be entered twice at once.
void GU_Font::drawGlyph(GU_Detail *gdp, int glyphIndex, GU_FontPath *path, float *penX,
                        float *penY, const UT_Matrix4 &m, int *operations)
{
    Interpreter &st = myRun;
    st.clear();
    myFlex = false;
    path->mySegments.clear();
    path->myCurveCount = path->myLineCount = 0;
    path->myClosed = false;
    path->myAccentHold = false;
    // The pen lands on whole glyph units. Rounded, not truncated: a line
    // step of 1 / 0.001f is 999.99994, and truncating it would pull every
    // line one unit up.
    path->myOriginX = std::round(*penX);
    path->myOriginY = std::round(*penY);
    path->myStartX = path->myStartY = path->myCurX = path->myCurY = 0;
    int32_t advance = 0;

    const unsigned char *prog = myProgram.data();
    int pos = myGlyphs[size_t(glyphIndex)].offset;
    // A reference into myRun and not a copy: pushNumber checks its bytes against the same limit,
    // which changes with each subroutine call and each jump to another glyph.
    int &end = st.end;
    end = pos + myGlyphs[size_t(glyphIndex)].length;
    int budget = MAX_GLYPH_OPERATIONS;
    int32_t a[8];
    auto fail = [&]() { myStatus = GU_FONT_INVALID; };
    auto need = [&](int n) {
        if (!fontOperands(st.operands, &st.nOperands, a, n)) {
            fail();
            return false;
        }
        return true;
    };
    // Starts a new contour at a step from the current point. The old one must be flushed first,
    // since flush compares the current point with the start to see whether the contour is closed.
    // During a flex the step is just noted, as it describes a control point and not a new contour.
    auto moveTo = [&](int32_t dx, int32_t dy) {
        if (myFlex) {
            myFlexX = dx;
            myFlexY = dy;
            return;
        }
        path->flush(gdp, m);
        path->myStartX = path->myCurX = fontTrunc(path->myCurX + float(dx));
        path->myStartY = path->myCurY = fontTrunc(path->myCurY + float(dy));
        path->myAccentHold = false;
    };
    // Places the pen at the side bearing and keeps the widest advance seen, so an accented glyph
    // is as wide as the widest of its parts. While myAccentHold is set, the position given by the
    // accent operator stands and the side bearing is ignored once.
    auto sideBearing = [&](int32_t sbx, int32_t sby, int32_t wx) {
        if (wx > advance)
            advance = wx;
        if (!path->myAccentHold) {
            path->myStartX = path->myCurX = float(sbx);
            path->myStartY = path->myCurY = float(sby);
        }
        path->myAccentHold = false;
    };
    // Continues in the program of another glyph, found by character code, without a return
    // address. The parts of an accented glyph are run this way one after the other.
    auto jumpToGlyph = [&](int32_t code) {
        const int g = (code >= 0 && code < 256) ? myEncoding[code] : -1;
        if (g < 0 || g >= glyphCount()) {
            fail();
            return;
        }
        pos = myGlyphs[size_t(g)].offset;
        end = pos + myGlyphs[size_t(g)].length;
    };

    bool done = false;
    while (!done && myStatus == GU_FONT_VALID) {
        // Every program carries its end: running off it is an error, as is
        // a glyph that loops through its subroutines without end.
        if (pos >= end || --budget < 0) {
            fail();
            break;
        }
        const int v = prog[pos++];
        if (v >= 32) {
            pushNumber(&pos, v);
            continue;
        }
        switch (v) {
        case 1: // hstem
        case 3: // vstem
            // Stem hints do not affect the outline. Their operands still have to leave the stack,
            // or the next operator would pick them up.
            need(2);
            break;
        case 4: // vmoveto
            if (need(1))
                moveTo(0, a[0]);
            break;
        case 5: // rlineto
            if (need(2))
                path->addLine(a[0], a[1]);
            break;
        case 6: // hlineto
            if (need(1))
                path->addLine(a[0], 0);
            break;
        case 7: // vlineto
            if (need(1))
                path->addLine(0, a[0]);
            break;
        case 8: // rrcurveto
            if (need(6))
                path->addCurve(a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case 9: // closepath
            path->myClosed = true;
            path->flush(gdp, m);
            break;
        case 10: { // callsubr
            if (!need(1))
                break;
            if (a[0] < 0 || a[0] >= subrCount() || st.nReturns >= GU_FontStack::SIZE) {
                fail();
                break;
            }
            // Both the position and the limit are saved, because the subroutine has a limit of its
            // own. pos already stands behind the operator, so the return goes on with the next
            // one.
            st.returns[st.nReturns++] = {pos, end};
            pos = mySubrs[size_t(a[0])].offset;
            end = pos + mySubrs[size_t(a[0])].length;
            break;
        }
        case 11: // return
            if (st.nReturns <= 0) {
                fail();
                break;
            }
            st.nReturns--;
            pos = st.returns[st.nReturns].pos;
            end = st.returns[st.nReturns].end;
            break;
        case 12: {
            if (pos >= end) {
                fail();
                break;
            }
            const int x = prog[pos++];
            switch (x) {
            case 0: // dotsection
                break;
            case 1: // vstem3
            case 2: // hstem3
                need(6);
                break;
            case 6: // seac
                if (!need(5))
                    break;
                // The accent's data waits on a stack of its own while the base glyph runs. The
                // base's endchar finds it there and moves on to the accent. a[3] is the code of
                // the base and a[4] that of the accent.
                if (GU_FontStack::push(st.accents, &st.nAccents, a[0]) != 0 ||
                    GU_FontStack::push(st.accents, &st.nAccents, a[1]) != 0 ||
                    GU_FontStack::push(st.accents, &st.nAccents, a[2]) != 0 ||
                    GU_FontStack::push(st.accents, &st.nAccents, a[4]) != 0) {
                    fail();
                    break;
                }
                path->flush(gdp, m);
                jumpToGlyph(a[3]);
                break;
            case 7: // sbw
                if (need(4))
                    sideBearing(a[0], a[1], a[2]);
                break;
            case 12: // div
                if (!need(2))
                    break;
                if (a[1] != 0) {
                    // INT_MIN / -1 overflows: it wraps to INT_MIN.
                    const int32_t q = (a[1] == -1) ? int32_t(0u - uint32_t(a[0])) : a[0] / a[1];
                    if (GU_FontStack::push(st.operands, &st.nOperands, q) != 0)
                        fail();
                }
                break;
            case 16: { // callothersubr
                if (!need(2))
                    break;
                // Copied out of a, since a further need() in the branches below overwrites it.
                const int32_t n = a[0], other = a[1];
                if (other == 1) {
                    st.nFlex = 0;
                    myFlex = true;
                } else if (other == 2) {
                    // A flex is seven noted moves. The check keeps an eighth from writing past the
                    // two arrays.
                    if (st.nFlex >= 7) {
                        fail();
                        break;
                    }
                    st.flexX[st.nFlex] = myFlexX;
                    st.flexY[st.nFlex] = myFlexY;
                    st.nFlex++;
                } else if (other == 0) {
                    if (st.nFlex != 7 || !need(3)) {
                        fail();
                        break;
                    }
                    const int32_t *fx = st.flexX, *fy = st.flexY;
                    // The first move leads to a reference point and not to a control point, so it
                    // is added to the second. Steps (50,0) and (-20,5) give a first control step
                    // of (30,5). The other five moves serve unchanged.
                    path->addCurve(fontWrapAdd(fx[0], fx[1]), fontWrapAdd(fy[0], fy[1]), fx[2], fy[2],
                                   fx[3], fy[3]);
                    path->addCurve(fx[4], fy[4], fx[5], fy[5], fx[6], fy[6]);
                    // Y goes first so that X lies on top: the two pops that follow bring back X
                    // and then Y, in the order setcurrentpoint expects.
                    if (GU_FontStack::push(st.results, &st.nResults, fontToInt(fontTrunc(path->myCurY))) != 0 ||
                        GU_FontStack::push(st.results, &st.nResults, fontToInt(fontTrunc(path->myCurX))) != 0)
                        fail();
                    myFlex = false;
                } else {
                    if (n < 0 || n > st.nOperands) {
                        fail();
                        break;
                    }
                    // Moves the arguments of an unknown procedure to the result stack, so the pops
                    // that follow return them in their original order. In "5 1 3 callothersubr pop
                    // callsubr" the 5 comes back and subroutine 5 is called.
                    for (int i = 0; i < n; i++)
                        if (GU_FontStack::push(st.results, &st.nResults, st.operands[--st.nOperands]) != 0) {
                            fail();
                            break;
                        }
                }
                break;
            }
            case 17: // pop
                if (st.nResults <= 0 ||
                    GU_FontStack::push(st.operands, &st.nOperands, st.results[--st.nResults]) != 0)
                    fail();
                break;
            case 33: // setcurrentpoint
                // The operands are dropped, because addCurve has already moved the current point.
                need(2);
                break;
            default:
                fail();
                break;
            }
            break;
        }
        case 13: // hsbw
            if (need(2))
                sideBearing(a[0], 0, a[1]);
            break;
        case 14: // endchar
            path->flush(gdp, m);
            if (st.nAccents > 0) {
                // Topmost first: achar, ady, adx, asb.
                int32_t acc[4];
                if (GU_FontStack::pop(st.accents, &st.nAccents, acc, 4) != 0) {
                    fail();
                    break;
                }
                // The accent starts at its adx and ady. myAccentHold is set after the flush above,
                // which would have cleared it, and makes the accent's own side bearing leave this
                // position alone.
                path->myStartX = path->myCurX = float(acc[2]);
                path->myStartY = path->myCurY = float(acc[1]);
                path->myAccentHold = true;
                jumpToGlyph(acc[0]);
            } else {
                done = true;
            }
            break;
        case 21: // rmoveto
            if (need(2))
                moveTo(a[0], a[1]);
            break;
        case 22: // hmoveto
            if (need(1))
                moveTo(a[0], 0);
            break;
        case 30: // vhcurveto
            if (need(4))
                path->addCurve(0, a[0], a[1], a[2], a[3], 0);
            break;
        case 31: // hvcurveto
            if (need(4))
                path->addCurve(a[0], 0, a[1], a[2], 0, a[3]);
            break;
        default:
            fail();
            break;
        }
    }
    *penX += float(advance < 0 ? 0 : advance);
    // Reports the steps used, for the frame budget. The counter stands at -1 after running out, so
    // it is clamped to report the full limit.
    if (operations)
        *operations = MAX_GLYPH_OPERATIONS - std::max(budget, 0);
}

// Shifts the points from *firstPoint to the end of the detail and sets *firstPoint to the end,
// ready for the next line. Returns 1 when interrupted, with *firstPoint on the first point not yet
// moved. With no new points, as after an empty line, it does nothing.
int GU_Font::translatePoints(float dx, float dy, float dz, int *firstPoint, GU_Detail *gdp,
                             UT_Interrupt *interrupt)
{
    const int n = int(gdp->points().entries());
    if (*firstPoint >= n)
        return 0;
    if (interrupt && !interrupt->opStart("Building text")) {
        interrupt->opEnd();
        return 0;
    }
    for (int i = *firstPoint; i < n; i++) {
        if ((i & 255) == 0 && interrupt && interrupt->opInterrupt()) {
            *firstPoint = i;
            interrupt->opEnd();
            return 1;
        }
        UT_Vector4 &p = gdp->point(unsigned(i))->getPos();
        p.x() += dx;
        p.y() += dy;
        p.z() += dz;
    }
    if (interrupt)
        interrupt->opEnd();
    *firstPoint = n;
    return 0;
}

// Turns text into glyph indices and calls visit for each, with -1 for a line break, until visit
// returns false. weighText and buildText both go through it, so they see the same glyphs. "\n"
// written as two characters breaks the line, a backslash and digits pick a glyph by index, and a
// backslash before another character is dropped.
template <typename Visit> void GU_Font::walkText(const char *text, Visit visit) const
{
    for (const char *c = text; *c && myStatus == GU_FONT_VALID; c++) {
        int index;
        if (*c == '\\') {
            c++;
            if (!*c)
                break;
            if (*c == '\\') {
                index = myEncoding[92];
            } else if (*c == 'n') {
                if (!visit(-1))
                    return;
                continue;
            } else if (*c >= '0' && *c <= '9') {
                int value = 0;
                // The number is a glyph index and not a character code. Reading stops once the
                // value reaches 65536, long before an int could overflow.
                while (*c >= '0' && *c <= '9' && value < 65536)
                    value = value * 10 + (*c++ - '0');
                // Steps back onto the last digit, because the loop's own increment moves on from
                // there.
                c--;
                index = value;
            } else {
                index = myEncoding[static_cast<unsigned char>(*c)];
            }
        } else {
            // The cast is needed because char may be signed: a byte of 0xE9 would otherwise index
            // in front of the table.
            index = myEncoding[static_cast<unsigned char>(*c)];
        }
        // A character without a glyph is drawn as glyph 0, which exists because load refuses a
        // font without glyphs.
        if (index < 0 || index >= glyphCount())
            index = 0;
        if (!visit(index))
            return;
    }
}

namespace {

// Bytes the elements of a text hold: a point, a vertex, a primitive (its
// pool slot).
constexpr double theFontPointBytes = double(sizeof(GEO_Point));
constexpr double theFontVertexBytes = double(sizeof(GEO_Vertex));
constexpr double theFontPrimBytes = 128.0;

// Summed in double, so that very large counts cannot overflow an integer before they are compared
// with the budget.
double fontTextBytes(const GU_FontTextCost &c)
{
    return double(c.points) * theFontPointBytes + double(c.vertices) * theFontVertexBytes +
           double(c.primitives) * theFontPrimBytes;
}

} // namespace

// Adds up what the text would cost without making any of it. Its counts hold for a glyph wherever
// it stands, since the pen position does not change the number of points. For "aab" the program of
// "a" runs once and is counted twice.
GU_FontTextCost GU_Font::weighText(const char *text, UT_Interrupt *interrupt)
{
    GU_FontTextCost total;
    if (myStatus != GU_FONT_VALID || !text)
        return total;
    UT_FrameBudget *budget = UTcookingBudget(interrupt);
    // Each distinct glyph is run once; a text of many copies of one glyph
    // costs its multiple without running it again.
    std::unordered_map<int, GU_FontTextCost> glyphs;
    GU_FontPath path;
    UT_Matrix4 m;
    m.identity();
    bool over = false;
    walkText(text, [&](int index) {
        if (index < 0)
            return true;
        auto it = glyphs.find(index);
        if (it == glyphs.end() && over) {
            // Past a budget already: the rest of the text is counted, not
            // run.
            total.glyphs++;
            total.partial = true;
            return true;
        }
        if (it == glyphs.end()) {
            path.myPointCount = path.myVertexCount = path.myPrimCount = 0;
            float penX = 0, penY = 0;
            int operations = 0;
            drawGlyph(nullptr, index, &path, &penX, &penY, m, &operations);
            if (myStatus != GU_FONT_VALID) {
                // The build stops at this glyph anyway (and reports it):
                // what comes after it is never made.
                myStatus = GU_FONT_VALID;
                return false;
            }
            // The frame is charged for the runs actually made here, once per distinct glyph, while
            // total.operations holds what the drawing pass will need.
            if (budget && !budget->charge(operations)) {
                total.stopped = true;
                return false;
            }
            GU_FontTextCost c;
            c.glyphs = 1;
            c.operations = operations;
            c.points = path.myPointCount;
            c.vertices = path.myVertexCount;
            c.primitives = path.myPrimCount;
            it = glyphs.emplace(index, c).first;
        }
        const GU_FontTextCost &c = it->second;
        total.glyphs += c.glyphs;
        total.operations += c.operations;
        total.points += c.points;
        total.vertices += c.vertices;
        total.primitives += c.primitives;
        // Past a budget the text is refused whatever follows.
        over = over || !UT_MemoryBudget::allows(fontTextBytes(total)) ||
               total.points > GB_Detail::theMaxElements ||
               total.primitives > GB_Detail::theMaxElements ||
               (budget && !budget->fits(double(total.operations)));
        return true;
    });
    return total;
}

// Checks a cost from weighText against the element limits, the memory budget and the frame budget,
// and raises an error naming the first that refuses. cost must have been weighed with the same
// interrupt: stopped is set only when there was a budget, and its refusal text is fetched without
// a test.
bool GU_Font::textFits(const GU_FontTextCost &cost, double released,
                       UT_Interrupt *interrupt) const
{
    UT_FrameBudget *budget = UTcookingBudget(interrupt);
    const std::string what = "Text of " + std::to_string(cost.glyphs) + " glyphs (" +
                             (cost.partial ? "at least " : "") + std::to_string(cost.points) +
                             " points): ";
    if (cost.stopped) {
        UTaddError("Common", UT_ERR_TEXT, (what + budget->refusal()).c_str());
        return false;
    }
    const double bytes = fontTextBytes(cost);
    if (cost.points > GB_Detail::theMaxElements || cost.primitives > GB_Detail::theMaxElements ||
        !UT_MemoryBudget::allows(bytes, released)) {
        UTaddError("Common", UT_ERR_TEXT, (what + UT_MemoryBudget::refusal(bytes)).c_str());
        return false;
    }
    if (budget && !budget->fits(double(cost.operations))) {
        UTaddError("Common", UT_ERR_TEXT,
                   (what + std::to_string(cost.operations) +
                    " glyph operations would pass what is left of the frame's budget of " +
                    std::to_string(budget->getEvaluationLimit()) + " evaluations.")
                       .c_str());
        return false;
    }
    return true;
}

// Appends the text to gdp, laid out line by line from the origin and then shifted to tx, ty, tz.
// Nothing is added when the font is invalid or the text does not fit the budgets. An interruption
// leaves the points made so far in the detail, and the centring that was still due is skipped.
void GU_Font::buildText(GU_Detail *gdp, const char *text, float italic, float sx, float sy,
                        float tx, float ty, float tz, float kernX, float kernY, int hcenter,
                        int vcenter, UT_Interrupt *interrupt)
{
    if (myStatus != GU_FONT_VALID) {
        reportError();
        return;
    }
    // The whole text is weighed before a point is made; the elements the
    // detail keeps aside for reuse count as given back.
    const double released = double(gdp->stashedPoints().count()) * theFontPointBytes +
                            double(gdp->stashedPrimitives().count()) * theFontPrimBytes;
    if (!textFits(weighText(text, interrupt), released, interrupt))
        return;
    // The factor is one 180th, so italic is an angle in degrees.
    const float shear = std::tan(italic * 0.0055555557f * float(M_PI));
    const UT_Matrix4 saved = myFontMatrix;
    UT_Matrix4 m = myFontMatrix;
    // Taken before the scaling by sy, so the distance between lines grows with the text. With a
    // matrix entry of 0.001 and no kerning it is 1000 glyph units.
    const float lineStep = (kernY + 1.0f) / m(1, 1);
    m(0, 0) *= sx;
    m(1, 1) *= sy;
    // Uses the entry already scaled by sy, so the lean keeps its angle whatever the height of the
    // text.
    m(1, 0) += m(1, 1) * shear;
    // Taken after the scaling by sx, unlike lineStep: the division cancels the scale, and kernX
    // stays a distance in the units of the finished text.
    const float charStep = kernX / m(0, 0);

    int lineFirst = int(gdp->points().entries());
    int textFirst = lineFirst;
    float penX = 0, penY = 0;
    GU_FontPath path;
    path.resetRange();
    path.myInterrupt = interrupt;
    bool interrupted = false;

    auto placeLine = [&]() {
        // Centres the line's own range on tx. A line from 2 to 12 gets tx - 7 and then reaches
        // from 5 before tx to 5 after it.
        const float offset =
            hcenter ? tx - ((path.myMaxX - path.myMinX) * 0.5f + path.myMinX) : tx;
        if (translatePoints(offset, ty, tz, &lineFirst, gdp, interrupt)) {
            interrupted = true;
            return;
        }
    };

    const bool started = !interrupt || interrupt->opStart("Building Text");
    if (started && text && *text) {
        unsigned char tick = 0;
        walkText(text, [&](int index) {
            if (++tick == 0 && interrupt && interrupt->opInterrupt()) {
                interrupted = true;
                return false;
            }
            if (index < 0) {
                // The finished line is shifted before the horizontal range is reset, as each line
                // is centred by its own width. The vertical range is kept, because vcenter works
                // on the text as a whole.
                placeLine();
                if (interrupted)
                    return false;
                penX = 0;
                penY -= lineStep;
                path.myMaxX = 0;
                path.myMinX = 10000;
                return true;
            }
            drawGlyph(gdp, index, &path, &penX, &penY, m);
            if (path.myInterrupted) {
                interrupted = true;
                return false;
            }
            penX += charStep;
            return true;
        });
    }
    if (interrupt)
        interrupt->opEnd();
    if (!interrupted) {
        // The last line has no line break behind it and is placed here.
        placeLine();
        if (!interrupted && vcenter) {
            // Equal to minus the middle of the vertical range: from -2 to 8 it is -3, which
            // centres the text about ty. It is applied from textFirst, so lines that have already
            // been placed move together.
            const float dy = (path.myMinY - path.myMaxY) * 0.5f - path.myMinY;
            translatePoints(0, dy, 0, &textFirst, gdp, interrupt);
        }
    }
    myFontMatrix = saved;
    if (myStatus != GU_FONT_VALID)
        reportError();
}
