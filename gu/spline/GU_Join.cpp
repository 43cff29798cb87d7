/*
 * Chains the faces or the hulls of a group into one new primitive. join() settles which group is
 * used, lets its first member choose between joinFaces() and joinHulls(), and cleans up the
 * inputs, the working groups and the leftover points afterwards. Both builders have compatible
 * copies made into a working group, copy the first of those again as the start of the result, and
 * attach the others to it in list order. They can flip pieces so that the closest ends meet, and
 * can close the result on itself. How far they got travels back in parms.completed, which decides
 * whether the inputs may be deleted.
 */
#include "gu/spline/GU_Join.h"

#include <cmath>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

const int JOIN_ERR_BAD_TYPE = 49;

// Takes the pointers out in list order before anything is attached, so the joins can test the
// count and index the members without walking the detail's list while it changes.
std::vector<GEO_Primitive *> joinMembers(const GEO_Detail &gdp, const GB_PrimitiveGroup *g)
{
    std::vector<GEO_Primitive *> out;
    const GEO_PrimList &list = gdp.primitives();
    for (GB_Element *e = list.head(g); e; e = list.next(e, g))
        out.push_back(static_cast<GEO_Primitive *>(e));
    return out;
}

double joinDist(const UT_Vector4 &a, const UT_Vector4 &b)
{
    // Only x, y and z count; the weight w is left out, so two ends at one place with different
    // weights are at distance 0.
    double dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The index of the smallest value, the first on ties.
int joinSmallest(const double *d, int n)
{
    // Needs n of at least 1, since d[0] is taken as the first candidate. The strict comparison
    // below is what keeps the earlier index on a tie.
    int best = 0;
    for (int i = 1; i < n; i++)
        if (d[i] < d[best])
            best = i;
    return best;
}

int joinFaceAttach(GEO_Face *j, GEO_Face *f, const GU_JoinParms &p, float bias,
                   GB_PointGroup *delPoints)
{
    // Only the NURB curve's attach takes the knot flag, so the type of the joined face decides the
    // call; for other faces p.knotFlag has no effect.
    if (auto *nurb = dynamic_cast<GEO_PrimNURBCurve *>(j))
        return nurb->attach(f, p.blend, bias, p.tolerance, p.knotFlag, delPoints);
    return j->attach(f, p.blend, bias, p.tolerance, delPoints);
}

int joinHullAttach(GEO_Hull *j, GEO_Hull *h, const GU_JoinParms &p, float bias,
                   GB_PointGroup *delPoints)
{
    // A non-zero answer means the attach failed; joinHulls() stops its chain on it.
    return p.uDirection ? j->attachU(h, p.blend, bias, p.tolerance, p.knotFlag, delPoints)
                        : j->attachV(h, p.blend, bias, p.tolerance, p.knotFlag, delPoints);
}

// Corner positions of a hull: [row end][column end].
struct JoinCorners {
    UT_Vector4 c[2][2];
    explicit JoinCorners(const GEO_Hull *h)
    {
        // Both counts must be at least 1: they are unsigned, and 0 - 1 would wrap to a huge index.
        // joinOrient() tests this before it builds the corners.
        unsigned r = h->getNumRows() - 1, k = h->getNumCols() - 1;
        c[0][0] = h->getVertex(0, 0).getPos();
        c[0][1] = h->getVertex(0, k).getPos();
        c[1][0] = h->getVertex(r, 0).getPos();
        c[1][1] = h->getVertex(r, k).getPos();
    }
};

// The orientation test of both directions. With alongU the eight sums
// compare columns (ends of rows 0 and R); otherwise rows.
void joinOrient(GEO_Hull *joined, GEO_Hull *next, bool alongU)
{
    // A hull without rows or columns has no corners to compare, so both stay as they are.
    if (!joined->getNumRows() || !joined->getNumCols() || !next->getNumRows() ||
        !next->getNumCols())
        return;
    JoinCorners a(joined), b(next);
    // at(x, s, e): the corner at end s across the joining direction and end
    // e along it (U: s is the row end, e the column end).
    auto at = [alongU](const JoinCorners &x, int s, int e) -> const UT_Vector4 & {
        return alongU ? x.c[s][e] : x.c[e][s];
    };
    // Entry flipCross * 4 + ea * 2 + eb is the cost of bringing end ea of joined to end eb of
    // next: the distances of the two corner pairs along that edge, added. With flipCross the
    // corners of next are paired in swapped order. Entry 6, for example, is the last end of joined
    // against the first end of next, with next reversed across.
    double d[8];
    for (int flipCross = 0; flipCross < 2; flipCross++) {
        for (int k = 0; k < 4; k++) {
            int ea = k >> 1, eb = k & 1;
            double s = 0;
            for (int side = 0; side < 2; side++)
                s += joinDist(at(a, side, ea), at(b, flipCross ? 1 - side : side, eb));
            d[flipCross * 4 + k] = s;
        }
    }
    int w = joinSmallest(d, 8);
    // Reversing along the joining direction swaps which edge is the meeting one; reversing across
    // it keeps the edge and swaps its two corners.
    auto revAlong = [alongU](GEO_Hull *h) { alongU ? h->reverseU() : h->reverseV(); };
    auto revCross = [alongU](GEO_Hull *h) { alongU ? h->reverseV() : h->reverseU(); };
    if (w >= 4)
        revCross(next);
    // The attach joins the last end of joined to the first end of next, so entry 2 (ea 1, eb 0)
    // needs no flip along. When ea is 0 joined is reversed, and when eb is 1 next is. For w = 7
    // next has already been reversed across, and 7 & 3 = 3 reverses it along as well.
    switch (w & 3) {
    case 0: revAlong(joined); break;
    case 1: revAlong(joined); revAlong(next); break;
    case 2: break;
    case 3: revAlong(next); break;
    }
}

}  // namespace

void GUjoinOrientU(GEO_Hull *joined, GEO_Hull *next) { joinOrient(joined, next, true); }
void GUjoinOrientV(GEO_Hull *joined, GEO_Hull *next) { joinOrient(joined, next, false); }

GEO_Primitive *GU_Detail::joinFaces(GU_JoinParms &parms, GB_PointGroup *delPoints)
{
    std::vector<GEO_Primitive *> members = joinMembers(*this, parms.prims);
    // Nothing to attach: the answer is the input itself, or null for an empty group. Setting
    // keepPrims stops join() from deleting the primitive it is about to return. With loop set a
    // single face goes on, to be closed on itself.
    if (members.size() < 2 && !parms.loop) {
        parms.keepPrims = 1;
        return members.empty() ? nullptr : members[0];
    }
    auto *faces = static_cast<GB_PrimitiveGroup *>(
        primitiveGroups().newWorkingGroup("_gu_join_ufaces_", 1));
    // Every return after the working group was made must go through this, or the compatible copies
    // would stay in the detail beside the inputs. The primitives go first, because the group is
    // what finds them.
    auto dropCopies = [&]() {
        deletePrimitives(*faces, 1);
        destroyPrimitiveGroup(faces);
    };
    if (makeFacesCompatible(parms.prims, faces, 1, 1, 0, nullptr, 0, parms.interrupt) != 0) {
        dropCopies();
        UTaddError("GU", JOIN_ERR_BAD_TYPE);
        return nullptr;
    }
    std::vector<GEO_Primitive *> copies = joinMembers(*this, faces);
    if (copies.empty()) {
        dropCopies();
        UTaddError("GU", JOIN_ERR_BAD_TYPE);
        return nullptr;
    }
    // The result starts as a copy of a copy: copies[0] is deleted with its group at the end, while
    // joined has to outlive it.
    auto *joined = dynamic_cast<GEO_Face *>(copies[0]->copy(0));
    if (!joined) {
        dropCopies();
        return nullptr;
    }
    UT_Interrupt *intr = parms.interrupt;
    bool interrupted = false;
    // A refused start counts as an interrupt: the loop is skipped and joined holds the first face
    // only.
    if (intr && !intr->opStart("Joining Faces"))
        interrupted = true;
    for (size_t i = 1; !interrupted && i < copies.size(); i++) {
        if (intr && intr->opInterrupt()) {
            interrupted = true;
            break;
        }
        auto *f = static_cast<GEO_Face *>(copies[i]);
        if (parms.proximity && joined->getVertexCount() && f->getVertexCount()) {
            const UT_Vector4 &j0 = joined->getVertex(0).getPos();
            const UT_Vector4 &j1 = joined->getVertex(joined->getVertexCount() - 1).getPos();
            const UT_Vector4 &f0 = f->getVertex(0).getPos();
            const UT_Vector4 &f1 = f->getVertex(f->getVertexCount() - 1).getPos();
            double d[4] = {joinDist(f0, j1), joinDist(f0, j0), joinDist(f1, j1),
                           joinDist(f1, j0)};
            // Bit 0 of the index says that the start of joined is the nearer end, bit 1 that the
            // end of f is. Index 0 is f's start at joined's end, which needs no flip and also wins
            // a tie. Index 3, f's end at joined's start, reverses both.
            int w = joinSmallest(d, 4);
            if (w & 1)
                joined->reverse();
            if (w & 2)
                f->reverse();
        }
        joinFaceAttach(joined, f, parms, parms.bias, delPoints);
    }
    // The closing attach gets the complementary bias, so 0.25 between members becomes 0.75 here. A
    // chain cut short is left open.
    if (parms.loop && !interrupted)
        joinFaceAttach(joined, joined, parms, 1 - parms.bias, delPoints);
    // An interrupted join still returns the partial face; this flag is what tells join() to leave
    // the inputs alone.
    parms.completed = !interrupted;
    if (intr)
        intr->opEnd();
    dropCopies();
    return joined;
}

GEO_Primitive *GU_Detail::joinHulls(GU_JoinParms &parms, GB_PointGroup *delPoints)
{
    std::vector<GEO_Primitive *> members = joinMembers(*this, parms.prims);
    if (members.size() < 2 && !parms.loop) {
        parms.keepPrims = 1;
        return members.empty() ? nullptr : members[0];
    }
    auto *hulls = static_cast<GB_PrimitiveGroup *>(
        primitiveGroups().newWorkingGroup("_gu_join_hulls_", 1));
    auto dropCopies = [&]() {
        deletePrimitives(*hulls, 1);
        destroyPrimitiveGroup(hulls);
    };
    // Kept as exactly 0 or 1 because it and its negation are handed on as integer flags, which
    // swap roles with the joining direction.
    const int u = parms.uDirection ? 1 : 0;
    if (makeSurfacesCompatible(parms.prims, hulls, u, !u, u, !u, !u, u, nullptr,
                               parms.interrupt) != 0) {
        dropCopies();
        UTaddError("GU", JOIN_ERR_BAD_TYPE);
        return nullptr;
    }
    std::vector<GEO_Primitive *> copies = joinMembers(*this, hulls);
    if (copies.empty()) {
        dropCopies();
        UTaddError("GU", JOIN_ERR_BAD_TYPE);
        return nullptr;
    }
    auto *joined = dynamic_cast<GEO_Hull *>(copies[0]->copy(0));
    if (!joined) {
        dropCopies();
        return nullptr;
    }
    UT_Interrupt *intr = parms.interrupt;
    bool interrupted = false;
    if (intr && !intr->opStart("Joining Hulls"))
        interrupted = true;
    bool failed = false;
    for (size_t i = 1; !interrupted && i < copies.size(); i++) {
        if (intr && intr->opInterrupt()) {
            interrupted = true;
            break;
        }
        auto *h = static_cast<GEO_Hull *>(copies[i]);
        // Runs before each attach, against the hull as grown so far, so joined itself may be
        // reversed again at a later member.
        if (parms.proximity)
            u ? GUjoinOrientU(joined, h) : GUjoinOrientV(joined, h);
        // A failed attach ends the chain with a warning rather than an error, since the hull built
        // up to here is still returned. The failure clears completed below.
        if (joinHullAttach(joined, h, parms, parms.bias, delPoints) != 0) {
            UTaddWarning("GU", JOIN_ERR_BAD_TYPE);
            failed = true;
            break;
        }
    }
    if (parms.loop && !interrupted)
        joinHullAttach(joined, joined, parms, 1 - parms.bias, delPoints);
    parms.completed = !interrupted && !failed;
    if (intr)
        intr->opEnd();
    dropCopies();
    return joined;
}

GEO_Primitive *GU_Detail::join(GU_JoinParms &parms)
{
    UT_Interrupt *intr = parms.interrupt;
    // Holders of data derived from the detail see a join (or its refusal
    // to start) as a change.
    if (intr && !intr->opStart("Joining Primitives")) {
        intr->opEnd();
        myCacheSerial++;
        return nullptr;
    }
    // The builders read the group from parms.prims, so a made group is put there for the call and
    // the caller's value is restored before the end.
    GB_PrimitiveGroup *const given = parms.prims;
    GB_PrimitiveGroup *made = nullptr;
    if (!given) {
        made = static_cast<GB_PrimitiveGroup *>(
            primitiveGroups().newWorkingGroup("__gu_join_prims__", 1));
        for (unsigned i = 0; i < numPrimitives(); i++) {
            // Interrupted while collecting: no join was made, so nothing
            // is deleted and there is no result.
            if (intr && intr->opInterrupt()) {
                destroyPrimitiveGroup(made);
                intr->opEnd();
                return nullptr;
            }
            // The low four bits of the type id mark faces and the next four hulls, as the dispatch
            // below reads them. An id of 0x10 is collected and goes to joinHulls(); 0x100 has
            // neither and is passed over.
            if (primitive(i)->getTypeId() & 0xffu)
                made->add(primitive(i));
        }
        parms.prims = made;
    }
    auto *delPoints =
        static_cast<GB_PointGroup *>(pointGroups().newWorkingGroup("__gu_join_delgroup__", 1));
    GEO_Primitive *first = static_cast<GEO_Primitive *>(primitives().head(parms.prims));
    GEO_Primitive *result = nullptr;
    // Cleared first, so that the paths which return without attaching count as not completed.
    parms.completed = 0;
    if (!first) {
        result = nullptr;
    } else if (first->getTypeId() & 0xfu) {
        // The first member alone picks the builder for the whole group; a mixed group is not split
        // into faces and hulls.
        result = joinFaces(parms, delPoints);
    } else if (first->getTypeId() & 0xf0u) {
        result = joinHulls(parms, delPoints);
    } else {
        UTaddError("GU", JOIN_ERR_BAD_TYPE);
    }
    // The inputs go only when a joined primitive took their place: after an
    // interrupt or a failed attach the join holds only some of them, and
    // deleting them all would lose the ones it never reached.
    if (result && parms.completed && !parms.keepPrims)
        deletePrimitives(*parms.prims, 1);
    if (made)
        destroyPrimitiveGroup(made);
    parms.prims = given;
    // Comes after the inputs are deleted: until then they still use their points, which would not
    // count as unused.
    removeUnusedPoints(delPoints);
    destroyPointGroup(delPoints);
    if (intr)
        intr->opEnd();
    myCacheSerial++;
    return result;
}
