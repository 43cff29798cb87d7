/*
 * Edits one line of text that shows and sets a UI_Value. valueChanged formats the value into
 * myText, typing, pasting and the outside editor change that text, and commit writes it back and
 * announces it, usually when the keyboard focus leaves. Anchor, cursor and first visible position
 * are byte offsets into myText; -1 in the first two means no cursor. A press sets bits in
 * myEditState that dragMoved and loseFocus read to choose between selecting, dragging text, the
 * number ladder and recalling. Drawing runs drawPreparation, drawText and drawLadderAndFinish in
 * that order. The cut buffer, the release offset and the ladder are shared by all fields.
 */
#include "ui/UI_InputField.h"

#include "input/UT_DragTypes.h"
#include "io/VFS_Open.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Process.h"
#include "ui/UI_Look.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_StreamGenerator.h"
#include "ui/UI_Value.h"
#include "ui/UI_XCF.h"
#include "util/UT_FileUtil.h"
#include "util/UT_FontText.h"
#include "util/UT_Process.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string.h>
#include <typeinfo>

namespace {

// Pasted text is bounded: a field holds one line.
const size_t theMaxPaste = 8191;
// How long after a click, in milliseconds, a second click at one place still selects the whole
// text; scrollDue ends the wait.
const int theDoubleClickMs = 500;

const unsigned char ESC = 27, BS = 8, LF = 10, CR = 13, FF = 12, TAB = 9,
                    DEL = 127;

// A character that is text rather than a control: what typing inserts and
// what a file read back keeps. Bytes above 127 are text (the bytes of a
// UTF-8 character), which the C locale's isprint would call unprintable.
bool isTextCharacter(unsigned char c) { return c >= 32 && c != DEL; }

// The character maps shared by all fields: 0 refuses the character,
// anything else is the character to insert.
struct CharMaps
{
    // Entries not filled in below stay 0, so the two number maps refuse whatever they don't list.
    unsigned char floatMap[256] = {};
    unsigned char integerMap[256] = {};
    unsigned char identifierMap[256] = {};
    unsigned char noBlankMap[256] = {};

    CharMaps()
    {
        const unsigned char controls[] = {ESC, BS, LF, CR, FF, TAB};
        // Without these entries a strict number field would refuse Backspace, Enter and Escape
        // along with the letters.
        for (unsigned char c : controls)
            floatMap[c] = integerMap[c] = c;
        for (const char *p = "0123456789+-"; *p; p++)
            floatMap[(unsigned char)*p] = integerMap[(unsigned char)*p] =
                (unsigned char)*p;
        // Only the float map takes the exponent letter and the point; "1.5e-3" passes it, while
        // the integer map refuses both the "." and the "e".
        floatMap[int('e')] = 'e';
        floatMap[int('.')] = '.';
        // Index 0 is left out, so both of these maps refuse a null character.
        for (int c = 1; c < 256; c++)
        {
            // Letters, digits and control characters stay and anything else becomes "_": "my
            // name-1" turns into "my_name_1".
            identifierMap[c] =
                (std::isalnum(c) || std::iscntrl(c)) ? (unsigned char)c : '_';
            // Line feed and carriage return stay themselves because insertKey must still see them
            // as the keys that end the editing.
            noBlankMap[c] = (std::isspace(c) && c != LF && c != CR)
                                ? '_'
                                : (unsigned char)c;
        }
    }
};

// The tables are built on the first call and live until the program ends, so a field may keep a
// bare pointer to one of them in myCharMap.
const CharMaps &charMaps()
{
    static const CharMaps theMaps;
    return theMaps;
}

// The process-wide cut buffer and the value that holds a text during a
// recall.
int theReleaseOffset[2] = {0, 0};

// One buffer for all fields, built on first use: text cut in one field can be pasted in another
// even without a system clipboard.
UI_Value &cutBuffer()
{
    static UI_Value theBuffer("");
    return theBuffer;
}

// The first decimals of a float's fraction as an integer, cut rather than
// rounded. They are read from the float's shortest decimal form, the number
// it was written as: 0.7f lies just below 0.7 (0.69999998...), and cutting
// its binary value would show .69 and write that back on a commit.
double fractionDigits(float v, int decimals)
{
    char text[128];
    const std::to_chars_result r = std::to_chars(
        text, text + sizeof(text) - 1, v, std::chars_format::fixed);
    // A number that doesn't fit the buffer counts as having no fraction. The buffer's last byte is
    // held back from to_chars for the terminating null written next.
    if (r.ec != std::errc())
        return 0;
    *r.ptr = '\0';
    const char *p = strchr(text, '.');
    if (p)
        p++;
    double f = 0;
    // Digits past the end of the written fraction count as 0. For 0.7f and two decimals the text
    // is "0.7": the first step gives 7, the second finds no digit and gives 70, which the caller
    // prints as ".70".
    for (int k = 0; k < decimals; k++)
    {
        int digit = 0;
        if (p && *p >= '0' && *p <= '9')
            digit = *p++ - '0';
        f = f * 10 + digit;
    }
    return f;
}

// The text of a float value with a fixed number of digits and decimals:
// the integer part right-aligned in the digits, the decimals after a
// point, leading zeros blanked.
std::string formatFixed(float value, int digits, int decimals)
{
    std::string out;
    double v = value;
    if (v < 0)
    {
        out = "-";
        v = -v;
        // The minus sign takes up one of the digits' places, so negative and positive numbers come
        // out equally wide.
        digits--;
    }
    const size_t start = out.size();
    double i = std::trunc(v);
    char buf[400];
    if (digits > 0)
        std::snprintf(buf, sizeof buf, "%*g", digits > 300 ? 300 : digits, i);
    else
        std::snprintf(buf, sizeof buf, "%g", i);
    out += buf;
    if (decimals > 0)
    {
        int d = decimals > 30 ? 30 : decimals;
        std::snprintf(buf, sizeof buf, ".%0*g", d, fractionDigits(float(v), d));
        out += buf;
    }
    // Blanks the zeros in front of the first significant character. With 4 digits and 2 decimals,
    // 0.05 is first "   0.05" and ends as "    .05". Without decimals the last zero has nothing
    // behind it and stays, so 0 still shows as "0".
    for (size_t k = start; k < out.size(); k++)
    {
        char c = out[k];
        if (c != '0' && c != ' ' && c != '-')
            break;
        if (c == '0' && k + 1 < out.size() &&
            (out[k + 1] == '0' || decimals > 0))
            out[k] = ' ';
    }
    return out;
}

} // namespace

UI_InputField::UI_InputField(UI_Look *look, float width, float height)
    : UI_HelpFeel(look, width, height, UI_LAYOUT_FREE, 0, 0)
{
}

namespace {

// The ladder every field shares; it lives for the rest of the program.
UI_XCF *theFieldLadder = nullptr;

} // namespace

// Created on the first request and then handed from field to field. At most one field can hold it
// as a child, so the ladder's parent tells which field is using it.
UI_XCF *UI_InputField::getLadder()
{
    if (!theFieldLadder)
        theFieldLadder = new UI_XCF();
    return theFieldLadder;
}

// Hangs the shared ladder under this field at the pointer. Does nothing unless the option is on,
// the field has a value and its type is a number; the caller checks UI_INPUT_LADDER afterwards to
// learn whether it opened.
void UI_InputField::openLadder(const UI_Event &event)
{
    if (!(fieldOptions & UI_INPUT_MIDDLE_LADDER) || !getValue() ||
        (myFieldType != UI_INPUT_INTEGER && myFieldType != UI_INPUT_FLOAT))
        return;
    RE_OGLRender *r = getRenderer();
    const float ppu = float(UIpixelsPerUnit(r));
    int x = event.state.x, y = event.state.y;
    windowToLocal(x, y);
    // The event is in window pixels while children are placed in units, so the local position is
    // divided by the pixels per unit.
    const float ux = float(x) / ppu, uy = float(y) / ppu;
    UI_XCF *ladder = getLadder();
    // The ladder may still hang under another field, or under this one; it leaves that parent
    // before it is set up anew.
    if (UI_Feel *old = ladder->getParentFeel())
        old->removeChild(ladder);
    const bool integer = myFieldType == UI_INPUT_INTEGER;
    ladder->setKind(integer ? UI_XCF_INTEGER : UI_XCF_FLOAT);
    ladder->setValue(getValue());
    ladder->setSize(0, 0);
    ladder->defaultSize(r);
    const float w = ladder->getUnitWidth(), h = ladder->getUnitHeight();
    // Centres the ladder on the pointer from side to side. In height the pointer lies a sixth of
    // the way into an integer ladder and halfway into a float one: pressing at 2 units with a
    // ladder 3 units high puts its origin at 1.5 or at 0.5.
    ladder->setPosition(ux - w / 2, uy - (integer ? h / 6 : h / 2));
    appendChild(ladder);
    ladder->setOpen(isOpen());
    myEditState |= UI_INPUT_LADDER;
    myFlags.set(UI_FEEL_ARMED, 1);
}

void UI_InputField::closeLadder()
{
    // Giving up the keyboard focus on the release clears the ladder bit
    // before the ladder is closed: the ladder hanging under this field
    // tells as well that it is open.
    UI_XCF *ladder = theFieldLadder;
    const bool attached = ladder && ladder->getParentFeel() == this;
    if (!attached && !(myEditState & UI_INPUT_LADDER))
        return;
    ladder = getLadder();
    if (attached)
        removeChild(ladder);
    // The ladder lives on after this use, so it lets go of this field's value here; openLadder
    // gives it the next one.
    ladder->setValue(nullptr);
    myEditState &= ~UI_INPUT_LADDER;
    myFlags.set(UI_FEEL_ARMED, 0);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_InputField::destroy()
{
    // The shared ladder is taken out before the base class tears the field down, so that it is no
    // longer one of the children by then.
    if (theFieldLadder && theFieldLadder->getParentFeel() == this)
        removeChild(theFieldLadder);
    UI_HelpFeel::destroy();
}

UI_InputField::~UI_InputField()
{
    // The shared ladder is not this field's to delete.
    if (theFieldLadder && theFieldLadder->getParentFeel() == this)
        removeChild(theFieldLadder);
    // The timer holds a pointer to this field and would call scrollDue on a deleted object if it
    // outlived it.
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
}

UI_Value *UI_InputField::getCutBuffer() { return &cutBuffer(); }

// A shift in pixels that loseFocus adds to the release position, for the case that the field moved
// between press and release. beginPress sets it back to 0, so a shift counts for one press only.
void UI_InputField::setReleaseOffset(int dx, int dy)
{
    theReleaseOffset[0] = dx;
    theReleaseOffset[1] = dy;
}

void UI_InputField::getReleaseOffset(int &dx, int &dy)
{
    dx = theReleaseOffset[0];
    dy = theReleaseOffset[1];
}

RE_OGLFont *UI_InputField::findResourceFont(RE_OGLRender *r,
                                            const char *faceResource,
                                            const char *sizeResource)
{
    UI_Manager *m = getManager();
    const char *face =
        m ? m->getResource(faceResource, "Helvetica") : "Helvetica";
    float size = m ? m->getResourceFloat(sizeResource, 11.0f) : 11.0f;
    return r->findFont(face, size);
}

RE_OGLFont *UI_InputField::getFont(RE_OGLRender *r)
{
    // The font is looked up once and kept, so a later change of the resources doesn't reach a
    // field that already has one. Without a render the answer is whatever was found before,
    // possibly null.
    if (!myFont && r)
        myFont = findResourceFont(r, "InputFont", "InputFontSize");
    return myFont;
}

// Chooses how the value is formatted and parsed, and the character map with it. A text type
// removes the map, so setIdentifierMap and setNoBlankMap have to come after this call. A type not
// listed here keeps the map it finds.
void UI_InputField::setFieldType(int type)
{
    myFieldType = type;
    if (type == UI_INPUT_TEXT)
        myCharMap = nullptr;
    else if (type == UI_INPUT_FLOAT)
        myCharMap = charMaps().floatMap;
    else if (type == UI_INPUT_INTEGER)
        myCharMap = charMaps().integerMap;
}

void UI_InputField::setIdentifierMap()
{
    myCharMap = charMaps().identifierMap;
}

void UI_InputField::setNoBlankMap() { myCharMap = charMaps().noBlankMap; }

// --- text geometry

int UI_InputField::charWidth(int i)
{
    RE_OGLFont *f = getFont(getRenderer());
    if (!f || i < 0)
        return 0;
    const char c = i < int(myText.size())
                       ? char(UTfontCharAt(myText, size_t(i)).glyph)
                       : 'w';
    return f->getCharWidth(c);
}

// Steps by whole characters, since the offsets count bytes and a character may take several of
// them. A negative offset counts as 0.
int UI_InputField::nextChar(int i) const
{
    return int(UTfontCharNext(myText, size_t(i < 0 ? 0 : i)));
}

int UI_InputField::prevChar(int i) const
{
    return i <= 0 ? 0 : int(UTfontCharPrev(myText, size_t(i)));
}

// Moves the offsets back to the start of the character they fall into. It is needed after the text
// was replaced: an offset that was good in the old text may lie in the middle of a character of
// the new one. The value -1 and both ends stay as they are.
void UI_InputField::snapToChars()
{
    auto snap = [&](int &at) {
        if (at > 0 && at < int(myText.size()))
            at = int(UTfontCharStart(myText, size_t(at)));
    };
    snap(myAnchor);
    snap(myCursor);
    snap(myFirstVisible);
}

int UI_InputField::textArea()
{
    // The pixel rectangle is brought up to date first because the width is read from it.
    updatePixelRect();
    return getWidth() - 4;
}

// How far a centred text is shifted to the right. Only the characters that fit from the first
// visible one on count: with an area of 96 pixels and 40 pixels of text the shift is 28. draw and
// indexAt both use it, so the pointer hits what is seen.
int UI_InputField::textOffset()
{
    if (!(fieldOptions & UI_INPUT_CENTERED) || myText.empty() ||
        !getFont(getRenderer()))
        return 0;
    const int area = textArea();
    int sum = 0;
    for (int i = myFirstVisible; i < int(myText.size()); i = nextChar(i))
    {
        int w = charWidth(i);
        if (sum + w > area)
            break;
        sum += w;
    }
    return (area - sum) / 2;
}

// Scrolls the text left until the cursor is inside the area. With characters 10 pixels wide, an
// area of 50 and the cursor 6 characters along, the sum of 60 drops to 40 and two characters leave
// on the left. The sum must end below the area, not equal to it, so that the cursor's own column
// is seen.
void UI_InputField::revealForward()
{
    const int area = textArea();
    const int len = int(myText.size());
    int sum = 0;
    for (int i = myFirstVisible; i < myCursor && i < len; i = nextChar(i))
        sum += charWidth(i);
    while (sum >= area && myFirstVisible < len)
    {
        sum -= charWidth(myFirstVisible);
        myFirstVisible = nextChar(myFirstVisible);
    }
}

// Scrolls so that the cursor is visible with as much of the text before it as fits. It starts with
// the cursor's character as the first one and walks back: with 10-pixel characters, an area of 50
// and the cursor at 10, the sum reaches 40 at 7 and 50 at 6, so 7 becomes the first visible.
void UI_InputField::revealBackward()
{
    const int area = textArea();
    myFirstVisible = myCursor < 0 ? 0 : myCursor;
    int sum = charWidth(myFirstVisible);
    while (myFirstVisible > 0)
    {
        const int before = prevChar(myFirstVisible);
        sum += charWidth(before);
        if (sum >= area)
            break;
        myFirstVisible = before;
    }
}

// Byte offset of the gap between characters nearest to x, which is counted from the left edge of
// the text area. An x left of the text gives the first visible offset, one past its end gives the
// length.
int UI_InputField::indexAt(int x)
{
    x -= textOffset();
    const int area = textArea();
    const int len = int(myText.size());
    int i = myFirstVisible, sum = 0;
    while (i < len)
    {
        int w = charWidth(i);
        // The left half of a character, rounded up, belongs to the gap before it. For a width of 7
        // the pixels 0 to 3 stay before the character and 4 to 6 go on to the next.
        if (sum > area || x < sum + w - w / 2)
            break;
        sum += w;
        i = nextChar(i);
    }
    return i;
}

// --- showing and committing

void UI_InputField::showText(const std::string &text)
{
    const int len = int(myText.size());
    const bool allSelected = myAnchor == 0 && myCursor == len;
    myText = text;
    // The text now mirrors the value, so there is nothing left for commit to write.
    myFlags.set(UI_INPUT_DIRTY, 0);
    const int n = int(myText.size());
    // One offset beyond the shorter text sends all three back to the start, since the selection
    // they described is gone.
    if (myAnchor > n || myCursor > n || myFirstVisible > n)
        myAnchor = myCursor = myFirstVisible = 0;
    snapToChars();
    if (isOpen() && !(myEditState & UI_INPUT_HOLD_REDRAW))
        requestRedraw(UI_REDRAW_NOW, 1);
    if (allSelected)
    {
        myCursor = n;
        myAnchor = 0;
        revealForward();
    }
}

// Puts in a text without touching the value. It clears the edited mark, so a caller who wants the
// text written must call commit with force, as dropAccept does.
void UI_InputField::setText(const char *s)
{
    myText = s ? s : "";
    myFlags.set(UI_INPUT_DIRTY, 0);
    const int n = int(myText.size());
    if (myAnchor > n || myCursor > n || myFirstVisible > n)
        myAnchor = myCursor = myFirstVisible = 0;
    snapToChars();
    if (isOpen() && !(myEditState & UI_INPUT_HOLD_REDRAW))
        requestRedraw(UI_REDRAW_NOW, 1);
}

// Formats the value again by the field's type and shows it. Without a value the text becomes
// empty.
void UI_InputField::valueChanged(int reason)
{
    if (!isOpen())
    {
        // A closed field only notes that its text is out of date; doOpen does the formatting
        // later.
        myEditState |= UI_INPUT_STALE;
        return;
    }
    UI_Value *v = getValue();
    std::string text;
    if (v)
    {
        char buf[64];
        if (myFieldType == UI_INPUT_INTEGER)
        {
            UTintToString(buf, v->getInt());
            text = buf;
        }
        else if (myFieldType == UI_INPUT_FLOAT && digits < 0)
        {
            std::snprintf(buf, sizeof buf, "%g", double(v->getFloat()));
            text = buf;
        }
        else if (myFieldType == UI_INPUT_FLOAT)
            text = formatFixed(v->getFloat(), digits, decimals);
        else
        {
            std::string big(8192, '\0');
            v->getString(&big[0], int(big.size()));
            text = big.c_str();
        }
    }
    // For this reason the text shown until now is kept, so that Ctrl+Z can bring it back; it must
    // be saved before showText replaces it.
    if (reason == 3)
    {
        mySavedText = myText;
        myEditState |= UI_INPUT_CAN_RECALL;
    }
    showText(text);
    myEditState &= ~UI_INPUT_STALE;
}

// Writes a number; announces it when it differs from the old value and
// shows the value again when the value changed it (clamped or rounded).
template <typename T>
void UI_InputField::commitNumber(UI_Value &v, T n, bool whole)
{
    T old, now;
    // The value is read before and after the write: the first tells whether to announce, the
    // second whether the value took the number as it is. If it holds 5, limits itself to 10 and
    // gets 50, the change is announced and the field then shows 10.
    v.getValue(&old);
    v.setValue(n);
    v.getValue(&now);
    if (old != n)
        v.changed(this, 1, nullptr);
    // A value that clamped or rounded the number shows what it holds; so
    // does a text of which only the start was a number (".7.9" holds 0.7),
    // which would otherwise stay on show as if it were the value.
    if (now != n || !whole)
        valueChanged(0);
}

// Whether the text from its start up to end is the whole text, but for
// trailing blanks: the number read ended where the text does.
static bool readWhole(const char *text, const char *end)
{
    // No number was read at all, so the typed text can't stay on show as if it were the value.
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    return *end == 0;
}

// Writes the text into the value by the field's type and announces it. An unedited text is left
// alone unless force is set, which callers need when they replaced the text without marking it as
// edited.
void UI_InputField::commit(int force)
{
    if (!myFlags.isSet(UI_INPUT_DIRTY) && !force)
        return;
    // Once committed, the text shows from its beginning again.
    myFirstVisible = 0;
    UI_Value *v = getValue();
    if (!v)
    {
        myFlags.set(UI_INPUT_DIRTY, 0);
        return;
    }
    switch (myFieldType)
    {
    case UI_INPUT_TEXT:
        // Unlike a number, a text is announced on every commit, even when it equals the old one.
        v->setValue(myText.c_str());
        v->changed(this, 1, nullptr);
        valueChanged(0);
        break;
    case UI_INPUT_FLOAT:
    {
        char *end = nullptr;
        // The result is dropped: this call is made only to find where the number ends. For ".7.9"
        // it stops at the second point, and readWhole then makes commitNumber show the value
        // again.
        std::strtod(myText.c_str(), &end);
        commitNumber(*v, float(std::atof(myText.c_str())),
                     readWhole(myText.c_str(), end));
        break;
    }
    case UI_INPUT_INTEGER:
    {
        char *end = nullptr;
        std::strtol(myText.c_str(), &end, 10);
        commitNumber(*v, UTleadingInt(myText.c_str()),
                     readWhole(myText.c_str(), end));
        break;
    }
    default:
        v->changed(this, 1, nullptr);
        break;
    }
    // Needed here as well as in showText: valueChanged returns early on a closed field, and
    // commitNumber may not call it at all.
    myFlags.set(UI_INPUT_DIRTY, 0);
}

void UI_InputField::saveText()
{
    mySavedText = myText;
    myEditState |= UI_INPUT_CAN_RECALL;
}

void UI_InputField::recallText()
{
    if (myEditState & UI_INPUT_CAN_RECALL)
    {
        // The swap value holds what was shown; the saved text stays, so a
        // second recall shows the same text again.
        UI_Value swap(myText.c_str());
        myText = mySavedText;
        const int n = int(myText.size());
        if (myAnchor > n || myCursor > n || myFirstVisible > n)
            myAnchor = myCursor = myFirstVisible = 0;
    }
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// --- editing primitives

void UI_InputField::deleteSelection()
{
    int a = myAnchor < myCursor ? myAnchor : myCursor;
    int b = myAnchor < myCursor ? myCursor : myAnchor;
    a = a < 0 ? 0 : a;
    const int len = int(myText.size());
    b = b > len ? len : b;
    if (b > a)
        myText.erase(size_t(a), size_t(b - a));
    myAnchor = myCursor = a;
    // The cursor landed at or before the left edge, so earlier text is brought into view around
    // it.
    if (a <= myFirstVisible)
        revealBackward();
    markDirty();
}

// Inserts one byte at the cursor, in place of any selection. A character of several bytes arrives
// in as many calls, so until its last byte is in, the cursor may stand inside it.
void UI_InputField::insertChar(char c)
{
    if (myAnchor < 0)
        myAnchor = myCursor = 0;
    if (myAnchor != myCursor)
        deleteSelection();
    int at = myAnchor > int(myText.size()) ? int(myText.size()) : myAnchor;
    myText.insert(size_t(at), 1, c);
    myAnchor = myCursor = at + 1;
    revealForward();
    markDirty();
}

// Deletes the selection if there is one, otherwise one character: the one before the cursor for
// Backspace, the one after it for Delete.
void UI_InputField::deleteOne(int backspace)
{
    if (myAnchor != myCursor)
    {
        deleteSelection();
        return;
    }
    const int len = int(myText.size());
    // A delete key is an edit even with nothing to delete: the text counts
    // as edited and is written back when the focus leaves.
    markDirty();
    if (myCursor < 0 || len == 0)
        return;
    int p = myAnchor < len ? myAnchor : len;
    // A whole character goes, however many bytes it takes.
    int at;
    if (backspace)
        at = prevChar(p);
    else
        at = p == len ? prevChar(len) : p;
    // Three cases meet here. Backspace at 5 in a plain text has p 5 and at 4 and erases 4 to 5.
    // Delete at 5 has at equal to p and erases up to the next character. Delete at the end has
    // nothing behind it and takes the last character instead.
    const int end = p > at ? p : nextChar(at);
    myText.erase(size_t(at), size_t(end - at));
    myAnchor = myCursor = at;
    if (at <= myFirstVisible)
        revealBackward();
}

void UI_InputField::selectAll()
{
    myAnchor = 0;
    myCursor = int(myText.size());
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// Handles one typed or pasted character and answers 0 if the map refused it, otherwise 1. Pastes
// and the outside editor's text pass through here too, so the map applies to them: in a field
// without blanks a pasted "a b" becomes "a_b".
int UI_InputField::insertKey(char ch, const UI_Event &event)
{
    unsigned char c = (unsigned char)ch;
    int answer = 1;
    // Tab leaves the field whatever the map: a map that turns blanks into
    // "_" would otherwise keep the user in the field, typing underscores.
    if (myCharMap && c != TAB)
    {
        // A refused character becomes 0 under the strict filter and ends as a warning below.
        // Without that filter it is still handled as typed, and only the answer tells the caller.
        unsigned char m = myCharMap[c];
        if (m)
            c = m;
        else if (strictFilter)
            c = 0;
        else
            answer = 0;
    }
    switch (c)
    {
    case BS:
    case DEL:
        deleteOne(c == BS);
        requestRedraw(UI_REDRAW_NOW, 1);
        break;
    case TAB:
    {
        // This field gives up the focus first, which commits its text before the next field starts
        // editing.
        setKeyboardFocus(this, 0);
        if (UI_Feel *parent = getParentFeel())
        {
            // Shift goes to the previous field.
            int direction = (event.state.modifiers & UI_MOD_SHIFT) ? 0 : 1;
            UI_Feel *next = parent->findNextFocus(this, direction);
            if (next && next != this)
                next->setKeyboardFocus(next, 1);
        }
        break;
    }
    case LF:
    case CR:
    case ESC:
        // Escape commits like Enter.
        setKeyboardFocus(this, 0);
        break;
    case FF:
        requestRedraw(UI_REDRAW_NOW, 1);
        break;
    default:
        if (isTextCharacter(c))
        {
            insertChar(char(c));
            requestRedraw(UI_REDRAW_NOW, 1);
        }
        else
        {
            // Nothing is inserted; the redraw asked for next finds this mark in drawPreparation
            // and plays the sound.
            myFlags.set(UI_INPUT_WARN, 1);
            requestRedraw(UI_REDRAW_NOW, 1);
        }
        break;
    }
    return answer;
}

int UI_InputField::commandKey(char ch, const UI_Event &event)
{
    const int c = std::tolower((unsigned char)ch);
    // Alt is tested first, so with Alt and Ctrl held together the key counts as an Alt command.
    if (event.state.modifiers & UI_MOD_ALT)
    {
        if (c == 'a')
            selectAll();
        else if (c == 'e')
            editExternally(event);
    }
    else if (event.state.modifiers & UI_MOD_CTRL)
    {
        switch (c)
        {
        case 'c':
            copy();
            break;
        case 'v':
            paste(event);
            break;
        case 'x':
            cut();
            break;
        case 'z':
            recallText();
            break;
        default:
            break;
        }
    }
    return 1;
}

// --- cut buffer

void UI_InputField::copy()
{
    int a = myAnchor < myCursor ? myAnchor : myCursor;
    int b = myAnchor < myCursor ? myCursor : myAnchor;
    std::string piece = myText;
    if (a >= 0 && b > a && b <= int(myText.size()))
        piece = myText.substr(size_t(a), size_t(b - a));
    cutBuffer().setValue(piece.c_str());
    cutBuffer().changed(this, 1, nullptr);
    // Other programs paste it too.
    UI_Manager::copyToClipboard(cutBuffer().getStringPointer(), this);
}

// --- drag and drop

void *UI_InputField::getDragData(const char *kind, int index)
{
    if (!kind)
        return nullptr;
    if (!UTisTextType(kind))
        return UI_HelpFeel::getDragData(kind, index);
    if (index != 0)
        return nullptr;
    copy();
    return const_cast<char *>(cutBuffer().getStringPointer());
}

int UI_InputField::canDrop(const char *type, void *data)
{
    if (!type)
        return 0;
    if (UTisTextType(type))
        return 1;
    return UI_HelpFeel::canDrop(type, data);
}

int UI_InputField::dropTest(UI_DragSource *source)
{
    // A delegate takes over the whole decision here, as it does in dropAccept and dropChoices; the
    // field's own rules aren't consulted then.
    if (myDropDelegate)
        return myDropDelegate->dropTest(source);
    const int base = UI_HelpFeel::dropTest(source);
    if (base)
        return base;
    return source && source->hasDragKind("text");
}

int UI_InputField::dropAccept(UI_DragSource *source, const char *kind)
{
    if (myDropDelegate)
        return myDropDelegate->dropAccept(source, kind);
    if (source && UTisTextType(kind))
        if (const char *data =
                static_cast<const char *>(source->getDragData("text", 0)))
        {
            // The dropped text replaces the whole field. strnlen keeps the read within the paste
            // limit however long the source's string is.
            std::string text(data, strnlen(data, theMaxPaste));
            setText(text.c_str());
            // setText has just cleared the edited mark, so the commit has to be forced.
            commit(1);
            return 1;
        }
    return UI_HelpFeel::dropAccept(source, kind);
}

void UI_InputField::dropChoices(UI_DragSource *source,
                                std::vector<UI_DropChoice> &choices)
{
    if (myDropDelegate)
    {
        myDropDelegate->dropChoices(source, choices);
        return;
    }
    UI_HelpFeel::dropChoices(source, choices);
    if (!source)
        return;
    if (void *data = source->getDragData("text", 0))
        choices.push_back({"text", "Text", data});
}

void UI_InputField::cut()
{
    // Without a selection the whole text is cut, matching what copy takes.
    if (myAnchor == myCursor)
        selectAll();
    copy();
    deleteSelection();
}

void UI_InputField::insertText(const std::string &text, const UI_Event &event)
{
    int delivered = 0;
    for (char c : text)
        if (!insertKey(c, event) && !delivered)
        {
            delivered = 1;
            if (UI_Queue *q = getQueue())
                q->processEvents(0);
        }
}

void UI_InputField::paste(const UI_Event &event)
{
    // The system clipboard holds what this or another program copied last;
    // without one, the fields' own cut buffer.
    UI_Clipboard *clip = UI_Manager::getClipboard();
    const char *s = clip ? clip->getText() : cutBuffer().getStringPointer();
    if (!s || !*s)
    {
        myFlags.set(UI_INPUT_WARN, 1);
        return;
    }
    // The characters are copied before anything is inserted, because insertText may process
    // events, and during those the clipboard can change under the pointer.
    std::string text(s);
    if (text.size() > theMaxPaste)
        text.resize(theMaxPaste);
    if (myAnchor < 0)
        myAnchor = myCursor = 0;
    if (myAnchor != myCursor)
        deleteSelection();
    insertText(text, event);
    // Marks the field as edited even if the strict filter kept every character out.
    markDirty();
}

// --- the outside editor

std::vector<std::string> UI_InputField::editorCommand(const char *file)
{
    std::vector<std::string> argv;
    // Words split at blanks; no shell sees the text.
    std::string word;
    // The loop ends inside its body so that the word before the terminating null is stored too. An
    // editor setting of "vi -n" gives the words "vi" and "-n"; several blanks in a row add no
    // empty words.
    for (const char *p = UTgetEditor();; p++)
    {
        if (!*p || *p == ' ' || *p == '\t')
        {
            if (!word.empty())
                argv.push_back(word);
            word.clear();
            if (!*p)
                break;
        }
        else
            word.push_back(*p);
    }
    // The file is a word of its own, so blanks in its path don't split it.
    argv.push_back(file ? file : "");
    return argv;
}

int UI_InputField::isEditingExternally() const
{
    return myEditor && myEditor->isRunning();
}

void UI_InputField::pollExternalEditor()
{
    if (myEditor)
        myEditor->poll();
}

// Writes the text to a temporary file and starts the user's editor on it without waiting. The end
// of the command comes back as a change of myEditorDone, which handleEvent passes to editorDone.
// Only one editor per field can run at a time.
void UI_InputField::editExternally(const UI_Event &)
{
    if (isEditingExternally())
        return;
    const char *folder = UTgetTempDirectory();
    char path[4096];
    const int fd = SYSmakeTempFile(folder ? folder : "/tmp", "hstr",
                                   ".str", path, sizeof(path));
    FILE *fp = fd >= 0 ? SYSfdopen(fd, "wb") : nullptr;
    if (!fp)
    {
        // A descriptor that no stream took over must be closed by hand; otherwise fclose does it.
        if (fd >= 0)
            SYScloseFd(fd);
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                 "%s: couldn't create temp file \"%s\"",
                                 "UI_InputField", path);
        return;
    }
    const bool written =
        std::fwrite(myText.data(), 1, myText.size(), fp) == myText.size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts as much as
    // that of fwrite.
    if (std::fclose(fp) != 0 || !written)
    {
        SYSremoveFile(path);
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                 "%s: couldn't create temp file \"%s\"",
                                 "UI_InputField", path);
        return;
    }
    myTempFile = path;
    if (!myEditor)
    {
        myEditorDone.reset(new UI_Value());
        myEditor.reset(new UI_UnixCommand(myEditorDone.get()));
        myEditor->setModal(1);
    }
    // The field listens before the command starts, so the end of a very short command isn't
    // missed.
    myEditorDone->addDependent(this);
    // The command line is quoted so that the command's own splitting
    // gives back exactly these words.
    std::vector<std::string> words = editorCommand(path);
    std::vector<char *> argv;
    // These pointers lead into the strings of words, which has to stay alive and unchanged until
    // the line is quoted.
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::string line(size_t(UTquoteArgsLength(argv.data())) + 1, '\0');
    UTquoteArgs(&line[0], argv.data());
    myEditor->setValue(line.c_str());
    myEditor->changed(this, 1, nullptr);
    // The command didn't start or is no longer running: the field stops listening and the file
    // goes.
    if (!myEditor->isRunning())
    {
        myEditorDone->removeDependent(this);
        SYSremoveFile(path);
        myTempFile.clear();
    }
}

// Reads the edited file back, joins it into one line and puts it in place of the field's text. The
// value isn't written here; the edited mark leaves that to the next commit.
void UI_InputField::editorDone(const UI_Event &event)
{
    if (myEditorDone)
        myEditorDone->removeDependent(this);
    if (myTempFile.empty())
        return;
    const std::string path = myTempFile;
    // The name is cleared before the text goes in, because inserting may process events; a second
    // call finds no name and returns.
    myTempFile.clear();
    std::unique_ptr<std::istream> in = vfsOpenDiskRead(path.c_str());
    if (!in)
    {
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                 "%s: couldn't read temp file \"%s\"",
                                 "UI_InputField", path.c_str());
        return;
    }
    // Printable characters stay; a run of others between them is one
    // blank; none at the start or the end.
    std::string text;
    bool gap = false;
    char piece[512];
    while (vfsReadLinePiece(*in, piece, sizeof(piece)) &&
           text.size() < theMaxPaste)
    {
        for (const char *p = piece; *p; p++)
        {
            // Line ends and tabs only set the gap, which becomes one blank before the next kept
            // character. "one", a line end, a tab and "two" give "one two", and a line end after
            // the last word adds nothing.
            if (isTextCharacter((unsigned char)*p))
            {
                if (gap && !text.empty())
                    text.push_back(' ');
                gap = false;
                text.push_back(*p);
            }
            else
                gap = true;
        }
    }
    // The stream is closed before its file is removed.
    in.reset();
    SYSremoveFile(path.c_str());
    // The loop checks the length only between pieces, so the last piece may have gone past the
    // limit.
    if (text.size() > theMaxPaste)
        text.resize(theMaxPaste);
    selectAll();
    // The characters go in as typed, over the selected text: an empty
    // text is a Backspace that deletes it.
    if (text.empty())
        insertKey(char(BS), event);
    else
        insertText(text, event);
    markDirty();
    selectAll();
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// --- keyboard and focus

void UI_InputField::keyPressed(UI_Event *event)
{
    // Keys reach the text only while the field is being edited; otherwise the base class gets
    // them.
    if (!myFlags.isSet(UI_INPUT_EDITING))
    {
        UI_HelpFeel::keyPressed(event);
        return;
    }
    const int shift = (event->state.modifiers & UI_MOD_SHIFT) != 0;
    const int len = int(myText.size());
    switch (event->type)
    {
    case UI_KEYBOARD:
    {
        char c = char(event->state.value & 0xff);
        if (event->state.modifiers & (UI_MOD_ALT | UI_MOD_CTRL))
            commandKey(c, *event);
        else
            insertKey(c, *event);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        break;
    }
    case UI_ARROW_KEY:
        // Value 3 moves to the previous character and 4 to the next. With Shift the anchor stays
        // behind and the selection grows; without it the anchor follows and the selection is gone.
        if (event->state.value == 3)
        {
            if (myCursor > 0)
                myCursor = prevChar(myCursor);
            if (!shift)
                myAnchor = myCursor;
            // Equality counts too: a cursor on the left edge would otherwise hide the text it is
            // moving toward.
            if (myCursor <= myFirstVisible)
                revealBackward();
            requestRedraw(UI_REDRAW_NOW, 1);
        }
        else if (event->state.value == 4)
        {
            if (myCursor < len)
                myCursor = nextChar(myCursor);
            if (!shift)
                myAnchor = myCursor;
            revealForward();
            requestRedraw(UI_REDRAW_NOW, 1);
        }
        break;
    case UI_KEYOTHER:
        if (event->state.value == UI_KEY_HOME)
        {
            myCursor = 0;
            if (!shift)
                myAnchor = 0;
            myFirstVisible = 0;
            requestRedraw(UI_REDRAW_NOW, 1);
        }
        else if (event->state.value == UI_KEY_END)
        {
            myCursor = len;
            if (!shift)
                myAnchor = myCursor;
            revealForward();
            requestRedraw(UI_REDRAW_NOW, 1);
        }
        break;
    default:
        break;
    }
}

void UI_InputField::keyboardFocusGained()
{
    // Counts this field among those taking text; keyboardFocusLost takes the 1 back, so the two
    // must stay paired.
    if (UI_Queue *q = getQueue())
        q->changeTextEntryCount(1);
    // No cursor means the focus didn't come from a press, which places one first. The whole text
    // is then selected, ready to be typed over.
    if (myCursor < 0)
    {
        myAnchor = 0;
        myCursor = int(myText.size());
        revealForward();
    }
    // The text as it was before this round of editing is what Ctrl+Z brings back.
    saveText();
    myFlags.set(UI_INPUT_EDITING, 1);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_InputField::keyboardFocusLost(UI_Feel *)
{
    if (UI_Queue *q = getQueue())
        q->changeTextEntryCount(-1);
    myEditState &= uint16_t(~(UI_INPUT_LADDER | UI_INPUT_RIGHT_PRESS |
                              UI_INPUT_TEXT_DRAG | UI_INPUT_PRESS_IN_SEL));
    myFlags.set(UI_INPUT_EDITING, 0);
    // The selection goes before the commit: otherwise showText could find the whole text selected
    // and select it again in a field that no longer has the focus.
    myAnchor = myCursor = -1;
    commit(0);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_InputField::doClose()
{
    // Giving up the focus first lets an edited text be committed before the base class closes the
    // field.
    setKeyboardFocus(this, 0);
    UI_HelpFeel::doClose();
}

void UI_InputField::doOpen()
{
    // The base class opens the field first, since valueChanged on a closed one would only mark it
    // out of date again. The hold bit keeps showText from asking for an immediate redraw in the
    // middle of opening.
    UI_HelpFeel::doOpen();
    if (myEditState & UI_INPUT_STALE)
    {
        myEditState |= UI_INPUT_HOLD_REDRAW;
        valueChanged(0);
        myEditState &= ~UI_INPUT_HOLD_REDRAW;
    }
}

void UI_InputField::handleEvent(UI_Event *event)
{
    if (event->type == UI_VALUE_CHANGE && myEditorDone &&
        event->value == myEditorDone.get())
    {
        editorDone(*event);
        return;
    }
    if (event->type == UI_REDRAW_INPLACE && event->data == 1)
        valueChanged(0);
    // Only a timer event that one of this field's own waits is pending for is taken; other timer
    // events go on to the base class.
    if (event->type == UI_TIMER &&
        (myEditState & (UI_INPUT_SCROLL_TIMER | UI_INPUT_DOUBLE_CLICK)))
    {
        scrollDue(event);
        return;
    }
    UI_HelpFeel::handleEvent(event);
}

// --- pointer

int UI_InputField::pressAt(const UI_Event &event)
{
    // An event without a pointer position counts as one at the right end of the text area, and a
    // press beyond that end is brought back to it.
    int x = textArea();
    if (event.type == UI_BUTTON || event.type == UI_MOTION)
    {
        int px = event.state.x, py = event.state.y;
        windowToLocal(px, py);
        px -= 2;
        x = px < x ? px : x;
    }
    int i = indexAt(x);
    if (myAnchor == myCursor)
    {
        myAnchor = myCursor = i;
        return 0;
    }
    int a = myAnchor < myCursor ? myAnchor : myCursor;
    int b = myAnchor < myCursor ? myCursor : myAnchor;
    return i >= a && i <= b;
}

// Moves the cursor end of the selection to the pointer and answers whether anything visible
// changed. Pointer moves pass step 0 and only select; the timer passes step 1, which also scrolls
// by one character while the pointer is outside the area.
int UI_InputField::dragTo(const UI_Event &event, int step)
{
    int x = event.state.x, y = event.state.y;
    windowToLocal(x, y);
    x -= 2;
    const int area = textArea();
    const int len = int(myText.size());
    const int oldFirst = myFirstVisible, oldCursor = myCursor;
    int scrolling = 0, d = 0;
    if (x < 0 && myFirstVisible > 0)
    {
        if (step == 1)
            myFirstVisible = prevChar(myFirstVisible);
        scrolling = myFirstVisible > 0;
        d = -x;
    }
    else if (x > area && (myEditState & UI_INPUT_PAST_RIGHT) &&
             myFirstVisible < len)
    {
        if (step == 1)
            myFirstVisible = nextChar(myFirstVisible);
        scrolling = myFirstVisible < len;
        d = x - area;
    }
    UI_Manager *m = getManager();
    if (scrolling)
    {
        // The timer brings no useful position of its own, so the last pointer event is kept for
        // scrollDue to replay.
        myRepeatEvent = event;
        const int delay = scrollDelay(d);
        if (!(myEditState & UI_INPUT_SCROLL_TIMER) || delay != myLastDelay)
        {
            if (m)
                m->addTimer(this, delay,
                            static_cast<UI_EventMethod>(
                                &UI_InputField::scrollDue));
            myLastDelay = delay;
            myEditState |= UI_INPUT_SCROLL_TIMER;
            myEditState &= ~UI_INPUT_DOUBLE_CLICK;
        }
    }
    else if (m)
        m->removeTimer(this);
    myCursor = indexAt(x);
    return myFirstVisible != oldFirst || myCursor != oldCursor;
}

// The farther outside the pointer is, the faster the text scrolls. Up to 7 pixels give 200 ms, 8
// give 100, 40 give 33, and the delay never goes below 10.
int UI_InputField::scrollDelay(int pixels)
{
    const int delay = 200 / (pixels / 8 + 1);
    return delay < 10 ? 10 : delay;
}

// Serves both waits of the field, told apart by their bits: a step of scrolling, or the end of the
// time for a double click.
void UI_InputField::scrollDue(UI_Event *)
{
    if (myEditState & UI_INPUT_SCROLL_TIMER)
    {
        // The bit is cleared before dragTo runs, so that dragTo sees no pending timer and sets the
        // next one while there is more to scroll.
        myEditState &= ~UI_INPUT_SCROLL_TIMER;
        if (myFlags.isSet(UI_INPUT_EDITING) && dragTo(myRepeatEvent, 1))
            requestRedraw(UI_REDRAW_NOW, 1);
    }
    else if (myEditState & UI_INPUT_DOUBLE_CLICK)
        myEditState &= ~UI_INPUT_DOUBLE_CLICK;
}

// Starts one of three gestures by button: the middle one opens the number ladder, the right one
// prepares a recall, and any other places the cursor or grips the selection. The bits of an
// earlier press are cleared first, as dragMoved and loseFocus go by them.
void UI_InputField::beginPress(UI_Event *event)
{
    setReleaseOffset(0, 0);
    setFocus(this, 1);
    myEditState &= uint16_t(~(UI_INPUT_LADDER | UI_INPUT_RIGHT_PRESS |
                              UI_INPUT_TEXT_DRAG | UI_INPUT_PRESS_IN_SEL));
    const int buttons = event->state.buttons;
    if (buttons & UI_BUTTON_MIDDLE)
    {
        saveText();
        // Set before the keyboard focus is taken, because gaining it with no cursor would select
        // the whole text.
        myAnchor = myCursor = 0;
        setKeyboardFocus(this, 1);
        // On a numeric field the drag ladder takes over the drag.
        openLadder(*event);
        // If the ladder opened it gets the press too, and dragMoved and loseFocus pass the rest of
        // the gesture on to it.
        if (myEditState & UI_INPUT_LADDER)
            getLadder()->beginPress(event);
    }
    else if (buttons & UI_BUTTON_RIGHT)
    {
        myFlags.set(UI_INPUT_EDITING | UI_INPUT_CROSSING, 1);
        myAnchor = myCursor = 0;
        myEditState |= UI_INPUT_RIGHT_PRESS;
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else
    {
        if (pressAt(*event))
            myEditState |= UI_INPUT_PRESS_IN_SEL;
        myFlags.set(UI_INPUT_EDITING, 1);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void UI_InputField::dragMoved(UI_Event *event)
{
    if (myEditState & UI_INPUT_PRESS_IN_SEL)
    {
        // Dragging the selection away drags its text, from this step on.
        myEditState &= ~UI_INPUT_PRESS_IN_SEL;
        myEditState |= UI_INPUT_TEXT_DRAG;
        dragDropStart(event);
    }
    if (myEditState & UI_INPUT_LADDER)
    {
        getLadder()->dragMoved(event);
        return;
    }
    if (myEditState & UI_INPUT_RIGHT_PRESS)
        return;
    if (myEditState & UI_INPUT_TEXT_DRAG)
    {
        dragDropMove(event);
        return;
    }
    if (dragTo(*event, 0))
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_InputField::dragEntered(UI_Event *event)
{
    // The pointer came in with a button already held, so the press starts here.
    if (getFocus() != this)
        beginPress(event);
    else if (myEditState & UI_INPUT_RIGHT_PRESS)
    {
        myFlags.set(UI_INPUT_EDITING, 1);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void UI_InputField::dragLeft(UI_Event *)
{
    if (myEditState & UI_INPUT_RIGHT_PRESS)
    {
        // Leaving during a right press clears the editing mark and coming back sets it. loseFocus
        // recalls only while it is set, so releasing outside cancels.
        myFlags.set(UI_INPUT_EDITING, 0);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

// Ends the gesture that beginPress started, on the release of the button. The branches follow the
// bits in myEditState; the last one is the plain click or the end of a selecting drag.
void UI_InputField::loseFocus(UI_Event *event)
{
    if (myEditState & UI_INPUT_LADDER)
    {
        getLadder()->loseFocus(event);
        setKeyboardFocus(this, 0);
        closeLadder();
    }
    else if (myEditState & UI_INPUT_RIGHT_PRESS)
    {
        // Each right click swaps the shown text with the previous one and
        // applies it.
        myFlags.set(UI_INPUT_CROSSING, 0);
        if (myFlags.isSet(UI_INPUT_EDITING))
        {
            const int swap = (myEditState & UI_INPUT_CAN_RECALL) != 0;
            std::string before = myText;
            if (swap)
                myText = mySavedText;
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
            // The swap doesn't mark the text as edited, so the commit is forced. With "A" shown
            // and "B" saved, this applies "B" and then saves "A", and the next right click goes
            // back to "A".
            commit(1);
            if (swap)
                mySavedText = before;
        }
        myEditState &= ~UI_INPUT_RIGHT_PRESS;
        myFlags.set(UI_INPUT_EDITING, 0);
        myAnchor = myCursor = -1;
        setKeyboardFocus(this, 0);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else if (myEditState & (UI_INPUT_TEXT_DRAG | UI_INPUT_PRESS_IN_SEL))
    {
        myEditState &= uint16_t(~(UI_INPUT_TEXT_DRAG | UI_INPUT_PRESS_IN_SEL));
        dragDropEnd(event);
        myAnchor = myCursor = -1;
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else
    {
        UI_Manager *m = getManager();
        if (m)
            m->removeTimer(this);
        // Keep the cursor the press placed: gaining the keyboard focus
        // selects all only when there is none.
        setKeyboardFocus(this, 1);
        myFlags.set(UI_INPUT_EDITING, 1);
        // The bit is left from an earlier click whose wait hasn't run out: this release is the
        // second of a double click.
        if (myAnchor == myCursor && (myEditState & UI_INPUT_DOUBLE_CLICK))
        {
            selectAll();
            myEditState &= ~UI_INPUT_DOUBLE_CLICK;
        }
        else if (myEditState & UI_INPUT_SCROLL_TIMER)
            myEditState &= ~UI_INPUT_SCROLL_TIMER;
        else
        {
            // Taking the keyboard focus may have moved the field.
            UI_Event at = *event;
            at.state.x = int16_t(at.state.x + theReleaseOffset[0]);
            at.state.y = int16_t(at.state.y + theReleaseOffset[1]);
            dragMoved(&at);
            // Only a click that selected nothing in a text that isn't empty can be the first half
            // of a double click.
            if (!myText.empty() && myAnchor == myCursor)
            {
                myEditState |= UI_INPUT_DOUBLE_CLICK;
                if (m)
                    m->addTimer(this, theDoubleClickMs,
                                static_cast<UI_EventMethod>(
                                    &UI_InputField::scrollDue));
            }
            else
                myEditState &= ~UI_INPUT_DOUBLE_CLICK;
        }
    }
    // The steps above may already have passed the focus on, so it is given up only if this field
    // still has it.
    if (getFocus() == this)
        setFocus(this, 0);
}

// --- size and drawing

void UI_InputField::defaultSize(RE_OGLRender *r)
{
    const int ppu = UIpixelsPerUnit(r);
    RE_OGLFont *f = getFont(r);
    int w = myFieldType == UI_INPUT_TEXT
                ? int(std::floor(ppu * 0.5 + 0.5))
                : (f ? f->getStringWidth("-8.88") : ppu / 2);
    int h = f ? f->getHeight() : ppu / 4;
    float uw = getUnitWidth(), uh = getUnitHeight();
    if (uw <= 0 || uh <= 0)
        setSize(uw > 0 ? uw : float(w + 4) / ppu,
                uh > 0 ? uh : float(h + 4) / ppu);
    invalidatePixels();
}

int UI_InputField::drawsLookFirst() const
{
    // The exact type is compared because a derived class may draw differently. A pending warning
    // rules it out as well, since that drawing leaves the look out.
    return typeid(*this) == typeid(UI_InputField) && drawsLookNow() &&
           (drawFlags & 0x1) && !myFlags.isSet(UI_INPUT_WARN);
}

void UI_InputField::draw(RE_OGLRender *r, int x, int y)
{
    // The help popup's own drawing: the field stays as it is under it.
    if (isOpen() && drawHelpPopupOnly(r, x, y))
        return;
    const int o = textOffset();
    // On 0 the overlay wasn't pushed, so returning without drawLadderAndFinish, which pops it,
    // keeps the two paired.
    if (!drawPreparation(r, x, y))
        return;
    RE_OGLFont *font = getFont(r);
    if (r && font && !myText.empty())
        drawText(r, x + o, y);
    drawLadderAndFinish(r, x, y);
}

// Draws the look behind the text and answers whether the drawing goes on. After an answer of 1 the
// overlay is pushed and drawLadderAndFinish must follow.
int UI_InputField::drawPreparation(RE_OGLRender *r, int x, int y)
{
    if (myFlags.isSet(UI_INPUT_WARN))
    {
        // A warning takes one drawing: the sound plays, nothing is drawn.
        myFlags.set(UI_INPUT_WARN, 0);
        if (UI_Manager *m = getManager())
            m->playSound(0);
        return 0;
    }
    if (!isOpen())
        return 0;
    UI_Look *look = getLook();
    if (r)
        r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                       myFlags.isSet(UI_FEEL_OVERLAY),
                       myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    updatePixelRect();
    if ((drawFlags & 0x1) && look)
    {
        // The look draws by its state word, so it gets this field's flags just before each
        // rendering.
        look->state = myFlags;
        look->render(r, x, y, getWidth(), getHeight(), nullptr);
    }
    return 1;
}

void UI_InputField::drawLadderAndFinish(RE_OGLRender *r, int x, int y)
{
    // Children (the open ladder, the help popup) lie over the text.
    drawChildrenWithHelp(r, x, y);
    if (r)
        r->popOverlay();
}

// Draws the visible characters from the first visible one on, then the selection frame or the
// cursor. It also records whether text was left over on the right, which dragTo needs to know.
void UI_InputField::drawText(RE_OGLRender *r, int x, int y)
{
    RE_OGLFont *font = getFont(r);
    const int W = getWidth(), H = getHeight();
    const int area = W - 4;
    const int fh = font->getHeight();
    r->setFont(font);
    // Centres the font's height in the field and raises the baseline by the descent: for a height
    // of 20, a font of 12 and a descent of 3 the text sits 7 pixels above y.
    r->setTextPosition(short(x + 3), short(y + (H - fh) / 2 +
                                           font->getDescent()));
    const float normal = isEnabled() ? 0.0f : 0.4f;
    // Selected characters get the opposite grey: white against black when enabled, 0.6 against 0.4
    // when disabled.
    const float selected = 1.0f - normal;
    const int a = myAnchor < myCursor ? myAnchor : myCursor;
    const int b = myAnchor < myCursor ? myCursor : myAnchor;
    const int len = int(myText.size());
    int sum = 0, i = myFirstVisible;
    int left = -1, right = -1;
    myEditState &= ~UI_INPUT_PAST_RIGHT;
    // Characters of one colour go out as one string: every text call sets
    // the raster position again, and a rasteriser without bitmap hardware
    // draws each call on its own.
    char run[128];
    size_t runLength = 0;
    // No real colour equals -1, so the first character always sets one.
    float runColour = -1.0f;
    auto flush = [&]() {
        if (!runLength)
            return;
        run[runLength] = 0;
        r->setColorRGB(runColour, runColour, runColour, 1.0f);
        r->putString(run);
        runLength = 0;
    };
    for (; i < len;)
    {
        const UT_FontChar ch = UTfontCharAt(myText, size_t(i));
        int w = font->getCharWidth(char(ch.glyph));
        if (sum + w > area)
        {
            myEditState |= UI_INPUT_PAST_RIGHT;
            break;
        }
        if (i == a)
            left = sum;
        if (i == b)
            right = sum;
        const float c = (i >= a && i < b) ? selected : normal;
        // A run is sent when the colour changes or when the next character would leave no room for
        // the terminating null.
        if (c != runColour || runLength + ch.bytes >= sizeof(run) ||
            !myText[i])
        {
            flush();
            runColour = c;
        }
        if (myText[i])
            for (size_t k = 0; k < ch.bytes; k++)
                run[runLength++] = myText[size_t(i) + k];
        sum += w;
        i += int(ch.bytes);
    }
    flush();
    if (!myFlags.isSet(UI_INPUT_EDITING) ||
        (myEditState & (UI_INPUT_LADDER | UI_INPUT_RIGHT_PRESS |
                        UI_INPUT_TEXT_DRAG | UI_INPUT_PRESS_IN_SEL)) ||
        a < 0)
        return;
    // The start of the selection wasn't met among the drawn characters. If it is scrolled off to
    // the left, the frame begins at the edge; otherwise it lies at or past the end of what was
    // drawn, as a cursor behind the last character does.
    if (left < 0)
        left = a < myFirstVisible ? 0 : sum;
    if (right < 0)
        right = sum;
    const int tx = x + 3, ty = y + (H - fh) / 2;
    r->setColorRGB(0.9f, 0.9f, 0.0f, 1.0f);
    if (b > a)
        r->drawRectOutline(short(tx + left - 1), short(ty),
                           short(tx + right - 1), short(ty + fh - 2));
    else
        // The cursor is the frame's left side alone: a one-pixel column
        // filled over the same rows (a line between pixel corners would
        // leave the column and its last row to the rasteriser's tie rule).
        r->fillRect(short(tx + left - 1), short(ty), short(tx + left - 1),
                    short(ty + fh - 2));
}
