// The sphere operator: one sphere as a sphere primitive, a geodesic
// polygon sphere, a mesh, or a NURB or Bezier surface. With an input the
// sphere takes the input's bounding sphere.
#pragma once

#include "gu/GU_PrimSphere.h"
#include "math/UT_BoundingSphere.h"
#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Sphere : public SOP_Node {
public:
    SOP_Sphere(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Sphere() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // The input's bounding sphere, kept so that its stored points keep
    // their block from cook to cook.
    UT_BoundingSphere myInputBounds;
    // The polygon form's working arrays, kept so that warm cooks grow
    // none.
    GU_SphereScratch myScratch;
};

PRM_Template *SOPgetSphereTemplates();
