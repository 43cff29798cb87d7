// The colour choosers of the dialogs: COLORLIST shows the named colours of
// the colour-name file ("rgb.txt"), sorted by hue, one row each with a
// swatch and the name; COLORPALETTE shows a grid of swatches kept in a
// palette file. Both set an RGB colour value (three floats 0 to 1).
#pragma once

#include "ui/UI_Feel.h"

#include <array>
#include <iosfwd>
#include <memory>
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

// The sort key of an entry: hue in bins of 2 degrees (0 for saturations
// below 0.05), saturation in hundredths, value on 0..255; all from the
// integer channels, so that equal colours always share a key.
struct SI_ColorKey
{
    int hue2, saturation, value;
};
SI_ColorKey SIcolorSortKey(const SI_ColorEntry &e);
// Names with digit runs compared as numbers; <0, 0, >0.
int SIcolorNameCompare(const std::string &a, const std::string &b);
// Higher hue first, then higher saturation, then higher value, then name.
void SIsortColorEntries(std::vector<SI_ColorEntry> &entries);

// The colour-name file the lists read: "rgb.txt" on the search path, else
// the system's colour names.
std::string SIfindColorNameFile();

class SI_ColorList : public UI_Feel
{
public:
    static constexpr float theRowHeight = 0.23f;
    static constexpr float theSwatchWidth = 0.4f;
    static constexpr float theNameWidth = 1.5f;

    explicit SI_ColorList(UI_Value *colour = nullptr);
    ~SI_ColorList() override;

    const char *className() const override { return "SI_ColorList"; }
    void setValue(UI_Value *colour) override;
    void beginPress(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void destroy() override { delete this; }

    int getEntryCount() const { return int(myEntries.size()); }
    const SI_ColorEntry &getEntry(int i) const { return myEntries[size_t(i)]; }
    UI_Value *getColorValue() const { return myColour; }
    int getSelectedRow() const { return mySelected; }
    // The row under a local pixel y (counted down from the top), or -1.
    int rowAt(int localY);
    void setTopRow(int row);
    int getTopRow() const { return myTop; }
    // Selecting a row; activating sets the colour of the selected row.
    void select(int row);
    void activate();

private:
    void objectDeleted(UI_Object *gone) override;

    std::vector<SI_ColorEntry> myEntries;
    std::vector<std::unique_ptr<UI_Look>> mySwatches;
    std::unique_ptr<UI_Text> myNameLook;
    UI_Value *myColour = nullptr;
    int mySelected = -1;
    int myTop = 0;
};

// The grid of a palette: what its cells are, for a width and a height in
// pixels of the renderer.
struct SI_PaletteModel
{
    int count = 0;
    float cellWidth = 0.15f, cellHeight = 0.15f;
    int selectedRow = -1, selectedColumn = -1;
    int columns = 12, minColumns = 12;

    int rowCount() const;
    int columnsFor(float width, int pixelsPerUnit);
    float columnWidth(float width, int pixelsPerUnit);
    float rowHeight(float height, int pixelsPerUnit) const;
    int cellExists(int column, int row) const;
    void select(int column, int row);
};

class SI_ColorPalette : public UI_Feel
{
public:
    SI_ColorPalette(const char *fileName, int saveOnClose, float cellWidth,
                    float cellHeight, int visibleRows, int columns);
    ~SI_ColorPalette() override;

    const char *className() const override { return "SI_ColorPalette"; }
    int getVisibleRows() const { return myVisibleRows; }
    void setValue(UI_Value *colour) override;
    void doOpen() override;
    void doClose() override;
    void beginPress(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void destroy() override { delete this; }

    SI_PaletteModel &getModel() { return myModel; }
    int getEntryCount() const { return int(myEntries.size()); }
    std::array<float, 3> getEntry(int i) const;
    int isModified() const { return myModified; }
    // The click on the selected cell: Alt appends the current colour,
    // Shift stores it into the cell, else the cell becomes the current
    // colour. Answers the row to show.
    int activate(int modifiers);
    // Reads and writes the palette file (synth rules: the archive's files
    // and the scratch folder); 1 on success.
    int readFile();
    int writeFile();

private:
    void objectDeleted(UI_Object *gone) override;
    void cellAt(const UI_Event *event, int &column, int &row);

    SI_PaletteModel myModel;
    std::vector<std::array<float, 3>> myEntries;
    std::unique_ptr<UI_Look> mySwatch;
    std::string myFile;
    UI_Value *myColour = nullptr;
    int mySaveOnClose;
    int myVisibleRows;
    int myModified = 0;
    int myRead = 0;
};
