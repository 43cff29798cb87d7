/*
 * Expression functions that read the geometry of surface operators, with the table and names that
 * install them. A handler resolves an operator path through findSop, which records the dependency,
 * cooks the operator at the evaluation's time and hands back its geometry; the handler then picks
 * a point, vertex or primitive and writes one float or string into the result. A lookup that fails
 * leaves 0 or an empty string and reports no error. Handlers also keep the time flag of their
 * EXPR_Function in step with the operators they read. SOPinstallExpressionFunctions registers the
 * table first and then gives each function its pair of node lookup caches, which findSop uses by
 * slot.
 */
#include "sop/SOP_ExprFunctions.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ch/CH_CurveFunctions.h"
#include "ch/CH_EvalContext.h"
#include "expr/EXPR.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "op/OP_Context.h"
#include "op/OP_ExprFunctions.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"

namespace {

// Attribute types the lookups meet.
enum { ATTR_FLOAT = GB_ATTRIB_FLOAT, ATTR_INT = GB_ATTRIB_INT,
       ATTR_INDEX = GB_ATTRIB_INDEX, ATTR_VECTOR = GB_ATTRIB_VECTOR };
static_assert(ATTR_FLOAT == 0 && ATTR_INT == 1 && ATTR_INDEX == 4 &&
                  ATTR_VECTOR == 5,
              "attribute types keep their stored values");

// Particle state bits of the "pstate" point attribute.
enum { PSTATE_COLLIDED = 0x08, PSTATE_STUCK = 0x14 };
// PSTATE_STUCK covers two bits, 0x10 and 0x04, and particleState tests with a bitwise and, so
// either bit alone makes isstuck give 1. PSTATE_COLLIDED shares no bit with it, so the two answers
// are independent.
static_assert(PSTATE_COLLIDED == 8 && PSTATE_STUCK == 0x14,
              "particle state bits keep their stored values");

// ---------------------------------------------------------------------
// Numbers from float arguments. NaN counts as 0 and values beyond int
// saturate, so no argument reaches an undefined conversion.

int truncArg(float x)
{
    // NaN is the one value that differs from itself, and it has to be caught here because both
    // range tests below are false for it and it would reach the conversion.
    if (!(x == x))
        return 0;
    // As a float the constant rounds up to 2147483648, so the test catches 2 to the 31st and
    // above. The largest float below that is 2147483520, which fits an int.
    if (x >= 2147483647.0f)
        return INT_MAX;
    if (x <= -2147483648.0f)
        return INT_MIN;
    return int(x);
}

// Rounds down where truncArg rounds toward zero: -0.5 gives -1 here and 0 there. interpolate needs
// the floor so that the index and the fraction it takes from the same number belong together.
int floorArg(float x)
{
    if (!(x == x))
        return 0;
    return truncArg(std::floor(x));
}

// The count must be at least 1: with a count of 0 an index of 0 or more comes out as -1. Callers
// therefore test for empty geometry or a primitive without vertices before they call.
int clampIndex(int i, int count)
{
    return i < 0 ? 0 : (i >= count ? count - 1 : i);
}

// A component, knot number, direction or derivative count: negative
// counts as 0, above last as last.
int clampComponent(float x, int last)
{
    // The last + 1 overflows if last is INT_MAX, which is why callers that want no real upper
    // limit pass INT_MAX - 1. With last 2, an argument of 2.9 gives 2, 7 gives 2 and -1 gives 0.
    return clampIndex(truncArg(x), last + 1);
}

float clampUnit(float u)
{
    if (!(u == u))
        return 0.0f;
    return u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
}

// ---------------------------------------------------------------------
// Finding the operator.

// One lookup of a function call: the surface operator found, cooked at
// the evaluation's time, and its geometry.
struct SopRead {
    // A lookup can fail with node and timeDependent already set and only gdp null, so success is
    // judged by findSop's return value and not by the node.
    OP_Node *node = nullptr;
    GU_Detail *gdp = nullptr;
    bool timeDependent = false;
};

// Finds the surface operator of path relative to the evaluating node (the
// current network outside channel evaluations), records that node's
// dependencies on it, cooks it and takes its geometry. cacheSlot
// picks one of the call site's caches (functions reading two operators
// use two).
bool findSop(const EXPR_Context &ctx, const char *path, int cacheSlot,
             SopRead &out)
{
    // Clearing out first means every early return below leaves null pointers and no time
    // dependence, whatever the caller's structure held before.
    out = SopRead();
    OP_Node *from = OPgetExpressionNode(ctx);
    if (!from || !path || !path[0])
        return false;
    // The slot must differ between two lookups made by one call, because both go through the same
    // call cache. Only slots 0 and 1 are used, matching the cache pair set up at installation.
    OP_Node *found = OPfindNodeLookup(EXPRgetCallCache(), cacheSlot, path, from);
    if (!found || found->getDataKind() != OP_DATA_GEOMETRY)
        return false;
    // The node the path was resolved from depends on what it read: the
    // evaluating node, or the current network of a command.
    if (from != found) {
        // The dependencies are recorded before the cook, so they stand even when the cook fails.
        // The test above keeps a node that names itself from becoming its own extra input.
        from->addExtraInput(found, OP_DEP_DATA);
        OPaddNameDependencies(from, found);
    }
    // The cook uses the time of the channel evaluation in progress, so an expression evaluated at
    // another frame reads the geometry of that frame. The same request is used again below to
    // fetch the detail.
    OP_Context cook = OPexpressionCookRequest(ctx, CHevalContext(ctx).time);
    if (!found->cook(cook))
        return false;
    out.node = found;
    // Set before the geometry is fetched, so that readSop still marks the call as time dependent
    // when the detail turns out to be null.
    out.timeDependent = found->flags().timeDependent != 0;
    out.gdp = SOP_Node::cachedDetail(found, cook);
    return out.gdp != nullptr;
}

// Reports whether what the call read depends on time.
void noteTime(EXPR_Function *self, bool timeDependent)
{
    // Writes the flag both ways, so it overrides what readSop left. readTwoSops relies on this to
    // replace the answer for its first operator with the answer for the pair.
    if (timeDependent)
        self->flags |= EXPR_FLAG_TIME;
    else
        self->flags &= ~EXPR_FLAG_TIME;
}

// The first lookup of a call: its time dependence is reported even when
// the call fails afterwards.
bool readSop(EXPR_Function *self, const EXPR_Context &ctx, EXPR_Value *arg,
             SopRead &out, int cacheSlot = 0)
{
    // The flag is cleared before the lookup so that a mark already on self does not survive a call
    // whose operator is missing or does not vary with time.
    self->flags &= ~EXPR_FLAG_TIME;
    bool ok = findSop(ctx, arg->data.s, cacheSlot, out);
    if (out.timeDependent)
        self->flags |= EXPR_FLAG_TIME;
    return ok;
}

// ---------------------------------------------------------------------
// Attributes.

struct AttrRef {
    // A negative offset means that no usable attribute was found, and callers test it before
    // anything else. The offset is in bytes into an element's value block; components counts
    // four-byte values.
    int offset = -1;
    int components = 0;
    int type = ATTR_FLOAT;
};

// The attribute name of dict among float, then vector, then (when
// allowed) integer attributes.
AttrRef findAttribute(const GB_AttributeDict &dict, const char *name,
                      bool integers)
{
    AttrRef r;
    if (!name)
        return r;
    // The order decides which attribute wins when one name exists with several types: a float
    // attribute hides a vector one, and both hide an integer one.
    const int types[3] = {ATTR_FLOAT, ATTR_VECTOR, ATTR_INT};
    for (int k = 0; k < (integers ? 3 : 2); k++) {
        if (const GB_Attribute *a = dict.find(name, types[k])) {
            r.offset = dict.offsetOf(a);
            // Components are four bytes wide, so a 12-byte attribute has 3. One smaller than 4
            // bytes has none and is refused below, which keeps components - 1 a valid last index
            // for the callers.
            r.components = a->getSize() / 4;
            r.type = types[k];
            if (r.offset < 0 || r.components < 1)
                return AttrRef();
            return r;
        }
    }
    return r;
}

// Reads component c at its byte position: offset 16 and c 2 give byte 24. Vector attributes are
// read as floats; integers are converted, and beyond 16777216 a float can no longer hold each one
// exactly. The caller must have checked the offset and clamped c.
float attributeValue(const GB_AttributeData &data, const AttrRef &a, int c)
{
    const int off = a.offset + 4 * c;
    return a.type == ATTR_INT ? float(*data.intAt(off)) : *data.floatAt(off);
}

// The string an element's index attribute selects, or null.
const char *indexString(const GB_AttributeDict &dict,
                        const GB_AttributeData &data, const char *name)
{
    const GB_Attribute *a = name ? dict.find(name, ATTR_INDEX) : nullptr;
    if (!a)
        return nullptr;
    const int off = dict.offsetOf(a);
    if (off < 0)
        return nullptr;
    // The element stores only an integer, and the attribute itself turns it into text. The strings
    // therefore belong to the dictionary's attribute and not to the element.
    return a->getIndexString(*data.intAt(off));
}

// Turns null into an empty string, so the string handlers can start with a null text and call this
// once at the end, whichever step failed.
void setStringResult(EXPR_Value *result, const char *text)
{
    EXPRsetString(result, text ? text : "");
}

bool isPosition(const char *name) { return name && std::strcmp(name, "P") == 0; }
bool isWeighted(const char *name) { return name && std::strcmp(name, "Pw") == 0; }
bool isNormal(const char *name) { return name && std::strcmp(name, "N") == 0; }

// Interpolation between element i and i + 1 by f. Elements are reached
// through get(index) giving (position, value block).
template <typename Get>
float interpolate(Get get, int count, float x, const GB_AttributeDict &dict,
                  const char *name, float component)
{
    // Has to come before the clamping below, which needs at least one element. Empty geometry
    // therefore gives 0.
    if (count < 1)
        return 0.0f;
    float f = (x == x) ? x : 0.0f;
    // For x = 2.25 the index is 2 and the fraction 0.25, giving 0.75 of element 2 plus 0.25 of
    // element 3. For x = -0.5 the index is -1, both neighbours clamp to element 0 and the blend
    // returns its value unchanged; the same happens past the last element.
    int i = floorArg(f);
    // Outside the int range the index has saturated, so the fraction is dropped to 0. This also
    // keeps an infinite argument from producing NaN by subtracting infinity from itself.
    f = (f >= -2147483648.0f && f < 2147483647.0f) ? f - std::floor(f) : 0.0f;
    const int i0 = clampIndex(i, count);
    // The test for INT_MAX avoids overflow in i + 1 when the index has saturated at the top.
    const int i1 = clampIndex(i == INT_MAX ? i : i + 1, count);
    const UT_Vector4 *p0, *p1;
    const GB_AttributeData *d0, *d1;
    get(i0, p0, d0);
    get(i1, p1, d1);
    if (isPosition(name) || isWeighted(name)) {
        // "P" stops at component 2 and "Pw" reaches the fourth, so asking "P" for component 3
        // gives z.
        const int c = clampComponent(component, isPosition(name) ? 2 : 3);
        return (1.0f - f) * (*p0)[c] + f * (*p1)[c];
    }
    const AttrRef a = findAttribute(dict, name, true);
    if (a.offset < 0)
        return 0.0f;
    const int c = clampComponent(component, a.components - 1);
    // Integer attributes are not blended: the value of the lower element is returned, so x = 2.9
    // reads element 2. A blend could give numbers that no element holds.
    if (a.type == ATTR_INT)
        return attributeValue(*d0, a, c);
    return (1.0f - f) * attributeValue(*d0, a, c) +
           f * attributeValue(*d1, a, c);
}

// ---------------------------------------------------------------------
// Element helpers.

GEO_Primitive *primitiveFloor(GU_Detail *gdp, float x)
{
    const int n = int(gdp->numPrimitives());
    return n > 0 ? gdp->primitive(unsigned(clampIndex(floorArg(x), n))) : nullptr;
}

// Unlike primitiveFloor, this refuses numbers outside the range instead of clamping them, so a
// membership or distance question about a missing primitive is not answered for a neighbour.
// Because it truncates, -0.5 still means primitive 0, while -1 gives null.
GEO_Primitive *primitiveChecked(GU_Detail *gdp, float x)
{
    const int i = truncArg(x);
    return i >= 0 && i < int(gdp->numPrimitives()) ? gdp->primitive(unsigned(i))
                                                   : nullptr;
}

// The type id is tested before the cast, so only NURBS and Bezier curves pass. The argument must
// not be null, which callers check first; a null result makes them treat the primitive as no
// spline curve.
const GEO_Curve *asCurve(const GEO_Primitive *p)
{
    unsigned t = p->getTypeId();
    return t == GEOPRIMNURBCURVE || t == GEOPRIMBEZCURVE
               ? dynamic_cast<const GEO_Curve *>(p)
               : nullptr;
}

const GEO_SplineSurface *asSurface(const GEO_Primitive *p)
{
    unsigned t = p->getTypeId();
    return t == GEOPRIMNURBSURF || t == GEOPRIMBEZSURF
               ? dynamic_cast<const GEO_SplineSurface *>(p)
               : nullptr;
}

float component3(const UT_Vector3 &v, float component)
{
    return v[clampComponent(component, 2)];
}

// ---------------------------------------------------------------------
// The handlers.

typedef EXPR_Value **Args;

// The geometry of the operator args[path] names, for a function giving a
// float: the result starts at 0, which every failed lookup leaves. Null
// when the lookup fails.
GU_Detail *readDetail(EXPR_Function *self, EXPR_Value *result, Args args,
                      const EXPR_Context &ctx, SopRead &r, int path = 0)
{
    // Set before the lookup, so that handlers can simply return at any later failure and still
    // leave a defined result.
    result->data.f = 0.0f;
    return readSop(self, ctx, args[path], r) ? r.gdp : nullptr;
}

// The primitive args[1] (floored, clamped) of the operator args[0], for a
// function giving a float; null when there is none.
GEO_Primitive *readPrimitive(EXPR_Function *self, EXPR_Value *result, Args args,
                             const EXPR_Context &ctx, SopRead &r)
{
    GU_Detail *gdp = readDetail(self, result, args, ctx, r);
    return gdp ? primitiveFloor(gdp, args[1]->data.f) : nullptr;
}

// The two operators of the distance functions, args[0] and args[second]:
// the call depends on time when either does.
bool readTwoSops(EXPR_Function *self, EXPR_Value *result, Args args,
                 const EXPR_Context &ctx, int second, SopRead &a, SopRead &b)
{
    result->data.f = 0.0f;
    // Both lookups run before either result is tested. A failure of the first thus does not keep
    // the second operator's dependencies and time dependence from being recorded.
    const bool okA = readSop(self, ctx, args[0], a, 0);
    const bool okB = findSop(ctx, args[second]->data.s, 1, b);
    noteTime(self, a.timeDependent || b.timeDependent);
    return okA && okB;
}

// The bounding box of the operator args[0], for bbox and centroid.
bool readBox(EXPR_Function *self, EXPR_Value *result, Args args,
             const EXPR_Context &ctx, UT_BoundingBox &box)
{
    SopRead r;
    if (!readDetail(self, result, args, ctx, r))
        return false;
    r.gdp->getBBox(&box);
    return true;
}

void fnBbox(EXPR_Function *self, EXPR_Value *result, Args args,
            const EXPR_Context &ctx)
{
    UT_BoundingBox box;
    if (!readBox(self, result, args, ctx, box))
        return;
    // Selectors 0-2 are minimums, 3-5 maximums of x, y, z.
    const int s = clampComponent(args[1]->data.f, 5);
    // The box keeps its bounds in pairs, minimum then maximum for each axis. Selector 4, the y
    // maximum, becomes 2 * 1 + 1 = 3, and selector 2, the z minimum, becomes 2 * 2 + 0 = 4.
    result->data.f = box.bound(2 * (s % 3) + (s >= 3 ? 1 : 0));
}

// Gives the middle of the bounding box, not the mean of the points: many points crowded at one end
// do not move it. The mean is what pointavg computes.
void fnCentroid(EXPR_Function *self, EXPR_Value *result, Args args,
                const EXPR_Context &ctx)
{
    UT_BoundingBox box;
    if (!readBox(self, result, args, ctx, box))
        return;
    const int a = clampComponent(args[1]->data.f, 2);
    result->data.f = (box.bound(2 * a) + box.bound(2 * a + 1)) * 0.5f;
}

void fnNpoints(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx)
{
    SopRead r;
    result->data.f = readSop(self, ctx, args[0], r) ? float(r.gdp->numPoints()) : 0.0f;
}

void fnNprims(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    result->data.f =
        readSop(self, ctx, args[0], r) ? float(r.gdp->numPrimitives()) : 0.0f;
}

void fnPoint(EXPR_Function *self, EXPR_Value *result, Args args,
             const EXPR_Context &ctx)
{
    SopRead r;
    if (!readDetail(self, result, args, ctx, r))
        return;
    GU_Detail *gdp = r.gdp;
    // Hands interpolate pointers to the point's own position and value block. The index arrives
    // already clamped, so no range check is needed here.
    auto get = [gdp](int i, const UT_Vector4 *&p, const GB_AttributeData *&d) {
        const GEO_Point *pt = gdp->point(unsigned(i));
        p = &pt->getPos();
        d = &pt->getData();
    };
    result->data.f = interpolate(get, int(gdp->numPoints()), args[1]->data.f,
                                 gdp->pointAttribs(), args[2]->data.s,
                                 args[3]->data.f);
}

void fnPoints(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    const char *text = nullptr;
    if (readSop(self, ctx, args[0], r) && r.gdp->numPoints() > 0) {
        // A string cannot be blended, so the number is floored and one point is read: 3.7 gives
        // the string of point 3. The count was tested first because clampIndex needs at least one
        // point.
        const GEO_Point *pt = r.gdp->point(
            unsigned(clampIndex(floorArg(args[1]->data.f), int(r.gdp->numPoints()))));
        text = indexString(r.gdp->pointAttribs(), pt->getData(), args[2]->data.s);
    }
    setStringResult(result, text);
}

// The primitive of vertex and vertexs: truncated and clamped; null when the
// geometry has none or the primitive has no vertices.
GEO_Primitive *vertexPrimitive(GU_Detail *gdp, float x)
{
    const int n = int(gdp->numPrimitives());
    if (n < 1)
        return nullptr;
    GEO_Primitive *p = gdp->primitive(unsigned(clampIndex(truncArg(x), n)));
    return p->getVertexCount() > 0 ? p : nullptr;
}

void fnVertex(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    if (!readDetail(self, result, args, ctx, r))
        return;
    GEO_Primitive *prim = vertexPrimitive(r.gdp, args[1]->data.f);
    if (!prim)
        return;
    // The vertex number may be fractional, but interpolation does not wrap around: on a primitive
    // of 4 vertices, 3.5 clamps both neighbours to vertex 3 and does not blend back toward vertex
    // 0. The primitive number is never blended.
    auto get = [prim](int i, const UT_Vector4 *&p, const GB_AttributeData *&d) {
        const GEO_Vertex &v = prim->getVertex(unsigned(i));
        p = &v.getPos();
        d = &v.getData();
    };
    result->data.f = interpolate(get, prim->getVertexCount(), args[2]->data.f,
                                 r.gdp->vertexAttribs(), args[3]->data.s,
                                 args[4]->data.f);
}

void fnVertexs(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx)
{
    SopRead r;
    const char *text = nullptr;
    if (readSop(self, ctx, args[0], r)) {
        if (GEO_Primitive *prim = vertexPrimitive(r.gdp, args[1]->data.f)) {
            const GEO_Vertex &v = prim->getVertex(unsigned(
                clampIndex(floorArg(args[2]->data.f), prim->getVertexCount())));
            text = indexString(r.gdp->vertexAttribs(), v.getData(), args[3]->data.s);
        }
    }
    setStringResult(result, text);
}

void fnPrim(EXPR_Function *self, EXPR_Value *result, Args args,
            const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    if (!prim)
        return;
    const char *name = args[2]->data.s;
    if (isPosition(name) || isWeighted(name)) {
        // The barycentre is a position of weight 1: "Pw" component 3 is
        // that weight, "P" has no fourth component.
        const int c = clampComponent(args[3]->data.f, isWeighted(name) ? 3 : 2);
        result->data.f = c == 3 ? 1.0f : prim->baryCenter()[c];
        return;
    }
    // "N" is computed from the primitive before the dictionary is consulted, so a primitive
    // attribute of that name is not reached. The point and vertex functions, by contrast, look "N"
    // up as an ordinary attribute.
    if (isNormal(name)) {
        result->data.f = component3(prim->computeNormal(), args[3]->data.f);
        return;
    }
    const AttrRef a = findAttribute(r.gdp->primitiveAttribs(), name, true);
    if (a.offset < 0)
        return;
    result->data.f = attributeValue(prim->getData(), a,
                                    clampComponent(args[3]->data.f, a.components - 1));
}

void fnPrims(EXPR_Function *self, EXPR_Value *result, Args args,
             const EXPR_Context &ctx)
{
    SopRead r;
    const char *text = nullptr;
    if (readSop(self, ctx, args[0], r))
        if (GEO_Primitive *prim = primitiveFloor(r.gdp, args[1]->data.f))
            text = indexString(r.gdp->primitiveAttribs(), prim->getData(),
                               args[2]->data.s);
    setStringResult(result, text);
}

void fnPointavg(EXPR_Function *self, EXPR_Value *result, Args args,
                const EXPR_Context &ctx)
{
    SopRead r;
    if (!readDetail(self, result, args, ctx, r))
        return;
    const int n = int(r.gdp->numPoints());
    // No points: nothing to average, and no division by a zero count.
    if (n < 1)
        return;
    const char *name = args[1]->data.s;
    float sum = 0.0f;
    if (isPosition(name) || isWeighted(name)) {
        const int c = clampComponent(args[2]->data.f, isPosition(name) ? 2 : 3);
        // The points are added from the last to the first in single precision, so reversing the
        // loop could change the last digits of the result.
        for (int i = n; i-- > 0;)
            sum += r.gdp->point(unsigned(i))->getPos()[c];
    } else {
        const AttrRef a = findAttribute(r.gdp->pointAttribs(), name, true);
        if (a.offset < 0)
            return;
        const int c = clampComponent(args[2]->data.f, a.components - 1);
        // Integer attributes are averaged as floats here, so values 1 and 2 give 1.5, whereas
        // interpolate never mixes integers.
        for (int i = n; i-- > 0;)
            sum += attributeValue(r.gdp->point(unsigned(i))->getData(), a, c);
    }
    result->data.f = sum / float(n);
}

// 1 when element is in the group called name of groups (every element is
// in the group of no name), else 0.
float inGroup(const GB_GroupList &groups, const char *name,
              const GB_Element *element)
{
    // A null or empty name counts as the group of all elements. A name that matches no group gives
    // 0, so the two cases must stay apart.
    if (!name || !name[0])
        return 1.0f;
    const GB_Group *g = groups.find(name);
    return g && g->contains(element) ? 1.0f : 0.0f;
}

void fnHaspoint(EXPR_Function *self, EXPR_Value *result, Args args,
                const EXPR_Context &ctx)
{
    SopRead r;
    // The group name is the first argument and the operator path the second, hence the 1 for the
    // path index. The point number is not clamped: one outside the geometry leaves the result at
    // 0.
    if (!readDetail(self, result, args, ctx, r, 1))
        return;
    const int i = truncArg(args[2]->data.f);
    if (i >= 0 && i < int(r.gdp->numPoints()))
        result->data.f = inGroup(r.gdp->pointGroups(), args[0]->data.s,
                                 r.gdp->point(unsigned(i)));
}

void fnHasprim(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx)
{
    SopRead r;
    if (!readDetail(self, result, args, ctx, r, 1))
        return;
    if (GEO_Primitive *prim = primitiveChecked(r.gdp, args[2]->data.f))
        result->data.f = inGroup(r.gdp->primitiveGroups(), args[0]->data.s, prim);
}

// " %d" for each member of the group called name of groups while the text
// is below the limit (so a long list stops quietly), returned without its
// leading blank; empty when there is no such group.
template <typename Element>
void memberList(EXPR_Value *result, const GB_GroupList &groups, const char *name,
                unsigned count, Element element)
{
    const GB_Group *g = name && name[0] ? groups.find(name) : nullptr;
    if (!g) {
        setStringResult(result, nullptr);
        return;
    }
    std::string text;
    // Room for a blank, the ten digits of the largest 32-bit number and the terminator, 12
    // characters in all.
    char number[16];
    for (unsigned i = 0; i < count; i++) {
        // The length is tested before a number is added, so the text can pass the limit by one
        // number but a number is never cut in half.
        if (text.size() >= SOP_EXPR_LIST_LIMIT)
            break;
        if (!g->contains(element(i)))
            continue;
        std::snprintf(number, sizeof(number), " %u", i);
        text += number;
    }
    // Members 0, 2 and 5 build " 0 2 5", and skipping one character gives "0 2 5". The empty text
    // needs its own case because it has no leading blank to skip.
    setStringResult(result, text.empty() ? "" : text.c_str() + 1);
}

// pointlist and primlist: the members of a point or a primitive group.
void groupList(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx, bool points)
{
    SopRead r;
    if (!readSop(self, ctx, args[0], r)) {
        setStringResult(result, nullptr);
        return;
    }
    GU_Detail *gdp = r.gdp;
    const char *group = args[1]->data.s;
    if (points)
        memberList(result, gdp->pointGroups(), group, gdp->numPoints(),
                   [gdp](unsigned i) -> const GB_Element * { return gdp->point(i); });
    else
        memberList(result, gdp->primitiveGroups(), group, gdp->numPrimitives(),
                   [gdp](unsigned i) -> const GB_Element * { return gdp->primitive(i); });
}

void fnPointlist(EXPR_Function *self, EXPR_Value *result, Args args,
                 const EXPR_Context &ctx)
{
    groupList(self, result, args, ctx, true);
}

void fnPrimlist(EXPR_Function *self, EXPR_Value *result, Args args,
                const EXPR_Context &ctx)
{
    groupList(self, result, args, ctx, false);
}

// primuv and primduv: position, normal or a float point attribute at the
// unit parameters, differentiated du and dv times.
float evaluateAt(GU_Detail *gdp, GEO_Primitive *prim, const char *name,
                 float component, float u, float v, int du, int dv)
{
    if (isPosition(name) || isWeighted(name)) {
        UT_Vector4 pos(0, 0, 0, 1);
        // A negative return means the evaluation failed, here and in the two other evaluations
        // below, and the result is then 0.
        if (prim->evaluate(pos, u, v, du, dv) < 0)
            return 0.0f;
        return pos[clampComponent(component, 3)];
    }
    if (isNormal(name)) {
        UT_Vector3 n(0, 0, 0);
        if (prim->evaluateNormal(n, u, v) < 0)
            return 0.0f;
        return component3(n, component);
    }
    const GEO_PointAttribDict &dict = gdp->pointAttribs();
    // Integers are left out, so only float and vector attributes can be evaluated between points;
    // an integer attribute counts as not found.
    const AttrRef a = findAttribute(dict, name, false);
    if (a.offset < 0)
        return 0.0f;
    // The evaluation is told what to compute by byte offsets, one for each component: an attribute
    // at offset 16 with 3 components lists 16, 20 and 24.
    GB_AttribOffsetList list(GB_DICT_POINT, a.components);
    for (int c = 0; c < a.components; c++)
        list.append(a.offset + 4 * c);
    GB_AttributeData values;
    // The block has the size of a full point record, so the offsets taken from the dictionary
    // serve both for the evaluation and for reading the value back. It is zeroed because only the
    // listed components are asked for.
    values.reallocate(dict.getDataSize());
    std::memset(values.data(), 0, size_t(dict.getDataSize()));
    UT_Vector4 pos(0, 0, 0, 1);
    if (prim->evaluateWithAttributes(pos, values, list, u, v, du, dv) < 0)
        return 0.0f;
    return attributeValue(values, a, clampComponent(component, a.components - 1));
}

void fnPrimuv(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    if (GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r))
        result->data.f = evaluateAt(r.gdp, prim, args[2]->data.s, args[3]->data.f,
                                    args[4]->data.f, args[5]->data.f, 0, 0);
}

void fnPrimduv(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx)
{
    SopRead r;
    // Negative derivative counts become 0, so primduv with -1 evaluates as primuv does. INT_MAX -
    // 1 is in effect no upper limit.
    const int du = clampComponent(args[6]->data.f, INT_MAX - 1);
    const int dv = clampComponent(args[7]->data.f, INT_MAX - 1);
    if (GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r))
        result->data.f = evaluateAt(r.gdp, prim, args[2]->data.s, args[3]->data.f,
                                    args[4]->data.f, args[5]->data.f, du, dv);
}

void fnNormal(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    UT_Vector3 n(0, 0, 0);
    if (prim && prim->evaluateNormal(n, args[2]->data.f, args[3]->data.f) >= 0)
        result->data.f = component3(n, args[4]->data.f);
}

void fnCurvature(EXPR_Function *self, EXPR_Value *result, Args args,
                 const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    const GEO_SplineSurface *s = prim ? asSurface(prim) : nullptr;
    if (!s)
        return;
    float ru = 0, rv = 0, k = 0;
    // The arguments run over the unit square, while the curvature is taken at parameters of the
    // surface's own domain, so they are converted first. A status other than 0 leaves the result
    // at 0.
    s->unitToRealDomain(args[2]->data.f, args[3]->data.f, ru, rv);
    if (s->gaussianCurvature(ru, rv, k) == 0)
        result->data.f = k;
}

void fnArclen(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    // Only spline curves have a length here; any other primitive leaves 0. Both ends are converted
    // from unit to real parameters before the measurement.
    const GEO_Curve *c = prim ? asCurve(prim) : nullptr;
    if (c)
        result->data.f = c->arcLength(c->unitToReal(args[2]->data.f),
                                      c->unitToReal(args[3]->data.f), 10);
}

void fnSurflen(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    const GEO_SplineSurface *s = prim ? asSurface(prim) : nullptr;
    if (!s)
        return;
    float ua = 0, va = 0, ub = 0, vb = 0;
    s->unitToRealDomain(args[2]->data.f, args[3]->data.f, ua, va);
    s->unitToRealDomain(args[4]->data.f, args[5]->data.f, ub, vb);
    result->data.f = s->arcLength(ua, va, ub, vb, 10);
}

// The basis of a spline curve, or the u (direction 0) or v basis of a
// spline surface; null for other primitives.
const GB_Basis *splineBasis(const GEO_Primitive *prim, int direction)
{
    // The direction has no effect on a curve, which has a single basis. On a surface any direction
    // other than 0 selects v, so 2 means the same as 1.
    if (const GEO_Curve *c = asCurve(prim))
        return c->getBasis();
    if (const GEO_SplineSurface *s = asSurface(prim))
        return direction ? s->getVBasis() : s->getUBasis();
    return nullptr;
}

void fnSpknot(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    const GB_Basis *b =
        prim ? splineBasis(prim, clampComponent(args[3]->data.f, INT_MAX - 1))
             : nullptr;
    // The clamp below needs a last index of at least 0, so an empty basis is refused. With 8
    // knots, a knot number of 20 reads knot 7.
    if (!b || b->getLength() < 1)
        return;
    result->data.f = b->getKnot(clampComponent(args[2]->data.f, b->getLength() - 1));
}

void uvConvert(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx, bool toReal)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    if (!prim)
        return;
    float u = args[2]->data.f;
    // Only a unit parameter is clamped to 0 to 1. A real parameter follows the primitive's own
    // domain, which may lie outside that range, and is passed on as given.
    if (toReal)
        u = clampUnit(u);
    const int direction = clampComponent(args[3]->data.f, INT_MAX - 1);
    const unsigned type = prim->getTypeId();
    // The low four bits of the type id mark the primitives handled as faces, with one parameter,
    // and the next four those handled as hulls, with two. A type with neither leaves the result at
    // 0.
    if (type & 0xFu) {
        const GEO_Face *face = dynamic_cast<const GEO_Face *>(prim);
        if (face)
            result->data.f = toReal ? face->unitToReal(u) : face->realToUnit(u);
    } else if (type & 0xF0u) {
        const GEO_Hull *hull = dynamic_cast<const GEO_Hull *>(prim);
        if (!hull)
            return;
        float ou = 0, ov = 0;
        // The parameter not asked about is set to 0 and its converted value ignored. With
        // direction 1 and u = 0.5 the pair is (0, 0.5) and ov is returned.
        const float a = direction ? 0.0f : u, b = direction ? u : 0.0f;
        if (toReal)
            hull->unitToRealDomain(a, b, ou, ov);
        else
            hull->realToUnitDomain(a, b, ou, ov);
        result->data.f = direction ? ov : ou;
    }
}

void fnRealuv(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    uvConvert(self, result, args, ctx, true);
}

void fnUnituv(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    uvConvert(self, result, args, ctx, false);
}

void fnDegree(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    if (!prim)
        return;
    const GB_Basis *b =
        splineBasis(prim, clampComponent(args[2]->data.f, INT_MAX - 1));
    // The degree is one less than the order, so a basis of order 4 gives 3. A primitive without a
    // spline basis counts as degree 1, while a missing primitive has already left 0.
    result->data.f = b ? float(b->getOrder() - 1) : 1.0f;
}

void fnIsspline(EXPR_Function *self, EXPR_Value *result, Args args,
                const EXPR_Context &ctx)
{
    SopRead r;
    GEO_Primitive *prim = readPrimitive(self, result, args, ctx, r);
    const unsigned splines = GEOPRIMCURVES | GEOPRIMSPLINESURFS;
    static_assert((GEOPRIMCURVES | GEOPRIMSPLINESURFS) == 0x66u,
                  "spline type bits");
    // Any one bit shared with the mask is enough, so curves and surfaces are told from other
    // primitives but not from each other.
    result->data.f = prim && (prim->getTypeId() & splines) ? 1.0f : 0.0f;
}

float particleState(EXPR_Function *self, Args args, const EXPR_Context &ctx,
                    int bits)
{
    SopRead r;
    if (!readSop(self, ctx, args[0], r) || r.gdp->numPoints() < 1)
        return 0.0f;
    // Asks for a four-byte integer attribute. Geometry without it gives a negative offset, and no
    // point then counts as stuck or collided.
    const int off = r.gdp->pointAttribs().getOffset("pstate", 4, ATTR_INT);
    if (off < 0)
        return 0.0f;
    const GEO_Point *pt = r.gdp->point(
        unsigned(clampIndex(floorArg(args[1]->data.f), int(r.gdp->numPoints()))));
    return (*pt->getData().intAt(off) & bits) ? 1.0f : 0.0f;
}

void fnIsstuck(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx)
{
    result->data.f = particleState(self, args, ctx, PSTATE_STUCK);
}

void fnIscollided(EXPR_Function *self, EXPR_Value *result, Args args,
                  const EXPR_Context &ctx)
{
    result->data.f = particleState(self, args, ctx, PSTATE_COLLIDED);
}

void fnMindist(EXPR_Function *self, EXPR_Value *result, Args args,
               const EXPR_Context &ctx)
{
    SopRead a, b;
    if (!readTwoSops(self, result, args, ctx, 2, a, b) || a.gdp->numPoints() < 1 ||
        b.gdp->numPrimitives() < 1)
        return;
    // The point is truncated and clamped at both ends (a negative number
    // reads point 0, as the other point functions do).
    const GEO_Point *pt = a.gdp->point(
        unsigned(clampIndex(truncArg(args[1]->data.f), int(a.gdp->numPoints()))));
    const UT_Vector4 &p4 = pt->getPos();
    const UT_Vector3 p(p4.x(), p4.y(), p4.z());
    const int nprims = int(b.gdp->numPrimitives());
    // A negative number asks for the nearest of all primitives, and one that is too large means
    // the last. Truncation makes -0.5 mean primitive 0, so the search needs -1 or less.
    int prim = truncArg(args[3]->data.f);
    if (prim >= nprims)
        prim = nprims - 1;
    float dist = 0.0f, u = 0.0f, v = 0.0f;
    if (prim >= 0) {
        GU_Primitive *q = GUprimitive(b.gdp->primitive(unsigned(prim)));
        if (!q || !q->minimumDistanceToPoint(p, FLT_MAX, &dist, &u, &v))
            return;
    } else {
        float best = FLT_MAX;
        bool found = false;
        for (int i = nprims; i-- > 0;) {
            GU_Primitive *q = GUprimitive(b.gdp->primitive(unsigned(i)));
            float d = 0, du = 0, dv = 0;
            if (!q || !q->minimumDistanceToPoint(p, FLT_MAX, &d, &du, &dv))
                continue;
            // The comparison is strict and the loop runs downward, so of primitives at equal
            // distance the one with the highest number supplies u and v. The found flag lets the
            // first measured distance be taken whatever its value.
            if (!found || d < best) {
                found = true;
                best = d;
                dist = d;
                u = du;
                v = dv;
            }
        }
        if (!found)
            return;
    }
    const int mode = truncArg(args[4]->data.f);
    // Mode 0 gives the distance and 1 gives u; every other mode, negative ones included, gives v.
    result->data.f = mode == 0 ? dist : (mode == 1 ? u : v);
}

void fnPrimdist(EXPR_Function *self, EXPR_Value *result, Args args,
                const EXPR_Context &ctx)
{
    SopRead a, b;
    if (!readTwoSops(self, result, args, ctx, 2, a, b))
        return;
    // Neither primitive number is clamped, in contrast to mindist: one out of range ends the call
    // with 0.
    GEO_Primitive *p1 = primitiveChecked(a.gdp, args[1]->data.f);
    GEO_Primitive *p2 = primitiveChecked(b.gdp, args[3]->data.f);
    GU_Primitive *g1 = p1 ? GUprimitive(p1) : nullptr;
    GU_Primitive *g2 = p2 ? GUprimitive(p2) : nullptr;
    if (!g1 || !g2)
        return;
    float d = 0, ua = 0, va = 0, ub = 0, vb = 0;
    if (!g1->minimumDistance(g2, 1e17f, &d, &ua, &va, &ub, &vb))
        return;
    // The mode indexes this array, so the order is part of the function's meaning: the distance,
    // then u and v on the first primitive, then u and v on the second. Any other mode gives 0.
    const float values[5] = {d, ua, va, ub, vb};
    const int mode = truncArg(args[4]->data.f);
    result->data.f = mode >= 0 && mode < 5 ? values[mode] : 0.0f;
}

void fnUvdist(EXPR_Function *self, EXPR_Value *result, Args args,
              const EXPR_Context &ctx)
{
    SopRead a, b;
    // The second path is argument 4 here and not 2, since each operator is followed by its own
    // primitive number, u and v.
    if (!readTwoSops(self, result, args, ctx, 4, a, b))
        return;
    GEO_Primitive *p1 = primitiveChecked(a.gdp, args[1]->data.f);
    GEO_Primitive *p2 = primitiveChecked(b.gdp, args[5]->data.f);
    if (!p1 || !p2)
        return;
    UT_Vector4 qa(0, 0, 0, 1), qb(0, 0, 0, 1);
    if (p1->evaluate(qa, clampUnit(args[2]->data.f), clampUnit(args[3]->data.f), 0, 0) < 0 ||
        p2->evaluate(qb, clampUnit(args[6]->data.f), clampUnit(args[7]->data.f), 0, 0) < 0)
        return;
    const float dx = qa.x() - qb.x(), dy = qa.y() - qb.y(), dz = qa.z() - qb.z();
    result->data.f = std::sqrt(dx * dx + dy * dy + dz * dz);
}

void fnArm(EXPR_Function *self, EXPR_Value *result, Args args,
           const EXPR_Context &ctx)
{
    SopRead r;
    if (!readDetail(self, result, args, ctx, r))
        return;
    OP_OperatorType *type = r.node->getOperator();
    const char *typeName = type ? type->getName().buffer() : nullptr;
    // The operator's type name must be exactly "arm". The cast below then has to succeed as well,
    // and a failure of either leaves the result at 0. The state is read only after the lookup has
    // cooked the node.
    if (!typeName || std::strcmp(typeName, "arm") != 0)
        return;
    auto *source = dynamic_cast<const SOP_ArmStateSource *>(r.node);
    const float *state = source ? source->getArmState() : nullptr;
    if (state)
        result->data.f = SOParmStateValue(state, args[1]->data.s);
}

// ---------------------------------------------------------------------
// The table.

const int S = EXPR_TYPE_STRING, F = EXPR_TYPE_FLOAT;
// Each array gives the argument types in order, and its name spells them out. A handler must read
// data.s where the array has S and data.f where it has F: in SFSFF, as mindist uses it, arguments
// 0 and 2 are paths and 1, 3 and 4 are numbers.
const int SF[] = {S, F};
const int S_[] = {S};
const int SFSFF[] = {S, F, S, F, F};
const int SFFFSFFF[] = {S, F, F, F, S, F, F, F};
const int SFSF[] = {S, F, S, F};
const int SFS[] = {S, F, S};
const int SFFSF[] = {S, F, F, S, F};
const int SFFS[] = {S, F, F, S};
const int SSF[] = {S, S, F};
const int SS[] = {S, S};
const int SFSFFF[] = {S, F, S, F, F, F};
const int SFSFFFFF[] = {S, F, S, F, F, F, F, F};
const int SFFFF[] = {S, F, F, F, F};
const int SFFF[] = {S, F, F, F};
const int SFFFFF[] = {S, F, F, F, F, F};
const int SFF[] = {S, F, F};

const uint32_t NODE = EXPR_FLAG_NODE;
const int FL = EXPR_TYPE_FLOAT, ST = EXPR_TYPE_STRING;

// The number in a row must equal the length of its type array. The row with the null name ends the
// table and stops the loop in SOPinstallExpressionFunctions, so new rows go above it. mindist and
// pointdist are two names for one handler.
EXPR_Function theFunctions[] = {
    {NODE, "bbox", 2, FL, SF, fnBbox},
    {NODE, "centroid", 2, FL, SF, fnCentroid},
    {NODE, "mindist", 5, FL, SFSFF, fnMindist},
    {NODE, "pointdist", 5, FL, SFSFF, fnMindist},
    {NODE, "primdist", 5, FL, SFSFF, fnPrimdist},
    {NODE, "uvdist", 8, FL, SFFFSFFF, fnUvdist},
    {NODE, "npoints", 1, FL, S_, fnNpoints},
    {NODE, "nprims", 1, FL, S_, fnNprims},
    {NODE, "point", 4, FL, SFSF, fnPoint},
    {NODE, "points", 3, ST, SFS, fnPoints},
    {NODE, "vertex", 5, FL, SFFSF, fnVertex},
    {NODE, "vertexs", 4, ST, SFFS, fnVertexs},
    {NODE, "prim", 4, FL, SFSF, fnPrim},
    {NODE, "prims", 3, ST, SFS, fnPrims},
    {NODE, "pointavg", 3, FL, SSF, fnPointavg},
    {NODE, "haspoint", 3, FL, SSF, fnHaspoint},
    {NODE, "hasprim", 3, FL, SSF, fnHasprim},
    {NODE, "pointlist", 2, ST, SS, fnPointlist},
    {NODE, "primlist", 2, ST, SS, fnPrimlist},
    {NODE, "primuv", 6, FL, SFSFFF, fnPrimuv},
    {NODE, "primduv", 8, FL, SFSFFFFF, fnPrimduv},
    {NODE, "normal", 5, FL, SFFFF, fnNormal},
    {NODE, "curvature", 4, FL, SFFF, fnCurvature},
    {NODE, "arclen", 4, FL, SFFF, fnArclen},
    {NODE, "surflen", 6, FL, SFFFFF, fnSurflen},
    {NODE, "spknot", 4, FL, SFFF, fnSpknot},
    {NODE, "realuv", 4, FL, SFFF, fnRealuv},
    {NODE, "unituv", 4, FL, SFFF, fnUnituv},
    {NODE, "degree", 3, FL, SFF, fnDegree},
    {NODE, "isspline", 2, FL, SF, fnIsspline},
    {NODE, "isstuck", 2, FL, SF, fnIsstuck},
    {NODE, "iscollided", 2, FL, SF, fnIscollided},
    {NODE, "arm", 2, FL, SS, fnArm},
    {0, nullptr, 0, 0, nullptr, nullptr}};

// Names for the selector arguments of the functions above. D_XMIN to D_ZMAX follow the order
// fnBbox decodes, with minimums 0 to 2 and maximums 3 to 5; D_X to D_Z are component numbers; D_U
// and D_V are the directions taken by spknot, realuv, unituv and degree.
CH_Define theDefines[] = {
    {"D_XMIN", 0}, {"D_YMIN", 1}, {"D_ZMIN", 2}, {"D_XMAX", 3},
    {"D_YMAX", 4}, {"D_ZMAX", 5}, {"D_X", 0},    {"D_Y", 1},
    {"D_Z", 2},    {"D_U", 0},    {"D_V", 1}};

// A name's position is its index in the state array, so this order must match the layout of the
// state. SOParmStateValue also relies on Htx, Hty and Htz standing at 6 to 8.
const char *const theArmNames[13] = {"hrx", "hry", "hrz", "Hrx", "Hry",
                                     "Hrz", "Htx", "Hty", "Htz", "srx",
                                     "sry", "arx", "ury"};

} // namespace

// Looks up one arm value by name; state must hold 13 floats. Case matters: "hrx" is entry 0 and
// "Hrx" entry 3. A null argument or an unknown name gives 0.
float SOParmStateValue(const float *state, const char *name)
{
    if (!state || !name)
        return 0.0f;
    for (int i = 0; i < 13; i++) {
        if (std::strcmp(name, theArmNames[i]) != 0)
            continue;
        // Htx, Hty, Htz are lengths; the rest are rotations held in
        // radians and given in degrees.
        if (i >= 6 && i <= 8)
            return state[i];
        // The factor is 180 divided by pi, applied in double precision and rounded to float once.
        // A stored 0.5 for "ury" gives about 28.648, whereas 0.5 for "Htx" would be returned as it
        // is.
        return float(double(state[i]) * 57.29577951308232);
    }
    return 0.0f;
}

void SOPinstallExpressionFunctions()
{
    // The functions are added before the loop, which refers to them by name when it attaches their
    // caches.
    EXPRaddFunctions(theFunctions);
    for (EXPR_Function *f = theFunctions; f->name; f++)
        // Every call site keeps two node lookups: the functions reading two
        // operators use both.
        EXPRsetFunctionCache(f->name, OPnewNodeLookupCachePair, OPdeleteNodeLookupCachePair);
    // Taken by reference so that CHaddDefine receives the address of the table's own entry and not
    // that of a loop copy that ends with each pass.
    for (CH_Define &d : theDefines)
        CHaddDefine(&d);
}
