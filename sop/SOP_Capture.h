// The capture operator: at its capture frame it gives every point of its
// input a weight for each capture region (the tubes of region operators in
// an object hierarchy, or of its second input) whose volume holds the
// point, optionally corrected from an override file; at every frame it
// copies its input and writes the kept capture into the copy as the
// capture attributes that the deform operator reads.
#pragma once

#include <vector>

#include "geo/GEO_CaptureData.h"
#include "math/UT_Vector3.h"
#include "sop/SOP_Node.h"

class GEO_PrimTube;
class PRM_Template;

class SOP_Capture : public SOP_Node {
public:
    SOP_Capture(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Capture() override;
    int cookGeometry(OP_Context &ctx) override;

    const GEO_CaptureData &getCaptureData() const { return myCapture; }

private:
    // Captures the points of gdp (which holds input 0 at ctx's time) at
    // ctx; 0 when the cook must end (an error was added).
    int capture(OP_Context &ctx);
    // Makes the inputs cook at their next request, even when the running
    // frame's cooks already made them at that time.
    void forceInputCooks();
    int gatherRegions(OP_Context &ctx);
    int walkObject(OP_Node *object, OP_Context &ctx);
    int gatherFromInput(OP_Context &ctx);
    void addRegions(OP_Node *node, const GU_Detail &geo, const UT_Matrix4 *world);
    // The tube and its "tubeCapt" offset of every kept region at ctx (a
    // null tube: the region is skipped); a region whose node is gone is
    // reported once.
    void resolveRegions(OP_Context &ctx);
    // Sets the point's weight for every region holding pos; 0 when a
    // wider table is refused by the memory budget (an error was added).
    int weighPoint(int point, const UT_Vector3 &pos);
    int computeWeights(OP_Context &ctx, const GB_PointGroup *group);
    void colourPoints(OP_Context &ctx);

    GEO_CaptureData myCapture;
    int myCapturedPoints = -1;
    struct Resolved {
        const GEO_PrimTube *tube = nullptr;
        int offset = -1;
    };
    std::vector<Resolved> myResolved; // during a capture only
};

PRM_Template *SOPgetCaptureTemplates();
