// The QEL function library side by side with plain C++:
//  - a per-point program run through the geometry binding over a
//    10^6-point detail (gather, run, scatter) against a loop doing the
//    same arithmetic on the same positions in a flat array of x, y, z
//    floats; beside them the same loop reading and writing the positions
//    through the detail, our storage's own cost;
//  - the turbulence op over 10^6 points in batches of 256 against direct
//    UT_Noise::turbulence calls;
//  - colormap@SPFF over 10^6 varying (u, v) in batches of 256 against
//    direct calls of the map's interpolated lookup;
//  - the 4-wide routines of sub@FF and mul@P4 against their plain
//    functions on 256-element batches.
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "math/UT_Noise.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_Texture.h"
#include "tests/qel/QEL_LibHarness.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPoints = 1000000;

void fillDetail(GU_Detail &gdp)
{
    for (int i = 0; i < kPoints; i++)
        gdp.appendPoint()->setPos(UT_Vector4((float)(i % 1000), (float)(i / 1000), 0.5f, 1));
}

const char *theProgram = "_decl s float const 1.5\n_decl d vector const 0.25 0.5 1\n"
                         "_decl t vector local\nset t P\nmul t s\nadd t d\nset P t\n";

void BM_PointProgramThroughBinding(benchmark::State &state)
{
    QELsetVaryingSize(256);
    QELinstallLibrary();
    QEL_GeoContext ctx("Sop");
    ctx.addOpGroups(QEL_GROUP_ALL);
    QELaddGeoOps(ctx, 1);
    GU_Detail gdp;
    fillDetail(gdp);
    auto code = std::make_unique<QEL_Code>(ctx);
    code->loadText(theProgram);
    code->setName("bench");
    QEL_Code *c = ctx.adoptCode(std::move(code));
    const char *argv[] = {"bench"};
    std::unique_ptr<QEL_Instance> inst(
        c->createInstance(1, argv, nullptr, QELgetGeoWritableGlobals(), 256));
    QEL_GeoData data;
    QEL_AttribBinding attribs(222);
    data.bindInstance(inst.get());
    attribs.match(gdp, *inst);
    for (auto _ : state)
        QELrunGeoProgram(*inst, data, attribs, gdp, nullptr, 0.0f, 1.0f, 1.0f / 24);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PointProgramThroughBinding)->Unit(benchmark::kMillisecond);

// The loop through the detail: each point's position read and written in
// its point record.
void BM_PointLoopThroughDetail(benchmark::State &state)
{
    GU_Detail gdp;
    fillDetail(gdp);
    for (auto _ : state) {
        for (unsigned i = 0; i < gdp.numPoints(); i++) {
            UT_Vector4 &p = gdp.point(i)->getPos();
            p.x() = p.x() * 1.5f + 0.25f;
            p.y() = p.y() * 1.5f + 0.5f;
            p.z() = p.z() * 1.5f + 1.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PointLoopThroughDetail)->Unit(benchmark::kMillisecond);

// The yardstick: the detail's positions in a flat array of x, y, z floats
// (made outside the timing), the same arithmetic in one loop over it.
void BM_PointLoopFlat(benchmark::State &state)
{
    std::vector<float> pos;
    {
        GU_Detail gdp;
        fillDetail(gdp);
        pos.reserve(size_t(kPoints) * 3);
        for (unsigned i = 0; i < gdp.numPoints(); i++)
            for (int k = 0; k < 3; k++)
                pos.push_back(gdp.point(i)->getPos()(k));
    }
    for (auto _ : state) {
        float *p = pos.data();
        for (size_t i = 0, n = pos.size(); i < n; i += 3) {
            p[i] = p[i] * 1.5f + 0.25f;
            p[i + 1] = p[i + 1] * 1.5f + 0.5f;
            p[i + 2] = p[i + 2] * 1.5f + 1.0f;
        }
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PointLoopFlat)->Unit(benchmark::kMillisecond);

std::vector<float> positions(int n)
{
    std::vector<float> p((size_t)n * 3);
    for (int i = 0; i < n * 3; i++)
        p[(size_t)i] = (float)(i % 977) * 0.013f;
    return p;
}

void BM_TurbulenceOp(benchmark::State &state)
{
    auto ctx = qellibtest::newLibContext();
    const std::vector<float> pos = positions(256);
    qellibtest::OpCall call(*ctx, "onoise@FVIFF",
                            {qellibtest::Vy('F', std::vector<float>(256)),
                             qellibtest::Vy('V', pos), qellibtest::UI(3), qellibtest::UF(0.5f),
                             qellibtest::UF(1.0f)},
                            256);
    for (auto _ : state)
        for (int b = 0; b < kPoints / 256; b++)
            call.run(false);
    state.SetItemsProcessed(state.iterations() * (kPoints / 256) * 256);
}
BENCHMARK(BM_TurbulenceOp)->Unit(benchmark::kMillisecond);

void BM_TurbulenceDirect(benchmark::State &state)
{
    UT_Noise noise(0);
    noise.setType(0);
    noise.setSeed(1964);
    const std::vector<float> pos = positions(256);
    std::vector<float> out(256);
    for (auto _ : state) {
        for (int b = 0; b < kPoints / 256; b++)
            for (int i = 0; i < 256; i++)
                out[(size_t)i] = noise.turbulence(
                    UT_Vector3(pos[3 * (size_t)i], pos[3 * (size_t)i + 1], pos[3 * (size_t)i + 2]),
                    3, 0.5f, 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (kPoints / 256) * 256);
}
BENCHMARK(BM_TurbulenceDirect)->Unit(benchmark::kMillisecond);

// A 256 x 256 map registered in the texture cache under its name, and 256
// (u, v) pairs spread over it.
struct BenchMap {
    IMG_Raster image{256, 256};
    IMG_TextureMap holder{"qel_bench_map", &image};
    std::vector<float> us, vs;
    BenchMap()
    {
        for (short y = 0; y < 256; y++)
            for (short x = 0; x < 256; x++)
                if (UT_RGBA *p = image.getPixel(x, y))
                    p->r = (unsigned char)x, p->g = (unsigned char)y, p->b = 7, p->a = 255;
        for (int i = 0; i < 256; i++) {
            us.push_back((float)(i * 37 % 256) / 256.0f + 0.001f);
            vs.push_back((float)(i * 91 % 256) / 256.0f + 0.002f);
        }
    }
};

void BM_ColormapOp(benchmark::State &state)
{
    BenchMap m;
    auto ctx = qellibtest::newLibContext();
    qellibtest::OpCall call(*ctx, "colormap@SPFF",
                            {qellibtest::US("qel_bench_map"),
                             qellibtest::Vy('P', std::vector<float>(256 * 4)),
                             qellibtest::Vy('F', m.us), qellibtest::Vy('F', m.vs)},
                            256);
    call.hook(0);
    for (auto _ : state)
        for (int b = 0; b < kPoints / 256; b++)
            call.run(true);
    call.hook(1);
    state.SetItemsProcessed(state.iterations() * (kPoints / 256) * 256);
}
BENCHMARK(BM_ColormapOp)->Unit(benchmark::kMillisecond);

void BM_ColormapDirect(benchmark::State &state)
{
    BenchMap m;
    IMG_TextureMap map("qel_bench_map");
    map.setFiltering(0, 1);
    std::vector<float> out(256 * 4);
    for (auto _ : state) {
        for (int b = 0; b < kPoints / 256; b++)
            for (int i = 0; i < 256; i++)
                map.lookup(&map, map.getEntry(), m.us[(size_t)i], m.vs[(size_t)i],
                           &out[4 * (size_t)i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (kPoints / 256) * 256);
}
BENCHMARK(BM_ColormapDirect)->Unit(benchmark::kMillisecond);

// The 4-wide routine (the unmasked dispatch) or the plain unmasked
// function of an op on one 256-element batch.
void wideOrPlain(benchmark::State &state, const char *op, std::vector<qellibtest::Arg> args)
{
    auto ctx = qellibtest::newLibContext();
    qellibtest::OpCall call(*ctx, op, std::move(args), 256);
    QEL_Op *o = ctx->findOp(op);
    const bool wide = state.range(0) != 0;
    for (auto _ : state) {
        if (wide)
            call.runDispatch();
        else
            call.run(false);
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.SetLabel(wide && o->unmaskedDispatch ? "4-wide" : "plain");
}

void BM_SubFF(benchmark::State &state)
{
    wideOrPlain(state, "sub@FF",
                {qellibtest::Vy('F', std::vector<float>(256, 3)), qellibtest::UF(0.5f)});
}
BENCHMARK(BM_SubFF)->Arg(0)->Arg(1);

void BM_MulP4(benchmark::State &state)
{
    std::vector<float> m(16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 2.0f;
    m[12] = 1.0f;
    wideOrPlain(state, "mul@P4",
                {qellibtest::Vy('P', std::vector<float>(256 * 4, 1)), qellibtest::U('4', m)});
}
BENCHMARK(BM_MulP4)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
