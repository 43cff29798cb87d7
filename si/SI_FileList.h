// What the file chooser hands to its lists: the one-column list source each
// list shows, the collapser that turns runs of numbered file names into one
// entry (img$F4.tif (1-10)), and the filter that lets only files of chosen
// kinds in.
#pragma once

#include "ui/UI_Chooser.h"
#include "ui/UI_Value.h"

#include <string>
#include <vector>

class UI_Look;

// Kinds of file for SIfilterByKind; 8 and 16 of the same mask ask the
// chooser for collapsing (16: a picked name loses its range text).
enum SI_FileKind
{
    SI_KIND_IMAGES = 1,
    SI_KIND_GEOMETRY = 2,
    SI_KIND_RAMPS = 4,
    SI_KIND_COLLAPSE = 8,
    SI_KIND_COLLAPSE_STRIP = 16,
    SI_KIND_CAPTURE = 32,
    SI_KIND_CLIPS = 64
};
static_assert(SI_KIND_IMAGES == 1 && SI_KIND_COLLAPSE_STRIP == 16 &&
                  SI_KIND_CLIPS == 64,
              "file kind bits keep the values dialogs store");

// 1 when the file name passes a kind mask: a mask of 0 passes everything;
// otherwise any text after a "." of the last component must be one of
// the chosen kinds' extensions (letter case ignored).
int SIfilterByKind(const char *name, int mask);

// Takes the names in listing order: each numbered name gathers the later
// names that differ from it only in the digits of its last number before
// its last "." and stands for them all as "prefix$F<width>suffix
// (start-end)", or "... (start-end by step)" with the smallest distance
// from its own number as the step (${F} when the suffix begins with a
// letter or digit; the width only when every run has one padded width).
// A name without such later names stays as it is.
void SIcollapseSequences(std::vector<std::string> &names);

// The name without its range text: cut at a blank directly followed by
// "(".
std::string SIstripRange(const std::string &name);

// Index of name in names sorted by the natural order, or -1.
int SIfindSorted(const std::vector<std::string> &names, const char *name);
// Sorts names by the natural order of folder and file names
// (UTcompareNatural).
void SIsortNatural(std::vector<std::string> &names);

// The row look of a row: (row, name, column width); null for the default.
typedef UI_Look *(*SI_RowLookCallback)(int row, const char *name,
                                       float width);

class SI_FileListModel : public UI_ChooserList
{
public:
    SI_FileListModel(UI_Value *bound, UI_Look *rowLook, UI_Look *titleLook,
                     const char *title, SI_RowLookCallback callback,
                     float width);
    ~SI_FileListModel() override;

    int getRowCount() override;
    int getColumnCount(float) override { return 1; }
    UI_Value *getHeaderValue(int column) override;
    float getColumnWidth(int column, float width) override;
    float getRowHeight(int, float) override { return myRowHeight; }
    UI_Look *getHeaderLook(int) override { return myTitleLook; }
    UI_Look *getCellLook(int column, int row) override;
    UI_Value *getCellValue(int column, int row) override;
    int isCellOn(int, int row) override { return row == mySelected; }
    int isCellEnabled(int, int) override { return myEnabled; }
    void hover(int column, int row) override;
    int choose(int column, const UI_Event *event) override;

    void setRowLookCallback(SI_RowLookCallback callback);
    // The picked row's name goes into the bound value (announced from the
    // list feel, reason 1).
    void pick(int column);

    void setListFeel(UI_Feel *feel) { myListFeel = feel; }
    // Not owned; null: no names.
    void setNames(const std::vector<std::string> *names) { myNames = names; }
    const char *rowText(int row) const;
    void setSelected(int row) { mySelected = row; }
    int getSelected() const { return mySelected; }
    void setTitle(const char *title) { myTitle = title ? title : ""; }
    const std::string &getTitle() const { return myTitle; }
    void setStripRange(int on) { myStripRange = on != 0; }
    void setEnabled(int on) { myEnabled = on != 0; }
    float getMeasuredRowHeight() const { return myRowHeight; }

private:
    void measure();

    UI_Value *myBound;
    UI_Feel *myListFeel = nullptr;
    const std::vector<std::string> *myNames = nullptr;
    UI_Look *myRowLook;
    UI_Look *myTitleLook;
    std::string myTitle;
    SI_RowLookCallback myCallback;
    float myColumnWidth;
    float myRowHeight = 0.2f;
    int mySelected = -1;
    bool myStripRange = false;
    bool myEnabled = true;
    // What a cell and the title draw: the looks take their text from it.
    UI_Value myCellText;
    UI_Value myTitleText;
};
