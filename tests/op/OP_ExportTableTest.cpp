// The channel export table: a test channel source exports its tracks to
// parameter components, which then read their values through the table.
#include "tests/op/OpCommandFixture.h"

#include "op/OP_ExportTable.h"
#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "prm/PRM_ParmList.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace optest;

namespace {

// A track of samples, linear between samples and held at the ends.
class TestTrack : public OP_ExportTrack {
public:
    TestTrack(const char *name, std::vector<float> samples)
        : myName(name), mySamples(std::move(samples))
    {
    }
    const char *getName() const override { return myName.c_str(); }
    float evaluateSingle(float index) const override
    {
        if (mySamples.empty())
            return 0.0f;
        if (index <= 0)
            return mySamples.front();
        if (index >= mySamples.size() - 1)
            return mySamples.back();
        int i = (int)index;
        float f = index - i;
        return mySamples[i] * (1 - f) + mySamples[i + 1] * f;
    }
    int isAnimated() const override
    {
        for (float s : mySamples)
            if (s != mySamples.front())
                return 1;
        return 0;
    }
    std::string myName;
    std::vector<float> mySamples;
};

class TestClip : public OP_ExportClip {
public:
    int getNumTracks() const override { return (int)tracks.size(); }
    const OP_ExportTrack *getTrack(int i) const override
    {
        return i >= 0 && i < (int)tracks.size() ? &tracks[i] : nullptr;
    }
    float getSampleRate() const override { return rate; }
    float getStart() const override { return start; }
    std::vector<TestTrack> tracks;
    float rate = 1.0f;
    float start = 0.0f;
};

// Each source node's clip, by unique identifier.
std::map<int, TestClip> &clips()
{
    static std::map<int, TestClip> c;
    return c;
}

const OP_ExportClip *clipOf(OP_Node *source, OP_Context &)
{
    auto it = clips().find(source->getUniqueId());
    return it == clips().end() ? nullptr : &it->second;
}

} // namespace

class OP_ExportTableTest : public OpCommandFixture {
public:
    void SetUp() override
    {
        OpCommandFixture::SetUp();
        OP_ExportTable::reset();
        OPsetExportClipFunction(clipOf);
        clips().clear();
    }
    void TearDown() override
    {
        OP_ExportTable::reset();
        OPsetExportClipFunction(nullptr);
        OpCommandFixture::TearDown();
    }
    OP_ExportTable &table() { return OP_ExportTable::get(); }
    float tx(OP_Node *n, float t = 0.0f) { return n->evalFloat("t", 0, t); }
    // Exports the source's clip to the networks of the pattern.
    int exportFrom(TestNode *source, const char *where = "/obj")
    {
        OP_ExportPattern p(source);
        p.setPattern(where);
        return table().exportByPattern(
            source, &clips()[source->getUniqueId()], nullptr, &p, 0);
    }
};

TEST_F(OP_ExportTableTest, PatternExportDrivesTheComponent)
{
    TestNode *a = make("const", "a");
    TestNode *chop = make("const", "chop1");
    a->setFloat("t", 7.0f, 0, 0.0f);
    TestClip &clip = clips()[chop->getUniqueId()];
    clip.tracks = {TestTrack("a:tx", {1, 2, 3, 4}),
                   TestTrack("obj/a:ty", {5, 5}),
                   TestTrack("nosep", {9}), TestTrack("zz:tx", {9})};
    clip.rate = 2.0f;

    // "/obj" as the destination: "a:tx" is /obj/a's tx.
    OP_ExportPattern inObj(chop);
    inObj.setPattern("/obj");
    EXPECT_EQ(table().exportByPattern(chop, &clip, nullptr, &inObj, 0), 1);
    // Sample position time * rate - start: time 0.75 is sample 1.5.
    EXPECT_FLOAT_EQ(tx(a, 0.75f), 2.5f);
    EXPECT_FLOAT_EQ(a->evalFloat("t", 1, 0.0f), 0.0f);
    EXPECT_STREQ(table().describe(chop, 0), "/obj/a/tx");
    EXPECT_STREQ(table().describe(chop, 1), "");

    // "/" as the destination: paths start in the outermost network.
    OP_ExportPattern top(chop);
    top.setPattern("/");
    EXPECT_EQ(table().exportByPattern(chop, &clip, nullptr, &top, 0), 1);
    EXPECT_FLOAT_EQ(a->evalFloat("t", 1, 0.0f), 5.0f);
    // tx was not refreshed by this pass: its export is gone.
    EXPECT_FLOAT_EQ(tx(a, 0.75f), 7.0f);
    std::vector<std::pair<int, int>> changed = table().takeChangedNodes();
    EXPECT_FALSE(changed.empty());
    for (auto &c : changed)
        EXPECT_EQ(c.first, a->getUniqueId());

    table().unexportSource(chop, 0);
    EXPECT_FLOAT_EQ(a->evalFloat("t", 1, 0.0f), 0.0f);
    EXPECT_EQ(a->getParmList()->getParmPtr(1)->getOverrideLabel(1), nullptr);
}

// A name whose node path is empty (":" or "/" first) names a parameter of
// the destination network itself; segments are looked up from there.
TEST_F(OP_ExportTableTest, AnEmptyNodePathIsTheDestinationNetwork)
{
    TestNode *a = make("const", "a");
    TestNode *chop = make("const", "chop1");
    TestClip &clip = clips()[chop->getUniqueId()];
    clip.tracks = {TestTrack(":tx", {4}), TestTrack("/ty", {6})};
    EXPECT_EQ(exportFrom(chop, "/obj/a"), 2);
    EXPECT_FLOAT_EQ(a->evalFloat("t", 0, 0.0f), 4.0f);
    EXPECT_FLOAT_EQ(a->evalFloat("t", 1, 0.0f), 6.0f);
    EXPECT_STREQ(table().describe(chop, 0), "/obj/a/tx");
}

TEST_F(OP_ExportTableTest, SecondExporterKeepsThePrevious)
{
    TestNode *a = make("const", "a");
    TestNode *c1 = make("const", "c1");
    TestNode *c2 = make("const", "c2");
    clips()[c1->getUniqueId()].tracks = {TestTrack("a:tx", {1})};
    clips()[c2->getUniqueId()].tracks = {TestTrack("a:tx", {2})};
    exportFrom(c1);
    exportFrom(c2);
    EXPECT_FLOAT_EQ(tx(a), 2.0f);
    EXPECT_EQ(table().previousExporter(c2), c1);
    std::vector<OP_Node *> list;
    EXPECT_EQ(table().previousExporters(c2, list), 1);
    EXPECT_EQ(table().previousExporters(c2, list), 0);
    // The first exporter going away clears it as the previous one.
    table().unexportSource(c1, 0);
    EXPECT_EQ(table().previousExporter(c2), nullptr);
    EXPECT_FLOAT_EQ(tx(a), 2.0f);
}

// Deleting a target deactivates its entries at once: the exporters no longer
// report one another as rivals over a component that is gone.
TEST_F(OP_ExportTableTest, DeletingATargetEndsItsExports)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    TestNode *c1 = make("const", "c1");
    TestNode *c2 = make("const", "c2");
    clips()[c1->getUniqueId()].tracks = {TestTrack("a:tx", {1}),
                                         TestTrack("b:ty", {3})};
    clips()[c2->getUniqueId()].tracks = {TestTrack("a:tx", {2})};
    exportFrom(c1);
    exportFrom(c2);
    ASSERT_EQ(table().previousExporter(c2), c1);
    const int aId = a->getUniqueId();
    obj->destroyNode(a);
    for (int i = 0; i < table().entries(); i++) {
        const OP_ExportEntry *e = table().getEntry(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(e->active, e->nodeId != aId);
    }
    EXPECT_EQ(table().previousExporter(c2), nullptr);
    std::vector<OP_Node *> rivals;
    EXPECT_EQ(table().previousExporters(c2, rivals), 0);
    // The export to the node that stays is untouched.
    EXPECT_FLOAT_EQ(b->evalFloat("t", 1, 0.0f), 3.0f);
    EXPECT_STREQ(table().describe(c1, 1), "/obj/b/ty");
}

TEST_F(OP_ExportTableTest, EvaluationCases)
{
    TestNode *a = make("const", "a");
    TestNode *chop = make("const", "chop1");
    TestClip &clip = clips()[chop->getUniqueId()];
    clip.tracks = {TestTrack("v", {3, 3}), TestTrack("on", {0, 1}),
                   TestTrack("ramp", {0, 10})};
    struct Case {
        const char *what;
        int track, enable;
        float time;
        float value;
        int animated, enabled;
    } cases[] = {
        {"constant track", 0, -1, 0.0f, 3.0f, 0, 1},
        {"animated track", 2, -1, 0.5f, 5.0f, 1, 1},
        {"enable track off", 0, 1, 0.0f, 0.0f, 1, 0},
        {"enable track on", 0, 1, 1.0f, 3.0f, 1, 1},
        {"track beyond the clip", 5, -1, 0.0f, 0.0f, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int i = table().addEntry(a, 1, 0, chop, c.track, c.enable);
        int animated = -1, enabled = -1;
        EXPECT_FLOAT_EQ(table().evaluate(i, c.time, &animated, &enabled),
                        c.value);
        EXPECT_EQ(animated, c.animated);
        EXPECT_EQ(enabled, c.enabled);
    }
    // A source without a clip, and an index that names no entry.
    int animated = -1;
    TestNode *none = make("const", "none");
    int i = table().addEntry(a, 1, 1, none, 0, -1);
    EXPECT_FLOAT_EQ(table().evaluate(i, 0, &animated, nullptr), 0.0f);
    EXPECT_EQ(animated, 1);
    EXPECT_FLOAT_EQ(table().evaluate(999, 0, &animated, nullptr), 0.0f);
}

// The track is read at sample position time x rate - start of the source's
// clip, and so is the enable track; worked by hand for a clip at 24 samples
// a second whose first sample is index 12 (a ramp of 10 per sample, an
// enable switch that turns on at sample 6).
TEST_F(OP_ExportTableTest, EvaluationReadsAtTheClipsSamplePosition)
{
    TestNode *a = make("const", "a");
    TestNode *chop = make("const", "chop1");
    TestClip &clip = clips()[chop->getUniqueId()];
    std::vector<float> ramp, on;
    for (int i = 0; i <= 30; i++) {
        ramp.push_back(10.0f * i);
        on.push_back(i >= 6 ? 1.0f : 0.0f);
    }
    clip.tracks = {TestTrack("ramp", ramp), TestTrack("on", on)};
    clip.rate = 24.0f;
    clip.start = 12.0f;
    const int plain = table().addEntry(a, 1, 0, chop, 0, -1);
    const int switched = table().addEntry(a, 1, 1, chop, 0, 1);
    struct Case {
        float time;
        float plain;   // ramp at time * 24 - 12
        float switched;
        int enabled;
    } cases[] = {
        {0.75f, 60.0f, 60.0f, 1},         // position 6: the switch is on
        {0.5f + 1 / 48.0f, 5.0f, 0.0f, 0}, // position 0.5: switch off
        {0.7f, 48.0f, 0.0f, 0},           // position 4.8
        {1.0f, 120.0f, 120.0f, 1},        // position 12
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        int animated = -1, enabled = -1;
        EXPECT_NEAR(table().evaluate(plain, c.time, &animated, nullptr),
                    c.plain, 1e-3);
        EXPECT_NEAR(table().evaluate(switched, c.time, &animated, &enabled),
                    c.switched, 1e-3);
        EXPECT_EQ(enabled, c.enabled);
        // Not asked whether it is enabled, a switched-off export still
        // reads the track.
        EXPECT_NEAR(table().evaluate(switched, c.time, &animated, nullptr),
                    c.plain, 1e-3);
    }
}

TEST_F(OP_ExportTableTest, EntriesNeverOutliveTheirNodes)
{
    TestNode *chop = make("const", "chop1");
    clips()[chop->getUniqueId()].tracks = {TestTrack("a:tx", {4})};
    OP_ExportPattern p(chop);
    p.setPattern("/obj");
    TestNode *a = make("const", "a");
    table().exportByPattern(chop, &clips()[chop->getUniqueId()], nullptr, &p,
                            0);
    ASSERT_EQ(table().entries(), 1);
    int oldId = a->getUniqueId();
    obj->destroyNode(a);
    // The entry of the deleted node is offered again, cleared.
    TestNode *b = make("const", "b");
    EXPECT_EQ(table().findEntry(b, 1, 0), 0);
    EXPECT_FALSE(table().getEntry(0)->active);
    // A node made under the old name gets a fresh export, not the old one.
    TestNode *a2 = make("const", "a");
    EXPECT_NE(a2->getUniqueId(), oldId);
    table().exportByPattern(chop, &clips()[chop->getUniqueId()], nullptr, &p,
                            0);
    EXPECT_EQ(table().entries(), 1);
    EXPECT_FLOAT_EQ(tx(a2), 4.0f);
    table().unexportNode(a2);
    EXPECT_FALSE(table().getEntry(0)->active);
    // Deleting the source: the parameter no longer reads its clip.
    table().exportByPattern(chop, &clips()[chop->getUniqueId()], nullptr, &p,
                            0);
    obj->destroyNode(chop);
    EXPECT_FLOAT_EQ(tx(a2), 0.0f);
}

TEST_F(OP_ExportTableTest, PatternWordsAreBounded)
{
    TestNode *chop = make("const", "chop1");
    OP_ExportPattern p(chop);
    std::string text;
    for (int i = 0; i < 6000; i++)
        text += "n" + std::to_string(i) + " ";
    p.setPattern(text.c_str());
    std::vector<OP_Node *> list;
    p.resolve(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(p.getCapacity(), 5120);
    EXPECT_LE(p.getWordCount(), 5120);
    EXPECT_GE(p.getWordCount(), 5000);
    // Bracket ranges expand into words.
    make("const", "g1");
    make("const", "g2");
    make("const", "g3");
    p.setPattern("/obj/g[1-2] /");
    list.clear();
    p.resolve(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0]->getName().buffer(), "g1");
    EXPECT_STREQ(list[1]->getName().buffer(), "g2");
    EXPECT_EQ(list[2], root.get());
}

// Every network a track is tried in reads its whole name: ten names of
// 8192 characters over 4000 networks were 40 thousand tries of a few
// steps each, far under the bound, and 330 million characters read every
// pass. A name now costs steps by its length, so the pass is cut; a short
// name tried in as many networks still exports, and the tracks before a
// cut keep their exports.
TEST_F(OP_ExportTableTest, LongNamesCostStepsByTheirLength)
{
    TestNode *a = make("const", "a");
    TestNode *chop = make("const", "chop1");
    std::string networks;
    for (int i = 0; i < 4000; i++)
        networks += "/obj ";
    const struct {
        const char *label;
        std::string name;
        bool cut;
    } cases[] = {
        {"short", "a:ty", false},
        {"one long segment", std::string(8192, 'x') + ":ty", true},
        {"empty segments", std::string(8192, '/') + "a:ty", true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        TestClip &clip = clips()[chop->getUniqueId()];
        clip.tracks = {TestTrack("a:tx", {3})};
        for (int i = 0; i < 10; i++)
            clip.tracks.emplace_back(k.name.c_str(), std::vector<float>{5});
        exportFrom(chop, networks.c_str());
        EXPECT_EQ(table().lastPassCut(), k.cut);
        EXPECT_FLOAT_EQ(tx(a), 3.0f);
        table().unexportSource(chop, 0);
    }
}

TEST_F(OP_ExportTableTest, CopyModeCopiesTheChannel)
{
    TestNode *a = make("const", "a");
    TestNode *chop = make("const", "chop1");
    CH_Collection *channels = chop->getChannels();
    CH_Channel *src = channels->addChannel("a:tx");
    ASSERT_NE(src, nullptr);
    src->setValue(6.0f, 0.0f);
    OP_ExportPattern p(chop);
    p.setPattern("/obj");
    EXPECT_EQ(table().exportByPattern(chop, nullptr, channels, &p, 1), 1);
    EXPECT_EQ(table().entries(), 0);
    ASSERT_NE(a->getParmList()->getParmPtr(1)->getValue()->getChannel(0),
              nullptr);
    EXPECT_FLOAT_EQ(tx(a), 6.0f);
}

// A listed binding is taken only for an existing component of a float
// parameter; the others export nothing and are not counted.
TEST_F(OP_ExportTableTest, ListedBindingsNeedAFloatComponent)
{
    TestNode *a = make("const", "a");
    TestNode *chop = make("const", "chop1");
    TestClip &clip = clips()[chop->getUniqueId()];
    clip.tracks = {TestTrack("x", {6})};
    // Parameters of the test node: 0 value (float), 1 t (float, 3
    // components), 2 label (string).
    struct Fixed : OP_ExportList {
        std::vector<OP_ExportTarget> targets;
        int getKind(int) const override { return 1; }
        void resolveTargets(int, OP_Node *) override {}
        int getTargetCount(int) const override { return int(targets.size()); }
        OP_ExportTarget getTarget(int, int k) const override { return targets[size_t(k)]; }
    } list;
    const struct {
        const char *what;
        int parm, component, taken;
    } cases[] = {
        {"second component of t", 1, 1, 1},
        {"component past t's size", 1, 3, 0},
        {"negative component", 1, -1, 0},
        {"string parameter", 2, 0, 0},
        {"no such parameter", 9, 0, 0},
        {"negative parameter", -1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        list.targets = {{a, c.parm, c.component}};
        EXPECT_EQ(table().exportListed(chop, &clip, nullptr, nullptr, list), c.taken);
    }
    list.targets = {{a, 1, 1}};
    ASSERT_EQ(table().exportListed(chop, &clip, nullptr, nullptr, list), 1);
    EXPECT_FLOAT_EQ(a->evalFloat("t", 1, 0.0f), 6.0f);
}

// An exporter of many tracks, each to a component of its own node: a
// second pass drives the same components through the same entries; a
// deleted target's entries end and the others keep their values; an
// entry freed and taken again over many passes still ends with its node.
TEST_F(OP_ExportTableTest, ManyTracksKeepTheirEntriesAndDeletionsEndOnlyTheirOwn)
{
    const int count = 3000;
    std::vector<TestNode *> targets;
    TestNode *chop = make("const", "chop1");
    TestClip &clip = clips()[chop->getUniqueId()];
    for (int i = 0; i < count; i++) {
        const std::string n = "n" + std::to_string(i);
        targets.push_back(make("const", n.c_str()));
        clip.tracks.push_back(TestTrack((n + ":tx").c_str(), {float(i)}));
        clip.tracks.push_back(TestTrack((n + ":ty").c_str(), {float(-i)}));
    }
    ASSERT_EQ(exportFrom(chop), 2 * count);
    const int entries = table().entries();
    ASSERT_EQ(exportFrom(chop), 2 * count);
    EXPECT_EQ(table().entries(), entries);

    std::vector<int> deletedIds;
    for (int i = 0; i < count; i += 3) {
        deletedIds.push_back(targets[size_t(i)]->getUniqueId());
        obj->destroyNode(targets[size_t(i)]);
        targets[size_t(i)] = nullptr;
    }
    int active = 0;
    for (int k = 0; k < table().entries(); k++) {
        const OP_ExportEntry *e = table().getEntry(k);
        const bool gone = std::find(deletedIds.begin(), deletedIds.end(), e->nodeId) !=
                          deletedIds.end();
        SCOPED_TRACE(k);
        EXPECT_EQ(e->active, !gone);
        active += e->active ? 1 : 0;
    }
    const int left = count - int(deletedIds.size());
    EXPECT_EQ(active, 2 * left);
    EXPECT_EQ(exportFrom(chop), 2 * left);
    for (int i : {1, 2, count - 1}) {
        SCOPED_TRACE(i);
        ASSERT_NE(targets[size_t(i)], nullptr);
        EXPECT_FLOAT_EQ(tx(targets[size_t(i)]), float(i));
        EXPECT_FLOAT_EQ(targets[size_t(i)]->evalFloat("t", 1, 0.0f), float(-i));
    }

    // One node's entries freed and taken again pass after pass.
    TestNode *a = make("const", "a");
    TestNode *c2 = make("const", "c2");
    clips()[c2->getUniqueId()].tracks = {TestTrack("a:tx", {4}), TestTrack("a:ty", {5})};
    for (int pass = 0; pass < 100; pass++) {
        ASSERT_EQ(exportFrom(c2), 2);
        table().unexportSource(c2, 0);
    }
    ASSERT_EQ(exportFrom(c2), 2);
    EXPECT_FLOAT_EQ(tx(a), 4.0f);
    const int aId = a->getUniqueId();
    obj->destroyNode(a);
    for (int k = 0; k < table().entries(); k++) {
        SCOPED_TRACE(k);
        const OP_ExportEntry *e = table().getEntry(k);
        EXPECT_FALSE(e->nodeId == aId && e->active);
    }
    EXPECT_EQ(table().describe(c2, 0), std::string());
}

// Releasing the exporters of a network: those inside let their targets go
// in one pass, an outside exporter that took over from one inside keeps
// its entry and no longer names it as the previous one, and the table
// goes on exporting and releasing once every entry was released.
TEST_F(OP_ExportTableTest, ReleasingANetworksExportersEndsOnlyTheirs)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    a->setFloat("t", 9.0f, 0, 0.0f);
    OP_Network *inner = static_cast<OP_Network *>(obj->createNode("subnet", "inner"));
    ASSERT_NE(inner, nullptr);
    TestNode *out = make("const", "out");
    TestNode *in1 = make("const", "in1", inner);
    TestNode *in2 = make("const", "in2", inner);
    TestNode *out2 = make("const", "out2");
    clips()[out->getUniqueId()].tracks = {TestTrack("a:tx", {1})};
    clips()[in1->getUniqueId()].tracks = {TestTrack("a:tx", {2}), TestTrack("b:ty", {3})};
    clips()[in2->getUniqueId()].tracks = {TestTrack("b:tx", {4})};
    clips()[out2->getUniqueId()].tracks = {TestTrack("b:ty", {5})};
    for (TestNode *n : {out, in1, in2, out2})
        ASSERT_GT(exportFrom(n), 0);
    ASSERT_FLOAT_EQ(tx(a), 2.0f);
    ASSERT_EQ(table().previousExporter(out2), in1);

    table().unexportBelow(inner);
    EXPECT_FLOAT_EQ(tx(a), 9.0f); // its own value: out's export was replaced
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 1, 0.0f), 5.0f);
    EXPECT_EQ(table().previousExporter(out2), nullptr);
    EXPECT_STREQ(table().describe(in1, 0), "");
    EXPECT_STREQ(table().describe(out2, 0), "/obj/b/ty");

    table().unexportSource(out2, 0);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 1, 0.0f), 0.0f);
    for (int k = 0; k < table().entries(); k++)
        EXPECT_FALSE(table().getEntry(k)->active) << k;
    table().unexportBelow(obj); // nothing left to release
    EXPECT_EQ(exportFrom(out), 1);
    EXPECT_FLOAT_EQ(tx(a), 1.0f);
    table().unexportSource(out, 0);
    EXPECT_FLOAT_EQ(tx(a), 9.0f);
}

// The tracks that drive a parameter, from one walk: those describe names,
// not a track whose name reaches nothing, one whose target was deleted, one
// released, or another exporter's.
TEST_F(OP_ExportTableTest, DrivenTracksAreThoseDescribed)
{
    make("const", "a");
    TestNode *b = make("const", "b");
    TestNode *c1 = make("const", "c1");
    TestNode *c2 = make("const", "c2");
    clips()[c1->getUniqueId()].tracks = {TestTrack("a:tx", {1}), TestTrack("zz:tx", {2}),
                                         TestTrack("b:ty", {3}), TestTrack("a:tz", {4})};
    clips()[c2->getUniqueId()].tracks = {TestTrack("a:ty", {5})};
    exportFrom(c1);
    exportFrom(c2);
    obj->destroyNode(b);
    std::vector<char> driven(6, 1);
    table().drivenTracks(c1, driven);
    EXPECT_EQ(driven, (std::vector<char>{1, 0, 0, 1, 0, 0}));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(*table().describe(c1, i) != 0, driven[size_t(i)] != 0) << i;
    table().unexportSource(c1, 0);
    table().drivenTracks(c1, driven);
    EXPECT_EQ(driven, std::vector<char>(6, 0));
    std::vector<char> other(1, 0);
    table().drivenTracks(c2, other);
    EXPECT_EQ(other, std::vector<char>{1});
}

// Two exporters taking half of one's components back and forth, pass
// after pass: each pass keeps exactly its own entries, the previous
// exporter is the other one, and releasing the first ends only its
// entries and its name as the previous one.
TEST_F(OP_ExportTableTest, ExportersTradingComponentsKeepTheirOwnEntries)
{
    const int count = 40;
    std::vector<TestNode *> nodes;
    TestNode *a = make("const", "exa");
    TestNode *b = make("const", "exb");
    for (int i = 0; i < count; i++) {
        const std::string n = "t" + std::to_string(i);
        nodes.push_back(make("const", n.c_str()));
        nodes.back()->setFloat("t", -1.0f, 0, 0.0f);
        clips()[a->getUniqueId()].tracks.push_back(TestTrack((n + ":tx").c_str(), {1}));
        if (i < count / 2)
            clips()[b->getUniqueId()].tracks.push_back(TestTrack((n + ":tx").c_str(), {2}));
    }
    auto driven = [&](TestNode *source, int tracks) {
        std::vector<char> d(size_t(tracks), 0);
        table().drivenTracks(source, d);
        return int(std::count(d.begin(), d.end(), 1));
    };
    for (int pass = 0; pass < 50; pass++) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(exportFrom(a), count);
        EXPECT_EQ(driven(a, count), count);
        EXPECT_EQ(driven(b, count / 2), 0);
        ASSERT_EQ(exportFrom(b), count / 2);
        EXPECT_EQ(driven(a, count), count / 2);
        EXPECT_EQ(driven(b, count / 2), count / 2);
        EXPECT_EQ(table().previousExporter(b), a);
    }
    EXPECT_FLOAT_EQ(tx(nodes[0]), 2.0f);
    EXPECT_FLOAT_EQ(tx(nodes[count - 1]), 1.0f);
    std::vector<OP_Node *> rivals;
    EXPECT_EQ(table().previousExporters(b, rivals), 1);

    table().unexportSource(a, 0);
    EXPECT_EQ(table().previousExporter(b), nullptr);
    EXPECT_EQ(driven(a, count), 0);
    EXPECT_EQ(driven(b, count / 2), count / 2);
    EXPECT_FLOAT_EQ(tx(nodes[0]), 2.0f);
    EXPECT_FLOAT_EQ(tx(nodes[count - 1]), -1.0f);
    int active = 0;
    for (int k = 0; k < table().entries(); k++)
        active += table().getEntry(k)->active ? 1 : 0;
    EXPECT_EQ(active, count / 2);
}
