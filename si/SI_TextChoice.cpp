#include "si/SI_TextChoice.h"

#include "si/SI_Look.h"
#include "ui/UI_Button.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Look.h"
#include "ui/UI_Value.h"

#include <cstring>
#include <string>

namespace {

// The menu's look and the entries' label look types.
const int theMenuLook = 26;
const int theEntryLook = 63;
const int theLabelLook = 49;
const int theColumnLength = 32;

UI_Look *ownedLook(int type, const char *text)
{
    return SIlookToOwn(SIgetLook(type, text));
}

// A text as a string value expands it: with the program's variables when
// a root network is there, else with the environment. A text that holds a
// back quote stays as written: the expansion would run its expression with
// the program's own trust, and an entry may be a place a synth named (a
// song's folder the file chooser was opened on).
std::string expandedText(const char *text)
{
    if (std::strchr(text, '`'))
        return text;
    UI_Value v(text);
    v.expandVariables();
    const char *s = v.getString();
    return s ? s : "";
}

} // namespace

SI_TextChoice::SI_TextChoice(const char *label, const char **items)
    : UI_MenuButton(nullptr, nullptr), myChoice(-1),
      myChoiceWatch([this](UI_Event *e) { chosen(e); })
{
    if (label)
    {
        myLabelLook.reset(ownedLook(theLabelLook, label));
        setLook(myLabelLook.get());
    }
    myMenu.reset(new UI_ButtonStrip(UI_STRIP_PLAIN,
                                    UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM,
                                    0.01f, 0));
    myMenu->setLook(SIgetLook(theMenuLook, nullptr));
    myMenu->setOverlay(1);
    myMenu->setFullOverlay(1);
    myMenu->setPerLine(theColumnLength);
    myMenu->setValue(&myChoice);
    myChoiceWatch.watch(&myChoice);
    setPlacement(UI_MENU_CURSOR);
    int n = 0;
    if (items)
        while (items[n])
            n++;
    if (n > myMaxEntries)
        myMaxEntries = n;
    for (int i = 0; i < n; i++)
        addEntry(items[i]);
}

SI_TextChoice::~SI_TextChoice()
{
    myChoiceWatch.watch(nullptr);
    // An open menu is a child of the button: take it down first.
    doClose();
    if (getOpenMenu())
        removeChild(getOpenMenu());
    while (!myEntries.empty())
        deleteEntry(myEntries.size() - 1);
    myMenu->setValue(nullptr);
    myMenu.reset();
    setLook(nullptr);
}

void SI_TextChoice::destroy()
{
    delete this;
}

UI_Feel *SI_TextChoice::getMenu()
{
    return myMenu.get();
}

const char *SI_TextChoice::getEntryText(int index) const
{
    if (index < 0 || index >= int(myEntries.size()) ||
        myEntries[size_t(index)].separator)
        return nullptr;
    return myEntries[size_t(index)].text.c_str();
}

void SI_TextChoice::addEntry(const char *text)
{
    Entry e;
    if (!text)
    {
        // A disabled strip two pixels high in the menu colour.
        e.separator = true;
        const int ppu = UIpixelsPerUnit(getRenderer());
        e.feel = new UI_Feel(SIgetLook(33, nullptr), 0,
                             ppu > 0 ? 2.0f / float(ppu) : 0.02f);
        e.feel->enable(0);
    }
    else
    {
        const std::string expanded = expandedText(text);
        for (const Entry &old : myEntries)
        {
            if (old.separator)
                continue;
            if (old.text == text || old.text == expanded)
                return;
            const std::string oldExpanded = expandedText(old.text.c_str());
            if (oldExpanded == text || oldExpanded == expanded)
                return;
        }
        e.text = text;
        e.look.reset(ownedLook(theEntryLook, text));
        e.feel = new UI_Button(e.look.get(), UI_BUTTON_PUSH);
        e.pressed.reset(new UI_Value(0));
        const UI_Value *pressed = e.pressed.get();
        e.watch.reset(new SI_ValueWatch(
            [this, pressed](UI_Event *ev) { entryPressed(pressed, ev); }));
        e.watch->watch(e.pressed.get());
        e.feel->setValue(e.pressed.get());
    }
    myMenu->appendChild(e.feel);
    myEntries.push_back(std::move(e));
    if (myMaxEntries > 0 && int(myEntries.size()) > myMaxEntries)
        deleteEntry(0);
    myMenu->setLayoutValid(0);
}

void SI_TextChoice::deleteEntry(size_t index)
{
    Entry &e = myEntries[index];
    myMenu->removeChild(e.feel);
    e.feel->setValue(nullptr);
    delete e.feel;
    myEntries.erase(myEntries.begin() + long(index));
    myMenu->setLayoutValid(0);
}

void SI_TextChoice::removeEntry(int index)
{
    if (index >= 0 && index < int(myEntries.size()))
        deleteEntry(size_t(index));
}

void SI_TextChoice::setMaxEntries(int n)
{
    myMaxEntries = n;
    if (n > 0)
        while (int(myEntries.size()) > n)
            deleteEntry(0);
}

void SI_TextChoice::entryPressed(const UI_Value *pressed, UI_Event *event)
{
    for (size_t i = 0; i < myEntries.size(); i++)
        if (myEntries[i].pressed.get() == pressed)
        {
            myChoice.setValue(int(i));
            myChoice.changed(myMenu.get(), 1, event ? &event->state : nullptr);
            return;
        }
}

void SI_TextChoice::chosen(UI_Event *event)
{
    const int index = myChoice.getInt();
    const char *text = getEntryText(index);
    UI_Value *bound = getValue();
    if (!bound || !text)
        return;
    // The text may be dropped while the value is announced.
    const std::string chosenText(text);
    bound->setValue(chosenText.c_str());
    bound->changed(this, 1, event ? &event->state : nullptr);
}

void SI_TextChoice::valueChanged(int reason)
{
    UI_Value *bound = getValue();
    if (!myAddOnChange || !bound)
        return;
    if (reason == 1)
    {
        const char *text = bound->getString();
        if (text && *text)
            addEntry(text);
    }
    else if (reason == 4 && getLook())
        getLook()->setValue(bound);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}
