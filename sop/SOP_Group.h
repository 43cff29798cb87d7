// The group operator: copies its input and edits the point and primitive
// groups of the copy. In one cook, in this order, it can create a group (by
// number, bounding volume, facing or edges, then a per-element expression),
// combine up to four groups into one, rename a group, convert a group
// between points and primitives, and destroy groups.
#pragma once

#include <memory>
#include <string>

#include "sop/SOP_GroupSelect.h"
#include "sop/SOP_Node.h"
#include "util/UT_String.h"

class GB_PointGroup;
class GQ_Detail;
class GU_RayTree;
class PRM_Template;
struct GU_GroupParms;

// The "Create" steps that "enable" switches on.
enum SOP_GroupEnable {
    SOP_GROUP_ENABLE_NUMBER = 0x1,
    SOP_GROUP_ENABLE_BOUNDING = 0x2,
    SOP_GROUP_ENABLE_NORMAL = 0x4,
    SOP_GROUP_ENABLE_EDGES = 0x8,
};
static_assert(SOP_GROUP_ENABLE_BOUNDING == 2 && SOP_GROUP_ENABLE_EDGES == 8,
              "the bits stored with the node");

class SOP_Group : public SOP_Node {
public:
    SOP_Group(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Group() override;

    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;
    void inputChanged(int index) override;

    // Writes the numbers of the output's selected points (Entity Points) or
    // primitives as runs ("0-3 5 ") into Pattern.
    void transferSelection(float t);
    static int transferCallback(void *node, int, float t);
    // Group name menus: Group Name first (when set and a step is enabled),
    // then input 0's groups.
    static void buildGroupNameMenu(void *owner, PRM_Name *items, int max, int, int);

private:
    // The Create steps; false when the cook ends there with severity.
    bool createPoints(OP_Context &ctx, const UT_String &name, int enable, int &severity);
    bool createPrimitives(OP_Context &ctx, const UT_String &name, int enable, int &severity);
    void groupUnsharedPoints(GQ_Detail &quad, GB_PointGroup *group, const char *name);
    void combine(int tab);
    // New Name and Convert Name are read at the cook's time t.
    void rename(float t);
    void convert(int tab, float t);
    void destroyGroups();
    void collectGroup(GB_Group *group, void *data);
    void fillParms(OP_Context &ctx, GU_GroupParms &parms, int enable);
    // Ends a cook early: unlocks, gathers the errors, returns the severity.
    int endCook();

    SOP_ElementVariables myVars;
    std::unique_ptr<GU_RayTree> myBoundTree;
    const OP_Node *myBoundSource = nullptr;
    int myBoundCookCount = -1;
    // Filled while the cook reads its parameters.
    UT_String myPattern;
    bool myHasCamera = false;
    UT_Vector3 myCamera{0, 0, 0};
    // The group the cook leaves as the output's selection, by kind (0
    // points, 1 primitives) and name.
    int mySelectKind = -1;
    std::string mySelectName;
};

PRM_Template *SOPgetGroupTemplates();
