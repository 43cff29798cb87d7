// A geometry file of any bytes, loaded and handed to every drawing pass of
// the viewport layer (wireframe, hidden-line, shaded, plain shaded, both
// picks, overlays, control-vertex frames) through render calls that only
// count: no GL context is made and nothing may crash, hang or run past the
// geometry's data; then the viewport guides. The first byte chooses the level of detail and the
// display options.
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Guides.h"
#include "gr/GR_Install.h"
#include "gr/GR_Overlay.h"
#include "gr/GR_Prims.h"
#include "gr/GR_Render.h"
#include "gr/GR_ViewState.h"
#include "gu/GU_Detail.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "tests/support/KvXvfb.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

long theVertices = 0;

// Render calls that keep count of what would be drawn and touch no GL.
class CountingRender : public GR_Render {
public:
    explicit CountingRender(RE_OGLRender *r) : GR_Render(r) {}
    void pushColor() override {}
    void popColor() override {}
    void setColor(const UT_Color &, float) override {}
    void pushLineWidth(float) override {}
    void popLineWidth() override {}
    int isLineSmoothing() const override { return 0; }
    void setDepthFunc(int f) override { myDepth = f; }
    int getDepthFunc() const override { return myDepth; }
    void enableDepthWrite() override {}
    void disableDepthWrite() override {}
    int isDepthWrite() const override { return 1; }
    void setPolygonOffset(float, float) override {}
    void enablePolygonOffset(int) override {}
    void setAlphaTest(int) override {}
    void setBackfaceCulling(int) override {}
    void setShading(int) override {}
    void allowLighting(int) override {}
    void enableColorMaterial() override {}
    void disableColorMaterial() override {}
    void getMatrix(float m[16]) override
    {
        for (int i = 0; i < 16; i++)
            m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    int skipRepeatedColors() const override { return 0; }
    void beginLine() override {}
    void endLine() override {}
    void beginClosedLine() override {}
    void endClosedLine() override {}
    void beginLines() override {}
    void endLines() override {}
    void beginTriangles() override {}
    void endTriangles() override {}
    void beginTriangleFan() override {}
    void endTriangleFan() override {}
    void beginQuads() override {}
    void endQuads() override {}
    void beginTriangleStrip() override {}
    void endTriangleStrip() override {}
    void beginPolygon(int) override {}
    void endPolygon() override {}
    void beginPoints() override {}
    void endPoints() override {}
    RE_OGLFont *findFont(const char *, float) override { return nullptr; }
    void setFont(RE_OGLFont *) override {}
    void setTextPosition3f(float, float, float) override {}
    void putString(const char *) override {}
    void putChar(char) override {}
    void pushMaterial(RE_OGLMaterial *) override {}
    void popMaterial() override {}
    float getMaterialAlpha() const override { return 1.0f; }
    const float *getMaterialDiffuse() const override { return myDiffuse; }
    void pushName(unsigned) override {}
    void popName() override {}
    void pushMatrix() override {}
    void popMatrix() override {}
    void multMatrix(const float *) override {}
    void translate(float, float, float) override {}
    void scale(float, float, float) override {}
    void rotate(float, char) override {}
    void pushMatrixAndProjection() override {}
    void popMatrixAndProjection() override {}
    void ortho(float, float, float, float, float, float) override {}
    void loadIdentity() override {}
    void queryViewport(int *x1, int *x2, int *y1, int *y2) override
    {
        *x1 = *y1 = 0;
        *x2 = myViewport;
        *y2 = myViewport / 2;
    }
    void getScissor(int *x1, int *x2, int *y1, int *y2) override
    {
        queryViewport(x1, x2, y1, y2);
    }
    void drawRect(float, float, float, float) override {}
    int myViewport = 0;
    void pushLineStyle(int) override {}
    void popLineStyle() override {}
    void setAlphaBlend(int on, int) override { myBlending = on; }
    int getBlending() const override { return myBlending; }
    unsigned newList() override { return ++myLists; }
    void endList() override {}
    void callList(unsigned) override {}
    void deleteList(unsigned) override {}
    int isCompiling() const override { return 0; }

private:
    int myDepth = 1, myBlending = 0;
    unsigned myLists = 0;
    float myDiffuse[4] = {1, 1, 1, 1};
};

void count3(const float *) { theVertices++; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The render object connects to an X server (no GL context is made):
    // a private one, started once and ended at exit.
    static kvtest::XvfbServer x(64, 64);
    if (!x.ok())
        std::abort();
    static RE_OGLRender *ogl = new RE_OGLRender(nullptr);
    static RE_VertexSink sink = [] {
        RE_VertexSink s = *REgetImmediateSink();
        s.vertex3fv = count3;
        s.normal3fv = count3;
        s.color3fv = count3;
        s.texCoord3fv = count3;
        s.color4fv = [](const float *) {};
        return s;
    }();
    ogl->setVertexSink(&sink);
    GRresetState();

    const uint8_t knobs = data[0];
    GU_Detail gdp;
    std::istringstream is(std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    if (gdp.load(is) < 0)
        return 0;

    GR_DisplayOption dopt;
    dopt.wordA = 0xFFFFFFFFu & ~(knobs & 1u ? 0u : uint32_t(GR_A_HULLS_ONLY));
    dopt.wordB |= GR_B_TRANSPARENCY | GR_B_BACKFACE;
    dopt.pickMask = 0x3FF;
    dopt.cullCount = 1 + (knobs >> 6);
    dopt.cullStride = 1 + ((knobs >> 4) & 3);
    dopt.fillOnly = (knobs >> 1) & 1;
    const float lod = float((knobs >> 2) & 3);

    CountingRender r(ogl);
    GR_DetailRender dr;
    const GR_Highlight hl = GRreadHighlight(&gdp);
    dr.drawWire(&gdp, &r, lod, &dopt, 0, 1, hl);
    dr.drawWire(&gdp, &r, lod, &dopt, 1, 1, hl);
    dr.drawShaded(&gdp, &r, lod, nullptr, &dopt, 0, nullptr, 1, hl);
    dr.drawShadedPlain(&gdp, &r, lod, &dopt);
    for (uint32_t further : {0u, 2u}) {
        dopt.furtherFlags = further;
        dr.pick(&gdp, &r, lod, &dopt, 0, hl, nullptr);
        dr.pick(&gdp, &r, lod, &dopt, 1, hl, nullptr);
    }
    GRdrawSelectionOverlay(gdp.selection(), &r, &dopt);
    GRdrawSelectionOverlayShaded(gdp.selection(), &r, &dopt);
    // The control-vertex frames of every spline surface (they compute the
    // surface's points at its vertices).
    for (unsigned i = 0; i < gdp.numPrimitives(); i++)
        if (gdp.primitive(i)->getTypeId() & GEOPRIMSPLINESURFS)
            GRdrawSurfaceCVFrames(gdp.primitive(i), &r);
    // The guides over a viewport sized by the second byte (an empty one
    // among them).
    GR_ViewState view;
    view.wordA = dopt.wordA;
    view.wordB = 0xFFFFFFFFu;
    view.block().homeRadius = float(knobs);
    r.myViewport = size > 1 ? int(data[1]) - 1 : 0;
    view.drawWorldGuides(&r);
    view.drawScreenGuides(&r, short(r.myViewport), short(r.myViewport / 2));
    return 0;
}
