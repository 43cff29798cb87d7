// A font that reads no file: every byte 6 pixels wide except the
// highlight code 2 (none), lines 10 high with the baseline 2 above a
// line's bottom. Text looks measured with it give widths a test can
// reckon by hand.
#pragma once

#include "render/RE_OGLFont.h"

class KvFixedFont : public RE_OGLFont
{
public:
    KvFixedFont() : RE_OGLFont(nullptr, "fixed", 10) {}
    int getDescent() override { return 2; }
    int getHeight() override { return 10; }
    int getCharWidth(char c) override { return c == 2 ? 0 : 6; }
    int getStringWidth(const char *s) override
    {
        int w = 0;
        for (; *s; s++)
            w += getCharWidth(*s);
        return w;
    }
};
