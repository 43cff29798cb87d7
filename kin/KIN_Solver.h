// The solvers that pose a KIN_Chain, and their registry.
#pragma once

#include <memory>

#include "kin/KIN_Chain.h"

class KIN_Solver {
public:
    explicit KIN_Solver(KIN_Chain &chain) : myChain(chain) {}
    virtual ~KIN_Solver() = default;
    KIN_Solver(const KIN_Solver &) = delete;
    KIN_Solver &operator=(const KIN_Solver &) = delete;

    virtual const char *getName() const = 0;
    // Writes the posed chain into out; returns 1, or 0 when the request
    // cannot be solved.
    virtual int solve(const KIN_SolveRequest &request, KIN_Chain &out) = 0;
    // 1 when a change of the chain means this solver must be made again:
    // a replaced bone list or a changed carried flag.
    virtual int changed(KIN_Change change)
    {
        return change == KIN_Change::BONES || change == KIN_Change::FLAG;
    }

protected:
    KIN_Chain &chain() { return myChain; }
    const KIN_Chain &chain() const { return myChain; }

private:
    KIN_Chain &myChain;
};

using KIN_SolverFactory = std::unique_ptr<KIN_Solver> (*)(KIN_Chain &);

struct KIN_SolverEntry {
    const char *name;
    KIN_SolverFactory factory;
};

// The registered solvers, most recently registered first: "constraint",
// "inverse", "rest", "curve".
const std::vector<KIN_SolverEntry> &KINgetSolverRegistry();
// A new solver of that exact name bound to chain, or null.
std::unique_ptr<KIN_Solver> KINcreateSolver(const char *name, KIN_Chain &chain);
