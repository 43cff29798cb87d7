/*
 * Converts colours between RGB, HSL and HSV, looks them up by name, and implements the arithmetic,
 * comparison and loading of UT_Color. The member functions pass through convertValues, which uses
 * RGB as the middle step and calls the free conversion functions. Those share theLastHue: a grey
 * has no hue of its own, so it receives the one remembered from an earlier conversion, and results
 * for greys therefore depend on call order. Names are read either as digits in the text itself or
 * from the colour table resource.
 */
#include "util/UT_Color.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <istream>
#include <vector>

#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"
#include "util/UT_ReadLine.h"
#include "util/UT_Resource.h"

namespace {

// The hue of the last coloured conversion, handed to greys.
float theLastHue = 0.0f;

const float theByteScale = 0.003921569f; // 1 / 255

inline float maxOf(float a, float b, float c)
{
    float m = a > b ? a : b;
    return m > c ? m : c;
}

inline float minOf(float a, float b, float c)
{
    float m = a < b ? a : b;
    return m < c ? m : c;
}

// Gives one RGB channel from the hue shifted for that channel: a rise from m1 to m2 over 60
// degrees, a plateau to 180, a fall to 240, then m1. With m1 = 0 and m2 = 1, x = 30 gives 0.5. A
// single wrap is enough for hues of 0 to 360, as the callers shift by at most 120.
float hslChannel(float m1, float m2, float x)
{
    if (x > 360.0f)
        x -= 360.0f;
    else if (x < 0.0f)
        x += 360.0f;
    if (x < 60.0f)
        return m1 + (m2 - m1) * x / 60.0f;
    if (x < 180.0f)
        return m2;
    if (x < 240.0f)
        return m1 + (m2 - m1) * (240.0f - x) / 60.0f;
    return m1;
}

// Converts three values from one space into another (through RGB between
// HSL and HSV). Tags outside 0..2 pass the values unchanged.
void convertValues(int from, int to, const float in[3], float out[3])
{
    float r, g, b;
    // The copy comes first so that the early return below already leaves the unchanged values in
    // out.
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    if (from == to || from < 0 || from > 2 || to < 0 || to > 2)
        return;
    switch (from) {
    case UT_Color::HSL:
        UThslToRgb(in[0], in[1], in[2], &r, &g, &b);
        break;
    case UT_Color::HSV:
        UThsvToRgb(in[0], in[1], in[2], &r, &g, &b);
        break;
    default:
        r = in[0];
        g = in[1];
        b = in[2];
        break;
    }
    switch (to) {
    case UT_Color::HSL:
        UTrgbToHsl(r, g, b, &out[0], &out[1], &out[2]);
        break;
    case UT_Color::HSV:
        UTrgbToHsv(r, g, b, &out[0], &out[1], &out[2]);
        break;
    default:
        out[0] = r;
        out[1] = g;
        out[2] = b;
        break;
    }
}

// (int) x for values in the int range; others saturate and NaN gives 0,
// so damaged colours cannot make the conversion undefined.
inline int truncInt(float x)
{
    if (x != x)
        return 0;
    // As a float this literal rounds up to 2147483648, so every value that reaches the cast below
    // fits an int.
    if (x >= 2147483647.0f)
        return 2147483647;
    // The minimum is written as a difference because 2147483648 itself does not fit an int.
    if (x <= -2147483648.0f)
        return -2147483647 - 1;
    return int(x);
}

inline float clamp01(float x)
{
    // NaN fails both comparisons and comes back as NaN.
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

} // namespace

const UT_Color UT_BLACK(UT_Color::RGB, 0, 0, 0);
const UT_Color UT_BLUE(UT_Color::RGB, 0, 0, 1);
const UT_Color UT_GREEN(UT_Color::RGB, 0, 1, 0);
const UT_Color UT_RED(UT_Color::RGB, 1, 0, 0);
const UT_Color UT_CYAN(UT_Color::RGB, 0, 1, 1);
const UT_Color UT_MAGENTA(UT_Color::RGB, 1, 0, 1);
const UT_Color UT_YELLOW(UT_Color::RGB, 1, 1, 0);
const UT_Color UT_WHITE(UT_Color::RGB, 1, 1, 1);
const UT_Color UT_GREY1(UT_Color::RGB, 0.1f, 0.1f, 0.1f);
const UT_Color UT_GREY2(UT_Color::RGB, 0.2f, 0.2f, 0.2f);
const UT_Color UT_GREY3(UT_Color::RGB, 0.3f, 0.3f, 0.3f);
const UT_Color UT_GREY4(UT_Color::RGB, 0.4f, 0.4f, 0.4f);
const UT_Color UT_GREY5(UT_Color::RGB, 0.5f, 0.5f, 0.5f);
const UT_Color UT_GREY6(UT_Color::RGB, 0.6f, 0.6f, 0.6f);
const UT_Color UT_GREY7(UT_Color::RGB, 0.7f, 0.7f, 0.7f);
const UT_Color UT_GREY8(UT_Color::RGB, 0.8f, 0.8f, 0.8f);
const UT_Color UT_GREY9(UT_Color::RGB, 0.9f, 0.9f, 0.9f);

void UTrgbToHsl(float r, float g, float b, float *h, float *s, float *l)
{
    float mx = maxOf(r, g, b);
    float mn = minOf(r, g, b);
    float light = (mx + mn) * 0.5f;
    // Equal extremes would make d zero and the divisions below meaningless. The remembered hue is
    // handed out instead, so a colour that fades to grey keeps its hue.
    if (mx == mn) {
        *h = theLastHue;
        *s = 0.0f;
        *l = light;
        return;
    }
    float d = mx - mn;
    float sat = light <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    // Each of these is the channel's distance below the maximum, from 0 for the largest channel to
    // 1 for the smallest.
    float rc = (mx - r) / d;
    float gc = (mx - g) / d;
    float bc = (mx - b) / d;
    float hue;
    // The largest channel picks the sector centre (red 0, green 2, blue 4) and the other two move
    // the hue up to one step either side. For (1, 0.5, 0), bc - gc = 1 - 0.5 = 0.5, which is 30
    // degrees.
    if (r == mx)
        hue = bc - gc;
    else if (g == mx)
        hue = 2.0f + rc - bc;
    else
        hue = 4.0f + gc - rc;
    hue *= 60.0f;
    // Happens when red is largest and blue exceeds green: (1, 0, 0.5) gives -30, which becomes
    // 330.
    if (hue < 0.0f)
        hue += 360.0f;
    if (hue == 360.0f)
        hue = 0.0f;
    theLastHue = hue;
    *h = hue;
    *s = sat;
    *l = light;
}

void UThslToRgb(float h, float s, float l, float *r, float *g, float *b)
{
    // m2 is the largest channel and m1 the smallest, with l halfway between them. For l = 0.25 and
    // s = 1 they are 0.5 and 0.
    float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    float m1 = 2.0f * l - m2;
    // A saturation that rounds to 0 on a 0..255 scale counts as grey. Unlike UThsvToRgb, this
    // function does not touch theLastHue.
    if (truncInt(s * 255.0f + 0.5f) <= 0) {
        *r = *g = *b = l;
        return;
    }
    float rr = hslChannel(m1, m2, h + 120.0f);
    float gg = hslChannel(m1, m2, h);
    float bb = hslChannel(m1, m2, h - 120.0f);
    *r = rr;
    *g = gg;
    *b = bb;
}

void UTrgbToHsv(float r, float g, float b, float *h, float *s, float *v)
{
    float mx = maxOf(r, g, b);
    float mn = minOf(r, g, b);
    // Black has no saturation; the test also avoids dividing by zero.
    float sat = mx > 0.0f ? (mx - mn) / mx : 0.0f;
    // The test is on the rounded saturation, so near-greys also take the remembered hue, while *s
    // still receives the exact small value. Past this point mx and mn differ, so d is not zero.
    if (truncInt(sat * 255.0f + 0.5f) == 0) {
        *h = theLastHue;
        *s = sat;
        *v = mx;
        return;
    }
    float d = mx - mn;
    float rc = (mx - r) / d;
    float gc = (mx - g) / d;
    float bc = (mx - b) / d;
    float hue;
    // The largest channel and the smallest together pick one of six sectors. (1, 0.5, 0) has blue
    // smallest and gives 1 - 0.5 = 0.5, or 30 degrees; (1, 0, 0.5) has green smallest and gives 5
    // + 0.5 = 5.5, or 330 degrees.
    if (r == mx)
        hue = g == mn ? 5.0f + bc : 1.0f - gc;
    else if (g == mx)
        hue = b == mn ? 1.0f + rc : 3.0f - bc;
    else
        hue = r == mn ? 3.0f + gc : 5.0f - rc;
    hue *= 60.0f;
    // Pure red arrives here as 5 + 1 = 6 sectors, a full turn.
    if (hue == 360.0f)
        hue = 0.0f;
    theLastHue = hue;
    *h = hue;
    *s = sat;
    *v = mx;
}

void UThsvToRgb(float h, float s, float v, float *r, float *g, float *b)
{
    if (truncInt(s * 255.0f + 0.5f) < 1) {
        *r = *g = *b = v;
        // The hue is remembered even though the grey does not show it, so converting the result
        // back to HSV restores it.
        theLastHue = h;
        return;
    }
    // Hues wrap into one turn (any number of turns, so that the outputs are
    // always set); a NaN hue gives the grey of the value.
    if (h != h) {
        *r = *g = *b = v;
        theLastHue = h;
        return;
    }
    if (h < 0.0f || h >= 360.0f) {
        // fmod keeps the sign of h: -30 stays -30 and becomes 330 below, while 750 becomes 30.
        h = std::fmod(h, 360.0f);
        if (h < 0.0f)
            h += 360.0f;
        // A tiny negative hue plus 360 can round to exactly 360, which would fall outside the six
        // sectors.
        if (h >= 360.0f)
            h = 0.0f;
    }
    float h6 = h / 60.0f;
    float fi = std::floor(h6);
    float f = h6 - fi;
    // A larger saturation would make p negative for a positive v.
    if (s > 1.0f)
        s = 1.0f;
    // p is the lowest channel, q the one falling across the sector and t the one rising. For h =
    // 30, s = 1, v = 1, f is 0.5, so p = 0 and q = t = 0.5, and sector 0 yields (1, 0.5, 0).
    float p = (1.0f - s) * v;
    float q = (1.0f - s * f) * v;
    float t = (1.0f - (1.0f - f) * s) * v;
    int i = (fi >= 0.0f && fi < 6.0f) ? int(fi) : 0;
    switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    case 5: *r = v; *g = p; *b = q; break;
    default: break;
    }
    theLastHue = h;
}

void UTrgbToHsvArray(float *v, int n)
{
    // Only the first three values are converted, in place. That works because the inputs are
    // passed by value before the outputs are written. Shorter or null arrays are left alone.
    if (v && n >= 3)
        UTrgbToHsv(v[0], v[1], v[2], &v[0], &v[1], &v[2]);
}

void UThsvToRgbArray(float *v, int n)
{
    if (v && n >= 3)
        UThsvToRgb(v[0], v[1], v[2], &v[0], &v[1], &v[2]);
}

namespace {

// Reads "#RRGGBB" (hex) or "%RRRGGGBBB" (decimal) into rgb; answers false
// for any other text (a colour name). Channels the text does not give stay 0.
bool parseColorDigits(const char *text, float rgb[3])
{
    // text must not be null; setColorsByName checks that before calling.
    if (text[0] != '#' && text[0] != '%')
        return false;
    int c[3] = {0, 0, 0};
    if (text[0] == '#') {
        unsigned u[3] = {0, 0, 0};
        // Scanning stops at the first field that does not parse, so "#FF80" gives 255, 128 and 0.
        std::sscanf(text + 1, "%2X%2X%2X", &u[0], &u[1], &u[2]);
        // %X also accepts a sign, and "-1" would wrap to a huge unsigned value; such a channel
        // becomes 0.
        for (int i = 0; i < 3; i++)
            c[i] = u[i] <= 0xFFu ? int(u[i]) : 0;
    } else {
        std::sscanf(text + 1, "%3d%3d%3d", &c[0], &c[1], &c[2]);
    }
    for (int i = 0; i < 3; i++)
        rgb[i] = float(c[i]) * theByteScale;
    return true;
}

// Whether a line of a colour table ("name r g b", 0..255) gives the colour
// of text, with its channels scaled to 0..1 in rgb when it does.
bool colorLineMatches(const char *line, const char *text, size_t length,
                      float rgb[3])
{
    // Only a line whose first word is the name can match: the word is
    // compared before the line is scanned (the scan of each of the
    // table's hundreds of lines is what a lookup spent its time on).
    const char *word = line;
    while (*word && std::isspace(static_cast<unsigned char>(*word)))
        word++;
    // The character after the match must end the word, so "red" does not match a line for
    // "reddish". Reading word[length] stays inside the line because the first length characters
    // were just found equal.
    if (std::strncmp(word, text, length) != 0 ||
        (word[length] && !std::isspace(static_cast<unsigned char>(word[length]))))
        return false;
    int r, g, b;
    // name can hold the whole line, so %255s cannot overrun it.
    char name[256];
    // The line must give a name and all three numbers. rgb is written only after this succeeds, so
    // a failed match leaves it alone.
    if (std::sscanf(line, " %255s %d %d %d ", name, &r, &g, &b) != 4 ||
        std::strcmp(name, text) != 0)
        return false;
    rgb[0] = float(r) * theByteScale;
    rgb[1] = float(g) * theByteScale;
    rgb[2] = float(b) * theByteScale;
    return true;
}

} // namespace

void UT_Color::setColorByName(const char *text)
{
    setColorsByName(this, &text, 1);
}

void UT_Color::setColorsByName(UT_Color *colors, const char *const *names,
                               int count)
{
    // The names still to find in the table; each is looked up from the
    // table's first line, so the first matching line wins for every one.
    std::vector<int> pending;
    for (int i = 0; i < count; i++) {
        UT_Color &c = colors[i];
        // Every colour starts as RGB black, which is what null names, unknown names and a table
        // that cannot be opened leave behind.
        c.mySpace = RGB;
        c.myValue[0] = c.myValue[1] = c.myValue[2] = 0.0f;
        if (names[i] && !parseColorDigits(names[i], c.myValue))
            pending.push_back(i);
    }
    // When no name needs the table, the resource is not opened at all.
    if (pending.empty())
        return;

    void *token = nullptr;
    std::istream *is = UTopenResource("Kelvo.ini", token);
    if (!is) {
        UTprintError("Unable to load color table! \n\r");
        return;
    }
    // Indexed like names rather than like pending, so erasing from pending does not disturb it.
    std::vector<size_t> lengths(size_t(count), 0);
    for (int i : pending)
        lengths[size_t(i)] = std::strlen(names[i]);
    char line[256];
    // Reading stops as soon as the last pending name is found.
    while (!pending.empty() && UTreadLine(*is, line, int(sizeof(line)))) {
        for (size_t k = 0; k < pending.size();) {
            const int i = pending[k];
            float rgb[3];
            if (colorLineMatches(line, names[i], lengths[size_t(i)], rgb)) {
                colors[i].setValue(rgb[0], rgb[1], rgb[2]);
                // The next pending name moves into position k, so k does not advance here. A name
                // listed twice is matched by the same line for both colours.
                pending.erase(pending.begin() + std::ptrdiff_t(k));
            } else {
                k++;
            }
        }
    }
    UTcloseResource(is, token);
}

// Searches from the stream's current position and leaves it just after the matching line. Returns
// 1 with rgb filled, or 0 with rgb untouched.
int UT_Color::findColorInTable(std::istream &is, const char *text,
                               float rgb[3])
{
    if (!text)
        return 0;
    char line[256];
    const size_t length = std::strlen(text);
    while (UTreadLine(is, line, int(sizeof(line))))
        if (colorLineMatches(line, text, length, rgb))
            return 1;
    return 0;
}

void UT_Color::getRGB(float *r, float *g, float *b) const
{
    float out[3];
    convertValues(mySpace, RGB, myValue, out);
    *r = out[0];
    *g = out[1];
    *b = out[2];
}

void UT_Color::getHSV(float *h, float *s, float *v) const
{
    float out[3];
    convertValues(mySpace, HSV, myValue, out);
    // An HSV colour comes through convertValues unchanged, so its stored hue may lie outside one
    // turn. One turn is added or taken: -30 becomes 330, while exactly 360 stays.
    if (mySpace == HSV) {
        if (out[0] < 0.0f)
            out[0] += 360.0f;
        else if (out[0] > 360.0f)
            out[0] -= 360.0f;
    }
    *h = out[0];
    *s = out[1];
    *v = out[2];
}

void UT_Color::getHSL(float *h, float *s, float *l) const
{
    float out[3];
    convertValues(mySpace, HSL, myValue, out);
    *h = out[0];
    *s = out[1];
    *l = out[2];
}

void UT_Color::convertTo(int space)
{
    float out[3];
    // A target or current tag outside 0..2 leaves the numbers as they are, and only the label
    // changes.
    convertValues(mySpace, space, myValue, out);
    setValue(out[0], out[1], out[2]);
    mySpace = space;
}

void UT_Color::setSpace(int space)
{
    // Unlike convertTo, unknown tags are ignored here rather than stored.
    if (space < 0 || space > 2 || space == mySpace)
        return;
    convertTo(space);
}

void UT_Color::toHSV() { convertTo(HSV); }
void UT_Color::toRGB() { convertTo(RGB); }
void UT_Color::toHSL() { convertTo(HSL); }

void UT_Color::clamp()
{
    myValue[1] = clamp01(myValue[1]);
    myValue[2] = clamp01(myValue[2]);
    if (mySpace == HSL || mySpace == HSV) {
        // Hue wraps instead of saturating: 400 becomes 40 and -30 becomes 330. A colour with an
        // unknown tag keeps its first value and has only the other two clamped.
        float h = std::fmod(myValue[0], 360.0f);
        if (h < 0.0f)
            h += 360.0f;
        myValue[0] = h;
    } else if (mySpace == RGB) {
        myValue[0] = clamp01(myValue[0]);
    }
}

UT_Color &UT_Color::operator+=(const UT_Color &other)
{
    float out[3];
    // The other colour is brought into this one's space and added component by component. The sum
    // is neither clamped nor wrapped; clamp does that on request.
    convertValues(other.mySpace, mySpace, other.myValue, out);
    for (int i = 0; i < 3; i++)
        myValue[i] += out[i];
    return *this;
}

UT_Color &UT_Color::operator-=(const UT_Color &other)
{
    UT_Color neg(other.mySpace, -other.myValue[0], -other.myValue[1],
                 -other.myValue[2]);
    return *this += neg;
}

UT_Color &UT_Color::operator+=(float f)
{
    // In HSL and HSV only the lightness or value changes, so hue and saturation hold. The -= and
    // *= forms with a float follow the same rule.
    if (mySpace == HSL || mySpace == HSV) {
        myValue[2] += f;
    } else if (mySpace == RGB) {
        for (float &v : myValue)
            v += f;
    }
    return *this;
}

UT_Color &UT_Color::operator-=(float f)
{
    if (mySpace == HSL || mySpace == HSV) {
        myValue[2] -= f;
    } else if (mySpace == RGB) {
        for (float &v : myValue)
            v -= f;
    }
    return *this;
}

UT_Color &UT_Color::operator*=(float f)
{
    if (mySpace == HSL || mySpace == HSV) {
        myValue[2] *= f;
    } else if (mySpace == RGB) {
        for (float &v : myValue)
            v *= f;
    }
    return *this;
}

UT_Color &UT_Color::operator/=(float f)
{
    // Dividing by zero leaves the colour unchanged.
    if (f != 0.0f) {
        for (float &v : myValue)
            v /= f;
    }
    return *this;
}

void UT_Color::lerp(const UT_Color &other, float t)
{
    float a[3], b[3];
    // Both ends are read into locals before myValue is written, so other may be this same colour.
    // The mix is made in RGB and the result stays RGB, even for t = 0; t is not limited to 0..1.
    getRGB(&a[0], &a[1], &a[2]);
    other.getRGB(&b[0], &b[1], &b[2]);
    for (int i = 0; i < 3; i++)
        myValue[i] = a[i] * (1.0f - t) + b[i] * t;
    mySpace = RGB;
}

int UT_Color::operator==(const UT_Color &other) const
{
    float a[3], b[3];
    getRGB(&a[0], &a[1], &a[2]);
    other.getRGB(&b[0], &b[1], &b[2]);
    for (int i = 0; i < 3; i++) {
        // Colours are equal when their RGB channels truncate to the same byte, whatever spaces
        // they are stored in. 0.5 and 0.501 both give 127, but 0.502 gives 128.
        if (truncInt(a[i] * 255.0f) != truncInt(b[i] * 255.0f))
            return 0;
    }
    return 1;
}

// Returns 0 on success and -1 on failure. The members are set only after everything has been read,
// so a failure leaves the colour as it was, though the stream has moved on.
int UT_Color::load(std::istream &is, int binary)
{
    if (binary) {
        char magic[8];
        int space;
        float v[3];
        // The marker is eight bytes without a terminating NUL, hence memcmp.
        if (!is.read(magic, 8) || std::memcmp(magic, "UT_Color", 8) != 0)
            return -1;
        if (!UTread(is, &space, 1) || !UTread(is, v, 3))
            return -1;
        if (is.fail() || is.bad())
            return -1;
        // A tag outside 0..2 is kept as read: conversions only relabel such
        // a colour and its arithmetic leaves it alone.
        mySpace = space;
        setValue(v[0], v[1], v[2]);
        return 0;
    }

    char word[16];
    is >> std::ws;
    // Limits the extraction to 15 characters plus the NUL. The stream resets the width after each
    // word, so it is set again before the next one.
    is.width(sizeof(word));
    if (!(is >> word) || std::strcmp(word, "UT_Color") != 0)
        return -1;
    is.width(sizeof(word));
    if (!(is >> word))
        return -1;
    int space;
    if (std::strcmp(word, "RGB") == 0)
        space = RGB;
    else if (std::strcmp(word, "HSV") == 0)
        space = HSV;
    else if (std::strcmp(word, "HSL") == 0)
        space = HSL;
    else
        return -1;
    float v[3];
    is >> v[0] >> v[1] >> v[2];
    // good() is also false at end of file, so a text that stops right after the last digit is
    // refused; a character such as a line feed must follow.
    if (!is.good())
        return -1;
    mySpace = space;
    setValue(v[0], v[1], v[2]);
    return 0;
}
