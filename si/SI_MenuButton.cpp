#include "si/SI_MenuButton.h"

#include "render/RE_OGLFont.h"
#include "si/SI_Button.h"
#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Event.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_Vector.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace {

// The look of a built menu's entries, and of the entry that stands for a
// menu too large for the screen.
const int theEntryLook = 63;
const int theTooLargeLook = SI_LOOK_BUTTON_LABEL;
const char *const theTooLargeText = "Menu too large...";

SI_MenuChooser &menuChooser()
{
    static SI_MenuChooser theChooser;
    return theChooser;
}

} // namespace

void SI_MenuButton::setMenuChooser(const SI_MenuChooser &chooser)
{
    menuChooser() = chooser;
}

// While no menu is open, the button draws as a button does.
int SI_MenuButton::drawsPlainly() const
{
    return typeid(*this) == typeid(SI_MenuButton) && drawsLookNow() &&
           !getOpenMenu();
}

SI_MenuButton::SI_MenuButton(const char *text, UI_Feel *menu, int lookType)
    : UI_MenuButton(menu, nullptr), myInternal("")
{
    setLabel(text, lookType);
    setMargins(0.01f, getSpacing());
    myInternal.addInterest(
        this, static_cast<UI_EventMethod>(&SI_MenuButton::openChooser));
}

SI_MenuButton::SI_MenuButton(const char *text, UI_MenuValue *menuValue,
                             int lookType)
    : UI_MenuButton(nullptr, nullptr), myInternal(""), myMenuValue(menuValue)
{
    setLabel(text, lookType);
    myInternal.addInterest(
        this, static_cast<UI_EventMethod>(&SI_MenuButton::openChooser));
}

SI_MenuButton::SI_MenuButton()
    : UI_MenuButton(nullptr, nullptr, 0, 0), myInternal(""), myFollowsValue(1)
{
    myInternal.addInterest(
        this, static_cast<UI_EventMethod>(&SI_MenuButton::openChooser));
}

SI_MenuButton::~SI_MenuButton()
{
    if (UI_MenuValue *mv = getMenuValue())
        if (menuChooser().forget)
            menuChooser().forget(mv);
    myInternal.removeInterest(this);
    setLook(nullptr);
    if (myLabel && !SIisSharedLook(myLabel))
        delete myLabel;
    myLabel = nullptr;
    disposeBuilt();
}

UI_MenuValue *SI_MenuButton::getMenuValue() const
{
    if (myFollowsValue)
        return dynamic_cast<UI_MenuValue *>(getValue());
    return myMenuValue;
}

void SI_MenuButton::objectDeleted(UI_Object *gone)
{
    if (gone == myBuilt)
        myBuilt = nullptr;
    if (gone == myMenuValue)
        myMenuValue = nullptr;

    UI_MenuButton::objectDeleted(gone);
}

void SI_MenuButton::setLabel(const char *text, int lookType)
{
    UI_Look *old = myLabel;
    myLabel = text ? SIgetLook(lookType, text) : nullptr;
    setLook(myLabel);
    if (old && !SIisSharedLook(old))
        delete old;
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE);
}

void SI_MenuButton::disposeBuilt()
{
    if (!myBuilt)
        return;
    UI_ButtonStrip *strip = myBuilt;
    myBuilt = nullptr;
    SIdetachPart(strip);
    strip->destroy();
}

void SI_MenuButton::valueChanged(int data)
{
    if (data == 4 && myTrack)
        if (UI_MenuValue *mv = dynamic_cast<UI_MenuValue *>(getValue()))
        {
            myMenuValue = mv;
            // Each entry writes its index into the value it is bound to:
            // the entries follow the strip to the new value, or a choice
            // would still land in the old one.
            if (myBuilt && myBuilt->getValue() != &myInternal)
            {
                myBuilt->setValue(mv);
                for (int i = 0; i < myBuilt->getChildCount(); i++)
                    if (UI_Feel *entry = myBuilt->getChild(i))
                        entry->setValue(mv);
            }
        }
    UI_MenuButton::valueChanged(data);
}

void SI_MenuButton::fire(const UI_Value &state, const UI_Event &event,
                         int data)
{
    if (getMenuValue())
        return;
    UI_MenuButton::fire(state, event, data);
}

int SI_MenuButton::isMenuStale() const
{
    UI_MenuValue *menu = getMenuValue();
    // A strip built for another value (or whose value went) is stale too.
    if (!myBuilt || !menu || myBuilt->getValue() != menu)
        return 1;
    const int n = menu->getEntryCount();
    if (n != myBuilt->getChildCount())
        return 1;
    for (int i = 0; i < n; i++)
    {
        UI_Feel *child = myBuilt->getChild(i);
        if (!child)
            return 1;
        const char *want = menu->getEntryLabel(i);
        UI_Look *look = child->getLook();
        if (!look)
        {
            if (want)
                return 1;
            continue;
        }
        // Only a plain label is compared: a look of another class (an
        // entry look of the value's own) may show what it likes.
        UI_Text *text = dynamic_cast<UI_Text *>(look);
        if (!text || std::strcmp(look->className(), "UI_Label") != 0)
            continue;
        const char *shown = text->getText();
        if (want && (!shown || std::strcmp(shown, want) != 0))
            return 1;
    }
    return 0;
}

float SI_MenuButton::menuWidth(const std::vector<float> &labelWidths,
                               float margin, float spacing, float overhead,
                               int *columns)
{
    float sum = 0;
    int count = 0;
    for (size_t first = 0; first < labelWidths.size();
         first += size_t(theColumnLength))
    {
        const size_t last =
            std::min(labelWidths.size(), first + size_t(theColumnLength));
        sum += *std::max_element(labelWidths.begin() + long(first),
                                 labelWidths.begin() + long(last));
        count++;
    }
    if (columns)
        *columns = count;
    return (2 * margin + overhead) * float(count) + spacing + sum;
}

RE_OGLFont *SI_MenuButton::entryFont(UI_MenuValue *menu, int i)
{
    if (RE_OGLFont *f = menu ? menu->getEntryFont(i) : nullptr)
        return f;
    RE_OGLRender *r = getRenderer();
    return r ? UI_InputField::findResourceFont(r, "ButtonFont",
                                               "ButtonFontSize")
             : nullptr;
}

int SI_MenuButton::menuFits()
{
    UI_MenuValue *menu = getMenuValue();
    if (!menu)
        return 1;
    RE_OGLRender *r = getRenderer();
    const float ppu = float(UIpixelsPerUnit(r));
    // Each label's full width in the font its entry is drawn with.
    std::vector<float> widths;
    const int n = menu->getEntryCount();
    widths.reserve(size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; i++)
    {
        const char *label = menu->getEntryLabel(i);
        RE_OGLFont *f = entryFont(menu, i);
        widths.push_back(f && label ? float(f->getStringWidth(label)) / ppu
                                    : 0.0f);
    }
    // What an entry's look adds beside its label, measured once on a
    // sample text. The sample is set in the font its width is taken off in
    // (the first entry's): in the look's own font the difference would
    // carry the two fonts' widths of the sample as well, and could come
    // out below nothing and let a menu wider than the screen pass.
    float overhead = 0;
    if (UI_Look *sample = SIgetLook(theEntryLook, "test"))
    {
        RE_OGLFont *f = entryFont(n > 0 ? menu : nullptr, 0);
        if (f && !SIisSharedLook(sample))
            sample->setFont(f);
        float w = 0, h = 0;
        sample->getPreferredSize(r, &w, &h);
        overhead = w - (f ? float(f->getStringWidth("test")) / ppu : 0.0f);
        if (!SIisSharedLook(sample))
            delete sample;
    }
    const float need =
        menuWidth(widths, getMargin(), getSpacing(), overhead, nullptr);
    const float screen = float(UIscreenWidth(r)) / ppu;
    return screen >= need;
}

void SI_MenuButton::buildMenu()
{
    disposeBuilt();
    UI_MenuValue *menu = getMenuValue();
    if (!menu)
        return;
    auto *strip = new UI_ButtonStrip(UI_STRIP_MENU,
                                     UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM,
                                     0.05f, 0.03f);
    strip->setLook(SIgetLook(SI_LOOK_BUTTON_STRIP, nullptr));
    strip->setMargins(getMargin(), getSpacing());
    strip->setPerLine(theColumnLength);
    myBuilt = strip;
    if (menuFits())
    {
        strip->setValue(menu);
        for (int i = 0; i < menu->getEntryCount(); i++)
        {
            const char *label = menu->getEntryLabel(i);
            auto *b = new SI_Button(label ? label : "", UI_BUTTON_PUSH,
                                    theEntryLook, 0.0f, 0.0f);
            if (UI_Look *own = menu->getEntryLook(i))
                b->setLook(own);
            if (UI_Text *t = dynamic_cast<UI_Text *>(b->getLook()))
                t->setJustify(UI_JUSTIFY_LEFT);
            if (const UT_Color *c = menu->getEntryColor(i))
                if (b->getLook())
                    b->getLook()->setBackground(*c);
            // The value's font for the entry, else the button font.
            if (RE_OGLFont *f = b->getLook() ? entryFont(menu, i) : nullptr)
                b->getLook()->setFont(f);
            // The entry puts its index into the menu value.
            b->setAssignedValue(new UI_Value(i));
            b->setValue(menu);
            b->setStretch(1, 0);
            strip->appendChild(b);
        }
    }
    else
    {
        auto *b = new SI_Button(theTooLargeText, UI_BUTTON_PUSH,
                                theTooLargeLook, 0.0f, 0.0f);
        b->setValue(&myInternal);
        strip->appendChild(b);
        strip->setValue(&myInternal);
    }
    strip->setFullOverlay(1);
    strip->setOverlay(1);
}

UI_Feel *SI_MenuButton::getMenu()
{
    UI_MenuValue *mv = getMenuValue();
    if (!mv)
    {
        if (myFollowsValue)
            return nullptr;
        UI_Feel *menu = UI_MenuButton::getMenu();
        if (menu && getValue() && menu->getValue() &&
            menu->getValue() != getValue())
            menu->getValue()->addDependent(getValue());
        return menu;
    }
    if (isMenuStale())
        buildMenu();
    // The entries are greyed as the value says; the one entry that stands
    // for a menu too large is not an entry of the value and stays usable.
    if (myBuilt && myBuilt->getValue() != &myInternal)
        for (int i = mv->getEntryCount() - 1; i >= 0; i--)
            if (UI_Feel *child = myBuilt->getChild(i))
                child->enable(mv->isEntryEnabled(i));
    return myBuilt;
}

void SI_MenuButton::menuClosed(UI_Feel *menu)
{
    if (!getMenuValue() && menu && getValue() && menu->getValue() &&
        menu->getValue() != getValue())
        menu->getValue()->removeDependent(getValue());
    UI_MenuButton::menuClosed(menu);
}

void SI_MenuButton::openMenu(UI_Event *event, UI_Feel *menu)
{
    if (myTrack && (getMode() & UI_MENU_STICKY) &&
        (!menu || menu->getChildCount() == 0))
        return;
    UI_MenuButton::openMenu(event, menu);
}

void SI_MenuButton::openChooser(UI_Event *)
{
    UI_MenuValue *menu = getMenuValue();
    if (!menu)
        return;
    if (!menuChooser().open)
    {
        // No chooser dialog is installed: the user hears why nothing opens.
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_WARNING,
                                 "The menu has %d entries, too many for the "
                                 "screen, and no menu chooser is available.",
                                 menu->getEntryCount());
        return;
    }
    // Where the menu stood inside the button: the choice has taken it down
    // by now, but it keeps the place it was shown at.
    int x = 0, y = 0;
    if (myBuilt)
    {
        x = int(myBuilt->getUnitX() * float(UIpixelsPerUnit(getRenderer())));
        y = int(myBuilt->getUnitY() * float(UIpixelsPerUnit(getRenderer())));
    }
    localToGlobal(&x, &y, 1);
    menuChooser().open(menu, x, y);
}
