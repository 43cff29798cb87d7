/*
 * Turns a constant list of rows into operator types and offers them to a table. One template
 * function supplies the constructor of each row, a process-wide flag keeps the work to one run,
 * and the type count comes from the same list.
 */
#include "sop/SOP_PlayerPack.h"

#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_LineThick.h"
#include "sop/SOP_Rectangle.h"
#include "sop/SOP_Texture.h"

namespace {

template <typename T>
OP_Node *construct(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new T(net, name, type);
}

struct PackRow {
    const char *name;
    const char *label;
    OP_Constructor ctor;
    PRM_Template *(*templates)();
    int minInputs;
    int maxInputs;
    unsigned flags;
};

const PackRow thePack[] = {
    {"linethick", "Line Thick", construct<SOP_LineThick>,
     SOPgetLineThickTemplates, 1, 1, 0},
    {"rectangle", "Rectangle", construct<SOP_Rectangle>,
     SOPgetRectangleTemplates, 0, 1, OP_TYPE_SORT_FIRST},
    {"texture", "Texture", construct<SOP_Texture>, SOPgetTextureTemplates, 1,
     1, 0},
};
static_assert(OP_TYPE_SORT_FIRST == 0x2, "the generator flag of the types");

bool theInstalled = false;

} // namespace

void SOPinstallPlayerOperators(OP_OperatorTable *table)
{
    if (theInstalled || !table)
        return;
    // Not set on a null table, so such a call leaves a later one free to install.
    theInstalled = true;
    for (const PackRow &r : thePack) {
        auto *type = new OP_OperatorType(
            r.name, r.label, r.ctor, r.templates(), r.minInputs, r.maxInputs,
            static_cast<const OP_LocalVariable *>(nullptr), r.flags);
        // A refused type is still owned here and is freed at once.
        if (!table->addOperator(type))
            delete type;
    }
}

int SOPgetPlayerTypeCount() { return int(sizeof(thePack) / sizeof(thePack[0])); }
