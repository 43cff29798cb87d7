// A scrolling grid of cells: columns side by side, rows from the top down,
// an optional header row, and a window of visible rows whose first row
// follows a bound float value in 0..1. The content comes from a chooser
// list: the counts and sizes, each cell's look and value, and the answers
// to hovering and choosing.
#pragma once

#include "ui/UI_Feel.h"

#include <stdint.h>
#include <vector>

class UI_DragSource;

// The content of a chooser (the interface widgets implement it).
class UI_ChooserList
{
public:
    virtual ~UI_ChooserList() = default;
    virtual int getRowCount() = 0;
    // Columns for an available width (UI units).
    virtual int getColumnCount(float width) = 0;
    virtual UI_Value *getHeaderValue(int column) = 0;
    // UI units.
    virtual float getColumnWidth(int column, float width) = 0;
    virtual float getRowHeight(int column, float height) = 0;
    virtual UI_Look *getHeaderLook(int column) = 0;
    // Null when there is no such cell.
    virtual UI_Look *getCellLook(int column, int row) = 0;
    virtual UI_Value *getCellValue(int column, int row) = 0;
    virtual int isCellOn(int column, int row) = 0;
    virtual int isCellEnabled(int column, int row) = 0;
    // row -1: the pointer left the cells.
    virtual void hover(int column, int row) = 0;
    // The chosen row, or -1.
    virtual int choose(int column, const UI_Event *event) = 0;
    virtual int hasCells() { return 1; }
    virtual int isDragMode() { return 0; }
    virtual void *getDragData(const char *, int) { return nullptr; }
    virtual void releaseDragData(void *) {}
    virtual int dropAccept(UI_DragSource *, const char *) { return 0; }
    virtual int dropTest(UI_DragSource *) { return 0; }
    virtual void dropChoices(UI_DragSource *, std::vector<UI_DropChoice> &) {}

    // The pointer event of the hover or choice being reported.
    const UI_Event *currentEvent = nullptr;
};

// Feel flag of a chooser: the row count changed and the bound scroll value
// has not been brought up to date since.
enum UI_ChooserFlag : uint32_t
{
    UI_CHOOSER_ROWS_CHANGED = 0x8
};
static_assert(UI_CHOOSER_ROWS_CHANGED == 0x8,
              "the chooser's row-count mark is bit 3 of the feel flags");

class UI_Chooser : public UI_Feel
{
public:
    UI_Chooser(UI_Look *look, int rows, UI_ChooserList *list);
    UI_Chooser(int rows, UI_ChooserList *list);
    ~UI_Chooser() override;

    const char *className() const override { return "UI_Chooser"; }
    void defaultSize(RE_OGLRender *r) override;
    void layout(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void handleEvent(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    int dropAccept(UI_DragSource *source, const char *kind) override;
    int dropTest(UI_DragSource *source) override;
    void dropChoices(UI_DragSource *source,
                     std::vector<UI_DropChoice> &choices) override;
    // The list's drag data first (kept until the drag ends, then handed
    // back to the list), else the feel's.
    void *getDragData(const char *kind, int index) override;

    void setRows(int rows);
    void setList(UI_ChooserList *list);
    UI_ChooserList *getList() const { return myList; }
    void showRow(int row);
    int scrollTo(int row);
    int getTopRow() const { return myTopRow; }
    int getVisibleRows() const { return myVisibleRows; }
    int getHoverRow() const { return myHoverRow; }
    int getHoverColumn() const { return myHoverColumn; }
    int getAutoScroll() const { return myAutoScroll; }
    int getRowHeight() const { return myRowHeight; }
    void setLockColumn(int on) { myLockColumn = on != 0; }

    // The auto-scroll interval for a drag distance beyond the rows:
    // 200 ms, or max(10, 200 / |d|) with d = distance / 16 when |d| > 1.
    static int autoScrollInterval(int pixels);

private:
    int maxTop() const;
    void readRowCount();
    void updateScrollValue();
    void stopAutoScroll();
    void startAutoScroll(int interval);
    // One auto-scroll step (a timer event while auto-scrolling).
    void scrollDue();
    int rowCountChanged() const { return myFlags.isSet(UI_CHOOSER_ROWS_CHANGED); }
    void setRowCountChanged(int on) { myFlags.set(UI_CHOOSER_ROWS_CHANGED, on); }
    // Cell under the pointer: column (-1 before the first), row offset from
    // the top, area width and whether the offset is a shown row.
    void cellAt(const UI_Event *event, int *x, int *y, int *column,
                int *offset, int *areaHeight);

    UI_ChooserList *myList;
    std::vector<int> myColumnWidths;
    float myInset;
    int myTopRow;
    int myRowCount;
    int myHoverRow;
    int myHoverColumn;
    int myVisibleRows;
    int myRequestedRows;
    int myRowHeight;
    int myAutoScroll;
    int myHeaderHeight;
    bool myLockColumn;
    // The list's data handed out during the drag under way.
    std::vector<void *> myDragData;
    void releaseDragData();
};
