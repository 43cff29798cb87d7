/*
 * Passes each drawing call on to the RE_OGLRender the object was built with and keeps no copy of
 * the state it sets. Control enters through a virtual method and leaves through myR, so the render
 * has to outlive this object. Pushes, begins and opened lists are not counted here, so the caller
 * must balance them. A few methods add a decision of their own: how lighting, colour skipping and
 * list compilation are reported, and which matrix stacks a push covers.
 */
#include "gr/GR_Render.h"

#include "render/RE_OGLRender.h"

void GR_Render::pushColor() { myR->pushColor(); }
void GR_Render::popColor() { myR->popColor(); }
void GR_Render::setColor(const UT_Color &c, float alpha) { myR->setColor(c, alpha); }
void GR_Render::pushLineWidth(float w) { myR->pushLineWidth(w); }
void GR_Render::popLineWidth() { myR->popLineWidth(); }
int GR_Render::isLineSmoothing() const { return myR->isLineSmoothingActive(); }

// The depth function and the depth write flag have getters but no push and pop here, so a caller
// that changes one reads the old value first and sets it back.
void GR_Render::setDepthFunc(int f) { myR->setDepthFunc(f); }
int GR_Render::getDepthFunc() const { return myR->getDepthFunc(); }
void GR_Render::enableDepthWrite() { myR->enableDepthWrite(); }
void GR_Render::disableDepthWrite() { myR->disableDepthWrite(); }
int GR_Render::isDepthWrite() const { return myR->isDepthWrite(); }
void GR_Render::setPolygonOffset(float factor, float units)
{
    myR->setPolygonOffset(factor, units);
}
// Switches the offset for filled polygons only; lines and points are not shifted. The factor and
// units are set separately by setPolygonOffset.
void GR_Render::enablePolygonOffset(int on) { myR->enablePolygonOffsetFill(on); }
void GR_Render::setAlphaTest(int on) { myR->setAlphaTest(on); }
void GR_Render::setBackfaceCulling(int on) { myR->setBackfaceCulling(on); }
void GR_Render::setShading(int mode) { myR->setShading(mode); }
void GR_Render::allowLighting(int on) { myR->allowLighting(on); }
// Only the word 1 counts as active; any other value gives 0.
int GR_Render::isLightingActive() const { return myR->getLightingWord() == 1; }
void GR_Render::enableColorMaterial() { myR->enableColorMaterial(); }
void GR_Render::disableColorMaterial() { myR->disableColorMaterial(); }
void GR_Render::getMatrix(float m[16]) { myR->getMatrix(m); }
int GR_Render::skipRepeatedColors() const
{
    // The result is a flag to test against 0, not a strict 0 or 1: with lists on, a compile depth
    // of 2 comes back as 2.
    return myR->areDisplayListsOff() ? 1 : myR->getCompileDepth();
}

int GR_Render::canDrawArrays() const { return myR->canDrawArrays(); }
void GR_Render::drawTriangleStrips(const RE_StripArrays &a) { myR->drawTriangleStrips(a); }
// Each begin needs the end of the same kind, as emitShape pairs beginClosedLine with
// endClosedLine.
void GR_Render::beginLine() { myR->beginLine(); }
void GR_Render::beginPoints() { myR->beginPoints(); }
void GR_Render::endPoints() { myR->endPoints(); }
void GR_Render::endLine() { myR->endLine(); }
void GR_Render::beginClosedLine() { myR->beginClosedLine(); }
void GR_Render::endClosedLine() { myR->endClosedLine(); }
void GR_Render::beginLines() { myR->beginLines(); }
void GR_Render::endLines() { myR->endLines(); }
void GR_Render::beginTriangles() { myR->beginTriangles(); }
void GR_Render::endTriangles() { myR->endTriangles(); }
void GR_Render::beginTriangleFan() { myR->beginTriangleFan(); }
void GR_Render::endTriangleFan() { myR->endTriangleFan(); }
void GR_Render::beginQuads() { myR->beginQuads(); }
void GR_Render::endQuads() { myR->endQuads(); }
void GR_Render::beginTriangleStrip() { myR->beginTriangleStrip(); }
void GR_Render::endTriangleStrip() { myR->endTriangleStrip(); }
// A plain GL polygon must be convex, hence the flag; emitShape passes 0 because its circles and
// half circles are convex.
void GR_Render::beginPolygon(int concave) { myR->beginPolygon(concave); }
void GR_Render::endPolygon() { myR->endPolygon(); }

RE_OGLFont *GR_Render::findFont(const char *face, float points)
{
    return myR->findFont(face, points);
}
void GR_Render::setFont(RE_OGLFont *f) { myR->setFont(f); }
void GR_Render::setTextPosition3f(float x, float y, float z)
{
    myR->setTextPosition3f(x, y, z);
}
void GR_Render::putString(const char *text) { myR->putString(text); }
void GR_Render::putChar(char c) { myR->putChar(c); }

void GR_Render::pushMaterial(RE_OGLMaterial *m) { myR->pushMaterial(m); }
void GR_Render::popMaterial() { myR->popMaterial(); }
// The vertex emitters read material alpha and diffuse straight from RE_OGLRender, so overriding
// these two does not change the colours they send.
float GR_Render::getMaterialAlpha() const { return myR->getMaterialAlpha(); }
const float *GR_Render::getMaterialDiffuse() const { return myR->getMaterialDiffuse(); }

void GR_Render::pushName(unsigned name) { myR->pushPickName(name); }
void GR_Render::popName() { myR->popPickName(); }

// The argument 0 selects the model-view stack alone and 1, used further down, adds the projection.
// A push and its pop must use the same kind.
void GR_Render::pushMatrix() { myR->pushMatrix(0); }
void GR_Render::popMatrix() { myR->popMatrix(0); }
void GR_Render::multMatrix(const float m[16]) { myR->multMatrix(m); }
void GR_Render::translate(float x, float y, float z) { myR->translate(x, y, z); }
void GR_Render::scale(float x, float y, float z) { myR->scale(x, y, z); }
void GR_Render::rotate(float degrees, char axis) { myR->rotate(degrees, axis); }

void GR_Render::pushLineStyle(int style) { myR->pushLineStyle(style); }
void GR_Render::popLineStyle() { myR->popLineStyle(); }
void GR_Render::setAlphaBlend(int on, int depthToo) { myR->setTransparency(on, depthToo); }
int GR_Render::getBlending() const { return myR->getBlending(); }

unsigned GR_Render::newList() { return myR->newList(); }
void GR_Render::endList() { myR->endList(); }
void GR_Render::callList(unsigned list) { myR->callList(list); }
void GR_Render::deleteList(unsigned list) { myR->deleteList(list); }
int GR_Render::isCompiling() const
{
    // Either sign of an open list is enough. drawsImmediately relies on this to keep
    // GRdrawUnitCircle from calling newList inside another list, which GL does not allow.
    return myR->isCompiling() || myR->getCompileDepth() > 0;
}
int GR_Render::areListsOff() const { return myR->areDisplayListsOff(); }

void GR_Render::pushMatrixAndProjection() { myR->pushMatrix(1); }
void GR_Render::popMatrixAndProjection() { myR->popMatrix(1); }
void GR_Render::ortho(float l, float r, float b, float t, float n, float f)
{
    myR->ortho(l, r, b, t, n, f);
}
void GR_Render::loadIdentity() { myR->loadIdentity(); }
void GR_Render::queryViewport(int *x1, int *x2, int *y1, int *y2)
{
    myR->queryViewport(x1, x2, y1, y2);
}
void GR_Render::getScissor(int *x1, int *x2, int *y1, int *y2) { myR->getScissor(x1, x2, y1, y2); }
// Draws the outline, not a filled area. The arguments are two corners, x1 y1 then x2 y2, while
// queryViewport and getScissor group theirs by axis.
void GR_Render::drawRect(float x1, float y1, float x2, float y2)
{
    myR->drawRectOutlineF(x1, y1, x2, y2);
}
