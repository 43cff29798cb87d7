// The sort operator: reorders the points and then the primitives of its
// input, renumbering both, without moving anything.
#pragma once

#include <vector>

#include "geo/GEO_KeptCopy.h"
#include "gu/GU_Sort.h"
#include "math/UT_Vector3.h"
#include "sop/SOP_Node.h"
#include "util/UT_PtrArray.h"

class PRM_Template;

// The entries of the "ptsort" menu. The "primsort" menu lacks
// SOP_SORT_VERTEX_ORDER, so its indices from "By x" on are one lower.
enum SOP_SortMethod {
    SOP_SORT_NONE = 0,
    SOP_SORT_VERTEX_ORDER = 1,
    SOP_SORT_BY_X = 2,
    SOP_SORT_BY_Y = 3,
    SOP_SORT_BY_Z = 4,
    SOP_SORT_REVERSE = 5,
    SOP_SORT_RANDOM = 6,
    SOP_SORT_SHIFT = 7,
    SOP_SORT_PROXIMITY = 8,
    SOP_SORT_VECTOR = 9,
    SOP_SORT_OBJECT = 10
};
static_assert(SOP_SORT_VERTEX_ORDER == 1 && SOP_SORT_OBJECT == 10,
              "the point sort menu keeps its stored indices");

class SOP_Sort : public SOP_Node {
public:
    SOP_Sort(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
        myPointScratch.reuse = true;
        myPrimScratch.reuse = true;
    }
    ~SOP_Sort() override;
    int cookGeometry(OP_Context &ctx) override;

    // The point menu's method of a "primsort" index.
    static int primitiveMethod(int menuIndex);

private:
    struct Settings {
        int method;
        int seed, offset;
        UT_Vector3 prox, dir;
        const char *object;
    };
    // The origin and direction of the named object's -Z axis in world
    // space, registering the object as an extra input; false when there
    // is no such object.
    bool objectAxis(OP_Context &ctx, const char *name, UT_Vector3 &origin, UT_Vector3 &dir);
    // Sorts list, of owner's points or primitives, by s.
    void sortList(OP_Context &ctx, GU_Detail *owner, UT_PtrArray &list, bool points,
                  const Settings &s);

    // Puts the input into gdp. True when gdp holds the input's structure
    // from an earlier cook: only the values are written then (the points'
    // alone when pointsOnly), into the elements that stand for the
    // input's, and gdp keeps the order the last cook left. Otherwise the
    // whole input is copied, in its order.
    bool takeInput(OP_Context &ctx, GU_Detail *in, bool &pointsOnly);
    // The sorts of a whole copy, on gdp's own lists.
    void sortWhole(OP_Context &ctx, const Settings &point, const Settings &prim);
    // The sorts of a values-only copy: the order the sorts give the
    // input's lists, carried over to gdp's elements; gdp's lists change
    // only where that order differs from the one they have.
    void sortKept(OP_Context &ctx, GU_Detail &in, const Settings &point, const Settings &prim);
    // One list of sortKept; false (nothing changed) when the sort's result
    // cannot be carried over.
    bool orderKept(OP_Context &ctx, GU_Detail &in, bool points, const Settings &s);

    // Kept between cooks so that a warm sort allocates nothing, one for
    // each list so that a sort of unchanged keys reuses its last order.
    GU_SortScratch myPointScratch, myPrimScratch;
    UT_PtrArray mySorted;
    // What orderKept last gave each list (the input's elements), while
    // gdp's list is still in that order.
    std::vector<void *> myLastPoints, myLastPrims;
    // The input's structure at the last whole copy, and gdp's points and
    // primitives that stand for the input's, in the input's order.
    GEO_KeptCopy myKept;
    std::vector<void *> myPointOrder, myPrimOrder;
    // The input's cook count when this cook took its values, and whether
    // this cook changed the order of gdp's lists.
    int myInputCook = -1;
    bool myReordered = false;
};

PRM_Template *SOPgetSortTemplates();
