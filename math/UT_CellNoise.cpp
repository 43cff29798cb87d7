/*
 * Finds the nearest feature points of a sample by visiting its home cell and the direct
 * neighbours. The public functions pass their coordinates to search1 to search4, where setup
 * splits the sample into cell and grid position, visit hashes a cell to a table slot and offers
 * its two points, and finish converts the kept hits. Search carries the sorted hit list whose last
 * distance prunes later cells. The table of point pairs is shared by all searches, built once
 * under a once flag and only read afterwards.
 */
#include "math/UT_CellNoise.h"

#include <atomic>
#include <climits>
#include <mutex>

#include "math/UT_Floor.h"
#include "math/UT_Noise.h"

namespace {

const int theSteps = 8192;      // grid steps per cell
const int theHalf = 4096;       // grid position splitting near from far
const int theMinPairDist = 670761; // 819^2: pairs closer are refilled

// pt[0] and pt[1] are the two points, each as x, y, z, w. Searches in fewer dimensions read the
// leading coordinates only.
struct Pair {
    int pt[2][4];
};

// The point-pair table: static storage, lives for the whole program.
Pair thePairs[1024];
std::atomic<bool> theBuilt(false);
std::once_flag theBuildOnce;

// The table depends on the seed, the slot order and the order of the draws; changing any of them
// changes the noise everywhere.
void buildTable()
{
    unsigned state = 4012u;
    for (int s = 1023; s >= 0; --s) {
        int c[8];
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Filled from the second point's w back to the first point's x.
            for (int i = 7; i >= 0; --i) {
                state = UTnoiseNext(state);
                c[i] = int(state & 8191u);
            }
            // The distance covers all four axes, so a pair can lie closer than the limit in the
            // leading axes alone. After the fourth attempt the last draw is kept whatever its
            // distance.
            int d = 0;
            for (int a = 0; a < 4; ++a)
                d += (c[a] - c[a + 4]) * (c[a] - c[a + 4]);
            if (d >= theMinPairDist)
                break;
        }
        for (int a = 0; a < 4; ++a) {
            thePairs[s].pt[0][a] = c[a];
            thePairs[s].pt[1][a] = c[a + 4];
        }
    }
    theBuilt.store(true, std::memory_order_release);
}

inline void ensureTable()
{
    // The acquire load pairs with the release store at the end of buildTable: a thread that reads
    // true also sees the finished table and skips call_once.
    if (!theBuilt.load(std::memory_order_acquire))
        UTcellNoiseInit();
}

// Products wrap modulo 2^32. Each dimension has its own multipliers, so a 2D cell and the 3D cell
// with z = 0 generally get different points.
inline unsigned cellHash(int dim, const unsigned *c)
{
    switch (dim) {
    case 1:
        return c[0] * 1664525u + 1013904223u;
    case 2:
        return (c[0] * 508543517u) ^ (c[1] * 3055358031u);
    case 3:
        return (c[0] * 35455517u) ^ (c[1] * 273616975u) ^
               (c[2] * 520220703u);
    default:
        return (c[0] * 3508535837u) ^ (c[1] * 827265871u) ^
               (c[2] * 33493023u) ^ (c[3] * 402440561u);
    }
}

// Offsets below are indices 0, 1, 2 for the -1, home and +1 cells.
enum { M = 0, H = 1, P = 2 };

// State of one search: the hits sorted by distance, and per axis the values of the lower, home and
// upper cell, so that a cell is described by one index per axis.
struct Search {
    int dim;
    int n;
    int last;
    int dist[UT_CELLNOISE_MAXHITS];
    unsigned ids[UT_CELLNOISE_MAXHITS];
    int pos[4][3];      // the sample's grid position seen from each cell
    int bound[4][3];    // the per-axis lower bound of each cell
    unsigned cell[4][3]; // the coordinate each cell hashes with
    int near[4];
    int far[4];

    // The distance a new point has to beat. It remains INT_MAX until n points have been found, so
    // nothing is pruned before the list is full.
    int limit() const { return dist[last]; }

    void insert(int q, unsigned id)
    {
        // While the list is filling, the INT_MAX sentinel moves up one place with each insert;
        // once last reaches n - 1, the farthest hit is overwritten. Equal distances keep the order
        // in which they were found.
        if (last < n - 1)
            ++last;
        int i = last;
        for (; i > 0 && dist[i - 1] > q; --i) {
            dist[i] = dist[i - 1];
            ids[i] = ids[i - 1];
        }
        dist[i] = q;
        ids[i] = id;
    }

    // Squares only add up, so a partial sum that reaches the limit already rules the point out. A
    // tie with the last hit is rejected too.
    void tryPoint(const int *pt, const int *off, unsigned id)
    {
        int sum = 0;
        for (int a = 0; a < dim; ++a) {
            const int d = pt[a] - pos[a][off[a]];
            sum += d * d;
            if (sum >= limit())
                return;
        }
        insert(sum, id);
    }

    void visit(const int *off)
    {
        int b = 0;
        unsigned c[4] = {0u, 0u, 0u, 0u};
        for (int a = 0; a < dim; ++a) {
            b += bound[a][off[a]];
            c[a] = cell[a][off[a]];
        }
        if (b >= limit())
            return;
        const unsigned h = cellHash(dim, c);
        // The low ten bits choose the slot while the identifier keeps the full hash: h = 1025
        // reads slot 1 and gives the identifiers 1025 and 1026. Cells that share a slot have the
        // same layout but can still be told apart.
        const Pair &pair = thePairs[h & 1023u];
        tryPoint(pair.pt[0], off, h);
        tryPoint(pair.pt[1], off, h + 1u);
    }

    void visit(int x, int y = H, int z = H, int w = H)
    {
        const int off[4] = {x, y, z, w};
        visit(off);
    }
};

// Prepares the search of a point p of `dim` axes; periods may be null.
bool setup(Search &s, int dim, const float *p, const int *periods, int n)
{
    ensureTable();
    if (n <= 0)
        return false;
    s.dim = dim;
    s.n = n < UT_CELLNOISE_MAXHITS ? n : UT_CELLNOISE_MAXHITS;
    s.last = 0;
    // Only the first entry needs a value, because inserts fill the others. Even in 1D the three
    // cells offer six points, more than the four entries a search can hold.
    s.dist[0] = INT_MAX;
    s.ids[0] = 0;
    for (int a = 0; a < dim; ++a) {
        float f = p[a];
        int c;
        UTfloorFrac(f, c);
        const int g = int(f * 8191.0);
        // The sample is moved into each cell's frame instead of moving the table points. With g =
        // 1000 it stands at 9192 seen from the lower cell and at -7192 seen from the upper one.
        // Four squared differences of at most 16383 still fit an int.
        s.pos[a][M] = g + theSteps;
        s.pos[a][H] = g;
        s.pos[a][P] = g - theSteps;
        // Squared distance to the side shared with that neighbour; no point in the neighbour can
        // be nearer, so skipping on it loses no hit.
        s.bound[a][M] = g * g;
        s.bound[a][H] = 0;
        s.bound[a][P] = (g - theSteps) * (g - theSteps);
        const int period = periods ? periods[a] : 0;
        if (period > 0) {
            // The remainder of a negative cell is negative and has to be lifted. With period 5,
            // cell -1 becomes 4 with neighbours 3 and 0; cell 5 becomes 0 with neighbours 4 and 1.
            int w = c % period;
            if (w < 0)
                w += period;
            s.cell[a][M] = unsigned(w == 0 ? period - 1 : w - 1);
            s.cell[a][H] = unsigned(w);
            s.cell[a][P] = unsigned((w + 1) % period);
        } else {
            // Unsigned: the neighbours of the extreme cells wrap around.
            s.cell[a][M] = unsigned(c) - 1u;
            s.cell[a][H] = unsigned(c);
            s.cell[a][P] = unsigned(c) + 1u;
        }
        // The nearer side goes first so that the limit shrinks early and the far side is more
        // often skipped.
        s.near[a] = g < theHalf ? M : P;
        s.far[a] = g < theHalf ? P : M;
    }
    return true;
}

void finish(const Search &s, UT_CellNoiseHit *out)
{
    for (int i = s.n - 1; i >= 0; --i) {
        // 67108864 is 8192 squared, which turns grid steps into cell units: half a cell, 4096
        // steps, gives 0.25.
        out[i].dist = float(double(s.dist[i]) * (1.0 / 67108864.0));
        out[i].id = s.ids[i];
    }
}

void search1(const float *p, const int *periods, UT_CellNoiseHit *out, int n)
{
    Search s;
    if (!setup(s, 1, p, periods, n))
        return;
    s.visit(H);
    s.visit(M);
    s.visit(P);
    finish(s, out);
}

void search2(const float *p, const int *periods, UT_CellNoiseHit *out, int n)
{
    static const int order[8][2] = {{H, M}, {H, P}, {M, H}, {P, H},
                                    {M, M}, {M, P}, {P, M}, {P, P}};
    Search s;
    if (!setup(s, 2, p, periods, n))
        return;
    s.visit(H, H);
    for (const auto &o : order)
        s.visit(o[0], o[1]);
    finish(s, out);
}

void search3(const float *p, const int *periods, UT_CellNoiseHit *out, int n)
{
    static const int plainOrder[8][2] = {{H, M}, {H, P}, {M, H}, {P, H},
                                         {M, M}, {P, M}, {M, P}, {P, P}};
    static const int periodicOrder[8][2] = {{M, H}, {P, H}, {H, M},
                                            {M, M}, {P, M}, {H, P},
                                            {M, P}, {P, P}};
    // Since pruning loses no closer point, the visiting order affects only the work done and which
    // of several equally distant points is listed first or kept. Reordering can therefore change
    // identifiers on ties.
    const int(*order)[2] = periods ? periodicOrder : plainOrder;
    Search s;
    if (!setup(s, 3, p, periods, n))
        return;
    const int layers[3] = {H, s.near[2], s.far[2]};
    // The centre column is visited first to tighten the limit, which is why the order tables leave
    // out the pair (H, H).
    s.visit(H, H, H);
    s.visit(H, H, layers[1]);
    s.visit(H, H, layers[2]);
    for (int z : layers) {
        if (s.bound[2][z] >= s.limit())
            continue;
        for (int i = 0; i < 8; ++i)
            s.visit(order[i][0], order[i][1], z);
    }
    finish(s, out);
}

void search4(const float *p, const int *periods, UT_CellNoiseHit *out, int n)
{
    static const int order[9][2] = {{H, H}, {M, H}, {P, H}, {H, M}, {H, P},
                                    {M, M}, {P, M}, {M, P}, {P, P}};
    Search s;
    if (!setup(s, 4, p, periods, n))
        return;
    // Whole w layers, then z layers within them, are skipped on their partial bounds before any
    // cell is hashed. The order table includes (H, H) here, as no cell has been visited
    // beforehand.
    const int wLayers[3] = {H, s.near[3], s.far[3]};
    const int zLayers[3] = {H, s.near[2], s.far[2]};
    for (int w : wLayers) {
        if (s.bound[3][w] >= s.limit())
            continue;
        for (int z : zLayers) {
            if (s.bound[3][w] + s.bound[2][z] >= s.limit())
                continue;
            for (const auto &o : order)
                s.visit(o[0], o[1], z, w);
        }
    }
    finish(s, out);
}

} // namespace

void UTcellNoiseInit()
{
    std::call_once(theBuildOnce, buildTable);
}

void UTcellNoisePair(int slot, UT_CellNoisePoint &first,
                     UT_CellNoisePoint &second)
{
    ensureTable();
    // The mask brings any slot into the table: 1024 reads slot 0 and -1 reads slot 1023.
    const Pair &pair = thePairs[unsigned(slot) & 1023u];
    first = {pair.pt[0][0], pair.pt[0][1], pair.pt[0][2], pair.pt[0][3]};
    second = {pair.pt[1][0], pair.pt[1][1], pair.pt[1][2], pair.pt[1][3]};
}

void UTcellNoise(float x, UT_CellNoiseHit *out, int n)
{
    search1(&x, nullptr, out, n);
}

void UTcellNoise(const float p[2], UT_CellNoiseHit *out, int n)
{
    search2(p, nullptr, out, n);
}

void UTcellNoise(const UT_Vector3 &p, UT_CellNoiseHit *out, int n)
{
    const float q[3] = {p.x(), p.y(), p.z()};
    search3(q, nullptr, out, n);
}

void UTcellNoise(const UT_Vector4 &p, UT_CellNoiseHit *out, int n)
{
    const float q[4] = {p.x(), p.y(), p.z(), p.w()};
    search4(q, nullptr, out, n);
}

void UTcellNoisePeriodic(float x, UT_CellNoiseHit *out, int n, int period)
{
    search1(&x, &period, out, n);
}

void UTcellNoisePeriodic(const float p[2], UT_CellNoiseHit *out, int n,
                         int px, int py)
{
    const int per[2] = {px, py};
    search2(p, per, out, n);
}

void UTcellNoisePeriodic(const UT_Vector3 &p, UT_CellNoiseHit *out, int n,
                         int px, int py, int pz)
{
    const float q[3] = {p.x(), p.y(), p.z()};
    const int per[3] = {px, py, pz};
    search3(q, per, out, n);
}

void UTcellNoisePeriodic(const UT_Vector4 &p, UT_CellNoiseHit *out, int n,
                         int px, int py, int pz, int pw)
{
    const float q[4] = {p.x(), p.y(), p.z(), p.w()};
    const int per[4] = {px, py, pz, pw};
    search4(q, per, out, n);
}
