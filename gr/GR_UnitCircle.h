// Unit circles, half circles and discs in the three coordinate planes,
// drawn under the caller's transform; each shape (detail level, plane, arc
// kind, fill) is compiled once into a display list and called from then
// on. Planes: 0 XY (normal +Z), 1 YZ (normal +X), 2 ZX (normal +Y); arc
// kinds: 0 full circle, 1 or 2 half circle; fill 0 outline, 1 filled.
#pragma once

class RE_OGLRender;
class GEO_Primitive;
class GR_Render;

void GRdrawUnitCircle(RE_OGLRender *r, float lod, int plane, int arc,
                      int filled);

// The same through the drawing layer's render calls.
void GRdrawUnitCircle(GR_Render *r, float lod, int plane, int arc, int filled);

// The shapes by name: plane, arc kind and fill fixed; each through the
// render or through the drawing layer's render calls.
void GRdrawCircleXY(RE_OGLRender *r, float lod);
void GRdrawCircleXY(GR_Render *r, float lod);
void GRdrawCircleYZ(RE_OGLRender *r, float lod);
void GRdrawCircleYZ(GR_Render *r, float lod);
void GRdrawCircleZX(RE_OGLRender *r, float lod);
void GRdrawCircleZX(GR_Render *r, float lod);
void GRdrawHalfCircleXY(RE_OGLRender *r, float lod);
void GRdrawHalfCircleXY(GR_Render *r, float lod);
void GRdrawHalfCircleYZ(RE_OGLRender *r, float lod);
void GRdrawHalfCircleYZ(GR_Render *r, float lod);
void GRdrawHalfCircleZX(RE_OGLRender *r, float lod);
void GRdrawHalfCircleZX(GR_Render *r, float lod);
void GRdrawDiscXY(RE_OGLRender *r, float lod);
void GRdrawDiscXY(GR_Render *r, float lod);
void GRdrawDiscYZ(RE_OGLRender *r, float lod);
void GRdrawDiscYZ(GR_Render *r, float lod);
void GRdrawDiscZX(RE_OGLRender *r, float lod);
void GRdrawDiscZX(GR_Render *r, float lod);

// The point count of a shape at a level of detail (10 .. 120).
int GRcirclePointCount(float lod);

// Pushes the model-view matrix and multiplies the primitive's 4x4
// transform onto it (the caller pops).
void GRapplyPrimitiveTransform(RE_OGLRender *r, const GEO_Primitive *prim);
void GRapplyPrimitiveTransform(GR_Render *r, const GEO_Primitive *prim);
// Pushes the matrix, translates, rotates about X, then Y, then Z (radians),
// pushes again when pushBeforeScale is set, and scales (the caller pops
// once or twice).
void GRapplyTransform(RE_OGLRender *r, float tx, float ty, float tz,
                      float rx, float ry, float rz, float sx, float sy,
                      float sz, int pushBeforeScale);

// The number of display lists made so far, and forgetting them (tests;
// the lists of a destroyed context are gone with it).
int GRgetUnitCircleListCount();
void GRresetUnitCircleLists();
