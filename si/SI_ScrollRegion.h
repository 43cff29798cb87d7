// The scrolling container of the dialogs (SCROLLER with a layout word):
// the gadgets described inside it go into the toolkit's scroll region,
// which a two-dimensional scroll value moves, with a vertical bar, a
// horizontal bar or both beside it.
#pragma once

#include "si/SI_ScrollBar.h"
#include "ui/UI_HelpFeel.h"

#include <memory>

class UI_ScrollRegion;
class UI_ScrollValue;
class UI_ScrollValue2D;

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
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void layout(RE_OGLRender *r) override;
    void doOpen() override;
    void destroy() override;

    UI_ScrollRegion *getRegion();
    UI_ScrollValue *getHorizontalValue() const { return myH; }
    UI_ScrollValue *getVerticalValue() const { return myV; }
    SI_ScrollBar *getVerticalBar() const { return myVBar.get(); }
    SI_ScrollBar *getHorizontalBar() const { return myHBar.get(); }
    int wantsVerticalBar() const;
    int wantsHorizontalBar() const;

private:
    void bindParts();
    // Joins the scroll values taken from a pair, leaving the old ones, so
    // that the region hears of their deletion.
    void takeValues(UI_ScrollValue *h, UI_ScrollValue *v);
    int appendOwn(UI_Feel *c);

    std::unique_ptr<SI_ScrollBar> myVBar;
    std::unique_ptr<SI_ScrollBar> myHBar;
    std::unique_ptr<UI_ScrollRegion> myRegion;
    std::unique_ptr<UI_Feel> myRow;
    UI_ScrollValue *myH = nullptr;
    UI_ScrollValue *myV = nullptr;
    // The scroll values the region made for itself (the pair owns its
    // two components).
    std::unique_ptr<UI_ScrollValue2D> myOwnPair;
    int myScrollFlags;
};
