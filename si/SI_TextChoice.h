// A menu button whose pop-up is a column of texts: choosing one writes it
// into the bound string value. It can collect texts as the bound value
// takes them (a history, such as the file chooser's Jump menu), keeping at
// most a number of entries and dropping the oldest.
#pragma once

#include "si/SI_ValueWatch.h"
#include "ui/UI_MenuButton.h"

#include <memory>
#include <string>
#include <vector>

class UI_ButtonStrip;

class SI_TextChoice : public UI_MenuButton
{
public:
    // items: null-terminated (may be null). More items than the limit
    // raise the limit to their number.
    SI_TextChoice(const char *label, const char **items);
    ~SI_TextChoice() override;

    const char *className() const override { return "SI_TextChoice"; }
    // Deletes only itself: its destructor frees its parts.
    void destroy() override;
    bool takesChildren() const override { return false; }
    // Pressing the button itself changes no value.
    void fire(const UI_Value &, const UI_Event &, int) override {}
    void valueChanged(int reason) override;

    // Null appends a separator. A text already there (also after both are
    // expanded) adds nothing; past the limit the oldest entry goes.
    void addEntry(const char *text);
    void removeEntry(int index);
    // 0 or less: no limit.
    void setMaxEntries(int n);
    int getMaxEntries() const { return myMaxEntries; }
    void setAddOnChange(int on) { myAddOnChange = on != 0; }
    UI_Feel *getMenu() override;
    int getEntryCount() const { return int(myEntries.size()); }
    // The entry's text (null for a separator or past the end).
    const char *getEntryText(int index) const;
    // What the menu strip's buttons announce.
    UI_Value *getChoiceValue() { return &myChoice; }

private:
    struct Entry
    {
        std::string text;
        bool separator = false;
        UI_Feel *feel = nullptr;
        std::unique_ptr<UI_Look> look;
        // What the entry's button fires when released on, and the watcher
        // that turns it into the entry's index on the choice value.
        std::unique_ptr<UI_Value> pressed;
        std::unique_ptr<SI_ValueWatch> watch;
    };
    void chosen(UI_Event *event);
    // An entry's button was released on: the choice value takes its index.
    void entryPressed(const UI_Value *pressed, UI_Event *event);
    void deleteEntry(size_t index);

    std::unique_ptr<UI_ButtonStrip> myMenu;
    UI_Value myChoice;
    SI_ValueWatch myChoiceWatch;
    std::unique_ptr<UI_Look> myLabelLook;
    std::vector<Entry> myEntries;
    int myMaxEntries = 10;
    bool myAddOnChange = true;
};
