// Looks that show an on/off state beside their text: a square tick box
// (check items, toggles) and a round radio button (radio items). The tick
// itself is one shared shape.
#pragma once

#include "ui/UI_Text.h"

class RE_OGLRender;

// The tick: a concave polygon in the unit square, drawn at any size.
class UI_CheckMark
{
public:
    // The one tick of the process, made on first use.
    static UI_CheckMark &getInstance();
    // Compiles the tick in the unit square into a display list.
    void build(RE_OGLRender *r);
    // Draws the tick with its lower-left corner at (x, y), size pixels
    // wide and high, in the render's current colour; the list is built on
    // first use.
    void draw(RE_OGLRender *r, float x, float y, float size);
    int isBuilt() const { return myBuilt; }
    unsigned getList() const { return myList; }

    static const int thePointCount = 11;
    static const float thePoints[thePointCount][2];

private:
    UI_CheckMark() {}
    void drawPolygon(RE_OGLRender *r, float x, float y, float size);

    int myBuilt = 0;
    unsigned myList = 0;
    unsigned myGeneration = 0; // of the shared context the list is in
};

class UI_CheckText : public UI_Text
{
public:
    UI_CheckText(const char *text, const UT_Color &background,
                 const UT_Color &boxColor, int borderStyle);

    const char *className() const override { return "UI_CheckText"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    const UT_Color &getBoxColor() const { return myBoxColor; }

private:
    UT_Color myBoxColor;
};

class UI_RadioText : public UI_Text
{
public:
    UI_RadioText(const char *text, const UT_Color &background,
                 int borderStyle);

    const char *className() const override { return "UI_RadioText"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
};
