/*
 * Cooks points and polygons into gdp in a fixed order: take the input's geometry, optionally drop
 * its primitives, append the switched-on points, build polygons from patterns or from groups, then
 * optionally remove unused points. Patterns and groups are resolved against gdp as it stands, so
 * they may name points placed a moment earlier. Local variables in the parameters are answered by
 * evalVariableValue from gdp, myPointNumbers and the input's box while the cook is under way.
 * Errors gathered between the stages stop the later ones; once the inputs are locked, the closing
 * clean-up runs either way.
 */
#include "sop/SOP_Add.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "op/OP_ParmOwner.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// SOP warning: a pattern word that selects no valid points.
const int SOP_WARN_BAD_FACE = 9;

// The columns are toggle, position and weight, the same order as k in pointSlot, so a name and its
// slot must be changed together.
const char *const thePointParms[SOP_Add::MAX_POINTS][3] = {
    {"usept0", "pt0", "weight0"}, {"usept1", "pt1", "weight1"}, {"usept2", "pt2", "weight2"},
    {"usept3", "pt3", "weight3"}, {"usept4", "pt4", "weight4"}, {"usept5", "pt5", "weight5"}};
const char *const thePolyParms[SOP_Add::MAX_POINTS][2] = {
    {"prim0", "closed0"}, {"prim1", "closed1"}, {"prim2", "closed2"},
    {"prim3", "closed3"}, {"prim4", "closed4"}, {"prim5", "closed5"}};

struct WordWalk {
    std::vector<int> *out;
    size_t limit;
    bool full;
};

int visitNumber(int n, int, void *data)
{
    WordWalk *w = static_cast<WordWalk *>(data);
    // The test comes before the append, so a word may fill out to exactly limit numbers: with
    // limit 3 the third still goes in, and only a fourth sets full and ends the walk.
    if (w->out->size() >= w->limit) {
        w->full = true;
        return 0;
    }
    w->out->push_back(n);
    return 1;
}

// Slots of the index cache every add node shares: three per placed point,
// two per pattern polygon, then the single parameters.
enum SOP_AddParmSlot {
    SLOT_POINTS = 0,                              // usept, pt, weight of point i at 3i
    // With MAX_POINTS 6 the points take slots 0 to 17 and the polygons 18 to 29, keep is 30 and
    // SLOT_COUNT comes to 37. The closed toggle of polygon 5 sits at 18 + 2 * 5 + 1 = 29.
    SLOT_POLYGONS = 3 * SOP_Add::MAX_POINTS,      // prim, closed of polygon i at 2i
    SLOT_KEEP = SLOT_POLYGONS + 2 * SOP_Add::MAX_POINTS,
    SLOT_SWITCHER,
    SLOT_GROUP,
    SLOT_ADD,
    SLOT_INC,
    SLOT_CLOSEDALL,
    SLOT_REMOVE,
    SLOT_COUNT
};

const int theIndexCacheSize = 64;
static_assert(SLOT_COUNT <= theIndexCacheSize, "every parameter has a slot");

// Made by the first add node constructed.
int *addIndexCache()
{
    static int *const cache = OP_ParmOwner::allocIndexCache(theIndexCacheSize);
    return cache;
}

int *slot(int which) { return &addIndexCache()[which]; }
int *pointSlot(int i, int k) { return slot(SLOT_POINTS + 3 * i + k); }
int *polySlot(int i, int k) { return slot(SLOT_POLYGONS + 2 * i + k); }

} // namespace

SOP_Add::SOP_Add(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    addIndexCache();
}

// The names, defaults and vector are static because the templates are given their addresses and
// the caller gets a bare pointer into t, which must not grow once it is built.
PRM_Template *SOPgetAddTemplates()
{
    // Each tab default holds the number of entries on its page: 6 * 3 point parameters plus keep
    // make 19, and the inner switcher plus remove make 2. Adding a parameter to a page means
    // raising its count.
    static PRM_Default tabs[] = {PRM_Default(19, "Points"), PRM_Default(2, "Polygons")};
    static PRM_Name pointNames[SOP_Add::MAX_POINTS][3] = {
        {PRM_Name("usept0", "Point 0"), PRM_Name("pt0", "Point 0"), PRM_Name("weight0", "W")},
        {PRM_Name("usept1", "Point 1"), PRM_Name("pt1", "Point 1"), PRM_Name("weight1", "W")},
        {PRM_Name("usept2", "Point 2"), PRM_Name("pt2", "Point 2"), PRM_Name("weight2", "W")},
        {PRM_Name("usept3", "Point 3"), PRM_Name("pt3", "Point 3"), PRM_Name("weight3", "W")},
        {PRM_Name("usept4", "Point 4"), PRM_Name("pt4", "Point 4"), PRM_Name("weight4", "W")},
        {PRM_Name("usept5", "Point 5"), PRM_Name("pt5", "Point 5"), PRM_Name("weight5", "W")}};
    static PRM_Name keepName("keep", "Delete Geometry But Keep the Points");
    static PRM_Name polySwitcherName("switcher", nullptr);
    // By Pattern covers 6 * 2 entries, By Group covers group, add, inc and closedall. remove
    // follows these 16 and so belongs to the outer Polygons page.
    static PRM_Default polyTabs[] = {PRM_Default(12, "By Pattern"), PRM_Default(4, "By Group")};
    static PRM_Name polyNames[SOP_Add::MAX_POINTS][2] = {
        {PRM_Name("prim0", "Polygon"), PRM_Name("closed0", "Closed")},
        {PRM_Name("prim1", "Polygon"), PRM_Name("closed1", "Closed")},
        {PRM_Name("prim2", "Polygon"), PRM_Name("closed2", "Closed")},
        {PRM_Name("prim3", "Polygon"), PRM_Name("closed3", "Closed")},
        {PRM_Name("prim4", "Polygon"), PRM_Name("closed4", "Closed")},
        {PRM_Name("prim5", "Polygon"), PRM_Name("closed5", "Closed")}};
    static PRM_Name addName("add", "Add");
    static PRM_Name closedAllName("closedall", "Closed");
    static PRM_Name removeName("remove", "Remove Unused Points");
    static PRM_Default empty(0, "");
    // The polygon switcher's type: a switcher with the flag bit 0x20000000.
    static const unsigned POLY_SWITCHER = PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u;
    static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) == 0x20000401u,
                  "the polygon switcher's stored type");
    static std::vector<PRM_Template> t = [] {
        std::vector<PRM_Template> all;
        all.emplace_back(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, tabs);
        for (auto &p : pointNames) {
            all.emplace_back(PRM_WORD_TOGGLE, 1, 1, &p[0], PRMzeroDefaults);
            all.emplace_back(PRM_WORD_XYZ, 3, &p[1], PRMzeroDefaults);
            all.emplace_back(PRM_WORD_FLOAT, 1, &p[2], PRMoneDefaults, nullptr, &PRMrange5);
        }
        all.emplace_back(PRM_WORD_TOGGLE, 1, &keepName, PRMzeroDefaults);
        all.emplace_back(POLY_SWITCHER, 2, &polySwitcherName, polyTabs);
        for (auto &p : polyNames) {
            all.emplace_back(PRM_WORD_STRING, 2, 1, &p[0], &empty);
            all.emplace_back(PRM_WORD_TOGGLE, 1, &p[1], PRMzeroDefaults);
        }
        all.emplace_back(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPpointGroupMenu());
        all.emplace_back(PRM_WORD_MENU, 1, &addName, PRMzeroDefaults, &PRMpointGroupingMenu);
        all.emplace_back(PRM_WORD_INT, 1, &PRMincName, PRMtwoDefaults, nullptr, &PRMrange27);
        all.emplace_back(PRM_WORD_TOGGLE, 1, &closedAllName, PRMzeroDefaults);
        all.emplace_back(PRM_WORD_TOGGLE, 1, &removeName, PRMzeroDefaults);
        all.emplace_back();
        return all;
    }();
    return t.data();
}

const OP_LocalVariable *SOPgetAddVariables()
{
    static const OP_LocalVariable v[] = {
        {"PT0", SOP_ADD_PT0, 0},       {"PT1", SOP_ADD_PT0 + 1, 0},
        {"PT2", SOP_ADD_PT0 + 2, 0},   {"PT3", SOP_ADD_PT0 + 3, 0},
        {"PT4", SOP_ADD_PT0 + 4, 0},   {"PT5", SOP_ADD_PT0 + 5, 0},
        {"N", SOP_ADD_N, 0},           {"CEX", SOP_ADD_CEX, 0},
        {"CEY", SOP_ADD_CEY, 0},       {"CEZ", SOP_ADD_CEZ, 0},
        {"XMIN", SOP_ADD_XMIN, 0},     {"XMAX", SOP_ADD_XMAX, 0},
        {"YMIN", SOP_ADD_YMIN, 0},     {"YMAX", SOP_ADD_YMAX, 0},
        {"ZMIN", SOP_ADD_ZMIN, 0},     {"ZMAX", SOP_ADD_ZMAX, 0},
        {"SIZEX", SOP_ADD_SIZEX, 0},   {"SIZEY", SOP_ADD_SIZEY, 0},
        {"SIZEZ", SOP_ADD_SIZEZ, 0},   {nullptr, 0, 0}};
    return v;
}

SOP_Add::~SOP_Add() {}

// limit bounds the whole of out, not this word's share, so several words can be gathered in one
// vector. A rejected word is undone by cutting out back to its former size; after -1 the numbers
// walked so far stay in it.
int SOP_Add::walkWord(const char *word, int count, std::vector<int> &out, size_t limit)
{
    const size_t before = out.size();
    WordWalk w = {&out, limit, false};
    UT_String text(word);
    const int ok = text.traversePattern(count, &w, visitNumber, nullptr);
    if (w.full)
        return -1;
    if (!ok) {
        out.resize(before);
        return 0;
    }
    return 1;
}

// Measured when a cook first reads a box variable, then kept, so cooks that read none do not pay
// for it. It is the input's box, unaffected by what this node adds, and null without an input or
// outside a cook.
const UT_BoundingBox *SOP_Add::inputBox()
{
    if (!myInputGeo)
        return nullptr;
    if (!myBoxComputed) {
        myInputGeo->getBBox(&myBox);
        myBoxComputed = true;
    }
    return &myBox;
}

float SOP_Add::evalVariableValue(int index)
{
    if (index >= SOP_ADD_PT0 && index < SOP_ADD_PT0 + MAX_POINTS)
        return float(myPointNumbers[index - SOP_ADD_PT0]);
    // N is the last point's number, not the count, and follows gdp during the cook: with 8 input
    // points it reads 7 while the first placed point is evaluated and 8 for the next one.
    if (index == SOP_ADD_N)
        return gdp ? float(gdp->numPoints()) - 1.0f : -1.0f;
    // Other indices answer 0 here, which leaves SIZEZ as the only one that can reach the switch's
    // default.
    if (index < SOP_ADD_CEX || index > SOP_ADD_SIZEZ)
        return 0.0f;
    const UT_BoundingBox *b = inputBox();
    if (!b)
        return 0.0f;
    switch (index) {
    case SOP_ADD_CEX: return (b->xmin + b->xmax) * 0.5f;
    case SOP_ADD_CEY: return (b->ymin + b->ymax) * 0.5f;
    case SOP_ADD_CEZ: return (b->zmin + b->zmax) * 0.5f;
    case SOP_ADD_XMIN: return b->xmin;
    case SOP_ADD_XMAX: return b->xmax;
    case SOP_ADD_YMIN: return b->ymin;
    case SOP_ADD_YMAX: return b->ymax;
    case SOP_ADD_ZMIN: return b->zmin;
    case SOP_ADD_ZMAX: return b->zmax;
    case SOP_ADD_SIZEX: return b->xmax - b->xmin;
    case SOP_ADD_SIZEY: return b->ymax - b->ymin;
    default: return b->zmax - b->zmin;
    }
}

// The point count taken on entry includes the points placed earlier in this cook. A rejected word
// or an exceeded limit ends the walk, yet a polygon is still built from what was gathered, and the
// answer 0 stops the later patterns.
int SOP_Add::buildPatternPolygon(const char *pattern, int closed)
{
    const int count = int(gdp->numPoints());
    myWalk.clear();
    int ok = 1;
    UT_String words(pattern);
    char *argv[MAX_WORDS + 1];
    const int n = words.parseArgs(argv, MAX_WORDS + 1);
    for (int i = 0; i < n; i++) {
        // The patterns of one cook share the budget: if earlier ones took 4,000,000 of the
        // 4,194,304 vertices, 194,304 are left for this whole polygon. No walk outgrows its room,
        // so the difference is never negative when cast.
        const size_t room = size_t(MAX_PATTERN_VERTICES - myPatternVertices);
        const int walked = walkWord(argv[i], count, myWalk, room);
        if (walked < 0) {
            UTaddError("SOP", SOP_ERR_TEXT,
                       ("The polygon patterns walk more than " +
                        std::to_string(MAX_PATTERN_VERTICES) + " points.")
                           .c_str());
            ok = 0;
            break;
        }
        if (walked == 0) {
            UTaddWarning("SOP", SOP_WARN_BAD_FACE, argv[i]);
            ok = 0;
            break;
        }
    }
    // The polygon keeps the vertices walked before a rejected word.
    GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, int(myWalk.size()), !closed, 0);
    if (!poly)
        return 0;
    myPatternVertices += long(myWalk.size());
    for (size_t k = 0; k < myWalk.size(); k++)
        poly->getVertex(unsigned(k)).setPt(gdp->point(unsigned(myWalk[k])));
    return ok;
}

// Callback run per group or subgroup; closed points to the int in cookGeometry and is inverted
// because build takes an open flag. A null or empty group makes no polygon, and vertices follow
// the order in which the point list yields the points.
void SOP_Add::buildGroupPolygon(GB_Group *group, void *closed)
{
    if (!group || group->entries() <= 0)
        return;
    const GB_ElementList &points = gdp->pointList();
    GEO_PrimPoly *poly =
        GU_PrimPoly::build(gdp, group->entries(), !*static_cast<int *>(closed), 0);
    if (!poly)
        return;
    unsigned k = 0;
    for (GB_Element *e = points.head(group); e && k < unsigned(poly->getVertexCount());
         e = points.next(e, group))
        poly->getVertex(k++).setPt(static_cast<GEO_Point *>(e));
}

int SOP_Add::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    myBoxComputed = false;
    myInputGeo = nullptr;
    myPatternVertices = 0;
    if (getInput(0)) {
        duplicateInput(0, ctx);
        myInputGeo = inputGeo(0, ctx);
    } else {
        gdp->stashAll();
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        if (evalInt("keep", slot(SLOT_KEEP), 0, 0.0f)) {
            // A temporary group of the whole primitive list serves the deletion. It has to happen
            // before the polygon stage, or the polygons built there would be deleted too.
            GB_PrimitiveGroup *all = gdp->primitiveGroups().newWorkingGroup("__sop_add__", 1);
            if (all) {
                gdp->primitiveGroups().fillGroup(*all);
                gdp->deletePrimitives(*all, 0);
                gdp->primitiveGroups().destroyGroup(all);
            }
        }
        // A point's parameters are evaluated before it is appended, so N does not count it yet,
        // while the PT variables of lower-numbered points already hold this cook's numbers. With 8
        // input points and points 0 and 2 switched on, myPointNumbers begins 8, -1, 9.
        for (int i = 0; i < MAX_POINTS; i++) {
            if (!evalInt(thePointParms[i][0], pointSlot(i, 0), 0, 0.0f)) {
                myPointNumbers[i] = -1;
                continue;
            }
            const float w = evalFloat(thePointParms[i][2], pointSlot(i, 2), 0, t);
            const float z = evalFloat(thePointParms[i][1], pointSlot(i, 1), 2, t);
            const float y = evalFloat(thePointParms[i][1], pointSlot(i, 1), 1, t);
            const float x = evalFloat(thePointParms[i][1], pointSlot(i, 1), 0, t);
            GEO_Point *p = gdp->appendPoint();
            if (!p) {
                myPointNumbers[i] = -1;
                continue;
            }
            p->setPos(UT_Vector4(x, y, z, w));
            myPointNumbers[i] = int(gdp->numPoints()) - 1;
        }
        if (evalInt("switcher", slot(SLOT_SWITCHER), 0, 0.0f) == 0) {
            for (int i = 0; i < MAX_POINTS; i++) {
                UT_String pattern;
                evalString(pattern, thePolyParms[i][0], polySlot(i, 0), 0, t);
                if (!pattern.buffer() || !*pattern.buffer())
                    continue;
                if (!buildPatternPolygon(pattern.buffer(), evalInt(thePolyParms[i][1], polySlot(i, 1), 0, 0.0f)))
                    break;
            }
        } else {
            UT_String pattern;
            evalString(pattern, "group", slot(SLOT_GROUP), 0, t);
            const bool named = pattern.buffer() && *pattern.buffer();
            GB_PointGroup *group = nullptr;
            // A pattern that gives no group raises an error, so past the next severity test a null
            // group means that no pattern was entered.
            if (named) {
                group = parsePointGroups(pattern.buffer(), gdp);
                if (!group)
                    UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            }
            stealGlobalErrors();
            if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
                // Read at the whole part of the time, so a cook at 2.75 uses the value at 2. It is
                // kept in a local because the callback gets its address.
                int closed = evalInt("closedall", slot(SLOT_CLOSEDALL), 0, std::trunc(t)) != 0;
                const int mode = evalInt("add", slot(SLOT_ADD), 0, 0.0f);
                const auto callback = static_cast<GroupCallback>(&SOP_Add::buildGroupPolygon);
                if (mode == SOP_ADD_EACH) {
                    if (named)
                        forEachGroup(pattern.buffer(), callback, &closed, 0, gdp);
                } else {
                    // A step below 2 is taken as 2, so zero or a negative number never reaches the
                    // subgroup walk.
                    int n = evalInt("inc", slot(SLOT_INC), 0, t);
                    if (n < 2)
                        n = 2;
                    const int split = mode == SOP_ADD_GROUPS ? 1 : mode == SOP_ADD_SKIP ? 2 : 0;
                    forEachPointSubgroup(callback, group, &closed, split, n, "sop_add", gdp);
                }
            }
        }
        stealGlobalErrors();
        // Runs last because the polygons decide which points are in use. A warning about a
        // rejected word does not prevent it; an error does.
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && evalInt("remove", slot(SLOT_REMOVE), 0, 0.0f))
            gdp->removeUnusedPoints();
    }
    gdp->destroyStashed();
    // Cleared before the inputs are unlocked, so a box variable evaluated between cooks answers 0
    // instead of reading the input's geometry.
    myInputGeo = nullptr;
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
