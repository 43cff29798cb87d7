// Containers that show one of their children at a time: the switcher shows
// the child whose index is its bound int; the menu container pops a menu
// feel over itself while Ctrl and the right button are held; the flex turns
// into one of six part gadgets by the pressed button and Alt.
#pragma once

#include "ui/UI_HelpFeel.h"

// Sizes a container of pages to hold page (its natural size plus margins,
// and at least minW by minH) and places the page in it as the container's
// layout type says: the inner size each way the page stretches (or every
// way with UI_LAYOUT_UNIFORM), at the margin, centred or at the far end.
void UIlayoutPage(UI_Feel *container, UI_Feel *page, RE_OGLRender *r,
                  float minW, float minH);
// After the shown page changed: the container's size is forgotten and its
// parent lays it out again (without a parent it lays itself out now).
void UIrelayoutForPage(UI_Feel *container);

class UI_Switcher : public UI_Feel
{
public:
    UI_Switcher(UI_Look *look = nullptr, float width = -1,
                float height = -1);

    const char *className() const override { return "UI_Switcher"; }
    int appendChild(UI_Feel *c) override;
    void valueChanged(int data) override;
    void doOpen() override;
    void layout(RE_OGLRender *r) override;
    void objectDeleted(UI_Object *gone) override;

    int switchTo(UI_Feel *child);
    int switchToIndex(int i);
    UI_Feel *getCurrent() const { return myCurrent; }
    // A tight switcher sizes itself to the shown child.
    void setTight(int on) { myTight = on != 0; }
    int isTight() const { return myTight; }

private:
    int indexOf(UI_Feel *c) const;

    UI_Feel *myCurrent;
    bool myTight;
};

class UI_MenuContainer : public UI_Feel
{
public:
    UI_MenuContainer(UI_Feel *menu, float width = -1, float height = -1,
                     int layoutType = UI_LAYOUT_FREE);
    ~UI_MenuContainer() override;

    const char *className() const override { return "UI_MenuContainer"; }
    UI_Feel *findFeelAt(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void focusMoved(UI_Feel *holder) override;
    void objectDeleted(UI_Object *gone) override;

    void showMenu();
    void hideMenu();
    int isMenuShown() const { return myMenuShown; }

private:
    static int isMenuPress(const UI_Event *event);

    UI_Feel *myMenu;
    bool myMenuShown;
};

class UI_Flex : public UI_HelpFeel
{
public:
    static const int thePartCount = 6;

    UI_Flex(UI_Look *look = nullptr, float width = -1, float height = -1);
    UI_Flex(UI_Feel *const parts[thePartCount], UI_Look *look, float width,
            float height);

    const char *className() const override { return "UI_Flex"; }
    void setParts(UI_Feel *const parts[thePartCount]);
    UI_Feel *findFeelAt(UI_Event *event) override;
    void doOpen() override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void focusMoved(UI_Feel *holder) override;
    void layout(RE_OGLRender *r) override;
    void objectDeleted(UI_Object *gone) override;

    UI_Feel *getCurrent() const { return myCurrent; }
    // The part slot of a press: 0 left, 1 middle, 2 right, plus 3 with Alt.
    static int partIndex(const UI_DeviceState &state);

private:
    UI_Feel *myCurrent;
    UI_Feel *myParts[thePartCount];
    int mySavedHold;
};
