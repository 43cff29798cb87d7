/*
 * Finds camera nodes, reads their views and lists them in menus through one reader function shared
 * by the whole program. SOPsetCameraReader must run first; until then lookups give null, views
 * keep their defaults and menus hold no cameras.
 */
#include "sop/SOP_CameraView.h"

#include <cstring>

#include "op/OP_Node.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_Name.h"
#include "sop/SOP_ObjectSource.h"

namespace {

SOP_CameraReader theReader = nullptr;

// A null view asks the reader only whether the node is a camera.
int isCamera(OP_Node *node)
{
    return node && theReader && theReader(node, 0.0f, nullptr);
}

} // namespace

void SOPsetCameraReader(SOP_CameraReader reader) { theReader = reader; }
SOP_CameraReader SOPgetCameraReader() { return theReader; }

OP_Node *SOPfindCamera(const OP_Node *from, const char *name)
{
    if (!name || !*name || !strcmp(name, "__no_object__"))
        return nullptr;
    OP_Network *obj = SOPgetObjectNetwork(from);
    OP_Node *node = obj ? obj->findChild(name) : nullptr;
    return isCamera(node) ? node : nullptr;
}

void SOPreadCameraView(OP_Node *camera, float time, OP_CameraView &view)
{
    view = OP_CameraView();
    if (camera && theReader)
        theReader(camera, time, &view);
}

void SOPbuildCameraMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max <= 0)
        return;
    items[0] = PRM_Name();
    if (OP_Network *obj = SOPgetObjectNetwork(nullptr))
        OPbuildChildMenu(obj, items, max, isCamera, 0, nullptr);
}

void SOPbuildOptionalCameraMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max <= 0)
        return;
    int n = 0;
    // Both lead items need room beside at least one camera and the terminator: with max 4 that is
    // 2 + 1 + 1. Smaller menus list cameras alone.
    if (max > 3) {
        items[n++] = PRM_Name("__no_object__", "none");
        items[n++] = PRM_Name("_separator_", "");
    }
    items[n] = PRM_Name();
    if (OP_Network *obj = SOPgetObjectNetwork(nullptr))
        OPbuildChildMenu(obj, items, max, isCamera, n, nullptr);
}
