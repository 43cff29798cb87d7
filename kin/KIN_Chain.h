// A chain of bones rooted at the origin, posed by a named solver.
//
// The tip is found by starting at the origin and, from the last bone to the
// first, translating by (0, 0, -length) and rotating by the bone's angles;
// vectors are rows, so each bone's rotation acts in the frame at the tip of
// the bone before it. The chain caches the solver it last made and discards
// it when a change of its bones asks for that (KIN_Solver::changed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kin/KIN_Bone.h"
#include "kin/KIN_Request.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

class KIN_Solver;
class UT_TransformOrder;

// Change notifications handed to KIN_Solver::changed.
enum class KIN_Change : int {
    BONES = 0,    // bones replaced or recounted
    LENGTH = 1,
    VALUE = 2,    // a dampening value
    ROTATION = 3,
    FLAG = 4,     // a carried flag
};

// The transform order every bone rotation is built and taken apart in: TSR,
// rotation order ZYX.
const UT_TransformOrder &KINgetTransformOrder();
// A bone's rotation (degrees) as a matrix in that order.
UT_Matrix4 KINboneRotation(float rx, float ry, float rz);
// Angles (degrees) of the rotation part of m in that order; false when m
// holds no rotation.
bool KINextractAngles(const UT_Matrix4 &m, UT_Vector3 &degrees);

class KIN_Chain {
public:
    KIN_Chain();
    KIN_Chain(const KIN_Chain &src);
    KIN_Chain &operator=(const KIN_Chain &src) { return assign(src); }
    ~KIN_Chain();

    // Copies the bones' values and clones their limits; the cached solver
    // is kept unless the bone count changes.
    KIN_Chain &assign(const KIN_Chain &src);

    int getBoneCount() const { return int(bones.size()); }
    KIN_Bone *getBone(int index);
    const KIN_Bone *getBone(int index) const;
    void setBoneCount(int n);
    void clearBones();

    void setBone(int index, float length, const UT_Vector3 &rotation,
                 float value, int flag);
    void setAngle(int index, int axis, float degrees);
    void setRotation(int index, const UT_Vector3 &degrees);

    KIN_BoneLimits *getLimits(int index);
    const KIN_BoneLimits *getLimits(int index) const;
    void setLimits(int index, std::unique_ptr<KIN_BoneLimits> limits);

    void getEndPosition(UT_Vector3 &out) const;
    // n + 1 entries each: entry i is the root of bone i and the axes of the
    // frame its rotation acts in; entry n is the tip.
    void getJoints(UT_Vector3 *positions, UT_Vector3 *xAxes,
                   UT_Vector3 *yAxes, UT_Vector3 *zAxes) const;
    void getJoints(std::vector<UT_Vector3> &positions,
                   std::vector<UT_Vector3> &xAxes,
                   std::vector<UT_Vector3> &yAxes,
                   std::vector<UT_Vector3> &zAxes) const;

    void notifySolver(KIN_Change change);

    // Poses out by the solver registered under solverName, made when no
    // solver of that name is cached. A name no solver bears ("none",
    // "capture") copies this chain into out. Returns the solver's answer.
    int solve(const char *solverName, const KIN_SolveRequest &request,
              KIN_Chain &out);

    // The solver cached by the last solve, or null.
    const KIN_Solver *getSolver() const { return solver.get(); }

private:
    std::vector<std::unique_ptr<KIN_Bone>> bones;
    std::unique_ptr<KIN_Solver> solver;
    std::string solverName;
    bool hasName = false;
    KIN_SolveRequest request;
};
