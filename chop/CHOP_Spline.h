// The Spline operator: the samples of each channel inside an interval are
// replaced by a chain of cubic segments fitted within a tolerance, read as
// Bezier curves (solving for each sample's parameter) or as cubic Hermite
// pieces. The fitted control points are kept and saved, so that with
// Compute Knots off the stored curves are replayed.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

class UT_CurveFit;
class UT_Interrupt;

PRM_Template *CHOPgetSplineTemplates();

// One fitted curve: 3n + 1 points (x an absolute sample index, y a
// value) for n segments; segment j uses points 3j .. 3j + 3.
struct CHOP_SplineCurve {
    std::vector<float> x, y;
    int segments() const { return x.size() >= 4 ? (int)(x.size() - 1) / 3 : 0; }
};

// The value of segment points x[0..3], y[0..3] at position at: the Bezier
// curve (its parameter found by a safeguarded Newton search) or the cubic
// Hermite piece with the handles' slopes.
float CHOPsplineBezier(const float *x, const float *y, float at);
float CHOPsplineCubic(const float *x, const float *y, float at);

class CHOP_Spline : public CHOP_Node {
public:
    CHOP_Spline(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Spline() override;
    int cookMyChop(OP_Context &ctx) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    int getCurveCount() const { return (int)myCurves.size(); }
    const CHOP_SplineCurve &getCurve(int i) const { return myCurves[(size_t)i]; }

private:
    void fitTrack(const CL_Track &track, CHOP_SplineCurve &curve, OP_Context &ctx, int type);
    int evaluateTrack(const CHOP_SplineCurve &curve, CL_Track &track, int type,
                      UT_Interrupt *interrupt);

    int myBase = -1;
    std::vector<CHOP_SplineCurve> myCurves;
    std::vector<int> mySlots;
    std::vector<float> myPoints;
    std::unique_ptr<UT_CurveFit> myFitter;
    int myStart = 0;
    int myEnd = 0;
};
