// The standard pull-down button: its label comes from the look factory and
// its pop-up is either a given menu feel or a column strip built on demand
// from a menu value (rebuilt when the value's entries change, entries
// greyed as the value says). A menu too wide for the screen becomes one
// "Menu too large..." entry that hands the menu value to the menu chooser.
// The pop-up button that gadgets share lists the entries of whichever menu
// value it is bound to at the moment.
#pragma once

#include "ui/UI_MenuButton.h"
#include "ui/UI_Value.h"

#include <functional>
#include <vector>

class RE_OGLFont;
class UI_ButtonStrip;
class UI_MenuValue;

// Where a menu too large for the screen is shown instead: opened at a
// screen position with the menu value, and told when a menu value goes.
struct SI_MenuChooser
{
    std::function<void(UI_MenuValue *menu, int x, int y)> open;
    std::function<void(UI_MenuValue *menu)> forget;
};

class SI_MenuButton : public UI_MenuButton
{
public:
    // Entries per column of a built menu.
    static constexpr int theColumnLength = 25;

    // A button whose pop-up is menu (may be null); with text its label is
    // the factory's look of lookType.
    SI_MenuButton(const char *text, UI_Feel *menu, int lookType);
    int drawsPlainly() const override;
    // A button whose pop-up is built from menuValue (not owned).
    SI_MenuButton(const char *text, UI_MenuValue *menuValue, int lookType);
    // A button without a label whose pop-up is built from the menu value
    // it is bound to (setValue), whichever that is when it opens.
    SI_MenuButton();
    ~SI_MenuButton() override;

    const char *className() const override { return "SI_MenuButton"; }
    void valueChanged(int data) override;
    // A button with a menu value sends nothing itself: its entries do.
    void fire(const UI_Value &state, const UI_Event &event, int data) override;
    UI_Feel *getMenu() override;
    void menuClosed(UI_Feel *menu) override;
    void openMenu(UI_Event *event, UI_Feel *menu) override;
    void objectDeleted(UI_Object *gone) override;

    void setLabel(const char *text, int lookType);
    void setTrackValue(short on) { myTrack = on ? 1 : 0; }
    int getTrackValue() const { return myTrack; }
    // The menu value the pop-up lists (null: none).
    UI_MenuValue *getMenuValue() const;
    UI_ButtonStrip *getBuiltMenu() const { return myBuilt; }
    UI_Value &getInternalValue() { return myInternal; }

    // 1 when the built menu no longer shows the menu value's entries.
    int isMenuStale() const;
    void buildMenu();
    // 1 when the menu value's entries fit across the screen.
    int menuFits();

    // The width in UI units a menu needs whose entries' labels are this
    // wide, in columns of theColumnLength, when each entry's look adds
    // overhead beside its label; columns receives the column count.
    static float menuWidth(const std::vector<float> &labelWidths,
                           float margin, float spacing, float overhead,
                           int *columns);

    // The chooser that shows menus too large for the screen; without one
    // (the default) choosing "Menu too large..." posts a warning that no
    // chooser is available.
    static void setMenuChooser(const SI_MenuChooser &chooser);

private:
    // The font entry i of menu is drawn and measured with.
    RE_OGLFont *entryFont(UI_MenuValue *menu, int i);
    void openChooser(UI_Event *event);
    void disposeBuilt();

    UI_Value myInternal;
    UI_Look *myLabel = nullptr;
    UI_MenuValue *myMenuValue = nullptr;
    UI_ButtonStrip *myBuilt = nullptr;
    int myTrack = 0;
    int myFollowsValue = 0;
};
