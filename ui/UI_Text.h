// The text look: one line or a block of lines wrapped at word boundaries,
// aligned by justification bits inside pixel margins, with an optional
// tab-separated right column and inline highlighting; it shows a bound
// value instead of its fixed text when one is attached. Also the label,
// the text look that draws inside a filled, bordered box.
#pragma once

#include "ui/UI_Look.h"

#include <string>
#include <vector>

class RE_OGLFont;

// Justification bits of a text; no vertical bit centres vertically, no
// horizontal bit centres horizontally.
enum UI_TextJustify
{
    UI_JUSTIFY_TOP = 0x1,
    UI_JUSTIFY_BOTTOM = 0x2,
    UI_JUSTIFY_LEFT = 0x4,
    UI_JUSTIFY_RIGHT = 0x8
};
static_assert(UI_JUSTIFY_TOP == 1 && UI_JUSTIFY_RIGHT == 8,
              "justification bits keep their stored values");

// Character that toggles white highlighting inside a drawn text.
const char UI_TEXT_HIGHLIGHT = 2;

// One run of text placed by a text look: drawn at (x, y) (the baseline's
// left end), white when highlighted.
struct UI_TextPiece
{
    int x;
    int y;
    std::string text;
    int highlighted;
};

// The shared texts of the text looks: equal texts share one copy, counted
// by its users and freed when the last one lets go.
class UI_TextTable
{
public:
    static const char *acquire(const char *text);
    static void release(const char *text);
    static int size();
};

class UI_Text : public UI_Look
{
public:
    UI_Text(const char *text = nullptr, int justify = 0);
    UI_Text(const UT_Color &foreground, const char *text, int justify);
    ~UI_Text() override;

    UI_Text(const UI_Text &) = delete;
    UI_Text &operator=(const UI_Text &) = delete;

    const char *className() const override { return "UI_Text"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    // extra: a text to draw instead of getText's, or null.
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    // With its "borders" option the text draws a border round itself while
    // the pointer is inside its feel: the feel draws again as the pointer
    // enters and leaves, so that the border neither waits for another
    // redraw to show nor stays after.
    int showsPointerInside() const override
    {
        return UI_Look::showsPointerInside() || has(UI_LOOK_BORDERS);
    }
    void setFont(RE_OGLFont *font) override { myFont = font; }
    RE_OGLFont *getFont() override;
    void setValue(UI_Value *v) override { myValue = v; }
    // The text to draw: the fixed text, or the bound value shown through
    // it (the fixed text is then a format of one conversion; a format that
    // does not fit the value's kind shows the value plainly).
    virtual const char *getText();

    const char *setText(const char *text);
    const char *getFixedText() const { return myText; }
    UI_Value *getValue() const { return myValue; }
    // Margins in UI units, stored as whole pixels.
    void setMargins(float x, float y);
    void setPixelMargins(int x, int y)
    {
        myMarginX = x;
        myMarginY = y;
    }
    int getMarginX() const { return myMarginX; }
    int getMarginY() const { return myMarginY; }
    void setJustify(int j) { myJustify = j; }
    int getJustify() const { return myJustify; }
    void setNoWrap(int on) { myNoWrap = on != 0; }
    void setTruncate(int on) { myTruncate = on != 0; }
    void setShowItemLabel(int on) { myShowItemLabel = on != 0; }
    void setMaxWidthUnits(int units) { myMaxWidthUnits = units; }

    // Pixel width of one line with at most one tab column.
    int tabbedWidth(RE_OGLRender *r, const char *line);
    // Wraps text at a pixel width; lines receives the line count. Answers
    // 1 when no word had to be split.
    int wrapText(std::string &text, int width, int *lines);
    // Places a text inside a rectangle as runs, as render draws them.
    void layoutText(RE_OGLRender *r, int x, int y, int w, int h,
                    const char *text, std::vector<UI_TextPiece> &out);

protected:
    void drawPieces(RE_OGLRender *r, const std::vector<UI_TextPiece> &pieces);

private:
    // The wrapping walk: out (when given) receives the wrapped text; with
    // stopAtSplit the walk ends at the first word that must be split.
    int wrapLines(const std::string &in, int width, std::string *out,
                  int *lines, bool stopAtSplit);
    // Pixel width of the widest run of two or more non-blank bytes; -1
    // when there is none or a byte has a negative width.
    int widestWord(const std::string &text);
    void placeLine(RE_OGLRender *r, const std::string &line, int x, int y,
                   int tabWidth, std::vector<UI_TextPiece> &out);
    void addRuns(const std::string &part, int x, int y,
                 std::vector<UI_TextPiece> &out);
    int charWidth(char c);
    int stringWidth(const std::string &s);
    int lineHeight();
    int baseline();

    const char *myText;
    RE_OGLFont *myFont;
    UI_Value *myValue;
    int myJustify;
    int myMarginX;
    int myMarginY;
    bool myNoWrap;
    bool myShowItemLabel;
    int myMaxWidthUnits;
    bool myTruncate;
    std::string myValueText;
    // The runs render placed last: kept so that a redraw reuses their
    // storage instead of asking the heap again.
    std::vector<UI_TextPiece> myPieces;
};

class UI_Label : public UI_Text
{
public:
    using UI_Text::UI_Text;
    const char *className() const override { return "UI_Label"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    int getOpaqueFill(int x, int y, int w, int h, int rect[4]) const override;
};
