/*
 * Checks loop trees against an outside reference. Each case writes its loops as sampled polygons,
 * plus random points, to a scratch file, then links the loops and builds one tree from them. A
 * Python script reads the file and prints an area followed by one line per point, which the test
 * compares with the tree's own area and inside answers.
 */
#include "GdTestDetail.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace {

// A closed rational quadratic circle loop (four quarter pieces).
GD_TrimLoop *gdCircleLoop(float cx, float cy, float r, int clockwise)
{
    const float s = float(M_SQRT1_2);
    const float q[9][3] = {{1, 0, 1}, {1, 1, s},  {0, 1, 1},  {-1, 1, s}, {-1, 0, 1},
                           {-1, -1, s}, {0, -1, 1}, {1, -1, s}, {1, 0, 1}};
    auto *l = new GD_TrimLoop;
    for (int k = 0; k < 4; k++) {
        auto *p = new GD_TrimBezierPiece;
        p->setSize(3, float(k), 1, 1);
        for (int j = 0; j < 3; j++) {
            // Neighbouring pieces share an end row: k = 1 reads rows 2, 3 and 4, starting where k
            // = 0 stopped.
            const float *c = q[2 * k + j];
            // Negating y keeps the start at (cx + r, cy) but reverses the direction of travel.
            float w = c[2], y = clockwise ? -c[1] : c[1];
            p->points[size_t(j)] = UT_Vector3((cx + r * c[0]) * w, (cy + r * y) * w, w);
        }
        p->computeBBox();
        l->appendPiece(p);
    }
    l->close(0);
    return l;
}

void gdWriteLoop(std::ostream &os, const GD_TrimLoop &l)
{
    std::vector<UT_Vector3> pts;
    l.sample(4000, pts, 1);
    os << "loop";
    // The last sample is left out; writing the bound as i + 1 also keeps an empty list from
    // wrapping the unsigned size.
    for (size_t i = 0; i + 1 < pts.size(); i++)
        os << " " << pts[i].x() << " " << pts[i].y();
    os << "\n";
}

} // namespace

TEST(GD_TrimReferenceTest, TreesAgreeWithShapely)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *name;
        std::vector<GD_TrimLoop *> loops;
    } cases[] = {
        {"overlapping circles with a hole",
         {gdCircleLoop(0.4f, 0.5f, 0.25f, 0), gdCircleLoop(0.62f, 0.55f, 0.22f, 0),
          gdLoop({0.3f, 0.45f, 0.3f, 0.55f, 0.4f, 0.55f, 0.4f, 0.45f})}},
        {"square and circle crossing",
         {gdLoop({0.1f, 0.1f, 0.6f, 0.1f, 0.6f, 0.6f, 0.1f, 0.6f}), gdCircleLoop(0.6f, 0.6f, 0.3f, 0)}},
        {"island in a hole",
         {gdLoop({0, 0, 1, 0, 1, 1, 0, 1}), gdCircleLoop(0.5f, 0.5f, 0.4f, 1),
          gdCircleLoop(0.5f, 0.5f, 0.2f, 0)}},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uni(0, 1);
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ScratchDir dir;
        std::vector<UT_Vector2> pts;
        {
            std::ofstream os(dir.file("loops.txt"));
            // Nine significant digits bring a float back exactly, so both sides judge the same
            // points.
            os.precision(9);
            for (GD_TrimLoop *l : c.loops)
                gdWriteLoop(os, *l);
            for (int i = 0; i < 300; i++) {
                pts.push_back(UT_Vector2(uni(rng), uni(rng)));
                os << "point " << pts.back().x() << " " << pts.back().y() << "\n";
            }
        }
        // buildTree gets only the first loop, so the others must be reachable through next.
        for (size_t i = 0; i + 1 < c.loops.size(); i++)
            c.loops[i]->next = c.loops[i + 1];
        std::unique_ptr<GD_TrimLoop> tree(c.loops[0]->buildTree(0, 0, nullptr, nullptr));
        ASSERT_TRUE(tree);
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/geo/trim_loops_ref.py' '" + dir.file("loops.txt") + "'",
                                     &out),
                  0);
        std::istringstream is(out);
        std::string word;
        double area;
        is >> word >> area;
        EXPECT_NEAR(gdTreeArea(tree.get()), area, 1e-3 * area);
        int checked = 0;
        for (const UT_Vector2 &p : pts) {
            int in, far;
            is >> word >> in >> far;
            // The script's line must be consumed even for a skipped point, or later answers would
            // pair with the wrong points.
            if (!far)
                continue;
            checked++;
            EXPECT_EQ(tree->isInsideTree(p.x(), p.y(), 0), in) << p.x() << " " << p.y();
        }
        // Keeps the case from passing with most points skipped: at least 251 of the 300 must be
        // compared.
        EXPECT_GT(checked, 250);
    }
}
