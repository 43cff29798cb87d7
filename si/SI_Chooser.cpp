#include "si/SI_Chooser.h"

#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "ui/UI_Vector.h"

#include <algorithm>
#include <cctype>

namespace {

// The frame of a chooser with a margin or spacing, and the rows' look.
const int theChooserFrameLook = 11;
const int theChooserEntryLook = 24;
// The data word of a value's attach notice.
const int theChooserAttachData = 4;

bool chooserHoldsText(const char *label, const std::string &filter)
{
    if (filter.empty())
        return true;
    if (!label)
        return false;
    const std::string text(label);
    auto it = std::search(text.begin(), text.end(), filter.begin(), filter.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    return it != text.end();
}

} // namespace

// SI_Chooser -----------------------------------------------------------------

SI_Chooser::SI_Chooser(int visibleRows, UI_ChooserList *model)
    : myScroll(0.01f, 0.1f, 0.0f, 1.0f), myBar(0, 0, 0),
      myChooser(visibleRows, nullptr), myFirstBits(SI_CHOOSER_FIRST_LAYOUT)
{
    myChooser.setList(model);
    myChooser.setValue(&myScroll);
    myBar.setValue(&myScroll);
    appendChild(&myChooser);
    appendChild(&myBar);
}

SI_Chooser::~SI_Chooser()
{
    // The members go with this object: they leave it first, and the
    // gadget's own look is no longer the chooser's.
    SIdetachPart(&myBar);
    SIdetachPart(&myChooser);
    myBar.setValue(nullptr);
    myChooser.setValue(nullptr);
    UI_Feel::setValue(nullptr);
}

void SI_Chooser::layout(RE_OGLRender *r)
{
    if (myFirstBits & SI_CHOOSER_FIRST_LAYOUT)
    {
        // The gadget's look draws the rows; the gadget itself is framed
        // only when it keeps room around them.
        if (UI_Look *look = getLook())
        {
            myChooser.setLook(look);
            setLook(nullptr);
        }
        if (getMargin() > 0 || getSpacing() > 0)
            setLook(SIgetLook(theChooserFrameLook, nullptr));
        myFirstBits &= ~uint32_t(SI_CHOOSER_FIRST_LAYOUT);
    }
    setLayoutType(UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM);
    myBar.setLayoutType(UI_LAYOUT_VERTICAL);
    myChooser.setStretch(getStretchX(), 1);
    myBar.setStretch(0, 1);
    myBar.setSize(theBarWidth, 0);
    UI_Feel::layout(r);
}

void SI_Chooser::valueChanged(int data)
{
    UI_Value *v = getValue();
    if (data == theChooserAttachData)
    {
        // The bound value's pointer is the model. A pointer value's
        // pointer carries no type, and other pointer values hold other
        // things (a ramp, a colour table) that must not be called as a
        // list: only a chooser list value's pointer, its own rows, is
        // taken; any other value gives none.
        auto *list = dynamic_cast<SI_ChooserListValue *>(v);
        myChooser.setList(list ? &list->getList() : nullptr);
        myChooser.showRow(0);
        return;
    }
    if (!v)
        return;
    myChooser.showRow(v->getType() == UI_Value::POINTER ? 0 : v->getInt());
}

// SI_ChooserMenuList ---------------------------------------------------------

SI_ChooserMenuList::SI_ChooserMenuList(SI_ChooserListValue *owner)
    : myOwner(owner), myEntryLook(SIgetLook(theChooserEntryLook, nullptr)),
      myEntryHeight(0), mySelected(-1), myEntryCount(0), myCellText("")
{
    float w = 0;
    if (myEntryLook)
        myEntryLook->getPreferredSize(UI_Object::getRenderer(), &w, &myEntryHeight);
}

SI_ChooserMenuList::~SI_ChooserMenuList() = default;

void SI_ChooserMenuList::refresh()
{
    myRows.clear();
    mySelected = -1;
    UI_MenuValue *menu = myOwner->getMenu();
    myEntryCount = menu ? std::max(menu->getEntryCount(), 0) : 0;
    for (int i = 0; i < myEntryCount; i++)
        if (chooserHoldsText(menu->getEntryLabel(i), myOwner->getFilter()))
            myRows.push_back(i);
}

int SI_ChooserMenuList::entryOfRow(int row) const
{
    return row >= 0 && row < int(myRows.size()) ? myRows[size_t(row)] : -1;
}

int SI_ChooserMenuList::getRowCount()
{
    return int(myRows.size());
}

float SI_ChooserMenuList::getColumnWidth(int, float width)
{
    return width > 0 ? width : 1.5f;
}

float SI_ChooserMenuList::getRowHeight(int, float)
{
    if (myEntryHeight <= 0 && myEntryLook)
    {
        float w = 0;
        myEntryLook->getPreferredSize(UI_Object::getRenderer(), &w, &myEntryHeight);
    }
    return myEntryHeight;
}

UI_Look *SI_ChooserMenuList::getCellLook(int, int row)
{
    return entryOfRow(row) >= 0 ? myEntryLook : nullptr;
}

UI_Value *SI_ChooserMenuList::getCellValue(int, int row)
{
    const int entry = entryOfRow(row);
    UI_MenuValue *menu = myOwner->getMenu();
    const char *label = entry >= 0 && menu ? menu->getEntryLabel(entry) : nullptr;
    myCellText.setValue(label ? label : "");
    return &myCellText;
}

int SI_ChooserMenuList::isCellEnabled(int, int row)
{
    const int entry = entryOfRow(row);
    UI_MenuValue *menu = myOwner->getMenu();
    return entry >= 0 && menu ? menu->isEntryEnabled(entry) : 0;
}

void SI_ChooserMenuList::hover(int, int row)
{
    mySelected = entryOfRow(row) >= 0 ? row : -1;
}

int SI_ChooserMenuList::choose(int column, const UI_Event *event)
{
    const int row = mySelected;
    const int entry = entryOfRow(row);
    UI_MenuValue *menu = myOwner->getMenu();
    if (entry < 0 || !menu || !isCellEnabled(column, row))
        return -1;
    // The menu value takes the chosen entry, as its own menu would.
    menu->setValue(entry);
    menu->changed(nullptr, 1, event ? &event->state : nullptr);
    return row;
}

// SI_ChooserListValue --------------------------------------------------------

SI_ChooserListValue::SI_ChooserListValue() : UI_Value(static_cast<void *>(nullptr)), myList(this)
{
    setPointer(&myList);
}

SI_ChooserListValue::~SI_ChooserListValue() = default;

void SI_ChooserListValue::setMenu(UI_MenuValue *menu)
{
    if (menu == myMenu)
        return;
    myMenu = menu;
    myList.refresh();
    if (menu)
        changed(nullptr, theChooserAttachData);
}

void SI_ChooserListValue::setFilter(const char *text)
{
    const std::string filter = text ? text : "";
    if (filter == myFilter)
        return;
    myFilter = filter;
    myList.refresh();
    changed(nullptr, theChooserAttachData);
}
