// Colour values in one of three spaces (HSL, HSV, RGB) with conversions,
// blending, comparison, colour-name lookup and stream loading.
//
// Greys have no hue of their own: the conversions remember the hue of the
// last coloured conversion in one process-wide value and hand it to greys,
// so that a colour dragged through grey keeps its hue. That value is not
// guarded; colours are converted on the main thread.
#pragma once

#include <iosfwd>

class UT_Color {
public:
    enum { HSL = 0, HSV = 1, RGB = 2 };

    // Constant-initialised, so the constant colours exist before any code
    // runs.
    constexpr UT_Color() : mySpace(RGB), myValue{0, 0, 0} {}
    constexpr explicit UT_Color(int space) : mySpace(space), myValue{0, 0, 0}
    {
    }
    constexpr UT_Color(int space, float a, float b, float c)
        : mySpace(space), myValue{a, b, c}
    {
    }
    UT_Color(const UT_Color &other) = default;
    UT_Color &operator=(const UT_Color &other) = default;

    int getSpace() const { return mySpace; }
    float getValue(int i) const { return myValue[i]; }
    // Stores the three values without any conversion.
    void setValue(float a, float b, float c)
    {
        myValue[0] = a;
        myValue[1] = b;
        myValue[2] = c;
    }

    // Parses "#RRGGBB" (hex), "%RRRGGGBBB" (decimal) or a colour name from
    // the colour table file "Kelvo.ini". The result is always RGB; anything
    // not found or not parsed gives black.
    void setColorByName(const char *text);
    // Sets colors[i] from names[i] as setColorByName does for each of the
    // count colours, reading the colour table once for all of them.
    static void setColorsByName(UT_Color *colors, const char *const *names,
                                int count);

    // Looks name up in a colour table read from is (lines "name r g b",
    // 0..255); the first matching line wins. Returns 1 and the channels
    // scaled to 0..1 when found, else 0.
    static int findColorInTable(std::istream &is, const char *name,
                                float rgb[3]);

    // The values converted into a space; the colour is left unchanged.
    void getRGB(float *r, float *g, float *b) const;
    void getHSV(float *h, float *s, float *v) const;
    void getHSL(float *h, float *s, float *l) const;

    // Converts the stored values into space 0, 1 or 2; other numbers do
    // nothing.
    void setSpace(int space);
    void toHSV();
    void toRGB();
    void toHSL();

    void clamp();

    UT_Color &operator+=(const UT_Color &other);
    UT_Color &operator-=(const UT_Color &other);
    UT_Color &operator+=(float f);
    UT_Color &operator-=(float f);
    UT_Color &operator*=(float f);
    UT_Color &operator/=(float f);

    void lerp(const UT_Color &other, float t);
    // Equal when the RGB channels agree after truncation to 0..255.
    int operator==(const UT_Color &other) const;

    // Reads the binary or the text form; 0 on success, -1 on failure.
    int load(std::istream &is, int binary);
    const char *className() const { return "UT_Color"; }

private:
    void convertTo(int space);

    int mySpace;
    float myValue[3];
};

// The constant colours, all RGB.
extern const UT_Color UT_BLACK, UT_BLUE, UT_GREEN, UT_RED, UT_CYAN,
    UT_MAGENTA, UT_YELLOW, UT_WHITE;
extern const UT_Color UT_GREY1, UT_GREY2, UT_GREY3, UT_GREY4, UT_GREY5,
    UT_GREY6, UT_GREY7, UT_GREY8, UT_GREY9;

// Free conversions; inputs and outputs may be the same variables. Hue is in
// degrees 0..360, the other components 0..1.
void UTrgbToHsl(float r, float g, float b, float *h, float *s, float *l);
void UThslToRgb(float h, float s, float l, float *r, float *g, float *b);
void UTrgbToHsv(float r, float g, float b, float *h, float *s, float *v);
void UThsvToRgb(float h, float s, float v, float *r, float *g, float *b);
// Convert the first three floats of v in place when n >= 3.
void UTrgbToHsvArray(float *v, int n);
void UThsvToRgbArray(float *v, int n);
