// What the group and delete operators share: the 44 local variables of
// their per-element filter expression, the geometry type menu and the type
// masks it selects, the backface camera menu, and the camera position in
// the space of the object holding an operator.
#pragma once

#include "math/UT_BoundingBox.h"
#include "math/UT_Vector3.h"

class GB_Group;
class GEO_Point;
class GEO_Primitive;
class GU_Detail;
class OP_Context;
class PRM_ChoiceList;
class PRM_Name;
class SOP_Node;
class UT_Interrupt;
struct CH_LocalVariable;

// Ids of the local variables, in the order of the operator type's table.
enum SOP_ElementVariable {
    SOP_EVAR_N = 0,
    SOP_EVAR_PT,
    SOP_EVAR_NPT,
    SOP_EVAR_CEX, SOP_EVAR_CEY, SOP_EVAR_CEZ,
    SOP_EVAR_TX, SOP_EVAR_TY, SOP_EVAR_TZ,
    SOP_EVAR_WEIGHT,
    SOP_EVAR_BBX, SOP_EVAR_BBY, SOP_EVAR_BBZ,
    SOP_EVAR_NX, SOP_EVAR_NY, SOP_EVAR_NZ,
    SOP_EVAR_MAPU, SOP_EVAR_MAPV, SOP_EVAR_MAPW,
    SOP_EVAR_CR, SOP_EVAR_CG, SOP_EVAR_CB,
    SOP_EVAR_CA,
    SOP_EVAR_MASS, SOP_EVAR_DRAG, SOP_EVAR_TENSION, SOP_EVAR_SPRINGK,
    SOP_EVAR_LIFE, SOP_EVAR_AGE, SOP_EVAR_DIST,
    SOP_EVAR_VX, SOP_EVAR_VY, SOP_EVAR_VZ,
    SOP_EVAR_UPX, SOP_EVAR_UPY, SOP_EVAR_UPZ,
    SOP_EVAR_ID, SOP_EVAR_PSCALE,
    SOP_EVAR_PR, SOP_EVAR_NPR,
    SOP_EVAR_DX, SOP_EVAR_DY, SOP_EVAR_DZ,
    SOP_EVAR_CREASE,
    SOP_EVAR_COUNT
};
static_assert(SOP_EVAR_WEIGHT == 9 && SOP_EVAR_CA == 22 && SOP_EVAR_ID == 36 &&
                  SOP_EVAR_CREASE == 43 && SOP_EVAR_COUNT == 44,
              "variable ids keep the operator table's numbering");

// The variable table of the group and delete operator types.
const CH_LocalVariable *SOPgetElementVariables();

// The "geotype" menu (All Types, then the thirteen single kinds).
PRM_ChoiceList &SOPgeometryTypeMenu();
// The primitive type mask of a "geotype" value: every type for 0, an empty
// mask outside 0 to 13.
unsigned SOPgeometryTypeMask(int geotype);

// The backface camera menu: "__no_object__" "none", a separator, then the
// objects of "/obj".
PRM_ChoiceList &SOPbackfaceObjectMenu();

// The position of the object camera (a child of "/obj") in the space of the
// object that holds node: the origin through the camera's world transform
// and the holder's inverse world transform. Depends node on the camera (data
// and name) and on the holder (data). 1 when found; SOP warning 4 when the
// camera is missing; 0 without a warning when no object holds node.
int SOPbackfaceCamera(SOP_Node *node, const char *camera, OP_Context &ctx, UT_Vector3 &pos);

// The values of the element variables during an expression pass over the
// points or the primitives of one detail.
class SOP_ElementVariables {
public:
    // No current element, nothing bound; N's detail stays.
    void reset();
    // What N answers, in and out of a pass: the element count of the
    // detail the operator reads, less one.
    void setCount(int count) { myCount = count; }
    // Starts a point pass over detail: attribute offsets, point count and
    // point bounding box.
    void bindPoints(const GU_Detail *detail);
    // Starts a primitive pass: primitive attribute offsets, the point box
    // centre.
    void bindPrimitives(const GU_Detail *detail);
    void setPoint(const GEO_Point *pt) { myPoint = pt; myPrim = nullptr; }
    void setPrimitive(const GEO_Primitive *prim);
    void clearCurrent() { myPoint = nullptr; myPrim = nullptr; }

    float value(int id);

private:
    float pointValue(int id) const;
    float primitiveValue(int id);
    float pointFloat(int offset, int component, float absent) const;
    float primFloat(int offset, int component, float absent) const;

    int myCount = 0;
    const GU_Detail *myDetail = nullptr;
    const GEO_Point *myPoint = nullptr;
    const GEO_Primitive *myPrim = nullptr;
    int myPointCount = 0;
    int myPrimCount = 0;
    UT_Vector3 myBoxMin{0, 0, 0}, myBoxSize{0, 0, 0}, myBoxCentre{0, 0, 0};
    // Point attributes.
    int myCd = -1, myAlpha = -1, myN = -1, myUv = -1, myMass = -1, myDrag = -1,
        myTension = -1, mySpringk = -1, myV = -1, myUp = -1, myLife = -1, myDist = -1,
        myId = -1, myPscale = -1;
    // Primitive attributes.
    int myPrimCd = -1, myPrimAlpha = -1, myCrease = -1;
    // The current primitive's barycentre, normal and direction, each made
    // on first use.
    unsigned myValid = 0;
    UT_Vector3 myBary{0, 0, 0}, myNormal{0, 0, 0}, myDir{0, 0, 0};
};

// The expression pass of the group and delete operators: every point (or
// primitive) of gdp in order is made current in vars and added to group
// (as an ordered member when ordered) when node's "filter" parameter
// evaluates at time t to anything but 0; no element is current afterwards.
// Polled on interrupt every 256 elements: a stop (the user's, or the
// frame's budget) ends the pass with what it added so far.
void SOPfilterElements(SOP_Node &node, SOP_ElementVariables &vars, GU_Detail &gdp, bool points,
                       GB_Group &group, int ordered, float t, UT_Interrupt *interrupt);
