// Menus made from a menu value: a pop-up button whose menu lists the
// entries of the UI_MenuValue it is bound to, made afresh each time it
// opens; choosing an entry writes its index into the value and announces
// it, for the value's owner to act on.
#pragma once

#include "ui/UI_MenuButton.h"

#include <memory>

class SI_ButtonStrip;

// Deletes the entries of a menu strip that is filled afresh.
void SIclearMenuEntries(SI_ButtonStrip *menu);

// The most entries a value's menu lists.
const int SI_VALUE_MENU_MAX_ENTRIES = 256;

class SI_ValueMenuButton : public UI_MenuButton {
public:
    SI_ValueMenuButton();
    ~SI_ValueMenuButton() override;

    const char *className() const override { return "SI_ValueMenuButton"; }
    UI_Feel *getMenu() override;
    // Lists the bound menu value's entries, then opens.
    void openMenu(UI_Event *event, UI_Feel *menu) override;
    // The menu strip as last filled (null before the first).
    SI_ButtonStrip *getStrip() const { return myStrip.get(); }
    // Fills the strip from the bound menu value.
    void fillMenu();

private:
    std::unique_ptr<SI_ButtonStrip> myStrip;
};
