/*
 * Tells a pick which primitives and grid points can be left out because they lie beyond one plane
 * of the view volume. The six planes come from the clip matrix, and a test result is a six-bit
 * mask with one bit a plane, so masks can be combined with AND. For a whole detail, the cache
 * builds a median-split box tree over the primitives and walks it from the root, adding those that
 * cannot be bounded. For a large hull, bounds of point blocks settle most grid points at once.
 * Tree and block bounds share one lifetime: a rebuild of the tree drops both.
 */
#include "gr/GR_PickCache.h"

#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "render/RE_OGLRender.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Leaves hold at most this many primitives; the tree is no deeper than
// this (a degenerate detail of equal centroids stops splitting there).
const unsigned thePickLeafSize = 16;
const int thePickMaxDepth = 48;
// Relative margin of the plane tests: a point counts as outside only when
// it is clearly so, which leaves rounding on the side of drawing.
const double thePickMargin = 1e-4;

// The types whose vertices bound what they draw.
bool pickBoundedType(unsigned typeId)
{
    // A type missing here is never culled: primitiveOutside() returns 0 for it and build() files
    // it under myAlways. Add a type only if its drawn shape stays within the convex hull of its
    // vertices, since the plane tests look at nothing else.
    return typeId == GEOPRIMPOLY || typeId == GEOPRIMNURBCURVE ||
           typeId == GEOPRIMBEZCURVE || typeId == GEOPRIMMESH ||
           typeId == GEOPRIMNURBSURF || typeId == GEOPRIMBEZSURF ||
           typeId == GEOPRIMTRIFAN || typeId == GEOPRIMTRISTRIP;
}

} // namespace

// GR_PickVolume ---------------------------------------------------------------

GR_PickVolume::GR_PickVolume(RE_OGLRender *r)
{
    float p[16], mv[16];
    r->getMatrixByMode(2, p);
    // Both matrices are read once, here, so a volume does not follow later transform changes; make
    // a new one after the modelview or projection changes.
    r->getMatrixByMode(1, mv);
    // clip = P · MV, both column-major.
    float c[16];
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            double s = 0;
            // Element (row, k) of a column-major matrix sits at k * 4 + row. The sum runs in
            // double and is rounded to float once, at the end.
            for (int k = 0; k < 4; k++)
                s += double(p[k * 4 + row]) * mv[col * 4 + k];
            c[col * 4 + row] = float(s);
        }
    setFrom(c);
}

GR_PickVolume::GR_PickVolume(const float clip[16]) { setFrom(clip); }

void GR_PickVolume::setFrom(const float c[16])
{
    // Row i of the clip matrix, as (x, y, z, 1) coefficients.
    auto row = [&](int i, int k) { return double(c[k * 4 + i]); };
    for (int axis = 0; axis < 3; axis++)
        for (int side = 0; side < 2; side++) {
            // Even planes are w + axis >= 0 and odd ones w - axis >= 0, so bits 0 and 1 belong to
            // x, 2 and 3 to y, 4 and 5 to z. With an identity matrix plane 1 is (-1, 0, 0, 1): x =
            // 0.5 gives 0.5, inside, and x = 2 gives -1, outside.
            double *pl = myPlane[axis * 2 + side];
            const double sign = side ? -1.0 : 1.0;
            for (int k = 0; k < 4; k++)
                pl[k] = row(3, k) + sign * row(axis, k);
        }
}

unsigned GR_PickVolume::outcode(float x, float y, float z) const
{
    unsigned code = 0;
    for (int i = 0; i < 6; i++) {
        const double *pl = myPlane[i];
        const double a = pl[0] * x, b = pl[1] * y, c = pl[2] * z;
        const double d = a + b + c + pl[3];
        // The planes are not normalised, so the margin grows with the size of the terms summed.
        // With an identity matrix, x = 1.0001 gives -0.0001 at plane 1 against a limit of about
        // -0.0002 and still counts as inside; x = 2 gives -1 against -0.0003 and sets bit 1. A
        // coordinate that is not a number fails the comparison and sets no bit.
        const double scale = std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(pl[3]);
        if (d < -thePickMargin * scale)
            code |= 1u << i;
    }
    return code;
}

int GR_PickVolume::boxOutside(const float lo[3], const float hi[3]) const
{
    return boxOutcode(lo, hi) != 0;
}

unsigned GR_PickVolume::boxOutcode(const float lo[3], const float hi[3]) const
{
    unsigned code = 0;
    for (int i = 0; i < 6; i++) {
        // One corner stands for all eight: if the one furthest towards the inner side is still
        // outside, so is the rest of the box.
        const double *pl = myPlane[i];
        // The corner furthest along the plane's normal.
        const double x = pl[0] >= 0 ? hi[0] : lo[0];
        const double y = pl[1] >= 0 ? hi[1] : lo[1];
        const double z = pl[2] >= 0 ? hi[2] : lo[2];
        const double a = pl[0] * x, b = pl[1] * y, c = pl[2] * z;
        const double d = a + b + c + pl[3];
        const double scale = std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(pl[3]);
        if (d < -thePickMargin * scale)
            code |= 1u << i;
    }
    return code;
}

int GR_PickVolume::boxInside(const float lo[3], const float hi[3]) const
{
    // No margin is used here: a box that touches a plane within rounding may be refused, which
    // only costs visit() further tests below that node.
    for (int i = 0; i < 6; i++) {
        const double *pl = myPlane[i];
        // The corner least far along the plane's normal.
        const double x = pl[0] >= 0 ? lo[0] : hi[0];
        const double y = pl[1] >= 0 ? lo[1] : hi[1];
        const double z = pl[2] >= 0 ? lo[2] : hi[2];
        if (pl[0] * x + pl[1] * y + pl[2] * z + pl[3] < 0)
            return 0;
    }
    return 1;
}

int GR_PickVolume::primitiveOutside(const GEO_Primitive *prim) const
{
    if (!pickBoundedType(prim->getTypeId()))
        return 0;
    const int n = prim->getVertexCount();
    if (n <= 0)
        return 0;
    // Starts with all six bits and keeps those shared by the vertices so far. Codes 5 and 4 leave
    // 4, so plane 2 excludes the primitive; codes 1 and 2 leave 0, because the primitive may cross
    // the volume between its vertices, and the loop ends early.
    unsigned all = 0x3F;
    for (int i = 0; i < n && all; i++) {
        const GEO_Point *pt = prim->getVertex(unsigned(i)).getPt();
        if (!pt)
            return 0;
        const UT_Vector4 &p = pt->getPos();
        all &= outcode(p.x(), p.y(), p.z());
    }
    return all != 0;
}

int GRpickCulls(const RE_OGLRender *r)
{
    // A compiled list can be replayed under another view, so nothing may be dropped from it
    // according to the present one.
    return r && r->isPicking() && !r->isCompiling();
}

void GRhullBlockBounds(const GEO_Hull *hull, std::vector<float> &out)
{
    out.clear();
    if (!hull || !GRhullDrawable(hull))
        return;
    const unsigned rows = hull->getNumRows(), cols = hull->getNumCols();
    const unsigned block = GR_HULL_PICK_BLOCK;
    for (unsigned br = 0; br < rows; br += block)
        for (unsigned bc = 0; bc < cols; bc += block) {
            // Blocks at the far edges may be short: 40 columns give blocks starting at 0, 16 and
            // 32, the last with 8 columns.
            const unsigned er = std::min(rows, br + block), ec = std::min(cols, bc + block);
            float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
            bool finite = true;
            for (unsigned row = br; row < er && finite; row++)
                for (unsigned col = bc; col < ec; col++) {
                    const GEO_Point *pt = (*hull)(row, col).getPt();
                    if (!pt) {
                        finite = false;
                        break;
                    }
                    const UT_Vector4 &p = pt->getPos();
                    for (int k = 0; k < 3; k++) {
                        lo[k] = std::min(lo[k], p[k]);
                        hi[k] = std::max(hi[k], p[k]);
                        // std::min and std::max as called above keep the old bound when the new
                        // value is not a number, so such a point would go unnoticed without this
                        // flag. Infinite coordinates clear it too.
                        finite = finite && std::isfinite(p[k]);
                    }
                }
            if (!finite)
                out.insert(out.end(), 6, std::nanf(""));
            else
                out.insert(out.end(), {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
        }
}

std::vector<unsigned char> GRhullPickOutcodes(const GEO_Hull *hull, GR_Render *r)
{
    // Below this many points the whole grid costs less to send than to
    // test.
    const uint64_t theFewestPoints = 1024;
    std::vector<unsigned char> codes;
    if (!hull || !r || !GRpickCulls(r->ogl()) || !GRhullDrawable(hull))
        return codes;
    const unsigned rows = hull->getNumRows(), cols = hull->getNumCols();
    if (uint64_t(rows) * cols < theFewestPoints)
        return codes;
    std::vector<float> own;
    if (!r->pickCache())
        GRhullBlockBounds(hull, own);
    const std::vector<float> &bounds = r->pickCache() ? r->pickCache()->hullBlocks(hull) : own;
    const GR_PickVolume volume(r->ogl());
    codes.resize(size_t(rows) * cols);
    // A block whose bounds lie outside a plane gives that plane to all its
    // points (true of each of them) without testing each; only the few
    // blocks near the volume, and those holding points that are no
    // numbers, are tested point by point.
    const unsigned block = GR_HULL_PICK_BLOCK;
    // Counts blocks in the order GRhullBlockBounds() writes them; both loops must keep the same
    // nesting and block size, or points get the bounds of another block.
    size_t b = 0;
    for (unsigned br = 0; br < rows; br += block)
        for (unsigned bc = 0; bc < cols; bc += block, b++) {
            const unsigned er = std::min(rows, br + block), ec = std::min(cols, bc + block);
            // Zero means no plane excludes the whole block, or its bounds are absent or marked as
            // not numbers; either way its points are tested singly below.
            const unsigned outside =
                6 * b + 6 <= bounds.size() && !std::isnan(bounds[6 * b])
                    ? volume.boxOutcode(&bounds[6 * b], &bounds[6 * b + 3])
                    : 0;
            for (unsigned row = br; row < er; row++) {
                unsigned char *c = &codes[size_t(row) * cols];
                if (outside) {
                    // The points get only the planes shared by the whole block; one that is also
                    // outside another plane does not show that bit.
                    std::fill(c + bc, c + ec, (unsigned char)outside);
                    continue;
                }
                for (unsigned col = bc; col < ec; col++) {
                    const GEO_Point *pt = (*hull)(row, col).getPt();
                    // A missing point gives up culling for the whole hull: an empty result means
                    // nothing is left out.
                    if (!pt)
                        return std::vector<unsigned char>();
                    const UT_Vector4 &p = pt->getPos();
                    c[col] = (unsigned char)volume.outcode(p.x(), p.y(), p.z());
                }
            }
        }
    return codes;
}

// GR_PickCache ----------------------------------------------------------------

int GR_PickCache::stale(const GU_Detail *gdp) const
{
    // Only gdp is dereferenced; myDetail is merely compared as an address, so the former detail
    // need not exist any more.
    return !myValid || gdp != myDetail || gdp->numPoints() != myPoints ||
           gdp->numPrimitives() != myPrims || gdp->cacheSerial() != mySerial;
}

void GR_PickCache::build(const GU_Detail *gdp)
{
    myDetail = gdp;
    myPoints = gdp->numPoints();
    myPrims = gdp->numPrimitives();
    mySerial = gdp->cacheSerial();
    myValid = true;
    myBuilds++;
    myBounds.assign(size_t(myPrims) * 6, 0.0f);
    // The block bounds hold positions as the tree does, so they are dropped with it and made again
    // on demand.
    myHullBlocks.clear();
    myItems.clear();
    myItems.reserve(myPrims);
    myAlways.clear();
    myNodes.clear();
    myNodes.reserve(size_t(myPrims / thePickLeafSize) * 4 + 1);
    for (unsigned i = 0; i < myPrims; i++) {
        const GEO_Primitive *prim = gdp->primitive(i);
        const int n = prim->getVertexCount();
        bool bounded = pickBoundedType(prim->getTypeId()) && n > 0;
        // A primitive that ends up in myAlways may leave infinities or partial bounds in its slot.
        // They are not read, because the tree reaches myBounds only through myItems.
        float *b = &myBounds[size_t(i) * 6];
        b[0] = b[1] = b[2] = INFINITY;
        b[3] = b[4] = b[5] = -INFINITY;
        for (int k = 0; k < n && bounded; k++) {
            const GEO_Point *pt = prim->getVertex(unsigned(k)).getPt();
            if (!pt) {
                bounded = false;
                break;
            }
            const UT_Vector4 &p = pt->getPos();
            const float xyz[3] = {p.x(), p.y(), p.z()};
            for (int a = 0; a < 3; a++) {
                // Keeping such primitives out of the tree also means that buildNode() compares
                // centres that are numbers, as its partitioning needs.
                if (!std::isfinite(xyz[a]))
                    bounded = false;
                b[a] = std::min(b[a], xyz[a]);
                b[a + 3] = std::max(b[a + 3], xyz[a]);
            }
        }
        // The centre is left as low plus high, since halving would not change the order: bounds 1
        // to 3 give 4.
        if (bounded)
            myItems.push_back(Item{{b[0] + b[3], b[1] + b[4], b[2] + b[5]}, i});
        else
            myAlways.push_back(i);
    }
    if (!myItems.empty())
        buildNode(0, unsigned(myItems.size()), 0);
}

int GR_PickCache::buildNode(unsigned first, unsigned count, int depth)
{
    // The slot is taken before the children are built, which puts the root at index 0, where
    // candidates() starts.
    const int index = int(myNodes.size());
    myNodes.push_back(Node());
    Node node;
    node.first = first;
    node.count = count;
    for (int a = 0; a < 3; a++) {
        node.lo[a] = INFINITY;
        node.hi[a] = -INFINITY;
    }
    if (count > thePickLeafSize && depth < thePickMaxDepth) {
        // Split at the median centre along the axis where the centres
        // spread most; the bounds come up from the two halves.
        float clo[3] = {INFINITY, INFINITY, INFINITY};
        float chi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (unsigned k = first; k < first + count; k++)
            for (int a = 0; a < 3; a++) {
                clo[a] = std::min(clo[a], myItems[k].centre[a]);
                chi[a] = std::max(chi[a], myItems[k].centre[a]);
            }
        int axis = 0;
        for (int a = 1; a < 3; a++)
            if (chi[a] - clo[a] > chi[axis] - clo[axis])
                axis = a;
        // Splitting by count leaves neither half empty: 17 items become 8 and 9, both leaves. 40
        // become 20 and 20, then four leaves of 10.
        const unsigned half = count / 2;
        std::nth_element(myItems.begin() + first, myItems.begin() + first + half,
                         myItems.begin() + first + count,
                         [axis](const Item &a, const Item &b) {
                             return a.centre[axis] < b.centre[axis];
                         });
        // The recursive calls reorder items only within their own half, so this node's range still
        // covers exactly the items below it. visit() relies on that to take a whole subtree at
        // once.
        node.left = buildNode(first, half, depth + 1);
        node.right = buildNode(first + half, count - half, depth + 1);
        for (int child : {node.left, node.right})
            for (int a = 0; a < 3; a++) {
                node.lo[a] = std::min(node.lo[a], myNodes[size_t(child)].lo[a]);
                node.hi[a] = std::max(node.hi[a], myNodes[size_t(child)].hi[a]);
            }
    } else {
        for (unsigned k = first; k < first + count; k++) {
            const float *b = &myBounds[size_t(myItems[k].prim) * 6];
            for (int a = 0; a < 3; a++) {
                node.lo[a] = std::min(node.lo[a], b[a]);
                node.hi[a] = std::max(node.hi[a], b[a + 3]);
            }
        }
    }
    // Stored last from a local copy, because push_back in the recursive calls may move the array
    // and would leave a reference into it dangling.
    myNodes[size_t(index)] = node;
    return index;
}

void GR_PickCache::visit(int index, const GR_PickVolume &volume,
                         std::vector<unsigned> &out) const
{
    const Node &node = myNodes[size_t(index)];
    if (volume.boxOutside(node.lo, node.hi))
        return;
    // An inner node wholly inside hands over its full range without further tests. A leaf still
    // tests each primitive, since its box may meet the volume where some of its members do not.
    if (node.left < 0 || volume.boxInside(node.lo, node.hi)) {
        const bool inside = node.left >= 0;
        for (unsigned k = node.first; k < node.first + node.count; k++) {
            const unsigned prim = myItems[k].prim;
            const float *b = &myBounds[size_t(prim) * 6];
            if (inside || !volume.boxOutside(b, b + 3))
                out.push_back(prim);
        }
        return;
    }
    visit(node.left, volume, out);
    visit(node.right, volume, out);
}

void GR_PickCache::update(const GU_Detail *gdp)
{
    if (gdp && stale(gdp))
        build(gdp);
}

const std::vector<float> &GR_PickCache::hullBlocks(const GEO_Hull *hull)
{
    // A new entry has a null hull and so is filled below. Moved points alone do not refresh an
    // entry: after invalidate(), update() or candidates() must run first, as build() is what
    // clears the map. The returned reference lasts until then.
    HullBlocks &entry = myHullBlocks[unsigned(hull->getNum())];
    std::vector<float> &blocks = entry.bounds;
    // The blocks a grid of the hull's counts has (none when it is no grid).
    const unsigned block = GR_HULL_PICK_BLOCK;
    // Counts are rounded up to whole blocks: 40 by 20 points give 3 by 2 blocks, 36 floats.
    const size_t want = GRhullDrawable(hull)
                            ? size_t((hull->getNumRows() + block - 1) / block) *
                                  ((hull->getNumCols() + block - 1) / block) * 6
                            : 0;
    if (entry.hull != hull || blocks.size() != want || want == 0) {
        entry.hull = hull;
        GRhullBlockBounds(hull, blocks);
        myHullBlockBuilds++;
    }
    return blocks;
}

void GR_PickCache::candidates(const GU_Detail *gdp, const GR_PickVolume &volume,
                              std::vector<unsigned> &out)
{
    out.clear();
    if (!gdp)
        return;
    if (stale(gdp))
        build(gdp);
    // There are no nodes when no primitive could be bounded; the result is then myAlways alone.
    if (!myNodes.empty())
        visit(0, volume, out);
    out.insert(out.end(), myAlways.begin(), myAlways.end());
    // Tree order follows position, so sorting restores detail order. No index appears twice, as
    // build() puts each primitive in one of the two lists.
    std::sort(out.begin(), out.end());
}
