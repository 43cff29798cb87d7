// Reordering arrays of point or primitive pointers: along an axis, along a
// direction, by distance to a point, by first use in the primitives'
// vertices, at random from a seed, by a cyclic shift, or reversed. Handed
// a detail's own point or primitive list, a sort changes the detail's
// order, and the caller renumbers the elements afterwards.
//
// Keys are compared as floats, ascending; equal keys keep the elements in
// the order of their numbers. A key that is not a number sorts after every
// other key. The keyed sorts open the operation "Sorting" on the interrupt
// they are given (null: none) and poll it every 256 elements; an
// interruption leaves the keys not computed yet at 0 and still sorts.
#pragma once

#include <vector>

#include "math/UT_Vector3.h"

class GU_Detail;
class UT_Interrupt;
class UT_PtrArray;

// Working storage of the sorts, kept by a caller that sorts every cook so
// that a warm sort allocates nothing.
//
// With reuse set, the scratch also keeps the keys and the result of its
// last keyed sort: a keyed sort of the same keys (the same elements in the
// same order, with the same numbers and the same key bits) writes that
// result again without sorting, as sorting them gives it.
struct GU_SortScratch {
    struct Key {
        float key;
        int num;
        void *element;
    };
    std::vector<Key> keys, spare;
    std::vector<void *> order;
    std::vector<unsigned char> marks;

    bool reuse = false;
    std::vector<Key> lastKeys;
    std::vector<void *> lastResult;
};

// Points (the array holds GEO_Point pointers). The axis is 0, 1 or 2 for
// x, y, z (anything else acts as x).
void GUsortPointsByAxis(UT_PtrArray &points, int axis, GU_SortScratch *scratch = nullptr);
// By the signed squared distance from the world origin of each point's
// foot on the line through origin along direction; nothing happens when
// every component of the direction lies within 1e-5 of 0.
void GUsortPointsByVector(GU_Detail *gdp, UT_PtrArray &points, const UT_Vector3 &origin,
                          const UT_Vector3 &direction, GU_SortScratch *scratch = nullptr,
                          UT_Interrupt *interrupt = nullptr);
// By the squared distance to point.
void GUsortPointsByProximity(GU_Detail *gdp, UT_PtrArray &points, const UT_Vector3 &point,
                             GU_SortScratch *scratch = nullptr, UT_Interrupt *interrupt = nullptr);
// The array becomes the detail's points in the order the primitives'
// vertices first refer to them, then the points no vertex uses in number
// order. An interruption keeps the order as far as the walk got: the points
// of the primitives walked so far, then the others in number order.
void GUsortPointsByVertexOrder(GU_Detail *gdp, UT_PtrArray &points,
                               GU_SortScratch *scratch = nullptr,
                               UT_Interrupt *interrupt = nullptr);

// Primitives (the array holds GEO_Primitive pointers): by the centre of
// their bounding box, the vector sort with that centre, or the proximity
// of their barycentre.
void GUsortPrimsByAxis(UT_PtrArray &prims, int axis, GU_SortScratch *scratch = nullptr);
void GUsortPrimsByVector(GU_Detail *gdp, UT_PtrArray &prims, const UT_Vector3 &origin,
                         const UT_Vector3 &direction, GU_SortScratch *scratch = nullptr,
                         UT_Interrupt *interrupt = nullptr);
void GUsortPrimsByProximity(GU_Detail *gdp, UT_PtrArray &prims, const UT_Vector3 &point,
                            GU_SortScratch *scratch = nullptr, UT_Interrupt *interrupt = nullptr);

// Any array: a shuffle by the 48-bit generator seeded with seed, a
// rotation by offset places toward higher indices (negative: the other
// way), and the reversed order.
void GUshuffle(UT_PtrArray &elements, int seed, UT_Interrupt *interrupt = nullptr);
void GUshift(UT_PtrArray &elements, int offset);
void GUreverse(UT_PtrArray &elements, UT_Interrupt *interrupt = nullptr);

inline void GUshufflePoints(UT_PtrArray &points, int seed) { GUshuffle(points, seed); }
inline void GUshiftPoints(UT_PtrArray &points, int offset) { GUshift(points, offset); }
inline void GUreversePoints(UT_PtrArray &points) { GUreverse(points); }
inline void GUshufflePrims(UT_PtrArray &prims, int seed) { GUshuffle(prims, seed); }
inline void GUshiftPrims(UT_PtrArray &prims, int offset) { GUshift(prims, offset); }
inline void GUreversePrims(UT_PtrArray &prims) { GUreverse(prims); }
