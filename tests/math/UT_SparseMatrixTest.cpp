#include "math/UT_SparseMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

// The solvers take plain functions, so the matrix under test is global.
UT_SparseMatrix *theMatrix = nullptr;
UT_VectorF *theDiag = nullptr; // Jacobi preconditioner (inverse diagonal)

void multiply(const UT_VectorF &in, UT_VectorF &out, int transpose)
{
    if (transpose)
        theMatrix->transposeMultVec(in, out);
    else
        theMatrix->multVec(in, out);
}

void identityPrecondition(const UT_VectorF &in, UT_VectorF &out)
{
    out = in;
}

void identityPreconditionT(const UT_VectorF &in, UT_VectorF &out, int)
{
    out = in;
}

void jacobiT(const UT_VectorF &in, UT_VectorF &out, int)
{
    for (int i = in.getLow(); i <= in.getHigh(); i++)
        out(i) = in(i) * (*theDiag)(i);
}

struct Problem {
    int m = 0, n = 0;
    std::vector<int> r, c;
    std::vector<float> v;
    std::vector<double> b, x;
};

Problem load(const std::string &prefix)
{
    const char *path = "tests/math/data/sparse_golden.txt";
    Problem p;
    auto size = kvtest::loadTaggedRecords(path, prefix + "_size");
    p.m = int(size.at(0)[0]);
    p.n = int(size.at(0)[1]);
    for (auto &e : kvtest::loadTaggedRecords(path, prefix + "_entry")) {
        p.r.push_back(int(e[0]));
        p.c.push_back(int(e[1]));
        p.v.push_back(float(e[2]));
    }
    p.b = kvtest::loadTaggedRecords(path, prefix + "_rhs").at(0);
    p.x = kvtest::loadTaggedRecords(path, prefix + "_sol").at(0);
    return p;
}

void fillMatrix(UT_SparseMatrix &a, const Problem &p)
{
    a.init(p.m, p.n, int(p.v.size()));
    for (size_t k = 0; k < p.v.size(); k++)
        ASSERT_EQ(a.append(p.r[k], p.c[k], p.v[k]), 1);
}

std::vector<float> rowOf(const UT_SparseMatrix &a, int row, int *cols)
{
    std::vector<float> out;
    int start = a.getRowStart(row);
    int end = row + 1 < a.getRows() && a.getRowStart(row + 1) >= 0
                  ? a.getRowStart(row + 1)
                  : a.getEntryCount();
    for (int k = start; k < end; k++) {
        out.push_back(a.getValue(k));
        cols[k - start] = a.getColumn(k);
    }
    return out;
}

} // namespace

TEST(UT_SparseMatrixTest, AppendKeepsColumnsSorted)
{
    UT_SparseMatrix a;
    a.init(3, 4, 5);
    EXPECT_EQ(a.append(0, 2, 1.0f), 1);
    EXPECT_EQ(a.append(0, 0, 2.0f), 1);
    EXPECT_EQ(a.append(0, 1, 3.0f), 1);
    int cols[8];
    std::vector<float> row = rowOf(a, 0, cols);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(cols[0], 0);
    EXPECT_EQ(cols[1], 1);
    EXPECT_EQ(cols[2], 2);
    EXPECT_EQ(row[0], 2.0f);
    EXPECT_EQ(row[1], 3.0f);
    EXPECT_EQ(row[2], 1.0f);

    EXPECT_EQ(a.append(2, 0, 1.0f), 1);
    EXPECT_EQ(a.append(1, 0, 1.0f), -1); // rows go up only
    EXPECT_EQ(a.append(2, 3, 1.0f), 1);
    EXPECT_EQ(a.append(2, 1, 1.0f), 0); // full
    EXPECT_EQ(a.getEntryCount(), 5);

    // Positions outside the matrix are refused rather than stored: stored,
    // they would index the row table and the products' vectors past their
    // ends.
    UT_SparseMatrix b;
    b.init(2, 2, 4);
    EXPECT_EQ(b.append(5, 0, 1.0f), -1);
    EXPECT_EQ(b.append(0, 9, 1.0f), -1);
    EXPECT_EQ(b.append(-1, 0, 1.0f), -1);
    EXPECT_EQ(b.getEntryCount(), 0);
}

TEST(UT_SparseMatrixTest, ProductsMatchDenseProducts)
{
    // 4x3 with an empty row between filled rows and repeated columns.
    UT_SparseMatrix a;
    a.init(4, 3, 10);
    a.append(0, 0, 1);
    a.append(0, 2, 2);
    a.append(2, 1, 3);
    a.append(2, 1, 4);
    a.append(3, 0, 5);
    a.append(3, 2, 6);
    const float dense[4][3] = {{1, 0, 2}, {0, 0, 0}, {0, 7, 0}, {5, 0, 6}};

    struct Case {
        float x[3];
    } cases[] = {{{1, 2, 3}}, {{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 4}},
                 {{-1, 0, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x[0] << " " << c.x[1] << " "
                                        << c.x[2]);
        UT_VectorF x(0, 2), y(0, 3);
        for (int j = 0; j < 3; j++)
            x(j) = c.x[j];
        for (int i = 0; i < 4; i++)
            y(i) = 99;
        a.multVec(x, y);
        for (int i = 0; i < 4; i++) {
            float want = 0;
            for (int j = 0; j < 3; j++)
                want += dense[i][j] * c.x[j];
            EXPECT_FLOAT_EQ(y(i), want);
        }
        UT_VectorF u(0, 3), w(0, 2);
        for (int i = 0; i < 4; i++)
            u(i) = float(i + 1) * c.x[i % 3];
        a.transposeMultVec(u, w);
        for (int j = 0; j < 3; j++) {
            float want = 0;
            for (int i = 0; i < 4; i++)
                want += dense[i][j] * u(i);
            EXPECT_FLOAT_EQ(w(j), want);
        }
    }
    UT_VectorF norms(0, 2);
    a.allColNorm2(norms);
    EXPECT_FLOAT_EQ(norms(0), 26);
    EXPECT_FLOAT_EQ(norms(1), 25);
    EXPECT_FLOAT_EQ(norms(2), 40);

    // Wrong extents: each product writes its one line and leaves its
    // output alone. The 4x3 matrix takes x of 3 and gives y of 4; its
    // transpose the other way round; the column norms fill 3.
    const struct {
        const char *message;
        int in, out; // the high ends of the vectors handed in
    } bad[] = {
        {"UT_SparseMatrix::multVec: invalid dimension\n", 5, 3},
        {"UT_SparseMatrix::multVec: invalid dimension\n", 2, 2},
        {"UT_SparseMatrix::transposeMultVec: invalid dimension\n", 2, 2},
        {"UT_SparseMatrix::transposeMultVec: invalid dimension\n", 3, 3},
        {"UT_SparseMatrix::allColNorm2: invalid dimension\n", 0, 3},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.message);
        UT_VectorF x(0, c.in), y(0, c.out);
        x.zero();
        x(0) = 1;
        y.zero();
        y(0) = 42;
        const std::string name(c.message);
        testing::internal::CaptureStderr();
        if (name.find("::multVec") != std::string::npos)
            a.multVec(x, y);
        else if (name.find("transpose") != std::string::npos)
            a.transposeMultVec(x, y);
        else
            a.allColNorm2(y);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(y(0), 42.0f);
    }
}

TEST(UT_SparseMatrixTest, TransposeProductSumsRowsFromTheTop)
{
    // One column whose rows hold 1, 1e8 and -1e8: in float the sum taken
    // from the first row down is (1 + 1e8) - 1e8 = 0 (numpy float32 gives
    // the same), from the last row up it would be 1.
    UT_SparseMatrix a;
    a.init(3, 1, 3);
    a.append(0, 0, 1.0f);
    a.append(1, 0, 1e8f);
    a.append(2, 0, -1e8f);
    UT_VectorF x(0, 2), y(0, 0);
    for (int i = 0; i < 3; i++)
        x(i) = 1.0f;
    a.transposeMultVec(x, y);
    EXPECT_EQ(y(0), 0.0f);
}

TEST(UT_SparseMatrixTest, LeastSquaresMatchesReference)
{
    Problem p = load("ls");
    UT_SparseMatrix a;
    fillMatrix(a, p);
    theMatrix = &a;
    UT_VectorF x(0, p.n - 1), b(0, p.m - 1);
    x.zero();
    for (int i = 0; i < p.m; i++)
        b(i) = float(p.b[size_t(i)]);
    int breakdown = -1;
    float err = UTsolveLeastSquaresCG(multiply, identityPrecondition, p.m,
                                      p.n, x, b, 1e-6f, 2, 200, &breakdown);
    EXPECT_LE(err, 1e-5f);
    EXPECT_EQ(breakdown, 0);
    for (int j = 0; j < p.n; j++)
        EXPECT_NEAR(x(j), p.x[size_t(j)], 1e-3 * (1 + std::fabs(p.x[size_t(j)])))
            << "j=" << j;

    // b = 0 gives x = 0 and error 0.
    UT_VectorF zero(0, p.m - 1);
    zero.zero();
    EXPECT_EQ(UTsolveLeastSquaresCG(multiply, identityPrecondition, p.m, p.n,
                                    x, zero, 1e-6f, 2, -1),
              0.0f);
    for (int j = 0; j < p.n; j++)
        EXPECT_EQ(x(j), 0.0f);
}

TEST(UT_SparseMatrixTest, BiCGMatchesDenseSolve)
{
    Problem p = load("sq");
    UT_SparseMatrix a;
    fillMatrix(a, p);
    theMatrix = &a;
    UT_VectorF diag(0, p.n - 1);
    for (size_t k = 0; k < p.v.size(); k++)
        if (p.r[k] == p.c[k])
            diag(p.r[k]) = 1.0f / p.v[k];
    theDiag = &diag;
    UT_VectorF x(0, p.n - 1), b(0, p.n - 1);
    for (int i = 0; i < p.n; i++)
        b(i) = float(p.b[size_t(i)]);

    struct Case {
        const char *name;
        void (*pre)(const UT_VectorF &, UT_VectorF &, int);
    } cases[] = {{"plain", identityPreconditionT}, {"jacobi", jacobiT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        x.zero();
        float err = UTsolveBiCG(multiply, c.pre, p.n, x, b, 1e-6f, 2, -1);
        EXPECT_LE(err, 1e-5f);
        for (int j = 0; j < p.n; j++)
            EXPECT_NEAR(x(j), p.x[size_t(j)], 1e-4 * (1 + std::fabs(p.x[size_t(j)])));
    }

    // A start that already solves the system returns at once.
    for (int j = 0; j < p.n; j++)
        x(j) = float(p.x[size_t(j)]);
    float err = UTsolveBiCG(multiply, identityPreconditionT, p.n, x, b, 1e-3f,
                            2, 0);
    EXPECT_LE(err, 1e-3f);

    UT_VectorF zero(0, p.n - 1);
    zero.zero();
    EXPECT_EQ(UTsolveBiCG(multiply, identityPreconditionT, p.n, x, zero,
                          1e-6f, 2, -1),
              0.0f);
    for (int j = 0; j < p.n; j++)
        EXPECT_EQ(x(j), 0.0f);
}

namespace {
void nanMultiply(const UT_VectorF &in, UT_VectorF &out, int)
{
    for (int i = out.getLow(); i <= out.getHigh(); i++)
        out(i) = i == 0 ? NAN : in(in.getLow());
}

void zeroMultiply(const UT_VectorF &, UT_VectorF &out, int)
{
    out.zero();
}

void identityMultiply(const UT_VectorF &in, UT_VectorF &out, int)
{
    out = in;
}
} // namespace

TEST(UT_SparseMatrixTest, BreakdownStopsWithFiniteResult)
{
    // A·p = 0 (a zero operator with b != 0): the step would divide by zero.
    UT_VectorF x(0, 3), b(0, 3);
    x.zero();
    for (int i = 0; i < 4; i++)
        b(i) = 1;
    int breakdown = 0;
    float err = UTsolveBiCG(zeroMultiply, identityPreconditionT, 4, x, b,
                            1e-6f, 2, 10, &breakdown);
    EXPECT_EQ(breakdown, 1);
    EXPECT_TRUE(std::isfinite(err));
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(std::isfinite(x(i)));

    // Non-finite products: the solvers stop with a finite x.
    x.zero();
    breakdown = 0;
    err = UTsolveBiCG(nanMultiply, identityPreconditionT, 4, x, b, 1e-6f, 2,
                      10, &breakdown);
    EXPECT_EQ(breakdown, 1);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(std::isfinite(x(i)));
    x.zero();
    breakdown = 0;
    err = UTsolveLeastSquaresCG(nanMultiply, identityPrecondition, 4, 4, x,
                                b, 1e-6f, 2, 10, &breakdown);
    EXPECT_EQ(breakdown, 1);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(std::isfinite(x(i)));

    // A right-hand side that is not a finite number cannot be solved: both
    // solvers give x = 0 and an infinite error, never a solved zero.
    UT_VectorF bad(b);
    bad(2) = NAN;
    for (int ls = 0; ls <= 1; ls++) {
        SCOPED_TRACE(ls ? "least squares" : "biconjugate");
        for (int i = 0; i < 4; i++)
            x(i) = 5;
        breakdown = 0;
        err = ls ? UTsolveLeastSquaresCG(identityMultiply, identityPrecondition, 4, 4, x, bad,
                                         1e-6f, 2, 10, &breakdown)
                 : UTsolveBiCG(identityMultiply, identityPreconditionT, 4, x, bad, 1e-6f, 2, 10,
                               &breakdown);
        EXPECT_EQ(breakdown, 1);
        EXPECT_FALSE(err <= 1e-3f) << err;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(x(i), 0.0f);
    }
}

namespace {
UT_VectorF *theColumnNorms = nullptr;
int theMultiplies = 0;

void divideByColumnNorms(const UT_VectorF &in, UT_VectorF &out)
{
    for (int i = in.getLow(); i <= in.getHigh(); i++)
        out(i) = in(i) / (*theColumnNorms)(i);
}

// Divides by the diagonal, and by the diagonal + 0.5 for the transpose, so
// that a solver mixing the two up goes another way.
void diagonalOrShiftedT(const UT_VectorF &in, UT_VectorF &out, int transpose)
{
    for (int i = in.getLow(); i <= in.getHigh(); i++)
        out(i) = in(i) / ((*theDiag)(i) + (transpose ? 0.5f : 0.0f));
}

void countingMultiply(const UT_VectorF &in, UT_VectorF &out, int transpose)
{
    theMultiplies++;
    multiply(in, out, transpose);
}
} // namespace

// Both solvers one, two and three iterations at a time against a float32
// transcription of their steps (tests/math/sparse_steps_ref.py): a wrong
// step (a sign, which preconditioner, the order of the updates) changes
// the path long before it changes where a converging solve ends.
TEST(UT_SparseMatrixTest, SolversFollowTheirSteps)
{
    const float A[5][3] = {{4, 1, 0}, {1, 3, 0}, {0, 0, 2}, {1, 0, 1}, {0, 2, 1}};
    const float S[4][4] = {{4, 1, 0, 0}, {2, 5, 1, 0}, {0, 1, 3, 1}, {1, 0, 2, 6}};
    const float rhs[5] = {1, 2, 3, 4, 5};
    UT_SparseMatrix ls, sq;
    ls.init(5, 3, 15);
    for (int i = 0; i < 5; i++)
        for (int j = 2; j >= 0; j--) // columns out of order: append sorts them
            if (A[i][j] != 0) {
                ASSERT_EQ(ls.append(i, j, A[i][j]), 1);
            }
    sq.init(4, 4, 16);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (S[i][j] != 0) {
                ASSERT_EQ(sq.append(i, j, S[i][j]), 1);
            }
    UT_VectorF norms(0, 2), diag(0, 3);
    ls.allColNorm2(norms);
    for (int i = 0; i < 4; i++)
        diag(i) = S[i][i];
    theColumnNorms = &norms;
    theDiag = &diag;

    const struct {
        int biCG, iterations;
        float err, x[4];
    } cases[] = {
        {0, 1, 0.25150806f, {0.43597695f, 0.85867268f, 1.831484f}},
        {0, 2, 0.025404802f, {0.14494312f, 0.78645509f, 2.2413011f}},
        {0, 3, 2.7214533e-08f, {0.10344833f, 0.84827578f, 2.2f}},
        {1, 1, 0.19662362f, {0.15518622f, 0.35518622f, 0.72420233f, 0.51728737f}},
        {1, 2, 0.12750013f, {0.15750441f, 0.29764026f, 0.71967077f, 0.47589538f}},
        {1, 3, 0.45073366f, {0.38259444f, 0.25519249f, 1.2109677f, 0.44295532f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.biCG ? "biconjugate " : "least squares ")
                                        << c.iterations);
        const int n = c.biCG ? 4 : 3, m = c.biCG ? 4 : 5;
        UT_VectorF x(0, n - 1), b(0, m - 1);
        x.zero();
        for (int i = 0; i < m; i++)
            b(i) = rhs[i];
        float err;
        if (c.biCG) {
            theMatrix = &sq;
            x(1) = 0.2f;
            err = UTsolveBiCG(multiply, diagonalOrShiftedT, n, x, b, 0, 2, c.iterations);
        } else {
            theMatrix = &ls;
            x(0) = 0.1f;
            err = UTsolveLeastSquaresCG(multiply, divideByColumnNorms, m, n, x, b, 0, 2,
                                        c.iterations);
        }
        EXPECT_NEAR(err, c.err, 1e-5 * c.err + 1e-6);
        for (int j = 0; j < n; j++)
            EXPECT_NEAR(x(j), c.x[j], 1e-5 * (1 + std::fabs(c.x[j]))) << "j=" << j;
    }

    // A start that already solves the system (exactly, in float) returns
    // at once with error 0, whatever maxIter allows: the products of the
    // set-up only (one for the biconjugate residual, three for the least
    // squares: Aᵀ·b, A·x, Aᵀ·r).
    UT_SparseMatrix d;
    d.init(2, 2, 2);
    d.append(0, 0, 2);
    d.append(1, 1, 4);
    theMatrix = &d;
    UT_VectorF x(0, 1), b(0, 1), dd(0, 1);
    dd(0) = 2;
    dd(1) = 4;
    theDiag = &dd;
    for (int biCG = 0; biCG <= 1; biCG++) {
        SCOPED_TRACE(biCG ? "biconjugate" : "least squares");
        x(0) = x(1) = 1;
        b(0) = 2;
        b(1) = 4;
        theMultiplies = 0;
        const float err =
            biCG ? UTsolveBiCG(countingMultiply, diagonalOrShiftedT, 2, x, b, 1e-6f, 2, -1)
                 : UTsolveLeastSquaresCG(countingMultiply, identityPrecondition, 2, 2, x, b,
                                         1e-6f, 2, -1);
        EXPECT_EQ(err, 0.0f);
        EXPECT_EQ(theMultiplies, biCG ? 1 : 3);
        EXPECT_EQ(x(0), 1.0f);
        EXPECT_EQ(x(1), 1.0f);
    }
    theColumnNorms = nullptr;
    theDiag = nullptr;
    theMatrix = nullptr;
}
