// The "inverse" chain solver on chains of 2 and 8 bones, beside KDL's
// Levenberg-Marquardt position solver (ChainIkSolverPos_LMA) on the same
// chains (each bone an X and a Y joint and its length) and the same
// reachable targets, weighted for position only. Both cycle through 64
// targets; KDL starts every solve from the previous answer, as the chain
// solver starts from its cached poses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kin/KIN_Solver.h"

#ifdef KV_HAVE_KDL
#include <kdl/chain.hpp>
#include <kdl/chainiksolverpos_lma.hpp>
#endif

namespace {

struct Setup {
    std::vector<float> lengths;
    std::vector<UT_Vector3> targets;
};

Setup makeSetup(int bones)
{
    std::mt19937 rng(81);
    std::uniform_real_distribution<float> len(0.5f, 1.5f), unit(-1, 1), frac(0.3f, 0.9f);
    Setup s;
    float reach = 0;
    for (int i = 0; i < bones; ++i) {
        s.lengths.push_back(len(rng));
        reach += s.lengths.back();
    }
    for (int k = 0; k < 64; ++k) {
        UT_Vector3 d(unit(rng), unit(rng), unit(rng));
        d.normalize();
        s.targets.push_back(d * (reach * frac(rng)));
    }
    return s;
}

void BM_KinInverse(benchmark::State &state)
{
    const Setup s = makeSetup(int(state.range(0)));
    KIN_Chain chain;
    chain.setBoneCount(int(s.lengths.size()));
    for (size_t i = 0; i < s.lengths.size(); ++i)
        chain.setBone(int(i), s.lengths[i], UT_Vector3(10, 5, 0), 1, int(i));
    KIN_Chain out;
    KIN_SolveRequest req;
    size_t k = 0;
    for (auto _ : state) {
        req.inverse.target = s.targets[k++ % s.targets.size()];
        chain.solve("inverse", req, out);
        benchmark::DoNotOptimize(out.getBone(0)->rx);
    }
}
BENCHMARK(BM_KinInverse)->Arg(2)->Arg(8);

#ifdef KV_HAVE_KDL
void BM_KdlLma(benchmark::State &state)
{
    const Setup s = makeSetup(int(state.range(0)));
    KDL::Chain chain;
    for (float l : s.lengths) {
        chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotX)));
        chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotY),
                                      KDL::Frame(KDL::Vector(0, 0, -l))));
    }
    Eigen::Matrix<double, 6, 1> weights;
    weights << 1, 1, 1, 0, 0, 0;
    double reach = 0;
    for (float l : s.lengths)
        reach += l;
    KDL::ChainIkSolverPos_LMA solver(chain, weights, 1e-3 * reach * 1e-3 * reach, 500);
    KDL::JntArray q(chain.getNrOfJoints()), result(chain.getNrOfJoints());
    for (unsigned i = 0; i < q.rows(); ++i)
        q(i) = 0.1;
    size_t k = 0;
    for (auto _ : state) {
        const UT_Vector3 &t = s.targets[k++ % s.targets.size()];
        KDL::Frame goal(KDL::Vector(t[0], t[1], t[2]));
        solver.CartToJnt(q, goal, result);
        q = result;
        benchmark::DoNotOptimize(result(0));
    }
}
BENCHMARK(BM_KdlLma)->Arg(2)->Arg(8);
#endif

} // namespace

BENCHMARK_MAIN();
