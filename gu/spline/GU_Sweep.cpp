// Sweeps: frames along each path, one placed copy of the cross-sections per
// path vertex, sweep groups and skins; and the fast sweep that rewrites only
// the point positions of a kept result.

#include "gu/spline/GU_Sweep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/spline/GU_Skin.h"
#include "math/UT_Matrix4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The threshold is compared with squared lengths, so it corresponds to a length of about 0.00032,
// not 1e-7.
const float SWEEP_ZERO = 1e-7f;
const unsigned SWEEP_POLL_MASK = 255;
const unsigned SWEEP_FACES = GEOPRIMPOLY | GEOPRIMNURBCURVE | GEOPRIMBEZCURVE;
const double SWEEP_DEGREES = 57.29577951308232;

bool sweepIsZero(const UT_Vector3 &v)
{
    return v.length2() < double(SWEEP_ZERO);
}

// Unit length, or unchanged when too short to normalise (or already unit).
void sweepNormalize(UT_Vector3 &v)
{
    // Very short and non-finite vectors come back as they were, so a caller that needs a unit
    // vector has to deal with a zero result itself.
    const double l2 = v.length2();
    if (l2 < double(FLT_MIN) || l2 == 1.0 || !std::isfinite(l2))
        return;
    v *= float(1.0 / std::sqrt(l2));
}

UT_Vector3 sweepPos3(const GEO_Face &f, int i)
{
    // The weight is dropped without dividing by it: path, reference and section positions are all
    // read as plain x, y, z.
    const UT_Vector4 &p = f.getVertex(unsigned(i)).getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

UT_Matrix3 sweepIdentity()
{
    UT_Matrix3 m;
    m.identity();
    return m;
}

// A working primitive group of the sweep under name, always a new internal
// one: a group of the detail under that name (a file may name its groups
// anything) is neither used, emptied nor destroyed with it. Null when it
// cannot be made.
GB_PrimitiveGroup *sweepPrimGroup(GEO_Detail &d, const char *name)
{
    return d.primitiveGroups().newWorkingGroup(name, 1);
}

// The members of group (all primitives when null), in order.
std::vector<const GEO_Primitive *> sweepMembers(const GEO_Detail &d, const GB_PrimitiveGroup *g)
{
    std::vector<const GEO_Primitive *> out;
    const GEO_PrimList &list = d.primitives();
    for (GEO_Primitive *p = list.head(g); p; p = list.next(p, g))
        out.push_back(p);
    return out;
}

// The numbers of the points the members use, ascending: the order in
// which a merge of those members creates its points.
std::vector<unsigned> sweepUsedPoints(const GEO_Detail &d,
                                      const std::vector<const GEO_Primitive *> &members)
{
    // Marking by point number first makes a shared point count once and gives ascending order
    // without a sort: members using points 5, 2 and 5 give 2, 5. Vertices without a point are
    // passed over.
    std::vector<unsigned char> used(d.numPoints(), 0);
    for (const GEO_Primitive *p : members) {
        const int n = p->getVertexCount();
        for (int v = 0; v < n; v++) {
            const GEO_Point *pt = p->getVertex(unsigned(v)).getPt();
            if (pt && unsigned(pt->getNum()) < used.size())
                used[size_t(pt->getNum())] = 1;
        }
    }
    std::vector<unsigned> out;
    for (unsigned i = 0; i < used.size(); i++)
        if (used[i])
            out.push_back(i);
    return out;
}

// One interrupt scope, closed when leaving.
class SweepScope {
public:
    SweepScope(UT_Interrupt *intr, const char *label) : myIntr(intr)
    {
        // Without an interrupt object the scope counts as open. When opStart() answers 0 the scope
        // stays closed, and the destructor then leaves out the matching opEnd().
        myOpen = !myIntr || myIntr->opStart(label) != 0;
    }
    ~SweepScope()
    {
        if (myIntr && myOpen)
            myIntr->opEnd();
    }
    bool open() const { return myOpen; }

private:
    UT_Interrupt *myIntr;
    bool myOpen = true;
};

} // namespace

const UT_Matrix3 &GUsweepHalfTurn()
{
    // Built on the first call and shared from then on; buildFrames() uses it wherever no rotation
    // between two directions can be had.
    static const UT_Matrix3 half = UT_Matrix3::rotationMat(2, float(M_PI));
    return half;
}

// Puts the caller's options back to their defaults. The interrupt pointer is left as it is, and
// flags derived from the options, such as angleFix, are worked out again at the start of sweep().
void GU_SweepParms::reset()
{
    cache = nullptr;
    pathGeo = refGeo = xsecGeo = nullptr;
    cycleType = GU_SWEEP_ALL;
    fixFlags = 0;
    skipCoincident = 1;
    aimAtReference = 0;
    useVertex = 0;
    connectionVertex = 0;
    scale = 1.0f;
    twist = roll = 0.0f;
    createGroups = 0;
    skin = GU_SWEEP_SKIN_OFF;
    groupName = nullptr;
    pathGroup = refGroup = xsecGroup = nullptr;
    twistCallback = scaleCallback = rollCallback = nullptr;
    callbackData = nullptr;
    groupNumber = 1;
    onePrimGroup = nullptr;
}

// Widens a section at a corner so that the swept sides keep their width through the turn. For unit
// directions a and b the sum h has length 2cos(t/2), t being the turn, so the factor 2/len is
// 1/cos(t/2), applied along a - b. A right-angle turn gives len 1.414 and a stretch of 1.414. A
// zero direction, a straight run and a full reversal all leave the identity.
void GUsweepCornerScale(UT_Vector3 a, UT_Vector3 b, UT_Matrix3 &result)
{
    result.identity();
    if (sweepIsZero(a) || sweepIsZero(b))
        return;
    sweepNormalize(a);
    sweepNormalize(b);
    const UT_Vector3 h = a + b;
    UT_Vector3 m = a - b;
    if (sweepIsZero(h) || sweepIsZero(m))
        return;
    const double len = std::sqrt(h.length2());
    result.stretch(m, float(2.0 / len), 1);
}

// Works out one orientation per path vertex. The base matrix turns the section's z axis onto the
// first bisector, and each later frame is the previous one followed by the rotation from the old
// bisector to the new, so the section turns only as much as the path bends. The whole orientation
// of vertex i is base, then frames[i]. The path needs at least two vertices. Answers 0 only for a
// closed path whose ends coincide.
int GU_SweepParms::buildFrames(const GEO_Face &path, const GEO_Face *ref, int n,
                               UT_Matrix3 &base, UT_Vector3 &lastTangent,
                               std::vector<float> &refAngles, std::vector<unsigned char> &keep)
{
    const bool closed = path.isClosed() != 0;
    UT_Vector3 d0(0, 0, 0);
    if (closed) {
        // The closing direction, from the last vertex to the first, is both the incoming direction
        // of vertex 0 and the outgoing one of the last vertex. On an open path d0 stays zero, so
        // the bisector at either end is simply the one segment there.
        d0 = sweepPos3(path, 0) - sweepPos3(path, n - 1);
        if (sweepIsZero(d0)) {
            UTaddError("GU", GU_SWEEP_ERR_CLOSED_SAME);
            return 0;
        }
        sweepNormalize(d0);
    }
    // The scratch matrices start as identities on every path, so that no
    // value of an earlier path is read for a vertex not computed here.
    const UT_Matrix3 id = sweepIdentity();
    keep.assign(size_t(n), 0);
    frames.assign(size_t(n), id);
    // The corner, aim and angle arrays stay empty when their option is off, so a reader must test
    // the same conditions before indexing them, as sweepPath() does.
    corners.assign(angleFix ? size_t(n) : 0, id);
    aims.assign(ref && aimAtReference ? size_t(n) : 0, id);
    refAngles.assign(ref ? size_t(n) : 0, 0.0f);
    base = id;

    UT_Vector3 prevDir = d0, prevBisector(0, 0, 0);
    bool restart = false;
    for (int i = 0; i < n; i++) {
        const UT_Vector3 pi = sweepPos3(path, i);
        UT_Vector3 c;
        if (i < n - 1) {
            const UT_Vector3 dir = sweepPos3(path, i + 1) - pi;
            if (sweepIsZero(dir)) {
                // The point coincides with the next: its frame is carried
                // on (or restarted at the first vertex).
                keep[size_t(i)] = 0;
                if (i >= 1) {
                    // prevDir and prevBisector are not touched here, so the next distinct vertex
                    // measures its turn from the last kept one and not from a zero-length step.
                    frames[size_t(i)] = frames[size_t(i - 1)];
                    // The direction is below the zero threshold here, so this corner comes out as
                    // the identity.
                    if (angleFix)
                        GUsweepCornerScale(prevDir, dir, corners[size_t(i)]);
                } else {
                    frames[0] = id;
                    // The flag stays up through a whole run of coincident leading vertices, and
                    // the first distinct vertex then sets up the base in place of vertex 0.
                    restart = true;
                }
                continue;
            }
            c = dir;
            sweepNormalize(c);
        } else {
            c = d0;
        }
        // The last vertex is never tested for coincidence, so it is always kept; the search for a
        // later kept vertex in sweepPath() relies on that.
        keep[size_t(i)] = 1;
        // The reversed direction is also what gets stored in prevDir, so the flip carries on: a
        // path going +x, then -x, then -x again is framed as +x throughout.
        if (fixFlipping && c.dot(prevDir) < -double(SWEEP_ZERO))
            c = -c;
        UT_Vector3 bis = c + prevDir;
        sweepNormalize(bis);
        // A nonzero answer from rotationBetween() means no usable rotation between the bisectors,
        // as when the path folds back on itself; a fixed half turn with a warning then stands in,
        // so the chain of frames goes on.
        if (!restart && i > 0) {
            UT_Vector3 from = prevBisector, to = bis;
            UT_Matrix3 r;
            if (UT_Matrix3::rotationBetween(from, to, r, 1)) {
                UTaddWarning("GU", GU_SWEEP_WARN_DOUBLES_BACK);
                r = GUsweepHalfTurn();
            }
            UT_Matrix3::multiply(frames[size_t(i - 1)], r, frames[size_t(i)]);
        } else {
            // This branch runs exactly once per path, at its first kept vertex. All later frames
            // are relative to the base chosen here.
            frames[size_t(i)] = id;
            restart = false;
            // Close to -z the axis of a turn from +z is poorly defined, so a bisector within about
            // 8 degrees of it (z below -0.99), or a zero one, takes the fixed half turn directly
            // and without a warning.
            if (!sweepIsZero(bis) && bis.z() >= -0.99f) {
                UT_Vector3 z(0, 0, 1), to = bis;
                if (UT_Matrix3::rotationBetween(z, to, base, 0)) {
                    UTaddWarning("GU", GU_SWEEP_WARN_DIHEDRAL);
                    base = GUsweepHalfTurn();
                }
            } else {
                base = GUsweepHalfTurn();
            }
        }
        if (ref) {
            // The vector to the reference point is taken back through base and frame into the
            // section's own space and flattened to its xy plane, where the roll angle can be read
            // off.
            const UT_Vector3 v = sweepPos3(*ref, i) - pi;
            UT_Matrix3 m, inv;
            UT_Matrix3::multiply(base, frames[size_t(i)], m);
            UT_Vector3 local = v;
            if (m.invert(inv) == 0)
                local = v * inv;
            local.z() = 0;
            sweepNormalize(local);
            // Rounding may carry the unit y just past 1.
            const double y = std::max(-1.0, std::min(1.0, double(local.y())));
            // The arc cosine of y gives the angle from +y, and the sign of x picks the side, so
            // the angle runs counterclockwise over the full circle: a local direction of (-1, 0)
            // gives 90 and (1, 0) gives 270. When nothing is left after flattening, y is 0 and the
            // angle is 90.
            double a = std::acos(y) * SWEEP_DEGREES;
            if (local.x() > 0)
                a = 360.0 - a;
            refAngles[size_t(i)] = float(a);
            if (aimAtReference) {
                // The double cross product is the part of the bisector perpendicular to v, scaled
                // by the squared length of v. Turning the bisector onto it tilts the section so
                // that the reference point lies in its plane.
                UT_Vector3 bv = cross(bis, v);
                UT_Vector3 u = cross(v, bv), from = bis;
                if (UT_Matrix3::rotationBetween(from, u, aims[size_t(i)], 1)) {
                    aims[size_t(i)] = GUsweepHalfTurn();
                    UTaddWarning("GU", GU_SWEEP_WARN_BAD_REFERENCE);
                }
            }
        }
        if (angleFix)
            GUsweepCornerScale(prevDir, c, corners[size_t(i)]);
        prevBisector = bis;
        prevDir = c;
    }
    lastTangent = prevBisector;
    return 1;
}

// The vertex number is lowered in place. sweep() passes the same variable for each section
// primitive, so it ends up fitting the smallest: 5 with faces of 8 and 4 vertices becomes 3 for
// both. A primitive that is not a face fails the sweep instead.
int GUsweepCheckConnection(const GEO_Primitive &prim, int &vertex)
{
    if (!(prim.getTypeId() & 0xF)) {
        UTaddError("GU", GU_SWEEP_ERR_NOT_FACE, std::to_string(prim.getNum()).c_str());
        return 0;
    }
    const int n = prim.getVertexCount();
    if (vertex >= n) {
        UTaddWarning("GU", GU_SWEEP_WARN_VERTEX, std::to_string(prim.getNum()).c_str());
        vertex = n - 1;
    }
    // Catches a negative request as well as the -1 that a primitive without vertices gives just
    // above.
    if (vertex < 0)
        vertex = 0;
    return 1;
}

// Fills scratch with polygons only, converted curves first and the source's own polygons after
// them, whatever their order in the source. With a polygon as primitive 0 and a NURBS curve as
// primitive 1, the curve becomes path 0. Path numbers and the pairing with reference faces follow
// this order. Other primitive types are left out.
int GUsweepConvertPaths(const GU_Detail &csrc, const GB_PrimitiveGroup *group, GU_Detail &scratch)
{
    // The merges read the source through temporary groups of its own.
    GU_Detail &src = const_cast<GU_Detail &>(csrc);
    GB_PrimitiveGroup *curves = sweepPrimGroup(src, "__GU_SWEEP_CURVES__");
    GB_PrimitiveGroup *polys = sweepPrimGroup(src, "__GU_SWEEP_POLYS__");
    int ok = 1;
    if (!curves || !polys) {
        UTaddSystemError();
        ok = 0;
    }
    if (ok) {
        src.primitiveGroups().clearGroup(*curves);
        src.primitiveGroups().clearGroup(*polys);
        const GEO_PrimList &list = src.primitives();
        for (GEO_Primitive *p = list.head(group); p; p = list.next(p, group)) {
            if (p->getTypeId() == GEOPRIMPOLY)
                polys->add(p);
            else if (p->getTypeId() & GEOPRIMCURVES)
                curves->add(p);
        }
    }
    if (ok && !curves->isEmpty()) {
        // The curves come over on their own points, each is replaced by its
        // polygon, and the curves go again.
        const unsigned first = scratch.numPrimitives();
        scratch.merge(src, curves);
        // The end is fixed before the conversion starts, so polygons appended by it are not
        // visited as if they were curves.
        const unsigned last = scratch.numPrimitives();
        GB_PrimitiveGroup *made = sweepPrimGroup(scratch, "__GU_SWEEP_CURVES__");
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        for (unsigned i = first; ok && made && i < last; i++) {
            GEO_Primitive *c = scratch.primitive(i);
            made->add(c);
            auto *curve = dynamic_cast<GU_Curve *>(GUprimitive(c));
            if (!curve || !curve->convertToPolygon(parms)) {
                UTaddError("GU", GU_SWEEP_ERR_CURVE);
                ok = 0;
            }
        }
        if (!made) {
            UTaddSystemError();
            ok = 0;
        } else {
            // The source curves go even when a conversion failed, so scratch does not keep them
            // next to their polygons.
            scratch.deletePrimitives(*made, 1);
            scratch.destroyPrimitiveGroup(made);
        }
    }
    if (ok && !polys->isEmpty())
        scratch.merge(src, polys);
    // The working groups live in the caller's geometry, so both are destroyed on success and on
    // failure, including when only one of them could be made.
    if (curves)
        src.destroyPrimitiveGroup(curves);
    if (polys)
        src.destroyPrimitiveGroup(polys);
    return ok;
}

// Puts every primitive made after last into the group called name plus number. With last numbered
// 11, the name "sweep" and number 3, primitives from 12 on go into "sweep3". A null last means
// from the start. An existing group of that name is added to, and no group is made when nothing
// new was created.
void GUsweepMakeGroup(GU_Detail &out, const GEO_Primitive *last, const char *name, int number)
{
    const unsigned from = last ? unsigned(last->getNum()) + 1 : 0;
    if (from >= out.numPrimitives() || !name)
        return;
    const std::string full = std::string(name) + std::to_string(number);
    GB_Group *g = out.primitiveGroups().find(full.c_str());
    if (!g)
        g = out.primitiveGroups().newGroup(full.c_str(), 0);
    if (!g)
        return;
    for (unsigned i = from; i < out.numPrimitives(); i++)
        g->add(out.primitive(i));
}

// Gives the points from firstPoint on the path point's texture, colour and velocity, each only
// where the path has it and the cross-section does not. Texture is the exception: when sections
// are cycled along the path it is taken from the path even if the section has its own.
void GUsweepCopyPathAttributes(const GU_DisplayAttribOffsets &xsec,
                               const GU_DisplayAttribOffsets &path, GU_Detail &out,
                               unsigned firstPoint, const GEO_Point &pathPoint, int cycling)
{
    const bool uv = path.pointUv >= 0 && (cycling || xsec.pointUv < 0);
    const bool cd = path.pointCd >= 0 && xsec.pointCd < 0;
    const bool vel = path.pointV >= 0 && xsec.pointV < 0;
    if (!uv && !cd && !vel)
        return;
    const int uvAt = uv ? out.addTextureAttribute(GEO_POINT_DICT, 0) : -1;
    const int cdAt = cd ? out.addDiffuseAttribute(GEO_POINT_DICT) : -1;
    const int vAt = vel ? out.addVelocityAttribute(GEO_POINT_DICT) : -1;
    const GB_AttributeData &from = pathPoint.getData();
    for (unsigned i = firstPoint, end = out.numPoints(); i < end; i++) {
        GB_AttributeData &to = out.point(i)->getData();
        if (uvAt >= 0) {
            const float *s = from.floatAt(path.pointUv);
            float *d = to.floatAt(uvAt);
            // With cycled sections only u must come from the path; a section that has its own
            // texture keeps its v.
            if (cycling) {
                d[0] = s[0];
                if (xsec.pointUv < 0)
                    d[1] = s[1];
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
        if (cdAt >= 0)
            std::copy(from.floatAt(path.pointCd), from.floatAt(path.pointCd) + 3, to.floatAt(cdAt));
        if (vAt >= 0)
            std::copy(from.floatAt(path.pointV), from.floatAt(path.pointV) + 3, to.floatAt(vAt));
    }
}

// Checks the inputs, runs either a fast pass over a kept result or a full pass, then removes the
// working groups. With no cross-section or no path it answers done and leaves the output
// untouched.
int GU_SweepParms::sweep(GU_Detail &out)
{
    UT_Interrupt *intr = interrupt;
    onePrimGroup = singleCopy = nullptr;
    skinSources = toDelete = nullptr;
    groupNumber = 1;
    fastMismatch = 0;
    if (!xsecGeo || !pathGeo || xsecGeo->numPrimitives() == 0)
        return GU_SWEEP_DONE;
    allAtEachPoint = cycleType == GU_SWEEP_ALL;
    oneAtATime = cycleType == GU_SWEEP_EACH;
    angleFix = (fixFlags & GU_SWEEP_FIX_ANGLE) != 0;
    fixFlipping = (fixFlags & GU_SWEEP_FIX_FLIP) != 0;
    // Done before anything is built, since it may lower connectionVertex for all sections or
    // refuse the sweep.
    if (useVertex) {
        for (const GEO_Primitive *p : sweepMembers(*xsecGeo, xsecGroup))
            if (!GUsweepCheckConnection(*p, connectionVertex))
                return GU_SWEEP_FAILED;
    }
    GU_Detail &xsec = const_cast<GU_Detail &>(*xsecGeo);
    int status = GU_SWEEP_DONE;
    int interrupted = 0;
    {
        SweepScope scope(intr, "Sweeping source");
        if (scope.open()) {
            // One run over all sections, used for both kinds of pass. The running point count
            // starts at zero in each run, so a full pass after a failed match numbers its groups
            // from 1 again.
            auto pass = [&](int fast) {
                int running = 0;
                groupNumber = 1;
                int st = GU_SWEEP_DONE;
                if (!oneAtATime) {
                    st = sweepGroup(out, xsecGroup, fast, running, intr, interrupted);
                } else {
                    st = sweepEach(out, fast, running, intr, interrupted);
                }
                // Moving too few points is as much a mismatch as moving too many: the kept result
                // has to hold exactly the points that the inputs ask for.
                if (fast && unsigned(running) != out.numPoints())
                    fastMismatch = 1;
                return st;
            };
            if (cache) {
                out.copy(*cache, 0);
                // A pass cut short by an interrupt also ends with a count that is too low; the
                // test of interrupted below keeps that from starting a full sweep the user has
                // just stopped.
                status = pass(1);
                // A kept result that no longer matches what the inputs make
                // is replaced by a full sweep instead of being half moved.
                if (!interrupted && status < GU_SWEEP_FAILED && fastMismatch) {
                    out.clear();
                    status = pass(0);
                }
            } else {
                out.clear();
                status = pass(0);
            }
        }
    }
    // These groups are made on demand by sweepPath() and shared by all paths, so they can only go
    // here, after the last one. This also runs after a failure or an interrupt, because singleCopy
    // belongs to the input geometry.
    if (singleCopy)
        xsec.destroyPrimitiveGroup(singleCopy);
    if (skinSources)
        out.destroyPrimitiveGroup(skinSources);
    // The section copies that only served as skin sources go now, leaving the skins.
    if (toDelete) {
        out.deletePrimitives(*toDelete, 1);
        out.destroyPrimitiveGroup(toDelete);
    }
    singleCopy = skinSources = toDelete = nullptr;
    // The merges carry the cross-section's groups onto the copies; its
    // internal ones (this sweep's and its caller's working groups) are not
    // the output's.
    for (GB_Group *g = xsec.primitiveGroups().head(); g; g = GB_GroupList::following(g)) {
        if (!g->isInternal())
            continue;
        if (GB_PrimitiveGroup *d = out.primitiveGroups().findOfKind(g->getName(), 1))
            out.destroyPrimitiveGroup(d);
    }
    // sweepEach() has already destroyed its group in the cross-section, so the loop above cannot
    // meet this name, and the copy in the output is looked for directly.
    if (GB_PrimitiveGroup *d = out.primitiveGroups().findOfKind("__GU_SWEEP_GROUP__", 1))
        out.destroyPrimitiveGroup(d);
    // The fast pass rewrites positions only, so existing point normals have to be computed again
    // from the moved points.
    if (cache && !fastMismatch && out.findNormalAttribute(GEO_POINT_DICT) >= 0)
        out.computeNormals(0, nullptr, intr);
    return status;
}

// Sweeps each section primitive along all paths by itself, by letting one working group hold a
// single member at a time. The running point count carries over from one member to the next, so a
// fast pass keeps its place in the kept result.
int GU_SweepParms::sweepEach(GU_Detail &out, int fast, int &runningPoint, UT_Interrupt *intr,
                             int &interrupted)
{
    GU_Detail &xsec = const_cast<GU_Detail &>(*xsecGeo);
    onePrimGroup = sweepPrimGroup(xsec, "__GU_SWEEP_GROUP__");
    if (!onePrimGroup) {
        UTaddSystemError();
        return GU_SWEEP_FAILED;
    }
    xsec.primitiveGroups().clearGroup(*onePrimGroup);
    int status = GU_SWEEP_DONE;
    for (const GEO_Primitive *p : sweepMembers(xsec, xsecGroup)) {
        GEO_Primitive *member = const_cast<GEO_Primitive *>(p);
        onePrimGroup->add(member);
        status = sweepGroup(out, onePrimGroup, fast, runningPoint, intr, interrupted);
        // Taken out before the status is looked at, so that every way out of the loop leaves the
        // group empty.
        onePrimGroup->remove(member);
        if (interrupted || status >= GU_SWEEP_FAILED)
            break;
    }
    xsec.destroyPrimitiveGroup(onePrimGroup);
    onePrimGroup = nullptr;
    return status;
}

// Converts paths and references to polygons in local details, checks that they pair up and that
// the result is not too large, then sweeps the group along each path in turn.
int GU_SweepParms::sweepGroup(GU_Detail &out, const GB_PrimitiveGroup *group, int fast,
                              int &runningPoint, UT_Interrupt *intr, int &interrupted)
{
    GU_Detail paths, refs;
    paths.mergeDictionaries(*pathGeo);
    if (!GUsweepConvertPaths(*pathGeo, pathGroup, paths))
        return GU_SWEEP_FAILED;
    if (refGeo) {
        refs.mergeDictionaries(*refGeo);
        if (!GUsweepConvertPaths(*refGeo, refGroup, refs))
            return GU_SWEEP_FAILED;
        // The point counts first, then the primitive counts.
        const unsigned np = paths.numPrimitives(), nr = refs.numPrimitives();
        if (paths.numPoints() != refs.numPoints()) {
            UTaddError("GU", GU_SWEEP_ERR_REF_POINTS);
            return GU_SWEEP_FAILED;
        }
        if (np != nr) {
            UTaddError("GU", GU_SWEEP_ERR_REF_PRIMS);
            return GU_SWEEP_FAILED;
        }
        // Each reference face is read at every vertex of its path face, so
        // equal totals split otherwise over the faces are refused as well:
        // a shorter reference face would be read past its end.
        for (unsigned k = 0; k < np; k++) {
            if (paths.primitive(k)->getVertexCount() != refs.primitive(k)->getVertexCount()) {
                UTaddError("GU", GU_SWEEP_ERR_REF_POINTS);
                return GU_SWEEP_FAILED;
            }
        }
    }
    // The copies this pass would place, before any is made.
    long long perPoint = 0;
    for (const GEO_Primitive *p : sweepMembers(*xsecGeo, group)) {
        const long long c = p->getVertexCount();
        // Vertices stand in for points here. With every section at each point they add up; with
        // cycled sections the largest one is the bound. Sections of 4 and 10 vertices on 100 path
        // points give 1400 or 1000.
        perPoint = allAtEachPoint ? perPoint + c : std::max(perPoint, c);
    }
    // The product is formed in 64 bits, so a very large request is refused and does not wrap
    // around to a small number.
    if ((long long)(paths.numPoints()) * std::max(perPoint, 1LL) > GU_SWEEP_MAX_POINTS) {
        UTaddError("GU", GU_SWEEP_ERR_TOO_LARGE);
        return GU_SWEEP_FAILED;
    }
    int status = GU_SWEEP_DONE;
    for (unsigned k = 0; k < paths.numPrimitives(); k++) {
        auto *face = dynamic_cast<GEO_Face *>(paths.primitive(k));
        // buildFrames() needs a next vertex, so shorter faces are skipped. They still use up their
        // k, which is the path number the callbacks receive.
        if (!face || face->getVertexCount() < 2)
            continue;
        const GEO_Face *ref = refGeo ? dynamic_cast<const GEO_Face *>(refs.primitive(k)) : nullptr;
        const GEO_Primitive *last =
            out.numPrimitives() ? out.primitive(out.numPrimitives() - 1) : nullptr;
        status = sweepPath(*face, int(k), ref, group, out, fast, runningPoint, intr, interrupted);
        if (interrupted || status >= GU_SWEEP_FAILED)
            return status;
        // A fast pass creates no primitives, so it has nothing to group.
        if (createGroups && !fast) {
            GUsweepMakeGroup(out, last, groupName, groupNumber);
            groupNumber++;
        }
    }
    return status;
}

// Places one copy per path vertex. A fast pass computes the new positions and writes them over
// existing points; a full pass merges the section into the output and transforms what was
// appended. Both must visit vertices and sections in the same order, or the fast pass would move
// the wrong points.
int GU_SweepParms::sweepPath(const GEO_Face &path, int pathNumber, const GEO_Face *ref,
                             const GB_PrimitiveGroup *group, GU_Detail &out, int fast,
                             int &runningPoint, UT_Interrupt *intr, int &interrupted)
{
    const int n = path.getVertexCount();
    if (!refGeo)
        ref = nullptr;
    UT_Matrix3 base;
    UT_Vector3 lastTangent;
    std::vector<float> refAngles;
    std::vector<unsigned char> keep;
    if (!buildFrames(path, ref, n, base, lastTangent, refAngles, keep))
        return GU_SWEEP_FAILED;

    GU_Detail &xsec = const_cast<GU_Detail &>(*xsecGeo);
    GU_DisplayAttribOffsets xsecOffsets, pathOffsets;
    xsecOffsets.update(xsecGeo, 1);
    pathOffsets.update(static_cast<const GU_Detail *>(path.getDetail()), 1);

    const std::vector<const GEO_Primitive *> members = sweepMembers(xsec, group);
    if (members.empty())
        return GU_SWEEP_DONE;
    size_t current = 0;
    std::vector<unsigned> fastPoints;
    GB_PrimitiveGroup *mergeGroup = nullptr;
    const bool skinning = skin != GU_SWEEP_SKIN_OFF && !fast;
    if (fast) {
        if (allAtEachPoint)
            fastPoints = sweepUsedPoints(xsec, members);
    } else {
        // Every copy is merged through one group of the cross-section
        // geometry: the whole group at each point, or the current primitive.
        singleCopy = singleCopy ? singleCopy : sweepPrimGroup(xsec, "__GU_SWEEP_GROUP2__");
        if (skinning) {
            skinSources = skinSources ? skinSources : sweepPrimGroup(out, "__sweep_skin__");
            toDelete = toDelete ? toDelete : sweepPrimGroup(out, "__sweep_del__");
        }
        if (!singleCopy || (skinning && (!skinSources || !toDelete))) {
            UTaddSystemError();
            return GU_SWEEP_FAILED;
        }
        // The group outlives a single path, so it is refilled for each one: with the whole section
        // set here, or with one primitive at a time in the loop.
        xsec.primitiveGroups().clearGroup(*singleCopy);
        if (allAtEachPoint)
            for (const GEO_Primitive *p : members)
                singleCopy->add(const_cast<GEO_Primitive *>(p));
        mergeGroup = singleCopy;
        // Cleared for each path so that a skin joins only that path's copies. The toDelete group
        // is not cleared, since it collects the copies of all paths until the sweep ends.
        if (skinning)
            out.primitiveGroups().clearGroup(*skinSources);
    }

    float rollV = roll, twistV = twist, scaleV = scale;
    int frameIndex = 0;
    const float toRadians = float(1.0 / 180.0 * M_PI);
    for (int i = 0; i < n; i++) {
        // Polls at vertex 0 and then at every 256th, so even a short path is polled once.
        if ((unsigned(i) & SWEEP_POLL_MASK) == 0 && intr && intr->opInterrupt()) {
            interrupted = 1;
            break;
        }
        if (keep[size_t(i)]) {
            frameIndex = i;
        } else {
            if (skipCoincident)
                continue;
            // The last vertex is always kept, so this search finds one.
            for (int j = i + 1; j < n; j++)
                if (keep[size_t(j)]) {
                    frameIndex = j;
                    break;
                }
        }
        // When all sections go to each point, current stays 0, and the first member's connection
        // vertex serves the whole group.
        const GEO_Primitive *prim = members[current];
        UT_Vector3 conn(0, 0, 0);
        if (useVertex && prim->getVertexCount() > 0) {
            const int cv = std::min(std::max(connectionVertex, 0), prim->getVertexCount() - 1);
            const UT_Vector4 &c = prim->getVertex(unsigned(cv)).getPos();
            conn = UT_Vector3(c.x(), c.y(), c.z());
        }
        const UT_Vector3 P = sweepPos3(path, i);
        if (twistCallback)
            twistV = twistCallback(callbackData, pathNumber, i, n);
        if (scaleCallback)
            scaleV = scaleCallback(callbackData, pathNumber, i, n);
        if (rollCallback)
            rollV = rollCallback(callbackData, pathNumber, i, n);
        // A vertex coinciding with the next carries that vertex's frame, and
        // with it its corner, reference roll and aim.
        float angle = float(i) * twistV + rollV;
        if (ref)
            angle += refAngles[size_t(frameIndex)];
        // Vectors are multiplied from the left, so the steps apply in the order written: scale,
        // roll, base, frame, corner, aim. The corner stretch and the aim were computed from path
        // directions in world space and are right only after the section has been turned there.
        UT_Matrix3 S(scaleV, 0, 0, 0, scaleV, 0, 0, 0, scaleV);
        S.rotate(4, angle * toRadians);
        S *= base;
        S *= frames[size_t(frameIndex)];
        if (angleFix)
            S *= corners[size_t(frameIndex)];
        if (ref && aimAtReference)
            S *= aims[size_t(frameIndex)];

        if (fast) {
            const unsigned total = out.numPoints();
            // The same placement as the matrix of the full pass: connection vertex to the origin,
            // then S, then out to the path vertex. The weight is kept.
            auto place = [&](unsigned target, const UT_Vector4 &x) {
                UT_Vector3 q(x.x() - conn.x(), x.y() - conn.y(), x.z() - conn.z());
                q = q * S;
                out.point(target)->getPos() = UT_Vector4(q.x() + P.x(), q.y() + P.y(),
                                                         q.z() + P.z(), x.w());
            };
            if (allAtEachPoint) {
                size_t count = fastPoints.size();
                // Only the points that still exist are moved: with 10 points, 8 already done and 4
                // wanted, the count becomes 2. The flag then makes sweep() redo everything in
                // full.
                if (size_t(runningPoint) + count > total) {
                    fastMismatch = 1;
                    count = size_t(total) - std::min(size_t(total), size_t(runningPoint));
                }
                for (size_t j = count; j-- > 0;)
                    place(unsigned(runningPoint) + unsigned(j),
                          xsec.point(fastPoints[j])->getPos());
                runningPoint += int(count);
            } else {
                // A cycled section is taken to have one point per vertex, in vertex order. If the
                // kept result was numbered otherwise in total, the final count in sweep() shows
                // it.
                const int count = prim->getVertexCount();
                for (int j = count - 1; j >= 0; j--) {
                    const unsigned target = unsigned(runningPoint) + unsigned(j);
                    if (target >= total) {
                        fastMismatch = 1;
                        continue;
                    }
                    place(target, prim->getVertex(unsigned(j)).getPos());
                }
                runningPoint += count;
            }
        } else {
            // The copy is merged straight into the output and placed there,
            // by the ranges of points and primitives the merge appended.
            const unsigned firstPoint = out.numPoints(), before = out.numPrimitives();
            // The group holds just this primitive during the merge and is emptied again after it,
            // ready for the next section in the cycle.
            if (!allAtEachPoint)
                mergeGroup->add(const_cast<GEO_Primitive *>(prim));
            out.merge(xsec, mergeGroup);
            if (!allAtEachPoint)
                mergeGroup->remove(const_cast<GEO_Primitive *>(prim));
            UT_Matrix4 M(S);
            M.pretranslate(-conn.x(), -conn.y(), -conn.z(), M);
            M.translate(P.x(), P.y(), P.z());
            // Skinned copies only move their points (the skin is made from
            // them); the others move as whole primitives.
            out.transformFrom(M, firstPoint, before, !skinning);
            GUsweepCopyPathAttributes(xsecOffsets, pathOffsets, out, firstPoint,
                                      *path.getVertex(unsigned(i)).getPt(), !allAtEachPoint);
            if (skinning)
                for (unsigned k = before; k < out.numPrimitives(); k++) {
                    GEO_Primitive *made = out.primitive(k);
                    skinSources->add(made);
                    toDelete->add(made);
                }
        }
        // Reached only for vertices that were placed, so skipped coincident vertices do not use up
        // a section. Three sections A, B, C over five placed vertices come out as A, B, C, A, B.
        if (!allAtEachPoint)
            current = (current + 1) % members.size();
    }
    // One skin per path, through the copies in the order they were placed. After an interrupt it
    // is made from those placed so far.
    if (skinning && !skinSources->isEmpty()) {
        GU_SkinNetworkParms parms;
        parms.interrupt = interrupt;
        parms.surfType = 4;
        parms.vOrder = 4;
        // The skin closes on itself only in the automatic mode and on a closed path; in other skin
        // modes it stays open even there.
        parms.vWrap = skin == GU_SWEEP_SKIN_AUTO && path.isClosed() ? 1 : 0;
        parms.preserveShape = 0;
        parms.uGroup = skinSources;
        // The sources stay for now, because sweep() deletes them through toDelete once all paths
        // are done.
        parms.keepPrimitives = 1;
        parms.outputPolygons = 0;
        parms.vGroup = nullptr;
        GEO_Primitive *result = nullptr;
        out.formSkin(result, parms);
    }
    return GU_SWEEP_DONE;
}

// The parameters are taken by value, so what the sweep changes in them, such as a lowered
// connectionVertex, does not reach the caller's copy.
int GU_Detail::sweep(GU_SweepParms parms)
{
    return parms.sweep(*this);
}
