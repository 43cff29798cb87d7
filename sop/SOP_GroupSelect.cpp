// Local variables, menus and the backface camera of the selecting
// operators (group and delete).

#include "sop/SOP_GroupSelect.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ch/CH_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "math/UT_Matrix4.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"

namespace {

// Turns the current point or primitive into numbers that a node's expressions can read, and fills
// a group by testing elements one at a time. SOPfilterElements binds a SOP_ElementVariables to the
// geometry, which looks up attribute offsets and measures the point box once, then makes each
// element current and evaluates the node's filter parameter. The value method passes a variable id
// to the point or primitive reader, depending on which pointer is set. Missing attributes read as
// fixed defaults. The remaining functions supply the variable table, the menus with their type
// masks, and a camera position in the operator's object space.
enum : unsigned { VALID_BARY = 0x1, VALID_NORMAL = 0x2, VALID_DIR = 0x4 };

// The offset of a float (or vector) attribute of at least bytes bytes.
int selectFloatOffset(const GB_AttributeDict &dict, const char *name, int bytes)
{
    // A match that is too small does not end the search: a float Cd of 4 bytes, when 12 are asked
    // for, is passed over and the vector type is tried next.
    for (int type : {GB_ATTRIB_FLOAT, GB_ATTRIB_VECTOR}) {
        int size = 0;
        int off = dict.getOffset(name, type, &size);
        if (off >= 0 && size >= bytes)
            return off;
    }
    return -1;
}

int selectIntOffset(const GB_AttributeDict &dict, const char *name)
{
    // The size test keeps a later 4-byte read inside the attribute; a smaller one counts as
    // absent.
    int size = 0;
    int off = dict.getOffset(name, GB_ATTRIB_INT, &size);
    return off >= 0 && size >= 4 ? off : -1;
}

void selectBackfaceMenu(void *, PRM_Name *items, int max, int, int)
{
    // These two rows go ahead of the scene's objects, and the count passed below must match them.
    // SOPbackfaceCamera looks up whatever name it is given, this token included.
    const char *const lead[][2] = {{"__no_object__", "none"}, {"_separator_", ""}};
    SOPbuildObjectMenu(items, max, lead, 2);
}

// "SOP" warning of a missing backface object (its text rides in "%s").
const int theSelectSopText = 4;

} // namespace

const CH_LocalVariable *SOPgetElementVariables()
{
    // The null record ends the table, which is why the assertion below allows one more entry than
    // there are ids. That assertion checks the count alone; it would not notice an id listed twice
    // in place of another.
    static const CH_LocalVariable v[] = {
        {"N", SOP_EVAR_N, 0},       {"PT", SOP_EVAR_PT, 0},
        {"NPT", SOP_EVAR_NPT, 0},   {"CEX", SOP_EVAR_CEX, 0},
        {"CEY", SOP_EVAR_CEY, 0},   {"CEZ", SOP_EVAR_CEZ, 0},
        {"TX", SOP_EVAR_TX, 0},     {"TY", SOP_EVAR_TY, 0},
        {"TZ", SOP_EVAR_TZ, 0},     {"WEIGHT", SOP_EVAR_WEIGHT, 0},
        {"BBX", SOP_EVAR_BBX, 0},   {"BBY", SOP_EVAR_BBY, 0},
        {"BBZ", SOP_EVAR_BBZ, 0},   {"NX", SOP_EVAR_NX, 0},
        {"NY", SOP_EVAR_NY, 0},     {"NZ", SOP_EVAR_NZ, 0},
        {"MAPU", SOP_EVAR_MAPU, 0}, {"MAPV", SOP_EVAR_MAPV, 0},
        {"MAPW", SOP_EVAR_MAPW, 0}, {"CR", SOP_EVAR_CR, 0},
        {"CG", SOP_EVAR_CG, 0},     {"CB", SOP_EVAR_CB, 0},
        {"CA", SOP_EVAR_CA, 0},     {"MASS", SOP_EVAR_MASS, 0},
        {"DRAG", SOP_EVAR_DRAG, 0}, {"TENSION", SOP_EVAR_TENSION, 0},
        {"SPRINGK", SOP_EVAR_SPRINGK, 0}, {"LIFE", SOP_EVAR_LIFE, 0},
        {"AGE", SOP_EVAR_AGE, 0},   {"DIST", SOP_EVAR_DIST, 0},
        {"VX", SOP_EVAR_VX, 0},     {"VY", SOP_EVAR_VY, 0},
        {"VZ", SOP_EVAR_VZ, 0},     {"UPX", SOP_EVAR_UPX, 0},
        {"UPY", SOP_EVAR_UPY, 0},   {"UPZ", SOP_EVAR_UPZ, 0},
        {"ID", SOP_EVAR_ID, 0},     {"PSCALE", SOP_EVAR_PSCALE, 0},
        {"PR", SOP_EVAR_PR, 0},     {"NPR", SOP_EVAR_NPR, 0},
        {"DX", SOP_EVAR_DX, 0},     {"DY", SOP_EVAR_DY, 0},
        {"DZ", SOP_EVAR_DZ, 0},     {"CREASE", SOP_EVAR_CREASE, 0},
        {nullptr, 0, 0}};
    static_assert(sizeof(v) / sizeof(v[0]) == SOP_EVAR_COUNT + 1, "one record per id");
    return v;
}

PRM_ChoiceList &SOPgeometryTypeMenu()
{
    // The position of an entry is its meaning: SOPgeometryTypeMask indexes its table with the same
    // number, so an entry added or moved here needs the same change there. The empty name ends the
    // list.
    static PRM_Name items[] = {PRM_Name("all", "All Types"),
                               PRM_Name("bezierc", "Bezier Curve"),
                               PRM_Name("bezier", "Bezier Surface"),
                               PRM_Name("circle", "Circle"),
                               PRM_Name("mesh", "Mesh"),
                               PRM_Name("meta", "Metaball"),
                               PRM_Name("nurbc", "NURBS Curve"),
                               PRM_Name("nurb", "NURBS Surface"),
                               PRM_Name("part", "Particles"),
                               PRM_Name("poly", "Polygon"),
                               PRM_Name("sphere", "Sphere"),
                               PRM_Name("tube", "Tube"),
                               PRM_Name("tristrip", "Triangle Strip"),
                               PRM_Name("trifan", "Triangle Fan"),
                               PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    return menu;
}

unsigned SOPgeometryTypeMask(int geotype)
{
    // One mask per menu entry, in menu order. Entry 0 has every bit set and so matches all types,
    // while entry 5, Metaball, covers two type bits: 0x300000.
    static const unsigned masks[] = {~0u,
                                     GEOPRIMBEZCURVE,
                                     GEOPRIMBEZSURF,
                                     GEOPRIMCIRCLE,
                                     GEOPRIMMESH,
                                     GEOPRIMMETABALL | GEOPRIMMETASQUAD,
                                     GEOPRIMNURBCURVE,
                                     GEOPRIMNURBSURF,
                                     GEOPRIMPART,
                                     GEOPRIMPOLY,
                                     GEOPRIMSPHERE,
                                     GEOPRIMTUBE,
                                     GEOPRIMTRISTRIP,
                                     GEOPRIMTRIFAN};
    static_assert(GEOPRIMBEZSURF == 0x40 && GEOPRIMMETABALL + GEOPRIMMETASQUAD == 0x300000 &&
                      GEOPRIMTRISTRIP == 0x20000000,
                  "the menu's masks are the stored type identifiers");
    // An index outside the menu gives an empty mask, which matches no type, rather than reading
    // past the table.
    if (geotype < 0 || geotype >= int(sizeof(masks) / sizeof(masks[0])))
        return 0;
    return masks[geotype];
}

PRM_ChoiceList &SOPbackfaceObjectMenu()
{
    // Built through a callback instead of a fixed item list, because the objects on offer depend
    // on the scene.
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, selectBackfaceMenu);
    return menu;
}

// Finds the camera's position in the space of the object that holds node. Returns 1 with pos set,
// or 0 with pos untouched, so a caller must test the result before using pos. A camera that cannot
// be found also adds a warning; a node outside the object network fails silently.
int SOPbackfaceCamera(SOP_Node *node, const char *camera, OP_Context &ctx, UT_Vector3 &pos)
{
    OP_Network *objects = SOPgetObjectNetwork(node);
    // A missing object network, a null name and an empty name all end up as a null cam and share
    // the warning below.
    OP_Node *cam = objects && camera && *camera ? objects->findChild(camera) : nullptr;
    if (!cam) {
        UTaddWarning("SOP", theSelectSopText, "Unable to find specified backface object");
        return 0;
    }
    // The object holding the operator: the ancestor whose parent is "/obj".
    OP_Node *holder = node->getParent();
    // Climbs through nested networks, so an operator several levels down still resolves to its
    // top-level object.
    while (holder && holder->getParent() && holder->getParent() != objects)
        holder = holder->getParent();
    // The climb also stops at the root of the tree, so the parent has to be checked again to tell
    // the two endings apart.
    if (!holder || holder->getParent() != objects)
        return 0;
    const UT_DMatrix4 world = cam->getWorldTransform(ctx);
    const UT_DMatrix4 &inverse = holder->getInverseWorldTransform(ctx);
    // The origin through the camera's transform, then into the holder's
    // space (row vectors).
    const double o[4] = {world(3, 0), world(3, 1), world(3, 2), world(3, 3)};
    double p[4];
    // With row vectors, row 3 of the camera's matrix is the image of the origin. For a camera
    // moved to (0, 0, 5) and a holder moved to (0, 0, 2), both unrotated and unscaled, the result
    // is (0, 0, 3).
    for (int c = 0; c < 4; c++)
        p[c] = o[0] * inverse(0, c) + o[1] * inverse(1, c) + o[2] * inverse(2, c) +
               o[3] * inverse(3, c);
    // Back from homogeneous coordinates; a zero w leaves the components undivided.
    const double w = p[3] != 0.0 ? p[3] : 1.0;
    pos = UT_Vector3(float(p[0] / w), float(p[1] / w), float(p[2] / w));
    // The result depends on both transforms, so both objects are registered as extra inputs of
    // node. The camera is also registered by name, because it was looked up by name.
    node->addExtraInput(holder, OP_DEP_DATA);
    node->addExtraInput(cam, OP_DEP_DATA);
    node->addExtraInput(cam, OP_DEP_NAME);
    return 1;
}

// ---------------------------------------------------------------------------
// Element variables

void SOP_ElementVariables::reset()
{
    myDetail = nullptr;
    myPoint = nullptr;
    myPrim = nullptr;
    myPointCount = myPrimCount = 0;
    myBoxMin = myBoxSize = myBoxCentre = UT_Vector3(0, 0, 0);
    // An offset of -1 means the attribute is absent; 0 cannot serve for that, since it is a usable
    // offset.
    myCd = myAlpha = myN = myUv = myMass = myDrag = myTension = mySpringk = myV = myUp =
        myLife = myDist = myId = myPscale = -1;
    myPrimCd = myPrimAlpha = myCrease = -1;
    myValid = 0;
}

// Prepares for a pass over points. Offsets, count and box are taken once here, so a change to the
// detail's attributes or point positions afterwards needs a new bind. A null detail leaves the
// cleared state.
void SOP_ElementVariables::bindPoints(const GU_Detail *detail)
{
    reset();
    myDetail = detail;
    if (!detail)
        return;
    const GB_AttributeDict &a = detail->pointAttribs();
    // The last argument is the least size in bytes: 12 for three floats, 4 for one. Asking for it
    // here lets the readers index components without checking the size again.
    myCd = selectFloatOffset(a, "Cd", 12);
    myAlpha = selectFloatOffset(a, "Alpha", 4);
    myN = selectFloatOffset(a, "N", 12);
    myUv = selectFloatOffset(a, "uv", 12);
    myMass = selectFloatOffset(a, "mass", 4);
    myDrag = selectFloatOffset(a, "drag", 4);
    myTension = selectFloatOffset(a, "tension", 4);
    mySpringk = selectFloatOffset(a, "springk", 4);
    myV = selectFloatOffset(a, "v", 12);
    myUp = selectFloatOffset(a, "up", 12);
    // Two floats: the age first, then the span it is measured against.
    myLife = selectFloatOffset(a, "life", 8);
    myDist = selectFloatOffset(a, "dist", 4);
    myId = selectIntOffset(a, "id");
    myPscale = selectFloatOffset(a, "pscale", 4);
    myPointCount = int(detail->numPoints());
    UT_BoundingBox box;
    bool any = false;
    for (unsigned i = 0; i < detail->numPoints(); i++) {
        const UT_Vector4 &p = detail->point(i)->getPos();
        // The first point starts the box, so the box holds nothing but real positions. With no
        // points the zeros from reset stay in place.
        if (!any) {
            box = UT_BoundingBox(p.x(), p.y(), p.z(), p.x(), p.y(), p.z());
            any = true;
        } else {
            box.enlargeBounds(UT_Vector3(p.x(), p.y(), p.z()));
        }
    }
    if (any) {
        myBoxMin = UT_Vector3(box.xmin, box.ymin, box.zmin);
        myBoxSize = UT_Vector3(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
        myBoxCentre = UT_Vector3(0.5f * (box.xmin + box.xmax), 0.5f * (box.ymin + box.ymax),
                                 0.5f * (box.zmin + box.zmax));
    }
}

void SOP_ElementVariables::bindPrimitives(const GU_Detail *detail)
{
    // The point box centre is taken once per pass.
    bindPoints(detail);
    // The call above is needed for the box, but it also set the point offsets, which do not apply
    // to primitive data. The primitive offsets must be looked up after it, because it resets them
    // too.
    myCd = myAlpha = myN = myUv = myMass = myDrag = myTension = mySpringk = myV = myUp =
        myLife = myDist = myId = myPscale = -1;
    if (!detail)
        return;
    const GB_AttributeDict &a = detail->primitiveAttribs();
    myPrimCd = selectFloatOffset(a, "Cd", 12);
    myPrimAlpha = selectFloatOffset(a, "Alpha", 4);
    myCrease = selectFloatOffset(a, "creaseweight", 4);
    myPrimCount = int(detail->numPrimitives());
}

// Makes prim current. The point must be cleared because value tests it first, and the valid bits
// because the cached centre, normal and direction belong to the previous primitive.
void SOP_ElementVariables::setPrimitive(const GEO_Primitive *prim)
{
    myPrim = prim;
    myPoint = nullptr;
    myValid = 0;
}

// Reads one float of the current point's attribute, or returns absent when the attribute, the
// point or its data is missing. The component is not checked against the attribute's size; the
// bind step has done that.
float SOP_ElementVariables::pointFloat(int offset, int component, float absent) const
{
    if (offset < 0 || !myPoint || !myPoint->getData().data())
        return absent;
    return myPoint->getData().floatAt(offset)[component];
}

float SOP_ElementVariables::primFloat(int offset, int component, float absent) const
{
    if (offset < 0 || !myPrim || !myPrim->getData().data())
        return absent;
    return myPrim->getData().floatAt(offset)[component];
}

float SOP_ElementVariables::value(int id)
{
    // Answered before the element tests, so it does not depend on a current point or primitive.
    // Other ids give 0 when neither is set.
    if (id == SOP_EVAR_N)
        return float(myCount - 1);
    if (myPoint)
        return pointValue(id);
    if (myPrim)
        return primitiveValue(id);
    return 0.0f;
}

float SOP_ElementVariables::pointValue(int id) const
{
    const GEO_Point *pt = myPoint;
    const UT_Vector4 &p = pt->getPos();
    // Position within the point box along one axis, from 0 to 1. With a low edge of 2 and a size
    // of 4, a coordinate of 3 gives 0.25. A flat axis gives 0 instead of dividing by zero.
    auto bb = [&](float v, int axis) {
        const float size = axis == 0 ? myBoxSize.x() : axis == 1 ? myBoxSize.y() : myBoxSize.z();
        const float lo = axis == 0 ? myBoxMin.x() : axis == 1 ? myBoxMin.y() : myBoxMin.z();
        return size != 0.0f ? (v - lo) / size : 0.0f;
    };
    switch (id) {
    case SOP_EVAR_PT: return float(pt->getNum());
    case SOP_EVAR_NPT: return float(myPointCount);
    // For a point these three are the centre of the whole box, the same for every point; for a
    // primitive they are its own barycentre.
    case SOP_EVAR_CEX: return myBoxCentre.x();
    case SOP_EVAR_CEY: return myBoxCentre.y();
    case SOP_EVAR_CEZ: return myBoxCentre.z();
    case SOP_EVAR_TX: return p.x();
    case SOP_EVAR_TY: return p.y();
    case SOP_EVAR_TZ: return p.z();
    case SOP_EVAR_WEIGHT: return p.w();
    case SOP_EVAR_BBX: return bb(p.x(), 0);
    case SOP_EVAR_BBY: return bb(p.y(), 1);
    case SOP_EVAR_BBZ: return bb(p.z(), 2);
    case SOP_EVAR_NX: return pointFloat(myN, 0, 0.0f);
    case SOP_EVAR_NY: return pointFloat(myN, 1, 0.0f);
    case SOP_EVAR_NZ: return pointFloat(myN, 2, 0.0f);
    case SOP_EVAR_MAPU: return pointFloat(myUv, 0, 0.0f);
    case SOP_EVAR_MAPV: return pointFloat(myUv, 1, 0.0f);
    case SOP_EVAR_MAPW: return pointFloat(myUv, 2, 0.0f);
    case SOP_EVAR_CR: return pointFloat(myCd, 0, 1.0f);
    case SOP_EVAR_CG: return pointFloat(myCd, 1, 1.0f);
    case SOP_EVAR_CB: return pointFloat(myCd, 2, 1.0f);
    case SOP_EVAR_CA: return pointFloat(myAlpha, 0, 1.0f);
    case SOP_EVAR_MASS: return pointFloat(myMass, 0, 1.0f);
    case SOP_EVAR_DRAG: return pointFloat(myDrag, 0, 1.0f);
    case SOP_EVAR_TENSION: return pointFloat(myTension, 0, 1.0f);
    case SOP_EVAR_SPRINGK: return pointFloat(mySpringk, 0, 30.0f);
    // Age as a fraction of the span, capped at 1: 3 of 4 gives 0.75 and 5 of 4 gives 1. A span
    // within 0.00001 of zero gives 0. Negative ratios pass through uncapped.
    case SOP_EVAR_LIFE: {
        if (myLife < 0)
            return 0.0f;
        const float age = pointFloat(myLife, 0, 0.0f), span = pointFloat(myLife, 1, 0.0f);
        if (std::fabs(span) <= 0.00001f)
            return 0.0f;
        const float r = age / span;
        return r > 1.0f ? 1.0f : r;
    }
    case SOP_EVAR_AGE: return pointFloat(myLife, 0, 0.0f);
    case SOP_EVAR_DIST: return pointFloat(myDist, 0, 0.0f);
    case SOP_EVAR_VX: return pointFloat(myV, 0, 0.0f);
    case SOP_EVAR_VY: return pointFloat(myV, 1, 0.0f);
    case SOP_EVAR_VZ: return pointFloat(myV, 2, 0.0f);
    case SOP_EVAR_UPX: return pointFloat(myUp, 0, 0.0f);
    case SOP_EVAR_UPY: return pointFloat(myUp, 1, 0.0f);
    case SOP_EVAR_UPZ: return pointFloat(myUp, 2, 0.0f);
    case SOP_EVAR_ID:
        // Variables are floats, so whole numbers stay exact up to 16777216; an id of 16777217
        // reads as 16777216.
        return myId >= 0 && pt->getData().data() ? float(pt->getData().intAt(myId)[0]) : 0.0f;
    case SOP_EVAR_PSCALE: return pointFloat(myPscale, 0, 1.0f);
    default: return 0.0f;
    }
}

// Evaluates a variable for the current primitive. Centre, normal and direction are computed on
// first use and kept until setPrimitive clears the valid bits, so an expression using DX, DY and
// DZ does the work once. Position and box variables such as TX and BBX have no case here and read
// as 0.
float SOP_ElementVariables::primitiveValue(int id)
{
    const GEO_Primitive *prim = myPrim;
    auto bary = [&]() -> const UT_Vector3 & {
        if (!(myValid & VALID_BARY)) {
            myBary = prim->baryCenter();
            myValid |= VALID_BARY;
        }
        return myBary;
    };
    auto normal = [&]() -> const UT_Vector3 & {
        if (!(myValid & VALID_NORMAL)) {
            myNormal = prim->computeNormal();
            myValid |= VALID_NORMAL;
        }
        return myNormal;
    };
    auto dir = [&]() -> const UT_Vector3 & {
        if (!(myValid & VALID_DIR)) {
            // Unit vector from the point box's centre to the primitive's barycentre. An offset of
            // (3, 4, 0) has a squared length of 25 and becomes (0.6, 0.8, 0).
            const UT_Vector3 &b = bary();
            float d[3] = {b.x() - myBoxCentre.x(), b.y() - myBoxCentre.y(),
                          b.z() - myBoxCentre.z()};
            const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // Left as is when too short to scale or of length 1 already.
            if (s > FLT_MIN && s != 1.0f) {
                const float k = 1.0f / std::sqrt(s);
                d[0] *= k;
                d[1] *= k;
                d[2] *= k;
            }
            myDir = UT_Vector3(d[0], d[1], d[2]);
            myValid |= VALID_DIR;
        }
        return myDir;
    };
    switch (id) {
    case SOP_EVAR_PT: {
        // A primitive has no single point, so this is the number of its first vertex's point, or 0
        // when there is no vertex or the vertex has no point.
        if (prim->getVertexCount() <= 0)
            return 0.0f;
        const GEO_Point *p = prim->getVertex(0).getPt();
        return p ? float(p->getNum()) : 0.0f;
    }
    case SOP_EVAR_CEX: return bary().x();
    case SOP_EVAR_CEY: return bary().y();
    case SOP_EVAR_CEZ: return bary().z();
    case SOP_EVAR_WEIGHT: {
        const unsigned type = prim->getTypeId();
        // The type bits are tested before the cast. Other primitives, and a cast that yields null,
        // get the constant 2.
        if (type & (GEOPRIMMETABALL | GEOPRIMMETASQUAD))
            if (const GEO_MetaPrim *meta = prim->castToMetaPrim())
                return meta->getWeight();
        return 2.0f;
    }
    case SOP_EVAR_NX: return normal().x();
    case SOP_EVAR_NY: return normal().y();
    case SOP_EVAR_NZ: return normal().z();
    case SOP_EVAR_CR: return primFloat(myPrimCd, 0, 1.0f);
    case SOP_EVAR_CG: return primFloat(myPrimCd, 1, 1.0f);
    case SOP_EVAR_CB: return primFloat(myPrimCd, 2, 1.0f);
    case SOP_EVAR_CA: return primFloat(myPrimAlpha, 0, 1.0f);
    case SOP_EVAR_PR: return float(prim->getNum());
    case SOP_EVAR_NPR: return float(myPrimCount);
    case SOP_EVAR_DX: return dir().x();
    case SOP_EVAR_DY: return dir().y();
    case SOP_EVAR_DZ: return dir().z();
    case SOP_EVAR_CREASE: return primFloat(myCrease, 0, 0.0f);
    default: return 0.0f;
    }
}

// Adds to group each element for which the node's filter parameter is non-zero. Nothing is
// removed, so members already in the group stay. The expression sees the current element only if
// node answers its local variables from this same vars.
void SOPfilterElements(SOP_Node &node, SOP_ElementVariables &vars, GU_Detail &gdp, bool points,
                       GB_Group &group, int ordered, float t, UT_Interrupt *interrupt)
{
    GU_Poll poll(interrupt);
    const unsigned n = points ? gdp.numPoints() : gdp.numPrimitives();
    // Binding must come before the loop: it clears the current element along with the offsets.
    if (points)
        vars.bindPoints(&gdp);
    else
        vars.bindPrimitives(&gdp);
    for (unsigned i = 0; i < n; i++) {
        // Polls at element 0 and then every 256 elements, to keep the cost low. An interrupt keeps
        // the members added so far.
        if ((i & 255) == 0 && poll.opInterrupt())
            break;
        GB_Element *e;
        if (points) {
            GEO_Point *pt = gdp.point(i);
            vars.setPoint(pt);
            e = pt;
        } else {
            GEO_Primitive *prim = gdp.primitive(i);
            vars.setPrimitive(prim);
            e = prim;
        }
        // The current element has to be set before this call, since the parameter is evaluated
        // anew for each element.
        if (node.evalInt("filter", 0, t))
            group.add(e, ordered);
    }
    // Reached after an interrupt as well, so vars does not keep an element of this pass as
    // current.
    vars.clearCurrent();
}
