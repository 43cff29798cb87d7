// Picks keep the members they set (and a map from points to primitives) so
// that the next pick touches only those; whatever happens to the detail or
// the groups between picks, the result must be the one a selection worked
// out from scratch gives. The reference here reads every element's bits
// and applies the pick modes to plain sets.
#include "gu/select/GU_SelectionKeep.h"

#include "GQ_TestMeshes.h"
#include "GU_SelectionStreams.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const int theSide = 6; // 6 x 6 quads on 7 x 7 points

// The members of g, read from every element's bit.
std::vector<int>
bitsOf(const GU_Detail &d, const GB_Group *g, bool prims)
{
    std::vector<int> out;
    const unsigned n = prims ? d.numPrimitives() : d.numPoints();
    for (unsigned i = 0; i < n && g; i++) {
        const GB_Element *e = prims ? static_cast<const GB_Element *>(d.primitive(i))
                                    : static_cast<const GB_Element *>(d.point(i));
        if (g->contains(e))
            out.push_back(int(i));
    }
    return out;
}

// The points of the primitives in prims, and the primitives using a point
// of pts, by looking at every vertex.
std::vector<int>
pointsOfPrims(const GU_Detail &d, const std::set<int> &prims)
{
    std::set<int> out;
    for (int i : prims) {
        const GEO_Primitive *p = d.primitive(unsigned(i));
        for (int k = 0; k < p->getVertexCount(); k++)
            if (const GEO_Point *pt = p->getVertex(unsigned(k)).getPt())
                out.insert(pt->getNum());
    }
    return std::vector<int>(out.begin(), out.end());
}

std::vector<int>
primsUsing(const GU_Detail &d, const std::set<int> &pts)
{
    std::vector<int> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        for (int k = 0; k < p->getVertexCount(); k++) {
            const GEO_Point *pt = p->getVertex(unsigned(k)).getPt();
            if (pt && pts.count(pt->getNum())) {
                out.push_back(int(i));
                break;
            }
        }
    }
    return out;
}

// A pick mode applied to a plain set, record by record.
std::set<int>
applyMode(std::set<int> s, const std::vector<int> &picked, int mode)
{
    if (mode == GU_MODE_REPLACE && !picked.empty())
        s.clear();
    for (int n : picked) {
        if (mode == GU_MODE_REMOVE)
            s.erase(n);
        else if (mode == GU_MODE_TOGGLE && s.count(n))
            s.erase(n);
        else
            s.insert(n);
    }
    return s;
}

using selstream::records;

// A detail of quads and a selection of points or primitives on it.
struct Scene {
    explicit Scene(bool prims)
        : prims(prims)
    {
        gqtest::grid(d, theSide);
        if (prims)
            sel = std::make_unique<GU_PrimSelection>(&d, "_dm_sprim_", 0, "selectedPrims");
        else
            sel = std::make_unique<GU_PointSelection>(&d, "_dm_spoint_", 0, "selectedPoints");
    }
    GB_Group *group() const
    {
        return prims ? static_cast<GB_Group *>(static_cast<GU_PrimSelection &>(*sel).primGroup())
                     : static_cast<GB_Group *>(static_cast<GU_PointSelection &>(*sel).pointGroup());
    }
    int pick(const std::vector<int> &numbers, int mode)
    {
        const std::vector<int> buf =
            records(prims ? GU_PICK_PRIMITIVE : GU_PICK_POINT, numbers);
        GU_PickBuffer pb{buf.data(), int(buf.size()), int(numbers.size())};
        GU_PickElement first;
        return sel->selectPicked(pb, first, mode, nullptr, nullptr);
    }
    // The selection, the point closure and the primitive closure as a
    // selection worked out from scratch has them for the members s.
    void expect(const std::set<int> &s)
    {
        const std::vector<int> members(s.begin(), s.end());
        EXPECT_EQ(bitsOf(d, group(), prims), members);
        if (prims) {
            EXPECT_EQ(bitsOf(d, sel->findPrimGroup(), true), members);
            EXPECT_EQ(bitsOf(d, sel->findPointGroup(), false), pointsOfPrims(d, s));
        } else {
            EXPECT_EQ(bitsOf(d, sel->findPointGroup(), false), members);
            EXPECT_EQ(bitsOf(d, sel->findPrimGroup(), true), primsUsing(d, s));
            // An ordered selection (a pick of one record) gives its order
            // to the point closure.
            const GB_Group *closure = sel->findPointGroup();
            EXPECT_EQ(closure->isOrdered(), group()->isOrdered());
            if (closure->isOrdered() && group()->isOrdered()) {
                EXPECT_EQ(entriesOf(closure), entriesOf(group()));
            }
        }
    }
    static std::vector<int> entriesOf(const GB_Group *g)
    {
        std::vector<int> out;
        for (const GB_GroupEntry *x = g->entryList()->first(); x;
             x = GB_GroupEntryList::following(x))
            out.push_back(x->element()->getNum());
        return out;
    }
    int count() const { return int(prims ? d.numPrimitives() : d.numPoints()); }
    // Picks, and checks the result against the reference worked out from
    // the members before the pick; a pick that changes nothing leaves the
    // selection and both closures as they were.
    void pickAndCheck(const std::vector<int> &picked, int mode)
    {
        const std::vector<int> now = bitsOf(d, group(), prims);
        const std::vector<int> pointsBefore = bitsOf(d, sel->findPointGroup(), false);
        const std::vector<int> primsBefore = bitsOf(d, sel->findPrimGroup(), true);
        if (pick(picked, mode)) {
            expect(applyMode(std::set<int>(now.begin(), now.end()), picked, mode));
        } else {
            EXPECT_EQ(bitsOf(d, group(), prims), now);
            EXPECT_EQ(bitsOf(d, sel->findPointGroup(), false), pointsBefore);
            EXPECT_EQ(bitsOf(d, sel->findPrimGroup(), true), primsBefore);
        }
    }

    bool prims;
    GU_Detail d;
    std::unique_ptr<GU_Selection> sel;
};

// What may happen to the detail or the groups between two picks.
struct Between {
    const char *name;
    std::function<void(Scene &)> change;
};

const std::vector<Between> &
betweens()
{
    static const std::vector<Between> theCases = {
        {"nothing", [](Scene &) {}},
        {"point appended", [](Scene &s) { s.d.appendPoint(); }},
        {"used point deleted", [](Scene &s) { s.d.deletePoint(9, 0); }},
        {"primitive appended",
         [](Scene &s) {
             gqtest::poly(s.d, {s.d.point(0), s.d.point(24), s.d.point(48)}, {0, 1, 2});
         }},
        {"primitive deleted", [](Scene &s) { s.d.deletePrimitive(unsigned(8), 0); }},
        {"primitive rewired",
         [](Scene &s) { s.d.primitive(7)->getVertex(0).setPt(s.d.point(40)); }},
        {"member added elsewhere",
         [](Scene &s) {
             s.group()->add(s.prims ? static_cast<GB_Element *>(s.d.primitive(30))
                                    : static_cast<GB_Element *>(s.d.point(45)));
         }},
        {"member removed elsewhere",
         [](Scene &s) {
             GB_Group *g = s.group();
             std::vector<int> m = bitsOf(s.d, g, s.prims);
             if (!m.empty())
                 g->remove(s.prims ? static_cast<GB_Element *>(s.d.primitive(unsigned(m[0])))
                                   : static_cast<GB_Element *>(s.d.point(unsigned(m[0]))));
         }},
        {"group filled elsewhere",
         [](Scene &s) {
             if (s.prims)
                 s.d.primitiveGroups().fillGroup(*s.group());
             else
                 s.d.pointGroups().fillGroup(*s.group());
         }},
        {"selected through the selection",
         [](Scene &s) {
             if (s.prims)
                 s.sel->select(s.d.primitive(33), 0);
             else
                 s.sel->select(s.d.point(44), 0);
         }},
        {"point closure edited elsewhere",
         [](Scene &s) { s.sel->findPointGroup()->add(s.d.point(47)); }},
        {"primitive closure edited elsewhere",
         [](Scene &s) { s.sel->findPrimGroup()->add(s.d.primitive(35)); }},
        {"primitive closure destroyed",
         [](Scene &s) { s.d.destroyPrimitiveGroup(s.sel->findPrimGroup()); }},
    };
    return theCases;
}

const char *
modeName(int mode)
{
    switch (mode) {
    case GU_MODE_ADD: return "add";
    case GU_MODE_TOGGLE: return "toggle";
    case GU_MODE_REMOVE: return "remove";
    default: return "replace";
    }
}

} // namespace

TEST(GU_SelectionKeepTest, PicksAfterEachChangeMatchTheSelectionFromScratch)
{
    // A pick of one record keeps the selection ordered; of several, not.
    const std::vector<std::vector<int>> picks = {{13, 14, 20, 21, 30}, {21}};
    for (bool prims : {false, true})
        for (const Between &b : betweens())
            for (int mode : {GU_MODE_REPLACE, GU_MODE_ADD, GU_MODE_TOGGLE, GU_MODE_REMOVE})
                for (const std::vector<int> &picked : picks) {
                    SCOPED_TRACE(std::string(prims ? "primitives, " : "points, ") + b.name + ", " +
                                 modeName(mode) + (picked.size() == 1 ? ", one record" : ""));
                    Scene s(prims);
                    // Two replacing picks: the second clears through the kept
                    // list of the first.
                    s.pick({1, 2, 3, 10, 11}, GU_MODE_REPLACE);
                    s.pick({2, 12, 13, 20}, GU_MODE_REPLACE);
                    s.expect({2, 12, 13, 20});
                    if (picked.size() == 1) {
                        // Single picks before the change as well.
                        s.pick({4}, GU_MODE_REPLACE);
                        s.pick({5}, GU_MODE_REPLACE);
                        s.expect({5});
                    }
                    b.change(s);
                    // The reference starts from the members as the change left
                    // them, read from the bits.
                    const uint64_t before = s.d.topologyId();
                    s.pickAndCheck(picked, mode);
                    // Picking reads the structure; it never changes it.
                    EXPECT_EQ(s.d.topologyId(), before);
                }
}

TEST(GU_SelectionKeepTest, LongRunsOfPicksAndChangesMatchTheReference)
{
    // Random picks in every mode, with a random change from the table now
    // and then, checked against the reference after every pick.
    for (bool prims : {false, true}) {
        SCOPED_TRACE(prims ? "primitives" : "points");
        Scene s(prims);
        std::mt19937 g(prims ? 11 : 7);
        const std::vector<Between> &cases = betweens();
        for (int round = 0; round < 300; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (g() % 4 == 0) {
                const Between &b = cases[g() % cases.size()];
                SCOPED_TRACE(b.name);
                if (s.count() > 40)
                    b.change(s);
            }
            std::vector<int> picked;
            for (int k = 0, n = 1 + int(g() % 6); k < n; k++)
                picked.push_back(int(g() % unsigned(s.count())));
            s.pickAndCheck(picked, int(g() % 4));
            if (HasFailure())
                return;
        }
    }
}

TEST(GU_SelectionKeepTest, PointPrimMapListsEveryUseAndFollowsTheTopology)
{
    GU_Detail d;
    gqtest::grid(d, 2); // 3 x 3 points, 4 quads
    GU_PointPrimMap map;
    auto users = [&](unsigned p) { return std::vector<unsigned>(map.begin(p), map.end(p)); };
    ASSERT_TRUE(map.update(d));
    EXPECT_EQ(users(4), (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(users(0), (std::vector<unsigned>{0}));
    EXPECT_EQ(users(1), (std::vector<unsigned>{0, 1}));
    // A rewired vertex moves the topology: the map follows it.
    d.primitive(3)->getVertex(0).setPt(d.point(0));
    ASSERT_TRUE(map.update(d));
    EXPECT_EQ(users(0), (std::vector<unsigned>{0, 3}));
    EXPECT_EQ(users(4), (std::vector<unsigned>{0, 1, 2}));
    // A point with no primitive has no users.
    d.appendPoint();
    ASSERT_TRUE(map.update(d));
    EXPECT_TRUE(users(9).empty());
}

TEST(GU_SelectionKeepTest, PicksOfEveryKindLeaveTheTopologyAlone)
{
    // What is kept from the structure (the map above, copies written into
    // the same elements) holds while the topology stands: reading vertices
    // to update a selection must not count as changing them.
    GU_Detail d;
    gqtest::grid(d, 3); // 4 x 4 points
    GU_PointSelection points(&d, "_dm_spoint_", 0, "selectedPoints");
    GU_PrimSelection prims(&d, "_dm_sprim_", 0, "selectedPrims");
    GU_EdgeSelection edges(&d, "selectedEdges");
    const uint64_t topology = d.topologyId();
    struct Case {
        const char *name;
        GU_Selection *sel;
        std::vector<int> buf;
    };
    // An edge record names the primitive and the edge's two points.
    const std::vector<Case> cases = {
        {"points", &points, {2, GU_PICK_POINT, 5}},
        {"primitives", &prims, {2, GU_PICK_PRIMITIVE, 4}},
        {"edges", &edges, {4, GU_PICK_EDGE, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode : {GU_MODE_REPLACE, GU_MODE_TOGGLE, GU_MODE_ADD}) {
            GU_PickBuffer pb{c.buf.data(), int(c.buf.size()), 1};
            GU_PickElement first;
            EXPECT_TRUE(c.sel->selectPicked(pb, first, mode, nullptr, nullptr));
        }
        EXPECT_FALSE(bitsOf(d, c.sel->findPrimGroup(), true).empty());
        EXPECT_EQ(d.topologyId(), topology);
    }
}

TEST(GU_SelectionKeepTest, EdgeClosuresAfterEachChangeMatchTheReference)
{
    // The closures of an edge selection: the edges' points and every
    // primitive using one of them, worked out here from the edge list.
    struct Change {
        const char *name;
        std::function<void(GU_Detail &, GU_EdgeSelection &)> change;
    };
    const std::vector<Change> changes = {
        {"nothing", [](GU_Detail &, GU_EdgeSelection &) {}},
        {"point appended", [](GU_Detail &d, GU_EdgeSelection &) { d.appendPoint(); }},
        {"primitive appended",
         [](GU_Detail &d, GU_EdgeSelection &) {
             gqtest::poly(d, {d.point(1), d.point(24), d.point(48)}, {0, 1, 2});
         }},
        {"primitive deleted",
         [](GU_Detail &d, GU_EdgeSelection &) { d.deletePrimitive(unsigned(8), 0); }},
        {"primitive rewired",
         [](GU_Detail &d, GU_EdgeSelection &) { d.primitive(7)->getVertex(0).setPt(d.point(40)); }},
        {"point closure edited elsewhere",
         [](GU_Detail &d, GU_EdgeSelection &s) { s.findPointGroup()->add(d.point(47)); }},
        {"primitive closure edited elsewhere",
         [](GU_Detail &d, GU_EdgeSelection &s) { s.findPrimGroup()->add(d.primitive(35)); }},
        {"primitive closure destroyed",
         [](GU_Detail &d, GU_EdgeSelection &s) { d.destroyPrimitiveGroup(s.findPrimGroup()); }},
    };
    // The bottom edge of quad q of the 6 x 6 grid.
    auto pick = [](GU_EdgeSelection &s, const std::vector<int> &quads, int mode) {
        std::vector<int> buf;
        for (int q : quads) {
            const int a = q / theSide * (theSide + 1) + q % theSide;
            buf.insert(buf.end(), {4, GU_PICK_EDGE, q, a, a + 1});
        }
        GU_PickBuffer pb{buf.data(), int(buf.size()), int(quads.size())};
        GU_PickElement first;
        return s.selectPicked(pb, first, mode, nullptr, nullptr);
    };
    for (const Change &c : changes)
        for (int mode : {GU_MODE_REPLACE, GU_MODE_ADD, GU_MODE_TOGGLE, GU_MODE_REMOVE}) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(mode));
            GU_Detail d;
            gqtest::grid(d, theSide);
            GU_EdgeSelection sel(&d, "selectedEdges");
            pick(sel, {0, 1, 9, 20}, GU_MODE_REPLACE);
            pick(sel, {1, 2, 14}, GU_MODE_REPLACE);
            c.change(d, sel);
            const uint64_t before = d.topologyId();
            if (!pick(sel, {2, 3, 21, 30}, mode))
                continue;
            std::set<int> ends;
            for (const GEO_Edge *e = sel.head(); e; e = GU_EdgeSelection::following(e))
                for (const GEO_Point *p : {e->p0(), e->p1()})
                    if (p)
                        ends.insert(p->getNum());
            EXPECT_EQ(bitsOf(d, sel.findPointGroup(), false),
                      std::vector<int>(ends.begin(), ends.end()));
            EXPECT_EQ(bitsOf(d, sel.findPrimGroup(), true), primsUsing(d, ends));
            EXPECT_EQ(d.topologyId(), before);
        }
}
