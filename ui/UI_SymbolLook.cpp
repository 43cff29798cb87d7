#include "ui/UI_SymbolLook.h"

#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_CheckLooks.h"
#include "ui/UI_Feel.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

UT_Color symbolGrey(float v) { return UT_Color(UT_Color::RGB, v, v, v); }

void symbolVertex(RE_OGLRender *r, float x, float y)
{
    r->getVertexSink()->vertex2f(x, y);
}

// A filled rectangle from its lower-left corner and size (at least one
// pixel each way).
void symbolBar(RE_OGLRender *r, float x, float y, float w, float h)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const int iw = std::max(1, int(std::floor(w + 0.5f)));
    const int ih = std::max(1, int(std::floor(h + 0.5f)));
    r->fillRect(short(x0), short(y0), short(x0 + iw - 1), short(y0 + ih - 1));
}

int symbolNameIs(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return 0;
    return *a == *b;
}

} // namespace

// The drawing routines, friends of the look.
struct UI_SymbolDraw
{
    typedef UI_SymbolLook L;

    struct Box
    {
        int b, iw, ih, cx, cy;
    };

    static Box inner(const L &l, int x, int y, int w, int h)
    {
        Box k;
        k.b = UI_Look::getBorderWidth(l.getBorderStyle());
        k.iw = w - 2 * k.b;
        k.ih = h - 2 * k.b;
        k.cx = x + k.b + k.iw / 2;
        k.cy = y + k.b + k.ih / 2;
        return k;
    }
    static bool pressed(const L &l) { return l.state.isSet(0x4); }
    static bool enabled(const L &l) { return l.state.isSet(0x1); }

    // Foreground, or the symbol colour while pressed.
    static UT_Color symbolColour(const L &l)
    {
        return pressed(l) ? l.mySymbolColor : l.getForeground();
    }
    // The text colour of the state, at the full amount while enabled and
    // half of it while disabled (the text-colour rule fades it then).
    static UT_Color contrast(const L &l)
    {
        UT_Color c;
        l.getTextColor(c, enabled(l) ? 1.0f : 0.5f);
        return c;
    }
    // Draws a shape at (cx, cy), first one pixel right and down in a pale
    // grey when the stroke is thick enough.
    template <typename F>
    static void embossed(const L &l, RE_OGLRender *r, bool emboss,
                         const UT_Color &c, int cx, int cy, F shape)
    {
        if (emboss)
        {
            r->pushColor();
            r->setColor(symbolGrey(!enabled(l) || pressed(l) ? 0.7f : 0.9f));
            shape(cx + 1, cy - 1);
            r->popColor();
        }
        r->setColor(c);
        shape(cx, cy);
    }
    static void triangle(RE_OGLRender *r, float cx, float cy, float s,
                         float a)
    {
        static const float unit[3][2] = {{0, 0.5f}, {-0.435f, -0.25f},
                                         {0.435f, -0.25f}};
        const float ca = std::cos(a), sa = std::sin(a);
        r->beginPolygon(1);
        for (const auto &p : unit)
            symbolVertex(r, cx + (ca * p[0] - sa * p[1]) * s,
                     cy - (sa * p[0] + ca * p[1]) * s);
        r->endPolygon();
    }
    static void plusAt(RE_OGLRender *r, int cx, int cy, int s, int t)
    {
        symbolBar(r, float(cx - s / 2), float(cy - t / 2), float(s), float(t));
        symbolBar(r, float(cx - t / 2), float(cy - s / 2), float(t), float(s));
    }
    static void minusAt(RE_OGLRender *r, int cx, int cy, int s, int t)
    {
        symbolBar(r, float(cx - s / 2), float(cy - t / 2), float(s), float(t));
    }
    // A badge: a disc in a fill colour ringed in the contrast colour.
    static void badge(const L &l, RE_OGLRender *r, int x, int y, int w,
                      int h, const UT_Color &fill)
    {
        const UT_Color ring = contrast(l);
        const int d = std::min(w, h) - 2;
        if (d <= 0)
            return;
        const int lw = std::max(1, d / 15);
        const int rad = d / 2 - (lw + 1) / 2;
        const float cx = float(x) + float(w / 2), cy = float(y) + float(h / 2);
        if (rad <= 0)
            return;
        r->pushColor();
        r->setColor(fill);
        r->disk(cx, cy, float(rad));
        r->popColor();
        r->setColor(ring);
        r->pushLineWidth(float(lw));
        r->circle(cx, cy, float(rad));
        r->popLineWidth();
    }

    static void tmJump(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        UT_Color c = symbolColour(l);
        if (!enabled(l))
        {
            c = l.getForeground();
            c.lerp(l.getBackground(), 0.7f);
        }
        r->setColor(c);
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }
    static void plus(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const Box k = inner(l, x, y, w, h);
        const UI_SymbolSize z = L::sizeFor(std::min(k.iw, k.ih));
        if (z.size < 1)
            return;
        embossed(l, r, z.emboss, symbolColour(l), k.cx, k.cy,
                 [&](int cx, int cy) { plusAt(r, cx, cy, z.size, z.stroke); });
    }
    static void minus(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const Box k = inner(l, x, y, w, h);
        const UI_SymbolSize z = L::sizeFor(std::min(k.iw, k.ih));
        if (z.size < 1)
            return;
        embossed(l, r, z.emboss, symbolColour(l), k.cx, k.cy,
                 [&](int cx, int cy) { minusAt(r, cx, cy, z.size, z.stroke); });
    }
    static void equals(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const Box k = inner(l, x, y, w, h);
        const UI_SymbolSize z = L::sizeFor(std::min(k.iw, k.ih));
        const float t = float(z.stroke), s = float(z.size);
        if (z.size < 1)
            return;
        embossed(l, r, z.emboss, contrast(l), k.cx, k.cy,
                 [&](int cx, int cy) {
                     symbolBar(r, float(cx) - s / 2, float(cy) - 1.5f * t, s, t);
                     symbolBar(r, float(cx) - s / 2, float(cy) + 0.5f * t, s, t);
                 });
    }
    static void plusMinus(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const float q = std::min(float(w), 1.75f * float(h));
        const float bw = q, bh = 4.0f * q / 7.0f;
        const float bx = float(x) + (float(w) - bw) / 2.0f;
        const float by = float(y) + (float(h) - bh) / 2.0f;
        const float side = 3.0f * q / 7.0f;
        const UI_SymbolSize z = L::sizeFor(int(side) + 2);
        const int s = z.size, t = z.stroke;
        if (s < 1)
            return;
        const int ox = int(bx + side / 2), oy = int(by + bh - side / 2);
        const int mx = int(bx + bw - side / 2), my = int(by + side / 2);
        embossed(l, r, z.emboss, contrast(l), 0, 0, [&](int dx, int dy) {
            plusAt(r, ox + dx, oy + dy, s, t);
            minusAt(r, mx + dx, my + dy, s, t);
            // The slanted bar from the lower left to the upper right.
            const float x0 = bx + bw * 0.4f + float(dx), y0 = by + float(dy);
            const float x1 = bx + bw * 0.6f + float(dx),
                        y1 = by + bh + float(dy);
            r->beginPolygon(0);
            symbolVertex(r, x0, y0);
            symbolVertex(r, x0 + float(t), y0);
            symbolVertex(r, x1 + float(t), y1);
            symbolVertex(r, x1, y1);
            r->endPolygon();
        });
    }
    static void square(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const Box k = inner(l, x, y, w, h);
        const int s = std::max(1, L::sizeFor(std::min(k.iw, k.ih)).size);
        r->setColor(symbolColour(l));
        symbolBar(r, float(k.cx - s / 2), float(k.cy - s / 2), float(s), float(s));
    }
    static void playBackward(L &l, RE_OGLRender *r, int x, int y, int w,
                             int h)
    {
        const Box k = inner(l, x, y, w, h);
        const int s = L::sizeFor(std::min(k.iw, k.ih)).size;
        if (s < 1)
            return;
        r->setColor(symbolColour(l));
        triangle(r, float(k.cx), float(k.cy), float(s), float(M_PI / 2));
    }
    static void playForward(L &l, RE_OGLRender *r, int x, int y, int w,
                            int h)
    {
        const Box k = inner(l, x, y, w, h);
        const int s = L::sizeFor(std::min(k.iw, k.ih)).size;
        if (s < 1)
            return;
        r->setColor(symbolColour(l));
        triangle(r, float(k.cx), float(k.cy), float(s), float(-M_PI / 2));
    }
    static void rewind(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const Box k = inner(l, x, y, w, h);
        const float s = float(
            L::sizeFor(int(std::min(float(k.ih), float(k.iw) / 1.7f))).size);
        const float cx = float(k.cx), cy = float(k.cy);
        if (s < 1)
            return;
        r->setColor(symbolColour(l));
        triangle(r, cx + 0.59f * s, cy, s, float(M_PI / 2));
        triangle(r, cx - 0.17f * s, cy, s, float(M_PI / 2));
        symbolBar(r, cx - 0.85f * s, cy - s / 2, 0.18f * s, s);
    }
    static void stepKey(L &l, RE_OGLRender *r, int x, int y, int w, int h,
                        bool next)
    {
        const Box k = inner(l, x, y, w, h);
        const float s = float(
            L::sizeFor(int(std::min(float(k.ih), float(k.iw) / 0.94f))).size);
        const float cx = float(k.cx), cy = float(k.cy);
        const float dir = next ? -1.0f : 1.0f;
        if (s < 1)
            return;
        r->setColor(symbolColour(l));
        triangle(r, cx + dir * 0.21f * s, cy, s,
                 float(next ? -M_PI / 2 : M_PI / 2));
        const float from = next ? cx + 0.29f * s : cx - 0.47f * s;
        symbolBar(r, from, cy - s / 2, 0.18f * s, s);
    }
    static void prevKey(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        stepKey(l, r, x, y, w, h, false);
    }
    static void nextKey(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        stepKey(l, r, x, y, w, h, true);
    }
    static void info(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const Box k = inner(l, x, y, w, h);
        const UI_SymbolSize z = L::sizeFor(std::min(k.iw, k.ih));
        const int s = z.size;
        if (s < 14)
        {
            const int side = s >= 10 ? 8 : std::max(1, s);
            r->setColor(l.mySymbolColor);
            symbolBar(r, float(k.cx - side / 2), float(k.cy - side / 2),
                float(side), float(side));
            return;
        }
        const float rad = float(s) / 2.0f, in = rad * 0.8f;
        r->setColor(contrast(l));
        r->disk(float(k.cx), float(k.cy), rad);
        r->setColor(l.mySymbolColor);
        r->disk(float(k.cx), float(k.cy), in);
        const float stemW = std::max(1.0f, in * 0.25f);
        const float stemH = in * 0.9f;
        const float dot = in * 0.45f / 2.0f;
        embossed(l, r, z.emboss, contrast(l), k.cx, k.cy,
                 [&](int cx, int cy) {
                     symbolBar(r, float(cx) - stemW / 2, float(cy) - stemH / 2 - 1,
                         stemW, stemH);
                     const float dy = float(cy) + stemH / 2 + dot;
                     if (dot * 2 < 4)
                         symbolBar(r, float(cx) - stemW / 2, dy - stemW / 2, stemW,
                             stemW);
                     else
                         r->disk(float(cx), dy, dot);
                 });
    }
    static void light(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const int d = std::min(w, h) - 2;
        if (d <= 0)
            return;
        const int lw = std::max(1, d / 15);
        const float rad = float(d / 2);
        const float cx = float(x) + float(w / 2), cy = float(y) + float(h / 2);
        float hh, ss, vv;
        symbolColour(l).getHSV(&hh, &ss, &vv);
        if (!enabled(l))
            vv *= 0.6f;
        const bool lit = l.state.isSet(0x100) && (l.getOptions() & 0x40);
        if (lit)
            vv = std::min(1.0f, vv + 0.15f);
        const UT_Color rim(UT_Color::HSV, hh, ss, vv * 0.5f);
        const UT_Color core(UT_Color::HSV, hh, ss, vv);
        r->setColor(rim);
        r->disk(cx, cy, rad);
        r->setColor(core);
        r->disk(cx, cy, rad - float(lw) - 1.0f);
        int n = int(rad) / 2;
        n = std::max(4, std::min(20, n));
        const float hx = cx - rad / 3.0f, hy = cy + rad / 3.0f;
        const UT_Color glow(UT_Color::HSV, hh, ss * 0.2f, 1.0f);
        for (int i = 0; i < n; i++)
        {
            UT_Color c = core;
            c.lerp(glow, float(i + 1) / float(n));
            r->setColor(c);
            r->disk(hx, hy, rad / 3.0f * float(n - i) / float(n));
        }
    }
    static void circleCheck(L &l, RE_OGLRender *r, int x, int y, int w,
                            int h)
    {
        badge(l, r, x, y, w, h, UT_Color(UT_Color::RGB, 0, 1, 0));
        const float d = float(std::min(w, h) - 2);
        if (d <= 0)
            return;
        r->setColor(l.mySymbolColor);
        UI_CheckMark::getInstance().draw(r, float(x) + 1, float(y) + 1, d);
    }
    static void circleMinus(L &l, RE_OGLRender *r, int x, int y, int w,
                            int h)
    {
        // The bar on the red disc is drawn in the contrast colour, as the
        // ring is.
        badge(l, r, x, y, w, h, UT_Color(UT_Color::RGB, 1, 0, 0));
        const Box k = inner(l, x, y, w, h);
        const UI_SymbolSize z = L::sizeFor(std::min(k.iw, k.ih));
        if (z.size < 1)
            return;
        embossed(l, r, z.emboss, contrast(l), k.cx, k.cy,
                 [&](int cx, int cy) { minusAt(r, cx, cy, z.size, z.stroke); });
    }
    static void test(L &l, RE_OGLRender *r, int x, int y, int w, int h)
    {
        const Box k = inner(l, x, y, w, h);
        badge(l, r, x + k.b, y + k.b, k.iw, k.ih, l.mySymbolColor);
    }
};

namespace {

struct NamedRoutine
{
    const char *name;
    UI_SymbolLook::Routine draw;
};

const NamedRoutine theSymbols[] = {
    {"TMJUMP", UI_SymbolDraw::tmJump},
    {"PLUS", UI_SymbolDraw::plus},
    {"MINUS", UI_SymbolDraw::minus},
    {"PLUSMINUS", UI_SymbolDraw::plusMinus},
    {"EQUALS", UI_SymbolDraw::equals},
    {"SQUARE", UI_SymbolDraw::square},
    {"PlayBackward", UI_SymbolDraw::playBackward},
    {"Rewind", UI_SymbolDraw::rewind},
    {"PlayForward", UI_SymbolDraw::playForward},
    {"PrevKey", UI_SymbolDraw::prevKey},
    {"NextKey", UI_SymbolDraw::nextKey},
    {"INFO", UI_SymbolDraw::info},
    {"light", UI_SymbolDraw::light},
    {"circlecheck", UI_SymbolDraw::circleCheck},
    {"circleminus", UI_SymbolDraw::circleMinus},
    {"test", UI_SymbolDraw::test},
};

} // namespace

UI_SymbolLook::UI_SymbolLook(const char *name, int style) : myDraw(nullptr)
{
    setBorderStyle(style);
    mySymbolColor = getForeground();
    if (!name)
        return;
    for (const NamedRoutine &s : theSymbols)
        if (symbolNameIs(name, s.name))
            myDraw = s.draw;
    if (symbolNameIs(name, "INFO"))
        mySymbolColor = getBackground();
}

UI_SymbolSize UI_SymbolLook::sizeFor(int minimum)
{
    UI_SymbolSize z;
    int s = minimum - 2;
    if (s >= 14)
        s = int(float(s) * 0.7f);
    else if (s >= 10)
        s = 9;
    z.size = s;
    z.stroke = std::max(1, int(UTround(float(s) * 0.25f)));
    z.emboss = z.stroke >= 3;
    return z;
}

void UI_SymbolLook::getPreferredSize(RE_OGLRender *r, float *width,
                                     float *height)
{
    const float side = float((getBorderWidth(getBorderStyle()) + 1) * 2) /
                       float(UIpixelsPerUnit(r));
    *width = side;
    *height = side;
}

void UI_SymbolLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                           void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderWidth(getBorderStyle());
    setFillColor(r, 0.3f);
    if (has(UI_LOOK_BACKGROUND) && w > 2 * b && h > 2 * b)
        r->fillRect(short(x + b), short(y + b), short(x + w - b - 1),
                    short(y + h - b - 1));
    // Each routine judges its own size: the jump fills the whole area, the
    // square keeps at least one pixel, and the stroked shapes leave out
    // what has no size.
    if (myDraw)
        myDraw(*this, r, x, y, w, h);
    if (has(UI_LOOK_BACKGROUND))
        drawBorder(r, x, y, w, h);
}
