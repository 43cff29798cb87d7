// The four registered solvers: "rest" (the chain as it is), "curve" (bones
// laid along a polyline), "inverse" (bend for the target distance, then
// swing and twist onto the target) and "constraint" (cyclic coordinate
// descent within each bone's angle limits).
#pragma once

#include <vector>

#include "kin/KIN_Solver.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "math/UT_IntVector.h"

class KIN_RestSolver : public KIN_Solver {
public:
    using KIN_Solver::KIN_Solver;
    const char *getName() const override { return "rest"; }
    int solve(const KIN_SolveRequest &request, KIN_Chain &out) override;
    int changed(KIN_Change change) override { return change != KIN_Change::VALUE; }
};

class KIN_CurveSolver : public KIN_Solver {
public:
    using KIN_Solver::KIN_Solver;
    const char *getName() const override { return "curve"; }
    int solve(const KIN_SolveRequest &request, KIN_Chain &out) override;
    int changed(KIN_Change change) override { return change != KIN_Change::VALUE; }
};

// Poses stored by tip distance: [distance, rx0, ry0, rz0, rx1, ...], sorted
// by ascending distance, no two within 1e-5 of each other. A target that
// moves every frame brings a new distance every solve: the poses are held
// to a budget in bytes, past which new ones are dropped (a stored pose only
// gives the solve a nearer start).
class KIN_PoseCache {
public:
    static constexpr size_t MAX_BYTES = size_t(16) << 20;

    void add(float distance, const KIN_Chain &chain);
    void restore(float current, float target, KIN_Chain &chain) const;
    void store(float current, float distance, const KIN_Chain &chain);
    size_t size() const { return poses.size(); }
    // The distance of stored pose k, from the smallest up.
    float distance(size_t k) const { return poses[k][0]; }
    // The bytes of pose values held.
    size_t bytes() const { return floats * sizeof(float); }

private:
    // The chain's rotations after DISTANCE, as the cache holds them.
    static std::vector<float> pose(float distance, const KIN_Chain &chain);

    std::vector<std::vector<float>> poses;
    size_t floats = 0;
};

class KIN_InverseSolver : public KIN_Solver {
public:
    explicit KIN_InverseSolver(KIN_Chain &chain);
    const char *getName() const override { return "inverse"; }
    int solve(const KIN_SolveRequest &request, KIN_Chain &out) override;
    int changed(KIN_Change change) override { return change != KIN_Change::VALUE; }

    float getReach() const { return reach; }
    float getMinReach() const { return minReach; }
    const KIN_PoseCache &poseCache() const { return cache; }

private:
    void bend(KIN_Chain &out, float d);
    void twoBone(KIN_Chain &out, float d) const;
    void iterate(KIN_Chain &out, float d);
    void refine(KIN_Chain &out, float d);
    float affectorAngle(const KIN_Chain &out, const UT_Matrix4 &bone0,
                        const UT_Vector3 &dir, const UT_Vector3 &affector,
                        float d);

    KIN_PoseCache cache;
    // The budget of the running solve, and whether it ran out.
    UT_FrameBudget *budget = nullptr;
    bool stopped = false;
    UT_Vector3 restTip{0, 0, 0};
    UT_Vector3 restDir{0, 0, 0};
    float restDist = 0;
    float reach = 0;
    float minReach = 0;
    float tolerance = 0;
    float limitMargin = 0;
    float storeSpacing = 0;
    // Working storage of the iterative solve, kept between solves.
    UT_MatrixF jac;
    int jacCols = 0;
    UT_MatrixF jjt{1, 3, 1, 3};
    UT_VectorF rhs{1, 3};
    UT_IntVector perm{1, 3};
    std::vector<float> delta;
    std::vector<UT_Vector3> pos, ax, ay, az;
};

class KIN_ConstraintSolver : public KIN_Solver {
public:
    using KIN_Solver::KIN_Solver;
    const char *getName() const override { return "constraint"; }
    int solve(const KIN_SolveRequest &request, KIN_Chain &out) override;
    // The working chain takes new lengths and Z angles at every solve.
    int changed(KIN_Change change) override
    {
        return change == KIN_Change::BONES || change == KIN_Change::FLAG;
    }

private:
    void sweep(const UT_Vector3 &target);
    float signedAngle(const UT_Vector3 &axis, const UT_Vector3 &u,
                      const UT_Vector3 &v) const;

    KIN_Chain work;
    float tolerance = 0;
    // Joint positions and axes of the sweep; grown, never shrunk.
    std::vector<UT_Vector3> pos, ax, ay, az;
};
