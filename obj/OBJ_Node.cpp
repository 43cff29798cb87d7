/*
 * Computes where an object stands, which geometry it shows, and how its flags are stored. A cook
 * reads the parameters into one struct, builds the local matrix, multiplies in the parent's world
 * matrix, then lets a path object and a look-at object change the result. The transform queries
 * cook first and then answer from the stored matrices. Whether the optional reference parameters
 * are in use is cached and forgotten again in opChanged, so cooks and display queries can skip
 * unused ones. Guard bits stop instance references that lead back to their start.
 */
#include "obj/OBJ_Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <vector>

#include "geo/GEO_Detail.h"
#include "geo/GEO_Primitive.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "util/UT_ErrorManager.h"

namespace {

const double kPi = 3.14159265358979323846;
// One switch for all objects: while it is on, a change of input first rewrites the object's
// parameters so that it stays where it is.
int theKeepPosition = 0;

double dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(const double a[3], const double b[3], double out[3])
{
    // The results go through locals so that out may be the same array as a or b.
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// The point of a primitive at unit parameter u.
void evalPrim(const GEO_Primitive *prim, double u, double out[3])
{
    UT_Vector4 p(0, 0, 0, 1);
    prim->evaluate(p, (float)u, 0.0f, 0, 0);
    out[0] = p.x();
    out[1] = p.y();
    out[2] = p.z();
}

bool hasText(const UT_String &s) { return s.buffer() && *s.buffer(); }

// Reads of parameters taken at time 0 give one value whatever the cook's
// time, so an animated one must not mark the object as moving with time:
// the list's time-dependence bit is put back as it was before them (the
// node-dependence bit they set stays).
class TimeZeroReads {
public:
    explicit TimeZeroReads(PRM_ParmList *list)
        : myList(list),
          myWasTimeDependent(list && (list->getFlags() & PRM_LIST_TIME_DEPENDENT))
    {
    }
    // If the bit was already set when the guard was made, it stays set, so an earlier animated
    // read is not forgotten.
    ~TimeZeroReads()
    {
        if (myList && !myWasTimeDependent)
            myList->clearFlags(PRM_LIST_TIME_DEPENDENT);
    }
    TimeZeroReads(const TimeZeroReads &) = delete;
    TimeZeroReads &operator=(const TimeZeroReads &) = delete;

private:
    PRM_ParmList *myList;
    bool myWasTimeDependent;
};

int isAnimated(PRM_ParmList *list, int index)
{
    PRM_Parm *parm = list ? list->getParmPtr(index) : nullptr;
    return parm && parm->getValue()->getChannelCount() > 0;
}

} // namespace

// Scales v to length 1 in place: (3, 0, 4) becomes (0.6, 0, 0.8). A vector of almost no length is
// left as it is, which avoids a division by zero, so callers can still receive a zero vector.
void OBJnormalize(double v[3])
{
    double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 > 1.17549e-38 && l2 != 1.0) {
        double l = std::sqrt(l2);
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

OBJ_Node::OBJ_Node(OP_Network *parent, const char *name, OP_OperatorType *type)
    : OP_Network(parent, name, type)
{
    // Objects hold surface networks: the surface family's table, which
    // start-up fills with the object family.
    setOperatorTable(OPgetInstalledTable("Sop", "sop", "OBJ_Node"));
    myLocal.identity();
    myWorld.identity();
    myInverseWorld.identity();
    // -1 means not yet known, 0 means off or empty, and 1 means on or named. The state is settled
    // at the first read of the parameter.
    for (signed char &c : myCached)
        c = -1;
}

OBJ_Node::~OBJ_Node() = default;

void OBJ_Node::setKeepPositionWhenParenting(int on) { theKeepPosition = on; }
int OBJ_Node::getKeepPositionWhenParenting() { return theKeepPosition; }

// The registry of stored classes has no identifier for objects: their
// packets carry class 0.
short OBJ_Node::getFlagsClassId() { return 0; }

OP_Node *OBJ_Node::getParentObject() const { return getInput(0); }

// Prefers the geometry of the instanced object, asked for without its display test, and falls back
// to this object's own display child.
const GEO_Detail *OBJ_Node::getPathGeometry(OP_Context &ctx)
{
    if (OBJ_Node *instance = getInstanceObject())
        if (const GEO_Detail *gdp = instance->getDisplayGeometry(ctx.time, 0))
            return gdp;
    return getSurfaceGeometry(ctx);
}

const GEO_Detail *OBJ_Node::getSurfaceGeometry(OP_Context &ctx)
{
    return cookedGeometryOf(getDisplayChild(), ctx);
}

// Looks in the operator's cache first, cooks only on a miss, and then looks again. Null means no
// display child, one that does not hold geometry, or a failed cook. The detail belongs to the
// operator, so callers must not delete it.
const GEO_Detail *OBJ_Node::cookedGeometryOf(OP_Node *display, OP_Context &ctx)
{
    // Surface operators cache their output detail for each context.
    if (!display || display->getDataKind() != OP_DATA_GEOMETRY)
        return nullptr;
    if (void *data = display->findCachedDataOfKind(ctx, OP_DATA_GEOMETRY))
        return static_cast<const GEO_Detail *>(data);
    if (!display->cook(ctx))
        return nullptr;
    return static_cast<const GEO_Detail *>(display->findCachedDataOfKind(ctx, OP_DATA_GEOMETRY));
}

// --- Display, picking and instancing.

bool OBJ_Node::displayToggle()
{
    if (myCached[OBJ_CACHED_TDISPLAY] < 0)
        myCached[OBJ_CACHED_TDISPLAY] =
            evalInt("tdisplay", slot(OBJ_I_TDISPLAY), 0, 0.0f) ? 1 : 0;
    return myCached[OBJ_CACHED_TDISPLAY] == 1;
}

const GEO_Detail *OBJ_Node::getDisplayGeometry(float time, int checkDisplay)
{
    OP_Context ctx = cookRequestAt(time);
    return cookedGeometryOf(getDisplayNode(time, checkDisplay), ctx);
}

// Finds the node whose geometry is drawn. The display value counts only when the toggle is on, and
// must then be above 0. An instance that shows nothing is not the end: the object's own display
// child is tried next, and is returned only if it has cooked geometry.
OP_Node *OBJ_Node::getDisplayNode(float time, int checkDisplay)
{
    if (checkDisplay && displayToggle() &&
        !(evalFloat("display", slot(OBJ_I_DISPLAY), 0, time) > 0))
        return nullptr;
    // Asking an instance object for its geometry can come back here when
    // instances name each other: that step shows nothing.
    if (myInstanceGuard & OBJ_GUARD_DISPLAY)
        return nullptr;
    if (OBJ_Node *instance = getInstanceObject()) {
        myInstanceGuard |= OBJ_GUARD_DISPLAY;
        // The instance is asked with checkDisplay 0, so an object hidden itself can still be shown
        // through the objects that refer to it.
        OP_Node *shown = instance->getDisplayNode(time, 0);
        myInstanceGuard &= ~OBJ_GUARD_DISPLAY;
        if (shown)
            return shown;
    }
    OP_Context ctx = cookRequestAt(time);
    OP_Node *display = getDisplayChild();
    return cookedGeometryOf(display, ctx) ? display : nullptr;
}

// Follows the chain of instance names to its last object: if A names B and B names C, A gets C.
// The guard bit is held during the walk and must be cleared on the way out. If A and B name each
// other, B finds A guarded and answers null, so A gets B.
OBJ_Node *OBJ_Node::getInstanceObject()
{
    if (myCached[OBJ_CACHED_INSTANCE] == 0 ||
        (myInstanceGuard & OBJ_GUARD_CHAIN))
        return nullptr;
    myInstanceGuard |= OBJ_GUARD_CHAIN;
    UT_String name;
    evalString(name, "instance", slot(OBJ_I_INSTANCE), 0, 0.0f);
    // Once this is 0 the early return above spares the string evaluation, until opChanged resets
    // the state.
    myCached[OBJ_CACHED_INSTANCE] = hasText(name) ? 1 : 0;
    OBJ_Node *found = nullptr;
    if (myCached[OBJ_CACHED_INSTANCE] == 1) {
        found = findSibling(name.buffer());
        // An object already following its chain closes a cycle.
        if (found && (found->myInstanceGuard & OBJ_GUARD_CHAIN))
            found = nullptr;
        if (found)
            if (OBJ_Node *next = found->getInstanceObject())
                found = next;
    }
    myInstanceGuard &= ~OBJ_GUARD_CHAIN;
    return found;
}

void OBJ_Node::addDisplayDependencies(OP_Context &ctx)
{
    // Evaluated so that an animated display value makes the object
    // time-dependent.
    if (myCached[OBJ_CACHED_TDISPLAY] != 0 && displayToggle())
        evalFloat("display", slot(OBJ_I_DISPLAY), 0, ctx.time);
    // The test against 0 lets the unknown state through, so the name is evaluated at least once
    // after each reset.
    if (myCached[OBJ_CACHED_INSTANCE] != 0)
        if (OBJ_Node *instance = getInstanceObject()) {
            addExtraInput(instance, OP_DEP_NAME);
            if (OP_Node *display = instance->getDisplayChild())
                addExtraInput(display, OP_DEP_FLAG);
        }
    if (myCached[OBJ_CACHED_PARTINSTANCE] != 0) {
        UT_String name;
        evalString(name, "partinstance", slot(OBJ_I_PARTINSTANCE), 0, 0.0f);
        myCached[OBJ_CACHED_PARTINSTANCE] = hasText(name) ? 1 : 0;
        if (OBJ_Node *particles = findSibling(name.buffer()))
            addExtraInput(particles, OP_DEP_NAME);
    }
    // The value is dropped: as with display above, the read is made so that an animated priority
    // marks the object as time-dependent.
    evalFloat("drawpriority", slot(OBJ_I_DRAWPRIORITY), 0, ctx.time);
}

int OBJ_Node::isPickable()
{
    return evalInt("picking", slot(OBJ_I_PICKING), 0, 0.0f);
}

// Stores the new picking value and answers the earlier one, so that a caller can put it back.
int OBJ_Node::setPickable(int on)
{
    const int old = isPickable();
    setInt("picking", slot(OBJ_I_PICKING), on, 0, 0.0f);
    opChanged(OP_UI_CHANGED, 0);
    return old;
}

void OBJ_Node::setOriginDisplay(int on)
{
    // A negative value means leave the flag alone.
    if (on >= 0)
        setOriginFlag(on);
}

void OBJ_Node::setOriginFlag(int on)
{
    const uint8_t flag = on ? 1 : 0;
    if (flag == myOriginFlag)
        return;
    // The flag change is marked before it is stored, so an editor that
    // refreshes by the marks redraws the node.
    markFlagsChanged();
    myOriginFlag = flag;
    opChanged(OP_UI_CHANGED, 0);
    setModified(1);
}

// The index is looked up by name while the slot is negative, then kept in the same slot that the
// evaluation calls are given.
int OBJ_Node::parmIndex(int s, const char *name) const
{
    int *cache = slot(s);
    if (*cache < 0 && getParmList())
        *cache = getParmList()->getParmIndex(name);
    return *cache;
}

// References between objects are resolved only among the children of the same parent. An empty
// name, an object without a parent, or a node that is not an object gives null.
OBJ_Node *OBJ_Node::findSibling(const char *name) const
{
    if (!name || !*name || !getParent())
        return nullptr;
    return dynamic_cast<OBJ_Node *>(getParent()->findChild(name));
}

// --- Parameters.

void OBJ_Node::evalXformParms(XformParms &parms, float time)
{
    {
        // The inner block ends the guard before the reads at the cook's time below. Those must be
        // free to set the time-dependence bit, and a guard still alive would clear it again.
        TimeZeroReads atZero(getParmList());
        parms.xOrd = evalInt("xOrd", slot(OBJ_I_XORD), 0, 0.0f);
        parms.rOrd = evalInt("rOrd", slot(OBJ_I_RORD), 0, 0.0f);
    }
    for (int i = 0; i < 3; i++) {
        parms.t[i] = evalFloat("t", slot(OBJ_I_T), i, time);
        parms.r[i] = evalFloat("r", slot(OBJ_I_R), i, time);
        parms.s[i] = evalFloat("s", slot(OBJ_I_S), i, time);
        parms.p[i] = evalFloat("p", slot(OBJ_I_P), i, time);
    }
    parms.scale = evalFloat("scale", slot(OBJ_I_SCALE), 0, time);
    parms.pos = evalFloat("pos", slot(OBJ_I_POS), 0, time);
    parms.roll = evalFloat("roll", slot(OBJ_I_ROLL), 0, time);
    for (int i = 0; i < 3; i++)
        parms.up[i] = evalFloat("up", slot(OBJ_I_UP), i, time);
    parms.bank = evalFloat("bank", slot(OBJ_I_BANK), 0, time);

    // Made after the animated reads, so the guard remembers a time-dependence bit that they set
    // and leaves it in place.
    TimeZeroReads atZero(getParmList());
    parms.pathorient = evalInt("pathorient", slot(OBJ_I_PATHORIENT), 0, 0.0f);

    // The reference strings cost nothing once known to be empty.
    if (myCached[OBJ_CACHED_LOOKAT] != 0) {
        evalString(parms.lookat, "lookat", slot(OBJ_I_LOOKAT), 0, 0.0f);
        myCached[OBJ_CACHED_LOOKAT] = hasText(parms.lookat) ? 1 : 0;
    }
    // The lookup mode matters only with a look-at object, so it is read only once that name is
    // known to be there.
    if (myCached[OBJ_CACHED_LOOKAT] == 1)
        evalString(parms.lookup, "lookup", slot(OBJ_I_LOOKUP), 0, 0.0f);
    if (myCached[OBJ_CACHED_PATHOBJ] != 0) {
        evalString(parms.pathobj, "pathobj", slot(OBJ_I_PATHOBJ), 0, 0.0f);
        myCached[OBJ_CACHED_PATHOBJ] = hasText(parms.pathobj) ? 1 : 0;
    }
}

// --- Cooking.

int OBJ_Node::cookMe(OP_Context &ctx)
{
    // The inputs come first because the parent's world matrix is multiplied into this object's
    // own.
    if (lockInputs(ctx) >= 3) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    UT_DMatrix4 parentWorld;
    // getParentTransform leaves its output untouched when there is no parent object, so it needs a
    // defined value beforehand.
    parentWorld.identity();
    int hasParent = getParentTransform(parentWorld, ctx);

    XformParms parms;
    evalXformParms(parms, ctx.time);
    stealGlobalErrors();
    // If a parameter failed to evaluate, the matrices keep the values of the last good build
    // instead of taking half-read ones.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        buildTransforms(parms, ctx, hasParent, parentWorld);
        // Set after the build, because applyLookAt uses myInverseWorld as scratch space and leaves
        // in it the inverse of the matrix before the aim.
        myInverseStale = 1;
    }
    addDisplayDependencies(ctx);
    // A failed attempt to keep the position is noted while reparenting and reported here, at the
    // next cook that gets this far. Clearing the note makes it appear once.
    if (myKeepPosFailed) {
        UTaddWarning("OBJ", OBJ_ERR_KEEP_POSITION);
        myKeepPosFailed = 0;
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Tells whether the last cook still holds: null asks for a new one, and the address of the world
// matrix stands for valid results.
void *OBJ_Node::findCachedData(const OP_Context &ctx)
{
    if (myChangeVersion > myCookedVersion || myFlags.forceCook ||
        myCookedVersion == 0)
        return nullptr;
    const float d = ctx.time - myLastCookTime;
    // Time matters only to a time-dependent object that is not hard locked. Cooked at 1.0 and
    // asked for 1.04, such an object cooks again, while any other reuses its matrices.
    if (myFlags.timeDependent && !getHardLock() && (d < -1e-5f || d > 1e-5f))
        return nullptr;
    return &myWorld;
}

// Runs in three stages: parameters, path, look-at. The look-at comes last because it aims from the
// position the path has given. The cached states tested here were settled by evalXformParms, which
// must run first.
void OBJ_Node::buildTransforms(const XformParms &parms, OP_Context &ctx,
                               int hasParent, const UT_DMatrix4 &parentWorld)
{
    double s[3];
    for (int i = 0; i < 3; i++)
        s[i] = parms.s[i] * parms.scale;
    OPbuildXform(parms.xOrd, parms.rOrd, parms.t[0], parms.t[1], parms.t[2],
                 parms.r[0], parms.r[1], parms.r[2], s[0], s[1], s[2],
                 parms.p[0], parms.p[1], parms.p[2], myLocal);
    // Vectors are rows, so the left factor acts first: the object's own transform, then the
    // parent's. This must be repeated after each stage that changes myLocal, as applyLookAt reads
    // myWorld.
    auto updateWorld = [&] {
        myWorld = myLocal;
        if (hasParent)
            myWorld = myLocal * parentWorld;
    };
    updateWorld();

    if (myCached[OBJ_CACHED_PATHOBJ] == 1)
        if (OBJ_Node *pathObj = findSibling(parms.pathobj.buffer())) {
            applyPath(parms, pathObj, ctx);
            updateWorld();
        }
    if (myCached[OBJ_CACHED_LOOKAT] == 1)
        if (OBJ_Node *target = findSibling(parms.lookat.buffer())) {
            applyLookAt(parms, target, ctx);
            updateWorld();
        }
}

// Moves the object to a point on the path geometry and, with pathorient, turns it along the path.
// The whole part of pos picks the primitive and the fraction is the parameter along it. Without
// geometry or primitives, myLocal stays as it was.
void OBJ_Node::applyPath(const XformParms &parms, OBJ_Node *pathObj,
                         OP_Context &ctx)
{
    const GEO_Detail *gdp = pathObj->getPathGeometry(ctx);
    if (!gdp || gdp->numPrimitives() == 0)
        return;
    const int nprims = (int)gdp->numPrimitives();

    // The path object's world transform split into its rotation and
    // translation (PathRT) and its row scales.
    const UT_DMatrix4 pw = pathObj->getWorldTransform(ctx);
    UT_DMatrix3 rot(pw(0, 0), pw(0, 1), pw(0, 2), pw(1, 0), pw(1, 1),
                    pw(1, 2), pw(2, 0), pw(2, 1), pw(2, 2));
    UT_Vector3 k(1, 1, 1);
    // After this call rot is a rotation without scale and k holds the scales, so the path object's
    // scale does not resize the object that follows it.
    rot.extractScales(k, nullptr);
    UT_DMatrix4 pathRT(rot);
    pathRT(3, 0) = pw(3, 0);
    pathRT(3, 1) = pw(3, 1);
    pathRT(3, 2) = pw(3, 2);

    // A position that is not a number (an expression gone wrong) counts as
    // the start of the path.
    const double pos = std::isfinite(parms.pos) ? parms.pos : 0.0;
    // With five primitives, 2.25 gives primitive 2 at 0.25 and 7.25 gives the last one, 4, also at
    // 0.25. Since floor rounds down, -0.25 gives primitive 0 at 0.75.
    const double fl = std::floor(pos);
    const double f = pos - fl;
    // Clamped while still a double, because converting a value too large for an int is undefined.
    int i = (int)std::max(0.0, std::min(fl, (double)(nprims - 1)));
    // Look-ahead parameters wrap back to the start of the same primitive.
    auto ahead = [](double u) {
        // From 0.25 the next parameter is 0.26; from 0.995 it wraps to 0.005.
        double w = u + 0.01 + 1;
        return w - std::floor(w);
    };
    const double u1 = ahead(f), u2 = ahead(u1);

    // With a look-at object named, the roll is left out here, because applyLookAt passes it on in
    // its default mode and it would count twice.
    if (!hasText(parms.lookat) && (parms.roll < -1e-5 || parms.roll > 1e-5))
        myLocal.rotate(4, parms.roll * kPi / 180.0);

    if (const GEO_Primitive *prim = gdp->primitive((unsigned)i)) {
        double p0[3];
        evalPrim(prim, f, p0);
        if (parms.pathorient) {
            double p1[3], d[3], up[3] = {parms.up[0], parms.up[1], parms.up[2]};
            evalPrim(prim, u1, p1);
            for (int c = 0; c < 3; c++)
                d[c] = p1[c] - p0[c];
            OBJnormalize(d);
            OBJnormalize(up);
            // Banking compares two successive directions of the path, p0 to p1 and p1 to p2, both
            // flattened against up, and rolls the object by the angle between them times bank.
            if (parms.bank < -1e-5 || parms.bank > 1e-5) {
                double p2[3], a[3], e[3], n[3];
                evalPrim(prim, u2, p2);
                double du = dot3(d, up);
                for (int c = 0; c < 3; c++)
                    a[c] = d[c] - up[c] * du;
                OBJnormalize(a);
                double step[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
                double su = dot3(step, up);
                for (int c = 0; c < 3; c++)
                    e[c] = step[c] - up[c] * su;
                OBJnormalize(e);
                // Rounding can push the product of two unit vectors slightly past 1, for which
                // acos gives no number.
                double cosang = std::max(-1.0, std::min(1.0, dot3(e, a)));
                double angle = std::acos(cosang);
                cross3(e, a, n);
                OBJnormalize(n);
                // acos gives no sign, so the side of the turn comes from the cross product. With
                // up along y, a heading of -z turning to +x gives n along +y, and the angle stays
                // positive.
                if (dot3(n, up) < 0)
                    angle = -angle;
                // The angle is in radians and bank is a plain factor: a turn of 20 degrees with
                // bank 0.5 rolls the object by 10 degrees.
                myLocal.rotate(4, angle * parms.bank);
            }
            // The object's z axis along the path, its y axis towards up;
            // directions nearly along up, or of no length, give no turn.
            UT_Vector3 along((float)d[0], (float)d[1], (float)d[2]);
            UT_Vector3 upward((float)up[0], (float)up[1], (float)up[2]);
            UT_DMatrix3 orient;
            UT_DMatrix3::frameFromVectors(along, upward, orient, 0);
            const UT_DMatrix4 frame(orient);
            myLocal = myLocal * frame;
        }
        // pathRT has lost the path's scale, so it is applied to the point here: x 1 on a path
        // scaled by 2 moves the object by 2.
        myLocal.translate(k.x() * p0[0], k.y() * p0[1], k.z() * p0[2]);
    }
    addExtraInput(pathObj, OP_DEP_DATA | OP_DEP_NAME);
    if (OP_Node *display = pathObj->getDisplayChild())
        addExtraInput(display, OP_DEP_FLAG | OP_DEP_DATA);
    myLocal = myLocal * pathRT;
}

// Turns the object about its own origin to face the target. The direction is measured in the
// object's frame, so myWorld must already include the path stage and the parent.
void OBJ_Node::applyLookAt(const XformParms &parms, OBJ_Node *target,
                           OP_Context &ctx)
{
    myWorld.invert(myInverseWorld);
    addExtraInput(target, OP_DEP_DATA | OP_DEP_NAME);
    // The target's origin in this object's frame.
    const UT_DMatrix4 m = target->getWorldTransform(ctx) * myInverseWorld;
    const UT_Vector3 v((float)m(3, 0), (float)m(3, 1), (float)m(3, 2));
    const UT_Vector3 origin(0, 0, 0);

    UT_DMatrix3 look;
    // An unset mode counts as empty text and takes the last branch. That branch uses the roll,
    // while "on" uses the up vector instead.
    const char *mode = parms.lookup.buffer() ? parms.lookup.buffer() : "";
    if (!strcmp(mode, "on")) {
        UT_Vector3 up((float)parms.up[0], (float)parms.up[1],
                      (float)parms.up[2]);
        UT_DMatrix3::makeLookAt(origin, v, up, look);
    } else if (!strcmp(mode, "quat")) {
        // A target at the object's own origin has no direction; the length test keeps that zero
        // vector from being divided by its length.
        UT_Vector3 dir = v;
        if (dir.length2() > 1.17549e-38 && dir.length2() != 1.0)
            dir.normalize();
        UT_Quaternion q;
        q.fromTwoVectors(UT_Vector3(0, 0, -1), dir);
        q.getRotationMatrix(look);
    } else {
        UT_DMatrix3::lookAt(origin, v, look, parms.roll);
    }
    // The turn is the left factor, so it acts before the object's own transform and leaves the
    // object's position unchanged.
    myLocal = UT_DMatrix4(look) * myLocal;
}

// --- Transform queries.

int OBJ_Node::getParentTransform(UT_DMatrix4 &out, OP_Context &ctx)
{
    OBJ_Node *parent = dynamic_cast<OBJ_Node *>(getParentObject());
    if (!parent)
        return 0;
    out = parent->getWorldTransform(ctx);
    return 1;
}

const UT_DMatrix4 &OBJ_Node::getLocalTransform(OP_Context &ctx)
{
    cook(ctx);
    return myLocal;
}

// The reference is to the stored matrix, which a later cook at another time overwrites; a caller
// that needs it for longer must copy it.
const UT_DMatrix4 &OBJ_Node::getWorldTransform(OP_Context &ctx)
{
    cook(ctx);
    return myWorld;
}

const UT_DMatrix4 &OBJ_Node::getInverseWorldTransform(OP_Context &ctx)
{
    cook(ctx);
    // The inverse is computed on the first request after a cook, so cooks whose inverse nobody
    // asks for do not pay for it.
    if (myInverseStale) {
        myWorld.invert(myInverseWorld);
        myInverseStale = 0;
    }
    return myInverseWorld;
}

int OBJ_Node::getRelativeTransform(OP_Node *other, UT_Matrix4 &out,
                                   OP_Context &ctx)
{
    if (OBJ_Node *to = dynamic_cast<OBJ_Node *>(other))
        return getRelativeTransform(*to, out, ctx);
    return OP_Node::getRelativeTransform(other, out, ctx);
}

int OBJ_Node::getRelativeTransform(OBJ_Node &to, UT_DMatrix4 &out,
                                   OP_Context &ctx)
{
    int ok = cook(ctx);
    // The cook stands before the test of ok, so the other object is cooked even if this one
    // failed.
    ok = to.cook(ctx) && ok;
    // Takes points from this object's space through the world into the space of the other object.
    out = myWorld * to.getInverseWorldTransform(ctx);
    return ok ? 1 : 0;
}

int OBJ_Node::getRelativeTransform(OBJ_Node &to, UT_Matrix4 &out,
                                   OP_Context &ctx)
{
    UT_DMatrix4 d;
    int ok = getRelativeTransform(to, d, ctx);
    out = UT_Matrix4(d);
    return ok;
}

void OBJ_Node::getRotationAngles(float time, float &rx, float &ry, float &rz)
{
    rx = evalFloat("r", slot(OBJ_I_R), 0, time);
    ry = evalFloat("r", slot(OBJ_I_R), 1, time);
    rz = evalFloat("r", slot(OBJ_I_R), 2, time);
}

void OBJ_Node::setRotation(float time, const UT_Vector3 &degrees)
{
    for (int i = 0; i < 3; i++)
        setFloat("r", slot(OBJ_I_R), degrees(i), i, time);
}

void OBJ_Node::setScale(float time, const UT_Vector3 &scale)
{
    // The cook multiplies s by the uniform scale, so that is divided out here: a wanted 6 with a
    // uniform scale of 2 stores 3.
    float uniform = evalFloat("scale", slot(OBJ_I_SCALE), 0, time);
    // A uniform scale of 0 cannot be divided out: the scale is then stored
    // as given.
    for (int i = 0; i < 3; i++)
        setFloat("s", slot(OBJ_I_S), uniform != 0 ? scale(i) / uniform
                                                   : scale(i),
                 i, time);
}

// Gives the world position of the point the object rotates about, by building only part of the
// transform and reading where the origin lands.
void OBJ_Node::getRotatePivot(UT_Vector3 &out, OP_Context &ctx)
{
    XformParms parms;
    evalXformParms(parms, ctx.time);
    double s[3];
    for (int i = 0; i < 3; i++) {
        s[i] = parms.s[i] * parms.scale;
        // An axis scaled to almost nothing, on either side of zero, gets a small positive scale so
        // that the matrix does not collapse.
        if (s[i] >= -1e-5 && s[i] <= 1e-5)
            s[i] = 1e-5;
    }
    UT_TransformOrder order;
    OPgetXformOrder(parms.xOrd, parms.rOrd, order);
    const double d2r = kPi / 180.0;
    UT_DMatrix4 m;
    m.identity();
    // Only the steps after the rotations, the closing pivot included.
    m.xformPart(order, 4, 'R', parms.t[0], parms.t[1], parms.t[2],
                parms.r[0] * d2r, parms.r[1] * d2r, parms.r[2] * d2r, s[0],
                s[1], s[2], parms.p[0], parms.p[1], parms.p[2]);
    UT_DMatrix4 parentWorld;
    if (getParentTransform(parentWorld, ctx))
        m = m * parentWorld;
    out = UT_Vector3((float)m(3, 0), (float)m(3, 1), (float)m(3, 2));
}

// Rewrites translate, rotate and scale so that the object keeps its world position under
// newParent, null meaning no parent. It must run before the input changes, since it starts from
// the present world matrix. It answers 0, with no parameter written, when the parameters cannot
// express the result.
int OBJ_Node::keepPosition(OP_Node *newParent)
{
    const float T = evalTimeNow();
    OP_Context ctx(T);
    UT_DMatrix4 W = getWorldTransform(ctx);
    // The world matrix times the inverse of the new parent's is the local matrix needed;
    // multiplying by the parent again restores the world matrix.
    if (OBJ_Node *parent = dynamic_cast<OBJ_Node *>(newParent))
        W = W * parent->getInverseWorldTransform(ctx);

    int xOrd = evalInt("xOrd", slot(OBJ_I_XORD), 0, 0.0f);
    const int rOrd = evalInt("rOrd", slot(OBJ_I_RORD), 0, 0.0f);
    UT_Vector3 pivot;
    for (int i = 0; i < 3; i++)
        pivot(i) = evalFloat("p", slot(OBJ_I_P), i, T);

    auto sheared = [](const UT_Vector3 &sh) {
        for (int i = 0; i < 3; i++)
            if (!(sh(i) > -1e-5f && sh(i) < 1e-5f))
                return true;
        return false;
    };
    UT_Vector3 rot, scl, trn, shears(0, 0, 0);
    UT_TransformOrder order;
    OPgetXformOrder(xOrd, rOrd, order);
    if (W.explodeWithPivot(order, rot, scl, trn, pivot, &shears) != 0)
        return 0;
    int newXOrd = xOrd;
    if (sheared(shears)) {
        // Another transform order may hold the matrix without shear.
        for (int entry = 5; entry >= 0; entry--) {
            if (entry == xOrd)
                continue;
            UT_Vector3 r2, s2, t2, sh2(0, 0, 0);
            UT_TransformOrder o2;
            OPgetXformOrder(entry, rOrd, o2);
            if (W.explodeWithPivot(o2, r2, s2, t2, pivot, &sh2) == 0 &&
                !sheared(sh2)) {
                rot = r2, scl = s2, trn = t2, shears = sh2;
                newXOrd = entry;
                break;
            }
        }
        if (sheared(shears))
            return 0;
    }

    double values[3][3];
    const float uniform = evalFloat("scale", slot(OBJ_I_SCALE), 0, T);
    for (int i = 0; i < 3; i++) {
        values[0][i] = trn(i);
        values[1][i] = rot(i) * (180.0 / kPi);
        values[2][i] = scl(i);
        // The decomposed scale includes the uniform scale, which stays as it is, so it is divided
        // out unless it is 0 or practically 1.
        if (std::fabs(uniform - 1.0f) >= 1e-5f && uniform != 0)
            values[2][i] /= uniform;
    }
    static const char *const names[3] = {"t", "r", "s"};
    const int slots[3] = {OBJ_I_T, OBJ_I_R, OBJ_I_S};
    // An animated parameter cannot take a new value.
    for (int k = 0; k < 3; k++) {
        bool differs = false;
        for (int i = 0; i < 3; i++)
            if (std::fabs(values[k][i] -
                          evalFloat(names[k], slot(slots[k]), i, T)) >= 1e-5)
                differs = true;
        if (differs && isAnimated(getParmList(), parmIndex(slots[k], names[k])))
            return 0;
    }
    // Holds the change events across the writes, which belong together, and must be matched by the
    // release below.
    holdChangeEvents(1, 1);
    if (newXOrd != xOrd)
        setInt("xOrd", slot(OBJ_I_XORD), newXOrd, 0, 0.0f);
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++)
            setFloat(names[k], slot(slots[k]), (float)values[k][i], i, T);
    holdChangeEvents(0, 1);
    return 1;
}

// --- Reparenting.

int OBJ_Node::setInput(int index, OP_Node *node)
{
    // The position is worked out while the old parent is still connected. A failure does not stop
    // the reparenting; it is only noted for the next cook.
    if (theKeepPosition && !keepPosition(node))
        myKeepPosFailed = 1;
    return OP_Network::setInput(index, node);
}

int OBJ_Node::setInputPath(int index, const char *path)
{
    if (theKeepPosition) {
        std::string full = path ? path : "";
        // A bare name is taken as an object of the main network: geo1 becomes /obj/geo1. A null or
        // empty path leaves node null, which means no parent.
        if (full.find('/') == std::string::npos)
            full = "/obj/" + full;
        OP_Node *node = path && *path ? findNode(full.c_str()) : nullptr;
        if (!keepPosition(node))
            myKeepPosFailed = 1;
    }
    return OP_Network::setInputPath(index, path);
}

// --- Change handling.

void OBJ_Node::opChanged(int event, intptr_t data)
{
    // Channel events, and parameter events with a negative index, do not say which parameter
    // changed, so all the cached states are dropped.
    if (event == OP_PARM_CHANNELS || (event == OP_PARM_CHANGED && data < 0)) {
        for (signed char &c : myCached)
            c = -1;
    } else if (event == OP_PARM_CHANGED) {
        // Both tables must follow the order of the cached states, because one counter indexes all
        // three.
        static const int slots[OBJ_NUM_CACHED] = {
            OBJ_I_INSTANCE, OBJ_I_PARTINSTANCE, OBJ_I_TDISPLAY, OBJ_I_LOOKAT,
            OBJ_I_PATHOBJ};
        static const char *const names[OBJ_NUM_CACHED] = {
            "instance", "partinstance", "tdisplay", "lookat", "pathobj"};
        for (int i = 0; i < OBJ_NUM_CACHED; i++) {
            int index = parmIndex(slots[i], names[i]);
            if (index >= 0 && index == data)
                myCached[i] = -1;
        }
    }
    // Called after the states are reset, so that whatever the base class sets off does not read an
    // outdated one.
    OP_Network::opChanged(event, data);
    // This calls the method again with a different event, so it goes only one level deep.
    if (event == OP_PARM_CHANNELS && data == -1)
        opChanged(OP_UI_CHANGED, 0);
}

// --- Flags section.

void OBJ_Node::parseFlagsLine(const std::string &text)
{
    std::istringstream words(text);
    std::vector<std::string> w;
    std::string word;
    while (w.size() < 512 && words >> word)
        w.push_back(word);
    // The words must begin with the keyword and an equals sign; the rest are read as pairs of name
    // and value. In "objflags = origin on" the first pair starts at word 2, and unknown names are
    // passed over with their values.
    if (w.size() < 2 || w[0] != "objflags" || w[1][0] != '=')
        return;
    for (size_t i = 2; i + 1 < w.size(); i += 2) {
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
        // "on" sets the flag; any other value leaves it as it is (cleared
        // before the line was read).
        if (w[i] == "origin" && w[i + 1].size() > 1 && w[i + 1][1] == 'n')
            myOriginFlag = 1;
    }
}

int OBJ_Node::loadFlagsText(std::istream &is, const char *taken)
{
    myOriginFlag = 0;
    myKeepPosFailed = 0;
    // One line of at most 1024 characters, counted from its start (the
    // words a caller took from it included). The rest of a longer line is
    // skipped unread, so that the next read starts on the next line: the
    // line ends at its newline whatever it holds (a carriage return or a
    // null byte is a character of the line like any other).
    const size_t lineRoom = 1024;
    // When the caller has already taken "objflags", the stream continues with the rest of the
    // line, and putting the word back in front restores the form parseFlagsLine expects.
    std::string line = taken ? taken : "";
    for (;;) {
        // Kept as an int so that the end of the stream differs from every character value.
        const int c = is.get();
        if (c == std::char_traits<char>::eof() || c == '\n')
            break;
        if (line.size() >= lineRoom) {
            is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            break;
        }
        line.push_back(char(c));
    }
    // The cut matters when the taken text alone is longer than the limit.
    parseFlagsLine(line.substr(0, lineRoom));
    return 1;
}

int OBJ_Node::loadFlags(std::istream &is, int binary)
{
    if (!binary)
        return loadFlagsText(is, "");
    myOriginFlag = 0;
    myKeepPosFailed = 0;
    // The binary form is a run of two-character pairs ended by "E0". "O1" sets the origin flag, O
    // with anything else clears it, and unknown pairs are skipped.
    for (;;) {
        char pair[2];
        is.read(pair, 2);
        if (!UTcheckInStream(is, "OBJ Flag Read", 0))
            break;
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
        if (pair[0] == 'E' && pair[1] == '0')
            break;
        if (pair[0] == 'O')
            myOriginFlag = pair[1] == '1';
    }
    return 1;
}

int OBJ_Node::saveFlags(std::ostream &os, int binary) const
{
    if (!binary) {
        // The two spaces this puts after the equals sign do no harm, as the reader splits the line
        // into words.
        os << "objflags = " << " origin " << (myOriginFlag ? "on" : "off")
           << "\n";
        return os.good() ? 1 : 0;
    }
    // The end pair must come last, since loadFlags stops at it: a set flag is written as "O1E0".
    const char pairs[2][2] = {{'O', myOriginFlag ? '1' : '0'}, {'E', '0'}};
    for (const auto &p : pairs) {
        os.write(p, 2);
        if (!UTcheckOutStream(os, "OBJ Flag Save"))
            return 0;
    }
    return 1;
}

int OBJ_Node::loadIntrinsicAscii(std::istream &is, const char *keyword,
                                 const char *member)
{
    // The base class gets the first chance at the keyword; 0 at the end means that neither
    // recognised it.
    if (OP_Network::loadIntrinsicAscii(is, keyword, member))
        return 1;
    if (!keyword || strcmp(keyword, "objflags") != 0)
        return 0;
    // The project loader has read the line's first word already.
    return loadFlagsText(is, keyword);
}

int OBJ_Node::loadIntrinsicBinary(std::istream &is, short classId,
                                  short packetId, const char *member)
{
    if (classId != getFlagsClassId())
        return OP_Network::loadIntrinsicBinary(is, classId, packetId, member);
    // Packet 1 of this class holds the flags; any other is answered with 0 and nothing is read
    // from the stream.
    if (packetId != 1)
        return 0;
    return loadFlags(is, 1);
}

void OBJ_Node::findObjects(const char *pattern, UT_String &out)
{
    // Groups belong to the parent network, so without one the pattern is handed back as it came.
    if (getParent())
        getParent()->expandGroupReferences(pattern, out);
    else
        out.assign(pattern);
}
