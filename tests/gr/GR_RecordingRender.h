// A recording stand-in for the drawing layer's render calls: every call is
// logged as a short text (and handed on to the real render, so that the
// pixels can be read back too), vertices sent through the render's sink
// are logged as "V x y z", and the stacks and cached states the layer
// changes are tracked so that a test can check they are back where they
// started.
#pragma once

#include "gr/GR_Render.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "util/UT_Color.h"

#include <cstdio>
#include <string>
#include <vector>

namespace grtest {

// Each state-changing override updates its tracked field where it has one, appends a text to calls
// and then runs the same method of GR_Render, so the log entry stands before whatever the base
// call does. Vertex data does not pass through these virtual methods but through the render's
// vertex sink, which is why the constructor installs mySink there. The depth and blending getters
// and queryViewport answer from fields here without asking the render. The render must outlive the
// recorder, as the destructor still writes to it.
class RecordingRender : public GR_Render {
public:
    explicit RecordingRender(RE_OGLRender *r) : GR_Render(r)
    {
        // The sink functions below capture nothing and get no object passed in, so they find the
        // recorder through this static pointer. It has to be set before the first vertex goes out.
        theCurrent = this;
        // Starting from a copy of the immediate sink keeps its functions for the entries not
        // replaced below; those calls still draw but leave no trace in the log.
        mySink = *REgetImmediateSink();
        mySink.vertex3fv = [](const float *v) {
            theCurrent->vertex(v);
            theCurrent->myTarget->vertex3fv(v);
        };
        // Colours sent through the sink are logged as C3 or C4 and do not touch color, which
        // follows setColor and popColor only. A text logged after a C3 therefore still shows the
        // last setColor.
        mySink.color3fv = [](const float *c) {
            theCurrent->log("C3", c, 3);
            theCurrent->myTarget->color3fv(c);
        };
        mySink.color4fv = [](const float *c) {
            theCurrent->log("C4", c, 4);
            theCurrent->myTarget->color4fv(c);
        };
        mySink.normal3fv = [](const float *n) {
            theCurrent->log("N", n, 3);
            theCurrent->myTarget->normal3fv(n);
        };
        mySink.texCoord3fv = [](const float *t) {
            theCurrent->log("T", t, 3);
            theCurrent->myTarget->texCoord3fv(t);
        };
        // The sink in place before is read first, since the next line overwrites it; the
        // destructor puts it back.
        mySaved = r->getVertexSink();
        r->setVertexSink(&mySink);
    }
    ~RecordingRender() override
    {
        // mySink is a member and dies with this object, so the render must stop pointing at it
        // first.
        ogl()->setVertexSink(mySaved);
        // A recorder built later has taken over the pointer, and then it must keep it.
        if (theCurrent == this)
            theCurrent = nullptr;
    }

    std::vector<std::string> calls;
    bool logVertices = true;
    bool logNormals = false;
    int vertexCount = 0;

    // Tracked state.
    int colorDepth = 0, lineWidthDepth = 0, materialDepth = 0, nameDepth = 0;
    // Each material pushed, and whether it carried a texture then (a
    // material made for one draw is gone once the draw returns).
    std::vector<const RE_OGLMaterial *> pushedMaterials;
    // Entry i belongs to the same push as pushedMaterials[i]. popMaterial removes nothing from
    // either, so both are a history of the draw and not a stack.
    std::vector<bool> pushedTextured;
    // These start from fixed values that are not read from the render, and each holds what the
    // last call set. A test that compares before and after sees only changes made through this
    // object.
    int depthFunc = 1, depthWrite = 1, alphaTest = 0, culling = 0, offsetOn = 0;
    // colorMaterial is a flag, lightingOff and openPrims are counts: the latter two are back at 0
    // only when every call has had its counterpart.
    int colorMaterial = 0, lightingOff = 0, openPrims = 0;
    int matrixDepth = 0, lineStyleDepth = 0, blending = 0, compiling = 0;
    unsigned nextList = 1;
    float color[4] = {1, 1, 1, 1};
    std::vector<std::vector<float>> colorStack;
    std::string font;

    // The number of calls that start with prefix.
    int count(const std::string &prefix) const
    {
        // A prefix also matches longer names: "begin line" counts "begin lines" too, and
        // "pushMatrix" counts "pushMatrixAndProjection". An empty prefix counts the whole log.
        int n = 0;
        for (const std::string &c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // The calls that start with prefix, in order.
    std::vector<std::string> matching(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    void pushColor() override
    {
        colorDepth++;
        // The colour is copied before the draw can change it, so that popColor can bring color
        // back in step with the render's own stack.
        colorStack.push_back(std::vector<float>(color, color + 4));
        calls.push_back("pushColor");
        GR_Render::pushColor();
    }
    void popColor() override
    {
        colorDepth--;
        // A pop without a push leaves color as it is, but colorDepth has already gone to -1, so
        // the imbalance still shows.
        if (!colorStack.empty()) {
            std::copy(colorStack.back().begin(), colorStack.back().end(), color);
            colorStack.pop_back();
        }
        calls.push_back("popColor");
        GR_Render::popColor();
    }
    void setColor(const UT_Color &c, float alpha) override
    {
        float r, g, b;
        c.getRGB(&r, &g, &b);
        color[0] = r;
        color[1] = g;
        color[2] = b;
        color[3] = alpha;
        // color is filled first because the entry is written from it: RGB 0.5, 0.25, 1 with alpha
        // 1 gives "setColor 0.5 0.25 1 1". putString and putChar read the same array.
        log("setColor", color, 4);
        GR_Render::setColor(c, alpha);
    }
    void pushLineWidth(float w) override
    {
        lineWidthDepth++;
        log("pushLineWidth", &w, 1);
        GR_Render::pushLineWidth(w);
    }
    void popLineWidth() override
    {
        lineWidthDepth--;
        calls.push_back("popLineWidth");
        GR_Render::popLineWidth();
    }
    void setDepthFunc(int f) override
    {
        depthFunc = f;
        calls.push_back("setDepthFunc " + std::to_string(f));
        GR_Render::setDepthFunc(f);
    }
    // Answers the tracked value, so code that saves the depth function and later restores it gets
    // back what it last set through this object, or 1 if it set none.
    int getDepthFunc() const override { return depthFunc; }
    void enableDepthWrite() override
    {
        depthWrite = 1;
        calls.push_back("depthWrite 1");
        GR_Render::enableDepthWrite();
    }
    void disableDepthWrite() override
    {
        depthWrite = 0;
        calls.push_back("depthWrite 0");
        GR_Render::disableDepthWrite();
    }
    int isDepthWrite() const override { return depthWrite; }
    int isLineSmoothing() const override { return smoothLines; }
    void setPolygonOffset(float f, float u) override
    {
        const float v[2] = {f, u};
        log("setPolygonOffset", v, 2);
        GR_Render::setPolygonOffset(f, u);
    }
    void enablePolygonOffset(int on) override
    {
        offsetOn = on;
        calls.push_back("polygonOffset " + std::to_string(on));
        GR_Render::enablePolygonOffset(on);
    }
    void setAlphaTest(int on) override
    {
        alphaTest = on;
        calls.push_back("alphaTest " + std::to_string(on));
        GR_Render::setAlphaTest(on);
    }
    void setBackfaceCulling(int on) override
    {
        culling = on;
        calls.push_back("culling " + std::to_string(on));
        GR_Render::setBackfaceCulling(on);
    }
    void setShading(int mode) override
    {
        calls.push_back("shading " + std::to_string(mode));
        GR_Render::setShading(mode);
    }
    void allowLighting(int on) override
    {
        // Switching off adds one and switching on takes one away: off, off, on leaves 1, and a
        // balanced draw ends at 0.
        lightingOff += on ? -1 : 1;
        calls.push_back("lighting " + std::to_string(on));
        GR_Render::allowLighting(on);
    }
    void enableColorMaterial() override
    {
        colorMaterial = 1;
        calls.push_back("colorMaterial 1");
        GR_Render::enableColorMaterial();
    }
    void disableColorMaterial() override
    {
        colorMaterial = 0;
        calls.push_back("colorMaterial 0");
        GR_Render::disableColorMaterial();
    }
    void getMatrix(float m[16]) override
    {
        // With haveMatrix set, the answer is the test's fixed matrix. pushMatrix, multMatrix and
        // the other transform calls do not alter it.
        if (haveMatrix)
            std::copy(matrix, matrix + 16, m);
        else
            GR_Render::getMatrix(m);
    }

    void beginPoints() override { begin("points"); GR_Render::beginPoints(); }
    void endPoints() override { end("points"); GR_Render::endPoints(); }
    void beginLine() override { begin("line"); GR_Render::beginLine(); }
    void endLine() override { end("line"); GR_Render::endLine(); }
    void beginClosedLine() override { begin("closed"); GR_Render::beginClosedLine(); }
    void endClosedLine() override { end("closed"); GR_Render::endClosedLine(); }
    void beginLines() override { begin("lines"); GR_Render::beginLines(); }
    void endLines() override { end("lines"); GR_Render::endLines(); }
    void beginTriangles() override { begin("triangles"); GR_Render::beginTriangles(); }
    void endTriangles() override { end("triangles"); GR_Render::endTriangles(); }
    void beginTriangleFan() override { begin("fan"); GR_Render::beginTriangleFan(); }
    void endTriangleFan() override { end("fan"); GR_Render::endTriangleFan(); }
    void beginQuads() override { begin("quads"); GR_Render::beginQuads(); }
    void endQuads() override { end("quads"); GR_Render::endQuads(); }
    void beginTriangleStrip() override { begin("strip"); GR_Render::beginTriangleStrip(); }
    void endTriangleStrip() override { end("strip"); GR_Render::endTriangleStrip(); }
    // The base call may install a sink of its own to collect the vertices, so it runs before the
    // sink is looked at. That sink becomes myTarget and mySink goes back in front of it, so each
    // vertex is logged and then passed on.
    void beginPolygon(int concave) override
    {
        begin(concave ? "concave" : "polygon");
        GR_Render::beginPolygon(concave);
        // The tessellator takes a concave polygon's vertices: they are
        // logged on their way to it.
        RE_VertexSink *now = ogl()->getVertexSink();
        // If the base call left mySink in place, the target has to be the immediate sink: with
        // myTarget equal to &mySink the vertex function would call itself without end.
        myTarget = now == &mySink ? REgetImmediateSink() : now;
        ogl()->setVertexSink(&mySink);
    }
    void endPolygon() override
    {
        // Both kinds close with this text, so a "begin concave" is answered by "end polygon".
        end("polygon");
        // The base call must find the sink that was in place when its beginPolygon returned, or
        // the immediate one for a polygon that needed none. Only afterwards does mySink return,
        // for the primitives that follow.
        ogl()->setVertexSink(myTarget);
        GR_Render::endPolygon();
        myTarget = REgetImmediateSink();
        ogl()->setVertexSink(&mySink);
    }

    RE_OGLFont *findFont(const char *face, float points) override
    {
        char buf[64];
        snprintf(buf, sizeof(buf), "%s %g", face, double(points));
        myFoundFont = buf;
        return GR_Render::findFont(face, points);
    }
    void setFont(RE_OGLFont *f) override
    {
        // The name comes from the latest findFont and not from f, so the log is right when each
        // setFont directly follows the findFont for its font.
        font = myFoundFont;
        calls.push_back("setFont " + font);
        GR_Render::setFont(f);
    }
    void setTextPosition3f(float x, float y, float z) override
    {
        myTextPos[0] = x;
        myTextPos[1] = y;
        myTextPos[2] = z;
        GR_Render::setTextPosition3f(x, y, z);
    }
    void putString(const char *text) override
    {
        // The position is the one last given to setTextPosition3f and does not advance with the
        // text, so two strings in a row log the same place. Text beyond the buffer is cut in the
        // log, while the render gets all of it.
        char buf[512];
        snprintf(buf, sizeof(buf), "text '%s' @%g,%g,%g rgb %g %g %g", text,
                 double(myTextPos[0]), double(myTextPos[1]), double(myTextPos[2]),
                 double(color[0]), double(color[1]), double(color[2]));
        calls.push_back(buf);
        GR_Render::putString(text);
    }
    void putChar(char c) override
    {
        // The character is logged as its number, so 'A' reads "char 65" and unprintable ones stay
        // legible.
        char buf[256];
        snprintf(buf, sizeof(buf), "char %d @%g,%g,%g rgb %g %g %g font %s", int(c),
                 double(myTextPos[0]), double(myTextPos[1]), double(myTextPos[2]),
                 double(color[0]), double(color[1]), double(color[2]), font.c_str());
        calls.push_back(buf);
        GR_Render::putChar(c);
    }

    void pushMaterial(RE_OGLMaterial *m) override
    {
        materialDepth++;
        pushedMaterials.push_back(m);
        // The texture is looked up now, while the material surely exists; a null material counts
        // as untextured.
        pushedTextured.push_back(m && m->getTexture());
        calls.push_back(m ? "pushMaterial" : "pushMaterial default");
        GR_Render::pushMaterial(m);
    }
    void popMaterial() override
    {
        materialDepth--;
        calls.push_back("popMaterial");
        GR_Render::popMaterial();
    }
    void pushName(unsigned name) override
    {
        nameDepth++;
        char buf[32];
        snprintf(buf, sizeof(buf), "pushName 0x%x", name);
        calls.push_back(buf);
        GR_Render::pushName(name);
    }
    void popName() override
    {
        nameDepth--;
        calls.push_back("popName");
        GR_Render::popName();
    }

    void pushMatrix() override
    {
        matrixDepth++;
        calls.push_back("pushMatrix");
        GR_Render::pushMatrix();
    }
    void popMatrix() override
    {
        matrixDepth--;
        calls.push_back("popMatrix");
        GR_Render::popMatrix();
    }
    void multMatrix(const float m[16]) override
    {
        log("multMatrix", m, 16);
        GR_Render::multMatrix(m);
    }
    void translate(float x, float y, float z) override
    {
        const float v[3] = {x, y, z};
        log("translate", v, 3);
        GR_Render::translate(x, y, z);
    }
    void scale(float x, float y, float z) override
    {
        const float v[3] = {x, y, z};
        log("scale", v, 3);
        GR_Render::scale(x, y, z);
    }
    void rotate(float degrees, char axis) override
    {
        char buf[64];
        snprintf(buf, sizeof(buf), "rotate %g %c", double(degrees), axis);
        calls.push_back(buf);
        GR_Render::rotate(degrees, axis);
    }
    void pushMatrixAndProjection() override
    {
        // Shares matrixDepth with pushMatrix, so the depth alone does not tell the two kinds of
        // push apart; the log texts do.
        matrixDepth++;
        calls.push_back("pushMatrixAndProjection");
        GR_Render::pushMatrixAndProjection();
    }
    void popMatrixAndProjection() override
    {
        matrixDepth--;
        calls.push_back("popMatrixAndProjection");
        GR_Render::popMatrixAndProjection();
    }
    void ortho(float l, float r, float b, float t, float n, float f) override
    {
        const float v[6] = {l, r, b, t, n, f};
        log("ortho", v, 6);
        GR_Render::ortho(l, r, b, t, n, f);
    }
    void loadIdentity() override
    {
        calls.push_back("loadIdentity");
        GR_Render::loadIdentity();
    }
    // The viewport (and scissor box) to answer: x1, x2, y1, y2.
    int viewport[4] = {0, 99, 0, 99};
    void queryViewport(int *x1, int *x2, int *y1, int *y2) override
    {
        *x1 = viewport[0];
        *x2 = viewport[1];
        *y1 = viewport[2];
        *y2 = viewport[3];
    }
    void getScissor(int *x1, int *x2, int *y1, int *y2) override
    {
        // The scissor box equals the viewport here, so a test sets both through the one array.
        queryViewport(x1, x2, y1, y2);
    }
    void drawRect(float x1, float y1, float x2, float y2) override
    {
        const float v[4] = {x1, y1, x2, y2};
        log("rect", v, 4);
        GR_Render::drawRect(x1, y1, x2, y2);
    }
    void pushLineStyle(int style) override
    {
        lineStyleDepth++;
        calls.push_back("pushLineStyle " + std::to_string(style));
        GR_Render::pushLineStyle(style);
    }
    void popLineStyle() override
    {
        lineStyleDepth--;
        calls.push_back("popLineStyle");
        GR_Render::popLineStyle();
    }
    void setAlphaBlend(int on, int depthToo) override
    {
        blending = on;
        // Only the text keeps depthToo: on with depth gives "blending 1 depth", while blending
        // itself is just 1.
        calls.push_back("blending " + std::to_string(on) + (depthToo ? " depth" : ""));
        GR_Render::setAlphaBlend(on, depthToo);
    }
    int getBlending() const override { return blending; }
    unsigned newList() override
    {
        // compiling is above 0 between newList and endList, so a value left over tells of a list
        // that was not closed.
        compiling++;
        calls.push_back("newList");
        return GR_Render::newList();
    }
    void endList() override
    {
        compiling--;
        calls.push_back("endList");
        GR_Render::endList();
    }
    void callList(unsigned list) override
    {
        calls.push_back("callList " + std::to_string(list));
        GR_Render::callList(list);
    }
    void deleteList(unsigned list) override
    {
        calls.push_back("deleteList " + std::to_string(list));
        GR_Render::deleteList(list);
    }

    // A model-view matrix to answer instead of the render's.
    bool haveMatrix = false;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int smoothLines = 0;

    void log(const char *kind, const float *v, int n)
    {
        // The test is for exactly "N", so other kinds beginning with that letter would pass. Only
        // the entry is dropped; the sink function still hands the normal on.
        if (!logNormals && kind[0] == 'N' && kind[1] == 0)
            return;
        std::string s = kind;
        for (int i = 0; i < n; i++) {
            char buf[32];
            // %g writes six significant digits, which hides float rounding: 0.1f comes out as
            // "0.1" and 1.0f as "1". Expected texts in tests must be spelled that way.
            snprintf(buf, sizeof(buf), " %g", double(v[i]));
            s += buf;
        }
        calls.push_back(s);
    }

private:
    void vertex(const float *v)
    {
        // Counted before the switch is looked at, so a test can turn logVertices off for a large
        // draw and still check the number.
        vertexCount++;
        if (logVertices)
            log("V", v, 3);
    }
    void begin(const char *kind)
    {
        openPrims++;
        calls.push_back(std::string("begin ") + kind);
    }
    void end(const char *kind)
    {
        // The kind is not compared with the one begun; openPrims shows a missing end, and the log
        // shows a mismatched one.
        openPrims--;
        calls.push_back(std::string("end ") + kind);
    }

    static inline RecordingRender *theCurrent = nullptr;
    // The render holds this member's address, so the recorder must stay where it was built until
    // its destructor has run.
    RE_VertexSink mySink;
    RE_VertexSink *mySaved;
    std::string myFoundFont;
    float myTextPos[3] = {0, 0, 0};
    // Where the sink functions pass the data on after logging it: the immediate sink, except
    // between beginPolygon and endPolygon, when it may be the sink the base call installed.
    RE_VertexSink *myTarget = REgetImmediateSink();
};

} // namespace grtest
