/*
 * Cooks an L-system node: the parameters are copied into a GU_LSystem engine held by the node, the
 * engine generates into the output detail, and the resulting string is listed as messages. The
 * engine reaches back through static callbacks for channel values, colours and leaf geometry; each
 * gets its object as an untyped pointer. A leaf request can set variables and make an input cook
 * again in the middle of this cook, so the node tracks which inputs it holds locked. The callbacks
 * read the context saved by the cook, which must therefore be set before the engine runs. The
 * parameter table and the cook are tied by token strings alone, so a renamed token must change in
 * both.
 */
#include "sop/SOP_LSystem.h"

#include <cstdio>
#include <string>

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "op/OP_Network.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// SOP message codes of this operator.
enum {
    LSYS_STRING = 6,        // "Lsystem string:"
    LSYS_TEXT = 7,          // "%s"
    LSYS_BAD_RASTER = 8,    // "%s is an invalid raster file."
    LSYS_STAMP_CONFLICT = 59 // "Potential stamp conflict: %s. "
};

// Type words of the layout that have no named word.
const unsigned theUVWFloat = PRM_TYPE_FLOAT | PRM_VEC_UVW | PRM_TYPE_LINKABLE;
const unsigned theImageNameFile = PRM_TYPE_STRING | PRM_TYPE_FILE | PRM_TYPE_FILE_IMAGE_NAME;
static_assert(theUVWFloat == 0x222 && theImageNameFile == 0x70203,
              "type words keep their stored values");

// The engine's limit sizes the name array and the cook's rule loop, but the 25 names, the table
// rows and the page counts are written out by hand. Raising the limit alone gives no new fields.
const int theRuleCount = GU_LSystem::theMaxRules;
// The displayed string: at most this many characters, in lines of 40, at
// most 20 lines.
const int theDisplayChars = 799;
const int theDisplayLine = 40;
const int theDisplayLines = 20;

// Tests for null before reading the first character, since a UT_String may hold no buffer. Callers
// use it to put "" in place of null, which must not be assigned to a std::string.
bool hasText(const UT_String &s) { return s.buffer() && *s.buffer(); }

} // namespace

// The table and all it points to are function statics: they are built on the first call, stay
// valid afterwards, and are shared by every caller. The empty template at the end closes the list.
PRM_Template *SOPgetLSystemTemplates()
{
    // Each number is how many of the following rows belong to that page, so a row added or moved
    // in the table needs its count changed here. The 11 of Geometry run from type to pointwidth;
    // Rules has 1, the inner switcher.
    static PRM_Default pages[] = {PRM_Default(11, "Geometry"), PRM_Default(8, "Tube"),
                                  PRM_Default(8, "Values"), PRM_Default(6, "Funcs"),
                                  PRM_Default(1, "Rules")};
    static PRM_Name typeName("type", "Type");
    static PRM_Name typeItems[] = {PRM_Name("skel", "Skeleton"), PRM_Name("tube", "Tube"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name generations("generations", "Generations");
    static PRM_Name randscale("randscale", "Random Scale");
    static PRM_Name randseed("randseed", "Random Seed");
    static PRM_Name contAngl("contAngl", "Continuous Angles");
    static PRM_Name contLength("contLength", "Continuous Length");
    static PRM_Name contWidth("contWidth", "Continuous Width");
    static PRM_Name doColor("doColor", "Apply Color");
    static PRM_Name colorMap("colorMap", "Image File");
    static PRM_Name inc("inc", "UV Increment");
    static PRM_Name pointwidth("pointwidth", "Point Width Attribute");
    static PRM_Name tension("tension", "Tension");
    static PRM_Name smooth("smooth", "Branch Blend");
    static PRM_Name thickinit("thickinit", "Thickness");
    static PRM_Name thickscale("thickscale", "Thickness Scale");
    static PRM_Name doTexture("doTexture", "Apply Tube Texture Coordinates");
    static PRM_Name vertinc("vertinc", "Vertical Increment");
    static PRM_Name stepinit("stepinit", "Step Size");
    static PRM_Name stepscale("stepscale", "Step Size Scale");
    static PRM_Name angleinit("angleinit", "Angle");
    static PRM_Name anglescale("anglescale", "Angle Scale");
    static PRM_Name varb("varb", "Variable b");
    static PRM_Name varc("varc", "Variable c");
    static PRM_Name vard("vard", "Variable d");
    static PRM_Name gravity("gravity", "Gravity");
    static PRM_Name picfile("picfile", "Pic Image File");
    static PRM_Name grpprefix("grpprefix", "Group Prefix");
    static PRM_Name chanprefix("chanprefix", "Channel Prefix");
    static PRM_Name stampA("stampA", "Leaf Param A");
    static PRM_Name stampB("stampB", "Leaf Param B");
    static PRM_Name stampC("stampC", "Leaf Param C");
    static PRM_Name rulesSwitcher("rules", "Rules");
    // Three pages of 9 cover the 27 rows after the inner switcher: context, premise and rules 1 to
    // 7, then rules 8 to 16, then rules 17 to 25.
    static PRM_Default rulePages[] = {PRM_Default(9, "Rules 1"), PRM_Default(9, "Rules 2"),
                                      PRM_Default(9, "Rules 3")};
    static PRM_Name context("context", "Context Ignore");
    static PRM_Name premise("premise", "Premise");
    // The cook builds these tokens as "rule" plus a number counted from 1, so entry 0 must stay
    // "rule1" and the numbering must have no gaps.
    static PRM_Name ruleNames[theRuleCount] = {
        PRM_Name("rule1", "Rule 1"),   PRM_Name("rule2", "Rule 2"),
        PRM_Name("rule3", "Rule 3"),   PRM_Name("rule4", "Rule 4"),
        PRM_Name("rule5", "Rule 5"),   PRM_Name("rule6", "Rule 6"),
        PRM_Name("rule7", "Rule 7"),   PRM_Name("rule8", "Rule 8"),
        PRM_Name("rule9", "Rule 9"),   PRM_Name("rule10", "Rule 10"),
        PRM_Name("rule11", "Rule 11"), PRM_Name("rule12", "Rule 12"),
        PRM_Name("rule13", "Rule 13"), PRM_Name("rule14", "Rule 14"),
        PRM_Name("rule15", "Rule 15"), PRM_Name("rule16", "Rule 16"),
        PRM_Name("rule17", "Rule 17"), PRM_Name("rule18", "Rule 18"),
        PRM_Name("rule19", "Rule 19"), PRM_Name("rule20", "Rule 20"),
        PRM_Name("rule21", "Rule 21"), PRM_Name("rule22", "Rule 22"),
        PRM_Name("rule23", "Rule 23"), PRM_Name("rule24", "Rule 24"),
        PRM_Name("rule25", "Rule 25")};

    // The default called nine holds 0.9, not 9; it serves both the thickness scale and the step
    // scale.
    static PRM_Default seven(7), nine(0.9f),
        angle28(28), angleScale(0.7f);
    // Shared by the colour map and the turtle's picture file: changing it changes the default of
    // both.
    static PRM_Default mapDefault(0, "$KFS/kelvo/Map/default.tif");
    // "lsys" is the default of the group prefix, the channel prefix and the first leaf parameter.
    // The other two leaf parameters start empty, and an empty name is not stamped.
    static PRM_Default lsysDefault(0, "lsys"), emptyDefault(0, "");
    static PRM_Default contextDefault(0, "F+-"), premiseDefault(0, "FFFA");
    static PRM_Default rule1Default(0, "A=!\"[B]////[B]////B"), rule2Default(0, "B=&FFFA");

    // These ranges have ends of the UI kind, unlike a PRM_RANGE_HARD one, so the cook has to cope
    // with values beyond them.
    static PRM_Range unitRange(PRM_RANGE_UI, -1, PRM_RANGE_UI, 1);
    static PRM_Range seedRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    static PRM_Range incRange(PRM_RANGE_UI, 0.01f, PRM_RANGE_UI, 1);
    static PRM_Range thickRange(PRM_RANGE_UI, 0.01f, PRM_RANGE_UI, 1);
    static PRM_Range stepRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    static PRM_Range varRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    static PRM_Range gravityRange(PRM_RANGE_UI, -50, PRM_RANGE_UI, 50);

    // Row order matters twice: the switchers hand out rows to their pages by count, and the rule
    // rows index ruleNames from 0, so LSYS_RULE(2) is the row of rule3.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 5, &PRMstdswitcherName, pages),
        // Geometry
        PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMzeroDefaults, &typeMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &generations, &seven, nullptr, &PRMrange11),
        PRM_Template(PRM_WORD_FLOAT, 1, &randscale, PRMzeroDefaults, nullptr, &unitRange),
        PRM_Template(PRM_WORD_INT, 1, &randseed, PRMzeroDefaults, nullptr, &seedRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &contAngl, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &contLength, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &contWidth, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &doColor, PRMzeroDefaults),
        PRM_Template(theImageNameFile, 1, &colorMap, &mapDefault),
        PRM_Template(theUVWFloat, 2, &inc, PRMpointOneDefaults, nullptr, &incRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &pointwidth, PRMzeroDefaults),
        // Tube
        PRM_Template(PRM_WORD_INT, 1, &PRMrowsName, PRMthreeDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_INT, 1, &PRMcolsName, PRMthreeDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_FLOAT, 1, &tension, PRMthreeDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_FLOAT, 1, &smooth, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &thickinit, PRMpointOneDefaults, nullptr, &thickRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &thickscale, &nine, nullptr, &unitRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &doTexture, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &vertinc, PRMpointOneDefaults),
        // Values
        PRM_Template(PRM_WORD_FLOAT, 1, &stepinit, PRMpointOneDefaults, nullptr, &stepRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &stepscale, &nine, nullptr, &unitRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &angleinit, &angle28, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_FLOAT, 1, &anglescale, &angleScale, nullptr, &unitRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &varb, PRMoneDefaults, nullptr, &varRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &varc, PRMoneDefaults, nullptr, &varRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &vard, PRMoneDefaults, nullptr, &varRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &gravity, PRMzeroDefaults, nullptr, &gravityRange),
        // Funcs
        PRM_Template(PRM_WORD_IMAGE_FILE, 1, &picfile, &mapDefault),
        PRM_Template(PRM_WORD_STRING, 1, &grpprefix, &lsysDefault),
        PRM_Template(PRM_WORD_STRING, 1, &chanprefix, &lsysDefault),
        PRM_Template(PRM_WORD_STRING, 1, &stampA, &lsysDefault),
        PRM_Template(PRM_WORD_STRING, 1, &stampB, &emptyDefault),
        PRM_Template(PRM_WORD_STRING, 1, &stampC, &emptyDefault),
        // Rules
        PRM_Template(PRM_WORD_SWITCHER, 3, &rulesSwitcher, rulePages),
        PRM_Template(PRM_WORD_STRING, 1, &context, &contextDefault),
        PRM_Template(PRM_WORD_STRING, 1, &premise, &premiseDefault),
        PRM_Template(PRM_WORD_STRING, 1, &ruleNames[0], &rule1Default),
        PRM_Template(PRM_WORD_STRING, 1, &ruleNames[1], &rule2Default),
#define LSYS_RULE(n) PRM_Template(PRM_WORD_STRING, 1, &ruleNames[n], &emptyDefault)
        LSYS_RULE(2), LSYS_RULE(3), LSYS_RULE(4), LSYS_RULE(5), LSYS_RULE(6),
        LSYS_RULE(7), LSYS_RULE(8), LSYS_RULE(9), LSYS_RULE(10), LSYS_RULE(11),
        LSYS_RULE(12), LSYS_RULE(13), LSYS_RULE(14), LSYS_RULE(15), LSYS_RULE(16),
        LSYS_RULE(17), LSYS_RULE(18), LSYS_RULE(19), LSYS_RULE(20), LSYS_RULE(21),
        LSYS_RULE(22), LSYS_RULE(23), LSYS_RULE(24),
#undef LSYS_RULE
        PRM_Template()};
    return t;
}

SOP_LSystem::SOP_LSystem(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
}

SOP_LSystem::~SOP_LSystem() = default;

// Takes over the messages waiting in the global manager before reading the severity, so that the
// result also covers what was reported since the last call. It is used both as a checkpoint in the
// cook and for its return value.
int SOP_LSystem::gather()
{
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Looks up a channel of this node named by the prefix followed by the index: prefix "lsys" and
// index 2 read "lsys2". A missing collection or channel gives 0 and no message.
float SOP_LSystem::channelCallback(int index, void *data)
{
    auto *self = static_cast<SOP_LSystem *>(data);
    // Set before the lookup, so merely asking for a channel marks the node time dependent, even
    // when none is found.
    self->flags().timeDependent = 1;
    CH_Collection *channels = self->getChannels();
    if (!channels)
        return 0.0f;
    char name[600];
    std::snprintf(name, sizeof(name), "%s%d", self->myChannelPrefix.c_str(), index);
    CH_Channel *ch = channels->getChannel(name);
    return ch ? channels->evalChannel(ch, self->myContext.time) : 0.0f;
}

// Here data is the texture map set as colorData, not the node as in the other two callbacks;
// mixing them up would make the cast invalid.
void SOP_LSystem::colorCallback(float u, float v, float rgb[3], void *data)
{
    auto *map = static_cast<IMG_TextureMap *>(data);
    // Black is the answer when there is no map or no lookup function. The fourth component is
    // passed to the lookup but dropped afterwards.
    float rgba[4] = {0, 0, 0, 1};
    if (map && map->lookup)
        map->lookup(map, map->getEntry(), u, v, rgba);
    rgb[0] = rgba[0];
    rgb[1] = rgba[1];
    rgb[2] = rgba[2];
}

// Packs the three numbers and forwards to the member function; the result may be null, which means
// no geometry for this symbol.
const GU_Detail *SOP_LSystem::leafCallback(char symbol, float a, float b, float c, void *data)
{
    const float values[3] = {a, b, c};
    return static_cast<SOP_LSystem *>(data)->leaf(symbol, values);
}

// Sets one leaf variable and returns 1 when the caller should count it as changed, else 0. An
// empty name or a missing channel manager counts as unchanged.
int SOP_LSystem::stamp(const std::string &name, float value, int index)
{
    CH_Manager *ch = channelManager();
    if (name.empty() || !ch)
        return 0;
    // Goes in as this node; after a conflict it is read back as the other node that uses the
    // variable, and may be null.
    void *owner = this;
    const int r = ch->setVariable(name.c_str(), value, &owner);
    if (r == 0)
        return 0;
    // A negative result is a conflict, yet it still returns 1 below, so the input cooks again. The
    // flag limits the warning to one per parameter and cook, as a string may ask for thousands of
    // leaves.
    if (r < 0 && !myConflictReported[index]) {
        auto *other = static_cast<OP_Node *>(owner);
        UT_String path;
        if (other) {
            // Records a data dependency on the other node involved in the conflict.
            addExtraInput(other, OP_DEP_DATA);
            other->getFullPath(path);
        }
        // The message argument is the path, a space and the variable name; the path part stays
        // empty if the owner or its path is unknown.
        const std::string arg = std::string(path.buffer() ? path.buffer() : "") + " " + name;
        UTaddWarning("SOP", LSYS_STAMP_CONFLICT, arg.c_str());
        myConflictReported[index] = true;
    }
    return 1;
}

// Returns the geometry for a leaf symbol, cooking the input again if a stamped value changed. Null
// is returned after an error, for a symbol without an input, for an unconnected input and for a
// failed lock.
const GU_Detail *SOP_LSystem::leaf(char symbol, const float values[3])
{
    if (gather() >= UT_SEVERITY_ERROR)
        return nullptr;
    int changed = 0;
    // Parameters the symbol did not give are skipped, so their variables are left as they are. For
    // (0.5, unset, unset) one stamp is tried, and changed ends as 0 or 1.
    for (int i = 0; i < 3; i++)
        if (values[i] != GU_LSysExpr::theUnset)
            changed += stamp(myStampNames[i], values[i], i);
    // The variables are already set by now, so a symbol other than J, K or M, or one whose input
    // is not wired, has stamped its values even though it yields null.
    const int input = symbol == 'J' ? 0 : symbol == 'K' ? 1 : symbol == 'M' ? 2 : -1;
    if (input < 0 || !getInput(input))
        return nullptr;
    // With no change the geometry already cooked is used again, which spares a cook for repeated
    // leaves with equal values.
    if (changed > 0) {
        // The input cooks again with the new values, even when this
        // frame's cooks already made it.
        if (OP_Node *in = getInput(input))
            in->flags().forceCook = 1;
        // The old lock is given up before the new one is taken, which keeps locks and unlocks
        // paired through any number of leaves.
        if (myInputLocked[input])
            unlockInput(input);
        // The outcome is stored because the end of the cook unlocks by this flag: after a failed
        // lock it stays false and the input is not unlocked a second time.
        myInputLocked[input] = lockInput(input, myContext) != 0;
        myStampCooks++;
        if (!myInputLocked[input])
            return nullptr;
    }
    return inputGeo(input, myContext);
}

// Reads an image into the node's own array of bytes, which outlives the local raster and which the
// engine is later pointed at. On failure the node is left without a picture.
void SOP_LSystem::loadPicture(const char *name)
{
    IMG_Raster raster;
    raster.setDepth(0);
    // A picture that does not load is a warning of this operator: what the
    // image library reported is replaced by it.
    UT_ErrorManager *em = UTgetErrorManager();
    // Marks where the loader's own messages begin, so that errors reported earlier survive the
    // removal below.
    const int before = em->getNumErrors();
    const int loaded = raster.load(myContext.dataAccess(), name, 2, 0, 0,
                                   myContext.interrupt);
    if (!loaded || !raster.getRaster() || raster.getXres() <= 0 || raster.getYres() <= 0) {
        // Removes from the end, so the remaining indices stay valid. Each error is deleted while
        // the manager can still hand it out, and its slot is dropped after that.
        while (em->getNumErrors() > before) {
            const int last = em->getNumErrors() - 1;
            delete em->getError(last);
            em->removeError(last);
        }
        UTaddWarning("SOP", LSYS_BAD_RASTER, name);
        myEngine.picture = nullptr;
        myHavePicture = false;
        // Forgetting the name makes the next cook try the load again, even if the parameter still
        // holds the same text.
        myPictureName.clear();
        return;
    }
    myPicture.xres = raster.getXres();
    myPicture.yres = raster.getYres();
    myPicture.rgb.resize(size_t(myPicture.xres) * size_t(myPicture.yres) * 3);
    for (int y = 0; y < myPicture.yres; y++)
        for (int x = 0; x < myPicture.xres; x++) {
            const UT_RGBA *px = raster.getPixel(short(x), short(y));
            // Rows follow each other without padding, three bytes to a pixel: at width 4, pixel
            // (1, 2) starts at (2 * 4 + 1) * 3 = 27. The size_t casts keep the product from
            // overflowing an int for large pictures.
            unsigned char *dst = &myPicture.rgb[(size_t(y) * size_t(myPicture.xres) + size_t(x)) * 3];
            dst[0] = px->r;
            dst[1] = px->g;
            dst[2] = px->b;
        }
    myHavePicture = true;
    // Stored once the pixels are in place; the cook compares against it to avoid loading the same
    // name again.
    myPictureName = name;
}

// Lists the generated string as node messages: first its length against the engine's capacity,
// then the symbols with their parameters, cut to the display limit.
void SOP_LSystem::showString()
{
    const int length = myEngine.length();
    char arg[64];
    std::snprintf(arg, sizeof(arg), "(%d / %d)", length, myEngine.capacity());
    UTaddMessage("SOP", LSYS_STRING, arg);
    std::string text;
    bool cut = false;
    const std::string &syms = myEngine.symbols();
    for (int i = 0; i < length && !cut; i++) {
        std::string item(1, syms[size_t(i)]);
        bool first = true;
        // Parameters that are set follow the symbol in brackets, as in F(0.5,2). Unset ones leave
        // no gap, so the position in the brackets does not tell which parameter it was.
        for (int k = 0; k < GU_LSysSymbols::theParms; k++) {
            const float v = myEngine.parm(k, i);
            if (v == GU_LSysExpr::theUnset)
                continue;
            char num[32];
            std::snprintf(num, sizeof(num), "%g", double(v));
            item += (first ? "(" : ",");
            item += num;
            first = false;
        }
        if (!first)
            item += ")";
        // An item that would pass the limit is split: with 797 characters so far, "F(0.5)" would
        // make 803, so just "F(" is added and the text ends at exactly 799. A text that reaches
        // 799 without a split is not marked as cut.
        if (int(text.size() + item.size()) > theDisplayChars) {
            text.append(item, 0, size_t(theDisplayChars) - text.size());
            cut = true;
        } else {
            text += item;
        }
    }
    int lines = 0;
    // A full text of 799 characters makes 19 lines of 40 and one of 39, which just fits the 20
    // lines; raising the character limit alone would drop the tail.
    for (size_t at = 0; at < text.size() && lines < theDisplayLines; at += theDisplayLine) {
        UTaddMessage("SOP", LSYS_TEXT, text.substr(at, theDisplayLine).c_str());
        lines++;
    }
    if (cut)
        UTaddMessage("SOP", LSYS_TEXT, "...");
}

// Runs in a fixed order: lock the inputs, clear what the last cook left, fill the engine,
// generate, then release locks, variables and borrowed pointers. Once the inputs are locked there
// is no early return, so the release steps at the end are reached after errors too.
int SOP_LSystem::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR)
        return gather();
    // All inputs count as locked from here; leaf() may clear a flag when a new lock fails.
    for (bool &locked : myInputLocked)
        locked = true;
    // Paired with destroyStashed() near the end, once the engine has finished with the output.
    gdp->stashAll();
    // Attributes the turtle adds only when asked: a cook without them
    // must not show the last cook's.
    gdp->destroyAttribute("width", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    gdp->destroyDiffuseAttribute(GEO_POINT_DICT);
    gdp->destroyTextureAttribute(GEO_POINT_DICT);
    gdp->destroyNormalAttribute(GEO_POINT_DICT);
    CH_Manager *ch = channelManager();
    // Variables still registered to this node are released before any leaf stamps new ones; the
    // same is done again at the end of the cook.
    if (ch)
        ch->releaseVariables(this);
    // The engine lives as long as the node, so without this the rules of the last cook would
    // remain beside those added below.
    myEngine.clearRules();
    // The callbacks get no context from the engine and read this copy; loadPicture() uses it as
    // well, so it has to be set before both.
    myContext = ctx;
    const float t = ctx.time;

    UT_String s;
    evalString(s, "chanprefix", 0, t, 0);
    myChannelPrefix = hasText(s) ? s.buffer() : "";
    static const char *const stampTokens[3] = {"stampA", "stampB", "stampC"};
    for (int i = 0; i < 3; i++) {
        evalString(s, stampTokens[i], 0, t, 0);
        myStampNames[i] = hasText(s) ? s.buffer() : "";
        // Allows each leaf parameter one conflict warning in the new cook.
        myConflictReported[i] = false;
    }

    evalString(s, "picfile", 0, ctx, 1);
    // The picture is kept between cooks and loaded only when the name differs from the one held.
    if (hasText(s) && s.buffer() != myPictureName)
        loadPicture(s.buffer());

    for (int n = 1; n <= theRuleCount; n++) {
        const std::string token = "rule" + std::to_string(n);
        evalString(s, token.c_str(), 0, t, 0);
        // Empty fields are skipped, so gaps close up: with rule1 and rule3 filled, the engine
        // receives two rules in that order.
        if (hasText(s))
            myEngine.addRule(s.buffer());
    }
    evalString(s, "premise", 0, t, 0);
    myEngine.premise = hasText(s) ? s.buffer() : "";
    evalString(s, "context", 0, t, 0);
    myEngine.contextIgnore = hasText(s) ? s.buffer() : "";
    evalString(s, "grpprefix", 0, t, 0);
    myEngine.groupPrefix = hasText(s) ? s.buffer() : "";

    GU_LSystem &e = myEngine;
    e.interrupt = ctx.interrupt;
    // The menu and the toggles are read at time 0, not at the cook's time, so the same value
    // applies at every frame.
    e.type = evalInt("type", 0, 0.0f);
    e.continuousAngles = evalInt("contAngl", 0, 0.0f);
    e.continuousLength = evalInt("contLength", 0, 0.0f);
    e.continuousWidth = evalInt("contWidth", 0, 0.0f);
    e.pointWidth = evalInt("pointwidth", 0, 0.0f);
    const int doColor = evalInt("doColor", 0, 0.0f);
    e.tubeTexture = evalInt("doTexture", 0, 0.0f);
    e.generations = evalFloat("generations", 0, ctx);
    // Written as a negated test because every comparison with NaN is false: a plain "less than 0"
    // would let NaN through.
    if (!(e.generations >= 0.0f))
        e.generations = 0.0f; // NaN or below the hard bound
    e.uIncrement = evalFloat("inc", 0, ctx);
    e.vIncrement = evalFloat("inc", 1, ctx);
    e.verticalIncrement = evalFloat("vertinc", 0, ctx);
    e.b = evalFloat("varb", 0, ctx);
    e.c = evalFloat("varc", 0, ctx);
    e.d = evalFloat("vard", 0, ctx);
    e.stepSize = evalFloat("stepinit", 0, ctx);
    e.angle = evalFloat("angleinit", 0, ctx);
    e.thickness = evalFloat("thickinit", 0, ctx);
    e.stepScale = evalFloat("stepscale", 0, ctx);
    e.angleScale = evalFloat("anglescale", 0, ctx);
    e.thicknessScale = evalFloat("thickscale", 0, ctx);
    e.rows = evalInt("rows", 0, ctx);
    e.cols = evalInt("cols", 0, ctx);
    e.tension = evalFloat("tension", 0, ctx);
    e.branchBlend = evalFloat("smooth", 0, ctx);
    e.randomScale = evalFloat("randscale", 0, ctx);
    e.randomSeed = evalInt("randseed", 0, ctx);
    e.gravity = evalFloat("gravity", 0, ctx);
    e.picture = myHavePicture ? &myPicture : nullptr;
    // The fourth input is optional and is handed over directly rather than through leafLookup.
    e.metaGeometry = getInput(3) ? inputGeo(3, ctx) : nullptr;
    e.output = gdp;
    e.channelLookup = channelCallback;
    e.leafLookup = leafCallback;
    e.callbackData = this;
    // Cleared first because the engine keeps its fields between cooks: with colour switched off it
    // would otherwise go on using the last map.
    e.colorLookup = nullptr;
    e.colorData = nullptr;
    if (doColor) {
        // Made on first use and then kept, so a node that never applies colour has no map.
        if (!myColorMap)
            myColorMap = std::make_unique<IMG_TextureMap>();
        evalString(s, "colorMap", 0, ctx, 1);
        myColorMap->setMap(ctx.dataAccess(), hasText(s) ? s.buffer() : "");
        myColorMap->setFiltering(1, 0);
        e.colorLookup = colorCallback;
        e.colorData = myColorMap.get();
    }

    // Errors from reading the parameters or loading files stop the generation here, but the
    // clean-up below still runs.
    if (gather() < UT_SEVERITY_ERROR) {
        e.generate();
        if (e.length() > 0)
            showString();
        // Step lengths and their scales compound along the string: far
        // past their ranges they carry the turtle past the largest float.
        SOPcheckFinitePoints(*gdp);
    }

    // Inputs 0 to 2 are unlocked by their flag, which a leaf may have cleared. Input 3 has no such
    // test, since leaf() never locks it again; unconnected inputs are passed over.
    for (int i = 0; i < 4; i++) {
        if (i < 3 && !myInputLocked[i])
            continue;
        if (getInput(i))
            unlockInput(i);
    }
    if (ch)
        ch->releaseVariables(this);
    gdp->destroyStashed();
    // Both pointers were borrowed for this cook. The engine outlives it, and input 3 has just been
    // unlocked, so neither may be kept.
    e.output = nullptr;
    e.metaGeometry = nullptr;
    // A last collection, so that the string listing and the result of the finite point check also
    // reach the node and its severity.
    return gather();
}
