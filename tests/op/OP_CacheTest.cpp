// Cooking on demand and the node's data cache.
#include "tests/op/OpTestFamily.h"

#include "math/UT_Raster.h"
#include "op/OP_Cache.h"
#include "op/OP_NodeFlags.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PerfMonitor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace optest;

class OP_CacheTest : public OpFixture {};

TEST_F(OP_CacheTest, DiamondCooksTheSinkOncePerChange)
{
    TestNode *a = make("const", "A");
    TestNode *b = make("add", "B");
    TestNode *c = make("add", "C");
    TestNode *d = make("add", "D");
    b->setInput(0, a);
    c->setInput(0, a);
    d->setInput(0, b);
    d->setInput(1, c);
    OP_Context ctx(0.0f);
    EXPECT_EQ(d->cook(ctx), 1);
    EXPECT_DOUBLE_EQ(d->result, 1 + (1 + 1) + (1 + 1));  // a reached twice
    int dc = d->cookCalls, ac = a->cookCalls;
    EXPECT_EQ(d->cook(ctx), 1);  // nothing changed
    EXPECT_EQ(d->cookCalls, dc);
    unsigned v = d->getChangeVersion();
    a->setFloat("value", 2.0f, 0, 0.0f);
    EXPECT_EQ(d->getChangeVersion(), v + 1);
    EXPECT_TRUE(d->needToCook(ctx));
    d->cook(ctx);
    EXPECT_EQ(d->cookCalls, dc + 1);
    EXPECT_EQ(a->cookCalls, ac + 1);
    EXPECT_DOUBLE_EQ(d->result, 1 + (1 + 2) + (1 + 2));
    EXPECT_EQ(a->getLockCount(), 0);
}

TEST_F(OP_CacheTest, TimeDependentNodeCooksWhenTimeMovesBeyondTolerance)
{
    TestNode *t = make("time", "t");
    t->getParmList()->getParmPtr(0)->addChannel(0, "$T");
    OP_Context ctx(0.0f);
    t->cook(ctx);
    ASSERT_TRUE(t->flags().timeDependent);
    int n = t->cookCalls;
    struct Case {
        float time;
        int cooks;
    } cases[] = {{0.000005f, 0}, {0.5f, 1}, {0.500001f, 0}, {0.25f, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.time);
        OP_Context at(k.time);
        t->cook(at);
        EXPECT_EQ(t->cookCalls - n, k.cooks);
        n = t->cookCalls;
    }
    EXPECT_NEAR(t->result, 0.25, 1e-6);
}

TEST_F(OP_CacheTest, LocksForcesAndMinimumInputs)
{
    TestNode *a = make("const");
    OP_Context ctx(0.0f);
    a->cook(ctx);
    a->setLock(1);
    a->setFloat("value", 9.0f, 0, 0.0f);
    int n = a->cookCalls;
    a->cook(ctx);
    EXPECT_EQ(a->cookCalls, n);  // hard lock keeps the data
    a->flags().forceCook = 1;
    a->cook(ctx);
    EXPECT_EQ(a->cookCalls, n + 1);
    EXPECT_EQ(a->flags().forceCook, 0);
    a->setLock(0);

    TestNode *adder = make("add");  // needs one input
    // A failed cook answers 0, not the 1 of every other cook: answering 1
    // would tell each caller that checks it that the data is there.
    EXPECT_EQ(adder->cook(ctx), 0);
    EXPECT_EQ(adder->cookCalls, 0);
    EXPECT_GE(adder->getErrorManager().findError("OP", 2), 0);
    EXPECT_GE(adder->destroyed, 1);
}

TEST_F(OP_CacheTest, FailedCookIsReportedAndRetried)
{
    TestNode *a = make("const");
    a->failCooks = true;
    a->flags().timeDependent = 1;
    OP_Context ctx(0.0f);
    // 0 for the failed cook (1 would report the failure as a success).
    EXPECT_EQ(a->cook(ctx), 0);
    EXPECT_EQ(a->flags().timeDependent, 1);  // kept on failure
    EXPECT_EQ(a->getLastSeverity(), 3);
    a->failCooks = false;
    EXPECT_EQ(a->cook(ctx), 1);
    EXPECT_EQ(a->cookCalls, 2);
    EXPECT_EQ(a->getLastSeverity(), 0);
}

// A cook that fails after reading an animated parameter may cook well at
// another time: the node and those that read it are marked time-dependent
// so that whoever draws them asks again as the time moves. A failure that
// read nothing animated leaves the mark clear (no cook per frame for it).
TEST_F(OP_CacheTest, AFailedCookTakesTimeDependenceFromTheParametersItRead)
{
    TestNode *animated = make("const", "animated");
    animated->failsAbove = 0.5;
    animated->getParmList()->getParmPtr(0)->addChannel(0, "1 - $T");
    TestNode *reader = make("add", "reader");
    reader->setInput(0, animated);
    TestNode *still = make("const", "still");
    still->failsAbove = 0.5;
    OP_Context start(0.0f);
    EXPECT_EQ(reader->cook(start), 0);
    EXPECT_EQ(still->cook(start), 0);
    EXPECT_EQ(animated->flags().timeDependent, 1);
    EXPECT_EQ(reader->flags().timeDependent, 1);
    EXPECT_EQ(still->flags().timeDependent, 0);
    // At time 1 the value reads 0 and both cook well.
    OP_Context later(1.0f);
    EXPECT_EQ(reader->cook(later), 1);
    EXPECT_NEAR(reader->result, 1.0, 1e-6);
    EXPECT_EQ(animated->flags().timeDependent, 1);
}

// The cook error handler hears every failed cook, and whether its errors
// differ from those the node's previous cook reported: a node failing
// every frame with the same error is heard with changed false, so that a
// window says it once; the first cook without them is heard too, so that
// the window can take it back. A cook that brings warnings where the
// last had none is heard once, so that a window can name a node that
// warns (a file it cannot open) as a synth loads.
namespace {
std::vector<std::pair<OP_Node *, bool>> theCookErrors;
void recordCookError(OP_Node *node, bool changed) { theCookErrors.push_back({node, changed}); }
} // namespace

TEST_F(OP_CacheTest, TheCookErrorHandlerHearsFailuresAndWhetherTheyChanged)
{
    struct HandlerGuard {
        HandlerGuard() { OPsetCookErrorHandler(recordCookError); }
        ~HandlerGuard() { OPsetCookErrorHandler(nullptr); }
    } guard;
    TestNode *a = make("const");
    const struct {
        const char *what;
        bool fails;
        const char *text;
        bool quiet;
        const char *warning;  // a warning every cook adds ("": none)
        int calls;  // how many times the handler hears the cook
        bool changed;
    } steps[] = {
        {"first failure", true, "first", false, "", 1, true},
        {"the same again", true, "first", false, "", 1, false},
        {"and again", true, "first", false, "", 1, false},
        {"another text", true, "second", false, "", 1, true},
        {"cooks well", false, "", false, "", 1, true},
        {"cooks well again", false, "", false, "", 0, false},
        {"fails as before", true, "first", false, "", 1, true},
        {"cooks well once more", false, "", false, "", 1, true},
        // An error never printed leaves no text to compare: the cook that
        // ends it is heard all the same.
        {"fails without printing", true, "", true, "", 1, false},
        {"cooks well after it", false, "", false, "", 1, true},
        {"warns", false, "", false, "cannot open", 1, true},
        {"warns again", false, "", false, "cannot open", 0, false},
        {"stops warning", false, "", false, "", 0, false},
        {"fails", true, "first", false, "", 1, true},
        {"warns after the failure", false, "", false, "cannot open", 1, true},
    };
    int frame = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        theCookErrors.clear();
        a->failCooks = step.fails;
        a->failText = step.text;
        a->failsQuietly = step.quiet;
        a->warnText = step.warning;
        a->flags().forceCook = 1;
        OP_Context ctx(float(frame++) / 30.0f);
        testing::internal::CaptureStderr();
        EXPECT_EQ(a->cook(ctx), step.fails ? 0 : 1);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(int(theCookErrors.size()), step.calls);
        if (step.calls) {
            EXPECT_EQ(theCookErrors[0].first, a);
            EXPECT_EQ(theCookErrors[0].second, step.changed);
        }
    }
    // Null puts the stand-in back.
    OPsetCookErrorHandler(nullptr);
    EXPECT_TRUE(OPcookErrorHandlerIsInert());
}

TEST_F(OP_CacheTest, RecursionWarnsAndInterruptWarns)
{
    struct Self : TestNode {
        using TestNode::TestNode;
        int cookMe(OP_Context &ctx) override
        {
            cookCalls++;
            cook(ctx);  // asks its own data
            return 0;
        }
    };
    Self *s = new Self(net, "self", testTable()->getOperatorType("const"));
    net->addNode(s);
    OP_Context ctx(0.0f);
    {
        // The cook error handler hears the loop's warning once, as news: a
        // window names the node, which otherwise gives nothing and no reason.
        struct HandlerGuard {
            HandlerGuard() { OPsetCookErrorHandler(recordCookError); }
            ~HandlerGuard() { OPsetCookErrorHandler(nullptr); }
        } guard;
        theCookErrors.clear();
        s->cook(ctx);
        ASSERT_EQ(theCookErrors.size(), 1u);
        EXPECT_EQ(theCookErrors[0].first, s);
        EXPECT_TRUE(theCookErrors[0].second);
        EXPECT_EQ(s->getLastSeverity(), UT_SEVERITY_WARNING);
    }
    EXPECT_EQ(s->cookCalls, 1);
    EXPECT_GE(s->getErrorManager().findError("OP", 4), 0);
    EXPECT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: self");

    // A node that allows recursion is re-entered without the warning, and
    // the nodes fed by it become time dependent.
    struct Allowing : Self {
        using Self::Self;
        int allowsRecursion() const override { return 1; }
    };
    Allowing *r = new Allowing(net, "again", testTable()->getOperatorType("const"));
    net->addNode(r);
    TestNode *fed = make("add", "fed");
    fed->setInput(0, r);
    fed->cook(ctx);
    EXPECT_EQ(r->cookCalls, 1);
    EXPECT_LT(r->getErrorManager().findError("OP", 4), 0);
    EXPECT_EQ(fed->flags().timeDependent, 1);
    EXPECT_EQ(r->flags().timeDependent, 0);

    // A long name is shown whole.
    const std::string name = "n" + std::string(400, 'x');
    TestNode *longName = make("const", name.c_str());
    ASSERT_EQ(std::string(longName->getName().buffer()), name);
    longName->cook(ctx);
    EXPECT_EQ(std::string(OP_Node::getLastCookLabel()), "Cooking OP: " + name);
}

TEST_F(OP_CacheTest, WarningsStayWithTheNodeThatCooksAnInputAfterThem)
{
    // B warns, then asks for A's data: A cooking (or only handing back its
    // cached data) neither clears B's warning nor takes it.
    struct Warner : TestNode {
        using TestNode::TestNode;
        int cookMe(OP_Context &ctx) override
        {
            UTaddWarning("OP", 4);
            getInput(0)->cook(ctx);
            return TestNode::cookMe(ctx);
        }
    };
    TestNode *a = make("const", "A");
    Warner *b = new Warner(net, "B", testTable()->getOperatorType("add"));
    net->addNode(b);
    b->setInput(0, a);
    OP_Context ctx(0.0f);
    for (const char *what : {"input cooks", "input cached"}) {
        SCOPED_TRACE(what);
        b->flags().forceCook = 1;
        EXPECT_EQ(b->cook(ctx), 1);
        EXPECT_GE(b->getErrorManager().findError("OP", 4), 0);
        EXPECT_EQ(a->getErrorManager().getNumErrors(), 0);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    }
}

TEST_F(OP_CacheTest, CacheOfOneEvictsAndFrees)
{
    TestNode *a = make("const");
    OP_Context t0(0.0f), t1(1.0f);
    a->flags().timeDependent = 1;
    double *d0 = new double(0), *d1 = new double(1);
    a->cacheData(d0, t0);
    EXPECT_EQ(a->getMainCache().entries(), 1);
    a->cacheData(d0, t0);  // same data, matching context: refresh only
    EXPECT_EQ(a->frees, 0);
    a->cacheData(d1, t1);
    EXPECT_EQ(a->getMainCache().entries(), 1);
    EXPECT_EQ(a->frees, 1);  // d0 evicted and freed
    a->setCacheSize(0);
    EXPECT_EQ(a->getCacheSize(), 1);
    a->getMainCache().setMaximum(0);
    EXPECT_EQ(a->frees, 2);
    // A maximum of 0 keeps none and leaves the data to its maker.
    auto d3 = std::make_unique<double>(3);
    a->cacheData(d3.get(), t0);
    EXPECT_EQ(a->getMainCache().entries(), 0);
    EXPECT_EQ(a->frees, 2);
}

TEST_F(OP_CacheTest, CacheMatchingAndLeastRecentlyUsed)
{
    OP_Cache cache;
    int freed = 0;
    cache.setOwner(&freed, "n", "main_cache", [](void *o, void *) {
        ++*static_cast<int *>(o);
        return 1;
    });
    cache.setMaximum(2);
    int x, y, z;
    OP_Context c0(0.0f), c1(1.0f), c2(2.0f);
    cache.add(&x, c0);
    cache.add(&y, c1);
    EXPECT_EQ(cache.find(c0), &x);  // x is now the more recent
    cache.add(&z, c2);              // evicts y
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(cache.find(c1), nullptr);
    EXPECT_EQ(cache.find(c0), &x);
    OP_Context near(0.00005f);
    EXPECT_EQ(cache.find(near), &x);
    OP_Context still(5.0f);
    still.flags &= ~OP_CONTEXT_TIMEDEP;
    EXPECT_NE(cache.find(still), nullptr);
    OP_Context image(0.0f);
    image.type = 2;
    image.xres = 10;
    OP_Context other(image);
    other.xres = 20;
    cache.add(&y, image);
    EXPECT_EQ(cache.find(other), nullptr);
    EXPECT_EQ(cache.remove(&y), &y);
    EXPECT_FALSE(cache.contains(&y));
    cache.clear();
    EXPECT_EQ(cache.entries(), 0);
}

TEST_F(OP_CacheTest, DumpListsTheEntriesWithTheirRequests)
{
    OP_Cache cache;
    cache.setOwner(nullptr, "n", "main_cache", [](void *, void *) { return 1; });
    cache.setMaximum(2);
    OP_Context c(0.0f);
    cache.add(reinterpret_cast<void *>(uintptr_t(0x1F00)), c);
    FILE *mem = tmpfile();
    ASSERT_NE(mem, nullptr);
    cache.dump(mem);
    rewind(mem);
    char text[256] = {};
    size_t got = fread(text, 1, sizeof text - 1, mem);
    fclose(mem);
    text[got] = 0;
    EXPECT_STREQ(text, "n-main_cache: maximum size = 2, current size = 1\n"
                       "0: data=0x00001F00 type=0 time=0 (1) [0x0x16]  Box(1), 0, 0 timedep\n");
    cache.remove(reinterpret_cast<void *>(uintptr_t(0x1F00)));
}

// The image memory counts the pixels of the entries cooked for image
// requests, at their own depth, and nothing else.
TEST_F(OP_CacheTest, ImageMemoryCountsThePixelsOfImageEntries)
{
    OP_Cache cache;
    cache.setMaximum(4);
    UT_Raster small, deep, notImage;
    small.size(10, 20);  // 8-bit: 4 bytes a pixel
    deep.setDepth(1);
    deep.size(5, 4);     // 16-bit: 8 bytes a pixel
    notImage.size(100, 100);
    OP_Context image0(0.0f), image1(0.0f), plain(0.0f);
    image0.type = image1.type = OP_DATA_IMAGE;
    image0.xres = 10;
    image1.xres = 5;
    cache.add(&small, image0);
    cache.add(&deep, image1);
    cache.add(&notImage, plain);
    ASSERT_EQ(cache.entries(), 3);
    // Until the owner says how to read its images, none are counted.
    EXPECT_EQ(cache.imageMemory().count, 0);
    EXPECT_EQ(cache.imageMemory().bytes, 0);
    cache.setRasterOf([](const void *data) { return static_cast<const UT_Raster *>(data); });
    OP_CacheMemory m = cache.imageMemory();
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.bytes, 10 * 20 * 4 + 5 * 4 * 8);
    cache.remove(&small);
    EXPECT_EQ(cache.imageMemory().bytes, 5 * 4 * 8);
}

// A chain deeper than plain nesting serves cooks from a work list; a node
// whose data cache always asks for a cook (it keeps nothing) still cooks
// once per frame, as it does in a short chain, and the chain's sum is right.
TEST_F(OP_CacheTest, LongChainOfUncachedNodesCooksEachOncePerFrame)
{
    for (int length : {10, 300}) {
        SCOPED_TRACE(length);
        std::vector<TestNode *> chain;
        for (int i = 0; i < length; i++) {
            TestNode *n = make(i ? "add" : "const");
            n->keepsData = false;
            if (i)
                n->setInput(0, chain.back());
            chain.push_back(n);
        }
        for (int frame = 1; frame <= 3; frame++) {
            SCOPED_TRACE(frame);
            std::vector<int> before;
            for (TestNode *n : chain)
                before.push_back(n->cookCalls);
            OP_Context ctx(frame / 24.0f);
            ASSERT_EQ(chain.back()->cook(ctx), 1);
            for (int i = 0; i < length; i++)
                ASSERT_EQ(chain[i]->cookCalls - before[i], 1) << "node " << i;
            EXPECT_DOUBLE_EQ(chain.back()->result, length);
        }
    }
}

TEST_F(OP_CacheTest, MonitoredCookAnnouncesItselfAndReportsItsTime)
{
    TestNode *a = make("const", "A");
    EventLog log;
    a->getInterests().addInterest(&log, EventLog::callback);
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int flags = perf->getFlags();
    struct Case {
        int mode;
        bool announced;
    } cases[] = {{0x0, false}, {0x2, false}, {0x4, true}, {0x11, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        perf->setFlags(k.mode);
        log.events.clear();
        a->flags().forceCook = 1;
        OP_Context ctx(0.0f);
        a->cook(ctx);
        std::vector<int> seen = log.numbers();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), OP_COOK_MONITORED),
                  k.announced ? 1 : 0);
    }
    perf->setFlags(flags);
    a->getInterests().removeInterest(&log, EventLog::callback);
    // The time is written as the monitor writes durations.
    std::string info = a->getCookInfo();
    EXPECT_EQ(info.rfind(" Node Cook Time:  ", 0), 0u) << info;
    EXPECT_NE(info.find(" ms "), std::string::npos) << info;
    EXPECT_NE(info.find("\n    Total Cooks: " +
                        std::to_string(a->getCookCount())),
              std::string::npos) << info;
}

TEST_F(OP_CacheTest, CookRefusedByARaisedInterruptWarnsAndMarksTheNode)
{
    // An operation already running on the request's interrupt was stopped
    // by the user: the node's cook is refused, yet the cook still polls the
    // interrupt, warns and marks the node so that it cooks again later.
    TestNode *n = make("const", "late");
    UT_Interrupt own;
    own.setEnabled(1, 0);
    int before = 0;
    own.opStart("outer", 0, 0, &before);
    own.interrupt(0);
    OP_Context ctx(0.0f);
    ctx.interrupt = &own;
    n->cook(ctx);
    own.opEnd(before);
    EXPECT_EQ(n->cookCalls, 0);
    EXPECT_GE(n->getErrorManager().findError("OP", 5), 0);
    EXPECT_TRUE(n->flags().word & OP_FLAG_INTERRUPTED);
}

namespace {
// The argument of the first record of code in the process's records, or
// "(none)" when there is no such record.
std::string globalErrorArg(int code)
{
    UT_ErrorManager *m = UTgetErrorManager();
    for (int i = 0; i < m->getNumErrors(); i++) {
        UT_Error *e = m->getError(i);
        if (std::string(e->getFamily()) == "OP" && e->getCode() == code)
            return e->getArgument() ? e->getArgument() : "";
    }
    return "(none)";
}
} // namespace

// Locking one input: the checks of the slot in their order, the error an
// input that fails to cook leaves (its network and name), and a locked
// input that keeps its data while it is held even though it changed.
TEST_F(OP_CacheTest, LockingAnInputChecksTheSlotAndHoldsTheInput)
{
    TestNode *one = make("time", "one");  // at most one input
    TestNode *sum = make("add", "sum");   // at least one input
    TestNode *good = make("const", "good");
    TestNode *bad = make("const", "bad");
    bad->failCooks = true;
    sum->setInput(1, good);  // slot 0 stays empty
    OP_Context ctx(0.0f);
    struct Case {
        const char *name;
        TestNode *node;
        int input;
        int code;         // the OP record added
        const char *arg;  // its argument
    } cases[] = {
        {"past the type's maximum", one, 1, 3, ""},
        {"no such slot", one, 0, 1, ""},
        {"empty slot below the minimum", sum, 0, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        EXPECT_EQ(c.node->lockInput(c.input, ctx), 0);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1);
        EXPECT_EQ(globalErrorArg(c.code), c.arg);
    }

    UTgetErrorManager()->clearErrors();
    one->setInput(0, bad);
    EXPECT_EQ(one->lockInput(0, ctx), 0);
    EXPECT_EQ(globalErrorArg(1), "obj:bad");
    EXPECT_EQ(bad->getLockCount(), 0);

    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(sum->lockInput(1, ctx), 1);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    ASSERT_EQ(good->getLockCount(), 1);
    const int cooked = good->cookCalls;
    good->setFloat("value", 5.0f, 0, 0.0f);
    EXPECT_EQ(good->needToCook(ctx), 0);
    good->cook(ctx);
    EXPECT_EQ(good->cookCalls, cooked);  // held: not cooked
    sum->unlockInput(1);
    EXPECT_EQ(good->getLockCount(), 0);
    good->cook(ctx);
    EXPECT_EQ(good->cookCalls, cooked + 1);

    UTgetErrorManager()->clearErrors();
    sum->unlockInput(0);  // an empty slot
    EXPECT_EQ(globalErrorArg(1), "programming error unlockInput()");
}

// Locking every input: a failing input ends the loop, and the inputs
// locked before it are let go again.
TEST_F(OP_CacheTest, LockingInputsLetsGoOfThemWhenOneFails)
{
    TestNode *sum = make("add", "sum");
    TestNode *good = make("const", "good");
    TestNode *bad = make("const", "bad");
    TestNode *late = make("const", "late");
    bad->failCooks = true;
    sum->setInput(0, good);
    sum->setInput(1, bad);
    sum->setInput(2, late);
    OP_Context ctx(0.0f);
    UTgetErrorManager()->clearErrors();
    EXPECT_GE(sum->lockInputs(ctx), 3);
    EXPECT_EQ(good->getLockCount(), 0);
    EXPECT_EQ(bad->getLockCount(), 0);
    EXPECT_EQ(late->cookCalls, 0);  // the loop stopped at the failure
    EXPECT_GE(sum->getErrorManager().findError("OP", 1), 0);

    bad->failCooks = false;
    bad->setFloat("value", 2.0f, 0, 0.0f);
    sum->getErrorManager().clearErrors();
    EXPECT_EQ(sum->lockInputs(ctx), 0);
    for (TestNode *n : {good, bad, late})
        EXPECT_EQ(n->getLockCount(), 1);
    sum->unlockInputs();
    for (TestNode *n : {good, bad, late})
        EXPECT_EQ(n->getLockCount(), 0);
}

// A family times a piece of its work as the cook times itself: announced
// (event 22) when the monitor asks for it, a "cook" event of the type's
// name, kept with the node's path and the cook count when the monitor
// records cook times, and its time stored as the node's cook time.
TEST_F(OP_CacheTest, AFamilyTimesItsWorkLikeTheCook)
{
    struct Timed : TestNode {
        using TestNode::TestNode;
        int cookMe(OP_Context &) override
        {
            cookCalls++;
            startCookEvent();
            volatile double x = 0;
            for (int i = 0; i < 20000; i++)
                x = x + i;
            stopCookEvent();
            pieceTime = getCookTime();
            return 0;
        }
        float pieceTime = -1;
    };
    auto *t = new Timed(net, "timed", testTable()->getOperatorType("const"));
    net->addNode(t);
    EventLog log;
    t->getInterests().addInterest(&log, EventLog::callback);
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int flags = perf->getFlags();
    const int hold = UT_PerfMonitor::FLAG_HOLD;
    struct Case {
        const char *name;
        int mode;
        int announced;  // events 22: the cook's and the piece's
        int kept;       // events in the monitor's history
    } cases[] = {
        {"monitor off: the piece alone is timed", hold, 0, 0},
        {"announcing", hold | 0x4, 2, 0},
        {"recording cook times", hold | 0x11, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        perf->clear();
        perf->setFlags(c.mode);
        log.events.clear();
        const int depth = perf->getDepth();
        t->flags().forceCook = 1;
        OP_Context ctx(0.0f);
        t->cook(ctx);
        EXPECT_EQ(perf->getDepth(), depth);
        std::vector<int> seen = log.numbers();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), OP_COOK_MONITORED), c.announced);
        EXPECT_GE(t->pieceTime, 0.0f);
        ASSERT_EQ(perf->getHistoryCount(), c.kept);
        for (int i = 0; i < c.kept; i++) {
            const UT_PerfEvent *e = perf->getHistoryEntry(i);
            EXPECT_STREQ(e->getCategory(), "cook");
            EXPECT_STREQ(e->getName(), "const");
            EXPECT_STREQ(e->getDetail(), "/obj/timed");
            EXPECT_EQ(e->getValue(), t->getCookCount());
        }
        perf->clear();
    }
    perf->setFlags(flags);
    t->getInterests().removeInterest(&log, EventLog::callback);
}

// The node's cache lookup: an out-of-date or forced node finds nothing; a
// time-dependent one looks its request up as it is (within 1e-4 of the
// cooked time); a node that is not time dependent, or is hard-locked, finds
// its data at any time, a hard-locked one even after a change.
TEST_F(OP_CacheTest, CachedDataLookupFollowsVersionsTimeAndLock)
{
    TestNode *a = make("const");
    OP_Context t0(0.0f);
    ASSERT_EQ(a->cook(t0), 1);
    ASSERT_EQ(a->flags().timeDependent, 0);
    struct Case {
        const char *what;
        float time;
        bool found;
    };
    auto check = [&](const Case *cases, size_t n) {
        for (size_t i = 0; i < n; i++) {
            SCOPED_TRACE(cases[i].what);
            OP_Context c(cases[i].time);
            EXPECT_EQ(a->findCachedData(c) != nullptr, cases[i].found);
        }
    };
    const Case still[] = {{"cooked time", 0.0f, true}, {"far away", 5.0f, true}};
    check(still, 2);

    a->flags().timeDependent = 1;
    const Case timed[] = {{"within 1e-4", 0.00009f, true},
                          {"just beyond 1e-4", 0.0002f, false},
                          {"far away", 5.0f, false}};
    check(timed, 3);

    a->flags().forceCook = 1;
    const Case forced[] = {{"cooked time", 0.0f, false}};
    check(forced, 1);
    a->flags().forceCook = 0;

    a->setFloat("value", 4.0f, 0, 0.0f);
    ASSERT_GT(a->getChangeVersion(), a->getCookedVersion());
    const Case changed[] = {{"cooked time", 0.0f, false}};
    check(changed, 1);

    // Cooked again, then frozen: a hard lock ignores versions and time.
    a->flags().timeDependent = 0;
    ASSERT_EQ(a->cook(t0), 1);
    a->setLock(1);
    a->flags().timeDependent = 1;
    a->setFloat("value", 7.0f, 0, 0.0f);
    const Case locked[] = {{"cooked time", 0.0f, true}, {"far away", 5.0f, true}};
    check(locked, 2);
    a->flags().timeDependent = 0;
    a->setLock(0);
}

// Handing cached data over: nothing for data the cache does not hold; the
// family's copy (none by default) unless the node unloads its data, which
// gives the entry itself away without freeing it.
TEST_F(OP_CacheTest, StealingCachedDataGivesAwayOnlyWhatTheNodeUnloads)
{
    TestNode *a = make("const");
    OP_Context t0(0.0f);
    ASSERT_EQ(a->cook(t0), 1);
    void *held = a->findCachedData(t0);
    ASSERT_NE(held, nullptr);
    double other = 0;
    EXPECT_EQ(a->stealCookedData(&other), nullptr);
    EXPECT_EQ(a->stealCookedData(held), nullptr);  // no copy of its own
    EXPECT_TRUE(a->getMainCache().contains(held));

    a->setUnload(1);
    const int frees = a->frees;
    std::unique_ptr<double> taken(static_cast<double *>(a->stealCookedData(held)));
    EXPECT_EQ(taken.get(), held);
    EXPECT_FALSE(a->getMainCache().contains(held));
    EXPECT_EQ(a->frees, frees);
    EXPECT_DOUBLE_EQ(*taken, 1.0);
    a->setUnload(0);
}

// The best entry for a request: an exact answer ends the scan at once;
// otherwise the highest score wins and a tie keeps the later entry. Data
// added again under another request moves to the new one and is not freed.
TEST_F(OP_CacheTest, BestEntryAndDataAddedAgain)
{
    OP_Cache cache;
    int freed = 0;
    cache.setOwner(&freed, "n", "main_cache", [](void *o, void *) {
        ++*static_cast<int *>(o);
        return 1;
    });
    cache.setMaximum(4);
    int x, y, z;
    OP_Context c0(0.0f), c1(1.0f), c2(2.0f);
    cache.add(&x, c0);
    cache.add(&y, c1);
    cache.add(&z, c2);
    struct Scores {
        float x, y, z;
        int exactAt;  // 0: none, else 1 = x, 2 = y, 3 = z
        std::vector<int *> visitedWant;
        int *want;
    };
    const Scores cases[] = {
        {1, 3, 2, 0, {&z, &y, &x}, &y},
        {2, 1, 2, 0, {&z, &y, &x}, &z},   // tie: the later entry
        {5, 5, 1, 0, {&z, &y, &x}, &y},   // tie: the later entry
        {9, 1, 1, 2, {&z, &y}, &y},       // exact ends the scan
    };
    for (const Scores &s : cases) {
        SCOPED_TRACE(s.want == &y ? "y" : "z");
        struct Arg {
            const Scores *s;
            int *x, *y, *z;
            std::vector<int *> visited;
        } arg{&s, &x, &y, &z, {}};
        void *got = cache.findBest(&arg, [](void *p, void *data, const OP_Context &,
                                            float *score, int *exact) {
            Arg &a = *static_cast<Arg *>(p);
            a.visited.push_back(static_cast<int *>(data));
            const int which = data == a.x ? 1 : data == a.y ? 2 : 3;
            *score = which == 1 ? a.s->x : which == 2 ? a.s->y : a.s->z;
            *exact = a.s->exactAt == which;
        });
        EXPECT_EQ(got, s.want);
        EXPECT_EQ(arg.visited, s.visitedWant);
    }
    EXPECT_EQ(cache.findBest(nullptr, [](void *, void *, const OP_Context &, float *,
                                         int *) {}),
              &z);

    // x again under c2's request: z (matching c2) is freed, x's old entry
    // goes without freeing x, and x answers c2.
    cache.add(&x, c2);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(cache.entries(), 2);
    EXPECT_EQ(cache.find(c2), &x);
    EXPECT_EQ(cache.getData(0), &y);
    EXPECT_EQ(cache.getData(1), &x);
    EXPECT_EQ(cache.getData(2), nullptr);
    cache.remove(&x);
    cache.remove(&y);
}
