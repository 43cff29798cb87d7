#include "sop/SOP_Install.h"

#include "sop/SOP_CameraView.h"
#include "sop/SOP_ExprFunctions.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Trace.h"
#include "util/UT_HookList.h"

namespace {

// Inert until the composite family is built: no composite operator is a
// material.
int inertCopMaterialTest(OP_Node *) { return 0; }

// Inert until the composite family is built: no image is read.
int inertCopImageReader(OP_Node *, const OP_Context &, IMG_Raster &) { return -1; }

// Inert until the object family is plugged in: no node is a camera.
int inertCameraReader(OP_Node *, float, OP_CameraView *) { return 0; }

} // namespace

void SOPinstall()
{
    // The operator table is filled when the object family makes its
    // tables (the program's start-up plugs its surface installer in there).
    SOPsetCopMaterialTest(inertCopMaterialTest);
    SOPsetCopImageReader(inertCopImageReader);
    SOPsetCameraReader(inertCameraReader);
    // Parameters of any family read geometry through these from the start.
    SOPinstallExpressionFunctions();
}

void SOPlistHooks(UT_HookList &list)
{
    SOP_CopMaterialTest test = SOPgetCopMaterialTest();
    list.add("SOPsetCopMaterialTest", test != nullptr,
             test == inertCopMaterialTest, "the composite family is built");
    SOP_CopImageReader images = SOPgetCopImageReader();
    list.add("SOPsetCopImageReader", images != nullptr,
             images == inertCopImageReader, "the composite family is built");
    SOP_CameraReader cameras = SOPgetCameraReader();
    list.add("SOPsetCameraReader", cameras != nullptr,
             cameras == inertCameraReader, "the object family is plugged in");
}

const UT_ModuleHooks SOPmoduleHooks = {"sop", SOPinstall, SOPlistHooks, nullptr};
