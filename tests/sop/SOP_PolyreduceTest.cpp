// The polyreduce operator in a loaded project: the kept percentage keyed
// over time, Distance mode against an object, Number mode, feature groups
// and the parameter layout.
#include "sop/SOP_Polyreduce.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "geo/GEO_PrimPoly.h"
#include "tests/sop/SopReduceLoftProject.h"

using reduceloft::Layout;
using reduceloft::Members;
using reduceloft::RefRows;

// Loads small networks from text members, cooks them and checks how many triangles the reduction
// leaves. One helper writes a sphere wired into a polyreduce node, the other turns a cooked detail
// into a triangle count. The sphere tests cook the source first, hand its count to reference() as
// a text record, and compare the answer with the reduced output; the box tests carry their
// expected counts themselves. A project has to be loaded before anything is cooked, and the tests
// that load once per case call clearObjects() at the end of a pass because the next pass uses the
// same paths.
class SOP_PolyreduceTest : public reduceloft::ProjectFixture {
public:
    // Counts closed three-sided polygons and ignores other primitives, so a quad left over from
    // the input lowers the result instead of being mistaken for a reduced face.
    static int closedTriangles(const GU_Detail &d)
    {
        int n = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            // The type test has to stay first: the static_cast to GEO_PrimPoly is valid only for a
            // polygon, and && stops before it for other primitives. The bool then adds 0 or 1 to
            // the count.
            n += p->getTypeId() == GEOPRIMPOLY && p->getVertexCount() == 3 &&
                 static_cast<const GEO_PrimPoly *>(p)->isClosed();
        }
        return n;
    }
    // A polygon sphere and its reduction in /obj/geo1, plus the members.
    static Members network(const std::string &reduceParms, const std::string &channels = "")
    {
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/sphere1.init", "type = sphere\n"},
            {"obj/geo1/sphere1.parm", "{\n    type\t( 1 )\n    freq\t( 4 )\n}\n"},
            {"obj/geo1/polyreduce1.init", "type = polyreduce\n"},
            {"obj/geo1/polyreduce1.def",
             "inputs\n{\n0\tsphere1\n}\nflags = display on\nend\n"},
            {"obj/geo1/polyreduce1.parm", "{\n" + reduceParms + "}\n"},
        };
        // The channel member is added only when there is one, so a caller without keys gets a
        // project with no .chn entry for the node.
        if (!channels.empty())
            m.push_back({"obj/geo1/polyreduce1.chn", channels});
        return m;
    }
};

// Pins the order of the parameters as well as their values, since the indexes 2 and 5 used further
// down address the switcher and the object menu by position.
TEST_F(SOP_PolyreduceTest, ParameterLayout)
{
    const std::vector<std::string> gen = {"*"};
    const int R = PRM_RANGE_HARD, U = PRM_RANGE_UI;
    reduceloft::expectLayout(
        SOPgetPolyreduceTemplates(),
        {
            {"reduce", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"creases", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"stdswitcher", 0x20000401u, 3, 0, nullptr, 0, 0, 0, 0, {}},
            {"percentage", 0x202, 1, 100, nullptr, R, 0, R, 100, {}},
            {"numpolys", 0x302, 1, 100, nullptr, R, 1, U, 10000, {}},
            {"obj", 0x3, 1, 0, "__no_object__", 0, 0, 0, 0, gen},
            {"distance", 0x202, 1, 100, nullptr, R, 0, R, 100, {}},
            {"minpercent", 0x202, 1, 0, nullptr, R, 0, R, 100, {}},
            {"borderweight", 0x202, 1, 0, nullptr, R, 0, U, 1, {}},
            {"creaseweight", 0x202, 1, 0, nullptr, R, 0, U, 1, {}},
            {"lengthweight", 0x202, 1, 0, nullptr, R, 0, U, 1, {}},
            {"meshinvert", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"triangulate", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"keepedges", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"originalpoints", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
        });
    // The switcher's parameter count on each folder.
    const PRM_Template &sw = SOPgetPolyreduceTemplates()[2];
    // The three folders claim the parameters that follow the switcher in turn: percentage, then
    // numpolys, then obj, distance and minpercent. A parameter added to a folder must raise its
    // count here, or the later folders would take the wrong entries.
    const float counts[] = {1, 1, 3};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(sw.getDefault(i)->getFloat(), counts[i]);
    // The object menu: none, this object, a separator, then the objects.
    PRM_Name *items = nullptr;
    // The list carries no length, so the loop below stops at the first entry whose token is null.
    SOPgetPolyreduceTemplates()[5].getChoiceListPtr()->getChoiceNames(items, nullptr);
    ASSERT_NE(items, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; items[i].getToken(); i++)
        listed.push_back(items[i].getToken());
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0], "__no_object__");
    EXPECT_EQ(listed[1], "__this_object__");
    EXPECT_EQ(listed[2], "_separator_");
}

// The channel runs linearly from 100 to 40 over one unit of time, so the frame at 0.5 expects 100
// - 60 * 0.5 = 70 percent. Cooking one node at three times also shows that a result from an
// earlier time is not reused.
TEST_F(SOP_PolyreduceTest, KeyedPercentageCooksAtTwoFrames)
{
    load(network("    meshinvert\t( 0 )\n",
                 "{\n    channel percentage\n    {\n      segment { length = 1 value = 100 40 "
                 "expr = linear() }\n    }\n}\n"));
    GU_Detail *sphere = cook("/obj/geo1/sphere1", 0);
    ASSERT_NE(sphere, nullptr) << loadErrors.str();
    const int n = closedTriangles(*sphere);
    // With too few triangles the three percentages would give targets too close together to tell
    // apart.
    ASSERT_GT(n, 50);
    struct Frame {
        float t, percent;
    } frames[] = {{0.0f, 100.0f}, {0.5f, 70.0f}, {1.0f, 40.0f}};
    std::string input;
    // One record per frame, named after ten times its time: 0, 0.5 and 1 become f0, f5 and f10.
    // The lookup below rebuilds the name the same way, so both expressions must change together.
    for (const Frame &f : frames)
        input += "target f" + std::to_string(int(f.t * 10)) + " " + std::to_string(n) + " " +
                 std::to_string(f.percent) + "\n";
    RefRows ref;
    ASSERT_TRUE(reference(input, ref));
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        GU_Detail *out = cook("/obj/geo1/polyreduce1", f.t);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/polyreduce1"));
        const int target = int(ref["f" + std::to_string(int(f.t * 10))][0][0]);
        const int left = closedTriangles(*out);
        // Collapsing an edge shared by two triangles removes both, so the count of a closed mesh
        // falls in steps of two. An odd target cannot be hit exactly: for a target of 7, going
        // down from 8 ends at 6, one below.
        EXPECT_TRUE(left == target || left == target - 1) << left << " for " << target;
        // The sphere stays closed.
        std::map<std::pair<int, int>, int> uses;
        for (unsigned i = 0; i < out->numPrimitives(); i++)
            for (int k = 0; k < 3; k++) {
                int a = out->primitive(i)->getVertex(unsigned(k)).getPt()->getNum();
                int b = out->primitive(i)->getVertex(unsigned((k + 1) % 3)).getPt()->getNum();
                // The smaller point number goes first so that the two triangles beside an edge,
                // which run along it in opposite directions, add to the same key. On a closed
                // surface each edge then counts 2; a 1 would be a hole and a 3 a fold where extra
                // faces meet.
                uses[{std::min(a, b), std::max(a, b)}]++;
            }
        for (const auto &e : uses)
            EXPECT_EQ(e.second, 2);
    }
}

// With a threshold of 2 and the object 6 away, the square law gives (2 / 6)^2, about 11.1 percent.
// A minimum of 20 lies above that and takes over, while a distance of 1.5 is inside the threshold
// and keeps 100 percent. The expected count takes two reference calls, because the second needs
// the percentage that the first returns.
TEST_F(SOP_PolyreduceTest, DistanceModeFallsWithTheSquareOfTheDistance)
{
    struct Case {
        const char *name;
        const char *object;
        float camX, minPercent;
    } cases[] = {
        {"three thresholds away", "cam", 6.0f, 0.0f},
        {"minimum above", "cam", 6.0f, 20.0f},
        {"within the threshold", "cam", 1.5f, 0.0f},
        {"no object", "__no_object__", 6.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Members m = network(std::string("    stdswitcher\t( 2 )\n    obj\t( ") + c.object +
                            " )\n    distance\t( 2 )\n    minpercent\t( " +
                            std::to_string(c.minPercent) + " )\n    meshinvert\t( 0 )\n");
        m.push_back({"obj/cam.init", "type = geo\n"});
        m.push_back({"obj/cam.parm", "{\n    t\t( " + std::to_string(c.camX) + " 0 0 )\n}\n"});
        load(m);
        GU_Detail *sphere = cook("/obj/geo1/sphere1", 0);
        ASSERT_NE(sphere, nullptr) << loadErrors.str();
        const int n = closedTriangles(*sphere);
        RefRows ref;
        const bool none = std::string(c.object) == "__no_object__";
        ASSERT_TRUE(reference("distance d 2 0 0 0 " + std::to_string(none ? 0.0f : c.camX) +
                                  " 0 0 " + std::to_string(c.minPercent) + "\n",
                              ref));
        // Without a reference object there is no distance to measure, so the mode must keep
        // everything; the reference's answer for the placeholder distance of 0 is not used.
        const double percent = none ? 100.0 : ref["d"][0][0];
        RefRows counts;
        ASSERT_TRUE(reference("target t " + std::to_string(n) + " " + std::to_string(percent) +
                                  "\n",
                              counts));
        GU_Detail *out = cook("/obj/geo1/polyreduce1", 0);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/polyreduce1"));
        const int target = int(counts["t"][0][0]);
        const int left = closedTriangles(*out);
        EXPECT_TRUE(left == target || left == target - 1)
            << left << " for " << target << " at " << percent << "%";
        clearObjects();
    }
}

// The kept percentage of Distance mode depends on where both objects are:
// moving either the reference object or the object that holds the node
// cooks the node again.
TEST_F(SOP_PolyreduceTest, DistanceModeFollowsBothObjects)
{
    for (const char *moved : {"/obj/geo1", "/obj/cam"}) {
        SCOPED_TRACE(moved);
        Members m = network("    stdswitcher\t( 2 )\n    obj\t( cam )\n"
                            "    distance\t( 2 )\n    meshinvert\t( 0 )\n");
        m.push_back({"obj/cam.init", "type = geo\n"});
        m.push_back({"obj/cam.parm", "{\n    t\t( 6 0 0 )\n}\n"});
        load(m);
        GU_Detail *sphere = cook("/obj/geo1/sphere1", 0);
        ASSERT_NE(sphere, nullptr) << loadErrors.str();
        // Kept as a number rather than read from the detail later, since it is the full count that
        // the last check expects once the objects are close.
        const int all = closedTriangles(*sphere);
        GU_Detail *out = cook("/obj/geo1/polyreduce1", 0);
        ASSERT_NE(out, nullptr);
        ASSERT_LT(closedTriangles(*out), all); // three thresholds away
        // The two objects come within the threshold of each other.
        OP_Node *node = director->findNode(moved);
        ASSERT_NE(node, nullptr);
        // Only the x component changes. The camera moves from 6 to 1.5, or the geometry object
        // from 0 to 4.5, and 6 - 4.5 is again 1.5. Both leave a distance below the threshold of 2,
        // so one expectation serves either move.
        node->setFloat("t", std::string(moved) == "/obj/cam" ? 1.5f : 4.5f, 0, 0);
        // No parameter of the polyreduce node itself was touched, so a full count here proves that
        // the move of the object reached it and made the earlier result stale.
        out = cook("/obj/geo1/polyreduce1", 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(closedTriangles(*out), all);
        clearObjects();
    }
}

TEST_F(SOP_PolyreduceTest, NumberModeFeaturesAndGroupErrors)
{
    // A box's quads come out as triangles even when the count keeps them
    // all; a feature pattern naming nothing in input 1 stops the cook.
    struct Case {
        const char *name;
        std::string parms;
        int wire2;
        int triangles; // -1: the cook fails with SOP error 2
    } cases[] = {
        {"count above", "    stdswitcher\t( 1 )\n    numpolys\t( 500 )\n", 0, 12},
        {"count 6", "    stdswitcher\t( 1 )\n    numpolys\t( 6 )\n    meshinvert\t( 0 )\n", 0,
         6},
        {"features of input 1", "    stdswitcher\t( 1 )\n    numpolys\t( 6 )\n    creaseweight\t( 1 )\n", 1, 6},
        {"feature group missing in input 1", "    creases\t( nothere )\n", 1, -1},
        {"reduce group missing", "    reduce\t( nothere )\n", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load({
            {"obj/geo2.init", "type = geo\n"},
            {"obj/geo2/box1.init", "type = box\n"},
            {"obj/geo2/box2.init", "type = box\n"},
            {"obj/geo2/polyreduce1.init", "type = polyreduce\n"},
            {"obj/geo2/polyreduce1.def",
             std::string("inputs\n{\n0\tbox1\n") + (c.wire2 ? "1\tbox2\n" : "") + "}\nend\n"},
            {"obj/geo2/polyreduce1.parm", "{\n" + c.parms + "}\n"},
        });
        SOP_Node *node = sop("/obj/geo2/polyreduce1");
        ASSERT_NE(node, nullptr) << loadErrors.str();
        GU_Detail *out = cook("/obj/geo2/polyreduce1", 0);
        if (c.triangles < 0) {
            EXPECT_EQ(out, nullptr);
            // A null result alone could come from another failure, so the bad group error is
            // checked too.
            EXPECT_EQ(node->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0)
                << errorsOf(node);
        } else {
            ASSERT_NE(out, nullptr) << errorsOf(node);
            EXPECT_EQ(closedTriangles(*out), c.triangles);
            // Equal to the closed triangle count above, so no quad of the box survives beside the
            // triangles.
            EXPECT_EQ(int(out->numPrimitives()), c.triangles);
        }
        clearObjects();
    }
}

TEST_F(SOP_PolyreduceTest, ChoosingAModeFolderCooksAgain)
{
    // The open folder is the mode: opening Number on a node cooked in
    // Percentage mode (100%) reduces the box's 12 triangles to Keep #.
    load({
        {"obj/geo3.init", "type = geo\n"},
        {"obj/geo3/box1.init", "type = box\n"},
        {"obj/geo3/polyreduce1.init", "type = polyreduce\n"},
        {"obj/geo3/polyreduce1.def", "inputs\n{\n0\tbox1\n}\nend\n"},
        {"obj/geo3/polyreduce1.parm", "{\n    numpolys\t( 6 )\n    meshinvert\t( 0 )\n}\n"},
    });
    SOP_Node *node = sop("/obj/geo3/polyreduce1");
    ASSERT_NE(node, nullptr) << loadErrors.str();
    GU_Detail *out = cook("/obj/geo3/polyreduce1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(node);
    EXPECT_EQ(closedTriangles(*out), 12);
    // The count of 6 was stored in the project from the start, and the first cook ignored it and
    // kept 12. Switching the folder is therefore the sole change between the two cooks, and the
    // drop to 6 shows that the switcher's value counts as an input of the cook.
    node->setInt("stdswitcher", 1, 0, 0);
    out = cook("/obj/geo3/polyreduce1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(node);
    EXPECT_EQ(closedTriangles(*out), 6);
    clearObjects();
}
