// The scrolling container of the dialogs (SCROLLER with a layout word):
// the gadgets described inside it go into an inner area that a
// two-dimensional scroll value moves, with a vertical bar, a horizontal
// bar or both beside it.
#pragma once

#include "si/SI_ScrollBar.h"
#include "si/SI_ValueWatch.h"
#include "ui/UI_HelpFeel.h"

#include <memory>

class UI_ScrollValue;
class UI_Slider;
class UI_Vector;

// The inner area: lays its children out as a plain feel does, then moves
// them by the scroll positions over the part that does not fit, and tells
// the scroll values how much of the content shows.
class SI_ScrollArea : public UI_Feel
{
public:
    SI_ScrollArea(float width, float height, int layoutCode);
    ~SI_ScrollArea() override;

    const char *className() const override { return "SI_ScrollArea"; }
    void layout(RE_OGLRender *r) override;
    // Its own size: the content scrolls instead of growing the area.
    void getNaturalSize(RE_OGLRender *r, float *w, float *h) override;
    void setHorizontalValue(UI_ScrollValue *v);
    void setVerticalValue(UI_ScrollValue *v);
    // The size the area was made or set to by its region: its natural
    // size, which a stretching layout that forgets the size goes back to.
    void setOwnSize(float w, float h);
    // The content's extent in UI units at the last layout.
    float getContentWidth() const { return myContentW; }
    float getContentHeight() const { return myContentH; }

private:
    void scrolled();
    // Moves the children by the scroll positions.
    void applyShift();

    UI_ScrollValue *myH = nullptr;
    UI_ScrollValue *myV = nullptr;
    float myOwnW = 0;
    float myOwnH = 0;
    float myContentW = 0;
    float myContentH = 0;
    float myShiftX = 0;
    float myShiftY = 0;
    SI_ValueWatch myHWatch;
    SI_ValueWatch myVWatch;
};

class SI_ScrollRegion : public UI_HelpFeel
{
public:
    // The flags are the layout code of the word after SCROLLER: 1 asks for
    // a vertical bar, 2 for a horizontal one, 0 for both; 8, 16 and 32
    // pass on to the inner area's layout.
    SI_ScrollRegion(int flags, float width, float height);
    ~SI_ScrollRegion() override;

    const char *className() const override { return "SI_ScrollRegion"; }
    int appendChild(UI_Feel *c) override;
    int removeChild(UI_Feel *c) override;
    void valueChanged(int reason) override;
    void layout(RE_OGLRender *r) override;
    void doOpen() override;
    void destroy() override;

    SI_ScrollArea *getRegion();
    UI_ScrollValue *getHorizontalValue() const { return myH; }
    UI_ScrollValue *getVerticalValue() const { return myV; }
    SI_ScrollBar *getVerticalBar() const { return myVBar.get(); }
    SI_ScrollBar *getHorizontalBar() const { return myHBar.get(); }
    int wantsVerticalBar() const;
    int wantsHorizontalBar() const;

private:
    void bindParts();
    int appendOwn(UI_Feel *c);

    std::unique_ptr<SI_ScrollBar> myVBar;
    std::unique_ptr<SI_ScrollBar> myHBar;
    std::unique_ptr<SI_ScrollArea> myRegion;
    std::unique_ptr<UI_Feel> myRow;
    UI_ScrollValue *myH = nullptr;
    UI_ScrollValue *myV = nullptr;
    // Scroll values the region made for itself.
    std::unique_ptr<UI_ScrollValue> myOwnH;
    std::unique_ptr<UI_ScrollValue> myOwnV;
    std::unique_ptr<UI_Vector> myOwnPair;
    int myScrollFlags;
};
