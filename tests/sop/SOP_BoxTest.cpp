// The box operator in a geometry network: its parameters, the geometry of
// both forms against a transcription (tests/sop/box_ref.py), its animated
// size cooked at two times, and fitting the box to an input.
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopGenRef.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "sop/SOP_Box.h"
#include "tests/support/KvTestSupport.h"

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
        {"consolidated, face texture", 0, 0, 1, 2, 8, 6, true},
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

// The cooked geometry in the transcription's words: points in order, each
// primitive's closed flag and vertex point numbers, the vertex "uv" values.
std::string describeBox(const GU_Detail &d)
{
    std::ostringstream o;
    o.precision(9);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        o << "pt " << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const auto *f = dynamic_cast<const GEO_PrimPoly *>(d.primitive(i));
        if (!f) {
            o << "prim ?\n";
            continue;
        }
        o << "prim " << (f->isClosed() ? 1 : 0);
        for (unsigned v = 0; v < f->getFastVertexCount(); v++)
            o << " " << f->getVertex(v).getPt()->getNum();
        o << "\n";
    }
    const int uv = d.findTextureAttribute(GEO_VERTEX_DICT);
    for (unsigned i = 0; uv >= 0 && i < d.numPrimitives(); i++) {
        const GEO_Primitive *prim = d.primitive(i);
        for (unsigned v = 0; v < unsigned(prim->getVertexCount()); v++) {
            const float *t = prim->getVertex(v).getData().floatAt(uv);
            o << "uv " << t[0] << " " << t[1] << " " << t[2] << "\n";
        }
    }
    return o.str();
}

// Lines equal word for word, numbers within a float's rounding.
void expectSameBox(const std::string &got, const std::string &want)
{
    std::istringstream g(got), w(want);
    std::string gl, wl;
    int line = 0;
    while (std::getline(w, wl)) {
        line++;
        SCOPED_TRACE(testing::Message() << "line " << line << ": " << wl);
        ASSERT_TRUE(bool(std::getline(g, gl))) << "the box ends early";
        std::istringstream gw(gl), ww(wl);
        std::string a, b;
        while (ww >> b) {
            ASSERT_TRUE(bool(gw >> a)) << gl;
            if (a == b)
                continue;
            char *ea = nullptr, *eb = nullptr;
            const double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
            ASSERT_TRUE(*ea == 0 && *eb == 0) << gl;
            EXPECT_NEAR(x, y, 1e-6 * (1 + std::abs(y))) << gl;
        }
        EXPECT_FALSE(bool(gw >> a)) << gl;
    }
    EXPECT_FALSE(bool(std::getline(g, gl))) << "more than the box: " << gl;
}

// Point order, corner wiring, the texture atlas, the lattice's lines and
// bars and their order, all as the transcription builds them.
TEST_F(SOP_BoxTest, GeometryMatchesTheTranscription)
{
    struct Case {
        const char *name;
        float size[3], center[3];
        int dodivs, divs[3], rebar, consolidate, texture;
    } cases[] = {
        {"defaults", {1, 1, 1}, {0, 0, 0}, 0, {3, 3, 3}, 0, 0, 1},
        {"face", {2, 0.5f, 3}, {1, -2, 0.25f}, 0, {3, 3, 3}, 0, 0, 2},
        {"off", {1, 1, 1}, {0, 0, 0}, 0, {3, 3, 3}, 0, 0, 0},
        {"shared", {1, 2, 3}, {0.5f, 0, 0}, 0, {3, 3, 3}, 1, 1, 0},
        {"shared-atlas", {1, 2, 3}, {0.5f, 0, 0}, 0, {3, 3, 3}, 0, 1, 1},
        {"negative", {-1, 2, 0}, {0, 0, 0}, 0, {3, 3, 3}, 0, 0, 1},
        {"lattice", {2, 3, 4}, {0.1f, 0.2f, 0.3f}, 1, {2, 3, 4}, 0, 0, 1},
        {"bars", {1, 1, 1}, {0, 0, 0}, 1, {2, 1, 3}, 1, 1, 2},
        {"unit", {1, 1, 1}, {0, 0, 0}, 1, {1, 1, 1}, 1, 0, 1},
    };
    std::ostringstream in;
    in.precision(9);
    for (const Case &c : cases)
        in << "case " << c.name << " " << c.size[0] << " " << c.size[1] << " " << c.size[2]
           << " " << c.center[0] << " " << c.center[1] << " " << c.center[2] << " " << c.dodivs
           << " " << c.divs[0] << " " << c.divs[1] << " " << c.divs[2] << " " << c.rebar << " "
           << c.consolidate << " " << c.texture << "\n";
    kvtest::ScratchDir dir;
    std::string out;
    ASSERT_TRUE(kvtest::writeFile(dir.file("box.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/sop/box_ref.py' '" + dir.file("box.txt") + "'",
                                 &out),
              0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = std::string("case ") + c.name + "\n";
        const size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos);
        const size_t end = out.find("end\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string want = out.substr(at + head.size(), end - at - head.size());
        SOP_Node *box = make("box");
        for (int i = 0; i < 3; i++) {
            box->setFloat("size", c.size[i], i, 0);
            box->setFloat("t", c.center[i], i, 0);
            box->setInt("divs", c.divs[i], i, 0);
        }
        box->setInt("dodivs", c.dodivs, 0, 0);
        box->setInt("rebar", c.rebar, 0, 0);
        box->setInt("consolidatepts", c.consolidate, 0, 0);
        box->setInt("texture", c.texture, 0, 0);
        GU_Detail *d = box->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(box);
        expectSameBox(describeBox(*d), want);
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

// Divisions are read at the cook time (the switches are ordinal types that
// carry no channels, so only their plain value counts). Divisions x runs
// from 3 at time 0 to 1 at time 1 by an expression.
TEST_F(SOP_BoxTest, DivisionsFollowTheCookTime)
{
    struct Frame {
        float t;
        unsigned points, prims;
    } frames[] = {
        {0.0f, 64, 48},
        // 2 x 4 x 4 points; 4 * 4 + 2 * 4 + 2 * 4 polylines.
        {1.0f, 32, 32},
    };
    SOP_Node *box = make("box");
    box->setInt("dodivs", 1, 0, 0);
    ASSERT_TRUE(sopgentest::setExpression(box, "divs", 0, "3 - 2 * $T"));
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        GU_Detail *d = cookAt(box, f.t);
        ASSERT_NE(d, nullptr) << errors(box);
        EXPECT_EQ(d->numPoints(), f.points);
        EXPECT_EQ(d->numPrimitives(), f.prims);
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
