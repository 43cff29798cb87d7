// Small helpers shared by the drawing passes: walking a group in its own
// order, reading drawing attributes, and the type-mask test.
#pragma once

#include "geo/GB_Group.h"
#include "geo/GEO_Primitive.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_VertexEmit.h"
#include "gu/GU_DisplayAttribs.h"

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

// The level of detail of a primitive: its "lod" value when the detail has
// the attribute, else the one passed in (which then carries over).
inline void
GRprimitiveLod(const GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets, float &lod)
{
    if (offsets->primLod >= 0)
        lod = *prim->getData().floatAt(offsets->primLod);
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
