#include "GeoTestDetail.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_GridParams.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

GEO_PointGrid gridOf(TestDetail &d, std::vector<std::vector<float>> xs)
{
    GEO_PointGrid g(unsigned(xs.size()), xs.empty() ? 0u : unsigned(xs[0].size()));
    for (size_t r = 0; r < xs.size(); r++)
        for (size_t c = 0; c < xs[r].size() && c < g.columns(); c++)
            g.set(unsigned(r), unsigned(c), d.addPoint(xs[r][c], float(r), 0));
    return g;
}

TEST(GEO_GridParamsTest, AveragesRowParametrisations)
{
    TestDetail d;
    GEO_PointGrid g = gridOf(d, {{0, 1, 4}, {0, 3, 4}});
    UT_VectorF u(0, 2), v(0, 1);
    EXPECT_EQ(GEOgridParametersU(g, 0, 1, u), 1);
    EXPECT_FLOAT_EQ(u(0), 0);
    EXPECT_FLOAT_EQ(u(1), 0.5f); // (0.25 + 0.75) / 2
    EXPECT_FLOAT_EQ(u(2), 1);
    EXPECT_EQ(GEOgridParametersU(g, 0, 0, u), 1);
    EXPECT_FLOAT_EQ(u(1), 0.5f);
    EXPECT_EQ(GEOgridParametersU(g, 1, 0, u), 1);
    EXPECT_FLOAT_EQ(u(1), 1.0f / 3.0f);
    // Centripetal: square roots of the chords.
    EXPECT_EQ(GEOgridParametersU(gridOf(d, {{0, 1, 5}}), 0, 2, u), 1);
    EXPECT_FLOAT_EQ(u(1), 1.0f / 3.0f);
    EXPECT_EQ(GEOgridParameters(g, 0, 0, 1, 1, u, v), 1);
    EXPECT_FLOAT_EQ(v(1), 1);
}

TEST(GEO_GridParamsTest, DegenerateRows)
{
    TestDetail d;
    UT_VectorF u(0, 2);
    // One degenerate row: the other row's parameters.
    EXPECT_EQ(GEOgridParametersU(gridOf(d, {{2, 2, 2}, {0, 3, 4}}), 0, 1, u), 1);
    EXPECT_FLOAT_EQ(u(1), 0.75f);
    // Only degenerate rows: uniform, and 0.
    EXPECT_EQ(GEOgridParametersU(gridOf(d, {{2, 2, 2}}), 0, 1, u), 0);
    EXPECT_FLOAT_EQ(u(1), 0.5f);
}

TEST(GEO_GridParamsTest, ChordLengthEndsNudged)
{
    UT_MatrixF pts(0, 3, 0, 2);
    float xs[4] = {0, 0, 1, 2};
    for (int i = 0; i < 4; i++) {
        pts(i, 0) = xs[i];
        pts(i, 1) = pts(i, 2) = 0;
    }
    UT_VectorF t(0, 3);
    EXPECT_EQ(GBparamChordLength(pts, 0, t, -1), 1);
    EXPECT_FLOAT_EQ(t(1), 0.25f); // moved off t(0)
    EXPECT_FLOAT_EQ(t(3), 1);
}

// The answers of every direction and of both together: 1 only when the
// direction had a line that gave parameters, or for uniform ones, which
// need none; both together answer 1 only when both directions do.
TEST(GEO_GridParamsTest, AnswersOfDirectionsAndOfBoth)
{
    TestDetail d;
    const GEO_PointGrid empty;
    const GEO_PointGrid oneRow = gridOf(d, {{0, 1, 4}}); // columns of one point each
    struct Case {
        const char *name;
        const GEO_PointGrid *grid;
        int typeU, typeV;
        int wantU, wantV, wantBoth;
    };
    const Case cases[] = {
        {"empty, uniform", &empty, 0, 0, 1, 1, 1},
        {"empty, chord length", &empty, 1, 1, 0, 0, 0},
        {"empty, centripetal", &empty, 2, 2, 0, 0, 0},
        {"one row, chord length both ways", &oneRow, 1, 1, 1, 0, 0},
        {"one row, uniform along the columns", &oneRow, 1, 0, 1, 1, 1},
        {"one row, centripetal rows, chord columns", &oneRow, 2, 7, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_VectorF u(0, 0), v(0, 0);
        EXPECT_EQ(GEOgridParametersU(*c.grid, 0, c.typeU, u), c.wantU);
        EXPECT_EQ(GEOgridParametersV(*c.grid, 0, c.typeV, v), c.wantV);
        EXPECT_EQ(GEOgridParameters(*c.grid, 0, 0, c.typeU, c.typeV, u, v), c.wantBoth);
        if (c.grid == &oneRow) {
            // Along the rows: the row's own chords 1 and 3 (centripetal 1
            // and sqrt 3); across: one point, parameter 0.
            const float mid = c.typeU == 2 ? 1.0f / (1.0f + std::sqrt(3.0f)) : 0.25f;
            EXPECT_FLOAT_EQ(u(0), 0);
            EXPECT_FLOAT_EQ(u(1), mid);
            EXPECT_FLOAT_EQ(u(2), 1);
            EXPECT_FLOAT_EQ(v(v.getLow()), 0);
        }
    }
}

// Both directions of a 3 by 4 grid, open and closed, for every type. The
// last column repeats one point, so it gives no v parameters and the v
// average is over the three others. Values printed by
// tests/geo/grid_params_ref.py, a transcription of the parametrisations.
TEST(GEO_GridParamsTest, BothDirectionsMatchTheTranscription)
{
    TestDetail d;
    const float xyz[3][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 1, 1}},
        {{0, 1, 0}, {2, 1, 1}, {3, 1, 1}, {5, 1, 1}},
        {{0, 3, 0}, {2, 3, 1}, {4, 4, 1}, {5, 1, 1}},
    };
    GEO_PointGrid g(3, 4);
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 4; c++)
            g.set(r, c, d.addPoint(xyz[r][c][0], xyz[r][c][1], xyz[r][c][2]));
    const struct {
        int type, closed;
        float u[4], v[3];
    } cases[] = {
        {0, 0, {0, 0.3333333f, 0.6666667f, 1}, {0, 0.5f, 1}},
        {0, 1, {0, 0.25f, 0.5f, 0.75f}, {0, 0.3333333f, 0.6666667f}},
        {1, 0, {0, 0.3011492f, 0.5847769f, 1}, {0, 0.3688173f, 1}},
        {1, 1, {0, 0.1602776f, 0.3120005f, 0.5335971f}, {0, 0.1909171f, 0.5161320f}},
        {2, 0, {0, 0.3157810f, 0.6240255f, 1}, {0, 0.4323289f, 1}},
        {2, 1, {0, 0.2041870f, 0.4036630f, 0.6468262f}, {0, 0.2556293f, 0.5908048f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " closed " << c.closed);
        UT_VectorF u(0, 3), v(0, 2);
        EXPECT_EQ(GEOgridParameters(g, c.closed, c.closed, c.type, c.type, u, v), 1);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(u(i), c.u[i], 2e-6) << "u " << i;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v(i), c.v[i], 2e-6) << "v " << i;
    }
}

} // namespace
