// Small looks of menu and option buttons, selectors, split panes, folder
// tabs and rubber bands: a text with a second look beside or above it, a
// one-line text with an arrow at its right end, the bar between two panes,
// the triangle of a folder tab and an outline drawn over other drawing that
// can be taken away again.
#pragma once

#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Text.h"

#include <memory>
#include <stdint.h>

// Where a labelled look puts its second look.
enum UI_LabeledPlacement
{
    UI_PLACE_ABOVE = 0x2, // stacked, on top of the text
    UI_PLACE_BELOW = 0x4, // stacked, under the text
    UI_PLACE_RIGHT = 0x8, // beside, after the text (also the default)
    UI_PLACE_LEFT = 0x10  // beside, before the text
};
static_assert(UI_PLACE_ABOVE == 2 && UI_PLACE_LEFT == 16,
              "placement bits keep their stored values");

// A text with a second look (an arrow or a picture) in a strip beside it
// or above or below it.
class UI_LabeledLook : public UI_Text
{
public:
    UI_LabeledLook(const char *text, UI_Look *subLook, int justify,
                   int placement, int borderStyle);
    const char *className() const override { return "UI_LabeledLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    // The automatic size of the second look is square.
    void setSquare() { mySquare = 1; }
    // Fixed pixel sizes of the second look; 0 is automatic.
    void setSubSize(int w, int h)
    {
        mySubWidth = int16_t(w);
        mySubHeight = int16_t(h);
    }
    UI_Look *getSubLook() const { return mySubLook; }
    // Its text is drawn without borders, so only its locate colours and its
    // second look can show the pointer.
    int showsPointerInside() const override
    {
        return UI_Look::showsPointerInside() ||
               (mySubLook && mySubLook->showsPointerInside());
    }
    // Makes look the second look and this look its owner.
    void adoptSubLook(std::unique_ptr<UI_Look> look)
    {
        myOwnedSub = std::move(look);
        mySubLook = myOwnedSub.get();
    }
    // The second look's box for the look drawn at (x, y, w, h) (pixels);
    // empty without a second look.
    void subBox(RE_OGLRender *r, int x, int y, int w, int h, int box[4],
                int textBox[4]);

private:
    UI_Look *mySubLook; // owned only when adopted
    std::unique_ptr<UI_Look> myOwnedSub;
    int32_t myPlacement;
    int16_t mySubWidth = 0;
    int16_t mySubHeight = 0;
    int16_t mySquare = 0;
};

// A one-line text cut to its box with a small right-pointing arrow at its
// right end.
class UI_SelectorLook : public UI_Text
{
public:
    UI_SelectorLook(const char *text, int borderStyle);
    const char *className() const override { return "UI_SelectorLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
};

// The bar between two panes: a thin line along it, or a raised grip in its
// middle gripFactor times the bar's thickness long.
class UI_SplitBar : public UI_Rectangle
{
public:
    UI_SplitBar(short gripFactor, int grip);
    const char *className() const override { return "UI_SplitBar"; }
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    int32_t grip;
    int16_t gripFactor;
};

// The triangle of a folder tab: pointing right while closed, down while
// its feel is pressed or on.
class UI_FolderArrow : public UI_BevelArrow
{
public:
    UI_FolderArrow(const UT_Color &background, const UT_Color &foreground);
    const char *className() const override { return "UI_FolderArrow"; }
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
};

// A rubber-band outline drawn over other drawing while its feel is
// pressed, and taken away at the next draw after the press ends. Windows
// without overlay planes draw it with an exclusive-or, so drawing it a
// second time at the same place restores what was under it.
class UI_PickBox : public UI_Look
{
public:
    UI_PickBox(const UT_Color &foreground, short dashed);
    UI_PickBox(const UT_Color &foreground, const UT_Color &background,
               short dashed);
    const char *className() const override { return "UI_PickBox"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    // Forgets the drawn box without touching the screen; answers 0.
    int reset();
    // Takes the drawn box away.
    void erase(RE_OGLRender *r);
    void prepareXorColor();
    int isDrawn() const { return myDrawn; }
    const UT_Color &getXorColor() const { return myXorColor; }

private:
    void outline(RE_OGLRender *r, int x, int y, int w, int h);
    void xorOutline(RE_OGLRender *r, int x, int y, int w, int h);

    int32_t myBox[4] = {0, 0, 0, 0}; // x, y, w, h last drawn
    uint8_t myDrawn = 0;
    uint8_t myXorReady = 0;
    int16_t myDashed;
    UT_Color myXorColor;
};
