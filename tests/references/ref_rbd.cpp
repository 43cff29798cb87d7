// Reference answers for the rigid-body collision tests
// (tests/gu/GU_RBDGeometryTest.cpp), written to the path in argv[1]:
//   obb a0 a1 a2 b0 b1 b2 R00 .. R22 T0 T1 T2 overlap
//     random oriented-box pairs, b placed in a's frame by (R, T) (column
//     vectors), and whether FCL's OBB test finds them overlapping;
//   soup1 / soup2 x0 y0 z0 x1 y1 z1 x2 y2 z2
//     two random triangle soups in their bodies' frames;
//   place1 / place2 r00 .. r22 p0 p1 p2
//     the bodies' placements (a body point p lies at p·r + p in the world);
//   hit i j
//     the pairs (triangle i of soup1, triangle j of soup2) that CGAL's
//     do_intersect finds touching in the world.
// Every number is written as the float the test reads back, and the
// references are computed from those floats.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <fcl/math/bv/OBB.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

typedef CGAL::Exact_predicates_exact_constructions_kernel K;

struct Rng {
    uint64_t s = 0x2545F4914F6CDD1DULL;
    double next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(s >> 11) * (1.0 / 9007199254740992.0);
    }
    float in(double lo, double hi) { return float(lo + (hi - lo) * next()); }
};

// A random rotation (row-major, rounded to float) from a unit quaternion.
void rotation(Rng &g, float m[9])
{
    double q[4], l = 0;
    for (double &x : q) {
        x = g.next() * 2 - 1;
        l += x * x;
    }
    l = std::sqrt(l);
    for (double &x : q)
        x /= l;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                         2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; i++)
        m[i] = float(r[i]);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    Rng g;
    std::fprintf(out, "# Written by tests/references/ref_rbd.cpp (FCL OBB::overlap, CGAL do_intersect)\n");
    for (int c = 0; c < 400; c++) {
        float a[3], b[3], R[9], T[3];
        for (float &v : a)
            v = g.in(0.1, 1.0);
        for (float &v : b)
            v = g.in(0.1, 1.0);
        rotation(g, R);
        for (float &v : T)
            v = g.in(-2.2, 2.2);
        fcl::OBB<double> A, B;
        A.axis.setIdentity();
        A.To.setZero();
        A.extent = fcl::Vector3<double>(a[0], a[1], a[2]);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                B.axis(i, j) = R[3 * i + j];
        B.To = fcl::Vector3<double>(T[0], T[1], T[2]);
        B.extent = fcl::Vector3<double>(b[0], b[1], b[2]);
        std::fprintf(out, "obb");
        for (float v : a)
            std::fprintf(out, " %.9g", v);
        for (float v : b)
            std::fprintf(out, " %.9g", v);
        for (float v : R)
            std::fprintf(out, " %.9g", v);
        for (float v : T)
            std::fprintf(out, " %.9g", v);
        std::fprintf(out, " %d\n", A.overlap(B) ? 1 : 0);
    }

    const int n = 40;
    std::vector<float> soup[2];
    float place[2][12];
    for (int s = 0; s < 2; s++) {
        for (int t = 0; t < n; t++) {
            float c[3];
            for (float &v : c)
                v = g.in(-1.0, 1.0);
            for (int k = 0; k < 3; k++)
                for (int d = 0; d < 3; d++)
                    soup[s].push_back(c[d] + g.in(-0.45, 0.45));
        }
        rotation(g, place[s]);
        for (int d = 0; d < 3; d++)
            place[s][9 + d] = g.in(-0.3, 0.3);
        for (int t = 0; t < n; t++) {
            std::fprintf(out, "soup%d", s + 1);
            for (int k = 0; k < 9; k++)
                std::fprintf(out, " %.9g", soup[s][9 * t + k]);
            std::fprintf(out, "\n");
        }
        std::fprintf(out, "place%d", s + 1);
        for (float v : place[s])
            std::fprintf(out, " %.9g", v);
        std::fprintf(out, "\n");
    }
    // The world triangles: p·r + pos, in double from the written floats.
    std::vector<K::Triangle_3> world[2];
    for (int s = 0; s < 2; s++)
        for (int t = 0; t < n; t++) {
            K::Point_3 p[3];
            for (int k = 0; k < 3; k++) {
                const float *q = &soup[s][9 * t + 3 * k];
                double w[3];
                for (int d = 0; d < 3; d++)
                    w[d] = double(q[0]) * place[s][d] + double(q[1]) * place[s][3 + d] +
                           double(q[2]) * place[s][6 + d] + place[s][9 + d];
                p[k] = K::Point_3(w[0], w[1], w[2]);
            }
            world[s].emplace_back(p[0], p[1], p[2]);
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (CGAL::do_intersect(world[0][size_t(i)], world[1][size_t(j)]))
                std::fprintf(out, "hit %d %d\n", i, j);
    std::fclose(out);
    return 0;
}
