// Polygon extrusion: closed solids from single faces and faces with holes,
// open tubes, cap order and placement, clamped insets of concave outlines
// and the transforms set from the geometry; volumes, areas and validity are
// checked by tests/gu/extrude_ref.py (numpy and shapely).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_Extrude.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/select/GU_PrimSelection.h"
#include "geo/GEO_Hull.h"
#include "math/UT_BoundingBox.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

using Ring = std::vector<std::pair<float, float>>;

GEO_PrimPoly *
addRing(GU_Detail &d, const Ring &ring, float z = 0, int open = 0)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(ring.size()), open, 1);
    for (size_t i = 0; i < ring.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(ring[i].first, ring[i].second, z, 1));
    return p;
}

Ring
square(float lo, float hi, bool reversed = false)
{
    Ring r = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    if (reversed)
        r = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
    return r;
}

GU_ExtrudeParms
closedBox()
{
    GU_ExtrudeParms p;
    p.frontType = 1;
    p.backType = 1;
    p.makeSides = 1;
    p.sideType = 4;
    return p;
}

// The detail's meshes as polygons, every polygon as a record of the script.
std::string
meshRecord(GU_Detail &d, const char *id)
{
    GU_ConvertParms c;
    c.fromTypes = GEOPRIMMESH;
    c.toType = GEOPRIMPOLY;
    d.convert(c);
    std::ostringstream s;
    s.precision(9);
    s << "mesh " << id << "\n";
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        s << "p " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *prim = d.primitive(i);
        s << "f";
        for (int v = 0; v < prim->getVertexCount(); v++)
            s << " " << prim->getVertex(unsigned(v)).getPt()->getNum();
        s << "\n";
    }
    s << "end\n";
    return s.str();
}

std::string
ringRecord(const char *kind, const char *id, const GEO_Primitive &prim)
{
    std::ostringstream s;
    s.precision(9);
    s << kind << " " << id;
    for (int v = 0; v < prim.getVertexCount(); v++) {
        const UT_Vector4 &p = prim.getVertex(unsigned(v)).getPos();
        s << " " << p.x() << " " << p.y();
    }
    return s.str() + "\n";
}

// The script's answers by record id, each as its words after the id.
bool
runReference(const std::string &input, std::map<std::string, std::vector<std::string>> &out)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("extrude.txt");
    if (!kvtest::writeFile(path, input))
        return false;
    std::string text;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/gu/extrude_ref.py' '" + path + "'",
                           &text) != 0)
        return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string id, word;
        w >> id;
        while (w >> word)
            out[id].push_back(word);
    }
    return true;
}

double
field(const std::vector<std::string> &words, const char *name)
{
    for (size_t i = 0; i + 1 < words.size(); i++)
        if (words[i] == name)
            return std::stod(words[i + 1]);
    ADD_FAILURE() << "no " << name;
    return NAN;
}

GEO_Primitive *
onlyMember(GB_PrimitiveGroup *g, GU_Detail &d)
{
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        if (g->contains(d.primitive(i)))
            return d.primitive(i);
    return nullptr;
}

class GU_ExtrudeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kvtest::haveProgram("/usr/bin/python3"))
            GTEST_SKIP() << "no python3";
    }
};

} // namespace

// One square gives a closed box of volume 1 whose back lies one unit along
// the face normal and whose front is the face reversed; without caps the
// sides are an open tube. A square around a coplanar square (wound either
// way) gives one solid with a tunnel; its caps take the hole in by a
// bridge and cover shapely's area of the square with its hole.
TEST_F(GU_ExtrudeTest, SolidsTubesAndTunnels)
{
    struct Case {
        const char *id;
        bool caps;
        bool hole;
        bool holeSameWinding;
        double volume;
        int closed;
    } cases[] = {
        {"box", true, false, false, 1.0, 1},
        {"tube", false, false, false, 0.0, 0},
        {"tunnel", true, true, false, 8.0, 1},
        {"tunnel_same", true, true, true, 8.0, 1},
    };
    std::string input;
    std::vector<std::unique_ptr<GU_Detail>> details;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        auto d = std::make_unique<GU_Detail>();
        GEO_PrimPoly *face = addRing(*d, c.hole ? square(-1.5f, 1.5f) : square(0, 1));
        if (c.hole)
            addRing(*d, square(-0.5f, 0.5f, !c.holeSameWinding));
        const UT_Vector3 n = face->computeNormal();
        GU_ExtrudeParms p = closedBox();
        if (!c.caps)
            p.frontType = p.backType = 0;
        p.frontGroup = d->primitiveGroups().newGroup("front");
        p.backGroup = d->primitiveGroups().newGroup("back");
        p.sideGroup = d->primitiveGroups().newGroup("side");
        EXPECT_EQ(d->polyExtrude(p), 0);
        EXPECT_EQ(p.sideGroup->entries(), c.hole ? 2 : 1);
        // The face goes and its points stay (8 of the sides and the face's
        // 4), unless caps are made: their bridging pass drops every point
        // no primitive uses (8 of the sides, 4 + 4 of the caps).
        if (!c.hole) {
            EXPECT_EQ(d->numPoints(), c.caps ? 16u : 12u);
        }
        if (c.caps) {
            ASSERT_EQ(p.frontGroup->entries(), 1);
            ASSERT_EQ(p.backGroup->entries(), 1);
            GEO_Primitive *front = onlyMember(p.frontGroup, *d);
            GEO_Primitive *back = onlyMember(p.backGroup, *d);
            ASSERT_TRUE(front && back);
            // The front faces away from the face's normal, the back lies
            // one unit along it.
            EXPECT_NEAR(dot(front->computeNormal(), n), -1.0, 1e-6);
            EXPECT_NEAR(dot(back->computeNormal(), n), 1.0, 1e-6);
            const UT_Vector4 &f0 = front->getVertex(0).getPos();
            const UT_Vector4 &b0 = back->getVertex(0).getPos();
            EXPECT_NEAR(b0.x() - f0.x(), n.x(), 1e-6);
            EXPECT_NEAR(b0.y() - f0.y(), n.y(), 1e-6);
            EXPECT_NEAR(b0.z() - f0.z(), n.z(), 1e-6);
            if (c.hole) {
                // One face each, bridged around the hole: 4 + 4 + 2.
                EXPECT_EQ(front->getVertexCount(), 10);
                input += ringRecord("ring", (std::string(c.id) + "_cap").c_str(), *front);
                input += std::string("region ") + c.id +
                         "_region -1.5 -1.5 1.5 -1.5 1.5 1.5 -1.5 1.5 hole "
                         "-0.5 -0.5 0.5 -0.5 0.5 0.5 -0.5 0.5\n";
            } else {
                // The first vertex stays first, the rest run backwards.
                EXPECT_EQ(front->getVertexCount(), 4);
                EXPECT_NEAR(f0.x(), 0, 1e-6);
                EXPECT_NEAR(f0.y(), 0, 1e-6);
                EXPECT_NEAR(front->getVertex(1).getPos().y(), 1, 1e-6);
            }
        } else {
            EXPECT_EQ(p.frontGroup->entries(), 0);
            EXPECT_EQ(p.backGroup->entries(), 0);
        }
        input += meshRecord(*d, c.id);
        details.push_back(std::move(d));
    }
    std::map<std::string, std::vector<std::string>> ref;
    ASSERT_TRUE(runReference(input, ref));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const auto &m = ref[c.id];
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(int(field(m, "closed")), c.closed);
        // A hole wound like its outline keeps its own winding on its sides,
        // which then face into the solid: only its closure is checked.
        if (c.closed && !c.holeSameWinding) {
            EXPECT_NEAR(std::fabs(field(m, "volume")), c.volume, 1e-5);
            EXPECT_EQ(int(field(m, "oriented")), 1);
        }
        if (c.hole) {
            const std::string id = c.id;
            EXPECT_NEAR(field(ref[id + "_cap"], "ring"), field(ref[id + "_region"], "area"),
                        1e-5);
        }
    }
}

// Four coplanar squares nested in each other, wound in turn one way and
// the other: an outline, its hole, an island in the hole and the island's
// hole. Every one moves the same way, so each back cap lies one unit along
// the outline's normal and each front cap stays in the plane. The sign walk
// starts at the outermost faces only: starting it again at the island (a
// face that is not a hole) would negate the island's hole a second time and
// send it against the island, so its caps would open a gap in the solid.
TEST(GU_ExtrudeNestingTest, EveryLevelMovesWithTheOutermostFace)
{
    GU_Detail d;
    GEO_PrimPoly *outer = addRing(d, square(-4, 4));
    addRing(d, square(-3, 3, true));
    addRing(d, square(-2, 2));
    addRing(d, square(-1, 1, true));
    const UT_Vector3 n = outer->computeNormal();
    GU_ExtrudeParms p = closedBox();
    p.frontGroup = d.primitiveGroups().newGroup("front");
    p.backGroup = d.primitiveGroups().newGroup("back");
    ASSERT_EQ(d.polyExtrude(p), 0);
    const struct {
        const char *name;
        GB_PrimitiveGroup *group;
        float z;
    } caps[] = {{"front", p.frontGroup, 0.0f}, {"back", p.backGroup, n.z()}};
    for (const auto &cap : caps) {
        SCOPED_TRACE(cap.name);
        int vertices = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            if (!cap.group->contains(prim))
                continue;
            for (int v = 0; v < prim->getVertexCount(); v++, vertices++)
                EXPECT_NEAR(prim->getVertex(unsigned(v)).getPos().z(), cap.z, 1e-6) << v;
        }
        // The four squares' corners, with the bridges' repeated corners.
        EXPECT_GE(vertices, 16);
    }
}

// An open curve has no inside: it takes no part in the nesting. Here an
// open U lies inside a square outline, and a reversed square inside the
// U's opening lies in the outline too. The U is extruded on its own (its
// caps stay open curves of its 4 vertices, the front one reversed), the
// inner square is the outline's hole (both caps of the outline bridged
// around it: 4 + 4 + 2 vertices, on the outline's and the hole's corners
// only), and nothing is bridged to the U. Counted as a hole, the U would
// be spliced into the outline's caps and deleted, and the inner square,
// inside it, would become an island with caps of its own.
TEST(GU_ExtrudeNestingTest, AnOpenCurveIsNeitherHoleNorOutline)
{
    GU_Detail d;
    GEO_PrimPoly *outer = addRing(d, square(0, 10));
    // Wound as the outline, open at the top.
    addRing(d, {{2, 8}, {2, 2}, {8, 2}, {8, 8}}, 0, 1);
    addRing(d, square(4, 6, true));
    const UT_Vector3 n = outer->computeNormal();
    GU_ExtrudeParms p = closedBox();
    p.frontGroup = d.primitiveGroups().newGroup("front");
    p.backGroup = d.primitiveGroups().newGroup("back");
    p.sideGroup = d.primitiveGroups().newGroup("side");
    ASSERT_EQ(d.polyExtrude(p), 0);
    EXPECT_EQ(p.sideGroup->entries(), 3);
    const struct {
        const char *name;
        GB_PrimitiveGroup *group;
        float z;
        Ring curve;
    } caps[] = {{"front", p.frontGroup, 0.0f, {{8, 8}, {8, 2}, {2, 2}, {2, 8}}},
                {"back", p.backGroup, n.z(), {{2, 8}, {2, 2}, {8, 2}, {8, 8}}}};
    for (const auto &cap : caps) {
        SCOPED_TRACE(cap.name);
        ASSERT_EQ(cap.group->entries(), 2);
        const GEO_Face *bridged = nullptr, *curve = nullptr;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            if (!cap.group->contains(prim))
                continue;
            const auto *f = static_cast<const GEO_Face *>(prim);
            (f->isClosed() ? bridged : curve) = f;
        }
        ASSERT_TRUE(bridged && curve);
        ASSERT_EQ(bridged->getVertexCount(), 10);
        for (int v = 0; v < 10; v++) {
            SCOPED_TRACE(v);
            const UT_Vector4 &q = bridged->getVertex(unsigned(v)).getPos();
            EXPECT_NEAR(q.z(), cap.z, 1e-6);
            for (float c : {q.x(), q.y()})
                EXPECT_TRUE(c == 0 || c == 10 || c == 4 || c == 6) << c;
        }
        ASSERT_EQ(curve->getVertexCount(), 4);
        for (int v = 0; v < 4; v++) {
            SCOPED_TRACE(v);
            const UT_Vector4 &q = curve->getVertex(unsigned(v)).getPos();
            EXPECT_NEAR(q.x(), cap.curve[size_t(v)].first, 1e-6);
            EXPECT_NEAR(q.y(), cap.curve[size_t(v)].second, 1e-6);
            EXPECT_NEAR(q.z(), cap.z, 1e-6);
        }
    }
}

// Insetting a concave outline far past its narrowest part folds it over
// itself unless clamped: with the minimal set or one limit per face every
// vertex stops just short of the edge it would cross, and the back face
// stays a valid polygon.
TEST_F(GU_ExtrudeTest, ClampedInsetOfAConcaveOutlineStaysValid)
{
    // A U: two prongs 1 wide with a gap of 1 between them.
    const Ring u = {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}};
    struct Case {
        const char *id;
        int fuse;
        int valid;
    } cases[] = {
        {"nofuse", GU_EXTRUDE_FUSE_NONE, 0},
        {"all", GU_EXTRUDE_CLAMP_ALL, 1},
        {"minimal", GU_EXTRUDE_CLAMP_MINIMAL, 1},
        {"face", GU_EXTRUDE_CLAMP_FACE, 1},
    };
    std::string input;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d;
        GEO_PrimPoly *face = addRing(d, u);
        // Inset along the mitres: the profile runs from thickness 0 to -2.
        GU_Detail section;
        addRing(section, {{0, 0}, {-2, 1}}, 0, 1);
        GU_ExtrudeParms p = closedBox();
        p.frontType = 0;
        p.crossSectionDetail = &section;
        p.fuseMode = c.fuse;
        p.backGroup = d.primitiveGroups().newGroup("back");
        // The thickness is counted outwards for the face's own winding.
        (void)face;
        d.polyExtrude(p);
        GEO_Primitive *back = onlyMember(p.backGroup, d);
        ASSERT_NE(back, nullptr);
        input += ringRecord("ring", c.id, *back);
    }
    std::map<std::string, std::vector<std::string>> ref;
    ASSERT_TRUE(runReference(input, ref));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_FALSE(ref[c.id].empty());
        EXPECT_EQ(int(field(ref[c.id], "valid")), c.valid);
    }
}

// A vertex that moves parallel to an edge (the cross product of the
// moving edge and the moving vertex stays constant) reaches that edge only
// when it lies on the edge's line; off the line it never meets it, and a
// root counted for it would stop the vertex for nothing. The outline is a
// block bridging a pocket between two legs (the pocket x 2..4, y 0..2, the
// bridge over it), a chimney on its left and a step under that: every
// corner is square, so every thickness direction is a diagonal (+-1, +-1)
// and a thickness t moves each edge by exactly t. The pocket's corner
// (4, 2) moves along (-1, -1) and the chimney's left edge (1, 2)-(1, 5)
// moves rigidly along (-1, 1): the two move parallel, 9 apart across the
// edge's line, at the height of the edge's first end. Counting that root
// (at 0) would keep (4, 2) where it is. The pocket, 2 wide, closes when
// its walls have each moved 1, so an outset of 1.5 stops its four corners
// at 0.995 (the closing of a vertex onto its neighbour on one line, also a
// parallel root, which counts) and moves every other vertex the whole 1.5.
TEST(GU_ExtrudeClampTest, AParallelRootCountsOnlyOnTheEdgesLine)
{
    const Ring outline = {{0, 2}, {1, 2}, {1, 5}, {2, 5}, {2, 4}, {5, 4},
                          {5, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 0}, {0, 0}};
    // Each corner's thickness direction, worked from its two side normals.
    const Ring mitre = {{-1, 1}, {-1, 1}, {-1, 1},  {1, 1},   {1, 1},  {1, 1},
                        {1, -1}, {-1, -1}, {-1, -1}, {1, -1}, {1, -1}, {-1, -1}};
    const bool inPocket[] = {false, false, false, false, false, false,
                             false, true,  true,  true,  true,  false};
    struct Case {
        float outset;
        float pocket; // the thickness the pocket's corners stop at
    } cases[] = {{0.5f, 0.5f}, {1.5f, 0.995f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "outset " << c.outset);
        GU_Detail d;
        addRing(d, outline);
        GU_Detail section;
        addRing(section, {{0, 0}, {c.outset, 1}}, 0, 1);
        GU_ExtrudeParms p = closedBox();
        p.frontType = 0;
        p.crossSectionDetail = &section;
        p.fuseMode = GU_EXTRUDE_CLAMP_MINIMAL;
        p.backGroup = d.primitiveGroups().newGroup("back");
        d.polyExtrude(p);
        GEO_Primitive *back = onlyMember(p.backGroup, d);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->getVertexCount(), int(outline.size()));
        for (size_t i = 0; i < outline.size(); i++) {
            SCOPED_TRACE(::testing::Message() << "vertex " << i);
            const float t = inPocket[i] ? c.pocket : c.outset;
            const UT_Vector4 &pos = back->getVertex(unsigned(i)).getPos();
            EXPECT_NEAR(pos.x(), outline[i].first + t * mitre[i].first, 1e-4);
            EXPECT_NEAR(pos.y(), outline[i].second + t * mitre[i].second, 1e-4);
            EXPECT_NEAR(pos.z(), 1.0f, 1e-5);
        }
    }
}

// The four transforms from the geometry: the largest extent of the faces
// against the profile's box; a profile without width keeps thickness 1.
TEST(GU_ExtrudeInitTest, TransformsFromTheGeometry)
{
    struct Case {
        const char *id;
        Ring profile; // empty: the built-in straight profile
        float thickScale, thickTranslate, depthScale, depthTranslate;
    } cases[] = {
        {"default_section", {{0, -1}, {0, 0}}, 1, 0, 1.5f, 0},
        {"builtin", {}, 1, 0, 1.5f, -1.5f},
        {"wide", {{1, 2}, {3, 6}}, 0.15f, -0.15f, 0.375f, -2.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d, section;
        addRing(d, {{0, 0}, {10, 0}, {10, 4}, {0, 4}});
        GU_ExtrudeParms p = closedBox();
        p.initExtrusion = 1;
        p.thickScale = p.depthScale = 7;
        if (!c.profile.empty()) {
            p.crossSection = addRing(section, c.profile);
            p.crossSectionDetail = &section;
        }
        d.polyExtrude(p);
        EXPECT_NEAR(p.thickScale, c.thickScale, 1e-6);
        EXPECT_NEAR(p.thickTranslate, c.thickTranslate, 1e-6);
        EXPECT_NEAR(p.depthScale, c.depthScale, 1e-6);
        EXPECT_NEAR(p.depthTranslate, c.depthTranslate, 1e-6);
    }
    // A detail without a face or curve (here one mesh) ends the call before
    // the transforms are touched.
    GU_Detail mesh;
    ASSERT_NE(GU_PrimMesh::build(&mesh, 2, 2, 4, 0, 0, 1), nullptr);
    GU_ExtrudeParms p = closedBox();
    p.initExtrusion = 1;
    p.thickScale = p.depthScale = 7;
    mesh.polyExtrude(p);
    EXPECT_EQ(p.thickScale, 7.0f);
    EXPECT_EQ(p.depthScale, 7.0f);
    EXPECT_EQ(p.thickTranslate, 0.0f);
    EXPECT_EQ(p.depthTranslate, 0.0f);
    EXPECT_EQ(mesh.numPrimitives(), 1u);
}

// Two squares side by side: with shared sides removed the side strip along
// their common edge is left out (the remaining columns become meshes of
// their own); with shared faces the caps sit on the side meshes' rows.
TEST(GU_ExtrudeSharingTest, SharedSidesAndSharedCapPoints)
{
    struct Case {
        const char *id;
        int removeShared, shareFaces;
        int sideMeshes;    // per square
        int sideColumns;   // total columns over every side mesh
        unsigned points;
    } cases[] = {
        // 2 squares: 8 side points + 4 + 4 cap points each.
        {"plain", 0, 0, 1, 8, 32},
        // The common edge goes from each square: 3 edges, 4 columns left.
        {"removed", 1, 0, 1, 8, 32},
        {"shared_caps", 0, 1, 1, 8, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d;
        std::vector<GEO_Point *> pts;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 3; i++) {
                pts.push_back(d.appendPoint());
                pts.back()->setPos(UT_Vector4(float(i), float(j), 0, 1));
            }
        for (int f = 0; f < 2; f++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
            const int corner[4] = {f, f + 1, f + 4, f + 3};
            for (int k = 0; k < 4; k++)
                p->getVertex(unsigned(k)).setPt(pts[size_t(corner[k])]);
        }
        GU_ExtrudeParms p = closedBox();
        p.removeSharedSides = c.removeShared;
        p.shareFaces = c.shareFaces;
        p.sideGroup = d.primitiveGroups().newGroup("side");
        d.polyExtrude(p);
        d.removeUnusedPoints();
        int columns = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (p.sideGroup->contains(d.primitive(i))) {
                const auto *hull = dynamic_cast<const GEO_Hull *>(d.primitive(i));
                ASSERT_NE(hull, nullptr);
                EXPECT_EQ(hull->getNumRows(), 2u);
                // A wrapped mesh closes its last column onto its first.
                columns += int(hull->getNumCols()) - (hull->isWrappedU() ? 0 : 1);
            }
        if (c.removeShared) {
            // Each square keeps its 3 outer side strips in one open mesh.
            EXPECT_EQ(p.sideGroup->entries(), 2);
            EXPECT_EQ(columns, 6);
        } else {
            EXPECT_EQ(p.sideGroup->entries(), 2 * c.sideMeshes);
            EXPECT_EQ(columns, c.sideColumns);
        }
        EXPECT_EQ(d.numPoints(), c.points);
    }
}

// The primitive selection extrudes its faces along a fixed direction (or
// the point normals) by the distance: the source stays, the side mesh ends
// at the moved face, the back cap lies there and the front on the face;
// converted to polygons the sides are 4 quads. A profile of no points is
// refused with -1 where the plain steps would answer 0: such a profile
// sweeps nothing, so 0 would report an extrusion that never happened.
TEST(GU_ExtrudeSelectionTest, SelectedFacesTravelAlongThePath)
{
    struct Case {
        const char *id;
        int useNormals;
        UT_Vector3 direction;
        int convert;
        unsigned prims;
    } cases[] = {
        {"direction", 0, UT_Vector3(1, 0, 1), 0, 4},
        {"normals", 1, UT_Vector3(0, 0, 0), 0, 4},
        {"polygons", 0, UT_Vector3(1, 0, 1), 1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d;
        GEO_PrimPoly *face = addRing(d, square(0, 1, true)); // normal +z
        GU_PrimSelection s(&d, "g", 0, "sel");
        s.select(face, 0);
        GU_SelectionExtrudeParms p;
        p.flagA = p.flagB = 1;
        p.valueC = 1;
        p.valueE = p.valueF = 1;
        p.direction = c.direction;
        p.distance = 2;
        p.useNormals = c.useNormals;
        p.convertToPolygons = c.convert;
        p.divisions = 1;
        {
            // One division is a profile of one point (at the diagonal's
            // start): the caps are made, the back one at the path's end,
            // but a side wall needs two rows.
            GU_Detail d1;
            GEO_PrimPoly *f1 = addRing(d1, square(0, 1, true));
            GU_PrimSelection s1(&d1, "g", 0, "sel");
            s1.select(f1, 0);
            ASSERT_EQ(s1.extrude(p), 0);
            ASSERT_EQ(d1.numPrimitives(), 3u);
            EXPECT_EQ(d1.primitive(0), f1);
            for (unsigned i = 0; i < 3; i++)
                EXPECT_EQ(d1.primitive(i)->getTypeId(), unsigned(GEOPRIMPOLY)) << i;
            const UT_Vector3 move = c.useNormals ? UT_Vector3(0, 0, 2) : c.direction * 2.0f;
            UT_BoundingBox b1;
            d1.getBBox(&b1);
            EXPECT_NEAR(b1.zmax, move.z(), 1e-5);
            EXPECT_NEAR(b1.xmax, 1 + std::max(0.0f, move.x()), 1e-5);
            EXPECT_LT(d1.findNormalAttribute(GEO_POINT_DICT), 0);
        }
        p.divisions = 0;
        EXPECT_EQ(s.extrude(p), -1);
        p.divisions = 2;
        ASSERT_EQ(s.extrude(p), 0);
        EXPECT_EQ(d.numPrimitives(), c.prims);
        EXPECT_EQ(d.primitive(0), face);
        EXPECT_LT(d.findNormalAttribute(GEO_POINT_DICT), 0);
        const UT_Vector3 move = c.useNormals ? UT_Vector3(0, 0, 2) : c.direction * 2.0f;
        UT_BoundingBox box;
        d.getBBox(&box);
        EXPECT_NEAR(box.xmax, 1 + std::max(0.0f, move.x()), 1e-5);
        EXPECT_NEAR(box.zmax, move.z(), 1e-5);
        // The back cap (the last polygon made before any conversion) is the
        // face moved along the path.
        int moved = 0;
        for (unsigned i = 1; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            if (prim->getTypeId() != GEOPRIMPOLY || prim->getVertexCount() != 4)
                continue;
            const UT_Vector4 &q = prim->getVertex(0).getPos();
            if (std::fabs(q.z() - move.z()) < 1e-5 && std::fabs(q.x() - move.x()) < 1e-5)
                moved++;
        }
        EXPECT_GE(moved, 1);
    }
}

// An extrusion of no length and no inset folds every side wall onto an edge
// of the face: converted to polygons, those walls enclose no area and go,
// with the points only they used; the face and its two caps stay.
TEST(GU_ExtrudeSelectionTest, FlatSideWallsOfAConversionAreDeleted)
{
    GU_Detail d;
    GEO_PrimPoly *face = addRing(d, square(0, 1, true));
    GU_PrimSelection s(&d, "g", 0, "sel");
    s.select(face, 0);
    GU_SelectionExtrudeParms p;
    p.flagA = p.flagB = 1;
    p.valueC = 1;
    p.valueD = 0;
    p.valueE = p.valueF = 1;
    p.direction = UT_Vector3(0, 0, 1);
    p.distance = 0;
    p.convertToPolygons = 1;
    p.divisions = 2;
    ASSERT_EQ(s.extrude(p), 0);
    // Every polygon left has the unit square's area (Newell's sum, worked
    // by hand: a wall folded onto an edge sums to 0).
    EXPECT_EQ(d.numPrimitives(), 3u);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        SCOPED_TRACE(i);
        const GEO_Primitive *prim = d.primitive(i);
        double nx = 0, ny = 0, nz = 0;
        const unsigned n = unsigned(prim->getVertexCount());
        for (unsigned k = 0; k < n; k++) {
            const UT_Vector4 &a = prim->getVertex(k).getPos();
            const UT_Vector4 &b = prim->getVertex((k + 1) % n).getPos();
            nx += double(a.y() - b.y()) * double(a.z() + b.z());
            ny += double(a.z() - b.z()) * double(a.x() + b.x());
            nz += double(a.x() - b.x()) * double(a.y() + b.y());
        }
        EXPECT_NEAR(0.5 * std::sqrt(nx * nx + ny * ny + nz * nz), 1.0, 1e-5);
    }
}

// Faces times profile rows past the vertex budget: nothing is made and the
// surface error is reported.
TEST(GU_ExtrudeBudgetTest, TooManyRowsAreRefusedBeforeAnythingIsMade)
{
    UTgetErrorManager()->clearErrors();
    GU_Detail d, section;
    Ring ring, profile;
    for (int i = 0; i < 1000; i++) {
        const float a = float(i) * 6.2831853f / 1000;
        ring.push_back({std::cos(a), std::sin(a)});
    }
    for (int i = 0; i < 5000; i++)
        profile.push_back({0, float(i)});
    addRing(d, ring);
    GU_ExtrudeParms p = closedBox();
    p.crossSection = addRing(section, profile, 0, 1);
    d.polyExtrude(p);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), 1000u);
    EXPECT_GE(UTgetErrorManager()->findError("GU", 27), 0);
    UTgetErrorManager()->clearErrors();
}

// The clamp limits weigh every vertex against every edge: a face of many
// vertices polls as they are found, and a stop there leaves the faces after
// it unextruded.
TEST(GU_ExtrudeBudgetTest, ClampLimitsOfALargeFacePoll)
{
    const int n = 4000;
    auto build = [&](GU_Detail &d, int fuse, int stopAt) {
        Ring ring;
        for (int i = 0; i < n; i++) {
            const float a = float(i) * 6.2831853f / float(n);
            ring.push_back({std::cos(a), std::sin(a)});
        }
        addRing(d, ring);
        addRing(d, {{5, 0}, {6, 0}, {6, 1}, {5, 1}});
        GU_Detail section;
        addRing(section, {{0, 0}, {-0.1f, 1}}, 0, 1);
        GU_ExtrudeParms p = closedBox();
        p.frontType = p.backType = 0;
        p.crossSectionDetail = &section;
        p.fuseMode = fuse;
        return gutest::pollsOf(stopAt, [&](UT_Interrupt *intr) {
            p.interrupt = intr;
            d.polyExtrude(p);
        });
    };
    GU_Detail plain, clamped, stopped;
    const int plainPolls = build(plain, GU_EXTRUDE_FUSE_NONE, 0);
    const int clampPolls = build(clamped, GU_EXTRUDE_CLAMP_MINIMAL, 0);
    EXPECT_GE(clampPolls - plainPolls, n / 16 - 1);
    ASSERT_EQ(clamped.numPrimitives(), 2u);
    // Stopped part way through the large face's limits: its side is made,
    // the square after it stays as it was.
    build(stopped, GU_EXTRUDE_CLAMP_MINIMAL, plainPolls + n / 32);
    EXPECT_EQ(stopped.numPrimitives(), 2u);
    int meshes = 0;
    for (unsigned i = 0; i < stopped.numPrimitives(); i++)
        meshes += stopped.primitive(i)->getTypeId() == GEOPRIMMESH;
    EXPECT_EQ(meshes, 1);
}

// Curve faces give spline surfaces of the face's order along it (linear
// across for the straight profile) and curve caps. The caps' bridging pass
// gives every cap one curve type: a NURB cap comes out as a Bezier curve,
// a Bezier cap stays as it is.
TEST(GU_ExtrudeCurveTest, CurvesGiveSplineSurfacesAndCurveCaps)
{
    struct Case {
        const char *id;
        unsigned faceType, sideType, capType;
        int vertices;
    } cases[] = {
        {"nurbs", GEOPRIMNURBCURVE, GEOPRIMNURBSURF, GEOPRIMBEZCURVE, 8},
        {"bezier", GEOPRIMBEZCURVE, GEOPRIMBEZSURF, GEOPRIMBEZCURVE, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d;
        GEO_Face *face = c.faceType == GEOPRIMNURBCURVE
                             ? static_cast<GEO_Face *>(
                                   GU_PrimNURBCurve::build(&d, c.vertices, 4, 1, 0, 1))
                             : static_cast<GEO_Face *>(
                                   GU_PrimBezierCurve::build(&d, c.vertices, 4, 1, 1));
        ASSERT_NE(face, nullptr);
        for (int i = 0; i < c.vertices; i++) {
            const float a = -float(i) * 6.2831853f / float(c.vertices);
            face->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(std::cos(a), std::sin(a), 0, 1));
        }
        const UT_Vector3 n = face->computeNormal();
        GU_ExtrudeParms p = closedBox();
        p.frontGroup = d.primitiveGroups().newGroup("front");
        p.backGroup = d.primitiveGroups().newGroup("back");
        d.polyExtrude(p);
        ASSERT_EQ(d.numPrimitives(), 3u);
        const auto *side = dynamic_cast<const GEO_Hull *>(d.primitive(0));
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->getTypeId(), c.sideType);
        EXPECT_EQ(side->getNumRows(), 2u);
        EXPECT_EQ(side->getNumCols(), unsigned(c.vertices));
        EXPECT_TRUE(side->isWrappedU());
        GEO_Primitive *front = onlyMember(p.frontGroup, d);
        GEO_Primitive *back = onlyMember(p.backGroup, d);
        ASSERT_TRUE(front && back);
        EXPECT_EQ(front->getTypeId(), c.capType);
        EXPECT_EQ(back->getTypeId(), c.capType);
        // The front stays in the face's plane, the back lies one unit along
        // the normal.
        for (int i = 0; i < front->getVertexCount(); i++)
            EXPECT_NEAR(front->getVertex(unsigned(i)).getPos().z(), 0, 1e-5);
        for (int i = 0; i < back->getVertexCount(); i++)
            EXPECT_NEAR(back->getVertex(unsigned(i)).getPos().z(), n.z(), 1e-5);
        if (c.capType == c.faceType) {
            ASSERT_EQ(back->getVertexCount(), c.vertices);
            for (int i = 0; i < c.vertices; i++) {
                const UT_Vector4 &b = back->getVertex(unsigned(i)).getPos();
                const UT_Vector4 &s = side->getVertex(0, unsigned(i)).getPos();
                EXPECT_NEAR(b.x() - s.x(), n.x(), 1e-5);
                EXPECT_NEAR(b.z() - s.z(), n.z(), 1e-5);
            }
        }
    }
}

// A closed linear Bezier outline bridged to its hole (the bridge run there
// and back) comes apart into the outline and the hole; a curve without a
// repeated segment stays as it is.
TEST(GU_UnHoleTest, BridgedBezierOutlinesComeApart)
{
    GU_Detail d;
    std::vector<GEO_Point *> pts;
    const float xy[8][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    for (const auto &p : xy) {
        pts.push_back(d.appendPoint());
        pts.back()->setPos(UT_Vector4(p[0], p[1], 0, 1));
    }
    // P0 H0 H1 H2 H3 H0 P0 P1 P2 P3: the bridge P0-H0 is run both ways.
    const int bridged[] = {0, 4, 5, 6, 7, 4, 0, 1, 2, 3};
    GEO_Face *c = GU_PrimBezierCurve::build(&d, 10, 2, 1, 0);
    ASSERT_NE(c, nullptr);
    for (int v = 0; v < 10; v++)
        c->getVertex(unsigned(v)).setPt(pts[size_t(bridged[v])]);
    GEO_Face *plain = GU_PrimBezierCurve::build(&d, 4, 2, 1, 0);
    for (int v = 0; v < 4; v++)
        plain->getVertex(unsigned(v)).setPt(pts[size_t(v)]);
    d.unHole(nullptr, UTgetInterrupt());
    ASSERT_EQ(d.numPrimitives(), 3u);
    EXPECT_EQ(d.primitive(0), plain);
    std::vector<std::vector<int>> loops;
    for (unsigned i = 1; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        EXPECT_EQ(p->getTypeId(), unsigned(GEOPRIMBEZCURVE));
        std::vector<int> loop;
        for (int v = 0; v < p->getVertexCount(); v++)
            loop.push_back(p->getVertex(unsigned(v)).getPt()->getNum());
        loops.push_back(loop);
    }
    std::sort(loops.begin(), loops.end());
    EXPECT_EQ(loops[0], (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(loops[1], (std::vector<int>{4, 5, 6, 7}));
}

// The reference vertex puts the profile's origin on the face; outside the
// profile the origin is (0, 0). Every profile point gives one row.
TEST(GU_ExtrudeProfileTest, ReferenceVertexSetsTheOrigin)
{
    struct Case {
        const char *id;
        int reference;
        float thickness, firstDepth, lastDepth;
    } cases[] = {
        {"first", 0, 0, 0, 2},
        {"last", 2, 0, -2, 0},
        {"outside", 3, 5, 5, 7},
        {"negative", -1, 5, 5, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d, section;
        addRing(d, square(0, 1, true)); // normal +z
        GU_ExtrudeParms p = closedBox();
        p.crossSection = addRing(section, {{5, 5}, {5, 6}, {5, 7}}, 0, 1);
        p.referenceVertex = c.reference;
        p.sideGroup = d.primitiveGroups().newGroup("side");
        d.polyExtrude(p);
        const GEO_Hull *side = dynamic_cast<const GEO_Hull *>(onlyMember(p.sideGroup, d));
        ASSERT_NE(side, nullptr);
        ASSERT_EQ(side->getNumRows(), 3u);
        // Vertex 0 at (0, 0) moves out along its mitre (-1, -1) by the
        // thickness, up by the depth.
        const UT_Vector4 &first = side->getVertex(0, 0).getPos();
        const UT_Vector4 &last = side->getVertex(2, 0).getPos();
        EXPECT_NEAR(first.x(), -c.thickness, 1e-5);
        EXPECT_NEAR(first.y(), -c.thickness, 1e-5);
        EXPECT_NEAR(first.z(), c.firstDepth, 1e-5);
        EXPECT_NEAR(last.z(), c.lastDepth, 1e-5);
    }
}

// Corners that are not square: each edge of the back cap must lie exactly
// the thickness away from its face edge, so the cap's corners are the
// corners of the outline offset edge by edge (worked with numpy by
// intersecting each pair of neighbouring edge lines moved out by t). The
// front cap is the face itself with its vertex order reversed around its
// first vertex.
TEST(GU_ExtrudeProfileTest, OblongCornersMoveEveryEdgeByTheThickness)
{
    struct Case {
        const char *id;
        Ring outline;   // wound so that the face normal is +z
        float t;
        Ring offset;    // the outline with every edge moved out by t
    } cases[] = {
        {"acute triangle", {{0, 0}, {1, 3}, {4, 0}}, 0.3f,
         {{-0.416228f, -0.300000f}, {0.868895f, 3.555369f}, {4.724264f, -0.300000f}}},
        {"concave arrow", {{0, 0}, {2, 3}, {4, 0}, {2, 1}}, 0.2f,
         {{-0.584162f, -0.515688f}, {2.0f, 3.360555f}, {4.584162f, -0.515688f},
          {2.0f, 0.776393f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d, section;
        addRing(d, c.outline);
        GU_ExtrudeParms p = closedBox();
        p.crossSection = addRing(section, {{0, 0}, {c.t, 0}}, 0, 1);
        p.frontGroup = d.primitiveGroups().newGroup("front");
        p.backGroup = d.primitiveGroups().newGroup("back");
        d.polyExtrude(p);
        const GEO_Primitive *back = onlyMember(p.backGroup, d);
        const GEO_Primitive *front = onlyMember(p.frontGroup, d);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(front, nullptr);
        const size_t n = c.outline.size();
        ASSERT_EQ(size_t(back->getVertexCount()), n);
        ASSERT_EQ(size_t(front->getVertexCount()), n);
        for (size_t i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            const UT_Vector4 &b = back->getVertex(unsigned(i)).getPos();
            EXPECT_NEAR(b.x(), c.offset[i].first, 1e-4);
            EXPECT_NEAR(b.y(), c.offset[i].second, 1e-4);
            EXPECT_NEAR(b.z(), 0.0f, 1e-5);
            // Front: vertex 0, n-1, ..., 1 of the face, unmoved.
            const UT_Vector4 &f = front->getVertex(unsigned(i)).getPos();
            const size_t k = (n - i) % n;
            EXPECT_NEAR(f.x(), c.outline[k].first, 1e-5);
            EXPECT_NEAR(f.y(), c.outline[k].second, 1e-5);
        }
    }
}

// With a point normal attribute each vertex moves along its own point's
// normal, at its own length, turned round when it points against the face
// normal; the face normal itself is not used. The square's normal is +z:
// normals (0, 0, -2), (0, 0, 1), (0, 0, 0.5) and (0, 0, 3) put the back
// cap of the straight profile at heights 2, 1, 0.5 and 3 above the corners.
TEST(GU_ExtrudeProfileTest, PointNormalsAreTheDepthDirections)
{
    GU_Detail d;
    const Ring ring = square(0, 1, true);
    GEO_PrimPoly *face = addRing(d, ring);
    const int off = d.addNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    const float nz[4] = {-2, 1, 0.5f, 3};
    const float height[4] = {2, 1, 0.5f, 3};
    for (int i = 0; i < 4; i++) {
        float *n = face->getVertex(unsigned(i)).getPt()->getData().floatAt(off);
        n[0] = n[1] = 0;
        n[2] = nz[i];
    }
    GU_ExtrudeParms p = closedBox();
    p.backGroup = d.primitiveGroups().newGroup("back");
    d.polyExtrude(p);
    const GEO_Primitive *back = onlyMember(p.backGroup, d);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getVertexCount(), 4);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &b = back->getVertex(unsigned(i)).getPos();
        EXPECT_NEAR(b.x(), ring[size_t(i)].first, 1e-5);
        EXPECT_NEAR(b.y(), ring[size_t(i)].second, 1e-5);
        EXPECT_NEAR(b.z(), height[i], 1e-5);
    }
}

// Insetting by 1 an outline whose thin prong (0.5 wide) closes at a
// thickness of 0.25. Every corner is square, so a thickness t moves each
// vertex by t along its diagonal, and the crossings are worked by hand:
// the prong's four vertices meet the prong's other wall at 0.25, and the
// corner (4, 4) meets the prong's left wall (x = 2.5 + t) at 0.75. With the
// minimal set each of those stops at 0.995 of its crossing and the others
// move the whole 1; with one limit per face every vertex stops at the
// first crossing; unclamped every vertex moves the whole 1.
TEST(GU_ExtrudeClampTest, MinimalSetAndIndividualFaceLimits)
{
    // Wound so that the face normal is +z and the thickness points out.
    const Ring outline = {{0, 0}, {0, 4}, {2.5f, 4}, {2.5f, 6},
                          {3, 6}, {3, 4}, {4, 4},    {4, 0}};
    // The outward diagonal of each corner.
    const int dir[8][2] = {{-1, -1}, {-1, 1}, {-1, 1}, {-1, 1},
                           {1, 1},   {1, 1},  {1, 1},  {1, -1}};
    const float stop = 0.995f * 0.25f, corner = 0.995f * 0.75f;
    struct Case {
        const char *id;
        int fuse;
        float inset[8]; // how far each vertex moves inwards
    } cases[] = {
        {"nofuse", GU_EXTRUDE_FUSE_NONE, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"minimal", GU_EXTRUDE_CLAMP_MINIMAL, {1, 1, stop, stop, stop, stop, corner, 1}},
        {"face", GU_EXTRUDE_CLAMP_FACE, {stop, stop, stop, stop, stop, stop, stop, stop}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d, section;
        addRing(d, outline);
        GU_ExtrudeParms p = closedBox();
        p.frontType = 0;
        p.crossSection = addRing(section, {{0, 0}, {-1, 1}}, 0, 1);
        p.fuseMode = c.fuse;
        p.backGroup = d.primitiveGroups().newGroup("back");
        d.polyExtrude(p);
        const GEO_Primitive *back = onlyMember(p.backGroup, d);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->getVertexCount(), 8);
        for (int i = 0; i < 8; i++) {
            SCOPED_TRACE(i);
            const UT_Vector4 &b = back->getVertex(unsigned(i)).getPos();
            EXPECT_NEAR(b.x(), outline[size_t(i)].first - c.inset[i] * float(dir[i][0]), 1e-4);
            EXPECT_NEAR(b.y(), outline[size_t(i)].second - c.inset[i] * float(dir[i][1]), 1e-4);
            EXPECT_NEAR(b.z(), 1.0f, 1e-5);
        }
    }
}
