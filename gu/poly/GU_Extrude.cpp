/*
 * Extrudes faces and curves into side surfaces and end caps. One engine object, with or without
 * clamping, serves a whole call: it collects the faces with the signs their place in the hole tree
 * gives them, extrudes them one after another, then deletes what was marked and finishes the caps.
 * For a face, its normal and the directions of its vertices are worked out first, the profile then
 * becomes a list of thickness and depth pairs, and each pair places one row of points. These steps
 * hand their results on through members, so setFace, beginFace, sampleProfile and build have to
 * run in that order. The clamping engine changes just the thickness a vertex gets, by limits it
 * works out when a row first needs them.
 */
#include "gu/poly/GU_Extrude.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/poly/GU_HoleInfo.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_ErrorManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Hole tree tolerances of the extrusion and its cap bridges.
const float theHoleDistance = 0.005f;
const float theHoleAngle = 0.1f;

// Takes x, y and z as they are, without dividing by w; the row methods write w back unchanged.
UT_Vector3
extrudePos(const GEO_Point *p)
{
    const UT_Vector4 &v = p->getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

// Works on a copy, so the caller's vector keeps its length.
UT_Vector3
extrudeUnit(const UT_Vector3 &v)
{
    UT_Vector3 u = v;
    u.normalize();
    return u;
}

// One infinite or NaN component is enough to fail; setFace uses this to turn a face down before
// its normal spreads into every new point.
bool
extrudeFinite(const UT_Vector3 &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// A temporary internal group, destroyed with the scope unless kept.
GB_PrimitiveGroup *
extrudeNewPrimGroup(GU_Detail &gdp, const char *name)
{
    return gdp.primitiveGroups().newGroup(name, 1);
}

} // namespace

// The clamping engine receives the fuse mode less one, and it is this shifted value that
// limitByEdge compares with 0 and computeLimits with 2. A mode outside the clamping range gives
// the plain engine, which leaves thickness alone.
std::unique_ptr<GU_Extrude>
GU_Extrude::create(int fuseMode)
{
    if (fuseMode >= GU_EXTRUDE_CLAMP_ALL && fuseMode <= GU_EXTRUDE_CLAMP_FACE)
        return std::make_unique<GU_ExtrudeClamp>(fuseMode - 1);
    return std::unique_ptr<GU_Extrude>(new GU_Extrude());
}

GU_Extrude::~GU_Extrude() {}

// Each call gets a fresh engine, because the engine caches a table of points and primitives that
// would not match the detail in a later call. The result is 0 in every case; a refusal shows up
// through the error manager instead.
int
GU_Detail::polyExtrude(GU_ExtrudeParms &parms)
{
    std::unique_ptr<GU_Extrude> engine = GU_Extrude::create(parms.fuseMode);
    engine->extrude(*this, parms);
    return 0;
}

// Source faces and replaced sides are only marked while the faces are being worked on and are
// deleted after the loop, since the face list and the shared edge table hold raw pointers and
// point numbers that an earlier deletion would upset.
void
GU_Extrude::extrude(GU_Detail &gdp, GU_ExtrudeParms &parms)
{
    if (!gdp.numPrimitives())
        return;
    // The hole tree gives holes the signs that keep them moving with
    // their outline; a flipped hole keeps its depth sign.
    GU_HoleInfo holes;
    // Only an interrupt ends the call here. After another failure the work goes on, and faces that
    // have no entry in the tree use signs of 1.
    if (holes.build(gdp, theHoleDistance, theHoleAngle, parms.sourceGroup, parms.interrupt) < 0 &&
        holes.interrupted())
        return;
    holes.markHoleOrientation();
    std::vector<GU_HoleFace> &tree = holes.faces();
    // Both lists are indexed like the tree. The thickness sign multiplies the sideways offset of a
    // face and the depth sign its travel.
    std::vector<float> thickSign(tree.size(), 1.0f), depthSign(tree.size(), 1.0f);
    {
        std::vector<char> isChild(tree.size(), 0);
        for (const GU_HoleFace &f : tree)
            for (int c : f.children)
                isChild[size_t(c)] = 1;
        // (face, factor) pairs: a negative factor negates the children's
        // signs; their own children are visited with the other factor.
        // The walk starts only at the outermost faces: an island inside a
        // hole is reached from its outline, and starting again there would
        // negate the signs of its holes a second time, so that they moved
        // against the island around them.
        std::vector<std::pair<int, float>> stack;
        // Take outline A with hole B, island C in B and hole D in C. A is pushed with -1, so B is
        // negated and pushed with 1; C then keeps its signs and is pushed with -1, which negates
        // D. Signs thus alternate by nesting level.
        for (size_t k = 0; k < tree.size(); k++)
            if (!isChild[k] && !tree[k].children.empty())
                stack.emplace_back(int(k), -1.0f);
        while (!stack.empty()) {
            const auto [f, factor] = stack.back();
            stack.pop_back();
            for (int c : tree[size_t(f)].children) {
                if (factor < 0) {
                    thickSign[size_t(c)] *= factor;
                    depthSign[size_t(c)] *= factor;
                }
                if (!tree[size_t(c)].children.empty())
                    stack.emplace_back(c, factor < 0 ? 1.0f : -1.0f);
            }
        }
        // This comes after the walk so that it undoes the walk's negation: an ordinary hole ends
        // with -1 for both signs, a flipped one with -1 for thickness and 1 for depth.
        for (size_t k = 0; k < tree.size(); k++)
            if (tree[k].flipped)
                depthSign[k] = -depthSign[k];
    }

    // The faces present now, in list order, with their signs.
    std::vector<GEO_Face *> faces;
    // Both run parallel to the face list: the same index gives a face and its two signs.
    std::vector<float> faceTs, faceDs;
    {
        std::vector<std::pair<const GEO_Primitive *, size_t>> inTree;
        for (size_t k = 0; k < tree.size(); k++)
            inTree.emplace_back(tree[k].poly, k);
        // Sorted by pointer so that the loop below can find a face by binary search instead of
        // scanning the tree for each primitive.
        std::sort(inTree.begin(), inTree.end());
        for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
            GEO_Primitive *prim = gdp.primitive(i);
            // Polygons, NURB and Bezier curves.
            const unsigned type = prim->getTypeId();
            if ((type != GEOPRIMPOLY && type != GEOPRIMNURBCURVE && type != GEOPRIMBEZCURVE) ||
                (parms.sourceGroup && !parms.sourceGroup->contains(prim)))
                continue;
            auto *poly = static_cast<GEO_Face *>(prim);
            float ts = 1, ds = 1;
            // Index 0 is the smallest second member a pair can have, so the search lands on the
            // first entry for this primitive if there is one. The pointer still has to be
            // compared, as otherwise the result is merely the next larger entry.
            auto it = std::lower_bound(
                inTree.begin(), inTree.end(),
                std::make_pair(static_cast<const GEO_Primitive *>(prim), size_t(0)));
            if (it != inTree.end() && it->first == prim) {
                ts = thickSign[it->second];
                ds = depthSign[it->second];
            }
            faces.push_back(poly);
            faceTs.push_back(ts);
            faceDs.push_back(ds);
        }
    }
    tree.clear();
    // No face or curve to extrude: the call ends before the transforms are
    // touched. (The hole tree holds closed faces only, so its refusal alone
    // does not tell: open curves are extruded too.)
    if (faces.empty())
        return;

    // This overwrites the scales and translations in the caller's parms, so the caller can read
    // them back, even when the size check below then refuses the call.
    if (parms.initExtrusion)
        initExtrusion(gdp, parms, faces);

    // Synth geometry and profiles multiply: the vertices the call would
    // make are counted before anything is made.
    {
        // Counted in double so that large faces times large profiles cannot overflow. A profile
        // costs one row per vertex plus two for the caps.
        double rowsPerFace = 0;
        if (parms.crossSection) {
            rowsPerFace = parms.crossSection->getVertexCount() + 2.0;
        } else if (const GU_Detail *xs = parms.crossSectionDetail) {
            for (unsigned i = 0; i < xs->numPrimitives(); i++) {
                const GEO_Primitive *prim = xs->primitive(i);
                // The same test as in extrudeFace, so that the count covers the profiles that will
                // really be built.
                if ((prim->getTypeId() & 0xF) &&
                    (!parms.crossSectionGroup || parms.crossSectionGroup->contains(prim)))
                    rowsPerFace += prim->getVertexCount() + 2.0;
            }
        }
        // With nothing to sample, the built-in straight profile is used: two rows and two caps. A
        // face of 4 vertices then counts as 16.
        if (rowsPerFace == 0)
            rowsPerFace = 4;
        double vertices = 0;
        for (const GEO_Face *f : faces)
            vertices += double(f->getVertexCount()) * rowsPerFace;
        // The refusal covers the whole call: no face is extruded, and neither groups nor geometry
        // have been made yet.
        if (vertices > double(GU_MESH_MAX_VERTICES)) {
            UTaddError("GU", 27);
            return;
        }
    }

    GB_PrimitiveGroupList &groups = gdp.primitiveGroups();
    // A caller's group is filled directly and survives the call. A temporary one is made only when
    // caps are wanted, because the finishing passes below need a group to work on.
    myFronts = parms.frontGroup;
    if (!myFronts && parms.frontType)
        myFronts = extrudeNewPrimGroup(gdp, "_extrude_Fronts_");
    myBacks = parms.backGroup;
    if (!myBacks && parms.backType)
        myBacks = extrudeNewPrimGroup(gdp, "_extrude_Backs_");

    // A negative offset means that the points carry no normals; the face normal then serves as
    // depth direction at every vertex.
    const int normalOffset = gdp.findNormalAttribute(GEO_POINT_DICT);
    myInterrupt = parms.interrupt;
    // Clamping sets this flag when the user interrupts. The face in hand is still completed with
    // the limits found so far, and the loop ends before the next one.
    myStopped = false;
    for (size_t k = 0; k < faces.size() && !myStopped; k++)
        extrudeFace(gdp, parms, faces[k], faceTs[k], faceDs[k], normalOffset);

    // Besides the source faces, this group holds the side meshes that splitSideMesh replaced by
    // pieces.
    if (myDeletions) {
        // The extruded faces go; their points stay, used or not.
        gdp.deletePrimitives(*myDeletions, 0);
        groups.destroyGroup(myDeletions);
        myDeletions = nullptr;
    }
    if (myPointDeletions) {
        gdp.deletePoints(*myPointDeletions, 0);
        gdp.pointGroups().destroyGroup(myPointDeletions);
        myPointDeletions = nullptr;
    }
    // The caps take their holes in; the bridging pass also gives every cap
    // one curve type and drops the points no primitive uses. Convex caps
    // are split.
    const struct {
        GB_PrimitiveGroup *group;
        int type;
        // True only for a group made above, which must be destroyed here; a group from the caller
        // is left in place.
        bool internal;
    } caps[] = {{myFronts, parms.frontType, myFronts != parms.frontGroup},
                {myBacks, parms.backType, myBacks != parms.backGroup}};
    for (const auto &cap : caps) {
        if (!cap.group)
            continue;
        // Type 0 leaves a caller's group untouched. Bridging has to come before the split, so that
        // convex works on caps which already include their holes.
        if (cap.type) {
            gdp.buildBridges(theHoleDistance, theHoleAngle, 0, cap.group, parms.interrupt);
            if (cap.type == 2 && parms.splitter)
                gdp.convex(100, cap.group, parms.interrupt, *parms.splitter);
            else if (cap.type == 2)
                gdp.convex(100, cap.group, parms.interrupt);
        }
        if (cap.internal)
            groups.destroyGroup(cap.group);
    }
    // These may point at destroyed groups or at groups the caller owns, so nothing is kept past
    // the call.
    myFronts = myBacks = nullptr;
}

// Builds the face once for each matching profile, or once with the straight profile. A face that
// setFace or beginFace turns down is left before the marking at the end, so it stays in the detail
// even when sources are not kept.
void
GU_Extrude::extrudeFace(GU_Detail &gdp, GU_ExtrudeParms &parms, GEO_Face *face, float ts,
                        float ds, int normalOffset)
{
    if (!setFace(gdp, face, normalOffset) || !beginFace())
        return;
    // The frame depends on the face alone, so one computation serves all its profiles.
    if (parms.pathMode)
        pathFrame();
    if (parms.crossSection) {
        sampleProfile(parms.crossSection, parms, ts, ds);
        build(gdp, parms, normalOffset);
    } else {
        int made = 0;
        if (const GU_Detail *xs = parms.crossSectionDetail) {
            // Runs from the last profile to the first; the decrement inside the test lets an
            // unsigned index stop after 0.
            for (unsigned i = xs->numPrimitives(); i-- > 0;) {
                const GEO_Primitive *prim = xs->primitive(i);
                if (!(prim->getTypeId() & 0xF) ||
                    (parms.crossSectionGroup && !parms.crossSectionGroup->contains(prim)))
                    continue;
                sampleProfile(prim, parms, ts, ds);
                build(gdp, parms, normalOffset);
                made++;
                // The face data is set afresh for the next profile, but beginFace is not repeated.
                // Clamping limits already found stay in force, which works because they depend on
                // positions and directions and not on the profile.
                if (!setFace(gdp, face, normalOffset))
                    break;
            }
        }
        // Also reached when a profile detail was given but none of its primitives passed the
        // filter.
        if (!made) {
            sampleProfile(nullptr, parms, ts, ds);
            build(gdp, parms, normalOffset);
        }
    }
    // Only a mark: the face is still read by its neighbours' shared edge tests, so it has to live
    // until the loop over the faces is done.
    if (!parms.keepSource) {
        if (!myDeletions)
            myDeletions = extrudeNewPrimGroup(gdp, "_extrude_deletions_");
        if (myDeletions)
            myDeletions->add(face);
    }
}

// Works out what depends on the face alone: its normal, the position, depth direction and mitre of
// each vertex, and the two axes for clamping. It returns 0 for a face with fewer than three
// vertices or without a usable normal; the members may then be partly filled and must not be built
// from.
int
GU_Extrude::setFace(GU_Detail &gdp, GEO_Face *face, int normalOffset)
{
    const int n = face->getVertexCount();
    if (n < 3)
        return 0;
    myFace = face;
    UT_Vector3 nml = face->computeNormal();
    // A unit normal has squared length 1, so less than 0.5 means that none was found. The first
    // two edges are then tried.
    if (nml.length2() < 0.5) {
        const UT_Vector3 p0 = extrudePos(face->getVertex(0).getPt());
        const UT_Vector3 p1 = extrudePos(face->getVertex(1).getPt());
        const UT_Vector3 p2 = extrudePos(face->getVertex(2).getPt());
        nml = cross(extrudeUnit(p1 - p0), extrudeUnit(p2 - p1));
        const double l2 = nml.length2();
        // The squared length is the squared sine of the turn between the two edges. At a right
        // angle it is already 1 and needs no normalizing. Below 0.001, a turn of roughly 1.8
        // degrees, the edges count as parallel; the negated test turns down NaN as well.
        if (std::fabs(l2 - 1.0) >= 1e-5) {
            if (!(l2 >= 0.001))
                return 0;
            nml.normalize();
        }
    }
    if (!extrudeFinite(nml))
        return 0;
    myNormal = nml;

    myDepthDir.resize(size_t(n));
    myThickDir.resize(size_t(n));
    myFacePos.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        const GEO_Point *pt = face->getVertex(unsigned(i)).getPt();
        myFacePos[size_t(i)] = extrudePos(pt);
        UT_Vector3 d = myNormal;
        // A point normal is turned to the face's side, so that all vertices travel the same way.
        // Its length is kept and scales the depth: with a normal of length 2, a depth of 3 moves
        // the vertex by 6.
        if (normalOffset >= 0) {
            const float *nv = pt->getData().floatAt(normalOffset);
            d = UT_Vector3(nv[0], nv[1], nv[2]);
            if (dot(d, myNormal) < 0)
                d = -d;
        }
        myDepthDir[size_t(i)] = d;
    }
    (void)gdp;

    // Picks the two axes along which the normal is smallest, so that the face keeps its largest
    // projection when clamping works in two dimensions. For the normal (0, 0, 1) these are axes 0
    // and 1.
    const float ax = std::fabs(myNormal.x()), ay = std::fabs(myNormal.y()),
                az = std::fabs(myNormal.z());
    if (ax <= ay) {
        myAxis0 = 0;
        myAxis1 = ay <= az ? 1 : 2;
    } else {
        myAxis0 = 1;
        myAxis1 = ax <= az ? 0 : 2;
    }

    // Each edge's side normal points out of the face; a vertex moves along
    // the mitre of its two edges, lengthened so that both edges move by
    // the thickness.
    const bool closed = face->isClosed();
    // Edge e runs from vertex e to the next one, wrapping at the end, and takes the depth
    // direction of its end vertex.
    auto side = [&](int e) {
        const int a = e, b = (e + 1) % n;
        return extrudeUnit(cross(myDepthDir[size_t(b)], myFacePos[size_t(b)] - myFacePos[size_t(a)]));
    };
    for (int i = 0; i < n; i++) {
        int inEdge, outEdge;
        // The ends of an open curve have just one edge, which is used for both sides; the mitre is
        // then that edge's own side normal, with no lengthening.
        if (i == 0)
            inEdge = closed ? n - 1 : 0;
        else
            inEdge = i - 1;
        outEdge = (!closed && i == n - 1) ? n - 2 : i;
        const UT_Vector3 cPrev = side(inEdge), c = side(outEdge);
        UT_Vector3 m = extrudeUnit(cPrev + c);
        const double cm = dot(cPrev, m);
        // At a right-angled corner the dot product is about 0.707, so the mitre grows to about
        // 1.414 and both edges still move by the full thickness. Where the edges fold back on each
        // other the product nears 0, and the division is skipped to keep the vertex from shooting
        // away.
        if (std::fabs(cm) > 1e-5)
            m *= float(1.0 / cm);
        myThickDir[size_t(i)] = m;
    }
    return 1;
}

// Turns the profile into one sample per vertex, x as thickness and y as depth, and each sample
// later becomes a row. The face's signs are already worked in, so the code that follows needs no
// knowledge of holes.
void
GU_Extrude::sampleProfile(const GEO_Primitive *profile, const GU_ExtrudeParms &parms, float ts,
                          float ds)
{
    mySampleX.clear();
    mySampleY.clear();
    // Remembered for makeSideSurface, which may take over the profile's basis; null stands for the
    // straight profile.
    myProfile = profile;
    if (!profile) {
        mySampleX = {0.0f, 0.0f};
        mySampleY = {0.0f, 1.0f};
    } else {
        const int n = profile->getVertexCount();
        for (int i = 0; i < n; i++) {
            const UT_Vector4 &p = profile->getVertex(unsigned(i)).getPt()->getPos();
            mySampleX.push_back(p.x());
            mySampleY.push_back(p.y());
        }
    }
    float x0 = 0, y0 = 0;
    // The reference vertex is moved to the origin before scaling, so it ends exactly at the
    // translation. An index outside the profile means no shift.
    if (parms.referenceVertex >= 0 && size_t(parms.referenceVertex) < mySampleX.size()) {
        x0 = mySampleX[size_t(parms.referenceVertex)];
        y0 = mySampleY[size_t(parms.referenceVertex)];
    }
    // The sign comes last and so flips the translation too. With a depth scale of 2, a translation
    // of 1 and a sign of -1, the straight profile's depths 0 and 1 become -1 and -3.
    for (size_t k = 0; k < mySampleX.size(); k++) {
        mySampleX[k] = ((mySampleX[k] - x0) * parms.thickScale + parms.thickTranslate) * ts;
        mySampleY[k] = ((mySampleY[k] - y0) * parms.depthScale + parms.depthTranslate) * ds;
    }
}

// Makes the side surface first and then the caps, because shared caps take their points from its
// rows. If the side cannot be made, an error is added and the caps are still built on points of
// their own.
void
GU_Extrude::build(GU_Detail &gdp, GU_ExtrudeParms &parms, int normalOffset)
{
    const int rows = int(mySampleX.size());
    GEO_Hull *side = nullptr;
    // A single sample gives no surface, and the row fraction below divides by the number of rows
    // less one.
    if (parms.makeSides && rows > 1) {
        side = makeSideSurface(gdp, parms);
        if (!side)
            UTaddError("GU", 27);
    }
    if (side) {
        for (int k = 0; k < rows; k++) {
            // Has to come before the move: offsetRow adds to whatever position the row's points
            // hold, and both movers work on the points gathered here.
            copyFaceToRow(gdp, side, k);
            if (parms.pathMode)
                transformRow(parms, float(k) / float(rows - 1), mySampleX[size_t(k)],
                             mySampleY[size_t(k)]);
            else
                offsetRow(mySampleX[size_t(k)], mySampleY[size_t(k)]);
            endRow();
        }
        // Limited to polygon meshes, as the pieces are built as such. The rows must be in their
        // final places first, since the pieces take over their points.
        if (parms.removeSharedSides && side->getTypeId() == GEOPRIMMESH) {
            findSharedSides(parms, normalOffset);
            if (!mySharedSides.empty())
                splitSideMesh(gdp, side, parms);
        }
    }
    if (parms.backType && rows > 0) {
        // The side may already be marked for deletion at this point, but it remains in the detail
        // until all faces are done, so its last row can still be read.
        GEO_Face *cap = makeCap(gdp, parms.shareFaces ? side : nullptr, rows - 1, parms);
        if (cap && myBacks)
            myBacks->add(cap);
    }
    if (parms.frontType && rows > 0) {
        // Any negative row stands for the first sample.
        GEO_Face *cap = makeCap(gdp, parms.shareFaces ? side : nullptr, -1, parms);
        if (cap) {
            if (myFronts)
                myFronts->add(cap);
            // The cap was filled in the vertex order of the face, so it is turned round to look
            // away from the back cap. This has to wait until its vertices are set.
            cap->reverse();
        }
    }
}

// Makes an unplaced surface with one row per sample and one column per face vertex, closed along
// the face if the face is. A side type outside 0 to 5 gives null, which build reports as an error.
GEO_Hull *
GU_Extrude::makeSideSurface(GU_Detail &gdp, const GU_ExtrudeParms &parms)
{
    const int rows = int(mySampleX.size()), cols = myFace->getVertexCount();
    if (parms.sideType < 0 || parms.sideType > 5)
        return nullptr;
    const int wrap = myFace->isClosed() ? 1 : 0;
    const unsigned type = myFace->getTypeId();
    GEO_Hull *mesh = nullptr;
    if (type == GEOPRIMPOLY) {
        mesh = GU_PrimMesh::build(&gdp, rows, cols, parms.sideType, wrap, 0, 1);
    } else {
        // A curve gives a spline surface with its basis along the face and
        // the profile's across when the profile is a curve of the same
        // type (else linear).
        const auto *curve = static_cast<const GEO_Curve *>(myFace);
        const GB_Basis *across = nullptr;
        // The profile's basis is used only when both curves have the same type. A NURB face with a
        // polygon profile thus gets order 2, straight lines, across.
        if (myProfile && myProfile->getTypeId() == type)
            across = static_cast<const GEO_Curve *>(myProfile)->getBasis();
        const int uOrder = curve->getBasis() ? curve->getBasis()->getOrder() : 2;
        const int vOrder = across ? across->getOrder() : 2;
        GEO_SplineSurface *surface = nullptr;
        if (type == GEOPRIMNURBCURVE) {
            const int interp =
                static_cast<const GEO_PrimNURBCurve *>(myFace)->getEndInterpolation();
            surface = GU_PrimNURBMesh::build(&gdp, rows, cols, uOrder, vOrder, wrap, 0, interp,
                                             1, parms.sideType, 1);
        } else {
            surface = GU_PrimBezierMesh::build(&gdp, rows, cols, uOrder, vOrder, wrap, 0,
                                               parms.sideType, 1);
        }
        if (surface) {
            // The same knots as the face (and the profile) when they fit.
            if (curve->getBasis() && surface->getUBasis())
                surface->getUBasis()->copy(*curve->getBasis(), 1);
            if (across && surface->getVBasis())
                surface->getVBasis()->copy(*across, 1);
        }
        mesh = surface;
    }
    if (!mesh)
        return nullptr;
    // The surface carries the primitive attributes of the face it came from.
    mesh->copyAttributes(*myFace);
    if (parms.sideGroup)
        parms.sideGroup->add(mesh);
    return mesh;
}

// Puts the face's positions and its point and vertex attributes into one row, and leaves the row's
// points in myRow for the move that follows.
void
GU_Extrude::copyFaceToRow(GU_Detail &gdp, GEO_Hull *mesh, int row)
{
    const int n = myFace->getVertexCount();
    const int pointSize = gdp.pointAttribs().getDataSize();
    const int vertexSize = gdp.vertexAttribs().getDataSize();
    myRow.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        const GEO_Vertex &src = myFace->getVertex(unsigned(i));
        GEO_Vertex &dst = mesh->getVertex(unsigned(row), unsigned(i));
        GEO_Point *pt = dst.getPt();
        pt->setPos(src.getPt()->getPos());
        if (pointSize > 0)
            pt->getData().copy(src.getPt()->getData(), pointSize);
        if (vertexSize > 0)
            dst.getData().copy(src.getData(), vertexSize);
        myRow[size_t(i)] = pt;
    }
}

// Makes a copy of the face as a cap at the first or the last sample; only the sign of row matters.
// With a side given, the cap uses that side's points, which are already in place. Without one, it
// gets points of its own and moves them itself.
GEO_Face *
GU_Extrude::makeCap(GU_Detail &gdp, GEO_Hull *side, int row, const GU_ExtrudeParms &parms)
{
    const int n = myFace->getVertexCount();
    const bool front = row < 0;
    const int closed = myFace->isClosed() ? 1 : 0;
    // New points are asked for only when there is no side to share them with.
    const int append = side ? 0 : 1;
    GEO_Face *cap = nullptr;
    switch (myFace->getTypeId()) {
    case GEOPRIMNURBCURVE: {
        const auto *src = static_cast<const GEO_PrimNURBCurve *>(myFace);
        const int order = src->getBasis() ? src->getBasis()->getOrder() : 2;
        cap = GU_PrimNURBCurve::build(&gdp, n, order, closed, src->getEndInterpolation(),
                                      append);
        break;
    }
    case GEOPRIMBEZCURVE: {
        const auto *src = static_cast<const GEO_Curve *>(myFace);
        cap = GU_PrimBezierCurve::build(&gdp, n, src->getBasis() ? src->getBasis()->getOrder() : 2,
                                        closed, append);
        break;
    }
    default:
        // The polygon builder takes an open flag, the reverse of the closed flag the curve
        // builders take.
        cap = GU_PrimPoly::build(&gdp, n, closed ? 0 : 1, append);
        break;
    }
    if (!cap)
        return nullptr;
    // The cap was made with the face's own type, so both casts hold; copying the basis gives the
    // cap the same knots and thus the same shape.
    if (myFace->getTypeId() != GEOPRIMPOLY) {
        const GB_Basis *from = static_cast<const GEO_Curve *>(myFace)->getBasis();
        GB_Basis *to = static_cast<GEO_Curve *>(cap)->getBasis();
        if (from && to)
            to->copy(*from, 1);
    }
    cap->copyAttributes(*myFace);
    const int pointSize = gdp.pointAttribs().getDataSize();
    const int vertexSize = gdp.vertexAttribs().getDataSize();
    const int rows = int(mySampleX.size());
    myRow.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        const GEO_Vertex &src = myFace->getVertex(unsigned(i));
        GEO_Vertex &dst = cap->getVertex(unsigned(i));
        // Sharing points joins cap and side, so moving one later moves the other. No offset may be
        // added here, as build has already applied it to these rows.
        if (side) {
            // The cap sits on the side mesh's boundary row.
            dst.setPt(side->getVertex(unsigned(front ? 0 : rows - 1), unsigned(i)).getPt());
        } else {
            GEO_Point *pt = dst.getPt();
            pt->setPos(src.getPt()->getPos());
            if (pointSize > 0)
                pt->getData().copy(src.getPt()->getData(), pointSize);
            myRow[size_t(i)] = pt;
        }
        // Vertex attributes belong to the cap's own vertices, so they are copied whether or not
        // its points are shared.
        if (vertexSize > 0)
            dst.getData().copy(src.getData(), vertexSize);
    }
    if (!side) {
        const size_t k = front ? 0 : size_t(rows - 1);
        // The back cap sits at the end of the path, hence the fraction 1.
        if (!front && parms.pathMode)
            transformRow(parms, 1.0f, mySampleX[k], mySampleY[k]);
        else
            offsetRow(mySampleX[k], mySampleY[k]);
        endRow();
    }
    return cap;
}

// Adds to the present position, so calling it twice on the same row would move the points twice.
// The thickness goes through rowThickness for each vertex, which is where clamping steps in; w is
// left as it was.
void
GU_Extrude::offsetRow(float thickness, float depth)
{
    for (size_t i = 0; i < myRow.size(); i++) {
        const float t = rowThickness(int(i), thickness);
        UT_Vector4 &p = myRow[i]->getPos();
        const UT_Vector3 d = myThickDir[i] * t + myDepthDir[i] * depth;
        p = UT_Vector4(p.x() + d.x(), p.y() + d.y(), p.z() + d.z(), p.w());
    }
}

void
GU_Extrude::pathFrame()
{
    // The face's own frame: its centre, its first edge and the direction
    // across that edge in its plane.
    const size_t n = myFacePos.size();
    // The centre is the plain average of the vertices. Reading the first two positions below
    // relies on setFace having turned down faces with fewer than three.
    UT_Vector3 c(0, 0, 0);
    for (const UT_Vector3 &p : myFacePos)
        c += p;
    myCentre = c * float(1.0 / double(n));
    UT_Vector3 u = myFacePos[1] - myFacePos[0];
    // With point positions off the face's plane the first edge may lean out of it. Removing its
    // part along the normal keeps the frame's axes square to each other.
    u -= myNormal * float(dot(u, myNormal));
    if (u.length2() > 0)
        u.normalize();
    myFrameU = u;
    myFrameV = cross(myNormal, u);
}

// Unlike offsetRow this computes the position anew from the stored face positions, so what the
// points held before does not matter.
void
GU_Extrude::transformRow(const GU_ExtrudeParms &parms, float s, float thickness, float depth)
{
    // Along the path the face scales in its frame from 1 to the two path
    // scales and travels pathScale0 (plus the profile's depth) along the
    // fixed direction or its depth directions.
    const float su = s * parms.pathScale1 + (1 - s);
    const float sv = s * parms.pathScale2 + (1 - s);
    const float travel = s * parms.pathScale0 + depth;
    for (size_t i = 0; i < myRow.size() && i < myFacePos.size(); i++) {
        // The part along the normal is kept unscaled, so a face that is not flat keeps its relief
        // while it grows or shrinks.
        const UT_Vector3 rel = myFacePos[i] - myCentre;
        const float a = float(dot(rel, myFrameU)), b = float(dot(rel, myFrameV)),
                    h = float(dot(rel, myNormal));
        UT_Vector3 p = myCentre + myFrameU * (a * su) + myFrameV * (b * sv) + myNormal * h;
        p += myThickDir[i] * rowThickness(int(i), thickness);
        p += (parms.pathMode == 1 ? parms.pathDirection : myDepthDir[i]) * travel;
        UT_Vector4 &q = myRow[i]->getPos();
        q = UT_Vector4(p.x(), p.y(), p.z(), q.w());
    }
}

// Chooses scales that suit the size of the faces: the profile's width becomes 3 percent and its
// height 15 percent of the longest side among the faces' boxes. The translations put the profile's
// smallest x and its largest y at 0.
void
GU_Extrude::initExtrusion(const GU_Detail &gdp, GU_ExtrudeParms &parms,
                          const std::vector<GEO_Face *> &faces)
{
    (void)gdp;
    float m = 0;
    UT_BoundingBox box;
    for (const GEO_Face *f : faces) {
        f->getBBox(&box);
        m = std::max({m, box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin});
    }
    // The profile's box: the one curve, else the profiles of the detail,
    // else the built-in straight profile.
    float xmin = 0, xmax = 0, ymin = 0, ymax = 1;
    bool any = false;
    // The first vertex replaces the default range instead of widening it, so a profile lying away
    // from the origin is measured by itself. The flag is shared by all profiles, so their boxes
    // merge.
    auto take = [&](const GEO_Primitive *prim) {
        for (int i = 0; i < prim->getVertexCount(); i++) {
            const UT_Vector4 &p = prim->getVertex(unsigned(i)).getPt()->getPos();
            if (!any) {
                xmin = xmax = p.x();
                ymin = ymax = p.y();
                any = true;
            }
            xmin = std::min(xmin, p.x());
            xmax = std::max(xmax, p.x());
            ymin = std::min(ymin, p.y());
            ymax = std::max(ymax, p.y());
        }
    };
    if (parms.crossSection) {
        take(parms.crossSection);
    } else if (const GU_Detail *xs = parms.crossSectionDetail) {
        for (unsigned i = 0; i < xs->numPrimitives(); i++) {
            const GEO_Primitive *prim = xs->primitive(i);
            if (!parms.crossSectionGroup || parms.crossSectionGroup->contains(prim))
                take(prim);
        }
    }
    if (!any) {
        xmin = xmax = 0;
        ymin = 0;
        ymax = 1;
    }
    const float width = xmax - xmin, height = ymax - ymin;
    // A profile with next to no width or height keeps a scale of 1 in place of a division by
    // almost nothing. For faces 10 long, the straight profile gets a thickness scale of 1 and a
    // depth scale of 1.5, and its depths run from -1.5 to 0.
    parms.thickScale = width <= 0.001f ? 1.0f : m / width * 0.03f;
    parms.depthScale = height <= 0.001f ? 1.0f : m / height * 0.15f;
    parms.thickTranslate = -parms.thickScale * xmin;
    parms.depthTranslate = -parms.depthScale * ymax;
}

// Collects the edges of the face along which a neighbour counts as its continuation. Edge i runs
// from vertex i to the next, and the indices come out in ascending order, which splitSideMesh
// relies on.
void
GU_Extrude::findSharedSides(const GU_ExtrudeParms &parms, int normalOffset)
{
    mySharedSides.clear();
    GEO_Detail &gdp = *myFace->getDetail();
    // The table from points to primitives is built once and serves all faces. It stays valid
    // because nothing is deleted while faces are being extruded; points added later have numbers
    // beyond its end and are skipped.
    if (!myPointPrimsMade) {
        myPointPrimsMade = true;
        myPointPrims.assign(gdp.numPoints(), {});
        for (unsigned p = 0; p < gdp.numPrimitives(); p++) {
            GEO_Primitive *prim = gdp.primitive(p);
            if (!(prim->getTypeId() & 0xF))
                continue;
            for (int v = 0; v < prim->getVertexCount(); v++) {
                const GEO_Point *pt = prim->getVertex(unsigned(v)).getPt();
                if (pt && size_t(pt->getNum()) < myPointPrims.size()) {
                    auto &list = myPointPrims[size_t(pt->getNum())];
                    // A primitive's vertices are visited together, so comparing with the last
                    // entry is enough to keep it from being listed twice for one point.
                    if (list.empty() || list.back() != prim)
                        list.push_back(prim);
                }
            }
        }
    }
    const int n = myFace->getVertexCount();
    const int edges = myFace->isClosed() ? n : n - 1;
    for (int i = 0; i < edges; i++) {
        GEO_Point *a = myFace->getVertex(unsigned(i)).getPt();
        GEO_Point *b = myFace->getVertex(unsigned((i + 1) % n)).getPt();
        if (size_t(a->getNum()) >= myPointPrims.size())
            continue;
        // A primitive with the edge must use its first point, so the list of that point holds
        // every candidate.
        for (GEO_Primitive *other : myPointPrims[size_t(a->getNum())]) {
            if (other != myFace && isSharedSide(*other, a, b, parms, normalOffset)) {
                mySharedSides.push_back(i);
                break;
            }
        }
    }
}

// Decides whether the wall over an edge can be left out. Along a fixed path direction any
// neighbour on the edge will do. Otherwise the neighbour must face the same way as the face, or
// the point normals at both ends must agree with it.
bool
GU_Extrude::isSharedSide(const GEO_Primitive &other, GEO_Point *a, GEO_Point *b,
                         const GU_ExtrudeParms &parms, int normalOffset) const
{
    if (!other.hasEdgeBetween(a, b) && !other.hasEdgeBetween(b, a))
        return false;
    if (parms.pathMode == 1)
        return true;
    const UT_Vector3 g = other.computeNormal();
    if (std::fabs(g.x() - myNormal.x()) <= 1e-5f && std::fabs(g.y() - myNormal.y()) <= 1e-5f &&
        std::fabs(g.z() - myNormal.z()) <= 1e-5f)
        return true;
    if (normalOffset < 0)
        return false;
    // Each point normal is first turned to the face's side. With the face normal (0, 0, 1), a
    // neighbour normal (1, 0, 0) and point normals of about (0.58, 0.58, 0.58), both products are
    // 0.58 and the edge is shared; without point normals this right-angled neighbour would not
    // count.
    for (const GEO_Point *p : {a, b}) {
        const float *nv = p->getData().floatAt(normalOffset);
        UT_Vector3 nn(nv[0], nv[1], nv[2]);
        if (dot(nn, myNormal) < 0)
            nn = -nn;
        if (dot(nn, g) < 0)
            return false;
    }
    return true;
}

// Needs at least one shared edge, which build checks, as the closed case reads the last entry.
// When all edges are shared no piece is made and the side simply goes.
void
GU_Extrude::splitSideMesh(GU_Detail &gdp, GEO_Hull *side, const GU_ExtrudeParms &parms)
{
    // The runs of edges between shared ones become meshes of their own on
    // the same points; the whole side goes.
    const int n = myFace->getVertexCount();
    const int edges = myFace->isClosed() ? n : n - 1;
    const int rows = int(side->getNumRows());
    std::vector<char> shared(size_t(edges), 0);
    for (int e : mySharedSides)
        shared[size_t(e)] = 1;
    // Start after a shared edge so that a run never wraps past the end.
    int first = 0;
    // With 6 edges and edges 1 and 4 shared, the walk starts at 5 and finds the runs 5, 0 and 2,
    // 3. Starting at 0 would have cut the first run in two.
    if (myFace->isClosed())
        first = (mySharedSides.back() + 1) % edges;
    const int vertexSize = gdp.vertexAttribs().getDataSize();
    int e = 0;
    while (e < edges) {
        const int start = (first + e) % edges;
        if (shared[size_t(start)]) {
            e++;
            continue;
        }
        int len = 0;
        // The run has at least one edge, as the start was found unshared, so the outer loop always
        // moves on.
        while (e + len < edges && !shared[size_t((first + e + len) % edges)])
            len++;
        // A run of edges needs one more column than it has edges, and it is open even when the
        // face is closed.
        GU_PrimMesh *piece = GU_PrimMesh::build(&gdp, rows, len + 1, parms.sideType, 0, 0, 0);
        if (piece) {
            piece->copyAttributes(*side);
            for (int r = 0; r < rows; r++)
                for (int c = 0; c <= len; c++) {
                    // The remainder brings the last column of a run that passes the end of a
                    // closed face back to vertex 0.
                    const GEO_Vertex &src =
                        side->getVertex(unsigned(r), unsigned((start + c) % n));
                    GEO_Vertex &dst = piece->getVertex(unsigned(r), unsigned(c));
                    dst.setPt(src.getPt());
                    if (vertexSize > 0)
                        dst.getData().copy(src.getData(), vertexSize);
                }
            if (parms.sideGroup)
                parms.sideGroup->add(piece);
        }
        e += len;
    }
    // Marked and not deleted at once, because a shared cap built after this still reads the side's
    // rows.
    if (!myDeletions)
        myDeletions = extrudeNewPrimGroup(gdp, "_extrude_deletions_");
    if (myDeletions)
        myDeletions->add(side);
}

// -- Clamping ---------------------------------------------------------------

int
GU_ExtrudeClamp::beginFace()
{
    // Clears the limits of the previous face; the largest floats stand for no limit. The tolerance
    // is a thousandth of the face's extent along the second axis, 0.01 for an extent of 10. It
    // needs the positions and axes from setFace.
    const size_t n = myFacePos.size();
    myLower.assign(n, -FLT_MAX);
    myUpper.assign(n, FLT_MAX);
    myLimitsMade = false;
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (const UT_Vector3 &p : myFacePos) {
        lo = std::min(lo, p(myAxis1));
        hi = std::max(hi, p(myAxis1));
    }
    myTolerance = n ? 0.001f * (hi - lo) : 0.0f;
    return 1;
}

void
GU_ExtrudeClamp::offsetRow(float thickness, float depth)
{
    // The limits cost a pass of every vertex against every edge, so they wait for the first row
    // that really moves sideways. Rows before it had practically no thickness and need no
    // clamping.
    if (!myLimitsMade && std::fabs(thickness) > 1e-5f)
        computeLimits();
    GU_Extrude::offsetRow(thickness, depth);
}

void
GU_ExtrudeClamp::transformRow(const GU_ExtrudeParms &parms, float s, float thickness,
                              float depth)
{
    // The limits must exist before the base method runs, since that is what calls rowThickness.
    if (!myLimitsMade && std::fabs(thickness) > 1e-5f)
        computeLimits();
    GU_Extrude::transformRow(parms, s, thickness, depth);
}

// Passes the thickness through until limits exist. A lower limit is never above 0 and an upper one
// never below it, so the two cannot cross.
float
GU_ExtrudeClamp::rowThickness(int i, float t)
{
    if (!myLimitsMade || size_t(i) >= myLower.size())
        return t;
    return std::min(std::max(t, myLower[size_t(i)]), myUpper[size_t(i)]);
}

void
GU_ExtrudeClamp::computeLimits()
{
    myLimitsMade = true;
    const int n = int(myFacePos.size());
    const bool closed = myFace->isClosed();
    const int edges = closed ? n : n - 1;
    // Every vertex against every edge: a face of many vertices is polled
    // as it goes. Stopped, the limits found so far hold for this face.
    const GU_Poll intr(myInterrupt);
    for (int i = 0; i < n && !myStopped; i++) {
        for (int j = 0; j < edges; j++) {
            const int k = (j + 1) % n;
            // Edges that end at the vertex touch it at every thickness and would wrongly hold it
            // at once.
            if (j == i || k == i)
                continue;
            limitByEdge(i, j, k);
        }
        // Polled after every sixteenth vertex, at 15, 31 and so on, to keep the check cheap.
        if ((i & 15) == 15 && intr.opInterrupt())
            myStopped = true;
    }
    // Stops a little before the contact, so that points do not land on each other: a limit of 2
    // becomes 1.99. An unlimited value stays far beyond any real thickness.
    for (int i = 0; i < n; i++) {
        myLower[size_t(i)] *= 0.995f;
        myUpper[size_t(i)] *= 0.995f;
    }
    // In this mode the whole face shares its tightest limits. Upper limits of 3 and 1 both become
    // 1, so all vertices stop together.
    if (myClampMode == 2 && n > 0) {
        const float lo = *std::max_element(myLower.begin(), myLower.end());
        const float hi = *std::min_element(myUpper.begin(), myUpper.end());
        std::fill(myLower.begin(), myLower.end(), lo);
        std::fill(myUpper.begin(), myUpper.end(), hi);
    }
}

// Only ever narrows the range. A contact at 0 counts as an upper limit, and negative ones bound
// inward or outward movement on the other side of 0.
void
GU_ExtrudeClamp::lowerOrRaise(int v, float s)
{
    if (s >= 0)
        myUpper[size_t(v)] = std::min(myUpper[size_t(v)], s);
    else
        myLower[size_t(v)] = std::max(myLower[size_t(v)], s);
}

// A zero cross product puts the vertex on the edge's line, perhaps far beyond its ends. This moves
// all three points by s and checks that the vertex lies within the edge's extent on both axes,
// give or take the tolerance. The negated test makes NaN fail.
bool
GU_ExtrudeClamp::onMovingSegment(float s, int i, int j, int k) const
{
    const int a0 = myAxis0, a1 = myAxis1;
    const UT_Vector3 p = myFacePos[size_t(i)] + myThickDir[size_t(i)] * s;
    const UT_Vector3 a = myFacePos[size_t(j)] + myThickDir[size_t(j)] * s;
    const UT_Vector3 b = myFacePos[size_t(k)] + myThickDir[size_t(k)] * s;
    for (int ax : {a0, a1}) {
        const float lo = std::min(a(ax), b(ax)) - myTolerance;
        const float hi = std::max(a(ax), b(ax)) + myTolerance;
        if (!(p(ax) >= lo && p(ax) <= hi))
            return false;
    }
    return true;
}

// Finds the thickness s at which vertex i meets the edge from j to k while all three move along
// their mitres, seen in the plane of the two axes. For a vertex at (0, 4) moving by (0, -1) and an
// edge from (-1, 0) to (1, 0) moving by (0, 1), c0 is 8, c1 is -4 and c2 is 0, so they meet at s =
// 2.
void
GU_ExtrudeClamp::limitByEdge(int i, int j, int k)
{
    const int a0 = myAxis0, a1 = myAxis1;
    auto at = [&](const UT_Vector3 &v) { return std::make_pair(double(v(a0)), double(v(a1))); };
    const auto [px, py] = at(myFacePos[size_t(i)]);
    const auto [dx, dy] = at(myThickDir[size_t(i)]);
    const auto [ax, ay] = at(myFacePos[size_t(j)]);
    const auto [dax, day] = at(myThickDir[size_t(j)]);
    const auto [bx, by] = at(myFacePos[size_t(k)]);
    const auto [dbx, dby] = at(myThickDir[size_t(k)]);
    // cross(edge(s), point(s) - a(s)) = c0 + c1 s + c2 s^2.
    const double e0x = bx - ax, e0y = by - ay, e1x = dbx - dax, e1y = dby - day;
    const double q0x = px - ax, q0y = py - ay, q1x = dx - dax, q1y = dy - day;
    const double c0 = e0x * q0y - e0y * q0x;
    const double c1 = e0x * q1y - e0y * q1x + e1x * q0y - e1y * q0x;
    const double c2 = e1x * q1y - e1y * q1x;
    auto hit = [&](double s) {
        if (!std::isfinite(s))
            return;
        const float fs = float(s);
        if (!onMovingSegment(fs, i, j, k))
            return;
        lowerOrRaise(i, fs);
        // In mode 0 the edge's ends are held at the same thickness as the vertex, so that the edge
        // does not run on over the stopped vertex.
        if (myClampMode == 0) {
            lowerOrRaise(j, fs);
            lowerOrRaise(k, fs);
        }
    };
    // Without a quadratic term the root formula would divide by almost 0, so the linear equation
    // is solved instead.
    if (std::fabs(c2) <= 1e-5) {
        if (std::fabs(c1) <= 1e-5) {
            // Moving parallel to the edge (the cross product stays c0): only
            // a vertex on the edge's line can reach it, at its first end.
            // Off the line it never meets the edge, and the time it would
            // take to pass the first end along an axis is no crossing: a
            // limit from it would stop an inset or outset for nothing (a
            // pocket's corner level with a far edge's first end would not
            // move at all).
            if (std::fabs(c0) > 1e-5)
                return;
            const double ddx = dx - dax, ddy = dy - day;
            // Divides by the larger component of the relative movement for accuracy. If there is
            // no relative movement, the quotient is infinite or NaN and the test below drops it.
            const double s = std::fabs(ddx) >= std::fabs(ddy) ? (ax - px) / ddx : (ay - py) / ddy;
            if (std::isfinite(s)) {
                lowerOrRaise(i, float(s));
                if (myClampMode == 0) {
                    lowerOrRaise(j, float(s));
                    lowerOrRaise(k, float(s));
                }
            }
            return;
        }
        hit(-c0 / c1);
        return;
    }
    const double disc = c1 * c1 - 4 * c2 * c0;
    // No real root means that the vertex never reaches the edge's line at any thickness.
    if (disc < 0)
        return;
    const double r = std::sqrt(disc);
    // Both roots are tried: one may be negative and set the lower limit while the other sets the
    // upper, and either may fall outside the edge's ends.
    hit((-c1 - r) / (2 * c2));
    hit((-c1 + r) / (2 * c2));
}
