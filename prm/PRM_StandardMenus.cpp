/*
 * Fills three process-wide lists of names and copies them into the arrays callers pass in. A menu
 * call fills its list if that is empty, then copies as many items as fit. The resolution and
 * colour lists take their lines through readMenuFiles, which splits each line and hands the words
 * to a handler; filter items come straight from the filter functions. The index accessors read the
 * same lists.
 */
#include "prm/PRM_StandardMenus.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "io/UT_SearchPath.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "io/VFS_Entry.h"
#include "math/UT_FilterKernel.h"
#include "prm/PRM_Name.h"
#include "util/UT_ReadLine.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

namespace {

// Held by pointer, so a name keeps its address while the vector grows, and pointers from itemAt
// survive later additions.
typedef std::vector<std::unique_ptr<PRM_Name>> ItemList;

// Most files of one name taken from the search path.
const int MAX_MENU_FILES = 63;
// A line of more words than this is ignored.
const int MAX_LINE_WORDS = 31;

ItemList &resolutionItems()
{
    static ItemList theItems;
    return theItems;
}

ItemList &colorItems()
{
    static ItemList theItems;
    return theItems;
}

ItemList &filterItems()
{
    static ItemList theItems;
    return theItems;
}

void addItem(ItemList &list, const char *token, const char *label)
{
    std::unique_ptr<PRM_Name> name(new PRM_Name(token, label));
    // Callers pass text of local strings, such as token.c_str() in the line handlers, so the name
    // must own its text before they go away.
    name->makeOwned();
    list.push_back(std::move(name));
}

// One line of a menu file, comment cut and split into words (quotes
// honoured). Returns the word count: 0 for a line of too many words.
int splitMenuLine(const char *line, UT_String &copy, char **words)
{
    copy.assign(line);
    char *text = const_cast<char *>(copy.buffer());
    // The cut comes before the splitting into words, so a '#' inside quotes ends the line too.
    if (char *hash = std::strchr(text, '#'))
        *hash = '\0';
    int n = copy.parseArgs(words, MAX_LINE_WORDS + 1);
    return n < 0 ? 0 : n;
}

// Called for blank and comment lines as well, with argc 0, so a handler must check argc before it
// reads argv.
typedef void (*LineHandler)(ItemList &list, int argc, char **argv);

void resolutionLine(ItemList &list, int argc, char **argv)
{
    if (argc == 4) {
        std::string token = std::string(argv[0]) + " " + argv[1] + " " +
                            argv[2];
        addItem(list, token.c_str(), argv[3]);
    } else if (argc == 3) {
        addItem(list, "_separator_", "_separator_");
    }
}

void colorLine(ItemList &list, int argc, char **argv)
{
    if (argc < 4)
        return;
    std::string token = std::string(argv[0]) + " " + argv[1] + " " + argv[2];
    std::string label = argv[3];
    // Words past the fourth join the label with single blanks: 255 165 0 Light Orange is labelled
    // "Light Orange" without quotes.
    for (int i = 4; i < argc; ++i) {
        label += ' ';
        label += argv[i];
    }
    addItem(list, token.c_str(), label.c_str());
}

// Reads every file of that name on the search path, in path order, through
// the archive layer, handing each line to handler.
void readMenuFiles(ItemList &list, const char *fileName, int lineSize,
                   LineHandler handler)
{
    char *files[MAX_MENU_FILES + 1];
    int count = UTfindAllPathFiles(fileName, files, MAX_MENU_FILES + 1);
    std::vector<char> line(size_t(lineSize) + 1);
    for (int f = 0; f < count; ++f) {
        std::unique_ptr<std::istream> is = vfsOpenRead(
            files[f], VFS_Purpose::RESOURCE, VFS_Access::trusted());
        if (is) {
            UT_String copy;
            char *words[MAX_LINE_WORDS + 2];
            while (UTreadLine(*is, line.data(), lineSize + 1)) {
                int n = splitMenuLine(line.data(), copy, words);
                handler(list, n, words);
            }
        }
        // Each path found is freed here, also when its file could not be opened.
        std::free(files[f]);
    }
}

void fillResolutionItems()
{
    ItemList &list = resolutionItems();
    // Only a list with items counts as filled: if no file gave an item, the next call searches
    // again.
    if (!list.empty())
        return;
    readMenuFiles(list, "FBres", 8191, resolutionLine);
}

void fillColorItems()
{
    ItemList &list = colorItems();
    if (!list.empty())
        return;
    static const char *const builtIn[][2] = {
        {"255 255 255", "White"},   {"255   0   0", "Red"},
        {"  0 255   0", "Green"},   {"  0   0 255", "Blue"},
        {"255 255   0", "Yellow"},  {"255   0 255", "Magenta"},
        {"  0 255 255", "Cyan"},    {"  0   0   0", "Black"},
    };
    // Built-in colours go in first and so keep indices 0 to 7. File colours follow, with no check
    // for duplicates.
    for (const auto &item : builtIn)
        addItem(list, item[0], item[1]);
    readMenuFiles(list, "RGBcolors", 1023, colorLine);
}

void fillFilterItems()
{
    ItemList &list = filterItems();
    if (!list.empty())
        return;
    // Added in type order to an empty list, so an item's index equals its filter type.
    for (int type = 0; type < UT_FILTER_COUNT; ++type)
        addItem(list, UTgetFilterName(type), UTgetFilterLabel(type));
}

// Copies the first min(count, max - 1) items as owned names and ends them
// with an empty item. Assigning a name frees what the slot held before.
void copyItems(const ItemList &list, PRM_Name *items, int max)
{
    if (!items || max < 1)
        return;
    int n = (int)list.size();
    // One slot stays free for the end marker: with 12 items and max 10, nine are copied and
    // items[9] ends them.
    if (n > max - 1)
        n = max - 1;
    for (int i = 0; i < n; ++i) {
        items[i] = *list[i];
    }
    items[n] = PRM_Name();
}

const PRM_Name *itemAt(const ItemList &list, int index)
{
    if (index < 0 || index >= (int)list.size())
        return nullptr;
    return list[size_t(index)].get();
}

} // namespace

void PRMresolutionMenu(void *, PRM_Name *items, int max)
{
    fillResolutionItems();
    copyItems(resolutionItems(), items, max);
}

void PRMcolorMenu(void *, PRM_Name *items, int max)
{
    fillColorItems();
    copyItems(colorItems(), items, max);
}

void PRMfilterMenu(void *, PRM_Name *items, int max)
{
    fillFilterItems();
    copyItems(filterItems(), items, max);
}

void PRMresolutionMenuGenerator(void *data, PRM_Name *items, int max, int,
                                int)
{
    PRMresolutionMenu(data, items, max);
}

void PRMcolorMenuGenerator(void *data, PRM_Name *items, int max, int, int)
{
    PRMcolorMenu(data, items, max);
}

void PRMfilterMenuGenerator(void *data, PRM_Name *items, int max, int, int)
{
    PRMfilterMenu(data, items, max);
}

const PRM_Name *PRMgetResolutionItem(int index)
{
    return itemAt(resolutionItems(), index);
}

const PRM_Name *PRMgetColorItem(int index)
{
    return itemAt(colorItems(), index);
}

const PRM_Name *PRMgetFilterItem(int index)
{
    return itemAt(filterItems(), index);
}

int PRMparseResolutionToken(const char *token, int *xres, int *yres)
{
    if (!token)
        return 0;
    UT_String copy(token, 1);
    char *words[33];
    int n = copy.tokenize(words, 33, " \t\n");
    // The third word must be present but is not returned: "640 480 1" gives 640 and 480. On any
    // other count xres and yres stay untouched; either may be null.
    if (n != 3)
        return 0;
    if (xres)
        *xres = UTleadingInt(words[0]);
    if (yres)
        *yres = UTleadingInt(words[1]);
    return 1;
}

void PRMresetStandardMenus()
{
    // Clearing destroys the names, so pointers obtained earlier from the index accessors must not
    // be used afterwards.
    resolutionItems().clear();
    colorItems().clear();
    filterItems().clear();
}
