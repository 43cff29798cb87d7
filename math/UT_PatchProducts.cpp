/*
 * Builds square matrices from products of control point coordinates or coefficients, and minimises
 * functions inside a box. UTpatchProductMatrix sends small patches to term lists that are built
 * once per patch size and kept in a process-wide cache, and sums larger ones directly. The lists
 * hold pointers into a product table, so that table must be filled for the current y and z before
 * they are evaluated. UT_BoxMinimiser::minimise picks search directions and hands each one to
 * UTbrentSlope, which calls back through lineFunction to the user's function.
 */
#include "math/UT_PatchProducts.h"

#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

inline int samePair(int a0, int b0, int a1, int b1)
{
    return a0 == a1 && b0 == b1;
}

// Orders two pairs by their a value and moves the b's along. Exchanging two points of a
// determinant flips its sign, hence the negated weight. Pairs with equal a keep their order
// whatever their b, so terms that differ only in that order stay separate, which leaves the total
// unchanged.
inline void swapPairs(UT_TripleTerm &t, int i, int j)
{
    int *a[3] = {&t.a0, &t.a1, &t.a2};
    int *b[3] = {&t.b0, &t.b1, &t.b2};
    if (*a[i] > *a[j]) {
        int s = *a[i];
        *a[i] = *a[j];
        *a[j] = s;
        s = *b[i];
        *b[i] = *b[j];
        *b[j] = s;
        t.weight = -t.weight;
    }
}

inline size_t productIndex(int a, int b, int c, int d, int n, int m)
{
    // The arguments are row, column, row, column, with rows below m and columns below n. For n = 3
    // and m = 2, (1, 2, 0, 1) gives ((1 * 3 + 2) * 2 + 0) * 3 + 1 = 31, within the 36 slots.
    return ((size_t(a) * n + b) * m + c) * n + d;
}

} // namespace

// Reduces the raw terms to sorted ones with non-zero weight and ties each to the table. Only
// addresses are taken here, so the table may be filled later, but it must stay in place as long as
// the list is evaluated.
void UT_TripleTermList::build(const UT_TripleTermArray &terms,
                              const float *table, int n, int m)
{
    delete[] myTerms;
    myTerms = nullptr;
    myCount = 0;

    std::vector<UT_TripleTerm> work(terms.data(), terms.data() + terms.count());
    for (UT_TripleTerm &t : work) {
        swapPairs(t, 0, 1);
        swapPairs(t, 1, 2);
        swapPairs(t, 0, 1);
        // A determinant that holds the same point twice is zero, so such a term can be dropped.
        if (t.weight != 0 && (samePair(t.a0, t.b0, t.a1, t.b1) ||
                              samePair(t.a1, t.b1, t.a2, t.b2)))
            t.weight = 0;
    }
    // Identical terms merge into the first of them. The pairs index a table
    // of n columns and m rows, so they make a unique key.
    std::unordered_map<unsigned long long, size_t> firstOf;
    firstOf.reserve(work.size());
    auto key = [n, m](const UT_TripleTerm &t) {
        unsigned long long k = 0;
        const int v[6] = {t.a0, t.b0, t.a1, t.b1, t.a2, t.b2};
        for (int i = 0; i < 6; i++)
            k = k * 4099ULL + (unsigned long long)(unsigned)(v[i] + 1);
        (void)n;
        (void)m;
        return k;
    };
    for (size_t i = 0; i < work.size(); i++) {
        if (work[i].weight == 0)
            continue;
        auto ins = firstOf.emplace(key(work[i]), i);
        if (!ins.second) {
            UT_TripleTerm &first = work[ins.first->second];
            const UT_TripleTerm &t = work[i];
            // The key is computed modulo 2^64, so different terms with large indices could share
            // one. Comparing the pairs keeps them from being merged; the later term then simply
            // stays on its own.
            if (samePair(first.a0, first.b0, t.a0, t.b0) &&
                samePair(first.a1, first.b1, t.a1, t.b1) &&
                samePair(first.a2, first.b2, t.a2, t.b2)) {
                // Opposite weights cancel to 0 here. The map still points at this entry, so a
                // later equal term can give it a weight again.
                first.weight += t.weight;
                work[i].weight = 0;
            }
        }
    }
    int kept = 0;
    for (const UT_TripleTerm &t : work)
        kept += t.weight != 0;
    if (kept == 0)
        return;
    myTerms = new UT_TripleTerm[size_t(kept)];
    for (const UT_TripleTerm &t : work) {
        if (t.weight == 0)
            continue;
        UT_TripleTerm &o = myTerms[myCount++];
        o = t;
        // Each pointer leaves out one point: p0 is the product of points 1 and 2, p1 of 0 and 2,
        // p2 of 0 and 1. This matches the expansion along x in evaluate.
        o.p0 = table + productIndex(t.a1, t.b1, t.a2, t.b2, n, m);
        o.p1 = table + productIndex(t.a0, t.b0, t.a2, t.b2, n, m);
        o.p2 = table + productIndex(t.a0, t.b0, t.a1, t.b1, n, m);
    }
}

double UT_TripleTermList::evaluate(const UT_MatrixF &x) const
{
    double sum = 0;
    // Terms count rows and columns from 0, so the low indices of x are added and a matrix with any
    // index base works.
    int r0 = x.getRowLow(), c0 = x.getColLow();
    for (int i = 0; i < myCount; i++) {
        const UT_TripleTerm &t = myTerms[i];
        double v = double(x(r0 + t.a0, c0 + t.b0)) * *t.p0 -
                   double(x(r0 + t.a1, c0 + t.b1)) * *t.p1 +
                   double(x(r0 + t.a2, c0 + t.b2)) * *t.p2;
        sum += t.weight * v;
    }
    return sum;
}

UT_PatchProducts::UT_PatchProducts(int n, int m)
    : myN(n > 0 ? n : 0), myM(m > 0 ? m : 0), mySize(0), myTable(nullptr),
      myLists(nullptr)
{
    // The parameters take the clamped values, so a negative count cannot turn into a huge size
    // below.
    n = myN;
    m = myM;
    // Fewer than two points in either direction leave no span and so no lists; n = 4 and m = 3
    // give 2 * 3 * 2 = 12.
    mySize = n >= 2 && m >= 2 ? 2 * (n - 1) * (m - 1) : 0;
    myTable = new float[size_t(n) * n * m * m + 1]();
    myLists = new UT_TripleTermList[size_t(mySize) * mySize + 1];
    if (mySize == 0)
        return;

    UT_TripleTermArray terms;
    // Builds one term list per matrix entry: s and t choose the column, p and q the row. In each
    // term the three column numbers add up to s + p + 1 and the three row numbers to t + q + 1.
    for (int s = 0; s <= 2 * n - 3; s++)
        for (int t = 0; t <= m - 2; t++)
            for (int p = 0; p <= n - 2; p++)
                for (int q = 0; q <= 2 * m - 3; q++) {
                    terms.resize(0);
                    int imax = s < n - 1 ? s : n - 1;
                    for (int i = 0; i <= imax; i++) {
                        // The lower bound keeps b1 = s - k - i at most n - 1; the upper one keeps
                        // b1 from going negative and b2 = p + 1 + k at most n - 1. For n = 3, s =
                        // 3, i = 0 and p = 0, k takes just the value 1. The bounds on l do the
                        // same for the rows.
                        int klo = s - i - (n - 1) > 0 ? s - i - (n - 1) : 0;
                        int khi = s - i < n - 2 - p ? s - i : n - 2 - p;
                        for (int k = klo; k <= khi; k++) {
                            int jmax = q < m - 1 ? q : m - 1;
                            for (int j = 0; j <= jmax; j++) {
                                int llo = q - j - (m - 1) > 0 ? q - j - (m - 1)
                                                              : 0;
                                int lhi = q - j < m - 2 - t ? q - j
                                                            : m - 2 - t;
                                for (int l = llo; l <= lhi; l++) {
                                    int at = terms.insertEmpty(terms.count());
                                    if (at < 0)
                                        continue;
                                    UT_TripleTerm &tt = terms[unsigned(at)];
                                    tt.a0 = j;
                                    tt.b0 = i;
                                    tt.a1 = t + 1 + l;
                                    tt.b1 = s - k - i;
                                    tt.a2 = q - l - j;
                                    tt.b2 = p + 1 + k;
                                    tt.weight = 1;
                                    tt.p0 = tt.p1 = tt.p2 = nullptr;
                                }
                            }
                        }
                    }
                    // p and q together run through 0..mySize-1 without repeats, as do s and t, so
                    // each list is built exactly once.
                    int row = p + q * (n - 1);
                    int col = s * (m - 1) + t;
                    myLists[size_t(row) * mySize + col].build(terms, myTable,
                                                              n, m);
                }
}

UT_PatchProducts::~UT_PatchProducts()
{
    delete[] myTable;
    delete[] myLists;
}

// Stores y[a]·z[b] - z[a]·y[b] for each ordered pair of control points. The difference is taken in
// double and rounded to float only when stored.
void UT_PatchProducts::fillProducts(const UT_MatrixF &y, const UT_MatrixF &z)
{
    int n = myN, m = myM;
    int yr = y.getRowLow(), yc = y.getColLow();
    int zr = z.getRowLow(), zc = z.getColLow();
    for (int r = 0; r < m; r++)
        for (int c = 0; c < n; c++) {
            double yp = y(yr + r, yc + c), zp = z(zr + r, zc + c);
            for (int r2 = 0; r2 < m; r2++)
                for (int c2 = 0; c2 < n; c2++) {
                    double v = yp * z(zr + r2, zc + c2) -
                               zp * y(yr + r2, yc + c2);
                    myTable[productIndex(r, c, r2, c2, n, m)] = float(v);
                }
        }
}

void UT_PatchProducts::buildMatrix(UT_MatrixF &result, const UT_MatrixF &x,
                                   const UT_MatrixF &y, const UT_MatrixF &z)
{
    // Has to come before the evaluation, because the lists see y and z only through the table.
    // result must already span 1..mySize both ways.
    fillProducts(y, z);
    for (int i = 0; i < mySize; i++)
        for (int j = 0; j < mySize; j++)
            result(i + 1, j + 1) = float(getList(i, j).evaluate(x));
}

namespace {

// One cached term-list set per pair of spans (R, C), each up to 5; the
// slot is R·6 + C, so no two pairs share one.
UT_PatchProducts *cachedProducts(int spanRows, int spanCols)
{
    static std::unique_ptr<UT_PatchProducts> cache[36];
    std::unique_ptr<UT_PatchProducts> &slot = cache[spanRows * 6 + spanCols];
    // The lists depend only on the patch size and are reused, while the table in the returned
    // object is overwritten by each buildMatrix call. The cache keeps ownership. Spans arrive rows
    // first, but the constructor takes point counts, columns first.
    if (!slot)
        slot.reset(new UT_PatchProducts(spanCols + 1, spanRows + 1));
    return slot.get();
}

// The patch product matrix of a patch of n columns and m rows of control
// points without term lists: every entry is the sum, over the same
// combinations the term lists are built from, of the determinant of their
// three control points, taken as x[P0]·T(P1, P2) - x[P1]·T(P0, P2) +
// x[P2]·T(P0, P1) with T(a, b) = y[a]·z[b] - z[a]·y[b] kept in a table.
// Sorting, dropping and merging terms only regroup this sum, so the entries
// are those of the term lists; building the lists of a large patch costs
// far more than summing once (a 10 x 10 patch: seconds against a tenth).
void directProductMatrix(UT_MatrixF &result, const UT_MatrixF &x,
                         const UT_MatrixF &y, const UT_MatrixF &z, int n,
                         int m)
{
    const int points = n * m;
    // Control point (r, c) counted from 0 is number r·n + c.
    std::vector<double> xs(static_cast<size_t>(points));
    // Holds the square of the point count: 10,000 doubles for a 10 x 10 patch.
    std::vector<double> T(static_cast<size_t>(points) * size_t(points));
    const int xr = x.getRowLow(), xc = x.getColLow();
    const int yr = y.getRowLow(), yc = y.getColLow();
    const int zr = z.getRowLow(), zc = z.getColLow();
    for (int a = 0; a < points; a++) {
        const int r = a / n, c = a % n;
        xs[size_t(a)] = x(xr + r, xc + c);
        const double ya = y(yr + r, yc + c), za = z(zr + r, zc + c);
        for (int b = 0; b < points; b++) {
            const int r2 = b / n, c2 = b % n;
            T[size_t(a) * size_t(points) + size_t(b)] =
                ya * z(zr + r2, zc + c2) - za * y(yr + r2, yc + c2);
        }
    }

    // The column triples (P0, P1, P2 columns) of each (s, p) and the row
    // triples of each (t, q), in the loop order of the term lists.
    struct Triple {
        // The row numbers, or the column numbers, of the three points of a term.
        int v0, v1, v2;
    };
    // The bounds on i and k involve only s and p, those on j and l only t and q. A term is
    // therefore a free pairing of a column triple with a row triple, and the two kinds can be
    // listed once and combined for each entry.
    std::vector<Triple> cols, rows;
    std::vector<int> colStart, rowStart;
    for (int s = 0; s <= 2 * n - 3; s++)
        for (int p = 0; p <= n - 2; p++) {
            colStart.push_back(int(cols.size()));
            for (int i = 0; i <= std::min(s, n - 1); i++)
                for (int k = std::max(s - i - (n - 1), 0);
                     k <= std::min(s - i, n - 2 - p); k++)
                    cols.push_back({i, s - k - i, p + 1 + k});
        }
    // This closing offset gives the last group an end, so group g runs from colStart[g] up to
    // colStart[g + 1].
    colStart.push_back(int(cols.size()));
    for (int t = 0; t <= m - 2; t++)
        for (int q = 0; q <= 2 * m - 3; q++) {
            rowStart.push_back(int(rows.size()));
            for (int j = 0; j <= std::min(q, m - 1); j++)
                for (int l = std::max(q - j - (m - 1), 0);
                     l <= std::min(q - j, m - 2 - t); l++)
                    rows.push_back({j, t + 1 + l, q - l - j});
        }
    rowStart.push_back(int(rows.size()));

    for (int s = 0; s <= 2 * n - 3; s++)
        for (int p = 0; p <= n - 2; p++) {
            // ci and ri number the groups in the order they were pushed, with p fastest within s
            // and q fastest within t. Changing the loops above means changing these too.
            const int ci = s * (n - 1) + p;
            for (int t = 0; t <= m - 2; t++)
                for (int q = 0; q <= 2 * m - 3; q++) {
                    const int ri = t * (2 * m - 2) + q;
                    double sum = 0;
                    for (int c = colStart[size_t(ci)]; c < colStart[size_t(ci) + 1]; c++) {
                        const Triple &ct = cols[size_t(c)];
                        for (int r = rowStart[size_t(ri)]; r < rowStart[size_t(ri) + 1]; r++) {
                            const Triple &rt = rows[size_t(r)];
                            const int a0 = rt.v0 * n + ct.v0;
                            const int a1 = rt.v1 * n + ct.v1;
                            const int a2 = rt.v2 * n + ct.v2;
                            sum += xs[size_t(a0)] * T[size_t(a1) * size_t(points) + size_t(a2)] -
                                   xs[size_t(a1)] * T[size_t(a0) * size_t(points) + size_t(a2)] +
                                   xs[size_t(a2)] * T[size_t(a0) * size_t(points) + size_t(a1)];
                        }
                    }
                    // The same row and column as in the UT_PatchProducts constructor, moved to
                    // indices from 1.
                    result(p + q * (n - 1) + 1, s * (m - 1) + t + 1) = float(sum);
                }
        }
}

} // namespace

void UTpatchProductMatrix(UT_MatrixF &result, const UT_MatrixF &x,
                          const UT_MatrixF &y, const UT_MatrixF &z)
{
    int R = x.rows() - 1, C = x.columns() - 1;
    // The size of x decides the patch; y and z may be larger but not smaller.
    if (R < 0 || C < 0 || y.rows() < R + 1 || y.columns() < C + 1 ||
        z.rows() < R + 1 || z.columns() < C + 1) {
        result.clear();
        return;
    }
    // 3 rows of 4 control points have R = 2 and C = 3 and give a 12 x 12 matrix. A single row or
    // column gives 0 and an empty result.
    int size = 2 * R * C;
    if (size == 0) {
        result.clear();
        return;
    }
    // result is set up before x, y and z are read, so it must be a separate object from all three.
    result.init(1, size, 1, size);
    if (R <= 5 && C <= 5)
        cachedProducts(R, C)->buildMatrix(result, x, y, z);
    else
        directProductMatrix(result, x, y, z, C + 1, R + 1);
}

// Entry (r, c) adds up a[i]·b[j] - a[j]·b[i] over the pairs i > j with i + j = r + c - 1 and j < r
// <= i, the pattern of a Bezout matrix. For k = 2, entry (1, 2) is a[2]·b[0] - a[0]·b[2].
void UTcurveProductMatrix(UT_MatrixF &result, const UT_VectorF &a,
                          const UT_VectorF &b)
{
    int k = a.getHigh();
    // Both vectors must cover the indices 0..k, with k at least 1. b may reach further, but its
    // extra entries are not read.
    if (k < 1 || a.getLow() > 0 || b.getLow() > 0 || b.getHigh() < k) {
        result.clear();
        return;
    }
    result.init(1, k, 1, k);
    // The sums are taken in double precision and each entry rounded once:
    // the entries are differences of nearly equal products.
    std::vector<double> sum(size_t(k) * size_t(k), 0.0);
    for (int i = 0; i <= k; i++)
        for (int j = 0; j <= k; j++) {
            if (i == j)
                continue;
            double prod = double(a(i)) * double(b(j));
            int lo = i < j ? i : j, hi = i < j ? j : i;
            // Each product goes to the cells of one antidiagonal, r + c = i + j + 1. As r runs
            // over lo + 1..hi, c runs over the same range backwards, which makes the matrix
            // symmetric.
            for (int r = lo + 1; r <= hi; r++) {
                int c = i + j + 1 - r;
                double &e = sum[size_t(r - 1) * size_t(k) + size_t(c - 1)];
                if (j < i)
                    e += prod;
                else
                    e -= prod;
            }
        }
    for (int r = 1; r <= k; r++)
        for (int c = 1; c <= k; c++)
            result(r, c) = float(sum[size_t(r - 1) * size_t(k) + size_t(c - 1)]);
}

// Brent's minimisation with slopes: secant steps towards a zero slope, with bisection wherever a
// secant step is not acceptable. ax and cx may come in either order, and bx must lie between them
// or on one of them. Returns 1 on convergence and 0 when the iterations run out; xmin and fmin are
// set in both cases.
int UTbrentSlope(UT_LineFunction lineFn, void *data, float ax, float bx,
                 float cx, float tol, float *xmin, float *fmin,
                 int maxIterations)
{
    // An absolute floor for the tolerance, which would otherwise shrink to 0 for a minimum at x =
    // 0.
    const double zeps = 5e-9;
    double a = ax < cx ? ax : cx;
    double b = ax > cx ? ax : cx;
    double d = 0, e = 0;
    float fxF, dxF;
    // x is the best point so far, w the second best and v the one before it. All three start at
    // bx.
    double x = bx, w = bx, v = bx;
    lineFn(float(x), &fxF, &dxF, data);
    double fx = fxF, fw = fxF, fv = fxF;
    double dx = dxF, dw = dxF, dv = dxF;

    for (int iter = 0; iter < maxIterations; iter++) {
        double xm = 0.5 * (a + b);
        double tol1 = tol * std::fabs(x) + zeps, tol2 = 2 * tol1;
        // True when even the farther end of the interval lies within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            *xmin = float(x);
            *fmin = float(fx);
            return 1;
        }
        if (std::fabs(e) > tol1) {
            // Twice the interval length always lands outside the interval, so a secant that cannot
            // be formed for equal slopes is rejected by the tests below.
            double d1 = 2 * (b - a), d2 = d1;
            // The step to where the line through both slopes crosses zero: x = 0 with slope -2 and
            // w = 1 with slope 2 give 1 * -2 / -4 = 0.5.
            if (dw != dx)
                d1 = (w - x) * dx / (dx - dw);
            if (dv != dx)
                d2 = (v - x) * dx / (dx - dv);
            double u1 = x + d1, u2 = x + d2;
            // A step counts only if it lands strictly inside the interval and does not go uphill
            // from x.
            int ok1 = (a - u1) * (u1 - b) > 0 && dx * d1 <= 0;
            int ok2 = (a - u2) * (u2 - b) > 0 && dx * d2 <= 0;
            double olde = e;
            e = d;
            if (ok1 || ok2) {
                if (ok1 && ok2)
                    d = std::fabs(d1) < std::fabs(d2) ? d1 : d2;
                else
                    d = ok1 ? d1 : d2;
                // Steps must at least halve against the step before last; otherwise the interval
                // is bisected, so slow secants cannot stall the search.
                if (std::fabs(d) <= std::fabs(0.5 * olde)) {
                    double u = x + d;
                    // Too close to an end, the step becomes a minimum step towards the middle.
                    if (u - a < tol2 || b - u < tol2)
                        d = xm - x >= 0 ? tol1 : -tol1;
                } else {
                    e = dx >= 0 ? a - x : b - x;
                    d = 0.5 * e;
                }
            } else {
                e = dx >= 0 ? a - x : b - x;
                d = 0.5 * e;
            }
        } else {
            // A rising slope puts the minimum to the left of x, a falling one to the right; half
            // of that side is the step. The first pass comes here because e starts at 0.
            e = dx >= 0 ? a - x : b - x;
            d = 0.5 * e;
        }
        double u;
        float fuF, duF;
        if (std::fabs(d) >= tol1) {
            u = x + d;
            lineFn(float(u), &fuF, &duF, data);
        } else {
            u = x + (d >= 0 ? tol1 : -tol1);
            // The start may lie on an end of the interval; the search never
            // looks outside it, and a minimum step that cannot move ends it.
            if (u < a)
                u = a;
            if (u > b)
                u = b;
            if (u == x) {
                *xmin = float(x);
                *fmin = float(fx);
                return 1;
            }
            lineFn(float(u), &fuF, &duF, data);
            // Even the smallest step downhill raised the value, so x is the minimum to within the
            // tolerance.
            if (fuF > fx) {
                *xmin = float(x);
                *fmin = float(fx);
                return 1;
            }
        }
        double fu = fuF, du = duF;
        // The new point is the best: the old x becomes the end of the interval on the side away
        // from u.
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            // The order matters: v must take w before w takes x, and x changes last.
            v = w; fv = fw; dv = dw;
            w = x; fw = fx; dw = dx;
            x = u; fx = fu; dx = du;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            // u is no better than x but may still rank second or third. The equality tests let it
            // replace entries that are only copies of a better point.
            if (fu <= fw || w == x) {
                v = w; fv = fw; dv = dw;
                w = u; fw = fu; dw = du;
            } else if (fu < fv || v == x || v == w) {
                v = u; fv = fu; dv = du;
            }
        }
    }
    *xmin = float(x);
    *fmin = float(fx);
    // The outputs hold the best point found, which minimise relies on, as it does not look at the
    // return value.
    return 0;
}

namespace {

// Carries a line search through the void pointer of UT_LineFunction. It owns nothing: p and dir
// are read, while point and grad are scratch that each call overwrites.
struct LineData {
    UT_BoxMinimiser::Function fn;
    void *data;
    const UT_VectorF *p;
    const UT_VectorF *dir;
    UT_VectorF *point;
    UT_VectorF *grad;
};

// Evaluates the user's function at p + t * dir without touching p; the slope along the line is the
// dot product of gradient and direction.
void lineFunction(float t, float *f, float *df, void *d)
{
    LineData &ld = *static_cast<LineData *>(d);
    UT_VectorF &pt = *ld.point;
    for (int i = pt.getLow(); i <= pt.getHigh(); i++)
        pt(i) = (*ld.p)(i) + t * (*ld.dir)(i);
    ld.fn(pt, f, ld.grad, ld.data);
    *df = float(UTdot(*ld.grad, *ld.dir));
}

} // namespace

// Conjugate gradients kept inside the box. p is first clamped into it and then updated in place.
// Returns 1 on convergence, 0 when the function value is not finite or the iterations run out.
// lower and upper must cover the index range of p.
int UT_BoxMinimiser::minimise(UT_VectorF &p, const UT_VectorF &lower,
                              const UT_VectorF &upper, float ftol,
                              int maxIterations)
{
    int lo = p.getLow(), hi = p.getHigh();
    for (int i = lo; i <= hi; i++) {
        if (p(i) < lower(i))
            p(i) = lower(i);
        if (p(i) > upper(i))
            p(i) = upper(i);
    }
    UT_VectorF g(lo, hi), h(lo, hi), xi(lo, hi), grad(lo, hi);
    UT_VectorF dir(lo, hi), point(lo, hi);
    // Components of a direction that point out of the box from a bound the
    // point lies on are dropped: the search slides along that bound.
    auto project = [&](UT_VectorF &d) {
        for (int i = lo; i <= hi; i++)
            if ((p(i) <= lower(i) && d(i) < 0) || (p(i) >= upper(i) && d(i) > 0))
                d(i) = 0;
    };
    // Conjugate directions start again from the steepest descent.
    auto restart = [&]() {
        for (int i = lo; i <= hi; i++) {
            g(i) = -grad(i);
            h(i) = g(i);
            xi(i) = h(i);
        }
    };
    float f;
    myFn(p, &f, &grad, myData);
    restart();
    // Limits only the line search; the convergence test further down uses ftol as given.
    float lineTol = ftol > 0.0001f ? ftol : 0.0001f;

    for (int iter = 0; iter < maxIterations; iter++) {
        if (!std::isfinite(f))
            return 0;
        // Needed on each pass, since the last step may have brought p onto another bound.
        project(xi);
        // A point within a ten-thousandth of the box of a bound that the
        // direction heads for is put on it first: a line search cut short
        // by so near a bound would look like convergence.
        bool snapped = false;
        for (int i = lo; i <= hi; i++) {
            // For a box from 0 to 10 this is 0.001, so a component at 0.0005 heading down is set
            // to 0. Components already on the bound had their direction zeroed by project and do
            // not snap again.
            double near = 1e-4 * (double(upper(i)) - lower(i));
            if (xi(i) < 0 && p(i) - double(lower(i)) <= near) {
                p(i) = lower(i);
                snapped = true;
            } else if (xi(i) > 0 && double(upper(i)) - p(i) <= near) {
                p(i) = upper(i);
                snapped = true;
            }
        }
        // The value, gradient and directions belong to the point before the snap and must be
        // renewed.
        if (snapped) {
            myFn(p, &f, &grad, myData);
            if (!std::isfinite(f))
                return 0;
            restart();
            project(xi);
        }
        if (xi.norm2() == 0) {
            // The conjugate direction leaves the box: the projected
            // steepest descent goes on, and where it too is zero the point
            // is a minimum on the box.
            restart();
            project(xi);
            if (xi.norm2() == 0)
                return 1;
        }
        // Line search along xi inside the box.
        float fret = f;
        bool stopped = false;
        double len = std::sqrt(xi.norm2());
        if (len > 0) {
            // tlo and thi narrow to the range of t in which each component stays within its
            // bounds. With bounds 0 and 4, p = 1 and dir = -0.5, t1 = 2 and t2 = -6, which are
            // swapped to give -6..2.
            double tlo = -1e17, thi = 1e17;
            for (int i = lo; i <= hi; i++) {
                dir(i) = float(xi(i) / len);
                if (dir(i) == 0.0f)
                    continue;
                double t1 = (double(lower(i)) - p(i)) / dir(i);
                double t2 = (double(upper(i)) - p(i)) / dir(i);
                if (t1 > t2) {
                    double s = t1;
                    t1 = t2;
                    t2 = s;
                }
                if (t1 > tlo)
                    tlo = t1;
                if (t2 < thi)
                    thi = t2;
            }
            // The search starts at t = 0, so rounding must not leave 0 outside the range.
            if (tlo > 0)
                tlo = 0;
            if (thi < 0)
                thi = 0;
            LineData ld{myFn, myData, &p, &dir, &point, &grad};
            float tmin = 0, fmin = f;
            UTbrentSlope(lineFunction, &ld, float(tlo), 0.0f, float(thi),
                         lineTol, &tmin, &fmin, 200);
            for (int i = lo; i <= hi; i++) {
                float v = p(i) + tmin * dir(i);
                // Rounding must not carry a point out of the box.
                if (v < lower(i))
                    v = lower(i);
                if (v > upper(i))
                    v = upper(i);
                // A step that ends on a bound it started off (or within a
                // millionth of the box of one): the point is put on it, and
                // the search must go on along that bound before it may stop.
                double near = 1e-6 * (double(upper(i)) - lower(i));
                if (dir(i) < 0 && p(i) != lower(i) && v - double(lower(i)) <= near) {
                    v = lower(i);
                    stopped = true;
                } else if (dir(i) > 0 && p(i) != upper(i) && double(upper(i)) - v <= near) {
                    v = upper(i);
                    stopped = true;
                }
                p(i) = v;
                xi(i) = dir(i) * tmin;
            }
            fret = fmin;
        }
        // Relative change of the value over this step; f still holds the value before it. The
        // small constant lets the test pass when both values are 0 and ftol is positive.
        if (!stopped && 2.0 * std::fabs(double(fret) - f) <=
                            ftol * (std::fabs(double(fret)) + std::fabs(double(f)) + 5e-9))
            return 1;
        // The line search left grad at its last trial point, which need not be p, so both value
        // and gradient are taken anew.
        myFn(p, &f, &grad, myData);
        if (stopped) {
            restart();
            continue;
        }
        // Polak-Ribiere factor: g is minus the previous gradient, so grad + g is the change in the
        // gradient. An unchanged gradient gives gamma = 0 and plain steepest descent.
        double gg = 0, dgg = 0;
        for (int i = lo; i <= hi; i++) {
            gg += double(g(i)) * g(i);
            dgg += (double(grad(i)) + g(i)) * grad(i);
        }
        if (gg == 0)
            return 1;
        double gamma = dgg / gg;
        for (int i = lo; i <= hi; i++) {
            // g has to take the new gradient first, because h is built from it and the old h.
            g(i) = -grad(i);
            h(i) = float(g(i) + gamma * h(i));
            xi(i) = h(i);
        }
    }
    // The iterations ran out; p holds the last point reached.
    return 0;
}
