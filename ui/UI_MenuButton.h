// A button that pops up a menu feel as its own child while the menu is
// open, placed next to itself or at the pointer and kept on the screen. A
// sticky menu stays up after the release that opened it; a delayed menu
// opens only when the button is held for half a second.
#pragma once

#include "ui/UI_Button.h"

#include <stdint.h>

enum UI_MenuPlacement
{
    UI_MENU_ABOVE = 0,
    UI_MENU_LEFT = 1,
    UI_MENU_RIGHT = 2,
    UI_MENU_BELOW = 3,
    UI_MENU_CURSOR = 4,
    UI_MENU_CENTER = 5,
    UI_MENU_XCF = 6
};

// Mode bits of a menu button.
enum UI_MenuMode : uint32_t
{
    UI_MENU_DELAYED = 0x1,
    UI_MENU_STICKY = 0x2,
    UI_MENU_PENDING = 0x4,
    UI_MENU_PRESS_IN_MENU = 0x8
};

// Feel flags of a menu button: a sticky menu held open after its opening
// release, and a pointer that reached the menu during the press.
const uint32_t UI_FEEL_MENU_HELD = 0x10000000;
const uint32_t UI_FEEL_MENU_REACHED = 0x20000000;

class UI_MenuButton : public UI_Button
{
public:
    static const int theDelayMs = 500;

    UI_MenuButton(UI_Feel *menu, UI_Look *look, float width = -1,
                  float height = -1);
    ~UI_MenuButton() override;

    const char *className() const override { return "UI_MenuButton"; }
    void objectDeleted(UI_Object *gone) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void focusMoved(UI_Feel *holder) override;
    // Escape while the menu is open takes it down without a choice and
    // goes no further (its going down and its character alike); other
    // keys, and Escape with no menu open, go on as they do for any feel.
    void keyPressed(UI_Event *event) override;
    // With a menu open, the first of the menu's children that answers
    // (null when none does); without one, the button.
    UI_Feel *findMenuFeelAt(UI_Event *event) override;
    void layout(RE_OGLRender *r) override;
    void doClose() override;
    void draw(RE_OGLRender *r, int x, int y) override;
    // While no menu is open, the button draws as a button does.
    int drawsPlainly() const override;
    void destroy() override;

    virtual UI_Feel *getMenu() { return myMenu; }
    virtual void menuClosed(UI_Feel *) {}
    virtual void openMenu(UI_Event *event, UI_Feel *menu);

    void popUp(UI_Event *event);
    void setSticky(int on);
    void setDelayed(int on);
    uint32_t getMode() const { return myMode; }
    void setPlacement(int p) { myPlacement = p; }
    int getPlacement() const { return myPlacement; }
    UI_Feel *getOpenMenu() const { return myOpenMenu; }

private:
    void takeDown();
    void delayDue(UI_Event *event);
    void redrawButton();
    int pointerInMenu(const UI_Event *event);
    void placeMenu(UI_Event *event, UI_Feel *menu);
    void setMode(uint32_t bit, int on);
    void stopDelay();

    UI_Feel *myOpenMenu;
    UI_Event mySavedPress;
    UI_Feel *myMenu;
    int myPlacement;
    uint32_t myMode;
    int myDrawState;
};
