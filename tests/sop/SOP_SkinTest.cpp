// The skin operator: its parameter layout, runs of cross-sections, the
// kept or removed sections, a network with V cross-sections from the
// second input, and a project of lines loaded through the director whose
// animated section moves the skin.
#include "op/OP_OperatorType.h"
#include "sop/SOP_Skin.h"

#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Context.h"
#include "op/OP_Error.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using soptest::SopFixture;

TEST(SOP_SkinLayoutTest, ParametersFollowTheTable)
{
    soptest::expectSopLayout(
        "skin",
        {{"uprims", 0x3, 1, "", "", "*"},
         {"vprims", 0x3, 1, "", "", "*"},
         {"surftype", 0x1, 1, "4", "", "rows;cols;rowcol;triangles;quads;alttriangles"},
         {"keepshape", 0x101, 1, "0", "", nullptr},
         {"closev", 0x1, 1, "0", "", "nonewv;wv;ifprimwv"},
         {"force", 0x101, 1, "0", "", nullptr},
         {"orderv", 0x302, 1, "4", "3 2 3 11", nullptr},
         {"skinops", 0x1, 1, "0", "", "all;group;skip"},
         {"inc", 0x302, 1, "2", "3 2 1 20", nullptr},
         {"prim", 0x101, 1, "0", "", nullptr},
         {"polys", 0x101, 1, "0", "", nullptr}});
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType("skin");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 2);
    EXPECT_EQ(op->getTemplates()[5].getExtendedType(), 1);
}

class SOP_SkinTest : public SopFixture {
protected:
    // A skin whose first input holds four U cross-sections and whose second
    // four V cross-sections in the group "vcurves", the second and fourth
    // of them also in "tag"; vprims as given.
    SOP_Node *gridSkin(const char *vprims)
    {
        soptest::TestGeo *u = geo(0);
        soptest::TestGeo *v = geo(0, 1);
        u->onCook = [](soptest::TestGeo &node) {
            GU_Detail *d = node.getOutputDetail();
            d->clear();
            for (int i = 0; i < 4; i++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(d, 4, 1, 1);
                for (unsigned k = 0; k < 4; k++)
                    p->getVertex(k).getPt()->setPos(UT_Vector4(float(k), float(i), 0, 1));
            }
        };
        v->onCook = [](soptest::TestGeo &node) {
            GU_Detail *d = node.getOutputDetail();
            d->clear();
            GB_PrimitiveGroup *all = d->primitiveGroups().newGroup("vcurves", 0);
            GB_PrimitiveGroup *tag = d->primitiveGroups().newGroup("tag", 0);
            for (int k = 0; k < 4; k++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(d, 4, 1, 1);
                for (unsigned i = 0; i < 4; i++)
                    p->getVertex(i).getPt()->setPos(UT_Vector4(float(k), float(i), 0, 1));
                all->add(p);
                if (k % 2)
                    tag->add(p);
            }
        };
        SOP_Node *s = make("skin");
        s->setInput(0, u);
        s->setInput(1, v);
        s->setString(UT_String(vprims), "vprims", 0, 0.0f);
        return s;
    }

    // A source node whose output is n open polygons of 4 points, polygon i
    // at height i.
    SOP_Node *sections(int n)
    {
        soptest::TestGeo *g = geo(0);
        g->onCook = [n](soptest::TestGeo &node) {
            GU_Detail *d = node.getOutputDetail();
            d->clear();
            for (int i = 0; i < n; i++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(d, 4, 1, 1);
                for (unsigned k = 0; k < 4; k++)
                    p->getVertex(k).getPt()->setPos(
                        UT_Vector4(float(k), float(i), 0.1f * float(i * int(k)), 1));
            }
        };
        return g;
    }
};

TEST_F(SOP_SkinTest, RunsAndKeptSections)
{
    struct Case {
        const char *name;
        int sections, ops, inc, keep, polys;
        unsigned wantMeshes, wantPolys;
    };
    const Case cases[] = {
        {"all at once", 4, 0, 2, 0, 0, 1, 0},
        {"kept sections", 4, 0, 2, 1, 0, 1, 4},
        {"groups of 3 over 7", 7, 1, 3, 0, 0, 3, 0},
        {"output polygons", 3, 0, 2, 0, 1, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *s = make("skin");
        s->setInput(0, sections(c.sections));
        s->setInt("skinops", c.ops, 0, 0.0f);
        s->setInt("inc", c.inc, 0, 0.0f);
        s->setInt("prim", c.keep, 0, 0.0f);
        s->setInt("polys", c.polys, 0, 0.0f);
        GU_Detail *out = s->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(s);
        unsigned meshes = 0, polys = 0;
        for (unsigned i = 0; i < out->numPrimitives(); i++) {
            meshes += out->primitive(i)->getTypeId() == GEOPRIMMESH;
            polys += out->primitive(i)->getTypeId() == GEOPRIMPOLY;
        }
        EXPECT_EQ(meshes, c.wantMeshes);
        EXPECT_EQ(polys, c.wantPolys);
    }
}

// Without U cross-sections the U group is every primitive of the output,
// so a circle beside three polygons is a section that cannot be skinned
// (GU 23); named, the polygons alone are skinned.
TEST_F(SOP_SkinTest, EmptyUCrossSectionsMeanEveryPrimitive)
{
    soptest::TestGeo *g = geo(0);
    g->onCook = [](soptest::TestGeo &node) {
        GU_Detail *d = node.getOutputDetail();
        d->clear();
        for (int i = 0; i < 3; i++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(d, 4, 1, 1);
            for (unsigned k = 0; k < 4; k++)
                p->getVertex(k).getPt()->setPos(UT_Vector4(float(k), float(i), 0, 1));
        }
        GEO_Primitive *circle = d->appendPrimitive(GEOPRIMCIRCLE);
        GEO_Point *centre = d->appendPoint();
        centre->setPos(UT_Vector4(0, 0, 5, 1));
        circle->getVertex(0).setPt(centre);
    };
    struct Case {
        const char *uprims;
        bool skinned;
    };
    const Case cases[] = {{"", false}, {"0-2", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uprims);
        SOP_Node *s = make("skin");
        s->setInput(0, g);
        s->setString(UT_String(c.uprims), "uprims", 0, 0.0f);
        OP_Context at(0.0f);
        GU_Detail *out = s->getCookedGeo(at);
        const std::string said = errors(s);
        if (!c.skinned) {
            EXPECT_GE(s->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
            EXPECT_NE(said.find("Some primitive types in the source geometry cannot be skinned."),
                      std::string::npos)
                << said;
            continue;
        }
        ASSERT_NE(out, nullptr) << said;
        unsigned meshes = 0, circles = 0;
        for (unsigned i = 0; i < out->numPrimitives(); i++) {
            meshes += out->primitive(i)->getTypeId() == GEOPRIMMESH;
            circles += out->primitive(i)->getTypeId() == GEOPRIMCIRCLE;
        }
        EXPECT_EQ(meshes, 1u);
        EXPECT_EQ(circles, 1u);
    }
}

// Two inputs: the V cross-sections of the second input's group "vcurves"
// come over into the output with that group, and every U cross-section is
// skinned against them at once, whatever "Skin" and "N" say: one surface.
TEST_F(SOP_SkinTest, TwoInputsSkinEverySectionAgainstTheMergedVGroup)
{
    SOP_Node *s = gridSkin("vcurves");
    s->setInt("skinops", 1, 0, 0.0f);
    s->setInt("inc", 2, 0, 0.0f);
    s->setInt("prim", 1, 0, 0.0f);
    GU_Detail *out = s->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(s);
    EXPECT_LT(s->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << errors(s);
    unsigned polys = 0, surfaces = 0;
    for (unsigned i = 0; i < out->numPrimitives(); i++) {
        if (out->primitive(i)->getTypeId() == GEOPRIMPOLY)
            polys++;
        else
            surfaces++;
    }
    EXPECT_EQ(polys, 8u);
    EXPECT_EQ(surfaces, 1u);
    const GB_PrimitiveGroup *merged = out->primitiveGroups().find("vcurves");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(out->primitiveGroups().entries(*merged), 4u);
}

// The V cross-sections of the second input come into the output with the
// groups they belong to, whether vprims names them or is empty (every
// primitive of the second input).
TEST_F(SOP_SkinTest, MergedVCrossSectionsKeepTheirGroups)
{
    for (const char *vprims : {"vcurves", ""}) {
        SCOPED_TRACE(vprims);
        SOP_Node *s = gridSkin(vprims);
        s->setInt("prim", 1, 0, 0.0f);
        GU_Detail *out = s->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(s);
        EXPECT_LT(s->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << errors(s);
        const GB_PrimitiveGroup *tag = out->primitiveGroups().find("tag");
        ASSERT_NE(tag, nullptr);
        ASSERT_EQ(out->primitiveGroups().entries(*tag), 2u);
        // The tagged copies are the second and fourth V sections, which
        // follow the four U sections.
        for (unsigned i = 0; i < out->numPrimitives(); i++)
            EXPECT_EQ(tag->contains(out->primitive(i)) != 0, i == 5 || i == 7) << i;
    }
}

// The request's interrupt, raised when the Coons patch opens the loop that
// combines its hulls.
void skinRaiseAtCombination(UT_Interrupt *me, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH && label && std::strcmp(label, "Computing CVs") == 0)
        me->interrupt(0);
}

// A network of two U and two V cross-sections is a Coons patch. Its cook
// interrupted before the hulls are combined still makes the patch (with
// the values made so far: the bilinear surface through the four corners),
// which replaces the cross-sections as a finished skin would; the node
// keeps it with the cook's interrupted warning and no error.
TEST_F(SOP_SkinTest, InterruptedNetworkPatchIsKeptAsFarAsItWasMade)
{
    const int n = 4, m = 5;
    auto uAt = [](int k, float t) {
        return UT_Vector4(4 * t, 2.0f * float(k), k ? 0.0f : 0.5f * t * (1 - t), 1);
    };
    soptest::TestGeo *u = geo(0);
    u->onCook = [&](soptest::TestGeo &node) {
        GU_Detail *d = node.getOutputDetail();
        d->clear();
        for (int k = 0; k < 2; k++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(d, m, 1, 1);
            for (int j = 0; j < m; j++)
                p->getVertex(unsigned(j)).getPt()->setPos(uAt(k, float(j) / float(m - 1)));
        }
    };
    soptest::TestGeo *v = geo(0, 1);
    v->onCook = [&](soptest::TestGeo &node) {
        GU_Detail *d = node.getOutputDetail();
        d->clear();
        GB_PrimitiveGroup *g = d->primitiveGroups().newGroup("vcurves", 0);
        for (int k = 0; k < 2; k++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(d, n, 1, 1);
            for (int i = 0; i < n; i++) {
                const float t = float(i) / float(n - 1);
                p->getVertex(unsigned(i))
                    .getPt()
                    ->setPos(UT_Vector4(4.0f * float(k), 2 * t, 0.3f * t * (1 - t), 1));
            }
            g->add(p);
        }
    };
    SOP_Node *s = make("skin");
    s->setInput(0, u);
    s->setInput(1, v);
    s->setString(UT_String("vcurves"), "vprims", 0, 0.0f);
    ASSERT_NE(u->getCookedGeo(ctx), nullptr);
    ASSERT_NE(v->getCookedGeo(ctx), nullptr);

    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(skinRaiseAtCombination);
    OP_Context request(0.0f);
    request.interrupt = &own;
    GU_Detail *out = s->getCookedGeo(request);
    ASSERT_NE(out, nullptr) << errors(s);
    EXPECT_EQ(s->getErrorManager().getSeverity(), UT_SEVERITY_WARNING) << errors(s);
    EXPECT_GE(s->getErrorManager().findError("OP", OP_ERR_INTERRUPTED), 0) << errors(s);
    ASSERT_EQ(out->numPrimitives(), 1u);
    auto *h = dynamic_cast<GEO_Hull *>(out->primitive(0));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(int(h->getNumRows()), n);
    ASSERT_EQ(int(h->getNumCols()), m);
    const UT_Vector4 c00 = uAt(0, 0), c01 = uAt(0, 1), c10 = uAt(1, 0), c11 = uAt(1, 1);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            const float sj = float(j) / float(m - 1), ti = float(i) / float(n - 1);
            const UT_Vector4 want = c00 * ((1 - ti) * (1 - sj)) + c01 * ((1 - ti) * sj) +
                                    c10 * (ti * (1 - sj)) + c11 * (ti * sj);
            const UT_Vector4 &p = h->getVertex(unsigned(i), unsigned(j)).getPos();
            EXPECT_NEAR(p.x(), want.x(), 1e-5);
            EXPECT_NEAR(p.y(), want.y(), 1e-5);
            EXPECT_NEAR(p.z(), want.z(), 1e-5);
        }
}

// "N" is a number read at the cook time: animated, it splits the sections
// by its value at that time (7 sections in runs of 3 at time 1, of 2 at 0).
TEST_F(SOP_SkinTest, AnimatedCountSplitsAtTheCookTime)
{
    SOP_Node *s = make("skin");
    s->setInput(0, sections(7));
    s->setInt("skinops", 1, 0, 0.0f);
    ASSERT_TRUE(sopgentest::setExpression(s, "inc", 0, "2 + $T"));
    for (float time : {0.0f, 1.0f}) {
        SCOPED_TRACE(time);
        OP_Context at(time);
        GU_Detail *out = s->getCookedGeo(at);
        ASSERT_NE(out, nullptr) << errors(s);
        unsigned meshes = 0;
        for (unsigned i = 0; i < out->numPrimitives(); i++)
            meshes += out->primitive(i)->getTypeId() == GEOPRIMMESH;
        EXPECT_EQ(meshes, time > 0 ? 3u : 4u);
    }
}

TEST_F(SOP_SkinTest, OneInputWithoutUCrossSectionsSkinsEverySection)
{
    // V cross-sections named beside an empty U list are not read: the skin
    // is the one of all sections.
    auto cookWith = [&](const char *vprims) {
        SOP_Node *s = make("skin");
        s->setInput(0, sections(4));
        s->setString(UT_String(vprims), "vprims", 0, 0.0f);
        return s;
    };
    SOP_Node *plain = cookWith("");
    GU_Detail *want = plain->getCookedGeo(ctx);
    ASSERT_NE(want, nullptr) << errors(plain);
    for (const char *vprims : {"0 1", "nothere"}) {
        SCOPED_TRACE(vprims);
        SOP_Node *s = cookWith(vprims);
        GU_Detail *got = s->getCookedGeo(ctx);
        ASSERT_NE(got, nullptr) << errors(s);
        EXPECT_EQ(s->getErrorManager().getSeverity(), 0) << errors(s);
        ASSERT_EQ(got->numPrimitives(), 1u);
        ASSERT_EQ(got->numPoints(), want->numPoints());
        for (unsigned i = 0; i < got->numPoints(); i++) {
            const UT_Vector4 &a = got->point(i)->getPos(), &b = want->point(i)->getPos();
            EXPECT_NEAR(a.x(), b.x(), 1e-6) << i;
            EXPECT_NEAR(a.y(), b.y(), 1e-6) << i;
            EXPECT_NEAR(a.z(), b.z(), 1e-6) << i;
        }
    }
}

TEST_F(SOP_SkinTest, BadGroupsAreNamed)
{
    // With one input the V cross-sections are looked up only beside U
    // cross-sections.
    const struct {
        const char *uprims, *vprims;
    } cases[] = {{"nothere", ""}, {"0-2", "nothere"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.uprims) + "/" + c.vprims);
        SOP_Node *s = make("skin");
        s->setInput(0, sections(3));
        s->setString(UT_String(c.uprims), "uprims", 0, 0.0f);
        s->setString(UT_String(c.vprims), "vprims", 0, 0.0f);
        EXPECT_EQ(s->getCookedGeo(ctx), nullptr);
        EXPECT_GE(s->getErrorManager().findError("SOP", 2), 0) << errors(s);
    }
}

class SOP_SkinProjectTest : public kvtest::WiredTree {
public:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_SkinProjectTest, AnimatedSectionMovesTheSkin)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("skin.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0 0 0 )\n    pb\t( 1 0 0 )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm",
          "{\n    pa\t( 0 1 paz )\n    pb\t( 1 1 pbz )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.chn",
          "{\n    channel paz\n    {\n      segment { length = 1 value = 0 2 "
          "expr = linear() }\n    }\n    channel pbz\n    {\n      segment { length = 1 "
          "value = 0 2 expr = linear() }\n    }\n}\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tline1\n1\tline2\n}\nend\n"},
         {"obj/geo1/skin1.init", "type = skin\n"},
         {"obj/geo1/skin1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"}},
        err);
    auto *skin = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/skin1"));
    ASSERT_NE(skin, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *out = skin->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(skin);
        ASSERT_EQ(out->numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GEO_Hull *>(out->primitive(0));
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->getNumRows(), 2u);
        ASSERT_EQ(mesh->getNumCols(), 4u);
        for (unsigned c = 0; c < 4; c++) {
            EXPECT_NEAR(mesh->getVertex(1, c).getPos().z(), 2.0f * t, 1e-5);
            EXPECT_NEAR(mesh->getVertex(1, c).getPos().x(), float(c) / 3.0f, 1e-5);
        }
    }
}

} // namespace

TEST_F(SOP_SkinProjectTest, RaisedSkinKeepsPointColoursBesideVertexUVs)
{
    // Two lines (with their vertex uvs) coloured per point, the second
    // moving in z, made NURB curves; one skin of order 2 across them and one forced to order
    // 4, which the skin reaches by raising. Raising keeps the surface, its
    // point colours included: both skins give the same colours everywhere.
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("skinvalues.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0 0 0 )\n    pb\t( 1 0 0 )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm",
          "{\n    pa\t( 0 1 paz )\n    pb\t( 1 1 0 )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.chn",
          "{\n    channel paz\n    {\n      segment { length = 1 value = 0 2 "
          "expr = linear() }\n    }\n}\n"},
         {"obj/geo1/point1.init", "type = point\n"},
         {"obj/geo1/point1.parm", "{\n    doclr\t( 1 )\n}\n"},
         {"obj/geo1/point1.chn",
          soptest::pointColourChannels("$PT * $PT / 9", "0.5", "1 - $PT / 3")},
         {"obj/geo1/point1.def", "inputs\n{\n0\tline1\n}\nend\n"},
         {"obj/geo1/point2.init", "type = point\n"},
         {"obj/geo1/point2.parm", "{\n    doclr\t( 1 )\n}\n"},
         {"obj/geo1/point2.chn",
          soptest::pointColourChannels("1 - $PT * $PT / 9", "$PT * (3 - $PT) / 2",
                                       "0.25")},
         {"obj/geo1/point2.def", "inputs\n{\n0\tline2\n}\nend\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tpoint1\n1\tpoint2\n}\nend\n"},
         {"obj/geo1/convert1.init", "type = convert\n"},
         {"obj/geo1/convert1.parm", "{\n    totype\t( 4 )\n}\n"},
         {"obj/geo1/convert1.def", "inputs\n{\n0\tmerge1\n}\nend\n"},
         {"obj/geo1/skin1.init", "type = skin\n"},
         {"obj/geo1/skin1.parm", "{\n    force\t( 1 )\n    orderv\t( 2 )\n}\n"},
         {"obj/geo1/skin1.def", "inputs\n{\n0\tconvert1\n}\nend\n"},
         {"obj/geo1/skin2.init", "type = skin\n"},
         {"obj/geo1/skin2.parm", "{\n    force\t( 1 )\n    orderv\t( 4 )\n}\n"},
         {"obj/geo1/skin2.def", "inputs\n{\n0\tconvert1\n}\nflags = display on\nend\n"}},
        err);
    auto *low = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/skin1"));
    auto *high = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/skin2"));
    ASSERT_NE(low, nullptr) << err.str();
    ASSERT_NE(high, nullptr) << err.str();
    auto samples = [](SOP_Node *skin, float t, int wantOrder, std::vector<float> &got) {
        OP_Context ctx(t);
        GU_Detail *d = skin->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << SopFixture::errors(skin);
        auto *h = dynamic_cast<const GEO_Hull *>(d->primitive(d->numPrimitives() - 1));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->getNumRows(), unsigned(wantOrder));
        got.clear();
        soptest::sampleColoursAndPositions(*d, *h, 6, got);
    };
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        std::vector<float> want, got;
        samples(low, t, 2, want);
        samples(high, t, 4, got);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], want[k], 2e-5) << k / 6 << " " << k % 6;
    }
}
