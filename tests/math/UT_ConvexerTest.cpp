#include "math/UT_Convexer.h"

#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

class Outline : public UT_ConvexerSource {
public:
    explicit Outline(std::vector<float> p) : myP(std::move(p)) {}
    int getPointCount() override { return int(myP.size() / 2); }
    void getPoint(int i, float &x, float &y) override
    {
        x = myP[2 * size_t(i)];
        y = myP[2 * size_t(i) + 1];
    }
    void beginPiece(int n) override
    {
        pieces.emplace_back();
        pieces.back().reserve(size_t(n));
    }
    void addVertex(int i) override { pieces.back().push_back(i); }
    void finish() override { finished++; }

    double area(const std::vector<int> &q) const
    {
        double a = 0;
        for (size_t k = 0; k < q.size(); k++) {
            size_t i = size_t(q[k]), j = size_t(q[(k + 1) % q.size()]);
            a += double(myP[2 * i]) * myP[2 * j + 1] - double(myP[2 * j]) * myP[2 * i + 1];
        }
        return 0.5 * a;
    }
    bool convex(const std::vector<int> &q, double sign) const
    {
        for (size_t k = 0; k < q.size(); k++) {
            size_t a = size_t(q[k]), b = size_t(q[(k + 1) % q.size()]),
                   c = size_t(q[(k + 2) % q.size()]);
            double x = double(myP[2 * b] - myP[2 * a]) * (myP[2 * c + 1] - myP[2 * a + 1]) -
                       double(myP[2 * b + 1] - myP[2 * a + 1]) * (myP[2 * c] - myP[2 * a]);
            if (sign * x < -1e-9)
                return false;
        }
        return true;
    }

    std::vector<std::vector<int>> pieces;
    int finished = 0;

private:
    std::vector<float> myP;
};

} // namespace

TEST(UT_ConvexerTest, PiecesAreConvexTileTheOutlineAndKeepItsTurn)
{
    std::vector<float> star;
    for (int i = 0; i < 10; i++) {
        double r = i % 2 ? 0.4 : 1.0, a = 2 * M_PI * i / 10;
        star.push_back(float(r * std::cos(a)));
        star.push_back(float(r * std::sin(a)));
    }
    std::vector<float> starCw;
    for (size_t i = star.size(); i >= 2; i -= 2) {
        starCw.push_back(star[i - 2]);
        starCw.push_back(star[i - 1]);
    }
    struct Case {
        const char *name;
        std::vector<float> pts;
        bool needs;
    } cases[] = {
        {"square", {0, 0, 1, 0, 1, 1, 0, 1}, false},
        {"L shape", {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}, true},
        {"comb", {0, 0, 4, 0, 4, 2, 3, 2, 3, 1, 2, 1, 2, 2, 1, 2, 1, 1, 0, 1}, true},
        {"star", star, true},
        {"clockwise star", starCw, true},
    };
    for (const Case &c : cases) {
        for (int maxSides : {3, 4, 8}) {
            SCOPED_TRACE(testing::Message() << c.name << " max " << maxSides);
            Outline o(c.pts);
            EXPECT_EQ(UT_Convexer::needsConvexing(o), c.needs ? 1 : 0);
            double whole = o.area([&] {
                std::vector<int> all;
                for (int i = 0; i < o.getPointCount(); i++)
                    all.push_back(i);
                return all;
            }());
            int n = UT_Convexer::convex(o, maxSides);
            EXPECT_EQ(n, int(o.pieces.size()));
            EXPECT_EQ(o.finished, 1);
            // A convex outline of fewer points than a piece may have needs
            // no split: the caller keeps it as it is.
            if (!c.needs && o.getPointCount() < maxSides) {
                EXPECT_EQ(n, 0);
                continue;
            }
            double sum = 0;
            for (const std::vector<int> &q : o.pieces) {
                EXPECT_GE(q.size(), 3u);
                EXPECT_LE(int(q.size()), maxSides);
                double a = o.area(q);
                EXPECT_GT(a * whole, 0) << "piece turns against the outline";
                EXPECT_TRUE(o.convex(q, whole > 0 ? 1 : -1));
                sum += a;
            }
            EXPECT_NEAR(sum, whole, 1e-6);
        }
    }
}

TEST(UT_ConvexerTest, DegenerateOutlinesEnd)
{
    for (std::vector<float> pts : {std::vector<float>{0, 0, 1, 0, 2, 0, 3, 0},
                                   std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1},
                                   std::vector<float>{0, 0, 1},
                                   std::vector<float>{}}) {
        Outline o(pts);
        UT_Convexer::convex(o, 3);
        EXPECT_EQ(o.finished, 1);
        for (const std::vector<int> &q : o.pieces)
            for (int i : q)
                EXPECT_LT(i, o.getPointCount());
    }
}

// Circles of n points with one point pulled in. Around the first point
// pulled in, the chain around the leftmost point grows along the circle
// towards a piece of many sides, searching the whole outline at every
// point it takes (n * n / 2 steps for the one range); pulled in a quarter
// of the way round, each search also tests thousands of points against a
// chain of thousands (some n * n * n / 150 steps, over a minute). Inside a
// cook, the points the split visits are counted against the cook's budget,
// 64 to one evaluation: the first outline of 20,000 points fits the
// frame's evaluations and is tiled whole, the second is stopped within a
// poll of them.
TEST(UT_ConvexerTest, ALongChainIsCountedAgainstTheCooksBudget)
{
    auto notched = [](int n, int at, double r) {
        std::vector<float> p;
        for (int i = 0; i < n; i++) {
            const double a = 2 * M_PI * i / n, ri = i == at ? r : 1.0;
            p.push_back(float(ri * std::cos(a)));
            p.push_back(float(ri * std::sin(a)));
        }
        return p;
    };
    auto tilesWhole = [](const Outline &o, int n) {
        std::vector<int> all(size_t(n), 0);
        for (int i = 0; i < n; i++)
            all[size_t(i)] = i;
        EXPECT_GT(o.pieces.size(), size_t(1));
        double sum = 0;
        for (const std::vector<int> &q : o.pieces) {
            EXPECT_TRUE(o.convex(q, 1));
            sum += o.area(q);
        }
        EXPECT_NEAR(sum, o.area(all), 1e-6 * o.area(all));
    };
    {
        SCOPED_TRACE("no budget");
        Outline small(notched(400, 100, 0.5));
        UT_Convexer::convex(small, 65535);
        tilesWhole(small, 400);
    }
    const int n = 20000;
    const int64_t square = int64_t(n) * n;
    const int64_t limit = UT_FrameBudget::DEFAULT_EVALUATIONS;
    UT_FrameBudget frame;
    frame.setLimits(limit, 0.0);
    UT_Interrupt boss;
    boss.setBudget(&frame);
    {
        SCOPED_TRACE("pulled in at the first point");
        Outline big(notched(n, 0, 0.2));
        frame.start(1.0);
        frame.beginCook(1.0);
        UT_Convexer::convex(big, 65535, nullptr, &boss);
        frame.endCook();
        EXPECT_FALSE(frame.isExceeded());
        EXPECT_EQ(frame.getStops(), 0);
        // Between n * n / 4 and n * n steps, at 64 to an evaluation.
        EXPECT_GE(frame.getEvaluations(), square / 4 / 64);
        EXPECT_LE(frame.getEvaluations(), square / 64);
        tilesWhole(big, n);
    }
    {
        SCOPED_TRACE("pulled in a quarter of the way round");
        Outline big(notched(n, n / 4, 0.5));
        frame.start(2.0);
        frame.beginCook(2.0);
        UT_Convexer::convex(big, 65535, nullptr, &boss);
        frame.endCook();
        EXPECT_TRUE(frame.isExceeded());
        EXPECT_GT(frame.getStops(), 0);
        // Past the limit by less than the steps between two polls and a
        // search's test of one point.
        EXPECT_LE(frame.getEvaluations(), limit + ((1 << 20) + 4096 + 3 * n + 1000) / 64 + 1);
        EXPECT_EQ(big.finished, 1);
    }
}
