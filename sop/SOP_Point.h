// The point operator: a copy of its first input whose points (those of a
// group, or all) are edited one at a time. Its parameters default to local
// variables that read the matching point of the first input (or, for the
// variables ending in 2, of the second), so an expression can rewrite
// positions, weights and nineteen point attributes from the point's own
// values. Each attribute is kept as it came, added, or removed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ch/CH_EvalContext.h"
#include "expr/EXPR.h"
#include "math/UT_Vector3.h"
#include "sop/SOP_Node.h"

class GB_Attribute;
class GEO_Point;
class GEO_Vertex;
class PRM_Animated;
class PRM_Parm;
class PRM_Template;
class UT_Interrupt;
struct CH_LocalVariable;

// The rows of the edited attribute table, in the order their rules apply.
enum SOP_PointAttrib {
    SOP_POINT_CD = 0,
    SOP_POINT_ALPHA,
    SOP_POINT_N,
    SOP_POINT_UV,
    SOP_POINT_MASS,
    SOP_POINT_DRAG,
    SOP_POINT_TENSION,
    SOP_POINT_SPRINGK,
    SOP_POINT_V,
    SOP_POINT_UP,
    SOP_POINT_PSCALE,
    SOP_POINT_INSTANCE,
    SOP_POINT_RADIUSF,
    SOP_POINT_SCALEF,
    SOP_POINT_RADIALF,
    SOP_POINT_NORMALF,
    SOP_POINT_EDGEF,
    SOP_POINT_EDGE_DIR,
    SOP_POINT_DIRF,
    SOP_POINT_NUM_ATTRIBS
};
static_assert(SOP_POINT_NUM_ATTRIBS == 19, "the point operator edits nineteen attributes");

// The modes of an attribute's menu (the menu index).
enum SOP_PointMode { SOP_POINT_KEEP = 0, SOP_POINT_ADD = 1, SOP_POINT_REMOVE = 2 };
static_assert(SOP_POINT_KEEP == 0 && SOP_POINT_ADD == 1 && SOP_POINT_REMOVE == 2,
              "attribute modes are the menu indices");

class SOP_Point : public SOP_Node {
public:
    SOP_Point(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Point() override;
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;

    // The attributes the local variables read, in lookup order.
    enum VarAttrib {
        VA_CD = 0,
        VA_ALPHA,
        VA_N,
        VA_UV,
        VA_MASS,
        VA_DRAG,
        VA_TENSION,
        VA_SPRINGK,
        VA_LIFE,
        VA_DIST,
        VA_V,
        VA_UP,
        VA_ID,
        VA_PSCALE,
        VA_COUNT
    };
    // The four of them that a vertex may carry instead of its point.
    enum { VA_VERTEX_COUNT = 4 };

private:
    // What the variables of one input read while a point is edited.
    struct Source {
        const GU_Detail *geo = nullptr;
        const GEO_Point *point = nullptr;
        const GEO_Vertex *vertex = nullptr;
        int count = 0;
        UT_Vector3 min{0.0f, 0.0f, 0.0f};
        UT_Vector3 size{1.0f, 1.0f, 1.0f};
        int offset[VA_COUNT];
        int vertexOffset[VA_VERTEX_COUNT];
        bool hasVertexAttribs = false;
        // The last vertex that refers to each point (by point number).
        std::vector<const GEO_Vertex *> pointVertex;
        // Point normals made for this cook when the input has none; they
        // live here, never in the input (another node's geometry).
        int normalsState = 0; // 0 not made, 1 made, -1 cannot be made
        std::vector<UT_Vector3> normals;
        // The cook's interrupt, polled while the normals are made.
        UT_Interrupt *interrupt = nullptr;
    };

    // A per-point component run from its expression's register program,
    // with the point variables it reads in registers: the channel, segment
    // and program its evaluation reaches at the cook's time, found once per
    // cook (after the first point was evaluated through the parameter,
    // which compiles the program).
    struct Direct {
        EXPR_RegisterProgram *program = nullptr; // this cook's, or null
        float *reg = nullptr;
        PRM_Animated *value = nullptr;
        std::optional<CH_EvalContext> ctx;
        // The program registerOf was last asked about for this component
        // and the variable each of its registers holds (a program kept
        // with its expression is not asked about again).
        const EXPR_RegisterProgram *known = nullptr;
        int vars = 0;
        int var[EXPR_MAX_REGISTERS] = {};
    };
    bool prepareDirect(Direct &d, PRM_Parm *parm, int component, const OP_Context &cook);
    static int registerOf(const EXPR_Value *cell, void *data);
    // The value of a point variable (by identifier) for the current point.
    float pointVariable(int index);

    void resetContext();
    void fillSource(Source &s, const GU_Detail *geo, UT_Interrupt *interrupt);
    float sourceValue(Source &s, int id);
    const UT_Vector3 *scratchNormal(Source &s);
    // The Keep/Add/No rule of one attribute; the output offset written per
    // point in this cook, or -1.
    int applyRule(int row, int mode, const GU_Detail *g0, const GB_PointGroup *group);
    void updateRationalFlags(const std::vector<char> &edited);
    void computeEdgeDirections(int offset, const GB_PointGroup *group);

    Source mySource[2];
    bool myValuesChanged[SOP_POINT_NUM_ATTRIBS] = {};
    bool myWeightsChanged = false;
    bool myGroupUsed = false;
    bool myCopyAll = false;
    std::string myGroupText;
    int myParm[64];
    // Per parameter and component (3 per parameter), made with the node.
    std::vector<Direct> myDirect;
    // While registerOf looks at the variables of a program: the context,
    // whether it was called, what the variable lookups heard, and the
    // registers handed out so far.
    const CH_EvalContext *myProbeContext = nullptr;
    bool myProbeCalled = false;
    CH_VariableProbe myProbe;
    int myProbeVars = 0;
    int myProbeVar[EXPR_MAX_REGISTERS] = {};
};

PRM_Template *SOPgetPointTemplates();
const CH_LocalVariable *SOPgetPointVariables();
