// The scrolling list chooser: a row view of a list model beside a vertical
// scroll bar, both driven by one scroll value. The model comes from the
// bound value when it carries one (a chooser list value); an integer value
// instead names the row to bring into view.
//
// The chooser list value below is such a value: it lists the entries of a
// menu value, one row each, and choosing a row sets the menu value to that
// entry and announces it. A filter text narrows the rows to the entries
// whose labels hold it.
#pragma once

#include "si/SI_ScrollBar.h"
#include "ui/UI_Chooser.h"
#include "ui/UI_Feel.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Value.h"

#include <string>
#include <vector>

class UI_Look;
class UI_MenuValue;

// Feel flag bit: the first layout is still to come.
enum SI_ChooserFlag : uint32_t
{
    SI_CHOOSER_FIRST_LAYOUT = 0x8
};

class SI_Chooser : public UI_Feel
{
public:
    // Width of the scroll bar, UI units.
    static constexpr float theBarWidth = 0.15f;

    SI_Chooser(int visibleRows, UI_ChooserList *model);
    ~SI_Chooser() override;

    const char *className() const override { return "SI_Chooser"; }
    // Deletes only itself: its parts are members.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    void layout(RE_OGLRender *r) override;
    void valueChanged(int data) override;

    UI_ScrollValue &getScrollValue() { return myScroll; }
    SI_ScrollBar &getScrollBar() { return myBar; }
    UI_Chooser &getChooser() { return myChooser; }
    int isFirstLayoutPending() const { return (myFirstBits & SI_CHOOSER_FIRST_LAYOUT) != 0; }

protected:
    UI_ScrollValue myScroll;
    SI_ScrollBar myBar;
    UI_Chooser myChooser;

private:
    uint32_t myFirstBits;
};

class SI_ChooserListValue;

// The rows of a chooser list value: the entries of its menu value that
// pass the filter.
class SI_ChooserMenuList : public UI_ChooserList
{
public:
    explicit SI_ChooserMenuList(SI_ChooserListValue *owner);
    ~SI_ChooserMenuList() override;

    int getRowCount() override;
    int getColumnCount(float) override { return 1; }
    UI_Value *getHeaderValue(int) override { return nullptr; }
    float getColumnWidth(int, float width) override;
    float getRowHeight(int, float) override;
    UI_Look *getHeaderLook(int) override { return nullptr; }
    UI_Look *getCellLook(int column, int row) override;
    UI_Value *getCellValue(int column, int row) override;
    int isCellOn(int, int row) override { return row == mySelected; }
    int isCellEnabled(int column, int row) override;
    void hover(int column, int row) override;
    int choose(int column, const UI_Event *event) override;

    // The menu entry shown at a row, or -1.
    int entryOfRow(int row) const;
    int getSelected() const { return mySelected; }
    int getEntryCount() const { return myEntryCount; }
    // Reads the menu's entries again through the filter.
    void refresh();

private:
    SI_ChooserListValue *myOwner;
    UI_Look *myEntryLook;
    float myEntryHeight;
    int mySelected;
    int myEntryCount;
    std::vector<int> myRows; // entry index of each shown row
    UI_Value myCellText;
};

class SI_ChooserListValue : public UI_Value
{
public:
    SI_ChooserListValue();
    ~SI_ChooserListValue() override;

    const char *className() const override { return "SI_ChooserListValue"; }
    // Shows a menu value (not owned); a new non-null menu is announced as
    // an attach notice so that bound choosers take the rows again.
    void setMenu(UI_MenuValue *menu);
    UI_MenuValue *getMenu() const { return myMenu; }
    // Rows whose labels hold the text (any case); empty shows every entry.
    void setFilter(const char *text);
    const std::string &getFilter() const { return myFilter; }
    SI_ChooserMenuList &getList() { return myList; }

private:
    UI_MenuValue *myMenu = nullptr;
    std::string myFilter;
    SI_ChooserMenuList myList;
};
