// The render calls of the geometry drawing layer. Every state change and
// every begin and end of the layer goes through this object, which hands
// it on to the render; a test stands a recording subclass in its place to
// check order, balance and restored state. Per-vertex data does not pass
// here: the vertex emitters write to the render's vertex sink directly.
#pragma once

#include "math/UT_Vector3.h"

#include <vector>

class GR_MeshArrays;
class GR_PickCache;
class RE_OGLFont;
class RE_OGLMaterial;
class RE_OGLRender;
class UT_Color;
struct RE_StripArrays;

class GR_Render {
public:
    explicit GR_Render(RE_OGLRender *r) : myR(r) {}
    virtual ~GR_Render() {}
    GR_Render(const GR_Render &) = delete;
    GR_Render &operator=(const GR_Render &) = delete;

    RE_OGLRender *ogl() const { return myR; }

    // Colours and lines.
    virtual void pushColor();
    virtual void popColor();
    virtual void setColor(const UT_Color &c, float alpha);
    virtual void pushLineWidth(float w);
    virtual void popLineWidth();
    virtual int isLineSmoothing() const;

    // Cached state.
    virtual void setDepthFunc(int f);
    virtual int getDepthFunc() const;
    virtual void enableDepthWrite();
    virtual void disableDepthWrite();
    virtual int isDepthWrite() const;
    virtual void setPolygonOffset(float factor, float units);
    virtual void enablePolygonOffset(int on);
    virtual void setAlphaTest(int on);
    virtual void setBackfaceCulling(int on);
    virtual void setShading(int mode);
    virtual void allowLighting(int on);
    // 1 while the render has lighting set up and not suspended.
    virtual int isLightingActive() const;
    virtual void enableColorMaterial();
    virtual void disableColorMaterial();
    virtual void getMatrix(float m[16]);
    // 1 when colours are to be de-duplicated: a display list is being
    // compiled, or display lists are off.
    virtual int skipRepeatedColors() const;

    // Primitives (vertices go to ogl()->getVertexSink()).
    virtual void beginLine();
    virtual void endLine();
    virtual void beginClosedLine();
    virtual void endClosedLine();
    virtual void beginLines();
    virtual void endLines();
    virtual void beginTriangles();
    virtual void endTriangles();
    virtual void beginTriangleFan();
    virtual void endTriangleFan();
    virtual void beginQuads();
    virtual void endQuads();
    virtual void beginTriangleStrip();
    virtual void endTriangleStrip();
    virtual void beginPolygon(int concave);
    virtual void endPolygon();
    virtual void beginPoints();
    virtual void endPoints();
    // Whether drawTriangleStrips reaches GL (RE_OGLRender::canDrawArrays);
    // a stand-in that watches the vertices answers 0 and gets them one by
    // one.
    virtual int canDrawArrays() const;
    // Triangle strips from arrays, as a begin, the vertices and an end for
    // each strip would draw them (only when canDrawArrays).
    virtual void drawTriangleStrips(const RE_StripArrays &a);

    // Text.
    virtual RE_OGLFont *findFont(const char *face, float points);
    virtual void setFont(RE_OGLFont *f);
    virtual void setTextPosition3f(float x, float y, float z);
    virtual void putString(const char *text);
    virtual void putChar(char c);

    // Materials.
    virtual void pushMaterial(RE_OGLMaterial *m);
    virtual void popMaterial();
    virtual float getMaterialAlpha() const;
    virtual const float *getMaterialDiffuse() const;

    // Selection names.
    virtual void pushName(unsigned name);
    virtual void popName();

    // The model-view matrix (its stack), with row-major UT_Matrix4 data.
    virtual void pushMatrix();
    virtual void popMatrix();
    virtual void multMatrix(const float m[16]);
    virtual void translate(float x, float y, float z);
    virtual void scale(float x, float y, float z);
    virtual void rotate(float degrees, char axis);

    // The model-view and projection matrices together; an orthographic
    // projection in place of the projection (the model-view matrix stays
    // current); the identity as model-view matrix.
    virtual void pushMatrixAndProjection();
    virtual void popMatrixAndProjection();
    virtual void ortho(float l, float r, float b, float t, float n, float f);
    virtual void loadIdentity();
    // The viewport and the scissor box (the viewport when scissoring is
    // off), inclusive pixel bounds.
    virtual void queryViewport(int *x1, int *x2, int *y1, int *y2);
    virtual void getScissor(int *x1, int *x2, int *y1, int *y2);
    virtual void drawRect(float x1, float y1, float x2, float y2);

    // Line stipple: 0 solid, 1 0xFF00, 2 0xF0F0, 3 0xCCCC.
    virtual void pushLineStyle(int style);
    virtual void popLineStyle();
    // Blending with source alpha and one minus source alpha on or off;
    // with depthToo, depth writes are off while it is on. Whether
    // blending is on.
    virtual void setAlphaBlend(int on, int depthToo);
    virtual int getBlending() const;

    // Display lists of the current context's share group.
    virtual unsigned newList();
    virtual void endList();
    virtual void callList(unsigned list);
    virtual void deleteList(unsigned list);
    virtual int isCompiling() const;
    // Whether the render has display lists switched off.
    virtual int areListsOff() const;
    // Shapes are drawn immediately: a list is being compiled (none can be
    // made inside it) or lists are off.
    int drawsImmediately() const { return isCompiling() || areListsOff(); }

    // The pick cache of the detail being picked, for the length of a pick
    // pass that may leave out what lies outside the pick volume; null
    // otherwise.
    void setPickCache(GR_PickCache *cache) { myPickCache = cache; }
    GR_PickCache *pickCache() const { return myPickCache; }
    // The arrays kept for the meshes of the detail being drawn, for the
    // length of its draw; null when nothing keeps them.
    void setMeshArrays(GR_MeshArrays *arrays) { myMeshArrays = arrays; }
    GR_MeshArrays *meshArrays() const { return myMeshArrays; }
    // The samples of the trim curve being drawn, grown as needed and kept
    // by the render so that a trimmed surface draws without allocating
    // each frame.
    std::vector<UT_Vector3> &trimSamples() { return myTrimSamples; }

private:
    RE_OGLRender *myR;
    GR_PickCache *myPickCache = nullptr;
    GR_MeshArrays *myMeshArrays = nullptr;
    std::vector<UT_Vector3> myTrimSamples;
};
