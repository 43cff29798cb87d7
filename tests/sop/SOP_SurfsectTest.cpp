// Surfsect: an exact NURB sphere (input 0) against a NURB plane (input 1)
// at height h, in projects loaded through the director and cooked at two
// frames. The trimmed areas are integrated over the surfaces and compared
// with the analytic ones: the plane's disk pi (1 - h^2) and the sphere's
// caps 2 pi (1 -+ h).
#include "sop/SOP_Surfsect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "tests/support/KvTestSupport.h"

TEST(SOP_SurfsectLayoutTest, ParameterLayout)
{
    const std::vector<std::string> want = {
        "groupA|0x3|1|||*",
        "groupB|0x3|1|||*",
        "tol3d|0x202|1|0.002|h0..h1|",
        "tol2d|0x202|1|0.01|h0..h1|",
        "step|0x302|1|100|h1..s500|",
        "stdswitcher|0x20000401|2|5,7||",
        "boolop|0x1|1|0||union,intersect,AminusB,BminusA,other",
        "insideA|0x101|1|0||",
        "insideB|0x101|1|0||",
        "outsideA|0x101|1|0||",
        "outsideB|0x101|1|0||",
        "target|0x1|1|0||a,b,both",
        "creategroupA|0x101|1|0||",
        "Aprofiles|0x3|1|A||",
        "creategroupB|0x101|1|0||",
        "Bprofiles|0x3|1|B||",
        "mindholes|0x101|1|1||",
        "join|0x101|1|1||",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetSurfsectTemplates());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], want[i]) << i;
}

namespace {

std::vector<GEO_SplineSurface *>
surfaces(GU_Detail *g)
{
    std::vector<GEO_SplineSurface *> out;
    for (unsigned i = 0; g && i < g->numPrimitives(); i++)
        if (g->primitive(i)->getTypeId() & GEOPRIMSPLINESURFS)
            out.push_back(static_cast<GEO_SplineSurface *>(g->primitive(i)));
    return out;
}

// The area a surface keeps: its domain cut into n x n cells, each cell
// counted (as two triangles of its corners) when its centre is kept by the
// trim loops.
double
keptArea(GEO_SplineSurface *s, int n)
{
    std::unique_ptr<GD_TrimLoop> tree;
    if (GEO_Profiles *prof = s->profiles(0))
        tree.reset(prof->buildLoopTree(0));
    float u0, u1, v0, v1;
    s->getUDomain(u0, u1);
    s->getVDomain(v0, v1);
    std::vector<UT_Vector4> grid(size_t((n + 1) * (n + 1)));
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++)
            s->evaluateSpline(u0 + (u1 - u0) * float(i) / float(n),
                              v0 + (v1 - v0) * float(j) / float(n),
                              grid[size_t(i * (n + 1) + j)]);
    auto at = [&](int i, int j) {
        const UT_Vector4 &p = grid[size_t(i * (n + 1) + j)];
        return UT_Vector3(p.x(), p.y(), p.z());
    };
    double area = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            if (tree) {
                float u = u0 + (u1 - u0) * (float(i) + 0.5f) / float(n);
                float v = v0 + (v1 - v0) * (float(j) + 0.5f) / float(n);
                if (!tree->isInsideTree(u, v, 0))
                    continue;
            }
            UT_Vector3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            area += 0.5 * cross(b - a, c - a).length() + 0.5 * cross(c - a, d - a).length();
        }
    return area;
}

bool
isFlat(GEO_SplineSurface *s)
{
    float zmin = 1e30f, zmax = -1e30f;
    for (unsigned r = 0; r < s->getNumRows(); r++)
        for (unsigned c = 0; c < s->getNumCols(); c++) {
            float z = (*s)(r, c).getPt()->getPos().z();
            zmin = std::min(zmin, z);
            zmax = std::max(zmax, z);
        }
    return zmax - zmin < 1e-5f;
}

struct Areas {
    std::vector<double> sphere, plane;
};

Areas
areasOf(GU_Detail *g)
{
    Areas a;
    for (GEO_SplineSurface *s : surfaces(g))
        (isFlat(s) ? a.plane : a.sphere).push_back(keptArea(s, 240));
    return a;
}

double
sum(const std::vector<double> &v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

class SOP_SurfsectProjectTest : public reduceloft::ProjectFixture {
protected:
    // A unit exact NURB sphere and a 4 x 4 bicubic NURB plane in XY at
    // height z, whose centre is keyed from 0.3 at t = 0 to 0.5 at t = 1;
    // surfsect1 reads them with parms, and surfsect2 (when given) with
    // parms2.
    void loadScene(const std::string &parms, const std::string &parms2 = "")
    {
        reduceloft::Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/sphere1.init", "type = sphere\n"},
            {"obj/geo1/sphere1.parm", "{\n    type\t( 3 )\n    imperfect\t( 0 )\n}\n"},
            {"obj/geo1/grid1.init", "type = grid\n"},
            {"obj/geo1/grid1.parm", "{\n    type\t( 2 )\n    size\t( 4 4 )\n    rows\t( 4 )\n"
                                    "    cols\t( 4 )\n    t\t( 0 0 0.3 )\n}\n"},
            {"obj/geo1/grid1.chn",
             "{\n    channel tz\n    {\n      segment { length = 1 value = 0.3 0.5 expr = "
             "linear() }\n    }\n}\n"},
            {"obj/geo1/surfsect1.init", "type = surfsect\n"},
            {"obj/geo1/surfsect1.parm", "{\n" + parms + "}\n"},
            {"obj/geo1/surfsect1.def",
             "inputs\n{\n0\tsphere1\n1\tgrid1\n}\nflags = display on\nend\n"},
        };
        if (!parms2.empty()) {
            m.push_back({"obj/geo1/surfsect2.init", "type = surfsect\n"});
            m.push_back({"obj/geo1/surfsect2.parm", "{\n" + parms2 + "}\n"});
            m.push_back({"obj/geo1/surfsect2.def", "inputs\n{\n0\tsphere1\n1\tgrid1\n}\nend\n"});
        }
        load(m);
    }
    std::string run(const std::string &command)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(command.c_str(), 0, &out, &err, 1);
        return out.str() + err.str();
    }
    GU_Detail *cookOk(const char *node, float t)
    {
        const std::string path = std::string("/obj/geo1/") + node;
        GU_Detail *g = cook(path.c_str(), t);
        EXPECT_NE(g, nullptr) << loadErrors.str() << (sop(path.c_str()) ? errorsOf(sop(path.c_str())) : "");
        return g;
    }
    static double heightAt(float t) { return 0.3 + 0.2 * double(t); }
};

const double theAreaTol = 0.03; // of the integrated areas, relative

} // namespace

TEST_F(SOP_SurfsectProjectTest, FourOperationsKeepTheAnalyticCapAndDiskAreasAtTwoFrames)
{
    loadScene("");
    run("opcf /obj/geo1");
    const char *ops[] = {"intersect", "aminusb", "bminusa"};
    for (int k = 0; k < 3; k++) {
        run(std::string("opadd surfsect ") + ops[k]);
        run(std::string("opwire sphere1 -0 ") + ops[k]);
        run(std::string("opwire grid1 -1 ") + ops[k]);
        run(std::string("opparm ") + ops[k] + " boolop " + std::to_string(k + 1));
    }
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        const double h = heightAt(t);
        const double disk = M_PI * (1 - h * h), plane = 16.0;
        const double capLow = 2 * M_PI * (1 + h), capHigh = 2 * M_PI * (1 - h);
        Areas uni = areasOf(cookOk("surfsect1", t));
        Areas inter = areasOf(cookOk("intersect", t));
        Areas amb = areasOf(cookOk("aminusb", t));
        Areas bma = areasOf(cookOk("bminusa", t));
        struct Case {
            const char *name;
            const Areas &a;
            double plane;
        } cases[] = {{"union", uni, plane - disk},
                     {"intersect", inter, disk},
                     {"A minus B", amb, disk},
                     {"B minus A", bma, plane - disk}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(c.a.sphere.size(), 1u);
            ASSERT_EQ(c.a.plane.size(), 1u);
            EXPECT_NEAR(c.a.plane[0], c.plane, theAreaTol * c.plane);
            // The sphere keeps one of the two caps the plane cuts.
            const double s = c.a.sphere[0];
            EXPECT_TRUE(std::fabs(s - capLow) < theAreaTol * capLow ||
                        std::fabs(s - capHigh) < theAreaTol * capHigh)
                << s << " vs " << capLow << " / " << capHigh;
        }
        // Union and A minus B keep the part of A outside B; intersect and
        // B minus A the other part: together the whole sphere.
        EXPECT_NEAR(uni.sphere[0], amb.sphere[0], theAreaTol * uni.sphere[0]);
        EXPECT_NEAR(inter.sphere[0], bma.sphere[0], theAreaTol * inter.sphere[0]);
        EXPECT_NEAR(uni.sphere[0] + inter.sphere[0], 4 * M_PI, theAreaTol * 4 * M_PI);
    }
}

TEST_F(SOP_SurfsectProjectTest, UserDefinedKeepsRemoveOrSplitTheSurfaces)
{
    loadScene("    boolop\t( 4 )\n");
    run("opcf /obj/geo1");
    run("opadd surfsect split");
    run("opwire sphere1 -0 split");
    run("opwire grid1 -1 split");
    run("opparm split boolop 4 insideA 1 outsideA 1");
    run("opadd surfsect onlyb");
    run("opwire sphere1 -0 onlyb");
    run("opwire grid1 -1 onlyb");
    run("opparm onlyb boolop 4 insideB 1");
    const float t = 0;
    const double h = heightAt(t);

    // All keeps off: group A (every surface of input 0) is gone and B is
    // not brought in.
    GU_Detail *none = cookOk("surfsect1", t);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(surfaces(none).empty());

    // Both keeps of A: the sphere becomes two surfaces, one per cap; B's
    // surfaces stay out.
    Areas split = areasOf(cookOk("split", t));
    ASSERT_EQ(split.sphere.size(), 2u);
    EXPECT_TRUE(split.plane.empty());
    EXPECT_NEAR(sum(split.sphere), 4 * M_PI, theAreaTol * 4 * M_PI);
    EXPECT_NEAR(std::min(split.sphere[0], split.sphere[1]), 2 * M_PI * (1 - h),
                theAreaTol * 2 * M_PI * (1 - h));

    // Only B's inside: the disk, and the sphere of A dropped.
    Areas onlyB = areasOf(cookOk("onlyb", t));
    EXPECT_TRUE(onlyB.sphere.empty());
    ASSERT_EQ(onlyB.plane.size(), 1u);
    EXPECT_NEAR(onlyB.plane[0], M_PI * (1 - h * h), theAreaTol * M_PI * (1 - h * h));
}

TEST_F(SOP_SurfsectProjectTest, GenerateProfilesJoinedOrPairByPair)
{
    loadScene("    stdswitcher\t( 1 )\n    target\t( 2 )\n    creategroupA\t( 1 )\n",
              "    stdswitcher\t( 1 )\n    target\t( 2 )\n    join\t( 0 )\n");
    for (const char *node : {"surfsect1", "surfsect2"}) {
        SCOPED_TRACE(node);
        GU_Detail *g = cookOk(node, 0);
        ASSERT_NE(g, nullptr);
        std::vector<GEO_SplineSurface *> s = surfaces(g);
        ASSERT_EQ(s.size(), 2u);
        int polygons = 0;
        for (GEO_SplineSurface *surf : s) {
            GEO_Profiles *prof = surf->profiles(0);
            ASSERT_NE(prof, nullptr);
            // Profiles only: no trim region, nothing cut away.
            EXPECT_EQ(prof->getNumTrimRegions(), 0);
            EXPECT_GT(prof->numPrimitives(), 0u);
            polygons += int(prof->numPrimitives());
        }
        // Joined, the circle is one closed profile on each surface.
        if (std::string(node) == "surfsect1") {
            EXPECT_EQ(polygons, 2);
        }
        // The A profiles group holds each profile made on A as the entry
        // (surface, profile).
        GB_PrimitiveGroup *a = g->primitiveGroups().find("A");
        if (std::string(node) == "surfsect1") {
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->hasSubEntries());
            GB_Element *e = nullptr, *sub = nullptr;
            int entries = 0;
            for (int ok = g->primitives().headEntry(a, e, sub); ok;
                 ok = g->primitives().nextEntry(a, e, sub), entries++) {
                EXPECT_EQ(e, s[0]);
                EXPECT_NE(sub, nullptr);
            }
            EXPECT_EQ(entries, int(s[0]->profiles(0)->numPrimitives()));
        }
    }
    // A primitive operator given that group moves the profiles in the
    // sphere's parameter plane; the surfaces stay where they are.
    // The u of every profile vertex of the surface.
    auto profileUs = [](GEO_SplineSurface *surf) {
        std::vector<float> us;
        GEO_Profiles *prof = surf->profiles(0);
        for (unsigned i = 0; prof && i < prof->numPrimitives(); i++) {
            auto *face = dynamic_cast<GD_Face *>(prof->primitive(i));
            for (int k = 0; face && k < face->getVertexCount(); k++)
                us.push_back(face->getVertex((unsigned)k)->getPt()->x);
        }
        return us;
    };
    GU_Detail *g = cookOk("surfsect1", 0);
    ASSERT_NE(g, nullptr);
    const std::vector<float> before = profileUs(surfaces(g)[0]);
    const UT_Vector4 corner = surfaces(g)[0]->getVertex(0).getPos();
    ASSERT_FALSE(before.empty());
    run("opcf /obj/geo1");
    run("opadd primitive move");
    run("opwire surfsect1 -0 move");
    run("opparm move group A doxform 1 t 0.1 0 0");
    GU_Detail *moved = cookOk("move", 0);
    ASSERT_NE(moved, nullptr);
    const std::vector<float> after = profileUs(surfaces(moved)[0]);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_NEAR(after[i], before[i] + 0.1f, 1e-5) << i;
    const UT_Vector4 still = surfaces(moved)[0]->getVertex(0).getPos();
    EXPECT_EQ(still.x(), corner.x());
    EXPECT_EQ(still.z(), corner.z());
}

TEST_F(SOP_SurfsectProjectTest, NameClashesAndInputsWithoutSplineSurfaces)
{
    loadScene("    groupB\t( \"plane\" )\n");
    run("opcf /obj/geo1");
    // Both inputs carry a group "plane": merging B would clash.
    run("opadd group ga");
    run("opwire sphere1 -0 ga");
    run("opparm ga crname plane enable 1 pattern 0");
    run("opadd group gb");
    run("opwire grid1 -0 gb");
    run("opparm gb crname plane enable 1 pattern 0");
    run("opwire ga -0 surfsect1");
    run("opwire gb -1 surfsect1");
    GU_Detail *clash = cook("/obj/geo1/surfsect1", 0);
    (void)clash;
    SOP_Node *n = sop("/obj/geo1/surfsect1");
    ASSERT_NE(n, nullptr);
    EXPECT_GE(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    EXPECT_NE(errorsOf(n).find("The current group name `plane' already exists."),
              std::string::npos)
        << errorsOf(n);

    // No spline surfaces on either side: the output is input 0 and nothing
    // is reported.
    run("opadd box b0");
    run("opadd box b1");
    run("opadd surfsect plain");
    run("opwire b0 -0 plain");
    run("opwire b1 -1 plain");
    GU_Detail *box = cookOk("b0", 0);
    GU_Detail *out = cookOk("plain", 0);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->numPrimitives(), box->numPrimitives());
    EXPECT_EQ(out->numPoints(), box->numPoints());
    EXPECT_TRUE(errorsOf(sop("/obj/geo1/plain")).empty()) << errorsOf(sop("/obj/geo1/plain"));
}

TEST_F(SOP_SurfsectProjectTest, InputOneIsNeverWrittenAndUnchangedInputsAreNotRecooked)
{
    // Target A: the B surfaces stay in input 1, which must keep no trace
    // of the cook (no profile container, no group). Departure: the avoiding
    // of trimmed-out parts reads B's trim loops without making a missing
    // profile container, and the B pass skips surfaces that were not
    // brought into the output, because input 1's detail is the cooked
    // output of another node: writing into it would change what that node
    // shows and hands to its other outputs, and it would not cook again to
    // undo it.
    loadScene("    stdswitcher\t( 1 )\n    target\t( 0 )\n");
    GU_Detail *out = cookOk("surfsect1", 0);
    ASSERT_NE(out, nullptr);
    GU_Detail *plane = cook("/obj/geo1/grid1", 0);
    ASSERT_NE(plane, nullptr);
    std::vector<GEO_SplineSurface *> b = surfaces(plane);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]->profiles(0), nullptr);
    EXPECT_EQ(plane->primitiveGroups().head(), nullptr);
    std::vector<GEO_SplineSurface *> a = surfaces(out);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_NE(a[0]->profiles(0), nullptr);
    EXPECT_GT(a[0]->profiles(0)->numPrimitives(), 0u);

    // Cooking again at the same time finds nothing changed.
    SOP_Node *n = sop("/obj/geo1/surfsect1");
    const int cooks = n->getCookCount();
    cookOk("surfsect1", 0);
    EXPECT_EQ(n->getCookCount(), cooks);
}

TEST_F(SOP_SurfsectProjectTest, SurfacesThatMeetNothingAreKeptOrDroppedWhole)
{
    // A small sphere inside the unit sphere: no curve, so each is kept or
    // dropped by whether its middle lies inside the other side.
    reduceloft::Members m = {
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/small.init", "type = sphere\n"},
        {"obj/geo1/small.parm", "{\n    type\t( 3 )\n    imperfect\t( 0 )\n    rad\t( 0.3 0.3 0.3 )\n}\n"},
        {"obj/geo1/big.init", "type = sphere\n"},
        {"obj/geo1/big.parm", "{\n    type\t( 3 )\n    imperfect\t( 0 )\n}\n"},
    };
    const char *ops[] = {"union", "intersect", "aminusb", "bminusa"};
    for (int k = 0; k < 4; k++) {
        const std::string n = std::string("obj/geo1/") + ops[k];
        m.push_back({n + ".init", "type = surfsect\n"});
        m.push_back({n + ".parm", "{\n    boolop\t( " + std::to_string(k) + " )\n}\n"});
        m.push_back({n + ".def", "inputs\n{\n0\tsmall\n1\tbig\n}\nend\n"});
    }
    load(m);
    struct Case {
        const char *node;
        std::vector<float> radii; // of the spheres kept, in output order
    } cases[] = {
        {"union", {1.0f}},
        {"intersect", {0.3f}},
        {"aminusb", {}},
        {"bminusa", {1.0f, 0.3f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        GU_Detail *g = cookOk(c.node, 0);
        ASSERT_NE(g, nullptr);
        std::vector<GEO_SplineSurface *> s = surfaces(g);
        ASSERT_EQ(s.size(), c.radii.size());
        std::vector<float> got, want = c.radii;
        for (GEO_SplineSurface *surf : s) {
            UT_Vector4 p;
            surf->evaluate(p, 0.5f, 0.25f, 0, 0);
            got.push_back(std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z()));
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-3f);
    }
}
// An intersection curve that runs past the surface's U end is written as a
// profile that stops at that end: from the middle of the domain (u, v) =
// (0.5, 0.5) to (1.5, 0.5) on a domain [0, 1] x [0, 1], the profile runs
// from (0.5, 0.5) to (1, 0.5).
TEST_F(SOP_SurfsectProjectTest, TrimmedCurvesEndAtTheDomainEdge)
{
    loadScene("");
    auto *node = dynamic_cast<SOP_Surfsect *>(sop("/obj/geo1/surfsect1"));
    ASSERT_NE(node, nullptr);
    GU_Detail d;
    GEO_SplineSurface *surf = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(surf, nullptr);
    float u0, u1, v0, v1;
    surf->getUDomain(u0, u1);
    surf->getVDomain(v0, v1);
    ASSERT_EQ(u0, 0.0f);
    ASSERT_EQ(u1, 1.0f);
    ASSERT_EQ(v0, 0.0f);
    ASSERT_EQ(v1, 1.0f);
    GU_CurveNetwork net;
    auto curve = std::make_unique<GU_IsectCurve>();
    curve->append(UT_Vector4(0.5f, 0.5f, 0, 0));
    curve->append(UT_Vector4(1.5f, 0.5f, 0, 0));
    net.addCurve(std::move(curve));
    node->trimSurface(surf, nullptr, 0, net, 0, 1e-3f, 0, 1, 0, nullptr);
    GEO_Profiles *prof = surf->profiles(0);
    ASSERT_NE(prof, nullptr);
    ASSERT_EQ(prof->numPrimitives(), 1u);
    auto *face = dynamic_cast<GD_Face *>(prof->primitive(0));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->getVertexCount(), 2u);
    std::vector<float> xs = {face->getPoint(0)->x, face->getPoint(1)->x};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 0.5f, 1e-5f);
    EXPECT_NEAR(xs[1], 1.0f, 1e-5f);
    EXPECT_NEAR(face->getPoint(0)->y, 0.5f, 1e-5f);
    EXPECT_NEAR(face->getPoint(1)->y, 0.5f, 1e-5f);
}

// Two grids of one NURB plane (10 x 10 points, 49 spans each) lie on one
// another: no pair of spans crosses, the cook ends with the warning that
// says so, and the surfaces stay whole.
TEST_F(SOP_SurfsectProjectTest, CoincidentGridsWarnThatTheyTouchWithoutCrossing)
{
    const std::string grid = "{\n    type\t( 2 )\n}\n";
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/grid1.init", "type = grid\n"},
        {"obj/geo1/grid1.parm", grid},
        {"obj/geo1/grid2.init", "type = grid\n"},
        {"obj/geo1/grid2.parm", grid},
        {"obj/geo1/surfsect1.init", "type = surfsect\n"},
        {"obj/geo1/surfsect1.parm", "{\n}\n"},
        {"obj/geo1/surfsect1.def",
         "inputs\n{\n0\tgrid1\n1\tgrid2\n}\nflags = display on\nend\n"},
    });
    GU_Detail *g = cookOk("surfsect1", 0);
    ASSERT_NE(g, nullptr);
    const std::string errors = errorsOf(sop("/obj/geo1/surfsect1"));
    EXPECT_NE(errors.find("touch or lie on one another"), std::string::npos) << errors;
    const std::vector<GEO_SplineSurface *> kept = surfaces(g);
    ASSERT_EQ(kept.size(), 2u);
    for (GEO_SplineSurface *s : kept)
        EXPECT_NEAR(keptArea(s, 40), 1.0, 1e-3);
}

namespace {

// The direction of a surface's normal at the middle of its unit square,
// from central differences of its points.
UT_Vector3
middleNormal(GEO_SplineSurface *s)
{
    const float e = 1e-3f;
    UT_Vector4 u0, u1, v0, v1;
    s->evaluate(u0, 0.5f - e, 0.5f, 0, 0);
    s->evaluate(u1, 0.5f + e, 0.5f, 0, 0);
    s->evaluate(v0, 0.5f, 0.5f - e, 0, 0);
    s->evaluate(v1, 0.5f, 0.5f + e, 0, 0);
    const UT_Vector3 du(u1.x() - u0.x(), u1.y() - u0.y(), u1.z() - u0.z());
    const UT_Vector3 dv(v1.x() - v0.x(), v1.y() - v0.y(), v1.z() - v0.z());
    return cross(du, dv);
}

} // namespace

// A minus B keeps the part of B inside A turned over, so that it closes
// A's hole facing the other way; B minus A turns over A's kept part. A
// reversed surface runs the other way in u, which turns its normal at the
// middle of the unit square (u = 0.5 maps to itself) to the opposite side.
TEST_F(SOP_SurfsectProjectTest, DifferencesTurnOverTheKeptPartsOfTheSubtractedSide)
{
    loadScene("");
    run("opcf /obj/geo1");
    const char *ops[] = {"intersect", "aminusb", "bminusa"};
    for (int k = 0; k < 3; k++) {
        run(std::string("opadd surfsect ") + ops[k]);
        run(std::string("opwire sphere1 -0 ") + ops[k]);
        run(std::string("opwire grid1 -1 ") + ops[k]);
        run(std::string("opparm ") + ops[k] + " boolop " + std::to_string(k + 1));
    }
    GU_Detail *sphere = cookOk("sphere1", 0);
    GU_Detail *grid = cookOk("grid1", 0);
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(surfaces(sphere).size(), 1u);
    ASSERT_EQ(surfaces(grid).size(), 1u);
    const UT_Vector3 nSphere = middleNormal(surfaces(sphere)[0]);
    const UT_Vector3 nPlane = middleNormal(surfaces(grid)[0]);
    struct Case {
        const char *node;
        bool sphereTurned, planeTurned;
    } cases[] = {
        {"surfsect1", false, false},
        {"intersect", false, false},
        {"aminusb", false, true},
        {"bminusa", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        GU_Detail *g = cookOk(c.node, 0);
        ASSERT_NE(g, nullptr);
        const std::vector<GEO_SplineSurface *> s = surfaces(g);
        ASSERT_EQ(s.size(), 2u);
        for (GEO_SplineSurface *surf : s) {
            const bool flat = isFlat(surf);
            const UT_Vector3 before = flat ? nPlane : nSphere;
            const double d = dot(middleNormal(surf), before);
            EXPECT_NE(d, 0.0);
            EXPECT_EQ(d < 0, flat ? c.planeTurned : c.sphereTurned)
                << (flat ? "plane" : "sphere") << " " << d;
        }
    }
}

// A group pattern that names no group of its input stops the cook with
// "Invalid group (...)" and the pattern; the output is left as the copy of
// input 0.
TEST_F(SOP_SurfsectProjectTest, BadGroupPatternsStopTheCook)
{
    const struct {
        const char *parm;
        const char *pattern;
    } cases[] = {{"groupA", "nosuchA"}, {"groupB", "nosuchB"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parm);
        loadScene(std::string("    ") + c.parm + "\t( \"" + c.pattern + "\" )\n");
        cook("/obj/geo1/surfsect1", 0);
        SOP_Node *n = sop("/obj/geo1/surfsect1");
        ASSERT_NE(n, nullptr);
        EXPECT_GE(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
        const std::string errors = errorsOf(n);
        EXPECT_NE(errors.find(std::string("Invalid group (") + c.pattern + ")."),
                  std::string::npos)
            << errors;
    }
}
