#include "gu/spline/GU_CurveClay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimCurveNetwork.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_Primitive.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

const float CLAY_TOL = 1e-5f;
const float CLAY_MIN_EXTENT = 0.005f;
const float CLAY_SEG_MIN = 0.0001f;
const float CLAY_LOOP_TOL = 1e-4f;
const float CLAY_FAR = 1e17f;
const float CLAY_RAY_TOL = 0.001f;
const float CLAY_MIN_NORMAL = 1.1754944e-38f;
// Knot insertions per direction and surface, at most: each insertion grows
// the surface by a row, so a synth's request of millions would exhaust
// memory.
const size_t CLAY_MAX_INSERTS = 4096;

enum { CLAY_WARN_NO_LOOP = 58, CLAY_WARN_ZERO_LENGTH = 59, CLAY_WARN_NO_DIVISIONS = 61 };

float clayDist2(float au, float av, float bu, float bv)
{
    float du = au - bu, dv = av - bv;
    return du * du + dv * dv;
}

// The real domain of a surface: (umin, umax, vmin, vmax).
void clayDomain(const GEO_SplineSurface *s, float d[4])
{
    float u0, v0, u1, v1;
    s->unitToRealDomain(0, 0, u0, v0);
    s->unitToRealDomain(1, 1, u1, v1);
    d[0] = std::min(u0, u1);
    d[1] = std::max(u0, u1);
    d[2] = std::min(v0, v1);
    d[3] = std::max(v0, v1);
}

bool claySurfacePoint(const GEO_SplineSurface *s, float u, float v, UT_Vector4 &out)
{
    return s->evaluateSpline(u, v, out, 0, 0) >= 0;
}

bool clayNormal(const GEO_SplineSurface *s, float u, float v, UT_Vector3 &n)
{
    return s->evaluateSmoothNormal(u, v, n) >= 0;
}

// A face of the 3D detail at unit t.
UT_Vector4 clayFacePoint(const GEO_Primitive *f, float t)
{
    UT_Vector4 p(0, 0, 0, 1);
    f->evaluate(p, t, 0, 0, 0);
    return p;
}

// The points of a face over its spans, divisions per span, a closed face's
// first point appended again so that it ends where it starts. Empty when
// the face cannot be evaluated so.
std::vector<UT_Vector4> clayFaceDivisions(const GEO_Primitive *prim, int divisions)
{
    std::vector<UT_Vector4> pts;
    const auto *face = dynamic_cast<const GEO_Face *>(prim);
    if (!face || face->evaluateDivisions(divisions, pts) <= 0) {
        pts.clear();
        return pts;
    }
    if (face->isClosed())
        pts.push_back(pts.front());
    return pts;
}

// Bytes a sample may cost in the chains: its node (with the pointer and
// the allocator's header) and up to two segments.
constexpr double theClaySampleBytes = double(sizeof(GU_ClayNode) +
                                             sizeof(std::unique_ptr<GU_ClayNode>) + 16 +
                                             2 * sizeof(GU_ClaySegment));

// Per surface: the chains, the loops for the inside test and the box.
struct ClaySurfaceWork {
    std::vector<std::unique_ptr<GU_ClayNode>> nodes;
    std::vector<GU_ClaySegment> segments;
    std::vector<std::unique_ptr<GD_TrimLoop>> loops;
    float box[4] = {0, 0, 0, 0};
    bool haveBox = false;
    size_t samples = 0;

    // False (with the budget's error) when the memory budget refuses the
    // chains grown by the curve's samples: a synth's curve count times its
    // divisions decides their size.
    bool addCurve(const std::vector<UT_Vector3> &uv, const std::vector<UT_Vector4> &disp,
                  bool wrapped, const float domain[4], const GEO_SplineSurface *surf)
    {
        if (uv.empty())
            return true;
        const double bytes = double(samples + uv.size()) * theClaySampleBytes;
        if (!UT_MemoryBudget::allows(bytes)) {
            UTaddError("Common", UT_ERR_TEXT,
                       ("Curve clay of " + std::to_string(samples + uv.size()) +
                        " samples: " + UT_MemoryBudget::refusal(bytes))
                           .c_str());
            return false;
        }
        samples += uv.size();
        if (wrapped)
            GUclayBuildChainWrapped(uv, disp, nodes, segments, domain, surf);
        else
            GUclayBuildChain(uv, disp, nodes, segments);
        for (const UT_Vector3 &p : uv) {
            if (!haveBox) {
                box[0] = box[1] = p.x();
                box[2] = box[3] = p.y();
                haveBox = true;
            }
            box[0] = std::min(box[0], p.x());
            box[1] = std::max(box[1], p.x());
            box[2] = std::min(box[2], p.y());
            box[3] = std::max(box[3], p.y());
        }
        return true;
    }
};

GD_TrimLoop *clayWholeLoop(GD_Primitive *prim)
{
    auto *face = dynamic_cast<GD_Face *>(prim);
    if (!face)
        return nullptr;
    float u0, u1;
    face->getParameterRange(u0, u1);
    return prim->makeTrimLoop(u0, u1);
}

// The entries (profiles) of restFaces that name surf, in group order.
std::vector<GD_Primitive *> clayProfiles(const GU_Detail &gdp, const GB_PrimitiveGroup *group,
                                         const GEO_SplineSurface *surf)
{
    std::vector<GD_Primitive *> out;
    if (!group) {
        if (const GEO_Profiles *p = surf->getProfiles())
            for (unsigned i = 0; i < p->numPrimitives(); i++)
                out.push_back(p->primitive(i));
        return out;
    }
    GB_Element *e = nullptr, *sub = nullptr;
    const GEO_PrimList &list = gdp.primitives();
    for (int ok = list.headEntry(group, e, sub); ok; ok = list.nextEntry(group, e, sub))
        if (e == surf && sub)
            if (auto *prim = dynamic_cast<GD_Primitive *>(sub))
                out.push_back(prim);
    return out;
}

std::vector<GEO_Face *> clayFaces(const GU_Detail *gdp, const GB_PrimitiveGroup *group)
{
    std::vector<GEO_Face *> out;
    if (!gdp)
        return out;
    const GEO_PrimList &list = gdp->primitives();
    for (GB_Element *e = list.head(group); e; e = list.next(e, group))
        if (auto *face = dynamic_cast<GEO_Face *>(e))
            out.push_back(face);
    return out;
}

}  // namespace

int GU_Primitive::projectFace(HitQuery hit, GEO_Face *restFace, int divs, const UT_Vector3 *dir,
                              std::vector<UT_Vector3> &uvOut, GEO_Face *deformFace,
                              std::vector<UT_Vector4> *dispOut)
{
    uvOut.clear();
    if (dispOut)
        dispOut->clear();
    auto *surf = dynamic_cast<GEO_SplineSurface *>(getPrimitive());
    if (!surf || !restFace || !hit || divs <= 0)
        return 0;
    const GEO_Face *deform = dispOut ? deformFace : nullptr;
    // Faces of equal vertex counts pair span by span, divs / vertices
    // divisions a span; where their spans do not give as many points (or
    // the counts differ) they pair by uniform parameters.
    std::vector<UT_Vector4> restPts, deformPts;
    if (deform && restFace->getVertexCount() == deform->getVertexCount() &&
        restFace->getVertexCount() > 0) {
        const int k = divs / restFace->getVertexCount();
        restPts = clayFaceDivisions(restFace, k);
        deformPts = clayFaceDivisions(deform, k);
        if (restPts.size() != deformPts.size())
            restPts.clear();
    }
    const bool matched = !restPts.empty();
    const int count = matched ? int(restPts.size()) : divs + 1;
    for (int i = 0; i < count; i++) {
        float t = i == divs ? 1.0f : float(i) / float(divs);
        UT_Vector4 r = matched ? restPts[size_t(i)] : clayFacePoint(restFace, t);
        float u = 0, v = 0;
        if (!(this->*hit)(UT_Vector3(r.x(), r.y(), r.z()), u, v, dir))
            continue;
        // Both queries answer parameters of the surface's own domain, the
        // one the chains work in.
        UT_Vector4 sp;
        if (!claySurfacePoint(surf, u, v, sp))
            continue;
        uvOut.push_back(UT_Vector3(u, v, 0));
        if (!dispOut)
            continue;
        if (matched)
            dispOut->push_back(deformPts[size_t(i)] - r);
        else
            dispOut->push_back(deform ? clayFacePoint(deform, t) - r : UT_Vector4(0, 0, 0, 0));
    }
    return int(uvOut.size());
}

int GU_Primitive::projectFaceClosest(GEO_Face *restFace, int divs, std::vector<UT_Vector3> &uvOut,
                                     GEO_Face *deformFace, std::vector<UT_Vector4> *dispOut)
{
    return projectFace(&GU_Primitive::hitClosest, restFace, divs, nullptr, uvOut, deformFace,
                       dispOut);
}

int GU_Primitive::projectFaceAlong(GEO_Face *restFace, int divs, const UT_Vector3 &dir,
                                   std::vector<UT_Vector3> &uvOut, GEO_Face *deformFace,
                                   std::vector<UT_Vector4> *dispOut)
{
    return projectFace(&GU_Primitive::hitAlong, restFace, divs, &dir, uvOut, deformFace,
                       dispOut);
}

int GU_Primitive::hitClosest(const UT_Vector3 &p, float &u, float &v, const UT_Vector3 *)
{
    float dist = 0;
    return minimumDistanceToPoint(p, CLAY_FAR, &dist, &u, &v);
}

int GU_Primitive::hitAlong(const UT_Vector3 &p, float &u, float &v, const UT_Vector3 *dir)
{
    if (!dir)
        return 0;
    // The primitive's own ray test (accurate 1): the quick box test answers
    // no (u, v).
    float dist = 0;
    if (intersectRay(p, *dir, CLAY_FAR, CLAY_RAY_TOL, &dist, nullptr, nullptr, 1, &u, &v))
        return 1;
    const UT_Vector3 back = *dir * -1.0f;
    return intersectRay(p, back, CLAY_FAR, CLAY_RAY_TOL, &dist, nullptr, nullptr, 1, &u, &v)
               ? 1
               : 0;
}

float GUclayRadius(float uExtent, float vExtent, float sharp)
{
    float m = std::min(std::fabs(uExtent), std::fabs(vExtent));
    if (!(m > CLAY_MIN_EXTENT))
        m = CLAY_MIN_EXTENT;
    sharp = std::min(std::max(sharp, 0.0f), 1.0f);
    return (0.25f - 0.24f * std::sqrt(sharp)) * m;
}

void GUclayFillDisplacements(int deformType, float deformLen, const UT_Vector3 &dir,
                             const GEO_SplineSurface *surf, const std::vector<UT_Vector3> &uv,
                             std::vector<UT_Vector4> &disp)
{
    disp.assign(uv.size(), UT_Vector4(0, 0, 0, 0));
    for (size_t i = 0; i < uv.size(); i++) {
        if (deformType != 2) {
            disp[i] = UT_Vector4(dir * deformLen, 1.0f);
            continue;
        }
        UT_Vector3 n;
        if (clayNormal(surf, uv[i].x(), uv[i].y(), n))
            disp[i] = UT_Vector4(n * deformLen, 1.0f);
    }
}

void GU_ClaySegment::set(const GU_ClayNode *na, const GU_ClayNode *nb)
{
    a = na;
    b = nb;
    normal[0] = normal[1] = 0;
    if (na == nb) {
        type = POINT;
        length = 0;
        return;
    }
    float du = std::fabs(na->uv.x() - nb->uv.x()), dv = std::fabs(na->uv.y() - nb->uv.y());
    if (du <= dv) {
        type = dv >= CLAY_SEG_MIN ? V_MAJOR : DEGENERATE;
        if (nb->uv.y() < na->uv.y())
            std::swap(a, b);
        length = dv;
    } else {
        type = du >= CLAY_SEG_MIN ? U_MAJOR : DEGENERATE;
        if (nb->uv.x() < na->uv.x())
            std::swap(a, b);
        length = du;
    }
    float nx = -(b->uv.y() - a->uv.y()), ny = b->uv.x() - a->uv.x();
    float l2 = nx * nx + ny * ny;
    if (l2 > CLAY_MIN_NORMAL && l2 != 1.0f) {
        float l = std::sqrt(l2);
        nx /= l;
        ny /= l;
    }
    normal[0] = nx;
    normal[1] = ny;
}

void GU_ClaySegment::evaluate(const float p[2], UT_Vector4 &disp, float &dist2,
                              const GEO_SplineSurface *surf) const
{
    if (type == DEGENERATE) {
        disp = a->disp;
        dist2 = clayDist2(p[0], p[1], a->uv.x(), a->uv.y());
        return;
    }
    if (type == POINT) {
        disp = a->disp;
        float d = surf ? surf->parametricDistance(p[0], p[1], a->uv.x(), a->uv.y())
                       : std::sqrt(clayDist2(p[0], p[1], a->uv.x(), a->uv.y()));
        dist2 = d * d;
        return;
    }
    const int k = type == U_MAJOR ? 0 : 1;
    const float au = a->uv.x(), av = a->uv.y();
    float s = normal[0] * (p[0] - au) + normal[1] * (p[1] - av);
    float f[2] = {p[0] - s * normal[0], p[1] - s * normal[1]};
    const float ak = a->uv[k], bk = b->uv[k];
    if (f[k] <= ak) {
        disp = a->disp;
        dist2 = clayDist2(p[0], p[1], au, av);
    } else if (f[k] >= bk) {
        disp = b->disp;
        dist2 = clayDist2(p[0], p[1], b->uv.x(), b->uv.y());
    } else {
        float t = (f[k] - ak) / length;
        disp = (1 - t) * a->disp + t * b->disp;
        dist2 = s * s;
    }
}

int GU_ClayCell::offer(float d2, const UT_Vector4 &d, float radius2)
{
    if (!(d2 < radius2))
        return 0;
    float f = 1 - d2 / radius2;
    float w = f * f * float(std::sqrt(d.length2()));
    if (valid && !(w > weight))
        return 0;
    dist2 = d2;
    disp = d;
    weight = w;
    valid = 1;
    return 1;
}

void GUclayBuildChain(const std::vector<UT_Vector3> &uv, const std::vector<UT_Vector4> &disp,
                      std::vector<std::unique_ptr<GU_ClayNode>> &nodes,
                      std::vector<GU_ClaySegment> &segments)
{
    const GU_ClayNode *prev = nullptr;
    for (size_t i = 0; i < uv.size() && i < disp.size(); i++) {
        auto node = std::make_unique<GU_ClayNode>();
        node->uv = UT_Vector2(uv[i].x(), uv[i].y());
        node->disp = disp[i];
        node->disp.w() = 0;
        if (prev) {
            segments.emplace_back();
            segments.back().set(prev, node.get());
        }
        prev = node.get();
        nodes.push_back(std::move(node));
    }
}

void GUclayBuildChainWrapped(const std::vector<UT_Vector3> &uv,
                             const std::vector<UT_Vector4> &disp,
                             std::vector<std::unique_ptr<GU_ClayNode>> &nodes,
                             std::vector<GU_ClaySegment> &segments, const float domain[4],
                             const GEO_SplineSurface *surf)
{
    auto inside = [&](const GU_ClayNode *n) {
        return domain[0] <= n->uv.x() && n->uv.x() <= domain[1] && domain[2] <= n->uv.y() &&
               n->uv.y() <= domain[3];
    };
    auto pointSegment = [&](const GU_ClayNode *n) {
        segments.emplace_back();
        segments.back().set(n, n);
    };
    const GU_ClayNode *prev = nullptr;
    for (size_t i = 0; i < uv.size() && i < disp.size(); i++) {
        auto node = std::make_unique<GU_ClayNode>();
        node->uv = UT_Vector2(uv[i].x(), uv[i].y());
        node->disp = disp[i];
        node->disp.w() = 0;
        const GU_ClayNode *cur = node.get();
        nodes.push_back(std::move(node));
        if (!prev) {
            if (!inside(cur))
                pointSegment(cur);
            prev = cur;
            continue;
        }
        float d = surf->parametricDistance(prev->uv.x(), prev->uv.y(), cur->uv.x(),
                                           cur->uv.y());
        float e2 = clayDist2(prev->uv.x(), prev->uv.y(), cur->uv.x(), cur->uv.y());
        bool crosses = std::fabs(e2 - d * d) >= CLAY_TOL;
        if (inside(prev) && crosses)
            pointSegment(prev);
        if ((inside(prev) || inside(cur)) && !crosses) {
            segments.emplace_back();
            segments.back().set(prev, cur);
        }
        if (!inside(cur) || crosses)
            pointSegment(cur);
        prev = cur;
    }
}

int GU_Detail::curveClay(const GU_CurveClayParms &parms)
{
    if (parms.projType == 2 && parms.deformType != 0 && parms.deformLen >= -CLAY_TOL &&
        parms.deformLen <= CLAY_TOL) {
        UTaddWarning("GU", CLAY_WARN_ZERO_LENGTH);
        return 2;
    }
    if (parms.projType < 0 || parms.projType > 2)
        return 0;
    const int divs = std::min(std::max(parms.divs, 0), GU_CLAY_MAX_DIVS);
    int status = 0;
    bool warned61 = false;
    auto *work = static_cast<GB_PrimitiveGroup *>(
        primitiveGroups().newWorkingGroup("__gu_curveclay__", 1));
    std::vector<GEO_Face *> restFaces, deformFaces;
    if (parms.projType != 2) {
        restFaces = clayFaces(parms.restGdp, parms.restFaces);
        deformFaces = clayFaces(parms.deformGdp, parms.deformFaces);
    } else if (parms.deformType == 0) {
        deformFaces = clayFaces(parms.deformGdp, parms.deformFaces);
    }
    size_t deformNext = 0;
    UT_Interrupt *intr = parms.interrupt;
    GU_Poll poll(intr);

    for (unsigned pi = 0; pi < numPrimitives(); pi++) {
        if (intr && intr->opInterrupt())
            break;
        auto *surf = dynamic_cast<GEO_SplineSurface *>(primitive(pi));
        if (!surf || !(surf->getTypeId() & GEOPRIMSPLINESURFS))
            continue;
        if (parms.surfaces && !parms.surfaces->contains(surf))
            continue;
        std::vector<GD_Primitive *> profiles;
        if (parms.projType == 2) {
            if (!surf->hasProfiles())
                continue;
            profiles = clayProfiles(*this, parms.restFaces, surf);
            if (parms.restFaces && profiles.empty())
                continue;
        }
        float dom[4];
        clayDomain(surf, dom);
        const float r = GUclayRadius(dom[1] - dom[0], dom[3] - dom[2], parms.sharp);
        const float r2 = r * r;
        const bool wrapU = surf->isWrappedU(), wrapV = surf->isWrappedV();
        float wide[4] = {dom[0], dom[1], dom[2], dom[3]};
        if (wrapU) {
            wide[0] -= r;
            wide[1] += r;
        }
        if (wrapV) {
            wide[2] -= r;
            wide[3] += r;
        }
        const bool wrapped = wrapU || wrapV;

        ClaySurfaceWork w;
        std::vector<UT_Vector3> uv;
        std::vector<UT_Vector4> disp;
        // Every curve is an evaluation per division (a projection for a 3D
        // face): the loops over them poll, and a refusal ends them.
        bool refused = false, stopped = false;
        auto halt = [&]() {
            stopped = stopped || refused || poll.opInterrupt();
            return stopped;
        };
        auto add = [&]() {
            refused = !w.addCurve(uv, disp, wrapped, wide, surf);
            return !refused;
        };
        if (parms.projType == 2 && parms.deformType == 0) {
            for (GD_Primitive *prof : profiles) {
                if (deformNext >= deformFaces.size() || halt())
                    break;
                const GEO_Primitive *deform = deformFaces[deformNext++];
                auto *face = dynamic_cast<GD_Face *>(prof);
                if (!face)
                    continue;
                // Equal vertex counts pair span by span: the profile per
                // span, the deform face with as many divisions a span as
                // the profile's samples give per vertex.
                std::vector<UT_Vector4> pts;
                const int vertices = face->getVertexCount();
                if (vertices > 0 && vertices == deform->getVertexCount()) {
                    int n = face->sample(divs, uv, 1);
                    if (n < 0)
                        continue;
                    const int k = int(std::floor(float(n) / float(vertices) - 0.5f));
                    if (k >= 0)
                        pts = clayFaceDivisions(deform, k);
                    if (pts.size() != uv.size())
                        pts.clear();
                }
                if (!pts.empty()) {
                    disp.assign(uv.size(), UT_Vector4(0, 0, 0, 0));
                    for (size_t i = 0; i < uv.size(); i++) {
                        UT_Vector4 sp;
                        if (claySurfacePoint(surf, uv[i].x(), uv[i].y(), sp))
                            disp[i] = pts[i] - sp;
                    }
                    add();
                    continue;
                }
                // Otherwise (the counts differ, or the spans give different
                // numbers of points) by uniform parameters.
                int n = face->sample(divs, uv, 0);
                if (n < 0)
                    continue;
                if (n < 2) {
                    if (!warned61)
                        UTaddWarning("GU", CLAY_WARN_NO_DIVISIONS);
                    warned61 = true;
                    status = 2;
                    continue;
                }
                disp.assign(uv.size(), UT_Vector4(0, 0, 0, 0));
                for (size_t i = 0; i < uv.size(); i++) {
                    float t = float(i) / float(uv.size() - 1);
                    UT_Vector4 sp;
                    if (claySurfacePoint(surf, uv[i].x(), uv[i].y(), sp))
                        disp[i] = clayFacePoint(deform, t) - sp;
                }
                add();
            }
        } else if (parms.projType == 2 && !parms.individual) {
            GD_TrimCurveNetwork network(0, CLAY_LOOP_TOL);
            for (GD_Primitive *prof : profiles) {
                if (halt())
                    break;
                GD_TrimLoop *loop = clayWholeLoop(prof);
                if (loop && network.addCurve(prof, loop))
                    break;
            }
            std::unique_ptr<GD_TrimLoop> loop(network.getResultLoop());
            if (!loop) {
                UTaddWarning("GU", CLAY_WARN_NO_LOOP);
                status = 2;
            } else {
                loop->sample(divs, uv, 1);
                GUclayFillDisplacements(parms.deformType, parms.deformLen, parms.deformDir, surf,
                                        uv, disp);
                add();
                if (parms.deformInside)
                    w.loops.push_back(std::move(loop));
            }
        } else if (parms.projType == 2) {
            for (GD_Primitive *prof : profiles) {
                if (halt())
                    break;
                auto *face = dynamic_cast<GD_Face *>(prof);
                if (!face)
                    continue;
                if (parms.deformInside)
                    if (GD_TrimLoop *loop = clayWholeLoop(prof))
                        w.loops.emplace_back(loop);
                if (face->sample(divs, uv, 1) < 0)
                    continue;
                GUclayFillDisplacements(parms.deformType, parms.deformLen, parms.deformDir, surf,
                                        uv, disp);
                add();
            }
        } else if (GU_Primitive *gu = GUprimitive(surf)) {
            for (size_t i = 0; i < restFaces.size() && i < deformFaces.size() && !halt(); i++) {
                // The surface's own casting of 3D faces.
                if (parms.projType == 1)
                    gu->projectFaceAlong(restFaces[i], divs, parms.projDir, uv, deformFaces[i],
                                         &disp);
                else
                    gu->projectFaceClosest(restFaces[i], divs, uv, deformFaces[i], &disp);
                add();
            }
        }
        // A refused or interrupted gathering leaves this surface (and the
        // rest) as they are.
        if (refused || stopped || halt()) {
            status = refused ? -1 : status;
            break;
        }
        if (w.segments.empty())
            continue;

        // Knots around the curves so that enough CVs are there to move.
        work->add(surf);
        // The region around the nodes, within the surface's real domain:
        // insertions are parameters of the domain, so none lies past its
        // ends. In a wrapped direction a region that runs past the seam
        // goes on at the other end of the domain, so it becomes the whole
        // domain (clamping it at the seam would leave the curves' far side
        // of the seam unrefined); in an open direction it is clamped.
        auto region = [&](int axis, float pad) {
            float lo = w.box[2 * axis] - pad, hi = w.box[2 * axis + 1] + pad;
            const bool wrap = axis == 0 ? wrapU : wrapV;
            const float d0 = dom[2 * axis], d1 = dom[2 * axis + 1];
            if (wrap && (lo < d0 || hi > d1)) {
                lo = d0;
                hi = d1;
            }
            return std::make_pair(std::max(lo, d0), std::min(hi, d1));
        };
        // Knots go in and out through the detail's refinement and
        // unrefinement, which carry the float vertex and point attributes
        // with the control vertices. They take values in the unit domain,
        // the one the surface maps back from (its valid knot interval).
        const GB_Basis *bases[2] = {surf->getUBasis(), surf->getVBasis()};
        auto toUnit = [&](int axis, std::vector<float> &values) {
            const float d0 = dom[2 * axis], d1 = dom[2 * axis + 1];
            if (!(d1 > d0))
                return;
            for (float &x : values)
                x = (x - d0) / (d1 - d0);
        };
        if (parms.refine > 0) {
            // The surface lists the values itself: the region cut at its
            // breakpoints, every piece into floor(L / h) + 1 parts, the
            // region's ends unless a breakpoint lies within h / 2, all in
            // the unit domain when the knots do not run from 0 to 1.
            const float h = r / (2.5f * parms.refine);
            float rect[4];
            // A direction whose list is surely longer than the cap, known
            // before it is made: its pieces give floor(L / h) values each,
            // so the region's length over h, less one per piece, counts at
            // most what they give. Such a list is not made (a tiny h would
            // make millions of values only to drop them).
            bool tooLong[2] = {false, false};
            for (int axis = 0; axis < 2; axis++) {
                const int order = bases[axis] ? bases[axis]->getOrder() : 0;
                auto lh = region(axis, r + float(order) * h);
                const double pieces = bases[axis] ? double(bases[axis]->getLength()) + 2 : 2;
                tooLong[axis] = (double(lh.second) - lh.first) / h - pieces >
                                double(CLAY_MAX_INSERTS);
                if (tooLong[axis])
                    lh.second = lh.first;
                rect[2 * axis] = lh.first;
                rect[2 * axis + 1] = lh.second;
            }
            std::vector<float> ins[2], around[2];
            if (surf->buildTessellationParameters(rect, h, ins[0], ins[1], around[0],
                                                  around[1]) < 0) {
                ins[0].clear();
                ins[1].clear();
            }
            // Every insertion grows the surface by a row or a column: lists
            // the surface refuses, or longer than the cap, insert nothing.
            for (int axis = 0; axis < 2; axis++)
                if (tooLong[axis] || ins[axis].size() > CLAY_MAX_INSERTS)
                    ins[axis].clear();
            refine(ins[0].data(), int(ins[0].size()), ins[1].data(), int(ins[1].size()), 1, 1,
                   0, work, intr);
        }

        // Every CV takes the best segment within the radius.
        std::vector<float> cu, cv;
        surf->getUGrevilles(cu);
        surf->getVGrevilles(cv);
        const unsigned rows = surf->getNumRows(), cols = surf->getNumCols();
        cu.resize(cols, 0.0f);
        cv.resize(rows, 0.0f);
        std::vector<GU_ClayCell> cells(size_t(rows) * cols);
        size_t visited = 0;
        for (const GU_ClaySegment &seg : w.segments) {
            if ((++visited & 255) == 0 && poll.opInterrupt()) {
                stopped = true;
                break;
            }
            float b0 = std::min(seg.a->uv.x(), seg.b->uv.x()),
                  b1 = std::max(seg.a->uv.x(), seg.b->uv.x());
            float b2 = std::min(seg.a->uv.y(), seg.b->uv.y()),
                  b3 = std::max(seg.a->uv.y(), seg.b->uv.y());
            const bool point = seg.type == GU_ClaySegment::POINT;
            // The columns (rows) whose parameter lies within r of the box:
            // the parameters ascend, so the range is found by search.
            auto span = [&](const std::vector<float> &at, float lo, float hi, bool all) {
                if (all)
                    return std::make_pair(size_t(0), at.size());
                size_t first = size_t(
                    std::upper_bound(at.begin(), at.end(), lo,
                                     [r](float x, float p) { return p + r > x; }) -
                    at.begin());
                size_t last = first;
                while (last < at.size() && at[last] - r < hi)
                    last++;
                return std::make_pair(first, last);
            };
            const auto rowSpan = span(cv, b2, b3, point && wrapV);
            const auto colSpan = span(cu, b0, b1, point && wrapU);
            for (size_t row = rowSpan.first; row < rowSpan.second; row++) {
                for (size_t col = colSpan.first; col < colSpan.second; col++) {
                    const float p[2] = {cu[col], cv[row]};
                    UT_Vector4 d;
                    float d2;
                    seg.evaluate(p, d, d2, surf);
                    cells[row * cols + col].offer(d2, d, r2);
                }
            }
        }
        // Interrupted among the segments: no control vertex moves.
        if (stopped) {
            work->remove(surf);
            break;
        }
        if (parms.deformInside && cols) {
            for (unsigned row = 0; row < rows; row++) {
                for (unsigned col = 0; col < cols; col++) {
                    for (size_t l = w.loops.size(); l-- > 0;) {
                        if (w.loops[l]->isInside(UT_Vector2(cu[col], cv[row]), CLAY_LOOP_TOL) <=
                            0)
                            continue;
                        UT_Vector4 d(0, 0, 0, 0);
                        if (parms.deformType == 2) {
                            UT_Vector3 n;
                            if (!clayNormal(surf, cu[col], cv[row], n))
                                continue;
                            d = UT_Vector4(n * parms.deformLen, 0.0f);
                        } else {
                            d = UT_Vector4(parms.deformDir * parms.deformLen, 0.0f);
                        }
                        cells[size_t(row) * cols + col].offer(0, d, r2);
                    }
                }
            }
        }
        for (unsigned row = 0; row < rows; row++) {
            for (unsigned col = 0; col < cols; col++) {
                const GU_ClayCell &c = cells[size_t(row) * cols + col];
                if (!c.valid)
                    continue;
                float f = 1 - c.dist2 / r2;
                f *= f;
                GEO_Point *pt = surf->getVertex(row, col).getPt();
                if (!pt)
                    continue;
                UT_Vector4 pos = pt->getPos();
                pos.x() += f * c.disp.x();
                pos.y() += f * c.disp.y();
                pos.z() += f * c.disp.z();
                pt->setPos(pos);
            }
        }

        // Unrefinement: the interior knots of the deformed region, widened
        // by the radius, that can go within the tolerance.
        if (parms.refine < 0 && surf->getTypeId() == GEOPRIMNURBSURF) {
            const float tol = 0.001f - 0.049f * std::max(parms.refine, -1.0f);
            for (int axis = 0; axis < 2; axis++) {
                auto lh = region(axis, r);
                std::vector<float> range{lh.first, lh.second};
                toUnit(axis, range);
                if (axis == 0)
                    unrefine(range[0], range[1], -1, -1, 1, 1, tol, tol, work, intr);
                else
                    unrefine(-1, -1, range[0], range[1], 1, 1, tol, tol, work, intr);
            }
        }
        work->remove(surf);
    }
    destroyPrimitiveGroup(work);
    return status;
}
