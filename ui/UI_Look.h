// The drawing half of a gadget: two colours, an options word and a border
// style, and the rules that turn them and the drawing feel's state into
// fill, edge and text colours, borders and a background fill.
#pragma once

#include "ui/UI_Event.h"
#include "util/UT_Color.h"

#include <stdint.h>

class RE_OGLFont;
class RE_OGLRender;
class UI_Value;
class UT_BoundingBox;

// Option bits of a look; dialog scripts set them by these keywords.
enum UI_LookOption : uint16_t
{
    UI_LOOK_BACKGROUND = 0x1,      // "background"
    UI_LOOK_LOCATE_BG = 0x2,       // "locate_bg"
    UI_LOOK_BORDERS = 0x4,         // "borders"
    UI_LOOK_SHIFTED = 0x8,         // "shifted"
    UI_LOOK_BORDER_HILIGHTS = 0x10, // "border_hilights"
    UI_LOOK_SELECT_FG = 0x20,      // "select_fg"
    UI_LOOK_LOCATE_FG = 0x40       // "locate_fg"
};
static_assert(UI_LOOK_BACKGROUND == 1 && UI_LOOK_LOCATE_FG == 0x40,
              "look option bits keep their stored values");

// Border styles 0 to 17; the names are the dialog keywords.
enum UI_BorderStyle
{
    UI_BORDER_NONE = 0,
    UI_BORDER_LINE = 1,
    UI_BORDER_LINE2 = 2,
    UI_BORDER_BEVEL = 3,
    UI_BORDER_BEVEL_DOWN = 4,
    UI_BORDER_HIGHLIGHT = 5,
    UI_BORDER_GROOVE = 6,
    UI_BORDER_INDENT = 7,
    UI_BORDER_UNDERLINE = 8,
    UI_BORDER_TABDIALOG = 9,
    UI_BORDER_WHITE_UNDERLINE = 10,
    UI_BORDER_CIRCLE = 11,
    UI_BORDER_FILL_FRAME = 12,
    UI_BORDER_LIGHTLINE = 13,
    UI_BORDER_SHADOW_LINES = 14,
    UI_BORDER_INVISIBLE = 15,
    UI_BORDER_HGROOVE = 16,
    UI_BORDER_VGROOVE = 17
};
static_assert(UI_BORDER_BEVEL == 3 && UI_BORDER_VGROOVE == 17,
              "border styles keep their stored values");

// Rectangles (x1, y1, x2, y2 inclusive, in the pixels a look draws in)
// that drawing later in the same pass fills with opaque colours: a look's
// own background fill may leave them out, as nothing of it would show.
struct UI_LookCover
{
    static constexpr int theMaxRects = 32;
    int rects[theMaxRects][4];
    int count = 0;
};

class UI_Look
{
public:
    UI_Look();
    explicit UI_Look(const UT_Color &background);
    UI_Look(const UT_Color &background, const UT_Color &foreground);
    virtual ~UI_Look() = default;

    UI_Look(const UI_Look &) = default;
    UI_Look &operator=(const UI_Look &) = default;

    virtual const char *className() const { return "UI_Look"; }
    // Sizes in UI units.
    virtual void getPreferredSize(RE_OGLRender *r, float *width,
                                  float *height);
    virtual int beginPick(RE_OGLRender *, unsigned *, int, int, int, int)
    {
        return 0;
    }
    virtual int endPick(RE_OGLRender *, unsigned *) { return 0; }
    virtual void drawPick(RE_OGLRender *, int, int, int, int, void *) {}
    virtual void render(RE_OGLRender *r, int x, int y, int w, int h,
                        void *extra);
    virtual int needsBackgroundSave() { return 0; }
    virtual void redrawBackground(RE_OGLRender *, int, int, int, int) {}
    virtual int query() { return 0; }
    virtual void setFont(RE_OGLFont *font);
    virtual RE_OGLFont *getFont();
    virtual void setValue(UI_Value *) {}
    virtual int getBorderSize() const;
    virtual int getBounds(UT_BoundingBox &) { return 0; }
    // The rectangle that render(r, x, y, w, h) fills with one opaque
    // colour (x1, y1, x2, y2 inclusive) and 1, or 0 when it fills none.
    virtual int getOpaqueFill(int, int, int, int, int[4]) const { return 0; }
    // 1 when the look draws otherwise while the pointer is inside its feel
    // (its own locate colours, or a part of it that has them): the feel
    // draws again as the pointer enters and leaves.
    virtual int showsPointerInside() const
    {
        return has(UI_LOOK_LOCATE_BG | UI_LOOK_LOCATE_FG);
    }
    // What later drawing of the pass covers, left out of this look's
    // background fill; the drawing feel sets it around one render.
    void setCover(const UI_LookCover *cover) { myCover = cover; }

    void setFlag(int mask, int on);
    int getOptions() const { return myOptions; }
    void setBorderStyle(int style) { myBorderStyle = style; }
    int getBorderStyle() const { return myBorderStyle; }
    const UT_Color &getForeground() const { return myForeground; }
    const UT_Color &getBackground() const { return myBackground; }
    void setForeground(const UT_Color &c) { myForeground = c; }
    void setBackground(const UT_Color &c) { myBackground = c; }

    static int getBorderWidth(int style);

    void getFillColor(UT_Color &out, float amount) const;
    void setFillColor(RE_OGLRender *r, float amount) const;
    void getEdgeColor(UT_Color &out, const UT_Color &base,
                      float amount) const;
    void getTextColor(UT_Color &out, float amount) const;
    void setTextColor(RE_OGLRender *r, float amount) const;
    void getForegroundColor(UT_Color &out) const;
    void setForegroundColor(RE_OGLRender *r) const;

    void drawBorder(int style, RE_OGLRender *r, int x, int y, int w, int h);
    void drawBorder(RE_OGLRender *r, int x, int y, int w, int h)
    {
        drawBorder(myBorderStyle, r, x, y, w, h);
    }
    void fillBackground(RE_OGLRender *r, int x, int y, int w, int h);

    // The drawing feel's flag word, copied in before every draw.
    UI_Flags state;

protected:
    // Fills (x1, y1) to (x2, y2), inclusive, less the cover's rectangles.
    void fillUncovered(RE_OGLRender *r, int x1, int y1, int x2,
                       int y2) const;
    int isEnabled() const { return state.isSet(0x1); }
    int isArmed() const { return state.isSet(0x4); }
    int isInside() const { return state.isSet(0x100); }
    int has(int option) const { return (myOptions & option) != 0; }

private:
    // The pressed highlight when it is in force.
    int pressedHighlight(UT_Color &out) const;
    void lineColor(UT_Color &out) const;
    void strokeLine(RE_OGLRender *r, int style, int x, int y, int w, int h);
    void bevel(RE_OGLRender *r, int x, int y, int w, int h, int armed);
    void indentFrame(RE_OGLRender *r, int x, int y, int w, int h);

    UT_Color myForeground;
    UT_Color myBackground;
    int myBorderStyle;
    uint16_t myOptions;
    const UI_LookCover *myCover = nullptr;
};

// The plain look: fills its rectangle and draws its border.
class UI_Rectangle : public UI_Look
{
public:
    using UI_Look::UI_Look;
    const char *className() const override { return "UI_Rectangle"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    int getOpaqueFill(int x, int y, int w, int h, int rect[4]) const override;
};
