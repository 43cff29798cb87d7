// The font operator: its parameter layout, the default "MELO", holes
// (shapely areas, tests/sop/font_ref.py), a missing font, the italic
// clamp, the font manager button (pressed by a user, refused to a synth's
// script), and a project loaded through the
// director with an animated translation, cooked at two frames.
#include "sop/SOP_Font.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Face.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_ConvertParms.h"
#include "cmd/CMD_Manager.h"
#include "gu/GU_Detail.h"
#include "io/VFS_Archive.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

namespace {

using soptest::SopFixture;

std::string shippedFont()
{
    return kvtest::sourceDir() + "/data/fonts/Helvetica-Bold";
}

class SOP_FontTest : public SopFixture {
protected:
    SOP_Node *font(const char *text)
    {
        SOP_Node *n = make("font");
        n->setString(UT_String(shippedFont().c_str()), "file", 0, 0.0f);
        n->setString(UT_String(text), "text", 0, 0.0f);
        return n;
    }
};

// Shapely areas of polygons, summed per case.
std::map<std::string, double> areas(const std::map<std::string, const GU_Detail *> &cases)
{
    std::map<std::string, double> result;
    kvtest::ScratchDir dir;
    std::ostringstream in;
    for (const auto &c : cases)
        for (unsigned p = 0; p < c.second->numPrimitives(); p++) {
            const GEO_Primitive *prim = c.second->primitive(p);
            in << c.first;
            for (int v = 0; v < prim->getVertexCount(); v++) {
                const UT_Vector4 &pos = prim->getVertex(unsigned(v)).getPos();
                in << " " << pos.x() << " " << pos.y();
            }
            in << "\n";
        }
    if (!kvtest::writeFile(dir.file("in.txt"), in.str()))
        return result;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                           "/tests/sop/font_ref.py' '" + dir.file("in.txt") + "' '" +
                           dir.file("out.txt") + "'") != 0)
        return result;
    std::string out;
    kvtest::readFile(dir.file("out.txt"), out);
    std::istringstream lines(out);
    std::string name;
    double a;
    while (lines >> name >> a)
        result[name] = a;
    return result;
}

void bounds(const GU_Detail *d, float *lo, float *hi)
{
    lo[0] = lo[1] = 1e30f;
    hi[0] = hi[1] = -1e30f;
    for (unsigned i = 0; i < d->points().entries(); i++) {
        const UT_Vector4 &p = d->point(i)->getPos();
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], p(k));
            hi[k] = std::max(hi[k], p(k));
        }
    }
}

} // namespace

TEST_F(SOP_FontTest, ParameterLayout)
{
    const std::vector<std::string> expected = {
        "type|0x1|1|2||bezierPoly,bezier,poly",
        "installer|0x201|1|0||",
        "file|0x203|1|$KFS/kelvo/fonts/Helvetica-Bold||*",
        "text|0x3|1|MELO||",
        "hcenter|0x101|1|1||",
        "vcenter|0x101|1|1||",
        "t|0x212|3|0,0,0||",
        "s|0x212|2|1,1||",
        "kern|0x212|2|0,0||",
        "italic|0x1242|1|0|h-89..h89|",
        "lod|0x202|1|0.3|h0.001..s5|",
        "hole|0x101|1|1||",
        "texture|0x1|1|1||off,ortho",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetFontTemplates());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], expected[i]);
    }
    const PRM_Template *t = SOPgetFontTemplates();
    EXPECT_EQ(t[1].getCallback(), &SOP_Font::startFontManager);
}

TEST_F(SOP_FontTest, DefaultMeloIsCentredPolygonsWithHolesAndTexture)
{
    SOP_Node *n = font("MELO");
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    // M, E, L and the bridged O: one polygon each.
    ASSERT_EQ(d->numPrimitives(), 4u) << errors(n);
    for (unsigned i = 0; i < d->numPrimitives(); i++)
        EXPECT_EQ(d->primitive(i)->getTypeId(), unsigned(GEOPRIMPOLY));
    float lo[2], hi[2];
    bounds(d, lo, hi);
    EXPECT_NEAR((lo[0] + hi[0]) * 0.5f, 0.0f, 1e-3f);
    EXPECT_NEAR((lo[1] + hi[1]) * 0.5f, 0.0f, 1e-3f);
    EXPECT_TRUE(d->findTextureAttribute(0) >= 0 || d->findTextureAttribute(1) >= 0);
}

TEST_F(SOP_FontTest, HoleFacesCutTheCounterOfO)
{
    SOP_Node *holed = font("O");
    SOP_Node *open = font("O");
    open->setInt("hole", 0, 0, 0.0f);
    GU_Detail *h = holed->getCookedGeo(ctx);
    ASSERT_NE(h, nullptr) << errors(holed);
    const unsigned holedPrims = h->numPrimitives();
    GU_Detail *o = open->getCookedGeo(ctx);
    ASSERT_NE(o, nullptr) << errors(open);
    ASSERT_EQ(o->numPrimitives(), 2u);
    EXPECT_EQ(holedPrims, 1u);
    // Apart, the two outlines sum to outer + inner; bridged into one
    // polygon they give outer - inner. Outer and inner of the reference:
    // the larger and smaller area of the two separate outlines.
    GU_Detail outerOnly, innerOnly;
    std::map<std::string, double> a = areas({{"holed", h}, {"both", o}});
    ASSERT_EQ(a.count("holed"), 1u);
    ASSERT_EQ(a.count("both"), 1u);
    std::map<std::string, double> each;
    {
        // Each outline alone: copy the detail and keep one primitive.
        std::ostringstream names;
        std::map<std::string, const GU_Detail *> one;
        for (int keep = 0; keep < 2; keep++) {
            GU_Detail *copy = keep ? &innerOnly : &outerOnly;
            copy->copyElements(*o, 0);
            copy->deletePrimitive(unsigned(1 - keep), 1);
            one[keep ? "p1" : "p0"] = copy;
        }
        each = areas(one);
    }
    ASSERT_EQ(each.size(), 2u);
    const double big = std::max(each["p0"], each["p1"]);
    const double small = std::min(each["p0"], each["p1"]);
    EXPECT_NEAR(a["both"], big + small, 1e-9 + 1e-6 * big);
    EXPECT_GT(small, 0.1 * big);
    EXPECT_NEAR(a["holed"], big - small, 1e-3 * big);
}

// The texture is projected onto the outlines as the builder made them,
// before the conversion: the orthographic projection is fitted to the box
// of the built points (for a slanted O, Bezier controls reach past the
// curve), so converted polygons keep those coordinates.
TEST_F(SOP_FontTest, TextureIsFittedToTheBuiltOutlinesBeforeConversion)
{
    SOP_Node *built = font("O");
    built->setFloat("italic", 30.0f, 0, 0.0f);
    built->setInt("type", 0, 0, 0.0f);
    built->setInt("texture", 0, 0, 0.0f);
    built->setInt("hole", 0, 0, 0.0f);
    GU_Detail *b = built->getCookedGeo(ctx);
    ASSERT_NE(b, nullptr) << errors(built);
    float lo[2], hi[2];
    bounds(b, lo, hi);

    SOP_Node *polys = font("O");
    polys->setFloat("italic", 30.0f, 0, 0.0f);
    polys->setInt("hole", 0, 0, 0.0f);
    GU_Detail *d = polys->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(polys);
    ASSERT_GT(d->numPrimitives(), 0u);
    EXPECT_EQ(d->primitive(0)->getTypeId(), unsigned(GEOPRIMPOLY));
    const int uv = d->findTextureAttribute(GEO_POINT_DICT, 0);
    ASSERT_GE(uv, 0);
    float plo[2], phi[2];
    bounds(d, plo, phi);
    // The slant moves the x extremes off the controls: the boxes differ.
    ASSERT_GT((hi[0] - lo[0]) - (phi[0] - plo[0]), 1e-3f);
    for (unsigned i = 0; i < d->points().entries(); i++) {
        SCOPED_TRACE(i);
        GEO_Point *p = d->point(i);
        const float *t = p->getData().floatAt(uv);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t[0], (p->getPos().x() - lo[0]) / (hi[0] - lo[0]), 1e-4f);
        EXPECT_NEAR(t[1], (p->getPos().y() - lo[1]) / (hi[1] - lo[1]), 1e-4f);
    }
}

// Only a Text that depends on time makes the node depend on time.
TEST_F(SOP_FontTest, TextThatNamesTheFrameMakesTheNodeTimeDependent)
{
    struct Case {
        const char *text;
        bool timeDependent;
    } cases[] = {{"A", false}, {"A$F", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SOP_Node *n = font(c.text);
        ASSERT_NE(n->getCookedGeo(ctx), nullptr) << errors(n);
        EXPECT_EQ(n->flags().timeDependent != 0, c.timeDependent);
    }
}

TEST_F(SOP_FontTest, MissingFontLeavesNothingAndSaysSo)
{
    SOP_Node *n = font("MELO");
    n->setString(UT_String("/no/such/font"), "file", 0, 0.0f);
    GU_Detail *d = n->getCookedGeo(ctx);
    EXPECT_TRUE(d == nullptr || d->numPrimitives() == 0u);
    // The system error carries the file name inside the door's reason
    // ("Cannot open /no/such/font: not found") rather than the bare name: a
    // read the door refuses (a synth naming a file outside its archive) has
    // no errno of its own, and the bare name would show beside whatever
    // errno text was left over ("Success" among them), hiding why it failed.
    EXPECT_NE(errors(n).find("No such file or directory (Cannot open /no/such/font: not found)"),
              std::string::npos)
        << errors(n);
    // Fixing the name loads the font at the next cook.
    n->setString(UT_String(shippedFont().c_str()), "file", 0, 0.0f);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 4u);
    EXPECT_EQ(static_cast<SOP_Font *>(n)->loadedFontName(), shippedFont());
}

TEST_F(SOP_FontTest, SynthReadsItsOwnFontOnly)
{
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(shippedFont(), bytes));
    kvtest::ScratchDir dir;
    VFS_Archive writer;
    ASSERT_EQ(1, writer.addEntry("synthfont.pfb", 8, bytes.data(), int(bytes.size())));
    UT_String messages;
    ASSERT_EQ(0, writer.write(dir.file("font.kvs").c_str(), &messages));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(dir.file("font.kvs").c_str()));
    CMD_Manager *cmd = CMD_Manager::getContext();
    ASSERT_NE(cmd, nullptr);
    cmd->setTrustLevel(CMD_SYNTH);
    SOP_Node *disk = font("O");
    GU_Detail *refused = disk->getCookedGeo(ctx);
    SOP_Node *member = font("O");
    member->setString(UT_String("synthfont.pfb"), "file", 0, 0.0f);
    GU_Detail *d = member->getCookedGeo(ctx);
    cmd->setTrustLevel(CMD_TRUSTED);
    vfsGetArchive(1)->clearAux();
    EXPECT_TRUE(refused == nullptr || refused->numPrimitives() == 0u);
    EXPECT_NE(errors(disk).find("a synth reads only its own files"), std::string::npos)
        << errors(disk);
    ASSERT_NE(d, nullptr) << errors(member);
    EXPECT_EQ(d->numPrimitives(), 1u);
}

TEST_F(SOP_FontTest, ItalicIsClampedTo89)
{
    SOP_Node *n = font("I");
    n->setFloat("italic", 90.0f, 0, 0.0f);
    EXPECT_FLOAT_EQ(n->evalFloat("italic", 0, 0.0f), 89.0f);
    n->setFloat("italic", -120, 0, 0.0f);
    EXPECT_FLOAT_EQ(n->evalFloat("italic", 0, 0.0f), -89.0f);
}

// The button starts "fontmgr -background -i" and returns once that program
// has ended. A stand-in first on PATH sleeps, then writes its arguments:
// they are there when the callback returns.
TEST_F(SOP_FontTest, FontManagerButtonWaitsForTheProgramItStarted)
{
    kvtest::ScratchDir dir;
    const std::string log = dir.file("fontmgr.log");
    const std::string program = dir.file("fontmgr");
    ASSERT_TRUE(kvtest::writeFile(program, "#!/bin/sh\nsleep 0.3\nfor a in \"$@\"; do printf '%s\\n' "
                                           "\"$a\" >> '" + log + "'; done\n"));
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const char *path = UTgetEnv("PATH");
    const std::string savedPath = path ? path : "";
    UTsetEnv("PATH", (dir.path() + ":" + savedPath).c_str());
    const int result = SOP_Font::startFontManager(make("font"), 0, 0.0f);
    UTsetEnv("PATH", savedPath.c_str());
    EXPECT_EQ(result, 0);
    std::string args;
    kvtest::readFile(log, args);
    EXPECT_EQ(args, "-background\n-i\n");
}

namespace {

// A project written with our archive writer: a font node with a keyed
// translation, loaded through the director and cooked at two frames.
class SOP_FontProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

} // namespace

// A synth's script that presses Start Font Manager starts no program; a
// user's press tries to (the program is not installed here, so the start
// fails and names it on the error stream).
TEST_F(SOP_FontProjectTest, OnlyAUserPressStartsTheFontManager)
{
    CMD_Manager *cmd = director->getCommandManager();
    std::ostringstream out, err;
    for (const char *line : {"opcf /obj", "opadd geo geo1", "opcf geo1", "opadd font font1"})
        cmd->execute(line, 0, &out, &err, 1);
    ASSERT_NE(OPgetRootNode()->findNode("/obj/geo1/font1"), nullptr) << err.str();
    struct Case {
        CMD_TrustLevel trust;
        bool started;
    };
    const Case cases[] = {{CMD_SYNTH, false}, {CMD_TRUSTED, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trust);
        cmd->setTrustLevel(c.trust);
        testing::internal::CaptureStderr();
        cmd->execute("opparm -c /obj/geo1/font1 installer", 0, &out, &err, 1);
        const std::string text = testing::internal::GetCapturedStderr();
        cmd->setTrustLevel(CMD_TRUSTED);
        EXPECT_EQ(text.find("Error running fontmgr") != std::string::npos, c.started)
            << text << err.str();
        EXPECT_EQ(text.find("a synth does not start") != std::string::npos, !c.started)
            << text << err.str();
    }
}

// Time dependence follows every parameter the cook reads at the cook time,
// not the Text alone: were it taken from Text only, a keyed Translate would
// leave the shown text where the first cook put it.
TEST_F(SOP_FontProjectTest, AnimatedTranslateCooksAtTwoFrames)
{
    // The project is a synth's: its font is one of its own files, in its
    // scratch folder.
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(shippedFont(), bytes));
    ASSERT_TRUE(kvtest::writeFile(dir.file("font.pfb"), bytes));
    director->getCommandManager()->setSynthScratchDir(dir.path().c_str());
    const std::string project = dir.file("font.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/font1.init", "type = font\n"},
            {"obj/geo1/font1.parm", "{\n    file\t( \"" + dir.file("font.pfb") +
                                        "\" )\n    text\t( O )\n    type\t( 0 )\n"
                                        "    hole\t( 0 )\n}\n"},
            {"obj/geo1/font1.chn",
             "{\n    channel tx\n    {\n      segment { length = 1 "
             "value = 0 2 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/font1.def", "flags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *font = dynamic_cast<SOP_Font *>(director->findNode("/obj/geo1/font1"));
    ASSERT_NE(font, nullptr) << err.str();
    ASSERT_NE(font->getChannel("tx"), nullptr);
    struct Frame {
        float t, tx;
    } frames[] = {{0.0f, 0.0f}, {0.5f, 1.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(ctx.time);
        ASSERT_NE(shown, nullptr) << err.str();
        // The O of two closed cubic Bezier outlines, centred on tx.
        ASSERT_EQ(shown->numPrimitives(), 2u);
        for (unsigned i = 0; i < 2; i++) {
            EXPECT_EQ(shown->primitive(i)->getTypeId(), unsigned(GEOPRIMBEZCURVE));
            EXPECT_TRUE(static_cast<const GEO_Face *>(shown->primitive(i))->isClosed());
        }
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (unsigned i = 0; i < shown->points().entries(); i++) {
            const UT_Vector4 &p = shown->point(i)->getPos();
            for (int k = 0; k < 2; k++) {
                lo[k] = std::min(lo[k], p(k));
                hi[k] = std::max(hi[k], p(k));
            }
        }
        EXPECT_NEAR((lo[0] + hi[0]) * 0.5f, f.tx, 1e-3f);
    }
}

TEST_F(SOP_FontTest, DefaultFontOfTheInstallationLoads)
{
    // The default names the font under the install root ($KFS), where the
    // build's "kelvo" folder is the project's data folder.
    const char *old = UTgetEnv("KFS");
    const std::string saved = old ? old : "";
    UTsetEnv("KFS", kvtest::buildDir().c_str());
    SOP_Node *n = make("font");
    GU_Detail *d = n->getCookedGeo(ctx);
    if (old)
        UTsetEnv("KFS", saved.c_str());
    else
        UTunsetEnv("KFS");
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 4u) << errors(n);
    const std::string loaded = static_cast<SOP_Font *>(n)->loadedFontName();
    EXPECT_NE(loaded.find("/kelvo/fonts/Helvetica-Bold"), std::string::npos) << loaded;
}

// A synth's hostile font: glyph "A" is one contour of 21,000 lines (within
// what a glyph may run) and the text 100,000 copies of it. The text is
// weighed before a point is made and refused with the memory budget's
// error; the cook makes nothing, and the data held stays under the budget.
TEST_F(SOP_FontTest, TextOfAHostileGlyphIsRefusedBeforeAPointIsMade)
{
    kvtest::ScratchDir dir;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/font_ref.py' fixtures '" + dir.path() + "'"),
              0);
    const int64_t savedLimit = UT_MemoryBudget::getLimit();
    const int64_t room = 64 << 20;
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + room);
    UT_MemoryBudget::resetPeakHeld();
    const int64_t held = UT_MemoryBudget::getHeld();
    SOP_Node *n = make("font");
    n->setString(UT_String(dir.file("longglyph").c_str()), "file", 0, 0.0f);
    n->setString(UT_String(std::string(100000, 'A').c_str()), "text", 0, 0.0f);
    GU_Detail *d = n->getCookedGeo(ctx);
    const int64_t peak = UT_MemoryBudget::getPeakHeld() - held;
    UT_MemoryBudget::setLimit(savedLimit);
    EXPECT_TRUE(d == nullptr || d->numPoints() == 0u);
    EXPECT_NE(errors(n).find("memory budget"), std::string::npos) << errors(n);
    EXPECT_NE(errors(n).find("Text of "), std::string::npos) << errors(n);
    EXPECT_LT(peak, room);
}
