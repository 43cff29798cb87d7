// The reference orders of tests/gu/sort_ref.py for the surface operator
// tests: the detail's points and polygons, then one line per case.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"

namespace soptest {

// Has a Python script work out the expected element orders for a geometry, then checks a sorted
// detail against them. sortReference writes the points, primitives and cases as text, runs the
// script and returns a list of numbers per case name. Such a list goes to pointsInOrder or
// primsInOrder with the details before and after the sort; entry i is the old number of the
// element now at place i. The script must see the unsorted detail, as its numbers refer to that
// one.
struct SortRefCase {
    std::string name;
    std::string what; // "points" or "prims"
    std::string kind; // axis, prox, vector, vtxord, random, shift, reverse
    std::vector<double> args;
};

// Case names key the result and are read back as one word, so they must be unique and hold no
// spaces: two cases of the same name would run together in one list.
inline std::map<std::string, std::vector<int>>
sortReference(const GU_Detail &d, const std::vector<SortRefCase> &cases)
{
    std::ostringstream in;
    // Nine significant digits are enough to bring a float back exactly; the default of six could
    // merge nearly equal coordinates and change the order.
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
    for (const SortRefCase &c : cases) {
        in << "case " << c.name << " " << c.what << " " << c.kind;
        for (double a : c.args)
            in << " " << a;
        in << "\n";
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
        // Reading stops at the first word that is not an integer; a name with no numbers after it
        // gets no entry.
        while (ls >> v)
            refs[name].push_back(v);
    }
    return refs;
}

// Whether out holds in's points in the order given (by position), every
// point numbered by its index.
inline ::testing::AssertionResult
pointsInOrder(const GU_Detail &in, const GU_Detail &out, const std::vector<int> &order)
{
    // Equal counts come first, since the loop below indexes order by the output's point number.
    if (out.numPoints() != order.size())
        return ::testing::AssertionFailure() << out.numPoints() << " points";
    for (unsigned i = 0; i < out.numPoints(); i++) {
        const UT_Vector4 &a = out.point(i)->getPos();
        // With order {2, 0, 1}, output point 0 must lie where input point 2 was. The entries must
        // be valid input numbers, as they are not range checked here.
        const UT_Vector4 &b = in.point(unsigned(order[i]))->getPos();
        // Positions are compared exactly, without a tolerance: a sort moves points about but must
        // not alter their coordinates.
        if (out.point(i)->getNum() != int(i) || a.x() != b.x() || a.y() != b.y() ||
            a.z() != b.z())
            return ::testing::AssertionFailure() << "point " << i << " is not old point "
                                                 << order[i];
    }
    return ::testing::AssertionSuccess();
}

// The same for primitives, by their vertices' positions.
inline ::testing::AssertionResult
primsInOrder(const GU_Detail &in, const GU_Detail &out, const std::vector<int> &order)
{
    if (out.numPrimitives() != order.size())
        return ::testing::AssertionFailure() << out.numPrimitives() << " primitives";
    for (unsigned i = 0; i < out.numPrimitives(); i++) {
        const GEO_Primitive *a = out.primitive(i);
        const GEO_Primitive *b = in.primitive(unsigned(order[i]));
        // The vertex counts must agree before the loop runs, or it could ask b for a vertex it
        // doesn't have.
        bool same = a->getNum() == int(i) && a->getVertexCount() == b->getVertexCount();
        // Vertices are compared pairwise from the first, so a primitive whose vertices were
        // rotated or reversed does not match unless the positions coincide.
        for (int k = 0; same && k < a->getVertexCount(); k++) {
            const UT_Vector4 &p = a->getVertex(unsigned(k)).getPos();
            const UT_Vector4 &q = b->getVertex(unsigned(k)).getPos();
            same = p.x() == q.x() && p.y() == q.y() && p.z() == q.z();
        }
        if (!same)
            return ::testing::AssertionFailure() << "primitive " << i
                                                 << " is not old primitive " << order[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace soptest
