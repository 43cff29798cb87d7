// The per-vertex emitters: which member the attributes of a detail choose,
// and what each sends, through a recording vertex sink.
#include "gr/GR_Install.h"
#include "gr/GR_VertexEmit.h"
#include "geo/GEO_Point.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_VertexSink.h"
#include "tests/render/RE_TestContext.h"

#include <string>

namespace {

// What reached the sink, one word a call: "C3 r g b", "C4 r g b a",
// "N x y z", "T u v w", "V x y z".
std::vector<std::string> theCalls;

void record(const char *kind, const float *v, int n)
{
    std::string s = kind;
    for (int i = 0; i < n; i++) {
        char buf[32];
        snprintf(buf, sizeof(buf), " %g", double(v[i]));
        s += buf;
    }
    theCalls.push_back(s);
}

RE_VertexSink recordingSink()
{
    RE_VertexSink s = *REgetImmediateSink();
    s.vertex3fv = [](const float *v) { record("V", v, 3); };
    s.color3fv = [](const float *v) { record("C3", v, 3); };
    s.color4fv = [](const float *v) { record("C4", v, 4); };
    s.normal3fv = [](const float *v) { record("N", v, 3); };
    s.texCoord3fv = [](const float *v) { record("T", v, 3); };
    return s;
}

// Attribute layout of the test point and vertex: point N at 0, uv at 12,
// Cd at 24, Alpha at 36; vertex uv at 0, Cd at 12, Alpha at 24.
struct Element {
    GEO_Point point;
    GEO_Vertex vertex;
    Element()
    {
        point.setPos(UT_Vector4(1, 2, 3, 1));
        point.getData().reallocate(40);
        const float pv[10] = {0, 0, 1, 0.5f, 0.5f, 0, 1, 0, 0, 0.5f};
        std::copy(pv, pv + 10, point.getData().floatAt(0));
        vertex.setPt(&point);
        vertex.getData().reallocate(28);
        const float vv[7] = {0.25f, 0.75f, 0, 0, 1, 0, 2.0f};
        std::copy(vv, vv + 7, vertex.getData().floatAt(0));
    }
};

class GR_VertexEmitTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        GRresetVertexFuncs();
        sink = recordingSink();
        saved = theRender->getVertexSink();
        theRender->setVertexSink(&sink);
        theCalls.clear();
    }
    void TearDown() override
    {
        if (theX->ok()) {
            theRender->setVertexSink(saved);
            GRresetVertexFuncs();
        }
        kvtest::RenderContextTest::TearDown();
    }
    static GU_DisplayAttribOffsets offsets(const char *which)
    {
        GU_DisplayAttribOffsets o;
        const std::string w = which;
        auto has = [&w](const char *k) {
            return (" " + w + " ").find(std::string(" ") + k + " ") !=
                   std::string::npos;
        };
        if (has("N"))
            o.pointN = 0;
        if (has("puv"))
            o.pointUv = 12;
        if (has("pCd"))
            o.pointCd = 24;
        if (has("pA"))
            o.pointAlpha = 36;
        if (has("vuv"))
            o.vertexUv = 0;
        if (has("vCd"))
            o.vertexCd = 12;
        if (has("vA"))
            o.vertexAlpha = 24;
        return o;
    }

    RE_VertexSink sink;
    RE_VertexSink *saved = nullptr;
};

TEST_F(GR_VertexEmitTest, AttributesChooseTheMembers)
{
    struct Case {
        const char *attribs;
        int skip;
        const char *color, *shaded;
    };
    const Case cases[] = {
        {"", 0, "position", "general"},
        {"N", 0, "position", "N"},
        {"N pCd", 1, "pointCd skip", "pointCd N skip"},
        {"N vCd", 0, "vertexCd", "vertexCd N"},
        {"N pCd vCd", 0, "pointCd", "pointCd N"},
        {"N pCd vA", 0, "pointCd", "pointCd vertexAlpha N"},
        {"N vCd pA", 1, "vertexCd skip", "vertexCd pointAlpha N skip"},
        {"N vCd vA pA", 0, "vertexCd", "vertexCd vertexAlpha N"},
        {"N pA", 0, "position", "N"}, // alphas without colour are ignored
        {"N vuv", 0, "position", "vertexUv N"},
        {"N puv", 0, "position", "pointUv N"},
        {"N puv vuv", 0, "position", "pointUv N"},
        {"N puv pCd", 0, "pointCd", "general"},
        {"pCd", 0, "pointCd", "general"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribs);
        GU_DisplayAttribOffsets o = offsets(c.attribs);
        GRsetVertexFuncs(c.skip, o);
        EXPECT_STREQ(GRvertexFuncName(GRgetColorVertexFunc()), c.color);
        EXPECT_STREQ(GRvertexFuncName(GRgetShadedVertexFunc()), c.shaded);
    }
    // Position only wins over everything for the shaded emitter.
    GRsetPositionOnly(1);
    GRsetVertexFuncs(0, offsets("N pCd"));
    EXPECT_STREQ(GRvertexFuncName(GRgetShadedVertexFunc()), "position");
    EXPECT_STREQ(GRvertexFuncName(GRgetColorVertexFunc()), "pointCd");
    GRresetColorVertexFunc();
    EXPECT_STREQ(GRvertexFuncName(GRgetColorVertexFunc()), "position");
}

TEST_F(GR_VertexEmitTest, MembersSendTheirValuesBeforeThePosition)
{
    Element e;
    struct Case {
        const char *attribs;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"N", {"N 0 0 1", "V 1 2 3"}},
        {"N puv", {"T 0.5 0.5 0", "N 0 0 1", "V 1 2 3"}},
        {"N vuv", {"T 0.25 0.75 0", "N 0 0 1", "V 1 2 3"}},
        {"N pCd", {"C3 1 0 0", "N 0 0 1", "V 1 2 3"}},
        // Alpha 2 times the material's 1, clamped to 1.
        {"N vCd vA", {"C4 0 1 0 1", "N 0 0 1", "V 1 2 3"}},
        {"N pCd pA", {"C4 1 0 0 0.5", "N 0 0 1", "V 1 2 3"}},
        // General: the vertex coordinate wins; point colour with point alpha.
        {"puv vuv pCd pA vCd", {"T 0.25 0.75 0", "C4 1 0 0 0.5", "V 1 2 3"}},
        // General with an alpha and no colour: the material's diffuse.
        {"pA", {"C4 1 1 1 0.5", "V 1 2 3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribs);
        GU_DisplayAttribOffsets o = offsets(c.attribs);
        GRsetVertexFuncs(0, o);
        theCalls.clear();
        GRgetShadedVertexFunc()(theRender, &e.vertex, &o);
        EXPECT_EQ(theCalls, c.calls);
    }
    // A negative alpha is sent as 0.
    *e.vertex.getData().floatAt(24) = -0.2f;
    {
        GU_DisplayAttribOffsets o = offsets("N vCd vA");
        GRsetVertexFuncs(0, o);
        theCalls.clear();
        GRgetShadedVertexFunc()(theRender, &e.vertex, &o);
        EXPECT_EQ(theCalls, (std::vector<std::string>{"C4 0 1 0 0", "N 0 0 1", "V 1 2 3"}));
    }
    // The material's alpha scales the attribute alpha; an alpha without a
    // colour is made the same way as one with a colour (scaled, clamped)
    // and sent with the material's diffuse red, green and blue.
    RE_OGLMaterial m("half");
    m.setAlpha(0.5f);
    m.setDiffuse(0.2f, 0.4f, 0.6f);
    theRender->pushMaterial(&m);
    GU_DisplayAttribOffsets o = offsets("pA");
    GRsetVertexFuncs(0, o);
    theCalls.clear();
    GRgetShadedVertexFunc()(theRender, &e.vertex, &o);
    ASSERT_FALSE(theCalls.empty());
    EXPECT_EQ(theCalls[0], "C4 0.2 0.4 0.6 0.25");
    theRender->popMaterial();
}

TEST_F(GR_VertexEmitTest, RepeatSkippingSendsAColourOnce)
{
    Element e;
    GU_DisplayAttribOffsets o = offsets("N pCd");
    GRsetVertexFuncs(1, o);
    for (int i = 0; i < 3; i++)
        GRgetColorVertexFunc()(theRender, &e.vertex, &o);
    EXPECT_EQ(theCalls, (std::vector<std::string>{"C3 1 0 0", "V 1 2 3",
                                                   "V 1 2 3", "V 1 2 3"}));
    // Choosing again forgets the last colour.
    GRsetVertexFuncs(1, o);
    theCalls.clear();
    GRgetShadedVertexFunc()(theRender, &e.vertex, &o);
    EXPECT_EQ(theCalls.front(), "C3 1 0 0");

    // With an alpha all four values are compared: the same colour under a
    // material of another alpha is sent again.
    GU_DisplayAttribOffsets a = offsets("N pCd pA");
    GRsetVertexFuncs(1, a);
    theCalls.clear();
    GRgetShadedVertexFunc()(theRender, &e.vertex, &a);
    GRgetShadedVertexFunc()(theRender, &e.vertex, &a);
    RE_OGLMaterial m("half");
    m.setAlpha(0.5f);
    theRender->pushMaterial(&m);
    GRgetShadedVertexFunc()(theRender, &e.vertex, &a);
    theRender->popMaterial();
    EXPECT_EQ(theCalls, (std::vector<std::string>{
                            "C4 1 0 0 0.5", "N 0 0 1", "V 1 2 3", "N 0 0 1",
                            "V 1 2 3", "C4 1 0 0 0.25", "N 0 0 1", "V 1 2 3"}));
}

} // namespace
