// The vertex operator: adds, keeps or removes the vertex attributes "Cd",
// "Alpha", "uv" and "creaseweight" of its input's copy, setting the added
// ones per vertex from parameters evaluated once for every vertex. Local
// variables give the current point, primitive and vertex, the existing
// attribute values and the bounding box of the first input and of an
// optional second one.
#pragma once

#include "math/UT_BoundingBox.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"

class GEO_Primitive;
class GEO_Vertex;
class PRM_Template;

// What the operator does with one attribute.
enum SOP_VertexMode {
    SOP_VERTEX_KEEP = 0,
    SOP_VERTEX_ADD = 1,
    SOP_VERTEX_REMOVE = 2
};
static_assert(SOP_VERTEX_KEEP == 0 && SOP_VERTEX_REMOVE == 2,
              "vertex modes keep their menu values");

// The local variables of one input (the second input's are these plus
// SOP_VERTEX_INPUT2). Indices 23 and 50 name nothing.
enum SOP_VertexVariable {
    SOP_VERTEX_PT = 0, SOP_VERTEX_NPT, SOP_VERTEX_PR, SOP_VERTEX_NPR,
    SOP_VERTEX_VTX, SOP_VERTEX_NVTX,
    SOP_VERTEX_CEX, SOP_VERTEX_CEY, SOP_VERTEX_CEZ,
    SOP_VERTEX_BBX, SOP_VERTEX_BBY, SOP_VERTEX_BBZ,
    SOP_VERTEX_MAPU, SOP_VERTEX_MAPV, SOP_VERTEX_MAPW,
    SOP_VERTEX_CR, SOP_VERTEX_CG, SOP_VERTEX_CB, SOP_VERTEX_CA,
    SOP_VERTEX_CREASE,
    SOP_VERTEX_TX, SOP_VERTEX_TY, SOP_VERTEX_TZ,
    SOP_VERTEX_NX = 24, SOP_VERTEX_NY, SOP_VERTEX_NZ,
    SOP_VERTEX_INPUT2 = 27
};
static_assert(SOP_VERTEX_CREASE == 19 && SOP_VERTEX_TZ == 22 &&
                  SOP_VERTEX_NZ == 26,
              "vertex variables keep their indices");

class SOP_Vertex : public SOP_Node {
public:
    SOP_Vertex(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
        parmIndexCache();
    }
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;

    // The entries of the parameter index cache that every vertex node
    // reads its parameters through: made once, by the first node
    // constructed, and kept for the life of the process.
    static constexpr int theParmCacheSize = 9;
    static int *parmIndexCache();

private:
    // One of the four attributes: where it lives in the output (while it
    // is added), in both inputs' vertices and points, and the mode of the
    // last cook.
    struct Attrib {
        int out = -1;
        int vertex[2] = {-1, -1};
        int point[2] = {-1, -1};
        int lastMode = SOP_VERTEX_KEEP;
    };
    // Brings one attribute to its mode; 1 when it deleted an attribute
    // (which moves the others' offsets).
    int prepare(Attrib &a, const char *name, int size, const float *def,
                int mode);
    float inputValue(int input, int index);

    // How one component of a value parameter is read for every vertex: a
    // value without a channel once per cook, an expression that is just
    // one of the variables straight from the variable, anything else
    // through the expression each time.
    struct ValuePlan {
        enum Kind { CONSTANT, VARIABLE, EXPRESSION } kind = EXPRESSION;
        float value = 0.0f;
        int variable = -1;
        const char *parm = nullptr;
        int *cache = nullptr;
        int component = 0;
    };
    void planValue(ValuePlan &plan, const char *parm, int *cache, int component,
                   float t);
    float planned(const ValuePlan &plan, float t);
    // Whether the variable reads an attribute (or normal) its input lacks;
    // then fallback is what it reads.
    bool readsMissingAttribute(int index, float &fallback) const;
    const UT_BoundingBox &pointBox(int input);

    const GU_Detail *myIn[2] = {nullptr, nullptr};
    int myPrimNum = 0;
    int myVtx = -1;
    const GEO_Primitive *myInPrim[2] = {nullptr, nullptr};
    int myVtxCount[2] = {0, 0};
    const GEO_Vertex *myInVtx[2] = {nullptr, nullptr};
    int myPointCount[2] = {0, 0};
    int myPrimCount[2] = {0, 0};
    UT_BoundingBox myBox[2];
    bool myBoxValid[2] = {false, false};
    Attrib myAttribs[4];
    int myNormal[2] = {-1, -1};
};

PRM_Template *SOPgetVertexTemplates();
const OP_LocalVariable *SOPgetVertexVariables();
