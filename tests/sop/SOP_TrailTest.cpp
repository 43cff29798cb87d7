// The trail operator: its parameter layout, a project trailing a box moved
// by a keyed translation (polygons, mesh rows and velocities against a
// numpy transcription, the velocity scale keyed too), the sample at the
// cook time shown as it is at length 1, the cache cleared by a result
// change and held to 20 samples, the input left cooked at the cook time,
// coinciding samples giving no velocity, and a mesh trail whose input has
// no points at the cook time.
#include "sop/SOP_Trail.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Table.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopLayout.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

std::string trailErrors(OP_Node *n)
{
    UT_String s;
    n->getErrorManager().getErrorMessages(s);
    return s.buffer() ? s.buffer() : "";
}

class SOP_TrailTest : public kvtest::WiredTree {
protected:
    // A box moved by (3 t, 0, 0) into a trail with parms.
    void load(const std::string &trailParms, const std::string &trailChannels = "")
    {
        std::vector<std::pair<std::string, std::string>> members = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm", "{\n    consolidatepts\t( 1 )\n}\n"},
            {"obj/geo1/xform1.init", "type = xform\n"},
            {"obj/geo1/xform1.chn",
             "{\n    channel tx\n    {\n      segment { length = 1 "
             "value = 0 3 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/xform1.def", "inputs\n{\n0\tbox1\n}\nend\n"},
            {"obj/geo1/trail1.init", "type = trail\n"},
            {"obj/geo1/trail1.parm", "{\n" + trailParms + "}\n"},
            {"obj/geo1/trail1.def", "inputs\n{\n0\txform1\n}\nflags = display on\nend\n"},
        };
        if (!trailChannels.empty())
            members.push_back({"obj/geo1/trail1.chn", trailChannels});
        loadMembers(members);
        xform = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/xform1"));
        box = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/box1"));
        ASSERT_NE(xform, nullptr) << err.str();
        ASSERT_NE(box, nullptr) << err.str();
    }
    // Loads a project of these members; its trail is /obj/geo1/trail1.
    void loadMembers(const std::vector<std::pair<std::string, std::string>> &members)
    {
        const std::string project = dir.file("trail.kvn");
        {
            std::ofstream f(project, std::ios::binary);
            f << optest::writeArchive(members);
        }
        std::ostringstream out;
        director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
        trail = dynamic_cast<SOP_Trail *>(director->findNode("/obj/geo1/trail1"));
        ASSERT_NE(trail, nullptr) << err.str();
    }
    GU_Detail *cook(float t)
    {
        OP_Context ctx(t);
        return trail->getCookedGeo(ctx);
    }
    static float fps() { return OPgetRootManager()->getSamplesPerSec(); }

    kvtest::ScratchDir dir;
    std::ostringstream err;
    SOP_Trail *trail = nullptr;
    SOP_Node *xform = nullptr;
    SOP_Node *box = nullptr;
};

TEST_F(SOP_TrailTest, ParameterLayout)
{
    const std::vector<std::string> expected = {
        "result|0x1|1|0||preserve,mesh,poly,velocity",
        "length|0x302|1|2||",
        "inc|0x202|1|1|h0..s10|",
        "cache|0x302|1|2|h1..s20|",
        "clear|0x201|1|0||",
        "evalframe|0x101|1|1||",
        "surftype|0x1|1|4||rows,cols,rowcol,triangles,quads,alttriangles",
        "close|0x101|1|1||",
        "velscale|0x202|1|1|s0..s10|",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetTrailTemplates());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]) << "template " << i;
    EXPECT_EQ(SOPgetTrailTemplates()[4].getCallback(), &SOP_Trail::clearCallback);
    const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("trail");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
}

// Polygons (oldest to newest), mesh rows and velocities at two frames,
// the velocity scale keyed from 1 to 3 over the first second.
TEST_F(SOP_TrailTest, ProjectTrailsAMovingBoxAtTwoFrames)
{
    const char *scaleChannel =
        "{\n    channel velscale\n    {\n      segment { length = 1 "
        "value = 1 3 expr = linear() }\n    }\n}\n";
    load("    length\t( 3 )\n    inc\t( 2 )\n", scaleChannel);
    OP_Context c0(0.0f);
    GU_Detail *base = box->getCookedGeo(c0);
    ASSERT_NE(base, nullptr);
    const unsigned n = base->numPoints();
    ASSERT_GT(n, 0u);
    const float frames[] = {0.5f, 0.8f};
    std::ostringstream in;
    in << "points";
    for (unsigned i = 0; i < base->numPoints(); i++)
        for (int c = 0; c < 3; c++)
            in << " " << base->point(i)->getPos()(c);
    in << "\n";
    for (float t : frames)
        in << "frame " << t << " " << fps() << " 2 3 " << 1.0f + 2.0f * t << "\n";
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/sop/trail_ref.py' '" + scratch.file("in.txt") + "'",
                                 &out), 0) << out;
    // Reference rows by kind, frame and element.
    std::map<std::string, std::vector<double>> ref;
    std::istringstream rows(out);
    std::string line;
    while (std::getline(rows, line)) {
        std::istringstream w(line);
        std::string kind, frame, element;
        w >> kind >> frame >> element;
        double v;
        std::vector<double> values;
        while (w >> v)
            values.push_back(v);
        ref[kind + " " + frame + " " + element] = values;
    }
    auto key = [](const char *kind, float t, unsigned j) {
        std::ostringstream k;
        k << kind << " " << t << " " << j;
        return k.str();
    };

    for (float t : frames) {
        SCOPED_TRACE(t);
        trail->setInt("result", SOP_TRAIL_POLY, 0, 0.0f);
        GU_Detail *d = cook(t);
        ASSERT_NE(d, nullptr) << trailErrors(trail);
        ASSERT_EQ(d->numPrimitives(), n);
        for (unsigned j = 0; j < n; j++) {
            const std::vector<double> &r = ref[key("trail", t, j)];
            const GEO_Primitive *p = d->primitive(j);
            ASSERT_EQ(size_t(p->getVertexCount()) * 3, r.size());
            for (int k = 0; k < p->getVertexCount(); k++)
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(p->getVertex(unsigned(k)).getPos()(c), r[size_t(3 * k + c)], 1e-5);
        }

        // The mesh: row r holds the points at the same times, the last row
        // the newest.
        trail->setInt("result", SOP_TRAIL_MESH, 0, 0.0f);
        d = cook(t);
        ASSERT_NE(d, nullptr) << trailErrors(trail);
        ASSERT_EQ(d->numPrimitives(), 1u);
        const auto *mesh = static_cast<const GEO_Hull *>(d->primitive(0));
        ASSERT_EQ(mesh->getNumRows(), 3u);
        ASSERT_EQ(mesh->getNumCols(), n);
        for (unsigned row = 0; row < 3; row++)
            for (unsigned c = 0; c < n; c++)
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(mesh->getVertex(row, c).getPos()(k),
                                ref[key("trail", t, c)][3 * row + unsigned(k)], 1e-5);

        trail->setInt("result", SOP_TRAIL_VELOCITY, 0, 0.0f);
        d = cook(t);
        ASSERT_NE(d, nullptr) << trailErrors(trail);
        ASSERT_EQ(d->numPoints(), n);
        const int v = d->findVelocityAttribute(GEO_POINT_DICT);
        ASSERT_GE(v, 0);
        for (unsigned i = 0; i < n; i++) {
            const float *f = d->point(i)->getData().floatAt(v);
            const std::vector<double> &r = ref[key("vel", t, i)];
            ASSERT_EQ(r.size(), 3u);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(f[c], r[size_t(c)], 1e-3 * std::max(1.0, std::fabs(r[size_t(c)])));
        }
    }
}

// Length 1 with Preserve Original shows the sample at the cook time by
// reference: a detail the node does not own, holding the input's geometry
// at that time, clamped into the playback range like every other sample
// (the box moves by 3 t; with the range ending at 0.5 s a cook at 0.75 s
// shows it at 1.5, or at 2.25 with range checking off).
TEST_F(SOP_TrailTest, LengthOneShowsTheSampleAtTheCookTime)
{
    load("    length\t( 1 )\n");
    CH_Manager *ch = OPgetRootManager();
    const int frames = int(ch->getNumFrames());
    ch->setFrameCount(int(0.5f * fps()) + 1);
    ASSERT_NEAR(ch->getGlobalEnd(), 0.5f, 1e-5);
    struct Case {
        float t;
        int evalframe;
        float offset;
    } cases[] = {{0.25f, 1, 0.75f}, {0.75f, 1, 1.5f}, {0.75f, 0, 2.25f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " evalframe " << c.evalframe);
        trail->setInt("evalframe", c.evalframe, 0, 0.0f);
        GU_Detail *d = cook(c.t);
        ASSERT_NE(d, nullptr) << trailErrors(trail);
        OP_Context ctx(c.t), c0(0.0f);
        EXPECT_TRUE(trail->isBorrowed());
        EXPECT_NE(d, xform->getCookedGeo(ctx));
        ASSERT_EQ(d->numPoints(), box->getCookedGeo(c0)->numPoints());
        EXPECT_NEAR(d->point(0)->getPos().x() - box->getCookedGeo(c0)->point(0)->getPos().x(),
                    c.offset, 1e-4);
        // A second cook at the same time shows the same sample, uncopied.
        trail->flags().forceCook = 1;
        EXPECT_EQ(cook(c.t), d);
    }
    // The Reset Cache button lets go of the sample it shows.
    EXPECT_EQ(SOP_Trail::clearCallback(trail, 4, 0.0f), 1);
    EXPECT_FALSE(trail->isBorrowed());
    // A longer trail gives the node its own detail again; the input's stays.
    trail->setInt("length", 2, 0, 0.0f);
    OP_Context ctx(0.5f);
    GU_Detail *input = xform->getCookedGeo(ctx);
    const unsigned points = input->numPoints();
    GU_Detail *d = cook(0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, input);
    EXPECT_FALSE(trail->isBorrowed());
    EXPECT_EQ(d->numPoints(), 2 * points);
    EXPECT_EQ(xform->getCookedGeo(ctx)->numPoints(), points);
    ch->setFrameCount(frames);
}

// A switch showing a trail of length 1 borrows the sample the trail shows;
// with a cache of one sample every cook at a new time deletes the sample
// shown before, and the switch shows the new one (the box at 3 t).
TEST_F(SOP_TrailTest, ABorrowerOfTheShownSampleFollowsItsEviction)
{
    load("    length\t( 1 )\n    cache\t( 1 )\n    evalframe\t( 0 )\n");
    auto *sw = static_cast<SOP_Node *>(trail->getParent()->createNode("switch", "switch1"));
    ASSERT_NE(sw, nullptr);
    sw->setInput(0, trail);
    OP_Context c0(0.0f);
    const float x0 = box->getCookedGeo(c0)->point(0)->getPos().x();
    for (float t : {0.1f, 0.2f, 0.3f, 0.2f}) {
        SCOPED_TRACE(t);
        OP_Context at(t);
        GU_Detail *shown = sw->getCookedGeo(at);
        ASSERT_NE(shown, nullptr) << trailErrors(sw);
        EXPECT_EQ(trail->getCacheCount(), 1);
        EXPECT_NEAR(shown->point(0)->getPos().x() - x0, 3.0f * t, 1e-4);
    }
}

TEST_F(SOP_TrailTest, ResultChangeClearsTheCacheAndTheInputEndsAtTheCookTime)
{
    load("    length\t( 4 )\n    cache\t( 10 )\n    evalframe\t( 0 )\n");
    trail->setInt("result", SOP_TRAIL_POLY, 0, 0.0f);
    const float t = 0.5f;
    ASSERT_NE(cook(t), nullptr) << trailErrors(trail);
    const int first = trail->getSampleCooks();
    EXPECT_EQ(first, 4);
    EXPECT_EQ(trail->getCacheCount(), 4);
    // The input's geometry belongs to the cook time, not to the earliest
    // sample taken: the trail cooks its input again at the cook time after
    // sampling, since every other reader of that input in the same frame
    // (a merge beside the trail, the input's own display) would otherwise
    // get its geometry from an earlier time.
    OP_Context ctx(t);
    GU_Detail *input = SOP_Node::cachedDetail(xform, ctx);
    ASSERT_NE(input, nullptr);
    OP_Context c0(0.0f);
    EXPECT_NEAR(input->point(0)->getPos().x() - box->getCookedGeo(c0)->point(0)->getPos().x(),
                3.0f * t, 1e-5);

    // Scrubbing forward reuses the cached samples.
    const float next = t + 1.0f / fps();
    ASSERT_NE(cook(next), nullptr);
    EXPECT_EQ(trail->getSampleCooks(), first + 1);
    // A new result type recooks every sample.
    trail->setInt("result", SOP_TRAIL_MESH, 0, 0.0f);
    ASSERT_NE(cook(next), nullptr) << trailErrors(trail);
    EXPECT_EQ(trail->getSampleCooks(), first + 1 + 4);
    // So does the Reset Cache button.
    EXPECT_EQ(SOP_Trail::clearCallback(trail, 4, 0.0f), 1);
    EXPECT_EQ(trail->getCacheCount(), 0);
    ASSERT_NE(cook(next), nullptr) << trailErrors(trail);
    EXPECT_EQ(trail->getSampleCooks(), first + 1 + 8);
}

// The cache holds at least one sample, and at most 20 whatever the
// parameter says: a synth's cache size is untrusted, every sample is a
// detail of its own, and the cache outlives the cook, so an unbounded size
// would let scrubbing keep any number of copies; a smaller cache only
// recooks evicted samples when asked for again.
TEST_F(SOP_TrailTest, CacheHoldsOneToTwentySamples)
{
    load("    length\t( 30 )\n    evalframe\t( 0 )\n");
    trail->setInt("result", SOP_TRAIL_POLY, 0, 0.0f);
    struct Case {
        int cache, held;
    } cases[] = {{50, SOP_Trail::theMaxCache}, {0, 1}, {-7, 1}, {5, 5}};
    float t = 0.9f;
    EXPECT_EQ(trail->evalInt("length", 0, 0.0f), 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cache);
        trail->setInt("cache", c.cache, 0, 0.0f);
        // Only the lower bound is enforced on the parameter itself.
        EXPECT_EQ(trail->evalInt("cache", 0, 0.0f), std::max(c.cache, 1));
        t += 0.01f;
        GU_Detail *d = cook(t);
        ASSERT_NE(d, nullptr) << trailErrors(trail);
        OP_Context at(t);
        EXPECT_EQ(d->numPrimitives(), box->getCookedGeo(at)->numPoints());
        EXPECT_EQ(d->primitive(0)->getVertexCount(), 30);
        EXPECT_LE(trail->getCacheCount(), c.held);
        EXPECT_GE(trail->getCacheCount(), 1);
    }
}

// An increment of 0 makes the earlier sample coincide with the current
// one; the velocity scale divided by the zero step would be infinite and
// the zero motion times infinity not a number, so the velocity is 0.
TEST_F(SOP_TrailTest, CoincidingSamplesGiveNoVelocity)
{
    load("    inc\t( 0 )\n");
    trail->setInt("result", SOP_TRAIL_VELOCITY, 0, 0.0f);
    GU_Detail *d = cook(0.5f);
    ASSERT_NE(d, nullptr) << trailErrors(trail);
    const int v = d->findVelocityAttribute(GEO_POINT_DICT);
    ASSERT_GE(v, 0);
    for (unsigned i = 0; i < d->numPoints(); i++) {
        const float *f = d->point(i)->getData().floatAt(v);
        for (int c = 0; c < 3; c++) {
            EXPECT_TRUE(std::isfinite(f[c]));
            EXPECT_EQ(f[c], 0.0f);
        }
    }
}

// A cook of "Connect as Mesh" stopped at any of its polls leaves a mesh
// whose every vertex is on a point of the output.
TEST_F(SOP_TrailTest, AStoppedMeshHasAPointAtEveryVertex)
{
    load("    length\t( 4 )\n    evalframe\t( 0 )\n");
    trail->setInt("result", SOP_TRAIL_MESH, 0, 0.0f);
    const float t = 0.5f;
    auto cookWith = [&](UT_Interrupt *intr) {
        SOP_Trail::clearCallback(trail, 0, 0.0f);
        OP_Context ctx(t);
        ctx.interrupt = intr;
        trail->getCookedGeo(ctx);
    };
    const int polls = gutest::pollsOf(0, cookWith);
    ASSERT_GT(polls, 1);
    for (int stop = 1; stop <= polls; stop++) {
        SCOPED_TRACE("stop at poll " + std::to_string(stop));
        gutest::pollsOf(stop, cookWith);
        const GU_Detail *d = trail->getOutputDetail();
        ASSERT_NE(d, nullptr);
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            const GEO_Primitive *prim = d->primitive(i);
            for (int v = 0; v < prim->getVertexCount(); v++)
                ASSERT_NE(prim->getVertex(unsigned(v)).getPt(), nullptr) << "vertex " << v;
        }
    }
    // Uninterrupted, the cook makes the whole trail again.
    cookWith(nullptr);
    ASSERT_EQ(trail->getOutputDetail()->numPrimitives(), 1u);
}

} // namespace

// The input has no points at the cook time (a switch shows its unconnected
// input 0 from 0.5 s on, a box of 8 points before): the mesh would have no
// columns and is not made, but the two earlier samples still bring their
// points, and nothing is missing, so there is no warning.
TEST_F(SOP_TrailTest, MeshOfAnEmptyCookTimeSampleKeepsTheEarlierPoints)
{
    loadMembers({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/box1.init", "type = box\n"},
        {"obj/geo1/box1.parm", "{\n    consolidatepts\t( 1 )\n}\n"},
        {"obj/geo1/switch1.init", "type = switch\n"},
        {"obj/geo1/switch1.chn",
         "{\n    channel input\n    {\n      segment { length = 0 "
         "expr = \"$T < 0.5\" }\n    }\n}\n"},
        {"obj/geo1/switch1.def", "inputs\n{\n1\tbox1\n}\nend\n"},
        {"obj/geo1/trail1.init", "type = trail\n"},
        {"obj/geo1/trail1.parm",
         "{\n    result\t( 1 )\n    length\t( 3 )\n    evalframe\t( 0 )\n}\n"},
        {"obj/geo1/trail1.def", "inputs\n{\n0\tswitch1\n}\nflags = display on\nend\n"},
    });
    GU_Detail *d = cook(0.5f);
    ASSERT_NE(d, nullptr) << trailErrors(trail);
    EXPECT_EQ(d->numPoints(), 16u);
    EXPECT_EQ(d->numPrimitives(), 0u);
    EXPECT_LT(trail->getErrorManager().getSeverity(), UT_SEVERITY_WARNING) << trailErrors(trail);
    // Before 0.5 s the same trail is the mesh of 3 rows of 8 columns.
    d = cook(0.25f);
    ASSERT_NE(d, nullptr) << trailErrors(trail);
    EXPECT_EQ(d->numPoints(), 24u);
    ASSERT_EQ(d->numPrimitives(), 1u);
    const auto *mesh = dynamic_cast<const GEO_Hull *>(d->primitive(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNumRows(), 3u);
    EXPECT_EQ(mesh->getNumCols(), 8u);
}

// A point count that changes between samples. The input is a line from
// (0,0,0) to (1,0,0) whose point count switches at 0.5 s; samples are 0.1 s
// apart, so a cook at 0.65 s takes 0.65, 0.55 and 0.45 s. Worked by hand:
// a mesh row takes the sample's new points wrapping over them (or only the
// first n of them), polygons only grow in number and run oldest to newest,
// and a velocity pairs output point i with earlier point i mod m.
TEST_F(SOP_TrailTest, ChangingPointCounts)
{
    using Rows = std::vector<std::vector<float>>;
    struct Case {
        const char *counts; // point count as an expression of $T
        int result;
        float t;
        Rows x;             // mesh rows, polygons, or velocity x by point
    } cases[] = {
        {"3 + 2 * ($T >= 0.5)", SOP_TRAIL_MESH, 0.65f,
         {{0, 0.5f, 1, 0, 0.5f}, {0, 0.25f, 0.5f, 0.75f, 1}, {0, 0.25f, 0.5f, 0.75f, 1}}},
        {"5 - 2 * ($T >= 0.5)", SOP_TRAIL_MESH, 0.65f,
         {{0, 0.25f, 0.5f}, {0, 0.5f, 1}, {0, 0.5f, 1}}},
        {"3 + 2 * ($T >= 0.5)", SOP_TRAIL_POLY, 0.65f,
         {{0, 0, 0}, {0.5f, 0.25f, 0.25f}, {1, 0.5f, 0.5f}, {0.75f, 0.75f}, {1, 1}}},
        {"5 - 2 * ($T >= 0.5)", SOP_TRAIL_POLY, 0.65f,
         {{0, 0, 0}, {0.25f, 0.5f, 0.5f}, {0.5f, 1, 1}, {0.75f}, {1}}},
        // Velocity at 0.55 s against 3 points at 0.45 s, scale 1 / 0.1 s.
        {"3 + 2 * ($T >= 0.5)", SOP_TRAIL_VELOCITY, 0.55f, {{0, -2.5f, -5, 7.5f, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.counts) + " result " + std::to_string(c.result));
        loadMembers({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/line1.init", "type = line\n"},
            {"obj/geo1/line1.parm",
             "{\n    pa\t( 0 0 0 )\n    pb\t( 1 0 0 )\n    points\t( points )\n}\n"},
            {"obj/geo1/line1.chn", std::string("{\n    channel points\n    {\n      segment { "
                                               "length = 0 expr = \"") +
                                       c.counts + "\" }\n    }\n}\n"},
            {"obj/geo1/trail1.init", "type = trail\n"},
            {"obj/geo1/trail1.parm", "{\n    result\t( " + std::to_string(c.result) +
                                         " )\n    length\t( 3 )\n    inc\t( " +
                                         std::to_string(0.1 * double(fps())) +
                                         " )\n    evalframe\t( 0 )\n}\n"},
            {"obj/geo1/trail1.def", "inputs\n{\n0\tline1\n}\nflags = display on\nend\n"},
        });
        GU_Detail *d = cook(c.t);
        ASSERT_NE(d, nullptr) << trailErrors(trail);
        EXPECT_LT(trail->getErrorManager().getSeverity(), UT_SEVERITY_WARNING)
            << trailErrors(trail);
        if (c.result == SOP_TRAIL_VELOCITY) {
            const int v = d->findVelocityAttribute(GEO_POINT_DICT);
            ASSERT_GE(v, 0);
            ASSERT_EQ(d->numPoints(), c.x[0].size());
            for (unsigned i = 0; i < d->numPoints(); i++)
                EXPECT_NEAR(d->point(i)->getData().floatAt(v)[0], c.x[0][i], 1e-3) << i;
        } else if (c.result == SOP_TRAIL_MESH) {
            ASSERT_EQ(d->numPrimitives(), 1u);
            const auto *mesh = dynamic_cast<const GEO_Hull *>(d->primitive(0));
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->getNumRows(), c.x.size());
            ASSERT_EQ(mesh->getNumCols(), c.x[0].size());
            for (unsigned r = 0; r < c.x.size(); r++)
                for (unsigned col = 0; col < c.x[r].size(); col++)
                    EXPECT_NEAR(mesh->getVertex(r, col).getPos().x(), c.x[r][col], 1e-5)
                        << "row " << r << " column " << col;
        } else {
            ASSERT_EQ(d->numPrimitives(), c.x.size());
            for (unsigned j = 0; j < c.x.size(); j++) {
                const GEO_Primitive *p = d->primitive(j);
                ASSERT_EQ(size_t(p->getVertexCount()), c.x[j].size()) << "polygon " << j;
                for (unsigned k = 0; k < c.x[j].size(); k++)
                    EXPECT_NEAR(p->getVertex(k).getPos().x(), c.x[j][k], 1e-5)
                        << "polygon " << j << " vertex " << k;
            }
        }
    }
}
