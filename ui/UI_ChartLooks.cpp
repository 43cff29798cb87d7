/*
 * Draws four small chart looks straight from the values they are bound to, with nothing pushed to
 * them when the data changes. Each render call reads its value again, works out a range or a set
 * of shares, and maps that to pixels inside the rectangle it is given, with y growing upwards. The
 * arithmetic sits in small helpers (tick values, marker centres, segment widths) that the drawing
 * code calls and that need no renderer. Values, ramps and fonts are borrowed pointers, so they
 * must outlive the look or be replaced before they go. Several looks also keep working data
 * between draws, such as the elements last read, the last range or a sample buffer.
 */
#include "ui/UI_ChartLooks.h"

#include "math/UT_Ramp.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A colour of the colour-name table. The table spells some names only in
// lower case ("honeydew4"): a name not found as written is looked up in
// lower case (none of the names asked for is black).
UT_Color chartNamedColor(const char *name)
{
    UT_Color c;
    c.setColorByName(name);
    if (c == UT_Color(UT_Color::RGB, 0, 0, 0))
    {
        std::string lower(name);
        for (char &ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // The cast above matters because tolower is undefined for a negative char, which a plain
        // char can hold.
        c.setColorByName(lower.c_str());
    }
    return c;
}

UT_Color chartGrey(float v) { return UT_Color(UT_Color::RGB, v, v, v); }

// Warning bits of a histogram: each cause is reported once per look.
enum HistogramWarning : uint8_t
{
    HISTOGRAM_WARNED_SIZE = 0x1,
    HISTOGRAM_WARNED_NUMBER = 0x2
};

} // namespace

// --- UI_Histogram

UI_Histogram::UI_Histogram() : myBarColor(chartNamedColor("LightGoldenrod"))
{
    setBorderStyle(UI_BORDER_NONE);
    setFlag(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS, 1);
}

void UI_Histogram::getPreferredSize(RE_OGLRender *, float *width,
                                    float *height)
{
    *width = 2.0f;
    *height = 2.0f;
}

// Refills myElements from the bound value. An empty array counts as success (1) with no elements;
// every refusal returns 0 and also leaves myElements empty, so callers may look at the vector
// alone.
int UI_Histogram::readElements()
{
    myElements.clear();
    if (!myValue)
        return 0;
    const int type = myValue->getType();
    const int n = myValue->getCount();
    if (n <= 0)
        return 1;
    // The count is tested before anything is resized, so a huge array costs no allocation.
    if (n > theMaxElements)
    {
        if (!(myWarned & HISTOGRAM_WARNED_SIZE))
            UI_Manager::errorMessage(
                nullptr, UI_MESSAGE_WARNING,
                "Histogram: %d elements refused (at most %d are drawn).", n,
                theMaxElements);
        // The bit belongs to the look and is not cleared here, so a later oversized array, even
        // from another value, is refused silently.
        myWarned |= HISTOGRAM_WARNED_SIZE;
        return 0;
    }
    if (type == UI_Value::INT_ARRAY || type == UI_Value::INT)
    {
        myElements.resize(size_t(n));
        myValue->getValues(myElements.data(), n);
        return 1;
    }
    if (type != UI_Value::FLOAT_ARRAY && type != UI_Value::FLOAT)
        return 0;
    // Floats are read into a temporary first, because each one has to pass the check below before
    // it may become an int.
    std::vector<float> f(static_cast<size_t>(n));
    myValue->getValues(f.data(), n);
    myElements.resize(size_t(n));
    for (int i = 0; i < n; i++)
    {
        // Whole numbers only; anything beyond an int is not a count.
        if (!std::isfinite(f[size_t(i)]) || std::fabs(f[size_t(i)]) >= 2.0e9f)
        {
            if (!(myWarned & HISTOGRAM_WARNED_NUMBER))
                UI_Manager::errorMessage(
                    nullptr, UI_MESSAGE_WARNING,
                    "Histogram: element %d is not a finite count; the "
                    "chart is not drawn.",
                    i);
            myWarned |= HISTOGRAM_WARNED_NUMBER;
            myElements.clear();
            return 0;
        }
        // The cast drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2. The 2.0e9
        // limit above lies inside the range of a 32-bit int, so the conversion is well defined.
        myElements[size_t(i)] = int(f[size_t(i)]);
    }
    return 1;
}

// Reads the elements as a side effect, which render relies on. Elements {3, 7} give 0 .. 7, and
// {-5, -2} give -5 .. 0.
void UI_Histogram::range(float *low, float *high)
{
    *low = 0;
    *high = 1;
    if (!readElements() || myElements.empty())
        return;
    int lo = myElements[0], hi = myElements[0];
    for (int v : myElements)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > 0)
        lo = 0;
    if (hi < 0)
        hi = 0;
    // All zeros keep the default 0 .. 1, so high is greater than low on every path and render can
    // divide by the difference.
    if (lo == 0 && hi == 0)
        return;
    *low = float(lo);
    *high = float(hi);
}

void UI_Histogram::render(RE_OGLRender *r, int x, int y, int w, int h,
                          void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    // The frame is drawn before the data is read, so it appears even when the elements are
    // refused.
    UI_Rectangle::render(r, x, y, w, h, extra);
    float low, high;
    range(&low, &high);
    // The count has to be taken after range(), which is what fills myElements for this draw.
    const int n = int(myElements.size());
    const int b = getBorderSize();
    const int ix = x + b, iy = y + b, iw = w - 2 * b, ih = h - 2 * b;
    if (n < 1 || iw <= 0 || ih <= 0)
        return;
    // Data to pixels: x from 0 .. n across the inner box, y from low ..
    // high up it.
    const double sy = double(ih) / (double(high) - double(low));
    // With low -5, high 5 and an inner height of 100, sy is 10: zero lies 50 pixels up and the
    // value 5 lies 100 up. Negative bars therefore hang down from the zero level.
    auto py = [&](double v) { return double(iy) + (v - double(low)) * sy; };
    UT_Color edge;
    getTextColor(edge, 0.3f);
    if (n <= iw)
    {
        const double sx = double(iw) / double(n);
        r->setColor(myBarColor);
        for (int i = 0; i < n; i++)
            r->fillRectF(float(ix + i * sx), float(py(0)),
                         float(ix + (i + 1) * sx),
                         float(py(myElements[size_t(i)])));
        // Every bar is outlined: a zero bar is the line along the zero
        // level across its column.
        r->setColor(edge);
        // The outlines get a pass of their own after all the fills, since neighbouring bars share
        // an edge and a later fill could cover the outline of the bar before it.
        for (int i = 0; i < n; i++)
        {
            r->drawRectOutlineF(float(ix + i * sx), float(py(0)),
                                float(ix + (i + 1) * sx),
                                float(py(myElements[size_t(i)])));
        }
        return;
    }
    // More elements than columns: one column each, from the lowest to the
    // highest of its elements (and 0).
    r->setColor(myBarColor);
    for (int c = 0; c < iw; c++)
    {
        // Column c takes elements c * n / iw up to, but not including, the next column's start.
        // Ten elements in four columns give 0-1, 2-4, 5-6 and 7-9, so none is left out. The
        // product is 64-bit because a column number times a million elements can exceed an int.
        const int from = int(int64_t(c) * n / iw);
        const int to = std::max(from + 1, int(int64_t(c + 1) * n / iw));
        int lo = 0, hi = 0;
        for (int i = from; i < to && i < n; i++)
        {
            lo = std::min(lo, myElements[size_t(i)]);
            hi = std::max(hi, myElements[size_t(i)]);
        }
        // Both ends started at 0, so they are equal only when the whole column is zero, and then
        // nothing is filled.
        if (lo != hi)
            r->fillRectF(float(ix + c), float(py(lo)), float(ix + c + 1),
                         float(py(hi)));
    }
}

// --- UI_Axis

UI_Axis::UI_Axis(const UT_Color &foreground, short tickCount, short decimals,
                 int labelSide)
    : UI_Look(UT_Color(UT_Color::RGB, 0, 0, 0), foreground),
      myLabelSide(labelSide), myTickCount(tickCount), myDecimals(decimals)
{
}

// Fetches the renderer's default font on first use and keeps it. Without a renderer it returns
// null and tries again on the next call, so callers must accept a null font.
RE_OGLFont *UI_Axis::getFont()
{
    if (!myFont)
        if (RE_OGLRender *r = UI_Object::getRenderer())
            myFont = r->getDefaultFont();
    return myFont;
}

// The conversion uses the pixel scale at the time of the call; a later change of scale does not
// alter the stored margins.
void UI_Axis::setMargins(float x, float y)
{
    const float ppu = float(UIpixelsPerUnit(UI_Object::getRenderer()));
    myMarginX = int16_t(UTround(ppu * x));
    myMarginY = int16_t(UTround(ppu * y));
}

void UI_Axis::formatLabel(char *buf, int size, float v, int decimals)
{
    // The cap of 20 digits keeps labels inside the callers' 64-byte buffers: the longest float
    // takes a sign, 39 digits, a point and 20 decimals, 61 characters in all.
    if (decimals >= 1)
        std::snprintf(buf, size_t(size), "%.*f", std::min(decimals, 20),
                      double(v));
    else
        std::snprintf(buf, size_t(size), "%.0f", std::floor(double(v) + 0.5));
}

// Tick 1 of 3 intervals over 0 .. 1 with two decimals is 33.33 after scaling, then 33, then 0.33.
// Negative decimals round to tens and beyond: with -1, 47 becomes 50. The caller must pass at
// least one interval.
double UI_Axis::tickValue(int i, int intervals, float low, float high,
                          int decimals)
{
    const double range = double(high) - double(low);
    const double scale = std::pow(10.0, std::max(-20, std::min(decimals, 20)));
    return std::floor((double(i) * range / double(intervals) + double(low)) *
                          scale +
                      0.5) /
           scale;
}

// Being const, this looks up the default font without storing it as getFont does. With no font the
// width is 0.
int UI_Axis::labelWidth(float v) const
{
    RE_OGLFont *f = myFont;
    if (!f)
        if (RE_OGLRender *r = UI_Object::getRenderer())
            f = r->getDefaultFont();
    if (!f)
        return 0;
    char buf[64];
    formatLabel(buf, sizeof(buf), v, myDecimals);
    return f->getStringWidth(buf);
}

// The outputs may be myLow and myHigh themselves, as in render. The bound value's range is then
// stored there and remains as the fallback if the value is later removed.
void UI_Axis::shownRange(float *low, float *high) const
{
    *low = myLow;
    *high = myHigh;
    if (!myValue)
        return;
    // Any value gives two numbers: a single one repeats, a short array
    // pads with zeros.
    float v[2] = {0, 0};
    myValue->getValues(v, 2);
    *low = v[0];
    *high = v[1];
}

int UI_Axis::getBorderSize() const
{
    float low, high;
    shownRange(&low, &high);
    if (!std::isfinite(low) || !std::isfinite(high))
        return 0;
    // The end labels are centred on the end ticks, so half of each sticks out past the axis line.
    return std::max(labelWidth(low), labelWidth(high)) / 2;
}

void UI_Axis::getPreferredSize(RE_OGLRender *r, float *width, float *height)
{
    const float ppu = float(UIpixelsPerUnit(r));
    RE_OGLFont *f = getFont();
    const int line = f ? f->getHeight() : 0;
    // Fewer than two ticks are drawn as two.
    *width = float(30 * std::max(2, int(myTickCount)) + 2 * myMarginX) / ppu;
    *height = float(line + 7 + 2 * myMarginY) / ppu;
}

void UI_Axis::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    RE_OGLFont *f = getFont();
    if (f)
        r->setFont(f);
    r->setColor(getForeground());
    const int textH = f ? f->getHeight() : 0;
    const int descent = f ? f->getDescent() : 0;
    // One row separates text and ticks. At the preferred height of line + 7 without margins, 6
    // pixels remain for the ticks. In a rectangle no taller than the text this is zero or less,
    // and the labels are drawn without ticks.
    const int tickH = h - textH - 1;
    const int intervals = std::max(1, myTickCount - 1);
    const int tickBase = myLabelSide == 0 ? y + textH + 1 : y;
    const int labelY = myLabelSide == 0 ? y : y + tickH + 1;
    shownRange(&myLow, &myHigh);
    if (!std::isfinite(myLow) || !std::isfinite(myHigh))
        return;
    const double range = double(myHigh) - double(myLow);
    const int border = getBorderSize();
    const int left = x + border, width = w - 2 * border;
    const float lineY = float(tickBase) + float(tickH) / 2.0f;
    r->move2(float(left), lineY);
    r->draw2(float(left + width), lineY);
    // With low equal to high there is no scale to place ticks on and the division below would
    // fail, so only the axis line is shown.
    if (range == 0 || !std::isfinite(range))
        return;
    for (int i = 0; i <= intervals; i++)
    {
        const double v = tickValue(i, intervals, myLow, myHigh, myDecimals);
        char label[64];
        formatLabel(label, sizeof(label), float(v), myDecimals);
        // The position comes from the rounded value, so a tick stands exactly where its label
        // says. Over 0 .. 1 with 3 intervals, one decimal and 300 pixels, tick 1 is labelled 0.3
        // and stands at 90, not 100.
        const int tx =
            left + int(std::floor((v - myLow) / range * width + 0.5));
        if (f)
        {
            r->setTextPosition(short(tx - f->getStringWidth(label) / 2),
                               short(labelY + descent));
            r->putString(label);
        }
        if (tickH > 0)
        {
            r->move2(float(tx) + 0.5f, float(tickBase));
            r->draw2(float(tx) + 0.5f, float(tickBase + tickH));
        }
    }
}

// --- UI_Ramp

UI_Ramp::UI_Ramp(UT_Ramp *ramp, int borderStyle) : myRamp(ramp)
{
    setBorderStyle(borderStyle);
}

void UI_Ramp::setValue(UI_Value *value)
{
    // Binding a value drops a ramp given directly, so binding null leaves no ramp until setRamp is
    // called.
    myRamp = nullptr;
    myRampValue = value;
}

UT_Ramp *UI_Ramp::getRamp() const
{
    // A bound value takes precedence over a ramp from setRamp. Its pointer must be to a UT_Ramp,
    // as the cast cannot check that.
    if (myRampValue)
        return static_cast<UT_Ramp *>(myRampValue->getPointer());
    return myRamp;
}

void UI_Ramp::getPreferredSize(RE_OGLRender *r, float *width, float *height)
{
    const float f = 2.0f * float(getBorderSize()) / float(UIpixelsPerUnit(r));
    *width = 1.5f + f;
    *height = 0.3f + f;
}

// A marker covers c - 3 .. c + 2 and may reach over the border, but not past it. With length 100
// and border 2, position 0 moves to centre 1 and covers -2 .. 3, while position 1 moves from 100
// to 99 and covers 96 .. 101. Non-finite positions count as 0.
int UI_Ramp::markerCentre(float position, int length, int b)
{
    double p = std::isfinite(position) ? double(position) : 0.0;
    p = std::max(0.0, std::min(1.0, p));
    int c = int(std::floor(double(length) * p));
    if (c <= 3 - b)
        c += 3 - b;
    else if (c >= length + b - 3)
        c += b - 3;
    return c;
}

void UI_Ramp::drawStrip(RE_OGLRender *r, int x, int y, int w, int h)
{
    UT_Ramp *ramp = getRamp();
    if (!r || w <= 0 || h <= 0 || !ramp)
        return;
    const bool rows = h > w;
    const int length = rows ? h : w;
    const int n = std::min(length, int(theMaxSamples));
    if (mySamples.size() < size_t(n) * 4)
        mySamples.resize(size_t(n) * 4);
    // The ramp's own table: entry i at i / (n - 1). A one-pixel strip
    // shows the colour at 0, and a ramp without keys its opaque black
    // everywhere (the table builder leaves both alone).
    if (n > 1 && ramp->getNodeCount() > 0) {
        ramp->buildTable(mySamples.data(), n, 1);
    } else {
        float c[4];
        ramp->lookup(0.0f, c);
        for (int i = 0; i < n; i++)
            std::copy(c, c + 4, &mySamples[size_t(i) * 4]);
    }
    r->setShading(0);
    r->setLineSmoothing(0);
    // The alpha band takes a quarter of the short side. A strip 20 pixels high has colours in rows
    // 0-14 and alpha in rows 15-19; below 4 pixels the band vanishes and the colours take
    // everything.
    const int quarter = (rows ? w : h) / 4;
    for (int i = 0; i < n; i++)
    {
        const float *c = &mySamples[size_t(i) * 4];
        // Each run ends just before the next begins, so the strip has no gaps or overlaps. As n
        // never exceeds length, a run has at least one pixel; at 16384 pixels each sample covers
        // two. The end is inclusive, hence the - 1.
        const int from = int(int64_t(i) * length / n);
        const int to = int(int64_t(i + 1) * length / n) - 1;
        if (to < from)
            continue;
        r->setColorRGB(c[0], c[1], c[2]);
        if (rows)
            r->fillRect(short(x), short(y + from), short(x + w - quarter - 1),
                        short(y + to));
        else
            r->fillRect(short(x + from), short(y), short(x + to),
                        short(y + h - quarter - 1));
        if (quarter <= 0)
            continue;
        r->setColor(chartGrey(c[3]));
        if (rows)
            r->fillRect(short(x + w - quarter), short(y + from),
                        short(x + w - 1), short(y + to));
        else
            r->fillRect(short(x + from), short(y + h - quarter), short(x + to),
                        short(y + h - 1));
    }
}

void UI_Ramp::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    UT_Ramp *ramp = getRamp();
    if (!r || w < 1 || h < 1 || !ramp || ramp->getNodeCount() < 1)
        return;
    const int b = getBorderWidth(getBorderStyle());
    const int sx = x + b, sy = y + b, sw = w - 2 * b, sh = h - 2 * b;
    if (sw > 0 && sh > 0)
        drawStrip(r, sx, sy, sw, sh);
    // The border comes after the strip but before the markers, because end markers may lie partly
    // on the border and must stay visible.
    drawBorder(r, x, y, w, h);
    if (sw <= 0 || sh <= 0)
        return;
    const bool rows = sh > sw;
    const int length = rows ? sh : sw;
    const int depth = std::max(1, (rows ? sw : sh) / 4);
    const UT_RampKey *current = ramp->getCurrentKey();
    const UT_RampKey *keys = ramp->getKeys();
    for (int k = 0; k < ramp->getNodeCount(); k++)
    {
        const int c = markerCentre(keys[k].pos, length, b);
        // The current key is recognised by address, so getCurrentKey has to point into the same
        // array that getKeys returns.
        const bool isCurrent = &keys[k] == current;
        // Along: c - 3 .. c + 2 from the strip's start; across: the top
        // quarter of a horizontal strip, the left quarter of an upright one.
        int x1, y1, x2, y2;
        if (rows)
        {
            x1 = sx;
            x2 = sx + depth - 1;
            y1 = sy + c - 3;
            y2 = sy + c + 2;
        }
        else
        {
            x1 = sx + c - 3;
            x2 = sx + c + 2;
            y1 = sy + sh - depth;
            y2 = sy + sh - 1;
        }
        r->setColor(chartGrey(isCurrent ? 0.0f : 1.0f));
        r->drawRectOutline(short(x1), short(y1), short(x2), short(y2));
        // The inside is filled only if the outline leaves at least one pixel free; on a thin strip
        // the marker is just its outline.
        if (x2 - x1 >= 2 && y2 - y1 >= 2)
        {
            r->setColor(chartGrey(isCurrent ? 1.0f : 0.0f));
            r->fillRect(short(x1 + 1), short(y1 + 1), short(x2 - 1),
                        short(y2 - 1));
        }
    }
}

// --- UI_Overlap

UI_Overlap::UI_Overlap() : UI_Label("", 0)
{
    setBackground(chartGrey(0.7f));
    setBorderStyle(UI_BORDER_NONE);
    setPixelMargins(0, 0);
    setFlag(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS, 1);
    myColors[0] = chartNamedColor("HoneyDew4");
    myColors[1] = chartNamedColor("SandyBrown");
    myColors[2] = chartNamedColor("LightGoldenrodYellow");
    myColors[3] = chartNamedColor("DarkGoldenrod");
}

void UI_Overlap::getPreferredSize(RE_OGLRender *, float *width,
                                  float *height)
{
    *width = 0.2f;
    *height = 2.0f;
}

void UI_Overlap::setValues(UI_Value *left, UI_Value *overlap,
                           UI_Value *right, UI_Value *total)
{
    myLeft = left;
    myOverlap = overlap;
    myRight = right;
    myTotal = total;
}

// Places the segments from left to right, skipping counts of zero or less. A segment may round to
// zero width and is still returned, so callers must test w.
int UI_Overlap::segments(int64_t left, int64_t overlap, int64_t right,
                         int64_t total, int x, int w, Segment out[3])
{
    if (total <= 0 || w <= 0)
        return 0;
    int n = 0;
    const int64_t end = int64_t(x) + w;
    int64_t at = x;
    auto share = [&](int64_t count) {
        // Shares round to whole pixels and are held to the room left. Counts 2, 1, 1 of 4 in 10
        // pixels give 5, 3 and 2, the last cut down from 3. Counts 1, 1, 1 of 3 in 100 pixels give
        // 33 each and leave one pixel uncovered.
        const double s =
            std::floor(double(count) / double(total) * double(w) + 0.5);
        return int64_t(std::max(0.0, std::min(s, double(end - at))));
    };
    if (left > 0)
    {
        // A left count above the total takes the whole bar, and no room remains for the other two.
        const int64_t sw = left > total ? int64_t(w) : share(left);
        out[n++] = {int(at), int(sw), left, UI_JUSTIFY_LEFT};
        at += sw;
    }
    if (at < end && overlap > 0)
    {
        const int64_t sw = share(overlap);
        out[n++] = {int(at), int(sw), overlap, 0};
        at += sw;
    }
    if (at < end && right >= 1)
    {
        const int64_t sw = share(right);
        out[n++] = {int(at), int(sw), right, UI_JUSTIFY_RIGHT};
        at += sw;
    }
    return n;
}

void UI_Overlap::render(RE_OGLRender *r, int x, int y, int w, int h,
                        void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int64_t left = myLeft ? myLeft->getInt() : 0;
    // A missing overlap counts as 1 while missing sides count as 0. With no values bound, the
    // total is therefore 1 and the overlap segment fills the bar, labelled 1.
    const int64_t overlap = myOverlap ? myOverlap->getInt() : 1;
    const int64_t right = myRight ? myRight->getInt() : 0;
    const int64_t total = myTotal ? myTotal->getInt() : left + overlap + right;
    // The label's own background and justification are borrowed to draw each part, so they are
    // saved here and put back after the loop.
    const UT_Color background = getBackground();
    const int justify = getJustify();
    char empty[1] = "";
    setBackground(myColors[0]);
    // This first pass paints the full bar without text; it stays visible wherever the segments do
    // not reach.
    UI_Label::render(r, x, y, w, h, empty);
    Segment parts[3];
    const int n = segments(left, overlap, right, total, x, w, parts);
    const int colour[3] = {UI_JUSTIFY_LEFT, 0, UI_JUSTIFY_RIGHT};
    for (int i = 0; i < n; i++)
    {
        if (parts[i].w <= 0)
            continue;
        char text[32];
        std::snprintf(text, sizeof(text), "%lld",
                      static_cast<long long>(parts[i].count));
        // The justification identifies the segment, since earlier ones may have been skipped and
        // the index i does not tell which it is. Left, centre and right map to colours 1, 2 and 3.
        int which = 0;
        while (which < 2 && colour[which] != parts[i].justify)
            which++;
        setBackground(myColors[1 + which]);
        setJustify(parts[i].justify);
        UI_Label::render(r, parts[i].x, y, parts[i].w, h, text);
    }
    setBackground(background);
    setJustify(justify);
}
