// The noise group: fractal turbulence of three generator kinds, lattice
// noise plain and periodic, cellular noise, the process-wide running
// random generator and the stateless hash of integer or floored seeds.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include "math/UT_CellNoise.h"
#include "math/UT_LatticeNoise.h"
#include "math/UT_Noise.h"
#include "util/UT_Env.h"

#include <memory>
#include <type_traits>

using namespace qellib;

namespace qelnoise {

// --- turbulence -----------------------------------------------------------------

enum Kind { kOnoise, kSnoise, kAnoise };

// The three generators, made on first use with their type and seed and
// shared by every context.
UT_Noise &generator(int kind)
{
    // The slots start null and are filled one at a time, so a kind that is never asked for is
    // never built. The kind indexes all three arrays: kAnoise is 2, which selects type 4 and seed
    // 1996. A new kind therefore needs an entry in each array and a larger array size.
    static std::unique_ptr<UT_Noise> gens[3];
    static const int types[3] = {0, 1, 4}, seeds[3] = {1964, 1965, 1996};
    if (!gens[kind]) {
        gens[kind] = std::make_unique<UT_Noise>(0);
        gens[kind]->setType(types[kind]);
        gens[kind]->setSeed(seeds[kind]);
    }
    return *gens[kind];
}

// Which overload runs also decides the dimension of the noise below: UTlatticeNoise(vec(p)) is the
// three-dimensional form for an F3 and the four-dimensional one for an F4.
inline UT_Vector3 vec(const F3 &v) { return UT_Vector3(v.v[0], v.v[1], v.v[2]); }
inline UT_Vector4 vec(const F4 &v) { return UT_Vector4(v.v[0], v.v[1], v.v[2], v.v[3]); }
inline F3 f3(const UT_Vector3 &v) { return F3{{v.x(), v.y(), v.z()}}; }
// The octave count as the generator takes it: unsigned, so a negative
// count is a huge one, of which the generator sums its most (15 octaves).
inline unsigned octaves(int32_t n) { return (unsigned)n; }

// K is a template parameter, not an argument, so that each kind becomes a separate function whose
// parameters are just the inputs of the op. That is the shape reg needs for its Fn.
template <int K> float turbF(F3 p, int32_t oct, float rough, float expo)
{
    return generator(K).turbulence(vec(p), octaves(oct), rough, expo);
}
// The short form fixes what the long one takes from the program: octave count 0, roughness 0.5 and
// exponent 1. turbV0 passes the same three values, so a change here belongs there too.
template <int K> float turbF0(F3 p) { return generator(K).turbulence(vec(p), 0, 0.5f, 1.0f); }
template <int K> F3 turbV(F3 p, int32_t oct, float rough, float expo)
{
    UT_Vector3 r;
    // The vector overload delivers its result through r, which stands between the octave count and
    // the roughness, not at the end.
    generator(K).turbulence(vec(p), octaves(oct), r, rough, expo);
    return f3(r);
}
template <int K> F3 turbV0(F3 p)
{
    UT_Vector3 r;
    generator(K).turbulence(vec(p), 0, r, 0.5f, 1.0f);
    return f3(r);
}

// --- lattice noise ----------------------------------------------------------------

float noiseFF(float x) { return UTlatticeNoise(x); }
float noiseFFF(float x, float y) { return UTlatticeNoise(x, y); }
float noiseFV(F3 p) { return UTlatticeNoise(vec(p)); }
float noiseFP(F4 p) { return UTlatticeNoise(vec(p)); }
F3 noiseVF(float x)
{
    UT_Vector3 r;
    UTlatticeNoiseVector(r, x);
    return f3(r);
}
F3 noiseVFF(float x, float y)
{
    UT_Vector3 r;
    UTlatticeNoiseVector(r, x, y);
    return f3(r);
}
F3 noiseVV(F3 p)
{
    UT_Vector3 r;
    UTlatticeNoiseVector(r, vec(p));
    return f3(r);
}
F3 noiseVP(F4 p)
{
    UT_Vector3 r;
    UTlatticeNoiseVector(r, vec(p));
    return f3(r);
}
float pnoiseFFI(float x, int32_t px) { return UTlatticeNoisePeriodic(x, px); }
float pnoiseFFFII(float x, float y, int32_t px, int32_t py)
{
    return UTlatticeNoisePeriodic(x, y, px, py);
}
float pnoiseFVIII(F3 p, int32_t px, int32_t py, int32_t pz)
{
    // In three and four dimensions the periods travel as one array in axis order; in one and two
    // they are separate arguments.
    const int per[3] = {px, py, pz};
    return UTlatticeNoisePeriodic(vec(p), per);
}
float pnoiseFPIIII(F4 p, int32_t px, int32_t py, int32_t pz, int32_t pw)
{
    const int per[4] = {px, py, pz, pw};
    return UTlatticeNoisePeriodic(vec(p), per);
}
F3 pnoiseVFI(float x, int32_t px)
{
    UT_Vector3 r;
    UTlatticeNoiseVectorPeriodic(r, x, px);
    return f3(r);
}
F3 pnoiseVFFII(float x, float y, int32_t px, int32_t py)
{
    UT_Vector3 r;
    UTlatticeNoiseVectorPeriodic(r, x, y, px, py);
    return f3(r);
}
F3 pnoiseVVIII(F3 p, int32_t px, int32_t py, int32_t pz)
{
    const int per[3] = {px, py, pz};
    UT_Vector3 r;
    UTlatticeNoiseVectorPeriodic(r, vec(p), per);
    return f3(r);
}
F3 pnoiseVPIIII(F4 p, int32_t px, int32_t py, int32_t pz, int32_t pw)
{
    const int per[4] = {px, py, pz, pw};
    UT_Vector3 r;
    UTlatticeNoiseVectorPeriodic(r, vec(p), per);
    return f3(r);
}

// --- random numbers -----------------------------------------------------------------

inline uint32_t step(uint32_t s) { return s * 1664525u + 1013904223u; }
// Maps a state to a float in [0, 1). The low 23 bits become the mantissa under the exponent of
// 1.0, giving a value in [1, 2), and subtracting 1 shifts it down. Low bits 0x400000 give
// 0x3FC00000, which is 1.5, so the result is 0.5. The largest result is 1 - 2^-23, never 1 itself.
// The upper nine bits of s have no effect on the value.
inline float unit(uint32_t s)
{
    const uint32_t u = (s & 0x7FFFFFu) | 0x3F800000u;
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f - 1.0f;
}

// The four values of the sequence of key k.
struct Quad {
    float q[4];
};
// Depends on k alone and leaves the running state untouched, so equal keys give equal values
// whatever was drawn before, and in any order of evaluation.
Quad sequence(uint32_t k)
{
    // The arithmetic is unsigned on purpose: the products overflow and wrap modulo 2^32, which is
    // defined only for unsigned types.
    const uint32_t h = k ^ ((k ^ 0xFF328300u) * (k ^ 0xE39392D1u));
    uint32_t s = (~h) * h;
    Quad out;
    for (float &q : out.q) {
        // Stepping comes before reading, so the scrambled start is not itself a result. nextValue
        // keeps the same order.
        s = step(s);
        q = unit(s);
    }
    return out;
}

// A float seed: the low 32 bits of its floor.
inline uint32_t seedOf(float x) { return (uint32_t)truncToInt(bitFloor(x)); }
// An integer seed taken through a float and its floor.
inline uint32_t seedThroughFloat(int32_t a) { return seedOf((float)a); }

// A different constant per position makes the order of the seeds count. Seeds (1, 2) give
// 0xFFFFDEAC * 0xFFFFC0DC, which wraps to 137911248, while (2, 1) give 0xFFFFDEAF * 0xFFFFC0DF,
// which wraps to 137837169. A bare product would be equal for both, and zero whenever one seed is
// zero.
inline uint32_t key2(uint32_t a, uint32_t b) { return (a ^ 0xFFFFDEADu) * (b ^ 0xFFFFC0DEu); }
inline uint32_t key3(uint32_t x, uint32_t y, uint32_t z)
{
    return (x ^ 0xFFFF3CE3u) * (y ^ 0xFFFF7BA5u) * (z ^ 0xFFFFD169u);
}
inline uint32_t key4(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    return key3(x, y, z) * (w ^ 0xFFFF0397u);
}

// Results of a key: F is q1, V is (q3, q2, q1), P is (q1, q2, q3, q4).
template <class R> R resultOf(uint32_t k);
template <> float resultOf<float>(uint32_t k) { return sequence(k).q[0]; }
// The components run backwards through the sequence. For one key the float result therefore equals
// the last component of the vector and the first component of the F4.
template <> F3 resultOf<F3>(uint32_t k)
{
    const Quad q = sequence(k);
    return F3{{q.q[2], q.q[1], q.q[0]}};
}
template <> F4 resultOf<F4>(uint32_t k)
{
    const Quad q = sequence(k);
    return F4{{q.q[0], q.q[1], q.q[2], q.q[3]}};
}

template <class R> R randI(int32_t a) { return resultOf<R>((uint32_t)a); }
// Seeds with the same floor share a result: 2.0 and 2.9 both use key 2, the key randI uses for the
// integer 2. The floor of -0.5 is -1, which becomes key 0xFFFFFFFF, again as for the integer -1.
template <class R> R randF(float a) { return resultOf<R>(seedOf(a)); }
template <class R> R randII(int32_t a, int32_t b)
{
    // The float result keys on the integers themselves, the F3 and F4 results on their values
    // after a trip through float. The keys agree while both seeds are exact as floats, but
    // 16777217 rounds to 16777216, so beyond 2^24 neighbouring seeds can merge for F3 and F4 while
    // staying apart for float.
    if (std::is_same<R, float>::value)
        return resultOf<R>(key2((uint32_t)a, (uint32_t)b));
    return resultOf<R>(key2(seedThroughFloat(a), seedThroughFloat(b)));
}
template <class R> R randFF(float a, float b) { return resultOf<R>(key2(seedOf(a), seedOf(b))); }
template <class R> R randV(F3 v)
{
    return resultOf<R>(key3(seedOf(v.v[0]), seedOf(v.v[1]), seedOf(v.v[2])));
}
template <class R> R randP(F4 v)
{
    return resultOf<R>(key4(seedOf(v.v[0]), seedOf(v.v[1]), seedOf(v.v[2]), seedOf(v.v[3])));
}

// The running state: one value per active element in ascending order.
float nextValue()
{
    // Taken by reference so that the step is stored back. The state is shared by the running
    // draws, so adding, dropping or reordering one draw changes the values that follow it.
    uint32_t &s = QELstate().randomState;
    s = step(s);
    return unit(s);
}
template <class R> R drawRunning();
template <> float drawRunning<float>() { return nextValue(); }
template <> F3 drawRunning<F3>()
{
    // Steps on local copies, then stores the last one, so the state moves on by three. The newest
    // value goes into the first component, the same reversed order as resultOf<F3>.
    uint32_t &s = QELstate().randomState;
    const uint32_t s1 = step(s), s2 = step(s1), s3 = step(s2);
    s = s3;
    return F3{{unit(s3), unit(s2), unit(s1)}};
}
// Filled in drawing order, unlike the F3 form, and moves the state on by four steps.
template <> F4 drawRunning<F4>()
{
    F4 r;
    for (float &c : r.v)
        c = nextValue();
    return r;
}

// Writes its result to argument 1 and returns the argument count plus one, as the other ops here
// do.
template <class R> int nrandom(QEL_Instance &inst, QEL_Mask &m)
{
    R *r = static_cast<R *>(inst.value(1));
    // A nonzero mask byte marks an inactive element, which is neither written nor given a draw.
    // The mask thus affects later values: with one of four elements inactive, the float form
    // advances the state by three steps and the F4 form by twelve.
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = drawRunning<R>();
    } else if (m.inactive < m.n) {
        // A single slot takes a single draw, provided some element is active. With none active the
        // state stays where it was.
        r[0] = drawRunning<R>();
    }
    return 2;
}

// One vector per call, drawn before the mask is looked at.
int urandom(QEL_Instance &inst, QEL_Mask &m)
{
    // The state advances by three steps even if no element is active, so unlike in nrandom the
    // draws that follow do not depend on the mask. Active elements all receive this same vector.
    const F3 v = drawRunning<F3>();
    F3 *r = static_cast<F3 *>(inst.value(1));
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = v;
    } else if (m.inactive < m.n) {
        r[0] = v;
    }
    return 2;
}

// --- cellular noise -----------------------------------------------------------------

// The position of element i as the cellular search takes it.
template <int Dim> struct CellPos;
// The specialisations hide how a position is laid out in the arguments, so that wnoise can treat
// all dimensions alike. The periods are read only when periodic is set.
template <> struct CellPos<1> {
    static void search(QEL_Instance &inst, int i, UT_CellNoiseHit *hits, int n, const int *per,
                       bool periodic)
    {
        const float x = argAt<float>(inst, 1, i);
        periodic ? UTcellNoisePeriodic(x, hits, n, per[0]) : UTcellNoise(x, hits, n);
    }
};
// The only case whose position spans two arguments, which is why wnoise counts posArgs separately
// from Dim.
template <> struct CellPos<2> {
    static void search(QEL_Instance &inst, int i, UT_CellNoiseHit *hits, int n, const int *per,
                       bool periodic)
    {
        const float p[2] = {argAt<float>(inst, 1, i), argAt<float>(inst, 2, i)};
        periodic ? UTcellNoisePeriodic(p, hits, n, per[0], per[1]) : UTcellNoise(p, hits, n);
    }
};
template <> struct CellPos<3> {
    static void search(QEL_Instance &inst, int i, UT_CellNoiseHit *hits, int n, const int *per,
                       bool periodic)
    {
        const UT_Vector3 p = vec(argAt<F3>(inst, 1, i));
        periodic ? UTcellNoisePeriodic(p, hits, n, per[0], per[1], per[2])
                 : UTcellNoise(p, hits, n);
    }
};
template <> struct CellPos<4> {
    static void search(QEL_Instance &inst, int i, UT_CellNoiseHit *hits, int n, const int *per,
                       bool periodic)
    {
        const UT_Vector4 p = vec(argAt<F4>(inst, 1, i));
        periodic ? UTcellNoisePeriodic(p, hits, n, per[0], per[1], per[2], per[3])
                 : UTcellNoise(p, hits, n);
    }
};

// Position arguments first (two for 2D), then the seed, the Hits
// distances and, when periodic, one period per axis.
template <int Dim, int Hits, bool Periodic> int wnoise(QEL_Instance &inst, QEL_Mask &m)
{
    // Argument numbers are 1-based. For two dimensions, four distances and periods, the position
    // is 1 and 2, the seed 3, the distances 4 to 7 and the periods 8 and 9, so argc is 9 and the
    // op returns 10.
    constexpr int posArgs = Dim == 2 ? 2 : 1;
    constexpr int seedArg = posArgs + 1;
    constexpr int axes = Dim;
    constexpr int argc = posArgs + 1 + Hits + (Periodic ? axes : 0);
    // Computed once, a varying output's element 0 is written only when
    // that element is active: an inactive element belongs to a branch the
    // program did not take, and writing it would change a value it kept.
    const bool skipVarying = m.n > 1 && m.bytes[0];
    // Runs one search for element i and stores its seed and distances. The flag once marks the
    // single computation for a uniform position, where i is 0 and stands for the whole run.
    auto one = [&](int i, bool once) {
        int per[4] = {0, 0, 0, 0};
        if (Periodic)
            for (int a = 0; a < axes; a++)
                per[a] = argAt<int32_t>(inst, seedArg + Hits + 1 + a, i);
        UT_CellNoiseHit hits[UT_CELLNOISE_MAXHITS];
        CellPos<Dim>::search(inst, i, hits, Hits, per, Periodic);
        // Decided per output, since one call may mix uniform and varying ones. A uniform output
        // has just one slot, which belongs to no particular element, so it is written even when
        // element 0 is inactive.
        auto skip = [&](int k) { return once && skipVarying && inst.isVarying(k); };
        int32_t *seed = static_cast<int32_t *>(inst.value(seedArg));
        if (!skip(seedArg))
            seed[inst.isVarying(seedArg) ? i : 0] = (int32_t)hits[0].id;
        for (int h = 0; h < Hits; h++) {
            float *f = static_cast<float *>(inst.value(seedArg + 1 + h));
            if (!skip(seedArg + 1 + h))
                f[inst.isVarying(seedArg + 1 + h) ? i : 0] = hits[h].dist;
        }
    };
    // Argument 2 is asked about only in two dimensions. In the others it is the seed, an output,
    // and says nothing about whether the position varies.
    const bool varying = inst.isVarying(1) || (Dim == 2 && inst.isVarying(2));
    if (varying && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                one(i, false);
    } else if (m.inactive < m.n) {
        one(0, true);
    }
    return argc + 1;
}

// The written arguments: the seed and the distances (0-based positions
// First to First + Count - 1).
template <int First, int Count> const int *wnoiseRefList(QEL_Op &)
{
    // Both the pointer and the array inside the lambda are static, so the list is built once per
    // First and Count and stays valid after the call returns. Two-dimensional noise with four
    // distances uses First 2 and Count 5, giving 2, 3, 4, 5, 6 and the end mark.
    static const int *list = [] {
        static int l[Count + 1];
        for (int k = 0; k < Count; k++)
            l[k] = First + k;
        l[Count] = QEL_REFLIST_END;
        return l;
    }();
    return list;
}

// The argument count comes from the template parameters, not from the text, so the two must be
// kept in step: "wnoise@VIFFIII" has seven letters, and <3, 2, true> gives 1 + 1 + 2 + 3 = 7.
template <int Dim, int Hits, bool Periodic>
void wreg(QEL_Context &ctx, const char *text)
{
    constexpr int posArgs = Dim == 2 ? 2 : 1;
    constexpr int argc = posArgs + 1 + Hits + (Periodic ? Dim : 0);
    // The 0-based position of the seed equals posArgs, because it directly follows the position.
    // Periods are inputs, so the list ends before them.
    new QEL_Op(ctx, argc, text, wnoise<Dim, Hits, Periodic>, nullptr, nullptr,
               wnoiseRefList<posArgs, Hits + 1>);
}

// R and In must match the signature of Fn and the letters after the "@", where the result comes
// first: "noise@VFF" returns an F3 and takes two floats.
template <auto Fn, class R, class... In> void reg(QEL_Context &ctx, const char *text)
{
    addLoopOp<kMap, Fn, R, In...>(ctx, text, false);
}

// The names are taken by index, and the order is not symmetrical: long then short for float, short
// then long for F3.
template <int K> void turbulenceOps(QEL_Context &ctx, const char *const names[4])
{
    reg<turbF<K>, float, F3, int32_t, float, float>(ctx, names[0]);
    reg<turbF0<K>, float, F3>(ctx, names[1]);
    reg<turbV0<K>, F3, F3>(ctx, names[2]);
    reg<turbV<K>, F3, F3, int32_t, float, float>(ctx, names[3]);
}

// The F, V and P results of one seed kind.
template <template <class> class Fn, class... In>
void randomOps(QEL_Context &ctx, const char *f, const char *v, const char *p)
{
    reg<Fn<float>::eval, float, In...>(ctx, f);
    reg<Fn<F3>::eval, F3, In...>(ctx, v);
    reg<Fn<F4>::eval, F4, In...>(ctx, p);
}
// These wrappers exist because randomOps takes a template template parameter, which accepts a
// class template but not a function template such as randI.
template <class R> struct RandI { static R eval(int32_t a) { return randI<R>(a); } };
template <class R> struct RandF { static R eval(float a) { return randF<R>(a); } };
template <class R> struct RandII { static R eval(int32_t a, int32_t b) { return randII<R>(a, b); } };
template <class R> struct RandFF { static R eval(float a, float b) { return randFF<R>(a, b); } };
template <class R> struct RandV { static R eval(F3 a) { return randV<R>(a); } };
template <class R> struct RandP { static R eval(F4 a) { return randP<R>(a); } };

} // namespace qelnoise

void QELaddNoiseOps(QEL_Context &ctx)
{
    using namespace qelnoise;
    using F = float;
    using I = int32_t;
    // Done ahead of the registrations, so it has run before a noise or pnoise op of this context
    // can be called.
    UTlatticeNoiseInit();
    static const char *const onoise[4] = {"onoise@FVIFF", "onoise@FV", "onoise@VV",
                                          "onoise@VVIFF"};
    static const char *const snoise[4] = {"snoise@FVIFF", "snoise@FV", "snoise@VV",
                                          "snoise@VVIFF"};
    static const char *const anoise[4] = {"anoise@FVIFF", "anoise@FV", "anoise@VV",
                                          "anoise@VVIFF"};
    turbulenceOps<kOnoise>(ctx, onoise);
    turbulenceOps<kSnoise>(ctx, snoise);
    turbulenceOps<kAnoise>(ctx, anoise);
    reg<noiseFF, F, F>(ctx, "noise@FF");
    reg<noiseFFF, F, F, F>(ctx, "noise@FFF");
    reg<noiseFV, F, F3>(ctx, "noise@FV");
    reg<noiseFP, F, F4>(ctx, "noise@FP");
    reg<noiseVF, F3, F>(ctx, "noise@VF");
    reg<noiseVFF, F3, F, F>(ctx, "noise@VFF");
    reg<noiseVV, F3, F3>(ctx, "noise@VV");
    reg<noiseVP, F3, F4>(ctx, "noise@VP");
    reg<pnoiseFFI, F, F, I>(ctx, "pnoise@FFI");
    reg<pnoiseFFFII, F, F, F, I, I>(ctx, "pnoise@FFFII");
    reg<pnoiseFVIII, F, F3, I, I, I>(ctx, "pnoise@FVIII");
    reg<pnoiseFPIIII, F, F4, I, I, I, I>(ctx, "pnoise@FPIIII");
    reg<pnoiseVFI, F3, F, I>(ctx, "pnoise@VFI");
    reg<pnoiseVFFII, F3, F, F, I, I>(ctx, "pnoise@VFFII");
    reg<pnoiseVVIII, F3, F3, I, I, I>(ctx, "pnoise@VVIII");
    reg<pnoiseVPIIII, F3, F4, I, I, I, I>(ctx, "pnoise@VPIIII");
    // nrandom has no input that could make its result varying, so the flag says so; with a uniform
    // result it would take the single-draw path. Folding is ruled out as well, since it would
    // freeze one draw into a constant.
    const unsigned always = QEL_OP_ALWAYS_VARYING;
    new QEL_Op(ctx, 1, "nrandom@F", nrandom<F>, nullptr, nullptr, nullptr, nullptr, always,
               QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 1, "nrandom@V", nrandom<F3>, nullptr, nullptr, nullptr, nullptr, always,
               QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 1, "nrandom@P", nrandom<F4>, nullptr, nullptr, nullptr, nullptr, always,
               QEL_OPT_NEVER_FOLD);
    // The variable is looked up once, at registration, and only its presence counts. Without it
    // this context gets no urandom op. The varying flag is left out because one vector serves the
    // whole run.
    if (UTgetEnv("QEL_URANDOM"))
        new QEL_Op(ctx, 1, "urandom@V", urandom, nullptr, nullptr, nullptr, nullptr, 0,
                   QEL_OPT_NEVER_FOLD);
    randomOps<RandI, I>(ctx, "random@FI", "random@VI", "random@PI");
    randomOps<RandF, F>(ctx, "random@FF", "random@VF", "random@PF");
    randomOps<RandII, I, I>(ctx, "random@FII", "random@VII", "random@PII");
    randomOps<RandFF, F, F>(ctx, "random@FFF", "random@VFF", "random@PFF");
    randomOps<RandV, F3>(ctx, "random@FV", "random@VV", "random@PV");
    randomOps<RandP, F4>(ctx, "random@FP", "random@VP", "random@PP");
}

void QELaddCellNoiseOps(QEL_Context &ctx)
{
    using namespace qelnoise;
    UTcellNoiseInit();
    wreg<1, 2, false>(ctx, "wnoise@FIFF");
    wreg<1, 4, false>(ctx, "wnoise@FIFFFF");
    wreg<2, 2, false>(ctx, "wnoise@FFIFF");
    wreg<2, 4, false>(ctx, "wnoise@FFIFFFF");
    wreg<3, 2, false>(ctx, "wnoise@VIFF");
    wreg<3, 4, false>(ctx, "wnoise@VIFFFF");
    wreg<4, 2, false>(ctx, "wnoise@PIFF");
    wreg<4, 4, false>(ctx, "wnoise@PIFFFF");
    wreg<1, 2, true>(ctx, "wnoise@FIFFI");
    wreg<1, 4, true>(ctx, "wnoise@FIFFFFI");
    wreg<2, 2, true>(ctx, "wnoise@FFIFFII");
    wreg<2, 4, true>(ctx, "wnoise@FFIFFFFII");
    wreg<3, 2, true>(ctx, "wnoise@VIFFIII");
    wreg<3, 4, true>(ctx, "wnoise@VIFFFFIII");
    wreg<4, 2, true>(ctx, "wnoise@PIFFIIII");
    wreg<4, 4, true>(ctx, "wnoise@PIFFFFIIII");
}
