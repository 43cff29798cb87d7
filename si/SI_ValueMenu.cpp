#include "si/SI_ValueMenu.h"

#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_Vector.h"

#include <algorithm>

void SIclearMenuEntries(SI_ButtonStrip *menu)
{
    // Each entry's destructor takes it out of the menu.
    while (menu && menu->getChildCount() > 0) {
        const int before = menu->getChildCount();
        menu->getChild(before - 1)->destroy();
        if (menu->getChildCount() >= before)
            break;
    }
}

SI_ValueMenuButton::SI_ValueMenuButton() : UI_MenuButton(nullptr, nullptr, 0, 0)
{
}

SI_ValueMenuButton::~SI_ValueMenuButton()
{
    SIdetachPart(myStrip.get());
    myStrip.reset();
}

UI_Feel *SI_ValueMenuButton::getMenu()
{
    if (!dynamic_cast<UI_MenuValue *>(getValue()))
        return nullptr;
    if (!myStrip)
        myStrip.reset(new SI_ButtonStrip(UI_STRIP_MENU, UI_LAYOUT_VERTICAL));
    return myStrip.get();
}

void SI_ValueMenuButton::fillMenu()
{
    auto *menu = dynamic_cast<UI_MenuValue *>(getValue());
    if (!menu || !getMenu())
        return;
    SIclearMenuEntries(myStrip.get());
    const int n = std::min(menu->getEntryCount(), SI_VALUE_MENU_MAX_ENTRIES);
    // Each entry hands its index to the menu value.
    for (int i = 0; i < n; i++) {
        const char *label = menu->getEntryLabel(i);
        SI_Button *b = myStrip->addButton(label ? label : "", UI_BUTTON_PUSH,
                                          menu, SI_LOOK_BUTTON_LABEL);
        b->setAssignedValue(new UI_Value(i));
        b->enable(menu->isEntryEnabled(i) != 0);
    }
    myStrip->setLayoutValid(0);
}

void SI_ValueMenuButton::openMenu(UI_Event *event, UI_Feel *menu)
{
    if (menu == myStrip.get())
        fillMenu();
    UI_MenuButton::openMenu(event, menu);
}
