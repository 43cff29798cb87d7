#include "math/UT_CellNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Cell hash of 1..4 integer cell coordinates, written from the definition.
unsigned refHash(int dim, const long long *c)
{
    const unsigned x = unsigned(c[0]), y = unsigned(c[1]), z = unsigned(c[2]),
                   w = unsigned(c[3]);
    switch (dim) {
    case 1:
        return x * 1664525u + 1013904223u;
    case 2:
        return (x * 508543517u) ^ (y * 3055358031u);
    case 3:
        return (x * 35455517u) ^ (y * 273616975u) ^ (z * 520220703u);
    default:
        return (x * 3508535837u) ^ (y * 827265871u) ^ (z * 33493023u) ^
               (w * 402440561u);
    }
}

struct Candidate {
    long long dist;
    unsigned id;
};

// The cells around the home cell in the order the search visits them
// (offsets -1, 0, +1 per axis), written from the visiting-order table:
// home first; "near" along an axis is -1 when the sample's grid position
// there is below 4096 and +1 otherwise.
std::vector<std::vector<int>> visitOrder(int dim, bool periodic, const int *g)
{
    const int nearZ = g[2] < 4096 ? -1 : 1, nearW = g[3] < 4096 ? -1 : 1;
    const int layersZ[3] = {0, nearZ, -nearZ}, layersW[3] = {0, nearW, -nearW};
    static const int plane2[8][2] = {{0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                     {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    static const int plain3[8][2] = {{0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                     {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    static const int periodic3[8][2] = {{-1, 0}, {1, 0},  {0, -1}, {-1, -1},
                                        {1, -1}, {0, 1},  {-1, 1}, {1, 1}};
    static const int plane4[9][2] = {{0, 0},  {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                     {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    std::vector<std::vector<int>> out;
    switch (dim) {
    case 1:
        out = {{0}, {-1}, {1}};
        break;
    case 2:
        out.push_back({0, 0});
        for (const auto &o : plane2)
            out.push_back({o[0], o[1]});
        break;
    case 3:
        out = {{0, 0, 0}, {0, 0, nearZ}, {0, 0, -nearZ}};
        for (int z : layersZ)
            for (const auto &o : periodic ? periodic3 : plain3)
                out.push_back({o[0], o[1], z});
        break;
    default:
        for (int w : layersW)
            for (int z : layersZ)
                for (const auto &o : plane4)
                    out.push_back({o[0], o[1], z, w});
        break;
    }
    return out;
}

// The sample's cell and grid position on each axis: the cell and fraction
// come from x + 1 rounded to float, g = trunc(fraction x 8191).
void gridOf(int dim, const float *p, long long *cell, int *g)
{
    for (int a = 0; a < 4; ++a) {
        cell[a] = 0;
        g[a] = 0;
    }
    for (int a = 0; a < dim; ++a) {
        const float y = p[a] + 1.0f;
        const float fl = std::floor(y);
        cell[a] = (long long)fl - 1;
        g[a] = int(double(y - fl) * 8191.0);
    }
}

// Every feature point of the home cell and its neighbours, nearest first,
// in grid units. Among equal distances the point visited first keeps the
// lower rank (the first point of a cell before its second), which is what
// a search that takes a point only when it is strictly nearer than the
// current n-th gives.
std::vector<Candidate> bruteForce(int dim, const float *p, const int *per)
{
    long long cell[4];
    int g[4];
    gridOf(dim, p, cell, g);
    std::vector<Candidate> all;
    for (const std::vector<int> &off : visitOrder(dim, per != nullptr, g)) {
        long long hc[4] = {0, 0, 0, 0};
        for (int a = 0; a < dim; ++a) {
            long long c = cell[a] + off[a];
            if (per && per[a] > 0)
                c = ((c % per[a]) + per[a]) % per[a];
            hc[a] = c;
        }
        const unsigned h = refHash(dim, hc);
        UT_CellNoisePoint pts[2];
        UTcellNoisePair(int(h & 1023u), pts[0], pts[1]);
        for (int i = 0; i < 2; ++i) {
            const int pc[4] = {pts[i].x, pts[i].y, pts[i].z, pts[i].w};
            long long d = 0;
            for (int a = 0; a < dim; ++a) {
                const long long diff = pc[a] + 8192LL * off[a] - g[a];
                d += diff * diff;
            }
            all.push_back({d, h + unsigned(i)});
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate &l, const Candidate &r) {
                         return l.dist < r.dist;
                     });
    return all;
}

void search(int dim, const float *p, const int *per, UT_CellNoiseHit *out,
            int n)
{
    switch (dim) {
    case 1:
        if (per)
            UTcellNoisePeriodic(p[0], out, n, per[0]);
        else
            UTcellNoise(p[0], out, n);
        break;
    case 2:
        if (per)
            UTcellNoisePeriodic(p, out, n, per[0], per[1]);
        else
            UTcellNoise(p, out, n);
        break;
    case 3:
        if (per)
            UTcellNoisePeriodic(UT_Vector3(p[0], p[1], p[2]), out, n, per[0],
                                per[1], per[2]);
        else
            UTcellNoise(UT_Vector3(p[0], p[1], p[2]), out, n);
        break;
    default:
        if (per)
            UTcellNoisePeriodic(UT_Vector4(p[0], p[1], p[2], p[3]), out, n,
                                per[0], per[1], per[2], per[3]);
        else
            UTcellNoise(UT_Vector4(p[0], p[1], p[2], p[3]), out, n);
        break;
    }
}

// The fast search must give the brute-force distances and identifiers,
// ties included.
void checkAgainstBruteForce(int dim, const float *p, const int *per, int n)
{
    UT_CellNoiseHit out[4];
    search(dim, p, per, out, n);
    const std::vector<Candidate> want = bruteForce(dim, p, per);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message()
                     << "dim " << dim << " n " << n << " rank " << i << " at "
                     << p[0] << "," << p[1] << "," << p[2] << "," << p[3]
                     << (per ? " periodic" : ""));
        ASSERT_EQ(out[i].dist, float(double(want[i].dist) / 67108864.0));
        ASSERT_EQ(out[i].id, want[i].id);
    }
}

} // namespace

// Every pair of the table is rebuilt here from the definition: slots from
// 1023 down, eight 13-bit draws from the second point's w back to the first
// point's x, refilled up to four times while closer than 819 steps.
TEST(UT_CellNoiseTest, PairTableFollowsTheSequence)
{
    UTcellNoiseInit();
    UTcellNoiseInit(); // a second call changes nothing
    unsigned state = 4012u;
    int close = 0;
    for (int s = 1023; s >= 0; --s) {
        int c[8];
        long long d = 0;
        for (int attempt = 0; attempt < 4; ++attempt) {
            for (int i = 7; i >= 0; --i) {
                state = state * 1664525u + 1013904223u;
                c[i] = int(state & 8191u);
            }
            d = 0;
            for (int a = 0; a < 4; ++a)
                d += (long long)(c[a] - c[a + 4]) * (c[a] - c[a + 4]);
            if (d >= 670761)
                break;
        }
        close += d < 670761;
        UT_CellNoisePoint p0, p1;
        UTcellNoisePair(s, p0, p1);
        const int got[8] = {p0.x, p0.y, p0.z, p0.w, p1.x, p1.y, p1.z, p1.w};
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(got[i], c[i]) << "slot " << s << " coordinate " << i;
    }
    // Four close fills in a row are rare.
    EXPECT_LT(close, 4);
}

// The pruned search finds exactly what an exhaustive search of all
// neighbouring cells finds, in every dimension, plain and periodic, over
// random points, cell boundaries, cell centres and negative coordinates.
TEST(UT_CellNoiseTest, MatchesBruteForce)
{
    std::mt19937 rng(4012);
    std::uniform_real_distribution<float> wide(-50.0f, 50.0f);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<std::vector<float>> points;
    for (int i = 0; i < 1500; ++i) {
        std::vector<float> p(4);
        for (float &v : p) {
            v = wide(rng);
            switch (pick(rng)) {
            case 0:
                v = std::floor(v); // on a cell's lower boundary (g = 0)
                break;
            case 1:
                v = std::floor(v) + 0.5f; // at the near/far split
                break;
            case 2:
                v = std::floor(v) + 0.99999f; // g = 8190
                break;
            default:
                break;
            }
        }
        points.push_back(p);
    }
    const int periodSets[][4] = {{4, 0, 3, 1}, {1, 1, 1, 1}, {0, 0, 0, 0},
                                 {7, 2, 5, 9}};
    for (int dim = 1; dim <= 4; ++dim) {
        for (const auto &p : points) {
            for (int n : {2, 4}) {
                checkAgainstBruteForce(dim, p.data(), nullptr, n);
                for (const auto &per : periodSets)
                    checkAgainstBruteForce(dim, p.data(), per, n);
            }
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

// Samples placed halfway between two feature points of different cells,
// so that both are at the same distance: which of them ranks first, and
// which one the n-th place keeps, follows the visiting order of each form
// (the point found first keeps the lower rank; a point only as near as the
// current n-th is not taken).
TEST(UT_CellNoiseTest, TiesRankInVisitingOrder)
{
    std::mt19937 rng(818);
    std::uniform_int_distribution<int> home(-20, 20);
    const int periods[4] = {7, 5, 9, 6};
    for (int dim = 1; dim <= 4; ++dim) {
        for (const int *per : {(const int *)nullptr, (const int *)periods}) {
            int ties = 0;
            for (int attempt = 0; attempt < 20000 && ties < 40; ++attempt) {
                // The candidates of a home cell, in home-cell grid units.
                long long cell[4] = {0, 0, 0, 0};
                for (int a = 0; a < dim; ++a)
                    cell[a] = home(rng);
                const int mid[4] = {4096, 4096, 4096, 4096};
                const auto order = visitOrder(dim, per != nullptr, mid);
                std::uniform_int_distribution<size_t> pickCell(0, order.size() - 1);
                const size_t ci = pickCell(rng), cj = pickCell(rng);
                if (ci == cj)
                    continue;
                long long pos[2][4];
                for (int k = 0; k < 2; ++k) {
                    const std::vector<int> &off = order[k ? cj : ci];
                    long long hc[4] = {0, 0, 0, 0};
                    for (int a = 0; a < dim; ++a) {
                        long long c = cell[a] + off[a];
                        if (per)
                            c = ((c % per[a]) + per[a]) % per[a];
                        hc[a] = c;
                    }
                    UT_CellNoisePoint pts[2];
                    UTcellNoisePair(int(refHash(dim, hc) & 1023u), pts[0], pts[1]);
                    const UT_CellNoisePoint &q = pts[rng() & 1];
                    const int pc[4] = {q.x, q.y, q.z, q.w};
                    for (int a = 0; a < dim; ++a)
                        pos[k][a] = pc[a] + 8192LL * off[a];
                }
                // The midpoint, when it is a grid position of the home cell.
                float p[4] = {0, 0, 0, 0};
                int g[4] = {0, 0, 0, 0};
                bool usable = true;
                for (int a = 0; a < dim && usable; ++a) {
                    const long long sum = pos[0][a] + pos[1][a];
                    g[a] = int(sum / 2);
                    usable = sum % 2 == 0 && g[a] >= 0 && g[a] <= 8190;
                    p[a] = float(double(cell[a]) + (g[a] + 0.5) / 8191.0);
                }
                if (!usable)
                    continue;
                long long gotCell[4];
                int gotG[4];
                gridOf(dim, p, gotCell, gotG);
                for (int a = 0; a < dim; ++a)
                    usable = usable && gotCell[a] == cell[a] && gotG[a] == g[a];
                if (!usable)
                    continue;
                const std::vector<Candidate> want = bruteForce(dim, p, per);
                // A tie that decides a rank of the n = 4 search.
                bool tied = false;
                for (int k = 0; k < 4; ++k)
                    tied = tied || (want[k].dist == want[k + 1].dist &&
                                    want[k].id != want[k + 1].id);
                if (!tied)
                    continue;
                ++ties;
                checkAgainstBruteForce(dim, p, per, 2);
                checkAgainstBruteForce(dim, p, per, 4);
                if (testing::Test::HasFatalFailure())
                    return;
            }
            SCOPED_TRACE(testing::Message() << "dim " << dim << (per ? " periodic" : ""));
            EXPECT_GE(ties, 40);
        }
    }
}

// Ranks are ordered, distances are in cell units, the nearest identifier is
// h or h + 1 of the cell holding it, and n = 2 gives the first two entries
// of n = 4.
TEST(UT_CellNoiseTest, ResultShape)
{
    const float pts[][4] = {{0.3f, 0.7f, -1.2f, 4.9f},
                            {-0.25f, -3.5f, 2.0f, 0.0f},
                            {12.01f, -7.99f, 0.5f, -0.5f}};
    for (const auto &p : pts) {
        for (int dim = 1; dim <= 4; ++dim) {
            UT_CellNoiseHit four[4], two[2];
            search(dim, p, nullptr, four, 4);
            search(dim, p, nullptr, two, 2);
            for (int i = 0; i < 4; ++i) {
                EXPECT_GE(four[i].dist, 0.0f);
                EXPECT_LT(four[i].dist, float(dim) * 4.0f);
                if (i > 0) {
                    EXPECT_LE(four[i - 1].dist, four[i].dist);
                }
            }
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(two[i].dist, four[i].dist);
                EXPECT_EQ(two[i].id, four[i].id);
            }
        }
    }
    // 1D: the nearest point of x = 0.3 lies in cell -1, 0 or 1.
    UT_CellNoiseHit hit[2];
    UTcellNoise(0.3f, hit, 2);
    bool found = false;
    for (long long c = -1; c <= 1; ++c) {
        const long long cc[4] = {c, 0, 0, 0};
        const unsigned h = refHash(1, cc);
        found = found || hit[0].id == h || hit[0].id == h + 1;
    }
    EXPECT_TRUE(found);
}

// Periodic forms repeat every period; period 1 makes every cell along the
// axis use the same pair; -0.25 lies in cell -1, which period 4 wraps to 3.
TEST(UT_CellNoiseTest, PeriodicWrapping)
{
    auto same = [](const UT_CellNoiseHit *a, const UT_CellNoiseHit *b) {
        for (int i = 0; i < 4; ++i)
            if (a[i].dist != b[i].dist || a[i].id != b[i].id)
                return false;
        return true;
    };
    UT_CellNoiseHit a[4], b[4];
    for (float x : {0.375f, -2.625f, 3.5f, 0.0f}) {
        UTcellNoisePeriodic(x, a, 4, 4);
        UTcellNoisePeriodic(x + 4.0f, b, 4, 4);
        EXPECT_TRUE(same(a, b)) << x;
        UTcellNoisePeriodic(x - 8.0f, b, 4, 4);
        EXPECT_TRUE(same(a, b)) << x;
        UTcellNoisePeriodic(x + 5.0f, b, 4, 1);
        UTcellNoisePeriodic(x, a, 4, 1);
        EXPECT_TRUE(same(a, b)) << x;
    }
    UTcellNoisePeriodic(-0.25f, a, 4, 4);
    UTcellNoisePeriodic(3.75f, b, 4, 4);
    EXPECT_TRUE(same(a, b));
    // Period 0 does not wrap: same as the plain form.
    UTcellNoisePeriodic(-0.25f, a, 4, 0);
    UTcellNoise(-0.25f, b, 4);
    EXPECT_TRUE(same(a, b));

    // Shifting each axis of a 2D to 4D point by its period.
    const float base[4] = {0.375f, -1.625f, 2.8125f, -3.0625f};
    const int per[4] = {3, 5, 2, 6};
    for (int dim = 2; dim <= 4; ++dim) {
        search(dim, base, per, a, 4);
        for (int axis = 0; axis < dim; ++axis) {
            float q[4] = {base[0], base[1], base[2], base[3]};
            q[axis] += float(per[axis]);
            search(dim, q, per, b, 4);
            EXPECT_TRUE(same(a, b)) << "dim " << dim << " axis " << axis;
        }
    }
}

// Counts outside 1..4 and odd inputs stay defined: n <= 0 writes nothing,
// n > 4 fills four entries; infinite and NaN coordinates give finite
// distances.
TEST(UT_CellNoiseTest, OddArguments)
{
    UT_CellNoiseHit out[6];
    for (auto &h : out)
        h = {-1.0f, 77u};
    UTcellNoise(0.5f, out, 0);
    EXPECT_EQ(out[0].dist, -1.0f);
    UTcellNoise(0.5f, out, 6);
    UT_CellNoiseHit four[4];
    UTcellNoise(0.5f, four, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i].dist, four[i].dist);
    EXPECT_EQ(out[4].dist, -1.0f);

    const float odd[] = {INFINITY, -INFINITY, NAN, 3.0e38f, 2147483520.0f};
    for (float v : odd) {
        const float p[4] = {v, v, v, v};
        for (int dim = 1; dim <= 4; ++dim) {
            search(dim, p, nullptr, four, 4);
            for (const auto &h : four)
                EXPECT_TRUE(std::isfinite(h.dist)) << v << " dim " << dim;
            const int per[4] = {3, 3, 3, 3};
            search(dim, p, per, four, 4);
            for (const auto &h : four)
                EXPECT_TRUE(std::isfinite(h.dist)) << v << " dim " << dim;
        }
    }
}
