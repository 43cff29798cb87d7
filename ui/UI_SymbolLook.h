// A look that draws a small vector symbol by name (plus, minus, transport
// arrows, key-frame steps, badges, a lamp) centred in a button-like frame
// and scaled to it; large symbols get a one-pixel emboss. An unknown name
// draws only the frame.
#pragma once

#include "ui/UI_Look.h"

class UI_SymbolLook;

// The symbol size and stroke for an inner box (pixels).
struct UI_SymbolSize
{
    int size;
    int stroke;
    bool emboss;
};

class UI_SymbolLook : public UI_Look
{
public:
    UI_SymbolLook(const char *symbolName, int style);
    const char *className() const override { return "UI_SymbolLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    void setSymbolColor(const UT_Color &c) { mySymbolColor = c; }
    const UT_Color &getSymbolColor() const { return mySymbolColor; }
    // 1 when the name chose a symbol (case is ignored).
    int hasSymbol() const { return myDraw != nullptr; }

    // The size rule: from the smaller side of the inner box less 2, large
    // symbols shrink to 70 %, middle ones to 9 pixels; the stroke is a
    // quarter of the size, rounded, at least 1; strokes of 3 or more are
    // embossed.
    static UI_SymbolSize sizeFor(int minimum);

    typedef void (*Routine)(UI_SymbolLook &look, RE_OGLRender *r, int x,
                            int y, int w, int h);

private:
    friend struct UI_SymbolDraw;
    UT_Color mySymbolColor;
    Routine myDraw;
};
