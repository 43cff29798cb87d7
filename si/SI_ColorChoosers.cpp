#include "si/SI_ColorChoosers.h"

#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "si/SI_Look.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

namespace {

// The colour-name file of the lists, looked up on the search path.
const char theColorNameFile[] = "rgb.txt";

// The shared list-entry look draws the names.
const int theListEntryLook = 24;

// Where the system keeps its colour names (x11-common).
const char theSystemColorNames[] = "/usr/share/X11/rgb.txt";

// One line of at most SI_COLOR_MAX_LINE characters; a longer line is read
// to its end and answered as too long. 0 at the end of the data.
int readLine(std::istream &in, std::string &line, bool &tooLong)
{
    line.clear();
    tooLong = false;
    int c;
    bool any = false;
    while ((c = in.get()) != EOF)
    {
        any = true;
        if (c == '\n')
            break;
        if (line.size() >= SI_COLOR_MAX_LINE)
            tooLong = true;
        else
            line.push_back(char(c));
    }
    return any;
}

// A channel as a decimal integer (its leading sign and digits), clamped
// to 0..255; no digits is 0.
float channel(const std::string &word)
{
    long v = std::strtol(word.c_str(), nullptr, 10);
    return float(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

int SIreadColorNames(std::istream &in, std::vector<SI_ColorEntry> &out,
                     std::string *error)
{
    int added = 0;
    std::string line, previous;
    bool hasPrevious = false, tooLong = false;
    std::vector<std::string> words;
    while (readLine(in, line, tooLong))
    {
        if (tooLong || line.empty() || line[0] == '!')
            continue;
        // The line's words, quotes joining words as in command lines; a
        // line of more than SI_COLOR_MAX_WORDS words does not split.
        UT_String text(line.c_str(), 1);
        char *argv[SI_COLOR_MAX_WORDS + 1];
        const int n = text.parseArgs(argv, SI_COLOR_MAX_WORDS + 1);
        if (n < 4)
            continue;
        words.assign(argv, argv + n);
        SI_ColorEntry e;
        e.red = channel(words[0]);
        e.green = channel(words[1]);
        e.blue = channel(words[2]);
        for (size_t i = 3; i < words.size(); i++)
            e.name += words[i];
        for (char &c : e.name)
            c = char(std::tolower((unsigned char)c));
        if (hasPrevious && e.name == previous)
            continue;
        if (out.size() >= SI_COLOR_MAX_ENTRIES)
        {
            if (error)
                *error = "Too many colour names: the first " +
                         std::to_string(int(SI_COLOR_MAX_ENTRIES)) +
                         " are kept.";
            break;
        }
        previous = e.name;
        hasPrevious = true;
        out.push_back(std::move(e));
        added++;
    }
    return added;
}

namespace {

struct Hsv
{
    double hue, saturation, value;
};

// HSV of a colour read on the 0..255 scale: hue in degrees, saturation
// 0..1, value 0..255; a colour of saturation below 0.05 has hue 0.
Hsv toHsv(const SI_ColorEntry &e)
{
    const double r = e.red, g = e.green, b = e.blue;
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    const double d = mx - mn;
    Hsv c{0, mx > 0 ? d / mx : 0, mx};
    if (d > 0 && c.saturation >= 0.05)
    {
        if (r == mx)
            c.hue = 60 * ((g - b) / d);
        else if (g == mx)
            c.hue = 60 * ((b - r) / d + 2);
        else
            c.hue = 60 * ((r - g) / d + 4);
        if (c.hue < 0)
            c.hue += 360;
    }
    return c;
}

// A stable merge sort of v[lo, hi). SIcolorBefore compares within
// tolerances, which is no strict weak ordering (two colours each within a
// step of a third may be ordered either way), and std::sort and
// std::stable_sort may run past the ends with such an ordering; a merge
// only ever takes the front of one of two runs, so it ends, keeps equals
// in their order and never leaves the range.
void mergeSort(std::vector<SI_ColorEntry> &v, std::vector<SI_ColorEntry> &tmp,
               size_t lo, size_t hi)
{
    if (hi - lo < 2)
        return;
    const size_t mid = lo + (hi - lo) / 2;
    mergeSort(v, tmp, lo, mid);
    mergeSort(v, tmp, mid, hi);
    size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi)
        tmp[k++] = SIcolorBefore(v[j], v[i]) ? std::move(v[j++])
                                             : std::move(v[i++]);
    while (i < mid)
        tmp[k++] = std::move(v[i++]);
    while (j < hi)
        tmp[k++] = std::move(v[j++]);
    for (k = lo; k < hi; k++)
        v[k] = std::move(tmp[k]);
}

} // namespace

bool SIcolorBefore(const SI_ColorEntry &a, const SI_ColorEntry &b)
{
    const Hsv x = toHsv(a), y = toHsv(b);
    if (std::fabs(x.hue - y.hue) >= 2)
        return x.hue > y.hue;
    if (std::fabs(x.saturation - y.saturation) >= 0.01)
        return x.saturation > y.saturation;
    if (std::fabs(x.value - y.value) >= 0.01)
        return x.value > y.value;
    return UTnumericCompare(a.name.c_str(), b.name.c_str()) < 0;
}

void SIsortColorEntries(std::vector<SI_ColorEntry> &entries)
{
    std::vector<SI_ColorEntry> tmp(entries.size());
    mergeSort(entries, tmp, 0, entries.size());
}

std::string SIfindColorNameFile()
{
    char buffer[UT_PATH_BUFSIZE];
    if (UTfindPathFile(theColorNameFile, buffer))
        return buffer;
    return theSystemColorNames;
}

// --- colour list -------------------------------------------------------------

SI_ColorListModel::SI_ColorListModel(SI_ColorList &o)
    : owner(o), nameLook(SIgetLook(theListEntryLook, nullptr)), myNameText("")
{
}

SI_ColorListModel::~SI_ColorListModel() = default;

float SI_ColorListModel::getColumnWidth(int column, float)
{
    return column == 0 ? SI_ColorList::theSwatchWidth : SI_ColorList::theNameWidth;
}

float SI_ColorListModel::getRowHeight(int, float) { return SI_ColorList::theRowHeight; }

UI_Look *SI_ColorListModel::getCellLook(int column, int row)
{
    if (row < 0 || row >= getRowCount())
        return nullptr;
    if (column == 0)
        return swatches[size_t(row)].get();
    return column == 1 ? nameLook : nullptr;
}

UI_Value *SI_ColorListModel::getCellValue(int column, int row)
{
    // The name look draws the text it is handed; the swatch its colours.
    if (column != 1 || row < 0 || row >= getRowCount())
        return nullptr;
    myNameText.setValue(entries[size_t(row)].name.c_str());
    return &myNameText;
}

void SI_ColorListModel::hover(int, int row)
{
    selected = row >= 0 && row < getRowCount() ? row : -1;
}

int SI_ColorListModel::choose(int column, const UI_Event *)
{
    if (column < 0)
        return -1;
    const int row = selected;
    owner.activate();
    return row;
}

SI_ColorList::SI_ColorList(UI_Value *colour)
    : SI_Chooser(theVisibleRows, nullptr), myModel(new SI_ColorListModel(*this))
{
    setLayoutType(UI_LAYOUT_VERTICAL);
    const std::string path = SIfindColorNameFile();
    std::string error;
    if (auto in = vfsOpenRead(path.c_str(), VFS_Purpose::RESOURCE,
                              VFS_Access::trusted(), &error))
    {
        std::string tooMany;
        SIreadColorNames(*in, myModel->entries, &tooMany);
        if (!tooMany.empty())
            UI_Manager::errorMessage(nullptr, UI_MESSAGE_WARNING, "%s",
                                     tooMany.c_str());
    }
    SIsortColorEntries(myModel->entries);
    myModel->swatches.reserve(myModel->entries.size());
    for (const SI_ColorEntry &e : myModel->entries)
    {
        const UT_Color c(UT_Color::RGB, e.red / 255.0f, e.green / 255.0f,
                         e.blue / 255.0f);
        UI_Rectangle *look = new UI_Rectangle(c, c);
        look->setBorderStyle(UI_BORDER_BEVEL);
        myModel->swatches.emplace_back(look);
    }
    // The rows size the list: the size it took without them goes.
    myChooser.setSize(0, 0);
    myChooser.setList(myModel.get());
    if (colour)
        setValue(colour);
}

SI_ColorList::~SI_ColorList()
{
    myChooser.setList(nullptr);
    keepColour(nullptr);
}

void SI_ColorList::keepColour(UI_Value *colour)
{
    if (myModel->colour)
        myModel->colour->removeDependent(this);
    myModel->colour = colour;
    // Only to hear of its deletion: the list writes the colour, never
    // reads it.
    if (colour)
        colour->addDependent(this);
}

void SI_ColorList::objectDeleted(UI_Object *gone)
{
    SI_Chooser::objectDeleted(gone);
    if (gone == myModel->colour)
        myModel->colour = nullptr;
}

void SI_ColorList::valueChanged(int reason)
{
    // The model keeps the colour; the list lets the binding go.
    UI_Value *colour = getValue();
    if (reason != 4 || !colour)
        return;
    UI_Feel::setValue(nullptr);
    keepColour(colour);
}

void SI_ColorList::select(int row) { myModel->hover(1, row); }

void SI_ColorList::activate()
{
    const int row = myModel->selected;
    UI_Value *colour = myModel->colour;
    if (row < 0 || row >= getEntryCount() || !colour)
        return;
    const SI_ColorEntry &e = myModel->entries[size_t(row)];
    const float rgb[3] = {e.red / 255.0f, e.green / 255.0f, e.blue / 255.0f};
    colour->setValues(rgb, 3);
    colour->changed(this, 1);
}

// --- colour palette ----------------------------------------------------------

namespace {

int pixelsPerUnit() { return UIpixelsPerUnit(UI_Object::getRenderer()); }

} // namespace

SI_PaletteModel::SI_PaletteModel(UI_Look *s, UI_ValuePalette *p)
    : swatch(s), palette(p)
{
}

int SI_PaletteModel::rowCount()
{
    count = palette ? palette->getEntryCount() : 0;
    return columns > 0 ? (count + columns - 1) / columns : 0;
}

int SI_PaletteModel::getRowCount() { return rowCount(); }

int SI_PaletteModel::getColumnCount(float width)
{
    return columnsFor(width, pixelsPerUnit());
}

float SI_PaletteModel::getColumnWidth(int, float width)
{
    return columnWidth(width, pixelsPerUnit());
}

float SI_PaletteModel::getRowHeight(int, float height)
{
    return rowHeight(height, pixelsPerUnit());
}

int SI_PaletteModel::columnsFor(float width, int ppu)
{
    const int cell = int(std::floor(cellWidth * float(ppu)));
    const int n = cell > 0 ? int(std::floor(width * float(ppu))) / cell : 0;
    columns = int16_t(std::min(std::max(n, int(minColumns)), int(INT16_MAX)));
    return columns;
}

float SI_PaletteModel::columnWidth(float width, int ppu)
{
    const float w = width > 0 ? width / float(columnsFor(width, ppu)) : cellWidth;
    return std::floor(w * float(ppu)) / float(ppu);
}

float SI_PaletteModel::rowHeight(float height, int ppu) const
{
    const int c = int(std::floor(cellHeight * float(ppu)));
    // Before the chooser has a height its rows are one cell high: rows of
    // no height would show no swatch at all.
    if (height <= 0)
        return float(c) / float(ppu);
    const int h = int(std::floor(height * float(ppu)));
    const int fit = c > 0 ? std::max(h / c, 1) : 1;
    return float(h / fit) / float(ppu);
}

int SI_PaletteModel::cellExists(int column, int row) const
{
    // A column past the grid's width names the entry it counts to, as the
    // rows run on one after another.
    return column >= 0 && row >= 0 &&
           int64_t(row) * columns + column < int64_t(count);
}

UI_Look *SI_PaletteModel::getCellLook(int column, int row)
{
    return cellExists(column, row) ? swatch : nullptr;
}

UI_Value *SI_PaletteModel::getCellValue(int column, int row)
{
    // The chooser hands a look the text of what this answers; the swatch
    // draws its own value instead, which is set here to the cell's entry.
    if (palette && cellExists(column, row))
        swatch->setValue(palette->getEntry(row * columns + column));
    return nullptr;
}

void SI_PaletteModel::select(int column, int row)
{
    // The selected column is kept in 16 bits.
    if (column <= INT16_MAX && cellExists(column, row))
    {
        selectedColumn = int16_t(column);
        selectedRow = row;
    }
    else
    {
        selectedColumn = -1;
        selectedRow = -1;
    }
}

int SI_PaletteModel::choose(int, const UI_Event *event)
{
    return activate(event ? event->state.modifiers : 0);
}

int SI_PaletteModel::activate(int modifiers)
{
    if (!palette)
        return -1;
    count = palette->getEntryCount();
    int index = -1;
    if (modifiers & UI_MOD_ALT)
    {
        if (count < SI_COLOR_MAX_ENTRIES)
        {
            index = count;
            palette->store(index);
        }
    }
    else if (selectedRow >= 0 && selectedColumn >= 0)
    {
        index = selectedRow * columns + selectedColumn;
        if (modifiers & UI_MOD_SHIFT)
            palette->store(index);
        else
            palette->recall(index);
    }
    count = palette->getEntryCount();
    selectedRow = -1;
    selectedColumn = -1;
    return index >= 0 && columns > 0 ? index / columns : -1;
}

namespace {

// Where a palette gadget reads and writes its file: a dialog's file name
// is the synth's, so it keeps to the synth's archive and scratch folder.
const char *const theDefaultPaletteFile = "colorPalette.def";

} // namespace

SI_ColorPalette::SI_ColorPalette(const char *fileName, int saveOnClose,
                                 float cellWidth, float cellHeight,
                                 int visibleRows, int columns)
    : SI_Chooser(visibleRows > 0 ? visibleRows : 1, nullptr),
      myFile(fileName ? fileName : ""), mySaveOnClose(saveOnClose != 0)
{
    mySwatch.setFlag(UI_LOOK_BORDER_HILIGHTS, 1);
    mySwatch.setFlag(UI_LOOK_SHIFTED, 0);
    if (!myFile.empty())
        myPalette.reset(new UI_ValuePalette());
    myModel.reset(new SI_PaletteModel(&mySwatch, myPalette.get()));
    myModel->cellWidth = cellWidth;
    myModel->cellHeight = cellHeight;
    myModel->columns = myModel->minColumns =
        int16_t(columns > 0 ? std::min(columns, int(INT16_MAX)) : 1);
    // The cells size the grid: the size it took without them goes.
    myChooser.setSize(0, 0);
    myChooser.setList(myModel.get());
}

SI_ColorPalette::~SI_ColorPalette()
{
    myChooser.setList(nullptr);
    mySwatch.setValue(nullptr);
    if (myPalette)
        myPalette->setSource(nullptr);
}

void SI_ColorPalette::valueChanged(int reason)
{
    // The palette's own value follows the bound colour and sets it.
    if (reason == 4 && myPalette)
        myPalette->setSource(getValue());
}

void SI_ColorPalette::setValue(UI_Value *colour)
{
    if (!colour && myPalette)
        myPalette->setSource(nullptr);
    SI_Chooser::setValue(colour);
}

int SI_ColorPalette::getEntryCount() const
{
    return myPalette ? myPalette->getEntryCount() : 0;
}

std::array<float, 3> SI_ColorPalette::getEntry(int i) const
{
    std::array<float, 3> c = {0, 0, 0};
    if (UI_Value *e = myPalette ? myPalette->entry(i) : nullptr)
        e->getValues(c.data(), 3);
    return c;
}

int SI_ColorPalette::isModified() const
{
    return myPalette ? myPalette->isModified() : 0;
}

int SI_ColorPalette::readFile()
{
    if (!myPalette)
        return 0;
    const VFS_Access access = VFS_Access::synth();
    const int read =
        myPalette->reloadIfChanged(myFile.c_str(), theDefaultPaletteFile, &access);
    myModel->rowCount();
    return read > 0;
}

int SI_ColorPalette::writeFile()
{
    if (!myPalette)
        return 0;
    const VFS_Access access = VFS_Access::synth();
    return myPalette->saveFile(myFile.c_str(), &access);
}

void SI_ColorPalette::doOpen()
{
    if (myPalette)
    {
        readFile();
        myChooser.showRow(0);
    }
    SI_Chooser::doOpen();
}

void SI_ColorPalette::doClose()
{
    if (mySaveOnClose && isModified())
        writeFile();
    SI_Chooser::doClose();
}
