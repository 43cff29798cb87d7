/*
 * Edits the points of a copy of its first input: position, weight and a table of attributes, with
 * values evaluated per point from parameters. cookGeometry copies the input, lets applyRule settle
 * which attributes the output has, fills a Source per input and walks the chosen points.
 * Expressions read the current point through evalVariableValue from those two records, so they
 * must be set before a value is evaluated. After the first point prepareDirect looks for register
 * programs, which serve the points up to the last. Rational flags and edge directions follow the
 * loop, as they depend on its results.
 */
#include "sop/SOP_Point.h"

#include <cfloat>
#include <cstring>
#include <memory>

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_Animated.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_InUse.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// "SOP" warning of two inputs whose point counts differ.
const int thePointWarnUnmatched = 25;

// Parameters, by the order of their tokens in thePointParmTokens.
enum PointParm {
    // These values index the tokens, myParm, the names of the templates and, times three,
    // myDirect. A new entry must take the same place in the token list and in the names.
    PTP_GROUP = 0,
    PTP_T,
    PTP_DOWEIGHT,
    PTP_WEIGHT,
    PTP_DOCLR,
    PTP_DIFF,
    PTP_DOALPHA,
    PTP_ALPHA,
    PTP_DONML,
    PTP_N,
    PTP_DOUVW,
    PTP_MAP,
    PTP_DOMASS,
    PTP_MASS,
    PTP_DRAG,
    PTP_DOTENSION,
    PTP_TENSION,
    PTP_DOSPRINGK,
    PTP_SPRINGK,
    PTP_DOVEL,
    PTP_V,
    PTP_DOUP,
    PTP_UP,
    PTP_DOPSCALE,
    PTP_PSCALE,
    PTP_DOINSTANCE,
    PTP_INSTANCE,
    PTP_DORADIUS,
    PTP_RADIUSF,
    PTP_DOSCALE,
    PTP_SCALEF,
    PTP_DORADIALF,
    PTP_RADIALF,
    PTP_DONORMALF,
    PTP_NORMALF,
    PTP_DOEDGEF,
    PTP_EDGEF,
    PTP_DODIRF,
    PTP_DIRF,
    PTP_COUNT
};
// The constructor turns these tokens into parameter indices, so the templates may stand in another
// order than the enum, but this list may not.
const char *const thePointParmTokens[PTP_COUNT] = {
    "group",    "t",          "doweight", "weight",   "doclr",     "diff",     "doalpha",
    "alpha",    "donml",      "n",        "douvw",    "map",       "domass",   "mass",
    "drag",     "dotension",  "tension",  "dospringk", "springk",  "dovel",    "v",
    "doup",     "up",         "dopscale", "pscale",   "doinstance", "instance", "doradius",
    "radiusf",  "doscale",    "scalef",   "doradialf", "radialf",  "donormalf", "normalf",
    "doedgef",  "edgef",      "dodirf",   "dirf"};

// One row of the edited attribute table.
struct PointAttribRow {
    const char *name;
    // Also gives the number of floats the cook writes: 12 bytes are three components, 4 bytes are
    // one.
    int bytes;
    int type;
    float def[3]; // the value of new points (an index attribute: -1)
    // Two rows may share a menu: mass and drag follow PTP_DOMASS, edgef and edge_dir follow
    // PTP_DOEDGEF, so each pair is added or removed together.
    int modeParm;
    int valueParm; // -1: written by the cook itself
};
// The row number is also the index into mode, offset and myValuesChanged, and SOP_POINT_INSTANCE
// and SOP_POINT_EDGE_DIR name rows, so the order is fixed. A short initializer such as {30} leaves
// the other two floats at 0.
const PointAttribRow thePointRows[SOP_POINT_NUM_ATTRIBS] = {
    {"Cd", 12, GB_ATTRIB_FLOAT, {1, 1, 1}, PTP_DOCLR, PTP_DIFF},
    {"Alpha", 4, GB_ATTRIB_FLOAT, {1}, PTP_DOALPHA, PTP_ALPHA},
    {"N", 12, GB_ATTRIB_VECTOR, {0, 0, 0}, PTP_DONML, PTP_N},
    {"uv", 12, GB_ATTRIB_FLOAT, {0, 0, 0}, PTP_DOUVW, PTP_MAP},
    {"mass", 4, GB_ATTRIB_FLOAT, {1}, PTP_DOMASS, PTP_MASS},
    {"drag", 4, GB_ATTRIB_FLOAT, {1}, PTP_DOMASS, PTP_DRAG},
    {"tension", 4, GB_ATTRIB_FLOAT, {1}, PTP_DOTENSION, PTP_TENSION},
    {"springk", 4, GB_ATTRIB_FLOAT, {30}, PTP_DOSPRINGK, PTP_SPRINGK},
    {"v", 12, GB_ATTRIB_VECTOR, {0, 0, 0}, PTP_DOVEL, PTP_V},
    {"up", 12, GB_ATTRIB_VECTOR, {0, 0, 0}, PTP_DOUP, PTP_UP},
    {"pscale", 4, GB_ATTRIB_FLOAT, {1}, PTP_DOPSCALE, PTP_PSCALE},
    {"instance", 4, GB_ATTRIB_INDEX, {0}, PTP_DOINSTANCE, PTP_INSTANCE},
    {"radiusf", 4, GB_ATTRIB_FLOAT, {1}, PTP_DORADIUS, PTP_RADIUSF},
    {"scalef", 4, GB_ATTRIB_FLOAT, {1}, PTP_DOSCALE, PTP_SCALEF},
    {"radialf", 4, GB_ATTRIB_FLOAT, {0}, PTP_DORADIALF, PTP_RADIALF},
    {"normalf", 4, GB_ATTRIB_FLOAT, {0}, PTP_DONORMALF, PTP_NORMALF},
    {"edgef", 4, GB_ATTRIB_FLOAT, {0}, PTP_DOEDGEF, PTP_EDGEF},
    {"edge_dir", 12, GB_ATTRIB_VECTOR, {0, 0, 0}, PTP_DOEDGEF, -1},
    {"dirf", 12, GB_ATTRIB_VECTOR, {0, 0, 0}, PTP_DODIRF, PTP_DIRF},
};
// applyRule passes this in place of def for an index row, so a new instance attribute starts at -1
// and not at the 0 of its row.
const int thePointNoIndex = -1;

// The point attributes the variables read: name, bytes, type.
struct PointVarRow {
    const char *name;
    int bytes;
    int type;
};
// Rows stand in the order of the VA_ ids. The first VA_VERTEX_COUNT of them are looked up on the
// vertices as well, so moving a row changes which values may come from a vertex. life has 8 bytes
// because it holds two floats, an age and a span.
const PointVarRow thePointVarRows[SOP_Point::VA_COUNT] = {
    {"Cd", 12, GB_ATTRIB_FLOAT},   {"Alpha", 4, GB_ATTRIB_FLOAT},
    {"N", 12, GB_ATTRIB_VECTOR},   {"uv", 12, GB_ATTRIB_FLOAT},
    {"mass", 4, GB_ATTRIB_FLOAT},  {"drag", 4, GB_ATTRIB_FLOAT},
    {"tension", 4, GB_ATTRIB_FLOAT}, {"springk", 4, GB_ATTRIB_FLOAT},
    {"life", 8, GB_ATTRIB_FLOAT},  {"dist", 4, GB_ATTRIB_FLOAT},
    {"v", 12, GB_ATTRIB_VECTOR},   {"up", 12, GB_ATTRIB_VECTOR},
    {"id", 4, GB_ATTRIB_INT},      {"pscale", 4, GB_ATTRIB_FLOAT},
};

// Variable ids: 0 .. 36 read input 0, the same plus 37 read input 1.
enum PointVar {
    // The members of a triple must stay consecutive, since sourceValue gets the component by
    // subtracting the first id: PTV_TZ - PTV_TX is 7 - 5 = 2.
    PTV_PT = 0, PTV_NPT, PTV_CEX, PTV_CEY, PTV_CEZ, PTV_TX, PTV_TY, PTV_TZ, PTV_WEIGHT,
    PTV_BBX, PTV_BBY, PTV_BBZ, PTV_NX, PTV_NY, PTV_NZ, PTV_MAPU, PTV_MAPV, PTV_MAPW,
    PTV_CR, PTV_CG, PTV_CB, PTV_CA, PTV_MASS, PTV_DRAG, PTV_TENSION, PTV_SPRINGK, PTV_LIFE,
    PTV_AGE, PTV_DIST, PTV_VX, PTV_VY, PTV_VZ, PTV_UPX, PTV_UPY, PTV_UPZ, PTV_ID, PTV_PSCALE,
    PTV_PER_INPUT
};
static_assert(PTV_PSCALE == 36 && PTV_PER_INPUT == 37, "the variables keep their ids");

float pointFloatAt(const GB_AttributeData &d, int offset, int k)
{
    return d.floatAt(offset)[k];
}

// Objects under the root's "obj" network.
void buildPointInstanceMenu(void *, PRM_Name *items, int max, int, int)
{
    SOPbuildObjectMenu(items, max, nullptr, 0);
}

} // namespace

// Builds the table on the first call and returns the same one afterwards. Entry i reads the first
// input and entry 37 + i is its twin with a 2 appended: TX has id 5, TX2 has id 42. The 75th
// entry, with a null name, ends the list.
const CH_LocalVariable *SOPgetPointVariables()
{
    static const char *const names[PTV_PER_INPUT] = {
        "PT",   "NPT",  "CEX",    "CEY",     "CEZ",     "TX",   "TY",     "TZ",
        "WEIGHT", "BBX", "BBY",   "BBZ",     "NX",      "NY",   "NZ",     "MAPU",
        "MAPV", "MAPW", "CR",     "CG",      "CB",      "CA",   "MASS",   "DRAG",
        "TENSION", "SPRINGK", "LIFE", "AGE", "DIST",    "VX",   "VY",     "VZ",
        "UPX",  "UPY",  "UPZ",    "ID",      "PSCALE"};
    // Static because the table keeps c_str() pointers into these strings, which must live as long
    // as the table does.
    static std::string second[PTV_PER_INPUT];
    static CH_LocalVariable table[2 * PTV_PER_INPUT + 1];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < PTV_PER_INPUT; i++) {
            second[i] = std::string(names[i]) + "2";
            table[i] = {names[i], i, 0};
            table[PTV_PER_INPUT + i] = {second[i].c_str(), PTV_PER_INPUT + i, 0};
        }
        table[2 * PTV_PER_INPUT] = {nullptr, 0, 0};
        built = true;
    }
    return table;
}

// The names, menus, defaults and ranges are static because the templates are given their addresses
// and outlive the call. Later calls return the same array.
PRM_Template *SOPgetPointTemplates()
{
    // Picked by PTP_ id below. An entry out of place would put its token on another parameter's
    // template, and the constructor would then bind the wrong index.
    static PRM_Name names[PTP_COUNT] = {
        PRM_Name("group", "Group"),  // keeps the index order; the template uses the shared name
        PRM_Name("t", "Position"),  // keeps the index order; the template uses the shared name
        PRM_Name("doweight", "Weight"),
        PRM_Name("weight", "Weight"),
        PRM_Name("doclr", "Color"),
        PRM_Name("diff", "Color"),
        PRM_Name("doalpha", "Alpha"),
        PRM_Name("alpha", "Alpha"),
        PRM_Name("donml", "Normal"),
        PRM_Name("n", "Normals"),
        PRM_Name("douvw", "Texture"),
        PRM_Name("map", "Texture"),
        PRM_Name("domass", "Point Mass/Drag"),
        PRM_Name("mass", "Mass"),
        PRM_Name("drag", "Drag"),
        PRM_Name("dotension", "Tension"),
        PRM_Name("tension", "Tension"),
        PRM_Name("dospringk", "Spring K"),
        PRM_Name("springk", "Spring K"),
        PRM_Name("dovel", "Velocity"),
        PRM_Name("v", "Velocity"),
        PRM_Name("doup", "Up Vector"),
        PRM_Name("up", "Up Vector"),
        PRM_Name("dopscale", "Scale"),
        PRM_Name("pscale", "Scale"),
        PRM_Name("doinstance", "Instance"),
        PRM_Name("instance", "Instance"),
        PRM_Name("doradius", "Radius"),
        PRM_Name("radiusf", "Radius"),
        PRM_Name("doscale", "F Scale"),
        PRM_Name("scalef", "F Scale"),
        PRM_Name("doradialf", "Radial F"),
        PRM_Name("radialf", "Radial F"),
        PRM_Name("donormalf", "Normal F"),
        PRM_Name("normalf", "Normal F"),
        PRM_Name("doedgef", "Edge F"),
        PRM_Name("edgef", "Edge F"),
        PRM_Name("dodirf", "Dir. F"),
        PRM_Name("dirf", "Dir. F"),
    };
    // Each number is how many templates after the switcher the folder takes, in order: 11 from t
    // to map, 15 from domass to instance, 12 from doradius to dirf. A template added to one folder
    // needs that folder's count raised, or the later folders begin at the wrong parameter.
    static PRM_Default folders[] = {PRM_Default(11, "Standard"), PRM_Default(15, "Particle"),
                                    PRM_Default(12, "Force")};

    // Mode menus: "Keep X", "Add X", "No X" (weight: "Keep", "New").
    static PRM_Name weightItems[] = {PRM_Name("off", "Keep Weight"),
                                     PRM_Name("on", "New Weight"), PRM_Name()};
    // Two entries suffice: the weight is part of the position and not an attribute, so there is
    // nothing to remove. The cook tests this menu for non-zero.
    static PRM_ChoiceList weightMenu(PRM_CHOICELIST_SINGLE, weightItems);
    // Makes the labels of one mode menu from a word. The menu is given the address of items, and
    // the items are given pointers into the strings of the same object, so an object must stay
    // where it was constructed and must not be copied or moved.
    struct ModeMenu {
        PRM_Name items[4];
        PRM_ChoiceList menu;
        std::string keep, add, no;
        explicit ModeMenu(const char *what)
            : menu(PRM_CHOICELIST_SINGLE, items),
              keep(std::string("Keep ") + what), add(std::string("Add ") + what),
              no(std::string("No ") + what)
        {
            // The place of an entry is the number the cook reads as the mode: off is 0, on is 1,
            // remove is 2. The empty name ends the menu.
            items[0] = PRM_Name("off", keep.c_str());
            items[1] = PRM_Name("on", add.c_str());
            items[2] = PRM_Name("remove", no.c_str());
            items[3] = PRM_Name();
        }
    };
    static ModeMenu clr("Color"), alpha("Alpha"), nml("Normal"), uvw("Texture"),
        mass("Mass/Drag"), tension("Tension"), springk("Spring K"), vel("Velocity"),
        up("Up Vector"), pscale("Scale"), instance("Instance"), radius("Radius"),
        scalef("F Scale"), radialf("Radial F"), normalf("Normal F"), edgef("Edge F"),
        dirf("Dir. F");
    static PRM_ChoiceList instanceMenu(PRM_CHOICELIST_REPLACE, buildPointInstanceMenu);

    static PRM_Default thirty(30);
    static PRM_Default weightDef(1, "$WEIGHT");
    // With such defaults an added attribute starts out repeating the input: $CR gives the input's
    // red, or 1 where the input has no color.
    static PRM_Default diffDef[] = {PRM_Default(1, "$CR"), PRM_Default(1, "$CG"),
                                    PRM_Default(1, "$CB")};
    static PRM_Default alphaDef(1, "$CA");
    static PRM_Default nDef[] = {PRM_Default(0, "$NX"), PRM_Default(0, "$NY"),
                                 PRM_Default(0, "$NZ")};
    static PRM_Default mapDef[] = {PRM_Default(0, "$MAPU"), PRM_Default(0, "$MAPV"),
                                   PRM_Default(0, "$MAPW")};
    static PRM_Default tensionDef(1, "$TENSION"), springkDef(30, "$SPRINGK");
    static PRM_Default vDef[] = {PRM_Default(0, "$VX"), PRM_Default(0, "$VY"),
                                 PRM_Default(0, "$VZ")};
    static PRM_Default upDef[] = {PRM_Default(0, "$UPX"), PRM_Default(0, "$UPY"),
                                  PRM_Default(0, "$UPZ")};
    static PRM_Default pscaleDef(1, "$PSCALE");

    const int H = PRM_RANGE_HARD, S = PRM_RANGE_UI;
    static PRM_Range unitRange(S, 0, S, 1);
    // The lower end is a hard limit that keeps the value above zero; the upper end only sets how
    // far the slider goes.
    static PRM_Range tensionRange(H, 0.0001f, S, 5);
    static PRM_Range springkRange(H, 0.0001f, S, 100);
    static PRM_Range radiusRange(H, 0.0001f, S, 25);

    const unsigned UVW = PRM_TYPE_FLOAT | PRM_VEC_UVW | PRM_TYPE_LINKABLE;
    PRM_Name *n = names;
    // The order decides the layout and has to agree with the folder counts; the cook itself finds
    // parameters by token. The empty template ends the list.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtPositionName, PRMpositionDefaults),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOWEIGHT], PRMzeroDefaults, &weightMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_WEIGHT], &weightDef, nullptr, &PRMrange5),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOCLR], PRMzeroDefaults, &clr.menu),
        PRM_Template(PRM_WORD_RGB, 3, &n[PTP_DIFF], diffDef),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOALPHA], PRMzeroDefaults, &alpha.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_ALPHA], &alphaDef),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DONML], PRMzeroDefaults, &nml.menu),
        PRM_Template(PRM_WORD_XYZ, 3, &n[PTP_N], nDef),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOUVW], PRMzeroDefaults, &uvw.menu),
        PRM_Template(UVW, 3, &n[PTP_MAP], mapDef),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOMASS], PRMzeroDefaults, &mass.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_MASS], PRMoneDefaults, nullptr, &unitRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_DRAG], PRMoneDefaults, nullptr, &unitRange),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOTENSION], PRMzeroDefaults, &tension.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_TENSION], &tensionDef, nullptr, &tensionRange),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOSPRINGK], PRMzeroDefaults, &springk.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_SPRINGK], &springkDef, nullptr, &springkRange),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOVEL], PRMzeroDefaults, &vel.menu),
        PRM_Template(PRM_WORD_XYZ, 3, &n[PTP_V], vDef),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOUP], PRMzeroDefaults, &up.menu),
        PRM_Template(PRM_WORD_XYZ, 3, &n[PTP_UP], upDef),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOPSCALE], PRMzeroDefaults, &pscale.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_PSCALE], &pscaleDef),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOINSTANCE], PRMzeroDefaults, &instance.menu),
        PRM_Template(PRM_WORD_STRING, 1, &n[PTP_INSTANCE], nullptr, &instanceMenu),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DORADIUS], PRMzeroDefaults, &radius.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_RADIUSF], PRMoneDefaults, nullptr, &radiusRange),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOSCALE], PRMzeroDefaults, &scalef.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_SCALEF], PRMoneDefaults, nullptr, &PRMrange20),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DORADIALF], PRMzeroDefaults, &radialf.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_RADIALF], PRMzeroDefaults, nullptr, &unitRange),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DONORMALF], PRMzeroDefaults, &normalf.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_NORMALF], PRMzeroDefaults, nullptr, &unitRange),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DOEDGEF], PRMzeroDefaults, &edgef.menu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PTP_EDGEF], PRMzeroDefaults, nullptr, &unitRange),
        PRM_Template(PRM_WORD_MENU, 4, 1, &n[PTP_DODIRF], PRMzeroDefaults, &dirf.menu),
        PRM_Template(PRM_WORD_XYZ, 3, &n[PTP_DIRF], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Point::SOP_Point(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    // Looked up once here so that the cook can go from a PTP_ id to its parameter without a search
    // by token. Without a parameter list the index is -1.
    for (int i = 0; i < PTP_COUNT; i++)
        myParm[i] = getParmList() ? getParmList()->getParmIndex(thePointParmTokens[i]) : -1;
    // One slot per component, found at parm * 3 + k: component 1 of diff, whose id is 5, is slot
    // 16. A parameter with one component uses the first of its three slots.
    myDirect.resize(size_t(PTP_COUNT) * 3);
    resetContext();
}

SOP_Point::~SOP_Point() {}

// Puts both sources into the state of having no input: no current point, offsets at -1, a unit box
// at the origin. Point variables then read 0, so an evaluation outside the point loop does not
// touch geometry of an earlier cook. The constructor uses it to give the fields their first
// values.
void SOP_Point::resetContext()
{
    for (Source &s : mySource) {
        s.geo = nullptr;
        s.point = nullptr;
        s.vertex = nullptr;
        s.count = 0;
        s.min = UT_Vector3(0.0f, 0.0f, 0.0f);
        s.size = UT_Vector3(1.0f, 1.0f, 1.0f);
        for (int &o : s.offset)
            o = -1;
        for (int &o : s.vertexOffset)
            o = -1;
        s.hasVertexAttribs = false;
        s.pointVertex.clear();
        s.normalsState = 0;
        s.normals.clear();
        s.interrupt = nullptr;
    }
}

// Gathers once per cook what sourceValue would otherwise search for at each point: attribute
// offsets, the bounding box and a vertex for each point. A null geometry sets the count to 0 and
// returns before the lookups, leaving the offsets and box as resetContext set them.
void SOP_Point::fillSource(Source &s, const GU_Detail *geo, UT_Interrupt *interrupt)
{
    s.geo = geo;
    s.interrupt = interrupt;
    s.point = nullptr;
    s.vertex = nullptr;
    s.count = geo ? (int)geo->numPoints() : 0;
    s.normalsState = 0;
    s.normals.clear();
    s.pointVertex.clear();
    s.hasVertexAttribs = false;
    if (!geo)
        return;
    // A negative offset means that no attribute has this name, size and type together; sourceValue
    // chooses its fallback by that sign.
    for (int i = 0; i < VA_COUNT; i++)
        s.offset[i] = geo->pointAttribs().getOffset(
            thePointVarRows[i].name, thePointVarRows[i].bytes, thePointVarRows[i].type);
    for (int i = 0; i < VA_VERTEX_COUNT; i++) {
        s.vertexOffset[i] = geo->vertexAttribs().getOffset(
            thePointVarRows[i].name, thePointVarRows[i].bytes, thePointVarRows[i].type);
        if (s.vertexOffset[i] >= 0)
            s.hasVertexAttribs = true;
    }
    UT_BoundingBox box;
    // Without points there is no box to measure, so a unit box at the origin takes its place.
    if (s.count > 0 && geo->getPointBBox(&box)) {
        s.min = UT_Vector3(box.xmin, box.ymin, box.zmin);
        s.size = UT_Vector3(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    } else {
        s.min = UT_Vector3(0.0f, 0.0f, 0.0f);
        s.size = UT_Vector3(1.0f, 1.0f, 1.0f);
    }
    // Each point keeps the last vertex that refers to it.
    if (s.hasVertexAttribs) {
        // Indexed by point number, with null for a point that no vertex refers to. If primitives 0
        // and 3 both use point 4, the vertex of primitive 3 supplies its values. The pointers lead
        // into the input's geometry and are dropped by resetContext.
        s.pointVertex.assign((size_t)s.count, nullptr);
        const unsigned nprims = geo->numPrimitives();
        for (unsigned i = 0; i < nprims; i++) {
            const GEO_Primitive *prim = geo->primitive(i);
            const int nv = prim->getVertexCount();
            for (int k = 0; k < nv; k++) {
                const GEO_Vertex &v = prim->getVertex((unsigned)k);
                const GEO_Point *pt = v.getPt();
                if (pt && pt->getNum() >= 0 && pt->getNum() < s.count)
                    s.pointVertex[(size_t)pt->getNum()] = &v;
            }
        }
    }
}

// Gives the computed normal of the current point, making the whole list on the first request.
// normalsState is 0 before the try, 1 when the list is ready and -1 after a failure. It is set to
// -1 before the work starts, so a failed try is not repeated for each point; the null result then
// makes sourceValue return 0.
const UT_Vector3 *SOP_Point::scratchNormal(Source &s)
{
    if (s.normalsState == 0) {
        // The input belongs to another node: its normals are made on a
        // private copy, kept by point number for the rest of the cook.
        s.normalsState = -1;
        GU_Detail scratch;
        scratch.copy(*s.geo, 0);
        const int off = scratch.computeNormals(0, nullptr, s.interrupt);
        // The list is read by the input's point numbers, so it is taken only if the copy has the
        // same number of points.
        if (off >= 0 && (int)scratch.numPoints() == s.count) {
            s.normals.resize((size_t)s.count);
            for (int i = 0; i < s.count; i++) {
                const float *n = scratch.point((unsigned)i)->getData().floatAt(off);
                s.normals[(size_t)i] = UT_Vector3(n[0], n[1], n[2]);
            }
            s.normalsState = 1;
        }
    }
    if (s.normalsState < 0 || !s.point)
        return nullptr;
    return &s.normals[(size_t)s.point->getNum()];
}

// Turns a variable id, already reduced to 0 .. 36, into a number for the current point of one
// source. It reads the input and not the output being edited, so $TX still gives the input's x
// after a new one was computed, and points edited earlier do not influence later ones.
float SOP_Point::sourceValue(Source &s, int id)
{
    const GEO_Point *pt = s.point;
    if (!pt || !s.geo)
        return 0.0f;
    const UT_Vector4 &pos = pt->getPos();
    // A point attribute, else the vertex's, else the missing value.
    auto attrib = [&](int va, int k, float missing) -> float {
        // The point attribute wins even when the vertices carry the same name. With a vertex
        // attribute alone, a point that no primitive uses has no vertex to read and gets the
        // missing value.
        if (s.offset[va] >= 0)
            return pointFloatAt(pt->getData(), s.offset[va], k);
        if (va < VA_VERTEX_COUNT && s.vertexOffset[va] >= 0)
            return s.vertex ? pointFloatAt(s.vertex->getData(), s.vertexOffset[va], k) : missing;
        return missing;
    };
    switch (id) {
    case PTV_PT: return (float)pt->getNum();
    case PTV_NPT: return (float)s.count;
    case PTV_CEX: case PTV_CEY: case PTV_CEZ: {
        const int k = id - PTV_CEX;
        return s.min[k] + s.size[k] * 0.5f;
    }
    case PTV_TX: case PTV_TY: case PTV_TZ: return pos[id - PTV_TX];
    case PTV_WEIGHT: return pos.w();
    case PTV_BBX: case PTV_BBY: case PTV_BBZ: {
        const int k = id - PTV_BBX;
        // Place within the box as a fraction: with min 2 and size 4, a position of 3 gives (3 - 2)
        // / 4 = 0.25. A flat box has size 0 on that axis and gives 0 instead of a division by
        // zero.
        return s.size[k] != 0.0f ? (pos[k] - s.min[k]) / s.size[k] : 0.0f;
    }
    case PTV_NX: case PTV_NY: case PTV_NZ: {
        const int k = id - PTV_NX;
        // Normals are computed only when neither points nor vertices carry N. If the vertices do
        // and this point has no vertex, the answer is 0 and not a computed normal.
        if (s.offset[VA_N] >= 0 || s.vertexOffset[VA_N] >= 0)
            return attrib(VA_N, k, 0.0f);
        const UT_Vector3 *n = scratchNormal(s);
        return n ? (*n)[k] : 0.0f;
    }
    case PTV_MAPU: case PTV_MAPV: case PTV_MAPW: return attrib(VA_UV, id - PTV_MAPU, 0.0f);
    case PTV_CR: case PTV_CG: case PTV_CB: return attrib(VA_CD, id - PTV_CR, 1.0f);
    case PTV_CA: return attrib(VA_ALPHA, 0, 1.0f);
    case PTV_MASS: return attrib(VA_MASS, 0, 1.0f);
    case PTV_DRAG: return attrib(VA_DRAG, 0, 1.0f);
    case PTV_TENSION: return attrib(VA_TENSION, 0, 1.0f);
    case PTV_SPRINGK: return attrib(VA_SPRINGK, 0, 30.0f);
    case PTV_LIFE: {
        // Age divided by span and held at 1: age 2 of span 8 gives 0.25, age 9 of span 3 gives 1.
        // A span within 0.00001 of zero gives 0 instead of a division. There is no lower limit, so
        // a negative age with a positive span gives a negative result.
        if (s.offset[VA_LIFE] < 0)
            return 0.0f;
        const float age = pointFloatAt(pt->getData(), s.offset[VA_LIFE], 0);
        const float span = pointFloatAt(pt->getData(), s.offset[VA_LIFE], 1);
        if (span >= -1e-05f && span <= 1e-05f)
            return 0.0f;
        const float life = age / span;
        return life > 1.0f ? 1.0f : life;
    }
    case PTV_AGE: return attrib(VA_LIFE, 0, 0.0f);
    case PTV_DIST: return attrib(VA_DIST, 0, 0.0f);
    case PTV_VX: case PTV_VY: case PTV_VZ: return attrib(VA_V, id - PTV_VX, 0.0f);
    case PTV_UPX: case PTV_UPY: case PTV_UPZ: return attrib(VA_UP, id - PTV_UPX, 0.0f);
    case PTV_ID:
        // The attribute holds an int, so it is read with intAt; the float helper would take its
        // bits for a float.
        return s.offset[VA_ID] >= 0 ? (float)*pt->getData().intAt(s.offset[VA_ID]) : 0.0f;
    case PTV_PSCALE: return attrib(VA_PSCALE, 0, 1.0f);
    default: return 0.0f;
    }
}

float SOP_Point::pointVariable(int index)
{
    // Without a current first-input point every variable reads 0.
    if (!mySource[0].point)
        return 0.0f;
    if (index < PTV_PER_INPUT)
        return sourceValue(mySource[0], index);
    // Id 42 becomes 42 - 37 = 5, the x position of the second source. When that source has no
    // point of the current number, sourceValue returns 0.
    return sourceValue(mySource[1], index - PTV_PER_INPUT);
}

// Expressions get the point variables here; ids outside 0 .. 73 go to the base class. Each value
// is also reported to myProbe, from which registerOf learns which variable a cell asked for.
// Filling registers calls pointVariable directly and so does not disturb the probe.
float SOP_Point::evalVariableValue(int index)
{
    if (index < 0 || index >= 2 * PTV_PER_INPUT)
        return SOP_Node::evalVariableValue(index);
    const float v = pointVariable(index);
    myProbe.heard(index, v);
    return v;
}

int SOP_Point::registerOf(const EXPR_Value *cell, void *data)
{
    // A local variable is read from a register only when converting it
    // for the channel's evaluation asks this node for exactly one of its
    // point variables and gives that value unchanged; anything else
    // (another node's variable, a global) is read as it always is.
    auto *self = static_cast<SOP_Point *>(data);
    // Lets prepareDirect tell a program whose variables were asked for just now from one returned
    // without asking.
    self->myProbeCalled = true;
    if (!self->myProbeContext)
        return -1;
    const int index = self->myProbe.variableOf(cell, *self->myProbeContext);
    if (index < 0 || index >= 2 * PTV_PER_INPUT)
        return -1;
    // A variable met before keeps its register: if TX is met first and TY next, they get 0 and 1,
    // and a second TX gets 0 again. The place in myProbeVar is the register number, which is the
    // order the cook has to fill them in.
    for (int j = 0; j < self->myProbeVars; j++)
        if (self->myProbeVar[j] == index)
            return j;
    // A full set turns away only a new variable; one that already has a register was found above.
    if (self->myProbeVars == EXPR_MAX_REGISTERS)
        return -1;
    self->myProbeVar[self->myProbeVars] = index;
    return self->myProbeVars++;
}

// Tries to get a register program for one component. It has to run while a point is current,
// because registerOf recognizes a variable by the value that its evaluation delivers. On false
// d.program stays null and the component goes on being evaluated through its parameter.
bool SOP_Point::prepareDirect(Direct &d, PRM_Parm *parm, int component, const OP_Context &cook)
{
    d.program = nullptr;
    d.reg = nullptr;
    d.ctx.reset();
    // A value that is not a PRM_Animated becomes null here, and together with a component that has
    // no direct expression it ends in the return of false below.
    d.value = parm ? dynamic_cast<PRM_Animated *>(parm->getValue()) : nullptr;
    CH_Channel *ch = nullptr;
    EXPR_Expression *expr = d.value ? d.value->directExpression(component, cook.time, ch) : nullptr;
    if (!expr)
        return false;
    CH_Collection *owner = d.value->getOwner();
    // The context is kept in d because each later run of the program needs it, not just this
    // request.
    d.ctx.emplace(cook.time, owner->getManager(), owner, ch);
    d.ctx->inheritCaller(cook.exprContext());
    // registerOf may use the context only during the request below. The pointer is cleared right
    // after it, and registerOf refuses a cell while it is null.
    myProbeContext = &*d.ctx;
    myProbeCalled = false;
    myProbeVars = 0;
    EXPR_RegisterProgram *program = EXPRgetRegisterProgram(expr, registerOf, this, *d.ctx);
    myProbeContext = nullptr;
    // The register list is taken over only if registerOf was asked during this request. A program
    // returned without asking is accepted if it equals d.known, because d.var then still describes
    // its registers; known outlasts the cook for this purpose.
    if (program && myProbeCalled) {
        d.known = program;
        d.vars = myProbeVars;
        for (int j = 0; j < myProbeVars; j++)
            d.var[j] = myProbeVar[j];
    } else if (!program || program != d.known) {
        // Kept from an ask whose registers this component did not see.
        return false;
    }
    d.program = program;
    d.reg = EXPRregisters(program);
    return true;
}

// Brings one attribute of the output in line with its mode and returns its offset when the point
// loop has to write it, otherwise -1. The output may still be the one of an earlier cook, so
// myValuesChanged remembers that its values may differ from the input's and have to be copied
// back.
int SOP_Point::applyRule(int row, int mode, const GU_Detail *g0, const GB_PointGroup *group)
{
    const PointAttribRow &r = thePointRows[row];
    GEO_PointAttribDict &out = gdp->pointAttribs();
    const GB_Attribute *inAttrib = g0->pointAttribs().find(r.name, r.bytes, r.type);
    bool &changed = myValuesChanged[row];
    const int newIndex = thePointNoIndex;
    const void *def = r.type == GB_ATTRIB_INDEX ? static_cast<const void *>(&newIndex)
                                                : static_cast<const void *>(r.def);
    switch (mode) {
    case SOP_POINT_KEEP: {
        // Keep means as in the input. An attribute the input lacks was left by an earlier Add and
        // is destroyed. One that only the input has was taken away earlier; it is added again and
        // marked as changed, so that its values are copied below.
        const bool has = out.find(r.name, r.bytes, r.type) != nullptr;
        if (has && !inAttrib) {
            out.destroyAttribute(r.name, r.bytes, r.type);
        } else if (!has && inAttrib) {
            out.addAttribute(r.name, r.bytes, r.type, def);
            changed = true;
        }
        break;
    }
    case SOP_POINT_ADD:
        if (!out.find(r.name, r.bytes, r.type))
            out.addAttribute(r.name, r.bytes, r.type, def);
        // Marked before anything is written: the point loop is about to overwrite the values, and
        // a later Keep must know that it has to restore them.
        changed = true;
        break;
    default:
        out.destroyAttribute(r.name, r.bytes, r.type);
        changed = true;
        break;
    }
    GB_Attribute *outAttrib = out.find(r.name, r.bytes, r.type);
    const int outOffset = outAttrib ? out.offsetOf(outAttrib) : -1;
    const int inOffset = inAttrib ? g0->pointAttribs().offsetOf(inAttrib) : -1;
    // Values written by an earlier cook go back to the input's.
    if (outOffset >= 0 && inOffset >= 0 && changed && !(mode == SOP_POINT_ADD && !group)) {
        // Add without a group skips this copy, since the loop writes all points anyway. Add with a
        // group restores the points outside it: of ten points with 0 to 3 in the group, 4 to 9
        // take the input's values and 0 to 3 are left to the loop.
        const unsigned n0 = g0->numPoints(), n1 = gdp->numPoints();
        for (unsigned i = 0; i < n0 && i < n1; i++) {
            GEO_Point *dst = gdp->point(i);
            if (mode == SOP_POINT_ADD && group->contains(dst))
                continue;
            const GEO_Point *src = g0->point(i);
            if (r.type == GB_ATTRIB_INDEX) {
                // The stored number is a place in the attribute's own string list, and the lists
                // of input and output may differ. So the string is fetched from the input and
                // entered into the output's list; copying the number could select another string.
                const char *text = inAttrib->getIndexString(*src->getData().intAt(inOffset));
                const int at = addIndexString(*outAttrib, text);
                *dst->getData().intAt(outOffset) = at;
                if (text && at < 0)
                    break;
            } else {
                std::memcpy(dst->getData().data() + outOffset, src->getData().data() + inOffset,
                            (size_t)r.bytes);
            }
        }
    }
    // The output now agrees with the input, so later Keep cooks skip the copy until the flag is
    // set again.
    if (mode == SOP_POINT_KEEP)
        changed = false;
    return mode == SOP_POINT_ADD ? outOffset : -1;
}

// Renews the rational state of curves and spline surfaces that use at least one point whose weight
// was written. edited is indexed by point number, and a number beyond its size counts as not
// edited. Other primitives are left alone.
void SOP_Point::updateRationalFlags(const std::vector<char> &edited)
{
    const unsigned nprims = gdp->numPrimitives();
    for (unsigned i = 0; i < nprims; i++) {
        GEO_Primitive *prim = gdp->primitive(i);
        if (!(prim->getTypeId() & (GEOPRIMCURVES | GEOPRIMSPLINESURFS)))
            continue;
        bool touched = false;
        const int nv = prim->getVertexCount();
        // The search ends at the first edited vertex, since one is enough.
        for (int k = 0; k < nv && !touched; k++) {
            const GEO_Point *pt = prim->getVertex((unsigned)k).getPt();
            touched = pt && pt->getNum() >= 0 && (size_t)pt->getNum() < edited.size() &&
                      edited[(size_t)pt->getNum()];
        }
        if (!touched)
            continue;
        if (auto *curve = dynamic_cast<GEO_Curve *>(prim))
            curve->updateRational(1);
        else if (auto *hull = dynamic_cast<GEO_Hull *>(prim))
            hull->checkRational(1);
    }
}

// Stores in each point the unit direction to the next vertex of its primitive. A point shared by
// several primitives keeps the direction from the last one that writes it. A null group means all
// points; otherwise points outside the group keep what they have.
void SOP_Point::computeEdgeDirections(int offset, const GB_PointGroup *group)
{
    const unsigned nprims = gdp->numPrimitives();
    auto store = [&](GEO_Point *pt, UT_Vector3 d) {
        d.normalize();
        float *f = pt->getData().floatAt(offset);
        f[0] = d.x();
        f[1] = d.y();
        f[2] = d.z();
    };
    for (unsigned i = 0; i < nprims; i++) {
        GEO_Primitive *prim = gdp->primitive(i);
        if (!(prim->getTypeId() & 0xF))
            continue;
        const int n = prim->getVertexCount();
        // One vertex makes no edge, and the open case below reads the vertex before the last.
        if (n < 2)
            continue;
        auto P = [&](int k) { return prim->getVertex((unsigned)k).getPt(); };
        auto pos = [](const GEO_Point *p) {
            const UT_Vector4 &v = p->getPos();
            return UT_Vector3(v.x(), v.y(), v.z());
        };
        // Each point but the last looks at its successor: for (0,0,0), (2,0,0), (2,3,0) the first
        // gets (1,0,0) and the second (0,1,0).
        for (int k = 1; k < n; k++) {
            GEO_Point *a = P(k - 1);
            if (group && !group->contains(a))
                continue;
            const UT_Vector3 pa = pos(a), pb = pos(P(k));
            store(a, UT_Vector3(pb.x() - pa.x(), pb.y() - pa.y(), pb.z() - pa.z()));
        }
        GEO_Point *last = P(n - 1);
        if (group && !group->contains(last))
            continue;
        auto *face = dynamic_cast<GEO_Face *>(prim);
        // A closed face has an edge back to its first vertex: in the same example the last point
        // gets (-2,-3,0) normalized, about (-0.55,-0.83,0).
        if (face && face->isClosed()) {
            const UT_Vector3 pa = pos(last), pb = pos(P(0));
            store(last, UT_Vector3(pb.x() - pa.x(), pb.y() - pa.y(), pb.z() - pa.z()));
        } else {
            // No edge leaves the last point of an open primitive, so it repeats the direction of
            // the point before it, (0,1,0) in the example. The loop above must have stored that
            // one first; if that point is outside the group, the value it already holds is
            // repeated.
            const float *before = P(n - 2)->getData().floatAt(offset);
            float *f = last->getData().floatAt(offset);
            f[0] = before[0];
            f[1] = before[1];
            f[2] = before[2];
        }
    }
}

// Errors are raised in the global manager and moved to this node by stealGlobalErrors, so each
// return reads the severity after that call. The first exit comes before any change to the output.
int SOP_Point::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    // A full copy when weights were edited last time (their rational flags
    // come back with it) or the group changed; otherwise only when the
    // input cooked since the last copy.
    const bool newWeight = evalInt(myParm[PTP_DOWEIGHT], 0, 0.0f) != 0;
    // The weight is the w of the position, which applyRule cannot restore because it handles
    // attributes only. So the first cook after New Weight was turned off has to copy the input
    // anew.
    if (!newWeight && myWeightsChanged)
        duplicateInput(0, ctx);
    else
        duplicateSource(0, ctx);

    UT_String groupText;
    evalString(groupText, myParm[PTP_GROUP], 0, ctx);
    const char *text = groupText.buffer() ? groupText.buffer() : "";
    if (*text) {
        // Points of the old group hold edited positions, and the loop does not visit those outside
        // the new one: changing from points 0-3 to 2-5 would leave 0 and 1 moved. The full copy
        // puts them back.
        if (!myGroupUsed || myGroupText != text)
            myCopyAll = true;
        myGroupText = text;
        myGroupUsed = true;
    } else if (myGroupUsed) {
        myGroupUsed = false;
        myGroupText.clear();
        myCopyAll = true;
    }
    if (myCopyAll) {
        duplicateInput(0, ctx);
        myCopyAll = false;
    }

    const GU_Detail *g0 = inputGeo(0, ctx);
    // Without a second input both pointers are the same, so the counts agree and no warning is
    // given.
    const GU_Detail *g1 = getInput(1) ? inputGeo(1, ctx) : g0;
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
        UTgetErrorManager()->getSeverity() < UT_SEVERITY_ERROR) {
        const int n0 = g0 ? (int)g0->numPoints() : 0;
        const int n1 = g1 ? (int)g1->numPoints() : 0;
        if (n0 != n1)
            UTaddWarning("SOP", thePointWarnUnmatched);
    }
    const GB_PointGroup *group = nullptr;
    if (*text) {
        // Parsed on the output, because the loop walks the output's points; the copying above has
        // to come first.
        group = parsePointGroups(text, gdp, 1, 1);
        // To the loop a null group means all points, so a pattern that yields none must become an
        // error, which keeps the edit below from running.
        if (!group)
            UTaddError("SOP", SOP_ERR_BAD_GROUP, text);
    }

    // Comes before the test so that a bad group counts in this node's severity.
    stealGlobalErrors();
    if (g0 && getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        int mode[SOP_POINT_NUM_ATTRIBS];
        for (int r = 0; r < SOP_POINT_NUM_ATTRIBS; r++)
            mode[r] = evalInt(myParm[thePointRows[r].modeParm], 0, 0.0f);
        int offset[SOP_POINT_NUM_ATTRIBS];
        for (int r = 0; r < SOP_POINT_NUM_ATTRIBS; r++)
            offset[r] = applyRule(r, mode[r], g0, group);
        // Looked up after the rules, which may have added or destroyed it. When it is null the
        // loop stores no instance.
        GB_Attribute *instanceAttrib =
            gdp->pointAttribs().find("instance", 4, GB_ATTRIB_INDEX);

        fillSource(mySource[0], g0, ctx.interrupt);
        if (g1 == g0) {
            // Without a second input its variables read the first's: the
            // lookups, box and vertex table are the same.
            mySource[1] = mySource[0];
        } else {
            fillSource(mySource[1], g1, ctx.interrupt);
        }
        Source &s0 = mySource[0];
        Source &s1 = mySource[1];

        // A component without a channel cannot depend on the point: it is
        // evaluated once for the cook.
        bool fixed[PTP_COUNT][3] = {};
        float fixedValue[PTP_COUNT][3] = {};
        // The components the cook evaluates: position, weight (evaluated
        // in either weight mode, stored only with New Weight), and the
        // values of the attributes written.
        auto forEachComponent = [&](auto fn) {
            for (int k = 0; k < 3; k++)
                fn(PTP_T, k);
            fn(PTP_WEIGHT, 0);
            // Instance is a string and edge_dir has no parameter, so neither is listed. With Color
            // on Add and the other menus on Keep, fn is called for three position components, the
            // weight and three color components, 7 in all.
            for (int r = 0; r < SOP_POINT_NUM_ATTRIBS; r++)
                if (offset[r] >= 0 && thePointRows[r].valueParm >= 0 && r != SOP_POINT_INSTANCE)
                    for (int k = 0; k < thePointRows[r].bytes / 4; k++)
                        fn(thePointRows[r].valueParm, k);
        };
        auto prepare = [&](int parm, int k) {
            // A missing parameter is not marked as fixed; value returns 0 for it.
            PRM_Parm *pp = getParmList() ? getParmList()->getParmPtr(myParm[parm]) : nullptr;
            if (!pp || !pp->getValue() || pp->getValue()->getChannel(k))
                return;
            fixed[parm][k] = true;
            fixedValue[parm][k] = evalFloat(myParm[parm], k, ctx);
        };
        // Per point the parameters are read straight from their values for
        // the cook's context, inside one evaluation scope for the whole
        // loop; expression errors are reported as each evaluation reports
        // them.
        PRM_Parm *parmPtr[PTP_COUNT] = {};
        for (int i = 0; i < PTP_COUNT; i++)
            parmPtr[i] = getParmList() ? getParmList()->getParmPtr(myParm[i]) : nullptr;
        const EXPR_Context exprCtx = ctx.exprContext();
        UT_InUseScope evaluating;
        // Programs from an earlier cook are dropped because their contexts were made for that
        // cook's time. The known program stays, as prepareDirect compares against it.
        for (Direct &d : myDirect)
            d.program = nullptr;
        // The first and the last point are evaluated through the
        // parameters (the first compiles the programs; the last leaves the
        // parameters' values and marks as every evaluation does), the
        // points between from the register programs where there are some.
        bool viaParameter = true;
        auto value = [&](int parm, int k) {
            if (fixed[parm][k])
                return fixedValue[parm][k];
            Direct &d = myDirect[size_t(parm) * 3 + size_t(k)];
            if (d.program && !viaParameter) {
                float *r = d.reg;
                // The registers are refilled for the current point before each run, in the order
                // in which registerOf gave them out.
                for (int j = 0; j < d.vars; j++)
                    r[j] = pointVariable(d.var[j]);
                float v;
                if (EXPRrunRegisters(d.program, *d.ctx, v))
                    return d.value->finishValue(v);
                // The parameter reports what went wrong.
            }
            PRM_Parm *pp = parmPtr[parm];
            if (!pp)
                return 0.0f;
            float v = 0.0f;
            pp->evalFloat(exprCtx, v, k);
            if (EXPRerrorNumber)
                reportExpressionError(pp);
            return v;
        };
        forEachComponent(prepare);
        std::vector<char> edited;
        // Indexed by the output's point numbers and needed only with New Weight.
        if (newWeight)
            edited.assign(gdp->numPoints(), 0);
        UT_String instanceText;
        UT_ErrorManager *globalErrors = UTgetErrorManager();
        UT_Interrupt *boss = ctx.interrupt;
        const bool started = !boss || boss->opStart("Editing Points");
        unsigned visited = 0;
        GEO_Point *following = nullptr;
        // If the operation was refused at its start, the loop gets no first point and the output
        // keeps its copied positions.
        for (GEO_Point *p = started ? gdp->points().head(group) : nullptr; p; p = following) {
            // Fetched ahead to tell whether p is the last point. Of five points the first and the
            // fifth go through the parameters, and the second to the fourth may use the programs.
            following = gdp->points().next(p, group);
            // Asks at points 256, 512 and so on. The counter stands first in the condition so that
            // it advances even without an interrupt object.
            if ((++visited & 0xff) == 0 && boss && boss->opInterrupt())
                break;
            viaParameter = visited == 1 || !following;
            const int num = p->getNum();
            // Points are matched by number. Beyond the end of the first input the pointer is null
            // and all variables read 0; beyond the end of the second only the variables with a 2
            // do. The vertex table exists only when there are vertex attributes, hence the test
            // before indexing it.
            s0.point = num < s0.count ? s0.geo->point((unsigned)num) : nullptr;
            s0.vertex = s0.point && s0.hasVertexAttribs ? s0.pointVertex[(size_t)num] : nullptr;
            s1.point = num < s1.count ? s1.geo->point((unsigned)num) : nullptr;
            s1.vertex = s1.point && s1.hasVertexAttribs ? s1.pointVertex[(size_t)num] : nullptr;

            UT_Vector4 pos = p->getPos();
            pos.x() = value(PTP_T, 0);
            pos.y() = value(PTP_T, 1);
            pos.z() = value(PTP_T, 2);
            const float weight = value(PTP_WEIGHT, 0);
            if (newWeight) {
                pos.w() = weight;
                edited[(size_t)num] = 1;
            }
            for (int r = 0; r < SOP_POINT_NUM_ATTRIBS; r++) {
                if (offset[r] < 0 || thePointRows[r].valueParm < 0)
                    continue;
                const int parm = thePointRows[r].valueParm;
                if (r == SOP_POINT_INSTANCE) {
                    evalString(instanceText, myParm[parm], 0, 0.0f, 1);
                    const char *it = instanceText.buffer();
                    // An empty string leaves the index as it is. Only the word before the first
                    // space counts, so "geo1 geo2" stores geo1.
                    if (instanceAttrib && it && *it) {
                        const char *blank = std::strchr(it, ' ');
                        const std::string word =
                            blank ? std::string(it, (size_t)(blank - it)) : std::string(it);
                        *p->getData().intAt(offset[r]) =
                            addIndexString(*instanceAttrib, word.c_str());
                    }
                    continue;
                }
                float *f = p->getData().floatAt(offset[r]);
                // The rows are either 12 or 4 bytes wide, so a value has three floats or one.
                if (thePointRows[r].bytes == 12) {
                    f[2] = value(parm, 2);
                    f[1] = value(parm, 1);
                    f[0] = value(parm, 0);
                } else {
                    f[0] = value(parm, 0);
                }
            }
            // Until here pos was a local copy. Its w is still the old weight unless New Weight
            // replaced it.
            p->setPos(pos);
            // Evaluation leaves its errors in the global manager. Taking them over at each point
            // ends the loop at the first one of error severity, while anything milder lets it go
            // on.
            if (globalErrors->getNumErrors() > 0) {
                stealGlobalErrors();
                if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                    break;
            }
            // Done after the first point was evaluated through the parameters and while the
            // sources still refer to it, as registerOf needs real values. With a single point
            // there are none in between, so no program is sought.
            if (visited == 1 && following)
                forEachComponent([&](int parm, int k) {
                    if (!fixed[parm][k])
                        prepareDirect(myDirect[size_t(parm) * 3 + size_t(k)], parmPtr[parm], k,
                                      ctx);
                });
        }
        // Ends only an operation that was started, and is reached after a break as well.
        if (boss && started)
            boss->opEnd();
        // Tells the next cook that this output has edited weights, which matters once New Weight
        // is off.
        myWeightsChanged = newWeight;
        if (newWeight)
            updateRationalFlags(edited);
        // Looked up again by name, not by offset, because Keep returns -1 and yet may have entered
        // strings into the list.
        if (gdp->pointAttribs().find("instance", 4, GB_ATTRIB_INDEX))
            gdp->pointAttribs().compactIndex("instance");
        // Comes after the loop because the directions are taken from the edited positions. The
        // offset is -1 unless the Edge F menu is on Add.
        if (offset[SOP_POINT_EDGE_DIR] >= 0)
            computeEdgeDirections(offset[SOP_POINT_EDGE_DIR], group);
    }
    // This and the steps after it also run when the edit was skipped, so that an error does not
    // leave the inputs locked.
    gdp->markCachesDirty(3);
    unlockInputs();
    // The sources hold pointers into the geometry of other nodes, which must not be used once the
    // inputs are unlocked.
    resetContext();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
