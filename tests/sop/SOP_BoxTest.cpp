// The box operator in a geometry network: its parameters, its animated
// size cooked at two times, and fitting the box to an input.
#include "tests/sop/SopTestFixture.h"

#include <sstream>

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
