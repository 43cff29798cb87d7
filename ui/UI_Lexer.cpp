/*
 * Turns a dialog description into tokens, one for each call of next. The constructor looks at the
 * first byte: a tilde selects the binary form, and anything else is text. Both readers fill the
 * same token type, and a keyword word in the text yields the code that the binary form stores
 * directly. The text reader works through getc and ungetc, while the binary reader moves the
 * position itself. The first failure is kept, and from then on next answers end tokens.
 */
#include "ui/UI_Lexer.h"

#include "util/UT_Endian.h"

#include <string.h>

namespace {

// One spelling and its token code. Two spellings may share a code, as MENU and menu do with 463,
// so a code does not always lead back to a single name.
struct Keyword
{
    const char *name;
    int code;
};

// Sorted by name in byte order (upper case before lower case) for the
// binary search; the codes are part of the binary dialog form.
const Keyword theKeywords[] = {
    {"ACTIVE", 368},
    {"ALT", 489},
    {"ANGLEJACK", 314},
    {"APPMENUBUTTON", 286},
    {"ARCRANGE", 315},
    {"ASPECTPRESERVER", 326},
    {"BANDH", 439},
    {"BANDV", 440},
    {"BEST_RGB_WINDOW", 386},
    {"BEST_WINDOW", 383},
    {"BGCOLOR", 336},
    {"BUTTON", 280},
    {"BUTTONSTRIP", 263},
    {"CASCADE_VALUES", 265},
    {"CHOOSER", 311},
    {"CHOOSER_NL", 312},
    {"CLOSE", 494},
    {"COLORLIST", 293},
    {"COLORPALETTE", 292},
    {"CONFIRM", 324},
    {"CROPPER", 316},
    {"CROSSBAR", 313},
    {"CTRL", 490},
    {"DB_RGB_WINDOW", 385},
    {"DB_WINDOW", 382},
    {"DEBUGBUTTONS", 380},
    {"DISABLED", 366},
    {"ERROR", 377},
    {"ESC", 261},
    {"EXCLUSIVE", 367},
    {"EXPORT", 495},
    {"FATAL", 378},
    {"FGCOLOR", 335},
    {"FIELD", 277},
    {"FILECHOOSER", 290},
    {"FILEDISPLAY", 309},
    {"FLEX", 323},
    {"FRACTIONVALUE", 291},
    {"FULLOVERLAY", 370},
    {"HEIGHT", 361},
    {"HELP", 362},
    {"HSCROLLBAR", 305},
    {"HSVEDIT", 295},
    {"KEYVALUE", 303},
    {"LAYOUT", 334},
    {"LOOK", 346},
    {"LOOKAPPTEXT", 358},
    {"LOOKCOLOR", 347},
    {"LOOKHISTOGRAM", 348},
    {"LOOKICON", 350},
    {"LOOKICONS", 351},
    {"LOOKICONTEXT", 349},
    {"LOOKIMAGE", 352},
    {"LOOKIMAGES", 353},
    {"LOOKOPTION", 354},
    {"LOOKOVERLAP", 355},
    {"LOOKSIZEFEEL", 304},
    {"LOOKSYMBOL", 357},
    {"LOOKTEXT", 356},
    {"MARGIN", 359},
    {"MEMORYGADGET", 283},
    {"MENU", 463},
    {"MENUBUTTON", 281},
    {"MENUCONTAINER", 282},
    {"MESSAGE", 375},
    {"MONITOR", 288},
    {"MOVE", 332},
    {"NULL", 284},
    {"OPEN", 491},
    {"OPENALWAYS", 492},
    {"OPENEXCLUSIVE", 493},
    {"OPENNOTIFIER", 325},
    {"OVERLAY", 369},
    {"PARM", 269},
    {"PARMFIELD", 271},
    {"PARMSLIDER", 270},
    {"PASSTHROUGH", 327},
    {"PASTER", 317},
    {"PASTER_OFF_PIXEL", 318},
    {"PASTER_RATIO", 319},
    {"PASTER_RES_PIXEL", 321},
    {"PASTER_RES_SRC", 320},
    {"PIXEL", 365},
    {"POLAR", 296},
    {"POLARJACK", 297},
    {"PROCESS", 496},
    {"RAMPCOLOR", 298},
    {"RAMPEDIT", 299},
    {"RANGE", 300},
    {"RANGESLIDER", 301},
    {"RANGEVALUE", 302},
    {"RESIZER", 328},
    {"RESIZERFIELD", 278},
    {"RGBEDIT", 294},
    {"RGB_WINDOW", 384},
    {"SCROLLER", 307},
    {"SCROLLREGION", 308},
    {"SCROLLVALUE", 331},
    {"SELECTBUTTON", 287},
    {"SENDS", 330},
    {"SEPARATOR", 264},
    {"SF_SIZES", 274},
    {"SHRINK", 345},
    {"SIZE", 333},
    {"SLIDER", 266},
    {"SLIDER2D", 267},
    {"SLIDERFIELD", 268},
    {"SPLIT", 272},
    {"SPLITPARENT", 273},
    {"STRETCH", 337},
    {"SWITCHER", 275},
    {"TABGROUP", 372},
    {"TEXTDISPLAY", 310},
    {"VALUE", 329},
    {"VECTORFIELD", 279},
    {"VSCROLLBAR", 306},
    {"WARNING", 376},
    {"WIDTH", 360},
    {"WINDOW", 381},
    {"XCF", 322},
    {"XCFPARENT", 285},
    {"XPOS", 363},
    {"YPOS", 364},
    {"above", 465},
    {"arrowdown", 432},
    {"arrowleft", 429},
    {"arrowright", 430},
    {"arrowup", 431},
    {"auto", 262},
    {"background", 339},
    {"bar", 424},
    {"barbutton", 445},
    {"below", 466},
    {"bevel", 405},
    {"bevel2", 406},
    {"bevelcheck", 447},
    {"beveldown", 407},
    {"bitmap", 462},
    {"blueramp", 435},
    {"border_hilights", 338},
    {"borders", 340},
    {"bottomcenter", 474},
    {"bottomleft", 473},
    {"bottomright", 475},
    {"center", 471},
    {"center_nowrap", 480},
    {"check", 446},
    {"checkmenu", 448},
    {"circle", 420},
    {"cursor", 467},
    {"delayed", 482},
    {"drag", 454},
    {"float", 486},
    {"floatarray", 484},
    {"floater", 452},
    {"folder", 451},
    {"greenramp", 434},
    {"greyramp", 436},
    {"groove", 409},
    {"heading", 418},
    {"heap", 289},
    {"hgroove", 410},
    {"highlight", 412},
    {"horizontal", 393},
    {"horizontal!", 394},
    {"horizontal%", 395},
    {"horizontal>", 396},
    {"huecircle", 438},
    {"hueramp", 437},
    {"indent", 413},
    {"input", 414},
    {"integer", 487},
    {"integerarray", 485},
    {"left", 470},
    {"left_nowrap", 479},
    {"light", 442},
    {"lightline", 443},
    {"line", 415},
    {"line2", 416},
    {"locate", 483},
    {"locate_bg", 342},
    {"locate_fg", 341},
    {"menu", 463},
    {"minmax", 374},
    {"noborder", 392},
    {"none", 444},
    {"normal", 464},
    {"onemax", 460},
    {"overlap", 397},
    {"overlap!", 398},
    {"overlap%", 399},
    {"overlap>", 400},
    {"paper", 421},
    {"paperline", 422},
    {"plain", 423},
    {"popdown", 427},
    {"popup", 426},
    {"pulldown", 425},
    {"push", 453},
    {"pushdown", 450},
    {"radio", 461},
    {"radiomenu", 449},
    {"redramp", 433},
    {"repeat", 456},
    {"right", 472},
    {"right_nowrap", 481},
    {"select", 428},
    {"select_fg", 343},
    {"shifted", 344},
    {"splitbar", 441},
    {"stepdown", 459},
    {"stepup", 458},
    {"sticky", 457},
    {"string", 488},
    {"tabdialog", 408},
    {"tight", 276},
    {"tiles", 373},
    {"toggle", 455},
    {"topcenter", 477},
    {"topleft", 476},
    {"topright", 478},
    {"unconstrained", 371},
    {"underline", 417},
    {"usemap", 469},
    {"vertical", 401},
    {"vertical!", 402},
    {"vertical%", 403},
    {"vertical>", 404},
    {"vgroove", 411},
    {"whiteunderline", 419},
    {"xcf", 468},
};
const int theKeywordCount = int(sizeof(theKeywords) / sizeof(theKeywords[0]));
// An added or removed entry needs this number changed too. The order is not checked here, yet the
// search misses words when it is broken.
static_assert(sizeof(theKeywords) / sizeof(theKeywords[0]) == 231,
              "the keyword table has 231 entries");

// A digit cannot start a word, so a word and a number are told apart by their first character.
int isWordStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '$';
}

// The punctuation lets names such as horizontal! and overlap%, and paths with slashes and points,
// stay single words. A minus is not included, so a-b gives three tokens.
int isWordChar(int c)
{
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '/' ||
           c == '!' || c == '%' || c == '>';
}

int isDigit(int c) { return c >= '0' && c <= '9'; }

} // namespace

// Binary search with case-sensitive byte comparison. With 231 entries the first probe is index
// 115, then 57 or 173, and at most 8 probes are needed. The answer 0 means no keyword, so no entry
// may use 0 as its code.
int UI_Lexer::keywordCode(const char *word)
{
    int lo = 0, hi = theKeywordCount - 1;
    while (lo <= hi)
    {
        int mid = (lo + hi) / 2;
        int c = strcmp(word, theKeywords[mid].name);
        if (c == 0)
            return theKeywords[mid].code;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 0;
}

// Lets a caller walk the table by index; an index outside it gives a null pointer here and 0 from
// keywordCodeAt.
const char *UI_Lexer::keywordName(int i)
{
    return i >= 0 && i < theKeywordCount ? theKeywords[i].name : nullptr;
}

int UI_Lexer::keywordCodeAt(int i)
{
    return i >= 0 && i < theKeywordCount ? theKeywords[i].code : 0;
}

int UI_Lexer::keywordCount() { return theKeywordCount; }

// Null data counts as empty input, whatever size is given. The tilde is consumed, so binary tokens
// start at the second byte with nothing pushed back; any other first character is returned for the
// text reader.
UI_Lexer::UI_Lexer(const char *data, size_t size)
    : myData(reinterpret_cast<const unsigned char *>(data)),
      mySize(data ? size : 0), myPos(0), myPushed(0), myLine(1),
      myBinary(false), myFailed(false)
{
    int c = getc();
    if (c == '~')
        myBinary = true;
    else
        ungetc(c);
}

// Pushed back characters come first, the latest one leading. Bytes are unsigned, so 0xFF reads as
// 255 and cannot be taken for the end mark -1, which is given again on every call at the end.
int UI_Lexer::getc()
{
    if (myPushed > 0)
        return myPushBack[--myPushed];
    if (myPos >= mySize)
        return -1;
    return myData[myPos++];
}

// The end mark needs no storing, since getc produces it again. Several characters have to be
// pushed back in the reverse of the order they were read.
void UI_Lexer::ungetc(int c)
{
    if (c != -1 && myPushed < thePushBackMax)
        myPushBack[myPushed++] = c;
}

// Keeps the first message with its line; later calls change nothing and just give another end
// token.
UI_Token UI_Lexer::fail(const char *what)
{
    if (!myFailed)
    {
        myError = std::string(what) + " at line " + std::to_string(myLine);
        myFailed = true;
    }
    UI_Token t;
    t.code = UI_TOKEN_END;
    t.line = myLine;
    return t;
}

UI_Token UI_Lexer::next()
{
    // The empty message is never stored, as a failure is already recorded.
    if (myFailed)
        return fail("");
    return myBinary ? binaryToken() : textToken();
}

// Skips blanks, newlines and comments, then picks the token kind from the first character left. A
// character that fits no kind becomes a token with its own value as code.
UI_Token UI_Lexer::textToken()
{
    UI_Token t;
    int c;
    for (;;)
    {
        c = getc();
        if (c == ' ' || c == '\t')
            continue;
        if (c == '\n')
        {
            myLine++;
            continue;
        }
        if (c == '#')
        {
            // The loop also consumes the newline that ends the comment, so it is counted here.
            while (c != '\n' && c != -1)
                c = getc();
            if (c == -1)
                break;
            myLine++;
            continue;
        }
        break;
    }
    // Taken after the skipping, so a token carries the line on which it starts, even a string that
    // runs over several lines.
    t.line = myLine;
    if (c == -1)
        return t;

    if (isWordStart(c))
    {
        std::string word;
        while (c != -1 && isWordChar(c))
        {
            // An overlong word is an error, unlike an overlong string, which is cut.
            if (word.size() >= theTextMax)
                return fail("identifier longer than 2047 characters");
            word += char(c);
            c = getc();
        }
        ungetc(c);
        // A keyword is told by its code alone and carries no text; any other word becomes an
        // identifier.
        if (int code = keywordCode(word.c_str()))
        {
            t.code = code;
            return t;
        }
        t.code = UI_TOKEN_IDENT;
        t.text = word;
        return t;
    }

    if (c == '"')
    {
        std::string text;
        for (;;)
        {
            c = getc();
            if (c == -1 || c == '"')
                break;
            // A backslash takes the next character as it stands: an escaped quote does not end the
            // string, and \n gives the letter n. An escaped newline stays in the text, while a
            // bare one is dropped; both count as lines.
            if (c == '\\')
            {
                c = getc();
                if (c == -1)
                    break;
                if (c == '\n')
                    myLine++;
            }
            else if (c == '\n')
            {
                myLine++;
                continue;
            }
            // Text past the limit is read and dropped.
            if (text.size() < theTextMax)
                text += char(c);
        }
        // Strips one quote at each end, which can only come from an escape: "\"abc\"" gives abc.
        // The second test checks for empty again, as a text of a single quote is used up by the
        // first.
        if (!text.empty() && text.front() == '"')
            text.erase(0, 1);
        if (!text.empty() && text.back() == '"')
            text.pop_back();
        t.code = UI_TOKEN_STRING;
        t.text = text;
        return t;
    }

    if (c == '\'')
    {
        int c1 = getc();
        int value = c1;
        int c2 = -1, c3 = -1;
        if (c1 == '\\')
        {
            c2 = getc();
            value = c2;
            c3 = getc();
            // An escaped character is also taken literally, so '\n' has the value of the letter n.
            // The signed cast matches the binary form: byte 233 gives -23.
            if (c2 != -1 && c3 == '\'')
            {
                t.code = UI_TOKEN_CHAR;
                t.character = int(static_cast<signed char>(value));
                return t;
            }
            // No closing quote, so everything read goes back, last character first, and the quote
            // stands alone. Three characters are the most pushed back at once, and the buffer must
            // hold them.
            ungetc(c3);
            ungetc(c2);
            ungetc(c1);
        }
        else
        {
            c2 = getc();
            if (c1 != -1 && c2 == '\'')
            {
                t.code = UI_TOKEN_CHAR;
                t.character = int(static_cast<signed char>(value));
                return t;
            }
            // For 'ab this pushes b and then a, so after the lone quote the next token is the word
            // ab.
            ungetc(c2);
            ungetc(c1);
        }
        t.code = '\'';
        return t;
    }

    if (c == ':')
    {
        int n = getc();
        if (n == '=')
        {
            t.code = UI_TOKEN_ASSIGN;
            return t;
        }
        ungetc(n);
        t.code = ':';
        return t;
    }

    int sign = 0;
    // A sign joins a number only when a digit or point follows at once. So 3-5 gives the numbers 3
    // and -5, while 3 - 5 gives 3, a minus and 5.
    if (c == '+' || c == '-')
    {
        int n = getc();
        if (isDigit(n) || n == '.')
        {
            sign = c;
            c = n;
        }
        else
        {
            ungetc(n);
            t.code = c;
            return t;
        }
    }
    if (isDigit(c) || c == '.')
    {
        double value = 0;
        int digits = 0;
        while (isDigit(c))
        {
            value = value * 10 + (c - '0');
            digits++;
            c = getc();
        }
        if (c == '.')
        {
            int after = getc();
            // Digits on one side are enough: 5. is 5 and .5 is 0.5.
            if (!digits && !isDigit(after))
            {
                // A point with no digit on either side is no number.
                ungetc(after);
                if (sign)
                {
                    // The point goes on top of the character after it, so -.x gives a minus, a
                    // point and the word x in order.
                    ungetc('.');
                    t.code = sign;
                    return t;
                }
                t.code = '.';
                return t;
            }
            // Each further digit weighs a tenth of the one before: -2.25 is built as 2 + 0.2 +
            // 0.05 and negated at the end. Exponents are not read, so 1e5 gives the number 1 and
            // the word e5.
            double scale = 0.1;
            c = after;
            while (isDigit(c))
            {
                value += (c - '0') * scale;
                scale *= 0.1;
                c = getc();
            }
        }
        ungetc(c);
        t.code = UI_TOKEN_NUMBER;
        t.number = float(sign == '-' ? -value : value);
        return t;
    }
    t.code = c;
    return t;
}

UI_Token UI_Lexer::binaryToken()
{
    // The binary form never pushes a character back, so its numbers are
    // read straight from the bytes, in file order, by the shared decoders.
    UI_Token t;
    t.line = myLine;
    // Running out exactly between two tokens is the normal end; a single byte left over is an
    // error.
    const size_t left = mySize - myPos;
    if (left == 0)
        return t;
    if (left < 2)
        return fail("binary dialog ends inside a token code");
    // Codes are signed 16-bit values, high byte first: the bytes 01 18 give 280, the code that the
    // word BUTTON has in text.
    int code = int(int16_t(UTgetBigEndian16(myData + myPos)));
    myPos += 2;
    t.code = code;
    switch (code)
    {
    case UI_TOKEN_STRING:
    case UI_TOKEN_IDENT:
    {
        if (mySize - myPos < 2)
            return fail("binary dialog ends inside a text length");
        // The 16-bit length bounds the text; only the text form stops a
        // string at its reading buffer.
        size_t len = UTgetBigEndian16(myData + myPos);
        myPos += 2;
        // Compared with the bytes that remain, so a large length cannot overflow the position.
        if (len > mySize - myPos)
            return fail("binary dialog ends inside a text");
        t.text.assign(reinterpret_cast<const char *>(myData + myPos), len);
        // A text stops at a zero byte, as the text form cannot hold one.
        t.text = t.text.c_str();
        // Advances by the stored length even when a zero byte cut the text: five bytes holding ab,
        // a zero and cd give ab, and all five are passed.
        myPos += len;
        break;
    }
    case UI_TOKEN_NUMBER:
    {
        if (mySize - myPos < 4)
            return fail("binary dialog ends inside a number");
        uint32_t bits = UTgetBigEndian32(myData + myPos);
        myPos += 4;
        float f;
        // Copies the bit pattern instead of converting the integer: the bytes 3F 80 00 00 give
        // 1.0.
        memcpy(&f, &bits, sizeof f);
        t.number = f;
        break;
    }
    case UI_TOKEN_CHAR:
    {
        if (mySize - myPos < 1)
            return fail("binary dialog ends inside a character");
        t.character = int(static_cast<signed char>(myData[myPos++]));
        break;
    }
    default:
        // Zero and negative codes all become the end token. Positive ones, such as keywords and
        // punctuation, are complete without further data.
        if (code <= 0)
            t.code = UI_TOKEN_END;
        break;
    }
    return t;
}
