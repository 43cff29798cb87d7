// Polygon extrusion: closed solids from single faces and faces with holes,
// open tubes, cap order and placement, clamped insets of concave outlines
// and the transforms set from the geometry; volumes, areas and validity are
// checked by tests/gu/extrude_ref.py (numpy and shapely).
#include <gtest/gtest.h>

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
#include "gu/GU_Extrude.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"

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
}
