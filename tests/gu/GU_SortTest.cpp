// The point and primitive sorts against numpy's stable argsort of the
// same keys, glibc's drand48 replayed in Python, and the fixed orders of
// vertex order, shift and reverse.
#include "gu/GU_Sort.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "tests/gu/GQ_TestMeshes.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"

namespace {

using gqtest::addPoints;
using gqtest::poly;

// The element numbers of the array, in array order.
std::vector<int>
numbers(const UT_PtrArray &a)
{
    std::vector<int> out;
    for (unsigned i = 0; i < a.count(); i++)
        out.push_back(static_cast<const GB_Element *>(a[i])->getNum());
    return out;
}

UT_PtrArray
pointArray(const GU_Detail &d)
{
    UT_PtrArray a;
    for (unsigned i = 0; i < d.numPoints(); i++)
        a.append(d.point(i));
    return a;
}

UT_PtrArray
primArray(const GU_Detail &d)
{
    UT_PtrArray a;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        a.append(d.primitive(i));
    return a;
}

std::vector<int>
iota(int n, int from = 0)
{
    std::vector<int> v;
    for (int i = 0; i < n; i++)
        v.push_back(from + i);
    return v;
}

// A repeatable source of small numbers: 0 .. n - 1.
struct Lcg {
    unsigned s;
    int operator()(int n)
    {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % unsigned(n));
    }
};

struct SortCase {
    const char *name;
    const char *what; // "points" or "prims"
    const char *kind;
    std::vector<double> args;
    // Words after the arguments ("stop N": an interruption at element N).
    const char *tail = "";
};

// Runs sort_ref.py over the detail's points and polygons.
std::map<std::string, std::vector<int>>
reference(const GU_Detail &d, const std::vector<SortCase> &cases)
{
    std::ostringstream in;
    in.precision(9);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        in << "point " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        in << "prim";
        const GEO_Primitive *p = d.primitive(i);
        for (int k = 0; k < p->getVertexCount(); k++)
            in << " " << p->getVertex(unsigned(k)).getPt()->getNum();
        in << "\n";
    }
    for (const SortCase &c : cases) {
        in << "case " << c.name << " " << c.what << " " << c.kind;
        for (double a : c.args)
            in << " " << a;
        in << " " << c.tail << "\n";
    }
    std::map<std::string, std::vector<int>> refs;
    kvtest::ScratchDir dir;
    std::string out;
    if (!kvtest::writeFile(dir.file("sort.txt"), in.str()) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/gu/sort_ref.py' '" + dir.file("sort.txt") + "'",
                           &out) != 0)
        return refs;
    std::istringstream rs(out);
    std::string line;
    while (std::getline(rs, line)) {
        std::istringstream ls(line);
        std::string name;
        ls >> name;
        int v;
        while (ls >> v)
            refs[name].push_back(v);
    }
    return refs;
}

// Forty points on a coarse lattice, so that keys tie exactly and the
// ties show the order by number; and triangles over them.
void
latticeDetail(GU_Detail &d)
{
    std::vector<UT_Vector3> pos;
    unsigned s = 12345;
    auto next = [&s]() {
        s = s * 1103515245u + 12345u;
        return int((s >> 16) % 7) - 3;
    };
    for (int i = 0; i < 40; i++) {
        int x = next(), y = next(), z = next();
        pos.emplace_back(float(x), float(y) * 0.5f, float(z));
    }
    auto p = addPoints(d, pos);
    for (int i = 0; i + 2 < 40; i += 3)
        poly(d, p, {i, i + 1, i + 2});
}

UT_Vector3
vec(const std::vector<double> &v, size_t at)
{
    return UT_Vector3(static_cast<float>(v[at]), static_cast<float>(v[at + 1]),
                      static_cast<float>(v[at + 2]));
}

void
applySort(GU_Detail &d, UT_PtrArray &a, const SortCase &c, GU_SortScratch *scratch)
{
    const bool pts = std::string(c.what) == "points";
    const std::string kind = c.kind;
    const auto &v = c.args;
    if (kind == "axis") {
        if (pts)
            GUsortPointsByAxis(a, int(v[0]), scratch);
        else
            GUsortPrimsByAxis(a, int(v[0]), scratch);
    } else if (kind == "prox") {
        const UT_Vector3 c3 = vec(v, 0);
        if (pts)
            GUsortPointsByProximity(&d, a, c3, scratch);
        else
            GUsortPrimsByProximity(&d, a, c3, scratch);
    } else if (kind == "vector") {
        const UT_Vector3 o = vec(v, 0), dir = vec(v, 3);
        if (pts)
            GUsortPointsByVector(&d, a, o, dir, scratch);
        else
            GUsortPrimsByVector(&d, a, o, dir, scratch);
    } else if (kind == "random") {
        GUshuffle(a, int(v[0]));
    } else if (kind == "shift") {
        GUshift(a, int(v[0]));
    } else if (kind == "reverse") {
        GUreverse(a);
    }
}

TEST(GU_SortTest, OrdersMatchNumpyAndDrand48)
{
    GU_Detail d;
    latticeDetail(d);
    const std::vector<SortCase> cases = {
        {"px", "points", "axis", {0}},
        {"py", "points", "axis", {1}},
        {"pz", "points", "axis", {2}},
        {"pprox", "points", "prox", {1, 0.5, -1}},
        {"pvec", "points", "vector", {0, 0, 0, 1, 2, 0}},
        // Off the line through the world origin: the feet of the points lie
        // on both sides of the origin's foot.
        {"pvec_off", "points", "vector", {3, 5, -2, 0, 0, 1}},
        {"pvec_neg", "points", "vector", {-4, 1, 2, -1, 0, 0.5}},
        {"prand0", "points", "random", {0}},
        {"prand1", "points", "random", {1}},
        {"prand2", "points", "random", {2}},
        {"prand77", "points", "random", {77}},
        {"pshift3", "points", "shift", {3}},
        {"pshift_n", "points", "shift", {40}},
        {"pshift_m1", "points", "shift", {-1}},
        {"prev", "points", "reverse", {}},
        {"tx", "prims", "axis", {0}},
        {"tz", "prims", "axis", {2}},
        {"tprox", "prims", "prox", {0.25, 0.1, 0.3}},
        {"tvec", "prims", "vector", {0, 0, 0, 0, -1, 1}},
        {"trand5", "prims", "random", {5}},
        {"tshift_m1", "prims", "shift", {-1}},
        {"trev", "prims", "reverse", {}},
    };
    auto refs = reference(d, cases);
    ASSERT_EQ(refs.size(), cases.size());
    GU_SortScratch scratch;
    for (const SortCase &c : cases) {
        SCOPED_TRACE(c.name);
        const bool pts = std::string(c.what) == "points";
        UT_PtrArray a = pts ? pointArray(d) : primArray(d);
        // Every other case through a kept scratch, the rest with its own.
        applySort(d, a, c, (&c - cases.data()) % 2 ? &scratch : nullptr);
        EXPECT_EQ(numbers(a), refs[c.name]);
    }
    // Fixed facts of the table: n and 0 leave the order, -1 moves the first
    // element to the end, seeds 1 and 2 differ.
    EXPECT_EQ(refs["pshift_n"], iota(40));
    std::vector<int> m1 = iota(39, 1);
    m1.push_back(0);
    EXPECT_EQ(refs["pshift_m1"], m1);
    EXPECT_NE(refs["prand1"], refs["prand2"]);
}

TEST(GU_SortTest, VertexOrderPutsUnusedPointsLast)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    poly(d, p, {4, 1, 3});
    UT_PtrArray a = pointArray(d);
    GUsortPointsByVertexOrder(&d, a);
    EXPECT_EQ(numbers(a), (std::vector<int>{4, 1, 3, 0, 2, 5}));
}

TEST(GU_SortTest, DegenerateInputsKeepTheOrder)
{
    GU_Detail d;
    auto p = addPoints(d, {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}, {NAN, 0, 0}, {0, 0, 0}});
    struct Case {
        const char *what;
        std::function<void(UT_PtrArray &)> sort;
        std::vector<int> order;
    } cases[] = {
        // Within 1e-5 of zero on every axis: nothing happens.
        {"zero direction", [&](UT_PtrArray &a) {
             GUsortPointsByVector(&d, a, UT_Vector3(0, 0, 0), UT_Vector3(0, 9e-6f, -9e-6f));
         }, {0, 1, 2, 3, 4}},
        // A key that is not a number goes last; the others still sort.
        {"nan by x", [&](UT_PtrArray &a) { GUsortPointsByAxis(a, 0); }, {4, 1, 2, 0, 3}},
        {"nan along x", [&](UT_PtrArray &a) {
             GUsortPointsByVector(&d, a, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0));
         }, {4, 1, 2, 0, 3}},
        {"bad axis acts as x", [&](UT_PtrArray &a) { GUsortPointsByAxis(a, 7); }, {4, 1, 2, 0, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_PtrArray a = pointArray(d);
        c.sort(a);
        EXPECT_EQ(numbers(a), c.order);
    }
    // One element or none: nothing moves.
    UT_PtrArray one;
    one.append(p[2]);
    GUreverse(one);
    GUshuffle(one, 3);
    GUshift(one, -5);
    EXPECT_EQ(numbers(one), (std::vector<int>{2}));
    UT_PtrArray none;
    GUshuffle(none, 1);
    GUshift(none, 3);
    GUsortPointsByAxis(none, 1);
    EXPECT_EQ(none.count(), 0u);
}

} // namespace

namespace {

TEST(GU_SortTest, VertexShiftAndReversal)
{
    GU_Detail d;
    float zero[3] = {0, 0, 0};
    const int n = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5},
                           {6, 6, 5}});
    for (GEO_Point *pt : p)
        pt->getData().floatAt(n)[2] = 1;
    poly(d, p, {0, 1, 2, 3});
    poly(d, p, {4, 5, 6});
    auto vertexNumbers = [&](unsigned prim) {
        std::vector<int> v;
        for (int k = 0; k < d.primitive(prim)->getVertexCount(); k++)
            v.push_back(d.primitive(prim)->getVertex(unsigned(k)).getPt()->getNum());
        return v;
    };
    d.shiftVertices(1, 0, nullptr);
    EXPECT_EQ(vertexNumbers(0), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(vertexNumbers(1), (std::vector<int>{6, 4, 5}));
    d.shiftVertices(-1, 0, nullptr);
    EXPECT_EQ(vertexNumbers(0), (std::vector<int>{0, 1, 2, 3}));

    // Reversing the triangle alone turns only its points' normals.
    GB_PrimitiveGroup *tri = d.primitiveGroups().newGroup("tri");
    tri->add(d.primitive(1));
    d.reversePrimitives(tri);
    // A closed face keeps its first vertex when reversed.
    EXPECT_EQ(vertexNumbers(1), (std::vector<int>{4, 6, 5}));
    EXPECT_EQ(vertexNumbers(0), (std::vector<int>{0, 1, 2, 3}));
    for (unsigned i = 0; i < d.numPoints(); i++)
        EXPECT_EQ(d.point(i)->getData().floatAt(n)[2], i >= 4 ? -1.0f : 1.0f) << i;
    EXPECT_EQ(d.pointGroups().find("__gu_reversed_points__"), nullptr);
    d.reversePrimitives(nullptr);
    for (unsigned i = 0; i < d.numPoints(); i++)
        EXPECT_EQ(d.point(i)->getData().floatAt(n)[2], i >= 4 ? 1.0f : -1.0f) << i;
}

} // namespace

namespace {

// Enough points for the counting sort: ties, negative keys, both zeros and
// keys that are not numbers, sorted from the numbered order and from a
// shuffled one, against numpy (which also puts NaN last).
TEST(GU_SortTest, LongArraysMatchNumpy)
{
    GU_Detail d;
    std::vector<UT_Vector3> pos;
    Lcg next{2024};
    const float special[] = {0.0f, -0.0f, NAN, -1e30f, 1e30f, 1e-40f, -1e-40f};
    for (int i = 0; i < 3000; i++) {
        const int r = next(20);
        const float x = r < 7 ? special[r] : float(next(200) - 100) * 0.25f;
        pos.emplace_back(x, float(next(50)), float(next(9) - 4));
    }
    addPoints(d, pos);
    const std::vector<SortCase> cases = {
        {"x", "points", "axis", {0}},
        {"y", "points", "axis", {1}},
    };
    auto refs = reference(d, cases);
    ASSERT_EQ(refs.size(), cases.size());
    GU_SortScratch scratch;
    for (int shuffled = 0; shuffled < 2; shuffled++)
        for (const SortCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shuffled ? " shuffled" : ""));
            UT_PtrArray a = pointArray(d);
            if (shuffled)
                GUshuffle(a, 11);
            GUsortPointsByAxis(a, int(c.args[0]), &scratch);
            EXPECT_EQ(numbers(a), refs[c.name]);
        }
}

} // namespace

namespace {

// A scratch that reuses its last result gives, sort after sort, what a
// sort without it gives: for the same keys again, for keys that moved, for
// the same points in another order (other numbers first), for a key that
// became a NaN, and for another count; through the radix sort (many
// points) and the comparison sort (few).
TEST(GU_SortTest, ReusingScratchGivesWhatSortingGives)
{
    for (int count : {40, 1500}) {
        SCOPED_TRACE(count);
        GU_Detail d;
        std::vector<UT_Vector3> pos;
        for (int i = 0; i < count; i++)
            pos.emplace_back(float((i * 37) % 11), float(i % 5), 0.0f);
        addPoints(d, pos);
        // The same places in another detail: the same keys of other points.
        GU_Detail twin;
        addPoints(twin, pos);
        GU_SortScratch reusing;
        reusing.reuse = true;
        struct Step {
            const char *what;
            std::function<void(GU_Detail &, UT_PtrArray &)> change;
        } steps[] = {
            {"first", [](GU_Detail &, UT_PtrArray &) {}},
            {"same keys", [](GU_Detail &, UT_PtrArray &) {}},
            {"a key moved",
             [](GU_Detail &g, UT_PtrArray &) { g.point(3)->setPos(UT_Vector4(-5, 0, 0, 1)); }},
            {"same keys again", [](GU_Detail &, UT_PtrArray &) {}},
            {"shuffled", [](GU_Detail &, UT_PtrArray &a) { GUshuffle(a, 4); }},
            {"a NaN", [](GU_Detail &g, UT_PtrArray &) { g.point(1)->setPos(UT_Vector4(NAN, 0, 0, 1)); }},
            {"the NaN again", [](GU_Detail &, UT_PtrArray &) {}},
            {"one point fewer", [](GU_Detail &, UT_PtrArray &a) { a.removeLast(); }},
            {"another detail's points", [&](GU_Detail &, UT_PtrArray &a) { a = pointArray(twin); }},
        };
        UT_PtrArray kept = pointArray(d);
        for (const Step &s : steps) {
            SCOPED_TRACE(s.what);
            s.change(d, kept);
            for (int axis : {0, 1}) {
                UT_PtrArray got = kept, want = kept;
                GUsortPointsByAxis(got, axis, &reusing);
                GUsortPointsByAxis(want, axis, nullptr);
                EXPECT_EQ(numbers(got), numbers(want)) << "axis " << axis;
                EXPECT_TRUE(std::equal(got.data(), got.data() + got.count(), want.data()));
            }
            UT_PtrArray got = kept, want = kept;
            GUsortPointsByProximity(&d, got, UT_Vector3(1, 2, 0), &reusing);
            GUsortPointsByProximity(&d, want, UT_Vector3(1, 2, 0), nullptr);
            EXPECT_EQ(numbers(got), numbers(want)) << "proximity";
        }
    }
}

} // namespace

namespace {

// Stops the operation under way at its first poll.
void
stopAtFirstPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL)
        me->interrupt(0);
}

// A sort interrupted at its first poll (before element 256) keeps the order
// as far as it got: the vertex order takes the points of the first 256
// triangles, then the others in their old order; the others keep what they
// did until then: the first 256 swaps, the keys of the first 256 elements with the
// others at 0.
TEST(GU_SortTest, AnInterruptedSortKeepsWhatItDid)
{
    GU_Detail d;
    std::vector<UT_Vector3> pos;
    Lcg next{777};
    // Multiples of 3, so that the triangles' barycentres and every key are
    // exact and equal keys tie in float as in the reference.
    for (int i = 0; i < 700; i++)
        pos.emplace_back(float(3 * (next(41) - 20)), float(3 * next(7)),
                         float(3 * (next(5) - 2)));
    auto p = addPoints(d, pos);
    // Triangles over the first 650 points in a scattered order.
    for (int i = 0; i < 600; i++)
        poly(d, p, {next(650), next(650), next(650)});
    const std::vector<SortCase> cases = {
        {"vtx", "points", "vtxord", {}},
        {"rev", "points", "reverse", {}},
        {"rand", "points", "random", {5}},
        {"prox", "points", "prox", {1, 2, 0}},
        {"tprox", "prims", "prox", {-3, 1, 0.5}},
    };
    std::vector<SortCase> stopped = cases;
    for (SortCase &c : stopped)
        c.tail = "stop 256";
    auto refs = reference(d, stopped);
    ASSERT_EQ(refs.size(), cases.size());
    for (const SortCase &c : cases) {
        SCOPED_TRACE(c.name);
        const bool pts = std::string(c.what) == "points";
        UT_PtrArray a = pts ? pointArray(d) : primArray(d);
        UT_Interrupt interrupt;
        interrupt.setEnabled(1, 0);
        interrupt.setCallback(stopAtFirstPoll);
        const std::string kind = c.kind;
        if (kind == "vtxord")
            GUsortPointsByVertexOrder(&d, a, nullptr, &interrupt);
        else if (kind == "reverse")
            GUreverse(a, &interrupt);
        else if (kind == "random")
            GUshuffle(a, int(c.args[0]), &interrupt);
        else if (pts)
            GUsortPointsByProximity(&d, a, vec(c.args, 0), nullptr, &interrupt);
        else
            GUsortPrimsByProximity(&d, a, vec(c.args, 0), nullptr, &interrupt);
        EXPECT_EQ(numbers(a), refs[c.name]);
    }
}

} // namespace
