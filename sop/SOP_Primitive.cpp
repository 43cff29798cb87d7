/*
 * Edits the primitives of a group in a copy of the first input: placement, attributes, closure,
 * basis clamping, vertex order, meta-surface weight and particle rendering. cookGeometry reads the
 * menus and toggles once into an Edit, readies attributes and template, then walks the group;
 * editPrimitive handles a whole primitive and editProfile a trim profile. startElement must name
 * the element before its parameters are evaluated, because expressions such as $CEX call back into
 * evalVariableValue, which answers from that member state. Attribute variables read the locked
 * input, geometric ones the element being edited. resetContext clears this state before and after
 * the walk.
 */
#include "sop/SOP_Primitive.h"

#include <cfloat>
#include <cstring>
#include <map>
#include <string>

#include "ch/CH_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GD_Curve.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Index into myParm, thePrimParmTokens and the names table of SOPgetPrimitiveTemplates. All of
// them follow this order, so a new parameter goes to the same place in each.
enum PrimParm {
    PRP_GROUP = 0,
    PRP_TEMPLATEGRP,
    PRP_DOXFORM,
    PRP_DOROT,
    PRP_XORD,
    PRP_RORD,
    PRP_T,
    PRP_R,
    PRP_S,
    PRP_P,
    PRP_LOOKAT,
    PRP_UPVECTOR,
    PRP_DOCLR,
    PRP_DIFF,
    PRP_DOALPHA,
    PRP_ALPHA,
    PRP_DOCREASE,
    PRP_CREASE,
    PRP_DOTEXTURE,
    PRP_TEXTURE,
    PRP_PSHAPEU,
    PRP_PSHAPEV,
    PRP_CLOSEU,
    PRP_CLOSEV,
    PRP_CLAMPU,
    PRP_CLAMPV,
    PRP_VTXSORT,
    PRP_VTXUOFF,
    PRP_VTXVOFF,
    PRP_DOWEIGHT,
    PRP_METAWEIGHT,
    PRP_DOPRENDER,
    PRP_PRTYPE,
    PRP_PRSIZE,
    PRP_PRBLUR,
    PRP_PRSPHERE,
    PRP_COUNT
};
// The constructor looks tokens up by position. One left out in the middle would tie every later
// index to the wrong parameter and leave the last entry null, and the fixed array size would let
// it compile.
const char *const thePrimParmTokens[PRP_COUNT] = {
    "group",    "templateGrp", "doxform", "dorot",    "xOrd",     "rOrd",     "t",
    "r",        "s",           "p",       "lookat",   "upvector", "doclr",    "diff",
    "doalpha",  "alpha",       "docrease", "crease",  "dotexture", "texture", "pshapeu",
    "pshapev",  "closeu",      "closev",  "clampu",   "clampv",   "vtxsort",  "vtxuoff",
    "vtxvoff",  "doweight",    "metaweight", "doprender", "prtype", "prsize",  "prblur",
    "prsphere"};

// Variable ids.
enum PrimVar {
    // The ids of one vector stay adjacent in x, y, z order, because evalVariableValue gets the
    // component by subtraction: PRV_CEZ - PRV_CEX is 2. Its test against PRV_CEZ also needs the
    // centroid ids to come before the direction ids.
    PRV_PR = 0, PRV_NPR, PRV_CEX, PRV_CEY, PRV_CEZ, PRV_DX, PRV_DY, PRV_DZ, PRV_NX, PRV_NY, PRV_NZ,
    PRV_CR, PRV_CG, PRV_CB, PRV_CA, PRV_CREASE, PRV_WEIGHT, PRV_PT, PRV_NVTX, PRV_COUNT
};
static_assert(PRV_NVTX == 18, "the variables keep their ids");

// The primitive attributes of the Keep/Add/No menus.
struct PrimAttribRow {
    const char *name;
    // Size of the whole value. Divided by 4 it gives the number of components to write, 3 for Cd
    // and 1 for Alpha.
    int bytes;
    int type;
    // What primitives outside the edited group receive when the attribute is new. The index row
    // does not use it; cookGeometry passes -1 there.
    float def[3];
    // The PRP_ index of the Keep/Add/No menu, followed by that of the parameter whose value is
    // written.
    int modeParm;
    int valueParm;
};
// PRA_TEXTURE stays last: cookGeometry looks up input offsets only for the rows before it, the
// float ones that have variables.
enum { PRA_CD = 0, PRA_ALPHA, PRA_CREASE, PRA_TEXTURE, PRA_COUNT };
const PrimAttribRow thePrimRows[PRA_COUNT] = {
    {"Cd", 12, GB_ATTRIB_FLOAT, {1, 1, 1}, PRP_DOCLR, PRP_DIFF},
    {"Alpha", 4, GB_ATTRIB_FLOAT, {1}, PRP_DOALPHA, PRP_ALPHA},
    {"creaseweight", 4, GB_ATTRIB_FLOAT, {0}, PRP_DOCREASE, PRP_CREASE},
    {"texturemap", 4, GB_ATTRIB_INDEX, {0}, PRP_DOTEXTURE, PRP_TEXTURE},
};

// Equal to the item positions of the Close U and Close V menus. The clamp and vertex order enums
// below match their menus in the same way, so an item and its enumerator have to move together.
enum PrimClosure { PRC_SAME = 0, PRC_OPEN, PRC_STRAIGHT, PRC_ROUNDED, PRC_UNROLL };
enum PrimClamp { PRCL_SAME = 0, PRCL_CLAMP, PRCL_UNCLAMP };
enum PrimVertexOrder {
    PRVO_SAME = 0, PRVO_REVERSE, PRVO_REVERSEU, PRVO_REVERSEV, PRVO_SWAP, PRVO_SHIFT
};

// Puts a none entry and a separator ahead of the objects. The cook has no special case for none;
// it is looked up like any other object name.
void buildPrimLookatMenu(void *, PRM_Name *items, int max, int, int)
{
    const char *const lead[][2] = {{"none", "none"}, {"_separator_", "_separator_"}};
    SOPbuildObjectMenu(items, max, lead, 2);
}

// Takes x, y and z as they are, without dividing by w.
UT_Vector3 primPos3(const GEO_Point *p)
{
    const UT_Vector4 &v = p->getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

// Points are row vectors multiplied on the left of the matrix, so the translation sits in row 3.
UT_Matrix4 primTranslation(float x, float y, float z)
{
    UT_Matrix4 m;
    m.identity();
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// The product that applies a first and b second. a is taken by value, so the caller's matrix is
// left unchanged.
UT_Matrix4 primProduct(UT_Matrix4 a, const UT_Matrix4 &b)
{
    a *= b;
    return a;
}

} // namespace

// What one cook holds for the primitive edits: evaluated once per cook at
// time 0, and the template and lookat state.
struct SOP_Primitive::Edit {
    int doxform = 0, dorot = 0, xOrd = 0, rOrd = 0;
    // Menu values by PRA_ row: 0 keeps the attribute as it is, 1 adds and writes it, 2 removes it.
    int mode[PRA_COUNT] = {};
    // Offsets in the output, filled only for rows in Add mode; a row left at -1 is skipped by
    // editPrimitive.
    int offset[PRA_COUNT] = {-1, -1, -1, -1};
    GB_Attribute *texture = nullptr;
    int pshapeu = 0, pshapev = 0, closeu = 0, closev = 0, clampu = 0, clampv = 0;
    int vtxsort = 0, doweight = 0, doprender = 0, prtype = 0, prsphere = 0;
    // Stays -1 when the output points carry no N, and transformPrimitive then changes positions
    // only.
    int normalOffset = -1;
    std::vector<char> moved; // points already transformed, by number
    // The same for the points of each surface's trim profiles.
    std::map<const GEO_Profiles *, std::vector<char>> movedProfilePoints;
    // The template: a private copy of input 1 (its temporary groups and
    // any normals made for it never touch the input).
    std::unique_ptr<GU_Detail> templ;
    // Null when the template pattern is empty.
    const GB_PointGroup *templGroup = nullptr;
    // The point that places the next primitive; null without a template and again once its points
    // are used up.
    const GEO_Point *templPoint = nullptr;
    // An attribute the template lacks keeps -1, and its argument is then left out of the instance
    // matrix or given a neutral value.
    int dirOffset = -1, upOffset = -1, rotOffset = -1, pscaleOffset = -1, transOffset = -1,
        orientOffset = -1;
    // The lookat object's target and the world transform of this node's
    // object.
    bool lookat = false;
    UT_Vector3 target{0, 0, 0};
    // Filled in together with lookat and read only when that is true.
    UT_Matrix4 world;
    // The node's group parser, when groups were parsed on the template:
    // they are destroyed before the template copy goes.
    OP_GroupParser *parser = nullptr;

    Edit() = default;
    Edit(const Edit &) = delete;
    Edit &operator=(const Edit &) = delete;
    // The body runs before any member is destroyed, so templ still exists while the groups parsed
    // on it are removed. The parser belongs to the node and outlives the Edit.
    ~Edit()
    {
        if (parser)
            parser->destroyAllTempGroups();
    }
};

// Ties the names used in expressions to the ids that evalVariableValue switches on. The null name
// ends the table.
const CH_LocalVariable *SOPgetPrimitiveVariables()
{
    static const CH_LocalVariable table[] = {
        {"PR", PRV_PR, 0},       {"NPR", PRV_NPR, 0},       {"CEX", PRV_CEX, 0},
        {"CEY", PRV_CEY, 0},     {"CEZ", PRV_CEZ, 0},       {"DX", PRV_DX, 0},
        {"DY", PRV_DY, 0},       {"DZ", PRV_DZ, 0},         {"NX", PRV_NX, 0},
        {"NY", PRV_NY, 0},       {"NZ", PRV_NZ, 0},         {"CR", PRV_CR, 0},
        {"CG", PRV_CG, 0},       {"CB", PRV_CB, 0},         {"CA", PRV_CA, 0},
        {"CREASE", PRV_CREASE, 0}, {"WEIGHT", PRV_WEIGHT, 0}, {"PT", PRV_PT, 0},
        {"NVTX", PRV_NVTX, 0},   {nullptr, 0, 0}};
    return table;
}

// The tables are function statics because the caller gets a pointer into them. names is indexed by
// PRP_ value, whereas the order of t decides the layout, and the empty template ends the list.
PRM_Template *SOPgetPrimitiveTemplates()
{
    static PRM_Name names[PRP_COUNT] = {
        PRM_Name("group", "Source Group"),
        PRM_Name("templateGrp", "Template Group"),
        PRM_Name("doxform", "Do Transformation"),
        PRM_Name("dorot", "Rotate to Template"),
        PRM_Name("xOrd", "Transform Order"),  // keeps the index order; the template uses the shared name
        PRM_Name("rOrd", "Rotate Order"),  // keeps the index order; the template uses the shared name
        PRM_Name("t", "Translate"),  // keeps the index order; the template uses the shared name
        PRM_Name("r", "Rotation"),  // keeps the index order; the template uses the shared name
        PRM_Name("s", "Scale"),  // keeps the index order; the template uses the shared name
        PRM_Name("p", "Pivot"),  // keeps the index order; the template uses the shared name
        PRM_Name("lookat", "Lookat Object"),
        PRM_Name("upvector", "Up-Vector"),
        PRM_Name("doclr", "Color"),
        PRM_Name("diff", "Color"),
        PRM_Name("doalpha", "Alpha"),
        PRM_Name("alpha", "Alpha"),
        PRM_Name("docrease", "Crease"),
        PRM_Name("crease", "Crease"),
        PRM_Name("dotexture", "Texture"),
        PRM_Name("texture", "Texture"),
        PRM_Name("pshapeu", "Preserve Shape U"),
        PRM_Name("pshapev", "Preserve Shape V"),
        PRM_Name("closeu", "Close U"),
        PRM_Name("closev", "Close V"),
        PRM_Name("clampu", "Clamp U"),
        PRM_Name("clampv", "Clamp V"),
        PRM_Name("vtxsort", "Vertex"),
        PRM_Name("vtxuoff", "U Offset"),
        PRM_Name("vtxvoff", "V Offset"),
        PRM_Name("doweight", "Meta-surface Weight"),
        PRM_Name("metaweight", "Weight"),
        PRM_Name("doprender", "Particle Render Type"),
        PRM_Name("prtype", "Particle Type"),
        PRM_Name("prsize", "Particle Size"),
        PRM_Name("prblur", "Particle Blur"),
        PRM_Name("prsphere", "Sphere Normals"),
    };
    // Each number says how many templates after the switcher belong to that folder: 10 + 8 + 9 + 2
    // + 5 = 34, which with the two group fields ahead of it makes the 36 of PRP_COUNT. A parameter
    // added to a folder has to raise its number, or the folders after it take the wrong fields.
    static PRM_Default folders[] = {PRM_Default(10, "Transform"), PRM_Default(8, "Attributes"),
                                    PRM_Default(9, "Face/Hull"), PRM_Default(2, "Meta"),
                                    PRM_Default(5, "Particles")};
    static PRM_Name rotItems[] = {PRM_Name("off", "Off"), PRM_Name("on", "On"),
                                  PRM_Name("match", "Match Normals"), PRM_Name()};
    static PRM_ChoiceList rotMenu(PRM_CHOICELIST_SINGLE, rotItems);
    static PRM_ChoiceList lookatMenu(PRM_CHOICELIST_SINGLE, buildPrimLookatMenu);
    static PRM_Name clrItems[] = {PRM_Name("off", "Keep Color"), PRM_Name("on", "Add Color"),
                                  PRM_Name("remove", "No Color"), PRM_Name()};
    static PRM_Name alphaItems[] = {PRM_Name("off", "Keep Alpha"), PRM_Name("on", "Add Alpha"),
                                    PRM_Name("remove", "No Alpha"), PRM_Name()};
    static PRM_Name creaseItems[] = {PRM_Name("off", "Keep Crease"),
                                     PRM_Name("on", "Add Crease"),
                                     PRM_Name("remove", "No Crease"), PRM_Name()};
    static PRM_Name textureItems[] = {PRM_Name("off", "Keep Texture"),
                                      PRM_Name("on", "Add Texture"),
                                      PRM_Name("remove", "No Texture"), PRM_Name()};
    static PRM_ChoiceList clrMenu(PRM_CHOICELIST_SINGLE, clrItems),
        alphaMenu(PRM_CHOICELIST_SINGLE, alphaItems),
        creaseMenu(PRM_CHOICELIST_SINGLE, creaseItems),
        textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Name closeItems[] = {PRM_Name("sameclosure", "No change"),
                                    PRM_Name("open", "Open"),
                                    PRM_Name("closesharp", "Close Straight"),
                                    PRM_Name("closeround", "Close Rounded"),
                                    PRM_Name("unroll", "Unroll"), PRM_Name()};
    static PRM_ChoiceList closeMenu(PRM_CHOICELIST_SINGLE, closeItems);
    static PRM_Name clampItems[] = {PRM_Name("sameclamp", "No change"),
                                    PRM_Name("clamp", "Clamp"),
                                    PRM_Name("unclamp", "Unclamp"), PRM_Name()};
    static PRM_ChoiceList clampMenu(PRM_CHOICELIST_SINGLE, clampItems);
    static PRM_Name vtxItems[] = {PRM_Name("samevertex", "No change"),
                                  PRM_Name("reverse", "Reverse"),
                                  PRM_Name("reverseu", "Reverse U"),
                                  PRM_Name("reversev", "Reverse V"),
                                  PRM_Name("swapuv", "Swap U and V"),
                                  PRM_Name("shift", "Shift"), PRM_Name()};
    static PRM_ChoiceList vtxMenu(PRM_CHOICELIST_SINGLE, vtxItems);

    static PRM_Default none(0, "none");
    // The default pivot is an expression, so it is worked out again for each primitive and gives
    // that primitive's own centroid. Scaling and rotation then happen in place.
    static PRM_Default pivotDef[] = {PRM_Default(0, "$CEX"), PRM_Default(0, "$CEY"),
                                     PRM_Default(0, "$CEZ")};
    static PRM_Default upDef[] = {PRM_Default(1, "$NX"), PRM_Default(1, "$NY"),
                                  PRM_Default(1, "$NZ")};
    // With these expressions Add writes back the input's own colour, or 1 in each component where
    // the input has no Cd.
    static PRM_Default diffDef[] = {PRM_Default(1, "$CR"), PRM_Default(1, "$CG"),
                                    PRM_Default(1, "$CB")};
    // $WEIGHT reads the weight the primitive already has. Do Weight is on by default, so an
    // untouched node writes each weight back unchanged: 5 is read and 5 is set.
    static PRM_Default alphaDef(1, "$CA"), creaseDef(0, "$CREASE"), weightDef(1, "$WEIGHT");
    // The plain number equals the expression at 30 frames per second.
    static PRM_Default blurDef(0.0333333f, "1/$FPS");
    static PRM_Range offsetRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 50);

    PRM_Name *n = names;
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &n[PRP_GROUP], nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &n[PRP_TEMPLATEGRP], nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 5, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_TOGGLE, 1, &n[PRP_DOXFORM], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_DOROT], PRMzeroDefaults, &rotMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMpName, pivotDef),
        PRM_Template(PRM_WORD_STRING, 1, &n[PRP_LOOKAT], &none, &lookatMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &n[PRP_UPVECTOR], upDef),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_DOCLR], PRMzeroDefaults, &clrMenu),
        PRM_Template(PRM_WORD_RGB, 3, &n[PRP_DIFF], diffDef),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_DOALPHA], PRMzeroDefaults, &alphaMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PRP_ALPHA], &alphaDef),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_DOCREASE], PRMzeroDefaults, &creaseMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PRP_CREASE], &creaseDef),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_DOTEXTURE], PRMzeroDefaults, &textureMenu),
        PRM_Template(PRM_WORD_IMAGE_FILE, 1, &n[PRP_TEXTURE]),
        PRM_Template(PRM_WORD_TOGGLE, 1, &n[PRP_PSHAPEU], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &n[PRP_PSHAPEV], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_CLOSEU], PRMzeroDefaults, &closeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_CLOSEV], PRMzeroDefaults, &closeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_CLAMPU], PRMzeroDefaults, &clampMenu),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_CLAMPV], PRMzeroDefaults, &clampMenu),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_VTXSORT], PRMzeroDefaults, &vtxMenu),
        PRM_Template(PRM_WORD_INT, 1, &n[PRP_VTXUOFF], PRMzeroDefaults, nullptr, &offsetRange),
        PRM_Template(PRM_WORD_INT, 1, &n[PRP_VTXVOFF], PRMzeroDefaults, nullptr, &offsetRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &n[PRP_DOWEIGHT], PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PRP_METAWEIGHT], &weightDef),
        PRM_Template(PRM_WORD_TOGGLE, 1, &n[PRP_DOPRENDER], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &n[PRP_PRTYPE], PRMzeroDefaults, &PRMparticleRenderMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PRP_PRSIZE], PRMtwentiethDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &n[PRP_PRBLUR], &blurDef),
        PRM_Template(PRM_WORD_TOGGLE, 1, &n[PRP_PRSPHERE], PRMoneDefaults),
        PRM_Template()};
    return t;
}

// Resolves each token to its parameter index once, so the cook does not search by name. Without a
// parameter list the indices are all -1.
SOP_Primitive::SOP_Primitive(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    for (int i = 0; i < PRP_COUNT; i++)
        myParm[i] = getParmList() ? getParmList()->getParmIndex(thePrimParmTokens[i]) : -1;
}

SOP_Primitive::~SOP_Primitive() {}

// Leaves no current element, and evalVariableValue then answers 0 for the ids of this node. A
// profile count of -1 means the element is not a profile.
void SOP_Primitive::resetContext()
{
    myElement = nullptr;
    myElementDetail = nullptr;
    myProfileCount = -1;
    myInput = nullptr;
    myHasCentroid = myHasNormal = myHasDirection = myHasBoxCentre = false;
    for (int &o : myInputOffset)
        o = -1;
}

// Makes element the one the variables describe. profiles is the number of profiles on the surface
// when element is a trim profile, and -1 for a whole primitive.
void SOP_Primitive::startElement(GB_Primitive *element, const GB_Detail *detail, int profiles)
{
    // The box centre belongs to the detail, not to the element, so it survives from one primitive
    // to the next. The comparison has to come before myElementDetail is overwritten.
    if (detail != myElementDetail)
        myHasBoxCentre = false;
    myElement = element;
    myElementDetail = detail;
    myProfileCount = profiles;
    myHasCentroid = myHasNormal = myHasDirection = false;
}

// Called back while a parameter's expression is evaluated. Centroid, normal and direction are
// computed when first asked for and kept until the next startElement; ids outside the table go to
// the base class.
float SOP_Primitive::evalVariableValue(int index)
{
    if (index < 0 || index >= PRV_COUNT)
        return SOP_Node::evalVariableValue(index);
    GB_Primitive *element = myElement;
    // Expressions evaluated outside the walk, for instance in a group pattern, have no element to
    // describe.
    if (!element || !myInput || !myElementDetail)
        return 0.0f;
    const int num = element->getNum();
    // What only primitives have; a profile reads the values of none.
    const bool profile = myProfileCount >= 0;
    GEO_Primitive *prim = profile ? nullptr : static_cast<GEO_Primitive *>(element);
    // The input primitive with the same number as the edited one. A profile has none, and neither
    // does a number outside the input, so the attribute variables fall back to their missing
    // values.
    const GEO_Primitive *source = !profile && num >= 0 &&
                                          (unsigned)num < myInput->numPrimitives()
                                      ? myInput->primitive((unsigned)num)
                                      : nullptr;
    // Reading the input rather than the output keeps values already written in this cook out of
    // later expressions.
    auto inputFloat = [&](int which, int k, float missing) {
        if (myInputOffset[which] < 0 || !source)
            return missing;
        return source->getData().floatAt(myInputOffset[which])[k];
    };
    switch (index) {
    case PRV_PR: return (float)num;
    // For a profile this counts the profiles of its surface, to go with $PR, which is then the
    // number within that surface.
    case PRV_NPR: return profile ? (float)myProfileCount : (float)myInput->numPrimitives();
    case PRV_CEX: case PRV_CEY: case PRV_CEZ:
    case PRV_DX: case PRV_DY: case PRV_DZ:
        // The default pivot asks for the centroid before this element moves, so a $CEX used later
        // for the same element, say in its colour, still gives the position before the transform.
        // With a constant pivot, that colour would be the first to ask and would see the moved
        // points.
        if (!myHasCentroid) {
            myCentroid = element->baryCenter();
            myHasCentroid = true;
        }
        if (index <= PRV_CEZ)
            return myCentroid[index - PRV_CEX];
        if (!myHasDirection) {
            // The direction runs from the centre of the detail's bounding box to the centroid. For
            // primitives the box is that of the input, so moving output points does not shift it.
            // Without a box the origin serves as centre.
            if (!myHasBoxCentre) {
                UT_BoundingBox box;
                if (myElementDetail->getPointBBox(&box, nullptr))
                    myBoxCentre = UT_Vector3(box.center(0), box.center(1), box.center(2));
                else
                    myBoxCentre = UT_Vector3(0, 0, 0);
                myHasBoxCentre = true;
            }
            myDirection = UT_Vector3(myCentroid.x() - myBoxCentre.x(),
                                     myCentroid.y() - myBoxCentre.y(),
                                     myCentroid.z() - myBoxCentre.z());
            // A centroid on the box centre gives a vector with no usable direction, and this call
            // avoids dividing by its length. For a centroid at (3,0,0) and a centre at (1,0,0) the
            // result is (1,0,0).
            GU_Primitive::normalizeUnlessTiny(myDirection);
            myHasDirection = true;
        }
        return myDirection[index - PRV_DX];
    case PRV_NX: case PRV_NY: case PRV_NZ:
        if (!myHasNormal) {
            myNormal = element->computeNormal();
            myHasNormal = true;
        }
        return myNormal[index - PRV_NX];
    case PRV_CR: case PRV_CG: case PRV_CB: return inputFloat(PRA_CD, index - PRV_CR, 1.0f);
    case PRV_CA: return inputFloat(PRA_ALPHA, 0, 1.0f);
    case PRV_CREASE: return inputFloat(PRA_CREASE, 0, 0.0f);
    // Read from the output primitive, before editPrimitive sets the new weight. Anything that is
    // not a meta-surface, profiles included, yields 2.
    case PRV_WEIGHT: {
        const GEO_MetaPrim *meta = prim ? prim->castToMetaPrim() : nullptr;
        return meta ? meta->getWeight() : 2.0f;
    }
    // The number of the point under the first vertex; 0 also stands for a primitive without
    // vertices or a vertex without a point.
    case PRV_PT: {
        if (!prim || prim->getVertexCount() < 1)
            return 0.0f;
        const GEO_Point *pt = prim->getVertex(0).getPt();
        return pt ? (float)pt->getNum() : 0.0f;
    }
    case PRV_NVTX: return prim ? (float)prim->getVertexCount() : 0.0f;
    default: return 0.0f;
    }
}

// Builds one matrix X for the primitive from the parameters, the template point or the lookat
// target, then applies it to the points, their normals and the primitive itself. The parameters
// are evaluated before any of its points move, because the pivot usually depends on them.
void SOP_Primitive::transformPrimitive(GEO_Primitive *prim, Edit &e, OP_Context &ctx)
{
    float t[3], r[3], s[3], p[3];
    for (int k = 0; k < 3; k++) {
        t[k] = evalFloat(myParm[PRP_T], k, ctx);
        r[k] = evalFloat(myParm[PRP_R], k, ctx);
        s[k] = evalFloat(myParm[PRP_S], k, ctx);
        p[k] = evalFloat(myParm[PRP_P], k, ctx);
    }
    UT_Matrix4 M;
    OPbuildXform<float>(e.xOrd, e.rOrd, t[0], t[1], t[2], r[0], r[1], r[2], s[0], s[1], s[2],
                        p[0], p[1], p[2], M);
    UT_Matrix4 X = M;
    // Needs a current template point. With 3 template points and 5 primitives, the last two find
    // none and get plain M, as do all primitives when rotation is on but there is no second input.
    // The lookat branch is not taken for them, since it requires rotation to be off.
    if (e.dorot != SOP_PRIM_ROTATE_OFF && e.templPoint) {
        // The template point's own placement.
        const GEO_Point *T = e.templPoint;
        const GB_AttributeData &d = T->getData();
        auto vec = [&](int off) {
            const float *f = d.floatAt(off);
            return UT_Vector3(f[0], f[1], f[2]);
        };
        auto quat = [&](int off) {
            const float *f = d.floatAt(off);
            return UT_Quaternion(f[0], f[1], f[2], f[3]);
        };
        // A missing direction becomes the zero vector and a missing pscale becomes 1; the other
        // attributes are passed as null pointers when absent, so their default-built values are
        // never read.
        const UT_Vector3 dir = e.dirOffset >= 0 ? vec(e.dirOffset) : UT_Vector3(0, 0, 0);
        const float pscale = e.pscaleOffset >= 0 ? *d.floatAt(e.pscaleOffset) : 1.0f;
        UT_Vector3 up, trans;
        UT_Quaternion rot, orient;
        if (e.upOffset >= 0)
            up = vec(e.upOffset);
        if (e.transOffset >= 0)
            trans = vec(e.transOffset);
        if (e.rotOffset >= 0)
            rot = quat(e.rotOffset);
        if (e.orientOffset >= 0)
            orient = quat(e.orientOffset);
        UT_Matrix4 I;
        UT_Matrix4::instance(I, primPos3(T), dir, pscale, e.upOffset >= 0 ? &up : nullptr,
                             e.rotOffset >= 0 ? &rot : nullptr,
                             e.transOffset >= 0 ? &trans : nullptr,
                             e.orientOffset >= 0 ? &orient : nullptr);
        X = primProduct(M, primTranslation(-p[0], -p[1], -p[2]));
        if (e.dorot == SOP_PRIM_ROTATE_MATCH) {
            // The normal at the parametric middle (evaluateNormal answers 0
            // when it found one); a primitive that has none there turns by
            // its overall normal. A hull's normal there is a blend of point
            // normals, not of unit length, and the turn is built between
            // unit directions.
            UT_Vector3 n(0, 0, 1);
            if (prim->evaluateNormal(n, 0.5f, 0.5f) < 0)
                n = prim->computeNormal();
            const double n2 = n.length2();
            // A normal with almost no length is left as it is instead of being divided by that
            // length. One of (0,0,2) has a squared length of 4 and becomes (0,0,1).
            if (n2 > 1.1754944e-38f && n2 != 1.0f)
                n.normalize();
            UT_Quaternion q;
            UT_Vector3 z(0, 0, 1);
            // Turns the primitive's normal onto +Z. This has to precede I, which applies the
            // template's own orientation.
            q.fromTwoVectors(n, z);
            UT_Matrix3 R3;
            q.getRotationMatrix(R3);
            X = primProduct(X, UT_Matrix4(R3));
        }
        X = primProduct(X, I);
    } else if (e.dorot == SOP_PRIM_ROTATE_OFF && e.lookat) {
        UT_Vector3 up(evalFloat(myParm[PRP_UPVECTOR], 0, ctx),
                      evalFloat(myParm[PRP_UPVECTOR], 1, ctx),
                      evalFloat(myParm[PRP_UPVECTOR], 2, ctx));
        // Carries the pivot through the node's transform and then into world space, where the
        // target is given. With M moving by (1,0,0), an identity world and pivot (2,0,0), w is
        // (3,0,0).
        const UT_Matrix4 MW = primProduct(M, e.world);
        UT_Vector3 w(p[0] * MW(0, 0) + p[1] * MW(1, 0) + p[2] * MW(2, 0) + MW(3, 0),
                     p[0] * MW(0, 1) + p[1] * MW(1, 1) + p[2] * MW(2, 1) + MW(3, 1),
                     p[0] * MW(0, 2) + p[1] * MW(1, 2) + p[2] * MW(2, 2) + MW(3, 2));
        UT_Matrix3 L3;
        UT_Matrix3::makeLookAt(w, e.target, up, L3);
        // The turn happens about the pivot: move it to the origin, rotate, move it back. M follows
        // last.
        X = primProduct(
            primProduct(primProduct(primTranslation(-p[0], -p[1], -p[2]), UT_Matrix4(L3)),
                        primTranslation(p[0], p[1], p[2])),
            M);
    }

    UT_Matrix3 normalMatrix;
    const bool normals = e.normalOffset >= 0;
    if (normals) {
        // Normals take the inverse transpose of the upper 3x3 part, which keeps them perpendicular
        // under uneven scaling. Scaling x by 2 turns a normal of (1,1,0) into (0.5,1,0), where
        // using X itself would give (2,1,0).
        UT_Matrix3 upper(X), transposed;
        upper.transpose(transposed);
        transposed.invert(normalMatrix);
    }
    const int nv = prim->getVertexCount();
    for (int k = 0; k < nv; k++) {
        GEO_Point *pt = prim->getVertex((unsigned)k).getPt();
        // A point shared by several primitives moves once, with the matrix of the first one that
        // reaches it. Without the flag a shared corner would be transformed again by each
        // neighbour. The range test guards the index into moved.
        if (!pt || pt->getNum() < 0 || (size_t)pt->getNum() >= e.moved.size() ||
            e.moved[(size_t)pt->getNum()])
            continue;
        e.moved[(size_t)pt->getNum()] = 1;
        UT_Vector4 v = pt->getPos();
        // The old coordinates are copied first because v is overwritten one component at a time
        // while all three rows still need them.
        const float x = v.x(), y = v.y(), z = v.z();
        v.x() = x * X(0, 0) + y * X(1, 0) + z * X(2, 0) + X(3, 0);
        v.y() = x * X(0, 1) + y * X(1, 1) + z * X(2, 1) + X(3, 1);
        v.z() = x * X(0, 2) + y * X(1, 2) + z * X(2, 2) + X(3, 2);
        pt->setPos(v);
        if (normals) {
            float *n = pt->getData().floatAt(e.normalOffset);
            const float a = n[0], b = n[1], c = n[2];
            for (int j = 0; j < 3; j++)
                n[j] = a * normalMatrix(0, j) + b * normalMatrix(1, j) + c * normalMatrix(2, j);
        }
    }
    // Called for each primitive with the same X, even when earlier primitives had already moved
    // all its points.
    prim->transform(X);
}

// Applies closure, then clamping, then vertex order. The order matters: the clamping test reads
// the end state the closure step left behind, and a shift works on the vertices as they stand
// after both. V settings affect surfaces only; a curve follows the U settings.
void SOP_Primitive::changeShape(GEO_Primitive *prim, Edit &e, OP_Context &ctx)
{
    const unsigned type = prim->getTypeId();
    // Bezier types count as shape-preserving whatever the toggles say. Opening uses the raw
    // toggles instead, so there the user's choice still decides.
    const bool preserveU = e.pshapeu || type == GEOPRIMBEZCURVE || type == GEOPRIMBEZSURF;
    const bool preserveV = e.pshapev || type == GEOPRIMBEZSURF;
    // Both stay null for primitives that are neither a face nor a hull, and the steps that need
    // them are skipped.
    auto *face = (type & 0xF) ? dynamic_cast<GEO_Face *>(prim) : nullptr;
    auto *hull = (type & 0xF0) ? dynamic_cast<GEO_Hull *>(prim) : nullptr;

    // Closure.
    if (face) {
        auto *nurb = dynamic_cast<GEO_PrimNURBCurve *>(face);
        auto *bezier = dynamic_cast<GEO_PrimBezierCurve *>(face);
        switch (e.closeu) {
        case PRC_OPEN:
            if (!face->isClosed())
                break;
            // Preserve Shape U keeps the traced shape: the closing span
            // is unrolled onto the end of the curve.
            if (nurb)
                nurb->open(e.pshapeu);
            else if (bezier)
                bezier->open(e.pshapeu, 1);
            else
                face->open();
            break;
        // An already closed curve is left alone, so cooking Close on it adds nothing. The plain
        // face has only one way to close, and straight and rounded are the same for it.
        case PRC_STRAIGHT:
        case PRC_ROUNDED:
            if (face->isClosed())
                break;
            if (nurb)
                nurb->close(e.closeu == PRC_ROUNDED, preserveU);
            else if (bezier)
                bezier->close(1, e.closeu == PRC_ROUNDED);
            else
                face->close();
            break;
        case PRC_UNROLL:
            face->unwrap();
            break;
        default:
            break;
        }
    } else if (hull) {
        // Runs the U direction first and V second, each with its own mode and toggle, so that V
        // works on a surface whose U closure is already final.
        for (int dir = 0; dir < 2; dir++) {
            const int mode = dir ? e.closev : e.closeu;
            const bool preserve = dir ? preserveV : preserveU;
            const int pshape = dir ? e.pshapev : e.pshapeu;
            switch (mode) {
            case PRC_OPEN:
                dir ? hull->openV(pshape) : hull->openU(pshape);
                break;
            case PRC_STRAIGHT:
            case PRC_ROUNDED:
                dir ? hull->wrapV(mode == PRC_ROUNDED, preserve)
                    : hull->wrapU(mode == PRC_ROUNDED, preserve);
                break;
            case PRC_UNROLL:
                dir ? hull->unrollV() : hull->unrollU();
                break;
            default:
                break;
            }
        }
    }

    // Clamping of NURB bases.
    if (type == GEOPRIMNURBCURVE && e.clampu != PRCL_SAME) {
        auto *curve = static_cast<GEO_PrimNURBCurve *>(prim);
        // The toggle flips whatever state it finds, so it may run only when the current state
        // differs from the wanted one. Clamp on a curve that already interpolates its ends does
        // nothing, where a blind toggle would unclamp it.
        const bool ends = curve->getEndInterpolation() != 0;
        if (e.clampu == PRCL_CLAMP && !ends) {
            if (e.pshapeu)
                curve->clamp();
            else
                curve->toggleEndInterpolation();
        } else if (e.clampu == PRCL_UNCLAMP && ends) {
            if (e.pshapeu)
                curve->unclamp();
            else
                curve->toggleEndInterpolation();
        }
    } else if (type == GEOPRIMNURBSURF) {
        auto *mesh = static_cast<GEO_PrimNURBMesh *>(prim);
        for (int dir = 0; dir < 2; dir++) {
            const int mode = dir ? e.clampv : e.clampu;
            const int pshape = dir ? e.pshapev : e.pshapeu;
            const bool ends =
                (dir ? mesh->getVEndInterpolation() : mesh->getUEndInterpolation()) != 0;
            // The same test as for curves, made per direction: a mesh clamped in U and open in V
            // changes only in V when both menus say Clamp. Preserving the shape goes through clamp
            // and unclamp, not the toggle.
            if ((mode == PRCL_CLAMP && !ends) || (mode == PRCL_UNCLAMP && ends)) {
                if (!pshape)
                    dir ? mesh->toggleVEndInterpolation() : mesh->toggleUEndInterpolation();
                else if (mode == PRCL_CLAMP)
                    dir ? mesh->clampV() : mesh->clampU();
                else
                    dir ? mesh->unclampV() : mesh->unclampU();
            }
        }
    }

    // Vertex order.
    switch (e.vtxsort) {
    case PRVO_REVERSE:
        prim->reverse();
        break;
    // A primitive that is not a hull has a single direction, so both Reverse U and Reverse V
    // reverse all of it.
    case PRVO_REVERSEU:
        hull ? hull->reverseU() : prim->reverse();
        break;
    case PRVO_REVERSEV:
        hull ? hull->reverseV() : prim->reverse();
        break;
    // Only a hull has two directions to exchange; other primitives stay as they are.
    case PRVO_SWAP:
        if (hull)
            hull->transpose();
        break;
    case PRVO_SHIFT: {
        // The offsets are evaluated per primitive and only when needed, so an expression in them
        // can differ from one primitive to the next. The V offset is not evaluated for faces.
        const int u = evalInt(myParm[PRP_VTXUOFF], 0, ctx);
        if (hull) {
            const int v = evalInt(myParm[PRP_VTXVOFF], 0, ctx);
            hull->cycleU(u);
            hull->cycleV(v);
        } else if (face) {
            face->shift(u);
        }
        break;
    }
    default:
        break;
    }
}

// The counterpart of editPrimitive for a trim profile. It handles the transform, closure and
// vertex order in the surface's 2D parameter plane; attributes, clamping, weight and particle
// settings do not apply to it.
void SOP_Primitive::editProfile(GEO_SplineSurface *surface, GD_Primitive *profile, Edit &e,
                                OP_Context &ctx)
{
    GEO_Profiles *profiles = surface->profiles(1);
    // From here on the variables describe the profile: $CEX is its centroid in the parameter plane
    // and $NPR the number of profiles on this surface.
    startElement(profile, profiles, (int)profiles->numPrimitives());
    if (e.doxform) {
        float t[2], s[2], p[2];
        // Only x and y of translate, scale and pivot have a meaning in the plane, and of the
        // rotation only the turn about z.
        for (int k = 0; k < 2; k++) {
            t[k] = evalFloat(myParm[PRP_T], k, ctx);
            s[k] = evalFloat(myParm[PRP_S], k, ctx);
            p[k] = evalFloat(myParm[PRP_P], k, ctx);
        }
        const float r = evalFloat(myParm[PRP_R], 2, ctx);
        UT_Matrix3 m;
        OPbuildXform2D<float>(e.xOrd, e.rOrd, t[0], t[1], r, s[0], s[1], p[0], p[1], m);
        // Points shared by profiles of one surface move once.
        std::vector<char> &moved = e.movedProfilePoints[profiles];
        // resize adds zeros on the first visit and keeps the flags already set on later ones;
        // clearing them here would move a shared point once per profile.
        moved.resize(profiles->numPoints(), 0);
        const int nv = profile->getVertexCount();
        auto *face = dynamic_cast<GD_Face *>(profile);
        for (int k = 0; face && k < nv; k++) {
            GD_Point *pt = face->getVertex((unsigned)k)->getPt();
            if (!pt || pt->getNum() < 0 || (size_t)pt->getNum() >= moved.size() ||
                moved[(size_t)pt->getNum()])
                continue;
            moved[(size_t)pt->getNum()] = 1;
            const float x = pt->x, y = pt->y;
            // The 2D translation sits in row 2. With no scale or rotation and a translation of
            // (0.1, 0), a point at (0.5, 0.5) goes to (0.6, 0.5).
            pt->x = x * m(0, 0) + y * m(1, 0) + m(2, 0);
            pt->y = x * m(0, 1) + y * m(1, 1) + m(2, 1);
        }
    }
    auto *face = dynamic_cast<GD_Face *>(profile);
    if (!face)
        return;
    const bool preserve = e.pshapeu || profile->getTypeId() == GD_PRIMBEZCURVE;
    // Only the U menu is used, as a profile is a curve. Unroll has no case here and leaves the
    // profile unchanged.
    switch (e.closeu) {
    case PRC_OPEN:
        if (face->isClosed())
            face->open(e.pshapeu);
        break;
    case PRC_STRAIGHT:
    case PRC_ROUNDED:
        if (!face->isClosed())
            face->close(preserve, e.closeu == PRC_ROUNDED);
        break;
    default:
        break;
    }
    // All three reversals mean the same for a curve, and Swap U and V has no effect.
    switch (e.vtxsort) {
    case PRVO_REVERSE:
    case PRVO_REVERSEU:
    case PRVO_REVERSEV:
        face->reverse();
        break;
    case PRVO_SHIFT:
        face->cycle(evalInt(myParm[PRP_VTXUOFF], 0, ctx));
        break;
    default:
        break;
    }
}

// Applies all edits to one primitive. The transform comes first and the shape changes follow the
// attribute writes, so $NVTX in an attribute still counts the vertices from before closing or
// unrolling.
void SOP_Primitive::editPrimitive(GEO_Primitive *prim, Edit &e, OP_Context &ctx)
{
    // myInput is passed as the detail so that the direction variables measure from the input's
    // bounding box.
    startElement(prim, myInput, -1);
    if (e.doxform)
        transformPrimitive(prim, e, ctx);
    for (int a = 0; a < PRA_COUNT; a++) {
        // Rows in Keep or No mode have no offset and write nothing.
        if (e.offset[a] < 0)
            continue;
        const int parm = myParm[thePrimRows[a].valueParm];
        if (a == PRA_TEXTURE) {
            UT_String text;
            evalString(text, parm, 0, ctx, 1);
            // The attribute stores an index, not text; addIndexString gives the index for the
            // string, which is written into the primitive.
            if (e.texture)
                *prim->getData().intAt(e.offset[a]) =
                    addIndexString(*e.texture, text.buffer() ? text.buffer() : "");
            continue;
        }
        float *f = prim->getData().floatAt(e.offset[a]);
        // For Cd, 12 / 4 - 1 makes k run 2, 1, 0. The default $CR, $CG and $CB read the input, so
        // components already written do not affect those still to come.
        for (int k = thePrimRows[a].bytes / 4 - 1; k >= 0; k--)
            f[k] = evalFloat(parm, k, ctx);
    }
    changeShape(prim, e, ctx);
    if (e.doweight) {
        if (GEO_MetaPrim *meta = prim->castToMetaPrim())
            meta->setWeight(evalFloat(myParm[PRP_METAWEIGHT], 0, ctx));
    }
    // The type test is what makes the static_cast below valid.
    if (e.doprender && prim->getTypeId() == GEOPRIMPART) {
        GEO_PartRender &render = static_cast<GEO_PrimPart *>(prim)->getRenderAttribs();
        render.type = e.prtype;
        // The first flag is set on every particle primitive edited; the second follows the Sphere
        // Normals toggle and is cleared when that is off.
        render.flags |= GEO_PART_FLAG_FIRST;
        if (e.prsphere)
            render.flags |= GEO_PART_FLAG_SECOND;
        else
            render.flags &= ~GEO_PART_FLAG_SECOND;
        render.blur = evalFloat(myParm[PRP_PRBLUR], 0, ctx);
        render.size = evalFloat(myParm[PRP_PRSIZE], 0, ctx);
    }
}

// Runs in stages that each stop at an error: copy the input and resolve the group, prepare the
// template, put the attributes in place, then edit one primitive at a time. Unlocking and clearing
// the member state happen at the end whether or not a stage failed.
int SOP_Primitive::cookGeometry(OP_Context &ctx)
{
    Edit e;
    e.dorot = evalInt(myParm[PRP_DOROT], 0, 0.0f);
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);
    stealGlobalErrors();
    // The list of moved points fills the last cook's block.
    e.moved.swap(myMoved);

    const GU_Detail *g0 = inputGeo(0, ctx);
    const GB_PrimitiveGroup *group = nullptr;
    UT_String lookatName;
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && g0) {
        for (int a = 0; a < PRA_COUNT; a++)
            e.mode[a] = evalInt(myParm[thePrimRows[a].modeParm], 0, 0.0f);
        UT_String pattern;
        evalString(pattern, myParm[PRP_GROUP], 0, ctx, 1);
        if (pattern.buffer() && *pattern.buffer()) {
            group = parsePrimitiveGroups(pattern.buffer(), gdp, 1, 1);
            if (!group)
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
        }
        e.doxform = evalInt(myParm[PRP_DOXFORM], 0, 0.0f);
        // The name stays empty when transforms are off or a template rotation is chosen, and the
        // object lookup further down is then skipped.
        if (e.doxform && e.dorot == SOP_PRIM_ROTATE_OFF)
            evalString(lookatName, myParm[PRP_LOOKAT], 0, 0.0f, 1);
    }
    resetContext();
    stealGlobalErrors();

    // The second input is optional; without it no template is built and templPoint stays null.
    const GU_Detail *g1 = getInput(1) ? inputGeo(1, ctx) : nullptr;
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && g1 &&
        e.dorot != SOP_PRIM_ROTATE_OFF) {
        e.templ = std::make_unique<GU_Detail>();
        // Set before any group is parsed on the copy, so the destructor of Edit removes those
        // groups even when the cook stops at an error.
        e.parser = &getGroupParser();
        e.templ->copy(*g1, 0);
        UT_String pattern;
        evalString(pattern, myParm[PRP_TEMPLATEGRP], 0, ctx, 1);
        if (pattern.buffer() && *pattern.buffer()) {
            e.templGroup = parsePointGroups(pattern.buffer(), e.templ.get(), 1, 1);
            if (!e.templGroup)
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
        }
        const GEO_PointAttribDict &d = e.templ->pointAttribs();
        // The direction comes from N if the template points have it, else from v, else from
        // normals computed on the copy. Points with both use N.
        e.dirOffset = d.getOffset("N", 12, GB_ATTRIB_VECTOR);
        if (e.dirOffset < 0)
            e.dirOffset = d.getOffset("v", 12, GB_ATTRIB_VECTOR);
        if (e.dirOffset < 0)
            e.dirOffset = e.templ->computeNormals(0, nullptr, ctx.interrupt);
        e.upOffset = d.getOffset("up", 12, GB_ATTRIB_VECTOR);
        e.rotOffset = d.getOffset("rot", 16, GB_ATTRIB_FLOAT);
        e.pscaleOffset = d.getOffset("pscale", 4, GB_ATTRIB_FLOAT);
        e.transOffset = d.getOffset("trans", 12, GB_ATTRIB_VECTOR);
        e.orientOffset = d.getOffset("orient", 16, GB_ATTRIB_FLOAT);
    }
    stealGlobalErrors();

    if (g0 && getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        myInput = g0;
        const GEO_PrimAttribDict &in = g0->primitiveAttribs();
        // Input offsets for $CR to $CREASE. They are separate from the output offsets because
        // adding or removing attributes can change the output's layout.
        for (int a = 0; a < PRA_TEXTURE; a++)
            myInputOffset[a] =
                in.getOffset(thePrimRows[a].name, thePrimRows[a].bytes, thePrimRows[a].type);
        GEO_PrimAttribDict &out = gdp->primitiveAttribs();
        for (int a = 0; a < PRA_COUNT; a++) {
            const PrimAttribRow &r = thePrimRows[a];
            // A new index attribute starts at -1, meaning no string, where the 0 in the row's
            // default would be a real index.
            const int noIndex = -1;
            const void *def = r.type == GB_ATTRIB_INDEX ? static_cast<const void *>(&noIndex)
                                                        : static_cast<const void *>(r.def);
            // An attribute that is already there keeps its values, so primitives outside the group
            // are not reset. If it is new and the group holds 2 of 10 primitives, the other 8 keep
            // the row's default.
            if (e.mode[a] == 1) {
                if (!out.find(r.name, r.bytes, r.type))
                    out.addAttribute(r.name, r.bytes, r.type, def);
            } else if (e.mode[a] == 2) {
                out.destroyAttribute(r.name, r.bytes, r.type);
            }
        }
        // Offsets are read once every attribute is in place: removing one
        // moves those stored after it, so an offset taken before a later
        // row's removal would write another attribute or past the block.
        for (int a = 0; a < PRA_COUNT; a++)
            if (e.mode[a] == 1)
                e.offset[a] =
                    out.getOffset(thePrimRows[a].name, thePrimRows[a].bytes, thePrimRows[a].type);
        e.texture = out.find("texturemap", 4, GB_ATTRIB_INDEX);
        e.normalOffset = gdp->pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR);
        // Sizes the list to the output and zeroes all of it, so no flag from the last cook
        // survives in the reused block.
        e.moved.assign(gdp->numPoints(), 0);

        const char *lookat = lookatName.buffer();
        if (e.doxform && e.dorot == SOP_PRIM_ROTATE_OFF && lookat && *lookat) {
            OP_Node *root = getTreeRoot();
            OP_Node *objects = root ? root->findChild("obj") : nullptr;
            // A name with no match under obj, which is normally the case for none, leaves lookat
            // false and the primitives get plain M.
            OP_Node *object = objects ? objects->findChild(lookat) : nullptr;
            if (object) {
                addExtraInput(object, 2);
                addExtraInput(object, 8);
                const UT_DMatrix4 &ow = object->getWorldTransform(ctx);
                // Row 3 of the world transform is the object's origin in world space.
                e.target = UT_Vector3((float)ow(3, 0), (float)ow(3, 1), (float)ow(3, 2));
                OP_Node *holder = getFamilyRoot();
                // Without a family root the node's space is taken as world space.
                if (holder)
                    e.world = UT_Matrix4(holder->getWorldTransform(ctx));
                else
                    e.world.identity();
                e.lookat = true;
            }
        }
        e.doweight = evalInt(myParm[PRP_DOWEIGHT], 0, 0.0f);
        e.doprender = evalInt(myParm[PRP_DOPRENDER], 0, 0.0f);
        e.prtype = evalInt(myParm[PRP_PRTYPE], 0, 0.0f);
        e.prsphere = evalInt(myParm[PRP_PRSPHERE], 0, 0.0f);
        e.xOrd = evalInt(myParm[PRP_XORD], 0, 0.0f);
        e.rOrd = evalInt(myParm[PRP_RORD], 0, 0.0f);
        e.pshapeu = evalInt(myParm[PRP_PSHAPEU], 0, 0.0f);
        e.pshapev = evalInt(myParm[PRP_PSHAPEV], 0, 0.0f);
        e.closeu = evalInt(myParm[PRP_CLOSEU], 0, 0.0f);
        e.closev = evalInt(myParm[PRP_CLOSEV], 0, 0.0f);
        e.clampu = evalInt(myParm[PRP_CLAMPU], 0, 0.0f);
        e.clampv = evalInt(myParm[PRP_CLAMPV], 0, 0.0f);
        e.vtxsort = evalInt(myParm[PRP_VTXSORT], 0, 0.0f);

        // The template points, one per edited primitive.
        auto nextTemplate = [&](const GEO_Point *after) -> const GEO_Point * {
            if (!e.templ)
                return nullptr;
            const GEO_PointList &pts = e.templ->points();
            return after ? pts.next(after, e.templGroup) : pts.head(e.templGroup);
        };
        e.templPoint = nextTemplate(nullptr);
        UT_ErrorManager *globalErrors = UTgetErrorManager();
        // Edits one primitive, moves on to the next template point and reports whether the walk
        // may continue. Errors from its expressions are collected at once, so the walk ends at the
        // first primitive that fails.
        auto visit = [&](GEO_Primitive *prim) {
            editPrimitive(prim, e, ctx);
            // Without this test the null left after the last point would make nextTemplate start
            // over from the first one.
            if (e.templPoint)
                e.templPoint = nextTemplate(e.templPoint);
            if (globalErrors->getNumErrors() > 0)
                stealGlobalErrors();
            return getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
        };
        if (group && group->hasSubEntries()) {
            // Entries naming a trim profile of a spline surface edit the
            // profile in the surface's parameter plane.
            const GEO_PrimList &prims = gdp->primitives();
            GB_Element *element = nullptr, *sub = nullptr;
            for (int ok = prims.headEntry(group, element, sub); ok;
                 ok = prims.nextEntry(group, element, sub)) {
                auto *prim = static_cast<GEO_Primitive *>(element);
                // An entry without a profile, or on a primitive that is no spline surface, is
                // edited as a whole primitive. Profiles do not go through visit, so they use up no
                // template point.
                if (sub && (prim->getTypeId() & GEOPRIMSPLINESURFS)) {
                    editProfile(static_cast<GEO_SplineSurface *>(prim),
                                static_cast<GD_Primitive *>(sub), e, ctx);
                    if (globalErrors->getNumErrors() > 0)
                        stealGlobalErrors();
                    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                        break;
                } else if (!visit(prim)) {
                    break;
                }
            }
        } else if (group) {
            for (GEO_Primitive *prim = gdp->primitives().head(group); prim;
                 prim = gdp->primitives().next(prim, group))
                if (!visit(prim))
                    break;
        } else {
            const unsigned count = gdp->numPrimitives();
            for (unsigned i = 0; i < count; i++)
                if (!visit(gdp->primitive(i)))
                    break;
        }
    }
    // Has to wait until the walk is over, because the attribute variables read myInput, which is
    // the locked input.
    unlockInputs();
    // The element and input pointers must not outlive the cook; an expression evaluated later
    // would otherwise follow them.
    resetContext();
    // Hands the block back so the next cook can reuse its memory.
    myMoved.swap(e.moved);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
