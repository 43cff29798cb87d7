// The primitive operator: a copy of its first input whose primitives
// (those of a group, or all) are edited one at a time: transformed about a
// pivot, onto the points of a template geometry, or towards an object;
// given primitive colours, alpha, crease weights and textures; opened,
// closed, clamped and reordered; metaball weights and particle render
// settings set. Its parameters may read the primitive being edited through
// local variables.
#pragma once

#include <memory>
#include <vector>

#include "math/UT_Vector3.h"
#include "sop/SOP_Node.h"

class GB_Detail;
class GB_Primitive;
class GD_Primitive;
class GEO_Point;
class GEO_Primitive;
class GEO_SplineSurface;
class PRM_Template;
struct CH_LocalVariable;

// The "dorot" menu.
enum SOP_PrimitiveRotate {
    SOP_PRIM_ROTATE_OFF = 0,
    SOP_PRIM_ROTATE_ON = 1,
    SOP_PRIM_ROTATE_MATCH = 2
};
static_assert(SOP_PRIM_ROTATE_OFF == 0 && SOP_PRIM_ROTATE_MATCH == 2,
              "template modes are the menu indices");

class SOP_Primitive : public SOP_Node {
public:
    SOP_Primitive(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Primitive() override;
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;

private:
    struct Edit; // what one cook holds for the primitive edits

    void resetContext();
    void startElement(GB_Primitive *element, const GB_Detail *detail, int profiles);
    void editPrimitive(GEO_Primitive *prim, Edit &edit, OP_Context &ctx);
    void editProfile(GEO_SplineSurface *surface, GD_Primitive *profile, Edit &edit,
                     OP_Context &ctx);
    void transformPrimitive(GEO_Primitive *prim, Edit &edit, OP_Context &ctx);
    void changeShape(GEO_Primitive *prim, Edit &edit, OP_Context &ctx);

    // The element being edited (a primitive, or a trim profile of a
    // surface), the detail that holds it, and what its variables have
    // computed.
    GB_Primitive *myElement = nullptr;
    const GB_Detail *myElementDetail = nullptr;
    int myProfileCount = -1; // -1: the element is a primitive
    const GU_Detail *myInput = nullptr;
    bool myHasCentroid = false, myHasNormal = false, myHasDirection = false;
    bool myHasBoxCentre = false;
    UT_Vector3 myCentroid{0, 0, 0}, myNormal{0, 0, 0}, myDirection{0, 0, 0};
    UT_Vector3 myBoxCentre{0, 0, 0};
    int myInputOffset[3] = {-1, -1, -1}; // "Cd", "Alpha", "creaseweight"
    int myParm[48];
    // The block of a cook's list of moved points, kept between cooks.
    std::vector<char> myMoved;
};

PRM_Template *SOPgetPrimitiveTemplates();
const CH_LocalVariable *SOPgetPrimitiveVariables();
