// The level-of-detail operator: its output is a copy of input 0, carrying a
// cache of progressively reduced versions of the mesh (of input 1, a
// reference version of the same points, when it is wired) and a distance
// threshold, so that the viewers draw coarser versions from afar. The cache
// is built only when the parameters that shape it or the reduced input
// change; a change of the distance alone only refreshes the threshold.
#pragma once

#include <memory>

#include "gu/GU_PolyConvexer.h"
#include "sop/SOP_Node.h"

class GU_LODMeshCache;
class PRM_Template;

class SOP_LOD : public SOP_Node {
public:
    SOP_LOD(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_LOD() override;
    int cookGeometry(OP_Context &ctx) override;
    void inputChanged(int index) override;

    // How often the cache was rebuilt (for tests and the info text).
    int buildCount() const { return myBuildCount; }

private:
    // The cache while the node holds it; between cooks the output detail
    // holds it and the node takes it back at the start of the next cook.
    std::unique_ptr<GU_LODMeshCache> myCache;
    // The values of the last build: step, distance, minimum, border,
    // length, polygons only, triangulate, strips (-1: never built).
    float myLast[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int myBuiltFromCookCount = -1;
    int myRebuildInput[2] = {1, 1};
    int myBuildCount = 0;
    // The working arrays of the convex splits, kept from cook to cook.
    GU_PolyConvexer mySplitter;
};

PRM_Template *SOPgetLODTemplates();
