// The colour choosers of the dialogs: COLORLIST shows the named colours of
// the colour-name file ("rgb.txt"), sorted by hue, one row each with a
// swatch and the name; COLORPALETTE shows a grid of swatches kept in a
// palette file. Both set an RGB colour value (three floats 0 to 1).
#pragma once

#include "si/SI_Chooser.h"
#include "ui/UI_ColorRect.h"
#include "ui/UI_ValuePalette.h"

#include <array>
#include <iosfwd>
#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

class UI_Look;
class UI_Text;

// One named colour as read: channels 0 to 255.
struct SI_ColorEntry
{
    std::string name;
    float red = 0, green = 0, blue = 0;
};

// Limits of a colour-name or palette file: lines, words and entries.
enum
{
    SI_COLOR_MAX_LINE = 1023,
    SI_COLOR_MAX_WORDS = 31,
    SI_COLOR_MAX_ENTRIES = 65536
};

// Reads colour-name lines: "!" starts a comment; "red green blue name..."
// with the channels clamped to 0..255 and the name's words joined and
// lower-cased; a name equal to the one before is skipped. Answers the
// entries appended; a file with more entries than the limit stops there
// with a message in error.
int SIreadColorNames(std::istream &in, std::vector<SI_ColorEntry> &out,
                     std::string *error = nullptr);

// Whether entry a comes before entry b in a colour list: from the HSV of
// each (hue in degrees, 0 when the saturation is below 0.05), higher hue
// first when the hues differ by 2 degrees or more, else higher saturation
// when they differ by 0.01 or more, else higher value (0..255) when it
// differs by 0.01 or more, else the name by UTnumericCompare.
bool SIcolorBefore(const SI_ColorEntry &a, const SI_ColorEntry &b);
// Sorts by SIcolorBefore with a stable top-down merge sort. The order's
// thresholds are not transitive (three hues a degree apart in turn), so
// the sort must stay within the array whatever the comparisons answer:
// a merge only ever walks its two halves.
void SIsortColorEntries(std::vector<SI_ColorEntry> &entries);

// The colour-name file the lists read: "rgb.txt" on the search path, else
// the system's colour names.
std::string SIfindColorNameFile();

class SI_ColorList;

// The rows of a colour list: a swatch and the name of each entry.
class SI_ColorListModel : public UI_ChooserList
{
public:
    explicit SI_ColorListModel(SI_ColorList &owner);
    ~SI_ColorListModel() override;

    int getRowCount() override { return int(entries.size()); }
    int getColumnCount(float) override { return 2; }
    UI_Value *getHeaderValue(int) override { return nullptr; }
    float getColumnWidth(int column, float width) override;
    float getRowHeight(int, float) override;
    UI_Look *getHeaderLook(int) override { return nullptr; }
    UI_Look *getCellLook(int column, int row) override;
    UI_Value *getCellValue(int column, int row) override;
    // Only the name of the selected row shows as selected.
    int isCellOn(int column, int row) override
    {
        return column == 1 && row >= 0 && row == selected;
    }
    int isCellEnabled(int, int) override { return 1; }
    void hover(int column, int row) override;
    int choose(int column, const UI_Event *event) override;

    std::vector<SI_ColorEntry> entries;
    // A bevelled rectangle in each entry's colour.
    std::vector<std::unique_ptr<UI_Look>> swatches;
    SI_ColorList &owner;
    UI_Value *colour = nullptr;
    UI_Look *nameLook; // the shared list-entry look
    int selected = -1;

private:
    UI_Value myNameText;
};

// The named colours of the colour-name file in a scrolling list, two
// columns: the swatch and the name.
class SI_ColorList : public SI_Chooser
{
public:
    static constexpr float theRowHeight = 0.23f;
    static constexpr float theSwatchWidth = 0.4f;
    static constexpr float theNameWidth = 1.5f;
    static const int theVisibleRows = 10;

    explicit SI_ColorList(UI_Value *colour = nullptr);
    ~SI_ColorList() override;

    const char *className() const override { return "SI_ColorList"; }
    void valueChanged(int reason) override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    SI_ColorListModel &getModel() { return *myModel; }
    int getEntryCount() const { return int(myModel->entries.size()); }
    const SI_ColorEntry &getEntry(int i) const { return myModel->entries[size_t(i)]; }
    UI_Value *getColorValue() const { return myModel->colour; }
    int getSelectedRow() const { return myModel->selected; }
    // Selecting a row; activating sets the colour of the selected row.
    void select(int row);
    void activate();

private:
    void objectDeleted(UI_Object *gone) override;
    void keepColour(UI_Value *colour);

    std::unique_ptr<SI_ColorListModel> myModel;
};

// The grid of a palette: its cells for a width and a height (UI units) at
// the renderer's pixels per unit, and the clicks on them.
class SI_PaletteModel : public UI_ChooserList
{
public:
    SI_PaletteModel(UI_Look *swatch, UI_ValuePalette *palette);

    int getRowCount() override;
    int getColumnCount(float width) override;
    UI_Value *getHeaderValue(int) override { return nullptr; }
    float getColumnWidth(int column, float width) override;
    float getRowHeight(int column, float height) override;
    UI_Look *getHeaderLook(int) override { return nullptr; }
    UI_Look *getCellLook(int column, int row) override;
    // Hands the swatch the cell's entry (made empty when missing): the
    // swatch draws the colour it holds.
    UI_Value *getCellValue(int column, int row) override;
    int isCellOn(int column, int row) override
    {
        return column == selectedColumn && row == selectedRow;
    }
    int isCellEnabled(int, int) override { return 1; }
    void hover(int column, int row) override { select(column, row); }
    // The click: Alt appends the current colour, Shift stores it into the
    // selected cell, else the selected cell becomes the current colour.
    // Answers the row to show; the selection is cleared.
    int choose(int column, const UI_Event *event) override;

    int rowCount();
    int columnsFor(float width, int pixelsPerUnit);
    float columnWidth(float width, int pixelsPerUnit);
    float rowHeight(float height, int pixelsPerUnit) const;
    int cellExists(int column, int row) const;
    void select(int column, int row);
    int activate(int modifiers);

    UI_Look *swatch;
    UI_ValuePalette *palette;
    int count = 0;
    int selectedRow = -1;
    float cellWidth = 0.15f, cellHeight = 0.15f;
    int16_t selectedColumn = -1;
    int16_t columns = 12, minColumns = 12;
};

// A palette file's colours as a grid of swatches: a click makes a swatch
// the current colour, Shift-click stores the current colour into it,
// Alt-click appends the current colour. The file is read when the gadget
// opens (again when it changed) and written when it closes.
class SI_ColorPalette : public SI_Chooser
{
public:
    SI_ColorPalette(const char *fileName, int saveOnClose, float cellWidth,
                    float cellHeight, int visibleRows, int columns);
    ~SI_ColorPalette() override;

    const char *className() const override { return "SI_ColorPalette"; }
    void valueChanged(int reason) override;
    void setValue(UI_Value *colour) override;
    void doOpen() override;
    void doClose() override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    SI_PaletteModel &getModel() { return *myModel; }
    UI_ValuePalette *getPalette() const { return myPalette.get(); }
    UI_ColorRect &getSwatch() { return mySwatch; }
    int getEntryCount() const;
    std::array<float, 3> getEntry(int i) const;
    int isModified() const;
    int activate(int modifiers) { return myModel->activate(modifiers); }
    // Reads the palette file when it changed since it was last read (the
    // first time always) and writes it (synth rules: the archive's files
    // and the scratch folder); 1 on success.
    int readFile();
    int writeFile();

private:
    UI_ColorRect mySwatch;
    std::unique_ptr<UI_ValuePalette> myPalette;
    std::unique_ptr<SI_PaletteModel> myModel;
    std::string myFile;
    uint8_t mySaveOnClose;
};
