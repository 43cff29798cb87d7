/*
 * Checks the grid difference functions in three ways: against small rows worked by hand, against
 * one another, and against a Python reference script. QELdiffGrid is the common yardstick, since
 * its arguments choose the component count, the direction and the method, and the typed routines
 * must reproduce it under the process's method. The border clean-up is reached both through the
 * grid routine's flag and by calling the fix routines directly. Results are compared for exact
 * float equality, so a change in the order of the arithmetic can fail a test.
 */
#include "qel/QEL_Context.h"
#include "qel/QEL_Diff.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

TEST(QEL_DiffTest, RowsOfSquares)
{
    const float in[4] = {0, 1, 4, 9};
    float out[4];
    // Central method: an inner sample takes half the distance between its neighbours, (4 - 0) / 2
    // = 2 and (9 - 1) / 2 = 4. An end has one neighbour and takes the plain step, 1 - 0 = 1 and 9
    // - 4 = 5.
    QELdiffGrid(out, in, 1, 4, 0, 1, true, false);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 4, 5}));
    // Old method: a sample takes the step to the next one, giving 1, 3, 5; the last has no next
    // and repeats the 5.
    QELdiffGrid(out, in, 1, 4, 0, 1, true, true);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 3, 5, 5}));
    // Without the environment's switch the process uses the central method.
    if (!getenv("KELVO_QEL_OLD_DERIV")) {
        QEL_Context first("diff");
        QELdiffUFloat(out, in, 1, 4, 0);
        EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 4, 5}));
    }
    // Fewer than two samples in the direction give zeros.
    float one = 5, d = 7;
    // d starts at 7, so reading 0 afterwards proves the routine wrote the zero rather than
    // returning early.
    QELdiffUFloat(&d, &one, 1, 1, 0);
    EXPECT_EQ(d, 0.0f);
}

// Each typed routine is the grid difference of its size and direction,
// with the process's method.
TEST(QEL_DiffTest, TypedRoutinesUseTheProcessMethod)
{
    typedef void (*DiffFn)(float *, const float *, int, int, int);
    const struct {
        DiffFn fn;
        int comp;
        bool alongU;
    } cases[] = {{QELdiffUFloat, 1, true},   {QELdiffVFloat, 1, false},
                 {QELdiffUVector, 3, true},  {QELdiffVVector, 3, false},
                 {QELdiffUVector4, 4, true}, {QELdiffVVector4, 4, false}};
    QEL_Context first("diff");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.comp) + (c.alongU ? " u" : " v"));
        std::vector<float> in(size_t(4 * 5 * c.comp));
        // Gives whole numbers from -11 to 11 in a scattered but repeatable order (-11, -4, 3, 10,
        // -6, ...), which floats hold exactly.
        for (size_t i = 0; i < in.size(); i++)
            in[i] = float((i * 7919) % 23) - 11.0f;
        std::vector<float> got(in.size()), want(in.size());
        c.fn(got.data(), in.data(), 4, 5, 1);
        QELdiffGrid(want.data(), in.data(), 4, 5, 1, c.comp, c.alongU, QELoldDerivatives());
        EXPECT_EQ(got, want);
    }
}

TEST(QEL_DiffTest, BorderZerosTakeTheirNeighbours)
{
    // Two rows of three: the first is constant, so its differences are 0, 0, 0; the second climbs
    // by 2 per column, so its are 2, 2, 2.
    const float flat[6] = {1, 1, 1, 1, 3, 5};
    float u[6];
    QELdiffGrid(u, flat, 2, 3, 1, 1, true, false);
    // First row differences are all zero: they take the second row's.
    EXPECT_EQ(std::vector<float>(u, u + 3), (std::vector<float>{2, 2, 2}));
    // Central differences are 1, 0.5, 0, 0.5, 1: the only zero lies away from both ends, where the
    // clean-up must not reach.
    const float inner[5] = {1, 2, 2, 2, 3};
    float v[5];
    QELdiffGrid(v, inner, 1, 5, 1, 1, true, false);
    EXPECT_EQ(v[2], 0.0f); // an inner zero stays
}

// The clean-up compares the squared length of an element (the sum of its
// squared components) with 1e-10, 3e-10 or 4e-10 by element kind: a corner
// just under the threshold takes the value below it, one just over stays.
TEST(QEL_DiffTest, BorderThresholdsAreOnTheSquaredLength)
{
    typedef void (*FixFn)(float *, int, int);
    const struct {
        const char *name;
        FixFn fn;
        int comp;
        std::vector<float> corner;
        bool replaced;
    } cases[] = {
        {"float 9e-6", QELfixZeroFloat, 1, {9e-6f}, true},
        {"float 1.2e-5", QELfixZeroFloat, 1, {1.2e-5f}, false},
        {"vector sq 2e-10", QELfixZeroVector, 3, {1e-5f, 1e-5f, 0}, true},
        {"vector sq 3.44e-10", QELfixZeroVector, 3, {1e-5f, 1e-5f, 1.2e-5f}, false},
        {"vector4 sq 3e-10", QELfixZeroVector4, 4, {1e-5f, 1e-5f, 1e-5f, 0}, true},
        {"vector4 sq 4.44e-10", QELfixZeroVector4, 4, {1e-5f, 1e-5f, 1e-5f, 1.2e-5f}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // 2 x 2 grid: the corner (0, 0) under test, then 2, 3, 4 in every
        // component of the other three elements.
        std::vector<float> g(c.corner);
        // Three distinct values show which neighbour was copied: 2 lies beside the corner, 3 below
        // it and 4 diagonally, so a replaced corner must read 3.
        for (float v : {2.0f, 3.0f, 4.0f})
            g.insert(g.end(), size_t(c.comp), v);
        c.fn(g.data(), 2, 2);
        const std::vector<float> corner(g.begin(), g.begin() + c.comp);
        EXPECT_EQ(corner, c.replaced ? std::vector<float>(size_t(c.comp), 3.0f) : c.corner);
    }
}

TEST(QEL_DiffTest, AgreesWithNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // The fixed seed repeats the same grids on every run, so a failure can be reproduced.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> val(-10, 10);
    struct Grid {
        int rows, cols, comp;
        std::vector<float> data;
    };
    std::vector<Grid> grids;
    const int shapes[][3] = {{2, 2, 1}, {3, 7, 1}, {5, 4, 3}, {6, 6, 4}, {2, 9, 3}};
    std::ostringstream in;
    for (auto &s : shapes) {
        Grid g{s[0], s[1], s[2], {}};
        for (int i = 0; i < g.rows * g.cols * g.comp; i++)
            g.data.push_back(val(rng));
        in << "grid " << g.rows << " " << g.cols << " " << g.comp;
        char buf[32];
        for (float f : g.data) {
            // Nine significant digits are enough to restore a float exactly, so the script starts
            // from the same inputs as the code under test.
            snprintf(buf, sizeof buf, " %.9g", f);
            in << buf;
        }
        in << "\n";
        grids.push_back(g);
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/qel/diff_ref.py' '" + dir.file("in.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream lines(out);
    for (const Grid &g : grids) {
        // The output has no index to look up: lines are consumed in this nesting order, central
        // before old and u before v, and the script must write them so. The words read from each
        // line only label a failure.
        for (bool old : {false, true}) {
            for (bool alongU : {true, false}) {
                std::string line;
                ASSERT_TRUE(std::getline(lines, line));
                std::istringstream w(line);
                std::string tag, method, direction;
                w >> tag >> method >> direction;
                SCOPED_TRACE(method + " " + direction + " " + std::to_string(g.comp));
                std::vector<float> got(g.data.size());
                // The clean-up flag is 0 here, so the reference covers the plain differences
                // alone.
                QELdiffGrid(got.data(), g.data.data(), g.rows, g.cols, 0, g.comp, alongU, old);
                for (size_t i = 0; i < got.size(); i++) {
                    double want;
                    w >> want;
                    ASSERT_EQ(got[i], (float)want) << "at " << i;
                }
            }
        }
    }
}

} // namespace
