// The Geometry operator: the points of a surface operator's geometry as
// channels. Static mode makes one channel per attribute component with one
// sample per point; Animated mode cooks the surface operator at every
// sample time of a range and makes one channel per point and component.
// Positions may be taken into the space of another object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "math/UT_Matrix4.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

class GB_Attribute;
class GB_AttributeDict;
class GU_Detail;
class GEO_Point;
class SOP_Node;

PRM_Template *CHOPgetGeometryTemplates();

class CHOP_Geometry : public CHOP_Node {
public:
    CHOP_Geometry(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    void checkTimeDependencies(int fromParms, int fromInputs, int fromExtraInputs) override;
    // The clip's rate is the Sample Rate parameter: no rate matching.
    int usesRateMatch() const override { return 0; }
    // The surface operator the parameters name, or null; with depend, the
    // node depends on it and its object from now on.
    SOP_Node *findSop(float t, bool depend);

private:
    // A point attribute the scope or Organize by Attribute reads: its
    // name, type and size find it again in geometry of another time, whose
    // point attributes may lie at other offsets or be missing.
    struct Attrib {
        std::string name;
        int type = 0;
        int size = 0;
        uint64_t hash = 0; // keyed hash of name
        int offset = -1;
        bool present = true; // false: not in the geometry at hand
    };
    // One selected component: the position's x .. w (attrib -1) or
    // component index of myAttribs[attrib].
    struct Component {
        int attrib = -1;
        int index = 0;
    };
    // The entry of myAttribs for a's name, type and size (added when new).
    int attribIndex(const GB_Attribute &a, const GB_AttributeDict &dict);
    // Finds every entry of myAttribs again in geo's point attributes, in
    // one walk of them: its offset there, or not present.
    void rebind(const GU_Detail &geo);
    // Parses the attribute scope against geo's point attributes; 0 (with
    // the errors added) when the scope and the rename words differ.
    int parseScope(const GU_Detail &geo, const char *scope);
    float value(const GEO_Point &p, const Component &c) const;
    void cookStatic(OP_Context &ctx, SOP_Node &sop, const char *scope, const char *group);
    void cookAnimated(OP_Context &ctx, SOP_Node &sop, const char *scope, const char *group,
                      int s0, int s1);

    int myBase = -1;
    bool myTransform = false;
    UT_DMatrix4 myMatrix;
    UT_PatternList myRename{256};
    std::vector<Component> myComponents;
    std::vector<Attrib> myAttribs;
    // Indices of myAttribs ordered by name and type, for rebind's walk.
    std::vector<int> myAttribOrder;
};
