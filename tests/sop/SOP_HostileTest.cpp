// Surface operators under a synth's extreme numbers: a loop the numbers
// size stops within the frame's budget with the budget's error (and the
// next frame cooks again), and extreme finite scales and positions are
// refused before they overflow, so that no NaN or infinity leaves a cook.
// The group and delete operators' filter passes stop at the frame's budget
// too.
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"

#include <ctime>
#include <cmath>
#include <functional>

#include "ch/CH_Manager.h"
#include "util/UT_Budget.h"

namespace {

using soptest::SopFixture;

// The frame budget of one test: a seconds limit only, restored after.
struct FrameSecondsScope {
    explicit FrameSecondsScope(double seconds)
        : frame(CH_Manager::getCurrent()->getCookBudget()),
          savedEvaluations(frame.getEvaluationLimit()), savedSeconds(frame.getSecondsLimit())
    {
        frame.setLimits(0, seconds);
        frame.start(0.0);
    }
    ~FrameSecondsScope()
    {
        frame.setLimits(savedEvaluations, savedSeconds);
        frame.start(0.0);
    }
    UT_FrameBudget &frame;
    int64_t savedEvaluations;
    double savedSeconds;
};

bool allFinite(const GU_Detail &d)
{
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        for (int c = 0; c < 4; c++)
            if (!std::isfinite(p[c]))
                return false;
    }
    return true;
}

class SOP_HostileTest : public SopFixture {};

} // namespace

// A million copies would hold the frame many times its budget: the
// copy stops at the frame's budget with its error, keeps no geometry, and
// a small count cooks in the next frame.
TEST_F(SOP_HostileTest, CopiesStopAtTheFrameBudget)
{
    FrameSecondsScope budget(0.05);
    SOP_Node *source = geo(10);
    SOP_Node *copy = make("copy");
    copy->setInput(0, source);
    copy->setFloat("ncy", 1000000, 0, 0);
    EXPECT_EQ(copy->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(copy).find("budget of 0.05 seconds"), std::string::npos) << errors(copy);

    budget.frame.start(0.0);
    copy->setFloat("ncy", 3, 0, 0);
    GU_Detail *d = copy->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(copy);
    EXPECT_EQ(d->numPoints(), 30u);
}

// Fitting a curve through tens of thousands of points removes knots one at
// a time, each removal rewriting the curve's knots: the reduction polls the
// cook's interrupt, so the fit stops at the frame's budget with its error,
// and a short line fits in the next frame.
TEST_F(SOP_HostileTest, LongCurveFitsStopAtTheFrameBudget)
{
    FrameSecondsScope budget(0.05);
    SOP_Node *line = make("line");
    line->setInt("points", 40000, 0, 0);
    line->setFloat("pb", 40000, 0, 0);
    SOP_Node *fit = make("fit");
    fit->setInput(0, line);
    fit->setFloat("tol", 1e30f, 0, 0);
    const std::clock_t start = std::clock();
    EXPECT_EQ(fit->getCookedGeo(ctx), nullptr);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_NE(errors(fit).find("budget of 0.05 seconds"), std::string::npos) << errors(fit);
    // In the work the cook did: an uninterrupted reduction of this line
    // takes many times the frame's real budget.
    EXPECT_LT(seconds, UT_FrameBudget::DEFAULT_SECONDS);

    budget.frame.start(0.0);
    line->setInt("points", 50, 0, 0);
    GU_Detail *d = fit->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(fit);
    ASSERT_EQ(d->numPrimitives(), 1u);
    EXPECT_EQ(d->primitive(0)->getTypeId(), unsigned(GEOPRIMNURBCURVE));
}

// A filter expression that reads a whole large geometry for every element
// would hold the frame for seconds: the expression passes of the group and
// delete operators stop at the frame's budget with its error, and a cheap
// filter cooks in the next frame.
TEST_F(SOP_HostileTest, FilterPassesStopAtTheFrameBudget)
{
    SOP_Node *grid = make("grid");
    grid->setInt("type", 0, 0, 0);
    grid->setFloat("rows", 200, 0, 0);
    grid->setFloat("cols", 200, 0, 0);
    const std::string heavy =
        std::string("pointavg(\"../") + grid->getName().buffer() + "\", \"P\", 0) > -1";
    struct Case {
        const char *type;
        const char *mode; // the operation menu's parameter
    };
    const Case cases[] = {{"group", "groupop"}, {"delete", "groupop"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        SOP_Node *n = make(c.type);
        n->setInput(0, grid);
        n->setInt("entity", 1, 0, 0);
        n->setInt(std::string(c.type) == "group" ? "enable" : "affect", 1, 0, 0);
        n->setInt(c.mode, 2, 0, 0);
        ASSERT_TRUE(sopgentest::setExpression(n, "filter", 0, heavy.c_str()));
        // The grid is cooked before the frame starts: only the pass is timed.
        ASSERT_NE(grid->getCookedGeo(ctx), nullptr) << errors(grid);
        {
            FrameSecondsScope budget(0.05);
            EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
            EXPECT_NE(errors(n).find("budget of 0.05 seconds"), std::string::npos) << errors(n);
        }
        ASSERT_TRUE(sopgentest::setExpression(n, "filter", 0, "$PT < 3"));
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        if (std::string(c.type) == "delete")
            EXPECT_EQ(d->numPoints(), 200u * 200u - 3u);
        else
            EXPECT_NE(d->pointGroups().find("group1"), nullptr);
    }
}

// Extreme finite transforms of the copies: every point is finite or the
// cook is refused with an error.
TEST_F(SOP_HostileTest, ExtremeFiniteCopyTransformsLeaveNoNaN)
{
    struct Case {
        const char *parm;
        int index;
        float value;
    } cases[] = {
        {"s", 0, 3e38f}, {"t", 1, 3e38f}, {"scale", 0, 1e30f}, {"r", 2, 3e38f}, {"s", 2, -3e38f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parm) + " " + std::to_string(c.value));
        SOP_Node *source = geo(10);
        SOP_Node *copy = make("copy");
        copy->setInput(0, source);
        copy->setFloat("ncy", 4, 0, 0);
        copy->setFloat(c.parm, c.value, c.index, 0);
        if (GU_Detail *d = copy->getCookedGeo(ctx))
            EXPECT_TRUE(allFinite(*d));
        else
            EXPECT_NE(errors(copy), "");
        net->destroyNode(copy);
        net->destroyNode(source);
    }
}

// Extreme finite shapes of the surface family, one network each: particle
// births, pre-roll and step counts, a spring on a long trail, bridge and
// font scales, deformers pushed to the largest float, surfaces lying on
// one another. Every cook ends within the frame's budget (stopped with its
// error, refused, or whole), and whatever geometry comes out holds only
// finite points.
TEST_F(SOP_HostileTest, ExtremeFiniteShapesEndWithinTheirBoundWithFinitePoints)
{
    FrameSecondsScope budget(0.05);
    // A refine over the whole U range of a grid of 2000 rows of the type.
    auto refineOfTallGrid = [&](int type, int cols) {
        SOP_Node *g = make("grid");
        g->setInt("type", type, 0, 0);
        g->setInt("rows", 2000, 0, 0);
        g->setInt("cols", cols, 0, 0);
        SOP_Node *r = make("refine");
        r->setInput(0, g);
        r->setInt("secondu", 1, 0, 0);
        r->setFloat("domainu1", 0, 0, 0);
        r->setFloat("domainu2", 1, 0, 0);
        return r;
    };
    struct Case {
        const char *what;
        std::function<SOP_Node *()> build;
    };
    const Case cases[] = {
        {"particles: a billion births a step",
         [&] {
             SOP_Node *p = make("particle");
             p->setInput(0, geo(1000));
             p->setFloat("birth", 1e9f, 0, 0);
             p->setFloat("life", 1e30f, 0, 0);
             return p;
         }},
        {"particles: a long pre-roll in tiny steps",
         [&] {
             SOP_Node *p = make("particle");
             p->setInput(0, geo(1000));
             p->setFloat("timepreroll", 1e6f, 0, 0);
             p->setFloat("timeinc", 1e-6f, 0, 0);
             p->setInt("maxsteps", 1000000000, 0, 0);
             return p;
         }},
        {"particles: forces at the largest float",
         [&] {
             SOP_Node *p = make("particle");
             p->setInput(0, geo(100));
             for (int i = 0; i < 3; i++) {
                 p->setFloat("external", 3e38f, i, 0);
                 p->setFloat("wind", -3e38f, i, 0);
                 p->setFloat("turb", 3e38f, i, 0);
             }
             p->setFloat("mass", 1e-30f, 0, 0);
             return p;
         }},
        {"spring on a long trail: stiff, light, long pre-roll",
         [&] {
             // Half a million trail points: copying them into the spring's
             // system is work in proportion to its input, which no budget
             // stops, so the trail is kept to what a loaded machine copies
             // well within the bound.
             SOP_Node *trail = make("trail");
             trail->setInput(0, geo(500));
             trail->setInt("length", 1000, 0, 0);
             SOP_Node *spring = make("spring");
             spring->setInput(0, trail);
             spring->setFloat("springk", 3e38f, 0, 0);
             spring->setFloat("mass", 1e-30f, 0, 0);
             spring->setFloat("timepreroll", 1e6f, 0, 0);
             spring->setFloat("timeinc", 1e-6f, 0, 0);
             return spring;
         }},
        {"bridge with scales past any surface",
         [&] {
             SOP_Node *b = make("bridge");
             b->setInput(0, geo(10));
             b->setFloat("scalet", 1e30f, 0, 0);
             b->setFloat("scalec", -1e30f, 1, 0);
             return b;
         }},
        {"font of an absurd size",
         [&] {
             SOP_Node *f = make("font");
             f->setFloat("s", 3e38f, 0, 0);
             f->setFloat("s", 3e38f, 1, 0);
             return f;
         }},
        {"transform to the largest float",
         [&] {
             SOP_Node *x = make("xform");
             x->setInput(0, geo(1369));
             for (int i = 0; i < 3; i++) {
                 x->setFloat("s", 3e38f, i, 0);
                 x->setFloat("t", 3e38f, i, 0);
             }
             return x;
         }},
        {"twist of the largest strength",
         [&] {
             SOP_Node *t = make("twist");
             t->setInput(0, geo(1369));
             t->setFloat("strength", 3e38f, 0, 0);
             t->setFloat("roll", 3e38f, 0, 0);
             return t;
         }},
        {"fractal of the largest scale",
         [&] {
             SOP_Node *f = make("fractal");
             f->setInput(0, geo(1369));
             f->setFloat("scale", 3e38f, 0, 0);
             f->setInt("divs", 1000000, 0, 0);
             return f;
         }},
        {"arc-length refinement of a tall mesh by the largest count",
         [&] {
             // Every division walks all 2000 rows: a count of 4096 is
             // minutes of work unless the divisions poll.
             SOP_Node *r = refineOfTallGrid(1, 2);
             r->setInt("refinespace", 1, 0, 0);
             r->setInt("refineu", 4096, 0, 0);
             return r;
         }},
        {"refinement of a tall NURB surface by the most values",
         [&] {
             SOP_Node *r = refineOfTallGrid(2, 4);
             r->setInt("divsu", 4096, 0, 0);
             r->setInt("refineu", 3, 0, 0);
             return r;
         }},
        {"surface intersection of two coincident NURB grids",
         [&] {
             SOP_Node *grids[2];
             for (SOP_Node *&g : grids) {
                 g = make("grid");
                 g->setInt("type", 2, 0, 0);
                 g->setInt("rows", 20, 0, 0);
                 g->setInt("cols", 20, 0, 0);
             }
             SOP_Node *s = make("surfsect");
             s->setInput(0, grids[0]);
             s->setInput(1, grids[1]);
             return s;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        budget.frame.start(0.0);
        SOP_Node *node = c.build();
        ASSERT_NE(node, nullptr);
        const double started = kvtest::threadSeconds();
        GU_Detail *d = node->getCookedGeo(ctx);
        const double seconds = kvtest::threadSeconds() - started;
        // The frame's real budget (longer in the slower sanitized builds),
        // in the work the cook did (the processor
        // time of this thread, which a loaded machine does not stretch): a
        // loop that does not answer to the test's 0.05 s would hold the cook
        // far longer.
        EXPECT_LT(seconds, UT_FrameBudget::DEFAULT_SECONDS);
        if (d)
            EXPECT_TRUE(allFinite(*d));
        else
            EXPECT_NE(errors(node), "");
    }
}

// A trail length in the billions over an input with no points passes the
// memory check and, with an increment of 0, finds every sample in its
// cache: the sampling stops at the frame's budget with its error, for the
// stacked copies and for the polygons, and a short trail cooks in the next
// frame.
TEST_F(SOP_HostileTest, LongTrailsStopAtTheFrameBudget)
{
    FrameSecondsScope budget(0.05);
    SOP_Node *source = geo(0);
    for (int result : {0, 2}) {
        SCOPED_TRACE(result);
        budget.frame.start(0.0);
        SOP_Node *trail = make("trail");
        trail->setInput(0, source);
        trail->setInt("result", result, 0, 0);
        trail->setFloat("inc", 0, 0, 0);
        trail->setInt("length", 2000000000, 0, 0);
        EXPECT_EQ(trail->getCookedGeo(ctx), nullptr);
        EXPECT_NE(errors(trail).find("budget of 0.05 seconds"), std::string::npos)
            << errors(trail);

        budget.frame.start(0.0);
        trail->setInt("length", 3, 0, 0);
        EXPECT_NE(trail->getCookedGeo(ctx), nullptr) << errors(trail);
    }
}

// The fast wireframe of a line of a million points builds a tube per edge:
// the build stops at the frame's budget with its error, and a short line
// cooks in the next frame.
TEST_F(SOP_HostileTest, FastWiresStopAtTheFrameBudget)
{
    FrameSecondsScope budget(0.05);
    SOP_Node *line = make("line");
    line->setInt("points", 1000000, 0, 0);
    SOP_Node *wire = make("wire");
    wire->setInput(0, line);
    wire->setInt("fast", 1, 0, 0);
    EXPECT_EQ(wire->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(wire).find("budget of 0.05 seconds"), std::string::npos) << errors(wire);

    budget.frame.start(0.0);
    SOP_Node *shortLine = make("line");
    shortLine->setInt("points", 5, 0, 0);
    wire->setInput(0, shortLine);
    GU_Detail *d = wire->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(wire);
    EXPECT_EQ(d->numPrimitives(), 4u);
}
