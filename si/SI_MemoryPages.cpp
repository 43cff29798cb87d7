#include "si/SI_MemoryPages.h"

#include "si/SI_Button.h"
#include "si/SI_Look.h"
#include "si/SI_MemoryButtons.h"
#include "si/SI_MenuButton.h"
#include "si/SI_Parts.h"
#include "ui/UI_Event.h"
#include "ui/UI_Switcher.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Text.h"

#include <cstring>

namespace {

// The page menu's width in UI units without a font: room for the longest
// tool name; with one, 1.7 times the width of "cplane" in it.
const float theMenuWidth = 0.55f;
const char *const theMenuFace = "Helvetica";
const float theMenuPoints = 9.0f;
// The look type the page menu button is made with (its face replaces it).
const int theMenuButtonLook = 51;

// The shifted digits of the common keyboard, '1' to '9'.
const char theShiftedDigits[] = "!@#$%^&*(";

} // namespace

int SI_MemoryPageMenu::getEntryCount() const { return myPages.getNumPages(); }

const char *SI_MemoryPageMenu::getEntryLabel(int i) const
{
    return myPages.getPageName(i);
}

SI_MemoryPages::SI_MemoryPages()
    : UI_Feel(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER)
{
    myMenuValue.reset(new SI_MemoryPageMenu(*this));
    mySwitcher.reset(new UI_Switcher(nullptr, -1, -1));
    // The face, the selector look of menu faces, shows the current page's
    // name.
    myFace.reset(dynamic_cast<UI_Text *>(SIgetLook(49, nullptr)));
    myFace->setShowItemLabel(1);
    myFace->setValue(myMenuValue.get());
    // The menu lists the page menu value's names; an entry writes its
    // index into it, which switches the page.
    myMenuButton.reset(
        new SI_MenuButton(nullptr, myMenuValue.get(), theMenuButtonLook));
    myMenuButton->setLook(myFace.get());
    myMenuButton->setTrackValue(1);
    myMenuButton->setSize(theMenuWidth, -1);
    myMenuButton->setPlacement(UI_MENU_BELOW);
    myMenuButton->setStretch(0, 1);
    appendChild(myMenuButton.get());
    appendChild(mySwitcher.get());
    setValue(myMenuValue.get());
}

SI_MemoryPages::~SI_MemoryPages()
{
    // The pages are their owners'; they leave the switcher untouched.
    if (mySwitcher)
        while (mySwitcher->getChildCount() > 0)
            mySwitcher->removeChild(
                mySwitcher->getChild(mySwitcher->getChildCount() - 1));
    setValue(nullptr);
    SIdetachPart(myMenuButton.get());
    SIdetachPart(mySwitcher.get());
    myMenuButton.reset();
    mySwitcher.reset();
    myFace.reset();
}

void SI_MemoryPages::destroy() { delete this; }

void SI_MemoryPages::valueChanged(int data)
{
    // Bound to its menu value, the switcher shows the chosen page.
    if (data == 4 && mySwitcher && mySwitcher->getValue() != getValue())
        mySwitcher->setValue(getValue());
    UI_Feel::valueChanged(data);
}

void SI_MemoryPages::layout(RE_OGLRender *r)
{
    if (r && !myMenuSized) {
        if (RE_OGLFont *font = r->findFont(theMenuFace, theMenuPoints)) {
            myFace->setFont(font);
            const float w = 1.7f * float(font->getStringWidth("cplane")) /
                            float(UIpixelsPerUnit(r));
            if (w > 0)
                myMenuButton->setSize(w, myMenuButton->getUnitHeight());
        }
        myMenuSized = true;
    }
    UI_Feel::layout(r);
}

// Pages -----------------------------------------------------------------------------------

int SI_MemoryPages::indexOf(const char *name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < myNames.size(); i++)
        if (myNames[i] == name)
            return int(i);
    return -1;
}

void SI_MemoryPages::addPage(const char *name, UI_Feel *page)
{
    if (!name || !page)
        return;
    // A page shown already is only made current.
    if (page->getParentFeel() == mySwitcher.get()) {
        for (int i = 0; i < mySwitcher->getChildCount(); i++)
            if (mySwitcher->getChild(i) == page && i != myMenuValue->getInt()) {
                myMenuValue->setValue(i);
                myMenuValue->changed(nullptr, 1);
            }
        return;
    }
    myNames.push_back(name);
    mySwitcher->appendChild(page);
    myMenuValue->setValue(int(myNames.size()) - 1);
    myMenuValue->changed(nullptr, 1);
}

void SI_MemoryPages::selectPage(const char *name)
{
    const int i = indexOf(name);
    if (i < 0 || i == myMenuValue->getInt())
        return;
    myMenuValue->setValue(i);
    myMenuValue->changed(nullptr, 1);
}

void SI_MemoryPages::removePage(const char *name)
{
    const int i = indexOf(name);
    if (i < 0)
        return;
    UI_Feel *page = getPage(i);
    myNames.erase(myNames.begin() + i);
    if (page)
        mySwitcher->removeChild(page);
    relayout();
}

SI_MemoryCollection *SI_MemoryPages::getCollection(const char *name) const
{
    auto *b = dynamic_cast<SI_MemoryButtons *>(getPage(indexOf(name)));
    return b ? b->getCollection() : nullptr;
}

int SI_MemoryPages::getCurrentPage() const { return myMenuValue->getInt(); }

const char *SI_MemoryPages::getPageName(int i) const
{
    return i >= 0 && i < int(myNames.size()) ? myNames[size_t(i)].c_str()
                                              : nullptr;
}

UI_Feel *SI_MemoryPages::getPage(int i) const
{
    return i >= 0 && i < mySwitcher->getChildCount() ? mySwitcher->getChild(i)
                                                     : nullptr;
}

// Keys ------------------------------------------------------------------------------------

int SI_MemoryPages::keyAction(int code, char name[2], int &store)
{
    if (code < 33 || code > 94)
        return 0;
    name[1] = 0;
    if (code >= '1' && code <= '9') {
        name[0] = char(code);
        store = 0;
        return 1;
    }
    if (const char *p = std::strchr(theShiftedDigits, code)) {
        name[0] = char('1' + (p - theShiftedDigits));
        store = 1;
        return 1;
    }
    return 0;
}

int SI_MemoryPages::handleKey(UI_Event *keyEvent)
{
    if (!keyEvent || !keyEvent->value)
        return 0;
    char name[2];
    int store = 0;
    if (!keyAction(keyEvent->value->getInt(), name, store))
        return 0;
    auto *page = dynamic_cast<SI_MemoryButtons *>(getPage(getCurrentPage()));
    if (!page)
        return 0;
    page->select(name, short(store));
    return 1;
}
