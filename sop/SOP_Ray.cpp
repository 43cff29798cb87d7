/*
 * Moves points onto a collision surface, either by casting rays along the point normals or by
 * finding the closest location on the surface. cookGeometry copies the first input, builds one
 * search structure over the second, and asks rayProject or rayMinimum for each point. Both fill a
 * RayGather, so the code that moves the point and writes its distance, normal and group membership
 * is shared. A gather without hits leaves its point alone. After the search begins, failures clear
 * a flag instead of returning, so that one block at the end releases everything before the inputs
 * are unlocked.
 */
#include "sop/SOP_Ray.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_MinDistTree.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/GU_Poll.h"
#include "gu/GU_Primitive.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"
#include "util/UT_String.h"

namespace {

// "SOP" error of a group name that is taken already.
const int theRayErrGroupExists = 5;
// The far limit of every ray.
const float theRayFar = 1e18f;
// The closest-point tree's memory, at most.
const size_t theRayTreeBudget = size_t(1) << 30;

// Unit length unless the squared length is at most the smallest normal
// float or 1 already.
UT_Vector3 rayUnit(UT_Vector3 v)
{
    // A vector of (3, 0, 4) has s = 25 and k = 0.2 and becomes (0.6, 0, 0.8). A zero vector is
    // returned as it is, which avoids dividing by zero.
    float s = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    if (s > 1.17549435e-38f && s != 1.0f) {
        float k = 1.0f / std::sqrt(s);
        v = UT_Vector3(v.x() * k, v.y() * k, v.z() * k);
    }
    return v;
}

float rayDot(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// What one point gathered: direction, summed distance, summed normal and
// the number of hits.
struct RayGather {
    UT_Vector3 d = UT_Vector3(0, 0, 0);
    // In ray mode this is a sum over the hits, measured along d; the cook divides it by hits.
    double dist = 0;
    UT_Vector3 nml = UT_Vector3(0, 0, 0);
    // Zero means that nothing was found, and the cook then ignores the other fields.
    int hits = 0;
};

// The state of the jittered rays: the 48-bit generator's three words,
// seeded as the process-wide generator would be, but owned by the cook.
struct RayRandom {
    unsigned short x[3];
    explicit RayRandom(long seed)
    {
        // The same layout srand48 sets up: a fixed low word, then the low and high halves of the
        // seed. Seed 65537 gives 1 and 1 in the upper two words.
        x[0] = 0x330E;
        x[1] = static_cast<unsigned short>(seed & 0xffff);
        x[2] = static_cast<unsigned short>((seed >> 16) & 0xffff);
    }
    double next() { return UTerand48(x); }
};

void rayProject(GU_RayTree &tree, int mode, const UT_Vector3 &p, const UT_Vector3 &nml, int rays,
                float jitter, int wantNormal, RayRandom &rnd, RayGather &g,
                UT_Interrupt *interrupt)
{
    // All rays of a point run along this one direction; jitter moves their origins, not their
    // direction.
    g.d = rayUnit(nml);
    GU_RayInfo info;
    info.myInterrupt = interrupt;
    // The first ray is the exact one from the point itself and draws no random numbers.
    for (int k = 0; k < rays; k++) {
        UT_Vector3 from = p;
        float w = 1;
        if (k > 0) {
            // Separate initializers fix the order of the three draws. As arguments of one call
            // their order would be unspecified, and the same seed could give different results.
            float a = float(rnd.next()), b = float(rnd.next()), c = float(rnd.next());
            UT_Vector3 r = rayUnit(UT_Vector3(g.d.x() + (a - 0.5f) * jitter,
                                              g.d.y() + (b - 0.5f) * jitter,
                                              g.d.z() + (c - 0.5f) * jitter));
            w = rayDot(r, g.d);
            // Only the part of r across the direction moves the origin, and w, the cosine between
            // the two, scales the distance. With d = (0, 0, 1) and r = (0.6, 0, 0.8), w is 0.8,
            // the origin shifts by (0.6, 0, 0), and a hit at distance 5 adds 4.
            from = p + (r - g.d * w);
        }
        // The info is shared by all rays of the point, so it is set up again before each one.
        info.init(theRayFar, 0, mode, 0.1f, 1, 0);
        // A miss adds nothing and is not counted, so the averages are taken over the hits alone.
        if (tree.sendRay(from, g.d, info) > 0 && info.myHasHit) {
            g.dist += double(info.myT) * w;
            if (wantNormal)
                g.nml += info.myNml;
            g.hits++;
        }
    }
}

// A primitive the closest-point tree does not hold, with the intersector
// that answers its distances, made once per cook.
struct RayOther {
    int num = -1;
    GEO_Primitive *prim = nullptr;
    // Borrowed from the intersector, which is either owned below or kept elsewhere.
    GU_RayTree *tree = nullptr;
    // Set only when getRayIntersector reports that it created the object; otherwise it stays null
    // and nothing is freed here.
    std::unique_ptr<GU_RayIntersect> owned;
};

// The entries point into surfaces, so they must be dropped before that input is unlocked.
std::vector<RayOther> rayOthers(const GU_MinDistTree &tree, const GU_Detail &surfaces)
{
    std::vector<RayOther> out;
    for (int num : tree.otherPrimitives()) {
        GEO_Primitive *prim = surfaces.primitive(unsigned(num));
        GU_Primitive *gu = prim ? GUprimitive(prim) : nullptr;
        if (!gu)
            continue;
        RayOther o;
        o.num = num;
        o.prim = prim;
        int created = 0;
        GU_RayIntersect *ri = gu->getRayIntersector(&created);
        if (created)
            o.owned.reset(ri);
        // A tree the memory budget refused reports its error rather than
        // stand in for the primitive as empty.
        o.tree = GUbuiltRayTree(ri);
        // An entry without a tree is left out, and an intersector made for it is freed with o.
        if (o.tree)
            out.push_back(std::move(o));
    }
    return out;
}

// The closest location over every primitive of the collision detail: the
// polygons and meshes through the tree, the other primitives asked one by
// one from the last; equal distances go to the higher primitive.
void rayMinimum(const GU_MinDistTree &tree, const std::vector<RayOther> &others,
                const UT_Vector3 &p, int wantNormal, RayGather &g, UT_Interrupt *interrupt)
{
    GU_MinDistTree::Hit hit;
    bool found = tree.closest(p, hit);
    // With no hit from the tree, the search starts from an infinite distance and primitive -1.
    double best = found ? hit.dist2 : HUGE_VAL;
    int bestPrim = found ? hit.prim : -1;
    UT_Vector3 c = hit.pos, n = hit.nml;
    // The test comes before the decrement, so the unsigned index ends at 0 without wrapping: two
    // entries are visited as 1, then 0.
    for (size_t k = others.size(); k-- > 0;) {
        const RayOther &o = others[k];
        GU_RayMinInfo info;
        info.interrupt = interrupt;
        // The limit is a squared distance here; 1e18 squared is 1e36, which still fits in a float.
        info.init(theRayFar * theRayFar, 0);
        if (o.tree->minimumPoint(p, info) <= 0)
            continue;
        if (!GU_MinDistTree::better(double(info.d2), o.num, best, bestPrim))
            continue;
        // The closest-point search answers the primitive's own parameters;
        // evaluation takes them over the unit domain.
        float u = 0, v = 0;
        o.prim->realToUnitPair(info.u1, info.v1, u, v);
        UT_Vector4 pos;
        // The best values are updated only after this check, so a failed evaluation leaves the
        // previous winner intact.
        if (o.prim->evaluate(pos, u, v, 0, 0) < 0)
            continue;
        best = double(info.d2);
        bestPrim = o.num;
        c = UT_Vector3(pos.x(), pos.y(), pos.z());
        // Clears the normal of the earlier winner, which would otherwise stay when none is wanted
        // or evaluated.
        n = UT_Vector3(0, 0, 0);
        if (wantNormal)
            o.prim->evaluateNormal(n, u, v);
        found = true;
    }
    // Leaves hits at 0, so the cook skips the point.
    if (!found)
        return;
    UT_Vector3 d = c - p;
    g.dist = std::sqrt(double(rayDot(d, d)));
    // For a point already on the surface d is zero and stays zero, so the point does not move but
    // still counts as a hit.
    g.d = rayUnit(d);
    g.nml = n;
    g.hits = 1;
}

} // namespace

PRM_Template *SOPgetRayTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("method", "Method"),
        PRM_Name("dotrans", "Transform Points"),
        PRM_Name("lookfar", "Intersect Farthest Surface"),
        PRM_Name("putnml", "Point Intersection Normal"),
        PRM_Name("putdist", "Point Intersection Distance"),
        PRM_Name("lift", "Lift"),
        PRM_Name("sample", "Sample"),
        PRM_Name("jitter", "Jitter Scale"),
        PRM_Name("seed", "Seed"),
        PRM_Name("newgrp", "Create Point Group"),
        PRM_Name("hitgrp", "Ray Hit Group"),
    };
    // The cook compares the chosen index with SOP_RAY_PROJECT, so the order of the items matters.
    // The template's default of 1 selects the second item, the ray method.
    static PRM_Name methodItems[] = {PRM_Name("minimum", "Minimum Distance"),
                                     PRM_Name("project", "Project Rays"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Default hitDefault(0, "rayHitGroup");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMoneDefaults, &methodMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[1], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[2], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[3], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[4], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMscaleName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[5], PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &names[6], PRMoneDefaults, nullptr, &PRMrange10),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &names[8], PRMoneDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[9], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[10], &hitDefault),
        PRM_Template()};
    return t;
}

SOP_Ray::~SOP_Ray() {}

int SOP_Ray::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    // The copy is made first, so the early exits below leave the input's geometry as the output.
    duplicateInput(0, ctx);
    GU_Detail *surfaces = inputGeo(1, ctx);

    const int method = evalInt("method", 0, 0.0f);
    const int doTrans = evalInt("dotrans", 0, 0.0f);
    const int putNml = evalInt("putnml", 0, 0.0f);
    const int putDist = evalInt("putdist", 0, 0.0f);
    const int newGroup = evalInt("newgrp", 0, 0.0f);
    const float scale = evalFloat("scale", 0, t);
    const float lift = evalFloat("lift", 0, t);
    const bool project = method == SOP_RAY_PROJECT;
    int samples = 1;
    float jitter = 0;
    long seed = 1;
    if (project) {
        samples = evalInt("sample", 0, t);
        if (samples < 1)
            samples = 1;
        // The offsets are centred on zero, so the sign of the jitter scale carries no meaning.
        jitter = std::fabs(evalFloat("jitter", 0, t));
        seed = evalInt("seed", 0, t);
        // The limit applies only with jitter, because without it a single ray is cast whatever the
        // sample count.
        if (jitter != 0 && samples > theMaxSamples) {
            UTaddError("SOP", SOP_ERR_TEXT,
                       ("Sample " + std::to_string(samples) + " is more than the " +
                        std::to_string(theMaxSamples) + " rays a point may cast.")
                           .c_str());
        }
    }
    stealGlobalErrors();
    const bool nothingToDo = project && !doTrans && !putNml && !putDist && !newGroup && lift == 0;
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR || !surfaces || nothingToDo) {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    // The points to process: those of the pattern's group, or all.
    GB_PointGroup *points = nullptr;
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    if (pattern.buffer() && *pattern.buffer()) {
        GB_PrimitiveGroup *prims = nullptr;
        parseGroups(pattern.buffer(), gdp, &prims, &points);
        // Without a point group the cook ends with the plain copy rather than falling back to all
        // points.
        if (!points) {
            unlockInputs();
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
    }

    GB_PointGroup *hitGroup = nullptr;
    if (newGroup) {
        UT_String hitName;
        evalString(hitName, "hitgrp", 0, 0.0f);
        const char *name = hitName.buffer() ? hitName.buffer() : "";
        if (gdp->pointGroups().find(name))
            UTaddError("SOP", theRayErrGroupExists, name);
        else
            hitGroup = gdp->pointGroups().newGroup(name, 0);
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
            unlockInputs();
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
    }

    GU_Poll intr(ctx.interrupt);
    intr.opStart("Projecting Points", int(gdp->numPoints()));

    std::unique_ptr<GU_RayTree> rays;
    std::unique_ptr<GU_MinDistTree> nearest;
    int mode = GU_FIND_NEAREST;
    // From here on problems clear this flag instead of returning, so the cleanup and the matching
    // opEnd are reached.
    bool ready = true;
    if (project) {
        rays = std::make_unique<GU_RayTree>(surfaces);
        if (!rays->buildError().empty()) {
            UTaddError("SOP", SOP_ERR_TEXT, rays->buildError().c_str());
            ready = false;
        }
        mode = evalInt("lookfar", 0, 0.0f) ? GU_FIND_FARTHEST : GU_FIND_NEAREST;
    } else {
        nearest = std::make_unique<GU_MinDistTree>();
        std::string why;
        if (!nearest->build(*surfaces, theRayTreeBudget, &why, intr.get())) {
            // An interruption while building processes no point; it is
            // not a failure.
            if (!intr.opInterrupt())
                UTaddError("SOP", SOP_ERR_TEXT, why.c_str());
            ready = false;
        }
    }
    std::vector<RayOther> others;
    // The list comes from the finished tree, so it is not asked for after a failed or interrupted
    // build.
    if (ready && nearest)
        others = rayOthers(*nearest, *surfaces);
    // One generator serves the whole cook, so a jittered point's rays depend on the seed and on
    // how many points were processed before it. Changing the point group can therefore change the
    // jitter of the points that remain.
    RayRandom rnd(seed);

    int nmlOffset = -1, distOffset = -1;
    bool madeNormals = false;
    // Ray mode needs the normals as directions even when none are written; the closest-point mode
    // needs the attribute only as a place to write.
    if (ready && (project || putNml)) {
        nmlOffset = gdp->findNormalAttribute(GEO_POINT_DICT);
        if (nmlOffset < 0) {
            nmlOffset = gdp->computeNormals(0, nullptr, ctx.interrupt);
            madeNormals = nmlOffset >= 0;
        }
        if (nmlOffset < 0)
            ready = false;
    }
    if (ready && putDist) {
        distOffset = gdp->findAttribute("dist", int(sizeof(float)), GB_ATTRIB_FLOAT,
                                        GEO_POINT_DICT);
        if (distOffset < 0) {
            const float zero = 0;
            // Points that miss read 0 in a newly added attribute, whereas an attribute that came
            // with the input keeps its old values there.
            distOffset = gdp->addAttribute("dist", int(sizeof(float)), GB_ATTRIB_FLOAT, &zero,
                                           GEO_POINT_DICT);
        }
        if (distOffset < 0)
            ready = false;
    }

    const int raysPerPoint = jitter == 0 ? 1 : samples;
    for (unsigned i = 0; ready && i < gdp->numPoints(); i++) {
        // Points finished before an interruption keep their results.
        if (intr.opInterrupt())
            break;
        GEO_Point *pt = gdp->point(i);
        if (points && !points->contains(pt))
            continue;
        const UT_Vector4 &q = pt->getPos();
        const UT_Vector3 p(q.x(), q.y(), q.z());
        RayGather g;
        if (project) {
            const float *n = pt->getData().floatAt(nmlOffset);
            rayProject(*rays, mode, p, UT_Vector3(n[0], n[1], n[2]), raysPerPoint, jitter, putNml,
                       rnd, g, intr.get());
        } else {
            rayMinimum(*nearest, others, p, putNml, g, intr.get());
        }
        if (g.hits <= 0)
            continue;
        // The mean over the hits: distances 4 and 6 give 5.
        double a = g.dist / g.hits;
        if (putDist)
            *pt->getData().floatAt(distOffset) = float(a);
        // Scaling comes after the distance is stored, so "dist" holds the measured value. With a
        // mean of 5 and a scale of 0.5 the point moves 2.5 while the attribute reads 5.
        a *= scale;
        UT_Vector3 moved = p;
        if (doTrans)
            moved += g.d * float(a);
        // Lift is neither scaled nor tied to the transform toggle. A mean of 5 at scale 1 with a
        // lift of -0.5 moves the point 4.5 along d.
        if (lift != 0)
            moved += g.d * lift;
        if (doTrans || lift != 0)
            pt->setPos(UT_Vector4(moved.x(), moved.y(), moved.z(), q.w()));
        if (putNml) {
            float *n = pt->getData().floatAt(nmlOffset);
            // The mean normal is not made unit length again: two unit normals at right angles
            // average to a length of about 0.707.
            const float k = 1.0f / float(g.hits);
            n[0] = g.nml.x() * k;
            n[1] = g.nml.y() * k;
            n[2] = g.nml.z() * k;
        }
        if (hitGroup)
            hitGroup->add(pt);
    }

    if (hitGroup) {
        // The hit points also become the output detail's selection.
        auto s = std::make_unique<GU_PointSelection>(gdp, hitGroup, "__sopptgroup");
        s->updateClosures();
        gdp->setSelection(std::move(s));
    }
    // Normals computed just to steer the rays are removed again, unless the user asked for normals
    // in the output.
    if (madeNormals && !putNml)
        gdp->destroyNormalAttribute(GEO_POINT_DICT);
    // These refer to the second input's geometry, so they are released before unlockInputs.
    others.clear();
    rays.reset();
    nearest.reset();
    intr.opEnd();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
