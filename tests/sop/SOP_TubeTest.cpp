// The tube operator in a geometry network: its radii become the builder's
// scale and taper, its orientation stands the tube on an axis, and its
// caps close the ends.
#include "tests/sop/SopTestFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_TransformPrim.h"
#include "math/UT_BoundingBox.h"
#include "sop/SOP_Tube.h"

namespace {

using soptest::SopFixture;

using SOP_TubeTest = SopFixture;

TEST_F(SOP_TubeTest, RadiiGiveScaleAndTaper)
{
    struct Case {
        const char *what;
        float r1, r2, taper, scale;
    } cases[] = {
        {"defaults", 1, 1, 1, 1},
        {"a cone", 0, 1, 0, 1},
        {"second radius zero", 1, 0, 100000, 0.00001f},
        {"tapered", 1, 2, 0.5f, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("tube");
        ASSERT_NE(dynamic_cast<SOP_Tube *>(n), nullptr);
        n->setInt("type", 0, 0, 0);
        n->setFloat("rad", c.r1, 0, 0);
        n->setFloat("rad", c.r2, 1, 0);
        n->setFloat("height", 3, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *tube = dynamic_cast<GEO_PrimTube *>(d->primitive(0));
        ASSERT_NE(tube, nullptr);
        EXPECT_EQ(tube->getTypeId(), unsigned(GEOPRIMTUBE));
        EXPECT_FLOAT_EQ(tube->getTaper(), c.taper);
        const UT_Matrix3 &m = tube->getTransform();
        EXPECT_FLOAT_EQ(m(0, 0), c.scale);
        EXPECT_FLOAT_EQ(m(1, 1), 3.0f);
        EXPECT_FLOAT_EQ(m(2, 2), c.scale);
    }
}

TEST_F(SOP_TubeTest, OrientationAndCentrePlaceTheMesh)
{
    struct Case {
        const char *what;
        int orient;
        int axis;
    } cases[] = {{"x axis", 0, 0}, {"y axis", 1, 1}, {"z axis", 2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("tube");
        n->setInt("orient", c.orient, 0, 0);
        n->setInt("texture", 0, 0, 0);
        n->setFloat("height", 4, 0, 0);
        n->setFloat("rad", 2, 0, 0);
        n->setFloat("rad", 2, 1, 0);
        n->setFloat("t", 1, 0, 0);
        n->setFloat("t", 2, 1, 0);
        n->setFloat("t", 3, 2, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNumRows(), 10u);
        EXPECT_EQ(mesh->getNumCols(), 20u);
        const float centre[3] = {1, 2, 3};
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 &p = d->point(i)->getPos();
            const float q[3] = {p.x() - centre[0], p.y() - centre[1], p.z() - centre[2]};
            float across = 0;
            for (int k = 0; k < 3; k++)
                if (k != c.axis)
                    across += q[k] * q[k];
            EXPECT_NEAR(std::sqrt(across), 2.0f, 1e-5) << "point " << i;
            EXPECT_LE(std::fabs(q[c.axis]), 2.0f + 1e-5f);
        }
        // The first row at one end of the axis, the last at the other.
        const float first = (*mesh)(0, 0).getPos()[c.axis] - centre[c.axis];
        const float last = (*mesh)(9, 0).getPos()[c.axis] - centre[c.axis];
        EXPECT_NEAR(std::fabs(first - last), 4.0f, 1e-5);
    }
}

TEST_F(SOP_TubeTest, CapsCloseThePolygonTube)
{
    SOP_Node *n = make("tube");
    n->setInt("type", 1, 0, 0);
    n->setInt("rows", 2, 0, 0);
    n->setInt("cols", 6, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 6u); // one band of quads
    n->setInt("cap", 1, 0, 0);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 8u); // and a hexagon at each end
}

// Everything a detail holds that a later operator reads, as text: the value
// layouts, every point's position and values (bytes), every primitive's
// type, closed mark, vertices' points and values, and the groups' members.
std::string describe(const GU_Detail &d)
{
    std::string s;
    auto bytes = [&s](const void *p, int n) {
        if (!p || n <= 0)
            return;
        s.append(static_cast<const char *>(p), size_t(n));
    };
    const int ps = d.pointAttribs().getDataSize(), vs = d.vertexAttribs().getDataSize(),
              rs = d.primitiveAttribs().getDataSize();
    s += "sizes " + std::to_string(ps) + " " + std::to_string(vs) + " " + std::to_string(rs) +
         " N " + std::to_string(d.findNormalAttribute(GEO_POINT_DICT)) + " uv " +
         std::to_string(d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT)) + "\n";
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const GEO_Point *p = d.point(i);
        s += "p";
        bytes(&p->getPos(), int(sizeof(UT_Vector4)));
        bytes(p->getData().data(), ps);
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        s += "\nr" + std::to_string(p->getTypeId());
        if (auto *f = dynamic_cast<const GEO_Face *>(p))
            s += f->isClosed() ? "c" : "o";
        if (auto *h = dynamic_cast<const GEO_Hull *>(p))
            s += std::to_string(h->getNumRows()) + "x" + std::to_string(h->getNumCols());
        bytes(p->getData().data(), rs);
        for (int v = 0; v < p->getVertexCount(); v++) {
            const GEO_Vertex &x = p->getVertex(unsigned(v));
            s += " " + std::to_string(x.getPt() ? x.getPt()->getNum() : -1);
            bytes(x.getData().data(), vs);
        }
    }
    for (GB_Group *g = d.pointGroups().head(); g; g = GB_GroupList::following(g)) {
        s += std::string("\npoint group ") + g->getName() + ":";
        for (unsigned i = 0; i < d.numPoints(); i++)
            if (g->contains(d.point(i)))
                s += " " + std::to_string(i);
    }
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g)) {
        s += std::string("\nprimitive group ") + g->getName() + ":";
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (g->contains(d.primitive(i)))
                s += " " + std::to_string(i);
    }
    return s;
}

// A tube, facet (normals after) and sort (points by x) cooked step after
// step into the same details gives at every step what new nodes give for
// the step's parameters; steps that change only the placement keep the
// tube's elements.
TEST_F(SOP_TubeTest, RecookedChainMatchesNewNodes)
{
    struct Step {
        const char *what;
        int type, rows, cols, texture, cap;
        float height, rad0, rad1;
        bool placedOnly;
    } steps[] = {
        {"polygons", 1, 11, 12, 1, 0, 2, 1, 1, false},
        {"taller", 1, 11, 12, 1, 0, 2.5f, 1, 1, true},
        {"tapered", 1, 11, 12, 1, 0, 3, 0.5f, 1.5f, true},
        {"more rows and columns", 1, 15, 9, 1, 0, 3, 0.5f, 1.5f, false},
        {"shorter", 1, 15, 9, 1, 0, 1.25f, 0.5f, 1.5f, true},
        {"without texture", 1, 15, 9, 0, 0, 1.25f, 0.5f, 1.5f, false},
        {"without texture, wider", 1, 15, 9, 0, 0, 1.25f, 2, 1.5f, true},
        {"capped", 1, 15, 9, 0, 1, 1.5f, 2, 1.5f, false},
        {"capped again", 1, 15, 9, 0, 1, 1.75f, 2, 1.5f, false},
        {"open again", 1, 15, 9, 0, 0, 1.75f, 2, 1.5f, false},
        {"mesh", 2, 6, 7, 1, 0, 1.75f, 2, 1.5f, false},
        {"mesh, taller", 2, 6, 7, 1, 0, 4, 2, 1.5f, true},
        {"polygons of the first counts", 1, 11, 12, 1, 0, 2, 1, 1, false},
        {"cone", 1, 11, 12, 1, 0, 2, 0, 1, true},
    };
    struct Chain {
        SOP_Node *tube, *facet, *sort;
    };
    auto chain = [this]() {
        Chain c{make("tube"), make("facet"), make("sort")};
        c.facet->setInput(0, c.tube);
        c.sort->setInput(0, c.facet);
        c.facet->setInt("postnml", 1, 0, 0);
        c.sort->setInt("ptsort", 2, 0, 0);
        return c;
    };
    auto set = [](const Chain &c, const Step &s) {
        c.tube->setInt("type", s.type, 0, 0);
        c.tube->setInt("rows", s.rows, 0, 0);
        c.tube->setInt("cols", s.cols, 0, 0);
        c.tube->setInt("texture", s.texture, 0, 0);
        c.tube->setInt("cap", s.cap, 0, 0);
        c.tube->setFloat("height", s.height, 0, 0);
        c.tube->setFloat("rad", s.rad0, 0, 0);
        c.tube->setFloat("rad", s.rad1, 1, 0);
    };
    const Chain kept = chain();
    uint64_t topology = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        set(kept, s);
        GU_Detail *got = kept.sort->getCookedGeo(ctx);
        ASSERT_NE(got, nullptr) << errors(kept.sort);
        const GU_Detail *tube = kept.tube->getCookedGeo(ctx);
        ASSERT_NE(tube, nullptr);
        if (s.placedOnly) {
            EXPECT_EQ(tube->topologyId(), topology);
        }
        topology = tube->topologyId();

        const Chain fresh = chain();
        set(fresh, s);
        GU_Detail *want = fresh.sort->getCookedGeo(ctx);
        ASSERT_NE(want, nullptr) << errors(fresh.sort);
        ASSERT_GT(want->numPoints(), 0u);
        EXPECT_EQ(got->numPoints(), want->numPoints());
        EXPECT_EQ(got->numPrimitives(), want->numPrimitives());
        EXPECT_TRUE(describe(*got) == describe(*want));
        EXPECT_TRUE(describe(*kept.tube->getCookedGeo(ctx)) ==
                    describe(*fresh.tube->getCookedGeo(ctx)));
    }
}

} // namespace
