// A trim region: one trim boundary of a surface's trim domain, as an
// ordered list of curve references (a trim primitive of the detail and a
// parameter interval on it; u1 < u0 runs the primitive backwards). The
// region joins its references into one closed loop on demand and keeps it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <vector>

class GD_Detail;
class GD_Primitive;
class GD_TrimLoop;
class GB_PrimitiveGroup;

struct GD_TrimCurveRef {
    GD_Primitive *prim = nullptr; // not owned
    float u0 = 0, u1 = 0;

    // The primitive's loop over (u0, u1); null when there is none.
    GD_TrimLoop *makeLoop() const;
    void reverse()
    {
        float t = u0;
        u0 = u1;
        u1 = t;
    }
};

class GD_TrimRegion {
public:
    enum Flag : unsigned { REGION_NATURAL = 1, REGION_DIRTY = 2, REGION_CLOSE_MODE = 4 };
    static_assert(REGION_NATURAL == 1u && REGION_DIRTY == 2u && REGION_CLOSE_MODE == 4u,
                  "region flag bits");

    explicit GD_TrimRegion(int natural);
    ~GD_TrimRegion();
    GD_TrimRegion(const GD_TrimRegion &) = delete;
    GD_TrimRegion &operator=(const GD_TrimRegion &) = delete;

    // The stored region record; 0, or -1.
    int load(GD_Detail &d, std::istream &is, int binary);
    // Takes src's references, their primitives renumbered by offset in dst.
    int copy(GD_Detail &dst, const GD_TrimRegion &src, int primitiveOffset);
    void clear();
    void reverse();
    int usesCurve(const GD_Primitive *prim) const;
    int countCurvesInGroup(const GB_PrimitiveGroup &grp, int countAll) const;
    void addCurvesToGroup(GB_PrimitiveGroup *grp) const;
    int removeCurve(const GD_Primitive *prim);
    int removeCurvesInGroup(const GB_PrimitiveGroup &grp);
    void appendCurve(GD_Primitive *prim, float u0, float u1);

    // The region's loop (kept by the region), built when needed; box is the
    // domain as xmin, xmax, ymin, ymax. With closeNow 0 a natural region
    // may answer an open loop for the caller to close. Each curve joins the
    // loop at its first crossing with it, or after a bridge; the search for
    // crossings has a work budget, past which the remaining curves are
    // bridged. The references make at most theMaxPieces pieces between
    // them (counted by pieceBound before any is made): those past it make
    // no loop, as a reference to no curve makes none. searchWork, when
    // given, is the crossing search's work count shared by the builds of
    // several regions, which then have one budget between them.
    GD_TrimLoop *getLoops(const float box[4], float tol, int closeNow,
                          long long *searchWork = nullptr);

    // The most pieces the loops of one region, or of all of a detail's
    // regions together, are made of: a curve referenced over and over (by
    // one region or by many) would otherwise make pieces by the product of
    // its spans and its references, a few bytes of a file each.
    static constexpr size_t theMaxPieces = size_t(1) << 19;
    // At least as many pieces as the loops of the references make: each
    // curve's vertex count (one edge or span at most per vertex).
    size_t pieceBound() const;

    int isNatural() const { return (myFlags & REGION_NATURAL) != 0; }
    int isDirty() const { return (myFlags & REGION_DIRTY) != 0; }
    int hasLoop() const { return myLoop != nullptr; }
    int getIndex() const { return myIndex; }
    void setIndex(int i) { myIndex = i; }
    int numCurves() const { return int(myCurves.size()); }
    const GD_TrimCurveRef &curve(int i) const { return myCurves[size_t(i)]; }

private:
    void invalidate();

    std::vector<GD_TrimCurveRef> myCurves;
    int myIndex = -1;
    unsigned myFlags;
    std::unique_ptr<GD_TrimLoop> myLoop;
};
