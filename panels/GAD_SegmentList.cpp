/*
 * Builds and drives the list gadget of a segment list, shown as five editable columns or as
 * compact buttons under one header feel. A change of a row's value comes through GAD_SegmentRow to
 * rowChanged, which edits, adds or activates an entry; a right click comes through the list feel
 * and its menu to doMenuAction. Changes to the set of entries end in rebuildRows, which destroys
 * the rows and widgets and makes new ones, so row pointers must not be kept across it. Activation
 * and file loading can outlive the gadget, so callers take its serial first and look it up again
 * afterwards. Rows, menu and playback time all work on the one CHOP_SegmentState instance.
 */
#include "panels/GAD_SegmentList.h"

#include "ch/CH_Manager.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_PlayState.h"
#include "io/VFS_Open.h"
#include "op/OP_Node.h"
#include "panels/GAD_Project.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_TimeLine.h"
#include "panels/GAD_Transport.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Button.h"
#include "si/SI_Confirm.h"
#include "si/SI_Look.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_Event.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Split.h"
#include "util/UT_Color.h"
#include "util/UT_DirUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>

namespace {

// Row cells are this many UI units high.
const float theCellHeight = 0.25f;
// The fixed width of the select and sequence columns.
const float theToggleWidth = 0.2f;
// The standard look of a menu's separator line.
const int theSeparatorLook = 33;

// The gadget that commands act on: the first one constructed while there is none. When it is
// destroyed this goes back to null and stays so until another gadget is constructed; those already
// alive do not take over.
GAD_SegmentListItem *theCurrent = nullptr;
// The live gadgets, so that one can be found again after a pass of the
// event queue that may have deleted it.
std::vector<GAD_SegmentListItem *> &liveGadgets()
{
    // A function-local static is made on first use, so the list exists before the first gadget
    // registers itself, whatever the order of static initialization.
    static std::vector<GAD_SegmentListItem *> live;
    return live;
}
// Identifies a gadget across calls that may delete it. An address would not do, since a new gadget
// can be given the memory of a deleted one.
unsigned theNextSerial = 1;

// A plain function with the signature GADsetSegmentTrigger takes; it is installed while there is a
// current gadget.
void triggerFromCommand(int index, int jump, int loop)
{
    GAD_SegmentListItem::triggerEntry(index, jump, loop);
}

// With globalEnd, gives the times shown in the row for adding, which has no entry to take them
// from; both are 0 without a manager.
float globalStart()
{
    CH_Manager *m = GADprojectChannels();
    return m ? m->getGlobalStart() : 0.0f;
}

float globalEnd()
{
    CH_Manager *m = GADprojectChannels();
    return m ? m->getGlobalEnd() : 0.0f;
}

// Sets the value and then announces it to those interested, which is what leads to rowChanged.
// Code that must not set off an action, such as updateLeds, calls setValue alone.
void setAndNotify(UI_Value &v, int value, UI_Object *source)
{
    v.setValue(value);
    v.changed(source);
}

// Two decimals, so 1.5 becomes "1.50". snprintf cuts a text too long for the buffer and still ends
// it with a null.
std::string timeText(float seconds)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.2f", double(seconds));
    return buf;
}

// The callers compare the result with 2; without a play state the 0 makes those tests fail.
int playState()
{
    UT_PlayState *p = UTgetPlayState();
    return p ? p->getState() : 0;
}

} // namespace

// --- rows ---------------------------------------------------------------

GAD_SegmentRow::GAD_SegmentRow(GAD_SegmentListItem *owner, int entry)
    : name(""), inTrigger(0), outTrigger(0), select(0), sequence(0),
      index(entry), myOwner(owner)
{
    // All five values report to the same method, so rowChanged tells them apart by comparing the
    // event's value pointer with the addresses of the row's members.
    const UI_EventMethod m =
        static_cast<UI_EventMethod>(&GAD_SegmentRow::valueChanged);
    for (UI_Value *v : {&name, &inTrigger, &outTrigger, &select, &sequence})
        v->addInterest(this, m);
}

GAD_SegmentRow::~GAD_SegmentRow()
{
    // Undoes the constructor's registrations while the values still exist: as members they are
    // destroyed right after this body.
    for (UI_Value *v : {&name, &inTrigger, &outTrigger, &select, &sequence})
        v->removeInterest(this);
}

void GAD_SegmentRow::valueChanged(UI_Event *event)
{
    myOwner->rowChanged(this, event);
}

// --- the pop-up menu ----------------------------------------------------

const char *GAD_SegmentMenuValue::getEntryLabel(int i) const
{
    // A label's position is its choice number, the one isEntryEnabled and doMenuAction test, so
    // the labels and the constants must be kept in the same order.
    static const char *const labels[COUNT] = {
        "Remove",        "Duplicate",     "Move Up",
        "Convert to Preset", "Convert to Segment", "-",
        "Save List...",  "Load List...",  "Merge List...",
        "-",             "Toggle Edit/Compact Mode"};
    return i >= 0 && i < COUNT ? labels[i] : "";
}

UI_Look *GAD_SegmentMenuValue::getEntryLook(int i) const
{
    // The toolkit's shared separator look: nobody owns it here.
    return i == FIRST_SEPARATOR || i == SECOND_SEPARATOR
               ? SIgetLook(theSeparatorLook, nullptr)
               : nullptr;
}

int GAD_SegmentMenuValue::isEntryEnabled(int i) const
{
    // The items that act on one entry form an unbroken range from REMOVE to TO_SEGMENT. A click
    // beside the rows or on the row for adding leaves clickedEntry at -1, which disables them.
    if (i >= REMOVE && i <= TO_SEGMENT)
        return clickedEntry >= 0;
    // These act on the whole list and need no clicked entry. What is left over, the separators
    // included, comes out disabled.
    return i == LOAD || i == MERGE || i == TOGGLE_LOOK;
}

// --- the list area ------------------------------------------------------

GAD_SegmentListFeel::GAD_SegmentListFeel(GAD_SegmentListItem *owner)
    : UI_HelpFeel(nullptr), myOwner(owner)
{
}

GAD_SegmentListFeel::~GAD_SegmentListFeel()
{
    if (myMenuValue)
        myMenuValue->removeInterest(this);
    // A destroyed tree took the menu button with it; one still here goes
    // before the menu value it shows.
    for (int i = 0; myMenuButton && i < getChildCount(); i++)
        if (getChild(i) == myMenuButton)
        {
            // The button was found among the children, so the pointer is still good. The search
            // has to stop here, because the removal changes the children being counted and the
            // button is then gone.
            removeChild(myMenuButton);
            myMenuButton->destroy();
            break;
        }
}

UI_Feel *GAD_SegmentListFeel::findFeelAt(UI_Event *event)
{
    // The second and third buttons belong to the list wherever they press.
    if (event && (event->state.buttons & (UI_BUTTON_MIDDLE | UI_BUTTON_RIGHT)) &&
        containsWindowPoint(event))
        return this;
    // A left press alone goes down to the cells as usual. A middle press is taken above, so a
    // scroll can start on top of a button or name field.
    return UI_HelpFeel::findFeelAt(event);
}

// Sorts the presses: right opens the menu, middle starts a scroll, left is the base class's. The
// right button is tested first, so it wins when both are down.
void GAD_SegmentListFeel::beginPress(UI_Event *event)
{
    if (event->state.buttons & UI_BUTTON_RIGHT)
    {
        // Mode 1 keeps dragMoved from scrolling while the menu is up; mode 0 allows it.
        myMouseMode = 1;
        popupMenu(event, myOwner->entryAt(event));
        return;
    }
    if (event->state.buttons & UI_BUTTON_MIDDLE)
    {
        myMouseMode = 0;
        myLastY = event->state.y;
        // The flag pairs each pushCursor with one popCursor: a second middle press before the
        // scroll has ended must not push again.
        if (!myScrollCursor)
        {
            pushCursor(UIfindCursor("arrowUpDown"));
            myScrollCursor = true;
        }
        return;
    }
    UI_HelpFeel::beginPress(event);
}

// Called from each way a scroll can end: a drag leaving, lost focus or the end of the press. Later
// calls find the flag cleared and do nothing, so the cursor is popped once.
void GAD_SegmentListFeel::endScroll()
{
    if (myScrollCursor)
    {
        myScrollCursor = false;
        popCursor();
    }
}

void GAD_SegmentListFeel::dragLeft(UI_Event *event)
{
    endScroll();
    UI_HelpFeel::dragLeft(event);
}

void GAD_SegmentListFeel::loseFocus(UI_Event *event)
{
    endScroll();
    UI_HelpFeel::loseFocus(event);
}

void GAD_SegmentListFeel::dragMoved(UI_Event *event)
{
    if (myMouseMode != 0 || !(event->state.buttons & UI_BUTTON_MIDDLE))
        return;
    // Window rows grow downward: a pointer moving up moves the rows up.
    const int dy = myLastY - event->state.y;
    // Moving the reference point makes each event pass on just its own step. From row 100 to 90
    // gives a dy of 10; a further move to 85 gives 5, not 15.
    myLastY = event->state.y;
    myOwner->scrollBy(dy);
}

void GAD_SegmentListFeel::endLocate(UI_Event *event)
{
    endScroll();
    myMouseMode = 0;
    UI_HelpFeel::endLocate(event);
}

void GAD_SegmentListFeel::drawChildren(RE_OGLRender *r, int x, int y)
{
    // Rows scrolled out of the list are not drawn over the panel.
    if (!r)
        return UI_HelpFeel::drawChildren(r, x, y);
    r->pushViewport();
    // The far corner is inclusive, hence the minus one: a list 200 wide at x 10 covers 10 to 209.
    // The surrounding push and pop confine the narrowed scissor to the children.
    r->intersectScissor(x, x + getWidth() - 1, y, y + getHeight() - 1);
    UI_HelpFeel::drawChildren(r, x, y);
    r->popViewport();
}

void GAD_SegmentListFeel::getNaturalSize(RE_OGLRender *, float *w, float *h)
{
    *w = myNaturalWidth;
    *h = myNaturalHeight;
}

// Opens the menu for the given entry, or for the list as a whole with -1. The value and its hidden
// button are made on the first call and used again after that.
void GAD_SegmentListFeel::popupMenu(UI_Event *event, int entry)
{
    if (!myMenuValue)
    {
        myMenuValue.reset(new GAD_SegmentMenuValue);
        myMenuValue->addInterest(
            this, static_cast<UI_EventMethod>(&GAD_SegmentListFeel::menuChosen));
        myMenuButton = new SI_MenuButton("", myMenuValue.get(), 51);
        myMenuButton->setSize(0.01f, 0.01f);
        // The menu opens where the list was clicked, not at the hidden
        // button in its corner.
        myMenuButton->setPlacement(UI_MENU_CURSOR);
        appendChild(myMenuButton);
    }
    // Must be set before the press opens the menu, since isEntryEnabled reads it to decide which
    // items can be chosen.
    myMenuValue->clickedEntry = entry;
    // The button takes the press as its own: it holds the pointer, so the
    // drag and the release reach its menu, which chooses the item under
    // the release and goes down.
    if (event && getRenderer())
        myMenuButton->beginPress(event);
}

// Pairs the choice with the entry noted when the menu was opened, not with whatever lies under the
// pointer at the release.
void GAD_SegmentListFeel::menuChosen(UI_Event *)
{
    if (myMenuValue)
        myOwner->doMenuAction(myMenuValue->getInt(), myMenuValue->clickedEntry);
}

// --- the gadget ---------------------------------------------------------

GAD_SegmentListItem::GAD_SegmentListItem() : mySerial(theNextSerial++)
{
    liveGadgets().push_back(this);
    // The first gadget also installs the command trigger. Later ones just join the live list and
    // do not displace it.
    if (!theCurrent)
    {
        theCurrent = this;
        GADsetSegmentTrigger(triggerFromCommand);
    }
}

GAD_SegmentListItem::~GAD_SegmentListItem()
{
    if (myTime)
        myTime->removeInterest(this);
    auto &live = liveGadgets();
    // From here on findBySerial no longer returns this gadget, which is how code further up the
    // call stack learns that it was deleted.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (theCurrent == this)
    {
        theCurrent = nullptr;
        GADsetSegmentTrigger(nullptr);
    }
    // The panel destroys its feels (the list, its header and cells) before
    // its items: only the rows' values and the looks are left to go.
    myHeader = nullptr;
    myListFeel = nullptr;
    myRows.clear();
    myRowLooks.clear();
}

GAD_SegmentListItem *GAD_SegmentListItem::getCurrent() { return theCurrent; }

// Returns null once the gadget is gone. Callers hold a number instead of a pointer, so nothing
// stale is followed to find that out.
GAD_SegmentListItem *GAD_SegmentListItem::findBySerial(unsigned serial)
{
    for (GAD_SegmentListItem *g : liveGadgets())
        if (g->mySerial == serial)
            return g;
    return nullptr;
}

// The look belongs to myRowLooks and lasts until the next clearRows; the caller just borrows it
// for widgets that clearRows destroys first.
UI_Look *GAD_SegmentListItem::plainLook(float r, float g, float b)
{
    auto *look = new UI_Rectangle(UT_Color(UT_Color::RGB, r, g, b));
    look->setBorderStyle(1);
    myRowLooks.emplace_back(look);
    return look;
}

CHOP_SegmentList *GAD_SegmentListItem::liveList() const
{
    // The list belongs to the item's operator: once a script deleted it, a
    // row's change, a menu choice or a time step still queued for the
    // gadget finds no list.
    if (getBoundNode() && !liveNode())
        return nullptr;
    // A gadget with no bound operator also gets here and uses the list from its description as it
    // stands.
    return myOwnList;
}

// Copies what it needs out of the description into members, since the rows are rebuilt many times
// after this call. Look 0 selects the edit look and any other number the compact one.
UI_Feel *GAD_SegmentListItem::build(GAD_Panel &, const GAD_Description &d,
                                    OP_Node *node, UI_Feel *parent)
{
    const GAD_SegmentInfo &s = d.segment;
    myOwnList = s.list;
    myWidth = d.width;
    myHeight = d.height;
    myPresetsPerRow = s.presetsPerRow;
    mySegmentsPerRow = s.segmentsPerRow;
    myLeds = s.updateLeds;
    myLedLow = s.buttonLow;
    myLedHigh = s.buttonHigh;
    myLiveBetween = s.liveBetween;
    myEdit = s.look == 0;
    myJump = s.jump;
    myLoop = s.loop;

    auto *grey = new UI_Rectangle(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f));
    grey->setBorderStyle(1);
    // Kept by adoptLook and not in myRowLooks, so it survives clearRows and the rows of every
    // rebuild can share it.
    myDefaultLook = adoptLook(std::unique_ptr<UI_Look>(grey));

    myListFeel = new GAD_SegmentListFeel(this);
    const int ppu = GADpixelsPerUnit();
    myListFeel->setNaturalSize(GADpixelsToUnits(myWidth, ppu),
                               GADpixelsToUnits(myHeight, ppu));
    myListFeel->setSize(GADpixelsToUnits(myWidth, ppu),
                        GADpixelsToUnits(myHeight, ppu));
    myListFeel->setStretch(1, 1);
    myHeader = new UI_Feel(nullptr);
    myHeader->setStretch(1, 0);
    myListFeel->appendChild(myHeader);
    parent->appendChild(myListFeel);
    GAD_Item::build(&d, myListFeel, node, nullptr, -1, nullptr);
    // The rows are placed by the gadget, not by the description's layout.
    myListFeel->setLayoutType(UI_LAYOUT_FREE);

    myTime = GADplaybackTimeValue();
    if (myTime)
        myTime->addInterest(
            this, static_cast<UI_EventMethod>(&GAD_SegmentListItem::timeChanged));
    // There is one state for all gadgets, so a gadget built later with a live list replaces the
    // list set here.
    if (liveList())
        CHOP_SegmentState::getInstance().setList(liveList());
    rebuildRows();
    return myListFeel;
}

// The order matters: the widgets point at the rows' values and at the row looks, so they are
// destroyed first, then the rows, and the looks last.
void GAD_SegmentListItem::clearRows()
{
    if (myHeader)
        while (myHeader->getChildCount() > 0)
        {
            // Taking the last child each time needs no index that a removal could shift.
            UI_Feel *c = myHeader->getChild(myHeader->getChildCount() - 1);
            c->setOpen(0);
            myHeader->removeChild(c);
            c->destroy();
        }
    myRows.clear();
    myColumns.clear();
    myWidgets.clear();
    myWidgetEntries.clear();
    myCompactButtons.clear();
    myRowLooks.clear();
}

// Throws the rows away and makes them anew from the list in the present look. Every row or widget
// pointer held by a caller is dead afterwards. Nothing is built once the header is gone.
void GAD_SegmentListItem::rebuildRows()
{
    clearRows();
    if (!myHeader)
        return;
    if (myEdit)
        buildEditRows();
    else
        buildCompactRows();
    updateLeds();
    if (myListFeel)
    {
        const int ppu = GADpixelsPerUnit();
        myListFeel->setSize(GADpixelsToUnits(myWidth, ppu),
                            GADpixelsToUnits(myHeight, ppu));
        // Layout needs a renderer. Without one contentHeight falls back to an estimate for the
        // edit look.
        if (RE_OGLRender *r = UI_Object::getRenderer())
        {
            myHeader->setLayoutValid(0);
            myListFeel->setLayoutValid(0);
            myListFeel->layout(r);
        }
        // In a panel already laid out and scaled to its window or host,
        // the new rows are at their natural size: placed there, they
        // become the list's natural content, and the list is scaled as
        // the panel scales it.
        const bool scaled = myListFeel->hasSavedGeometry();
        if (scaled)
            for (int i = 0; i < myListFeel->getChildCount(); i++)
                myListFeel->getChild(i)->clearSavedGeometry();
        // Clamps the old scroll position to the new content, which may be shorter after a removal.
        // In a scaled panel the saved places were cleared just above, so listScale gives 1 and the
        // header is placed in unscaled units; that place is what saveGeometry records before the
        // scaling.
        scrollBy(0);
        if (scaled)
        {
            for (int i = 0; i < myListFeel->getChildCount(); i++)
                myListFeel->getChild(i)->saveGeometry();
            myListFeel->scaleGeometry(1, 1, 0, 0);
        }
        myListFeel->requestRedraw(UI_REDRAW_QUEUE);
    }
}

// Lays the rows out as five vertical columns side by side. Nothing ties the cells of a row
// together but their order, so each row must add one cell of the same height to every column.
void GAD_SegmentListItem::buildEditRows()
{
    myHeader->setLayoutType(UI_LAYOUT_HORIZONTAL);
    myHeader->setSize(0, 0); // the columns' need
    struct Column
    {
        const char *title, *help;
        int fixed;
    };
    static const Column columns[5] = {{"", "Current", 1},
                                      {"Name", "Name", 0},
                                      {"In", "In Time", 0},
                                      {"Out", "Out Time", 0},
                                      {"", "Sequence", 1}};
    UI_Feel *cols[5];
    for (int c = 0; c < 5; c++)
    {
        auto *col = new UI_HelpFeel(nullptr, columns[c].fixed ? theToggleWidth : -1,
                                    -1, UI_LAYOUT_VERTICAL, 0.0f, 0.01f);
        col->setStretch(columns[c].fixed ? 0 : 1, 0);
        myHeader->appendChild(col);
        myColumns.push_back(col);
        cols[c] = col;
        SI_Button *title;
        // The narrow columns have no title text, just a plain block of the fixed width; their
        // meaning is given by the help text.
        if (columns[c].fixed)
        {
            UI_Look *look = plainLook(0.8f, 0.8f, 0.8f);
            title = new SI_Button(look, look, UI_BUTTON_PUSH,
                                  SI_LOOK_BUTTON_LABEL, theToggleWidth,
                                  theCellHeight);
        }
        else
            title = new SI_Button(columns[c].title, 1.0f, theCellHeight,
                                  UI_BUTTON_PUSH, SI_LOOK_BUTTON_LABEL);
        title->setStretch(1, 0);
        title->setHelp(columns[c].help);
        col->appendChild(title);
    }
    const int n = liveList() ? liveList()->entries() : 0;
    for (int i = 0; i < n; i++)
        addEditRow(i, cols);
    // The last row has index -1 and stands for no entry: a name typed there adds one.
    addEditRow(-1, cols);
}

// Makes one row and its five cells. Without an entry the row shows the global start and end, the
// default look, an empty name and sequence turned on.
void GAD_SegmentListItem::addEditRow(int index, UI_Feel *cols[5])
{
    CHOP_Segment *entry = liveList() ? liveList()->getEntry(index) : nullptr;
    std::unique_ptr<GAD_SegmentRow> row(new GAD_SegmentRow(this, index));
    const float in = entry ? entry->inTime : globalStart();
    const float out = entry ? entry->getOutTime() : globalEnd();
    UI_Look *colour = myDefaultLook;
    if (entry)
    {
        float rgb[3];
        entry->color.getRGB(&rgb[0], &rgb[1], &rgb[2]);
        colour = plainLook(rgb[0], rgb[1], rgb[2]);
    }
    row->name.setValue(entry ? entry->name.c_str() : "");
    row->sequence.setValue(entry ? entry->sequence : 1);

    // Adds a cell to its column and notes it with its entry. The two vectors run in parallel, and
    // entryAt relies on equal positions in both.
    auto cell = [&](UI_Feel *f, int column) {
        f->setStretch(1, 0);
        cols[column]->appendChild(f);
        myWidgets.push_back(f);
        myWidgetEntries.push_back(index);
    };
    auto *pick = new SI_Button(myDefaultLook, colour, UI_BUTTON_TOGGLE,
                               SI_LOOK_BUTTON_LABEL, theToggleWidth,
                               theCellHeight);
    pick->setValue(&row->select);
    cell(pick, 0);

    auto *name = new UI_InputField(index < 0 ? myDefaultLook : colour, 1.0f,
                                   theCellHeight);
    name->setFieldType(UI_INPUT_TEXT);
    name->setValue(&row->name);
    cell(name, 1);

    auto *inButton = new SI_Button(timeText(in).c_str(), 1.0f, theCellHeight,
                                   UI_BUTTON_PUSH, SI_LOOK_BUTTON_LABEL);
    inButton->setValue(&row->inTrigger);
    cell(inButton, 2);
    auto *outButton = new SI_Button(timeText(out).c_str(), 1.0f,
                                    theCellHeight, UI_BUTTON_PUSH,
                                    SI_LOOK_BUTTON_LABEL);
    outButton->setValue(&row->outTrigger);
    cell(outButton, 3);
    // The row for adding has no entry whose times could be set, so its time buttons are disabled.
    if (index < 0)
    {
        inButton->enable(0);
        outButton->enable(0);
    }
    auto *seq = new SI_Button(myDefaultLook, colour, UI_BUTTON_TOGGLE,
                              SI_LOOK_BUTTON_LABEL, theToggleWidth,
                              theCellHeight);
    seq->setValue(&row->sequence);
    cell(seq, 4);
    // The widgets hold addresses of values inside the row. Moving the unique_ptr moves just the
    // pointer, so the row stays where it is and those addresses remain good.
    myRows.push_back(std::move(row));
}

// Places the buttons by hand in a header as large as the list. Line and column count from the top
// left, and the line number runs on from the presets into the segments.
void GAD_SegmentListItem::buildCompactRows()
{
    myHeader->setLayoutType(UI_LAYOUT_FREE);
    const int ppu = GADpixelsPerUnit();
    const float w = GADpixelsToUnits(myWidth, ppu);
    const float h = GADpixelsToUnits(myHeight, ppu);
    myHeader->setSize(w, h);
    const int n = liveList() ? liveList()->entries() : 0;
    int line = 0;
    // Presets first, then the segments from a new line.
    for (int pass = 0; pass < 2; pass++)
    {
        const int perRow = pass == 0 ? myPresetsPerRow : mySegmentsPerRow;
        // Four to a row in a list 2 units wide gives cells of 0.5. A count of zero or less means
        // one button of full width on each line.
        const float cellW = perRow > 0 ? w / float(perRow) : w;
        int column = 0, any = 0;
        for (int i = 0; i < n; i++)
        {
            CHOP_Segment *e = liveList()->getEntry(i);
            if ((e->preset != 0) != (pass == 0))
                continue;
            if (perRow > 0 && column >= perRow)
            {
                column = 0;
                line++;
            }
            std::unique_ptr<GAD_SegmentRow> row(new GAD_SegmentRow(this, i));
            row->name.setValue(e->name.c_str());
            row->sequence.setValue(e->sequence);
            float rgb[3] = {0.5f, 0.5f, 0.5f};
            // Presets keep the grey set above; segments take the entry's own colour.
            if (pass == 1)
                e->color.getRGB(&rgb[0], &rgb[1], &rgb[2]);
            auto *b = new SI_Button(e->name.empty() ? "?" : e->name.c_str(),
                                    cellW, theCellHeight, UI_BUTTON_TOGGLE,
                                    SI_LOOK_BUTTON_LABEL);
            // The name stays on the button, on the entry's colour.
            const UT_Color colour(UT_Color::RGB, rgb[0], rgb[1], rgb[2]);
            UI_Look *label = b->getLabelLook();
            // A shared look may be in use by other buttons, so colouring it would colour them too.
            // In that case the button gets a look of its own.
            if (label && !SIisSharedLook(label))
                label->setBackground(colour);
            else
                b->setLook(plainLook(rgb[0], rgb[1], rgb[2]));
            b->setPosition(float(column) * cellW,
                           h - float(line + 1) * theCellHeight);
            b->setValue(&row->select);
            myHeader->appendChild(b);
            myWidgets.push_back(b);
            myWidgetEntries.push_back(i);
            myCompactButtons.push_back(b);
            myRows.push_back(std::move(row));
            column++;
            any = 1;
            // The line has already been advanced here, so any is cleared to keep the end of the
            // pass from advancing it a second time.
            if (perRow <= 0)
            {
                column = 0;
                line++;
                any = 0;
            }
        }
        if (any)
            line++;
    }
}

float GAD_SegmentListItem::listScale() const
{
    // Rows placed while the panel was unscaled have been scaled since
    // only when the header keeps that unscaled place.
    if (!myListFeel || !myHeader || !myHeader->hasSavedGeometry())
        return 1.0f;
    const float natural = GADpixelsToUnits(myHeight, GADpixelsPerUnit());
    const float now = myListFeel->getUnitHeight();
    // A list 2 units high by nature and now 3 gives 1.5. The tests avoid a division by zero and a
    // scale of zero, by which the callers divide.
    return natural > 0 && now > 0 ? now / natural : 1.0f;
}

int GAD_SegmentListItem::contentHeight() const
{
    const int ppu = GADpixelsPerUnit();
    // Heights in the unscaled panel, as the list's own height is.
    const float scale = listScale();
    if (myEdit)
    {
        // The laid-out columns, else the cells they will hold.
        if (myHeader && myHeader->getUnitHeight() > 0 && UI_Object::getRenderer())
            return int(std::lround(myHeader->getUnitHeight() / scale * float(ppu)));
        // The extra row is the titles. With 4 rows and 100 pixels to a unit this gives 5 * 0.26 *
        // 100 = 130.
        return int(std::lround(float(myRows.size() + 1) *
                               (theCellHeight + 0.01f) * float(ppu)));
    }
    // A button's position is its lower edge, so the largest distance from the header's top is the
    // full height in use. With h at 2 and the lowest button at 1.5 that is half a unit. No buttons
    // give 0.
    float lowest = 0;
    const float h = GADpixelsToUnits(myHeight, ppu);
    for (UI_Feel *b : myCompactButtons)
        lowest = std::max(lowest, h - b->getUnitY() / scale);
    return int(std::lround(lowest * float(ppu)));
}

// Moves the content by dy window pixels, a positive dy moving it up, and keeps it within the list.
// Rebuilds call it with 0 to clamp and place the header again.
void GAD_SegmentListItem::scrollBy(int dy)
{
    if (!myHeader)
        return;
    const int list = GADwholePixels(myHeight);
    const int content = contentHeight();
    // The edit look's position runs from (list - content) to 0 as its rows
    // move up; the compact look's from 0 to (content - list).
    // The pointer's pixels, in the unscaled list's pixels.
    float pos = myScroll + float(myEdit ? -dy : dy) / listScale();
    // Content that fits is held at the top. Otherwise, in the edit look with a list of 200 and
    // content of 300, a dy of 30 takes the position from 0 to -30 and the header from -100 to -70
    // pixels, which is 30 up.
    if (content <= list)
        pos = 0;
    else if (myEdit)
        pos = std::min(0.0f, std::max(float(list - content), pos));
    else
        pos = std::max(0.0f, std::min(float(content - list), pos));
    myScroll = pos;
    const int ppu = GADpixelsPerUnit();
    // The edit look's top row starts at the top of the list; the compact
    // look's buttons are placed from the top of a list-sized header.
    const float y = (myEdit ? float(list - content) - pos : pos) / float(ppu);
    // In a scaled panel the place is the unscaled one, scaled as the
    // panel scales the list.
    if (myHeader->hasSavedGeometry())
    {
        myHeader->setSavedY(y);
        myHeader->scaleGeometry(1, 1, 0, 0);
    }
    else
        myHeader->setPosition(myHeader->getUnitX(), y);
    if (myListFeel)
        myListFeel->requestRedraw(UI_REDRAW_QUEUE);
}

// Gives -1 in three cases: no widget under the pointer, a column title, which is not among the
// widgets, or the row for adding, whose recorded entry is -1.
int GAD_SegmentListItem::entryAt(UI_Event *event) const
{
    if (!event)
        return -1;
    for (size_t i = 0; i < myWidgets.size(); i++)
        if (myWidgets[i]->containsWindowPoint(event))
            return myWidgetEntries[i];
    return -1;
}

// The value itself is left as it is; announcing a change is enough to reach whoever has an
// interest in it.
void GAD_SegmentListItem::markTimeLines()
{
    UI_Value &v = GADtimeLineValue();
    v.changed(nullptr);
}

// Handles a change of any of a row's five values. Several branches lead to rebuildRows, which
// destroys the row, so nothing may read it after such a call.
void GAD_SegmentListItem::rowChanged(GAD_SegmentRow *row, UI_Event *event)
{
    if (!row || !event || !liveList())
        return;
    UI_Value *value = event->value;
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_Segment *entry = liveList()->getEntry(row->index);
    if (value == &row->sequence)
    {
        if (entry)
            entry->sequence = row->sequence.getInt();
        GAD_TransportItem::leaveRecord();
    }
    else if (value == &row->select)
    {
        // Record mode is a case of its own: while the play state is 2, switching on a row that is
        // not the current one starts its entry at the present and makes it the playing segment.
        if (entry && state.getMode() == CHOP_SegmentState::MODE_RECORD &&
            playState() == 2 && liveList()->getCurrent() != row->index &&
            row->select.getInt() == 1)
        {
            entry->setInTime(GADplaybackTime());
            state.setPlayingSegment(entry);
            setAndNotify(row->select, 0, this);
        }
        else if (entry)
        {
            int jump, loop;
            // A command leaves its flags in the row, while a click brings them as modifier bits: 2
            // for jump, 4 for loop, so 6 asks for both. The gadget's own settings switch either on
            // regardless.
            if (row->pending)
            {
                jump = myJump || row->pendingJump;
                loop = myLoop || row->pendingLoop;
            }
            else
            {
                jump = myJump || (event->state.modifiers & 2);
                loop = myLoop || (event->state.modifiers & 4);
            }
            // Cleared before the activation, so that the next click is judged by its own modifiers
            // and because the row may not exist afterwards.
            row->pending = row->pendingJump = row->pendingLoop = 0;
            // The activation may rebuild the rows: row is not used after.
            const unsigned serial = mySerial;
            activateEntry(row->index, jump, loop);
            if (!findBySerial(serial))
                return;
        }
    }
    else if (value == &row->name)
    {
        const char *text = row->name.getString();
        if (entry)
        {
            // Stored as typed; makeUniqueName is applied to new entries, not to a renamed one.
            // Switching the select value on then takes the same path as a click on the row.
            entry->name = text ? text : "";
            setAndNotify(row->select, 1, this);
        }
        else if (row->index < 0)
        {
            // Any committed text names the new entry, an empty one too
            // (the compact look shows such an entry as "?").
            const std::string name = text ? text : "";
            // The name was copied because addEntry rebuilds the rows and with them destroys the
            // value that text points into.
            addEntry(name.c_str(), -1, 1, 0);
            GAD_TransportItem::setPlaySegment();
        }
    }
    else if (entry && (value == &row->inTrigger || value == &row->outTrigger))
    {
        // One edge moves to the present and the other is passed on unchanged: for an entry from 2
        // to 6, In pressed at 3 asks for 3 to 6, and Out pressed at 5 asks for 2 to 5.
        const float now = GADplaybackTime();
        const float in = value == &row->inTrigger ? now : entry->inTime;
        const float out = value == &row->inTrigger ? entry->getOutTime() : now;
        entry->setRange(in, out);
        liveList()->setCurrent(row->index);
        // Renews the times shown on the buttons, which are fixed texts made when the row is built.
        rebuildRows();
    }
    markTimeLines();
}

// Goes through the row's select value, so a command takes the same path as a click. An index that
// no row has does nothing.
void GAD_SegmentListItem::triggerEntry(int entryIndex, int jump, int loop)
{
    GAD_SegmentListItem *g = theCurrent;
    if (!g)
        return;
    for (auto &row : g->myRows)
        if (row->index == entryIndex)
        {
            // The flags must be in place before the announcement, since rowChanged reads them. The
            // return after it is needed too: the rows being looped over may have been rebuilt.
            row->pending = 1;
            row->pendingJump = jump;
            row->pendingLoop = loop;
            setAndNotify(row->select, 1, g);
            return;
        }
}

// Makes the entry current, switches to segment playback when needed and sets the entry's times.
// After the pass of the event queue it works with its arguments, locals and free functions alone,
// because the gadget may be gone.
void GAD_SegmentListItem::activateEntry(int index, int jump, int loop)
{
    if (!liveList() || !liveList()->getEntry(index))
        return;
    CHOP_SegmentList *list = liveList();
    // Comes before updateLeds, which reads the current index back from the list.
    list->setCurrent(index);
    updateLeds();
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    if (state.getMode() != CHOP_SegmentState::MODE_PLAY)
    {
        GAD_TransportItem::setPlaySegment();
        if (!myLiveBetween)
        {
            // The pass may close the panel or rebuild it, deleting this
            // gadget: go on only with a gadget that still shows the list
            // (this one, or the one a rebuild made), never with this.
            const unsigned serial = mySerial;
            if (UI_Queue *q = UI_Object::getQueue())
                q->processEvents(0);
            GAD_SegmentListItem *self = findBySerial(serial);
            if (!self)
                for (GAD_SegmentListItem *g : liveGadgets())
                    if (g->liveList() == list)
                        self = g;
            // The list pointer is just compared until a live gadget is known to show it, so a list
            // deleted during the pass is not followed.
            if (!self || self->liveList() != list)
                return;
        }
    }
    // Looked up again by index, as the events just handled may have removed or changed entries.
    CHOP_Segment *entry = list->getEntry(index);
    if (!entry)
        return;
    // A preset starts at the present whatever jump says, and does not loop.
    if (entry->preset)
    {
        entry->setInTime(GADplaybackTime());
        loop = 0;
    }
    else if (!jump)
        entry->setInTime(GADplaybackTime());
    else
    {
        // Jump brings playback to the entry, where otherwise the entry is brought to playback.
        // With a home time of 10 and playback at 25, jump starts both at 10; without it the entry
        // starts at 25.
        entry->setInTime(entry->homeTime);
        GADsetPlaybackTime(entry->homeTime, nullptr);
    }
    if (loop)
    {
        // Uses the in time set just above, so the range follows the entry to its new place. A time
        // equal to either end counts as inside.
        GADsetPlayRange(1, entry->inTime, entry->getOutTime());
        const float t = GADplaybackTime();
        if (t < entry->inTime || t > entry->getOutTime())
            GADsetPlaybackTime(entry->inTime, nullptr);
    }
    else
        GADsetPlayRange(0, 0, 0);
}

// Appends an entry, makes it current and rebuilds the rows. The times, the unique name and the
// index of the last entry are all taken before the new entry joins the list, so it has no effect
// on them.
void GAD_SegmentListItem::addEntry(const char *name, int timeIndex,
                                   int sequence, int preset)
{
    if (!liveList())
        return;
    const float in = liveList()->getInTime(timeIndex);
    const float out = liveList()->getOutTime(timeIndex);
    const std::string unique = liveList()->makeUniqueName(name ? name : "seg");
    const int before = liveList()->entries() - 1;
    CHOP_Segment *e = liveList()->addEntry();
    e->name = unique;
    e->sequence = sequence;
    e->preset = preset;
    float start = in;
    // A sequenced entry follows on from the one before it, if time is left. With 0 to 20 given and
    // the last entry ending at 8 it gets 8 to 20; if the last one ends at 25 it keeps 0 to 20. In
    // an empty list the index before is -1 and the start is likewise kept.
    if (sequence)
        if (CHOP_Segment *prev = liveList()->getEntry(before))
            if (prev->getOutTime() < out)
                start = prev->getOutTime();
    e->setRangeAsGiven(start, out);
    liveList()->setCurrent(liveList()->entries() - 1);
    rebuildRows();
}

CHOP_Segment *GAD_SegmentListItem::addPreset()
{
    GAD_SegmentListItem *g = theCurrent;
    if (!g || !g->liveList())
        return nullptr;
    // Without sequence the preset gets the list's full times. The entry returned is the last one,
    // where addEntry has just put it.
    g->addEntry("seg", -1, 0, 1);
    return g->liveList()->getEntry(g->liveList()->entries() - 1);
}

void GAD_SegmentListItem::refreshCurrent()
{
    if (GAD_SegmentListItem *g = theCurrent)
        g->rebuildRows();
}

void GAD_SegmentListItem::doMenuAction(int choice, int entryIndex)
{
    if (!liveList())
        return;
    const bool entryItem = choice >= GAD_SegmentMenuValue::REMOVE &&
                           choice <= GAD_SegmentMenuValue::TO_SEGMENT;
    // The entry noted at the click may no longer exist when the choice arrives, so it is checked
    // again before the switch uses it.
    if (entryItem && !liveList()->getEntry(entryIndex))
        return;
    switch (choice)
    {
    case GAD_SegmentMenuValue::REMOVE:
        // Done before the removal, so that the current index goes on naming the same entry: with 4
        // current, removing 2 makes it 3. Removing the current entry leaves none, and a lower
        // index needs no change.
        if (liveList()->getCurrent() == entryIndex)
            liveList()->setCurrent(-1);
        else if (liveList()->getCurrent() > entryIndex)
            liveList()->setCurrent(liveList()->getCurrent() - 1);
        liveList()->removeEntry(entryIndex);
        break;
    case GAD_SegmentMenuValue::DUPLICATE:
        liveList()->duplicateEntry(entryIndex);
        break;
    case GAD_SegmentMenuValue::MOVE_UP:
        liveList()->moveUp(entryIndex);
        break;
    case GAD_SegmentMenuValue::TO_PRESET:
        liveList()->getEntry(entryIndex)->preset = 1;
        break;
    case GAD_SegmentMenuValue::TO_SEGMENT:
        liveList()->getEntry(entryIndex)->preset = 0;
        break;
    case GAD_SegmentMenuValue::LOAD:
    case GAD_SegmentMenuValue::MERGE:
    {
        // The gadget is looked up again after the dialog and load, and the rebuild below is
        // skipped if it is gone.
        const unsigned serial = mySerial;
        loadList(choice == GAD_SegmentMenuValue::MERGE);
        if (!findBySerial(serial))
            return;
        break;
    }
    case GAD_SegmentMenuValue::TOGGLE_LOOK:
        myEdit = !myEdit;
        // Position 0 is the top of the content in both looks, though they count from it in
        // opposite directions.
        myScroll = 0;
        break;
    default:
        // "Save List..." stays disabled: nothing writes the list file.
        return;
    }
    rebuildRows();
    if (choice == GAD_SegmentMenuValue::TOGGLE_LOOK)
        scrollBy(0);
    markTimeLines();
}

void GAD_SegmentListItem::showMessage(const char *text, const char *title)
{
    // The dialog is made once and used again, so the OK button is added just here; text and title
    // are set on each call.
    if (!myMessage)
    {
        myMessage.reset(new SI_Confirm(nullptr, text, SI_SEVERITY_ERROR));
        myMessage->addButton("OK", 1);
    }
    myMessage->setMessage(text);
    myMessage->setTitle(title);
    if (UI_Object::getRenderer())
        myMessage->setOpen(1);
}

// Fills the list from a file the user picks, adding to it when merge is set. The rows are not
// touched here: doMenuAction rebuilds them afterwards, whether or not the load worked.
void GAD_SegmentListItem::loadList(int merge)
{
    if (!liveList())
        return;
    const std::string chosen = UTshowFileDialog(
        "Load List", myFileName.c_str(), "*.presets", 1, nullptr, 0);
    // No file was chosen, so the list and the remembered name stay as they were.
    if (chosen.empty())
        return;
    myFileName = chosen;
    std::string error;
    std::unique_ptr<std::istream> in =
        vfsOpenRead(chosen.c_str(), VFS_Purpose::USER_FILE,
                    VFS_Access::trusted(), &error);
    // Leaves before the state is cleared: a file that cannot be opened costs neither the list nor
    // the playing segment.
    if (!in || in->fail())
    {
        showMessage("Error opening input", chosen.c_str());
        return;
    }
    // The state must not keep entries that a load throws away.
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    // A merge keeps the entries already there, so the state may go on pointing at them.
    if (!merge)
    {
        state.setSegment(nullptr);
        state.setPlayingSegment(nullptr);
    }
    if (liveList()->load(*in, 0, merge) < 0)
        showMessage(merge ? "Error Merging" : "Error Loading", chosen.c_str());
}

// Brings the select buttons, the shared state, the time lines and, if asked for, the controller's
// lights into line with the list's current entry.
void GAD_SegmentListItem::updateLeds()
{
    if (!liveList())
        return;
    const int current = liveList()->getCurrent();
    for (auto &row : myRows)
    {
        // The test for 0 or more matters when nothing is current: the row for adding also has
        // index -1 and would otherwise light up.
        const int on = row->index >= 0 && row->index == current;
        if (row->select.getInt() != on)
        {
            // Quietly: the rows follow the list, they do not pick anew.
            row->select.setValue(on);
            row->select.sendRedraw();
        }
    }
    CHOP_SegmentState::getInstance().setSegment(liveList()->getEntry(current));
    markTimeLines();
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    if (!myLeds || !beat || beat->getMapMode() == 0)
        return;
    for (int k = myLedLow; k <= myLedHigh; k++)
    {
        // The lights count from myLedLow: with 16 to 19 and entry 2 current, 18 is lit and the
        // others are put out. With no current entry, or one past the range, all go dark.
        beat->setButtonValue(k, current == k - myLedLow ? 1.0f : 0.0f);
        UT_MidiBeatChange change{UT_MIDIBEAT_NONE, k, UT_MIDIBEAT_NONE,
                                 0, 0, 0, 0, 0, 0, 0};
        beat->notifyListeners(&change, this);
    }
}

// Runs at each change of playback time: retires a segment that has played out, then goes live when
// the time lies between segments.
void GAD_SegmentListItem::timeChanged(UI_Event *)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    const float t = GADplaybackTime();
    // The tenth of a second lets playback run slightly past the end: a segment ending at 5 is
    // retired from about 5.1 on, and not before the state reports it as applied.
    if (CHOP_Segment *playing = state.getPlayingSegment())
        if (t >= playing->getOutTime() + 0.1f && state.getApplied())
        {
            playing->resetInTime();
            state.setPlayingSegment(nullptr);
        }
    // The same setting makes activateEntry skip its pass of the event queue. Outside play mode, or
    // in any play state but 2, a gap between segments changes nothing.
    if (myLiveBetween && playState() == 2 &&
        state.getMode() == CHOP_SegmentState::MODE_PLAY &&
        !state.isTimeInSegment(t))
        GAD_TransportItem::goLive();
}
