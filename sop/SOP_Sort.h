// The sort operator: reorders the points and then the primitives of its
// input, renumbering both, without moving anything.
#pragma once

#include <vector>

#include "geo/GEO_KeptCopy.h"
#include "gu/GU_Sort.h"
#include "sop/SOP_Node.h"

class PRM_Template;
class UT_PtrArray;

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
    void sortList(OP_Context &ctx, UT_PtrArray &list, bool points, const Settings &s);

    // Puts the input into gdp: only its values when its structure is the
    // one last copied (the elements go back into the input's order first),
    // the whole input otherwise.
    void takeInput(OP_Context &ctx);

    // Kept between cooks so that a warm sort allocates nothing.
    GU_SortScratch myScratch;
    // The input's structure at the last whole copy, and gdp's points and
    // primitives in the input's order as that copy left them.
    GEO_KeptCopy myKept;
    std::vector<void *> myPointOrder, myPrimOrder;
};

PRM_Template *SOPgetSortTemplates();
