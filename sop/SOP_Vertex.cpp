/*
 * Adds, removes or keeps the vertex attributes Cd, Alpha, uv and creaseweight, and writes values
 * to the vertices of the chosen primitives. The cook copies the first input, lets prepare settle
 * each attribute and its offsets, plans how each value is to be found, then walks the vertices.
 * For each vertex it sets the current primitive and vertex members, which inputValue reads when an
 * expression asks for a variable. Values are read from the inputs and written to the output, so a
 * value written earlier does not alter one read later. Without a second input, the first serves as
 * both.
 */
#include "sop/SOP_Vertex.h"

#include <cctype>
#include <string>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Places in the array from parmIndexCache, one for each parameter the cook looks up by name.
// VX_CREASE has to stay last, since the assertion below measures the array by it.
enum { VX_GROUP, VX_DOCLR, VX_DIFF, VX_DOALPHA, VX_ALPHA, VX_DOUVW, VX_MAP,
       VX_DOCREASE, VX_CREASE };
static_assert(VX_CREASE + 1 == SOP_Vertex::theParmCacheSize,
              "every parameter read by name has its cache entry");

// The four attributes, in the order they are prepared.
enum { VX_ATTR_CD, VX_ATTR_ALPHA, VX_ATTR_UV, VX_ATTR_CREASE };
// What prepare and the cook need to know of one attribute: its name and size, the default for a
// newly added one, and the parameter that chooses its mode.
struct VertexAttribInfo {
    const char *name;
    // Four for each float: 12 is three components and 4 is one, for which only the first default
    // counts.
    int size;        // bytes
    float def[3];
    const char *modeParm;
    int modeCache;
};
// Has to stay in the order of the VX_ATTR_ values, because the cook uses one index for this table,
// for modes and for myAttribs.
const VertexAttribInfo theVertexAttribs[4] = {
    {"Cd", 12, {1, 1, 1}, "doclr", VX_DOCLR},
    {"Alpha", 4, {1, 0, 0}, "doalpha", VX_DOALPHA},
    {"uv", 12, {0, 0, 0}, "douvw", VX_DOUVW},
    {"creaseweight", 4, {0, 0, 0}, "docrease", VX_DOCREASE},
};

// The items are static because the choice lists keep using them after the call. The chosen
// position is the mode that prepare switches on.
PRM_Name *vertexModeItems(const char *what)
{
    // what: "Color", "Alpha", "Texture", "Crease".
    static PRM_Name items[4][4] = {
        {PRM_Name("off", "Keep Color"), PRM_Name("on", "Add Color"),
         PRM_Name("remove", "No Color"), PRM_Name()},
        {PRM_Name("off", "Keep Alpha"), PRM_Name("on", "Add Alpha"),
         PRM_Name("remove", "No Alpha"), PRM_Name()},
        {PRM_Name("off", "Keep Texture"), PRM_Name("on", "Add Texture"),
         PRM_Name("remove", "No Texture"), PRM_Name()},
        {PRM_Name("off", "Keep Crease"), PRM_Name("on", "Add Crease"),
         PRM_Name("remove", "No Crease"), PRM_Name()}};
    // Color and Crease share their first letter, so the second one decides between them.
    switch (what[0]) {
    case 'C': return what[1] == 'o' ? items[0] : items[3];
    case 'A': return items[1];
    default: return items[2];
    }
}

} // namespace

PRM_Template *SOPgetVertexTemplates()
{
    // The colour's components are r, g, b and the texture's u, v, w.
    static PRM_Name doclrName("doclr", "Color"), diffName("diff", "Color");
    static PRM_Name doalphaName("doalpha", "Alpha"), alphaName("alpha", "Alpha");
    static PRM_Name douvwName("douvw", "Texture"), mapName("map", "Texture");
    static PRM_Name docreaseName("docrease", "Crease"),
        creaseName("crease", "Crease");
    static PRM_ChoiceList clrMenu(PRM_CHOICELIST_SINGLE, vertexModeItems("Color"));
    static PRM_ChoiceList alphaMenu(PRM_CHOICELIST_SINGLE, vertexModeItems("Alpha"));
    static PRM_ChoiceList uvwMenu(PRM_CHOICELIST_SINGLE, vertexModeItems("Texture"));
    static PRM_ChoiceList creaseMenu(PRM_CHOICELIST_SINGLE, vertexModeItems("Crease"));
    // The defaults are expressions that read the vertex's own input values. Switching an attribute
    // to Add therefore first reproduces what the input has, or the fallback if it has none.
    static PRM_Default diff[] = {PRM_Default(1, "$CR"), PRM_Default(1, "$CG"),
                                 PRM_Default(1, "$CB")};
    static PRM_Default alpha(1, "$CA");
    static PRM_Default map[] = {PRM_Default(0, "$MAPU"), PRM_Default(0, "$MAPV"),
                                PRM_Default(0, "$MAPW")};
    static PRM_Default crease(0, "$CREASE");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 4, 1, &doclrName, PRMzeroDefaults, &clrMenu),
        PRM_Template(PRM_WORD_RGB, 3, &diffName, diff),
        PRM_Template(PRM_WORD_MENU, 4, 1, &doalphaName, PRMzeroDefaults, &alphaMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &alphaName, &alpha),
        PRM_Template(PRM_WORD_MENU, 4, 1, &douvwName, PRMzeroDefaults, &uvwMenu),
        PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_UVW | PRM_TYPE_LINKABLE, 3, &mapName, map),
        PRM_Template(PRM_WORD_MENU, 4, 1, &docreaseName, PRMzeroDefaults, &creaseMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &creaseName, &crease),
        PRM_Template()};
    return t;
}

const OP_LocalVariable *SOPgetVertexVariables()
{
    // A name ending in 2 has the id of its partner plus 27: PT is 0 and PT2 is 27, NX is 24 and
    // NX2 is 51. The ids 23 and 50 have no name here. evalVariableValue relies on this even
    // spacing to serve both inputs with one switch.
    static const OP_LocalVariable v[] = {
        {"PT", 0, 0},      {"NPT", 1, 0},     {"PR", 2, 0},
        {"NPR", 3, 0},     {"VTX", 4, 0},     {"NVTX", 5, 0},
        {"CEX", 6, 0},     {"CEY", 7, 0},     {"CEZ", 8, 0},
        {"BBX", 9, 0},     {"BBY", 10, 0},    {"BBZ", 11, 0},
        {"MAPU", 12, 0},   {"MAPV", 13, 0},   {"MAPW", 14, 0},
        {"CR", 15, 0},     {"CG", 16, 0},     {"CB", 17, 0},
        {"CA", 18, 0},     {"CREASE", 19, 0}, {"TX", 20, 0},
        {"TY", 21, 0},     {"TZ", 22, 0},     {"NX", 24, 0},
        {"NY", 25, 0},     {"NZ", 26, 0},
        {"PT2", 27, 0},    {"NPT2", 28, 0},   {"PR2", 29, 0},
        {"NPR2", 30, 0},   {"VTX2", 31, 0},   {"NVTX2", 32, 0},
        {"CEX2", 33, 0},   {"CEY2", 34, 0},   {"CEZ2", 35, 0},
        {"BBX2", 36, 0},   {"BBY2", 37, 0},   {"BBZ2", 38, 0},
        {"MAPU2", 39, 0},  {"MAPV2", 40, 0},  {"MAPW2", 41, 0},
        {"CR2", 42, 0},    {"CG2", 43, 0},    {"CB2", 44, 0},
        {"CA2", 45, 0},    {"CREASE2", 46, 0}, {"TX2", 47, 0},
        {"TY2", 48, 0},    {"TZ2", 49, 0},    {"NX2", 51, 0},
        {"NY2", 52, 0},    {"NZ2", 53, 0},
        {nullptr, 0, 0}};
    return v;
}

// Measures an input's points on first request and keeps the box until the cook ends, so that
// expressions using the centre or box variables do not scan the points again for each vertex.
const UT_BoundingBox &SOP_Vertex::pointBox(int input)
{
    if (!myBoxValid[input]) {
        // When one input serves as both, its box is copied instead of being measured a second
        // time.
        if (input == 1 && myIn[1] == myIn[0]) {
            myBox[1] = pointBox(0);
        } else {
            UT_BoundingBox &b = myBox[input];
            b = UT_BoundingBox();
            const GU_Detail *d = myIn[input];
            const unsigned n = d ? d->numPoints() : 0;
            for (unsigned i = 0; i < n; i++) {
                const UT_Vector4 &p = d->point(i)->getPos();
                // The first point sets the box, so the default bounds do not widen the result. An
                // input without points keeps the default box.
                if (i == 0)
                    b = UT_BoundingBox(p.x(), p.y(), p.z(), p.x(), p.y(), p.z());
                else
                    b.enlargeBounds(p.x(), p.y(), p.z());
            }
        }
        myBoxValid[input] = true;
    }
    return myBox[input];
}

// The value of one variable for the current vertex of one input. It depends on the members the
// cook sets before each vertex. With no current vertex, the point variables give 0 and the
// attribute variables their fallback.
float SOP_Vertex::inputValue(int input, int index)
{
    const GU_Detail *d = myIn[input];
    if (!d)
        return 0.0f;
    const GEO_Vertex *vtx = myInVtx[input];
    const GEO_Point *pt = vtx ? vtx->getPt() : nullptr;
    // A vertex value, else the point's, else the fallback.
    auto attrib = [&](int which, int component, float fallback) {
        const Attrib &a = myAttribs[which];
        // An offset below 0 means the input lacks the attribute there. The vertex value wins where
        // both exist.
        if (vtx && a.vertex[input] >= 0)
            return vtx->getData().floatAt(a.vertex[input])[component];
        if (pt && a.point[input] >= 0)
            return pt->getData().floatAt(a.point[input])[component];
        return fallback;
    };
    switch (index) {
    case SOP_VERTEX_PT: return pt ? (float)pt->getNum() : 0.0f;
    case SOP_VERTEX_NPT: return (float)myPointCount[input];
    // PR and PR2 give the same number, since the inputs are matched by primitive number. VTX and
    // VTX2 agree in the same way.
    case SOP_VERTEX_PR: return (float)myPrimNum;
    case SOP_VERTEX_NPR: return (float)myPrimCount[input];
    case SOP_VERTEX_VTX: return (float)myVtx;
    case SOP_VERTEX_NVTX: return (float)myVtxCount[input];
    case SOP_VERTEX_CEX:
    case SOP_VERTEX_CEY:
    case SOP_VERTEX_CEZ: {
        const UT_BoundingBox &b = pointBox(input);
        const int axis = index - SOP_VERTEX_CEX;
        // Bounds come in pairs, low then high, for each axis: x is 0 and 1, y is 2 and 3. A box
        // from 2 to 6 in x gives 4.
        return (b.bound(2 * axis) + b.bound(2 * axis + 1)) * 0.5f;
    }
    case SOP_VERTEX_BBX:
    case SOP_VERTEX_BBY:
    case SOP_VERTEX_BBZ: {
        if (!pt)
            return 0.0f;
        const UT_BoundingBox &b = pointBox(input);
        const int axis = index - SOP_VERTEX_BBX;
        const float lo = b.bound(2 * axis), hi = b.bound(2 * axis + 1);
        // The place within the box from 0 to 1: x = 3 in a box from 2 to 6 gives 0.25. A box that
        // is flat on this axis gives 0 and avoids dividing by zero.
        return hi > lo ? (pt->getPos()(axis) - lo) / (hi - lo) : 0.0f;
    }
    case SOP_VERTEX_MAPU:
    case SOP_VERTEX_MAPV:
    case SOP_VERTEX_MAPW: return attrib(VX_ATTR_UV, index - SOP_VERTEX_MAPU, 0.0f);
    case SOP_VERTEX_CR:
    case SOP_VERTEX_CG:
    case SOP_VERTEX_CB: return attrib(VX_ATTR_CD, index - SOP_VERTEX_CR, 1.0f);
    case SOP_VERTEX_CA: return attrib(VX_ATTR_ALPHA, 0, 1.0f);
    // These fallbacks are repeated in readsMissingAttribute. A change to one without the other
    // would make a planned constant differ from the same variable inside a longer expression.
    case SOP_VERTEX_CREASE: return attrib(VX_ATTR_CREASE, 0, 1.0f);
    case SOP_VERTEX_TX:
    case SOP_VERTEX_TY:
    case SOP_VERTEX_TZ: return pt ? pt->getPos()(index - SOP_VERTEX_TX) : 0.0f;
    case SOP_VERTEX_NX:
    case SOP_VERTEX_NY:
    case SOP_VERTEX_NZ:
        // Normals are looked up on the points only, and a vertex normal is not considered.
        return pt && myNormal[input] >= 0
                   ? pt->getData().floatAt(myNormal[input])[index - SOP_VERTEX_NX]
                   : 0.0f;
    default: return 0.0f;
    }
}

// Ids below SOP_VERTEX_INPUT2 belong to the first input, and the block of equal length after them
// to the second, which is moved down so that both share one switch. Anything else is left to the
// base class.
float SOP_Vertex::evalVariableValue(int index)
{
    if (index >= 0 && index < SOP_VERTEX_INPUT2)
        return inputValue(0, index);
    if (index >= SOP_VERTEX_INPUT2 && index < 2 * SOP_VERTEX_INPUT2)
        return inputValue(1, index - SOP_VERTEX_INPUT2);
    return SOP_Node::evalVariableValue(index);
}

// Decides once per cook how a component's value is found at each vertex. It is a constant without
// a channel, a direct variable when the expression is a lone $NAME, and otherwise a full
// evaluation each time. It has to run after prepare and after the normal offsets are set, as the
// test for missing attributes reads them.
void SOP_Vertex::planValue(ValuePlan &plan, const char *parm, int *cache,
                           int component, float t)
{
    plan = ValuePlan();
    plan.parm = parm;
    plan.cache = cache;
    plan.component = component;
    PRM_ParmList *list = getParmList();
    PRM_Parm *p = list ? list->getParm(parm) : nullptr;
    PRM_Value *value = p ? p->getValue() : nullptr;
    // Returning early here or further down leaves the kind as a new plan has it, and planned then
    // evaluates the parameter in full.
    if (!value)
        return;
    // With no channel the value cannot vary from vertex to vertex, so one evaluation serves them
    // all.
    if (!value->getChannel(component)) {
        plan.kind = ValuePlan::CONSTANT;
        plan.value = evalFloat(parm, cache, component, t);
        return;
    }
    UT_String text;
    value->getExpression(t, text, component);
    const char *e = text.buffer() ? text.buffer() : "";
    while (*e == ' ' || *e == '\t')
        e++;
    // From here on only a lone variable passes. " $CR " is trimmed to CR and read directly, while
    // "$CR*2" stops at the asterisk and is evaluated in full.
    if (*e != '$')
        return;
    std::string name(e + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    // The cast matters: isalnum is undefined for negative values, which a plain char outside ASCII
    // can have.
    for (char ch : name)
        if (!std::isalnum((unsigned char)ch) && ch != '_')
            return;
    // A name that getVariable does not find stays with the full evaluation.
    if (const CH_LocalVariable *v = name.empty() ? nullptr : getVariable(name.c_str())) {
        plan.kind = ValuePlan::VARIABLE;
        plan.variable = v->id;
        // A variable that reads an attribute the input lacks is its
        // fallback at every vertex.
        float fallback = 0.0f;
        if (readsMissingAttribute(v->id, fallback)) {
            plan.kind = ValuePlan::CONSTANT;
            plan.value = fallback;
        }
    }
}

// Tells whether a variable reads an attribute that its input has on neither vertices nor points,
// so that its value is the same everywhere. The fallback may be filled in even when the answer is
// false, so callers use it only on true. Variables that read no attribute always answer false.
bool SOP_Vertex::readsMissingAttribute(int index, float &fallback) const
{
    const int input = index >= SOP_VERTEX_INPUT2 ? 1 : 0;
    const int which = index - input * SOP_VERTEX_INPUT2;
    int attrib = -1;
    switch (which) {
    case SOP_VERTEX_MAPU: case SOP_VERTEX_MAPV: case SOP_VERTEX_MAPW:
        attrib = VX_ATTR_UV;
        fallback = 0.0f;
        break;
    case SOP_VERTEX_CR: case SOP_VERTEX_CG: case SOP_VERTEX_CB:
        attrib = VX_ATTR_CD;
        fallback = 1.0f;
        break;
    case SOP_VERTEX_CA:
        attrib = VX_ATTR_ALPHA;
        fallback = 1.0f;
        break;
    case SOP_VERTEX_CREASE:
        attrib = VX_ATTR_CREASE;
        fallback = 1.0f;
        break;
    // Normals are answered here because their offset is kept in myNormal and not among the four
    // attributes.
    case SOP_VERTEX_NX: case SOP_VERTEX_NY: case SOP_VERTEX_NZ:
        fallback = 0.0f;
        return myIn[input] && myNormal[input] < 0;
    default:
        return false;
    }
    const Attrib &a = myAttribs[attrib];
    return myIn[input] && a.vertex[input] < 0 && a.point[input] < 0;
}

// The counterpart of planValue, run for each component of each vertex. Only the last branch goes
// through the parameter and its expression.
float SOP_Vertex::planned(const ValuePlan &plan, float t)
{
    switch (plan.kind) {
    case ValuePlan::CONSTANT: return plan.value;
    case ValuePlan::VARIABLE: return evalVariableValue(plan.variable);
    default: return evalFloat(plan.parm, plan.cache, plan.component, t);
    }
}

// Brings one attribute of the output in line with its mode and records where the inputs and the
// output keep it. Returns 1 if it destroyed an attribute, which makes offsets found earlier stale,
// so the caller has to prepare all four again.
int SOP_Vertex::prepare(Attrib &a, const char *name, int size,
                        const float *def, int mode)
{
    for (int i = 0; i < 2; i++) {
        a.vertex[i] = myIn[i] ? myIn[i]->findAttribute(name, size, GB_ATTRIB_FLOAT,
                                                       GEO_VERTEX_DICT)
                              : -1;
        a.point[i] = myIn[i] ? myIn[i]->findAttribute(name, size, GB_ATTRIB_FLOAT,
                                                      GEO_POINT_DICT)
                             : -1;
    }
    int deleted = 0;
    // Looked up in the output itself, which can differ from the input after an earlier cook in
    // another mode.
    const int had = gdp->findAttribute(name, size, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
    switch (mode) {
    case SOP_VERTEX_ADD:
        // An attribute already there is used as it is, so vertices outside the group keep their
        // values. The default matters only for a newly added one.
        a.out = had >= 0 ? had
                         : gdp->addAttribute(name, size, GB_ATTRIB_FLOAT, def,
                                             GEO_VERTEX_DICT);
        break;
    case SOP_VERTEX_REMOVE:
        // On the repeated pass the attribute is gone, so 0 is returned and the caller's loop can
        // end.
        if (had >= 0) {
            gdp->destroyAttribute(name, size, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
            deleted = 1;
        }
        a.out = -1;
        break;
    default:
        // Needed only on the change from another mode to keep. The output is then matched to the
        // input again: the attribute is destroyed if the input has none, otherwise added where
        // missing and refilled. On later passes and cooks lastMode already says keep, and this is
        // skipped.
        if (a.lastMode != SOP_VERTEX_KEEP) {
            const int from = a.vertex[0];
            if (had >= 0 && from < 0) {
                gdp->destroyAttribute(name, size, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
                deleted = 1;
            } else if (from >= 0) {
                const int to = had >= 0 ? had
                                        : gdp->addAttribute(name, size, GB_ATTRIB_FLOAT,
                                                            def, GEO_VERTEX_DICT);
                // The input's values back, primitive by primitive (the
                // output is its copy; a count that differs is cut short).
                const GU_Detail &in = *myIn[0];
                unsigned n = gdp->numPrimitives();
                if (in.numPrimitives() < n)
                    n = in.numPrimitives();
                // If the attribute could not be added, to is negative and nothing is copied. The
                // test comes before the decrement, so the unsigned counter runs from n - 1 down to
                // 0 and stops there.
                for (unsigned p = n; to >= 0 && p-- > 0;) {
                    GEO_Primitive *dst = gdp->primitive(p);
                    const GEO_Primitive *src = in.primitive(p);
                    int m = dst->getVertexCount();
                    if (src->getVertexCount() < m)
                        m = src->getVertexCount();
                    for (int v = m; v-- > 0;) {
                        float *d = dst->getVertex(unsigned(v)).getData().floatAt(to);
                        const float *s =
                            src->getVertex(unsigned(v)).getData().floatAt(from);
                        // One float for every four bytes: three for a size of 12, one for a size
                        // of 4.
                        for (int k = 0; k < size / 4; k++)
                            d[k] = s[k];
                    }
                }
            }
        }
        // Below 0 tells the cook to plan and write nothing for this attribute.
        a.out = -1;
        break;
    }
    a.lastMode = mode;
    return deleted;
}

// Allocated on the first call and shared by all nodes of this class. Its entries are addressed
// with the VX_ values.
int *SOP_Vertex::parmIndexCache()
{
    static int *const cache = OP_ParmOwner::allocIndexCache(theParmCacheSize);
    return cache;
}

int SOP_Vertex::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    int *c = parmIndexCache();
    duplicateSource(0, ctx);
    myIn[0] = inputGeo(0, ctx);
    myIn[1] = inputGeo(1, ctx);
    // The variables ending in 2 then read the same vertex as the plain ones.
    if (!myIn[1])
        myIn[1] = myIn[0];

    GB_PrimitiveGroup *group = nullptr;
    UT_String pattern;
    evalString(pattern, "group", &c[VX_GROUP], 0, t);
    // An empty pattern leaves the group null and is no error. A pattern that cannot be parsed adds
    // an error, which makes the test below skip all the attribute work.
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePrimitiveGroups(pattern.buffer());
        if (!group)
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
    }
    // Errors raised so far are global and have to be moved to the node's own manager before its
    // severity is tested.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && myIn[0]) {
        int modes[4];
        for (int i = 0; i < 4; i++)
            modes[i] = evalInt(theVertexAttribs[i].modeParm, &c[theVertexAttribs[i].modeCache],
                               0, 0.0f);
        // A deletion moves the offsets of the others: prepare them all again.
        for (int again = 1; again;) {
            again = 0;
            for (int i = 0; i < 4; i++)
                again |= prepare(myAttribs[i], theVertexAttribs[i].name,
                                 theVertexAttribs[i].size, theVertexAttribs[i].def, modes[i]);
        }
        // Both entries are set here, because the second was filled from the first when there was
        // no second input.
        for (int i = 0; i < 2; i++) {
            myNormal[i] = myIn[i]->findAttribute("N", 12, GB_ATTRIB_VECTOR,
                                                 GEO_POINT_DICT);
            myPointCount[i] = (int)myIn[i]->numPoints();
            myPrimCount[i] = (int)myIn[i]->numPrimitives();
        }

        const Attrib &cd = myAttribs[VX_ATTR_CD], &alpha = myAttribs[VX_ATTR_ALPHA],
                     &uv = myAttribs[VX_ATTR_UV], &crease = myAttribs[VX_ATTR_CREASE];
        // The value parameters are read per vertex; what need not run an
        // expression each time is found once here.
        ValuePlan diff[3], alphaPlan, creasePlan, map[3];
        // Only attributes that will be written get a plan. The loop below makes the same tests on
        // out, so an unplanned value is not read.
        for (int k = 0; k < 3; k++) {
            if (cd.out >= 0)
                planValue(diff[k], "diff", &c[VX_DIFF], k, t);
            if (uv.out >= 0)
                planValue(map[k], "map", &c[VX_MAP], k, t);
        }
        if (alpha.out >= 0)
            planValue(alphaPlan, "alpha", &c[VX_ALPHA], 0, t);
        if (crease.out >= 0)
            planValue(creasePlan, "crease", &c[VX_CREASE], 0, t);
        for (GEO_Primitive *prim = gdp->primitives().head(group); prim;
             prim = gdp->primitives().next(prim, group)) {
            myPrimNum = prim->getNum();
            // Ends the whole walk, not just this step. With a second input of six primitives it
            // stops on reaching number 6 or higher, and what has not been visited keeps the values
            // it has.
            if (myPrimNum >= myPrimCount[1] || myPrimNum >= myPrimCount[0])
                break;
            for (int i = 0; i < 2; i++) {
                myInPrim[i] = myIn[i]->primitive(unsigned(myPrimNum));
                myVtxCount[i] = myInPrim[i]->getVertexCount();
            }
            const int outCount = prim->getVertexCount();
            // Bounded by the shortest of the three primitives: with 4 vertices in the output and 3
            // in the second input, vertices 0 to 2 are written. The counter is a member because
            // VTX reads it.
            for (myVtx = 0; myVtx < myVtxCount[0] && myVtx < myVtxCount[1] &&
                            myVtx < outCount;
                 myVtx++) {
                // Set before any value is planned out below, since the attribute and point
                // variables read the vertex through these pointers.
                for (int i = 0; i < 2; i++)
                    myInVtx[i] = &myInPrim[i]->getVertex(unsigned(myVtx));
                GB_AttributeData &out = prim->getVertex(unsigned(myVtx)).getData();
                // CR, CG and CB read the input's vertex, so the order in which the components are
                // written makes no difference, even when one expression uses another component.
                if (cd.out >= 0) {
                    float *v = out.floatAt(cd.out);
                    for (int k = 2; k >= 0; k--)
                        v[k] = planned(diff[k], t);
                }
                if (alpha.out >= 0)
                    *out.floatAt(alpha.out) = planned(alphaPlan, t);
                if (crease.out >= 0)
                    *out.floatAt(crease.out) = planned(creasePlan, t);
                if (uv.out >= 0) {
                    float *v = out.floatAt(uv.out);
                    for (int k = 0; k < 3; k++)
                        v[k] = planned(map[k], t);
                }
            }
        }
    }
    gdp->markCachesDirty(3);
    unlockInputs();
    // These point into the inputs just unlocked. With them null, a variable asked for between
    // cooks gives 0 instead of reading through a stale pointer.
    myIn[0] = myIn[1] = nullptr;
    myInPrim[0] = myInPrim[1] = nullptr;
    myInVtx[0] = myInVtx[1] = nullptr;
    myVtx = -1;
    myPrimNum = 0;
    // The boxes belong to this cook's inputs, and the next cook has to measure its own.
    myBoxValid[0] = myBoxValid[1] = false;
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
