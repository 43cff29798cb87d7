// The limit operator: its parameter layout, the limit rules, paths, frames
// and polygons against a numpy transcription (limit_ref.py), the output
// types, its failures and a loaded project with Wave CHOPs in "/ch".
#include "sop/SOP_Limit.h"

#include <cmath>
#include <malloc.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace {

// The buffer may be null, and a std::string must not be built from a null pointer, so that case
// gives an empty text.
std::string errors(OP_Node *n)
{
    UT_String s;
    n->getErrorManager().getErrorMessages(s);
    return s.buffer() ? s.buffer() : "";
}

// The tokens of a menu's items.
std::vector<std::string> listedTokens(const PRM_Name *items)
{
    // The list ends at the first item with a null token, so the caller's array needs such an end
    // within its bounds. A null list gives an empty vector.
    std::vector<std::string> out;
    for (int i = 0; items && items[i].getToken(); i++)
        out.push_back(items[i].getToken());
    return out;
}

// What limit_ref.py answers.
struct LimitRef {
    // Each list keeps the script's lines of one kind in the order they came. Where a number is
    // paired with the values it is the integer after the keyword; for a path that is the sample it
    // starts at. Frames hold a tangent and then an up vector, polygons and rows hold three numbers
    // a point, circles hold a 3 x 3 matrix and then a centre.
    std::vector<double> coords;
    std::vector<std::pair<int, std::vector<double>>> paths;
    std::vector<std::vector<double>> frames;
    std::vector<std::pair<int, std::vector<double>>> polys;
    std::vector<std::pair<int, std::vector<double>>> rows;
    std::vector<std::pair<int, std::vector<double>>> circles;
};

// Writes the input to a scratch file, runs the script on it and sorts the printed lines by their
// first word. Any failure on the way gives an empty result, so callers have to check the size of a
// list before they index it.
LimitRef runReference(const std::string &input)
{
    LimitRef ref;
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("limit.txt"), input))
        return ref;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/limit_ref.py' '" + dir.file("limit.txt") + "'",
                           &out) != 0)
        return ref;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        std::vector<double> v;
        int k = 0;
        // A coord line has its value right after the keyword. The other kinds have an integer
        // first, which is taken off here so that it does not end up among the coordinates; for
        // frames it is read and then dropped.
        if (kind != "coord")
            s >> k;
        double x;
        while (s >> x)
            v.push_back(x);
        if (kind == "coord")
            ref.coords.push_back(v.empty() ? 0 : v[0]);
        else if (kind == "path")
            ref.paths.push_back({k, v});
        else if (kind == "frame")
            ref.frames.push_back(v);
        else if (kind == "poly")
            ref.polys.push_back({k, v});
        else if (kind == "row")
            ref.rows.push_back({k, v});
        else if (kind == "circle")
            ref.circles.push_back({k, v});
    }
    return ref;
}

// The node's frames against the transcription's, sample by sample.
void expectFrames(const SOP_Limit &node, const LimitRef &ref, size_t n, double tolerance)
{
    // The sizes are checked first because the loop indexes all three lists by sample. Numbers 0 to
    // 2 of a frame are the tangent and 3 to 5 the up vector.
    ASSERT_EQ(ref.frames.size(), n);
    ASSERT_EQ(node.getTangents().size(), n);
    ASSERT_EQ(node.getUps().size(), n);
    for (size_t k = 0; k < n; k++) {
        SCOPED_TRACE(k);
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(node.getTangents()[k][a], ref.frames[k][size_t(a)], tolerance);
            EXPECT_NEAR(node.getUps()[k][a], ref.frames[k][size_t(3 + a)], tolerance);
        }
    }
}

// The polygons at each point against the transcription's, vertex by vertex.
void expectPolygons(const GU_Detail &d, const LimitRef &ref, unsigned n, int divisions)
{
    // There is one polygon for each path point and both sides keep path order, so primitive p is
    // compared with the script's polygon p. Vertex v starts at number 3v of its list.
    ASSERT_EQ(ref.polys.size(), size_t(n));
    ASSERT_EQ(d.numPrimitives(), n);
    for (unsigned p = 0; p < n; p++) {
        SCOPED_TRACE(p);
        const GEO_Primitive *prim = d.primitive(p);
        ASSERT_EQ(prim->getVertexCount(), divisions);
        for (int v = 0; v < divisions; v++)
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(prim->getVertex(unsigned(v)).getPos()[a],
                            ref.polys[p].second[size_t(3 * v + a)], 2e-4);
    }
}

// Builds a channel network with four waves and an empty geometry object. A test adds limit nodes
// with limit(), cooks them, and hands the same samples to the script through samples().
class SOP_LimitTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        // The base class has to run first, since director and objects are used right below. A
        // fatal failure in SetUp makes googletest skip the test body.
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        ASSERT_NE(ch->createNode("ch", "ch1"), nullptr);
        // px: 0, 0.5, 1, 1.5, 2. h[xyz]: a rising helix of 40 samples.
        // q[xyz]: two samples.
        wave("loop", "px", "$I * 0.5", 4);
        // $C is 0, 1 and 2 for the x, y and z channels. x and z turn 20 degrees a sample on a unit
        // circle and y rises by 0.1, so sample 10 has y = 1. Several tests use that value.
        wave("helix", "h[xyz]",
             "if($C == 0, cos($I * 20), if($C == 1, $I * 0.1, sin($I * 20)))", 39);
        wave("two", "q[xyz]", "$I + $C", 1);
        // f[xyz]: a helix of radius 0.05 turning 2 degrees a sample, whose
        // successive steps cross in vectors far shorter than 1e-5.
        wave("fine", "f[xyz]",
             "if($C == 0, 0.05 * cos($I * 2), if($C == 1, $I * 0.001, 0.05 * sin($I * 2)))",
             39);
        geo1 = static_cast<OP_Network *>(objects->createNode("geo", "geo1"));
        ASSERT_NE(geo1, nullptr);
    }
    std::string run(const std::string &line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        return err.str();
    }
    // Adds a Wave CHOP whose value is an expression. The end sample is included, so an end of 39
    // gives 40 samples. The expression goes into single quotes and must not contain one itself.
    void wave(const std::string &name, const std::string &channels, const std::string &expr,
              int end)
    {
        // opadd and opparm name the new node without a path, so the current network has to be ch1
        // before they run.
        run("opcf /ch/ch1");
        run("opadd wave " + name);
        run("opparm " + name + " units samples wavetype expr channelname '" + channels +
            "' start 0 end " + std::to_string(end) + " rate 30");
        // The expression is not a plain parameter value: the exprs channel is added first, and
        // then a key at time 0 holds the expression.
        run("chadd /ch/ch1/" + name + " exprs");
        run("chkey -t 0 -F '" + expr + "' /ch/ch1/" + name + "/exprs");
    }
    // Each call makes another node in geo1, so a test can hold several side by side. An empty
    // channel name leaves that axis without a channel.
    SOP_Node *limit(const char *chop, const char *x, const char *y, const char *z)
    {
        auto *l = static_cast<SOP_Node *>(geo1->createNode("limit"));
        l->setString(UT_String("ch1"), "net", 0, 0.0f);
        l->setString(UT_String(chop), "chop", 0, 0.0f);
        l->setString(UT_String(x), "chanx", 0, 0.0f);
        l->setString(UT_String(y), "chany", 0, 0.0f);
        l->setString(UT_String(z), "chanz", 0, 0.0f);
        return l;
    }
    // The samples of the tracks of chop as limit_ref.py input lines.
    std::string samples(const char *chop, const char *names[3])
    {
        // Gives one line for each axis: its letter and then the values. An axis with a null name
        // or no track gets no line, and a clip that cannot be had gives an empty text, which the
        // size checks on the script's answer then catch.
        OP_Context c(0.0f);
        OP_Node *n = director->findNode((std::string("/ch/ch1/") + chop).c_str());
        auto *clip = n ? static_cast<const CL_Clip *>(n->getCookedData(c)) : nullptr;
        std::ostringstream s;
        s.precision(9);
        for (int a = 0; clip && a < 3; a++) {
            const CL_Track *t = names[a] ? clip->getTrack(names[a]) : nullptr;
            if (!t)
                continue;
            s << "xyz"[a];
            for (int k = 0; k < t->getLength(); k++)
                s << " " << (*t)(k);
            s << "\n";
        }
        return s.str();
    }

    OP_Network *geo1 = nullptr;
    OP_Context ctx{0.0f};
};

TEST_F(SOP_LimitTest, ParameterLayout)
{
    // The rows stand in template order, so a row's position is also the index used for t[] further
    // down: 15 is output, 16 divisions, 19 dolimit, 20 xlimit, 27 lookat and 28 dorotate. Null
    // defaults mean the row's defaults are not compared in the loop.
    struct Row {
        const char *token;
        unsigned type;
        int size;
        const char *defaults;
    } rows[] = {
        {"stdswitcher", 0x409, 2, nullptr},
        {"net", 0x3, 1, "panel"},
        {"chop", 0x3, 1, "out"},
        {"chanx", 0x3, 1, ""},
        {"chany", 0x3, 1, ""},
        {"chanz", 0x3, 1, ""},
        {"chanrad", 0x3, 1, ""},
        {"chanradx", 0x3, 1, ""},
        {"chanrady", 0x3, 1, ""},
        {"chanradz", 0x3, 1, ""},
        {"chanalpha", 0x3, 1, ""},
        {"chanr", 0x3, 1, ""},
        {"chang", 0x3, 1, ""},
        {"chanb", 0x3, 1, ""},
        {"texturew", 0x3, 1, ""},
        {"output", 0x1, 1, "0"},
        {"divisions", 0x302, 1, "4"},
        {"rad", 0x202, 1, "0.1"},
        {"flipsmooth", 0x202, 1, "1"},
        {"dolimit", 0x1, 1, "0"},
        {"xlimit", 0x202, 2, "-1 1"},
        {"ylimit", 0x202, 2, "-1 1"},
        {"zlimit", 0x202, 2, "-1 1"},
        {"texture", 0x101, 1, "0"},
        {"texscale", 0x202, 2, "1 1"},
        {"texoffset", 0x202, 2, "0 0"},
        {"orient", 0x101, 1, "1"},
        {"lookat", 0x3, 1, ""},
        {"dorotate", 0x1, 1, "0"},
        {"rotate", 0x212, 3, "0 0 0"},
    };
    const PRM_Template *t = SOPgetLimitTemplates();
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        if (!r.defaults)
            continue;
        std::ostringstream got;
        for (int k = 0; k < r.size; k++) {
            const PRM_Default *d = t[i].getDefault(k);
            if (k)
                got << " ";
            // String parameters compare their text, with a null default read as "". For the others
            // a default that is not there prints -99, which no row expects, so it fails the
            // comparison.
            if (r.type == 0x3)
                got << (d && d->getString() ? d->getString() : "");
            else
                got << (d ? d->getFloat() : -99);
        }
        EXPECT_EQ(got.str(), r.defaults);
    }
    // The 30 rows fill indices 0 to 29, and entry 30 has type 0 and ends the list.
    EXPECT_EQ(t[30].getType(), 0u);
    // The switcher's two defaults divide the 29 parameters after it: the 14 from net to texturew
    // and the 15 from output to rotate.
    EXPECT_EQ(int(t[0].getDefault(0)->getFloat()), 14);
    EXPECT_EQ(int(t[0].getDefault(1)->getFloat()), 15);
    // Alternative tokens.
    EXPECT_TRUE(t[16].getNamePtr()->matches("sides"));
    EXPECT_EQ(listedTokens(t[15].getChoiceListPtr()->getItems()),
              (std::vector<std::string>{"line", "polys", "circles", "spheres", "polyspheres",
                                        "tubes", "strips"}));
    EXPECT_TRUE(t[15].getChoiceListPtr()->getItems()[5].matches("mesh"));
    EXPECT_TRUE(t[15].getChoiceListPtr()->getItems()[6].matches("strip"));
    EXPECT_EQ(listedTokens(t[19].getChoiceListPtr()->getItems()),
              (std::vector<std::string>{"off", "clamp", "loop", "zigzag"}));
    EXPECT_EQ(listedTokens(t[28].getChoiceListPtr()->getItems()),
              (std::vector<std::string>{"off", "on", "cum"}));
    EXPECT_STREQ(static_cast<const char *>(t[2].getSpareData()), "/ch");

    // The channel menus list the clip's tracks and stop at the capacity.
    SOP_Node *l = limit("helix", "hx", "hy", "hz");
    PRM_Name items[8];
    t[3].getChoiceListPtr()->getGenerator()(l, items, 8, 0, 0);
    EXPECT_EQ(listedTokens(items), (std::vector<std::string>{"hx", "hy", "hz"}));
    // The capacity counts the end entry as well: room for three holds hx, hy and the null token,
    // and hz is left out.
    t[3].getChoiceListPtr()->getGenerator()(l, items, 3, 0, 0);
    EXPECT_EQ(listedTokens(items), (std::vector<std::string>{"hx", "hy"}));
    // The object menu starts with an entry for no object and a separator. geo1 is listed although
    // the limit node itself lives in it.
    t[27].getChoiceListPtr()->getGenerator()(l, items, 8, 0, 0);
    EXPECT_EQ(listedTokens(items), (std::vector<std::string>{"__no_object__", "_separator_",
                                        "geo1"}));
}

TEST_F(SOP_LimitTest, LimitRulesMatchTheTranscription)
{
    // In a box from -1 to 1, a value of 1.5 clamps to 1, loops by the width 2 to -0.5 and is
    // reflected to 0.5 by zigzag. The two boxes that are only millionths wide give their lower end
    // in either mode: clamping 5 gives 2, not 2.000008. NAN in expect leaves the case to the
    // script alone.
    struct Case {
        float v, lo, hi;
        int mode;
        float expect;  // the value the rules give, where they name one
    } cases[] = {
        {1.5f, -1, 1, SOP_LIMIT_ZIGZAG, 0.5f},  {2.5f, -1, 1, SOP_LIMIT_ZIGZAG, -0.5f},
        {1.5f, -1, 1, SOP_LIMIT_CLAMP, 1.0f},   {2.5f, -1, 1, SOP_LIMIT_CLAMP, 1.0f},
        {-3.0f, -1, 1, SOP_LIMIT_CLAMP, -1.0f}, {1.5f, -1, 1, SOP_LIMIT_LOOP, -0.5f},
        {-1.5f, -1, 1, SOP_LIMIT_LOOP, 0.5f},   {-4.25f, -1, 1, SOP_LIMIT_ZIGZAG, NAN},
        {7.3f, 0, 2, SOP_LIMIT_ZIGZAG, NAN},    {5.0f, 2, 2.000008f, SOP_LIMIT_CLAMP, 2.0f},
        {0.5f, 2, 2.000005f, SOP_LIMIT_LOOP, 2.0f}, {0.5f, -1, 1, SOP_LIMIT_ZIGZAG, 0.5f},
    };
    std::ostringstream in;
    in.precision(9);
    for (const Case &c : cases)
        in << "coord " << c.v << " " << c.lo << " " << c.hi << " " << c.mode << "\n";
    const LimitRef ref = runReference(in.str());
    ASSERT_EQ(ref.coords.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < ref.coords.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::to_string(c.v) + " mode " + std::to_string(c.mode));
        const float got = SOPlimitCoordinate(c.v, c.lo, c.hi, c.mode);
        EXPECT_NEAR(got, ref.coords[i], 1e-5);
        // NAN equals nothing, itself included, so it has to be tested with isnan before the value
        // is compared.
        if (!std::isnan(c.expect)) {
            EXPECT_NEAR(got, c.expect, 1e-6);
        }
    }
    // Values from a synth may be anything: no crash and no integer overflow.
    for (float v : {INFINITY, -INFINITY, NAN, 3e38f})
        (void)SOPlimitCoordinate(v, -1, 1, SOP_LIMIT_ZIGZAG);
}

TEST_F(SOP_LimitTest, LoopStartsNewPathsAndCarriesTheOffset)
{
    SOP_Node *l = limit("loop", "px", "", "");
    l->setInt("dolimit", SOP_LIMIT_LOOP, 0, 0.0f);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(l);
    const char *names[3] = {"px", nullptr, nullptr};
    const LimitRef ref = runReference(samples("loop", names) + "mode 2\n");
    ASSERT_EQ(ref.paths.size(), 2u);
    ASSERT_EQ(d->numPrimitives(), 2u);
    // The samples are 0, 0.5, 1, 1.5 and 2. The fourth leaves the box and loops to -0.5, which
    // starts a path and carries an offset of -2, so the fifth reads 2 - 2 = 0 and stays on that
    // path.
    const std::vector<std::vector<float>> expectX = {{0, 0.5f, 1}, {-0.5f, 0}};
    for (unsigned p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        const GEO_Primitive *prim = d->primitive(p);
        ASSERT_EQ(size_t(prim->getVertexCount()), expectX[p].size());
        ASSERT_EQ(ref.paths[p].second.size(), 3 * expectX[p].size());
        EXPECT_FALSE(static_cast<const GEO_Face *>(prim)->isClosed());
        for (int v = 0; v < prim->getVertexCount(); v++) {
            const UT_Vector4 &q = prim->getVertex(unsigned(v)).getPos();
            EXPECT_NEAR(q.x(), expectX[p][size_t(v)], 1e-6);
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(q[a], ref.paths[p].second[size_t(3 * v + a)], 1e-5);
        }
    }
    // The number with a path is its first sample: the first path takes samples 0 to 2, so the
    // second begins at 3.
    EXPECT_EQ(ref.paths[1].first, 3);
}

// A channel that jumps out of the box at every sample starts a path at
// every sample in Loop mode: each path holds only its own points, so the
// paths of n samples take memory in proportion to n, not n * n (3000 paths
// of room for 3000 points each would be over 100 MB).
TEST_F(SOP_LimitTest, LoopPathsHoldOnlyTheirOwnPoints)
{
    const int n = 3000;
    wave("jump", "jx", "if($I % 2, 5, 0)", n - 1);
    OP_Context c(0.0f);
    // Cooking the channel beforehand keeps the memory of its samples out of the difference
    // measured around the limit's own cook.
    ASSERT_NE(director->findNode("/ch/ch1/jump")->getCookedData(c), nullptr);
    SOP_Node *l = limit("jump", "jx", "", "");
    l->setInt("dolimit", SOP_LIMIT_LOOP, 0, 0.0f);
    const struct mallinfo2 before = mallinfo2();
    GU_Detail *d = l->getCookedGeo(ctx);
    const struct mallinfo2 after = mallinfo2();
    ASSERT_NE(d, nullptr) << errors(l);
    // By the rules: sample 0 stays at 0; 5 wraps to -1 (offset -6), the
    // next 0 then reads -6 and wraps to 0 (offset 0), and so on: one path
    // of one point per sample.
    ASSERT_EQ(d->numPrimitives(), unsigned(n));
    // The path count is checked for all the samples and the positions for the first six. Even
    // samples stay at 0 and odd ones wrap to -1.
    for (unsigned p = 0; p < 6; p++) {
        SCOPED_TRACE(p);
        const GEO_Primitive *prim = d->primitive(p);
        ASSERT_EQ(prim->getVertexCount(), 1);
        EXPECT_NEAR(prim->getVertex(0).getPos().x(), p % 2 ? -1.0f : 0.0f, 1e-6);
    }
    // glibc counts heap blocks in uordblks and large mapped blocks in hblkhd, so both are needed
    // to notice one big allocation. The counters are unsigned; as doubles, their difference may be
    // negative without wrapping round.
    const double grown = (double(after.uordblks) + double(after.hblkhd)) -
                         (double(before.uordblks) + double(before.hblkhd));
    // 16 MB is about 5600 bytes for each of the 3000 paths: room for a small primitive, far too
    // little for 3000 points in each.
    EXPECT_LT(grown, 16.0 * 1024 * 1024);
}

TEST_F(SOP_LimitTest, FramesAndCumulativePolygonsMatchTheTranscription)
{
    SOP_Node *l = limit("helix", "hx", "hy", "hz");
    l->setInt("output", SOP_LIMIT_POLYS, 0, 0.0f);
    l->setInt("divisions", 5, 0, 0.0f);
    l->setFloat("rad", 0.25f, 0, 0.0f);
    l->setInt("dorotate", SOP_LIMIT_ROTATE_CUMULATIVE, 0, 0.0f);
    const float rot[3] = {10, 20, 30};
    for (int a = 0; a < 3; a++)
        l->setFloat("rotate", rot[a], a, 0.0f);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(l);
    const char *names[3] = {"hx", "hy", "hz"};
    // The script knows nothing of the node, so these lines have to repeat the radius, divisions
    // and rotation set above. A change to one side needs the same change on the other.
    const LimitRef ref = runReference(samples("helix", names) +
                                      "rad 0.25\ndivs 5\nrotmode 2\nrotate 10 20 30\n");
    // The cook returns only geometry. The frames are read from the node itself, through
    // getTangents() and getUps(), and that needs the concrete type.
    auto *limitNode = dynamic_cast<SOP_Limit *>(l);
    ASSERT_NE(limitNode, nullptr);
    expectFrames(*limitNode, ref, 40, 1e-4);
    expectPolygons(*d, ref, 40, 5);
    // Under three samples every frame is (0, 1, 0), (0, 0, 1).
    SOP_Node *few = limit("two", "qx", "qy", "qz");
    few->setInt("output", SOP_LIMIT_STRIPS, 0, 0.0f);
    ASSERT_NE(few->getCookedGeo(ctx), nullptr) << errors(few);
    auto *fewNode = dynamic_cast<SOP_Limit *>(few);
    // The size comes first because the loop indexes both samples. The vectors are fixed values,
    // not computed ones, so they are compared exactly.
    ASSERT_EQ(fewNode->getTangents().size(), 2u);
    for (size_t k = 0; k < 2; k++) {
        EXPECT_EQ(fewNode->getTangents()[k], UT_Vector3(0, 1, 0));
        EXPECT_EQ(fewNode->getUps()[k], UT_Vector3(0, 0, 1));
    }
}

// A look-at object turns the up vectors towards its place in the
// operator's own object (here (3, 1, -2) seen from an object at (1, 0, 0))
// and lays the polygons in the XY plane.
TEST_F(SOP_LimitTest, LookatTurnsTheFramesTowardsTheObject)
{
    OP_Node *target = objects->createNode("geo", "target");
    ASSERT_NE(target, nullptr);
    // The two objects are only translated, so the target seen from geo1 is (3, 1, -2) - (1, 0, 0)
    // = (2, 1, -2), the point the script gets on its lookat line.
    const float at[3] = {3, 1, -2};
    for (int a = 0; a < 3; a++) {
        target->setFloat("t", at[a], a, 0.0f);
        geo1->setFloat("t", a == 0 ? 1.0f : 0.0f, a, 0.0f);
    }
    SOP_Node *l = limit("helix", "hx", "hy", "hz");
    l->setInt("output", SOP_LIMIT_POLYS, 0, 0.0f);
    l->setInt("divisions", 5, 0, 0.0f);
    l->setString(UT_String("target"), "lookat", 0, 0.0f);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(l);
    const char *names[3] = {"hx", "hy", "hz"};
    const LimitRef ref = runReference(samples("helix", names) + "divs 5\nlookat 2 1 -2\n");
    auto *node = dynamic_cast<SOP_Limit *>(l);
    ASSERT_NE(node, nullptr);
    expectFrames(*node, ref, 40, 1e-4);
    expectPolygons(*d, ref, 40, 5);
}

// A finely sampled path keeps its own bend: the up vectors come from the
// cross products of its tiny steps once normalised, not from the frame
// before.
TEST_F(SOP_LimitTest, FramesOfAFinelySampledPathFollowItsBend)
{
    SOP_Node *l = limit("fine", "fx", "fy", "fz");
    // Tubes are swept along the frames, so cooking them fills the tangents and up vectors that are
    // compared; the mesh itself is not looked at here.
    l->setInt("output", SOP_LIMIT_TUBES, 0, 0.0f);
    ASSERT_NE(l->getCookedGeo(ctx), nullptr) << errors(l);
    const char *names[3] = {"fx", "fy", "fz"};
    const LimitRef ref = runReference(samples("fine", names));
    auto *node = dynamic_cast<SOP_Limit *>(l);
    ASSERT_NE(node, nullptr);
    // A step is about 0.002 long, and the cross product of two successive ones is about 1e-7.
    // Float rounding weighs more in such short differences, so the tolerance is ten times that of
    // the coarse helix.
    expectFrames(*node, ref, 40, 1e-3);
}

// Tubes and strips are swept along the frames: every mesh vertex against
// the transcription, for wrapped and seamed tubes, strips with and without
// the frames, and the paths that Loop mode starts (each row reading its own
// sample's frame).
TEST_F(SOP_LimitTest, TubesAndStripsMatchTheTranscription)
{
    // A null track name means that axis has no channel. It is passed to the node as an empty name,
    // and samples() writes no line for it.
    struct Case {
        const char *what, *chop;
        const char *tracks[3];
        int output, divisions, texture, orient, mode;
    } cases[] = {
        {"tubes", "helix", {"hx", "hy", "hz"}, SOP_LIMIT_TUBES, 6, 0, 1, SOP_LIMIT_OFF},
        {"seamed tubes", "helix", {"hx", "hy", "hz"}, SOP_LIMIT_TUBES, 4, 1, 1, SOP_LIMIT_OFF},
        {"strips", "helix", {"hx", "hy", "hz"}, SOP_LIMIT_STRIPS, 4, 0, 1, SOP_LIMIT_OFF},
        {"strips unoriented", "helix", {"hx", "hy", "hz"}, SOP_LIMIT_STRIPS, 3, 0, 0,
         SOP_LIMIT_OFF},
        {"looped strips", "loop", {"px", nullptr, nullptr}, SOP_LIMIT_STRIPS, 3, 0, 1,
         SOP_LIMIT_LOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *l = limit(c.chop, c.tracks[0], c.tracks[1] ? c.tracks[1] : "",
                            c.tracks[2] ? c.tracks[2] : "");
        l->setInt("output", c.output, 0, 0.0f);
        l->setInt("divisions", c.divisions, 0, 0.0f);
        l->setInt("texture", c.texture, 0, 0.0f);
        l->setInt("orient", c.orient, 0, 0.0f);
        l->setInt("dolimit", c.mode, 0, 0.0f);
        l->setFloat("rad", 0.2f, 0, 0.0f);
        GU_Detail *d = l->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(l);
        // samples() takes an array of non-const pointers and the case is const, hence the cast;
        // the function only reads the names.
        const std::string in = samples(c.chop, const_cast<const char **>(c.tracks)) +
                               "rad 0.2\ndivs " + std::to_string(c.divisions) + "\nmode " +
                               std::to_string(c.mode) + "\norient " +
                               std::to_string(c.orient) + "\ntexture " +
                               std::to_string(c.texture) + "\nmesh " +
                               (c.output == SOP_LIMIT_TUBES ? "tubes" : "strips") + "\n";
        const LimitRef ref = runReference(in);
        ASSERT_FALSE(ref.rows.empty());
        // Counts rows across all the primitives and is not reset for a new mesh, because the
        // script lists the rows of every path one after another. In the looped case the first mesh
        // has rows 0 to 2 and the second starts at row 3.
        size_t row = 0;
        for (unsigned p = 0; p < d->numPrimitives(); p++) {
            SCOPED_TRACE(p);
            const auto *hull = dynamic_cast<const GEO_Hull *>(d->primitive(p));
            ASSERT_NE(hull, nullptr);
            for (unsigned r = 0; r < hull->getNumRows(); r++, row++) {
                // Checked before the row is read, so a mesh with too many rows stops here. The
                // comparison after the loops catches the opposite, script rows that no mesh row
                // used.
                ASSERT_LT(row, ref.rows.size());
                const std::vector<double> &want = ref.rows[row].second;
                ASSERT_EQ(want.size(), 3 * size_t(hull->getNumCols()));
                for (unsigned j = 0; j < hull->getNumCols(); j++)
                    for (int a = 0; a < 3; a++)
                        EXPECT_NEAR(hull->getVertex(r, j).getPos()[a], want[3 * j + size_t(a)],
                                    2e-4)
                            << "row " << r << " column " << j;
            }
        }
        EXPECT_EQ(row, ref.rows.size());
    }
}

// Radii that differ per axis show the order of the shape matrices: the
// polygons and tubes scale between the two eighth turns about their axis
// and then follow the frame (and the rotation), the circles follow the
// frame and the rotation first and scale last, the strips are 2a wide.
// Equal radii commute with every rotation and cannot tell these apart.
// Radius channel hy, radius X channel hx and radius Z channel hz of the
// helix, every shape against the transcription.
TEST_F(SOP_LimitTest, RadiiPerAxisMatchTheTranscription)
{
    // extra has to repeat the case's divisions and rotation in the script's own words. The circles
    // need no divs line, but they do need "shape circles" to get matrices instead of polygons.
    struct Case {
        const char *what;
        int output, divisions, rotateMode;
        const char *extra;  // transcription input beyond the samples
    } cases[] = {
        {"polygons", SOP_LIMIT_POLYS, 5, SOP_LIMIT_ROTATE_OFF, "divs 5\n"},
        {"rotated polygons", SOP_LIMIT_POLYS, 5, SOP_LIMIT_ROTATE_CUMULATIVE,
         "divs 5\nrotmode 2\nrotate 10 20 30\n"},
        {"circles", SOP_LIMIT_CIRCLES, 4, SOP_LIMIT_ROTATE_OFF, "shape circles\n"},
        {"rotated circles", SOP_LIMIT_CIRCLES, 4, SOP_LIMIT_ROTATE_CUMULATIVE,
         "shape circles\nrotmode 2\nrotate 10 20 30\n"},
        {"tubes", SOP_LIMIT_TUBES, 6, SOP_LIMIT_ROTATE_OFF, "divs 6\nmesh tubes\n"},
        {"strips", SOP_LIMIT_STRIPS, 3, SOP_LIMIT_ROTATE_OFF, "divs 3\nmesh strips\n"},
    };
    OP_Context c0(0.0f);
    auto *clip = static_cast<const CL_Clip *>(
        director->findNode("/ch/ch1/helix")->getCookedData(c0));
    ASSERT_NE(clip, nullptr);
    // Writes one radius channel as a line: the key, then a value for each sample. A track that is
    // not in the clip leaves the key alone on its line.
    auto line = [clip](const char *key, const char *track) {
        std::ostringstream s;
        s.precision(9);
        s << key;
        const CL_Track *t = clip->getTrack(track);
        for (int k = 0; t && k < t->getLength(); k++)
            s << " " << (*t)(k);
        return s.str() + "\n";
    };
    const char *names[3] = {"hx", "hy", "hz"};
    // hy is 0 at sample 0 and hx is negative from sample 5 to 13, so the comparison also covers
    // shapes flattened by a zero factor and mirrored by a negative one.
    const std::string radiusInput = line("rr", "hy") + line("ra", "hx") + line("rc", "hz");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *l = limit("helix", "hx", "hy", "hz");
        l->setInt("output", c.output, 0, 0.0f);
        l->setInt("divisions", c.divisions, 0, 0.0f);
        l->setFloat("rad", 0.25f, 0, 0.0f);
        l->setString(UT_String("hy"), "chanrad", 0, 0.0f);
        l->setString(UT_String("hx"), "chanradx", 0, 0.0f);
        l->setString(UT_String("hz"), "chanradz", 0, 0.0f);
        l->setInt("dorotate", c.rotateMode, 0, 0.0f);
        const float rot[3] = {10, 20, 30};
        for (int a = 0; a < 3; a++)
            l->setFloat("rotate", rot[a], a, 0.0f);
        GU_Detail *d = l->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(l);
        const LimitRef ref =
            runReference(samples("helix", names) + radiusInput + "rad 0.25\n" + c.extra);
        if (c.output == SOP_LIMIT_POLYS) {
            expectPolygons(*d, ref, 40, c.divisions);
        } else if (c.output == SOP_LIMIT_CIRCLES) {
            ASSERT_EQ(ref.circles.size(), 40u);
            ASSERT_EQ(d->numPrimitives(), 40u);
            for (unsigned p = 0; p < 40; p++) {
                SCOPED_TRACE(p);
                // A circle has no outline points to compare, so its 3 x 3 matrix is checked, row
                // by row in numbers 0 to 8, and then its single vertex, the centre, in numbers 9
                // to 11.
                const auto *circle = dynamic_cast<const GEO_TransformPrim *>(d->primitive(p));
                ASSERT_NE(circle, nullptr);
                const std::vector<double> &want = ref.circles[p].second;
                ASSERT_EQ(want.size(), 12u);
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++)
                        EXPECT_NEAR(circle->getTransform()(i, j), want[size_t(3 * i + j)], 2e-4)
                            << i << "," << j;
                for (int a = 0; a < 3; a++)
                    EXPECT_NEAR(circle->getVertex(0).getPos()[a], want[size_t(9 + a)], 2e-4);
            }
        } else {
            // The limit mode stays off, so the helix is a single path and gives one mesh of 40
            // rows. Row r of the mesh is then row r of the script.
            ASSERT_EQ(ref.rows.size(), 40u);
            ASSERT_EQ(d->numPrimitives(), 1u);
            const auto *hull = dynamic_cast<const GEO_Hull *>(d->primitive(0));
            ASSERT_NE(hull, nullptr);
            ASSERT_EQ(hull->getNumRows(), 40u);
            for (unsigned r = 0; r < 40; r++) {
                const std::vector<double> &want = ref.rows[r].second;
                ASSERT_EQ(want.size(), 3 * size_t(hull->getNumCols()));
                for (unsigned j = 0; j < hull->getNumCols(); j++)
                    for (int a = 0; a < 3; a++)
                        EXPECT_NEAR(hull->getVertex(r, j).getPos()[a], want[3 * j + size_t(a)],
                                    2e-4)
                            << "row " << r << " column " << j;
            }
        }
    }
}

TEST_F(SOP_LimitTest, OutputTypes)
{
    // The helix has 40 samples, so a mesh has 40 times its columns in vertices: 160 for plain
    // tubes of 4 divisions and 200 with the extra seam column of textured ones. Polygons of 1
    // division turn into the single line, and those of 0 divisions are still made, one a sample,
    // without vertices.
    struct Case {
        const char *what;
        int output, divisions, texture;
        unsigned prims;
        unsigned primType;
        int vertices;  // of the first primitive
        int cols;      // mesh columns (0: not a mesh)
        int wrapped;
    } cases[] = {
        {"line", SOP_LIMIT_LINE, 4, 0, 1, GEOPRIMPOLY, 40, 0, 0},
        {"polygons", SOP_LIMIT_POLYS, 6, 0, 40, GEOPRIMPOLY, 6, 0, 0},
        {"polygons of 1 division", SOP_LIMIT_POLYS, 1, 0, 1, GEOPRIMPOLY, 40, 0, 0},
        {"polygons of 2 divisions", SOP_LIMIT_POLYS, 2, 0, 40, GEOPRIMPOLY, 2, 0, 0},
        {"polygons of 0 divisions", SOP_LIMIT_POLYS, 0, 0, 40, GEOPRIMPOLY, 0, 0, 0},
        {"circles", SOP_LIMIT_CIRCLES, 4, 0, 40, GEOPRIMCIRCLE, 1, 0, 0},
        {"spheres", SOP_LIMIT_SPHERES, 4, 0, 40, GEOPRIMSPHERE, 1, 0, 0},
        {"tubes", SOP_LIMIT_TUBES, 4, 0, 1, GEOPRIMMESH, 160, 4, 1},
        {"textured tubes", SOP_LIMIT_TUBES, 4, 1, 1, GEOPRIMMESH, 200, 5, 0},
        {"strips", SOP_LIMIT_STRIPS, 3, 0, 1, GEOPRIMMESH, 120, 3, 0},
        {"negative divisions", SOP_LIMIT_TUBES, -1, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *l = limit("helix", "hx", "hy", "hz");
        l->setInt("output", c.output, 0, 0.0f);
        l->setInt("divisions", c.divisions, 0, 0.0f);
        l->setInt("texture", c.texture, 0, 0.0f);
        GU_Detail *d = l->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(l);
        ASSERT_EQ(d->numPrimitives(), c.prims);
        // Negative divisions give a valid but empty detail, so there is no first primitive to look
        // at.
        if (!c.prims)
            continue;
        const GEO_Primitive *p = d->primitive(0);
        EXPECT_EQ(p->getTypeId(), c.primType);
        EXPECT_EQ(p->getVertexCount(), c.vertices);
        // A polygon of two points is left open, since closing it would only run back along the
        // same edge.
        if (c.output == SOP_LIMIT_POLYS && c.divisions == 2) {
            EXPECT_FALSE(static_cast<const GEO_Face *>(p)->isClosed());
        }
        if (c.cols) {
            const auto *hull = dynamic_cast<const GEO_Hull *>(p);
            ASSERT_NE(hull, nullptr);
            EXPECT_EQ(int(hull->getNumCols()), c.cols);
            EXPECT_EQ(int(hull->getNumRows()), 40);
            EXPECT_EQ(hull->isWrappedU(), c.wrapped);
        }
        if (c.texture) {
            const int uv = d->findTextureAttribute(GEO_POINT_DICT);
            ASSERT_GE(uv, 0);
            // The seam column carries u = 1, the last row v = 1.
            const auto *hull = dynamic_cast<const GEO_Hull *>(p);
            // Only the tubes of 4 divisions are textured here. They have columns 0 to 4 and rows 0
            // to 39, so vertex (39, 4) is the last of both.
            const float *last = hull->getVertex(39, 4).getPt()->getData().floatAt(uv);
            EXPECT_FLOAT_EQ(last[0], 1.0f);
            EXPECT_FLOAT_EQ(last[1], 1.0f);
        }
    }
}

TEST_F(SOP_LimitTest, PolySpheresAreCentredOnThePathPoints)
{
    // Each polygon sphere is centred on its path point: the translation
    // P / radius is scaled by the radius, so the centre is P. Added after
    // the scaling instead, it would put the spheres at ten times the
    // path's distance from the origin with the default radius 0.1.
    auto centroid = [](const GU_Detail &d) {
        // The average of all points is enough to find an offset: each sphere's own points average
        // out to its centre, so the whole set averages to the mean of the path. The mean y of the
        // helix is 1.95, and ten times that would miss by far.
        double sum[3] = {0, 0, 0};
        for (unsigned k = 0; k < d.numPoints(); k++)
            for (int a = 0; a < 3; a++)
                sum[a] += d.point(k)->getPos()[a];
        for (double &v : sum)
            v /= d.numPoints() ? d.numPoints() : 1;
        return std::vector<double>{sum[0], sum[1], sum[2]};
    };
    SOP_Node *line = limit("helix", "hx", "hy", "hz");
    GU_Detail *d = line->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(line);
    const std::vector<double> path = centroid(*d);
    SOP_Node *spheres = limit("helix", "hx", "hy", "hz");
    spheres->setInt("output", SOP_LIMIT_POLYSPHERES, 0, 0.0f);
    d = spheres->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(spheres);
    // More points than path samples shows that spheres were built; a bare line would have the
    // right average as well.
    ASSERT_GT(d->numPoints(), 40u);
    const std::vector<double> centres = centroid(*d);
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(centres[size_t(a)], path[size_t(a)], 1e-4) << a;
}

TEST_F(SOP_LimitTest, ColoursAndRadiiComeFromChannels)
{
    SOP_Node *l = limit("helix", "hx", "hy", "hz");
    l->setInt("output", SOP_LIMIT_SPHERES, 0, 0.0f);
    l->setString(UT_String("hy"), "chanr", 0, 0.0f);
    l->setString(UT_String("hy"), "chanradx", 0, 0.0f);
    // A channel name with no track behind it is not a failure. The cook succeeds, and the Alpha
    // attribute is left off altogether.
    l->setString(UT_String("nosuch"), "chanalpha", 0, 0.0f);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(l);
    const GB_Attribute *cd = d->primitiveAttribs().find("Cd", GB_ATTRIB_FLOAT);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(d->primitiveAttribs().find("Alpha", GB_ATTRIB_FLOAT), nullptr);
    const int off = d->primitiveAttribs().offsetOf(cd);
    // There is one sphere a sample in path order, so primitive 10 belongs to sample 10. Spheres
    // carry their colour on the primitive, while the line in the next test carries it on the
    // points.
    const float *c = d->primitive(10)->getData().floatAt(off);
    EXPECT_NEAR(c[0], 1.0f, 1e-5);  // hy of sample 10
    EXPECT_FLOAT_EQ(c[1], 0.0f);    // no green channel
    UT_BoundingBox box;
    d->primitive(10)->getBBox(&box);
    // The channel multiplies the radius parameter: the default 0.1 times hy = 1 gives a width of
    // 0.2 in x. The y axis has no channel and keeps the plain 0.1.
    EXPECT_NEAR(box.xmax - box.xmin, 2 * 0.1f * 1.0f, 1e-4);
    EXPECT_NEAR(box.ymax - box.ymin, 2 * 0.1f, 1e-4);
}

TEST_F(SOP_LimitTest, PointAttributesKeepTheirOwnValues)
{
    // Alpha, colour and texture coordinates together on the points of a
    // line: each reads its own channel.
    SOP_Node *l = limit("helix", "hx", "hy", "hz");
    l->setString(UT_String("hy"), "chanalpha", 0, 0.0f);
    l->setString(UT_String("hz"), "chanb", 0, 0.0f);
    l->setString(UT_String("hy"), "texturew", 0, 0.0f);
    l->setInt("texture", 1, 0, 0.0f);
    // Only the u scale and the v offset are changed. u then runs from 0 to 2 over the 40 points,
    // as 2k / 39, and v is the offset 0.5 on every point of a line.
    l->setFloat("texscale", 2, 0, 0.0f);
    l->setFloat("texoffset", 0.5f, 1, 0.0f);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(l);
    const GEO_PointAttribDict &dict = d->pointAttribs();
    // The sizes are in bytes: 4 for one float and 12 for three. A negative offset means there is
    // no such attribute, so all the offsets are checked before any data is read through them.
    const int alpha = dict.getOffset("Alpha", 4, GB_ATTRIB_FLOAT);
    const int cd = dict.getOffset("Cd", 12, GB_ATTRIB_FLOAT);
    const int uv = d->findTextureAttribute(GEO_POINT_DICT);
    ASSERT_GE(alpha, 0);
    ASSERT_GE(cd, 0);
    ASSERT_GE(uv, 0);
    OP_Context c(0.0f);
    auto *clip = static_cast<const CL_Clip *>(
        director->findNode("/ch/ch1/helix")->getCookedData(c));
    ASSERT_NE(clip, nullptr);
    const CL_Track *hy = clip->getTrack("hy"), *hz = clip->getTrack("hz");
    for (unsigned k = 0; k < 40; k++) {
        SCOPED_TRACE(k);
        const GB_AttributeData &data = d->point(k)->getData();
        EXPECT_FLOAT_EQ(*data.floatAt(alpha), (*hy)(int(k)));
        // Setting the blue channel alone creates the whole colour, with the component that has no
        // channel at 0.
        EXPECT_FLOAT_EQ(data.floatAt(cd)[0], 0.0f);
        EXPECT_FLOAT_EQ(data.floatAt(cd)[2], (*hz)(int(k)));
        EXPECT_NEAR(data.floatAt(uv)[0], 2.0f * float(k) / 39.0f, 1e-6);
        EXPECT_FLOAT_EQ(data.floatAt(uv)[1], 0.5f);
        EXPECT_FLOAT_EQ(data.floatAt(uv)[2], (*hy)(int(k)));
    }
}

// The two failures differ in kind. A channel operator that cannot be found gives a warning and an
// empty detail, while a divisions value out of bounds is an error and gives no detail at all.
TEST_F(SOP_LimitTest, FailuresAndBounds)
{
    SOP_Node *missing = limit("nothing", "hx", "hy", "hz");
    GU_Detail *d = missing->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPrimitives(), 0u);
    EXPECT_EQ(missing->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    EXPECT_NE(errors(missing).find("Invalid source ch1/nothing"), std::string::npos)
        << errors(missing);
    // Divisions from a synth are bounded before anything is built.
    SOP_Node *huge = limit("helix", "hx", "hy", "hz");
    huge->setInt("output", SOP_LIMIT_TUBES, 0, 0.0f);
    // The value fits an int, but multiplied by the 40 samples it would not fit 32 bits, so the
    // bound has to come before any such product.
    huge->setInt("divisions", 2000000000, 0, 0.0f);
    EXPECT_EQ(huge->getCookedGeo(ctx), nullptr);
    EXPECT_GE(huge->getErrorManager().findError("SOP", SOP_ERR_TEXT), 0) << errors(huge);
}

// A project: a Wave CHOP in "/ch" drawn as a line whose radius and limit
// box are parameters, one of them keyed, cooked at two frames.
class SOP_LimitProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_LimitProjectTest, ClampedLineCooksAtTwoFrames)
{
    const std::string project = dir.file("limit.kvn");
    // The channel of the X Limit's maximum.
    UT_String maxToken;
    // Entry 20 is xlimit and component 1 its maximum. The keyed channel in the archive has to
    // carry exactly this token, so it is taken from the templates and not spelled out here.
    SOPgetLimitTemplates()[20].getComponentToken(maxToken, 1);
    ASSERT_NE(maxToken.buffer(), nullptr);
    {
        std::ofstream f(project, std::ios::binary);
        // The expression gives x = 0.5k, y = 0.5k - 1 and z = 0.5k - 2 for the ten samples 0 to 9.
        // dolimit 1 is clamp, and only the x limits are written, so y and z keep their default box
        // of -1 to 1.
        f << optest::writeArchive({
            {"ch/ch1.init", "type = ch\n"},
            {"ch/ch1/wave1.init", "type = wave\n"},
            {"ch/ch1/wave1.parm",
             "{\n    units\t( 1 )\n    wavetype\t( 7 )\n    channelname\t( "
             "\"p[xyz]\" )\n    start\t( 0 )\n    end\t( 9 )\n    rate\t( 30 )\n}\n"},
            {"ch/ch1/wave1.chn",
             "{\n    channel exprs\n    {\n      segment { length = 0 expr = \"$I * 0.5 - $C\" "
             "}\n    }\n}\n"},
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/limit1.init", "type = limit\n"},
            {"obj/geo1/limit1.parm",
             "{\n    net\t( ch1 )\n    chop\t( wave1 )\n    chanx\t( px )\n    chany\t( py )\n"
             "    chanz\t( pz )\n    dolimit\t( 1 )\n    xlimit\t( 0 1 )\n}\n"},
            {"obj/geo1/limit1.chn",
             "{\n    channel " + std::string(maxToken.buffer()) +
                 "\n    {\n      segment { length = 1 value = 1 3 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/limit1.def", "flags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    SOP_Node *l = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/limit1"));
    ASSERT_NE(l, nullptr) << err.str();
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        // Frame 0 clamps x at 1 and frame 0.5 at 2. If the key were lost the box would stay at 1,
        // and the second frame would fail from sample 3 on.
        const float xmax = 1.0f + 2.0f * t;  // keyed from 1 to 3 over a second
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr) << errors(l) << err.str();
        ASSERT_EQ(shown->numPrimitives(), 1u) << errors(l);
        const GEO_Primitive *p = shown->primitive(0);
        ASSERT_EQ(p->getVertexCount(), 10);
        for (int k = 0; k < 10; k++) {
            const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
            // x starts at 0, which is the lower limit, so only the upper one can act. y and z need
            // both: at sample 0 z is -2 and is raised to -1, at sample 9 y is 3.5 and is cut to 1.
            EXPECT_NEAR(q.x(), std::min(0.5f * k, xmax), 1e-5) << k;
            EXPECT_NEAR(q.y(), std::max(-1.0f, std::min(1.0f, 0.5f * k - 1)), 1e-5) << k;
            EXPECT_NEAR(q.z(), std::max(-1.0f, std::min(1.0f, 0.5f * k - 2)), 1e-5) << k;
        }
    }
}

} // namespace
