// The small pixel types of the image code: 8-bit and 16-bit RGBA, a 16-bit
// fixed-point HSVA pixel with integer conversions to and from RGBA, and a
// signed four-channel accumulator.
#pragma once

class UT_Color;
struct UT_RGBA16;

struct UT_RGBA {
    unsigned char r, g, b, a;

    // Keeps the high byte of each channel.
    UT_RGBA &operator=(const UT_RGBA16 &o);
};

struct UT_RGBA16 {
    unsigned short r, g, b, a;

    // Widens each channel to c * 257.
    UT_RGBA16 &operator=(const UT_RGBA &o);
};

// Hue 0..32767 over the full circle, saturation 0..32767, value and alpha
// 0..65535.
struct UT_HSVA16 {
    unsigned short h, s, v, a;


    void setFromRGBA(const UT_RGBA16 &c);
    void setFromRGBA(const UT_RGBA &c);
    void getRGBA16(UT_RGBA16 &out) const;
    void getRGBA(UT_RGBA &out) const;
    void setFromColor(const UT_Color &c);
};

// Sets whether RGBA pixels count as premultiplied by alpha in the HSV
// conversions (on at start); returns the previous setting.
int UTsetHSVPremultiplied(int on);

// Channels stored alpha, blue, green, red.
struct UT_IntPixel {
    int a, b, g, r;

    void setFromRGBA16(const UT_RGBA16 &c);
    void scale(float f);
    void addOffset(float f);
};
