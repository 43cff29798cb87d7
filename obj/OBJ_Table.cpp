/*
 * Registers the object operator types in the table it is given, pairing each type's token and
 * label with a function that makes the node and with its parameter templates. The surface family
 * hooks in through an installer kept in a file-level pointer, so OBJsetSopInstaller has to run
 * before OBJaddOperators; an installer handed over afterwards is stored but not run here.
 */
#include "obj/OBJ_Table.h"

#include "obj/OBJ_Templates.h"
#include "obj/OBJ_Types.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"

namespace {

// Each class gets its own instance of this function to hand to OP_OperatorType, since the address
// of a constructor cannot be taken.
template <typename T>
OP_Node *construct(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new T(net, name, type);
}

bool theFirstCall = true;
OBJ_SopInstaller theSopInstaller = nullptr;

} // namespace

void OBJsetSopInstaller(OBJ_SopInstaller installer)
{
    theSopInstaller = installer;
}

OBJ_SopInstaller OBJgetSopInstaller() { return theSopInstaller; }

void OBJaddOperators(OP_OperatorTable *table)
{
    // A null table returns before the flag is cleared, so a later call with a real table still
    // registers the types.
    if (!theFirstCall || !table)
        return;
    // Cleared before any registration, so a call that comes back in from the installer returns at
    // once and adds nothing twice.
    theFirstCall = false;
    table->setFamilyInstalled();
    const unsigned first = OP_TYPE_SORT_FIRST;
    table->addOperator(new OP_OperatorType("cam", "Camera",
                                           construct<OBJ_Camera>,
                                           OBJgetCameraTemplates(), 0, 1,
                                           nullptr, first));
    table->addOperator(new OP_OperatorType("geo", "Geometry",
                                           construct<OBJ_Geometry>,
                                           OBJgetGeometryTemplates(), 0, 1,
                                           nullptr, first));
    table->addOperator(new OP_OperatorType("null", "Null",
                                           construct<OBJ_Null>,
                                           OBJgetNullTemplates(), 0, 1,
                                           nullptr, first));
    table->addOperator(new OP_OperatorType("bone", "Bone",
                                           construct<OBJ_Bone>,
                                           OBJgetBoneTemplates(), 0, 1,
                                           nullptr, first));
    table->addOperator(new OP_OperatorType("light", "Light",
                                           construct<OBJ_Light>,
                                           OBJgetLightTemplates(), 0, 1,
                                           nullptr, first));
    table->addOperator(new OP_OperatorType("ambient", "Ambient light",
                                           construct<OBJ_Ambient>,
                                           OBJgetAmbientTemplates(), 0, 1,
                                           nullptr, first));
    table->addOperator(new OP_OperatorType("blend", "Blend",
                                           construct<OBJ_Blend>,
                                           OBJgetBlendTemplates(), 0, 9999,
                                           nullptr, 0));
    table->addOperator(new OP_OperatorType("handle", "Handle",
                                           construct<OBJ_Handle>,
                                           OBJgetHandleTemplates(), 1, 1,
                                           nullptr, 0));
    // The surface operator table exists from now on, so that objects can
    // hold surface networks.
    OP_OperatorTable *sops = OPgetOperatorTable("Sop", "sop");
    // Without an installer the "Sop" table still exists after the call above, but nothing is put
    // into it here.
    if (theSopInstaller)
        theSopInstaller(sops);
    table->setDefaultOperator("blend");
}
