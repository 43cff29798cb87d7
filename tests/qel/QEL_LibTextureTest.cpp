// The texture functions: lookup options, the call sites' map handles, colour
// lookups against texture_ref.py (numpy), filtered lookups and their sample
// counts, depths and shadows.
#include "tests/support/KvTestSupport.h"
#include "tests/qel/QEL_LibHarness.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"
#include "qel/QEL_Texture.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "img/IMG_TextureCache.h"
#include "io/VFS_Open.h"
#include "op/OP_Context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace qellibtest;

namespace {

class QEL_LibTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELsetVaryingSize(256);
        QELinstallLibrary();
        ctx = std::make_unique<QEL_GeoContext>("Sop");
        ctx->addOpGroups(QEL_GROUP_ALL);
        QELaddGeoOps(*ctx, 1);
    }
    void TearDown() override
    {
        inst.reset();
        ctx.reset();
        EXPECT_EQ(QELtextureMapCount(), 0); // every handle released with its program
        IMG_TextureCache::resetForTest();
    }

    // Loads a program (kept in inst until the next load), as read with
    // access.
    bool load(const std::string &text, const VFS_Access &access = VFS_Access::trusted())
    {
        inst.reset();
        auto code = std::make_unique<QEL_Code>(*ctx);
        if (!code->loadText(text.c_str()))
            return false;
        code->setName("t");
        code->setReadAccess(access);
        QEL_Code *c = ctx->adoptCode(std::move(code));
        const char *args[] = {"t"};
        inst.reset(c->createInstance(1, args, nullptr, QELgetGeoWritableGlobals(), 256));
        return inst != nullptr;
    }
    // Runs the loaded program over points at the positions and returns the
    // floats of the point attribute name (size bytes) of every point.
    // With cook, the run is one of that cook's.
    std::vector<std::vector<float>> run(const std::vector<UT_Vector3> &positions,
                                        const char *name, int size,
                                        const OP_Context *cook = nullptr)
    {
        GU_Detail gdp;
        for (const UT_Vector3 &p : positions)
            gdp.appendPoint()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        QEL_GeoData data;
        QEL_AttribBinding attribs(222);
        data.bindInstance(inst.get());
        attribs.match(gdp, *inst);
        inst->setCookContext(cook);
        QELrunGeoProgram(*inst, data, attribs, gdp, nullptr, 0.0f, 1.0f, 1.0f / 24);
        inst->setCookContext(nullptr);
        std::vector<std::vector<float>> out;
        const int off = gdp.pointAttribs().getOffset(name, size, GB_ATTRIB_FLOAT);
        if (off < 0)
            return out;
        for (unsigned i = 0; i < gdp.numPoints(); i++) {
            const float *f =
                reinterpret_cast<const float *>(gdp.point(i)->getData().data() + off);
            out.emplace_back(f, f + size / 4);
        }
        return out;
    }
    // The handle of the n-th map instruction of the loaded program.
    IMG_TextureMap *handle(int n)
    {
        QEL_Cell *saved = inst->current;
        IMG_TextureMap *map = nullptr;
        int seen = 0;
        for (int i = 0; i < inst->cellCount(); i += 1 + inst->codeStart()[i].count) {
            QEL_Cell *c = inst->codeStart() + i;
            if (!std::strstr(c->op->getText(), "map@"))
                continue;
            if (seen++ == n) {
                inst->current = c;
                map = QELrefreshTextureMap(*inst, 1);
                break;
            }
        }
        inst->current = saved;
        return map;
    }
    // Positions the instance at the n-th map instruction.
    QEL_Cell *at(int n)
    {
        int seen = 0;
        for (int i = 0; i < inst->cellCount(); i += 1 + inst->codeStart()[i].count) {
            QEL_Cell *c = inst->codeStart() + i;
            if (std::strstr(c->op->getText(), "map@") && seen++ == n)
                return inst->current = c;
        }
        return nullptr;
    }

    std::unique_ptr<QEL_GeoContext> ctx;
    std::unique_ptr<QEL_Instance> inst;
    kvtest::ScratchDir dir;
};

// Option pairs after the fixed arguments set the handle's wrap modes,
// border, filters and widths; unknown keywords are skipped with their
// value, a keyword that is not a string alone.
TEST_F(QEL_LibTextureTest, LookupOptions)
{
    const struct {
        const char *pairs; // extra symbols, declared below
        int uWrap, vWrap;
        float border[4];
        int xFilter, yFilter;
        float xWidth, yWidth;
    } cases[] = {
        {"", 0, 0, {0, 0, 0, 0}, 1, 1, 1, 1},
        {"kwrap sclamp kborder red", 1, 1, {1, 0, 0, 1}, 1, 1, 1, 1},
        {"kborder half", 0, 0, {0.5f, 0.5f, 0.5f, 0.5f}, 1, 1, 1, 1},
        {"kborder quad", 0, 0, {0.25f, 0.5f, 0.75f, 0.125f}, 1, 1, 1, 1},
        {"kwidth two kswidth three", 0, 0, {0, 0, 0, 0}, 1, 1, 3, 2},
        {"kfilter g", 0, 0, {0, 0, 0, 0}, 2, 2, 1, 1},
        {"kfilter gaussian kyfilter catrom", 0, 0, {0, 0, 0, 0}, 2, 5, 1, 1},
        {"kfilter b", 0, 0, {0, 0, 0, 0}, 1, 1, 1, 1},
        {"kxfilter ham", 0, 0, {0, 0, 0, 0}, 1, 1, 1, 1},
        {"kxfilter han", 0, 0, {0, 0, 0, 0}, 6, 1, 1, 1},
        {"kwrap bogus", 0, 0, {0, 0, 0, 0}, 1, 1, 1, 1},
        {"half kuwrap sdecal", 2, 0, {0, 0, 0, 0}, 1, 1, 1, 1},
        {"knosuch sclamp ktwrap sedge", 0, 1, {0, 0, 0, 0}, 1, 1, 1, 1},
        {"kwrap sclamp kwrap speriodic", 0, 0, {0, 0, 0, 0}, 1, 1, 1, 1},
        {"kwidth sclamp", 0, 0, {0, 0, 0, 0}, 1, 1, 1, 1},
    };
    const std::string decls =
        "_decl m string const nosuch.tif\n_decl c vector4 export 0 0 0 0\n"
        "_decl u float parm 0.5\n"
        "_decl kwrap string const wrap\n_decl kuwrap string const uwrap\n"
        "_decl ktwrap string const twrap\n_decl kborder string const border\n"
        "_decl kfilter string const filter\n_decl kxfilter string const xfilter\n"
        "_decl kyfilter string const yfilter\n_decl kwidth string const width\n"
        "_decl kswidth string const swidth\n_decl knosuch string const nosuch\n"
        "_decl sclamp string const clamp\n_decl sdecal string const decal\n"
        "_decl sedge string const edge\n_decl speriodic string const periodic\n"
        "_decl bogus string const bogus\n_decl g string const g\n"
        "_decl gaussian string const gaussian\n_decl catrom string const catrom\n"
        "_decl b string const b\n_decl ham string const hamming\n"
        "_decl han string const hanning\n"
        "_decl red vector const 1 0 0\n_decl quad vector4 const 0.25 0.5 0.75 0.125\n"
        "_decl half float const 0.5\n_decl two int const 2\n_decl three float const 3\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pairs);
        ASSERT_TRUE(load(decls + "colormap@SPFF m c u u " + c.pairs + "\n"));
        IMG_TextureMap *map = handle(0);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->getSWrap(), c.uWrap);
        EXPECT_EQ(map->getTWrap(), c.vWrap);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(map->getBorder()[k], c.border[k]) << k;
        EXPECT_EQ(map->getXFilterType(), c.xFilter);
        EXPECT_EQ(map->getYFilterType(), c.yFilter);
        EXPECT_EQ(map->getXWidth(), c.xWidth);
        EXPECT_EQ(map->getYWidth(), c.yWidth);
    }
    // The ops without option pairs take none.
    EXPECT_FALSE(load(decls + "depthmap@SFFF m u u u kwrap sclamp\n"));
}

// A label among the option pairs (the values past the signature) is refused
// when the program is read; a value cell that names no value (a label, an
// index past the data segment) leaves its option as it was and reads
// nothing, when the handle is made as when it is refreshed.
TEST_F(QEL_LibTextureTest, OptionValuesThatNameNoValueAreSkipped)
{
    MessageSink quiet;
    EXPECT_FALSE(load("_decl m string const a.tif\n_decl c vector4 export 0 0 0 0\n"
                      "_decl u float parm 0.5\n_decl kwrap string const wrap\n"
                      "colormap@SPFF m c u u kwrap :top\n:top\n"));
    for (const NoValueCell &c : noValueCells()) {
        SCOPED_TRACE(c.what);
        OpCall call(*ctx, "colormap@SPFF",
                    {US("a.tif"), U('P', {0, 0, 0, 0}), UF(0.5f), UF(0.5f), US("wrap"),
                     US("clamp"), US("border"), UF(0.5f)});
        ASSERT_NE(call.op(), nullptr);
        call.cell(5).flags = c.flags;
        call.cell(5).value = c.value;
        call.hook(0);
        call.instance().current = const_cast<QEL_Cell *>(call.cells().data());
        IMG_TextureMap *map = QELrefreshTextureMap(call.instance(), 1);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getSWrap(), 0);
        EXPECT_EQ(map->getBorder()[0], 0.5f);
        call.hook(1);
    }
}

// Every call site owns a handle from load to unload; released slots are
// reused, the highest first; loading and dropping many programs leaves
// the table empty.
TEST_F(QEL_LibTextureTest, HandlesPerCallSite)
{
    const std::string text = "_decl m string const a.tif\n_decl c vector export 0 0 0\n"
                             "_decl e vector export 0 0 0\n"
                             "_decl u float parm 0\n_decl x float export 0\n"
                             "colormap@SVFF m c u u\ncolormap@SVFF m e u u\n"
                             "depthmap@SFFF m x u u\n";
    ASSERT_TRUE(load(text));
    EXPECT_EQ(QELtextureMapCount(), 3);
    QEL_Cell *first = at(0);
    ASSERT_TRUE(first);
    const uint16_t slot0 = first[1].count, slot1 = at(1)[1].count;
    EXPECT_NE(slot0, slot1);
    inst->current = at(0);
    QELreleaseTextureMap(*inst, 1);
    QELreleaseTextureMap(*inst, 1); // twice is harmless
    inst->current = at(1);
    QELreleaseTextureMap(*inst, 1);
    EXPECT_EQ(QELtextureMapCount(), 1);
    inst->current = at(0);
    ASSERT_TRUE(QELbindTextureMap(*inst, 1));
    EXPECT_EQ(at(0)[1].count, std::max(slot0, slot1));
    inst->current = at(1);
    ASSERT_TRUE(QELbindTextureMap(*inst, 1));
    EXPECT_EQ(at(1)[1].count, std::min(slot0, slot1));
    EXPECT_EQ(QELtextureMapCount(), 3);

    for (int i = 0; i < 200; i++)
        ASSERT_TRUE(load(text));
    EXPECT_EQ(QELtextureMapCount(), 3);
    inst.reset();
    EXPECT_EQ(QELtextureMapCount(), 0);
}

// Colour lookups against numpy: interpolated and nearest-pixel lookups
// under each wrap mode; a V result takes red, green and blue, a P result
// also alpha; uniform coordinates give every point the same colour.
TEST_F(QEL_LibTextureTest, ColourLookupsMatchNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/qel/texture_ref.py' '" + dir.path() + "'",
                                 &out),
              0);
    const char *wrapNames[] = {"repeat", "clamp", "decal"};
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream ls(line);
        std::string kind, eq;
        int uw, vw;
        float u, v, want[4];
        ls >> kind >> uw >> vw >> u >> v >> eq >> want[0] >> want[1] >> want[2] >> want[3];
        ASSERT_TRUE(ls && eq == "=");
        const std::string op = kind == "bilinear" ? "colormap" : "rawcolormap";
        std::ostringstream prog;
        prog.precision(9);
        prog << "_decl m string const " << dir.file("tex.tif") << "\n"
             << "_decl c vector4 export 0 0 0 0\n_decl d vector export 0 0 0\n"
             << "_decl cu vector4 export 0 0 0 0\n"
             << "_decl uu float local\n_decl vv float local\n_decl zero int const 0\n"
             << "_decl one int const 1\n_decl ku float const " << u << "\n"
             << "_decl kv float const " << v << "\n"
             << "_decl kuw string const uwrap\n_decl kvw string const vwrap\n"
             << "_decl kb string const border\n_decl red vector const 1 0 0\n"
             << "_decl su string const " << wrapNames[uw] << "\n"
             << "_decl sv string const " << wrapNames[vw] << "\n"
             << "getcomp@FVI uu P zero\ngetcomp@FVI vv P one\n"
             << op << "@SPFF m c uu vv kuw su kvw sv kb red\n"
             << op << "@SVFF m d uu vv kuw su kvw sv kb red\n"
             << op << "@SPFF m cu ku kv kuw su kvw sv kb red\n";
        ASSERT_TRUE(load(prog.str()));
        const std::vector<UT_Vector3> pts(3, UT_Vector3(u, v, 0));
        const auto c = run(pts, "c", 16), d = run(pts, "d", 12), cu = run(pts, "cu", 16);
        ASSERT_EQ(c.size(), 3u);
        ASSERT_EQ(d.size(), 3u);
        ASSERT_EQ(cu.size(), 3u);
        for (int p = 0; p < 3; p++) {
            for (int k = 0; k < 4; k++) {
                EXPECT_NEAR(c[p][k], want[k], 2e-6) << p << " " << k;
                EXPECT_EQ(cu[p][k], c[p][k]) << p << " " << k;
                if (k < 3) {
                    EXPECT_EQ(d[p][k], c[p][k]) << p << " " << k;
                }
            }
        }
        count++;
    }
    EXPECT_EQ(count, 14);
}

// A map argument whose name changes between runs switches the handle to
// the new map, on raw lookups with alpha whatever the op chose; the
// options read at binding (clamp, a width of 3) stay.
TEST_F(QEL_LibTextureTest, ChangedMapNameSwitchesToRawWithAlpha)
{
    ASSERT_TRUE(load("_decl m string parm a.tif\n_decl c vector export 0 0 0\n"
                     "_decl u float parm 0.5\n_decl kw string const wrap\n"
                     "_decl sc string const clamp\n_decl kx string const swidth\n"
                     "_decl three float const 3\ncolormap@SVFF m c u u kw sc kx three\n"));
    IMG_TextureMap *map = handle(0);
    ASSERT_TRUE(map);
    EXPECT_STREQ(map->getMapName(), "a.tif");
    EXPECT_EQ(map->lookup, IMGtexLookupBilinear);
    QEL_DataSegment *seg = inst->getData();
    const int m = seg->findSymbol("m");
    ASSERT_GE(m, 0);
    const char *old = static_cast<const char *>(seg->getValue(m));
    seg->setValue(m, const_cast<char *>(QELstringAdd("b.tif")));
    QELstringFree(old);
    EXPECT_EQ(handle(0), map);
    EXPECT_STREQ(map->getMapName(), "b.tif");
    EXPECT_EQ(map->lookup, IMGtexLookupNearestRGBA);
    EXPECT_EQ(map->getSWrap(), 1);
    EXPECT_EQ(map->getTWrap(), 1);
    EXPECT_EQ(map->getXWidth(), 3.0f);
    EXPECT_EQ(map->getYWidth(), 1.0f);
}

// Filtered lookups: the parallelogram's and the vector corners' sample
// counts are limited by the run's sample limit (1 for a plain run); the
// float corners' count is clamped to 1 .. 16. Each is compared with the
// handle's own filtered lookup over the same corners and count. Passed on
// unchanged, a program's count of 100000 would ask 10^10 samples of one
// lookup (a cook that never ends), and a count below 1 no sample at all.
TEST_F(QEL_LibTextureTest, FilteredSampleCounts)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/qel/texture_ref.py' '" + dir.path() + "' > /dev/null"),
              0);
    const std::string decls = "_decl m string const " + dir.file("tex.tif") +
                              "\n_decl c vector4 export 0 0 0 0\n"
                              "_decl o vector const 0.1 0.2 0\n_decl e1 vector const 0.6 0.1 0\n"
                              "_decl e2 vector const 0.1 0.5 0\n_decl p1 vector const 0.7 0.3 0\n"
                              "_decl p2 vector const 0.8 0.8 0\n_decl p3 vector const 0.2 0.7 0\n"
                              "_decl four int const 4\n_decl huge int const 100000\n"
                              "_decl neg int const -5\n"
                              "_decl a float const 0.1\n_decl b float const 0.2\n"
                              "_decl cx float const 0.7\n_decl cy float const 0.3\n"
                              "_decl dx float const 0.8\n_decl dy float const 0.8\n"
                              "_decl ex float const 0.2\n_decl ey float const 0.7\n"
                              "_decl x float export 0\n";
    // The corners of every form: the parallelogram's o, o + e1, o + e1 + e2
    // and o + e2 are the same points. The parallelogram takes the smaller of
    // its count and the run's sample limit (1 for a new mask); the vector
    // corners have no count and take the limit. The float corners pass their
    // count on, but held to 1 .. 16 samples a side: the count comes from the
    // program, and 100000 a side would be 10^10 samples for one lookup, while
    // a count of 0 or below would leave the colour without a sample.
    const float us[4] = {0.1f, 0.7f, 0.8f, 0.2f}, vs[4] = {0.2f, 0.3f, 0.8f, 0.7f};
    const struct {
        const char *line;
        int samples;
    } cases[] = {
        {"colormap@SPVVVI m c o e1 e2 four\n", 1},
        {"colormap@SPVVVV m c o p1 p2 p3\n", 1},
        {"colormap@SPFFFFFFFFI m c a b cx cy dx dy ex ey four\n", 4},
        {"colormap@SPFFFFFFFFI m c a b cx cy dx dy ex ey huge\n", 16},
        {"colormap@SPFFFFFFFFI m c a b cx cy dx dy ex ey neg\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // A lookup of constants is folded while loading: the jitter
        // restarts before the load.
        IMGtexResetJitter();
        ASSERT_TRUE(load(decls + c.line));
        const auto got = run({UT_Vector3(0, 0, 0)}, "c", 16);
        ASSERT_EQ(got.size(), 1u);
        IMG_TextureMap map(dir.file("tex.tif").c_str());
        map.setFiltering(0, 1);
        float want[4];
        IMGtexResetJitter();
        map.areaLookup(&map, map.getEntry(), us, vs, c.samples, want);
        for (int k = 0; k < 4; k++)
            EXPECT_FLOAT_EQ(got[0][k], want[k]) << k;
    }
}

// Depths outside the map are 1e6; inside a map that cannot be read 1e18.
// Shadows: the sample count table; a point outside the blurred square is
// lit without drawing jitter; blur 0 on a 512 x 512 map takes one sample
// (two or three draws) at the point.
TEST_F(QEL_LibTextureTest, DepthAndShadow)
{
    const struct {
        int pixels;
        float quality;
        int n;
    } counts[] = {{0, 1, 1},   {3, 1, 1},     {4, 1, 2},       {6, 1, 2},  {7, 1, 3},
                  {12, 1, 3},  {13, 1, 4},    {21, 1, 5},      {31, 1, 6}, {43, 1, 7},
                  {56, 1, 7},  {57, 1, 8},    {63, 1, 8},      {64, 1, 8}, {1, 1e30f, 8},
                  {100, 0, 1}, {100, -3, 1},  {1, NAN, 1},     {20, 0.5f, 3}};
    for (const auto &c : counts) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(QELshadowSamples(c.pixels, c.quality), c.n) << c.quality;
    }

    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/qel/texture_ref.py' '" + dir.path() + "' > /dev/null"),
              0);
    ASSERT_TRUE(load("_decl m string const " + dir.file("depth.tif") +
                     "\n_decl n string const nosuch.tif\n"
                     "_decl d1 float export 0\n_decl d2 float export 0\n"
                     "_decl d3 float export 0\n_decl d4 float export 0\n"
                     "_decl one float const 1\n_decl half float const 0.5\n"
                     "_decl uv vector const 0.25 0.5 0\n"
                     "depthmap@SFFF m d1 one half\ndepthmap@SFV m d2 uv\n"
                     "depthmap@SFFF n d3 half half\ndepthmap@SFFF m d4 half one\n"));
    const auto d1 = run({UT_Vector3(0, 0, 0)}, "d1", 4), d2 = run({UT_Vector3(0, 0, 0)}, "d2", 4),
               d3 = run({UT_Vector3(0, 0, 0)}, "d3", 4), d4 = run({UT_Vector3(0, 0, 0)}, "d4", 4);
    ASSERT_EQ(d1.size(), 1u);
    EXPECT_EQ(d1[0][0], 1e6f);
    EXPECT_EQ(d2[0][0], 5.0f);
    EXPECT_EQ(d3[0][0], 1e18f);
    EXPECT_EQ(d4[0][0], 1e6f);

    // Shadows over a varying P (from the point positions).
    ASSERT_TRUE(load("_decl m string const " + dir.file("depth.tif") +
                     "\n_decl s float export 0\n_decl blur float parm 0\n"
                     "_decl bias float const 0\n_decl q float const 1\n"
                     "shadowmap@SFVFFF m s P blur bias q\n"));
    uint32_t &jitter = QELstate().shadowJitter;
    const uint32_t before = jitter;
    auto shadow = [&](UT_Vector3 p) { return run({p, p}, "s", 4); };
    auto s = shadow(UT_Vector3(-0.2f, 0.5f, 9.0f));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0][0], 1.0f);
    EXPECT_EQ(jitter, before); // lit without sampling
    s = shadow(UT_Vector3(0.5f, 0.5f, 9.0f)); // behind the stored depth 5
    EXPECT_EQ(s[0][0], 0.0f);
    EXPECT_EQ(s[1][0], 0.0f);
    s = shadow(UT_Vector3(0.5f, 0.5f, 4.0f)); // in front of it
    EXPECT_EQ(s[0][0], 1.0f);
    // Each of the four samples inside the map drew three numbers.
    uint32_t expect = before;
    for (int k = 0; k < 12; k++)
        expect = expect * 1664525u + 1013904223u;
    EXPECT_EQ(jitter, expect);
}

// A map name is content: a program read from a synth's files, or run by a
// synth's cook, opens its maps with synth access, which reads no file
// outside the synth's own (the map then reads as a single depth of 1e18).
// A trusted open of the same name keeps reading the file, before and after.
TEST_F(QEL_LibTextureTest, MapsOpenWithTheTrustOfTheirContent)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/qel/texture_ref.py' '" + dir.path() + "' > /dev/null"),
              0);
    const std::string text = "_decl m string const " + dir.file("depth.tif") +
                             "\n_decl d float export 0\n_decl half float const 0.5\n"
                             "depthmap@SFFF m d half half\n";
    const VFS_Access trusted = VFS_Access::trusted(), synth = VFS_Access::synth();
    OP_Context trustedCook(0.0f), synthCook(0.0f);
    trustedCook.access = &trusted;
    synthCook.access = &synth;
    struct Case {
        const char *name;
        bool synthProgram;
        const OP_Context *cook;
        float want;
    };
    const Case cases[] = {
        {"trusted", false, nullptr, 5.0f},
        {"trusted cook", false, &trustedCook, 5.0f},
        {"synth cook", false, &synthCook, 1e18f},
        {"synth program", true, nullptr, 1e18f},
        {"synth program, trusted cook", true, &trustedCook, 1e18f},
        {"trusted again", false, nullptr, 5.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(text, c.synthProgram ? synth : trusted));
        const auto d = run({UT_Vector3(0, 0, 0)}, "d", 4, c.cook);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0][0], c.want);
    }
    // One bound program run first by a trusted cook and then by a synth's:
    // the second run no longer sees the file.
    ASSERT_TRUE(load(text));
    EXPECT_EQ(run({UT_Vector3(0, 0, 0)}, "d", 4, &trustedCook)[0][0], 5.0f);
    EXPECT_EQ(run({UT_Vector3(0, 0, 0)}, "d", 4, &synthCook)[0][0], 1e18f);
    EXPECT_EQ(run({UT_Vector3(0, 0, 0)}, "d", 4, &trustedCook)[0][0], 5.0f);
}

// Shadows against texture_ref.py's float32 transcription of the shadow
// loop, over a depth map whose depth is its column: partly occluded
// footprints, samples outside the map, and the jitter sequence carried
// from lookup to lookup.
TEST_F(QEL_LibTextureTest, ShadowsMatchTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/qel/texture_ref.py' shadow '" + dir.path() +
                                     "' 5071224",
                                 &out),
              0);
    QELstate().shadowJitter = 5071224;
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream ls(line);
        std::string tag, eq, blur, bias, quality;
        float x, y, z, want;
        uint32_t state;
        ls >> tag >> x >> y >> z >> blur >> bias >> quality >> eq >> want >> state;
        ASSERT_TRUE(ls && eq == "=");
        ASSERT_TRUE(load("_decl m string const " + dir.file("ramp.tif") +
                         "\n_decl s float export 0\n_decl blur float const " + blur +
                         "\n_decl bias float const " + bias + "\n_decl q float const " +
                         quality + "\nshadowmap@SFVFFF m s P blur bias q\n"));
        const auto got = run({UT_Vector3(x, y, z)}, "s", 4);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][0], want);
        EXPECT_EQ(QELstate().shadowJitter, state);
        count++;
    }
    EXPECT_EQ(count, 5);
}

} // namespace
