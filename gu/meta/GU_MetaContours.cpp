#include "gu/meta/GU_MetaContours.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_MetaNode.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace {

const float ISO = 1.0f;
const int MAX_CACHED_DEPTH = 10;

// A crossing of the outline with a finest-grid edge. The key names the
// edge within its side list; next is the point before it along the
// outline.
struct EdgePoint {
    enum { IN_SIDE, IN_OPEN, USED };
    int key = 0;
    GEO_Point *point = nullptr;
    EdgePoint *next = nullptr;
    int state = IN_SIDE;
    EdgePoint *sideNext = nullptr; // the next point of its side list
    std::list<EdgePoint *>::iterator openPos;
};

// The crossings made on one side of a cell and not yet met from the cell
// beyond, in the order made; linked through the points themselves.
struct SideList {
    EdgePoint *head = nullptr;
    EdgePoint *tail = nullptr;

    void push(EdgePoint *p)
    {
        p->sideNext = nullptr;
        if (tail)
            tail->sideNext = p;
        else
            head = p;
        tail = p;
    }
    // Unlinks and returns the point with key, or null.
    EdgePoint *take(int key)
    {
        for (EdgePoint *prev = nullptr, *p = head; p; prev = p, p = p->sideNext)
            if (p->key == key) {
                (prev ? prev->sideNext : head) = p->sideNext;
                if (tail == p)
                    tail = prev;
                p->sideNext = nullptr;
                return p;
            }
        return nullptr;
    }
};

// The marching-squares segments of each corner case, as (first edge,
// second edge) pairs; corners c0 (low a, low b), c1 (high a, low b), c2
// (low a, high b), c3 (high a, high b); edges e0 c0-c2, e1 c1-c3, e2 c0-c1,
// e3 c2-c3.
const signed char theSegments[16][4] = {
    {-1, -1, -1, -1}, {2, 0, -1, -1}, {1, 2, -1, -1}, {1, 0, -1, -1},
    {0, 3, -1, -1},   {2, 3, -1, -1}, {0, 2, 1, 3},   {1, 3, -1, -1},
    {3, 1, -1, -1},   {3, 0, 2, 1},   {3, 2, -1, -1}, {3, 0, -1, -1},
    {0, 1, -1, -1},   {2, 1, -1, -1}, {0, 2, -1, -1}, {-1, -1, -1, -1},
};
const int theEdgeCorners[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};

class Slicer {
public:
    Slicer(GU_Detail &out, const GEO_MetaNode &field, int axis, int depth)
        : myOut(out), myField(field), myAxis(axis), myA(axis == 0 ? 1 : 0),
          myB(axis == 2 ? 1 : 2), myLimit(1 << depth)
    {
        // Finest cells share their corners: up to a moderate depth each
        // corner's density is kept for the plane, keyed by its place in
        // the finest grid (every grid line is cut once and its coordinate
        // copied to the cells along it, so the positions agree exactly).
        if (depth <= MAX_CACHED_DEPTH) {
            myGridWidth = myLimit / 2 + 1;
            myCornerValues.resize(size_t(myGridWidth) * size_t(myGridWidth));
            myCornerStamps.assign(myCornerValues.size(), 0);
        }
    }

    // Traces the outlines of one plane; the number of polygons made.
    int slice(const UT_BoundingBox &fieldBox, float position)
    {
        myStamp++;
        myPoints.clear();
        myOpen.clear();
        UT_BoundingBox root = fieldBox;
        root.bound(2 * myAxis) = root.bound(2 * myAxis + 1) = position;
        SideList sides[4];
        SideList *s[4] = {&sides[0], &sides[1], &sides[2], &sides[3]};
        subdivide(root, 2, 2, s);

        // Ends on the box's boundary start open outlines: those leading
        // inward go first.
        for (SideList &side : sides)
            for (EdgePoint *p = side.head; p; p = p->sideNext) {
                if (p->next) {
                    myOpen.push_front(p);
                    p->openPos = myOpen.begin();
                } else {
                    myOpen.push_back(p);
                    p->openPos = std::prev(myOpen.end());
                }
                p->state = EdgePoint::IN_OPEN;
            }
        // A point whose neighbour cell was skipped (a density range a
        // rounding short of its corner values) is still traced.
        for (EdgePoint &p : myPoints)
            if (p.state == EdgePoint::IN_SIDE)
                toOpen(&p);

        int made = 0;
        while (!myOpen.empty()) {
            EdgePoint *start = myOpen.front();
            GEO_PrimPoly *poly = GU_PrimPoly::build(&myOut, 0, 0, 0);
            if (!poly)
                break;
            made++;
            int closed = 0;
            for (EdgePoint *p = start;;) {
                if (p->state == EdgePoint::IN_OPEN)
                    myOpen.erase(p->openPos);
                p->state = EdgePoint::USED;
                poly->appendVertex(p->point);
                EdgePoint *q = p->next;
                if (q == start) {
                    closed = 1;
                    break;
                }
                if (!q || q->state == EdgePoint::USED)
                    break;
                p = q;
            }
            if (!closed)
                poly->open();
        }
        myPoints.clear();
        return made;
    }

private:
    UT_Vector3 corner(const UT_BoundingBox &box, int k) const
    {
        UT_Vector3 p;
        p[myAxis] = box.bound(2 * myAxis);
        p[myA] = box.bound(2 * myA + (k & 1));
        p[myB] = box.bound(2 * myB + (k >> 1));
        return p;
    }

    float cornerDensity(const UT_Vector3 &p, int i, int j)
    {
        if (!myGridWidth || i < 0 || j < 0 || i >= myGridWidth || j >= myGridWidth)
            return myField.density(p);
        size_t at = size_t(j) * size_t(myGridWidth) + size_t(i);
        if (myCornerStamps[at] != myStamp) {
            myCornerStamps[at] = myStamp;
            myCornerValues[at] = myField.density(p);
        }
        return myCornerValues[at];
    }

    void toOpen(EdgePoint *p)
    {
        myOpen.push_back(p);
        p->openPos = std::prev(myOpen.end());
        p->state = EdgePoint::IN_OPEN;
    }

    int edgeKey(int edge, int x, int y) const
    {
        switch (edge) {
        case 0:
            return x | (y << 16);
        case 1:
            return (x + 1) | (y << 16);
        case 2:
            return (y << 16) | x;
        default:
            return ((y + 1) << 16) | x;
        }
    }

    // The crossing on an edge of a finest cell: the neighbour's when it
    // made it already, else a new point.
    EdgePoint *edgePoint(SideList &list, int key, const UT_Vector3 &ca, float fa,
                         const UT_Vector3 &cb, float fb)
    {
        if (EdgePoint *p = list.take(key)) {
            toOpen(p);
            return p;
        }
        float t = (ISO - fa) / (fb - fa);
        UT_Vector3 pos = ca + (cb - ca) * t;
        GEO_Point *pt = myOut.appendPoint();
        if (!pt)
            return nullptr;
        pt->setPos(UT_Vector4(pos.x(), pos.y(), pos.z(), 1.0f));
        myPoints.emplace_back();
        myPoints.back().key = key;
        myPoints.back().point = pt;
        list.push(&myPoints.back());
        return &myPoints.back();
    }

    void subdivide(const UT_BoundingBox &box, int x, int y, SideList *sides[4])
    {
        if (x < myLimit && y < myLimit) {
            UT_Vector2 r = myField.densityRange(box);
            if (r.x() > ISO || r.y() < ISO)
                return;
            float ma = (box.bound(2 * myA) + box.bound(2 * myA + 1)) * 0.5f;
            float mb = (box.bound(2 * myB) + box.bound(2 * myB + 1)) * 0.5f;
            SideList aLow, aHigh, bLow, bHigh;
            for (int q = 0; q < 4; q++) {
                int hiA = q & 1, hiB = q >> 1;
                UT_BoundingBox sub = box;
                sub.bound(2 * myA + (hiA ? 0 : 1)) = ma;
                sub.bound(2 * myB + (hiB ? 0 : 1)) = mb;
                SideList *s[4] = {
                    hiA ? (hiB ? &aHigh : &aLow) : sides[0],
                    hiA ? sides[1] : (hiB ? &aHigh : &aLow),
                    hiB ? (hiA ? &bHigh : &bLow) : sides[2],
                    hiB ? sides[3] : (hiA ? &bHigh : &bLow),
                };
                subdivide(sub, 2 * x + hiA, 2 * y + hiB, s);
            }
            return;
        }
        float f[4];
        UT_Vector3 c[4];
        int code = 0;
        for (int k = 0; k < 4; k++) {
            c[k] = corner(box, k);
            f[k] = cornerDensity(c[k], x - myLimit + (k & 1), y - myLimit + (k >> 1));
            if (f[k] > ISO)
                code |= 1 << k;
        }
        const signed char *seg = theSegments[code];
        for (int s = 0; s < 4 && seg[s] >= 0; s += 2) {
            EdgePoint *ends[2];
            for (int k = 0; k < 2; k++) {
                int e = seg[s + k];
                int ca = theEdgeCorners[e][0], cb = theEdgeCorners[e][1];
                ends[k] = edgePoint(*sides[e], edgeKey(e, x, y), c[ca], f[ca], c[cb], f[cb]);
            }
            if (ends[0] && ends[1])
                ends[1]->next = ends[0];
        }
    }

    GU_Detail &myOut;
    const GEO_MetaNode &myField;
    int myAxis, myA, myB;
    int myLimit;
    int myGridWidth = 0;
    int myStamp = 0;
    std::vector<float> myCornerValues;
    std::vector<int> myCornerStamps;
    std::deque<EdgePoint> myPoints;
    std::list<EdgePoint *> myOpen;
};

// Each new point gets, for every float attribute of the source's points,
// the sum over the metaballs of their density there times their value
// (the blend of the source's metaball cache).
void blendAttributes(GU_Detail &out, const GU_Detail &source, const GEO_MetaCache &cache,
                     unsigned firstPoint)
{
    GEO_MetaBlendOffsets floats;
    for (const GB_Attribute *a = source.pointAttribs().head(); a; a = a->nextAttrib()) {
        if (!a->isFloatType() || !a->getName())
            continue;
        int src = source.findAttribute(a->getName(), a->getSize(), a->getType(), GEO_POINT_DICT);
        int dst = out.findAttribute(a->getName(), a->getSize(), a->getType(), GEO_POINT_DICT);
        if (dst < 0)
            dst = out.addAttribute(a->getName(), a->getSize(), a->getType(), a->getDefault(),
                                   GEO_POINT_DICT);
        if (src < 0 || dst < 0)
            continue;
        for (int k = 0; k < a->getSize() / int(sizeof(float)); k++)
            floats.emplace_back(src + k * int(sizeof(float)), dst + k * int(sizeof(float)));
    }
    if (floats.empty())
        return;
    for (unsigned i = firstPoint; i < out.numPoints(); i++) {
        GEO_Point *pt = out.point(i);
        const UT_Vector4 &p4 = pt->getPos();
        cache.blendAttributes(pt->getData(), floats, GEO_POINT_DICT,
                              UT_Vector3(p4.x(), p4.y(), p4.z()));
    }
}

} // namespace

int
GU_MetaContours::build(GU_Detail &output, const GU_Detail &source, int slices, int axis, int depth,
                       const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    if (slices <= 0 || axis < 0 || axis > 2 || depth < 1 || &output == &source)
        return 0;
    slices = std::min(slices, MAX_SLICES);
    depth = std::min(depth, MAX_DEPTH);
    // The detail's own density tree, refilled with the group's metaballs.
    GU_Detail &src = const_cast<GU_Detail &>(source);
    GEO_MetaNode *field = src.buildMetaCache(group);
    if (!field || !src.metaCache())
        return 0;
    UT_BoundingBox box;
    if (field->getBounds(box).y() <= 0 || !(box.bound(2 * axis) <= box.bound(2 * axis + 1)))
        return 0;
    // A box that is not finite (placements out of range) has no planes.
    for (int k = 0; k < 6; k++)
        if (!std::isfinite(box.bound(k)))
            return 0;

    unsigned firstPoint = output.numPoints();
    GU_Poll boss(interrupt);
    int started = boss.opStart("Building metaball contours");
    Slicer slicer(output, *field, axis, depth);
    float lo = box.bound(2 * axis), step = (box.bound(2 * axis + 1) - lo) / float(slices + 1);
    float position = lo + step / 2;
    int made = 0;
    for (int k = 0; started && k < slices; k++) {
        if (boss.opInterrupt())
            break;
        made += slicer.slice(box, position);
        position += step;
    }
    boss.opEnd();
    if (output.numPoints() > firstPoint)
        blendAttributes(output, source, *src.metaCache(), firstPoint);
    return made;
}

int
GU_Detail::buildMetaContours(const GU_Detail *source, const GB_PrimitiveGroup *group, int planes,
                             int axis, int setting, UT_Interrupt *interrupt)
{
    if (!source)
        return 0;
    return GU_MetaContours::build(*this, *source, planes, axis, setting, group, interrupt);
}
