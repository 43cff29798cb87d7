// The cache operator: its parameter layout, the entry it shows or blends
// for an index against tests/sop/line_cache_ref.py (upstream a line whose
// end reads param("i", 0)), loading as needed or all at once, the reload
// and clear buttons, and its bounds and warnings.
#include "sop/SOP_Cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Table.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"

namespace {

TEST(SOP_CacheLayoutTest, Parameters)
{
    kvtest::wireModules();
    const PRM_Template *t = SOPgetCacheTemplates();
    EXPECT_EQ(soppacktest::describeAll(t),
              (std::vector<std::string>{
                  "range|0x302|3|1,300,10|h0..s10|",
                  "index|0x202|1|0|h0..s10|",
                  "param|0x3|1|i||",
                  "indextime|0x101|1|1||",
                  "loadmethod|0x1|1|0||needed,nextcook",
                  "reload|0x201|1|0||",
                  "clear|0x201|1|0||",
                  "cachepoints|0x101|1|0||",
                  "blendpos|0x101|1|0||",
              }));
    // Index follows the frame unless set, and carries the name flag.
    ASSERT_NE(t[1].getDefault(0), nullptr);
    EXPECT_STREQ(t[1].getDefault(0)->getString(), "$F");
    EXPECT_EQ(t[1].getNamePtr()->getFlags(), 1);
    EXPECT_NE(t[5].getCallback(), nullptr);
    EXPECT_NE(t[6].getCallback(), nullptr);
    OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("cache");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    EXPECT_EQ(type->getFlags() & OP_TYPE_SORT_FIRST, 0u);
}

struct CacheRef {
    int count = 0;
    std::vector<int> values;
    std::vector<std::vector<double>> points; // empty: nothing shown
};

class SOP_CacheProjectTest : public soppacktest::ProjectFixture {
protected:
    // A line of n points from the origin to (i, 1, 0), i the stamp
    // variable, wired into a cache with the given parameters.
    void loadCache(const std::string &cacheParms, int n = 3)
    {
        load({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/line1.init", "type = line\n"},
            {"obj/geo1/line1.parm",
             "{\n    pb\t( 0 1 0 )\n    points\t( " + std::to_string(n) + " )\n}\n"},
            {"obj/geo1/line1.chn",
             "{\n    channel pbx\n    {\n      segment { length = 0 "
             "expr = \"param(\\\"i\\\", 0)\" }\n    }\n}\n"},
            {"obj/geo1/cache1.init", "type = cache\n"},
            {"obj/geo1/cache1.parm", "{\n" + cacheParms + "}\n"},
            {"obj/geo1/cache1.def", "inputs\n{\n0\tline1\n}\nflags = display on\nend\n"},
        });
    }
    SOP_Cache *cacheNode()
    {
        return dynamic_cast<SOP_Cache *>(director->findNode("/obj/geo1/cache1"));
    }
    // The time of a frame.
    static float frame(float f)
    {
        CH_Manager *ch = OPgetRootManager();
        return (f - 1.0f) / ch->getSamplesPerSec();
    }
    static std::map<std::string, CacheRef> reference(const std::string &cases)
    {
        std::map<std::string, CacheRef> refs;
        kvtest::ScratchDir scratch;
        if (!kvtest::writeFile(scratch.file("in.txt"), cases))
            return refs;
        if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/line_cache_ref.py' '" + scratch.file("in.txt") +
                               "' '" + scratch.file("out.txt") + "'") != 0)
            return refs;
        std::string out;
        kvtest::readFile(scratch.file("out.txt"), out);
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream w(line);
            std::string name, word;
            w >> name >> word;
            CacheRef &r = refs[name];
            if (word == "count")
                w >> r.count;
            else if (word == "value") {
                int v;
                w >> v;
                r.values.push_back(v);
            } else if (word != "none") {
                double y, z;
                w >> y >> z;
                r.points.push_back({std::stod(word), y, z});
            }
        }
        return refs;
    }
    static void expectPoints(const GU_Detail &d, const CacheRef &r)
    {
        ASSERT_EQ(d.numPoints(), r.points.size());
        for (size_t i = 0; i < r.points.size(); i++) {
            const UT_Vector4 &p = d.point(unsigned(i))->getPos();
            EXPECT_NEAR(p.x(), r.points[i][0], 1e-5) << i;
            EXPECT_NEAR(p.y(), r.points[i][1], 1e-5) << i;
            EXPECT_NEAR(p.z(), r.points[i][2], 1e-5) << i;
        }
    }
};

TEST_F(SOP_CacheProjectTest, ShownAndBlendedEntriesAgainstTheReference)
{
    struct Case {
        const char *name;
        std::string parms;
        float frame;
        const char *ref;     // the reference's case line
        int loadedSlots;     // entries held after the cook
    } cases[] = {
        {"def", "", 12, "cache def 1 300 10 12 0 3", 1},
        {"blend", "    blendpos\t( 1 )\n", 12, "cache blend 1 300 10 12 1 3", 2},
        {"desc", "    range\t( 10 1 3 )\n    index\t( 10 )\n", 1,
         "cache desc 10 1 3 10 0 3", 1},
        {"pointsonly", "    cachepoints\t( 1 )\n", 12, "cache pointsonly 1 300 10 12 0 3",
         1},
        {"nextcook", "    loadmethod\t( \"nextcook\" )\n", 12, "cache nextcook 1 300 10 12 0 3",
         30},
        {"inc0", "    range\t( 1 300 0 )\n", 12, "cache inc0 1 300 0 12 0 3", 1},
        {"outside", "    index\t( 400 )\n", 12, "cache outside 1 300 10 400 0 3", 0},
        // An index below the range shows nothing and loads nothing, shown
        // or blended.
        {"below", "    range\t( 11 300 10 )\n    index\t( 0 )\n", 12,
         "cache below 11 300 10 0 0 3", 0},
        {"belowblend", "    range\t( 11 300 10 )\n    index\t( 0 )\n    blendpos\t( 1 )\n",
         12, "cache belowblend 11 300 10 0 1 3", 0},
    };
    std::string in;
    for (const Case &c : cases)
        in += std::string(c.ref) + "\n";
    std::map<std::string, CacheRef> refs = reference(in);
    ASSERT_EQ(refs.size(), sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(refs["def"].count, 30);
    EXPECT_EQ(refs["def"].values, (std::vector<int>{11}));
    EXPECT_EQ(refs["blend"].values, (std::vector<int>{11, 21}));
    EXPECT_EQ(refs["desc"].count, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadCache(c.parms);
        SOP_Cache *cache = cacheNode();
        ASSERT_NE(cache, nullptr) << loadErrors.str();
        GU_Detail *d = cook("/obj/geo1/cache1", frame(c.frame));
        ASSERT_NE(d, nullptr) << errorsOf(cache);
        const CacheRef &r = refs[c.name];
        expectPoints(*d, r);
        int held = 0;
        for (int i = 0; i < cache->getEntrySlots(); i++)
            held += cache->getEntry(i) != nullptr;
        EXPECT_EQ(held, c.loadedSlots);
        EXPECT_EQ(cache->getInputCooks(), c.loadedSlots);
        EXPECT_EQ(cache->getErrorManager().getSeverity(), 0) << errorsOf(cache);
    }
}

TEST_F(SOP_CacheProjectTest, EntriesLoadOnceAndReloadByButton)
{
    loadCache("");
    SOP_Cache *cache = cacheNode();
    ASSERT_NE(cache, nullptr) << loadErrors.str();
    std::map<std::string, CacheRef> refs =
        reference("cache f12 1 300 10 12 0 3\ncache f22 1 300 10 22 0 4\n");
    ASSERT_EQ(refs.size(), 2u);
    GU_Detail *d = cook("/obj/geo1/cache1", frame(12));
    ASSERT_NE(d, nullptr) << errorsOf(cache);
    expectPoints(*d, refs["f12"]);
    const int cooks = cache->getInputCooks();
    EXPECT_EQ(cooks, 1);
    // Frame 13 is the same position: nothing is loaded or copied again.
    d = cook("/obj/geo1/cache1", frame(13));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cache->getInputCooks(), cooks);
    expectPoints(*d, refs["f12"]);

    // A changed input is not seen by entries already held ...
    SOP_Node *line = sop("/obj/geo1/line1");
    ASSERT_NE(line, nullptr);
    line->setInt("points", 4, 0, 0);
    d = cook("/obj/geo1/cache1", frame(12.5f));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 3u);
    // ... until Reload All Cache cooks every entry again.
    EXPECT_EQ(SOP_Cache::reloadCallback(cache, 5, frame(12)), 1);
    EXPECT_EQ(cache->getInputCooks(), cooks + 30);
    d = cook("/obj/geo1/cache1", frame(22));
    ASSERT_NE(d, nullptr) << errorsOf(cache);
    expectPoints(*d, refs["f22"]);
    EXPECT_EQ(cache->getInputCooks(), cooks + 30);
    // Clear Cache empties it; the next cook loads what it shows.
    EXPECT_EQ(SOP_Cache::clearCallback(cache, 6, frame(22)), 1);
    EXPECT_EQ(cache->getEntrySlots(), 0);
    d = cook("/obj/geo1/cache1", frame(22));
    ASSERT_NE(d, nullptr);
    expectPoints(*d, refs["f22"]);
    EXPECT_EQ(cache->getInputCooks(), cooks + 31);
}

// A blended position that falls on an entry copies that entry's points
// without a blend; the output's caches are told all the same.
TEST_F(SOP_CacheProjectTest, BlendOnAnEntryMarksTheOutputChanged)
{
    loadCache("    blendpos\t( 1 )\n");
    SOP_Cache *cache = cacheNode();
    ASSERT_NE(cache, nullptr) << loadErrors.str();
    std::map<std::string, CacheRef> refs = reference("cache f11 1 300 10 11 1 3\n");
    GU_Detail *d = cook("/obj/geo1/cache1", frame(12));
    ASSERT_NE(d, nullptr) << errorsOf(cache);
    const int serial = d->cacheSerial();
    // Frame 11 is the value 11: position 1 exactly, the entry's own points.
    d = cook("/obj/geo1/cache1", frame(11));
    ASSERT_NE(d, nullptr) << errorsOf(cache);
    expectPoints(*d, refs["f11"]);
    EXPECT_GT(d->cacheSerial(), serial);
}

TEST_F(SOP_CacheProjectTest, EmptyParamNameCooksWithoutAStamp)
{
    loadCache("    param\t( \"\" )\n");
    SOP_Cache *cache = cacheNode();
    ASSERT_NE(cache, nullptr) << loadErrors.str();
    GU_Detail *d = cook("/obj/geo1/cache1", frame(12));
    ASSERT_NE(d, nullptr) << errorsOf(cache);
    ASSERT_EQ(d->numPoints(), 3u);
    // param("i", 0) gives its default: the line ends at (0, 1, 0).
    EXPECT_FLOAT_EQ(d->point(2)->getPos().x(), 0.0f);
    EXPECT_FLOAT_EQ(d->point(2)->getPos().y(), 1.0f);
}

using SOP_CacheTest = soptest::SopFixture;

TEST_F(SOP_CacheTest, FailedEntriesWarnAndRangesAreBounded)
{
    // An input that fails for stamp values above 15.
    soptest::TestGeo *in = geo(4);
    in->onCook = [](soptest::TestGeo &) {
        if (OPgetRootManager()->getVariable("i", 0) > 15)
            UTaddError("SOP", SOP_ERR_TEXT, "too far");
    };
    SOP_Node *cache = make("cache");
    cache->setInput(0, in);
    // Index follows the frame: frame 12 shows the value 11, frame 22 the
    // value 21.
    const float fps = OPgetRootManager()->getSamplesPerSec();
    OP_Context f12(11.0f / fps), f22(21.0f / fps);
    GU_Detail *d = cache->getCookedGeo(f12);
    ASSERT_NE(d, nullptr) << errors(cache);
    EXPECT_EQ(d->numPoints(), 4u);
    EXPECT_EQ(cache->getCookedGeo(f22), nullptr);
    EXPECT_NE(errors(cache).find("could not cook its input for index 21"), std::string::npos)
        << errors(cache);
    EXPECT_EQ(static_cast<SOP_Cache *>(cache)->getEntry(2), nullptr);
    EXPECT_NE(static_cast<SOP_Cache *>(cache)->getEntry(1), nullptr);

    // A range of more entries than a cache keeps is refused before any cook:
    // a synth's range of a million frames would cook its input a million
    // times and hold as many copies.
    const int cooks = in->cooks;
    cache->setInt("range", 0, 0, 0);
    cache->setInt("range", 1000000, 1, 0);
    cache->setInt("range", 1, 2, 0);
    cache->setInt("loadmethod", 1, 0, 0);
    EXPECT_EQ(cache->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(cache).find("at most 65536"), std::string::npos) << errors(cache);
    EXPECT_EQ(in->cooks, cooks);
    EXPECT_EQ(static_cast<SOP_Cache *>(cache)->getEntrySlots(), 0);

    // Copies past the synth's memory budget are refused with its text.
    soptest::TestGeo *big = geo(20000);
    SOP_Node *held = make("cache");
    held->setInput(0, big);
    held->setInt("loadmethod", 1, 0, 0);
    ASSERT_NE(big->getCookedGeo(f12), nullptr);
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 4096);
    EXPECT_EQ(held->getCookedGeo(f12), nullptr);
    UT_MemoryBudget::setLimit(0);
    EXPECT_NE(errors(held).find("memory budget"), std::string::npos) << errors(held);
    EXPECT_EQ(static_cast<SOP_Cache *>(held)->getEntry(0), nullptr);
}

// Cache Points Only with an input whose point count varies: the entry of
// value 11 has five points, the others three. A pass with fill on gives
// the output the whole geometry of the first entry it cooks and cooks an
// entry it holds again only when the output has fewer points than it; the
// points copied are as many as output and entry both have.
TEST_F(SOP_CacheTest, PointsOnlyKeepsTheTopologyOfTheFirstEntryOfThePass)
{
    soptest::TestGeo *in = geo(3);
    in->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        const float v = OPgetRootManager()->getVariable("i", 0);
        if (v == 11.0f)
            for (int k = 0; k < 2; k++)
                d->appendPoint();
        for (unsigned k = 0; k < d->numPoints(); k++)
            d->point(k)->setPos(UT_Vector4(float(k), v, 0, 1));
    };
    SOP_Node *cache = make("cache");
    cache->setInput(0, in);
    cache->setInt("range", 1, 0, 0);
    cache->setInt("range", 21, 1, 0);
    cache->setInt("range", 10, 2, 0);
    cache->setInt("loadmethod", 1, 0, 0);
    cache->setInt("cachepoints", 1, 0, 0);
    const float fps = OPgetRootManager()->getSamplesPerSec();
    const struct {
        float frame;
        int cooks;                    // input cooks so far
        std::vector<float> ys;        // the y of every output point
    } steps[] = {
        // The pass cooks 1, 11 and 21; the output is the entry of 1.
        {1, 3, {1, 1, 1}},
        // The output has fewer points than the entry of 11: that entry
        // cooks again and gives the output its five points.
        {11, 4, {11, 11, 11, 11, 11}},
        // The entry of 21 has three points: only those are copied.
        {21, 4, {21, 21, 21, 11, 11}},
    };
    int base = -1;
    for (const auto &st : steps) {
        SCOPED_TRACE(st.frame);
        OP_Context c((st.frame - 1.0f) / fps);
        GU_Detail *d = cache->getCookedGeo(c);
        ASSERT_NE(d, nullptr) << errors(cache);
        if (base < 0)
            base = in->cooks - st.cooks;
        EXPECT_EQ(in->cooks - base, st.cooks);
        ASSERT_EQ(d->numPoints(), st.ys.size());
        for (unsigned k = 0; k < d->numPoints(); k++)
            EXPECT_FLOAT_EQ(d->point(k)->getPos().y(), st.ys[k]) << k;
    }
}

// Two caches stamping the same variable: the outer one loads all its
// entries, each at its own frame; for the second the inner one cooks at
// frame 2, loads its own entry there, finds the outer one owning the
// variable, depends on it and warns, and caching goes on.
TEST_F(SOP_CacheTest, StampConflictWarnsAndCachesOn)
{
    soptest::TestGeo *in = geo(2);
    SOP_Node *inner = make("cache");
    inner->setInput(0, in);
    SOP_Node *outer = make("cache");
    outer->setInput(0, inner);
    for (SOP_Node *n : {inner, outer}) {
        n->setInt("range", 1, 0, 0);
        n->setInt("range", 2, 1, 0);
        n->setInt("range", 1, 2, 0);
    }
    outer->setInt("loadmethod", 1, 0, 0);
    GU_Detail *d = outer->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(outer);
    EXPECT_EQ(d->numPoints(), 2u);
    UT_String path;
    outer->getFullPath(path);
    // The message's trailing blank does not survive in the node's text.
    const std::string want =
        std::string("Potential stamp conflict: ") + path.buffer() + " i.";
    EXPECT_NE(errors(inner).find(want), std::string::npos) << errors(inner);
    // The owner stamping the variable is downstream, so the data dependency
    // on it closes a cycle: the node engine warns of that as it does for
    // every such dependency, and the link is kept.
    EXPECT_NE(errors(inner).find("Infinite recursion in evaluation"), std::string::npos)
        << errors(inner);
    EXPECT_TRUE(inner->hasExtraInput(outer, OP_DEP_DATA, nullptr));
    EXPECT_LT(inner->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

} // namespace
