// The trace operator: its parameter layout, a project tracing the default
// image with an animated threshold against OpenCV's outline and hole
// counts, the threshold's truncation, retracing only when the image or a
// trace setting changes, the kept image staying unfiltered, an unreadable
// file, a composite operator as the image source, and the image read for
// the cook's request (its data access and interrupt).
#include "cmd/CMD_Manager.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Trace.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Face.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_Trace.h"
#include "img/IMG_Raster.h"
#include "ch/CH_Manager.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Table.h"
#include "cop/COP_Node.h"
#include "cop/COP_Table.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopLayout.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

double tracedArea(const GEO_Primitive *p)
{
    double a = 0;
    const int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &u = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &v = p->getVertex(unsigned((i + 1) % n)).getPos();
        a += double(u.x()) * v.y() - double(v.x()) * u.y();
    }
    return 0.5 * a;
}

void countTracedShapes(const GU_Detail &d, int &outlines, int &holes)
{
    outlines = holes = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        (tracedArea(d.primitive(i)) > 0 ? outlines : holes)++;
}

std::string traceErrors(OP_Node *n)
{
    UT_String s;
    n->getErrorManager().getErrorMessages(s);
    return s.buffer() ? s.buffer() : "";
}

class SOP_TraceTest : public coptest::CopFixture {
protected:
    void SetUp() override
    {
        coptest::CopFixture::SetUp();
        OP_Network *objs = director->getManager(OP_MANAGER_OBJECTS);
        ASSERT_NE(objs, nullptr);
        geo = static_cast<OP_Network *>(objs->createNode("geo", "geo1"));
        ASSERT_NE(geo, nullptr);
    }
    SOP_Trace *makeTrace()
    {
        return dynamic_cast<SOP_Trace *>(geo->createNode("trace", nullptr));
    }
    // A grey picture saved as a TIFF by the image library.
    std::string writeImage(const char *name, int w, int h,
                           int (*value)(int x, int y))
    {
        IMG_Raster r(short(w), short(h), 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                UT_RGBA *p = r.getPixel(short(x), short(y));
                p->r = p->g = p->b = (unsigned char)value(x, y);
                p->a = 255;
            }
        const std::string path = dir.file(name);
        EXPECT_GT(r.save(path.c_str()), 0);
        return path;
    }
    static GU_Detail *cook(SOP_Node *n, float t)
    {
        OP_Context ctx(t);
        return n->getCookedGeo(ctx);
    }

    OP_Network *geo = nullptr;
    kvtest::ScratchDir dir;
};

TEST_F(SOP_TraceTest, ParameterLayout)
{
    const std::vector<std::string> expected = {
        "stdswitcher|0x409|2|7,11||",
        "usedisk|0x101|1|1||",
        "netname|0x3|1|||*",
        "copname|0x3|1|||*",
        "copframe|0x202|1|0||",
        "file|0x" + [] {
            char b[16];
            std::snprintf(b, sizeof b, "%x", unsigned(PRM_WORD_FILE));
            return std::string(b);
        }() + "|1|$KT/Map/default.tif||",
        "thresh|0x202|1|0.1|s0..s1|",
        "addtexture|0x101|1|1||",
        "delborder|0x101|1|0||",
        "bordwidth|0x302|1|2|h0.001..s10|",
        "doresample|0x101|1|1||",
        "step|0x202|1|10|h0.001..s10|",
        "dosmooth|0x101|1|0||",
        "corner|0x202|1|1|h0..s1|",
        "fitcurve|0x101|1|0||",
        "error|0x202|1|2|s0.1..s100|",
        "convpoly|0x101|1|0||",
        "lod|0x202|1|1|h0.001..s5|",
        "hole|0x101|1|0||",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetTraceTemplates());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]) << "template " << i;
    const PRM_Template *t = SOPgetTraceTemplates();
    EXPECT_STREQ(t[4].getDefault(0)->getString(), "$F");
    EXPECT_STREQ(static_cast<const char *>(t[3].getSpareData()), "/comp");
    // Only the COP name carries an export level, 6.
    for (const PRM_Template *u = t; u->getType() != 0; u++) {
        SCOPED_TRACE(u->getToken());
        EXPECT_EQ(u->getExtendedType(), u == t + 3 ? 6 : 0);
    }

    // The menus: "none", a separator, then the COP networks under "/comp"
    // and the children of the one named.
    SOP_Trace *trace = makeTrace();
    ASSERT_NE(trace, nullptr);
    comp->createNode("testgen", "gen");
    trace->setString("img1", "netname", 0, 0.0f);
    for (int which : {2, 3}) {
        SCOPED_TRACE(which);
        PRM_Name items[16];
        t[which].getChoiceListPtr()->getGenerator()(trace, items, 16, 0, 0);
        EXPECT_STREQ(items[0].getToken(), "");
        EXPECT_STREQ(items[1].getToken(), "_separator_");
        EXPECT_STREQ(items[2].getToken(), which == 2 ? "img1" : "gen");
        EXPECT_EQ(items[3].getToken(), nullptr);
    }

    const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("trace");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 0);
    EXPECT_EQ(type->getMaxInputs(), 0);
}

// The default image in a project, its threshold keyed from 0.1 (25) to
// 1 over the first second: at 0.95 s (243) no pixel is bright.
TEST_F(SOP_TraceTest, ProjectTracesTheDefaultImageAtTwoFrames)
{
    const std::string project = dir.file("trace.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo2.init", "type = geo\n"},
            {"obj/geo2/trace1.init", "type = trace\n"},
            {"obj/geo2/trace1.parm", "{\n    doresample\t( 0 )\n}\n"},
            {"obj/geo2/trace1.chn",
             "{\n    channel thresh\n    {\n      segment { length = 1 "
             "value = 0.1 1 expr = linear() }\n    }\n}\n"},
            {"obj/geo2/trace1.def", "flags = display on\nend\n"},
        });
    }
    // The program's data folder, as an installation names it.
    const char *oldKt = UTgetEnv("KT");
    const std::string keptKt = oldKt ? oldKt : "";
    UTsetEnv("KT", (kvtest::sourceDir() + "/data").c_str());
    struct Restore {
        std::string value;
        bool had;
        ~Restore() { had ? UTsetEnv("KT", value.c_str()) : UTunsetEnv("KT"); }
    } restore{keptKt, oldKt != nullptr};
    // The program's own resources hold the image, as in the player: a
    // synth's operator reads it from there, never from the disk.
    std::string image;
    ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/data/Map/default.tif", image));
    VFS_Archive writer;
    ASSERT_EQ(1, writer.addEntry("Map/default.tif", 8, image.data(), int(image.size())));
    UT_String messages;
    ASSERT_EQ(0, writer.write(dir.file("resources.kvs").c_str(), &messages));
    ASSERT_EQ(vfsGetArchive(1)->load(dir.file("resources.kvs").c_str()), 0);
    struct Resources {
        ~Resources() { vfsGetArchive(1)->clearMain(); }
    } resources;
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *obj = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo2"));
    ASSERT_NE(obj, nullptr) << err.str();
    auto *trace = dynamic_cast<SOP_Trace *>(director->findNode("/obj/geo2/trace1"));
    ASSERT_NE(trace, nullptr) << err.str();

    std::string ref;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/sop/trace_ref.py' '" + kvtest::sourceDir() +
                                     "/data/Map/default.tif' 25",
                                 &ref), 0) << ref;
    std::istringstream rs(ref);
    std::string word;
    int w = 0, h = 0, outlines = -1, holes = -1;
    rs >> word >> w >> h >> word >> outlines >> holes;

    struct Frame {
        float t;
        int outlines, holes;
    } frames[] = {{0.0f, outlines, holes}, {0.95f, 0, 0}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        const GEO_Detail *shown = obj->getDisplayGeometry(f.t);
        ASSERT_NE(shown, nullptr) << traceErrors(trace);
        const auto *d = static_cast<const GU_Detail *>(shown);
        int o = 0, hl = 0;
        countTracedShapes(*d, o, hl);
        EXPECT_EQ(o, f.outlines);
        EXPECT_EQ(hl, f.holes);
        // The longer side spans at most 1, centred; texture on every point.
        const int uv = d->findTextureAttribute(GEO_POINT_DICT, 0);
        if (d->numPoints() > 0) {
            ASSERT_GE(uv, 0);
        }
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 &p = d->point(i)->getPos();
            EXPECT_LE(std::fabs(p.x()), 0.5f);
            EXPECT_LE(std::fabs(p.y()), 0.5f * h / w);
            const float *q = d->point(i)->getData().floatAt(uv);
            EXPECT_NEAR(q[0], p.x() * w / float(w) + 0.5f, 1e-5);
            EXPECT_NEAR(q[1], p.y() * w / float(h) + 0.5f, 1e-5);
        }
    }
    EXPECT_GT(outlines, 0);
}

int step24(int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 12 ? 25 : 24; }

TEST_F(SOP_TraceTest, ThresholdIsTruncatedToAByte)
{
    const std::string file = writeImage("step.tif", 16, 16, step24);
    SOP_Trace *trace = makeTrace();
    ASSERT_NE(trace, nullptr);
    trace->setString(file.c_str(), "file", 0, 0.0f);
    trace->setInt("doresample", 0, 0, 0.0f);
    trace->setInt("addtexture", 0, 0, 0.0f);
    struct Case {
        float thresh;
        size_t prims;
    } cases[] = {
        {0.1f, 1},    // 25.5 reads 25 (not 26): the block is bright
        {0.102f, 0},  // 26.01 reads 26: nothing is bright
        {0.098f, 0},  // 24.99 reads 24: everything is bright
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.thresh);
        trace->setFloat("thresh", c.thresh, 0, 0.0f);
        GU_Detail *d = cook(trace, 0.0f);
        ASSERT_NE(d, nullptr) << traceErrors(trace);
        EXPECT_EQ(d->numPrimitives(), c.prims);
    }
}

int redDisc(int x, int y) { return (x - 10) * (x - 10) + (y - 9) * (y - 9) < 30 ? 200 : 0; }

// The trace filters a copy of the image read, never the kept image: filtered
// in place, every retrace after a setting changed would filter it once
// more, so the same settings would trace other outlines after each change.
TEST_F(SOP_TraceTest, OnlyTraceSettingsRetraceAndTheImageStaysUnfiltered)
{
    const std::string file = dir.file("red.tif");
    {
        // A red disc: the monochrome filter would turn its first byte grey.
        IMG_Raster r(20, 18, 0);
        for (int y = 0; y < 18; y++)
            for (int x = 0; x < 20; x++) {
                UT_RGBA *p = r.getPixel(short(x), short(y));
                p->r = (unsigned char)redDisc(x, y);
                p->g = p->b = 0;
                p->a = 255;
            }
        ASSERT_GT(r.save(file.c_str()), 0);
    }
    SOP_Trace *trace = makeTrace();
    ASSERT_NE(trace, nullptr);
    trace->setString(file.c_str(), "file", 0, 0.0f);
    trace->setInt("doresample", 0, 0, 0.0f);
    trace->setFloat("thresh", 0.1f, 0, 0.0f);
    GU_Detail *first = cook(trace, 0.0f);
    ASSERT_NE(first, nullptr) << traceErrors(trace);
    ASSERT_EQ(first->numPrimitives(), 1u);
    const double area = tracedArea(first->primitive(0));
    EXPECT_EQ(trace->getTraceCount(), 1);

    struct Change {
        const char *token;
        float value;
        int traces;  // trace count after the cook
    } changes[] = {
        {"fitcurve", 1, 1}, {"error", 5, 1},     {"fitcurve", 0, 1},
        {"convpoly", 1, 1}, {"lod", 2, 1},       {"hole", 1, 1},
        {"addtexture", 0, 1}, {"thresh", 0.05f, 2}, {"step", 3, 3},
        {"corner", 0.5f, 4}, {"dosmooth", 1, 5},  {"dosmooth", 0, 6},
        {"thresh", 0.1f, 7}, {"convpoly", 0, 7},  {"hole", 0, 7},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.token);
        trace->setFloat(c.token, c.value, 0, 0.0f);
        ASSERT_NE(cook(trace, 0.0f), nullptr) << traceErrors(trace);
        EXPECT_EQ(trace->getTraceCount(), c.traces);
    }
    // The image held is the one read, red; a retrace at the first settings
    // gives the first outline again.
    const IMG_Raster *image = trace->getImage();
    ASSERT_NE(image, nullptr);
    const UT_RGBA *centre = image->getPixel(10, 9);
    EXPECT_EQ(centre->r, 200);
    EXPECT_EQ(centre->g, 0);
    GU_Detail *again = cook(trace, 0.0f);
    ASSERT_EQ(again->numPrimitives(), 1u);
    EXPECT_NEAR(tracedArea(again->primitive(0)), area, 1e-9);
}

TEST_F(SOP_TraceTest, UnreadableFileGivesAnErrorAndNoGeometry)
{
    SOP_Trace *trace = makeTrace();
    ASSERT_NE(trace, nullptr);
    const std::string missing = dir.file("missing.tif");
    trace->setString(missing.c_str(), "file", 0, 0.0f);
    OP_Context ctx(0.0f);
    trace->getCookedGeo(ctx);
    EXPECT_GE(trace->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    EXPECT_NE(traceErrors(trace).find("Unable to read file"), std::string::npos)
        << traceErrors(trace);
    EXPECT_EQ(trace->getOutputDetail()->numPrimitives(), 0u);
}

// The generator's pixels tell their row, column and frame in their three
// colour bytes: the grey the monochrome filter makes of them moves with the
// frame.
TEST_F(SOP_TraceTest, CompositeOperatorImageFollowsTheCopFrame)
{
    auto *gen = add<coptest::TestGen>("testgen", "gen");
    ASSERT_NE(gen, nullptr);
    gen->width = 40;
    gen->height = 36;
    gen->setFrameRange(1, 100);
    SOP_Trace *trace = makeTrace();
    ASSERT_NE(trace, nullptr);
    trace->setInt("usedisk", 0, 0, 0.0f);
    trace->setString("img1", "netname", 0, 0.0f);
    trace->setString("gen", "copname", 0, 0.0f);
    trace->setInt("doresample", 0, 0, 0.0f);
    trace->setInt("addtexture", 0, 0, 0.0f);
    trace->setFloat("thresh", 0.05f, 0, 0.0f);  // 12
    for (int frame : {1, 60}) {
        SCOPED_TRACE(frame);
        // The generator is not time-dependent: touched, it cooks anew.
        gen->touch();
        // "copframe" is "$F": the current frame picks the image.
        const float fps = OPgetRootManager()->getSamplesPerSec();
        const float t = float(frame - 1) / fps;
        ASSERT_FLOAT_EQ(trace->evalFloat("copframe", 0, t), float(frame));
        GU_Detail *d = cook(trace, t);
        ASSERT_NE(d, nullptr) << traceErrors(trace);
        // The same image through the image library's filter and the
        // tracer directly.
        OP_Context request = coptest::CopFixture::request(frame, 40, 36);
        IMG_Raster *image = cookImage(gen, request);
        ASSERT_NE(image, nullptr);
        IMG_Raster copy(*image);
        copy.setDepth(0);
        copy.applyFilter(IMG_FILTER_MONO, 0.5f, 0, 0, 40, 36);
        GU_TraceParms parms;
        parms.raster = &copy;
        parms.threshold = 12;
        GU_Detail expected;
        expected.traceImage(&parms);
        ASSERT_GT(expected.numPrimitives(), 0u);
        ASSERT_EQ(d->numPoints(), expected.numPoints());
        // The image held is the one of that frame, unfiltered.
        EXPECT_EQ(trace->getImage()->getPixel(3, 7)->b, frame);
        EXPECT_EQ(trace->getImage()->getPixel(3, 7)->r, 7);
        for (unsigned i = 0; i < d->numPoints(); i++)
            EXPECT_EQ(d->point(i)->getPos(), expected.point(i)->getPos());
    }
    const IMG_Raster *image = trace->getImage();
    EXPECT_EQ(image->getXres(), 40);
    EXPECT_EQ(image->getYres(), 36);
}

// A generator that records what its cooks were asked for.
class TraceCallerGen : public coptest::TestGen {
public:
    using coptest::TestGen::TestGen;
    int cookMyRaster(OP_Context &ctx) override
    {
        interrupts.push_back(ctx.interrupt);
        trusts.push_back(ctx.dataAccess().trust);
        return coptest::TestGen::cookMyRaster(ctx);
    }
    std::vector<UT_Interrupt *> interrupts;
    std::vector<VFS_Trust> trusts;
};

// The image is read for the trace's request: a disk file opens with the
// request's data access (a synth's cook reads nothing outside its archive
// and scratch folder, whatever the commands' trust), and the composite
// operator read cooks with the request's interrupt and access.
TEST_F(SOP_TraceTest, ImageIsReadForTheCooksRequest)
{
    const std::string path = writeImage("caller.tif", 24, 20, [](int x, int y) {
        return (x > 4 && x < 18 && y > 4 && y < 15) ? 255 : 0;
    });
    const VFS_Access synth = VFS_Access::synth();
    struct Case {
        const char *what;
        const VFS_Access *access;
        bool read;
    };
    const Case cases[] = {
        {"the commands' trust", nullptr, true},
        {"a synth's access", &synth, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Trace *trace = makeTrace();
        ASSERT_NE(trace, nullptr);
        trace->setString(path.c_str(), "file", 0, 0.0f);
        OP_Context ctx(0.0f);
        ctx.access = c.access;
        trace->getCookedGeo(ctx);
        EXPECT_EQ(trace->getErrorManager().getSeverity() < UT_SEVERITY_ERROR, c.read)
            << traceErrors(trace);
        EXPECT_EQ(trace->getImage()->getXres() == 24, c.read);
    }

    OP_OperatorTable *t = COPgetOperatorTable();
    if (!t->getOperatorType("tracecallergen"))
        kvtest::addTestType(t, new OP_OperatorType(
            "tracecallergen", "tracecallergen", coptest::make<TraceCallerGen>,
            COP_Node::getBaseTemplateChain(), 0, 0,
            COP_Node::getBaseVariableChain(), 0));
    auto *gen = add<TraceCallerGen>("tracecallergen", "callergen");
    ASSERT_NE(gen, nullptr);
    gen->width = 24;
    gen->height = 20;
    SOP_Trace *trace = makeTrace();
    ASSERT_NE(trace, nullptr);
    trace->setInt("usedisk", 0, 0, 0.0f);
    trace->setString("img1", "netname", 0, 0.0f);
    trace->setString("callergen", "copname", 0, 0.0f);
    UT_Interrupt own;
    own.setEnabled(1, 0);
    OP_Context ctx(0.0f);
    ctx.interrupt = &own;
    ctx.access = &synth;
    trace->getCookedGeo(ctx);
    ASSERT_FALSE(gen->interrupts.empty()) << traceErrors(trace);
    for (size_t i = 0; i < gen->interrupts.size(); i++) {
        SCOPED_TRACE("cook " + std::to_string(i));
        EXPECT_EQ(gen->interrupts[i], &own);
        EXPECT_EQ(gen->trusts[i], VFS_Trust::SYNTH);
    }
}

} // namespace
