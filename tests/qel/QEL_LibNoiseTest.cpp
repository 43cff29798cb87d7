// The noise group: turbulence and lattice noise equal the noise library's
// own calls bit for bit, cellular noise gives ordered distances, and the
// random numbers match a Python transcription of the generator and the
// key mixing.
#include "tests/qel/QEL_LibHarness.h"
#include "tests/support/KvTestSupport.h"

#include "qel/QEL_State.h"

#include "math/UT_CellNoise.h"
#include "math/UT_LatticeNoise.h"
#include "math/UT_Noise.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qellibtest;

namespace {

class QEL_LibNoiseTest : public ::testing::Test {
protected:
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};

const std::vector<std::vector<float>> kPositions = {
    {0.1f, 0.2f, 0.3f}, {-3.7f, 12.25f, 0.5f}, {100.5f, -7.1f, 2.2f}, {0, 0, 0}};

TEST_F(QEL_LibNoiseTest, TurbulenceAndLatticeNoiseAreTheLibrarysCalls)
{
    struct Gen {
        const char *name;
        int type, seed;
    };
    const Gen gens[] = {{"onoise", 0, 1964}, {"snoise", 1, 1965}, {"anoise", 4, 1996}};
    for (const Gen &g : gens) {
        UT_Noise direct(0);
        direct.setType(g.type);
        direct.setSeed(g.seed);
        for (const auto &p : kPositions) {
            SCOPED_TRACE(std::string(g.name) + " " + std::to_string(p[0]));
            const UT_Vector3 pos(p[0], p[1], p[2]);
            OpCall f(*ctx, (std::string(g.name) + "@FVIFF").c_str(),
                     {UF(0), U('V', p), UI(4), UF(0.6f), UF(1.5f)});
            f.run();
            EXPECT_EQ(fw(f.f(0)), fw(direct.turbulence(pos, 4, 0.6f, 1.5f)));
            // The octave count goes to the generator as it is: a negative
            // one is a huge unsigned count, of which the generator sums its
            // most, 15 octaves.
            OpCall neg(*ctx, (std::string(g.name) + "@FVIFF").c_str(),
                       {UF(0), U('V', p), UI(-3), UF(0.5f), UF(1)});
            neg.run();
            EXPECT_EQ(fw(neg.f(0)), fw(direct.turbulence(pos, 15, 0.5f, 1.0f)));
            OpCall plain(*ctx, (std::string(g.name) + "@FV").c_str(), {UF(0), U('V', p)});
            plain.run();
            EXPECT_EQ(fw(plain.f(0)), fw(direct.turbulence(pos, 0, 0.5f, 1.0f)));
            UT_Vector3 v;
            direct.turbulence(pos, 2, v, 0.5f, 1.0f);
            OpCall vv(*ctx, (std::string(g.name) + "@VVIFF").c_str(),
                      {U('V', {0, 0, 0}), U('V', p), UI(2), UF(0.5f), UF(1)});
            vv.run();
            EXPECT_EQ(vv.comps(0), (std::vector<float>{v.x(), v.y(), v.z()}));
        }
    }
    for (const auto &p : kPositions) {
        const UT_Vector3 pos(p[0], p[1], p[2]);
        OpCall n(*ctx, "noise@FV", {UF(0), U('V', p)});
        n.run();
        EXPECT_EQ(fw(n.f(0)), fw(UTlatticeNoise(pos)));
        const int per[3] = {3, 4, 5};
        OpCall pn(*ctx, "pnoise@FVIII", {UF(0), U('V', p), UI(3), UI(4), UI(5)});
        pn.run();
        EXPECT_EQ(fw(pn.f(0)), fw(UTlatticeNoisePeriodic(pos, per)));
        UT_Vector3 v;
        UTlatticeNoiseVector(v, p[0], p[1]);
        OpCall n2(*ctx, "noise@VFF", {U('V', {0, 0, 0}), UF(p[0]), UF(p[1])});
        n2.run();
        EXPECT_EQ(n2.comps(0), (std::vector<float>{v.x(), v.y(), v.z()}));
    }
}

TEST_F(QEL_LibNoiseTest, CellularNoise)
{
    std::vector<float> pos;
    for (int i = 0; i < 64; i++)
        for (float c : {0.37f * i, -0.11f * i, 0.05f * i * i, 1.5f})
            pos.push_back(c);
    OpCall w(*ctx, "wnoise@PIFFFF",
             {Vy('P', pos), VI(std::vector<int32_t>(64, 0)), Vy('F', std::vector<float>(64)),
              Vy('F', std::vector<float>(64)), Vy('F', std::vector<float>(64)),
              Vy('F', std::vector<float>(64))},
             64);
    EXPECT_EQ(w.run(), 7);
    for (int i = 0; i < 64; i++) {
        SCOPED_TRACE(i);
        EXPECT_LE(w.f(2, i), w.f(3, i));
        EXPECT_LE(w.f(3, i), w.f(4, i));
        EXPECT_LE(w.f(4, i), w.f(5, i));
        UT_CellNoiseHit hits[4];
        UTcellNoise(UT_Vector4(pos[4 * i], pos[4 * i + 1], pos[4 * i + 2], pos[4 * i + 3]), hits,
                    4);
        EXPECT_EQ((uint32_t)w.i(1, i), hits[0].id);
        EXPECT_EQ(w.f(5, i), hits[3].dist);
    }
    // x varying, y uniform: each x pairs with y[0].
    OpCall two(*ctx, "wnoise@FFIFF",
               {Vy('F', {0.5f, 7.25f}), UF(3.5f), VI({0, 0}), Vy('F', {0, 0}), Vy('F', {0, 0})},
               2);
    two.run();
    UT_CellNoiseHit hits[2];
    const float p[2] = {7.25f, 3.5f};
    UTcellNoise(p, hits, 2);
    EXPECT_EQ(two.f(3, 1), hits[0].dist);
    const int *refs = ctx->findOp("wnoise@FFIFF")->getRefList();
    EXPECT_EQ(std::vector<int>(refs, refs + 4), (std::vector<int>{2, 3, 4, QEL_REFLIST_END}));
}

// Every form's shape: the cells it returns, its written arguments, its flags
// and optimiser class; the periodic forms take their periods per axis in
// argument order, from element 0 when the position is uniform.
TEST_F(QEL_LibNoiseTest, CellularNoiseForms)
{
    struct Form {
        const char *op;
        int cells;
        std::vector<int> written;
    } forms[] = {
        {"wnoise@FIFF", 5, {1, 2, 3}},           {"wnoise@FIFFFF", 7, {1, 2, 3, 4, 5}},
        {"wnoise@FFIFF", 6, {2, 3, 4}},          {"wnoise@FFIFFFF", 8, {2, 3, 4, 5, 6}},
        {"wnoise@VIFF", 5, {1, 2, 3}},           {"wnoise@VIFFFF", 7, {1, 2, 3, 4, 5}},
        {"wnoise@PIFF", 5, {1, 2, 3}},           {"wnoise@PIFFFF", 7, {1, 2, 3, 4, 5}},
        {"wnoise@FIFFI", 6, {1, 2, 3}},          {"wnoise@FIFFFFI", 8, {1, 2, 3, 4, 5}},
        {"wnoise@FFIFFII", 8, {2, 3, 4}},        {"wnoise@FFIFFFFII", 10, {2, 3, 4, 5, 6}},
        {"wnoise@VIFFIII", 8, {1, 2, 3}},        {"wnoise@VIFFFFIII", 10, {1, 2, 3, 4, 5}},
        {"wnoise@PIFFIIII", 9, {1, 2, 3}},       {"wnoise@PIFFFFIIII", 11, {1, 2, 3, 4, 5}},
    };
    const float pos[4] = {2.7f, -1.3f, 5.6f, 0.45f};
    const int per[4] = {3, 4, 5, 2};
    for (const Form &f : forms) {
        SCOPED_TRACE(f.op);
        const QEL_Op *op = ctx->findOp(f.op);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getFlags(), 0u);
        EXPECT_EQ(op->getOptClass(), 1);
        std::vector<int> want = f.written;
        want.push_back(-65536);
        const int *refs = op->getRefList();
        EXPECT_EQ(std::vector<int>(refs, refs + want.size()), want);

        const std::string sig = std::string(f.op).substr(7);
        const int dim = sig[0] == 'V' ? 3 : sig[0] == 'P' ? 4 : sig[1] == 'F' ? 2 : 1;
        const int hits = int(f.written.size()) - 1;
        const bool periodic = sig.back() == 'I';
        std::vector<Arg> args;
        if (dim == 1)
            args.push_back(UF(pos[0]));
        else if (dim == 2)
            args = {UF(pos[0]), UF(pos[1])};
        else
            args.push_back(U(dim == 3 ? 'V' : 'P',
                             std::vector<float>(pos, pos + dim)));
        const int seedArg = int(args.size());
        args.push_back(UI(0));
        for (int h = 0; h < hits; h++)
            args.push_back(UF(-1));
        if (periodic)
            for (int a = 0; a < dim; a++)
                args.push_back(UI(per[a]));
        OpCall call(*ctx, f.op, args);
        EXPECT_EQ(call.run(), f.cells);

        UT_CellNoiseHit h[4];
        switch (dim * 2 + periodic) {
        case 2: UTcellNoise(pos[0], h, hits); break;
        case 3: UTcellNoisePeriodic(pos[0], h, hits, per[0]); break;
        case 4: UTcellNoise(pos, h, hits); break;
        case 5: UTcellNoisePeriodic(pos, h, hits, per[0], per[1]); break;
        case 6: UTcellNoise(UT_Vector3(pos[0], pos[1], pos[2]), h, hits); break;
        case 7:
            UTcellNoisePeriodic(UT_Vector3(pos[0], pos[1], pos[2]), h, hits, per[0], per[1],
                                per[2]);
            break;
        case 8: UTcellNoise(UT_Vector4(pos[0], pos[1], pos[2], pos[3]), h, hits); break;
        default:
            UTcellNoisePeriodic(UT_Vector4(pos[0], pos[1], pos[2], pos[3]), h, hits, per[0],
                                per[1], per[2], per[3]);
        }
        EXPECT_EQ((uint32_t)call.i(seedArg), h[0].id);
        for (int k = 0; k < hits; k++)
            EXPECT_EQ(fw(call.f(seedArg + 1 + k)), fw(h[k].dist)) << k;
    }

    // Uniform position, varying period and outputs: one search, with the
    // period of element 0, written to element 0 only.
    OpCall u(*ctx, "wnoise@FIFFI",
             {UF(pos[0]), VI({0, 0, 0}), Vy('F', {-1, -1, -1}), Vy('F', {-1, -1, -1}),
              VI({3, 7, 9})},
             3);
    EXPECT_EQ(u.run(), 6);
    UT_CellNoiseHit h[2];
    UTcellNoisePeriodic(pos[0], h, 2, 3);
    EXPECT_EQ((uint32_t)u.i(1, 0), h[0].id);
    EXPECT_EQ(fw(u.f(2, 0)), fw(h[0].dist));
    EXPECT_EQ(fw(u.f(3, 0)), fw(h[1].dist));
    for (int e = 1; e < 3; e++) {
        SCOPED_TRACE(e);
        EXPECT_EQ(u.i(1, e), 0);
        EXPECT_EQ(u.f(2, e), -1.0f);
        EXPECT_EQ(u.f(3, e), -1.0f);
    }
}

// Random numbers against the Python transcription.
TEST_F(QEL_LibNoiseTest, RandomNumbersMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/qel/lib_random_ref.py'",
                                 &out),
              0);
    std::istringstream is(out);
    std::string line;
    int cases = 0;
    while (std::getline(is, line)) {
        std::string op;
        std::vector<uint32_t> in, want;
        parseRefLine(line, op, in, want);
        SCOPED_TRACE(line);
        if (op.rfind("nrandom", 0) == 0) {
            // Start state, then the mask bytes of a varying run.
            QELstate().randomState = in[0];
            const int n = (int)in.size() - 1;
            std::vector<uint8_t> mask(in.begin() + 1, in.end());
            const char letter = op.back();
            Arg r = Vy(letter, std::vector<float>((size_t)n * components(letter), -1.0f));
            OpCall call(*ctx, op.c_str(), {r}, n, mask);
            call.run();
            size_t at = 0;
            for (int e = 0; e < n; e++)
                for (int c = 0; c < components(letter); c++)
                    EXPECT_EQ(fw(call.f(0, e, c)), want.at(at++)) << e << " " << c;
        } else {
            const std::string letters = op.substr(op.find('@') + 1);
            std::vector<Arg> args = {U(letters[0], std::vector<float>(components(letters[0])))};
            size_t at = 0;
            for (size_t k = 1; k < letters.size(); k++) {
                Arg a;
                a.letter = letters[k];
                for (int c = 0; c < components(letters[k]); c++)
                    a.words.push_back(in.at(at++));
                args.push_back(a);
            }
            OpCall call(*ctx, op.c_str(), args);
            call.run();
            for (size_t c = 0; c < want.size(); c++)
                EXPECT_EQ(fw(call.f(0, 0, (int)c)), want[c]);
        }
        ++cases;
    }
    EXPECT_GT(cases, 50);
}

TEST_F(QEL_LibNoiseTest, EqualSeedsGiveEqualValues)
{
    auto value = [&](const char *op, Arg seed) {
        OpCall c(*ctx, op, {UF(0), seed});
        c.run();
        return c.f(0);
    };
    EXPECT_EQ(value("random@FF", UF(2.7f)), value("random@FF", UF(2.0f)));
    EXPECT_EQ(value("random@FF", UF(-0.5f)), value("random@FF", UF(-1.0f)));
    EXPECT_EQ(value("random@FI", UI(5)), value("random@FF", UF(5.0f)));
    OpCall ii(*ctx, "random@FII", {UF(0), UI(3), UI(4)});
    ii.run();
    OpCall ff(*ctx, "random@FFF", {UF(0), UF(3), UF(4)});
    ff.run();
    EXPECT_EQ(ii.f(0), ff.f(0));
    // The running state is shared and ops draw nothing for inactive
    // elements, nor when every element is inactive.
    const uint32_t before = QELstate().randomState;
    OpCall none(*ctx, "nrandom@F", {Vy('F', {0, 0})}, 2, {1, 1});
    none.run();
    EXPECT_EQ(QELstate().randomState, before);
    EXPECT_EQ(ctx->findOp("nrandom@F")->getFlags(), (unsigned)QEL_OP_ALWAYS_VARYING);
    EXPECT_FALSE(ctx->findOp("urandom@V"));
}

// Varying seeds hash each active element from its own seeds; a uniform seed
// gives one value copied into every active element; inactive elements keep
// what they held. Turbulence pairs a varying position with element 0 of a
// uniform octave count. The values of single seeds are checked against the
// transcription above; here each element must equal its seed's own value.
TEST_F(QEL_LibNoiseTest, VaryingSeedsHashEachActiveElement)
{
    auto single = [&](const char *op, std::vector<Arg> args) {
        OpCall c(*ctx, op, args);
        c.run();
        return c.f(0);
    };
    const std::vector<float> seeds = {2.7f, 5.0f, -0.5f, 9.25f};
    const std::vector<uint8_t> mask = {0, 1, 0, 0};
    OpCall each(*ctx, "random@FF", {Vy('F', {-1, -1, -1, -1}), Vy('F', seeds)}, 4, mask);
    each.run();
    OpCall same(*ctx, "random@FF", {Vy('F', {-1, -1, -1, -1}), UF(7.5f)}, 4, mask);
    same.run();
    const std::vector<std::vector<float>> pos = {
        {0.1f, 0.2f, 0.3f}, {1, 2, 3}, {-3.7f, 12.25f, 0.5f}, {100.5f, -7.1f, 2.2f}};
    std::vector<float> flat;
    for (const auto &p : pos)
        flat.insert(flat.end(), p.begin(), p.end());
    OpCall turb(*ctx, "onoise@FVIFF",
                {Vy('F', {-1, -1, -1, -1}), Vy('V', flat), UI(3), UF(0.5f), UF(1)}, 4, mask);
    turb.run();
    for (int e = 0; e < 4; e++) {
        SCOPED_TRACE(e);
        if (mask[size_t(e)]) {
            EXPECT_EQ(each.f(0, e), -1.0f);
            EXPECT_EQ(same.f(0, e), -1.0f);
            EXPECT_EQ(turb.f(0, e), -1.0f);
            continue;
        }
        EXPECT_EQ(fw(each.f(0, e)), fw(single("random@FF", {UF(0), UF(seeds[size_t(e)])})));
        EXPECT_EQ(fw(same.f(0, e)), fw(single("random@FF", {UF(0), UF(7.5f)})));
        EXPECT_EQ(fw(turb.f(0, e)),
                  fw(single("onoise@FVIFF",
                            {UF(0), U('V', pos[size_t(e)]), UI(3), UF(0.5f), UF(1)})));
    }
}

// The group's ops in their registration order with their argument counts,
// flags words and optimiser classes, as the group's op tables list them;
// urandom@V comes right after nrandom@P when it is registered.
TEST(QEL_LibNoiseOrderTest, TheGroupRegistersItsOpsInOrder)
{
    struct Row {
        std::string op;
        unsigned flags;
        int optClass;
    };
    std::vector<Row> want;
    for (const char *kind : {"onoise", "snoise", "anoise"})
        for (const char *sig : {"@FVIFF", "@FV", "@VV", "@VVIFF"})
            want.push_back({std::string(kind) + sig, 0, 1});
    for (const char *op :
         {"noise@FF", "noise@FFF", "noise@FV", "noise@FP", "noise@VF", "noise@VFF", "noise@VV",
          "noise@VP", "pnoise@FFI", "pnoise@FFFII", "pnoise@FVIII", "pnoise@FPIIII",
          "pnoise@VFI", "pnoise@VFFII", "pnoise@VVIII", "pnoise@VPIIII"})
        want.push_back({op, 0, 1});
    for (const char *op : {"nrandom@F", "nrandom@V", "nrandom@P"})
        want.push_back({op, 16, 16});
    const size_t urandomAt = want.size();
    for (const char *op :
         {"random@FI", "random@VI", "random@PI", "random@FF", "random@VF", "random@PF",
          "random@FII", "random@VII", "random@PII", "random@FFF", "random@VFF", "random@PFF",
          "random@FV", "random@VV", "random@PV", "random@FP", "random@VP", "random@PP"})
        want.push_back({op, 0, 1});

    QELsetVaryingSize(256);
    for (bool withUrandom : {false, true}) {
        SCOPED_TRACE(withUrandom ? "QEL_URANDOM set" : "QEL_URANDOM unset");
        std::vector<Row> rows = want;
        if (withUrandom) {
            rows.insert(rows.begin() + long(urandomAt), Row{"urandom@V", 0, 16});
            UTsetEnv("QEL_URANDOM", "1");
        }
        QEL_Context ctx("Sop");
        QELaddNoiseOps(ctx);
        UTunsetEnv("QEL_URANDOM");
        ASSERT_EQ(ctx.getNumOps(), int(rows.size()));
        for (int i = 0; i < ctx.getNumOps(); i++) {
            const QEL_Op *op = ctx.getOp(i);
            SCOPED_TRACE(rows[size_t(i)].op);
            EXPECT_EQ(std::string(op->getText()), rows[size_t(i)].op);
            EXPECT_EQ(op->getFlags(), rows[size_t(i)].flags);
            EXPECT_EQ(op->getOptClass(), rows[size_t(i)].optClass);
            // The result and one argument per signature letter after '@'
            // but the first (the result's).
            const std::string &text = rows[size_t(i)].op;
            const std::string sig = text.substr(text.find('@') + 1);
            EXPECT_EQ(op->getArgCount(), int(sig.size()));
        }
    }
}

// urandom@V exists only when QEL_URANDOM is set as the group registers. It
// draws three states at every call, before it looks at the mask, and stores
// the one vector (U(s3), U(s2), U(s1)) into every active element. Reference:
// the generator transcribed from its definition (L(s) = s * 1664525 +
// 1013904223 modulo 2^32; U(s) the float of bits (s & 0x7FFFFF) | 0x3F800000,
// less 1).
TEST(QEL_LibNoiseUrandomTest, SetByTheEnvironmentOneVectorPerCall)
{
    auto L = [](uint32_t s) { return s * 1664525u + 1013904223u; };
    auto U = [](uint32_t s) {
        const uint32_t b = (s & 0x7FFFFFu) | 0x3F800000u;
        float f;
        std::memcpy(&f, &b, sizeof(f));
        return f - 1.0f;
    };
    UTsetEnv("QEL_URANDOM", "");
    QELsetVaryingSize(256);
    QEL_Context ctx("Sop");
    QELaddNoiseOps(ctx);
    UTunsetEnv("QEL_URANDOM");
    const QEL_Op *op = ctx.findOp("urandom@V");
    ASSERT_TRUE(op);
    EXPECT_EQ(0u, op->getFlags());

    const uint32_t start = 0x12345678u;
    const uint32_t s1 = L(start), s2 = L(s1), s3 = L(s2);
    const float want[3] = {U(s3), U(s2), U(s1)};
    QELstate().randomState = start;
    OpCall call(ctx, "urandom@V", {Vy('V', std::vector<float>(12, -1.0f))}, 4, {0, 1, 0, 0});
    call.run();
    EXPECT_EQ(QELstate().randomState, s3);
    const int active[4] = {1, 0, 1, 1};
    for (int e = 0; e < 4; e++)
        for (int c = 0; c < 3; c++) {
            SCOPED_TRACE(e * 3 + c);
            EXPECT_EQ(active[e] ? want[c] : -1.0f, call.f(0, e, c));
        }
    // Every element inactive: nothing is stored, the state still moves by
    // three draws.
    OpCall none(ctx, "urandom@V", {Vy('V', std::vector<float>(6, -1.0f))}, 2, {1, 1});
    none.run();
    EXPECT_EQ(QELstate().randomState, L(L(L(s3))));
    EXPECT_EQ(-1.0f, none.f(0, 0, 0));
}

} // namespace

// The cellular group on its own registers its sixteen forms in order, each
// with one argument per signature letter.
TEST(QEL_LibNoiseOrderTest, CellularFormsRegisterInOrder)
{
    const char *const forms[] = {
        "wnoise@FIFF",      "wnoise@FIFFFF",      "wnoise@FFIFF",     "wnoise@FFIFFFF",
        "wnoise@VIFF",      "wnoise@VIFFFF",      "wnoise@PIFF",      "wnoise@PIFFFF",
        "wnoise@FIFFI",     "wnoise@FIFFFFI",     "wnoise@FFIFFII",   "wnoise@FFIFFFFII",
        "wnoise@VIFFIII",   "wnoise@VIFFFFIII",   "wnoise@PIFFIIII",  "wnoise@PIFFFFIIII"};
    const int counts[] = {4, 6, 5, 7, 4, 6, 4, 6, 5, 7, 7, 9, 7, 9, 8, 10};
    QELsetVaryingSize(256);
    QEL_Context ctx("Sop");
    QELaddCellNoiseOps(ctx);
    ASSERT_EQ(ctx.getNumOps(), 16);
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(forms[i]);
        EXPECT_STREQ(ctx.getOp(i)->getText(), forms[i]);
        EXPECT_EQ(ctx.getOp(i)->getArgCount(), counts[i]);
    }
}

// The element loop: a varying position searches each active element with
// its own position and period and leaves inactive elements as they were;
// a uniform position with every element inactive writes nothing. The
// reference is the lattice search itself, called per element.
TEST_F(QEL_LibNoiseTest, CellularNoiseElementLoop)
{
    const std::vector<float> xs = {0.3f, 5.75f, -2.2f, 9.1f};
    const std::vector<int32_t> periods = {3, 4, 5, 2};
    OpCall v(*ctx, "wnoise@FIFFI",
             {Vy('F', xs), VI({-7, -7, -7, -7}), Vy('F', {-1, -1, -1, -1}),
              Vy('F', {-1, -1, -1, -1}), VI(periods)},
             4, {0, 1, 0, 0});
    EXPECT_EQ(v.run(), 6);
    for (int e = 0; e < 4; e++) {
        SCOPED_TRACE(e);
        if (e == 1) {
            EXPECT_EQ(v.i(1, e), -7);
            EXPECT_EQ(v.f(2, e), -1.0f);
            EXPECT_EQ(v.f(3, e), -1.0f);
            continue;
        }
        UT_CellNoiseHit h[2];
        UTcellNoisePeriodic(xs[size_t(e)], h, 2, periods[size_t(e)]);
        EXPECT_EQ((uint32_t)v.i(1, e), h[0].id);
        EXPECT_EQ(fw(v.f(2, e)), fw(h[0].dist));
        EXPECT_EQ(fw(v.f(3, e)), fw(h[1].dist));
        EXPECT_LE(v.f(2, e), v.f(3, e));
    }

    // Two-dimensional: y varying and x uniform pairs x[0] with each y[i].
    OpCall two(*ctx, "wnoise@FFIFFFF",
               {UF(1.25f), Vy('F', {0.5f, -3.5f}), VI({0, 0}), Vy('F', {0, 0}),
                Vy('F', {0, 0}), Vy('F', {0, 0}), Vy('F', {0, 0})},
               2);
    EXPECT_EQ(two.run(), 8);
    for (int e = 0; e < 2; e++) {
        SCOPED_TRACE(e);
        const float p[2] = {1.25f, e ? -3.5f : 0.5f};
        UT_CellNoiseHit h[4];
        UTcellNoise(p, h, 4);
        EXPECT_EQ((uint32_t)two.i(2, e), h[0].id);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(fw(two.f(3 + k, e)), fw(h[k].dist)) << k;
    }

    OpCall none(*ctx, "wnoise@VIFF",
                {U('V', {1, 2, 3}), VI({-7, -7}), UF(-1), Vy('F', {-1, -1})}, 2, {1, 1});
    EXPECT_EQ(none.run(), 5);
    EXPECT_EQ(none.i(1, 0), -7);
    EXPECT_EQ(none.f(2), -1.0f);
    EXPECT_EQ(none.f(3, 0), -1.0f);

    // A uniform position computes once and fills element 0 of the outputs;
    // while element 0 itself is inactive its varying outputs keep their
    // value (it belongs to a branch the program did not take), and only the
    // uniform outputs take the result.
    OpCall once(*ctx, "wnoise@VIFF",
                {U('V', {1, 2, 3}), VI({-7, -7}), UF(-1), Vy('F', {-1, -1})}, 2, {1, 0});
    EXPECT_EQ(once.run(), 5);
    UT_CellNoiseHit h[2];
    UTcellNoise(UT_Vector3(1, 2, 3), h, 2);
    EXPECT_EQ(once.i(1, 0), -7);
    EXPECT_EQ(once.i(1, 1), -7);
    EXPECT_EQ(fw(once.f(2)), fw(h[0].dist));
    EXPECT_EQ(once.f(3, 0), -1.0f);
    EXPECT_EQ(once.f(3, 1), -1.0f);
}
