// Small helpers shared by the drawing passes: walking a group in its own
// order, reading drawing attributes, and the type-mask test.
#pragma once

#include "geo/GB_Group.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_Primitive.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Render.h"
#include "gr/GR_VertexEmit.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/cache/GU_DisplayCache.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"

// Calls fn (element, sub-element) for every entry of the group, in the
// group's order (list order for an unordered group).
template <typename F>
void
GRforEachGroupEntry(const GB_ElementList &list, const GB_Group *g, F fn)
{
    GB_Element *e = nullptr, *sub = nullptr;
    for (int ok = list.headEntry(g, e, sub); ok && e; ok = list.nextEntry(g, e, sub))
        fn(e, sub);
}

inline int
GRinGroup(const GB_Group *g, const GB_Element *e)
{
    return g && g->contains(e);
}

// The primitive's type has a bit of the display options' type mask.
inline int
GRtypeInMask(const GR_DisplayOption *dopt, const GEO_Primitive *prim)
{
    return (prim->getTypeId() & dopt->primMask) != 0;
}

// The highest level of detail drawn: levels size sample counts and
// tables, and a detail's or primitive's level comes with the geometry, so
// a level of 1e30 from a file would otherwise size arrays past memory (or
// overflow the int counts made from it).
const float GR_MAX_LOD = 63.0f;

// A level of detail within 0 .. GR_MAX_LOD (not a number counts as 0).
inline float
GRclampLod(float lod)
{
    return lod >= 0.0f ? (lod <= GR_MAX_LOD ? lod : GR_MAX_LOD) : 0.0f;
}

// The level of detail of a primitive: its "lod" value when the detail has
// the attribute, else the one passed in (which then carries over).
inline void
GRprimitiveLod(const GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets, float &lod)
{
    if (offsets->primLod >= 0)
        lod = GRclampLod(*prim->getData().floatAt(offsets->primLod));
}

// Calls fn (profile, index) for each trim profile (types 0xF) of a spline
// surface that neither group holds as the entry (surface, profile); the
// index is the profile's place in the surface's profile list.
template <typename F>
void
GRforEachProfileAt(const GEO_SplineSurface *surface, const GB_Group *skipA,
                   const GB_Group *skipB, F fn)
{
    const GEO_Profiles *p = surface->getProfiles();
    if (!p)
        return;
    const GB_ElementList &list = p->primitiveList();
    for (unsigned k = 0; k < list.entries(); k++) {
        const GB_Primitive *prof = static_cast<const GB_Primitive *>(list.entry(k));
        if (!(prof->getTypeId() & 0xFu))
            continue;
        if ((skipA && skipA->containsEntry(surface, prof)) ||
            (skipB && skipB->containsEntry(surface, prof)))
            continue;
        fn(prof, int(k));
    }
}

// GRforEachProfileAt without the index.
template <typename F>
void
GRforEachProfile(const GEO_SplineSurface *surface, const GB_Group *skipA, const GB_Group *skipB,
                 F fn)
{
    GRforEachProfileAt(surface, skipA, skipB,
                       [&](const GB_Primitive *profile, int) { fn(profile); });
}

// A hull whose grid can be walked: at least one row and column, its
// vertex count that of its rows times its columns, and a known
// connectivity (a value set by an operator may be any integer). Anything
// else draws nothing rather than reading past the grid.
inline int
GRhullDrawable(const GEO_Hull *hull)
{
    const unsigned rows = hull->getNumRows(), cols = hull->getNumCols();
    if (!rows || !cols || uint64_t(rows) * cols != uint64_t(unsigned(hull->getVertexCount())))
        return 0;
    const int type = hull->getConnectivity();
    return type >= GEO_HULL_ROWS && type <= GEO_HULL_ALTTRI;
}

// Pushes the matrix with a display cache's transform still to apply; 1
// when pushed (the caller pops).
inline int
GRpushCacheTransform(GR_Render *r, const GU_DisplayCache *cache)
{
    if (!(cache->flags() & GU_CACHE_APPLY))
        return 0;
    r->pushMatrix();
    r->multMatrix(cache->getTransform().data());
    return 1;
}

// Runs fn under the two selection names (kind, number).
template <typename F>
void
GRwithNames(GR_Render *r, unsigned kind, unsigned number, F fn)
{
    r->pushName(kind);
    r->pushName(number);
    fn();
    r->popName();
    r->popName();
}

// The emitter of the pick passes: the position alone.
inline void
GRsendPosition(RE_OGLRender *r, const GEO_Vertex *v, const GU_DisplayAttribOffsets *)
{
    const UT_Vector4 &p = v->getPos();
    const float xyz[3] = {p.x(), p.y(), p.z()};
    r->getVertexSink()->vertex3fv(xyz);
}

// Colour material goes with per-point or per-vertex colour (or alpha).
inline int
GRwantsColorMaterial(const GU_DisplayAttribOffsets *offsets, int withAlpha)
{
    return offsets->pointCd >= 0 || offsets->vertexCd >= 0 ||
           (withAlpha && offsets->pointAlpha >= 0);
}

inline float
GRclamp01(float a)
{
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

// A UT_Color of an RGB triple.
inline UT_Color
GRrgb(const float *c)
{
    return UT_Color(UT_Color::RGB, c[0], c[1], c[2]);
}

// The control hull is shown (primitive hulls field), and only it (hulls
// only set too).
inline int
GRhullsShown(const GR_DisplayOption *dopt)
{
    return dopt->getDecoration(GR_A_PRIM_HULLS) != 0;
}

inline int
GRhullsOnly(const GR_DisplayOption *dopt)
{
    return GRhullsShown(dopt) && (dopt->wordA & GR_A_HULLS_ONLY);
}

// The hull and breakpoint fields of word A.
const uint32_t GR_HULL_FIELD_BITS = 3u << GR_A_PRIM_HULLS;
const uint32_t GR_BREAK_FIELD_BITS = 3u << GR_A_PRIM_BREAKPOINTS;

// For one half of a pass (1 highlighted, 2 the others): clears the hull
// and breakpoint fields whose bit for that half is clear, since the type
// routines draw them when either bit is set. Restored by the destructor.
class GR_HullFieldScope {
public:
    GR_HullFieldScope(GR_DisplayOption *dopt, int half) : myDopt(dopt), mySaved(dopt->wordA)
    {
        const uint32_t shift = half == 1 ? 0 : 1;
        if (!(dopt->wordA & (1u << (GR_A_PRIM_HULLS + shift))))
            dopt->wordA &= ~GR_HULL_FIELD_BITS;
        if (!(dopt->wordA & (1u << (GR_A_PRIM_BREAKPOINTS + shift))))
            dopt->wordA &= ~GR_BREAK_FIELD_BITS;
    }
    ~GR_HullFieldScope()
    {
        const uint32_t bits = GR_HULL_FIELD_BITS | GR_BREAK_FIELD_BITS;
        myDopt->wordA = (myDopt->wordA & ~bits) | (mySaved & bits);
    }
    GR_HullFieldScope(const GR_HullFieldScope &) = delete;
    GR_HullFieldScope &operator=(const GR_HullFieldScope &) = delete;

private:
    GR_DisplayOption *myDopt;
    uint32_t mySaved;
};

// The set-up of a highlighted half: point and vertex colours off, both
// emitters position only, the hull fields of the highlighted half and the
// selected auxiliary colour; all restored by the destructor.
class GR_HighlightPassScope {
public:
    GR_HighlightPassScope(GR_DisplayOption *dopt, GU_DisplayAttribOffsets *offsets)
        : myHulls(dopt, 1), myDopt(dopt), myOffsets(offsets), myPointCd(offsets->pointCd),
          myVertexCd(offsets->vertexCd), myColor(GRgetColorVertexFunc()),
          myShaded(GRgetShadedVertexFunc())
    {
        offsets->pointCd = offsets->vertexCd = -1;
        GRresetColorVertexFunc();
        GRresetShadedVertexFunc();
        dopt->setAuxSelected(1);
    }
    ~GR_HighlightPassScope()
    {
        GRrestoreVertexFuncs(myColor, myShaded);
        myOffsets->pointCd = myPointCd;
        myOffsets->vertexCd = myVertexCd;
        myDopt->setAuxSelected(0);
    }
    GR_HighlightPassScope(const GR_HighlightPassScope &) = delete;
    GR_HighlightPassScope &operator=(const GR_HighlightPassScope &) = delete;

private:
    GR_HullFieldScope myHulls;
    GR_DisplayOption *myDopt;
    GU_DisplayAttribOffsets *myOffsets;
    int myPointCd, myVertexCd;
    GR_VertexFunc myColor, myShaded;
};
