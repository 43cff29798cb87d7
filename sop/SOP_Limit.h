// The limit operator: geometry from the channels of a channel operator.
// Every sample index of the X, Y and Z channels is one point of a path;
// the path is drawn as a polygonal line, or every sample gets a polygon, a
// primitive circle, a sphere or a polygon sphere, or the samples are swept
// into a tube or a strip. Further channels scale and colour the shapes;
// the positions can be limited to a box by clamping, looping or zigzag.
#pragma once

#include <memory>
#include <vector>

#include "math/UT_Matrix3.h"
#include "math/UT_Vector3.h"
#include "sop/SOP_Node.h"

class CL_Clip;
class PRM_Template;

// What "output", "dolimit" and "dorotate" select.
enum SOP_LimitOutput {
    SOP_LIMIT_LINE = 0,
    SOP_LIMIT_POLYS = 1,
    SOP_LIMIT_CIRCLES = 2,
    SOP_LIMIT_SPHERES = 3,
    SOP_LIMIT_POLYSPHERES = 4,
    SOP_LIMIT_TUBES = 5,
    SOP_LIMIT_STRIPS = 6
};
enum SOP_LimitMode { SOP_LIMIT_OFF = 0, SOP_LIMIT_CLAMP = 1, SOP_LIMIT_LOOP = 2,
                     SOP_LIMIT_ZIGZAG = 3 };
enum SOP_LimitRotate { SOP_LIMIT_ROTATE_OFF = 0, SOP_LIMIT_ROTATE_ON = 1,
                       SOP_LIMIT_ROTATE_CUMULATIVE = 2 };

// The most divisions a shape may have, and the most points and vertices
// one cook may build (samples times divisions); beyond either the cook
// fails with a SOP error before anything is built.
enum { SOP_LIMIT_MAX_DIVISIONS = 65536 };
const long long SOP_LIMIT_MAX_ELEMENTS = 1LL << 24;

// One coordinate against [lo, hi] by the mode (lo <= hi).
float SOPlimitCoordinate(float v, float lo, float hi, int mode);

// Turns v about axis (unit) onto the side nearest ref: of the turns by
// the angle between v and ref and by 2 pi minus it, the one ending closer
// to ref (the second on a tie).
UT_Vector3 SOPalignAbout(const UT_Vector3 &v, const UT_Vector3 &ref, const UT_Vector3 &axis);

class SOP_Limit : public SOP_Node {
public:
    SOP_Limit(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Limit() override;
    int cookGeometry(OP_Context &ctx) override;

    // The clip the "net" and "chop" parameters name, cooked for ctx.
    const CL_Clip *fetchClip(OP_Context &ctx);

    // The per-sample frames kept from cook to cook.
    const std::vector<UT_Vector3> &getTangents() const { return myTangents; }
    const std::vector<UT_Vector3> &getUps() const { return myUps; }

    // A path: the points of consecutive samples from first on.
    struct Path {
        int used = 0;
        int first = 0;
        std::vector<UT_Vector3> pos;
    };

private:
    struct Build;

    void computeFrames(const float *const xyz[3], int n, float smooth,
                       bool lookat, const UT_Vector3 &target);
    void buildPaths(const float *const xyz[3], int n, OP_Context &ctx);
    Path *newPath(int first);
    void buildPath(const Path &path, const Build &b);

    std::vector<std::unique_ptr<Path>> myPaths;
    std::vector<std::unique_ptr<Path>> myPool;
    std::vector<UT_Vector3> myTangents;
    std::vector<UT_Vector3> myUps;
    // The samples of the twelve channels (X, Y, Z, radius, radius X, Y, Z,
    // alpha, red, green, blue, texture W), reused from cook to cook.
    std::vector<float> mySamples[12];
};

PRM_Template *SOPgetLimitTemplates();
