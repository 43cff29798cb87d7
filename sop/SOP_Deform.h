// The deform operator: moves captured points with the regions that
// captured them, blending each point's positions under its regions' moves
// since the capture by its capture weights.
#pragma once

#include <vector>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "sop/SOP_Node.h"
#include "util/UT_Budget.h"

class GEO_TransformPrim;
class PRM_Template;

class SOP_Deform : public SOP_Node {
public:
    SOP_Deform(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Deform() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // One region of a cook: where it stands now against where it stood at
    // the capture.
    struct Region {
        bool resolved = false;
        bool stretch = false;
        UT_Matrix4 capture;   // C: the inverse of the region at the capture
        UT_Matrix4 placement; // P times O: the region now
        UT_Matrix4 xform;     // C P O, without stretching
        UT_Matrix3 normalXform;
        float ratio[4] = {1, 1, 1, 1};
    };

    // Reads the input's capture data into the kept buffers; false (after
    // an error) when the memory budget has no room for them.
    bool readCaptureData(const GU_Detail &input);
    void dropCaptureData();
    // Resolves region r from the input's capture attributes; 0 after an
    // error naming its path.
    int resolveRegion(int r, const GU_Detail &input, OP_Context &ctx);
    // The matrix that moves the kept position pos under a stretching
    // region (the others keep one matrix for the cook).
    void regionMatrix(const Region &reg, const UT_Vector3 &pos, UT_Matrix4 &m,
                      UT_Matrix3 *normal) const;
    void deform(const GU_Detail &input, const GB_PointGroup *group, int doNormals,
                OP_Context &ctx);

    std::vector<UT_Vector3> myPositions;
    std::vector<UT_Vector3> myNormals;
    std::vector<int> myRegionIndex;
    std::vector<float> myWeights;
    int myPairs = 0;
    UT_HeldBytes myCaptureBytes;
    bool myCaptureRead = false;
    std::vector<Region> myRegions; // during a cook only
};

PRM_Template *SOPgetDeformTemplates();
