// The box operator in a geometry network: its parameters, its animated
// size cooked at two times, and fitting the box to an input.
#include "tests/sop/SopTestFixture.h"

#include <sstream>
#include <vector>

#include "math/UT_BoundingBox.h"
#include "sop/SOP_Box.h"

namespace {

using soptest::SopFixture;

class SOP_BoxTest : public SopFixture {
protected:
    // The box's cooked detail at time t (null when the cook failed).
    GU_Detail *cookAt(SOP_Node *n, float t)
    {
        OP_Context c(t);
        return n->getCookedGeo(c);
    }
    static UT_BoundingBox bounds(const GU_Detail &d)
    {
        UT_BoundingBox b;
        d.getBBox(&b);
        return b;
    }
};

TEST_F(SOP_BoxTest, ParametersChooseTheForm)
{
    struct Case {
        const char *what;
        int dodivs, rebar, consolidate, texture;
        unsigned points, prims;
        bool uv;
    } cases[] = {
        {"defaults", 0, 0, 0, 1, 24, 6, true},
        // Shared corners still take texture coordinates: see below.
        {"consolidated", 0, 0, 1, 1, 8, 6, true},
        {"no texture", 0, 0, 0, 0, 24, 6, false},
        {"face texture", 0, 0, 0, 2, 24, 6, true},
        {"bars without divisions", 0, 1, 0, 1, 24, 6, true},
        {"divisions", 1, 0, 0, 1, 64, 48, false},
        {"divisions and bars", 1, 1, 1, 1, 64, 48 + 108, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *box = make("box");
        ASSERT_NE(dynamic_cast<SOP_Box *>(box), nullptr);
        box->setInt("dodivs", c.dodivs, 0, 0);
        box->setInt("rebar", c.rebar, 0, 0);
        box->setInt("consolidatepts", c.consolidate, 0, 0);
        box->setInt("texture", c.texture, 0, 0);
        GU_Detail *d = box->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(box);
        EXPECT_EQ(d->numPoints(), c.points);
        EXPECT_EQ(d->numPrimitives(), c.prims);
        EXPECT_EQ(d->findTextureAttribute(GEO_VERTEX_DICT) >= 0, c.uv);
        UT_BoundingBox b = bounds(*d);
        EXPECT_EQ(b.xmin, -0.5f);
        EXPECT_EQ(b.ymax, 0.5f);
        EXPECT_EQ(b.zmax, 0.5f);
        EXPECT_EQ(box->getErrorManager().getSeverity(), 0);
    }
}

// Texture coordinates live on the face vertices, so a box whose eight
// corners are shared still takes them: the operator passes its Texture
// Coordinates to the box generator unchanged, and the generator writes the
// "box" atlas or the "face" squares whether or not the corners are shared.
// Each shared corner then carries three vertices of three faces, each with
// that face's own coordinates. The values are the atlas's, worked by hand:
// cells a third wide and half high, faces 4 and 5 turned half a turn.
TEST_F(SOP_BoxTest, SharedCornersTakeEachFacesTextureCoordinates)
{
    struct Case {
        int texture;
        unsigned face, vertex;
        float u, v;
    } cases[] = {
        {1, 0, 0, 0.0f, 0.0f},         {1, 0, 2, 0.33333334f, 0.5f},
        {1, 1, 2, 0.6666667f, 0.5f},   {1, 3, 1, 0.0f, 1.0f},
        {1, 4, 0, 0.6666667f, 1.0f},   {1, 5, 2, 0.6666667f, 0.5f},
        {1, 5, 3, 0.6666667f, 1.0f},   {2, 2, 1, 0.0f, 1.0f},
        {2, 4, 3, 1.0f, 0.0f},
    };
    for (int texture : {1, 2}) {
        SCOPED_TRACE(texture);
        SOP_Node *box = make("box");
        box->setInt("consolidatepts", 1, 0, 0);
        box->setInt("texture", texture, 0, 0);
        GU_Detail *d = box->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(box);
        ASSERT_EQ(d->numPoints(), 8u);
        const int uv = d->findTextureAttribute(GEO_VERTEX_DICT);
        ASSERT_GE(uv, 0) << "a box of shared corners without texture coordinates";
        for (const Case &c : cases) {
            if (c.texture != texture)
                continue;
            SCOPED_TRACE(testing::Message() << "face " << c.face << " vertex " << c.vertex);
            const float *at = d->primitive(c.face)->getVertex(c.vertex).getData().floatAt(uv);
            EXPECT_EQ(at[0], c.u);
            EXPECT_EQ(at[1], c.v);
            EXPECT_EQ(at[2], 0.0f);
        }
        // Corner (xmin, ymin, zmin) is face 0's vertex 3, face 3's vertex 0
        // and face 4's vertex 2: one point, three coordinates in the atlas.
        if (texture == 1) {
            const float *a = d->primitive(0)->getVertex(3).getData().floatAt(uv);
            const float *b = d->primitive(3)->getVertex(0).getData().floatAt(uv);
            const float *e = d->primitive(4)->getVertex(2).getData().floatAt(uv);
            EXPECT_EQ(d->primitive(0)->getVertex(3).getPt(), d->primitive(3)->getVertex(0).getPt());
            EXPECT_EQ(d->primitive(0)->getVertex(3).getPt(), d->primitive(4)->getVertex(2).getPt());
            EXPECT_EQ(std::vector<float>({a[0], a[1], b[0], b[1], e[0], e[1]}),
                      std::vector<float>({0.33333334f, 0.0f, 0.0f, 0.5f, 0.33333334f, 0.5f}));
        }
    }
}

TEST_F(SOP_BoxTest, AnimatedSizeCooksAtTwoTimes)
{
    SOP_Node *box = make("box");
    box->setFloat("t", 2.0f, 1, 0);
    // Size x runs from 1 at time 0 to 3 at time 1.
    std::istringstream chn("{\n    channel sizex\n    {\n      segment { length = 1 "
                           "value = 1 3 expr = linear() }\n    }\n}\n");
    ASSERT_GE(box->loadChannels(chn, 0, "box1.chn"), 0);
    ASSERT_NE(box->getChannel("sizex"), nullptr);

    struct Frame {
        float t, halfX;
    } frames[] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {0.0f, 0.5f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        GU_Detail *d = cookAt(box, f.t);
        ASSERT_NE(d, nullptr) << errors(box);
        EXPECT_EQ(d->numPoints(), 24u);
        EXPECT_EQ(d->numPrimitives(), 6u);
        UT_BoundingBox b = bounds(*d);
        EXPECT_FLOAT_EQ(b.xmin, -f.halfX);
        EXPECT_FLOAT_EQ(b.xmax, f.halfX);
        // Center y is 2 and size y stays 1.
        EXPECT_FLOAT_EQ(b.ymin, 1.5f);
        EXPECT_FLOAT_EQ(b.ymax, 2.5f);
        // Face 1 is the x = max side: all four of its points there.
        for (unsigned v = 0; v < 4; v++)
            EXPECT_FLOAT_EQ(d->primitive(1)->getVertex(v).getPos().x(), f.halfX);
    }
}

TEST_F(SOP_BoxTest, InputBoundsReplaceSizeAndCenter)
{
    soptest::TestGeo *in = geo(4, 7); // points (0..3, 7, 0)
    SOP_Node *box = make("box");
    box->setInput(0, in);
    box->setFloat("size", 10.0f, 0, 0);
    box->setInt("consolidatepts", 1, 0, 0);
    GU_Detail *d = box->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(box);
    EXPECT_EQ(d->numPoints(), 8u);
    UT_BoundingBox b = bounds(*d);
    EXPECT_EQ(b.xmin, 0.0f);
    EXPECT_EQ(b.xmax, 3.0f);
    EXPECT_EQ(b.ymin, 7.0f);
    EXPECT_EQ(b.ymax, 7.0f);
    EXPECT_EQ(b.zmin, 0.0f);
    EXPECT_EQ(b.zmax, 0.0f);

    // A failing input fails the box, which builds nothing.
    in->fail = true;
    in->touch();
    EXPECT_EQ(box->getCookedGeo(ctx), nullptr);
    EXPECT_GE(box->getErrorManager().getSeverity(), 3);
}

} // namespace
