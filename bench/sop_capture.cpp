// A 100 x 100 grid captured by two regions of parented objects and
// deformed while the child object turns, one frame per iteration, through
// the director as the player cooks it; beside it the same blend of two
// region matrices per point written by hand over flat arrays (linear blend
// skinning).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"
#include "util/UT_ErrorManager.h"

namespace {

// The first row builds a small project from command text in Scene, then for each frame turns bone2
// and asks geo1 for its display geometry, which makes the deform follow the bone. The second row
// uses no Scene: it fills flat arrays once and blends them in a plain loop. Both handle kSide *
// kSide = 10000 points per iteration and report them as items, so their rates can be compared.
const int kSide = 100;

// Registers its director as the global root, so only one Scene should exist at a time.
struct Scene {
    std::unique_ptr<OP_Director> director;
    OBJ_Node *geo = nullptr;
    OP_Node *bone2 = nullptr;
    Scene()
    {
        APinstallModules();
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        // Used for both rows and cols, which gives the point count that the benchmark checks
        // before timing.
        const std::string side = std::to_string(kSide);
        run("opcf /obj\nopadd geo bone1\nopadd geo bone2\nopwire bone1 -0 bone2\n"
            "opparm bone2 t ( 0 0.5 0 )\nopadd geo geo1\n"
            "opcf /obj/bone1\nopadd cregion cregion\n"
            "opparm cregion orient 1 t ( 0 -0.5 0 ) tcap ( 1.2 0.3 1.2 ) bcap ( 1.2 0.3 1.2 )\n"
            "opcf /obj/bone2\nopadd cregion cregion\n"
            "opparm cregion orient 1 t ( 0 0.5 0 ) tcap ( 1.2 0.3 1.2 ) bcap ( 1.2 0.3 1.2 )\n"
            "opcf /obj/geo1\nopadd grid grid1\n"
            "opparm grid1 size ( 2 2 ) rows " + side + " cols " + side + "\n"
            "opadd capture capture1\nopwire grid1 -0 capture1\n"
            "opparm capture1 rootbone bone1 captregionsop 1 weightFrom 1 captframe 1\n"
            "opadd deform deform1\nopwire capture1 -0 deform1\nopset -d on deform1");
        // Null if the node is missing or of another type, so a failed command shows up here and
        // not as a crash in the loop.
        geo = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
        bone2 = director->findNode("/obj/bone2");
    }
    ~Scene()
    {
        // The global pointers are cleared while the director still exists, so that they do not
        // dangle once it is destroyed.
        OPsetRootNetwork(nullptr);
        OPsetRootNode(nullptr);
        director.reset();
        UTgetErrorManager()->clearErrors();
    }
    void run(const std::string &lines)
    {
        // Runs the text line by line. For "a\nb" the first pass runs "a" and sets at to 2; the
        // second finds no newline, runs "b" and stops. Text ending in a newline runs one empty
        // command last.
        for (size_t at = 0; at <= lines.size();) {
            const size_t end = lines.find('\n', at);
            const std::string line =
                lines.substr(at, end == std::string::npos ? end : end - at);
            director->getCommandManager()->execute(line.c_str(), 0, nullptr, nullptr, 1);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
};

void BM_CaptureDeformFrame(benchmark::State &state)
{
    Scene scene;
    if (!scene.geo || !scene.bone2) {
        state.SkipWithError("scene not built");
        return;
    }
    // This untimed cook absorbs the cost of the first build and shows that the network yields the
    // full grid.
    const GEO_Detail *first = scene.geo->getDisplayGeometry(0.0f);
    if (!first || first->numPoints() != unsigned(kSide * kSide)) {
        state.SkipWithError("deform did not cook");
        return;
    }
    int frame = 1;
    for (auto _ : state) {
        // Frame 1 is time 0, so the first timed frame is 2, at 1/24 second.
        frame++;
        const float t = float(frame - 1) / 24.0f;
        // The angle runs from 0 to 89 and wraps, so it differs between consecutive frames and an
        // earlier result cannot simply be returned.
        scene.bone2->setFloat("r", float(frame % 90), 2, t);
        const GEO_Detail *g = scene.geo->getDisplayGeometry(t);
        benchmark::DoNotOptimize(g);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_CaptureDeformFrame)->Unit(benchmark::kMicrosecond);

// Each point's position blended from two affine matrices by two weights,
// read from flat arrays into a preallocated output.
void BM_BlendTwoMatricesPlainLoop(benchmark::State &state)
{
    const size_t n = size_t(kSide) * size_t(kSide);
    std::vector<float> pos(n * 3), w(n * 2), out(n * 3);
    for (size_t i = 0; i < n; i++) {
        // Columns and rows map to -1 up to 0.98. The row comes from i / kSide, an integer division
        // that must happen before the conversion to float.
        pos[i * 3] = float(i % kSide) / kSide * 2 - 1;
        pos[i * 3 + 1] = float(i / kSide) / kSide * 2 - 1;
        pos[i * 3 + 2] = 0;
        w[i * 2] = 0.25f + 0.5f * float(i % 7) / 7;
        w[i * 2 + 1] = 1 - w[i * 2];
    }
    // Nine values hold the 3 x 3 part by rows and the last three the translation, for points taken
    // as row vectors.
    float m[2][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                      {0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 0, 0, 1, 0.1f, 0.2f, 0}};
    for (auto _ : state) {
        // Changing the matrix each time keeps the compiler from computing the result once for all
        // iterations.
        m[1][9] += 1e-6f;
        for (size_t i = 0; i < n; i++) {
            const float *p = &pos[i * 3];
            float acc[3] = {0, 0, 0}, sum = 0;
            // With weights 0.25 and 0.75, the point (1, 0, 0) goes to (1, 0, 0) and about (0.9,
            // 0.8, 0), which blend to (0.925, 0.6, 0).
            for (int r = 0; r < 2; r++) {
                const float *a = m[r];
                const float wr = w[i * 2 + size_t(r)];
                for (int k = 0; k < 3; k++)
                    acc[k] += wr * (p[0] * a[k] + p[1] * a[3 + k] + p[2] * a[6 + k] + a[9 + k]);
                sum += wr;
            }
            // Dividing by the sum normalizes the weights. Here they add up to 1, so it changes
            // little but keeps the work in the loop; a sum of 0 would have no valid result.
            for (int k = 0; k < 3; k++)
                out[i * 3 + size_t(k)] = acc[k] / sum;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_BlendTwoMatricesPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
