// Closest points of a bumpy triangle mesh to scattered points, answered by
// CGAL's AABB tree (AABB_tree::closest_point), for the ray operator's
// minimum-distance tree. Writes the mesh, the points and the answers.
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <cmath>
#include <cstdio>
#include <vector>

typedef CGAL::Simple_cartesian<double> K;
typedef K::Point_3 Point;
typedef K::Triangle_3 Triangle;
typedef std::vector<Triangle>::iterator Iterator;
typedef CGAL::AABB_triangle_primitive<K, Iterator> Primitive;
typedef CGAL::AABB_traits<K, Primitive> Traits;
typedef CGAL::AABB_tree<Traits> Tree;

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s fixture.txt\n", argv[0]);
        return 1;
    }
    // A 24 x 24 grid of quads over [-3, 3]^2 with a bumpy height, each
    // quad split along its first diagonal; coordinates rounded to floats.
    const int n = 25;
    std::vector<float> vx, vy, vz;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            float x = -3.0f + 6.0f * float(i) / float(n - 1);
            float y = -3.0f + 6.0f * float(j) / float(n - 1);
            float z = float(0.4 * std::sin(1.3 * x) * std::cos(0.9 * y) + 0.05 * x);
            vx.push_back(x);
            vy.push_back(y);
            vz.push_back(z);
        }
    std::vector<int> tris;
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            int a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    std::vector<Triangle> triangles;
    for (size_t t = 0; t < tris.size(); t += 3) {
        auto P = [&](int k) { return Point(vx[size_t(k)], vy[size_t(k)], vz[size_t(k)]); };
        triangles.emplace_back(P(tris[t]), P(tris[t + 1]), P(tris[t + 2]));
    }
    Tree tree(triangles.begin(), triangles.end());
    tree.accelerate_distance_queries();

    // Points above, below, inside the mesh's box and far outside it.
    std::vector<float> px, py, pz;
    unsigned s = 12345u;
    auto rnd = [&s]() {
        s = s * 1103515245u + 12345u;
        return double((s >> 8) & 0xffff) / 65535.0;
    };
    for (int k = 0; k < 200; k++) {
        double spread = k < 150 ? 3.5 : 12.0;
        px.push_back(float((rnd() * 2 - 1) * spread));
        py.push_back(float((rnd() * 2 - 1) * spread));
        pz.push_back(float((rnd() * 2 - 1) * (k < 150 ? 1.5 : 12.0)));
    }

    FILE *f = std::fopen(argv[1], "w");
    if (!f)
        return 1;
    std::fprintf(f, "# CGAL AABB_tree::closest_point of points to a triangle mesh\n");
    std::fprintf(f, "vertices %zu\n", vx.size());
    for (size_t k = 0; k < vx.size(); k++)
        std::fprintf(f, "%.9g %.9g %.9g\n", double(vx[k]), double(vy[k]), double(vz[k]));
    std::fprintf(f, "triangles %zu\n", tris.size() / 3);
    for (size_t t = 0; t < tris.size(); t += 3)
        std::fprintf(f, "%d %d %d\n", tris[t], tris[t + 1], tris[t + 2]);
    std::fprintf(f, "points %zu\n", px.size());
    for (size_t k = 0; k < px.size(); k++) {
        Point q(px[k], py[k], pz[k]);
        Point c = tree.closest_point(q);
        double d = std::sqrt(CGAL::squared_distance(q, c));
        std::fprintf(f, "%.9g %.9g %.9g %.17g %.17g %.17g %.17g\n", double(px[k]), double(py[k]),
                     double(pz[k]), d, c.x(), c.y(), c.z());
    }
    std::fclose(f);
    return 0;
}
