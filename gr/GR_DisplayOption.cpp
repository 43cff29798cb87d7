/*
 * Holds the process-wide table of named scene colours and the display options that draw from it.
 * The table is made on first use and filled from a configuration file at the first colour request,
 * and it owns its colours until a reset. Each option copies its colours out of the table when
 * built, so a later change to the table reaches it only through applySceneColors. The starting
 * level of detail is likewise read once from the environment and shared by later options. Stored
 * options are read from a text stream that ends with tagged records.
 */
#include "gr/GR_DisplayOption.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "util/UT_Env.h"
#include "util/UT_NumberString.h"
#include "util/UT_String.h"
#include "util/UT_SymbolTable.h"

namespace {

// The position here is also the index into an option's colours, and load reads the stored colours
// in that same order. Reordering the names would give stored colours to the wrong uses.
const char *const theKeys[GR_SCENE_COLOR_COUNT] = {
    "AuxGeoColor",       "SelectedAuxGeoColor",   "AxesColor",
    "XaxesColor",        "YaxesColor",            "ZaxesColor",
    "SelectedAxesColor", "PrimInfoColor",         "SelectedPrimInfoColor",
    "SelectedPrimColor", "PrimClosureColor",      "PointColor",
    "SelectedPointColor", "PointClosureColor",    "TemplateColor",
    "GhostDisplayColor", "BackgroundColor",       "WireframeColor",
    "Guide1Color",       "Guide2Color"};

// The process-wide state of this file (main thread only): the level of
// detail, the scene colour table and whether its file was read.
float theLevel = -1.0f;
UT_SymbolTable *theColors = nullptr;
bool theColorsRead = false;

const uint32_t theDefaultA = 3u | (3u << GR_A_PROFILES) | GR_A_GUIDE_ORIGIN |
                             GR_A_GUIDE_VIEW_AXES;
const uint32_t theDefaultB = (7u << 4) | GR_B_TEXTURES | GR_B_TRANSPARENCY |
                             (1u << 12) | (2u << GR_B_MODE_SHIFT) |
                             GR_B_HIDDEN_DISPLAY | GR_B_HIDDEN_THIRD |
                             GR_B_SMOOTH_LINES;

// The decoration fields of word A (bits 2 to 28) and the drawing bits of
// word B that sameDisplay compares.
const uint32_t theSameA = 0x1FFFFFFCu;
// Bits left out, such as 4 to 6, 14 and 17, may differ between two options that still compare as
// the same.
const uint32_t theSameB = (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12) |
                          (1u << 13) | (3u << 15) | (1u << 18) | (1u << 19) |
                          (1u << 20) | (1u << 21) | (1u << 22) | (1u << 23) |
                          (1u << 24);

// A word read as a decimal number; text that is none gives 0.
float numberOf(const char *text)
{
    return float(UTleadingDecimal(text));
}

UT_Color *findColor(const char *name)
{
    void *value = nullptr;
    if (GRgetSceneColorTable()->findSymbol(name, value))
        return static_cast<UT_Color *>(value);
    return nullptr;
}

// The table takes ownership of the new colour. Both callers look the name up first, so a name is
// added once.
UT_Color *addColor(const char *name, float r, float g, float b)
{
    UT_Color *c = new UT_Color(UT_Color::RGB, r, g, b);
    GRgetSceneColorTable()->addSymbol(name, c);
    return c;
}

// A group record read and dropped: for a stored form whose object points
// at no group.
class ScratchGroups : public GB_GroupList {
public:
    ScratchGroups() : GB_GroupList(&myElements) {}
    GB_Group *newGroupObject(const char *name, int internal) override
    {
        return new GB_PointGroup(this, name, internal);
    }

private:
    GB_ElementList myElements;
};

} // namespace

const char *GRsceneColorKey(int which)
{
    return which >= 0 && which < GR_SCENE_COLOR_COUNT ? theKeys[which] : "";
}

// Scene colours -----------------------------------------------------------------

UT_SymbolTable *GRgetSceneColorTable()
{
    if (!theColors)
        theColors = new UT_SymbolTable(512);
    return theColors;
}

// Colours already in the table are changed in place, so references handed out earlier see the new
// values. For example "PointColor: 0 0 1" gives four words, loses the colon and sets PointColor to
// blue.
void GRreadSceneColors(std::istream &is)
{
    char line[8192];
    for (;;) {
        is.getline(line, sizeof(line));
        if (is.bad() || (is.eof() && !line[0]))
            break;
        // A line longer than the buffer goes on as the next line.
        if (is.fail() && !is.eof())
            is.clear(is.rdstate() & ~std::ios::failbit);
        UT_String text(line);
        char *words[32];
        const int n = text.parseArgs(words, 32);
        if (n >= 2) {
            std::string name = words[0];
            if (!name.empty() && name.back() == ':')
                name.pop_back();
            UT_Color *c = findColor(name.c_str());
            if (!c)
                c = addColor(name.c_str(), 1, 1, 1);
            // Two words mean a colour name, four or more mean three numbers. With exactly three
            // words the colour keeps its value, which is white if it was just added.
            if (n == 2)
                c->setColorByName(words[1]);
            else if (n >= 4)
                c->setValue(numberOf(words[1]), numberOf(words[2]),
                            numberOf(words[3]));
        }
        // A last line without a newline sets the end flag but still has text, so it is handled
        // before the loop stops.
        if (is.eof())
            break;
    }
}

void GRloadSceneColors()
{
    if (theColorsRead)
        return;
    // Set before the file is looked for, so a missing or unreadable file is not tried again until
    // GRresetSceneColors.
    theColorsRead = true;
    GRgetSceneColorTable();
    char *path = UTfindPathFile("config/3DSceneColors", nullptr);
    if (!path)
        return;
    std::unique_ptr<std::istream> in =
        vfsOpenRead(path, VFS_Purpose::RESOURCE, VFS_Access::trusted());
    std::free(path);
    if (in)
        GRreadSceneColors(*in);
}

// The given default counts only when the name is not in the table yet, since it is then stored.
// After a display option was built, an unlisted PointColor is already white, and asking for it
// with 0, 0, 1 still answers white. The reference stays valid until GRresetSceneColors.
const UT_Color &GRgetSceneColor(const char *name, float r, float g, float b)
{
    GRloadSceneColors();
    if (UT_Color *c = findColor(name))
        return *c;
    return *addColor(name, r, g, b);
}

namespace {

int deleteColor(UT_SymbolEntry *entry, const char *, void *)
{
    delete static_cast<UT_Color *>(entry->value);
    entry->value = nullptr;
    return 1; // go on
}

} // namespace

// The table holds untyped pointers, so the colours are deleted one by one before it. References
// from GRgetSceneColor end here, while display options keep their own copies. The next request
// reads the file again.
void GRresetSceneColors()
{
    if (theColors) {
        theColors->traverse(deleteColor, nullptr);
        delete theColors;
        theColors = nullptr;
    }
    theColorsRead = false;
}

// Display options -----------------------------------------------------------------

float GR_DisplayOption::getProcessLevel() { return theLevel; }

// A negative level means not read yet, so the next option built reads the environment again.
// Existing options keep their level.
void GR_DisplayOption::resetProcessLevel() { theLevel = -1.0f; }

// With stride and count both 1 the thinning test draws every item, and the 2 in furtherFlags keeps
// highlighted items pickable. The pick mask starts empty.
GR_DisplayOption::GR_DisplayOption()
    : modeThree(0), wordA(theDefaultA), wordB(theDefaultB), furtherFlags(2),
      primMask(0xFFFFFFFFu), pickMask(0), normalScale(0.2f), lod(1.0f),
      hiddenLine{2.0f, 2.0f}, group(nullptr), cullStride(1), cullCount(1),
      wireWidth(1.0f), transparentPass(1), spare(-1), fillOnly(0),
      viewMoving(0), myAuxIsSelected(0)
{
    // KELVO_LOD of 0.5 gives 0.5 and -2 falls back to 1. Text that is no number reads as 0, which
    // is not negative and so is kept.
    if (theLevel < 0) {
        if (const char *v = UTgetEnv("KELVO_LOD"))
            theLevel = numberOf(v);
        if (theLevel < 0)
            theLevel = 1.0f;
    }
    lod = theLevel;
    applySceneColors();
}

// Delegating first gives every member a value before the assignment, at the cost of a colour
// lookup that may read the colour file.
GR_DisplayOption::GR_DisplayOption(const GR_DisplayOption &other)
    : GR_DisplayOption()
{
    *this = other;
}

// The copy constructor relies on this list too, so a new member must be added here to be copied at
// all. The group is copied as a pointer and both options then refer to the same one.
GR_DisplayOption &GR_DisplayOption::operator=(const GR_DisplayOption &o)
{
    if (this == &o)
        return *this;
    modeThree = o.modeThree;
    wordA = o.wordA;
    wordB = o.wordB;
    furtherFlags = o.furtherFlags;
    primMask = o.primMask;
    pickMask = o.pickMask;
    normalScale = o.normalScale;
    lod = o.lod;
    hiddenLine[0] = o.hiddenLine[0];
    hiddenLine[1] = o.hiddenLine[1];
    group = o.group;
    cullStride = o.cullStride;
    cullCount = o.cullCount;
    wireWidth = o.wireWidth;
    transparentPass = o.transparentPass;
    spare = o.spare;
    fillOnly = o.fillOnly;
    viewMoving = o.viewMoving;
    copyColors(o);
    return *this;
}

void GR_DisplayOption::applySceneColors()
{
    for (int i = 0; i < GR_SCENE_COLOR_COUNT; i++)
        myColors[i] = GRgetSceneColor(theKeys[i], 1, 1, 1);
}

void GR_DisplayOption::copyColors(const GR_DisplayOption &o)
{
    for (int i = 0; i < GR_SCENE_COLOR_COUNT; i++)
        myColors[i] = o.myColors[i];
    myAuxIsSelected = o.myAuxIsSelected;
}

// Answers 0 only on reaching the tag N; a wrong heading, a bad value or an early end gives -1.
// Nothing is rolled back, so after -1 the option may be partly changed.
int GR_DisplayOption::load(std::istream &is)
{
    char word[32] = {0};
    is >> std::ws;
    // Limits the word to 31 characters and its terminator, so a longer one cannot overrun the
    // buffer.
    is.width(sizeof(word));
    if (!(is >> word) || std::strcmp(word, "GR_DisplayOption") != 0)
        return -1;
    // The numbers are read in turn and tested once; each one read before
    // a failing one keeps its new value.
    unsigned u = 0;
    float f = 0;
    is >> u;
    // The number before this one is read but not kept. Each value goes through a temporary because
    // a failed read can overwrite its target. Stored values 4 and 2 for stride and count make the
    // thinning test draw two items of every four.
    if (is >> u)
        furtherFlags = (furtherFlags & ~1u) | (u & 1u);
    if (is >> u)
        furtherFlags = (furtherFlags & ~2u) | ((u & 1u) << 1);
    if (is >> u)
        cullStride = u;
    if (is >> u)
        cullCount = u;
    if (is >> u)
        primMask = u;
    if (is >> u)
        pickMask = u;
    if (is >> f)
        normalScale = f;
    if (is >> f)
        lod = f;
    if (!is)
        return -1;
    for (UT_Color &c : myColors)
        if (c.load(is, 0) < 0)
            return -1;
    for (;;) {
        char tag = 0;
        if (!(is >> tag))
            return -1;
        switch (tag) {
        case 'A':
            if (auxColor().load(is, 0) < 0)
                return -1;
            break;
        case 'P':
            // The group reads its own record; without a group the record
            // is read and dropped.
            if (group && group->getOwner()) {
                if (group->getOwner()->loadGroup(*group, is, 0) < 0)
                    return -1;
            } else {
                ScratchGroups scratch;
                GB_Group *g = scratch.newGroup("__skipped__", 1);
                if (!g || scratch.loadGroup(*g, is, 0) < 0)
                    return -1;
            }
            break;
        case 'H':
            if (!(is >> hiddenLine[0] >> hiddenLine[1]))
                return -1;
            break;
        // A byte count, then that many decimal bytes. Bytes past the twelfth are read but dropped,
        // and a short record is filled with zeros, so a count of 4 sets modeThree and clears both
        // words. The lowest byte comes first whatever the machine: 1 2 0 0 in bytes 4 to 7 makes
        // wordA 513.
        case 'F': {
            unsigned n = 0;
            if (!(is >> n) || n > 128)
                return -1;
            unsigned char bytes[128];
            for (unsigned i = 0; i < n; i++) {
                long v = 0;
                if (!(is >> v))
                    return -1;
                bytes[i] = (unsigned char)(v & 0xFF);
            }
            unsigned char record[12] = {0};
            std::memcpy(record, bytes, n < 12 ? n : 12);
            auto word32 = [&record](int at) {
                return uint32_t(record[at]) | (uint32_t(record[at + 1]) << 8) |
                       (uint32_t(record[at + 2]) << 16) |
                       (uint32_t(record[at + 3]) << 24);
            };
            modeThree = int32_t(word32(0));
            wordA = word32(4);
            wordB = word32(8);
            break;
        }
        case 'N':
            return 0;
        // An unknown tag is skipped as a single character, and whatever follows it is read as
        // further tags.
        default:
            break;
        }
    }
}

// Colours, masks, the group and the second hidden line value are not compared, so 1 does not mean
// the options are equal throughout.
int GR_DisplayOption::sameDisplay(const GR_DisplayOption &o) const
{
    return (wordA & theSameA) == (o.wordA & theSameA) &&
           (wordB & theSameB) == (o.wordB & theSameB) &&
           modeThree == o.modeThree && furtherFlags == o.furtherFlags &&
           cullCount == o.cullCount && cullStride == o.cullStride &&
           wireWidth == o.wireWidth && normalScale == o.normalScale &&
           lod == o.lod && hiddenLine[0] == o.hiddenLine[0];
}

// The kinds are bits and one that qualifies is enough. While the view moves with GR_B_MOVE_WIRE
// set, the plain tests for 1, 2 and 8 are off, and those kinds count only together with 4 and
// GR_B_HIDDEN_MOVING. So kinds 5 then answers 1 if GR_B_HIDDEN_DISPLAY is set, whatever the
// display mode.
int GR_DisplayOption::useHiddenLine(int kinds) const
{
    if (!(wordB & GR_B_HIDDEN_WIRE))
        return 0;
    const bool moveWire = (wordB & GR_B_MOVE_WIRE) != 0;
    const bool m = viewMoving != 0 && moveWire;
    if ((kinds & 1) && getDisplayMode() != 2 && !m &&
        (wordB & GR_B_HIDDEN_DISPLAY))
        return 1;
    if ((kinds & 4) && moveWire && viewMoving && (wordB & GR_B_HIDDEN_MOVING))
        return ((kinds & 1) && (wordB & GR_B_HIDDEN_DISPLAY)) ||
               ((kinds & 2) && (wordB & GR_B_HIDDEN_TEMPLATE)) ||
               ((kinds & 8) && (wordB & GR_B_HIDDEN_TEMPLATE));
    if ((kinds & 2) && !m && (wordB & GR_B_HIDDEN_TEMPLATE))
        return 1;
    if ((kinds & 8) && !m)
        return (wordB & GR_B_HIDDEN_THIRD) != 0;
    return 0;
}

// Only the low two bits count, so 5 is taken as 1. Mode 1 is stored as 3 when modeThree is set at
// the time of the call; changing modeThree later does not alter the stored mode.
void GR_DisplayOption::setDisplayMode(short mode)
{
    uint32_t m = uint32_t(mode) & 3u;
    if (m == 1 && modeThree != 0)
        m = 3;
    wordB = (wordB & ~(3u << GR_B_MODE_SHIFT)) | (m << GR_B_MODE_SHIFT);
}
