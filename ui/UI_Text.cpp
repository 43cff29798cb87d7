#include "ui/UI_Text.h"

#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "util/UT_FontText.h"

#include <algorithm>
#include <climits>
#include <string.h>
#include <unordered_map>
#include <typeinfo>

namespace {

// Shared texts and the number of looks holding each. The table outlives
// every look, also looks that process-wide state frees at exit.
std::unordered_map<std::string, int> &textTable()
{
    static auto *table = new std::unordered_map<std::string, int>();
    return *table;
}

// Longest text a bound value shows.
const int theValueTextMax = 1024;
const int theLabelOverlayMode = 4;

} // namespace

const char *UI_TextTable::acquire(const char *text)
{
    if (!text)
        return nullptr;
    auto it = textTable().emplace(text, 0).first;
    it->second++;
    return it->first.c_str();
}

void UI_TextTable::release(const char *text)
{
    if (!text)
        return;
    auto it = textTable().find(text);
    if (it != textTable().end() && --it->second <= 0)
        textTable().erase(it);
}

int UI_TextTable::size() { return int(textTable().size()); }

// --- construction

UI_Text::UI_Text(const char *text, int justify)
    : myText(UI_TextTable::acquire(text)), myFont(nullptr), myValue(nullptr),
      myJustify(justify), myMarginX(0), myMarginY(0), myNoWrap(false),
      myShowItemLabel(false), myMaxWidthUnits(9), myTruncate(false)
{
}

UI_Text::UI_Text(const UT_Color &foreground, const char *text, int justify)
    : UI_Text(text, justify)
{
    setForeground(foreground);
}

UI_Text::~UI_Text() { UI_TextTable::release(myText); }

const char *UI_Text::setText(const char *text)
{
    // Acquire first: the new text may be the one held now.
    const char *stored = UI_TextTable::acquire(text);
    UI_TextTable::release(myText);
    myText = stored;
    return myText;
}

void UI_Text::setMargins(float x, float y)
{
    float ppu = float(UIpixelsPerUnit(UI_Object::getRenderer()));
    myMarginX = UIroundPixels(ppu * x);
    myMarginY = UIroundPixels(ppu * y);
}

RE_OGLFont *UI_Text::getFont()
{
    if (!myFont)
        if (RE_OGLRender *r = UI_Object::getRenderer())
            myFont = r->getDefaultFont();
    return myFont;
}

const char *UI_Text::getText()
{
    if (!myValue)
        return myText;
    if (myShowItemLabel)
        if (UI_MenuValue *menu = dynamic_cast<UI_MenuValue *>(myValue))
            return menu->getEntryLabel(menu->getInt());
    char buf[theValueTextMax];
    if (myText)
        myValue->formatValue(buf, sizeof(buf), myText);
    else if (myValue->getType() == UI_Value::STRING)
        return myValue->getStringPointer();
    else
        myValue->formatValue(buf, sizeof(buf), nullptr);
    myValueText = buf;
    return myValueText.c_str();
}

// --- metrics

int UI_Text::charWidth(char c)
{
    RE_OGLFont *f = getFont();
    return f ? f->getCharWidth(c) : 0;
}

int UI_Text::stringWidth(const std::string &s)
{
    RE_OGLFont *f = getFont();
    return f ? f->getStringWidth(s.c_str()) : 0;
}

int UI_Text::lineHeight()
{
    RE_OGLFont *f = getFont();
    return f ? f->getHeight() : 0;
}

int UI_Text::baseline()
{
    RE_OGLFont *f = getFont();
    return f ? f->getDescent() : 0;
}

int UI_Text::tabbedWidth(RE_OGLRender *r, const char *line)
{
    std::string s(line ? line : "");
    size_t tab = s.find('\t');
    if (tab == std::string::npos)
        return stringWidth(s);
    int half = UIpixelsPerUnit(r) / 2;
    int left = stringWidth(s.substr(0, tab));
    int right = stringWidth(s.substr(tab + 1));
    return (left + half - 1) / half * half + right;
}

namespace {

// The whitespace a wrapped line may break at: the C library's in the "C"
// locale, whatever the process's character type.
bool isWrapSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
}

} // namespace

int UI_Text::wrapText(std::string &s, int width, int *lines)
{
    if (myNoWrap || myTruncate)
    {
        *lines = 1;
        if (s.empty())
            return 1;
        // Cut before a whole character, never inside one.
        size_t i = UTfontCharNext(s, 0);
        long long run = charWidth(char(UTfontCharAt(s, 0).glyph));
        for (; i < s.size(); i = UTfontCharNext(s, i))
        {
            run += charWidth(char(UTfontCharAt(s, i).glyph));
            if (run >= width)
            {
                s.resize(i);
                break;
            }
        }
        return 1;
    }
    std::string wrapped;
    const int result = wrapLines(s, width, &wrapped, lines, false);
    s.swap(wrapped);
    return result;
}

// One walk over the text: a line ends at a newline, or breaks at the
// first character (not its first; characters as the fonts draw them) at
// which its running width reaches the width;
// the nearest whitespace from there back to the line's second byte becomes
// the line end, else a line end goes in before the breaking byte. The
// breaks are copied into out as they are found, so the walk and the copy
// each see a byte a bounded number of times, however long the words.
int UI_Text::wrapLines(const std::string &in, int width, std::string *out,
                       int *lines, bool stopAtSplit)
{
    RE_OGLFont *f = getFont();
    if (out)
    {
        out->clear();
        out->reserve(in.size() + in.size() / 8 + 1);
    }
    int result = 1;
    int count = 1;
    size_t start = 0, i = 0, copied = 0;
    long long run = 0;
    const size_t n = in.size();
    while (i < n)
    {
        const char c = in[i];
        if (c == '\n')
        {
            count++;
            start = ++i;
            run = 0;
            continue;
        }
        const UT_FontChar ch = UTfontCharAt(in, i);
        run += f ? f->getCharWidth(char(ch.glyph)) : 0;
        if (run < width || i == start)
        {
            i += ch.bytes;
            continue;
        }
        size_t j = i;
        while (j > start && !isWrapSpace(in[j]))
            j--;
        count++;
        run = 0;
        if (j > start)
        {
            // The whitespace becomes the line end; the bytes after it are
            // walked again as the next line's.
            if (out)
            {
                out->append(in, copied, j - copied);
                out->push_back('\n');
            }
            copied = j + 1;
            start = i = j + 1;
            continue;
        }
        // One long word: split before the breaking byte, which begins the
        // next line.
        result = 0;
        if (stopAtSplit)
            break;
        if (out)
        {
            out->append(in, copied, i - copied);
            out->push_back('\n');
        }
        copied = start = i;
    }
    if (out)
        out->append(in, copied, std::string::npos);
    *lines = count;
    return result;
}

int UI_Text::widestWord(const std::string &text)
{
    RE_OGLFont *f = getFont();
    long long widest = -1, word = 0;
    size_t chars = 0;
    for (size_t i = 0; i < text.size();)
    {
        const UT_FontChar ch = UTfontCharAt(text, i);
        i += ch.bytes;
        if (isWrapSpace(char(ch.glyph)))
        {
            word = 0;
            chars = 0;
            continue;
        }
        const int w = f ? f->getCharWidth(char(ch.glyph)) : 0;
        // Negative widths let a line's run fall again: no bound then.
        if (w < 0)
            return -1;
        word += w;
        if (++chars >= 2 && word > widest)
            widest = word;
    }
    return int(std::min<long long>(widest, INT_MAX));
}

// --- placing text

void UI_Text::addRuns(const std::string &part, int x, int y,
                      std::vector<UI_TextPiece> &out)
{
    // Code 2 toggles white highlighting; every part starts plain.
    int highlighted = 0;
    std::string run;
    for (char c : part)
    {
        if (c == UI_TEXT_HIGHLIGHT)
        {
            if (!run.empty())
            {
                out.push_back({x, y, run, highlighted});
                x += stringWidth(run);
                run.clear();
            }
            highlighted = !highlighted;
        }
        else
            run += c;
    }
    if (!run.empty())
        out.push_back({x, y, run, highlighted});
}

void UI_Text::placeLine(RE_OGLRender *, const std::string &line, int x,
                        int y, int tabWidth, std::vector<UI_TextPiece> &out)
{
    size_t tab = line.find('\t');
    if (tab == std::string::npos)
    {
        addRuns(line, x, y, out);
        return;
    }
    std::string right = line.substr(tab + 1);
    addRuns(line.substr(0, tab), x, y, out);
    addRuns(right, x + tabWidth - stringWidth(right) - 1, y, out);
}

void UI_Text::layoutText(RE_OGLRender *r, int x, int y, int w, int h,
                         const char *text, std::vector<UI_TextPiece> &out)
{
    out.clear();
    if (!text)
        return;
    const int innerW = w - 2 * myMarginX;
    const int innerH = h - 2 * myMarginY;
    const int lh = lineHeight();
    const std::string all(text);
    int vOffset;
    if (myJustify & UI_JUSTIFY_TOP)
        vOffset = innerH - lh;
    else if (myJustify & UI_JUSTIFY_BOTTOM)
        vOffset = 0;
    else
        vOffset = (innerH - lh) / 2;

    const int width = stringWidth(all);
    if (width <= innerW && all.find('\n') == std::string::npos)
    {
        int hOffset;
        if (myJustify & UI_JUSTIFY_LEFT)
            hOffset = 1;
        else if (myJustify & UI_JUSTIFY_RIGHT)
            hOffset = innerW - width - 1;
        else
            hOffset = (innerW - width) / 2;
        placeLine(r, all, x + myMarginX + hOffset,
                  y + myMarginY + baseline() + vOffset, innerW, out);
        return;
    }

    std::string copy = all;
    int n = 1;
    wrapText(copy, innerW, &n);
    const bool block = !myNoWrap && !myTruncate;
    int top;
    if (block)
    {
        if (lh > 0 && n * lh > innerH)
            n = std::max(1, innerH / lh);
        int blockH = n * lh;
        if (myJustify & UI_JUSTIFY_TOP)
            top = innerH - 1;
        else if (myJustify & UI_JUSTIFY_BOTTOM)
            top = blockH;
        else
            top = std::min((innerH - blockH) / 2 + blockH, innerH);
    }
    else
        top = vOffset;
    int cy = top + baseline();
    size_t pos = 0;
    for (int lineNo = 0; pos <= copy.size(); lineNo++)
    {
        size_t end = copy.find_first_of("\n\f", pos);
        if (end == std::string::npos)
            end = copy.size();
        std::string line = copy.substr(pos, end - pos);
        int lw = stringWidth(line);
        int hOffset;
        if (myJustify & UI_JUSTIFY_LEFT)
            hOffset = 1;
        else if (myJustify)
            hOffset = innerW - lw - 1;
        else
            hOffset = (innerW - lw) / 2;
        if (block)
            cy -= lh;
        // A line is below the box when its baseline is: the block's top
        // already holds the baseline offset.
        if (cy < 0)
        {
            // The first line shows at the bottom; later ones end the text.
            if (lineNo > 0)
                break;
            cy = baseline();
        }
        placeLine(r, line, x + myMarginX + hOffset, y + myMarginY + cy,
                  innerW, out);
        if (myNoWrap || end >= copy.size() || end + 1 >= copy.size())
            break;
        pos = end + 1;
    }
}

void UI_Text::drawPieces(RE_OGLRender *r,
                         const std::vector<UI_TextPiece> &pieces)
{
    for (const UI_TextPiece &p : pieces)
    {
        if (p.highlighted)
        {
            r->pushColor();
            r->setColorRGB(1, 1, 1, 1);
        }
        r->setTextPosition(short(p.x), short(p.y));
        r->putString(p.text.c_str());
        if (p.highlighted)
            r->popColor();
    }
}

void UI_Text::render(RE_OGLRender *r, int x, int y, int w, int h,
                     void *extra)
{
    const char *text = extra ? static_cast<const char *>(extra) : getText();
    if (!text || w <= 0 || h <= 0 || !r)
        return;
    if (isEnabled())
        setTextColor(r, 0.3f);
    else
        r->setColorRGB(0.4f, 0.4f, 0.4f, 1);
    if (RE_OGLFont *f = getFont())
        r->setFont(f);
    layoutText(r, x, y, w, h, text, myPieces);
    drawPieces(r, myPieces);
    if (isInside())
        drawBorder(getBorderStyle() == 0 && !has(UI_LOOK_BACKGROUND)
                       ? int(UI_BORDER_BEVEL)
                       : getBorderStyle(),
                   r, x, y, w, h);
}

void UI_Text::getPreferredSize(RE_OGLRender *r, float *width, float *height)
{
    const int ppu = UIpixelsPerUnit(r);
    const char *text = getText();
    int n = 1, pixels = 0, allowance = 0;
    if (text && *text)
    {
        std::string all(text);
        size_t pos = 0;
        for (;;)
        {
            size_t end = all.find('\n', pos);
            std::string line = all.substr(pos, end == std::string::npos
                                                   ? std::string::npos
                                                   : end - pos);
            pixels = std::max(pixels, tabbedWidth(r, line.c_str()) + 1);
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
        pixels = std::min(pixels, myMaxWidthUnits * ppu);
        const int screen = UIscreenWidth(r);
        // Only the line count of the width the search ends at is kept, so
        // the other widths' walks stop at their first split. Once a width
        // has split, widths at most the widest word of two or more bytes
        // are passed over without a wrap: that word splits wherever it
        // lies.
        bool measured = false;
        int widest = -1;
        while (pixels < screen)
        {
            const bool last = pixels + ppu >= screen;
            if (myNoWrap || myTruncate)
            {
                n = 1;
                break;
            }
            if (widest < 0 || pixels > widest || last)
            {
                if (wrapLines(all, pixels, nullptr, &n, !last))
                    break;
                if (!measured)
                {
                    widest = widestWord(all);
                    measured = true;
                }
            }
            pixels += ppu;
        }
        allowance = 2;
    }
    *width = float(pixels + 2 * myMarginX + allowance) / float(ppu);
    *height = float(lineHeight() * n + 2 * myMarginY) / float(ppu);
    if (getBorderStyle() == UI_BORDER_CIRCLE)
        *width = *height = std::max(*width, *height);
}

// --- labels

void UI_Label::getPreferredSize(RE_OGLRender *r, float *width, float *height)
{
    UI_Text::getPreferredSize(r, width, height);
    float grow = 2.0f * float(getBorderWidth(getBorderStyle())) /
                 float(UIpixelsPerUnit(r));
    *width += grow;
    *height += grow;
}

int UI_Label::getOpaqueFill(int x, int y, int w, int h, int rect[4]) const
{
    // A look built on the label may draw otherwise: it answers for itself.
    if (typeid(*this) != typeid(UI_Label) || !has(UI_LOOK_BACKGROUND))
        return 0;
    const int b = getBorderWidth(getBorderStyle());
    if (w - 2 * b <= 0 || h - 2 * b <= 0)
        return 0;
    rect[0] = x + b;
    rect[1] = y + b;
    rect[2] = x + w - b - 1;
    rect[3] = y + h - b - 1;
    return 1;
}

void UI_Label::render(RE_OGLRender *r, int x, int y, int w, int h,
                      void *extra)
{
    if (!r)
        return;
    const int dimmed =
        !isEnabled() && r->getBufferMode() == theLabelOverlayMode;
    const int b = getBorderWidth(getBorderStyle());
    const int iw = w - 2 * b, ih = h - 2 * b;
    UI_Flags saved = state;
    if (dimmed || (getBorderStyle() == UI_BORDER_HIGHLIGHT && !isEnabled()))
        state.set(0x1, 1);
    setFillColor(r, 0.3f);
    if (!dimmed)
        state = saved;
    if (has(UI_LOOK_BACKGROUND))
        r->fillRect(short(x + b), short(y + b), short(x + b + iw - 1),
                    short(y + b + ih - 1));
    if (dimmed)
    {
        state = saved;
        UT_Color fg = getForeground();
        setForeground(UT_Color(UT_Color::RGB, 0.4f, 0.4f, 0.4f));
        UI_Text::render(r, x + b, y + b, iw, ih, extra);
        setForeground(fg);
    }
    else
        UI_Text::render(r, x + b, y + b, iw, ih, extra);
    if (has(UI_LOOK_BACKGROUND))
        drawBorder(getBorderStyle(), r, x, y, w, h);
}
