// The attribute operator: renames and deletes the point, vertex, primitive
// and detail attributes of a copy of its input. Values stay as they are;
// only the dictionaries change.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// The "SOP" message that every problem of this operator is reported with:
// "Invalid attribute specification: "%s"".
enum { SOP_ERR_BAD_ATTRIBUTE = 33 };
static_assert(SOP_ERR_BAD_ATTRIBUTE == 33,
              "the attribute message keeps its line of the message file");

class SOP_Attribute : public SOP_Node {
public:
    SOP_Attribute(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Attribute() override;
    int cookGeometry(OP_Context &ctx) override;

    // The entries of the parameter index cache that every attribute node
    // shares (its 44 strings use the first 44).
    static constexpr int theIndexCacheSize = 75;

private:
    // One class's renames and deletion; false when an error stopped it.
    bool editClass(int which, OP_Context &ctx);
};

PRM_Template *SOPgetAttributeTemplates();
