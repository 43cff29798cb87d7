#include "si/SI_ColorChoosers.h"

#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

namespace {

// The colour-name file of the lists, looked up on the search path.
const char theColorNameFile[] = "rgb.txt";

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

// The words of a line (C whitespace), at most SI_COLOR_MAX_WORDS.
void splitWords(const std::string &line, std::vector<std::string> &words)
{
    words.clear();
    size_t i = 0;
    while (i < line.size() && words.size() < SI_COLOR_MAX_WORDS)
    {
        while (i < line.size() && std::isspace((unsigned char)line[i]))
            i++;
        if (i >= line.size())
            break;
        size_t start = i;
        while (i < line.size() && !std::isspace((unsigned char)line[i]))
            i++;
        words.push_back(line.substr(start, i - start));
    }
}

// A channel as a decimal integer (its leading sign and digits), clamped
// to 0..255; no digits is 0.
float channel(const std::string &word)
{
    long v = std::strtol(word.c_str(), nullptr, 10);
    return float(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int floorDiv(int a, int b)
{
    int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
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
        splitWords(line, words);
        if (words.size() < 4)
            continue;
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

SI_ColorKey SIcolorSortKey(const SI_ColorEntry &e)
{
    const int r = int(e.red), g = int(e.green), b = int(e.blue);
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    const int d = mx - mn;
    SI_ColorKey k;
    k.value = mx;
    k.saturation = mx > 0 ? (100 * d) / mx : 0;
    if (d == 0 || 20 * d < mx)
        k.hue2 = 0;
    else
    {
        int h;
        if (r == mx)
        {
            h = floorDiv(30 * (g - b), d);
            if (h < 0)
                h += 180;
        }
        else if (g == mx)
            h = 60 + floorDiv(30 * (b - r), d);
        else
            h = 120 + floorDiv(30 * (r - g), d);
        k.hue2 = h >= 180 ? h - 180 : h;
    }
    return k;
}

int SIcolorNameCompare(const std::string &a, const std::string &b)
{
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size())
    {
        if (digit(a[i]) && digit(b[j]))
        {
            size_t i0 = i, j0 = j;
            while (i < a.size() && digit(a[i]))
                i++;
            while (j < b.size() && digit(b[j]))
                j++;
            std::string x = a.substr(i0, i - i0), y = b.substr(j0, j - j0);
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (int c = x.compare(y))
                return c < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return (unsigned char)a[i] < (unsigned char)b[j] ? -1 : 1;
        i++;
        j++;
    }
    const size_t ra = a.size() - i, rb = b.size() - j;
    return ra == rb ? 0 : (ra < rb ? -1 : 1);
}

void SIsortColorEntries(std::vector<SI_ColorEntry> &entries)
{
    // Quantised keys give a strict weak ordering (thresholds on the
    // differences did not: two colours each within a step of a third
    // could be ordered both ways).
    std::vector<std::pair<SI_ColorKey, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); i++)
        keys.push_back({SIcolorSortKey(entries[i]), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [&entries](const std::pair<SI_ColorKey, size_t> &x,
                                const std::pair<SI_ColorKey, size_t> &y) {
                         const SI_ColorKey &a = x.first, &b = y.first;
                         if (a.hue2 != b.hue2)
                             return a.hue2 > b.hue2;
                         if (a.saturation != b.saturation)
                             return a.saturation > b.saturation;
                         if (a.value != b.value)
                             return a.value > b.value;
                         return SIcolorNameCompare(entries[x.second].name,
                                                   entries[y.second].name) < 0;
                     });
    std::vector<SI_ColorEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(entries[k.second]));
    entries.swap(sorted);
}

std::string SIfindColorNameFile()
{
    char buffer[UT_PATH_BUFSIZE];
    if (UTfindPathFile(theColorNameFile, buffer))
        return buffer;
    return theSystemColorNames;
}

// --- colour list -------------------------------------------------------------

SI_ColorList::SI_ColorList(UI_Value *colour)
    : UI_Feel(UIgetLook(10, nullptr), -1, -1, UI_LAYOUT_VERTICAL)
{
    const std::string path = SIfindColorNameFile();
    std::string error;
    if (auto in = vfsOpenRead(path.c_str(), VFS_Purpose::RESOURCE,
                              VFS_Access::trusted(), &error))
    {
        std::string tooMany;
        SIreadColorNames(*in, myEntries, &tooMany);
        if (!tooMany.empty())
            UI_Manager::errorMessage(nullptr, UI_MESSAGE_WARNING, "%s",
                                     tooMany.c_str());
    }
    SIsortColorEntries(myEntries);
    mySwatches.reserve(myEntries.size());
    for (const SI_ColorEntry &e : myEntries)
    {
        const UT_Color c(UT_Color::RGB, e.red / 255.0f, e.green / 255.0f,
                         e.blue / 255.0f);
        UI_Rectangle *look = new UI_Rectangle(c, c);
        look->setBorderStyle(UI_BORDER_BEVEL);
        mySwatches.emplace_back(look);
    }
    myNameLook.reset(new UI_Label(nullptr, UI_JUSTIFY_LEFT));
    if (colour)
        setValue(colour);
}

SI_ColorList::~SI_ColorList()
{
    if (myColour)
        myColour->removeDependent(this);
}

void SI_ColorList::objectDeleted(UI_Object *gone)
{
    UI_Feel::objectDeleted(gone);
    if (gone == myColour)
        myColour = nullptr;
}

void SI_ColorList::setValue(UI_Value *colour)
{
    // The list keeps the colour and is not bound to it: it only writes it.
    if (myColour)
        myColour->removeDependent(this);
    myColour = colour;
    if (colour)
        colour->addDependent(this);
    UI_Feel::setValue(nullptr);
}

int SI_ColorList::rowAt(int localY)
{
    const int rowPixels =
        std::max(1, int(theRowHeight * float(UIpixelsPerUnit(getRenderer()))));
    const int fromTop = getHeight() - 1 - localY;
    if (fromTop < 0)
        return -1;
    const int row = myTop + fromTop / rowPixels;
    return row < getEntryCount() ? row : -1;
}

void SI_ColorList::setTopRow(int row)
{
    myTop = std::max(0, std::min(row, getEntryCount() - 1));
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE, 1);
}

void SI_ColorList::select(int row)
{
    mySelected = row >= 0 && row < getEntryCount() ? row : -1;
}

void SI_ColorList::activate()
{
    if (mySelected < 0 || !myColour)
        return;
    const SI_ColorEntry &e = myEntries[size_t(mySelected)];
    const float rgb[3] = {e.red / 255.0f, e.green / 255.0f, e.blue / 255.0f};
    myColour->setValues(rgb, 3);
    myColour->changed(this, 1);
}

void SI_ColorList::beginPress(UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    UI_Feel::beginPress(event);
    select(rowAt(y));
    requestRedraw(UI_REDRAW_NOW, 1);
}

void SI_ColorList::loseFocus(UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    if (rowAt(y) == mySelected)
        activate();
    if (getFocus() == this)
        setFocus(this, 0);
}

void SI_ColorList::draw(RE_OGLRender *r, int x, int y)
{
    UI_Feel::draw(r, x, y);
    if (!r)
        return;
    const int ppu = UIpixelsPerUnit(r);
    const int rowPixels = std::max(1, int(theRowHeight * float(ppu)));
    const int swatchPixels = int(theSwatchWidth * float(ppu));
    const int namePixels = std::max(0, getWidth() - swatchPixels);
    for (int row = myTop, top = getHeight(); row < getEntryCount() &&
                                             top - rowPixels >= 0;
         row++, top -= rowPixels)
    {
        const int rowY = y + top - rowPixels;
        mySwatches[size_t(row)]->render(r, x, rowY, swatchPixels, rowPixels,
                                         nullptr);
        myNameLook->setText(myEntries[size_t(row)].name.c_str());
        myNameLook->state.set(UI_FEEL_ARMED, row == mySelected);
        myNameLook->render(r, x + swatchPixels, rowY, namePixels, rowPixels,
                           nullptr);
    }
}

// --- colour palette ----------------------------------------------------------

int SI_PaletteModel::rowCount() const
{
    return columns > 0 ? (count + columns - 1) / columns : 0;
}

int SI_PaletteModel::columnsFor(float width, int ppu)
{
    const int cell = int(std::floor(cellWidth * float(ppu)));
    int n = cell > 0 ? int(std::floor(width * float(ppu))) / cell : 0;
    columns = std::max(n, minColumns);
    return columns;
}

float SI_PaletteModel::columnWidth(float width, int ppu)
{
    const float w = width > 0 ? width / float(columnsFor(width, ppu)) : cellWidth;
    return std::floor(w * float(ppu)) / float(ppu);
}

float SI_PaletteModel::rowHeight(float height, int ppu) const
{
    const int h = int(std::floor(height * float(ppu)));
    const int c = int(std::floor(cellHeight * float(ppu)));
    const int fit = c > 0 ? std::max(h / c, 1) : 1;
    return float(h / fit) / float(ppu);
}

int SI_PaletteModel::cellExists(int column, int row) const
{
    return column >= 0 && row >= 0 && column < columns &&
           row * columns + column < count;
}

void SI_PaletteModel::select(int column, int row)
{
    if (cellExists(column, row))
    {
        selectedColumn = column;
        selectedRow = row;
    }
    else
        selectedColumn = selectedRow = -1;
}

SI_ColorPalette::SI_ColorPalette(const char *fileName, int saveOnClose,
                                 float cellWidth, float cellHeight,
                                 int visibleRows, int columns)
    : UI_Feel(UIgetLook(10, nullptr), -1, -1, UI_LAYOUT_VERTICAL),
      myFile(fileName ? fileName : ""), mySaveOnClose(saveOnClose),
      myVisibleRows(visibleRows > 0 ? visibleRows : 1)
{
    myModel.cellWidth = cellWidth;
    myModel.cellHeight = cellHeight;
    myModel.columns = myModel.minColumns = columns > 0 ? columns : 1;
    UI_Rectangle *swatch = new UI_Rectangle();
    swatch->setBorderStyle(UI_BORDER_BEVEL);
    mySwatch.reset(swatch);
}

SI_ColorPalette::~SI_ColorPalette()
{
    if (myColour)
        myColour->removeDependent(this);
}

void SI_ColorPalette::objectDeleted(UI_Object *gone)
{
    UI_Feel::objectDeleted(gone);
    if (gone == myColour)
        myColour = nullptr;
}

void SI_ColorPalette::setValue(UI_Value *colour)
{
    if (myColour)
        myColour->removeDependent(this);
    myColour = colour;
    if (colour)
        colour->addDependent(this);
    UI_Feel::setValue(nullptr);
}

std::array<float, 3> SI_ColorPalette::getEntry(int i) const
{
    if (i < 0 || i >= getEntryCount())
        return {0, 0, 0};
    return myEntries[size_t(i)];
}

int SI_ColorPalette::activate(int modifiers)
{
    float current[3] = {0, 0, 0};
    if (myColour)
        myColour->getValues(current, 3);
    int index = -1;
    if (myFile.empty())
        return -1;
    if (modifiers & UI_MOD_ALT)
    {
        if (getEntryCount() >= SI_COLOR_MAX_ENTRIES)
            return -1;
        index = getEntryCount();
        myEntries.push_back({current[0], current[1], current[2]});
        myModified = 1;
    }
    else if (myModel.selectedRow >= 0)
    {
        index = myModel.selectedRow * myModel.columns + myModel.selectedColumn;
        if (modifiers & UI_MOD_SHIFT)
        {
            myEntries[size_t(index)] = {current[0], current[1], current[2]};
            myModified = 1;
        }
        else if (myColour)
        {
            const auto &e = myEntries[size_t(index)];
            myColour->setValues(e.data(), 3);
            myColour->changed(this, 1);
        }
    }
    myModel.count = getEntryCount();
    myModel.selectedRow = myModel.selectedColumn = -1;
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE, 1);
    return index >= 0 ? index / myModel.columns : -1;
}

int SI_ColorPalette::readFile()
{
    if (myFile.empty())
        return 0;
    auto in = vfsOpenRead(myFile.c_str(), VFS_Purpose::RESOURCE,
                          VFS_Access::synth());
    if (!in)
        return 0;
    myEntries.clear();
    std::string line;
    std::vector<std::string> words;
    bool tooLong;
    while (readLine(*in, line, tooLong) &&
           myEntries.size() < SI_COLOR_MAX_ENTRIES)
    {
        if (tooLong)
            continue;
        splitWords(line, words);
        if (words.size() < 3)
            continue;
        std::array<float, 3> c;
        for (int i = 0; i < 3; i++)
        {
            float v = std::strtof(words[size_t(i)].c_str(), nullptr);
            c[size_t(i)] = v >= 0 ? (v <= 1 ? v : 1) : 0;
        }
        myEntries.push_back(c);
    }
    myModel.count = getEntryCount();
    myModified = 0;
    return 1;
}

int SI_ColorPalette::writeFile()
{
    if (myFile.empty())
        return 0;
    auto out = vfsOpenWrite(myFile.c_str(), VFS_Purpose::RESOURCE,
                            VFS_Access::synth());
    if (!out)
        return 0;
    for (const auto &e : myEntries)
        *out << e[0] << ' ' << e[1] << ' ' << e[2] << '\n';
    out->flush();
    if (!*out)
        return 0;
    myModified = 0;
    return 1;
}

void SI_ColorPalette::doOpen()
{
    if (!myRead && !myFile.empty())
    {
        myRead = 1;
        readFile();
    }
    UI_Feel::doOpen();
}

void SI_ColorPalette::doClose()
{
    if (mySaveOnClose && myModified)
        writeFile();
    UI_Feel::doClose();
}

void SI_ColorPalette::cellAt(const UI_Event *event, int &column, int &row)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    const int ppu = UIpixelsPerUnit(getRenderer());
    const int cw = std::max(1, int(myModel.columnWidth(getUnitWidth(), ppu) * float(ppu) + 0.5f));
    const int rh = std::max(1, int(myModel.rowHeight(myModel.cellHeight, ppu) * float(ppu) + 0.5f));
    column = x >= 0 ? x / cw : -1;
    const int fromTop = getHeight() - 1 - y;
    row = fromTop >= 0 ? fromTop / rh : -1;
}

void SI_ColorPalette::beginPress(UI_Event *event)
{
    UI_Feel::beginPress(event);
    int column, row;
    cellAt(event, column, row);
    myModel.select(column, row);
}

void SI_ColorPalette::loseFocus(UI_Event *event)
{
    activate(event->state.modifiers);
    if (getFocus() == this)
        setFocus(this, 0);
}

void SI_ColorPalette::draw(RE_OGLRender *r, int x, int y)
{
    UI_Feel::draw(r, x, y);
    if (!r)
        return;
    const int ppu = UIpixelsPerUnit(r);
    const int cw = int(myModel.columnWidth(getUnitWidth(), ppu) * float(ppu) + 0.5f);
    const int rh = int(myModel.rowHeight(myModel.cellHeight, ppu) * float(ppu) + 0.5f);
    if (cw <= 0 || rh <= 0)
        return;
    for (int i = 0; i < getEntryCount(); i++)
    {
        const int row = i / myModel.columns, column = i % myModel.columns;
        const int top = getHeight() - row * rh;
        if (top - rh < 0)
            break;
        const auto &e = myEntries[size_t(i)];
        const UT_Color c(UT_Color::RGB, e[0], e[1], e[2]);
        mySwatch->setBackground(c);
        mySwatch->setForeground(c);
        mySwatch->render(r, x + column * cw, y + top - rh, cw, rh, nullptr);
    }
}
