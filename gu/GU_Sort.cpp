// Sorting arrays of points and primitives by keys, at random, by shifting
// and by reversal.

#include "gu/GU_Sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"
#include "util/UT_Rand.h"

namespace {

const char *const theSortLabel = "Sorting";

// Orders keys ascending and equal keys by the element number before the
// sort; keys that are not numbers are set apart before sorting.
struct KeyBefore {
    bool operator()(const GU_SortScratch::Key &a, const GU_SortScratch::Key &b) const
    {
        return a.key < b.key || (!(b.key < a.key) && a.num < b.num);
    }
};

struct NumBefore {
    bool operator()(const GU_SortScratch::Key &a, const GU_SortScratch::Key &b) const
    {
        return a.num < b.num;
    }
};

template <typename It>
bool
ascendingNumbers(It begin, It end)
{
    for (It i = begin; i != end && i + 1 != end; ++i)
        if (i[1].num < i[0].num)
            return false;
    return true;
}

// The bits of a float key as an unsigned integer of the same order (-0
// taken as 0).
uint32_t
orderedBits(float key)
{
    key += 0.0f;
    uint32_t u;
    std::memcpy(&u, &key, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// One stable counting pass over the first count keys by the 11-bit digit
// that digit gives, from one buffer into the other.
template <typename Digit>
void
countingPass(const std::vector<GU_SortScratch::Key> &from, std::vector<GU_SortScratch::Key> &to,
             size_t count, Digit digit)
{
    size_t buckets[2049] = {0};
    for (size_t i = 0; i < count; i++)
        buckets[digit(from[i]) + 1]++;
    for (size_t b = 0; b < 2048; b++)
        buckets[b + 1] += buckets[b];
    for (size_t i = 0; i < count; i++)
        to[buckets[digit(from[i])]++] = from[i];
}

// Sorts the first count keys (all numbers) by key, equal keys by element
// number, with stable counting passes: first by number when the keys are
// not in number order already, then by key in passes of 11, 11 and 10
// bits. keys holds the result. False for few keys, which a comparison sort
// does as well.
bool
radixSort(std::vector<GU_SortScratch::Key> &keys, std::vector<GU_SortScratch::Key> &spare,
          size_t count, bool inNumberOrder)
{
    if (count < 512)
        return false;
    std::vector<GU_SortScratch::Key> *from = &keys, *to = &spare;
    auto pass = [&](auto digit) {
        countingPass(*from, *to, count, digit);
        std::swap(from, to);
    };
    if (!inNumberOrder) {
        int top = 0;
        for (size_t i = 0; i < count; i++) {
            if (keys[i].num < 0)
                return false;
            top = std::max(top, keys[i].num);
        }
        for (int shift = 0; shift == 0 || (top >> shift) > 0; shift += 11) {
            pass([shift](const GU_SortScratch::Key &k) {
                return (uint32_t(k.num) >> shift) & 2047u;
            });
        }
    }
    for (int shift : {0, 11, 22})
        pass([shift](const GU_SortScratch::Key &k) {
            return (orderedBits(k.key) >> shift) & 2047u;
        });
    // The keys that are not numbers stay past count in keys.
    if (from != &keys)
        std::copy(from->begin(), from->begin() + long(count), keys.begin());
    return true;
}

// Keys of the elements, with the scratch of the caller or a local one.
class KeyedSort {
public:
    KeyedSort(UT_PtrArray &elements, GU_SortScratch *scratch)
        : myElements(elements), myScratch(scratch ? *scratch : myOwn)
    {
        myScratch.keys.resize(elements.count());
        for (unsigned i = 0; i < elements.count(); i++)
            myScratch.keys[i] = {0.0f, static_cast<GB_Element *>(elements[i])->getNum(),
                                 elements[i]};
    }
    GU_SortScratch::Key *keys() { return myScratch.keys.data(); }
    size_t count() const { return myScratch.keys.size(); }
    // Writes the sorted order back into the array.
    void finish()
    {
        std::vector<GU_SortScratch::Key> &keys = myScratch.keys, &spare = myScratch.spare;
        const size_t n = keys.size();
        if (myScratch.reuse) {
            if (sameKeys(keys, myScratch.lastKeys) && myScratch.lastResult.size() == n) {
                for (size_t i = 0; i < n; i++)
                    myElements[unsigned(i)] = myScratch.lastResult[i];
                return;
            }
            myScratch.lastKeys = keys;
        }
        spare.resize(n);
        // Keys that are not numbers go last, by number, so that the
        // comparison stays a strict weak order; both parts keep their
        // order.
        size_t numbers = 0;
        for (const GU_SortScratch::Key &k : keys)
            if (!std::isnan(k.key))
                spare[numbers++] = k;
        size_t nans = numbers;
        for (const GU_SortScratch::Key &k : keys)
            if (std::isnan(k.key))
                spare[nans++] = k;
        keys.swap(spare);
        auto begin = keys.begin(), split = keys.begin() + long(numbers);
        if (!radixSort(keys, spare, numbers, ascendingNumbers(begin, split)))
            std::sort(begin, split, KeyBefore());
        if (!ascendingNumbers(split, keys.end()))
            std::sort(split, keys.end(), NumBefore());
        for (size_t i = 0; i < n; i++)
            myElements[unsigned(i)] = keys[i].element;
        if (myScratch.reuse)
            myScratch.lastResult.assign(myElements.data(), myElements.data() + n);
    }

private:
    // Bit for bit: a key that is not a number matches itself.
    static bool sameKeys(const std::vector<GU_SortScratch::Key> &a,
                         const std::vector<GU_SortScratch::Key> &b)
    {
        static_assert(sizeof(GU_SortScratch::Key) == sizeof(float) + sizeof(int) + sizeof(void *),
                      "a key has no padding to compare");
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    }

    UT_PtrArray &myElements;
    GU_SortScratch myOwn;
    GU_SortScratch &myScratch;
};

UT_Vector3
pointPos(const void *e)
{
    const UT_Vector4 &p = static_cast<const GEO_Point *>(e)->getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

UT_Vector3
primBoxCentre(const void *e)
{
    UT_BoundingBox box;
    static_cast<const GEO_Primitive *>(e)->getBBox(&box);
    return UT_Vector3(box.center(0), box.center(1), box.center(2));
}

UT_Vector3
primBaryCentre(const void *e)
{
    return static_cast<const GEO_Primitive *>(e)->baryCenter();
}

int
clampAxis(int axis)
{
    return axis < 0 || axis > 2 ? 0 : axis;
}

// A key for every element from its position, polling the interrupt every
// 256 elements; an interruption leaves the remaining keys at 0.
template <typename Pos, typename Key>
void
keyedSort(UT_PtrArray &elements, GU_SortScratch *scratch, Pos pos, Key key, UT_Interrupt *interrupt)
{
    KeyedSort sort(elements, scratch);
    GU_Poll intr(interrupt);
    if (intr.opStart(theSortLabel)) {
        GU_SortScratch::Key *k = sort.keys();
        for (size_t i = 0; i < sort.count(); i++) {
            if ((i & 255u) == 0 && i && intr.opInterrupt())
                break;
            k[i].key = key(pos(k[i].element));
        }
    }
    intr.opEnd();
    sort.finish();
}

bool
tinyDirection(const UT_Vector3 &d)
{
    return std::fabs(d.x()) < 1e-5f && std::fabs(d.y()) < 1e-5f && std::fabs(d.z()) < 1e-5f;
}

// The squared distance of p's foot on the line (o, d) from the world
// origin, negative on the side d points away from.
struct VectorKey {
    UT_Vector3 o, d;
    float dd;
    float operator()(const UT_Vector3 &p) const
    {
        const float t = ((p.x() - o.x()) * d.x() + (p.y() - o.y()) * d.y() +
                         (p.z() - o.z()) * d.z()) / dd;
        const float fx = o.x() + d.x() * t, fy = o.y() + d.y() * t, fz = o.z() + d.z() * t;
        const float len = fx * fx + fy * fy + fz * fz;
        return d.x() * p.x() + d.y() * p.y() + d.z() * p.z() < 0 ? -len : len;
    }
};

struct ProximityKey {
    UT_Vector3 c;
    float operator()(const UT_Vector3 &p) const
    {
        const float x = p.x() - c.x(), y = p.y() - c.y(), z = p.z() - c.z();
        return x * x + y * y + z * z;
    }
};

template <typename Pos>
void
axisSort(UT_PtrArray &elements, int axis, GU_SortScratch *scratch, Pos pos)
{
    // Only the keys are computed here: no interrupt scope.
    axis = clampAxis(axis);
    KeyedSort sort(elements, scratch);
    GU_SortScratch::Key *k = sort.keys();
    for (size_t i = 0; i < sort.count(); i++)
        k[i].key = pos(k[i].element)(axis);
    sort.finish();
}

} // namespace

void
GUsortPointsByAxis(UT_PtrArray &points, int axis, GU_SortScratch *scratch)
{
    axisSort(points, axis, scratch, pointPos);
}

void
GUsortPrimsByAxis(UT_PtrArray &prims, int axis, GU_SortScratch *scratch)
{
    axisSort(prims, axis, scratch, primBoxCentre);
}

void
GUsortPointsByVector(GU_Detail *, UT_PtrArray &points, const UT_Vector3 &origin,
                     const UT_Vector3 &direction, GU_SortScratch *scratch, UT_Interrupt *interrupt)
{
    if (tinyDirection(direction))
        return;
    VectorKey key{origin, direction,
                  direction.x() * direction.x() + direction.y() * direction.y() +
                      direction.z() * direction.z()};
    keyedSort(points, scratch, pointPos, key, interrupt);
}

void
GUsortPrimsByVector(GU_Detail *, UT_PtrArray &prims, const UT_Vector3 &origin,
                    const UT_Vector3 &direction, GU_SortScratch *scratch, UT_Interrupt *interrupt)
{
    if (tinyDirection(direction))
        return;
    VectorKey key{origin, direction,
                  direction.x() * direction.x() + direction.y() * direction.y() +
                      direction.z() * direction.z()};
    keyedSort(prims, scratch, primBoxCentre, key, interrupt);
}

void
GUsortPointsByProximity(GU_Detail *, UT_PtrArray &points, const UT_Vector3 &point,
                        GU_SortScratch *scratch, UT_Interrupt *interrupt)
{
    keyedSort(points, scratch, pointPos, ProximityKey{point}, interrupt);
}

void
GUsortPrimsByProximity(GU_Detail *, UT_PtrArray &prims, const UT_Vector3 &point,
                       GU_SortScratch *scratch, UT_Interrupt *interrupt)
{
    keyedSort(prims, scratch, primBaryCentre, ProximityKey{point}, interrupt);
}

void
GUsortPointsByVertexOrder(GU_Detail *gdp, UT_PtrArray &points, GU_SortScratch *scratch,
                          UT_Interrupt *interrupt)
{
    if (!gdp)
        return;
    GU_SortScratch own;
    GU_SortScratch &s = scratch ? *scratch : own;
    const unsigned n = gdp->numPoints();
    // marks[k]: point k not taken yet.
    s.marks.assign(n, 1);
    s.order.clear();
    s.order.reserve(n);
    // An interruption keeps the order as far as the walk got: the points
    // of the primitives walked so far, then every other point in its old
    // order (a scope that does not start walks nothing).
    GU_Poll intr(interrupt);
    const bool started = intr.opStart(theSortLabel) != 0;
    for (unsigned i = 0; started && i < gdp->numPrimitives(); i++) {
        if ((i & 255u) == 0 && i && intr.opInterrupt())
            break;
        const GEO_Primitive *prim = gdp->primitive(i);
        for (int v = 0; v < prim->getVertexCount(); v++) {
            GEO_Point *pt = prim->getVertex(unsigned(v)).getPt();
            if (!pt || pt->getNum() < 0 || unsigned(pt->getNum()) >= n)
                continue;
            if (s.marks[unsigned(pt->getNum())]) {
                s.marks[unsigned(pt->getNum())] = 0;
                s.order.push_back(pt);
            }
        }
    }
    intr.opEnd();
    for (unsigned k = 0; k < n; k++)
        if (s.marks[k])
            s.order.push_back(gdp->point(k));
    points.clear();
    points.resize(unsigned(s.order.size()));
    for (void *p : s.order)
        points.append(p);
}

void
GUshuffle(UT_PtrArray &elements, int seed, UT_Interrupt *interrupt)
{
    UTsrand48(seed);
    GU_Poll intr(interrupt);
    if (intr.opStart(theSortLabel)) {
        const unsigned n = elements.count();
        for (unsigned k = n, step = 0; k >= 1; k--, step++) {
            if ((step & 255u) == 0 && step && intr.opInterrupt())
                break;
            const unsigned r = unsigned(UTdrand48() * double(k));
            std::swap(elements[k - 1], elements[r < k ? r : k - 1]);
        }
    }
    intr.opEnd();
}

void
GUshift(UT_PtrArray &elements, int offset)
{
    elements.cycle(offset);
}

void
GUreverse(UT_PtrArray &elements, UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    if (intr.opStart(theSortLabel)) {
        const unsigned n = elements.count();
        for (unsigned i = 0; i < n / 2; i++) {
            if ((i & 255u) == 0 && i && intr.opInterrupt())
                break;
            std::swap(elements[i], elements[n - 1 - i]);
        }
    }
    intr.opEnd();
}

void
GU_Detail::shiftVertices(int uOffset, int vOffset, const GB_PrimitiveGroup *grp)
{
    for (GEO_Primitive *p = primitives().head(grp); p; p = primitives().next(p, grp)) {
        if (auto *face = dynamic_cast<GEO_Face *>(p)) {
            face->shift(uOffset);
        } else if (auto *hull = dynamic_cast<GEO_Hull *>(p)) {
            if (uOffset)
                hull->cycleU(uOffset);
            if (vOffset)
                hull->cycleV(vOffset);
        }
    }
}

void
GU_Detail::reversePrimitives(const GB_PrimitiveGroup *grp)
{
    for (GEO_Primitive *p = primitives().head(grp); p; p = primitives().next(p, grp))
        p->reverse();
    const int n = findNormalAttribute(GEO_POINT_DICT);
    if (n < 0)
        return;
    GB_PointGroup *used = nullptr;
    if (grp) {
        used = pointGroups().newWorkingGroup("__gu_reversed_points__", 1);
        for (GEO_Primitive *p = primitives().head(grp); p; p = primitives().next(p, grp))
            p->addPointRefToGroup(*used);
    }
    for (GEO_Point *pt = points().head(used); pt; pt = points().next(pt, used)) {
        float *v = pt->getData().floatAt(n);
        v[0] = -v[0];
        v[1] = -v[1];
        v[2] = -v[2];
    }
    if (used)
        destroyPointGroup(used);
}
