// QEL programs over images: the "qel" operator driven by commands as a
// loaded project would be (tiles, loads, stores, reloads, failures, bands,
// depths, synth programs), the "Cop" built-ins through programs, and the
// input lookups against Python transcriptions and scipy
// (tests/cop/qel_cop_ref.py).
#include "tests/cop/CopPixelFixture.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/op/OpTestFamily.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "cmd/CMD_Manager.h"
#include "cop/COP_QEL.h"
#include "cop/COP_QELInputs.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_ParmList.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Types.h"
#include "util/UT_Interrupt.h"

namespace copqeltest {

using coppix::Pixels;

// The values a reference script prints, one float a word.
std::vector<double> reference(const std::string &args)
{
    std::string out;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/cop/qel_cop_ref.py' " + args;
    std::vector<double> v;
    if (kvtest::runCommand(cmd, &out) != 0)
        return v;
    std::istringstream in(out);
    double d;
    while (in >> d)
        v.push_back(d);
    return v;
}

std::string joined(const std::vector<double> &v)
{
    std::ostringstream s;
    s.precision(9);
    for (double d : v)
        s << d << ' ';
    return s.str();
}

class COP_QelTest : public coppix::PixelFixture {
protected:
    // Writes a program into the scratch folder; its name for "function".
    std::string program(const std::string &name, const std::string &text)
    {
        kvtest::writeFile(scratch.file(name + ".qel"), text);
        return scratch.file(name);
    }
    void setFunction(const std::string &name, const std::string &text)
    {
        UT_String value(text.c_str());
        value.makeOwned();
        COP_Node *n = node(name);
        n->setString(value, n->getParmList()->getParmIndex("function"), 0, 0.0f);
    }
    COP_QEL *qel(const std::string &name) { return dynamic_cast<COP_QEL *>(node(name)); }
    // The pixel (x, y) of an image's values.
    static std::vector<int> pixel(const Pixels &v, int w, int x, int y)
    {
        const size_t at = (size_t(y) * w + x) * 4;
        if (at + 4 > v.size())
            return {};
        return {v[at], v[at + 1], v[at + 2], v[at + 3]};
    }
    // A 16-bit cook of a node at its own size.
    Pixels cook16(const std::string &name, int *w = nullptr, int *h = nullptr)
    {
        COP_Node *n = node(name);
        OP_Context ctx = request(1, 0, 0);
        n->getResolution(ctx);
        ctx.deep = 1;
        if (w)
            *w = ctx.xres;
        if (h)
            *h = ctx.yres;
        IMG_Raster *r = cookImage(n, ctx);
        return r && r->getDepth() == 1 ? coppix::valuesOf(r) : Pixels();
    }
    // Cooks a node at its own size and answers its messages as the cook
    // left them (taking the cached image clears them).
    std::string cookMessages(const std::string &name)
    {
        COP_Node *n = node(name);
        OP_Context ctx = request(1, 0, 0);
        n->getResolution(ctx);
        n->cook(ctx);
        UT_String text;
        n->getErrorManager().getErrorMessages(text, 0);
        return text.buffer() ? text.buffer() : "";
    }

    kvtest::ScratchDir scratch;
};

TEST_F(COP_QelTest, ParameterLayout)
{
    expectLayout("qel", {5, 3},
                 {{"function", PRM_WORD_SCRIPT, 1, "constant rgb 1 0 0", nullptr},
                  {"reload", PRM_WORD_BUTTON, 1, "", nullptr},
                  {"size", PRM_WORD_INT, 2, "100,100", nullptr},
                  {"startframe", PRM_WORD_INT, 1, "1", nullptr},
                  {"length", PRM_WORD_INT, 1, "1", nullptr}},
                 "rasterdepth");
    OP_OperatorType *t = COPgetOperatorTable()->getOperatorType("qel");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getMinInputs(), 0);
    EXPECT_EQ(t->getMaxInputs(), 4);
    for (const char *const *n = COPgetPlaceholderTypes(); *n; n++)
        EXPECT_STRNE(*n, "qel");
}

// qelinfo lists the "Cop" context with its thirteen globals and its
// functions, made on first use: also before any qel node has loaded a
// program.
TEST_F(COP_QelTest, QelinfoListsTheCopContext)
{
    COPdeleteQELContext();
    std::ostringstream out, err;
    director->getCommandManager()->execute("qelinfo -c", 0, &out, &err, 1);
    EXPECT_EQ(err.str(), "");
    const std::string text = out.str();
    EXPECT_NE(text.find("QEL context Cop"), std::string::npos) << text;
    for (const char *global : {"int XRES (uniform)", "float R (varying, writable)",
                               "float H (varying)", "int IY (varying)"})
        EXPECT_NE(text.find(global), std::string::npos) << global;
}

TEST_F(COP_QelTest, DefaultProgramFillsRed)
{
    run("opadd qel q");
    int depth = -1;
    const Pixels v = cook("q", 1, &depth);
    ASSERT_EQ(v.size(), size_t(100 * 100 * 4));
    EXPECT_EQ(depth, 0);
    for (size_t i = 0; i < v.size(); i += 4)
        ASSERT_EQ(pixel(v, 100, int(i / 4) % 100, int(i / 4) / 100),
                  (std::vector<int>{255, 0, 0, 255}))
            << i;
    EXPECT_EQ(errors("q"), "");
    // Either parameter names the colour of the shipped program.
    setFunction("q", "constant color 0 1 0");
    EXPECT_EQ(pixel(cook("q"), 100, 5, 5), (std::vector<int>{0, 255, 0, 255}));
    // An empty text runs the red constant with a warning.
    setFunction("q", "");
    EXPECT_NE(cookMessages("q").find("Invalid shader specified"), std::string::npos);
    EXPECT_EQ(node("q")->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    EXPECT_EQ(pixel(cook("q"), 100, 99, 99), (std::vector<int>{255, 0, 0, 255}));
}

// The test image of qel_cop_ref.py: channel c of pixel (x, y) is
// (x * 37 + y * 91 + c * 53) % 256, times 257 in a 16-bit image.
std::unique_ptr<IMG_Raster> testImage(int w, int h, int deep)
{
    auto r = std::make_unique<IMG_Raster>((short)w, (short)h, deep);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++) {
                const int v = (x * 37 + y * 91 + c * 53) % 256;
                if (deep)
                    (&r->getPixel16((short)x, (short)y)->r)[c] = (uint16_t)(v * 257);
                else
                    (&r->getPixel((short)x, (short)y)->r)[c] = (uint8_t)v;
            }
    return r;
}

std::string words(std::initializer_list<double> v)
{
    return joined(std::vector<double>(v));
}

TEST(COP_QelLookupTest, ColorByPixelAndCoordinateWrapModes)
{
    // x = -1 reads the last column (repeat), the first (clamp) or the
    // border colour in the raster's range (border); coordinates likewise,
    // u = 0.999995 being outside in border mode.
    const float border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int deep : {0, 1}) {
        auto img = testImage(5, 3, deep);
        COP_QELLookups set;
        float scale = 0;
        COPselectQELLookups(img.get(), set, scale);
        EXPECT_FLOAT_EQ(scale, deep ? 1.0f / 65535.0f : 1.0f / 255.0f);
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE("deep " + std::to_string(deep) + " mode " + std::to_string(mode));
            COP_QELLookupOptions o;
            COP_QELLookupOptions::set(&o, mode, mode, border);
            const std::vector<std::pair<int, int>> pixels = {{-1, 0}, {5, 2}, {2, -1}, {7, 4}, {3, 1}};
            const std::vector<std::pair<float, float>> coords = {
                {0.999995f, 0.5f}, {-0.25f, 0.1f}, {1.75f, 0.5f}, {0.5f, 0.0f}, {0.3f, 0.999f}};
            std::string args = std::to_string(mode) + " " + std::to_string(mode) + " 5 3 " +
                               std::to_string(deep) + " 0.25 0.5 0.75 1";
            std::string pa = args, ca = args;
            std::vector<double> got, gotUV;
            for (auto [x, y] : pixels) {
                float out[4];
                set.color(x, y, out, img.get(), &o);
                got.insert(got.end(), out, out + 4);
                pa += " " + std::to_string(x) + " " + std::to_string(y);
            }
            for (auto [u, v] : coords) {
                float out[4];
                set.colorUV(u, v, out, img.get(), &o);
                gotUV.insert(gotUV.end(), out, out + 4);
                char buf[64];
                std::snprintf(buf, sizeof buf, " %.9g %.9g", u, v);
                ca += buf;
            }
            const std::vector<double> want = reference("color " + pa);
            const std::vector<double> wantUV = reference("coloruv " + ca);
            ASSERT_EQ(want.size(), got.size());
            ASSERT_EQ(wantUV.size(), gotUV.size());
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_NEAR(got[i], want[i], 1e-3) << i;
                EXPECT_NEAR(gotUV[i], wantUV[i], 1e-3) << i;
            }
        }
    }
    // An unconnected input answers zeros whatever the options.
    COP_QELLookups none;
    float scale = 0;
    COPselectQELLookups(nullptr, none, scale);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    COP_QELLookupOptions o;
    COP_QELLookupOptions::set(&o, 2, 2, border);
    float out[4] = {9, 9, 9, 9};
    none.color(-1, -1, out, nullptr, &o);
    EXPECT_EQ(words({out[0], out[1], out[2], out[3]}), words({0, 0, 0, 0}));
}

TEST(COP_QelLookupTest, BilinearMatchesScipy)
{
    const std::vector<std::pair<float, float>> pts = {
        {0.0f, 0.0f}, {0.13f, 0.71f}, {0.95f, 0.2f}, {0.99f, 0.97f}, {0.5f, 0.999f}, {0.61f, 0.05f}};
    for (int deep : {0, 1})
        for (int mode : {0, 1}) {
            SCOPED_TRACE("deep " + std::to_string(deep) + " mode " + std::to_string(mode));
            auto img = testImage(6, 4, deep);
            COP_QELLookupOptions o;
            const float border[4] = {0, 0, 0, 0};
            COP_QELLookupOptions::set(&o, mode, mode, border);
            std::string args = std::to_string(mode) + " 6 4 " + std::to_string(deep);
            std::vector<double> got;
            for (auto [u, v] : pts) {
                float out[4];
                (deep ? COPsampleBilinear16 : COPsampleBilinear8)(u, v, out, img.get(), &o);
                got.insert(got.end(), out, out + 4);
                char buf[64];
                std::snprintf(buf, sizeof buf, " %.9g %.9g", u, v);
                args += buf;
            }
            const std::vector<double> want = reference("bilinear " + args);
            ASSERT_EQ(want.size(), got.size());
            for (size_t i = 0; i < got.size(); i++)
                EXPECT_NEAR(got[i], want[i], deep ? 0.5 : 2e-3) << i;
        }
}

TEST(COP_QelLookupTest, FilteredGridAndJitter)
{
    // The grid side of n samples.
    const std::vector<std::pair<int, int>> table = {
        {-3, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {12, 3}, {13, 4}, {16, 4},
        {20, 4}, {21, 5}, {30, 5}, {31, 6}, {42, 6}, {43, 7}, {49, 7}, {50, 8}, {60, 8}, {100000, 8}};
    for (auto [n, g] : table)
        EXPECT_EQ(COPfilteredGridSize(n), g) << n;
    // The jittered samples, generator and all, against the transcription;
    // the generator goes on from where it stopped.
    struct Case {
        int deep, n;
        float c[8];
    } cases[] = {
        {0, 16, {0.1f, 0.1f, 0.3f, 0.12f, 0.32f, 0.4f, 0.12f, 0.38f}},
        {0, 0, {0.5f, 0.5f, 0.6f, 0.5f, 0.6f, 0.6f, 0.5f, 0.6f}},
        {1, 60, {-0.2f, 0.9f, 0.4f, 0.95f, 0.45f, 1.3f, -0.1f, 1.2f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        auto img = testImage(7, 5, c.deep);
        COP_QELLookupOptions o;
        // The reference starts from wherever the generator stands.
        const uint32_t start = COPgetQELJitter(c.deep);
        float out[4];
        (c.deep ? COPlookupFiltered16 : COPlookupFiltered8)(c.c, c.c + 2, c.c + 4, c.c + 6, out,
                                                             img.get(), c.n, &o);
        std::string args = std::to_string(start) + " 7 5 " +
                           std::to_string(c.deep) + " " + std::to_string(c.n);
        for (float f : c.c) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %.9g", f);
            args += buf;
        }
        const std::vector<double> want = reference("filtered " + args);
        ASSERT_EQ(want.size(), 5u);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(out[k], want[size_t(k)], 1e-5) << k;
        EXPECT_EQ(COPgetQELJitter(c.deep), uint32_t(want[4]));
        // A second identical call draws new jitter.
        float again[4];
        (c.deep ? COPlookupFiltered16 : COPlookupFiltered8)(c.c, c.c + 2, c.c + 4, c.c + 6, again,
                                                             img.get(), c.n, &o);
        EXPECT_NE(COPgetQELJitter(c.deep), uint32_t(want[4]));
    }
    // Border mode with every corner outside: the border colour in 0-1.
    auto img = testImage(4, 4, 0);
    COP_QELLookupOptions o;
    const float border[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    COP_QELLookupOptions::set(&o, 2, 0, border);
    const float c[2] = {1.5f, 0.5f};
    float out[4];
    COPlookupFiltered8(c, c, c, c, out, img.get(), 16, &o);
    EXPECT_EQ(words({out[0], out[1], out[2], out[3]}), words({0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(COP_QelLookupTest, BumpPairsAndDepthsAreTheStoredNumbers)
{
    // 16-bit: words 16384 and -16384 in red and blue; 8-bit: the same pair
    // in bytes 0-1 and 2-3, little-endian. Depths are the stored float
    // (8-bit pixel) or double (16-bit pixel), clamped to the raster.
    IMG_Raster deep(2, 1, 1), flat(2, 1, 0);
    UT_RGBA16 *p16 = deep.getPixel16(1, 0);
    p16->r = 16384;
    p16->b = uint16_t(int16_t(-16384));
    const uint8_t bytes[4] = {0x00, 0x40, 0x00, 0xC0};
    std::memcpy(flat.getPixel(1, 0), bytes, 4);
    struct Case {
        const char *name;
        void (*fn)(int, int, float *, float *, const IMG_Raster *);
        const IMG_Raster *r;
    } cases[] = {{"16", COPlookupBump16, &deep}, {"8", COPlookupBump8, &flat}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float du = 0, dv = 0;
        c.fn(5, 3, &du, &dv, c.r); // clamped to (1, 0)
        EXPECT_EQ(du, 0.5f);
        EXPECT_EQ(dv, -0.5f);
    }
    float du = 0, dv = 0;
    COPlookupBumpUV16(0.75f, 0.5f, &du, &dv, &deep);
    EXPECT_EQ(du, 0.5f);
    const float z = -3.25e7f;
    std::memcpy(flat.getPixel(0, 0), &z, sizeof z);
    const double zz = 1234.5678;
    std::memcpy(deep.getPixel16(0, 0), &zz, sizeof zz);
    EXPECT_EQ(COPlookupDepth8(-4, 0, &flat), z);
    EXPECT_EQ(COPlookupDepthUV8(-0.5f, 2.0f, &flat), z);
    EXPECT_EQ(COPlookupDepth16(0, 9, &deep), float(zz));
    EXPECT_EQ(COPlookupDepthUV16(0.2f, 0.2f, &deep), float(zz));
}


// Programs of the tests below.
const char *const kCoords =
    "_decl xr float local\n_decl yr float local\n_decl d float local\n_decl e float local\n"
    "set@FI xr XRES\nset@FI yr YRES\n"
    "dx@FF d X\nmul@FF d xr\ndy@FF e Y\nmul@FF e yr\n"
    "set@FF R X\nset@FF G d\nset@FF B e\nset@FF A Y\n";
const char *const kHsv =
    "_decl deg float const 360\n_decl h float local\n"
    "set@FF h H\ndiv@FF h deg\nset@FF R h\nset@FF G S\nset@FF B V\n";
const char *const kStore = "_decl a float const 1.5\n_decl b float const -0.2\n"
                           "_decl c float const 0.999\n_decl d float const 0.5\n"
                           "set@FF R a\nset@FF G b\nset@FF B c\nset@FF A d\n";

TEST_F(COP_QelTest, TilesCoordinatesAndDifferences)
{
    // 17 x 18 pixels run tiles of 16 and 1 columns in rows of tiles 16 and
    // 2 high. X and Y are the pixel centres; dx of X is 1/width on every
    // column of a tile wider than one pixel (the last one repeating its
    // neighbour's), and 0 in the one-pixel tile, which has no neighbour.
    run("opadd qel q\nopparm q size 17 18");
    setFunction("q", program("coords", kCoords));
    int w = 0, h = 0;
    const Pixels v = cook16("q", &w, &h);
    ASSERT_EQ(w, 17);
    ASSERT_EQ(h, 18);
    ASSERT_EQ(v.size(), size_t(17 * 18 * 4)) << errors("q");
    const std::vector<std::pair<int, int>> tiles = {{16, 16}, {1, 16}, {16, 2}, {1, 2}};
    EXPECT_EQ(qel("q")->getTiles(), tiles);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const std::vector<int> p = pixel(v, w, x, y);
            EXPECT_NEAR(p[0], std::trunc((x + 0.5) / 17.0 * 65535.0), 1.0);
            EXPECT_NEAR(p[3], std::trunc((y + 0.5) / 18.0 * 65535.0), 1.0);
            EXPECT_NEAR(p[1], x == 16 ? 0 : 65535, 2.0);
            EXPECT_NEAR(p[2], 65535, 2.0);
        }
}

TEST_F(COP_QelTest, LoadsInputZeroAndStoresClamped)
{
    // Without input 0 R G B A start as 0 0 0 1; an 8-bit input pixel
    // 255 0 128 255 loads as 1 0 128/255 1 with its hue, saturation and
    // value (colorsys); stores truncate and clamp at either depth.
    run("opadd qel blank\nopparm blank size 3 2");
    setFunction("blank", program("keep", "set@FF G R\n"));
    for (size_t i = 0; i < 6; i++)
        EXPECT_EQ(pixel(cook("blank"), 3, int(i % 3), int(i / 3)), (std::vector<int>{0, 0, 0, 255}));
    source("src", 2, 1, 0, {255, 0, 128, 255, 10, 200, 30, 255});
    run("opadd qel q\nopwire src -0 q");
    setFunction("q", program("hsv", kHsv));
    int w = 0;
    const Pixels v = cook16("q", &w);
    ASSERT_EQ(w, 2) << errors("q");
    const int rgb[2][3] = {{255, 0, 128}, {10, 200, 30}};
    for (int x = 0; x < 2; x++) {
        SCOPED_TRACE(x);
        const std::vector<double> want =
            reference("hsv " + std::to_string(rgb[x][0] / 255.0) + " " +
                      std::to_string(rgb[x][1] / 255.0) + " " + std::to_string(rgb[x][2] / 255.0));
        ASSERT_EQ(want.size(), 3u);
        const std::vector<int> p = pixel(v, 2, x, 0);
        EXPECT_NEAR(p[0], want[0] / 360.0 * 65535.0, 3.0);
        EXPECT_NEAR(p[1], want[1] * 65535.0, 3.0);
        EXPECT_NEAR(p[2], want[2] * 65535.0, 3.0);
        EXPECT_EQ(p[3], 65535);
    }
    setFunction("q", program("store", kStore));
    EXPECT_EQ(pixel(cook("q"), 2, 1, 0), (std::vector<int>{255, 0, 254, 127}));
    EXPECT_EQ(pixel(cook16("q"), 2, 1, 0), (std::vector<int>{65535, 0, 65469, 32767}));
}

TEST(COP_QelInputsTest, BindsOnlyWhatTheProgramUses)
{
    // H S V are computed only for a program that reads one of them; a
    // program that reads no global leaves the buffers alone.
    kvtest::ScratchDir dir;
    struct Case {
        const char *name, *text;
        int hsv, any;
    } cases[] = {
        {"rgb", "_decl h float const 0.5\nmul@FF R h\n", 0, 1},
        {"val", "set@FF R V\n", 1, 1},
        {"all written", "_decl h float const 0.5\nset@FF R h\nset@FF G h\nset@FF B h\nset@FF A h\n", 0, 0},
        // Channels it does not write come in from input 0 all the same,
        // although nothing is read: the store writes all four channels, and
        // without the load G B A would hold whatever an earlier tile or an
        // earlier program left in the buffers, not input 0's colour on
        // entry that the globals promise.
        {"red written", "_decl h float const 0.5\nset@FF R h\n", 0, 0},
    };
    QEL_Context *ctx = COPgetQELContext();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::writeFile(dir.file(std::string(c.name) + ".qel"), c.text);
        const std::string path = dir.file(c.name);
        const char *argv[] = {path.c_str()};
        static const char *const exports[] = {"R", "G", "B", "A", nullptr};
        std::unique_ptr<QEL_Instance> inst(ctx->loadProgram(1, argv, nullptr, exports, 256));
        ASSERT_NE(inst, nullptr);
        COP_QELInputs in;
        in.bindProgram(inst.get());
        EXPECT_EQ(in.usesHSV(), c.hsv);
        EXPECT_EQ(in.usesInput(), c.any);
        IMG_Raster img(1, 1, 0);
        *img.getPixel(0, 0) = UT_RGBA{255, 0, 128, 255};
        in.setup(1, 1, &img, nullptr, nullptr, nullptr);
        float *r = const_cast<float *>(static_cast<const float *>(in.getBuffer(COP_QEL_R)));
        float *v = const_cast<float *>(static_cast<const float *>(in.getBuffer(COP_QEL_V)));
        r[0] = v[0] = -7.0f;
        in.loadTile8(img.getRaster(), 0, 0, 1, 1, 0);
        const bool loads = c.any || std::strcmp(c.name, "red written") == 0;
        EXPECT_EQ(r[0], loads ? 1.0f : -7.0f);
        EXPECT_EQ(v[0], c.hsv ? 1.0f : -7.0f);
        if (loads) {
            EXPECT_EQ(static_cast<const float *>(in.getBuffer(COP_QEL_B))[0], 128.0f / 255.0f);
        }
    }
}


// The record of the first instruction of a program whose op starts with
// name, or null.
const COP_QELLookupOptions *recordOf(const QEL_Instance &inst, const char *name)
{
    for (int i = 0; i < inst.cellCount(); i += 1 + inst.codeStart()[i].count) {
        const QEL_Cell *c = inst.codeStart() + i;
        if (c->op && !std::strncmp(c->op->getText(), name, std::strlen(name)) && c->count >= 1 &&
            (c[1].flags & QEL_CELL_STATE))
            return COPqelState().options.get(c[1].count);
    }
    return nullptr;
}

TEST_F(COP_QelTest, BuiltinsReadTheInputs)
{
    // isconnected 7 is 0 while cinput 7 reads input 3 (7 AND 3); a border
    // given as a 3-vector gets alpha 1; finput into a uniform result gives
    // 0 0 0 1 without looking anything up.
    source("a", 2, 1, 0, {10, 20, 30, 40, 50, 60, 70, 80});
    source("d", 2, 1, 0, {1, 2, 3, 4, 200, 150, 100, 250});
    run("opadd qel q\nopwire a -0 q\nopwire a -1 q\nopwire a -2 q\nopwire d -3 q");
    setFunction("q", program("seven",
                             "_decl seven int const 7\n_decl k int local\n_decl c vector local\n"
                             "isconnected@II k seven\ncinput@VIII c IX IY seven\n"
                             "assign@FFFV R G B c\nset@FI A k\n"));
    EXPECT_EQ(cook("q"), (Pixels{1, 2, 3, 0, 200, 150, 100, 0})) << errors("q");
    setFunction("q", program("three", "_decl three int const 3\n_decl k int local\n"
                                      "isconnected@II k three\nset@FI R k\n"));
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0)[0], 255);
    setFunction("q", program("black",
                             "_decl w string const wrap\n_decl bl string const black\n"
                             "_decl bk string const border\n_decl bc vector const 0.2 0.4 0.6\n"
                             "_decl c vector4 local\n_decl x int local\n_decl one int const 1\n"
                             "set@II x IX\nsub@II x one\ncinput@PII c x IY w bl bk bc\n"
                             "assign@FFFFP R G B A c\n"));
    EXPECT_EQ(cook("q"), (Pixels{51, 102, 153, 255, 10, 20, 30, 40})) << errors("q");
    setFunction("q", program("clamp",
                             "_decl w string const wrap\n_decl cl string const clamp\n"
                             "_decl c vector4 local\n_decl x int local\n_decl one int const 1\n"
                             "set@II x IX\nsub@II x one\ncinput@PII c x IY w cl\n"
                             "assign@FFFFP R G B A c\n"));
    EXPECT_EQ(cook("q"), (Pixels{10, 20, 30, 40, 10, 20, 30, 40})) << errors("q");
    setFunction("q", program("repeat",
                             "_decl c vector4 local\n_decl x int local\n_decl one int const 1\n"
                             "set@II x IX\nsub@II x one\ncinput@PII c x IY\n"
                             "assign@FFFFP R G B A c\n"));
    EXPECT_EQ(cook("q"), (Pixels{50, 60, 70, 80, 10, 20, 30, 40})) << errors("q");
    // A run of one element (a one-pixel image) gives finput a uniform
    // result: 0 0 0 1 without looking anything up.
    source("p", 1, 1, 0, {10, 20, 30, 40});
    run("opadd qel q1\nopwire p -0 q1");
    setFunction("q1", program("uniform", "_decl u float const 0.5\n_decl c vector4 local\n"
                                         "finput@PFF c u u\nassign@FFFFP R G B A c\n"));
    EXPECT_EQ(cook("q1"), (Pixels{0, 0, 0, 255})) << errors("q1");
    // The explicit quad still looks up (a one-pixel quad on pixel 1).
    setFunction("q", program("quad", "_decl u float const 0.75\n_decl v float const 0.5\n"
                                     "_decl z int const 0\n_decl n int const 1\n"
                                     "_decl c vector4 local\n"
                                     "finput@PFFFFFFFFII c u v u v u v u v z n\n"
                                     "assign@FFFFP R G B A c\n"));
    const Pixels quad = cook("q");
    ASSERT_EQ(quad.size(), 8u) << errors("q");
    EXPECT_GT(quad[0], 10);
}

TEST_F(COP_QelTest, BumpDepthAndDifferenceBuiltinsRunInPrograms)
{
    // Bump pairs are two signed 16-bit little-endian words of an 8-bit
    // pixel times 1/32768, written into both results of binput; depths are
    // the pixel's float as stored. Worked with Python's struct module:
    // bytes 00 60 00 10 give 0.75 0.125, bytes 00 40 00 20 give 0.5 0.25;
    // 0.375 and 0.625 are stored as 00 00 c0 3e and 00 00 20 3f. An 8-bit
    // store truncates v * 255.
    source("z", 2, 1, 0, {0x00, 0x00, 0xc0, 0x3e, 0x00, 0x00, 0x20, 0x3f});
    source("b", 2, 1, 0, {0x00, 0x60, 0x00, 0x10, 0x00, 0x40, 0x00, 0x20});
    run("opadd qel q\nopwire z -0 q\nopwire b -1 q");
    const std::string decls = "_decl du float local\n_decl dv float local\n"
                              "_decl d float local\n_decl one float const 1\n"
                              "_decl five int const 5\n_decl four int const 4\n";
    const struct {
        const char *name, *body;
        Pixels want;
    } cases[] = {
        // Input 5 reads input 1 (5 AND 3).
        {"bump by pixel", "binput@FFIII du dv IX IY five\n", {191, 31, 255, 255, 127, 63, 255, 255}},
        {"bump by coordinate", "binput@FFFFI du dv X Y five\n",
         {191, 31, 255, 255, 127, 63, 255, 255}},
        {"depth by pixel", "zinput@FII d IX IY\nset@FF du d\nset@FF dv one\n",
         {95, 255, 255, 255, 159, 255, 255, 255}},
        // Input 4 reads input 0.
        {"depth by coordinate", "zinput@FFFI d X Y four\nset@FF du d\nset@FF dv one\n",
         {95, 255, 255, 255, 159, 255, 255, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setFunction("q", program(std::string("bz") + std::to_string(&c - cases),
                                 decls + c.body +
                                     "set@FF R du\nset@FF G dv\nset@FF B one\nset@FF A one\n"));
        EXPECT_EQ(cook("q"), c.want) << errors("q");
    }
    // Input 2 is not connected: 0 0 0 0 even where the border colour 1 of
    // the options would show (x = -5 lies outside any image).
    setFunction("q", program("unconnected",
                             "_decl two int const 2\n_decl five int const 5\n"
                             "_decl w string const wrap\n_decl bl string const black\n"
                             "_decl bk string const border\n_decl one float const 1\n"
                             "_decl x int local\n_decl c vector4 local\n"
                             "set@II x IX\nsub@II x five\ncinput@PIII c x IY two w bl bk one\n"
                             "assign@FFFFP R G B A c\n"));
    EXPECT_EQ(cook("q"), Pixels(8, 0)) << errors("q");

    // dx and dy per component on a 4 x 3 tile of pixel centres: along x,
    // X gives 1/4, Y 0 and X*X the differences 1/8, 2/8, 3/8 with the last
    // column repeating 3/8; along y, Y gives 1/3, X 0 and Y*Y 2/9, 4/9 with
    // the last row repeating 4/9. 16-bit stores truncate v * 65535.
    run("opadd qel d\nopparm d size 4 3");
    setFunction("d", program("dxp", "_decl c vector4 local\n_decl r vector4 local\n"
                                    "_decl xx float local\n_decl zero float const 0\n"
                                    "set@FF xx X\nmul@FF xx X\nset@PFFFF c X Y xx zero\n"
                                    "dx@PP r c\nassign@FFFFP R G B A r\n"));
    const Pixels alongX = cook16("d");
    ASSERT_EQ(alongX.size(), size_t(4 * 3 * 4)) << errors("d");
    const int dxx[4] = {8191, 16383, 24575, 24575};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            SCOPED_TRACE("dx " + std::to_string(x) + "," + std::to_string(y));
            const std::vector<int> p = pixel(alongX, 4, x, y);
            EXPECT_NEAR(p[0], 16383, 1);
            EXPECT_NEAR(p[1], 0, 1);
            EXPECT_NEAR(p[2], dxx[x], 1);
        }
    setFunction("d", program("dyv", "_decl v vector local\n_decl s vector local\n"
                                    "_decl yy float local\n_decl zero float const 0\n"
                                    "set@FF yy Y\nmul@FF yy Y\nset@VFFF v Y X yy\n"
                                    "dy@VV s v\nassign@FFFV R G B s\nset@FF A zero\n"));
    const Pixels alongY = cook16("d");
    ASSERT_EQ(alongY.size(), size_t(4 * 3 * 4)) << errors("d");
    const int dyy[3] = {14563, 29126, 29126};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            SCOPED_TRACE("dy " + std::to_string(x) + "," + std::to_string(y));
            const std::vector<int> p = pixel(alongY, 4, x, y);
            EXPECT_NEAR(p[0], 21845, 1);
            EXPECT_NEAR(p[1], 0, 1);
            EXPECT_NEAR(p[2], dyy[y], 1);
        }
    // An image of 20 x 18 runs in tiles of 16 and 4 columns, 16 and 2 rows:
    // dx of X is 1/20 and dy of Y 1/18 in every pixel, the last column and
    // row of each tile included (65535 / 20 and 65535 / 18, truncated).
    run("opadd qel e\nopparm e size 20 18");
    setFunction("e", program("dxy", "_decl a float local\n_decl b float local\n"
                                    "_decl zero float const 0\ndx@FF a X\ndy@FF b Y\n"
                                    "set@FF R a\nset@FF G b\nset@FF B zero\nset@FF A zero\n"));
    const Pixels tiled = cook16("e");
    ASSERT_EQ(tiled.size(), size_t(20 * 18 * 4)) << errors("e");
    for (int y = 0; y < 18; y++)
        for (int x = 0; x < 20; x++) {
            SCOPED_TRACE("tiles " + std::to_string(x) + "," + std::to_string(y));
            const std::vector<int> p = pixel(tiled, 20, x, y);
            EXPECT_NEAR(p[0], 3276, 1);
            EXPECT_NEAR(p[1], 3640, 1);
        }
}

TEST_F(COP_QelTest, FootprintLookupAveragesTheCoveredPixels)
{
    // finput at the pixel centres of an image of the input's size covers
    // about one pixel: a flat input comes back as it is, and a filtered
    // copy of a varying one stays within the pixels around it.
    Pixels flat;
    for (int i = 0; i < 20 * 20; i++)
        flat.insert(flat.end(), {100, 50, 25, 255});
    source("f", 20, 20, 0, flat);
    run("opadd qel q\nopwire f -0 q");
    setFunction("q", program("foot", "_decl c vector4 local\nfinput@PFF c X Y\n"
                                     "assign@FFFFP R G B A c\n"));
    const Pixels v = cook("q");
    ASSERT_EQ(v.size(), flat.size()) << errors("q");
    for (size_t i = 0; i < v.size(); i++)
        ASSERT_NEAR(v[i], flat[i], 1) << i;
    // The functions are always varying: a position given once for the
    // whole image still fills every pixel with the lookup (the flat
    // colour), not the 0 0 0 1 of a uniform result.
    setFunction("q", program("once", "_decl u float const 0.5\n_decl c vector4 local\n"
                                     "finput@PFF c u u\nassign@FFFFP R G B A c\n"));
    const Pixels once = cook("q");
    ASSERT_EQ(once.size(), flat.size()) << errors("q");
    for (size_t i = 0; i < once.size(); i++)
        ASSERT_NEAR(once[i], flat[i], 1) << i;
    // Inside a branch only the pixels that take it are looked up: the left
    // half gets the input, the right half keeps the colour set before.
    setFunction("q", program("branch", "_decl half float const 0.5\n_decl k int local\n"
                                       "_decl q vector4 const 0.2 0.4 0.6 0.8\n"
                                       "_decl c vector4 local\nset@PP c q\n"
                                       "lt@IFF k X half\nif :e k\nfinput@PFF c X Y\n:e\n"
                                       "endif k\nassign@FFFFP R G B A c\n"));
    const Pixels branch = cook("q");
    ASSERT_EQ(branch.size(), flat.size()) << errors("q");
    const Pixels kept = {51, 102, 153, 204};
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            for (int c = 0; c < 4; c++) {
                const int want = x < 10 ? flat[size_t(c)] : kept[size_t(c)];
                ASSERT_NEAR(branch[size_t(y * 20 + x) * 4 + size_t(c)], want, 1) << c;
            }
        }
}

// The footprint of finput follows the tile differences of u and v. The
// bilinear lookup has its samples at u = column / width, so the stripes
// here (one pixel wide: red 255 on even columns, green 255 on even rows)
// are a triangle wave with its peaks at those samples. Centred on a sample
// (u = X - 0.5 / 20), a footprint of one pixel averages the wave over
// [x - 1/2, x + 1/2]: 3/4 of 255 (191) on a lit stripe, 1/4 (64) on a dark
// one, where a point lookup would give 255 and 0. With u = 2 X - 1 / 20 the
// footprint is two pixels wide, a whole period: 128 on average. The same
// holds along v. The jittered samples wander by a few units, far less than
// the margins.
TEST_F(COP_QelTest, FootprintFollowsTheDifferencesOfTheCoordinates)
{
    Pixels stripes;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            stripes.insert(stripes.end(), {uint16_t(x % 2 ? 0 : 255), uint16_t(y % 2 ? 0 : 255),
                                           0, 255});
    source("s", 20, 20, 0, stripes);
    run("opadd qel q\nopwire s -0 q");
    const std::string decls = "_decl c vector4 local\n_decl u float local\n_decl v float local\n"
                              "_decl two float const 2\n_decl half float const 0.025\n"
                              "_decl one float const 0.05\n";
    const struct {
        const char *name, *body;
        bool doubled;
    } cases[] = {
        {"one pixel", "set@FF u X\nsub@FF u half\nset@FF v Y\nsub@FF v half\n", false},
        {"two pixels",
         "set@FF u X\nmul@FF u two\nsub@FF u one\nset@FF v Y\nmul@FF v two\nsub@FF v one\n",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setFunction("q", program(std::string("fp") + std::to_string(&c - cases),
                                 decls + c.body + "finput@PFF c u v\nassign@FFFFP R G B A c\n"));
        const Pixels v = cook("q");
        ASSERT_EQ(v.size(), stripes.size()) << errors("q");
        double sum[2] = {0, 0};
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                const std::vector<int> p = pixel(v, 20, x, y);
                sum[0] += p[0];
                sum[1] += p[1];
                if (c.doubled)
                    continue;
                EXPECT_NEAR(p[0], x % 2 ? 64 : 191, 24);
                EXPECT_NEAR(p[1], y % 2 ? 64 : 191, 24);
            }
        // A two-pixel footprint spreads its 16 samples over a whole ramp
        // each: single pixels wander too far, their mean does not (a
        // footprint of one pixel would give 191, a point 255).
        if (c.doubled) {
            EXPECT_NEAR(sum[0] / 400, 127.5, 8);
            EXPECT_NEAR(sum[1] / 400, 127.5, 8);
        }
    }
}

TEST(COP_QelOptionsTest, KeywordsAndValues)
{
    kvtest::ScratchDir dir;
    QEL_Context *ctx = COPgetQELContext();
    struct Case {
        const char *name, *decls, *pairs;
        int uwrap, vwrap;
        float border[4];
    } cases[] = {
        {"none", "", "", 0, 0, {0, 0, 0, 0}},
        {"wrap", "_decl k string const wrap\n_decl v string const clamp\n", "k v", 1, 1, {0, 0, 0, 0}},
        {"mode", "_decl k string const mode\n_decl v string const decal\n", "k v", 2, 2, {0, 0, 0, 0}},
        {"uwrap", "_decl k string const uwrap\n_decl v string const black\n", "k v", 2, 0, {0, 0, 0, 0}},
        {"swrap", "_decl k string const swrap\n_decl v string const edge\n", "k v", 1, 0, {0, 0, 0, 0}},
        {"smode", "_decl k string const smode\n_decl v string const color\n", "k v", 2, 0, {0, 0, 0, 0}},
        {"vwrap", "_decl k string const vwrap\n_decl v string const streak\n", "k v", 0, 1, {0, 0, 0, 0}},
        {"twrap", "_decl k string const twrap\n_decl v string const black\n", "k v", 0, 2, {0, 0, 0, 0}},
        {"tmode", "_decl k string const tmode\n_decl v string const clamp\n", "k v", 0, 1, {0, 0, 0, 0}},
        {"periodic", "_decl k string const wrap\n_decl v string const periodic\n"
                     "_decl k2 string const uwrap\n_decl v2 string const clamp\n",
         "k2 v2 k v", 0, 0, {0, 0, 0, 0}},
        {"unknown name", "_decl k string const wrap\n_decl v string const nosuch\n", "k v", 0, 0, {0, 0, 0, 0}},
        {"wrong type", "_decl k string const wrap\n_decl v float const 2\n", "k v", 0, 0, {0, 0, 0, 0}},
        {"no value", "_decl k string const wrap\n", "k", 0, 0, {0, 0, 0, 0}},
        {"border float", "_decl k string const border\n_decl v float const 0.5\n", "k v", 0, 0,
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"border int", "_decl k string const border\n_decl v int const 2\n", "k v", 0, 0, {2, 2, 2, 2}},
        {"border vector", "_decl k string const border\n_decl v vector const 0.1 0.2 0.3\n", "k v", 0,
         0, {0.1f, 0.2f, 0.3f, 1}},
        {"border vector4", "_decl k string const border\n_decl v vector4 const 0.1 0.2 0.3 0.4\n",
         "k v", 0, 0, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"filter widths", "_decl f string const filter\n_decl g string const gaussian\n"
                          "_decl w string const width\n_decl n float const 3\n"
                          "_decl k string const vwrap\n_decl v string const clamp\n",
         "f g w n k v", 0, 1, {0, 0, 0, 0}},
        {"skips a stray word", "_decl s string const clamp\n_decl k string const wrap\n"
                               "_decl v string const black\n",
         "s k v", 2, 2, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(c.decls) + "_decl c vector4 local\n"
                                 "cinput@PII c IX IY " + c.pairs + "\nassign@FFFFP R G B A c\n";
        const std::string file = dir.file(std::string("o") + std::to_string(&c - cases));
        kvtest::writeFile(file + ".qel", text);
        const char *argv[] = {file.c_str()};
        static const char *const exports[] = {"R", "G", "B", "A", nullptr};
        std::unique_ptr<QEL_Instance> inst(ctx->loadProgram(1, argv, nullptr, exports, 256));
        ASSERT_NE(inst, nullptr);
        const COP_QELLookupOptions *o = recordOf(*inst, "cinput");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->uwrap, c.uwrap);
        EXPECT_EQ(o->vwrap, c.vwrap);
        for (int k = 0; k < 4; k++) {
            EXPECT_FLOAT_EQ(o->border[k], c.border[k]) << k;
            EXPECT_FLOAT_EQ(o->border255[k], c.border[k] * 255.0f) << k;
            EXPECT_FLOAT_EQ(o->border65535[k], c.border[k] * 65535.0f) << k;
        }
    }
}

TEST(COP_QelOptionsTest, RecordsLiveWithTheirCodeAndTheTableHasALimit)
{
    kvtest::ScratchDir dir;
    QEL_Context *ctx = COPgetQELContext();
    const std::string file = dir.file("two");
    kvtest::writeFile(file + ".qel", "_decl c vector4 local\n_decl d vector local\n"
                                     "cinput@PFF c X Y\ncinput@VII d IX IY\n"
                                     "assign@FFFFP R G B A c\nadd@VV d d\nassign@FFFV R G B d\n");
    const char *argv[] = {file.c_str()};
    static const char *const exports[] = {"R", "G", "B", "A", nullptr};
    const int before = COPlookupOptionCount();
    {
        std::unique_ptr<QEL_Instance> inst(ctx->loadProgram(1, argv, nullptr, exports, 256));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(COPlookupOptionCount(), before + 2);
    }
    EXPECT_EQ(COPlookupOptionCount(), before);
    // With every slot an instruction can name in use, a program with a
    // lookup does not load, with an error, instead of sharing a slot.
    std::vector<int> filled;
    for (;;) {
        const int slot = COPqelState().options.place(std::make_unique<COP_QELLookupOptions>());
        if (slot < 0)
            break;
        filled.push_back(slot);
    }
    EXPECT_EQ(COPlookupOptionCount(), 65536);
    const char *other[] = {file.c_str(), "nosuchparm", "1"};
    std::string messages;
    QEL_MessageHandler saved = QELgetErrorHandler();
    static std::string *sink;
    sink = &messages;
    QELsetErrorHandler([](const char *m) { *sink += m; });
    std::unique_ptr<QEL_Instance> refused(ctx->loadProgram(3, other, nullptr, exports, 256));
    QELsetErrorHandler(saved);
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(messages.find("Too many image lookups"), std::string::npos) << messages;
    for (int slot : filled)
        COPqelState().options.release(size_t(slot));
    EXPECT_EQ(COPlookupOptionCount(), before);
}


TEST_F(COP_QelTest, SizeAndFrameRange)
{
    // Without input 0: size and frames from the parameters, the end frame
    // being start + length - 1, so that a length of 0 (the hard minimum)
    // ends one frame before the start; with input 0: the input's.
    run("opadd qel q\nopparm q size 7 5 startframe 3 length 4");
    COP_Node *q = node("q");
    OP_Context ctx = request(3, 0, 0);
    q->getResolution(ctx);
    EXPECT_EQ(ctx.xres, 7);
    EXPECT_EQ(ctx.yres, 5);
    EXPECT_EQ(q->getStartFrame(), 3);
    EXPECT_EQ(q->getEndFrame(), 6);
    run("opparm q length 0");
    EXPECT_EQ(q->getStartFrame(), 3);
    EXPECT_EQ(q->getEndFrame(), 2);
    // Such a node still cooks: the request is clamped onto a frame.
    EXPECT_FALSE(cook("q", 3).empty());
    // Sizes past the pixel budget are refused with an error, not made.
    run("opparm q size 32767 32767");
    EXPECT_TRUE(cook("q", 3).empty());
    EXPECT_NE(errors("q"), "");
    source("src", 4, 3, 0, Pixels(4 * 3 * 4, 9));
    run("opwire src -0 q");
    OP_Context c2 = request(1, 0, 0);
    q->getResolution(c2);
    EXPECT_EQ(c2.xres, 4);
    EXPECT_EQ(c2.yres, 3);
    EXPECT_EQ(q->getStartFrame(), 1);
    EXPECT_EQ(q->getEndFrame(), 10);
}

// startframe and length are integer parameters: channel expressions are
// read as the nearest integer with halves up (floor(v + 0.5)), as the
// parameters read, not truncated toward zero.
TEST_F(COP_QelTest, ExpressionFramesAreReadAsTheNearestInteger)
{
    run("opadd qel q\nchadd q startframe\nchadd q length");
    struct Case {
        const char *start, *length;
        int first, last;
    } cases[] = {
        // -1 .. -1 + 3 - 1 (truncation would give 0 .. 1)
        {"-0.7", "2.5", -1, 1},
        // 3 .. 3 + 4 - 1 (truncation would give 2 .. 4)
        {"2.6", "3.5", 3, 6},
    };
    COP_Node *q = node("q");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        run(std::string("chkey -t 0 -F '") + c.start + "' q/startframe");
        run(std::string("chkey -t 0 -F '") + c.length + "' q/length");
        EXPECT_EQ(q->getStartFrame(), c.first);
        EXPECT_EQ(q->getEndFrame(), c.last);
    }
}

TEST_F(COP_QelTest, LoadFailureClearsAndCachesNothing)
{
    run("opadd qel q\nopparm q size 4 4");
    ASSERT_EQ(cook("q").size(), 64u);
    setFunction("q", "nosuchprogram a 1");
    COP_Node *q = node("q");
    OP_Context ctx = request(1, 4, 4);
    IMG_Raster dest(4, 4, 0);
    dest.clear(UT_RGBA{1, 2, 3, 4});
    ctx.data = &dest;
    EXPECT_FALSE(q->cook(ctx));
    EXPECT_EQ(coppix::valuesOf(&dest), Pixels(64, 0));
    const std::string e = errors("q");
    EXPECT_NE(e.find("QEL Error:"), std::string::npos) << e;
    EXPECT_NE(e.find("nosuchprogram"), std::string::npos) << e;
    OP_Context plain = request(1, 4, 4);
    EXPECT_FALSE(q->cook(plain));
    EXPECT_EQ(q->findCachedData(plain), nullptr);
    EXPECT_EQ(qel("q")->getProgram(), nullptr);
    // A text of more words than a program takes fails the same way.
    std::string many = "constant";
    for (int i = 0; i < 4095; i++)
        many += " x";
    setFunction("q", many);
    EXPECT_TRUE(cook("q").empty());
    EXPECT_NE(errors("q").find("Too many words"), std::string::npos) << errors("q");
    setFunction("q", "constant rgb 0 0 1");
    EXPECT_EQ(pixel(cook("q"), 4, 3, 3), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(COP_QelTest, ReloadsOnlyWhenTheTextChangesOrOnRequest)
{
    const std::string prog = program("grey", "_decl g float parm 0.5\nset@FF R g\n");
    run("opadd qel q\nopparm q size 2 2");
    setFunction("q", prog + " g 0.2");
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0)[0], 51);
    const int loads = qel("q")->getLoadCount();
    node("q")->clearCache();
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0)[0], 51);
    EXPECT_EQ(qel("q")->getLoadCount(), loads);
    setFunction("q", prog + " g 0.4");
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0)[0], 102);
    EXPECT_EQ(qel("q")->getLoadCount(), loads + 1);
    // An edited program file is read again only after the reload button.
    kvtest::writeFile(prog + ".qel", "_decl g float parm 0.5\n_decl one float const 1\n"
                                     "set@FF R g\nset@FF G one\n");
    node("q")->clearCache();
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0)[1], 0);
    // The button tells the node and its interests that its data is stale
    // (12, -1); no parameter changed, so no parameter event goes out.
    optest::EventLog log;
    node("q")->getInterests().addInterest(&log, optest::EventLog::callback);
    qel("q")->reloadFunctions();
    EXPECT_EQ(log.events, (std::vector<std::pair<int, intptr_t>>{{12, -1}}));
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0), (std::vector<int>{102, 255, 0, 255}));
}

// A program kept from a trusted cook is not run by a cook at synth trust:
// for synth content the name is one of its own files, which it lacks.
TEST_F(COP_QelTest, KeptProgramIsLoadedAgainForAnotherTrust)
{
    const std::string prog = program("keptgrey", "_decl g float parm 0.5\nset@FF R g\n");
    run("opadd qel q\nopparm q size 2 2");
    setFunction("q", prog + " g 0.2");
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0)[0], 51) << errors("q");
    CMD_Manager *m = director->getCommandManager();
    {
        CMD_TrustScope synth(*m, CMD_SYNTH);
        node("q")->clearCache();
        EXPECT_TRUE(cook("q").empty());
    }
    node("q")->clearCache();
    EXPECT_EQ(pixel(cook("q"), 2, 0, 0)[0], 51) << errors("q");
}

TEST_F(COP_QelTest, BandsAndDepths)
{
    // A band equals the matching rows of the full image; a 16-bit request
    // writes 16-bit pixels.
    Pixels in;
    for (int i = 0; i < 9 * 23; i++)
        in.insert(in.end(), {uint16_t(i % 256), uint16_t((i * 7) % 256), 3, 255});
    source("src", 9, 23, 0, in);
    run("opadd qel q\nopwire src -0 q");
    setFunction("q", program("mix", "_decl c vector local\n_decl y float local\n"
                                    "cinput@VFF c X Y\nassign@FFFV R G B c\nset@FF y Y\n"
                                    "set@FF A y\n"));
    const Pixels full = cook("q");
    ASSERT_EQ(full.size(), in.size()) << errors("q");
    for (auto [below, rows] : std::vector<std::pair<int, int>>{{0, 5}, {7, 6}, {17, 6}}) {
        SCOPED_TRACE(below);
        const Pixels band = cookBand("q", below, rows);
        EXPECT_EQ(band, Pixels(full.begin() + below * 9 * 4, full.begin() + (below + rows) * 9 * 4));
    }
    int depth = -1;
    run("opadd qel red\nopparm red size 3 3");
    const Pixels deep = cook16("red");
    ASSERT_EQ(deep.size(), 36u);
    EXPECT_EQ(pixel(deep, 3, 2, 2), (std::vector<int>{65535, 0, 0, 65535}));
    (void)depth;
}

TEST_F(COP_QelTest, InterruptedImageIsNotKept)
{
    // Interrupted after a few tiles: the rest stays uncomputed and the
    // partial image is not cached as the cook of its request. This departs
    // from storing whatever the run left: a cached image is taken as
    // finished by every later cook of the same frame, so the half-computed
    // picture (uncomputed tiles left blank) would be shown from then on
    // instead of being computed again. The next cook below makes it whole.
    run("opadd qel q\nopparm q size 64 64");
    static int polls = 0;
    polls = 0;
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback([](UT_Interrupt *me, int code, const char *) {
        if (code == UT_INTERRUPT_POLL && ++polls == 3)
            me->interrupt(0);
    });
    COP_Node *q = node("q");
    OP_Context ctx = request(1, 64, 64);
    q->cook(ctx);
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    EXPECT_GE(qel("q")->getTiles().size(), 1u);
    EXPECT_LT(qel("q")->getTiles().size(), 16u);
    EXPECT_EQ(q->findCachedData(ctx), nullptr);
    OP_Context again = request(1, 64, 64);
    const Pixels v = coppix::valuesOf(cookImage(q, again));
    ASSERT_EQ(v.size(), size_t(64 * 64 * 4));
    EXPECT_EQ(pixel(v, 64, 63, 63), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(COP_QelTest, SynthProgramsComeFromTheSynthOnly)
{
    // Synth content loads the programs its own folder holds; a program
    // named by a path outside it does not load.
    kvtest::ScratchDir synthDir;
    kvtest::writeFile(synthDir.file("half.qel"),
                      "_decl h float const 0.5\nset@FF R h\nset@FF G h\n");
    CMD_Manager *m = director->getCommandManager();
    m->setSynthScratchDir(synthDir.path().c_str());
    run("opadd qel q\nopparm q size 2 2");
    const std::string outside = program("outside", "_decl h float const 1\nset@FF G h\n");
    {
        CMD_TrustScope synth(*m, CMD_SYNTH);
        setFunction("q", "half");
        EXPECT_EQ(pixel(cook("q"), 2, 1, 1), (std::vector<int>{127, 127, 0, 255})) << errors("q");
        setFunction("q", outside);
        EXPECT_TRUE(cook("q").empty());
    }
}


TEST_F(COP_QelTest, ProjectLoadsAndCooksThroughTheDirector)
{
    // A project file (our CPIO writer) with a colour generator feeding a
    // qel COP that runs a program with an argument, and a qel COP of its
    // own size: loaded by kvnread, cooked, and checked against numpy. A
    // project is synth content, so its program comes from the synth's own
    // folder and is named relative to it.
    program("gain", "_decl g float parm 1\n_decl v float local\n"
                    "mul@FF R g\nmul@FF G g\nset@FF v V\nset@FF B v\n");
    const std::string gain = "gain";
    director->getCommandManager()->setSynthScratchDir(scratch.path().c_str());
    const std::vector<std::pair<std::string, std::string>> members = {
        {"comp/img1.init", "type = comp\n"},
        {"comp/img1/col.init", "type = color\n"},
        {"comp/img1/col.parm", "{\n    color\t( 0.2 0.4 0.6 1 )\n    size\t( 6 4 )\n}\n"},
        {"comp/img1/q.init", "type = qel\n"},
        {"comp/img1/q.def", "inputs\n{\n0\tcol\n}\nend\n"},
        {"comp/img1/q.parm", "{\n    function\t( \"" + gain + " g 1.5\" )\n}\n"},
        {"comp/img1/red.init", "type = qel\n"},
        {"comp/img1/red.parm", "{\n    size\t( 3 2 )\n}\n"},
    };
    {
        std::ofstream f(scratch.file("qel.kvn"), std::ios::binary);
        f << optest::writeArchive(members);
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + scratch.file("qel.kvn")).c_str(), 0,
                                           &out, &err, 1);
    EXPECT_EQ(err.str(), "");
    auto *q = dynamic_cast<COP_QEL *>(director->findNode("/comp/img1/q", 0));
    auto *red = dynamic_cast<COP_QEL *>(director->findNode("/comp/img1/red", 0));
    ASSERT_NE(q, nullptr);
    ASSERT_NE(red, nullptr);
    OP_Context ctx = request(1, 0, 0);
    q->getResolution(ctx);
    ASSERT_EQ(ctx.xres, 6);
    ASSERT_EQ(ctx.yres, 4);
    const Pixels v = coppix::valuesOf(cookImage(q, ctx));
    ASSERT_EQ(v.size(), 96u);
    const std::vector<double> want = reference("gain 1.5 51 102 153 255");
    ASSERT_EQ(want.size(), 4u);
    for (size_t i = 0; i < v.size(); i++)
        ASSERT_EQ(double(v[i]), want[i % 4]) << i;
    OP_Context rc = request(1, 0, 0);
    red->getResolution(rc);
    EXPECT_EQ(coppix::valuesOf(cookImage(red, rc)),
              (Pixels{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                      255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

} // namespace copqeltest
