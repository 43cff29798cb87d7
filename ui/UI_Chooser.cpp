/*
 * Shows a scrolling window of rows from a chooser list, and turns presses, drags and releases over
 * it into hover and choose calls on that list. Row positions run two ways: scrollTo moves the top
 * row and publishes it as a 0..1 fraction in the bound value, while valueChanged turns a fraction
 * set elsewhere back into a row. Both depend on the row count last fetched by readRowCount, which
 * marks a change in the feel flags until updateScrollValue has reconciled value and top row.
 * Column widths and row height come from defaultSize and are needed before pointer positions or
 * drawing make sense.
 */
#include "ui/UI_Chooser.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

UI_Chooser::UI_Chooser(UI_Look *look, int rows, UI_ChooserList *list)
    : UI_Feel(look, 0, 0), myList(list), myInset(0), myTopRow(0),
      myRowCount(0), myHoverRow(-1), myHoverColumn(-1), myVisibleRows(rows),
      myRequestedRows(rows), myRowHeight(0), myAutoScroll(0),
      myHeaderHeight(0), myLockColumn(true)
{
    setRowCountChanged(0);
}

UI_Chooser::UI_Chooser(int rows, UI_ChooserList *list)
    : UI_Chooser(nullptr, rows, list)
{
}

// The list must still be alive here if drag data is held, because that data is handed back to it.
// Removing the timer keeps the manager from calling a chooser that is gone.
UI_Chooser::~UI_Chooser()
{
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    releaseDragData();
}

// The distance counts in whole steps of 16 pixels, and its sign is ignored. For example, 31 pixels
// give d = 1 and 200 ms, 80 give d = 5 and 40 ms, and 400 give d = 25, where 8 ms is raised to the
// floor of 10.
int UI_Chooser::autoScrollInterval(int pixels)
{
    const int d = pixels / 16;
    if (std::abs(d) > 1)
        return std::max(10, 200 / std::abs(d));
    return 200;
}

// The largest top row that still fills the window: 20 rows with 8 visible give 12. A list shorter
// than the window gives 0, so callers must not divide by the result unchecked.
int UI_Chooser::maxTop() const
{
    return std::max(0, myRowCount - myVisibleRows);
}

// A missing list or a negative count reads as no rows. The change mark is set here but not
// cleared, so a change noticed by one caller stays pending until updateScrollValue runs.
void UI_Chooser::readRowCount()
{
    const int n = myList ? std::max(myList->getRowCount(), 0) : 0;
    if (n != myRowCount)
        setRowCountChanged(1);
    myRowCount = n;
}

void UI_Chooser::setRows(int rows)
{
    // The requested count is kept apart because a stretching chooser replaces the visible count
    // with whatever fits, and falls back to the request when it has no height to work from.
    myVisibleRows = myRequestedRows = rows;
    if (getManager())
        defaultSize(getRenderer());
}

void UI_Chooser::setList(UI_ChooserList *list)
{
    // Must come before the list is replaced: the held data belongs to the old list and would
    // otherwise be returned to the new one.
    releaseDragData();
    myList = list;
    if (getManager())
        defaultSize(getRenderer());
}

// Measures in UI units but stores row height, header height and column widths in whole pixels,
// which hit testing and drawing then share. The size only grows here: the present width and height
// act as a minimum.
void UI_Chooser::defaultSize(RE_OGLRender *r)
{
    const float ppu = float(UIpixelsPerUnit(r));
    float w = getUnitWidth(), h = getUnitHeight();
    if (!myList)
    {
        setSize(std::max(w, 1.0f), std::max(h, 1.0f));
        return;
    }
    UI_Look *look = getLook();
    myInset = look ? 2.0f * float(look->getBorderSize()) / ppu : 0.0f;
    myRowHeight = 0;
    myHeaderHeight = 0;
    if (UI_Look *header = myList->getHeaderLook(0))
    {
        float hw = 0, hh = 0;
        header->getPreferredSize(r, &hw, &hh);
        myHeaderHeight = UIroundPixels(hh * ppu);
    }
    const int columns = std::max(myList->getColumnCount(w - myInset), 0);
    myColumnWidths.assign(size_t(columns), 0);
    const float available =
        h > 0 ? h - myInset - float(myHeaderHeight) / ppu : 0.0f;
    float total = 0;
    for (int c = columns - 1; c >= 0; c--)
    {
        const float cw = myList->getColumnWidth(c, w - myInset);
        total += cw;
        myColumnWidths[size_t(c)] = UIroundPixels(cw * ppu);
        // All columns share one row height, that of the tallest.
        myRowHeight = std::max(
            myRowHeight, UIroundPixels(myList->getRowHeight(c, available) * ppu));
    }
    // Only whole rows count: 130 available pixels at 20 per row give 6, and the remaining 10 are
    // covered in draw.
    if (getStretchY() && myRowHeight > 0)
        myVisibleRows = available > 0
                            ? UIroundPixels(available * ppu) / myRowHeight
                            : myRequestedRows;
    const float nw = myInset + total;
    const float nh =
        float(myVisibleRows * myRowHeight + myHeaderHeight) / ppu + myInset;
    setSize(std::max(w, nw), std::max(h, nh));
}

void UI_Chooser::layout(RE_OGLRender *r)
{
    if (!myList)
        return;
    defaultSize(r);
    // Forces the mark even if the count is the same, so that updateScrollValue also publishes the
    // top row to the bound value after a new layout.
    setRowCountChanged(1);
    readRowCount();
    updateScrollValue();
}

namespace {

// The scroll position of a value within 0..1, 0 for one that is no
// number: a row is never made from a value an int cannot hold.
float scrollFraction(const UI_Value *v)
{
    const float f = v->getFloat();
    return f > 1 ? 1.0f : f >= 0 ? f : 0.0f;
}

} // namespace

// Sets the value's step to one row and its page to one window, both as fractions of the scroll
// range: 20 rows with 8 visible give 1/12 and 8/12. When everything fits, the steps are 0 and the
// page fraction is 1.
void UI_Chooser::updateScrollValue()
{
    UI_Value *v = getValue();
    const int top = maxTop();
    if (v)
    {
        if (top > 0)
            v->setSteps(1.0f / float(top), float(myVisibleRows) / float(top));
        else
            v->setSteps(0, 0);
        if (UI_ScrollValue *s = dynamic_cast<UI_ScrollValue *>(v))
            s->setPageFraction(top > 0 ? float(myVisibleRows) / float(top)
                                       : 1.0f,
                               this);
        if (rowCountChanged())
        {
            // After a count change, a top row that still fits is kept and the value follows it.
            // Otherwise the row is taken from the value: top row 9 with value 0.75 becomes row 1
            // when the range shrinks to 2, as 1.5 is cut.
            if (myTopRow <= top)
            {
                v->setValue(top ? float(myTopRow) / float(top) : 0.0f);
                v->changed(this, 2);
            }
            else
                myTopRow = std::max(0, int(scrollFraction(v) * float(top)));
        }
    }
    // Still reached with a top row too large when no value is bound or no change was marked;
    // scrollTo clamps it.
    if (myTopRow > top)
        scrollTo(myTopRow);
    setRowCountChanged(0);
}

// Returns 1 only if the top row moved after clamping. Callers rely on this: a move has already
// asked for the redraw, while 0 leaves that to them.
int UI_Chooser::scrollTo(int row)
{
    const int top = maxTop();
    row = std::max(0, std::min(row, top));
    if (row == myTopRow)
        return 0;
    myTopRow = row;
    if (UI_Value *v = getValue())
    {
        v->setValue(top ? float(row) / float(top) : 0.0f);
        v->changed(this, 2);
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    return 1;
}

void UI_Chooser::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    float f = v->getFloat();
    // A value that is no number lies outside 0..1 as well: it becomes 0
    // (converting it to a row would be undefined).
    if (!(f >= 0 && f <= 1))
    {
        f = f > 1 ? 1.0f : 0.0f;
        v->setValue(f);
    }
    readRowCount();
    // The fraction is cut down to a row: 0.5 of a range of 12 gives row 6. The row is stored
    // directly rather than through scrollTo, which would write the value again.
    const int row = std::max(0, int(float(maxTop()) * f));
    if (row != myTopRow)
    {
        myTopRow = row;
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    if (reason == 4 || rowCountChanged())
        updateScrollValue();
}

void UI_Chooser::showRow(int row)
{
    // The list may have grown or shrunk since the last look.
    readRowCount();
    myHoverRow = -1;
    stopAutoScroll();
    updateScrollValue();
    // A row already in view causes no scrolling. Otherwise it lands near the middle: row 30 with 8
    // visible asks for top row 26, while a row below 8 goes to the very top. scrollTo limits the
    // result at the end of the list.
    if (row < myTopRow || row >= myTopRow + myVisibleRows)
    {
        if (scrollTo(row < myVisibleRows ? 0 : row - myVisibleRows / 2))
            return;
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Chooser::stopAutoScroll()
{
    if (myAutoScroll)
        if (UI_Manager *m = getManager())
            m->removeTimer(this);
    myAutoScroll = 0;
}

// The sign of the interval is the direction, negative towards the first row, and its size is the
// delay in milliseconds. An unchanged interval returns early, so steady pointer movement does not
// keep adding timers.
void UI_Chooser::startAutoScroll(int interval)
{
    if (myAutoScroll == interval)
        return;
    myAutoScroll = interval;
    // The timer comes back as a TIMER event through handleEvent.
    if (UI_Manager *m = getManager())
        m->addTimer(this, std::abs(interval), nullptr);
}

// Gives positions relative to the area inside the border. A pointer left of the cells yields
// column 0 and one right of them yields the column count, so callers must clamp the column or
// check x. The offset is not limited to existing rows either.
void UI_Chooser::cellAt(const UI_Event *event, int *x, int *y, int *column,
                        int *offset, int *areaHeight)
{
    int px = event->state.x, py = event->state.y;
    windowToLocal(px, py);
    const int b = getLook() ? getLook()->getBorderSize() : 0;
    px -= b;
    py -= b;
    updatePixelRect();
    const int area = getHeight() - myHeaderHeight - 2 * b;
    int c = 0, edge = 0;
    for (; c < int(myColumnWidths.size()); c++)
    {
        edge += myColumnWidths[size_t(c)];
        if (edge > px)
            break;
    }
    *x = px;
    *y = py;
    *column = c;
    *areaHeight = area;
    // Local y grows upwards while rows count downwards. With an area of 160 pixels and rows of 20,
    // y = 100 gives 59 from the top and so offset 2. Over the header the distance is negative and
    // the offset becomes -1.
    const int fromTop = area - py - 1;
    *offset = myRowHeight > 0 && fromTop >= 0 ? fromTop / myRowHeight : -1;
    if (fromTop < 0)
        *offset = -1;
}

void UI_Chooser::beginPress(UI_Event *event)
{
    readRowCount();
    int x, y, column, offset, area;
    cellAt(event, &x, &y, &column, &offset, &area);
    const int ncol = int(myColumnWidths.size());
    if (column >= ncol)
        column = ncol - 1;
    const int shown = std::min(myRowCount, int(myVisibleRows));
    if (myList && offset >= 0 && offset < shown)
    {
        myHoverRow = myTopRow + offset;
        myHoverColumn = column;
        UI_Feel::beginPress(event);
        myList->currentEvent = event;
        myList->hover(myHoverColumn, myHoverRow);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else
        myHoverColumn = -1;
    // A press that misses the rows leaves the hover column at -1, which makes dragMoved treat
    // later moves as new presses until one hits a row. In drag mode, data left from an earlier
    // drag is returned before the next drag starts.
    if (myList && myList->isDragMode())
    {
        releaseDragData();
        dragDropStart(event);
    }
}

void UI_Chooser::dragMoved(UI_Event *event)
{
    if (myList && myList->isDragMode())
    {
        dragDropMove(event);
        return;
    }
    if (myHoverColumn < 0)
    {
        beginPress(event);
        return;
    }
    if (!myList)
        return;
    int x, y, column, offset, area;
    cellAt(event, &x, &y, &column, &offset, &area);
    // The area is the gadget inside its border, also where no column
    // reaches: there the pointer is still inside, one past the last column.
    const int b = getLook() ? getLook()->getBorderSize() : 0;
    const int areaWidth = getWidth() - 2 * b;
    const bool outside = x < 0 || x >= areaWidth;
    // A locked column stays the one pressed. Outside the sides the old column is kept too, so the
    // list hears about the column the pointer left.
    if (myLockColumn || outside)
        column = myHoverColumn;
    const int shown = std::min(myRowCount, int(myVisibleRows));
    const int fromTop = area - y - 1;
    // Above the rows with more to show: hover is pinned to the first visible row, so each timer
    // step moves it together with the top row. The next branch does the same at the bottom with
    // the last visible row.
    if (!outside && fromTop < 0 && myTopRow > 0)
    {
        myHoverRow = myTopRow;
        myList->currentEvent = event;
        startAutoScroll(-autoScrollInterval(-fromTop));
        return;
    }
    if (!outside && offset >= shown && myTopRow < myRowCount - myVisibleRows)
    {
        myHoverRow = myTopRow + myVisibleRows - 1;
        myList->currentEvent = event;
        startAutoScroll(autoScrollInterval(-y));
        return;
    }
    stopAutoScroll();
    if (outside)
    {
        // Leaving is reported once; further moves outside find the hover row already at -1.
        if (myHoverRow != -1)
        {
            myList->currentEvent = event;
            myHoverRow = -1;
            myList->hover(column, -1);
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        }
        return;
    }
    // Past the top or bottom with nothing left to scroll, the pointer counts as being on the first
    // or last visible row.
    offset = std::max(0, std::min(offset, myVisibleRows - 1));
    const int row = myTopRow + offset;
    if (row != myHoverRow || column != myHoverColumn)
    {
        myHoverRow = row;
        myHoverColumn = column;
        // A disabled cell still becomes the hover cell, but the list is not told about it.
        if (myList->isCellEnabled(column, row))
        {
            myList->currentEvent = event;
            myList->hover(column, row);
        }
    }
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Chooser::scrollDue()
{
    const int dir = myAutoScroll < 0 ? -1 : 1;
    const int interval = myAutoScroll;
    myHoverRow += dir;
    if (scrollTo(myTopRow + dir))
    {
        if (myList)
            myList->hover(myHoverColumn, myHoverRow);
        // Without this reset startAutoScroll would see the same interval and return, and no timer
        // would be added for the next step.
        myAutoScroll = 0;
        startAutoScroll(interval);
    }
    else
        stopAutoScroll();
}

void UI_Chooser::handleEvent(UI_Event *event)
{
    if (event->type == UI_TIMER && myAutoScroll)
        scrollDue();
    else
        UI_Feel::handleEvent(event);
}

// Ends the press. Outside drag mode, the release position is first handled as one last move so
// that the choice uses it; that move may start auto-scrolling, which is why the stop follows it.
void UI_Chooser::loseFocus(UI_Event *event)
{
    if (myList && myList->isDragMode())
    {
        dragDropEnd(event);
        releaseDragData();
    }
    else
        dragMoved(event);
    stopAutoScroll();
    if (getFocus() == this)
        setFocus(this, 0);
    if (!myList)
        return;
    myList->currentEvent = event;
    const int row = myList->choose(myHoverColumn, event);
    myHoverColumn = -1;
    if (row >= 0)
    {
        // Choosing may have changed the list, so the count and scroll value are refreshed before
        // the chosen row is brought into view by the same rule as in showRow.
        readRowCount();
        myHoverRow = -1;
        updateScrollValue();
        bool scrolled = false;
        if (row < myTopRow || row >= myTopRow + myVisibleRows)
            scrolled = scrollTo(row < myVisibleRows
                                    ? 0
                                    : row - myVisibleRows / 2) != 0;
        if (!scrolled && isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

int UI_Chooser::dropAccept(UI_DragSource *source, const char *kind)
{
    return myList && myList->dropAccept(source, kind)
               ? 1
               : UI_Feel::dropAccept(source, kind);
}

int UI_Chooser::dropTest(UI_DragSource *source)
{
    // The list's answer wins if it is nonzero; otherwise the feel decides.
    int t = myList ? myList->dropTest(source) : 0;
    return t ? t : UI_Feel::dropTest(source);
}

void UI_Chooser::dropChoices(UI_DragSource *source,
                             std::vector<UI_DropChoice> &choices)
{
    if (myList)
        myList->dropChoices(source, choices);
    UI_Feel::dropChoices(source, choices);
}

void *UI_Chooser::getDragData(const char *kind, int index)
{
    void *data = myList ? myList->getDragData(kind, index) : nullptr;
    if (!data)
        return UI_Feel::getDragData(kind, index);
    // The same pointer may be asked for repeatedly during a drag. It is recorded once, so that it
    // is released once.
    if (std::find(myDragData.begin(), myDragData.end(), data) ==
        myDragData.end())
        myDragData.push_back(data);
    return data;
}

void UI_Chooser::releaseDragData()
{
    std::vector<void *> given;
    // Emptying the member first means a nested call made during a release finds nothing to release
    // again.
    given.swap(myDragData);
    if (myList)
        for (void *d : given)
            myList->releaseDragData(d);
}

namespace {

// What a cell's look draws: the text of the cell's value (text looks take
// their text as the extra argument).
void *cellText(UI_Value *value)
{
    const char *text = value ? value->getString() : nullptr;
    return const_cast<char *>(text);
}

} // namespace

void UI_Chooser::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen() || !r)
        return;
    readRowCount();
    if (rowCountChanged())
        updateScrollValue();
    r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                   myFlags.isSet(UI_FEEL_OVERLAY),
                   myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    r->pushViewport();
    updatePixelRect();
    const int W = getWidth(), H = getHeight();
    r->intersectScissor(x, x + W - 1, y, y + H - 1);
    // The list may report a different column count than at the last layout. Taking the smaller one
    // keeps the width lookups below in range.
    const int columns =
        myList ? std::min(std::max(myList->getColumnCount(getUnitWidth() -
                                                          myInset),
                                   0),
                          int(myColumnWidths.size()))
               : 0;
    int b = 0;
    if (UI_Look *look = getLook())
    {
        look->state = myFlags;
        b = look->getBorderSize();
        // The look's full background is painted only where cells would leave gaps: too few rows,
        // spare height, or no cell at the bottom of the last column. For example, 8 rows of 20
        // pixels in 170 leave 10 bare. Otherwise the border alone is enough.
        bool background =
            myRowCount < myVisibleRows ||
            myVisibleRows * myRowHeight + myHeaderHeight < H - 2 * b;
        if (!background && columns > 1 && myList &&
            !myList->getCellLook(columns - 1, myTopRow + myVisibleRows - 1))
            background = true;
        if (background)
            look->render(r, x, y, W, H, nullptr);
        else if (b >= 1)
            look->drawBorder(r, x, y, W, H);
    }
    if (myList && myList->hasCells())
    {
        // Narrows drawing to the inside of the border, so cells that run past the edge cannot
        // paint over it.
        r->intersectScissor(x + b, x + W - b - 1, y + b, y + H - b - 1);
        int cx = x + b;
        const int top = y + H - b;
        for (int c = 0; c < columns; c++)
        {
            const int cw = myColumnWidths[size_t(c)];
            if (myHeaderHeight > 0)
                if (UI_Look *hl = myList->getHeaderLook(c))
                {
                    hl->state = myFlags;
                    hl->render(r, cx, top - myHeaderHeight, cw,
                               myHeaderHeight,
                               cellText(myList->getHeaderValue(c)));
                }
            // Runs one row past the visible count to fill a partly visible strip at the bottom,
            // which the scissor cuts off. The first missing cell ends the column.
            for (int i = 0; i <= myVisibleRows; i++)
            {
                const int row = myTopRow + i;
                UI_Look *cell = myList->getCellLook(c, row);
                if (!cell)
                    break;
                UI_Value *value = myList->getCellValue(c, row);
                const int enabled = myList->isCellEnabled(c, row);
                // The state is rebuilt from the chooser's flags for every cell, since the list may
                // return the same look for several cells. Whether a cell is on is asked only for
                // enabled ones.
                UI_Flags state = myFlags;
                state.set(0x1, enabled);
                if (enabled)
                    state.set(0x4, myList->isCellOn(c, row));
                cell->state = state;
                cell->render(r, cx, top - myHeaderHeight - (i + 1) * myRowHeight,
                             cw, myRowHeight, cellText(value));
            }
            cx += cw;
        }
    }
    r->popViewport();
    r->popOverlay();
}
