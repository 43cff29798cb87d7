// The segment list component: the entries of a Segment panel operator's
// list (segments and presets) shown as editable rows or as compact
// buttons. Picking a row makes its entry current and plays it; the rows
// rename, retime and add entries; a pop-up menu removes, duplicates,
// reorders and converts entries and loads or merges preset list files.
// One gadget at a time is the current one, through which the transport and
// the segment command reach the list.
#pragma once

#include "panels/GAD_Item.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"

#include <memory>
#include <string>
#include <vector>

class CHOP_Segment;
class CHOP_SegmentList;
class GAD_Panel;
class GAD_SegmentListItem;
class SI_Confirm;
class SI_MenuButton;

// One shown entry: the values its cells are bound to.
class GAD_SegmentRow : public UI_Object
{
public:
    GAD_SegmentRow(GAD_SegmentListItem *owner, int index);
    ~GAD_SegmentRow() override;
    const char *className() const override { return "GAD_SegmentRow"; }

    // Any of the five values changed: the gadget reacts.
    void valueChanged(UI_Event *event);

    UI_Value name;
    UI_Value inTrigger;
    UI_Value outTrigger;
    UI_Value select;
    UI_Value sequence;
    int index;        // the entry; -1 for the row that adds an entry
    int pending = 0;  // a trigger from outside waits
    int pendingJump = 0;
    int pendingLoop = 0;

private:
    GAD_SegmentListItem *myOwner;
};

// The pop-up menu's items.
class GAD_SegmentMenuValue : public UI_MenuValue
{
public:
    enum Item
    {
        REMOVE = 0,
        DUPLICATE = 1,
        MOVE_UP = 2,
        TO_PRESET = 3,
        TO_SEGMENT = 4,
        FIRST_SEPARATOR = 5,
        SAVE = 6,
        LOAD = 7,
        MERGE = 8,
        SECOND_SEPARATOR = 9,
        TOGGLE_LOOK = 10,
        COUNT = 11
    };
    const char *className() const override { return "GAD_SegmentMenuValue"; }
    int getEntryCount() const override { return COUNT; }
    const char *getEntryLabel(int i) const override;
    // The two separators draw as lines across the menu.
    UI_Look *getEntryLook(int i) const override;
    // The entry items need a clicked entry; the separators and "Save
    // List..." (there is no writer of the list file) are never enabled.
    int isEntryEnabled(int i) const override;

    int clickedEntry = -1;
};

// The area of the list: pop-up menu on the third button, scrolling with
// the second, children drawn clipped to it.
class GAD_SegmentListFeel : public UI_HelpFeel
{
public:
    explicit GAD_SegmentListFeel(GAD_SegmentListItem *owner);
    ~GAD_SegmentListFeel() override;
    const char *className() const override { return "GAD_SegmentListFeel"; }

    UI_Feel *findFeelAt(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    // The scroll ends with the release, or when the pointer leaves.
    void dragLeft(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void drawChildren(RE_OGLRender *r, int x, int y) override;
    // The panel's size for the list, whatever its rows need: they scroll.
    void getNaturalSize(RE_OGLRender *r, float *w, float *h) override;
    void setNaturalSize(float w, float h)
    {
        myNaturalWidth = w;
        myNaturalHeight = h;
    }

    // Opens the menu for the entry under the event (-1 for none).
    void popupMenu(UI_Event *event, int entry);
    GAD_SegmentMenuValue *getMenuValue() const { return myMenuValue.get(); }
    SI_MenuButton *getMenuButton() const { return myMenuButton; }
    void menuChosen(UI_Event *event);

private:
    GAD_SegmentListItem *myOwner;
    std::unique_ptr<GAD_SegmentMenuValue> myMenuValue;
    SI_MenuButton *myMenuButton = nullptr;
    int myMouseMode = 0; // 0 scrolling, 1 pop-up
    int myLastY = 0;
    // The up-down cursor shows while the second button scrolls.
    void endScroll();
    bool myScrollCursor = false;
    float myNaturalWidth = 1, myNaturalHeight = 1;
};

class GAD_SegmentListItem : public GAD_Item
{
public:
    GAD_SegmentListItem();
    ~GAD_SegmentListItem() override;
    const char *className() const override { return "GAD_SegmentListItem"; }

    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);

    void rebuildRows();
    void activateEntry(int index, int jump, int loop);
    void rowChanged(GAD_SegmentRow *row, UI_Event *event);
    void addEntry(const char *name, int timeIndex, int sequence, int preset);
    void doMenuAction(int choice, int entryIndex);
    void loadList(int merge);
    void updateLeds();
    void timeChanged(UI_Event *event);
    // Moves the rows up by dy pixels (down when negative), kept within
    // the content.
    void scrollBy(int dy);
    // The entry of the cell widget under a window point, -1 for none.
    int entryAt(UI_Event *event) const;

    // The current gadget's operations; nothing without one.
    static GAD_SegmentListItem *getCurrent();
    static void triggerEntry(int entryIndex, int jump, int loop);
    // The new preset (null without a current gadget).
    static CHOP_Segment *addPreset();
    static void refreshCurrent();
    // The gadget whose serial this is, while it lives (null after).
    static GAD_SegmentListItem *findBySerial(unsigned serial);

    // The operator's list while the operator exists, else null.
    CHOP_SegmentList *getList() const { return liveList(); }
    int getRowCount() const { return int(myRows.size()); }
    GAD_SegmentRow *getRow(int i) const { return myRows[size_t(i)].get(); }
    int isEditLook() const { return myEdit; }
    UI_Feel *getHeader() const { return myHeader; }
    GAD_SegmentListFeel *getListFeel() const { return myListFeel; }
    int getWidgetCount() const { return int(myWidgets.size()); }
    UI_Feel *getWidget(int i) const { return myWidgets[size_t(i)]; }
    int getWidgetEntry(int i) const { return myWidgetEntries[size_t(i)]; }
    const std::string &getFileName() const { return myFileName; }
    void setFileName(const std::string &f) { myFileName = f; }
    // The last message box shown (null before any).
    SI_Confirm *getMessageBox() const { return myMessage.get(); }
    unsigned getSerial() const { return mySerial; }
    float getScroll() const { return myScroll; }

private:
    void clearRows();
    void buildEditRows();
    void buildCompactRows();
    void addEditRow(int index, UI_Feel *columns[5]);
    UI_Look *plainLook(float r, float g, float b);
    void showMessage(const char *text, const char *title);
    void markTimeLines();
    // The content height of the rows in pixels.
    int contentHeight() const;
    // How much the panel scales the list now (1 before it is scaled).
    float listScale() const;

    std::vector<std::unique_ptr<GAD_SegmentRow>> myRows;
    std::vector<UI_Feel *> myColumns;
    CHOP_SegmentList *liveList() const;
    CHOP_SegmentList *myOwnList = nullptr;
    UI_Look *myDefaultLook = nullptr;
    GAD_SegmentListFeel *myListFeel = nullptr;
    UI_Feel *myHeader = nullptr;
    float myWidth = 0, myHeight = 0;
    int myPresetsPerRow = 3, mySegmentsPerRow = 1;
    int myLeds = 0, myLedLow = 0, myLedHigh = 18;
    int myLiveBetween = 0, myEdit = 1, myJump = 0, myLoop = 0;
    std::string myFileName = "$KELVO/list.presets";
    std::vector<UI_Feel *> myWidgets;
    std::vector<int> myWidgetEntries;
    std::vector<UI_Feel *> myCompactButtons;
    // The looks made for one build of the rows, dropped with them.
    std::vector<std::unique_ptr<UI_Look>> myRowLooks;
    std::unique_ptr<SI_Confirm> myMessage;
    UI_Value *myTime = nullptr;
    float myScroll = 0; // pixels
    unsigned mySerial;
};
