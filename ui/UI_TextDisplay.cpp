/*
 * Keeps a bounded list of text lines with the pixel width of each, and draws the part that the
 * scroll position brings into the window. Text comes from direct calls, an attached value, a file
 * or a directory, and is stored by storeLine or storeExpanded, which drop the oldest lines to make
 * room. Text height and longest width give the scroll range, so they must be current before the
 * steps are updated and scrollTo clamps. Two optional values exchange scroll positions with the
 * display as fractions from 0 to 1. Drawing and pointer lookup use the same line and column
 * arithmetic.
 */
#include "ui/UI_TextDisplay.h"

#include "input/UT_DragTypes.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "sys/SYS_File.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "util/UT_FileUtil.h"
#include "util/UT_FontText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <istream>

namespace {

// Longest piece of a line read from a file.
const int theTextLinePiece = 8191;
// The selection's bracket character, drawn as a highlight by the text look.
const char theHighlightMark = '\002';

// Bits of myDisplayFlags. ONE_LINE is up only while redrawOneLine asks for its drawing; SELECTING
// stays up from a left press until loseFocus, and without it a drag moves the view.
enum TextDisplayBits : uint16_t
{
    TEXTDISPLAY_ONE_LINE = 0x1,
    TEXTDISPLAY_SELECTING = 0x2
};

float clampUnit(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The end of the bytes of s from first on that can show: the first byte
// whose pen lies more than limit pixels past the pen of the byte at first,
// with the font's left reach added (a glyph draws no further left of its
// pen than that). The whole rest without a font, or when a glyph moves the
// pen backward.
size_t visibleEnd(RE_OGLFont *f, const std::string &s, size_t first,
                  long long limit)
{
    const int reach = f ? f->getLeftReach() : -1;
    // A negative reach means no limit can be trusted to hide a glyph, so the whole string is kept.
    if (reach < 0)
        return s.size();
    limit += reach;
    long long pen = 0;
    size_t i = first;
    // The pen is tested before the glyph is added, so a glyph that starts exactly at the limit is
    // kept. With glyphs 10 wide, a limit of 25 and no reach, the pens are 0, 10, 20 and 30, and
    // the first three glyphs stay.
    while (i < s.size() && pen <= limit)
    {
        const UT_FontChar ch = UTfontCharAt(s, i);
        pen += f->getCharWidth(char(ch.glyph));
        i += ch.bytes;
    }
    return i;
}

// A line holding a line end anywhere is drawn by the text look's wrapped
// path, which, without wrapping, ends the line at its first form feed and
// before the byte at which its running width reaches the strip. When only
// the cut-off rest of s (from end on) holds the line end, the visible part
// shown is ended where that path would end it, so it draws the same.
void keepFirstLineCut(RE_OGLFont *f, const std::string &s, size_t end,
                      int strip, std::string &shown)
{
    if (shown.find('\n') != std::string::npos)
        return;
    // Without a form feed this is npos, which is larger than any index, so the loop below runs
    // over the whole of shown.
    size_t cut = shown.find('\f');
    long long run = 0;
    for (size_t i = 0; i < shown.size() && i < cut;
         i = UTfontCharNext(shown, i))
    {
        run += f ? f->getCharWidth(char(UTfontCharAt(shown, i).glyph)) : 0;
        // The first character is kept even when it is wider than the strip. With a strip of 25 and
        // characters 10 wide, the running width reaches 30 at index 2, so two characters remain.
        if (i > 0 && run >= strip)
            cut = i;
    }
    if (cut < shown.size() &&
        std::memchr(s.data() + end, '\n', s.size() - end))
        shown.resize(cut);
}

} // namespace

// The height goes to the base class as 0, which makes defaultSize work it out from the row count.
// A row count of zero or less becomes 4.
UI_TextDisplay::UI_TextDisplay(UI_Look *look, float width, int rows,
                               const char *fileName)
    : UI_Feel(look, width, 0), myMode(UI_TEXTDISPLAY_TEXT),
      myVerticalValue(nullptr), myHorizontalValue(nullptr), myFont(nullptr),
      myHasFileName(fileName != nullptr), myTextHeight(0), myFileTime(0),
      myScrollY(0), myMaxLines(2000), myRedrawLine(-1), mySelectionLine(-1),
      mySelectionStart(0), mySelectionEnd(0), mySelectionAnchor(0),
      mySelectionLast(0), myScrollX(0), myLongestWidth(0), myLastWidth(0),
      myVisibleRows(rows > 0 ? rows : 4), myRows(rows > 0 ? rows : 4),
      myPressX(0), myPressY(0), myDisplayFlags(0), myReloadAtOpen(false)
{
    if (fileName)
        myFileName = fileName;
}

UI_TextDisplay::~UI_TextDisplay()
{
    // The values hold this display as a dependent and may outlive it, so it takes itself off both
    // lists.
    if (myVerticalValue)
        myVerticalValue->removeDependent(this);
    if (myHorizontalValue)
        myHorizontalValue->removeDependent(this);
}

// Forgets a scroll value that is going away. Without this the destructor and scrollTo would call
// into a deleted object.
void UI_TextDisplay::objectDeleted(UI_Object *gone)
{
    if (gone == myVerticalValue)
        myVerticalValue = nullptr;
    if (gone == myHorizontalValue)
        myHorizontalValue = nullptr;
    UI_Feel::objectDeleted(gone);
}

// Appends n characters of text to out with each tab made the blanks up to
// the next multiple of eight columns.
static void appendTabsExpanded(std::string &out, const char *text, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        // Columns are counted from the start of out, so out must hold just the current line. In
        // "ab\tc" the size is 2 at the tab, six blanks are added and c lands at index 8; a tab
        // already at a multiple of eight adds eight blanks.
        if (text[i] == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out.push_back(text[i]);
    }
}

std::string UI_TextDisplay::expandTabs(const std::string &line)
{
    std::string out;
    out.reserve(line.size());
    appendTabsExpanded(out, line.data(), line.size());
    return out;
}

// Takes the renderer's default font at the first call that finds a renderer and keeps it. Until
// then it returns null and tries again at each call, so callers must handle null.
RE_OGLFont *UI_TextDisplay::getFont()
{
    if (!myFont)
        if (RE_OGLRender *r = getRenderer())
            myFont = r->getDefaultFont();
    return myFont;
}

int UI_TextDisplay::fontHeight()
{
    RE_OGLFont *f = getFont();
    int h = f ? f->getHeight() : 0;
    // At least 1, because getFirstVisibleLine and layout divide by it and the loops in lineAt and
    // draw step down by it.
    return h > 0 ? h : 1;
}

int UI_TextDisplay::widthOf(const std::string &s)
{
    RE_OGLFont *f = getFont();
    // Lines measured while there is no font are stored with width 0; setFont measures them again
    // through recountWidths.
    return f ? f->getStringWidth(s.c_str()) : 0;
}

// Keeps a tally of how many lines have each width, sorted by width, so the longest width is the
// last key and no rescan is needed when a line goes. With widths 50, 80 and 80, removing one 80
// leaves the longest at 80; removing the other erases that key and the longest becomes 50.
void UI_TextDisplay::countWidth(int width, int add)
{
    auto at = myWidthCounts.find(width);
    if (add > 0)
    {
        if (at == myWidthCounts.end())
            myWidthCounts.emplace(width, add);
        else
            at->second += add;
    }
    else if (at != myWidthCounts.end() && (at->second += add) <= 0)
        myWidthCounts.erase(at);
    myLongestWidth = myWidthCounts.empty() ? 0 : myWidthCounts.rbegin()->first;
}

// Measures all lines again after a font change. It writes into the existing entries of myWidths,
// so both lists must have the same length.
void UI_TextDisplay::recountWidths()
{
    myWidthCounts.clear();
    for (size_t i = 0; i < myLines.size(); i++)
    {
        myWidths[i] = widthOf(myLines[i]);
        countWidth(myWidths[i], 1);
    }
    // Needed for an empty list, where the loop never reaches countWidth and the old longest width
    // would remain.
    myLongestWidth = myWidthCounts.empty() ? 0 : myWidthCounts.rbegin()->first;
}

// Removes the first line; the list must not be empty. Indexes of later lines fall by one, so the
// selection moves down with its text, and it ends when its own line is the one removed.
void UI_TextDisplay::dropOldest()
{
    countWidth(myWidths.front(), -1);
    myLines.popFront();
    myWidths.popFront();
    if (mySelectionLine == 0)
        mySelectionLine = -1;
    else if (mySelectionLine > 0)
        mySelectionLine--;
}

// Makes room first, then adds the line with its width, and returns how many old lines went, so
// that callers can tell how far indexes moved. The line is taken by value, so dropping stored
// lines cannot touch it. It leaves the text height and the steps to the caller.
int UI_TextDisplay::storeLine(std::string line)
{
    int dropped = 0;
    while (!myLines.empty() && int(myLines.size()) >= myMaxLines)
    {
        dropOldest();
        dropped++;
    }
    myLastWidth = widthOf(line);
    myLines.pushSlot() = std::move(line);
    myWidths.pushSlot() = myLastWidth;
    countWidth(myLastWidth, 1);
    return dropped;
}

// Does the work of storeLine but expands tabs straight into the new slot, which saves a temporary
// string for each added line.
int UI_TextDisplay::storeExpanded(const char *text)
{
    int dropped = 0;
    while (!myLines.empty() && int(myLines.size()) >= myMaxLines)
    {
        dropOldest();
        dropped++;
    }
    std::string &line = myLines.pushSlot();
    // Tab stops are counted from the string's size, so any leftover bytes in the slot would shift
    // them as well as show up in the line.
    line.clear();
    appendTabsExpanded(line, text, std::strlen(text));
    myLastWidth = widthOf(line);
    myWidths.pushSlot() = myLastWidth;
    countWidth(myLastWidth, 1);
    return dropped;
}

// Resets the line indexes along with the text, since they would name lines that are gone. The
// scroll position is left alone, so callers that need the top must scroll there.
void UI_TextDisplay::clear()
{
    myLines.clear();
    myWidths.clear();
    myWidthCounts.clear();
    myLongestWidth = 0;
    myTextHeight = 0;
    myRedrawLine = -1;
    mySelectionLine = -1;
}

void UI_TextDisplay::setText(const char *text)
{
    clear();
    appendText(text);
    // appendText has just scrolled to the end; this brings the view back to the first line.
    scrollTo(0, 0, 1);
}

void UI_TextDisplay::appendText(const char *text)
{
    // Fetches the font before any line is measured, so the widths are real ones whenever a
    // renderer is there.
    getFont();
    if (text)
    {
        // A copy: the text may be one of this display's own lines, which
        // storing can drop.
        const std::string copy(text);
        const char *p = copy.c_str();
        // A line end closes a line and does not open another: "a\nb\n" stores two lines, and
        // "\n\n" stores two empty ones. Each call starts a new line, so text is never joined to
        // the last line stored earlier.
        while (*p)
        {
            const char *end = std::strchr(p, '\n');
            size_t n = end ? size_t(end - p) : std::strlen(p);
            storeLine(expandTabs(std::string(p, n)));
            p += n;
            if (*p == '\n')
                p++;
        }
    }
    // The height must be set before the steps and the scrolling, which read it. The full height
    // passed as y is past the scroll range, so scrollTo clamps it to the end of the text.
    myTextHeight = fontHeight() * getLineCount();
    updateVerticalSteps();
    updateHorizontalSteps();
    scrollTo(myScrollX, myTextHeight, 1);
    // Zero marks text that does not match a loaded file, so the next loadFile reads again even
    // when it is not forced.
    myFileTime = 0;
}

void UI_TextDisplay::addLine(const char *line, int update)
{
    getFont();
    storeExpanded(line ? line : "");
    // With update at 0 a caller can add many lines cheaply; height, steps and scroll position stay
    // as they were until a later call passes a nonzero update.
    if (update)
    {
        myTextHeight = fontHeight() * getLineCount();
        updateVerticalSteps();
        updateHorizontalSteps();
        scrollTo(myScrollX, myTextHeight, 1);
    }
    myFileTime = 0;
}

// Swaps the last line for a new one, or adds the line when the list is empty. A null line changes
// nothing.
void UI_TextDisplay::replaceLastLine(const char *line, int showEnd)
{
    if (!line)
        return;
    // Expanded first: the line may be the very line replaced.
    std::string expanded = expandTabs(line);
    const bool had = !myLines.empty();
    const int replaced = getLineCount() - 1;
    if (had)
    {
        countWidth(myWidths.back(), -1);
        myLines.popBack();
        myWidths.popBack();
    }
    // The popped line left a free place, so nothing is dropped here and the new line takes the
    // index of the old one. The selection test below relies on that.
    storeLine(std::move(expanded));
    if (had && mySelectionLine == replaced)
    {
        // The columns a selection can name: those before a highlight mark.
        const std::string &now = myLines.back();
        // find gives npos when there is no mark, and min turns that into the full length. A
        // selection from 3 to 9 on a line that now has 5 characters becomes 3 to 5.
        const int len = int(std::min(now.find(theHighlightMark), now.size()));
        mySelectionStart = std::min(mySelectionStart, len);
        mySelectionEnd = std::min(mySelectionEnd, len);
    }
    updateHorizontalSteps();
    int moved = 0;
    if (showEnd)
        moved = scrollTo(std::max(0, myLastWidth - (getWidth() - 8)),
                         myScrollY, 1);
    // A scroll that moved an open display has already queued a full redraw, so the single line is
    // drawn only when nothing moved.
    if (had && !moved && isOpen())
        redrawOneLine(getLineCount() - 1);
    myFileTime = 0;
}

// The bit and the line number reach draw through members, so the drawing is requested at once and
// the bit is taken down right after. A queued request would find the bit already cleared.
void UI_TextDisplay::redrawOneLine(int line)
{
    myDisplayFlags |= TEXTDISPLAY_ONE_LINE;
    myRedrawLine = line;
    requestRedraw(UI_REDRAW_NOW, 1);
    myDisplayFlags &= ~TEXTDISPLAY_ONE_LINE;
}

// Replaces the whole text with one message. The text must not be null, since it becomes a
// std::string, and its tabs are stored as they are. Steps and scrolling are left to loadFile.
void UI_TextDisplay::showOneLine(const char *text)
{
    clear();
    storeLine(text);
    myTextHeight = fontHeight() * getLineCount();
    // The text no longer comes from a loaded file: the next load reads
    // whatever the file's time.
    myFileTime = 0;
}

// Only records the name; loadFile does the reading. A null name and an empty one both reach
// loadFile as an empty string.
void UI_TextDisplay::setFileName(const char *name)
{
    myHasFileName = name != nullptr;
    myFileName = name ? name : "";
}

// Stores one line for each entry, tabs included, which is why draw has a case for tabs. Closing
// the directory is the caller's task, and past myMaxLines the earliest names are dropped.
void UI_TextDisplay::fillFromDirectory(UT_DirHandle *dir)
{
    clear();
    getFont();
    while (const UT_DirEntry *entry = UTreadDir(dir))
        storeLine(entry->d_name);
    myTextHeight = fontHeight() * getLineCount();
}

void UI_TextDisplay::readStream(std::istream &in)
{
    clear();
    getFont();
    char buf[theTextLinePiece + 1];
    // A line longer than the buffer arrives in pieces and is stored as several lines, with tab
    // columns starting anew in each.
    while (vfsReadLinePiece(in, buf, sizeof(buf)))
    {
        size_t n = std::strlen(buf);
        // A line keeps its line end; a file of carriage return and line
        // feed pairs reads as one of line feeds, as text does.
        if (n >= 2 && buf[n - 2] == '\r' && buf[n - 1] == '\n')
        {
            buf[n - 2] = '\n';
            n--;
        }
        storeLine(expandTabs(std::string(buf, n)));
    }
    myTextHeight = fontHeight() * getLineCount();
}

// Fills the display from the named file or directory, or with one line saying why it cannot.
// Unless force is set, an unchanged file returns early and keeps the scroll position; the other
// paths all end in the update of steps and a scroll to the top.
void UI_TextDisplay::loadFile(int force)
{
    const char *name = myHasFileName ? myFileName.c_str() : "";
    const bool synth = myAccess.trust == VFS_Trust::SYNTH;
    bool changed = false;
    SYS_StatInfo st;
    // Zeroed so that a name without a status does not count as a directory and is still offered to
    // vfsOpenRead. Its time is then stored as 0, so the next load reads it again.
    std::memset(&st, 0, sizeof(st));
    std::string diskPath;
    // Synth content names files only in its own reach: its archive and its
    // scratch folder (the door below decides); a folder it never lists.
    const bool onDisk = !synth || vfsScratchPath(name, myAccess, &diskPath);
    if (!synth)
        diskPath = name;
    // The line shown for a name whose status cannot be had.
    auto cannotAccess = [&](const char *reason) {
        char line[1024];
        std::snprintf(line, sizeof(line), "Can't access \"%s\": %s", name,
                      reason);
        showOneLine(line);
    };
    // A plain name of synth content without a file in the scratch folder
    // may still be a member of its archive: only the door can tell.
    const bool hasStatus = onDisk && SYSstat(diskPath.c_str(), &st) == 0;
    if (onDisk && !hasStatus && !synth)
    {
        cannotAccess(std::strerror(errno));
        // Skips the loading below but still reaches the update of steps and scroll for the message
        // line.
        changed = true;
    }
    if (!changed)
    {
        // A stored time of 0 never counts as a match, because that is what appendText, addLine and
        // showOneLine leave behind.
        if (!force && hasStatus && st.mtime == myFileTime && myFileTime != 0)
            return;
        UT_DirHandle *dir = nullptr;
        if (!synth && (st.mode & SYS_MODE_TYPE) == SYS_MODE_DIR &&
            (dir = UTopenDir(name)) != nullptr)
        {
            fillFromDirectory(dir);
            UTcloseDir(dir);
            myFileTime = st.mtime;
        }
        else
        {
            std::unique_ptr<std::istream> in;
            std::string error;
            // A directory is not opened as a stream. One that could not be listed, or that synth
            // content names, leaves the stream null; as it has a status, it ends in the "Invalid
            // file type" line.
            if ((st.mode & SYS_MODE_TYPE) != SYS_MODE_DIR)
                in = vfsOpenRead(name, VFS_Purpose::USER_FILE, myAccess,
                                 &error);
            if (in)
            {
                readStream(*in);
                // Set after the reading, so that a later load that is not forced can compare it
                // with the file's time.
                myFileTime = st.mtime;
            }
            else if (synth && !hasStatus)
            {
                // Nothing of the name within the synth's reach: its status
                // failed there, with the door's reason (no disk path outside
                // the reach is looked at, so none is given away).
                cannotAccess(vfsOpenErrorReason(error, name).c_str());
            }
            else
            {
                char line[1024];
                std::snprintf(line, sizeof(line), "\"%s\": Invalid file type.",
                              name);
                showOneLine(line);
            }
        }
    }
    updateVerticalSteps();
    updateHorizontalSteps();
    scrollTo(0, 0, 1);
}

// Sets the limit, at least 1, and when the list has reached it drops lines until there is room for
// one more. With five lines and a new limit of 3, two lines remain.
void UI_TextDisplay::setMaxLines(int n)
{
    myMaxLines = n > 0 ? n : 1;
    if (myMaxLines <= getLineCount())
    {
        while (getLineCount() >= myMaxLines && !myLines.empty())
            dropOldest();
        myTextHeight = fontHeight() * getLineCount();
        updateVerticalSteps();
        updateHorizontalSteps();
    }
}

// Returns 1 when a line was removed and 0 for an index out of range. The width is taken off the
// tally before the erasing, while it can still be read, and both lists lose the same index to stay
// in step.
int UI_TextDisplay::removeLine(int i)
{
    if (i < 0 || i >= getLineCount())
        return 0;
    countWidth(myWidths[size_t(i)], -1);
    myLines.erase(size_t(i));
    myWidths.erase(size_t(i));
    return 1;
}

// Copies as much of the last line as fits, with a closing NUL, and returns the number of
// characters copied. A size of 5 and the line "abcdefg" give "abcd" and 4. With no lines the
// buffer becomes an empty string.
int UI_TextDisplay::getLastLine(char *buffer, int size) const
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    if (myLines.empty())
        return 0;
    const std::string &last = myLines.back();
    size_t n = std::min(last.size(), size_t(size - 1));
    std::memcpy(buffer, last.data(), n);
    buffer[n] = '\0';
    return int(n);
}

// A null font returns to the renderer's default. Widths and height are measured again before
// relayout, because the scroll range is built from them.
void UI_TextDisplay::setFont(RE_OGLFont *font)
{
    myFont = font;
    if (!myFont)
        getFont();
    recountWidths();
    myTextHeight = fontHeight() * getLineCount();
    relayout();
}

int UI_TextDisplay::maxScrollX()
{
    // In 64 bits: a line's width may be as wide as an int holds.
    const long long range = (long long)myLongestWidth - getWidth() + 8;
    return int(std::max(0LL, std::min<long long>(range, INT_MAX)));
}

int UI_TextDisplay::maxScrollY()
{
    // The 4 pixels are the top and bottom margins, as in updateVerticalSteps. Text shorter than
    // the window gives 0, which canScrollY reports as nothing to scroll.
    return std::max(0, myTextHeight - getHeight() + 4);
}

int UI_TextDisplay::canScrollX() { return maxScrollX() > 0; }
int UI_TextDisplay::canScrollY() { return maxScrollY() > 0; }

// Clamps the wanted position to the current range, stores it and queues a redraw. With notify set,
// the attached values learn the new fraction; callers that took the position from a value pass 0,
// so the change is not sent back. Returns 1 only when a redraw was queued, so a closed display
// moves but returns 0.
int UI_TextDisplay::scrollTo(int x, int y, int notify)
{
    const int mx = maxScrollX(), my = maxScrollY();
    x = std::max(0, std::min(x, mx));
    y = std::max(0, std::min(y, my));
    bool redraw = false;
    if (x != myScrollX)
    {
        myScrollX = x;
        if (notify && myHorizontalValue)
        {
            // The range can be 0 when the text has shrunk and the position returns to 0; the test
            // avoids a division by zero.
            myHorizontalValue->setValue(mx ? float(x) / float(mx) : 0.0f);
            myHorizontalValue->changed(this);
        }
        redraw = redraw || isOpen();
    }
    if (y != myScrollY)
    {
        myScrollY = y;
        if (notify && myVerticalValue)
        {
            myVerticalValue->setValue(my ? float(y) / float(my) : 0.0f);
            myVerticalValue->changed(this);
        }
        redraw = redraw || isOpen();
    }
    if (redraw)
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    return redraw ? 1 : 0;
}

int UI_TextDisplay::getFirstVisibleLine() { return myScrollY / fontHeight(); }

void UI_TextDisplay::setFirstVisibleLine(int n)
{
    // A line number past the end is allowed here, since alignValues clamps the position and then
    // brings the values into line.
    myScrollY = fontHeight() * std::max(n, 0);
    alignValues();
}

// The value runs from 0 to 1 over the hidden part of the text, so steps are fractions of that
// part. With a window 104 high, text 300 high and lines of 20, 100 pixels are visible and 200
// hidden: a line step is 0.1, a page step 0.5 and the page fraction one third.
void UI_TextDisplay::updateVerticalSteps()
{
    if (getUnitHeight() <= 0 || !myVerticalValue)
        return;
    const int visible = getHeight() - 4;
    float line = 0, page = 0;
    if (myTextHeight > visible)
    {
        line = float(fontHeight()) / float(myTextHeight - visible);
        page = float(visible) / float(myTextHeight - visible);
    }
    myVerticalValue->setSteps(line, page);
    if (UI_ScrollValue *s = dynamic_cast<UI_ScrollValue *>(myVerticalValue))
        s->setPageFraction(myTextHeight > 0 ? std::min(1.0f, float(visible) /
                                                            float(myTextHeight))
                                            : 1.0f,
                           this);
}

// Works as the vertical steps do, with the width of the letter "a" as the line step and the
// longest line as the whole extent.
void UI_TextDisplay::updateHorizontalSteps()
{
    if (getUnitWidth() <= 0 || !myHorizontalValue)
        return;
    const int visible = getWidth() - 8;
    float line = 0, page = 0;
    if (myLongestWidth > visible)
    {
        RE_OGLFont *f = getFont();
        const double hidden = double(myLongestWidth) - double(visible);
        line = float(double(f ? f->getStringWidth("a") : 1) / hidden);
        page = float(double(visible) / hidden);
    }
    myHorizontalValue->setSteps(line, page);
    if (UI_ScrollValue *s = dynamic_cast<UI_ScrollValue *>(myHorizontalValue))
        s->setPageFraction(myLongestWidth > 0
                               ? std::min(1.0f, float(visible) /
                                                    float(myLongestWidth))
                               : 1.0f,
                           this);
}

void UI_TextDisplay::alignValues()
{
    scrollTo(myScrollX, myScrollY, 0);
    const int mx = maxScrollX(), my = maxScrollY();
    const float fy = my ? float(myScrollY) / float(my) : 0.0f;
    const float fx = mx ? float(myScrollX) / float(mx) : 0.0f;
    if (myVerticalValue && myVerticalValue->getFloat() != fy)
    {
        myVerticalValue->setValue(fy);
        myVerticalValue->changed(this, 1);
    }
    if (myHorizontalValue && myHorizontalValue->getFloat() != fx)
    {
        myHorizontalValue->setValue(fx);
        myHorizontalValue->changed(this, 1);
    }
}

// Replaces the attached value; null just detaches the old one. The new value decides the position:
// it is clamped to 0 through 1 and the view scrolls to it, without notice since the value already
// holds that position.
void UI_TextDisplay::setVerticalValue(UI_Value *v)
{
    if (myVerticalValue)
        myVerticalValue->removeDependent(this);
    myVerticalValue = v;
    if (!v)
        return;
    v->addDependent(this);
    const float f = clampUnit(v->getFloat());
    v->setValue(f);
    updateVerticalSteps();
    scrollTo(myScrollX, int(f * float(maxScrollY())), 0);
}

void UI_TextDisplay::setHorizontalValue(UI_Value *v)
{
    if (myHorizontalValue)
        myHorizontalValue->removeDependent(this);
    myHorizontalValue = v;
    if (!v)
        return;
    v->addDependent(this);
    const float f = clampUnit(v->getFloat());
    v->setValue(f);
    updateHorizontalSteps();
    scrollTo(int(f * float(maxScrollX())), myScrollY, 0);
}

// Follows changes of the two scroll values and passes other events to the base class. A single
// value attached for both directions moves the view vertically only, because that test comes
// first.
void UI_TextDisplay::handleEvent(UI_Event *event)
{
    if (event->type == UI_VALUE_CHANGE && event->value &&
        (event->value == myVerticalValue ||
         event->value == myHorizontalValue))
    {
        UI_Value *v = event->value;
        const float f = clampUnit(v->getFloat());
        v->setValue(f);
        if (v == myVerticalValue)
        {
            if (event->data == 4)
                updateVerticalSteps();
            scrollTo(myScrollX, int(f * float(maxScrollY())), 0);
        }
        else
        {
            if (event->data == 4)
                updateHorizontalSteps();
            scrollTo(int(f * float(maxScrollX())), myScrollY, 0);
        }
        return;
    }
    UI_Feel::handleEvent(event);
}

// Runs when the size may have changed. Steps are worked out again, and alignValues then pulls a
// position that is now out of range back to the end of the text.
void UI_TextDisplay::layout(RE_OGLRender *r)
{
    if (getUnitHeight() > 0)
        myVisibleRows = (getHeight() - 4) / fontHeight();
    UI_Feel::layout(r);
    updateVerticalSteps();
    updateHorizontalSteps();
    alignValues();
}

// Fills in just the dimension that is not set: the wanted rows plus 4 pixels of margin, or twenty
// times the width of "W" plus 8, converted from pixels to units. With 4 rows and a font height of
// 16 the height is 68 pixels.
void UI_TextDisplay::defaultSize(RE_OGLRender *r)
{
    const float ppu = float(UIpixelsPerUnit(r));
    RE_OGLFont *f = getFont();
    float w = getUnitWidth(), h = getUnitHeight();
    if (h <= 0)
    {
        h = float(fontHeight() * myRows + 4) / ppu;
        myVisibleRows = myRows;
    }
    if (w <= 0)
        w = float((f ? f->getStringWidth("W") : 8) * 20 + 8) / ppu;
    setSize(w, h);
}

// Takes the value's new content according to the mode: as a file to load, as text that replaces
// the lines, or as text added after them. In the two text modes a value that is not a string gives
// null, which empties the display when replacing and adds nothing when appending.
void UI_TextDisplay::valueChanged(int)
{
    UI_Value *v = getValue();
    switch (myMode)
    {
    case UI_TEXTDISPLAY_FILE:
        if (v && v->getType() == UI_Value::STRING)
        {
            // While closed, only the need to load is noted. doOpen calls back here, so several
            // changes made in the meantime cost one load of the latest name.
            if (!isOpen())
                myReloadAtOpen = true;
            else
            {
                setFileName(v->getStringPointer());
                loadFile(1);
            }
        }
        break;
    case UI_TEXTDISPLAY_TEXT:
        if (v)
        {
            clear();
            appendText(v->getType() == UI_Value::STRING
                           ? v->getStringPointer()
                           : nullptr);
            scrollTo(0, 0, 1);
        }
        break;
    case UI_TEXTDISPLAY_APPEND:
        if (v)
            appendText(v->getType() == UI_Value::STRING
                           ? v->getStringPointer()
                           : nullptr);
        break;
    default:
        break;
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_TextDisplay::doOpen()
{
    UI_Feel::doOpen();
    if (myReloadAtOpen)
    {
        // Cleared before the call, since valueChanged sets it again if the display still counts as
        // closed.
        myReloadAtOpen = false;
        valueChanged(1);
    }
}

// --- pointer and selection

int UI_TextDisplay::lineAt(int y)
{
    const int fh = fontHeight();
    const int H = getHeight();
    int line = getFirstVisibleLine();
    int top = H + myScrollY - line * fh - 2;
    while (top >= 3)
    {
        if (top - fh <= y)
            return line < getLineCount() ? line : -1;
        top -= fh;
        line++;
    }
    return -1;
}

// Returns a byte offset into the line named by mySelectionLine, which must be set first.
int UI_TextDisplay::columnAt(int x)
{
    if (mySelectionLine < 0 || mySelectionLine >= getLineCount())
        return 0;
    const std::string &s = myLines[size_t(mySelectionLine)];
    RE_OGLFont *f = getFont();
    auto width = [&](size_t i) {
        return f ? f->getCharWidth(char(UTfontCharAt(s, i).glyph)) : 1;
    };
    // The characters scrolled out of sight on the left are skipped, as the
    // drawing skips them.
    size_t i = 0;
    int hidden = 0;
    while (i < s.size() && hidden + width(i) <= myScrollX)
    {
        hidden += width(i);
        i = UTfontCharNext(s, i);
    }
    int edge = 4 + hidden - myScrollX;
    for (; i < s.size(); i = UTfontCharNext(s, i))
    {
        if (s[i] == theHighlightMark)
            break;
        // edge is the right side of the current character, so the first character reaching x is
        // taken. With characters 10 wide and no scrolling, the edges are 14 and 24, and x 17 gives
        // offset 1. Past the end the result is the line's length.
        edge += width(i);
        if (x <= edge)
            break;
    }
    return int(i);
}

void UI_TextDisplay::startSelection(int x, int y)
{
    // The line must be stored before columnAt is called, because columnAt looks it up there. Start
    // and end begin equal, which is an empty selection.
    mySelectionLine = lineAt(y);
    if (mySelectionLine >= 0)
        mySelectionStart = mySelectionEnd = mySelectionAnchor =
            mySelectionLast = columnAt(x);
}

void UI_TextDisplay::extendSelection(int x)
{
    if (mySelectionLine < 0)
        return;
    const int c = columnAt(x);
    if (c == mySelectionLast)
        return;
    // The anchor decides which end moves: start takes columns before it and end takes those at or
    // after it, so start does not pass end.
    if (c < mySelectionAnchor)
        mySelectionStart = c;
    else
        mySelectionEnd = c;
    mySelectionLast = c;
}

void UI_TextDisplay::copySelection()
{
    if (mySelectionLine < 0 || mySelectionLine >= getLineCount())
        return;
    const std::string &s = myLines[size_t(mySelectionLine)];
    // Both ends are limited to the line's present length, as the line may have changed since they
    // were set; substr throws when its start lies past the end.
    const int from = std::min(mySelectionStart, int(s.size()));
    const int to = std::min(std::max(mySelectionEnd, from), int(s.size()));
    const std::string text = s.substr(size_t(from), size_t(to - from));
    UI_Manager::copyToClipboard(text.c_str(), this);
}

void UI_TextDisplay::finishSelection(int x)
{
    extendSelection(x);
    copySelection();
}

// A press with the left button alone starts a selection; other buttons or combinations drag the
// view. The bit is set before the base class handles the press, because focusGained chooses the
// cursor by it.
void UI_TextDisplay::beginPress(UI_Event *event)
{
    if (event->state.buttons == UI_BUTTON_LEFT)
        myDisplayFlags |= TEXTDISPLAY_SELECTING;
    myFlags.set(UI_FEEL_ARMED, 1);
    UI_Feel::beginPress(event);
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    myPressX = x;
    myPressY = y;
    if (myDisplayFlags & TEXTDISPLAY_SELECTING)
    {
        startSelection(x, y);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void UI_TextDisplay::dragMoved(UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    if (!(myDisplayFlags & TEXTDISPLAY_SELECTING))
    {
        const int dx = x - myPressX, dy = y - myPressY;
        if (dx || dy)
        {
            // The text follows the pointer: a move of 10 to the right lowers the scroll position
            // by 10. The vertical sign is opposite because y grows upward while the scroll
            // position grows down the text.
            scrollTo(myScrollX - dx, myScrollY + dy, 1);
            // The press point moves along, so each event adds just the distance since the last
            // one.
            myPressX = x;
            myPressY = y;
        }
        return;
    }
    // The armed flag tells a drag in progress from its end, since loseFocus clears it before
    // calling here. The clipboard is written at the end only.
    if (myFlags.isSet(UI_FEEL_ARMED))
        extendSelection(x);
    else
        finishSelection(x);
    if (mySelectionLine >= 0 && mySelectionEnd > mySelectionStart && isOpen())
        redrawOneLine(mySelectionLine);
}

void UI_TextDisplay::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 0);
    dragMoved(event);
    if (getFocus() == this)
        setFocus(this, 0);
    // Taken down last, because dragMoved above needs it to finish the selection and copy it.
    myDisplayFlags &= ~TEXTDISPLAY_SELECTING;
}

void UI_TextDisplay::focusGained()
{
    if (RE_OGLRender *r = getRenderer())
        if (RE_Cursor *c = r->getCursor((myDisplayFlags &
                                         TEXTDISPLAY_SELECTING)
                                            ? "arrowUp"
                                            : "hand"))
            pushCursor(c);
}

void UI_TextDisplay::focusMoved(UI_Feel *) { popCursor(); }

// --- drawing

void UI_TextDisplay::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen() || !r)
        return;
    // One temporary text object draws each line in turn. It has no border, background or margins,
    // since the look of the display paints those.
    UI_Text text(nullptr, 4);
    text.setBorderStyle(0);
    text.setFlag(UI_LOOK_BACKGROUND, 0);
    text.setPixelMargins(0, 0);
    text.setNoWrap(1);
    r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                   myFlags.isSet(UI_FEEL_OVERLAY),
                   myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    r->pushViewport();
    updatePixelRect();
    const int W = getWidth(), H = getHeight();
    const bool oneLine = (myDisplayFlags & TEXTDISPLAY_ONE_LINE) != 0;
    if (UI_Look *look = getLook())
    {
        // The look gets a copy of the flags with the armed one cleared, so it does not draw the
        // display as pressed while text is being selected or dragged.
        UI_Flags state = myFlags;
        state.set(UI_FEEL_ARMED, 0);
        look->state = state;
        // A full drawing paints the whole box first; a one-line drawing repaints just that line's
        // strip further down.
        if (!oneLine)
            look->render(r, x, y, W, H, nullptr);
        text.setForeground(look->getForeground());
    }
    text.state.setBits(0x1);
    if (RE_OGLFont *f = getFont())
        text.setFont(f);
    // Cuts off lines that are partly above or below the box, and characters that reach into the
    // side margins.
    r->intersectScissor(x + 4, x + W - 5, y + 2, y + H - 3);
    const int fh = fontHeight();
    RE_OGLFont *f = getFont();
    int line = getFirstVisibleLine();
    int top = H + myScrollY - line * fh - 2;
    std::string shown;
    for (; top > 2 && line < getLineCount(); line++, top -= fh)
    {
        if (oneLine && line != myRedrawLine)
            continue;
        const std::string &s = myLines[size_t(line)];
        // Characters hidden left of the window are skipped.
        int skip = 0, offset = 0;
        // skip counts bytes and offset counts pixels. The character at the left edge may be partly
        // hidden: with characters 10 wide and a scroll of 25, two are skipped, offset is 20 and
        // drawing starts 5 pixels left of the margin.
        while (size_t(skip) < s.size())
        {
            const UT_FontChar ch = UTfontCharAt(s, size_t(skip));
            int cw = f ? f->getCharWidth(char(ch.glyph)) : 1;
            if (offset + cw > myScrollX)
                break;
            offset += cw;
            skip += int(ch.bytes);
        }
        if (size_t(skip) >= s.size())
            continue;
        // Only the bytes whose glyphs can fall inside the box are handed
        // to the text look, so a long line costs what the window shows.
        // The text look places the first at x + 4 + offset - scrollX + 1;
        // the box ends at x + W - 5.
        size_t end = visibleEnd(f, s, size_t(skip),
                                (long long)W - offset + myScrollX);
        // A tab's right part is placed from the end of the line: such a
        // line (a listed name; stored text has its tabs expanded) is drawn
        // whole.
        if (end < s.size() &&
            std::memchr(s.data() + skip, '\t', end - size_t(skip)))
            end = s.size();
        shown.assign(s, size_t(skip), end - size_t(skip));
        // The strip is as wide as the widest line, and as wide again as
        // the selection's marks: the text look counts their widths, and a
        // selected line as wide as the strip would lose its end.
        int strip = std::max(myLongestWidth, 1);
        if (line == mySelectionLine && mySelectionEnd > mySelectionStart)
        {
            // Selection columns count from the start of the line, but shown starts skip bytes
            // later. With 2 bytes skipped, a selection from 1 to 5 becomes 0 to 3.
            int a = std::max(mySelectionStart - skip, 0);
            int b = std::max(mySelectionEnd - skip, 0);
            a = std::min(a, int(shown.size()));
            b = std::min(b, int(shown.size()));
            if (b > a)
            {
                // The later mark goes in first; inserting at a would shift the position b by one.
                shown.insert(size_t(b), 1, theHighlightMark);
                shown.insert(size_t(a), 1, theHighlightMark);
                strip += 2 * (f ? f->getCharWidth(theHighlightMark) : 0);
            }
        }
        // Comes after the marks are inserted, because their widths count in the running width that
        // is compared with the widened strip.
        if (end < s.size())
            keepFirstLineCut(f, s, end, strip, shown);
        if (oneLine)
            if (UI_Look *look = getLook())
                look->render(r, x, y + top - fh, W, fh, nullptr);
        text.render(r, x + 4 + offset - myScrollX, y + top - fh, strip, fh,
                    const_cast<char *>(shown.c_str()));
    }
    r->popViewport();
    r->popOverlay();
    // The bit holds for one drawing, so another drawing within the same request shows everything.
    myDisplayFlags &= ~TEXTDISPLAY_ONE_LINE;
}

// --- drag and drop

namespace {

// A dropped text is bounded: this many items, this many characters.
const int theMaxDropItems = 4096;
const size_t theMaxDropText = 65536;
// The queue delivers what the typed characters caused after this many.
const size_t theDropDeliverEvery = 500;
// A dropped text longer than the limit is offered cut to its first
// characters.
const size_t theDropChoiceLimit = 40;
const size_t theDropChoiceCut = 38;

} // namespace

int UI_TextDisplay::dropTest(UI_DragSource *source)
{
    const int base = UI_Feel::dropTest(source);
    // The base class's answer comes first; text is offered only when it returns 0. A null source
    // gives 0.
    if (base)
        return base;
    return source && source->hasDragKind("text");
}

// Joins the dropped text items with blanks and passes the result to keyPressed one byte at a time,
// as if typed. A null source or a kind that is not text goes to the base class.
int UI_TextDisplay::dropAccept(UI_DragSource *source, const char *kind)
{
    if (!source || !UTisTextType(kind))
        return UI_Feel::dropAccept(source, kind);
    std::string text;
    for (int i = 0; i < theMaxDropItems && text.size() < theMaxDropText; i++)
    {
        const char *item =
            static_cast<const char *>(source->getDragData("text", i));
        if (!item)
            break;
        if (i > 0)
            text += ' ';
        // The length is limited to the room left, so a huge item is not scanned to its end. The
        // loop test leaves room for at least one character, so the blank added above cannot make
        // this subtraction wrap.
        text.append(item, strnlen(item, theMaxDropText - text.size()));
    }
    if (text.size() > theMaxDropText)
        text.resize(theMaxDropText);
    for (size_t k = 0; k < text.size(); k++)
    {
        UI_Event key(UI_KEYBOARD, this, this);
        // The cast keeps bytes above 127 positive where char is signed.
        key.state.value = static_cast<unsigned char>(text[k]);
        keyPressed(&key);
        // Pending events are delivered in batches, so a long drop does not pile them up. A text of
        // 1200 characters delivers after the 500th and the 1000th.
        if ((k + 1) % theDropDeliverEvery == 0)
            if (UI_Queue *q = getQueue())
                q->processEvents(0);
    }
    return 1;
}

void UI_TextDisplay::dropChoices(UI_DragSource *source,
                                 std::vector<UI_DropChoice> &choices)
{
    UI_Feel::dropChoices(source, choices);
    if (!source)
        return;
    void *data = source->getDragData("text", 0);
    if (!data)
        return;
    // A long text is offered by its start: the first 38 characters when
    // it has more than 40.
    const char *text = static_cast<const char *>(data);
    // Looking at 41 characters is enough to tell whether there are more than 40, so a long text is
    // not read to its end.
    if (strnlen(text, theDropChoiceLimit + 1) > theDropChoiceLimit)
    {
        // Held in a member because the choice carries just a pointer, which must stay valid after
        // this method returns. The next long text offered overwrites it.
        myDropChoiceText.assign(text, theDropChoiceCut);
        data = const_cast<char *>(myDropChoiceText.c_str());
    }
    choices.push_back({"text", "Text", data});
}
